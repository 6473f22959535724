// The spreadsheet clipboard: a region of the marked columns by the selected
// rows. Copied cells go into a private scrap of decoded values (types,
// formats and every digit kept) and reach the system clipboard as
// tab-delimited text (CR LF lines) only when another program could want
// them; a paste takes the private scrap while the clipboard still holds its
// export, and parses the clipboard's text otherwise. Every value is checked
// before anything is stored, the source repeats down the region, and
// Paste-append (command 7) adds the rows and columns it needs. Region edits
// keep their undo in the view that made them, as the values they replaced,
// so one window's undo never touches another window's table.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "shell/appstate.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// A table of text fields: what the clipboard holds, parsed.
struct SvdTextGrid {
    // Lines may differ in length; cols is the longest one, and pasteGrid reads the fields a short
    // line lacks as empty.
    std::vector<std::vector<std::string>> rows;
    int32_t cols = 0;
};

// Decoded cell values of a block of columns, row after row in each column.
struct SvdScrapColumn {
    int32_t type;
    int32_t width;  // bytes of one decoded value
    // cellWidth is the column's own cell size, used to create or widen a target column; width is
    // the stride of the decoded values in data.
    int32_t cellWidth, format, model;
    Str255 name;
    std::vector<uint8_t> data;
};
// Each column's data holds rows * width bytes, with row i at i * width.
struct SvdValues {
    std::vector<SvdScrapColumn> cols;
    int32_t rows = 0;
};

// The region edit's undo: the region and the values of its cells before.
struct SvdRegionUndo {
    std::vector<int32_t> cols;  // view indices
    std::vector<int32_t> rows;
    SvdValues values;
};

// The private scrap. Stamp -1: cells copied, not yet exported; -2: the edit
// field's text was copied last; else the scrap count of the last export.
static SvdValues gScrap;
static std::string gScrapText;
static int32_t gStamp = 0;
// gExported and gExportCount remember the last export of cells. While the system's scrap count
// still equals gExportCount, the clipboard holds this module's own text and gScrap can stand in
// for it.
static Boolean gExported = 0;
static int32_t gExportCount = 0;

// Tested before each appended column, so a wide paste stops at the limit.
enum { kMaxColumns = 32767 };

// Appends one pair, growing the array by five pairs when full. On a failed allocation the old
// array and count stay valid, and the caller frees them with svdFreeRegion.
static bool addRange(int32_t **pairs, int32_t *count, int32_t *cap, int32_t first, int32_t n) {
    if (*count >= *cap) {
        int32_t nc = *cap + 5;
        int32_t *p = (int32_t *)MEMNewClear(nc * 2 * (int32_t)sizeof(int32_t), TAG("resizedRgnColPairs"));
        if (!p) return 0;
        if (*pairs) {
            std::memcpy(p, *pairs, size_t(*count) * 2 * sizeof(int32_t));
            MEMFree(pairs);
        }
        *pairs = p;
        *cap = nc;
    }
    (*pairs)[2 * *count] = first;
    (*pairs)[2 * *count + 1] = n;
    (*count)++;
    return 1;
}

void svdFreeRegion(SvdRegion *r) {
    MEMFree(&r->colRanges);
    MEMFree(&r->rowRanges);
    std::memset(r, 0, sizeof *r);
}

// Column ranges are stored as (first, one past the last), row ranges as
// (first, count).
Boolean svdSelectionRegion(SvdView *v, SvdRegion *r, int32_t command) {
    // The record is zeroed without freeing, so it must not own range arrays on entry. When this
    // function returns 0, the record holds nothing to free.
    std::memset(r, 0, sizeof *r);
    SmdTable *t = v->table;
    int32_t n = smdGetRowCount(t);
    if (n <= 0 && command != 7) return 0;
    Boolean marks = v->markedCount > 0, sel = smdGetSelCount(t) > 0;
    bool ok = 1;
    if (marks) {
        // Neighbouring marked columns merge into one range: marks at 2, 3 and 5 give (2, 4) and
        // (5, 6) with colTotal 3.
        for (int32_t i = 0; i <= v->lastShown && ok; ++i) {
            if (!v->shown[i]->marked) continue;
            int32_t j = i;
            while (j + 1 <= v->lastShown && v->shown[j + 1]->marked) j++;
            ok = addRange(&r->colRanges, &r->colRangeCount, &r->colRangeCapacity, i, j + 1);
            r->colTotal += j + 1 - i;
            i = j;
        }
    } else if (sel || command == 4 || command == 7) {
        if (command == 7 && sel) {
            // Appending with rows selected but no column marked adds new columns only. The end of
            // -1 makes regionCols yield nothing, and the total of -1 tells the paste to create a
            // column for each source column.
            ok = addRange(&r->colRanges, &r->colRangeCount, &r->colRangeCapacity, v->lastShown + 1, -1);
            r->colTotal = -1;
        } else {
            // The range covers the shown columns. For an append without marks or selection the
            // total is still -1, so the paste reuses these columns and creates just the ones the
            // source has beyond them.
            ok = addRange(&r->colRanges, &r->colRangeCount, &r->colRangeCapacity, 0, v->lastShown + 1);
            r->colTotal = command == 7 && !marks && !sel ? -1 : v->lastShown + 1;
        }
    }
    uint16_t *s = smdGetRowStates(t);
    if (sel) {
        // Selected rows merge the same way but store a count: rows 4 to 6 become (4, 3).
        for (int32_t i = 0; i < n && ok; ++i) {
            if (!(s[i] & rsSelected)) continue;
            int32_t j = i;
            while (j + 1 < n && (s[j + 1] & rsSelected)) j++;
            ok = addRange(&r->rowRanges, &r->rowRangeCount, &r->rowRangeCapacity, i, j + 1 - i);
            r->rowTotal += j + 1 - i;
            i = j;
        }
    } else if (command == 7) {
        // The append position is the present row count. The count of -1 yields no rows until the
        // paste has added them and rewritten the range.
        ok = addRange(&r->rowRanges, &r->rowRangeCount, &r->rowRangeCapacity, n, -1);
        r->rowTotal = -1;
    } else if (marks || command == 4) {
        // Marked columns without selected rows mean the whole columns. When neither branch
        // applies, the range counts stay 0 and svdRegionEdit gives up on them.
        ok = addRange(&r->rowRanges, &r->rowRangeCount, &r->rowRangeCapacity, 0, n);
        r->rowTotal = n;
    }
    if (!ok) {
        svdFreeRegion(r);
        return 0;
    }
    r->colTotalCopy = r->colTotal;
    r->rowTotalCopy = r->rowTotal;
    return 1;
}

// The pair (2, 5) expands to 2, 3, 4; an end of -1 expands to nothing.
static std::vector<int32_t> regionCols(const SvdRegion *r) {
    std::vector<int32_t> c;
    for (int32_t k = 0; k < r->colRangeCount; ++k)
        for (int32_t i = r->colRanges[2 * k]; i < r->colRanges[2 * k + 1]; ++i) c.push_back(i);
    return c;
}
// The pair (4, 3) expands to 4, 5, 6; a count of -1 expands to nothing.
static std::vector<int32_t> regionRows(const SvdRegion *r) {
    std::vector<int32_t> c;
    for (int32_t k = 0; k < r->rowRangeCount; ++k)
        for (int32_t i = 0; i < r->rowRanges[2 * k + 1]; ++i) c.push_back(r->rowRanges[2 * k] + i);
    return c;
}

static std::string pstrS(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

static std::string fieldOf(SmdTable *t, SmdVar *col, int32_t row) {
    Str255 s;
    if (smdVarType(col) == smdRowState) {
        // Row states travel as the signed decimal of their 16-bit word, so 0x8000 is written as
        // -32768; a null cell pointer gives 0.
        uint16_t *w = (uint16_t *)smdVarCellPtr(t, col, row);
        return std::to_string(w ? int16_t(*w) : 0);
    }
    // Missing numbers use the export text instead of what the cell would display.
    if (smdVarType(col) == smdNumeric && smdIsMissing(t, col, row)) {
        numMissingExportText(s);
        return pstrS(s);
    }
    smdCellText(t, col, row, s, 1);
    return pstrS(s);
}

static std::string cellsText(SvdView *v, const std::vector<int32_t> &cols, const std::vector<int32_t> &rows,
                             Boolean names) {
    std::string out;
    if (names) {
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k) out += '\t';
            out += pstrS(smdVarName(v->shown[cols[k]]->column));
        }
        out += "\r\n";
    }
    // The last line gets its CR LF too, so the text holds one ending per row.
    for (int32_t r : rows) {
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k) out += '\t';
            out += fieldOf(v->table, v->shown[cols[k]]->column, r);
        }
        out += "\r\n";
    }
    return out;
}

// The clipboard is emptied before it is written. On failure the caller leaves gStamp at -1, which
// lets a later export try again.
static Boolean putText(const std::string &s) {
    if (ZeroScrap() != noErr) {
        SysBeep(1);
        alertBug(PSTR("ZeroScrap returned in svdatEditExport"));
        return 0;
    }
    if (PutScrap((int32_t)s.size(), kitFourCC("TEXT"), s.data()) != noErr) {
        SysBeep(1);
        alertBug(PSTR("PutScrap failed in svdatEditExport"));
        return 0;
    }
    return 1;
}

static int32_t scrapCount(void) {
    int32_t offset = 0;
    GetScrap(nullptr, kitFourCC("TEXT"), &offset);  // lets the host bring the clipboard in first
    PScrapStuff info = InfoScrap();
    return info ? info->scrapCount : 0;
}

// The stamp decides the work: -2 hands over the edit field's text, -1 the copied cells, and other
// values do nothing. Calling it again after a successful export is therefore harmless.
void svdatEditExport(void) {
    if (gStamp == -2) {
        if (ZeroScrap() != noErr) {
            SysBeep(1);
            alertBug(PSTR("ZeroScrap returned in svdatEditExport"));
            return;
        }
        TEToScrap();
        // Leaving -2 makes the next paste read the clipboard; svdCopy emptied gScrap, so no old
        // cell values can take precedence.
        gStamp = scrapCount();
        return;
    }
    if (gStamp != -1) return;
    utilWatchCursor();
    sbSetText(PSTR("Copy Scrap"));
    if (putText(gScrapText)) {
        // Both take the count as it stands after the export. svdPaste needs them equal before it
        // considers the private values.
        gStamp = gExportCount = scrapCount();
        gExported = 1;
    }
    utilArrowCursor();
}

void svdFreeScrap(void) {
    gScrap = SvdValues();
    gScrapText.clear();
    gScrapText.shrink_to_fit();
    gStamp = 0;
    gExported = 0;
}

static Boolean fillValues(SvdView *v, const std::vector<int32_t> &cols, const std::vector<int32_t> &rows,
                          SvdValues *out) {
    SmdTable *t = v->table;
    // Collected in a local and moved out at the end, so a failure halfway leaves *out as it was.
    SvdValues vals;
    vals.rows = (int32_t)rows.size();
    uint8_t buf[256];
    for (int32_t c : cols) {
        SmdVar *col = v->shown[c]->column;
        SvdScrapColumn sc;
        sc.type = smdVarType(col);
        sc.width = smdVarValueWidth(col, true);
        // buf holds 256 bytes, enough for a length byte and 255 characters; wider values are
        // refused before smdVarValue writes there.
        if (sc.width < 1 || sc.width > 256) return 0;
        sc.cellWidth = smdVarValueWidth(col, false);
        sc.format = smdVarFormat(col);
        sc.model = smdVarModelType(col);
        std::memcpy(sc.name, smdVarName(col), size_t(smdVarName(col)[0]) + 1);
        sc.data.resize(size_t(sc.width) * rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // Cleared for each cell, so the bytes behind a short string don't carry over from the
            // row before.
            std::memset(buf, 0, sizeof buf);
            smdVarValue(t, col, rows[i], buf);
            std::memcpy(&sc.data[i * size_t(sc.width)], buf, size_t(sc.width));
        }
        vals.cols.push_back(std::move(sc));
    }
    *out = std::move(vals);
    return 1;
}

// The stamp is left alone. After an earlier export of cells, svdPaste finds out from the scrap
// count that the clipboard has changed since.
Boolean svdPutScrapText(SvdView *, ConstStr255Param text) {
    if (ZeroScrap() != noErr || PutScrap(text[0], kitFourCC("TEXT"), text + 1) != noErr) {
        SysBeep(1);
        return 0;
    }
    return 1;
}

int32_t svdCopy(SvdView *v, SvdRegion *r) {
    if (!r) {
        // A null region means the edit field's selection is copied. The cell values are dropped so
        // that svdPaste can't prefer them to the newer text.
        gScrap = SvdValues();
        TECopy(v->edit);
        gStamp = -2;
        svdatEditExport();
        return 1;
    }
    if (TEGetScrapLength() > 0) TESetScrapLength(0);
    std::vector<int32_t> cols = regionCols(r), rows = regionRows(r);
    // On failure fillValues leaves gScrap alone and the stamp isn't touched, so the previous copy
    // remains the one to paste.
    if (!fillValues(v, cols, rows, &gScrap)) {
        SysBeep(1);
        return 1;
    }
    // The text is what the cells show now: an export later writes these words.
    gScrapText = cellsText(v, cols, rows, (appEventModifiers() & appOptionBit) != 0);
    gStamp = -1;
    // Out at once: another program may paste before this window is left.
    svdatEditExport();
    return 1;
}

// The temporary handle is disposed of on both paths. A negative length beeps; an empty clipboard
// returns false silently.
static Boolean clipboardText(std::string *out) {
    Handle h = NewHandle(0);
    if (!h) return 0;
    int32_t offset = 0;
    int32_t n = GetScrap(h, kitFourCC("TEXT"), &offset);
    if (n < 0) {
        DisposeHandle(h);
        SysBeep(1);
        return 0;
    }
    out->assign(*h, size_t(n));
    DisposeHandle(h);
    return n > 0;
}

Boolean svdCanPaste(SvdView *v) {
    int32_t offset = 0;
    if (gStamp == -2 || GetScrap(nullptr, kitFourCC("TEXT"), &offset) > 0) return 1;
    // Cells not yet exported can be pasted into a region but not into an open edit field, which
    // takes text only.
    return gStamp == -1 && !(v && v->editState);
}

// Lines end with CR, LF or CR LF; blanks at the start of a field are
// skipped; a last line without an ending is a line.
static void parseText(const std::string &s, SvdTextGrid *g) {
    // For example, "a", tab, " b", CR LF, CR LF, "c" gives three rows: {a, b}, one empty field,
    // and {c}. The blank line counts as a row, and the space before b is dropped.
    size_t i = 0;
    while (i < s.size()) {
        std::vector<std::string> line;
        std::string f;
        bool start = 1;
        while (i < s.size() && s[i] != '\r' && s[i] != '\n') {
            char c = s[i++];
            if (c == '\t') {
                line.push_back(f);
                f.clear();
                start = 1;
            } else if (start && c == ' ') {
            } else {
                f += c;
                start = 0;
            }
        }
        line.push_back(f);
        // CR and then LF are each taken if present, so CR LF ends one line instead of producing an
        // empty one after it.
        if (i < s.size() && s[i] == '\r') i++;
        if (i < s.size() && s[i] == '\n') i++;
        if ((int32_t)line.size() > g->cols) g->cols = (int32_t)line.size();
        g->rows.push_back(line);
    }
}

static Boolean isNumberField(const std::string &f) {
    double d;
    // Only the result -2 makes a field non-numeric; the parser's other results pass as numbers.
    return numParseText((const unsigned char *)f.data(), (int32_t)f.size(), &d) != -2;
}

// Cuts at 255 characters, the most a length byte can express.
static void toPstr(const std::string &f, StringPtr s) {
    size_t n = f.size() > 255 ? 255 : f.size();
    s[0] = uint8_t(n);
    std::memcpy(s + 1, f.data(), n);
}

// Callers pass positions counted from 1: the source column and the target column.
static void message2(int32_t src, int32_t dst) {
    Str255 m;
    pstrGetIndStringMax(m, sizeof m, 4253, 2);
    pstrReplaceParamLong(m, PSTR("%0"), src);
    pstrReplaceParamLong(m, PSTR("%1"), dst);
    alertStopText(m, nullptr, nullptr, nullptr);
}

static void columnMessage(int32_t index, SmdVar *col) {
    Str255 m;
    pstrGetIndStringMax(m, sizeof m, 4253, int16_t(index));
    // String 47 is the general message, used when the requested one is empty.
    if (!m[0]) pstrGetIndStringMax(m, sizeof m, 4253, 47);
    pstrReplaceParam(m, PSTR("%1"), smdVarName(col));
    alertStopText(m, nullptr, nullptr, nullptr);
}

// Retypes, widens, adds columns and rows as the text needs; false stops.
static Boolean prepareTarget(SvdView *v, SvdRegion *r, SvdTextGrid *g, int32_t namesLines) {
    SmdTable *t = v->table;
    int32_t dataRows = (int32_t)g->rows.size() - namesLines;
    std::vector<int32_t> cols = regionCols(r);
    Boolean option = (appEventModifiers() & appOptionBit) != 0;
    // A negative total is the append case. With 3 shown columns and 5 text columns, a range
    // starting at 0 gives have = 3 and adds two columns; an empty range starts at 3 and adds all
    // five.
    if (r->colTotal < 0) {
        int32_t start = cols.empty() ? v->lastShown + 1 : cols[0];
        int32_t have = v->lastShown + 1 - start;
        if (have < 0) have = 0;
        for (int32_t k = have; k < g->cols; ++k) {
            if (smdGetColCount(t) >= kMaxColumns || hostEscPressed()) return 0;
            // A new column is numeric unless a nonempty field fails to parse, so a column of empty
            // fields becomes numeric. The names line is left out of the test.
            bool numeric = 1;
            size_t w = 1;
            for (int32_t rr = namesLines; rr < (int32_t)g->rows.size(); ++rr)
                if (k < (int32_t)g->rows[rr].size()) {
                    const std::string &f = g->rows[rr][k];
                    if (!f.empty() && !isNumberField(f)) numeric = 0;
                    if (f.size() > w) w = f.size();
                }
            Str255 name = {0};
            // The first line names new columns only with the option key down; a column beyond that
            // line's end gets a default name.
            if (option && namesLines && k < (int32_t)g->rows[0].size()) toPstr(g->rows[0][k], name);
            else smdVarDefaultName(t, name);
            SmdVar *col = numeric ? smdVarNew(t, name, 8, smdNumeric, 0, 0)
                                  : smdVarNew(t, name, int32_t(w > 254 ? 255 : w + 1), smdCharacter, 2, 0);
            if (!col || smdAddVar(t, col, -1) < 0) return 0;
        }
        // lastShown is read again because the added columns should now be in the view; the end is
        // held to what it really shows.
        int32_t end = start + g->cols < v->lastShown + 1 ? start + g->cols : v->lastShown + 1;
        // Resetting the count reuses the array allocated for the region, so this addRange can't
        // fail for lack of memory.
        r->colRangeCount = 0;
        addRange(&r->colRanges, &r->colRangeCount, &r->colRangeCapacity, start, end);
        r->colTotal = end - start;
    }
    if (r->rowTotal < 0) {
        int32_t at = smdGetRowCount(t);
        // A nonpositive result is accepted if the table has nevertheless reached the needed row
        // count.
        if (dataRows > 0 && smdAppendRows(t, dataRows) <= 0 && smdGetRowCount(t) < at + dataRows) return 0;
        r->rowRangeCount = 0;
        addRange(&r->rowRanges, &r->rowRangeCount, &r->rowRangeCapacity, at, dataRows);
        r->rowTotal = dataRows;
    }
    cols = regionCols(r);
    // The narrower side decides: surplus text columns are dropped and surplus region columns stay
    // untouched.
    int32_t n = (int32_t)cols.size() < g->cols ? (int32_t)cols.size() : g->cols;
    for (int32_t k = 0; k < n; ++k) {
        SmdVar *col = v->shown[cols[k]]->column;
        if (smdVarType(col) != smdNumeric) continue;
        bool numeric = 1;
        size_t w = 0;
        for (int32_t rr = namesLines; rr < (int32_t)g->rows.size(); ++rr)
            if (k < (int32_t)g->rows[rr].size()) {
                const std::string &f = g->rows[rr][k];
                if (!f.empty() && !isNumberField(f)) numeric = 0;
                if (f.size() > w) w = f.size();
            }
        if (numeric) continue;
        // Only a column of a table without values may turn to character.
        bool empty = 1;
        // The whole column is searched, not just the region, because retyping affects all its
        // cells.
        for (int32_t row = 0; row < smdGetRowCount(t) && empty; ++row)
            if (!smdIsMissing(t, col, row)) empty = 0;
        if (!empty) {
            message2(k + 1, cols[k] + 1);
            return 0;
        }
        // The width is held to 1..255 and passed in the format's upper bits: 10 characters become
        // 10 << 8 = 2560.
        int32_t width = int32_t(w > 255 ? 255 : w < 1 ? 1 : w);
        if (smdVarChangeType(t, col, smdCharacter, width << 8) <= 0 && smdVarType(col) != smdCharacter) return 0;
    }
    return 1;
}

static Boolean pasteGrid(SvdView *v, SvdRegion *r, SvdTextGrid *g, int32_t namesLines) {
    SmdTable *t = v->table;
    int32_t dataRows = (int32_t)g->rows.size() - namesLines;
    if (dataRows <= 0 || g->cols <= 0) {
        SysBeep(1);
        return 0;
    }
    // This may add or retype columns and add rows, so the region's indices are collected only
    // afterwards.
    if (!prepareTarget(v, r, g, namesLines)) return 0;
    std::vector<int32_t> cols = regionCols(r), rows = regionRows(r);
    int32_t n = (int32_t)cols.size() < g->cols ? (int32_t)cols.size() : g->cols;
    // Source rows repeat by remainder: two data rows over five region rows give 0, 1, 0, 1, 0. The
    // empty string is static because the lambda returns a reference that must outlive the call.
    auto field = [&](size_t ri, int32_t k) -> const std::string & {
        static const std::string none;
        const std::vector<std::string> &line = g->rows[namesLines + ri % size_t(dataRows)];
        return k < (int32_t)line.size() ? line[k] : none;
    };
    // A first pass checks the fields and stores nothing, so a bad field stops the paste before any
    // value changes. It ends after dataRows rows because the later ones repeat the same fields.
    for (size_t ri = 0; ri < rows.size() && ri < size_t(dataRows); ++ri)
        for (int32_t k = 0; k < n; ++k) {
            SmdVar *col = v->shown[cols[k]]->column;
            if (smdVarType(col) == smdRowState) continue;
            Str255 s;
            toPstr(field(ri, k), s);
            if (smdVarType(col) == smdNumeric && s[0] && !isNumberField(field(ri, k))) {
                message2(k + 1, cols[k] + 1);
                return 0;
            }
            int32_t m = smdCheckCellText(t, col, rows[ri], s);
            if (m) {
                // Check results 23, 29 and 31 have messages of their own, 48, 49 and 50; other
                // failures share 47.
                columnMessage(m == 23 ? 48 : m == 29 ? 49 : m == 31 ? 50 : 47, col);
                return 0;
            }
        }
    for (int32_t k = 0; k < n; ++k) {
        SmdVar *col = v->shown[cols[k]]->column;
        if (smdVarType(col) == smdRowState) continue;
        for (size_t ri = 0; ri < rows.size(); ++ri) {
            Str255 s;
            toPstr(field(ri, k), s);
            if (smdVarType(col) == smdNumeric) {
                // An empty field stores a missing value; number text is read up to 99 characters.
                double d = s[0] ? numFromText(s + 1, s[0] > 99 ? 99 : s[0]) : smdMissingDouble();
                smdVarSetValue(t, col, rows[ri], &d);
            } else {
                smdVarSetCellFromText(t, col, s, rows[ri]);
            }
        }
        // Changes are announced per range once the column is filled, as first and one past the
        // last: (4, 3) is reported as 4 to 7.
        for (int32_t q = 0; q < r->rowRangeCount; ++q)
            smdVarChanged(t, col, r->rowRanges[2 * q], r->rowRanges[2 * q] + r->rowRanges[2 * q + 1]);
    }
    smdSetModified(t, 1);
    return 1;
}

static void message47(SmdVar *col) { columnMessage(47, col); }

// Columns appended for a source wider than the region, rows for a longer one.
static Boolean growForValues(SvdView *v, SvdRegion *r, const SvdValues &src) {
    SmdTable *t = v->table;
    Boolean option = (appEventModifiers() & appOptionBit) != 0;
    // Follows the same append rules as prepareTarget, but types and names come from the copied
    // columns instead of being worked out from text.
    if (r->colTotal < 0) {
        std::vector<int32_t> cols = regionCols(r);
        int32_t start = cols.empty() ? v->lastShown + 1 : cols[0];
        int32_t have = v->lastShown + 1 - start;
        if (have < 0) have = 0;
        for (int32_t k = have; k < (int32_t)src.cols.size(); ++k) {
            if (smdGetColCount(t) >= kMaxColumns || hostEscPressed()) return 0;
            const SvdScrapColumn &sc = src.cols[k];
            Str255 name = {0};
            if (option) std::memcpy(name, sc.name, size_t(sc.name[0]) + 1);
            else smdVarDefaultName(t, name);
            // A copied row-state column gets a numeric placeholder to keep the positions of the
            // columns after it. pasteValues skips it, so it receives no values.
            int32_t type = sc.type == smdRowState ? smdNumeric : sc.type;
            SmdVar *col = smdVarNew(t, name, type == smdNumeric ? 8 : sc.cellWidth, type, sc.model, sc.format);
            if (!col || smdAddVar(t, col, -1) < 0) return 0;
        }
        // Held to the columns the view shows after the additions, so regionCols never yields an
        // index past lastShown here.
        int32_t end =
            start + (int32_t)src.cols.size() < v->lastShown + 1 ? start + (int32_t)src.cols.size() : v->lastShown + 1;
        r->colRangeCount = 0;
        addRange(&r->colRanges, &r->colRangeCount, &r->colRangeCapacity, start, end);
        r->colTotal = end - start;
    }
    if (r->rowTotal < 0) {
        int32_t at = smdGetRowCount(t);
        if (src.rows > 0 && smdAppendRows(t, src.rows) <= 0 && smdGetRowCount(t) < at + src.rows) return 0;
        r->rowRangeCount = 0;
        addRange(&r->rowRanges, &r->rowRangeCount, &r->rowRangeCapacity, at, src.rows);
        r->rowTotal = src.rows;
    }
    return 1;
}

static Boolean columnEmpty(SmdTable *t, SmdVar *col) {
    // A table without rows counts as empty, which lets its columns be retyped.
    for (int32_t row = 0; row < smdGetRowCount(t); ++row)
        if (!smdIsMissing(t, col, row)) return 0;
    return 1;
}

// Pastes decoded values into the region. `restore` is undo putting back
// what a paste replaced: a column the paste retyped takes its old type again.
static Boolean pasteValues(SvdView *v, SvdRegion *r, const SvdValues &src, Boolean restore) {
    SmdTable *t = v->table;
    if (src.rows <= 0 || src.cols.empty()) {
        SysBeep(1);
        return 0;
    }
    if (!growForValues(v, r, src)) return 0;
    std::vector<int32_t> cols = regionCols(r);
    int32_t n = (int32_t)cols.size() < (int32_t)src.cols.size() ? (int32_t)cols.size() : (int32_t)src.cols.size();
    // Types are settled for all the columns before values are checked or stored. Row-state columns
    // on either side are passed over.
    for (int32_t k = 0; k < n; ++k) {
        SmdVar *col = v->shown[cols[k]]->column;
        const SvdScrapColumn &sc = src.cols[k];
        int32_t type = smdVarType(col);
        if (type == smdRowState || sc.type == smdRowState) continue;
        if (type != sc.type) {
            // A paste may retype only a column without values. Undo skips this test, since the
            // column it restores may hold the pasted values.
            if (!restore && smdGetRowCount(t) > 0 && !columnEmpty(t, col)) {
                message2(k + 1, cols[k] + 1);
                return 0;
            }
            int32_t format = sc.type == smdCharacter ? (sc.cellWidth << 8) : sc.format;
            if (smdVarChangeType(t, col, sc.type, format) <= 0 && smdVarType(col) != sc.type) return 0;
        } else if (type == smdCharacter && smdVarValueWidth(col, false) < sc.cellWidth) {
            // Widened so longer strings fit. The result isn't tested because the copy loop
            // shortens strings to the room there is.
            smdVarChangeType(t, col, smdCharacter, sc.cellWidth << 8);
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        SmdVar *col = v->shown[cols[k]]->column;
        const SvdScrapColumn &sc = src.cols[k];
        if (smdVarType(col) == smdRowState || smdVarType(col) != sc.type) continue;
        int32_t m = smdCheckValues(t, col, src.rows, sc.data.data(), sc.width);
        // Only results 29 and 31 refuse decoded values, while the text paste refuses on any
        // nonzero result.
        if (m == 29 || m == 31) {
            message47(col);
            return 0;
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        SmdVar *col = v->shown[cols[k]]->column;
        const SvdScrapColumn &sc = src.cols[k];
        if (smdVarType(col) == smdRowState || smdVarType(col) != sc.type) continue;
        int32_t room = smdVarValueWidth(col, true);
        // The stride must hold both the source value and the column's own decoded width: 21-byte
        // values for an 11-byte column use 21.
        int32_t width = sc.width > room ? sc.width : room;
        // next runs on across the row ranges. Three source rows pasted into ranges (0, 2) and (5,
        // 2) put source rows 0, 1 in rows 0, 1 and source rows 2, 0 in rows 5, 6.
        size_t next = 0;
        for (int32_t q = 0; q < r->rowRangeCount; ++q) {
            int32_t first = r->rowRanges[2 * q], count = r->rowRanges[2 * q + 1];
            // Zero filled, so the bytes between a narrow source value and the stride are defined.
            std::vector<uint8_t> run(size_t(width) * size_t(count), 0);
            for (int32_t i = 0; i < count; ++i, ++next) {
                uint8_t *dst = &run[size_t(i) * size_t(width)];
                std::memcpy(dst, &sc.data[(next % size_t(src.rows)) * size_t(sc.width)], size_t(sc.width));
                // A character value never claims more than the cell holds.
                if (sc.type == smdCharacter && dst[0] >= room) dst[0] = uint8_t(room - 1);
            }
            smdVarSetCells(t, col, first, count, run.data(), width);
        }
    }
    smdSetModified(t, 1);
    return 1;
}

Boolean svdPaste(SvdView *v, SvdRegion *r) {
    // Field text still waiting is exported first, which moves the stamp off -2 and sends this
    // paste through the clipboard.
    if (gStamp == -2) svdatEditExport();
    Boolean useScrap = gStamp == -1 && !gScrap.cols.empty();
    // The private values are used only if the clipboard still carries this export. Once the count
    // differs, the stamp takes the new count, and later pastes go straight to the text.
    if (!useScrap && gStamp >= 0 && gExported && gStamp == gExportCount && !gScrap.cols.empty()) {
        int32_t now = scrapCount();
        if (now == gExportCount) useScrap = 1;
        else gStamp = now;
    }
    if (useScrap) return pasteValues(v, r, gScrap, 0);
    std::string text;
    if (!clipboardText(&text)) return 0;
    SvdTextGrid g;
    parseText(text, &g);
    // The option key makes the first line names rather than data, as it adds a names line in
    // svdCopy.
    return pasteGrid(v, r, &g, (appEventModifiers() & appOptionBit) ? 1 : 0);
}

Boolean svdPasteIntoCell(SvdView *v) {
    TEFromScrap();
    TEPtr te = *v->edit;
    // The selection is replaced, so its length is subtracted: 8 characters with 3 selected and 5
    // to paste give 10.
    int32_t after = te->teLength - (te->selEnd - te->selStart) + TEGetScrapLength();
    if (after > v->editLimit) {
        Str255 m, lim = {0};
        pstrGetIndStringMax(m, sizeof m, 130, 23);
        pstrAppendLong(lim, v->editLimit);
        pstrReplaceParam(m, PSTR("%"), lim);
        alertStopText(m, nullptr, nullptr, nullptr);
        return 0;
    }
    // Saved before TEPaste moves the selection. Afterwards the text from here to the new insertion
    // point is selected, and the handle is dereferenced anew because its block may have moved.
    int32_t start = te->selStart;
    TEPaste(v->edit);
    TESetSelect(start, (*v->edit)->selStart, v->edit);
    return 1;
}

// Text of several cells pasted at a data cell fills the block from that cell
// down and right, as a spreadsheet does: the field's edit ends, rows the text
// runs past are appended, and the block becomes the selection that the region
// paste fills (and its Undo puts back). -1 when the text is one field.
int32_t svdPasteLinesAtCell(WinObject *o, SvdView *v) {
    // The result -1 leaves the paste to the caller, while 0 means it was taken on here but could
    // not be carried out.
    if (gStamp == -2 || v->curRow < 0 || v->curCol < 0 || v->curCol > v->lastShown) return -1;
    std::string text;
    int32_t offset = 0;
    if (GetScrap(nullptr, kitFourCC("TEXT"), &offset) <= 0 || !clipboardText(&text)) return -1;
    SvdTextGrid g;
    parseText(text, &g);
    if (g.rows.size() < 2 && g.cols < 2) return -1;
    // The edit must end before rows are added and the selection changes; if it can't, nothing has
    // been altered yet.
    if (!svdEndEdit(v)) return 0;
    SmdTable *t = v->table;
    int32_t first = v->curRow, col = v->curCol;
    int32_t lines = (int32_t)g.rows.size(), have = smdGetRowCount(t) - first;
    // Only the shortfall is appended: 5 lines pasted at row 8 of a 10-row table have 2 rows and
    // need 3 more.
    if (lines > have && smdAppendRows(t, lines - have) <= 0) return 0;
    // Unlike rows, columns aren't added here; fields past the last shown column are left out.
    int32_t last = col + g.cols - 1 > v->lastShown ? v->lastShown : col + g.cols - 1;
    svdClearColumnMarks(v, 0);
    for (int32_t c = col; c <= last; ++c) svdToggleColumnMark(v, c);
    // svdSelectionRegion tests markedCount, so the count must be brought up to date before the
    // region paste.
    svdCountMarkedColumns(v);
    rowStateDeselectAll(t, rsSelected);
    rowStateSetRange(t, rsSelected, first, first + lines - 1);
    return svdRegionEdit(o, v, 6);
}

void svdClearRegion(SvdView *v, SvdRegion *r) {
    SmdTable *t = v->table;
    for (int32_t c : regionCols(r)) {
        SmdVar *col = v->shown[c]->column;
        if (smdVarType(col) == smdRowState) continue;
        // Null data clears the run instead of copying into it. Row-state columns are left out, as
        // in the pastes.
        for (int32_t q = 0; q < r->rowRangeCount; ++q)
            smdVarSetCells(t, col, r->rowRanges[2 * q], r->rowRanges[2 * q + 1], nullptr, 0);
    }
    smdSetModified(t, 1);
}

Boolean svdCheckRegionEditable(SvdView *v, SvdRegion *r) {
    for (int32_t c : regionCols(r)) {
        // A lock state from 1 to 4 in one column refuses the whole region, so an edit is never
        // carried out on only part of it.
        uint8_t s = c <= v->lastShown ? v->shown[c]->lockState : 0;
        if (s >= 1 && s <= 4) {
            alertIndString(4253, 34);
            return 0;
        }
    }
    return 1;
}

static void freeRegionUndo(SvdView *v) {
    // undoData is a SvdRegionUndo only under this kind, so the kind is tested before the cast;
    // other undo data is left alone.
    if (v->undoKind == svdUndoRegion) delete (SvdRegionUndo *)v->undoData;
    if (v->undoKind == svdUndoRegion) {
        v->undoKind = 0;
        v->undoData = nullptr;
        v->undoCode = 0;
    }
}

// Selects exactly the region again, as undo does before it pastes.
static void selectRegion(WinObject *o, SvdView *v, const SvdRegionUndo *u) {
    svdEndEdit(v);
    svdClearColumnMarks(v, 0);
    for (int32_t c : u->cols)
        if (c <= v->lastShown) svdToggleColumnMark(v, c);
    svdCountMarkedColumns(v);
    rowStateDeselectAll(v->table, rsSelected);
    // Consecutive rows are selected as one inclusive range: rows 3, 4, 5, 9 become (3, 5) and (9,
    // 9).
    for (size_t i = 0; i < u->rows.size();) {
        size_t j = i;
        while (j + 1 < u->rows.size() && u->rows[j + 1] == u->rows[j] + 1) j++;
        rowStateSetRange(v->table, rsSelected, u->rows[i], u->rows[j]);
        i = j + 1;
    }
    if (!u->cols.empty() && !u->rows.empty()) svdShowCell(o, u->rows[0], u->cols[0]);
}

static int32_t regionUndo(WinObject *o, SvdView *v) {
    if (v->undoKind != svdUndoRegion || !v->undoData) return 0;
    SvdRegionUndo *u = (SvdRegionUndo *)v->undoData;
    // The record holds positions, so undo is refused when a column or row index lies beyond what
    // the view and table now have.
    for (int32_t c : u->cols)
        if (c > v->lastShown) return 0;
    for (int32_t r : u->rows)
        if (r >= smdGetRowCount(v->table)) return 0;
    selectRegion(o, v, u);
    // The current values are taken before the old ones are pasted back. Swapping them afterwards
    // lets the same record serve redo on the next call.
    SvdValues now;
    if (!fillValues(v, u->cols, u->rows, &now)) return 0;
    SvdRegion r;
    // Rebuilt from the selection just made, so pasteValues gets its ranges in the usual form.
    if (!svdSelectionRegion(v, &r, 6)) return 0;
    Boolean ok = pasteValues(v, &r, u->values, 1);
    svdFreeRegion(&r);
    if (ok) {
        u->values = std::move(now);
        // The sign tells undo from redo: 11 becomes -11 after an undo and 11 again after a redo.
        v->undoCode = -v->undoCode;
    }
    return ok;
}

// The commands are 1 undo, 3 cut, 4 copy, 6 paste, 7 paste-append and 8 clear. The three that
// overwrite cells (3, 6, 8) pass the lock check and record an undo first.
int32_t svdRegionEdit(WinObject *o, SvdView *v, int32_t command) {
    if (command == 1) return regionUndo(o, v);
    SmdTable *t = v->table;
    // A table without rows has no region to paste over, so the paste becomes an append.
    if (command == 6 && smdGetRowCount(t) == 0) command = 7;
    if (command == 6 && !svdCanPaste(v)) {
        SysBeep(1);
        return 0;
    }
    SvdRegion r;
    if (!svdSelectionRegion(v, &r, command)) return 0;
    if (r.colRangeCount == 0 || r.rowRangeCount == 0) {
        svdFreeRegion(&r);
        return 0;
    }
    SvdRegionUndo *u = nullptr;
    if (command == 3 || command == 6 || command == 8) {
        if (!svdCheckRegionEditable(v, &r)) {
            svdFreeRegion(&r);
            return 0;
        }
        u = new SvdRegionUndo;
        u->cols = regionCols(&r);
        u->rows = regionRows(&r);
        // The old values must be read before the switch below changes them; if they can't be, the
        // edit is abandoned.
        if (!fillValues(v, u->cols, u->rows, &u->values)) {
            delete u;
            svdFreeRegion(&r);
            return 0;
        }
    }
    utilWatchCursor();
    // A code of -1 keeps the view's existing undo, as after a copy or a failed paste. Zero, from
    // an append, discards it without a successor, and a positive code installs the new record.
    int32_t code = -1;
    Boolean ok = 1;
    switch (command) {
        case 4: svdCopy(v, &r); break;
        case 3:
            svdCopy(v, &r);
            svdClearRegion(v, &r);
            code = 9;
            break;
        case 8:
            svdClearRegion(v, &r);
            code = 12;
            break;
        case 6:
            ok = svdPaste(v, &r);
            code = ok ? 11 : -1;
            break;
        case 7:
            svdPaste(v, &r);
            code = 0;
            break;
        default: break;
    }
    if (code >= 0) {
        svdClearUndo(v);
        // Does nothing if svdClearUndo has already reset undoKind, since it tests the kind first.
        freeRegionUndo(v);
        if (u && code > 0) {
            v->undoKind = svdUndoRegion;
            v->undoData = u;
            v->undoCode = code;
            // The view owns the record from here on; clearing u keeps the delete below from
            // freeing it.
            u = nullptr;
        }
    }
    delete u;
    utilArrowCursor();
    svdFreeRegion(&r);
    return ok;
}

// The region undo's record, freed with the view's other undo data.
void svdFreeRegionUndo(SvdView *v) { freeRegionUndo(v); }
