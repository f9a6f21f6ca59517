# Goodness of fit, bootstrap intervals and tests between groups: size and
# power of the tests, asymptotic p-values against simulation, BCa coverage,
# the bootstrap's speed, and agreement with circular on real data.
#
#   R_LIBS=<lib> Rscript bench/gof.R [reps_size] [nsim_asym] [cores]
#
# Defaults 2000, 1e5, 6. Prints one block per goal.
suppressPackageStartupMessages({
  library(ondrel)
  library(circular)
  library(parallel)
})
args <- commandArgs(TRUE)
reps <- if (length(args) >= 1L) as.integer(args[1L]) else 2000L
nsim <- if (length(args) >= 2L) as.numeric(args[2L]) else 1e5
cores <- if (length(args) >= 3L) as.integer(args[3L]) else 6L
ns <- asNamespace("ondrel")
RNGkind("L'Ecuyer-CMRG")
set.seed(20261224)

# The three statistics and their p-values for one sample: U^2 and A^2
# asymptotic, V by a parametric bootstrap of B = 199.
gof_p <- function(y, B = 199L) {
  f <- vm_fit(y)
  c(U2 = vm_gof(f, "watson")$p.value, A2 = vm_gof(f, "ad")$p.value,
    V = vm_gof(f, "kuiper", B = B)$p.value)
}
# circular's decision at 5% from its table (statistic above the 5% point of
# its row); its p-value is only a range.
circ_reject <- function(y) {
  w <- suppressWarnings(watson.test(circular(y), dist = "vonmises"))
  crit <- c(0.061, 0.066, 0.079, 0.092, 0.101, 0.106, 0.113)[w$row]
  unname(w$statistic > crit)
}
sim_rates <- function(gen, n, R) {
  out <- mclapply(seq_len(R), function(i) {
    y <- gen(n)
    c(gof_p(y) < 0.05, circular = circ_reject(y))
  }, mc.cores = cores)
  rowMeans(do.call(cbind, out))
}

cat("== 1. Size at 5% (von Mises null), ", reps, " replications; band 0.035-0.065\n", sep = "")
cat(sprintf("%6s %4s %7s %7s %7s %9s\n", "kappa", "n", "U2", "A2", "V", "circular"))
t0 <- proc.time()[[3]]
for (k in c(0.5, 2, 10, 50)) for (n in c(10L, 30L, 100L)) {
  r <- sim_rates(function(n) rvm(n, 1, k), n, reps)
  cat(sprintf("%6g %4d %7.4f %7.4f %7.4f %9.4f%s\n", k, n, r[1], r[2], r[3], r[4],
              if (all(r[1:3] >= 0.035 & r[1:3] <= 0.065)) "" else "  <- outside"))
}
cat(sprintf("(%.0f s)\n", proc.time()[[3]] - t0))

cat("\n== 1c. Kuiper's V where the plain bootstrap is conservative: double bootstrap\n")
cat("   (calibrate = TRUE, B = 199, B2 = 49), ", reps %/% 2L, " replications\n", sep = "")
for (n in c(10L, 30L)) {
  r <- unlist(mclapply(seq_len(reps %/% 2L), function(i) {
    f <- vm_fit(rvm(n, 1, 0.5))
    c(plain = vm_gof(f, "kuiper", B = 199)$p.value,
      calibrated = vm_gof(f, "kuiper", B = 199, calibrate = TRUE, B2 = 49)$p.value)
  }, mc.cores = cores))
  r <- matrix(r, 2L)
  cat(sprintf("   kappa 0.5, n = %3d: plain %.4f, calibrated %.4f\n", n,
              mean(r[1, ] < 0.05), mean(r[2, ] < 0.05)))
}

cat("\n== 1b. Power at 5%, ", reps %/% 2L, " replications\n", sep = "")
rwc <- function(n, rho) {  # wrapped Cauchy by its inverse distribution function
  u <- runif(n)
  2 * atan((1 - rho) / (1 + rho) * tan(pi * (u - 0.5)))
}
alts <- list(
  "wrapped Cauchy rho = 0.7" = function(n) rwc(n, 0.7),
  "mixture 0.7 vM(0, 6) + 0.3 vM(2, 6)" = function(n)
    ifelse(runif(n) < 0.7, rvm(n, 0, 6), rvm(n, 2, 6)))
cat(sprintf("%-38s %4s %7s %7s %7s %9s\n", "alternative", "n", "U2", "A2", "V", "circular"))
for (a in names(alts)) for (n in c(30L, 100L)) {
  r <- sim_rates(alts[[a]], n, reps %/% 2L)
  cat(sprintf("%-38s %4d %7.4f %7.4f %7.4f %9.4f\n", a, n, r[1], r[2], r[3], r[4]))
}

cat("\n== 2. Asymptotic p-values vs a parametric simulation, n = 200, ",
    format(nsim), " samples\n", sep = "")
cat("   rejection rate of the simulated statistics at the asymptotic 10/5/1% points (SE in brackets)\n")
for (k in c(1, 4, 20)) {
  n <- 200L
  st <- do.call(cbind, mclapply(seq_len(cores), function(j) {
    m <- ceiling(nsim / cores)
    y <- matrix(rvm(n * m, 0, k), n)
    C <- colSums(cos(y)); S <- colSums(sin(y))
    mu <- atan2(S, C); kap <- kappa_mle(sqrt(C^2 + S^2) / n)
    u <- ns$vm_transforms(y, rep(mu, each = n), rep(kap, each = n))
    ns$edf_statistics(matrix(u, n))[c("U2", "A2"), ]
  }, mc.cores = cores))
  for (s in c("U2", "A2")) {
    l <- ns$gof_eigenvalues(k, s)
    crit <- vapply(c(0.1, 0.05, 0.01), function(a) uniroot(function(x)
      ns$imhof_upper(x, l) - a, c(0.01, 5), tol = 1e-9)$root, 0)
    rate <- vapply(crit, function(cv) mean(st[s, ] > cv), 0)
    se <- sqrt(c(0.1, 0.05, 0.01) * c(0.9, 0.95, 0.99) / ncol(st))
    cat(sprintf("   kappa %4g %s: %s\n", k, s, paste(sprintf("%.4f (%.4f, %+.1f SE)",
        rate, se, (rate - c(0.1, 0.05, 0.01)) / se), collapse = "  ")))
  }
}

cat("\n== 3. Coverage of 95% bootstrap intervals for kappa at n = 20, 1000 samples, R = 999\n")
cat("   (goal: BCa within 0.93-0.97; SE 0.007)\n")
for (k in c(2, 8)) for (par in c(TRUE, FALSE)) {
  cov <- do.call(rbind, mclapply(1:1000, function(i) {
    f <- vm_fit(rvm(20, 0, k))
    vapply(c("perc", "bca", "basic"), function(ty) {
      ci <- confint(f, "kappa", method = "boot", type = ty, parametric = par)
      ci[1] <= k && k <= ci[2]
    }, NA)
  }, mc.cores = cores))
  cat(sprintf("   kappa %g, %-13s: %s\n", k, if (par) "parametric" else "nonparametric",
              paste(sprintf("%s %.3f", colnames(cov), colMeans(cov)), collapse = "  ")))
}

cat("\n== 3b. R = 999 for vm_fit at n = 1e4 (goal < 1 s), against boot::boot\n")
y <- rvm(1e4, 1, 2)
f <- vm_fit(y)
tm <- function(e) {
  e <- substitute(e)
  min(replicate(5, system.time(eval(e))[["elapsed"]]))
}
t_p <- tm(confint(f, method = "boot"))
t_b <- tm(confint(f, method = "boot", type = "bca"))
t_boot <- tm(boot::boot(y, function(d, i) {
  C <- sum(cos(d[i])); S <- sum(sin(d[i])); c(atan2(S, C), kappa_mle(sqrt(C^2 + S^2) / length(i)))
}, R = 999))
cat(sprintf("   percentile %.3f s, BCa %.3f s; boot::boot with the same statistic %.3f s (ratio %.1f)\n",
            t_p, t_b, t_boot, t_boot / t_p))

cat("\n== 4. Peer agreement with circular\n")
cat("   U^2: ours (ML kappa) vs circular::watson.test(dist = 'vonmises') (A1inv kappa)\n")
sets <- c("fisherB3c", "fisherB4c", "fisherB7c", "fisherB9c", "fisherB11c")
for (d in sets) {
  e <- new.env(); data(list = d, package = "circular", envir = e)
  x <- get(d, e)
  ours <- vm_gof(x)
  circ <- suppressWarnings(watson.test(x, dist = "vonmises"))
  r <- to_rad <- as.numeric(conversion.circular(x, units = "radians"))
  rbar <- sqrt(sum(cos(r))^2 + sum(sin(r))^2) / length(r)
  u <- ns$vm_transforms(r, atan2(sum(sin(r)), sum(cos(r))), A1inv(rbar))
  at_theirs <- ns$edf_statistics(u)["U2", 1L]
  cat(sprintf("   %-11s n = %3d: U2 %.5f vs %.5f (%+.2f%%); kappa %.4f vs %.4f; ours at their kappa %.5f (%+.1e); p = %.3f\n",
              d, length(r), ours$statistic, circ$statistic,
              100 * (ours$statistic / circ$statistic - 1), ours$estimate[["kappa"]],
              A1inv(rbar), at_theirs, at_theirs / circ$statistic - 1, ours$p.value))
}
cat("   Watson-Williams F: ours (ML common kappa) vs circular::watson.williams.test\n")
data(pigeons, package = "circular"); data(swallows, package = "circular")
data(fisherB10c, package = "circular")
ants <- unlist(lapply(fisherB10c, as.numeric))
antg <- factor(rep(names(fisherB10c), lengths(fisherB10c)))
ww <- list(
  pigeons = list(circular(pigeons$bearing, units = "degrees"), pigeons$treatment),
  swallows = list(circular(swallows$heading, units = "degrees"), swallows$treatment),
  ants = list(circular(ants, units = "degrees"), antg))
for (d in names(ww)) {
  x <- ww[[d]][[1]]; g <- ww[[d]][[2]]
  ours <- vm_test(x, g, method = "watson-williams")
  circ <- suppressWarnings(watson.williams.test(x, g))
  r <- as.numeric(conversion.circular(x, units = "radians"))
  k_all <- A1inv(sqrt(sum(cos(r))^2 + sum(sin(r))^2) / length(r))
  k_w <- ours$estimate[["common kappa"]]
  expl <- (1 + 3 / (8 * k_w)) / (1 + 3 / (8 * k_all))
  cat(sprintf("   %-9s F %.5f vs %.5f (%+.2f%%); correction-factor ratio %.5f explains %+.2f%%, residual %+.1e; LR p = %.3g\n",
              d, ours$statistic, circ$statistic, 100 * (ours$statistic / circ$statistic - 1),
              expl, 100 * (expl - 1), ours$statistic / (circ$statistic * expl) - 1,
              vm_test(x, g)$p.value))
}

cat("\n== 5. Uniformity tests: rejection rates of uniform samples at 1/5/10%, 20000 samples\n")
for (n in c(5L, 10L, 30L, 100L)) {
  p <- do.call(cbind, mclapply(1:20000, function(i) {
    u <- runif(n, 0, 2 * pi)
    c(rayleigh = uniformity_test(u)$p.value,
      kuiper = uniformity_test(u, "kuiper")$p.value,
      watson = uniformity_test(u, "watson")$p.value)
  }, mc.cores = cores))
  cat(sprintf("   n = %3d: %s\n", n, paste(sprintf("%s %.4f/%.4f/%.4f", rownames(p),
      rowMeans(p < 0.01), rowMeans(p < 0.05), rowMeans(p < 0.1)), collapse = "  ")))
}
cat("   (SE 0.0007/0.0015/0.0021; Rao's test has an exact Monte Carlo p-value)\n")
