// The transport file's record stream, numbers, dates and translation.
#include "io/xptformat.h"

#include <cstring>
#include <ctime>

#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/resource.h"

// Buffers 80-byte records through a 640-byte block and converts the numbers, dates and characters
// they carry. A stream runs in one direction at a time, because reading treats count as the bytes
// loaded and writing treats it as the bytes pending. A writer must end with xptFlush, since
// xptWrite leaves the last block in memory. The translation table and its replacement counter are
// shared by the whole module, so they serve one import or export at a time: load, apply, note,
// release.
enum : int16_t { msgRead = 4, msgWrite = 5, kCharsList = 18455 };

// Zeroing the whole stream sets every position, flag and counter to its start state; a null
// fileName leaves the name empty.
void xptStreamInit(XptStream *s, int16_t refNum, int16_t vRefNum, ConstStr255Param fileName) {
    memset(s, 0, sizeof *s);
    s->refNum = refNum;
    s->vRefNum = vRefNum;
    if (fileName) memcpy(s->fileName, fileName, (size_t)fileName[0] + 1);
}

// ---- reading --------------------------------------------------------------

// Makes a byte available: 1, 0 at the end, -1 after the alert.
static int32_t fill(XptStream *s) {
    if (s->next < s->count) return 1;
    if (s->atEof) return 0;
    int32_t n = xptBlockSize;
    OSErr err = FSRead(s->refNum, &n, s->block);
    // A read that meets the end can still deliver bytes, so they are handed out first and atEof
    // stops only the next refill.
    if (err == eofErr) s->atEof = true;
    else if (err) {
        alertFileError(err, msgRead, s->vRefNum, s->fileName);
        return -1;
    }
    s->next = 0;
    s->count = n > 0 ? n : 0;
    return s->count > 0;
}

static bool isLineByte(uint8_t c) { return c == 13 || c == 10; }

// Learns the line-end length once, after the first record, then skips that many bytes before each
// later one without looking at them. With CR LF after the first record lineEnd is 2; in a plain
// file it is 0. Line ends are never part of record.
int32_t xptReadRecord(XptStream *s) {
    if (s->recordsRead == 1 && !s->lineEndKnown) {
        // The bytes after the first record tell the line-end length.
        int32_t n = 0;
        for (;;) {
            int32_t ok = fill(s);
            if (ok < 0) return -1;
            if (ok == 0 || !isLineByte(s->block[s->next])) break;
            s->next++;
            n++;
        }
        s->lineEnd = n;
        s->lineEndKnown = true;
    } else if (s->lineEndKnown) {
        for (int32_t i = 0; i < s->lineEnd; i++) {
            int32_t ok = fill(s);
            if (ok < 0) return -1;
            if (ok == 0) break;
            s->next++;
        }
    }
    int32_t got = 0;
    while (got < xptRecordSize) {
        int32_t ok = fill(s);
        if (ok < 0) return -1;
        if (ok == 0) break;
        int32_t k = s->count - s->next;
        if (k > xptRecordSize - got) k = xptRecordSize - got;
        memcpy(s->record + got, s->block + s->next, (size_t)k);
        s->next += k;
        got += k;
    }
    s->recordPos = 0;
    s->recordLeft = xptRecordSize;
    if (got == 0) {
        s->recordLeft = 0;
        return 0;
    }
    if (got < xptRecordSize) {
        s->recordLeft = 0;
        // With tailEnds a short tail ends the file quietly; elsewhere a cut record is an error.
        if (s->tailEnds) return 0;
        alertFileError(eofErr, msgRead, s->vRefNum, s->fileName);
        return -1;
    }
    s->recordsRead++;
    return 1;
}

// ---- writing --------------------------------------------------------------

int32_t xptFlush(XptStream *s) {
    if (s->count == 0) return 1;
    int32_t n = s->count;
    OSErr err = FSWrite(s->refNum, &n, s->block);
    // A short write without an error code is reported as a full disk.
    if (!err && n != s->count) err = dskFulErr;
    // The count is cleared even after a failure, so a later call does not write the same block
    // again.
    s->count = 0;
    if (err) {
        alertFileError(err, msgWrite, s->vRefNum, s->fileName);
        return 0;
    }
    return 1;
}

int32_t xptWrite(XptStream *s, const void *bytes, int32_t count) {
    const uint8_t *p = (const uint8_t *)bytes;
    while (count > 0) {
        // The block goes out only when it is full and more bytes are waiting, so exactly 640 bytes
        // stay in memory until the next write or xptFlush.
        if (s->count == xptBlockSize && !xptFlush(s)) return 0;
        int32_t k = xptBlockSize - s->count;
        if (k > count) k = count;
        memcpy(s->block + s->count, p, (size_t)k);
        s->count += k;
        s->written += k;
        p += k;
        count -= k;
    }
    return 1;
}

// Fills up to the next multiple of 80 counted from written: after 200 bytes it adds 40 blanks,
// after 240 none.
int32_t xptPadRecord(XptStream *s) {
    static const uint8_t blanks[xptRecordSize] = {
#define B8 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '
        B8, B8, B8, B8, B8, B8,
        B8, B8, B8, B8
#undef B8
    };
    int32_t rest = s->written % xptRecordSize;
    return rest ? xptWrite(s, blanks, xptRecordSize - rest) : 1;
}

// ---- header records -------------------------------------------------------

void xptHeaderRecord(uint8_t *rec, const char *kind) {
    memcpy(rec, "HEADER RECORD*******", 20);
    memcpy(rec + 20, kind, 8);
    memcpy(rec + 28, "HEADER RECORD!!!!!!!", 20);
    memset(rec + 48, '0', 30);
    rec[78] = rec[79] = ' ';
}

// Compares only the first 48 bytes, because the digits behind them may hold lengths and counts
// that differ from file to file. The kind must supply 8 characters, blanks included.
bool xptIsHeader(const uint8_t *rec, const char *kind) {
    uint8_t h[xptRecordSize];
    xptHeaderRecord(h, kind);
    return memcmp(rec, h, xptPrefixSize) == 0;
}

// ---- numbers --------------------------------------------------------------

double xptMissingFor(uint8_t code) {
    // The code is kept inverted in the second-lowest byte of the top three of a NaN: '.' is 46,
    // 255 - 46 = 209, which gives 0xFFFFD10000000000. '_' is stored as '-'.
    uint8_t c = code == '_' ? '-' : code;
    uint64_t bits = 0xFFFFull << 48 | (uint64_t)(uint8_t)(255 - c) << 40;
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

void xptToIbm(double v, uint8_t *dst, int32_t length) {
    uint8_t out[8] = {0};
    uint64_t bits;
    memcpy(&bits, &v, 8);
    // A missing value of any kind goes out as '.' followed by zeros.
    if (numIsMissing(v)) {
        out[0] = '.';
    } else if ((bits << 1) != 0) {
        bool neg = bits >> 63;
        int32_t e = (int32_t)((bits >> 52) & 0x7FF) - 1023;
        uint64_t ibm;
        // IBM magnitudes run from 2^-260 to just under 2^252. Larger values become the largest IBM
        // number and smaller ones the smallest, with the sign kept.
        if (e > 251) {
            ibm = neg ? 0xFFFFFFFFFFFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
        } else if (e < -260) {
            ibm = neg ? 0x8010000000000000ull : 0x0010000000000000ull;
        } else {
            // The base-16 exponent is a quarter of the binary one, and the remainder shifts the
            // fraction. For 100, e is 6: the shift is 2, the top byte 1 + 65 = 0x42 and the result
            // 0x4264 followed by zeros.
            uint64_t f = (bits & 0x000FFFFFFFFFFFFFull) | 1ull << 52;
            int32_t sft = e & 3;
            f <<= sft;
            uint64_t top = (uint64_t)((e >> 2) + 65) & 0x7F;
            ibm = (neg ? 1ull << 63 : 0) | top << 56 | (f & 0x00FFFFFFFFFFFFFFull);
        }
        for (int32_t i = 0; i < 8; i++) out[i] = (uint8_t)(ibm >> (56 - 8 * i));
    }
    // A short length drops the low fraction bytes without rounding; beyond 8 bytes the field is
    // filled with zeros.
    memcpy(dst, out, (size_t)(length < 8 ? length : 8));
    for (int32_t i = 8; i < length; i++) dst[i] = 0;
}

double xptFromIbm(const uint8_t *src, int32_t length) {
    if (length <= 0) return 0;
    uint8_t b[8] = {0};
    memcpy(b, src, (size_t)(length < 8 ? length : 8));
    bool restZero = true;
    for (int32_t i = 1; i < 8; i++) restZero &= b[i] == 0;
    uint8_t b0 = b[0];
    // Must come before the zero test: 'A' with a zero fraction is a missing value, not the number
    // 0.
    if (restZero && (b0 == '.' || b0 == '_' || (b0 >= 'A' && b0 <= 'Z'))) return xptMissingFor(b0);
    uint64_t ibm = 0;
    for (int32_t i = 0; i < 8; i++) ibm = ibm << 8 | b[i];
    uint64_t frac = ibm & 0x00FFFFFFFFFFFFFFull;
    if (frac == 0) return 0.0;
    // An unnormalised fraction (leading hexadecimal zeros, which some
    // writers produce) is normalised first, so that its value is kept.
    int32_t exp16 = (int32_t)(b0 & 0x7F);
    int32_t shiftUp = 0;
    while (!(frac & 0x00F0000000000000ull)) {
        frac <<= 4;
        shiftUp++;
    }
    // The leading hexadecimal digit may start with up to three zero bits, and s tells where its
    // top bit is. For 0x4264 s is 2, so the binary exponent is 66 * 4 - 260 + 2 = 6, and the value
    // is 100 again.
    int32_t s = (frac >> 55) & 1 ? 3 : (frac >> 54) & 1 ? 2 : (frac >> 53) & 1 ? 1 : 0;
    int64_t expField = (int64_t)(exp16 - shiftUp) * 4 - 260 + s + 1023;
    uint64_t mant = frac >> s;  // 53 bits with the leading one at bit 52
    uint64_t bits;
    if (expField >= 0x7FF) bits = 0x7FEFFFFFFFFFFFFFull;  // the largest double
    else if (expField <= 0) {
        // Below the normal range: a subnormal, truncated like the rest.
        int32_t down = (int32_t)(1 - expField);
        bits = down > 53 ? 0 : mant >> down;
    } else bits = (uint64_t)expField << 52 | (mant & 0x000FFFFFFFFFFFFFull);
    bits |= ibm & 1ull << 63;
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

// ---- dates ----------------------------------------------------------------

static void twoDigits(uint8_t *p, int32_t v) {
    // Keeps the last two digits, also for negative input: 1987 gives 87, -3 gives 97.
    v = ((v % 100) + 100) % 100;
    p[0] = (uint8_t)('0' + v / 10);
    p[1] = (uint8_t)('0' + v % 10);
}

// Writes exactly 16 bytes with no length or terminator, such as 05MAR24:09:07:00. Months count
// from 1, and the century is lost.
void xptFormatDateTime(uint8_t *dst, int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                       int32_t second) {
    static const char months[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    twoDigits(dst, day);
    memcpy(dst + 2, months + 3 * ((month - 1) % 12), 3);
    twoDigits(dst + 5, year);
    dst[7] = ':';
    twoDigits(dst + 8, hour);
    dst[10] = ':';
    twoDigits(dst + 11, minute);
    dst[13] = ':';
    twoDigits(dst + 14, second);
}

void xptPutDateTime(uint8_t *dst) {
    time_t now = time(nullptr);
    struct tm tmv;
#ifdef _WIN32
    localtime_s(&tmv, &now);
#else
    localtime_r(&now, &tmv);
#endif
    xptFormatDateTime(dst, tmv.tm_mday, tmv.tm_mon + 1, tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
}

// ---- translation ----------------------------------------------------------

static uint8_t gXlat[256];
static bool gXlatLoaded;
static int32_t gXlatReplaced;
static const uint8_t kXlatMark = '?';

void xptXlatLoad(int16_t id) {
    // Cleared first, so that an absent or short resource leaves text untranslated instead of using
    // the previous table.
    gXlatLoaded = false;
    gXlatReplaced = 0;
    Handle h = GetResource(kitFourCC("XLAT"), id);
    if (h && *h && GetHandleSize(h) >= 256) {
        memcpy(gXlat, *h, 256);
        gXlatLoaded = true;
    }
}

void xptXlatApply(uint8_t *chars, int32_t count) {
    if (!gXlatLoaded) return;
    for (int32_t i = 0; i < count; i++) {
        uint8_t c = gXlat[chars[i]];
        // Counts only characters that became the mark; a '?' already in the text is not a loss.
        gXlatReplaced += c == kXlatMark && chars[i] != kXlatMark;
        chars[i] = c;
    }
}

void xptXlatNote(bool writing) {
    if (gXlatReplaced == 0) return;
    Str255 s, mark = {1, kXlatMark};
    // Strings 1 and 2 are for reading, 3 and 4 for writing; the second of each pair is for a count
    // of one.
    pstrGetIndStringMax(s, 256, kCharsList, (writing ? 3 : 1) + (gXlatReplaced == 1));
    pstrReplaceParamLong(s, PSTR("%"), gXlatReplaced);
    pstrReplaceParam(s, PSTR("^M"), mark);
    alertNoteText(s, PSTR(""), PSTR(""), PSTR(""));
    // Reset so that a second call does not repeat the note.
    gXlatReplaced = 0;
}

void xptXlatRelease(void) { gXlatLoaded = false; }
