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
             "same_tol", "se", "se_max_dim", "subsample", "start_maxit",
             "refine", "accelerate", "newton")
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
    maxit = as_count(get("maxit", 10000L), "control$maxit", min = 1L),
    tol = as_num(get("tol", 1e-10), "control$tol"),
    par_tol = as_num(get("par_tol", 1e-6), "control$par_tol"),
    min_weight = as_num(get("min_weight", 1e-8), "control$min_weight"),
    same_tol = as_num(get("same_tol", 1e-8), "control$same_tol"),
    se = as.logical(as_flag(get("se", TRUE), "control$se")),
    se_max_dim = as_count(get("se_max_dim", 2000L), "control$se_max_dim"),
    subsample = if (is.null(ctl$subsample)) NULL
                else as_count(ctl$subsample, "control$subsample", min = 1L),
    start_maxit = as_count(get("start_maxit", 100L), "control$start_maxit", min = 1L),
    refine = as_count(get("refine", 3L), "control$refine", min = 1L),
    accelerate = as.logical(as_flag(get("accelerate", TRUE), "control$accelerate")),
    newton = as.logical(as_flag(get("newton", TRUE), "control$newton")),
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

# Rows are processed in blocks of this many, so that a pass allocates a few
# block x K matrices however large n is, and the sums of the blocks are
# added in the order of the blocks: the same digits whether the blocks run
# on one process or on several (ncores), since each block's sums do not
# depend on where it was computed.
mix_block_rows <- 32768L

mix_blocks <- function(n, size = mix_block_rows) {
  if (n <= size) return(list(seq_len(n)))
  from <- seq(1, n, by = size)
  lapply(from, function(a) a:min(n, a + size - 1L))
}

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
  if (K == 1L) {
    return(list(resp = matrix(1, n, 1L), ll = m, best = m, class = cls))
  }
  e <- exp(lp - m)
  s <- .rowSums(e, n, K)
  list(resp = e / s, ll = m + log(s), best = m, class = cls)
}

# The sums of one block of rows as one vector:
#   loglik  sum_i w_i log f(x_i), the mixture log-likelihood;
#   closs   sum_i w_i max_k log(pi_k f_k(x_i)), the classification
#           log-likelihood (the criterion of hard EM);
#   map     sum_i w_i log max_k r_ik (for ICL);
#   nk      K sums of the weights of the rows given to each component
#           (responsibilities, or the 0/1 assignment when `hard`);
#   rows    K sums of the same over the rows of positive weight, unweighted:
#           how many observations carry each component;
#   S       the p x K weighted resultants, crossprod(X, w * R).
mix_pass_block <- function(X, w, par, hard) {
  es <- mix_estep(X, par)
  K <- length(par$kappa)
  n <- length(w)
  Z <- if (hard) {
    Z <- matrix(0, n, K)
    Z[cbind(seq_len(n), es$class)] <- 1
    Z
  } else es$resp
  R <- if (all(w == 1)) Z else Z * w
  rows <- if (all(w > 0)) .colSums(Z, n, K) else .colSums(Z * (w > 0), n, K)
  c(sum(w * es$ll), sum(w * es$best), sum(w * (es$best - es$ll)),
    .colSums(R, n, K), rows, mix_crossprod(X, R))
}

# One pass over the data (X, w) at the parameters `par`: the sums above as
# a list. Returns additive quantities only, so that partitions of the data
# can be processed apart and their results summed (mix_add_sums()).
mix_pass <- function(X, w, par, hard = FALSE, ncores = 1L) {
  if (inherits(X, "mix_parts")) return(mix_parts_pass(X, par, hard))
  K <- length(par$kappa)
  p <- nrow(par$mu)
  blocks <- if (is.matrix(X)) mix_blocks(nrow(X)) else list(seq_len(nrow(X)))
  one <- function(i) {
    if (length(blocks) == 1L) return(mix_pass_block(X, w, par, hard))
    mix_pass_block(X[i, , drop = FALSE], w[i], par, hard)
  }
  v <- if (ncores > 1L && length(blocks) > 1L && .Platform$OS.type != "windows") {
    parallel::mclapply(blocks, one, mc.cores = min(ncores, length(blocks)))
  } else lapply(blocks, one)
  bad <- vapply(v, function(b) !is.double(b), NA)
  if (any(bad)) stop("A worker failed on a block of the data pass.", call. = FALSE)
  V <- matrix(unlist(v, use.names = FALSE), ncol = length(v))
  tot <- .rowSums(V, nrow(V), ncol(V))
  list(loglik = tot[1L], closs = tot[2L], map = tot[3L], nk = tot[3L + seq_len(K)],
       rows = tot[3L + K + seq_len(K)],
       S = matrix(tot[-seq_len(3L + 2L * K)], p, K))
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

# A mean resultant length this close to 1 is a point mass: all of a
# component's weight on one direction, where kappa-hat is infinite.
mix_point_mass <- 64 * .Machine$double.eps

# New parameters from the sums of a pass. `fixed` holds the parameters held
# fixed (mu, kappa) and whether kappa is common; a component whose share of
# the weight is at most `min_weight` keeps its direction and concentration
# (a generalised EM step: the log-likelihood still cannot decrease) and is
# reported as empty; one whose resultant length is that of a point mass
# (kappa-hat infinite) is reported as degenerate.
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
  top <- 1 - mix_point_mass
  if (is.null(fixed$kappa)) {
    if (fixed$common) {
      rho <- sum(pmax(along, 0)) / n
      if (rho < top) kappa[] <- if (rho > 0) kappa_mle(rho, p) else 0
      else degenerate[] <- TRUE
    } else {
      use <- which(!empty)
      rho <- pmax(along[use], 0) / nk[use]
      degenerate[use] <- rho >= top
      sol <- use[rho < top]
      if (length(sol)) kappa[sol] <- kappa_mle(pmax(along[sol], 0) / nk[sol], p)
    }
  }
  out <- mix_par(mu, kappa, pi, p)
  out$empty <- empty
  out$degenerate <- degenerate
  out
}

# On the circle kappa + log C_2(kappa) = -log(2 pi) - log(I_0(kappa) e^-kappa),
# the same to the last bit as vmf_log_mode() (measured at kappa = 0 to
# 1e12) and ten times faster, which counts in EM on small data.
mix_par <- function(mu, kappa, pi, p) {
  list(mu = mu, kappa = kappa, pi = pi,
       log_mode = if (p == 2L) -log(2 * base::pi) - log_bessel_i0(kappa)
                  else vmf_log_mode(kappa, p))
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

# The fewest observations a component may carry: its parameters on the
# circle (weight, direction, concentration). A component on fewer, or on a
# single direction (a point mass), sits at a singularity or a spurious
# maximum of the likelihood, which grows without bound as it shrinks onto
# its points; such a fit is not an estimate.
mix_min_rows <- 3

# The components of a parameter set that have collapsed, given the sums of
# a pass at it: too few observations, or (from the M-step) a point mass.
# With the concentrations given (`fixed$kappa`) the likelihood is bounded
# and no component collapses.
mix_collapsed <- function(sums, new = NULL, fixed = NULL) {
  if (!is.null(fixed$kappa)) return(rep(FALSE, length(sums$rows)))
  out <- sums$rows < mix_min_rows - 1e-9
  if (!is.null(new)) out <- out | new$degenerate
  out
}

# Components that are copies of another (same direction to 1e-8 in chord,
# same concentration to 1e-6 relatively): EM cannot part them, a fixed point
# that is a saddle of the likelihood with K components, not a fit with K.
# Returns the later of each pair.
mix_duplicates <- function(par) {
  K <- length(par$pi)
  if (K < 2L) return(integer())
  G <- crossprod(par$mu)
  out <- integer()
  for (k in 2:K) for (l in seq_len(k - 1L)) {
    if (2 * (1 - G[k, l]) <= 1e-16 &&
        abs(par$kappa[k] - par$kappa[l]) <= 1e-6 * max(par$kappa[k], par$kappa[l])) {
      out <- c(out, k)
      break
    }
  }
  out
}

# The parameters as one vector for SQUAREM's extrapolation: log weights,
# the directions' coordinates (free ones only) and log concentrations
# (free ones only); and back.
mix_par_vec <- function(par, fixed) {
  c(log(par$pi), if (is.null(fixed$mu)) as.vector(par$mu),
    if (is.null(fixed$kappa)) log(par$kappa))
}

mix_vec_par <- function(v, like, fixed) {
  K <- length(like$pi)
  p <- nrow(like$mu)
  lp <- v[seq_len(K)]
  pi <- exp(lp - max(lp))
  pi <- pi / sum(pi)
  at <- K
  mu <- like$mu
  if (is.null(fixed$mu)) {
    mu <- matrix(v[at + seq_len(p * K)], p, K)
    len <- sqrt(.colSums(mu * mu, p, K))
    if (any(!(len > 0))) return(NULL)
    mu <- mu / rep(len, each = p)
    at <- at + p * K
  }
  kappa <- if (is.null(fixed$kappa)) exp(v[at + seq_len(K)]) else like$kappa
  if (anyNA(pi) || anyNA(mu) || any(!is.finite(kappa))) return(NULL)
  mix_par(mu, kappa, pi, p)
}

# EM (or classification EM when `hard`) from one set of parameters. The
# trace is that of the criterion that the algorithm increases: the mixture
# log-likelihood, or the classification log-likelihood for hard EM.
#
# Soft EM is accelerated by SQUAREM (Varadhan and Roland 2008, scheme S3):
# from two EM steps theta_1 = M(theta_0), theta_2 = M(theta_1), with
# r = theta_1 - theta_0 and v = theta_2 - 2 theta_1 + theta_0, the point
# theta_0 - 2 a r + a^2 v, a = -|r| / |v| (at most -1), followed by one EM
# step. The extrapolated point is kept only if its log-likelihood is at
# least that of theta_1 (a is halved towards -1 otherwise, and at a = -1 the
# point is theta_2 itself), so that the log-likelihood never decreases. The
# test of convergence is on a plain EM step: both its relative change of
# the log-likelihood (`tol`) and its change of the parameters (`par_tol`)
# small. `iter` counts M-steps.
#
# A run stops as soon as a component collapses (mix_collapsed()) and says
# so in `collapsed`; so does a run that ends with one.
mix_em <- function(X, w, par, fixed, hard, ctl, sums = NULL) {
  trace <- numeric()
  converged <- FALSE
  it <- 0L
  pass <- function(q) mix_pass(X, w, q, hard, ctl$ncores)
  crit_of <- function(s) if (hard) s$closs else s$loglik
  step <- function(s, q) mix_mstep(s, q, fixed, ctl)
  if (is.null(sums)) sums <- pass(par)
  crit <- crit_of(sums)
  trace <- crit
  decreased <- 0
  collapsed <- integer()
  nonfinite <- FALSE
  accelerate <- !hard && !isFALSE(ctl$accelerate)
  use_newton <- !hard && !inherits(X, "mix_parts") && !isFALSE(ctl$newton) &&
    mix_df(length(par$pi), nrow(par$mu), fixed) <= mix_newton_max_dim
  certified <- FALSE
  next_newton <- 20L
  tr <- list(crit)
  newton <- function(steps) {
    nt <- mix_newton(X, w, par, sums, fixed, ctl, steps)
    it <<- it + nt$steps
    note_drop(crit, nt$sums$loglik)
    par <<- nt$par
    sums <<- nt$sums
    crit <<- nt$sums$loglik
    tr[[length(tr) + 1L]] <<- crit
    certified <<- nt$certified
  }
  note_drop <- function(a, b) {
    if (b < a) decreased <<- max(decreased, (a - b) / max(1, abs(a)))
  }
  while (it < ctl$maxit) {
    new <- step(sums, par)
    it <- it + 1L
    nsums <- pass(new)
    ncrit <- crit_of(nsums)
    tr[[length(tr) + 1L]] <- ncrit
    cl <- mix_collapsed(nsums, new, fixed)
    if (!is.finite(ncrit) || any(cl)) {
      nonfinite <- !is.finite(ncrit)
      collapsed <- which(cl)
      par <- new
      sums <- nsums
      break
    }
    note_drop(crit, ncrit)
    dpar <- mix_par_change(new, par)
    dcrit <- abs(ncrit - crit) / max(1, abs(ncrit))
    old <- par
    ocrit <- crit
    par <- new
    sums <- nsums
    crit <- ncrit
    if (dcrit <= ctl$tol && dpar <= ctl$par_tol) {
      converged <- TRUE
      if (use_newton) newton(8L)
      break
    }
    # Where EM crawls, Newton steps from the EM point every 20 iterations.
    if (use_newton && it >= next_newton) {
      next_newton <- it + 20L
      newton(4L)
      if (certified) {
        converged <- TRUE
        break
      }
    }
    # Hard EM stops when the assignment no longer changes.
    if (hard && dcrit == 0 && it > 1L) {
      converged <- TRUE
      break
    }
    if (!accelerate || it >= ctl$maxit || any(old$kappa <= 0) || any(par$kappa <= 0)) next
    # The second EM step and the extrapolation from (old, par, par2).
    par2 <- step(sums, par)
    it <- it + 1L
    if (any(par2$degenerate)) next
    v0 <- mix_par_vec(old, fixed)
    v1 <- mix_par_vec(par, fixed)
    v2 <- mix_par_vec(par2, fixed)
    r <- v1 - v0
    vv <- v2 - 2 * v1 + v0
    nr <- sqrt(sum(r^2))
    nv <- sqrt(sum(vv^2))
    a <- if (nv > 0 && is.finite(nr / nv)) min(-nr / nv, -1) else -1
    done <- FALSE
    for (tries in 1:6) {
      cand <- if (a == -1) par2 else mix_vec_par(v0 - 2 * a * r + a^2 * vv, par, fixed)
      if (!is.null(cand)) {
        csums <- pass(cand)
        if (is.finite(crit_of(csums)) && crit_of(csums) >= crit &&
            !any(mix_collapsed(csums, NULL, fixed))) {
          nxt <- step(csums, cand)
          if (!any(nxt$degenerate) && it < ctl$maxit) {
            it <- it + 1L
            n3 <- pass(nxt)
            if (is.finite(crit_of(n3)) && crit_of(n3) >= crit &&
                !any(mix_collapsed(n3, nxt, fixed))) {
              note_drop(crit, crit_of(n3))
              par <- nxt
              sums <- n3
              crit <- crit_of(n3)
              tr[[length(tr) + 1L]] <- crit
              done <- TRUE
              break
            }
          }
        }
      }
      if (a == -1) break
      a <- min((a - 1) / 2, -1)
    }
    if (!done) {
      # par2, a plain EM step, whose log-likelihood is at least crit.
      s2 <- pass(par2)
      if (is.finite(crit_of(s2)) && !any(mix_collapsed(s2, par2, fixed))) {
        note_drop(crit, crit_of(s2))
        par <- par2
        sums <- s2
        crit <- crit_of(s2)
        tr[[length(tr) + 1L]] <- crit
      }
    }
  }
  if (!length(collapsed) && !nonfinite) collapsed <- which(mix_collapsed(sums, NULL, fixed))
  if (!length(collapsed) && !nonfinite) collapsed <- mix_duplicates(par)
  par$empty <- par$degenerate <- NULL
  list(par = par, sums = sums, trace = unlist(tr), iter = it,
       converged = converged && !length(collapsed), collapsed = collapsed,
       certified = certified && !length(collapsed),
       nonfinite = nonfinite, capped = !converged && it >= ctl$maxit,
       decreased = decreased)
}

# ---- Newton steps ---------------------------------------------------------------

# The parameters moved by `d` in theta (mix_information_index()): the
# weights through their logits against the last one, each direction along
# the geodesic mu cos|t| + B t sin|t| / |t|, each kappa by exp(d).
mix_theta_step <- function(par, d, fixed, B, ix) {
  K <- length(par$pi)
  p <- nrow(par$mu)
  pi <- par$pi
  if (K > 1L) {
    eta <- c(log(pi[-K] / pi[K]) + d[ix$ie], 0)
    pi <- exp(eta - max(eta))
    pi <- pi / sum(pi)
  }
  mu <- par$mu
  if (ix$free_mu) {
    for (k in seq_len(K)) {
      t <- d[ix$it[[k]]]
      nt <- sqrt(sum(t^2))
      if (nt > 0) {
        m <- cos(nt) * mu[, k] + sin(nt) * as.vector(B[[k]] %*% t) / nt
        mu[, k] <- m / sqrt(sum(m^2))
      }
    }
  }
  kappa <- par$kappa
  if (ix$free_k) kappa <- kappa * exp(d[ix$il])
  if (any(!is.finite(kappa)) || anyNA(pi)) return(NULL)
  mix_par(mu, kappa, pi, p)
}

# Newton steps on the observed information from an EM point (par, sums):
# theta + J^-1 g, halved until the log-likelihood increases, for at most
# `steps` steps. Stops when the Newton decrement g'J^-1 g (twice the gain
# the quadratic model still promises) is at most `dec_tol`: the point is then
# a certified maximum (score nil to that precision, J positive definite).
# When J is not positive definite, or no step increases the
# log-likelihood, the EM point is returned uncertified.
mix_newton <- function(X, w, par, sums, fixed, ctl, steps = 8L) {
  crit <- sums$loglik
  dec_tol <- max(1e-10, 1e-15 * abs(crit))
  pass <- function(q) mix_pass(X, w, q, FALSE, ctl$ncores)
  for (s in seq_len(steps)) {
    ig <- mix_information_sums(X, w, par, fixed, score = TRUE)
    J <- (ig$J + t(ig$J)) / 2
    ch <- tryCatch(chol(J), error = function(e) NULL)
    if (is.null(ch)) break
    d <- backsolve(ch, forwardsolve(t(ch), ig$g))
    dec <- sum(ig$g * d)
    if (!is.finite(dec)) break
    if (dec <= dec_tol) {
      return(list(par = par, sums = sums, certified = TRUE, steps = s - 1L))
    }
    last <- dec
    moved <- FALSE
    for (h in 0:10) {
      cand <- mix_theta_step(par, d / 2^h, fixed, ig$B, ig$ix)
      if (is.null(cand)) next
      cs <- pass(cand)
      if (is.finite(cs$loglik) && cs$loglik > crit && !any(mix_collapsed(cs, NULL, fixed))) {
        par <- cand
        sums <- cs
        crit <- cs$loglik
        moved <- TRUE
        break
      }
    }
    if (!moved) {
      # No step gains: at a maximum to the rounding of the log-likelihood
      # when the decrement is that small.
      return(list(par = par, sums = sums, certified = last <= 1e3 * dec_tol, steps = s))
    }
  }
  list(par = par, sums = sums, certified = FALSE, steps = s)
}

# Newton steps are taken for at most this many free parameters (the
# information costs n D^2 operations).
mix_newton_max_dim <- 60L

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
  k0 <- if (rho > 0 && rho < 1 - mix_point_mass) kappa_mle(rho, p) else 1
  mu0 <- if (!is.null(fixed$mu)) fixed$mu else if (!is.null(centres)) centres
         else matrix(if (sum(tot^2) > 0) tot / sqrt(sum(tot^2)) else c(1, rep(0, p - 1L)), p, K)
  kap0 <- if (!is.null(fixed$kappa)) fixed$kappa else rep(k0, K)
  base <- mix_par(mu0, kap0, rep(1 / K, K), p)
  par <- mix_mstep(list(nk = .colSums(Z, n, K), S = S), base, fixed, ctl)
  # A start at a point mass (a cluster of one direction) keeps the overall
  # concentration: EM then decides whether the component collapses.
  if (any(par$degenerate)) par <- mix_par(par$mu, ifelse(par$degenerate, k0, par$kappa),
                                          par$pi, p)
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

# Starts for K + 1 components from the fit `prev` at K: each of its
# components (the heaviest `most` of them) split in two, with half its
# weight each, the directions turned by one circular standard deviation
# 1 / sqrt(kappa) (at most pi / 4) either way along the tangent direction
# in which its observations spread most (found by power iteration on their
# weighted scatter, projected off mu); and one start that adds a component
# at the observation the fit explains worst.
mix_split_starts <- function(X, w, prev, fixed, most = 10L) {
  K <- length(prev$pi)
  p <- nrow(prev$mu)
  es <- mix_estep(X, prev)
  out <- list()
  for (j in utils::head(order(-prev$pi), most)) {
    m <- prev$mu[, j]
    if (p == 2L) {
      b <- c(-m[2L], m[1L])
    } else {
      rj <- es$resp[, j] * w
      b <- stats::rnorm(p)
      for (s in 1:8) {
        b <- b - m * sum(m * b)
        nb <- sqrt(sum(b^2))
        if (!(nb > 0)) break
        b <- b / nb
        b <- as.vector(mix_crossprod(X, rj * as.vector(X %*% b)))
      }
      b <- b - m * sum(m * b)
      nb <- sqrt(sum(b^2))
      if (!(nb > 0)) next
      b <- b / nb
    }
    d <- min(base::pi / 4, 1 / sqrt(max(prev$kappa[j], 1e-12)))
    mu <- cbind(prev$mu[, -j, drop = FALSE], cos(d) * m + sin(d) * b,
                cos(d) * m - sin(d) * b)
    kap <- c(prev$kappa[-j], prev$kappa[j], prev$kappa[j])
    pw <- c(prev$pi[-j], prev$pi[j] / 2, prev$pi[j] / 2)
    if (!is.null(fixed$kappa)) kap <- fixed$kappa
    out[[length(out) + 1L]] <- mix_par(mu, kap, pw, p)
  }
  worst <- which.min(ifelse(w > 0, es$ll, Inf))
  x0 <- as.vector(X[worst, ])
  kap <- if (!is.null(fixed$kappa)) fixed$kappa else c(prev$kappa, stats::median(prev$kappa))
  out[[length(out) + 1L]] <- mix_par(cbind(prev$mu, x0 / sqrt(sum(x0^2))), kap,
                                     c(prev$pi * K / (K + 1), 1 / (K + 1)), p)
  out
}

# The fit for one K. The starts (k-means++ seedings, and splits of the fit
# at K - 1 when there is one) are screened: EM is run from each for at most
# `control$start_maxit` iterations, on all the data or, with more rows than
# `control$subsample`, on a random subsample of that many rows. Starts whose
# run collapses a component are dropped. The best `control$refine` distinct
# screened runs are then run by EM on all the data to convergence or
# `control$maxit`, and the best of them that ends with no collapsed
# component is the fit. When every start collapses, a second round of as
# many fresh starts is tried; a fit that still has no start left is
# `singular`. A start counts as reaching the best when it ends at the
# best's log-likelihood to `same_tol`.
mix_fit_k <- function(X, w, K, fixed, hard, start, ctl, screen, prev = NULL) {
  p <- ncol(X)
  crit_of <- function(r) {
    v <- if (hard) r$sums$closs else r$sums$loglik
    if (is.finite(v) && !length(r$collapsed)) v else -Inf
  }
  on_parts <- inherits(X, "mix_parts")
  full_run <- function(par0) mix_em(X, w, par0, fixed, hard, ctl)
  if (!is.null(start) || K == 1L) {
    par0 <- if (is.null(start)) {
      mix_par_from_class(screen$X, screen$w, rep(1L, nrow(screen$X)), 1L, fixed, ctl)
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
    finals <- list(full_run(par0))
    ends <- crit_of(finals[[1L]])
    loose <- FALSE
    nst <- 1L
    screen_iter <- 0L
    start_crit <- crit_of(finals[[1L]])
  } else {
    # The screen ranks the starts: it stops at a looser tolerance, and the
    # runs kept go on at the full one.
    sctl <- ctl
    sctl$maxit <- min(ctl$start_maxit, ctl$maxit)
    sctl$tol <- max(ctl$tol, 1e-8)
    sctl$par_tol <- max(ctl$par_tol, 1e-4)
    sctl$newton <- FALSE
    starts <- mix_kpp_starts(screen$X, screen$w, K, ctl$starts, fixed, ctl)
    if (!is.null(prev)) starts <- c(starts, mix_split_starts(screen$X, screen$w, prev, fixed))
    finals <- list()
    start_crit <- numeric()
    # The value each start ends at: its run to the end, or its screening run
    # when that converged on all the data; NA when not known.
    ends <- numeric()
    loose <- logical()
    screen_iter <- 0L
    for (round in 1:2) {
      runs <- lapply(starts, function(par)
        mix_em(screen$X, screen$w, par, fixed, hard, sctl))
      sc <- vapply(runs, crit_of, 0)
      start_crit <- c(start_crit, sc)
      end_now <- ifelse(vapply(runs, `[[`, NA, "converged") & !screen$sub, sc, NA)
      loose_now <- rep(TRUE, length(runs))
      screen_iter <- screen_iter + sum(vapply(runs, `[[`, 0L, "iter"))
      # The best distinct screened values, each run on to the end.
      ok <- which(is.finite(sc))
      ok <- ok[order(-sc[ok])]
      keep <- integer()
      for (i in ok) {
        if (length(keep) >= ctl$refine) break
        if (all(abs(sc[i] - sc[keep]) > ctl$same_tol * max(1, abs(sc[i])))) keep <- c(keep, i)
      }
      # Each kept run goes on to convergence on the screening data; on a
      # subsample, only the best of them is then run on all the data.
      cand <- list()
      for (i in keep) {
        run <- runs[[i]]
        if (!length(run$collapsed)) {
          more <- ctl
          more$maxit <- max(ctl$maxit - run$iter, 1L)
          cont <- mix_em(screen$X, screen$w, run$par, fixed, hard, more, sums = run$sums)
          cont$trace <- c(run$trace, cont$trace[-1L])
          cont$iter <- run$iter + cont$iter
          cont$decreased <- max(run$decreased, cont$decreased)
          run <- cont
        }
        cand[[length(cand) + 1L]] <- run
        if (!screen$sub) end_now[i] <- crit_of(run)
        loose_now[i] <- FALSE
      }
      if (screen$sub && length(cand)) {
        cv <- vapply(cand, crit_of, 0)
        if (any(is.finite(cv))) cand <- list(mix_em(X, w, cand[[which.max(cv)]]$par,
                                                    fixed, hard, ctl))
      }
      finals <- c(finals, cand)
      ends <- c(ends, end_now)
      loose <- c(loose, loose_now)
      if (any(is.finite(vapply(finals, crit_of, 0)))) break
      starts <- mix_kpp_starts(screen$X, screen$w, K, ctl$starts, fixed, ctl)
    }
    nst <- length(start_crit)
    if (!length(finals)) {
      # Every start collapsed during screening: the last of them, as is.
      finals <- list(runs[[length(runs)]])
    }
  }
  fc <- vapply(finals, crit_of, 0)
  singular <- !any(is.finite(fc))
  best <- if (singular) 1L else which.max(fc)
  run <- finals[[best]]
  # On a subsample, the starts whose screening reached the best screened
  # value; on all the data, those known to end at the fit's value.
  reached <- if (singular) 0L else if (screen$sub && length(start_crit) > 1L) {
    top <- max(start_crit)
    sum(abs(start_crit - top) <= ctl$same_tol * max(1, abs(top)))
  } else {
    # A screening run stopped at the screen's tolerance is within about
    # 1e-6 (relative) of the maximum it climbs.
    tl <- ifelse(loose, max(ctl$same_tol, 1e-6), ctl$same_tol)
    sum(abs(ends - fc[best]) <= tl * max(1, abs(fc[best])), na.rm = TRUE)
  }
  ord <- mix_order(run$par, fixed)
  par <- mix_reorder(run$par, ord)
  notes <- character()
  if (singular) {
    notes <- c(notes, sprintf(paste0(
      "Every start ended with a component on fewer than %d observations or on a ",
      "single direction (kappa-hat infinite), a singularity of the likelihood, ",
      "or with two components alike: K = %d is not supported by these data and ",
      "the parameters shown are not an estimate."), mix_min_rows, K))
  }
  # Few starts at the best: the likelihood has several maxima, and the
  # starts did not settle which is highest.
  if (!singular && nst >= 5L && (reached < 3L || reached < nst / 2)) {
    notes <- c(notes, sprintf(paste0(
      "Only %d of the %d starts reached the best log-likelihood: the likelihood ",
      "has several maxima here and a higher one may exist (more starts: ",
      "control$starts)."), reached, nst))
  }
  # With kappa given no component collapses, but one may still empty.
  empty <- if (singular) integer() else which(run$sums$rows[ord] < 1e-8 * sum(run$sums$rows))
  if (length(empty)) {
    notes <- c(notes, sprintf(paste0("Component %s carries no observations: its weight ",
                                     "is held at the floor %g."),
                              paste(empty, collapse = ", "), ctl$min_weight))
  }
  if (run$capped && !singular) {
    notes <- c(notes, sprintf(paste0("EM stopped at the iteration cap (%d iterations) ",
                                     "before converging: the fit is not certified."),
                              run$iter))
  }
  if (run$decreased > 1e3 * .Machine$double.eps) {
    notes <- c(notes, sprintf("The log-likelihood decreased by a relative %.2g during EM.",
                              run$decreased))
  }
  final <- if (hard) mix_pass(X, w, par, FALSE, ctl$ncores) else run$sums
  list(par = par, loglik = final$loglik, closs = run$sums$closs, map = final$map,
       rows = final$rows[ord],
       trace = run$trace, iter = run$iter, converged = run$converged && !singular,
       certified = isTRUE(run$certified) && !singular,
       singular = singular,
       monotone = run$decreased <= 1e3 * .Machine$double.eps,
       n_starts = nst, n_best = reached, start_crit = start_crit,
       screen_iterations = screen_iter, screened_on_subsample = screen$sub,
       emptied = if (singular) sort(match(run$collapsed, ord)) else empty,
       notes = notes)
}

# Number of free parameters.
mix_df <- function(K, p, fixed) {
  (K - 1L) + (if (is.null(fixed$mu)) K * (p - 1L) else 0L) +
    (if (!is.null(fixed$kappa)) 0L else if (fixed$common) 1L else K)
}

# The data of the screening runs: all rows, or a random subsample of
# `control$subsample` of them drawn once for every K (for data in
# partitions, a sample drawn across them). By default the subsample holds
# 20000 rows on the circle and fewer in p dimensions, 1e6 / p but at least
# 2000, so that screening costs about the same in any dimension.
mix_screen_size <- function(ctl, p) {
  if (!is.null(ctl$subsample)) return(ctl$subsample)
  as.integer(min(20000, max(2000, ceiling(1e6 / p))))
}

mix_screen_data <- function(X, w, ctl) {
  size <- mix_screen_size(ctl, ncol(X))
  if (inherits(X, "mix_parts")) {
    sm <- mix_parts_sample(X, size)
    return(list(X = sm$X, w = sm$w, sub = TRUE))
  }
  n <- nrow(X)
  if (n <= size) return(list(X = X, w = w, sub = FALSE))
  idx <- sort(sample.int(n, size))
  list(X = X[idx, , drop = FALSE], w = w[idx], sub = TRUE)
}

# Fits for each K in `Ks`, chosen by `criterion` among the fits that are
# not singular; returns the chosen fit's pieces and the table of criteria.
# The fit at K starts also from splits of the fit at K - 1, so that it
# reaches at least the log-likelihood of the fit it contains.
mix_fit_all <- function(X, w, Ks, fixed, hard, start, ctl, criterion, nobs, scale,
                        progress = NULL) {
  screen <- mix_screen_data(X, w, ctl)
  pb <- progress_start(length(Ks), "mixture fits over K", progress)
  on.exit(pb$done(), add = TRUE)
  fits <- vector("list", length(Ks))
  for (j in seq_along(Ks)) {
    K <- Ks[j]
    fk <- fixed
    if (!is.null(fk$kappa) && length(fk$kappa) == 1L) fk$kappa <- rep(fk$kappa, K)
    prev <- if (j > 1L && Ks[j - 1L] == K - 1L && !fits[[j - 1L]]$singular &&
                is.null(fixed$mu)) fits[[j - 1L]]$par
    fit <- mix_fit_k(X, w, K, fk, hard, start, ctl, screen, prev)
    fit$fixed <- fk
    fits[[j]] <- fit
    pb$tick()
  }
  p <- ncol(X)
  df <- vapply(seq_along(Ks), function(j) mix_df(Ks[j], p, fits[[j]]$fixed), 0)
  sing <- vapply(fits, `[[`, NA, "singular")
  ll <- scale * vapply(fits, `[[`, 0, "loglik")
  map <- scale * vapply(fits, `[[`, 0, "map")
  ll[sing] <- NA
  tab <- data.frame(K = Ks, loglik = ll, df = df,
                    AIC = -2 * ll + 2 * df, BIC = -2 * ll + log(nobs) * df,
                    ICL = -2 * ll + log(nobs) * df - 2 * map,
                    iterations = vapply(fits, `[[`, 0L, "iter"),
                    converged = vapply(fits, `[[`, NA, "converged"),
                    singular = sing,
                    starts_at_best = vapply(fits, function(f)
                      sprintf("%d/%d", f$n_best, f$n_starts), ""))
  pick <- if (all(sing)) 1L else which.min(tab[[criterion]])
  notes <- character()
  if (length(Ks) > 1L) {
    if (any(sing) && !all(sing)) {
      notes <- c(notes, sprintf(paste0(
        "K = %s left out of the choice: every start collapsed a component onto ",
        "fewer than %d observations or one direction (a singularity of the ",
        "likelihood)."), paste(Ks[sing], collapse = ", "), mix_min_rows))
    }
    low <- which(diff(ll) < -1e-8 * pmax(1, abs(ll[-1L])) & diff(Ks) == 1L)
    if (length(low)) {
      notes <- c(notes, sprintf(paste0(
        "The fit at K = %s ends below the fit at one component fewer: a better ",
        "maximum exists there (try more starts)."), paste(Ks[low + 1L], collapse = ", ")))
    }
    if (!all(sing) && Ks[pick] == max(Ks)) {
      notes <- c(notes, sprintf(paste0(
        "The %s chose the largest K tried (%d): a larger K may fit better."),
        criterion, max(Ks)))
    }
  }
  list(fit = fits[[pick]], table = tab, chosen = pick, notes = notes)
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

mix_information <- function(X, w, par, fixed, scale = 1) {
  J <- if (inherits(X, "mix_parts")) mix_parts_information(X, par, fixed)
       else mix_information_sums(X, w, par, fixed)
  mix_information_solve(J * scale, par, fixed)
}

# The observed information -d^2 l of the rows (X, w): a sum over the rows,
# so that the sums of separate chunks add up. The rows are taken in blocks
# of about 2^20 / D, which bounds the memory of the n x D score matrix.
mix_information_sums <- function(X, w, par, fixed, score = FALSE) {
  K <- length(par$pi)
  p <- nrow(par$mu)
  ix <- mix_information_index(K, p, fixed)
  size <- max(256L, as.integer(2^20 / max(ix$D, 1L)))
  blocks <- if (is.matrix(X)) mix_blocks(nrow(X), size) else list(seq_len(nrow(X)))
  pi <- par$pi
  H <- matrix(0, ix$D, ix$D)
  if (K > 1L) {
    pe <- pi[ix$ie]
    H[ix$ie, ix$ie] <- sum(w) * (diag(pe, K - 1L) - tcrossprod(pe))
  }
  B <- if (ix$free_mu) lapply(seq_len(K), function(k) mix_tangent_basis(par$mu[, k]))
  g <- numeric(ix$D)
  for (b in blocks) {
    Xb <- if (length(blocks) == 1L) X else X[b, , drop = FALSE]
    jb <- mix_information_block(Xb, w[b], par, ix, B)
    H <- H + jb$J
    g <- g + jb$g
  }
  if (score) list(J = H, g = g, B = B, ix = ix) else H
}

# One block's share of the observed information and of the score. The
# complete-data part and the score come from the sums N_k, S_k alone:
#   score eta_j: N_j - pi_j sum(w), t_k: kappa_k B_k'S_k,
#   lambda_k: kappa_k (mu_k'S_k - N_k A_p(kappa_k)).
# Louis' correction sum_i w_i (sum_k r_ik s_ik s_ik' - u_i u_i') is, row by
# row, the covariance of the scores s_ik under the posterior r_i, which is
# nil where one component holds the row's whole responsibility to double
# precision (1 - max_k r_ik below 2^-52, the other r_ik below that too): only
# the other rows are formed, which for well-separated components are few.
# The score of component k is non-zero only in the weights, its own tangent
# coordinates and its log concentration, so that its cross products are
# formed on those columns.
mix_information_block <- function(X, w, par, ix, B) {
  K <- length(par$pi)
  p <- nrow(par$mu)
  n <- nrow(X)
  q <- p - 1L
  ie <- ix$ie
  D <- ix$D
  es <- mix_estep(X, par)
  Rw <- es$resp * w
  nk <- .colSums(Rw, n, K)
  S <- mix_crossprod(X, Rw)
  A <- bessel_ratio(par$kappa, p)
  Ap <- aprime_exact(par$kappa, p)
  pi <- par$pi
  H <- matrix(0, D, D)
  g <- numeric(D)
  if (K > 1L) g[ie] <- nk[ie] - pi[ie] * sum(w)
  for (k in seq_len(K)) {
    kap <- par$kappa[k]
    along <- sum(par$mu[, k] * S[, k])
    it <- ix$it[[k]]
    if (ix$free_mu) {
      H[it, it] <- H[it, it] + diag(kap * along, q)
      g[it] <- kap * as.vector(crossprod(B[[k]], S[, k]))
    }
    if (ix$free_k) {
      j <- ix$il[k]
      H[j, j] <- H[j, j] + kap^2 * nk[k] * Ap[k] - kap * (along - nk[k] * A[k])
      g[j] <- g[j] + kap * (along - nk[k] * A[k])
      if (ix$free_mu) {
        cr <- -g[it]
        H[it, j] <- H[it, j] + cr
        H[j, it] <- H[j, it] + cr
      }
    }
  }
  rmax <- es$resp[(es$class - 1L) * n + seq_len(n)]
  keep <- which(1 - rmax > 2^-52 & w > 0)
  if (K == 1L || !length(keep)) return(list(J = H, g = g))
  m <- length(keep)
  Xk <- X[keep, , drop = FALSE]
  rk <- es$resp[keep, , drop = FALSE]
  wk <- w[keep]
  U <- matrix(0, m, D)
  XM <- Xk %*% par$mu
  if (!is.matrix(XM)) XM <- as.matrix(XM)
  for (k in seq_len(K)) {
    kap <- par$kappa[k]
    cols <- unique(c(ie, ix$it[[k]], if (ix$free_k) ix$il[k]))
    sc <- matrix(0, m, length(cols))
    pos <- function(j) match(j, cols)
    sc[, pos(ie)] <- rep(as.double(seq_len(K - 1L) == k) - pi[ie], each = m)
    if (ix$free_mu) {
      XB <- Xk %*% B[[k]]
      if (!is.matrix(XB)) XB <- as.matrix(XB)
      sc[, pos(ix$it[[k]])] <- kap * XB
    }
    if (ix$free_k) {
      j <- pos(ix$il[k])
      sc[, j] <- sc[, j] + kap * (XM[, k] - A[k])
    }
    U[, cols] <- U[, cols] + sc * rk[, k]
    H[cols, cols] <- H[cols, cols] - crossprod(sc, sc * (rk[, k] * wk))
  }
  list(J = H + crossprod(U, U * wk), g = g)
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
  # observation with the missing ones in `omit`; the weights are
  # frequencies, used divided by their largest (`scale`), so that no sum
  # overflows or underflows and the estimates do not depend on their scale;
  # log-likelihoods are reported multiplied back by `scale`.
  if (is.null(weights)) {
    return(list(w = rep(1, n - length(omit)), omit = omit, scale = 1))
  }
  cw <- check_weights(weights, n, omit, what)
  list(w = cw$w, omit = cw$omit, scale = cw$scale)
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

# The information is formed at the fit when it costs at most about this
# many floating-point operations (n D^2); beyond, mix_se() forms it when
# the standard errors are first asked for (summary(), vcov()).
mix_se_flops <- 2e9

mix_driver <- function(X, w, K, fixed, hard, start, ctl, criterion, call, extra,
                       scale = 1, arg = "y", progress = NULL) {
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
  # All the weight on one direction: every component's kappa-hat is
  # infinite, as in vm_fit() and vmf_fit().
  if (is.null(fixed$kappa) && !inherits(X, "mix_parts")) {
    tot <- as.vector(mix_crossprod(X, w))
    if (sqrt(sum(tot^2)) >= (1 - mix_point_mass) * sum(w)) {
      stop(sprintf(paste0("All %s in `%s` are equal, so the estimate of kappa is ",
                          "infinite."), if (arg == "y") "angles" else "directions",
                   arg), call. = FALSE)
    }
  }
  if (!is.null(ctl$seed)) {
    old <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
    on.exit(if (is.null(old)) rm(".Random.seed", envir = globalenv())
            else assign(".Random.seed", old, envir = globalenv()), add = TRUE)
    set.seed(ctl$seed)
  }
  # The data and parameters are finite (checked), so that the products need
  # not be scanned for NaN first.
  old_mp <- options(matprod = "blas")
  on.exit(options(old_mp), add = TRUE)
  all <- mix_fit_all(X, w, Ks, fixed, hard, start, ctl, criterion, n_rows, scale,
                     progress)
  fit <- all$fit
  K1 <- length(fit$par$pi)
  se <- NULL
  notes <- c(fit$notes, all$notes)
  D <- mix_df(K1, ncol(X), fit$fixed)
  se_later <- FALSE
  if (ctl$se && !hard && !fit$singular) {
    if (D > ctl$se_max_dim) {
      notes <- c(notes, sprintf(paste0("Standard errors not computed: the information ",
                                       "matrix would be %d x %d (raise ",
                                       "control$se_max_dim to compute it)."), D, D))
    } else if (!inherits(X, "mix_parts") && as.double(nrow(X)) * D^2 > mix_se_flops) {
      se_later <- TRUE
    } else {
      se <- mix_information(X, w, fit$par, fit$fixed, scale)
      if (is.null(se)) {
        notes <- c(notes, paste0("The observed information is not positive definite ",
                                 "at the estimate: no standard errors."))
      }
    }
  }
  if (length(Ks) > 1L) {
    other <- all$table$K[!all$table$converged & !all$table$singular & all$table$K != K1]
    if (length(other)) {
      notes <- c(notes, sprintf(paste0("The fits for K = %s did not converge: their ",
                                       "criteria in the selection table are not certified."),
                                paste(other, collapse = ", ")))
    }
  }
  c(list(pi = fit$par$pi, kappa = fit$par$kappa, mu_internal = fit$par$mu,
         loglik = scale * fit$loglik, classification_loglik = scale * fit$closs,
         map = scale * fit$map,
         df = D, K = K1, p = ncol(X), nobs = n_rows,
         n = if (inherits(X, "mix_parts")) X$total else scale * sum(w),
         trace = scale * fit$trace, iterations = fit$iter, converged = fit$converged,
         certified = fit$certified,
         singular = fit$singular, component_rows = fit$rows,
         monotone = fit$monotone, n_starts = fit$n_starts, n_best = fit$n_best,
         start_loglik = scale * fit$start_crit, emptied = fit$emptied,
         hard = hard, common_kappa = isTRUE(fixed$common),
         fixed = c(mu = !is.null(fixed$mu), kappa = !is.null(fixed$kappa)),
         fixed_par = fit$fixed, se = se, se_later = se_later,
         criterion = criterion, selection = all$table,
         notes = notes, call = call, X = X, w = w,
         # The options as control = takes them again (ncores is an argument).
         control = ctl[setdiff(names(ctl), "ncores")],
         weight_scale = scale),
    extra)
}

# The standard errors of a fit: those formed at the fit, or the observed
# information formed now from the data the fit keeps.
mix_se <- function(object) {
  if (!is.null(object$se) || !isTRUE(object$se_later) || is.null(object$X)) {
    return(object$se)
  }
  mix_information(object$X, object$w, mix_internal_par(object), object$fixed_par,
                  if (is.null(object$weight_scale)) 1 else object$weight_scale)
}

mix_check_criterion <- function(criterion) {
  if (!is.character(criterion) || length(criterion) < 1L ||
      !criterion[1L] %in% c("BIC", "ICL", "AIC")) {
    stop('`criterion` must be "BIC", "ICL" or "AIC".', call. = FALSE)
  }
  criterion[1L]
}

# ---- vm_mix -------------------------------------------------------------------------

# The unit rows (cos y, sin y), filled column by column (no temporary
# n x 2 matrix besides the result).
mix_circle_rows <- function(r) {
  X <- matrix(0, length(r), 2L)
  X[, 1L] <- cos(r)
  X[, 2L] <- sin(r)
  X
}

# The arguments vm_mix() and vmf_mix() share, checked.
mix_args <- function(control, hard, common_kappa, criterion, ncores, ...) {
  ctl <- mix_control(control, ...)
  # Passes over the data run in blocks on `ncores` processes.
  ctl$ncores <- as_count(ncores, "ncores", min = 1L)
  list(ctl = ctl,
       hard = as.logical(as_flag(hard, "hard")),
       common = as.logical(as_flag(common_kappa, "common_kappa")),
       criterion = mix_check_criterion(criterion))
}

vm_mix <- function(y, K = 2L, weights = NULL, start = NULL, control = list(),
                   mu = NULL, kappa = NULL, common_kappa = FALSE, hard = FALSE,
                   criterion = "BIC", units = NULL, zero = NULL, rotation = NULL,
                   template = NULL, axial = FALSE, ncores = 1L, progress = NULL,
                   ...) {
  call <- match.call()
  a <- mix_args(control, hard, common_kappa, criterion, ncores, ...)
  ctl <- a$ctl
  hard <- a$hard
  criterion <- a$criterion
  on_parts <- inherits(y, "cluster_data")
  if (on_parts && !is.null(weights)) {
    stop("`weights` cannot be given with data in partitions.", call. = FALSE)
  }
  if (!on_parts && (!is.numeric(y) || is.factor(y))) {
    stop(sprintf("`y` must be a numeric vector of angles, not %s.", type_label(y)),
         call. = FALSE)
  }
  # The fit runs on radians counter-clockwise from east (doubled for axes).
  rd <- read_angles(if (!on_parts) y, list(mu = mu), units, zero, rotation,
                    template, axial)
  frame <- rd$frame
  if (!on_parts) {
    r <- standard_radians(rd$x, frame)
    cw <- mix_weights_arg(weights, length(r), which(is.na(r)), "angle")
    w <- cw$w
    if (any(is.infinite(r))) stop("`y` must not contain infinite angles.", call. = FALSE)
    if (length(cw$omit)) r <- r[-cw$omit]
    if (length(r) < 1L) stop("`y` must hold at least one angle.", call. = FALSE)
  }
  fixed <- list(common = a$common, kappa = mix_check_fixed_kappa(kappa), mu = NULL)
  if (!is.null(mu)) {
    m <- standard_radians(as_num(rd$params$mu, "mu"), frame)
    if (anyNA(m) || any(!is.finite(m))) stop("`mu` must hold finite angles.", call. = FALSE)
    fixed$mu <- rbind(cos(m), sin(m))
  }
  if (is.list(start) && !is.null(start$mu)) {
    m <- to_radians(start$mu, frame)
    start$mu <- rbind(cos(m), sin(m))
  }
  scale <- if (on_parts) 1 else cw$scale
  fit <- function(X, w = NULL, ...) {
    mix_driver(X, w, K, fixed, hard, start, ctl, criterion, call,
               list(frame = frame, ...), scale = scale, arg = "y",
               progress = progress)
  }
  out <- if (on_parts) {
    mix_on_parts(y, "mix_prepare_angles", frame, fit = fit)
  } else {
    fit(mix_circle_rows(r), w, y = r,
        na.action = if (length(cw$omit)) structure(cw$omit, class = "omit"))
  }
  out$mu <- from_radians(atan2(out$mu_internal[2L, ], out$mu_internal[1L, ]), frame)
  class(out) <- c("vm_mix", "dir_mix")
  out
}

# ---- vmf_mix ------------------------------------------------------------------------

vmf_mix <- function(x, K = 2L, weights = NULL, start = NULL, control = list(),
                    mu = NULL, kappa = NULL, common_kappa = FALSE, hard = FALSE,
                    criterion = "BIC", ncores = 1L, progress = NULL, ...) {
  call <- match.call()
  a <- mix_args(control, hard, common_kappa, criterion, ncores, ...)
  ctl <- a$ctl
  hard <- a$hard
  criterion <- a$criterion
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
  scale <- if (on_parts) 1 else cw$scale
  fit <- function(X, w = NULL, ...) {
    mix_driver(X, w, K, fixed, hard, start, ctl, criterion, call,
               list(sparse = inherits(X, "sparseMatrix"), ...), scale = scale,
               arg = "x", progress = progress)
  }
  out <- if (on_parts) {
    mix_on_parts(x, "mix_prepare_directions", fit = fit)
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

# The concentrations of K components: one for all, or one each. Negative
# or missing ones pass through to the densities and samplers, which give NaN
# with a warning.
mix_check_kappa <- function(kappa, K) {
  kappa <- as_num(kappa, "kappa")
  if (!length(kappa) %in% c(1L, K)) {
    stop(sprintf(paste0("`kappa` must hold 1 or %d concentrations (one per ",
                        "component of `mu`), not %d."), K, length(kappa)),
         call. = FALSE)
  }
  rep_len(kappa, K)
}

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

dvm_mix <- function(x, mu, kappa, pi = NULL, log = FALSE, units = NULL,
                    zero = NULL, rotation = NULL, template = NULL) {
  log <- as_flag(log, "log")
  # The density per radian, in radians of the frame of x and mu.
  rd <- read_angles(NULL, list(x = x, mu = mu), units, zero, rotation,
                    template, warn = FALSE)
  r <- as.vector(as_num(rd$params$x, "x"))
  m <- as.vector(as_num(rd$params$mu, "mu"))
  K <- length(m)
  kappa <- mix_check_kappa(kappa, K)
  pi <- mix_check_pi(if (is.null(pi)) numeric() else pi, K)
  if (length(r) == 0L) return(numeric())
  L <- vapply(seq_len(K), function(k) log(pi[k]) + dvm(r, m[k], kappa[k], log = TRUE),
              numeric(length(r)))
  if (!is.matrix(L)) L <- matrix(L, nrow = length(r))
  out <- mix_lse(L)
  if (log) out else exp(out)
}

rvm_mix <- function(n, mu, kappa, pi = NULL, units = NULL, zero = NULL,
                    rotation = NULL, template = NULL) {
  n <- r_count(n)
  rd <- read_angles(NULL, list(mu = mu), units, zero, rotation, template,
                    warn = FALSE)
  frame <- rd$frame
  m <- as.vector(as_num(rd$params$mu, "mu"))
  K <- length(m)
  kappa <- mix_check_kappa(kappa, K)
  pi <- mix_check_pi(if (is.null(pi)) numeric() else pi, K)
  cls <- sample.int(K, n, replace = TRUE, prob = pi)
  r <- numeric(n)
  for (k in seq_len(K)) {
    i <- which(cls == k)
    if (length(i)) r[i] <- rvm(length(i), m[k], kappa[k])
  }
  out <- write_angles(r, frame)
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
  kappa <- mix_check_kappa(kappa, K)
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
  kappa <- mix_check_kappa(kappa, K)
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
  type <- match_choice(type, c("posterior", "class"), "type")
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
  se <- mix_se(object)
  na <- rep(NA_real_, K)
  tab <- data.frame(pi = object$pi, se_pi = if (is.null(se)) na else se$se_pi)
  if (inherits(object, "vm_mix")) {
    tab$mu <- as.vector(unclass(object$mu))
    tab$se_mu <- if (is.null(se)) na
                 else write_lengths(vapply(se$se_t, `[`, 0, 1L), object$frame)
  } else {
    # The angular standard error of mu_k: the root of the summed variances
    # of its tangent coordinates (radians).
    tab$se_mu_angle <- if (is.null(se)) na
                       else vapply(se$se_t, function(s) sqrt(sum(s^2)), 0)
  }
  tab$kappa <- object$kappa
  tab$se_kappa <- if (is.null(se)) na else se$se_kappa
  # Parameters held fixed have no standard error (NA, printed "(fixed)").
  fixed <- c(if (object$fixed[["kappa"]]) "se_kappa",
             if (object$fixed[["mu"]]) {
               if (inherits(object, "vm_mix")) "se_mu" else "se_mu_angle"
             })
  for (nm in fixed) tab[[nm]] <- NA_real_
  rownames(tab) <- paste0("comp", seq_len(K))
  attr(tab, "fixed") <- fixed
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
  print_notes(x$notes)
}

print.dir_mix <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  print_fit_header(mix_title(x), x$call)
  cat(sprintf("n = %s%s, log-likelihood %s, BIC %s\n", format(x$nobs),
              if (any(x$w != 1) || !identical(x$weight_scale, 1)) sprintf(" (total weight %s)", format(x$n)) else "",
              format(x$loglik, digits = digits + 3L),
              format(-2 * x$loglik + log(x$nobs) * x$df, digits = digits + 3L)))
  cat(sprintf("%d EM iterations%s; best log-likelihood reached by %d of %d starts\n",
              x$iterations, if (isTRUE(x$certified)) " (maximum certified by Newton steps)"
              else "", x$n_best, x$n_starts))
  if (inherits(x, "vm_mix")) cat("Angles in ", frame_label(x$frame), "\n", sep = "")
  cat("\n")
  tab <- data.frame(pi = x$pi, kappa = x$kappa)
  if (inherits(x, "vm_mix")) tab <- data.frame(pi = x$pi, mu = as.vector(unclass(x$mu)),
                                               kappa = x$kappa)
  rownames(tab) <- paste0("comp", seq_len(x$K))
  print_mix_table(tab, digits)
  if (inherits(x, "vmf_mix")) print_mix_directions(x$mu, x$p, digits)
  if (nrow(x$selection) > 1L) {
    cat(sprintf("\nK = %d chosen by %s among K = %s\n", x$K, x$criterion,
                paste(x$selection$K, collapse = ", ")))
  }
  mix_print_notes(x)
  invisible(x)
}

# The mean directions of a von Mises-Fisher mixture, one per column of
# `mu`; in many dimensions their largest coordinates (the top terms of a
# topic, for document-term data).
print_mix_directions <- function(mu, p, digits) {
  for (k in seq_len(ncol(mu))) {
    m <- mu[, k]
    if (is.null(names(m))) names(m) <- paste0("mu", seq_along(m))
    if (p <= 10L) {
      cat(sprintf("Mean direction %d:\n", k))
      print_direction(m, digits)
    } else {
      top <- order(-m)[seq_len(6L)]
      cat(sprintf("Mean direction %d, largest of %d coordinates: %s\n", k, p,
                  paste(sprintf("%s %s", names(m)[top], format(m[top], digits = 3L)),
                        collapse = ", ")))
    }
  }
}

summary.dir_mix <- function(object, ...) {
  structure(list(title = mix_title(object), call = object$call,
                 components = mix_component_table(object),
                 loglik = object$loglik, df = object$df, nobs = object$nobs,
                 selection = object$selection, criterion = object$criterion,
                 n_best = object$n_best, n_starts = object$n_starts,
                 iterations = object$iterations, converged = object$converged,
                 notes = object$notes, hard = object$hard,
                 frame = object$frame,
                 mu = if (inherits(object, "vmf_mix")) object$mu, p = object$p),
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
  print_mix_table(x$components, digits)
  if (!is.null(x$mu)) print_mix_directions(x$mu, x$p, digits)
  if (x$hard) cat("(classification EM: no standard errors)\n")
  cat("\nInformation criteria:\n")
  # Short headings, so that the table keeps to one block on a page.
  sel <- x$selection
  names(sel)[names(sel) == "iterations"] <- "iter"
  names(sel)[names(sel) == "starts_at_best"] <- "at_best"
  print(sel, digits = digits + 2L, row.names = FALSE)
  if (!x$converged) cat("Not converged.\n")
  print_notes(x$notes)
  invisible(x)
}

plot.dir_mix <- function(x, col = NULL, bins = 36L, ...) {
  cls <- predict.dir_mix(x, type = "class")
  K <- x$K
  if (is.null(col)) col <- grDevices::hcl.colors(max(K, 2L), "Dark 3")[seq_len(K)]
  if (inherits(x, "vm_mix")) {
    # On an axis in the data's frame and units (one turn, half a turn for
    # axes) from a round number about half a turn before the middle of the
    # component means, with densities per unit of that axis.
    fr <- x$frame
    turn <- write_lengths(2 * pi, fr)
    m <- atan2(x$mu_internal[2L, ], x$mu_internal[1L, ])
    mu_u <- as.vector(plain_angles(from_radians(m, fr)))
    y_u <- as.vector(plain_angles(from_radians(x$y, fr)))
    step <- turn / 24
    lo <- floor((stats::median(mu_u) - turn / 2) / step) * step
    yy <- lo + (y_u - lo) %% turn
    grid <- seq(lo, lo + turn, length.out = 512L)
    comp <- vapply(seq_len(K), function(k) {
      x$pi[k] * write_density(dvm(read_lengths(grid, fr), read_lengths(mu_u[k], fr),
                                  x$kappa[k]), fr)
    }, numeric(length(grid)))
    if (!is.matrix(comp)) comp <- matrix(comp, ncol = K)
    dens <- rowSums(comp)
    h <- hist(yy, breaks = seq(lo, lo + turn, length.out = bins + 1L), plot = FALSE)
    plot(h, freq = FALSE, col = "grey90", border = "grey60",
         ylim = c(0, max(h$density, dens) * 1.08),
         xlab = angle_axis_label(fr), ylab = density_label(fr),
         main = "von Mises mixture", ...)
    lines(grid, dens, lwd = 3, col = "grey30")
    for (k in seq_len(K)) lines(grid, comp[, k], col = col[k], lty = 2, lwd = 2)
    graphics::legend("topright", legend = c("mixture", sprintf(
      "component %d (pi = %.2f)", seq_len(K), x$pi)),
      col = c("grey30", col), lty = c(1, rep(2, K)), lwd = c(3, rep(2, K)),
      bty = "n", cex = 0.8)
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
    # Zoomed on the data, as plot() of a von Mises-Fisher fit: the
    # antipodal circle (radius 2) only when the points reach towards it.
    lim <- if (max(rad) > 0) max(rad) * 1.1 else 0.3
    plot(xy, asp = 1, xlim = c(-lim, lim), ylim = c(-lim, lim), col = col[cls],
         pch = 20, xlab = "", ylab = "", axes = FALSE,
         main = "Equal-area projection about the mean direction", ...)
    for (rr in c(sqrt(2), 2)) {
      if (rr <= lim) graphics::symbols(0, 0, circles = rr, inches = FALSE,
                                       add = TRUE, fg = "grey60", lty = 3L)
    }
    points(0, 0, pch = 3L, col = "grey30")
    mtext(sprintf("window: %.3g degrees about the mean direction",
                  4 * asin(min(lim / 2, 1)) * 90 / pi), side = 1L, line = 0.5,
          cex = 0.8)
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

# ---- Mixtures over partitions ----------------------------------------------
#
# The mixtures' own passes over data in pieces (cluster_data() or local
# partitions, R/data_sources.R).

# The data of a mixture fit in partitions: on each worker, under a name of
# its own, the unit rows X, their weights w and their number n, made from
# the worker's partition by `prepare(part, ...)`. The object stands for the
# matrix X in the mixture code (dim() gives that of the whole), which maps
# its data passes over the partitions; a sample drawn across the
# partitions carries the starts.
new_mix_parts <- function(data, prepare, ...) {
  prep <- partition_prepare(data, prepare, as = ".ondrel_mix", ...)
  cnt <- partition_reduce(prep, "mix_part_counts")
  p <- partition_call(prep, "mix_part_dim")
  if (length(unique(unlist(p))) != 1L) {
    stop("The partitions hold directions of different dimensions.",
         call. = FALSE)
  }
  prep$nrows <- unlist(partition_call(prep, "partition_rows"), use.names = FALSE)
  cache <- new.env(parent = emptyenv())
  structure(list(data = prep, n = cnt[["n"]], n_rows = cnt[["n_rows"]],
                 total = cnt[["total"]], p = p[[1L]], cache = cache),
            class = "mix_parts")
}

dim.mix_parts <- function(x) c(x$n, x$p)
mix_part_dim <- function(x) ncol(x$X)

mix_part_counts <- function(x) {
  c(n = length(x$w), n_rows = sum(x$w > 0), total = sum(x$w))
}

# One EM pass over all the partitions: the additive sums of mix_pass().
mix_parts_pass <- function(X, par, hard) {
  partition_reduce(X$data, "mix_part_pass", par, hard)
}
mix_part_pass <- function(x, par, hard) mix_pass(x$X, x$w, par, hard)

mix_parts_information <- function(X, par, fixed) {
  partition_reduce(X$data, "mix_part_information", par, fixed)
}
mix_part_information <- function(x, par, fixed) {
  mix_information_sums(x$X, x$w, par, fixed)
}

# The sample of the starts, drawn across the partitions once per fit.
mix_parts_sample <- function(X, size) {
  if (is.null(X$cache$sample)) {
    X$cache$sample <- partition_sample(X$data, size, take = "mix_take_rows",
                                       bind = mix_bind_rows)
  }
  X$cache$sample
}

mix_take_rows <- function(x, i) {
  list(X = x$X[i, , drop = FALSE], w = x$w[i], n = length(i))
}
mix_bind_rows <- function(parts) {
  list(X = do.call(rbind, lapply(parts, `[[`, "X")),
       w = unlist(lapply(parts, `[[`, "w"), use.names = FALSE))
}

# The unit rows of a worker's partition, as prepared for vm_mix() (angles
# in the frame of the call) and vmf_mix() (unit vectors), and the split of
# rows already prepared in memory.
mix_prepare_angles <- function(y, frame) {
  if (is.data.frame(y) || is.matrix(y)) {
    if (NCOL(y) != 1L) stop("the partition must hold one column of angles")
    y <- y[[1L]]
  }
  if (!is.numeric(y)) stop("the partition must hold numeric angles")
  r <- to_radians(y, frame)
  r <- r[!is.na(r)]
  if (any(is.infinite(r))) stop("the partition holds infinite angles")
  list(X = cbind(cos(r), sin(r)), w = rep(1, length(r)), n = length(r))
}

mix_prepare_directions <- function(x) {
  ux <- mix_unit_rows(x, "x")
  list(X = ux$x, w = rep(1, nrow(ux$x)), n = nrow(ux$x))
}

# The mixture fit on data in partitions (`data` of cluster_data()); a fit
# with `ncores` shares the blocks of its passes among forked processes
# instead (mix_pass()).
mix_on_parts <- function(data, prepare, ..., fit) {
  X <- new_mix_parts(data, prepare, ...)
  on.exit(partition_drop(X$data, ".ondrel_mix"))
  out <- fit(X)
  if (!is.null(X$cache$sample)) {
    out$notes <- c(out$notes, sprintf(paste0(
      "Starts on a sample of %d of the %s rows drawn across the %d ",
      "partitions; EM on all rows from the distinct optima found there."),
      nrow(X$cache$sample$X), format(X$n), length(X$data$nrows)))
  }
  out$X <- NULL
  out$w <- NULL
  out$partitions <- length(X$data$nrows)
  out
}

