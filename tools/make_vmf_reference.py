#!/usr/bin/env python3
"""High-precision reference tables for the von Mises-Fisher distribution.

Run from the package root:

    python3 tools/make_vmf_reference.py

It needs only Python 3 and mpmath (>= 1.1) and writes, under
tests/testthat/ref/:

  vmf_log_norm.csv     log C_p(kappa), the log normalising constant of the
                       von Mises-Fisher density on the unit sphere in R^p,
                       and kappa + log C_p(kappa), the log-density at the
                       mode,
                       for p in {2, 3, 10, 100, 1000, 1e4, 1e5, 1e6} and
                       kappa = 0 and 1e-10 ... 1e12, a few kappa around
                       the order p/2 - 1 and up to 1e300;
  vmf_kappa_roots.csv  the root kappa of A_p(kappa) = rho for the same p
                       and rho from 1e-3 to 1 - 1e-15.

The normalising constant is computed from the integral over the sphere,
independently of any Bessel-function routine:

  1 / C_p(kappa) = omega_{p-1} * int_{-1}^{1} e^{kappa w} (1 - w^2)^{(p-3)/2} dw,

omega_{p-1} = 2 pi^{(p-1)/2} / Gamma((p-1)/2) the area of the unit sphere in
R^{p-1}; with w = 1 - s the integral is e^kappa times
int_0^2 exp(-kappa s) (s (2 - s))^{a-1} ds, a = (p-1)/2, which mpmath.quad
evaluates after splitting [0, 2] around the mode of the integrand (scaled by
its value there).  Where mpmath.besseli converges, the value is also
computed as (p/2 - 1) log kappa - (p/2) log(2 pi) - log I_{p/2-1}(kappa) and
the two must agree to 1e-25; elsewhere the integral is computed at two
working precisions, which must agree.  p = 3 is checked against the closed
form log(kappa / (4 pi sinh kappa)).

A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa) is the mean of w, so
1 - A_p(kappa) = int s g / int g with g the integrand above; the roots solve
A_p(kappa) = rho at the exact double rho (in the variable log kappa, by the
secant method of mpmath.findroot), and are checked against
mpmath.besseli where it converges.

Every input is a double and the reference is computed at the exact value of
that double.  Each number is written in decimal (20 digits) and as a C99
hexadecimal float (the correctly rounded double), which R reads exactly.
"""

import os
import sys

from mpmath import (mp, mpf, besseli, log, exp, sqrt, pi, loggamma, quad,
                    findroot, expm1, sinh)
from mpmath.libmp import NoConvergence

from refcsv import dec, write_table

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, os.pardir, "tests", "testthat", "ref")

DIMS = [2, 3, 10, 100, 1000, 1e4, 1e5, 1e6]


def breakpoints(k, a):
    """Points splitting [0, 2] around the peak of exp(-k s) (s(2-s))^(a-1)."""
    k = mpf(k)
    c = 2 * (a - 1)                 # the mode solves k s (2 - s) = c (1 - s)
    if c > 0:
        smode = 2 * c / ((2 * k + c) + sqrt(4 * k * k + c * c))
        curv = (a - 1) * (1 / smode ** 2 + 1 / (2 - smode) ** 2)
        sig = 1 / sqrt(curv)
    else:
        smode = min(mpf(1), 1 / k) if k > 0 else mpf(1)
        sig = smode
    pts = {mpf(0), mpf(2), smode}
    for j in range(-8, 9):
        pts.add(smode + sig * mpf(2) ** (j / mpf(2)) * (1 if j >= 0 else 1))
        pts.add(smode - sig * mpf(2) ** (j / mpf(2)))
    for j in range(-40, 41):
        pts.add(smode * mpf(2) ** j)
    pts = sorted(q for q in pts if 0 <= q <= 2)
    return pts, smode, sig


def rquad(f, pts):
    """int f over the consecutive intervals of pts, in a variable scaled so
    that the integral is of order 1 (mpmath.quad's tolerance is absolute),
    with a check of its error estimate."""
    u = [q / WIDTH[0] for q in pts]
    v, err = quad(lambda x: f(x * WIDTH[0]), u, error=True, maxdegree=10)
    if not err <= mpf(10) ** -30 * abs(v):
        sys.exit("quadrature error %s for value %s" % (err, v))
    return v * WIDTH[0]


# the width of the peak of the integrand, set by the caller of rquad
WIDTH = [mpf(1)]


def log_integral(k, p, moment=False):
    """log of int_0^2 exp(-k s) (s(2-s))^(a-1) ds (and, with moment, the
    mean of s under the same weight)."""
    k = mpf(k)
    a = (mpf(p) - 1) / 2
    if a < 1:
        return log_integral_theta(k, a, moment)
    pts, smode, sig = breakpoints(k, a)
    WIDTH[0] = sig

    def lg(s):
        return -k * s + (a - 1) * log(s * (2 - s))

    ref = lg(smode) if 0 < smode < 2 else mpf(0)
    f0 = lambda s: exp(lg(s) - ref) if 0 < s < 2 else mpf(0)
    i0 = rquad(f0, pts)
    if not moment:
        return log(i0) + ref
    i1 = rquad(lambda s: s * f0(s), pts)
    return log(i0) + ref, i1 / i0


def log_integral_theta(k, a, moment):
    """The same integral for a < 1 (p < 3), where (s(2-s))^(a-1) is singular
    at both ends, in the variable theta with s = 1 - cos(theta):
    int_0^pi exp(-k s) sin(theta)^(2a-1) dtheta, s = 2 sin(theta/2)^2."""
    from mpmath import sin
    scale = 1 / sqrt(k) if k > 1 else mpf(1)
    pts = sorted({mpf(0), +pi} | {scale * mpf(2) ** (j / mpf(2))
                                  for j in range(-80, 20)
                                  if scale * mpf(2) ** (j / mpf(2)) < pi})
    g = lambda th: exp(-2 * k * sin(th / 2) ** 2) * sin(th) ** (2 * a - 1)
    WIDTH[0] = scale
    i0 = rquad(g, pts)
    if not moment:
        return log(i0)
    i1 = rquad(lambda th: 2 * sin(th / 2) ** 2 * g(th), pts)
    return log(i0), i1 / i0


def log_norm_quad(k, p, mode=False):
    """log C_p(k), or with mode = True the log-density at the mode,
    k + log C_p(k), formed without the cancellation of k."""
    p = mpf(p)
    k = mpf(k)
    a = (p - 1) / 2
    log_omega = log(2) + a * log(pi) - loggamma(a)
    if mode:
        return -log_omega - log_integral(k, p)
    return -log_omega - k - log_integral(k, p)


def log_norm_bessel(k, p):
    p = mpf(p)
    k = mpf(k)
    nu = p / 2 - 1
    return nu * log(k) - (p / 2) * log(2 * pi) - log(besseli(nu, k, maxterms=20000))


def log_norm(k, p):
    """(log C_p(k), k + log C_p(k)) by the integral, checked."""
    mp.dps = 40
    v = log_norm_quad(k, p)
    m = log_norm_quad(k, p, mode=True)
    check = None
    if k > 0:
        # the Bessel form, at a precision that absorbs the cancellation of k
        # in k + log C_p(k)
        mp.dps = 40 + max(0, int(mp.log10(mpf(k))))
        try:
            cv = log_norm_bessel(k, p)
            check = (cv, cv + mpf(k))
        except NoConvergence:
            check = None
    if check is None:
        mp.dps = 55
        check = (log_norm_quad(k, p), log_norm_quad(k, p, mode=True))
    mp.dps = 40
    for got, ref, what in ((v, check[0], "log C"), (m, check[1], "mode")):
        if abs(got - ref) > mpf(10) ** -25 * max(1, abs(ref)):
            sys.exit("%s at p = %g, kappa = %g: %s vs %s" % (what, p, k, got, ref))
    if p == 3 and k > 0:
        k_ = mpf(k)
        closed = log(k_) - log(2 * pi) - log(-expm1(-2 * k_))
        if abs(m - closed) > mpf(10) ** -25 * max(1, abs(m)):
            sys.exit("log C_3(%g): %s vs closed form %s" % (k, m, closed))
    return v, m


def kappa_grid(p):
    ks = [0.0] + [10.0 ** e for e in range(-10, 13)]
    nu = p / 2 - 1
    if nu >= 5:
        ks += [0.5 * nu, nu, 2 * nu, nu * nu / 4]
    ks += [3.7, 123.456, 1e20, 1e100, 1e300]
    return sorted(set(float(k) for k in ks))


def one_minus_A(k, p):
    """1 - A_p(k) = E[s] under the density of s = 1 - w."""
    return log_integral(k, p, moment=True)[1]


def kappa_root(rho, p):
    """kappa with A_p(kappa) = rho, by the secant method in log kappa."""
    mp.dps = 40
    target = 1 - mpf(rho)
    p_ = mpf(p)
    # starting value from the large- and small-kappa forms
    if target < mpf("0.5"):
        k0 = (p_ - 1) / (2 * target)
    else:
        k0 = p_ * mpf(rho)
    f = lambda u: log(one_minus_A(exp(u), p)) - log(target)
    u = findroot(f, (log(k0), log(k0) + mpf("0.01")), solver="secant",
                 tol=mpf(10) ** -60, maxsteps=200)
    return exp(u)


def check_root(k, rho, p):
    try:
        nu = mpf(p) / 2 - 1
        A = besseli(nu + 1, k, maxterms=20000) / besseli(nu, k, maxterms=20000)
    except NoConvergence:
        return
    if abs(A - mpf(rho)) > mpf(10) ** -28:
        sys.exit("root at p = %g, rho = %r: A = %s" % (p, rho, A))


def write(name, header, rows):
    path = os.path.join(OUT, name)
    text = lambda v: dec(mpf(v)) if not isinstance(v, str) else v
    write_table(path, header, rows, [text] * len(header))
    print("wrote", path, len(rows), "rows")


def main():
    only = sys.argv[1:] or ["norm", "roots"]
    rows = []
    if "norm" not in only:
        DIMS_NORM = []
    else:
        DIMS_NORM = DIMS
    for p in DIMS_NORM:
        for k in kappa_grid(p):
            v, m = log_norm(k, p)
            rows.append((float(p), k, v, m))
        print("log C_p done for p =", p, flush=True)
    if rows:
        write("vmf_log_norm.csv", ["p", "kappa", "logC", "logmode"], rows)
    if "roots" not in only:
        return

    rhos = [1e-3, 0.3, 0.7, 0.99, 1 - 1e-4, 1 - 1e-8, 1 - 1e-12, 1 - 1e-15]
    roots = []
    for p in DIMS:
        for rho in rhos:
            k = kappa_root(rho, p)
            check_root(k, rho, p)
            roots.append((float(p), rho, k))
        print("roots done for p =", p, flush=True)
    write("vmf_kappa_roots.csv", ["p", "rho", "kappa"], roots)


if __name__ == "__main__":
    main()
