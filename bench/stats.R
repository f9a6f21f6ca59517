# Speed of the descriptive statistics and tests at large n, and of
# vmf_test() against Directional's ANOVA for directions where installed.
# Run from the package root:
#   OMP_NUM_THREADS=2 R_LIBS=<lib> Rscript bench/stats.R
suppressMessages(library(ondrel))
set.seed(1)
tm <- function(expr, reps = 3L) {
  f <- substitute(expr)
  e <- parent.frame()
  min(vapply(seq_len(reps), function(i) system.time(eval(f, e))[["elapsed"]], 0))
}
n <- 1e6
y <- rvm(n, 1, 2)
g2 <- rep(1:2, c(n / 2, n / 2))
g4 <- sample(rep(1:4, n / 4))
cat(sprintf("n = %g: circ_summary %.3f s, by 4 groups %.3f s\n", n,
            tm(circ_summary(y)), tm(circ_summary(y, by = g4))))
cat(sprintf("n = %g: Watson U2 %.3f s, Watson-Wheeler (4 groups) %.3f s\n", n,
            tm(circ_test(y, g2, "watson")), tm(circ_test(y, g4, "wheeler"))))
cat(sprintf("n = %g: Wallraff %.3f s, Fisher mean %.3f s\n", n,
            tm(circ_test(y, g4, "wallraff")), tm(circ_test(y, g4, "fisher"))))
z <- y + rvm(n, 0, 1)
cat(sprintf("n = %g: circ_cor_test js %.3f s, mardia %.3f s\n", n,
            tm(circ_cor_test(y, z)), tm(circ_cor_test(y, cos(y) + rnorm(n), "mardia"))))
have_dir <- requireNamespace("Directional", quietly = TRUE)
for (m in c(100, 1e5)) {
  x <- rbind(rvmf(m / 2, c(1, 0, 0), 5), rvmf(m / 2, c(0.99, sqrt(1 - 0.99^2), 0), 5))
  g <- rep(1:2, each = m / 2)
  reps <- if (m == 100) 50L else 3L
  t1 <- tm(vmf_test(x, g), reps)
  t2 <- tm(vmf_test(x, g, equal_kappa = FALSE), reps)
  cat(sprintf("n = %g, p = 3: vmf_test mean %.4f s, heterogeneous %.4f s", m, t1, t2))
  if (have_dir) {
    d1 <- tm(Directional::lr.aov(x, g), reps)
    d2 <- tm(Directional::het.aov(x, g), reps)
    cat(sprintf("; Directional lr.aov %.4f s (ratio %.2f), het.aov %.4f s (ratio %.2f)",
                d1, t1 / d1, d2, t2 / d2))
  }
  cat("\n")
}
if (have_dir) {
  # The statistics against the exact likelihood ratio.
  x <- rbind(rvmf(20, c(1, 0, 0), 5), rvmf(20, c(0.9, sqrt(0.19), 0), 3))
  g <- rep(1:2, each = 20)
  print(rbind(ondrel = c(vmf_test(x, g)$statistic, vmf_test(x, g, equal_kappa = FALSE)$statistic),
              Directional = c(Directional::lr.aov(x, g)[1], Directional::het.aov(x, g)[1])))
}
