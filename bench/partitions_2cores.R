# Partitioned fits on 2 cores against one process (the speed of the data
# layer's passes): Rscript bench/partitions_2cores.R
suppressPackageStartupMessages(library(ondrel))
set.seed(1); n <- 2e6
d <- data.frame(x1 = rnorm(n), x2 = rnorm(n))
d$y <- 2 * atan(0.3 + 0.5 * d$x1 - 0.2 * d$x2) + rvm(n, 0, exp(1 + 0.3 * d$x1))
t1 <- system.time(f1 <- vm_reg(y ~ x1 + x2, kappa = ~ x1, data = d))[["elapsed"]]
t2 <- system.time(f2 <- vm_reg(y ~ x1 + x2, kappa = ~ x1, data = d, ncores = 2))[["elapsed"]]
cat(sprintf("vm_reg n=2e6: ncores=1 %.2f s, ncores=2 %.2f s; max rel diff coef %.2e\n", t1, t2, max(abs(coef(f1) - coef(f2)) / abs(coef(f1)))))
y <- c(rvm(1e5, 0, 3), rvm(1e5, 2, 5))
t3 <- system.time(m2 <- vm_mix(y, 2, ncores = 2))[["elapsed"]]
t4 <- system.time(m1 <- vm_mix(y, 2))[["elapsed"]]
cat(sprintf("vm_mix n=2e5: ncores=1 %.2f s, ncores=2 %.2f s\n", t4, t3))
