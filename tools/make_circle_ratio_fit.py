#!/usr/bin/env python3
"""Polynomial fits of A_2(x) = I_1(x) / I_0(x) used in src/bessel_ratio.cpp
(the tables CIRCLE_SMALL, CIRCLE_MID and CIRCLE_LARGE).

  python3 tools/make_circle_ratio_fit.py > /tmp/fit.txt

Needs mpmath.  Three pieces, each a near-minimax polynomial from Chebyshev
interpolation (mpmath.chebyfit) at 40 digits:

  0 < x < 1/2:   R = x/2 + x^3 g(x^2),           g of degree NS in s = x^2;
  1/2 <= x < 25: R = c0 + c1 t + t^2 q(t),       t = x - m, on the 49
                 intervals [j/2, j/2 + 1/2) (j = 1 .. 49) with centres m;
                 c0 and c1 as double-double pairs, q of degree NM - 2;
  x >= 25:       R = 1 - y/2 - y^2 f(y),         f of degree NL in y = 1/x
                 on [0, 1/25] (Hankel's expansion with the exponentially
                 small part, below e^-50, left out).

The script then rounds the coefficients to doubles and checks, at 40
digits, that the rounded polynomials stay within 2^-58 relatively of the
exact ratio at 50 points of every piece.  That bound, 1/32 of an ulp,
includes the rounding of the coefficients of the higher terms, which is of
the same order as the rounding errors of evaluating them in double.
"""
import sys

from mpmath import mp, mpf, besseli, chebyfit, sqrt

mp.dps = 40
NS, NM, NL = 9, 14, 12


def R(x):
    return besseli(1, x) / besseli(0, x)


def g(s):
    x = sqrt(s)
    return (R(x) - x / 2) / x**3


def f(y):
    return (1 - R(1 / y) - y / 2) / y**2


def fit(fun, a, b, n):
    """Coefficients lowest degree first."""
    c = chebyfit(fun, [a, b], n + 1)
    return c[::-1]


def split(c):
    hi = float(c)
    return hi, float(c - mpf(hi))


def horner(cs, t):
    s = mpf(0)
    for c in reversed(cs):
        s = s * t + mpf(c)
    return s


def main():
    out = []
    worst = mpf(0)

    small = [float(c) for c in fit(g, mpf(10) ** -20, mpf(1) / 4, NS)]
    for i in range(1, 51):
        x = mpf(i) / 100
        v = x / 2 + x**3 * horner(small, x * x)
        worst = max(worst, abs(v / R(x) - 1))
    out.append("const double CIRCLE_SMALL[%d] = {\n    %s};" %
               (NS + 1, ",\n    ".join(c.hex() for c in small)))

    rows = []
    for j in range(1, 50):
        a = mpf(j) / 2
        m = a + mpf(1) / 4
        cs = fit(lambda t: R(m + t), -mpf(1) / 4, mpf(1) / 4, NM)
        c0, c1 = split(cs[0]), split(cs[1])
        q = [float(c) for c in cs[2:]]
        for i in range(50):
            t = -mpf(1) / 4 + mpf(i) / 100
            v = mpf(c0[0]) + mpf(c0[1]) + (mpf(c1[0]) + mpf(c1[1])) * t + \
                t * t * horner(q, t)
            worst = max(worst, abs(v / R(m + t) - 1))
        rows.append("    {%s}" % ", ".join(c.hex() for c in c0 + c1 + tuple(q)))
    out.append("const double CIRCLE_MID[49][%d] = {\n%s};" %
               (NM + 3, ",\n".join(rows)))

    large = [float(c) for c in fit(f, mpf(10) ** -12, mpf(1) / 25, NL)]
    for i in range(1, 51):
        y = mpf(i) / 1250
        v = 1 - y / 2 - y * y * horner(large, y)
        worst = max(worst, abs(v / R(1 / y) - 1))
    out.append("const double CIRCLE_LARGE[%d] = {\n    %s};" %
               (NL + 1, ",\n    ".join(c.hex() for c in large)))

    print("\n".join(out))
    sys.stderr.write("largest relative error of the rounded fits: %s (2^-58 = %s)\n"
                     % (mp.nstr(worst, 3), mp.nstr(mpf(2) ** -58, 3)))
    if worst > mpf(2) ** -58:
        raise SystemExit("fit not accurate enough")


if __name__ == "__main__":
    main()
