# Special functions shared by the distribution functions, the fits and the
# regression. Internal: not exported. Every function is vectorised over
# arguments of equal length (the callers recycle) and assumes arguments in
# its domain (the callers check).

# log(e^-x I_nu(x)) for x >= 0, nu >= 0: the log of the exponentially scaled
# modified Bessel function of the first kind.
log_bessel_i <- function(x, nu) {
  log(besselI(x, nu, expon.scaled = TRUE))
}

# A_p'(kappa), the derivative of I_{p/2}(kappa) / I_{p/2-1}(kappa), for
# kappa >= 0 and p > 0 (both finite).
aprime_exact <- function(kappa, p) {
  .Call(Aprime_PCF, kappa, p, NA_real_)
}
