# Marching-squares references for the contour levels tests:
#   /usr/bin/python3 make_cells.py   (numpy)
# Reads the contour profiler's 21 x 21 grid of mpg from profiler_refs.tsv
# (made by make_refs.R), takes the level (min + max) / 2 of mtcars' mpg
# over the 216 x 216 plot at (0, 0), and writes for every crossed cell its
# corner code and crossing points (bottom, left, top, right; t = (L - z0) /
# (z1 - z0) along each edge, pixels truncated toward zero) to cells.tsv.
# Also the surface mesh's reset view and its projections into mesh.tsv.
import numpy as np

refs = {}
for line in open("profiler_refs.tsv").read().splitlines()[1:]:
    f = line.split("\t")
    refs[f[0]] = np.array([float(x) for x in f[1:]])
mpg = np.array([float(l.split("\t")[2]) for l in open("mtcars.tsv").read().splitlines()[1:]])
L = (mpg.min() + mpg.max()) / 2
N, P, W, H = 20, 21, 216, 216
z = refs["contour.mpg"].reshape(P, P)  # z[i, m]: i across, m up

out = open("cells.tsv", "w")
out.write("key\tvalues\n")
out.write("level\t%.17g\n" % L)
for i in range(N):
    for m in range(N):
        left, right = W * i // N, W * (i + 1) // N
        top, bottom = H - H * (m + 1) // N, H - H * m // N
        c0, c1, c2, c3 = z[i, m], z[i, m + 1], z[i + 1, m], z[i + 1, m + 1]
        code = 8 * (c0 > L) + 4 * (c1 > L) + 2 * (c2 > L) + (c3 > L)
        if code in (0, 15):
            continue
        t = lambda a, b: (L - a) / (b - a)
        width, height = right - left, bottom - top
        pts = {}
        if (c0 > L) != (c2 > L):
            pts["b"] = (int(left + width * t(c0, c2)), bottom)
        if (c0 > L) != (c1 > L):
            pts["l"] = (left, int(bottom - height * t(c0, c1)))
        if (c1 > L) != (c3 > L):
            pts["t"] = (int(left + width * t(c1, c3)), top)
        if (c2 > L) != (c3 > L):
            pts["r"] = (right, int(bottom - height * t(c2, c3)))
        if len(pts) == 4 and pts["b"][0] < pts["t"][0]:
            pts["l"], pts["r"] = pts["r"], pts["l"]
        flat = [v for e in "bltr" if e in pts for v in pts[e]]
        out.write("cell.%d.%d\t%d\t%s\n" % (i, m, code, "\t".join(str(v) for v in flat)))
out.close()

# The reset view: the identity turned by -20 degrees in the plane of axes
# 0 and 1, then by -75 degrees in the plane of axes 1 and 2 (columns).
def turn(M, a, b, angle):
    M = M.copy()
    c, s = np.cos(angle), np.sin(angle)
    p, q = M[:, a].copy(), M[:, b].copy()
    M[:, a], M[:, b] = c * p - s * q, c * q + s * p
    return M
M = turn(turn(np.eye(3), 0, 1, np.radians(-20)), 1, 2, np.radians(-75))
mesh = open("mesh.tsv", "w")
mesh.write("key\tvalues\n")
mesh.write("view\t%s\n" % "\t".join("%.17g" % v for v in M.ravel()))
# Grid point u = -1, w = -1 at height 0, and its pixel in (0, 0, 162, 162).
X = -M[0, 0] - M[1, 0]
Y = -M[0, 1] - M[1, 1]
mesh.write("corner00\t%.17g\t%.17g\t%d\t%d\n" % (X, Y, int(X * 40 + 81), int(81 - Y * 40)))
depth = [(1 if c & 1 else -1) * M[0, 2] + (1 if c & 2 else -1) * M[1, 2] + (1 if c & 4 else -1) * M[2, 2] for c in range(8)]
mesh.write("nearest\t%d\n" % int(np.argmax(depth)))
# A 3 x 4 surface z = (u + 2w) / 4 of heights 10 + 4 z (centre 10, scale 4),
# after one radian in the plane of axes 0 and 2: X and Y of every point.
M2 = turn(M, 0, 2, 1.0)
u = np.linspace(-1, 1, 3)[:, None]
w = np.linspace(-1, 1, 4)[None, :]
zz = (u + 2 * w) / 4
X2 = u * M2[0, 0] + w * M2[1, 0] + zz * M2[2, 0]
Y2 = u * M2[0, 1] + w * M2[1, 1] + zz * M2[2, 1]
mesh.write("turned\t%s\n" % "\t".join("%.17g" % v for v in M2.ravel()))
mesh.write("heights\t%s\n" % "\t".join("%.17g" % v for v in (10 + 4 * zz).ravel()))
mesh.write("X\t%s\n" % "\t".join("%.17g" % v for v in X2.ravel()))
mesh.write("Y\t%s\n" % "\t".join("%.17g" % v for v in Y2.ravel()))
mesh.close()
