#!/usr/bin/env python3
"""Reference roots of A_p(kappa) = rho for kappa_mle().

Run from the package root:

    python3 tools/make_kappa_mle_reference.py

Needs Python 3 and mpmath. Writes tests/testthat/ref/kappa_mle_roots.csv:
for p in {1, 2, 3, 10, 100, 1e4, 1e6, 1e10, 1e16, 1e17, 1e19, 1e100,
1e308} and rho from 1e-300 to 1 - 2^-53,
the root kappa of

    A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa) = rho

at the exact value of the double rho, and the condition number of the root,
cond = rho / (kappa A_p'(kappa)), with A_p' = 1 - A^2 - (p - 1) A / kappa.

The ratio comes from mpmath.besseli for p <= 100 (closed forms tanh and
coth(kappa) - 1/kappa are checked at p = 1 and p = 3), and for p >= 1e4 from
the Debye uniform asymptotic expansion of I_nu(nu z) (DLMF 10.41.3, the
polynomials U_k by the recurrence DLMF 10.41.10), whose terms fall like
nu^-k; the expansion is checked against besseli where the latter converges.
Each root is found by Newton's method from the Amos lower bound
G(rho, nu, nu + 2) (Amos 1974), at two working precisions that must agree
far beyond double precision (beyond p = 1e6 both grow by 3 digits per digit
of p, as A_p' cancels to about nu / kappa^2). Numbers are written in
decimal and as C99 hex floats (the correctly rounded double; a root beyond
the largest double is written as inf).
"""

import csv
import math
import os

from mpmath import mp, mpf, besseli, sqrt, log, exp, tanh, coth, atanh, fabs

from debye import debye_polys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, os.pardir, "tests", "testthat", "ref",
                   "kappa_mle_roots.csv")

PS = [1.0, 2.0, 3.0, 10.0, 100.0, 1e4, 1e6, 1e10, 1e16, 1e17, 1e19, 1e100, 1e308]
RHOS = [1e-300, 2.0 ** -1022, 1e-100, 1e-30, 1e-10, 1e-5, 1e-3, 0.01, 0.05,
        0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.99, 0.999,
        1 - 1e-4, 1 - 1e-5, 1 - 1e-6, 1 - 1e-8, 1 - 1e-10, 1 - 1e-12,
        1 - 1e-14, 1 - 2.0 ** -52, 1 - 2.0 ** -53, 0.123456789, 0.87654321]

# ---- Debye polynomials U_k(t), exact rational coefficients ----------------


U_POLYS = debye_polys(24)

def poly_eval(c, t):
    s = mpf(0)
    for x in reversed(c):
        s = s * t + mpf(x.numerator) / x.denominator
    return s

def log_i_debye(nu, x, K):
    """log I_nu(x) by the Debye expansion with K correction terms."""
    z = x / nu
    w = sqrt(1 + z * z)
    t = 1 / w
    eta = w + log(z / (1 + w))
    s = mpf(0)
    for k in range(K + 1):
        s += poly_eval(U_POLYS[k], t) / nu ** k
    return nu * eta - log(2 * mp.pi * nu) / 2 - log(w) / 2 + log(s)

def ratio_debye(p, k, K=16):
    nu = mpf(p) / 2 - 1
    return exp(log_i_debye(nu + 1, k, K) - log_i_debye(nu, k, K))

def ratio(p, k):
    p = mpf(p)
    k = mpf(k)
    if k == 0:
        return mpf(0)
    if p >= 1e4:
        return ratio_debye(p, k)
    nu = p / 2
    return besseli(nu, k) / besseli(nu - 1, k)

def deriv(p, k, A):
    return 1 - A * A - (mpf(p) - 1) * A / k

def ginv(rho, a, b):
    s = 1 - rho * rho
    return rho * (a + sqrt(rho * rho * a * a + s * b * b)) / s

def root(p, rho):
    rho = mpf(rho)
    if p == 1.0:
        return atanh(rho)
    nu = mpf(p) / 2 - 1
    k = ginv(rho, nu, nu + 2)
    for _ in range(500):
        A = ratio(p, k)
        step = (A - rho) / deriv(p, k, A)
        k_new = k - step
        if k_new <= 0:
            k_new = k / 2
        if fabs(k_new - k) <= fabs(k) * mpf(10) ** -28:
            return k_new
        k = k_new
    raise RuntimeError("no convergence at p=%g rho=%r" % (p, rho))

def check_debye():
    mp.dps = 50
    for p in (1e4, 1e6):
        for k in (1e-3, 1.0, 1e3, 1e7, 1e12):
            try:
                ref = besseli(p / 2, k) / besseli(p / 2 - 1, k)
            except Exception:
                continue
            got = ratio_debye(p, k)
            if fabs(got / ref - 1) > mpf(10) ** -30:
                raise RuntimeError("Debye check failed at p=%g k=%g" % (p, k))
            more = ratio_debye(p, k, K=22)
            if fabs(more / got - 1) > mpf(10) ** -40:
                raise RuntimeError("Debye terms at p=%g k=%g" % (p, k))

def check_closed_forms():
    mp.dps = 50
    for k in (mpf("0.01"), mpf(1), mpf(30)):
        if fabs(besseli(1.5, k) / besseli(0.5, k) - (coth(k) - 1 / k)) > \
                mpf(10) ** -45:
            raise RuntimeError("p = 3 closed form")
        if fabs(besseli(0.5, k) / besseli(-0.5, k) - tanh(k)) > \
                mpf(10) ** -45:
            raise RuntimeError("p = 1 closed form")

def dec(x):
    if x == 0:
        return "0"
    return mp.nstr(x, 20, min_fixed=1, max_fixed=0, strip_zeros=False)

def main():
    check_closed_forms()
    check_debye()
    rows = []
    for p in PS:
        # A' = 1 - A^2 - (p - 1) A / kappa cancels to about nu / kappa^2,
        # with kappa up to p 2^53: beyond p = 1e6 the working precision grows
        # with the digits of p.
        extra = int(3 * math.log10(p)) if p > 1e6 else 0
        for r in RHOS:
            mp.dps = 70 + extra
            k = root(p, r)
            A = ratio(p, k)
            cond = mpf(r) / (k * deriv(p, k, A))
            mp.dps = 90 + extra
            k2 = root(p, r)
            if fabs(k2 / k - 1) > mpf(10) ** -25:
                raise RuntimeError("precisions disagree at p=%g rho=%r" % (p, r))
            mp.dps = 70 + extra
            rows.append([p, r, k, cond])
    with open(OUT, "w", newline="") as fh:
        w = csv.writer(fh)
        w.writerow(["p", "rho", "kappa", "cond", "p_hex", "rho_hex",
                    "kappa_hex", "cond_hex"])
        for p, r, k, c in rows:
            w.writerow([repr(p), repr(r), dec(k), dec(c), float(p).hex(),
                        float(r).hex(), float(k).hex(), float(c).hex()])
    print("wrote %d roots to %s" % (len(rows), os.path.normpath(OUT)))

if __name__ == "__main__":
    main()
