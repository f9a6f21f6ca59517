# The Bessel ratio A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa) and its
# derivative, on the domain kappa >= 0, p > 0. Outside it the result is NaN
# with one warning; kappa = Inf gives the limits A = 1 and A' = 0.

bessel_ratio <- function(kappa, p = 2) {
  like <- kappa
  kappa <- as_num(kappa, "kappa")
  n <- length(kappa)
  p <- rep_len(as_num_recycled(p, "p", n, "kappa"), n)
  bad <- !is.na(kappa) & !is.na(p) & (kappa < 0 | p <= 0 | is.infinite(p))
  inf <- !bad & kappa == Inf & !is.na(kappa) & !is.na(p)
  ok <- !bad & !inf
  out <- rep_len(NA_real_, n)
  out[ok] <- .Call(A_PCF, kappa[ok], p[ok])
  out[is.nan(kappa) | is.nan(p)] <- NaN
  out[inf] <- 1
  out[bad] <- NaN
  nan_with_warning(keep_shape(out, like), bad | ok & is.nan(out) &
                !is.na(kappa) & !is.na(p))
}

# With `A` missing (or NA for an element) the derivative is evaluated to full
# accuracy on its own; with `A` given, by the identity
# A' = 1 - A^2 - (p - 1) A / kappa at that A (above kappa = 1e-6; the power
# series below it).
bessel_ratio_deriv <- function(kappa, p = 2, A) {
  like <- kappa
  kappa <- as_num(kappa, "kappa")
  n <- length(kappa)
  p <- rep_len(as_num_recycled(p, "p", n, "kappa"), n)
  bad <- !is.na(kappa) & !is.na(p) & (kappa < 0 | p <= 0 | is.infinite(p))
  inf <- !bad & kappa == Inf & !is.na(kappa) & !is.na(p)
  ok <- !bad & !inf & !is.na(kappa) & !is.na(p)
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
  out[inf] <- 0
  out[bad] <- NaN
  nan_with_warning(keep_shape(out, like), bad)
}
