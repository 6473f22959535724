// Pools, integer helpers, digit vectors and finite fields for the design
// engine. Field operations fill tables once; the search reads the tables.
#include "doe/zarith.h"

#include <cmath>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"

// Pool blocks carry a hidden head that links them into a list, so a caller can drop one block or
// the whole pool. Above the plain integer and digit helpers, zgfinit splits q into p and m, walks
// the powers of a primitive element to fill log and antilog, then runs the field operations over
// the operands to fill the other tables. Field elements are integers from 0 to q - 1 whose base-p
// digits are polynomial coefficients, lowest first.
ZPool zScratchPool = nullptr;

// Header of a pool block: next, previous, owner's head word.
struct ZPoolHead {
    ZPoolHead *next;
    ZPoolHead *prev;
    ZPool *owner;
};

// Head and payload are one allocation, and the caller gets the address just past the head. On a
// null return nothing was linked, so the pool is unchanged.
void *zpoolalloc(ZPool *pool, int32_t n) {
    if (n < 0 || n > INT32_MAX - (int32_t)sizeof(ZPoolHead)) {
        alertNoMemory();
        return nullptr;
    }
    ZPoolHead *h = (ZPoolHead *)MEMNew(n + (int32_t)sizeof(ZPoolHead), PSTR("Pool"));
    if (!h) {
        alertNoMemory();
        return nullptr;
    }
    h->next = (ZPoolHead *)*pool;
    h->prev = nullptr;
    h->owner = pool;
    if (h->next) h->next->prev = h;
    *pool = h;
    return h + 1;
}

void *zpoolcalloc(ZPool *pool, int32_t n) {
    unsigned char *p = (unsigned char *)zpoolalloc(pool, n);
    if (p)
        for (int32_t i = 0; i < n; i++) p[i] = 0;
    return p;
}

// The pool must be the one the block came from, since freeing the first block rewrites that pool's
// head word. Accepting null lets zgfinit release work vectors it may not have got.
void zpoolfree(ZPool *pool, void *block) {
    if (!block) return;
    ZPoolHead *h = (ZPoolHead *)block - 1;
    if (h->prev)
        h->prev->next = h->next;
    else
        *pool = h->next;
    if (h->next) h->next->prev = h->prev;
    MEMFreePtr(h);
}

void zpoolfreeall(ZPool *pool) {
    ZPoolHead *h = (ZPoolHead *)*pool;
    while (h) {
        ZPoolHead *next = h->next;
        MEMFreePtr(h);
        h = next;
    }
    *pool = nullptr;
}

static int32_t zOverflows = 0;

void zoverflow(void) {
    // Ending the program here would lose every open table: refuse instead.
    zOverflows++;
    alertMessage(PSTR("integer overflow"));
}

int32_t zoverflowCount(void) { return zOverflows; }

// Squares and multiplies over the bits of e: for 3 to the 5th, acc becomes 3, sq goes to 9 and 81,
// and acc ends as 243.
int32_t zipow(int32_t base, int32_t e) {
    if (e < 0) return 0;
    if (e == 0 || base == 1) return 1;
    if (base == 2) {
        if (e > 31) {
            zoverflow();
            return 0;
        }
        return (int32_t)(1u << e);
    }
    int32_t acc = 1, sq = base;
    for (;;) {
        if (e & 1) {
            if (sq > 1 && 32767 / sq + 1 < acc) {
                zoverflow();
                return 0;
            }
            acc *= sq;
        }
        e >>= 1;
        // Leaving before the next squaring matters: with base 200 and e 1, the unneeded 200 * 200
        // would be reported as an overflow.
        if (!e) break;
        if (sq > 1 && 32767 / sq + 1 < sq) {
            zoverflow();
            return 0;
        }
        sq *= sq;
    }
    return acc;
}

// Multiplies the ratios in double and rounds at the end: 5 over 2 is 2.5 * 4 = 10. A rounded
// product above 32767 gives 0 without an alert.
int32_t zbinom(int32_t n, int32_t k) {
    if (k < 0 || k > n) return 0;
    if (k == 0) return 1;
    if (k == 1) return n;
    double v = (double)n / k;
    int32_t num = n - 1;
    for (int32_t i = k - 1; i >= 1; i--, num--) v *= (double)num / i;
    v = std::floor(v + 0.5);
    return v > 32767 ? 0 : (int32_t)v;
}

int32_t zilog(int32_t n, int32_t base) {
    if (n < 1 || base < 2) return -1;
    int32_t c = 0;
    while (n != 1) {
        if (n % base) return -1;
        n /= base;
        c++;
    }
    return c;
}

int32_t zmod(int32_t x, int32_t m) {
    if (m == 2) return x & 1;
    // The C++ remainder takes the sign of x. Here -7 mod 3 gives 3 - 1 = 2, and the outer % turns
    // the 3 from -6 into 0.
    if (x < 0) return (m - ((-x) % m)) % m;
    return x % m;
}

bool zisprime(int32_t n) {
    if (n < 2) return n == 1;  // kept: callers guard 1 themselves
    for (int32_t t = (int32_t)std::sqrt((double)n); t > 1; t--)
        if (n % t == 0) return false;
    return true;
}

int32_t zfromdigits(const int32_t *digits, int32_t n, int32_t q) {
    int32_t x = 0;
    for (int32_t i = n - 1; i >= 0; i--) x = x * q + digits[i];
    return x;
}

// A negative n stores the highest digit first: 7 in base 3 gives {1, 2} for n = 2 and {2, 1} for n
// = -2. Digits beyond the count are dropped.
void ztodigits(int32_t x, int32_t *digits, int32_t n, int32_t q) {
    int32_t cnt = n < 0 ? -n : n;
    for (int32_t i = 0; i < cnt; i++) {
        int32_t d = x % q;
        x /= q;
        if (n >= 0)
            digits[i] = d;
        else
            digits[cnt - 1 - i] = d;
    }
}

// Column 0 is p and column m - 1 serves degree m. The base-p digits are the coefficients below
// x^m, whose own coefficient 1 is implied: 5 in the row for 3 means x^2 + x + 2.
static const int32_t zPolyRows[][15] = {
    {2, 3, 5, 9, 9, 33, 3, 195, 33, 129, 513, 3089, 6401, 12293, 16385},
    {3, 5, 19, 29, 91, 245, 811, 245, 2431, 21872, 0},
    {5, 7, 27, 133, 27, 3127, 15627},
    {7, 10, 58, 395, 2405, 19211, 0},
    {11, 18, 126, 13, 1461},
    {13, 15, 176, 2212, 2221},
    {17, 20, 31, 4918, 0},
    {19, 21, 377, 6861, 0},
    {23, 30, 545, 34, 0},
    {29, 32, 47, 24391, 0},
    {31, 43, 59, 29804, 0},
    {37, 42, 1393},
    {41, 53, 76},
    {43, 46, 83},
    {47, 60, 2251},
};
static const int32_t zPolyLen[] = {14, 10, 6, 6, 4, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2};

int32_t zgfpolynomial(int32_t p, int32_t m) {
    for (int32_t r = 0; r < 15; r++)
        if (zPolyRows[r][0] == p) return m >= 2 && m - 2 < zPolyLen[r] ? zPolyRows[r][m - 1] : 0;
    return 0;
}

// A refusal leaves p, m and q at 0. For 8 the divisions give p = 2, m = 3; 12 is refused because
// dividing by 2 ends at 3.
int32_t zgfsplit(int32_t q, ZgfField *f) {
    f->p = f->m = f->q = 0;
    if (q < 2) return 0;  // 1 passes the primality test but is no field
    if (zisprime(q)) {
        if (q >= 50) return 0;
        f->p = q, f->m = 1, f->q = q;
        return 1;
    }
    int32_t p = 0;
    for (int32_t t = 2; t < 50 && t < q; t++)
        if (zisprime(t) && q % t == 0) {
            p = t;
            break;
        }
    if (!p) return 0;
    int32_t m = 1, r = q / p;
    while (r >= 2) {
        if (r % p) return 0;
        r /= p;
        m++;
    }
    f->p = p, f->m = m, f->q = q;
    return 1;
}

// No carry passes between digits: in GF(9), 5 is {2, 1} and 4 is {1, 1}, so the sum is {0, 2},
// which is 6.
static int32_t zgfdigitwise(int32_t a, int32_t b, int32_t sign, ZgfField *f) {
    int32_t x = 0, w = 1;
    for (int32_t i = 0; i < f->m; i++, w *= f->p, a /= f->p, b /= f->p)
        x += zmod(a % f->p + sign * (b % f->p), f->p) * w;
    return x;
}

int32_t zgfadd(int32_t a, int32_t b, ZgfField *f) {
    if (f->q == 2) return (a ^ b) & 1;
    if (f->m == 1) return (a + b) % f->p;
    return zgfdigitwise(a, b, 1, f);
}

int32_t zgfsub(int32_t a, int32_t b, ZgfField *f) {
    if (f->m == 1) return zmod(a - b, f->p);
    return zgfdigitwise(a, b, -1, f);
}

int32_t zgfneg(int32_t a, ZgfField *f) {
    if (f->q == 2) return a & 1;
    if (f->m == 1) return zmod(-a, f->p);
    return zgfdigitwise(0, a, -1, f);
}

int32_t zgfmul(int32_t a, int32_t b, ZgfField *f) {
    if (f->q == 2) return a & b & 1;
    if (f->m == 1) return (a * b) % f->p;
    a = zmod(a, f->q), b = zmod(b, f->q);
    if (!a || !b) return 0;
    // Exponents add modulo q - 1, where the powers repeat. In GF(9), 3 * 3 adds logs 1 + 1, and
    // antilog[2] is 7. Zero has no log, hence the test above.
    return f->antilog[(f->log[a] + f->log[b]) % (f->q - 1)];
}

int32_t zgfinv(int32_t a, ZgfField *f) {
    a = zmod(a, f->q);
    if (!a) {
        // An internal error: reported, never fatal, so no open table is lost.
        alertMessage(PSTR("Error in zgfinv: attempted divide by zero."));
        return -1;
    }
    if (a == 1) return 1;
    return f->antilog[zmod(-f->log[a], f->q - 1)];
}

int32_t zgfdiv(int32_t a, int32_t b, ZgfField *f) {
    a = zmod(a, f->q), b = zmod(b, f->q);
    if (!a) return 0;
    if (!b) {
        alertMessage(PSTR("Error in zgfdiv: attempted divide by zero."));
        return -1;
    }
    return f->antilog[zmod(f->log[a] - f->log[b], f->q - 1)];
}

// Multiplies by x, or by root when m is 1. The term t * x^m is replaced through the polynomial: in
// GF(9), {0, 1} becomes {-2, -1}, reduced to {1, 2}. The shift runs downward so that c[j - 1] is
// still the old digit.
void zgfmulprim(int32_t *c, const int32_t *poly, int32_t root, ZgfField *f) {
    int32_t p = f->p, m = f->m;
    if (m == 1) {
        c[0] = (c[0] * root) % p;
        return;
    }
    int32_t t = c[m - 1];
    if (t) {
        for (int32_t j = m - 1; j >= 1; j--) c[j] = c[j - 1] - poly[j] * t;
        c[0] = -poly[0] * t;
    } else {
        for (int32_t j = m - 1; j >= 1; j--) c[j] = c[j - 1];
        c[0] = 0;
    }
    for (int32_t j = 0; j < m; j++) c[j] = zmod(c[j], p);
}

// Tables of q*q entries above this many are refused: no generator asks.
enum : int32_t { zgfMaxSize = 2048 };

// The pool word is overwritten at once, so a field that already holds tables must first be emptied
// with zpoolfreeall. On failure the tables are freed and p, m and q are 0.
int32_t zgfinit(int32_t q, ZgfField *f) {
    f->pool = nullptr;
    if (!zgfsplit(q, f)) return 0;
    int32_t p = f->p, m = f->m, polyValue = m > 1 ? zgfpolynomial(p, m) : 0;
    if (q > zgfMaxSize || (m > 1 && !polyValue)) {
        f->p = f->m = f->q = 0;
        return 0;
    }
    int32_t qq = q * q * 2;
    f->add = (int16_t *)zpoolalloc(&f->pool, qq);
    f->mul = (int16_t *)zpoolalloc(&f->pool, qq);
    f->sub = (int16_t *)zpoolalloc(&f->pool, qq);
    // Zeroed because the entries for a zero divisor are never written below; inv[0] is treated
    // alike.
    f->div = (int16_t *)zpoolcalloc(&f->pool, qq);
    f->neg = (int16_t *)zpoolalloc(&f->pool, q * 2);
    f->inv = (int16_t *)zpoolcalloc(&f->pool, q * 2);
    f->log = (int16_t *)zpoolalloc(&f->pool, q * 2);
    f->antilog = (int16_t *)zpoolalloc(&f->pool, (q - 1) * 2);
    int32_t *e = (int32_t *)zpoolcalloc(&zScratchPool, m * 4);
    int32_t *poly = (int32_t *)zpoolcalloc(&zScratchPool, m * 4);
    if (!f->add || !f->mul || !f->sub || !f->div || !f->neg || !f->inv || !f->log || !f->antilog || !e || !poly) {
        zpoolfree(&zScratchPool, e);
        zpoolfree(&zScratchPool, poly);
        zpoolfreeall(&f->pool);
        f->p = f->m = f->q = 0;
        return 0;
    }
    int32_t root = 0;
    if (m > 1) {
        ztodigits(polyValue, poly, m, p);
    } else {
        // Takes the smallest g of full order: for p = 5, 2 runs through 4, 3, 1 and has order 4.
        for (int32_t g = 1; g < p && !root; g++) {
            int32_t order = 1, x = g;
            while (x != 1) x = (x * g) % p, order++;
            if (order == p - 1) root = g;
        }
    }
    e[0] = 1;
    for (int32_t i = 0; i < q; i++) f->log[i] = -1;
    bool cycle = true;
    // In GF(9) the walk starts 1, 3, 7. The q - 1 values must be nonzero and distinct; a log entry
    // no longer -1 reveals a repeat.
    for (int32_t i = 0; i <= q - 2; i++) {
        int32_t v = zfromdigits(e, m, p);
        if (v == 0 || f->log[v] >= 0) cycle = false;  // the polynomial is not primitive
        f->antilog[i] = (int16_t)v;
        if (cycle) f->log[v] = (int16_t)i;
        zgfmulprim(e, poly, root, f);
    }
    if (!cycle) {
        zpoolfree(&zScratchPool, e);
        zpoolfree(&zScratchPool, poly);
        zpoolfreeall(&f->pool);
        f->p = f->m = f->q = 0;
        return 0;
    }
    // Log and antilog must be complete by now, because the operations read them. Pair (a, b) sits
    // at a * q + b, so GF(9) keeps 5 + 4 in add[49].
    for (int32_t a = 0; a < q; a++) {
        f->neg[a] = (int16_t)zgfneg(a, f);
        if (a >= 1) f->inv[a] = (int16_t)zgfinv(a, f);
        for (int32_t b = 0; b < q; b++) {
            f->add[a * q + b] = (int16_t)zgfadd(a, b, f);
            f->mul[a * q + b] = (int16_t)zgfmul(a, b, f);
            f->sub[a * q + b] = (int16_t)zgfsub(a, b, f);
            if (b >= 1) f->div[a * q + b] = (int16_t)zgfdiv(a, b, f);
        }
    }
    zpoolfree(&zScratchPool, e);
    zpoolfree(&zScratchPool, poly);
    return 1;
}
