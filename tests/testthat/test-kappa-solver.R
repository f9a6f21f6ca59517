roots <- read_ref("kappa_roots.csv")
msg <- "DAMN IT, no convergence!"

root_at <- function(rho) {
  i <- match(rho, roots$rho)
  stopifnot(!is.na(i))
  roots$kappa[i]
}

test_that("kappa_mle() finds the root of A_2(kappa) = rho", {
  # 0.5 and 1 - 1e-3 stop after the second iteration; 1e-7 has both bounds
  # below 1e-6 and uses the power series at both ends.
  rho <- c(0.5, 1 - 1e-3, 1e-7)
  expect_silent(k <- kappa_mle(rho))
  expect_equal(k, vapply(rho, root_at, 0), tolerance = 1e-6)
  expect_equal(k[1], 1.16, tolerance = 0.01)
  expect_equal(k[2], 500, tolerance = 0.01)
  expect_identical(kappa_mle(rho[1:2], maxit = 2), k[1:2])
  expect_identical(kappa_mle(rho[3], maxit = 1), k[3])
})

test_that("kappa_mle() is accurate over 1e-300 <= rho <= 1 - 1e-3", {
  r <- roots[roots$rho <= 1 - 1e-3, ]
  expect_silent(k <- kappa_mle(r$rho))
  expect_err_below(rel_err(k, r$kappa), 1e-6, r["rho"], "relative error")
})

test_that("kappa_mle() is accurate and silent up to rho = 1 - 1e-9", {
  out <- capture.output(k <- kappa_mle(roots$rho))
  expect_identical(out, character(0))
  expect_err_below(rel_err(k, roots$kappa), 1e-6, roots["rho"],
                   "relative error")
})

test_that("rho = 0 gives 0, and maxit <= 0 the midpoint of the bounds", {
  expect_silent(expect_identical(kappa_mle(c(0, 0)), c(0, 0)))
  rho <- c(0, 0.3, 0.9, 1 - 1e-6, 1)
  b <- kappa_bounds(rho)
  mid <- unname((b[, "lower"] + b[, "upper"]) / 2)
  expect_identical(kappa_mle(rho, maxit = 0), mid)
  expect_identical(kappa_mle(rho, maxit = -3), mid)
  expect_identical(mid[5], Inf)
})

test_that("rho = 1 and missing rho give NaN without a message", {
  expect_silent(k <- kappa_mle(c(1, NaN, NA, 0.5)))
  expect_true(is.nan(k[1]))
  expect_true(all(is.na(k[2:3])))
  expect_identical(k[4], kappa_mle(0.5))
})

test_that("a crossing bracket prints one message and keeps its midpoint", {
  out <- capture.output(k <- kappa_mle(-0.5))
  expect_identical(out, msg)
  expect_equal(k, -1.14, tolerance = 0.01)
  # A tiny negative rho never crosses by more than tol * |s|: all maxit
  # iterations run without a message.
  expect_silent(k <- kappa_mle(-1e-7))
  expect_equal(k, -2e-7, tolerance = 1e-6)
  # The other elements are solved as if alone.
  rho <- c(0.5, -0.5, 0.9, 1e-7, 0.999)
  out <- capture.output(k <- kappa_mle(rho))
  expect_identical(out, msg)
  alone <- vapply(rho[-2], kappa_mle, 0)
  expect_identical(k[-2], alone)
})

test_that("every finite rho finishes, also rho >= 1", {
  rho <- c(1, 1.5, 1e10, -1e10, 1 - 1e-12, 1 - 1e-15, -1, -1 + 1e-9)
  capture.output(k <- kappa_mle(rho))
  expect_type(k, "double")
  expect_length(k, length(rho))
})

test_that("kappa_mle() checks its arguments", {
  expect_error(kappa_mle("0.5"), "`rho`")
  expect_error(kappa_mle(0.5, maxit = 1.5), "`maxit`")
  expect_error(kappa_mle(0.5, maxit = c(1, 2)), "`maxit`")
  expect_identical(kappa_mle(numeric(0)), numeric(0))
})
