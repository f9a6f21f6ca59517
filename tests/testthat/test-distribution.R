# Reference values: tools/make_vm_cdf_reference.py (mpmath, 50 digits).

# Concentrations beyond the range of R's scaled Bessel function need the
# large-argument form of log(e^-x I_0(x)).
split_by_kappa <- function(ref) {
  list(moderate = ref[ref$kappa <= 1e5, ], large = ref[ref$kappa > 1e5, ])
}

check_density <- function(ref) {
  lf <- dvm(ref$x, ref$mu, ref$kappa, log = TRUE)
  expect_err_below(abs(lf - ref$logf) / (1 + abs(ref$logf)), 4e-16,
                   ref[c("x", "mu", "kappa")], "error of log f")
  f <- dvm(ref$x, ref$mu, ref$kappa)
  keep <- ref$logf > -700
  expect_err_below(rel_err(f[keep], exp(ref$logf[keep])) /
                     (1 + abs(ref$logf[keep])), 4e-16,
                   ref[keep, c("x", "mu", "kappa")], "relative error of f")
}

test_that("dvm matches the reference density and log-density", {
  ref <- split_by_kappa(read_ref("vm_dens.csv"))
  check_density(ref$moderate)
  check_density(ref$large)
})

check_cdf <- function(ref) {
  cases <- ref[c("q", "mu", "kappa")]
  lower_small <- ref$lower <= ref$upper
  # probabilities of an arc, all in [0, 1]: their logs everywhere
  inside <- ref$lower >= 0 & ref$upper >= 0
  lo <- pvm(ref$q, ref$mu, ref$kappa)
  up <- pvm(ref$q, ref$mu, ref$kappa, lower.tail = FALSE)
  small <- ifelse(lower_small, rel_err(lo, ref$lower), rel_err(up, ref$upper))
  expect_err_below(small, 1e-14, cases, "relative error of the smaller tail")
  large <- ifelse(lower_small, abs(up - ref$upper), abs(lo - ref$lower))
  expect_err_below(large / pmax(1, abs(ref$q)), 1e-15, cases,
                   "error of the larger tail")
  llo <- pvm(ref$q[inside], ref$mu[inside], ref$kappa[inside], log.p = TRUE)
  lup <- pvm(ref$q[inside], ref$mu[inside], ref$kappa[inside],
             lower.tail = FALSE, log.p = TRUE)
  ls <- lower_small[inside]
  lsmall <- ifelse(ls, rel_err(llo, ref$log_lower[inside]),
                   rel_err(lup, ref$log_upper[inside]))
  expect_err_below(lsmall, 1e-14, cases[inside, ],
                   "relative error of the log of the smaller tail")
  llarge <- ifelse(ls, abs(lup - ref$log_upper[inside]),
                   abs(llo - ref$log_lower[inside]))
  expect_err_below(llarge, 1e-15, cases[inside, ],
                   "error of the log of the larger tail")
}

test_that("pvm matches the reference in both tails, with and without logs", {
  ref <- split_by_kappa(read_ref("vm_cdf.csv"))
  check_cdf(ref$moderate)
  check_cdf(ref$large)
})

test_that("pvm is continuous and flat-free across its internal switches", {
  # kappa = 2 switches methods; so does a = 2 kappa sin^2(t/2) = 1/2.
  k <- c(nextafter_down(2), 2, nextafter_up(2))
  p <- pvm(-1.3, 0, k)
  expect_lt(max(abs(diff(p))) / p[2], 1e-14)
  t0 <- 2 * asin(sqrt(0.5 / (2 * 50)))
  q <- -c(nextafter_down(nextafter_down(t0)), nextafter_down(t0), t0,
          nextafter_up(t0), nextafter_up(nextafter_up(t0)))
  p <- pvm(q, 0, 50)
  expect_lt(max(abs(diff(p))) / p[3], 1e-14)
})

test_that("pvm has the closed form at kappa = 0, F(mu) = 1/2 and one turn", {
  q <- c(-3, -1, 0, 0.5, 2.5)
  expect_equal(pvm(q, 0, 0), (q + pi) / (2 * pi), tolerance = 1e-15)
  expect_identical(pvm(c(1, -2), c(1, -2), c(0.3, 1e4)), c(0.5, 0.5))
  # q is taken modulo one turn: probabilities, never above 1
  expect_equal(pvm(1 + 2 * pi, 0, 3), pvm(1, 0, 3), tolerance = 1e-15)
  expect_equal(pvm(1 - 4 * pi, 0, 3, lower.tail = FALSE),
               pvm(1, 0, 3, lower.tail = FALSE), tolerance = 1e-14)
  # from another origin, at kappa = 0 the length of the arc (from, q]
  from <- c(-1, 0.5, 2.5, 3)
  q <- c(2, -3, 2, 10)
  expect_equal(pvm(q, 1, 0, from = from), ((q - from) %% (2 * pi)) / (2 * pi),
               tolerance = 1e-14)
  expect_equal(pvm(q, 1, 0, from = from, lower.tail = FALSE),
               1 - ((q - from) %% (2 * pi)) / (2 * pi), tolerance = 1e-14)
  expect_identical(pvm(c(-pi, pi), 0, Inf), c(0, 1))
})

test_that("qvm inverts pvm to the last bits in the smaller tail", {
  ulp <- function(x) 2^(floor(log2(abs(x))) - 52)
  p <- c(1e-300, 1e-200, 1e-100, 1e-30, 1e-10, 1e-4, 0.01, 0.2, 0.5)
  for (k in c(0, 1e-8, 0.5, 2, 7, 300, 1e4)) {
    for (lt in c(TRUE, FALSE)) {
      q <- qvm(p, 0.4, k, lower.tail = lt)
      back <- pvm(q, 0.4, k, lower.tail = lt)
      tol <- 2e-14 * p + 4 * ulp(q) * dvm(q, 0.4, k)
      expect_err_below(abs(back - p) / tol, 1, data.frame(p = p, kappa = k),
                       "round-trip error / bound")
      # the complementary probabilities, 1 - p, given on the other tail
      pc <- 1 - c(1e-16, 1e-9, 1e-3)
      qc <- qvm(pc, 0.4, k, lower.tail = lt)
      backc <- pvm(qc, 0.4, k, lower.tail = !lt)
      tolc <- 2e-14 * (1 - pc) + 4 * ulp(qc) * dvm(qc, 0.4, k)
      expect_err_below(abs(backc - (1 - pc)) / tolc, 1,
                       data.frame(p = pc, kappa = k), "round-trip error / bound")
    }
  }
  lp <- c(-2000, -700, -50, -1)
  q <- qvm(lp, 0, 1e4, log.p = TRUE)
  expect_equal(pvm(q, 0, 1e4, log.p = TRUE), lp, tolerance = 1e-14)
})

test_that("qvm maps 0 and 1 to the ends and 1/2 to mu", {
  expect_identical(qvm(c(0, 1, 0.5), 1, 3), c(1 - pi, 1 + pi, 1))
  expect_identical(qvm(c(0, 1), 1, 3, lower.tail = FALSE), c(1 + pi, 1 - pi))
  expect_identical(qvm(c(-Inf, 0), 1, 3, log.p = TRUE), c(1 - pi, 1 + pi))
  expect_identical(qvm(0.3, 2, Inf), 2)
})

test_that("qvm reaches beyond the smallest double at large kappa", {
  lp <- c(-1e5, -800, -3)
  q <- qvm(lp, 0, 1e12, log.p = TRUE)
  expect_equal(pvm(q, 0, 1e12, log.p = TRUE), lp, tolerance = 1e-14)
  q <- qvm(1e-300, 0, 1e12)
  expect_lt(abs(pvm(q, 0, 1e12) / 1e-300 - 1), 2e-14 + 4 * 2^-52 * 1e12 *
              abs(q) * sin(abs(q)))
})

test_that("rvm draws follow pvm and stay apart at extreme concentrations", {
  kappas <- c(0, 1e-8, 2, 1e4, 1e12, 1e300)
  for (k in kappas) {
    set.seed(20)
    x <- rvm(2e4, 0, k)
    expect_true(all(x > -pi & x <= pi))
    expect_gt(length(unique(x)) / length(x), 0.999)
    expect_gt(suppressWarnings(ks.test(x, pvm, mu = 0, kappa = k))$p.value,
              1e-3)
  }
})

test_that("rvm is reproducible and vectorised over mu and kappa", {
  set.seed(1)
  a <- rvm(50, 1, 3)
  set.seed(1)
  expect_identical(rvm(50, 1, 3), a)
  expect_length(rvm(c(5, 1, 2)), 3L)
  expect_identical(rvm(0), numeric())
  set.seed(2)
  x <- rvm(3e4, mu = c(-2, 0, 2), kappa = c(1e4, 1e4, 1e6))
  m <- matrix(x, 3)
  expect_equal(rowMeans(m), c(-2, 0, 2), tolerance = 1e-3)
  expect_equal(apply(m, 1, var), 1 / c(1e4, 1e4, 1e6), tolerance = 0.05)
  expect_true(all(abs(x - rep_len(c(-2, 0, 2), 3e4)) <= pi))
})

test_that("out-of-domain parameters give NaN with one warning", {
  expect_warning(v <- dvm(1, 0, c(1, -1)), "NaNs produced")
  expect_identical(is.nan(v), c(FALSE, TRUE))
  expect_warning(expect_true(is.nan(dvm(1, NaN))), "NaNs produced")
  expect_warning(expect_true(is.nan(pvm(1, 0, -2))), "NaNs produced")
  expect_warning(v <- qvm(c(-0.1, 0.5, 1.1), 0, 2), "NaNs produced")
  expect_identical(is.nan(v), c(TRUE, FALSE, TRUE))
  expect_warning(expect_true(is.nan(qvm(0.1, log.p = TRUE))), "NaNs produced")
  expect_warning(v <- rvm(3, 0, c(1, -1, 2)), "NAs produced")
  expect_identical(is.na(v), c(FALSE, TRUE, FALSE))
  # NA propagates silently
  expect_silent(v <- dvm(c(NA, 1), kappa = c(1, NA)))
  expect_identical(v, c(NA_real_, NA_real_))
  expect_silent(expect_identical(pvm(NA, 0, 1), NA_real_))
  expect_error(dvm("a"), "`x` must be a numeric vector")
  expect_error(pvm(1, kappa = "a"), "`kappa` must be a numeric vector")
  expect_error(qvm(0.5, lower.tail = NA), "`lower.tail` must be TRUE or FALSE")
  expect_error(rvm(-1), "`n` must be a single non-negative whole number")
})

test_that("arguments are recycled and the longest one's attributes kept", {
  x <- c(a = -1, b = 0.5, c = 2)
  expect_identical(names(dvm(x, 0, 2)), names(x))
  expect_identical(dvm(1:4, c(0, 1), 3), dvm(1:4, c(0, 1, 0, 1), c(3, 3, 3, 3)))
  m <- matrix(seq(-3, 3, length.out = 6), 2)
  expect_identical(dim(pvm(m, 0, 1)), dim(m))
  expect_identical(dim(qvm(0.3, 0, matrix(1:6, 3))), c(3L, 2L))
  k <- c(lo = 1, hi = 5)
  expect_identical(names(pvm(0.3, 0, k)), names(k))
  expect_identical(dvm(numeric(), 0, 1), numeric())
  expect_identical(pvm(1, numeric(), 1), numeric())
  expect_identical(dvm(c(-2, 0, 1), 0, 0), rep(1 / (2 * pi), 3))
  expect_identical(dvm(c(0, 1), 0, Inf), c(Inf, 0))
})

test_that("rvm stays exact up to the largest concentration", {
  # At such kappa the draws are normal with sd 1 / sqrt(kappa) to double
  # precision; the sampler's constants must not overflow on the way.
  for (k in c(1e200, 1e308, .Machine$double.xmax)) {
    set.seed(3)
    z <- rvm(2e4, 0, k) * sqrt(k)
    expect_false(anyNA(z))
    expect_gt(suppressWarnings(stats::ks.test(z, "pnorm"))$p.value, 1e-3)
  }
})

# ---------------------------------------------------------------------------
# Many values at one concentration go through a table built per kappa; each
# case is evaluated here inside a vector long enough for that (the case,
# then filler angles), one call per concentration.
many_at_one_kappa <- function(f, x, mu, kappa, ...,
                              filler = seq(-3, 3, length.out = 2500)) {
  out <- numeric(length(x))
  for (k in unique(kappa)) {
    i <- which(kappa == k)
    v <- f(c(x[i], filler), c(mu[i], 0 * filler), k, ...)
    out[i] <- v[seq_along(i)]
  }
  out
}

test_that("pvm over many values at one kappa matches the reference", {
  ref <- read_ref("vm_cdf.csv")
  ref <- ref[ref$kappa > 0, ]
  lower_small <- ref$lower <= ref$upper
  lo <- many_at_one_kappa(pvm, ref$q, ref$mu, ref$kappa)
  up <- many_at_one_kappa(pvm, ref$q, ref$mu, ref$kappa, lower.tail = FALSE)
  cases <- ref[c("q", "mu", "kappa")]
  expect_err_below(ifelse(lower_small, rel_err(lo, ref$lower),
                          rel_err(up, ref$upper)), 1e-14, cases,
                   "relative error of the smaller tail")
  expect_err_below(ifelse(lower_small, abs(up - ref$upper),
                          abs(lo - ref$lower)) / pmax(1, abs(ref$q)), 1e-15,
                   cases, "error of the larger tail")
  inside <- ref$lower > 0 & ref$upper > 0
  r <- ref[inside, ]
  llo <- many_at_one_kappa(pvm, r$q, r$mu, r$kappa, log.p = TRUE)
  lup <- many_at_one_kappa(pvm, r$q, r$mu, r$kappa, lower.tail = FALSE,
                           log.p = TRUE)
  expect_err_below(ifelse(lower_small[inside], rel_err(llo, r$log_lower),
                          rel_err(lup, r$log_upper)), 1e-14,
                   r[c("q", "mu", "kappa")],
                   "relative error of the log of the smaller tail")
})

test_that("qvm over many probabilities at one kappa inverts pvm", {
  ulp <- function(x) 2^(floor(log2(abs(x))) - 52)
  p <- c(10^-seq(300, 1, length.out = 1200), seq(0, 1, length.out = 1301),
         1 - 10^-seq(16, 1, length.out = 200))
  for (k in c(0.01, 0.5, 4, 50, 500, 1e4, 1e12)) {
    for (lt in c(TRUE, FALSE)) {
      q <- qvm(p, 0.4, k, lower.tail = lt)
      back <- pvm(q, 0.4, k, lower.tail = lt)
      # compared on the smaller tail, where it is known to full precision
      pc <- pmin(p, 1 - p)
      bc <- ifelse(p <= 0.5, back, 1 - back)
      tol <- 2e-14 * pc + 4 * ulp(q) * dvm(q, 0.4, k)
      inner <- p > 0 & p < 1
      expect_err_below((abs(bc - pc) / tol)[inner], 1,
                       data.frame(p = p, kappa = k)[inner, ],
                       "round-trip error / bound")
    }
    lp <- -10^seq(-3, 3, length.out = 2100)
    lp <- lp[lp > if (k < 300) -600 else -Inf]
    q <- qvm(lp, 0.4, k, log.p = TRUE)
    # f / T = exp(log f - log p): the change of log p over an ulp of q
    tol <- 1e-14 * abs(lp) + 4 * ulp(q) * exp(dvm(q, 0.4, k, log = TRUE) - lp)
    expect_err_below(abs(pvm(q, 0.4, k, log.p = TRUE) - lp) / tol, 1,
                     data.frame(lp = lp, kappa = k), "round-trip error of log p / bound")
  }
  expect_identical(qvm(c(0, 0.5, 1, runif(3000)), 1, 3)[1:3],
                   c(1 - pi, 1, 1 + pi))
})

test_that("every finite kappa and angle gives a number (mpmath references)", {
  d <- read_ref("vm_extreme_dens.csv")
  lf <- dvm(d$x, d$mu, d$kappa, log = TRUE)
  expect_err_below(ifelse(lf == d$logf, 0, abs(lf - d$logf) / (1 + abs(d$logf))),
                   4e-16, d[c("x", "mu", "kappa")], "error of log f")
  # where log f is near 0 (it cancels at large kappa): absolute error
  near <- abs(d$logf) < 1
  expect_err_below(abs(lf - d$logf)[near], 1.5e-16,
                   d[near, c("x", "mu", "kappa")], "absolute error of log f")
  r <- read_ref("vm_extreme_cdf.csv")
  cases <- r[c("q", "mu", "kappa")]
  lower_small <- r$lower <= r$upper
  for (path in c("single", "many")) {
    lo <- if (path == "single") pvm(r$q, r$mu, r$kappa) else
      many_at_one_kappa(pvm, r$q, r$mu, r$kappa)
    up <- if (path == "single") pvm(r$q, r$mu, r$kappa, lower.tail = FALSE) else
      many_at_one_kappa(pvm, r$q, r$mu, r$kappa, lower.tail = FALSE)
    expect_err_below(ifelse(lower_small, rel_err(lo, r$lower),
                            rel_err(up, r$upper)), 1e-14, cases,
                     paste("relative error of the smaller tail,", path))
    expect_err_below(ifelse(lower_small, abs(up - r$upper) / pmax(1, abs(r$upper)),
                            abs(lo - r$lower) / pmax(1, abs(r$lower))), 1e-15,
                     cases, paste("error of the larger tail,", path))
    inside <- r$lower > 0 & r$upper > 0
    ri <- r[inside, ]
    f <- if (path == "single") pvm else function(...) many_at_one_kappa(pvm, ...)
    llo <- f(ri$q, ri$mu, ri$kappa, log.p = TRUE)
    lup <- f(ri$q, ri$mu, ri$kappa, lower.tail = FALSE, log.p = TRUE)
    expect_err_below(ifelse(lower_small[inside], rel_err(llo, ri$log_lower),
                            rel_err(lup, ri$log_upper)), 1e-14,
                     ri[c("q", "mu", "kappa")],
                     paste("relative error of the log of the smaller tail,", path))
  }
  qr <- read_ref("vm_extreme_q.csv")
  expect_err_below(rel_err(qvm(qr$p, qr$mu, qr$kappa), qr$q), 2e-15,
                   qr[c("p", "kappa")], "relative error of q")
  expect_err_below(rel_err(many_at_one_kappa(qvm, qr$p, qr$mu, qr$kappa,
                                             filler = ppoints(2500)), qr$q),
                   2e-15, qr[c("p", "kappa")], "relative error of q, many")
})

test_that("rvm's two samplers (few draws, many draws at one kappa) both follow pvm", {
  # below 2000 draws (and for a kappa per draw) Best and Fisher's sampler,
  # from 2000 on the table of cells
  for (k in c(0.5, 50, 1e200)) {
    set.seed(11)
    few <- unlist(lapply(1:10, function(i) rvm(1500, 0, k)))
    set.seed(12)
    many <- rvm(15000, 0, k)
    for (x in list(few, many)) {
      expect_gt(suppressWarnings(ks.test(x, pvm, mu = 0, kappa = k))$p.value,
                1e-3)
    }
  }
})
