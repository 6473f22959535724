// The response surface dialog: the catalogue's Box-Behnken and central
// composite designs for a number of factors, the axial distance, and the
// generators behind Make Table.
#include <cmath>

#include "doe/designs.h"
#include "doe/dlgutil.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/lists.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "shell/help.h"
#include "shell/winobj.h"

// Runs the dialog that picks a response surface design and has it made. The factor count typed in
// item 2 filters the catalogue into a list, whose rows lead back to entries through the record's
// index array. A selected row and the radio choice give the axial distance, and Make Table hands
// the entry's numbers to one of the two generators. Every event goes through doeSurfaceItem, which
// ends by setting the controls to match the record. The catalogue is read again from its resource
// at each use, into one shared array.
enum : int32_t { doeListRoom = 30 };

// base has to stay first, because the window code hands out a WinDlgRecord pointer that is cast to
// this type. choice runs from 1 to 4 for radio items 6 to 9, where 4 means a typed distance; axial
// keeps the last usable distance.
struct DoeSurfaceRecord {
    WinDlgRecord base;
    int32_t listed;
    ListHandle list;
    int32_t rows;
    // Catalogue entry behind each list row. The list skips entries for other factor counts, so a
    // row number is not a catalogue index.
    int32_t index[doeListRoom];
    int32_t choice;
    double axial;
};

// Overwritten by each doeSurfaceCatalogue call, so pointers and references into it are views of
// shared storage, not copies. Its size matches the limit of 256 applied there.
static DoeSurfaceEntry doeRS[256];
static DialogPtr doeSurfaceRef = nullptr;
static const int16_t doeSurfaceTabs[] = {6, 60, 120, 192, 32767};

static int32_t doeBE16(const unsigned char *p) { return p[0] << 8 | p[1]; }

// The resource is a two-byte count followed by 18-byte entries, with the high byte first in
// two-byte numbers. When the resource is absent the result is null and the count 0.
DoeSurfaceEntry *doeSurfaceCatalogue(int32_t *count) {
    *count = 0;
    Handle h = GetResource(kitFourCC("VXrs"), 1001);
    if (!h) return nullptr;
    int32_t size = GetHandleSize(h);
    const unsigned char *p = (const unsigned char *)*h;
    int32_t n = size >= 2 ? doeBE16(p) : 0;
    // A catalogue longer than its resource, or than the room, is cut short.
    if (n > (size - 2) / 18) n = (size - 2) / 18;
    if (n > 256) n = 256;
    for (int32_t i = 0; i < n; i++) {
        const unsigned char *e = p + 2 + 18 * i;
        DoeSurfaceEntry &x = doeRS[i];
        // A block count of 0 is read as 1, since later code divides N by it.
        x.k = doeBE16(e), x.N = doeBE16(e + 2), x.blocks = e[4] ? e[4] : 1, x.centres = e[5];
        x.F = doeBE16(e + 6), x.axialCentres = e[8], x.factorialCentres = e[9];
        x.bibdBlocks = e[10], x.bibdSize = e[11];
        // At most 5 characters fit: the name starts at byte 13 and byte 17 is the last of an
        // entry.
        int32_t len = e[12] > 5 ? 5 : e[12];
        x.name[0] = (unsigned char)len;
        for (int32_t j = 0; j < len; j++) x.name[j + 1] = e[13 + j];
    }
    *count = n;
    return doeRS;
}

DialogPtr doeSurfaceDialog(void) { return doeSurfaceRef; }

static DoeSurfaceRecord *doeSR(DialogPtr d) { return (DoeSurfaceRecord *)doeDialogRecord(d); }

static bool doeIsBBD(const DoeSurfaceEntry &e) { return !pstrCompare(e.name, PSTR("BBD")); }

// While designs are listed, Make Table (item 4) is the default button and needs a selected row;
// otherwise item 1, which fills the list, takes over. The distance field is open only for choice
// 4.
static void doeSurfaceEnable(DialogPtr d) {
    DoeSurfaceRecord *r = doeSR(d);
    bool listed = r->rows > 0;
    dlgShowItemIf(d, 3, listed);
    dlgEnableItemIf(d, 1, !listed);
    dlgEnableItemIf(d, 4, listed && doeListSelected(r->list) >= 0);
    dlgSetRadioRange(d, 6, 4, (int16_t)r->choice);
    dlgEnableItemIf(d, 11, r->choice == 4);
    dlgMoveDefaultOutline(d, listed ? 4 : 1, 20);
}

static int32_t doeSurfaceList(DoeSurfaceRecord *r) {
    int32_t count = 0;
    DoeSurfaceEntry *cat = doeSurfaceCatalogue(&count);
    doeListClear(r->list);
    r->rows = 0;
    for (int32_t i = 0; i < count && r->rows < doeListRoom; i++) {
        const DoeSurfaceEntry &e = cat[i];
        if (e.k != r->listed) continue;
        Str255 line;
        line[0] = 0;
        pstrAppend(line, PSTR("\t"));
        pstrAppendLong(line, e.N);
        pstrAppend(line, PSTR("\t"));
        // Runs per block, left blank for an unblocked design: 30 runs in 3 blocks show 10.
        if (e.N / e.blocks != e.N) pstrAppendLong(line, e.N / e.blocks);
        pstrAppend(line, PSTR("\t"));
        // Box-Behnken entries store centre points per block and the others store the total, so 1
        // in each of 3 blocks is shown as 3.
        pstrAppendLong(line, doeIsBBD(e) ? e.centres * e.blocks : e.centres);
        pstrAppend(line, PSTR("\t"));
        if (!pstrCompare(e.name, PSTR("CCD-U")))
            pstrAppend(line, doeString(36));
        else if (!pstrCompare(e.name, PSTR("CCD-O")))
            pstrAppend(line, doeString(37));
        else if (doeIsBBD(e))
            pstrAppend(line, doeString(38));
        else
            pstrAppend(line, e.name);
        doeListAdd(r->list, line);
        r->index[r->rows++] = i;
    }
    return r->rows;
}

static void doeSurfaceUpdateAxial(DialogPtr d) {
    DoeSurfaceRecord *r = doeSR(d);
    int32_t row = doeListSelected(r->list), count = 0;
    DoeSurfaceEntry *cat = doeSurfaceCatalogue(&count);
    if (row < 0 || row >= r->rows || !cat) return;
    const DoeSurfaceEntry &e = cat[r->index[row]];
    if (doeIsBBD(e)) return;
    double a = doeAxialValue(r->choice, e.k, e.F, e.factorialCentres, e.blocks, e.axialCentres, e.centres, e.N);
    // Choice 4 gets 0 from doeAxialValue and so leaves the typed value alone; NaN from an
    // impossible root is dropped here too.
    if (a > 0 && std::isfinite(a)) {
        r->axial = a;
        dlgSetNumber(d, 11, a, 6, 99);
    }
}

static void doeSurfaceMake(DialogPtr d) {
    DoeSurfaceRecord *r = doeSR(d);
    int32_t row = doeListSelected(r->list), count = 0;
    DoeSurfaceEntry *cat = doeSurfaceCatalogue(&count);
    if (row < 0 || row >= r->rows || !cat) {
        alertMessage(doeString(35));
        return;
    }
    // Brings the distance in line with the selected row and choice before it is used.
    doeSurfaceUpdateAxial(d);
    Boolean inscribed = dlgGetValue(d, 10), randomise = dlgGetValue(d, 21), model = dlgGetValue(d, 22);
    if (r->choice == 4) {
        double a = numMissingValue();
        dlgGetNumber(d, 11, &a);
        // Text that is not a number, or 0 when inscribed (it divides), keeps
        // the value before.
        if (!numIsMissing(a) && std::isfinite(a) && !(inscribed && a == 0)) r->axial = a;
        dlgSetNumber(d, 11, r->axial, 6, 99);
    }
    const DoeSurfaceEntry &e = cat[r->index[row]];
    doeFactorsInit();
    doeFactorsCheckRanges(e.k);
    if (doeIsBBD(e))
        doeBoxBehnken(e.k, e.blocks, e.N, e.centres, e.bibdSize, e.bibdBlocks, randomise, model);
    else
        doeCentralComposite(e.k, e.F, e.factorialCentres, e.blocks, e.axialCentres, e.centres, e.N, inscribed,
                            r->axial, randomise, model);
}

static void doeSurfaceScroll(DoeSurfaceRecord *r, int16_t rows) {
    if (r->list) LScroll(0, rows, r->list);
}

void doeSurfaceItem(WinObject *o, EventRecord *e, int16_t ch) {
    if (!o || !o->window || !doeSR(o->window)) return;
    DialogPtr d = o->window;
    DoeSurfaceRecord *r = doeSR(d);
    int32_t item = ((WinDlgObject *)o)->itemHit;
    if (!e) {
        dlgEditCommand(o, (int16_t)item);
        return;
    }
    if (e->what == keyDown || e->what == autoKey) {
        if (ch == 13 || ch == 3) {
            // Return and Enter act as whichever button is the default at the moment.
            item = r->rows > 0 ? 4 : 1;
        } else if (ch == 1 || ch == 4 || ch == 11 || ch == 12) {
            // 100 rows is more than the list can hold, so those two keys reach its ends; the other
            // two move 5 rows.
            doeSurfaceScroll(r, ch == 1 ? -100 : ch == 4 ? 100 : ch == 11 ? -5 : 5);
            doeTrimReturn(d, 2);
            return;
        }
        if (ch == 13 || ch == 3) doeTrimReturn(d, 2);
    }
    switch (item) {
        case 1: {
            // Unreadable text comes back as -1 and meets the same alert as a number outside 1 to
            // 8.
            int32_t k = doeReadInteger(d, 2, -1);
            if (k >= 1 && k <= 8) {
                r->listed = k;
                doeSurfaceList(r);
            } else {
                alertMessage(doeString(34));
            }
            break;
        }
        case 2:
            // Once the typed count differs from the listed one, the list is emptied, so a design
            // for the old count cannot be made by mistake.
            if (r->rows > 0 && doeReadInteger(d, 2, -1) != r->listed) {
                doeListClear(r->list);
                r->rows = 0;
            }
            break;
        case 3: {
            Point p = e->where;
            GlobalToLocal(&p);
            // LClick reports a double click, which makes the table at once. The distance is
            // updated first because the click may have changed the row.
            Boolean twice = r->list && e->what == mouseDown ? LClick(p, e->modifiers, r->list) : 0;
            doeSurfaceUpdateAxial(d);
            if (twice) doeSurfaceMake(d);
            break;
        }
        case 4: doeSurfaceMake(d); break;
        case 5: helpOpenTopic(8650); break;
        case 6:
        case 7:
        case 8:
            r->choice = item - 5;
            doeSurfaceUpdateAxial(d);
            break;
        // The field keeps the last distance as a starting point for typing.
        case 9: r->choice = 4; break;
        case 10:
        case 21:
        case 22: dlgToggleCheck(d, (int16_t)item); break;
        default: break;
    }
    // The record is looked up afresh, so the controls are left alone if the dialog no longer has
    // one after the action.
    if (doeSR(d)) doeSurfaceEnable(d);
}

static void doeSurfaceDrawList(DialogPtr d, int16_t item) {
    DoeSurfaceRecord *r = doeSR(d);
    if (r && r->rows > 0) doeListDraw(d, item, r->list);
}

static void doeSurfaceActivate(WinObject *, EventRecord *) {}

// Clearing the list pointer keeps a second call from disposing of it again.
static int32_t doeSurfaceClose(WindowPtr d, int16_t) {
    DoeSurfaceRecord *r = doeSR(d);
    if (r && r->list) svListDispose(r->list), r->list = nullptr;
    if (d == doeSurfaceRef) doeSurfaceRef = nullptr;
    return 1;
}

int32_t doeSurfaceOpen(void) {
    int32_t count = 0;
    if (!doeSurfaceCatalogue(&count)) return 1;
    WinDlgRecord *w = winDlgNew(1131, 0, (int32_t)sizeof(DoeSurfaceRecord), doeSurfaceItem, doeSurfaceActivate,
                                doeSurfaceClose, nullptr, nullptr);
    if (!w) return 1;
    DialogPtr d = w->object->window;
    DoeSurfaceRecord *r = (DoeSurfaceRecord *)w;
    dlgMoveDefaultOutline(d, 1, 20);
    r->list = doeListNew(d, 3, doeSurfaceTabs);
    if (!r->list) return 2;
    dlgSetItemProc(d, 3, doeSurfaceDrawList);
    // -1 marks that nothing has been listed yet. These fields must be set before doeSurfaceEnable
    // reads them and before the window is shown.
    r->rows = -1, r->choice = 1, r->listed = -1, r->axial = 1;
    doeSurfaceEnable(d);
    doeSurfaceRef = d;
    ShowWindow(d);
    dlgSelectText(d, 2, nullptr);
    return 0;
}
