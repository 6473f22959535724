// The CUSUM chart block: the shared chart frame with the decision line of
// a one-sided chart or the V-mask of a two-sided one, the hand tool that
// moves the mask's anchor, the chart's option menu, and the parameter table
// with its run-length pop-up.
#include <cmath>

#include "display/services.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "quality/control/shw.h"
#include "quality/cusum/cusum.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/layers.h"
#include "shell/menus.h"
#include "table/smdata.h"

static bool isMissing(double x) { return numIsMissing(x); }
static const unsigned char kEmpty[1] = {0};

// Item numbers count from 1, as in the string list that allocate reads, while the array starts at
// 0: item 23 is texts[22].
static const unsigned char *text(CusumFamily *f, int32_t item) { return f->texts[item - 1]; }

// An axis may run downward, with a negative width, so its ends are put in order first: an origin
// of 10 and a width of -15 give the range -5 to 10. A missing value is out of range.
static bool inYRange(const ShwChart *c, double y) {
    double lo = c->valueAxis.orig, hi = c->valueAxis.orig + c->valueAxis.width;
    if (lo > hi) std::swap(lo, hi);
    return !isMissing(y) && y >= lo && y <= hi;
}

// ---- drawing on the plot ---------------------------------------------------------------------

void cusumDrawHLine(const Rect *f, ShwRecord *r, ShwChart *c) {
    CusumProcess *p = cusumProcessOfChart(r, c);
    // A decision line off the axis is left out, not pulled to the edge, where it would read as a
    // different h.
    if (!p || !(c->flags & shwCentreLine) || !inYRange(c, p->hUsed)) return;
    clrSetFore(c->colours[1]);
    int16_t y = frameValueToV(f, p->hUsed, &c->valueAxis);
    MoveT(f->left, y);
    LineT(f->right, y);
    clrSetForeDefault();
}

// Clips one end, then the other against the end already clipped. A result of 2 or more from either
// step means no arm is drawn. The points come by value, so the caller's own stay as they were.
static void drawArm(const Rect *f, Point a, Point b) {
    if (drawClipSegment(&a, b, f) >= 2 || drawClipSegment(&b, a, f) >= 2) return;
    MoveT(a.h, a.v);
    LineT(b.h, b.v);
}

// Draws the mask backward from the anchor: its half-width is h at the anchor and grows by k for
// each subgroup before it. With S = 2, h = 5, k = 0.5 and the anchor at subgroup 10, the arms
// leave the anchor at -3 and 7 and reach subgroup 0, where the half-width is 10, at -8 and 12.
void cusumDrawVMask(ShwRecord *r, ShwChart *c, int32_t anchor, uint32_t flags, const Rect *f) {
    CusumProcess *p = cusumProcessOfChart(r, c);
    int32_t cells = r->cellCount;
    if (!p || cells < 1 || !p->stats) return;
    // A negative anchor, or one left past the end after the subgroups shrank, stands for the last
    // subgroup. The chart's own selLine is not rewritten, so an anchor of -1 follows the last
    // subgroup as data are added.
    int32_t a = anchor < 0 || anchor >= cells ? cells - 1 : anchor;
    // The statistics lie in threes per subgroup: mean, deviation, cumulative sum. Offset 2 is the
    // sum.
    double S = p->stats[size_t(a) * 3 + 2], h = p->hUsed, k = p->kUsed;
    if (isMissing(S) || isMissing(h) || isMissing(k)) return;
    // Only the horizontal parts are used. The heights come from v(), which can also place the
    // arms' ends beyond the axis for drawArm to clip.
    int16_t x0 = shwCellPoint(r, c, f, S, 0).h, xa = shwCellPoint(r, c, f, S, a).h;
    auto v = [&](double y) { return frameValueToV(f, y, &c->valueAxis); };
    if ((flags & shwCentreLine) && inYRange(c, S)) {
        clrSetFore(c->colours[1]);
        MoveT(x0, v(S));
        LineT(xa, v(S));
    }
    if (flags & cusumVMaskShown) {
        clrSetFore(c->colours[2]);
        double back = a * k + h;
        drawArm(f, Point{v(S - back), x0}, Point{v(S - h), xa});
        drawArm(f, Point{v(S + back), x0}, Point{v(S + h), xa});
        if (xa >= f->left && xa <= f->right) {
            // Vertical coordinates grow downward, so the value S - h has the larger one. Each end
            // is held to the plot, and the test after that drops a bar lying wholly above or below
            // it: in a plot from 0 to 100, a bar from 130 up to -20 is drawn from 100 to 0, while
            // one whose lower end is at -5 is skipped.
            int16_t lo = v(S - h), hi = v(S + h);
            if (lo > f->bottom) lo = f->bottom;
            if (hi < f->top) hi = f->top;
            if (lo >= f->top && hi <= f->bottom) {
                MoveT(xa, lo);
                LineT(xa, hi);
            }
        }
    }
    clrSetForeDefault();
}

// Reads the anchor and the flags from the chart at each drawing, so a click or a menu choice has
// only to change them and have the frame redrawn.
void cusumVMaskDrawProc(const Rect *f, ShwRecord *r, ShwChart *c) {
    if (c->flags & (uint32_t(shwCentreLine) | uint32_t(cusumVMaskShown))) cusumDrawVMask(r, c, c->selLine, c->flags, f);
}

// Returns 0 for any tool but the hand, with nothing touched, and 2 otherwise, even when the mask
// is hidden and the click changes nothing. A click that moves the anchor also selects that
// subgroup's rows in the table.
int32_t cusumVMaskClick(ShwRecord *r, const Rect *f, Point pt, ShwChart *c) {
    if (dspGetTool() != dspToolHand) return 0;
    if (!(c->flags & cusumVMaskShown)) return 2;
    int32_t hit = shwChartHitCell(r, c, f, pt);
    int32_t now = cusumVMaskAnchor(hit, c->selLine);
    if (now != c->selLine || hit >= 2) {
        c->selLine = now;
        // Shift toggles the subgroup's rows, as command does for the arrow.
        int16_t mods = appEventModifiers();
        shwSelectCellRows(r, hit, int16_t((mods & shiftKey) ? cmdKey : 0));
        shwInvalNode(c->frame, 0);
    }
    return 2;
}

// The display node carries two plain integers, the chart first and the record second. The three
// callbacks here cast them back in that order, which must match the dspNewThing calls in
// cusumBuildChart.
static void hLineThing(const Rect *f, intptr_t chart, intptr_t record) {
    ShwChart *c = reinterpret_cast<ShwChart *>(chart);
    cusumDrawHLine(f, reinterpret_cast<ShwRecord *>(record), c);
}

static void vMaskThing(const Rect *f, intptr_t chart, intptr_t record) {
    cusumVMaskDrawProc(f, reinterpret_cast<ShwRecord *>(record), reinterpret_cast<ShwChart *>(chart));
}

static int32_t vMaskThingClick(Point p, const Rect *f, intptr_t chart, intptr_t record) {
    return cusumVMaskClick(reinterpret_cast<ShwRecord *>(record), f, p, reinterpret_cast<ShwChart *>(chart));
}

// ---- the option menu -----------------------------------------------------------------------

int32_t cusumMenuAdjust(MenuHandle menu, DspNode *, ShwChart *c) {
    // Sets the menu's marks from the chart's flags. The state bytes count items from 1, whereas
    // cusumMenuItem gets them from 0, so st[6] belongs to case 5 there and st[7] to case 6.
    CusumFamily *f = cusumOf(c->owner);
    bool twoSided = c->kind == cusumKindTwoSided;
    unsigned char st[10];
    const uint8_t leave = 2 | 8;
    // The first byte is the number of item states that follow; it has to change with the array if
    // an item is added.
    st[0] = 9;
    st[1] = (c->flags & shwShowPoints) ? 1 : 0;
    st[2] = (c->flags & shwConnect) ? 1 : 0;
    st[3] = st[4] = st[5] = st[8] = leave;
    st[6] = (c->flags & shwCentreLine) ? 1 : 0;
    st[7] = twoSided ? ((c->flags & cusumVMaskShown) ? 1 : 0) : 4;
    st[9] = (c->testsActive & 0x100) ? 1 : 0;
    // The sixth item shares one flag between both kinds of chart: the decision line on a one-sided
    // chart, the line at the anchor's sum on a two-sided one. Its wording is changed to suit.
    if (f) SetMenuItemText(menu, 6, text(f, twoSided ? 23 : 22));
    SetItemStyle(menu, 9, (c->testsFired & 0x100) ? shadow : 0);
    menuApplyItemStates(menu, st);
    palSetEnabled(0, true);
    palSetEnabled(1, true);
    return 1;
}

// Menu 146 is the chart's own option menu, the number given to shwChartFrame. Its choices flip a
// flag and return 1 without redrawing here, while a new colour from menu 49 is stored in the slot
// the mask is drawn with and the frame is redrawn at once.
int32_t cusumMenuItem(DspNode *, ShwChart *c, DspNode *frame, int32_t item, int32_t menu) {
    if (menu == 49) {
        int32_t colour = clrPaletteEntry(item);
        if (colour == c->colours[2]) return 2;
        c->colours[2] = colour;
        shwInvalNode(frame, 0);
        return 0;
    }
    if (menu == 50) return -1;
    if (menu != 146) return 0;
    switch (item) {
        case 0: c->flags ^= shwShowPoints; return 1;
        case 1: c->flags ^= shwConnect; return 1;
        case 5: c->flags ^= shwCentreLine; return 1;
        case 6:
            // A one-sided chart has no mask drawing attached, so the flag is left alone there.
            if (c->kind != cusumKindTwoSided) return 0;
            c->flags ^= cusumVMaskShown;
            return 1;
        default: return 0;
    }
}

// ---- the parameter table ---------------------------------------------------------------------

int32_t cusumArlItem(ShwRecord *r, CusumProcess *p, int32_t item) {
    // The run lengths are worked out at the first choice only: bit 0 of arlFlags records success,
    // and later choices just show or hide the rows.
    if (item <= 0) return 2;
    if (!(p->arlFlags & 1)) {
        // The run lengths take the head start in sigma units.
        double s = p->headStart;
        CusumFamily *f = cusumOf(r);
        // Turns a head start given in data units into sigma units by the ratio of the two forms of
        // h: a head start of 4 with h = 5 and hData = 10 becomes 2. The tests for positive values
        // keep a zero hData out of the division.
        if (f && (f->cusumOptions & cusumDataUnits) && p->hData > 0 && p->h > 0) s = p->headStart * p->h / p->hData;
        utilWatchCursor();
        int32_t ok = cusumArl(p, s);
        utilArrowCursor();
        if (!ok) {
            // Bit 0 stays clear after a failure, so the next choice tries the calculation again.
            p->arlCheck = 0;
            return 2;
        }
        p->arlFlags |= 1;
    }
    // The table's conditional nodes hold the address of this byte, so the layout must be redone
    // for the rows to appear or go.
    p->arlShown = uint8_t(!p->arlShown);
    docRelayout(r->report, nullptr);
    docInvalFront();
    return 2;
}

static int32_t arlPopupItem(uintptr_t record, uintptr_t block, int16_t item, int16_t, int16_t, int32_t) {
    return cusumArlItem(reinterpret_cast<ShwRecord *>(record), reinterpret_cast<CusumProcess *>(block), item);
}

// Three parallel vertical lists, one for each table column. Cells line up by position alone, so
// once a row leaves out its data cell, every later row must do so too, or the later cells would
// slide up beside the wrong labels.
struct Columns {
    DspNode *labels, *values, *data;
};

// Takes over the data cell: without a data column the cell is disposed of here, so callers may
// pass one in either case.
static void addRow(Columns *t, DspNode *label, DspNode *value, DspNode *data) {
    dspAppendChild(t->labels, label);
    dspAppendChild(t->values, value);
    if (!data) return;
    if (t->data) dspAppendChild(t->data, data);
    else dspDispose(data);
}

static DspNode *number(const double *v) { return dspNewNumLeaf(v, 10, 99); }

static DspNode *framed(DspNode *n) { return dspNewBorderRect(5, 5, 5, 5, 0, n); }

DspNode *cusumParamTable(ShwRecord *r, CusumProcess *p) {
    CusumFamily *f = cusumOf(r);
    bool dataUnits = (f->cusumOptions & cusumDataUnits) != 0;
    Columns t = {dspNewVList(nullptr, nullptr), dspNewVList(nullptr, nullptr),
                 dataUnits ? dspNewVList(nullptr, nullptr) : nullptr};
    if (!t.labels || !t.values || (dataUnits && !t.data)) return nullptr;
    auto label = [&](int32_t item) { return dspNewStrLeaf(text(f, item)); };
    auto empty = [&]() { return dspNewStrLeaf(kEmpty); };
    addRow(&t, label(2), dspNewStrLeaf(smdVarName(p->column)), empty());
    if (r->sampleCol) addRow(&t, label(3), dspNewStrLeaf(smdVarName(r->sampleCol)), empty());
    int32_t kindItem = p->kind == cusumKindLower ? 18 : p->kind == cusumKindUpper ? 17 : 16;
    addRow(&t, label(4), dspNewStrLeaf(text(f, kindItem)), dspNewStrLeaf(text(f, 19)));
    if (r->subgroupSize > 0) {
        // The leaf takes the address of a double, while the record keeps the size as an integer.
        // The copy goes into the family, which outlives this call as a local would not.
        f->cusumShownSize = r->subgroupSize;
        addRow(&t, label(5), dspNewNumLeaf(&f->cusumShownSize, 10, 0), empty());
    }
    if (!isMissing(p->alphaShown) && p->alphaShown > 0) {
        addRow(&t, label(6), number(&p->alphaShown), empty());
        addRow(&t, label(7), number(&p->kSigmaShown), empty());
        if (!isMissing(p->betaShown) && p->betaShown >= 0) addRow(&t, label(8), number(&p->betaShown), empty());
    }
    addRow(&t, label(9), number(&p->h), dataUnits ? number(&p->hData) : nullptr);
    addRow(&t, label(10), number(&p->k), dataUnits ? number(&p->kData) : nullptr);
    addRow(&t, label(11), number(&p->target), nullptr);
    addRow(&t, label(12), number(&p->sigma), nullptr);
    addRow(&t, label(13), number(&p->shift), nullptr);
    if (!isMissing(p->shiftData)) addRow(&t, label(14), number(&p->shiftData), nullptr);
    if (!isMissing(p->headStart) && p->headStart > 0) addRow(&t, label(15), number(&p->headStart), nullptr);
    // Label and value are wrapped separately under the same byte, so both columns gain or lose the
    // row together and stay in line.
    addRow(&t, dspNewIfNode(&p->arlShown, label(20)), dspNewIfNode(&p->arlShown, dspNewNumLeaf(&p->arlShift, 10, 3)),
           nullptr);
    addRow(&t, dspNewIfNode(&p->arlShown, label(21)),
           dspNewIfNode(&p->arlShown, dspNewNumLeaf(&p->arlInControl, 10, 3)), nullptr);
    DspNode *tab = dspNewHTab(framed(t.labels), framed(t.values));
    if (tab && t.data) dspAppendChild(tab, framed(t.data));
    p->arlCheck = 1;
    p->arlShown = 0;
    DspNode *popup = dspNewPopupLeaf(155, &p->arlCheck, uintptr_t(r), uintptr_t(p), arlPopupItem, nullptr);
    DspNode *body = dspNewVList(framed(tab), dspNewIfNode(&r->showFlags[1], popup));
    return dspNewReveal(0, 0, dspNewStrLeafTitle(text(f, 1)), body);
}

// ---- the block -----------------------------------------------------------------------------

int32_t cusumBuildChart(ShwRecord *r, CusumProcess *p, int16_t width, int16_t height) {
    ShwChart *c = p->chart;
    // Wires the chart to its process and builds its display tree. The set joins the report's list
    // as the last step, so a failure on the way leaves that list unchanged.
    c->kind = p->kind;
    c->column = p->column;
    c->index = 2;
    // The chart gets the address of the pointer, not the array, because cusumGrowStats replaces
    // the array when the subgroups outgrow it. The index of 2 above picks the cumulative sum out
    // of each three.
    c->stats = &p->stats;
    // The frame reads constant lines through the limits pointer; the
    // CUSUM's lines are its own, drawn from the block.
    c->limits = nullptr;
    c->colours[0] = 0, c->colours[1] = 3, c->colours[2] = 4;
    c->marker = 2;
    // No anchor chosen yet: the mask hangs from the last subgroup.
    c->selLine = -1;
    c->showLegend = 0;
    c->testsAvail = 0;
    c->testsActive = 0x8000;
    int32_t d = smdVarDecimals(p->column);
    // Shows one decimal more than the column does, so 2 become 3. A count of 99 or a negative one
    // gives none.
    c->decimals = d == 99 || d < 0 ? 0 : d + 1;
    if (r->testsChosen & 0x100) c->flags |= shwLimitLines;
    DspNode *tree = shwChartFrame(r, c, 52, 146, 6435, Point{height, width});
    if (!tree) return 0;
    // Only the mask takes clicks; the decision line has no click procedure.
    DspNode *thing = c->kind == cusumKindTwoSided
                         ? dspNewThing(intptr_t(c), intptr_t(r), vMaskThing, vMaskThingClick)
                         : dspNewThing(intptr_t(c), intptr_t(r), hLineThing, nullptr);
    if (!thing) return 0;
    if (c->kind == cusumKindTwoSided) c->flags |= cusumVMaskShown;
    dspAppendChild(c->frame, thing);
    shwChartSetMenuProcs(c, cusumMenuAdjust, cusumMenuItem);
    DspNode *table = cusumParamTable(r, p);
    DspNode *set = table ? dspNewPicSet(dspNewHPage(tree, table)) : nullptr;
    if (!set) return 0;
    dspAppendChild(r->chartsList, set);
    return 1;
}
