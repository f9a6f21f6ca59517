/*
 * ondrel.h: the scalar kernels of the ondrel package, for the native code of
 * other packages.
 *
 * Use: in the other package's DESCRIPTION put `LinkingTo: ondrel` and
 * `Imports: ondrel` (nothing needs to be imported in its NAMESPACE); then
 *
 *     #include <ondrel.h>
 *     double a = _A_PCF(kappa, 2.0, 1e-6);
 *
 * calls ondrel's own kernel.  Each accessor below fetches its kernel once,
 * on its first call, by looking its exported name up in ondrel's shared
 * library through R (R_FindSymbol, which ondrel's dynamic symbol lookup
 * serves); nothing is linked against that library.  If ondrel is not loaded
 * yet, that first call loads its namespace (loadNamespace("ondrel"), which
 * loads the shared library), as R_GetCCallable does for registered
 * callables.  The first call evaluates R code, so make it on R's main
 * thread (for instance call ondrel_load_kernels() from the package's R_init_
 * function, or before a parallel region); afterwards the kernels are plain
 * functions of doubles, safe to call from any thread.
 *
 * The last argument `tol` of the Bessel-ratio kernels is their
 * small-argument threshold; ondrel's own routines pass 1e-6.
 */
#ifndef ONDREL_H
#define ONDREL_H

#include <Rinternals.h>
#include <R_ext/Error.h>
#include <R_ext/Rdynload.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef double (*ondrel_fn2)(double, double);
typedef double (*ondrel_fn3)(double, double, double);
typedef double (*ondrel_fn4)(double, double, double, double);
/* A function pointer of no particular type, cast to the kernel's own type
 * (casts through this type raise no -Wcast-function-type warning). */
typedef void (*ondrel_any_fn)(void);

/* The kernel exported by ondrel's shared library under `name`, loading
 * ondrel's namespace first if the library is not loaded; an R error if
 * neither finds it.  Runs R code: call it on R's main thread only. */
static inline ondrel_any_fn ondrel_kernel(const char *name) {
    DL_FUNC fn = R_FindSymbol(name, "ondrel", NULL);
    if (fn == NULL) {
        int failed = 0;
        SEXP pkg = Rf_protect(Rf_mkString("ondrel"));
        SEXP call = Rf_protect(Rf_lang2(Rf_install("loadNamespace"), pkg));
        /* A failure is reported by R (e.g. "there is no package called
         * 'ondrel'") and then below. */
        (void) R_tryEval(call, R_GlobalEnv, &failed);
        Rf_unprotect(2);
        if (!failed) fn = R_FindSymbol(name, "ondrel", NULL);
        if (fn == NULL)
            Rf_error("ondrel's kernel %s was not found: %s", name,
                     failed ? "the namespace of ondrel could not be loaded"
                            : "ondrel's shared library does not export it");
    }
    return (ondrel_any_fn) fn;
}

/* I_nu(x) / I_{nu-1}(x), the ratio of modified Bessel functions of the
 * first kind of orders nu and nu - 1 (Perron's continued fraction); `spare`
 * is not read. */
static inline double _mycfP(double x, double nu, double spare, double tol) {
    static ondrel_fn4 fn = NULL;
    if (fn == NULL) fn = (ondrel_fn4) ondrel_kernel("_mycfP");
    return fn(x, nu, spare, tol);
}

/* A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa), the mean resultant length
 * of a von Mises-Fisher distribution in dimension p (p = 2: the circle). */
static inline double _A_PCF(double kappa, double p, double tol) {
    static ondrel_fn3 fn = NULL;
    if (fn == NULL) fn = (ondrel_fn3) ondrel_kernel("_A_PCF");
    return fn(kappa, p, tol);
}

/* A_p'(kappa), the derivative with respect to kappa, by
 * 1 - A^2 - (p - 1) A / kappa at the given A (a NaN A asks for A_p(kappa)
 * to be computed), or by the power series for kappa <= tol. */
static inline double _Aprime_PCF(double kappa, double p, double A, double tol) {
    static ondrel_fn4 fn = NULL;
    if (fn == NULL) fn = (ondrel_fn4) ondrel_kernel("_Aprime_PCF");
    return fn(kappa, p, A, tol);
}

/* The kappa >= 0 solving rho = kappa / (alpha + sqrt(kappa^2 + beta^2)). */
static inline double _Ginv(double rho, double alpha, double beta) {
    static ondrel_fn3 fn = NULL;
    if (fn == NULL) fn = (ondrel_fn3) ondrel_kernel("_Ginv");
    return fn(rho, alpha, beta);
}

/* Amos-type lower bound on the kappa with I_{nu+1}(kappa) / I_nu(kappa) = rho. */
static inline double _Rinv_lower_Amos_bound(double rho, double nu) {
    static ondrel_fn2 fn = NULL;
    if (fn == NULL)
        fn = (ondrel_fn2) ondrel_kernel("_Rinv_lower_Amos_bound");
    return fn(rho, nu);
}

/* Amos-type upper bound on the kappa with I_{nu+1}(kappa) / I_nu(kappa) = rho. */
static inline double _Rinv_upper_Amos_bound(double rho, double nu) {
    static ondrel_fn2 fn = NULL;
    if (fn == NULL)
        fn = (ondrel_fn2) ondrel_kernel("_Rinv_upper_Amos_bound");
    return fn(rho, nu);
}

/* Fetches all six kernels now; call it on R's main thread before the
 * kernels are first used from other threads. */
static inline void ondrel_load_kernels(void) {
    (void) _mycfP(1.0, 1.0, 0.0, 1e-6);
    (void) _A_PCF(1.0, 2.0, 1e-6);
    (void) _Aprime_PCF(1.0, 2.0, 0.5, 1e-6);
    (void) _Ginv(0.5, 0.5, 1.5);
    (void) _Rinv_lower_Amos_bound(0.5, 0.0);
    (void) _Rinv_upper_Amos_bound(0.5, 0.0);
}

#ifdef __cplusplus
}
#endif

#endif /* ONDREL_H */
