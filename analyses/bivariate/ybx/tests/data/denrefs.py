# References for the density tests: the mixed-radix transform against
# numpy.fft (sign +1 is n * ifft, sign -1 is fft), and the faithful density
# (X eruptions, Y waiting) as linear bins on 51 x 51 convolved directly with
# the truncated Gaussian product kernel, normalised, with its quantiles;
# also by two groups of rows.
# Run: /usr/bin/python3 denrefs.py > denrefs.txt
import numpy as np
from scipy.signal import convolve2d

def out(key, v):
    print(key, " ".join(repr(float(x)) for x in np.ravel(v)))

def seq(n):
    # A fixed complex test sequence.
    k = np.arange(n)
    return np.cos(0.7 * k * k + 0.3) + 1j * np.sin(1.3 * k + 0.1 * k * k)

for n in (64, 60, 46, 17, 360):
    z = seq(n)
    out("in%d" % n, np.concatenate([z.real, z.imag]))
    p = n * np.fft.ifft(z)
    m = np.fft.fft(z)
    out("plus%d" % n, np.concatenate([p.real, p.imag]))
    out("minus%d" % n, np.concatenate([m.real, m.imag]))

# 64 x 64, first dimension contiguous: element i + 64 j.
a = seq(64 * 64).reshape(64, 64)  # row index j, column index i
t = 64 * 64 * np.fft.ifft2(a)
out("plus64x64", np.concatenate([t.real.ravel(), t.imag.ravel()]))

d = np.loadtxt("faithful.tab", skiprows=1)
x, y = d[:, 0], d[:, 1]

def density(x, y, N, h=None, mask=None):
    n = len(x)
    nx = ny = 51
    x0, y0 = x.min(), y.min()
    dx, dy = (x.max() - x0) / 50, (y.max() - y0) / 50
    if h is None:
        f = n ** (-1 / 6)
        h = (0.5 * f * x.std(ddof=1), 0.5 * f * y.std(ddof=1))
    hx, hy = h
    c = np.zeros((nx, ny))
    keep = np.ones(n, bool) if mask is None else mask
    for xi, yi in zip(x[keep], y[keep]):
        u, v = (xi - x0) / dx, (yi - y0) / dy
        i, j = min(int(u), nx - 2), min(int(v), ny - 2)
        a, b = min(1, u - i), min(1, v - j)
        c[i, j] += (1 - a) * (1 - b); c[i, j + 1] += (1 - a) * b
        c[i + 1, j] += a * (1 - b); c[i + 1, j + 1] += a * b
    kx, ky = min(int(4 * hx / dx), 50), min(int(4 * hy / dy), 50)
    ii = np.arange(-kx, kx + 1)[:, None] * dx / hx
    jj = np.arange(-ky, ky + 1)[None, :] * dy / hy
    K = np.exp(-(ii ** 2 + jj ** 2) / 2) / np.sqrt(2 * np.pi) / N
    g = convolve2d(c, K, mode="same")
    g[g < 0] = 0
    g = g / (g.sum() * dx * dy)
    flat = g.ravel()
    order = np.argsort(-flat, kind="stable")
    T = flat.sum(); R = T
    q = np.zeros_like(flat)
    prevd, prevq = None, 0.0
    thr = 0.0
    for k, at in enumerate(order):
        R -= flat[at]
        qq = R / T
        if qq < 1e-7: qq = 0.0
        if k > 0 and flat[at] == prevd: qq = prevq
        q[at] = qq; prevd, prevq = flat[at], qq
        if qq > 0.01: thr = flat[at]
    return (hx, hy, kx, ky), flat, q, thr

(hx, hy, kx, ky), g, q, thr = density(x, y, len(x))
out("bw", [hx, hy, kx, ky])
out("density", g)
out("quantile", q)
out("threshold", [thr])
# A wide kernel: a quarter of each range, reaching the whole grid.
wide = ((x.max() - x.min()) / 4, (y.max() - y.min()) / 4)
(_, _, kx, ky), g, q, thr = density(x, y, len(x), wide)
out("widebw", [wide[0], wide[1], kx, ky])
out("widedensity", g)
# Grouped by eruptions above 3: the grid and bandwidths from every row,
# the counts from the group's rows only.
(_, _, kx, ky), g, q, thr = density(x, y, len(x), None, x <= 3)
out("group0density", g)
(_, _, kx, ky), g, q, thr = density(x, y, len(x), None, x > 3)
out("group1density", g)
# A bandwidth of an eighth of a bin step: a kernel of one node, so the
# density is the normalised linear binning.
tiny = (np.ptp(x) / 50 / 8, np.ptp(y) / 50 / 8)
(_, _, kx, ky), g, q, thr = density(x, y, len(x), tiny)
out("tinybw", [tiny[0], tiny[1], kx, ky])
out("tinydensity", g)
