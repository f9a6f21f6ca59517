# One reading of angles: every function that takes angles reads them, its
# frame arguments and its "circular" objects the same way, warns the same
# way when the numbers do not fit their units, and gives angles back as
# users read them.

# A warning's message, or "" where there is none (the value is dropped).
warning_of <- function(expr) {
  msg <- ""
  withCallingHandlers(expr, warning = function(w) {
    msg <<- paste(msg, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  trimws(msg)
}

turn_of <- function(units) c(radians = 2 * pi, degrees = 360, hours = 24)[[units]]
circ_diff <- function(a, b, units) {
  h <- turn_of(units)
  d <- (as.numeric(a) - as.numeric(b)) %% h
  pmin(d, h - d)
}

test_that("plain numbers in degrees get the same warning from every fit and test", {
  set.seed(11)
  deg <- (rvm(40, 1, 2) %% (2 * pi)) * 180 / pi
  g <- rep(c("a", "b"), 20)
  calls <- list(
    vm_fit = function(...) vm_fit(deg, ...),
    vm_test = function(...) vm_test(deg, g, "kappa", ...),
    uniformity_test = function(...) uniformity_test(deg, ...),
    vm_gof = function(...) vm_gof(deg, ...),
    vm_mix = function(...) vm_mix(deg, K = 1L, ...),
    vm_stats = function(...) vm_stats(deg, ...),
    vm_reg = function(...) vm_reg(deg ~ 1, ...))
  for (nm in names(calls)) {
    expect_match(warning_of(calls[[nm]]()), "looks like degrees", info = nm)
    expect_identical(warning_of(calls[[nm]](units = "degrees")), "", info = nm)
    # Radians given as degrees: every value within 2 pi of 0.
    rad <- deg * pi / 180
    f <- switch(nm, vm_fit = vm_fit, uniformity_test = uniformity_test,
                vm_gof = vm_gof, vm_stats = vm_stats,
                vm_test = function(y, ...) vm_test(y, g, "kappa", ...),
                vm_mix = function(y, ...) vm_mix(y, K = 1L, ...),
                vm_reg = function(y, ...) vm_reg(y ~ 1, ...))
    expect_match(warning_of(f(rad, units = "degrees")), "looks like radians",
                 info = nm)
  }
  # Whole numbers near 0 in degrees are degrees.
  expect_identical(warning_of(vm_fit(c(-3, 1, 2, 4, 5), units = "degrees")), "")
})

test_that("the issue's cases: units, templates and frames reach every function", {
  skip_if_not_installed("circular")
  e <- new.env()
  utils::data("pigeons", "fisherB1c", "fisherB2c", package = "circular",
              envir = e)
  p <- e$pigeons
  # vm_test on bearings in degrees: the test of the angles in radians.
  # (The chi-squared p-value: the default bootstrap's floor is 1 / (B + 1).)
  by_hand <- vm_test(p$bearing * pi / 180, p$treatment, "kappa",
                     method = "lr")$p.value
  expect_equal(vm_test(p$bearing, p$treatment, "kappa", method = "lr",
                       units = "degrees")$p.value,
               by_hand, tolerance = 1e-12)
  expect_lt(by_hand, 1e-5)
  # vm_reg has units: the model of the same angles in radians.
  d <- data.frame(y = p$bearing, g = p$treatment)
  fr <- vm_reg(I(y * pi / 180) ~ g, data = d)
  fd <- vm_reg(y ~ g, data = d, units = "degrees")
  expect_equal(coef(fd), coef(fr), tolerance = 1e-8)
  expect_identical(fd$frame$units, "degrees")
  # template = works for every function as the frame it stands for.
  geo <- list(units = "degrees", zero = pi / 2, rotation = "clock")
  y <- p$bearing
  with_geo <- function(f, ...) do.call(f, c(list(...), geo))
  expect_equal(coef(vm_fit(y, template = "geographics")), coef(with_geo(vm_fit, y)))
  expect_equal(vm_test(y, p$treatment, template = "geographics")$estimate,
               with_geo(vm_test, y, p$treatment)$estimate)
  expect_equal(uniformity_test(y, template = "geographics")$statistic,
               uniformity_test(y, units = "degrees")$statistic)
  expect_equal(coef(vm_reg(y ~ g, data = d, template = "geographics")),
               coef(with_geo(vm_reg, y ~ g, data = d)))
  expect_equal(dvm(y, 10, 2, template = "geographics"), with_geo(dvm, y, 10, 2))
  set.seed(2)
  a <- vm_mix(y, K = 1L, template = "geographics")
  set.seed(2)
  b <- with_geo(vm_mix, y, K = 1L)
  expect_equal(a$mu, b$mu)
  # vm_stats of angles in a frame carries the frame into the fit.
  for (args in list(list(units = "degrees"), list(template = "geographics"))) {
    st <- do.call(vm_stats, c(list(y), args))
    expect_equal(coef(vm_fit(st)), coef(do.call(vm_fit, c(list(y), args))),
                 tolerance = 1e-12)
  }
  expect_error(vm_fit(vm_stats(y, units = "degrees"), units = "hours"), "clash")
  # Pieces in one frame add up to the statistics of the whole, in that frame.
  s1 <- vm_stats(y[1:50], template = "geographics")
  s2 <- vm_stats(y[-(1:50)], template = "geographics")
  whole <- coef(vm_fit(y, template = "geographics"))
  expect_equal(coef(vm_fit(c(s1, s2))), whole, tolerance = 1e-12)
  expect_equal(coef(vm_fit(s1 + s2)), whole, tolerance = 1e-12)
  expect_null((s1 + vm_stats(y * pi / 180))$frame)
  # Mixture densities and draws in a frame.
  expect_equal(dvm_mix(c(10, 200), c(0, 180), c(2, 3), units = "degrees"),
               dvm_mix(c(10, 200) * pi / 180, c(0, pi), c(2, 3)))
  set.seed(3)
  r <- rvm_mix(500, c(0, 180), c(20, 20), units = "degrees")
  expect_true(all(r >= 0 & r < 360))
  expect_lt(abs(mean(cos(r * pi / 180))), 0.2)
  # Clock data: the mean time as a clock reads it, its interval around it.
  f <- vm_fit(e$fisherB1c)
  ref <- circular::mle.vonmises(e$fisherB1c, bias = FALSE)$mu
  expect_lt(abs(coef(f)[["mu"]] - as.numeric(ref)), 1e-6)
  expect_true(coef(f)[["mu"]] >= 0 && coef(f)[["mu"]] < 24)
  ci <- confint(f)["mu", ]
  expect_true(ci[[1]] < coef(f)[["mu"]] && coef(f)[["mu"]] < ci[[2]])
  expect_true(ci[[1]] > 0)
  # circular objects of type "directions" are fitted as the angles they hold.
  fb <- vm_fit(e$fisherB2c)
  expect_equal(coef(fb), coef(vm_fit(as.numeric(e$fisherB2c), units = "degrees")))
})

test_that("pvm gives the probability of an arc, as circular's pvonmises", {
  # Hours: probabilities, never above 1, whatever the turn q is given in.
  p <- pvm(c(6, 18, 30, -6), 12, 2, units = "hours")
  expect_true(all(p >= 0 & p <= 1))
  expect_equal(p[3:4], p[1:2], tolerance = 1e-14)
  skip_if_not_installed("circular")
  circ <- function(v) circular::circular(v)
  for (k in c(0.3, 2, 40)) {
    for (from in list(NULL, 0, -2.5, 2)) {
      q <- c(-3, -1, 0.2, 1.5, 2.9, 7, -9)
      mu <- 0.7
      ours <- pvm(q, mu, k, from = from)
      theirs <- vapply(q, function(v) circular::pvonmises(
        circ(v), circ(mu), k, from = if (!is.null(from)) circ(from)), 0)
      expect_equal(ours, theirs, tolerance = 1e-7, info = paste(k, format(from)))
      # qvm inverts it on the arc (from, from + 2 pi].
      pp <- c(0.01, 0.3, 0.5, 0.95)
      qq <- qvm(pp, mu, k, from = from)
      f0 <- if (is.null(from)) mu - pi else from
      expect_true(all(qq > f0 & qq <= f0 + 2 * pi))
      expect_equal(pvm(qq, mu, k, from = from), pp, tolerance = 1e-10)
    }
  }
  # A clockwise frame measures from `from` clockwise.
  expect_equal(pvm(100, 90, 3, from = 80, template = "geographics"),
               pvm(10 * pi / 180, 0, 3, from = -10 * pi / 180))
})

test_that("axial data: doubled on the way in, halved on the way out", {
  set.seed(7)
  ax <- (rvm(60, 1.2, 4) / 2) %% pi  # axes in [0, pi), mean axis 0.6
  ax[1:30] <- ax[1:30] + pi          # half of them pointing the other way
  deg <- ax * 180 / pi
  f <- vm_fit(deg, units = "degrees", axial = TRUE)
  ax2 <- (2 * ax) %% (2 * pi)
  g <- vm_fit(ax2)
  expect_equal(coef(f)[["kappa"]], coef(g)[["kappa"]])
  expect_equal(coef(f)[["mu"]], (coef(g)[["mu"]] * 90 / pi) %% 180)
  expect_true(coef(f)[["mu"]] >= 0 && coef(f)[["mu"]] < 180)
  expect_equal(sqrt(vcov(f)[1, 1]), sqrt(vcov(g)[1, 1]) * 90 / pi)
  ci <- confint(f)["mu", ]
  expect_equal(unname(ci - coef(f)[["mu"]]),
               unname(confint(g)["mu", ] - coef(g)[["mu"]]) * 90 / pi,
               tolerance = 1e-10)
  expect_equal(residuals(f), residuals(g) * 90 / pi)
  # Without axial = TRUE, the axes pointing both ways cancel.
  expect_lt(vm_fit(deg, units = "degrees")$rbar, 0.3)
  gr <- rep(c("a", "b"), 30)
  expect_equal(vm_test(deg, gr, units = "degrees", axial = TRUE)$statistic,
               vm_test(ax2, gr)$statistic)
  expect_equal(uniformity_test(deg, units = "degrees", axial = TRUE)$p.value,
               uniformity_test(ax2)$p.value)
  expect_equal(vm_gof(deg, units = "degrees", axial = TRUE)$statistic,
               vm_gof(ax2)$statistic)
  set.seed(1)
  m <- vm_mix(deg, K = 1L, units = "degrees", axial = TRUE)
  expect_lt(circ_diff(m$mu, coef(f)[["mu"]], "degrees"), 1e-4)
  expect_error(vm_fit(vm_stats(ax), axial = TRUE), "axial")
  expect_error(vm_fit(ax, axial = NA), "`axial`")
})

test_that("each function gives the same for a circular object and for its numbers with the frame", {
  skip_if_not_installed("circular")
  e <- new.env()
  utils::data("fisherB1c", "fisherB2c", "fisherB10c", "fisherB12c", "pigeons",
              "wind", "swallows", "ncfrog", package = "circular", envir = e)
  sets <- list(
    fisherB1c = e$fisherB1c, fisherB2c = e$fisherB2c,
    fisherB10c = e$fisherB10c$set2, fisherB12c = e$fisherB12c,
    ncfrog = e$ncfrog,
    pigeons = circular::circular(e$pigeons$bearing, units = "degrees",
                                 template = "geographics"),
    swallows = circular::circular(e$swallows$heading, units = "degrees",
                                  template = "geographics"),
    wind = circular::circular(e$wind, units = "radians", template = "none"))
  funs <- list(
    vm_fit = function(y, ...) coef(vm_fit(y, ...)),
    vm_fit_axial = function(y, ...) coef(vm_fit(y, axial = TRUE, ...)),
    vm_stats = function(y, ...) coef(vm_fit(vm_stats(y, ...))),
    uniformity_test = function(y, ...) unlist(uniformity_test(y, "watson", ...)[c("statistic", "p.value")]),
    vm_test = function(y, ...) {
      t <- vm_test(y, seq_along(y) %% 2, "both", ...)
      c(t$statistic, t$estimate)
    },
    vm_gof = function(y, ...) vm_gof(y, ...)$statistic,
    vm_mix = function(y, ...) {
      set.seed(1)
      m <- vm_mix(y, K = 1L, ...)
      c(as.numeric(m$mu), m$kappa)
    },
    vm_reg = function(y, ...) coef(vm_reg(y ~ 1, ...)),
    dvm = function(y, ...) dvm(y, y[1], 2, ...),
    pvm = function(y, ...) pvm(y, y[1], 2, ...),
    qvm = function(y, ...) as.numeric(qvm(c(0.1, 0.7), y[1], 2, ...)),
    rvm = function(y, ...) {
      set.seed(2)
      as.numeric(rvm(5, y[1], 2, ...))
    })
  for (nm in names(sets)) {
    x <- sets[[nm]]
    x <- x[!is.na(x)]
    cp <- attr(x, "circularp")
    plain <- as.numeric(x)
    for (fn in names(funs)) {
      f <- funs[[fn]]
      w1 <- warning_of(a <- f(x))
      w2 <- warning_of(b <- f(plain, units = cp$units, zero = cp$zero,
                              rotation = cp$rotation))
      expect_equal(unname(as.numeric(a)), unname(as.numeric(b)),
                   tolerance = 1e-12, info = paste(nm, fn))
      expect_identical(w1 == "", w2 == "", info = paste(nm, fn))
    }
  }
})

test_that("statistics taken in a database carry their frame into the fit", {
  skip_if_not_installed("RSQLite")
  skip_if_not_installed("dbplyr")
  set.seed(9)
  d <- data.frame(y = rvm(50, 30, 3, units = "degrees"))
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  RSQLite::initExtension(con)
  DBI::dbWriteTable(con, "t", d)
  tb <- dplyr::tbl(con, "t")
  for (args in list(list(units = "degrees"), list(template = "geographics"),
                    list(units = "degrees", zero = 1, rotation = "clock"))) {
    st <- do.call(vm_stats, c(list(tb, quote(y)), args))
    expect_equal(coef(vm_fit(st)), coef(do.call(vm_fit, c(list(d$y), args))),
                 tolerance = 1e-10)
  }
  # ... and so do the groups of grouped statistics.
  DBI::dbWriteTable(con, "g", data.frame(y = c(d$y, d$y + 40), g = rep(1:2, each = 50)))
  sg <- vm_stats(dplyr::tbl(con, "g"), y, by = g, template = "geographics")
  expect_equal(coef(vm_fit(sg[2])), coef(vm_fit(d$y + 40, template = "geographics")),
               tolerance = 1e-10)
})

test_that("vm_reg fits axial responses as the doubled angles", {
  set.seed(12)
  x <- rnorm(60)
  ax <- ((1 + 2 * atan(0.7 * x) + rvm(60, 0, 6)) / 2) %% pi
  ax[1:30] <- ax[1:30] + pi
  deg <- ax * 180 / pi
  f <- vm_reg(deg ~ x, units = "degrees", axial = TRUE)
  g <- vm_reg(y2 ~ x, data = data.frame(y2 = (2 * ax) %% (2 * pi), x = x))
  expect_equal(coef(f), coef(g), tolerance = 1e-8)
  d <- (fitted(f) - fitted(g) * 90 / pi) %% 180  # axes: equal modulo 180
  expect_lt(max(pmin(d, 180 - d)), 1e-6)
  expect_true(all(fitted(f) >= 0 & fitted(f) < 180))
  expect_equal(unname(residuals(f)), unname(residuals(g)) * 90 / pi, tolerance = 1e-8)
  p <- predict(f, data.frame(x = 0.5), type = "mu", se.fit = TRUE)
  q <- predict(g, data.frame(x = 0.5), type = "mu", se.fit = TRUE)
  expect_equal(unname(p$se.fit), unname(q$se.fit) * 90 / pi, tolerance = 1e-8)
  expect_output(print(f), "axes")
})
