#!/usr/bin/env python3
"""Reference values of the Bessel ratio A_p(kappa) = I_{p/2}(kappa) /
I_{p/2-1}(kappa) over p in [1, 1e6] and kappa in [1e-6, 1e300].

Run from the package root:

    python3 tools/make_ratio_reference.py

It needs Python 3 and mpmath and writes tests/testthat/ref/ratio_grid.csv:
for each p of a list that brackets every change of method of the kernel in
src/bessel_ratio.cpp (p = 2; p near 100, 600 and 2e4, where the large-order
expansion starts or changes its number of terms; p up to 1e6), a
log-spaced grid of kappa from 1e-6 to 1e300, denser where kappa is between
p/10 and p^2, and runs of neighbouring doubles on both sides of each switch
in kappa (the ends of the pieces at p = 2: kappa = j/2, j = 1 .. 50; max(25, 0.35 m^2 + 10) with m = max(p/2, |p/2 - 1|)
below p = 100, and kappa = p/2 above it).

Every input is a double and the reference is taken at its exact value.  The
ratio is written as the correctly rounded double A and the remainder A_lo =
(exact - A) rounded to double, both as hexadecimal floats, so that a test
can measure an error in units in the last place to a fraction of one.  Each
value comes from mpmath.besseli at two working precisions, which must agree
to 1e-30 relatively; p = 1 is also checked against tanh(kappa).  Where
besseli's power series is too slow (p >= 4000, where it can need millions
of terms), I_nu and I_{nu-1} are instead taken from Debye's uniform
expansion (DLMF 10.41.3, U_k from the recurrence 10.41.9) with 24 terms,
whose truncation error there is far below 1e-40; the two methods are
compared at a few points where both are fast.
"""

import csv
import math
import os


from mpmath import mp, mpf, besseli, tanh, fabs, sqrt, log, exp, pi

from debye import debye_polys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, os.pardir, "tests", "testthat", "ref")


U24 = debye_polys(23)


def debye_i(nu, x):
    """log I_nu(x) by DLMF 10.41.3 with 24 terms."""
    z = x / nu
    s = sqrt(1 + z * z)
    eta = s + log(z / (1 + s))
    t = 1 / s
    tot = mpf(0)
    for k, u in enumerate(U24):
        tot += sum(mpf(c.numerator) / c.denominator * t ** i
                   for i, c in enumerate(u)) / nu ** k
    return nu * eta - log(2 * pi * nu) / 2 - log(1 + z * z) / 4 + log(tot)


def ratio(k, p, dps, method=None):
    # The logarithms of I_nu and I_{nu-1} are about kappa, and their
    # difference loses log10(kappa) digits.
    extra = 0 if method == "besseli" else max(0, int(math.log10(k))) + 5
    with mp.workdps(dps + extra):
        nu = mpf(p) / 2
        x = mpf(k)
        if method is None:
            method = "debye" if nu >= 2000 else "besseli"
        if method == "besseli":
            return besseli(nu, x) / besseli(nu - 1, x)
        return exp(debye_i(nu, x) - debye_i(nu - 1, x))


def exact(k, p):
    a = ratio(k, p, 45)
    b = ratio(k, p, 60)
    if fabs(a - b) > fabs(b) * mpf(10) ** -30:
        raise SystemExit("precisions disagree at p = %r, kappa = %r" % (p, k))
    if p == 1:
        with mp.workdps(60):
            t = tanh(mpf(k))
        if fabs(t - b) > fabs(b) * mpf(10) ** -30:
            raise SystemExit("tanh check failed at kappa = %r" % k)
    return b


def neighbours(x, n):
    """n doubles either side of x, x included."""
    out = [x]
    lo = hi = x
    for _ in range(n):
        lo = math.nextafter(lo, -math.inf)
        hi = math.nextafter(hi, math.inf)
        out += [lo, hi]
    return out


def switches(p):
    nu = p / 2
    if p == 2:
        return [j / 2 for j in range(1, 51)]
    if nu >= 50:
        return [nu]
    m = max(abs(nu), abs(nu - 1))
    return [max(25.0, 0.35 * m * m + 10)]


P = [1, 1.5, 2, 2 * (1 + 2 ** -51), 3, 4.68, 7, 10, 17, 33.3, 64, 99.9, 100,
     100.5, 113.578, 250, 599, 600, 601, 1000, 5000, 1e4, 19999, 2e4, 20001,
     5e4, 1e5, 3e5, 1e6]


def kappas(p):
    ks = [10 ** (e / 4) for e in range(-24, 1201, 10)]
    ks += [1e-6, 1e300]
    lo, hi = math.log10(max(p / 10, 1e-3)), math.log10(max(p * p, 10))
    ks += [10 ** (lo + (hi - lo) * i / 24) for i in range(25)]
    for s in switches(p):
        ks += neighbours(s, 3)
        ks += [s * (1 - 2 ** -20), s * (1 + 2 ** -20)]
    if p / 2 < 50:
        nu = p / 2
        ks += [0.35 * nu * nu + 10]  # where the old switch would have been
    return sorted(set(float(k) for k in ks if 1e-6 <= k <= 1e300))


def main():
    # The two methods agree where both apply.
    for p, k in [(4000, 1.0), (4000, 3e3), (4000, 1e7), (1e4, 1e2), (1e5, 1e12)]:
        a = ratio(k, p, 50, "besseli")
        b = ratio(k, p, 50, "debye")
        if fabs(a - b) > fabs(a) * mpf(10) ** -32:
            raise SystemExit("besseli and Debye disagree at p = %r, kappa = %r"
                             % (p, k))
    rows = []
    for p in P:
        for k in kappas(p):
            a = exact(k, p)
            hi = float(a)
            lo = float(a - mpf(hi))
            rows.append((p, k, hi, lo))
    path = os.path.join(OUT, "ratio_grid.csv")
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["p", "kappa", "A", "p_hex", "kappa_hex", "A_hex", "A_lo_hex"])
        for p, k, hi, lo in rows:
            w.writerow([repr(float(p)), repr(k), repr(hi), float(p).hex(),
                        k.hex(), hi.hex(), lo.hex()])
    print("wrote %d rows to %s" % (len(rows), os.path.normpath(path)))


if __name__ == "__main__":
    main()
