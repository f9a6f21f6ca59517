// Closed-form inverse Ginv and Amos-type bounds on the inverse of the Bessel
// ratio R_nu(kappa) = I_{nu+1}(kappa) / I_nu(kappa).
//
// Functions kappa / (alpha + sqrt(kappa^2 + beta^2)) bound R_nu from below or
// above for suitable alpha, beta (Amos 1974); inverting them at R_nu = rho
// brackets the kappa that belongs to rho.
#define ONDREL_INTERNAL
#include "ondrel_api.h"
#include "double_double.h"
#include <algorithm>
#include <cmath>

namespace {

// Products of double-double numbers (double_double.h) here take their exact
// error term from std::fma whatever the target: Ginv accepts rho of any size,
// and Dekker's splitting overflows for factors above about 2^996.
inline dd two_prod(double a, double b) {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

inline dd dd_mul(dd a, dd b) {
    const dd p = two_prod(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline dd dd_mul(dd a, double b) {
    const dd p = two_prod(a.hi, b);
    return quick_two_sum(p.hi, p.lo + a.lo * b);
}

// a / b for b.hi != 0: the quotient of the leading parts, corrected once.
inline dd dd_div(dd a, dd b) {
    const double q1 = a.hi / b.hi;
    const dd p = dd_mul(b, q1);
    const dd r = a - p;
    return quick_two_sum(q1, r.hi / b.hi);
}

// Square root of a >= 0 by one Newton step from the double root; NaN for
// a < 0.
inline dd dd_sqrt(dd a) {
    if (a.hi == 0.0) return {0.0, 0.0};
    const double h = std::sqrt(a.hi);  // NaN for a.hi < 0
    const double e = std::fma(-h, h, a.hi) + a.lo;
    return quick_two_sum(h, e / (2.0 * h));
}

// Ginv as written, in double arithmetic: used where an input is not a
// finite number or rho is 0, so that infinities, NaNs and signed zeros give
// what the formula gives.
double ginv_plain(double rho, double alpha, double beta) {
    const double s = (1 - rho) * (1 + rho);
    return rho * (alpha + std::sqrt(rho * rho * alpha * alpha + s * beta * beta)) / s;
}

}  // namespace

// Solution kappa of rho = kappa / (alpha + sqrt(kappa^2 + beta^2)):
//   Ginv = rho (alpha + sqrt(rho^2 alpha^2 + s beta^2)) / s,  s = 1 - rho^2.
// Only beta^2 enters, as the double beta * beta.  Nothing is validated: a
// negative radicand gives NaN and rho = +-1 divides by zero.
//
// s is formed as (1 - rho)(1 + rho), equal to 1 - rho^2 in exact arithmetic
// but free of the cancellation of 1 - rho^2 near rho = 1, and the rest is
// carried in double-double and rounded once, so for 0 <= rho < 1 and
// alpha >= 0, where nothing cancels, the result is within about half a unit
// in the last place of the formula at the double inputs (beta^2 rounded as
// said).  Elsewhere (alpha < 0, |rho| > 1) the formula itself cancels and
// the rounding of beta^2 can dominate.  alpha and beta are first scaled by a
// power of 2 that brings the larger to [1, 2), so no square overflows and
// the result is finite wherever the exact value is (e.g.
// Ginv(0.5, 1e300, 1e300) = 1.33e300); with beta = 0 the root of
// (rho alpha)^2 is taken as |rho alpha|, which cannot underflow.
extern "C" double _Ginv(double rho, double alpha, double beta) {
    if (!(std::isfinite(rho) && std::isfinite(alpha) && std::isfinite(beta)) ||
        rho == 0.0)
        return ginv_plain(rho, alpha, beta);
    const double m = std::max(std::fabs(alpha), std::fabs(beta));
    const int k = m > 0.0 ? std::ilogb(m) : 0;
    const double a = std::scalbn(alpha, -k), b = std::scalbn(beta, -k);
    const double b2 = b * b;  // beta^2, rounded as in the plain formula

    const dd s = dd_mul(two_sum(1.0, -rho), two_sum(1.0, rho));
    const dd ra = two_prod(rho, a);
    const dd rad = dd_mul(ra, ra) + dd_mul(s, b2);
    const dd root = b2 == 0.0 ? (ra.hi < 0 ? dd{-ra.hi, -ra.lo} : ra) : dd_sqrt(rad);
    const dd num = dd_mul(root + dd(a), rho);
    // rho = +-1 (s = 0): Inf or NaN as in the plain formula.
    if (s.hi == 0.0 || !std::isfinite(num.hi)) return std::scalbn(num.hi / s.hi, k);
    const dd q = dd_div(num, s);
    return std::scalbn(q.hi + q.lo, k);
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
