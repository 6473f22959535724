// Transport import.
//
// Every length and position read from the file is checked before use: a
// descriptor must hold the fields read from it, and each variable's value
// must lie inside the observation its member declares.
#include "io/xptimport.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/dates.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "io/obsio.h"
#include "io/xptexport.h"
#include "io/xptformat.h"
#include "kit/dialog.h"
#include "kit/file.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Reads a transport file member by member and builds a table from each member that is wanted.
// xptImport checks the library records, then alternates readMember and endMember until the file
// ends, the selection is satisfied, or an error or cancel stops it. readMember expects the MEMBER
// header as the current record and, when it returns 1, leaves the next one there. Unwanted members
// are still read through, because only that finds the next header. The XptImport block carries all
// state, and its failed and cancelled flags decide what endMember does with the table.
enum : int16_t { kStopList = 4253, msgBadFile = 18, msgNoMemory = 11, msgNoVariables = 46 };
enum : int32_t { kMinDescLen = 88, kMaxDescLen = 4096, kMaxFormats = 64, kMaxVars = 9999 };

// When no procedure is set, endMember enters finished tables in the application's table list
// instead.
static XptShowProc gShow;
void xptSetShowProc(XptShowProc proc) { gShow = proc; }

// Entry i belongs to column i of the table; position is the offset of the value inside one
// observation.
struct XptVarRec {
    int32_t code;
    int32_t length;
    int32_t position;
};

struct XptImport {
    XptStream s;
    FileSpecRec *rec;
    XptSelect sel;
    bool firstOnly;
    XptFormatEntry formats[kMaxFormats];
    int32_t formatCount;
    // the member
    int32_t vars;
    int32_t obsLen;
    int32_t heldBlanks;  // blanks of a record's end, read before the next record
    SmdTable *t;
    ObsIOPtr w;
    uint8_t **cells;
    // One assembled observation, obsLen bytes, since an observation can span several records.
    uint8_t *obs;
    XptVarRec *varRecs;
    // taken means a table is built; shown means it was asked for by name, by flag 1 or as the
    // first member. A shown member is always taken.
    bool taken, shown;
    Str255 memberName;
    // failed discards the current table and makes the import return 0; cancelled keeps the rows
    // read so far and still returns 1.
    bool cancelled, failed;
};

// Any character but a digit, a blank included, gives -1, which callers reject as out of range:
// "0000000140" is 140.
static int64_t readDigits(const uint8_t *p, int32_t n) {
    int64_t v = 0;
    for (int32_t i = 0; i < n; i++) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

static int32_t trimmedLength(const uint8_t *p, int32_t n) {
    while (n > 0 && p[n - 1] == ' ') n--;
    return n;
}

// Drops trailing blanks and caps the length at 255, the most the length byte can hold.
static void pFromBytes(const uint8_t *p, int32_t n, StringPtr out) {
    n = trimmedLength(p, n);
    if (n > 255) n = 255;
    out[0] = (unsigned char)n;
    memcpy(out + 1, p, (size_t)n);
}

// Returns false so that callers can report and leave in one statement.
static bool badFile(XptImport *x) {
    alertIndString(kStopList, msgBadFile);
    x->failed = true;
    return false;
}

// The next record: true when read; an end of the file there is damage.
static bool nextRecord(XptImport *x) {
    int32_t k = xptReadRecord(&x->s);
    if (k == 1) return true;
    // xptReadRecord is silent at a clean end, so the alert is raised here; for -1 it has already
    // been shown.
    if (k == 0) alertFileError(eofErr, 4, x->s.vRefNum, x->s.fileName);
    x->failed = true;
    return false;
}

// Bytes from the current record on, across records.
static bool readBytes(XptImport *x, uint8_t *dst, int32_t n) {
    while (n > 0) {
        // A descriptor may start in one record and end in the next, so records are fetched as they
        // run out.
        if (x->s.recordLeft == 0 && !nextRecord(x)) return false;
        int32_t k = x->s.recordLeft < n ? x->s.recordLeft : n;
        if (dst) {
            memcpy(dst, x->s.record + x->s.recordPos, (size_t)k);
            dst += k;
        }
        x->s.recordPos += k;
        x->s.recordLeft -= k;
        n -= k;
    }
    return true;
}

// The sign is kept, so a stored 0xFFFF becomes -1 and is caught by the range checks.
static int32_t be16(const uint8_t *p) { return (int16_t)(p[0] << 8 | p[1]); }
static int32_t be32(const uint8_t *p) { return (int32_t)((uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]); }

// Adds the column for descriptor i. Descriptors must be handled in file order, because
// storeObservation pairs varRecs[i] with column i.
static bool buildColumn(XptImport *x, int32_t i, const uint8_t *d) {
    XptVarRec *vr = &x->varRecs[i];
    int32_t type = be16(d);
    vr->code = type == 2 ? 2 : 1;
    vr->length = be16(d + 4);
    vr->position = be32(d + 84);
    Str255 name, label;
    pFromBytes(d + 8, 8, name);
    int32_t fw = be16(d + 64), fd = be16(d + 66);
    // Without a width the decimals are ignored too. Width 8 with 2 decimals is packed below as 8 *
    // 256 + 2 = 2050.
    int32_t width = fw > 0 ? (fw & 0xFF) : 0, dec = fw > 0 ? (fd & 0xFF) : 0;
    for (int32_t k = 0; k < x->formatCount; k++) {
        if (memcmp(d + 56, x->formats[k].name, 8) != 0) continue;
        vr->code = x->formats[k].type;
        // For a known format the low byte holds the display code instead of the number of
        // decimals.
        dec = x->formats[k].display & 0xFF;
        if (((k >= 1 && k <= 20) || (k >= 24 && k <= 39)) && width < 30) width = 29;
        // A date format is as wide as its longest text (DATE9. holds no
        // four-digit year).
        if (dec >= 100 && dec <= 110 && width < dateWidthForFormat(dec)) width = dateWidthForFormat(dec);
        break;
    }
    int32_t model = vr->code == -2 || vr->code == -1 || vr->code == 1 ? 0 : 2;
    int32_t len = vr->length;
    // Text cells hold at most 255 characters, plus one for the length byte; vr->length keeps the
    // full length in the file.
    if (type == 2 && len > 255) len = 255;
    SmdVar *v = smdVarNew(x->t, name, type == 2 ? len + 1 : 0, type == 2 ? smdCharacter : smdNumeric, model,
                          (width << 8) | dec);
    if (!v) return false;
    // Until it is added, the column does not belong to the table and must be disposed of here.
    if (smdAddVar(x->t, v, -1) < 0) {
        smdVarDispose(v);
        return false;
    }
    pFromBytes(d + 16, 40, label);
    xptXlatApply(label + 1, label[0]);
    return label[0] == 0 || smdVarSetNotes(x->t, v, label);
}

// The descriptors: the observation length and, when taken, the columns.
static bool readDescriptors(XptImport *x, int32_t descLen) {
    uint8_t d[kMaxDescLen];
    int64_t obsLen = 0;
    for (int32_t i = 0; i < x->vars; i++) {
        memset(d, 0, sizeof d);
        if (!readBytes(x, d, descLen)) return false;
        int32_t type = be16(d), length = be16(d + 4), position = be32(d + 84);
        // Numbers have at most 8 bytes. The limit on position + length also keeps the 32-bit sum
        // in the check after the loop from overflowing.
        if ((type != 1 && type != 2) || length <= 0 || position < 0 || (type == 1 && length > 8) ||
            (int64_t)position + length > (int64_t)INT32_MAX / 2)
            return badFile(x);
        // The observation length is not taken from a header but is the sum of the variable
        // lengths, so it is needed for skipped members too.
        obsLen += length;
        if (x->taken && !buildColumn(x, i, d)) {
            x->failed = true;
            return false;
        }
    }
    if (obsLen > (int64_t)INT32_MAX / 2) return badFile(x);
    x->obsLen = (int32_t)obsLen;
    // Every value must lie inside the observation.
    for (int32_t i = 0; x->taken && i < x->vars; i++)
        if (x->varRecs[i].position + x->varRecs[i].length > x->obsLen) return badFile(x);
    return true;
}

static void storeObservation(XptImport *x) {
    // Opened at the first observation, so a member without any never opens it. Opening supplies
    // the first row; each later observation asks for the next.
    if (!x->w) {
        x->cells = obsIOOpen(x->t, nullptr, 0, &x->w);
        if (!x->cells) {
            x->failed = true;
            return;
        }
    } else if (!obsIONextRow(x->w)) {
        ParamText(PSTR("QOB has run out of memory while trying to import your ZEF-Transport file."),
                  PSTR(" Only part of your file was imported. You may be able to import the whole file by quitting "
                       "and increasing the amount of RAM allocated to the QOB application."),
                  PSTR(""), PSTR("Import aborted. Click on OK to proceed."));
        alertShow(4, 12901, nullptr);
        // Cancelled, not failed: the rows stored so far stay in the table.
        x->cancelled = true;
        return;
    }
    for (int32_t i = 0; i < x->vars; i++) {
        XptVarRec *vr = &x->varRecs[i];
        SmdVar *v = smdGetVar(x->t, i);
        uint8_t *cell = x->cells[i];
        const uint8_t *src = x->obs + vr->position;
        if (!cell) continue;
        if (vr->code == 2) {
            // The text is cut to what the cell holds after its length byte. Translation runs on
            // the copy in the cell.
            int32_t n = trimmedLength(src, vr->length);
            if (n > 255) n = 255;
            if (n > v->cellWidth - 1) n = v->cellWidth - 1;
            cell[0] = (uint8_t)n;
            memcpy(cell + 1, src, (size_t)n);
            xptXlatApply(cell + 1, n);
            continue;
        }
        double d;
        // Date-times count seconds from 1960 and dates count days; both become seconds from 1904.
        // Day 1 gives 86400 + 1767225600 = 1767312000. A missing value is a NaN and stays one
        // through the sum.
        if (vr->code == 1) d = xptFromIbm(src, vr->length);
        else if (vr->code == -2) d = xptFromIbm(src, vr->length) + xptEpochOffset;
        else if (vr->code == -1) d = xptFromIbm(src, vr->length) * 86400.0 + xptEpochOffset;
        else continue;
        memcpy(cell, &d, 8);
    }
}

static bool allBlank(const uint8_t *p, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (p[i] != ' ') return false;
    return true;
}

// Blanks to the end of a record are the padding after a member's last
// observation when the file or a MEMBER header follows, else observations
// (or the start of one) that hold blanks: only the next record tells, so
// they are held back while it is read, and given out first after it.
static int32_t blanksToRecordEnd(XptImport *x) {
    // Saved first, because reading the next record overwrites recordLeft.
    int32_t held = x->s.recordLeft;
    x->s.recordPos += held;
    x->s.recordLeft = 0;
    int32_t r = xptReadRecord(&x->s);
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (xptIsHeader(x->s.record, "MEMBER  ")) return 2;
    x->heldBlanks = held;
    return 1;
}

// 1 an observation, 0 the end of the file, 2 a MEMBER header follows, -1 error.
static int32_t readObservation(XptImport *x) {
    // For a skipped member the bytes are counted but not copied.
    uint8_t *dst = x->taken ? x->obs : nullptr;
    int32_t need = x->obsLen, got = 0;
    if (need <= 0) return 0;
    // With 24-byte observations three fill 72 bytes and 8 blanks may remain. If a MEMBER header or
    // the end follows, they are padding; otherwise they are the first 8 bytes of the fourth
    // observation, and 16 come from the next record. Blanks already held are known to be data and
    // are not tested again.
    if (x->heldBlanks == 0 && x->s.recordLeft > 0 &&
        allBlank(x->s.record + x->s.recordPos, x->s.recordLeft)) {
        int32_t r = blanksToRecordEnd(x);
        if (r != 1) return r;
    }
    while (got < need) {
        // Held blanks precede the current record in the file, so they are used up first; what one
        // observation does not need stays for the next.
        if (x->heldBlanks > 0) {
            int32_t m = x->heldBlanks < need - got ? x->heldBlanks : need - got;
            if (dst) memset(dst + got, ' ', (size_t)m);
            x->heldBlanks -= m;
            got += m;
            continue;
        }
        if (x->s.recordLeft == 0) {
            int32_t r = xptReadRecord(&x->s);
            if (r < 0) return -1;
            if (r == 0) {
                // An end between observations is normal; inside one, the data were cut off.
                if (got == 0) return 0;
                alertFileError(eofErr, 4, x->s.vRefNum, x->s.fileName);
                return -1;
            }
            // Tested only between observations: inside one, the same bytes are data.
            if (got == 0 && xptIsHeader(x->s.record, "MEMBER  ")) return 2;
            if (got == 0 && allBlank(x->s.record, x->s.recordLeft)) {
                int32_t b = blanksToRecordEnd(x);
                if (b != 1) return b;
                continue;
            }
        }
        int32_t m = x->s.recordLeft < need - got ? x->s.recordLeft : need - got;
        if (dst) memcpy(dst + got, x->s.record + x->s.recordPos, (size_t)m);
        x->s.recordPos += m;
        x->s.recordLeft -= m;
        got += m;
    }
    return 1;
}

// Hands over or discards the member's table and resets the member state. It is safe to repeat for
// the table, as x->t is cleared.
static void endMember(XptImport *x) {
    // The row writer is closed before its table is shown or disposed of.
    if (x->w) obsIOClose(&x->w);
    if (x->t) {
        if (x->failed) {
            smdDispose(x->t);
        } else if (x->shown || (x->sel.flags & 2)) {
            if (x->sel.flags & 2) smdSetModified(x->t, 1);
            // Flag 2 leaves the table marked as modified; a table that is only shown starts
            // unmodified.
            x->t->modified = (x->sel.flags & 2) ? 1 : 0;
            if (gShow) gShow(x->t, x->shown, (x->sel.flags & 2) != 0);
            else appTableListUpdate(x->t, 1);
        } else {
            smdDispose(x->t);
        }
    }
    x->t = nullptr;
    MEMFree(&x->obs);
    MEMFree(&x->varRecs);
    x->vars = x->obsLen = x->heldBlanks = 0;
    x->taken = x->shown = false;
}

// One member from its MEMBER header: 1 another member follows, 0 stop.
static int32_t readMember(XptImport *x) {
    // Must be read now, since the next record overwrites this header.
    int64_t descLen = readDigits(x->s.record + 68, 10);
    // Set again for each member, because the previous member's observations turned it on; among
    // headers and descriptors a partial record is damage.
    x->s.tailEnds = false;
    if (descLen < kMinDescLen || descLen > kMaxDescLen) return badFile(x), 0;
    if (!nextRecord(x)) return 0;
    if (!xptIsHeader(x->s.record, "DSCRPTR ")) return badFile(x), 0;
    if (!nextRecord(x)) return 0;
    pFromBytes(x->s.record + 8, 8, x->memberName);
    if (!nextRecord(x)) return 0;
    Str255 label;
    pFromBytes(x->s.record + 32, 40, label);
    bool named = x->sel.name[0] && pstrEqual(x->sel.name, x->memberName);
    x->shown = x->firstOnly || (x->sel.flags & 1) || named;
    // Flag 2 takes every member, even those that are not shown.
    x->taken = x->shown || (x->sel.flags & 2);
    if (!nextRecord(x)) return 0;
    if (!xptIsHeader(x->s.record, "NAMESTR ")) return badFile(x), 0;
    int64_t vars = readDigits(x->s.record + 54, 4);
    if (vars < 0) return badFile(x), 0;
    x->vars = (int32_t)vars;
    if (x->vars == 0) {
        // There is nothing to build, but if the user goes on, the member is still read past to
        // reach the next one.
        x->taken = x->shown = false;
        Str255 q;
        pstrGetIndStringMax(q, 256, kStopList, msgNoVariables);
        pstrReplaceParam(q, PSTR("%"), x->memberName);
        if (!alertGoAhead(q, PSTR(""))) {
            x->cancelled = true;
            return 0;
        }
    }
    if (x->taken) {
        x->t = smdNew(x->vars, 200);
        x->varRecs = (XptVarRec *)MEMNewClear((int32_t)sizeof(XptVarRec) * x->vars, PSTR("xptVarRecs"));
        if (!x->t || !x->varRecs) {
            x->failed = true;
            return 0;
        }
        smdSetName(x->t, x->memberName);
        xptXlatApply(label + 1, label[0]);
        if (label[0]) smdSetNotes(x->t, label);
    }
    // Descriptors start in the record after the NAMESTR header.
    x->s.recordLeft = 0;
    if (!readDescriptors(x, (int32_t)descLen)) return 0;
    // Reading a new record drops the padding after the last descriptor: three of 140 bytes take
    // 420, so 60 bytes of the sixth record are skipped.
    if (!nextRecord(x)) return 0;
    // A member may have no observation header at all.
    if (xptIsHeader(x->s.record, "MEMBER  ")) return 1;
    if (!xptIsHeader(x->s.record, "OBS     ")) return badFile(x), 0;
    // The first observation starts in the record after this header.
    x->s.recordLeft = 0;
    x->s.tailEnds = true;
    if (x->obsLen > 0) {
        x->obs = (uint8_t *)MEMNew(x->obsLen, PSTR("memRec"));
        if (!x->obs) {
            alertIndString(kStopList, msgNoMemory);
            x->failed = true;
            return 0;
        }
    } else {
        // Without variables there are no observations to read.
        int32_t r;
        while ((r = xptReadRecord(&x->s)) == 1)
            if (xptIsHeader(x->s.record, "MEMBER  ")) return 1;
        if (r < 0) x->failed = true;
        return 0;
    }
    for (;;) {
        int32_t r = readObservation(x);
        if (r == 1) {
            // Checked for every observation, so a long skipped member can be interrupted too.
            if (hostEscPressed()) {
                x->cancelled = true;
                return 0;
            }
            if (x->taken) storeObservation(x);
            if (x->failed || x->cancelled) return 0;
            continue;
        }
        if (r == 2) return 1;
        if (r < 0) x->failed = true;
        return 0;
    }
}

int32_t xptImport(FileSpecRec *rec, int16_t refNum) {
    XptImport *x = (XptImport *)MEMNewClear((int32_t)sizeof(XptImport), PSTR("xptImport"));
    if (!x) return 0;
    x->rec = rec;
    // Without options the selection stays zeroed, which means the first member only.
    if (rec->options) memcpy(&x->sel, rec->options, sizeof x->sel);
    // Member names have at most 8 characters, so a longer request is compared by its first 8.
    if (x->sel.name[0] > 8) x->sel.name[0] = 8;
    x->firstOnly = x->sel.name[0] == 0 && !(x->sel.flags & 3);
    xptStreamInit(&x->s, refNum, rec->vRefNum, rec->fileName);
    int32_t result = 1;
    // The stream counts from its first record, so reading must begin at the start of the file.
    if (SetFPos(refNum, fsFromStart, 0)) {
        alertFileError(ioErr, 4, rec->vRefNum, rec->fileName);
        MEMFree(&x);
        return 0;
    }
    uint8_t first[xptRecordSize];
    bool ok = nextRecord(x);
    // Copied because each later read overwrites the record.
    if (ok) memcpy(first, x->s.record, sizeof first);
    // Skips the two records after the LIBRARY header and leaves the fourth, which must be a MEMBER
    // header, as the current one.
    for (int32_t i = 0; ok && i < 3; i++) ok = nextRecord(x);
    if (ok && (!xptIsHeader(first, "LIBRARY ") || !xptIsHeader(x->s.record, "MEMBER  "))) ok = badFile(x);
    if (ok) {
        xptXlatLoad(129);
        x->formatCount = xptLoadFormats(129, x->formats, kMaxFormats);
        for (;;) {
            int32_t more = readMember(x);
            // A named member ends the import once it is read, unless a flag asks for the others as
            // well.
            bool wasNamed = x->sel.name[0] && pstrEqual(x->sel.name, x->memberName) && !(x->sel.flags & 3);
            endMember(x);
            if (!more || x->failed || x->cancelled || x->firstOnly || wasNamed) break;
        }
        // No note follows a failure; a count left over is cleared by the next xptXlatLoad.
        if (!x->failed) xptXlatNote(false);
        xptXlatRelease();
    }
    // A cancelled import still returns 1, and tables handed over before a failure are not taken
    // back.
    if (!ok || x->failed) result = 0;
    endMember(x);
    MEMFree(&x);
    return result;
}
