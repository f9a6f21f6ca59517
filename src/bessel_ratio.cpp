// The Bessel-function ratio A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa)
// and its derivative.
#include "ondrel_api.h"
#include <cmath>

namespace {

// Perron's continued fraction for I_nu(x) / I_{nu-1}(x), summed as a series
// S = t_0 + t_1 + ... with t_0 = x / (2 nu) and t_k = t_{k-1} r_k,
//   r_k = -(1 + r_{k-1}) q / ((1 + r_{k-1}) q + e_k),  r_0 = 0,
//   q = x^2 / 4,  e_k = (nu + k - 1)(nu + k).
// The loop runs while |t_k| > tol * 0, i.e. until a term is exactly zero
// (or NaN).  T is the working precision of the running values.
template <typename T>
double perron(double x, double nu, double tol) {
    const T h = T(tol * 0.0);
    T q = T(x) * T(x) / T(4);
    T f = T(2) * T(nu);
    T t = T(x) / f;
    T e = T(nu) * (T(nu) - T(1));
    T S = t;
    if (!(std::fabs(t) > h)) return double(S);
    T r = 0;
    do {
        e += f;
        f += T(2);
        T w = (r + T(1)) * q;
        r = -w / (w + e);
        t *= r;
        S += t;
    } while (std::fabs(t) > h);
    return double(S);
}

}  // namespace

extern "C" double _mycfP(double x, double nu, double spare, double tol) {
    (void) spare;
    return perron<double>(x, nu, tol);
}

extern "C" double _A_PCF(double kappa, double p, double tol) {
    if (p == 2.0) {
        if (kappa > tol) return perron<double>(kappa, 1.0, tol);
        const double k2 = kappa * kappa;
        return kappa / 2 - kappa * k2 / 16 + 2 * kappa * k2 * k2 / 192;
    }
    if (kappa > tol) return perron<double>(kappa, p / 2, tol);
    const double k2 = kappa * kappa;
    return kappa / p - kappa * k2 / (p * p * (p + 2)) +
           2 * kappa * k2 * k2 / ((p + 2) * p * p * p * (p + 4));
}

extern "C" double _Aprime_PCF(double kappa, double p, double A, double tol) {
    if (kappa > tol) {
        if (std::isnan(A)) A = _A_PCF(kappa, p, tol);
        if (p == 2.0) return (1 - A * A) - A / kappa;
        return (1 - A * A) - (p - 1) * A / kappa;
    }
    const double k2 = kappa * kappa;
    if (p == 2.0) return 0.5 - 0.1875 * k2 + 0.05208333 * k2 * k2;
    return 1 / p - 3 * k2 / (p * p * (p + 2)) +
           10 * k2 * k2 / ((p + 2) * p * p * p * (p + 4));
}

extern "C" SEXP A_PCF(SEXP kappa, SEXP p) {
    const double *k = REAL(kappa), *pp = REAL(p);
    const R_xlen_t n = Rf_length(kappa), np = Rf_length(p);
    SEXP out = Rf_protect(Rf_allocVector(REALSXP, n));
    double *res = REAL(out);
    for (R_xlen_t i = 0; i < n; i++)
        res[i] = _A_PCF(k[i], pp[np == 1 ? 0 : i], ONDREL_TOL);
    Rf_unprotect(1);
    return out;
}

extern "C" SEXP Aprime_PCF(SEXP kappa, SEXP p, SEXP A) {
    const double *k = REAL(kappa), *pp = REAL(p), *a = REAL(A);
    const R_xlen_t n = Rf_length(kappa), np = Rf_length(p), na = Rf_length(A);
    SEXP out = Rf_protect(Rf_allocVector(REALSXP, n));
    double *res = REAL(out);
    for (R_xlen_t i = 0; i < n; i++)
        res[i] = _Aprime_PCF(k[i], pp[np == 1 ? 0 : i], a[na == 1 ? 0 : i],
                             ONDREL_TOL);
    Rf_unprotect(1);
    return out;
}
