#!/usr/bin/env python3
"""Reference values of the von Mises distribution functions at the ends of
their ranges, by mpmath: concentrations up to the largest double, angles up
to it, and the region of the density where its log cancels to near 0.

Writes three tables under tests/testthat/ref/:

vm_extreme_dens.csv   x, mu, kappa, logf (as in vm_dens.csv)
vm_extreme_cdf.csv    q, mu, kappa, lower, upper, log_lower, log_upper
                      (as in vm_cdf.csv)
vm_extreme_q.csv      p, mu, kappa, q: the lower-tail quantile, correctly
                      rounded (mu + the solution t of F(mu + t) = p)

The density is the closed form with I_0 from mpmath (tools/
make_vm_cdf_reference.py, log_norm), with x - mu taken exactly and reduced
mod 2 pi at 700 digits. The distribution function is that script's
tanh-sinh quadrature for kappa < 1e100; from 1e100 on it is the normal
limit Phi(-2 sqrt(kappa) sin(t/2)), exact to a relative O(1/kappa) there
(the angles where the tail is not below the smallest double are below
1e-45, where also cos(t/2) = 1 to that order), since the quadrature's
partition does not resolve a density of width 1e-154. Quantiles: Newton's
method on the same tail at 50 digits (the normal quantile from 1e100 on).
"""
import math
import os

import mpmath as mp

import make_vm_cdf_reference as vm
import refcsv

mp.mp.dps = 50
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "testthat", "ref")
XMAX = 1.7976931348623157e308
NORMAL_FROM = 1e100


def reduce(q, mu):
    """(k, r) with q - mu = r + 2 pi k, r in (-pi, pi], taken exactly."""
    with mp.workdps(700):
        d = mp.mpf(q) - mp.mpf(mu)
        k = mp.floor((d + mp.pi) / (2 * mp.pi))
        r = d - 2 * mp.pi * k
        if r <= -mp.pi:
            r += 2 * mp.pi
            k -= 1
        return k, +r


def log_dens(x, mu, kappa):
    _, r = reduce(x, mu)
    return vm.log_dens(r, kappa)


def tail(t, kappa):
    """int_t^pi f for 0 <= t <= pi."""
    if kappa >= NORMAL_FROM:
        k = mp.mpf(kappa)
        z = 2 * mp.sqrt(k) * mp.sin(mp.mpf(t) / 2)
        if z < 1e6:
            return mp.ncdf(-z)
        # Phi(-z) by its asymptotic series (mpmath's erfc overflows there)
        s = 1 - 1 / z ** 2 + 3 / z ** 4 - 15 / z ** 6
        return mp.exp(-z * z / 2) / (z * mp.sqrt(2 * mp.pi)) * s
    return vm.tail(t, kappa)


def cdf_both(q, mu, kappa):
    k, r = reduce(q, mu)
    return vm.both_from_tail(k, r, kappa, tail)


def quantile(p, mu, kappa):
    """mu + t with F(mu + t) = p, for p < 1/2 (t < 0)."""
    p = mp.mpf(p)
    k = mp.mpf(kappa)
    # Phi^-1(p), by a root of log Phi(z) = log p
    z = mp.findroot(lambda v: mp.log(mp.ncdf(v)) - mp.log(p),
                    -mp.sqrt(-2 * mp.log(p)))
    if kappa >= NORMAL_FROM:
        t = 2 * mp.asin(z / (2 * mp.sqrt(k)))
        return mp.mpf(mu) + t
    # Newton on T(s) = p for s = -t > 0, from the normal approximation
    z = -z
    s = min(2 * mp.asin(min(1, z / (2 * mp.sqrt(k)))), mp.pi / 2)
    for _ in range(60):
        f = mp.exp(vm.log_dens(s, kappa))
        ds = (tail(s, kappa) - p) / f
        s += ds
        if abs(ds) < mp.mpf(10) ** -40 * s:
            break
    return mp.mpf(mu) - s


def t_of_a(a, kappa):
    v = mp.mpf(a) / (2 * mp.mpf(kappa))
    return float(2 * mp.asin(mp.sqrt(v)))


def dens_cases():
    cases = [(0.0, 0.0, 1e308), (1e-160, 0.0, 1e308), (-1e-160, 0.0, 1e308),
             (1e-154, 0.0, 1e308), (1.0, 0.0, 1e308), (0.0, 0.0, XMAX),
             (1e-155, 0.0, XMAX), (3.0, 0.0, XMAX),
             (1e308, 0.0, 1.0), (0.0, 1e308, 1.0), (1e308, -1e308, 3.0),
             (2.0 ** 60, 0.0, 50.0), (-1e300, 0.5, 1e4), (1e20, 1e20, 1e6)]
    # where log f = -log(2 pi e^-k I_0(k)) - a cancels: a from below 1/2 to
    # beyond -log f(mu), and log f = -0.028 itself
    for k in [7.0, 30.0, 100.0, 1e3, 19863.0, 1e5, 1e7, 1e10, 1e15, 1e50,
              1e100, 1e200, 1e300, 1e308, XMAX]:
        lnm = float(-vm.log_norm(k))          # log f(mu)
        for a in [0.1, 0.6, lnm / 2, lnm - 0.028, lnm, lnm + 0.5, 1.5 * lnm]:
            if 0 < a < 2 * k:
                t = t_of_a(a, k)
                cases.append((t, 0.0, k))
                cases.append((-t, 0.0, k))
                cases.append((0.25 + t, 0.25, k))
    return cases


def cdf_cases():
    cases = [(0.1, 0.0, 1e305), (-1e-155, 0.0, 1e308), (1e308, 0.0, 1.0),
             (0.0, 1e308, 1.0), (-1e308, 0.0, 2.0), (1e15 + 0.3, 0.0, 2.0),
             (2.0 ** 40, 0.5, 10.0), (1e17, 0.0, 50.0), (-3e16, 1.0, 1e4)]
    for k in [1e120, 1e290, 1e300, 1e305, 1e308, XMAX]:
        for z in [0.01, 0.5, 2.0, 5.0, 10.0, 30.0]:
            t = z / math.sqrt(k)
            cases.append((-t, 0.0, k))
            cases.append((t, 0.0, k))
        cases.append((0.1, 0.0, k))
        cases.append((math.pi, 0.0, k))
    return cases


def q_cases():
    cases = [(0.3, 0.0, 1e308), (1e-10, 0.0, XMAX), (0.3, 0.0, 1e305),
             (1e-300, 0.0, 1e300), (0.01, 0.0, 1e200), (1e-100, 0.0, 1e120)]
    return cases


def write(name, header, rows):
    text = lambda v: mp.nstr(v, 20) if isinstance(v, mp.mpf) else repr(v)
    refcsv.write_table(os.path.join(OUT, name), header, rows,
                       [text] * len(header), lineterminator="\r\n")


def main():
    rows = [(x, mu, k, log_dens(x, mu, k)) for x, mu, k in dens_cases()]
    write("vm_extreme_dens.csv", ["x", "mu", "kappa", "logf"], rows)
    rows = []
    for q, mu, k in cdf_cases():
        lo, up = cdf_both(q, mu, k)
        rows.append((q, mu, k, lo, up, vm.logf_of(lo), vm.logf_of(up)))
    write("vm_extreme_cdf.csv", ["q", "mu", "kappa", "lower", "upper",
                                 "log_lower", "log_upper"], rows)
    rows = [(p, mu, k, quantile(p, mu, k)) for p, mu, k in q_cases()]
    write("vm_extreme_q.csv", ["p", "mu", "kappa", "q"], rows)


if __name__ == "__main__":
    main()
