#!/usr/bin/env python3
"""Reference table for the derivative of the Bessel ratio.

Writes tests/testthat/ref/aprime.csv: p, kappa and
  Aprime = d/dkappa A_p(kappa),  A_p = I_{p/2}(kappa) / I_{p/2-1}(kappa),
computed with mpmath as 1 - A^2 - (p - 1) A / kappa from a ratio A carried
to 40 + 2 log10(kappa) digits, enough to absorb the cancellation of that
identity, which grows like kappa^2 (near p = 1, where A' is exponentially
small, about log10(1/A') digits more). The ratio comes from mpmath.besseli,
except for orders of 400 and more with kappa below 1e20, where besseli sums
about kappa terms: there it comes from the Debye expansion DLMF 10.41.3 of
each Bessel function, with U_k(t) from the recurrence DLMF 10.41.10, summed
to 40 terms, far more than needed at these orders. The two routes are
compared at a few points where both work. At p = 1 the value is checked
against the closed form sech^2(kappa), which is used beyond kappa = 400.

Every number is written in decimal and as a hexadecimal float (the correctly
rounded double), as in the other tables; the tests read the hex columns.

Usage: python3 tools/make_aprime_reference.py   (from the package root)
"""
import os
import sys
import time

import mpmath as mp

import refcsv
from debye import debye_polys

OUT = os.path.join("tests", "testthat", "ref", "aprime.csv")


UPOLY = debye_polys(40)


def log_besseli_debye(nu, x, kmax=40):
    """log I_nu(x) by DLMF 10.41.3 with z = x/nu."""
    z = x / nu
    sq = mp.sqrt(1 + z * z)
    t = 1 / sq
    eta = sq + mp.log(z / (1 + sq))
    tot = mp.mpf(0)
    for k in range(kmax + 1):
        cf = [mp.mpf(c.numerator) / c.denominator for c in UPOLY[k]]
        tot += mp.polyval(cf[::-1], t) / nu ** k
    return nu * eta - mp.log(2 * mp.pi * nu) / 2 - mp.log(sq) / 2 + mp.log(tot)


def ratio_besseli(nu, x):
    return mp.besseli(nu + 1, x, maxterms=10 ** 6) / mp.besseli(nu, x, maxterms=10 ** 6)


def ratio_debye(nu, x):
    # The two logarithms are of size x: carry log10(x) more digits.
    with mp.workdps(mp.mp.dps + 10 + int(max(0, mp.log10(x)))):
        return +mp.exp(log_besseli_debye(nu + 1, x) - log_besseli_debye(nu, x))


def digits(kappa, p):
    """Working digits: the identity loses about 2 log10(kappa) digits, and
    near p = 1, where A' is exponentially small, about log10 of 1/A'."""
    d = 40 + 2 * max(0, mp.log10(kappa))
    if abs(p - 1) < 0.01:
        d += min(0.87 * kappa, 400)
        if p != 1:
            d += -mp.log10(abs(p - 1))
    return int(d)


def aprime(p, kappa, how="auto"):
    """A_p'(kappa) at enough precision, and the route taken."""
    kappa = mp.mpf(kappa)
    if p == 1 and kappa > 400:
        with mp.workdps(60):
            return mp.sech(kappa) ** 2, "closed"
    with mp.workdps(digits(kappa, p)):
        nu = mp.mpf(p) / 2 - 1
        if kappa == 0:
            return 1 / mp.mpf(p), "limit"
        route = how
        if how == "auto" and nu >= 400 and kappa < 1e20:
            # besseli sums ~kappa terms here (its large-argument expansion
            # takes over beyond); the Debye expansion is exact to far beyond
            # the working precision at these orders.
            a = ratio_debye(nu, kappa)
            route = "debye"
        elif how == "auto":
            try:
                a = ratio_besseli(nu, kappa)
                route = "besseli"
            except mp.libmp.NoConvergence:
                a = None
            if a is None:
                if nu < 400:
                    raise RuntimeError("no route for p=%s kappa=%s" % (p, kappa))
                a = ratio_debye(nu, kappa)
                route = "debye"
        elif how == "besseli":
            a = ratio_besseli(nu, kappa)
        else:
            a = ratio_debye(nu, kappa)
        v = 1 - a * a - (2 * nu + 1) * a / kappa
        return +v, route


def rel(a, b):
    return abs(a - b) / abs(b)


def kappa_grid(p):
    mu = (p - 1) / 2
    ks = [0, 1e-8, 1e-6, 1e-3, 0.1, 0.5, 1, 2.5, 5, 10, 15, 20, 25,
          29.999999999999996, 30, 30.000000000000004, 35, 50, 100, 300,
          1e3, 1e4, 1e5, 1e6, 1e8, 1e10, 1e12, 1e15, 1e20, 1e30, 1e50, 1e100,
          1e150, 1e154, 1e160, 1e200, 1e250, 1e300]
    if mu > 5:
        ks += [f * mu for f in (0.01, 0.1, 0.3, 0.5, 0.9, 1, 1.1, 2, 3, 10,
                                30, 100, 1e3, 1e4, 1e6)]
    return sorted(set(ks))


def main(verbose="-v" in sys.argv):
    ps = [1, 1.5, 2, 3, 4.68, 10, 113.578, 1e3, 1e4, 1e5, 1e6]
    cases = [(p, k) for p in ps for k in kappa_grid(p)]
    # Either side of the order at which the series gives way.
    cases += [(p, k) for p in (79.999999999999986, 80, 80.000000000000014)
              for k in (1e-3, 1, 10, 20, 29, 35, 1e3)]
    # p = 1 out to underflow (sech^2 kappa < 2^-1074 from kappa ~ 373),
    # and p close to 1, where the exponentially small part matters.
    cases += [(1, k) for k in (19, 40, 100, 200, 300, 350, 354, 360, 370,
                               372, 373, 400, 1e4)]
    cases += [(p, k) for p in (1 + 2 ** -40, 1 + 1e-6, 1.001)
              for k in (10, 29, 30, 31, 40, 60, 100, 1e4)]
    rows = []
    for p, k in cases:
        t0 = time.time()
        v, route = aprime(p, k)
        if verbose:
            print(p, k, route, round(time.time() - t0, 2), file=sys.stderr)
        if p == 1 and k > 0:
            with mp.workdps(60):
                ref = mp.sech(mp.mpf(k)) ** 2
            assert rel(v, ref) < mp.mpf(10) ** -30, (p, k)
        rows.append((p, k, v))
    # The Debye route against besseli where both converge.
    for p, k in [(1e3, 1e-3), (1e3, 5e2), (1e3, 1e4), (1e4, 1e3), (1e4, 2e4),
                 (1e5, 1e4), (1e3, 1e22)]:
        a, r1 = aprime(p, k, "besseli")
        b, r2 = aprime(p, k, "debye")
        assert rel(a, b) < mp.mpf(10) ** -30, (p, k, a, b)
    rep = lambda v: repr(float(v))
    refcsv.write_table(OUT, ["p", "kappa", "Aprime"], rows,
                       [rep, rep, lambda v: mp.nstr(v, 20)])
    print("wrote %d rows to %s" % (len(rows), OUT))


if __name__ == "__main__":
    main()
