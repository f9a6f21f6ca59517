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
// order, by compensated sums, and adds its sums to the shared totals once.
// The totals are then within about one rounding of the exact sum of the
// terms, whatever their number and the number of threads.  How many threads
// a call may use is decided in thread_policy.cpp.
//
// Per-observation results use libm's sin, cos and exp, so each value is the
// formula evaluated as written.  The summed modes, the inner loop of a
// likelihood optimiser, evaluate sin and cos four at a time by the vector
// kernel of vec_sincos.h on x86-64 processors with AVX2 and FMA (checked at
// run time); its values are within one unit in the last place of libm's,
// every observation goes through it (partial groups of four are masked), and
// a thread's sum therefore does not depend on where the blocks start.
// Elsewhere the summed modes use libm as well.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#define ONDREL_INTERNAL
#include "ondrel_api.h"
#include "thread_policy.h"
#include "vec_sincos.h"
#include <Rmath.h>

namespace {

// ---- Bessel-function constants --------------------------------------------

// R's scaled Bessel function I_nu(x) e^-x gives up (returns 0) for x above
// this; up to it its values are used as they are.
constexpr double kHostBesselMax = 1e5;

constexpr double kLogTwoPi = 1.8378770664093454835606594728112;

// log(e^-x I_0(x)) for x beyond the host's range, from Hankel's expansion
// e^-x I_0(x) = (1 + c_0) / sqrt(2 pi x); for x > 1e5 three terms of c_0
// reach full double precision.  log(2 pi x) is taken as log(2 pi) + log(x),
// since 2 pi x overflows for x above DBL_MAX / (2 pi), about 2.9e307.  An
// infinite x gives -Inf, a NaN x NaN.
double log_scaled_i0_asymptotic(double x) {
    double c0, d;
    ondrel::hankel_sums(x, 1.0, &c0, &d);
    return -0.5 * (kLogTwoPi + std::log(x)) + std::log1p(c0);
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

// ---- compensated sums ------------------------------------------------------

// Exact rounding error of fl(a + b) (TwoSum).
inline double sum_error(double a, double b, double sum) {
    const double bb = sum - a;
    return (a - (sum - bb)) + (b - bb);
}

// s + c, where every addition of a term x to s also adds its exact rounding
// error to c (Knuth's TwoSum).  The rounded s + c is within one rounding of
// the exact sum plus n^2 u^2 times the sum of |terms| (u = 2^-53; Ogita,
// Rump & Oishi, SIAM J. Sci. Comput. 26, 2005, "Sum2"), so about u relative
// to the sum of |terms| for any n that fits in memory.  Sums that overflow
// or meet an infinity keep their plain value s.
struct CompensatedSum {
    double s = 0.0, c = 0.0;
    void add(double x) {
        const double t = s + x;
        c += sum_error(s, x, t);
        s = t;
    }
};

// A total held as hi + lo; lo collects the compensations.
inline double total_value(double hi, double lo) { return std::isfinite(hi) ? hi + lo : hi; }

// What a thread has summed over its observations: one or two totals.
struct Partial {
    CompensatedSum t[2];
};

// ---- threads ---------------------------------------------------------------

// Observations per unit of the static schedule.  Every unit but the last is
// full, so vector code only ever sees a partial group of four at the end of
// the data.
constexpr R_xlen_t kBlock = 64;

// A thread is only worth starting for at least this many observations; below
// it the work would not pay for waking the thread.
constexpr R_xlen_t kGrain = 16384;

// ---- per-observation kernels -----------------------------------------------

// What one call works on.  `a` and `b` are the routine's constants: c for
// the density; g and A for the score.  The location score is
// (sin(d) a) a_scale: a = g and a_scale = 1 unless 2 kappa overflows, when
// a = g / 2 and a_scale = 2 (scaling by 2 is exact, so both forms round
// alike wherever g is finite).
struct Job {
    const double *y;
    R_xlen_t n;
    double mu, kappa, a, b, a_scale;
    double *out1, *out2;  // per-observation results (columns)
};

using ValuesFn = void (*)(const Job &, R_xlen_t, R_xlen_t);
using SumsFn = void (*)(const Job &, R_xlen_t, R_xlen_t, Partial *);

template <bool Log>
void density_values_scalar(const Job &j, R_xlen_t lo, R_xlen_t hi) {
    for (R_xlen_t i = lo; i < hi; ++i) {
        const double l = (std::cos(j.y[i] - j.mu) - 1.0) * j.kappa + j.a;
        j.out1[i] = Log ? l : std::exp(l);
    }
}

template <bool Log>
void density_sums_scalar(const Job &j, R_xlen_t lo, R_xlen_t hi, Partial *acc) {
    CompensatedSum s = acc->t[0];
    for (R_xlen_t i = lo; i < hi; ++i) {
        const double l = (std::cos(j.y[i] - j.mu) - 1.0) * j.kappa + j.a;
        s.add(Log ? l : std::exp(l));
    }
    acc->t[0] = s;
}

void score_values_scalar(const Job &j, R_xlen_t lo, R_xlen_t hi) {
    for (R_xlen_t i = lo; i < hi; ++i) {
        const double d = j.y[i] - j.mu;
        j.out1[i] = std::sin(d) * j.a * j.a_scale;
        j.out2[i] = (std::cos(d) - j.b) * j.kappa;
    }
}

void score_sums_scalar(const Job &j, R_xlen_t lo, R_xlen_t hi, Partial *acc) {
    CompensatedSum s1 = acc->t[0], s2 = acc->t[1];
    for (R_xlen_t i = lo; i < hi; ++i) {
        const double d = j.y[i] - j.mu;
        s1.add(std::sin(d) * j.a * j.a_scale);
        s2.add((std::cos(d) - j.b) * j.kappa);
    }
    acc->t[0] = s1;
    acc->t[1] = s2;
}

#ifdef ONDREL_HAVE_AVX2
// Four observations per step with the vector sin and cos; the arithmetic of
// the likelihood formulas is then done in the same order and with the same
// roundings as in the scalar code (no fused multiply-add).
using ondrel::vec::lane_mask;
using ondrel::vec::rounded;
using ondrel::vec::sincos4;

// The (up to) four observations from p, minus mu; missing lanes read 0.
ONDREL_AVX2 inline __m256d centred4(const double *p, R_xlen_t r, double mu) {
    const __m256d v = r >= 4 ? _mm256_loadu_pd(p) : _mm256_maskload_pd(p, lane_mask(r));
    return _mm256_sub_pd(v, _mm256_set1_pd(mu));
}

// A compensated sum fed four terms at a time: four running sums, one per
// lane (observations i, i + 4, i + 8, ... of a block), each with its own
// compensation, kept in vector registers so that the additions of a group
// run side by side; a block's four lanes are then added into the thread's
// CompensatedSum in lane order.  The error bound is that of CompensatedSum.
struct CompensatedSum4 {
    __m256d s4, c4;
};

ONDREL_AVX2 inline CompensatedSum4 start4() {
    return {_mm256_setzero_pd(), _mm256_setzero_pd()};
}

ONDREL_AVX2 inline void finish4(const CompensatedSum4 &a, CompensatedSum *out) {
    alignas(32) double s[4], c[4];
    _mm256_store_pd(s, a.s4);
    _mm256_store_pd(c, a.c4);
    for (int k = 0; k < 4; ++k) out->add(s[k]);
    out->c += (c[0] + c[1]) + (c[2] + c[3]);
}

// Adds the first r lanes of v (lanes from r on count as 0).
ONDREL_AVX2 inline void add_lanes(CompensatedSum4 &a, __m256d v, R_xlen_t r) {
    if (r < 4) v = _mm256_and_pd(v, _mm256_castsi256_pd(lane_mask(r)));
    const __m256d t = _mm256_add_pd(a.s4, v);
    const __m256d bb = _mm256_sub_pd(t, a.s4);
    const __m256d e = _mm256_add_pd(_mm256_sub_pd(a.s4, _mm256_sub_pd(t, bb)),
                                    _mm256_sub_pd(v, bb));
    a.c4 = _mm256_add_pd(a.c4, e);
    a.s4 = t;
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
ONDREL_AVX2 void density_sums_avx2(const Job &j, R_xlen_t lo, R_xlen_t hi, Partial *acc) {
    CompensatedSum4 s = start4();
    for (R_xlen_t i = lo; i < hi; i += 4) {
        const R_xlen_t r = hi - i;
        const __m256d l = log_density4(j, i, r);
        add_lanes(s, Log ? l : exp4(l), r);
    }
    finish4(s, &acc->t[0]);
}

// Location and concentration scores sin(d) g and (cos(d) - A) kappa.
ONDREL_AVX2 inline void score4(const Job &j, R_xlen_t i, R_xlen_t r, __m256d *v1,
                               __m256d *v2) {
    __m256d sn, cs;
    sincos4(centred4(j.y + i, r, j.mu), &sn, &cs);
    *v1 = _mm256_mul_pd(_mm256_mul_pd(sn, _mm256_set1_pd(j.a)), _mm256_set1_pd(j.a_scale));
    *v2 = _mm256_mul_pd(_mm256_sub_pd(cs, _mm256_set1_pd(j.b)), _mm256_set1_pd(j.kappa));
}

ONDREL_AVX2 void score_sums_avx2(const Job &j, R_xlen_t lo, R_xlen_t hi, Partial *acc) {
    CompensatedSum4 s1 = start4(), s2 = start4();
    for (R_xlen_t i = lo; i < hi; i += 4) {
        const R_xlen_t r = hi - i;
        __m256d v1, v2;
        score4(j, i, r, &v1, &v2);
        add_lanes(s1, v1, r);
        add_lanes(s2, v2, r);
    }
    finish4(s1, &acc->t[0]);
    finish4(s2, &acc->t[1]);
}
#endif

// Per-observation values are the libm formula itself, bit for bit.
ValuesFn density_values_kernel(bool log) {
    return log ? density_values_scalar<true> : density_values_scalar<false>;
}

SumsFn density_sums_kernel(bool log) {
#ifdef ONDREL_HAVE_AVX2
    if (ondrel::vec::cpu_has_avx2_fma())
        return log ? density_sums_avx2<true> : density_sums_avx2<false>;
#endif
    return log ? density_sums_scalar<true> : density_sums_scalar<false>;
}

ValuesFn score_values_kernel() { return score_values_scalar; }

SumsFn score_sums_kernel() {
#ifdef ONDREL_HAVE_AVX2
    if (ondrel::vec::cpu_has_avx2_fma()) return score_sums_avx2;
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
// to the shared totals once per thread: one total by atomic updates, two
// inside one critical section.  Each shared total is kept as hi + lo: a
// thread adds its sum s to hi and the exact rounding error of that addition,
// with its own compensation c, to lo, so no rounding is lost in combining the
// threads.  With one total the old value of hi is captured by the atomic
// update itself, which gives that rounding error.
void run_sums(const Job &j, SumsFn f, int team, int k, double *total) {
    const R_xlen_t nb = (j.n + kBlock - 1) / kBlock;
    double hi[2] = {0.0, 0.0}, lo[2] = {0.0, 0.0};
#ifdef _OPENMP
    if (team > 1) {
#pragma omp parallel
        {
            Partial acc;
#pragma omp for schedule(static) nowait
            for (R_xlen_t b = 0; b < nb; ++b) f(j, b * kBlock, block_end(b, j.n), &acc);
            if (k == 1) {
                const double s = acc.t[0].s;
                double old;
#pragma omp atomic capture
                {
                    old = hi[0];
                    hi[0] += s;
                }
                const double e = sum_error(old, s, old + s) + acc.t[0].c;
#pragma omp atomic
                lo[0] += e;
            } else {
#pragma omp critical
                {
                    for (int q = 0; q < 2; ++q) {
                        const double s = acc.t[q].s;
                        const double sum = hi[q] + s;
                        lo[q] += sum_error(hi[q], s, sum) + acc.t[q].c;
                        hi[q] = sum;
                    }
                }
            }
        }
        total[0] = total_value(hi[0], lo[0]);
        total[1] = total_value(hi[1], lo[1]);
        return;
    }
#else
    (void) team;
    (void) k;
#endif
    Partial acc;
    for (R_xlen_t b = 0; b < nb; ++b) f(j, b * kBlock, block_end(b, j.n), &acc);
    total[0] = total_value(acc.t[0].s, acc.t[0].c);
    total[1] = total_value(acc.t[1].s, acc.t[1].c);
}

// Thread count for the call, set as OpenMP's count.
int start_threads(int requested, R_xlen_t n) {
    const int team = ondrel::team_size(requested, n, kGrain);
    ondrel::set_thread_count(team);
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
    j.a_scale = 1.0;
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
    ondrel::set_thread_count(1);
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
    // g = 2 kappa / (1 + t^2), kept as (g / 2) * 2 where 2 kappa overflows.
    const bool huge = j.kappa > DBL_MAX / 2.0;
    j.a = (huge ? j.kappa : 2.0 * j.kappa) / (1.0 + t * t);
    j.a_scale = huge ? 2.0 : 1.0;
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
    ondrel::set_thread_count(1);
    Rf_unprotect(1);
    return res;
}
