// The screening dialog: the catalogue's two-level designs for a number of
// factors, listed with their runs, blocks and resolution, and the generator
// behind Make Table. Modeless; the list stays until the count or the blocks
// box changes.
#include "doe/designs.h"
#include "doe/dlgutil.h"
#include "doe/factors.h"
#include "doe/window.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/lists.h"
#include "foundation/pstring.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "shell/help.h"
#include "shell/winobj.h"

// Filters a catalogue of designs by factor count and turns the selected row into a table through
// one of three generators. The record keeps the count and the blocks setting the list was filled
// with, along with the catalogue position behind each row; it must begin with the base record,
// since pointers are cast between the two. Filling makes rows positive, which hands the default
// from button 1 to button 4, and emptying the list hands it back. Because the list is tied to
// those stored settings, changing either of them empties it.
struct DoeScreeningRecord {
    WinDlgRecord base;
    int32_t count;
    Boolean blocks;
    ListHandle list;
    int32_t rows;
    int32_t index[doeScreeningRoom];
};

static DoeScreeningEntry doeSC[1024];
static DialogPtr doeScreeningRef = nullptr;
static const int16_t doeScreeningTabs[] = {6, 60, 96, 252, 32767};

// Decodes the resource into one shared static array at each call: a two-byte count, high byte
// first, then entries of six single bytes. Rows remember positions in this array, not pointers,
// and a null result means that the resource was not found.
DoeScreeningEntry *doeScreeningCatalogue(int32_t *count) {
    *count = 0;
    Handle h = GetResource(kitFourCC("VXff"), 1001);
    if (!h) return nullptr;
    int32_t size = GetHandleSize(h);
    const unsigned char *p = (const unsigned char *)*h;
    int32_t n = size >= 2 ? p[0] << 8 | p[1] : 0;
    // A count beyond the bytes present reads only the whole entries there.
    if (n > (size - 2) / 6) n = (size - 2) / 6;
    if (n > 1024) n = 1024;
    for (int32_t i = 0; i < n; i++) {
        const unsigned char *e = p + 2 + 6 * i;
        doeSC[i] = DoeScreeningEntry{e[0], e[1], e[2], e[3], e[4], e[5]};
    }
    *count = n;
    return doeSC;
}

DialogPtr doeScreeningDialog(void) { return doeScreeningRef; }

static DoeScreeningRecord *doeSR(DialogPtr d) { return (DoeScreeningRecord *)doeDialogRecord(d); }

// Button 1 works while nothing is listed, and button 4 needs a selected row. The outline marks the
// button that Return will press.
void doeScreeningEnable(DialogPtr d) {
    DoeScreeningRecord *r = doeSR(d);
    if (!r) return;
    bool listed = r->rows > 0;
    dlgEnableItemIf(d, 1, !listed);
    dlgEnableItemIf(d, 4, listed && doeListSelected(r->list) >= 0);
    dlgMoveDefaultOutline(d, listed ? 4 : 1, 16);
}

void doeScreeningLine(const DoeScreeningEntry &e, int32_t factors, StringPtr line) {
    line[0] = 0;
    pstrAppend(line, PSTR("\t"));
    pstrAppendLong(line, e.runs);
    pstrAppend(line, PSTR("\t"));
    // Shows the runs per block: 16 runs with exponent 2 give 4. The limits keep the shift within
    // the width of the integer, and a design without blocks leaves the column empty.
    if (e.blockExponent > 0 && e.blockExponent < 31) pstrAppendLong(line, e.runs >> e.blockExponent);
    pstrAppend(line, PSTR("\t"));
    bool oat = e.kind == 'c';
    int32_t type;
    if (oat)
        type = 6;
    else if (e.runs > 0 && (e.runs & (e.runs - 1)) == 0)
        type = e.runExponent == factors ? 7 : e.runExponent < factors ? 9 : 8;
    else
        type = e.resolution == 3 ? 10 : 11;
    pstrAppend(line, doeString(type));
    pstrAppend(line, PSTR("\t"));
    if (oat)
        pstrAppend(line, PSTR("  "));
    else if (e.resolution == 0)
        pstrAppend(line, PSTR(">6"));
    else
        pstrAppendLong(line, e.resolution);
    pstrAppend(line, PSTR(" - "));
    // Resolutions 1 and 2 have no description, so s is 0 and the line ends after the dash.
    int32_t s = oat ? 16 : e.resolution == 0 ? 12 : e.resolution == 3 ? 13 : e.resolution == 4 ? 14 : e.resolution >= 5 ? 15 : 0;
    if (s) pstrAppend(line, doeString(s));
}

static int32_t doeScreeningFill(DoeScreeningRecord *r) {
    Boolean extra = doePrefs(1) != 0;
    int32_t count = 0;
    DoeScreeningEntry *cat = doeScreeningCatalogue(&count);
    doeListClear(r->list);
    r->rows = 0;
    // The record holds 30 rows; entries beyond them are not listed.
    for (int32_t i = 0; i < count && r->rows < doeScreeningRoom; i++) {
        const DoeScreeningEntry &e = cat[i];
        if (e.factors != r->count) continue;
        // Ticking the blocks box adds designs in blocks to the list; those without blocks are
        // shown either way.
        if (e.blockExponent > 0 && !r->blocks) continue;
        // Entries of kind 'c' appear only when preference 1 is on.
        if (e.kind == 'c' && !extra) continue;
        Str255 line;
        doeScreeningLine(e, r->count, line);
        doeListAdd(r->list, line);
        // Rows that the filters skip take no place in index, so list row and index entry keep the
        // same number.
        r->index[r->rows++] = i;
    }
    return r->rows;
}

int32_t doeScreeningList(DialogPtr d) {
    DoeScreeningRecord *r = doeSR(d);
    return r ? doeScreeningFill(r) : 0;
}

static void doeScreeningEmpty(DoeScreeningRecord *r) {
    doeListClear(r->list);
    r->rows = 0;
}

static void doeScreeningMake(DialogPtr d) {
    DoeScreeningRecord *r = doeSR(d);
    int32_t row = doeListSelected(r->list), count = 0;
    DoeScreeningEntry *cat = doeScreeningCatalogue(&count);
    // The catalogue has just been decoded again, so the stored position is checked against the new
    // count before it is used.
    if (row < 0 || row >= r->rows || !cat || r->index[row] >= count) {
        alertMessage(doeString(5));
        return;
    }
    // Negative or unreadable numbers count as 0.
    int32_t c = doeReadInteger(d, 15, 0), w = doeReadInteger(d, 19, 0), a = doeReadInteger(d, 22, 0);
    if (c < 0) c = 0;
    if (w < 0) w = 0;
    if (a < 0) a = 0;
    Boolean randomise = dlgGetValue(d, 17) != 0, model = dlgGetValue(d, 18) != 0;
    // A copy is taken because the array is shared, and another call to doeScreeningCatalogue would
    // write over it.
    const DoeScreeningEntry e = cat[r->index[row]];
    // The kind is tested first, so a 'c' entry goes to doeOneAtATime whatever its exponent. After
    // that a positive exponent means a fractional factorial, and 0 leaves Plackett-Burman.
    if (e.kind == 'c')
        doeOneAtATime(e.factors, c, randomise, model);
    else if (e.runExponent > 0)
        doeFractionalFactorial(e.factors, e.runExponent, e.blockExponent, e.resolution, e.kind, c, randomise, model,
                               w, a);
    else
        doePlackettBurman(e.factors, e.runs, e.resolution, c, randomise, model);
}

void doeScreeningItem(WinObject *o, EventRecord *e, int16_t ch) {
    if (!o || !o->window || !doeSR(o->window)) return;
    DialogPtr d = o->window;
    DoeScreeningRecord *r = doeSR(d);
    int32_t item = ((WinDlgObject *)o)->itemHit;
    if (!e) {
        dlgEditCommand(o, (int16_t)item);
        return;
    }
    if (e->what == keyDown || e->what == autoKey) {
        // These are the Macintosh codes for Home, End, Page Up and Page Down. LScroll stops at the
        // ends of the list, so 100 rows is enough to reach either end of one that holds at most
        // 30.
        int32_t scroll = ch == 1 ? -100 : ch == 4 ? 100 : ch == 11 ? -5 : ch == 12 ? 5 : 0;
        if (ch == 13 || ch == 3 || scroll) {
            doeTrimReturn(d, 2);
            if (scroll) {
                if (r->list) LScroll(0, (int16_t)scroll, r->list);
                doeScreeningEnable(d);
                return;
            }
            // Return and Enter press the default button, so a first Return lists the designs and a
            // later one makes the table from the selected row.
            item = r->rows > 0 ? 4 : 1;
        }
    }
    switch (item) {
        case 1: {
            int32_t n = doeReadInteger(d, 2, -1);
            Boolean blocks = dlgGetValue(d, 6) != 0;
            if (n < 2 || n > doeMaxFactors) {
                alertMessage(doeString(4));
            } else {
                // The settings are stored only after the count has passed, so a rejected number
                // leaves the record as it was.
                r->count = n, r->blocks = blocks;
                doeScreeningFill(r);
            }
            break;
        }
        case 2:
            // Keys that leave the number unchanged keep the list and its selection.
            if (r->rows > 0 && doeReadInteger(d, 2, -1) != r->count) doeScreeningEmpty(r);
            break;
        case 3: {
            Point p = e->where;
            GlobalToLocal(&p);
            // LClick handles the selection and returns true for a double-click, which serves as a
            // shortcut for button 4.
            if (r->list && e->what == mouseDown && LClick(p, e->modifiers, r->list)) doeScreeningMake(d);
            break;
        }
        case 4: doeScreeningMake(d); break;
        case 5: helpOpenTopic(8640); break;
        case 6:
            dlgToggleCheck(d, 6);
            // The blocks setting takes part in the filter, so the rows no longer match it once the
            // box is toggled.
            if (r->rows > 0) doeScreeningEmpty(r);
            break;
        case 17:
        case 18: dlgToggleCheck(d, (int16_t)item); break;
        default: break;
    }
    // Looked up afresh, since the action may have ended the dialog and its record with it.
    if (doeSR(d)) doeScreeningEnable(d);
}

static void doeScreeningDrawList(DialogPtr d, int16_t item) {
    DoeScreeningRecord *r = doeSR(d);
    if (r) doeListDraw(d, item, r->list);
}

static void doeScreeningActivate(WinObject *, EventRecord *) {}

static int32_t doeScreeningClose(WindowPtr d, int16_t) {
    DoeScreeningRecord *r = doeSR(d);
    // The list is disposed of here and its handle cleared, so a second pass would find nothing to
    // dispose of.
    if (r && r->list) svListDispose(r->list), r->list = nullptr;
    if (d == doeScreeningRef) doeScreeningRef = nullptr;
    return 1;
}

int32_t doeScreeningOpen(void) {
    int32_t count = 0;
    if (!doeScreeningCatalogue(&count)) return 1;
    WinDlgRecord *w = winDlgNew(1129, 0, (int32_t)sizeof(DoeScreeningRecord), doeScreeningItem,
                                doeScreeningActivate, doeScreeningClose, nullptr, nullptr);
    if (!w) return 1;
    DialogPtr d = w->object->window;
    DoeScreeningRecord *r = (DoeScreeningRecord *)w;
    dlgMoveDefaultOutline(d, 1, 16);
    // Field 19 starts at 3 when preference 2 is on and at 4 otherwise; doeScreeningMake reads it
    // back when the table is made.
    dlgSetText(d, 19, doePrefs(2) ? PSTR("3") : PSTR("4"));
    r->list = doeListNew(d, 3, doeScreeningTabs);
    if (!r->list) return 2;
    dlgSetItemProc(d, 3, doeScreeningDrawList);
    // A count of -1 matches no valid request, and rows below zero counts as nothing listed, so the
    // dialog opens with button 1 as its default.
    r->rows = -1, r->count = -1, r->blocks = 0;
    doeScreeningEnable(d);
    doeScreeningRef = d;
    ShowWindow(d);
    dlgSelectText(d, 2, nullptr);
    return 0;
}
