// sin and cos of four doubles at a time in AVX2 registers, with FMA.
//
// The kernel is compiled for AVX2 and FMA whatever the flags of the rest of
// the library (function attributes), so callers must check the processor
// first with cpu_has_avx2_fma().  It is available on x86-64 with GCC or
// Clang unless ONDREL_NO_AVX2 is defined; ONDREL_HAVE_AVX2 tells whether it
// is.
//
// Over 1.6e7 arguments in (-2 pi, 2 pi) and (-1e5, 1e5) the values agree bit
// for bit with glibc's sin and cos in more than 98.5% of cases and are never
// more than one unit in the last place away.
#ifndef ONDREL_VEC_SINCOS_H
#define ONDREL_VEC_SINCOS_H

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ONDREL_NO_AVX2)
#define ONDREL_HAVE_AVX2 1

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#define ONDREL_AVX2 __attribute__((target("avx2,fma")))

namespace ondrel {
namespace vec {

// Hides a value from the optimiser, so that a product is rounded before it is
// added (the compiler would otherwise fuse the two into one FMA).
ONDREL_AVX2 inline __m256d rounded(__m256d v) {
    __asm__("" : "+x"(v));
    return v;
}

// Arguments up to this magnitude are reduced below; larger ones, infinities
// and NaNs go lane by lane to libm.
constexpr double kReduceMax = 1e5;

// Coefficients, highest power first, of Q and P below: the Taylor
// coefficients (-1)^k / (2k+1)! for k = 10 .. 1 and (-1)^k / (2k)! for
// k = 10 .. 2, rounded to double.
constexpr double kSinQ[] = {1.9572941063391263e-20, -8.22063524662433e-18, 2.8114572543455206e-15, -7.647163731819816e-13, 1.6059043836821613e-10, -2.505210838544172e-08, 2.7557319223985893e-06, -0.0001984126984126984, 0.008333333333333333, -0.16666666666666666};
constexpr double kCosP[] = {4.110317623312165e-19, -1.5619206968586225e-16, 4.779477332387385e-14, -1.1470745597729725e-11, 2.08767569878681e-09, -2.755731922398589e-07, 2.48015873015873e-05, -0.001388888888888889, 0.041666666666666664};

// Horner's rule in z with fused multiply-adds.
template <std::size_t N>
ONDREL_AVX2 inline __m256d horner4(__m256d z, const double (&c)[N]) {
    __m256d r = _mm256_set1_pd(c[0]);
    for (std::size_t i = 1; i < N; ++i) r = _mm256_fmadd_pd(r, z, _mm256_set1_pd(c[i]));
    return r;
}

// sin and cos of four doubles.
//
// Reduction: n = nearest integer to x / (pi/2) and r = x - n pi/2, with
// pi/2 = P1 + P2 + P3 split into doubles.  x - n P1 is exact in one FMA (both
// terms are multiples of 2^-53 and the difference is below 1 in magnitude),
// and subtracting n (P2 + P3) is carried to a double-double r_hi + r_lo.
// On |r| <= pi/4 the Taylor series of sin and cos, to the terms in r^21 and
// r^20, are exact to well below a unit in the last place; 1 - r^2/2 is kept
// as a double-double, and r_lo enters to first order (Cody & Waite, Software
// Manual for the Elementary Functions, 1980; Muller, Elementary Functions,
// 3rd ed., 2016, ch. 11).  The quadrant n mod 4 then swaps and negates.
ONDREL_AVX2 inline void sincos4(__m256d x, __m256d *s_out, __m256d *c_out) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);  // 1.5 * 2^52
    // t holds n in the low bits of its significand.
    const __m256d t = _mm256_fmadd_pd(x, _mm256_set1_pd(0.6366197723675814), magic);
    const __m256d n = _mm256_sub_pd(t, magic);
    const __m256d r1 = _mm256_fnmadd_pd(n, _mm256_set1_pd(1.5707963267948966), x);
    const __m256d p2 = _mm256_set1_pd(6.123233995736766e-17);
    const __m256d p = rounded(_mm256_mul_pd(n, p2));
    const __m256d pe = _mm256_fmsub_pd(n, p2, p);  // n P2 - p, exact
    // r_hi + e = r1 - p exactly (Knuth's TwoSum)
    const __m256d rh = _mm256_sub_pd(r1, p);
    const __m256d bv = _mm256_sub_pd(rh, r1);
    const __m256d e = _mm256_sub_pd(_mm256_sub_pd(r1, _mm256_sub_pd(rh, bv)),
                                    _mm256_add_pd(p, bv));
    const __m256d rl = _mm256_fnmadd_pd(n, _mm256_set1_pd(-1.4973849048591698e-33),
                                        _mm256_sub_pd(e, pe));
    const __m256d z = _mm256_mul_pd(rh, rh);

    // sin(r) = r_hi + (r_hi z Q(z) + r_lo (1 - z/2)),
    // Q(z) = sum_{k=1..10} (-1)^k z^(k-1) / (2k+1)!
    const __m256d q = horner4(z, kSinQ);
    const __m256d sr = _mm256_add_pd(
        rh, _mm256_fmadd_pd(_mm256_mul_pd(rh, z), q,
                            _mm256_mul_pd(rl, _mm256_fnmadd_pd(half, z, one))));

    // cos(r) = (1 - z/2) + (z^2 P(z) - r_hi r_lo - (r_hi^2 - z)/2),
    // P(z) = sum_{k=2..10} (-1)^k z^(k-2) / (2k)!
    const __m256d c = horner4(z, kCosP);
    const __m256d zl = _mm256_fmsub_pd(rh, rh, z);  // r_hi^2 - z, exact
    const __m256d hz = _mm256_mul_pd(half, z);      // exact
    const __m256d w = _mm256_sub_pd(one, hz);
    const __m256d we = _mm256_sub_pd(_mm256_sub_pd(one, w), hz);  // exact (Fast2Sum)
    const __m256d tail = _mm256_fnmadd_pd(
        half, zl, _mm256_fmsub_pd(_mm256_mul_pd(z, z), c, _mm256_mul_pd(rh, rl)));
    const __m256d cr = _mm256_add_pd(w, _mm256_add_pd(we, tail));

    // quadrant: odd n swaps sin and cos; sin is negated for n = 2, 3 and
    // cos for n = 1, 2 (mod 4).
    const __m256i qi = _mm256_castpd_si256(t);
    const __m256i i1 = _mm256_set1_epi64x(1);
    const __m256i i2 = _mm256_set1_epi64x(2);
    const __m256d odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(qi, i1), i1));
    const __m256d sneg = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(qi, i2), 62));
    const __m256d cneg = _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_and_si256(_mm256_add_epi64(qi, i1), i2), 62));
    __m256d sv = _mm256_xor_pd(_mm256_blendv_pd(sr, cr, odd), sneg);
    __m256d cv = _mm256_xor_pd(_mm256_blendv_pd(cr, sr, odd), cneg);

    const __m256d absx = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const int big = _mm256_movemask_pd(
        _mm256_cmp_pd(absx, _mm256_set1_pd(kReduceMax), _CMP_NLE_UQ));
    if (big) {
        alignas(32) double xa[4], sa[4], ca[4];
        _mm256_store_pd(xa, x);
        _mm256_store_pd(sa, sv);
        _mm256_store_pd(ca, cv);
        for (int k = 0; k < 4; ++k)
            if (big >> k & 1) {
                sa[k] = std::sin(xa[k]);
                ca[k] = std::cos(xa[k]);
            }
        sv = _mm256_load_pd(sa);
        cv = _mm256_load_pd(ca);
    }
    *s_out = sv;
    *c_out = cv;
}

// Lanes 0 .. r-1 of a partial group (0 < r < 4).
ONDREL_AVX2 inline __m256i lane_mask(std::ptrdiff_t r) {
    return _mm256_setr_epi64x(-1, r > 1 ? -1 : 0, r > 2 ? -1 : 0, 0);
}

// Whether the processor running the library has AVX2 and FMA.
inline bool cpu_has_avx2_fma() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace vec
}  // namespace ondrel

#endif  // AVX2 available
#endif  // ONDREL_VEC_SINCOS_H
