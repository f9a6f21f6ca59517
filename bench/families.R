# The circular families, their fits and the kernel density: accuracy
# against the mpmath tables, fits against many optim starts, the rate at
# which BIC picks the simulated family, and the speed of circ_kde() against
# circular::density.circular.
#
#   OMP_NUM_THREADS=2 R_LIBS=<lib> Rscript bench/families.R [reps] [starts]
#
# Defaults: 200 samples per family for the selection rate, 50 optim starts.
# Prints one block per goal.
suppressPackageStartupMessages({
  library(ondrel)
  library(circular)
})
args <- commandArgs(TRUE)
reps <- if (length(args) >= 1L) as.integer(args[1L]) else 200L
nstart <- if (length(args) >= 2L) as.integer(args[2L]) else 50L
set.seed(20270102)

# ---- 1. Accuracy against mpmath ---------------------------------------------
read_ref <- function(name) {
  raw <- utils::read.csv(file.path("tests/testthat/ref", name),
                         colClasses = "character")
  hex <- grep("_hex$", names(raw), value = TRUE)
  out <- lapply(raw[hex], as.numeric)
  names(out) <- sub("_hex$", "", hex)
  out <- as.data.frame(out)
  out$family <- raw$family
  out
}
call_f <- function(f, what, a, r, ...) {
  stem <- c(wrapped_cauchy = "wcauchy", wrapped_normal = "wnorm",
            cardioid = "cardioid", jones_pewsey = "jp")[[f]]
  fn <- get(paste0(what, stem), envir = asNamespace("ondrel"))
  if (f == "jones_pewsey") fn(a, r$mu, kappa = r$par1, psi = r$par2, ...)
  else fn(a, r$mu, rho = r$par1, ...)
}
rel <- function(x, ref) ifelse(ref == 0, abs(x), abs(x - ref) / abs(ref))
ref <- read_ref("families.csv")
qref <- read_ref("families_quantile.csv")
cat("Accuracy against mpmath (max over the table; relative unless noted)\n")
acc <- do.call(rbind, lapply(unique(ref$family), function(f) {
  r <- ref[ref$family == f, ]
  ld <- call_f(f, "d", r$q, r, log = TRUE)
  fin <- is.finite(r$logd)
  lo <- call_f(f, "p", r$q, r)
  up <- call_f(f, "p", r$q, r, lower.tail = FALSE)
  bulk <- r$lower > 1e-21 & r$upper > 1e-21
  qr <- qref[qref$family == f, ]
  q <- ifelse(qr$lower == 1, call_f(f, "q", qr$p, qr),
              call_f(f, "q", qr$p, qr, lower.tail = FALSE))
  sc <- pmax(abs(qr$q), pmin(abs(qr$q - (qr$mu - pi)), abs(qr$q - (qr$mu + pi))))
  data.frame(family = f, points = nrow(r),
             logd_abs = max(abs(ld[fin] - r$logd[fin]) / pmax(1, abs(r$logd[fin]))),
             lower = max(rel(lo, r$lower)[bulk]), upper = max(rel(up, r$upper)[bulk]),
             lower_far = max(c(0, rel(lo, r$lower)[!bulk])),
             upper_far = max(c(0, rel(up, r$upper)[!bulk])),
             quantile = max(abs(q - qr$q) / sc))
}))
print(format(acc, digits = 3), row.names = FALSE)
cat("(logd_abs: |error| / max(1, |log f|); lower/upper: tails above 1e-21;",
    "*_far: tails below; quantile: error / distance from the antimode)\n\n")

# ---- 2. Fits against the best of many optim starts --------------------------
ll <- function(f, y, th) switch(f,
  vonmises = sum(dvm(y, th[1], th[2], log = TRUE)),
  wrapped_cauchy = sum(dwcauchy(y, th[1], th[2], log = TRUE)),
  wrapped_normal = sum(dwnorm(y, th[1], th[2], log = TRUE)),
  cardioid = sum(ondrel::dcardioid(y, th[1], th[2], log = TRUE)),
  jones_pewsey = sum(djp(y, th[1], th[2], th[3], log = TRUE)))
nat <- list(vonmises = function(z) c(z[1], exp(z[2])),
            wrapped_cauchy = function(z) c(z[1], plogis(z[2])),
            wrapped_normal = function(z) c(z[1], plogis(z[2])),
            cardioid = function(z) c(z[1], plogis(z[2]) / 2),
            jones_pewsey = function(z) c(z[1], exp(z[2]), expm1(z[3])))
best_optim <- function(f, y, k) {
  np <- if (f == "jones_pewsey") 3L else 2L
  obj <- function(z) { v <- -ll(f, y, nat[[f]](z)); if (is.finite(v)) v else 1e10 }
  vals <- vapply(seq_len(k), function(i) {
    z0 <- c(runif(1, -pi, pi), rnorm(np - 1L, 0, 1.5))
    r <- try(optim(z0, obj, method = "BFGS", control = list(maxit = 1000, reltol = 1e-15)), silent = TRUE)
    if (inherits(r, "try-error")) Inf else {
      r2 <- optim(r$par, obj, control = list(maxit = 4000, reltol = 1e-15)); r2$value }
  }, 0)
  -min(vals)
}
fams <- c("vonmises", "wrapped_cauchy", "wrapped_normal", "cardioid", "jones_pewsey")
datasets <- list(
  simulated_wc_30 = rwcauchy(30, 1, 0.6), simulated_wn_50 = rwnorm(50, 2, 0.5),
  simulated_jp_40 = rjp(40, 0, 3, -0.7), simulated_cd_25 = ondrel::rcardioid(25, 0, 0.35),
  turtles = turtles$arrival * pi / 180,
  fisherB1 = as.numeric(fisherB1) * pi / 12,
  fisherB10_set2 = fisherB10$set2 * pi / 180,
  wind = as.numeric(wind), pigeons = as.numeric(pigeons$bearing) * pi / 180)
cat(sprintf("Fits: circ_fit's log-likelihood minus the best of %d optim starts (BFGS then Nelder-Mead)\n", nstart))
gap <- sapply(names(datasets), function(d) {
  y <- datasets[[d]]
  vapply(fams, function(f) {
    fit <- circ_fit(y, f, units = "radians")
    fit$loglik - best_optim(f, y, nstart)
  }, 0)
})
print(signif(gap, 3))
cat(sprintf("minimum over all: %.3g (goal: > -1e-8)\n\n", min(gap)))

# ---- 3. The family chosen by BIC ---------------------------------------------
truth <- list(vonmises = function(n) rvm(n, 0, 2),
              wrapped_cauchy = function(n) rwcauchy(n, 0, 0.7),
              wrapped_normal = function(n) rwnorm(n, 0, 0.35),
              cardioid = function(n) ondrel::rcardioid(n, 0, 0.4),
              jones_pewsey = function(n) rjp(n, 0, 3, 1.5))
cat(sprintf("BIC selection: %d samples of 200 from each (von Mises kappa 2, wrapped Cauchy rho 0.7,\n", reps))
cat("wrapped normal rho 0.35, cardioid rho 0.4, Jones-Pewsey kappa 3 psi 1.5)\n")
t0 <- proc.time()[[3]]
sel <- t(sapply(names(truth), function(f) {
  ch <- vapply(seq_len(reps), function(i) circ_fit(truth[[f]](200), fams)$family, "")
  table(factor(ch, levels = fams)) / reps
}))
print(round(sel, 3))
cat(sprintf("rate of the simulated family: %s (%.0f s)\n\n",
            paste(sprintf("%s %.3f", rownames(sel), diag(sel)), collapse = ", "),
            proc.time()[[3]] - t0))

# ---- 4. Kernel density ------------------------------------------------------
x6 <- rvm(1e6, 1, 3)
t6 <- median(replicate(3, system.time(circ_kde(x6, bw = 25, n = 1024L))[[3]]))
x5 <- x6[1:1e5]
t5 <- median(replicate(3, system.time(circ_kde(x5, bw = 25, n = 512L))[[3]]))
tc <- system.time(kc <- density.circular(circular(x5), bw = 25, n = 512L))[[3]]
k5 <- circ_kde(x5, bw = 25, n = 512L)
cat("circ_kde: n = 1e6 on 1024 points", sprintf("%.3f s (goal < 0.5 s)\n", t6))
cat(sprintf("n = 1e5, bw = 25, 512 points: circ_kde %.4f s, circular %.2f s, ratio %.0fx (goal >= 20x); max |difference| %.2g\n",
            t5, tc, tc / t5, max(abs(predict(k5, as.numeric(kc$x)) - kc$y))))
y <- c(rvm(150, 0, 5), rvm(100, 2.5, 2))
cat(sprintf("bandwidths, n = 250: lcv %.6g (circular %.6g), lscv %.6g (circular %.6g), plugin %.6g (circular %.6g)\n",
            circ_kde(y, "lcv")$bw, bw.cv.ml.circular(circular(y)),
            circ_kde(y, "lscv")$bw, bw.cv.mse.circular(circular(y)),
            circ_kde(y, "plugin")$bw, bw.nrd.circular(circular(y))))
