# Speed and accuracy of vm_density() and vm_score().
#
#   Rscript bench/likelihood.R            (from the package root; uses the installed ondrel)
#   ONDREL_BASELINE_LIB=/path/to/lib Rscript bench/likelihood.R
#
# Prints, from one run: the time of each routine on 1e7 angles uniform in
# (-pi, pi) against the same computation in vectorised R; the parallel
# efficiency t1 / (T tT) of the summed modes on 1e8 angles at 4, 8 and 15
# threads next to that of a plain OpenMP loop of libm's cos over the same
# angles (compiled here with R CMD SHLIB in a temporary directory; needs a
# compiler), from the best of several interleaved rounds, with the spread of
# the times as a measure of the noise (ONDREL_BENCH_N and
# ONDREL_BENCH_ROUNDS change the 1e8 and the 7 rounds); the efficiency of
# every mode on 1e7 angles at 4 and 8 threads; the extra cost of ncores = 4
# at n = 100,
# the largest differences from the formulas evaluated with R (libm), and the
# error of the summed modes against the exact sum of the per-observation
# terms, relative to the sum of their magnitudes, at 1 to 8 threads.  With
# ONDREL_BASELINE_LIB naming a library that holds another build of ondrel
# (e.g. `R CMD INSTALL -l` of an earlier commit), the one-thread times of the
# summed modes are also measured there, in a child process, and the ratio
# printed.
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

# ---- parallel efficiency ------------------------------------------------------
# The plain loop: the sum of libm's cos(y[i] - mu) over the angles, by an
# OpenMP reduction with static scheduling, compiled here with R's OpenMP flags.
plain_loop_c <- '
#include <R.h>
#include <Rinternals.h>
#include <math.h>
#ifdef _OPENMP
#include <omp.h>
#endif
SEXP plain_cos_sum(SEXP y, SEXP mu_, SEXP threads) {
    const double *v = REAL(y), mu = REAL(mu_)[0];
    const R_xlen_t n = XLENGTH(y);
    double s = 0.0;
#ifdef _OPENMP
    omp_set_num_threads(INTEGER(threads)[0]);
#endif
#pragma omp parallel for schedule(static) reduction(+:s)
    for (R_xlen_t i = 0; i < n; ++i) s += cos(v[i] - mu);
#ifdef _OPENMP
    omp_set_num_threads(1);
#endif
    return Rf_ScalarReal(s);
}
'
build_plain_loop <- function() {
  dir <- tempfile("plainloop")
  dir.create(dir)
  writeLines(plain_loop_c, file.path(dir, "plain.c"))
  writeLines(c("PKG_CFLAGS = $(SHLIB_OPENMP_CFLAGS)", "PKG_LIBS = $(SHLIB_OPENMP_CFLAGS)"),
             file.path(dir, "Makevars"))
  old <- setwd(dir)
  on.exit(setwd(old))
  out <- system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "plain.c"),
                 stdout = TRUE, stderr = TRUE)
  so <- file.path(dir, paste0("plain", .Platform$dynlib.ext))
  if (!file.exists(so)) stop("cannot build the plain loop:\n", paste(out, collapse = "\n"))
  dyn.load(so)
  function(y, mu, threads) .Call("plain_cos_sum", y, mu, as.integer(threads), PACKAGE = "plain")
}
load_avg <- function() {
  if (file.exists("/proc/loadavg")) strsplit(readLines("/proc/loadavg"), " ")[[1]][1] else "?"
}

plain_cos_sum <- build_plain_loop()
np <- as.integer(Sys.getenv("ONDREL_BENCH_N", "1e8"))
yp <- runif(np, -pi, pi)
threads <- unique(pmin(c(1L, 4L, 8L, 15L), parallel::detectCores()))
rounds <- as.integer(Sys.getenv("ONDREL_BENCH_ROUNDS", "7"))
fns <- list(
  "plain loop of cos" = function(nt) plain_cos_sum(yp, mu, nt),
  "density, log, summed" = function(nt) vm_density(yp, par, log = TRUE, sum = TRUE, ncores = nt),
  "score, summed" = function(nt) vm_score(yp, par, sum = TRUE, ncores = nt))
times <- array(NA_real_, c(length(fns), length(threads), rounds),
               dimnames = list(names(fns), threads, NULL))
for (f in fns) for (nt in threads) f(nt)  # warm up: pages, thread pools
cat(sprintf("parallel efficiency t1 / (T tT), summed modes, n = %g, %d interleaved rounds; load average %s",
            np, rounds, load_avg()))
for (r in seq_len(rounds)) {
  for (ti in sample(seq_along(threads))) for (fi in sample(seq_along(fns))) {
    times[fi, ti, r] <- system.time(fns[[fi]](threads[ti]))[["elapsed"]]
  }
}
cat(sprintf(" to %s\n", load_avg()))
best <- apply(times, 1:2, min)
typical <- apply(times, 1:2, stats::median)
# t1 / (T tT) for every function (row) and thread count (column)
eff <- function(t) t[, 1] / sweep(t, 2, threads, `*`)
show <- function(title, e) {
  cat(sprintf("%-34s", title), sprintf("%8s", paste0("T = ", threads[-1])), "\n")
  for (fi in seq_along(fns))
    cat(sprintf("  %-32s", names(fns)[fi]), sprintf("%8.2f", e[fi, -1]), "\n")
  for (fi in 2:3)
    cat(sprintf("  %-32s", paste(names(fns)[fi], "/ plain")),
        sprintf("%8.2f", e[fi, -1] / e[1, -1]), "\n")
}
cat(sprintf("  one thread (s): %s\n", paste(sprintf("%s %.3f", names(fns), best[, 1]),
                                             collapse = ", ")))
show("efficiency (best times)", eff(best))
show("efficiency (median times)", eff(typical))
cat(sprintf("%-34s", "noise: median / best time"), sprintf("%8s", paste0("T = ", threads)), "\n")
for (fi in seq_along(fns))
  cat(sprintf("  %-32s", names(fns)[fi]), sprintf("%8.2f", typical[fi, ] / best[fi, ]), "\n")
rm(yp)
invisible(gc())

modes <- list(
  "density, log, summed" = function(nc) vm_density(y, par, log = TRUE, sum = TRUE, ncores = nc),
  "density, summed"      = function(nc) vm_density(y, par, sum = TRUE, ncores = nc),
  "density, log"         = function(nc) vm_density(y, par, log = TRUE, ncores = nc),
  "density"              = function(nc) vm_density(y, par, ncores = nc),
  "score, summed"        = function(nc) vm_score(y, par, sum = TRUE, ncores = nc),
  "score"                = function(nc) vm_score(y, par, ncores = nc))
cat("\nn = 1e7                 1 thread (s)   4 threads: eff.   8 threads: eff.\n")
for (m in names(modes)) {
  f <- modes[[m]]
  t1 <- best_of(f(1L)); t4 <- best_of(f(4L)); t8 <- best_of(f(8L))
  cat(sprintf("%-22s %12.4f   %8.4f: %4.2f    %8.4f: %4.2f\n",
              m, t1, t4, t1 / (4 * t4), t8, t1 / (8 * t8)))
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

# exact_sum(x): the exact sum of doubles as a double-double c(hi, lo).
source(file.path("tests", "testthat", "helper-exact-sum.R"))
sum_err <- function(got, x, ref = exact_sum(x)) abs((got - ref[1]) - ref[2]) / sum(abs(x))

# The summed modes use the vector sin/cos where the processor has it, whose
# values differ from libm's in the last bit for about 1.5% of the angles, so
# these errors include that difference as well as the error of summation.
cat("\nsummed modes: |total - exact sum of the per-observation terms| / sum |terms|, n = 1e7\n")
cat("(R's sum() of the terms for comparison; the goal is 2e-16)\n")
cat("   kappa  threads   log-likelihood        density       location  concentration\n")
for (p1 in c(-3, 0.7, 6.9)) {
  p <- c(0.3, p1)
  terms <- list(vm_density(y, p, log = TRUE), vm_density(y, p), vm_score(y, p))
  terms <- list(terms[[1]], terms[[2]], terms[[3]][, 1], terms[[3]][, 2])
  refs <- lapply(terms, exact_sum)
  cat(sprintf("%8.3g  %7s   %14.3g %14.3g %14.3g %14.3g\n", exp(p1), "sum()",
              sum_err(sum(terms[[1]]), terms[[1]], refs[[1]]),
              sum_err(sum(terms[[2]]), terms[[2]], refs[[2]]),
              sum_err(sum(terms[[3]]), terms[[3]], refs[[3]]),
              sum_err(sum(terms[[4]]), terms[[4]], refs[[4]])))
  for (nc in c(1L, 2L, 3L, 4L, 8L)) {
    sc <- vm_score(y, p, sum = TRUE, ncores = nc)
    got <- c(vm_density(y, p, log = TRUE, sum = TRUE, ncores = nc),
             vm_density(y, p, sum = TRUE, ncores = nc), sc[1], sc[2])
    cat(sprintf("%8.3g  %7d   %14.3g %14.3g %14.3g %14.3g\n", exp(p1), nc,
                sum_err(got[1], terms[[1]], refs[[1]]), sum_err(got[2], terms[[2]], refs[[2]]),
                sum_err(got[3], terms[[3]], refs[[3]]), sum_err(got[4], terms[[4]], refs[[4]])))
  }
}

# One-thread speed of the summed modes against another build.
base_lib <- Sys.getenv("ONDREL_BASELINE_LIB")
if (nzchar(base_lib)) {
  timing <- c(
    "suppressPackageStartupMessages(library(ondrel))",
    "set.seed(1); y <- runif(1e7, -pi, pi); par <- c(0.3, 0.7)",
    "bt <- function(f) { f(); min(replicate(9, system.time(f())[['elapsed']])) }",
    "cat(bt(function() vm_density(y, par, log = TRUE, sum = TRUE)),",
    "    bt(function() vm_density(y, par, sum = TRUE)),",
    "    bt(function() vm_score(y, par, sum = TRUE)), '\\n')")
  script <- tempfile(fileext = ".R")
  writeLines(timing, script)
  rscript <- file.path(R.home("bin"), "Rscript")
  run_with <- function(lib) {
    out <- system2(rscript, c("--vanilla", shQuote(script)), stdout = TRUE,
                   env = paste0("R_LIBS=", lib))
    as.numeric(strsplit(trimws(tail(out, 1)), " +")[[1]])
  }
  this_lib <- dirname(find.package("ondrel"))
  # Alternate the two builds, best of three rounds each.
  tb <- tt <- matrix(NA_real_, 3, 3)
  for (r in 1:3) { tb[r, ] <- run_with(base_lib); tt[r, ] <- run_with(this_lib) }
  tb <- apply(tb, 2, min); tt <- apply(tt, 2, min)
  cat("\none thread, n = 1e7, summed modes   baseline (s)   this (s)   this / baseline\n")
  lab <- c("density, log", "density", "score")
  for (i in 1:3)
    cat(sprintf("%-34s %12.4f %10.4f %17.3f\n", lab[i], tb[i], tt[i], tt[i] / tb[i]))
  unlink(script)
}
