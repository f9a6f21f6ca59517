# The von Mises-Fisher distribution on the unit sphere S^{p-1} in R^p:
# density f(x) = C_p(kappa) exp(kappa mu'x) with respect to the surface
# measure, where
#   log C_p(kappa) = (p/2 - 1) log kappa - (p/2) log(2 pi) - log I_{p/2-1}(kappa).
#
# Two rewritings keep every value exact at large kappa, where kappa mu'x and
# log C_p(kappa) are both of the order of kappa and cancel:
#   * 1 - mu'x = |x - mu|^2 / 2 for unit vectors (the half squared chord),
#     accurate even when x is within 1e-8 of mu;
#   * kappa + log C_p(kappa), the log-density at the mode, from the scaled
#     Bessel function log(e^-kappa I_nu(kappa)), which has no term of the
#     order of kappa.
# Then log f(x) = (kappa + log C_p(kappa)) - kappa |x - mu|^2 / 2.

# ---- Argument checks ------------------------------------------------------

# Relative tolerance on the norm of a direction.
vmf_unit_tol <- 1e-8

# A unit vector of length at least 2, returned as double and rescaled to
# norm 1 exactly (to rounding).
check_unit_vector <- function(mu, arg = "mu") {
  if (!is.numeric(mu) || is.object(mu) && !is.numeric(unclass(mu))) {
    stop(sprintf("`%s` must be a numeric vector, not %s.", arg,
                 type_label(mu)), call. = FALSE)
  }
  mu <- as.double(mu)
  if (length(mu) < 2L) {
    stop(sprintf("`%s` must have at least 2 elements (the dimension p), not %d.",
                 arg, length(mu)), call. = FALSE)
  }
  if (anyNA(mu) || any(is.infinite(mu))) {
    stop(sprintf("`%s` must hold finite numbers.", arg), call. = FALSE)
  }
  len <- sqrt(sum(mu * mu))
  if (!(abs(len - 1) <= vmf_unit_tol)) {
    stop(sprintf("`%s` must be a unit vector, not one of length %s.", arg,
                 format(len, digits = 7L)), call. = FALSE)
  }
  mu / len
}

# A numeric matrix of directions in its rows (a vector is one direction),
# with `p` columns when `p` is given.
# A sparse matrix of package Matrix is returned as a "dgCMatrix" (general,
# double), never densified.
as_direction_matrix <- function(x, p = NULL, arg = "x") {
  if (inherits(x, "sparseMatrix")) {
    x <- as_dgc_matrix(x, arg)
    if (!is.null(p) && ncol(x) != p) {
      stop(sprintf("`%s` must have %d columns (the length of `mu`), not %d.",
                   arg, p, ncol(x)), call. = FALSE)
    }
    return(x)
  }
  if (is.data.frame(x)) x <- as.matrix(x)
  if (!is.numeric(x) || is.object(x) && !is.matrix(x)) {
    stop(sprintf("`%s` must be a numeric matrix of unit vectors (one per row), not %s.",
                 arg, type_label(x)), call. = FALSE)
  }
  if (!is.matrix(x)) x <- matrix(x, nrow = 1L)
  # (Only where needed: on a double matrix it would make a wrapper whose
  # first use by compiled code copies the whole matrix.)
  if (!is.double(x)) storage.mode(x) <- "double"
  if (!is.null(p) && ncol(x) != p) {
    stop(sprintf("`%s` must have %d columns (the length of `mu`), not %d.",
                 arg, p, ncol(x)), call. = FALSE)
  }
  x
}

as_dgc_matrix <- function(x, arg = "x") {
  if (!requireNamespace("Matrix", quietly = TRUE)) {
    stop(sprintf("A sparse `%s` needs the package Matrix.", arg), call. = FALSE)
  }
  if (inherits(x, "dgCMatrix")) return(x)
  if (!inherits(x, "generalMatrix")) {
    stop(sprintf("`%s` as a sparse matrix must be a general one (a \"dgCMatrix\").",
                 arg), call. = FALSE)
  }
  # A general sparse matrix of another kind (logical or pattern, by rows or
  # triplets) as the double one it stands for.
  s <- Matrix::summary(x)
  Matrix::sparseMatrix(i = s$i, j = s$j,
                       x = if (is.null(s$x)) rep(1, nrow(s)) else as.double(s$x),
                       dims = dim(x), dimnames = dimnames(x))
}

# Row lengths of `x`; stops, naming the first offending row, unless every
# row without NA has length 1 to a relative `vmf_unit_tol`.
check_unit_rows <- function(x, arg = "x", len = sqrt(row_sums_sq(x))) {
  # (the common case, all rows known and unit, in one test)
  if (!anyNA(len) && max(abs(len - 1), 0) <= vmf_unit_tol) return(len)
  bad <- which(!is.na(len) & !(abs(len - 1) <= vmf_unit_tol))
  if (length(bad) > 0L) {
    more <- if (length(bad) > 1L) sprintf(" (and %d other rows)", length(bad) - 1L) else ""
    stop(sprintf(paste0("`%s` must hold unit vectors in its rows, but row %d ",
                        "has length %s%s."), arg, bad[1L],
                 format(len[bad[1L]], digits = 7L), more), call. = FALSE)
  }
  len
}

# The sums of squares of the rows of a numeric matrix about a centre c (the
# origin by default), ss_i = sum_j (x_ij - c_j)^2, NA for a row holding NA.
# The columns are taken one at a time (rowSums(x * x) builds a copy of the
# whole matrix first, whose fresh pages cost more than the arithmetic; the
# column loop also beat blocks of rows, whose rows are strided copies, at
# every size measured, n from 2e4 to 1e6 and p from 3 to 300). Below 512
# rows the loop would cost more than the copy.
# A sparse "dgCMatrix" sums its non-zero squares about the origin, and is
# taken in dense blocks of rows about a centre (every element differs from
# it), so that the sums are those of the dense matrix.
row_sums_sq <- function(x, centre = NULL) {
  n <- nrow(x)
  p <- ncol(x)
  if (inherits(x, "sparseMatrix")) {
    if (is.null(centre)) return(Matrix::rowSums(x * x))
    b <- max(1L, 2^20 %/% p)
    ss <- numeric(n)
    for (s in seq.int(1L, n, by = b)) {
      i <- s:min(s + b - 1L, n)
      ss[i] <- row_sums_sq(as.matrix(x[i, , drop = FALSE]), centre)
    }
    return(ss)
  }
  if (n < 512L) {
    if (!is.null(centre)) x <- x - rep(centre, each = n)
    return(rowSums(x * x))
  }
  acc <- numeric(n)
  if (is.null(centre)) {
    for (j in seq_len(p)) acc <- acc + x[, j]^2
  } else {
    for (j in seq_len(p)) acc <- acc + (x[, j] - centre[j])^2
  }
  acc
}

# A single concentration. Returns NaN (with a warning) for a negative
# value and NA for NA; Inf is allowed (the limit, a point mass at mu).
check_kappa_scalar <- function(kappa) {
  if (!(is.numeric(kappa) || is.logical(kappa)) || length(kappa) != 1L) {
    stop("`kappa` must be a single non-negative number.", call. = FALSE)
  }
  kappa <- as.double(kappa)
  if (!is.na(kappa) && kappa < 0) {
    warning("NaNs produced", call. = FALSE)
    kappa <- NaN
  }
  kappa
}

# ---- Normalising constant ---------------------------------------------------

# kappa + log C_p(kappa), the log-density at the mode, for kappa >= 0
# (vectorised over kappa, p a single number). Below kappa = 1 the sum has no
# cancellation; above it, the scaled Bessel function gives it without a
# term of the order of kappa, and p = 3 has the closed form
# log kappa - log(2 pi) - log(1 - e^(-2 kappa)) (I_{1/2}(k) = sqrt(2/(pi k)) sinh k).
vmf_log_mode <- function(kappa, p) {
  out <- numeric(length(kappa))
  small <- kappa <= 1
  out[small] <- log_vmf_norm(kappa[small], rep_len(p, sum(small))) + kappa[small]
  k <- kappa[!small]
  out[!small] <- if (p == 3) {
    log(k) - log(2 * pi) - log(-expm1(-2 * k))
  } else {
    (p / 2 - 1) * log(k) - (p / 2) * log(2 * pi) -
      log_bessel_i(k, rep_len(p / 2 - 1, length(k)))
  }
  out[is.infinite(kappa)] <- Inf
  out
}

# ---- Density ----------------------------------------------------------------

dvmf <- function(x, mu, kappa, log = FALSE) {
  mu <- check_unit_vector(mu, "mu")
  p <- length(mu)
  x <- as_direction_matrix(x, p, "x")
  kappa <- check_kappa_scalar(kappa)
  log <- as_flag(log, "log")
  len <- check_unit_rows(x, "x")
  n <- nrow(x)
  # Half squared chord between x / |x| and mu: 1 - cos(angle).
  d <- rowSums((x / len - rep(mu, each = n))^2) / 2
  out <- if (is.na(kappa)) {
    rep(kappa, n) + d
  } else if (is.infinite(kappa)) {
    ifelse(d == 0, Inf, -Inf) + 0 * d
  } else {
    vmf_log_mode(kappa, p) - kappa * d
  }
  names(out) <- rownames(x)
  if (log) out else exp(out)
}

# ---- Random generation ------------------------------------------------------

rvmf <- function(n, mu, kappa) {
  n <- r_count(n)
  mu <- check_unit_vector(mu, "mu")
  p <- length(mu)
  kappa <- check_kappa_scalar(kappa)
  if (n == 0L) return(matrix(0, 0L, p))
  if (is.na(kappa)) {
    if (!is.nan(kappa)) warning("NAs produced", call. = FALSE)
    return(matrix(NaN, n, p))
  }
  # p = 2: the angle from the von Mises sampler.
  if (p == 2L && is.finite(kappa)) {
    theta <- rvm(n, atan2(mu[2L], mu[1L]), kappa)
    return(cbind(cos(theta), sin(theta)))
  }
  t <- vmf_sample_t(n, kappa, p)
  vmf_rotate(t, mu)
}

# `n` as in the r-functions of stats: a count, or the length of a vector.
r_count <- function(n) {
  if (length(n) > 1L) return(length(n))
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 0 || !is.finite(n)) {
    stop("`n` must be a non-negative whole number.", call. = FALSE)
  }
  if (n > .Machine$integer.max) stop("`n` is too large.", call. = FALSE)
  as.integer(floor(n))
}

# n draws of t = 1 - w, where w = mu'x is the component along mu, with
# density proportional to exp(-kappa t) (t (2 - t))^((p - 3)/2) on [0, 2].
# t is sampled directly (never as 1 - w), so that it keeps its full relative
# accuracy when it is of the order of 1/kappa.
vmf_sample_t <- function(n, kappa, p) {
  if (is.infinite(kappa)) return(numeric(n))
  if (p == 3) return(vmf_sample_t3(n, kappa))
  vmf_sample_t_wood(n, kappa, p)
}

# p = 3: the CDF of t is (1 - e^(-kappa t)) / (1 - e^(-2 kappa)), inverted
# as t = -log(1 + u (e^(-2 kappa) - 1)) / kappa with u uniform, by log1p and
# expm1. Below kappa = 1e-20 the tilt changes t by a relative O(kappa), far
# below rounding, and t = 2u.
vmf_sample_t3 <- function(n, kappa) {
  u <- stats::runif(n)
  if (kappa < 1e-20) return(2 * u)
  -log1p(u * expm1(-2 * kappa)) / kappa
}

# Wood (1994, Communications in Statistics - Simulation and Computation 23,
# 157-164): the proposal W = (1 - (1 + b) Z) / (1 - (1 - b) Z), Z ~ Beta(a, a),
# a = (p - 1)/2, accepted when
#   kappa W + (p - 1) log(1 - x0 W) - c >= log U,
#   b = (p - 1) / (2 kappa + sqrt(4 kappa^2 + (p - 1)^2)),
#   x0 = (1 - b) / (1 + b),  c = kappa x0 + (p - 1) log(1 - x0^2).
# Written in t = 1 - W and t0 = 1 - x0 = 2b / (1 + b), with Z = G1 / (G1 + G2)
# from two Gamma(a) variates, so that nothing is the difference of numbers
# near 1:
#   t = 2 b G1 / (G2 + b G1),
#   log ratio = kappa (t0 - t) + (p - 1) (log(t0 + t x0) - log(t0 (2 - t0))).
# At kappa = 0, b = 1 and every proposal is accepted (t = 2Z, uniform
# directions).
vmf_sample_t_wood <- function(n, kappa, p) {
  m1 <- p - 1
  a <- m1 / 2
  k2 <- 2 * kappa
  big <- max(k2, m1)
  hyp <- big * sqrt((k2 / big)^2 + (m1 / big)^2)
  den <- k2 + hyp
  # Above kappa of about 4e307 the denominator overflows (and b = 0 would
  # reject every proposal); there b = r / (1 + sqrt(1 + r^2)), r = a / kappa.
  b <- if (is.finite(den)) m1 / den else {
    r <- a / kappa
    r / (1 + sqrt(1 + r * r))
  }
  t0 <- 2 * b / (1 + b)
  x0 <- (1 - b) / (1 + b)
  lc <- log(t0 * (2 - t0))
  out <- numeric(n)
  todo <- seq_len(n)
  while (length(todo) > 0L) {
    m <- length(todo)
    g1 <- stats::rgamma(m, a)
    g2 <- stats::rgamma(m, a)
    t <- 2 * b * g1 / (g2 + b * g1)
    ok <- log(stats::runif(m)) <= kappa * (t0 - t) + m1 * (log(t0 + t * x0) - lc)
    ok[is.na(ok)] <- FALSE
    out[todo[ok]] <- t[ok]
    todo <- todo[!ok]
  }
  out
}

# Rows x_i = w_i mu + sqrt(1 - w_i^2) v_i with w = 1 - t and v_i uniform on
# the unit sphere of the tangent space of mu. The sample is built in the
# frame where the direction is e1 and mapped onto mu by the Householder
# reflection H = I - u u' / (1 + |mu_1|), u = e1 + s mu, s = sign(mu_1),
# which sends e1 to -s mu and the complement of e1 onto the tangent space
# of mu. sqrt(1 - w^2) = sqrt(t (2 - t)).
vmf_rotate <- function(t, mu) {
  n <- length(t)
  p <- length(mu)
  s <- if (mu[1L] >= 0) 1 else -1
  z <- matrix(stats::rnorm(n * (p - 1L)), n, p - 1L)
  z <- z * (sqrt(t * (2 - t)) / sqrt(rowSums(z * z)))
  x <- cbind(-s * (1 - t), z, deparse.level = 0L)
  u <- s * mu
  u[1L] <- u[1L] + 1
  # The Householder reflection taking e_1 to -s mu, row by row (outer()
  # keeps one draw a 1 x p matrix).
  h <- as.vector(x %*% u) / (1 + abs(mu[1L]))
  x - outer(h, u)
}

# ---- Fit ----------------------------------------------------------------------

vmf_stats.default <- function(n, resultant, ...) {
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || !is.finite(n) || n <= 0) {
    stop("`n` must be a single positive number.", call. = FALSE)
  }
  if (!is.numeric(resultant) || length(resultant) < 2L || anyNA(resultant) ||
      any(is.infinite(resultant))) {
    stop("`resultant` must be a numeric vector of at least 2 finite numbers.",
         call. = FALSE)
  }
  len <- norm2(as.double(resultant))
  if (len > n * (1 + vmf_unit_tol)) {
    stop(sprintf("`resultant` must not be longer than `n` (%s), not of length %s.",
                 format(n), format(len, digits = 7L)), call. = FALSE)
  }
  structure(list(n = as.double(n),
                 resultant = stats::setNames(as.double(resultant), names(resultant))),
            class = "vmf_stats")
}

print.vmf_stats <- function(x, ...) {
  if (is_grouped_stats(x)) return(print_grouped_stats(x, ...))
  cat(sprintf("von Mises-Fisher sufficient statistics: n = %s, p = %d, mean resultant length %s\n",
              format(x$n), length(x$resultant),
              format(norm2(x$resultant) / x$n, digits = 7L)))
  invisible(x)
}

vmf_fit <- function(x, weights = NULL, ...) {
  call <- match.call()
  ctl <- vm_fit_control(...)  # the same options as vm_fit(): `maxit`
  if (inherits(x, "cluster_data")) x <- stats_of_partitions(x, "vmf")
  if (inherits(x, "vmf_stats") && length(x) > 1L) return(vmf_fit_groups(x, ctl$maxit, call))
  st <- vmf_sufficient(x, weights)
  p <- length(st$resultant)
  # The estimates from the sums as they are (weights divided by the
  # largest, see check_weights()); the information from the total weight.
  len <- norm2(st$resultant)
  if (len == 0) {
    stop("The resultant of `x` is zero, so the mean direction is undefined.",
         call. = FALSE)
  }
  mu <- st$resultant / len
  rbar <- len / st$n
  # Near Rbar = 1 a sample gives 1 - Rbar as the mean half squared chord
  # from its unit rows x_i / l_i to mu_hat, exact where 1 - |resultant| / n
  # has lost its digits (by a factor 1 / (1 - Rbar), at most 10 below 0.9).
  # With d_i = |x_i - mu_hat|^2 and e_i = l_i - 1, the chord of the unit row
  # is (d_i - e_i^2) / l_i, without the rows rescaled.
  # About another unit vector m near mu_hat (vmf_concentrated()), the sum
  # of the half squared chords exceeds n (1 - Rbar) by |R| |mu_hat - m|^2 / 2.
  if (!is.null(st$x) && (rbar >= 0.9 || !is.null(st$chord))) {
    e <- (st$len^2 - 1) / (st$len + 1)
    m <- if (is.null(st$chord)) mu else st$chord$m
    d <- if (is.null(st$chord)) row_sums_sq(st$x, mu) else st$chord$d
    half <- sum(st$w * ((d - e * e) / st$len)) / 2
    if (!is.null(st$chord)) half <- half - len * sum((mu - m)^2) / 2
    rbar <- 1 - half / st$n
  }
  n <- st$n * st$scale
  if (rbar >= 1) {
    stop(paste0("All directions in `x` coincide (mean resultant length 1), ",
                "so the estimate of kappa is infinite."), call. = FALSE)
  }
  delta <- 1 - rbar
  kappa <- kappa_mle(rbar, p = p, maxit = ctl$maxit)
  if (!is.finite(kappa)) {
    stop(sprintf("The concentration solver gave %s for mean resultant length %s.",
                 format(kappa), format(rbar, digits = 17L)), call. = FALSE)
  }
  A <- bessel_ratio(kappa, p)
  Ap <- aprime_exact(kappa, p)
  loglik <- n * (vmf_log_mode(kappa, p) - kappa * delta)

  # Coordinates keep the column names of `x`; default names (mu1, ...) are
  # made by coef() on request, as they cost more than the fit at large p.
  names(mu) <- st$names
  structure(
    list(
      mean_direction = mu,
      kappa = kappa,
      var_kappa = 1 / (n * Ap),
      var_tangent = 1 / (n * kappa * A),
      loglik = loglik,
      rbar = rbar,
      resultant = stats::setNames(st$resultant * st$scale, st$names),
      nobs = n,
      p = p,
      n_dropped = length(st$na.action),
      na.action = st$na.action,
      x = st$x,
      call = call
    ),
    class = "vmf_fit"
  )
}

# The sufficient statistics: n (the sum of the weights) and the resultant
# vector, both divided by `scale` (check_weights()); for a sample also the
# rows as given (unit to a relative 1e-8), their lengths and the weights
# divided by `scale`. Rows with NA, and rows with an NA weight, are dropped
# and recorded as an "omit" na.action. The resultant is sum_i w_i x_i / l_i,
# one matrix-vector product, without a rescaled copy of the rows. A large
# concentrated sample goes by vmf_concentrated(), which also returns the
# squared chords (`chord`).
vmf_sufficient <- function(x, weights) {
  if (is.list(x) && !is.data.frame(x)) {
    if (!is.null(weights)) {
      stop("`weights` must be NULL when `x` holds sufficient statistics.",
           call. = FALSE)
    }
    if (!all(c("n", "resultant") %in% names(x))) {
      stop("`x` as a list must hold the sufficient statistics `n` and `resultant`.",
           call. = FALSE)
    }
    x <- single_sample_stats(x, "x")
    st <- vmf_stats(x$n, x$resultant)
    return(list(n = st$n, resultant = unname(st$resultant), scale = 1,
                names = names(st$resultant), x = NULL, w = NULL, len = NULL,
                na.action = NULL))
  }
  x <- as_direction_matrix(x, NULL, "x")
  if (ncol(x) < 2L) {
    stop(sprintf("`x` must have at least 2 columns (the dimension p), not %d.",
                 ncol(x)), call. = FALSE)
  }
  conc <- if (is.matrix(x)) vmf_concentrated(x, weights)
  if (!is.null(conc)) return(conc)
  len <- sqrt(row_sums_sq(x))
  miss <- if (anyNA(len)) which(is.na(len)) else integer()
  scale <- 1
  w <- NULL
  if (!is.null(weights)) {
    cw <- check_weights(weights, nrow(x), miss, "row")
    w <- cw$w
    scale <- cw$scale
    miss <- cw$omit
  }
  na_action <- NULL
  if (length(miss) > 0L) {
    len[miss] <- NA
    check_unit_rows(x, "x", len)
    na_action <- structure(miss, class = "omit")
    x <- x[-miss, , drop = FALSE]
    len <- len[-miss]
  } else {
    check_unit_rows(x, "x", len)
  }
  if (nrow(x) == 0L) {
    stop("`x` must hold at least one direction with positive weight.",
         call. = FALSE)
  }
  if (is.null(w)) w <- rep(1, nrow(x))
  list(n = sum(w),
       resultant = as.vector(if (is.matrix(x)) crossprod(w / len, x)
                             else mix_crossprod(x, w / len)),
       scale = scale, names = colnames(x), x = x, w = w, len = len,
       na.action = na_action)
}

# The statistics of a large concentrated sample without missing values
# (NULL for any other): one pass over `x` instead of two. The rows are
# measured about m, the direction of sum_i w_i x_i (the rows as given,
# within 1e-8 of unit length, so that m is near mu_hat): d_i = |x_i - m|^2
# and, with c_i = x_i'm from a matrix-vector product, |x_i|^2 = d_i + 2 c_i
# - 1 to a few units in the last place, which is all that the lengths need;
# vmf_fit() takes 1 - Rbar from d. The sample is judged concentrated
# (Rbar >= 0.9) on 1000 rows spread over it; where that misjudges, the
# result is the same, and only the time differs.
vmf_concentrated <- function(x, weights) {
  n <- nrow(x)
  if (n < 4000L) return(NULL)
  probe <- x[round(seq(1, n, length.out = 1000L)), , drop = FALSE]
  if (!isTRUE(norm2(colSums(probe)) >= 900)) return(NULL)
  scale <- 1
  w <- rep(1, n)
  if (!is.null(weights)) {
    cw <- check_weights(weights, n, integer(), "row")
    if (length(cw$omit)) return(NULL)
    w <- cw$w
    scale <- cw$scale
  }
  r0 <- as.vector(crossprod(w, x))
  if (!all(is.finite(r0)) || !(norm2(r0) > 0)) return(NULL)
  m <- r0 / norm2(r0)
  d <- row_sums_sq(x, m)
  len <- sqrt(d + (2 * as.vector(x %*% m) - 1))
  check_unit_rows(x, "x", len)
  # Rows unit to the rounding of their lengths (|1/l_i - 1| <= 2^-47, as
  # rows normalised in double are for p up to about 1e4) change the
  # resultant by at most 2^-47 / Rbar < 8e-15 relative, about the rounding
  # of a sum of 1e4 terms: then r0 is the resultant, without another pass.
  # (1 - Rbar comes from the chords d either way.)
  unit <- max(abs(1 / len - 1)) <= 2^-47
  list(n = sum(w), resultant = if (unit) r0 else as.vector(crossprod(w / len, x)),
       scale = scale, names = colnames(x), x = x, w = w, len = len,
       na.action = NULL, chord = list(m = m, d = d))
}

# ---- Methods ------------------------------------------------------------------

coef.vmf_fit <- function(object, ...) {
  mu <- object$mean_direction
  if (is.null(names(mu))) names(mu) <- paste0("mu", seq_along(mu))
  c(mu, kappa = object$kappa)
}

# The asymptotic covariance of (mu_hat, kappa_hat) from the expected
# information: (I - mu mu') / (n kappa A_p(kappa)) for the direction, a
# singular matrix whose range is the tangent space of mu, and
# 1 / (n A_p'(kappa)) for kappa, the two independent.
vcov.vmf_fit <- function(object, ...) {
  p <- object$p
  if ((p + 1)^2 > 2^28) {
    stop(sprintf(paste0("vcov() would be a %d x %d matrix; use summary() for ",
                        "the standard errors in dimension p = %d."),
                 p + 1L, p + 1L, p), call. = FALSE)
  }
  mu <- object$mean_direction
  v <- matrix(0, p + 1L, p + 1L)
  v[seq_len(p), seq_len(p)] <- (diag(p) - tcrossprod(mu)) * object$var_tangent
  v[p + 1L, p + 1L] <- object$var_kappa
  nms <- names(coef(object))
  dimnames(v) <- list(nms, nms)
  v
}

logLik.vmf_fit <- function(object, ...) {
  structure(object$loglik, df = object$p, nobs = object$nobs,
            class = "logLik")
}

nobs.vmf_fit <- function(object, ...) object$nobs

# Intervals for kappa: by the profile likelihood (the direction is profiled
# out in closed form: mu_hat does not depend on kappa), or by Wald's
# interval on the log scale. Both stay positive. For the mean direction,
# parm = "mu", a confidence cone about mu_hat, given as the interval
# [0, h] of the angle (radians) between mu and mu_hat: Wald's from the
# expected information (the squared angle over the tangent variance is
# asymptotically chi-squared on p - 1 degrees of freedom), the profile
# likelihood's (the same statistic as a likelihood ratio, kappa profiled),
# or the bootstrap quantile of the replicates' angles.
confint.vmf_fit <- function(object, parm = "kappa", level = 0.95,
                            method = c("profile", "wald", "boot"), ...) {
  kappa_index <- object$p + 1L
  if (is.numeric(parm) && length(parm) == 1L && isTRUE(parm == kappa_index)) {
    parm <- "kappa"
  }
  if (!is.character(parm) || length(parm) < 1L || anyNA(parm) ||
      !all(parm %in% c("mu", "kappa"))) {
    stop(paste0('`parm` must be "kappa", "mu" (the cone about the mean ',
                "direction) or both: there is no interval for a single ",
                "coordinate."), call. = FALSE)
  }
  parm <- unique(parm)
  if (!is.numeric(level) || length(level) != 1L || is.na(level) ||
      level <= 0 || level >= 1) {
    stop("`level` must be a single number between 0 and 1.", call. = FALSE)
  }
  method <- match.arg(method)
  if (method == "boot") {
    return(confint_vmf_fit_boot(object, parm, level, ..., env = parent.frame()))
  }
  q <- stats::qnorm((1 + level) / 2)
  kappa <- object$kappa
  se_log <- sqrt(object$var_kappa) / kappa
  ci <- lapply(parm, function(pm) {
    if (pm == "mu") {
      crit <- stats::qchisq(level, object$p - 1L)
      if (method == "wald") c(0, min(sqrt(crit * object$var_tangent), pi))
      else c(0, vmf_profile_cone(object, crit))
    } else if (method == "wald") {
      kappa * exp(c(-1, 1) * q * se_log)
    } else {
      vmf_profile_ci(object, q^2, se_log)
    }
  })
  pct <- paste(format(100 * c(1 - level, 1 + level) / 2, trim = TRUE,
                      scientific = FALSE, digits = 3L), "%")
  matrix(unlist(ci), length(parm), 2L, byrow = TRUE, dimnames = list(parm, pct))
}

# The half-angle h of the profile-likelihood cone: the likelihood-ratio
# statistic for a mean direction at angle theta from mu_hat, with kappa
# profiled (A_p(kappa) = Rbar cos theta, or 0 where that is not positive),
#   D(theta) = 2 n [s(k_hat) - k_hat (1 - Rbar) - s(k) + k (1 - Rbar cos theta)],
# s(kappa) = kappa + log C_p(kappa), equals `crit` at theta = h (pi when it
# never does).
vmf_profile_cone <- function(object, crit) {
  n <- object$nobs
  p <- object$p
  rbar <- object$rbar
  k_hat <- object$kappa
  top <- vmf_log_mode(k_hat, p) - k_hat * (1 - rbar)
  dev <- function(th) {
    cb <- rbar * cos(th)
    k <- if (cb > 0) kappa_mle(min(cb, 1 - 2^-52), p = p) else 0
    # 1 - Rbar cos theta = (1 - Rbar) + Rbar (1 - cos theta), without
    # cancellation for small angles.
    lin <- (1 - rbar) + rbar * 2 * sin(th / 2)^2
    2 * n * (top - vmf_log_mode(k, p) + k * lin) - crit
  }
  if (dev(pi) <= 0) return(pi)
  stats::uniroot(dev, c(0, pi), tol = 1e-12)$root
}

# The two roots in kappa of the likelihood-ratio statistic
#   D(kappa) = 2 n [s(kappa_hat) - s(kappa) + (kappa - kappa_hat)(1 - Rbar)] = crit,
# s(kappa) = kappa + log C_p(kappa), found on the log scale; the lower end is
# 0 when D(0) <= crit.
vmf_profile_ci <- function(object, crit, se_log) {
  n <- object$nobs
  p <- object$p
  k_hat <- object$kappa
  delta <- 1 - object$rbar
  s_hat <- vmf_log_mode(k_hat, p)
  dev <- function(k) 2 * n * (s_hat - vmf_log_mode(k, p) + (k - k_hat) * delta) - crit
  f <- function(u) dev(exp(u) * k_hat)
  step <- max(se_log, 1e-8)
  find <- function(dir) {
    for (i in 1:200) {
      u <- dir * step * 2^(i - 1L)
      if (f(u) > 0) break
    }
    stats::uniroot(f, sort(c(0, u)), tol = 1e-13, maxiter = 500L)$root
  }
  upper <- k_hat * exp(find(1))
  lower <- if (dev(0) <= 0) 0 else k_hat * exp(find(-1))
  c(lower, upper)
}

# The residual of a direction on the sphere: its angle from the fitted
# mean direction (radians, in [0, pi]; no sign beyond the circle),
# 2 asin(|x / |x| - mu_hat| / 2), exact for small angles. fitted() has no
# value per observation and says so rather than give the default's NULL.
residuals.vmf_fit <- function(object, ...) {
  if (is.null(object$x)) {
    stop("residuals() needs the directions; this fit was made from sufficient statistics.",
         call. = FALSE)
  }
  X <- object$x
  len <- sqrt(row_sums_sq(X))
  chord <- sqrt(row_sums_sq(X / len, unname(object$mean_direction)))
  out <- 2 * asin(pmin(chord / 2, 1))
  names(out) <- rownames(X)
  out
}

fitted.vmf_fit <- function(object, ...) {
  stop(paste0("fitted() is not defined for a von Mises-Fisher fit: every ",
              "direction has the fitted mean direction, coef()."), call. = FALSE)
}

# Samples of the fitted distribution: a list of nsim matrices with a row
# per observation, as simulate() of a von Mises-Fisher mixture gives them.
simulate.vmf_fit <- function(object, nsim = 1, seed = NULL, ...) {
  nsim <- as_count(nsim, "nsim")
  n <- object$nobs
  if (n != round(n) || n > .Machine$integer.max) {
    stop("simulate() needs a whole number of observations (the fit is weighted).",
         call. = FALSE)
  }
  if (!is.null(seed)) set.seed(seed)
  out <- lapply(seq_len(nsim), function(i)
    rvmf(n, unname(object$mean_direction), object$kappa))
  names(out) <- paste0("sim_", seq_len(nsim))
  out
}

print.vmf_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  print_fit_header("von Mises-Fisher maximum-likelihood fit", x$call)
  cat(vmf_n_line(x), "\n\n", sep = "")
  cat("Mean direction:\n")
  print_direction(x$mean_direction, digits)
  cat("\nConcentration kappa: ", format(x$kappa, digits = digits), "\n",
      sep = "")
  invisible(x)
}

vmf_n_line <- function(x) {
  out <- sprintf("n = %s unit vectors in p = %d dimensions",
                 format(x$nobs), x$p)
  if (x$n_dropped > 0L) out <- paste0(out, " (", naprint(x$na.action), ")")
  out
}

# Coordinates of a unit vector (all in [-1, 1]) with one number of
# decimals, `dec` (at most 15).
format_coords <- function(x, dec) {
  sprintf("%.*f", as.integer(min(max(dec, 1L), 15L)), x)
}

# At most 10 coordinates of a direction.
print_direction <- function(mu, digits, max_show = 10L) {
  shown <- mu[seq_len(min(length(mu), max_show))]
  if (is.null(names(shown))) names(shown) <- paste0("mu", seq_along(shown))
  print.default(setNames(format_coords(shown, digits), names(shown)),
                print.gap = 2L, quote = FALSE)
  if (length(mu) > max_show) {
    cat(sprintf("... and %d more coordinates (see coef())\n",
                length(mu) - max_show))
  }
}

summary.vmf_fit <- function(object, ...) {
  mu <- object$mean_direction
  se_mu <- sqrt(pmax(1 - mu^2, 0) * object$var_tangent)
  structure(
    list(
      call = object$call,
      coefficients = cbind(Estimate = coef(object),
                           `Std. Error` = c(se_mu, sqrt(object$var_kappa))),
      angular_se = sqrt(object$var_tangent),
      loglik = logLik(object),
      rbar = object$rbar,
      nobs = object$nobs,
      p = object$p,
      n_dropped = object$n_dropped,
      na.action = object$na.action
    ),
    class = "summary.vmf_fit"
  )
}

print.summary.vmf_fit <- function(x, digits = max(3L, getOption("digits") - 3L),
                                  ...) {
  print_fit_header("von Mises-Fisher maximum-likelihood fit", x$call)
  cat(vmf_n_line(x), "\nMean resultant length: ",
      format_signif(x$rbar, max(digits, 7L)), "\n\n", sep = "")
  cf <- x$coefficients
  p <- x$p
  rows <- if (p > 10L) c(seq_len(10L), p + 1L) else seq_len(p + 1L)
  tab <- cf[rows, , drop = FALSE]
  # Standard errors with `digits` significant digits each, estimates with
  # enough to show them (a table formatted as one would print 0.00 for the
  # standard errors of a large sample).
  # One number of digits for the coordinates of the direction, another for
  # kappa.
  k <- nrow(tab)
  se <- tab[-k, 2L]
  dec <- digits
  if (any(se > 0)) dec <- max(dec, ceiling(-log10(min(se[se > 0]))) + 1L)
  est <- c(format_coords(tab[-k, 1L], dec),
           format_est(tab[k, 1L], tab[k, 2L], digits))
  out <- cbind(Estimate = est,
               `Std. Error` = format_signif(tab[, 2L], digits))
  rownames(out) <- rownames(tab)
  print.default(out, quote = FALSE, right = TRUE)
  if (p > 10L) cat(sprintf("(%d more coordinates of the direction not shown)\n", p - 10L))
  cat("\nAngular standard error of the mean direction: ",
      format_signif(x$angular_se, digits), " radians per tangent direction\n",
      sep = "")
  cat("Log-likelihood: ", format(c(x$loglik), digits = max(digits, 7L)),
      " (df = ", p, ")\n", sep = "")
  cat("Standard errors from the expected information;\n",
      "kappa is the plain MLE, biased upwards in small samples.\n", sep = "")
  invisible(x)
}

# ---- Plot ---------------------------------------------------------------------

# For p = 3, the sample in Lambert's azimuthal equal-area projection centred
# on the fitted mean direction (which is the centre, marked +), with the
# circles that hold 50% and 90% of the fitted distribution: its density
# depends on t = x'mu only, and P(t >= t0) = (1 - exp(-kappa (1 - t0))) /
# (1 - exp(-2 kappa)) gives those circles in closed form. A point at angle
# a from mu lies at radius 2 sin(a / 2), the antipode on the circle of
# radius 2. For other p, the histogram of w = x'mu_hat with its fitted
# density C_p(kappa) e^(kappa w) S_(p-2) (1 - w^2)^((p-3)/2), S_(p-2) the
# area of the unit sphere in p - 1 dimensions.
plot.vmf_fit <- function(x, col = "grey35", density_col = "firebrick",
                         max_points = 3000L, bins = NULL, ...) {
  if (is.null(x$x)) {
    stop("plot() needs the sample; this fit was made from sufficient statistics.",
         call. = FALSE)
  }
  max_points <- as_count(max_points, "max_points")
  X <- x$x
  if (nrow(X) > max_points) {
    X <- X[unique(round(seq(1, nrow(X), length.out = max_points))), ,
           drop = FALSE]
  }
  mu <- unname(x$mean_direction)
  if (x$p == 3L) vmf_plot_sphere(x, X, mu, col, density_col, ...)
  else vmf_plot_w(x, as.vector(x$x %*% mu), bins, col, density_col, ...)
  invisible(x)
}

vmf_plot_sphere <- function(x, X, mu, col, density_col, ...) {
  sd <- split_dots(..., main_default = "Equal-area projection about the fitted mean")
  # An orthonormal basis (e1, e2) of the plane orthogonal to mu.
  e <- diag(3L)[, which.min(abs(mu))]
  e1 <- e - sum(e * mu) * mu
  e1 <- e1 / norm2(e1)
  e2 <- c(mu[2L] * e1[3L] - mu[3L] * e1[2L], mu[3L] * e1[1L] - mu[1L] * e1[3L],
          mu[1L] * e1[2L] - mu[2L] * e1[1L])
  a <- drop(X %*% e1)
  b <- drop(X %*% e2)
  # 2 sin(angle / 2) = sqrt(2 (1 - x'mu)), the chord to mu.
  r <- sqrt(pmax(0, row_sums_sq(X, mu)))
  h <- sqrt(a^2 + b^2)
  u <- ifelse(h > 0, r * a / h, 0)
  v <- ifelse(h > 0, r * b / h, 0)
  op <- par(mar = c(2.5, 1, 3, 1))
  on.exit(par(op), add = TRUE)
  lim <- max(c(r, 0.3)) * 1.08
  plot.new()
  plot.window(c(-lim, lim), c(-lim, lim), asp = 1)
  ring <- seq(0, 2 * pi, length.out = 361L)
  for (rr in c(sqrt(2), 2)) {
    if (rr <= lim) lines(rr * cos(ring), rr * sin(ring), col = "grey80", lty = 3L)
  }
  k <- x$kappa
  prob <- c(0.5, 0.9)
  one_minus_t0 <- -log1p(-prob * (-expm1(-2 * k))) / k
  rc <- sqrt(2 * one_minus_t0)
  for (i in seq_along(rc)) {
    lines(rc[i] * cos(ring), rc[i] * sin(ring), col = density_col,
          lwd = if (i == 1L) 2 else 1, lty = i)
  }
  do.call(points, c(list(u, v, pch = 16L, cex = 0.5, col = col), sd$dots))
  points(0, 0, pch = 3L, cex = 1.6, lwd = 2, col = density_col)
  graphics::legend("topright", c("fitted mean", "50% of fitted", "90% of fitted"),
         col = density_col, pch = c(3L, NA, NA), lty = c(NA, 1L, 2L),
         lwd = c(2, 2, 1), bty = "n", cex = 0.8)
  title(main = sd$main)
  mtext(sprintf("kappa = %.4g, n = %s", k, format(x$nobs)), side = 1L,
        line = 1, cex = 0.9)
}

vmf_plot_w <- function(x, w, bins, col, density_col, ...) {
  sd <- split_dots(..., main_default = "w = x'mu_hat and its fitted density")
  p <- x$p
  k <- x$kappa
  n <- length(w)
  if (is.null(bins)) bins <- max(8L, min(72L, ceiling(2 * sqrt(n))))
  bins <- as_count(bins, "bins", min = 1L)
  lo <- max(-1, min(w))
  breaks <- seq(lo, 1, length.out = bins + 1L)
  counts <- tabulate(pmin(floor((w - lo) / (1 - lo) * bins) + 1, bins), bins)
  dens <- counts / (n * (1 - lo) / bins)
  g <- seq(lo, 1, length.out = 803L)[-c(1L, 803L)]
  logf <- vmf_log_mode(k, p) + k * (g - 1) + log(2) + (p - 1) / 2 * log(pi) -
    lgamma((p - 1) / 2) + (p - 3) / 2 * log1p(-g * g)
  f <- exp(logf)
  top <- max(dens, f[is.finite(f)]) * 1.05
  do.call(plot, c(list(range(breaks), c(0, top), type = "n",
                       xlab = "w = x'mu_hat", ylab = "density",
                       main = sd$main), sd$dots))
  graphics::rect(breaks[-length(breaks)], 0, breaks[-1L], dens,
                 col = "grey90", border = "grey60")
  lines(g, pmin(f, top), col = density_col, lwd = 2)
  mtext(sprintf("p = %d, kappa = %.4g, n = %s", p, k, format(x$nobs)),
        side = 3L, line = 0.2, cex = 0.8)
}
