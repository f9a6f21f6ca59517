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
# (x > 0 for next_down()).
ulp_of <- function(x) {
  e <- floor(log2(x))
  e <- e - (2^e > x)
  e <- e + (2^(e + 1) <= x)
  2^(pmax(e, -1022) - 52)
}
next_up <- function(x) x + ulp_of(x)
next_down <- function(x) x - ulp_of(x * (1 - 2^-53))

# Safeguarded Newton iteration for A_p(kappa) = rho, 0 < rho < 1, vectorised
# over the elements, followed by the choice of the final double
# (ratio_settle()).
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
  lo <- hi <- k <- rep_len(NA_real_, n)
  two <- which(p == 2)
  if (length(two)) {
    k2 <- .Call(solve_kappa_Newton_Fourier, rho[two], 100L)
    w <- which(is.finite(k2) & k2 > 0)
    k[two[w]] <- k2[w]
  }
  # The bracket is needed at once where there is no start yet; elsewhere
  # only if the first step does not settle the element.
  set_bracket <- function(w) {
    nu <- p[w] / 2 - 1
    l <- .Call(Rinv_lower_Amos_bound, rho[w], nu) * (1 - 2^-40)
    h <- .Call(Rinv_upper_Amos_bound, rho[w], nu) * (1 + 2^-40)
    l[is.na(l) | l < 0] <- 0
    z <- which(is.na(h) | h <= l)
    h[z] <- pmax(2 * l[z], p[w][z] * rho[w][z])
    lo[w] <<- l
    hi[w] <<- h
    start <- which(is.na(k[w]) | k[w] < l | k[w] > h)
    k[w[start]] <<- (l[start] + h[start]) / 2
  }
  w <- which(is.na(k))
  if (length(w)) set_bracket(w)
  A <- .Call(A_PCF, k, p)
  D <- newton_slope(k, p, A)
  D2 <- ratio_curvature(k, p, A, D)
  kd <- k
  last <- rep_len(Inf, n)
  out <- rep_len(NA_real_, n)
  i <- seq_len(n)            # elements still iterating, by position
  # The common case first, without the bookkeeping of the bracket: from a
  # start within 1e-6 or so, one Halley step lands within a few units in the
  # last place, which the following Newton step (not taken) confirms.
  h <- (A - rho) / D
  k1 <- k - h / (1 - h * D2 / (2 * D))
  fast <- which(is.finite(k1) & k1 > 0 & abs(h) <= 1e-4 * k)
  if (length(fast)) {
    A1 <- .Call(A_PCF, k1[fast], p[fast])
    k2 <- k1[fast] - (A1 - rho[fast]) / D[fast]
    done <- abs(k2 - k1[fast]) <= 5e-16 * k1[fast]
    out[fast[done]] <- k2[done]
    k[fast] <- k1[fast]
    A[fast] <- A1
    if (any(done)) i <- i[-fast[done]]
  }
  w <- i[is.na(lo[i])]
  if (length(w)) {
    set_bracket(w)
    A[w] <- .Call(A_PCF, k[w], p[w])
    D[w] <- newton_slope(k[w], p[w], A[w])
    D2[w] <- ratio_curvature(k[w], p[w], A[w], D[w])
    kd[w] <- k[w]
  }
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
  j <- which(is.finite(out) & out > 0)
  if (length(j)) out[j] <- ratio_settle(out[j], rho[j], p[j], D[j])
  out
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
  bad_h <- !is.finite(h) | h > k
  h[bad_h] <- k[bad_h]
  out <- k
  i <- seq_along(k)
  for (round in 1:8) {
    if (!length(i)) break
    lo0 <- pmax(k[i] - h[i], 0)
    hi0 <- k[i] + h[i]
    e <- binade(hi0)
    base <- ifelse(e < -1022, 0, 2^e)
    one <- lo0 >= base
    hi <- hi0
    lo <- lo0
    w <- which(one)
    if (length(w)) {
      r <- settle_binade(lo0[w], hi0[w], base[w], 2^(pmax(e[w], -1022) - 52),
                         rho[i[w]], p[i[w]])
      lo[w] <- r$lo
      hi[w] <- r$hi
    }
    w <- which(!one)
    if (length(w)) {
      r <- settle_doubles(lo0[w], hi0[w], rho[i[w]], p[i[w]])
      lo[w] <- r$lo
      hi[w] <- r$hi
    }
    out[i] <- hi
    # An edge that the search ran into must hold its assumed side.
    bad <- rep_len(FALSE, length(i))
    w <- which(hi == hi0)
    if (length(w)) bad[w] <- .Call(A_PCF, hi0[w], p[i[w]]) < rho[i[w]]
    w <- which(lo == lo0 & lo0 > 0)
    if (length(w)) {
      bad[w] <- bad[w] | .Call(A_PCF, lo0[w], p[i[w]]) >= rho[i[w]]
    }
    h[i] <- pmin(4 * h[i], k[i])
    i <- i[bad]
  }
  out
}

# The search for windows inside one binade, on the significands as whole
# numbers m (kappa = base + m u), level by level of the tree: at level j the
# only node that can lie inside the open interval (mlo, mhi) is the multiple
# of 2^j above mlo, and the first level is the one whose spacing covers the
# window.
settle_binade <- function(lo, hi, base, u, rho, p) {
  mlo <- (lo - base) / u
  mhi <- (hi - base) / u
  pw <- 2^(0:60)
  lev <- ceiling(log2(mhi - mlo))
  lev[!(lev >= 0)] <- 0
  j <- which(mhi - mlo > 1)
  while (length(j)) {
    P <- pw[lev[j] + 1]
    c <- (floor(mlo[j] / P) + 1) * P
    cand <- which(c < mhi[j])
    if (length(cand)) {
      jc <- j[cand]
      up <- .Call(A_PCF, base[jc] + c[cand] * u[jc], p[jc]) >= rho[jc]
      mhi[jc[up]] <- c[cand][up]
      mlo[jc[!up]] <- c[cand][!up]
    }
    lev[j] <- lev[j] - 1
    j <- j[lev[j] >= 0 & mhi[j] - mlo[j] > 1]
  }
  list(lo = base + mlo * u, hi = base + mhi * u)
}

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
