# von Mises-Fisher distribution: density, random generation and fit.
# Reference values come from tools/make_vmf_reference.py (mpmath, from the
# integral of the density over the sphere), from closed forms (p = 2 and
# p = 3, kappa = 0) and from R's besselI.

lognorm_ref <- read_ref("vmf_log_norm.csv")

unit <- function(v) v / sqrt(sum(v^2))

# Error measure of the goals: relative, and absolute where |reference| < 1.
mixed_err <- function(x, ref) abs(x - ref) / pmax(1, abs(ref))

test_that("log C_p matches the mpmath table, directly and through dvmf", {
  r <- lognorm_ref
  got <- ondrel:::log_vmf_norm(r$kappa, r$p)
  expect_err_below(mixed_err(got, r$logC), 1e-14, r[c("p", "kappa")],
                   "error in log C_p")
  # kappa + log C_p(kappa), the log-density at the mode
  mode <- unlist(lapply(split(seq_len(nrow(r)), r$p), function(i) {
    ondrel:::vmf_log_mode(r$kappa[i], r$p[i[1L]])
  }))[order(order(r$p))]
  expect_err_below(mixed_err(mode, r$logmode), 1e-14, r[c("p", "kappa")],
                   "error of the log-density at the mode")
  # dvmf at the mode gives kappa + log C_p(kappa), and at a point orthogonal
  # to mu gives log C_p(kappa) itself
  s <- r[r$p <= 1e4, ]
  at_mode <- at_right_angle <- numeric(nrow(s))
  for (i in seq_len(nrow(s))) {
    p <- s$p[i]
    d <- dvmf(rbind(e_vec(p, 1), e_vec(p, 2)), e_vec(p, 1), s$kappa[i],
              log = TRUE)
    at_mode[i] <- d[1L]
    at_right_angle[i] <- d[2L]
  }
  expect_err_below(mixed_err(at_mode, s$logmode), 1e-14, s[c("p", "kappa")],
                   "error of dvmf at the mode")
  expect_err_below(mixed_err(at_right_angle, s$logC), 1e-14, s[c("p", "kappa")],
                   "error of dvmf at a right angle to mu")
})

test_that("dvmf agrees with the closed forms at p = 3, p = 2 and kappa = 0", {
  set.seed(11)
  x3 <- t(apply(matrix(stats::rnorm(60), 20), 1L, unit))
  mu3 <- unit(c(1, -2, 0.5))
  for (k in c(1e-8, 0.3, 7, 60)) {
    closed <- log(k / (4 * pi * sinh(k))) + k * drop(x3 %*% mu3)
    expect_equal(dvmf(x3, mu3, k, log = TRUE), closed, tolerance = 1e-13)
  }
  expect_equal(dvmf(x3, mu3, 7), 7 / (4 * pi * sinh(7)) * exp(7 * drop(x3 %*% mu3)),
               tolerance = 1e-13)

  theta <- c(-3, -1, 0, 0.4, 2.5)
  m <- 0.7
  x2 <- cbind(cos(theta), sin(theta))
  for (k in c(0.01, 2, 80)) {
    ref <- k * cos(theta - m) - log(2 * pi * besselI(k, 0, TRUE)) - k
    expect_equal(dvmf(x2, c(cos(m), sin(m)), k, log = TRUE), ref,
                 tolerance = 1e-13)
  }

  for (p in c(2, 3, 7, 50)) {
    set.seed(p)
    x <- t(apply(matrix(stats::rnorm(3 * p), 3), 1L, unit))
    expect_equal(dvmf(x, unit(rep(1, p)), 0),
                 rep(gamma(p / 2) / (2 * pi^(p / 2)), 3), tolerance = 1e-14)
  }
})

test_that("dvmf at p = 2 is the von Mises density of the angle", {
  theta <- c(-3, -1, 0, 0.4, 2.5)
  for (m in c(-2, 0.7)) {
    for (k in c(0, 1e-5, 2, 80, 1e7)) {
      expect_equal(dvmf(cbind(cos(theta), sin(theta)), c(cos(m), sin(m)), k,
                        log = TRUE),
                   dvm(theta, m, k, log = TRUE),
                   tolerance = 1e-13)
    }
  }
})

test_that("dvmf checks that the rows and mu are unit vectors", {
  mu <- c(0, 0, 1)
  x <- rbind(unit(c(1, 2, 3)), c(0.6, 0.8, 0), c(1, 1, 0))
  expect_error(dvmf(x, mu, 2), "`x` must hold unit vectors in its rows, but row 3")
  expect_error(dvmf(x[1:2, ] * (1 + 2e-8), mu, 2), "`x` must hold unit vectors")
  # within a relative 1e-8 the rows are taken as the directions x / |x|
  expect_equal(dvmf(x[1:2, ] * (1 + 5e-9), mu, 2), dvmf(x[1:2, ], mu, 2),
               tolerance = 1e-14)
  expect_error(dvmf(x[1:2, ], c(0, 0, 2), 2), "`mu` must be a unit vector")
  expect_error(dvmf(x[1:2, ], c(0, 1), 2), "`x` must have 2 columns")
  expect_error(dvmf(x[1:2, ], mu, c(1, 2)), "`kappa` must be a single")
  expect_error(dvmf("a", mu, 1), "`x` must be a numeric matrix")
  expect_warning(d <- dvmf(x[1:2, ], mu, -1), "NaNs produced")
  expect_true(all(is.nan(d)))
  # a vector is one observation; NA rows give NA; row names become names
  expect_equal(dvmf(x[2, ], mu, 2), dvmf(x[2, , drop = FALSE], mu, 2))
  y <- rbind(a = x[1, ], b = NA, c = x[2, ])
  d <- dvmf(y, mu, 2)
  expect_identical(names(d), c("a", "b", "c"))
  expect_identical(is.na(d), c(a = FALSE, b = TRUE, c = FALSE))
})

test_that("rvmf draws the component along mu from its exact distribution", {
  set.seed(20)
  n <- 20000L
  mu3 <- unit(c(-1, 2, -2))
  for (k in c(0, 1e-6, 1, 100, 1e12)) {
    t <- t_of(rvmf(n, mu3, k), mu3)
    cdf <- function(q) if (k == 0) q / 2 else -expm1(-k * q) / -expm1(-2 * k)
    expect_gt(stats::ks.test(t, cdf)$p.value, 1e-3)
  }
  for (case in list(c(10, 0), c(10, 2), c(10, 50), c(1000, 300), c(4, 5))) {
    p <- case[1L]
    k <- case[2L]
    mu <- unit(c(-1, seq_len(p - 1L)))
    t <- t_of(rvmf(if (p > 100) n / 4 else n, mu, k), mu)
    expect_gt(stats::ks.test(t, t_law(p, k)$cdf)$p.value, 1e-3)
  }
  # at large kappa, kappa t is Gamma((p - 1)/2) up to a relative O(p^2 / kappa)
  for (p in c(2, 10, 1000)) {
    mu <- e_vec(p, p)
    t <- t_of(rvmf(if (p > 100) n / 4 else n, mu, 1e12), mu)
    expect_gt(stats::ks.test(t * 1e12, "pgamma", (p - 1) / 2)$p.value, 1e-3)
  }
})

test_that("rvmf spreads the tangent part uniformly, with unit rows and no NaN", {
  set.seed(21)
  n <- 20000L
  k <- 5
  mu <- unit(c(2, -1, 1, 3))
  x <- rvmf(n, mu, k)
  # an orthonormal basis of the tangent space of mu
  basis <- qr.Q(qr(cbind(mu, diag(4))))[, 2:4]
  tang <- x %*% basis
  A4 <- besselI(k, 2, TRUE) / besselI(k, 1, TRUE)
  # each tangent coordinate has mean 0 and variance A_p(kappa) / kappa
  expect_true(all(abs(colMeans(tang)) < 5 * sqrt(A4 / k / n)))
  expect_equal(apply(tang, 2L, var), rep(A4 / k, 3), tolerance = 0.05)
  expect_true(abs(mean(cor(tang)[upper.tri(diag(3))])) < 0.03)

  for (p in c(2, 3, 10, 1000)) {
    for (k in c(0, 1e-300, 1e-6, 1, 1e6, 1e300, Inf)) {
      for (mu in list(e_vec(p, 1), -e_vec(p, 1), unit(c(-1, rep(1, p - 1))))) {
        x <- rvmf(50, mu, k)
        expect_false(anyNA(x))
        expect_true(all(abs(rowSums(x^2) - 1) < 1e-13))
      }
    }
  }
  # up to the largest double, where 2 kappa overflows
  for (p in c(3, 4, 10, 1000)) {
    for (k in c(4e307, .Machine$double.xmax)) {
      x <- rvmf(50, unit(c(-1, rep(1, p - 1))), k)
      expect_false(anyNA(x))
      expect_true(all(abs(rowSums(x^2) - 1) < 1e-13))
    }
  }
  expect_identical(dim(rvmf(0, c(1, 0, 0), 1)), c(0L, 3L))
  expect_identical(nrow(rvmf(1:7, c(1, 0, 0), 1)), 7L)
  expect_warning(x <- rvmf(2, c(1, 0, 0), -1), "NaNs produced")
  expect_true(all(is.nan(x)))
  expect_error(rvmf(2, c(1, 1, 0), 1), "`mu` must be a unit vector")
})

test_that("vmf_fit recovers the parameters of a simulated sample", {
  set.seed(30)
  mu <- unit(c(1, -1, 2, 0, 1))
  k <- 20
  x <- rvmf(4000, mu, k)
  fit <- vmf_fit(x)
  se <- sqrt(diag(vcov(fit)))
  expect_lt(abs(fit$kappa - k), 4 * se[["kappa"]])
  expect_lt(acos(sum(fit$mean_direction * mu)), 4 * sqrt(4) * summary(fit)$angular_se)

  # the estimate solves A_5(kappa) = Rbar, checked with R's besselI
  rbar <- sqrt(sum(colMeans(x)^2))
  root <- stats::uniroot(function(q) besselI(q, 2.5, TRUE) / besselI(q, 1.5, TRUE) - rbar,
                         c(1, 100), tol = 1e-13)$root
  expect_equal(fit$kappa, root, tolerance = 1e-10)
  # the log-likelihood is the sum of the log-densities at the estimate
  expect_equal(c(logLik(fit)), sum(dvmf(x, fit$mean_direction, fit$kappa, log = TRUE)),
               tolerance = 1e-12)
  expect_identical(attr(logLik(fit), "df"), 5L)
  expect_identical(nobs(fit), 4000)
})

test_that("vmf_fit standard errors and intervals follow the Fisher information", {
  set.seed(31)
  mu <- unit(c(1, 2, 2))
  x <- rvmf(300, mu, 8)
  fit <- vmf_fit(x)
  k <- fit$kappa
  n <- 300
  # p = 3: A = coth(k) - 1/k and A' = 1/k^2 - 1/sinh(k)^2
  A <- 1 / tanh(k) - 1 / k
  v <- vcov(fit)
  expect_equal(v[["kappa", "kappa"]], 1 / (n * (1 / k^2 - 1 / sinh(k)^2)),
               tolerance = 1e-12)
  m <- fit$mean_direction
  expect_equal(unname(v[1:3, 1:3]), (diag(3) - tcrossprod(m)) / (n * k * A),
               tolerance = 1e-12)
  expect_equal(unname(v[1:3, 4]), numeric(3))
  expect_equal(unname(summary(fit)$coefficients[, 2]), sqrt(diag(v)),
               tolerance = 1e-12, ignore_attr = TRUE)

  # the ends of the profile interval are where the likelihood-ratio
  # statistic, from the log-densities, equals the chi-squared quantile
  ci <- confint(fit)
  expect_identical(dimnames(ci), list("kappa", c("2.5 %", "97.5 %")))
  ll <- function(q) sum(dvmf(x, fit$mean_direction, q, log = TRUE))
  for (end in ci) {
    expect_equal(2 * (c(logLik(fit)) - ll(end)), stats::qchisq(0.95, 1),
                 tolerance = 1e-7)
  }
  w <- confint(fit, method = "wald", level = 0.9)
  expect_equal(c(log(w)), log(k) + c(-1, 1) * stats::qnorm(0.95) * sqrt(v[4, 4]) / k,
               tolerance = 1e-12)
  # a sample that cannot reject kappa = 0 has the lower end 0
  ci0 <- confint(vmf_fit(vmf_stats(10, c(1, 0, 0))))
  expect_identical(ci0[1L], 0)
  expect_gt(ci0[2L], 0)
  expect_error(confint(fit, "mu1"), "no interval for a single")
})

test_that("the sufficient statistics give the fit of the sample", {
  set.seed(40)
  x <- rvmf(500, unit(c(3, 1, -1, 2)), 4)
  colnames(x) <- c("a", "b", "c", "d")
  fit <- vmf_fit(x)
  for (other in list(vmf_fit(vmf_stats(500, colSums(x))),
                     vmf_fit(list(n = 500, resultant = colSums(x))))) {
    expect_equal(coef(other), coef(fit), tolerance = 1e-13)
    expect_equal(vcov(other), vcov(fit), tolerance = 1e-12)
    expect_equal(c(logLik(other)), c(logLik(fit)), tolerance = 1e-12)
  }
  # integer weights are frequencies
  w <- rep(1:2, 250)
  expect_equal(coef(vmf_fit(x, weights = w)), coef(vmf_fit(x[rep(1:500, w), ])),
               tolerance = 1e-12)
  # rows with NA are dropped and recorded
  y <- rbind(x, NA)
  fy <- vmf_fit(y)
  expect_equal(coef(fy), coef(fit))
  expect_identical(fy$n_dropped, 1L)
})

test_that("vmf_fit: weights are a scale, resultants do not overflow", {
  set.seed(21)
  # a spread sample, and one concentrated enough for the chord pass
  for (x in list(rvmf(10, unit(c(1, 2, 2)), 10),
                 rvmf(12, unit(c(1, -1, 3, 2)), 1e6))) {
    n <- nrow(x)
    ones <- vmf_fit(x)
    # the resultant of the unit rows and 1 - Rbar as the mean half squared
    # chord, by base R
    u <- x / sqrt(rowSums(x^2))
    expect_equal(ones$resultant, colSums(u), tolerance = 1e-15)
    mu <- colSums(u) / sqrt(sum(colSums(u)^2))
    expect_equal(ones$rbar, 1 - mean(t_of(u, mu)), tolerance = 1e-15)
    w <- seq_len(n)
    uneq <- vmf_fit(x, weights = w)
    for (s in c(1e-300, 2^-1000, 1e-100, 0.37, 1e100, 1e154, 1e200, 1e308)) {
      expect_identical(coef(vmf_fit(x, weights = rep(s, n))), coef(ones))
      if (s <= 1e307) {
        expect_equal(coef(vmf_fit(x, weights = s * w)), coef(uneq),
                     tolerance = 1e-14)
      }
    }
    expect_identical(vmf_fit(x, weights = rep(1e308, n))$nobs, Inf)
    # (from the sums, 1 - Rbar carries the rounding of |R| / n, which the
    # root amplifies by about 1 / (1 - Rbar))
    expect_equal(coef(vmf_fit(vmf_stats(1e300, 1e300 * ones$resultant / n))),
                 coef(ones), tolerance = 1e-14 / (1 - ones$rbar))
  }
  expect_error(vmf_stats(1e300, c(1e300, 1e300)), "not be longer than `n`")
})

test_that("vmf_fit: an NA weight drops its row, as an NA in the row does", {
  set.seed(22)
  x <- rvmf(30, unit(c(2, 1, 1)), 5)
  w <- rep_len(1:4, 30)
  a <- vmf_fit(rbind(x, NA), weights = c(replace(w, 4, NA), 7))
  b <- vmf_fit(x[-4, ], weights = w[-4])
  expect_identical(coef(a), coef(b))
  expect_identical(as.vector(a$na.action), c(4L, 31L))
  xx <- rbind(c(1, 0), c(0, 1))
  expect_error(vmf_fit(xx, weights = c(1, Inf)), "`weights` must be non-negative and finite")
  expect_error(vmf_fit(xx, weights = c(NA, 0)), "`weights` must not all be zero")
  expect_error(vmf_fit(xx, weights = 1), "`weights` must have one value per row \\(2\\)")
  # a row that is not a unit vector is named by its place in `x`
  expect_error(vmf_fit(rbind(NA, c(1, 0), c(0, 2))), "row 3 has length 2")
})

test_that("a large concentrated sample is measured in one pass, to the same fit", {
  set.seed(24)
  x <- rvmf(5000, unit(c(1, 2, 3)), 1e6)
  x[7, ] <- x[7, ] * (1 + 5e-9)  # unit only to 5e-9
  u <- x / sqrt(rowSums(x^2))
  R <- colSums(u)
  mu <- R / sqrt(sum(R^2))
  f <- vmf_fit(x)
  # (a sum of 5000 terms in double: a relative sqrt(5000) 2^-53 or so)
  expect_equal(f$resultant, R, tolerance = 1e-14)
  expect_equal(f$mean_direction, mu, tolerance = 1e-14)
  expect_equal(f$rbar, 1 - mean(t_of(u, mu)), tolerance = 1e-15)
  # Rows unit to rounding: the resultant of the rows as given.
  x0 <- u[-7, ]
  u0 <- x0 / sqrt(rowSums(x0^2))
  R0 <- colSums(u0)
  f0 <- vmf_fit(x0)
  expect_equal(f0$resultant, R0, tolerance = 1e-14)
  expect_equal(f0$rbar, 1 - mean(t_of(u0, R0 / sqrt(sum(R0^2)))), tolerance = 1e-15)
  # Weights; missing rows and weights take the other path to the same fit.
  w <- rep_len(1:3, 5000)
  fw <- vmf_fit(x, weights = w)
  Rw <- colSums(u * w)
  expect_equal(fw$mean_direction, Rw / sqrt(sum(Rw^2)), tolerance = 1e-14)
  expect_equal(coef(vmf_fit(rbind(x, NA), weights = c(w, 1))), coef(fw),
               tolerance = 1e-13)
  expect_equal(coef(vmf_fit(x, weights = replace(w, 9, NA))),
               coef(vmf_fit(x[-9, ], weights = w[-9])), tolerance = 1e-13)
  # A sample that looks concentrated on the rows probed but is not.
  y <- rvmf(5000, unit(c(1, 2, 3)), 0)
  probed <- round(seq(1, 5000, length.out = 1000))
  y[probed, ] <- x[probed, ]
  uy <- y / sqrt(rowSums(y^2))
  expect_equal(vmf_fit(y)$rbar, sqrt(sum(colSums(uy)^2)) / 5000,
               tolerance = 1e-14)
  z <- x
  z[4321, ] <- 2 * z[4321, ]
  expect_error(vmf_fit(z), "row 4321 has length 2")
  z[4321, ] <- c(Inf, 0, 0)
  expect_error(vmf_fit(z), "row 4321 has length Inf")
})

test_that("the row sums of squares agree with rowSums in each layout", {
  set.seed(23)
  for (np in list(c(300, 7), c(2000, 7), c(40001, 7), c(40001, 9), c(140000, 3))) {
    n <- np[1]
    x <- matrix(rnorm(n * np[2]), n)
    x[5, 2] <- NA
    ctr <- rnorm(np[2])
    expect_equal(row_sums_sq(x), rowSums(x^2), tolerance = 1e-15)
    expect_equal(row_sums_sq(x, ctr), rowSums((x - rep(ctr, each = n))^2),
                 tolerance = 1e-15)
  }
})

test_that("vmf_fit takes a sparse matrix, to the fit of the dense one", {
  skip_if_not_installed("Matrix")
  set.seed(24)
  p <- 40
  mu <- c(rep(1, 4), rep(0, p - 4)) / 2
  for (k in c(5, 1e4)) {
    # Sparse unit rows: the draws with their small coordinates set to 0.
    x <- rvmf(300, mu, k)
    x[abs(x) < 0.1] <- 0
    x <- x / sqrt(rowSums(x^2))
    xs <- Matrix::Matrix(x, sparse = TRUE)
    expect_s4_class(xs, "dgCMatrix")
    w <- runif(300)
    for (wt in list(NULL, w)) {
      fd <- vmf_fit(x, weights = wt)
      fs <- vmf_fit(xs, weights = wt)
      expect_equal(fs$kappa, fd$kappa, tolerance = 1e-13)
      expect_equal(fs$mean_direction, fd$mean_direction, tolerance = 1e-14)
      expect_equal(fs$loglik, fd$loglik, tolerance = 1e-13)
      expect_equal(vcov(fs), vcov(fd), tolerance = 1e-12)
    }
  }
  # A row with NA is dropped as in the dense fit; a non-unit row is named.
  xs[3, 1] <- NA
  x[3, 1] <- NA
  expect_equal(vmf_fit(xs)$kappa, vmf_fit(x)$kappa, tolerance = 1e-13)
  expect_equal(unclass(vmf_fit(xs)$na.action), 3L)
  xs[7, ] <- 2 * xs[7, ]
  expect_error(vmf_fit(xs), "row 7 has length 2")
  expect_equal(vmf_fit(methods::as(xs[-(3:7), ], "RsparseMatrix"))$kappa,
               vmf_fit(x[-(3:7), ])$kappa, tolerance = 1e-13)
  expect_error(vmf_fit(Matrix::Diagonal(3)), "must be a general one")
})

test_that("vmf_fit refuses samples without a finite estimate and bad statistics", {
  x <- matrix(rep(unit(c(1, 2, 3)), each = 5), 5)
  expect_error(vmf_fit(x), "coincide")
  expect_error(vmf_fit(list(n = 2, resultant = c(2, 0, 0))), "coincide")
  expect_error(vmf_fit(rbind(c(1, 0), c(-1, 0))), "resultant of `x` is zero")
  expect_error(vmf_stats(2, c(3, 0)), "`resultant` must not be longer than `n`")
  expect_error(vmf_fit(vmf_stats(2, c(1, 0)), weights = 1), "`weights` must be NULL")
  expect_error(vmf_fit(rbind(c(1, 0), c(0, 2))), "`x` must hold unit vectors")
  expect_error(vmf_fit(rbind(c(1, 0), c(0, 1)), weights = c(1, -1)),
               "`weights` must be non-negative")
  expect_error(vmf_fit(rbind(c(1, 0), c(0, 1)), tol = 1), "`...` can only hold")
})

test_that("vmf_fit solves A_p(kappa) = Rbar at the mpmath roots", {
  r <- read_ref("vmf_kappa_roots.csv")
  got <- vapply(seq_len(nrow(r)), function(i) {
    vmf_fit(vmf_stats(1, c(r$rho[i], numeric(r$p[i] - 1))))$kappa
  }, 0)
  # The root moves by a relative 2^-53 / (1 - rho) per unit in the last
  # place of rho near 1 (kappa A'(kappa) ~ 1 - rho); allow that and 1e-13.
  tol <- 1e-13 + 4 * .Machine$double.eps / pmin(1, (1 - r$rho) / r$rho)
  expect_err_below(rel_err(got, r$kappa) / tol, 1, r[c("p", "rho")],
                   "error of kappa_hat in units of its tolerance")
})
