# The wrapped Cauchy, wrapped normal, cardioid and Jones-Pewsey
# distributions against mpmath (tools/make_families_reference.py), their
# special cases against each other, and their conventions.

fam_fun <- function(family, what) {
  stem <- c(wrapped_cauchy = "wcauchy", wrapped_normal = "wnorm",
            cardioid = "cardioid", jones_pewsey = "jp")[[family]]
  get(paste0(what, stem), envir = asNamespace("ondrel"))
}

fam_call <- function(family, what, first, mu, p1, p2, ...) {
  f <- fam_fun(family, what)
  if (family == "jones_pewsey") f(first, mu, kappa = p1, psi = p2, ...)
  else f(first, mu, rho = p1, ...)
}

test_that("densities and both tails of the distribution functions match mpmath", {
  ref <- read_ref("families.csv")
  fam <- utils::read.csv(test_path("ref", "families.csv"))$family
  for (f in unique(fam)) {
    i <- which(fam == f)
    r <- ref[i, ]
    ld <- fam_call(f, "d", r$q, r$mu, r$par1, r$par2, log = TRUE)
    fin <- is.finite(r$logd)
    # log density: absolute error relative to 1 + |log f| (the density to
    # 1e-14 relative where |log f| is small)
    expect_err_below(abs(ld[fin] - r$logd[fin]) / pmax(1, abs(r$logd[fin])),
                     2e-14, r[fin, ], paste(f, "log density"))
    # the density: relative error that of log f (absolute), so 1e-14 in
    # the bulk and growing with |log f| in the far tails
    d <- fam_call(f, "d", r$q, r$mu, r$par1, r$par2)
    ok <- r$logd > -700
    expect_err_below(rel_err(d[ok], exp(r$logd[ok])) / pmax(1, abs(r$logd[ok])),
                     2e-14, r[ok, ], paste(f, "density"))
    lo <- fam_call(f, "p", r$q, r$mu, r$par1, r$par2)
    up <- fam_call(f, "p", r$q, r$mu, r$par1, r$par2, lower.tail = FALSE)
    # 1e-14 relative, and beyond 1e-21 (the wrapped normal's far tails)
    # the error of the normal tail at a rounded argument, 2e-16 |log P|
    tl <- function(ref) 1e-14 * pmax(1, abs(log(ref)) / 50)
    expect_err_below(rel_err(lo, r$lower) / tl(r$lower), 1, r, paste(f, "lower tail"))
    expect_err_below(rel_err(up, r$upper) / tl(r$upper), 1, r, paste(f, "upper tail"))
    lu <- fam_call(f, "p", r$q, r$mu, r$par1, r$par2, lower.tail = FALSE,
                   log.p = TRUE)
    pos <- r$upper > 0
    expect_err_below(abs(lu[pos] - log(r$upper[pos])) /
                       pmax(1, abs(log(r$upper[pos]))), 1e-14, r[pos, ],
                     paste(f, "log upper tail"))
  }
})

test_that("the Jones-Pewsey constant holds at every kappa and psi", {
  # -log N against Gauss' hypergeometric function, kappa to 1e4, psi in
  # [-3, 3] (peaks of width down to e^-300, cusps at the antimode)
  r <- read_ref("families_jp_mode.csv")
  ld <- djp(r$q, r$mu, r$par1, r$par2, log = TRUE)
  expect_err_below(abs(ld - r$logd) / pmax(1, abs(r$logd)), 2e-14, r,
                   "log density at the mode")
})

test_that("quantiles of both tails match mpmath", {
  ref <- read_ref("families_quantile.csv")
  fam <- utils::read.csv(test_path("ref", "families_quantile.csv"))$family
  for (f in unique(fam)) {
    i <- which(fam == f)
    r <- ref[i, ]
    q <- numeric(nrow(r))
    for (lt in c(TRUE, FALSE)) {
      j <- which((r$lower == 1) == lt)
      q[j] <- fam_call(f, "q", r$p[j], r$mu[j], r$par1[j], r$par2[j],
                       lower.tail = lt)
    }
    # relative to the distance from mu - pi, the origin of the arc, or from
    # mu itself (the scale on which the quantile is defined)
    scale <- pmax(abs(r$q), pmin(abs(r$q - (r$mu - pi)), abs(r$q - (r$mu + pi))), 1e-300)
    expect_err_below(abs(q - r$q) / scale, 1e-13, r, paste(f, "quantile"))
  }
})

test_that("the Jones-Pewsey family holds the von Mises, cardioid and wrapped Cauchy", {
  x <- c(-3.1, -2, -0.5, 0, 0.2, 1.5, 3)
  # (beyond kappa = 6 the wrapped Cauchy's rho = tanh(kappa / 2) is too near
  # 1 to be given as a double)
  for (k in c(0.3, 2, 6)) {
    expect_equal(djp(x, 0.4, k, 0), dvm(x, 0.4, k), tolerance = 1e-14)
    expect_equal(djp(x, 0.4, k, 1), dcardioid(x, 0.4, tanh(k) / 2),
                 tolerance = 1e-13)
    expect_equal(djp(x, 0.4, k, -1), dwcauchy(x, 0.4, tanh(k / 2)),
                 tolerance = 1e-13)
    expect_equal(pjp(x, 0.4, k, 1), pcardioid(x, 0.4, tanh(k) / 2),
                 tolerance = 1e-13)
    expect_equal(pjp(x, 0.4, k, -1, lower.tail = FALSE),
                 pwcauchy(x, 0.4, tanh(k / 2), lower.tail = FALSE),
                 tolerance = 1e-13)
  }
  # psi -> 0 is continuous
  expect_equal(djp(x, 0, 3, 1e-9), dvm(x, 0, 3), tolerance = 1e-8)
})

test_that("densities agree with circular's where circular is accurate", {
  skip_if_not_installed("circular")
  x <- seq(-3, 3, by = 0.5)
  cx <- suppressWarnings(circular::circular(x))
  m <- suppressWarnings(circular::circular(0.7))
  expect_equal(dwcauchy(x, 0.7, 0.6), circular::dwrappedcauchy(cx, m, 0.6),
               tolerance = 1e-13)
  expect_equal(dcardioid(x, 0.7, 0.3), circular::dcardioid(cx, m, 0.3),
               tolerance = 1e-13)
  # circular sums the wrapped normal to about 1e-10
  expect_equal(dwnorm(x, 0.7, 0.6), circular::dwrappednormal(cx, m, 0.6),
               tolerance = 1e-9)
  # and normalises the Jones-Pewsey density by integrate()
  expect_equal(djp(x, 0.7, 2, 0.7), circular::djonespewsey(cx, m, 2, 0.7),
               tolerance = 1e-10)
})

test_that("distribution functions integrate the densities and quantiles invert them", {
  cases <- list(list("wrapped_cauchy", 0.8, 0), list("wrapped_normal", 0.3, 0),
                list("wrapped_normal", 0.9, 0), list("cardioid", -0.4, 0),
                list("jones_pewsey", 4, 0.7), list("jones_pewsey", 2, -2))
  for (cs in cases) {
    f <- cs[[1L]]
    q <- c(-2.5, -1, 0.3, 2)
    p <- fam_call(f, "p", q, 0.5, cs[[2L]], cs[[3L]])
    ip <- vapply(q, function(u) stats::integrate(function(t)
      fam_call(f, "d", t, 0.5, cs[[2L]], cs[[3L]]), 0.5 - pi,
      if (u > 0.5 - pi) u else u + 2 * pi, rel.tol = 1e-12)$value, 0)
    expect_equal(p, ip, tolerance = 1e-10, info = f)
    expect_equal(fam_call(f, "q", p, 0.5, cs[[2L]], cs[[3L]]),
                 ifelse(q > 0.5 - pi, q, q + 2 * pi), tolerance = 1e-13,
                 info = f)
    # log.p and lower.tail
    expect_equal(fam_call(f, "q", log1p(-p), 0.5, cs[[2L]], cs[[3L]],
                          lower.tail = FALSE, log.p = TRUE),
                 fam_call(f, "q", p, 0.5, cs[[2L]], cs[[3L]]),
                 tolerance = 1e-12, info = f)
  }
})

test_that("the arc starts at `from`, mu - pi by default", {
  # the arc (from, from + 2 pi]: q taken modulo one turn into it
  # (the double nearest -pi lies just after it: a tiny arc)
  expect_lt(pwcauchy(-pi, 0, 0.4), 1e-16)
  expect_equal(pwcauchy(pi, 0, 0.4), 1)
  expect_equal(pwcauchy(0.5 + pi, 0.5, 0.4), 1)
  expect_equal(pwcauchy(0.5, 0.5, 0.4), 0.5)
  expect_equal(pwcauchy(0.5 + 2 * pi, 0.5, 0.4), 0.5)
  p1 <- pcardioid(1, 0, 0.3, from = 0)
  expect_equal(p1, stats::integrate(function(t) dcardioid(t, 0, 0.3), 0, 1)$value,
               tolerance = 1e-12)
  expect_equal(pcardioid(-0.5, 0, 0.3, from = 0),
               1 - stats::integrate(function(t) dcardioid(t, 0, 0.3), -0.5, 0)$value,
               tolerance = 1e-12)
  expect_equal(qcardioid(p1, 0, 0.3, from = 0), 1, tolerance = 1e-12)
  expect_equal(qjp(c(0, 1), 2, 1, 0.5, from = 1), c(1, 1 + 2 * pi))
  expect_equal(qjp(c(0, 1), 2, 1, 0.5), c(2 - pi, 2 + pi))
})

test_that("arguments recycle, keep attributes and give NaN outside the domain", {
  x <- matrix(c(-1, 0, 1, 2), 2)
  expect_equal(dim(dwcauchy(x, 0, 0.5)), c(2L, 2L))
  expect_length(dwnorm(1, 0, c(0.2, 0.5, 0.9)), 3L)
  expect_length(pjp(numeric(), 0, 1, 0), 0L)
  expect_warning(v <- dwcauchy(0, 0, c(0.5, 1.2)), "NaN")
  expect_true(is.nan(v[2L]) && is.finite(v[1L]))
  expect_warning(v <- pcardioid(0, 0, 0.7), "NaN")
  expect_true(is.nan(v))
  expect_warning(v <- qwnorm(1.5, 0, 0.5), "NaN")
  expect_true(is.nan(v))
  expect_warning(djp(0, 0, -1, 0), "NaN")
  expect_true(is.na(dwcauchy(NA, 0, 0.5)))
  expect_error(dwcauchy("a", 0, 0.5), "`x`")
  expect_error(pwnorm(1, 0, "b"), "`rho`")
  expect_error(qjp(0.5, 0, 1, 0, lower.tail = NA), "`lower.tail`")
  expect_error(rcardioid(-1, 0, 0.2), "`n`")
})

test_that("angles in degrees and in circular's frames", {
  p_rad <- pwcauchy(1, 0.2, 0.5)
  expect_equal(pwcauchy(180 / pi, 0.2 * 180 / pi, 0.5, units = "degrees"), p_rad)
  expect_equal(qwcauchy(p_rad, 0.2 * 180 / pi, 0.5, units = "degrees"),
               180 / pi, tolerance = 1e-13)
  # the density is per radian in any frame
  expect_equal(dcardioid(90, 0, 0.3, units = "degrees"), dcardioid(pi / 2, 0, 0.3))
  skip_if_not_installed("circular")
  y <- suppressWarnings(circular::circular(c(10, 100), units = "degrees",
                                           template = "geographics"))
  q <- qjp(0.3, y[1], 2, 0.5)
  expect_s3_class(q, "circular")
  expect_equal(pjp(q, y[1], 2, 0.5), 0.3, tolerance = 1e-13)
})

test_that("draws follow their distribution", {
  set.seed(11)
  cases <- list(list("wrapped_cauchy", 0.7, 0), list("wrapped_normal", 0.4, 0),
                list("cardioid", 0.45, 0), list("jones_pewsey", 3, 0.6),
                list("jones_pewsey", 2, -0.5), list("jones_pewsey", 1, -2))
  for (cs in cases) {
    f <- cs[[1L]]
    y <- fam_call(f, "r", 4000, 1, cs[[2L]], cs[[3L]])
    u <- fam_call(f, "p", y, 1, cs[[2L]], cs[[3L]])
    expect_gt(suppressWarnings(stats::ks.test(u, "punif"))$p.value, 0.001)
  }
  expect_length(rwnorm(0, 0, 0.5), 0L)
})
