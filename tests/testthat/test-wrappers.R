# The R wrappers: their argument checks, and that they hand the compiled
# routines exactly what those routines expect. The routines' registered
# symbols (A_PCF, ...) are visible here because tests run in the namespace.

test_that("each bad argument gives an error naming that argument", {
  y <- c(0.1, -1, 2)
  par <- c(0.2, 0.5)
  bad <- list(
    list(quote(bessel_ratio("1")), "kappa"),
    list(quote(bessel_ratio(NULL)), "kappa"),
    list(quote(bessel_ratio(factor(1))), "kappa"),
    list(quote(bessel_ratio(1:3, p = 1:2)), "p"),
    list(quote(bessel_ratio(1, p = "2")), "p"),
    list(quote(bessel_ratio(1, p = numeric(0))), "p"),
    list(quote(bessel_ratio_deriv(list(1))), "kappa"),
    list(quote(bessel_ratio_deriv(1:3, p = c(2, 3))), "p"),
    list(quote(bessel_ratio_deriv(1:3, A = c(0.1, 0.2))), "A"),
    list(quote(bessel_ratio_deriv(1, A = "0.4")), "A"),
    list(quote(kappa_ginv("0.5", 0.5, 1.5)), "rho"),
    list(quote(kappa_ginv(c(0.1, 0.5, 0.9), c(0.5, 0.5), 1.5)), "alpha"),
    list(quote(kappa_ginv(0.5, 0.5, list(1.5))), "beta"),
    list(quote(kappa_bounds(TRUE + 0i)), "rho"),
    list(quote(kappa_bounds(c(0.1, 0.5, 0.9), nu = c(0, 1))), "nu"),
    list(quote(kappa_bounds(0.5, nu = "0")), "nu"),
    list(quote(kappa_mle("0.5")), "rho"),
    list(quote(kappa_mle(0.5, maxit = 1.5)), "maxit"),
    list(quote(kappa_mle(0.5, maxit = NA)), "maxit"),
    list(quote(kappa_mle(0.5, maxit = integer(0))), "maxit"),
    list(quote(kappa_mle(0.5, maxit = c(5, 6))), "maxit"),
    list(quote(vm_density("1", par)), "y"),
    list(quote(vm_density(y, "1")), "par"),
    list(quote(vm_density(y, 0.2)), "par"),
    list(quote(vm_density(y, par, log = NA)), "log"),
    list(quote(vm_density(y, par, log = "yes")), "log"),
    list(quote(vm_density(y, par, sum = c(TRUE, FALSE))), "sum"),
    list(quote(vm_density(y, par, ncores = 1.5)), "ncores"),
    list(quote(vm_density(y, par, ncores = "2")), "ncores"),
    list(quote(vm_score(list(1), par)), "y"),
    list(quote(vm_score(y, numeric(0))), "par"),
    list(quote(vm_score(y, par, sum = NA)), "sum"),
    list(quote(vm_score(y, par, ncores = NA)), "ncores")
  )
  for (case in bad) {
    expect_error(eval(case[[1]]), paste0("`", case[[2]], "`"),
                 info = deparse(case[[1]]))
  }
})

test_that("wrappers return what the routines return for the same input", {
  k <- c(0, 1e-7, 0.5, 3, 40, 700)
  p <- c(2, 3, 2, 5, 2, 1)
  rho <- c(0, 1e-7, 0.3, 0.5, 0.9, 0.999)
  n <- length(rho)

  expect_identical(bessel_ratio(k), .Call(A_PCF, k, 2))
  expect_identical(bessel_ratio(k, p), .Call(A_PCF, k, p))
  expect_identical(bessel_ratio(k, p), .Call("A_PCF", k, p, PACKAGE = "ondrel"))
  expect_identical(bessel_ratio(c(1L, 3L)), bessel_ratio(c(1, 3)))
  expect_identical(bessel_ratio_deriv(k, p), aprime_exact(k, p))
  A <- bessel_ratio(k, p)
  expect_identical(bessel_ratio_deriv(k, p, A), .Call(Aprime_PCF, k, p, A))

  expect_identical(kappa_ginv(rho, 0.5, 1.5),
                   .Call(Ginv, rho, rep(0.5, n), rep(1.5, n)))
  expect_identical(kappa_ginv(rho, p, k), .Call(Ginv, rho, p, k))
  expect_identical(kappa_bounds(rho),
                   cbind(lower = .Call(Rinv_lower_Amos_bound, rho, rep(0, n)),
                         upper = .Call(Rinv_upper_Amos_bound, rho, rep(0, n))))
  expect_identical(kappa_bounds(rho, p),
                   cbind(lower = .Call(Rinv_lower_Amos_bound, rho, p),
                         upper = .Call(Rinv_upper_Amos_bound, rho, p)))
})

test_that("likelihood wrappers return what the routines return", {
  y <- c(-3, -0.5, 0, 0.25, 1, 2.9, 7)
  par <- c(0.3, log(2.5))
  for (lg in c(FALSE, TRUE)) {
    for (sm in c(FALSE, TRUE)) {
      expect_equal(as.vector(vm_density(y, par, log = lg, sum = sm)),
                   .Call(circ_density, y, par, numeric(0), lg, sm, 1L),
                   tolerance = 0)
    }
  }
  for (sm in c(FALSE, TRUE)) {
    expect_equal(unname(vm_score(y, par, sum = sm)),
                 .Call(circ_score, y, par, numeric(0), sm, 1L), tolerance = 0)
  }
  expect_length(vm_density(numeric(0), par), 0L)
  expect_identical(dim(vm_score(numeric(0), par)), c(0L, 2L))
})

test_that("empty input gives empty output", {
  expect_identical(bessel_ratio(numeric(0)), numeric(0))
  expect_identical(bessel_ratio_deriv(numeric(0)), numeric(0))
  expect_identical(kappa_ginv(numeric(0), 0.5, 1.5), numeric(0))
  expect_identical(dim(kappa_bounds(numeric(0))), c(0L, 2L))
  expect_identical(kappa_mle(numeric(0)), numeric(0))
})

test_that("error messages name what was passed, for every kind of object", {
  cases <- list(
    list(data.frame(a = 1), "not a data frame\\."),
    list(factor("a"), "not a factor\\."),
    list(list(1), "not a list\\."),
    list("a", "not a character vector\\."),
    list(matrix("a"), "not a character matrix\\."),
    list(1i, "not a complex vector\\."),
    list(NULL, "not NULL\\."),
    list(sum, "not a function\\."),
    list(structure(list(), class = "lm"), 'not an object of class "lm"\\.')
  )
  for (case in cases) {
    expect_error(bessel_ratio(case[[1]]), case[[2]])
  }
})

test_that("out-of-domain arguments give NaN with one warning", {
  count_warnings <- function(expr) {
    n <- 0L
    value <- withCallingHandlers(expr, warning = function(w) {
      expect_match(conditionMessage(w), "NaNs produced")
      n <<- n + 1L
      invokeRestart("muffleWarning")
    })
    list(value = value, n = n)
  }
  r <- count_warnings(bessel_ratio(c(-5, 1, -1, NA, NaN)))
  expect_identical(r$n, 1L)
  expect_true(all(is.nan(r$value[c(1, 3, 5)])))
  expect_true(is.na(r$value[4]) && !is.nan(r$value[4]))
  expect_identical(r$value[2], bessel_ratio(1))
  r <- count_warnings(bessel_ratio(c(1, 1, 1), p = c(0, -2, 2)))
  expect_identical(r$n, 1L)
  expect_identical(is.nan(r$value), c(TRUE, TRUE, FALSE))
  r <- count_warnings(bessel_ratio_deriv(c(-1, 2), p = c(2, 0)))
  expect_identical(r$n, 1L)
  expect_true(all(is.nan(r$value)))
  r <- count_warnings(bessel_ratio_deriv(-1, A = 0.3))
  expect_identical(r$n, 1L)
  r <- count_warnings(kappa_bounds(c(-0.1, 0.5, 1.2)))
  expect_identical(r$n, 1L)
  expect_true(all(is.nan(r$value[c(1, 3), ])))
  r <- count_warnings(kappa_ginv(c(1.5, 0.5), 0.5, 1.5))
  expect_identical(r$n, 1L)
  expect_silent(bessel_ratio(c(0, 2, NA, NaN, 1e300)))
  expect_silent(kappa_bounds(c(0, 0.5, 1, NA)))
})

test_that("kappa = Inf gives the limits 1 and 0", {
  expect_identical(bessel_ratio(c(Inf, Inf), c(2, 7)), c(1, 1))
  expect_identical(bessel_ratio_deriv(c(Inf, Inf), c(2, 7)), c(0, 0))
  expect_identical(bessel_ratio_deriv(Inf, A = 1), 0)
})

test_that("names and dim of the first argument are kept", {
  m <- matrix(c(0.5, 1, 5, 50), 2, dimnames = list(c("a", "b"), c("x", "y")))
  for (f in list(bessel_ratio, bessel_ratio_deriv)) {
    v <- f(m)
    expect_identical(dim(v), dim(m))
    expect_identical(dimnames(v), dimnames(m))
    expect_identical(names(f(c(u = 1, v = 2))), c("u", "v"))
  }
  b <- kappa_bounds(c(0.1, 0.5, 0.9))
  ab <- bessel_ratio(b)
  expect_identical(dim(ab), dim(b))
  expect_identical(colnames(ab), c("lower", "upper"))
  expect_true(all(ab[, "lower"] <= c(0.1, 0.5, 0.9)))
  expect_true(all(ab[, "upper"] >= c(0.1, 0.5, 0.9)))
  expect_identical(rownames(kappa_bounds(c(a = 0.2, b = 0.4))), c("a", "b"))
  g <- kappa_ginv(m / 100, 0.5, 1.5)
  expect_identical(dimnames(g), dimnames(m))
})

test_that("ginv is gone from the namespace", {
  expect_false("ginv" %in% getNamespaceExports("ondrel"))
  expect_true("kappa_ginv" %in% getNamespaceExports("ondrel"))
})
