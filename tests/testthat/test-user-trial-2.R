# Faults met by a second user trial of the fitted-model verbs. Expected
# values come from closed forms on the raw numbers (the concentration by
# uniroot() on besselI(), standard errors from the expected information),
# from a single fit of a group's angles in memory, or from what a plot
# was asked to draw.

# Concentration and expected-information standard errors (mu in radians,
# kappa) of a von Mises sample, by hand.
hand_fit <- function(r) {
  n <- length(r)
  C <- sum(cos(r))
  S <- sum(sin(r))
  rbar <- sqrt(C^2 + S^2) / n
  A <- function(k) besselI(k, 1) / besselI(k, 0)
  k <- uniroot(function(k) A(k) - rbar, c(1e-6, 50), tol = 1e-13)$root
  Ap <- 1 - A(k) / k - A(k)^2
  c(mu = atan2(S, C), kappa = k, se_mu = sqrt(1 / (n * k * A(k))),
    se_kappa = sqrt(1 / (n * Ap)))
}

trial_groups <- function() {
  a <- c(180, 142, 46, 124, 26, 12, 348, 52, 47, 342, 10, 300)
  b <- c(220, 250, 200, 190, 260, 240, 300, 215, 230, 170)
  list(a = a, b = b)
}

grouped_stats <- function(y, units = "degrees") {
  r <- lapply(y, function(v) v * pi / 180)
  st <- new_vm_stats(lengths(r), vapply(r, function(v) sum(cos(v)), 0),
                     vapply(r, function(v) sum(sin(v)), 0),
                     nobs = lengths(r))
  st$groups <- data.frame(g = names(y))
  st$frame <- angle_frame(list(), units = units)
  st
}

test_that("fits of groups answer summary, confint, vcov and plot", {
  y <- trial_groups()
  st <- grouped_stats(y)
  fit <- vm_fit(st)
  # Was: summary() of both stopped in summary.default() ("length of
  # 'dimnames' [1] not equal to array extent").
  out <- capture.output(print(summary(fit)))
  expect_true(any(grepl("Total log-likelihood", out)))
  expect_true(any(grepl("rbar", out)))
  expect_true(any(grepl("by g", capture.output(print(summary(st))))))
  # Was: "no applicable method for 'vcov'". The Wald limits by hand.
  ci <- confint(fit)
  expect_identical(rownames(ci), c("a:mu", "a:kappa", "b:mu", "b:kappa"))
  expect_identical(colnames(ci), c("2.5 %", "97.5 %"))
  z <- qnorm(0.975)
  for (g in names(y)) {
    h <- hand_fit(y[[g]] * pi / 180)
    mu <- (h[["mu"]] * 180 / pi) %% 360
    half <- z * h[["se_mu"]] * 180 / pi
    expect_equal(unname(ci[paste0(g, ":mu"), ]), mu + c(-half, half),
                 tolerance = 1e-9)
    expect_equal(unname(ci[paste0(g, ":kappa"), ]),
                 h[["kappa"]] * exp(c(-1, 1) * z * h[["se_kappa"]] / h[["kappa"]]),
                 tolerance = 1e-8)
  }
  expect_identical(rownames(confint(fit, "kappa", level = 0.9)),
                   c("a:kappa", "b:kappa"))
  expect_error(confint(fit, method = "profile"), "fit a group alone")
  expect_error(confint(fit, method = "bogus"), "`method`")
  expect_error(confint(fit, "rho"), "`parm`")
  # vcov(): block diagonal, each block that of the group's fit in memory.
  v <- vcov(fit)
  expect_identical(dim(v), c(4L, 4L))
  for (i in 1:2) {
    one <- vcov(vm_fit(y[[i]], units = "degrees"))
    j <- c(2 * i - 1, 2 * i)
    expect_equal(unname(v[j, j]), unname(one), tolerance = 1e-9)
  }
  expect_equal(v[1:2, 3:4], matrix(0, 2, 2), ignore_attr = TRUE)
  # Was: an error of xy.coords(); now a message that says what to do.
  expect_error(plot(fit), "plot\\(\\) of fits of groups is not defined")
})

test_that("statistics of partitions take a template", {
  skip_on_cran()
  y <- trial_groups()
  d <- data.frame(g = rep(names(y), lengths(y)), h = unlist(y))
  cd <- local_partitions(d, 2L)
  on.exit(stop_partitions(cd))
  # Was: "`template` is not taken by vm_stats() of partitions".
  st <- vm_stats(cd, "h", by = "g", template = "geographics")
  fit <- vm_fit(st)
  expect_identical(fit$frame$rotation, "clock")
  for (i in 1:2) {
    # A bearing b (clockwise from north) is the angle pi/2 - b.
    h <- hand_fit(pi / 2 - y[[i]] * pi / 180)
    expect_equal(coef(fit)[i, "mu"], (90 - h[["mu"]] * 180 / pi) %% 360,
                 tolerance = 1e-9)
    expect_equal(coef(fit)[i, "kappa"], h[["kappa"]], tolerance = 1e-8)
  }
  expect_error(vm_stats(cd, "h", template = "nowhere"), "`template`")
})

test_that("a regression plot draws each response next to its fitted value", {
  # Hours that climb past 12 h: the responses just past noon belong next
  # to the curve, not at the bottom of the page (the plot's y is in
  # radians of the frame, -pi to pi being -12 to 12 h).
  t <- c(0.5, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 21, 22, 23)
  h <- 2 + 0.5 * t + c(0.3, -0.4, 0.2, -0.1, 0.5, -0.3, 0.1, 0.4, -0.2,
                      0.3, 1.2, 1.5, 1.8, 1.6)
  d <- data.frame(h = h %% 24, t = t)
  fit <- vm_reg(h ~ t, data = d, template = "clock24")
  res <- residuals(fit) * pi / 12
  expect_true(all(abs(res) < pi / 2))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  plot(fit)
  usr <- par("usr")
  # Was: ylim fixed at (-pi, pi], the late responses drawn near -12 h.
  drawn <- h * pi / 12
  expect_gt(usr[4], max(drawn))
  expect_gt(usr[3], -pi / 2)
  # A factor covariate: the strips hold their responses whole.
  g <- factor(rep(c("a", "b"), each = 6))
  hh <- c(11.2, 11.8, 12.4, 11.5, 12.9, 12.2, 1, 2, 1.5, 0.5, 1.2, 2.2)
  fit2 <- vm_reg(h ~ g, data = data.frame(h = hh %% 24, g = g),
                 template = "clock24")
  plot(fit2)
  expect_gt(par("usr")[4], 12.9 * pi / 12)
  # Levels at 23 h and 1 h sit 2 h apart on the page, not 22 h.
  g3 <- factor(rep(c("a", "b"), each = 5))
  h3 <- c(22.8, 23.1, 23.4, 22.9, 23.0, 0.8, 1.1, 1.3, 0.9, 1.0)
  fit3 <- vm_reg(h ~ g, data = data.frame(h = h3, g = g3), template = "clock24")
  plot(fit3)
  expect_lt(diff(par("usr")[3:4]), pi)
})

test_that("a mixture's printouts agree on its EM iterations", {
  skip_if_not_installed("circular")
  data(fisherB1c, package = "circular", envir = environment())
  set.seed(2)
  m <- suppressWarnings(vm_mix(fisherB1c, K = 2))
  its <- m$iterations
  pr <- capture.output(print(m))
  sm <- capture.output(print(summary(m)))
  expect_true(any(grepl(sprintf("^%d EM iterations", its), pr)))
  expect_true(any(grepl(sprintf("^%d EM iterations", its), sm)))
  if (isTRUE(m$converged)) {
    expect_false(any(grepl("iteration cap", c(pr, sm))))
  }
})

test_that("the summary of a fit with kappa held fixed calls it fixed", {
  x <- c(10, 20, 30, 40, 50)
  out <- capture.output(print(summary(vm_fit(x, kappa = 2, units = "degrees"))))
  # Was: "kappa is the plain MLE, biased upwards in small samples".
  expect_false(any(grepl("plain MLE", out)))
  expect_true(any(grepl("kappa held fixed", out)))
  out <- capture.output(print(summary(vm_fit(x, units = "degrees"))))
  expect_true(any(grepl("plain MLE", out)))
})

test_that("a mu with no direction has no Wald interval anywhere", {
  y <- c(0.3, 2.2, 4.4, 1.0, 5.6, 3.1, 0.9, 2.8, 4.0, 5.9)
  n <- length(y)
  f <- vm_fit(y, bias = TRUE)
  k <- coef(f)[["kappa"]]
  A <- if (k > 0) besselI(k, 1) / besselI(k, 0) else 0
  # The standard error of mu exceeds pi / 2 (or is infinite).
  expect_true(!is.finite(1 / sqrt(n * k * A)) || 1 / sqrt(n * k * A) > pi / 2)
  expect_true(is.na(summary(f)$natural["mu", 2L]))
  # Was: the whole circle, (-3.0, 21.0) in the data's units.
  expect_warning(ci <- confint(f, method = "wald"), "no mean direction")
  expect_true(all(is.na(ci["mu", ])))
  # The table of groups says the same.
  b <- c(0.1, 0.2, -0.1, 0.3, 0.05, -0.2)
  st <- new_vm_stats(c(n, 6), c(sum(cos(y)), sum(cos(b))),
                     c(sum(sin(y)), sum(sin(b))), nobs = c(n, 6))
  st$groups <- data.frame(g = c("a", "b"))
  gf <- vm_fit(st, bias = TRUE)
  tab <- as.data.frame(gf)[1L, ]
  expect_true(is.na(tab$se_mu) && is.na(tab$mu_low) && is.na(tab$mu_high))
  expect_true(all(is.na(confint(gf)["a:mu", ])))
  # kappa corrected to 0 here: its Wald interval is 0 to z SE on the
  # natural scale, SE = 1 / sqrt(n A'(0)) = sqrt(2 / n); was NaN above.
  if (k == 0) {
    want <- c(0, qnorm(0.975) * sqrt(2 / n))
    expect_equal(unname(ci["kappa", ]), want, tolerance = 1e-12)
    expect_equal(c(tab$kappa_low, tab$kappa_high), want, tolerance = 1e-12)
  }
  # The profile interval is defined, and the whole circle where the
  # likelihood-ratio statistic against uniformity, 2 n (k Rbar - log I0(k))
  # at the plain MLE, is below the chi-squared quantile.
  r <- hand_fit(y)
  rbar <- sqrt(sum(cos(y))^2 + sum(sin(y))^2) / n
  lr <- 2 * n * (r[["kappa"]] * rbar - log(besselI(r[["kappa"]], 0)))
  pci <- confint(vm_fit(y), "mu")
  expect_lt(lr, qchisq(0.95, 1))
  expect_equal(unname(diff(pci[1, ])), 2 * pi)
})

test_that("axes are labelled once, and their link scale is of the doubles", {
  deg <- c(10, 20, 200, 190, 15, 195, 30, 210, 25, 185)
  f <- vm_fit(deg, units = "degrees", axial = TRUE)
  out <- capture.output(print(summary(f)))
  link <- out[grepl("^Link scale", out)]
  expect_match(link, "doubled angles")
  # The link's mu is the doubled mean axis, in radians: tan(mu / 2).
  mu2 <- atan2(sum(sin(2 * deg * pi / 180)), sum(cos(2 * deg * pi / 180)))
  expect_equal(coef(f, "link")[[1L]], tan(mu2 / 2), tolerance = 1e-10)
  # Plot labels: "axis (degrees)", not "angle (degrees (axes))".
  labels_of <- function(expr) {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    grDevices::dev.control("enable")
    expr
    strings <- function(o) {
      if (is.character(o)) return(o)
      if (is.list(o) || is.pairlist(o)) unlist(lapply(as.list(o), strings))
    }
    strings(grDevices::recordPlot()[[1]])
  }
  lab <- labels_of(plot(f, which = "linear"))
  expect_true("axis (degrees)" %in% lab)
  expect_false(any(grepl("(axes))", lab, fixed = TRUE)))
  m <- vm_mix(deg, K = 1L, units = "degrees", axial = TRUE)
  lab <- labels_of(plot(m))
  expect_false(any(grepl("(axes))", lab, fixed = TRUE)))
})

test_that("fits of groups say which verbs they lack, and glance as a fit", {
  y <- trial_groups()
  fit <- vm_fit(grouped_stats(y))
  # Was: fitted() and residuals() NULL without a word, simulate() "no
  # applicable method".
  for (verb in list(fitted, residuals, simulate)) {
    expect_error(verb(fit), "not defined for fits of grouped statistics")
  }
  skip_if_not_installed("generics")
  one <- generics::glance(vm_fit(y$a, units = "degrees"))
  gl <- generics::glance(fit)
  expect_true(all(names(one) %in% names(gl)))
  for (nm in names(one)) {
    expect_equal(gl[[nm]][1L], one[[nm]], tolerance = 1e-9, info = nm)
  }
  # Per group AIC and BIC: -2 logLik + 2 * 2, + log(nobs) * 2.
  expect_equal(gl$BIC, -2 * gl$logLik + log(lengths(y)) * 2, ignore_attr = TRUE)
})

test_that("mixtures treat parameters held fixed as a single fit does", {
  set.seed(17)
  y <- rvm_mix(60, mu = c(-2, 1), kappa = c(10, 10), pi = c(0.5, 0.5))
  fk <- vm_mix(y, K = 2, kappa = 10)
  # Was: standard errors 0 and intervals (10, 10) for the kappa given.
  out <- capture.output(print(summary(fk)))
  expect_true(any(grepl("10.00  \\(fixed\\)", out)))
  ci <- confint(fk)
  expect_true(all(is.na(ci[c("kappa1", "kappa2"), ])))
  expect_false(anyNA(ci[c("pi1", "mu1", "mu2"), ]))
  single <- confint(vm_fit(y, kappa = 10))
  expect_true(all(is.na(single["kappa", ])))
  skip_if_not_installed("generics")
  td <- generics::tidy(fk)
  expect_true(all(is.na(td$std.error[td$term == "kappa"])))
  expect_false(anyNA(td$std.error[td$term != "kappa"]))
})

test_that("the summary of a von Mises-Fisher mixture shows its directions", {
  set.seed(8)
  X <- rbind(rvmf(15, c(0, 0, 1), 10), rvmf(15, c(1, 0, 0), 10))
  m <- vmf_mix(X, K = 2)
  out <- capture.output(print(summary(m)))
  # Was: the components' table without their mean directions.
  expect_equal(sum(grepl("^Mean direction [12]:", out)), 2L)
  expect_equal(sum(grepl("^Mean direction [12]:", capture.output(print(m)))), 2L)
})

test_that("choice arguments of the fitted-model verbs name themselves", {
  f <- vm_fit(c(0.1, 0.4, -0.2, 0.3, 0.0, 0.25))
  # Was: match.arg()'s "'arg' should be one of".
  expect_error(confint(f, method = "bogus"), '`method` must be "profile", "wald" or "boot"')
  expect_equal(confint(f, method = "w"), confint(f, method = "wald"))
  m <- vm_mix(c(rvm(12, 0, 8), rvm(12, 3, 8)), K = 2)
  expect_error(confint(m, method = "profile"), '`method` must be "wald" or "boot"')
  expect_error(predict(m, type = "bogus"), "`type`")
  d <- data.frame(t = seq(-1, 1, length.out = 12))
  d$y <- 1 + 2 * atan(d$t) + c(0.1, -0.2, 0.05, 0.3, -0.1, 0, 0.2, -0.3, 0.1,
                               -0.05, 0.15, -0.1)
  expect_error(fitted(vm_reg(y ~ t, data = d), type = "bogus"), "`type`")
})

test_that("mixture distribution functions take a template", {
  mu <- c(2, 14)
  k <- c(2, 8)
  w <- c(0.3, 0.7)
  p <- c(0.05, 0.3, 0.5, 0.9)
  # Was: "unused argument (template = ...)", as dvm_mix() takes it.
  q <- qvm_mix(p, mu, k, w, template = "clock24")
  expect_equal(pvm_mix(q, mu, k, w, template = "clock24"), p, tolerance = 1e-12)
  # Hours clockwise from north: the arc from -12 h is the arc of the angles
  # pi/2 - h pi/12 running clockwise; numerically, the mass of the density
  # (per radian) over the hours up to q, in radians.
  f <- function(h) dvm_mix(h, mu, k, w, template = "clock24") * pi / 12
  up <- ((q + 12) %% 24) - 12
  mass <- vapply(up, function(b) integrate(f, -12, b, rel.tol = 1e-12)$value, 0)
  expect_equal(mass, p, tolerance = 1e-8)
})

test_that("the bootstrap gives no interval for a mu with no direction", {
  y <- c(0.3, 2.2, 4.4, 1.0, 5.6, 3.1, 0.9, 2.8, 4.0, 5.9)
  f <- vm_fit(y, bias = TRUE)
  expect_true(is.na(summary(f)$natural["mu", 2L]))
  set.seed(1)
  # Was: a short arc from the scattered means of the resamples.
  expect_warning(ci <- confint(f, method = "boot", R = 49), "no mean direction")
  expect_true(all(is.na(ci["mu", ])))
})
