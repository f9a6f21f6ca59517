#!/usr/bin/env python3
"""Coefficients of the large-order expansion of the Bessel ratio used in
src/bessel_ratio.cpp (the table DEBYE_W).

  python3 tools/make_ratio_coefficients.py [K]     # W_1 .. W_K, K = 11

Needs sympy (exact rational arithmetic; about a minute for K = 11).

Debye-type expansion of R(x, nu) = I_nu(x) / I_{nu-1}(x) for large nu.
R satisfies the Riccati equation R' = 1 - R^2 - (2 nu - 1) R / x (from
I_nu' = I_{nu-1} - nu I_nu / x and I_{nu-1}' = I_nu + (nu - 1) I_{nu-1} / x).
With x = nu z and R ~ sum_k r_k(z) / nu^k, uniformly in 0 < z < oo as the
expansion of I_nu(nu z) in DLMF 10.41.3, the orders of 1/nu give
  r_0 = z / (1 + sqrt(1 + z^2)) =: u,
  r_k (2 sqrt(1 + z^2) / z) = r_{k-1} / z - d r_{k-1} / dz - sum_{i=1}^{k-1} r_i r_{k-i}.
In the variable u (z = 2u / (1 - u^2), sqrt(1 + z^2) = (1 + u^2) / (1 - u^2))
every r_k is rational:
  r_k = u^3 (1 - u^2)^k Q_k(u^2) / (1 + u^2)^(3k - 1),   k >= 1,
with Q_k a polynomial of degree 2k - 3 (k >= 2) with integer coefficients.
In t = 1 / sqrt(1 + z^2) = (1 - u^2) / (1 + u^2) (the p of DLMF 10.41.7)
this reads
  R ~ u (1 + 2 (1 - t) sum_{k>=1} (t / (4 nu))^k W_k(t)),
  W_k(t) = (1 + t)^(2k - 2) Q_k((1 - t) / (1 + t)),
a polynomial of degree 2k - 2 with integer coefficients, printed lowest
degree first.  The script also prints M_k = max over t in [0, 1] of
|2 (1 - t) t^k W_k(t)| / 4^k, which bounds the k-th relative correction
times nu^k.
"""
import sys
import sympy as sp


def debye(K):
    u = sp.symbols('u')
    r = [u]
    out = []
    for k in range(1, K + 1):
        s = sum(r[i] * r[k - i] for i in range(1, k))
        e = u / (1 + u**2) * ((1 - u**2) / (2 * u) * r[k - 1]
                              - (1 - u**2)**2 / (2 * (1 + u**2)) * sp.diff(r[k - 1], u)
                              - s)
        e = sp.cancel(sp.together(e))
        r.append(e)
        q = sp.cancel(e * (1 + u**2)**(3 * k - 1) / (u**3 * (1 - u**2)**k))
        c = sp.Poly(sp.expand(q), u).all_coeffs()[::-1]
        assert all(x == 0 for x in c[1::2])
        c = [sp.Rational(x) for x in c[0::2]]
        assert all(x.q == 1 for x in c)
        out.append([int(x) for x in c])
    return out


def in_t(Q):
    t = sp.symbols('t')
    out = []
    for k, c in enumerate(Q, 1):
        v = (1 - t) / (1 + t)
        w = sp.expand(sp.cancel(sum(ci * v**i for i, ci in enumerate(c))
                                * (1 + t)**(2 * k - 2)))
        out.append([int(x) for x in sp.Poly(w, t).all_coeffs()[::-1]])
    return out


if __name__ == "__main__":
    K = int(sys.argv[1]) if len(sys.argv) > 1 else 11
    for k, w in enumerate(in_t(debye(K)), 1):
        assert all(abs(x) < 2**53 for x in w)
        m = max(abs(2 * (1 - s) * s**k * sum(c * s**i for i, c in enumerate(w)))
                for s in (j / 4000 for j in range(4001))) / 4**k
        print("    // W_%d (M_%d = %.3g)" % (k, k, m))
        print("    %s," % ", ".join("%d.0" % x for x in w))
