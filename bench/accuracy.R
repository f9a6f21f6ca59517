# Accuracy of the Bessel-ratio kernels and the solver against the committed
# high-precision tables (written by tools/make_reference.py with mpmath).
#   Rscript bench/accuracy.R      (from the package root, ondrel installed)
suppressPackageStartupMessages(library(ondrel))

# read_ref(), rel_err() and ulp_above() of the tests.
test_path <- function(...) file.path("tests", "testthat", ...)
source(test_path("helper-ref.R"))

r <- read_ref("bessel_ratio.csv")
r <- r[r$kappa > 0, ]
eA <- rel_err(bessel_ratio(r$kappa, r$p), r$A)
eD <- abs(bessel_ratio_deriv(r$kappa, r$p) - r$Aprime)
band <- cut(log10(r$kappa), c(-7, -5, 0, 2, 3, 4, 5, 6, 7, 8, 9.1, 309),
            labels = c("<=1e-5", "(1e-5,1]", "(1,1e2]", "(1e2,1e3]", "(1e3,1e4]",
                       "(1e4,1e5]", "(1e5,1e6]", "(1e6,1e7]", "(1e7,1e8]", "(1e8,1e9]",
                       "(1e9,1e300]"))
cat(sprintf("A_p: %d points, p in {%s}\n", nrow(r), paste(unique(r$p), collapse = ", ")))
print(cbind(max_rel_err_A = tapply(eA, band, max),
            max_abs_err_Aprime = tapply(eD, band, max)), digits = 3)
cat(sprintf("max relative error of A_p overall: %.3g; values above 1: %d\n",
            max(eA), sum(bessel_ratio(r$kappa, r$p) > 1)))
cat(sprintf("max absolute error of A'_p for kappa <= 1e6: %.3g\n",
            max(eD[r$kappa <= 1e6])))

# A_p in units in the last place over p in [1, 1e6], kappa in [1e-6, 1e300]
# (tools/make_ratio_reference.py): the reference is the rounded double A plus
# the remainder A_lo.
g <- read_ref("ratio_grid.csv")
eU <- abs((bessel_ratio(g$kappa, g$p) - g$A) - g$A_lo) / ulp_above(g$A)
pband <- cut(g$p, c(0, 2.5, 10, 99.99, 1e3, 1e4, 1e5, 1e6),
             labels = c("[1,2.5]", "(2.5,10]", "(10,100)", "[100,1e3]",
                        "(1e3,1e4]", "(1e4,1e5]", "(1e5,1e6]"))
cat(sprintf("\nA_p in ulp: %d points, kappa in [1e-6, 1e300], p in [1, 1e6] (goal: <= 1 for p <= 10, <= 2 above)\n",
            nrow(g)))
# kappa = 1e-6 itself takes the three-term power series, whose constants are
# fixed; the second column leaves it out.
above <- g$kappa > 1e-6
print(cbind(points = table(pband), max_ulp_err = tapply(eU, pband, max),
            above_1e_6 = tapply(eU[above], pband[above], max)), digits = 3)

k <- read_ref("kappa_roots.csv")
out <- capture.output(est <- kappa_mle(k$rho))
eK <- rel_err(est, k$kappa)
rng <- cut(k$rho, c(0, 1e-6, 0.5, 1 - 1e-4, 1 - 1e-6, 1), include.lowest = TRUE,
           labels = c("[1e-300,1e-6]", "(1e-6,0.5]", "(0.5,1-1e-4]", "(1-1e-4,1-1e-6]",
                      "(1-1e-6,1-1e-9]"))
cat(sprintf("\nsolver: %d reference roots, rho from %.3g to 1 - %.3g; console lines: %d\n",
            nrow(k), min(k$rho), 1 - max(k$rho), length(out)))
print(cbind(max_rel_err = tapply(eK, rng, max)), digits = 3)
