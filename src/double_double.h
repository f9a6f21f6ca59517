// Double-double numbers (Dekker 1971; Hida, Li and Bailey 2001; Muller et
// al., Handbook of Floating-Point Arithmetic, 2nd ed., 2018, ch. 4 and 14):
// an unevaluated sum hi + lo with |lo| <= ulp(hi) / 2, about 106 significant
// bits, built on error-free transformations.  Only the operations the kernels
// need are provided.  Everything here has internal linkage.
#ifndef ONDREL_DOUBLE_DOUBLE_H
#define ONDREL_DOUBLE_DOUBLE_H

#include <cmath>

namespace {

struct dd {
    double hi, lo;
    dd(double h = 0) : hi(h), lo(0) {}
    dd(double h, double l) : hi(h), lo(l) {}
    explicit operator double() const { return hi + lo; }
};

inline dd quick_two_sum(double a, double b) {  // requires |a| >= |b| or a = 0
    const double s = a + b;
    return dd(s, b - (s - a));
}
inline dd two_sum(double a, double b) {
    const double s = a + b, bb = s - a;
    return dd(s, (a - (s - bb)) + (b - bb));
}

// Rounding error of the product a * b, p = fl(a * b): by fused multiply-add
// where the target has it in hardware, otherwise by Dekker's product with
// Veltkamp's splitting into 26-bit halves (Dekker 1971), since without the
// instruction std::fma is a library call several times slower.  Exact for
// products far from overflow (the splitting overflows for |a| or |b| above
// about 2^996).
inline double prod_err(double a, double b, double p) {
#if defined(FP_FAST_FMA) || defined(__FMA__) || defined(__aarch64__)
    return std::fma(a, b, -p);
#else
    const double split = 134217729.0;  // 2^27 + 1
    const double ca = split * a, cb = split * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
#endif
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
    const double e = prod_err(a.hi, b.hi, p) + (a.hi * b.lo + a.lo * b.hi);
    return quick_two_sum(p, e);
}
// Quotient by one correction of the double quotient (relative error about
// 2^-104, far below what the kernels need).
inline dd operator/(dd a, dd b) {
    const double q1 = a.hi / b.hi;
    const dd r = a - b * dd(q1);
    return quick_two_sum(q1, r.hi / b.hi);
}
inline dd &operator+=(dd &a, dd b) { return a = a + b; }
inline dd &operator*=(dd &a, dd b) { return a = a * b; }
inline bool operator<(dd a, dd b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
inline bool operator>(dd a, dd b) { return b < a; }
inline dd fabs(dd a) { return a.hi < 0 || (a.hi == 0 && a.lo < 0) ? -a : a; }

}  // namespace

#endif
