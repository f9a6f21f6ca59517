#!/usr/bin/env python3
"""High-precision reference tables for the Bessel-ratio kernels, the
Amos-type bounds and the concentration solver.

Run from the package root:

    python3 tools/make_reference.py

It needs only Python 3 and mpmath (>= 1.1) and writes, under
tests/testthat/ref/:

  bessel_ratio.csv   A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa) and its
                     derivative A'_p(kappa) for p in {1, 2, 3, 4.68, 10,
                     113.578} and kappa = 0 and 1e-6 ... 1e9, both sides of
                     the switch to the large-argument expansion, and a few
                     kappa up to 1e300;
  kappa_roots.csv    the kappa with A_2(kappa) = I_1(kappa) / I_0(kappa) = rho
                     for rho from 1e-300 to 1 - 1e-9;
  amos_bounds.csv    the Amos-type lower and upper bounds on the inverse of
                     I_{nu+1} / I_nu, evaluated exactly at the double inputs.

Every input is a double; the reference is computed at the exact value of
that double (mpf(float)), so the tables test the arithmetic and not the
rounding of decimal inputs.  Each number is written twice: in decimal with
20 significant digits, for people, and as a C99 hexadecimal float (the
correctly rounded double), which R reads exactly with as.numeric().

Bessel functions come from mpmath.besseli, which switches to asymptotic
expansions for large arguments.  Every value is computed at two working
precisions and the two must agree far beyond double precision; p = 1 and
p = 3 are also checked against their closed forms tanh(kappa) and
coth(kappa) - 1/kappa, and the derivative against numerical differentiation
at a sample of points.  The script stops with an error if any check fails.
"""

import math
import os
import sys

from mpmath import mp, mpf, besseli, tanh, coth, sqrt, diff, findroot, fabs

import refcsv
from refcsv import dec

DPS = 60          # working precision (decimal digits)
DPS_CHECK = 90    # second precision for the agreement check
AGREE = mpf(10) ** -35

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, os.pardir, "tests", "testthat", "ref")


def ratio(p, k):
    """A_p(k) = I_{p/2}(k) / I_{p/2-1}(k) at the current precision."""
    p = mpf(p)
    k = mpf(k)
    if k == 0:
        return mpf(0)
    nu = p / 2
    return besseli(nu, k) / besseli(nu - 1, k)


def ratio_deriv(p, k, A):
    """A'_p(k) = 1 - A^2 - (p - 1) A / k, the Riccati equation of the ratio."""
    p = mpf(p)
    k = mpf(k)
    if k == 0:
        return 1 / p
    return 1 - A * A - (p - 1) * A / k


def write_table(name, inputs, outputs, rows):
    """Writes rows of double inputs followed by mpf outputs to ref/<name>:
    inputs with 17 digits, outputs with 20, then every column as hex."""
    path = os.path.join(OUT, name)
    formats = [lambda v: "%.17g" % v] * len(inputs) + [dec] * len(outputs)
    return path, refcsv.write_table(path, inputs + outputs, rows, formats)


def rel(a, b):
    if a == b:
        return mpf(0)
    return fabs(a - b) / max(fabs(a), fabs(b))


def checked(f, *args):
    """f(*args) at DPS, verified against the same at DPS_CHECK."""
    with mp.workdps(DPS_CHECK):
        hi = f(*args)
    with mp.workdps(DPS):
        lo = f(*args)
    if rel(+lo, +hi) > AGREE:
        sys.exit("precision check failed for %s%r: %s vs %s" %
                 (f.__name__, args, lo, hi))
    return hi


# ---------------------------------------------------------------------------
# Bessel ratio and its derivative

P_VALUES = [1.0, 2.0, 3.0, 4.68, 10.0, 113.578]

# Several points in every decade, regular and irregular mantissas.
MANTISSAS = [1.0, 1.5, 2.0, 3.0, 3.7, 5.0, 7.0, 8.76543]


def kappa_grid(p):
    ks = set()
    ks.add(0.0)
    for e in range(-6, 10):
        for m in MANTISSAS:
            k = float("%re%d" % (m, e))
            if k <= 1e9 * 1.0000001:
                ks.add(k)
    # Both sides of the small-argument threshold 1e-6.
    t = 1e-6
    ks.update([t, math.nextafter(t, 0), math.nextafter(t, 1),
               math.nextafter(math.nextafter(t, 1), 1),
               t * (1 - 2 ** -20), t * (1 + 2 ** -20), 0.9e-6, 1.1e-6, 3e-7])
    # A dense log-spaced band where method switches are plausible:
    # 20 points per decade for p = 2, 10 for the other p, 0.1 ... 1e4.
    per = 20 if p == 2.0 else 10
    for j in range(5 * per + 1):
        ks.add(float("%.6g" % (10 ** (-1 + j / per))))
    # A few more points per decade between 1e4 and 1e6.
    for j in range(0, 21, 3):
        ks.add(float("%.6g" % (10 ** (4 + j / 10))))
    # Both sides of the switch to the large-argument expansion, which the
    # kernel makes at kappa = max(25, 0.35 m^2 + 10), m = max(|p/2|, |p/2 - 1|).
    m = max(abs(p / 2), abs(p / 2 - 1))
    xh = max(25.0, 0.35 * m * m + 10)
    ks.update([xh, math.nextafter(xh, 0), math.nextafter(xh, math.inf),
               xh * (1 - 1e-3), xh * (1 + 1e-3)])
    # Far beyond the grid: the work must stay bounded and the value exact.
    ks.update([1e12, 1e15, 1e20, 1e50, 1e100, 1e300])
    return sorted(ks)


def write_bessel_ratio():
    rows = []
    for p in P_VALUES:
        for k in kappa_grid(p):
            A = checked(ratio, p, k)
            with mp.workdps(DPS_CHECK):
                D = ratio_deriv(p, k, A)
            # Closed forms for the half-integer orders.
            with mp.workdps(DPS_CHECK):
                kk = mpf(k)
                if p == 1.0 and k > 0:
                    closed = tanh(kk)
                elif p == 3.0 and k > 0:
                    closed = coth(kk) - 1 / kk
                else:
                    closed = None
                if closed is not None and rel(closed, A) > AGREE:
                    sys.exit("closed form check failed: p=%r k=%r" % (p, k))
            rows.append((p, k, A, D))
    # Derivative against numerical differentiation at a sample of points.
    with mp.workdps(DPS):
        for p, k, A, D in rows[::37]:
            if k == 0:
                continue
            num = diff(lambda x: ratio(p, x), mpf(k))
            if rel(num, D) > mpf(10) ** -25 and fabs(num - D) > mpf(10) ** -40:
                sys.exit("derivative check failed: p=%r k=%r" % (p, k))
    return write_table("bessel_ratio.csv", ["p", "kappa"], ["A", "Aprime"], rows)


# ---------------------------------------------------------------------------
# Roots of A_2(kappa) = rho

def rho_grid():
    rs = set()
    # Log-spaced in rho for small rho: 1e-300 ... 1e-2.
    for e in range(-300, -10, 10):
        rs.add(float("1e%d" % e))
    for e in range(-10, -1):
        for m in (1.0, 3.0):
            rs.add(float("%re%d" % (m, e)))
    rs.update([1e-7, 5e-7, 4e-7, 6e-7, 2e-6])
    # The middle of the range.
    for r in (0.02, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.53, 0.6, 0.7, 0.8, 0.82,
              0.85, 0.9, 0.95, 0.98, 0.99):
        rs.add(r)
    # Log-spaced in 1 - rho near 1: 1 - 1e-3 ... 1 - 1e-9, three per decade.
    for e in range(3, 10):
        for m in (1.0, 0.5, 0.2):
            x = float("%re-%d" % (m, e))
            if x >= 1e-9:
                rs.add(1.0 - x)
    rs.add(1.0 - 1e-9)
    return sorted(rs)


def a2(k):
    return besseli(1, k) / besseli(0, k)


def kappa_root(rho):
    """Root of I_1(k) / I_0(k) = rho, by mpmath's Newton iteration started
    from the leading terms of the series (small rho) or of the asymptotic
    expansion (rho near 1)."""
    r = mpf(rho)
    if r < mpf("0.5"):
        k0 = 2 * r
    else:
        k0 = 1 / (2 * (1 - r))
    f = lambda k: a2(k) - r
    df = lambda k: 1 - a2(k) ** 2 - a2(k) / k
    k = findroot(f, k0, df=df, solver="newton",
                 tol=mpf(10) ** (-2 * mp.dps + 10), maxsteps=200)
    if rel(a2(k), r) > mpf(10) ** (-mp.dps + 15):
        sys.exit("root check failed for rho=%r" % rho)
    return k


def write_kappa_roots():
    rows = []
    for rho in rho_grid():
        k = checked(kappa_root, rho)
        rows.append((rho, k))
    return write_table("kappa_roots.csv", ["rho"], ["kappa"], rows)


# ---------------------------------------------------------------------------
# Amos-type bounds, in exact arithmetic at the double inputs.
#
#   Ginv(rho, a, b) = rho (a + sqrt(rho^2 a^2 + (1 - rho^2) b^2)) / (1 - rho^2)
#   lower(rho, nu)  = max(Ginv(rho, nu, nu + 2), Ginv(rho, nu + 1/2, beta)),
#                     beta^2 = (nu + 1/2)(nu + 3/2), except at nu = 0, where
#                     beta = 0.8660254 (sqrt(3/4) to seven decimals) and so
#                     beta^2 = 0.8660254^2 as a double
#   upper(rho, nu)  = Ginv(rho, nu + 1/2, nu + 3/2)

BETA0_SQ = 0.8660254 * 0.8660254  # the double 0.7499999934451599


def ginv(rho, a, b2):
    s = 1 - rho * rho
    return rho * (a + sqrt(rho * rho * a * a + s * b2)) / s


def bounds(rho, nu):
    rho = mpf(rho)
    nu = mpf(nu)
    l1 = ginv(rho, nu, (nu + 2) ** 2)
    if nu == 0:
        l2 = ginv(rho, mpf("0.5"), mpf(BETA0_SQ))
    else:
        l2 = ginv(rho, nu + mpf("0.5"), (nu + mpf("0.5")) * (nu + mpf("1.5")))
    return max(l1, l2), ginv(rho, nu + mpf("0.5"), (nu + mpf("1.5")) ** 2)


def write_amos_bounds():
    rhos = [0.0, 1e-300, 1e-20, 1e-8, 1e-3, 0.01, 0.1, 0.3, 0.5, 0.7, 0.8,
            0.82, 0.83, 0.9, 0.95, 0.99, 0.999, 1 - 1e-6]
    nus = [0.0, 1e-10, 0.5, 1.0, 2.34, 10.0, 55.789]
    rows = []
    with mp.workdps(DPS):
        for nu in nus:
            for rho in rhos:
                lo, up = bounds(rho, nu)
                rows.append((rho, nu, lo, up))
    return write_table("amos_bounds.csv", ["rho", "nu"], ["lower", "upper"], rows)


def main():
    mp.dps = DPS
    os.makedirs(OUT, exist_ok=True)
    for f in (write_bessel_ratio, write_kappa_roots, write_amos_bounds):
        path, n = f()
        print("%s: %d rows" % (os.path.relpath(path), n))


if __name__ == "__main__":
    main()
