#!/usr/bin/python3
# Writes gf_tables.txt: for every stored primitive-polynomial integer, whether
# the polynomial is primitive over GF(p) (SymPy's irreducibility test plus the
# order of x), and for the fields of at most 2048 elements the powers of x as
# element numbers (antilog table); for q <= 27 also the full product table
# computed by SymPy polynomial arithmetic modulo the polynomial.
from sympy import Poly, symbols

x = symbols('x')
rows = {
    2: [3, 5, 9, 9, 33, 3, 195, 33, 129, 513, 3089, 6401, 12293, 16385],
    3: [5, 19, 29, 91, 245, 811, 245, 2431, 21872, 0],
    5: [7, 27, 133, 27, 3127, 15627],
    7: [10, 58, 395, 2405, 19211, 0],
    11: [18, 126, 13, 1461], 13: [15, 176, 2212, 2221], 17: [20, 31, 4918, 0],
    19: [21, 377, 6861, 0], 23: [30, 545, 34, 0], 29: [32, 47, 24391, 0],
    31: [43, 59, 29804, 0], 37: [42, 1393], 41: [53, 76], 43: [46, 83], 47: [60, 2251],
}

def digits(v, p, m):
    return [(v // p**i) % p for i in range(m)]

def number(c, p):
    return sum(int(c.coeff_monomial(x**i)) % p * p**i for i in range(c.degree() + 1)) if not c.is_zero else 0

out = []
for p, vals in rows.items():
    for m, v in enumerate(vals, start=2):
        if v == 0:
            continue
        P = digits(v, p, m)
        poly = Poly(x**m + sum(P[j] * x**j for j in range(m)), x, modulus=p)
        q = p**m
        irreducible = poly.is_irreducible
        # order of x: walk the powers with the companion recurrence
        e = [1] + [0] * (m - 1)
        seen = 1
        powers = []
        order = 0
        for i in range(q - 1):
            powers.append(sum(e[j] * p**j for j in range(m)))
            t = e[m - 1]
            e = [(-P[0] * t) % p] + [(e[j - 1] - P[j] * t) % p for j in range(1, m)]
            if e == [1] + [0] * (m - 1):
                order = i + 1
                break
        primitive = irreducible and order == q - 1
        out.append('field %d %d %d %d' % (p, m, v, 1 if primitive else 0))
        if q <= 2048 and primitive:
            out.append('antilog %d %s' % (q, ' '.join(map(str, powers))))
        if q <= 27 and primitive:
            prods = []
            for a in range(q):
                for b in range(q):
                    pa = Poly(sum(d * x**i for i, d in enumerate(digits(a, p, m))), x, modulus=p)
                    pb = Poly(sum(d * x**i for i, d in enumerate(digits(b, p, m))), x, modulus=p)
                    prods.append(number((pa * pb).rem(poly), p))
            out.append('mul %d %s' % (q, ' '.join(map(str, prods))))
open('gf_tables.txt', 'w').write('\n'.join(out) + '\n')
