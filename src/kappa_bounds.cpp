// Closed-form inverse Ginv and Amos-type bounds on the inverse of the Bessel
// ratio R_nu(kappa) = I_{nu+1}(kappa) / I_nu(kappa).
//
// Functions kappa / (alpha + sqrt(kappa^2 + beta^2)) bound R_nu from below or
// above for suitable alpha, beta (Amos 1974); inverting them at R_nu = rho
// brackets the kappa that belongs to rho.
#define ONDREL_INTERNAL
#include "ondrel_api.h"
#include <cmath>

// Solution kappa of rho = kappa / (alpha + sqrt(kappa^2 + beta^2)):
//   Ginv = rho (alpha + sqrt(rho^2 alpha^2 + s beta^2)) / s,  s = 1 - rho^2.
// Only beta^2 enters.  Nothing is validated: a negative radicand gives NaN
// and rho = +-1 divides by zero.
extern "C" double _Ginv(double rho, double alpha, double beta) {
    const double s = 1 - rho * rho;
    return rho * (alpha + std::sqrt(rho * rho * alpha * alpha + s * beta * beta)) / s;
}

// The larger of Ginv(rho, nu, nu + 2) and Ginv(rho, nu + 1/2, beta).  At
// nu = 0 the second uses beta0 = 0.8660254 (sqrt(3/4) cut to seven decimals),
// whose square in double is 0.7499999934451599.  A tie or an unordered
// comparison returns the second inverse.
extern "C" double _Rinv_lower_Amos_bound(double rho, double nu) {
    const double L1 = _Ginv(rho, nu, nu + 2);
    double L2;
    if (nu == 0.0) {
        L2 = _Ginv(rho, 0.5, 0.8660254);
    } else {
        // NaN for -1.5 < nu < -0.5, where the product is negative.
        const double beta = std::sqrt((nu + 0.5) * (nu + 1.5));
        L2 = _Ginv(rho, nu + 0.5, beta);
    }
    return L1 > L2 ? L1 : L2;
}

extern "C" double _Rinv_upper_Amos_bound(double rho, double nu) {
    return _Ginv(rho, nu + 0.5, nu + 1.5);
}

extern "C" SEXP Ginv(SEXP rho, SEXP alpha, SEXP beta) {
    const double *r = REAL(rho), *a = REAL(alpha), *b = REAL(beta);
    const R_xlen_t n = Rf_length(rho);
    ondrel::check_elementwise("Ginv", "alpha", Rf_length(alpha), "rho", n, false);
    ondrel::check_elementwise("Ginv", "beta", Rf_length(beta), "rho", n, false);
    SEXP out = Rf_protect(Rf_allocVector(REALSXP, n));
    double *res = REAL(out);
    for (R_xlen_t i = 0; i < n; i++) res[i] = _Ginv(r[i], a[i], b[i]);
    Rf_unprotect(1);
    return out;
}

namespace {

// The vectorised form of a bound: element i from rho[i] and nu[i].
SEXP bound_routine(const char *name, double (*bound)(double, double), SEXP rho,
                   SEXP nu) {
    const double *r = REAL(rho), *v = REAL(nu);
    const R_xlen_t n = Rf_length(rho);
    ondrel::check_elementwise(name, "nu", Rf_length(nu), "rho", n, false);
    SEXP out = Rf_protect(Rf_allocVector(REALSXP, n));
    double *res = REAL(out);
    for (R_xlen_t i = 0; i < n; i++) res[i] = bound(r[i], v[i]);
    Rf_unprotect(1);
    return out;
}

}  // namespace

extern "C" SEXP Rinv_lower_Amos_bound(SEXP rho, SEXP nu) {
    return bound_routine("Rinv_lower_Amos_bound", _Rinv_lower_Amos_bound, rho, nu);
}

extern "C" SEXP Rinv_upper_Amos_bound(SEXP rho, SEXP nu) {
    return bound_routine("Rinv_upper_Amos_bound", _Rinv_upper_Amos_bound, rho, nu);
}
