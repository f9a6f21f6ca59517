# Goodness of fit, uniformity tests, bootstrap intervals and tests between
# groups.

test_that("EDF statistics match a hand computation on four points", {
  # u = (0.1, 0.3, 0.6, 0.8), n = 4, by the textbook formulas:
  # W^2 = sum (u_i - (2i - 1) / 8)^2 + 1 / 48 = 0.0125 + 1 / 48,
  # U^2 = W^2 - 4 (0.45 - 0.5)^2 = 0.0233333...,
  # D+ = max(i / 4 - u_i) = 0.2, D- = max(u_i - (i - 1) / 4) = 0.1,
  # sqrt(n) V = 2 * 0.3 = 0.6,
  # A^2 = -4 - (1/4) [1 (ln .1 + ln .2) + 3 (ln .3 + ln .4)
  #                   + 5 (ln .6 + ln .7) + 7 (ln .8 + ln .9)]
  #     = 0.22746123033907 (30 digits with mpmath).
  u <- c(0.6, 0.1, 0.8, 0.3)
  s <- ondrel:::edf_statistics(u)[, 1L]
  expect_equal(s[["U2"]], 0.0125 + 1 / 48 - 0.01, tolerance = 1e-14)
  expect_equal(s[["V"]], 0.6, tolerance = 1e-14)
  expect_equal(s[["A2"]], 0.22746123033907, tolerance = 1e-12)
  # The uniformity tests see the same points as angles 2 pi u.
  expect_equal(unname(uniformity_test(2 * pi * u, "watson")$statistic),
               s[["U2"]], tolerance = 1e-14)
  expect_equal(unname(uniformity_test(2 * pi * u, "kuiper")$statistic), 0.6,
               tolerance = 1e-14)
  # Rao's spacing statistic: spacings (0.2, 0.3, 0.2, 0.3) of the circle,
  # U = 360 * (1/2) * 4 * 0.05 = 36 degrees.
  expect_equal(unname(uniformity_test(2 * pi * u, "rao")$statistic),
               36, tolerance = 1e-12)
})

test_that("the transforms of vm_gof() wrap angles and match integrated densities", {
  # Angles given far outside (-pi, pi], mean direction next to pi: F by
  # adaptive quadrature of the density from the antimode.
  set.seed(11)
  y <- rvm(12, 3.1, 4) + 2 * pi * sample(-2:2, 12, replace = TRUE)
  fit <- vm_fit(y)
  mu <- coef(fit)[["mu"]]
  k <- coef(fit)[["kappa"]]
  d <- (y - mu + pi) %% (2 * pi) - pi
  u <- vapply(d, function(b) stats::integrate(function(t) dvm(t, 0, k), -pi, b,
                                              rel.tol = 1e-12)$value, 0)
  g <- vm_gof(fit, "ad")
  expect_equal(g$transforms, u, tolerance = 1e-9)
  expect_equal(unname(g$statistic),
               unname(ondrel:::edf_statistics(u)["A2", 1L]), tolerance = 1e-8)
  expect_s3_class(g, "htest")
  expect_true(g$p.value > 0 && g$p.value < 1)
})

test_that("kernel eigenvalues and Imhof tails reproduce closed forms and tables", {
  ev <- ondrel:::gof_eigenvalues
  imhof <- ondrel:::imhof_upper
  # Fully specified case: eigenvalues 1 / (j pi)^2 (Cramer-von Mises),
  # 1 / (2 pi j)^2 twice (Watson), 1 / (j (j + 1)) (Anderson-Darling).
  j <- 1:4
  expect_equal(ev(1, "W2", c(FALSE, FALSE))[j], 1 / (j * pi)^2, tolerance = 5e-4)
  expect_equal(ev(1, "U2", c(FALSE, FALSE))[j], 1 / (2 * pi * c(1, 1, 2, 2))^2,
               tolerance = 1e-3)
  expect_equal(ev(1, "A2", c(FALSE, FALSE))[j], 1 / (j * (j + 1)), tolerance = 5e-4)
  # Watson's U^2 tail in closed form, 2 sum (-1)^(k-1) exp(-2 k^2 pi^2 x).
  lu <- ev(1, "U2", c(FALSE, FALSE))
  for (x in c(0.1, 0.187, 0.3)) {
    kk <- 1:50
    expect_equal(imhof(x, lu), 2 * sum((-1)^(kk - 1) * exp(-2 * kk^2 * pi^2 * x)),
                 tolerance = 1e-3)
  }
  # Upper 5% point of A^2, fully specified: 2.492 (Stephens 1974, JASA 69,
  # 730-737, Table 1A, case 0).
  expect_equal(imhof(2.492, ev(1, "A2", c(FALSE, FALSE))), 0.05, tolerance = 0.01)
  # As kappa grows, the von Mises with both parameters estimated tends to
  # the normal with mean and variance estimated: Stephens (1974, Table 1A,
  # case 3) gives the upper 10%, 5% and 1% points U^2: 0.096, 0.117, 0.164
  # and A^2: 0.631, 0.752, 1.035. The quantiles at kappa = 1e4 must agree
  # to the table's rounding.
  q <- function(l, a) stats::uniroot(function(x) imhof(x, l) - a, c(0.01, 5),
                                     tol = 1e-8)$root
  lu <- ev(1e4, "U2")
  la <- ev(1e4, "A2")
  a <- c(0.10, 0.05, 0.01)
  expect_equal(vapply(a, q, 0, l = lu), c(0.096, 0.117, 0.164), tolerance = 0.006)
  expect_equal(vapply(a, q, 0, l = la), c(0.631, 0.752, 1.035), tolerance = 0.002)
  # Small kappa: the limit of kappa -> 0 is continuous (no blow-up of the
  # location term).
  expect_equal(ev(1e-4, "U2")[1:3], ev(2e-3, "U2")[1:3], tolerance = 1e-2)
})

test_that("bootstraps are reproducible whatever ncores, and leave one draw used", {
  skip_on_os("windows")
  set.seed(3)
  fit <- vm_fit(rvm(40, 1, 2))
  run <- function(nc, ...) {
    set.seed(99)
    out <- list(ci = confint(fit, method = "boot", R = 600, ncores = nc, ...),
                gof = vm_gof(fit, "kuiper", B = 600, ncores = nc)$p.value,
                cal = vm_gof(fit, "watson", method = "bootstrap", B = 60,
                             calibrate = TRUE, B2 = 19, ncores = nc)$p.value,
                after = stats::runif(1))
    out
  }
  for (type in c("perc", "bca")) {
    a <- run(1L, type = type)
    b <- run(2L, type = type)
    expect_identical(a, b)
  }
  # Each bootstrap (the interval, the Kuiper test, the outer and the inner
  # bootstrap of the calibrated test) takes one draw from the caller's
  # generator.
  set.seed(99)
  for (i in 1:4) sample.int(.Machine$integer.max, 1L)
  expect_identical(a$after, stats::runif(1))
  expect_identical(RNGkind()[1L], "Mersenne-Twister")
  # A regression, refitted through vm_reg() in each replicate.
  set.seed(4)
  d <- data.frame(x = rnorm(25))
  d$y <- 0.5 + 2 * atan(0.4 * d$x) + rvm(25, 0, 6)
  rf <- vm_reg(y ~ x, data = d)
  set.seed(5)
  r1 <- confint(rf, method = "boot", R = 40)
  set.seed(5)
  r2 <- confint(rf, method = "boot", R = 40, ncores = 2)
  expect_identical(r1, r2)
  expect_true(all(r1[, 1] < coef(rf) & coef(rf) < r1[, 2]))
})

test_that("bootstrap intervals for mu are arcs that may straddle +-pi", {
  set.seed(5)
  y <- rvm(60, pi - 0.03, 10)
  fit <- vm_fit(y)
  mu <- coef(fit)[["mu"]]
  prof <- confint(fit, "mu")
  for (type in c("perc", "bca", "basic")) {
    for (par in c(FALSE, TRUE)) {
      ci <- confint(fit, "mu", method = "boot", R = 999, type = type,
                    parametric = par)
      expect_true(ci[1] < mu && mu < ci[2])
      # The arc is about as wide as the profile interval and lies where it
      # does (no jump by 2 pi at the cut).
      expect_equal(unname(ci[1, ]), unname(prof[1, ]), tolerance = 0.05 / pi)
    }
  }
  # The same sample rotated by pi has the same interval rotated by pi.
  set.seed(6)
  a <- confint(fit, "mu", method = "boot")
  set.seed(6)
  b <- confint(vm_fit(y - pi), "mu", method = "boot")
  # (mu_hat sits at the cut, so the arcs are compared as angles.)
  d <- (unname(a[1, ] - pi - b[1, ]) + pi) %% (2 * pi) - pi
  expect_equal(d, c(0, 0), tolerance = 1e-10)
  expect_equal(diff(a[1, ]), diff(b[1, ]), tolerance = 1e-10)
})

test_that("confint(method = \"boot\") for von Mises-Fisher fits covers kappa", {
  set.seed(8)
  X <- rvmf(80, c(0, 0, 1), 6)
  fit <- vmf_fit(X)
  for (type in c("perc", "bca", "basic")) {
    ci <- confint(fit, method = "boot", type = type)
    expect_true(ci[1] < fit$kappa && fit$kappa < ci[2])
    expect_equal(unname(ci[1, ]), unname(confint(fit)[1, ]), tolerance = 0.15)
  }
  expect_error(confint(vmf_fit(list(n = 10, resultant = c(8, 0, 0))),
                       method = "boot"), "parametric = TRUE")
})

test_that("vm_gof() reads angles in any frame and reports mu there", {
  skip_if_not_installed("circular")
  set.seed(12)
  r <- rvm(30, 2, 3)
  deg <- circular::circular(r * 180 / pi, units = "degrees")
  a <- vm_gof(r)
  b <- vm_gof(deg)
  expect_equal(a$statistic, b$statistic, tolerance = 1e-12)
  expect_equal(a$p.value, b$p.value, tolerance = 1e-10)
  expect_equal(b$estimate[["mu"]], a$estimate[["mu"]] * 180 / pi,
               tolerance = 1e-12)
  # circular::watson.test(dist = "vonmises") takes U^2 at its approximate
  # kappa, A1inv(Rbar); at that kappa the transforms give its statistic.
  rbar <- sqrt(sum(cos(r))^2 + sum(sin(r))^2) / 30
  u <- ondrel:::vm_transforms(r, atan2(sum(sin(r)), sum(cos(r))),
                              circular:::A1inv(rbar))
  cw <- circular::watson.test(circular::circular(r), dist = "vonmises")
  expect_equal(unname(ondrel:::edf_statistics(u)["U2", 1L]),
               unname(cw$statistic), tolerance = 1e-8)
})

test_that("uniformity p-values agree with the peer and with simulation", {
  skip_if_not_installed("circular")
  set.seed(13)
  y <- rvm(25, 0, 0.4)
  cy <- circular::circular(y)
  expect_equal(unname(uniformity_test(y, "rayleigh")$statistic) / (2 * 25),
               circular::rayleigh.test(cy)$statistic^2, tolerance = 1e-10)
  # circular reports Stephens' modified statistics V (sqrt(n) + 0.155 +
  # 0.24 / sqrt(n)) / sqrt(n) and (U^2 - 0.1 / n + 0.1 / n^2) (1 + 0.8 / n).
  n <- 25
  expect_equal(unname(uniformity_test(y, "kuiper")$statistic) *
                 (1 + 0.155 / sqrt(n) + 0.24 / n),
               unname(circular::kuiper.test(cy)$statistic), tolerance = 1e-10)
  expect_equal((unname(uniformity_test(y, "watson")$statistic) - 0.1 / n +
                  0.1 / n^2) * (1 + 0.8 / n),
               unname(circular::watson.test(cy)$statistic), tolerance = 1e-10)
  expect_equal(unname(uniformity_test(y, "rao")$statistic),
               unname(circular::rao.spacing.test(cy)$statistic), tolerance = 1e-10)
  # Stephens' modified Kuiper and Watson statistics keep their nominal level
  # at n = 10: 4000 uniform samples, 5% rejection within 3.5 standard errors.
  set.seed(14)
  p <- replicate(4000, {
    u <- runif(10, 0, 2 * pi)
    c(uniformity_test(u, "kuiper")$p.value, uniformity_test(u, "watson")$p.value)
  })
  expect_true(all(abs(rowMeans(p < 0.05) - 0.05) < 3.5 * sqrt(0.05 * 0.95 / 4000)))
})

test_that("vm_test() gives the likelihood-ratio statistics of direct maximisation", {
  set.seed(15)
  g <- factor(rep(c("a", "b", "c"), c(15, 20, 12)))
  y <- rvm(47, c(a = 0.2, b = 0.6, c = -0.1)[as.character(g)],
           c(a = 3, b = 5, c = 2)[as.character(g)])
  ll <- function(mu, kappa) sum(dvm(y, mu[g], kappa[g], log = TRUE))
  opt <- function(f, p) -stats::optim(p, function(q) -f(q), method = "BFGS",
                                      control = list(reltol = 1e-14))$value
  mj <- tapply(y, g, function(v) atan2(sum(sin(v)), sum(cos(v))))
  free <- opt(function(q) ll(q[1:3], exp(q[4:6])), c(mj, 1, 1, 1))
  com_k <- opt(function(q) ll(q[1:3], rep(exp(q[4]), 3)), c(mj, 1))
  com_mu_k <- opt(function(q) ll(rep(q[1], 3), rep(exp(q[2]), 3)), c(0.3, 1))
  com_mu <- opt(function(q) ll(rep(q[1], 3), exp(q[2:4])), c(0.3, 1, 1, 1))
  cases <- list(list("both", TRUE, free - com_mu_k, 4),
                list("kappa", TRUE, free - com_k, 2),
                list("mean", TRUE, com_k - com_mu_k, 2),
                list("mean", FALSE, free - com_mu, 2))
  for (cs in cases) {
    t <- vm_test(y, g, cs[[1]], method = "lr", equal_kappa = cs[[2]])
    expect_equal(unname(t$statistic), 2 * cs[[3]], tolerance = 1e-6)
    expect_equal(unname(t$parameter), cs[[4]])
    expect_equal(t$p.value, pchisq(2 * cs[[3]], cs[[4]], lower.tail = FALSE),
                 tolerance = 1e-5)
  }
  # Degrees in, the same test, and the mean directions out in degrees.
  td <- vm_test(y * 180 / pi, g, method = "lr", equal_kappa = FALSE,
                units = "degrees")
  tr <- vm_test(y, g, method = "lr", equal_kappa = FALSE)
  expect_equal(td$statistic, tr$statistic, tolerance = 1e-10)
  expect_equal(td$estimate, tr$estimate * 180 / pi, tolerance = 1e-10)
  # The same questions through nested regressions.
  f1 <- vm_reg(y ~ g, kappa = ~ g)
  f0 <- vm_reg(y ~ 1, kappa = ~ g)
  expect_equal(anova(f0, f1)$Chisq[2],
               unname(vm_test(y, g, "mean", "lr", equal_kappa = FALSE)$statistic),
               tolerance = 1e-6)
})

test_that("vm_test() sums by group whatever codes the groups, at every size", {
  set.seed(17)
  A <- function(k) besselI(k, 1, TRUE) / besselI(k, 0, TRUE)
  ll <- function(rbar, N) {
    k <- uniroot(function(k) A(k) - rbar, c(1e-3, 50), tol = 1e-14)$root
    k * rbar * N - N * log(besselI(k, 0))
  }
  for (n in c(300, 3000)) {
    g <- sample(c(-3, 4, 10), n, TRUE)
    y <- rvm(n, c(0, 0.1, 0.25)[match(g, c(-3, 4, 10))], 2)
    # The statistic of a common mean (common kappa) from the group sums.
    Rj <- vapply(c(-3, 4, 10), function(v) abs(sum(exp(1i * y[g == v]))), 0)
    lr <- 2 * (ll(sum(Rj) / n, n) - ll(abs(sum(exp(1i * y))) / n, n))
    t <- vm_test(y, g, method = "lr")
    expect_equal(unname(t$statistic), lr, tolerance = 1e-8)
    # Labels as factor() makes them, and the same test from any coding.
    expect_named(t$estimate, c("mu -3", "mu 4", "mu 10", "common mu", "common kappa"))
    gy <- y
    gy[5] <- NA
    gg <- g
    gg[9] <- NA
    ref <- vm_test(gy[-c(5, 9)], factor(g[-c(5, 9)]), "both", method = "lr")
    for (codes in list(gg, as.character(gg), factor(gg, levels = c(-3, 4, 10, 99)))) {
      t2 <- vm_test(gy, codes, "both", method = "lr")
      expect_equal(unname(t2$statistic), unname(ref$statistic), tolerance = 1e-12)
      expect_equal(t2$estimate[names(ref$estimate)], ref$estimate, tolerance = 1e-12)
    }
    t3 <- vm_test(gy, gg + 0.5, "both", method = "lr")
    expect_equal(unname(t3$estimate), unname(ref$estimate), tolerance = 1e-12)
  }
})

test_that("the Watson-Williams F is circular's with its kappa replaced", {
  skip_if_not_installed("circular")
  set.seed(16)
  g <- gl(3, 15)
  y <- rvm(45, c(0, 0.4, 0.8)[g], 6)
  ww <- vm_test(y, g, method = "watson-williams")
  cw <- suppressWarnings(circular::watson.williams.test(circular::circular(y), g))
  # circular takes the correction 1 + 3 / (8 kappa) at the approximate
  # kappa A1inv(Rbar) of the pooled sample (groups ignored); here kappa is
  # the maximum-likelihood common concentration of the groups,
  # A(kappa) = sum R_j / N.
  k_all <- circular:::A1inv(sqrt(sum(cos(y))^2 + sum(sin(y))^2) / 45)
  k_w <- ww$estimate[["common kappa"]]
  expect_equal(unname(ww$statistic),
               unname(cw$statistic) * (1 + 3 / (8 * k_w)) / (1 + 3 / (8 * k_all)),
               tolerance = 1e-6)
  expect_equal(unname(ww$parameter), c(2, 42))
})

test_that("argument errors name the argument", {
  fit <- vm_fit(c(0.1, 0.5, 0.2, 0.9))
  cases <- list(
    list(quote(vm_gof(fit, test = "ks")), "`test`"),
    list(quote(vm_gof(fit, method = "exact")), "`method`"),
    list(quote(vm_gof(fit, "kuiper", method = "asymptotic")), "bootstrap"),
    list(quote(vm_gof("a")), "`x`"),
    list(quote(vm_gof(fit, B = 5, method = "bootstrap")), "`B`"),
    list(quote(uniformity_test(1:3, "chisq")), "`test`"),
    list(quote(vm_test(1:4, c(1, 1, 2, 2), what = "median")), "`what`"),
    list(quote(vm_test(1:4, c(1, 1, 2))), "`group`"),
    list(quote(vm_test(1:4, c(1, 1, 2, 2), "kappa", method = "watson-williams")),
         "what = \"mean\""),
    list(quote(uniformity_test(1:3, "v")), "`mu`"),
    list(quote(uniformity_test(1:3, "rayleigh", mu = 0)), "`mu`"),
    list(quote(vm_test(1:4, c(1, 1, 2, 2), method = "exact")), "`method`"),
    list(quote(vm_test(1:4, c(1, 1, 2, 2), method = "boot", B = 5)), "`B`"),
    list(quote(vm_test(rep(1, 10), gl(2, 5), method = "watson-williams")),
         "no spread within groups"),
    list(quote(confint(fit, method = "boot", type = "norm")), "`type`"),
    list(quote(confint(fit, method = "boot", R = 1)), "`R`"))
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})
