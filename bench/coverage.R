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

# Coverage of the bootstrap intervals for kappa (percentile, BCa, basic;
# nonparametric and parametric, R = 999) next to the profile interval's,
# at n = 20 and 50 and kappa = 1 and 5. Each sample's replicates serve all
# three types, through the functions behind confint(method = "boot").
boot_reps <- if (length(args) >= 2L) as.integer(args[2]) else reps %/% 4L
cat(sprintf("\n95%% intervals for kappa, %d samples each, R = 999 replicates\n",
            boot_reps))
cat("    n  kappa  profile   nonparametric: perc    bca  basic   parametric: perc    bca  basic\n")
vm_boot <- getFromNamespace("vm_fit_boot", "ondrel")
vm_jack <- getFromNamespace("vm_fit_jack", "ondrel")
boot_int <- getFromNamespace("boot_interval", "ondrel")
for (n in c(20, 50)) {
  for (kappa in c(1, 5)) {
    hit <- matrix(FALSE, boot_reps, 7)
    for (r in seq_len(boot_reps)) {
      fit <- vm_fit(rvm(n, 1, kappa))
      k0 <- coef(fit)[["kappa"]]
      ci <- confint(fit, "kappa")
      hit[r, 1] <- ci[1] <= kappa && kappa <= ci[2]
      jack <- vm_jack(fit)["kappa", ]
      j <- 2
      for (par in c(FALSE, TRUE)) {
        t <- vm_boot(fit, 999L, par, 1L)["kappa", ]
        for (type in c("perc", "bca", "basic")) {
          lim <- boot_int(t, k0, 0.95, type, jack = jack, lower = 0)
          hit[r, j] <- lim[1] <= kappa && kappa <= lim[2]
          j <- j + 1
        }
      }
    }
    cv <- colMeans(hit)
    cat(sprintf("  %3d  %5g  %7.3f   %19.3f  %5.3f  %5.3f  %16.3f  %5.3f  %5.3f\n",
                n, kappa, cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7]))
  }
}
cat(sprintf("(binomial standard error about %.3f at 0.95)\n",
            sqrt(0.95 * 0.05 / boot_reps)))

# Coverage of the 95% cones about the mean direction of a von Mises-Fisher
# fit (p = 3): the angle between mu and mu_hat below the half-angle.
cone_reps <- boot_reps %/% 2L
cat(sprintf("\n95%% cones for the mean direction, p = 3, %d samples each\n", cone_reps))
cat("    n  kappa   Wald  profile  bootstrap (R = 499)\n")
mu0 <- c(0, 0, 1)
for (n in c(20, 50)) {
  for (kappa in c(1, 5)) {
    hit <- matrix(FALSE, cone_reps, 3)
    for (r in seq_len(cone_reps)) {
      x <- rvmf(n, mu0, kappa)
      fit <- vmf_fit(x)
      ang <- acos(min(1, sum(fit$mean_direction * mu0)))
      hit[r, 1] <- ang <= confint(fit, "mu", method = "wald")[1, 2]
      hit[r, 2] <- ang <= confint(fit, "mu")[1, 2]
      hit[r, 3] <- ang <= confint(fit, "mu", method = "boot", R = 499)[1, 2]
    }
    cv <- colMeans(hit)
    cat(sprintf("  %3d  %5g  %5.3f  %7.3f  %9.3f\n", n, kappa, cv[1], cv[2], cv[3]))
  }
}
