# Speed and accuracy of vm_density() and vm_score().
#
#   Rscript bench/likelihood.R            (uses the installed ondrel)
#
# Prints, from one run: the time of each routine on 1e7 angles uniform in
# (-pi, pi) against the same computation in vectorised R, the parallel
# efficiency at 2 and 4 threads, the extra cost of ncores = 4 at n = 100,
# and the largest differences from the formulas evaluated with R (libm).
suppressPackageStartupMessages(library(ondrel))

# Best over `reps` batches of the time of one evaluation, in seconds; a batch
# runs the expression `calls` times, so the clock's resolution does not show.
best_of <- function(expr, reps = 5L, calls = 10L) {
  f <- eval.parent(substitute(function() expr))
  f()
  min(vapply(seq_len(reps), function(i)
    system.time(for (j in seq_len(calls)) f())[["elapsed"]], 0)) / calls
}
# Median time of one call, in microseconds, over many calls.
per_call_us <- function(f, calls = 20000L, reps = 7L) {
  for (i in seq_len(2000L)) f()
  t <- vapply(seq_len(reps), function(r) {
    s <- proc.time()[["elapsed"]]
    for (i in seq_len(calls)) f()
    proc.time()[["elapsed"]] - s
  }, 0)
  1e6 * stats::median(t) / calls
}

set.seed(1)
n <- 1e7
y <- runif(n, -pi, pi)
par <- c(0.3, 0.7)
mu <- 2 * atan(par[1]); k <- exp(par[2])
c0 <- -1.837877 - log(besselI(k, 0, TRUE))
A <- besselI(k, 1, TRUE) / besselI(k, 0, TRUE)
g <- 2 * k / (1 + tan(mu / 2)^2)

cat(sprintf("processors: %d\n\n", parallel::detectCores()))

t_r_dens <- best_of(sum((cos(y - mu) - 1) * k + c0), calls = 3L)
t_r_score <- best_of(c(sum(sin(y - mu) * g), sum((cos(y - mu) - A) * k)), calls = 3L)
t_dens <- best_of(vm_density(y, par, log = TRUE, sum = TRUE))
t_score <- best_of(vm_score(y, par, sum = TRUE))
cat("one thread, n = 1e7          R (s)   ondrel (s)   R / ondrel\n")
cat(sprintf("density (log, summed)     %8.4f   %10.4f   %10.1f\n", t_r_dens, t_dens, t_r_dens / t_dens))
cat(sprintf("score (summed)            %8.4f   %10.4f   %10.1f\n\n", t_r_score, t_score, t_r_score / t_score))

modes <- list(
  "density, log, summed" = function(nc) vm_density(y, par, log = TRUE, sum = TRUE, ncores = nc),
  "density, summed"      = function(nc) vm_density(y, par, sum = TRUE, ncores = nc),
  "density, log"         = function(nc) vm_density(y, par, log = TRUE, ncores = nc),
  "density"              = function(nc) vm_density(y, par, ncores = nc),
  "score, summed"        = function(nc) vm_score(y, par, sum = TRUE, ncores = nc),
  "score"                = function(nc) vm_score(y, par, ncores = nc))
cat("n = 1e7                 1 thread (s)   2 threads: eff.   4 threads: eff.\n")
for (m in names(modes)) {
  f <- modes[[m]]
  t1 <- best_of(f(1L)); t2 <- best_of(f(2L)); t4 <- best_of(f(4L))
  cat(sprintf("%-22s %12.4f   %8.4f: %4.2f    %8.4f: %4.2f\n",
              m, t1, t2, t1 / (2 * t2), t4, t1 / (4 * t4)))
}

ys <- runif(100, -pi, pi)
cat("\nn = 100, microseconds per call   ncores = 1   ncores = 4   difference\n")
for (m in c("density", "score")) {
  f1 <- if (m == "density") function() vm_density(ys, par, log = TRUE, sum = TRUE)
        else function() vm_score(ys, par, sum = TRUE)
  f4 <- if (m == "density") function() vm_density(ys, par, log = TRUE, sum = TRUE, ncores = 4L)
        else function() vm_score(ys, par, sum = TRUE, ncores = 4L)
  a <- per_call_us(f1); b <- per_call_us(f4)
  cat(sprintf("%-32s %10.2f   %10.2f   %10.2f\n", m, a, b, b - a))
}

# Accuracy against the formulas evaluated with R's (libm's) cos and sin.
cat("\nlargest difference from the libm formula, 2e6 angles in (-pi, pi)\n")
cat("   kappa   log-density / (kappa+|c|+1)   density (rel.)   location / g   concentration / kappa\n")
ya <- y[1:2e6]
for (p1 in c(-3, 0, 0.7, 2.3, 5, 6.9, 9.2, 11.5)) {
  p <- c(0.3, p1); m <- 2 * atan(p[1]); kk <- exp(p1)
  cc <- -1.837877 - log(besselI(kk, 0, TRUE))
  AA <- besselI(kk, 1, TRUE) / besselI(kk, 0, TRUE)
  gg <- 2 * kk / (1 + tan(m / 2)^2)
  lref <- (cos(ya - m) - 1) * kk + cc
  l <- vm_density(ya, p, log = TRUE)
  d <- vm_density(ya, p)
  s <- vm_score(ya, p)
  ok <- exp(lref) > 1e-300
  cat(sprintf("%9.3g   %27.3g   %14.3g   %12.3g   %21.3g\n", kk,
              max(abs(l - lref)) / (kk + abs(cc) + 1),
              max(abs(d[ok] / exp(lref[ok]) - 1)),
              max(abs(s[, 1] - sin(ya - m) * gg)) / gg,
              max(abs(s[, 2] - (cos(ya - m) - AA) * kk)) / kk))
}

# The summed modes use the vector sin/cos where the processor has it; their
# totals against the sums of the libm formula.
cat("\nsummed modes against the sum of the libm formula, 2e6 angles\n")
cat("   kappa   log-likelihood (rel.)   location sum / (n g)   concentration sum / (n kappa)\n")
for (p1 in c(-3, 0, 0.7, 2.3, 6.9, 11.5)) {
  p <- c(0.3, p1); m <- 2 * atan(p[1]); kk <- exp(p1)
  cc <- -1.837877 - log(besselI(kk, 0, TRUE))
  AA <- besselI(kk, 1, TRUE) / besselI(kk, 0, TRUE)
  gg <- 2 * kk / (1 + tan(m / 2)^2)
  ll <- sum((cos(ya - m) - 1) * kk + cc)
  s <- vm_score(ya, p, sum = TRUE)
  cat(sprintf("%9.3g   %21.3g   %20.3g   %29.3g\n", kk,
              abs(vm_density(ya, p, log = TRUE, sum = TRUE) / ll - 1),
              abs(s[1] - sum(sin(ya - m) * gg)) / (length(ya) * gg),
              abs(s[2] - sum((cos(ya - m) - AA) * kk)) / (length(ya) * kk)))
}
