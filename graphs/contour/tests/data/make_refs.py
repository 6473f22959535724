# References of the contour engine tests, from NumPy and SciPy:
#   /usr/bin/python3 make_refs.py   (writes the *.txt files beside it)
import numpy as np
from scipy.spatial import Delaunay, ConvexHull
from scipy.interpolate import LinearNDInterpolator

rng = np.random.default_rng(20261216)
n = 200
x = rng.uniform(0.0, 2.0, n)
y = rng.uniform(-1.0, 1.0, n)
z = x * x + y
np.savetxt("points.txt", np.column_stack([x, y, z]), fmt="%.17g")

# The engine's point check: unit square, truncated to 1e-5.
sx = 1.0 / (x.max() - x.min()); sy = 1.0 / (y.max() - y.min())
u = np.trunc((x - x.min()) * sx * 100000.0) / 100000.0
v = np.trunc((y - y.min()) * sy * 100000.0) / 100000.0
pts = np.column_stack([u, v])
assert len(np.unique(pts, axis=0)) == n
tri = Delaunay(pts)
rows = sorted(tuple(sorted(s)) for s in tri.simplices.tolist())
with open("triangles.txt", "w") as f:
    for r in rows: f.write("%d %d %d\n" % r)
hull = ConvexHull(pts).vertices.tolist()      # counter-clockwise
start = min(hull, key=lambda i: (u[i], v[i]))
k = hull.index(start); hull = hull[k:] + hull[:k]
with open("hull.txt", "w") as f: f.write(" ".join(map(str, hull)) + "\n")

# Data units after the check (the truncation stays in the coordinates).
X = u * (x.max() - x.min()) + x.min(); Y = v * (y.max() - y.min()) + y.min()
interp = LinearNDInterpolator(tri, z)
nx = ny = 20
gx = np.linspace(X.min(), X.max(), nx); gy = np.linspace(Y.min(), Y.max(), ny)
with open("grid.txt", "w") as f:
    for j in range(ny):
        for i in range(nx):
            q = ((gx[i] - x.min()) * sx, (gy[j] - y.min()) * sy)
            g = interp(q[0], q[1])
            f.write("%d %d %.17g\n" % (i, j, g) if np.isfinite(g) else "%d %d nan\n" % (i, j))

# Contour points: every triangle edge whose ends enclose the level.
edges = set()
for s in tri.simplices:
    for a, b in ((s[0], s[1]), (s[1], s[2]), (s[2], s[0])):
        edges.add((min(a, b), max(a, b)))
with open("contour.txt", "w") as f:
    for L in (0.5, 1.0):
        for a, b in sorted(edges):
            if (z[a] >= L) != (z[b] >= L):
                t = (L - z[a]) / (z[b] - z[a])
                f.write("%.17g %.17g %.17g\n" % (L, X[a] + t * (X[b] - X[a]), Y[a] + t * (Y[b] - Y[a])))
