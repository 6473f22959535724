# Reference for the spinning plot's rotation: integer steps of the pair
# rotation (32-bit wraparound, upper 16 bits), the drift check with an
# orthonormal basis from numpy's QR, and the home transform.
# Run: /usr/bin/python3 rotation.py > rotation.txt
import math
import numpy as np

NOT_DRAWN = -32767
rng = np.random.default_rng(54)
n = 60
home = rng.integers(-18000, 18001, size=(3, n)).astype(np.int64)
home[0, 5] = NOT_DRAWN  # one missing coordinate hides the point
home[2, 17] = NOT_DRAWN


def wrap32(x):
    x = np.asarray(x, dtype=np.int64) & 0xFFFFFFFF
    return np.where(x >= 2**31, x - 2**32, x)


def to16(x):
    x = np.asarray(x, dtype=np.int64) & 0xFFFF
    return np.where(x >= 2**15, x - 2**16, x)


def rotate(c, s, a, b):
    keep = (a == NOT_DRAWN) | (b == NOT_DRAWN)
    k = wrap32((a + b) * c)
    na = to16(wrap32(k - (s + c) * b) >> 16)
    nb = to16(wrap32((s - c) * a + k) >> 16)
    return np.where(keep, a, na), np.where(keep, b, nb)


def transform(T, home):
    cur = np.zeros((3, n), dtype=np.int64)
    for i in range(n):
        bad = any(home[c, i] == NOT_DRAWN for c in range(3))
        for r in range(3):
            s = NOT_DRAWN * 9459 if bad else sum(int(T[r, c]) * int(home[c, i]) for c in range(3))
            cur[r, i] = int(s / 9459)  # truncation toward zero
    bad = (cur == NOT_DRAWN).any(axis=0)
    cur[:, bad] = NOT_DRAWN
    return cur


M = np.eye(3, dtype=np.int64) * 18918
cur = home.copy()
bad = (cur == NOT_DRAWN).any(axis=0)
cur[:, bad] = NOT_DRAWN
count = 0
rebuilt = 0
checks = 0

angle = 3
a = angle * 0.017453292519943295 / 4
cosine, sine = int(math.cos(a) * 65536.0), int(math.sin(a) * 65536.0)
rows = {1: (2, 1), 2: (0, 2), 3: (0, 1)}
after500 = None
for axis, direction in ((1, 1), (2, -1), (3, 1)):
    for step in range(500):
        s = sine if direction == 1 else -sine
        count += 1
        if count > 500:
            count = 0
            checks += 1
            A = M / 18918.0
            Q, R = np.linalg.qr(A.T)
            B = (Q * np.sign(np.diag(R))).T
            if np.max(np.abs(A - B)) > 0.01:
                T = np.trunc(B * 9459.0).astype(np.int64)
                M = 2 * T
                cur = transform(T, home)
                rebuilt += 1
        ra, rb = rows[axis]
        M[ra], M[rb] = rotate(cosine, s, M[ra], M[rb])
        cur[ra], cur[rb] = rotate(cosine, s, cur[ra], cur[rb])
    if after500 is None:
        after500 = M.copy()


def line(key, v):
    print(key, " ".join(str(int(x)) for x in np.ravel(v)))


line("step", [cosine, sine])
line("homeX", home[0]); line("homeY", home[1]); line("homeZ", home[2])
line("matrix500", after500)
line("checks", [checks, rebuilt])
line("matrix", M)
line("curX", cur[0]); line("curY", cur[1]); line("curZ", cur[2])


def ortho(M):
    A = M / 18918.0
    Q, R = np.linalg.qr(A.T)
    B = (Q * np.sign(np.diag(R))).T
    T = np.trunc(B * 9459.0).astype(np.int64)
    return np.max(np.abs(A - B)), 2 * T, transform(T, home)


# A forced rebuild at the end of the run (the panel's reset with option).
_, M2, cur2 = ortho(M)
line("forcedMatrix", M2)
line("forcedX", cur2[0]); line("forcedY", cur2[1]); line("forcedZ", cur2[2])
# A matrix drifted past the tolerance is rebuilt by the plain check.
D = np.array([[19300, 150, 0], [0, 18918, 0], [-200, 0, 18700]], dtype=np.int64)
d, M3, cur3 = ortho(D)
line("driftedFrom", D)
print("driftedBy", "%.6f" % d)
line("driftedMatrix", M3)
line("driftedX", cur3[0]); line("driftedY", cur3[1]); line("driftedZ", cur3[2])
# One press of the left arrow (axis 2, direction +1) and of the up arrow
# (axis 1, direction +1) from the identity, at the starting 3 quarter degrees.
for key, (axis, direction) in (("keyLeft", (2, 1)), ("keyUp", (1, 1))):
    M = np.eye(3, dtype=np.int64) * 18918
    ra, rb = rows[axis]
    M[ra], M[rb] = rotate(cosine, sine if direction == 1 else -sine, M[ra], M[rb])
    line(key, M)
