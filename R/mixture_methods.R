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

# The positions of the free parameters of a fit in its information
# (mix_information_index()), from what the fit held fixed.
mix_fit_index <- function(object) {
  mix_information_index(object$K, object$p,
                        list(mu = if (object$fixed[["mu"]]) TRUE,
                             kappa = if (object$fixed[["kappa"]]) TRUE,
                             common = object$common_kappa))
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
  ix <- mix_fit_index(object)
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
          write_lengths(1, object$frame)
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
  # The information of a large fit is formed on first use.
  object$se <- mix_se(object)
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
  method <- match_choice(method, c("wald", "boot"), "method")
  check_level(level)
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
    # No interval for a parameter held fixed (as confint() of a vm_fit).
    if (kind != "pi" && isTRUE(object$fixed[[kind]])) return(c(NA_real_, NA_real_))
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
        idx <- mix_fit_index(object)$it[[k]]
        if (!length(idx)) return(c(0, 0))
        ev <- max(eigen(mix_se(object)$vcov[idx, idx, drop = FALSE],
                        symmetric = TRUE, only.values = TRUE)$values, 0)
        c(0, min(sqrt(stats::qchisq(level, object$p - 1L) * ev), pi))
      })
  })
  a <- (1 - level) / 2
  matrix(unlist(lims), length(parm), 2L, byrow = TRUE,
         dimnames = list(parm, paste(format(100 * c(a, 1 - a), trim = TRUE,
                                            digits = 3L), "%")))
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

# The origin of the arc of pvm_mix() and qvm_mix(), in radians of the
# frame: half a turn before its zero unless `from` is given.
mix_arc_origin <- function(from) {
  f <- if (is.null(from)) -base::pi else as_num(from, "from")
  if (length(f) != 1L || !is.finite(f)) {
    stop("`from` must be a single finite angle.", call. = FALSE)
  }
  f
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
pvm_mix <- function(q, mu, kappa, pi = NULL, lower.tail = TRUE,
                    log.p = FALSE, from = NULL, units = NULL, zero = NULL, rotation = NULL,
                    template = NULL) {
  rd <- read_angles(q, params = list(mu = mu, from = from), units, zero,
                    rotation, template, arg = "q", warn = FALSE)
  x <- as_num(rd$x, "q")
  d <- mix_dist_args(rd$params$mu, kappa, pi)
  f <- mix_arc_origin(rd$params$from)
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
qvm_mix <- function(p, mu, kappa, pi = NULL, lower.tail = TRUE,
                    log.p = FALSE, from = NULL, units = NULL, zero = NULL, rotation = NULL,
                    template = NULL) {
  rd <- read_angles(0, params = list(mu = mu, from = from), units, zero,
                    rotation, template, arg = "mu", warn = FALSE)
  d <- mix_dist_args(rd$params$mu, kappa, pi)
  f <- mix_arc_origin(rd$params$from)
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
  # The errors of parameters held fixed.
  for (nm in attr(tab, "fixed")) out[[nm]] <- "(fixed)"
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
