#!/usr/bin/python3
"""Mixture references from the definitions, in exact fractions.
Scheffe (1958, 1963): the {3, 2} simplex lattice and the simplex centroid of 3.
Extreme vertices: every point where n - 1 independent constraints hold with
equality besides the sum, feasible; face centroids: for each constraint the
mean of the vertices on it (edges of the 3-component region).
Writes mixture_refs.txt: one block per case, a point a line."""
from fractions import Fraction as F
from itertools import combinations, product
import sympy

def lattice(n, d):
    return [tuple(F(a, d) for a in v) for v in product(range(d + 1), repeat=n) if sum(v) == d]

def centroid(n):
    pts = []
    for k in range(1, n + 1):
        for s in combinations(range(n), k):
            pts.append(tuple(F(1, k) if i in s else F(0) for i in range(n)))
    return pts

def vertices(rows, n):
    # rows: (a, a0) meaning a.x + a0 >= 0; plus sum x = 1
    vs = []
    for act in combinations(range(len(rows)), n - 1):
        M = sympy.Matrix([list(rows[j][0]) for j in act] + [[1] * n])
        b = sympy.Matrix([-rows[j][1] for j in act] + [1])
        if M.det() == 0:
            continue
        x = tuple(F(str(v)) for v in M.LUsolve(b))
        if all(sum(a * xi for a, xi in zip(r[0], x)) + r[1] >= 0 for r in rows) and x not in vs:
            vs.append(x)
    return vs

def faces(rows, vs, n):
    out = []
    for r in rows:
        on = [v for v in vs if sum(a * xi for a, xi in zip(r[0], v)) + r[1] == 0]
        if len(on) > 1:
            m = tuple(sum(v[i] for v in on) / len(on) for i in range(n))
            if m not in out:
                out.append(m)
    return out

def bounds(lo, hi):
    n = len(lo)
    rows = []
    for i in range(n):
        e = tuple(F(1) if j == i else F(0) for j in range(n))
        rows.append((e, -lo[i]))
        rows.append((tuple(-x for x in e), hi[i]))
    return rows

def show(name, pts):
    print(name, len(pts))
    for p in pts:
        print(" ".join(str(x) for x in p))

show("lattice32", sorted(lattice(3, 2)))
show("centroid3", centroid(3))
b = bounds([F(1, 10), F(1, 10), F(2, 10)], [F(6, 10), F(6, 10), F(5, 10)])
v = vertices(b, 3)
show("bounds_vertices", sorted(v))
show("bounds_edges", sorted(faces(b, v, 3)))
lin = [((F(1), F(0), F(0)), F(0)), ((F(0), F(1), F(0)), F(0)), ((F(0), F(0), F(1)), F(0)),
       ((F(-1), F(-1), F(0)), F(8, 10))]
v = vertices(lin, 3)
show("linear_vertices", sorted(v))
show("linear_edges", sorted(faces(lin, v, 3)))
print("linear_center 1")
print(" ".join(str(sum(p[i] for p in v) / len(v)) for i in range(3)))
