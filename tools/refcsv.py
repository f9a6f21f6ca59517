"""Writing the reference tables of tests/testthat/ref.

A table is a CSV file whose header names the columns and then every column
again with the suffix "_hex"; each row holds the values in readable form and
then the same values as hex floats, which the tests read back bit for bit.
Imported by the tools/make_*_reference.py scripts.
"""

import csv

from mpmath import mp


def hexf(x):
    """Correctly rounded double of an mpf (or a float), as a hex float."""
    return float(x).hex()


def dec(x):
    """x with 20 significant digits in exponent form ("0" for zero)."""
    if x == 0:
        return "0"
    return mp.nstr(x, 20, min_fixed=1, max_fixed=0, strip_zeros=False)


def write_table(path, header, rows, formats, lineterminator="\n"):
    """Writes rows to path: value j of a row as formats[j](value), then all
    of them as hex floats.  Returns the number of rows."""
    with open(path, "w", newline="") as fh:
        w = csv.writer(fh, lineterminator=lineterminator)
        w.writerow(header + [h + "_hex" for h in header])
        for row in rows:
            w.writerow([f(v) for f, v in zip(formats, row)] +
                       [hexf(v) for v in row])
    return len(rows)
