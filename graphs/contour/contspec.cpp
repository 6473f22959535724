// The contour settings dialogs: the levels with their colour ramp,
// the grid of Z's formula, and the choice of level kind once a plot exists
// (the contour plot's shorter one, the ternary plot's with a column list).
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "display/color.h"
#include "display/dsptext.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "formula/eval.h"
#include "graphs/contour/conteng.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "shell/appstate.h"
#include "shell/layers.h"
#include "shell/menus.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"

// Fills the ramp with the colours from first to last. A negative end keeps the one the ramp has,
// so the level dialog can change one end, or just the step. The count is held between 1 and
// contRampMax, and the final entry is set to the last colour, so a shortened ramp still ends
// there. A ramp of one entry holds just the first colour.
int32_t contRampFill(ContRamp *ramp, int32_t first, int32_t last, int32_t stepCode) {
    if (first >= 0) ramp->first = first;
    if (last >= 0) ramp->last = last;
    ramp->step = stepCode;
    // A copy, because clrDistance gets its address and may change it, while ramp->last keeps the
    // colour that was asked for.
    int32_t l = ramp->last;
    int32_t n = clrDistance(ramp->first, &l, stepCode);
    if (n < 1) n = 1;
    if (n > contRampMax) n = contRampMax;
    ramp->count = n;
    ramp->colours[0] = ramp->first;
    for (int32_t i = 1; i < n; i++) ramp->colours[i] = clrNextInRange(ramp->colours[i - 1], ramp->first, l, stepCode);
    if (n > 1) ramp->colours[n - 1] = l;
    return n;
}

// Writes the dialog's choice into spec so that exactly one of the automatic, count and table flags
// is set. A table goes before specified levels, and these before automatic ones. Returns 0 with
// the flags untouched when the chosen kind lacks its data: specified levels with a count of 0, or
// a table that was not picked.
int32_t contApplyChoice(tempGContParms *spec, int32_t specifyOn, int32_t tableOn, int32_t fillOn) {
    if (!tableOn) {
        // Choosing another kind forgets the level table, so a later dialog starts without one.
        spec->levelTable = nullptr;
        if (!specifyOn) {
            spec->levelCount = 0;
            spec->flags = (spec->flags & ~uint32_t(contSpecCount | contSpecTable)) | contSpecAuto;
        } else {
            if (spec->levelCount == 0) return 0;
            spec->flags = (spec->flags & ~uint32_t(contSpecAuto | contSpecTable)) | contSpecCount;
        }
    } else {
        if (!spec->levelTable) return 0;
        spec->flags = (spec->flags & ~uint32_t(contSpecAuto | contSpecCount)) | contSpecTable;
    }
    if (fillOn) spec->flags |= contSpecFill;
    else spec->flags &= ~uint32_t(contSpecFill);
    return 1;
}

// The radio buttons have to be consecutive, in the order automatic, specified, table. With
// firstRadio 16, item 17 is read as specified and 18 as table.
int32_t contReadChoice(DialogPtr d, tempGContParms *spec, int16_t firstRadio, int16_t fillItem) {
    return contApplyChoice(spec, dlgGetValue(d, int16_t(firstRadio + 1)), dlgGetValue(d, int16_t(firstRadio + 2)),
                           dlgGetValue(d, fillItem));
}

// Finds the widest text and the most decimals among the levels, so the labels can share one
// format. With low 0, step 2.5 and count 3 the values are 0, 2.5 and 5. If they are written just
// so, the width is 3 and the decimals 1.
void contLevelLabelFormat(double low, double step, int32_t count, uint8_t *width, uint8_t *decimals) {
    int32_t w = 0, dec = 0;
    double v = low;
    for (int32_t i = 0; i < count; i++, v += step) {
        Str255 s;
        int32_t dd = numFormatShort(s, v, 15, 99);
        if (s[0] > w) w = s[0];
        if (dd > dec) dec = dd;
    }
    *width = uint8_t(w > 255 ? 255 : w);
    *decimals = uint8_t(dec);
}

// ---- the level dialog -------------------------------------------------------------------------

namespace {
// Item numbers in dialog 167, which have to match its resource. The four text fields are
// consecutive.
enum : int16_t {
    kCount = 5,
    kLow = 6,
    kHigh = 7,
    kStep = 8,
    kFirstSwatch = 9,
    kLastSwatch = 10,
    kAscending = 11,
    kDescending = 12,
    kAllColours = 13,
    kPreview = 14,
};

constexpr int16_t kItemOK = 1, kItemCancel = 2;
// The item drawing procedures receive just a dialog and an item number, so the ramp has to reach
// them this way. It is null while no level dialog is open, and they then draw nothing.
ContRamp *gRamp;  // the ramp the open level dialog draws

void swatchDraw(DialogPtr d, int16_t item) {
    if (!gRamp) return;
    Rect r;
    dlgGetItemRect(d, item, &r);
    Rect box = r;
    box.right = int16_t(box.left + 26), box.bottom = int16_t(box.top + 24);
    EraseRect(&box);
    FrameRect(&box);
    // Two lines just below and to the right of the box make its shadow.
    MoveT(int16_t(box.left + 1), box.bottom);
    LineT(box.right, box.bottom);
    LineT(box.right, int16_t(box.top + 1));
    Rect sw{int16_t(box.top + 2), int16_t(box.left + 2), int16_t(box.top + 22), int16_t(box.left + 18)};
    clrSetFore(item == kFirstSwatch ? gRamp->first : gRamp->last);
    PaintRect(&sw);
    clrSetFore(1);
    FrameRect(&sw);
    clrSetForeDefault();
    // The pop-up mark beside the swatch.
    int16_t x = int16_t(sw.right + 2), y = int16_t(sw.top + 8);
    // Four rows, each a pixel shorter at both ends, make a triangle pointing down: the first line
    // runs from x to x + 6, the last is the single point x + 3.
    for (int16_t k = 0; k < 4; k++) {
        MoveT(int16_t(x + k), int16_t(y + k));
        LineT(int16_t(x + 6 - k), int16_t(y + k));
    }
}

void previewDraw(DialogPtr d, int16_t item) {
    if (!gRamp || gRamp->count < 1) return;
    Rect r;
    dlgGetItemRect(d, item, &r);
    EraseRect(&r);
    // The width is rounded down, so an item 100 wide with 7 colours has bands of 14 and leaves 2
    // pixels blank at the right. With more colours than pixels each band is 1 wide, and the loop
    // stops at the right edge.
    int32_t w = (r.right - r.left) / gRamp->count;
    if (w < 1) w = 1;
    for (int32_t k = 0; k < gRamp->count; k++) {
        Rect band{r.top, int16_t(r.left + k * w), r.bottom, int16_t(r.left + (k + 1) * w)};
        if (band.left >= r.right) break;
        clrSetFore(gRamp->colours[k]);
        PaintRect(&band);
    }
    clrSetForeDefault();
    FrameRect(&r);
}

void rampItemDraw(DialogPtr d, int16_t item) {
    if (item == kPreview) previewDraw(d, item);
    else swatchDraw(d, item);
}

// Used from the dialog loop, where the current port may be another one, so the dialog's port is
// set for the drawing and the old one put back.
void redrawItem(DialogPtr d, int16_t item) {
    GrafPtr port;
    GetPort(&port);
    SetPort(d);
    rampItemDraw(d, item);
    SetPort(port);
}

// A colour from the Colors menu at the swatch: its chart position marked.
int32_t pickColour(DialogPtr d, int16_t item, int32_t current) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    Point at{r.top, r.left};
    // The item rectangle is in the dialog's coordinates, while the pop-up menu is placed in screen
    // coordinates.
    LocalToGlobal(&at);
    uint8_t states[1] = {0};
    int16_t chosenMenu = 0;
    int16_t got = menuPopUp(nullptr, 49, states, at, &chosenMenu);
    (void)current;
    // A negative result means no new colour, and the caller leaves the ramp alone. Menu items
    // count from 1 and chart entries from 0, hence got - 1.
    if (got <= 0) return -1;
    int32_t c = clrChartEntry(got - 1);
    if (c < 0) SysBeep(10);
    return c;
}

void setNumberIf(DialogPtr d, int16_t item, double v) {
    // A missing value leaves the field as the dialog opened it, instead of showing a number for
    // it.
    if (!numIsMissing(v)) dlgSetNumber(d, item, v, 15, 99);
}
}  // namespace

// Edits the range and colours of evenly spaced levels and returns their count, or 0 when none were
// accepted. The caller stores the count. Z, the end colours and the colour flags are written back
// once the dialog closes, whereas low, high, step and label format are written only with a
// positive count.
int32_t contLevelsDialog(SmdTable *t, SmdVar *z, tempGContParms *spec) {
    double range[4] = {double(spec->levelCount), spec->lowLevel, spec->highLevel, spec->levelStep};
    // The stored range is offered again only for the same Z with a known low level. For another
    // column the range is worked out from its values.
    if (!(z && z == spec->zVar && !numIsMissing(spec->lowLevel))) {
        // The range starts upside down, so low <= high afterwards shows that a value was found.
        double zr[2] = {1.7976931348623155e308, -1.7976931348623155e308};
        SmdVar *col = z;
        range[1] = range[2] = range[3] = numMissingValue();
        range[0] = spec->levelCount;
        if (col && smdVarsRange(t, nullptr, 1, &col, 0, smdGetRowCount(t), zr, nullptr, false) && zr[0] <= zr[1]) {
            double auto3[3] = {zr[0], zr[1], 0};
            uint8_t dec = 0;
            // contAutoLevels works in place: low and high go in, and low, high and step come out.
            // A result of 0 or less leaves the three fields empty.
            int32_t n = contAutoLevels(auto3, smdGetRowCount(t), &dec);
            if (n > 0) range[0] = n, range[1] = auto3[0], range[2] = auto3[1], range[3] = auto3[2];
        }
    }
    ContRamp ramp{};
    // The step code has size 1 for a ramp by hue and 3 for one through every colour, and a
    // negative sign reverses it. The same coding is turned back into flags at the end.
    int32_t code = (spec->flags & contSpecByHue) ? 1 : 3;
    if (spec->flags & contSpecReversed) code = -code;
    contRampFill(&ramp, (int32_t)spec->firstColour, (int32_t)spec->lastColour, code);
    DlgState st{};
    int16_t tab[8] = {0};
    // The first entry is the number of text fields. Then come three runs of four entries, the
    // first of them the item numbers.
    DlgTextItems items[1 + 3 * 4] = {4, kCount, kLow, kHigh, kStep, 15, 15, 15, 15, 0, 0, 0, 0};
    st.helpItem = 3;
    st.helpTopic = 6605;
    st.textItems = items;
    st.tabOrder = tab;
    DialogPtr d = dlgOpen(167, 4, &st.savedPort, intptr_t(&st));
    if (!d) return 0;
    // Set before the drawing procedures are installed, since they read it as soon as the dialog is
    // shown. It points to a local variable and so has to be cleared before returning.
    gRamp = &ramp;
    for (int16_t it : {kFirstSwatch, kLastSwatch, kPreview}) dlgSetItemProc(d, it, rampItemDraw);
    if (range[0] >= 1) dlgSetLong(d, kCount, int32_t(range[0]));
    setNumberIf(d, kLow, range[1]);
    setNumberIf(d, kHigh, range[2]);
    setNumberIf(d, kStep, range[3]);
    dlgRadioGroup(d, kAscending, kDescending, code < 0 ? kDescending : kAscending);
    dlgSetValue(d, kAllColours, (spec->flags & contSpecByHue) ? 0 : 1);
    palSetEnabled(1, 1);
    int32_t result = 0;
    Boolean ok = dlgStateShow(d, &st, 0);
    while (ok) {
        int16_t item = dlgStateStep(d, &st);
        if (item == kItemCancel) break;
        if (item == kFirstSwatch || item == kLastSwatch) {
            int32_t c = pickColour(d, item, item == kFirstSwatch ? ramp.first : ramp.last);
            if (c < 0) continue;
            // The -1 keeps the other end of the ramp, so one swatch changes at a time.
            contRampFill(&ramp, item == kFirstSwatch ? c : -1, item == kLastSwatch ? c : -1, ramp.step);
            redrawItem(d, item);
        } else if (item == kAscending || item == kDescending) {
            bool down = item == kDescending;
            // The sign is flipped only on a real change of direction, so a second click on the
            // same button does nothing to the ramp. Choosing descending with step 3 gives -3.
            if (down != (ramp.step < 0)) contRampFill(&ramp, -1, -1, -ramp.step);
            dlgRadioGroup(d, kAscending, kDescending, item);
        } else if (item == kAllColours) {
            int16_t on = dlgToggleCheck(d, kAllColours);
            int32_t size = on ? 3 : 1;
            // Changes the size of the step but keeps its sign, so the direction survives.
            contRampFill(&ramp, -1, -1, ramp.step < 0 ? -size : size);
        } else if (item == kItemOK) {
            static const int16_t fields[5] = {4, kCount, kLow, kHigh, kStep};
            double v[4];
            dlgGetNumbers(d, fields, v);
            if (contCheckGridSpec(v) == 0) {
                // The count field is read as a real number, and its fraction is dropped: 7.8 gives
                // 7 levels.
                result = int32_t(std::trunc(v[0]));
                std::memcpy(range, v, sizeof v);
            }
            break;
        } else continue;
        // Reached after a change of colours. The steps that leave the ramp alone skip it with
        // continue.
        redrawItem(d, kPreview);
    }
    palSetEnabled(1, 0);
    gRamp = nullptr;
    dlgStateClose(d, &st);
    spec->zVar = z;
    spec->firstColour = (uint32_t)ramp.first;
    spec->lastColour = (uint32_t)ramp.last;
    // Both flags are cleared first and then set again from the step code, so nothing remains of
    // the earlier choice.
    spec->flags &= ~uint32_t(contSpecReversed | contSpecByHue);
    if (ramp.step < 0) spec->flags |= contSpecReversed;
    if (ramp.step != 3 && ramp.step != -3) spec->flags |= contSpecByHue;
    if (result > 0) {
        spec->lowLevel = range[1], spec->highLevel = range[2], spec->levelStep = range[3];
        contLevelLabelFormat(range[1], range[3], result, &spec->labelWidth, &spec->labelDecimals);
    }
    return result;
}

// ---- the grid dialog -------------------------------------------------------------------------

Boolean contGridDialog(tempGContParms *spec) {
    // Edits the grid on which Z's formula is evaluated. Fields 8 to 11 hold count, low, high and
    // step for X, and 12 to 15 the same for Y. spec changes only when both axes pass the checks,
    // so a cancel leaves the earlier grid.
    DlgState st{};
    int16_t tab[10] = {0};
    DlgTextItems items[1 + 3 * 8] = {8, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15};
    st.helpItem = 3;
    st.helpTopic = 6599;
    st.textItems = items;
    st.tabOrder = tab;
    DialogPtr d = dlgOpen(196, 4, &st.savedPort, intptr_t(&st));
    if (!d) return 0;
    dlgSetText(d, 6, spec->xVar ? smdVarName(spec->xVar) : PSTR("X"));
    dlgSetText(d, 7, spec->yVar ? smdVarName(spec->yVar) : PSTR("Y"));
    // The dialog counts intervals while spec counts points: 21 stored points are shown as 20. A
    // count of 0 is shown as an empty field.
    const double xr[4] = {spec->xGridCount > 0 ? spec->xGridCount - 1.0 : numMissingValue(), spec->xLow, spec->xHigh,
                          spec->xStep};
    const double yr[4] = {spec->yGridCount > 0 ? spec->yGridCount - 1.0 : numMissingValue(), spec->yLow, spec->yHigh,
                          spec->yStep};
    for (int16_t k = 0; k < 4; k++) setNumberIf(d, int16_t(8 + k), xr[k]), setNumberIf(d, int16_t(12 + k), yr[k]);
    dlgFocusText(d, 8, 0);
    Boolean accepted = 0;
    Boolean ok = dlgStateShow(d, &st, 0);
    while (ok) {
        int16_t item = dlgStateStep(d, &st);
        if (item == kItemCancel) break;
        if (item != kItemOK) continue;
        static const int16_t fields[9] = {8, 8, 9, 10, 11, 12, 13, 14, 15};
        double v[8];
        dlgGetNumbers(d, fields, v);
        // contCheckGridSpec returns 0 for a good axis and otherwise the place of the bad field,
        // counted from 1. With ey = 3 the focus goes to item 14. Y is checked only when X is good,
        // so the first bad field gets the focus.
        int32_t ex = contCheckGridSpec(v), ey = ex ? 0 : contCheckGridSpec(v + 4);
        if (ex || ey) {
            SysBeep(10);
            dlgFocusText(d, int16_t(ex ? 7 + ex : 11 + ey), 0);
            continue;
        }
        // Each axis as a count of intervals: one grid point more than that.
        if ((std::trunc(v[0]) + 1) * (std::trunc(v[4]) + 1) > double(contGridMaxPoints)) {
            SysBeep(10);
            dlgFocusText(d, 8, 0);
            continue;
        }
        spec->xGridCount = int32_t(std::trunc(v[0] + 1));
        spec->xLow = v[1], spec->xHigh = v[2], spec->xStep = v[3];
        spec->yGridCount = int32_t(std::trunc(v[4] + 1));
        spec->yLow = v[5], spec->yHigh = v[6], spec->yStep = v[7];
        accepted = 1;
        break;
    }
    dlgStateClose(d, &st);
    return accepted;
}

// Builds a table with one row per grid point, with copies of X, Y and Z and Z's formula. On
// success the caller gets the new table, and spec's columns are replaced by the new ones. On
// failure it returns null and leaves spec as it was.
SmdTable *contGridTable(SmdTable *src, tempGContParms *spec) {
    int32_t nx = spec->xGridCount, ny = spec->yGridCount;
    // The product is taken in 64 bits, so the limit is tested before the 32-bit row count is
    // formed.
    if (nx < 1 || ny < 1 || int64_t(nx) * ny > contGridMaxPoints) {
        alertIndString(134, 20);
        return nullptr;
    }
    int32_t rows = nx * ny;
    SmdTable *t = smdNew(3, rows);
    if (!t) return nullptr;
    Str255 name;
    GetIndString(name, 134, 6);
    pstrReplaceParam(name, PSTR("%0"), smdGetNameC(src));
    smdSetName(t, name);
    // Each copy is made only if the one before succeeded, so a single test of z covers the three
    // columns.
    SmdVar *x = smdVarCloneInto(src, spec->xVar, t);
    SmdVar *y = x ? smdVarCloneInto(src, spec->yVar, t) : nullptr;
    SmdVar *z = y ? smdVarCloneInto(src, spec->zVar, t) : nullptr;
    bool ok = z && smdVarCopyFormula(src, spec->zVar, t, z) && smdAppendRows(t, rows);
    if (!ok) {
        smdDispose(t);
        return nullptr;
    }
    double xv = spec->xLow;
    // Y runs fastest: with ny = 31, the point i = 2, j = 5 is row 2 * 31 + 5 = 67. The coordinates
    // are built by adding the step repeatedly, from the low value on.
    for (int32_t i = 0; i < nx; i++, xv += spec->xStep) {
        double yv = spec->yLow;
        for (int32_t j = 0; j < ny; j++, yv += spec->yStep) {
            smdVarPutRaw(t, x, i * ny + j, &xv);
            smdVarPutRaw(t, y, i * ny + j, &yv);
        }
    }
    // Z is evaluated only now, because its formula reads the X and Y values stored above.
    if (ExprRecord *f = smdVarFormula(z)) exprEvalNow(f);
    spec->xVar = x, spec->yVar = y, spec->zVar = z;
    return t;
}

// True when Z has a formula that refers to both columns. Null is accepted for each argument and
// gives false, so callers need not check their columns first.
int32_t contZHasFormulaOf(SmdVar *z, SmdVar *x, SmdVar *y) {
    ExprRecord *f = z ? smdVarFormula(z) : nullptr;
    return f && x && y && exprColumnRefCount(f, x) > 0 && exprColumnRefCount(f, y) > 0;
}

// ---- the choice dialogs ----------------------------------------------------------------------

namespace {
// With a missing low level, contLevelsDialog takes its range from the column's values instead of
// the stored one. The colours go back to the full run of chart hues.
void resetLevels(tempGContParms *spec) {
    spec->lowLevel = spec->highLevel = numMissingValue();
    spec->firstColour = (uint32_t)clrChartToPalette(0);
    spec->lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
}

// The choice is made in a local copy, so a cancel keeps the level table that spec had.
Boolean chooseLevelTable(SmdTable *t, tempGContParms *spec) {
    Str255 prompt;
    GetIndString(prompt, 134, 11);
    SmdTable *chosen = spec->levelTable;
    if (!dlgSelectTable(t, prompt, 6631, &chosen) || !chosen) return 0;
    spec->levelTable = chosen;
    return 1;
}
}  // namespace

// Asks again for the kind of levels and the fill of an existing plot. It works directly on the
// caller's spec, also before OK is pressed, which is why respecify keeps a copy.
int32_t contSpecDialog(SmdTable *t, tempGContParms *spec) {
    if (spec->levelCount == 0) {
        resetLevels(spec);
        spec->flags |= contSpecByHue;
    }
    spec->flags &= ~uint32_t(contSpecTable);
    // At least one kind must be set, so that a radio button can be chosen below. The table flag
    // was just cleared, so the dialog opens on automatic or specified levels.
    if (!(spec->flags & (contSpecAuto | contSpecCount))) spec->flags |= contSpecAuto;
    DlgState st{};
    int16_t tab[4] = {0};
    st.helpItem = 3;
    st.helpTopic = 6604;
    st.tabOrder = tab;
    DialogPtr d = dlgOpen(166, 0, &st.savedPort, intptr_t(&st));
    if (!d) return 0;
    Str255 text;
    // The item's own text is a pattern: %0 is replaced by the table's name and %1 by Z's name, or
    // by the letter Z when there is no column.
    dlgGetText(d, 9, text);
    pstrReplaceParam(text, PSTR("%0"), smdGetNameC(t));
    pstrReplaceParam(text, PSTR("%1"), spec->zVar ? smdVarName(spec->zVar) : PSTR("Z"));
    dlgSetText(d, 9, text);
    dlgRadioGroup(d, 5, 7, (spec->flags & contSpecCount) ? 6 : 5);
    dlgSetValue(d, 8, (spec->flags & contSpecFill) ? 1 : 0);
    dlgEnableItemIf(d, 7, appOtherTableWithRows(t) != 0);
    int32_t result = 0;
    Boolean ok = dlgStateShow(d, &st, 0);
    while (ok) {
        int16_t item = dlgStateStep(d, &st);
        if (item == kItemCancel) break;
        if (item == 5) dlgRadioGroup(d, 5, 7, 5);
        else if (item == 6) {
            int32_t n = contLevelsDialog(t, spec->zVar, spec);
            if (n > 0) spec->levelCount = n, dlgRadioGroup(d, 5, 7, 6);
        } else if (item == 7) {
            if (chooseLevelTable(t, spec)) dlgRadioGroup(d, 5, 7, 7);
        } else if (item == 8) dlgToggleCheck(d, 8);
        else if (item == kItemOK) {
            result = contReadChoice(d, spec, 5, 8);
            // A choice without its count or table gives 0. The dialog then beeps and stays open.
            if (result) break;
            SysBeep(10);
        }
    }
    dlgStateClose(d, &st);
    return result;
}

// The ternary plot's dialog has the same choices plus a list of columns for Z. The level range and
// colours start afresh each time. A Z that spec already has goes before the list's selection,
// which is asked only when spec has none.
int32_t contTernSpecDialog(SmdTable *t, tempGContParms *spec) {
    resetLevels(spec);
    spec->flags |= contSpecAuto | contSpecByHue;
    DlgState st{};
    DlgListGroup g{};
    DlgListEntry le{};
    int16_t tab[4] = {0};
    DlgItemKey keys[4];
    dlgFillItemTable(keys, 4, 6, '1');
    st.helpItem = 3;
    st.helpTopic = 6604;
    st.tabOrder = tab;
    st.keyTable = keys;
    st.keyCount = 4;
    st.listGroup = &g;
    g.firstListItem = 5;
    g.listCount = 1;
    g.lists = &le;
    g.drawProc = dlgListItemDrawProc;
    DialogPtr d = dlgOpen(191, 0, &st.savedPort, intptr_t(&st));
    if (!d) return 0;
    dlgCenterItemText(d, smdGetNameC(t), 12);
    Rect r;
    dlgGetItemRect(d, 5, &r);
    InsetRect(&r, 3, 3);
    // The list is made inside the item's rectangle, 3 pixels in from each side. Without it there
    // is nothing to choose from, so the dialog is closed again.
    le.list = svListNewRows(d, 0, 1, &r, 0, 0);
    if (!le.list) {
        dlgStateClose(d, &st);
        return 0;
    }
    SetDialogItem(d, 5, userItem, reinterpret_cast<Handle>(g.drawProc), &r);
    dlgTabOrderAdd(d, &st, -5);
    int32_t cols = smdGetColCount(t);
    int16_t pre = -1;
    for (int32_t c = 0; c < cols; c++) {
        SmdVar *v = smdGetVar(t, c);
        const unsigned char *name = smdVarName(v);
        svListAddRow(le.list, -1, name + 1, name[0]);
        // Preselects spec's own Z, or without one the first column whose role is 2. Rows are added
        // in column order, so a row number is also a column number, which selected() relies on.
        if (pre < 0 && (spec->zVar ? v == spec->zVar : smdVarRole(v) == 2)) pre = int16_t(c);
    }
    if (pre >= 0) LSetSelect(1, Cell{pre, 0}, le.list);
    dlgRadioGroup(d, 6, 8, 6);
    dlgEnableItemIf(d, 8, appOtherTableWithRows(t) != 0);
    auto selected = [&]() -> SmdVar * {
        for (int32_t c = 0; c < cols; c++)
            if (svListIsSelected(le.list, Cell{int16_t(c), 0})) return smdGetVar(t, c);
        return nullptr;
    };
    int32_t result = 0;
    Boolean ok = dlgStateShow(d, &st, 0);
    while (ok) {
        // Checked before every step, so OK becomes available as soon as there is a Z.
        dlgEnableItemIf(d, kItemOK, spec->zVar || selected());
        int16_t item = dlgStateStep(d, &st);
        if (item == kItemCancel) break;
        if (item == 6) dlgRadioGroup(d, 6, 8, 6);
        else if (item == 7) {
            // The levels need a column to take their range from, so without one the dialog beeps
            // and waits.
            SmdVar *z = spec->zVar ? spec->zVar : selected();
            if (!z) {
                SysBeep(10);
                continue;
            }
            int32_t n = contLevelsDialog(t, z, spec);
            if (n > 0) spec->levelCount = n, dlgRadioGroup(d, 6, 8, 7);
        } else if (item == 8) {
            if (chooseLevelTable(t, spec)) dlgRadioGroup(d, 6, 8, 8);
        } else if (item == 9) dlgToggleCheck(d, 9);
        else if (item == kItemOK) {
            // The selection is taken over only now, at OK, and without a column the dialog ends
            // with result 0.
            if (!spec->zVar) spec->zVar = selected();
            if (!spec->zVar) break;
            result = contReadChoice(d, spec, 6, 9);
            if (result) break;
            SysBeep(10);
        }
    }
    dlgStateClose(d, &st);
    return result;
}
