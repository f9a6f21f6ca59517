# Maximum-likelihood fits of the circular families (von Mises, wrapped
# Cauchy, wrapped normal, cardioid, Jones-Pewsey), selection among them by
# BIC, and goodness of fit with estimated parameters.
#
# Each family is fitted on unconstrained parameters: mu itself (periodic),
# and a link of its shape: logit(rho) for the wrapped Cauchy and the wrapped
# normal, logit(2 rho) for the cardioid (rho in (0, 1/2); a negative rho is
# the same model turned by pi), (log kappa, log(1 + psi)) for the
# Jones-Pewsey family, whose shape is held to psi > -1: below -2 the
# likelihood has no maximum (as kappa grows, the density tends to
# |sin(d / 2)|^(-2 / |psi|), infinite at the mode, which an observation
# can take), and approaching -2 it grows without bound, so that a maximum
# found below -1 would be a local one of a likelihood whose supremum is
# infinite; psi = -1 is the wrapped Cauchy. The likelihood is maximised
# from a set of starts (mean directions about the circle, shapes by moments
# and over psi), each climbed by BFGS, the best polished by Newton steps
# on the numerical Hessian; a maximum on
# the boundary of the parameter space (a link beyond +-25) is flagged, as
# is a Hessian that is not positive definite.

circ_family_names <- c("vonmises", "wrapped_cauchy", "wrapped_normal",
                       "cardioid", "jones_pewsey")

circ_family_labels <- c(vonmises = "von Mises", wrapped_cauchy = "wrapped Cauchy",
                        wrapped_normal = "wrapped normal", cardioid = "cardioid",
                        jones_pewsey = "Jones-Pewsey")

# The natural parameters (without mu) from the links and back, and the
# density's family object for the shapes.
circ_links <- list(
  vonmises = list(pars = "kappa", to = function(z) c(kappa = exp(z[1L])),
                  from = function(p) log(p[["kappa"]])),
  wrapped_cauchy = list(pars = "rho", to = function(z) c(rho = stats::plogis(z[1L])),
                        from = function(p) stats::qlogis(p[["rho"]])),
  wrapped_normal = list(pars = "rho", to = function(z) c(rho = stats::plogis(z[1L])),
                        from = function(p) stats::qlogis(p[["rho"]])),
  cardioid = list(pars = "rho", to = function(z) c(rho = stats::plogis(z[1L]) / 2),
                  from = function(p) stats::qlogis(2 * p[["rho"]])),
  jones_pewsey = list(pars = c("kappa", "psi"),
                      to = function(z) c(kappa = exp(z[1L]), psi = expm1(z[2L])),
                      from = function(p) c(log(p[["kappa"]]), log1p(p[["psi"]])))
)

# log f at the angles x (radians) for natural parameters theta = (mu,
# shapes): a vector.
circ_logd <- function(family, x, theta) {
  mu <- theta[[1L]]
  if (family == "vonmises") return(dvm(x, mu, theta[[2L]], log = TRUE))
  fam <- fam_families[[family]]
  dist <- fam_distance(x, mu)
  sc <- fam_s2c2(dist$d, dist$e)
  p <- as.list(theta[-1L])
  p <- fam_prepare(fam, p, 1L)
  fam$logd(sc$s2, sc$c2, p)
}

circ_loglik <- function(family, x, w, theta) {
  ld <- circ_logd(family, x, theta)
  if (is.null(w)) sum(ld) else sum(w * ld)
}

circ_cdf <- function(family, x, theta) {
  mu <- theta[[1L]]
  if (family == "vonmises") return(vm_transforms(x, mu, theta[[2L]]))
  fam <- fam_families[[family]]
  p <- fam_prepare(fam, as.list(theta[-1L]), 1L)
  p <- lapply(p, rep_len, length(x))
  fam_cdf_default(fam, x, rep_len(mu, length(x)), p, TRUE, FALSE)
}

circ_random <- function(family, n, theta) {
  mu <- theta[[1L]]
  switch(family,
    vonmises = rvm(n, mu, theta[[2L]]),
    wrapped_cauchy = mu + wc_draw(n, theta[["rho"]]),
    wrapped_normal = mu + wrap_arg(wn_sigma(theta[["rho"]]) * stats::rnorm(n)),
    cardioid = mu + fam_inversion_sampler(cardioid_family)(n, list(rho = rep_len(theta[["rho"]], n))),
    jones_pewsey = mu + jp_sampler(n, list(kappa = theta[["kappa"]], psi = theta[["psi"]])))
}

# Natural parameters from the unconstrained vector z = (mu, links).
circ_theta <- function(family, z) {
  c(mu = wrap_to_pi(z[1L]), circ_links[[family]]$to(z[-1L]))
}

# The maximum-likelihood fit of one family on angles x (radians of their
# frame) with weights w (NULL or scaled to a maximum of 1), from the starts
# or from `start` (natural parameters) alone.
circ_mle <- function(family, x, w, start = NULL, control = list()) {
  ww <- if (is.null(w)) rep(1, length(x)) else w
  nll <- function(z) {
    v <- -circ_loglik(family, x, w, circ_theta(family, z))
    if (is.finite(v)) v else 1e300
  }
  S <- sum(ww * sin(x))
  C <- sum(ww * cos(x))
  rbar <- sqrt(S^2 + C^2) / sum(ww)
  mu0 <- atan2(S, C)
  rb <- min(max(rbar, 0.02), 0.98)
  if (!is.null(start)) {
    starts <- list(c(start[[1L]], circ_links[[family]]$from(start)))
  } else {
    mus <- mu0 + c(0, pi, pi / 2, -pi / 2, pi / 4, -pi / 4, 3 * pi / 4, -3 * pi / 4)
    shapes <- switch(family,
      vonmises = list(log(max(kappa_mle(rb), 0.05))),
      wrapped_cauchy = list(stats::qlogis(rb)),
      wrapped_normal = list(stats::qlogis(rb)),
      cardioid = list(stats::qlogis(min(2 * rb, 0.95))),
      jones_pewsey = lapply(c(-0.9, -0.5, 0, 0.5, 1), function(ps)
        c(log(max(kappa_mle(rb), 0.05)), log1p(ps))))
    starts <- list()
    for (m in mus) for (s in shapes) starts[[length(starts) + 1L]] <- c(m, s)
  }
  np <- length(starts[[1L]])
  ps <- rep(1, np)
  # short climbs from every start, full ones from the best three
  quick <- lapply(starts, function(s0) {
    r <- try(stats::optim(s0, nll, method = "BFGS",
                          control = list(maxit = if (length(starts) > 1L) 25L else 200L,
                                         reltol = 1e-10, parscale = ps)),
             silent = TRUE)
    if (inherits(r, "try-error")) list(par = s0, value = nll(s0)) else r
  })
  vals <- vapply(quick, function(r) r$value, 0)
  best <- order(vals)[seq_len(min(3L, length(vals)))]
  full <- lapply(quick[best], function(r) {
    r2 <- stats::optim(r$par, nll, method = "BFGS",
                       control = list(maxit = 500L, reltol = 1e-15, parscale = ps))
    stats::optim(r2$par, nll, method = "Nelder-Mead",
                 control = list(maxit = 2000L, reltol = 1e-15))
  })
  r <- full[[which.min(vapply(full, function(r) r$value, 0))]]
  z <- circ_newton(nll, r$par)
  list(z = z, value = nll(z), starts = length(starts))
}

# Newton steps on the numerical Hessian (central differences), accepted
# while they lower the objective.
circ_newton <- function(f, z, steps = 6L) {
  fz <- f(z)
  for (it in seq_len(steps)) {
    gh <- num_grad_hess(f, z, fz)
    step <- try(solve(gh$H, gh$g), silent = TRUE)
    if (inherits(step, "try-error") || any(!is.finite(step))) break
    zn <- z - step
    fn <- f(zn)
    if (!(fn < fz)) break
    z <- zn
    fz <- fn
    if (max(abs(step)) < 1e-10) break
  }
  z
}

# Gradient and Hessian by central differences, steps scaled to each
# coordinate (f0, the value at z, when the caller has it already).
num_grad_hess <- function(f, z, f0 = f(z)) {
  k <- length(z)
  h <- 1e-4 * pmax(abs(z), 1)
  g <- numeric(k)
  H <- matrix(0, k, k)
  for (i in seq_len(k)) {
    ei <- replace(numeric(k), i, h[i])
    fp <- f(z + ei)
    fm <- f(z - ei)
    g[i] <- (fp - fm) / (2 * h[i])
    H[i, i] <- (fp - 2 * f0 + fm) / h[i]^2
    for (j in seq_len(i - 1L)) {
      ej <- replace(numeric(k), j, h[j])
      H[i, j] <- H[j, i] <- (f(z + ei + ej) - f(z + ei - ej) - f(z - ei + ej) +
                               f(z - ei - ej)) / (4 * h[i] * h[j])
    }
  }
  list(g = g, H = H)
}

circ_fit <- function(y, family = "vonmises", weights = NULL, gof = FALSE,
                     B = 199L, units = NULL, zero = NULL, rotation = NULL,
                     template = NULL, axial = FALSE, progress = NULL) {
  call <- match.call()
  if (!is.character(family) || !length(family) || anyNA(family) ||
      !all(family %in% circ_family_names)) {
    stop(sprintf("`family` must be one or more of %s.",
                 paste0('"', circ_family_names, '"', collapse = ", ")),
         call. = FALSE)
  }
  family <- unique(family)
  gof <- as.logical(as_flag(gof, "gof"))
  if (gof) B <- as_count(B, "B", min = 19L)
  rd <- read_angles(y, units = units, zero = zero, rotation = rotation,
                    template = template, axial = axial, arg = "y")
  x <- rd$x
  miss <- which(is.na(x))
  w <- NULL
  if (!is.null(weights)) {
    cw <- check_weights(weights, length(x), miss, "angle")
    w <- cw$w
    miss <- cw$omit
  }
  if (length(miss)) x <- x[-miss]
  if (any(is.infinite(x))) stop("`y` must not contain infinite angles.", call. = FALSE)
  if (length(x) < 3L) {
    stop(sprintf("`y` must hold at least 3 non-missing angles, not %d.",
                 length(x)), call. = FALSE)
  }
  if (all(x == x[1L])) {
    stop("All angles in `y` are equal; no family has a finite maximum.",
         call. = FALSE)
  }
  fits <- lapply(family, function(f) {
    fit <- circ_fit_one(f, x, w, rd$frame, miss)
    fit$call <- call
    if (gof) fit$gof <- circ_gof(fit, B = B, progress = progress)
    fit
  })
  names(fits) <- family
  if (length(family) == 1L) return(fits[[1L]])
  tab <- data.frame(
    family = family,
    df = vapply(fits, function(f) f$df, 0L),
    logLik = vapply(fits, function(f) f$loglik, 0),
    AIC = vapply(fits, function(f) -2 * f$loglik + 2 * f$df, 0),
    BIC = vapply(fits, function(f) -2 * f$loglik + log(f$nobs) * f$df, 0),
    gof.p.value = vapply(fits, function(f) if (is.null(f$gof)) NA_real_
                         else f$gof$p.value, 0),
    row.names = NULL, stringsAsFactors = FALSE)
  best <- which.min(tab$BIC)
  out <- fits[[best]]
  out$comparison <- tab
  out$fits <- fits
  out
}

# The fit of one family (the von Mises through vm_fit()).
circ_fit_one <- function(family, x, w, frame, miss) {
  n <- length(x)
  if (family == "vonmises") {
    vf <- if (is.null(w)) vm_fit(x, units = "radians") else
      vm_fit(x, weights = w, units = "radians")
    theta <- c(mu = vf$mu_rad, kappa = vf$coefficients[["kappa"]])
    z <- c(theta[["mu"]], log(theta[["kappa"]]))
  } else {
    m <- circ_mle(family, x, w)
    z <- m$z
    theta <- circ_theta(family, z)
  }
  loglik <- circ_loglik(family, x, w, theta)
  # observed information on the natural scale (mu, shapes)
  nll_nat <- function(th) -circ_loglik(family, x, w, setNames(th, names(theta)))
  gh <- num_grad_hess(nll_nat, unname(theta))
  V <- try(solve(gh$H), silent = TRUE)
  singular <- inherits(V, "try-error") || any(!is.finite(V)) ||
    any(eigen(gh$H, symmetric = TRUE, only.values = TRUE)$values <= 0)
  if (singular) V <- matrix(NA_real_, length(theta), length(theta))
  dimnames(V) <- list(names(theta), names(theta))
  boundary <- any(abs(z[-1L]) > 25) ||
    (family == "vonmises" && theta[["kappa"]] == 0)
  structure(list(
    family = family,
    coefficients = theta,
    vcov = V,
    loglik = loglik,
    df = length(theta),
    nobs = n,
    y = x,
    weights = w,
    frame = frame,
    singular = singular,
    boundary = boundary,
    na.action = if (length(miss)) structure(miss, class = "omit"),
    gof = NULL
  ), class = "circ_fit")
}

# ---- Goodness of fit -------------------------------------------------------

# EDF tests of a fitted family on the transforms u = F(y) on the arc from
# the fitted mu - pi, with estimated parameters: the p-value by the
# parametric bootstrap (samples drawn from the fit and refitted from its
# estimate), since the limiting null distributions with estimated
# parameters are known only for the von Mises (vm_gof()).
circ_gof <- function(fit, test = c("watson", "kuiper", "ad"), B = 199L,
                     progress = NULL) {
  if (!inherits(fit, "circ_fit")) {
    stop(sprintf("`fit` must be a circ_fit, not %s.", type_label(fit)),
         call. = FALSE)
  }
  test <- as_choice(test, "test", names(gof_tests))
  B <- as_count(B, "B", min = 19L)
  if (!is.null(fit$weights)) stop("circ_gof() is for unweighted fits.", call. = FALSE)
  s <- gof_tests[[test]]
  fam <- fit$family
  theta <- fit$coefficients
  u <- circ_cdf(fam, fit$y, theta)
  stat <- edf_statistics(u)[s, 1L]
  n <- fit$nobs
  pb <- progress_start(B, "bootstrap", progress)
  on.exit(pb$done(), add = TRUE)
  tb <- numeric(B)
  for (b in seq_len(B)) {
    xs <- circ_random(fam, n, theta)
    th <- if (fam == "vonmises") {
      v <- vm_fit(xs, units = "radians")
      c(mu = v$mu_rad, kappa = v$coefficients[["kappa"]])
    } else {
      m <- circ_mle(fam, xs, NULL, start = theta)
      circ_theta(fam, m$z)
    }
    tb[b] <- edf_statistics(circ_cdf(fam, xs, th))[s, 1L]
    pb$tick()
  }
  tb <- tb[is.finite(tb)]
  p <- mc_pvalue(sum(tb >= stat), length(tb))$p
  name <- switch(test, watson = "Watson's U^2", kuiper = "Kuiper's V",
                 ad = "Anderson-Darling A^2")
  structure(list(
    statistic = setNames(stat, s),
    estimate = theta,
    p.value = p,
    method = sprintf("%s test of a fitted %s distribution\n(parametric bootstrap p-value, %d refitted samples)",
                     name, circ_family_labels[[fam]], length(tb)),
    data.name = deparse1(substitute(fit)),
    transforms = u,
    test = test,
    B = length(tb)),
    class = c("vm_gof", "htest"))
}

# ---- Methods ---------------------------------------------------------------

# Estimates in the user's frame: mu in its units, shapes as they are.
circ_coef_frame <- function(object) {
  th <- object$coefficients
  out <- th
  out[["mu"]] <- plain_angles(write_angles(th[["mu"]], object$frame))
  out
}

coef.circ_fit <- function(object, ...) circ_coef_frame(object)

vcov.circ_fit <- function(object, ...) {
  V <- object$vcov
  s <- write_lengths(1, object$frame)
  V["mu", ] <- V["mu", ] * s
  V[, "mu"] <- V[, "mu"] * s
  V
}

logLik.circ_fit <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$nobs,
            class = "logLik")
}

nobs.circ_fit <- function(object, ...) object$nobs

residuals.circ_fit <- function(object, ...) {
  write_lengths(wrap_to_pi(object$y - object$coefficients[["mu"]]), object$frame)
}

# The fitted density at the data (per radian), as fitted values of a
# distribution.
fitted.circ_fit <- function(object, ...) {
  exp(circ_logd(object$family, object$y, object$coefficients))
}

# The density, distribution function (on the arc from mu - pi) or log
# density at new angles, read in the fit's frame.
predict.circ_fit <- function(object, newdata, type = c("density", "cdf", "log"),
                             ...) {
  type <- as_choice(type, "type", c("density", "cdf", "log"))
  if (missing(newdata)) {
    x <- object$y
  } else {
    fr <- object$frame
    rd <- read_angles(newdata, units = fr$units, zero = fr$zero,
                      rotation = fr$rotation, axial = isTRUE(fr$axial),
                      arg = "newdata", warn = FALSE)
    x <- rd$x
  }
  th <- object$coefficients
  switch(type,
         density = exp(circ_logd(object$family, x, th)),
         log = circ_logd(object$family, x, th),
         cdf = circ_cdf(object$family, x, th))
}

simulate.circ_fit <- function(object, nsim = 1, seed = NULL, ...) {
  nsim <- as_count(nsim, "nsim")
  if (!is.null(seed)) set.seed(seed)
  n <- object$nobs
  if (nsim == 0L) return(as.data.frame(matrix(numeric(0), n, 0L)))
  sims <- lapply(seq_len(nsim), function(i)
    write_angles(circ_random(object$family, n, object$coefficients),
                 object$frame))
  out <- as.data.frame(sims)
  names(out) <- paste0("sim_", seq_len(nsim))
  out
}

# Profile-likelihood intervals (default) or Wald intervals. The profile for
# each parameter maximises the likelihood over the others at each value;
# its ends are where twice the drop reaches the chi-squared quantile, or
# the end of the parameter's range where it does not. Intervals for mu are
# arcs about the estimate, in the frame's units.
confint.circ_fit <- function(object, parm, level = 0.95,
                             method = c("profile", "wald"), ...) {
  method <- as_choice(method, "method", c("profile", "wald"))
  nms <- names(object$coefficients)
  if (missing(parm)) parm <- nms
  if (is.numeric(parm)) parm <- nms[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% nms)) {
    stop(sprintf("`parm` must name parameters among %s.",
                 paste0('"', nms, '"', collapse = ", ")), call. = FALSE)
  }
  if (!is.numeric(level) || length(level) != 1L || !(level > 0 && level < 1)) {
    stop("`level` must be a single number between 0 and 1.", call. = FALSE)
  }
  a <- (1 - level) / 2
  out <- matrix(NA_real_, length(parm), 2L,
                dimnames = list(parm, paste(format(100 * c(a, 1 - a), trim = TRUE), "%")))
  th <- object$coefficients
  for (p in parm) {
    lim <- if (method == "wald") {
      se <- sqrt(object$vcov[p, p])
      th[[p]] + c(-1, 1) * stats::qnorm(1 - a) * se
    } else circ_profile(object, p, level)
    if (p == "mu") {
      lim <- th[["mu"]] + pmax(pmin(lim - th[["mu"]], pi), -pi)
      lim <- plain_angles(write_angles(lim, object$frame))
      # arcs about the reported estimate, whatever the frame's modulo
      est <- coef(object)[["mu"]]
      full <- write_lengths(2 * pi, object$frame)
      lim <- est + ((lim - est + full / 2) %% full - full / 2)
    }
    out[p, ] <- lim
  }
  out
}

circ_param_range <- function(family, p) {
  switch(p, mu = c(-Inf, Inf), kappa = c(0, Inf), psi = c(-1, Inf),
         rho = if (family == "cardioid") c(0, 0.5) else c(0, 1))
}

circ_profile <- function(object, p, level) {
  fam <- object$family
  x <- object$y
  w <- object$weights
  th <- object$coefficients
  nms <- names(th)
  j <- match(p, nms)
  q <- stats::qchisq(level, 1)
  lmax <- object$loglik
  zhat <- c(th[["mu"]], circ_links[[fam]]$from(th))
  # profile deviance at the natural value v of parameter j
  prof <- function(v) {
    f <- function(zr) {
      z <- append(zr, NA, after = j - 1L)
      thz <- circ_theta(fam, replace(z, j, 0))
      thz[[j]] <- v
      val <- -circ_loglik(fam, x, w, thz)
      if (is.finite(val)) val else 1e300
    }
    zr <- zhat[-j]
    if (!length(zr)) return(2 * (lmax + f(numeric())) - q)
    r <- stats::optim(zr, f, method = if (length(zr) > 1L) "BFGS" else "BFGS",
                      control = list(reltol = 1e-12, maxit = 300L))
    2 * (lmax + r$value) - q
  }
  rng <- circ_param_range(fam, p)
  est <- th[[p]]
  side <- function(sgn) {
    if (p == "mu") {
      if (prof(est + sgn * pi) <= 0) return(est + sgn * pi)
      r <- stats::uniroot(function(d) prof(est + sgn * d), c(0, pi), tol = 1e-10)$root
      return(est + sgn * r)
    }
    # step out on the link scale of the parameter
    lk <- switch(p, kappa = function(v) log(v), psi = function(v) log1p(v),
                 rho = function(v) stats::qlogis(v / rng[2L]))
    ik <- switch(p, kappa = function(u) exp(u), psi = function(u) expm1(u),
                 rho = function(u) rng[2L] * stats::plogis(u))
    u0 <- lk(est)
    g <- function(u) prof(ik(u))
    by <- 0.5
    u1 <- u0
    for (k in 1:60) {
      u2 <- u1 + sgn * by
      val <- g(u2)
      if (!is.finite(val)) val <- Inf
      if (val > 0) {
        r <- stats::uniroot(g, sort(c(u1, u2)), tol = 1e-10)$root
        return(ik(r))
      }
      u1 <- u2
      by <- by * 1.5
      if (abs(u1 - u0) > 40) break
    }
    if (sgn < 0) rng[1L] else rng[2L]
  }
  c(side(-1), side(1))
}

print.circ_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("\nMaximum-likelihood fit of the ", circ_family_labels[[x$family]],
      " distribution\n\n", sep = "")
  if (!is.null(x$call)) cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  est <- coef(x)
  se <- sqrt(pmax(diag(vcov(x)), 0))
  tab <- cbind(Estimate = est, "Std. Error" = se)
  print(signif(tab, digits))
  cat("\n", angles_line(x$frame), "; n = ", x$nobs,
      "; log-likelihood ", format(x$loglik, digits = digits + 3L),
      " (df = ", x$df, ")\n", sep = "")
  if (x$boundary) cat("Note: the maximum lies on the boundary of the parameter space; standard errors are not valid there.\n")
  if (x$singular) cat("Note: the observed information is singular; no standard errors.\n")
  if (!is.null(x$gof)) {
    cat(sprintf("Goodness of fit: %s = %.4g, %s (%d bootstrap samples)\n",
                names(x$gof$statistic), x$gof$statistic,
                format_p(x$gof$p.value, digits), x$gof$B))
  }
  if (!is.null(x$comparison)) {
    cat("\nFamilies compared (chosen by BIC: ", circ_family_labels[[x$family]], "):\n", sep = "")
    print(x$comparison, digits = digits + 2L, row.names = FALSE)
  }
  cat("\n")
  invisible(x)
}

summary.circ_fit <- function(object, level = 0.95, ...) {
  ci <- try(confint(object, level = level), silent = TRUE)
  if (inherits(ci, "try-error")) ci <- NULL
  structure(list(fit = object, confint = ci, level = level),
            class = "summary.circ_fit")
}

print.summary.circ_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  print(x$fit, digits = digits)
  if (!is.null(x$confint)) {
    cat(sprintf("Profile-likelihood %g%% intervals:\n", 100 * x$level))
    print(signif(x$confint, digits))
    cat("\n")
  }
  invisible(x)
}

plot.circ_fit <- function(x, bins = NULL, col = "grey35",
                          density_col = "firebrick", ...) {
  y <- wrap_to_pi(x$y - x$coefficients[["mu"]]) + x$coefficients[["mu"]]
  n <- length(y)
  if (is.null(bins)) bins <- max(8L, min(72L, ceiling(2 * n^(1 / 3))))
  mu <- x$coefficients[["mu"]]
  br <- seq(mu - pi, mu + pi, length.out = bins + 1L)
  g <- seq(mu - pi, mu + pi, length.out = 401L)
  dens <- exp(circ_logd(x$family, g, x$coefficients))
  sd <- split_dots(..., main_default = sprintf("Fitted %s density",
                                               circ_family_labels[[x$family]]))
  h <- graphics::hist(y, breaks = br, plot = FALSE)
  do.call(plot, c(list(range(br), c(0, max(h$density, dens)), type = "n",
                       xlab = sprintf("angle (radians of the frame: %s)",
                                      frame_label(x$frame)),
                       ylab = "density per radian", main = sd$main), sd$dots))
  graphics::rect(br[-length(br)], 0, br[-1L], h$density, col = NA, border = col)
  lines(g, dens, col = density_col, lwd = 2)
  invisible(x)
}

tidy.circ_fit <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  est <- coef(x)
  out <- data.frame(term = names(est), estimate = unname(est),
                    std.error = unname(sqrt(pmax(diag(vcov(x)), 0))),
                    stringsAsFactors = FALSE)
  if (isTRUE(conf.int)) {
    ci <- confint(x, level = conf.level)
    out$conf.low <- ci[, 1L]
    out$conf.high <- ci[, 2L]
  }
  attr(out, "frame") <- x$frame
  out
}

glance.circ_fit <- function(x, ...) {
  data.frame(family = x$family, nobs = x$nobs, df = x$df, logLik = x$loglik,
             AIC = -2 * x$loglik + 2 * x$df,
             BIC = -2 * x$loglik + log(x$nobs) * x$df,
             p.value = if (is.null(x$gof)) NA_real_ else x$gof$p.value,
             stringsAsFactors = FALSE)
}
