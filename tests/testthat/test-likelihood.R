# The von Mises density and score, checked against high-precision values
# (tools/make_logi0_reference.py), closed forms and finite differences.

ref_path <- function(name) test_path("ref", name)
consts <- utils::read.csv(ref_path("vm_bessel_constants.csv"))
logdens_ref <- utils::read.csv(ref_path("vm_log_density.csv"))

# Absolute agreement within `tol`, names and dimnames aside.
expect_near <- function(object, expected, tol, what = "values") {
  err <- max(abs(unname(object) - unname(expected)))
  expect(isTRUE(err <= tol),
         sprintf("%s: difference %.3g exceeds %.3g", what, err, tol))
  invisible(object)
}

routine_density <- function(y, par, log, sum, ncores, aux = double()) {
  .Call(ondrel:::circ_density, y, par, aux, log, sum, ncores)
}
routine_score <- function(y, par, sum, ncores, aux = double()) {
  .Call(ondrel:::circ_score, y, par, aux, sum, ncores)
}

# Log-density at y = mu is exactly c, the concentration score there (1 - A) kappa.
test_that("the Bessel constants match high-precision values for every kappa", {
  for (i in seq_len(nrow(consts))) {
    r <- consts[i, ]
    par <- c(0, r$par1)
    c_got <- vm_density(0, par, log = TRUE)
    expect_near(c_got, r$c, 4e-16 * (abs(r$c) + 1), sprintf("c at par1 = %s", r$par1))
    conc <- vm_score(0, par)[, "concentration"]
    expect_near(conc, (1 - r$A) * r$kappa, 4e-16 * (r$kappa + 1),
                sprintf("(1 - A) kappa at par1 = %s", r$par1))
    expect_true(is.finite(c_got) && is.finite(conc))
  }
})

test_that("within R's Bessel range the host's values are used unchanged", {
  for (kappa in c(1e-300, 0.5, 1, 1000, 99999, 99999.99)) {
    par <- c(0, log(kappa))
    k <- exp(par[2])
    expect_identical(vm_density(0, par, log = TRUE),
                     -1.837877 - log(besselI(k, 0, TRUE)))
    A <- besselI(k, 1, TRUE) / besselI(k, 0, TRUE)
    expect_identical(unname(vm_score(0, par)[, "concentration"]), (1 - A) * k)
  }
})

test_that("log-densities and scores match the exact formulas, up to the largest kappa", {
  r <- logdens_ref
  got <- mapply(function(y, p0, p1) vm_density(y, c(p0, p1), log = TRUE),
                r$y, r$par0, r$par1)
  sc <- t(mapply(function(y, p0, p1) vm_score(y, c(p0, p1))[1, ], r$y, r$par0, r$par1))
  kappa <- exp(r$par1)
  mu <- 2 * atan(r$par0)
  # g = 2 kappa / (1 + tan(mu / 2)^2), the scale of the location score
  g <- 2 * (kappa / (1 + tan(mu / 2)^2))
  scale <- kappa * pmax(abs(r$y - mu), 1) + abs(r$logdens) + 1
  expect_true(all(is.finite(got)) && all(is.finite(sc)))
  expect_err_below(abs(got - r$logdens) / scale, 2e-15, r[1:3], "log-density error / scale")
  expect_err_below(abs(sc[, 1] - r$loc) / g, 4e-16, r[1:3], "location score error / g")
  expect_err_below(abs(sc[, 2] - r$conc) / (kappa * pmax(abs(r$y - mu), 1) + 1), 8e-16,
                   r[1:3], "concentration score error / kappa")
  # The summed modes at the largest kappa agree with the rounded exact sum of
  # the per-observation terms (scaled by 2^-16 for exact_sum(), exactly).
  rounded_sum <- function(x) sum(exact_sum(x * 2^-16)) * 2^16
  for (p1 in c(708, 709, log(.Machine$double.xmax))) {
    i <- r$par1 == p1 & r$par0 == 0
    y <- r$y[i]
    expect_identical(vm_density(y, c(0, p1), log = TRUE, sum = TRUE),
                     rounded_sum(got[i]))
    expect_equal(vm_score(y, c(0, p1), sum = TRUE)[1, ],
                 c(location = rounded_sum(sc[i, 1]), concentration = rounded_sum(sc[i, 2])),
                 tolerance = 2e-16)
  }
})

test_that("density modes agree with one another", {
  set.seed(11)
  y <- c(runif(997, -pi, pi), 20, -7.5, 1e6)
  par <- c(0.4, 1.3)
  l <- vm_density(y, par, log = TRUE)
  expect_length(l, length(y))
  expect_equal(vm_density(y, par), exp(l), tolerance = 1e-15)
  expect_equal(vm_density(y, par, log = TRUE, sum = TRUE), sum(l),
               tolerance = 1e-14)
  expect_equal(vm_density(y, par, sum = TRUE), sum(exp(l)), tolerance = 1e-14)
  # The density integrates to one over the circle (up to the cut 1.837877).
  h <- 2 * pi / 4096
  grid <- seq(-pi, pi - h, by = h)
  expect_equal(vm_density(grid, par, sum = TRUE) * h, exp(log(2 * pi) - 1.837877),
               tolerance = 1e-12)
  # A full turn changes nothing but rounding.
  expect_equal(vm_density(y[1:997] + 2 * pi, par, log = TRUE), l[1:997],
               tolerance = 1e-14)
})

test_that("per-observation values agree with libm's formula to a few ulps", {
  set.seed(3)
  y <- runif(20000, -pi, pi)
  for (par in list(c(0.3, -2), c(-0.7, 0.7), c(2, 5), c(0.1, 11))) {
    mu <- 2 * atan(par[1]); k <- exp(par[2])
    c0 <- -1.837877 - log(besselI(k, 0, TRUE))
    A <- besselI(k, 1, TRUE) / besselI(k, 0, TRUE)
    g <- 2 * k / (1 + tan(mu / 2)^2)
    l <- vm_density(y, par, log = TRUE)
    expect_lte(max(abs(l - ((cos(y - mu) - 1) * k + c0))), 6e-16 * (k + abs(c0) + 1))
    s <- vm_score(y, par)
    expect_lte(max(abs(s[, 1] - sin(y - mu) * g)), 4.5e-16 * g)
    expect_lte(max(abs(s[, 2] - (cos(y - mu) - A) * k)), 4.5e-16 * k * 2)
  }
})

test_that("scores are the analytic derivatives of the log-density", {
  set.seed(5)
  for (par in list(c(0, 0), c(0.8, 2), c(-3, -1), c(0.2, 12))) {
    y <- 2 * atan(par[1]) + rnorm(40, sd = 1 / sqrt(exp(par[2]) + 0.5))
    k <- exp(par[2]); mu <- 2 * atan(par[1])
    A <- consts$A[match(par[2], consts$par1)]
    if (is.na(A)) A <- besselI(k, 1, TRUE) / besselI(k, 0, TRUE)
    s <- vm_score(y, par)
    expect_identical(colnames(s), c("location", "concentration"))
    expect_equal(s[, "location"], k * sin(y - mu) * 2 / (1 + par[1]^2),
                 tolerance = 1e-13)
    expect_near(s[, "concentration"], k * (cos(y - mu) - A), 1e-14 * k)
    expect_equal(colSums(s), vm_score(y, par, sum = TRUE)[1, ], tolerance = 1e-13,
                 ignore_attr = TRUE)
  }
  # par = (0, 0): mu = 0, kappa = 1, g = 2
  s <- vm_score(c(-1, 0.5, 2), c(0, 0))
  A1 <- consts$A[consts$par1 == 0]
  expect_equal(unname(s), cbind(2 * sin(c(-1, 0.5, 2)), cos(c(-1, 0.5, 2)) - A1),
               tolerance = 1e-15)
})

test_that("the summed score is the gradient of the log-likelihood", {
  fd_grad <- function(y, par, h) {
    f <- function(p) vm_density(y, p, log = TRUE, sum = TRUE)
    c((f(par + c(h[1], 0)) - f(par - c(h[1], 0))) / (2 * h[1]),
      (f(par + c(0, h[2])) - f(par - c(0, h[2]))) / (2 * h[2]))
  }
  set.seed(8)
  cases <- list(list(par = c(0.5, 1), h = c(1e-5, 1e-5)),
                list(par = c(-2, -3), h = c(1e-5, 1e-5)),
                list(par = c(0.1, 12), h = c(1e-8, 1e-5)))
  for (cs in cases) {
    mu <- 2 * atan(cs$par[1])
    y <- mu + rnorm(50, sd = 2 / sqrt(exp(cs$par[2]) + 0.5))
    expect_equal(vm_score(y, cs$par, sum = TRUE)[1, ], fd_grad(y, cs$par, cs$h),
                 tolerance = 1e-6, ignore_attr = TRUE)
  }
  # Huge kappa: at y = mu the log-density is c alone, free of rounding in cos;
  # the score (1 - A) kappa carries the rounding of A near 1, times kappa.
  for (p1 in c(18, 27)) {
    h <- 1e-4
    c_of <- function(p) vm_density(0, c(0, p), log = TRUE)
    fd <- (c_of(p1 + h) - c_of(p1 - h)) / (2 * h)
    expect_near(fd, 0.5, 1e-7, "finite difference of c")
    expect_near(vm_score(0, c(0, p1))[1, "concentration"], fd,
                1e-7 + 2.3e-16 * exp(p1), "concentration score")
  }
  # At the maximum-likelihood estimate the summed score vanishes.
  set.seed(2)
  y <- (runif(300, -pi, pi) + rnorm(300)) %% (2 * pi)
  C <- sum(cos(y)); S <- sum(sin(y))
  mu_hat <- atan2(S, C)
  rho <- sqrt(C^2 + S^2) / length(y)
  k_hat <- stats::uniroot(function(k) besselI(k, 1, TRUE) / besselI(k, 0, TRUE) - rho,
                          c(1e-8, 100), tol = 1e-14)$root
  sc <- vm_score(y, c(tan(mu_hat / 2), log(k_hat)), sum = TRUE)
  expect_lt(max(abs(sc)), 1e-8 * length(y))
})

test_that("extreme concentrations give finite or documented results", {
  y <- c(-2, 0, 1)
  # kappa underflows to 0: the uniform density raised by the cut constant.
  expect_equal(vm_density(y, c(0.3, -800)), rep(exp(-1.837877), 3))
  expect_identical(unname(vm_score(y, c(0.3, -800))), matrix(0, 3, 2))
  # kappa = 5e11 stays finite in every mode.
  for (sm in c(FALSE, TRUE)) {
    expect_true(all(is.finite(vm_density(y, c(0, 27), log = TRUE, sum = sm))))
    expect_true(all(is.finite(vm_score(y, c(0, 27), sum = sm))))
  }
  expect_equal(vm_density(c(-2, 1), c(0, 27)), c(0, 0))
  # Beyond exp(709.78) kappa is infinite and the log-density undefined.
  expect_true(all(is.nan(vm_density(y, c(0, 710), log = TRUE))))
  # mu at the double nearest pi: location scores tiny but not 0.
  s <- vm_score(c(3, -3), c(Inf, 0))[, "location"]
  expect_true(all(s != 0 & abs(s) < 1e-30))
  # y = mu: location score exactly 0.
  expect_identical(unname(vm_score(2 * atan(0.7), c(0.7, 1))[1, "location"]), 0)
})

test_that("results are the same for any number of threads", {
  set.seed(21)
  n <- 100003
  y <- runif(n, -pi, pi)
  par <- c(-0.4, 2.2)
  one_d <- routine_density(y, par, 1L, 0L, 1L)
  one_s <- routine_score(y, par, 0L, 1L)
  for (nc in c(2L, 3L, 7L, 64L)) {
    expect_identical(routine_density(y, par, 1L, 0L, nc), one_d)
    expect_identical(routine_density(y, par, 0L, 0L, nc), exp(one_d))
    expect_identical(routine_score(y, par, 0L, nc), one_s)
    expect_equal(routine_density(y, par, 1L, 1L, nc), sum(one_d), tolerance = 1e-13)
    expect_equal(routine_score(y, par, 1L, nc), matrix(colSums(one_s), 1),
                 tolerance = 1e-12)
  }
})

test_that("the routines follow their calling conventions", {
  y <- c(0.5, -1, 2)
  par <- c(0.2, 0.3)
  # Empty data: empty result, or zero totals.
  expect_identical(routine_density(double(), par, 1L, 0L, 4L), double())
  expect_identical(routine_density(double(), par, 0L, 1L, 4L), 0)
  expect_identical(routine_score(double(), par, 0L, 4L), matrix(0, 0, 2))
  expect_identical(routine_score(double(), par, 1L, 4L), matrix(0, 1, 2))
  # The score matrix carries its dimensions and nothing else.
  expect_identical(names(attributes(routine_score(y, par, 0L, 1L))), "dim")
  # NA in log or sum counts as set; ncores of 0, negative or NA runs one thread.
  ref_log <- routine_density(y, par, 1L, 0L, 1L)
  expect_identical(routine_density(y, par, NA, 0L, 1L), ref_log)
  expect_identical(routine_density(y, par, NA_integer_, 0L, 1L), ref_log)
  expect_identical(routine_density(y, par, 1L, NA, 1L), sum(ref_log))
  expect_identical(routine_score(y, par, NA, 1L), routine_score(y, par, 1L, 1L))
  for (nc in list(0L, -3L, NA_integer_, .Machine$integer.max, FALSE, TRUE)) {
    expect_identical(routine_density(y, par, 1L, 0L, nc), ref_log)
  }
  # aux of any length is ignored; par beyond two elements is not read.
  for (aux in list(double(), 1, rnorm(10))) {
    expect_identical(routine_density(y, par, 1L, 0L, 2L, aux = aux), ref_log)
    expect_identical(routine_score(y, par, 0L, 2L, aux = aux),
                     routine_score(y, par, 0L, 1L))
  }
  expect_identical(routine_density(y, c(par, 99), 1L, 0L, 1L), ref_log)
  # Too short a par or an empty control is an error, not a read past the end.
  expect_error(routine_density(y, 0.2, 1L, 0L, 1L), "par")
  expect_error(routine_score(y, par, integer(), 1L), "`sum`")
  # A call by the exported name reaches the same routine.
  expect_identical(.Call("circ_density", y, par, double(), 1L, 0L, 3L,
                         PACKAGE = "ondrel"), ref_log)
})

test_that("the wrappers check their arguments", {
  expect_error(vm_density("a", c(0, 0)), "`y`")
  expect_error(vm_density(1, 0), "`par`")
  expect_error(vm_density(1, list(0, 0)), "`par`")
  expect_error(vm_density(1, c(0, 0), log = NA), "`log`")
  expect_error(vm_density(1, c(0, 0), sum = c(TRUE, FALSE)), "`sum`")
  expect_error(vm_density(1, c(0, 0), ncores = 1.5), "`ncores`")
  expect_error(vm_score(1, c(0, 0), ncores = "2"), "`ncores`")
  expect_error(vm_score(1, c(0, 0), sum = "yes"), "`sum`")
  expect_identical(vm_density(1L, c(0L, 0L), log = TRUE), vm_density(1, c(0, 0), log = TRUE))
  expect_identical(dim(vm_score(1:5, c(0, 0))), c(5L, 2L))
  # Angles with names or dimensions give the values of the plain vector.
  y <- c(0.3, -1, 2.5, 4)
  for (yy in list(matrix(y, 2), setNames(y, letters[1:4]))) {
    expect_identical(vm_density(yy, c(0.1, 1), log = TRUE), vm_density(y, c(0.1, 1), log = TRUE))
    expect_identical(vm_score(yy, c(0.1, 1)), vm_score(y, c(0.1, 1)))
    expect_identical(vm_score(yy, c(0.1, 1), sum = TRUE), vm_score(y, c(0.1, 1), sum = TRUE))
  }
  expect_identical(dim(vm_score(1:5, c(0, 0), sum = TRUE)), c(1L, 2L))
})

# run_in_subprocess() is in helper-subprocess.R.

test_that("a thread count the machine cannot run neither crashes nor hangs", {
  out <- run_in_subprocess(c(
    "y <- runif(2e5, -pi, pi)",
    "a <- vm_density(y, c(0.1, 1), log = TRUE, ncores = 1e6)",
    "b <- vm_score(y, c(0.1, 1), sum = TRUE, ncores = .Machine$integer.max)",
    "cat(identical(a, vm_density(y, c(0.1, 1), log = TRUE)),",
    "    isTRUE(all.equal(b, vm_score(y, c(0.1, 1), sum = TRUE))), 'done\\n')"))
  expect_identical(tail(out, 1), "TRUE TRUE done")
})

test_that("calls in forked children finish with the parent's results", {
  skip_on_os("windows")
  out <- run_in_subprocess(c(
    "y <- runif(2e5, -pi, pi); par <- c(0.3, 1.5)",
    "ref <- vm_density(y, par, log = TRUE, ncores = 4)",
    "ref_s <- vm_score(y, par, sum = TRUE, ncores = 4)",
    "res <- parallel::mclapply(1:2, function(i) list(",
    "  vm_density(y, par, log = TRUE, ncores = 4),",
    "  vm_score(y, par, sum = TRUE, ncores = 4)), mc.cores = 2)",
    "ok <- vapply(res, function(r) identical(r[[1]], ref) &&",
    "  isTRUE(all.equal(r[[2]], ref_s)), TRUE)",
    "cat(ok, 'done\\n')"), timeout = 60)
  expect_identical(tail(out, 1), "TRUE TRUE done")
})

# exact_sum() is in helper-exact-sum.R, shared with bench/likelihood.R.

test_that("exact_sum() is exact where plain summation is not", {
  x <- c(1, 1e100, 1, -1e100)
  expect_identical(Reduce(`+`, x), 0)
  expect_identical(exact_sum(x), c(2, 0))
  expect_identical(exact_sum(c(1, 2^-80, -2^-130)), c(1, 2^-80 - 2^-130))
})

test_that("summed modes are within one rounding of the exact sum of the terms", {
  set.seed(17)
  n <- 3e5
  y <- c(runif(n - 5, -pi, pi), 10, -40, 1e4, 2e5, -3e6)
  for (par in list(c(0.3, 0.7), c(-1.2, -3), c(0.05, 8))) {
    l <- vm_density(y, par, log = TRUE)
    d <- vm_density(y, par)
    s <- vm_score(y, par)
    terms <- list(l, d, s[, 1], s[, 2])
    ref <- lapply(terms, exact_sum)
    for (nc in c(1L, 2L, 3L, 8L, 64L)) {
      sc <- vm_score(y, par, sum = TRUE, ncores = nc)
      got <- c(vm_density(y, par, log = TRUE, sum = TRUE, ncores = nc),
               vm_density(y, par, sum = TRUE, ncores = nc), sc[1], sc[2])
      err <- vapply(1:4, function(k)
        abs((got[k] - ref[[k]][1]) - ref[[k]][2]) / sum(abs(terms[[k]])), 0)
      expect(all(err <= 2e-16),
             sprintf("par = (%g, %g), ncores = %d: errors / sum|terms| %s", par[1],
                     par[2], nc, paste(signif(err, 3), collapse = ", ")))
    }
  }
})
