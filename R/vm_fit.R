# Maximum-likelihood fit of a von Mises sample.
#
# Everything rests on the sufficient statistics: the (weighted) number of
# angles n and the sums C = sum cos y, S = sum sin y. mu_hat is the direction
# of (C, S), and kappa_hat solves A_2(kappa) = Rbar = sqrt(C^2 + S^2) / n.
# The standard errors come from the expected (Fisher) information, diagonal
# in (mu, kappa): I_mu = n kappa A(kappa), I_kappa = n A'(kappa), mapped to
# the link scale par = (tan(mu / 2), log(kappa)) by the delta method.

vm_stats.default <- function(n, sum_cos, sum_sin, weights = NULL, ncores = 1L,
                             units = NULL, zero = NULL, rotation = NULL,
                             template = NULL, ...) {
  if (...length()) unknown_dots(as.list(substitute(list(...)))[-1L], "vm_stats")
  frame_given <- !is.null(units) || !is.null(zero) || !is.null(rotation) ||
    !is.null(template)
  if (missing(sum_cos) && missing(sum_sin)) {
    # The sums are over radians counter-clockwise from east, whatever the
    # frame the angles come in; the frame goes with them into vm_fit()
    # where the angles came with one.
    rd <- read_angles(n, units = units, zero = zero, rotation = rotation,
                      template = template, arg = "n")
    fr <- rd$frame
    st <- prepare_angles(standard_radians(rd$x, fr), weights, as_count(ncores, "ncores"),
                         radian_frame())$stats
    if (isTRUE(fr$circular) || frame_given) {
      st$frame <- fr
    }
    return(st)
  }
  if (frame_given) {
    stop(paste0("`units`, `zero`, `rotation` and `template` apply to angles, ",
                "not to sums (which are in radians counter-clockwise from ",
                "east)."), call. = FALSE)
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
  if (norm2(c(sum_cos, sum_sin)) > n * (1 + 4 * .Machine$double.eps)) {
    stop("The resultant sqrt(sum_cos^2 + sum_sin^2) must not exceed `n`.",
         call. = FALSE)
  }
  new_vm_stats(n, sum_cos, sum_sin, nobs = n)
}

# The error for arguments in `...` that a method does not take, naming
# them (`dots` unevaluated); `by` gets a pointer to the methods that group.
unknown_dots <- function(dots, fun) {
  nms <- names(dots)
  if (is.null(nms)) nms <- character(length(dots))
  nms <- ifelse(nzchar(nms), paste0("`", nms, "`"), "an unnamed argument")
  hint <- if (any(nms == "`by`")) {
    paste0(" Statistics by group come from a table of a database or from ",
           "partitions on a cluster (see ?vm_stats_sql and ?cluster_data).")
  } else ""
  stop(sprintf("%s() of angles or sums takes no %s.%s", fun,
               paste(unique(nms), collapse = ", "), hint), call. = FALSE)
}

# The sums are n * scale, sum_cos * scale and sum_sin * scale: from
# weighted angles they are sums of the weights divided by the largest
# (check_weights()), kept so, since the product may overflow or lose digits
# to underflow; the estimates use only their ratios, and so do not depend
# on the weights' scale. Elsewhere `scale` is 1.
new_vm_stats <- function(n, sum_cos, sum_sin, nobs, weighted = FALSE,
                         scale = 1) {
  structure(list(n = n, sum_cos = sum_cos, sum_sin = sum_sin, nobs = nobs,
                 weighted = weighted, scale = scale), class = "vm_stats")
}

print.vm_stats <- function(x, digits = getOption("digits"), ...) {
  if (is_grouped_stats(x)) return(print_grouped_stats(x, digits))
  cat("von Mises sufficient statistics\n")
  s <- x$scale
  cat(sprintf("  n = %s, sum cos = %s, sum sin = %s\n",
              format(x$n * s, digits = digits),
              format(x$sum_cos * s, digits = digits),
              format(x$sum_sin * s, digits = digits)))
  if (!is.null(x$frame)) {
    cat(sprintf("  of angles in %s (sums over radians counter-clockwise from east)\n",
                frame_label(x$frame)))
  }
  invisible(x)
}

# The Euclidean length of a vector without overflow or underflow of the
# squares (a resultant of sums of any size; hypot() for two elements).
norm2 <- function(v) {
  m <- max(abs(v))
  if (m == 0 || !is.finite(m)) return(m)
  m * sqrt(sum((v / m)^2))
}

# The angles checked, their missing values (and those of an NA weight)
# dropped, and their sums. Without weights the sums are taken first: a
# missing angle makes them NaN, and only then is the sample searched for
# missing values, so that a large complete sample is read once.
prepare_angles <- function(y, weights, ncores,
                           frame = angle_frame(list(y = y))) {
  y <- check_angles(y, frame)
  n_all <- length(y)
  st <- if (is.null(weights)) stats_from_angles(y, NULL, ncores)
  miss <- integer()
  if (is.null(st) || !is.finite(st$sum_cos) || !is.finite(st$sum_sin)) {
    miss <- which(is.na(y))
    st <- NULL
  }
  scale <- 1
  if (!is.null(weights)) {
    original <- weights
    cw <- check_weights(weights, n_all, miss, "angle")
    weights <- cw$w
    scale <- cw$scale
    miss <- cw$omit
  }
  na_action <- NULL
  if (length(miss)) {
    na_action <- structure(miss, class = "omit")
    y <- y[-miss]
  }
  if (length(y) < 2L) {
    stop(sprintf("`y` must hold at least 2 non-missing angles, not %d.",
                 length(y)), call. = FALSE)
  }
  if (is.null(st)) st <- stats_from_angles(y, weights, ncores, scale)
  if (!is.finite(st$sum_cos) || !is.finite(st$sum_sin)) {
    stop("`y` must not contain infinite angles.", call. = FALSE)
  }
  # The weights kept, as the user gave them.
  if (!is.null(weights)) {
    weights <- as.double(original)
    if (length(miss)) weights <- weights[-miss]
  }
  list(y = y, na_action = na_action, stats = st, weights = weights)
}

# The weights of a fit, one per observation (`what` names one in messages):
# numbers that are non-negative and finite, or NA. An NA weight drops its
# observation, as a missing value in the data does (and as a model frame
# with na.omit does for vm_reg()); `omit` are the positions dropped already,
# and the result's `omit` adds those of the NA weights. The weights kept
# are returned divided by `scale`, the largest of them, so that sums of them
# (between 1 and n) neither overflow nor underflow at any scale, and
# estimates, ratios of such sums, do not depend on it (equal weights become
# ones at every scale); a tolerance on such a sum is one relative to the
# total weight.
check_weights <- function(weights, n, omit = integer(),
                          what = "observation") {
  w <- as_num(weights, "weights")
  if (length(w) != n) {
    stop(sprintf("`weights` must have one value per %s (%d), not %d.",
                 what, n, length(w)), call. = FALSE)
  }
  if (any(w < 0 | w == Inf, na.rm = TRUE)) {
    stop(paste0("`weights` must be non-negative and finite (an NA weight ",
                "drops its ", what, ")."), call. = FALSE)
  }
  if (anyNA(w)) omit <- sort(union(omit, which(is.na(w))))
  if (length(omit)) w <- w[-omit]
  top <- if (length(w)) max(w) else 0
  if (!(top > 0)) {
    stop(sprintf("`weights` must not all be zero (over the %ss kept).", what),
         call. = FALSE)
  }
  list(w = w / top, scale = top, omit = as.integer(omit))
}

# The sums over angles and weights already checked (weights divided by
# `scale`, their largest, as check_weights() gives them). Unweighted, they
# come from the summed score at par = (0, 0), which runs on `ncores`
# threads: there the location score is 2 sin y and the concentration score
# cos y - A_2(1).
stats_from_angles <- function(y, w, ncores, scale = 1) {
  n <- length(y)
  if (is.null(w)) {
    sc <- .Call(circ_score, y, c(0, 0), double(), 1L, ncores)
    a1 <- besselI(1, 1, TRUE) / besselI(1, 0, TRUE)
    new_vm_stats(n, sc[2L] + n * a1, sc[1L] / 2, nobs = n)
  } else {
    new_vm_stats(sum(w), sum(w * cos(y)), sum(w * sin(y)), nobs = n,
                 weighted = TRUE, scale = scale)
  }
}

vm_fit <- function(y, weights = NULL, mu = NULL, kappa = NULL, bias = FALSE,
                   ncores = 1L, units = NULL, zero = NULL, rotation = NULL,
                   template = NULL, axial = FALSE, ...) {
  call <- match.call()
  ctl <- vm_fit_control(...)
  ncores <- as_count(ncores, "ncores", min = 1L)
  if (inherits(y, "cluster_data")) y <- stats_of_partitions(y, "vm", units, zero, rotation,
                                                                   template)
  bias <- as.logical(as_flag(bias, "bias"))
  # The fit runs on the angles in radians of their own frame (measured from
  # its zero in its sense of rotation; doubled for axes): the likelihood is
  # the same under rotation and reflection, and the estimates go back by
  # the units alone.
  is_stats <- inherits(y, "vm_stats")
  rd <- read_angles(if (!is_stats) y, list(mu = mu), units, zero, rotation,
                    template, axial)
  frame <- rd$frame
  if (is_stats) {
    if (frame$axial) {
      stop("`axial = TRUE` needs the angles, not their sums.", call. = FALSE)
    }
    frame <- stats_frame(y$frame, frame, list(units, zero, rotation, template),
                         "y")
    if (!is.null(y$frame) && is.numeric(mu)) {
      # A fixed mu is read in the frame of the statistics, which a
      # "circular" mu must share.
      if (is_circular(mu) && !same_frame(circular_frame(mu, "mu"), frame)) {
        stop(sprintf("`mu` (%s) and `y`, statistics of angles in %s, are in different frames.",
                     frame_label(circular_frame(mu, "mu")), frame_label(frame)),
             call. = FALSE)
      }
      rd$params$mu <- frame_angles(mu, frame)
    }
  }
  mu_fixed <- check_fixed(rd$params$mu, "mu")
  kappa_fixed <- check_fixed(kappa, "kappa")
  if (!is.null(kappa_fixed) && kappa_fixed < 0) {
    stop("`kappa` must be non-negative.", call. = FALSE)
  }
  if (!is.null(mu_fixed) && !is.null(kappa_fixed)) {
    stop("At most one of `mu` and `kappa` can be held fixed.", call. = FALSE)
  }
  if (is_stats) {
    if (!is.null(weights)) {
      stop("`weights` cannot be used with sufficient statistics.",
           call. = FALSE)
    }
    if (is_grouped_stats(y) && length(y) > 1L) {
      return(fit_groups_of(y, frame, bias, mu_fixed, kappa_fixed, ctl, call))
    }
    st <- stats_in_frame(single_sample_stats(y, "y"), frame)
    y <- NULL
    na_action <- NULL
    weights <- NULL
  } else {
    prep <- prepare_angles(rd$x, weights, ncores, radian_frame())
    y <- prep$y
    na_action <- prep$na_action
    st <- prep$stats
    weights <- prep$weights
  }
  # The estimates from the sums as stored (ratios, free of their scale);
  # the information from the total weight.
  C <- st$sum_cos
  S <- st$sum_sin
  rbar <- min(norm2(c(C, S)) / st$n, 1)
  n <- st$n * st$scale

  mu_hat <- if (is.null(mu_fixed)) atan2(S, C) else mu_fixed
  if (is.null(kappa_fixed)) {
    # Given mu, kappa solves A(kappa) = mean cos(y - mu), or is 0 where that
    # mean is not positive.
    cbar <- if (is.null(mu_fixed)) rbar else
      min((C * cos(mu_hat) + S * sin(mu_hat)) / st$n, 1)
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
  score <- st$scale *
    c(kappa_hat * (S * cos(mu_hat) - C * sin(mu_hat)) * g,
      kappa_hat * (C * cos(mu_hat) + S * sin(mu_hat) - st$n * A))
  score[fixed] <- NA_real_

  # The link scale is that of tan(mu / 2), mu in radians (of the doubled
  # angles for axes), whatever the units; mu itself in the user's units and
  # frame, its variance scaled with it.
  link_v <- jac^2 * v
  to_units <- write_lengths(1, frame)
  est[["mu"]] <- plain_angles(write_angles(mu_hat, frame))
  v[["mu"]] <- v[["mu"]] * to_units^2
  structure(
    list(
      coefficients = setNames(est, natural_names),
      link_coefficients = setNames(c(tan(mu_hat / 2), log(kappa_hat)),
                                   link_names),
      vcov = diag_matrix(v, natural_names),
      link_vcov = diag_matrix(link_v, link_names),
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
      mu_rad = mu_hat,
      frame = frame,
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
  st$scale *
    (kappa * (lin - st$n) - st$n * (log(2 * pi) + log_bessel_i(kappa, 0)))
}

# Best and Fisher's (1981) correction of kappa_hat for small samples, as in
# Fisher (1993, eq. 4.41). Vectors of kappa and n (the fits of groups);
# a missing kappa stays missing.
best_fisher <- function(kappa, n) {
  n <- rep_len(n, length(kappa))
  out <- kappa
  small <- which(kappa < 2)
  out[small] <- pmax(kappa[small] - 2 / (n[small] * kappa[small]), 0)
  big <- which(kappa >= 2)
  # (n-1)^3 / (n^3 + n), no overflow
  out[big] <- ifelse(n[big] <= 1, 0,
                     kappa[big] * (1 - 1 / n[big])^3 / (1 + 1 / n[big]^2))
  out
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

# Angles as a plain double vector in radians of their frame; plain radians
# are passed on as they are, not copied. Missing angles are dropped by
# prepare_angles() and recorded as an "omit" na.action, as stats::na.omit()
# does.
check_angles <- function(y, frame = angle_frame(list(y = y))) {
  if (!is.numeric(y) || is.factor(y)) {
    stop(sprintf("`y` must be a numeric vector of angles, not %s.",
                 type_label(y)), call. = FALSE)
  }
  if (is_circular(y) || !identical(frame$units, "radians")) {
    y <- to_frame_radians(y, frame)
  }
  if (!is.double(y) || !is.null(attributes(y))) {
    attributes(y) <- NULL
    y <- as.double(y)
  }
  y
}

# Sufficient statistics (sums over radians counter-clockwise from east) as
# the sums over the angles in radians of `frame`: the resultant turned by
# the frame's zero and mirrored for a clockwise frame.
stats_in_frame <- function(st, frame) {
  if (frame$zero == 0 && identical(frame$rotation, "counter")) return(st)
  cz <- cos(frame$zero)
  sz <- sin(frame$zero)
  C <- cz * st$sum_cos + sz * st$sum_sin
  S <- frame_sign(frame) * (cz * st$sum_sin - sz * st$sum_cos)
  new_vm_stats(st$n, C, S, nobs = st$nobs, weighted = st$weighted,
               scale = st$scale)
}

diag_matrix <- function(d, nms) {
  m <- diag(d, nrow = length(d))
  dimnames(m) <- list(nms, nms)
  m
}
