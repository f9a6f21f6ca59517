# Accuracy and speed of the internal Bessel functions log_bessel_i() and
# log_vmf_norm().
#
#   R_LIBS=<library with ondrel> Rscript bench/bessel_functions.R
#
# Accuracy: the largest error (relative, absolute where the value is below 1)
# against the 50-digit tables of tools/make_logbessel_reference.py, by band
# of order and argument, next to log(besselI(x, nu, expon.scaled = TRUE)).
# Speed: nanoseconds per element at order 0 (the von Mises density) against
# besselI itself, and at a large order.

lbi <- ondrel:::log_bessel_i
lvn <- ondrel:::log_vmf_norm

test_path <- function(...) file.path("tests", "testthat", ...)
source(test_path("helper-ref.R"))
err <- function(got, ref) {
  ifelse(!is.na(got) & got == ref, 0, abs(got - ref) / pmax(1, abs(ref)))
}
band <- function(v, brk) cut(v, brk, right = FALSE, include.lowest = TRUE)
fmt <- function(e) formatC(e, format = "e", digits = 1)

cat("== log_bessel_i: max error by band (NaN/Inf from besselI shown as Inf)\n")
ref <- read_ref("log_bessel_i.csv")
ref$ours <- err(lbi(ref$x, ref$nu), ref$value)
ref$host <- err(suppressWarnings(log(besselI(ref$x, ref$nu, TRUE))), ref$value)
ref$host[is.na(ref$host)] <- Inf
nub <- band(ref$nu, c(0, 1e-300, 1, 20, 1000, Inf))
xb <- band(ref$x, c(0, 1e-300, 1, 20, 1e5, 1e12, Inf))
tab <- aggregate(cbind(ours, host) ~ nub + xb, data = cbind(ref, nub, xb), FUN = max)
tab$ours <- fmt(tab$ours)
tab$host <- fmt(tab$host)
names(tab) <- c("nu in", "x in", "log_bessel_i", "log(besselI)")
print(tab, row.names = FALSE)
cat(sprintf("overall max error %.2e over %d points\n\n", max(ref$ours), nrow(ref)))

cat("== log_vmf_norm: max error by p (absolute where |log C_p| < 1)\n")
vr <- read_ref("log_vmf_norm.csv")
vr$ours <- err(lvn(vr$kappa, vr$p), vr$value)
nu <- vr$p / 2 - 1
naive <- suppressWarnings(nu * log(vr$kappa) - vr$p / 2 * log(2 * pi) -
                            log(besselI(vr$kappa, nu, TRUE)) - vr$kappa)
vr$host <- err(ifelse(vr$kappa == 0, NA, naive), vr$value)
vr$host[is.na(vr$host) & vr$kappa > 0] <- Inf
vr$pb <- cut(vr$p, c(2, 3, 3.0000000000000004, 10, 42, 1e3, 1e4, 1e5, Inf),
             right = FALSE, labels = c("[2, 3)", "3", "(3, 10)", "[10, 42)",
                                       "[42, 1e3)", "[1e3, 1e4)", "[1e4, 1e5)",
                                       "[1e5, 1e6]"))
pt <- aggregate(cbind(ours, host) ~ pb, data = vr, na.action = na.pass,
                FUN = function(e) max(e, na.rm = TRUE))
pt$ours <- fmt(pt$ours)
pt$host <- fmt(pt$host)
names(pt) <- c("p in", "log_vmf_norm", "via besselI")
print(pt, row.names = FALSE)
cat(sprintf("overall max error %.2e over %d points\n\n", max(vr$ours), nrow(vr)))

cat("== speed, ns per element (median of repeated runs; a shared machine:\n",
    "   treat ratios, not absolute times, as the figure)\n", sep = "")
ns_per <- function(f, n, reps) {
  t <- replicate(reps, system.time(f())[["elapsed"]])
  1e9 * stats::median(t) / n
}
set.seed(1)
for (n in c(1e6, 1e3)) {
  x <- stats::rexp(n) * 10
  z <- numeric(n)
  inner <- if (n >= 1e6) 1L else 2000L
  ours <- ns_per(function() for (i in seq_len(inner)) lbi(x, z), n * inner, 11L)
  host <- ns_per(function() for (i in seq_len(inner))
    log(besselI(x, 0, expon.scaled = TRUE)), n * inner, 11L)
  cat(sprintf("nu = 0, n = %g: log_bessel_i %.1f ns, log(besselI) %.1f ns, ratio %.2f\n",
              n, ours, host, ours / host))
}
# A scalar call also pays for the call of an R function; `wrap` is the
# least such function around besselI.
wrap <- function(x, nu) log(besselI(x, 0, expon.scaled = TRUE))
inner <- 1e5L
ours <- ns_per(function() for (i in seq_len(inner)) lbi(2.5, 0), inner, 5L)
host <- ns_per(function() for (i in seq_len(inner)) wrap(2.5, 0), inner, 5L)
cat(sprintf(paste("nu = 0, scalar x: log_bessel_i %.0f ns, R function around",
                  "log(besselI) %.0f ns, ratio %.2f\n"), ours, host, ours / host))
n <- 1e5
x <- stats::rexp(n) * 1e4
for (nu in c(7.3, 1000, 5e5)) {
  v <- rep(nu, n)
  cat(sprintf("nu = %g, n = %g: log_bessel_i %.0f ns per element\n", nu, n,
              ns_per(function() lbi(x, v), n, 5L)))
}
cat(sprintf("log_vmf_norm, p = 1000, n = %g: %.0f ns per element\n", n,
            ns_per(function() lvn(x, rep(1000, n)), n, 5L)))
