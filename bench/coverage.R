# Coverage of the profile-likelihood interval for kappa from vm_fit(), and
# the bias of kappa_hat with and without the Best-Fisher correction, by
# simulation. Not a test: it takes about a minute.
#   Rscript bench/coverage.R [reps]
suppressPackageStartupMessages(library(ondrel))

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1]) else 2000L

# von Mises samples: ondrel's rvm() where it exists, otherwise the rejection
# method of Best and Fisher (1979, Applied Statistics 28, 152-157).
sampler <- get0("rvm", envir = asNamespace("ondrel"), mode = "function")
if (is.null(sampler)) {
  sampler <- function(n, mu = 0, kappa = 1) {
    tau <- 1 + sqrt(1 + 4 * kappa^2)
    rho <- (tau - sqrt(2 * tau)) / (2 * kappa)
    r <- (1 + rho^2) / (2 * rho)
    out <- numeric(0)
    while (length(out) < n) {
      u1 <- runif(n); u2 <- runif(n); u3 <- runif(n)
      z <- cos(pi * u1)
      f <- (1 + r * z) / (r + z)
      c <- kappa * (r - f)
      keep <- c * (2 - c) - u2 > 0 | log(c / u2) + 1 - c >= 0
      out <- c(out, (mu + ifelse(u3 > 0.5, 1, -1) * acos(f))[keep])
    }
    pi - (pi - out[seq_len(n)]) %% (2 * pi)
  }
  cat("(samples by a local Best-Fisher sampler; rvm() not available)\n")
}

set.seed(20261222)
cat(sprintf("Profile 95%% interval for kappa, n = 20, %d samples each\n", reps))
for (kappa in c(0.5, 2, 10)) {
  hit <- logical(reps)
  wald <- logical(reps)
  for (r in seq_len(reps)) {
    fit <- vm_fit(sampler(20, 1, kappa))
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
      y <- sampler(n, 0, kappa)
      c(coef(vm_fit(y))[["kappa"]], coef(vm_fit(y, bias = TRUE))[["kappa"]])
    }, numeric(2))
    cat(sprintf("  %5d  %5g   %11.3f  %11.3f   %13.3f  %11.3f\n", n, kappa,
                mean(est[1, ]) / kappa, mean(est[2, ]) / kappa,
                median(est[1, ]) / kappa, median(est[2, ]) / kappa))
  }
}
