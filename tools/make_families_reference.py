"""Reference values of the wrapped Cauchy, wrapped normal, cardioid and
Jones-Pewsey distributions (tests/testthat/ref/families.csv and
families_quantile.csv), by mpmath at 50 digits.

  wrapped Cauchy  closed forms of the density and of the arc from the
                  antimode, L(e) = atan((1 - rho) / (1 + rho) tan(e / 2)) / pi;
  cardioid        closed forms, L(e) = (e - 2 rho sin e) / (2 pi);
  wrapped normal  the sum over the wraps of the normal density and of normal
                  probabilities (erfc), 60 terms each side, and where rho is
                  below 0.2 the Fourier series (the two agree to 1e-40);
  Jones-Pewsey    the normalising constant by Gauss' hypergeometric function
                  (alone, over kappa to 1e4 and psi in [-3, 3], in
                  families_jp_mode.csv),
                  N = 2 pi 2F1(-1/psi, 1/2; 1; 1 - exp(-2 kappa psi)) for the
                  kernel divided by its mode, checked against tanh-sinh
                  quadrature; the arcs by tanh-sinh quadrature split at the
                  scale of the peak and on an even grid of 64 intervals
                  (for kappa >= 100 Gauss-Legendre on 300 even intervals).

Points: a fixed grid of distances from mu (next to the mode, in the bulk and
next to the antimode on both sides) and random points from a seeded
generator.  The angles are doubles; the references use them exactly.
Quantile references: for the double p nearest to each tail at a point q,
one Newton step from q, where the tail is known exactly.

Run from the package root: python3 tools/make_families_reference.py
"""

import os
import random
import sys

from mpmath import mp, mpf

sys.path.insert(0, os.path.dirname(__file__))
from refcsv import dec, write_table  # noqa: E402

mp.dps = 50
PI = mp.pi


# Each family: log density at distance d from mu (|d| <= pi) and L(e).
def wc_logd(d, rho):
    return mp.log((1 - rho**2) / (2 * PI * (1 + rho**2 - 2 * rho * mp.cos(d))))


def wc_tail(e, rho):
    return mp.atan((1 - rho) / (1 + rho) * mp.tan(e / 2)) / PI if e < PI \
        else mpf(1) / 2


def cd_logd(d, rho):
    v = 1 + 2 * rho * mp.cos(d)
    return mp.log(v) - mp.log(2 * PI) if v > 0 else -mp.inf


def cd_tail(e, rho):
    return (e - 2 * rho * mp.sin(e)) / (2 * PI)


def wn_logd(d, rho):
    if rho < 0.2:
        s = 1 + 2 * mp.fsum(rho**(k * k) * mp.cos(k * d) for k in range(1, 40))
        return mp.log(s / (2 * PI))
    sg = mp.sqrt(-2 * mp.log(rho))
    s = mp.fsum(mp.exp(-(d + 2 * PI * k)**2 / (2 * sg**2))
                for k in range(-60, 61))
    return mp.log(s / (sg * mp.sqrt(2 * PI)))


def wn_tail(e, rho):
    if rho < 0.2:
        return e / (2 * PI) + mp.fsum((-1)**k * rho**(k * k) * mp.sin(k * e) / k
                                      for k in range(1, 40)) / PI
    sg = mp.sqrt(-2 * mp.log(rho))

    def ncdf_between(a, b):  # P(a < Z <= b), a < b <= 0
        return (mp.erfc(-b / mp.sqrt(2)) - mp.erfc(-a / mp.sqrt(2))) / 2

    s = mpf(0)
    for k in range(-60, 61):
        lo = (2 * k - 1) * PI / sg
        hi = (2 * k - 1) * PI / sg + e / sg
        if hi <= 0:
            s += ncdf_between(lo, hi)
        else:
            s += ncdf_between(-hi, -lo)
    return s


def jp_setup(kappa, psi):
    if psi == 0:
        w = None
        lnorm = mp.log(2 * PI * mp.besseli(0, kappa)) - kappa
    else:
        w = -mp.expm1(-2 * kappa * psi)
        lnorm = mp.log(2 * PI * mp.hyp2f1(-1 / psi, mpf(1) / 2, 1, w))
    return w, lnorm


def jp_kernel(d, kappa, psi, w):
    s2 = mp.sin(d / 2)**2
    if psi == 0:
        return mp.exp(-2 * kappa * s2)
    return mp.exp(mp.log1p(-w * s2) / psi)


def jp_logd(d, kappa, psi):
    w, lnorm = jp_setup(kappa, psi)
    return mp.log(jp_kernel(d, kappa, psi, w)) - lnorm


def breaks(a, b, width):
    """Points splitting [a, b] geometrically about a and about b."""
    pts = {a, b}
    for end in (a, b):
        h = width
        while h < (b - a):
            pts.add(end + h if end == a else end - h)
            h *= 4
    return sorted(p for p in pts if a <= p <= b)


def jp_width(kappa, psi):
    if psi == 0:
        nw = 2 * kappa
    else:
        nw = -mp.expm1(-2 * kappa * psi) / psi
    return 1 / mp.sqrt(1 + abs(nw)) / 8


def jp_tail(e, kappa, psi):
    w, lnorm = jp_setup(kappa, psi)
    if e == 0:
        return mpf(0)
    a = PI - e
    f = lambda d: jp_kernel(d, kappa, psi, w)  # noqa: E731
    # geometric breaks about both ends and an even grid between (the kernel
    # can fall by e^-80 over the arc)
    pts = breaks(a, PI, min(jp_width(kappa, psi), (PI - a) / 4))
    pts = sorted(set(pts) | {a + (PI - a) * mpf(i) / 64 for i in range(65)})
    if kappa >= 100:
        # Where the kernel falls by e^-150 over the arc (kappa >= 100, here
        # only with psi next to 0, smooth), mpmath's adaptive rules on the
        # geometric breaks lose digits (1e-12 to 1e-10 in the far tail):
        # Gauss-Legendre on 300 even intervals instead.
        pts = [a + (PI - a) * mpf(i) / 300 for i in range(301)]
        return mp.quad(f, pts, method="gauss-legendre") / mp.exp(lnorm)
    return mp.quad(f, pts) / mp.exp(lnorm)


def jp_norm_by_quadrature(kappa, psi):
    w, _ = jp_setup(kappa, psi)
    f = lambda d: jp_kernel(d, kappa, psi, w)  # noqa: E731
    return mp.log(2 * mp.quad(f, breaks(mpf(0), PI, jp_width(kappa, psi))))


FAMILIES = {
    "wrapped_cauchy": (lambda d, p: wc_logd(d, p[0]),
                       lambda e, p: wc_tail(e, p[0]),
                       [(0,), (1e-8,), (0.1,), (0.5,), (0.9,), (0.999,),
                        (1 - 2**-30,)]),
    "cardioid": (lambda d, p: cd_logd(d, p[0]),
                 lambda e, p: cd_tail(e, p[0]),
                 [(-0.5,), (-0.3,), (0,), (1e-6,), (0.25,), (0.499,), (0.5,)]),
    "wrapped_normal": (lambda d, p: wn_logd(d, p[0]),
                       lambda e, p: wn_tail(e, p[0]),
                       [(1e-10,), (0.01,), (0.0432,), (0.0433,), (0.3,),
                        (0.7,), (0.95,), (0.999,), (0.99999,)]),
    "jones_pewsey": (lambda d, p: jp_logd(d, p[0], p[1]),
                     lambda e, p: jp_tail(e, p[0], p[1]),
                     [(k, s) for k in (0.01, 1.0, 5.0, 30.0, 200.0)
                      for s in (-3.0, -1.0, -0.3, -1e-6, 0.0, 1e-6, 0.2, 1.0,
                                2.5) if abs(k * s) <= 30]),
}

# distances from mu: at the mode, in the bulk, next to the antimode
GRID = [0.0, 1e-8, 0.01, 0.3, 1.0, 2.0, 3.0, 3.1, 3.14159]
TAIL_E = [1e-9, 1e-4, 0.05, 0.5]


def cdf_lower_upper(tail, q, mu, par):
    """P(mu - pi < Y <= q') and its complement, q' = q reduced into
    (mu - pi, mu + pi]."""
    d = mpf(q) - mpf(mu)
    d = d - 2 * PI * mp.floor((d + PI) / (2 * PI))   # [-pi, pi)
    if d == -PI:
        return mpf(1), mpf(0)
    if d <= 0:
        L = tail(PI + d, par)
        return L, 1 - L
    L = tail(PI - d, par)
    return 1 - L, L


def main(only=None):
    rng = random.Random(20270102)
    rows = []
    qrows = []
    mus = [0.0, 0.7, -2.5]
    for fname, (logd, tail, pars) in FAMILIES.items():
        for par in pars:
            if fname == "jones_pewsey":
                # the two ways to the constant agree
                if par[1] != 0:
                    _, ln = jp_setup(mpf(par[0]), mpf(par[1]))
                    lq = jp_norm_by_quadrature(mpf(par[0]), mpf(par[1]))
                    assert abs(ln - lq) < mpf(10)**-25, (par, ln, lq)
            mpar = tuple(mpf(v) for v in par)
            mu = mus[(len(rows) // 31) % 3]
            qs = [mu + s * g for g in GRID for s in (1, -1) if not (g == 0 and s < 0)]
            qs += [mu - float(PI) + e for e in TAIL_E]
            qs += [mu + float(PI) - e for e in TAIL_E]
            qs += [mu + rng.uniform(-float(PI), float(PI)) for _ in range(6)]
            for i, q in enumerate(qs):
                d = mpf(q) - mpf(mu)
                d = d - 2 * PI * mp.floor((d + PI) / (2 * PI))
                ld = logd(abs(d), mpar)
                lo, up = cdf_lower_upper(tail, q, mu, mpar)
                p2 = par[1] if len(par) > 1 else 0.0
                rows.append([fname, mu, par[0], p2, q, ld, lo, up])
                if i % 3 == 0 and 0 < lo < 1 and abs(d) < PI:
                    # The quantile of the double p nearest to each tail: one
                    # Newton step from q, where the tail is known exactly,
                    # q + (p - P(q)) / f(q) (second order in p - P(q), which
                    # is below an ulp of p, so exact to far below an ulp of q).
                    f = mp.exp(ld)
                    for lower in (True, False):
                        p = float(lo if lower else up)
                        if not (0 < p < 1) or p == 0.5 or f == 0:
                            continue
                        P = lo if lower else up
                        step = (mpf(p) - P) / f
                        # (only where the step is far below the distance
                        # from the antimode, so that its second-order
                        # error is far below an ulp)
                        if abs(step) > mpf(10)**-9 * (PI - abs(d)):
                            continue
                        qv = mpf(q) + (step if lower else -step)
                        qrows.append([fname, mu, par[0], p2, p, int(lower), qv])
    cols = ["family", "mu", "par1", "par2", "q", "logd", "lower", "upper"]
    return cols, rows, qrows


def write_csv(path, cols, rows):
    import csv
    with open(path, "w", newline="") as fh:
        w = csv.writer(fh, lineterminator="\n")
        num = cols[1:]
        w.writerow(cols + [c + "_hex" for c in num])
        for r in rows:
            vals = r[1:]
            w.writerow([r[0]] + [dec(mpf(v)) if isinstance(v, (float, int)) or
                                 hasattr(v, "ae") else str(v) for v in vals] +
                       [hexval(v) for v in vals])


def hexval(v):
    f = float(v)
    if f == float("inf"):
        return "Inf"
    if f == float("-inf"):
        return "-Inf"
    return f.hex()


def run(part):
    """One part of the tables (a family), written to a temporary file."""
    import pickle
    global FAMILIES
    FAMILIES = {part: FAMILIES[part]}
    with open("/tmp/families_ref_%s.pkl" % part, "wb") as fh:
        pickle.dump(main(), fh)


def jp_norm_table():
    """The Jones-Pewsey log density at the mode, -log N, over a wide range
    of kappa and psi, by the hypergeometric function alone."""
    rows = []
    for k in [0.01, 0.3, 1.0, 10.0, 100.0, 1000.0, 1e4]:
        for s_ in [-3.0, -1.0, -0.3, -1e-3, 1e-3, 0.3, 1.0, 3.0]:
            _, ln = jp_setup(mpf(k), mpf(s_))
            # (densities at the mode beyond 1e300 are not doubles)
            if -ln < 690:
                rows.append(["jones_pewsey", 0.0, k, s_, 0.0, -ln, 0.5, 0.5])
    write_csv("tests/testthat/ref/families_jp_mode.csv",
              ["family", "mu", "par1", "par2", "q", "logd", "lower", "upper"],
              rows)


def combine():
    import pickle
    rows, qrows = [], []
    for part in ORDER:
        with open("/tmp/families_ref_%s.pkl" % part, "rb") as fh:
            cols, r, q = pickle.load(fh)
        rows += r
        qrows += q
    write_csv("tests/testthat/ref/families.csv", cols, rows)
    write_csv("tests/testthat/ref/families_quantile.csv",
              ["family", "mu", "par1", "par2", "p", "lower", "q"], qrows)


ORDER = list(FAMILIES)

if __name__ == "__main__":
    # python3 tools/make_families_reference.py [family]: one family's part
    # (the parts run in parallel), then with no argument all parts combined
    # (the parts not yet made are made first).
    if len(sys.argv) > 1:
        run(sys.argv[1])
    else:
        for part in ORDER:
            if not os.path.exists("/tmp/families_ref_%s.pkl" % part):
                run(part)
        combine()
        jp_norm_table()
