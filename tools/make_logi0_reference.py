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

All values are computed with 60 significant digits and written with 17.
The location values par0 are 0, +-1 and +-Inf, whose mu (0, +-pi/2, +-pi
rounded) every libm reproduces exactly.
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


def log_scaled_i0(kappa):
    k = mp.mpf(kappa)
    if k == 0:
        return mp.mpf(0)
    return mp.log(mp.besseli(0, k)) - k


def const_c(kappa):
    return mp.mpf("-1.837877") - log_scaled_i0(kappa)


def ratio(kappa):
    k = mp.mpf(kappa)
    if k == 0:
        return mp.mpf(0)
    return mp.besseli(1, k) / mp.besseli(0, k)


def mu_of(par0):
    if par0 == float("inf"):
        return dbl(mp.pi)
    if par0 == float("-inf"):
        return -dbl(mp.pi)
    return dbl(2 * mp.atan(mp.mpf(par0)))


PAR1 = [-800.0, -40.0, -5.0, -1.0, 0.0, 0.5, 1.0, 2.0, 3.0, 5.0, 7.0, 10.0,
        11.5, 11.512925464970229, 11.53, 12.0, 14.0, 18.0, 22.0, 25.0, 27.0]


def main():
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
        for p1 in [-5.0, 0.0, 1.0, 3.0, 7.0, 11.0, 12.0]:
            k = kappa_of(p1)
            c = const_c(k)
            for off in [-3.0, -1.0, -0.25, -1e-3, 0.0, 1e-6, 0.1, 0.5, 2.0, 3.0]:
                y = mu + off
                d = mp.mpf(y) - mp.mpf(mu)
                rows.append([fmt(y), fmt(p0), fmt(p1),
                             fmt(mp.mpf(k) * (mp.cos(d) - 1) + c)])
        # Very concentrated: angles within a few standard deviations of mu.
        for p1 in [18.0, 27.0]:
            k = kappa_of(p1)
            c = const_c(k)
            sd = 1 / mp.sqrt(k)
            for m in [0.0, 0.5, 1.0, 3.0, -2.0]:
                y = dbl(mp.mpf(mu) + m * sd)
                d = mp.mpf(y) - mp.mpf(mu)
                rows.append([fmt(y), fmt(p0), fmt(p1),
                             fmt(mp.mpf(k) * (mp.cos(d) - 1) + c)])
    with open(os.path.join(OUT, "vm_log_density.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["y", "par0", "par1", "logdens"])
        w.writerows(rows)


if __name__ == "__main__":
    main()
