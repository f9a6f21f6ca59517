# Rao's spacing test above n = 60: the double saddlepoint p-value against
# the exact distribution where that runs (n = 61, 80, 100) and against
# Monte Carlo beyond; its time at n = 1e4.
#
#   R_LIBS=<lib> Rscript bench/rao_saddlepoint.R [mc_reps] [cores]
#
# Defaults 1e6 and 2. Relative errors: saddlepoint / exact - 1; for the
# Monte Carlo rows, (saddlepoint - MC) / MC with the MC standard error.
suppressPackageStartupMessages({
  library(ondrel)
  library(parallel)
})
args <- commandArgs(TRUE)
reps <- if (length(args) >= 1L) as.numeric(args[1L]) else 1e6
cores <- if (length(args) >= 2L) as.integer(args[2L]) else 2L
ns <- asNamespace("ondrel")
sp <- ns$rao_upper_sp
ex <- ns$rao_upper_exact
sdU <- sqrt(2 / exp(1) - 5 / exp(2))

cat("== Saddlepoint against the exact distribution\n")
cat(sprintf("%5s %6s %12s %12s %10s %9s\n", "n", "z", "exact", "saddlepoint", "rel.err", "normal"))
for (n in c(61L, 80L, 100L)) {
  m <- (1 - 1 / n)^n
  for (z in c(-2, 0, 1, 2, 3, 4, 5, 5.5)) {
    u <- m + z * sdU / sqrt(n)
    e <- ex(n, u)
    a <- sp(n, u)
    nl <- pnorm(z, lower.tail = FALSE)
    cat(sprintf("%5d %6.1f %12.4e %12.4e %10.2e %9.3f\n", n, z, e, a, a / e - 1, nl / e))
  }
}
cat("(normal = ratio of the normal limit's p-value to the exact one)\n")

cat("\n== Saddlepoint against Monte Carlo, ", format(reps), " samples per n\n", sep = "")
cat(sprintf("%6s %6s %12s %12s %10s %8s\n", "n", "z", "MC", "saddlepoint", "rel.diff", "MC s.e."))
RNGkind("L'Ecuyer-CMRG")
set.seed(20270102)
for (n in c(200L, 1000L)) {
  chunk <- as.integer(max(1000, 2e7 %/% n))
  nchunk <- ceiling(reps / chunk)
  l <- unlist(mclapply(seq_len(nchunk), function(i)
    ns$rao_spacing(matrix(runif(n * chunk), n)), mc.cores = cores))
  m <- (1 - 1 / n)^n
  for (z in c(0, 1, 2, 3, 3.5, 4)) {
    u <- m + z * sdU / sqrt(n)
    p <- mean(l >= u)
    a <- sp(n, u)
    cat(sprintf("%6d %6.1f %12.4e %12.4e %10.2e %8.1e\n", n, z, p, a, (a - p) / p,
                sqrt(p * (1 - p) / length(l)) / p))
  }
}

cat("\n== Time of the p-value and of the whole test (medians of 50 x 20 calls)\n")
for (n in c(61L, 1000L, 10000L, 1000000L)) {
  y <- runif(n, 0, 2 * pi)
  per_call <- function(f) replicate(50, {
    t0 <- proc.time()[[3]]
    for (i in 1:20) f()
    (proc.time()[[3]] - t0) / 20
  })
  t <- per_call(function() uniformity_test(y, "rao"))
  tp <- per_call(function() sp(n, (1 - 1 / n)^n + 3 * sdU / sqrt(n)))
  cat(sprintf("n = %7d: p-value %.3f ms; uniformity_test() %.2f ms\n", n,
              1e3 * median(tp), 1e3 * median(t)))
}
