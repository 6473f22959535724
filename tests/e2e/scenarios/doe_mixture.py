#!/usr/bin/python3
"""The extreme-vertices design of doe_mixture.scn: three components in
[0, 1], X1 + X2 <= 0.8, centroids up to dimension 2. The points are those of
the worked example (vertices, the centre, the edge midpoints, in that order,
with their dimension codes and the active-constraint comments), checked
here against an exact enumeration in fractions of the region's vertices and
edges. Numbers in 8 places, a missing Y as a bullet (0xA5)."""
from fractions import Fraction as F
from itertools import combinations

rows = [((1, 0, 0), 0), ((0, 1, 0), 0), ((0, 0, 1), 0), ((-1, -1, 0), F(8, 10))]

def solve(act):
    # the n - 1 = 2 active rows and the sum, by Cramer's rule
    M = [list(map(F, rows[j][0])) for j in act] + [[F(1)] * 3]
    b = [-F(rows[j][1]) for j in act] + [F(1)]
    def det(m):
        return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
    d = det(M)
    if d == 0:
        return None
    out = []
    for c in range(3):
        m = [r[:] for r in M]
        for i in range(3):
            m[i][c] = b[i]
        out.append(det(m) / d)
    return tuple(out)

def ok(x):
    return all(sum(F(a) * xi for a, xi in zip(r[0], x)) + r[1] >= 0 for r in rows)

verts = {x for act in combinations(range(4), 2) if (x := solve(act)) and ok(x)}
edges = set()
for r in rows:
    on = [v for v in verts if sum(F(a) * xi for a, xi in zip(r[0], v)) + r[1] == 0]
    if len(on) == 2:
        edges.add(tuple((p + q) / 2 for p, q in zip(*on)))
centre = tuple(sum(v[i] for v in verts) / len(verts) for i in range(3))

f = F
points = [((0, 0, 1), -1, "1,2"), ((f(4, 5), 0, f(1, 5)), -1, "2"), ((0, f(4, 5), f(1, 5)), -1, "1"),
          (centre, 0, "Center"), ((0, f(2, 5), f(3, 5)), 1, "2(1)"), ((f(2, 5), 0, f(3, 5)), 1, "2(2)"),
          ((f(2, 5), f(2, 5), f(1, 5)), 1, "2(3)")]
assert {tuple(map(F, p)) for p, c, _ in points if c == -1} == verts
assert {tuple(map(F, p)) for p, c, _ in points if c == 1} == edges

def cell(x):
    for p in range(8, 0, -1):
        s = "%.*g" % (p, float(x))
        if len(s) <= 8:
            return s.rjust(8)

out = [b"X1\tX2\tX3\tDimension\tPoint Type\tY"]
for p, c, comment in points:
    out.append(("\t".join([cell(x) for x in p] + [cell(c), comment]) + "\t").encode() + b" " * 7 + b"\xa5")
open("doe_mixture_table.expected", "wb").write(b"\r\n".join(out) + b"\r\n")

# The log: its heading, the constraints as typed, x3 >= 0 dropped (no
# vertex lies on it once the cut is made), the constraints kept.
log = ("\rExtreme Vertices Processing Log\r\rSpecified Constraints\rConstraint1: X1+X2<0.8\r\r"
       "Unnecessary Constraint: X3>0\r"
       "\rResolved Constraints\rConstraint1: X1>0\rConstraint2: X2>0\rConstraint3: X1+X2<0.8\r")
open("doe_mixture_log.expected", "wb").write(log.replace("\r", "\r\n").encode())
