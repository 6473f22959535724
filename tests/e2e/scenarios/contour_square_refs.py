# The triangle table of contour_square.txt, derived by hand: the unit
# square's corners A(0,0), D(1,0), E(1,1), B(0,1) and its centre C. The
# Delaunay triangles are the four round C (scipy.spatial.Delaunay agrees);
# each is listed from its first vertex in x-then-y order, counter-clockwise;
# then per hull vertex, counter-clockwise from A: the vertex, and the edge to
# the next. Written as the program's text export writes it.
A, B, C, D, E = (0, 0), (0, 1), (0.5, 0.5), (1, 0), (1, 1)
tris = [(A, D, C), (A, C, B), (B, C, E), (C, D, E)]
hull = [A, D, E, B]
recs = [list(t) for t in tris]
for k, v in enumerate(hull):
    recs.append([v, None, None])
    recs.append([v, hull[(k + 1) % 4], None])
def num(v, w=10):
    return ('%g' % v).rjust(w) if v is not None else '\xa5'.rjust(w)
out = ['Triangle\tX\tY']
for n, r in enumerate(recs, 1):
    for p in r:
        out.append(str(n).rjust(8) + '\t' + num(p and p[0]) + '\t' + num(p and p[1]))
open('contour_square_triangles.expected', 'wb').write(('\r\n'.join(out) + '\r\n').encode('latin-1'))

# The Save Grid table, 3 columns by 20 rows over the data's range, against
# SciPy's linear interpolation of the points (all inside the hull here).
import numpy as np
from scipy.interpolate import LinearNDInterpolator
pts = np.array([A, D, C, B, E], float)
z = pts[:, 0] + 2 * pts[:, 1] + 0.4
f = LinearNDInterpolator(pts, z)
xs, ys = np.linspace(0, 1, 3), np.linspace(0, 1, 20)
def fmt(v):
    s = '%.8f' % v
    s = s.rstrip('0').rstrip('.') if '.' in s else s
    return s.rjust(10)
out = ['X\tY\tZ']
for yv in ys:
    for xv in xs:
        out.append(fmt(xv) + '\t' + fmt(yv) + '\t' + fmt(float(f(xv, yv))))
open('contour_square_grid.expected', 'wb').write(('\r\n'.join(out) + '\r\n').encode('latin-1'))

# Save Contour Points for levels 1 and 2 (count 2 in the level dialog over
# the automatic start 1, step 1), by hand: t = (L - z0) / (z1 - z0) on every
# crossed edge. Level 1 cuts A-D at t 0.6, A-C at 0.4, A-B at 0.3 and closes
# round the one hull vertex A; level 2 cuts A-B at 0.8, B-C at 0.8, C-E at
# 1/15, D-E at 0.3 and closes over E and B (two hull vertices on either side:
# the tie keeps the chain's order). The level-1 curve is written first (the
# nesting walk: a sibling's subtree before the curve itself).
def lerp(p, q, t):
    return (p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]))
curves = [
    (1, 0, [A, lerp(A, D, 0.6), lerp(A, C, 0.4), lerp(A, B, 0.3), A]),
    (2, 1, [E, B, lerp(A, B, 0.8), lerp(B, C, 0.8), lerp(C, E, 1 / 15), lerp(D, E, 0.3), E]),
]
out = ['X\tY\tZ\tLevel']
for level, index, ps in curves:
    for p in ps:
        out.append('\t'.join(('%g' % v).rjust(8) for v in (p[0], p[1], level, index)))
open('contour_square_points.expected', 'wb').write(('\r\n'.join(out) + '\r\n').encode('latin-1'))

# contour_table.scn: levels 1.2 and 2.2 read from contour_levels_table.txt,
# then automatic levels 1, 2, 3 (the nice ticks inside 0.4 .. 3.4). Level 3
# cuts B-E at t 0.6, C-E at 11/15 and D-E at 0.8 and closes round E; in the
# nesting walk it comes first.
def table(curves, name):
    out = ['X\tY\tZ\tLevel']
    for level, index, ps in curves:
        for p in ps:
            out.append('\t'.join(('%g' % v).rjust(8) for v in (p[0], p[1], level, index)))
    open(name, 'wb').write(('\r\n'.join(out) + '\r\n').encode('latin-1'))
table([(1.2, 0, [A, lerp(A, D, 0.8), lerp(A, C, 0.8 / 1.5), lerp(A, B, 0.4), A]),
       (2.2, 1, [E, B, lerp(A, B, 0.9), lerp(B, C, 0.4), lerp(C, E, 0.2), lerp(D, E, 0.4), E])],
      'contour_table_points.expected')
table([(3, 2, [E, lerp(B, E, 0.6), lerp(C, E, 1.1 / 1.5), lerp(D, E, 0.8), E])] + curves,
      'contour_auto_points.expected')
