#!/usr/bin/env python3
"""Reference table for the circular regression's 1 - A and A'.

Writes tests/testthat/ref/vm_reg_ratio.csv: kappa and, at p = 2,
  one_minus_A = 1 - I_1(kappa) / I_0(kappa),
  Aprime      = d/dkappa (I_1 / I_0) = 1 - A^2 - A / kappa,
computed with mpmath.besseli at 60 + 2 log10(kappa) digits, enough to
absorb the cancellation of both differences (1 - A ~ 1/(2 kappa),
A' ~ 1/(2 kappa^2)). kappa runs over 1e-3 to 1e15 (the range a fit
reaches), densest around 30 and 1000, where the regression changes method.

Every number is written in decimal and as a hexadecimal float (the correctly
rounded double); the tests read the hex columns.

Usage: python3 tools/make_vm_reg_reference.py   (from the package root)
"""
import csv
import os

import mpmath as mp

OUT = os.path.join("tests", "testthat", "ref", "vm_reg_ratio.csv")


def kappas():
    ks = set()
    for i in range(37):                       # 1e-3 .. 1e15, 2 per decade
        ks.add(float(mp.mpf(10) ** (mp.mpf(i) / 2 - 3)))
    for c in (30.0, 1000.0):                  # around the switches
        for f in (0.5, 0.8, 0.95, 0.999, 1.0, 1.001, 1.05, 1.25, 2.0):
            ks.add(c * f)
        ks.add(float.fromhex(c.hex()) - c * 2**-52)
    ks.update([3.0, 7.5, 12.0, 150.0, 400.0, 2500.0, 6000.0])
    return sorted(ks)


def main():
    rows = []
    for k in kappas():
        mp.mp.dps = 60 + 2 * max(0, int(mp.log10(k)))
        K = mp.mpf(k)
        A = mp.besseli(1, K) / mp.besseli(0, K)
        rows.append((k, 1 - A, 1 - A * A - A / K))
    with open(OUT, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["kappa", "one_minus_A", "Aprime",
                    "kappa_hex", "one_minus_A_hex", "Aprime_hex"])
        for k, om, ap in rows:
            w.writerow([repr(k), mp.nstr(om, 20), mp.nstr(ap, 20),
                        k.hex(), float(om).hex(), float(ap).hex()])
    print("wrote", OUT, len(rows), "rows")


if __name__ == "__main__":
    main()
