// Public native interface of the ondrel shared library.
//
// The scalar kernels are plain functions of doubles, safe to call from any
// thread; the routines take and return R objects and are called from R
// through .Call.  Everything declared here is exported from the shared
// library under exactly these unmangled names; everything else is hidden.
#ifndef ONDREL_API_H
#define ONDREL_API_H

#include <R.h>
#include <Rinternals.h>
#include <R_ext/Visibility.h>

#ifdef __cplusplus
extern "C" {
#endif

// Small-argument threshold of the Bessel-ratio kernels, passed by every
// routine that calls them.
#define ONDREL_TOL 1e-6

// ---- scalar kernels -------------------------------------------------------

// I_nu(x) / I_{nu-1}(x) by the Perron continued fraction; `spare` is unused.
attribute_visible double _mycfP(double x, double nu, double spare, double tol);
// A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa).
attribute_visible double _A_PCF(double kappa, double p, double tol);
// d/dkappa A_p(kappa); a NaN `A` asks for A_p(kappa) to be computed.
attribute_visible double _Aprime_PCF(double kappa, double p, double A, double tol);
// The kappa >= 0 solving rho = kappa / (alpha + sqrt(kappa^2 + beta^2)).
attribute_visible double _Ginv(double rho, double alpha, double beta);
// Amos-type lower and upper bounds on the inverse of I_{nu+1}/I_nu at rho.
attribute_visible double _Rinv_lower_Amos_bound(double rho, double nu);
attribute_visible double _Rinv_upper_Amos_bound(double rho, double nu);

// ---- .Call routines -------------------------------------------------------

attribute_visible SEXP Ginv(SEXP rho, SEXP alpha, SEXP beta);
attribute_visible SEXP Rinv_lower_Amos_bound(SEXP rho, SEXP nu);
attribute_visible SEXP Rinv_upper_Amos_bound(SEXP rho, SEXP nu);
attribute_visible SEXP A_PCF(SEXP kappa, SEXP p);
attribute_visible SEXP Aprime_PCF(SEXP kappa, SEXP p, SEXP A);
attribute_visible SEXP solve_kappa_Newton_Fourier(SEXP rho, SEXP maxit);
attribute_visible SEXP circ_density(SEXP y, SEXP par, SEXP aux, SEXP log_,
                                    SEXP sum, SEXP ncores);
attribute_visible SEXP circ_score(SEXP y, SEXP par, SEXP aux, SEXP sum,
                                  SEXP ncores);

attribute_visible void R_init_ondrel(DllInfo *dll);

#ifdef __cplusplus
}
#endif

#if defined(ONDREL_INTERNAL) && defined(__cplusplus)
// Internal helpers shared by the library's files (hidden, not exported).
// Length checks of the routines are made before anything is allocated, so
// that a short vector passed straight to .Call is an R error rather than a
// read past its end.  Rf_error does not return.
namespace ondrel {

// A per-element argument: at least `n` elements, or exactly one where the
// routine recycles it.
inline void check_elementwise(const char *routine, const char *arg,
                              R_xlen_t len, const char *first, R_xlen_t n,
                              bool recycled) {
    if (len >= n || (recycled && len == 1)) return;
    if (recycled)
        Rf_error("%s: `%s` has length %lld but must have length 1 or at least "
                 "the length of `%s` (%lld)",
                 routine, arg, (long long) len, first, (long long) n);
    Rf_error("%s: `%s` has length %lld but must be at least as long as `%s` "
             "(%lld)",
             routine, arg, (long long) len, first, (long long) n);
}

// A vector of which element 0 is read.
inline void check_nonempty(const char *routine, const char *arg, R_xlen_t len) {
    if (len < 1) Rf_error("%s: `%s` must have at least one element", routine, arg);
}

// Tails of Hankel's large-argument expansion e^-x sqrt(2 pi x) I_mu(x) =
// 1 + c_mu: c_{nu-1} and c_nu - c_{nu-1} (bessel_ratio.cpp).
void hankel_sums(double x, double nu, double *c_below, double *c_diff);

}  // namespace ondrel
#endif

#endif
