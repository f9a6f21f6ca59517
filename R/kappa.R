ginv <- function(rho, alpha, beta) {
  rho <- as_num(rho, "rho")
  n <- length(rho)
  alpha <- rep_len(as_num_recycled(alpha, "alpha", n, "rho"), n)
  beta <- rep_len(as_num_recycled(beta, "beta", n, "rho"), n)
  .Call(Ginv, rho, alpha, beta)
}

kappa_bounds <- function(rho, nu = 0) {
  rho <- as_num(rho, "rho")
  n <- length(rho)
  nu <- rep_len(as_num_recycled(nu, "nu", n, "rho"), n)
  cbind(lower = .Call(Rinv_lower_Amos_bound, rho, nu),
        upper = .Call(Rinv_upper_Amos_bound, rho, nu))
}

kappa_mle <- function(rho, maxit = 100L) {
  rho <- as_num(rho, "rho")
  maxit <- as_count(maxit, "maxit")
  .Call(solve_kappa_Newton_Fourier, rho, maxit)
}
