# The Bessel ratio A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa) and its
# derivative, on the domain kappa >= 0, p > 0. Outside it the result is NaN
# with one warning; kappa = Inf gives the limits A = 1 and A' = 0.

# `kappa` and `p` checked and recycled to a common length, with the
# elements where both are known, those outside the domain and those at
# kappa = Inf.
ratio_args <- function(kappa, p) {
  kappa <- as_num(kappa, "kappa")
  n <- length(kappa)
  p <- rep_len(as_num_recycled(p, "p", n, "kappa"), n)
  known <- !is.na(kappa) & !is.na(p)
  bad <- known & (kappa < 0 | p <= 0 | is.infinite(p))
  list(kappa = kappa, p = p, n = n, known = known, bad = bad,
       inf = known & !bad & kappa == Inf)
}

bessel_ratio <- function(kappa, p = 2) {
  like <- kappa
  a <- ratio_args(kappa, p)
  kappa <- a$kappa
  p <- a$p
  ok <- !a$bad & !a$inf
  out <- rep_len(NA_real_, a$n)
  out[ok] <- .Call(A_PCF, kappa[ok], p[ok])
  out[is.nan(kappa) | is.nan(p)] <- NaN
  out[a$inf] <- 1
  out[a$bad] <- NaN
  nan_with_warning(keep_shape(out, like), a$bad | ok & is.nan(out) & a$known)
}

# With `A` missing (or NA for an element) the derivative is evaluated to full
# accuracy on its own; with `A` given, by the identity
# A' = 1 - A^2 - (p - 1) A / kappa at that A (above kappa = 1e-6; the power
# series below it).
bessel_ratio_deriv <- function(kappa, p = 2, A) {
  like <- kappa
  a <- ratio_args(kappa, p)
  kappa <- a$kappa
  p <- a$p
  n <- a$n
  ok <- a$known & !a$bad & !a$inf
  out <- rep_len(NA_real_, n)
  exact <- ok
  if (!missing(A)) {
    A <- rep_len(as_num_recycled(A, "A", n, "kappa"), n)
    given <- ok & !is.na(A)
    out[given] <- .Call(Aprime_PCF, kappa[given], p[given], A[given])
    exact <- ok & !given
  }
  out[exact] <- aprime_exact(kappa[exact], p[exact])
  out[is.nan(kappa) | is.nan(p)] <- NaN
  out[a$inf] <- 0
  out[a$bad] <- NaN
  nan_with_warning(keep_shape(out, like), a$bad)
}
