# circ_summary(): each statistic from a direct computation on the angles.

wrap_to_pi_ref <- function(x) atan2(sin(x), cos(x))
arc_dist <- function(m, y) pi - abs(pi - abs((y %% (2 * pi)) - (m %% (2 * pi))))

test_that("moments, spread and shape match their definitions and circular", {
  set.seed(11)
  for (n in c(5L, 12L, 40L)) {
    y <- rvm(n, 2, 1.5)
    s <- circ_summary(y)$table
    m <- atan2(mean(sin(y)), mean(cos(y)))
    rbar <- sqrt(mean(cos(y))^2 + mean(sin(y))^2)
    a2 <- mean(cos(2 * (y - m)))
    b2 <- mean(sin(2 * (y - m)))
    expect_equal(s$mean, m, tolerance = 1e-13)
    expect_equal(s$rbar, rbar, tolerance = 1e-13)
    expect_equal(s$sd, sqrt(-2 * log(rbar)), tolerance = 1e-13)
    expect_equal(s$dispersion, (1 - a2) / (2 * rbar^2), tolerance = 1e-12)
    expect_equal(c(s$mardia_skewness, s$mardia_kurtosis), c(b2, a2),
                 tolerance = 1e-12)
    expect_equal(s$skewness, b2 / (1 - rbar)^1.5, tolerance = 1e-12)
    expect_equal(s$kurtosis, (a2 - rbar^4) / (1 - rbar)^2, tolerance = 1e-12)
    expect_equal(s$se_mean, sqrt((1 - a2) / (2 * n * rbar^2)), tolerance = 1e-12)
    expect_equal(s$mean_upper - s$mean, asin(qnorm(0.975) * s$se_mean),
                 tolerance = 1e-12)
    skip_if_not_installed("circular")
    yc <- circular::circular(y)
    expect_equal(s$mean %% (2 * pi), as.numeric(mean(yc)) %% (2 * pi), tolerance = 1e-13)
    expect_equal(s$sd, suppressWarnings(circular::sd.circular(yc)), tolerance = 1e-13)
    expect_equal(s$median %% (2 * pi), as.numeric(median(yc)) %% (2 * pi),
                 tolerance = 1e-13)
  }
})

test_that("concentrated samples keep their digits", {
  # Two angles m -+ e: 1 - Rbar = 2 sin^2(e / 2), dispersion tan^2 e,
  # sd sqrt(-2 log cos e), skewness 0 and kurtosis -4 cos^4(e / 2), with e
  # half the difference of the two doubles (exact). Skewness and kurtosis
  # are ill-conditioned, by eps / e^2.
  for (e0 in c(1e-3, 1e-5)) {
    y <- 1 + c(-e0, e0)
    e <- (y[2] - y[1]) / 2
    s <- circ_summary(y)$table
    expect_equal(s$variance, 2 * sin(e / 2)^2, tolerance = 1e-12)
    expect_equal(s$dispersion, tan(e)^2, tolerance = 1e-12)
    expect_equal(s$sd, sqrt(-2 * log1p(-2 * sin(e / 2)^2)), tolerance = 1e-12)
    expect_equal(s$kurtosis, -4 * cos(e / 2)^4, tolerance = 100 * 2^-52 / e^2)
    expect_lt(abs(s$skewness), 100 * 2^-52 / e^2)
  }
})

test_that("CircStats agrees on the mean direction and spread", {
  skip_if_not_installed("CircStats")
  set.seed(15)
  y <- rvm(17, -2, 3)
  s <- circ_summary(y)$table
  d <- CircStats::circ.disp(y)
  expect_equal(s$mean, CircStats::circ.mean(y) - 2 * pi * round(CircStats::circ.mean(y) / (2 * pi)),
               tolerance = 1e-13)
  expect_equal(c(s$rbar, s$variance), c(d$rbar, d$var), tolerance = 1e-13)
})

test_that("the median minimises the mean arc distance, with its set of minimisers", {
  set.seed(12)
  # Odd samples: a unique minimiser among the angles and antipodes, found
  # by evaluating the mean distance at every one of them.
  for (n in c(3L, 7L, 15L)) {
    y <- rvm(n, -1, 0.8)
    cand <- c(y, y + pi)
    d <- vapply(cand, function(m) mean(arc_dist(m, y)), 0)
    s <- circ_summary(y)
    expect_equal(wrap_to_pi_ref(s$table$median), wrap_to_pi_ref(cand[which.min(d)]),
                 tolerance = 1e-12)
    expect_equal(mean(arc_dist(s$table$median, y)), min(d), tolerance = 1e-14)
  }
  # Four angles: the minimisers form the arc between the middle two.
  y <- c(0.1, 0.5, 2, 3)
  s <- circ_summary(y)
  expect_equal(s$median_sets$all[[1L]], c(0.5, 2))
  expect_equal(s$table$median, 1.25)
  # Points evenly spread: several isolated minimisers, no median.
  y <- c(0, 2, 4) * pi / 3
  s <- circ_summary(y)
  expect_equal(length(s$median_sets$all), 3L)
  expect_true(is.na(s$table$median))
  expect_output(print(s), "not unique")
})

test_that("weights, groups, frames and axial data", {
  set.seed(13)
  y <- rvm(9, 1, 2)
  w <- c(1, 2, 3, 1, 1, 2, 1, 1, 4)
  sw <- circ_summary(y, weights = w)$table
  sr <- circ_summary(rep(y, w))$table
  cols <- c("mean", "median", "rbar", "sd", "dispersion", "skewness", "kurtosis",
            "se_mean", "q25", "q50", "q75")
  expect_equal(unlist(sw[cols]), unlist(sr[cols]), tolerance = 1e-12)
  expect_equal(sw$weight, sum(w))
  # Groups: one row each, as separate calls.
  g <- rep(c("a", "b", "c"), 3)
  sg <- circ_summary(y, by = g)
  expect_equal(sg$table$group, c("a", "b", "c"))
  expect_equal(unlist(sg$table[2L, cols]),
               unlist(circ_summary(y[g == "b"])$table[cols]), tolerance = 1e-13)
  # Degrees clockwise from north: the same directions, read in that frame.
  deg <- (90 - y * 180 / pi) %% 360
  sd <- circ_summary(deg, template = "geographics")$table
  expect_equal(sin((90 - sd$mean) * pi / 180 - circ_summary(y)$table$mean),
               0, tolerance = 1e-12)
  expect_equal(c(sd$se_mean, sd$sd), unlist(circ_summary(y)$table[c("se_mean", "sd")]) * 180 / pi,
               tolerance = 1e-12, ignore_attr = TRUE)
  # Axial: the summary of the doubled angles, directions halved.
  ax <- circ_summary(y, axial = TRUE)$table
  dbl <- circ_summary(2 * y)$table
  expect_equal(ax$mean, dbl$mean / 2, tolerance = 1e-13)
  expect_equal(ax$rbar, dbl$rbar, tolerance = 1e-13)
  expect_equal(c(ax$se_mean, ax$sd), c(dbl$se_mean, dbl$sd) / 2, tolerance = 1e-13)
  # Missing angles dropped and counted.
  s <- circ_summary(c(y, NA))
  expect_equal(s$n_dropped, 1L)
  expect_equal(s$table$mean, circ_summary(y)$table$mean)
})

test_that("bootstrap interval of the mean direction", {
  set.seed(14)
  y <- rvm(200, 0.5, 2)
  set.seed(1)
  s <- circ_summary(y, R = 999)$table
  expect_true(s$boot_lower < s$mean && s$mean < s$boot_upper)
  # In a large sample the bootstrap and large-sample standard errors agree.
  expect_equal(s$boot_se_mean, s$se_mean, tolerance = 0.15)
  expect_s3_class(as.data.frame(circ_summary(y)), "data.frame")
  skip_if_not_installed("broom")
  expect_true(all(c("estimate", "std.error", "conf.low", "conf.high") %in%
                    names(generics::tidy(circ_summary(y)))))
})

test_that("samples without a mean direction or a spread", {
  s <- circ_summary(c(0, pi / 2, pi, 3 * pi / 2))$table
  expect_true(is.na(s$mean) && is.na(s$se_mean) && is.na(s$dispersion))
  expect_equal(s$variance, 1)
  s <- circ_summary(1)$table
  expect_equal(c(s$mean, s$median, s$rbar), c(1, 1, 1))
  expect_true(is.na(s$se_mean))
})

test_that("argument errors name the argument", {
  expect_error(circ_summary("a"), "`y`")
  expect_error(circ_summary(1:3 / 10, by = 1:2), "`by`")
  expect_error(circ_summary(1:3 / 10, probs = 2), "`probs`")
  expect_error(circ_summary(1:3 / 10, conf.level = 1), "`conf.level`")
  expect_error(circ_summary(1:3 / 10, weights = -(1:3)), "`weights`")
})
