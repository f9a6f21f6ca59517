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

test_that("the summed score at the estimate is finite and near zero", {
  for (case in fits) {
    s <- case$fit$score
    expect_length(s, 2L)
    expect_true(all(is.finite(s)))
    # kappa_hat is accurate to a relative 1e-6, so the concentration score is
    # of order n * 1e-6; the location score vanishes to rounding.
    n <- length(case$y)
    expect_lt(abs(s[[1]]), 1e-9 * n * coef(case$fit)[["kappa"]])
    expect_lt(abs(s[[2]]), 1e-5 * n)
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
  expect_error(vm_fit(structure(c(10, 20), circularp = list(units = "degrees"))),
               "radians")
  expect_error(vm_fit(1:3, foo = 1), "`foo`")
  expect_error(vm_fit(1:3, 2), "`...`")
  expect_error(vm_fit(1:3, maxit = 0), "`maxit`")
  expect_error(vm_fit(1:3, maxit = "a"), "`maxit`")
  expect_error(vm_fit(1:3, ncores = 1.5), "`ncores`")
  expect_error(vm_fit(1:3, ncores = 0), "`ncores`")
  expect_error(coef(fit, scale = "log"), "`scale`")
  expect_error(vcov(fit, scale = NA), "`scale`")
  expect_error(plot(fit, which = "rose"), "`which`")
  expect_error(plot(fit, bins = 0), "`bins`")
})

test_that("samples too concentrated for a finite estimate are refused", {
  expect_error(vm_fit(rep(1.3, 5)), "`y`")
  expect_error(vm_fit(c(1, 1 + 1e-5, 1 - 1e-5)), "too concentrated")
  expect_error(vm_fit(c(NA, 2, 2)), "`y`")
})

test_that("a sample with no preferred direction gives kappa near zero", {
  fit <- vm_fit(c(0, pi / 2, pi, -pi / 2))
  expect_lt(coef(fit)[["kappa"]], 1e-12)
  expect_equal(c(logLik(fit)), -4 * log(2 * pi), tolerance = 1e-12)
})
