"""Debye polynomials U_k(t) of the uniform asymptotic expansion of
I_nu(nu z) (DLMF 10.41.10), with exact rational coefficients, shared by the
reference scripts."""
from fractions import Fraction


def debye_polys(kmax):
    """U_0 .. U_kmax as lists of Fractions, lowest degree first, without
    trailing zeros (DLMF 10.41.10):
    U_{k+1}(t) = t^2 (1 - t^2) U_k'(t) / 2 + (1/8) int_0^t (1 - 5 s^2) U_k(s) ds.
    """
    polys = [[Fraction(1)]]
    for _ in range(kmax):
        u = polys[-1]
        nxt = [Fraction(0)] * (len(u) + 3)
        for i in range(1, len(u)):        # t^2 (1 - t^2) U' / 2
            nxt[i + 1] += i * u[i] / 2
            nxt[i + 3] -= i * u[i] / 2
        for i, c in enumerate(u):          # (1/8) int (1 - 5 s^2) U
            nxt[i + 1] += c / (8 * (i + 1))
            nxt[i + 3] -= 5 * c / (8 * (i + 3))
        while len(nxt) > 1 and nxt[-1] == 0:
            nxt.pop()
        polys.append(nxt)
    return polys
