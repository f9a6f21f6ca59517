# Speed of the Bessel-ratio kernel and the concentration solver, as ratios
# measured side by side in one run.
#
# Needs: the installed ondrel package and the CRAN package 'circular' (for
# its closed-form A1inv); nothing is installed by this script.
#   Rscript bench/kernels.R
suppressPackageStartupMessages({
  library(ondrel)
  if (!requireNamespace("circular", quietly = TRUE))
    stop("bench/kernels.R needs the 'circular' package")
})

set.seed(42)
n <- 1e6

# Median elapsed seconds of `reps` evaluations of `expr`, after one warm-up.
time_it <- function(expr, reps = 7L) {
  e <- substitute(expr)
  pf <- parent.frame()
  eval(e, pf)
  median(vapply(seq_len(reps), function(i)
    system.time(eval(e, pf), gcFirst = FALSE)[["elapsed"]], numeric(1)))
}

kappa <- exp(runif(n, log(1e-3), log(1e3)))
t_ours <- time_it(.Call(ondrel:::A_PCF, kappa, 2))
t_besl <- time_it(besselI(kappa, 1, TRUE) / besselI(kappa, 0, TRUE))

rho <- runif(n / 10, 0, 0.999)
t_mle <- time_it(kappa_mle(rho), reps = 5L)
t_a1i <- time_it(circular::A1inv(rho), reps = 5L)

cat(sprintf("machine: %d cores, %s\n", parallel::detectCores(), R.version.string))
cat(sprintf("A_PCF, kappa log-uniform in [1e-3, 1e3], p = 2 (%g elements)\n", n))
cat(sprintf("  ondrel A_PCF           %8.1f ns/element\n", 1e9 * t_ours / n))
cat(sprintf("  besselI(k,1)/besselI(k,0) %5.1f ns/element\n", 1e9 * t_besl / n))
cat(sprintf("  speed-up               %8.1f x  (goal >= 5)\n", t_besl / t_ours))
cat(sprintf("solver, rho uniform in [0, 0.999] (%g elements)\n", n / 10))
cat(sprintf("  ondrel kappa_mle       %8.1f ns/element\n", 1e9 * t_mle / (n / 10)))
cat(sprintf("  circular::A1inv        %8.1f ns/element\n", 1e9 * t_a1i / (n / 10)))
cat(sprintf("  time ratio             %8.2f   (goal <= 5)\n", t_mle / t_a1i))

# Worst single-element solver time for rho near and beyond 1.
edge <- c(1 - 10^-(4:15), 1 - 2^-53, 1, 1 + 1e-9, 1.5, 1e10, -0.99, -1e10)
worst <- max(vapply(edge, function(r)
  system.time(for (i in 1:100) kappa_mle(r), gcFirst = FALSE)[["elapsed"]] / 100,
  numeric(1)))
cat(sprintf("solver, slowest element among rho near or beyond 1: %.1f us\n", 1e6 * worst))
