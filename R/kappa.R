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
  nan_with_warning(keep_shape(out, like), bad | is.nan(out) & !is.na(rho) &
                !is.na(alpha) & !is.na(beta))
}

kappa_bounds <- function(rho, nu = 0) {
  nms <- names(rho)
  rho <- as_num(rho, "rho")
  n <- length(rho)
  nu <- rep_len(as_num_recycled(nu, "nu", n, "rho"), n)
  bad <- !is.na(rho) & (rho < 0 | rho > 1)
  rho[bad] <- NaN
  out <- cbind(lower = .Call(Rinv_lower_Amos_bound, rho, nu),
               upper = .Call(Rinv_upper_Amos_bound, rho, nu))
  rownames(out) <- nms
  produced <- bad | (is.nan(out[, 1L]) | is.nan(out[, 2L])) & !is.na(rho) &
    !is.na(nu)
  nan_with_warning(out, produced)
}

# The root kappa of A_p(kappa) = rho, to the accuracy that the problem
# allows: a safeguarded Newton (Halley) iteration to within a few units in
# the last place, then the choice of the final double by ratio_settle(),
# which makes the result non-decreasing in rho. Its error is of the order of
# the rounding of A_p times the condition number rho / (kappa A_p'(kappa)).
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
  nan_with_warning(keep_shape(out, like), bad)
}

# The spacing of doubles at and just above x >= 0, and the neighbours of x
# (x > 0 for next_down()). From 2^-969 up to below 2^1023, x plus
# x (2^-53 + 2^-105) (which lies between half a spacing and a spacing)
# rounds to the next double up, and the difference back is exact: no
# logarithms or powers. Elsewhere the binary exponent is found with log2().
ulp_of <- function(x) {
  u <- (x + x * (2^-53 + 2^-105)) - x
  w <- which(!(x >= 2^-969 & x < 2^1023))
  if (length(w)) u[w] <- ulp_by_exponent(x[w])
  u
}
ulp_by_exponent <- function(x) {
  e <- floor(log2(x))
  e <- e - (2^e > x)
  e <- e + (2^(e + 1) <= x)
  2^(pmax(e, -1022) - 52)
}
next_up <- function(x) x + ulp_of(x)
next_down <- function(x) x - ulp_of(x * (1 - 2^-53))

# Root finding for A_p(kappa) = rho, 0 < rho < 1, vectorised over the
# elements: an estimate within a few units in the last place and the slope
# A_p' there, then the choice of the final double (ratio_settle()).
#
# At p = 2 the Newton-Fourier routine's result, good to about 1e-6, is
# refined by one Halley step (halley_from_routine()); that is all the common
# case needs, as ratio_settle() brackets the root in a window around the
# estimate and widens the window if the root is not in it. Elements that the
# step does not settle, and other p, go through the safeguarded iteration
# (ratio_iterate()).
ratio_root <- function(rho, p, maxit) {
  n <- length(rho)
  k <- D <- k0 <- rep_len(NA_real_, n)
  two <- if (all(p == 2)) seq_len(n) else which(p == 2)
  if (length(two)) {
    r <- halley_from_routine(if (length(two) == n) rho else rho[two])
    k[two] <- r$k
    D[two] <- r$D
    k0[two] <- r$start
  }
  rest <- which(is.na(k))
  if (length(rest)) {
    r <- ratio_iterate(rho[rest], p[rest], maxit, k0[rest])
    k[rest] <- r$k
    D[rest] <- r$D
  }
  j <- which(is.finite(k) & k > 0)
  if (length(j) == n) return(ratio_settle(k, rho, p, D))
  if (length(j)) k[j] <- ratio_settle(k[j], rho[j], p[j], D[j])
  k
}

# One Halley step from the Newton-Fourier routine's result at p = 2, kept
# where it is a relative 2e-6 or less. From there the step leaves a relative
# error of the order of the cube of that, and a slope of relative error d
# adds d times the step; with newton_slope() (d below 1e-15 kappa^2 up to
# kappa = 1e5, exact beyond) both stay well inside the window of
# ratio_settle(), which is at least 2^-52 rho / A' wide, about 1e-16 kappa
# relative at large kappa. Elsewhere `k` is NA and `start` the routine's
# result (NA if it is not a positive number).
halley_from_routine <- function(rho) {
  k0 <- .Call(solve_kappa_Newton_Fourier, rho, 100L)
  p <- rep_len(2, length(rho))
  A <- .Call(A_PCF, k0, p)
  D <- newton_slope(k0, p, A)
  h <- (A - rho) / D
  k <- k0 - h / (1 - h * ratio_curvature(k0, p, A, D) / (2 * D))
  keep <- is.finite(k) & k > 0 & abs(h) <= 2e-6 * k0
  k[!keep] <- NA
  k0[!(k0 > 0 & k0 < Inf)] <- NA
  list(k = k, D = D, start = k0)
}

# Safeguarded Newton (Halley) iteration, for the elements that the single
# step at p = 2 does not settle and for p other than 2.
#
# The root lies between the Amos-type bounds at nu = p/2 - 1 (Amos 1974;
# widened by a relative 2^-40 against their rounding). The first iterate is
# `k` where it is given and inside the bounds, and elsewhere their midpoint.
# Each Newton step uses A_p'(kappa) taken afresh when the iterate has moved
# by more than 1e-5 relative from where it was last taken. A step that
# leaves the bracket, or that is not at most half the previous one, is
# replaced by bisection of the bracket (geometric while the bracket spans
# more than a factor 4). The bracket is moved outwards if the root turns out
# to lie outside it. Returns the estimates and the slopes A_p' near them.
ratio_iterate <- function(rho, p, maxit, k) {
  n <- length(rho)
  nu <- p / 2 - 1
  lo <- .Call(Rinv_lower_Amos_bound, rho, nu) * (1 - 2^-40)
  hi <- .Call(Rinv_upper_Amos_bound, rho, nu) * (1 + 2^-40)
  lo[is.na(lo) | lo < 0] <- 0
  z <- which(is.na(hi) | hi <= lo)
  hi[z] <- pmax(2 * lo[z], p[z] * rho[z])
  start <- which(is.na(k) | k < lo | k > hi)
  k[start] <- (lo[start] + hi[start]) / 2
  A <- .Call(A_PCF, k, p)
  D <- newton_slope(k, p, A)
  D2 <- ratio_curvature(k, p, A, D)
  kd <- k
  last <- rep_len(Inf, n)
  out <- rep_len(NA_real_, n)
  i <- seq_len(n)            # elements still iterating, by position
  for (it in seq_len(maxit)) {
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
    out[i[near]] <- newton[near]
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
  list(k = out, D = D)
}

# The final choice of the double, made so that it is non-decreasing in rho
# even where the computed A_p is not monotone in the last bits.
#
# The result is the first double, in the order of a bisection over all
# positive doubles by their bit patterns (binades first, then the
# significand), at which the computed A_p reaches rho. Two values rho1 <
# rho2 take the same branch at every node until they part, and there rho2
# goes up, so their results are in order whatever the computed A_p does.
# Only the nodes inside a window around the root need evaluating: outside it
# A_p lies more than its rounding away from rho, and the branch is known.
# The window is the estimate k -/+ 2 spacings of doubles at rho, mapped to
# kappa by the slope D, plus 2 spacings of doubles at kappa. If the search
# ends at an edge of the window, the window is checked there and widened.
ratio_settle <- function(k, rho, p, D) {
  h <- 2 * ulp_of(rho) / pmax(D, 0) + 2 * ulp_of(k)
  bad_h <- which(!(h <= k))
  h[bad_h] <- k[bad_h]
  out <- k
  i <- seq_along(k)
  for (round in 1:8) {
    ki <- if (round == 1L) k else k[i]
    hi0 <- ki + h[i]
    lo0 <- ki - h[i]
    lo0[lo0 < 0] <- 0
    # Windows inside one binade (base <= kappa < 2 base, spacing u; the
    # subnormals count as one binade from 0), and the others.
    u <- ulp_of(hi0)
    base <- u * 2^52
    base[hi0 < 2^-1022] <- 0
    lo <- lo0
    hi <- hi0
    one <- which(lo0 >= base)
    if (length(one) == length(i)) {
      r <- settle_binade(lo0, hi0, base, u, rho[i], p[i])
      lo <- r$lo
      hi <- r$hi
    } else {
      if (length(one)) {
        r <- settle_binade(lo0[one], hi0[one], base[one], u[one],
                           rho[i[one]], p[i[one]])
        lo[one] <- r$lo
        hi[one] <- r$hi
      }
      w <- if (length(one)) seq_along(i)[-one] else seq_along(i)
      r <- settle_doubles(lo0[w], hi0[w], rho[i[w]], p[i[w]])
      lo[w] <- r$lo
      hi[w] <- r$hi
    }
    out[i] <- hi
    # An edge that the search ran into must hold its assumed side.
    bad <- logical(length(i))
    w <- which(hi == hi0)
    if (length(w)) bad[w] <- .Call(A_PCF, hi0[w], p[i[w]]) < rho[i[w]]
    w <- which(lo == lo0 & lo0 > 0)
    if (length(w)) {
      bad[w] <- bad[w] | .Call(A_PCF, lo0[w], p[i[w]]) >= rho[i[w]]
    }
    i <- i[bad]
    if (!length(i)) break
    h[i] <- pmin(4 * h[i], k[i])
  }
  out
}

# The search for windows inside one binade, on the significands as whole
# numbers m (kappa = base + m u), level by level of the tree: at level P
# (a power of two) the only node that can lie inside the open interval
# (mlo, mhi) is the multiple of P above mlo. The first level is the least
# power of two at least the number of whole numbers inside, so that it holds
# at most one. The elements still searching are kept in short vectors
# (`at` their positions), which are shortened as searches end.
settle_binade <- function(lo, hi, base, u, rho, p) {
  base0 <- base
  u0 <- u
  mlo <- (lo - base) / u
  mhi <- (hi - base) / u
  lo_out <- mlo
  hi_out <- mhi
  at <- which(mhi - mlo > 1)
  if (length(at) < length(lo)) {
    mlo <- mlo[at]; mhi <- mhi[at]; base <- base[at]; u <- u[at]
    rho <- rho[at]; p <- p[at]
  }
  P <- pmax(2 * pow2_below(mhi - mlo - 2), 1)
  while (length(at)) {
    node <- (floor(mlo / P) + 1) * P
    inside <- node < mhi
    w <- if (all(inside)) seq_along(node) else which(inside)
    up <- .Call(A_PCF, base[w] + node[w] * u[w], p[w]) >= rho[w]
    mhi[w[up]] <- node[w[up]]
    mlo[w[!up]] <- node[w[!up]]
    go <- P > 1 & mhi - mlo > 1
    if (!all(go)) {
      end <- which(!go)
      lo_out[at[end]] <- mlo[end]
      hi_out[at[end]] <- mhi[end]
      go <- which(go)
      at <- at[go]; mlo <- mlo[go]; mhi <- mhi[go]; P <- P[go]
      base <- base[go]; u <- u[go]; rho <- rho[go]; p <- p[go]
    }
    P <- P / 2
  }
  list(lo = base0 + lo_out * u0, hi = base0 + hi_out * u0)
}

# The largest power of two at most x, for x >= 1.
pow2_below <- function(x) ulp_of(x) * 2^52

# The same search for windows across binades, node by node over doubles.
settle_doubles <- function(lo, hi, rho, p) {
  j <- seq_along(lo)
  for (s in 1:1200) {
    if (!length(j)) break
    node <- tree_node(lo[j], hi[j])
    none <- is.na(node)
    j <- j[!none]
    node <- node[!none]
    if (!length(j)) break
    up <- .Call(A_PCF, node, p[j]) >= rho[j]
    hi[j[up]] <- node[up]
    lo[j[!up]] <- node[!up]
  }
  list(lo = lo, hi = hi)
}

# The node of the bisection tree over positive doubles that lies strictly
# between lo and hi and comes first in the tree (the most trailing zero
# bits in its bit pattern); NA if lo and hi are neighbours.
tree_node <- function(lo, hi) {
  L <- next_up(lo)
  H <- next_down(hi)
  out <- rep_len(NA_real_, length(lo))
  ok <- L <= H
  eL <- binade(L)
  eH <- binade(H)
  # Across binades the first node is the start 2^e of a binade.
  cross <- ok & eL < eH
  if (any(cross)) {
    e <- most_zeros(eL[cross] + 1 + 1100, eH[cross] + 1100) - 1100
    out[cross] <- 2^e
  }
  same <- which(ok & !cross)
  if (length(same)) {
    e <- eL[same]
    base <- ifelse(e < -1022, 0, 2^e)
    u <- 2^(pmax(e, -1022) - 52)
    m <- most_zeros((L[same] - base) / u, (H[same] - base) / u)
    out[same] <- base + m * u
  }
  out
}

# The binade of x > 0: floor(log2(x)) for normal x, -1023 for subnormals
# (whose spacing is that of the lowest normal binade).
binade <- function(x) {
  e <- floor(log2(x))
  e <- e - (2^e > x)
  e <- e + (2^(e + 1) <= x)
  ifelse(x < 2^-1022, -1023, e)
}

# The whole number in [L, H] (0 <= L <= H < 2^53) with the most trailing
# zero bits.
most_zeros <- function(L, H) {
  w <- H - L + 1
  j0 <- floor(log2(w))
  j0 <- j0 - (2^j0 > w)
  j0 <- j0 + (2^(j0 + 1) <= w)
  c1 <- floor(H / 2^(j0 + 1)) * 2^(j0 + 1)
  c0 <- floor(H / 2^j0) * 2^j0
  ifelse(c1 >= L, c1, c0)
}

# A''(kappa) from differentiating the Riccati equation
# A' = 1 - A^2 - (p - 1) A / kappa: A'' = -2 A A' - (p - 1) (A' / kappa -
# A / kappa^2). Only a correction of Newton's step rests on it, so its
# cancellation at large kappa matters little up to 1e4. Beyond, where
# kappa >= 100 p^2, the leading term of Hankel's expansion,
# A = 1 - (p - 1) / (2 kappa) + O(kappa^-2), gives A'' = -2 A' / kappa to a
# relative (p - 3) / (4 kappa); elsewhere beyond 1e4 it is dropped.
ratio_curvature <- function(k, p, A, D) {
  D2 <- -2 * A * D - (p - 1) * (D / k - A / k^2)
  far <- which(!(k <= 1e4))
  if (length(far)) {
    hankel <- k[far] >= 100 * p[far]^2
    D2[far] <- ifelse(hankel, -2 * D[far] / k[far], 0)
  }
  D2
}

# The slope for the Newton steps. Up to kappa = 1e5 the identity
# A' = 1 - A^2 - (p - 1) A / kappa at the A already computed has an absolute
# error of a few 2^-53, a relative one below 1e-15 kappa^2 (1e-5 at 1e5),
# ample for a Newton step; beyond, where the identity loses A' to
# cancellation, the derivative is evaluated on its own.
newton_slope <- function(k, p, A) {
  D <- .Call(Aprime_PCF, k, p, A)
  big <- which(!(k <= 1e5))
  if (length(big)) D[big] <- aprime_exact(k[big], p[big])
  D
}
