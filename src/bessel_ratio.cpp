// The Bessel-function ratio A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa)
// and its derivative.
//
// Throughout, R(x, nu) = I_nu(x) / I_{nu-1}(x), so that A_p(kappa) =
// R(kappa, p/2).  For finite x > 0 one of four evaluations of R is used, each
// only where it is within about half a unit in the last place of a double
// (plus the final rounding) at a bounded cost:
//
//   nu >= 50 (p >= 100), every x > 0:
//     the uniform large-order expansion of the ratio (debye_ratio), derived
//     from the Riccati equation of R in the manner of the Debye expansion of
//     I_nu(nu z) (DLMF 10.41.3).  Its leading term is formed in double-double
//     arithmetic, the corrections (relatively at most 1/(16 nu)) in double.
//     There is no switch point in x.
//   nu < 50, nu != 1, 0 < x < X_h(nu):
//     Perron's continued fraction, summed as a series, with its running
//     values in extended precision (the 64-bit significand of x87 long
//     double, or double-double arithmetic where long double is no wider than
//     double).  The largest term is the first, x / (2 nu) < 9, and at most a
//     few hundred iterations are needed.
//   nu = 1 (p = 2, the circle), 0 < x < 25:
//     the power series of I_1 and I_0 in extended precision.
//   nu < 50, x >= X_h(nu) = max(25, 0.35 m^2 + 10), m = max(|nu|, |nu - 1|):
//     Hankel's large-argument expansion of I_nu and I_{nu-1} (Abramowitz and
//     Stegun 9.7.1), its sums in extended precision, where its smallest term
//     is below 2^-60 and it needs at most about 40 terms.
//
// With every branch accurate to about half an ulp before the final rounding,
// the result is non-decreasing in x up to one ulp across the switch points.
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

// Double-double helpers for the large-order branch.
// Square root of a double-double: one Newton step from the double root.
inline dd dd_sqrt(dd a) {
    const double s = std::sqrt(a.hi);
    const double e = std::fma(-s, s, a.hi) + a.lo;
    return quick_two_sum(s, e / (2 * s));
}

// ---- Hankel's expansion ----------------------------------------------------
//
// Hankel's expansion (Abramowitz and Stegun 9.7.1)
//   e^-x sqrt(2 pi x) I_mu(x) ~ 1 + c_mu,  c_mu = sum_{k>=1} (-1)^k a_k(mu) / x^k,
//   a_k(mu) = prod_{j=1..k} (4 mu^2 - (2j - 1)^2) / (k! 8^k),
// with a relative error of order e^{-2x} from the omitted exponentially small
// part.  Gives c_{nu-1} and c_nu - c_{nu-1}, summed term by term in type T;
// the loop ends once both terms are below 2^-60 (the sums are near 1 wherever
// they are used) or after 64 terms.  An infinite x gives 0s, a NaN x NaNs.
template <typename T>
void hankel_sums_t(double x, double nu, T *c_below, T *c_diff) {
    const T m1 = T(4) * T(nu) * T(nu), m0 = T(4) * (T(nu) - T(1)) * (T(nu) - T(1));
    const T u = T(-1) / (T(8) * T(x));
    const T small = T(0x1p-60);
    T t1 = 1, t0 = 1, c0 = 0, d = 0;
    using std::fabs;
    for (int k = 1; k <= 64; k++) {
        const double o = (2.0 * k - 1) * (2.0 * k - 1);
        const T uk = u / T(double(k));
        t1 *= (m1 - T(o)) * uk;
        t0 *= (m0 - T(o)) * uk;
        c0 += t0;
        d += t1 - t0;
        if (fabs(t1) < small && fabs(t0) < small) break;
    }
    *c_below = c0;
    *c_diff = d;
}

// R = (1 + c_nu) / (1 + c_{nu-1}) = 1 + (c_nu - c_{nu-1}) / (1 + c_{nu-1}),
// one final rounding of 1 plus a small correction.  The difference is summed
// term by term: at large nu both tails are of order 1 and their difference
// only of order 1/nu.  Domain: nu < 50 and x >= X_h(nu), where the terms fall
// below 2^-60 before the expansion starts to diverge.  Near X_h the terms
// reach about 1 for nu > 2, and the sums are then kept in extended precision
// (T = wide); for nu = 1 (x >= 25) the first term is below 0.015 and double
// sums lose less than a hundredth of an ulp.
template <typename T>
double hankel_ratio(double x, double nu) {
    T c0, d;
    hankel_sums_t<T>(x, nu, &c0, &d);
    return double(T(1) + d / (T(1) + c0));
}

// Smallest x at which the Hankel expansion is used for R(x, nu).
inline double hankel_threshold(double nu) {
    const double a = std::fabs(nu), b = std::fabs(nu - 1);
    const double m = a > b ? a : b;
    const double h = 0.35 * m * m + 10;
    return h > 25.0 ? h : 25.0;
}

// ---- uniform expansion for large order ------------------------------------
//
// R satisfies the Riccati equation R' = 1 - R^2 - (2 nu - 1) R / x, which
// follows from I_nu' = I_{nu-1} - (nu / x) I_nu and I_{nu-1}' = I_nu +
// ((nu - 1) / x) I_{nu-1} (DLMF 10.29.2).  With x = nu z, expanding R in
// powers of 1/nu at fixed z, as DLMF 10.41.3 does for I_nu(nu z), gives
//   R(nu z, nu) ~ u (1 + 2 (1 - t) sum_{k>=1} (t / (4 nu))^k W_k(t)),
//   u = z / (1 + sqrt(1 + z^2)),   t = 1 / sqrt(1 + z^2)   (DLMF 10.41.7),
// uniformly in 0 < z < oo.  u is the root of the order-0 equation
// 1 - u^2 - 2 u / z = 0 (the Amos-type lower bound x / (nu + sqrt(x^2 +
// nu^2))), and the W_k are polynomials of degree 2k - 2 with integer
// coefficients, written by tools/make_ratio_coefficients.py (sympy).  The
// k-th correction is at most M_k / nu^k relatively, with M_1 = 1/8,
// M_2 = 0.031, M_4 = 0.021, M_8 = 0.18 and M_12 = 15 (maximised over t in
// [0, 1]), so that for nu >= 50 eleven terms leave a truncation error below
// 2^-60, and fewer suffice as nu grows.
const double DEBYE_W[] = {
    // W_1 (M_1 = 0.125)
    1.0,
    // W_2 (M_2 = 0.0313)
    3.0, -2.0, -5.0,
    // W_3 (M_3 = 0.0209)
    12.0, -12.0, -64.0, 20.0, 60.0,
    // W_4 (M_4 = 0.0209)
    63.0, -66.0, -767.0, 324.0, 1777.0, -290.0, -1105.0,
    // W_5 (M_5 = 0.0249)
    432.0, -396.0, -9816.0, 4172.0, 41232.0, -9268.0, -58840.0, 5620.0, 27120.0,
    // W_6 (M_6 = 0.0431)
    3798.0, -2772.0, -139506.0, 53616.0, 918508.0, -216216.0, -2225332.0, 302640.0, 2270270.0, -137780.0, -828250.0,
    // W_7 (M_7 = 0.0763)
    41472.0, -23400.0, -2224848.0, 743736.0, 20990784.0, -4716112.0, -75648480.0, 11238064.0, 126930240.0, -11360840.0, -100307920.0, 4120600.0, 30220800.0,
    // W_8 (M_8 = 0.184)
    543483.0, -240138.0, -39713319.0, 11474364.0, 505244915.0, -104741846.0, -2507314823.0, 371928776.0, 6096289881.0, -619245078.0, -7775813549.0, 487214780.0, 5002786745.0, -146399050.0, -1282031525.0,
    // W_9 (M_9 = 0.437)
    8301312.0, -2962764.0, -787387032.0, 198273276.0, 12936017040.0, -2452015916.0, -83990635240.0, 12006010748.0, 275322544096.0, -28984274052.0, -500866904808.0, 36824008916.0, 513693346960.0, -23640199940.0, -278314295960.0, 6051192500.0, 61999046400.0,
    // W_10 (M_10 = 1.34)
    144502218.0, -43048044.0, -17190534294.0, 3822246720.0, 353218804200.0, -61292488560.0, -2893199799736.0, 393104800768.0, 12197184690604.0, -1279868532904.0, -29519820035508.0, 2319331622208.0, 42722506750024.0, -2373569383600.0, -36575223632280.0, 1284536314240.0, 17099340367450.0, -286021661900.0, -3366961243750.0,
    // W_11 (M_11 = 4.02)
    2818685952.0, -720725688.0, -409933297008.0, 81546064776.0, 10278935326848.0, -1641019425888.0, -103358268169536.0, 13291042609696.0, 541972008053120.0, -55665679091728.0, -1668053907419552.0, 134194747527408.0, 3182200060623744.0, -193762573923808.0, -3814860769144640.0, 165667609276320.0, 2799829993093760.0, -77403889751800.0, -1150504158348400.0, 15238937965000.0, 202903221120000.0,
};

// Smallest order at which the large-order expansion is used.
const double DEBYE_NU = 50;

// Number of terms of the expansion needed at order nu >= DEBYE_NU for a
// truncation error below 2^-60 (the first omitted term, M_{K+1} / nu^{K+1}).
inline int debye_terms(double nu) {
    return nu < 300 ? 11 : nu < 1e4 ? 7 : 5;
}

// sum_{k=1}^{K} a^k W_k(t), nested from the last term, each W_k by Horner's
// rule in t.  The coefficients are exact integers in double; the rounding
// error of the sum is of order 2^-53 sum_k a^k sum_i |w_ki|, below 2^-60 for
// a = t / (4 nu) <= 1 / 200.
double debye_sum(double t, double a, int K) {
    int end = K * K;  // W_1 .. W_K fill the first K^2 entries
    double s = 0;
    for (int k = K; k >= 1; k--) {
        const int beg = end - (2 * k - 1);
        double w = DEBYE_W[end - 1];
        for (int i = end - 2; i >= beg; i--) w = std::fma(w, t, DEBYE_W[i]);
        s = (s + w) * a;
        end = beg;
    }
    return s;
}

// R(x, nu) for nu >= DEBYE_NU and finite x > 0.  u, t and 1 - t are formed
// in double-double from z = x / nu, or from y = 1/z = nu / x when z > 1 so
// that z^2 cannot overflow, by
//   z <= 1:  w = sqrt(1 + z^2), u = z / (1 + w), t = 1 / w,
//            1 - t = z^2 / (w (1 + w));
//   z > 1:   g = sqrt(1 + y^2), u = 1 / (y + g), t = y / g,
//            1 - t = 1 / (g (g + y)).
// The result u (1 + c), c the correction, is rounded once.
double debye_ratio(double x, double nu) {
    dd u, t, omt;
    if (x <= nu) {
        const dd z = dd(x) / dd(nu);
        const dd z2 = z * z;
        const dd w = dd_sqrt(dd(1) + z2);
        const dd w1 = dd(1) + w;
        u = z / w1;
        t = dd(1) / w;
        omt = z2 / (w * w1);
    } else {
        const dd y = dd(nu) / dd(x);
        const dd g = dd_sqrt(dd(1) + y * y);
        const dd gy = g + y;
        u = dd(1) / gy;
        t = y / g;
        omt = dd(1) / (g * gy);
    }
    const double tt = t.hi + t.lo;
    const double c =
        2 * (omt.hi + omt.lo) * debye_sum(tt, tt / (4 * nu), debye_terms(nu));
    return u.hi + std::fma(u.hi, c, u.lo);
}

// ---- power series at nu = 1 --------------------------------------------------
//
// I_0(x) = sum q^k / (k!)^2 and I_1(x) = (x/2) sum q^k / (k! (k+1)!), q = x^2/4,
// so R(x, 1) = (x / 2) N / D with N, D these two sums.  Domain 0 < x < 25:
// the terms peak near k = x / 2 and the loop ends once a term of D no longer
// changes it in the working precision (at most 45 terms at x = 25).
//
// The factors 1 / k^2 and 1 / (k (k + 1)) are tabulated in the working
// precision when the library is loaded, so that the loop only multiplies.
struct series_factors {
    wide d[46], n[46];
    series_factors() {
        for (int k = 1; k < 46; k++) {
            d[k] = wide(1) / wide(double(k * k));
            n[k] = wide(1) / wide(double(k * (k + 1)));
        }
    }
};
const series_factors SERIES_1;

double series_ratio_1(double x) {
    const wide q = wide(x) * wide(x) * wide(0.25);
    wide d = 1, n = 1, D = 1, N = 1;
    for (int k = 1; k < 46; k++) {
        d *= q * SERIES_1.d[k];
        n *= q * SERIES_1.n[k];
        D += d;
        N += n;
        if (d < D * WIDE_STOP) break;
    }
    return double(wide(x) * wide(0.5) * N / D);
}

// Below the large-order branch and X_h the continued fraction ends within a
// few hundred iterations; the cap only guards against a runaway loop.
const long PERRON_CAP = 1L << 16;

// R(x, nu) for finite x > 0 and finite nu, to the last bits of a double.
double ratio_positive(double x, double nu) {
    if (nu >= DEBYE_NU) return debye_ratio(x, nu);
    if (nu == 1.0)
        return x >= 25.0 ? hankel_ratio<double>(x, 1.0) : series_ratio_1(x);
    if (x >= hankel_threshold(nu)) return hankel_ratio<wide>(x, nu);
    bool capped;
    return double(perron_sum<wide, true>(x, nu, WIDE_STOP, PERRON_CAP, &capped));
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

// Hankel's expansion of I_{nu-1} and I_nu in double (hankel_sums_t).
void ondrel::hankel_sums(double x, double nu, double *c_below, double *c_diff) {
    hankel_sums_t<double>(x, nu, c_below, c_diff);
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
