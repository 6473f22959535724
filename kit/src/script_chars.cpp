// Mac Roman character classes, case conversion and string comparison.
#include "kit/script.h"

#include <cstring>

// Lower-case letters of 0x80-0xFF with their upper-case partners.
static const unsigned char kCasePairs[][2] = {
    {0x87, 0xE7}, {0x88, 0xCB}, {0x89, 0xE5}, {0x8A, 0x80}, {0x8B, 0xCC}, {0x8C, 0x81}, {0x8D, 0x82}, {0x8E, 0x83},
    {0x8F, 0xE9}, {0x90, 0xE6}, {0x91, 0xE8}, {0x92, 0xEA}, {0x93, 0xED}, {0x94, 0xEB}, {0x95, 0xEC}, {0x96, 0x84},
    {0x97, 0xEE}, {0x98, 0xF1}, {0x99, 0xEF}, {0x9A, 0x85}, {0x9B, 0xCD}, {0x9C, 0xF2}, {0x9D, 0xF4}, {0x9E, 0xF3},
    {0x9F, 0x86}, {0xBE, 0xAE}, {0xBF, 0xAF}, {0xCF, 0xCE}, {0xD8, 0xD9},
};

// Letters with marks and their bare letters.
static const unsigned char kMarks[][2] = {
    {0x80, 'A'}, {0x81, 'A'}, {0x82, 'C'}, {0x83, 'E'}, {0x84, 'N'}, {0x85, 'O'}, {0x86, 'U'}, {0x87, 'a'},
    {0x88, 'a'}, {0x89, 'a'}, {0x8A, 'a'}, {0x8B, 'a'}, {0x8C, 'a'}, {0x8D, 'c'}, {0x8E, 'e'}, {0x8F, 'e'},
    {0x90, 'e'}, {0x91, 'e'}, {0x92, 'i'}, {0x93, 'i'}, {0x94, 'i'}, {0x95, 'i'}, {0x96, 'n'}, {0x97, 'o'},
    {0x98, 'o'}, {0x99, 'o'}, {0x9A, 'o'}, {0x9B, 'o'}, {0x9C, 'u'}, {0x9D, 'u'}, {0x9E, 'u'}, {0x9F, 'u'},
    {0xAF, 'O'}, {0xBF, 'o'}, {0xCB, 'A'}, {0xCC, 'A'}, {0xCD, 'O'}, {0xD8, 'y'}, {0xD9, 'Y'}, {0xE5, 'A'},
    {0xE6, 'E'}, {0xE7, 'A'}, {0xE8, 'E'}, {0xE9, 'E'}, {0xEA, 'I'}, {0xEB, 'I'}, {0xEC, 'I'}, {0xED, 'I'},
    {0xEE, 'O'}, {0xEF, 'O'}, {0xF1, 'O'}, {0xF2, 'U'}, {0xF3, 'U'}, {0xF4, 'U'}, {0xF5, 'i'},
};

// Lookup tables for all 256 codes, filled from kCasePairs and kMarks. A code in neither table maps
// to itself, so callers can pass any byte.
struct MacTables {
    unsigned char upper[256], lower[256], strip[256];
    bool letter[256];
    MacTables() {
        for (int c = 0; c < 256; ++c) {
            upper[c] = lower[c] = strip[c] = (unsigned char)c;
            letter[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }
        for (int c = 'a'; c <= 'z'; ++c) {
            upper[c] = (unsigned char)(c - 32);
            lower[c - 32] = (unsigned char)c;
        }
        // Each pair is a lower-case code and its upper-case partner, so one entry fills both
        // directions.
        for (auto &p : kCasePairs) {
            upper[p[0]] = p[1];
            lower[p[1]] = p[0];
            letter[p[0]] = letter[p[1]] = true;
        }
        for (auto &p : kMarks) {
            // Stripping keeps the case: 0x8A becomes 'a' and 0x80 becomes 'A'.
            strip[p[0]] = p[1];
            letter[p[0]] = true;
        }
        // 0xA7 is in neither table, so this line alone makes it a letter. The other four are
        // already set through kCasePairs.
        letter[0xA7] = letter[0xCE] = letter[0xCF] = letter[0xAE] = letter[0xBE] = true;
    }
};

// Built on the first call, so code that runs during static initialization can use the tables too.
static const MacTables &tables() {
    static const MacTables t;
    return t;
}

unsigned char kitMacUpper(unsigned char c) { return tables().upper[c]; }
unsigned char kitMacLower(unsigned char c) { return tables().lower[c]; }
unsigned char kitMacStripMark(unsigned char c) { return tables().strip[c]; }
bool kitMacIsLetter(unsigned char c) { return tables().letter[c]; }
bool kitMacIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The mark goes first because 0xF5 has a bare letter but no upper-case partner: stripping gives
// 'i' and then 'I', while the other order would end at 'i'.
static unsigned char fold(unsigned char c, bool caseSens, bool diacSens) {
    if (!diacSens) c = kitMacStripMark(c);
    if (!caseSens) c = kitMacUpper(c);
    return c;
}

// Orders by folded character code, not alphabetically: with diacSens set, marked letters come
// after all of A to Z. If one string begins the other, the shorter comes first.
int16_t RelString(ConstStr255Param a, ConstStr255Param b, Boolean caseSens, Boolean diacSens) {
    int n = a[0] < b[0] ? a[0] : b[0];
    for (int i = 1; i <= n; ++i) {
        unsigned char x = fold(a[i], caseSens, diacSens), y = fold(b[i], caseSens, diacSens);
        if (x != y) return x < y ? -1 : 1;
    }
    return a[0] == b[0] ? 0 : (a[0] < b[0] ? -1 : 1);
}

Boolean EqualString(ConstStr255Param a, ConstStr255Param b, Boolean caseSens, Boolean diacSens) {
    return a[0] == b[0] && RelString(a, b, caseSens, diacSens) == 0;
}

// Works in place and leaves the length byte alone. With diacSens false marks are removed as well,
// so 0x8E becomes 'E' instead of 0x83.
void UprString(Str255 s, Boolean diacSens) {
    for (int i = 1; i <= s[0]; ++i) s[i] = fold(s[i], false, diacSens);
}

void UpperString(Str255 s, Boolean diacSens) { UprString(s, diacSens); }

// Takes raw text without a length byte and keeps marks. A zero or negative len changes nothing.
void UpperText(Ptr p, int16_t len) {
    for (int i = 0; i < len; ++i) p[i] = (char)kitMacUpper((unsigned char)p[i]);
}

void LowerText(Ptr p, int16_t len) {
    for (int i = 0; i < len; ++i) p[i] = (char)kitMacLower((unsigned char)p[i]);
}

// Primary key: the bare upper-case letter, so "apple" and "Apple" tie.
static int primaryKey(unsigned char c) { return kitMacUpper(kitMacStripMark(c)); }

// Secondary key: bare letters before marked ones, then upper before lower.
static int secondaryKey(unsigned char c) {
    // The keys run from 0 to 3: 'E' is 0, 'e' is 1, 0x83 is 2 and 0x8E is 3.
    int marked = kitMacStripMark(c) != c ? 2 : 0;
    int lower = kitMacUpper(c) != c ? 1 : 0;
    return marked + lower;
}

// Compares by one key per character; when the common part ties, the shorter text comes first.
static int compareBy(const unsigned char *a, const unsigned char *b, int na, int nb, int (*key)(unsigned char)) {
    int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        int x = key(a[i]), y = key(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// The secondary key counts only when the whole texts tie on the primary one: "apple" against
// "Apple" ties first, then 1 against 0 puts "Apple" ahead. A result of 0 does not mean equal
// bytes, since 0x80 and 0x81 share both keys.
int16_t IUMagString(const void *aPtr, const void *bPtr, int16_t aLen, int16_t bLen) {
    const unsigned char *a = (const unsigned char *)aPtr, *b = (const unsigned char *)bPtr;
    int na = aLen < 0 ? 0 : aLen, nb = bLen < 0 ? 0 : bLen;
    int r = compareBy(a, b, na, nb, primaryKey);
    if (r == 0) r = compareBy(a, b, na, nb, secondaryKey);
    return (int16_t)r;
}

int16_t IUCompString(ConstStr255Param a, ConstStr255Param b) { return IUMagString(a + 1, b + 1, a[0], b[0]); }

// Exact byte comparison that returns 0 for a match and 1 otherwise, the reverse of EqualString.
int16_t IUMagIDString(const void *aPtr, const void *bPtr, int16_t aLen, int16_t bLen) {
    if (aLen != bLen) return 1;
    return aLen > 0 && memcmp(aPtr, bPtr, (size_t)aLen) != 0 ? 1 : 0;
}

int16_t IUEqualString(ConstStr255Param a, ConstStr255Param b) { return IUMagIDString(a + 1, b + 1, a[0], b[0]); }

// Every byte counts as a whole character, so the text and offset are not looked at.
int16_t CharByte(const void *textBuf, int16_t textOffset) { return smSingleByte; }

// The font number sits in the high word and the size in the low word, so (4 << 16) | 9 is
// 0x00040009. Other verbs give 0.
int32_t GetScript(int16_t script, int16_t verb) {
    // Monaco 9 for fixed-width text, Geneva 9 for small text.
    if (verb == smScriptMonoFondSize) return (4 << 16) | 9;
    if (verb == smScriptSmallFondSize) return (3 << 16) | 9;
    return 0;
}

int16_t FontToScript(int16_t fontNumber) { return smRoman; }
