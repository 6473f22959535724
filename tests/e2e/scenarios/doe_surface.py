#!/usr/bin/python3
"""The central composite design of doe_surface.scn from its definition:
two factors, the 2^2 factorial (X1 slowest, low first), three centre points
of the factorial block, the axial points X1 -a, X1 +a, X2 -a, X2 +a with the
rotatable a = F^(1/4) = 4^(1/4), and two centre points of the axial block;
one block; Y empty. Numbers are written right-aligned in 8 places with as
many significant digits as fit, a missing Y as a bullet (0xA5)."""
a = 4 ** 0.25

def cell(x):
    for p in range(8, 0, -1):
        s = "%.*g" % (p, x)
        if len(s) <= 8:
            return s.rjust(8)

rows = []
for x1 in (-1, 1):
    for x2 in (-1, 1):
        rows.append(("-+"[x1 > 0] + "-+"[x2 > 0], x1, x2, "FF"))
rows += [("00", 0, 0, "Center-FF")] * 3
rows += [("-0", -a, 0, "Axial"), ("+0", a, 0, "Axial"), ("0-", 0, -a, "Axial"), ("0+", 0, a, "Axial")]
rows += [("00", 0, 0, "Center-Ax")] * 2
out = [b"Pattern\tBlock\tX1\tX2\tPoint Type\tY"]
for p, x1, x2, t in rows:
    out.append(("\t".join([p, cell(1), cell(x1), cell(x2), t]) + "\t").encode() + b" " * 7 + b"\xa5")
open("doe_surface_table.expected", "wb").write(b"\r\n".join(out) + b"\r\n")
