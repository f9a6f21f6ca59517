#!/usr/bin/env python3
"""Roots of I_{nu+1}(kappa) / I_nu(kappa) = rho, to test that the Amos-type
bounds bracket them.

Run from the package root:

    python3 tools/make_bounds_reference.py

It needs only Python 3 and mpmath and writes tests/testthat/ref/bounds_roots.csv:
for nu in {0, 0.5, 1, 10, 100, 1e4} and rho from 0 to 1 - 2^-53 (a fixed
grid, the doubles 1 - 2^-k, and values drawn with a fixed seed, uniform in
(0, 1) and with 1 - rho log-uniform down to 2^-53), the kappa >= 0 with
R_nu(kappa) = rho at the exact value of the double rho.  The root is written
as a double-double: `kappa` (the correctly rounded double) and `kappa_lo`
(the exact root minus that double, rounded), both as C99 hex floats, so that
a test can compare a bound with the root to a fraction of a unit in the last
place.

The ratio R_nu(x):
  * nu = 1/2: the closed form coth(x) - 1/x (its Taylor series below 1e-10);
  * nu <= 100, and nu = 1e4 for x <= 2e4: mpmath.besseli, whose series and
    asymptotic expansions are independent of the library;
  * nu = 1e4 and x > 2e4: the uniform asymptotic (Debye) expansion of
    I_mu(mu z) (DLMF 10.41.3), with the polynomials U_k(p) built exactly from
    their recurrence (DLMF 10.41.9) and terms up to mu^-16; each term is
    below 1e-60 of the sum there.
The expansion is checked against mpmath.besseli where both apply, every root
is computed at two working precisions, and the script stops if any check
fails.  The root is found by Newton's method on R_nu(x) = rho, with
R_nu'(x) = 1 - R_nu^2 - (2 nu + 1) R_nu / x, safeguarded by the bracket
(2 nu + 2) rho < kappa < (2 nu + 2) rho / (1 - rho), which holds because
x / (x + 2 nu + 2) < R_nu(x) < x / (2 nu + 2) (both are also checked at the
bracket ends).
"""

import csv
import os
import random

from mpmath import mp, mpf, besseli, coth, sqrt, log, exp, fabs, ldexp

from debye import debye_polys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, os.pardir, "tests", "testthat", "ref")

NUS = [0.0, 0.5, 1.0, 10.0, 100.0, 1e4]
DEBYE_FROM = 2e4     # nu = 1e4: Debye expansion above this argument
DEBYE_TERMS = 16


# ---- Debye polynomials U_k(p), exactly -------------------------------------


U = debye_polys(DEBYE_TERMS)


def _horner(c, x):
    r = mpf(0)
    for a in reversed(c):
        r = r * x + mpf(a.numerator) / a.denominator
    return r


def log_besseli_debye(mu, x):
    """log I_mu(x) from I_mu(mu z) ~ e^{mu eta} (1 + z^2)^{-1/4}
    (2 pi mu)^{-1/2} sum_k U_k(p) / mu^k, z = x / mu, p = (1 + z^2)^{-1/2}."""
    mu = mpf(mu)
    w = sqrt(mu * mu + x * x)          # mu sqrt(1 + z^2)
    p = mu / w
    mu_eta = w + mu * log(x / (mu + w))
    terms = [_horner(U[k], p) / mu ** k for k in range(len(U))]
    total = sum(terms)
    if fabs(terms[-1]) > mpf(10) ** -60 * fabs(total):
        raise RuntimeError("Debye expansion not converged at mu=%s x=%s" % (mu, x))
    return mu_eta - log(2 * mp.pi * mu) / 2 + log(w / mu) / (-2) + log(total)


def ratio(nu, x):
    """R_nu(x) = I_{nu+1}(x) / I_nu(x) for x > 0."""
    if nu == 0.5:
        if x < mpf(10) ** -10:   # coth(x) - 1/x cancels; its series instead
            x2 = x * x
            return x * (mpf(1) / 3 - x2 * (mpf(1) / 45 - x2 * (mpf(2) / 945 - x2 / 4725)))
        return coth(x) - 1 / x
    if nu >= 1e4 and x > DEBYE_FROM:
        return exp(log_besseli_debye(nu + 1, x) - log_besseli_debye(nu, x))
    return besseli(nu + 1, x) / besseli(nu, x)


def root(rho, nu, dps):
    """kappa with R_nu(kappa) = rho, at `dps` digits; rho, nu are floats."""
    with mp.workdps(dps):
        r = mpf(rho)
        if r == 0:
            return mpf(0)
        lo = (2 * nu + 2) * r
        hi = (2 * nu + 2) * r / (1 - r)
        slack = mpf(10) ** (-(dps - 10))   # rounding of the ratio itself
        if not (ratio(nu, lo) <= r * (1 + slack) and ratio(nu, hi) >= r * (1 - slack)):
            raise RuntimeError("bracket fails at rho=%r nu=%r" % (rho, nu))
        x = sqrt(lo * hi)
        tol = mpf(10) ** (-(dps - 25))
        for _ in range(500):
            R = ratio(nu, x)
            f = R - r
            if f > 0:
                hi = x
            else:
                lo = x
            d = 1 - R * R - (2 * nu + 1) * R / x
            step = f / d
            xn = x - step
            if not (lo <= xn <= hi):
                xn = (lo + hi) / 2
            if fabs(xn - x) <= tol * x:
                return xn
            x = xn
        raise RuntimeError("no convergence at rho=%r nu=%r" % (rho, nu))


def check_debye():
    """The expansion against mpmath.besseli where both are cheap."""
    with mp.workdps(60):
        for nu in (1e4,):
            for x in (2e3, 5e3, 1e4, 2e4):
                a = exp(log_besseli_debye(nu + 1, x) - log_besseli_debye(nu, x))
                b = besseli(nu + 1, x) / besseli(nu, x)
                if fabs(a / b - 1) > mpf(10) ** -40:
                    raise RuntimeError("Debye check fails at nu=%r x=%r" % (nu, x))


def rho_grid():
    fixed = [0.0, 1e-300, 1e-100, 1e-20, 1e-8, 1e-4, 1e-3, 0.01, 0.05, 0.1,
             0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.82, 0.83, 0.9, 0.95, 0.99,
             0.999, 0.99999999253485006]
    fixed += [1 - 2.0 ** -k for k in range(4, 54)]
    rng = random.Random(20261222)
    fixed += [rng.random() for _ in range(15)]
    fixed += [1 - 2.0 ** -rng.uniform(7, 53) for _ in range(15)]
    return sorted(set(fixed))


def hexf(x):
    return float(x).hex()


def main():
    check_debye()
    rows = []
    for nu in NUS:
        for rho in rho_grid():
            k = root(rho, nu, 80)
            k2 = root(rho, nu, 110)
            with mp.workdps(110):
                if k != 0 and fabs(k2 / k - 1) > mpf(10) ** -36:
                    raise RuntimeError("precision check fails at rho=%r nu=%r" % (rho, nu))
                hi = float(k2)
                lo = float(k2 - mpf(hi))
            rows.append([repr(rho), repr(nu), mp.nstr(k2, 20) if k2 != 0 else "0",
                         hexf(rho), hexf(nu), hexf(hi), hexf(lo)])
        print("nu = %g done" % nu)
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, "bounds_roots.csv")
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["rho", "nu", "kappa", "rho_hex", "nu_hex", "kappa_hex", "kappa_lo_hex"])
        w.writerows(rows)
    print("wrote %d rows to %s" % (len(rows), os.path.normpath(path)))


if __name__ == "__main__":
    main()
