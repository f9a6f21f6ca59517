# Coverage of the profile-likelihood interval for kappa from vm_fit(), and
# the bias of kappa_hat with and without the Best-Fisher correction, by
# simulation. Not a test: it takes about a minute.
#   Rscript bench/coverage.R [reps]
suppressPackageStartupMessages(library(ondrel))

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1]) else 2000L

set.seed(20261222)
cat(sprintf("Profile 95%% interval for kappa, n = 20, %d samples each\n", reps))
for (kappa in c(0.5, 2, 10)) {
  hit <- logical(reps)
  wald <- logical(reps)
  for (r in seq_len(reps)) {
    fit <- vm_fit(rvm(20, 1, kappa))
    ci <- confint(fit, "kappa")
    hit[r] <- ci[1] <= kappa && kappa <= ci[2]
    cw <- confint(fit, "kappa", method = "wald")
    wald[r] <- cw[1] <= kappa && kappa <= cw[2]
  }
  se <- sqrt(mean(hit) * (1 - mean(hit)) / reps)
  cat(sprintf("  kappa = %-4g profile coverage %.3f (+- %.3f)   Wald (log scale) %.3f\n",
              kappa, mean(hit), se, mean(wald)))
}

cat(sprintf("\nkappa_hat / kappa over %d samples each: mean and median\n", reps))
cat("      n  kappa   mean: plain  Best-Fisher   median: plain  Best-Fisher\n")
for (n in c(5, 10, 20, 50)) {
  for (kappa in c(1, 2, 5)) {
    est <- vapply(seq_len(reps), function(r) {
      y <- rvm(n, 0, kappa)
      c(coef(vm_fit(y))[["kappa"]], coef(vm_fit(y, bias = TRUE))[["kappa"]])
    }, numeric(2))
    cat(sprintf("  %5d  %5g   %11.3f  %11.3f   %13.3f  %11.3f\n", n, kappa,
                mean(est[1, ]) / kappa, mean(est[2, ]) / kappa,
                median(est[1, ]) / kappa, median(est[2, ]) / kappa))
  }
}
