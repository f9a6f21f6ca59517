# Scaling of the nonparametric bootstrap of vm_fit() with the number of
# processes, and identical results whatever ncores. Not a test.
#   Rscript bench/bootstrap.R [n] [R] [cores...]
suppressPackageStartupMessages(library(ondrel))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1L) as.numeric(args[1]) else 3e5
R <- if (length(args) >= 2L) as.integer(args[2]) else 299L
cores <- if (length(args) >= 3L) as.integer(args[-(1:2)]) else c(1L, 2L, 4L)
set.seed(1)
fit <- vm_fit(rvm(n, 1, 2))
res <- list()
tm <- numeric(length(cores))
for (j in seq_along(cores)) {
  set.seed(7)
  tm[j] <- system.time(res[[j]] <- confint(fit, method = "boot", R = R,
                                           ncores = cores[j]))[["elapsed"]]
}
cat(sprintf("vm_fit bootstrap, n = %g, R = %d\n", n, R))
for (j in seq_along(cores)) {
  cat(sprintf("  ncores = %d: %6.2f s  speed-up %.2fx  identical to ncores = %d: %s\n",
              cores[j], tm[j], tm[1] / tm[j], cores[1],
              identical(res[[j]], res[[1]])))
}

# Against boot::boot with the same statistic, n = 1e4, R = 999, one core.
if (requireNamespace("boot", quietly = TRUE)) {
  set.seed(2)
  f <- vm_fit(rvm(1e4, 1, 2))
  st <- function(d, i) {
    C <- sum(cos(d[i]))
    S <- sum(sin(d[i]))
    c(atan2(S, C), kappa_mle(sqrt(C^2 + S^2) / length(i)))
  }
  t1 <- system.time(for (i in 1:3) confint(f, method = "boot"))[["elapsed"]] / 3
  t2 <- system.time(boot::boot(f$y, st, 999))[["elapsed"]]
  cat(sprintf("n = 1e4, R = 999: confint(method = \"boot\") %.2f s, boot::boot %.2f s (%.1fx)\n",
              t1, t2, t2 / t1))
}
