# Exact references of the probability distributions (src/formula/distributions.h)
# for tests/formula/distributions_test.cpp, computed with mpmath at 50 digits
# (Debian python3-mpmath) on the exact doubles of the arguments and rounded
# once to the nearest double. Quantiles are the roots of the exact
# distribution functions, found in a bracket by mpmath's Illinois solver.
# Incomplete beta values whose hypergeometric series mpmath cannot sum (both
# shapes large) come from the continued fraction of I_x(a, b), summed to
# 50 digits. Each line: function, arguments separated by spaces, the value
# (%.17g; nan where the arguments are outside the domain).
# Run from tests/formula/data:  python3 distribution_reference.py > distribution_reference.tsv
import sys
from mpmath import mp, mpf, betainc, gammainc, loggamma, exp, log, sqrt, pi, inf, binomial, factorial, findroot

mp.dps = 50


def ibeta_cf(a, b, x, y):
    """I_x(a, b) by its continued fraction (x below (a+1)/(a+b+2)), Lentz."""
    tiny = mpf(10) ** -300
    c = mpf(1)
    d = 1 - (a + b) * x / (a + 1)
    d = 1 / d
    h = d
    m = 1
    while True:
        m2 = 2 * m
        aa = m * (b - m) * x / ((a - 1 + m2) * (a + m2))
        d = 1 / (1 + aa * d)
        c = 1 + aa / c
        h *= d * c
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2))
        d = 1 / (1 + aa * d)
        c = 1 + aa / c
        f = d * c
        h *= f
        if abs(f - 1) < mpf(10) ** -45:
            break
        m += 1
    lead = exp(a * log(x) + b * log(y) - (loggamma(a) + loggamma(b) - loggamma(a + b))) / a
    return lead * h


def ibeta(a, b, x, lower=True, y=None):
    """I_x(a, b) (lower) or 1 - I_x(a, b), x exact; y = 1 - x, given where
    x lies nearer 1 than 50 digits tell."""
    a, b, x = mpf(a), mpf(b), mpf(x)
    y = 1 - x if y is None else mpf(y)
    if x <= 0:
        return mpf(0) if lower else mpf(1)
    if y <= 0:
        return mpf(1) if lower else mpf(0)
    flip = x > (a + 1) / (a + b + 2)
    if flip:
        a, b, x, y, lower = b, a, y, x, not lower
    try:
        v = betainc(a, b, 0, x, regularized=True, maxterms=10**5)
    except Exception:
        v = ibeta_cf(a, b, x, y)
    return v if lower else 1 - v


def pgamma(x, a, lower):
    x, a = mpf(x), mpf(a)
    if x <= 0:
        return mpf(0) if lower else mpf(1)
    # mpmath gives up on shapes in the millions near the mean; there the
    # series and continued fraction are summed here.
    try:
        if lower:
            return gammainc(a, 0, x, regularized=True)
        return gammainc(a, x, inf, regularized=True)
    except Exception:
        if x < a:
            p = gamma_lower_direct(a, x)
            return p if lower else 1 - p
        q = 1 - gamma_lower_direct(a, x)
        return 1 - q if lower else q


def gamma_lower_direct(a, x):
    """P(a, x) summed here, where mpmath gives up (shapes in the millions):
    below the mean by its series, above by Legendre's continued fraction."""
    lead = exp(a * log(x) - x - loggamma(a + 1))
    if x < a:
        term, total, k = mpf(1), mpf(1), 1
        while term > total * mpf(10) ** -48:
            term *= x / (a + k)
            total += term
            k += 1
        return lead * total
    tiny = mpf(10) ** -300
    b = x + 1 - a
    c, d = 1 / tiny, 1 / b
    h = d
    i = 1
    while True:
        an = -i * (i - a)
        b += 2
        d = 1 / (an * d + b)
        c = b + an / c
        f = d * c
        h *= f
        if abs(f - 1) < mpf(10) ** -48:
            break
        i += 1
    return 1 - a * lead * h  # 50 digits: the complement keeps what a double holds


def dgamma(x, a):
    x, a = mpf(x), mpf(a)
    return exp((a - 1) * log(x) - x - loggamma(a))


def pbeta(x, a, b, lower):
    return ibeta(a, b, x, lower)


def dbeta(x, a, b):
    x, a, b = mpf(x), mpf(a), mpf(b)
    return exp((a - 1) * log(x) + (b - 1) * log(1 - x) - (loggamma(a) + loggamma(b) - loggamma(a + b)))


def pt(t, n, lower):
    t, n = mpf(t), mpf(n)
    if t == 0:
        return mpf(0.5)
    x = n / (n + t * t)
    far = (t > 0) != lower
    tail = ibeta(n / 2, mpf(0.5), x, True, t * t / (n + t * t)) / 2
    return tail if far else 1 - tail


def dt(t, n):
    t, n = mpf(t), mpf(n)
    return exp(loggamma((n + 1) / 2) - loggamma(n / 2) - (n + 1) / 2 * log(1 + t * t / n)) / sqrt(n * pi)


def pf(x, d1, d2, lower):
    x, d1, d2 = mpf(x), mpf(d1), mpf(d2)
    if x <= 0:
        return mpf(0) if lower else mpf(1)
    return ibeta(d1 / 2, d2 / 2, d1 * x / (d1 * x + d2), lower, d2 / (d1 * x + d2))


def dF(x, d1, d2):
    x, d1, d2 = mpf(x), mpf(d1), mpf(d2)
    a, b = d1 / 2, d2 / 2
    return exp(a * log(d1 / d2) + (a - 1) * log(x) - (a + b) * log(1 + d1 * x / d2) -
               (loggamma(a) + loggamma(b) - loggamma(a + b)))


def pbinom(k, n, p, lower):
    k, n, p = int(k), int(n), mpf(p)
    if k < 0:
        return mpf(0) if lower else mpf(1)
    if k >= n:
        return mpf(1) if lower else mpf(0)
    return ibeta(n - k, k + 1, 1 - p, lower)


def dbinom(k, n, p):
    k, n, p = int(k), int(n), mpf(p)
    return exp(loggamma(n + 1) - loggamma(k + 1) - loggamma(n - k + 1) + k * log(p) + (n - k) * log(1 - p))


def ppois(k, m, lower):
    return pgamma(m, int(k) + 1, not lower)


def dpois(k, m):
    k, m = int(k), mpf(m)
    return exp(k * log(m) - m - loggamma(k + 1))


def dnorm(x, mu, sd):
    x, mu, sd = mpf(x), mpf(mu), mpf(sd)
    return exp(-((x - mu) / sd) ** 2 / 2) / (sd * sqrt(2 * pi))


def solve(g, lo, hi):
    """A root of g, rising, between lo and hi (g(lo) < 0 < g(hi)) by the
    Illinois method with bisection as a fallback, to 45 digits."""
    glo, ghi = g(lo), g(hi)
    side = 0
    for _ in range(3000):
        if hi - lo <= abs(hi + lo) * mpf(10) ** -45 + mpf(10) ** -45:
            break
        m = hi - ghi * (hi - lo) / (ghi - glo) if (glo != ghi and abs(glo) != inf and abs(ghi) != inf) else (lo + hi) / 2
        if not (lo < m < hi):
            m = (lo + hi) / 2
        gm = g(m)
        if gm == 0:
            return m
        if gm < 0:
            lo, glo = m, gm
            if side == -1:
                ghi /= 2
            side = -1
        else:
            hi, ghi = m, gm
            if side == 1:
                glo /= 2
            side = 1
    return (lo + hi) / 2


def root(h, unit):
    """The x where h(x) = 0, h rising; found in u = ln x (or the logit of x)."""
    to_x = (lambda u: 1 / (1 + exp(-u))) if unit else exp
    g = lambda u: h(to_x(u))
    lo, hi = mpf(-1), mpf(1)
    while g(lo) > 0:
        hi, lo = lo, lo * 2
        if lo < -20000:
            return mpf(0)
    while g(hi) < 0:
        lo, hi = hi, hi * 2
        if hi > 20000:
            return inf
    return to_x(solve(g, lo, hi))


def safe_log(v):
    return log(v) if v > 0 else -inf


def quantile(cdf, p, unit=False):
    """The x with cdf(x) = p, cdf rising."""
    lp = log(mpf(p))
    return root(lambda x: safe_log(cdf(x)) - lp, unit)


def quantile_falling(tail, p, unit=False):
    """The x with tail(x) = p, tail falling."""
    lp = log(mpf(p))
    return root(lambda x: lp - safe_log(tail(x)), unit)


def qgamma(p, a, lower):
    if lower:
        return quantile(lambda x: pgamma(x, a, True), p)
    return quantile_falling(lambda x: pgamma(x, a, False), p)


def qbeta(p, a, b, lower):
    if lower:
        return quantile(lambda x: pbeta(x, a, b, True), p, unit=True)
    return quantile_falling(lambda x: pbeta(x, a, b, False), p, unit=True)


def qt(p, n, lower):
    p = mpf(p)
    if p == 0.5:
        return mpf(0)
    upper_p = p if not lower else 1 - p  # P(T > t)
    sign = 1
    if upper_p > 0.5:
        sign, upper_p = -1, (1 - p if not lower else p)
    return sign * quantile_falling(lambda t: pt(t, n, False), upper_p)


def qf(p, d1, d2, lower):
    if lower:
        return quantile(lambda x: pf(x, d1, d2, True), p)
    return quantile_falling(lambda x: pf(x, d1, d2, False), p)


def qbinom(alpha, n, p):
    alpha = mpf(alpha)
    lo, hi = -1, int(n)
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if pbinom(mid, n, p, True) >= alpha:
            hi = mid
        else:
            lo = mid
    return mpf(hi)


def lgam(x):
    return loggamma(mpf(x))


NAN = float('nan')


def out(fn, args, value):
    text = 'nan' if value is None else '%.17g' % float(value)
    print('%s\t%s\t%s' % (fn, ' '.join('%.17g' % a for a in args), text))
    sys.stdout.flush()


def cases():
    tails = (1, 0)
    # Gamma: P and Q over small to huge shapes and far into both tails.
    for a in (0.05, 0.5, 1, 2.5, 10, 123.4, 1e4, 5e6):
        for rel in (1e-8, 0.01, 0.3, 1, 1.01, 3, 30):
            x = a * rel if a >= 1 else rel
            for lower in tails:
                yield 'pgamma', (x, a, lower), lambda x=x, a=a, lower=lower: pgamma(x, a, lower)
        for z in (-30, -8, -2, 0.5, 2, 8, 30):
            x = a + z * a ** 0.5
            if x > 0:
                for lower in tails:
                    yield 'pgamma', (x, a, lower), lambda x=x, a=a, lower=lower: pgamma(x, a, lower)
        for x in (0.01 * a, a, 3 * a + 5):
            yield 'dgamma', (x, a), lambda x=x, a=a: dgamma(x, a)
        for p in (1e-300, 1e-100, 1e-20, 1e-5, 0.1, 0.5, 0.9):
            for lower in tails:
                yield 'qgamma', (p, a, lower), lambda p=p, a=a, lower=lower: qgamma(p, a, lower)
    # Beta.
    for a, b in ((0.05, 0.05), (0.5, 0.5), (0.5, 3), (2, 3), (10, 0.3), (50, 70), (1e4, 3e4), (5e6, 0.5), (3, 1e6)):
        m = a / (a + b)
        for x in (1e-12, 1e-3, 0.2, m * 0.9, m, m * 1.1 if m * 1.1 < 1 else (1 + m) / 2, 0.9, 0.999, 1 - 1e-9):
            for lower in tails:
                yield 'pbeta', (x, a, b, lower), lambda x=x, a=a, b=b, lower=lower: pbeta(x, a, b, lower)
        for x in (0.01, m, 0.99):
            yield 'dbeta', (x, a, b), lambda x=x, a=a, b=b: dbeta(x, a, b)
        for p in (1e-300, 1e-20, 1e-5, 0.05, 0.5, 0.7):
            for lower in tails:
                yield 'qbeta', (p, a, b, lower), lambda p=p, a=a, b=b, lower=lower: qbeta(p, a, b, lower)
    # Student's t.
    for n in (0.1, 1, 2.5, 10, 30, 1000, 1e7):
        for t in (-1e30, -1e6, -40, -3, -0.5, 1e-8, 0.7, 2, 7, 60, 1e8):
            for lower in tails:
                yield 'pt', (t, n, lower), lambda t=t, n=n, lower=lower: pt(t, n, lower)
        for t in (0, 1.5, 25):
            yield 'dt', (t, n), lambda t=t, n=n: dt(t, n)
        for p in (1e-300, 1e-50, 1e-8, 0.025, 0.3, 0.6, 0.975):
            for lower in tails:
                yield 'qt', (p, n, lower), lambda p=p, n=n, lower=lower: qt(p, n, lower)
    # F.
    for d1, d2 in ((0.1, 0.1), (1, 1), (3, 7), (12, 40), (100, 3), (1e7, 1e7), (5, 1e6)):
        for x in (1e-20, 1e-3, 0.2, 0.9, 1, 1.2, 4, 50, 1e10):
            for lower in tails:
                yield 'pf', (x, d1, d2, lower), lambda x=x, d1=d1, d2=d2, lower=lower: pf(x, d1, d2, lower)
        for x in (0.5, 2):
            yield 'df', (x, d1, d2), lambda x=x, d1=d1, d2=d2: dF(x, d1, d2)
        for p in (1e-200, 1e-8, 0.05, 0.5, 0.95):
            for lower in tails:
                yield 'qf', (p, d1, d2, lower), lambda p=p, d1=d1, d2=d2, lower=lower: qf(p, d1, d2, lower)
    # Binomial and Poisson.
    for n, p in ((10, 0.3), (1000, 0.001), (1e6, 0.5), (1e9, 1e-7), (60, 0.999)):
        mean = n * p
        sd = (n * p * (1 - p)) ** 0.5
        for k in sorted({0, 1, int(mean), int(mean + 5 * sd), int(max(0, mean - 5 * sd)), int(min(n - 1, mean + 20 * sd + 10))}):
            for lower in tails:
                yield 'pbinom', (k, n, p, lower), lambda k=k, n=n, p=p, lower=lower: pbinom(k, n, p, lower)
            yield 'dbinom', (k, n, p), lambda k=k, n=n, p=p: dbinom(k, n, p)
        for alpha in (1e-10, 0.05, 0.5, 0.99):
            yield 'qbinom', (alpha, n, p), lambda alpha=alpha, n=n, p=p: qbinom(alpha, n, p)
    for m in (0.001, 0.5, 3, 100, 1e6):
        sd = m ** 0.5
        for k in sorted({0, 1, int(m), int(m + 6 * sd + 3), int(m + 40 * sd + 20), int(max(0, m - 6 * sd))}):
            for lower in tails:
                yield 'ppois', (k, m, lower), lambda k=k, m=m, lower=lower: ppois(k, m, lower)
            yield 'dpois', (k, m), lambda k=k, m=m: dpois(k, m)
    for x in (1e-300, 1e-10, 0.5, 0.999, 1, 1.5, 2, 2.0001, 10, 171.5, 1e5, 1e300):
        yield 'lgamma', (x,), lambda x=x: lgam(x)
    for x, mu, sd in ((0, 0, 1), (1.5, 0, 1), (-38, 0, 1), (10, 3, 0.2), (1e6, 1e6 + 1, 2), (3, 1, 1e-300)):
        yield 'dnorm', (x, mu, sd), lambda x=x, mu=mu, sd=sd: dnorm(x, mu, sd)
    # Outside the domains: no number.
    for fn, args in (('pgamma', (1, -1, 1)), ('pgamma', (1, 0, 1)), ('pbeta', (0.5, 0, 1, 1)), ('pt', (1, 0, 1)),
                     ('pt', (1, -2, 1)), ('qt', (1.5, 3, 1)), ('qt', (-0.1, 3, 1)), ('qgamma', (2, 3, 1)),
                     ('qbeta', (0.5, -1, 2, 1)), ('pf', (1, 0, 3, 1)), ('qf', (0.5, 2, -3, 1)),
                     ('pbinom', (1, 10, 1.5, 1)), ('pbinom', (1, -3, 0.5, 1)), ('qbinom', (1.5, 10, 0.5)),
                     ('ppois', (1, -1, 1)), ('dnorm', (0, 0, 0)), ('lgamma', (0,)), ('lgamma', (-2.5,))):
        yield fn, args, lambda: None


if __name__ == '__main__':
    for fn, args, compute in cases():
        try:
            v = compute()
        except Exception as e:
            print('failed', fn, args, e, file=sys.stderr)
            continue
        out(fn, args, v)
