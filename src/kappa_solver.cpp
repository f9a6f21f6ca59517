// Maximum-likelihood concentration of a von Mises sample: the kappa with
// A_2(kappa) = rho, by the Newton-Fourier method.
//
// The root is bracketed by the Amos-type bounds at nu = 0.  A_2 is increasing
// and concave, so Newton steps from the lower end stay below the root, and
// steps from the upper end that use the slope taken at the lower end (which
// is at least the slope of any chord to the right of it) stay above it.  The
// bracket shrinks quadratically; the midpoint of the last bracket is
// returned.
#define ONDREL_INTERNAL
#include "ondrel_api.h"

namespace {

double newton_fourier(double rho, int maxit) {
    const double tol = ONDREL_TOL;
    double lo = _Rinv_lower_Amos_bound(rho, 0.0);
    double hi = _Rinv_upper_Amos_bound(rho, 0.0);
    if (maxit <= 0) return (lo + hi) / 2;
    double s = lo + hi;
    for (int k = 1; k <= maxit; k++) {
        const double A_lo = _A_PCF(lo, 2.0, tol);
        const double D = _Aprime_PCF(lo, 2.0, A_lo, tol);
        // For rho within about 1e-8 of 1 the double A_lo no longer resolves
        // the derivative 1 / (2 kappa^2) that the identity forms from it, and
        // D can come out as 0 or negative.  The bracket is then already
        // narrower than tol relative (the bounds differ by O(1) at kappa of
        // order 1e8), so the iteration stops instead of stepping off to
        // infinity or NaN.
        if (!(D > 0) && rho > 0 && rho < 1) break;
        lo = lo - (A_lo - rho) / D;
        const double A_hi = _A_PCF(hi, 2.0, tol);
        hi = hi - (A_hi - rho) / D;
        const double d = hi - lo;
        s = hi + lo;
        // Signed tests: any crossing stops, only a large one is reported.
        if (d < tol * s) {
            if (d < -tol * s) Rprintf("DAMN IT, no convergence!\n");
            break;
        }
    }
    return s / 2;
}

}  // namespace

extern "C" SEXP solve_kappa_Newton_Fourier(SEXP rho, SEXP maxit) {
    const double *r = REAL(rho);
    const int *m = INTEGER(maxit);
    const R_xlen_t n = Rf_length(rho);
    // maxit[0] is read only when there is an element to solve.
    if (n > 0) ondrel::check_nonempty("solve_kappa_Newton_Fourier", "maxit", Rf_length(maxit));
    SEXP out = Rf_protect(Rf_allocVector(REALSXP, n));
    double *res = REAL(out);
    for (R_xlen_t i = 0; i < n; i++) res[i] = newton_fourier(r[i], m[0]);
    Rf_unprotect(1);
    return out;
}
