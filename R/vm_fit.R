# Maximum-likelihood fit of a von Mises sample.
#
# The estimates have closed forms in the sample's mean resultant vector:
# mu_hat is its direction, and kappa_hat solves A_2(kappa) = Rbar, where
# Rbar is its length.  The standard errors come from the expected (Fisher)
# information, which is diagonal in (mu, kappa):
#   I_mu = n kappa A(kappa),  I_kappa = n A'(kappa),
# mapped to the link scale par = (tan(mu / 2), log(kappa)) by the delta
# method.

vm_fit <- function(y, ...) {
  call <- match.call()
  ctl <- vm_fit_control(...)
  y <- check_angles(y)
  na_action <- attr(y, "na.action")
  y <- as.vector(y)
  n <- length(y)

  C <- mean(cos(y))
  S <- mean(sin(y))
  mu <- atan2(S, C)
  rbar <- sqrt(C * C + S * S)
  kappa <- estimate_kappa(rbar, ctl$maxit)

  par <- c(tan(mu / 2), log(kappa))
  loglik <- vm_density(y, par, log = TRUE, sum = TRUE, ncores = ctl$ncores)
  # The compiled log-density uses log(2 pi) cut to 1.837877; restore the
  # full constant so the value is comparable with other software.
  loglik <- loglik + n * (1.837877 - log(2 * pi))
  score <- vm_score(y, par, sum = TRUE, ncores = ctl$ncores)

  A <- bessel_ratio(kappa)
  info <- c(mu = n * kappa * A, kappa = n * bessel_ratio_deriv(kappa, A = A))
  jac <- c((1 + tan(mu / 2)^2) / 2, 1 / kappa)

  natural_names <- c("mu", "kappa")
  link_names <- c("tan(mu/2)", "log(kappa)")
  structure(
    list(
      coefficients = setNames(c(mu, kappa), natural_names),
      link_coefficients = setNames(par, link_names),
      vcov = diag_matrix(1 / info, natural_names),
      link_vcov = diag_matrix(jac^2 / info, link_names),
      loglik = loglik,
      score = setNames(as.vector(score), link_names),
      rbar = rbar,
      nobs = n,
      n_dropped = length(na_action),
      na.action = na_action,
      y = y,
      call = call
    ),
    class = "vm_fit"
  )
}

# The options that `...` of vm_fit() may carry.
vm_fit_control <- function(..., maxit = 100L, ncores = 1L) {
  extra <- list(...)
  if (length(extra) > 0L) {
    nms <- names(extra)
    if (is.null(nms)) nms <- rep("", length(extra))
    nms[nms == ""] <- "<unnamed>"
    stop(sprintf("`...` can only hold `maxit` and `ncores`, not %s.",
                 paste0("`", nms, "`", collapse = ", ")), call. = FALSE)
  }
  maxit <- as_count(maxit, "maxit")
  if (maxit < 1L) stop("`maxit` must be at least 1.", call. = FALSE)
  ncores <- as_count(ncores, "ncores")
  if (ncores < 1L) stop("`ncores` must be at least 1.", call. = FALSE)
  list(maxit = maxit, ncores = ncores)
}

# Finite angles in radians; NA and NaN are dropped and recorded as an
# "omit" na.action, as stats::na.omit() does.
check_angles <- function(y) {
  if (!is.numeric(y)) {
    stop(sprintf("`y` must be a numeric vector of angles, not %s.",
                 type_label(y)), call. = FALSE)
  }
  units <- attr(y, "circularp")$units
  if (!is.null(units) && !identical(units, "radians")) {
    stop(sprintf("`y` must be in radians, not %s.", units), call. = FALSE)
  }
  y <- as.double(unclass(y))
  miss <- which(is.na(y))
  if (length(miss) > 0L) {
    na_action <- structure(miss, class = "omit")
    y <- y[-miss]
  } else {
    na_action <- NULL
  }
  if (any(is.infinite(y))) {
    stop("`y` must not contain infinite angles.", call. = FALSE)
  }
  if (length(y) < 2L) {
    stop(sprintf("`y` must hold at least 2 non-missing angles, not %d.",
                 length(y)), call. = FALSE)
  }
  attr(y, "na.action") <- na_action
  y
}

# kappa_hat from the mean resultant length.  A sample whose angles all
# coincide (Rbar = 1 to rounding) has no finite estimate.  Within 1e-7 of
# that (kappa_hat above 5e6) the Fisher information of kappa,
# n (1 - A^2 - A / kappa) ~ n / (2 kappa^2), is lost to rounding in the
# identity (a relative error of about 4e-16 kappa^2), so such samples are
# refused as well.
estimate_kappa <- function(rbar, maxit) {
  if (rbar >= 1) {
    stop(paste0("All angles in `y` coincide (mean resultant length 1), so ",
                "the estimate of kappa is infinite."), call. = FALSE)
  }
  if (1 - rbar < 1e-7) {
    stop(sprintf(paste0("`y` is too concentrated for a fit: its mean ",
                        "resultant length is 1 - %.3g, above 1 - 1e-7 ",
                        "(kappa_hat would exceed 5e6)."), 1 - rbar),
         call. = FALSE)
  }
  kappa <- kappa_mle(rbar, maxit = maxit)
  if (!is.finite(kappa)) {
    stop(sprintf("The concentration solver gave %s for mean resultant length %s.",
                 format(kappa), format(rbar, digits = 17)), call. = FALSE)
  }
  kappa
}

diag_matrix <- function(d, nms) {
  m <- diag(d, nrow = length(d))
  dimnames(m) <- list(nms, nms)
  m
}
