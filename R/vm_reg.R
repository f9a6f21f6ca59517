# von Mises regression: the mean direction and the concentration of angular
# responses as functions of covariates.
#
# Location, two forms (Fisher & Lee 1992, Biometrics 48, 665-677):
#   "fisher-lee": mu_i = mu0 + 2 atan(eta_i), eta_i = x_i' beta + offset_i,
#                 where mu0 is the formula's intercept (an angle) and x_i
#                 holds the other columns;
#   "tan-half":   mu_i = 2 atan(eta_i), eta_i = x_i' beta + offset_i, with the
#                 intercept inside the link.
# Concentration: log kappa_i = z_i' gamma + offset_i.
#
# Log-likelihood of one observation, d_i = y_i - mu_i:
#   l_i = -2 kappa_i sin^2(d_i / 2) - log(2 pi) - log(e^-kappa_i I_0(kappa_i)),
# which is kappa cos(d) - log(2 pi I_0(kappa)) written without e^kappa, so
# that it stays exact at any kappa.
#
# Derivatives (s = log kappa, A = I_1/I_0, A' its derivative):
#   dl/dmu = kappa sin d,             d2l/dmu2 = -kappa cos d,
#   dl/ds  = kappa (cos d - A),       d2l/ds2  = kappa (cos d - A) - kappa^2 A',
#   d2l/dmu ds = kappa sin d,
# and dmu/deta = 2 / (1 + eta^2), d2mu/deta2 = -eta (dmu/deta)^2.  Since
# E sin d = E sin d (cos d - A) = 0, E sin^2 d = A / kappa and
# Var cos d = A', the expected information is block diagonal:
# J' diag(kappa A) J for the location (J = dmu/dtheta) and
# Z' diag(kappa^2 A') Z for gamma.

vm_reg <- function(formula, kappa = ~ 1, data, weights, subset, na.action,
                   start = NULL, mu_model = c("fisher-lee", "tan-half"),
                   control = vm_reg_control()) {
  call <- match.call()
  if (!is.character(mu_model) || anyNA(mu_model)) {
    stop('`mu_model` must be "fisher-lee" or "tan-half".', call. = FALSE)
  }
  mu_model <- tryCatch(match.arg(mu_model),
                       error = function(e) stop(
                         '`mu_model` must be "fisher-lee" or "tan-half".',
                         call. = FALSE))
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    stop("`formula` must be a two-sided formula such as `y ~ x`.",
         call. = FALSE)
  }
  if (!inherits(kappa, "formula") || length(kappa) != 2L) {
    stop("`kappa` must be a one-sided formula such as `~ z`.", call. = FALSE)
  }
  if (!is.list(control) || !inherits(control, "vm_reg_control")) {
    stop("`control` must be made by vm_reg_control().", call. = FALSE)
  }

  # One model frame for both formulas, so that subset and na.action act on
  # the variables of both parts together.
  full <- formula
  full[[3L]] <- call("+", formula[[3L]], kappa[[2L]])
  mf <- match.call(expand.dots = FALSE)
  m <- match(c("data", "subset", "weights", "na.action"), names(mf), 0L)
  mf <- mf[c(1L, m)]
  mf$formula <- full
  mf$drop.unused.levels <- TRUE
  mf[[1L]] <- quote(stats::model.frame)
  mf <- eval(mf, parent.frame())

  dat <- if (missing(data)) NULL else data
  tx <- terms(formula, data = dat)
  tz <- terms(kappa, data = dat)
  environment(tz) <- environment(kappa)

  frame <- angle_frame(list(response = model.response(mf)))
  y <- reg_response(model.response(mf), frame)
  X <- model.matrix(tx, mf)
  Z <- model.matrix(tz, mf)
  n <- length(y)
  offx <- reg_offset(tx, mf, n)
  offz <- reg_offset(tz, mf, n)
  w <- model.weights(mf)
  if (is.null(w)) {
    w <- rep(1, n)
  } else {
    if (!is.numeric(w) || anyNA(w) || any(!is.finite(w)) || any(w < 0)) {
      stop("`weights` must be finite and non-negative.", call. = FALSE)
    }
    w <- as.double(w)
  }
  if (sum(w > 0) < 2L) {
    stop(sprintf("The model needs at least 2 observations with positive weight, not %d.",
                 sum(w > 0)), call. = FALSE)
  }
  if (ncol(Z) == 0L) {
    stop("`kappa` must have at least one term (`~ 1` for a constant concentration).",
         call. = FALSE)
  }
  if (any(!is.finite(X)) || any(!is.finite(Z))) {
    stop("The covariates must be finite.", call. = FALSE)
  }
  if (any(!is.finite(offx)) || any(!is.finite(offz))) {
    stop("The offsets must be finite.", call. = FALSE)
  }

  yp <- y[w > 0]
  if (all(abs(wrap_to_pi(yp - yp[1L])) <= 4 * .Machine$double.eps * max(1, abs(yp)))) {
    stop(paste0("All responses coincide, so the concentration is infinite ",
                "for any location model: no fit."), call. = FALSE)
  }
  has_mu0 <- mu_model == "fisher-lee" && attr(tx, "intercept") == 1L
  fit <- vm_reg_fit(y, X, Z, w, offx, offz, has_mu0, start, control)

  fit$call <- call
  fit$mu_model <- mu_model
  fit$terms <- list(location = tx, kappa = tz, full = attr(mf, "terms"))
  fit$model <- mf
  fit$xlevels <- list(location = .getXlevels(tx, mf),
                      kappa = .getXlevels(tz, mf))
  fit$contrasts <- list(location = attr(X, "contrasts"),
                        kappa = attr(Z, "contrasts"))
  fit$na.action <- attr(mf, "na.action")
  fit$y <- y
  fit$frame <- frame
  fit$prior.weights <- w
  fit$offset <- list(location = offx, kappa = offz)
  fit$x <- X
  fit$z <- Z
  class(fit) <- "vm_reg"
  fit
}

vm_reg_control <- function(maxit = 100L, tol = 1e-10, grid = 41L,
                           screen_n = 20000L, starts = TRUE) {
  maxit <- as_count(maxit, "maxit", min = 1L)
  if (!is.numeric(tol) || length(tol) != 1L || is.na(tol) || tol <= 0 ||
      tol >= 1) {
    stop("`tol` must be a single number in (0, 1).", call. = FALSE)
  }
  grid <- as_count(grid, "grid", min = 3L)
  screen_n <- as_count(screen_n, "screen_n", min = 100L)
  starts <- as_flag(starts, "starts") == 1L
  structure(list(maxit = maxit, tol = as.double(tol), grid = grid,
                 screen_n = screen_n, starts = starts),
            class = "vm_reg_control")
}

# The response in radians of its frame (measured from the frame's zero in
# its sense of rotation): the model is then that of the angles as the user
# holds them, the mean directions and residuals go back by the units alone.
reg_response <- function(y, frame) {
  if (is.null(y)) stop("`formula` must have a response.", call. = FALSE)
  if (!is.numeric(y) || !is.null(dim(y)) && NCOL(y) != 1L) {
    stop(sprintf("The response must be a numeric vector of angles, not %s.",
                 type_label(y)), call. = FALSE)
  }
  y <- to_frame_radians(y, frame)
  if (anyNA(y)) {
    stop("The response has missing angles left by `na.action`.", call. = FALSE)
  }
  if (any(is.infinite(y))) {
    stop("The response must not contain infinite angles.", call. = FALSE)
  }
  y
}

reg_offset <- function(tt, mf, n) {
  out <- rep(0, n)
  off <- attr(tt, "offset")
  if (is.null(off)) return(out)
  vars <- attr(tt, "variables")
  for (i in off) {
    nm <- paste(deparse(vars[[i + 1L]], width.cutoff = 500L), collapse = " ")
    v <- mf[[nm]]
    if (is.null(v) || !is.numeric(v) || NROW(v) != n) {
      stop(sprintf("The offset `%s` could not be evaluated.", nm),
           call. = FALSE)
    }
    out <- out + as.double(v)
  }
  out
}

# Columns of `M` that are linear combinations of earlier ones, as lm()
# finds them (pivoted QR with tolerance 1e-7).
aliased_columns <- function(M) {
  if (ncol(M) == 0L) return(logical())
  q <- qr(M, tol = 1e-7)
  keep <- rep(FALSE, ncol(M))
  keep[q$pivot[seq_len(q$rank)]] <- TRUE
  !keep
}

# ---------------------------------------------------------------------------
# The fitter.  All work is done on columns scaled to unit root mean square
# (the models are equivariant under that scaling), and the estimates are
# mapped back at the end.

vm_reg_fit <- function(y, X, Z, w, offx, offz, has_mu0, start, control) {
  n <- length(y)
  notes <- character()
  al_x <- aliased_columns(X)
  al_z <- aliased_columns(Z)
  if (any(al_x)) {
    notes <- c(notes, sprintf(paste0(
      "Location coefficients not estimable (aliased with other columns, ",
      "e.g. a constant covariate): %s."), paste(colnames(X)[al_x], collapse = ", ")))
  }
  if (any(al_z)) {
    notes <- c(notes, sprintf(paste0(
      "Concentration coefficients not estimable (aliased with other ",
      "columns): %s."), paste(colnames(Z)[al_z], collapse = ", ")))
  }
  icpt <- if (has_mu0) which(colnames(X) == "(Intercept)") else integer()
  if (has_mu0 && (length(icpt) != 1L || al_x[icpt])) {
    has_mu0 <- FALSE
    icpt <- integer()
  }
  in_link <- which(!al_x)
  in_link <- setdiff(in_link, icpt)
  X1 <- X[, in_link, drop = FALSE]
  Zk <- Z[, !al_z, drop = FALSE]

  sx <- col_rms(X1)
  sz <- col_rms(Zk)
  D <- reg_data(y, sweep_cols(X1, sx), sweep_cols(Zk, sz), w, offx, offz,
                has_mu0)

  theta_user <- reg_user_start(start, X, Z, al_x, al_z, has_mu0, icpt, sx, sz)

  res <- reg_multistart(D, theta_user, control)
  notes <- c(notes, res$notes)
  theta <- res$theta
  ev <- res$ev
  if (is.null(ev) || !is.finite(ev$loglik)) {
    stop("The log-likelihood is not finite at any start.", call. = FALSE)
  }
  # The Hessian for the standard errors with the exact A'.
  ev <- reg_derivs(ev, D, exact = TRUE)

  # Map back from the scaled columns: theta = scale * theta_scaled.
  sc <- c(if (has_mu0) 1, 1 / sx, 1 / sz)
  est <- theta * sc
  if (has_mu0) est[1L] <- wrap_to_pi(est[1L])
  negH <- -ev$hess
  V <- reg_inverse(negH)
  if (is.null(V)) {
    notes <- c(notes, paste0("The observed information is not positive ",
                             "definite at the estimate: no standard errors."))
    V <- matrix(NA_real_, length(theta), length(theta))
  }
  V <- V * outer(sc, sc)
  if (res$stop %in% c("kappa0", "kappaInf")) {
    # The supremum is at the boundary: no standard errors there.
    V[] <- NA_real_
  }
  stat <- score_stat(ev$score, reg_info(ev, D))

  loc_names <- colnames(X)
  kap_names <- paste0("kappa:", colnames(Z))
  loc_idx <- c(if (has_mu0) icpt, in_link)
  kap_idx <- which(!al_z)
  all_names <- c(loc_names, kap_names)
  pos <- c(loc_idx, ncol(X) + kap_idx)
  coef_full <- setNames(rep(NA_real_, length(all_names)), all_names)
  coef_full[pos] <- est
  V_full <- matrix(NA_real_, length(all_names), length(all_names),
                   dimnames = list(all_names, all_names))
  V_full[pos, pos] <- V
  score_full <- setNames(rep(NA_real_, length(all_names)), all_names)
  score_full[pos] <- ev$score / sc

  optima <- res$optima
  optima$coefficients <- I(lapply(optima$coefficients, function(t) {
    t <- t * sc
    if (has_mu0) t[1L] <- wrap_to_pi(t[1L])
    setNames(t, all_names[pos])
  }))
  mu <- ev$mu
  kap <- ev$kappa
  notes <- c(notes, reg_notes(ev, D, theta, res, n))

  list(
    coefficients = coef_full,
    vcov = V_full,
    loglik = ev$loglik,
    df = length(theta),
    nobs = sum(w > 0),
    fitted_mu = wrap_to_pi(rep_len(mu, n)),
    fitted_kappa = rep_len(kap, n),
    eta = rep_len(ev$eta, n),
    score = score_full,
    score_stat = stat,
    converged = res$converged,
    iter = res$iter,
    optima = optima,
    notes = unique(notes),
    has_mu0 = has_mu0,
    aliased = list(location = setNames(al_x, colnames(X)),
                   kappa = setNames(al_z, colnames(Z)))
  )
}

# Root mean square of each column, formed from the column scaled by its
# largest magnitude so that it cannot overflow.
col_rms <- function(M) {
  if (ncol(M) == 0L) return(numeric())
  m <- col_absmax(M)
  m[!is.finite(m) | m == 0] <- 1
  s <- m * sqrt(colMeans(sweep_cols(M, m)^2))
  s[!is.finite(s) | s == 0] <- 1
  s
}

sweep_cols <- function(M, s) {
  if (ncol(M) == 0L) return(M)
  M / rep(s, each = nrow(M))
}

reg_data <- function(y, X1, Z, w, offx, offz, has_mu0) {
  r <- ncol(Z)
  kconst <- r == 1L && all(Z[, 1L] == Z[1L, 1L]) && all(offz == offz[1L])
  list(y = y, X1 = X1, Z = Z, w = w, offx = offx, offz = offz,
       has_mu0 = has_mu0, q = ncol(X1), r = r,
       p_loc = as.integer(has_mu0) + ncol(X1), kconst = kconst,
       zmax = col_absmax(Z),
       n = length(y), sw = sum(w))
}

reg_subset <- function(D, idx) {
  reg_data(D$y[idx], D$X1[idx, , drop = FALSE], D$Z[idx, , drop = FALSE],
           D$w[idx], D$offx[idx], D$offz[idx], D$has_mu0)
}

# A user start on the scale of the original columns, all coefficients
# (location then concentration), NA allowed for aliased ones.
reg_user_start <- function(start, X, Z, al_x, al_z, has_mu0, icpt, sx, sz) {
  if (is.null(start)) return(NULL)
  p <- ncol(X) + ncol(Z)
  if (!is.numeric(start) || length(start) != p) {
    stop(sprintf(paste0("`start` must be a numeric vector of length %d ",
                        "(the location then the concentration coefficients)."),
                 p), call. = FALSE)
  }
  sl <- start[seq_len(ncol(X))]
  sk <- start[ncol(X) + seq_len(ncol(Z))]
  in_link <- setdiff(which(!al_x), icpt)
  th <- c(if (has_mu0) sl[icpt], sl[in_link] * sx, sk[!al_z] * sz)
  if (any(!is.finite(th))) {
    stop("`start` must be finite for the estimable coefficients.",
         call. = FALSE)
  }
  unname(th)
}

# ---------------------------------------------------------------------------
# Log-likelihood and derivatives at theta = (mu0?, beta, gamma).
# deriv = 0: the value only; 1: also the score and the observed Hessian
# (reg_info() gives the expected information).

reg_eval <- function(theta, D, deriv = 0L) {
  p0 <- as.integer(D$has_mu0)
  mu0 <- if (p0) theta[1L] else 0
  beta <- theta[p0 + seq_len(D$q)]
  gam <- theta[D$p_loc + seq_len(D$r)]
  eta <- if (D$q > 0L) drop(D$X1 %*% beta) + D$offx else D$offx
  mu <- mu0 + 2 * atan(eta)
  if (D$kconst) {
    logk <- D$Z[1L, 1L] * gam + D$offz[1L]
  } else {
    logk <- drop(D$Z %*% gam) + D$offz
  }
  kappa <- exp(logk)
  d <- D$y - mu
  sh <- sin(d / 2)
  sh2 <- sh * sh
  lbi <- log_bessel_i(kappa, rep_len(0, length(kappa)))
  li <- -2 * kappa * sh2 - (log(2 * pi) + lbi)
  ll <- sum(D$w * li)
  out <- list(loglik = if (is.nan(ll)) -Inf else ll, mu = mu, kappa = kappa,
              eta = eta, d = d, sh2 = sh2)
  if (deriv < 1L || !is.finite(ll)) return(out)
  reg_derivs(out, D)
}

# Adds the score, the expected information and the observed Hessian to a
# value from reg_eval().
reg_derivs <- function(out, D, exact = FALSE) {
  p0 <- as.integer(D$has_mu0)
  kappa <- out$kappa
  eta <- out$eta
  d <- out$d
  sh2 <- out$sh2
  A <- bessel_ratio(kappa)
  cmA <- one_minus_ratio(kappa, A) - 2 * sh2          # cos d - A
  ap <- ratio_deriv(kappa, A, exact)
  g <- 2 / (1 + eta * eta)
  w <- D$w
  n <- D$n
  a1 <- w * kappa * sin(d)                            # w dl/dmu
  b1 <- rep_len(w * kappa * cmA, n)                   # w dl/ds
  J <- if (D$q > 0L) D$X1 * g else matrix(0, n, 0L)
  if (p0) J <- cbind(1, J)
  Zm <- D$Z
  out$score <- c(if (ncol(J)) drop(crossprod(J, a1)), drop(crossprod(Zm, b1)))
  out$J <- J
  out$A <- A
  out$ap <- ap

  # Observed Hessian.  With J_beta = X1 g, the term of d2mu/deta2 is
  # J_beta' diag(-eta w dl/dmu) J_beta, so the location block is one
  # weighted cross product; the row of mu0 (where d2mu = 0) is replaced.
  c1 <- rep_len(-w * kappa * (1 - 2 * sh2), n)        # w d2l/dmu2
  p <- D$p_loc + D$r
  il <- seq_len(D$p_loc)
  ig <- D$p_loc + seq_len(D$r)
  H <- matrix(0, p, p)
  if (D$p_loc > 0L) {
    H_loc <- crossprod(J, J * (c1 - eta * a1))
    if (p0) {
      v <- drop(crossprod(J, c1))
      H_loc[1L, ] <- v
      H_loc[, 1L] <- v
    }
    H_lg <- crossprod(J, Zm * a1)
    H[il, il] <- H_loc
    H[il, ig] <- H_lg
    H[ig, il] <- t(H_lg)
  }
  H[ig, ig] <- crossprod(Zm, Zm * (b1 - rep_len(w * kappa * kappa * ap, n)))
  out$hess <- H
  out
}

# Expected information at a value from reg_derivs(): block diagonal,
# J' diag(w kappa A) J and Z' diag(w kappa^2 A') Z (non-negative weights).
reg_info <- function(ev, D) {
  n <- D$n
  p <- D$p_loc + D$r
  info <- matrix(0, p, p)
  il <- seq_len(D$p_loc)
  ig <- D$p_loc + seq_len(D$r)
  kappa <- ev$kappa
  if (D$p_loc > 0L) {
    info[il, il] <- crossprod(ev$J * sqrt(rep_len(D$w * kappa * ev$A, n)))
  }
  info[ig, ig] <- crossprod(D$Z * sqrt(rep_len(D$w * kappa * kappa * ev$ap, n)))
  info
}

# 1 - A(kappa), without the cancellation of 1 - A at large kappa:
# 1 - A ~ 1/(2k) + 1/(8k^2) + 1/(8k^3) + 25/(128k^4) + 13/(32k^5) + ...
# (DLMF 10.40.1 for I_0 and I_1), relative error below 1e-17 for k >= 1000.
one_minus_ratio <- function(kappa, A) {
  out <- 1 - A
  big <- kappa >= 1000
  if (any(big)) {
    u <- 1 / kappa[big]
    out[big] <- u * (1 / 2 + u * (1 / 8 + u * (1 / 8 + u * (25 / 128 +
                u * (13 / 32 + u * 1073 / 1024)))))
  }
  out
}

# A'(kappa). `exact` (the information behind the standard errors) asks for
# aprime_exact(), exact at every kappa. The iterations only need a
# direction and take a cheaper form from A = A(kappa): the identity
# A' = 1 - A^2 - A / kappa below kappa = 1000 (relative error up to 1.4e-13
# below 30 and 2.9e-10 up to 1000, measured against mpmath), and from 1000
# on the derivative of the expansion above (relative error below 1e-16).
ratio_deriv <- function(kappa, A, exact = FALSE) {
  if (exact) return(aprime_exact(kappa, 2))
  out <- 1 - A * A - A / kappa
  out[kappa == 0] <- 0.5
  big <- kappa >= 1000
  if (any(big)) {
    u <- 1 / kappa[big]
    out[big] <- u * u * (1 / 2 + u * (1 / 4 + u * (3 / 8 + u * (25 / 32 +
                u * (65 / 32 + u * 3219 / 512)))))
  }
  out
}

# Inverse of a symmetric positive-definite matrix, or NULL.
reg_inverse <- function(M) {
  if (length(M) == 0L) return(M)
  if (any(!is.finite(M))) return(NULL)
  R <- tryCatch(chol(M), error = function(e) NULL)
  if (is.null(R)) return(NULL)
  V <- chol2inv(R)
  if (any(!is.finite(V))) NULL else V
}

# Solve M x = b for a symmetric positive semi-definite M; eigenvalues below
# 1e-12 of the largest are floored, so that a flat direction (a location
# coefficient when kappa is near 0) takes a bounded step.
reg_solve <- function(M, b) {
  R <- tryCatch(chol(M), error = function(e) NULL)
  if (!is.null(R)) {
    x <- backsolve(R, forwardsolve(t(R), b))
    if (all(is.finite(x))) return(x)
  }
  e <- eigen(M, symmetric = TRUE)
  v <- e$values
  top <- max(abs(v), 0)
  if (!is.finite(top) || top == 0) return(rep(0, length(b)))
  v <- pmax(v, 1e-12 * top)
  drop(e$vectors %*% (crossprod(e$vectors, b) / v))
}

# sqrt(U' I^-1 U): the score in units of its standard deviation; zero at
# the maximum.
score_stat <- function(U, I) {
  if (!length(U)) return(0)
  x <- tryCatch(reg_solve(I, U), error = function(e) rep(NA_real_, length(U)))
  sqrt(max(sum(U * x), 0))
}

# ---------------------------------------------------------------------------
# Fisher scoring with step halving, then Newton steps on the observed
# information once the score is small.

reg_climb <- function(theta, D, control) {
  ev <- reg_eval(theta, D, 2L)
  if (!is.finite(ev$loglik)) {
    return(list(theta = theta, loglik = -Inf, converged = FALSE, iter = 0L,
                stop = "start", ev = NULL))
  }
  converged <- FALSE
  why <- "maxit"
  it <- 0L
  ig <- D$p_loc + seq_len(D$r)
  for (it in seq_len(control$maxit)) {
    # Newton on the observed information where it is positive definite
    # (then the step is an ascent direction), Fisher scoring elsewhere.
    negH <- -ev$hess
    use_obs <- all(is.finite(negH)) &&
      !is.null(tryCatch(chol(negH), error = function(e) NULL))
    M <- if (use_obs) negH else reg_info(ev, D)
    # One solve gives both the step M^-1 U and the score statistic
    # sqrt(U' M^-1 U) (as score_stat() forms it).
    step <- tryCatch(reg_solve(M, ev$score),
                     error = function(e) rep(NA_real_, length(ev$score)))
    stat <- sqrt(max(sum(ev$score * step), 0))
    if (!is.finite(stat)) { why <- "nonfinite"; break }
    # Limits where the supremum is at the boundary: kappa -> 0 (where the
    # score vanishes like kappa, so the test comes before the tolerance)
    # and kappa -> infinity.
    if (all(ev$kappa < 1e-10)) { why <- "kappa0"; break }
    if (any(ev$kappa > 1e15)) { why <- "kappaInf"; break }
    if (stat < control$tol) { converged <- TRUE; why <- "tol"; break }
    # Cap the change of log kappa per step (exp(logk) must stay finite).
    big <- max(abs(step[ig]) * D$zmax, 0)
    if (is.finite(big) && big > 5) step <- step * (5 / big)
    t <- 1
    ok <- FALSE
    for (h in 0:40) {
      cand <- theta + t * step
      ev_c <- reg_eval(cand, D, 0L)
      if (is.finite(ev_c$loglik) &&
          ev_c$loglik >= ev$loglik - 1e-13 * abs(ev$loglik)) {
        ok <- TRUE
        break
      }
      t <- t / 2
    }
    if (!ok) {
      converged <- stat < 1e-6
      why <- "halving"
      break
    }
    theta <- cand
    ev_new <- reg_derivs(ev_c, D)
    gain <- ev_new$loglik - ev$loglik
    ev <- ev_new
    # A step that no longer changes the log-likelihood nor the parameters
    # is the rounding floor.
    if (gain <= 1e-15 * abs(ev$loglik) &&
        max(abs(t * step)) <= 1e-12 * max(1, abs(theta))) {
      converged <- score_stat(ev$score, reg_info(ev, D)) < 1e-6
      why <- "floor"
      break
    }
  }
  list(theta = theta, loglik = ev$loglik, converged = converged, iter = it,
       stop = why, ev = ev)
}

col_absmax <- function(M) {
  if (ncol(M) == 0L) return(numeric())
  apply(abs(M), 2L, max)
}

# Starts: beta = 0 with the circular mean direction; a coordinate-wise grid
# ascent of the mean resultant length of y - 2 atan(eta) (the profile
# criterion at constant kappa); the user's start.  With more than
# control$screen_n observations the starts are climbed on an evenly spread
# subsample and the best optimum is climbed on the whole sample.
reg_multistart <- function(D, theta_user, control) {
  n <- D$n
  Ds <- D
  screened <- FALSE
  if (n > control$screen_n) {
    idx <- unique(round(seq(1, n, length.out = control$screen_n)))
    Ds <- reg_subset(D, idx)
    screened <- TRUE
  }
  starts <- list(zero = reg_start_zero(Ds))
  if (control$starts && D$q > 0L) {
    # The grid only has to land in the right basin: 5000 observations do.
    Dg <- if (Ds$n > 5000L) {
      reg_subset(Ds, unique(round(seq(1, Ds$n, length.out = 5000L))))
    } else Ds
    starts$grid <- reg_start_grid(Dg, control$grid)
  }
  if (!is.null(theta_user)) starts$user <- theta_user
  climbs <- lapply(starts, reg_climb, D = Ds, control = control)
  ll <- vapply(climbs, function(r) r$loglik, 0)
  best <- which.max(ll)
  if (!length(best)) best <- 1L
  optima <- data.frame(start = names(starts), loglik = ll,
                       converged = vapply(climbs, function(r) r$converged, NA),
                       iterations = vapply(climbs, function(r) r$iter, 0L),
                       stringsAsFactors = FALSE, row.names = NULL)
  optima$coefficients <- I(lapply(climbs, function(r) r$theta))
  final <- climbs[[best]]
  if (screened) {
    final <- reg_climb(final$theta, D, control)
  }
  notes <- character()
  # Different optima: only climbs that converged count (diverging ones,
  # kappa to 0 or infinity, stop at arbitrary points).
  conv <- optima$converged
  fin <- is.finite(ll) & conv
  tol_ll <- 1e-6 * max(1, abs(ll[best]))
  distinct <- fin & conv[best] & ll < ll[best] - tol_ll
  if (any(distinct)) {
    notes <- c(notes, sprintf(paste0(
      "The starts ended at different optima (log-likelihood %s%s); ",
      "the best is reported."),
      paste(sprintf("%s: %.6g", names(starts)[fin], ll[fin]), collapse = ", "),
      if (screened) sprintf(", on a subsample of %d", Ds$n) else ""))
  }
  if (!final$converged) {
    notes <- c(notes, switch(final$stop,
      kappa0 = paste0("kappa_hat tends to 0: the responses are uniform about ",
                      "any mean direction and the location is not identified."),
      kappaInf = paste0("kappa_hat exceeds 1e15: the model fits the angles ",
                        "exactly and the concentration is infinite."),
      sprintf("The iterations did not converge (%s, %d iterations).",
              final$stop, final$iter)))
  }
  list(theta = final$theta, converged = final$converged, iter = final$iter,
       stop = final$stop,
       optima = optima, notes = notes, ev = final$ev)
}

reg_mean_dir <- function(y, w) {
  atan2(sum(w * sin(y)), sum(w * cos(y)))
}

# A cheap inverse of A(kappa) for starting values: the usual piecewise
# approximation (Fisher 1993, Statistical Analysis of Circular Data).
kappa_start <- function(rho) {
  # Capped at kappa = 1e4; the climb takes log kappa further if needed.
  rho <- min(max(rho, 1e-3), 1 - 5e-5)
  if (rho < 0.53) 2 * rho + rho^3 + 5 * rho^5 / 6
  else if (rho < 0.85) -0.4 + 1.39 * rho + 0.43 / (1 - rho)
  else 1 / (rho^3 - 4 * rho^2 + 3 * rho)
}

# gamma making log kappa_i as close as possible to log(k0) (least squares).
gamma_start <- function(D, k0) {
  g <- qr.coef(qr(D$Z), rep(log(k0), D$n) - D$offz)
  g[is.na(g)] <- 0
  unname(g)
}

reg_start_zero <- function(D) {
  w <- D$w
  m <- reg_mean_dir(D$y - 2 * atan(D$offx), w)
  if (D$has_mu0) {
    th_loc <- c(m, rep(0, D$q))
    mu <- m + 2 * atan(D$offx)
  } else {
    # The intercept (if any) inside the link carries the mean direction.
    b <- rep(0, D$q)
    ic <- which(apply(D$X1, 2L, function(v) all(v == v[1L])))
    if (length(ic)) b[ic[1L]] <- tan(m / 2) / D$X1[1L, ic[1L]]
    th_loc <- b
    mu <- 2 * atan(if (D$q) drop(D$X1 %*% b) + D$offx else D$offx)
  }
  rho <- sum(w * cos(D$y - mu)) / sum(w)
  c(th_loc, gamma_start(D, kappa_start(rho)))
}

# Coordinate-wise grid ascent over beta_j (columns have unit RMS, so the
# grid sinh(-5..5) spans the useful range of x beta).
reg_start_grid <- function(D, size) {
  w <- D$w
  u <- sinh(seq(-5, 5, length.out = size))
  crit <- function(eta) {
    a <- D$y - 2 * atan(eta)
    if (D$has_mu0) {
      sqrt(sum(w * cos(a))^2 + sum(w * sin(a))^2)
    } else {
      sum(w * cos(a))
    }
  }
  beta <- if (D$has_mu0) rep(0, D$q) else reg_start_zero(D)[seq_len(D$q)]
  eta <- drop(D$X1 %*% beta) + D$offx
  for (sweep in 1:2) {
    for (j in seq_len(D$q)) {
      xj <- D$X1[, j]
      base <- eta - xj * beta[j]
      cand <- c(beta[j], u, if (!D$has_mu0) u + beta[j])
      vals <- vapply(cand, function(b) crit(base + xj * b), 0)
      beta[j] <- cand[which.max(vals)]
      eta <- base + xj * beta[j]
    }
  }
  mu_part <- 2 * atan(eta)
  if (D$has_mu0) {
    m <- reg_mean_dir(D$y - mu_part, w)
    mu <- m + mu_part
    th_loc <- c(m, beta)
  } else {
    mu <- mu_part
    th_loc <- beta
  }
  rho <- sum(w * cos(D$y - mu)) / sum(w)
  c(th_loc, gamma_start(D, kappa_start(rho)))
}

# Notes on the fit at its optimum.
reg_notes <- function(ev, D, theta, res, n) {
  notes <- character()
  eta <- rep_len(ev$eta, n)
  kap <- rep_len(ev$kappa, n)
  nbig <- sum(abs(eta) > 100 & D$w > 0)
  if (nbig > 0L) {
    notes <- c(notes, sprintf(paste0(
      "For %d observation(s) |eta| > 100: the fitted mean direction is ",
      "within 0.02 rad of %s, at the edge of the link, where the ",
      "location coefficients are weakly determined (separation)."),
      nbig, if (D$has_mu0) "mu0 + pi" else "+-pi"))
  }
  if (any(kap > 1e8) && !identical(res$stop, "kappaInf")) {
    notes <- c(notes, sprintf(paste0(
      "kappa_hat reaches %.3g (above 1e8): the angles lie almost on the ",
      "fitted curve, and rounding of the data matters at this scale."),
      max(kap)))
  }
  # Is the fit distinguishable from the uniform distribution?
  l_unif <- -D$sw * log(2 * pi)
  lr <- 2 * (ev$loglik - l_unif)
  df <- length(theta)
  p_unif <- pchisq(lr, df, lower.tail = FALSE)
  if (is.finite(lr) && p_unif > 0.05) {
    notes <- c(notes, sprintf(paste0(
      "The fit is not distinguishable from the uniform distribution ",
      "(likelihood-ratio test: LR = %.3g on %d df, p = %.3g): the responses ",
      "are nearly uniform and the location is poorly identified."),
      lr, df, p_unif))
  }
  nsmall <- sum(kap < 1e-3 & D$w > 0)
  if (nsmall > 0L && !identical(res$stop, "kappa0")) {
    notes <- c(notes, sprintf(paste0(
      "kappa_hat is near 0 for %d observation(s) (min %.3g): their mean ",
      "direction is not identified."), nsmall, min(kap)))
  }
  notes
}
