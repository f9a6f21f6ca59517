roots <- read_ref("kappa_roots.csv")
mle_ref <- read_ref("kappa_mle_roots.csv")
msg <- "DAMN IT, no convergence!"
nf <- function(rho, maxit = 100L) {
  .Call(solve_kappa_Newton_Fourier, as.double(rho), as.integer(maxit))
}

root_at <- function(rho) {
  i <- match(rho, roots$rho)
  stopifnot(!is.na(i))
  roots$kappa[i]
}

# ---- the Newton-Fourier routine ---------------------------------------------

test_that("the routine finds the root of A_2(kappa) = rho to 1e-6", {
  # 0.5 and 1 - 1e-3 stop after the second iteration; 1e-7 has both bounds
  # below 1e-6 and uses the power series at both ends.
  rho <- c(0.5, 1 - 1e-3, 1e-7)
  expect_silent(k <- nf(rho))
  expect_equal(k, vapply(rho, root_at, 0), tolerance = 1e-6)
  expect_identical(nf(rho[1:2], maxit = 2), k[1:2])
  expect_identical(nf(rho[3], maxit = 1), k[3])
  r <- roots[roots$rho <= 1 - 1e-3, ]
  expect_silent(k <- nf(r$rho))
  expect_err_below(rel_err(k, r$kappa), 1e-6, r["rho"], "relative error")
})

test_that("the routine: rho = 0 gives 0, maxit <= 0 the midpoint of the bounds", {
  expect_identical(nf(c(0, 0)), c(0, 0))
  rho <- c(0, 0.3, 0.9, 1 - 1e-6, 1)
  b <- kappa_bounds(rho)
  mid <- unname((b[, "lower"] + b[, "upper"]) / 2)
  expect_identical(nf(rho, maxit = 0), mid)
  expect_identical(nf(rho, maxit = -3), mid)
  expect_identical(mid[5], Inf)
})

test_that("the routine prints its message for a crossing bracket", {
  out <- capture.output(k <- nf(-0.5))
  expect_identical(out, msg)
  expect_equal(k, -1.14, tolerance = 0.01)
  expect_silent(k <- nf(-1e-7))
  expect_equal(k, -2e-7, tolerance = 1e-6)
  rho <- c(0.5, -0.5, 0.9, 1e-7, 0.999)
  out <- capture.output(k <- nf(rho))
  expect_identical(out, msg)
  expect_identical(k[-2], vapply(rho[-2], nf, 0))
})

# ---- kappa_mle() ------------------------------------------------------------

test_that("kappa_mle() meets 4 eps (1 + cond) against the reference roots", {
  tab <- mle_ref
  got <- kappa_mle(tab$rho, tab$p)
  # Roots beyond the largest double (at p = 1e308 from rho = 0.8) are Inf.
  over <- is.infinite(tab$kappa)
  expect_true(any(over) && all(got[over] == Inf))
  err <- rel_err(got, tab$kappa)[!over] / (4 * 2^-53 * (1 + tab$cond[!over]))
  expect_err_below(err, 1, tab[!over, c("p", "rho")], "relative error / bound")
  # Each element is solved as if alone.
  i <- c(5, 40, 77, 150, 200)
  expect_identical(got[i], vapply(i, function(j)
    kappa_mle(tab$rho[j], tab$p[j]), 0))
})

test_that("kappa_mle() is non-decreasing over runs of consecutive doubles", {
  run <- function(x, m = 60L) {
    out <- numeric(m)
    for (j in seq_len(m)) {
      out[j] <- x
      x <- nextafter_up(x)
    }
    out
  }
  starts <- c(1e-250, 1e-7, 0.3, 0.5, 0.82, 0.99, 1 - 1e-6, 1 - 1e-11,
              1 - 2^-46)
  for (p in c(1, 2, 3, 10, 100)) {
    for (r0 in starts) {
      k <- kappa_mle(run(r0), p)
      expect(all(diff(k) >= 0),
             sprintf("not monotone at p = %g from rho = %.17g", p, r0))
    }
  }
  # At the iteration-count boundaries of the routine its 1e-6 result drops;
  # the refined root does not.
  rho <- seq(0.01, 0.999, length.out = 5000)
  expect_true(all(diff(kappa_mle(rho)) > 0))
})

test_that("kappa_mle() at every finite p, up to the largest double", {
  k <- kappa_mle(c(0.5, 0.999999), p = 1e308)
  expect_equal(k[1], 1e308 * 0.5 / 0.75, tolerance = 1e-15)
  expect_identical(k[2], Inf)
  expect_identical(kappa_mle(0.5, p = 1e308), k[1])
  # Monotone across the switch to the far-p form at 2^60 and up to the
  # largest double: the last finite root and Inf beyond it.
  top <- bessel_ratio(.Machine$double.xmax, 1e308)
  for (case in list(list(1e18, 0.3), list(2^60, 0.3), list(1e19, 1 - 1e-6),
                    list(1e308, top - 40 * 2^-53))) {
    r <- case[[2]] + (0:80) * 2^-53
    k <- kappa_mle(r, case[[1]])
    expect(!anyNA(k) && !is.unsorted(k),
           sprintf("not monotone at p = %g from rho = %.17g", case[[1]],
                   case[[2]]))
  }
  expect_true(any(is.finite(k)) && any(k == Inf))
  expect_identical(max(k[is.finite(k)]) <= .Machine$double.xmax, TRUE)
})

test_that("kappa_mle(): small rho follows the series kappa = p rho", {
  for (p in c(1, 2, 3.5, 1e3)) {
    rho <- c(1e-300, 1e-200, 2^-1000, 1e-20)
    expect_equal(kappa_mle(rho, p), p * rho, tolerance = 4e-16)
  }
  expect_identical(kappa_mle(c(0, 1), 7), c(0, Inf))
})

test_that("kappa_mle() domain: NaN and one warning, never a console line", {
  rho <- c(-0.5, 0.5, 1.5, NaN, NA, -1e-300)
  expect_warning(out <- capture.output(k <- kappa_mle(rho)), "NaNs produced")
  expect_identical(out, character(0))
  expect_true(all(is.nan(k[c(1, 3, 4, 6)])))
  expect_true(is.na(k[5]) && !is.nan(k[5]))
  expect_identical(k[2], kappa_mle(0.5))
  expect_warning(k <- kappa_mle(c(0.5, 0.5, 0.5), p = c(0, -1, 2)), "NaNs produced")
  expect_identical(is.nan(k), c(TRUE, TRUE, FALSE))
  expect_silent(kappa_mle(c(NaN, NA, 0.2)))
  w <- 0
  withCallingHandlers(kappa_mle(c(-1, 2, 3)), warning = function(c) {
    w <<- w + 1
    invokeRestart("muffleWarning")
  })
  expect_identical(w, 1)
})

test_that("kappa_mle() keeps names and dim, and checks its arguments", {
  m <- matrix(c(0.1, 0.5, 0.9, 0.99), 2, dimnames = list(c("a", "b"), NULL))
  k <- kappa_mle(m)
  expect_identical(dim(k), dim(m))
  expect_identical(dimnames(k), dimnames(m))
  expect_identical(names(kappa_mle(c(x = 0.3))), "x")
  expect_error(kappa_mle("0.5"), "`rho`")
  expect_error(kappa_mle(0.5, maxit = 1.5), "`maxit`")
  expect_error(kappa_mle(0.5, maxit = c(1, 2)), "`maxit`")
  expect_error(kappa_mle(1:3 / 4, p = c(2, 3)), "`p`")
  expect_identical(kappa_mle(numeric(0)), numeric(0))
})
