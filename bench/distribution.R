# Accuracy and speed of dvm, pvm, qvm and rvm.
#   Rscript bench/distribution.R            (from the package root)
# Accuracy against the mpmath tables of tools/make_vm_cdf_reference.py;
# speed as ratios against the circular package and plain R, one thread.
suppressPackageStartupMessages(library(ondrel))
have_circular <- requireNamespace("circular", quietly = TRUE)

test_path <- function(...) file.path("tests", "testthat", ...)
source(test_path("helper-ref.R"))
large_ok <- is.finite(ondrel:::log_bessel_i(1e12, 0))
if (!large_ok) {
  cat("note: log_bessel_i() is not exact beyond kappa = 1e5 in this build;",
      "rows with larger kappa are left out\n")
}
keep_kappa <- function(ref) if (large_ok) ref else ref[ref$kappa <= 1e5, ]
ulp <- function(x) 2^(floor(log2(abs(x))) - 52)
timeit <- function(expr, reps = 7L) {
  e <- substitute(expr)
  env <- parent.frame()
  median(vapply(seq_len(reps), function(i)
    system.time(eval(e, env))[["elapsed"]], 0))
}

cat("\n== dvm: error / (1 + |log f|), goal <= 4e-16 ==\n")
d <- keep_kappa(read_ref("vm_dens.csv"))
lf <- dvm(d$x, d$mu, d$kappa, log = TRUE)
f <- dvm(d$x, d$mu, d$kappa)
e_log <- abs(lf - d$logf) / (1 + abs(d$logf))
ok <- d$logf > -700
e_f <- rel_err(f[ok], exp(d$logf[ok])) / (1 + abs(d$logf[ok]))
cat(sprintf("log dvm: max %.3g over %d cases (kappa up to %g)\n",
            max(e_log), nrow(d), max(d$kappa)))
cat(sprintf("dvm:     max %.3g over %d cases\n", max(e_f), sum(ok)))

de <- read_ref("vm_extreme_dens.csv")
lfe <- dvm(de$x, de$mu, de$kappa, log = TRUE)
ee <- ifelse(lfe == de$logf, 0, abs(lfe - de$logf))
cat(sprintf(paste("ends of the ranges (kappa to %g, |x| to 1e308): max %.3g",
                  "relative to 1 + |log f| over %d cases; %.3g absolute where |log f| < 1\n"),
            max(de$kappa), max(ee / (1 + abs(de$logf))), nrow(de),
            max(ee[abs(de$logf) < 1])))

cat("\n== pvm: relative error of the smaller tail, goal <= 1e-14 ==\n")
r <- keep_kappa(read_ref("vm_cdf.csv"))
inside <- r$lower >= 0 & r$upper >= 0
lower_small <- r$lower <= r$upper
lo <- pvm(r$q, r$mu, r$kappa)
up <- pvm(r$q, r$mu, r$kappa, lower.tail = FALSE)
llo <- suppressWarnings(pvm(r$q, r$mu, r$kappa, log.p = TRUE))
lup <- suppressWarnings(pvm(r$q, r$mu, r$kappa, lower.tail = FALSE,
                            log.p = TRUE))
e_small <- ifelse(lower_small, rel_err(lo, r$lower), rel_err(up, r$upper))
e_lsmall <- ifelse(lower_small, rel_err(llo, r$log_lower),
                   rel_err(lup, r$log_upper))[inside]
cat(sprintf("smaller tail:        max %.3g over %d cases (kappa up to %g)\n",
            max(e_small), nrow(r), max(r$kappa)))
cat(sprintf("log of smaller tail: max %.3g\n", max(e_lsmall)))
cat(sprintf("larger tail, abs:    max %.3g\n",
            max(ifelse(lower_small, abs(up - r$upper), abs(lo - r$lower)))))
w <- which.max(e_small)
cat(sprintf("worst: q = %.17g, mu = %g, kappa = %g\n", r$q[w], r$mu[w],
            r$kappa[w]))
# consecutive doubles of kappa across 2 and of q across a = 1/2 and Z = 90:
# a method switch would show as a second difference far above rounding (the
# first difference is the function's own slope, up to ~1e-13 per ulp of q)
jump <- function(p) max(abs(diff(diff(p)))) / min(abs(p))
t_of_a <- function(a, k) 2 * asin(sqrt(a / (2 * k)))
nb <- function(x) c(nextafter_down(nextafter_down(x)), nextafter_down(x), x,
                    nextafter_up(x), nextafter_up(nextafter_up(x)))
jumps <- c(
  kappa_2 = max(sapply(c(-3, -1.3, -0.2, 2.9), function(q)
    jump(pvm(q, 0, nb(2))))),
  a_half = max(sapply(c(3, 50, 1e4, if (large_ok) 1e12), function(k)
    jump(pvm(-nb(t_of_a(0.5, k)), 0, k)))),
  Z_90 = max(sapply(c(46, 50, 100, 300), function(k)
    jump(pvm(-nb(t_of_a(2 * k - 90, k)), 0, k)))))
for (j in names(jumps)) {
  cat(sprintf("relative second difference over neighbouring doubles across %s: %.3g\n",
              j, jumps[[j]]))
}

cat("\n== qvm: |pvm(qvm(p)) - p| / (2e-14 p + 4 ulp(q) f(q)), goal <= 1 ==\n")
p <- c(10^-seq(300, 1, by = -1.3), seq(0.01, 0.5, by = 0.007))
pc <- 1 - 10^-seq(16, 1, by = -0.25)
kq <- c(0, 1e-8, 0.5, 2, 5, 50, 1e3, 1e6, if (large_ok) 1e12)
worst <- 0
for (k in kq) for (lt in c(TRUE, FALSE)) {
  q <- qvm(p, 1, k, lower.tail = lt)
  e1 <- abs(pvm(q, 1, k, lower.tail = lt) - p) /
    (2e-14 * p + 4 * ulp(q) * dvm(q, 1, k))
  q <- qvm(pc, 1, k, lower.tail = lt)
  e2 <- abs(pvm(q, 1, k, lower.tail = !lt) - (1 - pc)) /
    (2e-14 * (1 - pc) + 4 * ulp(q) * dvm(q, 1, k))
  worst <- max(worst, e1, e2)
}
cat(sprintf("max ratio %.3g over p in [1e-300, 1 - 1e-16], kappa in {%s}\n",
            worst, paste(kq, collapse = ", ")))

cat("\n== rvm: 1e5 draws x 20 seeds, KS p-values against pvm ==\n")
cat("goal: at most 2 of 20 below 0.01, none below 1e-4; >= 99.9% distinct\n")
kr <- c(0, 1e-8, 0.5, 2, 50, 1e4, 1e8, 1e12, 1e300)
if (!large_ok) kr <- kr[kr <= 1e5]
for (k in kr) {
  pv <- numeric(20)
  dist <- numeric(20)
  for (s in 1:20) {
    set.seed(s)
    x <- rvm(1e5, 0, k)
    dist[s] <- length(unique(x)) / length(x)
    pv[s] <- suppressWarnings(ks.test(x, pvm, mu = 0, kappa = k))$p.value
  }
  cat(sprintf("kappa %-6g  p < 0.01: %d  min p: %.3g  distinct: >= %.5f  NaN: %d\n",
              k, sum(pv < 0.01), min(pv), min(dist), sum(is.na(x))))
}

cat("\n== speed (one thread; medians of repeated runs, noisy on a shared machine) ==\n")
# qnorm on 1e6 values, timed in the same run, as the yardstick of the
# machine's speed (about 16 ms on an unloaded core)
u <- runif(1e6)
t_qn <- timeit(qnorm(u), 9L)
cat(sprintf("qnorm, 1e6 values: %.4f s\n", t_qn))

cat("\n-- pvm and qvm, 1e6 values at one kappa (goals: pvm <= 0.3 us, qvm <= 1.5 us per value) --\n")
cat("(each timed in turn with qnorm on 1e6 values, so that the ratio sees the same load;\n",
    "at qnorm's 16 ms the goals are ratios of 19 and 94)\n")
vm_table_cache <- get("vm_table_cache", asNamespace("ondrel"))
for (k in c(0.5, 4, 50, 500)) {
  invisible(gc())
  set.seed(5)
  xs <- rvm(1e6, 0.3, k)          # a sample of the distribution itself
  xu <- runif(1e6, -pi, pi)       # angles spread over the circle
  pvm(xs[1:3000], 0.3, k)         # the per-kappa table, built once
  qvm(u[1:3000], 0.3, k)
  r <- replicate(7, c(system.time(pvm(xs, 0.3, k))[[3]],
                      system.time(pvm(xu, 0.3, k))[[3]],
                      system.time(qvm(u, 0.3, k))[[3]],
                      system.time(qnorm(u))[[3]]))
  med <- apply(r, 1, median)
  rm(list = ls(vm_table_cache), envir = vm_table_cache)
  t_pb <- system.time(pvm(xs, 0.3, k))[[3]]  # with the table's construction
  rm(list = ls(vm_table_cache), envir = vm_table_cache)
  t_qb <- system.time(qvm(u, 0.3, k))[[3]]
  cat(sprintf(paste("kappa %-4g pvm %.3f us (sample), %.3f us (uniform), %.3f us",
                    "with the table built; qvm %.3f us, %.3f us built;",
                    "ratio to qnorm: pvm %.1f, qvm %.1f\n"),
              k, med[1], med[2], t_pb, med[3], t_qb, med[1] / med[4],
              med[3] / med[4]))
}
cat("\n-- pvm and qvm with a kappa per value (2e5 values, kappa ~ 50 Exp(1)) --\n")
set.seed(6)
kv <- rexp(2e5) * 50
xv <- runif(2e5, -pi, pi)
pv <- runif(2e5)
cat(sprintf("pvm %.2f us, qvm %.2f us per value\n",
            timeit(pvm(xv, 0, kv), 3L) * 5, timeit(qvm(pv, 0, kv), 3L) * 5))

if (have_circular) {
  cat("\n-- rvm against circular's C sampler, 1e6 draws (goal: ratio >= 1 at every kappa) --\n")
  for (k in c(0.5, 2, 50, 1e4)) {
    # interleaved, so that both see the same load
    r <- replicate(15, c(system.time(rvm(1e6, 0, k))[[3]],
                         system.time(circular:::RvonmisesRad(1e6, 0, k))[[3]]))
    cat(sprintf("kappa %-6g rvm %.3f s, circular::rvonmises %.3f s, ratio %.2f\n",
                k, median(r[1, ]), median(r[2, ]), median(r[2, ]) / median(r[1, ])))
  }
  q <- seq(-3, 3, length.out = 1e4)
  t_p <- timeit(pvm(q, 0, 5))
  t_pc <- timeit(circular::pvonmises(circular::circular(q), circular::circular(0), 5), 3L)
  cat(sprintf("pvm 1e4 points at kappa 5: %.4f s; circular::pvonmises %.3f s; ratio %.1f (goal >= 10)\n",
              t_p, t_pc, t_pc / t_p))
} else {
  cat("circular not installed: rvm and pvm ratios skipped\n")
}
x <- runif(1e6, -pi, pi)
# medians by bench::mark where available (system.time medians of short runs
# are dominated by when the garbage collector happens to run)
timeit_mark <- function(expr) {
  e <- substitute(expr)
  env <- parent.frame()
  if (!requireNamespace("bench", quietly = TRUE)) {
    return(eval(substitute(timeit(e, 15L), list(e = e)), env))
  }
  m <- bench::mark(eval(e, env), min_iterations = 25, check = FALSE,
                   filter_gc = FALSE)
  as.numeric(m$median)
}
for (k in c(2, 500)) {
  t_d <- timeit_mark(dvm(x, 0.3, k))
  t_f <- timeit_mark(exp(k * cos(x - 0.3)) / (2 * pi * besselI(k, 0)))
  cat(sprintf("dvm 1e6 points, scalar mu and kappa = %g: %.4f s; R formula %.4f s; ratio %.2f (goal <= 1.5)\n",
              k, t_d, t_f, t_d / t_f))
}
