ref <- read_ref("bessel_ratio.csv")
tol <- 1e-6

# Three-term power series of A_p at 0 and its term-by-term derivative; the
# p = 2 derivative has the constants 0.1875 and 0.05208333 written out.
series_A <- function(k, p) {
  if (p == 2) return(k / 2 - k^3 / 16 + 2 * k^5 / 192)
  k / p - k^3 / (p^2 * (p + 2)) + 2 * k^5 / ((p + 2) * p^3 * (p + 4))
}
series_Aprime <- function(k, p) {
  if (p == 2) return(0.5 - 0.1875 * k^2 + 0.05208333 * k^4)
  1 / p - 3 * k^2 / (p^2 * (p + 2)) + 10 * k^4 / ((p + 2) * p^3 * (p + 4))
}

# The routines themselves, for their behaviour outside the domain of the R
# functions (negative or infinite kappa), where the R functions give NaN or
# the limits.
A_routine <- function(k, p) .Call(ondrel:::A_PCF, as.double(k), as.double(p))
Aprime_routine <- function(k, p, A = NA_real_) {
  .Call(ondrel:::Aprime_PCF, as.double(k), as.double(p), as.double(A))
}

# ---- A_p(kappa) ------------------------------------------------------------

test_that("bessel_ratio() matches the reference for kappa up to 1e4", {
  tab <- ref[ref$kappa <= 1e4, ]
  two <- tab[tab$p == 2, ]
  expect_err_below(rel_err(bessel_ratio(two$kappa, 2), two$A), 1e-8,
                   two[c("p", "kappa")], "relative error")
  other <- tab[tab$p != 2, ]
  expect_err_below(rel_err(bessel_ratio(other$kappa, other$p), other$A), 1e-8,
                   other[c("p", "kappa")], "relative error")
})

test_that("bessel_ratio() is accurate to 1e-15 over the table (kappa to 1e300)", {
  got <- bessel_ratio(ref$kappa, ref$p)
  expect_err_below(rel_err(got, ref$A), 1e-15, ref[c("p", "kappa")],
                   "relative error")
  expect_true(all(got <= 1))
})

# ---- A_p(kappa) in units in the last place, p up to 1e6 ---------------------

grid <- read_ref("ratio_grid.csv")

# Error in units in the last place of the reference, which is held as the
# rounded double A plus the remainder A_lo.
ulp_err <- function(got, A, A_lo) abs((got - A) - A_lo) / ulp_above(A)

test_that("bessel_ratio() is within 2 ulp for p to 1e6, 1 ulp for p <= 10", {
  err <- ulp_err(bessel_ratio(grid$kappa, grid$p), grid$A, grid$A_lo)
  small <- grid$p <= 10
  expect_err_below(err[small], 1, grid[small, c("p", "kappa")], "ulp error")
  expect_err_below(err[!small], 2, grid[!small, c("p", "kappa")], "ulp error")
})

# Where the method changes with kappa: the ends of the polynomial pieces at
# p = 2 (kappa = 1/2, 1, ..., 25); max(25, 0.35 m^2 + 10) with m = max(p/2,
# |p/2 - 1|) below p = 100 (continued fraction below, Hankel's expansion
# above); kappa = p/2 from p = 100 on (where the large-order expansion changes
# its variable); also the power series at 1e-6 and two points inside the
# large-order branch.
switch_cases <- data.frame(
  p = c(rep(2, 50), 1.5, 3, 4.68, 7, 10, 17, 33.3, 64, 99.9,
        100, 113.578, 128, 1000, 5000, 5e4, 1e6,
        2, 3, 1e6, 5000, 5e4),
  kappa = c((1:50) / 2, 25, 25, 25, 25, 25,
            0.35 * (c(17, 33.3, 64, 99.9) / 2)^2 + 10,
            c(100, 113.578, 128, 1000, 5000, 5e4, 1e6) / 2,
            1e-6, 1e-6, 1e-6, 0.35 * 2500^2 + 10, 0.35 * 25000^2 + 10))

# `n` consecutive doubles on either side of each kappa, as one vector with
# the case of each element.
runs_of_doubles <- function(kappa, n) {
  below <- 2^(floor(log2(kappa * (1 - 2^-40))) - 52)
  above <- ulp_above(kappa)
  i <- seq_len(n)
  k <- unlist(lapply(seq_along(kappa), function(j)
    c(kappa[j] - rev(i) * below[j], kappa[j], kappa[j] + i * above[j])))
  list(kappa = k, case = rep(seq_along(kappa), each = 2 * n + 1))
}

test_that("bessel_ratio() does not decrease across its switch points", {
  run <- runs_of_doubles(switch_cases$kappa, 300)
  got <- bessel_ratio(run$kappa, switch_cases$p[run$case])
  step <- diff(got) / ulp_above(got[-1])
  same <- diff(run$case) == 0
  worst <- tapply(step[same], run$case[-1][same], min)
  expect_err_below(-worst, 1, switch_cases, "decrease in ulp")
})

test_that("bessel_ratio() stays in [0, 1] for any finite kappa >= 0", {
  grid <- expand.grid(kappa = c(0, 5e-324, 1e-300, 1e-6, 1, 1e3, 1e9, 1e155,
                                1e200, 1e300, .Machine$double.xmax),
                      p = unique(ref$p))
  got <- bessel_ratio(grid$kappa, grid$p)
  expect_err_below(as.numeric(is.na(got) | got < 0 | got > 1), 0, grid,
                   "value outside [0, 1]")
  # 1 - A_p(kappa) is about (p - 1) / (2 kappa), far below the spacing of
  # doubles near 1 for these kappa.
  huge <- grid$kappa >= 1e155
  expect_err_below(abs(got[huge] - 1), 1e-15, grid[huge, ], "distance to 1")
})

test_that("kappa at or below 1e-6 takes the power series", {
  k <- c(0, tol, tol / 2, nextafter_down(tol), -1, -3)
  expect_identical(A_routine(k, 2), series_A(k, 2))
  for (p in c(1, 3, 4.68, 113.578)) {
    expect_equal(A_routine(k, p), series_A(k, p), tolerance = 1e-15,
                 label = paste("p =", p))
  }
  # A negative kappa gives a negative value, from the series and not the
  # odd extension of A_p.
  expect_lt(A_routine(-1, 2), 0)
  expect_false(isTRUE(all.equal(A_routine(-1, 2), -A_routine(1, 2))))
})

test_that("the continued fraction just above 1e-6 agrees with the series", {
  up <- c(nextafter_up(tol), 1.1e-6)
  for (p in c(2, 3, 113.578)) {
    expect_equal(bessel_ratio(up, p), series_A(up, p), tolerance = 1e-15)
  }
})

test_that("p = 2 and p a few ulps from 2 give nearly equal values", {
  k <- c(1e-7, 0.5, 3, 100, 2000)
  for (p in 2 * (1 + c(-4, 2, 8) * .Machine$double.eps)) {
    expect_equal(bessel_ratio(k, p), bessel_ratio(k, 2), tolerance = 1e-12)
  }
})

test_that("infinite and missing kappa give NaN or NA", {
  expect_true(all(is.nan(A_routine(c(Inf, Inf), c(2, 3)))))
  expect_true(all(is.na(bessel_ratio(c(NaN, NA), 2))))
  expect_true(all(is.na(bessel_ratio(c(NaN, NA), 3.5))))
  expect_identical(bessel_ratio(numeric(0)), numeric(0))
})

test_that("p of length 1 is recycled and p of full length pairs up", {
  k <- c(0.3, 4, 25)
  expect_identical(bessel_ratio(k, 3), bessel_ratio(k, c(3, 3, 3)))
  p <- c(2, 3, 10)
  each <- vapply(1:3, function(i) bessel_ratio(k[i], p[i]), 0)
  expect_identical(bessel_ratio(k, p), each)
  # The routine recycles by itself.
  expect_identical(.Call(ondrel:::A_PCF, k, 3), bessel_ratio(k, 3))
  expect_identical(.Call(ondrel:::A_PCF, k, p), each)
})

test_that("bessel_ratio() checks its arguments", {
  expect_error(bessel_ratio("1"), "`kappa`")
  expect_error(bessel_ratio(1:3, c(2, 3)), "`p`")
  expect_error(bessel_ratio(1, "2"), "`p`")
})

# ---- A'_p(kappa) -----------------------------------------------------------

test_that("bessel_ratio_deriv() matches the reference for kappa up to 1e4", {
  tab <- ref[ref$kappa <= 1e4, ]
  got <- bessel_ratio_deriv(tab$kappa, tab$p)
  expect_err_below(abs(got - tab$Aprime), 1e-8, tab[c("p", "kappa")],
                   "absolute error")
})

test_that("bessel_ratio_deriv() is accurate to 1e-15 for kappa up to 1e6", {
  tab <- ref[ref$kappa <= 1e6, ]
  got <- bessel_ratio_deriv(tab$kappa, tab$p, NA)
  expect_err_below(abs(got - tab$Aprime), 1e-15, tab[c("p", "kappa")],
                   "absolute error")
})

test_that("kappa at or below 1e-6 takes the derivative series, ignoring A", {
  k <- c(0, tol, tol / 2, -tol, -1, -10)
  for (p in c(2, 3, 4.68, 113.578)) {
    want <- series_Aprime(k, p)
    expect_equal(Aprime_routine(k, p), want, tolerance = 1e-15)
    expect_equal(Aprime_routine(k, p, A = 0.9), want, tolerance = 1e-15)
  }
  # The p = 2 constants are the cut 0.05208333, not 10 / 192.
  expect_equal(Aprime_routine(-10, 2), 0.5 - 18.75 + 520.8333,
               tolerance = 1e-15)
  expect_equal(Aprime_routine(c(0, 0, 0), c(1, 2, 4.68)), 1 / c(1, 2, 4.68))
})

test_that("a missing A asks for the ratio; a given A is used as it stands", {
  k <- c(2e-6, 0.3, 7, 250)
  for (p in c(2, 3.5)) {
    expect_identical(Aprime_routine(k, p),
                     Aprime_routine(k, p, A = A_routine(k, p)))
    expect_identical(bessel_ratio_deriv(k, p, A = NaN),
                     bessel_ratio_deriv(k, p))
    A <- c(0.25, 0.9, -0.5, 2)
    expect_equal(bessel_ratio_deriv(k, p, A = A),
                 (1 - A^2) - (p - 1) * A / k, tolerance = 1e-15)
  }
  expect_true(all(is.na(bessel_ratio_deriv(c(NaN, NA), 2, A = 0.5))))
  expect_true(is.nan(Aprime_routine(Inf, 2)))
})

test_that("p and A are recycled independently", {
  k <- c(0.5, 3, 40)
  p <- c(2, 3, 6)
  A <- c(0.2, 0.6, 0.95)
  one <- function(i, pi, Ai) bessel_ratio_deriv(k[i], pi, Ai)
  expect_identical(bessel_ratio_deriv(k, 3, A),
                   vapply(1:3, function(i) one(i, 3, A[i]), 0))
  expect_identical(bessel_ratio_deriv(k, p, 0.6),
                   vapply(1:3, function(i) one(i, p[i], 0.6), 0))
  expect_identical(bessel_ratio_deriv(k, p, NA),
                   vapply(1:3, function(i) one(i, p[i], NA), 0))
  # The routine recycles each of p and A on its own.
  expect_identical(.Call(ondrel:::Aprime_PCF, k, 3, A),
                   bessel_ratio_deriv(k, 3, A))
  expect_identical(.Call(ondrel:::Aprime_PCF, k, p, NA_real_),
                   Aprime_routine(k, p, A_routine(k, p)))
  expect_identical(.Call(ondrel:::Aprime_PCF, numeric(0), 2, NA_real_),
                   numeric(0))
  expect_error(bessel_ratio_deriv(k, 2, A = c(0.1, 0.2)), "`A`")
})
