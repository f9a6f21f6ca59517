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
//     arithmetic, the corrections (relatively at most 1/(8 nu)) in double.
//     There is no switch point in x.
//   nu < 50, nu != 1, 0 < x < X_h(nu):
//     Perron's continued fraction, summed as a series, with its running
//     values in extended precision (the 64-bit significand of x87 long
//     double, or double-double arithmetic where long double is no wider than
//     double).  The largest term is the first, x / (2 nu) < 9, and at most a
//     few hundred iterations are needed.
//   nu = 1 (p = 2, the circle), every x > 0:
//     three pieces of fitted polynomials (circle_ratio), for 0 < x < 1/2,
//     on the 49 intervals [j/2, j/2 + 1/2) up to 25, and in 1/x beyond,
//     in double with the leading terms in double-double; no loop.
//   nu < 50, nu != 1, x >= X_h(nu) = max(25, 0.35 m^2 + 10),
//   m = max(|nu|, |nu - 1|):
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
#include "double_double.h"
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
// Double-double numbers (double_double.h) are used for the running values of
// the recurrences where long double has no wider significand than double, and
// for the leading term of the large-order expansion everywhere.


#if LDBL_MANT_DIG >= 64 && !defined(ONDREL_WIDE_DD)
// x87 extended precision: a 64-bit significand in hardware.
typedef long double wide;
#else
typedef dd wide;
#endif

// Relative size below which a term no longer changes a sum of type `wide`
// rounded to double: 2^-64.
const wide WIDE_STOP = wide(0x1p-64);

// Square root of a double-double: one Newton step from the double root.
inline dd dd_sqrt(dd a) {
    const double s = std::sqrt(a.hi);
    const double e = (a.hi - s * s - prod_err(s, s, s * s)) + a.lo;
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
    // -1 / (8 x), not formed as such since 8 x may overflow; beyond x = 2^60
    // its rounding to double is far below what the sums need, and spares
    // the double-double quotient an overflow in Dekker's product.
    const T u = x > 0x1p60 ? T(-0.125 / x) : T(-0.125) / T(x);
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
        for (int i = end - 2; i >= beg; i--) w = w * t + DEBYE_W[i];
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
// The result u (1 + c), c the correction, is rounded once.  Orders beyond
// 2^900, far outside any use, take the same formulas in double (an error of a
// few ulp), since Dekker's product would overflow.
double debye_ratio(double x, double nu) {
    dd u, t, omt;
    if (nu > 0x1p900) {
        const double z = x / nu, w = std::sqrt(1 + z * z);
        const double tt = 1 / w, c = 2 * (z * z / (w * (1 + w))) *
                                     debye_sum(tt, tt / (4 * nu), 5);
        return z / (1 + w) * (1 + c);
    }
    if (x <= nu) {
        const dd z = dd(x) / dd(nu);
        const dd z2 = z * z;
        const dd w = dd_sqrt(dd(1) + z2);
        const dd w1 = dd(1) + w;
        u = z / w1;
        t = dd(1) / w;
        omt = z2 / (w * w1);
    } else {
        // Where y < 2^-60 its rounding to double changes u by less than
        // 2^-113, and the double-double quotient could overflow in Dekker's
        // product (x near the largest double).
        const dd y = x > 0x1p60 * nu ? dd(nu / x) : dd(nu) / dd(x);
        const dd g = dd_sqrt(dd(1) + y * y);
        const dd gy = g + y;
        u = dd(1) / gy;
        t = y / g;
        omt = dd(1) / (g * gy);
    }
    const double tt = t.hi + t.lo;
    const double c =
        2 * (omt.hi + omt.lo) * debye_sum(tt, tt / (4 * nu), debye_terms(nu));
    return u.hi + (u.hi * c + u.lo);
}

// ---- the circle, nu = 1 ------------------------------------------------------
//
// R(x, 1) = I_1(x) / I_0(x) from three polynomial pieces, fitted (Chebyshev
// interpolation at 40 digits, near-minimax) by tools/make_circle_ratio_fit.py,
// each within 2^-58 relatively of the exact ratio with its coefficients
// rounded to double, and evaluated so that the rounding errors stay a small
// fraction of an ulp besides the final rounding:
//   0 < x < 1/2:    R = x/2 + x^3 g(x^2), from the power series
//                   R = x/2 - x^3/16 + x^5/96 - ...; the correction is at most
//                   1/32 of R, and x/2 is exact.
//   1/2 <= x < 25:  on each interval [j/2, j/2 + 1/2), j = 1 .. 49, with
//                   centre m and t = x - m (exact, since m/2 < x < 2m),
//                   R = c0 + c1 t + t^2 q(t); c0 and c1 are double-double
//                   pairs and c0 + c1 t is formed with error-free
//                   transformations, t^2 q(t) being at most 5% of R.
//   x >= 25:        R = 1 - y/2 - y^2 f(y), y = 1/x, the large-argument
//                   expansion with the exponentially small part (e^-2x <
//                   e^-50) left out; the subtracted part is below 0.021.
// Coefficients lowest degree first; each row of CIRCLE_MID holds c0 (hi, lo),
// c1 (hi, lo) and the coefficients of q.
const double CIRCLE_SMALL[10] = {
    -0x1.0000000000000p-4,
    0x1.5555555555554p-7,
    -0x1.d555555555155p-10,
    0x1.4444444410ee0p-12,
    -0x1.c0795cc14ae9ep-15,
    0x1.362e03bb6969cp-17,
    -0x1.ad106cda25749p-20,
    0x1.2886236178a13p-22,
    -0x1.93992ad67efd0p-25,
    0x1.cb1429edabbb4p-28};
const double CIRCLE_MID[49][17] = {
    {0x1.674ee62362f52p-2, 0x1.62950f96cd187p-57, 0x1.a2d88a09690eap-2, 0x1.51fe3fe4b2d43p-60, -0x1.ab408c22c05bdp-4, -0x1.457487c135ad6p-6, 0x1.46a0c5285ac41p-6, -0x1.e0762e2624a5ep-10, -0x1.5d7d764462b61p-9, 0x1.e44ba1ca69bebp-11, 0x1.a43403dcf81cep-13, -0x1.94bdc73f2ce98p-13, 0x1.d8e9c9c58db2ap-17, 0x1.c662970807acdp-16, -0x1.212e75fabb4c8p-17, -0x1.2dcea840d6a93p-19, 0x1.e9329b6139fe9p-20},
    {0x1.0e5575d6ae9cbp-1, 0x1.6f81f671540fbp-58, 0x1.31fee25cffe4ep-2, 0x1.9305d1d7dce87p-57, -0x1.bbcbc88ffb119p-4, 0x1.654d197a389efp-7, 0x1.3aec51821c598p-7, -0x1.3ded32e66a182p-8, 0x1.92917c8dd2b07p-12, 0x1.153540aec4398p-11, -0x1.e94598602143dp-13, 0x1.fa31589757cacp-18, 0x1.ea2d729f5d9b4p-16, -0x1.704186c27a01fp-17, -0x1.05fdfbaa984e9p-22, 0x1.a45be23d9a9f0p-20, -0x1.04004826ec697p-21},
    {0x1.4de5898cde003p-1, 0x1.51d1d7426677dp-56, 0x1.9dd0da49bf553p-3, -0x1.61d4b64645f3ep-57, -0x1.5416ece8a3862p-4, 0x1.435ac340d8d5ep-6, 0x1.48b1f6bc5239fp-12, -0x1.32f76c764c93dp-9, 0x1.e0f9e42dd8708p-11, -0x1.aa2caa9a1e616p-14, -0x1.0bc6a818094fdp-14, 0x1.35617dd61e0d2p-15, -0x1.ef4705756749ap-18, -0x1.5082982a2bcffp-20, 0x1.653ed217c3461p-20, -0x1.9250564ead247p-22, -0x1.290f259235323p-29},
    {0x1.783d01fd7e37bp-1, 0x1.ec1d69d2476bbp-55, 0x1.113b3acd82aa4p-3, 0x1.660ba8ecf510dp-57, -0x1.c372e06e57644p-5, 0x1.0e7a40281055cp-6, -0x1.62956a29e13ccp-9, -0x1.6501a11b75694p-12, 0x1.a509dbd3814b4p-12, -0x1.21cc8251cd47dp-13, 0x1.56f23290e5b91p-16, 0x1.221f894a00c6bp-18, -0x1.ef51059585c26p-19, 0x1.3005b38d907cdp-20, -0x1.158215cab3014p-23, -0x1.c6a9b0ec67f5ap-25, 0x1.1ccbaba6e83bcp-25},
    {0x1.944e3ae49f1dbp-1, 0x1.39cbed0d5ced0p-56, 0x1.6dba935814d1ap-4, 0x1.38ef272eff122p-59, -0x1.1ae6442dcab84p-5, 0x1.6806edf242a9fp-7, -0x1.4f517d3c54963p-9, 0x1.3439e629256a5p-12, 0x1.2e2105a1d7339p-14, -0x1.bfe810bdb2855p-15, 0x1.1a7f9a1304162p-16, -0x1.896fc6b06eb59p-19, -0x1.04c9cee655954p-24, 0x1.07acdef1fe258p-22, -0x1.9ee36110dd3ffp-24, 0x1.6b4cb0715f826p-26, -0x1.8e19ca6191e4cp-30},
    {0x1.a75ea76b7d111p-1, 0x1.246b08decca22p-55, 0x1.fa685953ee1d0p-5, 0x1.f676dbb29359cp-59, -0x1.5ffdb95822e35p-6, 0x1.b6ba09a0060dep-8, -0x1.c4102f7c4b5b6p-10, 0x1.551b4a0114051p-12, -0x1.b69e70ae5a503p-16, -0x1.5464e1c330c39p-17, 0x1.851ebdeffa73dp-18, -0x1.c7d430c106491p-20, 0x1.5633a95136238p-22, -0x1.7dfae26bee78ap-26, -0x1.7023062189a14p-27, 0x1.8658e61d32d50p-28, -0x1.b1daa75422f17p-30},
    {0x1.b4d2c22a87484p-1, -0x1.2c37729b1967ap-59, 0x1.6d43e82a9cd45p-5, -0x1.a7af19890171cp-60, -0x1.bf539e2669e06p-7, 0x1.04caeba8d5407p-8, -0x1.0f0dca7951464p-10, 0x1.d3f36e04624b9p-13, -0x1.26a5414af0281p-15, 0x1.0414e26bed30cp-19, 0x1.2bee9409d549cp-20, -0x1.1de0202809cc1p-21, 0x1.3839e64f85f91p-23, -0x1.df80feccddb83p-26, 0x1.b46823c38b147p-29, 0x1.f676e593916dcp-33, -0x1.0b2b967812646p-32},
    {0x1.beb72049645e1p-1, -0x1.f18eb5ec15869p-55, 0x1.122aca7c051dbp-5, 0x1.8b1e6ff84d435p-61, -0x1.2670c93f0ca7dp-7, 0x1.38e009f66cbf6p-9, -0x1.389268b9a286dp-11, 0x1.15ee3aebbd6ecp-13, -0x1.9c0d7b3d8bd98p-16, 0x1.bad784bab26a9p-19, -0x1.0201312c10666p-23, -0x1.b8fc6e286d974p-24, 0x1.6c88e089b3622p-25, -0x1.73bc1612cff81p-27, 0x1.1b0d0b1377a2dp-29, -0x1.2f069e8d3ed84p-32, 0x1.975718bdf9eeep-37},
    {0x1.c644be7a4e4b6p-1, -0x1.07fad5eb0089dp-55, 0x1.aa2bc43b0f2e0p-6, -0x1.4f1e5edb676f8p-62, -0x1.9358eb85a587fp-8, 0x1.81bf0ce82f45ep-10, -0x1.68061541dd796p-12, 0x1.39adbc5986595p-14, -0x1.e6af464bedddcp-17, 0x1.3bb4df44258e5p-19, -0x1.26c36e6027fe6p-22, 0x1.a45279acf42b6p-28, 0x1.185dd392b30e2p-27, -0x1.9b79de33cae8bp-29, 0x1.883838e50707cp-31, -0x1.23afa97d51e2dp-33, 0x1.4d43241c4ac5dp-36},
    {0x1.cc39545f9af39p-1, -0x1.5615431c8e477p-61, 0x1.54f2122a64da6p-6, 0x1.401288e26ebf7p-60, -0x1.1f1da7cf4a079p-8, 0x1.ecef7953d981ap-11, -0x1.a6dc32312d7fcp-13, 0x1.5e9be581889a1p-15, -0x1.0e546af213be1p-17, 0x1.739e8a0da751bp-20, -0x1.ac308589c9a50p-23, 0x1.6060b2720ec4bp-26, -0x1.0444cc2bd1676p-32, -0x1.3b9354d39140ap-31, 0x1.a18ddad66b023p-33, -0x1.76d7700ad1ff3p-35, 0x1.0b2d1af5a8806p-37},
    {0x1.d10b7664ae441p-1, 0x1.ccee8abf6a2c7p-55, 0x1.174271350fdb5p-6, -0x1.4f8f2d23ec408p-60, -0x1.a70ecb0ddd8f4p-9, 0x1.47259b1a3207fp-11, -0x1.000ce4ac05f85p-13, 0x1.8cdeb7fb726f9p-16, -0x1.2751d2fc5d73cp-18, 0x1.97e6bf5f91391p-21, -0x1.f70482371de25p-24, 0x1.0474f1c4d723bp-26, -0x1.7e69c0b1d07ecp-30, 0x1.4615070b531f7p-38, 0x1.3fb5ac0a87865p-35, -0x1.84d9b58fbfc43p-37, 0x1.44807d43c0101p-39},
    {0x1.d5080c4548005p-1, -0x1.5d6911dcd4c89p-61, 0x1.d24e93d75ba93p-7, 0x1.90b4ea1793b05p-61, -0x1.40fd02841a955p-9, 0x1.c2440ac9dedfcp-12, -0x1.413f88c49d7ebp-14, 0x1.ccbd6bdd29f92p-17, -0x1.44c8734f8efe1p-19, 0x1.b5b1cdfc43810p-22, -0x1.117d79dbb2c9dp-24, 0x1.31a2ade9f32b4p-27, -0x1.1f43a87f0a2fap-30, 0x1.7c11d6d7fa8b4p-34, 0x1.233616a878fc8p-42, -0x1.2af15d4b82ea4p-39, 0x1.49b82dcbd2f26p-41},
    {0x1.d862dfd73b912p-1, 0x1.f3f288ca8d350p-55, 0x1.8b7c34358d224p-7, 0x1.91685a282d9d2p-61, -0x1.f3469d0c6b6ddp-10, 0x1.401f7edbe4981p-12, -0x1.a1c3c48d86914p-15, 0x1.1419b7978c85cp-17, -0x1.6c83ff3c64a7fp-20, 0x1.d669e12bd116dp-23, -0x1.214910298577cp-25, 0x1.49e0a14579e87p-28, -0x1.50eabe66c104cp-31, 0x1.21c4a226bc7fbp-34, -0x1.5c6d0a95f534fp-38, -0x1.9c774d41a8abep-45, 0x1.fb07890727607p-44},
    {0x1.db400f71408bdp-1, 0x1.14b1b43919003p-55, 0x1.53d6da2c3bc8ap-7, 0x1.ea0953c776f42p-61, -0x1.8c6a6b53c412ap-10, 0x1.d447428ffdec1p-13, -0x1.18f8e4a354f96p-15, 0x1.5669fe04ab301p-18, -0x1.a4c469c859904p-21, 0x1.00d2a5fc41501p-23, -0x1.31267767f90ebp-26, 0x1.58de8b8b989d8p-29, -0x1.6972d77f86749p-32, 0x1.53ce3ab524aa9p-35, -0x1.0d4841b9a1d51p-38, 0x1.26f91b6881d64p-42, 0x1.e852a3cf0be10p-49},
    {0x1.ddb99720697dfp-1, 0x1.82ff50a198a34p-55, 0x1.27462489aab10p-7, 0x1.bb48a4352591ap-61, -0x1.40493a1354d4ep-10, 0x1.5eec8da3e73aap-13, -0x1.859eeaa77d007p-16, 0x1.b72c83d432595p-19, -0x1.f565ad3ccf3f8p-22, 0x1.1f5b5809bf0f4p-24, -0x1.45b95990a0822p-27, 0x1.66350bebb6c44p-30, -0x1.763a6811c69e7p-33, 0x1.6abd3d172e9cdp-36, -0x1.3bd2f8a6380f4p-39, 0x1.cfd9b920774d1p-43, -0x1.d464dcb9ee1cbp-47},
    {0x1.dfe2aa9b55ed5p-1, -0x1.01c51f7c78d42p-55, 0x1.03004196b2ed2p-7, -0x1.a9d9b74a7d5d3p-62, -0x1.06a6cd468b2b7p-10, 0x1.0c8052c965814p-13, -0x1.15770e90ddc87p-16, 0x1.229a89ada9fecp-19, -0x1.34a172b7e1e07p-22, 0x1.4b0743d664713p-25, -0x1.630c65f22f350p-28, 0x1.772e7c63ef5a8p-31, -0x1.7fb4e43ab3ea2p-34, 0x1.74846cfed6dd9p-37, -0x1.4fbf86036ee64p-40, 0x1.107aeebb9153fp-43, -0x1.74664014af52ap-47},
    {0x1.e1c9ceb7ab959p-1, 0x1.b2b8abbaa9d2cp-55, 0x1.ca2199a576d8dp-8, 0x1.7d79b50d2ff5dp-65, -0x1.b454dc8c8df86p-11, 0x1.a2474d8c2ef3dp-14, -0x1.947d86a0d0907p-17, 0x1.8b9cbb63234bap-20, -0x1.880df80600252p-23, 0x1.895743c93d3d0p-26, -0x1.8d5e46fd85ed7p-29, 0x1.900255ba6590ap-32, -0x1.8b80cbcf790a8p-35, 0x1.79c9b3b7f071cp-38, -0x1.566bd17801a3ep-41, 0x1.20d6f65c90ef9p-44, -0x1.b5a89c609e70ap-48},
    {0x1.e37a35778b3bap-1, 0x1.ee0202b506414p-56, 0x1.981fe5ad29444p-8, -0x1.6967ee7353126p-62, -0x1.6e8049f6fc0f1p-11, 0x1.4ae2ca70e757dp-14, -0x1.2cda70d1a0cb3p-17, 0x1.141bd5cae3d62p-20, -0x1.0058456478547p-23, 0x1.e1fbb2b89e302p-27, -0x1.c9debecd7143fp-30, 0x1.b4b8c1ceec49dp-33, -0x1.9dc73d6190a35p-36, 0x1.801c3c79e60f6p-39, -0x1.58052f4a89349p-42, 0x1.24eb733398aeap-45, -0x1.ce8b72b37169ep-49},
    {0x1.e4fca672b6277p-1, 0x1.cae3974c8e185p-59, 0x1.6dea58c727fa9p-8, 0x1.752b17e52b0e1p-66, -0x1.36e43160d15d4p-11, 0x1.0952e9b8626a4p-14, -0x1.c780782d1f1ebp-18, 0x1.89fc87874c6a7p-21, -0x1.581e82cb6af5fp-24, 0x1.300a8d015b369p-27, -0x1.0fc0aff4a55e0p-30, 0x1.e9e6566db2765p-34, -0x1.ba2b1d3ab40d1p-37, 0x1.8b5d83e936743p-40, -0x1.59acc838f3fc9p-43, 0x1.23f14e0b742c5p-46, -0x1.d2a9e53aa563ep-50},
    {0x1.e6581e5a1a843p-1, -0x1.1d3859c9a01afp-55, 0x1.49f477a30d916p-8, -0x1.770a3d749a730p-64, -0x1.0a0963457c131p-11, 0x1.aea1913889bcfp-15, -0x1.5e35acc26242ep-18, 0x1.1e970d3d37e25p-21, -0x1.d8dc861fcf701p-25, 0x1.8a0648192a984p-28, -0x1.4c06bb438e70fp-31, 0x1.1ab352bb0964dp-34, -0x1.e47db8809b709p-38, 0x1.9ead6cb0facafp-41, -0x1.5ece159051c6cp-44, 0x1.225be1683cc5bp-47, -0x1.cdd309ea44e2fp-51},
    {0x1.e7923f22ea194p-1, -0x1.8ba4211ffe4e9p-60, 0x1.2b10198df192dp-8, 0x1.3765411908226p-62, -0x1.cae387d4c4f3dp-12, 0x1.6137582e0effbp-15, -0x1.10fb5f17345f4p-18, 0x1.a8216855c1edep-22, -0x1.4bafeb8fc3704p-25, 0x1.05981884eb214p-28, -0x1.a0ce50d54d438p-32, 0x1.4f9c65f631ffep-35, -0x1.10aff3cf38bfap-38, 0x1.bd11578b824ebp-42, -0x1.69f90cb48ae76p-45, 0x1.23080ee750131p-48, -0x1.c736660da8310p-52},
    {0x1.e8afa0992269bp-1, 0x1.8e03a74f74c8cp-55, 0x1.1053896b6e733p-8, 0x1.c51c0c378f224p-62, -0x1.8e9397c5cceddp-12, 0x1.24826859f938ap-15, -0x1.aed399ed08703p-19, 0x1.3ea66da9d5c64p-22, -0x1.d9f849514055bp-26, 0x1.62fd32b77dfc7p-29, -0x1.0c33708a786ccp-32, 0x1.99526619d17b7p-36, -0x1.3b7773b2b3359p-39, 0x1.e9fbec9b9cd46p-43, -0x1.7d759ae0f6ce0p-46, 0x1.27fa090262b7cp-49, -0x1.c353f08cf547fp-53},
    {0x1.e9b40b57d5799p-1, -0x1.7cb82c2f07354p-55, 0x1.f20f3f22289e3p-9, 0x1.c5bba1d56adf9p-63, -0x1.5c6a8ed142784p-12, 0x1.e8b0bdb1c6169p-16, -0x1.57bfda2571e44p-19, 0x1.e55fa3e8fee04p-23, -0x1.584179b9089eep-26, 0x1.eb3300eb821dcp-30, -0x1.61051f807c7d3p-33, 0x1.ffee0489a5ff4p-37, -0x1.76cd8bf7f3d61p-40, 0x1.14e87adb346f1p-43, -0x1.9bb2d9e2fa35cp-47, 0x1.32d9936257805p-50, -0x1.c52f5517a04edp-54},
    {0x1.eaa2a4aa38daap-1, 0x1.07ffeb27060e6p-56, 0x1.c9363e737e19ep-9, -0x1.272856edd491cp-63, -0x1.325a24941061dp-12, 0x1.9b74253e938c5p-16, -0x1.1508817419752p-19, 0x1.763c92856c265p-23, -0x1.fb84d3f53ee59p-27, 0x1.59d2136307e7cp-30, -0x1.da3182281ac76p-34, 0x1.47972e112ff95p-37, -0x1.c8a6046a66debp-41, 0x1.413e5b6c9f2f6p-44, -0x1.c7a95b1c3ce73p-48, 0x1.454a716f20ed3p-51, -0x1.cf14e429ead64p-55},
    {0x1.eb7e0fae160a5p-1, 0x1.3dff0c23f8a89p-55, 0x1.a533442a9ea71p-9, 0x1.996b26e5c828ep-64, -0x1.0ecf63126704bp-12, 0x1.5ceda95a49ae3p-16, -0x1.c2a04cca4b931p-20, 0x1.23c8eca9f8d8ap-23, -0x1.7b21089fd853ep-27, 0x1.eea7337797ca1p-31, -0x1.445bd33d7058ep-34, 0x1.ac20f3137de28p-38, -0x1.1cc0531496eddp-41, 0x1.7e1ba62d087edp-45, -0x1.02a14eaa38d15p-48, 0x1.61344b6bb5977p-52, -0x1.e32008c5c99e1p-56},
    {0x1.ec4886ae49597p-1, 0x1.5964238a9d5a1p-56, 0x1.8549ee05e15d7p-9, 0x1.9da024ef2477ep-63, -0x1.e124294ac2716p-13, 0x1.29de008a70ae1p-16, -0x1.7193195fd23afp-20, 0x1.cba84e35b9040p-24, -0x1.1eacfe0a2c189p-27, 0x1.66d77d2d72d84p-31, -0x1.c3218d4dfac41p-35, 0x1.1d1e3dbd37f53p-38, -0x1.6acd214ee2eedp-42, 0x1.d149393b3cbe5p-46, -0x1.2ceb478c82b5bp-49, 0x1.8907db1110874p-53, -0x1.01d0b6b3da688p-56},
    {0x1.ed03eec4a7b11p-1, 0x1.795f3a4e61585p-55, 0x1.68e071afc267bp-9, 0x1.8f15d8ac78766p-63, -0x1.ad5b6b495b50bp-13, 0x1.ffa9e1b49e42bp-17, -0x1.317104fb20352p-20, 0x1.6d75043f80580p-24, -0x1.b65f7183b29c0p-28, 0x1.07b74496928f8p-31, -0x1.3e7768dfc956fp-35, 0x1.82585479f837fp-39, -0x1.d758bd9b20edfp-43, 0x1.217ededb273e4p-46, -0x1.666913a701772p-50, 0x1.c00cfc7bec8f2p-54, -0x1.19bca5fc25962p-57},
    {0x1.edb1e73830ab1p-1, -0x1.89eb312474ed3p-55, 0x1.4f783de5a4e57p-9, -0x1.7a182a27246dfp-65, -0x1.80c1c3a8fad55p-13, 0x1.b9f06b6a572fdp-17, -0x1.fc7933a736adbp-21, 0x1.25138e5cf4094p-24, -0x1.529b42a1f800bp-28, 0x1.883e93c06580fp-32, -0x1.c7d2e371b16f5p-36, 0x1.09e242d5d7b9ap-39, -0x1.37ab44f0cfbf4p-43, 0x1.6f7b835e7143fp-47, -0x1.b44fd883fe6cfp-51, 0x1.0562b8e5bde20p-54, -0x1.3b3adb6386140p-58},
    {0x1.ee53d5a356e88p-1, -0x1.6a9e5dbf8cd78p-55, 0x1.38a861c0ff221p-9, -0x1.e10b262f61382p-63, -0x1.5a2280893215ap-13, 0x1.7fb72bc2719cfp-17, -0x1.aa06bf39f70d6p-21, 0x1.d9d314fa76312p-25, -0x1.0804e9b0f8871p-28, 0x1.26e9b8f2813dep-32, -0x1.4a54ca5d70ac9p-36, 0x1.733c24089980fp-40, -0x1.a2e6d67f2fc74p-44, 0x1.db0c7dc26e856p-48, -0x1.0efccd1a30218p-51, 0x1.37b93f1db6738p-55, -0x1.68e1afe1149c3p-59},
    {0x1.eeeaefa563065p-1, -0x1.717072038832dp-56, 0x1.2419410324af7p-9, -0x1.e93d905879f8ap-63, -0x1.388531fcbf0b3p-13, 0x1.4ec927a249d59p-17, -0x1.67233ed46c003p-21, 0x1.81de1d1372e91p-25, -0x1.9f54cac0d3b5ep-29, 0x1.bff84f1073ccap-33, -0x1.e4580743fbf5cp-37, 0x1.069704abeb660p-40, -0x1.1db873a4458a7p-44, 0x1.38359308a33d5p-48, -0x1.56eb44084c4e7p-52, 0x1.7b681a0258c95p-56, -0x1.a64067e44dbeap-60},
    {0x1.ef7842aec8d98p-1, -0x1.c77a58a787bcbp-56, 0x1.11813f8db323ap-9, 0x1.f3cd6a420c2d5p-63, -0x1.1b2059945bb2ep-13, 0x1.256c27579c9fbp-17, -0x1.307b57123e605p-21, 0x1.3c694754963f5p-25, -0x1.4957788249c5dp-29, 0x1.576fa5aa902d7p-33, -0x1.66e6e13d5baf7p-37, 0x1.780232462ebd3p-41, -0x1.8b1d3116d0297p-45, 0x1.a0b2bf98ad59ep-49, -0x1.b96748b330d35p-53, 0x1.d6908dbb9aeb6p-57, -0x1.f8440c1a18b76p-61},
    {0x1.effcba53c6830p-1, 0x1.0dd9a08a82ed7p-55, 0x1.00a226604c7d1p-9, 0x1.a4c5a18b1268ap-67, -0x1.014f5defc6306p-13, 0x1.024317d72b14cp-17, -0x1.0385cde3b32d3p-21, 0x1.0521bf96687e2p-25, -0x1.07237c4b39352p-29, 0x1.099aab7f503e5p-33, -0x1.0c9b35715e7c8p-37, 0x1.103efa4183134p-41, -0x1.14a846a95deaap-45, 0x1.1a050e9eb78d0p-49, -0x1.2092c79cdccd9p-53, 0x1.28ec405e76be2p-57, -0x1.32e293b52d09fp-61},
    {0x1.f0792576455f4p-1, -0x1.c7d1a79d3a876p-55, 0x1.e28e2a8bdaaa3p-10, 0x1.f655bc146c14ap-64, -0x1.d515c4059c172p-14, 0x1.c8707bcad2c58p-18, -0x1.bc9e0886bcce5p-22, 0x1.b19fbf686098bp-26, -0x1.a778f7d4ada44p-30, 0x1.9e2f9d400ec94p-34, -0x1.95cd087a5c7acp-38, 0x1.8e5f428af7faap-42, -0x1.87fad3fef9346p-46, 0x1.82bd23e1cc8e8p-50, -0x1.7ecf5e17934e5p-54, 0x1.7cc2153a5718cp-58, -0x1.7c28ec5731a37p-62},
    {0x1.f0ee3a84ac24dp-1, 0x1.62632391de2a1p-55, 0x1.c685c06f5aad2p-10, -0x1.2bf356a6ffa17p-65, -0x1.acc5c1abae19cp-14, 0x1.94d9fecc56a80p-18, -0x1.7ea6695d01e45p-22, 0x1.6a118bd1edab8p-26, -0x1.57048a5261b18p-30, 0x1.456b37252638cp-34, -0x1.353443e71e308p-38, 0x1.26519bfac4f45p-42, -0x1.18b8f4ef66790p-46, 0x1.0c6493feecee8p-50, -0x1.015451d154a29p-54, 0x1.ef8972b376c0ep-59, -0x1.dea83ef1786cbp-63},
    {0x1.f15c9afd0ffdep-1, 0x1.4653ee56a1c18p-56, 0x1.acdd7fe348c0cp-10, 0x1.b6e76b338c1c1p-64, -0x1.88f436c54b0a3p-14, 0x1.685b6c43f62f0p-18, -0x1.4ac6050025bd2p-22, 0x1.2fee68b084489p-26, -0x1.1795de9a32163p-30, 0x1.018401406a6f9p-34, -0x1.db0c963d5140dp-39, 0x1.b6df7f3a9c12bp-43, -0x1.96316764c8fe2p-47, 0x1.78bd66ef4a07dp-51, -0x1.5e491dcb1be82p-55, 0x1.46e7e41207a08p-59, -0x1.31e927b56e88ap-63},
    {0x1.f1c4d6598cc87p-1, 0x1.1ddf06059110bp-62, 0x1.955286a702863p-10, 0x1.fa1be8584b681p-64, -0x1.69050af706cbfp-14, 0x1.41d0eaa98649bp-18, -0x1.1f1ea83757efdp-22, 0x1.0068ba624e0c2p-26, -0x1.ca72e42acd18ep-31, 0x1.9a5246d4170d9p-35, -0x1.6fb916a79a33cp-39, 0x1.4a06d9a9d3ab2p-43, -0x1.28aec2f67e4f9p-47, 0x1.0b35acf9eb761p-51, -0x1.e260ebf818804p-56, 0x1.b4d975527da29p-60, -0x1.8c84fb6e92ba6p-64},
    {0x1.f2276c8285b4dp-1, -0x1.a27bcbdf5e110p-57, 0x1.7faae7391baf6p-10, 0x1.2a4790c360646p-64, -0x1.4c74e98e33adep-14, 0x1.204bf7f8d24eep-18, -0x1.f4698dbe7c9e8p-23, 0x1.b2aed5163497fp-27, -0x1.79f4b19067d8ep-31, 0x1.48fc42b7ba601p-35, -0x1.1eb387ac34f5ep-39, 0x1.f45e347c3a402p-44, -0x1.b549a95705c46p-48, 0x1.7ece7e816e246p-52, -0x1.4fc36e5ea87d3p-56, 0x1.276003cc0d0fdp-60, -0x1.0458f6fad4973p-64},
    {0x1.f284cfdd7459fp-1, 0x1.386972b8b0ad2p-57, 0x1.6bb441b9d1100p-10, -0x1.3e0ed6e78a037p-64, -0x1.32d4c94cf9c74p-14, 0x1.03088b4d8122cp-18, -0x1.b5b248824b785p-23, 0x1.7219fd5b64dafp-27, -0x1.393acec3c3e97p-31, 0x1.095c84d7cef28p-35, -0x1.c21c71cff8bd2p-40, 0x1.7e357e28b60ffp-44, -0x1.44fdef8f1297dp-48, 0x1.14c36faa5a41ep-52, -0x1.d8343758b1bd4p-57, 0x1.93e7f180fea29p-61, -0x1.5a0eac38e80c0p-65},
    {0x1.f2dd670a3d789p-1, -0x1.efb7730ac4769p-55, 0x1.59429cd0a6b6dp-10, -0x1.72b703c7c8430p-64, -0x1.1bc65a8237fa3p-14, 0x1.d2c94a2246e59p-19, -0x1.802ff1bd72e72p-23, 0x1.3c733aca8bce9p-27, -0x1.04e069f161535p-31, 0x1.ae8613b091bfap-36, -0x1.639b763ac71a5p-40, 0x1.260e972679e99p-44, -0x1.e6ed29d16f8bfp-49, 0x1.93b5ce7b04083p-53, -0x1.4f3dc711891d2p-57, 0x1.170f6fbb7a955p-61, -0x1.d13fdce3eac50p-66},
    {0x1.f3318e5d63f3cp-1, 0x1.0201e100d9b65p-55, 0x1.482f71daa8f38p-10, -0x1.d4958dbc5e831p-65, -0x1.06f928825518fp-14, 0x1.a5b36d1740ba7p-19, -0x1.525844fb7397bp-23, 0x1.0fa9c987da746p-27, -0x1.b4979490b15d8p-32, 0x1.5f20c820f8e1ap-36, -0x1.1aa914fff13fdp-40, 0x1.c78f3c9db70d8p-45, -0x1.6f87abe1bdfa8p-49, 0x1.28e36f0cad007p-53, -0x1.e055525c718f5p-58, 0x1.856cba9bea1edp-62, -0x1.3c1c7c20ee7bep-66},
    {0x1.f3819922a0f55p-1, -0x1.bcfe47c8d8328p-55, 0x1.3858e26ec367fp-10, -0x1.16f45fd42dca5p-66, -0x1.e8508f9dbc604p-15, 0x1.7deee23eed63fp-19, -0x1.2aeaa7a631d5ap-23, 0x1.d43594aaa7655p-28, -0x1.6ef679cbf768bp-32, 0x1.1fd785742d09ep-36, -0x1.c3f51a8684348p-41, 0x1.6329f85134457p-45, -0x1.1765498d114fep-49, 0x1.b818cd1d888e2p-54, -0x1.5b10e62b4af57p-58, 0x1.1241f3b62ae45p-62, -0x1.b1e9f4190bc78p-67},
    {0x1.f3cdd2b132749p-1, 0x1.11ea4a776f15ap-56, 0x1.29a10f64ad322p-10, -0x1.cd97bf7b116b0p-64, -0x1.c630e697c9852p-15, 0x1.5abf53eb13264p-19, -0x1.08e1050ce120cp-23, 0x1.94f0e0608cc75p-28, -0x1.35bf6fa0ac5acp-32, 0x1.da390aca82c30p-37, -0x1.6b508b383dfeep-41, 0x1.169816bf7f5f8p-45, -0x1.abad7d7b41023p-50, 0x1.489fd36a172b9p-54, -0x1.f9a0ce5e8c683p-59, 0x1.85b7194201962p-63, -0x1.2ca8f49cd49bdp-67},
    {0x1.f4167f5972e2fp-1, 0x1.dd575c28aee99p-56, 0x1.1bed8b2c245c5p-10, -0x1.f869dfceee04ap-64, -0x1.a72d03540261fp-15, 0x1.3b86272d96e64p-19, -0x1.d6c818eb54514p-24, 0x1.5f6e6e20d798ap-28, -0x1.0682970ae58b0p-32, 0x1.88744a97eef2ep-37, -0x1.259604b8ee62ep-41, 0x1.b79ddae1224eap-46, -0x1.49710d5275368p-50, 0x1.ee3fe63bda6e3p-55, -0x1.732919decd909p-59, 0x1.1735f1a86e7afp-63, -0x1.a46efe3556139p-68},
    {0x1.f45bdd31ea38ap-1, 0x1.92f47f049554ep-58, 0x1.0f26e284fc09bp-10, 0x1.a453f16fe31b1p-64, -0x1.8aec42905125ap-15, 0x1.1fbd3c5305feep-19, -0x1.a38401b73ddc2p-24, 0x1.31ff24e3a46ffp-28, -0x1.beaa9f944c479p-33, 0x1.46380eaf62993p-37, -0x1.dcd86d81087e9p-42, 0x1.5cc85e5714acdp-46, -0x1.fea8ae0106ba5p-51, 0x1.762dd5d5f8d9ep-55, -0x1.12743afc272c5p-59, 0x1.9344215a687b3p-64, -0x1.287d437a7d876p-68},
    {0x1.f49e24c8ed761p-1, -0x1.15db10681b795p-55, 0x1.033837a3dcd04p-10, -0x1.8e68bc05393a1p-66, -0x1.71219963607a5p-15, 0x1.06f2b4948e2dep-19, -0x1.76ceff166e3dfp-24, 0x1.0b45e1ecc1db3p-28, -0x1.7d671b04e7fb1p-33, 0x1.104dfb63d677ap-37, -0x1.8517015a1fb18p-42, 0x1.162f2796dad3ep-46, -0x1.8e18f7f479244p-51, 0x1.1d189fa302d59p-55, -0x1.98ba080016608p-60, 0x1.256d3d7314897p-64, -0x1.a59650c94bc8ep-69},
    {0x1.f4dd89befe403p-1, 0x1.d684a9a4e16bbp-57, 0x1.f01dd9291752ep-11, -0x1.93931773aeb0ep-65, -0x1.5989d9a7fd63cp-15, 0x1.e18b0b771f59fp-20, -0x1.4fb39384375a0p-24, 0x1.d44d0375248f3p-29, -0x1.46d171c87ff5dp-33, 0x1.c86e2878860e1p-38, -0x1.3eecf3f054176p-42, 0x1.bdff67b80cf7ap-47, -0x1.3814f299ca22fp-51, 0x1.b51a86e094d47p-56, -0x1.325fad5574b35p-60, 0x1.ae17a6a33d904p-65, -0x1.2e113ab8c742bp-69},
    {0x1.f51a3b4d649dbp-1, 0x1.8cdbaadc6f58bp-57, 0x1.db34b48b93e03p-11, -0x1.43a237c69287fp-66, -0x1.43ea409ef6bd9p-15, 0x1.b9c56218be842p-20, -0x1.2d6474035141fp-24, 0x1.9b716498cae5bp-29, -0x1.18fc4794aef53p-33, 0x1.7ffffbb75f1f5p-38, -0x1.068c634507a2dp-42, 0x1.6740532a52957p-47, -0x1.ebea42d2a15f9p-52, 0x1.5109e0a8f4869p-56, -0x1.ce39f8ac39876p-61, 0x1.3d607bb9480d0p-65, -0x1.b4136fa715726p-70},
    {0x1.f55464bbe7d76p-1, -0x1.7d04204bb5580p-55, 0x1.c797244bdc489p-11, -0x1.e7bfe172e5c0bp-65, -0x1.300f4216f3624p-15, 0x1.9605f8abd3425p-20, -0x1.0f3545abecdfep-24, 0x1.6a7b4e9442cf6p-29, -0x1.e4b68ae7b20eap-34, 0x1.4440adead0f92p-38, -0x1.b211b2b767cd1p-43, 0x1.22b74dc90c6f4p-47, -0x1.85aad2c6f7ecbp-52, 0x1.05558fa47a817p-56, -0x1.5ecd2a9c284e6p-61, 0x1.d77c167d95d09p-66, -0x1.3cffc45585b0fp-70},
    {0x1.f58c2dc811fe0p-1, -0x1.40cc9fe32833cp-56, 0x1.b52a5132c8e28p-11, -0x1.f86f8c729e85ap-66, -0x1.1dcb8529fbb90p-15, 0x1.75d2268992181p-20, -0x1.e92991f8a7c6ap-25, 0x1.403006aac2718p-29, -0x1.a35d04ae0efb4p-34, 0x1.12c45f0ae6b3dp-38, -0x1.683fa1a9d38afp-43, 0x1.d89884e21527cp-48, -0x1.362e774a4f3d1p-52, 0x1.976ffc7f41935p-57, -0x1.0bc93aa35b455p-61, 0x1.606a66e7aaab4p-66, -0x1.cfffbdc06bcfdp-71}};
const double CIRCLE_LARGE[13] = {
    0x1.0000000000000p-3,
    0x1.fffffffffff05p-4,
    0x1.900000002ab80p-3,
    0x1.9fffffd294d4ap-2,
    0x1.0c400c79f5244p+0,
    0x1.9bfbf26f8fb44p+1,
    0x1.6f588e762f1cap+3,
    0x1.6c784dfefd1dcp+5,
    0x1.fdab404c11815p+7,
    -0x1.409e1201872a3p+8,
    0x1.0e16303e4e0f9p+15,
    -0x1.39fb73cb1ce6bp+18,
    0x1.24314c62327a4p+21};


// Horner's rule with separate multiplications and additions: without
// hardware fused multiply-add (not assumed by the default compiler flags)
// std::fma is a library call, several times slower than the two operations.
template <int N>
inline double horner(const double (&c)[N], double t, int from = 0) {
    double s = c[N - 1];
    for (int i = N - 2; i >= from; i--) s = s * t + c[i];
    return s;
}

double circle_ratio(double x) {
    if (x < 0.5) {
        const double s = x * x;
        return 0.5 * x + x * s * horner(CIRCLE_SMALL, s);
    }
    if (x < 25.0) {
        const int j = int(2 * x);
        const double(&c)[sizeof CIRCLE_MID[0] / sizeof(double)] = CIRCLE_MID[j - 1];
        const double t = x - (0.5 * j + 0.25);
        const double q = horner(c, t, 4);
        const double ph = c[2] * t, pl = prod_err(c[2], t, ph);
        const double sh = c[0] + ph, sl = (c[0] - sh) + ph;
        return sh + (((sl + pl) + (c[3] * t + c[1])) + t * t * q);
    }
    const double y = 1 / x;
    return 1 - (0.5 * y + y * y * horner(CIRCLE_LARGE, y));
}

// Below the large-order branch and X_h the continued fraction ends within a
// few hundred iterations (about 2 microseconds at p just below 100 and kappa
// just below X_h).  The cap only bounds the loop for orders nu <= 0, outside
// the domain of A_p, where the terms need not shrink.
const long PERRON_CAP = 1L << 16;

// R(x, nu) for finite x > 0 and finite nu, to the last bits of a double.
double ratio_positive(double x, double nu) {
    if (nu >= DEBYE_NU) return debye_ratio(x, nu);
    if (nu == 1.0) return circle_ratio(x);
    if (x >= hankel_threshold(nu)) return hankel_ratio<wide>(x, nu);
    bool capped;
    return double(perron_sum<wide, true>(x, nu, WIDE_STOP, PERRON_CAP, &capped));
}

// R(x, nu) as the kernels return it: the plain recurrence for the arguments
// whose result it fixes, otherwise the accurate evaluation, which is odd in x
// like the recurrence.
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
