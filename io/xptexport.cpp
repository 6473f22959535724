// Transport export.
#include "io/xptexport.h"

#include <cmath>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/logic/filenames.h"
#include "io/xptformat.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/script.h"
#include "table/smdcell.h"

// Writes a table as a transport file: header records, a 140-byte descriptor per column, then the
// rows packed end to end. xptExport drives the work and hands one XptExport through naming,
// headers, descriptors and rows. Names are settled before anything is written. Describing a column
// also fixes the code and length by which its values are later encoded, so descriptors have to
// come before rows. A step that fails returns false, which stops the export, and xptExport then
// frees what was allocated.
enum : int32_t { kDescLen = 140, kMaxFormats = 64 };
enum : int16_t { kNameList = 18454, kStopList = 4253 };

// ---- format tables -----------------------------------------------------------

static uint16_t get16(const uint8_t *p, bool big) {
    return big ? (uint16_t)(p[0] << 8 | p[1]) : (uint16_t)(p[1] << 8 | p[0]);
}

// Reads a 2-byte count, then 12-byte entries: an 8-byte name, a type and a display code. Returns
// how many were copied, at most max, or 0 when the resource is absent or too short to hold a
// count.
int32_t xptLoadFormats(int16_t id, XptFormatEntry *out, int32_t max) {
    Handle h = GetResource(kitFourCC("FMT#"), id);
    if (!h || !*h) return 0;
    int32_t size = GetHandleSize(h);
    if (size < 2) return 0;
    const uint8_t *p = (const uint8_t *)*h;
    // The count tells the byte order: the file's (big-endian) or, once the
    // host's byte-order callback has run, the machine's.
    int32_t fits = (size - 2) / 12;
    // Little-endian is chosen only when the big-endian count overshoots and the little-endian one
    // fits. A 38-byte resource has room for 3 entries: bytes 00 03 read as 3 and stay big-endian,
    // while 03 00 read as 768 and so switch. If neither fits, big-endian stands and the count is
    // cut below.
    bool big = get16(p, true) <= fits || get16(p, false) > fits;
    int32_t n = get16(p, big);
    if (n > fits) n = fits;
    if (n > max) n = max;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *e = p + 2 + 12 * i;
        memcpy(out[i].name, e, 8);
        out[i].type = (int16_t)get16(e + 8, big);
        out[i].display = (int16_t)get16(e + 10, big);
    }
    return n;
}

// ---- names -------------------------------------------------------------------

static bool allowed(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Fills dst with exactly 8 blank-padded bytes, with no length byte or terminator. Mode 0 turns a
// disallowed character into an underscore, any other mode drops it: "a-b" gives "A_B" or "AB".
// Returns true when the name had to be altered; trimming outer blanks alone does not count.
Boolean xptMakeName(ConstStr255Param name, uint8_t *dst, int32_t mode) {
    Str255 s;
    int32_t a = 1, b = name[0];
    while (a <= b && name[a] == ' ') a++;
    while (b >= a && name[b] == ' ') b--;
    s[0] = (unsigned char)(b >= a ? b - a + 1 : 0);
    memcpy(s + 1, name + a, s[0]);
    bool changed = false;
    if (s[0] > 15) {
        s[0] = 15;
        changed = true;
    }
    bool upper = false;
    int32_t n = 0;
    Str255 t;
    for (int32_t i = 1; i <= s[0]; i++) {
        unsigned char c = s[i];
        if (!allowed(c) && !upper) {
            changed = true;
            upper = true;
            // Runs once, at the first disallowed character. Those already copied were allowed as
            // they stood, so uppercasing leaves them alone; c must be read again because it still
            // holds the old character.
            UpperString(s, false);
            c = s[i];
        }
        if (allowed(c)) t[++n] = c;
        else {
            changed = true;
            if (mode == 0) t[++n] = '_';
        }
    }
    if (n > 8) {
        n = 8;
        changed = true;
    }
    memset(dst, ' ', 8);
    memcpy(dst, t + 1, (size_t)n);
    // A name may not start with a digit or a blank. The shift drops the eighth byte, so "12345678"
    // becomes "_1234567"; an empty name, all blanks here, becomes a lone underscore.
    if (!((dst[0] >= 'A' && dst[0] <= 'Z') || dst[0] == '_')) {
        memmove(dst + 1, dst, 7);
        dst[0] = '_';
        changed = true;
    }
    return changed;
}

// Looks only at slots before index, so names have to be made in column order.
static bool clashes(const uint8_t *names, int32_t index) {
    for (int32_t j = 0; j < index; j++)
        if (memcmp(names + 8 * j, names + 8 * index, 8) == 0) return true;
    return false;
}

// Tries the underscore form first, then the form with disallowed characters dropped, then added
// digits. Where "A_B" is taken, "a-b" becomes "AB".
Boolean xptUniqueName(ConstStr255Param name, uint8_t *names, int32_t index) {
    uint8_t *mine = names + 8 * index;
    bool changed = xptMakeName(name, mine, 0);
    int32_t counter = 0;
    bool rebuilt = false;
    while (clashes(names, index)) {
        changed = true;
        if (!rebuilt) {
            rebuilt = true;
            xptMakeName(name, mine, 1);
            continue;
        }
        // The limit keeps the number to five digits, so the first three bytes of a full name
        // survive.
        if (counter > 99999) break;  // every 8-byte name tried is taken
        char digits[12];
        int32_t nd = 0, v = counter++;
        do digits[nd++] = (char)('0' + v % 10);
        while ((v /= 10) > 0);
        int32_t end = 8;
        while (end > 0 && mine[end - 1] == ' ') end--;
        // Digits go after the name while there is room, otherwise over its tail. Each try builds
        // on the last: a third "AGE" goes from "AGE0" to "AGE01", and "AGE01234" would next become
        // "AGE01235".
        int32_t at = end + nd > 8 ? 8 - nd : end;
        for (int32_t i = 0; i < nd; i++) mine[at + i] = (uint8_t)digits[nd - 1 - i];
    }
    return changed;
}

// ---- export ------------------------------------------------------------------

struct XptVar {
    int16_t code;    // 1 numeric, -3 integers, 2 character, 3 row state, -1 date, -2 date-time
    int16_t length;  // bytes in the observation
    // Byte offset within the observation, the sum of the lengths of the columns before it.
    int32_t position;
    // Set when the name was altered, so that the original can serve as the label.
    bool changed;
};

// State of one export, allocated zeroed: obs stays null until writeMember sizes it, and
// memberChanged is only ever set to true.
struct XptExport {
    XptStream s;
    SmdTable *t;
    int32_t cols;
    uint8_t *names;  // 8 per column
    XptVar *vars;
    uint8_t *obs;
    int32_t obsLen;
    uint8_t memberName[8];
    bool memberChanged;
    XptFormatEntry formats[kMaxFormats];
    int32_t formatCount;
};

// High byte first, whatever the machine's own order.
static void put16(uint8_t *p, int32_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
static void put32(uint8_t *p, int32_t v) {
    put16(p, v >> 16);
    put16(p + 2, v);
}

// Right-aligned decimal with leading zeros: 12 in width 4 gives "0012". Digits beyond the width
// are lost from the left.
static void digits(uint8_t *p, int32_t width, int64_t v) {
    for (int32_t i = width - 1; i >= 0; i--, v /= 10) p[i] = (uint8_t)('0' + v % 10);
}

// Text into a blank-padded field, translated when asked.
static void putText(uint8_t *dst, int32_t width, const unsigned char *s, bool translate) {
    memset(dst, ' ', (size_t)width);
    if (!s) return;
    int32_t n = s[0] < width ? s[0] : width;
    memcpy(dst, s + 1, (size_t)n);
    if (translate) xptXlatApply(dst, n);
}

static bool writeRecord(XptExport *x, const uint8_t *rec) { return xptWrite(&x->s, rec, xptRecordSize) != 0; }

static bool writeLibrary(XptExport *x) {
    uint8_t rec[xptRecordSize];
    xptHeaderRecord(rec, "LIBRARY ");
    if (!writeRecord(x, rec)) return false;
    memset(rec, ' ', sizeof rec);
    memcpy(rec, "ZEF     ZEF     ZEFLIB  6.06    MAC 7.5 ", 40);
    xptPutDateTime(rec + 64);
    if (!writeRecord(x, rec)) return false;
    memset(rec, ' ', sizeof rec);
    xptPutDateTime(rec);
    return writeRecord(x, rec);
}

// Needs the column's name, changed flag and position already set, and the format table loaded.
// Besides filling d it sets the code and length in the column's XptVar.
static void describe(XptExport *x, int32_t i, uint8_t *d) {
    SmdVar *v = smdGetVar(x->t, i);
    XptVar *xv = &x->vars[i];
    memset(d, 0, kDescLen);
    memset(d + 8, ' ', 8);
    memset(d + 16, ' ', 40);
    memset(d + 56, ' ', 8);
    memset(d + 72, ' ', 8);
    int32_t type = smdVarTypeCode(v), width = smdVarFieldWidth(v), dec = smdVarDecimals(v), vtype = 1, just = 1;
    if (type == smdCharacter) {
        vtype = 2;
        just = 0;
        xv->code = 2;
        // At least one byte, so that a character column of no width still takes up space in the
        // row.
        xv->length = (int16_t)(width > 0 ? width : 1);
        dec = 0;
        width = 0;
    } else if (type == smdRowState) {
        xv->code = 3;
        xv->length = 3;
    } else {
        xv->code = type == smdNumeric ? 1 : -3;
        xv->length = 8;
    }
    if (vtype == 1) {
        for (int32_t k = 0; k < x->formatCount; k++) {
            // The decimals value doubles as a display code here. The first entry that matches
            // supplies the format name and replaces the code, which is how a column comes to be
            // written as a date.
            if (x->formats[k].display != dec) continue;
            xv->code = x->formats[k].type;
            memcpy(d + 56, x->formats[k].name, 8);
            dec = x->formats[k].display >= 100 ? width - 1 : 0;
            break;
        }
    }
    put16(d, vtype);
    put16(d + 4, xv->length);
    put16(d + 6, i + 1);
    memcpy(d + 8, x->names + 8 * i, 8);
    // The column's notes make the better label; the original name stands in only when there are
    // none and the name was altered.
    unsigned char *notes = smdVarGetNotes(v);
    if (notes && notes[0]) putText(d + 16, 40, notes, true);
    else if (xv->changed) putText(d + 16, 40, smdVarName(v), true);
    put16(d + 64, width);
    put16(d + 66, dec);
    put16(d + 68, just);
    put32(d + 84, xv->position);
}

static bool writeMember(XptExport *x, ConstStr255Param given) {
    uint8_t rec[xptRecordSize];
    xptHeaderRecord(rec, "MEMBER  ");
    memcpy(rec + 58, "0000000160", 10);
    digits(rec + 68, 10, kDescLen);
    if (!writeRecord(x, rec)) return false;
    xptHeaderRecord(rec, "DSCRPTR ");
    if (!writeRecord(x, rec)) return false;
    memset(rec, ' ', sizeof rec);
    memcpy(rec, "ZEF     ", 8);
    memcpy(rec + 8, x->memberName, 8);
    memcpy(rec + 16, "ZEFDATA 6.06    ", 16);
    xptPutDateTime(rec + 64);
    if (!writeRecord(x, rec)) return false;
    memset(rec, ' ', sizeof rec);
    xptPutDateTime(rec);
    unsigned char *notes = smdGetNotes(x->t);
    if (notes && notes[0]) putText(rec + 32, 40, notes, true);
    else if (x->memberChanged) putText(rec + 32, 40, given, true);
    if (!writeRecord(x, rec)) return false;
    xptHeaderRecord(rec, "NAMESTR ");
    memcpy(rec + 48, "000000", 6);
    digits(rec + 54, 4, x->cols);
    if (!writeRecord(x, rec)) return false;
    x->formatCount = xptLoadFormats(128, x->formats, kMaxFormats);
    int32_t pos = 0;
    uint8_t d[kDescLen];
    for (int32_t i = 0; i < x->cols; i++) {
        // Set before describe, which copies it into the descriptor, while the length is known only
        // afterwards. Lengths 8, 12 and 3 give positions 0, 8 and 20 and a 23-byte row.
        x->vars[i].position = pos;
        describe(x, i, d);
        pos += x->vars[i].length;
        if (!xptWrite(&x->s, d, kDescLen)) return false;
    }
    x->obsLen = pos;
    // One byte is asked for even with no columns, so null can only mean failure.
    x->obs = (uint8_t *)MEMNew(pos > 0 ? pos : 1, PSTR("tempXptExpRec"));
    if (!x->obs || !xptPadRecord(&x->s)) return false;
    xptHeaderRecord(rec, "OBS     ");
    return writeRecord(x, rec);
}

static bool writeObservation(XptExport *x, int32_t row) {
    // Blanks first, so text shorter than its column is padded and nothing remains from the row
    // before.
    memset(x->obs, ' ', (size_t)(x->obsLen > 0 ? x->obsLen : 1));
    for (int32_t i = 0; i < x->cols; i++) {
        SmdVar *v = smdGetVar(x->t, i);
        XptVar *xv = &x->vars[i];
        uint8_t *at = x->obs + xv->position;
        if (xv->code == 2) {
            Str255 s;
            smdVarValue(x->t, v, row, s);
            int32_t n = s[0] < xv->length ? s[0] : xv->length;
            memcpy(at, s + 1, (size_t)n);
            xptXlatApply(at, n);
            continue;
        }
        if (xv->code == 3) {
            uint16_t st = 0;
            smdVarDValue(x->t, v, row, &st);
            xptToIbm((double)(int16_t)st, at, 3);
            continue;
        }
        double d;
        smdVarValue(x->t, v, row, &d);
        // Missing values skip the date arithmetic and go to the conversion as they are.
        if (!numIsMissing(d)) {
            // Dates become whole days from the format's epoch, date-times stay in seconds. The
            // floor puts one second before the epoch on day -1 rather than day 0.
            if (xv->code == -2) d -= xptEpochOffset;
            else if (xv->code == -1) d = std::floor((d - xptEpochOffset) / 86400.0);
        }
        xptToIbm(d, at, xv->length);
    }
    return xptWrite(&x->s, x->obs, x->obsLen) != 0;
}

// Altered names are noted to the user but do not stop the export, so the result is always true.
static bool nameColumns(XptExport *x, ConstStr255Param given) {
    if (xptMakeName(given, x->memberName, 0)) {
        x->memberChanged = true;
        alertNoteIndString(kNameList, 1);
    }
    int32_t changed = 0;
    for (int32_t i = 0; i < x->cols; i++) {
        x->vars[i].changed = xptUniqueName(smdVarName(smdGetVar(x->t, i)), x->names, i);
        changed += x->vars[i].changed;
    }
    if (changed == 1) alertNoteIndString(kNameList, 4);
    else if (changed > 1) {
        Str255 s;
        pstrGetIndStringMax(s, 256, kNameList, 2);
        pstrReplaceParamLong(s, PSTR("%"), changed);
        alertNoteText(s, PSTR(""), PSTR(""), PSTR(""));
    }
    return true;
}

// Append mode: the file must begin with a library; then write at its end.
static bool toEndOfLibrary(XptExport *x) {
    uint8_t rec[xptRecordSize];
    int32_t n = xptRecordSize;
    // A file shorter than one record is refused just like one with the wrong header.
    if (SetFPos(x->s.refNum, fsFromStart, 0) || FSRead(x->s.refNum, &n, rec) || n != xptRecordSize ||
        !xptIsHeader(rec, "LIBRARY ")) {
        alertIndString(kStopList, 19);
        return false;
    }
    int32_t eof = 0;
    OSErr err = GetEOF(x->s.refNum, &eof);
    if (!err) err = SetFPos(x->s.refNum, fsFromStart, eof);
    if (err) {
        alertFileError(err, 6, x->s.vRefNum, x->s.fileName);
        return false;
    }
    // Counting starts from the existing length, so bytes already in the file are included.
    x->s.written = eof;
    return true;
}

// Returns 0 on success; failure is 1 when appending and -1 when writing a new file.
int32_t xptExport(SmdTable *t, ConstStr255Param fileName, int16_t refNum) {
    FileSpecRec *spec = smdGetFileSpec(t);
    // The member is the table by its name: "mydata.XPT" holds MYDATA.
    Str255 name;
    pstrCopy(fileName ? fileName : PSTR(""), name);
    hostStripFileExtension(name);
    bool append = (spec->kind & 0x80) != 0;
    int32_t failure = append ? 1 : -1;
    // The member header counts the variables in four digits: a file of more
    // could be read by no one, so none is written.
    if (smdGetColCount(t) > xptMostVariables) {
        alertIndString(alertListInternal, xptMsgTooManyVariables);
        return failure;
    }
    XptExport *x = (XptExport *)MEMNewClear((int32_t)sizeof(XptExport), PSTR("xptExport"));
    if (!x) return failure;
    x->t = t;
    x->cols = smdGetColCount(t);
    xptStreamInit(&x->s, refNum, spec->vRefNum, fileName ? fileName : PSTR(""));
    x->names = (uint8_t *)MEMNewClear(8 * (x->cols > 0 ? x->cols : 1), PSTR("xptNames"));
    x->vars = (XptVar *)MEMNewClear((int32_t)sizeof(XptVar) * (x->cols > 0 ? x->cols : 1), PSTR("xptVarRecs"));
    bool ok = x->names && x->vars && nameColumns(x, name);
    if (ok) ok = append ? toEndOfLibrary(x) : writeLibrary(x);
    if (ok) {
        // Loaded before writeMember because labels are translated as well as row text.
        xptXlatLoad(128);
        ok = writeMember(x, name);
        for (int32_t r = 0; ok && r < smdGetRowCount(t); r++) ok = writeObservation(x, r);
        if (ok) ok = xptPadRecord(&x->s) && xptFlush(&x->s);
        if (ok) xptXlatNote(true);
        xptXlatRelease();
    }
    // Reached on success and failure alike. The arrays go first, since their pointers live inside
    // x.
    MEMFree(&x->obs);
    MEMFree(&x->names);
    MEMFree(&x->vars);
    MEMFree(&x);
    return ok ? 0 : failure;
}
