// The text reader: buffered delimited-field reading for the importers.
//
// Characters are classified through a 256-entry table built from the
// import options; the table is kept between calls and rebuilt only when
// the options change, so a field costs a table look-up per character and a
// block copy for each run of ordinary characters.
#include "foundation/textreader.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/file.h"

enum : uint8_t { clsBlank = 1, clsDelim = 2, clsEol = 4, clsNul = 8, clsLineByte = 16 };
enum : int32_t { optEolMax = 5, optSize = 7 + optEolMax };

struct ReaderClasses {
    unsigned char raw[optSize];  // the options bytes the table was built from
    int32_t rawLen;
    uint8_t cls[256];
};
static ReaderClasses gClasses;

static int32_t optDelimCount(const unsigned char *o) { return o[0] > txtMaxDelimiters ? (int32_t)txtMaxDelimiters : o[0]; }
static int32_t optEolCount(const unsigned char *o) { return o[6] > optEolMax ? (int32_t)optEolMax : o[6]; }

// Called once per field, so the common block (an end-of-line count of at
// least one) is compared as one 8-byte word and the rest byte by byte.
static inline Boolean sameOptions(const unsigned char *o, int32_t n)
{
    if (n != gClasses.rawLen)
        return 0;
    int32_t i = 0;
    if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, o, 8);
        memcpy(&b, gClasses.raw, 8);
        if (a != b)
            return 0;
        i = 8;
    }
    for (; i < n; ++i)
        if (o[i] != gClasses.raw[i])
            return 0;
    return 1;
}

static inline const uint8_t *readerClasses(const TextReader *r)
{
    const unsigned char *o = r->options;
    int32_t n = 7 + optEolCount(o);
    if (sameOptions(o, n))
        return gClasses.cls;
    memcpy(gClasses.raw, o, (size_t)n);
    gClasses.rawLen = n;
    uint8_t *cls = gClasses.cls;
    memset(cls, 0, 256);
    cls[' '] |= clsBlank;
    cls[0] |= clsNul | clsLineByte;
    cls['\r'] |= clsLineByte;
    cls['\n'] |= clsLineByte;
    for (int32_t i = 0; i < optDelimCount(o); ++i)
        cls[o[2 + i]] |= clsDelim;
    for (int32_t i = 0; i < optEolCount(o); ++i)
        cls[o[7 + i]] |= clsEol;
    return cls;
}

// ---- filling ------------------------------------------------------------

int32_t txtFillBuffer(TextReader *r)
{
    if (r->atEof)
        return 0;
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
    if (r->bytesLeft < 0)
        r->bytesLeft = 0;
    if (r->atEof)
        sbSetText(PSTR("End of file"));
    r->current = r->buffer;
    r->filePos += r->bytesLeft;
    return r->bytesLeft;
}

// Makes at least one byte available: 1, 0 at the end, or the read error.
static int32_t ensure(TextReader *r)
{
    if (r->bytesLeft > 0)
        return 1;
    int32_t n = txtFillBuffer(r);
    return n < 0 ? n : n > 0;
}

// Skips bytes whose class has any of the bits; 1 at data, 0 at the end.
static int32_t skipClass(TextReader *r, const uint8_t *cls, uint8_t bits, Boolean tabs, int32_t *skipped)
{
    for (;;) {
        int32_t ok = ensure(r);
        if (ok <= 0)
            return ok;
        unsigned char c = *r->current;
        if (!(cls[c] & bits) && !(tabs && c == '\t'))
            return 1;
        ++r->current;
        --r->bytesLeft;
        if (skipped)
            ++*skipped;
    }
}

int32_t txtSkipToData(TextReader *r)
{
    return skipClass(r, readerClasses(r), clsBlank | clsEol | clsLineByte, 1, nullptr);
}

int32_t txtSkipBlanks(TextReader *r)
{
    int32_t n = 0;
    int32_t ok = skipClass(r, readerClasses(r), clsBlank, 0, &n);
    return ok < 0 ? ok : n;
}

int32_t txtSkipBlankLines(TextReader *r)
{
    int32_t ok = skipClass(r, readerClasses(r), clsBlank | clsLineByte, 1, nullptr);
    return ok < 0 ? ok : r->bytesLeft;
}

// ---- lines --------------------------------------------------------------

int32_t txtSkipLine(TextReader *r)
{
    const uint8_t *cls = readerClasses(r);
    for (;;) {
        int32_t ok = ensure(r);
        if (ok < 0)
            return ok;
        if (ok == 0)
            break;
        unsigned char c = *r->current++;
        --r->bytesLeft;
        if (!(cls[c] & clsEol))
            continue;
        if (c == '\r') {
            if (r->bytesLeft == 0 && !r->readProc && txtFillBuffer(r) == txtReadError)
                return txtReadError;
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

// After an end of line: the NUL, CR and LF bytes that follow in the buffer.
static int32_t consumeLineBytes(TextReader *r, const uint8_t *cls)
{
    if (r->bytesLeft == 0 && !r->readProc && txtFillBuffer(r) == txtReadError)
        return txtReadError;
    while (r->bytesLeft > 0 && (cls[*r->current] & clsLineByte)) {
        ++r->current;
        --r->bytesLeft;
    }
    return 0;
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
static Boolean blanksEnd(const FieldScan *f, int32_t len, int32_t run)
{
    if (f->mode == 0)
        return 0;
    if (run >= (f->mode == 1 ? 1 : 2))
        return 1;
    return f->mode == 3 && len > 0 && numParseText(f->out, len, nullptr) > 0;
}

static void stripQuotes(TextReader *r)
{
    unsigned char *s = r->field;
    int32_t n = r->fieldLength;
    if (n >= 2 && s[0] == s[n - 1] && (s[0] == '"' || s[0] == '\'')) {
        memmove(s, s + 1, (size_t)(n - 2));
        r->fieldLength = n - 2;
    }
}

// The scan itself: 1 when the field is complete, or the read error. The
// buffer position lives in locals (stores into the field could otherwise
// alias the record) and goes back into the record at every refill and exit.
static int32_t scanField(TextReader *r, FieldScan *f)
{
    const uint8_t *cls = f->cls;
    unsigned char *out = f->out, *p = r->current;
    int32_t len = 0, max = f->max, left = r->bytesLeft, run = 0, result = 1;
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
        unsigned char c = *p;
        uint8_t k = cls[c];
        if (k == 0 && run == 0 && !delimSeen) {
            // A run of ordinary characters, copied while there is room.
            unsigned char *end = p + left, *fit = p + (max - len < left ? (max - len > 0 ? max - len : 0) : left);
            unsigned char *q = p;
            while (q < fit && cls[*q] == 0)
                out[len++] = *q++;
            while (q < end && cls[*q] == 0)
                ++q;
            left -= (int32_t)(q - p);
            p = q;
            continue;
        }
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
            if (left > 0 && !(cls[*p] & clsBlank))
                break;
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
            for (; run > 0 && len < max; --run)
                out[len++] = ' ';
            run = 0;
        }
        if (len < max)
            out[len++] = c;
    }
    r->current = p;
    r->bytesLeft = left;
    f->len = len;
    return result;
}

int32_t txtReadField(TextReader *r, Boolean strip)
{
    r->lineEnded = 0;
    r->fieldLength = 0;
    const uint8_t *cls = readerClasses(r);
    FieldScan f = {cls, r->options[1], 0, r->fieldMax > 0 ? r->fieldMax : 0, r->field};
    if (f.mode > 3)
        f.mode = 3;
    int32_t result = scanField(r, &f);
    r->fieldLength = f.len;
    if (result < 0)
        return result;
    if (strip)
        stripQuotes(r);
    return 1;
}
