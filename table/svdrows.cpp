// The Rows menu's dialogs of a data table window: Add Rows (also run
// without its dialog for a given count), Move Rows and Select Where.
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/lists.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/menu.h"
#include "kit/script.h"
#include "kit/sound.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// A whole number typed into an item (blanks around it allowed).
static Boolean wholeNumber(DialogPtr d, int16_t item, int32_t *out) {
    Str255 s;
    dlgGetText(d, item, s);
    pstrTrim(s);
    // At most ten characters are accepted after trimming. An empty item fails too, and the
    // caller's number stays untouched on failure.
    if (s[0] == 0 || s[0] > 10) return 0;
    double x = 0;
    // Comparing with the truncated value refuses fractions: 2.5 becomes 2 and differs. The range
    // test catches ten-digit numbers such as 2147483648 that don't fit the result.
    if (numParseText(s + 1, s[0], &x) != 1 || x != (double)(int64_t)x || x < -2147483647.0 || x > 2147483647.0)
        return 0;
    *out = (int32_t)x;
    return 1;
}

static void setTitle(DialogPtr d, int16_t index) {
    Str255 s;
    pstrGetIndStringMax(s, 256, 141, index);
    // An empty string from the list leaves the window's present title.
    if (s[0]) SetWTitle(d, s);
}

// ---- Add Rows -----------------------------------------------------------------------

enum { arCount = 5, arAfterRow = 6, arStart = 7, arEnd = 8, arAfter = 9, arTable = 11 };

// Proposes a place from the current cell. Rows count from 0 in the view and from 1 in the dialog:
// current row 4 of 10 gives "after row 5", while the last row, 9, gives the end. With only a
// current column the start is proposed.
static int16_t addRowsStart(SvdView *v, int32_t rows, int32_t *n) {
    *n = 0;
    if (v->curRow >= 0) {
        if (v->curRow + 1 < rows) {
            *n = v->curRow + 1;
            return arAfter;
        }
        return arEnd;
    }
    return v->curCol < 0 ? arEnd : arStart;
}

// The count and position chosen, or false when cancelled.
static Boolean addRowsDialog(SvdView *v, int32_t *count, int32_t *position) {
    SmdTable *t = v->table;
    int32_t rows = smdGetRowCount(t);
    DlgState st = {};
    DialogPtr d = dlgOpenModal(144, 0, &st);
    if (!d) return 0;
    setTitle(d, 13);
    dlgSetText(d, arTable, smdGetNameC(t));
    dlgSetInteger(d, arCount, 1);
    int32_t n = 0;
    int16_t choice = addRowsStart(v, rows, &n);
    if (n > 0) dlgSetInteger(d, arAfterRow, n);
    // An empty table has just one place for new rows, so the position items are hidden and the end
    // is chosen, which becomes -1.
    if (rows == 0) {
        for (int16_t i = arAfterRow; i <= arAfter; ++i) HideDialogItem(d, i);
        choice = arEnd;
    }
    dlgRadioGroup(d, arStart, arStart + 2, choice);
    dlgFocusText(d, arCount, 0);
    ShowWindow(d);
    Boolean ok = 0;
    for (;;) {
        int16_t item = dlgModalStep(d, &st);
        if (item == 2) break;
        // Touching the row number item also picks its radio button, so a typed number takes effect
        // without a second click.
        if (item == arAfterRow) choice = arAfter;
        else if (item >= arStart && item <= arAfter) choice = item;
        if (item >= arAfterRow && item <= arAfter) {
            dlgRadioGroup(d, arStart, arStart + 2, choice);
            continue;
        }
        if (item != 1) continue;
        int32_t c = 0, after = 0;
        // Zero passes here and closes the dialog; svdAddRows then stops without inserting.
        if (!wholeNumber(d, arCount, &c) || c < 0) {
            SysBeep(1);
            dlgSelectText(d, arCount, nullptr);
            continue;
        }
        // The row number is read only if its button is chosen. A one-based row number is also the
        // zero-based index of the row after it: with 10 rows, 5 inserts at index 5, and 10 or more
        // becomes -1, the end.
        if (choice == arAfter && !wholeNumber(d, arAfterRow, &after)) {
            SysBeep(1);
            dlgSelectText(d, arAfterRow, nullptr);
            continue;
        }
        *count = c;
        *position = choice == arStart ? 0 : choice == arEnd ? -1 : after < rows ? after : -1;
        ok = 1;
        break;
    }
    dlgCloseModal(d, &st);
    return ok;
}

// Returns 1 only when rows were inserted. A count of zero or less asks for the dialog, which then
// replaces both the count and the position.
int32_t svdAddRows(WinObject *o, SvdView *v, int32_t count, int32_t position) {
    if (!o || !v) return 0;
    SmdTable *t = v->table;
    if (!(smdRowEditRights(t) & 1)) {
        SysBeep(1);
        return 0;
    }
    if (count <= 0 && !addRowsDialog(v, &count, &position)) return 0;
    if (count <= 0) return 0;
    // An open edit must end before row numbers shift under it; if it refuses to end, no rows are
    // added.
    if (!svdEndEdit(v)) return 0;
    if (!smdInsertRows(t, count, position)) {
        sbSetText(PSTR("Ready"));
        return 0;
    }
    // The undo state is dropped only after a successful insertion, so a refused one leaves it
    // usable.
    svdClearUndo(v);
    return 1;
}

// The position -1 appends at the end. A count of zero or less opens the dialog instead, where the
// user picks the place.
void svdAddRowsCommand(WinObject *o, SvdView *v, int32_t count) { svdAddRows(o, v, count, -1); }

// ---- Move Rows ----------------------------------------------------------------------

enum { mrAfterRow = 5, mrStart = 6, mrEnd = 7, mrAfter = 8, mrTable = 9 };

// Returns 0 after a move, the unchanged undoCode when nothing moved, and 32767 without a window or
// view.
int32_t svdMoveRowsDialog(WinObject *o, SvdView *v) {
    if (!o || !v) return 32767;
    SmdTable *t = v->table;
    if (smdGetSelCount(t) == 0) {
        SysBeep(1);
        return v->undoCode;
    }
    if (!svdEndEdit(v)) return v->undoCode;
    DlgState st = {};
    DialogPtr d = dlgOpenModal(173, 0, &st);
    if (!d) return v->undoCode;
    setTitle(d, 14);
    dlgSetText(d, mrTable, smdGetNameC(t));
    int16_t choice = mrEnd;
    dlgRadioGroup(d, mrStart, mrStart + 2, choice);
    ShowWindow(d);
    // Here -2 stands for cancelled, since 0 and -1 are real positions, the start and the end.
    int32_t position = -2;
    for (;;) {
        int16_t item = dlgModalStep(d, &st);
        if (item == 2) break;
        if (item == mrAfterRow) choice = mrAfter;
        else if (item >= mrStart && item <= mrAfter) choice = item;
        if (item >= mrAfterRow && item <= mrAfter) {
            dlgRadioGroup(d, mrStart, mrStart + 2, choice);
            continue;
        }
        if (item != 1) continue;
        if (choice == mrStart) position = 0;
        else if (choice == mrEnd) position = -1;
        else {
            int32_t n = 0;
            if (!wholeNumber(d, mrAfterRow, &n)) {
                position = -1;  // an empty or non-numeric row means the end
            } else if (n < 0 || n > smdGetRowCount(t)) {
                SysBeep(1);
                continue;
            } else if (n >= 1 && (smdGetRowStates(t)[n - 1] & rsSelected)) {
                alertIndString(15837, 7);
                continue;
            } else {
                position = n;
            }
        }
        break;
    }
    dlgCloseModal(d, &st);
    if (position == -2) return v->undoCode;
    // The dialog had its own port, so the table's window is made current again before the move
    // sends its changes.
    SetPort(o->window);
    if (!smdMoveSelectedRows(t, position)) return v->undoCode;
    svdClearUndo(v);
    return 0;
}

// ---- Select Where -------------------------------------------------------------------------

// The column list of the table's modal dialogs (Select Where, Add Columns;
// one is open at a time): the dialog's updates draw it, with its frame.
static ListHandle gDialogColumns;

static void drawDialogColumns(DialogPtr d, int16_t) {
    ListHandle l = gDialogColumns;
    // The list is shared by several dialogs, so it is drawn only if its port is the dialog being
    // updated.
    if (!l || (*l)->port != (GrafPtr)d) return;
    LUpdate(((WindowPeek)d)->port.visRgn, l);
    Rect frame = (*l)->rView;
    // The list's view rectangle leaves out its scroll bar. The frame is widened by the bar and
    // then pushed out a pixel so that it surrounds both.
    if ((*l)->vScroll) frame.right = (int16_t)(frame.right + hostScrollBarWidth);
    InsetRect(&frame, -1, -1);
    FrameRect(&frame);
}

ListHandle svdDialogColumnList(DialogPtr d, SmdTable *t, int16_t item) {
    ListHandle l = svListNewColumnItem(d, t, item, 0, drawDialogColumns);
    gDialogColumns = l;
    return l;
}

void svdDialogColumnListDispose(ListHandle l) {
    // The shared pointer is cleared before the list is disposed of, so a later update can't draw a
    // dead list.
    if (l == gDialogColumns) gDialogColumns = nullptr;
    svListDispose(l);
}

enum { swList = 4, swCompare = 5, swValue = 6, swCase = 7, swRestrict = 8 };

// What the dialog remembers between uses.
static struct {
    // Holds the chosen item number of the comparison menu, which counts from 1, and is also the
    // cmp that rowMatches switches on.
    int16_t compare = 1;
    Boolean matchCase, restrict;
    Str255 value;
} gWhere;

static int32_t compareTexts(ConstStr255Param a, ConstStr255Param b, Boolean caseSens) {
    // The sign gives the order: negative, zero or positive as a sorts before, with or after b. The
    // last argument, 0, makes accents not count.
    return RelString(a, b, caseSens, 0);
}

static Boolean containsText(ConstStr255Param cell, ConstStr255Param value, Boolean caseSens) {
    Str255 scratch;
    pstrCopy(cell, scratch);
    // The result is a position, so 0 is a match at the very start and only a negative one means
    // not found.
    return pstrFindText(scratch, value, caseSens) >= 0;
}

// Whether the cell of the row passes the comparison.
static Boolean rowMatches(SmdTable *t, SmdVar *col, int32_t row, int16_t cmp, double x, ConstStr255Param value,
                          Boolean caseSens) {
    if (smdVarType(col) == smdCharacter) {
        Str255 s;
        smdVarValue(t, col, row, s);
        // Comparisons 1 to 6 use the text order; 7 is contains and the default is its opposite,
        // which need no order.
        int32_t r = cmp <= 6 ? compareTexts(s, value, caseSens) : 0;
        switch (cmp) {
            case 1: return r == 0;
            case 2: return r != 0;
            case 3: return r > 0;
            case 4: return r >= 0;
            case 5: return r < 0;
            case 6: return r <= 0;
            case 7: return containsText(s, value, caseSens);
            default: return !containsText(s, value, caseSens);
        }
    }
    double y = 0;
    smdVarValue(t, col, row, &y);
    Boolean ym = numIsMissing(y), xm = numIsMissing(x);
    // Two missing values count as equal, and a missing one differs from any number. The remaining
    // comparisons reject a missing cell, "does not contain" included.
    if (cmp == 1) return (ym && xm) || (!ym && !xm && y == x);
    if (cmp == 2) return ym != xm || (!ym && y != x);
    if (ym) return 0;
    // Numbers are searched in their formatted text, not their full value: 3.14159 formatted with
    // two decimals contains "14" but not "159". This comes before the test of x, as the typed text
    // need not be a number here.
    if (cmp >= 7) {
        Str255 s;
        numFormatDouble(s, y, smdVarFieldWidth(col), smdVarDecimals(col));
        pstrTrim(s);
        Boolean has = containsText(s, value, caseSens);
        return cmp == 7 ? has : !has;
    }
    if (xm) return 0;
    switch (cmp) {
        case 3: return y > x;
        case 4: return y >= x;
        case 5: return y < x;
        default: return y <= x;
    }
}

// Selects the matching rows through one collector; 0 when it cannot be made.
static int32_t selectMatching(SmdTable *t, SmdVar *col) {
    int32_t rows = smdGetRowCount(t);
    // The collector is made with a quarter of the row count and at least 1: 200 rows give 50, 3
    // rows give 1.
    RowStateCollect *c = rowStateCollectNew(t, rows / 4 > 0 ? rows / 4 : 1);
    if (!c) return 0;
    double x = smdVarType(col) == smdCharacter ? 0 : numFromText(gWhere.value + 1, gWhere.value[0]);
    uint16_t *states = smdGetRowStates(t);
    int32_t matched = 0;
    for (int32_t r = 0; r < rows; ++r) {
        uint16_t w = states ? states[r] : 0;
        // When restricted, rows outside the selection are left alone and selected rows that fail
        // are deselected, so the search narrows the selection.
        if (gWhere.restrict && !(w & rsSelected)) continue;
        Boolean m = rowMatches(t, col, r, gWhere.compare, x, gWhere.value, gWhere.matchCase);
        // Only the selected bit changes; the row's other state bits are carried over into the new
        // word.
        uint16_t want = m ? uint16_t(w | rsSelected) : uint16_t(w & ~rsSelected);
        if (m) matched++;
        if (gWhere.restrict && m) continue;
        // Only rows whose word changes are collected. If one can't be added, the collector is
        // freed without being ended and 0 is returned.
        if (want != w && !rowStateCollectAdd(c, r, want)) {
            rowStateCollectFree(c);
            return 0;
        }
    }
    rowStateCollectEnd(c);
    if (!matched) SysBeep(1);
    return 1;
}

int32_t svdSelectWhere(WinObject *o, SvdView *v) {
    if (!o || !v) return 0;
    SmdTable *t = v->table;
    if (smdGetColCount(t) == 0) return 0;
    ParamText(smdGetNameC(t), PSTR(""), PSTR(""), PSTR(""));
    DlgState st = {};
    DialogPtr d = dlgOpenModal(2945, 0, &st);
    if (!d) return 0;
    ListHandle list = svdDialogColumnList(d, t, swList);
    MenuHandle menu = GetMenuHandle(142);
    Boolean inserted = 0;
    // The menu is inserted only if it wasn't installed already, and the flag makes sure that only
    // such a menu is deleted afterwards. The -1 keeps it out of the menu bar, as pop-up menus
    // need.
    if (!menu && (menu = GetMenu(142)) != nullptr) {
        InsertMenu(menu, -1);
        inserted = 1;
    }
    // The first marked column is preselected in the list, so the dialog starts from what the user
    // marked in the table.
    SmdVar *marked = svdFirstMarkedVar(v);
    int16_t startRow = -1;
    for (int16_t r = 0; list && marked && r < svListRowCount(list); ++r)
        if (svListRowColumn(list, r) == marked) startRow = r;
    if (startRow >= 0) svListSelectOnly(list, Cell{startRow, 0});
    Str255 item;
    if (menu) {
        GetMenuItemText(menu, gWhere.compare, item);
        dlgSetControlTitle(d, swCompare, item);
    }
    dlgSetText(d, swValue, gWhere.value);
    dlgSetValue(d, swCase, gWhere.matchCase);
    dlgSetValue(d, swRestrict, gWhere.restrict);
    dlgFocusText(d, swValue, 0);
    ShowWindow(d);
    SmdVar *chosen = nullptr;
    for (;;) {
        // Rechecked before each step, so the button follows the list: without a selected column it
        // can't be pressed.
        dlgEnableItemIf(d, 1, list && svListSelectedCount(list) > 0);
        int16_t hit = dlgModalStep(d, &st);
        if (hit == 2) break;
        if (hit == swList && list) {
            Point p;
            GetMouse(&p);
            svListClick(list, &p, 0);
            continue;
        }
        if (hit == swCompare && menu) {
            Point p;
            GetMouse(&p);
            // The pop-up works on a copy, so closing it without a choice keeps the present
            // comparison and title.
            int16_t sel = gWhere.compare;
            if (dlgPopupSelect(p, menu, &sel, d, -swCompare)) {
                gWhere.compare = sel;
                GetMenuItemText(menu, sel, item);
                dlgSetControlTitle(d, swCompare, item);
            }
            continue;
        }
        if (hit == swCase || hit == swRestrict) {
            dlgToggleCheck(d, hit);
            continue;
        }
        if (hit != 1 || !list || svListSelectedCount(list) == 0) continue;
        // The column is fetched while the list still exists, since the list is disposed of right
        // after the loop.
        chosen = svListRowColumn(list, svListNextSelected(list, -1, nullptr, nullptr));
        dlgGetText(d, swValue, gWhere.value);
        gWhere.matchCase = dlgGetValue(d, swCase) != 0;
        gWhere.restrict = dlgGetValue(d, swRestrict) != 0;
        break;
    }
    if (list) svdDialogColumnListDispose(list);
    if (inserted) DeleteMenu(142);
    dlgCloseModal(d, &st);
    // Cancelling is not a failure: no column was chosen, the selection stays as it was and 1 is
    // returned.
    if (!chosen) return 1;
    SetPort(o->window);
    // If columns were marked, the mark moves to the one searched. Without a mark beforehand none
    // is added, and a chosen column that isn't shown gets none.
    if (marked && chosen != marked) {
        svdClearColumnMarks(v, 0);
        int32_t i = svdColumnIndex(v, chosen);
        if (i >= 0) svdToggleColumnMark(v, i);
        svdCountMarkedColumns(v);
    }
    return selectMatching(t, chosen);
}
