# Exercises every compiled routine, edge cases and refused calls included.
# Run under valgrind memcheck by tools/memcheck.sh; also runs as plain R.
library(ondrel)
cat("memcheck exercise of", find.package("ondrel"), "\n")
ns <- asNamespace("ondrel")
rt <- function(name) get(name, envir = ns)
try_call <- function(expr) tryCatch(expr, error = function(e) conditionMessage(e))

kappa <- c(0, 1e-6, nextafter <- 1e-6 * (1 + 2^-52), 0.5, 1, 24.9, 25, 30,
           1e3, 1e4, 1e6, 1e9, 1e300, .Machine$double.xmax, Inf, -Inf, NaN,
           NA, -1, -10, -1e-7)
ps <- c(2, 1, 3, 4.68, 10, 113.578, 2 + 2^-50, 0, -1, 0.5, 1e6, Inf, NaN)
for (p in ps) {
  invisible(.Call(rt("A_PCF"), kappa, p))
  invisible(.Call(rt("Aprime_PCF"), kappa, p, NA_real_))
  invisible(.Call(rt("Aprime_PCF"), kappa, p, 0.3))
}
invisible(.Call(rt("A_PCF"), kappa, rep(c(2, 3), length.out = length(kappa))))
invisible(.Call(rt("Aprime_PCF"), kappa, 2, rep(c(NA, 0.5), length.out = length(kappa))))
invisible(.Call(rt("A_PCF"), numeric(0), numeric(0)))

rho <- c(0, 1e-300, 1e-7, 0.5, 0.9, 1 - 1e-3, 1 - 1e-9, 1 - 2^-53, 1, 1.1,
         1e10, -0.5, -1e-7, -1e10, Inf, -Inf, NaN, NA)
nu <- rep(c(0, -0, 1, -1, -0.5, -1.5, 1e-10, NaN), length.out = length(rho))
invisible(.Call(rt("Ginv"), rho, nu, nu + 2))
invisible(.Call(rt("Rinv_lower_Amos_bound"), rho, nu))
invisible(.Call(rt("Rinv_upper_Amos_bound"), rho, nu))
for (m in c(100L, 1L, 0L, -1L, NA_integer_))
  invisible(capture.output(.Call(rt("solve_kappa_Newton_Fourier"), rho, m)))
invisible(.Call(rt("solve_kappa_Newton_Fourier"), numeric(0), integer(0)))

y <- c(seq(-pi, pi, length.out = 50), 100, NaN)
pars <- list(c(0, 0), c(1, 2), c(-3, 27), c(0.2, -30), c(Inf, 1), c(0, 800),
             c(0, 1, 99), c(0, 708), c(1, log(.Machine$double.xmax)))
for (par in pars) for (nc in c(1L, 2L, 0L, -1L, NA_integer_, 1000000L)) {
  for (lg in 0:1) for (sm in c(0L, 1L, NA_integer_))
    invisible(.Call(rt("circ_density"), y, par, numeric(0), lg, sm, nc))
  for (sm in 0:1) invisible(.Call(rt("circ_score"), y, par, 1, sm, nc))
}
# Enough observations for a team of threads.
yl <- seq(-pi, pi, length.out = 100003)
for (sm in 0:1) {
  invisible(.Call(rt("circ_density"), yl, c(0.1, 1), numeric(0), 1L, sm, 3L))
  invisible(.Call(rt("circ_score"), yl, c(0.1, 1), numeric(0), sm, 3L))
}
invisible(.Call(rt("circ_density"), numeric(0), c(0, 0), numeric(0), 1L, 1L, 2L))
invisible(.Call(rt("circ_score"), numeric(0), c(0, 0), numeric(0), 0L, 2L))

# Calls that must be refused without touching memory past the vectors.
bad <- list(
  quote(.Call(rt("A_PCF"), c(1, 2, 3), c(2, 2))),
  quote(.Call(rt("A_PCF"), 1, numeric(0))),
  quote(.Call(rt("Aprime_PCF"), c(1, 2), 2, numeric(0))),
  quote(.Call(rt("Ginv"), c(0.1, 0.2), 0.5, c(1, 2))),
  quote(.Call(rt("Rinv_lower_Amos_bound"), c(0.1, 0.2), 0)),
  quote(.Call(rt("Rinv_upper_Amos_bound"), c(0.1, 0.2), numeric(0))),
  quote(.Call(rt("solve_kappa_Newton_Fourier"), 0.5, integer(0))),
  quote(.Call(rt("circ_density"), 1, 0, numeric(0), 1L, 1L, 1L)),
  quote(.Call(rt("circ_density"), 1, c(0, 0), numeric(0), integer(0), 1L, 1L)),
  quote(.Call(rt("circ_score"), 1, c(0, 0), numeric(0), 1L, integer(0))))
msgs <- vapply(bad, function(e) try_call(eval(e)), "")
stopifnot(all(grepl("`", msgs, fixed = TRUE)))
cat("memcheck exercise done\n")
