# von Mises regression: exactness of the optimum, robustness, speed against
# circular::lm.circular(type = "c-l"), and recovery of simulated
# coefficients.  Run from the package root with ondrel installed:
#   Rscript bench/regression.R
# Environment variables: REG_MODELS (random models of the global check,
# default 105), REG_GLOBAL_SEED (its seed, default 201), REG_REPS
# (replications of the recovery study, default 500), REG_SEED (seed of the recovery study, default 106),
# REG_LMC_LIMIT (seconds allowed to each lm.circular call, default 120).
suppressPackageStartupMessages(library(ondrel))
have_circular <- requireNamespace("circular", quietly = TRUE)
reps <- as.integer(Sys.getenv("REG_REPS", "500"))
lmc_limit <- as.numeric(Sys.getenv("REG_LMC_LIMIT", "120"))

# Independent von Mises sampler (Best & Fisher 1979), vectorised over
# observations with per-observation kappa.
rvm_bf <- function(mu, kappa) {
  n <- length(mu)
  kappa <- rep_len(kappa, n)
  out <- numeric(n)
  todo <- seq_len(n)
  tau <- 1 + sqrt(1 + 4 * kappa^2)
  rho <- (tau - sqrt(2 * tau)) / (2 * kappa)
  r <- (1 + rho^2) / (2 * rho)
  while (length(todo)) {
    k <- kappa[todo]
    u1 <- runif(length(todo)); u2 <- runif(length(todo)); u3 <- runif(length(todo))
    z <- cos(pi * u1)
    f <- (1 + r[todo] * z) / (r[todo] + z)
    c <- k * (r[todo] - f)
    ok <- c * (2 - c) - u2 > 0 | log(c / u2) + 1 - c >= 0
    out[todo[ok]] <- sign(u3[ok] - 0.5) * acos(f[ok])
    todo <- todo[!ok]
  }
  # Tiny kappa: uniform.
  small <- kappa < 1e-8
  out[small] <- runif(sum(small), -pi, pi)
  mu + out
}

# Log-likelihood written out with R's Bessel function, independent of the
# package (valid for kappa up to about 1e5).
ll_direct <- function(y, mu, kappa) {
  sum(kappa * (cos(y - mu) - 1) - log(2 * pi) - log(besselI(kappa, 0, TRUE)))
}

line <- function(...) cat(sprintf(...), "\n", sep = "")
cat("von Mises regression benchmark (", format(Sys.time()), ")\n", sep = "")
cat("Timings are wall-clock on a shared machine: expect noise.\n")

# ---------------------------------------------------------------------------
cat("\n== 0. Global maximum on random models\n")
# Random models of three forms: Fisher-Lee with two location covariates and
# log kappa linear in x1, the same in the tan-half form (intercept inside
# the link), and Fisher-Lee with a constant kappa. Slopes N(0, 2^2), mu0
# uniform on (-3, 3), log-kappa intercept uniform on (-1, 3), its slope
# N(0, 0.5^2). Each fit is compared with an independent search: BFGS on the
# log-likelihood written out below (analytic gradient) from the truth and
# from 40 random starts.
n_models <- as.integer(Sys.getenv("REG_MODELS", "105"))
sizes <- c(15, 30, 100, 1000, 1e4)
forms <- c("fisher-lee", "tan-half", "constant kappa")

ind_negll <- function(p, y, X, Z, fl) {
  k <- ncol(X)
  eta <- drop(X %*% p[(fl + 1):(fl + k)])
  mu <- (if (fl) p[1] else 0) + 2 * atan(eta)
  kap <- exp(drop(Z %*% p[(fl + k + 1):length(p)]))
  -sum(kap * (cos(y - mu) - 1) - log(2 * pi) - log(besselI(kap, 0, TRUE)))
}
ind_grad <- function(p, y, X, Z, fl) {
  k <- ncol(X)
  eta <- drop(X %*% p[(fl + 1):(fl + k)])
  mu <- (if (fl) p[1] else 0) + 2 * atan(eta)
  kap <- exp(drop(Z %*% p[(fl + k + 1):length(p)]))
  A <- besselI(kap, 1, TRUE) / besselI(kap, 0, TRUE)
  dmu <- kap * sin(y - mu)
  g_eta <- dmu * 2 / (1 + eta^2)
  -c(if (fl) sum(dmu), drop(crossprod(X, g_eta)),
     drop(crossprod(Z, kap * (cos(y - mu) - A))))
}
ind_search <- function(y, X, Z, fl, truth, nstart = 40) {
  np <- length(truth)
  k <- ncol(X)
  starts <- c(list(truth), lapply(seq_len(nstart), function(i) {
    c(if (fl) runif(1, -pi, pi), rnorm(k, 0, 2), runif(1, -1, 3),
      rep(0, ncol(Z) - 1))
  }))
  best <- -Inf
  for (s in starts) {
    o <- tryCatch(optim(s, ind_negll, ind_grad, y = y, X = X, Z = Z, fl = fl,
                        method = "BFGS",
                        control = list(maxit = 2000, reltol = 1e-14)),
                  error = function(e) NULL)
    if (!is.null(o) && is.finite(o$value) && -o$value > best) {
      best <- -o$value
      par <- o$par
    }
  }
  attr(best, "par") <- par
  best
}

set.seed(as.integer(Sys.getenv("REG_GLOBAL_SEED", "201")))
rows <- vector("list", n_models)
for (m in seq_len(n_models)) {
  n <- sizes[(m - 1) %% length(sizes) + 1]
  form <- forms[((m - 1) %/% length(sizes)) %% length(forms) + 1]
  x1 <- rnorm(n); x2 <- rnorm(n)
  b <- c(runif(1, -3, 3), rnorm(2, 0, 2))
  g <- c(runif(1, -1, 3), if (form == "constant kappa") 0 else rnorm(1, 0, 0.5))
  eta <- b[2] * x1 + b[3] * x2
  if (form == "tan-half") {
    b[1] <- rnorm(1, 0, 2)
    mu <- 2 * atan(b[1] + eta)
  } else {
    mu <- b[1] + 2 * atan(eta)
  }
  y <- rvm_bf(mu, exp(g[1] + g[2] * x1))
  dm <- data.frame(y, x1, x2)
  kf <- if (form == "constant kappa") ~ 1 else ~ x1
  mm <- if (form == "tan-half") "tan-half" else "fisher-lee"
  t_vm <- system.time(f <- vm_reg(y ~ x1 + x2, kappa = kf, data = dm,
                                  mu_model = mm))[3]
  fl <- mm == "fisher-lee"
  X <- if (fl) cbind(x1, x2) else cbind(1, x1, x2)
  Z <- if (form == "constant kappa") cbind(rep(1, n)) else cbind(1, x1)
  truth <- c(b, if (form == "constant kappa") g[1] else g)
  t_ind <- system.time(l_ind <- ind_search(y, X, Z, fl, truth))[3]
  # Where the independent search ends with some kappa_i beyond 1e5 or below
  # 1e-5, or some |eta_i| above 1e3, it has run into a direction of
  # unbounded likelihood (a few observations fitted exactly, kappa_i -> Inf)
  # or along a ridge: no interior maximum. So is a point where its gradient
  # is not near zero (BFGS stopped on the way there, R's besselI giving up
  # near kappa = 1e5).
  par <- attr(l_ind, "par")
  lk <- drop(Z %*% par[(fl + ncol(X) + 1):length(par)])
  et <- drop(X %*% par[(fl + 1):(fl + ncol(X))])
  gr <- ind_grad(par, y, X, Z, fl)
  degenerate <- max(abs(lk)) > log(1e5) || max(abs(et)) > 1e3 ||
    !all(is.finite(gr)) || max(abs(gr)) > 1e-3 * sqrt(n)
  rows[[m]] <- data.frame(n = n, form = form, vm = f$loglik, ind = l_ind,
                          converged = f$converged, degenerate = degenerate,
                          noted = !f$converged ||
                            any(grepl("ridge|not certified|no maximum", f$notes)),
                          t_vm = t_vm, t_ind = t_ind)
}
glob <- do.call(rbind, rows)
glob$below <- glob$ind - glob$vm > 1e-6
line("%d models (n in {%s} x {%s})", nrow(glob),
     paste(sizes, collapse = ", "), paste(forms, collapse = ", "))
line("  vm_reg below the independent search by more than 1e-6: %d (of which with no note: %d; goal 0)",
     sum(glob$below), sum(glob$below & !glob$noted))
line("    of these, the independent search at an interior point: %d (with no note: %d); at a degenerate point (kappa_i beyond 1e5 or 1e-5, |eta_i| > 1e3 or a gradient away from 0: unbounded likelihood or ridge): %d",
     sum(glob$below & !glob$degenerate),
     sum(glob$below & !glob$degenerate & !glob$noted),
     sum(glob$below & glob$degenerate))
for (sz in sizes) {
  line("    n = %-6g models %3d, below %2d (interior %2d)", sz, sum(glob$n == sz),
       sum(glob$below & glob$n == sz),
       sum(glob$below & !glob$degenerate & glob$n == sz))
}
line("  vm_reg above the independent search by more than 1e-6: %d (largest gain %.4g)",
     sum(glob$vm - glob$ind > 1e-6), max(glob$vm - glob$ind))
line("  fits with a note that the maximum is not certified: %d", sum(glob$noted))
cost <- aggregate(cbind(t_vm, t_ind) ~ n, glob, mean)
for (i in seq_len(nrow(cost))) {
  line("  n = %-6g mean time vm_reg %.4f s, independent 41-start BFGS %.3f s",
       cost$n[i], cost$t_vm[i], cost$t_ind[i])
}
if (any(glob$below)) print(glob[glob$below, ], row.names = FALSE)

# ---------------------------------------------------------------------------
cat("\n== 1. Exactness\n")
set.seed(101)
n <- 1e4
x <- rnorm(n)
y <- 0.4 + 2 * atan(1.2 * x) + rvm_bf(rep(0, n), 1.5)
fit1 <- vm_reg(y ~ x)

# Dense profile grid in beta: for fixed beta, mu0 is the mean direction and
# kappa solves A(kappa) = R of y - 2 atan(beta x); the profile
# log-likelihood is n (kappa R - log(2 pi I0(kappa))).
prof <- function(b) {
  a <- y - 2 * atan(b * x)
  R <- sqrt(mean(cos(a))^2 + mean(sin(a))^2)
  k <- uniroot(function(k) besselI(k, 1, TRUE) / besselI(k, 0, TRUE) - R,
               c(1e-8, 1e4), tol = 1e-14)$root
  n * (k * (R - 1) - log(2 * pi) - log(besselI(k, 0, TRUE)))
}
bgrid <- tan(seq(-1.55, 1.55, length.out = 4001))   # beta in (-48, 48)
pg <- vapply(bgrid, prof, 0)
i <- which.max(pg)
ref <- optimize(prof, bgrid[c(max(i - 1, 1), min(i + 1, length(bgrid)))],
                maximum = TRUE, tol = 1e-12)
line("constant kappa, n = %g: fit logLik %.10f, profile-grid max %.10f (beta %.8f vs %.8f)",
     n, logLik(fit1), ref$objective, coef(fit1)[["x"]], ref$maximum)
line("  logLik(fit) - grid max = %.3g (>= -1e-8 passes: %s); local maxima on the grid: %d",
     logLik(fit1) - ref$objective, logLik(fit1) - ref$objective >= -1e-8,
     sum(diff(sign(diff(pg))) < 0))

# Heteroscedastic model against an independent optimiser.
set.seed(102)
d <- data.frame(x1 = rnorm(n), x2 = rnorm(n), x3 = runif(n),
                z1 = rnorm(n), z2 = runif(n))
true <- c(0.5, 0.6, -0.3, 0.8, 1, 0.4, -0.5)
mu <- true[1] + 2 * atan(with(d, true[2] * x1 + true[3] * x2 + true[4] * x3))
kap <- exp(with(d, true[5] + true[6] * z1 + true[7] * z2))
d$y <- rvm_bf(mu, kap)
X <- cbind(d$x1, d$x2, d$x3)
Z <- cbind(1, d$z1, d$z2)
negll <- function(p) -ll_direct(d$y, p[1] + 2 * atan(drop(X %*% p[2:4])),
                                exp(drop(Z %*% p[5:7])))
t_fit <- system.time(fit2 <- vm_reg(y ~ x1 + x2 + x3, kappa = ~ z1 + z2, data = d))
best <- NULL
for (s in list(rep(0, 7), c(0, 1, 1, 1, 0, 0, 0), true)) {
  o <- nlminb(s, negll, control = list(rel.tol = 1e-15, eval.max = 5000,
                                       iter.max = 2000))
  if (is.null(best) || o$objective < best$objective) best <- o
}
p_fit <- unname(coef(fit2))
line("3 location + 2 concentration covariates, n = %g (%.2f s):", n, t_fit[3])
line("  logLik(fit) %.10f, nlminb from 3 starts %.10f, difference %.3g",
     logLik(fit2), -best$objective, logLik(fit2) + best$objective)
line("  max |coef(fit) - nlminb| = %.3g", max(abs(p_fit - best$par)))
line("  independent logLik at the fit: %.10f (relative difference %.2g)",
     -negll(p_fit), abs(-negll(p_fit) - logLik(fit2)) / abs(logLik(fit2)))

# Standard errors against a finite-difference Hessian of the independent
# log-likelihood, and the score at the optimum.
H_fd <- function(f, p, h) {
  k <- length(p)
  H <- matrix(0, k, k)
  f0 <- f(p)
  for (a in 1:k) for (b in a:k) {
    ea <- h[a] * (1:k == a)
    eb <- h[b] * (1:k == b)
    H[a, b] <- H[b, a] <- (f(p + ea + eb) - f(p + ea - eb) - f(p - ea + eb) +
                             f(p - ea - eb)) / (4 * h[a] * h[b])
  }
  H
}
se_fit <- sqrt(diag(vcov(fit2)))
h <- 0.2 * unname(se_fit)
H1 <- H_fd(negll, p_fit, h)
H2 <- H_fd(negll, p_fit, h / 2)
H_rich <- (4 * H2 - H1) / 3           # Richardson: error O(h^4)
se_fd <- sqrt(diag(solve(H_rich)))
line("  SEs: max relative difference from a finite-difference Hessian: %.3g (goal 1e-5)",
     max(abs(unname(se_fit) - se_fd) / se_fd))
U <- fit2$score
I_obs <- solve(vcov(fit2))
line("  summed score: max_j |U_j| / sqrt(I_jj) = %.3g, sqrt(U' I^-1 U) = %.3g (goal 1e-8)",
     max(abs(U) / sqrt(diag(I_obs))), fit2$score_stat)
line("  starts: %s", paste(sprintf("%s %.8f", fit2$optima$start,
                                    fit2$optima$loglik), collapse = ", "))

# ---------------------------------------------------------------------------
cat("\n== 2. Robustness\n")
set.seed(103)
nr <- 200
xr <- rnorm(nr)
er <- rvm_bf(rep(0, nr), 4)
grp <- rep(0:1, each = nr / 2)
set.seed(1)
x60 <- rnorm(60)
y60 <- 2 * atan(x60) + rvm_bf(rep(0, 60), 2)
cases <- list(
  "near-uniform" = data.frame(y = runif(nr, -pi, pi), x = xr),
  "balanced angles, y ~ 1 (Rbar = 0)" = data.frame(y = c(0, pi / 2, pi, -pi / 2)),
  "constant covariate" = data.frame(y = 1 + er, x = 5),
  "separated (groups pi apart)" = data.frame(
    y = 0.5 + c(er[1:100], er[1:100] + pi), x = grp),
  "huge covariate (1e12)" = data.frame(y = 1 + 2 * atan(0.5 * xr) + er,
                                       x = xr * 1e12),
  "kappa_hat ~ 1e9" = data.frame(y = 1 + 2 * atan(0.5 * xr) +
                                   rnorm(nr, sd = 3e-5), x = xr),
  "exact fit (kappa -> Inf)" = data.frame(y = 1 + 2 * atan(0.5 * xr), x = xr),
  "lm.circular case: n = 60, beta = 1, kappa = 2" = data.frame(y = y60, x = x60)
)
lmc <- function(d, init) {
  if (!have_circular) return("circular not installed")
  setTimeLimit(elapsed = lmc_limit, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  r <- tryCatch({
    f <- suppressWarnings(circular::lm.circular(
      y = circular::circular(d$y), x = cbind(d$x), init = init, type = "c-l",
      verbose = FALSE))
    sprintf("beta %.4g, logLik %.6g", f$coefficients[1], f$log.lik)
  }, error = function(e) paste("error:", conditionMessage(e)))
  r
}
for (nm in names(cases)) {
  dd <- cases[[nm]]
  form <- if (is.null(dd$x)) y ~ 1 else y ~ x
  t <- system.time(f <- tryCatch(vm_reg(form, data = dd),
                                 error = function(e) e))[3]
  cat("\n* ", nm, sprintf(" (vm_reg %.3f s)", t), "\n", sep = "")
  if (inherits(f, "error")) {
    cat("  vm_reg error: ", conditionMessage(f), "\n")
  } else {
    cat("  vm_reg: coef ", paste(sprintf("%s = %.6g", names(coef(f)), coef(f)),
                                 collapse = ", "),
        sprintf("; logLik %.6g; any NaN: %s\n", logLik(f), anyNA(f$fitted_mu)),
        sep = "")
    if (length(f$notes)) cat(paste0("  note: ", f$notes, collapse = "\n"), "\n")
  }
  if (grepl("lm.circular", nm)) {
    for (init in c(3, -3, 10, -10)) {
      cat(sprintf("  lm.circular(init = %g): %s\n", init, lmc(dd, init)))
    }
  }
}

# ---------------------------------------------------------------------------
cat("\n== 3. Speed\n")
set.seed(104)
n4 <- 1e4
x4 <- rnorm(n4)
y4 <- 0.3 + 2 * atan(0.8 * x4) + rvm_bf(rep(0, n4), 2)
f4 <- vm_reg(y4 ~ x4)
t_vm <- median(vapply(1:5, function(i) system.time(vm_reg(y4 ~ x4))[3], 0))
if (have_circular) {
  t_lmc <- system.time(r_lmc <- lmc(data.frame(y = y4, x = x4), 0.8))[3]
  line("n = 1e4, constant kappa: vm_reg %.4f s (median of 5), lm.circular(init = true beta) %.3f s (%s)",
       t_vm, t_lmc, r_lmc)
  line("  speed ratio lm.circular / vm_reg = %.1f (goal >= 20); vm_reg logLik %.6g",
       t_lmc / t_vm, logLik(f4))
} else {
  line("n = 1e4: vm_reg %.4f s; circular not installed, no ratio", t_vm)
}
set.seed(105)
n6 <- 1e6
d6 <- data.frame(x1 = rnorm(n6), x2 = rnorm(n6), x3 = runif(n6),
                 z1 = rnorm(n6), z2 = runif(n6))
mu6 <- true[1] + 2 * atan(with(d6, true[2] * x1 + true[3] * x2 + true[4] * x3))
kap6 <- exp(with(d6, true[5] + true[6] * z1 + true[7] * z2))
d6$y <- rvm_bf(mu6, kap6)
t6 <- system.time(f6 <- vm_reg(y ~ x1 + x2 + x3, kappa = ~ z1 + z2, data = d6))[3]
line("n = 1e6, 3 location + 2 concentration covariates: %.2f s (goal < 10 s, one thread); max |coef - true| = %.3g",
     t6, max(abs(coef(f6) - true)))
coef_names <- names(coef(f6))
rm(d6, mu6, kap6, f6)
invisible(gc())
set.seed(107)
n7 <- 1e7
x7 <- rnorm(n7)
y7 <- rvm_bf(0.4 + 2 * atan(0.9 * x7), exp(1 + 0.3 * x7))
d7 <- data.frame(y = y7, x = x7)
rm(x7, y7)
t7 <- system.time(f7 <- vm_reg(y ~ x, kappa = ~ x, data = d7))[3]
line("n = 1e7, vm_reg(y ~ x, kappa = ~ x): %.1f s (goal < 30 s); coef %s",
     t7, paste(sprintf("%.4f", coef(f7)), collapse = ", "))
grDevices::pdf(NULL)
tp <- system.time(plot(f7))[3]
invisible(grDevices::dev.off())
line("  plot() of the n = 1e7 fit: %.2f s (goal < 2 s)", tp)
rm(d7, f7)
invisible(gc())

# ---------------------------------------------------------------------------
cat("\n== 4. Recovery\n")
set.seed(as.integer(Sys.getenv("REG_SEED", "106")))
nrec <- 1e4
est <- se <- matrix(NA_real_, reps, 7)
t_rec <- system.time(for (r in seq_len(reps)) {
  dr <- data.frame(x1 = rnorm(nrec), x2 = rnorm(nrec), x3 = runif(nrec),
                   z1 = rnorm(nrec), z2 = runif(nrec))
  m <- true[1] + 2 * atan(with(dr, true[2] * x1 + true[3] * x2 + true[4] * x3))
  k <- exp(with(dr, true[5] + true[6] * z1 + true[7] * z2))
  dr$y <- rvm_bf(m, k)
  fr <- vm_reg(y ~ x1 + x2 + x3, kappa = ~ z1 + z2, data = dr)
  est[r, ] <- coef(fr)
  se[r, ] <- sqrt(diag(vcov(fr)))
})[3]
zz <- (est - rep(true, each = reps)) / se
tab <- data.frame(coef = coef_names, true = true,
                  mean_est = colMeans(est), sd_est = apply(est, 2, sd),
                  mean_se = colMeans(se),
                  within_3se = colMeans(abs(zz) < 3),
                  wald95 = colMeans(abs(zz) < qnorm(0.975)))
line("n = %g, %d replications (%.1f s):", nrec, reps, t_rec)
print(format(tab, digits = 4), row.names = FALSE)
line("  within 3 SE: min %.4f (goal >= 0.99); Wald 95%% coverage: %.4f to %.4f (goal 0.93-0.97)",
     min(tab$within_3se), min(tab$wald95), max(tab$wald95))
