# Size at the 5% level of the likelihood-ratio tests of vm_test() between
# groups, by their default p-value (the parametric bootstrap below 50
# angles in the smallest group) and by the chi-squared reference, under
# the hypothesis: groups of 5/20/50 and 10/10/10 angles, kappa 1 and 8.
#
#   R_LIBS=<lib> Rscript bench/vm_test_size.R [reps] [B] [cores]
#
# Defaults 2000 replications, B = 199 bootstrap samples per test, 2 cores.
# Goal: every size by the default p-value within 0.04-0.06 (the Monte Carlo
# standard error at 2000 replications is 0.005).
suppressPackageStartupMessages({
  library(ondrel)
  library(parallel)
})
args <- commandArgs(TRUE)
reps <- if (length(args) >= 1L) as.integer(args[1L]) else 2000L
B <- if (length(args) >= 2L) as.integer(args[2L]) else 199L
cores <- if (length(args) >= 3L) as.integer(args[3L]) else 2L
RNGkind("L'Ecuyer-CMRG")
set.seed(20270102)
cases <- list(c("mean", TRUE), c("mean", FALSE), c("kappa", TRUE), c("both", TRUE))
cat(sprintf("%-10s %5s %-14s %8s %8s\n", "sizes", "kappa", "what", "default", "chisq"))
for (sz in list(c(5, 20, 50), c(10, 10, 10))) for (k in c(1, 8)) {
  g <- factor(rep(seq_along(sz), sz))
  for (cs in cases) {
    ek <- as.logical(cs[2])
    out <- mclapply(seq_len(reps), function(i) {
      y <- rvm(length(g), 1, k)
      c(vm_test(y, g, cs[1], equal_kappa = ek, B = B)$p.value,
        vm_test(y, g, cs[1], method = "lr", equal_kappa = ek)$p.value)
    }, mc.cores = cores)
    r <- rowMeans(do.call(cbind, out) <= 0.05)
    lab <- if (cs[1] == "mean") paste0("mean", if (ek) "" else " (free k)") else cs[1]
    cat(sprintf("%-10s %5g %-14s %8.4f %8.4f%s\n", paste(sz, collapse = "/"), k, lab,
                r[1], r[2], if (r[1] >= 0.04 && r[1] <= 0.06) "" else "  <- outside"))
  }
}
