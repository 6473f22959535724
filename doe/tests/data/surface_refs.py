#!/usr/bin/python3
"""Axial distances of central composite designs by the textbook formulas:
rotatable alpha = F^(1/4); orthogonal without blocks
alpha = sqrt((sqrt(N F) - F) / 2); orthogonal blocks (Box and Hunter 1957)
alpha = sqrt(k (1 + na / (2k)) / (1 + (B - 1) nf / F)).
Writes surface_refs.txt: choice k F nf B na N alpha."""
from math import sqrt
cases = [(1, 4, 16, 0, 1, 0, 31), (3, 3, 8, 0, 1, 0, 20), (2, 3, 8, 0, 1, 0, 20), (2, 2, 4, 3, 3, 3, 14),
         (2, 3, 8, 2, 3, 2, 20), (1, 2, 4, 0, 1, 0, 13)]
for c, k, F, nf, B, na, N in cases:
    if c == 1:
        a = F ** 0.25
    elif c == 3:
        a = 1.0
    elif B == 1:
        a = sqrt((sqrt(N * F) - F) / 2)
    else:
        a = sqrt(k * (1 + na / (2 * k)) / (1 + (B - 1) * nf / F))
    print(c, k, F, nf, B, na, N, "%.15g" % a)
