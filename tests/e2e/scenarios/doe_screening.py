#!/usr/bin/python3
"""References of doe_screening_fraction.scn, from the definitions: five
two-level factors in 8 runs with the generators X4 = X1*X2*X3 and
X5 = X2*X3 (the minimum-aberration fraction of resolution 3). The table:
the basic factors a full factorial, the first slowest, in coded levels -1
and 1, the generated ones their products, the pattern of signs, Y empty (a
bullet; numbers right-aligned in 8). The text window: the design's title,
its generating rules, and the aliases up to two letters of every main
effect and two-factor interaction not already shown as an alias, found
from the defining relation (every product of the generator words)."""
import itertools, os

here = os.path.dirname(os.path.abspath(__file__))
n, names = 5, ["X%d" % (i + 1) for i in range(5)]
gens = {3: (0, 1, 2), 4: (1, 2)}

rows = ["Pattern\t" + "\t".join(names) + "\tY"]
for base in itertools.product((-1, 1), repeat=3):
    lv = list(base)
    for j in (3, 4):
        p = 1
        for k in gens[j]:
            p *= lv[k]
        lv.append(p)
    pattern = "".join("+" if v > 0 else "-" for v in lv)
    rows.append(pattern + "\t" + "\t".join("%8d" % v for v in lv) + "\t" + " " * 7 + "\xa5")
open(os.path.join(here, "doe_screening_fraction_table.expected"), "wb").write(
    ("\r\n".join(rows) + "\r\n").encode("latin-1"))

# Words as sets of factor indices; the defining relation is the group the
# generator words span.
words = [frozenset(gens[j]) | {j} for j in (3, 4)]
relation = set()
for pick in itertools.product((0, 1), repeat=len(words)):
    w = frozenset()
    for use, g in zip(pick, words):
        if use:
            w = w ^ g
    if w:
        relation.add(w)
key = lambda e: (len(e), sorted(e))
text = lambda e: "*".join(names[i] for i in sorted(e))
lines = ["Fractional Factorial ", "Generating rules:"]
lines += ["%s = %s" % (names[j], text(gens[j])) for j in (3, 4)]
lines += [" ", "Aliases of effects:"]
shown = set()
effects = [frozenset(c) for k in (1, 2) for c in itertools.combinations(range(n), k)]
for e in effects:
    if e in shown:
        continue
    al = sorted({e ^ w for w in relation if len(e ^ w) <= 2}, key=key)
    if not al:
        continue
    shown.update(al)
    lines.append(" " + text(e) + "  = " + " = ".join(text(a) for a in al))
open(os.path.join(here, "doe_screening_fraction_text.expected"), "wb").write(
    ("\r\n".join(lines) + "\r\n").encode("latin-1"))
