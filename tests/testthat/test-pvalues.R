# Exact small-sample p-values: the uniformity tests' null distributions,
# the bootstrap of vm_test(), vm_gof() at extreme concentrations and for
# mixtures.

test_that("Rayleigh and V-test tails match mpmath from 0.5 down to 1e-12", {
  ref <- read_ref("uniformity.csv")
  # mpmath's period-by-period summation of Kluyver's integral leaves an
  # absolute error of about 1e-11 at n = 5 (shown by the recursion of
  # tools/make_rayleigh_recursion_reference.R, which replaces those rows)
  # and of the order of 1e-14 at n = 7: its rows below 1e-8 there are not
  # references.
  ref <- ref[!(ref$test == 0 & ref$n <= 7 & ref$p < 1e-8), ]
  top <- read_ref("rayleigh_top.csv")
  ref <- rbind(ref, data.frame(test = 0, n = top$n, ratio = top$ratio, p = top$p))
  p <- vapply(seq_len(nrow(ref)), function(i) {
    n <- ref$n[i]
    if (ref$test[i] == 0) ondrel:::rayleigh_upper(n, n * ref$ratio[i])
    else ondrel:::vtest_upper(n, n * ref$ratio[i])
  }, 0)
  expect_err_below(rel_err(p, ref$p), 5e-3, ref, "relative error")
  # The same through uniformity_test(): angles with the reference's
  # resultant (n - 1 at 0, one placed to give R) for n = 7.
  i <- which(ref$test == 0 & ref$n == 7)[3L]
  R <- 7 * ref$ratio[i]
  # |6 + e^{i a}| = R: cos(a) = (R^2 - 37) / 12.
  y <- c(rep(0, 6), acos((R^2 - 37) / 12))
  expect_equal(uniformity_test(y)$p.value, ref$p[i], tolerance = 5e-3)
  expect_equal(summary(vm_fit(y))$rayleigh[["p.value"]], ref$p[i],
               tolerance = 5e-3)
})

test_that("Rayleigh's tail has its closed forms at n = 2 and at the top", {
  ru <- ondrel:::rayleigh_upper
  # n = 2: R = 2 |cos(d / 2)|, d uniform: P(R > r) = (2 / pi) acos(r / 2).
  for (r in c(0.3, 1, 1.9)) expect_equal(ru(2, r), 2 / pi * acos(r / 2))
  # The Fourier integral at n = 3 against the double integral over the two
  # angles relative to the first (midpoint rule, 2000^2 points).
  a <- (seq_len(2000) - 0.5) / 2000 * 2 * pi
  R3 <- sqrt(outer(1 + cos(a), cos(a), "+")^2 + outer(sin(a), sin(a), "+")^2)
  expect_equal(ru(3, 1.7), mean(R3 > 1.7), tolerance = 2e-3)
  # Near R = n, all angles within O(sqrt(x)) of their mean: the tail is
  # sqrt(n) (x / (2 pi))^((n - 1) / 2) / Gamma((n + 1) / 2) (1 + O(x)).
  for (n in c(5, 9, 30)) {
    x <- 1e-5
    lead <- sqrt(n) * (x / (2 * pi))^((n - 1) / 2) / gamma((n + 1) / 2)
    expect_equal(ru(n, n - x), lead, tolerance = 1e-2)
  }
  expect_identical(ru(6, 6), 0)
  expect_identical(ru(6, 0), 1)
})

test_that("Rao's spacing distribution is exact: closed form, mass, simulation", {
  ru <- ondrel:::rao_upper_exact
  # n = 2: U = |D_1 - 1/2| with D_1 uniform, P(U > u) = 1 - 2 u.
  for (u in c(0.1, 0.3, 0.45)) expect_equal(ru(2, u), 1 - 2 * u, tolerance = 1e-13)
  for (n in c(5, 17, 40)) expect_equal(ru(n, 1e-9), 1, tolerance = 1e-12)
  # 2e5 uniform samples of n = 8 at three statistics: within 4 standard
  # errors.
  set.seed(21)
  l <- ondrel:::rao_spacing(matrix(runif(8 * 2e5), 8))
  for (u in c(0.35, 0.5, 0.6)) {
    p <- mean(l >= u)
    expect_lt(abs(ru(8, u) - p), 4 * sqrt(p * (1 - p) / 2e5))
  }
  # uniformity_test() takes it, without Monte Carlo, at every n.
  set.seed(22)
  y <- runif(30, 0, 2 * pi)
  t <- uniformity_test(y, "rao")
  expect_equal(t$p.value, ru(30, unname(t$statistic) / 360))
  expect_true(is.finite(uniformity_test(runif(5000, 0, 2 * pi), "rao")$p.value))
})

test_that("Rao's spacing p-value above n = 60 holds 1% against the exact one", {
  ru <- ondrel:::rao_upper_exact
  sp <- ondrel:::rao_upper_sp
  sdU <- sqrt(2 / exp(1) - 5 / exp(2))
  # The exact distribution (tested above) down to p near 1e-7, where the
  # normal limit is off by a factor of 3.
  for (n in c(61, 80)) {
    for (z in c(-2, 0, 2, 4, 5.5)) {
      u <- (1 - 1 / n)^n + z * sdU / sqrt(n)
      expect_lt(abs(sp(n, u) / ru(n, u) - 1), 0.01)
    }
  }
  # Simulation at n = 150: within 4 standard errors.
  set.seed(24)
  l <- ondrel:::rao_spacing(matrix(runif(150 * 1e5), 150))
  for (u in c(0.37, 0.4)) {
    p <- mean(l >= u)
    expect_lt(abs(sp(150, u) - p), 4 * sqrt(p * (1 - p) / 1e5))
  }
  # A probability, decreasing, to the end of the range at every n.
  for (n in c(61, 101, 5000)) {
    u <- seq(0, (n - 1) / n, length.out = 41)
    p <- vapply(u, function(v) sp(n, v), 0)
    expect_true(all(p >= 0 & p <= 1) && all(diff(p) <= 1e-15))
    expect_identical(p[c(1, 41)], c(1, 0))
  }
  y <- runif(100, 0, 2 * pi)
  t <- uniformity_test(y, "rao")
  expect_match(t$method, "saddlepoint")
  expect_equal(t$p.value, sp(100, unname(t$statistic) / 360))
})

test_that("the V-test reads mu in the frame of the angles", {
  set.seed(23)
  y <- rvm(12, 1, 1)
  a <- uniformity_test(y, "v", mu = 1)
  b <- uniformity_test(y * 180 / pi, "v", mu = 180 / pi, units = "degrees")
  expect_equal(a$statistic, b$statistic, tolerance = 1e-12)
  expect_equal(a$p.value, b$p.value, tolerance = 1e-10)
  expect_equal(unname(a$statistic), sum(cos(y - 1)))
  # The opposite direction: P(V >= -v) = 1 - P(V >= v).
  c <- uniformity_test(y, "v", mu = 1 + pi)
  expect_equal(c$p.value, 1 - a$p.value, tolerance = 1e-9)
})

test_that("vm_gof() answers at every kappa-hat, continuously across the switch", {
  ev <- ondrel:::gof_eigenvalues
  # The extrapolated eigenvalues at 3e4 against the kernel formed there.
  for (s in c("U2", "A2")) {
    direct <- ondrel:::gof_kernel_eigen(3e4, s, c(TRUE, TRUE), 200L)[1:6]
    expect_equal(ev(3e4, s)[1:6], direct, tolerance = 1e-8)
    expect_equal(ev(1e300, s)[1:6],
                 ondrel:::gof_kernel_eigen(Inf, s, c(TRUE, TRUE), 200L)[1:6],
                 tolerance = 1e-12)
  }
  set.seed(24)
  z <- rnorm(40)
  for (k in c(1e-3, 1e5, 1e12)) {
    f <- vm_fit(z / sqrt(k) + 1)
    for (ts in c("watson", "ad")) {
      g <- vm_gof(f, ts)
      expect_true(is.finite(g$p.value) && g$p.value > 0 && g$p.value <= 1)
    }
  }
  # A fixed kappa of 1e300.
  g <- vm_gof(z * 1e-150, "ad", kappa = 1e300)
  expect_true(is.finite(g$p.value))
})

test_that("vm_test() bootstraps small groups, and takes grouped statistics", {
  set.seed(25)
  g <- gl(3, 8, labels = c("a", "b", "c"))
  y <- rvm(24, c(0, 0.5, 1)[g], 4)
  t <- vm_test(y, g)
  expect_match(t$method, "parametric bootstrap p-value, 999 samples")
  expect_true(t$p.value >= 1 / 1000 && t$p.value <= 1)
  # Large groups take the chi-squared reference by default.
  big <- gl(2, 60)
  yb <- rvm(120, 0, 2)
  expect_equal(vm_test(yb, big)$p.value,
               vm_test(yb, big, method = "lr")$p.value)
  # The bootstrap under the hypothesis: p-values of samples drawn under it
  # are about uniform (120 samples of 3 groups of 6 at kappa = 1, B = 99):
  # the mean within 4 standard errors of 1/2.
  set.seed(26)
  g6 <- gl(3, 6)
  ps <- replicate(120, vm_test(rvm(18, 1, 1), g6, "both", B = 99)$p.value)
  expect_lt(abs(mean(ps) - 0.5), 4 * sqrt(1 / 12 / 120))
  # The statistics need only the groups' sums.
  C <- as.vector(tapply(cos(y), g, sum))
  S <- as.vector(tapply(sin(y), g, sum))
  st <- ondrel:::new_vm_stats(c(8, 8, 8), C, S, nobs = c(8, 8, 8))
  st$groups <- data.frame(g = c("a", "b", "c"))
  for (w in c("mean", "kappa", "both")) {
    a <- vm_test(st, what = w, method = "lr")
    b <- vm_test(y, g, what = w, method = "lr")
    expect_equal(a$statistic, b$statistic, tolerance = 1e-12)
    expect_equal(a$estimate, b$estimate, tolerance = 1e-12)
  }
  expect_error(vm_test(st, g), "`group`")
  expect_error(vm_test(vm_stats(y)), "by group")
})

test_that("vm_gof() tests mixtures, and says why refits were left out", {
  set.seed(27)
  y <- c(rvm(50, 0, 6), rvm(40, 2.5, 4))
  m <- vm_mix(y, 2)
  for (ts in c("watson", "ad")) {
    g <- vm_gof(m, ts, B = 39)
    expect_s3_class(g, "htest")
    expect_match(g$method, "mixture \\(K = 2\\)")
    expect_true(g$p.value > 0.05)
    # The transforms are uniform under the fit: sorted, in (0, 1).
    expect_true(all(g$transforms > 0 & g$transforms < 1))
  }
  # With one component the transforms are those of vm_fit(), up to the
  # origin (U^2 does not depend on it).
  f <- vm_fit(y)
  u1 <- ondrel:::mix_transforms(y, coef(f)[["mu"]], coef(f)[["kappa"]], 1)
  expect_equal(unname(ondrel:::edf_statistics(u1)["U2", 1L]),
               unname(vm_gof(f)$statistic), tolerance = 1e-10)
  expect_error(vm_gof(m, method = "asymptotic"), "bootstrap")
  # The reasons in the printout.
  expect_identical(ondrel:::refit_failures(c(1, 2, 3), 3L), "")
  expect_match(ondrel:::refit_failures(c(1, NaN, NA, NaN, Inf), 5L),
               "4 of 5 refits left out: 2 did not converge, 1 stopped with an error, 1 gave no finite statistic",
               fixed = TRUE)
})

test_that("Kuiper's exact upper tail: closed forms and simulation", {
  ku <- ondrel:::kuiper_uniform_upper
  # Two points: V = the larger spacing, P(V >= d) = 2 (1 - d) for d >= 1/2.
  for (d in c(0.5, 0.7, 0.95)) expect_equal(ku(2, d), 2 * (1 - d), tolerance = 1e-14)
  # All n points on an arc of length 1 - d < 1 / n: n (1 - d)^(n - 1).
  expect_equal(ku(6, 0.9), 6 * 0.1^5, tolerance = 1e-12)
  expect_equal(ku(30, 0.99), 30 * 0.01^29, tolerance = 1e-12)
  # 2e5 uniform samples at n = 8, in the exact region (d >= 1/2).
  set.seed(28)
  V <- ondrel:::edf_statistics(matrix(runif(8 * 2e5), 8))["V", ] / sqrt(8)
  for (d in c(0.5, 0.6, 0.7)) {
    p <- mean(V >= d)
    expect_lt(abs(ku(8, d) - p), 4 * sqrt(p * (1 - p) / 2e5))
  }
})
