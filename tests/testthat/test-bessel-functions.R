# log_bessel_i() and log_vmf_norm() against 50-digit values from
# tools/make_logbessel_reference.py.

# Error measure of both functions: relative, absolute where |ref| < 1, and
# 0 where both are the same infinity.
log_err <- function(got, ref) {
  ifelse(!is.na(got) & got == ref, 0, abs(got - ref) / pmax(1, abs(ref)))
}

test_that("log_bessel_i matches the reference over all orders and arguments", {
  ref <- read_ref("log_bessel_i.csv")
  got <- log_bessel_i(ref$x, ref$nu)
  expect_err_below(log_err(got, ref$value), 1e-15, ref[c("nu", "x")])
  # The same values one order at a time, as the callers with a scalar order
  # use it (the order-0 path is separate).
  for (nu in c(0, 0.5, 1e5)) {
    r <- ref[ref$nu == nu, ]
    expect_err_below(log_err(log_bessel_i(r$x, rep(nu, nrow(r))), r$value),
                     1e-15, r[c("nu", "x")])
  }
})

test_that("the order-0 polynomials meet their stated accuracy", {
  # 3638 points of [0, 26], the breakpoints of the pieces and their
  # neighbours among them (tools/make_logi0_poly.py): within 3 units of
  # 2^-53 max(1, |f|), relative to the value for small x.
  ref <- read_ref("log_bessel_i0.csv")
  got <- log_bessel_i(ref$x, rep(0, nrow(ref)))
  expect_err_below(log_err(got, ref$value) / 2^-53, 3, ref["x"], "error in units")
  tiny <- ref$x > 0 & ref$x < 1e-3
  expect_equal(got[tiny], ref$value[tiny], tolerance = 1e-15)
  # The pieces, one vector through the subsetting path too.
  expect_identical(log_bessel_i(c(ref$x, NA, 30), rep(0, nrow(ref) + 2))[seq_along(got)],
                   got)
})

test_that("log_bessel_i at the ends of its domain", {
  expect_identical(log_bessel_i(c(0, 0, 0), c(0, 1e-300, 5e5)), c(0, -Inf, -Inf))
  expect_identical(log_bessel_i(c(Inf, Inf), c(0, 7.5)), c(-Inf, -Inf))
  expect_identical(log_bessel_i(Inf, 0), -Inf)
  expect_identical(log_bessel_i(numeric(), numeric()), numeric())
  expect_identical(is.na(log_bessel_i(c(NaN, 1, NA, 2), c(0, NaN, 3, NA))),
                   rep(TRUE, 4))
  expect_identical(is.na(log_bessel_i(c(NaN, 1e6), c(0, 0))), c(TRUE, FALSE))
})

test_that("log_bessel_i is continuous where it changes method", {
  # Pairs of neighbouring doubles on either side of each switch, in x and
  # in nu; the function's slope is below 1 in x and below 1 + log(x) in nu
  # at these points, so the two values must agree to rounding.
  sw <- data.frame(
    x  = c(20, 20, 20, sqrt(101), sqrt(5e5 + 1), 1e5, 50 * 4 + 50,
           50 * 361 + 50, 30, 30, 1e4),
    nu = c(1e-10, 3.7, 19.9, 100, 5e5, 0, 2, 19, 1, 20, 0.75))
  for (i in seq_len(nrow(sw))) {
    x <- sw$x[i]
    nu <- sw$nu[i]
    xs <- c(nextafter_down(x), x, nextafter_up(x))
    v <- log_bessel_i(xs, rep(nu, 3))
    expect_lte(max(abs(diff(v))), 2e-15 * max(1, abs(v[2])) + 2 * ulp_above(x))
  }
  for (nu in c(1, 20)) {
    nus <- c(nextafter_down(nu), nu, nextafter_up(nu))
    v <- log_bessel_i(rep(30, 3), nus)
    expect_lte(max(abs(diff(v))), 2e-15 * max(1, abs(v[2])))
  }
})

test_that("log_vmf_norm matches the reference for p from 2 to 1e6", {
  ref <- read_ref("log_vmf_norm.csv")
  got <- log_vmf_norm(ref$kappa, ref$p)
  # Includes the kappa at which log C_p crosses 0, where its terms of size
  # p log(p) cancel.
  expect_err_below(log_err(got, ref$value), 2e-15, ref[c("p", "kappa")])
  # Where the scaled Bessel function of the host underflows (50-digit
  # values from mpmath, rounded to 17 digits).
  expect_equal(log_vmf_norm(c(1, 100, 10), c(1000, 1000, 1e4)),
               c(2032.0572602567234, 2027.0823850576210, 31858.278739260289),
               tolerance = 1e-15)
})

test_that("log_vmf_norm at p = 3 agrees with the Bessel function of order 1/2", {
  # log C_3 = log(kappa) / 2 - 3 log(2 pi) / 2 - log(I_{1/2}(kappa)), where
  # the Bessel function comes from a separate method (a terminating Hankel
  # sum beyond the series); and the plain closed form where it is stable.
  kappa <- c(1e-8, 0.01, 0.099, 0.1, 0.5, 3, 19.5, 25, 700, 1e6, 1e200)
  via_bessel <- 0.5 * log(kappa) - 1.5 * log(2 * pi) -
    log_bessel_i(kappa, rep(0.5, length(kappa))) - kappa
  got <- log_vmf_norm(kappa, rep(3, length(kappa)))
  expect_err_below(log_err(got, via_bessel), 2e-15, data.frame(kappa))
  k <- kappa[kappa >= 0.5 & kappa <= 700]
  expect_err_below(log_err(log_vmf_norm(k, rep(3, length(k))),
                           log(k / (4 * pi * sinh(k)))), 4e-15, data.frame(k))
})

test_that("log_vmf_norm at the ends of its domain and across its switches", {
  expect_identical(log_vmf_norm(c(Inf, Inf), c(3, 1e4)), c(-Inf, -Inf))
  expect_identical(log_vmf_norm(numeric(), numeric()), numeric())
  expect_true(all(is.na(log_vmf_norm(c(NaN, 1), c(3, NaN)))))
  sw <- data.frame(kappa = c(20, 20, 0.1, sqrt(50), sqrt(5e5), 30),
                   p = c(10, 41, 3, 100, 1e6, 42))
  for (i in seq_len(nrow(sw))) {
    k <- sw$kappa[i]
    ks <- c(nextafter_down(k), k, nextafter_up(k))
    v <- log_vmf_norm(ks, rep(sw$p[i], 3))
    # The slope in kappa is -A_p(kappa), between -1 and 0.
    expect_lte(max(abs(diff(v))), 4e-15 * max(1, abs(v[2])) + 2 * ulp_above(k))
  }
  ps <- c(nextafter_down(42), 42, nextafter_up(42))
  v <- log_vmf_norm(rep(30, 3), ps)
  expect_lte(max(abs(diff(v))), 4e-15 * max(1, abs(v[2])) + 1e-13)
})
