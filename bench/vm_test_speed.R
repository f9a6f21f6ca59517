# Speed of vm_test()'s default likelihood-ratio test of a common mean
# direction (3 groups, 50 or more angles each, so method "lr") beside
# Directional::lr.aov, which takes unit vectors: timed on cbind(cos(y),
# sin(y)) made beforehand and with that conversion included. Medians of
# many runs, milliseconds.
#
#   R_LIBS=<lib> Rscript bench/vm_test_speed.R [reps]
suppressPackageStartupMessages({
  library(ondrel)
  library(Directional)
})
args <- commandArgs(TRUE)
reps <- if (length(args) >= 1L) as.integer(args[1L]) else 41L
# Median over `reps` runs of the time per call of `inner` calls, in ms.
med <- function(f, inner) {
  t <- numeric(reps)
  for (r in seq_len(reps)) {
    t0 <- proc.time()[[3L]]
    for (i in seq_len(inner)) f()
    t[r] <- (proc.time()[[3L]] - t0) / inner
  }
  1e3 * median(t)
}
set.seed(20270102)
cat(sprintf("%8s %10s %10s %14s %10s %8s %8s\n", "n", "ondrel", "lr.aov", "lr.aov+cos/sin",
            "cos+sin", "ratio", "ratio+"))
for (n in c(150, 3e3, 3e4, 3e5)) {
  g <- rep(1:3, each = n / 3)
  y <- rvm(n, 1, 2) + 0.1 * (g == 2)
  x <- cbind(cos(y), sin(y))
  inner <- max(5L, as.integer(1e6 / n))
  a <- med(function() vm_test(y, g), inner)
  b <- med(function() lr.aov(x, g), inner)
  bc <- med(function() lr.aov(cbind(cos(y), sin(y)), g), inner)
  cs <- med(function() {
    cos(y)
    sin(y)
  }, inner)
  cat(sprintf("%8d %10.4f %10.4f %14.4f %10.4f %8.2f %8.2f\n", as.integer(n), a, b, bc, cs,
              a / b, a / bc))
}
cat("ratio = ondrel / lr.aov on unit vectors; ratio+ = ondrel / lr.aov with the conversion\n")
