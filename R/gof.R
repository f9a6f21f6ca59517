# Goodness of fit and tests: EDF tests of a fitted von Mises model (Watson's
# U^2, Kuiper's V, Anderson-Darling A^2) on the probability-integral
# transforms, tests of uniformity, and tests between groups.
#
# The transforms. For a fit with mean direction mu and concentration kappa,
# u = F(y), where F is the von Mises distribution function started at the
# antimode mu - pi: the angle is wrapped into [mu - pi, mu + pi) and pvm()
# taken there. U^2 and V do not depend on that origin; A^2 does, and the
# antimode is the natural one, where the density is least.
#
# The null distribution with estimated parameters (Lockhart and Stephens
# 1985). With theta = (mu, kappa) estimated by maximum likelihood, the
# empirical process sqrt(n) (F_n(t) - t) of the transforms converges to a
# Gaussian process with covariance
#   K(s, t) = min(s, t) - s t - g(s)' I^-1 g(t),
# where I = diag(kappa A(kappa), A'(kappa)) is the information of one
# observation and g(t) the covariance of the indicator 1{u <= t} with the
# score, at z = F^-1(t) - mu in (-pi, pi):
#   g_mu(t)    = f(z) - f(pi)       (the origin moves with mu_hat),
#   g_kappa(t) = dF/dkappa = (1 / pi) sum_p A_p'(kappa) sin(p z) / p,
# with A_p = I_p / I_0 and A_p' = (A_{p-1} + A_{p+1}) / 2 - A_p A_1. The
# three statistics are quadratic functionals of the process (U^2 of its
# centred version, A^2 with the weight 1 / (t (1 - t))), so each converges
# to sum_j lambda_j chi^2_1, with lambda_j the eigenvalues of the matching
# kernel. These are found by the Nystrom method on Gauss-Legendre nodes,
# and the tail probability of the weighted sum by Imhof's (1961) inversion
# formula. Kuiper's V = sup - inf of the process is not a quadratic form:
# its p-value comes from the parametric bootstrap.

gof_tests <- c(watson = "U2", kuiper = "V", ad = "A2")

# The Nystrom nodes, made once.
gof_gl <- vm_gauss_legendre(200L)

# ---- Statistics ------------------------------------------------------------

# Angles minus mu wrapped into [-pi, pi), then F at them.
vm_transforms <- function(y, mu, kappa) {
  d <- y - mu
  d <- d - 2 * pi * floor((d + pi) / (2 * pi))
  pvm(d, 0, kappa)
}

# The three statistics of each column of the matrix u (a sample of
# transforms per column): U^2, sqrt(n) V and A^2.
edf_statistics <- function(u) {
  u <- as.matrix(u)
  n <- nrow(u)
  m <- ncol(u)
  u <- matrix(u[order(col(u), u)], n, m)
  i <- seq_len(n)
  U2 <- colSums((u - (2 * i - 1) / (2 * n))^2) - n * (colMeans(u) - 0.5)^2 +
    1 / (12 * n)
  col_max <- function(M) M[cbind(max.col(t(M), "first"), seq_len(m))]
  V <- sqrt(n) * (col_max(i / n - u) + col_max(u - (i - 1) / n))
  uc <- pmin(pmax(u, .Machine$double.xmin), 1 - 2^-53)
  A2 <- -n - colSums((2 * i - 1) * (log(uc) + log1p(-uc[rev(i), , drop = FALSE]))) / n
  rbind(U2 = U2, V = V, A2 = A2)
}

# ---- Asymptotic null distribution ------------------------------------------

# g_kappa(t) at the angles z (kappa > 0), by the Fourier series of F.
vm_cdf_dkappa <- function(z, kappa) {
  P <- ceiling(40 + 12 * sqrt(kappa))
  I <- besselI(kappa, 0:(P + 1L), expon.scaled = TRUE)
  A <- I / I[1L]
  p <- seq_len(P)
  dA <- (A[p] + A[p + 2L]) / 2 - A[p + 1L] * A[2L]
  as.vector(sin(outer(z, p)) %*% (dA / p)) / pi
}

# Eigenvalues of the limiting kernel of a statistic ("U2", "A2" or "W2",
# the last Cramer-von Mises, used in the tests), with the parameters
# `estimated` (a logical c(mu, kappa)), on m Gauss-Legendre nodes.
#
# Large kappa. The Fourier series of g_kappa needs about 12 sqrt(kappa)
# orders, so the kernel is formed directly only up to gof_kappa_direct.
# Beyond, the eigenvalues are those of the normal limit (mean and variance
# estimated: g_mu = phi(q), g_kappa / sqrt(A') = q phi(q) / sqrt(2), q =
# qnorm(t)) plus the first-order term in 1 / kappa, taken from the
# difference at gof_kappa_direct: lambda(kappa) = lambda_inf +
# (lambda(k0) - lambda_inf) k0 / kappa. The first-order terms are about
# 3e-5 (relative) at k0 = 1e4, so the neglected O(1 / kappa^2) is below
# 1e-9 there and falls beyond.
gof_kappa_direct <- 1e4

gof_eigenvalues <- function(kappa, stat, estimated = c(TRUE, TRUE),
                            m = 200L) {
  if (kappa > gof_kappa_direct && any(estimated)) {
    l0 <- gof_kernel_eigen(gof_kappa_direct, stat, estimated, m)
    li <- gof_kernel_eigen(Inf, stat, estimated, m)
    j <- seq_len(min(length(l0), length(li)))
    l <- li[j] + (l0[j] - li[j]) * (gof_kappa_direct / kappa)
    return(l[l > 0])
  }
  gof_kernel_eigen(kappa, stat, estimated, m)
}

gof_kernel_eigen <- function(kappa, stat, estimated, m) {
  gl <- if (m == 200L) gof_gl else vm_gauss_legendre(m)
  t <- gl$x
  w <- gl$w
  K <- outer(t, t, pmin) - outer(t, t)
  if (is.infinite(kappa)) {
    q <- stats::qnorm(t)
    if (estimated[1L]) K <- K - outer(stats::dnorm(q), stats::dnorm(q))
    if (estimated[2L]) {
      g <- q * stats::dnorm(q)
      K <- K - outer(g, g) / 2
    }
  } else {
    # Below kappa = 1e-3 the kernel is that of the limit kappa -> 0 to
    # within 1e-6.
    k <- max(kappa, 1e-3)
    z <- qvm(t, 0, k)
    if (estimated[1L]) {
      g <- dvm(z, 0, k) - dvm(pi, 0, k)
      K <- K - outer(g, g) / (k * bessel_ratio(k))
    }
    if (estimated[2L]) {
      g <- vm_cdf_dkappa(z, k)
      K <- K - outer(g, g) / bessel_ratio_deriv(k)
    }
  }
  if (stat == "U2") {
    Kw <- K %*% w
    K <- K - outer(as.vector(Kw), rep(1, m)) - outer(rep(1, m), as.vector(Kw)) +
      sum(w * Kw)
  } else if (stat == "A2") {
    s <- 1 / sqrt(t * (1 - t))
    K <- K * outer(s, s)
  }
  sw <- sqrt(w)
  ev <- eigen(K * outer(sw, sw), symmetric = TRUE, only.values = TRUE)$values
  ev[ev > 0]
}

# P(sum lambda_j chi^2_1 > x) by Imhof's formula,
#   1/2 + (1 / pi) int_0^Inf sin(theta(v)) / (v rho(v)) dv,
#   theta(v) = sum atan(lambda_j v) / 2 - x v / 2,
#   rho(v) = prod (1 + lambda_j^2 v^2)^(1/4).
imhof_upper <- function(x, lambda) {
  f <- function(v) {
    th <- (colSums(atan(outer(lambda, v))) - x * v) / 2
    lr <- colSums(log1p(outer(lambda^2, v^2))) / 4
    out <- sin(th) * exp(-lr) / v
    out[v == 0] <- (sum(lambda) - x) / 2
    out
  }
  # |integrand| <= 1 / (v rho(v)), which falls fast once lambda_1 v >> 1:
  # the range is cut where that bound is below 1e-15, and integrated in
  # pieces of a few oscillations (period 4 pi / x) each.
  bound <- function(v) exp(-sum(log1p(lambda^2 * v^2)) / 4) / v
  top <- 1 / lambda[1L]
  while (bound(top) > 1e-15) top <- 2 * top
  piece <- max(4 * pi / max(x, 1e-3) * 8, top / 200)
  ends <- unique(c(seq(0, top, by = piece), top))
  total <- 0
  for (i in seq_len(length(ends) - 1L)) {
    # Roundoff flags in pieces where the integrand is below 1e-12 are
    # harmless there; the value is kept (stop.on.error = FALSE).
    total <- total + stats::integrate(f, ends[i], ends[i + 1L],
                                      subdivisions = 500L, rel.tol = 1e-10,
                                      abs.tol = 1e-13,
                                      stop.on.error = FALSE)$value
  }
  min(max(0.5 + total / pi, 0), 1)
}

gof_asymptotic_p <- function(stat_value, stat, kappa, estimated) {
  if (all(estimated) && stat %in% c("U2", "A2")) {
    tb <- gof_table_eigenvalues(kappa, stat)
    return(imhof_upper(stat_value - tb$shift, tb$lambda))
  }
  lambda <- gof_eigenvalues(kappa, stat, estimated)
  imhof_upper(stat_value, lambda)
}

# The eigenvalues of U^2's or A^2's kernel with both parameters estimated,
# from the table of R/gof_table.R (tools/make_gof_eigen_table.R): the 40
# largest by 4-point Lagrange interpolation in log10(kappa) (below kappa =
# 1e-3 those at 1e-3; above 1e4 the first-order extrapolation of
# gof_eigenvalues()), the rest those at kappa = 1, with `shift` the
# difference of their sum from the interpolated sum, to be taken off the
# statistic (the mean of the weighted sum moves by it).
gof_table_eigenvalues <- function(kappa, stat) {
  tab <- gof_eigen_table[[stat]]
  lk <- gof_eigen_table$log10_kappa
  J <- nrow(tab$grid) - 1L
  if (kappa > 10^max(lk)) {
    l0 <- tab$grid[, length(lk)]
    v <- tab$inf + (l0 - tab$inf) * (10^max(lk) / kappa)
  } else {
    x <- min(max(log10(kappa), min(lk)), max(lk))
    h <- lk[2L] - lk[1L]
    i <- min(max(floor((x - lk[1L]) / h) - 1L, 0L), length(lk) - 4L)
    nodes <- lk[i + 1:4]
    w <- vapply(1:4, function(a) prod((x - nodes[-a]) / (nodes[a] - nodes[-a])), 0)
    v <- as.vector(tab$grid[, i + 1:4] %*% w)
  }
  list(lambda = c(v[seq_len(J)], tab$rest),
       shift = v[J + 1L] - sum(tab$rest))
}

# ---- Parametric bootstrap --------------------------------------------------

# The statistics of `nrep` samples drawn from a vm_fit and refitted as the
# fit was (the same fixed parameters and bias correction), in one
# vectorised pass per chunk.
vm_fit_gof_boot <- function(object, B, ncores) {
  est <- vm_fit_rad_coef(object)
  n <- object$nobs
  fun <- function(m, ...) {
    y <- matrix(rvm(n * m, 0, est[["kappa"]]), n, m)
    mk <- vm_estimates(colSums(cos(y)), colSums(sin(y)), n, object$fixed,
                       0, est[["kappa"]], object$bias)
    # pvm() with one kappa per element prepares its constants per element;
    # for large samples one call per replicate (a loop over the few
    # replicates of a chunk) is several times faster.
    u <- if (n >= 2000L) {
      vapply(seq_len(m), function(j) vm_transforms(y[, j], mk["mu", j],
                                                   mk["kappa", j]), numeric(n))
    } else {
      vm_transforms(y, rep(mk["mu", ], each = n), rep(mk["kappa", ], each = n))
    }
    rbind(edf_statistics(matrix(u, n, m)), kappa = mk["kappa", ])
  }
  boot_replicates(B, fun, ncores, chunk = gof_chunk(n))
}

# Replicates per chunk: about 2e5 simulated angles at a time (1.6 MB a
# vector; pvm() keeps some tens of temporaries of that length), so that
# memory stays O(n + B) whatever n; 250 for small n.
gof_chunk <- function(n) as.integer(max(1, min(250, 2e5 %/% n)))

# The double bootstrap (prepivoting) of a vm_fit's test: for each outer
# replicate b, its own bootstrap p-value from `B2` samples drawn at its
# kappa_hat_b and refitted; the calibrated p-value is the fraction of those
# at or below the observed bootstrap p-value. This removes most of the
# conservatism of the plain bootstrap where the null distribution changes
# quickly with kappa (small kappa and n).
vm_fit_gof_calibrate <- function(object, reps, s, p1, B2, ncores) {
  n <- object$nobs
  kb <- reps["kappa", ]
  tb <- reps[s, ]
  fun <- function(m, first) {
    idx <- first + seq_len(m) - 1L
    y <- matrix(rvm(n * m * B2, 0, rep(kb[idx], each = n * B2)), n)
    mk <- vm_estimates(colSums(cos(y)), colSums(sin(y)), n, object$fixed,
                       0, rep(kb[idx], each = B2), object$bias)
    u <- vm_transforms(y, rep(mk["mu", ], each = n), rep(mk["kappa", ], each = n))
    inner <- matrix(edf_statistics(matrix(u, n))[s, ], B2)
    (1 + colSums(inner >= rep(tb[idx], each = B2))) / (B2 + 1)
  }
  pb <- boot_replicates(length(kb), fun, ncores,
                        chunk = as.integer(max(1, min(25, 2e6 %/% (n * B2)))))
  ok <- is.finite(pb) & is.finite(tb)
  (1 + sum(pb[ok] <= p1)) / (sum(ok) + 1)
}

# The same for a vm_reg fit: responses simulated at the fitted means and
# concentrations, each sample refitted by vm_reg(). A refit that fails
# gives NA and one that stops unconverged NaN (reg_refit_fun()).
vm_reg_gof_boot <- function(object, B, ncores) {
  d <- reg_boot_data(object)
  refit <- reg_refit_fun(object, value = function(fit) {
    pos <- fit$prior.weights > 0
    edf_statistics(vm_transforms(fit$y[pos], fit$fitted_mu[pos],
                                 fit$fitted_kappa[pos]))[, 1L]
  }, size = 3L)
  n <- nrow(d)
  fun <- function(m, ...) {
    vapply(seq_len(m), function(b) {
      d$.ondrel_y <- rvm(n, object$fitted_mu, object$fitted_kappa)
      refit(d)
    }, numeric(3L))
  }
  boot_replicates(B, fun, ncores, chunk = 25L)
}

# ---- Mixtures ----------------------------------------------------------------

# The transforms of angles y (radians) under a von Mises mixture with
# weights w: u = sum_k w_k F_k(y), F_k the distribution of component k from a common
# origin, taken where the mixture density is least (on a grid of 720
# points), as the antimode is for one component.
mix_transforms <- function(y, mu, kappa, w) {
  grid <- seq(-pi, pi, length.out = 721L)[-721L]
  dens <- colSums(w * matrix(dvm(rep(grid, each = length(mu)), mu, kappa),
                              length(mu)))
  origin <- grid[which.min(dens)]
  u <- numeric(length(y))
  for (k in seq_along(mu)) {
    # A loop over the K components; each term is vectorised over y.
    f0 <- vm_transforms(origin, mu[k], kappa[k])
    u <- u + w[k] * ((vm_transforms(y, mu[k], kappa[k]) - f0) %% 1)
  }
  u
}

# The mixture's parameters in radians.
mix_rad_par <- function(object) {
  list(mu = atan2(object$mu_internal[2L, ], object$mu_internal[1L, ]),
       kappa = rep_len(object$kappa, object$K), pi = object$pi)
}

# Statistics of B samples drawn from a vm_mix fit and refitted by vm_mix()
# with its K, its constraint on kappa and a start at its estimate. A refit
# that fails gives NA, one that stops unconverged NaN.
vm_mix_gof_boot <- function(object, B, ncores) {
  par <- mix_rad_par(object)
  n <- object$nobs
  # Standard errors are not needed of a refit.
  ctl <- object$control
  ctl$se <- FALSE
  one <- function() {
    y <- as.vector(rvm_mix(n, par$mu, par$kappa, par$pi))
    fit <- tryCatch(
      vm_mix(y, K = object$K, start = list(pi = par$pi, mu = par$mu,
                                           kappa = par$kappa),
             common_kappa = isTRUE(object$common_kappa), control = ctl),
      error = function(e) NULL)
    if (is.null(fit)) return(rep(NA_real_, 3L))
    if (!isTRUE(fit$converged)) return(rep(NaN, 3L))
    q <- mix_rad_par(fit)
    edf_statistics(mix_transforms(y, q$mu, q$kappa, q$pi))[, 1L]
  }
  fun <- function(m, ...) vapply(seq_len(m), function(b) one(), numeric(3L))
  boot_replicates(B, fun, ncores, chunk = 25L)
}

# "n of B refits failed (...)" for the printout, or "" when none did.
refit_failures <- function(tb, B) {
  bad <- !is.finite(tb)
  if (!any(bad)) return("")
  unconv <- sum(is.nan(tb))
  err <- sum(is.na(tb) & !is.nan(tb))
  other <- sum(bad) - unconv - err
  why <- c(if (unconv) sprintf("%d did not converge", unconv),
           if (err) sprintf("%d stopped with an error", err),
           if (other) sprintf("%d gave no finite statistic", other))
  sprintf("; %d of %d refits left out: %s", sum(bad), B,
          paste(why, collapse = ", "))
}

# ---- vm_gof ----------------------------------------------------------------

vm_gof <- function(x, test = c("watson", "kuiper", "ad"), method = NULL,
                   B = 999L, ncores = 1L, calibrate = FALSE, B2 = 99L, ...) {
  dname <- deparse1(substitute(x))
  if (!is.character(test) || length(test) < 1L || anyNA(test) ||
      !test[1L] %in% names(gof_tests)) {
    stop('`test` must be "watson", "kuiper" or "ad".', call. = FALSE)
  }
  test <- test[1L]
  ncores <- as_count(ncores, "ncores", min = 1L)
  if (inherits(x, "dir_mix") && !inherits(x, "vm_mix")) {
    stop("vm_gof() takes mixtures of von Mises distributions on the circle (vm_mix()), not of von Mises-Fisher ones.",
         call. = FALSE)
  }
  if (!inherits(x, c("vm_fit", "vm_reg", "vm_mix"))) {
    if (!is.numeric(x)) {
      stop(sprintf("`x` must be a vm_fit, a vm_reg fit, a vm_mix fit or angles, not %s.",
                   type_label(x)), call. = FALSE)
    }
    # Angles in any frame are fitted by vm_fit(), which reads the frame.
    x <- vm_fit(x, ...)
  } else if (...length() > 0L) {
    stop("`...` is for vm_fit()'s arguments when `x` holds angles.",
         call. = FALSE)
  }
  reg <- inherits(x, "vm_reg")
  mix <- inherits(x, "vm_mix")
  if (is.null(method)) {
    method <- if (reg || mix || test == "kuiper") "bootstrap" else "asymptotic"
  }
  if (!is.character(method) || length(method) != 1L ||
      !method %in% c("asymptotic", "bootstrap")) {
    stop('`method` must be "asymptotic" or "bootstrap".', call. = FALSE)
  }
  if (method == "asymptotic" && (reg || mix || test == "kuiper")) {
    stop(if (reg) "The asymptotic p-value is for vm_fit fits; use method = \"bootstrap\" for a regression."
         else if (mix) "The asymptotic p-value is for vm_fit fits; use method = \"bootstrap\" for a mixture."
         else "Kuiper's V has no weighted chi-squared limit; use method = \"bootstrap\".",
         call. = FALSE)
  }
  if (reg) {
    needs_data(x, "vm_gof()")
    pos <- x$prior.weights > 0
    if (any(x$prior.weights[pos] != 1)) {
      stop("vm_gof() is for unweighted fits.", call. = FALSE)
    }
    u <- vm_transforms(x$y[pos], x$fitted_mu[pos], x$fitted_kappa[pos])
    par <- NULL
  } else if (mix) {
    if (is.null(x$y)) {
      stop("vm_gof() needs the angles of the mixture fit, which a fit on data in partitions does not keep.",
           call. = FALSE)
    }
    if (any(x$w != 1) || isTRUE(x$hard) || any(x$fixed)) {
      stop("vm_gof() is for mixtures fitted by maximum likelihood to unweighted angles with no parameter held fixed.",
           call. = FALSE)
    }
    q <- mix_rad_par(x)
    u <- mix_transforms(x$y, q$mu, q$kappa, q$pi)
    par <- NULL
  } else {
    needs_data(x, "vm_gof()")
    if (!is.null(x$weights)) stop("vm_gof() is for unweighted fits.", call. = FALSE)
    est <- vm_fit_rad_coef(x)
    u <- vm_transforms(x$y, est[["mu"]], est[["kappa"]])
    par <- c(mu = plain_angles(x$coefficients[["mu"]]),
             kappa = est[["kappa"]])
  }
  s <- gof_tests[[test]]
  stat <- edf_statistics(u)[s, 1L]
  if (method == "asymptotic") {
    p <- gof_asymptotic_p(stat, s, x$coefficients[["kappa"]], !x$fixed)
    how <- "asymptotic p-value with estimated parameters (Lockhart and Stephens)"
    Bused <- NULL
  } else {
    B <- as_count(B, "B", min = 19L)
    reps <- if (reg) vm_reg_gof_boot(x, B, ncores)
            else if (mix) vm_mix_gof_boot(x, B, ncores)
            else vm_fit_gof_boot(x, B, ncores)
    tb <- reps[s, ]
    failed <- refit_failures(tb, B)
    tb <- tb[is.finite(tb)]
    Bused <- length(tb)
    if (Bused == 0L) {
      stop("No bootstrap refit succeeded", sub("^;", ":", failed), ".",
           call. = FALSE)
    }
    p <- (1 + sum(tb >= stat)) / (Bused + 1)
    how <- sprintf("parametric bootstrap p-value, %d refitted samples%s",
                   Bused, failed)
    if (as_flag(calibrate, "calibrate") == 1L) {
      if (reg || mix) stop("`calibrate` is for vm_fit fits.", call. = FALSE)
      B2 <- as_count(B2, "B2", min = 19L)
      p <- vm_fit_gof_calibrate(x, reps, s, p, B2, ncores)
      how <- sprintf("double-bootstrap p-value, %d x %d refitted samples",
                     Bused, B2)
    }
  }
  name <- switch(test, watson = "Watson's U^2", kuiper = "Kuiper's V",
                 ad = "Anderson-Darling A^2")
  model <- if (reg) "regression" else if (mix) sprintf("mixture (K = %d)", x$K)
           else "distribution"
  structure(
    list(statistic = setNames(stat, switch(s, U2 = "U2", V = "V", A2 = "A2")),
         estimate = par,
         p.value = p,
         method = sprintf("%s test of a fitted von Mises %s\n(%s)", name,
                          model, how),
         data.name = dname,
         transforms = u,
         test = test,
         B = Bused),
    class = c("vm_gof", "htest"))
}

# P-P plot of the transforms: the sorted u against the uniform plotting
# positions (i - 1/2) / n, with the diagonal, on the unit square that is the
# circle cut at the fitted antimode.
plot.vm_gof <- function(x, col = "grey35", line_col = "firebrick", ...) {
  u <- sort(x$transforms)
  n <- length(u)
  pp <- (seq_len(n) - 0.5) / n
  sd <- split_dots(..., main_default = "P-P plot of the fitted transforms")
  do.call(plot, c(list(pp, u, xlim = c(0, 1), ylim = c(0, 1), asp = 1,
                       pch = 16L, cex = 0.6, col = col,
                       xlab = "uniform plotting position (i - 1/2) / n",
                       ylab = "fitted F(y), origin at mu - pi",
                       main = sd$main), sd$dots))
  abline(0, 1, col = line_col, lwd = 1.5)
  mtext(sprintf("%s = %.4g, p = %s", names(x$statistic), x$statistic,
                format.pval(x$p.value, digits = 3L)), side = 3L, line = 0.2,
        cex = 0.8)
  invisible(x)
}

# ---- Rayleigh's test and the V-test ----------------------------------------

# Under uniformity the resultant S of n unit vectors has the planar
# cumulant generating function n log I_0(|t|). Tilting each vector to a
# von Mises(0, kappa) puts the mean of S at n A(kappa) along the axis, and
# the saddlepoint density of S there, with its second-order term,
#   p(s) = exp(n log I_0(kappa) - kappa r) / (2 pi n sqrt(A' A / kappa))
#          (1 + (rho_4 / 8 - (3 rho_13^2 + 2 rho_23^2) / 24) / n),
# r = |s| = n A(kappa), has a relative error of order 1 / n^2 uniformly in
# r, the tilt absorbing the tail. The standardised cumulants rho come from
# the derivatives of the radial function g = log I_0 at (kappa, 0):
# K_xxx = g''', K_xyy = g'' / kappa - g' / kappa^2, K_xxxx = g'''',
# K_xxyy = g''' / kappa - 2 g'' / kappa^2 + 2 g' / kappa^3, K_yyyy =
# 3 g'' / kappa^2 - 3 g' / kappa^3, with covariances g'' (radial) and g' /
# kappa (tangential). P(R > r) is the integral of 2 pi rho p over the
# radii above r.

# The derivatives g' = A, g'', g''', g'''' of log I_0 at kappa (a vector).
log_i0_derivs <- function(kappa) {
  a <- bessel_ratio(kappa)
  g2 <- bessel_ratio_deriv(kappa)
  g3 <- -g2 / kappa + a / kappa^2 - 2 * a * g2
  g4 <- -g3 / kappa + 2 * g2 / kappa^2 - 2 * a / kappa^3 - 2 * g2^2 - 2 * a * g3
  # These recurrences cancel as kappa grows; above kappa = 30 the third and
  # fourth derivatives come from the asymptotic series A = 1 - u / 2 -
  # u^2 / 8 - u^3 / 8 - 25 u^4 / 128 - ..., u = 1 / kappa (relative error
  # below 1e-5 there, in a term of order 1 / n).
  big <- kappa > 30
  u <- 1 / kappa[big]
  g3[big] <- -(u^3 + 3 / 4 * u^4 + 3 / 2 * u^5 + 125 / 32 * u^6)
  g4[big] <- 3 * u^4 + 3 * u^5 + 15 / 2 * u^6 + 375 / 16 * u^7
  list(g1 = a, g2 = g2, g3 = g3, g4 = g4)
}

# The saddlepoint density of R (= 2 pi r times the planar density) at the
# radii r = n - x, kappa = A^-1(r / n). The exponent n log I_0(kappa) -
# kappa r is taken as n log(I_0(kappa) e^-kappa) + kappa x, which does not
# cancel as r nears n.
rayleigh_sp_density <- function(kappa, x, n) {
  d <- log_i0_derivs(kappa)
  lead <- exp(n * log_bessel_i(kappa, 0) + kappa * x) *
    d$g1 / sqrt(d$g2 * d$g1 / kappa)
  # The correction tends to a finite limit as kappa -> 0, where its terms
  # cancel; it is taken at kappa >= 0.01 (a relative change below 1e-4 of
  # a term of order 1 / n).
  e <- log_i0_derivs(pmax(kappa, 0.01))
  k <- pmax(kappa, 0.01)
  kxx <- 1 / e$g2
  kyy <- k / e$g1
  Kxxx <- e$g3
  Kxyy <- e$g2 / k - e$g1 / k^2
  rho4 <- e$g4 * kxx^2 + 2 * (e$g3 / k - 2 * e$g2 / k^2 + 2 * e$g1 / k^3) *
    kxx * kyy + (3 * e$g2 / k^2 - 3 * e$g1 / k^3) * kyy^2
  rho13 <- (Kxxx * kxx + Kxyy * kyy)^2 * kxx
  rho23 <- Kxxx^2 * kxx^3 + 3 * Kxyy^2 * kxx * kyy^2
  lead * (1 + (rho4 / 8 - (3 * rho13 + 2 * rho23) / 24) / n)
}

# The Fourier integrals of the sums of n uniform unit vectors, in double
# precision: Kluyver's P(R <= r) = r int_0^Inf J_1(r t) J_0(t)^n dt for the
# resultant length, and Gil-Pelaez's P(V <= v) = 1/2 + (1 / pi) int_0^Inf
# sin(v t) J_0(t)^n / t dt for V = sum cos(theta_i). Gauss-Legendre (8
# nodes) on panels of a quarter of the shortest period, pi / (2 (n + |r|)),
# up to T = max(40, 0.64 10^(20 / (n + 1))) (at most 5000), where the integrand, of order
# (2 / (pi t))^(n / 2), has fallen far enough that the oscillating tail
# left out is below 1e-11 (n = 5) and 1e-15 (n >= 8).
bessel_fourier <- function(n, r, kind) {
  w <- pi / (2 * (n + abs(r)))
  top <- min(max(40, 0.64 * 10^(20 / (n + 1))), 5000)
  np <- ceiling(top / w)
  t <- rep((seq_len(np) - 1) * w, each = 8L) + w * fourier_gl$x
  wt <- rep(w * fourier_gl$w, np)
  j0n <- besselJ(t, 0)^n
  if (kind == "kluyver") {
    r * sum(wt * besselJ(r * t, 1) * j0n)
  } else {
    0.5 + sum(wt * sin(r * t) / t * j0n) / pi
  }
}
fourier_gl <- vm_gauss_legendre(8L)

# Where the Fourier integral gives at least this upper tail probability,
# its absolute error is below 1e-4 of it; further out the saddlepoint
# density takes over.
fourier_floor <- 1e-7
# Up to this n the Fourier integral; above, the saddlepoint density alone.
fourier_max_n <- 50

# P(R >= r) for the resultant length R of n uniform angles.
rayleigh_upper <- function(n, r) {
  if (!(r > 0)) return(1)
  if (r >= n) return(0)
  if (n == 2) return(2 / pi * acos(r / 2))
  x <- n - r
  # Within 1e-8 n of n, the leading term of the top of the distribution,
  # P(R > n - x) = sqrt(n) (x / (2 pi))^((n - 1) / 2) / Gamma((n + 1) / 2),
  # exact to a relative O(x): n angles within O(sqrt(x)) of their mean,
  # n - R = (sum of squared deviations) / 2.
  tail_top <- function(x) {
    exp(0.5 * log(n) + (n - 1) / 2 * log(x / (2 * pi)) - lgamma((n + 1) / 2))
  }
  if (n <= fourier_max_n) {
    p <- 1 - bessel_fourier(n, r, "kluyver")
    if (p >= fourier_floor) return(min(p, 1))
  }
  # Above 1e9 angles, with z = r^2 / n up to 100, the large-sample series
  # (Greenwood and Durand 1955), whose next term, of order z^6 / n^3, is
  # below 1e-14 there (and where the saddlepoint's exponent would cancel).
  z <- r / n * r
  if (n > 1e9 && z <= 100) {
    return(exp(-z) * (1 + (2 * z - z^2) / (4 * n) -
                        (24 * z - 132 * z^2 + 76 * z^3 - 9 * z^4) / (288 * n^2)))
  }
  sp_upper(rayleigh_sp_density, n, r, x, tail_top)
}

# The upper tail P(S > s), s = n - x, of a sum of n uniform unit vectors (its length
# R, or its component V along an axis) from the saddlepoint density
# `density(kappa, x, n)` integrated over n - S from the top of the
# distribution down to x: within 1e-8 n of the top, the exact leading term
# `tail_top(x)`; the integral starts where the density has fallen by e^-60
# below its value at x (or 15 standard deviations below).
sp_upper <- function(density, n, s, x, tail_top) {
  x_top <- 1e-8 * n
  if (x <= x_top) return(tail_top(x))
  f <- function(x) density(kappa_mle(1 - x / n), x, n)
  k0 <- kappa_mle(s / n)
  lo <- max(x_top, x - min(60 / max(k0, 1e-300), 15 * sqrt(n)))
  p <- sp_integral(f, lo, x)
  min(p + if (lo == x_top) tail_top(x_top) else 0, 1)
}

# The integral of a saddlepoint density over [lo, hi]. For very large n
# the computed density carries rounding noise of a relative 1e-10 or so
# (its exponent is of order n kappa), which integrate() may flag as
# roundoff at its tolerance; the estimate is kept then.
sp_integral <- function(f, lo, hi) {
  r <- stats::integrate(f, lo, hi, rel.tol = 1e-10, abs.tol = 0,
                        subdivisions = 200L, stop.on.error = FALSE)
  if (!is.finite(r$value) || !(r$message %in% c("OK", "roundoff error was detected"))) {
    stop("The saddlepoint integral failed: ", r$message, call. = FALSE)
  }
  r$value
}

# The V-test: V = sum cos(theta_i - mu0) of n uniform angles has the
# cumulant generating function n log I_0(t); its saddlepoint density at
# v = n A(t), with the second-order term, is
#   exp(n log I_0(t) - t v) / sqrt(2 pi n A'(t))
#     (1 + (rho_4 / 8 - 5 rho_3^2 / 24) / n),
# rho_3 = g3 / g2^(3/2), rho_4 = g4 / g2^2 in the derivatives g2, g3, g4
# of log I_0.
vtest_sp_density <- function(t, x, n) {
  d <- log_i0_derivs(t)
  lead <- exp(n * log_bessel_i(t, 0) + t * x) / sqrt(2 * pi * n * d$g2)
  e <- log_i0_derivs(pmax(t, 0.01))
  lead * (1 + (e$g4 / e$g2^2 / 8 - 5 * e$g3^2 / e$g2^3 / 24) / n)
}

# P(V >= v) for V = sum cos(theta_i) of n uniform angles.
vtest_upper <- function(n, v) {
  if (v <= -n) return(1)
  if (v >= n) return(0)
  if (v < 0) return(1 - vtest_upper(n, -v))
  x <- n - v
  # The top: P(V > n - x) = P(sum theta_i^2 / 2 < x) to a relative O(x),
  # (x / (2 pi))^(n / 2) / Gamma(n / 2 + 1).
  tail_top <- function(x) exp(n / 2 * log(x / (2 * pi)) - lgamma(n / 2 + 1))
  if (n <= fourier_max_n) {
    p <- 1 - bessel_fourier(n, v, "gil_pelaez")
    if (p >= fourier_floor) return(min(p, 1))
  }
  # Above 1e9 angles, with u = v / sqrt(n / 2) up to 10, the Edgeworth
  # series (cos(theta) has variance 1/2, no skewness and excess kurtosis
  # -3/2), whose next term, of order u^6 / n^2, is below 1e-12 there.
  u <- v / sqrt(n / 2)
  if (n > 1e9 && u <= 10) {
    return(stats::pnorm(u, lower.tail = FALSE) -
             stats::dnorm(u) * 1.5 / (24 * n) * (u^3 - 3 * u))
  }
  sp_upper(vtest_sp_density, n, v, x, tail_top)
}

# ---- Uniformity ------------------------------------------------------------

# Tests of uniformity on the circle: Rayleigh's test (and the V-test, its
# version for a given mean direction) with the exact distribution of the
# resultant; Kuiper's test with its exact upper tail, and elsewhere, as
# Watson's, Stephens' (1970) modified statistic in the asymptotic series
# with a Monte Carlo calibration at n <= 50; Rao's spacing test with its
# exact distribution up to n = rao_exact_max_n and a double saddlepoint
# approximation above.
# A matrix of unit vectors goes to the tests on the sphere (`B` draws for
# the Monte Carlo p-value of Gine's test there).
uniformity_test <- function(y, test = c("rayleigh", "kuiper", "watson", "rao", "v"),
                            mu = NULL, B = 9999L, units = NULL, zero = NULL,
                            rotation = NULL, template = NULL, axial = FALSE) {
  if ((is.matrix(y) || inherits(y, "Matrix")) && ncol(y) > 1L) {
    return(sphere_uniformity(y, test, B, deparse1(substitute(y))))
  }
  dname <- deparse1(substitute(y))
  tests <- c("rayleigh", "kuiper", "watson", "rao", "v")
  if (!is.character(test) || length(test) < 1L || anyNA(test) ||
      !test[1L] %in% tests) {
    stop('`test` must be "rayleigh", "kuiper", "watson", "rao" or "v".',
         call. = FALSE)
  }
  test <- test[1L]
  if (test == "v") {
    if (is.null(mu) || !is.numeric(mu) || length(mu) != 1L || !is.finite(mu)) {
      stop("`mu` must be a single finite angle: the mean direction of the alternative of the V-test.",
           call. = FALSE)
    }
  } else if (!is.null(mu)) {
    stop('`mu` is for the V-test (test = "v").', call. = FALSE)
  }
  # The statistics do not change under rotation or reflection: the angles
  # in radians of their own frame (doubled for axes, as is mu).
  rd <- read_angles(y, params = list(mu = mu), units, zero, rotation,
                    template, axial, arg = "y")
  y <- rd$x
  y <- y[!is.na(y)]
  if (any(!is.finite(y))) stop("`y` must not contain infinite angles.", call. = FALSE)
  n <- length(y)
  if (n < 2L) stop("`y` must hold at least 2 non-missing angles.", call. = FALSE)
  u <- (y %% (2 * pi)) / (2 * pi)
  if (test == "rayleigh") {
    R <- sqrt(sum(cos(y))^2 + sum(sin(y))^2)
    stat <- c(`2nRbar^2` = 2 * R^2 / n)
    p <- rayleigh_upper(n, R)
    name <- "Rayleigh test of uniformity"
  } else if (test == "v") {
    V <- sum(cos(y - rd$params$mu))
    stat <- c(V = V)
    p <- vtest_upper(n, V)
    name <- "V-test of uniformity against a mean direction"
  } else if (test == "kuiper") {
    v <- edf_statistics(u)["V", 1L]
    stat <- c(V = unname(v))
    p <- kuiper_uniform_upper(n, v / sqrt(n))
    name <- "Kuiper's test of uniformity"
  } else if (test == "watson") {
    u2 <- edf_statistics(u)["U2", 1L]
    us <- (u2 - 0.1 / n + 0.1 / n^2) * (1 + 0.8 / n)
    stat <- c(U2 = unname(u2))
    p <- stephens_calibrated(watson_upper(us), n, "watson")
    name <- "Watson's test of uniformity"
  } else {
    l <- rao_spacing(matrix(u, n))
    stat <- c(U = l * 360)
    p <- rao_upper(n, l)
    name <- paste("Rao's spacing test of uniformity",
                  if (n <= rao_exact_max_n) "(exact p-value)"
                  else "(saddlepoint p-value)")
  }
  structure(list(statistic = stat, p.value = p, method = name,
                 data.name = dname, parameter = c(n = n)),
            class = "htest")
}

# Rao's spacing statistic (as a fraction of the circle) of each column of
# points in [0, 1): half the sum of |spacing - 1/n|.
rao_spacing <- function(u) {
  n <- nrow(u)
  m <- ncol(u)
  u <- matrix(u[order(col(u), u)], n, m)
  sp <- rbind(diff(u), 1 - u[n, ] + u[1L, ])
  colSums(abs(sp - 1 / n)) / 2
}

# Rao's spacing statistic U = sum (D_i - 1/n)^+ = (1/2) sum |D_i - 1/n| of
# n uniform points (spacings D). If exactly j spacings exceed 1/n, by a_i
# and the other n - j fall short by b_i in [0, 1/n), then sum a = sum b =
# U; the uniform law on the simplex (density (n - 1)!) gives the density
#   f(u) = (n - 1)! sum_{j=1}^{n-1} choose(n, j) u^(j-1) / (j - 1)!
#          n^(1 - n + j) IH_{n-j}(n u),
# IH_m the density of the sum of m uniforms on (0, 1) (Irwin-Hall). Every
# term is positive, and IH_m comes from the recurrence
#   IH_m(x) = (x IH_{m-1}(x) + (m - x) IH_{m-1}(x - 1)) / (m - 1),
# also of positive terms, so f is found to full relative accuracy. f is a
# polynomial of degree n - 2 on each [k / n, (k + 1) / n], so Gauss-Legendre
# with ceiling((n - 1) / 2) nodes on each piece integrates it exactly.
rao_exact_max_n <- 60L

rao_density <- function(u, n) {
  x <- n * u
  m_max <- n - 1L
  # H[i + 1, ] = IH_m(x - i), i = 0..m_max, for the current m.
  sh <- outer(0:m_max, x, function(i, x) x - i)
  H <- (sh >= 0 & sh < 1) + 0
  out <- numeric(length(u))
  lconst <- lfactorial(n - 1)
  for (m in seq_len(m_max)) {
    if (m > 1L) {
      lower <- rbind(H[-1L, , drop = FALSE], 0)
      H <- (sh * H + (m - sh) * lower) / (m - 1)
    }
    j <- n - m
    out <- out + exp(lconst + lchoose(n, j) - lfactorial(j - 1) +
                       (1 - n + j) * log(n) + (j - 1) * log(u)) * H[1L, ]
  }
  out
}

# P(U >= u) for the spacing statistic of n uniform points, exactly (n <=
# rao_exact_max_n).
rao_upper_exact <- function(n, u) {
  top <- (n - 1) / n
  if (u >= top) return(0)
  if (u <= 0) return(1)
  gl <- vm_gauss_legendre(max(2L, as.integer(ceiling((n - 1) / 2))))
  ends <- sort(unique(c(u, (ceiling(n * u):(n - 1)) / n)))
  ends <- ends[ends >= u & ends <= top]
  a <- ends[-length(ends)]
  h <- diff(ends)
  s <- rep(a, each = length(gl$x)) + rep(h, each = length(gl$x)) * gl$x
  w <- rep(h, each = length(gl$x)) * gl$w
  min(sum(w * rao_density(s, n)), 1)
}

# P(U >= u): exact up to rao_exact_max_n points, above by the double
# saddlepoint approximation rao_upper_sp().
rao_upper <- function(n, u) {
  if (n <= rao_exact_max_n) return(rao_upper_exact(n, u))
  rao_upper_sp(n, u)
}

# The spacings of n uniform points are n standard exponentials E_i divided
# by their sum, and independent of it, so U has the law of
# sum |E_i - 1| / (2 n) given sum E_i = n. Skovgaard's (1987) double
# saddlepoint approximation to P(sum X_i >= 2 n u | sum Y_i = n) for the
# iid pairs (X, Y) = (|E - 1|, E) comes from their joint cumulant
# generating function K(s, t) = log M(s, t), s + t < 1,
#   M = e^s int_0^1 exp(a e) de + e^(t - 1) / c,  a = t - s - 1, c = 1 - s - t
# (pieces e < 1 and e > 1). With (s, t) the saddlepoint, K' = (2 u, 1),
#   w = sign(s) sqrt(2 n (2 u s + t - K)),  v = s sqrt(n det K''),
#   P ~ 1 - Phi(w) + phi(w) (1 / v - 1 / w)
# (at s = 0, t = 0 K_tt = var E = 1, the conditioning variance). Against
# the exact distribution its relative error is 0.4% at n = 61 and falls
# as 1 / n (bench/uniformity_accuracy.R). Within a hair of u = 1 / e,
# where w = 0, by linear interpolation; far in the upper tail (p below
# 1e-80), where the two-dimensional Newton climb loses its Hessian to
# rounding, the exact value up to n = 100 and above the bound P(U >= u0)
# at the furthest u0 < u it reaches (below 1e-120 there).
rao_sp_cgf <- function(s, t, gl) {
  a <- t - s - 1
  # J_k = int_0^1 e^k exp(a e) de, k = 0, 1, 2 (Gauss-Legendre, exact to
  # rounding, near a = 0 where the closed forms cancel; gl the 20 nodes
  # on (0, 1)).
  if (abs(a) < 1) {
    ex <- gl$w * exp(a * gl$x)
    J <- c(sum(ex), sum(gl$x * ex), sum(gl$x^2 * ex))
  } else {
    ea <- exp(a)
    J <- c(expm1(a) / a, (ea * (a - 1) + 1) / a^2,
           (ea * (a^2 - 2 * a + 2) - 2) / a^3)
  }
  es <- exp(s)
  cc <- 1 - s - t
  L <- c(1 / cc, 1 / cc^2, 2 / cc^3)
  e1 <- exp(t - 1)
  M <- es * J[1L] + e1 * L[1L]
  g <- c(es * (J[1L] - J[2L]) + e1 * L[2L], es * J[2L] + e1 * (L[1L] + L[2L])) / M
  Mss <- es * (J[1L] - 2 * J[2L] + J[3L]) + e1 * L[3L]
  Mst <- es * (J[2L] - J[3L]) + e1 * (L[2L] + L[3L])
  Mtt <- es * J[3L] + e1 * (L[1L] + 2 * L[2L] + L[3L])
  list(K = log(M), g = g, H = matrix(c(Mss, Mst, Mst, Mtt), 2L) / M - tcrossprod(g))
}

# The 20 Gauss-Legendre nodes of rao_sp_cgf(), made once.
rao_sp_gl <- vm_gauss_legendre(20L)

# The saddlepoint (s, t) of K(s, t) - 2 u s - t, a strictly convex
# function on s + t < 1, by Newton steps halved until it decreases; NULL
# if it fails.
rao_saddlepoint <- function(u) {
  x <- c(2 * u, 1)
  th <- c(0, 0)
  gl <- rao_sp_gl
  obj <- function(th) rao_sp_cgf(th[1L], th[2L], gl)$K - sum(th * x)
  for (it in 1:200) {
    k <- rao_sp_cgf(th[1L], th[2L], gl)
    gr <- k$g - x
    step <- tryCatch(-solve(k$H, gr), error = function(e) NULL)
    if (is.null(step) || !all(is.finite(step))) return(NULL)
    done <- max(abs(step)) <= 1e-13 * (1 + max(abs(th)))
    if (!done) {
      # Halved steps; a rise within rounding of the objective counts as
      # none.
      f0 <- k$K - sum(th * x)
      slack <- 8 * .Machine$double.eps * (1 + abs(f0))
      lam <- 1
      repeat {
        nt <- th + lam * step
        if (sum(nt) < 1) {
          f1 <- obj(nt)
          if (is.finite(f1) && f1 <= f0 + 1e-4 * lam * sum(gr * step) + slack) break
        }
        lam <- lam / 2
        if (lam < 1e-14) return(NULL)
      }
      step <- lam * step
      done <- max(abs(step)) <= 1e-13 * (1 + max(abs(th)))
    }
    th <- th + step
    if (done) {
      k <- rao_sp_cgf(th[1L], th[2L], gl)
      return(list(th = th, K = k$K, det = det(k$H), x = x))
    }
  }
  NULL
}

rao_sp_value <- function(n, u) {
  sp <- rao_saddlepoint(u)
  if (is.null(sp) || !(sp$det > 0)) return(NA_real_)
  s <- sp$th[1L]
  w <- sign(s) * sqrt(max(2 * n * (sum(sp$th * sp$x) - sp$K), 0))
  v <- s * sqrt(n * sp$det)
  p <- stats::pnorm(w, lower.tail = FALSE) + stats::dnorm(w) * (1 / v - 1 / w)
  if (is.finite(p)) min(max(p, 0), 1) else NA_real_
}

rao_upper_sp <- function(n, u) {
  top <- (n - 1) / n
  if (u >= top) return(0)
  if (u <= 0) return(1)
  # |w| below about 0.02 around u = 1 / e (sd of U near 0.1 / sqrt(n)).
  h <- 0.002 / sqrt(n)
  if (abs(u - exp(-1)) < h) {
    p1 <- rao_sp_value(n, exp(-1) - h)
    p2 <- rao_sp_value(n, exp(-1) + h)
    return(p1 + (p2 - p1) * (u - exp(-1) + h) / (2 * h))
  }
  p <- rao_sp_value(n, u)
  if (!is.na(p)) return(p)
  if (n <= 100) return(rao_upper_exact(n, u))
  # The furthest u0 below u that the climb reaches, by bisection from
  # 0.9 (n - 1) / n.
  lo <- 0.9 * top
  p0 <- if (u > lo) rao_sp_value(n, lo) else NA_real_
  if (is.na(p0)) {
    stop("Rao's spacing test: the saddlepoint of the p-value was not found.", call. = FALSE)
  }
  hi <- u
  for (i in 1:30) {
    mid <- (lo + hi) / 2
    pm <- rao_sp_value(n, mid)
    if (is.na(pm)) {
      hi <- mid
    } else {
      lo <- mid
      p0 <- min(p0, pm)
    }
  }
  p0
}

# P(V_n >= d) for Kuiper's V_n = D+ + D- of n uniform points. In the upper
# tail, d >= 1/2 for even n and d > (n - 1) / (2 n) for odd n, the exact
# distribution (Stephens 1965; in the form of Paltani 2004)
#   sum_{t=0}^{floor(n (1 - d))} choose(n, t) (1 - d - t/n)^(n - t - 1)
#     y^(t - 3) (n y^3 - (3 - 2/n) t y^2 + (3 - 2/n) t (t - 1) y / n
#                - t (t - 1) (t - 2) / n^2),   y = d + t / n,
# a sum of positive terms (n (1 - d)^(n - 1) as d -> 1, all points on an
# arc of length 1 - d); below, Stephens' (1970) modified statistic
# sqrt(n) d (1 + 0.155 / sqrt(n) + 0.24 / n) in the asymptotic series.
kuiper_uniform_upper <- function(n, d) {
  exact_from <- if (n %% 2 == 0) 0.5 else (n - 1) / (2 * n)
  if (d >= 1) return(0)
  if (d >= exact_from && n <= 500) {
    t <- 0:floor(n * (1 - d))
    y <- d + t / n
    poly <- n * y^3 - (3 - 2 / n) * t * y^2 + (3 - 2 / n) * t * (t - 1) * y / n -
      t * (t - 1) * (t - 2) / n^2
    terms <- choose(n, t) * pmax(1 - d - t / n, 0)^(n - t - 1) * y^(t - 3) * poly
    return(min(max(sum(terms), 0), 1))
  }
  stephens_calibrated(kuiper_upper(sqrt(n) * d * (1 + 0.155 / sqrt(n) + 0.24 / n)),
                      n, "kuiper")
}

# Stephens' p-value q for Kuiper's or Watson's test at n <= 50 times the
# Monte Carlo factor P(Stephens p <= q) / q of R/gof_uniform_table.R
# (tools/make_uniformity_mc_table.R), interpolated linearly in log(q) and
# in 1 / n; outside the levels of the table the factor at the nearest
# level (tending to 1 as q goes from 0.5 to 1); above n = 50 none.
stephens_calibrated <- function(q, n, test) {
  tb <- uniform_stephens_table
  if (n > max(tb$n) || !(q > 0)) return(q)
  f <- tb[[test]]
  lq <- log(tb$q)
  # Rows of the two nearest n, in 1 / n.
  i <- findInterval(n, tb$n, all.inside = TRUE)
  w <- (1 / n - 1 / tb$n[i]) / (1 / tb$n[i + 1L] - 1 / tb$n[i])
  row <- (1 - w) * f[i, ] + w * f[i + 1L, ]
  r <- if (q >= 0.5) {
    row[1L] + (1 - row[1L]) * (q - 0.5) / 0.5
  } else {
    stats::approx(lq, row, log(q), rule = 2)$y
  }
  min(q * r, 1)
}

# Asymptotic upper tails: Kuiper's sqrt(n) V and Watson's U^2 of a fully
# specified distribution.
kuiper_upper <- function(v) {
  if (v < 0.4) return(1)
  k <- 1:100
  min(max(sum(2 * (4 * k^2 * v^2 - 1) * exp(-2 * k^2 * v^2)), 0), 1)
}
watson_upper <- function(u) {
  if (u < 0.02) return(1)
  k <- 1:100
  min(max(2 * sum((-1)^(k - 1) * exp(-2 * k^2 * pi^2 * u)), 0), 1)
}

# ---- Tests between groups --------------------------------------------------

# The likelihood-ratio statistics are exact, but their chi-squared
# reference is only asymptotic: with a group of 5 angles it rejects 8-9% at
# the 5% level. Below this many angles in the smallest group the p-value
# is by default that of the parametric bootstrap from the fit under the
# hypothesis, which is exact up to the estimation of the nuisance
# parameters (see bench/gof.R for the sizes reached).
vm_test_boot_below <- 50L

vm_test <- function(y, group, what = c("mean", "kappa", "both"),
                    method = NULL, equal_kappa = TRUE, B = 999L, ncores = 1L,
                    progress = NULL, units = NULL, zero = NULL, rotation = NULL,
                    template = NULL, axial = FALSE) {
  what <- match_choice(what, c("mean", "kappa", "both"), "what")
  equal_kappa <- as_flag(equal_kappa, "equal_kappa") == 1L
  if (inherits(y, "vm_stats")) {
    dname <- deparse1(substitute(y))
    gs <- group_sums(y, group)
    frame <- NULL
  } else {
    dname <- paste(cheap_label(substitute(y)), "by", cheap_label(substitute(group)))
    if (!is.numeric(y)) {
      stop(sprintf("`y` must be numeric angles, not %s.", type_label(y)),
           call. = FALSE)
    }
    if (length(group) != length(y)) {
      stop(sprintf("`group` must have one value per angle (%d), not %d.",
                   length(y), length(group)), call. = FALSE)
    }
    # The statistics do not change under rotation or reflection: the
    # angles in radians of their own frame (doubled for axes).
    rd <- read_angles(y, list(), units, zero, rotation, template, axial)
    frame <- rd$frame
    y <- rd$x
    gf <- group_codes(group)
    codes <- as.integer(gf)
    if (anyNA(y) || anyNA(codes)) {
      keep <- !is.na(y) & !is.na(codes)
      y <- y[keep]
      codes <- codes[keep]
    }
    # Sums by group code (levels without angles dropped).
    gs <- group_trig_sums(y, codes, levels(gf))
    if (!all(is.finite(gs$C)) || !all(is.finite(gs$S))) {
      stop("`y` must not contain infinite angles.", call. = FALSE)
    }
  }
  nj <- gs$n
  Cj <- gs$C
  Sj <- gs$S
  k <- length(nj)
  if (k < 2L) stop("`group` must have at least 2 groups.", call. = FALSE)
  if (any(nj < 2L)) stop("Every group must hold at least 2 angles.", call. = FALSE)
  if (is.null(method)) {
    method <- if (min(nj) < vm_test_boot_below) "boot" else "lr"
  }
  method <- match_choice(method, c("lr", "boot", "watson-williams"), "method")
  if (method == "watson-williams") {
    if (what != "mean") {
      stop('method = "watson-williams" tests the mean directions only (what = "mean").',
           call. = FALSE)
    }
    out <- watson_williams(nj, Cj, Sj, dname, gs$lev)
    out$estimate <- estimates_to_frame(out$estimate, frame)
    return(out)
  }
  lr <- vm_group_lr(nj, Cj, Sj, what, equal_kappa, gs$lev)
  hyp <- switch(what,
    mean = if (equal_kappa) "common mean direction (common concentration)"
           else "common mean direction (concentrations free)",
    kappa = "common concentration (mean directions free)",
    both = "common mean direction and concentration")
  p <- stats::pchisq(lr$stat, lr$df, lower.tail = FALSE)
  how <- "chi-squared p-value"
  Bused <- NULL
  if (method == "boot") {
    B <- as_count(B, "B", min = 19L)
    ncores <- as_count(ncores, "ncores", min = 1L)
    tb <- vm_group_lr_boot(nj, lr$null, what, equal_kappa, B, ncores, progress)
    tb <- tb[is.finite(tb)]
    Bused <- length(tb)
    # Replicates equal to the statistic up to rounding count as reaching it.
    mc <- mc_pvalue(sum(tb >= lr$stat * (1 - 1e-10) - 1e-12), Bused,
                    "samples", kind = "parametric bootstrap")
    p <- mc$p
    how <- mc$how
  }
  structure(list(statistic = c(`LR chi-squared` = lr$stat),
                 parameter = c(df = lr$df),
                 p.value = p,
                 method = paste0("Likelihood-ratio test of a ", hyp, " in ", k,
                                 " von Mises samples (", how, ")"),
                 data.name = dname,
                 estimate = estimates_to_frame(lr$estimate, frame),
                 B = Bused),
            class = "htest")
}

# The groups as a factor without empty levels, made without factor() where
# it can be (factor() goes through the strings of numbers, slowly at 1e5
# rows): a factor keeps its codes, renumbered only where levels are empty;
# whole numbers in a modest range (the common labels 1..k) are coded by
# tabulate() of their offsets; other values by match() on the sorted
# distinct values. Levels are as.character() of the values, as factor()
# has them; a missing group has a missing code.
group_codes <- function(group) {
  if (is.factor(group)) {
    codes <- as.integer(group)
    lev <- levels(group)
  } else {
    rg <- if (is.numeric(group) && length(group) && !anyNA(group)) {
      c(min(group), max(group))
    } else NA
    if (all(is.finite(rg)) && rg[2L] - rg[1L] < 1e6 &&
        (is.integer(group) || all(group == round(group)))) {
      codes <- if (is.integer(group) && rg[1L] == 1L) group
               else as.integer(group - (rg[1L] - 1))
      lev <- rg[1L] + seq_len(rg[2L] - rg[1L] + 1) - 1
      if (is.double(group)) lev <- as.double(lev)
      lev <- as.character(lev)
    } else {
      u <- sort(unique(group))
      codes <- match(group, u)
      lev <- as.character(u)
    }
  }
  present <- tabulate(codes, length(lev)) > 0L
  if (!all(present)) {
    codes <- cumsum(present)[codes]
    lev <- lev[present]
  }
  structure(codes, levels = lev, class = "factor")
}

# Per-group sums (n, C, S) and labels of angles y with group codes 1..k
# (no NA), groups without angles dropped: the angles ordered by group
# (a radix sort, stable), and the sums of each group's slice, accumulated
# in long double either way: from stats_from_angles() (one threaded pass
# of sincos, seven times faster than cos() and sin()) for
# trig_sums_native_from angles or more, and below, where the fixed cost of
# its calls would dominate, by sum() of cos() and sin().
trig_sums_native_from <- 2000L

group_trig_sums <- function(y, codes, lev) {
  nj <- tabulate(codes, length(lev))
  used <- nj > 0L
  if (is.unsorted(codes)) y <- y[order(codes, method = "radix")]
  ends <- cumsum(nj[used])
  starts <- ends - nj[used] + 1L
  k <- length(ends)
  C <- S <- numeric(k)
  if (length(y) >= trig_sums_native_from) {
    for (j in seq_len(k)) {
      st <- stats_from_angles(y[starts[j]:ends[j]], NULL, 1L)
      C[j] <- st$sum_cos
      S[j] <- st$sum_sin
    }
  } else {
    cy <- cos(y)
    sy <- sin(y)
    for (j in seq_len(k)) {
      i <- starts[j]:ends[j]
      C[j] <- sum(cy[i])
      S[j] <- sum(sy[i])
    }
  }
  list(n = nj[used], C = C, S = S, lev = lev[used])
}

# The per-group sums (n, C, S) and labels of grouped statistics
# (vm_stats(..., by = )), whose rows are the groups.
group_sums <- function(st, group) {
  if (!missing(group)) {
    stop("`group` comes from the grouped statistics in `y`; leave it out.",
         call. = FALSE)
  }
  if (!is_grouped_stats(st)) {
    stop("`y` holds the statistics of a single sample; make them by group with vm_stats(..., by = ).",
         call. = FALSE)
  }
  if (isTRUE(st$weighted)) {
    stop("vm_test() is for unweighted angles; `y` holds weighted sums.",
         call. = FALSE)
  }
  d <- as.data.frame(st)
  keys <- d[seq_len(ncol(d) - 4L)]
  lev <- do.call(paste, c(unname(lapply(keys, as.character)), sep = ":"))
  s <- if (is.null(st$scale)) 1 else st$scale
  list(n = d$n * s, C = d$sum_cos * s, S = d$sum_sin * s, lev = lev)
}

# The name of an argument for data.name: a symbol as it is, anything else
# deparsed.
cheap_label <- function(expr) {
  if (is.symbol(expr)) as.character(expr) else deparse1(expr)
}

# The mean directions among named estimates ("mu <group>", "common mu")
# put in the frame of the angles, as plain numbers (for plain radians,
# what write_angles() does there: onto (-pi, pi]).
estimates_to_frame <- function(est, frame) {
  if (is.null(frame)) return(est)
  is_mu <- grepl("^(mu |common mu$)", names(est))
  if (is_radian_frame(frame) && frame_is_plain(frame) && !isTRUE(frame$axial)) {
    est[is_mu] <- wrap_to_pi(est[is_mu])
    return(est)
  }
  est[is_mu] <- as.double(plain_angles(write_angles(est[is_mu], frame)))
  est
}

# The maximum-likelihood kappa for mean resultant lengths rho (0 where rho
# is 0; rho capped below 1). The log-likelihood is stationary at its root,
# so a kappa good to a relative 1e-13 leaves the maximised log-likelihood
# exact to rounding: between 1e-300 and 1 - 1e-8 the Newton-Fourier
# routine's result with one Halley step (halley_from_routine()) does, at a
# seventh of the cost of the correctly rounded kappa_mle(), which takes
# the rest.
safe_kappa <- function(rho) {
  cap <- 1 - 2^-52
  rho[which(rho > cap)] <- cap
  out <- numeric(length(rho))
  pos <- !is.na(rho) & rho > 0
  mid <- pos & rho > 1e-300 & rho < 1 - 1e-8
  if (any(mid)) out[mid] <- halley_from_routine(rho[mid])$k
  redo <- pos & (!mid | is.na(out))
  if (any(redo)) out[redo] <- kappa_mle(rho[redo])
  out
}

# The log-likelihood of n angles with resultant R along mu, kappa R -
# n log I_0(kappa), without the constant -n log(2 pi), elementwise.
lr_loglik <- function(kappa, R, n) {
  kappa * R - n * (log(besselI(kappa, 0, expon.scaled = TRUE)) + kappa)
}

# The profile log-likelihood of a common mean direction with free
# concentrations, kappa_j(mu) = A^-1(max(c_j / n_j, 0)), c_j = C_j cos(mu) +
# S_j sin(mu), maximised over mu for each column of the k x m sums C and
# S: on a grid of `grid` points, then by golden sections on the grid
# step either side of the best point (to 1e-10 radians).
lr_common_mean_profile <- function(nj, C, S, grid = 180L) {
  k <- nrow(C)
  nn <- rep(nj, ncol(C))
  prof <- function(mu) {
    cb <- C * rep(cos(mu), each = k) + S * rep(sin(mu), each = k)
    colSums(matrix(lr_loglik(safe_kappa(pmax(cb / nn, 0)), cb, nn), k))
  }
  h <- 2 * pi / grid
  best <- rep(-Inf, ncol(C))
  at <- numeric(ncol(C))
  for (mu in seq(-pi, pi - h, by = h)) {
    v <- prof(rep(mu, ncol(C)))
    up <- v > best
    best[up] <- v[up]
    at[up] <- mu
  }
  lo <- at - h
  hi <- at + h
  gr <- (sqrt(5) - 1) / 2
  a <- hi - gr * (hi - lo)
  b <- lo + gr * (hi - lo)
  fa <- prof(a)
  fb <- prof(b)
  while (max(hi - lo) > 1e-10) {
    left <- fa >= fb
    hi[left] <- b[left]
    lo[!left] <- a[!left]
    b[left] <- a[left]
    fb[left] <- fa[left]
    a[!left] <- b[!left]
    fa[!left] <- fb[!left]
    a[left] <- hi[left] - gr * (hi[left] - lo[left])
    fa[left] <- prof(a)[left]
    b[!left] <- lo[!left] + gr * (hi[!left] - lo[!left])
    fb[!left] <- prof(b)[!left]
  }
  mid <- (lo + hi) / 2
  fm <- prof(mid)
  better <- fm > best
  best[better] <- fm[better]
  at[better] <- mid[better]
  list(value = best, mu = at)
}

# The likelihood-ratio statistic of the hypothesis against the model one
# level up, for each column of the k x m group sums C and S: separate
# (mu_j, kappa_j) for what = "kappa" and "both" and for "mean" with free
# concentrations; separate mu_j with a common kappa for "mean" with
# equal_kappa. All concentrations come from one call of kappa_mle(): rows
# 1..k the groups', k + 1 the common one with separate means, k + 2 the
# common one of the pooled sample (returned as `kappa`).
lr_statistics <- function(nj, C, S, what, equal_kappa) {
  R <- sqrt(C^2 + S^2)
  N <- sum(nj)
  k <- length(nj)
  m <- ncol(R)
  Rsum <- .colSums(R, k, m)
  R0 <- sqrt(.colSums(C, k, m)^2 + .colSums(S, k, m)^2)
  kap <- safe_kappa(rbind(R / nj, Rsum / N, R0 / N))
  dim(kap) <- c(k + 2L, m)
  free <- .colSums(lr_loglik(kap[seq_len(k), , drop = FALSE], R, nj), k, m)
  common_kappa <- lr_loglik(kap[k + 1L, ], Rsum, N)
  null_both <- lr_loglik(kap[k + 2L, ], R0, N)
  d <- switch(what,
    kappa = free - common_kappa,
    both = free - null_both,
    mean = if (equal_kappa) common_kappa - null_both
           else free - lr_common_mean_profile(nj, C, S)$value)
  list(stat = pmax(2 * d, 0), kappa = kap)
}

# The statistic of the data, its degrees of freedom, the estimates, and
# the parameters of each group under the hypothesis (for the bootstrap).
vm_group_lr <- function(nj, Cj, Sj, what, equal_kappa, lev) {
  k <- length(nj)
  muj <- atan2(Sj, Cj)
  names(muj) <- paste("mu", lev)
  mu0 <- atan2(sum(Sj), sum(Cj))
  ls <- lr_statistics(nj, matrix(Cj), matrix(Sj), what, equal_kappa)
  stat <- ls$stat
  kj <- setNames(ls$kappa[seq_len(k)], paste("kappa", lev))
  kpool <- ls$kappa[k + 1L]
  k0 <- ls$kappa[k + 2L]
  df <- if (what == "both") 2L * (k - 1L) else k - 1L
  if (what == "kappa") {
    return(list(stat = stat, df = df, estimate = c(kj, `common kappa` = kpool),
                null = list(mu = unname(muj), kappa = rep(kpool, k))))
  }
  if (what == "both") {
    return(list(stat = stat, df = df, estimate = c(muj, kj),
                null = list(mu = rep(mu0, k), kappa = rep(k0, k))))
  }
  if (equal_kappa) {
    return(list(stat = stat, df = df,
                estimate = c(muj, `common mu` = mu0, `common kappa` = kpool),
                null = list(mu = rep(mu0, k), kappa = rep(k0, k))))
  }
  pr <- lr_common_mean_profile(nj, matrix(Cj), matrix(Sj))
  cb <- Cj * cos(pr$mu) + Sj * sin(pr$mu)
  list(stat = stat, df = df, estimate = c(muj, `common mu` = wrap_to_pi(pr$mu)),
       null = list(mu = rep(pr$mu, k), kappa = safe_kappa(pmax(cb / nj, 0))))
}

# Likelihood-ratio statistics of B samples drawn under the hypothesis:
# groups of nj angles from von Mises(null$mu[j], null$kappa[j]).
vm_group_lr_boot <- function(nj, null, what, equal_kappa, B, ncores, progress) {
  gid <- rep(seq_along(nj), nj)
  mu <- null$mu[gid]
  kappa <- null$kappa[gid]
  N <- length(gid)
  pb <- progress_start(B, "bootstrap", progress)
  on.exit(pb$done(), add = TRUE)
  fun <- function(m, ...) {
    y <- matrix(rvm(N * m, mu, kappa), N, m)
    out <- lr_statistics(nj, rowsum(cos(y), gid, reorder = FALSE),
                         rowsum(sin(y), gid, reorder = FALSE), what,
                         equal_kappa)$stat
    pb$tick(m)
    out
  }
  boot_replicates(B, fun, ncores, chunk = max(25L, min(250L, 2e6 %/% N)))
}

# Watson and Williams' (1956) test of a common mean direction for samples
# with a common concentration: F = K (N - k) (sum R_j - R) /
# ((k - 1) (N - sum R_j)) on (k - 1, N - k) degrees of freedom, with the
# correction factor K = 1 + 3 / (8 kappa) (Stephens 1969), kappa the
# maximum-likelihood estimate of the common concentration, A(kappa) =
# sum R_j / N.
watson_williams <- function(nj, Cj, Sj, dname, lev) {
  k <- length(nj)
  N <- sum(nj)
  Rj <- sqrt(Cj^2 + Sj^2)
  R <- sqrt(sum(Cj)^2 + sum(Sj)^2)
  if (N - sum(Rj) <= 8 * N * .Machine$double.eps) {
    stop("The angles within every group are equal (no spread within groups), so the F ratio of the Watson-Williams test is undefined.",
         call. = FALSE)
  }
  kappa <- safe_kappa(sum(Rj) / N)
  corr <- 1 + 3 / (8 * kappa)
  Fst <- corr * (N - k) * (sum(Rj) - R) / ((k - 1) * (N - sum(Rj)))
  structure(list(statistic = c(F = Fst),
                 parameter = c(df1 = k - 1, df2 = N - k),
                 p.value = stats::pf(Fst, k - 1, N - k, lower.tail = FALSE),
                 method = "Watson-Williams test of a common mean direction",
                 data.name = dname,
                 estimate = c(setNames(atan2(Sj, Cj), paste("mu", lev)),
                              `common kappa` = kappa)),
            class = "htest")
}
