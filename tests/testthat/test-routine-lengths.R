# The routines are reachable straight through .Call, so they refuse vectors
# they would otherwise read past, before allocating anything.

rt <- function(name) get(name, envir = asNamespace("ondrel"))

test_that("short arguments and empty controls are R errors naming the argument", {
  bad <- list(
    list(quote(.Call(rt("A_PCF"), c(1, 2, 3), c(2, 2))), "A_PCF.*`p`"),
    list(quote(.Call(rt("A_PCF"), 1, numeric(0))), "A_PCF.*`p`"),
    list(quote(.Call(rt("Aprime_PCF"), c(1, 2, 3), c(2, 2), NA_real_)), "Aprime_PCF.*`p`"),
    list(quote(.Call(rt("Aprime_PCF"), c(1, 2), 2, numeric(0))), "Aprime_PCF.*`A`"),
    list(quote(.Call(rt("Ginv"), c(0.1, 0.2), 0.5, c(1, 2))), "Ginv.*`alpha`"),
    list(quote(.Call(rt("Ginv"), c(0.1, 0.2), c(0.5, 0.5), 1)), "Ginv.*`beta`"),
    list(quote(.Call(rt("Rinv_lower_Amos_bound"), c(0.1, 0.2), 0)), "Rinv_lower_Amos_bound.*`nu`"),
    list(quote(.Call(rt("Rinv_upper_Amos_bound"), c(0.1, 0.2), numeric(0))), "Rinv_upper_Amos_bound.*`nu`"),
    list(quote(.Call(rt("solve_kappa_Newton_Fourier"), 0.5, integer(0))), "solve_kappa_Newton_Fourier.*`maxit`"),
    list(quote(.Call(rt("circ_density"), 1, 0, numeric(0), 1L, 1L, 1L)), "circ_density.*`par`"),
    list(quote(.Call(rt("circ_density"), 1, c(0, 0), numeric(0), integer(0), 1L, 1L)), "circ_density.*`log`"),
    list(quote(.Call(rt("circ_density"), 1, c(0, 0), numeric(0), 1L, integer(0), 1L)), "circ_density.*`sum`"),
    list(quote(.Call(rt("circ_density"), 1, c(0, 0), numeric(0), 1L, 1L, integer(0))), "circ_density.*`ncores`"),
    list(quote(.Call(rt("circ_score"), 1, numeric(0), numeric(0), 1L, 1L)), "circ_score.*`par`"),
    list(quote(.Call(rt("circ_score"), 1, c(0, 0), numeric(0), integer(0), 1L)), "circ_score.*`sum`"),
    list(quote(.Call(rt("circ_score"), 1, c(0, 0), numeric(0), 1L, integer(0))), "circ_score.*`ncores`"))
  for (case in bad) expect_error(eval(case[[1]]), case[[2]])
})

test_that("arguments at the boundary of the contract give the documented results", {
  k <- c(0.5, 2, 40)
  # length exactly 1 recycles; longer than needed is read element by element
  expect_identical(.Call(rt("A_PCF"), k, 3), .Call(rt("A_PCF"), k, c(3, 3, 3)))
  expect_identical(.Call(rt("A_PCF"), k, c(3, 3, 3, 99)), .Call(rt("A_PCF"), k, 3))
  expect_identical(.Call(rt("Aprime_PCF"), k, 2, c(NA, NA, NA, 0.1)),
                   .Call(rt("Aprime_PCF"), k, 2, NA_real_))
  rho <- c(0.2, 0.7)
  expect_identical(.Call(rt("Ginv"), rho, c(0.5, 0.5, 7), c(1.5, 1.5, 7)),
                   .Call(rt("Ginv"), rho, c(0.5, 0.5), c(1.5, 1.5)))
  expect_identical(.Call(rt("Rinv_lower_Amos_bound"), rho, c(0, 0, 5)),
                   .Call(rt("Rinv_lower_Amos_bound"), rho, c(0, 0)))
  expect_identical(.Call(rt("solve_kappa_Newton_Fourier"), rho, c(100L, 0L)),
                   .Call(rt("solve_kappa_Newton_Fourier"), rho, 100L))
  # empty first argument: nothing is read from the others
  expect_identical(.Call(rt("A_PCF"), numeric(0), numeric(0)), numeric(0))
  expect_identical(.Call(rt("Ginv"), numeric(0), numeric(0), numeric(0)), numeric(0))
  expect_identical(.Call(rt("solve_kappa_Newton_Fourier"), numeric(0), integer(0)), numeric(0))
  # par longer than two: only its first two elements count
  y <- c(-1, 0.5, 2)
  expect_identical(.Call(rt("circ_density"), y, c(0.3, 1, 42), numeric(0), 1L, 0L, 1L),
                   .Call(rt("circ_density"), y, c(0.3, 1), numeric(0), 1L, 0L, 1L))
  expect_identical(.Call(rt("circ_score"), y, c(0.3, 1, 42), numeric(0), 0L, 1L),
                   .Call(rt("circ_score"), y, c(0.3, 1), numeric(0), 0L, 1L))
})
