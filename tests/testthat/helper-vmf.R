# The law of t = 1 - mu'x for a von Mises-Fisher sample, shared by
# test-vmf.R and bench/vmf.R.

e_vec <- function(p, i) replace(numeric(p), i, 1)

# t of the rows of `x`, as the half squared chord to mu (exact near the
# mode, unlike 1 - x %*% mu).
t_of <- function(x, mu) rowSums((x - rep(mu, each = nrow(x)))^2) / 2

# Distribution function, mean and variance of t, with density proportional
# to exp(-kappa t) (t (2 - t))^((p - 3)/2) on [0, 2], by the trapezoidal rule
# in s = kappa t (for kappa >= 1) or t, on a fine grid over the range that
# holds the mass.
t_law <- function(p, kappa) {
  a <- (p - 1) / 2
  scale <- if (kappa >= 1) kappa else 1
  logf <- function(s) {
    t <- s / scale
    out <- -kappa * t
    if (a != 1) out <- out + (a - 1) * (log(t) + log(2 - t))
    out
  }
  g <- seq(0, 2 * scale, length.out = 200001L)
  if (kappa >= 1) g <- seq(0, min(2 * scale, a + 60 * sqrt(a) + 200), length.out = 200001L)
  lf <- logf(g)
  top <- max(lf[is.finite(lf)])
  keep <- range(which(lf > top - 60))
  s <- seq(g[max(keep[1L] - 1L, 1L)], g[min(keep[2L] + 1L, length(g))],
           length.out = 200001L)
  f <- exp(logf(s) - top)
  f[!is.finite(f)] <- 0
  h <- diff(s)
  trap <- function(y) c(0, cumsum((y[-1L] + y[-length(y)]) / 2 * h))
  cum <- trap(f)
  z <- cum[length(cum)]
  m1 <- trap(f * s)[length(s)] / z
  m2 <- trap(f * s^2)[length(s)] / z
  list(cdf = stats::approxfun(s / scale, cum / z, yleft = 0, yright = 1),
       mean = m1 / scale, var = (m2 - m1^2) / scale^2)
}
