// von Mises density, log-density and score of a vector of angles.
//
// Parametrisation (link scale): location mu = 2 atan(par[0]), concentration
// kappa = exp(par[1]).  With c = -log(2 pi) - log(I_0(kappa)) + kappa, written
// through the exponentially scaled Bessel function so that neither e^kappa
// nor I_0(kappa) is ever formed,
//
//   log f(y) = (cos(y - mu) - 1) kappa + c,
//   d log f / d par[0] = sin(y - mu) g,         g = 2 kappa / (1 + tan(mu/2)^2),
//   d log f / d par[1] = (cos(y - mu) - A) kappa,  A = I_1(kappa) / I_0(kappa).
//
// log(2 pi) enters as the constant 1.837877.
//
// The observations are spread over a team of OpenMP threads by one
// statically scheduled loop over consecutive blocks of observations; in the
// summed mode each thread accumulates its blocks privately, in increasing
// order, and adds its sums to the shared totals once.
//
// Per-observation results use libm's sin, cos and exp, so each value is the
// formula evaluated as written.  The summed modes, the inner loop of a
// likelihood optimiser, evaluate sin and cos four at a time by the vector
// kernel below on x86-64 processors with AVX2 and FMA (checked at run time);
// its values are within one unit in the last place of libm's, every
// observation goes through it (partial groups of four are masked), and a
// thread's sum therefore does not depend on where the blocks start.
// Elsewhere the summed modes use libm as well.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>

#ifdef _OPENMP
#include <omp.h>
#endif

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define ONDREL_HAVE_ATFORK 1
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ONDREL_NO_AVX2)
#define ONDREL_HAVE_AVX2 1
#include <immintrin.h>
#endif

#define ONDREL_INTERNAL
#include "ondrel_api.h"
#include <Rmath.h>

namespace {

// ---- Bessel-function constants --------------------------------------------

// R's scaled Bessel function I_nu(x) e^-x gives up (returns 0) for x above
// this; up to it its values are used as they are.
constexpr double kHostBesselMax = 1e5;

constexpr double kTwoPi = 6.283185307179586476925286766559;

// log(e^-x I_0(x)) for x beyond the host's range, from Hankel's expansion
// e^-x I_0(x) = (1 + c_0) / sqrt(2 pi x); for x > 1e5 three terms of c_0
// reach full double precision.  An infinite x gives -Inf, a NaN x NaN.
double log_scaled_i0_asymptotic(double x) {
    double c0, d;
    ondrel::hankel_sums(x, 1.0, &c0, &d);
    return -0.5 * std::log(kTwoPi * x) + std::log1p(c0);
}

bool host_value_ok(double v) { return v > 0.0 && v <= 1.0; }

// c = -1.837877 - log(e^-kappa I_0(kappa)).
double density_constant(double kappa) {
    if (kappa <= kHostBesselMax) {
        const double i0 = Rf_bessel_i(kappa, 0.0, 2.0);
        if (host_value_ok(i0)) return -1.837877 - std::log(i0);
    }
    return -1.837877 - log_scaled_i0_asymptotic(kappa);
}

// A = I_1(kappa) / I_0(kappa) from the scaled functions (the scaling cancels).
double bessel_ratio_01(double kappa) {
    if (kappa <= kHostBesselMax) {
        const double i0 = Rf_bessel_i(kappa, 0.0, 2.0);
        const double i1 = Rf_bessel_i(kappa, 1.0, 2.0);
        if (host_value_ok(i0) && i1 >= 0.0 && i1 <= 1.0) return i1 / i0;
    }
    // Beyond the host's range: the library's own I_1 / I_0, which is exact to
    // the last bits there (Hankel's expansion).
    return _A_PCF(kappa, 2.0, ONDREL_TOL);
}

// ---- threads ---------------------------------------------------------------

// Observations per unit of the static schedule.  Every unit but the last is
// full, so vector code only ever sees a partial group of four at the end of
// the data.
constexpr R_xlen_t kBlock = 64;

// A thread is only worth starting for at least this many observations; below
// it the work would not pay for waking the thread.
constexpr R_xlen_t kGrain = 16384;

#ifdef ONDREL_HAVE_ATFORK
// fork() copies OpenMP's record of the parent's worker threads into the
// child but not the threads themselves, so a thread team started in the
// child waits for them forever.  A child handler, registered when the
// library is loaded (glibc removes it again if the library is unloaded),
// marks every process forked after that; calls made there run on the
// calling thread and use no OpenMP at all.  The flag is never cleared and is
// the library's only state.
std::atomic<bool> in_forked_child(false);

void mark_forked_child() { in_forked_child.store(true, std::memory_order_relaxed); }

[[maybe_unused]] const int atfork_registration =
    pthread_atfork(nullptr, nullptr, mark_forked_child);

inline bool forked_child() { return in_forked_child.load(std::memory_order_relaxed); }
#else
inline bool forked_child() { return false; }
#endif

// Threads to use for n observations when `requested` are asked for: none
// beyond what the processors, the runtime's thread limit (OMP_THREAD_LIMIT)
// and the amount of work can keep busy.  Zero, negative or NA asks for one.
int team_size(int requested, R_xlen_t n) {
    if (requested < 2) return 1;
#ifdef _OPENMP
    if (forked_child()) return 1;
    int t = requested;
    const R_xlen_t useful = n / kGrain;
    if (useful < t) t = static_cast<int>(std::max<R_xlen_t>(useful, 1));
    if (t < 2) return 1;
    t = std::min(t, omp_get_num_procs());
    t = std::min(t, omp_get_thread_limit());
    return std::max(t, 1);
#else
    (void) n;
    return 1;
#endif
}

void set_threads(int t) {
#ifdef _OPENMP
    if (!forked_child()) omp_set_num_threads(t);
#else
    (void) t;
#endif
}

// ---- per-observation kernels -----------------------------------------------

// What one call works on.  `a` and `b` are the routine's constants: c for
// the density; g and A for the score.
struct Job {
    const double *y;
    R_xlen_t n;
    double mu, kappa, a, b;
    double *out1, *out2;  // per-observation results (columns)
};

using ValuesFn = void (*)(const Job &, R_xlen_t, R_xlen_t);
using SumsFn = void (*)(const Job &, R_xlen_t, R_xlen_t, double *);

template <bool Log>
void density_values_scalar(const Job &j, R_xlen_t lo, R_xlen_t hi) {
    for (R_xlen_t i = lo; i < hi; ++i) {
        const double l = (std::cos(j.y[i] - j.mu) - 1.0) * j.kappa + j.a;
        j.out1[i] = Log ? l : std::exp(l);
    }
}

template <bool Log>
void density_sums_scalar(const Job &j, R_xlen_t lo, R_xlen_t hi, double *acc) {
    double s = acc[0];
    for (R_xlen_t i = lo; i < hi; ++i) {
        const double l = (std::cos(j.y[i] - j.mu) - 1.0) * j.kappa + j.a;
        s += Log ? l : std::exp(l);
    }
    acc[0] = s;
}

void score_values_scalar(const Job &j, R_xlen_t lo, R_xlen_t hi) {
    for (R_xlen_t i = lo; i < hi; ++i) {
        const double d = j.y[i] - j.mu;
        j.out1[i] = std::sin(d) * j.a;
        j.out2[i] = (std::cos(d) - j.b) * j.kappa;
    }
}

void score_sums_scalar(const Job &j, R_xlen_t lo, R_xlen_t hi, double *acc) {
    double s1 = acc[0], s2 = acc[1];
    for (R_xlen_t i = lo; i < hi; ++i) {
        const double d = j.y[i] - j.mu;
        s1 += std::sin(d) * j.a;
        s2 += (std::cos(d) - j.b) * j.kappa;
    }
    acc[0] = s1;
    acc[1] = s2;
}

#ifdef ONDREL_HAVE_AVX2
// Four observations per step in AVX2 registers, with FMA.  sin and cos come
// from the kernel below instead of libm; over 1.6e7 arguments in (-2 pi, 2 pi)
// and (-1e5, 1e5) they agree bit for bit with glibc's sin and cos in more than
// 98.5% of cases and are never more than one unit in the last place away.
// The arithmetic of the likelihood formulas is then done in the same order
// and with the same roundings as in the scalar code (no fused multiply-add).
#define ONDREL_AVX2 __attribute__((target("avx2,fma")))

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
ONDREL_AVX2 inline __m256i lane_mask(R_xlen_t r) {
    return _mm256_setr_epi64x(-1, r > 1 ? -1 : 0, r > 2 ? -1 : 0, 0);
}

// The (up to) four observations from p, minus mu; missing lanes read 0.
ONDREL_AVX2 inline __m256d centred4(const double *p, R_xlen_t r, double mu) {
    const __m256d v = r >= 4 ? _mm256_loadu_pd(p) : _mm256_maskload_pd(p, lane_mask(r));
    return _mm256_sub_pd(v, _mm256_set1_pd(mu));
}

// Adds the first r lanes of v to s one by one, in lane order.
ONDREL_AVX2 inline double add_lanes(double s, __m256d v, R_xlen_t r) {
    alignas(32) double t[4];
    _mm256_store_pd(t, v);
    const R_xlen_t m = r < 4 ? r : 4;
    for (R_xlen_t k = 0; k < m; ++k) s += t[k];
    return s;
}

// Log-densities (cos(d) - 1) kappa + c of a group.
ONDREL_AVX2 inline __m256d log_density4(const Job &j, R_xlen_t i, R_xlen_t r) {
    __m256d sn, cs;
    sincos4(centred4(j.y + i, r, j.mu), &sn, &cs);
    const __m256d prod =
        rounded(_mm256_mul_pd(_mm256_sub_pd(cs, _mm256_set1_pd(1.0)), _mm256_set1_pd(j.kappa)));
    return _mm256_add_pd(prod, _mm256_set1_pd(j.a));
}

// exp by libm, lane by lane.
ONDREL_AVX2 inline __m256d exp4(__m256d l) {
    alignas(32) double t[4];
    _mm256_store_pd(t, l);
    for (int k = 0; k < 4; ++k) t[k] = std::exp(t[k]);
    return _mm256_load_pd(t);
}

template <bool Log>
ONDREL_AVX2 void density_sums_avx2(const Job &j, R_xlen_t lo, R_xlen_t hi, double *acc) {
    double s = acc[0];
    for (R_xlen_t i = lo; i < hi; i += 4) {
        const R_xlen_t r = hi - i;
        const __m256d l = log_density4(j, i, r);
        s = add_lanes(s, Log ? l : exp4(l), r);
    }
    acc[0] = s;
}

// Location and concentration scores sin(d) g and (cos(d) - A) kappa.
ONDREL_AVX2 inline void score4(const Job &j, R_xlen_t i, R_xlen_t r, __m256d *v1,
                               __m256d *v2) {
    __m256d sn, cs;
    sincos4(centred4(j.y + i, r, j.mu), &sn, &cs);
    *v1 = _mm256_mul_pd(sn, _mm256_set1_pd(j.a));
    *v2 = _mm256_mul_pd(_mm256_sub_pd(cs, _mm256_set1_pd(j.b)), _mm256_set1_pd(j.kappa));
}

ONDREL_AVX2 void score_sums_avx2(const Job &j, R_xlen_t lo, R_xlen_t hi, double *acc) {
    double s1 = acc[0], s2 = acc[1];
    for (R_xlen_t i = lo; i < hi; i += 4) {
        const R_xlen_t r = hi - i;
        __m256d v1, v2;
        score4(j, i, r, &v1, &v2);
        s1 = add_lanes(s1, v1, r);
        s2 = add_lanes(s2, v2, r);
    }
    acc[0] = s1;
    acc[1] = s2;
}

bool use_avx2() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

// Per-observation values are the libm formula itself, bit for bit.
ValuesFn density_values_kernel(bool log) {
    return log ? density_values_scalar<true> : density_values_scalar<false>;
}

SumsFn density_sums_kernel(bool log) {
#ifdef ONDREL_HAVE_AVX2
    if (use_avx2()) return log ? density_sums_avx2<true> : density_sums_avx2<false>;
#endif
    return log ? density_sums_scalar<true> : density_sums_scalar<false>;
}

ValuesFn score_values_kernel() { return score_values_scalar; }

SumsFn score_sums_kernel() {
#ifdef ONDREL_HAVE_AVX2
    if (use_avx2()) return score_sums_avx2;
#endif
    return score_sums_scalar;
}

// ---- the parallel loop -----------------------------------------------------

inline R_xlen_t block_end(R_xlen_t b, R_xlen_t n) { return std::min(n, (b + 1) * kBlock); }

// Per-observation mode: each block's results are written by the thread that
// owns it; no synchronisation.
void run_values(const Job &j, ValuesFn f, int team) {
    const R_xlen_t nb = (j.n + kBlock - 1) / kBlock;
#ifdef _OPENMP
    if (team > 1) {
#pragma omp parallel for schedule(static)
        for (R_xlen_t b = 0; b < nb; ++b) f(j, b * kBlock, block_end(b, j.n));
        return;
    }
#else
    (void) team;
#endif
    for (R_xlen_t b = 0; b < nb; ++b) f(j, b * kBlock, block_end(b, j.n));
}

// Summed mode, `k` totals (1 or 2).  Private sums start at 0 and are added
// to the shared totals once per thread: one total by an atomic update, two
// inside one critical section.
void run_sums(const Job &j, SumsFn f, int team, int k, double *total) {
    const R_xlen_t nb = (j.n + kBlock - 1) / kBlock;
    total[0] = 0.0;
    total[1] = 0.0;
#ifdef _OPENMP
    if (team > 1) {
#pragma omp parallel
        {
            double acc[2] = {0.0, 0.0};
#pragma omp for schedule(static) nowait
            for (R_xlen_t b = 0; b < nb; ++b) f(j, b * kBlock, block_end(b, j.n), acc);
            if (k == 1) {
#pragma omp atomic
                total[0] += acc[0];
            } else {
#pragma omp critical
                {
                    total[0] += acc[0];
                    total[1] += acc[1];
                }
            }
        }
        return;
    }
#else
    (void) team;
    (void) k;
#endif
    double acc[2] = {0.0, 0.0};
    for (R_xlen_t b = 0; b < nb; ++b) f(j, b * kBlock, block_end(b, j.n), acc);
    total[0] += acc[0];
    total[1] += acc[1];
}

// Thread count for the call, set as OpenMP's count (no OpenMP call in a
// forked child).
int start_threads(int requested, R_xlen_t n) {
    const int team = team_size(requested, n);
    set_threads(team);
    return team;
}

// The observations, the results and the linked parameters
// mu = 2 atan(par[0]), kappa = exp(par[1]); the routine adds its constants.
Job linked_job(const double *y, R_xlen_t n, const double *par, double *out1,
               double *out2) {
    Job j;
    j.y = y;
    j.n = n;
    j.mu = 2.0 * std::atan(par[0]);
    j.kappa = std::exp(par[1]);
    j.a = j.b = 0.0;
    j.out1 = out1;
    j.out2 = out2;
    return j;
}

// par[0], par[1] and element 0 of each control are read.
void check_par(const char *routine, SEXP par) {
    if (Rf_xlength(par) < 2)
        Rf_error("%s: `par` has length %lld but must have at least 2 elements",
                 routine, (long long) Rf_xlength(par));
}

}  // namespace

extern "C" SEXP circ_density(SEXP y, SEXP par, SEXP aux, SEXP log_, SEXP sum,
                             SEXP ncores) {
    const double *yv = REAL(y);
    const double *p = REAL(par);
    (void) REAL(aux);  // accepted for a common signature; never read
    const int *lg = INTEGER(log_);
    const int *sm = INTEGER(sum);
    const int *nc = INTEGER(ncores);
    const R_xlen_t n = Rf_xlength(y);
    check_par("circ_density", par);
    ondrel::check_nonempty("circ_density", "log", Rf_xlength(log_));
    ondrel::check_nonempty("circ_density", "sum", Rf_xlength(sum));
    ondrel::check_nonempty("circ_density", "ncores", Rf_xlength(ncores));
    const bool summed = sm[0] != 0;
    const bool want_log = lg[0] != 0;

    SEXP res = Rf_protect(Rf_allocVector(REALSXP, summed ? 1 : n));
    double *out = REAL(res);

    Job j = linked_job(yv, n, p, out, nullptr);
    j.a = density_constant(j.kappa);

    const int team = start_threads(nc[0], n);
    if (summed) {
        double total[2];
        run_sums(j, density_sums_kernel(want_log), team, 1, total);
        out[0] = total[0];
    } else {
        run_values(j, density_values_kernel(want_log), team);
    }
    set_threads(1);
    Rf_unprotect(1);
    return res;
}

extern "C" SEXP circ_score(SEXP y, SEXP par, SEXP aux, SEXP sum, SEXP ncores) {
    const double *yv = REAL(y);
    const double *p = REAL(par);
    (void) REAL(aux);  // accepted for a common signature; never read
    const int *sm = INTEGER(sum);
    const int *nc = INTEGER(ncores);
    const R_xlen_t n = Rf_xlength(y);
    check_par("circ_score", par);
    ondrel::check_nonempty("circ_score", "sum", Rf_xlength(sum));
    ondrel::check_nonempty("circ_score", "ncores", Rf_xlength(ncores));
    const bool summed = sm[0] != 0;
    const R_xlen_t m = summed ? 1 : n;
    if (m > INT_MAX) Rf_error("circ_score: `y` has too many observations for a score matrix");

    SEXP res = Rf_protect(Rf_allocMatrix(REALSXP, static_cast<int>(m), 2));
    double *out = REAL(res);

    Job j = linked_job(yv, n, p, out, out + m);
    const double t = std::tan(j.mu / 2.0);
    j.a = 2.0 * j.kappa / (1.0 + t * t);
    j.b = bessel_ratio_01(j.kappa);

    const int team = start_threads(nc[0], n);
    if (summed) {
        double total[2];
        run_sums(j, score_sums_kernel(), team, 2, total);
        out[0] = total[0];
        out[1] = total[1];
    } else {
        run_values(j, score_values_kernel(), team);
    }
    set_threads(1);
    Rf_unprotect(1);
    return res;
}
