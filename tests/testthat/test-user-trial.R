# Faults met by a user working through circular's data sets, a SQLite
# file and a local cluster, one case each. Expected values come from closed
# forms on the raw numbers: the mean direction in a frame is that of the
# numbers themselves (rotation and reflection move the mean with the data).

# Bearings in degrees clockwise from north, two groups (a subset of the
# headings of circular's `swallows`).
trial_headings <- function() {
  data.frame(
    g = rep(c("control", "shifted"), c(12, 10)),
    h = c(180, 142, 46, 124, 26, 12, 348, 52, 47, 342, 10, 300,
          220, 250, 200, 190, 260, 240, 300, 215, 230, 170)
  )
}

# The mean direction (in the units of `y`, reduced to one turn) and the
# exact concentration of raw numbers in a unit of `per_turn` to the circle.
raw_fit <- function(y, per_turn) {
  r <- y * 2 * pi / per_turn
  C <- sum(cos(r))
  S <- sum(sin(r))
  rbar <- sqrt(C^2 + S^2) / length(r)
  k <- uniroot(function(k) besselI(k, 1) / besselI(k, 0) - rbar, c(1e-6, 50),
               tol = 1e-13)$root
  c(mu = (atan2(S, C) * per_turn / (2 * pi)) %% per_turn, kappa = k)
}

test_that("fits of grouped statistics in a turned frame keep their groups", {
  skip_if_not_installed("RSQLite")
  skip_if_not_installed("dbplyr")
  d <- trial_headings()
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con))
  DBI::dbWriteTable(con, "sw", d)
  st <- vm_stats(dplyr::tbl(con, "sw"), h, by = g, template = "geographics")
  fit <- vm_fit(st)
  # Was: the groups were lost in the turn to the frame (length 0), and
  # print() and as.data.frame() stopped with an error of data.frame().
  expect_length(fit, 2L)
  tab <- as.data.frame(fit)
  expect_identical(tab$g, c("control", "shifted"))
  for (k in 1:2) {
    want <- raw_fit(d$h[d$g == tab$g[k]], 360)
    expect_equal(tab$mu[k], want[["mu"]], tolerance = 1e-10)
    expect_equal(tab$kappa[k], want[["kappa"]], tolerance = 1e-8)
  }
  expect_equal(rownames(coef(fit)), c("control", "shifted"))
  out <- capture.output(print(fit))
  expect_true(any(grepl("degrees, clockwise from north", out)))
  expect_true(any(grepl("shifted", out)))
  # The statistics themselves show their frame.
  expect_true(any(grepl("clockwise from north", capture.output(print(st)))))
})

test_that("statistics of partitions keep the frame of their angles", {
  skip_on_cran()
  d <- trial_headings()
  cd <- local_partitions(d, 2L)
  on.exit(stop_partitions(cd))
  want <- lapply(split(d$h, d$g), raw_fit, per_turn = 360)
  # Was: the frame dropped, so vm_fit() reported radians from east.
  st <- vm_stats(cd, "h", by = "g", units = "degrees", zero = pi / 2,
                 rotation = "clock")
  fit <- vm_fit(st)
  expect_identical(fit$frame$units, "degrees")
  expect_identical(fit$frame$rotation, "clock")
  expect_equal(unname(coef(fit)[, "mu"]),
               unname(vapply(want, function(w) w[["mu"]], 1)),
               tolerance = 1e-10)
  # Was: "`...` must be empty.", for a template, which the table method
  # takes; the template is now taken as by the table method.
  expect_equal(unname(coef(vm_fit(vm_stats(cd, "h", template = "geographics")))),
               unname(coef(vm_fit(vm_stats(cd, "h", units = "degrees",
                                           zero = pi / 2, rotation = "clock")))),
               tolerance = 1e-12)
  # Ungrouped, from a column, and the whole fit
  st <- vm_stats(cd, "h", units = "degrees", zero = pi / 2, rotation = "clock")
  expect_equal(coef(vm_fit(st))[["mu"]], raw_fit(d$h, 360)[["mu"]],
               tolerance = 1e-10)
})

test_that("vm_fit() of partitions of angles reads them in the template", {
  skip_on_cran()
  y <- c(23.5, 1.2, 22.8, 0.5, 2.0, 21.9, 3.1, 23.0, 0.2, 1.7)  # hours
  cd <- local_partitions(y, 2L)
  on.exit(stop_partitions(cd))
  # Was: the template was not passed on, the hours were summed as radians
  # and the estimates came out wrong in the clock frame.
  fit <- vm_fit(cd, template = "clock24")
  want <- raw_fit(y, 24)
  expect_equal(coef(fit)[["mu"]], want[["mu"]], tolerance = 1e-10)
  expect_equal(coef(fit)[["kappa"]], want[["kappa"]], tolerance = 1e-8)
})

test_that("sums taken elsewhere warn of degrees read as radians", {
  d <- trial_headings()
  msg <- "looks like degrees"
  # The vector in memory warns; so must its sums from a table or partitions
  # (was: silent, the bearings read as radians).
  expect_warning(vm_stats(d$h), msg)
  # Clock times read as radians: the warning names the clock as well.
  expect_warning(vm_fit(c(23.5, 1.2, 22.8, 9.5)), "template = \"clock24\"")
  if (requireNamespace("RSQLite", quietly = TRUE) &&
      requireNamespace("dbplyr", quietly = TRUE)) {
    con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
    on.exit(DBI::dbDisconnect(con), add = TRUE)
    DBI::dbWriteTable(con, "sw", d)
    tb <- dplyr::tbl(con, "sw")
    expect_warning(vm_stats(tb, h, by = g), msg)
    expect_no_warning(vm_stats(tb, h, by = g, units = "degrees"))
    expect_no_warning(vm_stats(tb, h, template = "geographics"))
  }
  skip_on_cran()
  cd <- local_partitions(d, 2L)
  on.exit(stop_partitions(cd), add = TRUE)
  expect_warning(vm_stats(cd, "h"), msg)
  expect_no_warning(vm_stats(cd, "h", units = "degrees"))
})

test_that("grouped fits note the groups that show no mean direction", {
  # Group b spreads round the circle: with the bias correction its
  # standard error of mu exceeds pi / 2, which a single fit's summary
  # reports as NA with a note; so must the table of groups.
  a <- c(0.1, 0.2, -0.1, 0.3, 0.05, -0.2)
  b <- c(0, 2.2, 4.4, 1)
  st <- new_vm_stats(c(6, 4), c(sum(cos(a)), sum(cos(b))),
                     c(sum(sin(a)), sum(sin(b))), nobs = c(6, 4))
  st$groups <- data.frame(grp = c("a", "b"))
  fit <- vm_fit(st, bias = TRUE)
  k <- fit$kappa[2]
  expect_gt(sqrt(1 / (4 * k * besselI(k, 1) / besselI(k, 0))), pi / 2)
  tab <- as.data.frame(fit)
  expect_identical(is.na(tab$se_mu), c(FALSE, TRUE))
  expect_true(any(grepl("Group b shows no mean direction", fit$notes)))
  expect_true(any(grepl("Group b shows no mean direction",
                        capture.output(print(fit)))))
})

test_that("pvm() and qvm() recycle `from`; rvm() recycles quietly", {
  # Was: a `from` longer than the other arguments was cut to their length.
  mu <- 30
  kappa <- 2
  froms <- c(60, 70)
  F <- function(a, b) {  # P(a < Y <= b), b on the arc (a, a + 360], degrees
    b <- a + (b - a) %% 360
    integrate(function(t) exp(kappa * cos((t - mu) * pi / 180)) /
                (2 * pi * besselI(kappa, 0)) * pi / 180, a, b,
              rel.tol = 1e-12)$value
  }
  p <- pvm(90, mu, kappa, units = "degrees", from = froms)
  expect_length(p, 2L)
  expect_equal(p, c(F(60, 90), F(70, 90)), tolerance = 1e-9)
  q <- qvm(0.3, mu, kappa, units = "degrees", from = froms)
  expect_length(q, 2L)
  expect_equal(c(F(60, q[1]), F(70, q[2])), c(0.3, 0.3), tolerance = 1e-8)
  # Was: a warning of R's own about object lengths, from a check.
  set.seed(1)
  expect_no_warning(r <- rvm(2, c(0, 1), c(1, 2, 3)))
  expect_length(r, 2L)
  expect_warning(r <- rvm(3, c(0, NA), c(1, -1, 3)), "NAs produced")
  expect_identical(is.nan(r), c(FALSE, TRUE, FALSE))
})

test_that("vm_stats() of angles names the arguments it does not take", {
  y <- c(0.1, 0.5, -0.3)
  g <- c("a", "b", "a")
  # Was: "Unknown arguments in `...`.", naming none (and `by` evaluated).
  expect_error(vm_stats(y, by = g), "takes no `by`.*vm_stats_sql")
  expect_error(vm_stats(y, by = no_such_object), "takes no `by`")
  expect_error(vm_stats(y, foo = 1, bar = 2), "takes no `foo`, `bar`")
})

test_that("a fixed mu is read in the frame that the statistics carry", {
  d <- trial_headings()
  h <- d$h[d$g == "shifted"]
  st <- vm_stats(h, template = "geographics")
  # Was: mu = 240 read as radians (240 rad is 70.99 degrees), kappa 0,
  # reported as a fit with mu held at 70.99 degrees.
  fit <- vm_fit(st, mu = 240)
  r <- h * pi / 180
  cbar <- mean(cos(r - 240 * pi / 180))
  k <- uniroot(function(k) besselI(k, 1) / besselI(k, 0) - cbar, c(1e-6, 50),
               tol = 1e-13)$root
  expect_equal(coef(fit), c(mu = 240, kappa = k), tolerance = 1e-8)
  expect_equal(coef(vm_fit(h, mu = 240, template = "geographics")), coef(fit),
               tolerance = 1e-12)
  circ <- function(x, ...) {
    structure(x, circularp = list(type = "angles", units = "degrees", ...),
              class = "circular")
  }
  north <- circ(240, template = "geographics", modulo = "asis", zero = pi / 2,
                rotation = "clock")
  expect_equal(coef(vm_fit(st, mu = north)), coef(fit), tolerance = 1e-12)
  east <- circ(240, template = "none", modulo = "asis", zero = 0,
               rotation = "counter")
  expect_error(vm_fit(st, mu = east), "`mu` \\(degrees\\) and `y`.*different frames")
})

test_that("statistics times a number is an error about the operator", {
  st <- vm_stats(c(10, 20, 40), units = "degrees")
  # Was: "$ operator is invalid for atomic vectors".
  expect_error(st * 2, "only be added with `\\+`, not `\\*`")
  expect_error(st + 2, "Only \"vm_stats\" objects")
})

test_that("axes held as circular objects of modulo \"pi\" come back on half a turn", {
  ax <- c(100, 170, 105, 175, 102, 130, 150, 120, 160, 115, 112, 108)
  # The mean axis: half the mean direction of the doubled angles.
  d <- 2 * ax * pi / 180
  want <- (atan2(sum(sin(d)), sum(cos(d))) * 180 / pi / 2) %% 180
  circ <- function(x, units) {
    structure(x, circularp = list(type = "angles", units = units,
                                  template = "none", modulo = "pi", zero = 0,
                                  rotation = "counter"), class = "circular")
  }
  # Was: reduced to a quarter turn (35.84 degrees for 125.84).
  expect_equal(unclass(coef(vm_fit(circ(ax, "degrees"), axial = TRUE))[["mu"]]),
               want, tolerance = 1e-10)
  expect_equal(coef(vm_fit(circ(ax * pi / 180, "radians"), axial = TRUE))[["mu"]],
               want * pi / 180, tolerance = 1e-10)
})

test_that("a mean direction of 0 is reported as 0, not as a whole turn", {
  # Symmetric about 0: the mean direction is 0 up to rounding, which came
  # out just below 0 and was reported as 24 hours or 360 degrees.
  cases <- list(
    list(y = c(23, 1, 0.5, 23.5), args = list(template = "clock24"), turn = 24),
    list(y = c(22, 2, 1, 23), args = list(template = "clock24"), turn = 24),
    list(y = c(350, 10, 5, 355), args = list(units = "degrees"), turn = 360),
    list(y = c(359, 1), args = list(units = "degrees", axial = TRUE), turn = 180)
  )
  for (cs in cases) {
    mu <- coef(do.call(vm_fit, c(list(cs$y), cs$args)))[["mu"]]
    expect_true(mu >= 0 && mu < cs$turn, info = deparse(cs$y))
    expect_lt(mu, 1e-12)
  }
  # and the Wald arc about it straddles 0
  ci <- confint(vm_fit(c(23, 1, 0.5, 23.5), template = "clock24"), "mu",
                method = "wald")
  expect_equal(ci[1, 1], -ci[1, 2], tolerance = 1e-10)
})

test_that("groups by several columns keep apart keys missing in one column", {
  a <- c(0.1, 0.3, 0.2)
  st <- new_vm_stats(rep(3, 4), rep(sum(cos(a)), 4), rep(sum(sin(a)), 4),
                     nobs = rep(3, 4))
  st$groups <- data.frame(site = c("p", "p", "q", NA), year = c(1, NA, NA, NA))
  # Was: p.NA and q.NA both labelled NA, so coef() had two rows "<NA>" and
  # `[` could not select them by key.
  expect_identical(rownames(coef(vm_fit(st))), c("p.1", "p.NA", "q.NA", NA))
  expect_identical(st["q.NA"]$groups$site, "q")
  expect_identical(st[NA_character_]$groups$site, NA_character_)
})

test_that("a zero given in degrees is flagged", {
  # Was: zero = 90 taken silently as 90 radians (about 76.6 degrees east of
  # north's pi / 2), every estimate then in a frame turned by that.
  expect_warning(vm_fit(c(10, 20, 30), units = "degrees", zero = 90,
                        rotation = "clock"), "`zero` = 90 is more than a turn")
  expect_no_warning(vm_fit(c(10, 20, 30), units = "degrees", zero = pi / 2,
                           rotation = "clock"))
})
