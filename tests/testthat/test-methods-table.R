# Every model answers the same questions: for each class, each method
# either works, checked against a value found another way (closed forms
# through base R's besselI(), optim(), numerical integration, the expanded
# data, a refit), or is absent with a clear error. The bootstrap's reading
# of weights is checked here too.

# kappa solving A(kappa) = rbar by base R's Bessel functions.
ref_kappa <- function(rbar, p = 2) {
  A <- if (p == 3) function(k) 1 / tanh(k) - 1 / k
       else function(k) besselI(k, 1, TRUE) / besselI(k, 0, TRUE)
  uniroot(function(k) A(k) - rbar, c(1e-8, 1e4), tol = 1e-14)$root
}
ref_loglik_vm <- function(y, mu, k) {
  sum(k * cos(y - mu) - log(2 * pi * besselI(k, 0)))
}
in_pdf <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  force(expr)
}
boot_ci <- function(fit, ..., seed = 1) {
  set.seed(seed)
  unclass(confint(fit, method = "boot", ...))
}

set.seed(11)
y <- rvm(25, 1, 3)
fit <- vm_fit(y)
d <- data.frame(x = rnorm(30))
d$y <- 0.5 + 2 * atan(0.6 * d$x) + rvm(30, 0, 6)
reg <- vm_reg(y ~ x, data = d)
X <- rvmf(40, c(0, 0.6, 0.8), 8)
vf <- vmf_fit(X)
ym <- c(rvm(70, 0, 10), rvm(50, 2.5, 5))
mix <- vm_mix(ym, 2, control = list(seed = 1))

test_that("vm_fit: every method against an independent value", {
  st <- c(sum(cos(y)), sum(sin(y)))
  mu <- atan2(st[2], st[1])
  k <- ref_kappa(sqrt(sum(st^2)) / 25)
  expect_equal(unname(coef(fit)), c(mu, k), tolerance = 1e-10)
  A <- function(k) besselI(k, 1) / besselI(k, 0)
  Ap <- (A(k + 1e-5) - A(k - 1e-5)) / 2e-5
  expect_equal(unname(diag(vcov(fit))), 1 / (25 * c(k * A(k), Ap)),
               tolerance = 1e-6)
  ll <- ref_loglik_vm(y, mu, k)
  expect_equal(c(logLik(fit)), ll, tolerance = 1e-10)
  expect_equal(AIC(fit), -2 * ll + 4, tolerance = 1e-10)
  expect_equal(BIC(fit), -2 * ll + 2 * log(25), tolerance = 1e-10)
  expect_identical(nobs(fit), 25L)
  expect_equal(fitted(fit), rep(mu, 25))
  expect_equal(residuals(fit), atan2(sin(y - mu), cos(y - mu)))
  expect_equal(dim(simulate(fit, 3, seed = 1)), c(25L, 3L))
  expect_equal(coef(update(fit, bias = TRUE)), coef(vm_fit(y, bias = TRUE)))
  # The profile interval's ends are where the likelihood-ratio statistic,
  # kappa maximised by optimize() at each mu, reaches the chi-squared
  # quantile.
  ci <- confint(fit)
  prof <- function(m) optimize(function(kk) ref_loglik_vm(y, m, kk), c(1e-6, 100),
                               maximum = TRUE, tol = 1e-12)$objective
  for (end in ci["mu", ]) {
    expect_equal(2 * (ll - prof(end)), qchisq(0.95, 1), tolerance = 1e-5)
  }
  expect_s3_class(vm_gof(fit), "htest")
  expect_silent(in_pdf(plot(fit)))
  expect_error(predict(fit), "no applicable method")
})

test_that("vm_reg: the methods against optim() and the data", {
  nll <- function(b) {
    k <- exp(b[3])
    -sum(k * cos(d$y - b[1] - 2 * atan(b[2] * d$x)) - log(2 * pi * besselI(k, 0)))
  }
  o <- optim(c(0, 0, 0), nll, method = "BFGS",
             control = list(reltol = 1e-14, maxit = 1000), hessian = TRUE)
  expect_equal(unname(coef(reg)), o$par, tolerance = 1e-5)
  expect_equal(c(logLik(reg)), -o$value, tolerance = 1e-8)
  expect_equal(unname(sqrt(diag(vcov(reg)))), sqrt(diag(solve(o$hessian))),
               tolerance = 1e-3)
  expect_equal(AIC(reg), 2 * o$value + 6, tolerance = 1e-8)
  expect_identical(nobs(reg), 30L)
  mu <- o$par[1] + 2 * atan(o$par[2] * d$x)
  expect_equal(unname(fitted(reg)), mu, tolerance = 1e-5)
  expect_equal(unname(residuals(reg)), atan2(sin(d$y - mu), cos(d$y - mu)),
               tolerance = 1e-5)
  expect_equal(unname(predict(reg, newdata = d, type = "mu")), unname(fitted(reg)),
               tolerance = 1e-10)
  expect_equal(nrow(simulate(reg, 2, seed = 1)), 30L)
  expect_equal(coef(update(reg, . ~ 1)), coef(vm_reg(y ~ 1, data = d)))
  ci <- boot_ci(reg, R = 49)
  expect_true(all(ci[, 1] < coef(reg) & coef(reg) < ci[, 2]))
  expect_s3_class(vm_gof(reg, B = 19), "htest")
  expect_silent(in_pdf(plot(reg)))
})

test_that("vmf_fit: the methods and the cone of the mean direction", {
  r <- colSums(X)
  rbar <- sqrt(sum(r^2)) / 40
  k <- ref_kappa(rbar, 3)
  expect_equal(unname(coef(vf)), c(r / sqrt(sum(r^2)), k), tolerance = 1e-10)
  ll <- 40 * (log(k / (4 * pi * sinh(k))) + k * rbar)
  expect_equal(c(logLik(vf)), ll, tolerance = 1e-10)
  expect_equal(AIC(vf), -2 * ll + 6, tolerance = 1e-10)
  expect_equal(nobs(vf), 40)
  A <- 1 / tanh(k) - 1 / k
  # Wald cone: chi-squared (2 df) quantile times the tangent variance.
  cw <- confint(vf, "mu", method = "wald")
  expect_equal(cw[1, ], c(0, sqrt(qchisq(0.95, 2) / (40 * k * A))),
               tolerance = 1e-10, ignore_attr = TRUE)
  # Profile cone: at its half-angle h, the likelihood ratio with kappa
  # maximised by optimize() is the chi-squared quantile.
  cp <- confint(vf, "mu")
  h <- cp[1, 2]
  lk <- function(kk, th) 40 * (log(kk / (4 * pi * sinh(kk))) + kk * rbar * cos(th))
  pr <- optimize(lk, c(1e-6, 200), th = h, maximum = TRUE, tol = 1e-12)$objective
  expect_equal(2 * (ll - pr), qchisq(0.95, 2), tolerance = 1e-6)
  expect_equal(h, cw[1, 2], tolerance = 0.2)
  # The bootstrap cone covers a Monte Carlo of comparable size.
  cb <- boot_ci(vf, parm = c("mu", "kappa"), R = 499)
  expect_equal(cb["mu", 2], h, tolerance = 0.35)
  sims <- simulate(vf, 2, seed = 3)
  expect_equal(dim(sims[[1]]), c(40L, 3L))
  expect_equal(coef(update(vf, x = X[1:20, ])), coef(vmf_fit(X[1:20, ])))
  expect_silent(in_pdf(plot(vf)))
  expect_error(vm_gof(vf), "`x` must be a vm_fit")
  m <- r / sqrt(sum(r^2))
  expect_equal(unname(residuals(vf)), acos(pmin(drop(X %*% m), 1)), tolerance = 1e-7)
  expect_error(fitted(vf), "not defined for a von Mises-Fisher fit")
  expect_error(predict(vf), "no applicable method")
})

test_that("mixtures: vcov() is the inverse of the numerical Hessian, and intervals follow", {
  th0 <- c(qlogis(mix$pi[1]), as.vector(unclass(mix$mu)), log(mix$kappa))
  nll <- function(t) -sum(dvm_mix(ym, t[2:3], exp(t[4:5]),
                                  c(plogis(t[1]), 1 - plogis(t[1])), log = TRUE))
  H <- optimHess(th0, nll, control = list(ndeps = rep(1e-4, 5)))
  Vt <- solve(H)
  p1 <- mix$pi[1]
  G <- diag(c(p1 * (1 - p1), 1, 1, mix$kappa))
  Vn <- G %*% Vt %*% t(G)
  V <- vcov(mix)
  keep <- c("pi1", "mu1", "mu2", "kappa1", "kappa2")
  expect_equal(unname(V[keep, keep]), Vn, tolerance = 1e-3)
  expect_equal(V["pi2", "pi2"], V["pi1", "pi1"])
  ci <- confint(mix)
  z <- qnorm(0.975)
  expect_equal(unname(ci["mu2", ]), mix$mu[2] + c(-1, 1) * z * sqrt(Vn[3, 3]),
               tolerance = 1e-3)
  expect_equal(unname(ci["kappa1", ]),
               mix$kappa[1] * exp(c(-1, 1) * z * sqrt(Vn[4, 4]) / mix$kappa[1]),
               tolerance = 1e-3)
  expect_true(all(ci[c("pi1", "pi2"), ] > 0 & ci[c("pi1", "pi2"), ] < 1))
  cb <- suppressWarnings(boot_ci(mix, R = 25, parm = c("mu1", "kappa2")))
  expect_true(cb["mu1", 1] < mix$mu[1] && mix$mu[1] < cb["mu1", 2])
  expect_equal(c(logLik(mix)), -nll(th0), tolerance = 1e-8)
  expect_error(confint(mix, "sigma"), "`parm`")
  expect_error(confint(mix, method = "boot", type = "bca"), "perc")
  expect_equal(dim(fitted(mix)), c(length(ym), 2L))
  expect_equal(nrow(simulate(mix, 2, seed = 1)), length(ym))
  expect_equal(update(mix, K = 1)$kappa, coef(vm_fit(ym))[["kappa"]],
               tolerance = 1e-6)
  expect_silent(in_pdf(plot(mix)))
  expect_error(residuals(mix), "not defined for a mixture")
  expect_silent(in_pdf(plot(vmf_mix(X, 1))))
  hard <- vm_mix(ym, 2, hard = TRUE, control = list(seed = 1))
  expect_error(vcov(hard), "no covariance")
})

test_that("pvm_mix() is the integral of dvm_mix() on the arc, qvm_mix() its inverse", {
  mu <- c(-2, 0.5, 2.8)
  k <- c(0.5, 12, 3)
  w <- c(0.2, 0.5, 0.3)
  q <- c(-3.1, -1, 0, 0.4, 2.9, 3.1415)
  ref <- vapply(q, function(b) integrate(function(x) dvm_mix(x, mu, k, w), -pi, b,
                                         rel.tol = 1e-12)$value, 0)
  expect_equal(pvm_mix(q, mu, k, w), ref, tolerance = 1e-10)
  expect_equal(pvm_mix(q, mu, k, w, lower.tail = FALSE), 1 - ref, tolerance = 1e-10)
  expect_equal(pvm_mix(q + 4 * pi, mu, k, w), ref, tolerance = 1e-10)
  # Another origin: the arc (1, q], q taken modulo one turn.
  ref1 <- integrate(function(x) dvm_mix(x, mu, k, w), 1, 2 * pi - 3,
                    rel.tol = 1e-12)$value
  expect_equal(pvm_mix(-3, mu, k, w, from = 1), ref1, tolerance = 1e-10)
  expect_equal(qvm_mix(ref, mu, k, w), q, tolerance = 1e-9)
  # One component is pvm().
  expect_equal(pvm_mix(c(-1, 2), 0, 2), pvm(c(-1, 2), 0, 2), tolerance = 1e-14)
  # Degrees clockwise from north, as the other distribution functions.
  expect_equal(pvm_mix(90, 0, 2, units = "degrees", zero = pi / 2,
                       rotation = "clock"),
               pvm_mix(pi / 2, 0, 2), tolerance = 1e-12)
  expect_equal(qvm_mix(0.75, c(0, 90), 3, units = "degrees"),
               qvm_mix(0.75, c(0, pi / 2), 3) * 180 / pi, tolerance = 1e-9)
  expect_warning(r <- qvm_mix(c(-0.1, 0.5), 0, 1), "NaN")
  expect_true(is.nan(r[1]))
})

test_that("the bootstrap resamples what the weights mean", {
  # Angles of weight 0 are not in the fit and not in its resamples.
  extra <- c(y, rvm(1000, 0, 0))
  w0 <- rep(c(1, 0), c(25, 1000))
  expect_identical(boot_ci(vm_fit(extra, weights = w0)), boot_ci(fit))
  # Intervals do not depend on the weights' scale: the same resamples, and
  # ends equal to the rounding of the scaled weights themselves.
  u <- runif(25, 0.5, 1.5)
  base <- boot_ci(vm_fit(y, weights = u), type = "bca")
  for (s in c(1e300, 1e-300, 1e308, pi)) {
    expect_equal(boot_ci(vm_fit(y, weights = u * s), type = "bca"), base,
                 tolerance = 1e-14)
  }
  for (s in c(1e300, 1e-300, 1e308)) {
    expect_identical(boot_ci(vm_fit(y, weights = rep(s, 25))), boot_ci(fit))
  }
  # Frequency weights resample as the expanded data: the replicates have
  # the same distribution (two-sample Kolmogorov-Smirnov test), which
  # resampling the 25 weighted angles would not give.
  f <- rep(1:5, 5)
  set.seed(2)
  a <- ondrel:::vm_fit_boot(vm_fit(y, weights = f), 3000, FALSE, 1L)
  set.seed(3)
  b <- ondrel:::vm_fit_boot(vm_fit(rep(y, f)), 3000, FALSE, 1L)
  for (p in c("mu", "kappa")) {
    expect_gt(suppressWarnings(ks.test(a[p, ], b[p, ]))$p.value, 0.01)
  }
  expect_equal(IQR(a["kappa", ]), IQR(b["kappa", ]), tolerance = 0.15)
  # Grouped data (total weight much larger than the number of angles:
  # multinomial counts) give the expanded data's intervals too.
  g <- rep(c(400L, 650L, 500L), length.out = 25)
  expect_equal(boot_ci(vm_fit(y, weights = g)), boot_ci(vm_fit(rep(y, g)), seed = 2),
               tolerance = 0.005)
  # BCa of frequency weights: the acceleration of the expanded data.
  ja <- ondrel:::vm_fit_jack(vm_fit(y, weights = f))
  jb <- ondrel:::vm_fit_jack(vm_fit(rep(y, f)))
  expect_equal(rep(ja["kappa", ], f), unname(jb["kappa", ]), tolerance = 1e-10)
  # Resamples of one repeated angle have kappa-hat = Inf; no end leaves
  # the parameter space.
  tiny <- vm_fit(c(0.1, 0.5, 0.6))
  for (type in c("perc", "basic", "bca")) {
    ci <- boot_ci(tiny, type = type)
    expect_gte(ci["kappa", 1], 0)
    expect_true(ci["kappa", 2] >= ci["kappa", 1])
  }
  expect_identical(boot_ci(tiny)["kappa", 2], Inf)
  # A regression too: rows of weight 0 are never drawn.
  d0 <- rbind(d, data.frame(x = rnorm(200), y = runif(200, -pi, pi)))
  r0 <- vm_reg(y ~ x, data = d0, weights = rep(c(1, 0), c(30, 200)))
  expect_equal(boot_ci(r0, R = 30), boot_ci(reg, R = 30), tolerance = 1e-6)
  # Printed without the attributes' blocks.
  out <- capture.output(print(confint(fit, method = "boot", R = 20)))
  expect_false(any(grepl("attr", out)))
  expect_match(out[length(out)], "20 of 20 replicates used")
})

test_that("a von Mises-Fisher fit resamples its own data", {
  X0 <- X
  set.seed(5)
  a <- boot_ci(vf, parm = c("mu", "kappa"), R = 99)
  X <- rvmf(40, c(1, 0, 0), 60)  # reassigned after the fit
  b <- boot_ci(vf, parm = c("mu", "kappa"), R = 99)
  expect_identical(a, b)
  expect_true(a["kappa", 1] < vf$kappa && vf$kappa < a["kappa", 2])
  ww <- runif(40)
  fw <- vmf_fit(X0, weights = ww)
  expect_true(all(is.finite(confint(fw, method = "boot", R = 49))))
  ww <- ww * 2 + 1  # the weights of the call changed since the fit
  expect_error(confint(fw, method = "boot", R = 49), "weights of the call")
  # Frequency weights: the expanded data's replicates.
  fr <- rep(1:4, 10)
  set.seed(6)
  ra <- ondrel:::vmf_fit_boot(vmf_fit(X0, weights = fr), 2000, FALSE, 1L,
                              ondrel:::vmf_boot_data(vmf_fit(X0, weights = fr),
                                                     environment()))
  set.seed(7)
  Xe <- X0[rep(1:40, fr), ]
  fe <- vmf_fit(Xe)
  rb <- ondrel:::vmf_fit_boot(fe, 2000, FALSE, 1L, ondrel:::vmf_boot_data(fe, environment()))
  expect_gt(suppressWarnings(ks.test(ra["kappa", ], rb["kappa", ]))$p.value, 0.01)
})

test_that("a regression does not resample data changed since the fit", {
  dd <- d
  rr <- vm_reg(y ~ log(abs(x)), data = dd)
  expect_true(all(is.finite(boot_ci(rr, R = 10))))
  dd$x <- dd$x * 10
  expect_error(boot_ci(rr, R = 10), "no longer give its model frame")
})

test_that("progress bars do not change the results", {
  set.seed(8)
  a <- confint(fit, method = "boot", R = 50, progress = TRUE)
  set.seed(8)
  b <- suppressMessages(confint(fit, method = "boot", R = 50, progress = FALSE))
  expect_identical(a, b)
  expect_error(confint(fit, method = "boot", progress = "yes"), "`progress`")
})

test_that("tidy(), glance() and augment() follow broom's columns", {
  skip_if_not_installed("broom")
  fits <- list(fit = fit, reg = reg, vf = vf, mix = mix,
               vmix = vmf_mix(X, 1))
  mt <- requireNamespace("modeltests", quietly = TRUE)
  if (mt) {
    # modeltests looks its glossary up on the search path.
    assign("column_glossary", modeltests::column_glossary, envir = globalenv())
    on.exit(rm("column_glossary", envir = globalenv()), add = TRUE)
  }
  for (nm in names(fits)) {
    f <- fits[[nm]]
    td <- broom::tidy(f, conf.int = TRUE)
    gl <- broom::glance(f)
    au <- broom::augment(f)
    expect_true(all(c("term", "estimate", "std.error", "conf.low",
                      "conf.high") %in% names(td)), info = nm)
    expect_identical(nrow(gl), 1L, info = nm)
    expect_true(all(c("logLik", "AIC", "BIC", "nobs") %in% names(gl)), info = nm)
    expect_equal(gl$logLik, c(logLik(f)), info = nm)
    expect_equal(gl$AIC, AIC(f), info = nm)
    expect_identical(nrow(au), as.integer(nobs(f)), info = nm)
    if (mt) {
      # broom's own checks: every column in its glossary (of augment()'s,
      # those it adds to the data; a regression's fitted concentration
      # .kappa has no name there).
      modeltests::check_tidy_output(td)
      modeltests::check_glance_outputs(gl)
      added <- startsWith(names(au), ".") & names(au) != ".kappa"
      modeltests::check_tibble(au[, added], method = "augment")
    }
  }
  expect_equal(broom::tidy(fit)$estimate, unname(coef(fit)))
  expect_equal(broom::tidy(fit)$std.error, unname(sqrt(diag(vcov(fit)))))
  expect_equal(broom::glance(fit)$rho, fit$rbar)
  expect_equal(broom::tidy(reg)$estimate, unname(coef(reg)))
  expect_equal(broom::tidy(reg, conf.int = TRUE)$conf.low,
               unname(confint(reg)[, 1]))
  expect_equal(broom::tidy(mix)$std.error[1], sqrt(vcov(mix)[1, 1]))
  expect_equal(broom::augment(reg)$.resid, unname(residuals(reg)))
  expect_equal(broom::augment(vf)$.resid, unname(residuals(vf)))
  expect_identical(broom::tidy(uniformity_test(y))$method,
                   uniformity_test(y)$method)
})

test_that("glance() of a weighted fit gives summary()'s Rayleigh test", {
  skip_if_not_installed("broom")
  set.seed(5)
  y <- rvm(12, 1, 1)
  f <- vm_fit(y, weights = rep(c(1, 2, 3), 4))
  gl <- broom::glance(f)
  expect_equal(gl$p.value, summary(f)$rayleigh[["p.value"]], tolerance = 1e-14)
})
