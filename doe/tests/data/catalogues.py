#!/usr/bin/python3
"""Writes the response surface ('VXrs') and mixed-level ('VXml') catalogues
as resource text, from the published designs:
Box and Behnken (1960), Technometrics 2, 455-475: edge runs 12, 24, 40, 48,
56 for 3 to 7 factors (pairs for 3-5, triples for 6-7), blocked for 4 and 5.
Box and Hunter (1957), Ann. Math. Statist. 28, 195-241: central composite
designs, centre points for uniform precision (U) and orthogonality (O), and
the designs that block orthogonally (factorial blocks plus an axial block).
Run: python3 catalogues.py (rewrites its part of resources/qob/doe_designs.rtxt)."""
import io, os, sys

# k, N, blocks, centres, F, axial-block centres, factorial-block centres, bibd blocks, bibd size, name
rs = []
for k, edges, s, c in [(3, 12, 2, 3), (4, 24, 2, 3), (5, 40, 2, 6), (6, 48, 3, 6), (7, 56, 3, 6)]:
    rs.append((k, edges + c, 1, c, 0, 0, 0, edges >> s, s, "BBD"))
    if k == 4:
        rs.append((k, edges + 3, 3, 1, 0, 0, 0, edges >> s, s, "BBD"))
    if k == 5:
        rs.append((k, edges + 6, 2, 3, 0, 0, 0, edges >> s, s, "BBD"))
# k, F, centres U, centres O, blocked (B, nf, na) or None
ccd = [(2, 4, 5, 8, (2, 3, 3)), (3, 8, 6, 9, (3, 2, 2)), (4, 16, 7, 12, (3, 2, 2)),
       (5, 16, 6, 10, (2, 6, 1)), (5, 32, 10, 17, (5, 2, 4)), (6, 32, 9, 15, (3, 4, 2)),
       (6, 64, 15, 24, None), (7, 64, 14, 22, (9, 1, 4)), (8, 128, 20, 33, None)]
for k, F, u, o, blocked in ccd:
    for nc, name in [(u, "CCD-U"), (o, "CCD-O")]:
        nf = nc - nc // 2
        rs.append((k, F + 2 * k + nc, 1, nc, F, nc - nf, nf, 0, 0, name))
    if blocked:
        B, nf, na = blocked
        nc = (B - 1) * nf + na
        rs.append((k, F + 2 * k + nc, B, nc, F, na, nf, 0, 0, "CCD-B"))
rs.sort(key=lambda e: e[0])

ml = []
for a in range(0, 12):
    for b in range(1, 13):
        if 2 ** a * 3 ** b <= 243:
            ml.append((a, b, 2 ** a * 3 ** b, 0, "Full"))
        if a <= 1 and b <= 7:
            ml.append((a, b, 18, 3, "L18j"))
        if 2 <= a <= 3 and b <= 6:
            ml.append((a, b, 18, 3, "L18c"))
        if 4 <= a <= 8 and b <= 4:
            ml.append((a, b, 18, 3, "L18h"))
        if a + b >= 4:
            ml.append((a, b, 36, 3, "L36"))
        if a == 0:
            if 3 <= b <= 4:
                ml.append((a, b, 9, 3, "FF3"))
            if b == 4:
                ml.append((a, b, 27, 4, "FF3"))
            if 5 <= b <= 12:
                ml.append((a, b, 27, 3, "FF3"))
            if b == 5:
                ml.append((a, b, 81, 5, "FF3"))

BEGIN = "# --- catalogues: written by doe/tests/data/catalogues.py, do not edit ---"
END = "# --- end of catalogues ---"

def pstring6(s):
    return 'pstring "%s"%s' % (s, " int8 0" * (5 - len(s)))

out = io.StringIO()
sys.stdout = out
print(BEGIN)
print("resource 'VXrs' 1001 \"Response surface designs\" {")
print("    int16 %d" % len(rs))
for e in rs:
    print("    int16 %d int16 %d int8 %d int8 %d int16 %d int8 %d int8 %d int8 %d int8 %d %s" % (e[:9] + (pstring6(e[9]),)))
print("}")
print("resource 'VXml' 1001 \"Mixed level designs\" {")
print("    int16 %d" % len(ml))
for e in ml:
    print("    int8 %d int8 %d int8 %d int8 %d %s" % (e[:4] + (pstring6(e[4]),)))
print("}")
print(END)
sys.stdout = sys.__stdout__
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../resources/qob/doe_designs.rtxt")
text = open(path, encoding="utf-8").read()
a, b = text.index(BEGIN), text.index(END) + len(END) + 1
open(path, "w", encoding="utf-8").write(text[:a] + out.getvalue() + text[b:])
