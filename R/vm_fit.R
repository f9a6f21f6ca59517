# Maximum-likelihood fit of a von Mises sample.
#
# Everything rests on the sufficient statistics: the (weighted) number of
# angles n and the sums C = sum cos y, S = sum sin y. mu_hat is the direction
# of (C, S), and kappa_hat solves A_2(kappa) = Rbar = sqrt(C^2 + S^2) / n.
# The standard errors come from the expected (Fisher) information, diagonal
# in (mu, kappa): I_mu = n kappa A(kappa), I_kappa = n A'(kappa), mapped to
# the link scale par = (tan(mu / 2), log(kappa)) by the delta method.

vm_stats.default <- function(n, sum_cos, sum_sin, weights = NULL, ncores = 1L,
                             ...) {
  if (...length()) stop("Unknown arguments in `...`.", call. = FALSE)
  if (missing(sum_cos) && missing(sum_sin)) {
    return(prepare_angles(n, weights, as_count(ncores, "ncores"))$stats)
  }
  if (missing(sum_cos) || missing(sum_sin)) {
    stop("`sum_cos` and `sum_sin` must be given together.", call. = FALSE)
  }
  if (!is.null(weights)) {
    stop("`weights` apply to angles, not to sums.", call. = FALSE)
  }
  n <- as_num(n, "n")
  sum_cos <- as_num(sum_cos, "sum_cos")
  sum_sin <- as_num(sum_sin, "sum_sin")
  for (a in list(list(n, "n"), list(sum_cos, "sum_cos"),
                 list(sum_sin, "sum_sin"))) {
    if (length(a[[1L]]) != 1L || !is.finite(a[[1L]])) {
      stop(sprintf("`%s` must be a single finite number.", a[[2L]]),
           call. = FALSE)
    }
  }
  if (!(n > 0)) stop("`n` must be positive.", call. = FALSE)
  if (sqrt(sum_cos^2 + sum_sin^2) > n * (1 + 4 * .Machine$double.eps)) {
    stop("The resultant sqrt(sum_cos^2 + sum_sin^2) must not exceed `n`.",
         call. = FALSE)
  }
  new_vm_stats(n, sum_cos, sum_sin, nobs = n)
}

new_vm_stats <- function(n, sum_cos, sum_sin, nobs, weighted = FALSE) {
  structure(list(n = n, sum_cos = sum_cos, sum_sin = sum_sin, nobs = nobs,
                 weighted = weighted), class = "vm_stats")
}

print.vm_stats <- function(x, digits = getOption("digits"), ...) {
  if (is_grouped_stats(x)) return(print_grouped_stats(x, digits))
  cat("von Mises sufficient statistics\n")
  cat(sprintf("  n = %s, sum cos = %s, sum sin = %s\n",
              format(x$n, digits = digits), format(x$sum_cos, digits = digits),
              format(x$sum_sin, digits = digits)))
  invisible(x)
}

# The angles checked, their missing values dropped, and their sums. Without
# weights the sums are taken first: a missing angle makes them NaN, and only
# then is the sample searched for missing values, so that a large complete
# sample is read once.
prepare_angles <- function(y, weights, ncores) {
  y <- check_angles(y)
  na_action <- NULL
  st <- if (is.null(weights)) stats_from_angles(y, NULL, ncores)
  if (is.null(st) || !is.finite(st$sum_cos) || !is.finite(st$sum_sin)) {
    if (anyNA(y)) {
      miss <- which(is.na(y))
      na_action <- structure(miss, class = "omit")
      y <- y[-miss]
    }
    st <- NULL
  }
  if (length(y) < 2L) {
    stop(sprintf("`y` must hold at least 2 non-missing angles, not %d.",
                 length(y)), call. = FALSE)
  }
  if (!is.null(weights)) weights <- check_weights(weights, na_action, y)
  if (is.null(st)) st <- stats_from_angles(y, weights, ncores)
  if (!is.finite(st$sum_cos) || !is.finite(st$sum_sin)) {
    stop("`y` must not contain infinite angles.", call. = FALSE)
  }
  list(y = y, na_action = na_action, stats = st, weights = weights)
}

# The weights as doubles, one per angle kept (those of dropped angles
# removed).
check_weights <- function(weights, na_action, y) {
  w <- as_num(weights, "weights")
  if (!is.null(na_action)) w <- w[-na_action]
  if (length(w) != length(y)) {
    stop(sprintf("`weights` must have one value per angle (%d), not %d.",
                 length(y) + length(na_action), length(weights)),
         call. = FALSE)
  }
  if (anyNA(w) || any(w < 0) || any(!is.finite(w)) || !(sum(w) > 0)) {
    stop("`weights` must be finite, non-negative and not all zero.",
         call. = FALSE)
  }
  w
}

# The sums over angles and weights already checked. Unweighted, they come
# from the summed score at par = (0, 0), which runs on `ncores` threads:
# there the location score is 2 sin y and the concentration score
# cos y - A_2(1).
stats_from_angles <- function(y, w, ncores) {
  n <- length(y)
  if (is.null(w)) {
    sc <- .Call(circ_score, y, c(0, 0), double(), 1L, ncores)
    a1 <- besselI(1, 1, TRUE) / besselI(1, 0, TRUE)
    new_vm_stats(n, sc[2L] + n * a1, sc[1L] / 2, nobs = n)
  } else {
    new_vm_stats(sum(w), sum(w * cos(y)), sum(w * sin(y)), nobs = n,
                 weighted = TRUE)
  }
}

vm_fit <- function(y, weights = NULL, mu = NULL, kappa = NULL, bias = FALSE,
                   ncores = 1L, ...) {
  call <- match.call()
  ctl <- vm_fit_control(...)
  ncores <- as_count(ncores, "ncores", min = 1L)
  bias <- as.logical(as_flag(bias, "bias"))
  mu_fixed <- check_fixed(mu, "mu")
  kappa_fixed <- check_fixed(kappa, "kappa")
  if (!is.null(kappa_fixed) && kappa_fixed < 0) {
    stop("`kappa` must be non-negative.", call. = FALSE)
  }
  if (!is.null(mu_fixed) && !is.null(kappa_fixed)) {
    stop("At most one of `mu` and `kappa` can be held fixed.", call. = FALSE)
  }
  if (inherits(y, "vm_stats")) {
    if (!is.null(weights)) {
      stop("`weights` cannot be used with sufficient statistics.",
           call. = FALSE)
    }
    st <- single_sample_stats(y, "y")
    y <- NULL
    na_action <- NULL
    weights <- NULL
  } else {
    prep <- prepare_angles(y, weights, ncores)
    y <- prep$y
    na_action <- prep$na_action
    st <- prep$stats
    weights <- prep$weights
    warn_degrees(y)
  }
  n <- st$n
  C <- st$sum_cos
  S <- st$sum_sin
  rbar <- min(sqrt(C * C + S * S) / n, 1)

  mu_hat <- if (is.null(mu_fixed)) atan2(S, C) else mu_fixed
  if (is.null(kappa_fixed)) {
    # Given mu, kappa solves A(kappa) = mean cos(y - mu), or is 0 where that
    # mean is not positive.
    cbar <- if (is.null(mu_fixed)) rbar else
      min((C * cos(mu_hat) + S * sin(mu_hat)) / n, 1)
    if (cbar >= 1) {
      same <- !is.null(y) && all(y == y[1L])
      stop(if (same) paste0("All angles in `y` are equal, so the estimate ",
                            "of kappa is infinite.")
           else paste0("The mean resultant length of `y` is 1 to double ",
                       "precision (the angles spread by less than about ",
                       "1e-8 radians), so kappa cannot be estimated."),
           call. = FALSE)
    }
    kappa_hat <- if (cbar > 0) kappa_mle(cbar, maxit = ctl$maxit) else 0
  } else {
    kappa_hat <- kappa_fixed
  }
  kappa_mle_value <- kappa_hat
  if (bias && is.null(kappa_fixed)) kappa_hat <- best_fisher(kappa_hat, n)

  est <- c(mu = mu_hat, kappa = kappa_hat)
  fixed <- c(mu = !is.null(mu_fixed), kappa = !is.null(kappa_fixed))
  loglik <- vm_loglik_stats(st, mu_hat, kappa_hat)
  A <- bessel_ratio(kappa_hat)
  Ap <- bessel_ratio_deriv(kappa_hat)
  info <- c(mu = n * kappa_hat * A, kappa = n * Ap)
  v <- ifelse(fixed, 0, 1 / info)
  jac <- c((1 + tan(mu_hat / 2)^2) / 2, 1 / kappa_hat)
  natural_names <- c("mu", "kappa")
  link_names <- c("tan(mu/2)", "log(kappa)")
  # The summed score on the link scale, from the sums.
  g <- 2 / (1 + tan(mu_hat / 2)^2)
  score <- c(kappa_hat * (S * cos(mu_hat) - C * sin(mu_hat)) * g,
             kappa_hat * (C * cos(mu_hat) + S * sin(mu_hat) - n * A))
  score[fixed] <- NA_real_

  structure(
    list(
      coefficients = setNames(est, natural_names),
      link_coefficients = setNames(c(tan(mu_hat / 2), log(kappa_hat)),
                                   link_names),
      vcov = diag_matrix(v, natural_names),
      link_vcov = diag_matrix(jac^2 * v, link_names),
      fixed = fixed,
      bias = bias,
      kappa_mle = kappa_mle_value,
      loglik = loglik,
      df = sum(!fixed),
      score = setNames(score, link_names),
      rbar = rbar,
      stats = st,
      nobs = st$nobs,
      n = n,
      n_dropped = length(na_action),
      na.action = na_action,
      y = y,
      weights = weights,
      call = call
    ),
    class = "vm_fit"
  )
}

# The log-likelihood sum_i w_i log f(y_i) from the sufficient statistics:
# kappa (C cos mu + S sin mu) - n (log(2 pi) + kappa + log(e^-kappa I_0)).
vm_loglik_stats <- function(st, mu, kappa) {
  lin <- st$sum_cos * cos(mu) + st$sum_sin * sin(mu)
  kappa * (lin - st$n) - st$n * (log(2 * pi) + log_bessel_i(kappa, 0))
}

# Best and Fisher's (1981) correction of kappa_hat for small samples, as in
# Fisher (1993, eq. 4.41).
best_fisher <- function(kappa, n) {
  if (kappa < 2) max(kappa - 2 / (n * kappa), 0)
  else (n - 1)^3 * kappa / (n^3 + n)
}

check_fixed <- function(x, arg) {
  if (is.null(x)) return(NULL)
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x)) {
    stop(sprintf("`%s` must be NULL or a single finite number.", arg),
         call. = FALSE)
  }
  as.double(x)
}

# The options that `...` of vm_fit() may carry.
vm_fit_control <- function(..., maxit = 100L) {
  extra <- list(...)
  if (length(extra) > 0L) {
    nms <- names(extra)
    if (is.null(nms)) nms <- rep("", length(extra))
    nms[nms == ""] <- "<unnamed>"
    stop(sprintf("`...` can only hold `maxit`, not %s.",
                 paste0("`", nms, "`", collapse = ", ")), call. = FALSE)
  }
  maxit <- as_count(maxit, "maxit", min = 1L)
  list(maxit = maxit)
}

# Angles in radians as a plain double vector; one that is already so is
# passed on as it is, not copied. Missing angles are dropped by
# prepare_angles() and recorded as an "omit" na.action, as stats::na.omit()
# does.
check_angles <- function(y) {
  if (!is.numeric(y) || is.factor(y)) {
    stop(sprintf("`y` must be a numeric vector of angles, not %s.",
                 type_label(y)), call. = FALSE)
  }
  units <- attr(y, "circularp")$units
  if (!is.null(units) && !identical(units, "radians")) {
    stop(sprintf("`y` must be in radians, not %s.", units), call. = FALSE)
  }
  if (!is.double(y) || !is.null(attributes(y))) y <- as.double(unclass(y))
  y
}

# Angles all in [0, 360] with some above 2 pi look like degrees. Large
# samples are judged by a subsample of 1e5 angles.
warn_degrees <- function(y) {
  n <- length(y)
  s <- if (n > 1e6) y[seq.int(1L, n, length.out = 1e5)] else y
  r <- range(s)
  if (r[1L] >= 0 && r[2L] <= 360 && r[2L] > 2 * pi) {
    warning(paste0("`y` looks like degrees (all angles in [0, 360], some ",
                   "above 2 pi); it is fitted as radians. Convert it with ",
                   "y * pi / 180 if it is in degrees."), call. = FALSE)
  }
}

diag_matrix <- function(d, nms) {
  m <- diag(d, nrow = length(d))
  dimnames(m) <- list(nms, nms)
  m
}
