#!/usr/bin/python3
"""The screening design of doe_screen.scn: the full two-level factorial of
three factors, the first factor slowest, in coded levels -1 and 1, with its
pattern of signs; Y left empty (a bullet, numbers right-aligned in 8)."""
import itertools, os
rows = ["Pattern\tX1\tX2\tX3\tY"]
for lv in itertools.product((-1, 1), repeat=3):
    pattern = "".join("+" if v > 0 else "-" for v in lv)
    rows.append(pattern + "\t" + "\t".join("%8d" % v for v in lv) + "\t" + " " * 7 + "\xa5")
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "doe_screen_table.expected")
open(path, "wb").write(("\r\n".join(rows) + "\r\n").encode("latin-1"))
