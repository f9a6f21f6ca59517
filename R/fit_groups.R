# Fits of every group of grouped sufficient statistics at once.
#
# The fit of a von Mises or von Mises-Fisher sample from its sums is a few
# closed forms and the concentration solver, all of which take vectors: the
# groups are fitted together, each row the same arithmetic as vm_fit() or
# vmf_fit() of that group's statistics alone. A group whose estimate does
# not exist (no weight, or a mean resultant length of 1) gets NA with a
# note, not an error that would lose the other groups.

# The sums as numbers, and their Euclidean length as norm2() takes it, row
# by row: m sqrt((C / m)^2 + (S / m)^2) with m the larger magnitude.
rows_norm2 <- function(M) {
  m <- do.call(pmax, lapply(seq_len(ncol(M)), function(j) abs(M[, j])))
  len <- m * sqrt(rowSums((M / m)^2))
  len[m == 0 | !is.finite(m)] <- m[m == 0 | !is.finite(m)]
  len
}

# The rows of the groups whose estimates exist, and the note on the others.
groups_note <- function(ok, n, groups) {
  bad <- which(!ok)
  if (!length(bad)) return(character())
  lab <- group_labels(groups)[bad]
  why <- ifelse(!(n[bad] > 0), "no weight", "mean resultant length 1")
  sprintf("No estimate for group %s (%s).", lab, why)
}

# vm_fit() of grouped statistics: every group, with nothing held fixed.
fit_groups_of <- function(st, frame, bias, mu_fixed, kappa_fixed, ctl, call) {
  if (!is.null(mu_fixed) || !is.null(kappa_fixed)) {
    stop(paste0("`mu` and `kappa` cannot be held fixed in the fits of grouped ",
                "statistics; fit a group alone, e.g. `y[1]`."), call. = FALSE)
  }
  vm_fit_groups(st, frame, bias, ctl$maxit, call)
}

vm_fit_groups <- function(st, frame, bias, maxit, call) {
  groups <- st$groups
  st <- stats_in_frame(st, frame)
  C <- st$sum_cos
  S <- st$sum_sin
  rbar <- pmin(rows_norm2(cbind(C, S)) / st$n, 1)
  n <- st$n * st$scale
  ok <- st$n > 0 & rbar < 1
  mu <- atan2(S, C)
  kappa <- rep(NA_real_, length(C))
  kappa[ok] <- kappa_mle(rbar[ok], maxit = maxit)
  kappa_mle_value <- kappa
  if (bias) kappa <- best_fisher(kappa, n)
  mu[!ok] <- NA_real_
  A <- Ap <- rep(NA_real_, length(C))
  A[ok] <- bessel_ratio(kappa[ok])
  Ap[ok] <- bessel_ratio_deriv(kappa[ok])
  loglik <- rep(NA_real_, length(C))
  if (any(ok)) {
    s1 <- new_vm_stats(st$n[ok], C[ok], S[ok], nobs = st$nobs[ok],
                       scale = st$scale)
    loglik[ok] <- vm_loglik_stats(s1, mu[ok], kappa[ok])
  }
  to_units <- write_lengths(1, frame)
  se_mu_rad <- sqrt(1 / (n * kappa * A))
  # As fit_se(): no standard error of a direction the sample does not show.
  se_mu_rad[!(is.finite(se_mu_rad) & se_mu_rad <= pi / 2)] <- NA_real_
  no_dir <- which(ok & is.na(se_mu_rad))
  notes <- c(groups_note(ok, st$n, groups),
             if (length(no_dir)) sprintf(paste0(
               "Group %s shows no mean direction; its mu is arbitrary and ",
               "its standard error is not defined (NA)."),
               group_labels(groups)[no_dir]))
  se_kappa <- sqrt(1 / (n * Ap))
  structure(list(
    groups = groups,
    mu = plain_angles(write_angles(mu, frame)),
    mu_rad = mu,
    kappa = kappa,
    kappa_mle = kappa_mle_value,
    se_mu = se_mu_rad * abs(to_units),
    se_mu_rad = se_mu_rad,
    se_log_kappa = se_kappa / kappa,
    se_kappa = se_kappa,
    rbar = rbar, n = n, nobs = st$nobs, loglik = loglik, bias = bias,
    frame = frame, notes = notes,
    call = call
  ), class = "vm_fit_groups")
}

vmf_fit_groups <- function(st, maxit, call) {
  r <- st$resultant
  len <- rows_norm2(r)
  rbar <- len / st$n
  ok <- st$n > 0 & len > 0 & rbar < 1
  p <- ncol(r)
  mu <- r / len
  mu[!ok, ] <- NA_real_
  kappa <- A <- Ap <- loglik <- rep(NA_real_, nrow(r))
  kappa[ok] <- kappa_mle(rbar[ok], p = p, maxit = maxit)
  A[ok] <- bessel_ratio(kappa[ok], p)
  Ap[ok] <- aprime_exact(kappa[ok], p)
  loglik[ok] <- st$n[ok] * (vmf_log_mode(kappa[ok], p) - kappa[ok] * (1 - rbar[ok]))
  if (is.null(colnames(mu))) colnames(mu) <- paste0("mu", seq_len(p))
  se_kappa <- sqrt(1 / (st$n * Ap))
  structure(list(
    groups = st$groups, mean_direction = mu, kappa = kappa,
    se_kappa = se_kappa,
    se_log_kappa = se_kappa / kappa,
    se_tangent = sqrt(1 / (st$n * kappa * A)),
    rbar = rbar, n = st$n, nobs = st$nobs, p = p, loglik = loglik,
    notes = groups_note(ok, st$n, st$groups), call = call
  ), class = "vmf_fit_groups")
}

length.vm_fit_groups <- function(x) nrow(x$groups)
length.vmf_fit_groups <- function(x) nrow(x$groups)

# Wald intervals at `level` are those of confint(method = "wald") of a
# single fit: mu -+ z SE on the angle (at most the whole circle; NA where
# the group shows no mean direction), kappa by kappa_wald().

as.data.frame.vm_fit_groups <- function(x, row.names = NULL, optional = FALSE,
                                        level = 0.95, ...) {
  z <- stats::qnorm(1 - (1 - level) / 2)
  h <- pmin(z * x$se_mu_rad, pi) * abs(write_lengths(1, x$frame))
  h[is.na(x$se_mu_rad) & !is.na(x$mu)] <- NA_real_
  k <- kappa_wald(x$kappa, x$se_log_kappa, x$se_kappa, z)
  d <- data.frame(n = x$n, mu = x$mu, se_mu = x$se_mu, mu_low = x$mu - h,
                  mu_high = x$mu + h, kappa = x$kappa, se_kappa = x$se_kappa,
                  kappa_low = k[, 1L], kappa_high = k[, 2L], rbar = x$rbar,
                  loglik = x$loglik, nobs = x$nobs)
  cbind(x$groups, d)
}

as.data.frame.vmf_fit_groups <- function(x, row.names = NULL, optional = FALSE,
                                         level = 0.95, ...) {
  z <- stats::qnorm(1 - (1 - level) / 2)
  k <- kappa_wald(x$kappa, x$se_log_kappa, x$se_kappa, z)
  d <- data.frame(n = x$n, kappa = x$kappa, se_kappa = x$se_kappa,
                  kappa_low = k[, 1L], kappa_high = k[, 2L], rbar = x$rbar,
                  loglik = x$loglik, nobs = x$nobs)
  cbind(x$groups, d, as.data.frame(x$mean_direction))
}

# coef(): a matrix, one row per group, as coef() of each group's fit.
coef.vm_fit_groups <- function(object, ...) {
  m <- cbind(mu = object$mu, kappa = object$kappa)
  rownames(m) <- group_labels(object$groups)
  m
}

coef.vmf_fit_groups <- function(object, ...) {
  m <- cbind(object$mean_direction, kappa = object$kappa)
  rownames(m) <- group_labels(object$groups)
  m
}

logLik.vm_fit_groups <- function(object, ...) {
  structure(sum(object$loglik), df = 2L * length(object),
            nobs = sum(object$nobs), class = "logLik")
}

logLik.vmf_fit_groups <- function(object, ...) {
  structure(sum(object$loglik), df = object$p * length(object),
            nobs = sum(object$nobs), class = "logLik")
}

nobs.vm_fit_groups <- function(object, ...) sum(object$nobs)
nobs.vmf_fit_groups <- function(object, ...) sum(object$nobs)

print.vm_fit_groups <- function(x, digits = max(3L, getOption("digits") - 3L),
                                ...) {
  print_fit_header(sprintf("von Mises maximum-likelihood fits of %d groups (by %s)",
                           length(x), paste(names(x$groups), collapse = ", ")),
                   x$call)
  cat(angles_line(x$frame), "; 95% Wald intervals",
      if (x$bias) "; kappa corrected for bias (Best and Fisher)", "\n\n", sep = "")
  d <- as.data.frame(x)
  d$rbar <- d$loglik <- d$nobs <- NULL
  print(d, digits = digits, row.names = FALSE)
  print_notes(x$notes)
  invisible(x)
}

print.vmf_fit_groups <- function(x, digits = max(3L, getOption("digits") - 3L),
                                 ...) {
  print_fit_header(sprintf("von Mises-Fisher maximum-likelihood fits of %d groups (by %s)",
                           length(x), paste(names(x$groups), collapse = ", ")),
                   x$call)
  cat(sprintf("Dimension p = %d; 95%% Wald intervals for kappa\n\n", x$p))
  d <- as.data.frame(x)
  d$loglik <- d$nobs <- NULL
  if (x$p > 6L) d <- d[setdiff(names(d), colnames(x$mean_direction))]
  print(d, digits = digits, row.names = FALSE)
  print_notes(x$notes)
  invisible(x)
}

# summary(): the whole table (with each group's mean resultant length and
# log-likelihood) and the total log-likelihood.
summary.vm_fit_groups <- function(object, level = 0.95, ...) {
  structure(list(fit = object, table = as.data.frame(object, level = level),
                 level = level, loglik = logLik(object)),
            class = "summary.fit_groups")
}

summary.vmf_fit_groups <- summary.vm_fit_groups

print.summary.fit_groups <- function(x, digits = max(3L, getOption("digits") - 3L),
                                     ...) {
  f <- x$fit
  vm <- inherits(f, "vm_fit_groups")
  print_fit_header(sprintf("%s maximum-likelihood fits of %d groups (by %s)",
                           if (vm) "von Mises" else "von Mises-Fisher",
                           length(f), paste(names(f$groups), collapse = ", ")),
                   f$call)
  lev <- paste0(format(100 * x$level), "%")
  if (vm) {
    cat(angles_line(f$frame), "; ", lev, " Wald intervals",
        if (f$bias) "; kappa corrected for bias (Best and Fisher)", "\n\n",
        sep = "")
  } else {
    cat(sprintf("Dimension p = %d; %s Wald intervals for kappa\n\n", f$p, lev))
  }
  d <- x$table
  if (!vm && f$p > 6L) d <- d[setdiff(names(d), colnames(f$mean_direction))]
  print(d, digits = digits, row.names = FALSE)
  cat("\nTotal log-likelihood: ", format(c(x$loglik), digits = max(digits, 7L)),
      " (df = ", attr(x$loglik, "df"), ")\n", sep = "")
  if (vm) {
    cat("Standard errors from the expected information;\n",
        if (f$bias) "kappa corrected for small-sample bias (Best and Fisher, 1981).\n"
        else "kappa is the plain MLE, biased upwards in small samples.\n",
        sep = "")
  }
  print_notes(f$notes)
  invisible(x)
}

# Wald intervals, a row per group and parameter ("group:parameter"), as
# confint(method = "wald") of each group's fit. Profile and bootstrap
# intervals need each group's fit alone.
confint.vm_fit_groups <- function(object, parm, level = 0.95,
                                  method = "wald", ...) {
  groups_confint(object, parm, level, method, c("mu", "kappa"))
}

confint.vmf_fit_groups <- function(object, parm, level = 0.95,
                                   method = "wald", ...) {
  groups_confint(object, parm, level, method, "kappa")
}

groups_confint <- function(object, parm, level, method, nms) {
  method <- as_choice(method, "method", c("wald", "profile", "boot"))
  if (method != "wald") {
    stop(sprintf(paste0("`method = \"%s\"` is not available for fits of ",
                        "groups; use method = \"wald\", or fit a group alone ",
                        "(e.g. vm_fit(st[1]))."), method), call. = FALSE)
  }
  if (missing(parm)) parm <- nms
  if (is.numeric(parm)) parm <- nms[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% nms)) {
    stop(sprintf("`parm` must name %s.",
                 paste0('"', nms, '"', collapse = " or ")), call. = FALSE)
  }
  if (!is.numeric(level) || length(level) != 1L || !(level > 0 && level < 1)) {
    stop("`level` must be a single number between 0 and 1.", call. = FALSE)
  }
  d <- as.data.frame(object, level = level)
  lab <- group_labels(object$groups)
  lo <- sapply(parm, function(p) d[[paste0(p, "_low")]])
  hi <- sapply(parm, function(p) d[[paste0(p, "_high")]])
  lo <- matrix(lo, ncol = length(parm))
  hi <- matrix(hi, ncol = length(parm))
  a <- (1 - level) / 2
  out <- cbind(as.vector(t(lo)), as.vector(t(hi)))
  dimnames(out) <- list(paste(rep(lab, each = length(parm)), parm, sep = ":"),
                        paste(format(100 * c(a, 1 - a), trim = TRUE), "%"))
  out
}

# The covariance of the estimates, from the expected information: block
# diagonal, a (mu, kappa) block per group (mu and kappa are orthogonal),
# mu in the units of the angles, as vcov() of each group's fit.
vcov.vm_fit_groups <- function(object, ...) {
  k <- length(object)
  v_mu <- (1 / (object$n * object$kappa * bessel_ratio(object$kappa))) *
    write_lengths(1, object$frame)^2
  v_mu[is.na(object$mu)] <- NA_real_
  v <- matrix(0, 2L * k, 2L * k)
  diag(v) <- as.vector(rbind(v_mu, object$se_kappa^2))
  nm <- paste(rep(group_labels(object$groups), each = 2L), c("mu", "kappa"),
              sep = ":")
  dimnames(v) <- list(nm, nm)
  v
}

vcov.vmf_fit_groups <- function(object, ...) {
  stop(paste0("vcov() of von Mises-Fisher fits of groups is not defined; ",
              "use confint() for kappa, or fit a group alone."), call. = FALSE)
}

plot.vm_fit_groups <- function(x, ...) {
  stop(paste0("plot() of fits of groups is not defined; plot the fit of a ",
              "group alone, e.g. plot(vm_fit(st[1])) for statistics `st`, or ",
              "confint() for the estimates of all groups."), call. = FALSE)
}

plot.vmf_fit_groups <- plot.vm_fit_groups


# broom's columns, one row per group and parameter, the group keys first;
# tibbles, as tidy() of a single fit.
tidy.vm_fit_groups <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  conf.int <- tidy_conf_args(conf.int, conf.level)
  d <- as.data.frame(x, level = conf.level)
  g <- x$groups[rep(seq_len(length(x)), each = 2L), , drop = FALSE]
  out <- data.frame(g, term = rep(c("mu", "kappa"), length(x)),
                    estimate = as.vector(rbind(d$mu, d$kappa)),
                    std.error = as.vector(rbind(d$se_mu, d$se_kappa)))
  names(out)[seq_along(x$groups)] <- names(x$groups)
  if (conf.int) {
    out$conf.low <- as.vector(rbind(d$mu_low, d$kappa_low))
    out$conf.high <- as.vector(rbind(d$mu_high, d$kappa_high))
  }
  tidy_frame(out, x$frame)
}

tidy.vmf_fit_groups <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  conf.int <- tidy_conf_args(conf.int, conf.level)
  d <- as.data.frame(x, level = conf.level)
  out <- data.frame(x$groups, term = "kappa", estimate = d$kappa,
                    std.error = d$se_kappa)
  if (conf.int) {
    out$conf.low <- d$kappa_low
    out$conf.high <- d$kappa_high
  }
  tidy_frame(out)
}

# A row per group with the columns of glance() of a single fit: the mean
# resultant length as rho (for the von Mises fits with Rayleigh's test of
# uniformity), the log-likelihood, AIC, BIC, nobs and df of each group's
# fit; the total weight n after the keys.
glance.vm_fit_groups <- function(x, ...) {
  ray <- vapply(seq_along(x$n), function(i) {
    if (is.na(x$rbar[i]) || !(x$n[i] > 0)) c(NA_real_, NA_real_)
    else rayleigh_test(x$n[i], x$rbar[i])
  }, c(0, 0))
  tidy_frame(data.frame(x$groups, n = x$n, rho = x$rbar,
                        statistic = ray[1L, ], p.value = ray[2L, ],
                        groups_ic(x$loglik, 2L, x$nobs), row.names = NULL),
             x$frame)
}

glance.vmf_fit_groups <- function(x, ...) {
  tidy_frame(data.frame(x$groups, n = x$n, rho = x$rbar,
                        groups_ic(x$loglik, x$p, x$nobs), row.names = NULL))
}

groups_ic <- function(loglik, df, nobs) {
  data.frame(logLik = loglik, AIC = -2 * loglik + 2 * df,
             BIC = -2 * loglik + log(nobs) * df, nobs = nobs,
             df = as.integer(df))
}

# The verbs that need the data or a model of each observation: fits of
# grouped statistics have neither.
groups_undefined <- function(what) {
  function(object, ...) {
    stop(sprintf(paste0("%s is not defined for fits of grouped statistics ",
                        "(they hold the sums, not the observations); fit a ",
                        "group's angles alone for it."), what), call. = FALSE)
  }
}

fitted.vm_fit_groups <- groups_undefined("fitted()")
residuals.vm_fit_groups <- groups_undefined("residuals()")
simulate.vm_fit_groups <- function(object, nsim = 1, seed = NULL, ...) {
  groups_undefined("simulate()")(object)
}
fitted.vmf_fit_groups <- fitted.vm_fit_groups
residuals.vmf_fit_groups <- residuals.vm_fit_groups
simulate.vmf_fit_groups <- simulate.vm_fit_groups
