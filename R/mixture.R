# Finite mixtures of von Mises (circle) and von Mises-Fisher (p dimensions)
# distributions, fitted by EM.
#
# The model: f(x) = sum_k pi_k C_p(kappa_k) exp(kappa_k mu_k'x) for unit
# vectors x in R^p; on the circle x = (cos y, sin y) and p = 2. The two
# fitting functions share one engine working on an n x p matrix of unit
# rows, dense or a sparse "dgCMatrix" (never densified: the data enter only
# through the products X %*% M and crossprod(X, R)).
#
# Log-density of component k at x:
#   log f_k(x) = (kappa_k + log C_p(kappa_k)) - kappa_k + kappa_k mu_k'x,
# with kappa + log C_p(kappa) from vmf_log_mode() (no term of the order of
# kappa, exact at any kappa and p), so that the only rounding of the order
# of kappa is that of kappa mu_k'x itself: an absolute error of about
# kappa * 1e-16 per term, 1e-10 at kappa = 1e6.
#
# One EM iteration is one pass over the data (mix_pass(), a function of a
# data chunk and the current parameters that returns additive sums: it can
# be mapped over partitions of the data and the results added with
# mix_add_sums()) and an M-step on those sums alone (mix_mstep()):
#   pi_k    = N_k / n (kept at or above `min_weight`),
#   mu_k    = S_k / |S_k|,
#   kappa_k = A_p^{-1}(|S_k| / N_k)   (kappa_mle(), exact at any p),
# where N_k = sum_i w_i r_ik and S_k = sum_i w_i r_ik x_i.

# ---- Control ----------------------------------------------------------------

mix_control <- function(control = list(), ...) {
  ctl <- c(list(...), control)
  ctl <- ctl[!duplicated(names(ctl))]
  known <- c("starts", "maxit", "tol", "par_tol", "min_weight", "seed",
             "same_tol", "se", "se_max_dim", "subsample", "start_maxit")
  bad <- setdiff(names(ctl), known)
  if (length(bad) || (length(ctl) && is.null(names(ctl)))) {
    stop(sprintf("`control` can only hold %s, not %s.",
                 paste0("`", known, "`", collapse = ", "),
                 paste0("`", if (length(bad)) bad else "<unnamed>", "`",
                        collapse = ", ")), call. = FALSE)
  }
  get <- function(nm, default) if (is.null(ctl[[nm]])) default else ctl[[nm]]
  out <- list(
    starts = as_count(get("starts", 10L), "control$starts", min = 1L),
    maxit = as_count(get("maxit", 1000L), "control$maxit", min = 1L),
    tol = as_num(get("tol", 1e-10), "control$tol"),
    par_tol = as_num(get("par_tol", 1e-6), "control$par_tol"),
    min_weight = as_num(get("min_weight", 1e-8), "control$min_weight"),
    same_tol = as_num(get("same_tol", 1e-8), "control$same_tol"),
    se = as.logical(as_flag(get("se", TRUE), "control$se")),
    se_max_dim = as_count(get("se_max_dim", 2000L), "control$se_max_dim"),
    subsample = as_count(get("subsample", 20000L), "control$subsample", min = 1L),
    start_maxit = as_count(get("start_maxit", 100L), "control$start_maxit", min = 1L),
    seed = get("seed", NULL)
  )
  for (nm in c("tol", "par_tol", "min_weight", "same_tol")) {
    v <- out[[nm]]
    if (length(v) != 1L || is.na(v) || v < 0 || v >= 1) {
      stop(sprintf("`control$%s` must be a single number in [0, 1).", nm),
           call. = FALSE)
    }
  }
  if (!is.null(out$seed) && (!is.numeric(out$seed) || length(out$seed) != 1L ||
                             !is.finite(out$seed))) {
    stop("`control$seed` must be NULL or a single number.", call. = FALSE)
  }
  out
}

# ---- The data pass ------------------------------------------------------------

# log(pi_k f_k(x_i)) for the rows of X: an n x K matrix.
mix_log_joint <- function(X, par) {
  p <- nrow(par$mu)
  kappa <- par$kappa
  lin <- X %*% (par$mu * rep(kappa, each = p))
  if (!is.matrix(lin)) lin <- as.matrix(lin)
  cst <- log(par$pi) + par$log_mode - kappa
  lin + rep(cst, each = nrow(lin))
}

# The posterior log-probabilities and the log-likelihood contributions of
# the rows of X, by log-sum-exp over the components (no responsibility
# underflows: the largest term of each row is 1).
mix_estep <- function(X, par) {
  lp <- mix_log_joint(X, par)
  n <- nrow(lp)
  K <- ncol(lp)
  cls <- if (K == 1L) rep(1L, n) else max.col(lp, ties.method = "first")
  m <- lp[(cls - 1L) * n + seq_len(n)]
  e <- exp(lp - m)
  s <- if (K == 1L) rep(1, n) else .rowSums(e, n, K)
  list(resp = e / s, ll = m + log(s), best = m, class = cls)
}

# One pass over a chunk of data (X, w) at the parameters `par`. Returns
# additive quantities only, so that chunks can be processed apart and
# their results summed (mix_add_sums()):
#   loglik  sum_i w_i log f(x_i), the mixture log-likelihood;
#   closs   sum_i w_i max_k log(pi_k f_k(x_i)), the classification
#           log-likelihood (the criterion of hard EM);
#   map     sum_i w_i log max_k r_ik (for ICL);
#   nk      K sums of the weights of the rows given to each component
#           (responsibilities, or the 0/1 assignment when `hard`);
#   S       the p x K weighted resultants, crossprod(X, w * R).
mix_pass <- function(X, w, par, hard = FALSE) {
  if (inherits(X, "mix_parts")) return(mix_parts_pass(X, par, hard))
  es <- mix_estep(X, par)
  K <- length(par$kappa)
  R <- if (hard) {
    Z <- matrix(0, length(w), K)
    Z[cbind(seq_along(w), es$class)] <- w
    Z
  } else if (all(w == 1)) es$resp else es$resp * w
  S <- mix_crossprod(X, R)
  list(loglik = sum(w * es$ll), closs = sum(w * es$best),
       map = sum(w * (es$best - es$ll)), nk = .colSums(R, nrow(R), K),
       S = unname(S))
}

# crossprod(X, R) as a plain matrix, for dense or sparse X (base crossprod()
# does not dispatch to the methods of package Matrix in every R version).
mix_crossprod <- function(X, R) {
  S <- if (is.matrix(X)) crossprod(X, R) else as.matrix(Matrix::crossprod(X, R))
  unname(S)
}

# The sums of passes over several chunks, added.
mix_add_sums <- function(parts) {
  Reduce(function(a, b) Map(`+`, a, b), parts)
}

# ---- The M-step -----------------------------------------------------------------

# The weights: the maximiser of sum_k N_k log pi_k over the simplex with
# every pi_k >= floor (the components at the floor are those whose share
# would fall below it).
mix_weights <- function(nk, floor) {
  K <- length(nk)
  at <- rep(FALSE, K)
  repeat {
    free <- sum(nk[!at])
    pi <- ifelse(at, floor, nk * (1 - floor * sum(at)) / free)
    low <- !at & pi < floor
    if (!any(low)) break
    at <- at | low
    if (all(at)) return(rep(1 / K, K))
  }
  pi
}

# New parameters from the sums of a pass. `fixed` holds the parameters held
# fixed (mu, kappa) and whether kappa is common; a component whose share of
# the weight is at most `min_weight` keeps its direction and concentration
# (a generalised EM step: the log-likelihood still cannot decrease) and is
# reported as empty.
mix_mstep <- function(sums, par, fixed, ctl) {
  nk <- sums$nk
  S <- sums$S
  p <- nrow(S)
  n <- sum(nk)
  empty <- nk <= ctl$min_weight * n
  pi <- mix_weights(nk, ctl$min_weight)
  len <- sqrt(.colSums(S * S, p, ncol(S)))
  mu <- par$mu
  if (is.null(fixed$mu)) {
    ok <- !empty & len > 0
    mu[, ok] <- S[, ok, drop = FALSE] / rep(len[ok], each = p)
  }
  # The component of the resultant along mu: |S_k| when mu is estimated.
  along <- .colSums(S * mu, p, ncol(S))
  kappa <- par$kappa
  degenerate <- rep(FALSE, length(nk))
  if (is.null(fixed$kappa)) {
    if (fixed$common) {
      rho <- sum(pmax(along, 0)) / n
      if (rho < 1) kappa[] <- if (rho > 0) kappa_mle(rho, p) else 0
      else degenerate[] <- TRUE
    } else {
      use <- which(!empty)
      rho <- pmax(along[use], 0) / nk[use]
      degenerate[use] <- rho >= 1
      sol <- use[rho < 1]
      if (length(sol)) kappa[sol] <- kappa_mle(pmax(along[sol], 0) / nk[sol], p)
    }
  }
  out <- mix_par(mu, kappa, pi, p)
  out$empty <- empty
  out$degenerate <- degenerate
  out
}

mix_par <- function(mu, kappa, pi, p) {
  list(mu = mu, kappa = kappa, pi = pi, log_mode = vmf_log_mode(kappa, p))
}

# The largest change between two parameter sets: in the weights, the
# directions (chord length) and the log concentrations.
mix_par_change <- function(a, b) {
  dmu <- sqrt(max(.colSums((a$mu - b$mu)^2, nrow(a$mu), ncol(a$mu))))
  dk <- abs(log(a$kappa) - log(b$kappa))
  dk[a$kappa == b$kappa] <- 0
  max(abs(a$pi - b$pi), dmu, dk, na.rm = TRUE)
}

# ---- EM ---------------------------------------------------------------------------

# EM (or classification EM when `hard`) from one set of parameters. The
# trace is that of the criterion that the algorithm increases: the mixture
# log-likelihood, or the classification log-likelihood for hard EM.
mix_em <- function(X, w, par, fixed, hard, ctl) {
  trace <- numeric(ctl$maxit + 1L)
  notes <- character()
  emptied <- integer()
  converged <- FALSE
  it <- 0L
  sums <- mix_pass(X, w, par, hard)
  crit <- if (hard) sums$closs else sums$loglik
  trace[1L] <- crit
  decreased <- 0
  while (it < ctl$maxit) {
    it <- it + 1L
    new <- mix_mstep(sums, par, fixed, ctl)
    newly <- setdiff(which(new$empty | new$degenerate), emptied)
    if (length(newly)) emptied <- c(emptied, newly)
    nsums <- mix_pass(X, w, new, hard)
    ncrit <- if (hard) nsums$closs else nsums$loglik
    trace[it + 1L] <- ncrit
    if (!is.finite(ncrit)) {
      notes <- c(notes, sprintf("The log-likelihood is not finite at iteration %d.", it))
      par <- new
      sums <- nsums
      break
    }
    drop <- crit - ncrit
    if (drop > 0) decreased <- max(decreased, drop / max(1, abs(crit)))
    dpar <- mix_par_change(new, par)
    dcrit <- abs(ncrit - crit) / max(1, abs(ncrit))
    par <- new
    sums <- nsums
    crit <- ncrit
    if (dcrit <= ctl$tol && dpar <= ctl$par_tol) {
      converged <- TRUE
      break
    }
    # Hard EM stops when the assignment no longer changes.
    if (hard && dcrit == 0 && it > 1L) {
      converged <- TRUE
      break
    }
  }
  if (!converged && it >= ctl$maxit) {
    notes <- c(notes, sprintf(paste0("EM stopped at the iteration cap (%d) before ",
                                     "converging: the fit is not certified."),
                              ctl$maxit))
  }
  list(par = par, sums = sums, trace = trace[seq_len(it + 1L)], iter = it,
       converged = converged, emptied = sort(emptied), decreased = decreased,
       notes = notes)
}

# ---- Starts ------------------------------------------------------------------

# k-means++ seeding on the sphere (Arthur and Vassilvitskii 2007) with the
# distance 1 - cos, i.e. half the squared chord: the first centre drawn with
# probability proportional to the weights, each next one proportional to
# w_i times the distance to the nearest centre so far. Returns the rows'
# labels of the nearest centre.
mix_kmeanspp <- function(X, w, K) {
  n <- nrow(X)
  first <- sample.int(n, 1L, prob = w)
  C <- matrix(0, ncol(X), K)
  C[, 1L] <- as.vector(X[first, ])
  d <- pmax(1 - as.vector(X %*% C[, 1L]), 0)
  for (k in seq_len(K)[-1L]) {
    pr <- w * d
    nxt <- if (sum(pr) > 0) sample.int(n, 1L, prob = pr) else sample.int(n, 1L, prob = w)
    C[, k] <- as.vector(X[nxt, ])
    d <- pmin(d, pmax(1 - as.vector(X %*% C[, k]), 0))
  }
  G <- X %*% C
  if (!is.matrix(G)) G <- as.matrix(G)
  list(class = if (K == 1L) rep(1L, n) else max.col(G, ties.method = "first"),
       centres = C)
}

# Parameters from a hard partition: one M-step on its sums. Components with
# no rows start at a k-means++ centre (or the overall mean), the overall
# concentration and the smallest weight.
mix_par_from_class <- function(X, w, cls, K, fixed, ctl, centres = NULL) {
  n <- nrow(X)
  Z <- matrix(0, n, K)
  Z[cbind(seq_len(n), cls)] <- w
  S <- mix_crossprod(X, Z)
  p <- nrow(S)
  tot <- rowSums(S)
  rho <- sqrt(sum(tot^2)) / sum(w)
  k0 <- if (rho > 0 && rho < 1) kappa_mle(rho, p) else 1
  mu0 <- if (!is.null(fixed$mu)) fixed$mu else if (!is.null(centres)) centres
         else matrix(if (sum(tot^2) > 0) tot / sqrt(sum(tot^2)) else c(1, rep(0, p - 1L)), p, K)
  kap0 <- if (!is.null(fixed$kappa)) fixed$kappa else rep(k0, K)
  base <- mix_par(mu0, kap0, rep(1 / K, K), p)
  par <- mix_mstep(list(nk = .colSums(Z, n, K), S = S), base, fixed, ctl)
  par$empty <- par$degenerate <- NULL
  par
}

# Parameters given by the user: list(pi, mu, kappa) in internal form.
mix_user_start <- function(start, K, p, fixed) {
  pi <- if (is.null(start$pi)) rep(1 / K, K) else as.double(start$pi)
  if (length(pi) != K || anyNA(pi) || any(pi <= 0)) {
    stop(sprintf("`start$pi` must hold %d positive weights.", K), call. = FALSE)
  }
  mu <- if (!is.null(fixed$mu)) fixed$mu else start$mu
  if (!is.matrix(mu) || nrow(mu) != p || ncol(mu) != K) {
    stop(sprintf("`start$mu` must give %d mean directions.", K), call. = FALSE)
  }
  # Unit columns: the E-step takes x'mu as the cosine of the angle.
  if (is.null(fixed$mu)) mu <- mix_check_mu_matrix(mu)
  kappa <- if (!is.null(fixed$kappa)) fixed$kappa else as.double(start$kappa)
  if (length(kappa) == 1L) kappa <- rep(kappa, K)
  if (length(kappa) != K || anyNA(kappa) || any(kappa < 0) || any(!is.finite(kappa))) {
    stop(sprintf("`start$kappa` must hold 1 or %d finite non-negative numbers.", K),
         call. = FALSE)
  }
  mix_par(mu, kappa, pi / sum(pi), p)
}

# Components in a fixed order: by decreasing weight, ties by first
# coordinate of the direction (fixed mu keeps the user's order).
mix_order <- function(par, fixed) {
  if (!is.null(fixed$mu) || (!is.null(fixed$kappa) && length(unique(fixed$kappa)) > 1L)) {
    return(seq_along(par$pi))
  }
  order(-par$pi, -par$mu[1L, ])
}

# Parameters with the components in the order `ord`.
mix_reorder <- function(par, ord) {
  list(mu = par$mu[, ord, drop = FALSE], kappa = par$kappa[ord],
       pi = par$pi[ord], log_mode = par$log_mode[ord])
}

# The k-means++ starts: `nst` parameter sets from seedings of (X, w).
mix_kpp_starts <- function(X, w, K, nst, fixed, ctl) {
  lapply(seq_len(nst), function(s) {
    km <- mix_kmeanspp(X, w, K)
    mix_par_from_class(X, w, km$class, K, fixed, ctl, km$centres)
  })
}

# The fit for one K. Several k-means++ starts are screened: EM is run from
# each for at most `control$start_maxit` iterations, on all the data or,
# with more rows than `control$subsample`, on a random subsample of that
# many rows. The best of them (by the log-likelihood, or the
# classification log-likelihood for hard EM) is then run by EM on all the
# data to convergence or `control$maxit`. A start counts as reaching the
# best when its screened value is that of the best to `same_tol`.
mix_fit_k <- function(X, w, K, fixed, hard, start, ctl) {
  p <- ncol(X)
  n <- nrow(X)
  crit_of <- function(r) {
    v <- if (hard) r$sums$closs else r$sums$loglik
    if (is.finite(v)) v else -Inf
  }
  # Data in partitions: the starts run on a sample drawn across them
  # (mix_parts_sample()), EM on all of them.
  on_parts <- inherits(X, "mix_parts")
  nst <- if (!is.null(start) || K == 1L) 1L else ctl$starts
  if (nst == 1L) {
    par0 <- if (is.null(start)) {
      sm <- if (on_parts) mix_parts_sample(X, ctl$subsample) else list(X = X, w = w)
      mix_kpp_starts(sm$X, sm$w, K, 1L, fixed, ctl)[[1L]]
    } else if (is.list(start)) mix_user_start(start, K, p, fixed)
    else {
      if (on_parts) {
        stop("`start` as labels cannot be given for data in partitions.",
             call. = FALSE)
      }
      cls <- as.integer(start)
      if (length(cls) != nrow(X) || anyNA(cls) || any(cls < 1L | cls > K)) {
        stop(sprintf("`start` as labels must give one of 1..%d for each observation.", K),
             call. = FALSE)
      }
      mix_par_from_class(X, w, cls, K, fixed, ctl)
    }
    run <- mix_em(X, w, par0, fixed, hard, ctl)
    reached <- 1L
    start_crit <- crit_of(run)
    screen_iter <- 0L
    sub <- FALSE
  } else {
    sub <- on_parts || n > ctl$subsample
    if (on_parts) {
      sm <- mix_parts_sample(X, ctl$subsample)
      Xs <- sm$X
      ws <- sm$w
    } else if (sub) {
      idx <- sort(sample.int(n, ctl$subsample))
      Xs <- X[idx, , drop = FALSE]
      ws <- w[idx]
    } else {
      Xs <- X
      ws <- w
    }
    sctl <- ctl
    sctl$maxit <- min(ctl$start_maxit, ctl$maxit)
    runs <- lapply(mix_kpp_starts(Xs, ws, K, nst, fixed, ctl), function(par)
      mix_em(Xs, ws, par, fixed, hard, sctl))
    start_crit <- vapply(runs, crit_of, 0)
    best <- which.max(start_crit)
    reached <- sum(abs(start_crit - start_crit[best]) <=
                     ctl$same_tol * max(1, abs(start_crit[best])))
    screen_iter <- sum(vapply(runs, `[[`, 0L, "iter"))
    run <- runs[[best]]
    if (sub || !run$converged) {
      more <- ctl
      if (!sub) more$maxit <- max(ctl$maxit - run$iter, 1L)
      cont <- mix_em(X, w, run$par, fixed, hard, more)
      if (!sub) {
        cont$trace <- c(run$trace, cont$trace[-1L])
        cont$iter <- run$iter + cont$iter
        cont$emptied <- union(run$emptied, cont$emptied)
        cont$decreased <- max(run$decreased, cont$decreased)
      }
      run <- cont
    }
  }
  ord <- mix_order(run$par, fixed)
  par <- mix_reorder(run$par, ord)
  notes <- run$notes
  if (length(run$emptied)) {
    e <- match(run$emptied, ord)
    notes <- c(notes, sprintf(paste0("Component %s emptied (weight at most %g of the ",
                                     "total) or collapsed onto a point; its weight is ",
                                     "held at the floor %g and its direction and ",
                                     "concentration at their last values."),
                              paste(sort(e), collapse = ", "), ctl$min_weight,
                              ctl$min_weight))
  }
  if (run$decreased > 1e3 * .Machine$double.eps) {
    notes <- c(notes, sprintf("The log-likelihood decreased by a relative %.2g during EM.",
                              run$decreased))
  }
  final <- if (hard) mix_pass(X, w, par, FALSE) else run$sums
  list(par = par, loglik = final$loglik, closs = run$sums$closs, map = final$map,
       trace = run$trace, iter = run$iter, converged = run$converged,
       monotone = run$decreased <= 1e3 * .Machine$double.eps,
       n_starts = nst, n_best = reached, start_crit = start_crit,
       screen_iterations = screen_iter, screened_on_subsample = sub,
       emptied = if (length(run$emptied)) sort(match(run$emptied, ord)) else integer(),
       notes = notes)
}

# Number of free parameters.
mix_df <- function(K, p, fixed) {
  (K - 1L) + (if (is.null(fixed$mu)) K * (p - 1L) else 0L) +
    (if (!is.null(fixed$kappa)) 0L else if (fixed$common) 1L else K)
}

# Fits for each K in `Ks`, chosen by `criterion`; returns the chosen fit's
# pieces and the table of criteria.
mix_fit_all <- function(X, w, Ks, fixed, hard, start, ctl, criterion, nobs) {
  fits <- lapply(Ks, function(K) {
    fk <- fixed
    if (!is.null(fk$kappa) && length(fk$kappa) == 1L) fk$kappa <- rep(fk$kappa, K)
    fit <- mix_fit_k(X, w, K, fk, hard, start, ctl)
    fit$fixed <- fk
    fit
  })
  p <- ncol(X)
  df <- vapply(seq_along(Ks), function(j) mix_df(Ks[j], p, fits[[j]]$fixed), 0)
  ll <- vapply(fits, `[[`, 0, "loglik")
  map <- vapply(fits, `[[`, 0, "map")
  tab <- data.frame(K = Ks, loglik = ll, df = df,
                    AIC = -2 * ll + 2 * df, BIC = -2 * ll + log(nobs) * df,
                    ICL = -2 * ll + log(nobs) * df - 2 * map,
                    iterations = vapply(fits, `[[`, 0L, "iter"),
                    converged = vapply(fits, `[[`, NA, "converged"),
                    starts_at_best = vapply(fits, function(f)
                      sprintf("%d/%d", f$n_best, f$n_starts), ""))
  pick <- which.min(tab[[criterion]])
  list(fit = fits[[pick]], table = tab, chosen = pick)
}

# ---- Observed information -------------------------------------------------------

# The observed information of the mixture log-likelihood, -d^2 l, in the
# unconstrained parametrisation theta = (eta_1..eta_{K-1}, t_k, lambda_k):
# eta_j = log(pi_j / pi_K), t_k the p - 1 coordinates of mu_k in an
# orthonormal basis B_k of its tangent space (mu_k(t) = cos|t| mu_k +
# sin|t| B_k t / |t|), lambda_k = log kappa_k (one lambda when kappa is
# common). Louis' (1982) identity for each observation,
#   -d^2 l_i = sum_k r_ik (-d^2 log g_ik) - (sum_k r_ik s_ik s_ik' - u_i u_i'),
# g_ik = pi_k f_k(x_i), s_ik = d log g_ik, u_i = sum_k r_ik s_ik, gives it
# from the responsibilities and the component scores:
#   d log g_ik / d eta_j = [k = j] - pi_j,
#   d log g_ik / d t_k = kappa_k B_k'x_i,
#   d log g_ik / d lambda_k = kappa_k (mu_k'x_i - A_p(kappa_k)),
# and the complete-data second derivatives, summed with the responsibilities,
#   eta:     -n (diag(pi) - pi pi'),
#   t_k:     -kappa_k (mu_k'S_k) I,
#   lambda:  kappa_k (mu_k'S_k - N_k A) - kappa_k^2 N_k A'(kappa_k),
#   t_k x lambda_k: kappa_k B_k'S_k.
# Returns the covariance of theta's estimate and the standard errors of
# pi_k, of the tangent coordinates of mu_k and of kappa_k.
mix_tangent_basis <- function(mu) {
  p <- length(mu)
  if (p == 2L) return(matrix(c(-mu[2L], mu[1L]), 2L, 1L))
  q <- qr(cbind(mu, diag(p)[, -which.max(abs(mu)), drop = FALSE]))
  Q <- qr.Q(q)
  Q[, -1L, drop = FALSE]
}

mix_information <- function(X, w, par, fixed) {
  J <- if (inherits(X, "mix_parts")) mix_parts_information(X, par, fixed)
       else mix_information_sums(X, w, par, fixed)
  mix_information_solve(J, par, fixed)
}

# The observed information -d^2 l of the rows (X, w): a sum over the rows,
# so that the sums of separate chunks add up.
mix_information_sums <- function(X, w, par, fixed) {
  K <- length(par$pi)
  p <- nrow(par$mu)
  n <- nrow(X)
  ix <- mix_information_index(K, p, fixed)
  free_mu <- ix$free_mu
  free_k <- ix$free_k
  q <- p - 1L
  ie <- ix$ie
  it <- ix$it
  il <- ix$il
  D <- ix$D
  es <- mix_estep(X, par)
  Rw <- es$resp * w
  nk <- .colSums(Rw, n, K)
  S <- mix_crossprod(X, Rw)
  A <- bessel_ratio(par$kappa, p)
  Ap <- aprime_exact(par$kappa, p)
  pi <- par$pi
  H <- matrix(0, D, D)
  if (K > 1L) {
    pe <- pi[ie]
    H[ie, ie] <- sum(w) * (diag(pe, K - 1L) - tcrossprod(pe))
  }
  U <- matrix(0, n, D)
  M2 <- matrix(0, D, D)
  XM <- X %*% par$mu
  if (!is.matrix(XM)) XM <- as.matrix(XM)
  for (k in seq_len(K)) {
    kap <- par$kappa[k]
    sc <- matrix(0, n, D)
    if (K > 1L) sc[, ie] <- rep(as.double(seq_len(K - 1L) == k) - pi[ie], each = n)
    along <- sum(par$mu[, k] * S[, k])
    if (free_mu) {
      B <- mix_tangent_basis(par$mu[, k])
      XB <- X %*% B
      if (!is.matrix(XB)) XB <- as.matrix(XB)
      sc[, it[[k]]] <- kap * XB
      H[it[[k]], it[[k]]] <- H[it[[k]], it[[k]]] + diag(kap * along, q)
    }
    if (free_k) {
      j <- il[k]
      sc[, j] <- kap * (XM[, k] - A[k])
      H[j, j] <- H[j, j] + kap^2 * nk[k] * Ap[k] - kap * (along - nk[k] * A[k])
      if (free_mu) {
        cr <- -kap * as.vector(crossprod(B, S[, k]))
        H[it[[k]], j] <- H[it[[k]], j] + cr
        H[j, it[[k]]] <- H[j, it[[k]]] + cr
      }
    }
    U <- U + sc * es$resp[, k]
    M2 <- M2 + crossprod(sc, sc * Rw[, k])
  }
  H - M2 + crossprod(U, U * w)
}

# The positions in theta of the weights (ie), of each component's tangent
# coordinates (it) and of each log concentration (il), and its length D.
mix_information_index <- function(K, p, fixed) {
  q <- p - 1L
  free_mu <- is.null(fixed$mu)
  free_k <- is.null(fixed$kappa)
  common <- isTRUE(fixed$common)
  it <- lapply(seq_len(K), function(k)
    if (free_mu) K - 1L + (k - 1L) * q + seq_len(q) else integer())
  off <- K - 1L + if (free_mu) K * q else 0L
  il <- if (!free_k) rep(NA_integer_, K) else if (common) rep(off + 1L, K)
        else off + seq_len(K)
  list(ie = seq_len(K - 1L), it = it, il = il,
       D = off + if (!free_k) 0L else if (common) 1L else K,
       free_mu = free_mu, free_k = free_k)
}

# The covariance of theta's estimate and the standard errors from the
# observed information J.
mix_information_solve <- function(J, par, fixed) {
  K <- length(par$pi)
  ix <- mix_information_index(K, nrow(par$mu), fixed)
  ie <- ix$ie
  pi <- par$pi
  J <- (J + t(J)) / 2
  V <- tryCatch(solve(J), error = function(e) NULL)
  if (is.null(V) || any(diag(V) < 0)) return(NULL)
  # Back to pi_k (delta method on the softmax) and kappa_k = exp(lambda_k).
  se_pi <- rep(0, K)
  if (K > 1L) {
    G <- matrix(0, K, K - 1L)
    for (j in ie) G[, j] <- pi * ((seq_len(K) == j) - pi[j])
    se_pi <- sqrt(pmax(diag(G %*% V[ie, ie, drop = FALSE] %*% t(G)), 0))
  }
  se_kappa <- if (ix$free_k) par$kappa * sqrt(diag(V)[ix$il]) else rep(0, K)
  se_t <- lapply(seq_len(K), function(k)
    if (ix$free_mu) sqrt(diag(V)[ix$it[[k]]]) else rep(0, nrow(par$mu) - 1L))
  list(vcov = V, se_pi = se_pi, se_kappa = se_kappa, se_t = se_t)
}

# ---- Data ---------------------------------------------------------------------------

# Case weights checked against n rows.
mix_weights_arg <- function(weights, n, omit, what) {
  # The rule of every fit (check_weights()): an NA weight drops its
  # observation with the missing ones in `omit`; the weights are used as
  # given (frequencies), from the checked, scaled ones.
  if (is.null(weights)) {
    return(list(w = rep(1, n - length(omit)), omit = omit))
  }
  cw <- check_weights(weights, n, omit, what)
  list(w = cw$w * cw$scale, omit = cw$omit)
}

mix_check_K <- function(K, n) {
  if (!is.numeric(K) || length(K) < 1L || anyNA(K) || any(K < 1) ||
      any(K != round(K)) || anyDuplicated(K)) {
    stop("`K` must hold distinct whole numbers of components, each at least 1.",
         call. = FALSE)
  }
  if (max(K) > n) {
    stop(sprintf("`K` (%d) must not exceed the number of observations (%d).",
                 max(K), n), call. = FALSE)
  }
  sort(as.integer(K))
}

mix_check_fixed_kappa <- function(kappa) {
  if (is.null(kappa)) return(NULL)
  if (!is.numeric(kappa) || length(kappa) < 1L || anyNA(kappa) ||
      any(kappa < 0) || any(!is.finite(kappa))) {
    stop("`kappa` must be NULL or finite non-negative concentrations.", call. = FALSE)
  }
  as.double(kappa)
}

# Rows of a direction matrix (dense or "dgCMatrix") scaled to unit length;
# sparse rows by a diagonal scaling that keeps them sparse.
mix_unit_rows <- function(x, arg = "x") {
  if (inherits(x, "sparseMatrix")) {
    x <- as_dgc_matrix(x, arg)
    if (ncol(x) < 2L) {
      stop(sprintf("`%s` must have at least 2 columns (the dimension p), not %d.",
                   arg, ncol(x)), call. = FALSE)
    }
    len <- sqrt(Matrix::rowSums(x * x))
    if (anyNA(len) || any(!is.finite(len))) {
      stop(sprintf("`%s` must hold finite numbers.", arg), call. = FALSE)
    }
    bad <- which(!(abs(len - 1) <= vmf_unit_tol))
    if (length(bad)) {
      stop(sprintf("`%s` must hold unit vectors in its rows, but row %d has length %s.",
                   arg, bad[1L], format(len[bad[1L]], digits = 7L)), call. = FALSE)
    }
    return(list(x = Matrix::Diagonal(x = 1 / len) %*% x, miss = integer()))
  }
  x <- as_direction_matrix(x, NULL, arg)
  if (ncol(x) < 2L) {
    stop(sprintf("`%s` must have at least 2 columns (the dimension p), not %d.",
                 arg, ncol(x)), call. = FALSE)
  }
  miss <- which(!stats::complete.cases(x))
  if (length(miss)) x <- x[-miss, , drop = FALSE]
  len <- check_unit_rows(x, arg)
  list(x = x / len, miss = miss)
}

# ---- Common driver ---------------------------------------------------------------

mix_driver <- function(X, w, K, fixed, hard, start, ctl, criterion, call, extra) {
  n_rows <- if (inherits(X, "mix_parts")) X$n_rows else sum(w > 0)
  if (n_rows < 1L) stop("`weights` must not all be zero.", call. = FALSE)
  Ks <- mix_check_K(K, n_rows)
  if (!is.null(start) && length(Ks) > 1L) {
    stop("`start` can only be given for a single K.", call. = FALSE)
  }
  if (!is.null(fixed$mu) && any(ncol(fixed$mu) != Ks)) {
    stop(sprintf("`mu` gives %d directions, so `K` must be %d.", ncol(fixed$mu),
                 ncol(fixed$mu)), call. = FALSE)
  }
  if (!is.null(fixed$kappa) && length(fixed$kappa) > 1L && any(length(fixed$kappa) != Ks)) {
    stop(sprintf("`kappa` gives %d concentrations, so `K` must be %d.",
                 length(fixed$kappa), length(fixed$kappa)), call. = FALSE)
  }
  if (!is.null(ctl$seed)) {
    old <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
    on.exit(if (is.null(old)) rm(".Random.seed", envir = globalenv())
            else assign(".Random.seed", old, envir = globalenv()), add = TRUE)
    set.seed(ctl$seed)
  }
  all <- mix_fit_all(X, w, Ks, fixed, hard, start, ctl, criterion, n_rows)
  fit <- all$fit
  K1 <- length(fit$par$pi)
  se <- NULL
  notes <- fit$notes
  D <- mix_df(K1, ncol(X), fit$fixed)
  if (ctl$se && !hard) {
    if (D > ctl$se_max_dim || as.double(nrow(X)) * D > 2e8) {
      notes <- c(notes, sprintf(paste0("Standard errors not computed: the information ",
                                       "matrix would be %d x %d (raise ",
                                       "control$se_max_dim to compute it)."), D, D))
    } else {
      se <- mix_information(X, w, fit$par, fit$fixed)
      if (is.null(se)) {
        notes <- c(notes, paste0("The observed information is not positive definite ",
                                 "at the estimate: no standard errors."))
      }
    }
  }
  if (length(Ks) > 1L) {
    other <- all$table$K[!all$table$converged & all$table$K != K1]
    if (length(other)) {
      notes <- c(notes, sprintf(paste0("The fits for K = %s did not converge: their ",
                                       "criteria in the selection table are not certified."),
                                paste(other, collapse = ", ")))
    }
  }
  c(list(pi = fit$par$pi, kappa = fit$par$kappa, mu_internal = fit$par$mu,
         loglik = fit$loglik, classification_loglik = fit$closs, map = fit$map,
         df = D, K = K1, p = ncol(X), nobs = n_rows,
         n = if (inherits(X, "mix_parts")) X$total else sum(w),
         trace = fit$trace, iterations = fit$iter, converged = fit$converged,
         monotone = fit$monotone, n_starts = fit$n_starts, n_best = fit$n_best,
         start_loglik = fit$start_crit, emptied = fit$emptied,
         hard = hard, common_kappa = isTRUE(fixed$common),
         fixed = c(mu = !is.null(fixed$mu), kappa = !is.null(fixed$kappa)),
         se = se, criterion = criterion, selection = all$table,
         notes = notes, control = ctl, call = call, X = X, w = w),
    extra)
}

mix_check_criterion <- function(criterion) {
  if (!is.character(criterion) || length(criterion) < 1L ||
      !criterion[1L] %in% c("BIC", "ICL", "AIC")) {
    stop('`criterion` must be "BIC", "ICL" or "AIC".', call. = FALSE)
  }
  criterion[1L]
}

# ---- vm_mix -------------------------------------------------------------------------

# The arguments vm_mix() and vmf_mix() share, checked.
mix_args <- function(control, hard, common_kappa, criterion, ncores, ...) {
  list(ctl = mix_control(control, ...),
       hard = as.logical(as_flag(hard, "hard")),
       common = as.logical(as_flag(common_kappa, "common_kappa")),
       criterion = mix_check_criterion(criterion),
       ncores = as_count(ncores, "ncores", min = 1L))
}

vm_mix <- function(y, K = 2L, weights = NULL, start = NULL, control = list(),
                   mu = NULL, kappa = NULL, common_kappa = FALSE, hard = FALSE,
                   criterion = "BIC", units = NULL, zero = NULL, rotation = NULL,
                   ncores = 1L, ...) {
  call <- match.call()
  a <- mix_args(control, hard, common_kappa, criterion, ncores, ...)
  ctl <- a$ctl
  hard <- a$hard
  criterion <- a$criterion
  ncores <- a$ncores
  on_parts <- inherits(y, "cluster_data")
  if (on_parts && !is.null(weights)) {
    stop("`weights` cannot be given with data in partitions.", call. = FALSE)
  }
  if (!on_parts && (!is.numeric(y) || is.factor(y))) {
    stop(sprintf("`y` must be a numeric vector of angles, not %s.", type_label(y)),
         call. = FALSE)
  }
  frame <- angle_frame(list(y = if (!on_parts) y, mu = mu), units, zero, rotation)
  if (!on_parts) {
    r <- to_radians(y, frame)
    cw <- mix_weights_arg(weights, length(r), which(is.na(r)), "angle")
    w <- cw$w
    if (any(is.infinite(r))) stop("`y` must not contain infinite angles.", call. = FALSE)
    if (length(cw$omit)) r <- r[-cw$omit]
    if (length(r) < 1L) stop("`y` must hold at least one angle.", call. = FALSE)
  }
  fixed <- list(common = a$common, kappa = mix_check_fixed_kappa(kappa), mu = NULL)
  if (!is.null(mu)) {
    m <- to_radians(as_num(mu, "mu"), frame)
    if (anyNA(m) || any(!is.finite(m))) stop("`mu` must hold finite angles.", call. = FALSE)
    fixed$mu <- rbind(cos(m), sin(m))
  }
  if (is.list(start) && !is.null(start$mu)) {
    m <- to_radians(start$mu, frame)
    start$mu <- rbind(cos(m), sin(m))
  }
  fit <- function(X, w = NULL, ...) {
    mix_driver(X, w, K, fixed, hard, start, ctl, criterion, call,
               list(frame = frame, ...))
  }
  out <- if (on_parts) {
    mix_on_parts(y, "mix_prepare_angles", frame, fit = fit)
  } else if (ncores > 1L) {
    mix_on_local_parts(cbind(cos(r), sin(r)), w, ncores, fit = fit)
  } else {
    fit(cbind(cos(r), sin(r)), w, y = r,
        na.action = if (length(cw$omit)) structure(cw$omit, class = "omit"))
  }
  out$mu <- from_radians(atan2(out$mu_internal[2L, ], out$mu_internal[1L, ]), frame)
  class(out) <- c("vm_mix", "dir_mix")
  out
}

# ---- vmf_mix ------------------------------------------------------------------------

vmf_mix <- function(x, K = 2L, weights = NULL, start = NULL, control = list(),
                    mu = NULL, kappa = NULL, common_kappa = FALSE, hard = FALSE,
                    criterion = "BIC", ncores = 1L, ...) {
  call <- match.call()
  a <- mix_args(control, hard, common_kappa, criterion, ncores, ...)
  ctl <- a$ctl
  hard <- a$hard
  criterion <- a$criterion
  ncores <- a$ncores
  on_parts <- inherits(x, "cluster_data")
  if (on_parts) {
    if (!is.null(weights)) {
      stop("`weights` cannot be given with data in partitions.", call. = FALSE)
    }
    p <- if (x$kind == "vector") 0L else length(x$cols)
  } else {
    ux <- mix_unit_rows(x, "x")
    X <- ux$x
    cw <- mix_weights_arg(weights, nrow(X) + length(ux$miss), ux$miss, "row")
    w <- cw$w
    # Rows whose weight alone is missing: ux$miss held the rows with an NA.
    extra <- setdiff(cw$omit, ux$miss)
    if (length(extra)) {
      keep <- setdiff(seq_len(nrow(X) + length(ux$miss)), ux$miss)
      X <- X[-match(extra, keep), , drop = FALSE]
    }
    p <- ncol(X)
  }
  fixed <- list(common = a$common, kappa = mix_check_fixed_kappa(kappa), mu = NULL)
  if (!is.null(mu)) {
    mu <- as.matrix(mu)
    if (nrow(mu) != p) {
      stop(sprintf("`mu` must be a matrix with %d rows (one direction per column).", p),
           call. = FALSE)
    }
    fixed$mu <- apply(mu, 2L, check_unit_vector, arg = "mu")
    dim(fixed$mu) <- dim(mu)
  }
  fit <- function(X, w = NULL, ...) {
    mix_driver(X, w, K, fixed, hard, start, ctl, criterion, call,
               list(sparse = inherits(X, "sparseMatrix"), ...))
  }
  out <- if (on_parts) {
    mix_on_parts(x, "mix_prepare_directions", fit = fit)
  } else if (ncores > 1L && !inherits(X, "sparseMatrix")) {
    mix_on_local_parts(X, w, ncores, fit = fit)
  } else {
    fit(X, w, na.action = if (length(cw$omit)) structure(cw$omit, class = "omit"))
  }
  out$mu <- out$mu_internal
  rownames(out$mu) <- if (on_parts) x$cols else colnames(x)
  colnames(out$mu) <- paste0("comp", seq_len(out$K))
  class(out) <- c("vmf_mix", "dir_mix")
  out
}

# ---- Mixture distributions -------------------------------------------------------

mix_check_pi <- function(pi, K) {
  pi <- as_num(pi, "pi")
  if (length(pi) == 0L) pi <- rep(1 / K, K)
  if (length(pi) != K || anyNA(pi) || any(pi < 0) || !(sum(pi) > 0)) {
    stop(sprintf("`pi` must hold %d non-negative weights, not all zero.", K),
         call. = FALSE)
  }
  pi / sum(pi)
}

# Log-sum-exp over the columns of a matrix of log terms, row by row.
mix_lse <- function(L) {
  m <- apply(L, 1L, max)
  m[!is.finite(m)] <- 0
  m + log(rowSums(exp(L - m)))
}

dvm_mix <- function(x, mu, kappa, pi = NULL, log = FALSE) {
  log <- as_flag(log, "log")
  frame <- angle_frame(list(x = x, mu = mu))
  r <- to_radians(as_num(x, "x"), frame)
  m <- to_radians(as_num(mu, "mu"), frame)
  K <- length(m)
  kappa <- rep_len(as_num(kappa, "kappa"), K)
  pi <- mix_check_pi(if (is.null(pi)) numeric() else pi, K)
  if (length(r) == 0L) return(numeric())
  L <- vapply(seq_len(K), function(k) log(pi[k]) + dvm(r, m[k], kappa[k], log = TRUE),
              numeric(length(r)))
  if (!is.matrix(L)) L <- matrix(L, nrow = length(r))
  out <- mix_lse(L)
  if (log) out else exp(out)
}

rvm_mix <- function(n, mu, kappa, pi = NULL) {
  n <- r_count(n)
  frame <- angle_frame(list(mu = mu))
  m <- to_radians(as_num(mu, "mu"), frame)
  K <- length(m)
  kappa <- rep_len(as_num(kappa, "kappa"), K)
  pi <- mix_check_pi(if (is.null(pi)) numeric() else pi, K)
  cls <- sample.int(K, n, replace = TRUE, prob = pi)
  r <- numeric(n)
  for (k in seq_len(K)) {
    i <- which(cls == k)
    if (length(i)) r[i] <- rvm(length(i), m[k], kappa[k])
  }
  out <- from_radians(wrap_to_pi(r), frame)
  attr(out, "component") <- cls
  out
}

mix_check_mu_matrix <- function(mu) {
  if (!is.numeric(mu)) stop("`mu` must be a numeric matrix of directions.", call. = FALSE)
  mu <- as.matrix(mu)
  if (nrow(mu) < 2L) {
    stop("`mu` must hold the mean directions in its columns (at least 2 rows).",
         call. = FALSE)
  }
  out <- apply(mu, 2L, check_unit_vector, arg = "mu")
  dim(out) <- dim(mu)
  out
}

dvmf_mix <- function(x, mu, kappa, pi = NULL, log = FALSE) {
  log <- as_flag(log, "log")
  mu <- mix_check_mu_matrix(mu)
  K <- ncol(mu)
  kappa <- rep_len(as_num(kappa, "kappa"), K)
  pi <- mix_check_pi(if (is.null(pi)) numeric() else pi, K)
  x <- as_direction_matrix(x, nrow(mu), "x")
  L <- vapply(seq_len(K), function(k) log(pi[k]) + dvmf(x, mu[, k], kappa[k], log = TRUE),
              numeric(nrow(x)))
  if (!is.matrix(L)) L <- matrix(L, nrow = nrow(x))
  out <- mix_lse(L)
  names(out) <- rownames(x)
  if (log) out else exp(out)
}

rvmf_mix <- function(n, mu, kappa, pi = NULL) {
  n <- r_count(n)
  mu <- mix_check_mu_matrix(mu)
  K <- ncol(mu)
  kappa <- rep_len(as_num(kappa, "kappa"), K)
  pi <- mix_check_pi(if (is.null(pi)) numeric() else pi, K)
  cls <- sample.int(K, n, replace = TRUE, prob = pi)
  out <- matrix(0, n, nrow(mu))
  for (k in seq_len(K)) {
    i <- which(cls == k)
    if (length(i)) out[i, ] <- rvmf(length(i), mu[, k], kappa[k])
  }
  attr(out, "component") <- cls
  out
}

# ---- Methods ----------------------------------------------------------------------

mix_internal_par <- function(object) {
  mix_par(object$mu_internal, object$kappa, object$pi, object$p)
}

coef.dir_mix <- function(object, ...) {
  list(pi = object$pi, mu = object$mu, kappa = object$kappa)
}

logLik.dir_mix <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$nobs, class = "logLik")
}

nobs.dir_mix <- function(object, ...) object$nobs

# New data in the fit's internal form: unit vectors.
mix_newdata <- function(object, newdata) {
  if (missing(newdata) || is.null(newdata)) {
    if (is.null(object$X)) {
      stop(paste0("This fit was made on data held in partitions, which it ",
                  "does not keep: give `newdata`."), call. = FALSE)
    }
    return(object$X)
  }
  if (inherits(object, "vm_mix")) {
    r <- to_radians(as_num(newdata, "newdata"), object$frame)
    return(cbind(cos(r), sin(r)))
  }
  ux <- mix_unit_rows(newdata, "newdata")
  if (ncol(ux$x) != object$p) {
    stop(sprintf("`newdata` must have %d columns, not %d.", object$p, ncol(ux$x)),
         call. = FALSE)
  }
  if (length(ux$miss)) stop("`newdata` must not contain NA.", call. = FALSE)
  ux$x
}

predict.dir_mix <- function(object, newdata, type = c("posterior", "class"), ...) {
  type <- match.arg(type)
  X <- mix_newdata(object, newdata)
  es <- mix_estep(X, mix_internal_par(object))
  if (type == "class") return(es$class)
  colnames(es$resp) <- paste0("comp", seq_len(object$K))
  es$resp
}

fitted.dir_mix <- function(object, ...) predict.dir_mix(object, type = "posterior")

simulate.dir_mix <- function(object, nsim = 1, seed = NULL, ...) {
  nsim <- as_count(nsim, "nsim")
  if (!is.null(seed)) set.seed(seed)
  n <- object$nobs
  if (inherits(object, "vm_mix")) {
    m <- atan2(object$mu_internal[2L, ], object$mu_internal[1L, ])
    sims <- lapply(seq_len(nsim), function(i) {
      r <- rvm_mix(n, m, object$kappa, object$pi)
      as.vector(from_radians(as.vector(r), object$frame))
    })
    out <- as.data.frame(sims)
    names(out) <- paste0("sim_", seq_len(nsim))
    return(out)
  }
  out <- lapply(seq_len(nsim), function(i)
    rvmf_mix(n, object$mu_internal, object$kappa, object$pi))
  names(out) <- paste0("sim_", seq_len(nsim))
  out
}

# The component table: pi_k, mu_k (the angle on the circle), kappa_k, with
# standard errors.
mix_component_table <- function(object) {
  K <- object$K
  se <- object$se
  na <- rep(NA_real_, K)
  tab <- data.frame(pi = object$pi, se_pi = if (is.null(se)) na else se$se_pi)
  if (inherits(object, "vm_mix")) {
    tab$mu <- as.vector(unclass(object$mu))
    tab$se_mu <- if (is.null(se)) na
                 else scale_from_radians(vapply(se$se_t, `[`, 0, 1L), object$frame)
  } else {
    # The angular standard error of mu_k: the root of the summed variances
    # of its tangent coordinates (radians).
    tab$se_mu_angle <- if (is.null(se)) na
                       else vapply(se$se_t, function(s) sqrt(sum(s^2)), 0)
  }
  tab$kappa <- object$kappa
  tab$se_kappa <- if (is.null(se)) na else se$se_kappa
  if (object$fixed[["kappa"]]) tab$se_kappa <- 0
  if (object$fixed[["mu"]]) tab[[if (inherits(object, "vm_mix")) "se_mu" else "se_mu_angle"]] <- 0
  rownames(tab) <- paste0("comp", seq_len(K))
  tab
}

mix_title <- function(x) {
  sprintf("%s mixture of %d %s components%s",
          if (x$hard) "Classification-EM" else "EM",
          x$K, if (inherits(x, "vm_mix")) "von Mises" else
            sprintf("von Mises-Fisher (p = %d)", x$p),
          if (x$common_kappa) ", common kappa" else "")
}

mix_print_notes <- function(x) {
  if (!x$converged) cat("Not converged.\n")
  for (nt in x$notes) cat("Note: ", nt, "\n", sep = "")
}

print.dir_mix <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  print_fit_header(mix_title(x), x$call)
  cat(sprintf("n = %s%s, log-likelihood %s, BIC %s\n", format(x$nobs),
              if (any(x$w != 1)) sprintf(" (total weight %s)", format(x$n)) else "",
              format(x$loglik, digits = digits + 3L),
              format(-2 * x$loglik + log(x$nobs) * x$df, digits = digits + 3L)))
  cat(sprintf("%d EM iterations; best log-likelihood reached by %d of %d starts\n",
              x$iterations, x$n_best, x$n_starts))
  if (inherits(x, "vm_mix")) cat("Angles in ", frame_label(x$frame), "\n", sep = "")
  cat("\n")
  tab <- data.frame(pi = x$pi, kappa = x$kappa)
  if (inherits(x, "vm_mix")) tab <- data.frame(pi = x$pi, mu = as.vector(unclass(x$mu)),
                                               kappa = x$kappa)
  rownames(tab) <- paste0("comp", seq_len(x$K))
  print(tab, digits = digits)
  if (inherits(x, "vmf_mix")) {
    for (k in seq_len(x$K)) {
      m <- x$mu[, k]
      if (is.null(names(m))) names(m) <- paste0("mu", seq_along(m))
      if (x$p <= 10L) {
        cat(sprintf("Mean direction %d:\n", k))
        print_direction(m, digits)
      } else {
        # In many dimensions, the largest coordinates (the top terms of a
        # topic, for document-term data).
        top <- order(-m)[seq_len(6L)]
        cat(sprintf("Mean direction %d, largest of %d coordinates: %s\n", k, x$p,
                    paste(sprintf("%s %s", names(m)[top], format(m[top], digits = 3L)),
                          collapse = ", ")))
      }
    }
  }
  if (nrow(x$selection) > 1L) {
    cat(sprintf("\nK = %d chosen by %s among K = %s\n", x$K, x$criterion,
                paste(x$selection$K, collapse = ", ")))
  }
  mix_print_notes(x)
  invisible(x)
}

summary.dir_mix <- function(object, ...) {
  structure(list(title = mix_title(object), call = object$call,
                 components = mix_component_table(object),
                 loglik = object$loglik, df = object$df, nobs = object$nobs,
                 selection = object$selection, criterion = object$criterion,
                 n_best = object$n_best, n_starts = object$n_starts,
                 iterations = object$iterations, converged = object$converged,
                 notes = object$notes, hard = object$hard,
                 frame = object$frame),
            class = "summary.dir_mix")
}

print.summary.dir_mix <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  print_fit_header(x$title, x$call)
  cat(sprintf("n = %s, log-likelihood %s on %d parameters\n", format(x$nobs),
              format(x$loglik, digits = digits + 3L), x$df))
  cat(sprintf("%d EM iterations; best log-likelihood reached by %d of %d starts\n\n",
              x$iterations, x$n_best, x$n_starts))
  cat("Components", if (!is.null(x$frame)) paste0(" (angles in ", frame_label(x$frame), ")"),
      ":\n", sep = "")
  print(x$components, digits = digits)
  if (x$hard) cat("(classification EM: no standard errors)\n")
  cat("\nInformation criteria:\n")
  print(x$selection, digits = digits + 2L, row.names = FALSE)
  if (!x$converged) cat("Not converged.\n")
  for (nt in x$notes) cat("Note: ", nt, "\n", sep = "")
  invisible(x)
}

plot.dir_mix <- function(x, col = NULL, bins = 36L, ...) {
  cls <- predict.dir_mix(x, type = "class")
  K <- x$K
  if (is.null(col)) col <- grDevices::hcl.colors(max(K, 2L), "Dark 3")[seq_len(K)]
  if (inherits(x, "vm_mix")) {
    r <- x$y
    m <- atan2(x$mu_internal[2L, ], x$mu_internal[1L, ])
    lo <- stats::median(m) - pi
    rr <- lo + (r - lo) %% (2 * pi)
    grid <- seq(lo, lo + 2 * pi, length.out = 512L)
    comp <- vapply(seq_len(K), function(k) x$pi[k] * dvm(grid, m[k], x$kappa[k]),
                   numeric(length(grid)))
    dens <- rowSums(comp)
    h <- hist(rr, breaks = seq(lo, lo + 2 * pi, length.out = bins + 1L), plot = FALSE)
    plot(h, freq = FALSE, col = "grey90", border = "grey60",
         ylim = c(0, max(h$density, dens)),
         xlab = "angle (radians, counter-clockwise from east)",
         main = "von Mises mixture", ...)
    lines(grid, dens, lwd = 3, col = "grey30")
    for (k in seq_len(K)) lines(grid, comp[, k], col = col[k], lty = 2, lwd = 2)
    return(invisible(x))
  }
  X <- x$X
  if (x$p == 3L) {
    # Lambert's azimuthal equal-area projection centred on the overall mean
    # direction: a point at angle theta from it goes to radius
    # 2 sin(theta / 2) = sqrt(2 (1 - cos theta)).
    X <- as.matrix(X)
    cen <- colSums(X * x$w)
    cen <- if (sum(cen^2) > 0) cen / sqrt(sum(cen^2)) else c(0, 0, 1)
    B <- mix_tangent_basis(cen)
    ct <- as.vector(X %*% cen)
    uv <- X %*% B
    len <- sqrt(rowSums(uv^2))
    rad <- sqrt(2 * pmax(1 - ct, 0))
    xy <- uv * ifelse(len > 0, rad / len, 0)
    plot(xy, asp = 1, xlim = c(-2, 2), ylim = c(-2, 2), col = col[cls], pch = 20,
         xlab = "", ylab = "", axes = FALSE,
         main = "Equal-area projection about the mean direction", ...)
    graphics::symbols(0, 0, circles = 2, inches = FALSE, add = TRUE, fg = "grey60")
    return(invisible(x))
  }
  # p > 3: for each component, the histogram of w = mu_k'x over its rows.
  W <- X %*% x$mu_internal
  if (!is.matrix(W)) W <- as.matrix(W)
  op <- par(mfrow = grDevices::n2mfrow(K))
  on.exit(par(op))
  for (k in seq_len(K)) {
    v <- W[cls == k, k]
    if (length(v) == 0L) {
      plot.new()
      title(sprintf("component %d (empty)", k))
      next
    }
    hist(v, breaks = bins, col = col[k], border = "white", xlab = "w = mu'x",
         main = sprintf("component %d", k), ...)
  }
  invisible(x)
}
