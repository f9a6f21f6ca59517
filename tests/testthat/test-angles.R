# Angles as users hold them: circular objects (units, zero, rotation) and
# plain numbers with `units =`, in and out of the distribution functions,
# vm_fit() and vm_reg().

full_turn <- function(units) c(radians = 2 * pi, degrees = 360, hours = 24)[[units]]

# Difference of two angles in `units`, wrapped to half a turn either side.
turn_diff <- function(a, b, units) {
  h <- full_turn(units)
  d <- (as.numeric(a) - as.numeric(b)) %% h
  pmin(d, h - d)
}

# The circular data sets with a von Mises-like sample: degrees, radians and
# hours, counter-clockwise from east and clockwise from north.
circular_samples <- function() {
  e <- new.env()
  utils::data(list = c("fisherB1c", "fisherB3c", "fisherB4c", "fisherB7c", "fisherB9c", "fisherB11c",
                       "fisherB12c", "fisherB18c", "fisherB20c", "ncfrog",
                       "wind", "pigeons"),
              package = "circular", envir = e)
  ctrl <- e$pigeons$bearing[e$pigeons$treatment == "c"]
  list(
    fisherB1c = e$fisherB1c,
    fisherB3c = e$fisherB3c, fisherB4c = e$fisherB4c,
    fisherB7c = e$fisherB7c,
    fisherB9c = e$fisherB9c, fisherB11c = e$fisherB11c,
    fisherB12c = e$fisherB12c, fisherB18c = e$fisherB18c$theta,
    fisherB20c = e$fisherB20c$theta, ncfrog = e$ncfrog,
    ncfrog_rad = e$ncfrog.rad,
    wind = circular::circular(e$wind, units = "radians", template = "none"),
    pigeons = circular::circular(ctrl, units = "degrees",
                                 template = "geographics"))
}

test_that("vm_fit and the distribution functions agree with circular on its data sets", {
  skip_if_not_installed("circular")
  samples <- circular_samples()
  expect_gte(length(samples), 10L)
  units_seen <- character()
  for (nm in names(samples)) {
    x <- samples[[nm]]
    x <- x[!is.na(x)]
    cp <- attr(x, "circularp")
    units <- cp$units
    units_seen <- c(units_seen, units)
    scale <- c(radians = 1, degrees = pi / 180, hours = pi / 12)[[units]]
    fit <- vm_fit(x)
    ref <- circular::mle.vonmises(x, bias = FALSE)
    # mu in the object's units and frame.
    expect_lt(turn_diff(coef(fit)[["mu"]], ref$mu, units) * scale, 1e-6,
              label = nm)
    # kappa: circular's A1inv() is an approximation, so the reference is
    # the exact root of circular's A1() at circular's mean resultant length.
    rho <- circular::rho.circular(x)
    k_ref <- stats::uniroot(function(k) circular::A1(k) - rho, c(1e-8, 500),
                            tol = 1e-13)$root
    expect_equal(coef(fit)[["kappa"]], k_ref, tolerance = 1e-6, info = nm)

    mu <- ref$mu
    kap <- coef(fit)[["kappa"]]
    # dvm: per radian, as circular gives it, at the data themselves.
    expect_equal(dvm(x, mu, kap), circular::dvonmises(x, mu, kap),
                 tolerance = 1e-12, info = nm)
    expect_false(inherits(dvm(x, mu, kap), "circular"))
    # qvm: the same units and frame. circular measures probabilities
    # counter-clockwise in the standard frame whatever the rotation; ondrel
    # in the frame's own sense, so a clockwise frame swaps p and 1 - p.
    p <- c(0.05, 0.3, 0.5, 0.9)
    pc <- if (identical(cp$rotation, "clock")) 1 - p else p
    q <- qvm(p, mu, kap)
    qc <- circular::qvonmises(pc, mu, kap)
    expect_s3_class(q, "circular")
    expect_identical(attr(q, "circularp")[c("units", "zero", "rotation")],
                     attr(qc, "circularp")[c("units", "zero", "rotation")])
    expect_lt(max(turn_diff(q, qc, units) * scale), 1e-6)
    # pvm: the same as on the angles converted by hand to radians of the
    # frame; it inverts qvm.
    expect_equal(pvm(x, mu, kap),
                 pvm(as.numeric(x) * scale, as.numeric(mu) * scale, kap),
                 tolerance = 1e-14, info = nm)
    expect_equal(pvm(q, mu, kap), p, tolerance = 1e-9, info = nm)
  }
  expect_true(all(c("radians", "degrees", "hours") %in% units_seen))
})

test_that("rvm draws in the units and frame of mu, distributed as circular's", {
  skip_if_not_installed("circular")
  frames <- list(
    list(units = "degrees", template = "geographics"),
    list(units = "hours", template = "clock24"),
    list(units = "radians", template = "none"))
  for (f in frames) {
    mu <- circular::circular(c(degrees = 350, hours = 23, radians = 3)[[f$units]],
                             units = f$units, template = f$template)
    set.seed(1)
    a <- rvm(4000, mu, 2)
    set.seed(2)
    b <- circular::rvonmises(4000, mu, 2)
    expect_s3_class(a, "circular")
    expect_identical(attr(a, "circularp")[c("units", "zero", "rotation")],
                     attr(b, "circularp")[c("units", "zero", "rotation")])
    # Both samples' deviations from mu, wrapped, have one distribution.
    h <- full_turn(f$units)
    dev <- function(s) (as.numeric(s) - as.numeric(mu) + h / 2) %% h - h / 2
    expect_gt(suppressWarnings(stats::ks.test(dev(a), dev(b)))$p.value, 1e-3)
  }
})

test_that("units, zero and rotation for plain numbers follow the circular rule", {
  x <- c(10, 80, 100, 350)
  cd <- structure(x, class = c("circular", "numeric"),
                  circularp = list(type = "angles", units = "degrees",
                                   template = "geographics", modulo = "asis",
                                   zero = pi / 2, rotation = "clock"))
  expect_equal(dvm(x, 90, 2, units = "degrees"), dvm(x * pi / 180, pi / 2, 2))
  expect_equal(dvm(cd, 90, 2), dvm(x, 90, 2, units = "degrees"))
  # The issue's examples.
  expect_equal(dvm(structure(85, class = c("circular", "numeric"),
                             circularp = attr(cd, "circularp")), 0, 1),
               exp(cos(85 * pi / 180)) / (2 * pi * besselI(1, 0)))
  q <- qvm(0.5, mu = 90, kappa = 1, units = "degrees")
  expect_equal(q, 90)
  expect_false(inherits(q, "circular"))
  expect_equal(qvm(0.25, 6, 3, units = "hours"), qvm(0.25, pi / 2, 3) * 12 / pi)
  set.seed(3)
  r <- rvm(200, mu = 90, kappa = 100, units = "degrees")
  expect_lt(abs(mean(r) - 90), 2)
  # template = "geographics" is degrees, clockwise from north.
  f1 <- vm_fit(x, template = "geographics")
  f2 <- vm_fit(cd)
  expect_equal(coef(f1), coef(f2))
  expect_identical(f1$frame$rotation, "clock")
  # Clashing frames are an error naming both.
  rad <- structure(1, class = c("circular", "numeric"),
                   circularp = list(type = "angles", units = "radians",
                                    template = "none", modulo = "asis",
                                    zero = 0, rotation = "counter"))
  expect_error(dvm(cd, rad, 1), "`x` \\(degrees, clockwise from north\\) and `mu` \\(radians\\)")
  expect_error(vm_fit(cd, units = "radians"), "`units`.*`y`")
  expect_error(pvm(cd, 0, 1, rotation = "counter"), "`rotation`.*`q`")
  expect_error(vm_fit(x, template = "compass"), "`template`")
  expect_error(rvm(2, 0, 1, units = "grad"), "`units`")
  # circular's type "directions" is read as the angles it holds.
  dirs <- structure(x, class = c("circular", "numeric"),
                    circularp = list(type = "directions", units = "degrees",
                                     template = "none", modulo = "asis",
                                     zero = 0, rotation = "counter"))
  expect_equal(coef(vm_fit(dirs)), coef(vm_fit(x, units = "degrees")))
})

test_that("vm_fit results come back in the data's units and frame", {
  skip_if_not_installed("circular")
  x <- circular::circular(c(10, 20, 355, 5, 30, 340, 15), units = "degrees",
                          template = "geographics", modulo = "2pi")
  f <- vm_fit(x)
  r <- as.numeric(x) * pi / 180
  g <- vm_fit(r)
  # mu in degrees clockwise from north, reduced as the data's modulo says.
  expect_equal(coef(f)[["mu"]], (coef(g)[["mu"]] * 180 / pi) %% 360)
  expect_equal(coef(f)[["kappa"]], coef(g)[["kappa"]])
  expect_equal(vcov(f)[1, 1], vcov(g)[1, 1] * (180 / pi)^2)
  expect_equal(residuals(f), residuals(g) * 180 / pi)
  expect_equal(c(logLik(f)), c(logLik(g)))
  s <- simulate(f, 2, seed = 1)
  expect_s3_class(s[[1]], "circular")
  expect_identical(attr(s[[1]], "circularp")$units, "degrees")
  expect_output(print(f), "Angles in degrees, clockwise from north")
  expect_output(print(summary(f)), "Angles in degrees, clockwise from north")
  # A fixed mu is read in the data's frame.
  expect_equal(vm_fit(x, mu = 0)$loglik, vm_fit(r, mu = 0)$loglik)
  # Sufficient statistics (radians counter-clockwise from east) in a
  # clockwise frame: the same fit as the angles.
  st <- vm_stats(pi / 2 - r)
  fs <- vm_fit(st, template = "geographics")
  expect_equal(coef(fs)[["mu"]] %% 360, coef(f)[["mu"]], tolerance = 1e-12)
})

test_that("intervals for the mean direction turn with the data", {
  skip_if_not_installed("circular")
  y <- as.numeric(circular_samples()$fisherB12c) * pi / 180
  f0 <- vm_fit(y)
  mu0 <- f0$coefficients[["mu"]]
  se0 <- 1 / sqrt(15 * coef(f0)[["kappa"]] * bessel_ratio(coef(f0)[["kappa"]]))
  # The issue's example: mu_hat -+ z SE across pi, not [-0.138, 3.111].
  expect_equal(unname(confint(f0, "mu", method = "wald")[1, ]),
               mu0 + c(-1, 1) * stats::qnorm(0.975) * se0, tolerance = 1e-12)
  # Rotations that carry mu_hat (about 3.0) across +-pi and back.
  rot <- c(-pi, -3.2, -2, -0.5, 0.1, 0.2, 0.5, 2, 3.5, 6)
  for (method in c("wald", "profile")) {
    ci0 <- confint(f0, "mu", method = method)[1, ]
    for (a in rot) {
      f <- vm_fit((y + a + pi) %% (2 * pi) - pi)
      mu <- f$coefficients[["mu"]]
      ci <- confint(f, "mu", method = method)[1, ]
      expect_lt(turn_diff(mu, mu0 + a, "radians"), 1e-12)
      expect_equal(unname(ci - mu), unname(ci0 - mu0), tolerance = 1e-7,
                   info = paste(method, a))
    }
    # The same arc in degrees, and mirrored in a clockwise frame.
    deg <- circular::circular(y * 180 / pi, units = "degrees")
    expect_equal(unname(confint(vm_fit(deg), "mu", method = method)[1, ]),
                 unname(ci0) * 180 / pi, tolerance = 1e-7)
    geo <- circular::circular(90 - y * 180 / pi, units = "degrees",
                              template = "geographics")
    fg <- vm_fit(geo)
    cg <- confint(fg, "mu", method = method)[1, ]
    expect_equal(unname(cg - coef(fg)[["mu"]]),
                 rev(-unname(ci0 - mu0)) * 180 / pi, tolerance = 1e-7)
  }
})

test_that("vm_reg's intervals for mu0 turn with the responses", {
  set.seed(5)
  n <- 60
  x <- rnorm(n)
  y <- rvm(n, 3 + 2 * atan(0.5 * x), 4)
  wrap <- function(a) (a + pi) %% (2 * pi) - pi
  f0 <- vm_reg(y ~ x)
  for (a in c(-pi, -2, 0.3, 3)) {
    f <- vm_reg(wrap(y + a) ~ x)
    expect_lt(turn_diff(coef(f)[[1]], coef(f0)[[1]] + a, "radians"), 1e-8)
    for (m in c("wald", "profile")) {
      expect_equal(unname(confint(f, "(Intercept)", method = m)[1, ] - coef(f)[[1]]),
                   unname(confint(f0, "(Intercept)", method = m)[1, ] - coef(f0)[[1]]),
                   tolerance = 1e-7, info = paste(m, a))
    }
  }
})

test_that("vm_reg fits circular responses in their frame and names it", {
  skip_if_not_installed("circular")
  e <- new.env()
  utils::data("fisherB18c", package = "circular", envir = e)
  d <- e$fisherB18c
  f <- vm_reg(theta ~ x, data = d)
  # By hand: degrees clockwise from north to radians, in the same frame...
  h1 <- vm_reg(theta ~ x, data = data.frame(theta = as.numeric(d$theta) * pi / 180,
                                            x = d$x))
  expect_equal(coef(f), coef(h1), tolerance = 1e-8)
  # ... and counter-clockwise from east: the same fit, the frame mirrored.
  h2 <- vm_reg(theta ~ x, data = data.frame(theta = pi / 2 - as.numeric(d$theta) * pi / 180,
                                            x = d$x))
  cf <- coef(f)
  expect_equal(unname(coef(h2)), unname(c(pi / 2 - cf[1], -cf[2], cf[3])),
               tolerance = 1e-6)
  expect_equal(c(logLik(f)), c(logLik(h2)), tolerance = 1e-10)
  # Fitted and predicted mean directions in the response's frame, residuals
  # in its units.
  fm <- fitted(f)
  expect_s3_class(fm, "circular")
  expect_identical(attr(fm, "circularp")$rotation, "clock")
  # (in degrees reduced to [0, 360))
  expect_lt(max(turn_diff(fm, unname(fitted(h1)) * 180 / pi, "degrees")), 1e-6)
  expect_true(all(fm >= 0 & fm < 360))
  expect_equal(as.numeric(predict(f, type = "mu")), as.numeric(fm))
  expect_equal(unname(residuals(f)), unname(residuals(h1)) * 180 / pi,
               tolerance = 1e-8)
  expect_output(print(f), "degrees, clockwise from north")
  expect_output(print(summary(f)), "degrees, clockwise from north")
})

test_that("printouts: one number of digits, NA for an undefined location SE, one sign", {
  y <- c(2.9, 3.1, 3.3, 2.7, 3.0, 3.2, 2.6)
  out <- capture.output(print(vm_fit(y), digits = 5))
  est <- strsplit(trimws(out[grep("^ *[-0-9]", out)]), " +")[[1]]
  expect_length(est, 2L)
  expect_true(all(nchar(gsub("\\.", "", sub("^-?0*\\.?0*", "", est))) == 5L))
  # Evenly spread angles: no mean direction.
  u <- seq(0, 2 * pi, length.out = 21)[-21]
  fu <- vm_fit(u)
  so <- capture.output(print(summary(fu)))
  expect_match(so[grep("^mu ", so)], "NA$")
  expect_true(any(grepl("no mean direction", so)))
  expect_false(any(grepl("e\\+1[0-9]", so[grep("^mu ", so)])))
  expect_true(any(grepl("no mean direction", capture.output(print(fu)))))
  set.seed(1)
  big <- capture.output(print(summary(vm_fit(rvm(2000, 1, 5)))))
  expect_true(any(grepl("p-value < 2.2e-16", big, fixed = TRUE)))
  expect_false(any(grepl("= <", big, fixed = TRUE)))
  # vmf: standard errors with significant digits at a million draws.
  set.seed(2)
  fv <- vmf_fit(rvmf(1e6, c(0, 0, 1), 5))
  sv <- capture.output(print(summary(fv), digits = 3))
  se <- sapply(strsplit(trimws(sv[grep("^(mu[0-9]+|kappa) +[-0-9]", sv)]), " +"), `[`, 3)
  expect_false(any(as.numeric(se) == 0))
  expect_true(all(nchar(gsub("^0\\.0*|\\.|e.*$", "", se)) == 3L))
})

test_that("each kind of plot draws to a file", {
  skip_if_not_installed("circular")
  samples <- circular_samples()
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  on.exit(grDevices::dev.off(), add = TRUE)
  for (nm in c("pigeons", "fisherB1c", "wind")) {
    f <- vm_fit(samples[[nm]])
    expect_invisible(plot(f, which = c("circle", "rose", "linear")))
    expect_invisible(plot(f, which = "circle", stack = FALSE))
  }
  set.seed(4)
  expect_invisible(plot(vmf_fit(rvmf(300, c(1, 1, 1) / sqrt(3), 4))))
  expect_invisible(plot(vmf_fit(rvmf(300, c(1, 0, 0, 0, 0), 20))))
  e <- new.env()
  utils::data("fisherB18c", package = "circular", envir = e)
  expect_invisible(plot(vm_reg(theta ~ x, data = e$fisherB18c)))
  expect_error(plot(vmf_fit(list(n = 10, resultant = c(5, 1, 0)))), "sample")
})

test_that("the circle plot puts the fitted density's peak at the mean direction on the page", {
  # Bearings around 30 degrees: on a compass page (north up, clockwise) the
  # peak points at 90 - 30 = 60 degrees counter-clockwise from east.
  f <- vm_fit(c(20, 25, 30, 35, 40, 28, 32), template = "geographics")
  band <- density_band(f)
  peak <- band$page[which.max(band$r)]
  expect_lt(abs(wrap_to_pi(peak - (pi / 2 - coef(f)[["mu"]] * pi / 180))), 0.01)
  expect_lt(abs(coef(f)[["mu"]] - 30), 0.5)
})

test_that("the link scale of mu is tan(mu / 2) in radians whatever the units", {
  set.seed(41)
  y <- rvm(50, 1, 3)
  fr <- vm_fit(y)
  fd <- vm_fit(y * 180 / pi, units = "degrees")
  expect_equal(vcov(fd, "link"), vcov(fr, "link"), tolerance = 1e-12)
  expect_equal(vcov(fd)[["mu", "mu"]], vcov(fr)[["mu", "mu"]] * (180 / pi)^2,
               tolerance = 1e-12)
})

