#!/usr/bin/env python3
"""Reference values for the von Mises likelihood tests, by mpmath.

Writes two tables under tests/testthat/ref/:

vm_bessel_constants.csv
    par1   the concentration on the link scale (a double, written exactly)
    kappa  exp(par1) rounded to the nearest double
    c      -1.837877 - log(exp(-kappa) I_0(kappa)) for that double kappa
    A      I_1(kappa) / I_0(kappa) for that double kappa

vm_log_density.csv
    y, par0, par1  an angle and the two link-scale parameters (doubles)
    logdens        kappa (cos(y - mu) - 1) + c, with mu = 2 atan(par0) and
                   kappa = exp(par1) each rounded to the nearest double and
                   y - mu taken exactly
    loc            the location score sin(y - mu) 2 kappa / (1 + tan(mu/2)^2)
    conc           the concentration score kappa (cos(y - mu) - A)

All values are computed with 60 significant digits and written with 17.
The location values par0 are 0, +-1 and +-Inf, whose mu (0, +-pi/2, +-pi
rounded) every libm reproduces exactly.  For kappa from 1e13 on, where
mpmath's besseli() loses digits (and gives nonsense near the largest double),
the Bessel functions come from Hankel's large-argument expansion, summed to
60 digits; the script checks the two against each other from 1e5 to 1e12.
The concentrations reach exp(709.782712893384), the largest finite exp() of
a double.
"""
import csv
import os

import mpmath as mp

mp.mp.dps = 60
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "testthat", "ref")


def dbl(x):
    return float(mp.mpf(x))


def fmt(x):
    return repr(float(x))


def kappa_of(par1):
    return dbl(mp.exp(mp.mpf(par1)))


# From here on the expansion is used.
HANKEL_FROM = mp.mpf("1e13")


def hankel_series(nu, k):
    """sum_j (-1)^j a_j(nu) / k^j with e^-k sqrt(2 pi k) I_nu(k) ~ the sum
    (Abramowitz & Stegun 9.7.1), to 70 digits; the remainder, e^-2k, is
    nothing for k >= 1e5."""
    m = 4 * mp.mpf(nu) ** 2
    term, total, j = mp.mpf(1), mp.mpf(1), 0
    while abs(term) > mp.mpf("1e-70"):
        j += 1
        term *= -(m - (2 * j - 1) ** 2) / (j * 8 * k)
        total += term
    return total


def log_scaled_i0(kappa, hankel=None):
    k = mp.mpf(kappa)
    if k == 0:
        return mp.mpf(0)
    if hankel if hankel is not None else k >= HANKEL_FROM:
        return -mp.log(2 * mp.pi * k) / 2 + mp.log(hankel_series(0, k))
    return mp.log(mp.besseli(0, k)) - k


def const_c(kappa):
    return mp.mpf("-1.837877") - log_scaled_i0(kappa)


def ratio(kappa, hankel=None):
    k = mp.mpf(kappa)
    if k == 0:
        return mp.mpf(0)
    if hankel if hankel is not None else k >= HANKEL_FROM:
        return hankel_series(1, k) / hankel_series(0, k)
    return mp.besseli(1, k) / mp.besseli(0, k)


def check_hankel():
    for e in range(5, 13):
        k = mp.mpf(10) ** e
        for f in (log_scaled_i0, ratio):
            a, b = f(k, hankel=True), f(k, hankel=False)
            assert abs(a - b) <= mp.mpf("1e-40") * abs(b), (f.__name__, e)


def mu_of(par0):
    if par0 == float("inf"):
        return dbl(mp.pi)
    if par0 == float("-inf"):
        return -dbl(mp.pi)
    return dbl(2 * mp.atan(mp.mpf(par0)))


PAR1 = [-800.0, -40.0, -5.0, -1.0, 0.0, 0.5, 1.0, 2.0, 3.0, 5.0, 7.0, 10.0,
        11.5, 11.512925464970229, 11.53, 12.0, 14.0, 18.0, 22.0, 25.0, 27.0,
        30.0, 40.0, 100.0, 300.0, 700.0, 707.0, 708.0, 709.0, 709.5,
        709.782712893384]


def main():
    check_hankel()
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "vm_bessel_constants.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["par1", "kappa", "c", "A"])
        for p1 in PAR1:
            k = kappa_of(p1)
            w.writerow([fmt(p1), fmt(k), fmt(const_c(k)), fmt(ratio(k))])

    rows = []
    for p0 in [0.0, 1.0, -1.0, float("inf"), float("-inf")]:
        mu = mu_of(p0)
        for p1 in [-5.0, 0.0, 1.0, 3.0, 7.0, 11.0, 12.0, 708.0, 709.0,
                   709.782712893384]:
            for off in [-3.0, -1.0, -0.25, -1e-3, 0.0, 1e-6, 0.1, 0.5, 2.0, 3.0]:
                # At the largest kappa only where the values stay finite.
                if p1 < 709.5 or abs(off) <= 0.5:
                    rows.append(table_row(mu + off, p0, p1))
        # Very concentrated: angles within a few standard deviations of mu.
        for p1 in [18.0, 27.0, 100.0, 708.0, 709.782712893384]:
            sd = 1 / mp.sqrt(kappa_of(p1))
            for m in [0.0, 0.5, 1.0, 3.0, -2.0]:
                rows.append(table_row(dbl(mp.mpf(mu) + m * sd), p0, p1))
    with open(os.path.join(OUT, "vm_log_density.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["y", "par0", "par1", "logdens", "loc", "conc"])
        w.writerows(rows)


def table_row(y, p0, p1):
    """The log-density and the two scores at angle y (a double)."""
    mu, k = mp.mpf(mu_of(p0)), mp.mpf(kappa_of(p1))
    d = mp.mpf(y) - mu
    g = 2 * k / (1 + mp.tan(mu / 2) ** 2)
    return [fmt(y), fmt(p0), fmt(p1), fmt(k * (mp.cos(d) - 1) + const_c(k)),
            fmt(mp.sin(d) * g), fmt(k * (mp.cos(d) - ratio(k)))]


if __name__ == "__main__":
    main()
