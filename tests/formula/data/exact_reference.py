#!/usr/bin/env python3
"""Exact references for the numeric built-ins, for tests/formula/stats_test.cpp.

Every value is computed on the exact doubles of the arguments: rational
arithmetic (Python's fractions) where the answer is rational, mpmath at 600
bits where it is not (square roots, logarithms, the normal distribution and
its inverse), and Python's decimal module for decimal rounding. Each answer
is rounded once to the nearest double.

Run from tests/formula/data (needs python3-mpmath):
    python3 exact_reference.py > exact_reference.tsv

Each output line: function, formula, expected, column A, column B.
- The formula names the data columns {x} and {y}.
- expected: "n:" and the shortest text of the nearest double, "t:" and a text,
  or "e:" and an error code.
- Columns hold the numbers of cells A1, A2, ... (B1, ...) as shortest texts
  separated by spaces, or "@Set" for the data of a NIST StRD file in
  nist-strd/ (the numbers after its last line beginning with "Data:"; for
  the two-column Norris file the second column is A and the first B).
"""

import math
import random
from decimal import ROUND_HALF_UP, Decimal, getcontext
from fractions import Fraction

import mpmath

mpmath.mp.prec = 600
getcontext().prec = 1000

NIST = {
    "Lew": "Lew.dat", "Lottery": "Lottery.dat", "Mavro": "Mavro.dat", "Michelso": "Michelso.dat",
    "NumAcc1": "NumAcc1.dat", "NumAcc2": "NumAcc2.dat", "NumAcc3": "NumAcc3.dat",
    "NumAcc4": "NumAcc4.dat", "PiDigits": "PiDigits.txt", "Norris": "Norris.dat",
}


def nist_columns(name):
    lines = open("nist-strd/" + NIST[name]).read().split("\n")
    start = max(i for i, l in enumerate(lines) if l.startswith("Data:")) + 1
    cols = []
    for line in lines[start:]:
        words = line.split()
        if not words:
            continue
        try:
            float(words[0].replace(",", ""))
        except ValueError:
            continue
        while len(cols) < len(words):
            cols.append([])
        for c, w in enumerate(words):
            cols[c].append(float(w))
    return cols


def mp(fr):
    fr = Fraction(fr)
    return mpmath.mpf(fr.numerator) / fr.denominator


def to_fraction(x):
    if isinstance(x, Fraction):
        return x
    if isinstance(x, (int, float)):
        return Fraction(x)
    if x == 0:
        return Fraction(0)
    man, exp = abs(x).man_exp
    f = Fraction(man) * Fraction(2) ** exp
    return f if x > 0 else -f


def number(x, beyond="e:#NUM!"):
    """The nearest double to an exact value, tagged; `beyond` when it lies
    beyond a double."""
    try:
        d = float(to_fraction(x))
    except OverflowError:
        return "n:-inf" if beyond == INF and x < 0 else beyond
    return "n:" + repr(d)


def text(values):
    return " ".join(repr(float(v)) for v in values)


rows = []


def row(fn, formula, expected, a="", b=""):
    rows.append("\t".join([fn, formula, expected, a, b]))


# ---- Univariate statistics.

def moments(xs):
    f = [Fraction(x) for x in xs]
    n = len(f)
    mean = sum(f) / n
    d = [x - mean for x in f]
    return n, mean, sum(t * t for t in d), sum(t ** 3 for t in d), sum(t ** 4 for t in d)


def quantile(xs, p):
    v = sorted(xs)
    if p <= 0:
        return Fraction(v[0])
    if p >= 1:
        return Fraction(v[-1])
    h = p * float(len(v) - 1)  # the rank as the double it is computed in
    lo, hi = math.floor(h), math.ceil(h)
    return Fraction(v[lo]) + (Fraction(v[hi]) - Fraction(v[lo])) * (Fraction(h) - lo)


# SUM, SUMSQ and PRODUCT overflow to an infinity as the operators do; the
# statistics answer "#NUM!".
INF = "n:inf"


def univariate(xs, data, products=True):
    n, mean, s2, s3, s4 = moments(xs)
    row("AVERAGE", "=AVERAGE({x})", number(mean), data)
    row("MEDIAN", "=MEDIAN({x})", number(quantile(xs, 0.5)), data)
    for p in (0.1, 0.3, 0.9):
        row("PERCENTILE", "=PERCENTILE({x},%r)" % p, number(quantile(xs, p)), data)
    for q in (1, 3):
        row("QUARTILE", "=QUARTILE({x},%d)" % q, number(quantile(xs, q * 0.25)), data)
    if n >= 2:
        row("VAR", "=VAR({x})", number(s2 / (n - 1)), data)
        row("STDEV", "=STDEV({x})", number(mpmath.sqrt(mp(s2 / (n - 1)))), data)
        row("SEM", "=SEM({x})", number(mpmath.sqrt(mp(s2 / (n - 1) / n))), data)
        if s2 > 0:
            sd = mpmath.sqrt(mp(s2 / (n - 1)))
            for x in (1.0, xs[0], xs[-1]):
                row("ZSCORE", "=ZSCORE(%r,{x})" % x, number((mp(Fraction(x) - mean)) / sd), data)
    row("VARP", "=VARP({x})", number(s2 / n), data)
    row("STDEVP", "=STDEVP({x})", number(mpmath.sqrt(mp(s2 / n))), data)
    if n >= 3 and s2 > 0:
        m2 = s2 / n
        row("SKEW", "=SKEW({x})", number(mp(s3 / n) / mpmath.sqrt(mp(m2)) ** 3), data)
        row("KURT", "=KURT({x})", number(s4 / n / (m2 * m2) - 3), data)
        # The sample-adjusted forms: n / ((n-1)(n-2)) sum z^3 with the sample
        # deviation, and n(n+1) / ((n-1)(n-2)(n-3)) sum z^4 - 3(n-1)^2 / ((n-2)(n-3)).
        v = s2 / (n - 1)
        row("SKEWS", "=SKEWS({x})", number(mp(Fraction(n, (n - 1) * (n - 2)) * s3) / mpmath.sqrt(mp(v)) ** 3), data)
        if n >= 4:
            row("KURTS", "=KURTS({x})",
                number(Fraction(n * (n + 1), (n - 1) * (n - 2) * (n - 3)) * s4 / (v * v)
                       - Fraction(3 * (n - 1) ** 2, (n - 2) * (n - 3))), data)
    if all(x > 0 for x in xs):
        prod = mp(math.prod(Fraction(x) for x in xs))
        row("GEOMEAN", "=GEOMEAN({x})", number(mpmath.root(prod, n)), data)
    if products:
        row("PRODUCT", "=PRODUCT({x})", number(math.prod(Fraction(x) for x in xs), INF), data)
    row("SUMSQ", "=SUMSQ({x})", number(sum(Fraction(x) ** 2 for x in xs), INF), data)
    row("SUM", "=SUM({x})", number(sum(Fraction(x) for x in xs), INF), data)


rng = random.Random(20240611)
sets = [
    [1.0, 2.0, 3.0, 4.0],
    [2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0],
    [1e15 + i for i in range(1, 11)],                       # a large offset
    [1e9 + 1, 1e9 + 2, 1e9 + 3],
    [1.7e15 + rng.randrange(10**7) for _ in range(12)],      # microsecond timestamps
    [0.1, 0.2, 0.3, 0.4, 0.7],
    [round(math.exp(rng.gauss(0, 1.5)), 6) for _ in range(25)],
    [rng.gauss(1e8, 1e-3) for _ in range(400)],               # spread 1e-11 of the level
    [1e200, 2e200, 4e200],
    [1e-200, 2e-200, 4e-200],
    [3e-200, 1e-200, 2e-200, 7e-200, 5e-200],
    [1e300, -1e300, 5e299, 7e299],
    [1.5e308, 1.7e308, -1.6e308, 1e308],
    [-1e308, 1e308],
    [1e308, 1e308],
    [1e308, 1e308, 1.5e308],
    [1e16, 1.0, -1e16, 2.0, 3.0],
    [1e-300, 1e300, 3.0, 7e150, 2e-150],
    [0.5 ** 1000 * k for k in (3, 5, 6, 11)],
]
for xs in sets:
    univariate(xs, text(xs), products=len(xs) <= 12)

for name in ("Lew", "Lottery", "Mavro", "Michelso", "NumAcc1", "NumAcc2", "NumAcc3", "NumAcc4", "PiDigits"):
    univariate(nist_columns(name)[0], "@" + name, products=False)

# Products whose partial products leave a double's range.
for xs in ([1e-200, 1e-200, 1e200], [1e200, 1e200, 1e-250, 3.0], [1e-310, 1e300, 7.0], [2.0] * 5 + [1e-320, 1e300]):
    row("PRODUCT", "=PRODUCT({x})", number(math.prod(Fraction(x) for x in xs), INF), text(xs))
for xs in ([1e-300, 1e-300, 1e300], [1e308, 1e308, 1e308], [1e-320, 1e-320], [5e-324, 1.7976931348623157e308]):
    prod = mp(math.prod(Fraction(x) for x in xs))
    row("GEOMEAN", "=GEOMEAN({x})", number(mpmath.root(prod, len(xs))), text(xs))


# ---- Paired statistics.

def paired(xs, ys, a, b):
    fx, fy = [Fraction(v) for v in xs], [Fraction(v) for v in ys]
    n = len(fx)
    mx, my = sum(fx) / n, sum(fy) / n
    sxy = sum((x - mx) * (y - my) for x, y in zip(fx, fy))
    sxx = sum((x - mx) ** 2 for x in fx)
    syy = sum((y - my) ** 2 for y in fy)
    row("COVAR", "=COVAR({x},{y})", number(sxy / (n - 1)), a, b)
    row("COVARP", "=COVARP({x},{y})", number(sxy / n), a, b)
    slope = sxy / sxx
    row("SLOPE", "=SLOPE({x},{y})", number(slope), a, b)
    row("INTERCEPT", "=INTERCEPT({x},{y})", number(my - slope * mx), a, b)
    r = mp(sxy) / mpmath.sqrt(mp(sxx * syy))
    row("CORREL", "=CORREL({x},{y})", number(r), a, b)
    row("PEARSON", "=PEARSON({x},{y})", number(r), a, b)
    row("RSQ", "=RSQ({x},{y})", number(sxy * sxy / (sxx * syy)), a, b)


t = [1.7e15 + rng.randrange(10**7) for _ in range(15)]
u = [rng.gauss(0, 1) for _ in range(30)]
pairs = [
    ([1.0, 2.0, 3.0], [2.0, 4.0, 6.0]),
    ([1e15 + i for i in range(1, 11)], [float(i) for i in range(1, 11)]),
    ([1e200, 2e200, 4e200], [1.0, 2.0, 3.0]),
    ([1e-200, 2e-200, 4e-200], [1.0, 2.0, 3.0]),
    ([1e-200, 2e-200, 4e-200], [5e200, 2e200, 1e200]),
    ([1.5e308, -1.7e308, 1.6e308], [1.0, 3.0, 2.0]),
    (u, [3 * v + 1e10 + rng.gauss(0, 1e-6) for v in u]),
    (u, [rng.gauss(0, 1) + v for v in u]),
    (t, [0.001 * (v - 1.7e15) + rng.gauss(0, 10) for v in t]),
]
for xs, ys in pairs:
    paired(xs, ys, text(xs), text(ys))
    paired(ys, xs, text(ys), text(xs))
norris = nist_columns("Norris")
paired(norris[1], norris[0], "@Norris", "@Norris")


# ---- The normal distribution.

def phi(z):
    return mpmath.erfc(-mp(z) / mpmath.sqrt(2)) / 2


for z in (-38.4, -38, -37.5, -37, -35.3, -30, -26.5, -20, -12.25, -10, -8, -5, -3.3, -1.5, -0.3, -1e-10,
          0.0, 1e-300, 0.7, 1.96, 4, 8, 8.3, 12, 40):
    row("NORMSDIST", "=NORMSDIST(%r)" % z, number(phi(Fraction(z))))
for x, m, s in ((1.0, 0.0, 1.0), (-250.0, 50.0, 10.0), (-1e15 - 7.0, -1e15, 0.25), (3.0, 2.5, 1e-12),
                (0.1, 0.3, 0.007), (-300.0, 0.0, 10.0), (1e300, -1e300, 1e299)):
    row("NORMDIST", "=NORMDIST(%r,%r,%r)" % (x, m, s), number(phi((Fraction(x) - Fraction(m)) / Fraction(s))))


def quantile_of(p):
    """Newton's method on ln cdf(x) = ln p, from a start at double precision."""
    p = mp(Fraction(p))
    if p > mpmath.mpf(1) / 2:
        return -quantile_of(1 - to_fraction(p))
    x = -mpmath.sqrt(-2 * mpmath.log(p))
    for _ in range(200):
        c = phi_mp(x)
        pdf = mpmath.exp(-x * x / 2) / mpmath.sqrt(2 * mpmath.pi)
        step = (mpmath.log(c) - mpmath.log(p)) * c / pdf
        x -= step
        if abs(step) < mpmath.mpf(2) ** -550 * (1 + abs(x)):
            break
    return x


def phi_mp(x):
    return mpmath.erfc(-x / mpmath.sqrt(2)) / 2


for p in (5e-324, 1e-320, 3e-312, 1e-310, 2.2250738585072014e-308, 1e-305, 1e-300, 1e-200, 1e-100, 1e-20,
          1e-10, 0.001, 0.02, 0.02425, 0.1, 0.2, 0.25, 0.3, 0.45, 0.4999999, 0.4999999999, 0.5, 0.5000000001,
          0.5000000000000001, 0.51, 0.6, 0.75, 0.9, 0.97575, 0.99, 0.999999, 1 - 2 ** -53):
    if p == 0.5:
        row("NORMSINV", "=NORMSINV(0.5)", "n:0.0")
        continue
    row("NORMSINV", "=NORMSINV(%r)" % p, number(quantile_of(p)))
for p in (0.0, 1.0, -0.5, 1.5):
    row("NORMSINV", "=NORMSINV(%r)" % p, "e:#NUM!")


# ---- Logarithms.

for x, base in ((1000.0, None), (1e15, None), (1e-5, None), (1e300, None), (5e-324, None), (2.0, None),
                (0.001, None), (123456.789, None), (8.0, 2.0), (1024.0, 2.0), (0.125, 2.0), (3.0, 2.0),
                (100.0, 10.0), (1e22, 10.0), (64.0, 4.0), (2.0, 8.0), (27.0, 3.0), (1e-300, 3.0),
                (1000.0, 100.0), (0.01, 100.0), (7.0, 0.5), (1.0000001, None), (1.0000001, 7.0),
                (10.0, 1.0000001), (1e308, 1e-308), (2.718281828459045, 2.718281828459045)):
    formula = "=LOG(%r)" % x if base is None else "=LOG(%r,%r)" % (x, base)
    b = 10 if base is None else base
    row("LOG", formula, number(mpmath.log(mp(Fraction(x))) / mpmath.log(mp(Fraction(b)))))
for formula in ("=LOG(0)", "=LOG(-1)", "=LOG(8,1)", "=LOG(8,0)", "=LOG(8,-2)"):
    row("LOG", formula, "e:#NUM!")
for x in (1000.0, 1e15, 1e-7, 0.3):
    row("LOG10", "=LOG10(%r)" % x, number(mpmath.log10(mp(Fraction(x)))))
row("LOG", "=INT(LOG(1000))", "n:3.0")


# ---- ROUND and TEXT: halfway cases of the shortest text go away from zero.

def rounded(x, d):
    dec = Decimal(repr(x))
    return dec.quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)


def round_row(x, d):
    try:
        r = float(rounded(x, d))
    except OverflowError:
        r = math.inf
    if math.isinf(r):
        row("ROUND", "=ROUND(%r,%d)" % (x, d), "e:#NUM!")
    else:
        row("ROUND", "=ROUND(%r,%d)" % (x, d), "n:" + repr(r))
    if 0 <= d <= 15 and not math.isinf(r):
        row("TEXT", "=TEXT(%r,%d)" % (x, d), "t:" + format(r, ".%df" % d))


for x, d in ((1.005, 2), (0.285, 2), (2.675, 2), (1.115, 2), (-1.005, 2), (0.49999999999999994, 0), (0.5, 0),
             (-0.5, 0), (2.5, 0), (-2.5, 0), (1.45, 1), (8.345, 2), (4503599627370497.0, 0),
             (4503599627370496.5, 0), (9007199254740993.0, -1), (1234.0, -2), (1250.0, -2), (-1250.0, -2),
             (5.0, -1), (4.9999, -1), (0.05, 1), (123.456, -3), (5e-324, 323), (5e-324, 324), (1.5e-320, 320),
             (1e300, 10), (1e300, -300), (5e300, -301), (1.7e308, -308), (1.5e308, -308), (5.0, 400),
             (5.0, -400), (0.1 + 0.2, 15), (0.1 + 0.2, 16), (0.1 + 0.2, 17), (1e-20, 19), (5e-21, 20),
             (-0.001, 2), (999999999999999.9, 0), (0.9999999999999999, 15), (0.9999999999999999, 16),
             (1.7976931348623157e308, 0), (1.7976931348623157e308, -307), (2.5e-308, 308), (3.0000000000000004, 15)):
    round_row(x, d)
for x in (1.0000000005, 0.12345678905, 2.0000000015e-05, 9999999999.5, 12345678905.0, 1.2345678905e+30,
          -0.00012345678905):
    shown = Decimal(repr(x))
    exp = shown.adjusted()
    ten = float(shown.quantize(Decimal(1).scaleb(exp - 9), rounding=ROUND_HALF_UP))
    s = format(ten, ".10g")
    if "." in s and "e" not in s:
        s = s.rstrip("0").rstrip(".")
    row("TEXT", "=TEXT(%r)" % x, "t:" + s)

print("\n".join(rows))
