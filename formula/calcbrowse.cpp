// The keypad, the function browser and the commands they run. Every button
// and browser row names one item (insert a function, run a command, show
// a category); one dispatcher runs it and turns its result into the
// calculator's reaction: lay the formula out again, beep or an alert.
#include "formula/calc.h"
#include "formula/builders.h"
#include "formula/queue.h"
#include "formula/simplify.h"
#include "formula/parmlist.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/pstring.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/os.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "kit/text.h"
#include <cstring>
#include <initializer_list>

// Resolves the codes held in buttons and METH resources to descriptors and procedures while
// buttons are set up and lists filled, then runs them on clicks, keys and typed names. Button
// presses and selected rows meet in calcCommand, which calls calcPerformItem and reacts to the
// number it returns. Performing a category refills the function list, so the category has to run
// before a row of that list is picked. A typed name that could still grow is left to an idle
// handler. The value dialog at the end serves the commands for new parameters and variables.
static uint32_t gFlags;
static int32_t gLastResult;
static Str31 gTypedName;
static uint32_t gTypedTime;

uint32_t *calcFlags(void) { return &gFlags; }
int32_t calcLastResult(void) { return gLastResult; }

static int32_t apply(ExprRecord *rec) {
    exprQueueAll(rec);
    // A formula that fails its checks keeps its window in front.
    return (rec->flags & exprTypeCheckFailed) ? 1 : -1;
}
static int32_t enclosingParen(ExprRecord *rec) { return calcSelectEnclosing(rec); }
static int32_t helpPage(ExprRecord *) {
    helpOpenTopic(7000);
    return -1;
}
// Gives the selected node a placeholder as its first child. The refusals 132, 133 and 139 reach
// the user as alert numbers through calcCommand; 139 means the node already has a child.
static int32_t subscript(ExprRecord *rec) {
    ExprNode *s = exprRecordSelectedNode(rec);
    if (!s) return 132;
    if (!(s->descriptor->flags & frmTakesSubscript)) return 133;
    if (exprNodeFirstChild(s)) return 139;
    // A nonzero result here ends the command before the formula is touched.
    if (calcSaveUndo(rec)) return 0;
    int32_t si = rec->selection;
    rec->selection = -1;
    // Nodes are addressed by index and carry a depth, so a node spliced in right behind its parent
    // and one level deeper becomes its child. With node 4 at depth 2 the placeholder goes in at 5
    // with depth 3, and index 4 still names the parent for the calls below.
    if (OSErr e = exprNodesSplice(&rec->nodes, si + 1, 0, exprNewPlaceholder(), s->depth + 1)) return e;
    exprSubscriptAdded(exprRecordNodeAt(rec, si), 1);
    exprRecordMarkChanged(rec, 1);
    calcRedraw(rec);
    calcSelectNode(rec, si + 1);
    return 0;
}

struct CalcCommandRow {
    uint32_t code;
    CalcActionProc proc;
};
// The whole four-character code is compared, so shorter codes need their trailing blanks. The
// procedures return results on the scale that calcCommand reads.
static const CalcCommandRow kCommands[] = {
    {frmCode("'   "), exprDeriveBySelection},
    {frmCode(")   "), enclosingParen},
    {frmCode(",   "), calcAddArgGroup},
    {frmCode("[]  "), subscript},
    {frmCode("del "), calcDeleteArgGroup},
    {frmCode("enla"), calcEnlargeFont},
    {frmCode("eval"), apply},
    {frmCode("exp "), calcInsertExpOfE},
    {frmCode("help"), helpPage},
    {frmCode("npar"), calcNewParameter},
    {frmCode("nvar"), calcNewVariable},
    {frmCode("redu"), calcReduceFont},
    {frmCode("rvrt"), calcRevert},
};

// Replaces a stored code in place by what it stands for: a descriptor for an insertion, a
// procedure for an action. Categories and entries keep their value, which is a METH resource id.
// An insertion or action that is not found leaves 0 in the value.
Boolean calcResolveItem(uint16_t kind, intptr_t *value, uint32_t) {
    if (kind == calcKindInsert) {
        *value = (intptr_t)frmLookup((uint32_t)*value);
        return *value != 0;
    }
    if (kind == calcKindAction) {
        for (const CalcCommandRow &r : kCommands)
            if (r.code == (uint32_t)*value) {
                *value = (intptr_t)r.proc;
                return 1;
            }
        *value = 0;
        return 0;
    }
    return kind == calcKindCategory || kind == calcKindEntries;
}

static void keypadAction(ControlHandle c, int16_t part);

// Expects the control's value to hold the item kind and its reference constant the code. The
// constant is overwritten with the resolved pointer, so a second call on the same control would
// look that pointer up as a code.
void calcSetupControl(ExprRecord *rec, ControlHandle c) {
    uint16_t kind = (uint16_t)(*c)->contrlValue;
    intptr_t value = (uint32_t)(*c)->contrlRfCon;
    CalcWindow *cw = calcOf(rec);
    // These tests compare the raw code, so they have to come before calcResolveItem replaces it.
    if (kind == calcKindAction && cw) {
        if ((uint32_t)value == frmCode("eval")) cw->applyButton = c, rec->applyControl = c;
        if ((uint32_t)value == frmCode("del ")) cw->groupDeleteButton = c;
    }
    if (calcResolveItem(kind, &value, 0)) {
        (*c)->contrlRfCon = value;
        SetCtlAction(c, keypadAction);
        HiliteControl(c, 0);
    } else {
        (*c)->contrlRfCon = 0;
        HiliteControl(c, 255);
    }
}

// ---- METH resources: the browser's rows

// Row cells: column 0 the display name, column 1 the item.
struct CalcCell {
    uint16_t kind;
    uint8_t pad[2];
    int32_t extra;
    // Already resolved when the cell is stored; 0 marks a row that is shown but that calcCommand
    // ignores.
    intptr_t value;
};

// A METH resource as loaded: in native order where the host converts the
// program's types, else as stored (big-endian); the count tells which,
// since a count read the wrong way round cannot fit the resource.
struct MethReader {
    // Points into the resource's handle, so the reader is valid only as long as that block stays
    // where it is.
    const uint8_t *p;
    int32_t size;
    bool bigEndian;
    uint16_t u16(int32_t at) const {
        uint16_t v;
        memcpy(&v, p + at, 2);
        return bigEndian ? (uint16_t)(p[at] << 8 | p[at + 1]) : v;
    }
    uint32_t u32(int32_t at) const {
        uint32_t v;
        memcpy(&v, p + at, 4);
        return bigEndian ? (uint32_t)p[at] << 24 | (uint32_t)p[at + 1] << 16 | (uint32_t)p[at + 2] << 8 | p[at + 3] : v;
    }
};

static MethReader methReader(Handle h) {
    // Tries the native order first. On a little-endian host a stored big-endian count of 3 reads
    // as 768, which would need 2 + 14 * 768 = 10754 bytes; a 44-byte resource cannot hold that, so
    // the reader switches to big-endian.
    MethReader r{(const uint8_t *)*h, (int32_t)GetHandleSize(h), false};
    if (r.size < 2) return MethReader{r.p, 0, false};
    int16_t n;
    memcpy(&n, r.p, 2);
    // An entry takes at least 14 bytes (10 and two padded empty names).
    r.bigEndian = n < 0 || 2 + 14 * (int32_t)n > r.size;
    return r;
}

// Checks the count again in the order methReader chose, so a resource that fits neither order
// counts as empty.
static int16_t methCount(const MethReader &r) {
    if (r.size < 2) return 0;
    int16_t n = (int16_t)r.u16(0);
    return n < 0 || 2 + 14 * (int32_t)n > r.size ? 0 : n;
}

// Reads one entry at *at and moves the offset on to the next: kind (2 bytes), value (4), extra
// (4), then two Pascal strings. On false the offset and outputs may be half updated, so callers
// stop there.
static bool methEntry(const MethReader &r, int32_t *at, uint16_t *kind, uint32_t *value, uint32_t *extra,
                      Str255 display, Str255 match) {
    if (*at + 10 > r.size) return false;
    *kind = r.u16(*at);
    *value = r.u32(*at + 2);
    *extra = r.u32(*at + 6);
    *at += 10;
    for (StringPtr s : {display, match}) {
        // The first test makes sure the length byte itself is inside the resource before the
        // second one reads it.
        if (*at >= r.size || *at + 1 + r.p[*at] > r.size) return false;
        memcpy(s, r.p + *at, (size_t)r.p[*at] + 1);
        // Strings are padded to an even size: three letters take 4 bytes, four letters take 5 and
        // a pad byte.
        int32_t len = 1 + r.p[*at];
        *at += len + (len & 1);
    }
    return true;
}

// Inserts the resource's rows at the top of the list, with extraRows blank ones behind them, and
// returns the row where the blank ones start. Returns -1 and adds no rows if the resource is not
// found.
int16_t calcListAddMeth(ListHandle list, int16_t methId, int16_t extraRows) {
    Handle h = methId ? GetResource(kitFourCC("METH"), methId) : nullptr;
    if (!h) return -1;
    // The reader keeps a bare pointer into the handle, and the list calls below can move memory.
    HLock(h);
    MethReader mr = methReader(h);
    int16_t n = methCount(mr);
    int16_t first = LAddRow((int16_t)(n + extraRows), 0, list);
    int32_t at = 2;
    for (int16_t i = 0; i < n; i++) {
        uint16_t kind;
        uint32_t value, extra;
        Str255 display, match;
        if (!methEntry(mr, &at, &kind, &value, &extra, display, match)) break;
        intptr_t v = value;
        // An item that cannot be resolved still gets its row, so row numbers go on matching entry
        // numbers; performHit and calcSelectParameter count on that.
        if (!calcResolveItem(kind, &v, extra)) v = 0;
        CalcCell cell = {kind, {0, 0}, (int32_t)extra, v};
        LSetCell(display + 1, display[0], Cell{(int16_t)(first + i), 0}, list);
        LSetCell(&cell, sizeof cell, Cell{(int16_t)(first + i), 1}, list);
    }
    HUnlock(h);
    return (int16_t)(first + n);
}

void calcListLoadMeth(ListHandle list, const Rect *r, int16_t methId) {
    if (!list) return;
    LSetDrawingMode(0, list);
    // A count of 0 tells the List Manager to delete all rows.
    LDelRow(0, 0, list);
    if (methId) calcListAddMeth(list, methId, 0);
    LSetDrawingMode(1, list);
    if (r) InvalRect(r);
}

// Fills the list with the resource's entries followed by one row for each parameter or variable of
// the given code. Without the resource the names start at row 0.
static void loadMethNames(ExprRecord *rec, ListHandle list, int16_t methId, uint32_t which) {
    LSetDrawingMode(0, list);
    LDelRow(0, 0, list);
    int32_t n = exprParmCount(rec, which);
    int16_t first = calcListAddMeth(list, methId, (int16_t)n);
    if (first < 0) first = LAddRow((int16_t)n, 0, list);
    FrmDescriptor *d = frmLookup(which);
    for (int32_t i = 0; i < n; i++) {
        Str255 name;
        exprParmName(rec, which, i, name);
        // The item is the same for all these rows, so only the name in column 0 tells them apart.
        CalcCell cell = {calcKindInsert, {0, 0}, 0, (intptr_t)d};
        LSetCell(name + 1, name[0], Cell{(int16_t)(first + i), 0}, list);
        LSetCell(&cell, sizeof cell, Cell{(int16_t)(first + i), 1}, list);
    }
    LSetDrawingMode(1, list);
    Rect r = (*list)->rView;
    // The view rectangle leaves out the scroll bar, so it is widened to have that redrawn too.
    r.right = (int16_t)(r.right + 16);
    InvalRect(&r);
}

Boolean calcListSelectedItem(ListHandle list, CalcItem *item) {
    Cell c = {0, 0};
    if (!list || !LGetSelect(1, &c, list)) return 0;
    CalcCell cell;
    int16_t len = sizeof cell;
    LGetCell(&cell, &len, Cell{c.v, 1}, list);
    // A row whose item cell was left blank yields a shorter length and counts as no selection.
    if (len != sizeof cell) return 0;
    item->kind = cell.kind;
    item->value = cell.value;
    item->extra = (uint32_t)cell.extra;
    return 1;
}

void calcListPerform(ExprRecord *rec, ListHandle list) {
    CalcItem it;
    if (calcListSelectedItem(list, &it)) calcCommand(rec, it.kind, it.value, it.extra);
}

// Clears the old selection by searching on from each row found, then selects the one row and
// scrolls it into view.
static void selectOnly(ListHandle l, int16_t row) {
    Cell c = {0, 0};
    while (LGetSelect(1, &c, l)) {
        LSetSelect(0, c, l);
        c.v++;
    }
    LSetSelect(1, Cell{row, 0}, l);
    LAutoScroll(l);
}

// ---- performing items

int32_t calcPerformItem(ExprRecord *rec, uint16_t kind, intptr_t value, uint32_t extra) {
    CalcWindow *cw = calcOf(rec);
    // Kinds not handled below, and descriptors without an insert procedure, keep 1 and so end in a
    // beep.
    int32_t r = 1;
    switch (kind) {
        case calcKindEntries:
            // Here the value is the METH id and extra is the code of the names to list, parameters
            // for example.
            if (cw) loadMethNames(rec, cw->lists[calcListFunctions], (int16_t)value, extra);
            r = -1;
            break;
        case calcKindInsert: {
            FrmDescriptor *d = (FrmDescriptor *)value;
            r = d->h.frmInsert ? d->h.frmInsert(rec, d) : 1;
            break;
        }
        case calcKindCategory:
            if (cw) calcListLoadMeth(cw->lists[calcListFunctions], &cw->listRects[calcListFunctions], (int16_t)value);
            r = -1;
            break;
        case calcKindAction: r = ((CalcActionProc)value)(rec); break;
        default: break;
    }
    // A command may perform another item on its way, as newListEntry does. The outer result is
    // stored last and is the one that stays.
    gLastResult = r;
    return r;
}

// Result scale: 0 lays the formula out again, -1 needs no reaction, anything lower is a system
// error code, 1 beeps and higher numbers name an alert. An item of 0 is one that could not be
// resolved, and it is skipped silently.
void calcCommand(ExprRecord *rec, uint16_t code, intptr_t item, uint32_t extra) {
    if (!rec || !item) return;
    int32_t r = calcPerformItem(rec, code, item, extra);
    if (r == 0) calcReformat(rec);
    else if (r < -1) alertErrorCode(r);
    else if (r == 1) SysBeep(1);
    else if (r > 1) alertShow(2, (int16_t)r, nullptr);
}

static void keypadAction(ControlHandle c, int16_t) {
    WinObject *o = winObjectOf((*c)->contrlOwner);
    CalcWindow *cw = o ? (CalcWindow *)o->kindData : nullptr;
    if (cw) calcCommand(cw->rec, (uint16_t)(*c)->contrlValue, (*c)->contrlRfCon, 0);
}

void calcControlAction(ControlHandle c, int16_t part) { keypadAction(c, part); }

// Climbs from the selected node past parents with a nonzero precedence and selects the first one
// whose precedence is 0. If there is none, or nothing is selected, node 0 is selected.
int32_t calcSelectEnclosing(ExprRecord *rec) {
    ExprNode *s = exprRecordSelectedNode(rec);
    ExprNode *p = s ? exprNodeParent(s) : nullptr;
    while (p && p->descriptor->precedence) p = exprNodeParent(p);
    int32_t i = 0;
    if (p) exprNodeHeader(p, &i);
    calcSelectShow(rec, i);
    return -1;
}

// ---- lists and keys

Boolean calcListClick(ExprRecord *rec, int32_t which, Point local, uint16_t modifiers) {
    CalcWindow *cw = calcOf(rec);
    ListHandle l = cw ? cw->lists[which] : nullptr;
    if (!l || !PtInRect(local, &cw->listRects[which])) return 0;
    int32_t focus = which == calcListColumns      ? calcFocusColumns
                    : which == calcListCategories ? calcFocusCategories
                                                  : calcFocusFunctions;
    // calcEnter acts on the focus, so it must be set to the clicked list first.
    calcSetFocus(rec, focus);
    LClick(local, 0, l);
    // The outer rectangle can take in the scroll bar; a click there scrolls but must not perform
    // the selected row.
    if (PtInRect(local, &(*l)->rView)) calcEnter(rec);
    return 1;
}

// Returns 1 if the list used the key. Left empties this list and goes back to the categories,
// right works like Enter, and up and down move the selection.
Boolean calcListKey(ExprRecord *rec, int16_t ch, int32_t which, Boolean leftAllowed, Boolean rightAllowed) {
    CalcWindow *cw = calcOf(rec);
    ListHandle l = cw->lists[which];
    if (ch == 8 || ch == 127) return 1;
    if (ch == 28 && leftAllowed) {
        LDelRow(0, 0, l);
        calcSetFocus(rec, calcFocusCategories);
        return 1;
    }
    if (ch == 29 && rightAllowed) {
        calcEnter(rec);
        return 1;
    }
    if ((ch == 30 || ch == 31) && l) {
        Cell c = {0, 0};
        int16_t last = -1;
        while (LGetSelect(1, &c, l)) {
            LSetSelect(0, c, l);
            last = c.v;
            c.v++;
        }
        // The new row counts from the last selected one. In a list of 5 rows, down from row 4
        // gives 5, which is out of range and falls back to 4; up from row 0 stays at 0. With no
        // selection the first row is taken.
        int16_t row = (int16_t)(last + (ch == 30 ? -1 : 1));
        if (last < 0) row = 0;
        if (row < 0 || row >= svListRowCount(l)) row = last < 0 ? 0 : last;
        if (svListRowCount(l)) selectOnly(l, row);
        return 1;
    }
    return 0;
}

Boolean calcKey(ExprRecord *rec, int16_t ch) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return 0;
    if (ch == 3 || ch == 13) {
        calcEnter(rec);
        return 1;
    }
    if (ch == 9) {
        calcNextFocus(rec);
        return 1;
    }
    switch (cw->focus) {
        case calcFocusColumns:
            if (calcListKey(rec, ch, calcListColumns, 0, 0)) return 1;
            break;
        case calcFocusCategories:
            if (calcListKey(rec, ch, calcListCategories, 0, 1)) return 1;
            break;
        case calcFocusFunctions:
            if (calcListKey(rec, ch, calcListFunctions, 1, 0)) return 1;
            break;
        case calcFocusFormula:
            if (calcFormulaKey(rec, ch)) return 1;
            break;
        default: break;
    }
    // A list that did not use the key reports it as unhandled, while the other focuses go on to
    // try it as part of a constant.
    if (cw->focus == calcFocusColumns || cw->focus == calcFocusCategories || cw->focus == calcFocusFunctions) return 0;
    return calcConstKey(rec, ch);
}

void calcEnter(ExprRecord *rec) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return;
    // Bit 1 is set while Enter's request is being carried out.
    gFlags |= 1;
    int32_t focus = cw->focus;
    switch (focus) {
        case calcFocusFormula:
            exprPressCalcButton(rec);
            gFlags &= ~1u;  // cleared on every path, so later requests are not taken as the calculator's
            return;
        case calcFocusColumns: calcCommand(rec, calcKindInsert, (intptr_t)frmLookup(kCodeColumn), 0); break;
        case calcFocusField: calcCommand(rec, calcKindInsert, (intptr_t)frmLookup(kCodeNumber), 0); break;
        case calcFocusCategories: {
            calcListPerform(rec, cw->lists[calcListCategories]);
            calcSetFocus(rec, calcFocusFunctions);
            ListHandle f = cw->lists[calcListFunctions];
            Cell c = {0, 0};
            // Gives the arrow keys and the next Enter a row to start from.
            if (f && svListRowCount(f) && !LGetSelect(1, &c, f)) LSetSelect(1, Cell{0, 0}, f);
            gFlags &= ~1u;
            return;
        }
        case calcFocusFunctions: calcListPerform(rec, cw->lists[calcListFunctions]); break;
        default: break;
    }
    gFlags &= ~1u;
    // Bit 2 is set by newListEntry, which has just refreshed the function list. The focus then
    // stays where it is for this one Enter, instead of going back to the formula.
    if (gFlags & 2) gFlags &= ~2u;
    else calcSetFocus(rec, calcFocusFormula);
}

// ---- typed names

// Looks the typed name up among the match names of the category list's
// functions: the first entry whose name it is, and whether a longer name
// begins with it (case and diacritics count, as in the match).
struct CalcNameHit {
    int16_t row = -1, entry = -1;
    bool longer = false;
};

static CalcNameHit findName(CalcWindow *cw, ConstStr255Param name) {
    CalcNameHit hit;
    ListHandle cats = cw ? cw->lists[calcListCategories] : nullptr;
    if (!cats || name[0] == 0) return hit;
    for (int16_t row = 0; row < svListRowCount(cats); row++) {
        CalcCell cell;
        int16_t len = sizeof cell;
        LGetCell(&cell, &len, Cell{row, 1}, cats);
        if (len != sizeof cell || (cell.kind != calcKindCategory && cell.kind != calcKindEntries)) continue;
        Handle h = GetResource(kitFourCC("METH"), (int16_t)cell.value);
        if (!h) continue;
        MethReader mr = methReader(h);
        int16_t n = methCount(mr);
        int32_t at = 2;
        for (int16_t i = 0; i < n; i++) {
            uint16_t kind;
            uint32_t value, extra;
            Str255 display, match;
            if (!methEntry(mr, &at, &kind, &value, &extra, display, match)) break;
            // The first exact match wins, and a repeated name changes nothing. For "N", an entry
            // "N" sets the hit and an entry "Normal" sets longer, so the scan runs to the end even
            // after a hit.
            if (hit.row < 0 && EqualString(match, name, 1, 1)) hit.row = row, hit.entry = i;
            else if (match[0] > name[0] && std::memcmp(match + 1, name + 1, name[0]) == 0) hit.longer = true;
        }
    }
    return hit;
}

// The active keypad button titled with the name; a longer title that
// begins with it counts as a longer name.
static ControlHandle titledControl(CalcWindow *cw, ConstStr255Param name, bool *longer) {
    ControlHandle found = nullptr;
    for (ControlHandle c = ((WindowPeek)cw->object->header.window)->controlList; c; c = (*c)->nextControl) {
        Str255 t;
        GetCTitle(c, t);
        // Buttons that calcSetupControl could not resolve are inactive at 255 and are passed over,
        // as are controls that belong to something else.
        if ((*c)->contrlHilite == 255 || GetCtlAction(c) != keypadAction) continue;
        if (!found && EqualString(t, name, 1, 1)) found = c;
        else if (t[0] > name[0] && std::memcmp(t + 1, name + 1, name[0]) == 0) *longer = true;
    }
    return found;
}

static void pressControl(ControlHandle c) {
    HiliteControl(c, 10);
    keypadAction(c, 10);
    HiliteControl(c, 0);
}

// The category is performed first because that fills the function list; only then does the entry
// number name the right row there.
static void performHit(ExprRecord *rec, CalcWindow *cw, const CalcNameHit &hit) {
    ListHandle cats = cw->lists[calcListCategories];
    selectOnly(cats, hit.row);
    calcListPerform(rec, cats);
    ListHandle f = cw->lists[calcListFunctions];
    selectOnly(f, hit.entry);
    calcListPerform(rec, f);
}

// Returns 1 once the name is found, even if performing it beeps or alerts; calcLastResult tells
// how that went. Longer names are not waited for.
Boolean calcFindFunction(ExprRecord *rec, ConstStr255Param name) {
    CalcWindow *cw = calcOf(rec);
    CalcNameHit hit = findName(cw, name);
    if (hit.row < 0) return 0;
    performHit(rec, cw, hit);
    return 1;
}

// A name that is whole but begins a longer one ("N", "Normal") waits: the
// next letter may go on to the longer name. It is inserted when typing
// pauses (by the events' clock) or another key ends the name, and dropped
// when the next letter makes a name that begins no function.
static ExprRecord *gPendingRec;
static Str31 gPendingName;
static HandlerRec *gPendingIdle;

static void dropPending(void) {
    gPendingRec = nullptr;
    gPendingName[0] = 0;
    if (gPendingIdle) appRemoveIdleHandler(gPendingIdle);
    gPendingIdle = nullptr;
}

// Typing that went on past the waiting name without finishing a longer one
// ("DayOfYea") names no function: nothing goes in.
static void insertPending(void) {
    ExprRecord *rec = gPendingRec;
    Str31 name;
    // The name is copied first, as dropPending clears it. Dropping before performing also keeps
    // the same name from being put in twice.
    std::memcpy(name, gPendingName, sizeof name);
    dropPending();
    CalcWindow *cw = rec ? calcOf(rec) : nullptr;
    if (!cw || !EqualString(name, gTypedName, 1, 1)) return;
    bool longer = false;
    if (ControlHandle c = titledControl(cw, name, &longer)) pressControl(c);
    else calcFindFunction(rec, name);
}

static int32_t pendingIdle(intptr_t, intptr_t) {
    // 49 ticks are about 0.8 seconds. The unsigned difference stays right when the tick count
    // wraps, provided the event times come from the same clock.
    if (kitTicks() - gTypedTime >= 49) {
        GrafPtr old;
        GetPort(&old);
        // An idle handler can be called with another window's port set, so the calculator's port
        // is set for the insertion and the old one put back.
        if (CalcWindow *cw = gPendingRec ? calcOf(gPendingRec) : nullptr) SetPort(cw->object->header.window);
        insertPending();
        gTypedName[0] = 0;
        SetPort(old);
    }
    return 0;
}

// Discards a waiting name without inserting it; a null record discards it whichever calculator it
// belongs to.
void calcTypedNameForget(ExprRecord *rec) {
    if (!rec || rec == gPendingRec) dropPending();
}

// Ignores case and diacritics, unlike the comparison of function names, so "pr" finds a column
// "Price".
static bool startsWith(ConstStr255Param text, ConstStr255Param prefix) {
    if (text[0] < prefix[0]) return false;
    Str255 cut;
    memcpy(cut, text, (size_t)prefix[0] + 1);
    cut[0] = prefix[0];
    return EqualString(cut, prefix, 0, 0);
}

void calcTypedNameReset(void) {
    // A key the calculator takes ends the name: a whole one waiting goes in first.
    if (gPendingRec) insertPending();
    // With the time at 0 the next letter looks long overdue, so calcTypedName starts a new name.
    gTypedTime = 0;
}

void calcTypedName(ExprRecord *rec, int16_t ch, uint32_t when) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return;
    if (gPendingRec && gPendingRec != rec) insertPending();  // typing went on in another calculator
    // A pause of 49 ticks or a full Str31 ends the name, and the letter begins a new one.
    if (gTypedName[0] >= 31 || when - gTypedTime >= 49) {
        if (gPendingRec) insertPending();
        gTypedName[0] = 0;
    }
    gTypedName[++gTypedName[0]] = (unsigned char)ch;
    gTypedTime = when;
    bool longer = false;
    ControlHandle control = titledControl(cw, gTypedName, &longer);
    CalcNameHit hit = findName(cw, gTypedName);
    longer |= hit.longer;
    bool whole = control || hit.row >= 0;
    // The letter leaves every name: what was typed names no function, so the
    // shorter name waiting is not put in for it ("GammaQ" is not Gamma).
    if (gPendingRec && !whole && !longer) dropPending();
    // With "N" and "Normal" both known, "N" waits here. "No" returns at the next test with "N"
    // still waiting, "Normal" is performed at once in its place, and a pause after "N" alone
    // inserts "N".
    if (whole && longer) {
        gPendingRec = rec;
        std::memcpy(gPendingName, gTypedName, sizeof gPendingName);
        if (!gPendingIdle) gPendingIdle = appAddIdleHandler(0, 0, pendingIdle);
        return;
    }
    if (gPendingRec && longer) return;  // still on the way to a longer name
    if (whole) {
        dropPending();
        if (control) pressControl(control);
        else performHit(rec, cw, hit);
        gTypedTime = 0;
        return;
    }
    // Columns are tried once no function name is complete or waiting. The first match is only
    // selected; Enter inserts it.
    if (ListHandle cols = cw->lists[calcListColumns]) {
        for (int16_t row = 0; row < svListRowCount(cols); row++) {
            Str255 text;
            int16_t len = 255;
            LGetCell(text + 1, &len, Cell{row, 0}, cols);
            text[0] = (uint8_t)len;
            if (!startsWith(text, gTypedName)) continue;
            selectOnly(cols, row);
            calcSetFocus(rec, calcFocusColumns);
            return;
        }
    }
    for (int32_t i = 0; i < exprParmCount(rec, kCodeParm); i++) {
        Str255 name;
        exprParmName(rec, kCodeParm, i, name);
        if (!startsWith(name, gTypedName)) continue;
        calcSelectParameter(rec, i);
        calcSetFocus(rec, calcFocusFunctions);
        return;
    }
}

// Shows the parameters' category and selects parameter i after its entries.
void calcSelectParameter(ExprRecord *rec, int32_t i) {
    CalcWindow *cw = calcOf(rec);
    ListHandle cats = cw ? cw->lists[calcListCategories] : nullptr;
    if (!cats) return;
    for (int16_t row = 0; row < svListRowCount(cats); row++) {
        CalcCell cell;
        int16_t len = sizeof cell;
        LGetCell(&cell, &len, Cell{row, 1}, cats);
        // The parameters' row is known by its kind and code, not by its title or position.
        if (len != sizeof cell || cell.kind != calcKindEntries || (uint32_t)cell.extra != kCodeParm) continue;
        selectOnly(cats, row);
        calcListPerform(rec, cats);
        int32_t count = 0;
        if (Handle h = GetResource(kitFourCC("METH"), (int16_t)cell.value)) count = methCount(methReader(h));
        // Parameter rows follow the resource's entries: with 2 entries, parameter 1 is in row 3. A
        // resource that cannot be loaded counts 0, which agrees with loadMethNames.
        selectOnly(cw->lists[calcListFunctions], (int16_t)(count + i));
        return;
    }
}

// ---- parameters and variables

static int32_t newListEntry(ExprRecord *rec, uint32_t which, int16_t templ, Boolean valueShown) {
    gFlags |= 2;
    ExprParmEntry e = {};
    Str255 name;
    GetIndString(name, frmNameList, templ);
    // Proposes a numbered name: with two entries in the list, the new one gets 3 in place of ^X.
    pstrReplaceParamLong(name, PSTR("^X"), exprParmCount(rec, which) + 1);
    if (name[0] > 63) name[0] = 63;
    memcpy(e.name, name, (size_t)name[0] + 1);
    e.kind = 1;
    e.value.d = 0;
    // The mask removes the flag that marks Delete with the option key. Anything but item 1 ends
    // the command without reaction.
    if ((calcValueDialog(&e, 0, valueShown) & 0x7FFF) != 1) return -1;
    // A name already in use is refused with a beep, and the existing entry stays as it is.
    if (exprParmFind(rec, which, e.name) >= 0) return 1;
    int32_t i = exprParmAdd(rec, which, e.name);
    if (i < 0) return 1;
    OSErr err;
    // Text is passed by pointer and length, so its handle is locked during the call and disposed
    // afterwards whether or not the value was stored.
    if (e.kind == 2 && e.value.text) {
        HLock(e.value.text);
        err = exprParmSetValue(rec, which, i, 2, *e.value.text, (int32_t)GetHandleSize(e.value.text));
        DisposeHandle(e.value.text);
    } else err = exprParmSetValue(rec, which, i, e.kind, &e.value, 8);
    if (err) return err;
    // Performs the selected category again so that the function list is rebuilt with the new name.
    if (CalcWindow *cw = calcOf(rec)) calcListPerform(rec, cw->lists[calcListCategories]);
    return 0;
}

int32_t calcNewParameter(ExprRecord *rec) { return newListEntry(rec, kCodeParm, 108, 1); }
int32_t calcNewVariable(ExprRecord *rec) { return newListEntry(rec, kCodeVar, 129, 0); }

// The value dialog's kind pop-up (item 6) and whether Delete was clicked
// with the option key: the state of the one dialog that runs at a time.
static MenuHandle gKindMenu;
static int16_t gKindChoice;
static Boolean gDeleteAllowed, gOptionDelete;

static void drawKindPopup(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    if (gKindMenu) dlgDrawPopup(&r, gKindMenu, gKindChoice);
}

// Handles the pop-up itself and reports it as item 6, which the dialog loop takes as a reason to
// go on. Other mouse clicks are left to ModalDialog.
static Boolean valueDialogFilter(DialogPtr d, EventRecord *e, int16_t *item) {
    if (e->what == keyDown || e->what == autoKey) return dlgListKeyFilter(e, d, nullptr, item);
    if (e->what != mouseDown) return 0;
    Point p = e->where;
    SetPort(d);
    GlobalToLocal(&p);
    Rect r;
    dlgGetItemRect(d, 6, &r);
    if (PtInRect(p, &r) && gKindMenu) {
        int16_t chosen = gKindChoice;
        if (dlgPopupSelect(e->where, gKindMenu, &chosen, d, 6) && chosen != gKindChoice) {
            CheckItem(gKindMenu, gKindChoice, 0);
            gKindChoice = chosen;
            CheckItem(gKindMenu, chosen, 1);
        }
        *item = 6;
        return 1;
    }
    dlgGetItemRect(d, 3, &r);
    // Only notes the option key and returns 0, so that ModalDialog still tracks the button.
    if (PtInRect(p, &r) && gDeleteAllowed && (e->modifiers & optionKey)) gOptionDelete = 1;
    return 0;
}

static void readValue(DialogPtr d, ExprParmEntry *entry, Boolean valueShown, uint32_t kind) {
    // A value of another kind is not kept: its bytes would be read as the new kind's.
    bool replaced = valueShown || kind != entry->kind;
    // This has to run before the kind is overwritten, since the old kind tells whether the value
    // holds a handle to free.
    if (replaced && entry->kind == 2 && entry->value.text) DisposeHandle(entry->value.text);
    if (replaced) memset(&entry->value, 0, sizeof entry->value);
    entry->kind = kind;
    if (!valueShown) return;
    if (kind == 1) dlgGetNumber(d, 5, &entry->value.d);
    else if (kind == 2) {
        Str255 t;
        dlgGetText(d, 5, t);
        // The new handle belongs to the entry, and the caller has to dispose of it.
        if (PtrToHand(t + 1, &entry->value.text, t[0]) != noErr) entry->value.text = nullptr;
    }
}

// Returns 1 for accepted, 2 for cancelled or when the dialog cannot be loaded, and 3 for Delete.
// The entry is changed only on 1.
int16_t calcValueDialog(ExprParmEntry *entry, Boolean deleteAllowed, Boolean valueShown) {
    GrafPtr old;
    GetPort(&old);
    DialogPtr d = dlgGetNew(calcValueDialogId, nullptr, 0);
    if (!d) return 2;
    SetPort(d);
    dlgSetText(d, 4, entry->name);
    SelectDialogItemText(d, 4, 0, 32767);
    if (valueShown) {
        if (entry->kind == 1) dlgSetNumber(d, 5, entry->value.d, 15, 99);
        else if (entry->kind == 2 && entry->value.text) {
            Str255 t;
            pstrFromHandle(entry->value.text, t);
            dlgSetText(d, 5, t);
        }
    } else {
        dlgMakeStatic(d, 5);
        HideDialogItem(d, 5);
        HideDialogItem(d, 9);
    }
    MenuHandle inList = GetMHandle(calcKindMenuId);
    // Remembers whether the menu was already in the menu list; only a menu inserted by this call
    // is removed and disposed of at the end.
    bool listed = inList != nullptr;
    gKindMenu = listed ? inList : GetMenu(calcKindMenuId);
    if (gKindMenu && !listed) InsertMenu(gKindMenu, -1);
    gKindChoice = (int16_t)(entry->kind >= 1 && entry->kind <= 3 ? entry->kind : 1);
    if (gKindMenu) {
        // Sets all three marks, since a menu that was already listed may still carry one from an
        // earlier use.
        for (int16_t i = 1; i <= 3; i++) CheckItem(gKindMenu, i, i == gKindChoice);
    }
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, 6, &t, &h, &r);
    // The drawing procedure and the caption must be in place before the window is shown and its
    // items are drawn.
    SetDialogItem(d, 6, userItem, (Handle)(void *)drawKindPopup, &r);
    gDeleteAllowed = deleteAllowed;
    gOptionDelete = 0;
    dlgEnableItemIf(d, 3, deleteAllowed);
    Str255 caption;
    GetIndString(caption, frmNameList, valueShown ? 130 : 131);
    ParamText(caption, PSTR(""), PSTR(""), PSTR(""));
    ShowWindo(d);
    int16_t hit = 0;
    do ModalDialog(valueDialogFilter, &hit);
    while (hit < 1 || hit > 3);
    if (hit == 1) {
        Str255 name;
        dlgGetText(d, 4, name);
        if (name[0] > 63) name[0] = 63;
        memcpy(entry->name, name, (size_t)name[0] + 1);
        readValue(d, entry, valueShown, (uint32_t)gKindChoice);
    }
    if (gKindMenu && !listed) {
        DeleteMenu(calcKindMenuId);
        DisposeMenu(gKindMenu);
    }
    // Cleared so that drawKindPopup and the filter cannot use a menu that may just have been
    // disposed of.
    gKindMenu = nullptr;
    DisposeDialog(d);
    SetPort(old);
    // Delete with the option key returns 3 | 0x8000, which is negative as an int16_t, so callers
    // mask with 0x7FFF to get the item number.
    return (int16_t)(hit == 3 && gOptionDelete ? hit | 0x8000 : hit);
}
