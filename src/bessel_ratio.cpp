// The Bessel-function ratio A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa)
// and its derivative.
//
// Throughout, R(x, nu) = I_nu(x) / I_{nu-1}(x), so that A_p(kappa) =
// R(kappa, p/2).  Three evaluations of R are used, each where it is accurate
// to the last bits of a double at a bounded cost:
//
//   * Perron's continued fraction, summed as a series, with its running
//     values in extended precision (the 64-bit significand of x87 long
//     double, or double-double arithmetic where long double is no wider than
//     double): for 0 < x < X_h(nu) when nu != 1.  Its terms alternate in
//     sign and grow to about x / 2 before they decay, so the rounding error
//     of the sum grows with x; in double it is about 1e-9 at x = 1e4, and the
//     wider significand keeps it below 1e-17 for x < X_h at the orders of
//     everyday use.
//   * The power series of I_1 and I_0, in extended precision: for nu = 1
//     (p = 2, the circle) and 0 < x < X_h(1) = 25.  All terms are positive, so
//     the sums are accurate to a few units of the long double; the result is
//     the correctly rounded double but in rare ties.  It needs about half the
//     work of the continued fraction at the same x.
//   * Hankel's large-argument expansion of I_nu and I_{nu-1} (Abramowitz and
//     Stegun 9.7.1): for x >= X_h(nu) = max(25, 0.35 m^2 + 10) with
//     m = max(|nu|, |nu - 1|), where its smallest term is below 2^-60 and it
//     needs at most about 40 terms, whatever x.  This bounds the work for
//     large x, where the continued fraction would need on the order of x
//     iterations.
//
// The result is within a few units in the last place for p up to about 5000
// (measured against mpmath).  For larger p the continued fraction's first
// term x / (2 nu), up to 0.175 nu just below X_h, makes its cancellation grow
// (a relative error of about 1e-14 at p = 1e4), and beyond p of about 1e5 its
// iteration cap is reached there and the mean of the Amos-type bounds is
// returned (about 1e-10).
//
// Non-finite arguments, and a tolerance whose zero multiple is not 0, keep
// the plain recurrence in double precision with its documented results
// (x = +Inf gives NaN, the first iteration dividing Inf by Inf).
#define ONDREL_INTERNAL
#include "ondrel_api.h"
#include <cfloat>
#include <cmath>

namespace {

// ---- Perron's continued fraction ------------------------------------------
//
// R(x, nu) = sum_{k>=0} t_k with t_0 = x / (2 nu), t_k = t_{k-1} r_k,
//   r_k = -(1 + r_{k-1}) q / ((1 + r_{k-1}) q + e_k),  r_0 = 0,
//   q = x^2 / 4,  e_k = (nu + k - 1)(nu + k)
// (Perron 1929; Gautschi and Slavik 1978).  The running values are of type
// T.  Two stopping rules:
//   Early = false: the recurrence as defined, running while |t| > h with
//     h = tol * 0, i.e. until a term is exactly zero or NaN.  Used (in
//     double) where the argument is not a finite positive number or the
//     tolerance is not finite, where it ends within an iteration or two.
//   Early = true: running while |t| > |S| * h.  For nu > 0 and x > 0 each r_k
//     lies in (-1, 0), so the terms shrink in magnitude from the first
//     iteration on: once |t| < |S| * 2^-(digits of T), neither it nor any
//     later term changes the sum.  At most `cap` iterations are run, and
//     `*capped` tells whether that bound ended the loop.
template <typename T, bool Early>
T perron_sum(double x, double nu, T h, long cap = 0, bool *capped = nullptr) {
    const T q = T(x) * T(x) / T(4);
    T f = T(2) * T(nu);
    T t = T(x) / f;
    T e = T(nu) * (T(nu) - T(1));
    T S = t;
    T r = 0;
    long k = 0;
    using std::fabs;
    while (fabs(t) > (Early ? fabs(S) * h : h)) {
        if (Early && k++ == cap) {
            *capped = true;
            return S;
        }
        e += f;
        f += T(2);
        const T w = (r + T(1)) * q;
        r = -w / (w + e);
        t *= r;
        S += t;
    }
    if (Early) *capped = false;
    return S;
}

// ---- working precision ------------------------------------------------------
//
// Double-double numbers (Dekker 1971; Hida, Li and Bailey 2001): an unevaluated
// sum hi + lo with |lo| <= ulp(hi) / 2, about 106 significant bits, built on
// error-free transformations with fused multiply-add.  Only the operations the
// recurrences need are provided.  Used where long double has no wider
// significand than double.
struct dd {
    double hi, lo;
    dd(double h = 0) : hi(h), lo(0) {}
    dd(double h, double l) : hi(h), lo(l) {}
    explicit operator double() const { return hi + lo; }
};

inline dd quick_two_sum(double a, double b) {  // requires |a| >= |b|
    const double s = a + b;
    return dd(s, b - (s - a));
}
inline dd two_sum(double a, double b) {
    const double s = a + b, bb = s - a;
    return dd(s, (a - (s - bb)) + (b - bb));
}
inline dd operator+(dd a, dd b) {
    dd s = two_sum(a.hi, b.hi);
    const dd t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = quick_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return quick_two_sum(s.hi, s.lo);
}
inline dd operator-(dd a) { return dd(-a.hi, -a.lo); }
inline dd operator-(dd a, dd b) { return a + (-b); }
inline dd operator*(dd a, dd b) {
    const double p = a.hi * b.hi;
    const double e = std::fma(a.hi, b.hi, -p) + (a.hi * b.lo + a.lo * b.hi);
    return quick_two_sum(p, e);
}
inline dd operator/(dd a, dd b) {
    const double q1 = a.hi / b.hi;
    dd r = a - b * dd(q1);
    const double q2 = r.hi / b.hi;
    r = r - b * dd(q2);
    const double q3 = r.hi / b.hi;
    return quick_two_sum(q1, q2) + dd(q3);
}
inline dd &operator+=(dd &a, dd b) { return a = a + b; }
inline dd &operator*=(dd &a, dd b) { return a = a * b; }
inline bool operator<(dd a, dd b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
inline bool operator>(dd a, dd b) { return b < a; }
inline dd fabs(dd a) { return a.hi < 0 || (a.hi == 0 && a.lo < 0) ? -a : a; }

#if LDBL_MANT_DIG >= 64 && !defined(ONDREL_WIDE_DD)
// x87 extended precision: a 64-bit significand in hardware.
typedef long double wide;
#else
typedef dd wide;
#endif

// Relative size below which a term no longer changes a sum of type `wide`
// rounded to double: 2^-64.
const wide WIDE_STOP = wide(0x1p-64);

// ---- Hankel's expansion ----------------------------------------------------
//
// R = (1 + c_nu) / (1 + c_{nu-1}) = 1 + (c_nu - c_{nu-1}) / (1 + c_{nu-1}),
// with c_mu the tail of Hankel's expansion of I_mu (ondrel::hankel_sums), one
// final rounding of 1 plus a small correction.  The difference is summed term
// by term: at large nu both tails are of order 1 and their difference only of
// order 1/nu.  Domain: x >= X_h(nu), where the terms fall below 2^-60 before
// the expansion starts to diverge.
double hankel_ratio(double x, double nu) {
    double c0, d;
    ondrel::hankel_sums(x, nu, &c0, &d);
    return 1 + d / (1 + c0);
}

// Smallest x at which the Hankel expansion is used for R(x, nu).
inline double hankel_threshold(double nu) {
    const double a = std::fabs(nu), b = std::fabs(nu - 1);
    const double m = a > b ? a : b;
    const double h = 0.35 * m * m + 10;
    return h > 25.0 ? h : 25.0;
}

// ---- power series at nu = 1 --------------------------------------------------
//
// I_0(x) = sum q^k / (k!)^2 and I_1(x) = (x/2) sum q^k / (k! (k+1)!), q = x^2/4,
// so R(x, 1) = (x / 2) N / D with N, D these two sums.  Domain 0 < x < 25:
// the terms peak near k = x / 2 and the loop ends once a term of D no longer
// changes it in the working precision (at most 45 terms at x = 25).
double series_ratio_1(double x) {
    const wide q = wide(x) * wide(x) * wide(0.25);
    wide d = 1, n = 1, D = 1, N = 1;
    for (int k = 1; k < 64; k++) {
        d *= q / wide(double(k * k));
        n *= q / wide(double(k * (k + 1)));
        D += d;
        N += n;
        if (d < D * WIDE_STOP) break;
    }
    return double(wide(x) * wide(0.5) * N / D);
}

// Amos-type bounds on R(x, nu), nu > 0 (Amos 1974): with a = nu - 1/2,
//   x / (nu + sqrt(x^2 + nu^2)) <= R <= x / (a + sqrt(x^2 + (nu + 1/2)^2)).
// Their mean is the fallback when the continued fraction exceeds its
// iteration cap, which only orders p above about 1e5 reach, for x below X_h.
double amos_mid(double x, double nu) {
    const double lo = x / (nu + std::hypot(x, nu));
    const double hi = x / (nu - 0.5 + std::hypot(x, nu + 0.5));
    return (lo + hi) / 2;
}

// Up to p of about 1e5 the continued fraction ends within this many
// iterations everywhere below X_h(nu); it bounds one evaluation to about a
// millisecond.
const long PERRON_CAP = 1L << 16;

// R(x, nu) for finite x > 0 and finite nu, to the last bits of a double.
double ratio_positive(double x, double nu) {
    if (nu == 1.0) return x >= 25.0 ? hankel_ratio(x, 1.0) : series_ratio_1(x);
    if (x >= hankel_threshold(nu)) return hankel_ratio(x, nu);
    bool capped;
    const wide S = perron_sum<wide, true>(x, nu, WIDE_STOP, PERRON_CAP, &capped);
    return capped && nu > 0 ? amos_mid(x, nu) : double(S);
}

// R(x, nu) as the kernels return it: the plain recurrence for arguments it
// treats specially, otherwise the accurate evaluation, which is odd in x like
// the recurrence.
double ratio(double x, double nu, double tol) {
    if (!(tol * 0.0 == 0.0) || !std::isfinite(x) || !std::isfinite(nu) ||
        x == 0.0)
        return perron_sum<double, false>(x, nu, tol * 0.0);
    return x > 0 ? ratio_positive(x, nu) : -ratio_positive(-x, nu);
}

}  // namespace

// Hankel's expansion (Abramowitz and Stegun 9.7.1)
//   e^-x sqrt(2 pi x) I_mu(x) ~ 1 + c_mu,  c_mu = sum_{k>=1} (-1)^k a_k(mu) / x^k,
//   a_k(mu) = prod_{j=1..k} (4 mu^2 - (2j - 1)^2) / (k! 8^k),
// with a relative error of order e^{-2x} from the omitted exponentially small
// part.  Gives c_{nu-1} and c_nu - c_{nu-1}, summed term by term; the loop
// ends once both terms are below 2^-60 (the sums are near 1 wherever they
// are used) or after 64 terms.  An infinite x gives 0s, a NaN x NaNs.
void ondrel::hankel_sums(double x, double nu, double *c_below, double *c_diff) {
    const double m1 = 4 * nu * nu, m0 = 4 * (nu - 1) * (nu - 1);
    const double u = -1 / (8 * x);
    double t1 = 1, t0 = 1, c0 = 0, d = 0;
    for (int k = 1; k <= 64; k++) {
        const double o = (2.0 * k - 1) * (2.0 * k - 1);
        const double uk = u / k;
        t1 *= (m1 - o) * uk;
        t0 *= (m0 - o) * uk;
        c0 += t0;
        d += t1 - t0;
        if (std::fabs(t1) < 0x1p-60 && std::fabs(t0) < 0x1p-60) break;
    }
    *c_below = c0;
    *c_diff = d;
}

// I_nu(x) / I_{nu-1}(x); `spare` is never read.  No small-argument branch.
extern "C" double _mycfP(double x, double nu, double spare, double tol) {
    (void) spare;
    return ratio(x, nu, tol);
}

// A_p(kappa).  For kappa <= tol (or NaN) the first three terms of the power
// series at 0,
//   A_p(kappa) = kappa/p - kappa^3/(p^2 (p+2)) + 2 kappa^5/((p+2) p^3 (p+4)),
// with p = 2 written out (16 = p^2 (p+2), 192 = (p+2) p^3 (p+4)).
extern "C" double _A_PCF(double kappa, double p, double tol) {
    if (p == 2.0) {
        if (kappa > tol) return ratio(kappa, 1.0, tol);
        return kappa / 2 - kappa * kappa * kappa / 16 +
               2 * kappa * kappa * kappa * kappa * kappa / 192;
    }
    if (kappa > tol) return ratio(kappa, p / 2, tol);
    return kappa / p - kappa * kappa * kappa / (p * p * (p + 2)) +
           2 * kappa * kappa * kappa * kappa * kappa /
               ((p + 2) * p * p * p * (p + 4));
}

// A'_p(kappa) = 1 - A^2 - (p - 1) A / kappa for kappa > tol, with the
// caller's A unless it is NaN; otherwise the derivative of the three-term
// series, with the p = 2 constants 0.1875 = 3/16 and 0.05208333 (10/192 cut
// to eight decimals).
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
    ondrel::check_elementwise("A_PCF", "p", np, "kappa", n, true);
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
    ondrel::check_elementwise("Aprime_PCF", "p", np, "kappa", n, true);
    ondrel::check_elementwise("Aprime_PCF", "A", na, "kappa", n, true);
    SEXP out = Rf_protect(Rf_allocVector(REALSXP, n));
    double *res = REAL(out);
    for (R_xlen_t i = 0; i < n; i++)
        res[i] = _Aprime_PCF(k[i], pp[np == 1 ? 0 : i], a[na == 1 ? 0 : i],
                             ONDREL_TOL);
    Rf_unprotect(1);
    return out;
}
