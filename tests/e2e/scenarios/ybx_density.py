# The modes ybx_density.expected shows: nodes of the faithful density grid
# (analyses/bivariate/ybx/tests/data/denrefs.txt, made by direct
# convolution) at or above the threshold that no 4-neighbour exceeds.
# Run: /usr/bin/python3 ybx_density.py
import numpy as np
refs = {l.split()[0]: np.array(l.split()[1:], float)
        for l in open("../../../analyses/bivariate/ybx/tests/data/denrefs.txt")}
d = refs["density"].reshape(51, 51)
thr = refs["threshold"][0]
x = np.loadtxt("ybx_faithful.txt", skiprows=1)
x0, y0 = x[:, 0].min(), x[:, 1].min()
dx, dy = np.ptp(x[:, 0]) / 50, np.ptp(x[:, 1]) / 50
for i in range(51):
    for j in range(51):
        v = d[i, j]
        nb = [d[a, b] for a, b in ((i-1, j), (i+1, j), (i, j-1), (i, j+1)) if 0 <= a < 51 and 0 <= b < 51]
        if v >= thr and all(n <= v for n in nb):
            print("mode", x0 + i * dx, y0 + j * dy)
