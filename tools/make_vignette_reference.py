"""Reference values for the vignette: A_2(kappa) = I_1(kappa)/I_0(kappa) and
its derivative A_2'(kappa) = 1 - A^2 - A/kappa, at 60 significant digits
(mpmath), on a logarithmic grid of kappa.  Writes inst/extdata/ratio_p2.csv,
each value in decimal and as a hexadecimal float (which R parses exactly).

Run from the package root:  python3 tools/make_vignette_reference.py
"""
import csv
import mpmath as mp

mp.mp.dps = 60


def hexf(x):
    return float(x).hex()


def main():
    rows = []
    n = 161
    for i in range(n):
        # kappa from 1e-2 to 1e8, 20 points per decade, rounded to a double
        kappa = float(mp.mpf(10) ** (mp.mpf(-2) + mp.mpf(10) * i / (n - 1)))
        k = mp.mpf(kappa)
        i0 = mp.besseli(0, k)
        i1 = mp.besseli(1, k)
        a = i1 / i0
        ap = 1 - a * a - a / k
        rows.append([repr(kappa), hexf(k), mp.nstr(a, 20), hexf(a),
                     mp.nstr(ap, 20), hexf(ap)])
    with open("inst/extdata/ratio_p2.csv", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["kappa", "kappa_hex", "A", "A_hex", "Aprime", "Aprime_hex"])
        w.writerows(rows)


if __name__ == "__main__":
    main()
