# Accuracy and speed of aprime_exact(), the derivative of the Bessel ratio,
# against the compiled routine (the identity 1 - A^2 - (p - 1) A / kappa).
# Accuracy against tests/testthat/ref/aprime.csv (tools/make_aprime_reference.py,
# mpmath). Run from the package root with the package installed:
#   R_LIBS=<lib> Rscript bench/aprime.R
library(ondrel)
aprime <- ondrel:::aprime_exact
routine <- function(k, p) .Call(ondrel:::Aprime_PCF, k, p, NA_real_)

raw <- utils::read.csv("tests/testthat/ref/aprime.csv", colClasses = "character")
tab <- data.frame(p = as.numeric(raw$p_hex), kappa = as.numeric(raw$kappa_hex),
                  ref = as.numeric(raw$Aprime_hex))
normal <- tab$ref >= 2^-1022
rel <- function(x) abs(x - tab$ref) / tab$ref

cat("Max relative error against mpmath (normal results; n = cases)\n")
band <- cut(tab$p, c(0, 1.5, 2, 10, 100, 1e4, 1e6), include.lowest = TRUE)
new <- rel(aprime(tab$kappa, tab$p))
old <- rel(routine(tab$kappa, tab$p))
# The routine's continued fraction has no bound on its work: leave out the
# kappa where it would not finish (it is meaningless there anyway).
fin <- tab$kappa <= 1e6
out <- data.frame(
  n = tapply(normal, band, sum),
  aprime_exact = tapply(new[normal], band[normal], max),
  routine_kappa_le_1e6 = tapply(old[normal & fin], band[normal & fin], max))
print(signif(out, 3))
cat(sprintf("subnormal results: %d, all within 2^-1074: %s\n", sum(!normal),
            all(abs(aprime(tab$kappa, tab$p)[!normal] - tab$ref[!normal]) <= 2^-1074)))

cat("\nSpeed at p = 2, ns per element (n = 1e4; timings are noisy on a shared machine)\n")
set.seed(1)
n <- 1e4
inputs <- list(
  "kappa in [0, 30) (series)" = runif(n, 0, 30),
  "kappa in [30, 1e3) (expansion)" = runif(n, 30, 1e3),
  "kappa = 10^U(-3, 3)" = 10^runif(n, -3, 3))
timeit <- function(f, k) {
  p <- rep(2, length(k))
  if (requireNamespace("bench", quietly = TRUE)) {
    b <- bench::mark(f(k, p), iterations = 30, check = FALSE)
    as.numeric(b$median) / length(k) * 1e9
  } else {
    reps <- 30
    system.time(for (i in seq_len(reps)) f(k, p))[["elapsed"]] / reps / length(k) * 1e9
  }
}
res <- t(vapply(inputs, function(k) {
  a <- timeit(aprime, k); r <- timeit(routine, k)
  c(aprime_exact = a, routine = r, ratio = a / r)
}, numeric(3)))
print(signif(res, 3))
