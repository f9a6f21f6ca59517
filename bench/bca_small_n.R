# Why the nonparametric BCa interval for kappa covers too little at n = 20,
# kappa = 5: which side it misses on, its bias correction and acceleration,
# and the spread of the nonparametric replicates against parametric ones.
#   Rscript bench/bca_small_n.R
suppressPackageStartupMessages(library(ondrel))
vm_boot <- getFromNamespace("vm_fit_boot", "ondrel"); vm_jack <- getFromNamespace("vm_fit_jack", "ondrel"); bi <- getFromNamespace("boot_interval", "ondrel")
set.seed(5); n <- 20; kappa <- 5; N <- 400
lo <- hi <- 0; z0s <- accs <- numeric(N); ratio <- numeric(N); sdr <- numeric(N)
for (r in 1:N) {
  fit <- vm_fit(rvm(n, 0, kappa)); k0 <- coef(fit)[["kappa"]]
  t <- vm_boot(fit, 999L, FALSE, 1L)["kappa", ]; tp <- vm_boot(fit, 999L, TRUE, 1L)["kappa", ]
  j <- vm_jack(fit)["kappa", ]
  lim <- bi(t, k0, 0.95, "bca", jack = j, lower = 0)
  lo <- lo + (kappa < lim[1]); hi <- hi + (kappa > lim[2])
  z0s[r] <- qnorm(mean(t < k0)); d <- mean(j) - j; accs[r] <- sum(d^3)/(6*sum(d^2)^1.5)
  ratio[r] <- median(t[is.finite(t)]) / median(tp); sdr[r] <- mad(log(t[is.finite(t)])) / mad(log(tp))
}
cat("misses: kappa below the interval", lo/N, " above", hi/N, "\n")
cat("mean z0", mean(z0s), " mean acc", mean(accs), "\n")
cat("median ratio np/par replicate medians", median(ratio), " spread ratio (log scale, mad)", median(sdr), "\n")
