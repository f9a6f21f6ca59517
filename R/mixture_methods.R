# Methods of mixture fits ("dir_mix": vm_mix and vmf_mix) that read the
# covariance of the estimates, and the distribution function of a von
# Mises mixture and its inverse.

# ---- Covariance and intervals -------------------------------------------------

# The names of the natural parameters of a mixture, in the order of
# vcov(): the weights pi_k, the mean directions (an angle each for vm_mix,
# the p coordinates of each for vmf_mix), the concentrations kappa_k.
mix_natural_names <- function(object) {
  K <- object$K
  mu <- if (inherits(object, "vm_mix")) paste0("mu", seq_len(K))
        else paste0("mu", rep(seq_len(K), each = object$p), "[",
                    rep(seq_len(object$p), K), "]")
  c(paste0("pi", seq_len(K)), mu, paste0("kappa", seq_len(K)))
}

# The Jacobian of the natural parameters with respect to the internal ones
# of the information (softmax logits of the weights, tangent coordinates
# of each direction, log concentrations): the weights by the softmax, a
# direction by its tangent basis (for an angle, the turn in radians
# counter-clockwise from east, taken to the frame's units and sense),
# kappa_k = exp(lambda_k).
mix_jacobian <- function(object) {
  K <- object$K
  p <- object$p
  fixed <- list(mu = if (object$fixed[["mu"]]) TRUE,
                kappa = if (object$fixed[["kappa"]]) TRUE,
                common = object$common_kappa)
  ix <- mix_information_index(K, p, fixed)
  pi <- object$pi
  circle <- inherits(object, "vm_mix")
  nmu <- if (circle) K else K * p
  G <- matrix(0, K + nmu + K, ix$D)
  if (K > 1L) {
    for (j in ix$ie) G[seq_len(K), j] <- pi * ((seq_len(K) == j) - pi[j])
  }
  if (ix$free_mu) {
    for (k in seq_len(K)) {
      if (circle) {
        G[K + k, ix$it[[k]]] <- frame_sign(object$frame) *
          scale_from_radians(1, object$frame)
      } else {
        G[K + (k - 1L) * p + seq_len(p), ix$it[[k]]] <-
          mix_tangent_basis(object$mu_internal[, k])
      }
    }
  }
  if (ix$free_k) {
    for (k in seq_len(K)) G[K + nmu + k, ix$il[k]] <- object$kappa[k]
  }
  G
}

# The asymptotic covariance of the natural parameters from the observed
# information (delta method through mix_jacobian()); singular by
# construction for the weights (they sum to 1) and for the coordinates of a
# direction (unit length), as vcov() of a von Mises-Fisher fit is.
vcov.dir_mix <- function(object, ...) {
  if (is.null(object$se)) {
    stop(paste0("This mixture fit has no covariance matrix (",
                if (object$hard) "classification EM gives no standard errors"
                else "see the notes of print(); the information was not computed or not positive definite",
                ")."), call. = FALSE)
  }
  G <- mix_jacobian(object)
  V <- G %*% object$se$vcov %*% t(G)
  nms <- mix_natural_names(object)
  dimnames(V) <- list(nms, nms)
  V
}

# Wald intervals from vcov(): a weight on the logit scale (mapped back,
# inside (0, 1)), a concentration on the log scale (positive), an angle of
# vm_mix as mu_k -+ z SE (at most a half turn each side); for vmf_mix the
# mean direction of a component as a cone [0, h] of the angle between it
# and its estimate, h^2 the chi-squared quantile on p - 1 degrees of
# freedom times the largest variance of its tangent coordinates (exact for
# the isotropic covariance of a von Mises-Fisher fit, conservative
# otherwise). `parm` names rows of the result: "pi1", "mu2", "kappa1", or
# in vmf_mix "mu1" for the cone.
confint.dir_mix <- function(object, parm, level = 0.95,
                            method = c("wald", "boot"), ...) {
  method <- match.arg(method)
  if (!is.numeric(level) || length(level) != 1L || is.na(level) ||
      level <= 0 || level >= 1) {
    stop("`level` must be a single number between 0 and 1.", call. = FALSE)
  }
  K <- object$K
  all <- c(paste0("pi", seq_len(K)), paste0("mu", seq_len(K)),
           paste0("kappa", seq_len(K)))
  if (missing(parm)) parm <- all
  if (is.numeric(parm)) parm <- all[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% all)) {
    stop(sprintf("`parm` must name some of %s.", paste(all, collapse = ", ")),
         call. = FALSE)
  }
  if (method == "boot") {
    return(confint_mix_boot(object, parm, level, ..., env = parent.frame()))
  }
  V <- vcov.dir_mix(object)
  z <- stats::qnorm((1 + level) / 2)
  circle <- inherits(object, "vm_mix")
  mu <- if (circle) as.vector(unclass(object$mu))
  lims <- lapply(parm, function(pm) {
    k <- as.integer(sub("^[a-z]+", "", pm))
    kind <- sub("[0-9]+$", "", pm)
    switch(kind,
      pi = {
        p <- object$pi[k]
        se <- sqrt(max(V[pm, pm], 0))
        if (K == 1L || !(p > 0 && p < 1)) return(c(p, p))
        stats::plogis(stats::qlogis(p) + c(-1, 1) * z * se / (p * (1 - p)))
      },
      kappa = {
        kap <- object$kappa[k]
        se <- sqrt(max(V[pm, pm], 0))
        if (se == 0) return(c(kap, kap))
        kap * exp(c(-1, 1) * z * se / kap)
      },
      mu = if (circle) {
        se <- sqrt(max(V[pm, pm], 0))
        h <- min(z * se, write_lengths(pi, object$frame))
        mu[k] + c(-h, h)
      } else {
        idx <- mix_information_index(K, object$p, list(
          mu = if (object$fixed[["mu"]]) TRUE,
          kappa = if (object$fixed[["kappa"]]) TRUE,
          common = object$common_kappa))$it[[k]]
        if (!length(idx)) return(c(0, 0))
        ev <- max(eigen(object$se$vcov[idx, idx, drop = FALSE],
                        symmetric = TRUE, only.values = TRUE)$values, 0)
        c(0, min(sqrt(stats::qchisq(level, object$p - 1L) * ev), pi))
      })
  })
  a <- (1 - level) / 2
  matrix(unlist(lims), length(parm), 2L, byrow = TRUE,
         dimnames = list(parm, paste(format(100 * c(a, 1 - a), trim = TRUE,
                                            digits = 3L), "%")))
}

# Bootstrap intervals of a von Mises mixture: each replicate refits the
# mixture from the estimates (the components keep their labels: a refit
# climbs from the fitted ones, and a replicate whose components swap is
# matched back to the nearest estimate by the sum of chord distances),
# from resampled angles (nonparametric, the weights as in every fit) or
# angles drawn from the fitted mixture (parametric). Replicates whose refit
# fails or does not converge are left out, with a warning.
confint_mix_boot <- function(object, parm, level, R = 199L,
                             type = c("perc", "bca", "basic"),
                             parametric = FALSE, ncores = 1L,
                             progress = NULL, env = parent.frame(), ...) {
  a <- boot_args(R, type, parametric, ncores, level, progress)
  if (a$type == "bca") {
    stop('The bootstrap of a mixture gives "perc" or "basic" intervals.',
         call. = FALSE)
  }
  if (!inherits(object, "vm_mix") || is.null(object$y)) {
    stop(paste0("The bootstrap of a mixture needs the angles of a vm_mix() ",
                "fit made in memory; use method = \"wald\"."), call. = FALSE)
  }
  K <- object$K
  r <- object$y
  m0 <- atan2(object$mu_internal[2L, ], object$mu_internal[1L, ])
  ctl <- object$control
  ctl$se <- FALSE
  ctl$starts <- 1L
  ctl$seed <- NULL
  start <- list(pi = object$pi, mu = m0, kappa = object$kappa)
  fixed_mu <- if (object$fixed[["mu"]]) m0
  fixed_kappa <- if (object$fixed[["kappa"]]) object$kappa
  des <- boot_design(mix_call_weights(object, env), length(r))
  rk <- r[des$keep]
  refit <- function(y, w) {
    fit <- tryCatch(suppressWarnings(
      vm_mix(y, K = K, weights = w, start = start, control = ctl,
             mu = fixed_mu, kappa = fixed_kappa,
             common_kappa = object$common_kappa, hard = object$hard)),
      error = function(e) NULL)
    if (is.null(fit) || !isTRUE(fit$converged)) return(rep(NA_real_, 3L * K))
    m <- atan2(fit$mu_internal[2L, ], fit$mu_internal[1L, ])
    # Labels matched to the estimate's: each estimated component takes the
    # nearest refitted one (greedy, by chord distance of the means).
    d <- outer(m0, m, function(u, v) 2 - 2 * cos(u - v))
    ord <- integer(K)
    for (k in order(apply(d, 1L, min))) {
      j <- which.min(replace(d[k, ], ord[ord > 0L], Inf))
      ord[k] <- j
    }
    c(fit$pi[ord], m[ord], fit$kappa[ord])
  }
  fun <- function(mm, ...) {
    vapply(seq_len(mm), function(b) {
      if (a$parametric) {
        y <- as.vector(rvm_mix(length(r), m0, object$kappa, object$pi))
        refit(y, NULL)
      } else {
        cnt <- boot_counts(des, 1L)[, 1L]
        pick <- cnt > 0
        refit(rk[pick], if (all(cnt[pick] == 1)) NULL else cnt[pick])
      }
    }, numeric(3L * K))
  }
  reps <- boot_replicates(a$R, fun, a$ncores, chunk = 25L, progress = a$progress)
  if (!is.matrix(reps)) reps <- matrix(reps, ncol = a$R)
  rownames(reps) <- c(paste0("pi", seq_len(K)), paste0("mu", seq_len(K)),
                      paste0("kappa", seq_len(K)))
  est <- c(object$pi, m0, object$kappa)
  names(est) <- rownames(reps)
  ok <- colSums(is.na(reps)) == 0L
  lims <- lapply(parm, function(pm) {
    lim <- boot_interval(reps[pm, ok], est[[pm]], a$level, a$type,
                         angle = startsWith(pm, "mu"),
                         lower = if (startsWith(pm, "mu")) -Inf else 0)
    if (startsWith(pm, "pi")) lim <- pmin(lim, 1)
    if (startsWith(pm, "mu")) {
      k <- as.integer(sub("^mu", "", pm))
      # The arc about the estimate in the frame's units and sense.
      lim <- as.vector(unclass(object$mu))[k] +
        frame_sign(object$frame) * scale_from_radians(lim - m0[k], object$frame)
      lim <- sort(lim)
    }
    lim
  })
  if (sum(ok) < a$R) {
    warning(sprintf("%d of %d bootstrap refits failed or did not converge; the intervals use the other %d.",
                    a$R - sum(ok), a$R, sum(ok)), call. = FALSE)
  }
  boot_table(lims, parm, a$level, sum(ok), a$R, a$type, a$parametric)
}

# The weights of a mixture fit as the user gave them, so that whole-number
# frequencies are resampled as such: the fit's own where they are whole
# numbers; else those of the call, evaluated again in `env` and accepted
# where they are proportional to the fit's (a fit may keep its weights
# rescaled); else the fit's, read as relative weights, with a warning.
mix_call_weights <- function(object, env) {
  w <- object$w
  if (all(w == 1)) return(NULL)
  if (all(w == round(w))) return(w)
  if (!is.null(object$call$weights)) {
    u <- tryCatch(as.double(eval(object$call$weights, env)),
                  error = function(e) NULL)
    if (!is.null(u) && length(object$na.action)) u <- u[-object$na.action]
    if (!is.null(u) && length(u) == length(w) && !anyNA(u) && max(u) > 0 &&
        isTRUE(all.equal(u / max(u), w / max(w), tolerance = 1e-12))) {
      return(u)
    }
  }
  warning(paste0("The weights of the call could not be found again; the ",
                 "bootstrap reads the fit's weights as relative weights ",
                 "(not frequencies)."), call. = FALSE)
  w
}

# ---- Distribution function of a von Mises mixture -----------------------------

# P(a < Y <= a + r) for one von Mises component, 0 <= r <= 2 pi, from the
# distribution function continued over whole turns: G(x) = j + F(x - 2 pi j)
# with F the distribution function from mu - pi (pvm() on (mu - pi,
# mu + pi]) and j the number of turns from mu - pi.
vm_arc_prob <- function(a, r, mu, kappa) {
  lo <- mu - pi
  G <- function(x) {
    j <- floor((x - lo) / (2 * pi))
    xr <- pmin(x - 2 * pi * j, mu + pi)
    # At the origin itself the probability is 0 (pvm() might read an arc
    # from mu - pi to itself as the whole turn).
    at0 <- !is.na(xr) & xr <= lo
    Fx <- pvm(pmax(xr, lo), mu, kappa)
    Fx[at0] <- 0
    j + Fx
  }
  G(a + r) - G(a)
}

# Angles as the length r in (0, 2 pi] of the arc from `from`
# counter-clockwise (in the frame's sense) to q, q taken modulo one turn;
# q = from is the whole turn.
mix_arc_length <- function(q, from) {
  r <- (q - from) %% (2 * pi)
  r[r == 0 & !is.na(r)] <- 2 * pi
  r
}

mix_dist_args <- function(mu, kappa, pi) {
  K <- length(mu)
  if (K < 1L) stop("`mu` must hold at least one mean direction.", call. = FALSE)
  kappa <- rep_len(as_num(kappa, "kappa"), K)
  list(K = K, mu = as_num(mu, "mu"), kappa = kappa,
       pi = mix_check_pi(if (is.null(pi)) numeric() else pi, K))
}

# The mixture's distribution function on the arc (from, q]:
#   P(from < Y <= q) = sum_k pi_k P_k(from < Y <= q),
# q taken modulo one turn, `from` half a turn before the frame's zero by
# default (-pi radians, -180 degrees), so that a probability-integral
# transform does not depend on the order of the components.
pvm_mix <- function(q, mu, kappa, pi = NULL, from = NULL, lower.tail = TRUE,
                    log.p = FALSE, units = NULL, zero = NULL, rotation = NULL) {
  rd <- read_angles(q, params = list(mu = mu, from = from), units, zero,
                    rotation, arg = "q", warn = FALSE)
  x <- as_num(rd$x, "q")
  d <- mix_dist_args(rd$params$mu, kappa, pi)
  f <- if (is.null(rd$params$from)) -base::pi else as_num(rd$params$from, "from")
  if (length(f) != 1L || !is.finite(f)) {
    stop("`from` must be a single finite angle.", call. = FALSE)
  }
  lower.tail <- as_flag(lower.tail, "lower.tail") == 1L
  log.p <- as_flag(log.p, "log.p") == 1L
  if (anyNA(d$mu) || anyNA(d$kappa) || any(d$kappa < 0)) {
    warning("NaNs produced", call. = FALSE)
    return(rep(NaN, length(x)))
  }
  r <- mix_arc_length(x, f)
  out <- numeric(length(x))
  for (k in seq_len(d$K)) {
    pk <- if (lower.tail) vm_arc_prob(f, r, d$mu[k], d$kappa[k])
          else vm_arc_prob(f + r, 2 * base::pi - r, d$mu[k], d$kappa[k])
    out <- out + d$pi[k] * pk
  }
  out <- pmin(pmax(out, 0), 1)
  out[is.na(x)] <- x[is.na(x)]
  if (log.p) log(out) else out
}

# Its inverse on the arc: the angle q in (from, from + 2 pi] with
# P(from < Y <= q) = p, by bisection on the arc's length, vectorised over
# p (every p halved at once; 60 halvings of the turn reach the spacing of
# doubles), the result in the frame's units.
qvm_mix <- function(p, mu, kappa, pi = NULL, from = NULL, lower.tail = TRUE,
                    log.p = FALSE, units = NULL, zero = NULL, rotation = NULL) {
  rd <- read_angles(0, params = list(mu = mu, from = from), units, zero,
                    rotation, arg = "mu", warn = FALSE)
  d <- mix_dist_args(rd$params$mu, kappa, pi)
  f <- if (is.null(rd$params$from)) -base::pi else as_num(rd$params$from, "from")
  if (length(f) != 1L || !is.finite(f)) {
    stop("`from` must be a single finite angle.", call. = FALSE)
  }
  p <- as_num(p, "p")
  if (as_flag(log.p, "log.p")) p <- exp(p)
  if (!as_flag(lower.tail, "lower.tail")) p <- 1 - p
  bad <- !is.na(p) & (p < 0 | p > 1)
  if (any(bad) || anyNA(d$kappa) || any(d$kappa < 0)) {
    warning("NaNs produced", call. = FALSE)
  }
  P <- function(r) {
    out <- numeric(length(r))
    for (k in seq_len(d$K)) {
      out <- out + d$pi[k] * vm_arc_prob(f, r, d$mu[k], d$kappa[k])
    }
    out
  }
  todo <- which(!is.na(p) & !bad)
  lo <- rep(0, length(todo))
  hi <- rep(2 * base::pi, length(todo))
  pt <- p[todo]
  for (i in 1:60) {
    mid <- (lo + hi) / 2
    below <- P(mid) < pt
    lo[below] <- mid[below]
    hi[!below] <- mid[!below]
    if (all(hi - lo <= 4 * .Machine$double.eps * pmax(hi, 1))) break
  }
  r <- rep(NA_real_, length(p))
  r[todo] <- hi
  r[bad] <- NaN
  r[!is.na(p) & !bad & p == 0] <- 0
  write_angles(f + r, rd$frame)
}

# ---- Printing ---------------------------------------------------------------------

# The component table of print() and summary(): every number with `digits`
# significant digits, trailing zeros kept (a mean direction of 1.000 beside
# a kappa of 7.907, not "1"), estimates with enough digits to show their
# standard errors (columns se_<name> after the column <name>).
print_mix_table <- function(tab, digits) {
  out <- tab
  for (nm in names(tab)) {
    v <- tab[[nm]]
    if (!is.numeric(v)) next
    se <- tab[[paste0("se_", nm)]]
    out[[nm]] <- if (!is.null(se) && all(is.finite(se) & se > 0)) {
      format_est(v, se, digits)
    } else {
      format_signif(v, digits)
    }
  }
  print.data.frame(out, right = TRUE)
  invisible(tab)
}

# Notes of a fit, each wrapped to the console's width after "Note: ".
print_notes <- function(notes) {
  for (nt in notes) {
    cat(strwrap(nt, width = max(30L, getOption("width") - 2L),
                initial = "Note: ", exdent = 2L), sep = "\n")
  }
}

# A mixture has no single fitted value per observation: fitted() gives the
# posterior probabilities; residuals() says so rather than give NULL.
residuals.dir_mix <- function(object, ...) {
  stop(paste0("residuals() is not defined for a mixture; fitted() gives the ",
              "posterior probabilities of the components."), call. = FALSE)
}
