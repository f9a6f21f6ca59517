#!/usr/bin/env python3
"""Reference values for log_bessel_i() and log_vmf_norm(), by mpmath.

Writes two tables under tests/testthat/ref/:

log_bessel_i.csv
    nu, x   an order and an argument (doubles, used exactly)
    value   log(exp(-x) I_nu(x))

log_vmf_norm.csv
    p, kappa  a dimension and a concentration (doubles, used exactly)
    value     log C_p(kappa) = (p/2 - 1) log(kappa) - (p/2) log(2 pi)
              - log(I_{p/2 - 1}(kappa)); at kappa = 0 its limit
              lgamma(p/2) - log(2) - (p/2) log(pi)

Values are computed with at least 50 significant digits (more where x is
large, so that log(I_nu(x)) - x keeps them) and written as in the other
tables: inputs with 17 digits, outputs with 20, then every column as a hex
float (the columns the tests read).

I_nu(x) comes from mpmath.besseli wherever it returns in reasonable time.
Where it does not (orders of 1e3 and more at arguments between about
sqrt(nu) and nu^2) it comes from the uniform expansion in the order
(DLMF 10.41.3) evaluated here at high precision with exact rational Debye
polynomials, summed until the terms fall below 1e-45 relative; the script
checks that expansion against mpmath.besseli where both are available.

The grids cover both sides of every switch point of the R code: x = 20
for nu < 20, x^2 = nu + 1 for nu >= 20, x = 50 nu^2 + 50, x = 1e5 at
nu = 0, nu = 1 and nu = 20, and for log_vmf_norm the same points in kappa
with nu = p/2 - 1.
"""
import os

import mpmath as mp

import refcsv
from debye import debye_polys

DPS = 50
mp.mp.dps = DPS
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "testthat", "ref")


def dec(x, digits):
    x = mp.mpf(x)
    if mp.isinf(x):
        return "Inf" if x > 0 else "-Inf"
    if x == 0:
        return "0"
    return mp.nstr(x, digits, min_fixed=-5, max_fixed=6)


def write_table(name, inputs, outputs, rows):
    formats = ([lambda v: repr(float(v))] * len(inputs) +
               [lambda v: dec(v, 20)] * len(outputs))
    refcsv.write_table(os.path.join(OUT, name), inputs + outputs, rows, formats)


U = debye_polys(60)
UMP = None


def debye_log_i(nu, x):
    """log I_nu(x) by DLMF 10.41.3 at the working precision, or None when
    the terms do not fall below 1e-45 within the 60 computed."""
    global UMP
    if UMP is None:
        UMP = [[mp.mpf(c.numerator) / c.denominator for c in u] for u in U]
    nu = mp.mpf(nu)
    x = mp.mpf(x)
    z = x / nu
    s = mp.sqrt(1 + z * z)
    t = 1 / s
    eta = s + mp.log(z / (1 + s))
    total = mp.mpf(1)
    small = 0
    for k in range(1, len(UMP)):
        term = mp.polyval(UMP[k][::-1], t) / nu ** k
        total += term
        # Two terms in a row below 1e-45 (a single one may be small because
        # U_k(t) has a zero near t).
        small = small + 1 if abs(term) < mp.mpf(10) ** -45 else 0
        if small == 2:
            return (nu * eta - mp.log(2 * mp.pi * nu) / 2 - mp.log(1 + z * z) / 4
                    + mp.log(total))
    return None


def besseli_log_i(nu, x):
    try:
        return mp.log(mp.besseli(mp.mpf(nu), mp.mpf(x), maxterms=20000))
    except mp.libmp.NoConvergence:
        return None


def log_i(nu, x):
    """log I_nu(x) for x > 0, accurate to more than 45 digits."""
    x = mp.mpf(x)
    extra = max(0, int(mp.log10(x))) + 10
    with mp.workdps(DPS + extra):
        v = besseli_log_i(nu, x) if nu < 1000 or x * x < 4e4 * (nu + 1) \
            or x > 20 * nu * nu else None
        if v is None:
            v = debye_log_i(nu, x)
        if v is None:
            raise RuntimeError("no reference for nu = %r, x = %r" % (nu, x))
        return +v


def log_scaled_i(nu, x):
    """log(e^-x I_nu(x))."""
    if x == 0:
        return mp.mpf(0) if nu == 0 else mp.ninf
    if x == float("inf"):
        return mp.ninf
    extra = max(0, int(mp.log10(x))) + 10
    with mp.workdps(DPS + extra):
        v = log_i(nu, x) - mp.mpf(x)
    return +v


def log_vmf_norm(p, kappa):
    p = mp.mpf(p)
    if kappa == 0:
        return mp.loggamma(p / 2) - mp.log(2) - p / 2 * mp.log(mp.pi)
    nu = p / 2 - 1
    extra = max(0, int(mp.log10(kappa))) + int(mp.log10(p)) + 10
    with mp.workdps(DPS + extra):
        k = mp.mpf(kappa)
        v = nu * mp.log(k) - p / 2 * mp.log(2 * mp.pi) - log_i(float(nu), k)
    return +v


def neighbours(x):
    """x and the doubles on either side of it (x > 0 finite)."""
    import math
    return [math.nextafter(x, 0.0), x, math.nextafter(x, math.inf)]


def cross_check():
    """The high-precision Debye expansion against mpmath.besseli."""
    for nu, x in [(100.0, 300.0), (1000.0, 2000.0), (1000.0, 20.0),
                  (2000.0, 5e3), (1e4, 1e3), (500.0, 1e5)]:
        with mp.workdps(DPS + 20):
            a = debye_log_i(nu, x)
            b = besseli_log_i(nu, x)
            assert a is not None and b is not None, (nu, x)
            err = abs(a - b) / abs(b)
            assert err < mp.mpf(10) ** -40, (nu, x, err)


NU = [0.0, 1e-10, 0.25, 0.5, 0.75, 1.0, 1.5, 2.5, 3.7, 7.3, 12.0, 19.9,
      20.0, 20.5, 31.4, 49.0, 100.0, 499.0, 1000.0, 4999.0, 1e4, 5e4, 1e5,
      499999.0, 5e5]

X = [5e-324, 1e-300, 1e-100, 1e-20, 1e-10, 1e-5, 1e-3, 0.1, 0.5, 1.0, 2.0,
     5.0, 10.0, 15.0, 25.0, 30.0, 50.0, 100.0, 1e3, 1e4, 1e6, 1e8, 1e10,
     1e12, 1e15, 1e20, 1e50, 1e100, 1e200, 1e300, 1.7976931348623157e308]


def x_grid(nu):
    xs = [0.0] + X + neighbours(20.0)
    if nu >= 20:
        xs += neighbours(float(mp.sqrt(mp.mpf(nu) + 1)))
    xs += neighbours(50 * nu * nu + 50)
    if nu == 0:
        xs += neighbours(1e5)
    # A few arguments next to the order, where the Debye variable z is 1.
    if nu >= 1:
        xs += [nu / 2, nu, 2 * nu, 10 * nu]
    return sorted(set(xs))


P = [2.0, 2.5, 3.0, 4.0, 10.0, 20.0, 30.0, 41.0, 41.5, 42.0, 43.0, 100.0,
     1000.0, 1e4, 1e5, 1e6]

KAPPA = [1e-300, 1e-10, 1e-5, 1e-3, 0.1, 1.0, 2.0, 5.0, 10.0, 30.0, 100.0,
         1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e15, 1e50,
         1e300]


def kappa_grid(p):
    nu = p / 2 - 1
    ks = [0.0] + KAPPA + neighbours(20.0)
    if nu >= 20:
        ks += neighbours(float(mp.sqrt(mp.mpf(nu) + 1)))
    if nu > 0:
        ks += neighbours(50 * nu * nu + 50) + [nu / 2, nu, 2 * nu, 10 * nu]
    root = vmf_root(p)
    if root is not None:
        ks += [root * (1 + d) for d in (-1e-3, -1e-8, 0.0, 1e-8, 1e-3)]
    return sorted(set(ks))


def vmf_root(p):
    """The kappa at which log C_p(kappa) = 0 (to about 15 digits), where the
    terms of log C_p cancel most; None when log C_p(0) < 0."""
    import math
    lo, hi = 0.0, 1.0
    if log_vmf_norm(p, 0.0) <= 0:
        return None
    while log_vmf_norm(p, hi) > 0:
        lo, hi = hi, hi * 4
    for _ in range(80):
        mid = (lo + hi) / 2
        if log_vmf_norm(p, mid) > 0:
            lo = mid
        else:
            hi = mid
        if hi - lo <= 4e-16 * hi:
            break
    return lo


def random_bessel_points(n, seed):
    """Orders and arguments between the grid points: a tenth of order 0,
    the rest log-uniform in [1, 5e5] or uniform in [0, 25] (a third of them
    rounded to half-integers), arguments log-uniform in [1e-3, 1e8] or, for
    a fifth, in [1e-10, 1e300]."""
    import random
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        u = rng.random()
        if u < 0.1:
            nu = 0.0
        elif u < 0.5:
            nu = rng.uniform(0, 25)
        else:
            nu = 10 ** rng.uniform(0, 5.7)
        if rng.random() < 0.3:
            nu = round(nu * 2) / 2
        if rng.random() < 0.2:
            x = 10 ** rng.uniform(-10, 300)
        else:
            x = 10 ** rng.uniform(-3, 8)
        out.append((float(nu), float(x)))
    return out


def random_vmf_points(n, seed):
    """Dimensions 2 + 10^U(-3, 6) or integers 2..60, concentrations
    log-uniform in [1e-10, 1e12] or, for a third, within 5% of the root of
    log C_p."""
    import random
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        if rng.random() < 0.8:
            p = 2 + 10 ** rng.uniform(-3, 6)
        else:
            p = float(rng.randint(2, 60))
        k = 10 ** rng.uniform(-10, 12)
        if rng.random() < 0.3:
            r = vmf_root(p)
            if r is not None:
                k = r * (1 + rng.uniform(-0.05, 0.05))
        out.append((float(p), float(k)))
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    cross_check()
    rows = []
    for nu in NU:
        for x in x_grid(nu):
            rows.append([nu, x, log_scaled_i(nu, x)])
    for nu, x in random_bessel_points(400, 20261222):
        rows.append([nu, x, log_scaled_i(nu, x)])
    write_table("log_bessel_i.csv", ["nu", "x"], ["value"], rows)

    rows = []
    for p in P:
        for k in kappa_grid(p):
            v = log_vmf_norm(p, k)
            if p == 3 and k > 0:
                # The closed form log(kappa / (4 pi sinh(kappa))).
                with mp.workdps(DPS + 20):
                    kk = mp.mpf(k)
                    cf = mp.log(kk) - mp.log(4 * mp.pi) - kk - \
                        mp.log(-mp.expm1(-2 * kk) / 2)
                assert abs(cf - v) <= mp.mpf(10) ** -40 * max(1, abs(v)), (k, v)
            rows.append([p, k, v])
    for p, k in random_vmf_points(300, 20261223):
        rows.append([p, k, log_vmf_norm(p, k)])
    # The three points where the scaled Bessel function underflows in
    # double precision.
    for p, k in [(1000.0, 1.0), (1000.0, 100.0), (1e4, 10.0)]:
        if not any(r[0] == p and r[1] == k for r in rows):
            rows.append([p, k, log_vmf_norm(p, k)])
    write_table("log_vmf_norm.csv", ["p", "kappa"], ["value"], rows)


if __name__ == "__main__":
    main()
