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
                   control = vm_reg_control(), ncores = 1L, progress = NULL,
                   units = NULL, zero = NULL, rotation = NULL, template = NULL,
                   axial = FALSE) {
  call <- match.call()
  # The response's frame arguments, checked here and read with it.
  angles <- list(units = units, zero = zero, rotation = rotation,
                 template = template, axial = as.logical(as_flag(axial, "axial")))
  invisible(angle_frame(list(), units, zero, rotation, template))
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
  # The default `~ 1` belongs with the location formula (update() and
  # add1() evaluate in the formula's environment).
  if (missing(kappa)) environment(kappa) <- environment(formula)
  if (!is.list(control) || !inherits(control, "vm_reg_control")) {
    stop("`control` must be made by vm_reg_control().", call. = FALSE)
  }
  ncores <- as_count(ncores, "ncores", min = 1L)
  if (!is.null(progress)) progress <- as_flag(progress, "progress") == 1L
  control$progress <- progress
  if (!missing(data) && inherits(data, "cluster_data") || ncores > 1L) {
    # Data in partitions, on a cluster or on local workers.
    fit <- reg_on_parts(if (!missing(data)) data, ncores, formula, kappa,
                        if (!missing(weights)) substitute(weights),
                        if (!missing(subset)) substitute(subset),
                        if (!missing(na.action)) na.action, mu_model, start,
                        control, angles)
    fit$call <- call
    fit$mu_model <- mu_model
    class(fit) <- "vm_reg"
    return(fit)
  }

  # One model frame for both formulas, so that subset and na.action act on
  # the variables of both parts together.
  full <- formula
  full[[3L]] <- call("+", formula[[3L]], kappa[[2L]])
  mf <- match.call(expand.dots = FALSE)
  m <- match(c("data", "subset", "weights", "na.action"), names(mf), 0L)
  mf <- mf[c(1L, m)]
  mf$drop.unused.levels <- TRUE
  mf[[1L]] <- quote(stats::model.frame)
  mf$formula <- full
  mf <- eval(mf, parent.frame())

  dat <- if (missing(data)) NULL else data
  tx <- terms(formula, data = dat)
  tz <- terms(kappa, data = dat)
  environment(tz) <- environment(kappa)

  rr <- reg_response(model.response(mf), angles)
  y <- rr$y
  frame <- rr$frame
  X <- model.matrix(tx, mf)
  Z <- model.matrix(tz, mf)
  n <- length(y)
  offx <- reg_offset(tx, mf, n)
  offz <- reg_offset(tz, mf, n)
  w <- reg_weights(mf, n)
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
  lev <- if (!fit$degenerate && reg_unbounded(Z, w)) {
    reg_kappa_leverage(Z[, !fit$aliased$kappa, drop = FALSE], w,
                       fit$fitted_kappa)
  }
  if (length(lev) && max(lev) > 0.5) {
    fit$notes <- c(fit$notes, sprintf(paste0(
      "Observation %s alone carries %.0f%% of the information on the ",
      "concentration coefficients: the likelihood has no maximum, and it ",
      "rises without bound as that observation is fitted exactly and its ",
      "kappa sent to infinity. The fit is the best interior maximum found, ",
      "not the supremum."), rownames(mf)[which.max(lev)], 100 * max(lev)))
  }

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

vm_reg_control <- function(maxit = 100L, tol = 1e-10, grid = 24L,
                           restarts = 25L, screen_n = 20000L, starts = TRUE) {
  maxit <- as_count(maxit, "maxit", min = 1L)
  if (!is.numeric(tol) || length(tol) != 1L || is.na(tol) || tol <= 0 ||
      tol >= 1) {
    stop("`tol` must be a single number in (0, 1).", call. = FALSE)
  }
  grid <- as_count(grid, "grid", min = 3L)
  restarts <- as_count(restarts, "restarts", min = 0L)
  screen_n <- as_count(screen_n, "screen_n", min = 100L)
  starts <- as_flag(starts, "starts") == 1L
  structure(list(maxit = maxit, tol = as.double(tol), grid = grid,
                 restarts = restarts, screen_n = screen_n, starts = starts),
            class = "vm_reg_control")
}

# The response in radians of its frame (measured from the frame's zero in
# its sense of rotation), and the frame: the model is then that of the
# angles as the user holds them, the mean directions and residuals go back
# by the units alone. `angles` holds the call's frame arguments.
reg_response <- function(y, angles = list()) {
  if (is.null(y)) stop("`formula` must have a response.", call. = FALSE)
  if (!is.numeric(y) || !is.null(dim(y)) && NCOL(y) != 1L) {
    stop(sprintf("The response must be a numeric vector of angles, not %s.",
                 type_label(y)), call. = FALSE)
  }
  rd <- read_angles(y, units = angles$units, zero = angles$zero,
                    rotation = angles$rotation, template = angles$template,
                    axial = isTRUE(angles$axial), arg = "response")
  frame <- rd$frame
  y <- rd$x
  if (anyNA(y)) {
    stop("The response has missing angles left by `na.action`.", call. = FALSE)
  }
  if (any(is.infinite(y))) {
    stop("The response must not contain infinite angles.", call. = FALSE)
  }
  list(y = y, frame = frame)
}

# Whether a column of the concentration design takes its largest or its
# smallest value at one observation alone (of positive weight): then
# log kappa can rise without bound there and fall everywhere else while the
# location fits that observation exactly, and the log-likelihood, which
# grows like log(kappa) / 2 at an exact fit, is unbounded.
reg_unbounded <- function(Z, w) {
  if (any(w <= 0)) Z <- Z[w > 0, , drop = FALSE]
  if (nrow(Z) < 2L) return(FALSE)
  for (j in seq_len(ncol(Z))) {
    z <- Z[, j]
    r <- c(min(z), max(z))
    if (r[1L] == r[2L]) next
    if (sum(z == r[2L]) == 1L || sum(z == r[1L]) == 1L) return(TRUE)
  }
  FALSE
}

# The leverages of the observations in the concentration fit: the
# diagonal of W^1/2 Z (Z' W Z)^-1 Z' W^1/2 with W = w kappa^2 A'(kappa),
# the weights of the expected information on gamma. One near 1 means that
# observation decides the concentration coefficients alone (a fit heading
# for the likelihood's unbounded direction); NULL where it cannot be formed.
reg_kappa_leverage <- function(Z, w, kappa) {
  if (!length(kappa) || ncol(Z) == 0L || any(!is.finite(kappa))) return(NULL)
  A <- .Call(A_PCF, as.double(kappa), 2)
  v <- w * kappa * kappa * ratio_deriv(kappa, A)
  R <- tryCatch(chol(crossprod(Z, Z * v)), error = function(e) NULL)
  if (is.null(R) || any(!is.finite(v))) return(NULL)
  G <- Z %*% backsolve(R, diag(ncol(Z)))
  v * rowSums(G * G)
}

# The prior weights of a model frame, checked by the rule of every fit
# (non-negative, finite, not all zero); a missing weight has dropped its row
# with the na.action, as in glm(), unless na.pass kept it. A partition of
# the data may hold only zero weights (`part`): the fit checks the whole.
reg_weights <- function(mf, n, part = FALSE) {
  w <- model.weights(mf)
  if (is.null(w)) return(rep(1, n))
  if (anyNA(w)) {
    stop("`weights` has missing values left by `na.action`.", call. = FALSE)
  }
  w <- as.double(w)
  if (!part || any(w != 0)) check_weights(w, n)
  w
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
  # Weights are a scale: the fit runs on weights of mean 1 over the
  # observations with positive weight (formed from w / max(w), which can
  # neither overflow nor underflow), so that multiplying all weights by a
  # constant changes no estimate and every tolerance is relative to the
  # total weight. The log-likelihood, score and covariance are given back
  # on the user's scale.
  wmax <- max(w)
  wn <- w / wmax
  wmean <- mean(wn[wn > 0])
  wn <- wn / wmean
  al_x <- aliased_columns(X)
  al_z <- aliased_columns(Z)
  cols <- reg_columns(X, Z, al_x, al_z, has_mu0, wmax * wmean)
  cols$sx <- col_rms(X[, cols$in_link, drop = FALSE])
  cols$sz <- col_rms(Z[, !al_z, drop = FALSE])
  D <- reg_chunked(reg_data(y, sweep_cols(X[, cols$in_link, drop = FALSE], cols$sx),
                            sweep_cols(Z[, !al_z, drop = FALSE], cols$sz), wn,
                            offx, offz, cols$has_mu0))
  reg_fit_data(D, cols, X, Z, start, control, nobs = sum(w > 0))
}

# The columns that enter the fit: the aliased ones noted and left out, and
# the intercept of the fisher-lee form (mu0) found, or given up where it is
# aliased.
reg_columns <- function(X, Z, al_x, al_z, has_mu0, wscale) {
  notes <- character()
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
  list(notes = notes, al_x = al_x, al_z = al_z, has_mu0 = has_mu0,
       icpt = icpt, in_link = in_link, wscale = wscale)
}

# The fit on the data D of reg_data() (or data in partitions that stand
# for it), with the columns `cols` of reg_columns() and their scales sx,
# sz. X and Z give the names (and only the names) of the columns.
reg_fit_data <- function(D, cols, X, Z, start, control, nobs) {
  n <- D$n
  notes <- cols$notes
  al_x <- cols$al_x
  al_z <- cols$al_z
  has_mu0 <- cols$has_mu0
  icpt <- cols$icpt
  in_link <- cols$in_link
  sx <- cols$sx
  sz <- cols$sz
  wscale <- cols$wscale
  theta_user <- reg_user_start(start, X, Z, al_x, al_z, has_mu0, icpt, sx, sz)

  res <- reg_search(D, theta_user, control)
  notes <- c(notes, res$notes)
  theta <- res$theta
  if (!is.finite(res$loglik)) {
    stop("The log-likelihood is not finite at any start.", call. = FALSE)
  }
  # The Hessian for the standard errors with the exact A', which differs
  # from that of the steps only where some kappa_i >= 30 (ratio_deriv()).
  ev <- res$ev
  if (is.null(ev$hess) || ev$logk_range[2L] >= log(30)) {
    ev <- reg_pass_all(D, theta, exact = TRUE)
  }
  # The fitted values (none for data in partitions).
  pr <- if (inherits(D, "reg_parts")) NULL
        else if (is.null(D$chunks)) reg_pred(theta, D) else {
    prs <- lapply(D$chunks, reg_pred, theta = theta)
    lapply(setNames(nm = names(prs[[1L]])), function(k) {
      # (without names: the methods name them, and unlist() would take
      # seconds to paste names of 1e7 values)
      unlist(lapply(prs, function(p) rep_len(p[[k]], length(p$eta))),
             use.names = FALSE)
    })
  }

  # Map back from the scaled columns: theta = scale * theta_scaled.
  sc <- c(if (has_mu0) 1, 1 / sx, 1 / sz)
  est <- theta * sc
  if (has_mu0) est[1L] <- wrap_to_pi(est[1L])
  V <- reg_inverse(-ev$hess)
  if (is.null(V)) {
    notes <- c(notes, paste0("The observed information is not positive ",
                             "definite at the estimate: no standard errors."))
    V <- matrix(NA_real_, length(theta), length(theta))
  }
  V <- V * outer(sc, sc) / wscale
  if (res$stop %in% c("kappa0", "kappaInf", "ridge")) {
    # The supremum is at the boundary: no standard errors there.
    V[] <- NA_real_
  }
  stat <- score_stat(ev$score, ev$info)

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
  score_full[pos] <- wscale * ev$score / sc

  optima <- res$optima
  optima$loglik <- wscale * optima$loglik
  optima$coefficients <- I(lapply(optima$coefficients, function(t) {
    t <- t * sc
    if (has_mu0) t[1L] <- wrap_to_pi(t[1L])
    setNames(t, all_names[pos])
  }))
  loglik <- wscale * ev$loglik
  if (length(res$maxima) > 1L) {
    notes <- c(notes, sprintf(paste0(
      "The starts ended at %d different local maxima; the best is reported ",
      "(log-likelihood %.10g, the runner-up %.10g%s)."),
      length(res$maxima), wscale * res$maxima[1L], wscale * res$maxima[2L],
      if (is.na(res$search$subsample)) ""
      else sprintf(", on a subsample of %d", res$search$subsample)))
  }
  dg <- res$degenerate
  if (!is.null(dg)) {
    notes <- c(notes, sprintf(paste0(
      "The likelihood has no maximum: %d of the climbs ran towards ",
      "infinite concentration at one observation%s, fitted exactly while ",
      "the other kappa_i go to 0 (log-likelihood %.6g where they stopped%s, ",
      "and without bound beyond). %s (log-likelihood %.6g)%s."),
      dg$count, if (is.na(dg$obs)) "" else sprintf(" (number %d)", dg$obs),
      wscale * dg$loglik,
      if (is.na(dg$subsample)) "" else sprintf(" on a subsample of %d", dg$subsample),
      if (isTRUE(res$converged)) "The fit is the best interior maximum found"
      else "The fit is the best of the other climbs",
      loglik,
      if (isTRUE(res$converged)) ", a local maximum and not the supremum"
      else ", not a certified maximum"))
  }
  notes <- c(notes, reg_notes(reg_fit_summary(D, theta, pr), D, theta, res,
                               loglik, wscale))

  list(
    coefficients = coef_full,
    vcov = V_full,
    loglik = loglik,
    df = length(theta),
    nobs = nobs,
    fitted_mu = if (!is.null(pr)) wrap_to_pi(rep_len(pr$mu, n)),
    fitted_kappa = if (!is.null(pr)) rep_len(pr$kappa, n),
    eta = if (!is.null(pr)) rep_len(pr$eta, n),
    score = score_full,
    score_stat = stat * sqrt(wscale),
    converged = res$converged,
    iter = res$iter,
    optima = optima,
    search = res$search,
    notes = unique(notes),
    has_mu0 = has_mu0,
    degenerate = !is.null(dg),
    aliased = list(location = setNames(al_x, colnames(X)),
                   kappa = setNames(al_z, colnames(Z)))
  )
}

# Root mean square of each column, formed from the column scaled by its
# largest magnitude so that it cannot overflow.
col_rms <- function(M) {
  if (ncol(M) == 0L) return(numeric())
  m <- rms_base(col_absmax(M))
  rms_from_sums(m, colSums(sweep_cols(M, m)^2), nrow(M))
}

# The pieces of col_rms(), for columns held in parts: the largest
# magnitudes (a unit where there is none) and, from the sums of squares of
# the columns divided by them, the root mean square.
rms_base <- function(m) {
  m[!is.finite(m) | m == 0] <- 1
  m
}
rms_from_sums <- function(m, ss, n) {
  s <- m * sqrt(ss / n)
  s[!is.finite(s) | s == 0] <- 1
  s
}

sweep_cols <- function(M, s) {
  if (ncol(M) == 0L) return(M)
  M / rep(s, each = nrow(M))
}

reg_data <- function(y, X1, Z, w, offx, offz, has_mu0) {
  # Without row names, which every product with the matrices would carry
  # (and c() and range() copy) in each pass.
  rownames(X1) <- NULL
  rownames(Z) <- NULL
  y <- as.vector(y)
  r <- ncol(Z)
  kconst <- r == 1L && all(Z[, 1L] == Z[1L, 1L]) && all(offz == offz[1L])
  list(y = y, X1 = X1, Z = Z, w = w, offx = offx, offz = offz,
       has_mu0 = has_mu0, q = ncol(X1), r = r,
       p_loc = as.integer(has_mu0) + ncol(X1), kconst = kconst,
       zmax = col_absmax(Z),
       n = length(y), sw = sum(w))
}

# Above `chunk` observations the passes over the data run chunk by chunk
# (the sums are added), which bounds the memory of the temporaries.
reg_chunked <- function(D, chunk = 262144L) {
  if (D$n <= 2L * chunk) return(D)
  k <- ceiling(D$n / chunk)
  D$chunks <- lapply(split(seq_len(D$n), rep(seq_len(k), each = chunk,
                                              length.out = D$n)),
                     reg_subset, D = D)
  D
}

# The pass over all the data: reg_pass() on each chunk, added.
reg_pass_all <- function(D, theta, deriv = TRUE, exact = FALSE) {
  if (inherits(D, "reg_parts")) return(reg_parts_pass(D, theta, deriv, exact))
  if (is.null(D$chunks)) return(reg_pass(D, theta, deriv, exact))
  reg_add_passes(lapply(D$chunks, reg_pass, theta = theta, deriv = deriv,
                        exact = exact), deriv)
}

# The passes over separate chunks (or partitions) of the data, added.
reg_add_passes <- function(parts, deriv) {
  out <- list(loglik = sum(vapply(parts, function(p) p$loglik, 0)),
              logk_range = range(vapply(parts, function(p) p$logk_range,
                                        c(0, 0))),
              eta_max = max(vapply(parts, function(p) p$eta_max, 0)))
  if (!deriv || !is.finite(out$loglik)) return(out)
  for (k in c("score", "hess", "info")) {
    out[[k]] <- Reduce(`+`, lapply(parts, function(p) p[[k]]))
  }
  out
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
# Linear predictors at theta = (mu0?, beta, gamma).
reg_pred <- function(theta, D) {
  p0 <- as.integer(D$has_mu0)
  mu0 <- if (p0) theta[1L] else 0
  beta <- theta[p0 + seq_len(D$q)]
  gam <- theta[D$p_loc + seq_len(D$r)]
  eta <- if (D$q > 0L) drop(D$X1 %*% beta) + D$offx else D$offx
  logk <- if (D$kconst) D$Z[1L, 1L] * gam + D$offz[1L]
          else drop(D$Z %*% gam) + D$offz
  list(eta = eta, mu = mu0 + 2 * atan(eta), logk = logk, kappa = exp(logk))
}

# One pass over a chunk of the data at theta. Everything it returns is a
# sum over the observations of the chunk (the log-likelihood, the score,
# the observed Hessian `hess` and the expected information `info`), except
# `logk_range` and `eta_max`, combined over chunks by range() and max():
# a fit over partitions of the data adds the pieces of every chunk.
# deriv = FALSE gives the log-likelihood alone. `exact` asks for the exact
# A' (for the standard errors) instead of the cheaper form of the steps.
reg_pass <- function(D, theta, deriv = TRUE, exact = FALSE) {
  pr <- reg_pred(theta, D)
  kappa <- pr$kappa
  eta <- pr$eta
  d <- D$y - pr$mu
  sh <- sin(d / 2)
  sh2 <- sh * sh
  lbi <- log_bessel_i0(kappa)
  w <- D$w
  ll <- sum(w * (-2 * kappa * sh2 - (log(2 * pi) + lbi)))
  out <- list(loglik = if (is.finite(ll)) ll else -Inf,
              logk_range = c(min(pr$logk), max(pr$logk)),
              eta_max = if (length(eta)) max(abs(eta)) else 0)
  if (!deriv || !is.finite(ll)) return(out)

  n <- D$n
  p0 <- as.integer(D$has_mu0)
  # kappa = exp(log kappa) is finite and >= 0 here (the log-likelihood is
  # finite): the kernel of A(kappa) directly, without the checks of
  # bessel_ratio(), which cost eight times the kernel.
  A <- .Call(A_PCF, kappa, 2)
  cmA <- one_minus_ratio(kappa, A) - 2 * sh2          # cos d - A
  ap <- ratio_deriv(kappa, A, exact)
  g <- 2 / (1 + eta * eta)
  a1 <- w * kappa * sin(d)                            # w dl/dmu
  b1 <- rep_len(w * kappa * cmA, n)                   # w dl/ds
  J <- if (D$q > 0L) D$X1 * g else matrix(0, n, 0L)
  if (p0) J <- cbind(1, J)
  Zm <- D$Z
  out$score <- c(if (ncol(J)) drop(crossprod(J, a1)), drop(crossprod(Zm, b1)))

  # Observed Hessian.  With J_beta = X1 g, the term of d2mu/deta2 is
  # J_beta' diag(-eta w dl/dmu) J_beta, so the location block is one
  # weighted cross product; the row of mu0 (where d2mu = 0) is replaced.
  # The expected information is block diagonal: J' diag(w kappa A) J and
  # Z' diag(w kappa^2 A') Z.
  c1 <- rep_len(-w * kappa * (1 - 2 * sh2), n)        # w d2l/dmu2
  p <- D$p_loc + D$r
  il <- seq_len(D$p_loc)
  ig <- D$p_loc + seq_len(D$r)
  H <- info <- matrix(0, p, p)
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
    info[il, il] <- crossprod(J, J * rep_len(w * kappa * A, n))
  }
  wk2 <- rep_len(w * kappa * kappa * ap, n)
  H[ig, ig] <- crossprod(Zm, Zm * (b1 - wk2))
  info[ig, ig] <- crossprod(Zm, Zm * wk2)
  out$hess <- H
  out$info <- info
  out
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

# A'(kappa). The iterations only need a direction and take a cheap form
# from A = A(kappa): the identity A' = 1 - A^2 - A / kappa below
# kappa = 1000 (relative error up to 1.4e-13 below 30 and 2.9e-10 up to
# 1000, measured against mpmath), and from 1000 on the derivative of the
# expansion above (relative error below 1e-16). `exact` (the information
# behind the standard errors) keeps the identity below 30, where its error
# is far below anything a standard error shows, and takes aprime_exact()
# from 30 on (aprime_exact() at every kappa costs more than a whole
# pass over the data).
ratio_deriv <- function(kappa, A, exact = FALSE) {
  out <- 1 - A * A - A / kappa
  if (exact) {
    hi <- kappa >= 30
    if (any(hi)) out[hi] <- aprime_exact(kappa[hi], 2)
    out[kappa == 0] <- 0.5
    return(out)
  }
  out[kappa == 0] <- 0.5
  big <- kappa >= 1000
  if (any(big)) {
    u <- 1 / kappa[big]
    out[big] <- u * u * (1 / 2 + u * (1 / 4 + u * (3 / 8 + u * (25 / 32 +
                u * (65 / 32 + u * 3219 / 512)))))
  }
  out
}

# The Cholesky factor of a symmetric matrix, NULL where it is not finite or
# not positive definite; and the solution of R'R x = b from it.
chol_or_null <- function(M) {
  if (!all(is.finite(M))) return(NULL)
  tryCatch(chol.default(M), error = function(e) NULL)
}
chol_solve <- function(R, b) {
  backsolve(R, backsolve(R, b, transpose = TRUE))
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
reg_solve <- function(M, b, R = chol_or_null(M)) {
  if (!is.null(R)) {
    x <- chol_solve(R, b)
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
# Newton steps on the observed information where it is positive definite
# (then the step is an ascent direction), Fisher scoring elsewhere, with
# step halving. A climb is converged only where the score statistic is
# below the tolerance and the observed information is positive definite
# (a local maximum); a stationary point where it is not is a "saddle".
# Further stops: kappa tending to 0 or infinity, and a "ridge", a slope
# growing without bound (scaled slope above 1e6: the mean direction is a
# step there, and the log-likelihood still rises towards its limit).

reg_climb <- function(theta, D, control, maxit = control$maxit, ev = NULL) {
  if (is.null(ev)) ev <- reg_pass_all(D, theta)
  if (!is.finite(ev$loglik)) {
    return(list(theta = theta, loglik = -Inf, converged = FALSE, iter = 0L,
                stop = "start", ev = NULL))
  }
  converged <- FALSE
  why <- "maxit"
  it <- 0L
  ig <- D$p_loc + seq_len(D$r)
  ib <- as.integer(D$has_mu0) + seq_len(D$q)
  zmax <- max(D$zmax, 0)
  for (it in seq_len(maxit)) {
    negH <- -ev$hess
    R <- chol_or_null(negH)
    use_obs <- !is.null(R)
    # One solve gives both the step M^-1 U and the score statistic
    # sqrt(U' M^-1 U) (as score_stat() forms it).
    step <- tryCatch(if (use_obs) reg_solve(negH, ev$score, R)
                     else reg_solve(ev$info, ev$score),
                     error = function(e) rep(NA_real_, length(ev$score)))
    stat <- sqrt(max(sum(ev$score * step), 0))
    if (!is.finite(stat)) { why <- "nonfinite"; break }
    # Limits where the supremum is at the boundary: kappa -> 0 (where the
    # score vanishes like kappa, so the test comes before the tolerance),
    # kappa -> infinity, and a diverging slope.
    if (ev$logk_range[2L] < log(1e-10)) { why <- "kappa0"; break }
    if (ev$logk_range[2L] > log(1e15)) { why <- "kappaInf"; break }
    if (length(ib) && max(abs(theta[ib])) > 1e6) { why <- "ridge"; break }
    if (stat < control$tol) {
      converged <- use_obs
      why <- if (use_obs) "tol" else "saddle"
      break
    }
    # Cap the change of log kappa per step (exp(logk) must stay finite).
    big <- max(abs(step[ig]) * zmax, 0)
    if (is.finite(big) && big > 5) step <- step * (5 / big)
    t <- 1
    ok <- FALSE
    floor_ll <- ev$loglik - 1e-13 * abs(ev$loglik)
    for (h in 0:40) {
      cand <- theta + t * step
      # The full step is usually taken: its pass carries the derivatives.
      ev_c <- reg_pass_all(D, cand, deriv = h == 0L)
      if (is.finite(ev_c$loglik) && ev_c$loglik >= floor_ll) {
        ok <- TRUE
        break
      }
      t <- t / 2
    }
    if (!ok) {
      converged <- use_obs && stat < 1e-6
      why <- "halving"
      break
    }
    if (is.null(ev_c$score)) ev_c <- reg_pass_all(D, cand)
    gain <- ev_c$loglik - ev$loglik
    theta <- cand
    ev <- ev_c
    # A step that no longer changes the log-likelihood nor the parameters
    # is the rounding floor.
    if (gain <= 1e-15 * abs(ev$loglik) &&
        max(abs(t * step)) <= 1e-12 * max(1, abs(theta))) {
      pd <- !is.null(chol_or_null(-ev$hess))
      converged <- pd && score_stat(ev$score, ev$info) < 1e-6
      why <- "floor"
      break
    }
  }
  list(theta = theta, loglik = ev$loglik, converged = converged, iter = it,
       stop = why, ev = ev)
}

# Short climbs from many starts at once: the steps of reg_climb() (Newton
# on the observed information where it is positive definite, Fisher
# scoring elsewhere, the change of log kappa capped, step halving and the
# same stops) for the columns of Theta, one start each, with the passes
# over the data as operations on n x K arrays and the K small systems
# solved together (batch_chol_solve()). The screening of the global search
# climbs a few hundred starts a few steps each, where a pass of
# reg_pass() per start and step would cost mostly the interpreter.
# Returns, per start, the point reached, its log-likelihood and the steps.
reg_climb_batch <- function(Theta, D, control, maxit = 4L) {
  K <- ncol(Theta)
  P <- reg_batch_design(D)
  ib <- as.integer(D$has_mu0) + seq_len(D$q)
  ig <- D$p_loc + seq_len(D$r)
  zmax <- max(D$zmax, 0)
  # The derivatives at the points of the active starts come with their
  # log-likelihood: from the first pass, then from the pass of the full
  # steps (where a step is halved, from a pass at the point taken).
  ev <- reg_pass_batch(D, P, Theta, deriv = maxit > 0L)
  ll <- ev$loglik
  iter <- integer(K)
  active <- which(is.finite(ll))
  ev <- reg_batch_cols(ev, active)
  for (it in seq_len(maxit)) {
    if (!length(active)) break
    iter[active] <- it
    U <- ev$score
    step <- reg_batch_steps(ev)
    stat <- sqrt(pmax(colSums(U * step), 0))
    stop_now <- !is.finite(stat) | ev$logk_max < log(1e-10) |
      ev$logk_max > log(1e15) | stat < control$tol
    if (length(ib)) {
      stop_now <- stop_now |
        apply(abs(Theta[ib, active, drop = FALSE]), 2L, max) > 1e6
    }
    go <- which(!stop_now)
    active <- active[go]
    if (!length(active)) break
    step <- step[, go, drop = FALSE]
    big <- if (length(ig)) {
      apply(abs(step[ig, , drop = FALSE]), 2L, max) * zmax
    } else rep(0, length(go))
    cap <- is.finite(big) & big > 5
    step[, cap] <- step[, cap, drop = FALSE] * rep(5 / big[cap], each = nrow(step))
    l0 <- ll[active]
    floor_ll <- l0 - 1e-13 * abs(l0)
    t <- rep(1, length(active))
    done <- rep(FALSE, length(active))
    more <- it < maxit
    ev_full <- NULL
    for (h in 0:40) {
      pend <- which(!done)
      if (!length(pend)) break
      cand <- Theta[, active[pend], drop = FALSE] +
        step[, pend, drop = FALSE] * rep(t[pend], each = nrow(step))
      evc <- reg_pass_batch(D, P, cand, deriv = more && h == 0L)
      if (h == 0L) ev_full <- evc
      lc <- evc$loglik
      okc <- is.finite(lc) & lc >= floor_ll[pend]
      acc <- pend[okc]
      Theta[, active[acc]] <- cand[, okc]
      ll[active[acc]] <- lc[okc]
      done[acc] <- TRUE
      t[pend[!okc]] <- t[pend[!okc]] / 2
    }
    # Failed halvings stop; so does a step at the rounding floor.
    gain <- ll[active] - l0
    tiny <- vapply(seq_along(active), function(k) {
      max(abs(t[k] * step[, k])) <= 1e-12 * max(1, abs(Theta[, active[k]]))
    }, NA)
    keep <- which(done & !(gain <= 1e-15 * abs(ll[active]) & tiny))
    if (!more) {
      active <- active[keep]
      break
    }
    # Derivatives for the next step: from the full steps' pass, and a pass
    # at the points reached by a halved step.
    whole <- keep[t[keep] == 1]
    halved <- keep[t[keep] < 1]
    evn <- reg_batch_cols(ev_full, whole)
    if (length(halved)) {
      evh <- reg_pass_batch(D, P, Theta[, active[halved], drop = FALSE])
      evn <- reg_batch_join(evn, evh)
    }
    active <- active[c(whole, halved)]
    ev <- evn
  }
  ll[!is.finite(ll)] <- -Inf
  list(theta = Theta, loglik = ll, iter = iter)
}

# The columns `idx` of the passes of a batch, and two batches side by side.
reg_batch_cols <- function(ev, idx) {
  out <- list(loglik = ev$loglik[idx])
  if (!is.null(ev$score)) {
    out$logk_max <- ev$logk_max[idx]
    out$score <- ev$score[, idx, drop = FALSE]
    out$hess <- ev$hess[, , idx, drop = FALSE]
    out$info <- ev$info[, , idx, drop = FALSE]
  }
  out
}
reg_batch_join <- function(a, b) {
  p <- nrow(a$score)
  k <- length(a$loglik) + length(b$loglik)
  list(loglik = c(a$loglik, b$loglik), logk_max = c(a$logk_max, b$logk_max),
       score = cbind(a$score, b$score),
       hess = array(c(a$hess, b$hess), c(p, p, k)),
       info = array(c(a$info, b$info), c(p, p, k)))
}

# The steps of reg_climb() for a batch: M^-1 U with M the observed
# information where it is positive definite, else the expected one.
reg_batch_steps <- function(ev) {
  s <- batch_chol_solve(-ev$hess, ev$score)
  step <- s$x
  fis <- which(!s$ok)
  if (length(fis)) {
    s2 <- batch_chol_solve(ev$info[, , fis, drop = FALSE],
                           ev$score[, fis, drop = FALSE])
    step[, fis] <- s2$x
    for (k in fis[!s2$ok]) {
      step[, k] <- tryCatch(reg_solve(ev$info[, , k], ev$score[, k]),
                            error = function(e) rep(NA_real_, nrow(step)))
    }
  }
  step
}

# Cholesky solves of K symmetric p x p systems M[, , k] x = b[, k] at once
# (loops over the dimension, vectors over the systems), with `ok` FALSE
# where M[, , k] is not positive definite (a pivot not positive, as
# chol() decides) or the solution is not finite.
batch_chol_solve <- function(M, b) {
  p <- dim(M)[1L]
  K <- dim(M)[3L]
  L <- array(0, c(p, p, K))
  ok <- rep(TRUE, K)
  for (j in seq_len(p)) {
    s <- M[j, j, ]
    for (k in seq_len(j - 1L)) s <- s - L[j, k, ]^2
    ok <- ok & is.finite(s) & s > 0
    d <- sqrt(pmax(s, 0))
    L[j, j, ] <- d
    for (i in seq_len(p - j) + j) {
      s2 <- M[i, j, ]
      for (k in seq_len(j - 1L)) s2 <- s2 - L[i, k, ] * L[j, k, ]
      L[i, j, ] <- s2 / d
    }
  }
  z <- b
  for (i in seq_len(p)) {
    s <- b[i, ]
    for (k in seq_len(i - 1L)) s <- s - L[i, k, ] * z[k, ]
    z[i, ] <- s / L[i, i, ]
  }
  x <- z
  for (i in rev(seq_len(p))) {
    s <- z[i, ]
    for (k in seq_len(p - i) + i) s <- s - L[k, i, ] * x[k, ]
    x[i, ] <- s / L[i, i, ]
  }
  list(x = x, ok = ok & colSums(!is.finite(x)) == 0L)
}

# The products of columns that the batched Hessians need: of X1 with
# itself and with Z, and of Z with itself, and where each pair goes.
reg_batch_design <- function(D) {
  pairs <- function(q) {
    if (!q) return(matrix(0L, 0L, 2L))
    g <- which(upper.tri(diag(q), diag = TRUE), arr.ind = TRUE)
    g[order(g[, 1L], g[, 2L]), , drop = FALSE]
  }
  px <- pairs(D$q)
  pz <- pairs(D$r)
  pxz <- as.matrix(expand.grid(seq_len(D$q), seq_len(D$r)))
  list(px = px, pz = pz, pxz = pxz,
       XX = D$X1[, px[, 1L], drop = FALSE] * D$X1[, px[, 2L], drop = FALSE],
       ZZ = D$Z[, pz[, 1L], drop = FALSE] * D$Z[, pz[, 2L], drop = FALSE],
       XZ = D$X1[, pxz[, 1L], drop = FALSE] * D$Z[, pxz[, 2L], drop = FALSE])
}

# reg_pass() for the columns of Theta at once: the log-likelihoods, the
# largest log kappa_i, and with `deriv` the scores (p x K), the observed
# Hessians and expected informations (p x p x K).
reg_pass_batch <- function(D, P, Theta, deriv = TRUE) {
  n <- D$n
  K <- ncol(Theta)
  p0 <- as.integer(D$has_mu0)
  q <- D$q
  r <- D$r
  B <- Theta[p0 + seq_len(q), , drop = FALSE]
  G <- Theta[D$p_loc + seq_len(r), , drop = FALSE]
  ETA <- if (q) D$X1 %*% B + D$offx else matrix(D$offx, n, K)
  # With a constant concentration the Bessel functions are taken once per
  # start.
  kc <- if (D$kconst) exp(D$Z[1L, 1L] * G[1L, ] + D$offz[1L])
  if (D$kconst) {
    KAP <- matrix(rep(kc, each = n), n, K)
  } else {
    LOGK <- D$Z %*% G + D$offz
    KAP <- exp(LOGK)
  }
  DD <- D$y - 2 * atan(ETA)
  if (p0) DD <- DD - rep(Theta[1L, ], each = n)
  SH2 <- sin(DD / 2)^2
  w <- D$w
  LBI <- if (D$kconst) rep(log_bessel_i0(kc), each = n) else log_bessel_i0(KAP)
  ll <- colSums(w * (-2 * KAP * SH2 - (log(2 * pi) + LBI)))
  ll[!is.finite(ll)] <- -Inf
  out <- list(loglik = ll)
  if (!deriv) return(out)
  out$logk_max <- if (D$kconst) log(kc) else apply(LOGK, 2L, max)
  kv <- if (D$kconst) kc else as.vector(KAP)
  A <- .Call(A_PCF, kv, 2)
  OMA <- one_minus_ratio(kv, A)
  AP <- ratio_deriv(kv, A)
  if (D$kconst) {
    A <- rep(A, each = n)
    OMA <- rep(OMA, each = n)
    AP <- rep(AP, each = n)
  }
  CMA <- OMA - 2 * SH2
  GD <- 2 / (1 + ETA * ETA)
  A1 <- w * KAP * sin(DD)
  B1 <- w * KAP * CMA
  C1 <- -w * KAP * (1 - 2 * SH2)
  WKA <- w * KAP * A
  WK2 <- w * KAP * KAP * AP
  p <- D$p_loc + r
  ib <- p0 + seq_len(q)
  ig <- D$p_loc + seq_len(r)
  H <- info <- array(0, c(p, p, K))
  U <- matrix(0, p, K)
  put <- function(arr, i, j, v) {
    arr[cbind(i, j, rep(seq_len(K), each = length(i)))] <- v
    arr[cbind(j, i, rep(seq_len(K), each = length(i)))] <- v
    arr
  }
  if (p0) {
    U[1L, ] <- colSums(A1)
    H <- put(H, 1L, 1L, colSums(C1))
    info <- put(info, 1L, 1L, colSums(WKA))
    H <- put(H, rep(1L, r), ig, crossprod(D$Z, A1))
  }
  if (q) {
    GA1 <- GD * A1
    U[ib, ] <- crossprod(D$X1, GA1)
    H <- put(H, ib[P$px[, 1L]], ib[P$px[, 2L]],
             crossprod(P$XX, GD * GD * (C1 - ETA * A1)))
    info <- put(info, ib[P$px[, 1L]], ib[P$px[, 2L]],
                crossprod(P$XX, GD * GD * WKA))
    H <- put(H, ib[P$pxz[, 1L]], ig[P$pxz[, 2L]], crossprod(P$XZ, GA1))
    if (p0) {
      H <- put(H, rep(1L, q), ib, crossprod(D$X1, GD * C1))
      info <- put(info, rep(1L, q), ib, crossprod(D$X1, GD * WKA))
    }
  }
  U[ig, ] <- crossprod(D$Z, B1)
  H <- put(H, ig[P$pz[, 1L]], ig[P$pz[, 2L]], crossprod(P$ZZ, B1 - WK2))
  info <- put(info, ig[P$pz[, 1L]], ig[P$pz[, 2L]], crossprod(P$ZZ, WK2))
  out$score <- U
  out$hess <- H
  out$info <- info
  out
}

# From a stationary point that is not a maximum, a step along the
# direction of positive curvature of the log-likelihood, then a new climb;
# up to three times.
reg_escape <- function(res, D, control) {
  for (k in 1:3) {
    if (res$converged || is.null(res$ev) ||
        !identical(res$stop, "saddle") && !identical(res$stop, "halving")) break
    e <- tryCatch(eigen(res$ev$hess, symmetric = TRUE),
                  error = function(e) NULL)
    if (is.null(e) || !(e$values[1L] > 1e-10 * max(abs(e$values)))) break
    v <- e$vectors[, 1L]
    moved <- FALSE
    for (s in c(0.01, 0.1, 1)) {
      for (sg in c(1, -1)) {
        cand <- res$theta + sg * s * v
        if (reg_pass_all(D, cand, deriv = FALSE)$loglik > res$loglik) {
          r2 <- reg_climb(cand, D, control)
          r2$iter <- r2$iter + res$iter
          res <- r2
          moved <- TRUE
          break
        }
      }
      if (moved) break
    }
    if (!moved) break
  }
  res
}

col_absmax <- function(M) {
  if (ncol(M) == 0L) return(numeric())
  apply(abs(M), 2L, max)
}

# ---------------------------------------------------------------------------
# The global search. The location log-likelihood has several maxima (a fit
# near mu0 + pi with small slopes mimics one with steep slopes) and ridges.
# Candidates for the location (see reg_candidates()) are ranked by the
# profile criterion at constant kappa, the mean resultant length of
# y - 2 atan(eta); the best `n_short` (all of them in small samples, whose
# likelihood has the most maxima) are climbed a few steps, and the best
# `n_full` distinct ones of those, with the start at beta = 0 and the
# user's start, to convergence. With more than control$screen_n
# observations all this runs on an evenly spread subsample, and the best
# optima are then polished on the whole sample.
reg_search <- function(D, theta_user, control,
                       n_short = if (D$n <= 500L) 1000L
                                 else if (D$n <= 2000L) 48L else 24L,
                       n_full = if (D$n <= 2000L) 48L else 4L) {
  n <- D$n
  Ds <- D
  # Data in partitions are always screened: on a sample drawn across them.
  screened <- n > control$screen_n || inherits(D, "reg_parts")
  if (screened) {
    Ds <- if (inherits(D, "reg_parts")) reg_parts_sample(D, control$screen_n)
          else reg_subset(D, reg_spread(n, control$screen_n))
  }
  # A bar for the long searches, those on a subsample of a large sample:
  # a step for the screening of the candidates, one per climb and one per
  # polish on the whole sample.
  pb <- progress_start(
    4L + (!is.null(theta_user)) + (if (control$starts && Ds$q > 0L) n_full else 0L),
    "vm_reg search", if (screened) control$progress else FALSE)
  on.exit(pb$done(), add = TRUE)
  starts <- list(zero = reg_start_zero(Ds))
  full <- list()
  if (control$starts && Ds$q > 0L) {
    # The candidates only have to land in the right basin: 5000
    # observations do.
    Dg <- if (Ds$n > 5000L) reg_subset(Ds, reg_spread(Ds$n, 5000L)) else Ds
    cands <- reg_candidates(Dg, control, n_short)
    sb <- reg_climb_batch(do.call(cbind, unname(cands)), Dg, control, maxit = 4L)
    ll <- sb$loglik
    short <- lapply(seq_along(cands), function(k) {
      list(theta = sb$theta[, k], loglik = ll[k], iter = sb$iter[k])
    })
    ord <- order(ll, decreasing = TRUE)
    keep <- integer()
    for (i in ord) {
      if (!is.finite(ll[i]) || length(keep) >= n_full) break
      if (!length(keep) || all(abs(ll[keep] - ll[i]) > 1e-8 * max(1, abs(ll[i])))) {
        keep <- c(keep, i)
      }
    }
    full <- short[keep]
    names(full) <- names(cands)[keep]
  }
  if (!is.null(theta_user)) starts$user <- theta_user
  # The candidates' climbs get 30 steps (a climb along a ridge or towards
  # kappa = 0 would use them all); the best of all is then continued.
  pb$tick()
  climbs <- c(lapply(starts, function(th) {
                r <- reg_escape(reg_climb(th, Ds, control), Ds, control)
                pb$tick()
                r
              }),
              lapply(full, function(r) {
                r2 <- reg_climb(r$theta, Ds, control,
                                maxit = min(30L, control$maxit))
                r2$iter <- r2$iter + r$iter
                r2 <- reg_escape(r2, Ds, control)
                pb$tick()
                r2
              }))
  ll <- vapply(climbs, function(r) r$loglik, 0)
  # The best climb is continued where it ran out of steps; a climb that
  # heads for infinite concentration at one observation (the likelihood's
  # unbounded direction) is no candidate for the fit while some other
  # climb reached an interior maximum.
  degen <- vapply(climbs, reg_degenerate, NA, D = Ds)
  rank_ll <- function() {
    order(ifelse(degen & any(!degen & is.finite(ll)), -Inf, ll), ll,
          decreasing = TRUE)
  }
  b <- rank_ll()[1L]
  if (length(b) && !is.na(b) && identical(climbs[[b]]$stop, "maxit")) {
    r2 <- reg_climb(climbs[[b]]$theta, Ds, control)
    r2$iter <- r2$iter + climbs[[b]]$iter
    climbs[[b]] <- r2
    ll[b] <- r2$loglik
    degen[b] <- reg_degenerate(r2, Ds)
  }
  ord <- rank_ll()
  if (screened) {
    # Polish the best optimum on the whole sample, and the runner-up too
    # where it is close (its ranking on the subsample is then uncertain).
    top <- ord[1L]
    gap <- ll[ord[1L]] - ll[ord[-1L]]
    second <- ord[-1L][is.finite(gap) & gap > 1e-6 * max(1, abs(ll[ord[1L]]))]
    if (length(second) &&
        ll[ord[1L]] - ll[second[1L]] < 2 + 0.01 * abs(ll[ord[1L]])) {
      top <- c(top, second[1L])
    }
    if (degen[top[1L]]) top <- top[1L]
    pol <- lapply(climbs[top], function(r) {
      r <- reg_escape(reg_climb(r$theta, D, control), D, control)
      pb$tick()
      r
    })
    llp <- vapply(pol, function(r) r$loglik, 0)
    dp <- vapply(pol, reg_degenerate, NA, D = D)
    if (any(!dp & is.finite(llp))) llp[dp] <- -Inf
    final <- pol[[which.max(llp)]]
  } else {
    final <- climbs[[ord[1L]]]
  }
  optima <- data.frame(start = names(climbs), loglik = ll,
                       converged = vapply(climbs, function(r) r$converged, NA),
                       iterations = vapply(climbs, function(r) r$iter, 0L),
                       stop = vapply(climbs, function(r) r$stop, ""),
                       stringsAsFactors = FALSE, row.names = NULL)
  optima$coefficients <- I(lapply(climbs, function(r) r$theta))

  notes <- character()
  # Different maxima: distinct log-likelihoods among the climbs that ended
  # at a local maximum.
  conv <- optima$converged & is.finite(ll)
  tol_ll <- 1e-6 * max(1, abs(max(ll)))
  lv <- sort(unique(ll[conv]), decreasing = TRUE)
  if (length(lv) > 1L) {
    lv <- lv[c(TRUE, diff(lv) < -tol_ll)]
  }
  ridge <- identical(final$stop, "ridge") ||
    !final$converged && D$q > 0L &&
    max(abs(final$theta[as.integer(D$has_mu0) + seq_len(D$q)])) > 1e3
  if (ridge) {
    final$converged <- FALSE
    final$stop <- "ridge"
    notes <- c(notes, paste0(
      "The log-likelihood rises along a ridge where a location slope ",
      "diverges (the mean direction becomes a step, as with separation in ",
      "glm): the finite point reached is reported, with no standard errors."))
  } else if (!final$converged) {
    notes <- c(notes, switch(final$stop,
      kappa0 = paste0("kappa_hat tends to 0: the responses are uniform about ",
                      "any mean direction and the location is not identified."),
      kappaInf = paste0("kappa_hat exceeds 1e15: the model fits the angles ",
                        "exactly and the concentration is infinite."),
      saddle = paste0("The search ended at a stationary point where the ",
                      "observed information is not positive definite (not ",
                      "a local maximum): the estimate is not certified."),
      sprintf(paste0("The iterations did not converge (%s, %d iterations): ",
                     "the estimate is not certified as a maximum."),
              final$stop, final$iter)))
  }
  # The climbs towards infinite concentration that the fit set aside: the
  # highest log-likelihood reached and the observation that takes the
  # concentration (numbered in the data as fitted, where known).
  # (log-likelihoods of the climbs, on the subsample where screened)
  off <- degen & is.finite(ll) & !reg_degenerate(final, D) &
    ll > suppressWarnings(max(ll[!degen & is.finite(ll)]))
  degenerate <- NULL
  if (any(off)) {
    k <- which(off)[which.max(ll[off])]
    obs <- NA_integer_
    if (!inherits(D, "reg_parts")) {
      obs <- which.max(rep_len(reg_pred(climbs[[k]]$theta, Ds)$logk, Ds$n))
      if (screened) obs <- reg_spread(n, control$screen_n)[obs]
    }
    degenerate <- list(count = sum(off), loglik = ll[k], obs = obs,
                       subsample = if (screened) Ds$n else NA_integer_)
  }
  list(theta = final$theta, loglik = final$loglik, ev = final$ev,
       degenerate = degenerate,
       converged = final$converged, iter = final$iter, stop = final$stop,
       optima = optima, notes = notes, maxima = if (isTRUE(final$converged)) lv else numeric(),
       search = list(candidates = if (control$starts) length(ll) else 0L,
                     subsample = if (screened) Ds$n else NA_integer_))
}

# Whether a climb on the data D was heading for infinite concentration
# rather than a maximum: stopped at kappa_hat > 1e15, or unconverged with
# some kappa_i beyond 1e10 or with one observation carrying more than 90%
# of the information on the concentration coefficients (its leverage in
# reg_kappa_leverage(); for data held in partitions not examined).
reg_degenerate <- function(r, D) {
  if (isTRUE(r$converged)) return(FALSE)
  if (identical(r$stop, "kappaInf") ||
      !is.null(r$ev) && isTRUE(r$ev$logk_range[2L] > log(1e10))) {
    return(TRUE)
  }
  if (inherits(D, "reg_parts") || D$r < 2L || !is.finite(r$loglik)) {
    return(FALSE)
  }
  lev <- reg_kappa_leverage(D$Z, D$w, rep_len(reg_pred(r$theta, D)$kappa, D$n))
  length(lev) > 0L && max(lev) > 0.9
}

# An evenly spread subset of m of 1..n.
reg_spread <- function(n, m) unique(round(seq(1, n, length.out = m)))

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

# gamma making log kappa_i as close as possible to log(k0) (least squares),
# a column for each k0: the fit is linear in log(k0), so one solve on the
# constant and the offset serves them all.
gamma_start <- function(D, k0) {
  g <- qr.coef(qr(D$Z), cbind(rep(1, D$n), D$offz))
  g[is.na(g)] <- 0
  unname(outer(g[, 1L], log(k0)) - g[, 2L])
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
  c(th_loc, drop(gamma_start(D, kappa_start(rho))))
}

# Candidate starts for the global search, as full parameter vectors, the
# best `keep` by the profile criterion at constant kappa (the mean
# resultant length of y - 2 atan(eta) with mu0, the sum of
# cos(y - 2 atan(eta)) without).
#  * A grid of `control$grid` angles c: the slopes from a weighted least
#    squares fit of tan((y - c) / 2) on the covariates (the link inverted
#    about mu0 = c; without mu0 the intercept inside the link is held at
#    tan(c / 2)), with weights 1 / (1 + t^2) and 1 / (1 + t^2)^2 that
#    discount the angles near c + pi, where t is unbounded, and each
#    slope vector at the scales 1/2, 1, 2 and 8 (steep fits, near a step).
#  * control$restarts spread slopes, quasi-random normal with standard deviations
#    1/2 to 16 over sqrt(q) (the columns have unit root mean square, so
#    these are scaled to the covariates' spread).
reg_candidates <- function(D, control, keep = 24L) {
  w <- D$w
  q <- D$q
  X1 <- D$X1
  ic <- integer()
  if (!D$has_mu0) {
    ic <- which(apply(X1, 2L, function(v) all(v == v[1L])))[1L]
    if (is.na(ic)) ic <- integer()
  }
  cgrid <- if (D$has_mu0 || length(ic)) {
    -pi + 2 * pi * (seq_len(control$grid) - 0.5) / control$grid
  } else 0
  free <- setdiff(seq_len(q), ic)
  Xf <- X1[, free, drop = FALSE]
  B <- NULL
  for (cc in cgrid) {
    base <- rep(0, q)
    if (D$has_mu0) {
      t <- tan(wrap_to_pi(D$y - cc) / 2)
      target <- t - D$offx
    } else {
      t <- tan(wrap_to_pi(D$y) / 2)
      target <- t - D$offx
      if (length(ic)) {
        base[ic] <- tan(cc / 2) / X1[1L, ic]
        target <- target - tan(cc / 2)
      }
    }
    t2 <- 1 + pmin(t * t, 1e300)
    for (a in 1:2) {
      v <- w / t2^a
      b <- if (length(free)) {
        M <- crossprod(Xf, Xf * v)
        diag(M) <- diag(M) + 1e-8 * max(diag(M), 1e-300)
        tryCatch(reg_solve(M, drop(crossprod(Xf, v * target))),
                 error = function(e) rep(0, length(free)))
      } else numeric()
      for (s in c(0.5, 1, 2, 8)) {
        bb <- base
        bb[free] <- s * b
        B <- cbind(B, bb)
      }
    }
  }
  if (length(ic)) {
    # Without mu0, also the fit with a free intercept inside the link.
    t <- tan(wrap_to_pi(D$y) / 2)
    v <- w / (1 + pmin(t * t, 1e300))
    M <- crossprod(X1, X1 * v)
    diag(M) <- diag(M) + 1e-8 * max(diag(M), 1e-300)
    b <- tryCatch(reg_solve(M, drop(crossprod(X1, v * (t - D$offx)))),
                  error = function(e) rep(0, q))
    B <- cbind(B, 0.5 * b, b, 2 * b)
  }
  nr <- control$restarts
  if (nr > 0L) {
    sds <- rep_len(c(0.5, 1, 2, 4, 16), nr) / sqrt(q)
    # Quasi-random normal deviates (an additive recurrence per coordinate),
    # so that the fit is reproducible and leaves the random number stream
    # alone.
    al <- (sqrt(seq_len(q) + 1) * 1.6180339887498949) %% 1
    u <- (0.5 + outer(al, seq_len(nr))) %% 1
    B <- cbind(B, stats::qnorm(u) * rep(sds, each = q))
  }
  B <- B[, colSums(!is.finite(B)) == 0L, drop = FALSE]
  E <- X1 %*% B + D$offx
  A <- D$y - 2 * atan(E)
  C <- colSums(w * cos(A))
  S <- colSums(w * sin(A))
  crit <- if (D$has_mu0) sqrt(C * C + S * S) else C
  ord <- order(crit, decreasing = TRUE)
  ord <- ord[!duplicated(signif(crit[ord], 10))][seq_len(min(keep, length(ord)))]
  ord <- ord[!is.na(ord)]
  k0 <- vapply(ord, function(k) kappa_start(max(crit[k], 0) / sum(w)), 0)
  gam <- gamma_start(D, k0)
  out <- lapply(seq_along(ord), function(i) {
    k <- ord[i]
    c(if (D$has_mu0) atan2(S[k], C[k]), B[, k], gam[, i])
  })
  names(out) <- paste0(ifelse(ord <= length(cgrid) * 8L, "grid", "random"),
                       ord)
  out
}

# What the notes need of the fitted values at the optimum: the numbers of
# observations at the edge of the link and with kappa near 0, and the
# range of kappa. For data in partitions, summed over them.
reg_fit_summary <- function(D, theta, pr = reg_pred(theta, D)) {
  if (inherits(D, "reg_parts")) return(reg_parts_summary(D, theta))
  kap <- rep_len(pr$kappa, D$n)
  eta <- rep_len(pr$eta, D$n)
  small <- kap < 1e-3 & D$w > 0
  list(nbig = sum(abs(eta) > 100 & D$w > 0), nsmall = sum(small),
       kmax = max(kap), kmin_small = if (any(small)) min(kap[small]) else Inf)
}

# Notes on the fit at its optimum.
reg_notes <- function(sm, D, theta, res, loglik, wscale) {
  notes <- character()
  nbig <- sm$nbig
  if (nbig > 0L) {
    notes <- c(notes, sprintf(paste0(
      "For %d observation(s) |eta| > 100: the fitted mean direction is ",
      "within 0.02 rad of %s, at the edge of the link, where the ",
      "location coefficients are weakly determined (separation)."),
      nbig, if (D$has_mu0) "mu0 + pi" else "+-pi"))
  }
  if (sm$kmax > 1e8 && !identical(res$stop, "kappaInf")) {
    notes <- c(notes, sprintf(paste0(
      "kappa_hat reaches %.3g (above 1e8): the angles lie almost on the ",
      "fitted curve, and rounding of the data matters at this scale."),
      sm$kmax))
  }
  # Is the fit distinguishable from the uniform distribution?
  l_unif <- -wscale * D$sw * log(2 * pi)
  lr <- 2 * (loglik - l_unif)
  df <- length(theta)
  p_unif <- pchisq(lr, df, lower.tail = FALSE)
  if (is.finite(lr) && p_unif > 0.05) {
    notes <- c(notes, sprintf(paste0(
      "The fit is not distinguishable from the uniform distribution ",
      "(likelihood-ratio test: LR = %.3g on %d df, p = %.3g): the responses ",
      "are nearly uniform and the location is poorly identified."),
      lr, df, p_unif))
  }
  nsmall <- sm$nsmall
  if (nsmall > 0L && !identical(res$stop, "kappa0")) {
    notes <- c(notes, sprintf(paste0(
      "kappa_hat is near 0 for %d observation(s) (min %.3g): their mean ",
      "direction is not identified."), nsmall, sm$kmin_small))
  }
  notes
}

# ---- Regression over partitions --------------------------------------------
#
# The regression's own passes over data in pieces (cluster_data() or local
# partitions, R/data_sources.R): the data layer runs them on every piece and
# adds what they return.

# vm_reg() on data in partitions. Each worker builds the model frame and
# the matrices of its partition (with the factor levels of all partitions,
# so that every partition has the same columns); two passes give what the
# fit needs of the columns (their largest magnitudes, the R factors of
# their QR decompositions, whose stack has the cross products of the whole,
# for the aliased columns, and their root mean squares for the scaling);
# then the scaled data of the fit stay on the workers and every iteration
# is one pass over them.
reg_on_parts <- function(data, ncores, formula, kappa, weights, subset,
                         na.action, mu_model, start, control, angles = list()) {
  if (!inherits(data, "cluster_data")) {
    if (!is.data.frame(data)) {
      stop("`ncores` > 1 needs the variables in `data`, a data frame.",
           call. = FALSE)
    }
    data <- local_partitions(data, ncores)
    on.exit(stop_partitions(data), add = TRUE)
  }
  full <- formula
  full[[3L]] <- call("+", formula[[3L]], kappa[[2L]])
  # The variables come from the partitions alone.
  environment(full) <- globalenv()
  proto <- partition_prototype(data)
  tx <- terms(formula, data = proto)
  tz <- terms(kappa, data = proto)
  environment(tx) <- environment(tz) <- globalenv()
  vars <- all.vars(delete.response(terms(full, data = proto)))
  xlev <- partition_levels(data, vars)
  recipe <- list(full = full, tx = tx, tz = tz, weights = weights,
               subset = subset, na.action = na.action, xlev = xlev,
               angles = angles)
  mm <- partition_prepare(data, "reg_part_frame", as = ".ondrel_reg_mm", recipe)
  on.exit(partition_drop(mm, c(".ondrel_reg_mm", ".ondrel_reg_D")),
          add = TRUE)
  a <- partition_call(mm, "reg_part_shape")
  for (i in seq_along(a)) {
    if (!identical(a[[i]]$cols, a[[1L]]$cols)) {
      stop(sprintf(paste0("The model matrices of partitions 1 and %d have ",
                          "different columns (%s vs %s)."), i,
                   paste(unlist(a[[1L]]$cols), collapse = ", "),
                   paste(unlist(a[[i]]$cols), collapse = ", ")),
           call. = FALSE)
    }
  }
  for (i in seq_along(a)) {
    if (!same_frame(a[[i]]$frame, a[[1L]]$frame)) {
      stop(sprintf("The responses of partitions 1 and %d are in different frames (%s vs %s).",
                   i, frame_label(a[[1L]]$frame), frame_label(a[[i]]$frame)),
           call. = FALSE)
    }
  }
  nr <- vapply(a, `[[`, 0, "n")
  npos <- sum(vapply(a, `[[`, 0, "npos"))
  if (npos < 2) {
    stop(sprintf("The model needs at least 2 observations with positive weight, not %d.",
                 npos), call. = FALSE)
  }
  wmax <- max(vapply(a, `[[`, 0, "wmax"))
  mx <- rms_base(Reduce(pmax, lapply(a, `[[`, "xmax")))
  mz <- rms_base(Reduce(pmax, lapply(a, `[[`, "zmax")))
  b <- partition_call(mm, "reg_part_sums", wmax, mx, mz)
  wmean <- sum(vapply(b, `[[`, 0, "wsum")) / sum(vapply(b, `[[`, 0, "npos"))
  Rx <- do.call(rbind, lapply(b, `[[`, "rx"))
  Rz <- do.call(rbind, lapply(b, `[[`, "rz"))
  X0 <- matrix(0, 0L, ncol(Rx), dimnames = list(NULL, a[[1L]]$cols$x))
  Z0 <- matrix(0, 0L, ncol(Rz), dimnames = list(NULL, a[[1L]]$cols$z))
  colnames(Rx) <- colnames(X0)
  colnames(Rz) <- colnames(Z0)
  has_mu0 <- mu_model == "fisher-lee" && attr(tx, "intercept") == 1L
  cols <- reg_columns(X0, Z0, aliased_columns(Rx), aliased_columns(Rz),
                      has_mu0, wmax * wmean)
  N <- sum(nr)
  ssx <- Reduce(`+`, lapply(b, `[[`, "ssx"))
  ssz <- Reduce(`+`, lapply(b, `[[`, "ssz"))
  cols$sx <- rms_from_sums(mx[cols$in_link], ssx[cols$in_link], N)
  cols$sz <- rms_from_sums(mz[!cols$al_z], ssz[!cols$al_z], N)
  Dd <- partition_prepare(mm, "reg_part_data", as = ".ondrel_reg_D", cols,
                          wmax, wmean)
  Dd$nrows <- nr
  partition_drop(mm, ".ondrel_reg_mm")
  meta <- partition_reduce(Dd, "reg_part_meta",
                           .combine = list(zmax = pmax))
  D <- structure(list(data = Dd, n = N, sw = meta$sw, has_mu0 = cols$has_mu0,
                      q = length(cols$in_link), r = sum(!cols$al_z),
                      p_loc = as.integer(cols$has_mu0) + length(cols$in_link),
                      zmax = meta$zmax),
                 class = "reg_parts")
  # The count of observations as in memory, an integer (a double beyond).
  nobs <- npos
  if (nobs <= .Machine$integer.max) nobs <- as.integer(nobs)
  fit <- reg_fit_data(D, cols, X0, Z0, start, control, nobs = nobs)
  fit$frame <- a[[1L]]$frame
  fit$terms <- list(location = tx, kappa = tz, full = terms(full, data = proto))
  fit$xlevels <- list(location = xlev[intersect(names(xlev), all.vars(tx))],
                      kappa = xlev[intersect(names(xlev), all.vars(tz))])
  fit$contrasts <- a[[1L]]$contrasts
  fit$x <- X0
  fit$z <- Z0
  fit$n_dropped <- sum(vapply(a, `[[`, 0, "dropped"))
  fit$partitions <- length(nr)
  fit$notes <- c(fit$notes, sprintf(paste0(
    "Fitted on %s observations in %d partitions: the search on a sample of ",
    "%d drawn across them, the climb on all of them; the fit keeps no ",
    "per-observation data."), format(N), length(nr),
    min(N, control$screen_n)))
  fit
}

# Run on a worker: the model frame and the matrices of its partition.
reg_part_frame <- function(x, recipe) {
  if (!is.data.frame(x)) x <- as.data.frame(x)
  args <- list(formula = recipe$full, data = x, xlev = recipe$xlev,
               drop.unused.levels = FALSE,
               na.action = if (is.null(recipe$na.action)) stats::na.omit
                           else recipe$na.action)
  if (!is.null(recipe$weights)) args$weights <- recipe$weights
  if (!is.null(recipe$subset)) args$subset <- recipe$subset
  mf <- do.call(stats::model.frame, args)
  rr <- reg_response(model.response(mf), recipe$angles)
  y <- rr$y
  frame <- rr$frame
  X <- model.matrix(recipe$tx, mf)
  Z <- model.matrix(recipe$tz, mf)
  n <- length(y)
  w <- reg_weights(mf, n, part = TRUE)
  if (any(!is.finite(X)) || any(!is.finite(Z))) stop("the covariates must be finite")
  offx <- reg_offset(recipe$tx, mf, n)
  offz <- reg_offset(recipe$tz, mf, n)
  if (any(!is.finite(offx)) || any(!is.finite(offz))) stop("the offsets must be finite")
  list(y = y, X = X, Z = Z, w = w, offx = offx, offz = offz, n = n,
       frame = frame, dropped = length(attr(mf, "na.action")),
       contrasts = list(location = attr(X, "contrasts"),
                        kappa = attr(Z, "contrasts")))
}

reg_part_shape <- function(x) {
  list(cols = list(x = colnames(x$X), z = colnames(x$Z)), n = x$n,
       npos = sum(x$w > 0), wmax = if (x$n) max(x$w) else 0,
       xmax = if (x$n) col_absmax(x$X) else rep(0, ncol(x$X)),
       zmax = if (x$n) col_absmax(x$Z) else rep(0, ncol(x$Z)),
       dropped = x$dropped, contrasts = x$contrasts, frame = x$frame)
}

# The R factor of a QR decomposition with its columns in their original
# order: a matrix R with crossprod(R) = crossprod(M), of at most ncol(M)
# rows.
unpivoted_r <- function(M) {
  if (nrow(M) == 0L) return(M)
  q <- qr(M)
  qr.R(q)[, order(q$pivot), drop = FALSE]
}

reg_part_sums <- function(x, wmax, mx, mz) {
  wn <- x$w / wmax
  list(wsum = sum(wn[wn > 0]), npos = sum(wn > 0),
       rx = unpivoted_r(x$X), rz = unpivoted_r(x$Z),
       ssx = colSums(sweep_cols(x$X, mx)^2), ssz = colSums(sweep_cols(x$Z, mz)^2))
}

reg_part_data <- function(x, cols, wmax, wmean) {
  # An empty partition holds no data of the fit (its passes are skipped).
  if (x$n == 0) return(list(n = 0L))
  wn <- x$w / wmax
  wn <- wn / wmean
  reg_chunked(reg_data(x$y, sweep_cols(x$X[, cols$in_link, drop = FALSE], cols$sx),
                       sweep_cols(x$Z[, !cols$al_z, drop = FALSE], cols$sz), wn,
                       x$offx, x$offz, cols$has_mu0))
}

reg_part_meta <- function(x) {
  list(sw = x$sw, zmax = if (x$n) x$zmax else rep(0, x$r))
}

# One pass over all the partitions at theta, each worker's over its
# partition in chunks (reg_pass_all()), added in the order of the workers.
reg_parts_pass <- function(D, theta, deriv, exact) {
  reg_add_passes(partition_call(D$data, "reg_pass_all", theta, deriv, exact,
                                .skip_empty = TRUE), deriv)
}

reg_parts_summary <- function(D, theta) {
  partition_reduce(D$data, "reg_fit_summary", theta,
                   .combine = list(kmax = max, kmin_small = min))
}

# The screening sample: rows evenly spread over each partition, bound into
# the data of one fit.
reg_parts_sample <- function(D, size) {
  partition_sample(D$data, size, take = "reg_subset", bind = reg_bind,
                   spread = TRUE)
}

reg_bind <- function(parts) {
  cat_rows <- function(nm) do.call(rbind, lapply(parts, `[[`, nm))
  cat_vec <- function(nm) unlist(lapply(parts, `[[`, nm), use.names = FALSE)
  reg_data(cat_vec("y"), cat_rows("X1"), cat_rows("Z"), cat_vec("w"),
           cat_vec("offx"), cat_vec("offz"), parts[[1L]]$has_mu0)
}
