// Text and HTML export.
#include "io/txtexport.h"

#include <charconv>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "io/textprefs.h"
#include "io/txtbuffer.h"
#include "io/txtdesc.h"
#include "io/xptexport.h"
#include "table/smdcell.h"

enum : uint16_t { kindHtml = 0x4000, kindNames = 0x20, kindHeader = 0x40, kindTransport = 0x10 };

// The delimiters in force; HTML swaps in its own and puts these back.
static Str255 gFieldDelim, gLineEnd;

static void fetchDelimiters(void) {
    const ExportPref *p = txtExpGetPrefs();
    pstrCopy(p->fieldDelim, gFieldDelim);
    pstrCopy(p->lineEnd, gLineEnd);
}

// A number in the default format: the general format of the column's
// width when that text reads back as the same double, else the shortest
// text that does, so that a saved file loses no digit.
static bool readsBackAs(const char *text, size_t n, double x) {
    double back = 0;
    std::from_chars_result r = std::from_chars(text, text + n, back);
    return r.ec == std::errc() && r.ptr == text + n && back == x;
}

static void exactText(StringPtr out, double x, int32_t width) {
    numFormatDouble(out, x, width, numCodeGeneral);
    unsigned char point = numDecimalPoint();
    char t[64];
    size_t n = 0;
    for (int32_t i = 1; i <= out[0] && n < sizeof t; i++)
        if (out[i] != ' ') t[n++] = out[i] == point ? '.' : (char)out[i];
    if (readsBackAs(t, n, x)) return;
    std::to_chars_result r = std::to_chars(t, t + sizeof t, x);
    n = (size_t)(r.ptr - t);
    out[0] = (unsigned char)n;
    for (size_t i = 0; i < n; i++) out[1 + i] = t[i] == '.' ? point : (unsigned char)t[i];
}

static void cellText(SmdTable *t, SmdVar *v, int32_t row, StringPtr out) {
    switch (smdVarType(v)) {
        case smdCharacter: {
            Str255 s;
            smdVarValue(t, v, row, s);
            pstrCopy(s, out);
            break;
        }
        case smdRowState: {
            uint16_t st = 0;
            smdVarDValue(t, v, row, &st);
            out[0] = 0;
            pstrAppendLong(out, st);
            break;
        }
        default: {
            double x;
            smdVarValue(t, v, row, &x);
            if (numIsMissing(x)) {
                numMissingExportText(out);
                break;
            }
            if (smdVarDecimals(v) == numCodeGeneral) exactText(out, x, smdVarFieldWidth(v));
            else numFormatDouble(out, x, smdVarFieldWidth(v), smdVarDecimals(v));
            int32_t lead = 0;
            while (lead < out[0] && out[1 + lead] == ' ') lead++;
            if (lead) {
                memmove(out + 1, out + 1 + lead, (size_t)(out[0] - lead));
                out[0] = (unsigned char)(out[0] - lead);
            }
            break;
        }
    }
}

// True while an HTML table is written: names and values then have their
// markup characters escaped, so that a browser shows them as they are.
static bool gHtml;

// Whether a field would not read back as itself through the import with
// strip quotes: it holds a delimiter, a double quote or a line end, or is
// wrapped in single quotes (which the import takes off with the blanks
// around them).
static bool needsQuotes(ConstStr255Param s) {
    int32_t n = s[0], a = 1, z = n;
    while (a <= n && s[a] == ' ') a++;
    while (z > a && s[z] == ' ') z--;
    if (z > a && s[a] == '\'' && s[z] == '\'') return true;
    for (int32_t i = 1; i <= n; i++) {
        unsigned char c = s[i];
        if (c == '"' || c == '\r' || c == '\n') return true;
        for (int32_t k = 1; k <= gFieldDelim[0]; k++)
            if (c == gFieldDelim[k]) return true;
        for (int32_t k = 1; k <= gLineEnd[0]; k++)
            if (c == gLineEnd[k]) return true;
    }
    return false;
}

// The field between double quotes, each of its quotes doubled, as
// spreadsheets write it.
static void putQuoted(TxtOut *o, ConstStr255Param s) {
    txtOutByte(o, '"');
    int32_t from = 1;
    for (int32_t i = 1; i <= s[0]; i++) {
        if (s[i] != '"') continue;
        txtOutBytes(o, s + from, i - from + 1);
        from = i;  // the quote goes out once more with the next run
    }
    txtOutBytes(o, s + from, s[0] - from + 1);
    txtOutByte(o, '"');
}

static void putText(TxtOut *o, ConstStr255Param s) {
    if (!gHtml) {
        if (needsQuotes(s)) putQuoted(o, s);
        else txtOutPString(o, s);
        return;
    }
    Str255 out;
    out[0] = 0;
    for (int32_t i = 1; i <= s[0]; i++) {
        const char *rep = s[i] == '<' ? "&lt;" : s[i] == '>' ? "&gt;" : s[i] == '&' ? "&amp;" : nullptr;
        if (out[0] > 245) {
            txtOutPString(o, out);
            out[0] = 0;
        }
        if (!rep) {
            out[++out[0]] = s[i];
            continue;
        }
        for (const char *c = rep; *c; c++) out[++out[0]] = (unsigned char)*c;
    }
    txtOutPString(o, out);
}

static void writeNames(TxtOut *o, SmdTable *t) {
    for (int32_t i = 0; i < smdGetColCount(t); i++) {
        if (i) txtOutPString(o, gFieldDelim);
        putText(o, smdVarName(smdGetVar(t, i)));
    }
    txtOutPString(o, gLineEnd);
}

int32_t txtExpWriteHeadings(SmdTable *t, int16_t refNum, unsigned char *buffer) {
    TxtOut o = {refNum, buffer, 0, 0};
    writeNames(&o, t);
    return txtOutFlush(&o);
}

static void writeCells(TxtOut *o, SmdTable *t, int32_t row) {
    Str255 s;
    for (int32_t i = 0; i < smdGetColCount(t); i++) {
        if (i) txtOutPString(o, gFieldDelim);
        cellText(t, smdGetVar(t, i), row, s);
        putText(o, s);
    }
    txtOutPString(o, gLineEnd);
}

// The rows, each written out at its end; 0, or the write error.
static int32_t writeRows(TxtOut *o, SmdTable *t, bool html) {
    ProgressRec *progress = nullptr;
    int32_t rows = smdGetRowCount(t);
    progressOpen(&progress, PSTR("Exporting text file..."), rows);
    for (int32_t r = 0; r < rows && !o->error; r++) {
        if (html) {
            Str255 s;
            txtOutPString(o, PSTR("<TR><TH ALIGN=RIGHT>"));
            s[0] = 0;
            pstrAppendLong(s, r + 1);
            txtOutPString(o, s);
            txtOutPString(o, PSTR("<TD>"));
        }
        writeCells(o, t, r);
        if (txtOutFlush(o)) break;
        if (r % 50 == 0 && progressUpdate(progress, r, nullptr)) break;
    }
    progressClose(&progress);
    return o->error;
}

// Whether any text the file will hold is outside ASCII: the file then
// begins with the UTF-8 mark.
static bool plainText(ConstStr255Param s) {
    if (!s) return true;
    for (int32_t i = 1; i <= s[0]; i++)
        if (s[i] >= 0x80) return false;
    return true;
}

static bool needsUtf8Mark(SmdTable *t, ConstStr255Param name, uint16_t kind) {
    bool names = (kind & kindNames) != 0, header = !names && (kind & kindHeader);
    if (!plainText(gFieldDelim) || !plainText(gLineEnd)) return true;
    if (header && (!plainText(name) || !plainText(smdGetNotes(t)))) return true;
    for (int32_t i = 0; i < smdGetColCount(t); i++) {
        SmdVar *v = smdGetVar(t, i);
        if ((names || header) && !plainText(smdVarName(v))) return true;
        if (header && !plainText(smdVarGetNotes(v))) return true;
        if (smdVarType(v) != smdCharacter) continue;
        Str255 cell;
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            smdVarValue(t, v, r, cell);
            if (!plainText(cell)) return true;
        }
    }
    return false;
}

static int32_t writeHtml(SmdTable *t, int16_t refNum, unsigned char *buffer) {
    Str255 keptField, keptLine;
    pstrCopy(gFieldDelim, keptField);
    pstrCopy(gLineEnd, keptLine);
    pstrCopy(PSTR("<TH>"), gFieldDelim);
    pstrCopy(PSTR("\r\n"), gLineEnd);
    TxtOut o = {refNum, buffer, 0, 0};
    gHtml = true;
    txtOutPString(&o, PSTR("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">"));
    txtOutPString(&o, gLineEnd);
    txtOutPString(&o, PSTR("<TABLE BORDER><CAPTION>"));
    putText(&o, smdGetNameC(t));
    txtOutPString(&o, PSTR("</CAPTION>"));
    txtOutPString(&o, gLineEnd);
    txtOutPString(&o, PSTR("<TR><TH><TH>"));
    writeNames(&o, t);
    pstrCopy(PSTR("<TD>"), gFieldDelim);
    if (!txtOutFlush(&o)) writeRows(&o, t, true);
    txtOutPString(&o, PSTR("</TABLE>"));
    int32_t err = txtOutFlush(&o);
    gHtml = false;
    pstrCopy(keptField, gFieldDelim);
    pstrCopy(keptLine, gLineEnd);
    return err;
}

// A write error is the exporter's own to tell: the safe save that called it
// only learns that the save failed, and keeps the old file.
static int32_t toldWriteError(SmdTable *t, ConstStr255Param name, int32_t err) {
    if (err && err != memFullErr) alertFileError(err, 5, smdGetFileSpec(t)->vRefNum, name);
    return err;
}

int32_t txtExpWriteTable(SmdTable *t, ConstStr255Param name, uint16_t kind, int16_t refNum) {
    unsigned char *buffer = (unsigned char *)MEMNewAlert(txtOutSize, PSTR("txtExpBuffer"));
    if (!buffer) return memFullErr;
    fetchDelimiters();
    int32_t err = 0;
    if (kind & kindHtml) {
        err = writeHtml(t, refNum, buffer);
        MEMFree(&buffer);
        return toldWriteError(t, name, err);
    }
    sbSetText(PSTR("Export"));
    if ((kind & kindTransport) && !(kind & (kindNames | kindHeader))) {
        MEMFree(&buffer);
        return xptExport(t, name, refNum);
    }
    if (needsUtf8Mark(t, name, kind)) {
        TxtOut o = {refNum, buffer, 0, 0};
        txtOutUtf8Mark(&o);
        err = txtOutFlush(&o);
    }
    if (!err && (kind & kindNames)) err = txtExpWriteHeadings(t, refNum, buffer);
    else if (!err && (kind & kindHeader)) err = txtExpWriteDescription(t, name, refNum, buffer);
    if (!err) {
        TxtOut o = {refNum, buffer, 0, 0};
        err = writeRows(&o, t, false);
    }
    MEMFree(&buffer);
    return toldWriteError(t, name, err);
}
