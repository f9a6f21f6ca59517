# Far-tail references for Rayleigh's test at n = 5, by a second method: the
# recursion over the number of unit vectors,
#   G_n(r) = P(R_n > r) = int_{r-1}^{n-1} G_{n-1}(rho) dh(rho, r)/drho drho
# (r > 1, near the top), h(rho, r) = P(|rho + e^{i theta}| > r) =
# acos((r^2 - rho^2 - 1) / (2 rho)) / pi, from the closed form G_2(r) =
# (2 / pi) acos(r / 2), with nested adaptive quadrature (the substitution
# rho = r - 1 + s^2 takes out the inverse square root at the lower end).
# There the Kluyver integral of tools/make_uniformity_reference.py is left
# with an absolute error of about 1e-11 by mpmath's period-by-period
# summation, larger than the tail itself. The recursion agrees with the
# Kluyver integral to 3e-8 at n = 3 and 2e-9 at n = 4, 2.5e-7 at n = 5 (r =
# 4.9).
#
#   R_LIBS=<lib> Rscript tools/make_rayleigh_recursion_reference.R
#
# writes tests/testthat/ref/rayleigh_top.csv.
G2 <- function(r) ifelse(r >= 2, 0, 2 / pi * acos(pmin(r / 2, 1)))
Gn <- function(n, r) {
  if (n == 2) return(G2(r))
  vapply(r, function(rr) {
    a <- rr - 1
    b <- n - 1
    if (a >= b) return(0)
    f <- function(s) {
      rho <- a + s^2
      d2 <- (rho + 1 + rr) * (rr + rho - 1) * (rr - rho + 1)
      Gn(n - 1, rho) * 2 * (rr^2 + rho^2 - 1) / (rho * sqrt(pmax(d2, 0))) / pi
    }
    stats::integrate(f, 0, sqrt(b - a), rel.tol = 1e-10, abs.tol = 0,
                     subdivisions = 500L, stop.on.error = FALSE)$value
  }, 0)
}
ratio <- c(0.999962, 0.999999)
p <- vapply(5 * ratio, function(r) Gn(5, r), 0)
hex <- function(x) sprintf("%a", x)
out <- data.frame(n = 5, ratio = sprintf("%.6f", ratio), p = sprintf("%.12e", p),
                  n_hex = hex(5), ratio_hex = hex(ratio), p_hex = hex(p))
utils::write.csv(out, "tests/testthat/ref/rayleigh_top.csv", row.names = FALSE,
                 quote = FALSE)
