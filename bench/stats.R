# Speed of the descriptive statistics and tests at large n, and of
# vmf_test() against Directional's ANOVA for directions where installed.
# Run from the package root:
#   OMP_NUM_THREADS=2 R_LIBS=<lib> Rscript bench/stats.R
suppressMessages(library(ondrel))
set.seed(1)
# The best of three timings of `reps` evaluations, per evaluation.
tm <- function(expr, reps = 1L) {
  f <- eval(call("function", NULL, substitute(expr)), parent.frame())
  min(vapply(1:3, function(i) system.time(for (j in seq_len(reps)) f())[["elapsed"]], 0)) / reps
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
cat(sprintf("n = %g: Watson U2 for 4 groups (Maag) %.3f s, dispersion (4 groups) %.3f s\n", n,
            tm(circ_test(y, g4, "watson")), tm(circ_test(y, g4, "dispersion"))))
# The default p-value beyond enumeration at field sizes: 1e5 random
# assignments, extended to 1e6 where p < 0.01.
ys <- c(rvm(15, 0, 1), rvm(15, 0.3, 1))
yf <- c(rvm(15, 0, 4), rvm(15, pi, 4))
gs <- rep(1:2, each = 15)
cat(sprintf("15 + 15 angles, default Monte Carlo: U2 %.2f s (p %.3g), %.2f s extended (p %.3g)\n",
            tm(circ_test(ys, gs, "watson")), circ_test(ys, gs, "watson")$p.value,
            tm(circ_test(yf, gs, "watson")), circ_test(yf, gs, "watson")$p.value))
for (pp in c(3, 5, 10)) {
  xs <- rvmf(20, c(1, rep(0, pp - 1)), 0.5)
  cat(sprintf("exact sphere Rayleigh, n = 20, p = %d: %.2f ms\n", pp,
              1e3 * tm(uniformity_test(xs), 20L)))
}
z <- y + rvm(n, 0, 1)
cat(sprintf("n = %g: circ_cor_test js %.3f s, mardia %.3f s\n", n,
            tm(circ_cor_test(y, z)), tm(circ_cor_test(y, cos(y) + rnorm(n), "mardia"))))
have_dir <- requireNamespace("Directional", quietly = TRUE)
for (m in c(100, 1e5)) {
  x <- rbind(rvmf(m / 2, c(1, 0, 0), 5), rvmf(m / 2, c(0.99, sqrt(1 - 0.99^2), 0), 5))
  g <- rep(1:2, each = m / 2)
  reps <- if (m == 100) 200L else 10L
  t1 <- tm(vmf_test(x, g), reps)
  t2 <- tm(vmf_test(x, g, equal_kappa = FALSE), reps)
  cat(sprintf("n = %g, p = 3: vmf_test mean %.2f ms, heterogeneous %.2f ms", m, 1e3 * t1, 1e3 * t2))
  if (have_dir) {
    d1 <- tm(Directional::lr.aov(x, g), reps)
    d2 <- tm(Directional::het.aov(x, g), reps)
    cat(sprintf("; Directional lr.aov %.2f ms (ratio %.2f), het.aov %.2f ms (ratio %.2f)",
                1e3 * d1, t1 / d1, 1e3 * d2, t2 / d2))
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

if (have_dir) {
  cat("\nvmf_test() against Directional: statistics on a chi-squared scale\n")
  cat("(F statistics times df1); relative difference from the likelihood ratio\n")
  set.seed(7)
  D <- asNamespace("Directional")
  for (cs in list(c(10, 1, 3), c(10, 5, 3), c(20, 5, 3), c(100, 5, 3), c(20, 50, 3),
                  c(20, 2000, 3), c(10, 5, 5), c(20, 50, 10))) {
    m <- cs[1]; kap <- cs[2]; p <- cs[3]
    a <- 3 / sqrt(kap * m)            # a separation of a few standard errors
    e1 <- c(1, rep(0, p - 1)); e2 <- c(cos(a), sin(a), rep(0, p - 2))
    x <- rbind(rvmf(m, e1, kap), rvmf(m, e2, kap), rvmf(m, e1, 2 * kap))
    g <- rep(1:3, each = m)
    lr <- unname(vmf_test(x, g)$statistic)
    het <- unname(vmf_test(x, g, equal_kappa = FALSE)$statistic)
    kp <- unname(vmf_test(x, g, "kappa")$statistic)
    st <- function(f) {
      r <- tryCatch(suppressWarnings(f(x, g)), error = function(e) NULL)
      if (is.null(r)) return(NA_real_)
      unname(r$statistic * (if (!is.null(r$parameter) && length(r$parameter) == 2L) r$parameter[1] else 1))
    }
    d <- c(lr.aov = st(D$lr.aov), embed.aov = st(D$embed.aov), hcf.aov = st(D$hcf.aov))
    h <- st(D$het.aov)
    cat(sprintf("p %2d, n = 3 x %3d, kappa %5g: LR %9.4f | %s | het LR %9.4f het.aov %+.4f | kappa LR %8.4f\n",
                p, m, kap, lr,
                paste(sprintf("%s %+.2e", names(d), d / lr - 1), collapse = " "),
                het, h / het - 1, kp))
  }
}
