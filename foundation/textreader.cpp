// The text reader: buffered delimited-field reading for the importers.
//
// Characters are classified through a 256-entry table built from the
// import options; the table is kept between calls and rebuilt only when
// the options change. A field's run of ordinary characters is found 16
// bytes at a time (SSE2, where the target has it) and copied as one block,
// so the per-character work is only for blanks, delimiters and line ends.
// The common field goes faster still: a bit mask of the bytes that can end
// it is built 1024 bytes at a time and kept in the record between calls, so
// such a field costs a bit search and one block copy. The mask is trusted
// only at the position the reader itself left, with the same file position
// and options; anything else builds it anew, and every refill drops it.
#include "foundation/textreader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TXT_VECTOR_SCAN 1
#endif

#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/file.h"

enum : uint8_t { clsBlank = 1, clsDelim = 2, clsEol = 4, clsNul = 8, clsLineByte = 16, clsMask = 32 };
enum : uint8_t { clsStops = clsBlank | clsDelim | clsEol | clsNul };  // bytes that end a run
enum : int32_t { optEolMax = 5, optSize = 7 + optEolMax, stopMax = 2 + txtMaxDelimiters + optEolMax };

struct ReaderClasses {
    unsigned char raw[optSize];  // the options bytes the table was built from
    int32_t rawLen;
    uint64_t rawHead, rawTail;  // its first and last 8 bytes
    uint8_t cls[256];
    int32_t stopCount;  // distinct bytes of class clsStops
    unsigned char stops[stopMax];
    int32_t maskCount;  // distinct bytes of class clsMask
    uint32_t serial;    // changes with every rebuild
#ifdef TXT_VECTOR_SCAN
    // Each stop byte in all 16 lanes; up to the eighth the list is padded
    // with the first, so the common options need no loop.
    __m128i stopVec[stopMax > 8 ? stopMax : 8];
    // The same for the mask bytes, padded to a multiple of four.
    __m128i maskVec[stopMax + 3];
#endif
};
static ReaderClasses gClasses;

static int32_t optDelimCount(const unsigned char *o) {
    return o[0] > txtMaxDelimiters ? (int32_t)txtMaxDelimiters : o[0];
}
static int32_t optEolCount(const unsigned char *o) { return o[6] > optEolMax ? (int32_t)optEolMax : o[6]; }

// Called once per field: the n (7 to 12) option bytes are compared as two
// overlapping words rather than byte by byte.
static inline Boolean sameOptions(const unsigned char *o, int32_t n) {
    if (n != gClasses.rawLen) return 0;
    if (n >= 8) {
        uint64_t a, c;
        memcpy(&a, o, 8);
        memcpy(&c, o + n - 8, 8);
        return a == gClasses.rawHead && c == gClasses.rawTail;
    }
    uint32_t a, b, c, d;
    memcpy(&a, o, 4);
    memcpy(&b, gClasses.raw, 4);
    memcpy(&c, o + n - 4, 4);
    memcpy(&d, gClasses.raw + n - 4, 4);
    return a == b && c == d;
}

static void buildClasses(const unsigned char *o, int32_t n) {
    memcpy(gClasses.raw, o, (size_t)n);
    gClasses.rawLen = n;
    if (n >= 8) {
        memcpy(&gClasses.rawHead, o, 8);
        memcpy(&gClasses.rawTail, o + n - 8, 8);
    }
    uint8_t *cls = gClasses.cls;
    memset(cls, 0, 256);
    cls[uint8_t(' ')] |= clsBlank;
    cls[0] |= clsNul | clsLineByte;
    cls[uint8_t('\r')] |= clsLineByte;
    cls[uint8_t('\n')] |= clsLineByte;
    for (int32_t i = 0; i < optDelimCount(o); ++i) cls[o[2 + i]] |= clsDelim;
    for (int32_t i = 0; i < optEolCount(o); ++i) cls[o[7 + i]] |= clsEol;
    // Blanks end a plain run in the mask only where they can end a field;
    // in mode 0 the few blanks at a field's edges are checked apart.
    uint8_t maskBits = o[1] == 0 ? (uint8_t)(clsDelim | clsEol | clsNul) : (uint8_t)clsStops;
    gClasses.stopCount = gClasses.maskCount = 0;
    for (int32_t c = 0; c < 256; ++c) {
        if (cls[c] & clsStops) gClasses.stops[gClasses.stopCount++] = (unsigned char)c;
        if (cls[c] & maskBits) {
            cls[c] |= clsMask;
#ifdef TXT_VECTOR_SCAN
            gClasses.maskVec[gClasses.maskCount] = _mm_set1_epi8((char)c);
#endif
            ++gClasses.maskCount;
        }
    }
    ++gClasses.serial;
#ifdef TXT_VECTOR_SCAN
    for (int32_t j = 0; j < 8 || j < gClasses.stopCount; ++j)
        gClasses.stopVec[j] = _mm_set1_epi8((char)gClasses.stops[j < gClasses.stopCount ? j : 0]);
    for (int32_t j = gClasses.maskCount; j < stopMax + 3; ++j)
        gClasses.maskVec[j] = gClasses.maskVec[0];  // NUL is always among them
#endif
}

static inline const uint8_t *readerClasses(const TextReader *r) {
    const unsigned char *o = r->options;
    int32_t n = 7 + optEolCount(o);
    if (!sameOptions(o, n)) buildClasses(o, n);
    return gClasses.cls;
}

#ifdef TXT_VECTOR_SCAN
// Bit i set when byte i of the 16 at p ends a run.
static inline unsigned stopMask(const unsigned char *p) {
    const __m128i *s = gClasses.stopVec;
    __m128i v = _mm_loadu_si128((const __m128i *)p);
    __m128i a = _mm_or_si128(_mm_cmpeq_epi8(v, s[0]), _mm_cmpeq_epi8(v, s[1]));
    __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, s[2]), _mm_cmpeq_epi8(v, s[3]));
    __m128i c = _mm_or_si128(_mm_cmpeq_epi8(v, s[4]), _mm_cmpeq_epi8(v, s[5]));
    __m128i d = _mm_or_si128(_mm_cmpeq_epi8(v, s[6]), _mm_cmpeq_epi8(v, s[7]));
    __m128i hit = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    for (int32_t j = 8; j < gClasses.stopCount; ++j) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, s[j]));
    return (unsigned)_mm_movemask_epi8(hit);
}
#endif

// Copies the run of ordinary characters at p (of the n bytes there) into
// out while room lasts (bytes beyond the run may be written, never beyond
// room); returns the run's length, n when nothing ends it.
static inline int32_t copyRun(const unsigned char *p, int32_t n, unsigned char *out, int32_t room, const uint8_t *cls) {
    int32_t i = 0;
#ifdef TXT_VECTOR_SCAN
    for (; i + 16 <= n; i += 16) {
        unsigned m = stopMask(p + i);
        if (room - i >= 16) memcpy(out + i, p + i, 16);
        else if (room > i) memcpy(out + i, p + i, (size_t)(room - i));
        if (m) return i + __builtin_ctz(m);
    }
#endif
    for (; i < n && !(cls[p[i]] & clsStops); ++i)
        if (i < room) out[i] = p[i];
    return i;
}

// ---- the stop mask --------------------------------------------------------

#ifdef TXT_VECTOR_SCAN
// Bit i set when byte i of the 16 at p is a mask byte.
static inline unsigned maskBlock(const unsigned char *p) {
    const __m128i *s = gClasses.maskVec;
    __m128i v = _mm_loadu_si128((const __m128i *)p);
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s[0]), _mm_cmpeq_epi8(v, s[1])),
                               _mm_or_si128(_mm_cmpeq_epi8(v, s[2]), _mm_cmpeq_epi8(v, s[3])));
    for (int32_t j = 4; j < gClasses.maskCount; j += 4)
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s[j]), _mm_cmpeq_epi8(v, s[j + 1])),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, s[j + 2]), _mm_cmpeq_epi8(v, s[j + 3]))));
    return (unsigned)_mm_movemask_epi8(hit);
}
#endif

// The mask of the n (at most 64) bytes at p.
static inline uint64_t maskOf(const unsigned char *p, int32_t n, const uint8_t *cls) {
    uint64_t m = 0;
    int32_t i = 0;
#ifdef TXT_VECTOR_SCAN
    if (n == 64)
        return (uint64_t)maskBlock(p) | (uint64_t)maskBlock(p + 16) << 16 | (uint64_t)maskBlock(p + 32) << 32 |
               (uint64_t)maskBlock(p + 48) << 48;
    for (; i + 16 <= n; i += 16) m |= (uint64_t)maskBlock(p + i) << i;
#endif
    for (; i < n; ++i)
        if (cls[p[i]] & clsMask) m |= (uint64_t)1 << i;
    return m;
}

enum : int32_t { maskWords = 16, maskBytes = 64 * maskWords };
static_assert(sizeof(TextReader::scanMask) == maskWords * sizeof(uint64_t), "one mask word per 64 bytes");

// Describes the bytes from p to the end of the buffer's data, maskBytes at most.
static inline void maskAt(TextReader *r, const unsigned char *p, const unsigned char *end, const uint8_t *cls) {
    int32_t n = end - p < maskBytes ? (int32_t)(end - p) : maskBytes;
    r->scanBase = p;
    r->scanCover = n;
    for (int32_t w = 0; w < maskWords; ++w) {
        int32_t m = n - 64 * w;
        r->scanMask[w] = m <= 0 ? 0 : maskOf(p + 64 * w, m < 64 ? m : 64, cls);
    }
}

// The mask of the 64 bytes from q (not before the mask's base), as far as
// the mask goes; bits past its cover are clear.
static inline uint64_t maskFrom(const TextReader *r, const unsigned char *q) {
    uint32_t off = (uint32_t)(q - r->scanBase), w = off >> 6, sh = off & 63;
    if (off >= (uint32_t)r->scanCover) return 0;
    uint64_t bits = r->scanMask[w] >> sh;
    if (sh && w + 1 < (uint32_t)maskWords) bits |= r->scanMask[w + 1] << (64 - sh);
    return bits;
}

// The first mask byte at or after p, from masks built anew at p and on
// while the bytes last; null when none comes before the end.
static const unsigned char *maskSearch(TextReader *r, const unsigned char *p, const unsigned char *end,
                                       const uint8_t *cls) {
    for (const unsigned char *base = p; base < end; base = r->scanBase + r->scanCover) {
        maskAt(r, base, end, cls);
        for (int32_t w = 0; w < maskWords; ++w)
            if (r->scanMask[w]) return base + 64 * w + __builtin_ctzll(r->scanMask[w]);
    }
    return nullptr;
}

static int32_t consumeLineBytes(TextReader *r, const uint8_t *cls);

// The field from p as one block, given the first mask byte s after it: it
// starts with no blank and ends at a delimiter followed by neither a blank
// nor the buffer's end, or at an end of line not last in the buffer, with
// no blank before either. 1 when so read, 0 (nothing changed) otherwise,
// the read error when one comes while taking the line bytes that follow;
// with `shortOnly` also 0 for a field that is not one 16-byte copy, so that
// the caller's path makes no call. `bits` is the mask from p (0 when not
// known); the mask from the new position is kept for the next field.
static inline int32_t blockField(TextReader *r, const uint8_t *cls, Boolean strip, const unsigned char *p,
                                 const unsigned char *end, const unsigned char *s, uint64_t bits, Boolean shortOnly) {
    uint8_t k = cls[*s];
    int32_t len = (int32_t)(s - p);
    Boolean eol = (k & (clsEol | clsNul)) != 0;
    if ((cls[*p] & clsBlank) || (k & clsBlank) || (len > 0 && s[-1] == ' ') || end - s < 2) return 0;
    if (strip && *p == '"') return 0;  // a quoted field may hold delimiters
    if (!eol && (cls[s[1]] & clsBlank)) return 0;
    int32_t max = r->fieldMax, n = len < max ? len : max;
    const unsigned char *from = p;
    if (n < 0) n = 0;
    if (strip && n >= 2 && (p[0] == '"' || p[0] == '\'') && p[n - 1] == p[0]) {
        ++from;
        n -= 2;
    }
    if (n <= 16 && max >= 16 && end - from >= 16)
        memcpy(r->field, from, 16);  // one block; bytes past the field are free to use
    else if (shortOnly) return 0;
    else if (n > 0) memcpy(r->field, from, (size_t)n);
    r->fieldLength = n;
    r->lineEnded = eol;
    ++s;
    if (eol)
        while (s < end && (cls[*s] & clsLineByte)) ++s;
    uint32_t used = (uint32_t)(s - p);
    bits = used < 64 ? bits >> used : 0;
    r->scanBits = bits ? bits : maskFrom(r, s);  // the rest of the mask, when these are used up
    r->current = (unsigned char *)s;
    r->bytesLeft = (int32_t)(end - s);
    r->scanAt = s;
    r->scanLeft = r->bytesLeft;
    r->scanFilePos = r->filePos;
    r->scanTable = gClasses.serial;
    // Line bytes up to the buffer's end may go on in the next read.
    if (eol && s == end && !r->readProc) return consumeLineBytes(r, cls) < 0 ? (int32_t)txtReadError : 1;
    return 1;
}

// The kept mask holds where the reader left the position itself, with the
// same data and options.
static inline Boolean maskKept(const TextReader *r) {
    if (r->scanAt != r->current || r->scanLeft != r->bytesLeft || r->scanFilePos != r->filePos ||
        r->scanTable != gClasses.serial)
        return 0;
    // The first 8 option bytes hold the end-of-line count, so when they are
    // the same, so is the length the table was built from.
    const unsigned char *o = r->options;
    int32_t n = gClasses.rawLen;
    if (n < 8) return sameOptions(o, 7 + optEolCount(o));
    uint64_t a, c;
    memcpy(&a, o, 8);
    memcpy(&c, o + n - 8, 8);
    return a == gClasses.rawHead && c == gClasses.rawTail;
}

// ---- filling ------------------------------------------------------------

int32_t txtFillBuffer(TextReader *r) {
    r->scanAt = nullptr;
    r->scanBits = 0;
    if (r->atEof) return 0;
    int32_t err;
    if (r->readProc) {
        err = r->readProc(r, r->argument);
    } else {
        int32_t n = r->bufferSize;
        err = FSRead(r->refNum, &n, r->buffer);
        r->bytesLeft = n;
    }
    if (err == eofErr) {
        r->atEof = 1;
    } else if (err != noErr) {
        alertFileError(err, txtReadMessage, r->vRefNum, r->fileName);
        r->bytesLeft = 0;
        return txtReadError;
    }
    if (r->bytesLeft < 0) r->bytesLeft = 0;
    // The count of bytes read is 32-bit, as every file position is.
    if ((int64_t)r->filePos + r->bytesLeft > INT32_MAX) {
        alertFileError(fileBoundsErr, txtReadMessage, r->vRefNum, r->fileName);
        r->bytesLeft = 0;
        return txtReadError;
    }
    if (r->atEof) sbSetText(PSTR("End of file"));
    r->current = r->buffer;
    r->filePos += r->bytesLeft;
    return r->bytesLeft;
}

// Makes at least one byte available: 1, 0 at the end, or the read error.
static int32_t ensure(TextReader *r) {
    if (r->bytesLeft > 0) return 1;
    int32_t n = txtFillBuffer(r);
    return n < 0 ? n : n > 0;
}

// Skips bytes whose class has any of the bits; 1 at data, 0 at the end.
static int32_t skipClass(TextReader *r, const uint8_t *cls, uint8_t bits, Boolean tabs, int32_t *skipped) {
    for (;;) {
        int32_t ok = ensure(r);
        if (ok <= 0) return ok;
        const unsigned char *p = r->current, *end = p + r->bytesLeft;
        while (p < end && ((cls[*p] & bits) || (tabs && *p == '\t'))) ++p;
        int32_t n = (int32_t)(p - r->current);
        r->current += n;
        r->bytesLeft -= n;
        if (skipped) *skipped += n;
        if (r->bytesLeft > 0) return 1;
    }
}

int32_t txtSkipToData(TextReader *r) {
    return skipClass(r, readerClasses(r), clsBlank | clsEol | clsLineByte, 1, nullptr);
}

int32_t txtSkipBlanks(TextReader *r) {
    int32_t n = 0;
    int32_t ok = skipClass(r, readerClasses(r), clsBlank, 0, &n);
    return ok < 0 ? ok : n;
}

int32_t txtSkipBlankLines(TextReader *r) {
    int32_t ok = skipClass(r, readerClasses(r), clsBlank | clsLineByte, 1, nullptr);
    return ok < 0 ? ok : r->bytesLeft;
}

// ---- lines --------------------------------------------------------------

int32_t txtSkipLine(TextReader *r) {
    const uint8_t *cls = readerClasses(r);
    for (;;) {
        int32_t ok = ensure(r);
        if (ok < 0) return ok;
        if (ok == 0) break;
        unsigned char *p = r->current, *end = p + r->bytesLeft;
        while (p < end && !(cls[*p] & clsEol)) ++p;
        if (p == end) {
            r->current = p;
            r->bytesLeft = 0;
            continue;
        }
        unsigned char c = *p++;
        r->bytesLeft -= (int32_t)(p - r->current);
        r->current = p;
        if (c == '\r') {
            if (r->bytesLeft == 0 && !r->readProc && txtFillBuffer(r) == txtReadError) return txtReadError;
            if (r->bytesLeft > 0 && *r->current == '\n') {
                ++r->current;
                --r->bytesLeft;
            }
        }
        break;
    }
    r->lineEnded = 1;
    return 1;
}

// After an end of line: the NUL, CR and LF bytes that follow, across refills
// of a file read, so that empty lines vanish wherever the buffer ends.
static int32_t consumeLineBytes(TextReader *r, const uint8_t *cls) {
    for (;;) {
        if (r->bytesLeft == 0) {
            if (r->readProc) return 0;
            int32_t n = txtFillBuffer(r);
            if (n <= 0) return n < 0 ? n : 0;
        }
        while (r->bytesLeft > 0 && (cls[*r->current] & clsLineByte)) {
            ++r->current;
            --r->bytesLeft;
        }
        if (r->bytesLeft > 0) return 0;
    }
}

// ---- fields -------------------------------------------------------------

struct FieldScan {
    const uint8_t *cls;
    int32_t mode;
    int32_t len;
    int32_t max;
    unsigned char *out;
};

// Whether a blank run before a character ends the field.
static Boolean blanksEnd(const FieldScan *f, int32_t len, int32_t run) {
    if (f->mode == 0) return 0;
    if (run >= (f->mode == 1 ? 1 : 2)) return 1;
    return f->mode == 3 && len > 0 && numParseText(f->out, len, nullptr) > 0;
}

static inline void stripQuotes(TextReader *r) {
    unsigned char *s = r->field;
    int32_t n = r->fieldLength;
    if (n >= 2 && (s[0] == '"' || s[0] == '\'') && s[0] == s[n - 1]) {
        memmove(s, s + 1, (size_t)(n - 2));
        r->fieldLength = n - 2;
    }
}

// The scan itself: 1 when the field is complete, or the read error. The
// buffer position lives in locals (stores into the field could otherwise
// alias the record) and goes back into the record at every refill and exit.
__attribute__((noinline)) static int32_t scanField(TextReader *r, FieldScan *f) {
    const uint8_t *cls = f->cls;
    unsigned char *out = f->out, *p = r->current;
    int32_t len = f->len, max = f->max, left = r->bytesLeft, run = 0, result = 1;
    Boolean delimSeen = 0;
    for (;;) {
        if (left <= 0) {
            r->current = p;
            r->bytesLeft = 0;
            int32_t n = txtFillBuffer(r);
            if (n <= 0) {
                r->lineEnded = 1;
                result = n < 0 ? n : 1;
                p = r->current;
                left = r->bytesLeft;
                break;
            }
            p = r->current;
            left = n;
        }
        if (run == 0 && !delimSeen) {
            // A run of ordinary characters, copied while there is room.
            int32_t n = copyRun(p, left, out + len, max - len, cls);
            len += n < max - len ? n : max - len;
            p += n;
            left -= n;
            if (left <= 0) continue;
        }
        unsigned char c = *p;
        uint8_t k = cls[c];
        ++p;
        --left;
        if (k & clsBlank) {
            run += len > 0;  // leading blanks are skipped
            continue;
        }
        if (k & (clsEol | clsNul)) {
            if (delimSeen) {
                --p;
                ++left;
                break;
            }
            r->lineEnded = 1;
            r->current = p;
            r->bytesLeft = left;
            f->len = len;
            return consumeLineBytes(r, cls) < 0 ? (int32_t)txtReadError : 1;
        }
        if (delimSeen) {
            --p;
            ++left;
            break;
        }
        if (k & clsDelim) {
            // The field ends here unless blanks follow (they are skipped).
            if (left > 0 && !(cls[*p] & clsBlank)) break;
            delimSeen = 1;
            run = 0;
            continue;
        }
        if (run > 0) {
            if (blanksEnd(f, len, run)) {
                --p;
                ++left;
                break;
            }
            for (; run > 0 && len < max; --run) out[len++] = ' ';
            run = 0;
        }
        if (len < max) out[len++] = c;
    }
    r->current = p;
    r->bytesLeft = left;
    f->len = len;
    return result;
}

// The common field, settled without the general scan: runs of ordinary
// characters, single blanks between them (blank runs as the mode says),
// ending in the buffer at a delimiter with no blank after it or at an end
// of line. Anything else (a blank after the delimiter, the number rule of
// mode 3, the buffer's end) goes on in the general scan from a stop byte,
// with no blank run or delimiter pending.
static inline int32_t quickField(TextReader *r, FieldScan *f, Boolean *done) {
    const uint8_t *cls = f->cls;
    unsigned char *p = r->current, *end = p + r->bytesLeft, *out = f->out;
    int32_t len = 0, max = f->max;
    *done = 0;
    if (p >= end || (cls[*p] & clsStops) || max <= 0) return 1;
    for (;;) {
        int32_t n = copyRun(p, (int32_t)(end - p), out + len, max - len, cls);
        len += n < max - len ? n : max - len;
        p += n;
        if (end - p < 2) break;
        uint8_t k = cls[*p] & clsStops;
        if (k == clsDelim) {
            if (!(cls[p[1]] & clsBlank)) {
                ++p;
                *done = 1;
            }
            break;
        }
        if (k & clsBlank) {
            unsigned char *q = p + 1;
            while (q < end && *q == ' ') ++q;
            if (q >= end) break;
            int32_t run = (int32_t)(q - p);
            if (!(cls[*q] & clsStops)) {
                if (f->mode == 3 && run < 2) break;  // the number rule
                if (f->mode == 1 || (f->mode >= 2 && run >= 2)) {
                    p = q;  // the field ends before the blanks
                    *done = 1;
                    break;
                }
                for (; run > 0 && len < max; --run) out[len++] = ' ';
            }
            p = q;  // blanks before a delimiter or line end are dropped
            continue;
        }
        if (k & (clsEol | clsNul)) {
            r->current = p + 1;
            r->bytesLeft = (int32_t)(end - p - 1);
            r->lineEnded = 1;
            f->len = len;
            *done = 1;
            return consumeLineBytes(r, cls) < 0 ? (int32_t)txtReadError : 1;
        }
        break;
    }
    r->current = p;
    r->bytesLeft = (int32_t)(end - p);
    f->len = len;
    return 1;
}

// A field that begins with a double quote, the reader at that quote: it
// runs to the closing quote over delimiters and line ends, a doubled quote
// standing for one; what follows the closing quote up to the field's end
// is read as any field's text. 1, 2 when the data ended before the
// closing quote (the field then holds the rest), or the read error.
static int32_t quotedField(TextReader *r, FieldScan *f) {
    ++r->current;
    --r->bytesLeft;
    int32_t len = 0;
    for (;;) {
        if (r->bytesLeft <= 0) {
            int32_t n = txtFillBuffer(r);
            if (n < 0) return n;
            if (n == 0) {
                r->lineEnded = 1;
                f->len = len;
                return 2;
            }
        }
        unsigned char c = *r->current++;
        --r->bytesLeft;
        if (c == '"') {
            if (r->bytesLeft <= 0) {
                int32_t n = txtFillBuffer(r);
                if (n < 0) return n;
            }
            if (r->bytesLeft <= 0 || *r->current != '"') break;
            ++r->current;
            --r->bytesLeft;
        }
        if (len < f->max) f->out[len++] = c;
    }
    f->len = len;
    if (r->bytesLeft <= 0) {
        // The closing quote ended the data.
        r->lineEnded = 1;
        return 1;
    }
    return scanField(r, f);
}

// Any field the block read does not settle.
__attribute__((noinline)) static int32_t scanFieldFully(TextReader *r, const uint8_t *cls, Boolean strip) {
    r->lineEnded = 0;
    r->fieldLength = 0;
    FieldScan f = {cls, r->options[1], 0, r->fieldMax > 0 ? r->fieldMax : 0, r->field};
    if (f.mode > 3) f.mode = 3;
    if (strip) {
        int32_t k = skipClass(r, cls, clsBlank, 0, nullptr);
        if (k < 0) return k;
        if (k > 0 && *r->current == '"') {
            int32_t result = quotedField(r, &f);
            r->fieldLength = f.len;
            return result;
        }
    }
    Boolean done;
    int32_t result = quickField(r, &f, &done);
    if (!done) result = scanField(r, &f);
    r->fieldLength = f.len;
    if (result < 0) return result;
    if (strip) stripQuotes(r);
    return 1;
}

// A field without the kept mask: a block from a new mask, else the scan.
__attribute__((noinline)) static int32_t readFieldSlowly(TextReader *r, Boolean strip) {
    Boolean kept = maskKept(r);
    const uint8_t *cls = readerClasses(r);
    const unsigned char *p = r->current, *end = p + r->bytesLeft;
    if (r->bytesLeft > 0 && !(cls[*p] & clsBlank)) {
        uint64_t bits = kept ? maskFrom(r, p) : 0;
        const unsigned char *s = bits ? p + __builtin_ctzll(bits) : maskSearch(r, p, end, cls);
        int32_t k = s ? blockField(r, cls, strip, p, end, s, 0, 0) : 0;
        if (k) return k;
    }
    return scanFieldFully(r, cls, strip);
}

// The common field from the kept mask, with no call: the mask's next byte s
// ends it (a delimiter with no blank after it, or an end of line) and the
// field fits one 16-byte copy, with no blank at its edges. 1 when so read,
// 0 (nothing changed) when any of that does not hold, or the read error.
static inline int32_t keptField(TextReader *r, const uint8_t *cls, Boolean strip, uint64_t bits) {
    const unsigned char *p = r->current, *end = p + r->bytesLeft;
    uint32_t len = (uint32_t)__builtin_ctzll(bits);
    const unsigned char *s = p + len;
    uint8_t k = cls[*s];
    if (len > 16 || end - s < 17 || r->fieldMax < 16 || ((cls[*p] | k) & clsBlank) || (len && s[-1] == ' ')) return 0;
    if (strip && *p == '"') return 0;
    Boolean eol = (k & (clsEol | clsNul)) != 0;
    if (!eol && (cls[s[1]] & clsBlank)) return 0;
    const unsigned char *from = p;
    uint32_t n = len;
    if (strip && n >= 2 && (p[0] == '"' || p[0] == '\'') && p[n - 1] == p[0]) {
        ++from;
        n -= 2;
    }
    memcpy(r->field, from, 16);  // bytes past the field are free to use
    r->fieldLength = (int32_t)n;
    r->lineEnded = eol;
    ++s;
    if (eol)
        while (s < end && (cls[*s] & clsLineByte)) ++s;
    uint32_t used = (uint32_t)(s - p);
    bits = used < 64 ? bits >> used : 0;
    r->scanBits = bits ? bits : maskFrom(r, s);
    int32_t left = (int32_t)(end - s);
    r->current = (unsigned char *)s;
    r->bytesLeft = left;
    r->scanAt = s;
    r->scanLeft = left;
    if (eol && left == 0 && !r->readProc) return consumeLineBytes(r, cls) < 0 ? (int32_t)txtReadError : 1;
    return 1;
}

int32_t txtReadField(TextReader *r, Boolean strip) {
    uint64_t bits = r->scanBits;
    if (bits && maskKept(r)) {
        int32_t k = keptField(r, gClasses.cls, strip, bits);
        if (k) return k;
    }
    return readFieldSlowly(r, strip);
}
