"""Reference tail probabilities of the uniformity tests, with mpmath.

Rayleigh: P(R > r) for the resultant length R of n uniform angles, from
Kluyver's integral P(R <= r) = r int_0^inf J_1(r t) J_0(t)^n dt.
V-test: P(V > v) for V = sum cos(theta_i), from Gil-Pelaez's inversion
P(V <= v) = 1/2 + (1/pi) int_0^inf sin(v t) J_0(t)^n / t dt.
Both integrals are summed period by period (mpmath.quadosc) at 40 digits,
enough for the cancellation down to tail probabilities of 1e-12.

The cases (n, r / n) put the tail probability near 0.5, 1e-2, 1e-4, 1e-6,
1e-9 and 1e-12 (Rayleigh) and 0.3, 1e-3, 1e-6 (V-test).

    python3 tools/make_uniformity_reference.py [part of 2]

writes tests/testthat/ref/uniformity.csv (with no argument: all cases, about
40 minutes; with 0 or 1: half of them to stdout, for running in two
processes as "... 0 > tools/uniformity_part0.txt" and "... 1 >
tools/uniformity_part1.txt", after which "join" writes the table from the
two halves).
"""

import os
import sys

from mpmath import mp

from refcsv import dec, write_table

mp.dps = 40
HERE = os.path.dirname(os.path.abspath(__file__))

RAYLEIGH = {
    5: ["0.386136", "0.885877", "0.988163", "0.998812", "0.999962", "0.999999"],
    7: ["0.322665", "0.770536", "0.946387", "0.988259", "0.998822", "0.999882"],
    11: ["0.25486", "0.626641", "0.828949", "0.928405", "0.98159", "0.995349"],
    20: ["0.18771", "0.471771", "0.645863", "0.762877", "0.876453", "0.938322"],
    50: ["0.118128", "0.301482", "0.421257", "0.509527", "0.611887", "0.691918"],
}
VTEST = {
    5: ["0.171678", "0.877629", "0.991935"],
    11: ["0.113567", "0.632612", "0.877368"],
    30: ["0.068087", "0.393374", "0.58723"],
}


def rayleigh_upper(n, r):
    f = lambda t: mp.besselj(1, r * t) * mp.besselj(0, t) ** n
    return 1 - r * mp.quadosc(f, [0, mp.inf], period=4 * mp.pi / (1 + r))


def vtest_upper(n, v):
    f = lambda t: mp.sin(v * t) * mp.besselj(0, t) ** n / t
    return mp.mpf(1) / 2 - mp.quadosc(f, [0, mp.inf], period=4 * mp.pi / (1 + v)) / mp.pi


def cases():
    out = []
    for n, rs in RAYLEIGH.items():
        out += [("rayleigh", n, rb) for rb in rs]
    for n, vs in VTEST.items():
        out += [("v", n, vb) for vb in vs]
    return out


def row(case):
    test, n, ratio = case
    x = mp.mpf(n) * mp.mpf(ratio)
    p = rayleigh_upper(n, x) if test == "rayleigh" else vtest_upper(n, x)
    return [0 if test == "rayleigh" else 1, n, mp.mpf(ratio), p]


def main():
    path = os.path.join(HERE, "..", "tests", "testthat", "ref", "uniformity.csv")
    header = ["test", "n", "ratio", "p"]
    fmts = [str, str, dec, dec]
    arg = sys.argv[1] if len(sys.argv) > 1 else None
    if arg in ("0", "1"):
        for c in cases()[int(arg)::2]:
            r = row(c)
            print(r[0], r[1], mp.nstr(r[2], 10), mp.nstr(r[3], 30), flush=True)
        return
    if arg == "join":
        rows = []
        for part in ("0", "1"):
            for line in open(os.path.join(HERE, "uniformity_part%s.txt" % part)):
                t, n, ratio, p = line.split()
                rows.append([int(t), int(n), mp.mpf(ratio), mp.mpf(p)])
        rows.sort(key=lambda r: (r[0], r[1], r[2]))
    else:
        rows = [row(c) for c in cases()]
    write_table(path, header, rows, fmts)


if __name__ == "__main__":
    main()
