#!/usr/bin/python3
"""Writes the screening catalogue ('VXff' 1001) as resource text.
Regular fractions: the highest resolution a two-level fraction of n factors
in 2^p runs reaches (Box and Hunter 1961, Technometrics 3, 311-351 and
449-458; Chen, Sun and Wu 1993, Int. Statist. Rev. 61, 131-145), 4 to 128
runs, replicated full factorials up to twice the runs; blocked versions with
2 or 4 blocks where main effects (and two-factor interactions where they
can) stay clear of blocks, checked by brute force over the generators
below. Plackett and Burman (1946), Biometrika 33,
305-325: 12 to 48 runs, and the foldovers of the 12-, 20- and 24-run ones.
One at a time (kind 'c'): 2k + 2 runs, up to 30 factors.
Entry: factors, run exponent, block exponent, resolution (6 for 6 and
above in a fraction, 0 for a full factorial),
runs, kind.  Run: python3 screening_catalogue.py (rewrites
resources/qob/doe_screen.rtxt between its markers)."""
import itertools, os

def max_resolution(n, p):
    if p >= n:
        return 99  # full factorial
    if n > 2 ** (p - 1):
        return 3
    table = {(5, 4): 5, (6, 5): 6, (7, 6): 7, (8, 6): 5, (8, 7): 8, (9, 7): 6, (10, 7): 5, (11, 7): 5}
    return table.get((n, p), 4)

def full_blocking_order(n, b):
    """Highest order t of effects that 2^b blocks of a 2^n full factorial
    can keep clear of, by trying every set of block generators."""
    vecs = range(1, 2 ** n)
    best = 0
    for gens in itertools.combinations(vecs, b):
        span = set()
        for mask in range(1, 2 ** b):
            v = 0
            for i in range(b):
                if mask >> i & 1:
                    v ^= gens[i]
            span.add(v)
        if 0 in span or len(span) != 2 ** b - 1:
            continue
        best = max(best, min(bin(v).count("1") for v in span) - 1)
    return best

def xors_upto(cols, m):
    """The column values of the products of 1 to m distinct columns."""
    out = set()
    for s in range(1, m + 1):
        for c in itertools.combinations(cols, s):
            v = 0
            for x in c:
                v ^= x
            out.add(v)
    return out

def fractions(n, p, r):
    """Regular fractions of n factors in 2^p runs (columns as bit vectors of
    the p basic factors) with no defining word shorter than r."""
    def grow(cols, start):
        if len(cols) == n:
            yield list(cols)
            return
        bad = xors_upto(cols, r - 2) | {0}
        for g in range(start, 2 ** p):
            if g not in bad and bin(g).count("1") >= 2:
                yield from grow(cols + [g], g + 1)
    yield from grow([1 << i for i in range(p)], 1)

def clear_blocking(cols, p, b, order):
    """Whether 2^b blocks can keep every effect of up to order letters, the
    mean included, apart from blocks: block words outside their columns."""
    taken = {0} | xors_upto(cols, order)
    free = [v for v in range(1, 2 ** p) if v not in taken]
    if b == 1:
        return bool(free)
    return any((v ^ w) not in taken for v, w in itertools.combinations(free, 2))

def blocked_resolution(n, p, b, R):
    """A blocked fraction's resolution is min(r, 2o): r its shortest word, o
    the lowest order of an effect confounded with blocks. The highest over
    the fractions of resolution R down to 5 with two-factor interactions
    clear of blocks (o = 3), capped at 6; else 4, main effects clear."""
    for r in range(min(R, 6), 4, -1):
        if any(clear_blocking(c, p, b, 2) for c in fractions(n, p, r)):
            return r
    return 4

entries = []
for n in range(2, 32):
    pmin = (n).bit_length()  # smallest p with 2^p > n
    if pmin < 2:
        pmin = 2
    for b in (0, 1, 2):
        for p in range(pmin, min(7, n + 1) + 1):
            runs = 2 ** p
            R = max_resolution(n, p)
            if b:
                if p < b + 2 or runs // 2 ** b < 2:
                    continue
                if R == 99:
                    t = full_blocking_order(min(n, p), b) if p <= n else 0
                    if p > n:
                        continue  # replicated factorials go unblocked
                    if t < 1:
                        continue
                    R = 2 * t + 1 if 2 * t + 1 <= 6 else 0
                    if R == 0 or R > n:
                        R = min(2 * t + 1, 6)
                elif R <= 4:
                    if n > runs - 2 ** b:
                        continue
                else:
                    R = blocked_resolution(n, p, b, R)
            # "above 6" is 0, but the search needs a resolution to aim at
            # for a fraction: those list as 6, at least what they reach.
            res = 0 if R == 99 else min(R, 6)
            entries.append((n, p, b, res, runs, 0))
    for N in (12, 20, 24, 28, 36, 40, 44, 48):
        if n <= N - 1 and N <= 4 * (n + 1) + 12:
            entries.append((n, 0, 0, 3, N, 0))
    for h in (12, 20, 24):
        if n <= h - 1 and 2 * h <= 4 * (n + 1) + 24:
            entries.append((n, 0, 0, 4, 2 * h, 0))
    if n <= 30:
        entries.append((n, 0, 0, 0, 2 * n + 2, ord("c")))

for n in range(2, 32):
    rows = [e for e in entries if e[0] == n]
    assert len(rows) <= 30, (n, len(rows))

BEGIN = "# --- catalogue: written by doe/tests/data/screening_catalogue.py, do not edit ---"
END = "# --- end of catalogue ---"
lines = [BEGIN, "resource 'VXff' 1001 \"Screening designs\" {", "    int16 %d" % len(entries)]
for e in entries:
    lines.append("    int8 %d int8 %d int8 %d int8 %d int8 %d int8 %d" % e)
lines += ["}", END]
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../resources/qob/doe_screen.rtxt")
text = open(path, encoding="utf-8").read() if os.path.exists(path) else BEGIN + "\n" + END + "\n"
a, z = text.index(BEGIN), text.index(END) + len(END) + 1
open(path, "w", encoding="utf-8").write(text[:a] + "\n".join(lines) + "\n" + text[z:])
