# Contour references: z = 10 + 2x - 3y - x^2 + 0.5xy - 2y^2 over x and y in
# [-3, 3], levels 0, 2, .., 12 (a z axis from 0 to 12 with ticks of 2).
# For each level and each of the 51 x steps, the real roots in y (numpy.roots)
# inside the y range, as positions in 4096ths of the axis (truncated), and
# the surface's stationary point and its value.
# Run: /usr/bin/python3 make_contour.py > contour_refs.tsv
import math
import numpy as np

c = [10.0, 2.0, -3.0, -1.0, 0.5, -2.0]
orig, width = -3.0, 6.0
A = np.array([[2 * c[3], c[4]], [c[4], 2 * c[5]]])
xs = np.linalg.solve(A, -np.array([c[1], c[2]]))
zs = c[0] + c[1] * xs[0] + c[2] * xs[1] + c[3] * xs[0] ** 2 + c[4] * xs[0] * xs[1] + c[5] * xs[1] ** 2
print("kind\tlevel\txfract\tyfract")
print("stationary\t%.15g\t%.15g\t%.15g" % (zs, xs[0], xs[1]))
dx = width / 50
for k in range(7):
    L = 2.0 * k
    for i in range(51):
        x = orig + i * dx
        roots = np.roots([c[5], c[4] * x + c[2], c[3] * x * x + c[1] * x + c[0] - L])
        for r in roots:
            if abs(r.imag) > 0 or not (orig <= r.real <= orig + width):
                continue
            print("point\t%g\t%d\t%d" % (L, math.trunc((x - orig) / width * 4096), math.trunc((r.real - orig) / width * 4096)))
