#!/usr/bin/env python3
"""Reference values for the von Mises distribution functions, by mpmath.

Writes two tables under tests/testthat/ref/:

vm_dens.csv
    x, mu, kappa   doubles (written exactly)
    logf           log of exp(kappa cos(x - mu)) / (2 pi I_0(kappa)), with
                   x - mu taken exactly

vm_cdf.csv
    q, mu, kappa   doubles (written exactly)
    lower, upper   F(q) = P(mu - pi < Y <= q) with q taken modulo 2 pi into
                   (mu - pi, mu + pi], and 1 - F(q), each correctly rounded
                   (so 0 where it underflows)
    log_lower, log_upper   their natural logs

The tail integral int_t^pi f(y) dy is computed by tanh-sinh quadrature of
the density itself (mpmath.quad), at 50 significant digits, on a partition
of [t, pi] refined geometrically from t on the scale of the density's decay
there; the two tails never come from each other by subtraction unless the
larger one is 1 minus a probability of at least 1e-3. I_0 is mpmath's besseli.
Cases cover kappa from 0 to 1e12, points chosen by the exponent
2 kappa sin^2((q - mu)/2) from the mode to the antimode, both tails, angles
beyond one turn, locations whose difference with q is not exact, and the
neighbouring doubles of kappa = 2 and of the points where that exponent is
0.5, or where 2 kappa cos^2((q - mu)/2) is 90, and seeded random points.
"""
import math
import os
import random

import mpmath as mp

import refcsv

mp.mp.dps = 50
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "testthat", "ref")
PI = mp.pi


def log_norm(kappa):
    """log(2 pi e^-kappa I_0(kappa))."""
    k = mp.mpf(kappa)
    if k == 0:
        return mp.log(2 * PI)
    # log I_0(k) - k cancels to about log10(k) digits: work with as many
    # more.
    extra = int(mp.log10(k)) + 10 if k > 1 else 0
    with mp.workdps(mp.mp.dps + extra):
        v = mp.log(2 * PI) + mp.log(mp.besseli(0, k)) - k
    return +v


def log_dens(d, kappa):
    k = mp.mpf(kappa)
    return -2 * k * mp.sin(d / 2) ** 2 - log_norm(kappa)


def tail(t, kappa):
    """int_t^pi f(y) dy for 0 <= t <= pi, as an mpf (may be tiny)."""
    k = mp.mpf(kappa)
    t = mp.mpf(t)
    if t >= PI:
        return mp.mpf(0)
    if k == 0:
        return (PI - t) / (2 * PI)
    # f(y) = f(t) exp(-k (cos t - cos y)); integrate the ratio.
    lft = log_dens(t, kappa)

    def g(y):
        return mp.exp(-2 * k * mp.sin((y - t) / 2) * mp.sin((y + t) / 2))

    scale = 1 / (k * mp.sin(t) + mp.sqrt(k) + 1)
    pts = [t]
    h = scale / 64
    while t + h < PI:
        pts.append(t + h)
        h *= 2
    pts.append(PI)
    val = mp.quad(g, pts)
    return mp.exp(lft) * val


def both_from_tail(k, r, kappa, tail_of):
    """(F, 1 - F) at q = mu + r + 2 pi k, r in (-pi, pi], from the smaller
    tail tail_of(t, kappa) = P(Y - mu > t), t >= 0: probabilities of the arc
    (mu - pi, q], the whole turns k dropped."""
    if r <= 0:
        lo = tail_of(-r, kappa)
        up = 1 - lo
    else:
        up = tail_of(r, kappa)
        lo = 1 - up
    return lo, up


def cdf_both(q, mu, kappa):
    """(F, 1 - F) as mpf, q taken modulo 2 pi."""
    d = mp.mpf(q) - mp.mpf(mu)
    k = mp.floor((d + PI) / (2 * PI))
    r = d - 2 * PI * k
    return both_from_tail(k, r, kappa, tail)


def logf_of(x):
    if x <= 0:
        return float("nan") if x < 0 else float("-inf")
    return mp.log(x)


def write(name, header, rows):
    path = os.path.join(OUT, name)
    text = lambda v: mp.nstr(v, 20) if isinstance(v, mp.mpf) else repr(v)
    refcsv.write_table(path, header, rows, [text] * len(header),
                       lineterminator="\r\n")


def t_of_a(a, kappa):
    """Angle t with 2 kappa sin^2(t/2) = a, as a double (None if > pi)."""
    v = mp.mpf(a) / (2 * mp.mpf(kappa))
    if v >= 1:
        return None
    return float(2 * mp.asin(mp.sqrt(v)))


def next_up(x):
    return math.nextafter(x, math.inf)


def next_down(x):
    return math.nextafter(x, -math.inf)


def cdf_cases():
    cases = []
    kappas = [0.0, 1e-8, 0.01, 0.5, 1.0, next_down(2.0), 2.0, next_up(2.0),
              3.0, 5.0, 10.0, 30.0, 50.0, 100.0, 1e3, 1e4, 1e6, 1e8, 1e12]
    fixed_t = [math.pi, 3.1415926, 3.14, 3.0, 2.5, 2.0, 1.0, 0.5, 0.1, 1e-3,
               1e-6, 0.0]
    a_vals = [0.01, 0.5, 1.5, 3.0, 8.0, 30.0, 100.0, 300.0, 700.0, 2000.0,
              1e5]
    for k in kappas:
        ts = list(fixed_t)
        if k > 0:
            ts += [t for t in (t_of_a(a, k) for a in a_vals) if t is not None]
        for t in ts:
            cases.append((-t, 0.0, k))
            if t > 0:
                cases.append((t, 0.0, k))
        # locations whose difference with q is rounded, and angles beyond
        # one turn
        for t in ts[::3]:
            cases.append((1.0 - t, 1.0, k))
            cases.append((-2.5 + t, -2.5, k))
        cases.append((7.0, 0.0, k))
        cases.append((-7.0, 0.0, k))
        cases.append((0.3 + 4 * math.pi, 0.3, k))
    # both sides of the internal switch points
    for k in [3.0, 50.0, 1e4, 1e12]:
        t = t_of_a(0.5, k)
        for tt in (next_down(next_down(t)), next_down(t), t, next_up(t),
                   next_up(next_up(t))):
            cases.append((-tt, 0.0, k))
            cases.append((tt, 0.0, k))
    for k in [46.0, 50.0, 100.0, 1e4]:
        # 2 kappa cos^2(t/2) = 90, i.e. the antimode side a = 2 kappa - 90
        t = t_of_a(2 * k - 90.0, k)
        if t is None:
            continue
        for tt in (next_down(t), t, next_up(t)):
            cases.append((-tt, 0.0, k))
    for k in [next_down(2.0), 2.0, next_up(2.0)]:
        for t in [0.7, 1.5707963267948966, 2.2, 3.1]:
            cases.append((-t, 0.0, k))
    # seeded random points between the grid points: kappa log-uniform on
    # [1e-3, 1e12], the angle uniform or chosen by its exponent
    rng = random.Random(20261222)
    for i in range(150):
        k = 10 ** rng.uniform(-3, 12) if i % 3 else 10 ** rng.uniform(-3, 1.5)
        t = None
        if rng.random() < 0.5:
            t = t_of_a(10 ** rng.uniform(-3, 3.2), k)
        if t is None:
            t = rng.uniform(0, math.pi)
        mu = rng.choice([0.0, 0.0, 1.3, -2.9])
        cases.append((mu + rng.choice([-1, 1]) * t, mu, k))
    return cases


def dens_cases():
    cases = []
    kappas = [0.0, 1e-10, 0.3, 1.0, 2.0, 6.5, 50.0, 700.0, 1e4, 1e6, 1e9,
              1e12, 1e15, 1e100, 1e300]
    ds = [1e-300, 1e-150, 1e-20, 1e-8, 1e-5, 1e-3, 0.05, 0.5, 1.0, 2.0,
          3.0, math.pi]
    for k in kappas:
        for d in ds:
            cases.append((d, 0.0, k))
            cases.append((-d, 0.0, k))
        if k > 0:
            # points where log f crosses 0 and small multiples of the spread
            for c in [0.3, 1.0, 3.0]:
                v = c / math.sqrt(k)
                if v < 3:
                    cases.append((v, 0.0, k))
        cases.append((0.7, 2.0, k))
        cases.append((-3.0, 3.0, k))
    return cases


def main():
    rows = []
    for x, mu, k in dens_cases():
        d = mp.mpf(x) - mp.mpf(mu)
        rows.append((x, mu, k, log_dens(d, k)))
    write("vm_dens.csv", ["x", "mu", "kappa", "logf"], rows)

    rows = []
    for q, mu, k in cdf_cases():
        lo, up = cdf_both(q, mu, k)
        rows.append((q, mu, k, lo, up, logf_of(lo), logf_of(up)))
    write("vm_cdf.csv", ["q", "mu", "kappa", "lower", "upper", "log_lower",
                         "log_upper"], rows)


if __name__ == "__main__":
    main()
