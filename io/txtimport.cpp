// Delimited text import.
//
// The reader hands each field over in the field buffer; the importer writes
// it straight into the column's cell through the row writer. Plain decimal
// numbers are converted here exactly (a significand below 2^53 and a power
// of ten below 10^23 give a correctly rounded quotient or product); every
// other text goes through the program's number parser.
#include "io/txtimport.h"

#include <charconv>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/dates.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "io/obsio.h"
#include "io/textprefs.h"
#include "io/txtdesc.h"
#include "kit/file.h"
#include "kit/text.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"

enum : int32_t { kBufferSize = 6144, kFieldRoom = 3 * 256 + 16, kManyFields = 1000 };
enum : int32_t { kMaxNumber = 40, kMaxText = 255, kMaxName = 31, kSizeRows = 200 };

#define kManyA PSTR("QOB has detected more than 1000 columns based on the end of line delimters you chose.")
#define kManyB PSTR("If this doesn't sound right, you may cancel the import now, choose new delimiters and try again.")

static bool askManyColumns(void) { return alertGoAhead(kManyA, kManyB); }

// ---- numbers --------------------------------------------------------------

static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal number too long for the exact product or quotient below
// (17 significant digits, large exponents): the standard library's
// correctly rounded conversion, so that every double written with enough
// digits reads back as itself.
static int32_t longNumber(const unsigned char *s, int32_t n, bool neg, bool fraction, double *out) {
    double v = 0;
    std::from_chars_result r = std::from_chars((const char *)s, (const char *)s + n, v);
    if (r.ec != std::errc() || r.ptr != (const char *)s + n) return 0;
    *out = neg ? -v : v;
    return fraction ? 2 : 1;
}

// Any plain decimal number: as fastNumber, a digit at a time.
__attribute__((noinline)) static int32_t slowNumber(const unsigned char *s, int32_t n, double *out) {
    int32_t i = 0;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    const int32_t start = i;
    uint64_t m = 0;
    int32_t digits = 0, scale = 0;
    bool dot = false, any = false, tooLong = false;
    for (; i < n; i++) {
        unsigned char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (m == 0 && c == '0') {
                if (dot) scale++;
                continue;
            }
            if (++digits > 19) {
                tooLong = true;
                continue;
            }
            m = m * 10 + (uint64_t)(c - '0');
            if (dot) scale++;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (!any) return 0;
    int32_t exp = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        int32_t j = i + 1;
        bool eneg = false;
        if (j < n && (s[j] == '-' || s[j] == '+')) eneg = s[j++] == '-';
        if (j >= n) return 0;
        for (; j < n; j++) {
            if (s[j] < '0' || s[j] > '9' || exp > 1000) return 0;
            exp = exp * 10 + (s[j] - '0');
        }
        if (eneg) exp = -exp;
        i = n;
    }
    if (i != n) return 0;
    // Both operands are exact, so the one rounding is the correct one.
    int32_t p = exp - scale;
    if (tooLong || m >= (1ull << 53) || p < -22 || p > 22) return longNumber(s + start, n - start, neg, dot || exp < 0, out);
    double v = (double)m;
    if (p < 0) v /= kPow10[-p];
    else if (p > 0) v *= kPow10[p];
    *out = neg ? -v : v;
    return dot || exp < 0 ? 2 : 1;
}

// The run of decimal digits at the start of the 8 bytes in x (0 to 8), and
// its value in *v. A byte is a digit when its high nibble is 3 and adding 6
// leaves it so; a carry past a non-digit only spoils bytes after it.
static inline int32_t digitRun8(uint64_t x, uint64_t *v) {
    const uint64_t hi = 0xF0F0F0F0F0F0F0F0ull, threes = 0x3030303030303030ull;
    uint64_t w = ((x & hi) ^ threes) | (((x + 0x0606060606060606ull) & hi) ^ threes);
    uint64_t nz = (((w & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | w) & 0x8080808080808080ull;
    int32_t k = nz ? __builtin_ctzll(nz) >> 3 : 8;
    if (k == 0) {
        *v = 0;
        return 0;
    }
    // The digits to the top bytes, first digit lowest, then pairs, fours,
    // eights combined by multiplication.
    uint64_t d = (x - threes) << (8 * (8 - k));
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFull;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFull;
    d = (d * 10000 + (d >> 32)) & 0xFFFFFFFFull;
    *v = d;
    return k;
}

// The 8 bytes at p, those from the n-th on cleared (NUL is no digit).
static inline uint64_t textWord(const unsigned char *p, int32_t n) {
    uint64_t x;
    memcpy(&x, p, 8);
    uint64_t keep = n >= 8 ? ~0ull : n <= 0 ? 0 : ~(~0ull << (8 * n));
    return x & keep;
}

static const uint64_t kIntPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// 1 whole, 2 with a fraction, 0 when the text is not a plain decimal
// number this can convert exactly. The 8 bytes past the text must be
// readable (the field buffer has them); they are not looked at as text.
static inline __attribute__((always_inline)) int32_t fastNumber(const unsigned char *s, int32_t n, double *out) {
    int32_t i = 0;
    bool neg = false;
    if (n > 0 && (s[0] == '-' || s[0] == '+')) neg = s[i++] == '-';
    // The common number first: up to eight digits, a point, up to eight.
    uint64_t m, f = 0;
    int32_t a = digitRun8(textWord(s + i, n - i), &m);
    i += a;
    bool dot = i < n && s[i] == '.';
    if (a < 8 && dot) {
        int32_t b = digitRun8(textWord(s + i + 1, n - i - 1), &f);
        if (b < 8 && a + b > 0 && i + 1 + b == n) {
            double v = (double)(m * kIntPow10[b] + f) / (double)kIntPow10[b];
            *out = neg ? -v : v;
            return 2;
        }
    } else if (a > 0 && a < 8 && i == n) {
        double v = (double)m;
        *out = neg ? -v : v;
        return 1;
    }
    return slowNumber(s, n, out);
}

// numParseText's classes for a field, fast for plain numbers when the
// decimal point is '.' (`point`).
static inline int32_t parseField(const unsigned char *s, int32_t n, double *out, bool point) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    int32_t k = point ? fastNumber(s, n, out) : 0;
#else
    int32_t k = point ? slowNumber(s, n, out) : 0;
#endif
    if (k) return k;
    return numParseText(s, n, out);
}

// ---- what the import changed ------------------------------------------------

// What the import could not keep as the file has it, told once when it
// ends so that the user can import again otherwise: fields set missing
// (text in a numeric column, a number the table cannot hold such as an
// infinity), fields read as dates or times in a column that shows numbers,
// fields cut to 255 characters, extra fields of long lines, names cut or
// renamed, lines past the declared rows; and a double quote that the data
// never closes.
enum : int16_t { kFieldsList = 18456 };
enum : int32_t { kNamedColumns = 3 };
enum : int32_t { kTallyMissing = 0, kTallyDates = 1, kTallyCut = 2, kTallies = 3 };

struct Tally {
    int32_t count, firstRow, columns;
    int32_t named[kNamedColumns];
};

// The fields of a numeric column read as dates or times, and the date
// format of the widest of their texts.
struct ColumnDates {
    int32_t fields, firstRow;
    int16_t width;
    uint8_t code;
};

struct FieldLoss {
    Tally tally[kTallies];
    uint8_t *seen;  // per column a bit per tally, made at the first loss
    ColumnDates *dates;  // per column, made at the first date
    int32_t seenCount;
    int32_t row;                      // the row being read, -1 before the rows
    int32_t unclosedRow;              // -1: every quote closed
    int32_t longLines, firstLongRow;  // lines whose fields past the last column held text
    int32_t droppedLines, declaredRows;
};
static FieldLoss gLoss;

// Names of the heading line: kept over the rows' tallies.
struct NameLoss {
    int32_t cut, renamed;
};
static NameLoss gNames;

static void lossBegin(int32_t cols) {
    MEMFree(&gLoss.seen);
    MEMFree(&gLoss.dates);
    gLoss = {};
    gLoss.row = gLoss.unclosedRow = -1;
    gLoss.seenCount = cols;
}

// Texts that stand for a missing value: blanks, ".", the missing-value
// text, NA and NaN (both missing to R). Infinities read as missing text
// too, but they are values, which the table cannot hold.
__attribute__((noinline)) static bool missingText(const unsigned char *s, int32_t n) {
    Str255 t, missing;
    t[0] = (unsigned char)(n > 255 ? 255 : n);
    memcpy(t + 1, s, t[0]);
    if (pstrTrim(t) == 0) return true;
    numMissingText(missing);
    bool nan = t[0] == 3 && (t[1] | 0x20) == 'n' && (t[2] | 0x20) == 'a' && (t[3] | 0x20) == 'n';
    return nan || pstrEqual(t, PSTR(".")) || pstrEqual(t, PSTR("NA")) || (missing[0] && pstrEqual(t, missing));
}

static void tallyColumn(int32_t kind, int32_t col) {
    if (!gLoss.seen)
        gLoss.seen = (uint8_t *)MEMNewClear(gLoss.seenCount > 0 ? gLoss.seenCount : 1, PSTR("txtLostCols"));
    uint8_t bit = (uint8_t)(1 << kind);
    if (!gLoss.seen || col >= gLoss.seenCount || (gLoss.seen[col] & bit)) return;
    gLoss.seen[col] |= bit;
    Tally *k = &gLoss.tally[kind];
    if (k->columns < kNamedColumns) k->named[k->columns] = col;
    k->columns++;
}

__attribute__((noinline)) static void tallyField(int32_t kind, int32_t col, int32_t row) {
    if (gLoss.tally[kind].count++ == 0) gLoss.tally[kind].firstRow = row;
    tallyColumn(kind, col);
}

static void fieldLost(int32_t col, int32_t row) { tallyField(kTallyMissing, col, row); }

static void quotedName(SmdTable *t, int32_t col, StringPtr out) {
    out[0] = 0;
    pstrAppend(out, PSTR("\xD2"));  // “
    pstrAppend(out, smdVarName(smdGetVar(t, col)));
    pstrAppend(out, PSTR("\xD3"));  // ”
}

// The note's sentences, packed into the alert's four texts; a note too
// long for one alert goes on in another.
struct NoteText {
    Str255 part[4];
    int32_t used;
};

static void noteShow(NoteText *n) {
    if (n->used == 0 && n->part[0][0] == 0) return;
    alertNoteText(n->part[0], n->part[1], n->part[2], n->part[3]);
    *n = {};
}

static void notePut(NoteText *n, ConstStr255Param s) {
    if (!s[0]) return;
    if (n->part[n->used][0] + s[0] > 255) {
        if (++n->used == 4) noteShow(n);
    }
    pstrAppend(n->part[n->used], s);
}

// "% fields ... (the first in row ^R)" or its one-field form, with the
// columns when they are named.
static void putTally(NoteText *n, SmdTable *t, const Tally *k, int16_t many, bool columns) {
    if (k->count == 0) return;
    Str255 what, where;
    pstrGetIndStringMax(what, 256, kFieldsList, (int16_t)(k->count == 1 ? many + 1 : many));
    pstrReplaceParamLong(what, PSTR("%"), k->count);
    pstrReplaceParamLong(what, PSTR("^R"), k->firstRow + 1);
    notePut(n, what);
    if (!columns) return;
    int32_t shown = k->columns < kNamedColumns ? k->columns : kNamedColumns;
    if (shown == 0) return;
    pstrGetIndStringMax(where, 256, kFieldsList, (int16_t)(2 + shown + (k->columns > kNamedColumns)));
    static const unsigned char *const params[kNamedColumns] = {PSTR("^0"), PSTR("^1"), PSTR("^2")};
    for (int32_t i = 0; i < shown; i++) {
        Str255 name;
        quotedName(t, k->named[i], name);
        pstrReplaceParam(where, params[i], name);
    }
    pstrReplaceParamLong(where, PSTR("%"), k->columns - kNamedColumns);
    notePut(n, where);
}

static void putCount(NoteText *n, int32_t count, int16_t many) {
    if (count == 0) return;
    Str255 s;
    pstrGetIndStringMax(s, 256, kFieldsList, (int16_t)(count == 1 ? many + 1 : many));
    pstrReplaceParamLong(s, PSTR("%"), count);
    pstrReplaceParamLong(s, PSTR("^N"), gLoss.declaredRows);
    notePut(n, s);
}

static void noteLoss(SmdTable *t) {
    if (gLoss.unclosedRow >= 0) {
        Str255 s;
        pstrGetIndStringMax(s, 256, kFieldsList, 7);
        pstrReplaceParamLong(s, PSTR("^R"), gLoss.unclosedRow + 1);
        alertNoteText(s, PSTR(""), PSTR(""), PSTR(""));
    }
    NoteText n = {};
    putTally(&n, t, &gLoss.tally[kTallyMissing], 1, true);
    if (gLoss.longLines) {
        Str255 s;
        pstrGetIndStringMax(s, 256, kFieldsList, gLoss.longLines == 1 ? 10 : 9);
        pstrReplaceParamLong(s, PSTR("%"), gLoss.longLines);
        pstrReplaceParamLong(s, PSTR("^R"), gLoss.firstLongRow + 1);
        notePut(&n, s);
    }
    putTally(&n, t, &gLoss.tally[kTallyDates], 11, true);
    putTally(&n, t, &gLoss.tally[kTallyCut], 13, true);
    putCount(&n, gNames.cut, 15);
    putCount(&n, gNames.renamed, 17);
    putCount(&n, gLoss.droppedLines, 19);
    bool texts = gLoss.tally[kTallyMissing].count || gLoss.longLines || gLoss.tally[kTallyDates].count ||
                 gLoss.tally[kTallyCut].count;
    if (texts) {
        Str255 how;
        pstrGetIndStringMax(how, 256, kFieldsList, 8);
        notePut(&n, how);
    }
    noteShow(&n);
}

// ---- dates in numeric columns ---------------------------------------------------

// The date format a date text asks for, and the width that shows it whole.
static int32_t dateCodeOf(const unsigned char *s, int32_t n, int32_t *width) {
    int32_t colons = 0;
    bool date = false;
    for (int32_t i = 0; i < n; i++) {
        if (s[i] == ':') colons++;
        else if (s[i] == '/' || s[i] == '-' || ((s[i] | 0x20) >= 'a' && (s[i] | 0x20) <= 'z')) date = true;
    }
    int32_t code = colons && date ? (colons >= 2 ? 106 : 105) : dateFormatForWidth(n);
    *width = n > dateWidthForFormat(code) ? n : dateWidthForFormat(code);
    if (*width > 255) *width = 255;
    return code;
}

static bool isDateFormat(int32_t code) { return code >= numCodeDateFirst && code <= numCodeDateLast; }

// One field of a numeric column read as a date: counted, and its format
// kept when it is the widest so far (one with the time wins).
__attribute__((noinline)) static void dateRead(int32_t col, int32_t row, const unsigned char *s, int32_t n) {
    if (!gLoss.dates)
        gLoss.dates = (ColumnDates *)MEMNewClear((gLoss.seenCount > 0 ? gLoss.seenCount : 1) * (int32_t)sizeof(ColumnDates),
                                                 PSTR("txtDateCols"));
    if (!gLoss.dates || col >= gLoss.seenCount) return;
    ColumnDates *d = &gLoss.dates[col];
    if (d->fields++ == 0) d->firstRow = row;
    int32_t width, code = dateCodeOf(s, n, &width);
    bool time = code == 105 || code == 106, hadTime = d->code == 105 || d->code == 106;
    if (d->code == 0 || (time && !hadTime) || (time == hadTime && width > d->width)) {
        d->code = (uint8_t)code;
        d->width = (int16_t)width;
    }
}

static int32_t presentCells(SmdTable *t, SmdVar *v) {
    int32_t n = 0;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        double d;
        smdVarValue(t, v, r, &d);
        n += !numIsMissing(d);
    }
    return n;
}

// A numeric column whose every value was a date shows dates; dates in a
// column that shows numbers are counted for the note.
static void settleDates(SmdTable *t) {
    if (!gLoss.dates) return;
    Tally *k = &gLoss.tally[kTallyDates];
    for (int32_t c = 0; c < gLoss.seenCount && c < smdGetColCount(t); c++) {
        const ColumnDates *d = &gLoss.dates[c];
        SmdVar *v = smdGetVar(t, c);
        if (d->fields == 0 || smdVarType(v) != smdNumeric || isDateFormat(smdVarDecimals(v))) continue;
        if (presentCells(t, v) == d->fields) {
            v->decimals = d->code;
            if (v->fieldWidth < d->width) v->fieldWidth = (uint8_t)d->width;
            continue;
        }
        if (k->count == 0 || d->firstRow < k->firstRow) k->firstRow = d->firstRow;
        k->count += d->fields;
        tallyColumn(kTallyDates, c);
    }
}

// ---- the file's characters ----------------------------------------------------

// A file beginning with the UTF-8 byte-order mark, or mostly valid UTF-8 and
// holding more than ASCII, is UTF-8, its few bytes that are no UTF-8 read
// as Windows-1252 (and counted for a note); any other file holding more than ASCII is Windows-1252,
// what a Windows user's other programs write. Either is converted field by
// field to the program's character set as it is read. Multi-byte sequences
// and the upper half hold no byte below 0x80, so they never split a field
// or a line; plain ASCII is read as it is. A file beginning with a UTF-16
// byte-order mark is converted to UTF-8 whole before it is read.
enum : int32_t { kCharsAscii = 0, kCharsUtf8 = 1, kCharsUtf8Bom = 2, kCharsAnsi = 3, kCharsUtf16Le = 4, kCharsUtf16Be = 5 };
enum : int16_t { kCharsList = 18455 };
static const unsigned char kNoEquivalent = '?';

struct FileChars {
    int32_t kind;
    int32_t replaced;
    int32_t notUtf8;  // bytes of a UTF-8 file read as Windows-1252
};
static FileChars gChars;

static bool isUtf8(int32_t kind) { return kind == kCharsUtf8 || kind == kCharsUtf8Bom; }

// The length of the UTF-8 sequence a byte begins, 0 when it begins none.
static int32_t utf8Length(unsigned char c) {
    return c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

// Which of the kinds above the whole file is; the file position is left
// anywhere. A read error leaves the bytes as they are.
static int32_t fileCharsKind(int16_t refNum) {
    if (SetFPos(refNum, fsFromStart, 0)) return kCharsAscii;
    static unsigned char block[65536];
    int32_t need = 0;
    int64_t sequences = 0, bad = 0;
    bool first = true;
    for (;;) {
        int32_t n = (int32_t)sizeof block;
        OSErr e = FSRead(refNum, &n, block);
        if (e && e != eofErr) return kCharsAscii;
        if (first && n >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) return kCharsUtf8Bom;
        if (first && n >= 2 && block[0] == 0xFF && block[1] == 0xFE) return kCharsUtf16Le;
        if (first && n >= 2 && block[0] == 0xFE && block[1] == 0xFF) return kCharsUtf16Be;
        first = false;
        for (int32_t i = 0; i < n; i++) {
            // Plain ASCII, the bulk of most files, eight bytes at a time.
            uint64_t word;
            while (!need && i + 8 <= n && (std::memcpy(&word, block + i, 8), (word & 0x8080808080808080ull) == 0))
                i += 8;
            if (i == n) break;
            unsigned char c = block[i];
            if (need) {
                if ((c & 0xC0) == 0x80) {
                    sequences += --need == 0;
                    continue;
                }
                bad++;  // a cut sequence: its lead byte; c begins anew
                need = 0;
            }
            int32_t len = utf8Length(c);
            if (len == 0) bad++;
            else need = len - 1;
        }
        if (e == eofErr || n == 0) break;
    }
    if (need) bad++;
    // A Windows-1252 text makes a valid sequence now and then (an upper-case
    // letter before a sign); UTF-8 makes a stray byte only where another
    // program's text was pasted in. Twice as many sequences as bytes that
    // fit none tell which this is.
    if (sequences == 0) return bad ? kCharsAnsi : kCharsAscii;
    return sequences >= 2 * bad ? kCharsUtf8 : kCharsAnsi;
}

// The program's code of a Unicode character, or -1 when it has none.
static int32_t programCode(uint32_t u) {
    if (u < 0x80) return (int32_t)u;
    static uint32_t table[128];
    static bool made;
    if (!made) {
        for (int32_t c = 0; c < 128; c++) table[c] = ASI_MacRomanToUnicode((uint8_t)(0x80 + c));
        made = true;
    }
    for (int32_t c = 0; c < 128; c++)
        if (table[c] == u) return 0x80 + c;
    return -1;
}

// Windows-1252's upper half in Unicode (0 where the code page has none).
static const uint16_t kAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The program's code of a Windows-1252 byte of the upper half, -1 for none.
static int16_t ansiCode(unsigned char c) {
    static int16_t table[128];
    static bool made;
    if (!made) {
        for (int32_t b = 0x80; b < 0x100; b++) {
            uint32_t u = b < 0xA0 ? kAnsiHigh[b - 0x80] : (uint32_t)b;
            table[b - 0x80] = (int16_t)(u ? programCode(u) : -1);
        }
        made = true;
    }
    return table[c - 0x80];
}

// UTF-8 converted in place; characters without an equivalent become the
// mark, and a byte that is no UTF-8 is read as Windows-1252. A sequence
// that the field's maximum cut (`cut`) at its end becomes the mark.
static int32_t fromUtf8(unsigned char *f, int32_t n, bool cut) {
    int32_t out = 0;
    for (int32_t i = 0; i < n;) {
        unsigned char c = f[i];
        if (c < 0x80) {
            f[out++] = c;
            i++;
            continue;
        }
        int32_t len = utf8Length(c);
        uint32_t u = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        int32_t k = 1;
        while (k < len && i + k < n && (f[i + k] & 0xC0) == 0x80) u = u << 6 | (f[i + k++] & 0x3F);
        int32_t code;
        if (len > 1 && k == len) {
            code = programCode(u);
        } else if (cut && len > 1 && i + k == n) {
            code = -1;
        } else {
            gChars.notUtf8++;
            code = ansiCode(c);
            k = 1;
        }
        if (code < 0) {
            gChars.replaced++;
            code = kNoEquivalent;
        }
        f[out++] = (unsigned char)code;
        i += k;
    }
    return out;
}

// Windows-1252 converted in place, a byte for a byte; what the program
// lacks becomes the mark.
static void fromAnsi(unsigned char *f, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        if (f[i] < 0x80) continue;
        int16_t code = ansiCode(f[i]);
        if (code < 0) {
            gChars.replaced++;
            code = kNoEquivalent;
        }
        f[i] = (unsigned char)code;
    }
}

int32_t txtImpFileText(unsigned char *s, int32_t n) {
    if (n <= 0) return n;
    if (isUtf8(gChars.kind)) return fromUtf8(s, n, false);
    if (gChars.kind == kCharsAnsi) fromAnsi(s, n);
    return n;
}

// txtReadField, converting the field to the program's characters: in a
// UTF-8 file its maximum counts characters, each of up to three bytes there.
static inline int32_t readField(TextReader *r, Boolean strip) {
    if (!isUtf8(gChars.kind)) {
        int32_t k = txtReadField(r, strip);
        if (__builtin_expect(k == 2, 0) && gLoss.unclosedRow < 0 && gLoss.row >= 0) gLoss.unclosedRow = gLoss.row;
        if (gChars.kind == kCharsAnsi && k >= 0) fromAnsi(r->field, r->fieldLength);
        return k;
    }
    int32_t max = r->fieldMax;
    r->fieldMax = 3 * max;
    int32_t k = txtReadField(r, strip);
    r->fieldMax = max;
    if (k == 2 && gLoss.unclosedRow < 0 && gLoss.row >= 0) gLoss.unclosedRow = gLoss.row;
    if (k >= 0 && r->fieldLength) {
        int32_t n = fromUtf8(r->field, r->fieldLength, r->fieldLength >= 3 * max);
        r->fieldLength = n < max ? n : max;
    }
    return k;
}

static void noteReplaced(void) {
    Str255 s, bytes, mark = {1, kNoEquivalent};
    s[0] = bytes[0] = 0;
    if (gChars.replaced) {
        pstrGetIndStringMax(s, 256, kCharsList, gChars.replaced == 1 ? 2 : 1);
        pstrReplaceParamLong(s, PSTR("%"), gChars.replaced);
        pstrReplaceParam(s, PSTR("^M"), mark);
    }
    if (gChars.notUtf8) {
        pstrGetIndStringMax(bytes, 256, kCharsList, gChars.notUtf8 == 1 ? 6 : 5);
        pstrReplaceParamLong(bytes, PSTR("%"), gChars.notUtf8);
    }
    if (s[0] || bytes[0]) alertNoteText(bytes, s, PSTR(""), PSTR(""));
}

// One character as UTF-8 at out + *used.
static void putUtf8(unsigned char *out, int32_t *used, uint32_t u) {
    int32_t n = *used;
    if (u < 0x80) {
        out[n++] = (unsigned char)u;
    } else if (u < 0x800) {
        out[n++] = (unsigned char)(0xC0 | u >> 6);
        out[n++] = (unsigned char)(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out[n++] = (unsigned char)(0xE0 | u >> 12);
        out[n++] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
        out[n++] = (unsigned char)(0x80 | (u & 0x3F));
    } else {
        out[n++] = (unsigned char)(0xF0 | u >> 18);
        out[n++] = (unsigned char)(0x80 | ((u >> 12) & 0x3F));
        out[n++] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
        out[n++] = (unsigned char)(0x80 | (u & 0x3F));
    }
    *used = n;
}

// A UTF-16 file, past its byte-order mark, as UTF-8 in one block that the
// reader takes as the whole data; null after the alert of a read error or
// of too little memory. A unit that is no character (a lone surrogate, an
// odd last byte) becomes U+FFFD, which the program lacks.
static unsigned char *utf16Text(int16_t refNum, bool big, int32_t *length, const FileSpecRec *rec) {
    int32_t eof = 0;
    OSErr err = GetEOF(refNum, &eof);
    if (!err) err = SetFPos(refNum, fsFromStart, 2);
    if (err) {
        alertFileError(err, txtReadMessage, rec->vRefNum, rec->fileName);
        return nullptr;
    }
    // Each unit gives at most three bytes, a pair of them four.
    int32_t left = eof - 2;
    int64_t room = ((int64_t)left + 1) / 2 * 3 + 16;
    if (room > INT32_MAX / 2) {
        alertNoMemory();
        return nullptr;
    }
    unsigned char *out = (unsigned char *)MEMNewAlert((int32_t)room, PSTR("txtUtf16"));
    if (!out) return nullptr;
    static unsigned char block[65536];
    int32_t used = 0, odd = -1;  // odd: the first byte of a unit, -1 none
    uint32_t high = 0;           // a high surrogate waiting for its low one
    while (left > 0) {
        int32_t n = left < (int32_t)sizeof block ? left : (int32_t)sizeof block;
        err = FSRead(refNum, &n, block);
        if (err && err != eofErr) {
            alertFileError(err, txtReadMessage, rec->vRefNum, rec->fileName);
            MEMFree(&out);
            return nullptr;
        }
        left = err == eofErr || n == 0 ? 0 : left - n;
        for (int32_t at = 0; at < n; at++) {
            if (odd < 0) {
                odd = block[at];
                continue;
            }
            uint32_t unit = big ? (uint32_t)odd << 8 | block[at] : (uint32_t)block[at] << 8 | (uint32_t)odd;
            odd = -1;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (high) putUtf8(out, &used, 0xFFFD);
                high = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                putUtf8(out, &used, high ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
                high = 0;
            } else {
                if (high) putUtf8(out, &used, 0xFFFD);
                high = 0;
                putUtf8(out, &used, unit);
            }
        }
    }
    if (high) putUtf8(out, &used, 0xFFFD);
    if (odd >= 0) putUtf8(out, &used, 0xFFFD);
    *length = used;
    return out;
}

// ---- the import -------------------------------------------------------------

struct TxtImport {
    TextReader r;
    unsigned char buffer[kBufferSize];
    unsigned char field[kFieldRoom];
};

static void setField(TextReader *r, int32_t max) {
    r->fieldMax = max;
    r->fieldLength = 0;
}

// Adds an unnamed, untyped column; null when it cannot be made.
static SmdVar *newColumn(SmdTable *t, ConstStr255Param name) {
    SmdVar *v = smdVarNew(t, name, 0, smdCharacter, 2, 0);
    if (!v) return nullptr;
    if (smdAddVar(t, v, -1) < 0) {
        smdVarDispose(v);
        if (smdGetColCount(t) >= txtImpMostColumns) alertIndString(4253, 17);
        return nullptr;
    }
    v->dataType = 0;
    v->modelType = -1;
    v->fieldWidth = 0;
    v->decimals = 0;
    return v;
}

Boolean txtImpReadHeadings(SmdTable *t, TextReader *r, Boolean strip) {
    for (int32_t n = 0;; n++) {
        if (n == kManyFields - 1 && !askManyColumns()) return 0;
        setField(r, kMaxName + 1);
        if (readField(r, strip) < 0) return 0;
        Str255 name;
        int32_t len = r->fieldLength;
        if (len > kMaxName) {
            gNames.cut++;
            len = kMaxName;
        }
        name[0] = (unsigned char)len;
        memcpy(name + 1, r->field, (size_t)len);
        SmdVar *v = newColumn(t, name);
        if (!v) return 0;
        if (!pstrEqual(smdVarName(v), name)) gNames.renamed++;
        if (r->lineEnded) return 1;
    }
}

// The type a field of the first data line gives an untyped column: an
// empty field, a date or any other text make it character, a number or the
// missing-value text numeric.
static void typeFromField(SmdVar *v, const unsigned char *s, int32_t n) {
    if (v->dataType == 0) {
        double d;
        int32_t k = n ? parseField(s, n, &d, numDecimalPoint() == '.') : 0;
        v->dataType = (k == 1 || k == 2 || k == -1) ? smdNumeric : smdCharacter;
    }
    if (v->dataType == smdCharacter && v->fieldWidth == 0) v->fieldWidth = (uint8_t)(n > 255 ? 255 : n);
}

// Gives the column its cell width and storage for rows rows; false when
// memory runs out.
static bool sizeColumn(SmdTable *t, SmdVar *v, int32_t rows) {
    if (v->dataType == 0) v->dataType = smdCharacter;
    switch (v->dataType) {
        case smdNumeric:
            v->cellWidth = 8;
            if (v->modelType < 0) v->modelType = 0;
            if (v->fieldWidth == 0) {
                v->fieldWidth = 10;
                v->decimals = 99;
            }
            break;
        case smdCharacter:
            if (v->fieldWidth == 0) v->fieldWidth = 10;
            v->decimals = 0;
            v->cellWidth = (int16_t)(v->fieldWidth + 1);
            if (v->modelType <= 0) v->modelType = 2;
            break;
        default:
            v->dataType = smdRowState;
            v->cellWidth = 2;
            v->modelType = 3;
            if (v->fieldWidth == 0) v->fieldWidth = 8;
            v->decimals = 0;
            v->role = smdRoleRowState;
            break;
    }
    int64_t size = (int64_t)v->cellWidth * rows;
    if (size > INT32_MAX) return false;
    if (!v->data) {
        v->data = NewHandle((Size)size);
        if (!v->data) return false;
        smdFillMissing(*v->data, rows, smdVarStorage(v), v->cellWidth);
        return true;
    }
    if (GetHandleSize(v->data) != size) {
        SetHandleSize(v->data, (Size)size);
        if (MemError()) return false;
        smdFillMissing(*v->data, rows, smdVarStorage(v), v->cellWidth);
    }
    return true;
}

struct ReadMark {
    int32_t fpos;  // file offset of the next unread byte
    int32_t filePos;
    int32_t bytesLeft;
    unsigned char *current;
    uint8_t atEof;
};

static void markPosition(TextReader *r, ReadMark *m) {
    m->fpos = r->filePos - r->bytesLeft;
    m->filePos = r->filePos;
    m->bytesLeft = r->bytesLeft;
    m->current = r->current;
    m->atEof = r->atEof;
}

static bool backToMark(TextReader *r, const ReadMark *m) {
    r->scanAt = nullptr;
    r->scanBits = 0;
    if (r->filePos == m->filePos) {
        r->current = m->current;
        r->bytesLeft = m->bytesLeft;
        r->atEof = m->atEof;
        return true;
    }
    if (SetFPos(r->refNum, fsFromStart, m->fpos)) return false;
    r->filePos = m->fpos;
    r->atEof = 0;
    r->bytesLeft = 0;
    return txtFillBuffer(r) >= 0;
}

int32_t txtImpTypeColumns(SmdTable *t, TextReader *r, int32_t declaredRows, Boolean strip, TxtImpReadProc proc,
                          void *arg) {
    ReadMark mark = {};
    if (proc) proc(r, 1, arg);
    else markPosition(r, &mark);
    int32_t had = smdGetColCount(t);
    for (int32_t i = 0;; i++) {
        if (i == kManyFields - 1 && !askManyColumns()) return 0;
        setField(r, kMaxText);
        if (readField(r, strip) < 0) return 0;
        SmdVar *v = smdGetVar(t, i);
        if (!v && !(v = newColumn(t, nullptr))) return 0;
        typeFromField(v, r->field, r->fieldLength);
        if (r->lineEnded || (had > 0 && i + 1 >= had)) break;
    }
    if (smdGetColCount(t) == 0) {
        alertIndString(4253, 6);
        return 0;
    }
    int64_t lineBytes = (int64_t)(r->filePos - r->bytesLeft) - mark.fpos;
    if (!r->lineEnded && txtSkipLine(r) < 0) return 0;
    int32_t rows = declaredRows > 0 ? declaredRows : kSizeRows;
    int32_t eof = 0;
    if (!proc && declaredRows <= 0 && GetEOF(r->refNum, &eof) == noErr) {
        // Sized once for as many lines as the file holds of the first one's
        // length, so that a long file is not copied at every growth.
        int64_t guess = lineBytes > 0 ? (int64_t)eof / lineBytes + (int64_t)eof / lineBytes / 16 + 1 : 0;
        if (guess > (int64_t)eof / 2 + 1) guess = (int64_t)eof / 2 + 1;
        if (guess > rows && guess < 50000000) rows = (int32_t)guess;
    }
    // A declared count is only sized for as far as the file could hold it.
    if (!proc && rows > kSizeRows && GetEOF(r->refNum, &eof) == noErr && rows > eof / 2 + 1)
        rows = eof / 2 + 1 > kSizeRows ? eof / 2 + 1 : kSizeRows;
    if (proc && rows > 100000) rows = 100000;
    for (int32_t i = 0; i < smdGetColCount(t); i++) {
        if (!sizeColumn(t, smdGetVar(t, i), rows)) {
            // Columns not yet sized go; the table keeps what it can hold.
            while (smdGetColCount(t) > i) {
                SmdVar *v = smdGetVar(t, smdGetColCount(t) - 1);
                t->vars[--t->colCount] = nullptr;
                smdVarDispose(v);
            }
            alertNoMemory();
            return 0;
        }
    }
    if (proc) {
        if (proc(r, 2, arg)) return 0;
    } else if (!backToMark(r, &mark)) {
        return 0;
    }
    if (!MEMGrow(&t->rowStates, t->rowStates ? (t->rowCapacity > 0 ? t->rowCapacity : 0) : 0, rows, 2,
                 PSTR("resizedRowcodes")))
        return 0;
    t->rowCapacity = rows;
    return declaredRows > 0 ? declaredRows : -1;
}

// A date text longer than the column's width: the column shows dates in
// the format of that width, or with their time when the text has one, and
// is as wide as the format's longest text so no date is cut.
static void widenForDate(SmdVar *v, const unsigned char *s, int32_t n) {
    int32_t width, code = dateCodeOf(s, n, &width);
    bool hadTime = v->decimals == 105 || v->decimals == 106;
    if (hadTime && code != 105 && code != 106) code = v->decimals;
    if (width < dateWidthForFormat(code)) width = dateWidthForFormat(code);
    v->fieldWidth = (uint8_t)(width > 255 ? 255 : width);
    v->decimals = (uint8_t)code;
}

// One field into its cell; false to end the import.
static inline bool storeField(SmdTable *t, ObsIOPtr w, int32_t col, TextReader *r, bool point) {
    SmdVar *v = w->vars[col];
    uint8_t *cell = w->cells[col];
    const unsigned char *s = r->field;
    int32_t n = r->fieldLength;
    if (v->dataType == smdNumeric) {
        double d;
        // A number longer than any field holds is no number it could read.
        int32_t k = n > kMaxText ? 0 : n ? parseField(s, n, &d, point) : -1;
        // A date keeps its value whatever its length; only a longer text
        // also widens the column and gives it a date format.
        if (k == 3) {
            dateRead(col, w->row, s, n);
            if (n > v->fieldWidth) widenForDate(v, s, n);
        } else if (k != 1 && k != 2) {
            d = numMissingValue();
            if (n && !missingText(s, n)) fieldLost(col, w->row);
        } else if (__builtin_expect(numIsMissing(d), 0)) {
            fieldLost(col, w->row);  // beyond the doubles: no value a cell holds
        }
        memcpy(cell, &d, 8);
    } else if (v->dataType == smdCharacter) {
        if (__builtin_expect(n > kMaxText, 0)) {
            tallyField(kTallyCut, col, w->row);
            n = kMaxText;
        }
        if (n > v->fieldWidth) {
            if (!smdVarSetCellWidth(t, v, n + 1, nullptr)) return false;
            v->fieldWidth = (uint8_t)n;
            obsIOReaim(w, col);
            cell = w->cells[col];
        }
        cell[0] = (uint8_t)n;
        memcpy(cell + 1, s, (size_t)n);
    } else {
        double d;
        if (n && numParseText(s, n, &d) == 1 && d >= -32768 && d <= 65535) {
            uint16_t st = (uint16_t)(int32_t)d;
            memcpy(cell, &st, 2);
        } else if (n) {
            fieldLost(col, w->row);
        }
    }
    return true;
}

// The rest of a line past the last column, up to its end of line (which
// txtSkipLine takes); *text set when it holds more than white space and
// delimiters.
static int32_t skipRest(TextReader *r, bool *text) {
    const unsigned char *o = r->options;
    int32_t delims = o[0] > 4 ? 4 : o[0], eols = o[6] > 5 ? 5 : o[6];
    for (;;) {
        if (r->bytesLeft <= 0) {
            int32_t n = txtFillBuffer(r);
            if (n <= 0) return n < 0 ? n : txtSkipLine(r);
        }
        unsigned char c = *r->current;
        for (int32_t i = 0; i < eols; i++)
            if (c == o[7 + i]) return txtSkipLine(r);
        bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
        for (int32_t i = 0; i < delims; i++) space = space || c == o[2 + i];
        if (!space) *text = true;
        r->current++;
        r->bytesLeft--;
    }
}

// Reads one line into row r; 1 read, 0 failed.
static int32_t readLine(SmdTable *t, ObsIOPtr w, TextReader *r, Boolean strip, bool point) {
    r->lineEnded = 0;
    for (int32_t col = 0; col < w->count; col++) {
        // A number's text is read whole: cut at 40 characters, a longer
        // one would read as another number.
        // One character past the most a cell keeps tells a field cut.
        setField(r, w->vars[col]->dataType == smdRowState ? kMaxNumber : kMaxText + 1);
        if (readField(r, strip) < 0) return 0;
        if (!w->cells[col]) return 0;
        if (!storeField(t, w, col, r, point)) return 0;
        if (r->lineEnded) return 1;
    }
    bool text = false;
    if (strip) {
        // Quotes may hold line ends: the rest of the line goes field by field.
        while (!r->lineEnded) {
            setField(r, 1);
            if (readField(r, strip) < 0) return 0;
            text = text || r->fieldLength > 0;
        }
    } else if (skipRest(r, &text) < 0) {
        return 0;
    }
    if (text && gLoss.longLines++ == 0) gLoss.firstLongRow = w->row;
    return 1;
}

static bool moreText(TextReader *r) {
    if (r->bytesLeft > 0) return true;
    return txtFillBuffer(r) > 0;
}

static void keepLineStartDelimiters(TextReader *r);

static SmdTable *makeTable(FileSpecRec *rec, TextReader *r, int32_t *declared, Boolean strip) {
    SmdTable *t = nullptr;
    *declared = 0;
    if (rec->kind & txtOptHeader) {
        *declared = txtImpReadDescription(&t, r);
        if (*declared < 0) return nullptr;
        keepLineStartDelimiters(r);
        return t;
    }
    t = smdNew(0, 0);
    if (!t) return nullptr;
    if ((rec->kind & txtOptNames) && !txtImpReadHeadings(t, r, strip)) {
        smdDispose(t);
        return nullptr;
    }
    return t;
}

// The lines left past the declared rows, counted for the note; a read
// error returns it.
static int32_t countDropped(TextReader *r) {
    for (;;) {
        int32_t k = txtSkipToData(r);
        if (k <= 0) return k;
        gLoss.droppedLines++;
        if ((k = txtSkipLine(r)) < 0) return k;
    }
}

// Rows read into the table: the count, or -1 after a failure.
static int32_t readRows(SmdTable *t, FileSpecRec *rec, TextReader *r, int32_t rows, Boolean strip) {
    ObsIOPtr w = nullptr;
    if (!obsIOOpen(t, nullptr, 0, &w)) return -1;
    ProgressRec *progress = nullptr;
    int32_t eof = 0;
    if (r->readProc == nullptr) GetEOF(r->refNum, &eof);
    progressOpen(&progress, PSTR("Importing text file..."), eof);
    int32_t count = 0;
    bool failed = false, point = numDecimalPoint() == '.';
    for (;;) {
        gLoss.row = w->row;
        if (!readLine(t, w, r, strip, point)) {
            failed = true;
            break;
        }
        count++;
        if (rows > 0 && count >= rows) {
            if (countDropped(r) < 0) failed = true;
            break;
        }
        if (!moreText(r)) break;
        if (!obsIONextRow(w)) {
            alertNoMemory();
            failed = true;
            break;
        }
        if (count % 50 == 0 && progressUpdate(progress, r->filePos, nullptr)) {
            // Cancelled: the rows read stay, the new empty one does not.
            w->row--;
            t->rowCount = count;
            break;
        }
    }
    progressClose(&progress);
    obsIOClose(&w);
    if (!failed && t->rowCount > count) t->rowCount = count;
    return failed ? -1 : count;
}

// Skipping to the data skips tabs too; a field delimiter that begins the
// first line ends an empty first field, which must stay or the line's
// values would move one column left.
static void keepLeadingDelimiters(TextReader *r) {
    const unsigned char *o = r->options;
    int32_t n = o[0] > 4 ? 4 : o[0];
    while (r->current > r->buffer) {
        unsigned char c = r->current[-1];
        bool delimiter = false;
        for (int32_t i = 0; i < n; i++) delimiter = delimiter || (c == o[2 + i] && c != ' ');
        if (!delimiter) break;
        r->current--;
        r->bytesLeft++;
    }
}

// The header's last word is read looking past it for an "=" over blanks,
// tabs and line ends; delimiters that begin the first data line are given
// back, as at the start of a file. Those after a word on its own line stay
// read.
static void keepLineStartDelimiters(TextReader *r) {
    unsigned char *at = r->current;
    int32_t left = r->bytesLeft;
    keepLeadingDelimiters(r);
    if (r->current == at) return;
    unsigned char before = r->current > r->buffer ? r->current[-1] : '\r';
    if (before != '\r' && before != '\n') {
        r->current = at;
        r->bytesLeft = left;
    }
}

SmdTable *txtImpReadFile(FileSpecRec *rec, int16_t refNum, TxtImpReadProc proc, void *arg) {
    TxtImport *imp = (TxtImport *)MEMNewClearAlert((int32_t)sizeof(TxtImport), PSTR("txtImport"));
    if (!imp) return nullptr;
    TextReader *r = &imp->r;
    Boolean strip = (rec->kind & txtOptStrip) != 0;
    uint8_t defaults[txtInfoSize];
    SmdTable *t = nullptr;
    unsigned char *wide = nullptr;  // a UTF-16 file's text
    bool prepared = false;
    if (!proc) {
        if (!rec->options) txtImpInfoFromRecord(txtImpGetPrefs(), defaults);
        r->refNum = refNum;
        r->vRefNum = rec->vRefNum;
        pstrCopyMax(rec->fileName, r->fileName, 63);
        r->options = rec->options ? (const unsigned char *)rec->options : defaults;
        r->buffer = imp->buffer;
        r->bufferSize = kBufferSize;
        r->field = imp->field;
        int32_t kind = fileCharsKind(refNum);
        gChars = {kind, 0, 0};
        OSErr err = SetFPos(refNum, fsFromStart, 0);
        if (err) {
            alertFileError(err, txtReadMessage, rec->vRefNum, rec->fileName);
            MEMFree(&imp);
            return nullptr;
        }
        if (kind == kCharsUtf16Le || kind == kCharsUtf16Be) {
            // The whole text in the buffer: the reader never reads the file.
            int32_t length = 0;
            wide = utf16Text(refNum, kind == kCharsUtf16Be, &length, rec);
            if (!wide) {
                MEMFree(&imp);
                return nullptr;
            }
            gChars.kind = kCharsUtf8;
            r->buffer = r->current = wide;
            r->bufferSize = r->bytesLeft = r->filePos = length;
            r->atEof = 1;
        }
        int32_t k = txtSkipToData(r);
        if (k > 0) keepLeadingDelimiters(r);
        if (k > 0 && kind == kCharsUtf8Bom && r->bytesLeft >= 3 && r->current[0] == 0xEF) {
            r->current += 3;
            r->bytesLeft -= 3;
            k = txtSkipToData(r);
            if (k > 0) keepLeadingDelimiters(r);
        }
        if (k <= 0) {
            if (k == 0) alertIndString(4253, 6);
            MEMFree(&wide);
            MEMFree(&imp);
            return nullptr;
        }
    } else {
        gChars = {kCharsAscii, 0, 0};
        r->field = imp->field;
        if (proc(r, 0, arg)) {
            MEMFree(&imp);
            return nullptr;
        }
        prepared = true;
    }
    sbSetText(PSTR("Import"));
    lossBegin(0);
    gNames = {};
    int32_t declared = 0, rows = 0, count = -1;
    t = makeTable(rec, r, &declared, strip);
    if (t) {
        // The lines read for the types are read again for the rows.
        FileChars chars = gChars;
        rows = txtImpTypeColumns(t, r, declared, strip, proc, arg);
        gChars = chars;
    }
    if (t && rows != 0) {
        lossBegin(smdGetColCount(t));
        gLoss.declaredRows = rows > 0 ? rows : 0;
        count = readRows(t, rec, r, rows, strip);
    }
    if (prepared) proc(r, -1, arg);
    if (count > 0) {
        settleDates(t);
        noteReplaced();
        noteLoss(t);
    }
    lossBegin(0);
    gNames = {};
    gChars = {kCharsAscii, 0, 0};
    if (count <= 0) {
        smdDispose(t);
        t = nullptr;
    } else {
        Str255 name;
        const unsigned char *described = (rec->kind & txtOptHeader) ? txtImpDescriptionName() : nullptr;
        if (described && described[0]) pstrCopy(described, name);
        rec->vRefNum = 0;
        FileSpecRec spec = *rec;
        spec.table = nullptr;
        spec.options = nullptr;  // the record keeps its delimiter block
        smdSetFileBlock(t, &spec);
        if (described && described[0]) smdSetName(t, name);
        t->modified = 0;
    }
    MEMFree(&wide);
    MEMFree(&imp);
    return t;
}
