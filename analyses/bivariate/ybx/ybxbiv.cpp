// The bivariate pair: a scatterplot of continuous Y by continuous X with the
// fit menu, one legend entry and one outline per fit, grouping of the fits
// made afterwards, the pop-up menu of each fit and the removal of fits.
#include <cstring>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/axisleaf.h"
#include "display/color.h"
#include "kit/quickdraw.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "foundation/launchdlg.h"
#include "table/smdata.h"

// Handles one scatterplot pair from creation to release. ybxBivariate builds the graph, its fit
// menu and an empty legend list. A menu choice arrives through fitMenuProc in ybxFitMenu, which
// settles the item and its value, may repeat the choice on the report's other continuous pairs,
// and calls fitOne once per group level. The finished fits hang on the p->fits list, and their
// pop-ups come back through ybxFitPopup. The pair's group and currentGroup are shared state that
// must be set before a fit is built. ybxFitFree removes one fit with its nodes, while
// ybxBivariateFree releases storage and leaves the nodes alone.
enum : int16_t { ybxFitMenuId = 26873, ybxPolyMenuId = 55, ybxSplineMenuId = 57, ybxEllipseMenuId = 56 };
enum : int16_t { ybxFitPopupId = 7096, ybxColorMenuId = 49 };

// Set while ybxFitMenu calls itself for the report's pairs. Those inner calls still carry flag 2,
// so without this guard each of them would start a broadcast of its own.
static Boolean gBroadcasting = 0;

static int32_t fitMenuProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t menuId, int16_t modifiers, int32_t) {
    ybxFitMenu(reinterpret_cast<YbyXReport *>(ref1), reinterpret_cast<PairII *>(ref2), item, menuId,
               modifiers == dspPopupCommand ? 2 : 0, nullptr);
    return 0;
}

// The pair is stored in *out before the later steps that can fail, so after a return of 1 the
// caller may hold a partly filled pair. If the very first allocation fails, *out is left
// untouched.
int32_t ybxBivariate(YbyXReport *r, StatVar *x, StatVar *y, void **out) {
    PairII *p = static_cast<PairII *>(MEMNewClear(int32_t(sizeof(PairII)), PSTR("pairII")));
    if (!p) return 1;
    *out = p;
    p->head.report = r, p->head.x = x, p->head.y = y;
    const StatAxisSaved &ax = x->axisSaved, &ay = y->axisSaved;
    p->xMinPos = xyFract(x->min, ax.scaleType, ax.orig, ax.width);
    p->xMaxPos = xyFract(x->max, ax.scaleType, ax.orig, ax.width);
    p->rowCount = r->rowCount;
    // The pointer difference gives the column's index, so x and y must point into r->columns and
    // not at copies.
    const double *xv = r->values[x - r->columns], *yv = r->values[y - r->columns];
    p->xPos = xyFractNew(xv, p->rowCount, ax.scaleType, ax.orig, ax.width);
    p->yPos = xyFractNew(yv, p->rowCount, ay.scaleType, ay.orig, ay.width);
    if (!p->xPos || !p->yPos) return 1;
    p->markers = dspNewMarkFLeaf(p->rowCount, p->xPos, p->yPos);
    if (p->markers) {
        dspMarkFSetColumns(p->markers, &x->axisSaved, &y->axisSaved);
        dspMarkFAttachTable(p->markers, &r->doc);
    }
    dspNewXYGraph(&x->axis, &y->axis, dspNewStrLeaf(x->name), dspNewVStrLeaf(y->name), 2100, &p->frame, &p->graph);
    if (!p->frame || !p->graph) return 1;
    // The entries are indexed by menu item number: ybxFitMenu flips bit 0 of entry 1 to show or
    // hide the points, and sets entry 11 to tell whether a grouping is in force.
    std::memcpy(p->menuStates, "\x0b\x01\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x00\x00", 12);
    // The node is given the address of the state byte, which is why item 1 of the menu needs no
    // more than a flipped bit and a redraw to hide the markers.
    dspAppendChild(p->frame, dspNewIfNode(&p->menuStates[1], p->markers));
    DspNode *menu = dspNewHList(
        dspNewPopupLeaf(ybxFitMenuId, p->menuStates, uintptr_t(r), uintptr_t(p), fitMenuProc, dspPopupMarkProc),
        dspNewIfShow(dspNewStrLeaf(dspStrListItem(16, 2))));
    p->legend = dspNewVList(nullptr, nullptr);
    p->page = dspNewVPage(
        p->graph, dspNewPicSet(dspNewBorderRect(4, 4, 5, 2, 143, dspNewHList(menu, p->legend))));
    p->head.content = p->page;
    return p->page ? 0 : 1;
}

// Builds the fit of item (menu 26873's numbering) for the pair's current group.
static int32_t fitOne(YbyXReport *r, PairII *p, int16_t item, const double *value, const unsigned char *suffix) {
    // A null value means that nobody supplied a setting: items 4 and 5 then fall back to a
    // constant, while items 6 and 7 cannot and return 2, which reportCode turns into a message.
    // Items without a case return 0 and build nothing.
    switch (item) {
        case 2: return fitCurveMean(r, p, suffix);
        case 3: return fitCurvePoly(r, p, 1, suffix);
        case 4: return fitCurvePoly(r, p, value ? int32_t(*value) : 2, suffix);
        case 5: return fitCurvePoly(r, p, value ? int32_t(*value) : 1, suffix);
        case 6: return value ? fitCurveSpline(r, p, *value, suffix) : 2;
        case 7: return value ? fitCurveEllipse(r, p, *value, suffix) : 2;
        case 8: return fitCurveDen(r, p, suffix);
        case 9: return fitCurveTTest(r, p, suffix);
        default: return 0;
    }
}

static void reportCode(int32_t code, int16_t item = 0) {
    // Item 8 uses the same numbers with other meanings, so it must return before the general rules
    // below. Of its codes, only -2, 1 and 3 give a message.
    if (item == 8) {
        // The density's own messages: too few rows, memory, cancelled.
        if (code == -2) alertMessage(dspStrListItem(16, 42));
        else if (code == 1) alertMessageIndex(1);
        else if (code == 3) alertMessage(dspStrListItem(16, 43));
        return;
    }
    // A cancelled dialog needs no message; no usable rows says so, and a
    // spline's own want of two distinct X values too.
    if (code < 0) alertMessageIndex(item == 6 ? 41 : 8);
    else if (code == 1) alertMessageIndex(1);
    else if (code == 2) alertMessageIndex(7);
}

// Works as a switch: a nonzero previous just drops the grouping in force, whatever column is
// passed. A null column has the same effect. The old levels are released first in every case, so
// none leak when a new column is launched.
int32_t ybxGroupBy(YbyXReport *r, PairII *p, int32_t previous, SmdVar *column) {
    if (p->group.table) statVarFree(&p->group);
    // A null group.table is how the rest of the code recognises an ungrouped pair, so the record
    // has to be wiped after it is freed.
    std::memset(&p->group, 0, sizeof p->group);
    if (previous || !column) return 0;
    SmdTable *t = r->doc.table;
    p->group.table = t, p->group.column = column, p->group.modelType = 2;
    pstrCopyMax(smdVarName(column), p->group.name, 31);
    int32_t rc = ybxLaunchLevels(r, &p->group);
    // A failed launch leaves the pair ungrouped and not half grouped; ybxFitMenu then reads
    // group.table and clears the menu mark.
    if (rc) {
        statVarFree(&p->group);
        std::memset(&p->group, 0, sizeof p->group);
        return rc;
    }
    p->currentGroup = 0;
    return 0;
}

// " name=level" for the pair's current group.
static void groupSuffix(PairII *p, unsigned char *out) {
    // For a group column named sex at level F this gives " sex=F", ready to be appended to a fit's
    // title. The pieces are capped so that the result stays within the caller's 80 bytes.
    out[0] = 0;
    pstrAppendMax(out, PSTR(" "), 1, 60);
    pstrAppendMax(out, p->group.name, 20, 60);
    pstrAppendMax(out, PSTR("="), 1, 60);
    Str255 level = {0};
    statVarLevelText(&p->group, p->currentGroup, level);
    pstrAppendMax(out, level, 32, 71);
}

// Works in three steps: find the value the item needs, pass the choice on to other pairs if flag 2
// is set, then act on this pair. A non-null value means the question is already answered, so no
// dialog opens. The result is 0 in all cases, since failures are reported here.
int32_t ybxFitMenu(YbyXReport *r, PairII *p, int16_t item, int16_t menuId, int32_t flags, const double *value) {
    utilWatchCursor();
    double v = 0;
    SmdVar *groupColumn = nullptr;
    if (!value && menuId == ybxFitMenuId && item == 11) {
        SmdVar **cols = nullptr;
        int32_t n = dlgSelectColumns(r->doc.table, 1, 8, dspStrListItem(16, 1), &cols);
        groupColumn = n > 0 && cols ? cols[0] : nullptr;
        MEMFree(&cols);
        // The broadcast carries the column as the value's bits.
        std::memcpy(&v, &groupColumn, sizeof groupColumn < sizeof v ? sizeof groupColumn : sizeof v);
        value = &v;
    } else if (value && item == 11) {
        std::memcpy(&groupColumn, value, sizeof groupColumn < sizeof v ? sizeof groupColumn : sizeof v);
    }
    if (!value) {
        switch (menuId) {
            // The submenu's items start at 2: its first item becomes value 2 and its third becomes
            // 4. From here on the choice looks like item 4 of the main menu.
            case ybxPolyMenuId: v = item + 1, item = 4, value = &v; break;
            case ybxSplineMenuId:
                if (ybxAskSplineLambda(item, &v)) {
                    reportCode(2);
                    return 0;
                }
                item = 6, value = &v;
                break;
            case ybxEllipseMenuId:
                if (ybxAskEllipseLevel(item, &v)) {
                    reportCode(2);
                    return 0;
                }
                item = 7, value = &v;
                break;
            case ybxFitMenuId:
                if (item != 5) break;
                // A cancelled dialog ends the choice without a message.
                v = ybxFitSpecialDialog();
                if (v < 0) return 0;
                value = &v;
                break;
            default: break;
        }
    }
    // The choice has been resolved by now, so the user answers a dialog once for the whole report.
    // The inner calls receive the main menu's id, because item may have been translated from a
    // submenu, and a non-null value, which keeps them from asking again.
    if ((flags & 2) && !gBroadcasting) {
        gBroadcasting = 1;
        for (int32_t i = 0; i < r->xCount * r->yCount; i++) {
            // Pairs are stored X fastest, and the Y columns follow the X columns. With three X
            // columns, i = 4 means X column 1 and Y column 1, the latter at r->columns[4]. The
            // model type test must come before the cast, as it is what tells that the entry is a
            // PairII.
            int32_t xi = i % r->xCount, yi = i / r->xCount;
            if (!r->pairs[i] || r->columns[xi].modelType != 0 || r->columns[r->xCount + yi].modelType != 0) continue;
            ybxFitMenu(r, static_cast<PairII *>(r->pairs[i]), item, ybxFitMenuId, flags, value ? value : &v);
        }
        gBroadcasting = 0;
        return 0;
    }
    if (item == 1) {
        p->menuStates[1] ^= 1;
        docInval(&r->doc);
        return 0;
    }
    if (item == 11) {
        int32_t rc = ybxGroupBy(r, p, p->menuStates[11] & 1, groupColumn);
        // Taken from the outcome and not flipped, so a launch that failed or got no column leaves
        // the item unmarked.
        p->menuStates[11] = p->group.table ? 1 : 0;
        if (rc) reportCode(1);
        return 0;
    }
    // An ungrouped pair runs the loop once with group 0 and an empty suffix.
    int32_t groups = p->group.table ? p->group.levelCount : 1, code = 0;
    for (int32_t g = 0; g < groups; g++) {
        p->currentGroup = g;
        unsigned char suffix[80] = {0};
        if (p->group.table) groupSuffix(p, suffix);
        int32_t rc = fitOne(r, p, item, value, suffix);
        // A negative code lets the remaining levels go on, while a positive one, such as lack of
        // memory, ends the loop. The last nonzero code is reported once afterwards: results 0, -2,
        // 0 over three levels give one message and two fits.
        if (rc) code = rc;
        if (rc > 0) break;
    }
    reportCode(code, item);
    docAdjustCursor();
    return 0;
}

// ---- the fits' legend entries, pop-up menus and removal ---------------------------

int32_t ybxFitPopupProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t menuId, int16_t, int32_t) {
    ybxFitPopup(reinterpret_cast<PairII *>(ref1), reinterpret_cast<FitCurve *>(ref2), item, menuId);
    return 0;
}

// Packs the menu marks for ybxFitLegendDraw: bit 0 for the solid line, bit 1 for the dashed pair.
// With entries 1 and 3 marked the result is 1 | 2 = 3, and all three lines are drawn.
static int32_t swatchBits(const FitCurve *f) {
    return (f->states[1] & 1) | (((f->states[2] | f->states[3]) & 1) << 1);
}

void ybxFitLegendDraw(const Rect *r, int32_t v1, int32_t v2) {
    clrSetFore(v1 & 0xFF);
    int16_t x = int16_t(r->left + 4), y = int16_t(r->top + 3);
    // Four strokes start at 0, 4, 8 and 12, so the dashed line covers about the same 16 units as
    // the solid one.
    auto dashed = [x](int16_t at) {
        for (int16_t k = 0; k < 16; k += 4) MoveT(int16_t(x + k), at), Line(2, 0);
    };
    if (v2 & 2) dashed(y);
    if (v2 & 1) MoveT(x, int16_t(y + 4)), Line(16, 0);
    if (v2 & 2) dashed(int16_t(y + 8));
    clrSetForeDefault();
}

DspNode *ybxLegendEntry(PairII *p, FitCurve *f) {
    // The swatch holds copies of the style and the bits, not pointers to them, so it is kept in
    // f->swatch for ybxFitPopup to update after a change.
    f->swatch = dspNewButtonLeaf(Point{16, 24}, int32_t(f->style), swatchBits(f), ybxFitLegendDraw, nullptr);
    return dspNewHList(dspNewPopupLeaf(ybxFitPopupId, f->states, uintptr_t(p), uintptr_t(f), ybxFitPopupProc,
                                       dspPopupMarkProc),
                       dspNewHList(f->swatch, dspNewStrLeaf(f->title)));
}

int32_t ybxFitPopup(PairII *p, FitCurve *f, int16_t item, int16_t menuId) {
    DocRecord *doc = &p->head.report->doc;
    // Tested first because the colour menu's item numbers overlap those of the fit's own menu
    // below.
    if (menuId == ybxColorMenuId) {
        uint32_t colour = uint32_t(clrPaletteEntry(item - 1));
        f->style = colour | 0x8000, f->style2 = colour | 0x100;
        if (f->swatch) reinterpret_cast<DspButtonLeaf *>(f->swatch)->value1 = int32_t(f->style);
        docInval(doc);
        return 0;
    }
    switch (item) {
        case 1:
        case 2:
        case 3:
            // An entry with bit 4 set ignores the choice, and its mark stays as it is.
            if (!(f->states[item] & 4)) f->states[item] ^= 1;
            if (f->swatch) reinterpret_cast<DspButtonLeaf *>(f->swatch)->value2 = swatchBits(f);
            break;
        case 6:
        case 7:
            if ((f->kind != 2 && f->kind != 4) || docRefuseIfLocked(doc)) return 0;
            if (f->kind == 4 ? fitCurveSplineSave(p, reinterpret_cast<FitCurveSpline *>(f), item)
                             : fitCurvePolySave(p, reinterpret_cast<FitCurvePoly *>(f), item))
                alertMessageIndex(1);
            return 0;
        case 8:
            if (f->kind != 2) return 0;
            f->states[8] ^= 1;
            // The plot is requested when the mark goes on. If it cannot be made, the mark is taken
            // back so that the menu agrees with what is shown.
            if ((f->states[8] & 1) && fitCurvePolyResidPlot(p, reinterpret_cast<FitCurvePoly *>(f))) {
                f->states[8] &= uint8_t(~1);
                alertMessageIndex(1);
            }
            break;
        // f is gone after this call. The redraw below is still possible because doc was taken from
        // the pair beforehand.
        case 9: ybxFitFree(p, f); break;
        default: return 0;
    }
    docInval(doc);
    return 0;
}

static Boolean unlink(PairII *p, FitCurve *f) {
    // Walks the links themselves and not the fits, so removing the first fit needs no special
    // case.
    for (FitCurve **at = &p->fits; *at; at = &(*at)->next)
        if (*at == f) {
            *at = f->next;
            return 1;
        }
    alertBug(PSTR("fit not in its pair"));
    return 0;
}

static void removeNode(DspNode *parent, DspNode *&node) {
    if (!node) return;
    dspRemoveChild(parent, node);  // disposes it
    node = nullptr;
}

// The fit is unlinked first, and one that is not on the pair's list is left alone, so nothing is
// freed for it. Its nodes then leave the tree before the arrays behind them are released.
void ybxFitFree(PairII *p, FitCurve *f) {
    if (f->kind == 7) {
        denFree(p, reinterpret_cast<FitCurveDen *>(f));
        docInval(&p->head.report->doc);
        return;
    }
    if (!unlink(p, f)) return;
    removeNode(p->legend, f->legend);
    removeNode(p->page, f->outline);
    switch (f->kind) {
        case 1: {
            FitCurveMean *m = reinterpret_cast<FitCurveMean *>(f);
            // The loop variable must be a reference, so that removeNode clears the array's own
            // slot and not a copy.
            for (DspNode *&n : m->lines) removeNode(p->frame, n);
            break;
        }
        case 2: {
            FitCurvePoly *c = reinterpret_cast<FitCurvePoly *>(f);
            for (DspNode *&n : c->lines) removeNode(p->frame, n);
            fitCurvePolyFreeSaved(c);
            fitFree(&c->fit);
            MEMFree(&c->curve);
            break;
        }
        case 4: removeNode(p->frame, reinterpret_cast<FitCurveSpline *>(f)->curve); break;
        case 5: removeNode(p->frame, reinterpret_cast<FitCurveEllipse *>(f)->curve); break;
        case 6:
            for (DspNode *&n : reinterpret_cast<FitCurveTTest *>(f)->nodes) removeNode(p->frame, n);
            break;
        default: break;
    }
    ybxFitsFreeStorage(f);
    MEMFree(&f);
}

void ybxBivariateFree(PairII *p) {
    if (!p) return;
    while (p->fits) {
        FitCurve *f = p->fits;
        // Taken off the list before it is freed, so p->fits does not point at released memory.
        p->fits = f->next;
        f->next = nullptr;
        // The tree goes with the report; only the fits' own storage is freed here.
        if (f->kind == 2) {
            FitCurvePoly *c = reinterpret_cast<FitCurvePoly *>(f);
            fitCurvePolyFreeSaved(c);
            fitFree(&c->fit);
            MEMFree(&c->curve);
        }
        if (f->kind == 7) denFreeStorage(reinterpret_cast<FitCurveDen *>(f));
        ybxFitsFreeStorage(f);
        MEMFree(&f);
    }
    if (p->group.table) statVarFree(&p->group);
    MEMFree(&p->xPos);
    MEMFree(&p->yPos);
    MEMFree(&p);
}
