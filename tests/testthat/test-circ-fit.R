# circ_fit(): maximum likelihood against many optim starts on independent
# likelihoods, selection by BIC, intervals, goodness of fit and methods.

# Log-likelihoods written from the densities' definitions.
ll_indep <- list(
  vonmises = function(y, p) sum(p[2] * cos(y - p[1]) - log(2 * pi * besselI(p[2], 0))),
  wrapped_cauchy = function(y, p) sum(log((1 - p[2]^2) /
    (2 * pi * (1 + p[2]^2 - 2 * p[2] * cos(y - p[1]))))),
  wrapped_normal = function(y, p) {
    s <- sqrt(-2 * log(p[2]))
    sum(log(rowSums(sapply(-8:8, function(k) stats::dnorm(y + 2 * pi * k, p[1], s)))))
  },
  cardioid = function(y, p) sum(log((1 + 2 * p[2] * cos(y - p[1])) / (2 * pi))),
  jones_pewsey = function(y, p) {
    ker <- function(t) (cosh(p[2] * p[3]) + sinh(p[2] * p[3]) * cos(t - p[1]))^(1 / p[3])
    N <- stats::integrate(ker, -pi, pi, rel.tol = 1e-13)$value
    sum(log(ker(y))) - length(y) * log(N)
  })

# natural parameters from an unconstrained vector
to_nat <- list(
  vonmises = function(z) c(z[1], exp(z[2])),
  wrapped_cauchy = function(z) c(z[1], stats::plogis(z[2])),
  wrapped_normal = function(z) c(z[1], stats::plogis(z[2])),
  cardioid = function(z) c(z[1], stats::plogis(z[2]) / 2),
  jones_pewsey = function(z) c(z[1], exp(z[2]), expm1(z[3])))

best_of_starts <- function(family, y, nstart = 50L) {
  f <- function(z) {
    v <- -ll_indep[[family]](y, to_nat[[family]](z))
    if (is.finite(v)) v else 1e10
  }
  np <- if (family == "jones_pewsey") 3L else 2L
  best <- Inf
  for (s in seq_len(nstart)) {
    z0 <- c(runif(1, -pi, pi), rnorm(np - 1L))
    r <- try(stats::optim(z0, f, control = list(maxit = 4000, reltol = 1e-14)),
             silent = TRUE)
    if (!inherits(r, "try-error")) best <- min(best, r$value)
  }
  -best
}

test_that("fits reach the best of many starts of an independent likelihood", {
  set.seed(21)
  samples <- list(
    wrapped_cauchy = rwcauchy(40, 1, 0.6),
    wrapped_normal = rwnorm(30, -2, 0.7),
    cardioid = rcardioid(50, 0.5, 0.3),
    jones_pewsey = rjp(40, 2, 2, -0.6),
    vonmises = rvm(25, 3, 2))
  for (f in names(samples)) {
    y <- samples[[f]]
    fit <- circ_fit(y, f)
    th <- unname(fit$coefficients)
    expect_equal(fit$loglik, ll_indep[[f]](y, th), tolerance = 1e-10, info = f)
    nst <- if (f == "jones_pewsey") 8L else 20L
    expect_gt(fit$loglik, best_of_starts(f, y, nst) - 1e-8)
  }
})

test_that("the family with the least BIC is chosen, with the table of all", {
  set.seed(22)
  y <- rwcauchy(150, 0.3, 0.7)
  fams <- c("vonmises", "wrapped_cauchy", "wrapped_normal", "cardioid", "jones_pewsey")
  fit <- circ_fit(y, fams)
  tab <- fit$comparison
  expect_equal(tab$family, fams)
  expect_equal(fit$family, tab$family[which.min(tab$BIC)])
  expect_equal(fit$family, "wrapped_cauchy")
  expect_equal(tab$BIC, -2 * tab$logLik + log(150) * tab$df)
  expect_equal(tab$logLik[1], vm_fit(y)$loglik, tolerance = 1e-12)
  # the Jones-Pewsey family holds the others, so its maximum is no lower
  expect_gte(tab$logLik[5], max(tab$logLik[-5]) - 1e-8)
  expect_output(print(fit), "chosen by BIC")
})

test_that("profile intervals end where the profile deviance reaches its quantile", {
  set.seed(23)
  y <- rwcauchy(60, 1, 0.5)
  fit <- circ_fit(y, "wrapped_cauchy")
  ci <- confint(fit)
  prof_rho <- function(r) {
    o <- stats::optimize(function(m) ll_indep$wrapped_cauchy(y, c(m, r)),
                         fit$coefficients[["mu"]] + c(-1, 1), maximum = TRUE,
                         tol = 1e-12)
    2 * (fit$loglik - o$objective)
  }
  expect_equal(prof_rho(ci["rho", 1]), qchisq(0.95, 1), tolerance = 1e-6)
  expect_equal(prof_rho(ci["rho", 2]), qchisq(0.95, 1), tolerance = 1e-6)
  expect_true(ci["mu", 1] < fit$coefficients[["mu"]] && ci["mu", 2] > fit$coefficients[["mu"]])
  w <- confint(fit, method = "wald")
  expect_equal(unname(w["rho", ]), fit$coefficients[["rho"]] +
                 c(-1, 1) * qnorm(0.975) * sqrt(vcov(fit)["rho", "rho"]))
})

test_that("weights count observations and the frame is kept", {
  set.seed(24)
  y <- rwnorm(30, 1, 0.6)
  k <- rep(1:3, 10)
  f1 <- circ_fit(y, "wrapped_normal", weights = k)
  f2 <- circ_fit(rep(y, k), "wrapped_normal")
  expect_equal(coef(f1), coef(f2), tolerance = 1e-6)
  fd <- circ_fit(y * 180 / pi, "wrapped_normal", units = "degrees")
  fr <- circ_fit(y, "wrapped_normal")
  expect_equal(coef(fd)[["mu"]], coef(fr)[["mu"]] * 180 / pi, tolerance = 1e-6)
  expect_equal(coef(fd)[["rho"]], coef(fr)[["rho"]], tolerance = 1e-6)
  expect_equal(sqrt(vcov(fd)["mu", "mu"]), sqrt(vcov(fr)["mu", "mu"]) * 180 / pi,
               tolerance = 1e-4)
})

test_that("goodness of fit by the parametric bootstrap", {
  set.seed(25)
  y <- rcardioid(40, 0, 0.3)
  fit <- circ_fit(y, "cardioid")
  g <- circ_gof(fit, B = 19)
  expect_s3_class(g, "htest")
  expect_true(g$p.value > 0 && g$p.value <= 1)
  u <- pcardioid(y, fit$coefficients[["mu"]], fit$coefficients[["rho"]])
  expect_equal(g$transforms, u)
  fit2 <- circ_fit(y, c("vonmises", "cardioid"), gof = TRUE, B = 19)
  expect_false(anyNA(fit2$comparison$gof.p.value))
})

test_that("methods of a fit", {
  set.seed(26)
  y <- rjp(50, 1, 2, 0.5)
  fit <- circ_fit(y, "jones_pewsey")
  expect_equal(names(coef(fit)), c("mu", "kappa", "psi"))
  expect_equal(nobs(fit), 50L)
  expect_equal(attr(logLik(fit), "df"), 3L)
  expect_equal(AIC(fit), -2 * fit$loglik + 6)
  expect_equal(predict(fit, c(0, 1)), djp(c(0, 1), coef(fit)[[1]], coef(fit)[[2]], coef(fit)[[3]]))
  expect_equal(fitted(fit), predict(fit))
  expect_length(residuals(fit), 50L)
  expect_equal(dim(simulate(fit, 3, seed = 1)), c(50L, 3L))
  expect_output(print(summary(fit)), "intervals")
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(fit))
  expect_error(circ_fit(y, "gamma"), "`family`")
  expect_error(circ_fit(c(1, 2), "cardioid"), "at least 3")
  expect_error(circ_fit(rep(1, 5), "cardioid"), "equal")
})
