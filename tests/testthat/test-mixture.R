# Mixtures of von Mises and von Mises-Fisher components: vm_mix(), vmf_mix()
# and the mixture distributions.

# The mixture log-likelihood straight from the closed-form von Mises density
# (base besselI), an evaluation independent of the fitting code.
vm_mix_loglik_ref <- function(y, mu, kappa, pi) {
  f <- 0
  for (k in seq_along(mu)) {
    f <- f + pi[k] * exp(kappa[k] * (cos(y - mu[k]) - 1)) /
      (2 * base::pi * besselI(kappa[k], 0, expon.scaled = TRUE))
  }
  sum(log(f))
}

test_that("two well-separated components are recovered, on the circle and in p = 5", {
  set.seed(11)
  y <- rvm_mix(1500, mu = c(-2, 1), kappa = c(15, 30), pi = c(0.4, 0.6))
  fit <- vm_mix(y, K = 2)
  expect_true(fit$converged)
  expect_equal(fit$pi, c(0.6, 0.4), tolerance = 0.05)
  expect_equal(as.vector(fit$mu), c(1, -2), tolerance = 0.03)
  expect_equal(fit$kappa, c(30, 15), tolerance = 0.2)
  expect_equal(mean(predict(fit, type = "class") == 3 - attr(y, "component")), 1,
               tolerance = 0.01)
  # The log-likelihood agrees with the closed-form density.
  expect_equal(fit$loglik, vm_mix_loglik_ref(as.vector(y), as.vector(fit$mu),
                                             fit$kappa, fit$pi), tolerance = 1e-12)
  M <- cbind(c(1, 0, 0, 0, 0), c(0, 0, 0, 1, 0))
  x <- rvmf_mix(800, mu = M, kappa = c(40, 80), pi = c(0.5, 0.5))
  g <- vmf_mix(x, K = 2)
  cls <- predict(g, type = "class")
  expect_equal(length(unique(paste(cls, attr(x, "component")))), 2L)
  # Each fitted direction is within 0.1 rad of one of the true ones.
  expect_gt(min(apply(crossprod(g$mu, M), 1, max)), cos(0.1))
  expect_equal(sort(g$kappa), c(40, 80), tolerance = 0.15)
  expect_equal(rowSums(fitted(g)), rep(1, 800), tolerance = 1e-12)
})

test_that("K = 1 is the plain fit of vm_fit() and vmf_fit()", {
  set.seed(3)
  y <- rvm(300, 0.7, 4)
  f <- vm_mix(y, K = 1)
  v <- vm_fit(y)
  expect_equal(f$loglik, v$loglik, tolerance = 1e-12)
  expect_equal(c(as.vector(f$mu), f$kappa), unname(coef(v)), tolerance = 1e-12)
  expect_equal(f$se$se_kappa, sqrt(vcov(v)[2, 2]), tolerance = 0.02)
  x <- rvmf(400, c(0, 0.6, 0.8), 12)
  g <- vmf_mix(x, K = 1)
  h <- vmf_fit(x)
  expect_equal(g$loglik, h$loglik, tolerance = 1e-12)
  expect_equal(as.vector(g$mu), unname(h$mean_direction), tolerance = 1e-12)
  expect_equal(g$kappa, h$kappa, tolerance = 1e-12)
})

test_that("sparse and dense input give the same fit", {
  skip_if_not_installed("Matrix")
  set.seed(5)
  x <- matrix(0, 300, 40)
  x[cbind(rep(1:300, each = 3), sample(40, 900, replace = TRUE))] <- rexp(900)
  x[1:150, 1:5] <- x[1:150, 1:5] + 2
  x <- x / sqrt(rowSums(x^2))
  xs <- Matrix::Matrix(x, sparse = TRUE)
  expect_s4_class(xs, "dgCMatrix")
  a <- vmf_mix(x, K = 3, control = list(seed = 9))
  b <- vmf_mix(xs, K = 3, control = list(seed = 9))
  expect_true(b$sparse)
  expect_equal(b$loglik, a$loglik, tolerance = 1e-12)
  expect_equal(b$mu, a$mu, tolerance = 1e-10)
  expect_equal(b$kappa, a$kappa, tolerance = 1e-10)
  expect_equal(predict(b, xs[1:10, ]), predict(a, x[1:10, ]), tolerance = 1e-10)
})

test_that("a component that empties is no estimate, and the fit says so", {
  set.seed(8)
  y <- rvm(400, 0, 20)
  # The third component sits opposite the data with a high concentration:
  # its responsibilities underflow to zero at the first E-step.
  fit <- vm_mix(y, K = 3, start = list(mu = c(-0.2, 0.2, pi), kappa = c(20, 20, 500),
                                       pi = c(0.45, 0.45, 0.1)))
  expect_true(fit$singular)
  expect_false(fit$converged)
  expect_null(fit$se)
  expect_length(fit$emptied, 1L)
  expect_match(paste(fit$notes, collapse = " "), "fewer than 3 observations")
  expect_output(print(fit), "Not converged.*K = 3 is not supported")
})

test_that("the log-likelihood never decreases over EM iterations on a hard case", {
  set.seed(21)
  # Three heavily overlapping components: slow EM with many iterations.
  y <- rvm_mix(600, mu = c(0, 0.6, 1.2), kappa = c(4, 6, 3), pi = c(0.3, 0.4, 0.3))
  fit <- vm_mix(y, K = 3, control = list(starts = 3, maxit = 3000))
  expect_gt(fit$iterations, 50L)
  expect_true(fit$monotone)
  expect_true(all(diff(fit$trace) >= -1e-12 * abs(fit$loglik)))
  # An iteration cap is reported, not hidden.
  capped <- vm_mix(y, K = 3, control = list(starts = 1, maxit = 3))
  expect_false(capped$converged)
  expect_match(paste(capped$notes, collapse = " "), "iteration cap")
})

test_that("large p and large kappa give finite log-likelihoods and the right clusters", {
  p <- 20000
  set.seed(4)
  M <- matrix(0, p, 2)
  M[1, 1] <- 1
  M[2, 2] <- 1
  x <- rvmf_mix(60, mu = M, kappa = c(1e5, 1e6), pi = c(0.5, 0.5))
  fit <- vmf_mix(x, K = 2, control = list(starts = 2))
  expect_true(is.finite(fit$loglik))
  cls <- predict(fit, type = "class")
  expect_equal(length(unique(paste(cls, attr(x, "component")))), 2L)
  expect_equal(sort(fit$kappa), c(1e5, 1e6), tolerance = 0.1)
  # The log-likelihood equals the sum of the exact component densities.
  ref <- sum(dvmf_mix(x, fit$mu, fit$kappa, fit$pi, log = TRUE))
  expect_equal(fit$loglik, ref, tolerance = 1e-9)
})

test_that("standard errors match a numerical Hessian of the log-likelihood", {
  set.seed(13)
  y <- as.vector(rvm_mix(250, mu = c(-1.5, 1), kappa = c(6, 12), pi = c(0.45, 0.55)))
  ctl <- list(tol = 1e-14, par_tol = 1e-11)
  hessian <- function(ll, th, h = 1e-4) {
    d <- length(th)
    H <- matrix(0, d, d)
    for (i in 1:d) for (j in 1:d) {
      ei <- replace(numeric(d), i, h)
      ej <- replace(numeric(d), j, h)
      H[i, j] <- (ll(th + ei + ej) - ll(th + ei - ej) - ll(th - ei + ej) +
                    ll(th - ei - ej)) / (4 * h^2)
    }
    H
  }
  w1 <- function(th) {
    p1 <- 1 / (1 + exp(-th[1]))
    c(p1, 1 - p1)
  }
  m0 <- c(-1.4, 1.05)
  # Unconstrained parameters of each variant: the logit weight, the free
  # angles, the free log kappas.
  cases <- list(
    free = list(fit = vm_mix(y, K = 2, control = ctl),
                ll = function(th, f) vm_mix_loglik_ref(y, th[2:3], exp(th[4:5]), w1(th)),
                th = function(f) c(as.vector(f$mu), log(f$kappa)),
                se = function(f) c(f$se$se_t[[1]], f$se$se_t[[2]], f$se$se_kappa / f$kappa)),
    common = list(fit = vm_mix(y, K = 2, common_kappa = TRUE, control = ctl),
                  ll = function(th, f) vm_mix_loglik_ref(y, th[2:3], rep(exp(th[4]), 2), w1(th)),
                  th = function(f) c(as.vector(f$mu), log(f$kappa[1])),
                  se = function(f) c(f$se$se_t[[1]], f$se$se_t[[2]],
                                     f$se$se_kappa[1] / f$kappa[1])),
    mu_fixed = list(fit = vm_mix(y, K = 2, mu = m0, control = ctl),
                    ll = function(th, f) vm_mix_loglik_ref(y, m0, exp(th[2:3]), w1(th)),
                    th = function(f) log(f$kappa),
                    se = function(f) f$se$se_kappa / f$kappa))
  for (nm in names(cases)) {
    cs <- cases[[nm]]
    f <- cs$fit
    th <- c(log(f$pi[1] / f$pi[2]), cs$th(f))
    ref <- sqrt(diag(solve(-hessian(function(t) cs$ll(t, f), th))))
    got <- c(f$se$se_pi[1] / (f$pi[1] * (1 - f$pi[1])), cs$se(f))
    expect_equal(got, ref, tolerance = 1e-6, info = nm)
  }
  tab <- summary(cases$free$fit)$components
  expect_equal(tab$se_kappa, cases$free$fit$se$se_kappa)
})

test_that("variants: common, fixed kappa, fixed mu, hard assignments", {
  set.seed(17)
  y <- rvm_mix(800, mu = c(-2, 1), kappa = c(10, 10), pi = c(0.5, 0.5))
  common <- vm_mix(y, K = 2, common_kappa = TRUE)
  expect_equal(common$kappa[1], common$kappa[2])
  expect_equal(common$df, 4)
  # At the common-kappa optimum, A_2(kappa) is the summed resultant over n.
  R <- fitted(common)
  res <- sum(sqrt(colSums(R * cos(as.vector(y)))^2 + colSums(R * sin(as.vector(y)))^2))
  expect_equal(bessel_ratio(common$kappa[1]), res / 800, tolerance = 1e-7)
  fk <- vm_mix(y, K = 2, kappa = 10)
  expect_equal(fk$kappa, c(10, 10))
  expect_equal(fk$df, 3)
  fm <- vm_mix(y, K = 2, mu = c(-2, 1))
  expect_equal(as.vector(fm$mu), c(-2, 1))
  expect_equal(fm$df, 3)
  hard <- vm_mix(y, K = 2, hard = TRUE)
  expect_true(hard$hard)
  expect_true(all(diff(hard$trace) >= -1e-9 * abs(hard$trace[1])))
  expect_null(hard$se)
  expect_equal(sort(hard$kappa), c(10, 10), tolerance = 0.2)
})

test_that("K = 1:4 picks the number of components by BIC, with the table", {
  set.seed(2)
  y <- rvm_mix(600, mu = c(-2, 1), kappa = c(15, 15))
  fit <- vm_mix(y, K = 1:4, control = list(starts = 3, maxit = 300))
  expect_equal(fit$K, 2L)
  expect_named(fit$selection, c("K", "loglik", "df", "AIC", "BIC", "ICL", "iterations",
                                "converged", "singular", "starts_at_best"))
  expect_equal(fit$selection$BIC, -2 * fit$selection$loglik +
                 log(600) * fit$selection$df)
  expect_equal(BIC(fit), fit$selection$BIC[2])
  expect_equal(nobs(fit), 600)
  icl <- vm_mix(y, K = 1:3, criterion = "ICL", control = list(starts = 3, maxit = 300))
  expect_equal(icl$K, 2L)
})

test_that("angles in degrees and circular objects come back in their frame", {
  skip_if_not_installed("circular")
  set.seed(6)
  r <- rvm_mix(500, mu = c(0.5, 2.5), kappa = c(20, 20))
  deg <- as.vector(r) * 180 / pi
  a <- vm_mix(deg, K = 2, units = "degrees", control = list(seed = 1))
  b <- vm_mix(as.vector(r), K = 2, control = list(seed = 1))
  expect_equal(as.vector(a$mu), as.vector(b$mu) * 180 / pi, tolerance = 1e-10)
  cy <- circular::circular(deg, units = "degrees", template = "geographics")
  g <- vm_mix(cy, K = 2)
  expect_s3_class(g$mu, "circular")
  expect_equal(attr(g$mu, "circularp")$units, "degrees")
  # The same numbers read clockwise from north are a mirrored sample; the
  # fitted directions are the same numbers in that frame.
  expect_equal(sort(as.vector(g$mu) %% 360), sort((as.vector(b$mu) * 180 / pi) %% 360),
               tolerance = 1e-6)
  expect_equal(predict(g, cy[1:5], type = "class"), predict(g, type = "class")[1:5])
})

test_that("the mixture densities integrate to 1 and match the closed forms", {
  mu <- c(-1, 2)
  kappa <- c(3, 700)
  pi <- c(0.3, 0.7)
  expect_equal(integrate(dvm_mix, -base::pi, base::pi, mu = mu, kappa = kappa, pi = pi,
                         subdivisions = 1000L, rel.tol = 1e-10)$value, 1, tolerance = 1e-8)
  th <- seq(-3, 3, by = 0.5)
  ref <- pi[1] * exp(kappa[1] * cos(th - mu[1])) / (2 * base::pi * besselI(kappa[1], 0)) +
    pi[2] * exp(kappa[2] * (cos(th - mu[2]) - 1)) /
    (2 * base::pi * besselI(kappa[2], 0, expon.scaled = TRUE))
  expect_equal(dvm_mix(th, mu, kappa, pi), ref, tolerance = 1e-13)
  # p = 3: C_3(kappa) = kappa / (4 pi sinh kappa).
  M <- cbind(c(1, 0, 0), c(0, 0, 1))
  x <- rbind(c(0, 1, 0), c(0.6, 0, 0.8))
  f3 <- function(x, m, k) k / (4 * base::pi * sinh(k)) * exp(k * sum(x * m))
  ref3 <- apply(x, 1, function(v) 0.25 * f3(v, M[, 1], 2) + 0.75 * f3(v, M[, 2], 5))
  expect_equal(dvmf_mix(x, M, c(2, 5), c(0.25, 0.75)), ref3, tolerance = 1e-13)
  set.seed(1)
  z <- rvmf_mix(2000, M, c(50, 50), c(0.25, 0.75))
  expect_equal(mean(attr(z, "component") == 1), 0.25, tolerance = 0.1)
  expect_equal(rowSums(z^2), rep(1, 2000), tolerance = 1e-12)
})

test_that("arguments are checked", {
  y <- c(0.1, 0.5, 2, 2.2, 3)
  expect_error(vm_mix(y, K = 0), "`K`")
  expect_error(vm_mix(y, K = 9), "must not exceed")
  expect_error(vm_mix(y, K = 2, control = list(strats = 2)), "`control`")
  expect_error(vm_mix("a", K = 2), "`y`")
  expect_error(vm_mix(y, K = 2, weights = 1:2), "`weights`")
  expect_error(vm_mix(y, K = 2, criterion = "XIC"), "`criterion`")
  expect_error(vmf_mix(matrix(1, 3, 2), K = 1), "unit vectors")
  expect_error(dvm_mix(0, mu = c(0, 1), kappa = 1, pi = c(1, 2, 3)), "`pi`")
})

test_that("case weights act as frequencies, and chunked passes add up", {
  set.seed(12)
  y <- rvm_mix(120, mu = c(-2, 1), kappa = c(8, 8))
  k <- sample(1:3, 120, replace = TRUE)
  a <- vm_mix(y, K = 2, weights = k, control = list(seed = 3))
  b <- vm_mix(rep(as.vector(y), k), K = 2, control = list(seed = 3))
  expect_equal(a$loglik, b$loglik, tolerance = 1e-9)
  expect_equal(a$kappa, b$kappa, tolerance = 1e-6)
  expect_equal(nobs(a), 120)
  # The data pass over two chunks, added, is the pass over all the data.
  X <- cbind(cos(as.vector(y)), sin(as.vector(y)))
  par <- ondrel:::mix_internal_par(a)
  whole <- ondrel:::mix_pass(X, k, par)
  parts <- ondrel:::mix_add_sums(list(ondrel:::mix_pass(X[1:50, ], k[1:50], par),
                                      ondrel:::mix_pass(X[-(1:50), ], k[-(1:50)], par)))
  expect_equal(parts, whole, tolerance = 1e-13)
  # An NA weight drops its observation, as in every fit.
  kn <- replace(k, 7L, NA)
  expect_equal(vm_mix(y, K = 2, weights = kn, control = list(seed = 3))$loglik,
               vm_mix(y[-7], K = 2, weights = k[-7], control = list(seed = 3))$loglik,
               tolerance = 1e-12)
  x <- rvmf_mix(60, mu = cbind(c(1, 0, 0), c(0, 0, 1)), kappa = c(20, 20))
  wx <- replace(rep(1, 60), 3L, NA)
  expect_equal(vmf_mix(x, K = 2, weights = wx, control = list(seed = 3))$loglik,
               vmf_mix(x[-3, ], K = 2, control = list(seed = 3))$loglik,
               tolerance = 1e-12)
})

test_that("plots draw on the circle, at p = 3 and at p > 3", {
  set.seed(9)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  f <- vm_mix(rvm_mix(200, c(-1, 2), c(5, 9)), K = 2, control = list(starts = 2))
  expect_identical(plot(f), f)
  M3 <- cbind(c(1, 0, 0), c(0, 0, 1))
  g <- vmf_mix(rvmf_mix(200, M3, 20), K = 2, control = list(starts = 2))
  expect_identical(plot(g), g)
  M5 <- diag(5)[, 1:3]
  h <- vmf_mix(rvmf_mix(300, M5, 30), K = 3, control = list(starts = 2))
  expect_identical(plot(h), h)
  expect_length(simulate(h, nsim = 2, seed = 1), 2L)
  expect_equal(dim(simulate(f, nsim = 3, seed = 1)), c(200L, 3L))
})

test_that("data at one direction are refused, and collapsing components stay out of the fit", {
  for (y in list(rep(0.7, 30), 1)) {
    expect_error(vm_mix(y, K = 1), "kappa is infinite")
  }
  expect_error(vmf_mix(matrix(rep(c(0, 0.6, 0.8), each = 30), 30), K = 1),
               "All directions in `x` are equal")
  # Single von Mises samples: K = 1 is chosen, and no fit on the way has a
  # component on fewer than 3 observations.
  for (s in 1:2) {
    set.seed(s)
    fit <- vm_mix(rvm(50, 0, 2), K = 1:4, control = list(seed = s))
    expect_equal(fit$K, 1L)
    expect_true(all(fit$component_rows >= 3))
    ll <- fit$selection$loglik[!fit$selection$singular]
    expect_true(all(diff(ll) >= -1e-8 * abs(ll[-1])))
  }
  # A start with a component on one observation (of 40): EM collapses it,
  # and the fit is flagged, not reported as an estimate.
  set.seed(4)
  y <- c(rvm(39, 0, 3), 2.5)
  f <- vm_mix(y, K = 2, start = list(mu = c(0, 2.5), kappa = c(3, 1e4),
                                     pi = c(39, 1) / 40))
  expect_true(f$singular)
  expect_false(f$converged)
  expect_null(f$se)
  # The same sample among several K: K = 2 found from other starts or left out.
  g <- vm_mix(y, K = 1:3, control = list(seed = 1))
  expect_true(all(g$component_rows >= 3))
})

test_that("the maximum is certified: an independent optimiser gains nothing", {
  set.seed(30)
  y <- as.vector(rvm_mix(400, mu = c(0, 2, 4), kappa = 2, pi = rep(1, 3) / 3))
  fit <- vm_mix(y, K = 3, control = list(seed = 2))
  expect_true(fit$certified)
  expect_true(fit$monotone)
  # BFGS on the closed-form log-likelihood (vm_mix_loglik_ref), in
  # (logits, angles, log kappa), started at the estimate.
  nll <- function(th) {
    pw <- exp(c(th[1:2], 0))
    -vm_mix_loglik_ref(y, th[3:5], exp(th[6:8]), pw / sum(pw))
  }
  th0 <- c(log(fit$pi[1:2] / fit$pi[3]), as.vector(fit$mu), log(fit$kappa))
  opt <- optim(th0, nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 500))
  expect_equal(-nll(th0), fit$loglik, tolerance = 1e-12)
  expect_lt(-opt$value - fit$loglik, 1e-8)
})

test_that("weights are a scale, ncores gives the same digits, the cap note counts right", {
  set.seed(31)
  y <- rvm_mix(300, mu = c(-1.5, 1.5), kappa = c(4, 6))
  w <- runif(300)
  fits <- lapply(c(1, 1e300, 1e-300), function(s)
    vm_mix(y, K = 2, weights = w * s, control = list(seed = 5)))
  for (f in fits[-1]) {
    expect_equal(f$kappa, fits[[1]]$kappa, tolerance = 1e-12)
    expect_equal(as.vector(f$mu), as.vector(fits[[1]]$mu), tolerance = 1e-12)
    expect_true(f$converged)
  }
  expect_equal(fits[[3]]$loglik / 1e-300, fits[[1]]$loglik, tolerance = 1e-12)
  expect_equal(fits[[3]]$se$se_kappa * 1e-150, fits[[1]]$se$se_kappa, tolerance = 1e-8)
  # Standard errors left to be formed on demand are those of the fit.
  later <- fits[[1]]
  later$se <- NULL
  later$se_later <- TRUE
  expect_equal(ondrel:::mix_se(later), fits[[1]]$se, tolerance = 1e-12)
  capped <- vm_mix(y, K = 2, control = list(seed = 5, maxit = 3, newton = FALSE))
  expect_false(capped$converged)
  expect_match(capped$notes, sprintf("cap \\(%d iterations\\)", capped$iterations),
               all = FALSE)
  skip_on_cran()
  skip_on_os("windows")
  # More rows than one block of a pass, on 1 and 2 processes.
  set.seed(32)
  z <- rvm_mix(70000, mu = c(0, 2), kappa = c(2, 3))
  a <- vm_mix(z, K = 2, control = list(seed = 1))
  b <- vm_mix(z, K = 2, ncores = 2, control = list(seed = 1))
  expect_identical(b$kappa, a$kappa)
  expect_identical(b$loglik, a$loglik)
  expect_identical(b$iterations, a$iterations)
})

test_that("the mixture d and r functions check kappa and handle single draws", {
  expect_error(dvm_mix(0, c(0, 1), c(1, 2, 3)), "`kappa` must hold 1 or 2")
  expect_error(dvmf_mix(c(1, 0, 0), cbind(c(1, 0, 0), c(0, 1, 0)), 1:3), "`kappa`")
  set.seed(1)
  expect_warning(r <- rvm_mix(20, c(0, 1), c(1, -1)), "NAs produced")
  expect_true(all(is.nan(r[attr(r, "component") == 2])))
  expect_true(all(is.finite(r[attr(r, "component") == 1])))
  for (p in 3:5) {
    x <- rvmf(1, c(1, rep(0, p - 1)), 5)
    expect_equal(dim(x), c(1L, p))
    expect_equal(sum(x^2), 1, tolerance = 1e-14)
  }
  M <- cbind(c(1, 0, 0), c(0, 0, 1))
  x <- rvmf_mix(3, M, 10, pi = c(0.5, 0.5))
  expect_equal(rowSums(x^2), rep(1, 3), tolerance = 1e-14)
})
