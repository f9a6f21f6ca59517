# Circular families beside the von Mises: the wrapped Cauchy, the wrapped
# normal, the cardioid and the Jones-Pewsey family, with density,
# distribution function, quantile function and random generation.
#
# All four are symmetric about their location mu. Each is described here by
# two functions of an angle's distance from mu:
#   logd  the log density at distance d from mu, given s2 = sin^2(d / 2) and
#         c2 = cos^2(d / 2) = sin^2(e / 2), e = pi - d the distance from the
#         antimode (both formed from the smaller of d and e, so that each
#         keeps its relative accuracy next to the mode and the antimode);
#   tail  L(e), the probability of the arc (mu - pi, mu - pi + e] of length
#         e in [0, pi] from the antimode, given e and s = pi - e.
# The distribution function on the arc from `from` (mu - pi by default) is
# L(e) where q lies within pi after `from`, and 1 - L(pi - |q - mu|) after
# that; the upper tail is the lower tail of the reflection. So both tails of
# the default arc are formed directly from L and keep their relative
# accuracy; the quantile function solves L(e) = p for the smaller tail.

# ---------------------------------------------------------------------------
# Distances from the location

# The distance of angles x from mu: d = |x - mu| reduced into [0, pi], its
# complement e = pi - d (both from the exact difference, in double-double,
# so that each keeps its relative accuracy), and the side of mu (TRUE where
# x - mu, reduced, is negative or x is mu - pi itself).
fam_distance <- function(x, mu) {
  r <- vm_reduce_angle(x, mu)
  neg <- r$hi < 0 | (r$hi == 0 & r$lo < 0)
  sg <- ifelse(neg, -1, 1)
  d <- sg * r$hi + sg * r$lo
  pe <- dd_two_sum(DD_PI$hi, -sg * r$hi)
  e <- pe$hi + (pe$lo + (DD_PI$lo - sg * r$lo))
  list(d = d, e = e, neg = neg)
}

fam_s2c2 <- function(d, e) list(s2 = sin(0.5 * d)^2, c2 = sin(0.5 * e)^2)

# ---------------------------------------------------------------------------
# Wrapped Cauchy: f(d) = (1 - rho^2) / (2 pi (1 + rho^2 - 2 rho cos d)),
# 0 <= rho < 1; 1 + rho^2 - 2 rho cos d = (1 + rho)^2 s2 + (1 - rho)^2 c2,
# a sum of two non-negative terms. The arc from the antimode has the closed
# form L(e) = atan((1 - rho) tan(e / 2) / (1 + rho)) / pi.

wc_family <- list(
  name = "wrapped Cauchy",
  pars = "rho",
  bad = function(p) is.nan(p$rho) | (!is.na(p$rho) & (p$rho < 0 | p$rho >= 1)),
  logd = function(s2, c2, p) {
    rho <- p$rho
    log1p(-rho) + log1p(rho) - log(2 * pi) -
      log((1 + rho)^2 * s2 + (1 - rho)^2 * c2)
  },
  tail = function(e, s, p) {
    atan2((1 - p$rho) * sin(0.5 * e), (1 + p$rho) * sin(0.5 * s)) / pi
  },
  # The inverse of L in closed form (lp = log L, unused).
  tail_inv = function(pt, lp, p) {
    2 * atan2((1 + p$rho) * sin(pi * pt), (1 - p$rho) * cos(pi * pt))
  }
)

# ---------------------------------------------------------------------------
# Cardioid: f(d) = (1 + 2 rho cos d) / (2 pi), |rho| <= 1/2;
# 1 + 2 rho cos d = (1 + 2 rho) c2 + (1 - 2 rho) s2, and
# L(e) = (e - 2 rho sin e) / (2 pi) = ((1 - 2 rho) e + 2 rho (e - sin e)) /
# (2 pi), with e - sin e by its series below 1.2 (no cancellation).

e_minus_sin <- function(e) {
  out <- e - sin(e)
  sm <- which(e < 1.2)
  if (length(sm)) {
    x <- e[sm]
    x2 <- x * x
    # sum_{k >= 1} (-1)^(k+1) x^(2k+1) / (2k+1)!, terms to x^27
    term <- x * x2 / 6
    s <- term
    for (k in 2:13) {
      term <- -term * x2 / ((2 * k) * (2 * k + 1))
      s <- s + term
    }
    out[sm] <- s
  }
  out
}

cardioid_family <- list(
  name = "cardioid",
  pars = "rho",
  bad = function(p) is.nan(p$rho) | (!is.na(p$rho) & abs(p$rho) > 0.5),
  logd = function(s2, c2, p) {
    log((1 + 2 * p$rho) * c2 + (1 - 2 * p$rho) * s2) - log(2 * pi)
  },
  tail = function(e, s, p) {
    rho <- p$rho
    sn <- sin(pmin(e, s))
    out <- (e - 2 * rho * sn) / (2 * pi)
    pos <- which(rho > 0 & e < 1.2)
    if (length(pos)) {
      r <- vm_pick(rho, pos)
      ep <- e[pos]
      out[pos] <- ((1 - 2 * r) * ep + 2 * r * e_minus_sin(ep)) / (2 * pi)
    }
    out
  }
)

# ---------------------------------------------------------------------------
# Wrapped normal, rho = exp(-sigma^2 / 2) in (0, 1): the normal N(0, sigma^2)
# wrapped onto the circle. Two series for the same function:
#   wrapped   f(d) = sum_k phi((d + 2 pi k) / sigma) / sigma,
#   Fourier   f(d) = (1 + 2 sum_k rho^(k^2) cos(k d)) / (2 pi),
# the first for sigma^2 < 2 pi (rho > e^-pi), the second beyond; at the
# switch the terms of both fall as e^(-pi k^2), and eleven terms of the
# first (k = -5..5) and seven of the second leave less than 1e-30.
# The arc from the antimode in the wrapped form is a sum of normal
# probabilities of intervals with both ends on one side of 0, each formed
# without cancellation (norm_interval()); in the Fourier form
#   L(e) = e / (2 pi) + sum_k (-1)^k rho^(k^2) sin(k e) / (k pi),
# where the density at the antimode is at least 0.9 / (2 pi), so that L
# keeps its relative accuracy.

wn_sigma <- function(rho) sqrt(-2 * log(rho))

# The Mills ratio R(x) = P(Z > x) / phi(x) for x >= 0 (its asymptotic
# series beyond 37, where the tail underflows).
mills_ratio <- function(x) {
  out <- stats::pnorm(x, lower.tail = FALSE) / stats::dnorm(x)
  big <- which(x > 37)
  if (length(big)) {
    y <- 1 / (x[big] * x[big])
    s <- 1
    term <- 1
    for (k in 1:8) {
      term <- -term * (2 * k - 1) * y
      s <- s + term
    }
    out[big] <- s / x[big]
  }
  out
}

# P(a < Z <= b) for a < b <= 0 with h = b - a given (the length is known
# more precisely than the difference of the ends), and its log: by
# 20-point Gauss-Legendre quadrature of phi where the density changes by
# less than a factor e^2 over the interval, else as Phi(b) (1 - exp(-D)),
# D = log Phi(b) - log Phi(a) = h (|a| + |b|) / 2 + log(R(-b) / R(-a)),
# which is at least 1 there and formed without cancellation.
fam_gl20 <- vm_gauss_legendre(20L)
norm_interval <- function(a, b, h) {
  n <- length(a)
  v <- numeric(n)
  lv <- rep(-Inf, n)
  quad <- which(h > 0 & h * (abs(a) + 1) <= 2)
  long <- which(h > 0 & h * (abs(a) + 1) > 2)
  if (length(quad)) {
    aq <- a[quad]
    hq <- h[quad]
    x <- outer(hq, fam_gl20$x) + aq
    # phi(x) / phi(a) = exp((a - x)(a + x) / 2), a - x = -h t
    g <- exp(-outer(hq, fam_gl20$x) * (aq + x) / 2) %*% fam_gl20$w
    lv[quad] <- stats::dnorm(aq, log = TRUE) + log(hq) + log(g[, 1L])
    v[quad] <- stats::dnorm(aq) * hq * g[, 1L]
  }
  if (length(long)) {
    al <- a[long]
    bl <- b[long]
    D <- h[long] * (abs(al) + abs(bl)) / 2 +
      log(mills_ratio(-bl) / mills_ratio(-al))
    D[al == -Inf] <- Inf
    lp <- stats::pnorm(bl, log.p = TRUE)
    lv[long] <- lp + log(-expm1(-D))
    v[long] <- stats::pnorm(bl) * -expm1(-D)
  }
  list(v = v, lv = lv)
}

wn_fourier <- function(rho) rho <= exp(-pi)

wn_family <- list(
  name = "wrapped normal",
  pars = "rho",
  bad = function(p) is.nan(p$rho) | (!is.na(p$rho) & (p$rho <= 0 | p$rho >= 1)),
  logd = function(s2, c2, p) {
    rho <- rep_len(p$rho, length(s2))
    out <- numeric(length(s2))
    fo <- which(wn_fourier(rho))
    wr <- which(!wn_fourier(rho))
    if (length(fo)) {
      r <- rho[fo]
      # cos(k d) from cos d = c2 - s2 by the recurrence of Chebyshev
      cd <- c2[fo] - s2[fo]
      tp <- 1
      tc <- cd
      s <- r * cd
      for (k in 2:7) {
        tn <- 2 * cd * tc - tp
        s <- s + r^(k * k) * tn
        tp <- tc
        tc <- tn
      }
      out[fo] <- log1p(2 * s) - log(2 * pi)
    }
    if (length(wr)) {
      sg <- wn_sigma(rho[wr])
      d <- 2 * asin(sqrt(s2[wr]))
      big <- which(s2[wr] > 0.5)
      d[big] <- pi - 2 * asin(sqrt(c2[wr][big]))
      # log of sum_k exp(-(d + 2 pi k)^2 / (2 sigma^2)), the k = 0 term
      # factored out (it is the largest for |d| <= pi, with k = -1 at pi)
      s <- 1
      for (k in c(-5:-1, 1:5)) {
        s <- s + exp(-(2 * pi * k) * (d + pi * k) / sg^2)
      }
      out[wr] <- -d * d / (2 * sg^2) + log(s) - log(sg) - 0.5 * log(2 * pi)
    }
    out
  },
  tail = function(e, s, p, log = FALSE) {
    rho <- rep_len(p$rho, length(e))
    out <- numeric(length(e))
    fo <- which(wn_fourier(rho))
    wr <- which(!wn_fourier(rho))
    if (length(fo)) {
      r <- rho[fo]
      ef <- e[fo]
      sm <- numeric(length(ef))
      for (k in 1:7) sm <- sm + (-1)^k * r^(k * k) * sin(k * ef) / k
      v <- ef / (2 * pi) + sm / pi
      out[fo] <- if (log) log(v) else v
    }
    if (length(wr)) {
      sg <- wn_sigma(rho[wr])
      sw <- s[wr]
      m <- length(wr)
      # interval k: ((2k - 1) pi, 2 k pi - s] / sigma, of length e / sigma;
      # for k >= 1 mirrored to [-(2k pi - s), -(2k - 1) pi) / sigma, both
      # ends negative
      V <- matrix(0, m, 11L)
      LV <- matrix(-Inf, m, 11L)
      h <- e[wr] / sg
      j <- 0L
      for (k in -5:5) {
        j <- j + 1L
        if (k <= 0) {
          a <- (2 * k - 1) * pi / sg
          b <- (2 * k * pi - sw) / sg
        } else {
          a <- -(2 * k * pi - sw) / sg
          b <- -(2 * k - 1) * pi / sg
        }
        ni <- norm_interval(a, b, h)
        V[, j] <- ni$v
        LV[, j] <- ni$lv
      }
      v <- rowSums(V)
      if (log) {
        lv <- log(v)
        und <- which(v < 1e-290)
        if (length(und)) {
          L <- LV[und, , drop = FALSE]
          mx <- apply(L, 1L, max)
          lv[und] <- mx + log(rowSums(exp(L - mx)))
          lv[und][mx == -Inf] <- -Inf
        }
        out[wr] <- lv
      } else {
        out[wr] <- v
      }
    }
    out
  },
  log_tail = TRUE
)

# ---------------------------------------------------------------------------
# Jones-Pewsey: f(d) proportional to (cosh(kappa psi) + sinh(kappa psi)
# cos d)^(1 / psi), kappa >= 0, psi real; psi = 0 is the von Mises
# (the limit exp(kappa cos d)), psi = 1 the cardioid with rho =
# tanh(kappa) / 2, psi = -1 the wrapped Cauchy with rho = tanh(kappa / 2).
# Divided by its value at the mode, the kernel is exp(J(d)) with
#   J = log(1 - w s2) / psi,   w = 1 - exp(-2 a), a = kappa psi,
# and 1 - w s2 = c2 + exp(-2 a) s2 (two non-negative terms) taken as
# log1p(-w s2) where w s2 is small (and for psi = 0, J = -2 kappa s2).
# The normalising constant N = int exp(J) over the circle and the arcs L
# are integrals of exp(J) (jp_integral()); no series of Legendre functions
# is needed, and the same method holds at every kappa and psi.

jp_par <- function(kappa, psi) {
  a <- kappa * psi
  w <- -expm1(-2 * a)
  nw <- w / psi
  z <- which(rep_len(psi == 0, length(nw)))
  if (length(z)) nw[z] <- vm_pick(2 * kappa, z)
  list(kappa = kappa, psi = psi, a = a, w = w, nw = nw)
}

# J(d) from s2, c2 (vectors of the parameters' length or scalars).
jp_J <- function(s2, c2, p) {
  psi <- p$psi
  a <- p$a
  w <- p$w
  x <- w * s2
  out <- log1p(-x) / psi
  big <- which(!(abs(x) <= 0.5))
  if (length(big)) {
    nb <- length(big)
    ab <- rep_len(vm_pick(a, big), nb)
    pb <- rep_len(vm_pick(psi, big), nb)
    s2b <- s2[big]
    c2b <- c2[big]
    out[big] <- ifelse(ab >= 0, log(c2b + exp(-2 * ab) * s2b),
                       -2 * ab + log(s2b + exp(2 * ab) * c2b)) / pb
  }
  # psi = 0 (the von Mises limit), and s2 = 0 where w is infinite
  z <- which(rep_len(psi == 0, length(out)))
  if (length(z)) out[z] <- -2 * vm_pick(p$kappa, z) * s2[z]
  out[s2 == 0] <- 0
  out
}

# J'(d) and J''(d) at d (for the scale of the quadrature).
jp_J_derivs <- function(d, p) {
  p <- lapply(p, rep_len, length(d))
  e <- pi - d
  s2 <- sin(0.5 * d)^2
  c2 <- sin(0.5 * e)^2
  sd <- sin(pmin(d, e))
  q <- ifelse(p$a >= 0, c2 + exp(-2 * p$a) * s2, 1 - p$w * s2)
  r <- ifelse(is.finite(p$w), p$w / q, -1 / s2)
  r[p$psi == 0] <- 0
  nu <- 1 / p$psi
  j1 <- -nu * 0.5 * sd * r
  j2 <- -nu * (0.5 * (c2 - s2) * r + 0.25 * sd^2 * r * r)
  z <- which(p$psi == 0)
  if (length(z)) {
    kz <- vm_pick(p$kappa, z)
    j1[z] <- -kz * sd[z]
    j2[z] <- -kz * (c2[z] - s2[z])
  }
  # (infinite where exp(-2 a) under- or overflows: a scale below any double)
  j1[is.nan(j1)] <- Inf
  j2[is.nan(j2)] <- Inf
  list(j1 = j1, j2 = j2)
}

# Quadrature nodes on [0, 1]: P panels of 10-point Gauss-Legendre (cached
# by P).
jp_gl10 <- vm_gauss_legendre(10L)
jp_gl_cache <- new.env(parent = emptyenv())
jp_gl <- function(P) {
  key <- as.character(P)
  g <- jp_gl_cache[[key]]
  if (is.null(g)) {
    g <- list(x = as.vector(outer(jp_gl10$x, 0:(P - 1L), "+")) / P,
              w = rep(jp_gl10$w, P) / P)
    assign(key, g, envir = jp_gl_cache)
  }
  g
}

# The integral of exp(J) over pieces of the half circle, one per element:
# from the point at distance ad from the mode (ae = pi - ad from the
# antimode) over a length len, toward the mode (dir = 1) or toward the
# antimode (dir = -1). The substitution t = sigma (e^v - 1), t the distance
# from the anchor and sigma the scale of exp(J) there (from J' and J''),
# resolves a peak or a near-singularity at the anchor on the scale of its
# own width, whatever that is; the panels on v are at most 1/4 long
# (the kernel is at most exponential in v there), 40 to 4000 of them.
jp_piece <- function(ae, ad, dir, len, p) {
  m <- length(ae)
  if (!m) return(numeric())
  jd <- jp_J_derivs(ad, p)
  sig <- 1 / (abs(jd$j1) + sqrt(abs(jd$j2)) + 1 / len)
  sig[!(sig > 1e-300)] <- 1e-300
  # Toward the mode the kernel grows, so the part of the piece within
  # 1e-17 len of its anchor holds less than 1e-17 of it: no finer scale is
  # needed (and the nodes e^v stay moderate, whose rounding is relative to v).
  up <- dir > 0
  sig[up] <- pmax(sig[up], 1e-17 * len[up])
  V <- log1p(len / sig)
  out <- numeric(m)
  # in chunks of rows, so that the node matrix stays small
  chunk <- 2000L
  for (st in seq(1L, m, by = chunk)) {
    i <- st:min(m, st + chunk - 1L)
    P <- min(4000L, max(40L, ceiling(4 * max(V[i]))))
    gl <- jp_gl(P)
    v <- outer(V[i], gl$x)
    t <- sig[i] * expm1(v)
    e <- ae[i] + dir[i] * t
    d <- ad[i] - dir[i] * t
    e[e < 0] <- 0
    d[d < 0] <- 0
    sc <- fam_s2c2(d, e)
    pi_ <- lapply(p, function(z) if (length(z) == 1L) z else rep(z[i], ncol(v)))
    J <- jp_J(sc$s2, sc$c2, pi_)
    g <- exp(J + v) * (sig[i] * V[i])
    dim(g) <- dim(v)
    out[i] <- (g %*% gl$w)[, 1L]
  }
  out
}

jp_sub <- function(p, i) lapply(p, function(z) vm_pick(z, i))

# The log normalising constant log N, N = int exp(J(d)) over the circle.
jp_log_norm <- function(p, n) {
  p <- lapply(p, rep_len, n)
  h <- pi / 2
  z <- numeric(n)
  m <- jp_piece(z + pi, z, z + -1, z + h, p) +
    jp_piece(z, z + pi, z + 1, z + h, p)
  log(2 * m)
}

jp_family <- list(
  name = "Jones-Pewsey",
  pars = c("kappa", "psi"),
  # kappa psi < -350: the peak is narrower than 1e-150, so that sin^2 of
  # distances within it is not a double (and the density at the mode is
  # beyond 1e150): NaN, not a wrong number.
  bad = function(p) {
    a <- p$kappa * p$psi
    is.nan(p$kappa) | is.nan(p$psi) |
      (!is.na(p$kappa) & (p$kappa < 0 | is.infinite(p$kappa))) |
      (!is.na(p$psi) & is.infinite(p$psi)) | (!is.na(a) & a < -350)
  },
  prepare = function(p, n) {
    k <- rep_len(p$kappa, n)
    s <- rep_len(p$psi, n)
    q <- jp_par(k, s)
    # one constant per distinct pair of parameters
    key <- sprintf("%a %a", k, s)
    u <- which(!duplicated(key))
    q$ln <- jp_log_norm(jp_sub(q, u), length(u))[match(key, key[u])]
    q
  },
  logd = function(s2, c2, p) jp_J(s2, c2, p) - p$ln,
  tail = function(e, s, p) {
    n <- length(e)
    h <- 0.5 * e
    z <- numeric(n)
    ok <- which(e > 0)
    out <- z
    if (length(ok)) {
      po <- jp_sub(p, ok)
      # from the antimode up to the middle, and from e down to the middle
      I <- jp_piece(z[ok], z[ok] + pi, z[ok] + 1, h[ok], po) +
        jp_piece(e[ok], s[ok], z[ok] - 1, h[ok], po)
      out[ok] <- I / exp(po$ln)
    }
    out
  }
)

fam_families <- list(wrapped_cauchy = wc_family, cardioid = cardioid_family,
                     wrapped_normal = wn_family, jones_pewsey = jp_family)

# ---------------------------------------------------------------------------
# The four functions for any family

# Parameters checked (as numbers) and recycled; `n` the common length of the
# call, NaN put in place of out-of-domain parameter sets (with `bad`).
fam_pars <- function(fam, pars, n) {
  p <- lapply(names(pars), function(nm) rep_len(as_num(pars[[nm]], nm), n))
  names(p) <- names(pars)
  bad <- fam$bad(p)
  bad[is.na(bad)] <- FALSE
  list(p = p, bad = bad)
}

fam_prepare <- function(fam, p, n) {
  if (is.null(fam$prepare)) p else fam$prepare(p, n)
}

fam_density <- function(fam, x, mu, pars, log, units, zero, rotation, template) {
  if (is.logical(x) && all(is.na(x))) storage.mode(x) <- "double"
  rd <- read_angles(x, params = list(mu = mu), units, zero, rotation,
                    template, arg = "x", warn = FALSE)
  xr <- rd$x
  mur <- as_num(rd$params$mu, "mu")
  log <- as_flag(log, "log")
  args <- c(list(plain_angles(x), plain_angles(mu)), pars)
  n <- do.call(vm_recycled_length, c(list(xr, mur), pars))
  if (n == 0L) return(numeric())
  fp <- fam_pars(fam, pars, n)
  mur <- rep_len(mur, n)
  bad <- fp$bad | is.nan(mur) | is.infinite(mur)
  res <- rep_len(xr, n) + mur + Reduce(`+`, fp$p)
  ok <- which(!is.na(res) & !bad & is.finite(res))
  if (length(ok)) {
    dist <- fam_distance(rep_len(xr, n)[ok], mur[ok])
    sc <- fam_s2c2(dist$d, dist$e)
    p <- fam_prepare(fam, jp_sub(fp$p, ok), length(ok))
    v <- fam$logd(sc$s2, sc$c2, p)
    res[ok] <- if (log) v else exp(v)
  }
  res[bad] <- NaN
  res <- nan_with_warning(res, bad)
  vm_keep_attributes(res, args, n)
}

fam_cdf <- function(fam, q, mu, pars, from, lower.tail, log.p, units, zero,
                    rotation, template) {
  if (is.logical(q) && all(is.na(q))) storage.mode(q) <- "double"
  rd <- read_angles(q, params = list(mu = mu, from = from), units, zero,
                    rotation, template, arg = "q", warn = FALSE)
  qr <- rd$x
  mur <- as_num(rd$params$mu, "mu")
  fr <- if (is.null(from)) NULL else as_num(rd$params$from, "from")
  lower.tail <- as_flag(lower.tail, "lower.tail")
  log.p <- as_flag(log.p, "log.p")
  args <- c(list(plain_angles(q), plain_angles(mu)), pars)
  n <- do.call(vm_recycled_length, c(list(qr, mur, if (is.null(fr)) 0 else fr),
                                     pars))
  if (n == 0L) return(numeric())
  fp <- fam_pars(fam, pars, n)
  mur <- rep_len(mur, n)
  qr <- rep_len(qr, n)
  bad <- fp$bad | is.nan(mur) | is.infinite(mur)
  res <- qr + mur + Reduce(`+`, fp$p)
  if (!is.null(fr)) {
    fr <- rep_len(fr, n)
    bad <- bad | is.nan(fr) | is.infinite(fr)
    res <- res + fr
  }
  ok <- which(!is.na(res) & !bad & is.finite(qr))
  if (length(ok)) {
    p <- fam_prepare(fam, jp_sub(fp$p, ok), length(ok))
    res[ok] <- if (is.null(fr)) {
      fam_cdf_default(fam, qr[ok], mur[ok], p, lower.tail, log.p)
    } else {
      fam_cdf_from(fam, qr[ok], mur[ok], fr[ok], p, lower.tail, log.p)
    }
  }
  inf <- which(!is.na(res) & !bad & is.infinite(qr))
  res[inf] <- NaN
  res[bad] <- NaN
  res <- nan_with_warning(res, bad | seq_len(n) %in% inf)
  vm_keep_attributes(res, args, n)
}

# L(e) for a family, in log where asked (families with a log tail of their
# own keep it beyond underflow).
fam_tail <- function(fam, e, s, p, log) {
  if (isTRUE(fam$log_tail)) return(fam$tail(e, s, p, log = log))
  v <- fam$tail(e, s, p)
  if (log) log(v) else v
}

# On the arc from mu - pi: the lower tail L(e) on the near side, 1 - L(e)
# on the far side (e the distance from the antimode); q = mu - pi itself
# is the end of the arc, probability 1.
fam_cdf_default <- function(fam, q, mu, p, lower.tail, log.p) {
  dist <- fam_distance(q, mu)
  small <- if (lower.tail) dist$neg else !dist$neg
  tv <- fam_tail(fam, dist$e, dist$d, p, log.p)
  res <- if (log.p) log1p(-exp(tv)) else 1 - tv
  res[small] <- tv[small]
  # q = mu - pi: t = 2 pi, all of the arc
  endp <- which(dist$neg & dist$e == 0)
  if (length(endp)) {
    res[endp] <- if (lower.tail) (if (log.p) 0 else 1) else
      (if (log.p) -Inf else 0)
  }
  res
}

# G(x) = P(mu - pi < Y <= mu + x) for x in (-pi, pi].
fam_G <- function(fam, x, p) {
  neg <- x <= 0
  e <- ifelse(neg, pi + x, pi - x)
  s <- pi - e
  tv <- fam_tail(fam, e, s, p, FALSE)
  ifelse(neg, tv, 1 - tv)
}

# On an arc from another origin: P(from < Y <= q) = G(f + t) - G(f) with f
# = from - mu in (-pi, pi], t = q - from in (0, 2 pi] (absolute accuracy).
fam_cdf_from <- function(fam, q, mu, from, p, lower.tail, log.p) {
  f <- wrap_arg(from - mu)
  t <- (q - from) %% (2 * pi)
  t[t == 0] <- 2 * pi
  x <- f + t
  over <- x > pi
  x[over] <- x[over] - 2 * pi
  P <- fam_G(fam, x, p) - fam_G(fam, f, p) + over
  P <- pmin(pmax(P, 0), 1)
  if (!lower.tail) P <- 1 - P
  if (log.p) log(P) else P
}

# x reduced into (-pi, pi].
wrap_arg <- function(x) {
  r <- x - 2 * pi * floor((x + pi) / (2 * pi))
  r[r == -pi] <- pi
  r
}

fam_quantile <- function(fam, p, mu, pars, from, lower.tail, log.p, units,
                         zero, rotation, template) {
  rd <- read_angles(0, params = list(mu = mu, from = from), units, zero,
                    rotation, template, arg = ".origin", warn = FALSE)
  mur <- as_num(rd$params$mu, "mu")
  fr <- if (is.null(from)) NULL else as_num(rd$params$from, "from")
  pr <- as_num(p, "p")
  lower.tail <- as_flag(lower.tail, "lower.tail")
  log.p <- as_flag(log.p, "log.p")
  args <- c(list(p, plain_angles(mu)), pars)
  n <- do.call(vm_recycled_length, c(list(pr, mur, if (is.null(fr)) 0 else fr),
                                     pars))
  if (n == 0L) return(numeric())
  fp <- fam_pars(fam, pars, n)
  mur <- rep_len(mur, n)
  pr <- rep_len(pr, n)
  bad <- fp$bad | is.nan(mur) | is.infinite(mur) |
    (!is.na(pr) & (if (log.p) pr > 0 else pr < 0 | pr > 1))
  res <- pr + mur + Reduce(`+`, fp$p)
  if (!is.null(fr)) {
    fr <- rep_len(fr, n)
    bad <- bad | is.nan(fr) | is.infinite(fr)
    res <- res + fr
  }
  ok <- which(!is.na(res) & !bad)
  if (length(ok)) {
    pp <- fam_prepare(fam, jp_sub(fp$p, ok), length(ok))
    # the probability of the arc from `from`, lower tail, as P and 1 - P
    po <- pr[ok]
    if (log.p) {
      P <- exp(po)
      Q <- -expm1(po)
      lP <- po
      lQ <- log(Q)
    } else {
      P <- po
      Q <- 1 - po
      lP <- log(P)
      lQ <- log1p(-P)
    }
    if (!lower.tail) {
      tmp <- P; P <- Q; Q <- tmp
      tmp <- lP; lP <- lQ; lQ <- tmp
    }
    if (!log.p) {
      # the smaller of the two known to full precision as given
      if (lower.tail) Q <- 1 - P else P <- 1 - Q
    }
    res[ok] <- if (is.null(fr)) {
      fam_quantile_default(fam, P, Q, lP, lQ, mur[ok], pp)
    } else {
      fam_quantile_from(fam, P, mur[ok], fr[ok], pp)
    }
  }
  res[bad] <- NaN
  res <- nan_with_warning(res, bad)
  res <- vm_keep_attributes(res, args, n)
  # Quantiles stay on their arc, increasing with p, as qvm()'s do.
  if (frame_is_plain(rd$frame)) res else write_angles(res, rd$frame, arc = TRUE)
}

# Quantiles on the arc from mu - pi: where P <= 1/2 the point mu - pi + e
# with L(e) = P, else mu + pi - e with L(e) = Q = 1 - P.
fam_quantile_default <- function(fam, P, Q, lP, lQ, mu, p) {
  low <- P <= 0.5
  pt <- ifelse(low, P, Q)
  lpt <- ifelse(low, lP, lQ)
  e <- fam_tail_inverse(fam, pt, lpt, p)
  # mu -+ (pi - e), with pi - e in double-double
  pe <- dd_two_sum(DD_PI$hi, -e)
  pme <- pe$hi + (pe$lo + DD_PI$lo)
  ifelse(low, mu - pme, mu + pme)
}

fam_quantile_from <- function(fam, P, mu, from, p) {
  f <- wrap_arg(from - mu)
  g <- fam_G(fam, f, p) + P
  over <- g > 1
  g[over] <- g[over] - 1
  low <- g <= 0.5
  pt <- ifelse(low, g, 1 - g)
  e <- fam_tail_inverse(fam, pt, log(pt), p)
  x <- ifelse(low, e - pi, pi - e)
  t <- (x - f) %% (2 * pi)
  t[P == 0] <- 0
  t[P == 1] <- 2 * pi
  t[P > 0 & P < 1 & t == 0] <- 2 * pi
  from + t
}

# e in [0, pi] with L(e) = pt (<= 1/2; lpt its log): the family's closed
# form, or Newton's method on log L(e) - lpt (step (log L - lpt) L / f, f
# the density at distance pi - e from mu) inside a bracket that every step
# narrows, with bisection where a step leaves it; where L is near its
# target the residual is taken as L / pt - 1, and far below it the step is
# taken on log e.
fam_tail_inverse <- function(fam, pt, lpt, p) {
  m <- length(pt)
  if (!is.null(fam$tail_inv)) {
    e <- fam$tail_inv(pt, lpt, p)
    e[pt >= 0.5] <- pi
    return(e)
  }
  e <- numeric(m)
  lo <- numeric(m)
  hi <- rep(pi, m)
  e[lpt == -Inf] <- 0
  half <- which(lpt >= log(0.5) | pt >= 0.5)
  e[half] <- pi
  act <- which(lpt > -Inf & !(seq_len(m) %in% half))
  e[act] <- pmin(2 * pi * pt[act], pi / 2)
  for (it in 1:100) {
    if (!length(act)) break
    pa <- jp_sub(p, act)
    ea <- e[act]
    sa <- pi - ea
    lt <- fam_tail(fam, ea, sa, pa, TRUE)
    sc <- fam_s2c2(sa, ea)
    lf <- fam$logd(sc$s2, sc$c2, pa)
    g <- lt - lpt[act]
    lin <- which(abs(g) < 1e-3 & pt[act] > 1e-300)
    if (length(lin)) g[lin] <- exp(lt[lin]) / pt[act][lin] - 1
    up <- g > 0
    hi[act][up] <- ea[up]
    lo[act][!up] <- ea[!up]
    step <- -g * exp(lt - lf)
    # far below the target, Newton's step on log e (the tail grows as a
    # power of e there), which reaches the scale of the root at once
    en <- ifelse(step > ea, ea * exp(pmin(step / ea, 50)), ea + step)
    # (a step below half an ulp leaves e on the end of the bracket it has
    # just become: converged, not out)
    out <- (!is.finite(en) | en <= lo[act] | en >= hi[act]) &
      (is.na(en) | en != ea)
    en[out] <- 0.5 * (lo[act][out] + hi[act][out])
    done <- g == 0 | abs(en - ea) <= 4e-16 * ea | hi[act] - lo[act] <= 4e-16 * ea
    e[act] <- ifelse(g == 0, ea, en)
    act <- act[!done]
  }
  e
}

fam_random <- function(fam, n, mu, pars, units, zero, rotation, template,
                       sampler) {
  rd <- read_angles(0, params = list(mu = mu), units, zero, rotation,
                    template, arg = ".origin", warn = FALSE)
  if (length(n) > 1L) {
    n <- length(n)
  } else if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 0 ||
             n >= 2^31) {
    stop("`n` must be a single non-negative whole number.", call. = FALSE)
  }
  n <- floor(n)
  if (n == 0) return(write_angles(numeric(), rd$frame))
  mur <- rep_len(as_num(rd$params$mu, "mu"), n)
  fp <- fam_pars(fam, pars, n)
  bad <- fp$bad | is.na(mur) | is.infinite(mur) |
    Reduce(`|`, lapply(fp$p, is.na))
  res <- rep(NaN, n)
  ok <- which(!bad)
  if (length(ok)) {
    res[ok] <- mur[ok] + sampler(length(ok), jp_sub(fp$p, ok))
  }
  if (any(bad)) warning("NAs produced", call. = FALSE)
  # Draws in radians stay about mu; in degrees and hours they are reduced
  # to one turn, as rvm()'s are.
  if (frame_is_plain(rd$frame)) res
  else write_angles(res, rd$frame, arc = identical(rd$frame$units, "radians"))
}

# Draws as angles from mu: symmetric draws by inversion of the tail,
# L(e) = U / 2 on a random side (exact to the accuracy of the quantile).
fam_inversion_sampler <- function(fam) {
  function(m, p) {
    u <- stats::runif(m)
    side <- stats::runif(m) < 0.5
    pp <- fam_prepare(fam, p, m)
    e <- fam_tail_inverse(fam, u / 2, log(u / 2), pp)
    ifelse(side, pi - e, e - pi)
  }
}

# ---------------------------------------------------------------------------
# Exported functions

dwcauchy <- function(x, mu = 0, rho, log = FALSE, units = NULL, zero = NULL,
                     rotation = NULL, template = NULL) {
  fam_density(wc_family, x, mu, list(rho = rho), log, units, zero, rotation,
              template)
}
pwcauchy <- function(q, mu = 0, rho, lower.tail = TRUE,
                     log.p = FALSE, from = NULL, units = NULL, zero = NULL,
                     rotation = NULL, template = NULL) {
  fam_cdf(wc_family, q, mu, list(rho = rho), from, lower.tail, log.p, units,
          zero, rotation, template)
}
qwcauchy <- function(p, mu = 0, rho, lower.tail = TRUE,
                     log.p = FALSE, from = NULL, units = NULL, zero = NULL,
                     rotation = NULL, template = NULL) {
  fam_quantile(wc_family, p, mu, list(rho = rho), from, lower.tail, log.p,
               units, zero, rotation, template)
}
rwcauchy <- function(n, mu = 0, rho, units = NULL, zero = NULL,
                     rotation = NULL, template = NULL) {
  fam_random(wc_family, n, mu, list(rho = rho), units, zero, rotation,
             template, fam_inversion_sampler(wc_family))
}

dwnorm <- function(x, mu = 0, rho, log = FALSE, units = NULL, zero = NULL,
                   rotation = NULL, template = NULL) {
  fam_density(wn_family, x, mu, list(rho = rho), log, units, zero, rotation,
              template)
}
pwnorm <- function(q, mu = 0, rho, lower.tail = TRUE,
                   log.p = FALSE, from = NULL, units = NULL, zero = NULL,
                   rotation = NULL, template = NULL) {
  fam_cdf(wn_family, q, mu, list(rho = rho), from, lower.tail, log.p, units,
          zero, rotation, template)
}
qwnorm <- function(p, mu = 0, rho, lower.tail = TRUE,
                   log.p = FALSE, from = NULL, units = NULL, zero = NULL,
                   rotation = NULL, template = NULL) {
  fam_quantile(wn_family, p, mu, list(rho = rho), from, lower.tail, log.p,
               units, zero, rotation, template)
}
# The normal wrapped: mu + sigma Z, reduced by the frame on the way out.
rwnorm <- function(n, mu = 0, rho, units = NULL, zero = NULL,
                   rotation = NULL, template = NULL) {
  fam_random(wn_family, n, mu, list(rho = rho), units, zero, rotation,
             template, function(m, p) {
               wrap_arg(wn_sigma(p$rho) * stats::rnorm(m))
             })
}

dcardioid <- function(x, mu = 0, rho, log = FALSE, units = NULL, zero = NULL,
                      rotation = NULL, template = NULL) {
  fam_density(cardioid_family, x, mu, list(rho = rho), log, units, zero,
              rotation, template)
}
pcardioid <- function(q, mu = 0, rho, lower.tail = TRUE,
                      log.p = FALSE, from = NULL, units = NULL, zero = NULL,
                      rotation = NULL, template = NULL) {
  fam_cdf(cardioid_family, q, mu, list(rho = rho), from, lower.tail, log.p,
          units, zero, rotation, template)
}
qcardioid <- function(p, mu = 0, rho, lower.tail = TRUE,
                      log.p = FALSE, from = NULL, units = NULL, zero = NULL,
                      rotation = NULL, template = NULL) {
  fam_quantile(cardioid_family, p, mu, list(rho = rho), from, lower.tail,
               log.p, units, zero, rotation, template)
}
rcardioid <- function(n, mu = 0, rho, units = NULL, zero = NULL,
                      rotation = NULL, template = NULL) {
  fam_random(cardioid_family, n, mu, list(rho = rho), units, zero, rotation,
             template, fam_inversion_sampler(cardioid_family))
}

djp <- function(x, mu = 0, kappa = 1, psi = 0, log = FALSE, units = NULL,
                zero = NULL, rotation = NULL, template = NULL) {
  fam_density(jp_family, x, mu, list(kappa = kappa, psi = psi), log, units,
              zero, rotation, template)
}
pjp <- function(q, mu = 0, kappa = 1, psi = 0, lower.tail = TRUE,
                log.p = FALSE, from = NULL, units = NULL, zero = NULL,
                rotation = NULL, template = NULL) {
  fam_cdf(jp_family, q, mu, list(kappa = kappa, psi = psi), from, lower.tail,
          log.p, units, zero, rotation, template)
}
qjp <- function(p, mu = 0, kappa = 1, psi = 0, lower.tail = TRUE,
                log.p = FALSE, from = NULL, units = NULL, zero = NULL,
                rotation = NULL, template = NULL) {
  fam_quantile(jp_family, p, mu, list(kappa = kappa, psi = psi), from,
               lower.tail, log.p, units, zero, rotation, template)
}
rjp <- function(n, mu = 0, kappa = 1, psi = 0, units = NULL, zero = NULL,
                rotation = NULL, template = NULL) {
  fam_random(jp_family, n, mu, list(kappa = kappa, psi = psi), units, zero,
             rotation, template, jp_sampler)
}

# Jones-Pewsey draws by rejection: exp(J) is at most the von Mises kernel
# exp(-nw s2) for psi >= 0 (log(1 - x) <= -x), and at most the wrapped
# Cauchy kernel 1 / (1 + |w| s2) for -1 <= psi < 0; for psi < -1 the
# envelope is the uniform density.
jp_sampler <- function(m, p) {
  p <- lapply(p, rep_len, m)
  out <- numeric(m)
  todo <- seq_len(m)
  for (round in 1:1000) {
    if (!length(todo)) break
    k <- length(todo)
    q <- jp_par(p$kappa[todo], p$psi[todo])
    env <- ifelse(q$psi >= 0, 0L, ifelse(q$psi >= -1, 1L, 2L))
    d <- numeric(k)
    i0 <- which(env == 0L)
    if (length(i0)) d[i0] <- wrap_arg(rvm(length(i0), 0, 0.5 * q$nw[i0]))
    i1 <- which(env == 1L)
    if (length(i1)) {
      # the wrapped Cauchy 1 / (1 + c s2): rho from 4 rho / (1 - rho)^2 = c
      cc <- -q$w[i1]
      rho <- ifelse(is.finite(cc), (1 + 2 / cc) - sqrt((1 + 2 / cc)^2 - 1), 1)
      rho[cc == 0] <- 0
      d[i1] <- wc_draw(length(i1), rho)
    }
    i2 <- which(env == 2L)
    if (length(i2)) d[i2] <- stats::runif(length(i2), -pi, pi)
    e <- pi - abs(d)
    sc <- fam_s2c2(abs(d), e)
    J <- jp_J(sc$s2, sc$c2, q)
    Je <- ifelse(env == 0L, -q$nw * sc$s2,
                 ifelse(env == 1L, -log1p(-q$w * sc$s2), 0))
    acc <- log(stats::runif(k)) <= J - Je
    acc[is.na(acc)] <- FALSE
    out[todo[acc]] <- d[acc]
    todo <- todo[!acc]
  }
  out
}

# Wrapped Cauchy draws as angles from mu, by the closed-form quantile.
wc_draw <- function(m, rho) {
  u <- stats::runif(m)
  side <- stats::runif(m) < 0.5
  e <- wc_family$tail_inv(u / 2, NULL, list(rho = rho))
  ifelse(side, pi - e, e - pi)
}
