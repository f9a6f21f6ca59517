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
  p <- as_num_recycled(p, "p", n, "rho")
  maxit <- as_count(maxit, "maxit", min = 1L)
  # The common case, one p and every rho strictly between 0 and 1, without
  # the bookkeeping of the domain.
  if (n && length(p) == 1L && isTRUE(p > 0 && p < Inf) &&
      isTRUE(min(rho) > 0 && max(rho) < 1)) {
    return(keep_shape(ratio_root(rho, p, maxit), like))
  }
  p <- rep_len(p, n)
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
  if (!isTRUE(min(x) >= 2^-969 && max(x) < 2^1023)) {
    w <- which(!(x >= 2^-969 & x < 2^1023))
    u[w] <- ulp_by_exponent(x[w])
  }
  u
}
ulp_by_exponent <- function(x) 2^(pmax(floor_log2(x), -1022) - 52)

# floor(log2(x)) for x > 0, exactly: log2() may round up to the next whole
# number just below a power of two, or down just at one, and the powers of
# two on either side put that right.
floor_log2 <- function(x) {
  e <- floor(log2(x))
  e <- e - (2^e > x)
  e + (2^(e + 1) <= x)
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
  if (length(p) == 1L && p == 2) {
    r <- halley_from_routine(rho)
    k <- r$k
    D <- r$D
    k0 <- r$start
  } else {
    p <- rep_len(p, n)
    k <- D <- k0 <- rep_len(NA_real_, n)
    two <- which(p == 2)
    if (length(two)) {
      r <- halley_from_routine(rho[two])
      k[two] <- r$k
      D[two] <- r$D
      k0[two] <- r$start
    }
    far <- which(p >= 2^60)
    if (length(far)) {
      r <- ratio_far_p(rho[far], p[far])
      k[far] <- r$k
      D[far] <- r$D
    }
  }
  if (anyNA(k)) {
    rest <- which(is.na(k))
    r <- ratio_iterate(rho[rest], rep_len(p, n)[rest], maxit, k0[rest])
    k[rest] <- r$k
    D[rest] <- r$D
  }
  if (isTRUE(min(k) > 0 && max(k) < Inf)) return(ratio_settle(k, rho, p, D))
  j <- which(k > 0 & k < Inf)
  if (length(j)) k[j] <- ratio_settle(k[j], rho[j], rep_len(p, n)[j], D[j])
  k
}

# One Halley step from the Newton-Fourier routine's result at p = 2, kept
# where it is a relative 2e-6 or less (elsewhere `k` is NA, and `start` is
# the routine's result). From there the step leaves a relative error of the
# order of the cube of that, and a slope of relative error d adds d times
# the step; with newton_slope() (d below 1e-15 kappa^2 up to kappa = 1e4,
# exact beyond) both are small against the rounding of A_p mapped to kappa,
# ulp(rho) / A', which ratio_settle() allows for.
halley_from_routine <- function(rho) {
  k0 <- .Call(solve_kappa_Newton_Fourier, rho, 100L)
  A <- .Call(A_PCF, k0, 2)
  D <- newton_slope(k0, 2, A)
  h <- (A - rho) / D
  k <- k0 - h / (1 - h * ratio_curvature(k0, 2, A, D) / (2 * D))
  if (!isTRUE(max(abs(h) / k0) <= 2e-6 && min(k) > 0 && max(k) < Inf)) {
    k[!(abs(h) <= 2e-6 * k0 & k > 0 & k < Inf)] <- NA
  }
  list(k = k, D = D, start = k0)
}

# The estimate and the slope for p >= 2^60, from the leading term of the
# uniform expansion of the ratio in 1/nu, nu = p/2 - 1 (which is p/2 in
# doubles there): A_p(kappa) = z / (1 + w) with z = kappa / nu and
# w = sqrt(1 + z^2), to a relative O(1/nu), below 2^-59; its root is
# kappa = nu z, z = 2 rho / (1 - rho^2), and A_p' = 1 / (nu w (1 + w)).
# Where nu z is beyond the largest double, the root is that double if the
# computed A_p reaches rho there, and Inf otherwise.
ratio_far_p <- function(rho, p) {
  nu <- p / 2
  z <- 2 * rho / ((1 - rho) * (1 + rho))
  w <- sqrt(1 + z * z)
  k <- nu * z
  D <- 1 / (nu * w) / (1 + w)
  top <- which(!(k < .Machine$double.xmax))
  if (length(top)) {
    k[top] <- .Machine$double.xmax
    over <- .Call(A_PCF, k[top], p[top]) < rho[top]
    k[top[over]] <- Inf
  }
  list(k = k, D = D)
}

# Safeguarded Newton (Halley) iteration, for the elements that the single
# step at p = 2 does not settle and for p other than 2 below 2^60.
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
  inside <- k >= lo & k <= hi & k > 0
  start <- which(is.na(inside) | !inside)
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
#
# With A_p within 0.8 units in the last place (e, of A_p near rho), its
# computed value can be on either side of rho only within e / D of the root
# (D the slope A_p'); the estimate k, from a step on a computed A_p, is
# within e / D of the root too, plus half a spacing of doubles at kappa (u).
# The window is k -/+ (1.6 e / D + u), and if the search ends at one of its
# edges, that edge is checked, and the window widened if it fails.
ratio_settle <- function(k, rho, p, D) {
  if (length(p) > 1L && all(p == p[1L])) p <- p[1L]
  u <- ulp_of(k)
  # The spacing at rho a few units up, in case A_p near rho is in the next
  # binade.
  h <- 1.6 * ulp_of(rho * (1 + 2^-50)) / pmax(D, 0) + u
  if (!isTRUE(max(h / k) <= 1)) {
    w <- which(!(h <= k))
    h[w] <- k[w]
  }
  r <- settle_window(k, h, u, rho, p)
  out <- r$k
  i <- which(r$bad)
  for (round in 1:7) {
    if (!length(i)) break
    h[i] <- pmin(4 * h[i], k[i])
    r <- settle_window(k[i], h[i], u[i], rho[i], if (length(p) == 1L) p
                       else p[i])
    out[i] <- r$k
    i <- i[r$bad]
  }
  out
}

# One search of ratio_settle() in the windows k -/+ h (u the spacing of
# doubles at k): the double found, and whether an edge of the window that
# the search ran into failed its check.
settle_window <- function(k, h, u, rho, p) {
  hi0 <- k + h
  if (!isTRUE(max(hi0) <= .Machine$double.xmax)) {
    hi0 <- pmin(hi0, .Machine$double.xmax)
  }
  lo0 <- k - h
  # Windows inside the binade of k (base <= kappa < 2 base), and the others.
  base <- u * 2^52
  if (isTRUE(min(k) >= 2^-1022 && min(lo0 - base) >= 0 &&
             max(hi0 - 2 * base) < 0)) {
    r <- settle_binade(lo0, hi0, u, rho, p)
  } else {
    pv <- rep_len(p, length(k))
    r <- list(lo = lo0, hi = hi0)
    one <- k >= 2^-1022 & lo0 >= base & hi0 < 2 * base
    w <- which(one)
    if (length(w)) {
      s <- settle_binade(lo0[w], hi0[w], u[w], rho[w], pv[w])
      r$lo[w] <- s$lo
      r$hi[w] <- s$hi
    }
    w <- which(!one)
    s <- settle_doubles(pmax(lo0[w], 0), hi0[w], rho[w], pv[w])
    r$lo[w] <- s$lo
    r$hi[w] <- s$hi
  }
  # An edge that the search ran into must hold its assumed side.
  bad <- logical(length(k))
  w <- which(r$hi == hi0)
  if (length(w)) {
    bad[w] <- .Call(A_PCF, hi0[w], if (length(p) == 1L) p else p[w]) < rho[w]
  }
  w <- which(r$lo == lo0 & lo0 > 0)
  if (length(w)) {
    bad[w] <- bad[w] |
      .Call(A_PCF, lo0[w], if (length(p) == 1L) p else p[w]) >= rho[w]
  }
  list(k = r$hi, bad = bad)
}

# The search for windows inside one binade (spacing u), node by node in the
# order of the tree. The first node is the double inside the open interval
# (lo, hi) with the most trailing zero bits (first_node()). The node just
# evaluated becomes an edge of the window, and the doubles inside differ from
# it by less than its lowest set bit, so that their trailing zeros are those
# of the distance: the next node is the evaluated one moved towards the other
# edge by the largest power of two (times u) that stays inside. The elements
# still searching are kept in short vectors (`at` their positions); `p` is
# one number or one per element.
settle_binade <- function(lo, hi, u, rho, p) {
  lo_out <- lo
  hi_out <- hi
  at <- which(hi - lo > u)
  if (length(at) < length(lo)) {
    lo <- lo[at]; hi <- hi[at]; u <- u[at]; rho <- rho[at]
    if (length(p) > 1L) p <- p[at]
  }
  node <- first_node(lo, hi, u)
  # Below 2^-969 the spacing of doubles at the distances is found the slow
  # way (pow2_below()); above, by the sum and difference of ulp_of(), which
  # gives 0 at 0, so that a finished search stays where it is.
  tiny <- !isTRUE(min(u) >= 2^-969)
  while (length(at)) {
    up <- .Call(A_PCF, node, p) >= rho
    if (anyNA(up)) up[is.na(up)] <- TRUE  # not a number: taken as above
    up <- as.double(up)
    # The new edge, blended in by arithmetic (exact: all are doubles of one
    # binade), which is cheaper than assigning by a logical index.
    hi <- hi + up * (node - hi)
    lo <- node + up * (lo - node)
    d <- hi - lo
    open <- d > u
    # Finished searches stay in place (their node does not move, and its
    # evaluation repeats) until a quarter of the elements have finished.
    n_end <- length(open) - sum(open)
    if (n_end > length(open) / 4) {
      end <- which(!open)
      lo_out[at[end]] <- lo[end]
      hi_out[at[end]] <- hi[end]
      go <- which(open)
      if (!length(go)) return(list(lo = lo_out, hi = hi_out))
      at <- at[go]; lo <- lo[go]; hi <- hi[go]; node <- node[go]
      up <- up[go]; d <- d[go]; u <- u[go]; rho <- rho[go]; open <- open[go]
      if (length(p) > 1L) p <- p[go]
    }
    x <- d - u
    step <- if (tiny) pow2_below(pmax(x, u)) * open
            else ((x + x * (2^-53 + 2^-105)) - x) * 2^52
    node <- node + step * (1 - 2 * up)
  }
  list(lo = lo_out, hi = hi_out)
}

# The double inside (lo, hi), doubles of one binade of spacing u with at
# least one between them, with the most trailing zero bits: with Q the
# largest power of two (times u) not above the span of the doubles inside,
# the multiple of 2Q at or below the last if it is inside, else that of Q.
first_node <- function(lo, hi, u) {
  first <- lo + u
  last <- hi - u
  Q <- pow2_below(last - first + u)
  c2 <- floor(last / (2 * Q)) * (2 * Q)
  c1 <- floor(last / Q) * Q
  c1 + (c2 >= first) * (c2 - c1)
}

# The largest power of two at most x, for x > 0 (tiny x scaled up first, so
# that the spacing below is that of a normal double).
pow2_below <- function(x) {
  if (isTRUE(min(x) >= 2^-900)) return(ulp_of(x) * 2^52)
  s <- x < 2^-900
  ifelse(s, ulp_of(x * 2^600) * 2^-548, ulp_of(x) * 2^52)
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
binade <- function(x) ifelse(x < 2^-1022, -1023, floor_log2(x))

# The whole number in [L, H] (0 <= L <= H < 2^53) with the most trailing
# zero bits.
most_zeros <- function(L, H) {
  j0 <- floor_log2(H - L + 1)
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
  if (!isTRUE(max(k) <= 1e4)) {
    far <- which(!(k <= 1e4))
    pf <- if (length(p) == 1L) p else p[far]
    D2[far] <- ifelse(k[far] >= 100 * pf^2, -2 * D[far] / k[far], 0)
  }
  D2
}

# The slope for the Newton steps. Up to kappa = 1e4 the identity
# A' = 1 - A^2 - (p - 1) A / kappa at the A already computed has an absolute
# error of a few 2^-53, a relative one below 1e-15 kappa^2 (1e-7 at 1e4),
# ample for a Newton step; beyond, where the identity loses A' to
# cancellation, the derivative is evaluated on its own. `p` is one number
# or one per element.
newton_slope <- function(k, p, A) {
  D <- .Call(Aprime_PCF, k, p, A)
  if (!isTRUE(max(k) <= 1e4)) {
    big <- which(!(k <= 1e4))
    D[big] <- aprime_exact(k[big], if (length(p) == 1L) p else p[big])
  }
  D
}
