# Special functions shared by the distribution functions, the fits and the
# regression. Internal: not exported. Every function is vectorised over
# arguments of equal length (the callers recycle) and assumes arguments in
# its domain (the callers check).

# log(e^-x I_nu(x)) for x >= 0, nu >= 0: the log of the exponentially scaled
# modified Bessel function of the first kind.
log_bessel_i <- function(x, nu) {
  log(besselI(x, nu, expon.scaled = TRUE))
}

# A_p'(kappa), the derivative of A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa),
# for kappa >= 0 (+Inf gives 0) and p > 0 finite. No formula of the form
# 1 - A^2 - (p - 1) A / kappa is used: it cancels catastrophically for large
# kappa. Two representations without cancellation instead:
#
# * Power series (kappa < 30 and p < 80). With nu = p/2 - 1, y = kappa^2/4,
#   I_nu(kappa)^2 = (kappa/2)^(2 nu) sum_k a_k y^k with
#     a_k = Gamma(2nu+2k+1) / (k! Gamma(2nu+k+1) Gamma(nu+k+1)^2)
#   (the Cauchy product of the two series of I_nu, summed by Vandermonde), and
#   I_nu^2 - I_{nu+1}^2 - (2nu+1)/kappa I_nu I_{nu+1} has the same expansion
#   with a_k multiplied by w_k = (2nu+1) / (2 (nu+k+1) (2nu+k+1)) (w_0 = 1/p).
#   Since A' = 1 - A^2 - (2nu+1) A/kappa, A' is the weighted mean
#   sum a_k w_k y^k / sum a_k y^k of positive weights: no cancellation for
#   p >= 1 (at p = 1 only w_0 = 1 is non-zero and A' = sech^2 kappa). The
#   terms peak near k = kappa; how many are summed comes from a bound on
#   the tail (terms_needed below), at most about kappa + 7 sqrt(kappa) + 10.
#   a_k y^k stays below e^(2 kappa), far from overflow.
#
# * Uniform expansion (otherwise). With mu = (p - 1)/2, the ratio R = A_p
#   solves the Riccati equation R' = 1 - R^2 - 2 mu R / kappa. Put
#   s = sqrt(mu^2 + kappa^2), t = mu/s (the variable t of DLMF 10.41) and
#   u = sqrt(1 - t^2), so that d/dkappa = -(t^2 u / mu) d/dt. The formal
#   solution R = sum_k mu^-k u q_k(t), q_0 = 1/(1 + t), is found order by
#   order: with q_k = P_k/(1 + t),
#     P_0 = 1,
#     P_k = (t^2 ((1 - t^2) P_{k-1}' - P_{k-1})
#            - (1 - t) sum_{i=1}^{k-1} P_i P_{k-i}) / 2,
#   and differentiating term by term gives
#     A' = t^2/(mu (1 + t)) sum_k mu^-k H_k(t),  H_k = P_k - (1 - t^2) P_k',
#   where H_k is a polynomial divisible by t^k. Writing H_k = t^k G_k(t),
#     A' = (t/s)/(1 + t) sum_k s^-k G_k(t),   G_0 = 1,
#   which holds for every mu (also mu <= 0) and is an expansion in 1/s: in
#   1/mu uniformly in kappa when mu is large (it is the Debye expansion of
#   the ratio), in 1/kappa when kappa is large (Hankel's expansion). Terms
#   are taken up to k = 30 or until a bound on them falls below 2^-60;
#   where the expansion is used (s >= 30) the truncation error, measured
#   against mpmath, stays below 2e-17. For kappa >= 30 the exponentially
#   small part that the formal series misses is added as
#   cos(pi mu) sech^2(kappa): exact at p = 1, where the algebraic part
#   vanishes, and right to leading order at p = 3 (-csch^2 kappa, from
#   A_3 = coth(kappa) - 1/kappa). It matters only for p within about 1e-6
#   of 1, where the algebraic part (p - 1)/(2 kappa^2) is not large
#   against it and the p = 1 value is right to O(p - 1); elsewhere it is
#   below 1e-16 of the result (below 1e-20 once |p - 1| > 0.01).
#
# The leading factor t/s = mu/s^2 underflows to 0 only where A' itself is
# below the smallest double.
aprime_exact <- local({
  # Coefficients of G_k (ascending powers of t), k = 0, ..., kmax, bounds of
  # |G_k(t)| for |t| up to each point of tau_grid, and from them the log(s)
  # beyond which k terms suffice; built on first use.
  kmax <- 30L
  coefs <- NULL
  bounds <- NULL
  thresholds <- NULL
  tau_grid <- c(2^-(20:1), 0.75, 1)

  poly_mul <- function(a, b) {
    out <- numeric(length(a) + length(b) - 1L)
    for (i in seq_along(a)) {
      j <- i - 1L + seq_along(b)
      out[j] <- out[j] + a[i] * b
    }
    out
  }
  poly_add <- function(a, b) {
    n <- max(length(a), length(b))
    c(a, numeric(n - length(a))) + c(b, numeric(n - length(b)))
  }
  poly_deriv <- function(a) {
    if (length(a) < 2L) 0 else a[-1L] * seq_len(length(a) - 1L)
  }
  build <- function() {
    P <- vector("list", kmax + 1L)
    P[[1L]] <- 1
    for (k in seq_len(kmax)) {
      prev <- P[[k]]
      d <- poly_add(poly_mul(c(1, 0, -1), poly_deriv(prev)), -prev)
      acc <- c(0, 0, d)  # t^2 ((1 - t^2) P' - P)
      if (k >= 2L) {
        conv <- 0
        for (i in seq_len(k - 1L)) {
          conv <- poly_add(conv, poly_mul(P[[i + 1L]], P[[k - i + 1L]]))
        }
        acc <- poly_add(acc, -poly_mul(c(1, -1), conv))
      }
      P[[k + 1L]] <- acc / 2
    }
    G <- lapply(seq_len(kmax + 1L) - 1L, function(k) {
      Pk <- P[[k + 1L]]
      H <- poly_add(Pk, -poly_mul(c(1, 0, -1), poly_deriv(Pk)))
      H <- H[(k + 1L):length(H)]
      # Trailing zeros (the degree of H_k is 3k) are dropped.
      H[seq_len(max(which(H != 0), 1L))]
    })
    coefs <<- G
    # log of sum_j |c_kj| tau^j, a bound of |G_k(t)| for 0 <= |t| <= tau,
    # on a grid of tau (rows k = 1..kmax, columns tau_grid).
    bounds <<- vapply(tau_grid, function(tau) {
      vapply(G[-1L], function(g) log(sum(abs(g) * tau^(seq_along(g) - 1L))), 0)
    }, numeric(kmax))
    thresholds <<- apply((bounds + 60 * log(2)) / seq_len(kmax), 2L, cummin)
  }

  horner <- function(cf, x) {
    v <- cf[length(cf)]
    for (j in rev(seq_len(length(cf) - 1L))) v <- v * x + cf[j]
    v
  }

  # Terms needed by the series: past the peak the ratio of consecutive
  # terms is at most kappa^2 / (k (k - 1/2)) for p >= 1, so once the product
  # of these ratios from the peak (k = kappa) falls below 2^-64 the rest no
  # longer changes the sums. Tabulated on a grid of kappa (taking the upper
  # end of each cell, which needs the most terms).
  kappa_grid <- c(0, 2^-(30:1), seq(1.25, 30, by = 0.25))
  terms_needed <- vapply(kappa_grid, function(x) {
    if (x == 0) return(1L)
    lr <- 0
    k <- 0
    repeat {
      k <- k + 1
      if (k > x) lr <- lr + log(x^2 / (k * (k - 0.5)))
      if (k > x + 1 && lr < -64 * log(2)) return(as.integer(k))
    }
  }, 0L)

  series <- function(kappa, p) {
    # With p the same for every element the coefficients are scalars.
    nu <- if (all(p == p[1L])) p[1L] / 2 - 1 else p / 2 - 1
    y <- kappa^2 / 4
    need <- terms_needed[findInterval(kappa, kappa_grid, left.open = TRUE) + 1L]
    ord <- order(need, decreasing = TRUE)
    need <- need[ord]
    y <- y[ord]
    if (length(nu) > 1L) nu <- nu[ord]
    a <- rep(1, length(y))
    num <- rep(1, length(y)) / (2 * nu + 2)
    den <- a
    start <- 1L
    # count[k]: the number of elements that need k terms or more.
    count <- rev(cumsum(rev(tabulate(need, nbins = need[1L]))))
    for (k in seq_len(need[1L])) {
      # Elements that need fewer terms keep their sums: only the first m
      # (sorted by need) are updated.
      m <- count[k]
      if (m < length(y) %/% 2L) {
        j <- seq_len(m)
        y <- y[j]; a <- a[j]
        if (length(nu) > 1L) nu <- nu[j]
        keep_num <- num; keep_den <- den
        num <- num[j]; den <- den[j]
        fin <- seq.int(m + 1L, length(keep_num))
        done_num <- c(keep_num[fin], if (start > 1L) done_num)
        done_den <- c(keep_den[fin], if (start > 1L) done_den)
        start <- 2L
      }
      # a_k / a_{k-1}; (2nu+2k-1)/(2nu+k) is 1 at k = 1, where both vanish
      # at p = 1.
      f <- if (k == 1) 1 else (2 * nu + 2 * k - 1) / (2 * nu + k)
      a <- a * (y * ((2 * nu + 2 * k) * f / (k * (nu + k)^2)))
      num <- num + a * ((2 * nu + 1) / (2 * (nu + k + 1) * (2 * nu + k + 1)))
      den <- den + a
    }
    if (start > 1L) {
      num <- c(num, done_num)
      den <- c(den, done_den)
    }
    out <- numeric(length(num))
    out[ord] <- num / den
    out
  }

  uniform <- function(kappa, p) {
    if (is.null(coefs)) build()
    mu <- (p - 1) / 2
    am <- abs(mu)
    s <- ifelse(kappa >= am, kappa * sqrt(1 + (am / kappa)^2),
                am * sqrt(1 + (kappa / am)^2))
    t <- mu / s
    # Number of terms per element: the first k whose bound on
    # |s^-k G_k(t)| is below 2^-60, at most kmax.
    # The bound at k is small when log(s) > L_k = (log bound_k + 60 log 2)/k,
    # so the first such k is one more than the number of running minima
    # of L that are >= log(s) (one column of thresholds per grid point).
    col <- findInterval(abs(t), tau_grid, left.open = TRUE) + 1L
    ls <- log(s)
    need <- integer(length(s))
    for (cl in unique(col)) {
      i <- which(col == cl)
      need[i] <- findInterval(-ls[i], -thresholds[, cl]) + 1L
    }
    need <- pmin(need, kmax)
    ord <- order(need, decreasing = TRUE)
    need <- need[ord]; tt <- t[ord]; is <- 1 / s[ord]
    # Over the first m elements (those still summing): the largest |t| (as
    # its grid point) and the smallest s, which bound the terms of G_k
    # that can still matter.
    tau_max <- tau_grid[cummax(col[ord])]
    s_min <- cummin(s[ord])
    count <- rev(cumsum(rev(tabulate(need, nbins = kmax))))
    sum <- rep(1, length(tt))
    pw <- rep(1, length(tt))
    for (k in seq_len(if (length(need)) need[1L] else 0L)) {
      m <- count[k]
      j <- seq_len(m)
      # Drop the powers t^i of G_k whose total is below 2^-64 s^k: for
      # small t (large kappa against p) a few suffice.
      cf <- coefs[[k + 1L]]
      tail <- rev(cumsum(rev(abs(cf) * tau_max[m]^(seq_along(cf) - 1L))))
      deg <- sum(tail * s_min[m]^-k >= 2^-64)
      pw[j] <- pw[j] * is[j]
      sum[j] <- sum[j] + pw[j] * horner(cf[seq_len(max(deg, 1L))], tt[j])
    }
    val <- numeric(length(tt))
    val[ord] <- (tt / s[ord]) / (1 + tt) * sum
    # The exponentially small part, only where it is below 4 e^-60 of the
    # algebraic part's scale (elsewhere the order is large and it is e^-2mu
    # smaller still).
    big <- kappa >= 30
    # 4 e^-2kappa / (1 + e^-2kappa)^2 = sech^2 kappa, with e^-kappa squared
    # last so that a subnormal result is rounded once.
    e <- exp(-kappa[big])
    val[big] <- val[big] + cospi(mu[big]) * ((4 * e) * e / (1 + e * e)^2)
    val
  }

  function(kappa, p) {
    kappa <- abs(kappa)
    if (length(p) != length(kappa)) p <- rep_len(p, length(kappa))
    out <- kappa + p  # NA and NaN propagate
    ok <- !is.na(out)
    ser <- ok & kappa < 30 & p < 80
    uni <- ok & !ser
    if (any(ser)) out[ser] <- series(kappa[ser], p[ser])
    if (any(uni)) out[uni] <- uniform(kappa[uni], p[uni])
    out
  }
})
