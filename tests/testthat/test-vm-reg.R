# von Mises regression. The data are drawn with wrapped normal errors, so
# that the tests need no von Mises sampler; the fits are checked against
# independent computations, not against fixed numbers.

reg_data <- function(n = 80, seed = 1) {
  set.seed(seed)
  x <- rnorm(n)
  z <- runif(n)
  g <- factor(sample(c("a", "b", "c"), n, replace = TRUE))
  mu <- 0.7 + 2 * atan(0.8 * x)
  kap <- exp(1 + 0.8 * z)
  data.frame(y = mu + rnorm(n, sd = 1 / sqrt(kap)), x = x, z = z, g = g,
             o = rnorm(n, sd = 0.1))
}

wrap_ref <- function(a) atan2(sin(a), cos(a))

# The log-likelihood written out independently: kappa cos(y - mu) -
# log(2 pi I_0(kappa)), with R's Bessel function.
ll_direct <- function(y, mu, kappa) {
  sum(kappa * cos(y - mu) - log(2 * pi) - log(besselI(kappa, 0, TRUE)) -
        kappa)
}

test_that("an intercept-only model reproduces vm_fit()", {
  d <- reg_data()
  v <- vm_fit(d$y)
  # kappa_hat solves A(kappa) = Rbar; an independent root with R's Bessel
  # functions.
  rbar <- sqrt(mean(cos(d$y))^2 + mean(sin(d$y))^2)
  k_ref <- uniroot(function(k) besselI(k, 1, TRUE) / besselI(k, 0, TRUE) - rbar,
                   c(1e-3, 100), tol = 1e-14)$root
  f <- vm_reg(y ~ 1, data = d)
  th <- vm_reg(y ~ 1, data = d, mu_model = "tan-half")
  expect_equal(coef(f)[[1]], v$coefficients[["mu"]], tolerance = 1e-10)
  expect_equal(coef(th)[[1]], v$link_coefficients[[1]], tolerance = 1e-10)
  for (fit in list(f, th)) {
    expect_equal(exp(coef(fit)[[2]]), k_ref, tolerance = 1e-10)
    expect_equal(exp(coef(fit)[[2]]), v$coefficients[["kappa"]],
                 tolerance = 1e-10)
    expect_equal(as.numeric(logLik(fit)), v$loglik, tolerance = 1e-10)
  }
  expect_equal(attr(logLik(f), "df"), 2L)
  expect_equal(nobs(f), 80L)
})

test_that("the fit agrees with an independent optim() fit and its Hessian", {
  d <- reg_data(60, seed = 2)
  X <- cbind(1, d$x)
  Z <- cbind(1, d$z)
  negll <- list(
    "fisher-lee" = function(p) -ll_direct(d$y, p[1] + 2 * atan(d$x * p[2]),
                                          exp(drop(Z %*% p[3:4]))),
    "tan-half" = function(p) -ll_direct(d$y, 2 * atan(drop(X %*% p[1:2])),
                                        exp(drop(Z %*% p[3:4]))))
  for (model in names(negll)) {
    f <- vm_reg(y ~ x, kappa = ~ z, data = d, mu_model = model)
    best <- NULL
    for (s in list(c(0.5, 0.5, 1, 0), c(1, 1, 0.5, 0.5), unname(coef(f)))) {
      o <- optim(s, negll[[model]], method = "BFGS",
                 control = list(reltol = 1e-14, maxit = 1000))
      if (is.null(best) || o$value < best$value) best <- o
    }
    expect_gte(as.numeric(logLik(f)), -best$value - 1e-9)
    expect_equal(as.numeric(logLik(f)), -negll[[model]](unname(coef(f))),
                 tolerance = 1e-12)
    p <- unname(coef(f))
    if (model == "fisher-lee") p[1] <- wrap_ref(p[1])
    expect_equal(p, best$par, tolerance = 1e-4)
    H <- optimHess(unname(coef(f)), negll[[model]])
    expect_equal(unname(sqrt(diag(vcov(f)))), sqrt(diag(solve(H))),
                 tolerance = 1e-4)
    expect_lt(f$score_stat, 1e-8)
  }
})

test_that("the best of several local maxima is found and the others recorded", {
  set.seed(1)
  x <- rnorm(60)
  y <- 2 * atan(x) + rnorm(60, sd = 0.8)
  # A start in the basin of a poorer local maximum.
  f <- vm_reg(y ~ x, start = c(0, -18, 0))
  expect_match(paste(f$notes, collapse = " "), "different local maxima")
  expect_match(paste(f$notes, collapse = " "), "the runner-up -")
  u <- f$optima$start == "user"
  expect_lt(f$optima$loglik[u], as.numeric(logLik(f)) - 1)
  best <- which.max(f$optima$loglik)
  expect_equal(f$optima$coefficients[[best]], coef(f), tolerance = 1e-8)
  # Profile log-likelihood in beta on a dense grid: mu0 is the mean
  # direction of y - 2 atan(beta x) and kappa solves A(kappa) = R.
  prof <- function(b) {
    a <- y - 2 * atan(b * x)
    R <- sqrt(mean(cos(a))^2 + mean(sin(a))^2)
    k <- uniroot(function(k) besselI(k, 1, TRUE) / besselI(k, 0, TRUE) - R,
                 c(1e-6, 1e3), tol = 1e-13)$root
    60 * (k * (R - 1) - log(2 * pi) - log(besselI(k, 0, TRUE)))
  }
  grid <- tan(seq(-1.56, 1.56, length.out = 2001))
  pg <- vapply(grid, prof, 0)
  expect_gt(sum(diff(sign(diff(pg))) < 0), 1)      # several local maxima
  i <- which.max(pg)
  ref <- optimize(prof, grid[c(i - 1, i + 1)], maximum = TRUE, tol = 1e-10)
  expect_equal(coef(f)[["x"]], ref$maximum, tolerance = 1e-6)
  expect_equal(as.numeric(logLik(f)), ref$objective, tolerance = 1e-11)
})

test_that("the fit does not depend on the order of the observations", {
  d <- reg_data(100, seed = 3)
  f <- vm_reg(y ~ x + g, kappa = ~ z, data = d)
  p <- d[rev(sample(nrow(d))), ]
  fp <- vm_reg(y ~ x + g, kappa = ~ z, data = p)
  expect_equal(coef(fp), coef(f), tolerance = 1e-8)
  expect_equal(vcov(fp), vcov(f), tolerance = 1e-6)
  expect_equal(logLik(fp), logLik(f), tolerance = 1e-12)
})

test_that("fisher-lee is equivariant under rotation and reflection", {
  d <- reg_data(70, seed = 4)
  f <- vm_reg(y ~ x, kappa = ~ z, data = d)
  c0 <- coef(f)
  for (shift in c(1, -2.5, 3)) {
    d2 <- transform(d, y = y + shift)
    f2 <- vm_reg(y ~ x, kappa = ~ z, data = d2)
    expect_equal(unname(coef(f2)[1]), wrap_ref(c0[[1]] + shift),
                 tolerance = 1e-7)
    expect_equal(coef(f2)[-1], c0[-1], tolerance = 1e-7)
    expect_equal(logLik(f2), logLik(f), tolerance = 1e-10)
  }
  fr <- vm_reg(-y ~ x, kappa = ~ z, data = d)
  expect_equal(unname(coef(fr)[1:2]), -unname(c0[1:2]), tolerance = 1e-7)
  expect_equal(coef(fr)[3:4], c0[3:4], tolerance = 1e-7)
})

test_that("predictions follow the links, with factors and offsets", {
  d <- reg_data(90, seed = 5)
  nd <- data.frame(x = c(-1, 0, 2), z = c(0.1, 0.5, 0.9),
                   g = factor(c("c", "a", "b"), levels = c("a", "b", "c")),
                   o = c(0.05, 0, -0.1))
  for (model in c("fisher-lee", "tan-half")) {
    f <- vm_reg(y ~ x + g + offset(o), kappa = ~ z + offset(o), data = d,
                mu_model = model)
    b <- coef(f, "location")
    k <- coef(f, "kappa")
    gb <- c(a = 0, b = b[["gb"]], c = b[["gc"]])[as.character(nd$g)]
    lin <- b[["x"]] * nd$x + gb + nd$o
    if (model == "fisher-lee") {
      eta <- lin
      mu <- b[["(Intercept)"]] + 2 * atan(eta)
    } else {
      eta <- b[["(Intercept)"]] + lin
      mu <- 2 * atan(eta)
    }
    logk <- k[[1]] + k[[2]] * nd$z + nd$o
    expect_equal(unname(predict(f, nd, type = "mu")), unname(wrap_ref(mu)),
                 tolerance = 1e-12)
    expect_equal(unname(predict(f, nd, type = "kappa")), exp(logk),
                 tolerance = 1e-12)
    link <- predict(f, nd, type = "link")
    expect_equal(unname(link[, "location"]), unname(eta), tolerance = 1e-12)
    expect_equal(unname(link[, "kappa"]), logk, tolerance = 1e-12)
    # Delta-method standard errors against a numerical gradient.
    se <- predict(f, nd, type = "mu", se.fit = TRUE)$se.fit
    Xn <- cbind(1, nd$x, nd$g == "b", nd$g == "c")
    mu_of <- function(p) {
      if (model == "fisher-lee") p[1] + 2 * atan(drop(Xn[, -1] %*% p[-1]) + nd$o)
      else 2 * atan(drop(Xn %*% p) + nd$o)
    }
    G <- sapply(1:4, function(j) {
      h <- 1e-6 * c(1:4 == j)
      (mu_of(b + h) - mu_of(b - h)) / 2e-6
    })
    V <- vcov(f, "location")
    expect_equal(unname(se), sqrt(rowSums((G %*% V) * G)), tolerance = 1e-6)
  }
  f <- vm_reg(y ~ x, kappa = ~ z, data = d)
  expect_equal(predict(f, type = "mu"), fitted(f))
  r <- residuals(f)
  expect_true(all(r > -pi & r <= pi))
  expect_equal(unname(r), unname(wrap_ref(d$y - fitted(f))), tolerance = 1e-12)
})

test_that("weights, subset and na.action act as in glm()", {
  d <- reg_data(60, seed = 6)
  w <- rep(1:2, 30)
  fw <- vm_reg(y ~ x, data = d, weights = w)
  fd <- vm_reg(y ~ x, data = d[rep(seq_len(60), w), ])
  expect_equal(coef(fw), coef(fd), tolerance = 1e-7)
  expect_equal(logLik(fw)[1], logLik(fd)[1], tolerance = 1e-12)
  d$x[3] <- NA
  d$z[5] <- NA
  f <- vm_reg(y ~ x, kappa = ~ z, data = d, na.action = na.exclude)
  expect_equal(nobs(f), 58L)
  expect_length(residuals(f), 60L)
  expect_true(is.na(fitted(f)[3]) && is.na(fitted(f)[5]))
  fs <- vm_reg(y ~ x, kappa = ~ z, data = d, subset = seq_len(60) > 10)
  expect_equal(nobs(fs), 50L)
})

test_that("circular responses are fitted in their own frame", {
  d <- reg_data(50, seed = 7)
  f <- vm_reg(y ~ x, data = d)
  deg <- structure(d$y * 180 / pi, class = c("circular", "numeric"),
                   circularp = list(type = "angles", units = "degrees",
                                    template = "none", modulo = "asis",
                                    zero = 0, rotation = "counter"))
  fd <- vm_reg(deg ~ d$x)
  expect_equal(unname(coef(fd)), unname(coef(f)), tolerance = 1e-7)
  # Geographic convention: zero at north (pi/2), clockwise; the angle
  # counter-clockwise from east is pi/2 - value.  The fit is in that frame:
  # the angles pi/2 - y there, so mu0 -> pi/2 - mu0 and the slope changes
  # sign.
  geo <- structure((pi / 2 - d$y) * 12 / pi, class = c("circular", "numeric"),
                   circularp = list(type = "angles", units = "hours",
                                    template = "geographics", modulo = "asis",
                                    zero = pi / 2, rotation = "clock"))
  fg <- vm_reg(geo ~ d$x)
  cf <- unname(coef(f))
  expect_equal(unname(coef(fg)), c(pi / 2 - cf[1], -cf[2], cf[3]),
               tolerance = 1e-7)
  expect_equal(c(logLik(fg)), c(logLik(f)), tolerance = 1e-10)
  bad <- structure(d$y, circularp = list(units = "grads"))
  expect_error(vm_reg(bad ~ d$x), "units")
})

test_that("difficult data give a result with a note, or a clear error", {
  set.seed(8)
  n <- 120
  x <- rnorm(n)
  e <- rnorm(n, sd = 0.4)
  grp <- rep(0:1, each = n / 2)
  cases <- list(
    list(name = "uniform", d = data.frame(y = runif(n, -pi, pi), x = x),
         note = "nearly uniform"),
    list(name = "constant covariate", d = data.frame(y = 1 + e, x = 3),
         note = "not estimable", aliased = "x"),
    list(name = "separated groups",
         d = data.frame(y = c(e[1:60], e[1:60] + pi) + 0.5, x = grp),
         note = "edge of the link"),
    list(name = "huge covariate",
         d = data.frame(y = 1 + 2 * atan(0.5 * x) + e, x = x * 1e12),
         note = NA),
    list(name = "tiny covariate",
         d = data.frame(y = 1 + 2 * atan(0.5 * x) + e, x = x * 1e-12),
         note = NA)
  )
  for (cs in cases) {
    f <- expect_no_error(vm_reg(y ~ x, data = cs$d))
    info <- cs$name
    cf <- coef(f)
    if (is.null(cs$aliased)) {
      expect_true(all(is.finite(cf)), info = info)
    } else {
      expect_true(is.na(cf[[cs$aliased]]) && sum(is.na(cf)) == 1L,
                  info = info)
    }
    if (is.na(cs$note)) {
      expect_length(f$notes, 0L)
      expect_true(f$converged, info = info)
    } else {
      expect_match(paste(f$notes, collapse = " "), cs$note, info = info)
    }
    expect_true(is.finite(logLik(f)), info = info)
  }
  # Angles balanced around the circle: the supremum is at kappa = 0.
  f <- expect_no_error(vm_reg(y ~ 1, data = data.frame(y = c(0, 1, 2, 3) * pi / 2)))
  expect_match(paste(f$notes, collapse = " "), "tends to 0")
  expect_lt(exp(coef(f)[[2]]), 1e-9)
  expect_true(all(is.na(vcov(f))))
  # Scale equivariance: the huge and tiny covariates give the same fit.
  f1 <- vm_reg(y ~ x, data = cases[[4]]$d)
  f2 <- vm_reg(y ~ x, data = cases[[5]]$d)
  expect_equal(coef(f1)[["x"]] * 1e24, coef(f2)[["x"]], tolerance = 1e-7)

  expect_error(vm_reg(y ~ x, data = data.frame(y = c(1, Inf), x = 1:2)),
               "infinite")
  expect_error(vm_reg(y ~ x, data = data.frame(y = 1, x = 1)),
               "at least 2")
  expect_error(vm_reg(y ~ x, data = data.frame(y = c(1, 1 + 2 * pi, 1), x = 1:3),
                      units = "radians"), "coincide")
  expect_error(vm_reg(y ~ x, data = data.frame(y = 1:3, x = 1:3),
                      weights = c(1, -1, 1)), "`weights`")
  expect_error(vm_reg(y ~ x, kappa = y ~ x, data = cases[[1]]$d), "`kappa`")
  expect_error(vm_reg(y ~ x, data = cases[[1]]$d, mu_model = "probit"),
               "`mu_model`")
  expect_error(vm_reg(y ~ x, data = cases[[1]]$d, start = 1:2), "`start`")
  expect_error(vm_reg_control(maxit = 0), "`maxit`")
})

test_that("very concentrated and exact data end with a note", {
  set.seed(9)
  x <- rnorm(50)
  d <- data.frame(y = 1 + 2 * atan(0.5 * x) + rnorm(50, sd = 3e-5), x = x)
  f <- vm_reg(y ~ x, data = d)
  expect_match(paste(f$notes, collapse = " "), "above 1e8")
  expect_true(all(is.finite(coef(f))))
  expect_equal(coef(f)[["x"]], 0.5, tolerance = 1e-4)
  expect_equal(sqrt(vcov(f)[3, 3]), sqrt(1 / (50 * 0.5)), tolerance = 1e-3)
  d$y <- 1 + 2 * atan(0.5 * x)
  f <- vm_reg(y ~ x, data = d)
  expect_match(paste(f$notes, collapse = " "), "concentration is infinite")
  expect_true(all(is.na(vcov(f))))
  expect_equal(unname(coef(f)[1:2]), c(1, 0.5), tolerance = 1e-10)
})

test_that("summary, confint, anova and simulate hang together", {
  d <- reg_data(80, seed = 10)
  f0 <- vm_reg(y ~ 1, data = d)
  f1 <- vm_reg(y ~ x, data = d)
  f2 <- vm_reg(y ~ x, kappa = ~ z, data = d)
  s <- summary(f2)
  expect_equal(unname(s$location[, "Pr(>|z|)"]),
               2 * pnorm(-abs(coef(f2, "location") /
                                sqrt(diag(vcov(f2, "location"))))),
               ignore_attr = TRUE)
  ci <- confint(f2, level = 0.9)
  se <- sqrt(diag(vcov(f2)))
  expect_equal(unname(ci[, 2] - ci[, 1]), unname(2 * qnorm(0.95) * se))
  # Profile intervals of the intercept-only model, profiled independently:
  # for fixed mu0, kappa solves A(kappa) = mean cos(y - mu0); for fixed
  # kappa, mu0 is the mean direction.
  n <- nrow(d)
  A_inv <- function(r) uniroot(function(k) besselI(k, 1, TRUE) /
                                 besselI(k, 0, TRUE) - r, c(1e-8, 1e3),
                               tol = 1e-14)$root
  l_of <- function(k, cbar) n * (k * (cbar - 1) - log(2 * pi) -
                                   log(besselI(k, 0, TRUE)))
  lmax <- as.numeric(logLik(f0))
  m <- coef(f0)[[1]]
  rbar <- sqrt(mean(cos(d$y))^2 + mean(sin(d$y))^2)
  dev_mu <- function(mu0) {
    cb <- mean(cos(d$y - mu0))
    2 * (lmax - l_of(A_inv(cb), cb)) - qchisq(0.95, 1)
  }
  dev_k <- function(lk) 2 * (lmax - l_of(exp(lk), rbar)) - qchisq(0.95, 1)
  lk <- coef(f0)[[2]]
  ref <- rbind(c(uniroot(dev_mu, c(m - 1, m), tol = 1e-12)$root,
                 uniroot(dev_mu, c(m, m + 1), tol = 1e-12)$root),
               c(uniroot(dev_k, c(lk - 2, lk), tol = 1e-12)$root,
                 uniroot(dev_k, c(lk, lk + 2), tol = 1e-12)$root))
  expect_equal(unname(confint(f0, method = "profile")), ref, tolerance = 1e-6)
  pci <- confint(f2, "x", method = "profile")
  expect_equal(unname(pci), unname(confint(f2, "x")), tolerance = 0.05)
  a <- anova(f0, f1, f2)
  expect_equal(a$Chisq[2:3], 2 * diff(c(logLik(f0), logLik(f1), logLik(f2))))
  expect_equal(a$Df[2:3], c(1, 1))
  expect_equal(AIC(f2), -2 * logLik(f2)[1] + 2 * 4)
  expect_error(anova(f1, vm_reg(y ~ x, data = d[-1, ])), "same responses")
  expect_output(print(f2), "Location coefficients")
  expect_output(print(s), "z value")
  pdf(NULL)
  on.exit(dev.off())
  expect_no_error(plot(f2))
  sim <- simulate(f2, nsim = 2, seed = 1)
  expect_equal(dim(sim), c(80L, 2L))
  expect_equal(simulate(f2, nsim = 2, seed = 1), sim, ignore_attr = TRUE)
  expect_true(all(sim > -pi & sim <= pi))
  # Responses simulated from a fit on more observations give back its
  # coefficients within a few standard errors.
  big <- reg_data(3000, seed = 11)
  fb <- vm_reg(y ~ x, kappa = ~ z, data = big)
  big$y <- simulate(fb, seed = 12)$sim_1
  fs <- vm_reg(y ~ x, kappa = ~ z, data = big)
  expect_true(all(abs(coef(fs) - coef(fb)) < 4 * sqrt(diag(vcov(fb)))))
  expect_identical(dim(simulate(fb, nsim = 0)), c(3000L, 0L))
  # A response in degrees is simulated in degrees: refitted, it gives the
  # coefficients again (radians of its frame) within a few standard errors.
  skip_if_not_installed("circular")
  bd <- big
  bd$y <- circular::circular(big$y * 180 / pi, units = "degrees")
  fd <- vm_reg(y ~ x, kappa = ~ z, data = bd)
  bd$y <- simulate(fd, seed = 12)$sim_1
  expect_true(all(abs(coef(vm_reg(y ~ x, kappa = ~ z, data = bd)) - coef(fd)) <
                    4 * sqrt(diag(vcov(fd)))))
  expect_gt(max(abs(as.numeric(bd$y))), 2 * pi)
})

test_that("1 - A and A' of the scoring steps meet their stated accuracy", {
  # mpmath values (tools/make_vm_reg_reference.py) at p = 2 for kappa from
  # 1e-3 to 1e15, densest about the switches at kappa = 30 and 1000.
  r <- read_ref("vm_reg_ratio.csv")
  A <- bessel_ratio(r$kappa)
  big <- r$kappa >= 1000
  # 1 - A: the expansion from kappa = 1000; below it 1 - A is exact and only
  # the rounding of A (relative 2^-53, about 2^-53 2 kappa of 1 - A) shows.
  tol <- ifelse(big, 1e-15, 8 * .Machine$double.eps * pmax(1, 2 * r$kappa))
  expect_err_below(rel_err(ondrel:::one_minus_ratio(r$kappa, A),
                           r$one_minus_A) / tol, 1, r["kappa"],
                   "error relative to its bound")
  # A' with exact = TRUE (standard errors): the identity below kappa = 30,
  # the exact derivative or the expansion above; exact = FALSE
  # (iterations): the identity up to kappa = 1000. The identity loses the
  # factor 1 / A' ~ 2 kappa^2 to cancellation.
  tol_id <- .Machine$double.eps * pmax(4, 2 * r$kappa^2)
  tol_exact <- ifelse(r$kappa < 30, tol_id, 1e-15)
  tol_iter <- ifelse(big, 1e-15, tol_id)
  expect_err_below(rel_err(ondrel:::ratio_deriv(r$kappa, A, TRUE),
                           r$Aprime) / tol_exact, 1, r["kappa"],
                   "error relative to its bound")
  expect_err_below(rel_err(ondrel:::ratio_deriv(r$kappa, A), r$Aprime) /
                     tol_iter, 1, r["kappa"], "error relative to its bound")
})

test_that("the global maximum is found where the start at beta = 0 fails", {
  # Random Fisher-Lee models with a concentration covariate (the seeds are
  # ones where the climb from beta = 0 ends far below); the reference is
  # BFGS on the log-likelihood written out independently, from the truth.
  for (seed in c(1, 2, 9, 14, 23)) {
    set.seed(seed)
    n <- 100
    x1 <- rnorm(n)
    x2 <- rnorm(n)
    beta <- c(runif(1, -3, 3), rnorm(2, 0, 2))
    g <- c(runif(1, -1, 3), rnorm(1, 0, 0.5))
    # Responses by inversion, so that the table of seeds does not depend
    # on the stream of rvm().
    y <- beta[1] + 2 * atan(beta[2] * x1 + beta[3] * x2) +
      qvm(runif(n), 0, exp(g[1] + g[2] * x1))
    f <- vm_reg(y ~ x1 + x2, kappa = ~ x1, data = data.frame(y, x1, x2))
    nll <- function(p) -ll_direct(y, p[1] + 2 * atan(p[2] * x1 + p[3] * x2),
                                  exp(p[4] + p[5] * x1))
    o <- optim(c(beta, g), nll, method = "BFGS",
               control = list(reltol = 1e-14, maxit = 2000))
    info <- paste("seed", seed)
    expect_gte(f$loglik, -o$value - 1e-6)
    expect_lt(f$optima$loglik[f$optima$start == "zero"], f$loglik - 1)
    expect_true(f$converged, info = info)
    # A certified maximum: the observed information is positive definite.
    expect_false(is.null(tryCatch(chol(solve(vcov(f))), error = function(e) NULL)),
                 info = info)
  }
  # The issue's case.
  set.seed(1); n <- 100; x1 <- rnorm(n); x2 <- rnorm(n)
  beta <- c(runif(1, -3, 3), rnorm(2, 0, 2)); g <- c(runif(1, -1, 3), rnorm(1, 0, 0.5))
  y <- rvm(n, beta[1] + 2 * atan(beta[2] * x1 + beta[3] * x2), exp(g[1] + g[2] * x1))
  f <- vm_reg(y ~ x1 + x2, kappa = ~ x1, data = data.frame(y, x1, x2))
  nll <- function(p) -ll_direct(y, p[1] + 2 * atan(p[2] * x1 + p[3] * x2),
                                exp(p[4] + p[5] * x1))
  o <- optim(c(beta, g), nll, method = "BFGS",
             control = list(reltol = 1e-14, maxit = 2000))
  expect_gte(f$loglik, -o$value - 1e-6)
  expect_true(f$converged)
})

test_that("a ridge is noted and its finite limit reported", {
  # Two groups whose directions differ by pi: the slope of the group runs to
  # infinity. The limit is the fit of one sample with the second group
  # turned by pi.
  set.seed(5)
  e <- rnorm(40, sd = 0.5)
  g <- rep(0:1, each = 40)
  y <- 0.5 + c(e, e) + pi * g
  f <- vm_reg(y ~ g)
  expect_false(f$converged)
  expect_match(paste(f$notes, collapse = " "), "ridge")
  expect_true(all(is.na(vcov(f))))
  lim <- vm_fit(y - pi * g)$loglik
  expect_lte(f$loglik, lim + 1e-9)
  expect_gt(f$loglik, lim - 1e-3)
})

test_that("weights are a scale: a common factor changes no estimate", {
  d <- reg_data(40, seed = 13)
  f1 <- vm_reg(y ~ x, kappa = ~ z, data = d)
  for (s in c(1e-100, 1e-300, 1e150, 1e300)) {
    fs <- vm_reg(y ~ x, kappa = ~ z, data = d, weights = rep(s, 40))
    expect_equal(coef(fs), coef(f1), tolerance = 1e-10, info = format(s))
    expect_equal(fs$loglik / s, f1$loglik, tolerance = 1e-10)
  }
  y <- d$y[1:10]
  expect_equal(coef(vm_reg(y ~ 1, weights = rep(1e-100, 10)))[[2]],
               log(vm_fit(y)$coefficients[["kappa"]]), tolerance = 1e-12)
  # A missing weight drops its row, as in glm() and vm_fit().
  w <- c(NA, rep(1, 39))
  fna <- vm_reg(y ~ x, data = d, weights = w)
  expect_equal(coef(fna), coef(vm_reg(y ~ x, data = d[-1, ])), tolerance = 1e-12)
  expect_equal(nobs(fna), 39L)
  expect_equal(coef(vm_fit(d$y, weights = w)), coef(vm_fit(d$y[-1])), tolerance = 1e-14)
})

test_that("the verbs of glm give what they give for an equivalent glm()", {
  d <- reg_data(120, seed = 14)
  d$x2 <- rnorm(120)
  d$y[7] <- NA
  d$x[11] <- NA
  f <- vm_reg(y ~ x + x2, kappa = ~ z, data = d, na.action = na.exclude)
  g <- glm(y ~ x + x2 + z, data = d, na.action = na.exclude)
  gl <- glm(y ~ x + x2, data = d[-11, ], na.action = na.exclude)
  cases <- list(
    "model.frame" = list(model.frame(f), model.frame(g)),
    "model.matrix location" = list(model.matrix(f), model.matrix(y ~ x + x2, model.frame(g))),
    "model.matrix kappa" = list(model.matrix(f, part = "kappa"),
                                model.matrix(~ z, model.frame(g))),
    "formula" = list(formula(f), y ~ x + x2),
    "formula kappa" = list(formula(f, part = "kappa"), ~ z),
    "update formula" = list(formula(update(f, . ~ . - x2)),
                            formula(update(gl, . ~ . - x2))),
    "update kappa" = list(formula(update(f, kappa = ~ . + x2), "kappa"), ~ z + x2),
    "df.residual" = list(df.residual(f), nobs(f) - 5),
    "fitted padding" = list(which(is.na(fitted(f))), which(is.na(fitted(g)))),
    "residuals padding" = list(which(is.na(residuals(f))), which(is.na(residuals(g)))),
    "predict padding" = list(which(is.na(predict(f, type = "response"))),
                             which(is.na(predict(g)))),
    "predict se padding" = list(
      which(is.na(predict(f, type = "mu", se.fit = TRUE)$se.fit)),
      which(is.na(predict(g, se.fit = TRUE)$se.fit))),
    "lengths" = list(lengths(list(fitted(f), residuals(f), predict(f, type = "mu"))),
                     lengths(list(fitted(g), residuals(g), predict(g)))))
  for (nm in names(cases)) {
    expect_equal(cases[[nm]][[1]], cases[[nm]][[2]], ignore_attr = TRUE,
                 info = nm)
  }
  expect_equal(attr(terms(f), "term.labels"), c("x", "x2"))
  expect_equal(attr(terms(f), "kappa"), ~ z, ignore_attr = TRUE)
  expect_output(print(terms(f)), "concentration: ~z")
  expect_equal(extractAIC(f), c(5, AIC(f)))
})

test_that("update, drop1, add1, step and anova work on both parts", {
  # (600 observations: above 500 the search climbs fewer candidates, which
  # keeps the many refits of step() quick.)
  set.seed(15)
  n <- 600
  d <- data.frame(x1 = rnorm(n), x2 = rnorm(n), z = runif(n))
  d$y <- rvm(n, 0.3 + 2 * atan(0.9 * d$x1), exp(0.5 + 1.5 * d$z))
  f <- vm_reg(y ~ x1 + x2, kappa = ~ z, data = d)
  g <- glm(y ~ x1 + x2, data = d)
  # Each row of drop1 against a refit by hand.
  dr <- drop1(f, test = "Chisq")
  expect_equal(rownames(dr), rownames(drop1(g)))
  expect_equal(dr$Df, drop1(g)$Df)
  refits <- list(f, vm_reg(y ~ x2, kappa = ~ z, data = d),
                 vm_reg(y ~ x1, kappa = ~ z, data = d))
  expect_equal(dr$AIC, vapply(refits, AIC, 0))
  expect_equal(dr$LRT[-1], 2 * (f$loglik - vapply(refits[-1], logLik, 0)))
  dk <- drop1(f, part = "kappa")
  expect_equal(rownames(dk), c("<none>", "z"))
  expect_equal(dk$AIC[2], AIC(vm_reg(y ~ x1 + x2, data = d)))
  ad <- add1(vm_reg(y ~ x1, data = d), ~ . + x2 + z)
  expect_equal(ad$AIC[3], AIC(vm_reg(y ~ x1 + z, data = d)))
  ak <- add1(vm_reg(y ~ x1, data = d), ~ . + z, part = "kappa")
  expect_equal(ak$AIC[2], AIC(vm_reg(y ~ x1, kappa = ~ z, data = d)))
  # step() keeps x1 (strong) and drops x2 (noise): the move that the AIC
  # column of drop1() (checked against refits above) calls for.
  s <- step(f, trace = 0)
  expect_equal(formula(s), y ~ x1, ignore_attr = TRUE)
  expect_equal(rownames(dr)[which.min(dr$AIC)], "x2")
  sk <- step(kappa_part(vm_reg(y ~ x1, kappa = ~ z + x2, data = d)), trace = 0)
  expect_equal(formula(sk), ~ z, ignore_attr = TRUE)
  expect_s3_class(sk$fit, "vm_reg")
  # anova of a sequence made by update().
  f0 <- update(f, . ~ . - x2)
  f00 <- update(f0, kappa = ~ 1)
  a <- anova(f00, f0, f)
  expect_equal(a$Chisq[2:3], 2 * diff(c(f00$loglik, f0$loglik, f$loglik)))
  expect_equal(a$Df[2:3], c(1, 1))
})

test_that("confidence intervals of predictions are arcs on the angle scale", {
  d <- reg_data(60, seed = 16)
  f0 <- vm_reg(y ~ 1, data = d)
  ci <- confint(f0, level = 0.9)
  pm <- predict(f0, type = "response", interval = "confidence", level = 0.9)
  pk <- predict(f0, type = "kappa", interval = "confidence", level = 0.9)
  expect_equal(unname(pm[1, c("lwr", "upr")]), unname(ci[1, ]))
  expect_equal(unname(pk[1, c("lwr", "upr")]), unname(exp(ci[2, ])))
  # Near the edge the arc wraps: lwr > upr on (-pi, pi].
  d$y <- d$y - d$y[1] + pi - 0.01
  f <- vm_reg(y ~ x, data = d, units = "radians")
  p <- predict(f, type = "mu", se.fit = TRUE, interval = "confidence")
  half <- qnorm(0.975) * p$se.fit
  expect_equal(unname(wrap_ref(p$fit[, "upr"] - p$fit[, "fit"])), unname(half))
  expect_equal(unname(wrap_ref(p$fit[, "fit"] - p$fit[, "lwr"])), unname(half))
  expect_error(predict(f, type = "link", interval = "confidence"), "Intervals")
})

test_that("plots thin large samples and draw factor strips", {
  set.seed(17)
  n <- 5000
  d <- data.frame(g = factor(sample(c("a", "b", "c"), n, TRUE)), x = rnorm(n))
  d$y <- rvm(n, c(a = 0, b = 2, c = -2.8)[as.character(d$g)] + 2 * atan(0.5 * d$x), 4)
  f <- vm_reg(y ~ g + x, data = d)
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  expect_no_error(plot(f, covariate = "g"))
  expect_no_error(plot(f, max_points = 500))
  grDevices::dev.off()
  expect_gt(file.size(file), 0)
  unlink(file)
  expect_error(plot(f, covariate = "zz"), "`covariate` must name a numeric or factor variable")
})

test_that("the likelihood's unbounded direction is noted where it bears on the fit", {
  has_note <- function(f) any(grepl("no maximum", f$notes))
  # A correctly specified model: no observation dominates, no note (the
  # general fact is in the help page).
  set.seed(31)
  d <- data.frame(x = rnorm(40), g = gl(4, 10))
  d$y <- 0.3 + 2 * atan(0.5 * d$x) + qvm(runif(40), 0, exp(1 + 0.3 * d$x))
  f <- vm_reg(y ~ x, kappa = ~ x, data = d)
  expect_false(has_note(f))
  expect_true(f$converged)
  # The unbounded direction all the same: the location through the
  # observation with the largest x, its kappa 1e40 and every other kappa
  # below e^-50 (a member of the model) beat the fit.
  j <- which.max(d$x)
  slope <- (log(1e40) + 50) / (d$x[j] - max(d$x[-j]))
  k <- exp(log(1e40) + slope * (d$x - d$x[j]))
  expect_gt(sum(dvm(d$y, d$y[j], k, log = TRUE)), f$loglik)
  expect_false(has_note(vm_reg(y ~ x, kappa = ~ g, data = d)))
  # One observation far out in the covariate takes most of the information
  # on the concentration: noted, naming it.
  set.seed(1)
  d <- data.frame(x = c(rnorm(29), 6))
  d$y <- 0.3 + 2 * atan(0.5 * d$x) + qvm(runif(30), 0, exp(1 + 0.3 * d$x))
  f <- vm_reg(y ~ x, kappa = ~ x, data = d)
  expect_true(f$converged)
  expect_match(f$notes, "^Observation 30 alone carries", all = FALSE)
})

test_that("an interior maximum is the fit, not a climb to infinite concentration", {
  # A random model where one start climbs towards kappa_i = Inf at the
  # observation with the largest x2 (log-likelihood -174.5 where it stops)
  # while the others reach the interior maximum; BFGS from the truth on the
  # log-likelihood written out independently finds the same maximum.
  set.seed(32); n <- 112; x1 <- rnorm(n); x2 <- rnorm(n)
  beta <- c(runif(1, -3, 3), rnorm(2, 0, 2)); g <- c(runif(1, -1, 3), rnorm(1, 0, 0.5))
  y <- beta[1] + 2 * atan(beta[2] * x1 + beta[3] * x2) +
    qvm(runif(n), 0, exp(g[1] + g[2] * x2))
  f <- vm_reg(y ~ x1 + x2, kappa = ~ x2, data = data.frame(y, x1, x2))
  nll <- function(p) -ll_direct(y, p[1] + 2 * atan(p[2] * x1 + p[3] * x2),
                                exp(p[4] + p[5] * x2))
  o <- optim(c(beta, g), nll, method = "BFGS",
             control = list(reltol = 1e-14, maxit = 2000))
  expect_true(f$converged)
  expect_equal(f$loglik, -o$value, tolerance = 1e-8)
  expect_equal(unname(coef(f)), o$par, tolerance = 1e-4)
  expect_true(all(is.finite(vcov(f))))
  expect_lt(max(f$fitted_kappa), 100)
  # The climb set aside is in the table of optima, and in a note.
  expect_true(any(!f$optima$converged & f$optima$loglik > f$loglik + 10))
  expect_match(f$notes, sprintf("no maximum.*number %d.*best interior maximum",
                                which.max(x2)), all = FALSE)
  expect_false(any(grepl("exceeds 1e15|not positive definite", f$notes)))
  expect_output(print(summary(f)), "climbs ran towards infinite")
})

test_that("the search on a subsample shows progress on request and changes nothing", {
  d <- reg_data(150, seed = 33)
  ctl <- vm_reg_control(screen_n = 100)
  f0 <- vm_reg(y ~ x, kappa = ~ z, data = d, control = ctl, progress = FALSE)
  out <- capture.output(
    msg <- capture.output(f1 <- vm_reg(y ~ x, kappa = ~ z, data = d,
                                       control = ctl, progress = TRUE),
                          type = "message"))
  expect_identical(coef(f1), coef(f0))
  expect_identical(f1$search$subsample, 100L)
  expect_error(vm_reg(y ~ x, data = d, progress = NA), "`progress` must be TRUE or FALSE")
})

test_that("a climb stopped short on its way to infinite concentration is set aside", {
  # n = 30 (a random Fisher-Lee model with log kappa linear in x1): one
  # start ends unconverged with the observation of the largest x1 carrying
  # nearly all the information on gamma, above the interior maximum that
  # the others reach.
  d <- data.frame(
    y = c(0x1.aab71cd946655p+0, -0x1.166131403061p-2, 0x1.5b288e51eda16p+1,
           -0x1.29ab46f883342p+1, 0x1.e6a14b7b215fcp+1, 0x1.dcb477b4c0c82p+1,
           0x1.00eb20f62d172p-2, 0x1.39387f49bdfb7p-1, 0x1.1ab952cbbe44ep+1,
           -0x1.544200c521604p+1, 0x1.13edb0b04b094p+1, -0x1.ec26f5abd58e7p-1,
           0x1.ead5700e4b737p+1, -0x1.d12e744ceeb7cp-2, -0x1.ea66ed8ebe953p+1,
           0x1.c2f55a84863dap+0, 0x1.043135ebe9fd8p+1, 0x1.14895eacf85b2p-3,
           0x1.e1db09f89e14p+0, 0x1.1dbef161bd23p-3, 0x1.1a3e1ea215ea2p+2,
           0x1.7469e0d3ddf7p+1, -0x1.5f817c9da72d3p+1, -0x1.926581a1d02fcp-2,
           -0x1.44b63e5a7ee3cp-3, -0x1.0efb281a1262ap+1, 0x1.2e4d4286fc85cp+0,
           -0x1.e3402d655607bp+0, -0x1.bcf6ab0b41fd8p+0, 0x1.39ae3a7208dabp+1),
    x1 = c(0x1.c51e1ca50e495p-1, -0x1.2cef9face2bfcp+0, 0x1.4bbde8d3fdf9p-4,
            0x1.9004388ebaf61p-5, 0x1.869ee0b3f3117p-1, 0x1.123e585437a2fp+1,
            0x1.90f41865cb534p-4, -0x1.0a20b2a5fc884p-3, 0x1.3564558661ad7p-2,
            -0x1.8b49c63d52093p+0, 0x1.537451cbb6cf3p-4, -0x1.1152d923a6d6p-1,
            0x1.abc4ca4e7d951p+0, -0x1.e852a0c82c949p+0, -0x1.e34d50db956b7p-1,
            -0x1.5afb1b13fd9b1p-2, 0x1.146648d2a3575p+0, 0x1.eb2ba1a80556dp-7,
            0x1.0a42851959842p+1, -0x1.1022a1c108fd3p+0, 0x1.2f2b82d10fb3dp-1,
            0x1.43827cdf735cp-1, -0x1.f03529c1e9c0ap-1, 0x1.823a7abcb7ca5p-2,
            -0x1.ceac3bf773de9p-2, 0x1.1179ddcc13cdfp-3, -0x1.4e8b69877abfep-1,
            -0x1.3ace3749f8484p+0, -0x1.791423e45588bp-1, 0x1.d8110f9077717p-4),
    x2 = c(-0x1.f58325da52894p-1, -0x1.c45db12aebe92p+0, -0x1.710c7df9b182ap+0,
            0x1.3453412993f77p+1, -0x1.c62c1eb601625p+0, 0x1.4ff9707bc184bp-1,
            -0x1.196c38ce076d3p-2, -0x1.4ac9c64e6644fp+0, -0x1.e39afca570359p-3,
            0x1.cf5e36d7fd9ecp+0, 0x1.ea2f4d2b0d226p-1, -0x1.ced2bb8f7d471p-3,
            -0x1.1350c49227578p-3, -0x1.a80fc37c5419fp+0, 0x1.6d30aed1abc91p-4,
            -0x1.23f8b1393b9cep+0, -0x1.91ff5018bc86cp-2, -0x1.a464fc432e75ap-2,
            0x1.745a292eb1929p+0, -0x1.185f9b09ee856p-2, -0x1.fbaf68f1e6f4fp-1,
            -0x1.32963d75ae5f5p+1, 0x1.0e1ae552c36a6p-1, -0x1.7a73d20f412c9p-4,
            0x1.464ca0c4aa983p-2, 0x1.735a77e14b85bp+0, 0x1.3fa081516478dp-1,
            -0x1.2dbbb985aebc6p-2, -0x1.234170880f034p-1, -0x1.b0fa6e6cf2feep-2))
  f <- vm_reg(y ~ x1 + x2, kappa = ~ x1, data = d)
  expect_true(f$converged)
  expect_true(f$degenerate)
  conv <- f$optima$converged
  expect_equal(f$loglik, max(f$optima$loglik[conv]), tolerance = 1e-10)
  expect_true(any(!conv & f$optima$loglik > f$loglik + 1))
  expect_match(f$notes, sprintf("number %d", which.max(d$x1)), all = FALSE)
  # A maximum: BFGS on the log-likelihood written out independently, from
  # the estimate, gains nothing.
  nll <- function(p) -ll_direct(d$y, p[1] + 2 * atan(p[2] * d$x1 + p[3] * d$x2),
                                exp(p[4] + p[5] * d$x1))
  o <- optim(unname(coef(f)), nll, method = "BFGS",
             control = list(reltol = 1e-14, maxit = 2000))
  expect_lt(-o$value - f$loglik, 1e-7)
  expect_true(all(is.finite(vcov(f))))
})
