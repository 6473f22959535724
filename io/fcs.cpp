// FCS import.
//
// The HEADER's offsets come from the file: each is checked against the
// file's length before use, and the event count is bounded by what the
// DATA segment can hold, so a damaged file cannot make the import read
// outside the file or allocate for events that are not there.
#include "io/fcs.h"

#include <cstring>

#include "foundation/alerts.h"
#include "shell/services.h"
#include "foundation/memblock.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "io/obsio.h"
#include "kit/dialog.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/sound.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Turns an open FCS file into a table in three passes that share one FcsFile. The header pass
// fills in the segment offsets, the TEXT pass turns keyword pairs into parameters, byte order and
// event count, and the DATA pass streams bytes through a page buffer into the table's rows. The
// order matters, because the widths and ranges from TEXT decide how DATA is cut up. The parameter
// records are allocated while TEXT is parsed, so the import frees them on its way out once that
// pass has begun. fcsOpenFile wraps this with the file dialog and with opening and closing the
// file.
enum : int32_t {
    errHeader = 4000,
    errVersion = 4001,
    errKeyword = 4002,
    errParams = 4005,
    errEncrypt = 4006,
    errKwMax = 4007,
    errValMax = 4008,
    kPage = 30600
};

#define kCannot PSTR("Unable to import this FCS file.")

// The first string fills ^0 of the alert's text and the second fills ^3.
static void fcsAlert(ConstStr255Param a, ConstStr255Param b) {
    ParamText(a, PSTR(""), PSTR(""), b);
    alertShow(4, 12901, nullptr);
}

// ---- file access ----------------------------------------------------------

struct FcsReader {
    FcsFile *f;
    int32_t eof;
};

// Succeeds only when all n bytes arrive. An end-of-file result with the full count still passes,
// while a short read fails.
static bool readAt(int16_t ref, int32_t pos, void *buf, int32_t n) {
    if (SetFPos(ref, fsFromStart, pos)) return false;
    int32_t got = n;
    OSErr err = FSRead(ref, &got, buf);
    return (err == noErr || err == eofErr) && got == n;
}

// Reads one 8-character offset field. Spaces are skipped wherever they stand, so "    1024" gives
// 1024; a blank field gives 0 and any other character gives -1. Eight digits reach at most
// 99999999, so the cast cannot overflow.
static int32_t parseOffset(const uint8_t *p) {
    int64_t v = 0;
    bool any = false;
    for (int32_t i = 0; i < 8; i++) {
        if (p[i] == ' ') continue;
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
        any = true;
    }
    return any ? (int32_t)v : 0;
}

// Leaves the version and the six offsets in f, or returns an error code.
static int32_t fcsReadHeader(FcsFile *f, int32_t eof) {
    uint8_t h[58];
    if (!readAt(f->refNum, 0, h, 10) || memcmp(h, "FCS", 3) != 0) return errHeader;
    // The digits are gathered with the point dropped, so "3.0" becomes 30 and "2.0" becomes 20.
    int32_t v = 0, digits = 0;
    for (int32_t i = 3; i < 10; i++) {
        if (h[i] == ' ' || h[i] == '.') continue;
        if (h[i] < '0' || h[i] > '9') break;
        v = v * 10 + (h[i] - '0');
        if (++digits > 3) break;
    }
    if (v != 10 && v != 20 && v != 30) return errVersion;
    f->version = v;
    if (!readAt(f->refNum, 10, h + 10, 48)) return errHeader;
    int32_t *offs[6] = {&f->textStart, &f->textEnd, &f->dataStart, &f->dataEnd, &f->analysisStart, &f->analysisEnd};
    for (int32_t i = 0; i < 6; i++) *offs[i] = parseOffset(h + 10 + 8 * i);
    // The segments must lie inside the file.
    if (f->textStart < 58 || f->textEnd < f->textStart || f->textEnd >= eof || f->dataStart < 0 ||
        f->dataEnd < f->dataStart - 1 || f->dataStart > eof)
        return errHeader;
    // A DATA segment running past the end is cut back instead of refused, so a truncated file
    // still yields the events it holds. If dataStart equals eof, dataEnd becomes dataStart - 1,
    // which is an empty segment.
    if (f->dataEnd >= eof) f->dataEnd = eof - 1;
    return 0;
}

// ---- TEXT -----------------------------------------------------------------

struct TextScan {
    const uint8_t *p;
    int32_t n, at;
    // Taken from the first byte of the segment.
    unsigned char delim;
};

// A keyword or value up to the next single delimiter (a doubled one is
// one delimiter character); at most 255 characters kept.
static bool nextItem(TextScan *s, StringPtr out) {
    out[0] = 0;
    if (s->at >= s->n) return false;
    while (s->at < s->n) {
        unsigned char c = s->p[s->at++];
        if (c == s->delim) {
            if (s->at < s->n && s->p[s->at] == s->delim) {
                s->at++;
            } else {
                return true;
            }
        }
        // Reached for ordinary characters and for the second half of a doubled delimiter. With '/'
        // as the delimiter, "A//B/" gives "A/B". Characters past 255 are dropped, but scanning
        // goes on to the closing delimiter so that keywords and values stay paired.
        if (out[0] < 255) out[++out[0]] = c;
    }
    return true;
}

// Only a is folded to upper case, so b must be given in capitals.
static bool equalNoCase(ConstStr255Param a, const char *b) {
    size_t n = strlen(b);
    if (a[0] != n) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = a[1 + i];
        if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 32);
        if (c != (unsigned char)b[i]) return false;
    }
    return true;
}

static bool startsNoCase(ConstStr255Param a, const char *b) {
    size_t n = strlen(b);
    if (a[0] < n) return false;
    Str255 head;
    head[0] = (unsigned char)n;
    memcpy(head + 1, a + 1, n);
    return equalNoCase(head, b);
}

// Skips spaces, stops at the first other non-digit and saturates at INT32_MAX, so callers may cast
// the result to 32 bits. " 1024 " gives 1024; text that does not start with a number gives 0.
static int64_t valueNumber(ConstStr255Param v) {
    int64_t x = 0;
    for (int32_t i = 1; i <= v[0]; i++) {
        if (v[i] == ' ') continue;
        if (v[i] < '0' || v[i] > '9') break;
        x = x * 10 + (v[i] - '0');
        if (x > INT32_MAX) return INT32_MAX;
    }
    return x;
}

static unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c; }

// Grows the list to n parameters and never shrinks it, so keywords may arrive in any order. n must
// not exceed fcsMaxParams, which the callers check. New entries get the name "P" plus their
// 1-based number, 8 bits and range 256, and these stand until a keyword replaces them.
static bool ensureParams(FcsFile *f, int32_t n) {
    for (int32_t i = f->params; i < n; i++) {
        FcsParam *p = (FcsParam *)MEMNewClear((int32_t)sizeof(FcsParam), PSTR("GParamater"));
        if (!p) return false;
        p->name[0] = 0;
        pstrAppend(p->name, PSTR("P"));
        pstrAppendLong(p->name, i + 1);
        p->bits = 8;
        p->range = 256;
        f->param[i] = p;
    }
    if (n > f->params) f->params = n;
    return true;
}

// A keyword "$Pn<x>" or "#Pn<x>": n and the upper-case last letter.
static bool paramKeyword(ConstStr255Param k, int32_t *n, unsigned char *letter) {
    // "$P12N" gives n = 12 and letter N. The number is held at 1000 so that a long run of digits
    // cannot overflow; the caller rejects anything above fcsMaxParams.
    if (k[0] < 3 || upper(k[2]) != 'P' || k[3] < '0' || k[3] > '9') return false;
    int64_t v = 0;
    for (int32_t i = 3; i <= k[0] && k[i] >= '0' && k[i] <= '9'; i++)
        v = v * 10 + (k[i] - '0'), v = v > 1000 ? 1000 : v;
    *n = (int32_t)v;
    *letter = upper(k[k[0]]);
    return true;
}

// Returns 0 when the keyword is dealt with, a positive error code to stop the import, or -1 to let
// the caller try it as a parameter keyword.
static int32_t standardKeyword(FcsFile *f, ConstStr255Param k, ConstStr255Param v) {
    unsigned char first = v[0] ? upper(v[1]) : 0;
    // strchr also matches the terminating zero, so first is tested too; otherwise an empty value
    // would be accepted.
    if (equalNoCase(k, "$DATATYPE")) return strchr("ADFI", first) && first ? 0 : errKeyword;
    if (equalNoCase(k, "$MODE")) return strchr("CLU", first) && first ? 0 : errKeyword;
    if (equalNoCase(k, "$PAR")) {
        int64_t n = valueNumber(v);
        if (n > fcsMaxParams) return errParams;
        return ensureParams(f, (int32_t)n) ? 0 : errParams;
    }
    if (equalNoCase(k, "$BYTEORD")) {
        // The four listed spellings mean least significant byte first; any other value is taken as
        // most significant first.
        f->byteOrder =
            equalNoCase(v, "1,2") || equalNoCase(v, "1,2,3,4") || equalNoCase(v, "12") || equalNoCase(v, "1234") ? 2
                                                                                                                 : 1;
        return 0;
    }
    if (equalNoCase(k, "$SYS")) {
        // Only a fallback: it applies while the byte order is unknown, and a later $BYTEORD
        // overwrites it. Either order of the two keywords therefore gives the same result.
        if (!f->byteOrder) f->byteOrder = pstrContains(v, PSTR("DOS")) ? 2 : 1;
        return 0;
    }
    if (equalNoCase(k, "$TOT")) {
        f->events = (int32_t)valueNumber(v);
        return 0;
    }
    if (equalNoCase(k, "$LOST") || equalNoCase(k, "$ABRT") || equalNoCase(k, "$TR") || equalNoCase(k, "$GATING")) {
        SysBeep(2);
        return 0;
    }
    if (equalNoCase(k, "$ENCRYPT")) return equalNoCase(v, "NONE") ? 0 : errEncrypt;
    if (equalNoCase(k, "$KWMAXCHARS")) return valueNumber(v) > 63 ? errKwMax : 0;
    if (equalNoCase(k, "$VALMAXCHARS")) return valueNumber(v) > 63 ? errValMax : 0;
    // This must come before the parameter keywords are tried, since "$PK" also begins with "$P".
    if (startsNoCase(k, "$G") || startsNoCase(k, "$R") || startsNoCase(k, "$PK")) {
        SysBeep(1);
        return 0;
    }
    return -1;  // not one of these
}

// Keywords that start with neither '$' nor '#' are ignored. A '#' keyword can add parameters
// through its number, but its value is not used.
static int32_t keyword(FcsFile *f, ConstStr255Param k, ConstStr255Param v) {
    if (k[0] && k[1] == '$') {
        int32_t r = standardKeyword(f, k, v);
        if (r >= 0) return r;
    } else if (!(k[0] && k[1] == '#')) {
        return 0;
    }
    int32_t n;
    unsigned char letter;
    if (!paramKeyword(k, &n, &letter) || n < 1 || n > fcsMaxParams) return 0;
    // A parameter may be described before $PAR is seen. "$P3B" in an empty list creates parameters
    // 1 to 3 and then sets the third.
    if (n > f->params && !ensureParams(f, n)) return errParams;
    if (k[1] != '$') return 0;
    FcsParam *p = f->param[n - 1];
    if (letter == 'B') p->bits = (int32_t)valueNumber(v);
    else if (letter == 'R') p->range = (int32_t)(valueNumber(v) > 0x7FFFFFFF ? 0x7FFFFFFF : valueNumber(v));
    else if (letter == 'N') {
        int32_t len = v[0];
        while (len > 0 && v[len] == ' ') len--;
        // Trailing spaces are gone by now; the name is cut to 31 characters, the most a Str31
        // holds.
        p->name[0] = (unsigned char)(len > 31 ? 31 : len);
        memcpy(p->name + 1, v + 1, p->name[0]);
    }
    return 0;
}

static int32_t fcsReadText(FcsFile *f) {
    // textEnd is the offset of the last byte, hence the + 1. The header check ensures that n is at
    // least 1, so text[0] exists.
    int32_t n = f->textEnd - f->textStart + 1;
    uint8_t *text = (uint8_t *)MEMNew(n, PSTR("fcsText"));
    if (!text) return errHeader;
    int32_t err = 0;
    if (!readAt(f->refNum, f->textStart, text, n)) err = errHeader;
    if (!err) {
        // Scanning starts at 1 because byte 0 is the delimiter itself.
        TextScan s = {text, n, 1, text[0]};
        f->delimiter = text[0];
        Str255 k, v;
        while (!err && nextItem(&s, k)) {
            // A last keyword without a value is handled as if its value were empty.
            if (!nextItem(&s, v)) v[0] = 0;
            err = keyword(f, k, v);
        }
    }
    MEMFree(&text);
    return err;
}

// ---- DATA -----------------------------------------------------------------

struct DataRead {
    FcsFile *f;
    uint8_t *page;
    // pageLen and at are both 0 at the start, which makes the first nextByte load a page.
    int32_t pageSize, pageLen, at;
    int32_t next;  // file position of the next page
    // Holds at most 23 bits: a byte is added only while fewer than 16 bits are present.
    uint32_t acc;  // bit-packed accumulator
    int32_t accBits;
};

// Refills the page when it is used up, at whatever byte that happens, so a value may straddle two
// pages.
static uint8_t nextByte(DataRead *d) {
    if (d->at >= d->pageLen) {
        memset(d->page, 0, (size_t)d->pageSize);
        int32_t want = d->pageSize;
        SetFPos(d->f->refNum, fsFromStart, d->next);
        FSRead(d->f->refNum, &want, d->page);  // bytes past the end read as zero
        d->next += d->pageSize;
        d->pageLen = d->pageSize;
        d->at = 0;
    }
    return d->page[d->at++];
}

// Resets the count, so a second call does nothing.
static void freeParams(FcsFile *f) {
    for (int32_t i = 0; i < f->params; i++) MEMFree(&f->param[i]);
    f->params = 0;
}

// The table's columns, sized for 200 rows; false on failure (shown).
static SmdTable *makeTable(FcsFile *f) {
    // Columns are added in parameter order; the import relies on this when it writes value i
    // through cells[i].
    SmdTable *t = smdNew(f->params, 200);
    if (!t) return nullptr;
    for (int32_t i = 0; i < f->params; i++) {
        SmdVar *v = smdVarNew(t, f->param[i]->name, 2, -2, 0, 0);
        if (!v) {
            fcsAlert(kCannot, PSTR("Unable to create new columns."));
            smdDispose(t);
            return nullptr;
        }
        if (smdAddVar(t, v, -1) < 0) {
            smdVarDispose(v);
            fcsAlert(kCannot, PSTR("Unable to add new columns."));
            smdDispose(t);
            return nullptr;
        }
    }
    return t;
}

// Gives the smallest number of the form 2^k - 1 that is not below limit, up to 0xFFFF. A limit of
// 999 gives 1023; a limit of 0 or less gives 0.
static int32_t maskFor(int64_t limit) {
    int64_t m = 0;
    while (m < limit && m < 0xFFFF) m = m * 2 + 1;
    return (int32_t)m;
}

// Returns the new table, or null after an error, when there are no events or when nothing was
// stored. The file stays open; closing it is the caller's task.
SmdTable *fcsImport(FileSpecRec *rec, int16_t refNum) {
    sbSetText(PSTR("Import FCS file"));
    FcsFile f;
    memset(&f, 0, sizeof f);
    f.refNum = refNum;
    int32_t eof = 0;
    GetEOF(refNum, &eof);
    if (fcsReadHeader(&f, eof)) {
        fcsAlert(PSTR("Unable to import this as an FCS file."), PSTR("FCS header could not be parsed"));
        return nullptr;
    }
    if (fcsReadText(&f)) {
        freeParams(&f);
        fcsAlert(kCannot, PSTR("FCS text fields could not be read."));
        return nullptr;
    }
    SmdTable *t = nullptr;
    const unsigned char *why = nullptr;
    int64_t bitsPerEvent = 0;
    bool packed = false;
    for (int32_t i = 0; i < f.params; i++) {
        int32_t b = f.param[i]->bits;
        if (b > 16) why = PSTR("All data items must be 1 or 2 bytes long.");
        // A parameter of no bits has no values to read.
        if (b <= 0) why = PSTR("All data items must be 1 or 2 bytes long.");
        // One odd width makes the whole DATA segment a continuous bit stream, in which 8-bit and
        // 16-bit parameters are read bit by bit too.
        if (b != 8 && b != 16) packed = true;
        bitsPerEvent += b;
    }
    int32_t eventBytes = (int32_t)(packed ? (bitsPerEvent + 7) / 8 : bitsPerEvent / 8);
    int64_t dataBytes = (int64_t)f.dataEnd + 1 - f.dataStart;
    if (f.params == 0) why = PSTR("Unknown number of parameters.");
    if (!why) {
        // Four 16-bit parameters take 64 bits, so 8000 data bytes fit 1000 events. A missing, zero
        // or larger $TOT is replaced by this figure.
        int64_t fit = bitsPerEvent > 0 ? dataBytes * 8 / bitsPerEvent : 0;
        if (f.events <= 0 || f.events > fit) f.events = (int32_t)(fit > INT32_MAX ? INT32_MAX : fit);
        if ((int64_t)FreeMem() < (int64_t)eventBytes * f.events) why = PSTR("Not enough free memory");
    }
    // The table is made only once the checks have passed, so the error exit below has no table to
    // dispose of.
    if (!why && f.events > 0) {
        t = makeTable(&f);
        if (!t) {
            freeParams(&f);
            return nullptr;
        }
    }
    if (why) {
        freeParams(&f);
        fcsAlert(kCannot, why);
        return nullptr;
    }
    if (!t) {
        freeParams(&f);
        return nullptr;  // no events
    }
    int32_t mask[fcsMaxParams];
    for (int32_t i = 0; i < f.params; i++) {
        int64_t r = f.param[i]->range;
        mask[i] = f.param[i]->bits <= 8 ? maskFor((r - 1) % 256) : maskFor(r - 1);
    }
    // A packed event need not end on a byte boundary, but as many bytes as it has bits hold
    // exactly eight events. Whole steps therefore make a page end between events: seven 16-bit
    // parameters give a step of 14 and a page of 30590 bytes.
    int32_t step = packed ? (int32_t)bitsPerEvent : eventBytes;
    int32_t pageSize = (kPage / step) * step;
    if (pageSize < 8) pageSize = 8;
    DataRead d = {&f, (uint8_t *)MEMNewClear(pageSize, PSTR("DataPage")), pageSize, 0, 0, f.dataStart, 0, 0};
    ObsIOPtr w = nullptr;
    uint8_t **cells = d.page ? obsIOOpen(t, nullptr, 0, &w) : nullptr;
    if (!d.page) fcsAlert(kCannot, PSTR("Not enough free memory"));
    ProgressRec *progress = nullptr;
    bool failed = !cells;
    int32_t stored = 0;
    if (!failed) {
        progressOpen(&progress, PSTR("Importing FCS file..."), f.events);
        for (int32_t e = 0; e < f.events; e++) {
            for (int32_t i = 0; i < f.params; i++) {
                FcsParam *p = f.param[i];
                int32_t v, top = p->range - 1 < 0 ? 0 : p->range - 1;
                if (packed) {
                    // Bytes enter above the bits already held, and values leave from the low end.
                    // For a 10-bit value, bytes FF 03 give 1023 and leave 6 zero bits for the next
                    // parameter. Leftover bits carry over from one event to the next.
                    while (d.accBits < p->bits) {
                        d.acc |= (uint32_t)nextByte(&d) << d.accBits;
                        d.accBits += 8;
                    }
                    v = (int32_t)(d.acc & ((1u << p->bits) - 1));
                    d.acc >>= p->bits;
                    d.accBits -= p->bits;
                } else if (p->bits <= 8) {
                    v = nextByte(&d) & mask[i];
                    if (v > top) v = top;
                } else {
                    // The two initializers run in order, so a is the earlier byte in the file.
                    uint8_t a = nextByte(&d), b = nextByte(&d);
                    // Bytes 01 02 give 258 with byte order 1 and 513 otherwise; an unknown order
                    // is read least significant first.
                    v = (f.byteOrder == 1 ? (a << 8 | b) : (b << 8 | a)) & mask[i];
                    // The mask can let through values above the range: with range 1000 the mask is
                    // 1023, so 1010 passes it and is lowered to 999 here.
                    if (v > top) v = top;
                }
                // Values beyond the 16-bit cells' range keep their largest.
                int16_t cell = (int16_t)(v > 32767 ? 32767 : v);
                memcpy(cells[i], &cell, 2);
            }
            stored++;
            // Leaves before asking for another row, so the last event is not followed by an empty
            // one.
            if (e == f.events - 1) break;
            // The cell pointers belong to one row and must be replaced on each advance.
            if (!(cells = obsIONextRow(w))) {
                failed = true;
                break;
            }
            // Progress is reported every 200 events. A nonzero answer ends the loop without
            // setting failed, so the rows stored so far become the table.
            if ((e + 1) % 200 == 0 && progressUpdate(progress, e + 1, nullptr)) {
                w->row--;  // the new empty row is not kept
                break;
            }
        }
        progressClose(&progress);
    }
    MEMFree(&d.page);
    freeParams(&f);
    if (w) obsIOClose(&w);
    // Set after the writer is closed, so the table's count is the number of complete events.
    if (!failed && stored > 0) t->rowCount = stored;
    if (failed || stored == 0) {
        smdDispose(t);
        return nullptr;
    }
    rec->vRefNum = 0;
    // The table gets its file block from a copy with table and options cleared; those fields in
    // rec itself are left alone.
    FileSpecRec spec = *rec;
    spec.table = nullptr;
    spec.options = nullptr;
    smdSetFileBlock(t, &spec);
    t->modified = 0;
    return t;
}

// Without ask, rec must already name the file. The result is -1 once the file has been opened,
// even if the import yields no table, so callers must check rec->table.
int32_t fcsOpenFile(FileSpecRec *rec, Boolean ask) {
    if (ask) {
        SFReply reply;
        memset(&reply, 0, sizeof reply);
        palHideAll();
        int16_t got = hostGetImportFcsFile(&reply);
        palShowAll();
        if (!got || !reply.good) return 0;
        rec->vRefNum = reply.vRefNum;
        pstrCopy(reply.fName, rec->fileName);
    }
    sbSetText(PSTR("Open FCS File"));
    int16_t ref = 0;
    if (HOpenDF(rec->vRefNum, rec->dirID, rec->fileName, fsRdPerm, &ref)) return 0;
    rec->table = fcsImport(rec, ref);
    FSClose(ref);
    return -1;
}
