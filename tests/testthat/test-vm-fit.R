# von Mises sample by the rejection method of Best and Fisher (1979,
# Applied Statistics 28, 152-157), wrapped to (-pi, pi].
rvm_best_fisher <- function(n, mu, kappa) {
  tau <- 1 + sqrt(1 + 4 * kappa^2)
  rho <- (tau - sqrt(2 * tau)) / (2 * kappa)
  r <- (1 + rho^2) / (2 * rho)
  out <- numeric(0)
  while (length(out) < n) {
    u1 <- stats::runif(n)
    u2 <- stats::runif(n)
    u3 <- stats::runif(n)
    z <- cos(pi * u1)
    f <- (1 + r * z) / (r + z)
    c <- kappa * (r - f)
    keep <- c * (2 - c) - u2 > 0 | log(c / u2) + 1 - c >= 0
    theta <- mu + ifelse(u3 > 0.5, 1, -1) * acos(f)
    out <- c(out, theta[keep])
  }
  pi - (pi - out[seq_len(n)]) %% (2 * pi)
}

# The MLE by its defining equations, with R's own Bessel functions.
ratio_I1_I0 <- function(k) besselI(k, 1, TRUE) / besselI(k, 0, TRUE)
exact_mle <- function(y) {
  C <- mean(cos(y))
  S <- mean(sin(y))
  rbar <- sqrt(C^2 + S^2)
  kappa <- stats::uniroot(function(k) ratio_I1_I0(k) - rbar,
                          c(rbar, 2 + 1 / (1 - rbar)), tol = 1e-14,
                          maxiter = 1000)$root
  c(mu = atan2(S, C), kappa = kappa)
}

cases <- data.frame(
  mu    = c(0.3, -2.0, 3.1, 1.0, -0.7, 2.5, -3.1),
  kappa = c(0.5, 1.5, 4, 20, 100, 300, 2e4),
  n     = c(400, 60, 250, 30, 500, 120, 80)
)

fits <- local({
  set.seed(20240611)
  lapply(seq_len(nrow(cases)), function(i) {
    y <- rvm_best_fisher(cases$n[i], cases$mu[i], cases$kappa[i])
    list(y = y, fit = vm_fit(y), ref = exact_mle(y))
  })
})

test_that("the sampler used by these tests matches the von Mises moments", {
  set.seed(1)
  y <- rvm_best_fisher(2e4, 1, 2)
  expect_equal(mean(cos(y - 1)), ratio_I1_I0(2), tolerance = 0.02)
  expect_equal(mean(sin(y - 1)), 0, tolerance = 0.02)
})

test_that("estimates match the exact MLE for kappa from 0.5 to 2e4", {
  for (case in fits) {
    expect_equal(coef(case$fit), case$ref, tolerance = 1e-6)
    est <- coef(case$fit)
    expect_equal(coef(case$fit, scale = "link"),
                 c(`tan(mu/2)` = tan(est[["mu"]] / 2),
                   `log(kappa)` = log(est[["kappa"]])),
                 tolerance = 1e-15)
  }
})

test_that("the log-likelihood is the full von Mises log-likelihood", {
  for (case in fits) {
    k <- coef(case$fit)[["kappa"]]
    mu <- coef(case$fit)[["mu"]]
    ll <- sum(k * (cos(case$y - mu) - 1) - log(2 * pi * besselI(k, 0, TRUE)))
    l <- logLik(case$fit)
    expect_s3_class(l, "logLik")
    expect_equal(c(l), ll, tolerance = 1e-10)
    expect_identical(attr(l, "df"), 2L)
    expect_identical(attr(l, "nobs"), length(case$y))
    expect_identical(nobs(case$fit), length(case$y))
    expect_equal(AIC(case$fit), -2 * ll + 4, tolerance = 1e-10)
  }
})

test_that("the summed score at the estimate vanishes to rounding", {
  for (case in fits) {
    s <- case$fit$score
    expect_length(s, 2L)
    n <- length(case$y)
    k <- coef(case$fit)[["kappa"]]
    expect_lt(abs(s[[1]]), 1e-10 * n * k)
    expect_lt(abs(s[[2]]), 1e-10 * n * k)
    # The routine's summed score at the estimate agrees.
    direct <- vm_score(case$y, coef(case$fit, "link"), sum = TRUE)
    expect_lt(abs(direct[1, 2]), 1e-8 * n * k)
  }
})

test_that("vcov is the inverse Fisher information on both scales", {
  for (case in fits) {
    n <- length(case$y)
    mu <- case$ref[["mu"]]
    k <- case$ref[["kappa"]]
    A <- ratio_I1_I0(k)
    v <- c(1 / (n * k * A), 1 / (n * (1 - A^2 - A / k)))
    jac <- c(1 / (2 * cos(mu / 2)^2), 1 / k)
    expect_equal(diag(vcov(case$fit)), c(mu = v[1], kappa = v[2]),
                 tolerance = 1e-5)
    expect_equal(unname(diag(vcov(case$fit, scale = "link"))), jac^2 * v,
                 tolerance = 1e-5)
    for (sc in c("natural", "link")) {
      V <- vcov(case$fit, scale = sc)
      expect_true(all(is.finite(V)))
      expect_true(isSymmetric(V))
      expect_true(all(eigen(V, only.values = TRUE)$values > 0))
      expect_identical(rownames(V), names(coef(case$fit, scale = sc)))
    }
  }
})

test_that("the fit does not depend on how the angles are wound", {
  y <- fits[[3]]$y
  shifted <- vm_fit(y + 2 * pi * sample(-3:3, length(y), replace = TRUE))
  expect_equal(coef(shifted), coef(fits[[3]]$fit), tolerance = 1e-12)
  expect_equal(logLik(shifted), logLik(fits[[3]]$fit), tolerance = 1e-10)
})

test_that("ncores and maxit are passed through `...`", {
  y <- fits[[5]]$y
  fit <- vm_fit(y, ncores = 2, maxit = 50)
  expect_equal(coef(fit), coef(fits[[5]]$fit), tolerance = 1e-14)
  expect_equal(c(logLik(fit)), c(logLik(fits[[5]]$fit)), tolerance = 1e-12)
})

test_that("missing angles are dropped and reported", {
  y <- fits[[2]]$y
  fit <- vm_fit(c(NA, y[1:10], NaN, y[-(1:10)]))
  expect_equal(coef(fit), coef(fits[[2]]$fit), tolerance = 1e-15)
  expect_identical(nobs(fit), length(y))
  expect_identical(fit$n_dropped, 2L)
  expect_identical(c(fit$na.action), c(1L, 12L))
  expect_output(print(fit), "2 observations deleted due to missingness")
  expect_output(print(summary(fit)), "2 observations deleted")
  expect_identical(fits[[2]]$fit$n_dropped, 0L)
})

test_that("print and summary show estimates, errors, logLik and score", {
  fit <- fits[[4]]$fit
  expect_output(print(fit), "Coefficients")
  s <- summary(fit)
  expect_s3_class(s, "summary.vm_fit")
  expect_equal(s$natural[, "Std. Error"], sqrt(diag(vcov(fit))))
  expect_equal(s$link[, "Estimate"], coef(fit, scale = "link"))
  out <- capture.output(print(s))
  expect_true(any(grepl("Std. Error", out)))
  expect_true(any(grepl(format(c(logLik(fit)), digits = 7), out, fixed = TRUE)))
  expect_true(any(grepl("Score at the estimate", out)))
})

test_that("plot draws both panels into a file device and restores par", {
  fit <- fits[[4]]$fit
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  mfrow <- graphics::par("mfrow")
  expect_invisible(plot(fit))
  expect_identical(graphics::par("mfrow"), mfrow)
  plot(fit, which = "circle")
  plot(fit, which = "linear", bins = 5)
  plot(fits[[6]]$fit)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  unlink(file)
})

test_that("bad input gives errors that name the argument", {
  fit <- fits[[1]]$fit
  expect_error(vm_fit("1"), "`y`")
  expect_error(vm_fit(factor(1:3)), "`y`")
  expect_error(vm_fit(NULL), "`y`")
  expect_error(vm_fit(numeric(0)), "`y`")
  expect_error(vm_fit(c(1, NA, NaN)), "`y`")
  expect_error(vm_fit(c(1, 2, Inf)), "`y`")
  expect_error(vm_fit(structure(c(10, 20), circularp = list(units = "grads"))),
               "`y` has circular units")
  expect_error(vm_fit(1:3, units = "deg"), "`units`")
  expect_error(vm_fit(1:3, foo = 1), "`foo`")
  expect_error(vm_fit(1:3, 2), "`weights`")
  expect_error(vm_fit(1:3, weights = c(1, -1, 1)), "`weights`")
  expect_error(vm_fit(1:3, mu = "a"), "`mu`")
  expect_error(vm_fit(1:3, kappa = -1), "`kappa`")
  expect_error(vm_fit(1:3, mu = 0, kappa = 1), "fixed")
  expect_error(vm_fit(1:3, bias = NA), "`bias`")
  expect_error(vm_fit(data.frame(y = 1:3)), "not a data frame")
  expect_error(vm_fit(list(1, 2)), "not a list")
  expect_error(vm_fit(1:3, maxit = 0), "`maxit`")
  expect_error(vm_fit(1:3, maxit = "a"), "`maxit`")
  expect_error(vm_fit(1:3, ncores = 1.5), "`ncores`")
  expect_error(vm_fit(1:3, ncores = 0), "`ncores`")
  expect_error(coef(fit, scale = "log"), "`scale`")
  expect_error(vcov(fit, scale = NA), "`scale`")
  expect_error(plot(fit, which = "pie"), "`which`")
  expect_error(plot(fit, bins = 0), "`bins`")
})

test_that("equal angles are an error; a very concentrated sample is fitted", {
  expect_error(vm_fit(rep(1.3, 5)), "equal")
  expect_error(vm_fit(c(NA, 2, 2)), "`y`")
  # The information n A'(kappa) needs A' beyond the cancellation of the
  # identity 1 - A^2 - A / kappa, and the log-likelihood log I_0 at 1e9.
  set.seed(7)
  y <- 1 + stats::rnorm(200, sd = 1 / sqrt(1e9))
  fit <- vm_fit(y)
  k <- coef(fit)[["kappa"]]
  expect_gt(k, 5e8)
  expect_lt(k, 2e9)
  se <- sqrt(diag(vcov(fit)))
  expect_true(all(is.finite(se) & se > 0))
  expect_true(all(is.finite(sqrt(diag(vcov(fit, "link"))))))
  expect_equal(se[["mu"]], 1 / sqrt(200 * k), tolerance = 1e-6)
  expect_silent(summary(fit))
  expect_true(is.finite(logLik(fit)))
})

test_that("a sample with no preferred direction gives kappa near zero", {
  fit <- vm_fit(c(0, pi / 2, pi, -pi / 2))
  expect_lt(coef(fit)[["kappa"]], 1e-12)
  expect_equal(c(logLik(fit)), -4 * log(2 * pi), tolerance = 1e-12)
})

# The log-likelihood written out with R's Bessel function.
loglik_direct <- function(y, mu, k, w = rep(1, length(y))) {
  sum(w * (k * (cos(y - mu) - 1) - log(2 * pi * besselI(k, 0, TRUE))))
}

test_that("fixed mu or fixed kappa matches a direct maximisation", {
  y <- fits[[2]]$y
  for (mu0 in c(-2.6, -2, -1.2)) {
    fit <- vm_fit(y, mu = mu0)
    opt <- stats::optimize(function(lk) loglik_direct(y, mu0, exp(lk)),
                           c(-10, 10), maximum = TRUE, tol = 1e-12)
    expect_equal(coef(fit)[["mu"]], mu0)
    expect_equal(coef(fit)[["kappa"]], exp(opt$maximum), tolerance = 1e-6)
    expect_equal(c(logLik(fit)), opt$objective, tolerance = 1e-10)
    expect_identical(attr(logLik(fit), "df"), 1L)
    expect_identical(vcov(fit)[["mu", "mu"]], 0)
  }
  for (k0 in c(0.3, 1.5, 8)) {
    fit <- vm_fit(y, kappa = k0)
    opt <- stats::optimize(function(m) loglik_direct(y, m, k0),
                           c(-pi, pi), maximum = TRUE, tol = 1e-12)
    expect_equal(coef(fit)[["kappa"]], k0)
    expect_equal(coef(fit)[["mu"]], opt$maximum, tolerance = 1e-6)
    expect_equal(c(logLik(fit)), opt$objective, tolerance = 1e-10)
  }
  # A fixed mu opposite to the data gives kappa = 0.
  fit <- vm_fit(y, mu = coef(fits[[2]]$fit)[["mu"]] + pi)
  expect_identical(coef(fit)[["kappa"]], 0)
})

test_that("the full fit matches a direct two-parameter maximisation", {
  y <- fits[[1]]$y
  opt <- stats::optim(c(0, log(0.3)),
                      function(q) -loglik_direct(y, q[1], exp(q[2])),
                      method = "BFGS", control = list(reltol = 1e-15))
  fit <- vm_fit(y)
  expect_gte(c(logLik(fit)), -opt$value - 1e-9)
  expect_equal(c(logLik(fit)), -opt$value, tolerance = 1e-9)
  expect_equal(unname(coef(fit)), c(opt$par[1], exp(opt$par[2])),
               tolerance = 1e-4)
})

test_that("integer weights give the fit of the replicated data", {
  y <- fits[[4]]$y
  w <- rep_len(c(1, 3, 0, 2, 5), length(y))
  a <- vm_fit(y, weights = w)
  b <- vm_fit(rep(y, w))
  expect_equal(coef(a), coef(b), tolerance = 1e-12)
  expect_equal(vcov(a), vcov(b), tolerance = 1e-10)
  expect_equal(c(logLik(a)), c(logLik(b)), tolerance = 1e-12)
  expect_equal(confint(a), confint(b), tolerance = 1e-8)
  expect_equal(c(logLik(a)), loglik_direct(y, coef(a)[[1]], coef(a)[[2]], w),
               tolerance = 1e-12)
  # Missing angles drop their weights too.
  c2 <- vm_fit(c(NA, y), weights = c(7, w))
  expect_equal(coef(c2), coef(a), tolerance = 1e-15)
})

test_that("weights are a scale: every multiple gives the same estimates", {
  set.seed(21)
  y <- rvm_best_fisher(10, 1, 3)
  w <- c(1, 3, 0, 2, 5, 1, 1, 4, 2, 2)
  ones <- vm_fit(y, weights = rep(1, 10))
  expect_equal(coef(ones), exact_mle(y), tolerance = 1e-10)
  uneq <- vm_fit(y, weights = w)
  scales <- c(1e-300, 2^-1000, 1e-200, 1e-100, 0.37, 1e100, 1e154, 1e200,
              1e300, 1e308)
  for (s in scales) {
    # Equal weights are ones at every scale.
    expect_identical(coef(vm_fit(y, weights = rep(s, 10))), coef(ones))
    expect_identical(coef(vm_fit(vm_stats(y, weights = rep(s, 10)))),
                     coef(ones))
    expect_identical(coef(vm_fit(y, weights = rep(s, 10), mu = 0.5)),
                     coef(vm_fit(y, weights = rep(1, 10), mu = 0.5)))
    # Unequal ones to the rounding of s * w.
    if (s <= 1e307) {
      expect_equal(coef(vm_fit(y, weights = s * w)), coef(uneq),
                   tolerance = 1e-14)
    }
  }
  expect_identical(coef(vm_fit(y, weights = 2^-1000 * w)), coef(uneq))
  # The information and the log-likelihood count the total weight, which
  # is Inf beyond the largest double (with no variance left).
  tiny <- vm_fit(y, weights = 1e-300 * w)
  expect_equal(vcov(tiny) * 1e-300, vcov(uneq), tolerance = 1e-13)
  expect_equal(c(logLik(tiny)) / 1e-300, c(logLik(uneq)), tolerance = 1e-13)
  huge <- vm_fit(y, weights = rep(1e308, 10))
  expect_identical(huge$n, Inf)
  expect_identical(unname(diag(vcov(huge))), c(0, 0))
  # The small-sample correction stays finite at any total weight.
  expect_equal(coef(vm_fit(y, weights = rep(1e300, 10), bias = TRUE)),
               coef(ones), tolerance = 1e-15)
  # Sums of any size, with no overflow or underflow of their squares.
  for (n in c(1e300, 1e-300)) {
    expect_equal(coef(vm_fit(vm_stats(n, n / 2, n / 2))),
                 coef(vm_fit(vm_stats(1, 0.5, 0.5))), tolerance = 1e-15)
  }
  expect_error(vm_stats(1e300, 1e300, 1e300), "exceed")
})

test_that("an NA weight drops its angle; bad weights are errors", {
  y <- fits[[4]]$y
  w <- rep_len(c(1, 3, 0, 2, 5), length(y))
  a <- vm_fit(y, weights = replace(w, 3, NA))
  b <- vm_fit(y[-3], weights = w[-3])
  expect_identical(coef(a), coef(b))
  expect_identical(a$n_dropped, 1L)
  expect_identical(as.vector(a$na.action), 3L)
  expect_identical(a$weights, w[-3])
  # with a missing angle elsewhere
  a2 <- vm_fit(replace(y, 1, NA), weights = replace(w, 3, NA))
  expect_identical(as.vector(a2$na.action), c(1L, 3L))
  expect_identical(coef(a2), coef(vm_fit(y[-c(1, 3)], weights = w[-c(1, 3)])))
  bad <- list(list(c(1, -1, 1), "non-negative and finite"),
              list(c(1, Inf, 1), "non-negative and finite"),
              list(c(0, 0, 0), "not all be zero"),
              list(c(NA, 0, 0), "not all be zero"),
              list(c(1, 1), "one value per angle \\(3\\)"),
              list("1", "numeric"))
  for (b in bad) expect_error(vm_fit(c(0.1, 0.2, 0.4), weights = b[[1]]),
                              paste0("`weights`.*", b[[2]]))
})

test_that("a fit from sufficient statistics equals the fit from the data", {
  y <- fits[[5]]$y
  fit <- vm_fit(y)
  st <- vm_stats(length(y), sum(cos(y)), sum(sin(y)))
  expect_s3_class(st, "vm_stats")
  expect_equal(unlist(vm_stats(y)[c("n", "sum_cos", "sum_sin")]),
               unlist(st[c("n", "sum_cos", "sum_sin")]), tolerance = 1e-12)
  sfit <- vm_fit(st)
  expect_equal(coef(sfit), coef(fit), tolerance = 1e-12)
  expect_equal(vcov(sfit, "link"), vcov(fit, "link"), tolerance = 1e-10)
  expect_equal(c(logLik(sfit)), c(logLik(fit)), tolerance = 1e-10)
  expect_equal(confint(sfit), confint(fit), tolerance = 1e-8)
  expect_equal(AIC(sfit), AIC(fit), tolerance = 1e-10)
  expect_output(print(summary(sfit)), "sufficient statistics")
  expect_equal(coef(vm_fit(st, mu = 1)), coef(vm_fit(y, mu = 1)),
               tolerance = 1e-12)
  expect_error(plot(sfit), "sufficient statistics")
  expect_error(residuals(sfit), "sufficient statistics")
  # Weighted sums.
  w <- seq_along(y) %% 4
  expect_equal(coef(vm_fit(vm_stats(y, weights = w))),
               coef(vm_fit(y, weights = w)), tolerance = 1e-12)
  expect_error(vm_stats(10, 3), "together")
  expect_error(vm_stats(10, 30, 1), "exceed")
  expect_error(vm_stats(-1, 0, 0), "`n`")
  expect_error(vm_stats("a", 1, 1), "`n`")
})

test_that("the sums come out the same on several threads", {
  y <- fits[[3]]$y
  expect_equal(coef(vm_fit(y, ncores = 3)), coef(vm_fit(y)), tolerance = 1e-13)
})

test_that("profile intervals sit where the likelihood drops by qchisq / 2", {
  y <- fits[[4]]$y
  fit <- vm_fit(y)
  ci <- confint(fit)
  est <- coef(fit)
  lmax <- loglik_direct(y, est[["mu"]], est[["kappa"]])
  q <- stats::qchisq(0.95, 1)
  for (k in ci["kappa", ]) {
    expect_equal(2 * (lmax - loglik_direct(y, est[["mu"]], k)), q,
                 tolerance = 1e-6)
  }
  for (m in ci["mu", ]) {
    prof <- stats::optimize(function(lk) loglik_direct(y, m, exp(lk)),
                            c(-10, 15), maximum = TRUE, tol = 1e-12)$objective
    expect_equal(2 * (lmax - prof), q, tolerance = 1e-6)
  }
  expect_true(ci["mu", 1] < est[["mu"]] && est[["mu"]] < ci["mu", 2])
  # Wald intervals on the link scale, mapped back.
  w <- confint(fit, method = "wald", level = 0.9)
  se <- sqrt(diag(vcov(fit, "link")))
  expect_equal(unname(w["kappa", ]),
               exp(log(est[["kappa"]]) + c(-1, 1) * stats::qnorm(0.95) * se[2]))
  expect_identical(colnames(w), c("5 %", "95 %"))
  expect_identical(rownames(confint(fit, "kappa")), "kappa")
  expect_error(confint(fit, "sigma"), "`parm`")
  expect_error(confint(fit, level = 2), "`level`")
})

test_that("a small weak sample never gets a negative kappa limit", {
  set.seed(3)
  y <- rvm_best_fisher(10, 0, 0.5)
  fit <- vm_fit(y)
  for (m in c("profile", "wald")) {
    ci <- confint(fit, method = m)
    expect_gte(ci["kappa", 1], 0)
    expect_gt(ci["kappa", 2], coef(fit)[["kappa"]])
  }
  # No preferred direction: the profile interval for mu is the whole circle.
  fit <- vm_fit(c(0, pi / 2, pi, -pi / 2, 0.1))
  ci <- confint(fit)
  expect_equal(unname(diff(ci["mu", ])), 2 * pi)
  expect_identical(ci["kappa", 1], 0)
})

test_that("summary: Rayleigh test, a warning without direction, enough digits", {
  y <- fits[[1]]$y
  s <- summary(fits[[1]]$fit)
  n <- length(y)
  rbar <- fits[[1]]$fit$rbar
  expect_equal(s$rayleigh[["statistic"]], 2 * n * rbar^2)
  # For large n, 2 n Rbar^2 is chi-squared on 2 df under uniformity.
  expect_equal(s$rayleigh[["p.value"]], exp(-n * rbar^2), tolerance = 0.05)
  # At a huge total weight the p-value is the chi-squared limit exp(-n
  # Rbar^2), with no overflow of n^2 on the way.
  big <- summary(vm_fit(vm_stats(1e200, 1e100, 0)))$rayleigh
  expect_equal(big[["p.value"]], exp(-1), tolerance = 1e-14)
  out <- capture.output(print(summary(vm_fit(c(0, pi / 2, pi, -pi / 2)))))
  expect_true(any(grepl("no evidence of a mean direction", out)))
  expect_false(any(grepl("no evidence", capture.output(print(s)))))
  # mu = 0.99998 with a standard error of about 1e-4.
  set.seed(11)
  z <- stats::rnorm(100)
  yy <- 0.99998 + (z - mean(z)) / sd(z) * 1e-3
  fit <- vm_fit(yy)
  out <- capture.output(print(summary(fit)))
  expect_true(any(grepl("0.99998", out, fixed = TRUE)))
  expect_true(any(grepl("0.99998", capture.output(print(fit)), fixed = TRUE)))
})

test_that("residuals are wrapped to (-pi, pi]", {
  y <- fits[[6]]$y - 2 * pi * (seq_along(fits[[6]]$y) %% 3)
  fit <- vm_fit(y)
  r <- residuals(fit)
  expect_true(all(r > -pi & r <= pi))
  expect_equal(cos(r), cos(y - coef(fit)[["mu"]]), tolerance = 1e-12)
  expect_equal(sin(r), sin(y - coef(fit)[["mu"]]), tolerance = 1e-12)
})

test_that("simulate() draws samples of the fitted size", {
  fit <- fits[[4]]$fit
  sims <- simulate(fit, nsim = 3, seed = 1)
  expect_identical(dim(sims), c(length(fits[[4]]$y), 3L))
  expect_identical(simulate(fit, nsim = 3, seed = 1), sims)
  none <- simulate(fit, nsim = 0)
  expect_s3_class(none, "data.frame")
  expect_identical(dim(none), c(length(fits[[4]]$y), 0L))
})

test_that("bias = TRUE lowers kappa and keeps mu", {
  fit <- fits[[4]]$fit
  b <- vm_fit(fits[[4]]$y, bias = TRUE)
  expect_lt(coef(b)[["kappa"]], coef(fit)[["kappa"]])
  expect_identical(coef(b)[["mu"]], coef(fit)[["mu"]])
  expect_output(print(summary(b)), "corrected")
  # Best and Fisher's correction (Fisher 1993, eq. 4.41): (n - 1)^3 kappa /
  # (n^3 + n) from kappa = 2, max(kappa - 2 / (n kappa), 0) below.
  for (y in list(fits[[4]]$y, fits[[1]]$y, c(0, pi / 2, pi, -pi / 2, 0.1))) {
    n <- length(y)
    k <- coef(vm_fit(y))[["kappa"]]
    want <- if (k >= 2) (n - 1)^3 * k / (n^3 + n) else max(k - 2 / (n * k), 0)
    expect_equal(coef(vm_fit(y, bias = TRUE))[["kappa"]], want,
                 tolerance = 1e-14)
  }
})

test_that("angles that look like degrees give one warning and are fitted", {
  y <- c(10, 200, 350, 100, 45)
  expect_warning(fit <- vm_fit(y), "degrees")
  expect_equal(coef(fit)[["mu"]], atan2(mean(sin(y)), mean(cos(y))))
  expect_silent(vm_fit(c(0.1, 2, 6)))
})

test_that("plot handles large samples, passes main, zooms for large kappa", {
  set.seed(5)
  big <- vm_fit(rvm_best_fisher(2e5, 1, 1e4))
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  on.exit({ grDevices::dev.off(); unlink(file) })
  expect_invisible(plot(big, main = "my title"))
  plot(vm_fit(c(0, pi / 2, pi, -pi / 2, 0.1)))
  expect_lt(file.size(file), 2e5)
})
