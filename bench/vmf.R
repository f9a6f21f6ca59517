# Accuracy, sampling quality and speed of the von Mises-Fisher functions.
#
# Run from the package root, with the package installed:
#   Rscript bench/vmf.R
# It prints four tables:
#   1. log C_p(kappa) against the mpmath table tests/testthat/ref/vmf_log_norm.csv
#      (relative error, absolute where |log C_p| < 1), worst case per p;
#   2. rvmf: for p in {3, 10, 1000} and kappa in {0, 1e-6, 1, 100, 1e6, 1e12},
#      1e5 draws: the mean component along mu against A_p(kappa) in standard
#      errors sqrt(A_p'(kappa) / n), the mean resultant length, the
#      Kolmogorov-Smirnov p-value of t = 1 - mu'x against its exact
#      distribution (by quadrature), and the count of NaN;
#   3. time of rvmf(1e5, ...) at p = 3 and p = 100 over the time of
#      rnorm(1e5 * p);
#   4. vmf_fit's kappa_hat against the mpmath roots of A_p(kappa) = rho
#      (tests/testthat/ref/vmf_kappa_roots.csv), as relative error and in
#      units of the conditioning 2^-53 max(1, rho / (1 - rho)) (the move of
#      the root for one unit in the last place of rho);
#   5. time of vmf_fit(x) at p = 100, n = 1e5 over that of colSums(x), from
#      Rbar = 0.1 to 1 - 1e-7, the two timed alternately (goal: 3 below
#      Rbar = 0.9, 6 above, where a second pass computes 1 - Rbar).
suppressPackageStartupMessages(library(ondrel))

# The table reader and the law of t = 1 - mu'x, shared with the tests.
test_path <- function(...) file.path("tests", "testthat", ...)
source(test_path("helper-ref.R"))
source(test_path("helper-vmf.R"))
e1 <- function(p) e_vec(p, 1L)

cat("== 1. log C_p(kappa) against mpmath (goal: <= 1e-14)\n")
r <- read_ref("vmf_log_norm.csv")
got <- ondrel:::log_vmf_norm(r$kappa, r$p)
err <- abs(got - r$logC) / pmax(1, abs(r$logC))
mode <- vapply(seq_len(nrow(r)), function(i) {
  dvmf(e1(r$p[i]), e1(r$p[i]), r$kappa[i], log = TRUE)
}, 0)
err_mode <- abs(mode - r$logmode) / pmax(1, abs(r$logmode))
in_goal <- r$kappa == 0 | (r$kappa >= 1e-10 & r$kappa <= 1e12)
tab <- do.call(rbind, lapply(split(seq_len(nrow(r)), r$p), function(i) {
  j <- i[in_goal[i]]
  w <- j[which.max(err[j])]
  data.frame(p = r$p[i[1L]], cases = length(i),
             max_err_goal_range = max(err[j]), worst_kappa = r$kappa[w],
             max_err_all = max(err[i]),
             dvmf_at_mode = max(err_mode[i]))
}))
print(tab, digits = 3L, row.names = FALSE)

cat("\n== 2. rvmf, n = 1e5 (goal: |z| <= 4, KS p-value not small, no NaN)\n")
set.seed(2024)
n <- 1e5
rows <- list()
for (p in c(3, 10, 1000)) {
  mu <- rep(1, p) / sqrt(p)
  mu[1L] <- -mu[1L]
  for (k in c(0, 1e-6, 1, 100, 1e6, 1e12)) {
    x <- rvmf(n, mu, k)
    t <- t_of(x, mu)
    law <- t_law(p, k)
    z <- (mean(t) - law$mean) / sqrt(law$var / n)
    A <- 1 - law$mean
    rows[[length(rows) + 1L]] <- data.frame(
      p = p, kappa = k, A_p = A, mean_w = 1 - mean(t), z_mean_w = z,
      Rbar = sqrt(sum(colMeans(x)^2)),
      Rbar_expected = sqrt(A^2 + (1 - A^2) / n),
      ks_p = suppressWarnings(stats::ks.test(t, law$cdf)$p.value),
      nan = sum(is.nan(x)))
  }
}
print(do.call(rbind, rows), digits = 4L, row.names = FALSE)
cat("(Rbar is the length of the mean of the draws; its expectation is",
    "sqrt(A^2 + (1 - A^2)/n), not A, since the tangent parts add to it.)\n")
cat("No NaN at extreme kappa: ")
bad <- 0
for (p in c(2, 3, 10, 1000, 1e5)) for (k in c(1e-300, 1e-20, 1e20, 1e300)) {
  bad <- bad + sum(is.nan(rvmf(if (p > 1e4) 20 else 1000, e1(p), k)))
}
cat(bad, "NaN\n")

cat("\n== 3. speed of rvmf(1e5, ...) over rnorm(1e5 * p) (goal: <= 3; timings on a",
    "shared machine are noisy)\n")
timeit <- function(expr, reps = 7L) {
  e <- substitute(expr)
  env <- parent.frame()
  times <- vapply(seq_len(reps), function(i) system.time(eval(e, env))[["elapsed"]], 0)
  stats::median(times)
}
sp <- list()
for (p in c(3, 100)) {
  mu <- rep(1, p) / sqrt(p)
  t_rnorm <- timeit(stats::rnorm(1e5 * p))
  for (k in c(0, 1, 100, 1e6)) {
    t_vmf <- timeit(rvmf(1e5, mu, k))
    sp[[length(sp) + 1L]] <- data.frame(p = p, kappa = k, rnorm_s = t_rnorm,
                                        rvmf_s = t_vmf, ratio = t_vmf / t_rnorm)
  }
}
print(do.call(rbind, sp), digits = 3L, row.names = FALSE)

cat("\n== 4. vmf_fit kappa_hat against the exact root of A_p(kappa) = rho\n")
rr <- read_ref("vmf_kappa_roots.csv")
khat <- vapply(seq_len(nrow(rr)), function(i) {
  vmf_fit(vmf_stats(1, c(rr$rho[i], numeric(rr$p[i] - 1))))$kappa
}, 0)
rel <- abs(khat - rr$kappa) / rr$kappa
# d log(kappa) / d log(rho) = A / (kappa A'), about 1 for small kappa and
# rho / (1 - rho) for large; one unit in the last place of rho (2^-53
# relative) moves the root by 2^-53 times that, relative.
cond <- 2^-53 * pmax(1, rr$rho / (1 - rr$rho))
print(data.frame(p = rr$p, one_minus_rho = 1 - rr$rho, kappa = rr$kappa,
                 rel_err = rel, in_ulps_of_rho = rel / cond),
      digits = 3L, row.names = FALSE)
cat("max relative error", format(max(rel), digits = 3L),
    "; max in units of the conditioning", format(max(rel / cond), digits = 3L), "\n")

cat("\n== 5. vmf_fit(x) over colSums(x), p = 100, n = 1e5 (goal: <= 3 below",
    "Rbar = 0.9, <= 6 above)\n")
set.seed(5)
p <- 100
mu <- rep(1, p) / sqrt(p)
fr <- list()
for (k in c(10, 66, 400, 1e4, 1e7)) {
  x <- rvmf(1e5, mu, k)
  for (i in 1:3) vmf_fit(x)  # untimed, to settle the allocator and GC
  tt <- replicate(21, c(system.time(colSums(x))[["elapsed"]],
                        system.time(vmf_fit(x))[["elapsed"]]))
  fr[[length(fr) + 1L]] <- data.frame(
    kappa = k, rbar = vmf_fit(x)$rbar, colSums_ms = 1e3 * median(tt[1, ]),
    vmf_fit_ms = 1e3 * median(tt[2, ]), ratio = median(tt[2, ]) / median(tt[1, ]))
}
print(do.call(rbind, fr), digits = 3L, row.names = FALSE)
