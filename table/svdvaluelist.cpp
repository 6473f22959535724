// The value-list dialog of a column: the values a coded column may hold,
// and applying such a list, which recodes the cells. Entries keep the code
// they had so that a coded column's cells follow their values; a list
// never holds more entries than a one-byte code can name (127), nor a
// missing value, which the cells' code 255 already means.
#include <cstring>
#include <initializer_list>

#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/list.h"
#include "kit/memory.h"
#include "kit/sound.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdcheck.h"
#include "tables/services.h"

// Lets the user edit the list of values a column may hold, and applies a finished list to the
// column's cells. svdValueListDialog fills a VlState from the caller's record, the column's value
// table or the column's own values; addTyped and removeSelected change it, and svdValueListBuild
// sorts it into new handles in the record. Each entry carries its old code through all of this, so
// that svdApplyValueList can lead the cells of a coded column to the new positions. The dialog
// itself does not change the column: the record has to be applied afterwards.
enum { vlAdd = 1, vlCancel = 2, vlOK = 5, vlRemove = 6, vlValue = 7, vlList = 8, vlTable = 9, vlColumn = 10 };
enum { vlMaxEntries = 127 };

struct VlEntry {
    double x;      // numeric entries
    int32_t code;  // the code the entry had, or one from the old count upwards
    Str255 text;   // character entries, or the number as shown
};

struct VlState {
    int32_t n;
    // The code for the next typed entry. For a coded column it lies above every code in use, so
    // that no cell already has it.
    int32_t nextCode;
    int16_t type, fieldWidth, decimals, entryWidth;
    VlEntry e[vlMaxEntries];
};

static void showNumber(const VlState *s, double x, unsigned char *out) {
    unsigned char buf[300];
    // A missing field width becomes 8, and a large one is held to 40.
    int32_t w = s->fieldWidth < 1 ? 8 : s->fieldWidth > 40 ? 40 : s->fieldWidth;
    numFormatDouble(buf, x, w, s->decimals);
    pstrTrim(buf);
    pstrCopy(buf, out);
}

// Whether two entries are the same value, as the sorted table compares them.
static Boolean sameValue(const VlState *s, const VlEntry *a, double x, ConstStr255Param text) {
    if (s->type == smdNumeric) return a->x == x;
    return pstrCompare(a->text, text) == 0;
}

static Boolean addEntry(VlState *s, double x, ConstStr255Param text, int32_t code) {
    if (s->n >= vlMaxEntries) return 0;
    VlEntry *e = &s->e[s->n++];
    e->x = x;
    e->code = code;
    // For a number the text argument is ignored; the text is made from x, so the list shows it in
    // the column's format.
    if (s->type == smdNumeric) showNumber(s, x, e->text);
    else {
        pstrCopy(text, e->text);
        // The entry width includes the length byte, so a width of 9 holds 8 characters.
        if (e->text[0] > s->entryWidth - 1) e->text[0] = (unsigned char)(s->entryWidth - 1);
    }
    return 1;
}

// Entries of a value table block (entry width bytes each).
static void addTable(VlState *s, const uint8_t *p, int32_t count, int32_t width, Boolean keepCodes) {
    // i counts places in the source block, not entries kept. If place 1 is empty and skipped, the
    // others still get codes 0 and 2, which is what the cells of a coded column hold.
    for (int32_t i = 0; i < count && s->n < vlMaxEntries; ++i, p += width) {
        double x = 0;
        Str255 text = {0};
        if (s->type == smdNumeric) {
            std::memcpy(&x, p, 8);
            if (numIsMissing(x)) continue;
        } else {
            // Keeps a length byte from reaching past its own entry.
            int32_t len = p[0] < width ? p[0] : width - 1;
            text[0] = (unsigned char)len;
            std::memcpy(text + 1, p + 1, (size_t)len);
            if (len == 0) continue;
        }
        addEntry(s, x, text, keepCodes ? i : s->nextCode + i);
    }
}

static void startList(VlState *s, SmdTable *t, SmdVar *col, const SvdValueList *rec) {
    // An earlier result in the record comes first, then the value table of a coded column, then
    // the distinct values found in the column. The block is locked because addTable reads it
    // through a plain pointer.
    if (rec->values && rec->count > 0) {
        HLock(rec->values);
        addTable(s, (const uint8_t *)*rec->values, rec->count, rec->entryWidth, 0);
        HUnlock(rec->values);
        const int32_t *codes = rec->codes ? (const int32_t *)*rec->codes : nullptr;
        // The record's own codes replace the provisional ones, so entries still lead back to the
        // cells after the dialog is opened a second time.
        for (int32_t i = 0; codes && i < s->n && i < rec->count; ++i) s->e[i].code = codes[i];
        return;
    }
    if (!col) return;
    if (smdVarIsCoded(col)) {
        Handle h = smdVarValueTable(col);
        if (!h) return;
        HLock(h);
        addTable(s, (const uint8_t *)*h, smdVarCodeCount(col), smdVarCodeWidth(col), 1);
        HUnlock(h);
        return;
    }
    void *values = nullptr;
    int32_t n = smdVarBuildCodes(t, col, &values);
    if (n <= 0 || !values) return;
    int32_t width = s->type == smdNumeric ? 8 : smdVarValueWidth(col, true);
    addTable(s, (const uint8_t *)values, n, width, 0);
    // The block built for the column is only read here and belongs to this function, so it is
    // freed once the entries are copied.
    MEMFree(&values);
}

static void fillList(ListHandle list, const VlState *s) {
    // Drawing is off during the refill, so the list does not redraw for each row. LDelRow with a
    // count of 0 removes all rows.
    LDoDraw(0, list);
    LDelRow(0, 0, list);
    for (int32_t i = 0; i < s->n; ++i) svListAddRow(list, (int16_t)i, s->e[i].text + 1, s->e[i].text[0]);
    LDoDraw(1, list);
}

// Add: an empty text does nothing; a number that does not parse, a value
// already there or a full list beeps with the text selected.
static void addTyped(DialogPtr d, ListHandle list, VlState *s) {
    Str255 text;
    dlgGetText(d, vlValue, text);
    if (text[0] == 0) return;
    double x = 0;
    Boolean bad = 0;
    if (s->type == smdNumeric) {
        Str255 t;
        pstrCopy(text, t);
        pstrTrim(t);
        // Text that is blank after trimming gets -1 and counts as bad, as does a number that
        // parses to a missing value.
        int32_t r = t[0] ? numParseText(t + 1, t[0], &x) : -1;
        bad = (r != 1 && r != 2) || numIsMissing(x);
    } else if (text[0] > s->entryWidth - 1) {
        // Cut before the search for duplicates, so the text is compared as it would be stored.
        // With an entry width of 5, "abcdef" becomes "abcd" and is refused if "abcd" is there.
        text[0] = (unsigned char)(s->entryWidth - 1);
    }
    for (int32_t i = 0; !bad && i < s->n; ++i)
        if (sameValue(s, &s->e[i], x, text)) bad = 1;
    if (!bad && s->n >= vlMaxEntries) {
        alertMessageIndex(38);
        bad = 1;
    }
    if (bad) {
        SysBeep(1);
        dlgSelectText(d, vlValue, nullptr);
        return;
    }
    addEntry(s, x, text, s->nextCode++);
    fillList(list, s);
    // fillList adds rows in entry order, so the new entry is the last row; it is selected and
    // scrolled into view.
    Cell c = {(int16_t)(s->n - 1), 0};
    svListSelectOnly(list, c);
    LAutoScroll(list);
    dlgSetText(d, vlValue, PSTR(""));
    dlgSelectText(d, vlValue, nullptr);
}

static void removeSelected(ListHandle list, VlState *s) {
    int32_t kept = 0;
    for (int32_t i = 0; i < s->n; ++i) {
        Cell c = {(int16_t)i, 0};
        // Row i of the list is entry i. The entries that stay are moved down in place, with their
        // codes.
        if (!svListIsSelected(list, c)) s->e[kept++] = s->e[i];
    }
    if (kept == s->n) {
        SysBeep(1);
        return;
    }
    s->n = kept;
    fillList(list, s);
}

static Boolean before(const VlState *s, const VlEntry *a, const VlEntry *b) {
    if (s->type == smdNumeric) return a->x < b->x;
    return pstrCompare(a->text, b->text) < 0;
}

static void sortOnly(VlState *s) {
    // An insertion sort, ample for at most 127 entries.
    for (int32_t i = 1; i < s->n; ++i) {
        VlEntry e = s->e[i];
        int32_t j = i;
        for (; j > 0 && before(s, &e, &s->e[j - 1]); --j) s->e[j] = s->e[j - 1];
        s->e[j] = e;
    }
}

// The entries sorted into the record's value table and code map.
static Boolean svdValueListBuild(VlState *s, SvdValueList *rec) {
    sortOnly(s);
    int32_t width = s->type == smdNumeric ? 8 : s->entryWidth;
    // Both handles are made before the old record is disposed of, so running out of memory leaves
    // the record as it was. Sizes are never zero, even for an empty list.
    Handle values = NewHandleClear(s->n * width > 0 ? s->n * width : 1);
    Handle codes = NewHandleClear(s->n > 0 ? s->n * 4 : 4);
    if (!values || !codes) {
        if (values) DisposeHandle(values);
        if (codes) DisposeHandle(codes);
        alertNoMemory();
        return 0;
    }
    for (int32_t i = 0; i < s->n; ++i) {
        uint8_t *p = (uint8_t *)*values + (size_t)i * width;
        // A text entry is its length byte and characters; the rest of its width stays zero from
        // NewHandleClear.
        if (s->type == smdNumeric) std::memcpy(p, &s->e[i].x, 8);
        else std::memcpy(p, s->e[i].text, (size_t)s->e[i].text[0] + 1);
        ((int32_t *)*codes)[i] = s->e[i].code;
    }
    // This clears the whole record, so the fields can be set only after it.
    svdValueListDispose(rec);
    rec->values = values;
    rec->codes = codes;
    rec->count = s->n;
    rec->fieldWidth = s->fieldWidth;
    rec->decimals = s->decimals;
    rec->dataType = s->type;
    rec->entryWidth = (int16_t)width;
    return 1;
}

// Whether the sorted entries differ from the list the dialog started with.
static Boolean differs(VlState *now, VlState *start) {
    // Codes are not compared. Both lists must be sorted, since entries are compared place by
    // place.
    if (now->n != start->n) return 1;
    for (int32_t i = 0; i < now->n; ++i)
        if (!sameValue(now, &start->e[i], now->e[i].x, now->e[i].text)) return 1;
    return 0;
}

void svdValueListDispose(SvdValueList *rec) {
    if (rec->values) DisposeHandle(rec->values);
    if (rec->codes) DisposeHandle(rec->codes);
    // With the handles zeroed, a second call does nothing.
    std::memset(rec, 0, sizeof *rec);
}

static int16_t entryWidthFor(SmdVar *col, int32_t type, int32_t fieldWidth) {
    if (type == smdNumeric) return 8;
    // One byte more for the length. A field width of 10 gives 11, but a character column with a
    // wider value width of its own keeps that. The result is held to 2..256, as a length byte can
    // count 255 characters.
    int32_t w = fieldWidth + 1;
    if (col && smdVarType(col) == smdCharacter) {
        int32_t own = smdVarValueWidth(col, true);
        if (own > w) w = own;
    }
    return (int16_t)(w < 2 ? 2 : w > 256 ? 256 : w);
}

// Returns 1 if the values changed, 0 if they did not or the column is locked, and -1 on Cancel or
// failure. With OK on an unlocked column the record is rebuilt even when the result is 0.
int32_t svdValueListDialog(SmdTable *t, SmdVar *col, ConstStr255Param name, SvdValueList *rec, int32_t dataType,
                           int32_t fieldWidth, int32_t decimals) {
    if (dataType != smdNumeric && dataType != smdCharacter) {
        SysBeep(1);
        return -1;
    }
    // One block holds two states, the working list and the starting list after it, so a single
    // MEMFree releases both.
    VlState *s = (VlState *)MEMNewClearAlert((int32_t)sizeof(VlState) * 2, TAG("valueListDialog"));
    if (!s) return -1;
    VlState *start = s + 1;
    s->type = (int16_t)dataType;
    s->fieldWidth = (int16_t)fieldWidth;
    s->decimals = (int16_t)decimals;
    s->entryWidth = entryWidthFor(col, dataType, fieldWidth);
    s->nextCode = col && smdVarIsCoded(col) ? smdVarCodeCount(col) : 0;
    // Codes from an earlier dialog may lie above the column's count. With 3 codes in the column
    // and 0, 2 and 4 in the record, the next code is 5.
    if (rec->values && rec->codes) {
        const int32_t *codes = (const int32_t *)*rec->codes;
        for (int32_t i = 0; i < rec->count; ++i)
            if (codes[i] >= s->nextCode) s->nextCode = codes[i] + 1;
    }
    startList(s, t, col, rec);
    // Cells of an uncoded column hold no codes to protect, so numbering simply goes on from the
    // entry count.
    if (!col || !smdVarIsCoded(col)) s->nextCode = s->n;
    *start = *s;
    // Only the copy is sorted here; the list on screen keeps its order until OK.
    sortOnly(start);
    DlgState st = {};
    DlgItemKey keys[3] = {{'d', vlRemove}, {'a', vlAdd}, {'/', vlOK}};
    st.keyTable = keys;
    st.keyCount = 3;
    DialogPtr d = dlgOpenModal(172, 0, &st);
    if (!d) {
        MEMFree(&s);
        return -1;
    }
    dlgSetText(d, vlTable, smdGetNameC(t));
    dlgSetText(d, vlColumn, name);
    Rect r;
    dlgGetItemRect(d, vlList, &r);
    ListHandle list = svListNew(d, 1, 0, 1, &r, 0, 0);
    dlgSetItemProc(d, vlList, dlgGetOutlineProc());
    if (list) fillList(list, s);
    Boolean locked = smdIsLocked(t) || (col && smdVarIsLocked(col));
    if (locked) {
        for (int16_t i : {vlAdd, vlRemove, vlValue}) dlgDisableItem(d, i);
    } else {
        dlgSelectText(d, vlValue, nullptr);
    }
    ShowWindow(d);
    int32_t result = -1;
    for (;;) {
        int16_t item = dlgModalStep(d, &st);
        if (item == vlCancel) break;
        if (item == vlList && list) {
            Point p;
            GetMouse(&p);
            svListClick(list, &p, 0);
            continue;
        }
        // A locked column can still be looked at: list clicks, Cancel and OK work, and the rest is
        // ignored.
        if (locked && item != vlOK) continue;
        if (item == vlAdd && list) addTyped(d, list, s);
        else if (item == vlRemove && list) removeSelected(list, s);
        if (item != vlOK) continue;
        if (locked) {
            result = 0;
            break;
        }
        sortOnly(s);
        Boolean changed = differs(s, start);
        // If the record cannot be built, the result stays -1, as for Cancel.
        if (!svdValueListBuild(s, rec)) break;
        result = changed ? 1 : 0;
        break;
    }
    if (list) svListDispose(list);
    dlgCloseModal(d, &st);
    MEMFree(&s);
    return result;
}

// Returns 1 when the list is in force and 0 when it was refused or failed. An empty list removes
// the coding of a coded column and is nothing to do for any other.
int32_t svdApplyValueList(SmdTable *t, SmdVar *col, const SvdValueList *rec) {
    Boolean coded = smdVarIsCoded(col);
    if (!rec->values || rec->count <= 0) return coded ? smdVarUncode(t, col, 0, 0) : 1;
    if (smdVarType(col) != rec->dataType || smdVarTypeCode(col) < 0) return 0;
    // One code byte for each row the table has room for, not just the rows in use.
    int32_t cap = t->rowCapacity > 0 ? t->rowCapacity : 1;
    Handle codes = NewHandle(cap);
    if (!codes) {
        alertNoMemory();
        return 0;
    }
    // Rows that get no code from the recoding below stay missing.
    std::memset(*codes, smdMissingCode, (size_t)cap);
    HLock(rec->values);
    const void *values = *rec->values;
    int32_t lost;
    if (coded) {
        ScdatSortEntry *map =
            (ScdatSortEntry *)MEMNewClearAlert(rec->count * (int32_t)sizeof(ScdatSortEntry), TAG("valueListMap"));
        if (!map) {
            HUnlock(rec->values);
            DisposeHandle(codes);
            return 0;
        }
        // aux holds the old code of the value now at place j. If A and C had codes 0 and 1 and B
        // was added as 2, the sorted A, B, C get 0, 2, 1.
        for (int32_t j = 0; j < rec->count; ++j) map[j].aux = ((const int32_t *)*rec->codes)[j];
        lost = smdVarRetypeMap(t, col, map, values, rec->count, rec->entryWidth, codes);
        MEMFree(&map);
    } else {
        lost = smdVarRecode(t, col, values, rec->count, rec->entryWidth, codes);
    }
    // A negative count is a failure and is refused without a question; a positive one means values
    // would be lost, and the user decides. Nothing has been installed so far.
    Boolean refused = lost < 0;
    if (lost > 0) {
        Str255 msg;
        pstrGetIndStringMax(msg, 256, 15837, 14);
        refused = !alertGoAhead(msg, PSTR(""));
    }
    if (refused) {
        HUnlock(rec->values);
        DisposeHandle(codes);
        return 0;
    }
    // The value table goes in before the codes that index it. The record's handle stays locked
    // until here because values points into it.
    Boolean ok = smdVarReplaceValueTable(t, col, values, rec->count, rec->entryWidth) != 0;
    HUnlock(rec->values);
    if (!ok) {
        DisposeHandle(codes);
        return 0;
    }
    // The codes handle is handed over here and is no longer disposed of by this function.
    smdVarInstallData(t, col, 0, codes, 1, false);
    // Lost values change what cells hold, so the whole column is reported as changed.
    if (lost > 0) smdVarChanged(t, col, 0, smdGetRowCount(t));
    return 1;
}
