// Helpers of the design families' modeless dialogs.
#include "doe/dlgutil.h"

#include "foundation/dialogs.h"
#include "foundation/lists.h"
#include "kit/window.h"

// Wraps dialog fields and one-column lists so that missing lists, empty selections and unreadable
// numbers come back as plain values the caller can test.
int32_t doeReadInteger(DialogPtr d, int16_t item, int32_t bad) {
    int32_t v = bad;
    // Text that is not an integer leaves the value unset: it counts as bad.
    if (!dlgGetInteger(d, item, &v)) return bad;
    return v;
}

void doeTrimReturn(DialogPtr d, int16_t item) {
    Str255 t;
    dlgGetText(d, item, t);
    // In a Pascal string t[t[0]] is the last character; the length is tested first because an
    // empty text has none.
    if (t[0] && (t[t[0]] == 13 || t[t[0]] == 10 || t[t[0]] == 3)) {
        t[0]--;
        dlgSetText(d, item, t);
    }
    dlgSelectText(d, item, nullptr);
}

ListHandle doeListNew(DialogPtr d, int16_t item, const int16_t *tabStops) {
    ListHandle l = svListNewInDialog(d, item, 0, nullptr);
    if (l) svListSetUserHandle(l, (void *)tabStops);
    return l;
}

void doeListAdd(ListHandle l, ConstStr255Param line) {
    // The bottom of the data bounds is one past the last row, so the line is appended.
    int16_t row = LAddRow(1, (*l)->dataBounds.bottom, l);
    Cell c = {row, 0};
    LSetCell(line + 1, line[0], c, l);
}

int32_t doeListSelected(ListHandle l) {
    Cell c = {0, 0};
    // The search starts at row 0, so the first selected row wins.
    return l && LGetSelect(1, &c, l) ? c.v : -1;
}

void doeListClear(ListHandle l) {
    // A count of 0 makes LDelRow delete all rows.
    if (l) LDelRow(0, 0, l);
}

void doeListDraw(DialogPtr d, int16_t item, ListHandle l) {
    if (l) LUpdate(d->visRgn, l);
    dlgFrameItem(d, item);
}

void *doeDialogRecord(WindowPtr d) { return d ? (void *)GetWRefCon(d) : nullptr; }
