// Number text: doubles to decimal records by format code and width, the
// records to text through the kit's dec2str, and typed text back to numbers.
// The double-to-decimal step uses std::to_chars, which rounds correctly and
// does not depend on the locale, so every build writes the same characters.
#include "foundation/numtext.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "foundation/dates.h"
#include "foundation/pstring.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/textedit.h"
#include "kit/window.h"

enum : int32_t { numKeepDigits = 19 };
enum : int32_t { numStateReady = 0, numStateMissing = 1, numStateOverflow = 2, numStatePValue = 3 };

static unsigned char gDecimalPoint = '.';

unsigned char numDecimalPoint(void) { return gDecimalPoint; }
// A decimal point character that is a digit, sign, letter or blank would
// make the plain grammar ambiguous; such a setting takes the general path.
static bool gPointFitsPlain = true;

void numSetDecimalPoint(unsigned char c) {
    gDecimalPoint = c ? c : '.';
    c = gDecimalPoint;
    gPointFitsPlain =
        !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
}

Boolean numAnyMissing(const double *a, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (numIsMissing(a[i])) return 1;
    return 0;
}

void numMissingText(StringPtr buf) { pstrGetIndStringMax(buf, 256, 16018, 57); }
void numMissingExportText(StringPtr buf) { pstrGetIndStringMax(buf, 256, 16018, 56); }

// ---- double to decimal record -------------------------------------------

static void decDigits(decimal *d, const char *digits, int32_t n, int32_t exp) {
    if (n > numKeepDigits) n = numKeepDigits;
    d->sig.length = (unsigned char)n;
    memcpy(d->sig.text, digits, (size_t)n);
    d->exp = (int16_t)(exp > 32767 ? 32767 : exp < -32768 ? -32768 : exp);
}

static void decSpecial(decimal *d, char c) { decDigits(d, &c, 1, 0); }

// The digits of |x| in to_chars text ("123.45" or "1.2345e+02") without
// the point or leading zeros, and the point's position relative to the
// first digit kept. Returns the digit count (0 when only zeros).
static int32_t splitDigits(const char *p, const char *end, char *digits, int32_t *pointPos) {
    int32_t n = 0, point = -1, e = 0, lead = 0;
    bool seenNonZero = false;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            point = n + lead;
            continue;
        }
        if (*p == '0' && !seenNonZero) {
            ++lead;
            continue;
        }
        seenNonZero = true;
        if (n < 720) digits[n++] = *p;
    }
    if (p < end && *p == 'e') {
        ++p;
        if (p < end && *p == '+') ++p;
        std::from_chars(p, end, e);
    }
    if (point < 0) point = n + lead;
    *pointPos = point - lead + e;
    return n;
}

void numToDecimalRec(const decform *f, double x, decimal *d) {
    d->sgn = 0;
    d->unused = 0;
    if (numIsMissing(x)) {
        decSpecial(d, 'N');
        return;
    }
    if (x == 0) {
        decSpecial(d, '0');
        return;
    }
    if (f->style != FIXEDDECIMAL && f->style != FLOATDECIMAL) {
        decSpecial(d, '?');
        return;
    }
    d->sgn = x < 0 ? 1 : 0;
    double a = std::fabs(x);
    char text[1100], digits[720];
    std::to_chars_result r;
    if (f->style == FIXEDDECIMAL) {
        int frac = f->digits < 0 ? 0 : (f->digits > 340 ? 340 : f->digits);
        r = std::to_chars(text, text + sizeof text, a, std::chars_format::fixed, frac);
    } else {
        int sig = f->digits < 1 ? 1 : (f->digits > numKeepDigits ? (int32_t)numKeepDigits : (int32_t)f->digits);
        r = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, sig - 1);
    }
    int32_t point = 0;
    int32_t n = splitDigits(text, r.ptr, digits, &point);
    if (n == 0) {
        // Rounded to zero: one digit "0" below the last fraction digit.
        int32_t frac = f->style == FIXEDDECIMAL ? f->digits : 0;
        decDigits(d, "0", 1, -frac - 1);
        return;
    }
    if (f->style == FIXEDDECIMAL) {
        int32_t kept = n > numKeepDigits ? numKeepDigits : n;
        decDigits(d, digits, kept, point - kept);
    } else {
        int32_t count = f->digits < 1 ? 1 : (f->digits > numKeepDigits ? (int32_t)numKeepDigits : (int32_t)f->digits);
        decDigits(d, digits, n < count ? n : count, point - count);
        // to_chars drops no trailing zeros in scientific form, so n == count.
    }
}

void numDecimalFloat(decform *f, double x, decimal *d) {
    numToDecimalRec(f, x, d);
    int32_t dropped = 0;
    while (d->sig.length > 1 && d->sig.text[d->sig.length - 1] == '0') {
        d->sig.length--;
        d->exp++;
        ++dropped;
    }
    f->digits = (int16_t)(f->digits - dropped);
}

static Boolean decIsSpecial(const decimal *d) {
    unsigned char c = d->sig.text[0];
    return c == '?' || c == 'I' || c == 'N';
}

int32_t numFormatFixed(decform *f, double x, decimal *d, int32_t width, int32_t decimals) {
    f->style = FIXEDDECIMAL;
    f->digits = (int16_t)decimals;
    numToDecimalRec(f, x, d);
    if (d->sig.text[0] == '0') d->sig.length = 1;
    if (decIsSpecial(d)) return numStateMissing;
    // Integer digits from the record itself, so a value wider than the 19
    // digits kept is still measured by its full width.
    int32_t intDigits = d->sig.length + d->exp;
    if (d->sig.text[0] == '0' || intDigits < 1) intDigits = 1;
    int32_t need = intDigits + (decimals >= 1 ? decimals + 1 : 0) + d->sgn;
    if (need > width) return numFormatGeneral(f, x, d, width, 1);
    return numStateReady;
}

// Characters of a float text besides its digits.
static int32_t floatExtras(int32_t len, int32_t exp, Boolean negative) {
    int32_t x = len + exp - 1;
    int32_t n = 2 + (negative ? 1 : 0) + (len > 1 ? 1 : 0);
    n += (x > 9) + (x > 99);
    n += (x < 0) + (x < -9) + (x < -99);
    return n;
}

// Fewer decimals than the number needs leave len + e + dec significant
// digits. A single one, where the float form keeps more, no longer says
// what the number is: 1.0495e-8 is not "0.00000001".
static bool cutLosesDigits(int32_t len, int32_t e, int32_t dec, int32_t width, Boolean negative) {
    int32_t kept = len + e + dec, room = width - floatExtras(len, e, negative);
    int32_t floatKept = len < room ? len : room;
    return kept < 2 && kept < floatKept;
}

int32_t numFormatGeneral(decform *f, double x, decimal *d, int32_t width, int32_t step) {
    int32_t p = width - 1;
    p = p < 1 ? 1 : (p > 15 ? 15 : p);
    f->style = FLOATDECIMAL;
    f->digits = (int16_t)p;
    numDecimalFloat(f, x, d);
    if (d->sig.text[0] == '0') d->exp = 0;
    if (decIsSpecial(d)) return numStateMissing;
    int32_t len = d->sig.length, e = d->exp;
    int32_t dec = -e > 0 ? -e : 0;
    int32_t intDigits = len + e > 1 ? len + e : 1;
    int32_t zeros = dec - len;
    int32_t need = intDigits + d->sgn;
    if (dec > 0) {
        if (step > 1) dec = (dec + step - 1) / step * step;
        need = intDigits + d->sgn + dec + 1;
    }
    int32_t over = need - width;
    if (over >= 1 && dec >= 1 && dec + 1 >= over) {
        dec = dec - over < 0 ? 0 : dec - over;
        over = (zeros > 0 ? zeros : 0) >= dec || cutLosesDigits(len, e, dec, width, d->sgn) ? 1 : 0;
    }
    if (over > 0) {
        int32_t room = width - floatExtras(len, e, d->sgn);
        if (room < 1) {
            if (len + e > 0) return numStateOverflow;
            f->style = FIXEDDECIMAL;
            f->digits = 0;
            d->sig.length = 1;
            d->sig.text[0] = '0';
            d->exp = 0;
            return numStateReady;
        }
        if (len > room) {
            f->style = FLOATDECIMAL;
            f->digits = (int16_t)room;
            numDecimalFloat(f, x, d);
        }
        return numStateReady;
    }
    f->style = FIXEDDECIMAL;
    f->digits = (int16_t)dec;
    numDecimalFloat(f, x, d);
    if (f->digits < 0) f->digits = 0;
    return numStateReady;
}

void numShrinkToWidth(StringPtr s, int32_t width) {
    if (s[0] > 0 && s[1] == ' ') {
        memmove(s + 1, s + 2, (size_t)s[0] - 1);
        s[0]--;
        if (s[0] == width) return;
    }
    for (int32_t i = s[0]; i >= 1; --i) {
        unsigned char c = s[i];
        if (c == 'e' || c == 'E' || c == '-') return;
        if (c == '+') {
            memmove(s + i, s + i + 1, (size_t)(s[0] - i));
            s[0]--;
            return;
        }
    }
}

static int32_t clampWidth(int32_t width) { return width < 0 ? 0 : (width > numMaxWidth ? numMaxWidth : width); }

// Right-aligns text in a field of width characters, "." shown as the
// decimal point character; returns the count of leading blanks.
static int32_t numPlace(StringPtr dst, ConstStr255Param text, int32_t width, Boolean mapPoint) {
    int32_t len = text[0];
    int32_t blanks = width - len > 0 ? width - len : 0;
    int32_t shown = len < width ? len : width;
    Str255 t;
    pstrCopy(text, t);
    memset(dst + 1, ' ', (size_t)blanks);
    for (int32_t i = 0; i < shown; ++i) {
        unsigned char c = t[1 + i];
        dst[1 + blanks + i] = (mapPoint && c == '.') ? gDecimalPoint : c;
    }
    dst[0] = (unsigned char)width;
    dst[1 + width] = 0;
    return blanks;
}

int32_t numFormatDouble(StringPtr dst, double x, int32_t width, int32_t code) {
    width = clampWidth(width);
    if (code >= numCodeDateFirst && code <= numCodeDateLast) {
        dateFormatValue(dst, x, width, code);
        return 0;
    }
    decform f = {FIXEDDECIMAL, 0, 0};
    decimal d;
    memset(&d, 0, sizeof d);
    int32_t state;
    if (code == numCodePValue)
        state =
            (!numIsMissing(x) && x > 0 && x < 0.0001) ? (int32_t)numStatePValue : numFormatFixed(&f, x, &d, width, 4);
    else if (code == numCodeGeneral3) state = numFormatGeneral(&f, x, &d, width, 3);
    else if (code == numCodeGeneral) state = numFormatGeneral(&f, x, &d, width, 1);
    else state = numFormatFixed(&f, x, &d, width, code);
    Str255 text;
    if (state == numStateOverflow) pstrCopy(PSTR("..."), text);
    else if (state == numStatePValue) pstrCopy(PSTR("<.0001"), text);
    else if (state != numStateReady) numMissingText(text);
    else {
        DecStr s;
        dec2str(&f, &d, s);
        pstrCopyC(s, text);
        if (text[0] > width && f.style == FLOATDECIMAL) numShrinkToWidth(text, width);
    }
    return numPlace(dst, text, width, state == numStateReady);
}

int32_t numFormatDoubleHalves(StringPtr dst, uint32_t low, uint32_t high, int32_t width, int32_t code) {
    uint64_t b = ((uint64_t)high << 32) | low;
    double x;
    memcpy(&x, &b, sizeof x);
    return numFormatDouble(dst, x, width, code);
}

int32_t numFormatShort(StringPtr dst, double x, int32_t width, int32_t code) {
    numFormatDouble(dst, x, width, code);
    pstrTrim(dst);
    int32_t point = 0;
    for (int32_t i = 1; i <= dst[0]; ++i)
        if (dst[i] == gDecimalPoint) point = i;
    if (!point || (code >= numCodeDateFirst && code <= numCodeDateLast)) return 0;
    for (int32_t i = point + 1; i <= dst[0]; ++i)
        if (!isdigit(dst[i])) return 0;  // a float text: its zeros are significant
    while (dst[0] > point && dst[dst[0]] == '0') dst[0]--;
    if (dst[0] == point) dst[0]--;
    dst[dst[0] + 1] = 0;
    return dst[0] > point ? dst[0] - point : 0;
}

// ---- integers -----------------------------------------------------------

void numFormatLong(StringPtr dst, int32_t v, int32_t width) {
    Str255 t;
    NumToString(v, t);
    if (width == -1) width = t[0];
    width = clampWidth(width);
    if (t[0] > width) pstrCopy(PSTR("..."), t);
    numPlace(dst, t, width, 0);
}

void numLongToText(StringPtr dst, int32_t v, int32_t width) { numFormatLong(dst, v, width); }

void numFormatLongTrim(StringPtr dst, int32_t v, int32_t width) {
    numFormatLong(dst, v, width);
    pstrTrim(dst);
    dst[dst[0] + 1] = 0;
}

int32_t numLongDigits(unsigned char *dst, int32_t v) {
    unsigned char t[258];
    numLongToText(t, v, 10);
    pstrTrim(t);
    memcpy(dst, t + 1, t[0]);
    return t[0];
}

// ---- parsing ------------------------------------------------------------

static void pstrToCBuf(ConstStr255Param s, char *buf) {
    memcpy(buf, s + 1, s[0]);
    buf[s[0]] = 0;
}

// Every form: the missing text, a decimal point other than ".", exponents
// written with D, long digit strings, INF and NAN, dates and times.
__attribute__((noinline, cold)) static int32_t parseAnyText(const unsigned char *chars, int32_t len, double *result) {
    Str255 s;
    int32_t n = len < 0 ? 0 : (len > 254 ? 254 : len);
    memcpy(s + 1, chars, (size_t)n);
    s[0] = (unsigned char)n;
    if (pstrTrim(s) == 0) return -1;
    Str255 missing;
    numMissingText(missing);
    if ((missing[0] && pstrEqual(s, missing)) || pstrEqual(s, PSTR("."))) return -1;
    if (gDecimalPoint != '.')
        for (int32_t i = 1; i <= s[0]; ++i)
            if (s[i] == gDecimalPoint) {
                s[i] = '.';
                break;
            }
    char buf[257];
    pstrToCBuf(s, buf);
    decimal d;
    int16_t ix = 0, valid = 0;
    str2dec(buf, &ix, &d, &valid);
    int32_t changed = -1;
    if (ix >= 1 && ix < s[0] && (buf[ix] == 'D' || buf[ix] == 'd')) {
        changed = ix;
        buf[ix] = 'E';
        ix = 0;
        str2dec(buf, &ix, &d, &valid);
    }
    if (ix == s[0]) {
        if (result) *result = dec2num(&d);
        unsigned char c = d.sig.text[0];
        if (c == '0') return 1;
        if (c == '?' || c == 'I' || c == 'N') return -1;
        return d.exp < 0 ? 2 : 1;
    }
    if (changed >= 0) buf[changed] = (char)s[1 + changed];
    double v = dateParseText((const unsigned char *)buf, s[0]);
    if (result) *result = v;
    return numIsMissing(v) ? -2 : 3;
}


// The missing text is looked up once for each current resource file: a
// lookup on every field would cost more than parsing the field. Only a
// missing text that could pass for a plain number matters here.
static Str255 gMissingSeen;
static int16_t gMissingFile = -32768;
static bool gMissingLooked = false;

static bool plainNumberChar(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' || c == gDecimalPoint;
}

__attribute__((noinline)) static void missingLookUp(int16_t file) {
    numMissingText(gMissingSeen);
    bool numberLike = gMissingSeen[0] > 0;
    for (int32_t i = 1; i <= gMissingSeen[0] && numberLike; ++i) numberLike = plainNumberChar(gMissingSeen[i]);
    if (!numberLike) gMissingSeen[0] = 0;
    gMissingFile = file;
    gMissingLooked = true;
}

static inline const unsigned char *missingIfNumberLike(void) {
    int16_t file = CurResFile();
    if (__builtin_expect(!gMissingLooked || file != gMissingFile, 0)) missingLookUp(file);
    return gMissingSeen;
}

static inline bool isMissingText(const unsigned char *missing, const unsigned char *text, const unsigned char *end) {
    return missing[0] == end - text && memcmp(missing + 1, text, missing[0]) == 0;
}

static const double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

__extension__ typedef unsigned __int128 NumU128;

// n * 2^e (n not 0) rounded to the nearest double, ties to even; sticky
// says that bits below n were lost and were not all zero.
static double roundBinary(NumU128 n, int32_t e, bool sticky) {
    uint64_t hi = (uint64_t)(n >> 64);
    int32_t bits = hi ? 128 - __builtin_clzll(hi) : 64 - __builtin_clzll((uint64_t)n);
    uint64_t mant;
    if (bits > 53) {
        int32_t shift = bits - 53;
        mant = (uint64_t)(n >> shift);
        NumU128 rest = n & (((NumU128)1 << shift) - 1), half = (NumU128)1 << (shift - 1);
        if (rest > half || (rest == half && (sticky || (mant & 1)))) ++mant;
        if (mant >> 53) {
            mant >>= 1;
            ++shift;
        }
        e += shift;
    } else {
        mant = (uint64_t)n;
    }
    uint64_t scale = (uint64_t)(1023 + e) << 52;
    double f;
    memcpy(&f, &scale, sizeof f);
    return (double)mant * f;
}

// 2^(128 + s) / 5^k rounded down, s the place of 5^k's top bit: between
// 2^127 and 2^128, so that a product with it keeps 128 good bits.
struct NumPow5Inverse {
    NumU128 t[23];
    int32_t s[23];
};

static const NumPow5Inverse *pow5Inverses(void) {
    static const NumPow5Inverse table = [] {
        NumPow5Inverse p = {};
        uint64_t five = 1;
        for (int32_t k = 1; k <= 22; ++k) {
            five *= 5;
            int32_t s = 63 - __builtin_clzll(five);
            // (2^s : 0 : 0) / 5^k, one 64-bit limb at a time; 2^s < 5^k.
            NumU128 r = (NumU128)1 << s;
            NumU128 q1 = (r << 64) / five;
            r = (r << 64) % five;
            NumU128 q0 = (r << 64) / five;
            p.t[k] = (q1 << 64) | q0;
            p.s[k] = s;
        }
        return p;
    }();
    return &table;
}

// m / 10^k for 1 <= k <= 22 through a product with 5^-k, when the product's
// error (below one unit of its low 64 bits) cannot move the rounding; false
// when it could, and the division decides.
static bool scaledDown(uint64_t m, int32_t k, double *out) {
    const NumPow5Inverse *p = pow5Inverses();
    int32_t lz = __builtin_clzll(m);
    uint64_t mn = m << lz, th = (uint64_t)(p->t[k] >> 64), tl = (uint64_t)p->t[k];
    NumU128 a = (NumU128)mn * tl, b = (NumU128)mn * th;
    NumU128 mid = (NumU128)(uint64_t)(a >> 64) + (uint64_t)b;
    uint64_t hi = (uint64_t)(b >> 64) + (uint64_t)(mid >> 64), md = (uint64_t)mid;
    int32_t top = hi >> 63 ? 191 : 190, cut = top - 52 - 128;  // bits of hi below the mantissa
    uint64_t mant = hi >> cut, lowMask = (1ull << cut) - 1;
    NumU128 below = ((NumU128)(hi & lowMask) << 64) | md, half = (NumU128)1 << (cut - 1 + 64),
            full = (NumU128)1 << (cut + 64);
    bool down = below + 1 < half, up = below >= half && below + 1 < full;
    if (!down && !up) return false;
    mant += up;
    int32_t e2 = top - 52 - 128 - p->s[k] - lz - k;
    if (mant >> 53) {
        mant >>= 1;
        ++e2;
    }
    uint64_t bits = ((uint64_t)(e2 + 52 + 1023) << 52) | (mant & ((1ull << 52) - 1));
    memcpy(out, &bits, sizeof bits);
    return true;
}

// m * 10^e for -21 <= e <= 19, correctly rounded, in integers: the product
// fits 128 bits, and the quotient of m moved to the top of 128 bits by
// 10^21 or less keeps more than 53 bits and a sticky remainder.
__attribute__((noinline)) static double exactScaled(uint64_t m, int32_t e) {
    static const uint64_t kPow10[20] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull,
                                        100000000000000000ull,
                                        1000000000000000000ull,
                                        10000000000000000000ull};
    int32_t k = e < 0 ? -e : e;
    NumU128 p10 = k < 20 ? (NumU128)kPow10[k] : (NumU128)kPow10[19] * kPow10[k - 19];
    if (e >= 0) return roundBinary((NumU128)m * p10, 0, false);
    int32_t s = __builtin_clzll(m) + 64;
    NumU128 n = (NumU128)m << s;
    NumU128 q = n / p10;
    return roundBinary(q, -s, n - q * p10 != 0);
}

// m times ten to exp10 correctly rounded, for the exponents the fast paths
// cover; false elsewhere.
static inline bool nearValue(uint64_t m, int32_t exp10, double *v) {
    if (m == 0) {
        *v = 0.0;
    } else if (m <= (1ull << 53) && exp10 >= -22 && exp10 <= 22) {
        *v = exp10 >= 0 ? (double)m * kExactPowers[exp10] : (double)m / kExactPowers[-exp10];
    } else if (exp10 >= -21 && exp10 <= 19) {
        if (exp10 >= 0 || !scaledDown(m, -exp10, v)) *v = exactScaled(m, exp10);
    } else {
        return false;
    }
    return true;
}

// Eight digit characters at once, the first in the lowest byte (both
// builds are little-endian).
static inline bool eightAreDigits(uint64_t w) {
    return !(((w + 0x4646464646464646ull) | (w - 0x3030303030303030ull)) & 0x8080808080808080ull);
}

static inline uint32_t eightDigits(uint64_t w) {
    const uint64_t mask = 0x000000FF000000FFull, mul1 = 100 + (1000000ull << 32), mul2 = 1 + (10000ull << 32);
    w -= 0x3030303030303030ull;
    w = w * 10 + (w >> 8);
    return (uint32_t)((((w & mask) * mul1) + (((w >> 16) & mask) * mul2)) >> 32);
}

// Plain numbers: blanks, a sign, at most 19 significant digits with at
// most one point, an exponent of "e" or "E" and digits, blanks. Gives the
// same double and code as the general path (the decimal value is exact
// there too, and both round it correctly); false for anything else.
__attribute__((noinline)) static bool parsePlain(const unsigned char *p, int32_t len, double *value, int32_t *code) {
    const unsigned char *end = p + len;
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;
    if (p == end) return false;
    const unsigned char *text = p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const unsigned char *numStart = p;
    uint64_t m = 0;
    int32_t digits = 0, significant = 0, exp10 = 0;
    bool point = false, otherPoint = false;
    for (; p < end; ++p) {
        unsigned c = *p;
        if (m != 0 && significant <= 11 && end - p >= 8) {
            uint64_t w;
            memcpy(&w, p, 8);
            if (eightAreDigits(w)) {
                m = m * 100000000u + eightDigits(w);
                significant += 8;
                digits += 8;
                exp10 -= point ? 8 : 0;
                p += 7;
                continue;
            }
        }
        if (c - '0' < 10u) {
            ++digits;
            exp10 -= point;
            if (m == 0 && c == '0') continue;
            if (++significant > 19) return false;
            m = m * 10 + (c - '0');
        } else if ((c == '.' || c == gDecimalPoint) && !point) {
            point = true;
            otherPoint = c != '.';
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (p < end) {
        if (*p != 'e' && *p != 'E') return false;
        ++p;
        bool expNegative = false;
        if (p < end && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
        if (p == end) return false;
        int32_t e = 0;
        for (; p < end; ++p) {
            unsigned c = *p;
            if (c - '0' >= 10u || e >= 1000) return false;
            e = e * 10 + (int32_t)(c - '0');
        }
        exp10 += expNegative ? -e : e;
    }
    if (isMissingText(missingIfNumberLike(), text, end)) return false;
    double v;
    if (!nearValue(m, exp10, &v)) {
        // Far from the double range the general path's overflow rules apply.
        if (significant + exp10 > 300 || significant + exp10 < -300 || otherPoint) return false;
        std::from_chars_result r = std::from_chars((const char *)numStart, (const char *)end, v);
        if (r.ec != std::errc() || r.ptr != (const char *)end) return false;
    }
    *value = negative ? -v : v;
    *code = m != 0 && exp10 < 0 ? 2 : 1;
    return true;
}

static const uint64_t kSmallPowers[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The digits of p from offset k on. While eight bytes remain they are read
// at once: the first byte that is not a digit ends the run, and the digits
// before it move to the top of the word over a fill of zero digits, so a
// run of any length costs no loop. The last few bytes go one at a time.
// Past 19 digits the value wraps; the caller refuses such a run by its
// length.
static inline int32_t takeDigits(const unsigned char *p, int32_t len, int32_t k, uint64_t *m) {
    uint64_t v = *m;
    while (len - k >= 8) {
        uint64_t w;
        memcpy(&w, p + k, 8);
        // Digits below the first non-digit borrow and carry nothing, so the
        // lowest flag is exact.
        uint64_t flags = ((w + 0x4646464646464646ull) | (w - 0x3030303030303030ull)) & 0x8080808080808080ull;
        if (!flags) {
            v = v * 100000000u + eightDigits(w);
            k += 8;
            continue;
        }
        int32_t n = __builtin_ctzll(flags) >> 3;
        if (n == 1) {  // a lone digit, as before most points, without the products
            v = v * 10 + (w & 0xF);
        } else if (n) {
            w = (w << (64 - 8 * n)) | (0x3030303030303030ull >> (8 * n));
            v = v * kSmallPowers[n] + eightDigits(w);
        }
        *m = v;
        return k + n;
    }
    for (unsigned c; k < len && (c = p[k] - '0') < 10u; ++k) v = v * 10 + c;
    *m = v;
    return k;
}

// The shape nearly every field has, in one pass: a sign, at most 19
// digits with a point among them, a short exponent. Anything else, and
// values outside the integer methods' reach, go to parsePlain, which gives
// the same results for what this accepts.
static inline bool parseCommon(const unsigned char *p, const unsigned char *end, double *value, int32_t *code) {
    // Looked up first, while little else is held in registers.
    const unsigned char *missing = missingIfNumberLike();
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;
    const int32_t len = (int32_t)(end - p);
    int32_t k = 0;
    bool negative = false;
    if (len > 0 && (p[0] == '+' || p[0] == '-')) {
        negative = p[0] == '-';
        k = 1;
    }
    uint64_t m = 0;
    int32_t first = k;
    k = takeDigits(p, len, k, &m);
    int32_t digits = k - first, exp10 = 0;
    if (k < len && (p[k] == '.' || p[k] == gDecimalPoint)) {
        int32_t frac = ++k;
        k = takeDigits(p, len, k, &m);
        exp10 = frac - k;
        digits -= exp10;
    }
    if (digits == 0 || digits > 19) return false;
    if (k < len) {
        if ((p[k] | 0x20) != 'e') return false;
        ++k;
        bool expNegative = false;
        if (k < len && (p[k] == '+' || p[k] == '-')) expNegative = p[k++] == '-';
        int32_t e0 = k, e = 0;
        // A fifth digit sends the field to the general path before e can overflow.
        for (unsigned c; k < len && k - e0 <= 4 && (c = p[k] - '0') < 10u; ++k) e = e * 10 + (int32_t)c;
        if (k != len || k == e0 || k - e0 > 4) return false;
        exp10 += expNegative ? -e : e;
    }
    double v;
    if (!nearValue(m, exp10, &v)) return false;
    if (isMissingText(missing, p, end)) return false;
    *value = negative ? -v : v;
    *code = m != 0 && exp10 < 0 ? 2 : 1;
    return true;
}

int32_t numParseText(const unsigned char *chars, int32_t len, double *result) {
    double v;
    int32_t code;
    len = len < 0 ? 0 : (len > 254 ? 254 : len);
    if (gPointFitsPlain && (parseCommon(chars, chars + len, &v, &code) || parsePlain(chars, len, &v, &code))) {
        if (result) *result = v;
        return code;
    }
    if (result) *result = numMissingValue();
    return parseAnyText(chars, len, result);
}

double numFromText(const unsigned char *chars, int32_t len) {
    double v;
    numParseText(chars, len, &v);
    return v;
}

Boolean numIsIntegerText(const unsigned char *chars, int32_t len) {
    int32_t i = 0;
    if (len > 0 && chars[0] == '-') i = 1;
    for (; i < len; ++i)
        if (chars[i] < '0' || chars[i] > '9') return 0;
    return 1;
}

double numFromTextC(const unsigned char *chars, int32_t len) {
    Str255 s;
    int32_t n = len < 0 ? 0 : (len > 255 ? 255 : len);
    for (int32_t i = 0; i < n; ++i) {
        unsigned char c = chars[i];
        if (c == 'd' || c == 'D') c = 'e';
        else if (c == gDecimalPoint) c = '.';
        s[1 + i] = c;
    }
    s[0] = (unsigned char)n;
    return numFromPString(s);
}

// strtod's rules in the C locale (leading white space, a sign, the number,
// nothing after it), through from_chars so that no locale is consulted.
double numFromPString(ConstStr255Param s) {
    char buf[257];
    pstrToCBuf(s, buf);
    const char *p = buf, *end = buf + s[0];
    while (p < end && isspace((unsigned char)*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p == '-' || *p == '+') return numMissingValue();
    double v = 0;
    std::from_chars_result r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end) return numMissingValue();
    return negative ? -v : v;
}

// ---- numeric edit fields ------------------------------------------------

OSErr numTEFieldSave(TEHandle field, NumTESaved *saved) {
    Handle copy = TEGetText(field);
    OSErr err = copy ? HandToHand(&copy) : (OSErr)nilHandleErr;
    if (err != noErr) {
        saved->text = nullptr;
        saved->clip = nullptr;
        return err;
    }
    saved->text = copy;
    saved->clip = NewRgn();
    GetClip(saved->clip);
    Rect none = {0, 0, 0, 0};
    ClipRect(&none);  // the coming keystroke draws nothing
    saved->selStart = (*field)->selStart;
    saved->selEnd = (*field)->selEnd;
    return noErr;
}

static Boolean numFieldAcceptable(TEHandle field, decimal *dec) {
    Str255 s;
    pstrFromHandle(TEGetText(field), s);
    decimal local;
    if (!dec) dec = &local;
    if (s[0] == 0 || (s[0] == 1 && s[1] == '.')) {
        dec->sig.length = 1;
        dec->sig.text[0] = 'N';
        return 1;
    }
    char text[256];
    memcpy(text, s + 1, s[0]);
    text[s[0]] = 0;
    int16_t ix = 0, valid = 0;
    str2dec(text, &ix, dec, &valid);
    return valid != 0;
}

OSErr numParseTEField(TEHandle field, NumTESaved *saved, decimal *dec) {
    if (saved && saved->clip) {
        SetClip(saved->clip);
        DisposeRgn(saved->clip);
        saved->clip = nullptr;
        InvalRect(&(*field)->viewRect);
    }
    if (numFieldAcceptable(field, dec)) {
        if (saved && saved->text) {
            DisposeHandle(saved->text);
            saved->text = nullptr;
        }
        return noErr;
    }
    if (saved && saved->text) {
        DisposeHandle((*field)->hText);
        (*field)->hText = saved->text;
        (*field)->teLength = (int16_t)GetHandleSize(saved->text);
        saved->text = nullptr;
        TECalText(field);
        TESetSelect(saved->selStart, saved->selEnd, field);
    }
    return paramErr;
}
