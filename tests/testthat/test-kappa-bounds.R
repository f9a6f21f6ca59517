ref <- read_ref("amos_bounds.csv")
roots <- read_ref("kappa_roots.csv")

# At nu = 0 the second inverse of the lower bound uses beta0 = 0.8660254,
# whose square as a double is 0.7499999934451599.
beta0_sq <- 0.7499999934451599
lower1_nu0 <- function(rho) 2 * rho / sqrt(1 - rho^2)
lower2_nu0 <- function(rho, b2 = beta0_sq) {
  rho * (0.5 + sqrt(rho^2 / 4 + b2 * (1 - rho^2))) / (1 - rho^2)
}
upper_nu0 <- function(rho) {
  rho * (0.5 + sqrt(rho^2 / 4 + 2.25 * (1 - rho^2))) / (1 - rho^2)
}

test_that("kappa_bounds() matches the bounds evaluated exactly", {
  got <- kappa_bounds(ref$rho, ref$nu)
  expect_identical(colnames(got), c("lower", "upper"))
  # 1 - rho^2 is rounded once, a relative error of at most eps / (1 - rho^2).
  tol <- 1e-14 + 2 * .Machine$double.eps / (1 - ref$rho^2)
  cases <- ref[c("rho", "nu")]
  expect_err_below(rel_err(got[, "lower"], ref$lower) / tol, 1, cases,
                   "relative error / tolerance (lower)")
  expect_err_below(rel_err(got[, "upper"], ref$upper) / tol, 1, cases,
                   "relative error / tolerance (upper)")
})

test_that("the bounds bracket the root of A_2(kappa) = rho", {
  r <- roots[roots$rho >= 1e-3 & roots$rho <= 1 - 1e-6, ]
  b <- kappa_bounds(r$rho)
  expect_err_below(pmax(b[, "lower"] - r$kappa, r$kappa - b[, "upper"]) /
                     r$kappa, 0, r["rho"], "relative distance outside")
})

test_that("kappa_ginv() inverts kappa / (alpha + sqrt(kappa^2 + beta^2))", {
  rho <- c(0, 1e-8, 0.1, 0.5, 0.9, 0.999)
  for (ab in list(c(0, 2), c(0.5, 1.5), c(2.5, 0.3), c(12, 13))) {
    k <- kappa_ginv(rho, ab[1], ab[2])
    back <- k / (ab[1] + sqrt(k^2 + ab[2]^2))
    expect_equal(back, rho, tolerance = 1e-14)
    expect_true(all(k >= 0))
    # Only beta^2 enters.
    expect_identical(kappa_ginv(rho, ab[1], -ab[2]), k)
  }
  expect_identical(kappa_ginv(c(0.2, 0.7), c(0.5, 1), c(1.5, 2)),
                   c(kappa_ginv(0.2, 0.5, 1.5), kappa_ginv(0.7, 1, 2)))
  expect_identical(.Call(ondrel:::Ginv, c(0.2, 0.7), c(0.5, 0.5), c(2, 2)),
                   kappa_ginv(c(0.2, 0.7), 0.5, 2))
  expect_error(kappa_ginv(1:3 / 4, c(1, 2), 1), "`alpha`")
  expect_error(kappa_ginv(0.5, 1, "b"), "`beta`")
})

test_that("rho = 0 gives 0 except for nu in (-1.5, -0.5)", {
  nu <- c(0, -0, 0.5, 3, 1e-9, -0.2, -1.7)
  b <- kappa_bounds(rep(0, length(nu)), nu)
  expect_identical(unname(b[, "lower"]), rep(0, length(nu)))
  expect_identical(unname(b[, "upper"]), rep(0, length(nu)))
  # Inside (-1.5, -0.5) the second inverse of the lower bound is NaN for
  # every rho, and so is the bound; the upper bound is unaffected.
  nu <- c(-1.4, -1, -0.6)
  for (rho in c(0, 0.3, 0.9)) {
    expect_warning(b <- kappa_bounds(rep(rho, 3), nu), "NaNs produced")
    expect_true(all(is.nan(b[, "lower"])))
    expect_false(anyNA(b[, "upper"]))
  }
})

test_that("rho = 1, rho > 1 and negative rho at nu = 0", {
  # The routines themselves: the R function gives NaN outside [0, 1].
  r <- c(1, 1.1, -0.5, 0.5)
  b <- cbind(lower = .Call(ondrel:::Rinv_lower_Amos_bound, r, rep(0, 4)),
             upper = .Call(ondrel:::Rinv_upper_Amos_bound, r, rep(0, 4)))
  expect_identical(unname(b[1, ]), c(Inf, Inf))
  # rho = 1.1: the first inverse is NaN, the second about -4.6; the upper
  # bound is NaN.
  expect_equal(unname(b[2, "lower"]), lower2_nu0(1.1), tolerance = 1e-15)
  expect_equal(unname(b[2, "lower"]), -4.61, tolerance = 1e-3)
  expect_true(is.nan(b[2, "upper"]))
  # Each inverse is odd in rho, so the larger of two negative numbers is
  # minus the smaller one at |rho|.
  l <- c(lower1_nu0(0.5), lower2_nu0(0.5))
  expect_equal(unname(b[3:4, "lower"]), c(-min(l), max(l)), tolerance = 1e-15)
  expect_equal(unname(b[3:4, "lower"]), c(-0.86, 1.15), tolerance = 0.01)
  expect_equal(unname(b[3:4, "upper"]), c(-1, 1) * upper_nu0(0.5),
               tolerance = 1e-15)
})

test_that("nu = 0 uses the rounded beta0^2 = 0.7499999934451599", {
  rho <- c(0.3, 0.8, 0.9, 0.99)
  b0 <- unname(kappa_bounds(rho, 0)[, "lower"])
  lim <- unname(kappa_bounds(rho, 1e-300)[, "lower"])
  # Below rho ~ 0.82 the first inverse 2 rho / sqrt(1 - rho^2) is the larger.
  expect_equal(b0[1:2], lower1_nu0(rho[1:2]), tolerance = 1e-15)
  expect_equal(lim[1:2], b0[1:2], tolerance = 1e-15)
  # Above it the second inverse is, and it lies below the nu -> 0 limit
  # (beta^2 = 3/4) by about 1.0e-9 at rho = 0.9 and 1.3e-10 at rho = 0.99.
  expect_equal(b0[3:4], lower2_nu0(rho[3:4]), tolerance = 1e-15)
  expect_equal(lim[3:4], lower2_nu0(rho[3:4], 0.75), tolerance = 1e-15)
  expect_equal(1 - b0[3:4] / lim[3:4], c(1.0e-9, 1.3e-10), tolerance = 0.05)
  # nu = 0 among other orders in one call is applied element by element.
  mixed <- kappa_bounds(rep(0.9, 4), c(0, 1e-300, 0, 2))
  nu2 <- unname(kappa_bounds(0.9, 2)[, "lower"])
  expect_identical(unname(mixed[, "lower"]), c(b0[3], lim[3], b0[3], nu2))
  expect_identical(.Call(ondrel:::Rinv_lower_Amos_bound, rep(0.9, 4),
                         c(0, 1e-300, 0, 2)), unname(mixed[, "lower"]))
  expect_identical(.Call(ondrel:::Rinv_upper_Amos_bound, rep(0.9, 4),
                         c(0, 1e-300, 0, 2)), unname(mixed[, "upper"]))
})

test_that("the lower bound lies below the upper bound for 0 < rho < 1", {
  grid <- expand.grid(rho = c(1e-3, 0.01, 0.2, 0.5, 0.82, 0.9, 0.99, 1 - 1e-6,
                              1 - 1e-9),
                      nu = c(0, 0.5, 1, 2.34, 10, 55.789))
  b <- kappa_bounds(grid$rho, grid$nu)
  expect_err_below(b[, "lower"] / b[, "upper"], 1 - 1e-12, grid,
                   "lower / upper")
  expect_error(kappa_bounds(1:3 / 4, c(0, 1)), "`nu`")
  expect_error(kappa_bounds("0.5"), "`rho`")
})

test_that("the bounds bracket the root of I_{nu+1} / I_nu = rho up to rho = 1 - 2^-53", {
  # Roots from tools/make_bounds_reference.py as double-doubles kappa + kappa_lo.
  r <- read_ref("bounds_roots.csv")
  b <- kappa_bounds(r$rho, r$nu)
  ulp <- ifelse(r$kappa > 0, 2^(floor(log2(r$kappa)) - 52), 0)
  # Distance of each bound beyond the root, in units of the root's last place.
  above <- ifelse(ulp > 0, ((b[, "lower"] - r$kappa) - r$kappa_lo) / ulp,
                  b[, "lower"])
  below <- ifelse(ulp > 0, (r$kappa_lo - (b[, "upper"] - r$kappa)) / ulp,
                  -b[, "upper"])
  cases <- r[c("rho", "nu")]
  expect_err_below(above, 1, cases, "lower bound above the root (ulp)")
  expect_err_below(below, 1, cases, "upper bound below the root (ulp)")
  expect_true(all(is.finite(b)))
  # The case that first showed the fault: rho = 0.99999999253485006 at nu = 0.
  i <- which(r$rho == 0.99999999253485006 & r$nu == 0)
  expect_equal(r$kappa[i], 66977891.3628, tolerance = 1e-11)
})

test_that("kappa_ginv() stays finite wherever its value is", {
  expect_equal(kappa_ginv(0.5, 1e300, 1e300), 4e300 / 3, tolerance = 1e-15)
  expect_equal(kappa_ginv(0.5, 1e-300, 1e-300), 4e-300 / 3, tolerance = 1e-15)
  expect_equal(kappa_ginv(0.9, 3e200, 0), 0.9 * 3e200 * 1.9 / 0.19, tolerance = 1e-15)
  # Near rho = 1 the result is correctly rounded to within an ulp or so of
  # the exact value 2 rho / sqrt((1 - rho)(1 + rho)) (alpha = 0, beta = 2).
  rho <- 1 - 2^-(20:53)
  expect_equal(kappa_ginv(rho, 0, 2), 2 * rho / sqrt(2^-(20:53) * (2 - 2^-(20:53))),
               tolerance = 4e-16)
})
