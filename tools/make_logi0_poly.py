#!/usr/bin/env python3
"""Polynomials for f(x) = log(e^-x I_0(x)) on [0, 25], by mpmath.

Writes
  R/log_bessel_i0_poly.R                the coefficients, read by
                                        log_bessel_i0() in R/bessel_functions.R;
  tests/testthat/ref/log_bessel_i0.csv  f at 3001 doubles x in [0, 26], the
                                        breakpoints and doubles near them,
                                        and small x, computed with 50 digits
                                        and rounded to doubles.

Pieces.  [0, 1/4]: f(x) = -x + v g(v), v = x^2, g(v) = log(I_0(x)) / v (analytic
in v, its nearest singularity at the first zero of I_0, v = -j_{0,1}^2 =
-5.78), as a polynomial in v - 1/32.  Further
pieces [a, b] up to 25, each as wide as it can be with the Chebyshev
coefficients past degree DEG below TAIL: f itself as a polynomial in
x - (a + b) / 2.  Each is the Chebyshev interpolant of degree DEG on its piece, computed with 50 digits
and converted to the monomial basis in the centred variable (the
coefficients then decay, so Horner's rule in doubles adds about one
rounding of the result), then rounded to doubles.  The script evaluates the
rounded polynomials by Horner's rule in doubles, as R does, at 20001 points
and reports the largest error in units of 2^-53 max(1, |f|) and absolute.
"""
import os
import sys

import mpmath
from mpmath import mp, mpf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from refcsv import dec, write_table  # noqa: E402

mp.dps = 50
DEG = 6
# The first piece, in v = x^2, ends at FIRST; the others are found by
# greedy_breaks(): each as wide as it can be (on a grid of 1/64) with the
# Chebyshev coefficients beyond degree DEG below TAIL.
FIRST = 0.25
TAIL = mpf("2e-18")


def f(x):
    x = mpf(x)
    return mpmath.log(mpmath.besseli(0, x)) - x


def g(v):
    v = mpf(v)
    if v == 0:
        return mpf(1) / 4
    return mpmath.log(mpmath.besseli(0, mpmath.sqrt(v))) / v


def cheb_to_centred_monomial(fun, a, b, deg):
    """Coefficients c_k of sum c_k (t - m)^k, m = (a + b) / 2, interpolating
    fun at the deg + 1 Chebyshev points of [a, b]."""
    a = mpf(a)
    b = mpf(b)
    m = (a + b) / 2
    h = (b - a) / 2
    nodes = [mpmath.cos(mpmath.pi * (j + mpf(1) / 2) / (deg + 1))
             for j in range(deg + 1)]
    vals = [fun(m + h * s) for s in nodes]
    # Chebyshev coefficients
    cc = []
    for k in range(deg + 1):
        s = sum(vals[j] * mpmath.cos(mpmath.pi * k * (j + mpf(1) / 2) / (deg + 1))
                for j in range(deg + 1))
        cc.append(2 * s / (deg + 1) * (mpf(1) / 2 if k == 0 else 1))
    # T_k(s) in powers of s, then s = (t - m) / h
    T = [[mpf(1)], [mpf(0), mpf(1)]]
    for k in range(2, deg + 1):
        p = [mpf(0)] + [2 * c for c in T[k - 1]]
        for i, c in enumerate(T[k - 2]):
            p[i] -= c
        T.append(p)
    mono = [mpf(0)] * (deg + 1)
    for k in range(deg + 1):
        for i, c in enumerate(T[k]):
            mono[i] += cc[k] * c
    return [mono[i] / h ** i for i in range(deg + 1)], m


def cheb_coefs(fun, a, b, deg):
    a = mpf(a)
    b = mpf(b)
    m = (a + b) / 2
    h = (b - a) / 2
    nodes = [mpmath.cos(mpmath.pi * (j + mpf(1) / 2) / (deg + 1))
             for j in range(deg + 1)]
    vals = [fun(m + h * s) for s in nodes]
    return [2 * sum(vals[j] * mpmath.cos(mpmath.pi * k * (j + mpf(1) / 2) / (deg + 1))
                    for j in range(deg + 1)) / (deg + 1)
            for k in range(deg + 1)]


def tail(fun, a, b):
    c = cheb_coefs(fun, a, b, DEG + 4)
    return sum(abs(x) for x in c[DEG + 1:])


def greedy_breaks():
    breaks = [0.0, FIRST]
    a = FIRST
    while a < 25:
        b = a + 1 / 64
        while b < 25 and tail(f, a, min(b + 1 / 64, 25)) < TAIL:
            b += 1 / 64
        b = min(b, 25.0)
        breaks.append(b)
        a = b
    return breaks


def horner(coefs, u):
    r = coefs[-1]
    for c in reversed(coefs[:-1]):
        r = r * u + c
    return r


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    global BREAKS
    if tail(g, 0, FIRST ** 2) >= TAIL:
        raise SystemExit("the first piece is too wide for degree %d" % DEG)
    BREAKS = greedy_breaks()
    print("%d pieces of degree %d" % (len(BREAKS) - 1, DEG))
    pieces = []
    for i in range(len(BREAKS) - 1):
        a, b = BREAKS[i], BREAKS[i + 1]
        if i == 0:
            co, m = cheb_to_centred_monomial(g, a * a, b * b, DEG)
        else:
            co, m = cheb_to_centred_monomial(f, a, b, DEG)
        pieces.append(([float(c) for c in co], float(m)))

    def evaluate(x):
        # as log_bessel_i0() does it, in doubles
        i = max(k for k in range(len(BREAKS) - 1) if BREAKS[k] <= x) \
            if x < BREAKS[-1] else len(BREAKS) - 2
        co, m = pieces[i]
        if i == 0:
            v = x * x
            return -x + v * horner(co, v - m)
        return horner(co, x - m)

    worst_ulp = 0
    worst_abs = 0
    for j in range(20001):
        x = 25.0 * j / 20000
        ref = f(x)
        err = abs(mpf(evaluate(x)) - ref)
        worst_abs = max(worst_abs, float(err))
        worst_ulp = max(worst_ulp, float(err / (mpf(2) ** -53 * max(1, abs(ref)))))
    print("largest error: %.3g units of 2^-53 max(1, |f|), %.3g absolute"
          % (worst_ulp, worst_abs))

    # The R table of coefficients: one row per piece, constant first.
    lines = [
        "# Generated by tools/make_logi0_poly.py (mpmath): do not edit.",
        "# Polynomials for log(e^-x I_0(x)) on [0, 25], used by",
        "# log_bessel_i0(): piece k covers [breaks[k], breaks[k + 1]); row",
        "# k of `coef` holds its coefficients, constant first, in the centred",
        "# variable (x^2 - centre on the first piece, where the value is",
        "# -x + x^2 p(x^2 - centre), and x - centre on the others); `cell`",
        "# gives the piece of each 1/64 of [0, 25) (the breaks are multiples",
        "# of 1/64).",
        "# Largest error of the rounded polynomials evaluated in doubles, at",
        "# 20001 points against mpmath: %.3g units of 2^-53 max(1, |f|)."
        % worst_ulp,
        "LBI0_POLY <- list(",
        "  breaks = c(%s)," % ", ".join(repr(float(b)) for b in BREAKS),
        "  centre = c(%s)," % ", ".join(float(m).hex() for _, m in pieces),
        "  coef = matrix(c(",
    ]
    body = []
    for co, _ in pieces:
        body.append("    " + ",\n    ".join(c.hex() for c in co))
    lines.append(",\n".join(body))
    lines.append("  ), nrow = %d, byrow = TRUE)," % len(pieces))
    # The piece of each cell [(c - 1) / 64, c / 64) of [0, 25): every break
    # is a multiple of 1/64, so a cell lies in one piece.
    cells = []
    for c in range(25 * 64):
        mid = (c + 0.5) / 64
        cells.append(max(k for k in range(len(BREAKS) - 1) if BREAKS[k] <= mid) + 1)
    assert all(float(b) * 64 == int(float(b) * 64) for b in BREAKS)
    lines.append("  cell = c(" + ",\n    ".join(
        ", ".join("%dL" % v for v in cells[i:i + 16])
        for i in range(0, len(cells), 16)) + ")")
    lines.append(")")
    with open(os.path.join(root, "R", "log_bessel_i0_poly.R"), "w") as fh:
        fh.write("\n".join(lines) + "\n")

    # The reference table.
    xs = set()
    for j in range(3001):
        xs.add(26.0 * j / 3000)
    for b in BREAKS[1:]:
        b = float(b)
        xs.update([b, float(mpmath.mpf(b) - mpf(2) ** -49),
                   float(mpmath.mpf(b) + mpf(2) ** -49)])
    xs.update([1e-300, 1e-20, 1e-10, 1e-5, 1e-3, 0.1])
    rows = [(x, f(x)) for x in sorted(xs)]
    n = write_table(os.path.join(root, "tests", "testthat", "ref",
                                 "log_bessel_i0.csv"),
                    ["x", "value"], rows, [dec, dec])
    print("wrote %d rows" % n)


if __name__ == "__main__":
    main()
