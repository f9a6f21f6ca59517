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
cat(sprintf("  speed-up               %8.1f x  (goal >= 25)\n", t_besl / t_ours))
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

# Worst single-element time of A_PCF over a (kappa, p) grid that includes
# every switch point of the kernel, each element timed as the mean of 2000
# evaluations of the same (kappa, p).
ps <- c(1, 1.5, 2, 3, 10, 33.3, 99.9, 100, 600, 1e3, 5e3, 2e4, 1e5, 1e6)
ks <- 10^seq(-6, 300, by = 0.5)
sw <- c(25, pmax(25, 0.35 * (ps / 2)^2 + 10), ps / 2)
grid <- expand.grid(kappa = sort(unique(c(ks, sw, sw * 0.999, 10^seq(0, 12, by = 0.1)))),
                    p = ps)
reps <- 2000L
per <- vapply(seq_len(nrow(grid)), function(i) {
  kk <- rep(grid$kappa[i], reps)
  system.time(.Call(ondrel:::A_PCF, kk, grid$p[i]), gcFirst = FALSE)[["elapsed"]] / reps
}, numeric(1))
w <- which.max(per)
cat(sprintf("A_PCF, slowest element over %d (kappa, p) pairs, p in [1, 1e6], kappa in [1e-6, 1e300]: %.2f us at p = %g, kappa = %.4g (goal <= 20 us)\n",
            nrow(grid), 1e6 * per[w], grid$p[w], grid$kappa[w]))
