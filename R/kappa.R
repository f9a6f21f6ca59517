# Inverting the Bessel ratio: the closed-form inverse behind the Amos-type
# bounds, the bounds themselves, and the root kappa of A_p(kappa) = rho.

kappa_ginv <- function(rho, alpha, beta) {
  like <- rho
  rho <- as_num(rho, "rho")
  n <- length(rho)
  alpha <- rep_len(as_num_recycled(alpha, "alpha", n, "rho"), n)
  beta <- rep_len(as_num_recycled(beta, "beta", n, "rho"), n)
  bad <- !is.na(rho) & (rho < 0 | rho > 1)
  rho[bad] <- NaN
  out <- .Call(Ginv, rho, alpha, beta)
  nan_warning(keep_shape(out, like), bad | is.nan(out) & !is.na(rho) &
                !is.na(alpha) & !is.na(beta))
}

kappa_bounds <- function(rho, nu = 0) {
  rho <- as_num(rho, "rho")
  nms <- names(rho)
  n <- length(rho)
  nu <- rep_len(as_num_recycled(nu, "nu", n, "rho"), n)
  bad <- !is.na(rho) & (rho < 0 | rho > 1)
  rho[bad] <- NaN
  out <- cbind(lower = .Call(Rinv_lower_Amos_bound, rho, nu),
               upper = .Call(Rinv_upper_Amos_bound, rho, nu))
  rownames(out) <- nms
  produced <- bad | (is.nan(out[, 1L]) | is.nan(out[, 2L])) & !is.na(rho) &
    !is.na(nu)
  nan_warning(out, produced)
}

# The root kappa of A_p(kappa) = rho, to the accuracy that the problem
# allows: the result is the double kappa whose computed A_p(kappa) is
# nearest to rho (ties to the smaller kappa), or one at which it equals rho.
# As long as the computed ratio is non-decreasing in kappa this choice is
# non-decreasing in rho, and its error is of the order of the rounding of
# A_p times the condition number rho / (kappa A_p'(kappa)).
kappa_mle <- function(rho, p = 2, maxit = 100L) {
  like <- rho
  rho <- as_num(rho, "rho")
  n <- length(rho)
  p <- rep_len(as_num_recycled(p, "p", n, "rho"), n)
  maxit <- as_count(maxit, "maxit")
  if (maxit < 1L) stop("`maxit` must be at least 1.", call. = FALSE)
  known <- !is.na(rho) & !is.na(p)
  bad <- known & (rho < 0 | rho > 1 | p <= 0 | is.infinite(p))
  out <- rep_len(NA_real_, n)
  out[is.nan(rho) | is.nan(p) | bad] <- NaN
  ok <- known & !bad
  out[ok & rho == 0] <- 0
  out[ok & rho == 1] <- Inf
  solve <- which(ok & rho > 0 & rho < 1)
  if (length(solve)) out[solve] <- ratio_root(rho[solve], p[solve], maxit)
  nan_warning(keep_shape(out, like), bad)
}

# The spacing of doubles at and just above x >= 0, and the neighbours of x.
ulp_of <- function(x) {
  e <- floor(log2(x))
  e <- e - (2^e > x)
  e <- e + (2^(e + 1) <= x)
  2^(pmax(e, -1022) - 52)
}
next_up <- function(x) x + ulp_of(x)
next_down <- function(x) x - ulp_of(x * (1 - 2^-53))

# Safeguarded Newton iteration for A_p(kappa) = rho, 0 < rho < 1, vectorised
# over the elements, followed by a walk over neighbouring doubles that picks
# the final double (see kappa_mle()).
#
# The root lies between the Amos-type bounds at nu = p/2 - 1 (Amos 1974;
# widened by a relative 2^-40 against their rounding); at p = 2 the
# Newton-Fourier routine's result, good to about 1e-6, is the first iterate,
# and elsewhere the midpoint of the bounds. Each Newton step uses
# A_p'(kappa) taken afresh when the iterate has moved by more than 1e-5
# relative from where it was last taken. A step that leaves the bracket, or
# that is not at most half the previous one, is replaced by bisection of the
# bracket (geometric while the bracket spans more than a factor 4). The
# bracket is moved outwards if the root turns out to lie outside it.
ratio_root <- function(rho, p, maxit) {
  n <- length(rho)
  nu <- p / 2 - 1
  lo <- .Call(Rinv_lower_Amos_bound, rho, nu) * (1 - 2^-40)
  hi <- .Call(Rinv_upper_Amos_bound, rho, nu) * (1 + 2^-40)
  w <- which(is.na(lo) | lo < 0)
  lo[w] <- 0
  w <- which(is.na(hi) | hi <= lo)
  hi[w] <- pmax(2 * lo[w], p[w] * rho[w])
  k <- (lo + hi) / 2
  two <- which(p == 2)
  if (length(two)) {
    k2 <- .Call(solve_kappa_Newton_Fourier, rho[two], 100L)
    w <- which(is.finite(k2) & k2 >= lo[two] & k2 <= hi[two])
    k[two[w]] <- k2[w]
  }
  A <- .Call(A_PCF, k, p)
  D <- newton_slope(k, p, A)
  D2 <- ratio_curvature(k, p, A, D)
  kd <- k
  last <- rep_len(Inf, n)
  out <- rep_len(NA_real_, n)
  walk <- rep_len(FALSE, n)
  i <- seq_len(n)            # elements still iterating, by position
  for (it in seq_len(maxit)) {
    if (!length(i)) break
    ki <- k[i]
    f <- A[i] - rho[i]
    loi <- lo[i]
    hii <- hi[i]
    w <- which(f < 0 & ki > loi)
    loi[w] <- ki[w]
    w <- which(f > 0 & ki < hii)
    hii[w] <- ki[w]
    # The root lies outside the bracket: widen it.
    w <- which(f < 0 & ki >= hii)
    hii[w] <- 2 * ki[w] + 1
    w <- which(f > 0 & ki <= loi)
    loi[w] <- ki[w] / 2
    lo[i] <- loi
    hi[i] <- hii
    # Halley's step, with the curvature A'' from the Riccati equation of the
    # ratio; Newton's where that is not a number.
    h <- f / D[i]
    newton <- ki - h / (1 - h * D2[i] / (2 * D[i]))
    w <- which(!is.finite(newton))
    newton[w] <- ki[w] - h[w]
    step <- abs(newton - ki)
    hit <- f == 0
    near <- !hit & (step <= 5e-16 * ki | step < 1e-300 |
                      hii - loi <= 2.3e-16 * hii)
    out[i[hit]] <- ki[hit]
    walk[i[near]] <- TRUE
    b <- which(!(is.finite(newton) & D[i] > 0 & newton >= loi &
                   newton <= hii & step <= 0.5 * last[i]))
    if (length(b)) {
      geo <- loi[b] > 0 & hii[b] > 4 * loi[b]
      newton[b] <- (loi[b] + hii[b]) / 2
      newton[b[geo]] <- sqrt(loi[b[geo]] * hii[b[geo]])
    }
    go <- !hit & !near
    last[i] <- abs(newton - ki)
    i <- i[go]
    if (!length(i)) break
    knew <- newton[go]
    k[i] <- knew
    A[i] <- .Call(A_PCF, knew, p[i])
    stale <- which(abs(knew - kd[i]) > 1e-5 * kd[i])
    if (length(stale)) {
      j <- i[stale]
      D[j] <- newton_slope(k[j], p[j], A[j])
      D2[j] <- ratio_curvature(k[j], p[j], A[j], D[j])
      kd[j] <- k[j]
    }
  }
  # Out of iterations: keep the last iterate.
  out[i] <- k[i]
  j <- which(walk)
  if (length(j)) out[j] <- ratio_walk(k[j], A[j], rho[j], p[j])
  out
}

# A''(kappa) from differentiating the Riccati equation
# A' = 1 - A^2 - (p - 1) A / kappa: A'' = -2 A A' - (p - 1) (A' / kappa -
# A / kappa^2). Only a correction of Newton's step rests on it, so its
# cancellation at large kappa matters little; it is dropped beyond 1e4.
ratio_curvature <- function(k, p, A, D) {
  D2 <- -2 * A * D - (p - 1) * (D / k - A / k^2)
  D2[!(k <= 1e4)] <- 0
  D2
}

# The slope for the Newton steps. Up to kappa = 1e4 the identity
# A' = 1 - A^2 - (p - 1) A / kappa at the A already computed is accurate to
# a relative 1e-8 or better, ample for a Newton step; beyond, where the
# identity loses A' to cancellation, the derivative is evaluated on its own.
newton_slope <- function(k, p, A) {
  D <- .Call(Aprime_PCF, k, p, A)
  big <- which(!(k <= 1e4))
  if (length(big)) D[big] <- aprime_exact(k[big], p[big])
  D
}

# From a double k near the root, with A = A_p(k) computed, step over
# neighbouring doubles towards the root until the computed A_p crosses rho,
# and return the double whose A_p is nearer to rho (the smaller on a tie),
# or the first one at which A_p equals rho.
ratio_walk <- function(k, A, rho, p, max_steps = 64L) {
  out <- rep_len(NA_real_, length(k))
  i <- seq_along(k)
  for (s in seq_len(max_steps)) {
    if (!length(i)) break
    f <- A[i] - rho[i]
    c <- ifelse(f < 0, next_up(k[i]), next_down(k[i]))
    Ac <- .Call(A_PCF, c, p[i])
    fc <- Ac - rho[i]
    same <- sign(fc) == sign(f)
    take_c <- fc == 0 | !same & (abs(fc) < abs(f) | abs(fc) == abs(f) & c < k[i])
    done <- !same | fc == 0
    out[i[done]] <- ifelse(take_c, c, k[i])[done]
    k[i] <- c
    A[i] <- Ac
    i <- i[!done]
  }
  out[i] <- k[i]
  out
}
