// Arithmetic under the design generators and the search engine: memory
// pools freed all at once, exact integer helpers, base-q digit vectors and
// tabulated finite fields GF(q) for q a prime power with p below 50.
#pragma once
#include <cstdint>

// One pointer-sized head word; 0 when the pool is empty.
typedef void *ZPool;

struct ZgfField {
    ZPool pool;  // every table lives here
    int32_t p, m, q;
    int16_t *sub, *div, *neg, *inv, *mul, *add, *log, *antilog;
};

extern ZPool zScratchPool;

void *zpoolalloc(ZPool *pool, int32_t n);
void *zpoolcalloc(ZPool *pool, int32_t n);
void zpoolfree(ZPool *pool, void *block);
void zpoolfreeall(ZPool *pool);

// Overflow shows "integer overflow" and gives 0; the request is then refused
// by its caller instead of ending the program.
int32_t zipow(int32_t base, int32_t e);
int32_t zbinom(int32_t n, int32_t k);
int32_t zilog(int32_t n, int32_t base);
int32_t zmod(int32_t x, int32_t m);
bool zisprime(int32_t n);
void zoverflow(void);
// How many overflows zipow has met since the program started.
int32_t zoverflowCount(void);

int32_t zfromdigits(const int32_t *digits, int32_t n, int32_t q);
void ztodigits(int32_t x, int32_t *digits, int32_t n, int32_t q);

int32_t zgfsplit(int32_t q, ZgfField *field);
int32_t zgfinit(int32_t q, ZgfField *field);
int32_t zgfadd(int32_t a, int32_t b, ZgfField *field);
int32_t zgfsub(int32_t a, int32_t b, ZgfField *field);
int32_t zgfmul(int32_t a, int32_t b, ZgfField *field);
int32_t zgfneg(int32_t a, ZgfField *field);
int32_t zgfinv(int32_t a, ZgfField *field);
int32_t zgfdiv(int32_t a, int32_t b, ZgfField *field);
void zgfmulprim(int32_t *digits, const int32_t *poly, int32_t root, ZgfField *field);
// The stored primitive-polynomial integer for p and degree m, 0 when none.
int32_t zgfpolynomial(int32_t p, int32_t m);

// Hadamard matrices and the small block designs of the Box-Behnken designs.
int32_t zhadkind(int32_t n);
int32_t *zhadamard(ZPool *pool, int32_t n);
int32_t *zqchar(ZPool *pool, int32_t p);
void zkron(int32_t *matrix, int32_t s, const int32_t *factor, int32_t r, int32_t stride);
int32_t zbibd(int32_t blocks, int32_t size, int32_t factors, int32_t *out);
void zcyclic(int32_t *out, int32_t rows, int32_t size, int32_t v, const int32_t *initial, int32_t step);
