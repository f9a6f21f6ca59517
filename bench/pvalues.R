# Speed of the tests: uniformity tests at n = 1e4 (goal: under 10 ms each),
# vm_gof() at n = 100 against circular::watson.test (goal: within 2x),
# vm_test() against Directional::lr.aov at n = 100 and 3e5 (goal: within
# 1.5x), vm_gof() by bootstrap at n = 1e5 (goal: under 10 s, memory O(n +
# B)) and its scaling with ncores (goal: 3x at 4 cores).
#
#   R_LIBS=<lib> Rscript bench/pvalues.R [big]
#
# With "big", also the n = 1e5 bootstrap and the ncores scaling (several
# minutes, up to 4 cores briefly).
suppressPackageStartupMessages(library(ondrel))
args <- commandArgs(TRUE)
big <- "big" %in% args
per_call <- function(expr, reps) {
  f <- eval(call("function", NULL, substitute(expr)), parent.frame())
  f()
  t <- system.time(for (i in seq_len(reps)) f())[["elapsed"]]
  t / reps
}
set.seed(1)
cat("== Uniformity tests at n = 1e4 (ms per call; goal < 10)\n")
y <- rvm(1e4, 0, 0.02)
for (ts in c("rayleigh", "v", "kuiper", "watson", "rao")) {
  mu <- if (ts == "v") 0 else NULL
  cat(sprintf("%-9s %7.2f\n", ts, 1e3 * per_call(uniformity_test(y, ts, mu = mu), 50)))
}
cat("== Rayleigh and V-test at small n (ms per call)\n")
for (n in c(5, 20, 50, 200)) {
  yy <- rvm(n, 0, 0.5)
  cat(sprintf("n = %4d  rayleigh %6.2f  v %6.2f\n", n,
              1e3 * per_call(uniformity_test(yy), 50),
              1e3 * per_call(uniformity_test(yy, "v", mu = 0), 50)))
}
if (requireNamespace("circular", quietly = TRUE)) {
  cat("== vm_gof(U^2) at n = 100 against circular::watson.test (goal: ratio < 2)\n")
  y <- rvm(100, 1, 2)
  cy <- circular::circular(y)
  a <- per_call(vm_gof(y), 200)
  b <- per_call(suppressWarnings(circular::watson.test(cy, dist = "vonmises")), 200)
  cat(sprintf("vm_gof %.2f ms, watson.test %.2f ms, ratio %.2f\n", 1e3 * a, 1e3 * b, a / b))
  a <- per_call(vm_gof(y, "ad"), 200)
  cat(sprintf("vm_gof(\"ad\") %.2f ms\n", 1e3 * a))
}
if (requireNamespace("Directional", quietly = TRUE)) {
  cat("== vm_test(what = \"mean\", method = \"lr\") against Directional::lr.aov (goal: ratio < 1.5)\n")
  for (n in c(90, 3e5)) {
    g <- gl(3, n / 3)
    y <- rvm(n, c(0, 0.2, 0.4)[g], 3)
    X <- cbind(cos(y), sin(y))
    gi <- as.numeric(g)
    reps <- if (n < 1000) 500 else 10
    a <- per_call(vm_test(y, g, method = "lr"), reps)
    b <- per_call(Directional::lr.aov(X, gi), reps)
    s1 <- unname(vm_test(y, g, method = "lr")$statistic)
    s2 <- unname(Directional::lr.aov(X, gi)$statistic)
    cat(sprintf("n = %6d: vm_test %.3f ms, lr.aov %.3f ms (from unit vectors), ratio %.2f; statistics differ by %.1e\n",
                n, 1e3 * a, 1e3 * b, a / b, abs(s1 / s2 - 1)))
  }
}
cat("== vm_test bootstrap p-value, 3 groups of 10 (ms per call, B = 999)\n")
g <- gl(3, 10)
y <- rvm(30, 0, 2)
for (w in c("mean", "kappa", "both")) {
  cat(sprintf("%-6s %7.1f\n", w, 1e3 * per_call(vm_test(y, g, w), 5)))
}
cat(sprintf("mean, free kappa %7.1f\n", 1e3 * per_call(vm_test(y, g, equal_kappa = FALSE), 3)))
if (big) {
  cat("== vm_gof(kuiper) by bootstrap at n = 1e5, B = 999\n")
  y <- rvm(1e5, 1, 3)
  f <- vm_fit(y)
  gc(reset = TRUE)
  t <- system.time(g <- vm_gof(f, "kuiper"))[["elapsed"]]
  m <- gc()
  cat(sprintf("time %.1f s, peak R memory %.0f MB (data %.1f MB)\n", t,
              sum(m[, ncol(m)]), object.size(y) / 2^20))
  cat("== ncores scaling, vm_gof(kuiper) n = 2e4\n")
  y <- rvm(2e4, 1, 3)
  f <- vm_fit(y)
  t1 <- system.time(vm_gof(f, "kuiper", ncores = 1))[["elapsed"]]
  t4 <- system.time(vm_gof(f, "kuiper", ncores = 4))[["elapsed"]]
  cat(sprintf("1 core %.2f s, 4 cores %.2f s, speed-up %.2f\n", t1, t4, t1 / t4))
}
