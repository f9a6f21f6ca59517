# The von Mises distribution on the circle: density, distribution function,
# quantile function and random generation, for the location mu and the
# concentration kappa >= 0, with density
#
#   f(y) = exp(kappa cos(y - mu)) / (2 pi I_0(kappa))
#        = exp(-2 kappa sin^2((y - mu) / 2)) / (2 pi e^-kappa I_0(kappa)).
#
# The second form (the half-angle form) is the one evaluated: it keeps its
# relative accuracy next to the mode at any kappa, where kappa (cos - 1)
# cancels, and it never overflows.

# ---------------------------------------------------------------------------
# Constants and double-double helpers (the double-double arithmetic, dd()
# and the dd_ functions, is that of bessel_functions.R)

vm_2pi <- 2 * pi

# sin^2(d / 2) as a double-double, for a double-double angle d with
# |d| <= pi. Unless every |d| / 2 is below 0.16, the half angle is divided
# by 16 first; the squared sine of g is then taken by the Taylor series of
# sin g = g (1 + cc), with g^2 in double-double and the small cc in double,
# and doubled (four times) by sin^2(2g) = 4 sin^2(g) (1 - sin^2(g)), which
# does not magnify relative errors while sin^2(g) <= 1/2. Relative error
# below 1e-18 (cc is in double) plus that of the angle itself: used where a
# large exponent 2 kappa sin^2(d / 2) must be known to far below one unit in
# its last place.
vm_sin2_half_dd <- function(d) {
  nd <- if (all(abs(d$hi) <= 0.32)) 0L else 4L
  g <- dd_scale(d, 2^-(nd + 1L))
  g2 <- dd_two_prod(g$hi, g$hi)
  g2l <- g2$lo + 2 * g$hi * g$lo
  g2h <- g2$hi
  # cc = -g^2/3! + g^4/5! - ...; |cc| < 4e-3, terms to g^12 for g <= 0.16.
  cc <- g2h * (-1 / 6 + g2h * (1 / 120 + g2h * (-1 / 5040 + g2h *
    (1 / 362880 + g2h * (-1 / 39916800 + g2h / 6227020800)))))
  e <- cc * (2 + cc)
  s <- g2h + g2h * e
  x <- dd(s, (g2h - s) + g2h * e + g2l * (1 + e))
  for (i in seq_len(nd)) {
    om <- dd_two_sum(1, -x$hi)
    om$lo <- om$lo - x$lo
    x <- dd_scale(dd_mul(x, om), 4)
  }
  x
}

# The exponent a = 2 kappa sin^2(t / 2) for a double-double angle t, as a
# double-double (hi, lo), not renormalised: the exact product of kappa and
# the leading part of sin^2, plus kappa times its low part.
vm_exponent <- function(kappa, t) {
  s2 <- vm_sin2_half_dd(t)
  a <- dd_two_prod(kappa, s2$hi)
  a <- dd(2 * a$hi, 2 * (a$lo + kappa * s2$lo))
  # Beyond kappa = 1e290 Dekker's splitting (a factor times 2^27 + 1)
  # overflows, and where a is moderate sin^2(t / 2) is subnormal. There t
  # is below 1e-140 and sin^2(t / 2) = t^2 / 4 to far below an ulp: a is
  # formed as (kappa 2^-129) (2^64 t)^2, with powers of two that keep
  # every factor normal. Larger t give a > 1e100 (of no use but its size).
  big <- which(kappa > 1e290)
  if (length(big)) {
    kb <- kappa[big]
    th <- t$hi[big]
    a$hi[big] <- 2 * ((kb * s2$hi[big]))
    a$lo[big] <- 0
    tiny <- which(th < 1e-100)
    if (length(tiny)) {
      x <- th[tiny] * 2^64
      sq <- dd_two_prod(x, x)
      sq$lo <- sq$lo + 2 * x * (t$lo[big][tiny] * 2^64)
      v <- dd_mul(sq, dd(kb[tiny] * 2^-129))
      a$hi[big[tiny]] <- v$hi
      a$lo[big[tiny]] <- v$lo
    }
  }
  a
}

# pi - t as a double, for a double-double angle t.
vm_pi_minus <- function(t) {
  s <- dd_two_sum(DD_PI$hi, -t$hi)
  s$hi + (s$lo + (DD_PI$lo - t$lo))
}

# ---------------------------------------------------------------------------
# Argument handling shared by the four functions

# Length of the result when the arguments are recycled against each other,
# as R's d-, p- and q-functions do: 0 if any has length 0.
vm_recycled_length <- function(...) {
  n <- lengths(list(...))
  if (any(n == 0L)) 0L else max(n)
}

# The elements `idx` of x, or x itself when it has length 1.
vm_pick <- function(x, idx) if (length(x) == 1L) x else x[idx]

vm_rep_to <- function(x, n) if (length(x) == 1L || length(x) == n) x else rep_len(x, n)

# Gives `res` the attributes of the first of `args` that has the full
# length, as R's d-functions do.
vm_keep_attributes <- function(res, args, n) {
  for (a in args) {
    if (length(a) == n) {
      if (!is.null(attributes(a))) attributes(res) <- attributes(a)
      break
    }
  }
  res
}

# Which parameter values are outside the family: a NaN (not NA) location or
# concentration, an infinite location, or a negative concentration. NA
# values propagate silently, as in R's distribution functions.
vm_bad_par <- function(mu, kappa) {
  (is.nan(mu) | (is.infinite(mu))) | (is.nan(kappa) | (!is.na(kappa) & kappa < 0))
}

vm_nan_warning <- function() warning("NaNs produced", call. = FALSE)

# The arguments of pvm() and qvm() checked, the first (called `name` in
# messages), mu and kappa recycled to their common length.
vm_pq_args <- function(x, mu, kappa, lower.tail, log.p, name) {
  x <- as_num(x, name)
  mu <- as_num(mu, "mu")
  kappa <- as_num(kappa, "kappa")
  lower.tail <- as_flag(lower.tail, "lower.tail")
  log.p <- as_flag(log.p, "log.p")
  n <- vm_recycled_length(x, mu, kappa)
  list(x = rep_len(x, n), mu = rep_len(mu, n), kappa = rep_len(kappa, n),
       lower.tail = lower.tail, log.p = log.p)
}

# The start `from` of the arc of pvm() and qvm(), checked and recycled with
# the other arguments (`a` as vm_pq_args() gives them), as they are with each
# other: a longer `from` lengthens the result, and joins `args`, whose
# attributes the result keeps.
vm_recycle_from <- function(a, from, args, given) {
  from <- as_num(from, "from")
  if (!length(from)) stop("`from` must not be empty.", call. = FALSE)
  n <- length(a$x)
  if (length(from) > n) {
    a[c("x", "mu", "kappa")] <- lapply(a[c("x", "mu", "kappa")], rep_len,
                                       length(from))
    n <- length(from)
    args <- c(args, list(given))
  }
  list(a = a, args = args, from = rep_len(from, n))
}


# log(2 pi e^-kappa I_0(kappa)) as a double-double (hi, lo): the negative
# log of the density at the mode, -log f(mu). kappa = 0 gives log(2 pi).
vm_log_norm <- function(kappa) {
  lbi <- log_bessel_i0_dd(kappa)
  inf <- which(kappa == Inf)
  lbi$hi[inf] <- 0
  s <- dd_two_sum(DD_LOG_2PI$hi, lbi$hi)
  dd(s$hi, s$lo + (lbi$lo + DD_LOG_2PI$lo))
}

# ---------------------------------------------------------------------------
# Density

dvm <- function(x, mu = 0, kappa = 1, log = FALSE, units = NULL, zero = NULL,
                rotation = NULL, template = NULL) {
  # Angles in the frame of x and mu (their own radians): the density, per
  # radian, does not depend on the zero or the sense of rotation.
  rd <- read_angles(NULL, list(x = x, mu = mu), units, zero, rotation,
                    template, warn = FALSE)
  x <- rd$params$x
  mu <- rd$params$mu
  args <- list(x, mu, kappa)
  x <- as_num(x, "x")
  mu <- as_num(mu, "mu")
  kappa <- as_num(kappa, "kappa")
  log <- as_flag(log, "log")
  n <- vm_recycled_length(x, mu, kappa)
  if (n == 0L) return(numeric())
  kappa <- vm_rep_to(kappa, n)
  mu <- vm_rep_to(mu, n)
  bad <- vm_bad_par(mu, kappa)
  anybad <- any(bad)
  if (anybad) {
    kappa <- rep_len(kappa, length(bad))
    kappa[bad] <- NaN
  }
  ln <- vm_log_norm(kappa)
  # na = -a, a = 2 kappa sin^2((x - mu) / 2) the exponent (written so that
  # R reuses the temporaries).
  # Beyond a few turns x - mu is not exact: there the angle is reduced
  # from the exact difference (x alone is, by sin itself, when mu = 0).
  far <- vm_far_angles(x, mu, n)
  na <- if (length(mu) == 1L && !is.na(mu) && mu == 0) {
    vm_neg_exponent(kappa, sin(0.5 * x))
  } else if (!length(far)) {
    vm_neg_exponent(kappa, sin(0.5 * (x - mu)))
  } else {
    # (x - mu may overflow where it is replaced below)
    suppressWarnings(vm_neg_exponent(kappa, sin(0.5 * (x - mu))))
  }
  if (length(far)) {
    r <- vm_reduce_angle(vm_pick(x, far), vm_pick(mu, far))
    na[far] <- vm_neg_exponent(vm_pick(kappa, far), sin(0.5 * (r$hi + r$lo)))
  }
  # The exponent a can be far larger than the result and cancel against
  # log f(mu) at large kappa: there (a from 1/2 to twice -log f(mu)) it is
  # formed in double-double so that log f keeps an absolute error far below
  # one unit of its last place. Elsewhere, and at any kappa below about 45
  # (f(mu) < e), |log f| >= a / 2 or a < 1/2, and the plain sum suffices.
  idx <- integer()
  if (any(ln$hi < -1, na.rm = TRUE)) {
    idx <- which(na > 2 * ln$hi)
    idx <- idx[na[idx] < -0.5]
    if (length(idx)) ad <- vm_exponent_dd(x, mu, kappa, ln, idx, n)
  }
  if (log) {
    res <- (na - ln$hi) - ln$lo
    if (length(idx)) res[idx] <- ad
  } else {
    res <- exp(na) * (exp(-ln$hi) * (1 - ln$lo))
    if (length(idx)) res[idx] <- exp(ad)
  }
  if (any(is.infinite(kappa))) res <- vm_density_inf(res, x, mu, kappa, n, log)
  if (!log && any(kappa == 0, na.rm = TRUE)) {
    res[rep_len(kappa, n) == 0 & !is.na(res)] <- 1 / (2 * pi)
  }
  if (anybad) vm_nan_warning()
  vm_keep_attributes(res, args, n)
}

# Which of the n (recycled) pairs x, mu have |x| or |mu| beyond 16 while
# mu is not 0 (a scan of the ranges first, so that the common case costs
# no more than that).
vm_far_angles <- function(x, mu, n) {
  big <- function(v) {
    # min and max are primitives that copy nothing (range() copies)
    suppressWarnings(max(-min(v, na.rm = TRUE), max(v, na.rm = TRUE)) > 16)
  }
  if (all(mu == 0, na.rm = TRUE) || !(big(x) || big(mu))) return(integer())
  which(abs(rep_len(x, n)) > 16 | abs(rep_len(mu, n)) > 16)
}

# -2 kappa s^2 for s = sin((x - mu) / 2): beyond about 9e307, where 2 kappa
# overflows, as -2 ((kappa s) s).
vm_neg_exponent <- function(kappa, s) {
  big <- kappa > 8e307
  if (!any(big, na.rm = TRUE)) return((-2 * kappa) * s^2)
  -2 * ((kappa * s) * s)
}

# log f = -ln - a at the elements `idx`, from the exact difference x - mu
# and with a = 2 kappa sin^2((x - mu) / 2) in double-double.
vm_exponent_dd <- function(x, mu, kappa, ln, idx, n) {
  xi <- vm_pick(x, idx)
  mi <- vm_pick(mu, idx)
  ki <- vm_pick(kappa, idx)
  a <- vm_exponent(ki, vm_reduce_angle(xi, mi))
  lnh <- vm_pick(ln$hi, idx)
  lnl <- vm_pick(ln$lo, idx)
  s <- dd_two_sum(-lnh, -a$hi)
  s$hi + (s$lo - a$lo - lnl)
}

# Infinite concentration: a point mass at mu.
vm_density_inf <- function(res, x, mu, kappa, n, log) {
  i <- which(is.infinite(rep_len(kappa, n)))
  d <- rep_len(x, n)[i] - rep_len(mu, n)[i]
  v <- ifelse(sin(0.5 * d) == 0, Inf, if (log) -Inf else 0)
  res[i] <- ifelse(is.na(d), d, v)
  res
}

# The exact difference x - mu (a double-double), reduced to [-pi, pi] by a
# multiple of 2 pi where it lies outside; k is that multiple (0 inside).
vm_reduce_angle <- function(x, mu) {
  huge <- which(abs(x) > 2^30 | abs(mu) > 2^30)
  if (length(huge)) {
    # Each angle reduced on its own first, by the system's sin and cos
    # (whose argument reduction is exact), then their difference.
    rx <- vm_reduce_huge(x[huge])
    rm <- vm_reduce_huge(mu[huge])
    x[huge] <- rx$hi
    mu[huge] <- rm$hi
  }
  d <- dd_two_sum(x, -mu)
  if (length(huge)) d$lo[huge] <- d$lo[huge] + (rx$lo - rm$lo)
  d$k <- numeric(length(d$hi))
  out <- which(abs(d$hi) > pi)
  if (length(out)) {
    k <- floor((d$hi[out] + pi) / vm_2pi)
    d$k[out] <- k
    # 2 pi = 2 DD_PI$hi + 2 DD_PI$lo; k * 2 DD_PI$hi is formed exactly, so
    # the result is good to about 1e-32 per unit of k.
    p <- dd_two_prod(k, 2 * DD_PI$hi)
    r <- dd_two_sum(d$hi[out], -p$hi)
    rl <- r$lo - p$lo + d$lo[out] - k * (2 * DD_PI$lo)
    s <- dd_two_sum(r$hi, rl)
    d$hi[out] <- s$hi
    d$lo[out] <- s$lo
  }
  if (length(huge)) d$k[huge] <- d$k[huge] + (rx$k - rm$k)
  d
}

# x = r + 2 pi k for doubles x (any size): r in [-pi, pi] as a double-double
# from atan2(sin x, cos x), and next to +-pi as +-(pi - asin|sin x|), which
# keeps the relative accuracy of pi - |r|; k as (x - r) / (2 pi), exact
# while |x| < 2^50 and within an ulp of the true count beyond (where an ulp
# of x exceeds the period).
vm_reduce_huge <- function(x) {
  sx <- sin(x)
  r <- atan2(sx, cos(x))
  lo <- numeric(length(r))
  end <- which(abs(r) > pi / 2)
  if (length(end)) {
    v <- dd_two_sum(DD_PI$hi, -asin(abs(sx[end])))
    v$lo <- v$lo + DD_PI$lo
    sg <- sign(r[end])
    r[end] <- sg * v$hi
    lo[end] <- sg * v$lo
  }
  k <- (x - r) / vm_2pi
  small <- abs(x) < 2^50
  k[small] <- round(k[small])
  list(hi = r, lo = lo, k = k)
}

# ---------------------------------------------------------------------------
# Random generation

# Best and Fisher's (1979) rejection sampler, whose envelope is a wrapped
# Cauchy density with rho = (tau - sqrt(2 tau)) / (2 kappa),
# tau = 1 + sqrt(1 + 4 kappa^2), r = (1 + rho^2) / (2 rho). Their draw
# cos(theta) = (1 + r z) / (r + z), z = cos(pi U1), is taken in its
# half-angle form tan(theta / 2) = (1 - rho) / (1 + rho) tan(pi U1),
# which carries the sign with it and keeps full relative precision at any
# kappa (acos of a value next to 1 collapses draws onto a lattice for large
# kappa). Acceptance: with c = kappa (r - cos(theta))
#   = kappa (r - 1) + 2 kappa sin^2(theta / 2),
# accept when c (2 - c) > U2, or else when log(c / U2) + 1 - c >= 0.
# Constants per concentration, each formed without cancellation:
# 1 - rho, r - 1 = (1 - rho)^2 / (2 rho), the slope k, and the two
# coefficients of c in t^2 = tan^2(pi U1):
#   c = c0 + c1 t^2 / (1 + k^2 t^2), c0 = kappa (r - 1), c1 = 2 kappa k^2.
vm_bf_constants <- function(kappa) {
  s1 <- ifelse(kappa > 1e150, 2 * kappa, sqrt(1 + 4 * kappa * kappa))
  tau <- 1 + s1
  big <- kappa >= 1
  # 1 - rho = (sqrt(2 tau) - 1 - 1 / (s1 + 2 kappa)) / (2 kappa), using
  # s1 - 2 kappa = 1 / (s1 + 2 kappa); rho for small kappa rationalised as
  # 2 kappa tau / ((s1 + 1) (tau + sqrt(2 tau))).
  omr <- (sqrt(2 * tau) - 1 - 1 / (s1 + 2 * kappa)) / (2 * kappa)
  rho <- 2 * kappa * tau / ((s1 + 1) * (tau + sqrt(2 * tau)))
  rho[big] <- 1 - omr[big]
  omr[!big] <- 1 - rho[!big]
  # Beyond 1e150, 1 - rho = 1 / sqrt(kappa) - 1 / (2 kappa) to double
  # precision; written so that nothing of the size of 2 kappa is formed,
  # which overflows near the largest doubles.
  huge <- kappa > 1e150
  if (any(huge)) {
    kh <- kappa[huge]
    omr[huge] <- 1 / sqrt(kh) - 0.5 / kh
    rho[huge] <- 1 - omr[huge]
  }
  k <- omr / (1 + rho)
  c0 <- kappa * (omr * omr / (2 * rho))
  c1 <- 2 * kappa * k * k
  if (any(huge)) {
    kh <- kappa[huge]
    c0[huge] <- (kh * omr[huge]) * omr[huge] / (2 * rho[huge])
    c1[huge] <- 2 * ((kh * k[huge]) * k[huge])
  }
  # Below about 1e-280 the envelope is the uniform density itself, and the
  # formulas above would divide 0 by 0: take every draw as is.
  tiny <- kappa < 1e-280
  k[tiny] <- 1
  c0[tiny] <- 1
  c1[tiny] <- 0
  list(k = k, c0 = c0, c1 = c1)
}

# One round of the sampler for m candidates with constants (k, c0, c1)
# (scalars or vectors of length m): which candidates are accepted, and the
# half-angle tangents k t from which the angles are 2 atan(k t).
vm_bf_round <- function(m, k, c0, c1) {
  # tan(pi U) is a standard Cauchy variate, as tan(pi (U - 1/2)) =
  # -1 / tan(pi U) is (one operation fewer)
  t <- tan(pi * stats::runif(m))
  kt <- k * t
  u2 <- stats::runif(m)
  # c = c0 + c1 t^2 / (1 + y), y = (k t)^2
  y <- kt * kt
  c <- c0 + c1 * (t * t) / (1 + y)
  acc <- c * (2 - c) > u2
  rej <- which(!acc)
  if (length(rej)) {
    cr <- c[rej]
    acc[rej] <- log(cr / u2[rej]) + 1 - cr >= 0
  }
  list(acc = acc, kt = kt)
}

rvm <- function(n, mu = 0, kappa = 1, units = NULL, zero = NULL,
                rotation = NULL, template = NULL) {
  rd <- read_angles(NULL, list(mu = mu), units, zero, rotation, template,
                    warn = FALSE)
  mu <- rd$params$mu
  frame <- rd$frame
  if (length(n) > 1L) {
    n <- length(n)
  } else {
    if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 0 ||
        n >= 2^52) {
      stop("`n` must be a single non-negative whole number.", call. = FALSE)
    }
    n <- floor(n)
  }
  mu <- as_num(mu, "mu")
  kappa <- as_num(kappa, "kappa")
  if (n == 0) return(numeric())
  if (!length(mu) || !length(kappa)) {
    warning("NAs produced", call. = FALSE)
    return(rep(NA_real_, n))
  }
  th <- if (length(kappa) == 1L) vm_rvm_scalar(n, kappa) else
    vm_rvm_vector(n, rep_len(kappa, n))
  res <- vm_rep_to(mu, n) + th
  bad <- rep_len(is.na(mu) | is.infinite(mu), n) |
    rep_len(is.na(kappa) | kappa < 0, n)
  if (any(bad)) {
    res[bad] <- NaN
    warning("NAs produced", call. = FALSE)
  }
  # Draws in radians stay about mu; in degrees and hours they are reduced
  # to one turn, as such data are read.
  if (frame_is_plain(frame)) res
  else write_angles(as.vector(res), frame,
                    arc = identical(frame$units, "radians"))
}

# Draws for one concentration: a candidate for every draw, then rounds of
# candidates for the draws still missing (an acceptance rate from about
# 0.66 at large kappa to 1 at kappa = 0), each in the place of the draw it
# replaces.
vm_rvm_scalar <- function(n, kappa) {
  if (is.na(kappa) || kappa < 0) return(rep(NaN, n))
  if (is.infinite(kappa)) return(rep(0, n))
  if (n >= vm_table_min) return(vm_rvm_cells(n, kappa))
  cst <- vm_bf_constants(kappa)
  d <- vm_bf_round(n, cst$k, cst$c0, cst$c1)
  th <- 2 * atan(d$kt)
  rej <- which(!d$acc)
  while (length(rej)) {
    d <- vm_bf_round(length(rej), cst$k, cst$c0, cst$c1)
    acc <- d$acc
    th[rej[acc]] <- 2 * atan(d$kt[acc])
    rej <- rej[!acc]
  }
  th
}

# Many draws at one concentration: rejection from a piecewise constant
# envelope of h(y) = exp(-2 kappa sin^2(y / 2)) (the density up to its
# constant) on cells [b_i, b_i+1] of [0, pi] and their mirror images on
# [-pi, 0]. The envelope on a cell is h at its end next to the mode, and
# the cells are cut so that every one carries the same envelope mass c,
# b_i+1 = b_i + c / h(b_i), c = int_0^pi h / 512: a candidate is a cell
# drawn uniformly and a uniform point in it, accepted at once when U is
# below the squeeze h(far end) / h(near end) of the cell and otherwise when
# U <= h(y) / h(b_i) = exp(-2 kappa sin((|y| - b_i) / 2) sin((|y| + b_i) / 2)).
# Every cell gets the envelope K / w_i with K = max h(b_i) w_i (c up to
# the rounding of the ends; the last cell, cut at pi, is narrower), so that
# the masses are equal exactly; the factor g = h(b_i) / envelope. About 1030
# cells; an acceptance rate near 0.99, most of it by the squeeze.
vm_rvm_cells <- function(n, kappa) {
  cl <- vm_rvm_cell_table(kappa)
  m <- length(cl$lo)
  # one round: candidates y and whether they are accepted
  round <- function(nt) {
    j <- as.integer(stats::runif(nt) * m) + 1L
    y <- cl$lo[j] + cl$w[j] * stats::runif(nt)
    u <- stats::runif(nt)
    acc <- u <= cl$r[j]
    rej <- which(!acc)
    if (length(rej)) {
      jr <- j[rej]
      ay <- abs(y[rej])
      b <- cl$b[jr]
      da <- (2 * (kappa * sin(0.5 * (ay - b)))) * sin(0.5 * (ay + b))
      acc[rej] <- u[rej] <= cl$g[jr] * exp(-da)
    }
    list(y = y, acc = acc)
  }
  d <- round(n)
  th <- d$y
  todo <- which(!d$acc)
  while (length(todo)) {
    d <- round(length(todo))
    th[todo[d$acc]] <- d$y[d$acc]
    todo <- todo[!d$acc]
  }
  th
}

# The cells of vm_rvm_cells() for one kappa: for each (the half-line [0, pi]
# then its mirror image) the lower end lo, the width w, the end b next to
# the mode in absolute value, the squeeze r and the envelope factor g.
vm_rvm_cell_table <- function(kappa) {
  h <- function(y) {
    s <- sin(0.5 * y)
    exp(-2 * ((kappa * s) * s))
  }
  lb <- log_bessel_i0_dd(kappa)
  cm <- pi * exp(lb$hi + lb$lo) / 512
  b <- numeric(2000L)
  i <- 1L
  while (b[i] < pi && i < 2000L) {
    b[i + 1L] <- min(pi, b[i] + cm / h(b[i]))
    i <- i + 1L
  }
  b <- b[seq_len(i)]
  if (b[i] < pi) b[i] <- pi
  nb <- length(b) - 1L
  left <- b[-(nb + 1L)]
  w <- diff(b)
  hl <- h(left)
  # Drawn uniformly, the cells must carry the same envelope mass: the
  # height is K / w with K the largest h(left) w (c but for the rounding of
  # the ends, and for the last cell, cut short at pi).
  env <- max(hl * w) / w
  g <- hl / env
  r <- h(b[-1L]) / env
  list(lo = c(left, -b[-1L]), w = c(w, w), b = c(left, left),
       r = c(r, r), g = c(g, g))
}

# Draws for a concentration per draw: each round proposes once for every
# draw still missing.
vm_rvm_vector <- function(n, kappa) {
  ok <- !is.na(kappa) & kappa >= 0
  th <- rep(NaN, n)
  th[ok & is.infinite(kappa)] <- 0
  todo <- which(ok & is.finite(kappa))
  cst <- vm_bf_constants(kappa[todo])
  while (length(todo)) {
    d <- vm_bf_round(length(todo), cst$k, cst$c0, cst$c1)
    acc <- d$acc
    th[todo[acc]] <- 2 * atan(d$kt[acc])
    todo <- todo[!acc]
    cst <- lapply(cst, function(v) v[!acc])
  }
  th
}

# ---------------------------------------------------------------------------
# Distribution function

# Gauss-Legendre nodes and weights for the interval [0, 1] (weights summing
# to 1), by Newton's method on the three-term recurrence of the Legendre
# polynomials, started from Tricomi's approximation of the roots.
vm_gauss_legendre <- function(n) {
  # P_n(x) and P_n'(x) by the recurrence.
  legendre <- function(x) {
    p0 <- 1
    p1 <- x
    for (k in 2:n) {
      p2 <- ((2 * k - 1) * x * p1 - (k - 1) * p0) / k
      p0 <- p1
      p1 <- p2
    }
    list(p = p1, dp = n * (x * p1 - p0) / (x * x - 1))
  }
  x <- cos(pi * (seq_len(n) - 0.25) / (n + 0.5))
  for (it in 1:100) {
    l <- legendre(x)
    dx <- l$p / l$dp
    x <- x - dx
    if (max(abs(dx)) < 1e-17) break
  }
  dp <- legendre(x)$dp
  w <- 2 / ((1 - x * x) * dp * dp)
  o <- order(x)
  list(x = (1 + x[o]) / 2, w = w[o] / 2)
}

vm_gl <- vm_gauss_legendre(30L)
vm_a_central <- 0.5

# Tail probability T(t) = P(t < Y - mu <= pi) of the von Mises distribution
# for 0 <= t <= pi (so T <= 1/2), as T = m exp(-e1 - e2) with m of moderate
# size and e = e1 + e2 a double-double exponent, which carries the relative
# accuracy of T to the far tail (and of log T beyond the smallest double).
# The angle t is a double-double; kappa > 0 finite; ln is the double-double
# log(2 pi e^-kappa I_0(kappa)). The result is the list (m, e).
#
# Three forms, each a 30-point Gauss-Legendre rule on an integrand that is
# smooth on its interval:
# - kappa <= 2: T = int_0^s exp(-kappa (1 + cos v)) dv / (2 pi I_0 e^-kappa),
#   s = pi - t, integrating from the antimode.
# - kappa > 2 and a = 2 kappa sin^2(t / 2) <= 1/2 (t near the mode,
#   T > 0.15, so that the subtraction costs less than a digit):
#   T = 1/2 - int_0^t f.
# - otherwise the substitution z = kappa (cos t - cos y) turns the tail into
#   T = exp(-a) / (2 pi e^-kappa I_0(kappa)) J,
#   J = int_0^Z exp(-z) / sqrt((a + z) (Z - z)) dz,  Z = 2 kappa - a,
#   with unit decay in z at any kappa. J is split at m = min(Z / 2, 45)
#   (exp(-45) is below the double precision of J): on [0, m] the endpoint
#   behaviour (a + z)^(-1/2) is absorbed by z = a (e^w - 1), and on [m, Z]
#   (needed only when Z < 90) the square-root singularity at Z by
#   Z - z = q^2. The factor exp(-a) is applied with a in double-double.
vm_tail <- function(t, kappa, ln) {
  th <- t$hi
  nn <- length(th)
  m <- numeric(nn)
  e1 <- numeric(nn)
  e2 <- numeric(nn)
  gx <- vm_gl$x
  gw <- vm_gl$w
  sd <- vm_pi_minus(t)
  small <- kappa <= 2
  i <- which(small)
  if (length(i)) {
    si <- sd[i]
    ki <- kappa[i]
    acc <- 0
    for (j in seq_along(gx)) acc <- acc + gw[j] * exp(-ki * (1 + cos(si * gx[j])))
    m[i] <- si * acc
    e1[i] <- ln$hi[i]
    e2[i] <- ln$lo[i]
  }
  i <- which(!small)
  if (length(i)) {
    ki <- kappa[i]
    ae <- vm_exponent(ki, dd_at(t, i))
    ah <- ae$hi
    al <- ae$lo
    cen <- ah <= vm_a_central
    ic <- which(cen)
    if (length(ic)) {
      tc <- th[i][ic]
      kc <- ki[ic]
      acc <- 0
      for (j in seq_along(gx)) {
        h <- sin(0.5 * tc * gx[j])
        acc <- acc + gw[j] * exp(-2 * ((kc * h) * h))
      }
      m[i[ic]] <- 0.5 - tc * acc * exp(-ln$hi[i[ic]]) * (1 - ln$lo[i[ic]])
    }
    it <- which(!cen)
    if (length(it)) {
      k <- i[it]
      a <- ah[it]
      hs <- sin(0.5 * sd[k])
      kk <- kappa[k]
      # Z may overflow (kappa beyond 9e307): written through 1 / Z and
      # 1 / sqrt(Z), which do not.
      Z <- 2 * ((kk * hs) * hs)
      rZ <- 1 / Z
      rsZ <- 1 / (sqrt(2) * sqrt(kk) * hs)
      rsZ[hs == 0] <- 0
      mz <- pmin(0.5 * Z, 45)
      W <- log1p(mz / a)
      acc <- 0
      for (j in seq_along(gx)) {
        z <- a * expm1(W * gx[j])
        acc <- acc + gw[j] * exp(-z) * sqrt((a + z) / (1 - z * rZ))
      }
      J <- W * rsZ * acc
      i2 <- which(Z < 90)
      if (length(i2)) {
        Z2 <- Z[i2]
        a2 <- a[i2]
        Q <- sqrt(0.5 * Z2)
        acc <- 0
        for (j in seq_along(gx)) {
          q <- Q * gx[j]
          acc <- acc + gw[j] * exp(q * q - Z2) / sqrt(a2 + Z2 - q * q)
        }
        J[i2] <- J[i2] + 2 * Q * acc
      }
      m[k] <- J
      e <- dd_two_sum(ln$hi[k], a)
      e1[k] <- e$hi
      e2[k] <- e$lo + (ln$lo[k] + al[it])
      # an exponent beyond the largest double (kappa near it): T = 0
      over <- which(a == Inf)
      if (length(over)) {
        m[k[over]] <- 0
        e1[k[over]] <- Inf
        e2[k[over]] <- 0
      }
    }
  }
  list(m = m, e = dd(e1, e2))
}

# Reduces q - mu (taken exactly) to r + 2 pi k with r in [-pi, pi]; returns
# k, |r| as a double-double t and the sign of r.
vm_reduce <- function(q, mu) {
  d <- vm_reduce_angle(q, mu)
  dh <- d$hi
  dl <- d$lo
  # A reduced value at the end of the interval belongs to it.
  over <- dh > pi
  dh[over] <- pi
  dl[over] <- 0
  neg <- dh < 0
  list(k = d$k, t = dd(abs(dh), ifelse(neg, -dl, dl)), neg = neg)
}

# The two tail probabilities of r in [-pi, pi], as (T, 1 - T) forms, given
# the tail T(|r|) <= 1/2 as m exp(-e) (the list (m, e) of vm_tail); with
# log = TRUE their logs.
vm_tail_value <- function(tl, log) {
  if (!log) return(tl$m * exp(-tl$e$hi) * (1 - tl$e$lo))
  v <- log(tl$m) - tl$e$hi - tl$e$lo
  # At large kappa m and exp(-e) are both far from 1 (m near 1 / sqrt(kappa)):
  # where T itself is a normal double, the log of the product, which does
  # not cancel.
  i <- which(v > -700)
  v[i] <- log(tl$m[i] * exp(-tl$e$hi[i]) * (1 - tl$e$lo[i]))
  v
}

pvm <- function(q, mu = 0, kappa = 1, lower.tail = TRUE, log.p = FALSE,
                from = NULL, units = NULL, zero = NULL, rotation = NULL,
                template = NULL) {
  # P(from < Y <= q) in the frame of q, mu and from, in the frame's sense of
  # rotation and its own radians, q taken modulo one turn into
  # (from, from + 2 pi]; from = mu - pi by default.
  rd <- read_angles(NULL, list(q = q, mu = mu, from = from), units, zero,
                    rotation, template, warn = FALSE)
  q <- rd$params$q
  mu <- rd$params$mu
  from <- rd$params$from
  args <- list(q, mu, kappa)
  a <- vm_pq_args(q, mu, kappa, lower.tail, log.p, "q")
  x <- a$x
  n <- length(x)
  if (n == 0L) return(numeric())
  if (!is.null(from)) {
    rf <- vm_recycle_from(a, from, args, rd$params$from)
    a <- rf$a
    args <- rf$args
    from <- rf$from
    x <- a$x
    n <- length(x)
  }
  bad <- vm_bad_par(a$mu, a$kappa) | is.infinite(x) |
    (if (!is.null(from)) is.infinite(from) | is.nan(from) else FALSE)
  a$kappa[bad] <- NaN
  res <- x + a$mu + a$kappa
  if (!is.null(from)) res <- res + from
  cdf <- function(i) {
    if (is.null(i)) {
      if (is.null(from)) vm_cdf(x, a$mu, a$kappa, a$lower.tail, a$log.p)
      else vm_cdf_from(x, a$mu, a$kappa, from, a$lower.tail, a$log.p)
    } else if (is.null(from)) {
      vm_cdf(x[i], a$mu[i], a$kappa[i], a$lower.tail, a$log.p)
    } else {
      vm_cdf_from(x[i], a$mu[i], a$kappa[i], from[i], a$lower.tail, a$log.p)
    }
  }
  if (!anyNA(res)) {
    res <- cdf(NULL)
  } else {
    ok <- which(!is.na(res))
    if (length(ok)) res[ok] <- cdf(ok)
  }
  if (any(bad)) vm_nan_warning()
  vm_keep_attributes(res, args, n)
}

# Whether the angle q lies after `from` on the turn (mu - pi, mu + pi]:
# q - mu and from - mu reduced, compared as double-doubles.
vm_after <- function(q, from, mu) {
  rq <- vm_reduce(q, mu)
  rf <- vm_reduce(from, mu)
  sq <- ifelse(rq$neg, -1, 1)
  sf <- ifelse(rf$neg, -1, 1)
  hq <- sq * rq$t$hi
  hf <- sf * rf$t$hi
  list(after = hq > hf | (hq == hf & sq * rq$t$lo > sf * rf$t$lo),
       q_upper = !rq$neg, from_upper = !rf$neg)
}

# P(from < Y <= q) (or its complement, or their logs), q taken into
# (from, from + 2 pi], from the two probabilities measured from mu - pi:
# each difference is taken between the tails on the side where both lie,
# so that it keeps the accuracy of the larger of the two terms.
vm_cdf_from <- function(q, mu, kappa, from, lower.tail, log.p) {
  Fq <- vm_cdf(q, mu, kappa, TRUE, FALSE)
  Uq <- vm_cdf(q, mu, kappa, FALSE, FALSE)
  Ff <- vm_cdf(from, mu, kappa, TRUE, FALSE)
  Uf <- vm_cdf(from, mu, kappa, FALSE, FALSE)
  o <- vm_after(q, from, mu)
  res <- if (lower.tail) {
    ifelse(o$after, ifelse(o$from_upper, Uf - Uq, Fq - Ff), Uf + Fq)
  } else {
    ifelse(o$after, Uq + Ff, ifelse(o$q_upper, Uq - Uf, Ff - Fq))
  }
  res <- pmin(pmax(res, 0), 1)
  if (log.p) log(res) else res
}

# F(q) (or 1 - F(q), or their logs) for finite arguments in the domain.
vm_cdf <- function(q, mu, kappa, lower.tail, log.p) {
  k1 <- kappa[1L]
  if (length(q) >= vm_table_min && is.finite(k1) && k1 > 0 && all(kappa == k1)) {
    return(vm_cdf_table(q, mu, k1, lower.tail, log.p))
  }
  r <- vm_reduce(q, mu)
  ln <- vm_log_norm_fast(kappa)
  nn <- length(q)
  tm <- numeric(nn)
  te1 <- numeric(nn)
  te2 <- numeric(nn)
  zero <- kappa == 0
  inf <- is.infinite(kappa)
  gen <- which(!zero & !inf)
  if (length(gen)) {
    tt <- vm_tail(dd_at(r$t, gen), kappa[gen], dd_at(ln, gen))
    tm[gen] <- tt$m
    te1[gen] <- tt$e$hi
    te2[gen] <- tt$e$lo
  }
  if (any(zero)) {
    z <- which(zero)
    tm[z] <- vm_pi_minus(dd_at(r$t, z)) / vm_2pi
  }
  if (any(inf)) {
    i <- which(inf)
    tm[i] <- ifelse(r$t$hi[i] == 0, 0.5, 0)
  }
  # F(mu) = 1/2 by symmetry.
  mid <- which(r$t$hi == 0 & r$t$lo == 0)
  tm[mid] <- 0.5
  te1[mid] <- 0
  te2[mid] <- 0
  tl <- list(m = tm, e = dd(te1, te2))
  # The smaller tail is T(|r|): the lower one for r < 0, the upper one for
  # r > 0.
  small_side <- if (lower.tail) r$neg else !r$neg
  small <- vm_tail_value(tl, log.p)
  tv <- if (log.p) vm_tail_value(tl, FALSE) else small
  large <- if (log.p) log1p(-tv) else 1 - tv
  ifelse(small_side, small, large)
}

# vm_log_norm over the distinct values of kappa only.
vm_log_norm_fast <- function(kappa) {
  u <- unique(kappa)
  if (length(u) == length(kappa)) return(vm_log_norm(kappa))
  dd_at(vm_log_norm(u), match(kappa, u))
}

# ---------------------------------------------------------------------------
# Tables for many values at one concentration
#
# The tail T(t) = int_t^pi f for 0 <= t <= tmax, written as
#   T(t) = exp(-(ln + a(t))) (pi - t) P(t),  a(t) = 2 kappa sin^2(t / 2),
# where P = T / (f (pi - t)) is an entire function of t that varies on the
# scale 1 / sqrt(kappa) and is bounded away from 0 and infinity. [0, tmax]
# is cut into N cells of width h = min(0.1, 0.1 / sqrt(kappa)); on each,
# P is the degree-7 polynomial interpolating vm_tail() (the direct
# integrals above) at 8 Chebyshev points, stored with the factor
# E_j = exp(-(ln + a(c_j))) of the cell's centre c_j folded in (scaled by
# 2^-sh_j where E_j would fall below the smallest normal double). The
# exponent is then taken relative to the centre,
#   a(t) - a(c_j) = 2 kappa sin(s / 2) sin(c_j + s / 2),  s = t - c_j,
# which is at most about 10 and so costs exp() no relative accuracy
# (2 kappa sin^2(t / 2) itself reaches 750, where one ulp of it is 1e-13 of
# T). Measured against vm_tail() the interpolant is good to 4e-15 relative
# (kappa from 1e-2 to 1e12). tmax is pi, or where ln + a(t) = 750 and T
# is below the smallest double (the log of T there comes from vm_tail()).
vm_table_degree <- 7L
# Values at one concentration from which pvm() and qvm() build a table.
vm_table_min <- 2000L
vm_table_cache <- new.env(parent = emptyenv())

# Chebyshev points of degree D on [-1, 1], the matrix C taking values at
# them to Chebyshev coefficients and M taking these to monomial ones (in two
# steps: C M together loses digits to cancellation).
vm_cheb <- local({
  D <- vm_table_degree
  x <- cos(pi * (2 * (0:D) + 1) / (2 * (D + 1)))
  C <- 2 / (D + 1) * cos(outer(0:D, acos(x)))
  C[1L, ] <- C[1L, ] / 2
  M <- matrix(0, D + 1, D + 1)
  M[1L, 1L] <- 1
  M[2L, 2L] <- 1
  for (k in 2:D) M[, k + 1L] <- c(0, 2 * M[-(D + 1L), k]) - M[, k - 1L]
  list(x = x, C = C, M = M)
})

# The table for one finite kappa > 0 (cached, a few kept).
vm_table <- function(kappa) {
  key <- sprintf("%a", kappa)
  tab <- vm_table_cache[[key]]
  if (is.null(tab)) {
    if (length(ls(vm_table_cache)) >= 8L) {
      rm(list = ls(vm_table_cache), envir = vm_table_cache)
    }
    tab <- vm_table_build(kappa)
    assign(key, tab, envir = vm_table_cache)
  }
  tab
}

vm_table_build <- function(kappa) {
  D <- vm_table_degree
  ln <- vm_log_norm(kappa)
  tmax <- if (kappa + 0.5 * ln$hi <= 375) pi else
    2 * asin(sqrt(0.5 * (750 - ln$hi) / kappa))
  N <- ceiling(tmax / min(0.1, 0.1 / sqrt(kappa)))
  h <- tmax / N
  tc <- (seq_len(N) - 0.5) * h
  # the nodes, then the centres
  tv <- c(as.vector(outer(tc, h / 2 * vm_cheb$x, "+")), tc)
  nv <- length(tv)
  z <- numeric(nv)
  lnv <- dd(ln$hi + z, ln$lo + z)
  tl <- vm_tail(dd(tv, z), kappa + z, lnv)
  zc <- numeric(N)
  e <- dd_add(dd(ln$hi + zc, ln$lo + zc), vm_exponent(kappa + zc, dd(tc, zc)))
  sh <- pmax(0, ceiling((e$hi - 700) / log(2)))
  e <- dd_add(e, dd_neg(dd_add(dd_two_prod(sh, DD_LOG_2$hi),
                               dd(sh * DD_LOG_2$lo))))
  E <- exp(-e$hi) * (1 - e$lo)
  # The values interpolated: Q = T 2^sh / (exp(nd) (pi - t)), nd as
  # vm_table_eval() forms it (so that its rounding at the points cancels),
  # T 2^sh = m exp(-(e - sh log 2)) from vm_tail's form T = m exp(-e).
  # Q = Q0 + sigma R(sigma) with Q0 the value at the centre: interpolating
  # R rather than Q, the rounding of its coefficients is relative to the
  # variation of Q over the cell rather than to Q.
  tcv <- rep(tc, D + 2L)
  shv <- rep(sh, D + 2L)
  x <- dd_add(tl$e, dd_neg(dd_add(dd_two_prod(shv, DD_LOG_2$hi),
                                  dd(shv * DD_LOG_2$lo))))
  s <- tv - tcv
  hs <- 0.5 * s
  nd <- ((-kappa) * sin(hs)) * (2 * sin(tcv + hs))
  Q <- tl$m * (exp(-x$hi) * (1 - x$lo)) / (exp(nd) * vm_pi_minus(dd(tv, z)))
  Q0 <- Q[N * (D + 1L) + seq_len(N)]
  R <- (matrix(Q[seq_len(N * (D + 1L))], N) - Q0) /
    rep(vm_cheb$x, each = N)
  Q <- (R %*% t(vm_cheb$C)) %*% t(vm_cheb$M)
  # one cell more, a copy of the last, for t = tmax itself
  last <- c(seq_len(N), N)
  list(kappa = kappa, ln = ln, tmax = tmax, ih = 1 / h, ihw = 2 / h,
       tc = tc[last], E = E[last], sc = 2^-sh[last], lsc = sh[last] * log(2),
       scaled = any(sh > 0), Q0 = Q0[last],
       Q = lapply(seq_len(D + 1L), function(k) Q[last, k]))
}

# The pieces of T at double angles 0 <= t <= tmax: the cell j, the
# polynomial Q (E_j P), pi - t and -(a(t) - a(c_j)); T = exp(nd) pm Q sc_j.
vm_table_eval <- function(tab, t) {
  # (an integer index: each of the ten look-ups below is faster)
  j <- as.integer(t * tab$ih) + 1L
  c <- tab$tc[j]
  s <- t - c
  sg <- s * tab$ihw
  hs <- 0.5 * s
  nd <- ((-tab$kappa) * sin(hs)) * (2 * sin(c + hs))
  Q <- tab$Q
  p <- Q[[vm_table_degree + 1L]][j]
  for (k in vm_table_degree:1) p <- p * sg + Q[[k]][j]
  list(j = j, Q = tab$Q0[j] + sg * p, pm = (DD_PI$hi - t) + DD_PI$lo, nd = nd)
}

# T (or log T) at t + tl (t double, tl its low part or NULL) for
# 0 <= t <= tmax. The low part enters to first order: T(t + tl) =
# T(t) (1 - tl f / T), f / T = E_j / (pm Q).
vm_table_tail <- function(tab, t, tl, log) {
  e <- vm_table_eval(tab, t)
  pq <- e$pm * e$Q
  if (log) {
    v <- log(pq) + e$nd
    if (tab$scaled) v <- v - tab$lsc[e$j]
    if (!is.null(tl)) v <- v - tl * tab$E[e$j] / pq
  } else {
    v <- exp(e$nd) * pq
    if (tab$scaled) v <- v * tab$sc[e$j]
    if (!is.null(tl)) v <- v * (1 - tl * tab$E[e$j] / pq)
  }
  v
}

# vm_cdf for one finite kappa > 0 and many values, through the table.
vm_cdf_table <- function(q, mu, kappa, lower.tail, log.p) {
  tab <- vm_table(kappa)
  mu0 <- mu[1L] == 0 && all(mu == 0)
  d <- if (mu0) q else q - mu
  t <- abs(d)
  neg <- d < 0
  tl <- NULL
  if (!mu0) {
    # the low part of q - mu, with the sign of t
    bb <- d - q
    tl <- (q - (d - bb)) + (-mu - bb)
    tl[neg] <- -tl[neg]
  }
  out <- which(t > pi)
  if (length(out)) {
    r <- vm_reduce(q[out], mu[out])
    t[out] <- r$t$hi
    if (is.null(tl)) tl <- numeric(length(t))
    tl[out] <- r$t$lo
    neg[out] <- r$neg
  }
  far <- which(t > tab$tmax)
  te <- t
  te[far] <- tab$tmax
  tv <- vm_table_tail(tab, te, tl, log.p)
  if (length(far)) {
    tv[far] <- if (!log.p) 0 else {
      tf <- dd(t[far], if (is.null(tl)) 0 else tl[far])
      nf <- length(far)
      vm_tail_value(vm_tail(tf, rep_len(kappa, nf),
                            dd(rep_len(tab$ln$hi, nf), rep_len(tab$ln$lo, nf))),
                    TRUE)
    }
  }
  # F(mu) = 1/2 by symmetry.
  mid <- which(t == 0)
  if (length(mid)) {
    if (!is.null(tl)) mid <- mid[tl[mid] == 0]
    tv[mid] <- if (log.p) -log(2) else 0.5
  }
  small <- if (lower.tail) neg else !neg
  res <- if (log.p) log1p(-exp(tv)) else 1 - tv
  i <- which(small)
  res[i] <- tv[i]
  res
}

# ---------------------------------------------------------------------------
# Quantile function

qvm <- function(p, mu = 0, kappa = 1, lower.tail = TRUE, log.p = FALSE,
                from = NULL, units = NULL, zero = NULL, rotation = NULL,
                template = NULL) {
  rd <- read_angles(NULL, list(mu = mu, from = from), units, zero, rotation,
                    template, warn = FALSE)
  mu <- rd$params$mu
  from <- rd$params$from
  frame <- rd$frame
  args <- list(p, mu, kappa)
  a <- vm_pq_args(p, mu, kappa, lower.tail, log.p, "p")
  x <- a$x
  n <- length(x)
  if (n == 0L) return(numeric())
  if (!is.null(from)) {
    rf <- vm_recycle_from(a, from, args, rd$params$from)
    a <- rf$a
    args <- rf$args
    from <- rf$from
    x <- a$x
    n <- length(x)
  }
  bad <- vm_bad_par(a$mu, a$kappa) |
    (!is.na(x) & (if (a$log.p) x > 0 else x < 0 | x > 1)) |
    (if (!is.null(from)) is.infinite(from) | is.nan(from) else FALSE)
  a$kappa[bad] <- NaN
  res <- x + a$mu + a$kappa
  if (!is.null(from)) res <- res + from
  ok <- which(!is.na(res))
  if (length(ok)) {
    res[ok] <- if (is.null(from)) {
      vm_quantile(x[ok], a$mu[ok], a$kappa[ok], a$lower.tail, a$log.p)
    } else {
      vm_quantile_from(x[ok], a$mu[ok], a$kappa[ok], from[ok], a$lower.tail,
                       a$log.p)
    }
  }
  if (any(bad)) vm_nan_warning()
  res <- vm_keep_attributes(res, args, n)
  if (frame_is_plain(frame)) res else write_angles(res, frame, arc = TRUE)
}

# The quantile on the arc (from, from + 2 pi]: the probability from mu - pi
# of the point, F(from) + p taken modulo 1, solved from mu - pi, and the
# point carried onto the arc.  p = 0 gives from and p = 1 from + 2 pi.
vm_quantile_from <- function(p, mu, kappa, from, lower.tail, log.p) {
  pl <- if (log.p) exp(p) else p
  if (!lower.tail) pl <- 1 - pl
  t <- vm_cdf(from, mu, kappa, TRUE, FALSE) + pl
  t <- ifelse(t > 1, t - 1, t)
  q <- vm_quantile(pmin(t, 1), mu, kappa, TRUE, FALSE)
  d <- (q - from) %% (2 * pi)
  d[pl == 0] <- 0
  d[pl == 1] <- 2 * pi
  from + d
}

# The quantile for arguments in the domain. The probability is turned into
# the smaller tail T <= 1/2 (its log, l) and the side of mu it lies on; then
# T(t) = exp(l) is solved for t in [0, pi] by Newton's method on
# log T(t) - l, whose derivative is -f(t) / T(t), safeguarded by bisection
# on a bracket that every step narrows. The start is the normal
# approximation T = erfc(sqrt(a)) / 2 in a = 2 kappa sin^2(t / 2) for
# kappa > 2 and the uniform distribution below.
vm_quantile <- function(p, mu, kappa, lower.tail, log.p, table = TRUE) {
  nn <- length(p)
  k1 <- kappa[1L]
  if (table && nn >= vm_table_min && is.finite(k1) && k1 > 0 &&
      all(kappa == k1)) {
    return(vm_quantile_table(p, mu, k1, lower.tail, log.p))
  }
  # pt: the tail probability itself where it is known to full relative
  # precision (NA where only its log is: a log.p input on its own side).
  if (log.p) {
    upper_half <- p > -log(2)
    pt <- ifelse(upper_half, -expm1(p), NA_real_)
    l <- ifelse(upper_half, log(pt), p)
  } else {
    upper_half <- p > 0.5
    pt <- ifelse(upper_half, 1 - p, p)
    l <- log(pt)
  }
  pt[pt < 1e-300] <- NA_real_
  # neg: the smaller tail is the lower one, so q = mu - t.
  neg <- if (lower.tail) !upper_half else upper_half
  ln <- vm_log_norm_fast(kappa)
  t <- numeric(nn)
  todo <- which(l < -log(2) & kappa > 0)
  t[l == -Inf] <- pi
  t[kappa == 0] <- pi * (1 - 2 * exp(l[kappa == 0]))
  t[is.infinite(kappa)] <- 0
  todo <- todo[is.finite(kappa[todo]) & l[todo] > -Inf]
  lnt <- dd_at(ln, todo)
  if (length(todo)) t[todo] <- vm_solve_tail(l[todo], pt[todo], kappa[todo], lnt)
  q <- ifelse(neg, mu - t, mu + t)
  if (length(todo)) {
    q[todo] <- vm_polish(q[todo], mu[todo], kappa[todo], l[todo], pt[todo],
                         neg[todo], t[todo], lnt)
  }
  q
}

# The inverse of the table for qvm(): on a grid of t (eight points per cell),
# y = log T(t) and the slope dt/dy = -T / f = -(pi - t) P, and per interval
# of the grid the cubic Hermite interpolant of t in y; attached to the
# table on first use.
vm_table_inverse <- function(tab) {
  if (!is.null(tab$inv)) return(tab$inv)
  ncell <- length(tab$tc) - 1L
  tg <- seq(0, tab$tmax, length.out = 8L * ncell + 1L)
  e <- vm_table_eval(tab, tg)
  y <- vm_table_tail(tab, tg, NULL, TRUE)
  m <- -e$pm * e$Q / tab$E[e$j]
  keep <- is.finite(y)
  tg <- tg[keep]
  y <- y[keep]
  m <- m[keep]
  g <- length(y)
  i <- seq_len(g - 1L)
  dy <- diff(y)
  dt <- diff(tg)
  a <- dy * m[i]
  b <- dy * m[i + 1L]
  inv <- list(y = y, negy = -y, idy = 1 / dy, c0 = tg[i], c1 = a,
              c2 = 3 * dt - 2 * a - b, c3 = b + a - 2 * dt,
              tend = tg[g], yend = y[g], g = g)
  tab$inv <- inv
  assign(sprintf("%a", tab$kappa), tab, envir = vm_table_cache)
  inv
}

# vm_quantile for one finite kappa > 0 and many probabilities: the start
# from the inverse table, then Newton steps on the tail from the table
# (T / f = (pi - t) P costs no more than T), in the tail itself or (for
# log.p) in its log.
vm_quantile_table <- function(p, mu, kappa, lower.tail, log.p) {
  tab <- vm_table(kappa)
  inv <- vm_table_inverse(tab)
  if (log.p) {
    up <- p > -log(2)
    l <- p
    i <- which(up)
    l[i] <- log(-expm1(p[i]))
    # the tail itself where it is a normal double: Newton on T converges
    # next to the antimode, where log T does not
    pt <- exp(l)
    lg <- which(l < log(1e-300))
    pt[lg] <- NA
  } else {
    up <- p > 0.5
    pt <- p
    i <- which(up)
    pt[i] <- 1 - p[i]
    l <- log(pt)
  }
  neg <- if (lower.tail) !up else up
  # the start
  i <- findInterval(-l, inv$negy)
  i[i == 0L] <- 1L
  beyond <- which(i >= inv$g)
  i[beyond] <- inv$g - 1L
  u <- (l - inv$y[i]) * inv$idy[i]
  t <- inv$c0[i] + u * (inv$c1[i] + u * (inv$c2[i] + u * inv$c3[i]))
  if (length(beyond)) {
    t[beyond] <- pi - (pi - inv$tend) * exp(l[beyond] - inv$yend)
  }
  t[t < 0] <- 0
  t[t > tab$tmax] <- tab$tmax
  # targets the table cannot reach: the far tail beyond tmax (log.p only),
  # tails below 1e-300 given as probabilities, 0 and 1/2
  slow <- if (tab$tmax < pi) beyond else integer()
  if (!log.p) slow <- c(slow, which(pt < 1e-300))
  if (log.p && tab$tmax == pi) slow <- c(slow, lg)
  act <- which(l > -Inf & l < -log(2))
  if (length(slow)) act <- setdiff(act, slow)
  for (it in 1:6) {
    ta <- t[act]
    e <- vm_table_eval(tab, ta)
    pq <- e$pm * e$Q
    tv <- exp(e$nd) * pq
    if (tab$scaled) tv <- tv * tab$sc[e$j]
    step <- (1 - pt[act] / tv) * pq / tab$E[e$j]
    if (log.p && length(lg)) {
      g <- which(is.na(step))
      lt <- log(pq[g]) + e$nd[g]
      if (tab$scaled) lt <- lt - tab$lsc[e$j[g]]
      step[g] <- (lt - l[act[g]]) * pq[g] / tab$E[e$j[g]]
    }
    tn <- ta + step
    tn[tn < 0] <- 0
    tn[tn > tab$tmax] <- tab$tmax
    t[act] <- tn
    act <- act[!(abs(step) <= 1e-9 * tn)]
    if (!length(act)) break
  }
  # Newton converges quadratically from the start (steps below 1e-9 of t
  # leave an error far below an ulp); any that did not are solved directly
  slow <- c(slow, act)
  t[if (log.p) l == -log(2) else pt == 0.5] <- 0
  t[l == -Inf] <- pi
  q <- mu + t
  i <- which(neg)
  q[i] <- mu[i] - t[i]
  # where q = mu -+ t cancels, t to an ulp is not q to an ulp: Newton
  # steps on q, with the tail at the exact difference q - mu
  pol <- which(abs(q) < 0.25 * t & t > 0 & t < tab$tmax)
  if (length(pol)) {
    pol <- setdiff(pol, slow)
    lin <- !is.na(pt[pol])
    slow <- c(slow, pol[!lin])
    pol <- pol[lin]
  }
  for (it in 1:2) {
    if (!length(pol)) break
    qp <- q[pol]
    mp <- mu[pol]
    d <- qp - mp
    bb <- d - qp
    dl <- (qp - (d - bb)) + (-mp - bb)
    ng <- neg[pol]
    tp <- abs(d)
    dl[ng] <- -dl[ng]
    e <- vm_table_eval(tab, tp)
    pq <- e$pm * e$Q
    tv <- exp(e$nd) * pq * (1 - dl * tab$E[e$j] / pq)
    if (tab$scaled) tv <- tv * tab$sc[e$j]
    step <- (1 - pt[pol] / tv) * pq / tab$E[e$j]
    step[ng] <- -step[ng]
    q[pol] <- qp + step
  }
  slow <- unique(slow)
  if (length(slow)) {
    q[slow] <- vm_quantile(p[slow], mu[slow], rep_len(kappa, length(slow)),
                           lower.tail, log.p, table = FALSE)
  }
  q
}

# Newton steps on q itself, with the tail evaluated at the exact difference
# q - mu: the solution in t is only good to an ulp of t, which can be far
# coarser than an ulp of q = mu -+ t when q is near 0.
vm_polish <- function(q, mu, kappa, l, pt, neg, t, ln) {
  act <- which(t > 0 & t < pi)
  for (it in 1:4) {
    if (!length(act)) break
    r <- vm_reduce(q[act], mu[act])
    v <- vm_tail_resid(r$t, kappa[act], dd_at(ln, act), l[act], pt[act])
    step <- v$g * exp(v$ltf)
    step <- ifelse(neg[act], -step, step)
    qa <- q[act]
    qn <- qa + step
    # stay on the side of mu the tail belongs to
    qn <- ifelse(neg[act], pmin(qn, mu[act]), pmax(qn, mu[act]))
    ok <- is.finite(qn)
    q[act][ok] <- qn[ok]
    act <- act[ok & abs(step) > 2^-53 * abs(qa)]
  }
  q
}

# For double-double angles t in [0, pi]: the relative residual g of the
# tail against its target (log T - l, or T / pt - 1 near a known pt) and
# log(T / f), f the density at t: the Newton step in t is g T / f.
vm_tail_resid <- function(t, kappa, ln, l, pt) {
  tt <- vm_tail(t, kappa, ln)
  lt <- vm_tail_value(tt, TRUE)
  g <- lt - l
  # close to the target, the linear residual (log l itself is only good to
  # an ulp of |l|, far more than the precision of T when |l| is large)
  lin <- which(!is.na(pt) & abs(g) < 1e-3)
  if (length(lin)) {
    g[lin] <- vm_tail_value(tt, FALSE)[lin] / pt[lin] - 1
  }
  h <- sin(0.5 * t$hi)
  lf <- -ln$hi - 2 * ((kappa * h) * h) - ln$lo
  list(g = g, lt = lt, ltf = lt - lf)
}

vm_solve_tail <- function(l, pt, kappa, ln) {
  nn <- length(l)
  lo <- numeric(nn)
  hi <- rep(pi, nn)
  # Targets below the tail at the largest double angle map to it.
  end <- vm_tail_resid(dd(hi, numeric(nn)), kappa, ln, l, pt)$lt
  t <- numeric(nn)
  t[l <= end] <- pi
  act <- which(l > end)
  if (!length(act)) return(t)
  k <- kappa[act]
  z <- stats::qnorm(l[act], lower.tail = FALSE, log.p = TRUE)
  a0 <- 0.5 * z * z
  t0 <- 2 * asin(pmin(1, sqrt(0.5 * a0 / k)))
  sm <- k <= 2
  t0[sm] <- pi * (1 - 2 * exp(l[act][sm]))
  t[act] <- pmin(pmax(t0, 0), pi)
  for (it in 1:200) {
    if (!length(act)) break
    ta <- t[act]
    v <- vm_tail_resid(dd(ta, numeric(length(ta))), kappa[act], dd_at(ln, act),
                       l[act], pt[act])
    g <- v$g
    up <- g > 0
    lo[act][up] <- ta[up]
    hi[act][!up] <- ta[!up]
    step <- g * exp(v$ltf)
    tn <- ta + step
    # (a step below half an ulp leaves t on the end of the bracket it has
    # just become: converged, not out)
    out <- (!is.finite(tn) | tn <= lo[act] | tn >= hi[act]) & tn != ta
    tn[out] <- 0.5 * (lo[act][out] + hi[act][out])
    done <- g == 0 | abs(tn - ta) <= 2^-53 * ta | hi[act] - lo[act] <= 2^-52 * ta
    t[act] <- ifelse(g == 0, ta, tn)
    act <- act[!done]
  }
  t
}
