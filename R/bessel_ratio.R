bessel_ratio <- function(kappa, p = 2) {
  kappa <- as_num(kappa, "kappa")
  p <- as_num_recycled(p, "p", length(kappa), "kappa")
  .Call(A_PCF, kappa, p)
}

bessel_ratio_deriv <- function(kappa, p = 2, A = NA) {
  kappa <- as_num(kappa, "kappa")
  p <- as_num_recycled(p, "p", length(kappa), "kappa")
  A <- as_num_recycled(A, "A", length(kappa), "kappa")
  .Call(Aprime_PCF, kappa, p, A)
}
