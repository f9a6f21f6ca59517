# Speed of the fits against their peers, side by side in one process:
#   * vm_reg(y ~ x) at n = 200 against circular::lm.circular(type = "c-l")
#     (goal: ratio <= 3);
#   * vm_fit() + summary() at n = 20 (goal: under 1 ms);
#   * vmf_fit() at n = 1e5, p = 3, 100, 300 against Rfast::vmf.mle (goal:
#     ratio <= 3) and against colSums() (goal: <= 3 at Rbar < 0.9), with
#     the difference of the estimates; a sparse matrix against the dense fit;
#   * log(e^-x I_0(x)) by the package's polynomials against log(besselI());
#   * vm_reg(y ~ x, kappa = ~ x) at n = 1e7 (goal: under 30 s), when
#     SPEED_BIG=1.
# Run from the package root with ondrel installed:
#   OMP_NUM_THREADS=2 Rscript bench/speed.R
# Timings are medians of repetitions timed alternately with the peer, on a
# shared machine: expect noise.
suppressPackageStartupMessages(library(ondrel))
have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
line <- function(...) cat(sprintf(...), "\n", sep = "")

# Median times of two expressions, timed alternately (`reps` times each,
# each time the mean over `inner` evaluations).
side_by_side <- function(a, b, reps = 15L, inner = 1L) {
  ea <- substitute(a)
  eb <- substitute(b)
  pf <- parent.frame()
  eval(ea, pf)
  eval(eb, pf)
  tt <- replicate(reps, c(
    system.time(for (i in seq_len(inner)) eval(ea, pf), gcFirst = FALSE)[[3]],
    system.time(for (i in seq_len(inner)) eval(eb, pf), gcFirst = FALSE)[[3]]))
  c(median(tt[1L, ]), median(tt[2L, ])) / inner
}

cat("== vm_reg, n = 200, y ~ x (constant kappa)\n")
set.seed(3)
n <- 200
x <- rnorm(n)
y <- 0.3 + 2 * atan(0.8 * x) + qvm(runif(n), 0, 2)
d <- data.frame(y = y, x = x)
if (have("circular")) {
  yc <- circular::circular(y)
  t <- side_by_side(vm_reg(y ~ x, data = d),
                    suppressWarnings(circular::lm.circular(
                      y = yc, x = cbind(x), init = 0.8, type = "c-l",
                      verbose = FALSE)), reps = 15L)
  f <- vm_reg(y ~ x, data = d)
  l <- suppressWarnings(circular::lm.circular(y = yc, x = cbind(x), init = 0.8,
                                              type = "c-l", verbose = FALSE))
  line("  vm_reg %.4f s, lm.circular(init = true beta) %.4f s, ratio %.2f (goal <= 3)",
       t[1], t[2], t[1] / t[2])
  line("  slope: vm_reg %.8f, lm.circular %.8f", coef(f)[["x"]], l$coefficients[1])
} else {
  line("  circular not installed")
}

cat("\n== vm_fit() + summary(), n = 20\n")
set.seed(1)
y20 <- qvm(runif(20), 1, 3)
t <- side_by_side({f <- vm_fit(y20); s <- summary(f)}, vm_fit(y20),
                  reps = 15L, inner = 200L)
line("  vm_fit + summary %.3f ms (goal < 1 ms); vm_fit alone %.3f ms",
     1e3 * t[1], 1e3 * t[2])

cat("\n== vmf_fit(), n = 1e5\n")
for (p in c(3, 100, 300)) {
  set.seed(p)
  mu <- rep(1, p) / sqrt(p)
  for (k in c(p, 50 * p)) {
    xv <- rvmf(1e5, mu, k)
    f <- vmf_fit(xv)
    inner <- if (p < 10) 20L else 1L
    tr <- if (have("Rfast")) side_by_side(vmf_fit(xv), Rfast::vmf.mle(xv), inner = inner)
          else c(NA, NA)
    tc <- side_by_side(vmf_fit(xv), colSums(xv), inner = inner)
    dk <- if (have("Rfast")) Rfast::vmf.mle(xv)$kappa / f$kappa - 1 else NA
    line("  p = %3d, Rbar = %.3f: vmf_fit %7.2f ms, Rfast %6.2f ms (ratio %5.1f, goal <= 3), colSums %6.2f ms (ratio %4.1f); Rfast kappa relative to vmf_fit %.2g",
         p, f$rbar, 1e3 * tr[1], 1e3 * tr[2], tr[1] / tr[2], 1e3 * tc[2],
         tc[1] / tc[2], dk)
  }
}
if (have("Matrix")) {
  set.seed(4)
  p <- 2000
  xs <- Matrix::rsparsematrix(1e4, p, density = 0.01)
  xs@x <- abs(xs@x)
  xs <- Matrix::Diagonal(x = 1 / sqrt(Matrix::rowSums(xs^2))) %*% xs
  xs <- xs[Matrix::rowSums(xs != 0) > 0, ]
  xd <- as.matrix(xs)
  t <- side_by_side(vmf_fit(xs), vmf_fit(xd), reps = 5L)
  line("  sparse 1e4 x %d (1%% filled): %.1f ms against dense %.1f ms; kappa relative difference %.2g",
       p, 1e3 * t[1], 1e3 * t[2], vmf_fit(xs)$kappa / vmf_fit(xd)$kappa - 1)
}

cat("\n== log(e^-x I_0(x)), 1e7 arguments exp(1 + 0.3 N(0, 1))\n")
set.seed(5)
kv <- exp(1 + 0.3 * rnorm(1e7))
t <- side_by_side(ondrel:::log_bessel_i0(kv), log(besselI(kv, 0, TRUE)), reps = 3L)
line("  polynomials %.2f s, log(besselI) %.2f s (ratio %.2f)", t[1], t[2], t[1] / t[2])
rm(kv)

if (identical(Sys.getenv("SPEED_BIG"), "1")) {
  cat("\n== vm_reg(y ~ x, kappa = ~ x), n = 1e7\n")
  set.seed(107)
  x7 <- rnorm(1e7)
  d7 <- data.frame(y = 0.4 + 2 * atan(0.9 * x7) + qvm(runif(1e7), 0, exp(1 + 0.3 * x7)),
                   x = x7)
  rm(x7)
  invisible(gc())
  t7 <- system.time(f7 <- vm_reg(y ~ x, kappa = ~ x, data = d7))[[3]]
  line("  %.1f s (goal < 30 s); coef %s", t7,
       paste(sprintf("%.4f", coef(f7)), collapse = ", "))
}
