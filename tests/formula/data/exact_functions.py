#!/usr/bin/python3
"""Exact references of the counting, trigonometric and angle functions.

Each argument is the double the formula's literal reads as; the result is
computed exactly (Python integers for FACT, COMBIN and PERMUT) or with
mpmath at 600 bits (Debian python3-mpmath), then rounded once to the nearest
double. Prints one line per case: the formula, a tab, the value to 17
significant digits (or "e:#NUM!" when the result is beyond a double).
Regenerate with `python3 exact_functions.py > exact_functions.tsv` from this
folder.
"""
import math
from fractions import Fraction

from mpmath import mp, mpf

mp.prec = 600


def rounded(x):
    try:
        return "%.17g" % float(x)
    except OverflowError:
        return "e:#NUM!"


def exact_int(n):
    return rounded(Fraction(n)) if n.bit_length() <= 1024 and float(n) != math.inf else "e:#NUM!"


def main():
    lines = []
    for n in list(range(0, 31)) + [50, 99, 100, 127, 150, 169, 170]:
        lines.append(("FACT(%d)" % n, exact_int(math.factorial(n))))
    for n, k in [(8, 2), (52, 5), (60, 30), (100, 50), (200, 100), (1000, 3), (1000, 500), (1029, 514),
                 (1030, 515), (5000, 20), (10 ** 6, 7), (10 ** 15, 2), (67, 33), (1e4, 5000)]:
        n = int(n)
        lines.append(("COMBIN(%d,%d)" % (n, k), exact_int(math.comb(n, k))))
    for n, k in [(100, 3), (50, 20), (170, 170), (171, 170), (1000, 100), (10 ** 6, 50), (30, 15), (2 ** 40, 5)]:
        lines.append(("PERMUT(%d,%d)" % (n, k), exact_int(math.perm(n, k))))
    args = ["1E-300", "1E-8", "0.1", "0.5", "1", "2", "3", "3.141592653589793", "10", "100", "-7.25", "1E6",
            "1E15", "1E22"]
    for name, fn in [("SIN", mp.sin), ("COS", mp.cos), ("TAN", mp.tan)]:
        for a in args:
            lines.append(("%s(%s)" % (name, a), rounded(fn(mpf(float(a))))))
    for name, fn in [("ASIN", mp.asin), ("ACOS", mp.acos)]:
        for a in ["-1", "-0.999", "-0.5", "0", "1E-10", "0.3", "0.7", "0.999999", "1"]:
            lines.append(("%s(%s)" % (name, a), rounded(fn(mpf(float(a))))))
    for a in ["-1E10", "-2", "-0.5", "1E-10", "0.3", "1", "7", "1E300"]:
        lines.append(("ATAN(%s)" % a, rounded(mp.atan(mpf(float(a))))))
    for x, y in [("1", "1"), ("-1", "0.5"), ("0.5", "-3"), ("-2", "-2"), ("1E-300", "1"), ("3", "1E-20"),
                 ("0", "-1"), ("-1", "0")]:
        lines.append(("ATAN2(%s,%s)" % (x, y), rounded(mp.atan2(mpf(float(y)), mpf(float(x))))))
    for name, fn in [("SINH", mp.sinh), ("COSH", mp.cosh), ("TANH", mp.tanh)]:
        for a in ["1E-10", "0.1", "1", "5", "20", "700", "-3", "-0.25"]:
            lines.append(("%s(%s)" % (name, a), rounded(fn(mpf(float(a))))))
    for a in ["1", "45", "90", "180", "360", "-30", "0.1", "1E10", "123.456"]:
        lines.append(("RADIANS(%s)" % a, rounded(mpf(float(a)) * mp.pi / 180)))
    for a in ["1", "0.5", "3.141592653589793", "-2", "0.001", "1E10", "6.283185307179586"]:
        lines.append(("DEGREES(%s)" % a, rounded(mpf(float(a)) * 180 / mp.pi)))
    import mpmath
    print("# exact_functions.py: Python integers and mpmath %s at 600 bits, rounded once" % mpmath.__version__)
    for formula, value in lines:
        print("=%s\t%s" % (formula, value))


main()
