// The contour legend under a contour or ternary plot: the Z column's name
// and a cell per level with its swatch and value; clicks select levels
// (each mode keeps its own selection), and the shared option items act on
// the displays and on the selected levels.
#include <cstdlib>
#include <initializer_list>

#include "display/services.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/contour/conteng.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/layers.h"
#include "shell/menus.h"
#include "table/smdata.h"

namespace {
constexpr uint8_t stOff = 0, stOn = 1, stEnabled = 2, stDisabled = 4, stKeepCheck = 8;

// Line and fill modes use separate bits of levelStates, so switching the mode shows the other
// selection and leaves this one stored.
uint32_t selectBit(const GContStr *e) { return e->fill ? contLevelFillSelected : contLevelLineSelected; }

// Builds the label of cell k. Levels 10 and 20 read "10" and "20" in line mode, and "<= 10", "<=
// 20", "> 20" in fill mode, where the extra last cell borrows the highest level.
void levelText(const GContStr *e, int32_t k, StringPtr out) {
    const ContDataStr *d = e->data;
    int32_t n = e->levelCount;
    double v = e->levels[k < n ? k : n - 1];
    int32_t width = d && d->labelFormat[0] ? d->labelFormat[0] : 10, decimals = d ? d->labelFormat[1] : 2;
    Str255 num;
    numFormatDouble(num, v, width, decimals);
    pstrTrim(num);
    out[0] = 0;
    // pstrCopy takes its source first, whereas pstrAppend takes its destination first.
    if (e->fill) pstrCopy(k < n ? PSTR("<= ") : PSTR("> "), out);
    pstrAppend(out, num);
}

const unsigned char *zName(const GContStr *e) {
    return e->data && e->data->zVar ? smdVarName(e->data->zVar) : PSTR("Z");
}

// The area here is no ordinary rectangle: contLegendLayout has put the cell origin in left and
// top, the cell width in right and the line height in bottom.
void cellDraw(const GContStr *e, const Rect *area, int32_t perRow, int32_t k) {
    int16_t line = area->bottom, width = area->right;
    Rect cell;
    cell.left = (int16_t)(area->left + (k % perRow) * width);
    cell.top = (int16_t)(area->top + (k / perRow) * line);
    cell.right = (int16_t)(cell.left + width);
    cell.bottom = (int16_t)(cell.top + line);
    bool selected = (e->levelStates[k] & selectBit(e)) != 0;
    int16_t mid = (int16_t)((cell.top + cell.bottom) / 2);
    // The level's colour applies to the swatch alone; the default is restored before the text is
    // drawn.
    clrSetFore((int32_t)e->colours[k]);
    if (e->fill) {
        Rect sw{(int16_t)(mid - 5), cell.left, (int16_t)(mid + 5), (int16_t)(cell.left + 20)};
        if (selected) {
            Pattern p;
            GetIndPattern(&p, 0, 5);
            FillRect(&sw, &p);
        } else PaintRect(&sw);
    } else {
        PenSize(selected ? 4 : 2, selected ? 4 : 2);
        MoveT(cell.left, (int16_t)(mid - 1));
        Line(20, 0);
        PenNormal();
    }
    clrSetForeDefault();
    Str255 s;
    levelText(e, k, s);
    FontInfo fi;
    GetFontInfo(&fi);
    // Bold plus italic marks a selected cell. The style call at the end undoes it, otherwise the
    // following cells would inherit it.
    if (selected) TextFace(3);
    MoveT((int16_t)(cell.left + 24), (int16_t)(cell.bottom - fi.descent));
    DrawString(s);
    dspSetTextStyle(dspStyleText);
}

// Draws from the same contLegendLayout result that contLegendCellAt uses for clicks, so cells on
// screen and cells hit agree as long as both pass the frame's rectangle.
void legendDraw(const Rect *r, intptr_t d1, intptr_t) {
    const GContStr *e = reinterpret_cast<const GContStr *>(d1);
    if (!e->levels || !e->levelStates || !e->colours) return;
    dspSetTextStyle(dspStyleText);
    Rect area = *r;
    int32_t perRow = contLegendLayout(e, &area, 1);
    if (perRow < 1) return;
    FontInfo fi;
    GetFontInfo(&fi);
    // The bottom of the area holds the line height, so this is the baseline of the first row of
    // cells.
    MoveT((int16_t)(r->left + 2), (int16_t)(area.top + area.bottom - fi.descent));
    DrawString(zName(e));
    drawGroupBegin();
    for (int32_t k = 0; k < contLegendCells(e); k++) cellDraw(e, &area, perRow, k);
    drawGroupEnd();
}

// Selects first, then offers the pop-up, so that the chosen colour or label acts on the new
// selection. A plain click outside the cells clears the selection, while an option click there
// changes nothing.
int32_t legendClick(Point pt, const Rect *r, intptr_t d1, intptr_t) {
    GContStr *e = reinterpret_cast<GContStr *>(d1);
    if (dspGetTool() == dspToolCrossHair) return 1;
    if (!e->levelStates) return 0;
    int16_t mods = appEventModifiers();
    int32_t k = contLegendCellAt(e, r, pt);
    if (k < 0 && (mods & optionKey)) return 2;
    if (contLegendSelect(e, k, mods)) {
        if (e->legendFrame) dspInvalNode(e->legendFrame);
        if (e->plotFrame) dspInvalNode(e->plotFrame);
    }
    // Option on a cell: colour or label the selected levels from menu 154.
    if (k >= 0 && (mods & optionKey)) {
        // In terms of the constants above, 2 is stEnabled and 10 is stEnabled with stKeepCheck.
        static const uint8_t states[3] = {2, 10, 10};
        palSetEnabled(1, 1);
        int16_t chosenMenu = 0;
        int16_t item = menuPopUp(nullptr, 154, states, pt, &chosenMenu);
        // The menu number is tested before the item, because item 2 of the colour menu 49 must not
        // be taken for the label command.
        if (item > 0 && chosenMenu == 49) contCurveItem(e, item, 49);
        else if (item == 2) contCurveItem(e, 10, 139);
        palSetEnabled(1, 0);
    }
    return 2;
}
}  // namespace

// Fill mode has one cell more than there are levels, for the values above the last.
// contLevelsAlloc allocates that extra entry in either mode, so the mode can change without a new
// allocation.
int32_t contLegendCells(const GContStr *e) { return e->levels ? e->levelCount + (e->fill ? 1 : 0) : 0; }

// Works out how many cells fit in a row and returns that, or 0 without levels. For drawing, r
// comes back as cell origin, cell width and line height; otherwise just its bottom is set, to the
// height the legend needs. The text style is set first because the widths are measured in it.
int32_t contLegendLayout(const GContStr *e, Rect *r, int32_t forDrawing) {
    InsetRect(r, 2, 2);
    if (!e->levels) return 0;
    dspSetTextStyle(dspStyleText);
    const ContDataStr *d = e->data;
    int32_t decimals = d ? d->labelFormat[1] : 2, width = d && d->labelFormat[0] ? d->labelFormat[0] : 10;
    int32_t numberWidth = dspMaxNumberWidth(e->levels, 0, e->levelCount, decimals, width);
    int32_t prefix = StringWidth(PSTR("<= ")), name = StringWidth(zName(e)) + 4;
    int32_t cellWidth = numberWidth + 40 + prefix, available = r->right - r->left - name;
    int32_t cells = contLegendCells(e);
    // A cell wider than the space still gets a row of its own. With 360 available and cells 90
    // wide, four fit.
    int32_t perRow = available >= cellWidth ? available / cellWidth : 1;
    if (perRow > cells) perRow = cells;
    if (perRow < 1) perRow = 1;
    // Rounds up: 7 cells at 3 per row give (7 + 2) / 3 = 3 rows.
    int32_t rows = (cells + perRow - 1) / perRow, line = dspTextLineHeight(dspStyleText) + 4;
    if (forDrawing) {
        r->left = (int16_t)(r->left + name + 4);
        // Centres the rows in the frame. This has to precede the next line, which replaces the
        // real bottom by the line height.
        r->top = (int16_t)((r->bottom + r->top - line * rows) / 2 + 2);
        r->bottom = (int16_t)line;
        r->right = (int16_t)cellWidth;
    } else r->bottom = (int16_t)(r->top + line * rows + 4);
    return perRow;
}

// Returns the cell under the point or -1. Points left of or above the cells are refused before
// dividing, since integer division would round a small negative offset to column or row 0. With 3
// per row, cells 90 wide and lines of 16, an offset of (200, 20) is column 2, row 1, cell 5.
int32_t contLegendCellAt(const GContStr *e, const Rect *frame, Point pt) {
    Rect area = *frame;
    int32_t perRow = contLegendLayout(e, &area, 1);
    if (perRow < 1 || pt.h < area.left || pt.v < area.top) return -1;
    int32_t col = (pt.h - area.left) / area.right, row = (pt.v - area.top) / area.bottom;
    if (col >= perRow) return -1;
    int32_t k = row * perRow + col;
    // The last row may be only partly filled.
    return k < contLegendCells(e) ? k : -1;
}

// The height of 200 is a placeholder that the layout call replaces. The frame's drawing and click
// routines receive e as a bare pointer, so e must live as long as the frame.
DspNode *contLegendNew(GContStr *e, int16_t width) {
    Rect r{0, 0, 200, width};
    contLegendLayout(e, &r, 0);
    Point size{(int16_t)(r.bottom + 2), width};
    DspNode *frame = dspNewGFrame(size, 6615, dspNewThing(intptr_t(e), 0, legendDraw, legendClick), nullptr);
    if (!frame) return nullptr;
    dspFrameSetBackground(3, frame);
    e->legendFrame = frame;
    return dspNewBorderRect(5, 5, 5, 5, 0, frame);
}

void contLegendRelayout(GContStr *e) {
    if (!e->legendFrame) return;
    Point size = dspFrameGetSize(e->legendFrame);
    Rect r{0, 0, 200, size.h};
    contLegendLayout(e, &r, 0);
    // The width is kept and the height follows the number of rows. This call takes width before
    // height, unlike the Point in contLegendNew.
    dspFrameSetSize(e->legendFrame, size.h, (int16_t)(r.bottom + 2));
    DocRecord *d = docFront();
    if (d) docRelayout(d, nullptr), docInval(d);
}

int32_t contFirstSelected(const GContStr *e) {
    uint32_t bit = selectBit(e);
    for (int32_t k = 0; e->levelStates && k < contLegendCells(e); k++)
        if (e->levelStates[k] & bit) return k;
    return -1;
}

// Marks the cells that must change, then flips them, and returns 1 if there were any. Shift
// selects the span from the first selected cell to k, command toggles k, and a plain click or
// option leaves k alone selected. The caller makes sure levelStates exists.
int32_t contLegendSelect(GContStr *e, int32_t k, int16_t mods) {
    uint32_t bit = selectBit(e);
    int32_t n = contLegendCells(e);
    if (mods & optionKey) mods &= ~(shiftKey | cmdKey);
    for (int32_t i = 0; i < n; i++) {
        bool on = (e->levelStates[i] & bit) != 0, want = on;
        if (k < 0) want = false;
        else if (mods & shiftKey) {
            // Read again for each cell, so the selection must not change during this loop; that is
            // why flipping waits for the second one. With cell 2 selected, a shift click on 5
            // gives 2 to 5.
            int32_t f = contFirstSelected(e);
            if (f < 0) f = k;
            int32_t lo = f < k ? f : k, hi = f < k ? k : f;
            want = i >= lo && i <= hi;
        } else if (mods & cmdKey) want = i == k ? !on : on;
        else want = i == k;
        if (want != on) e->levelStates[i] |= contLevelChanged;
    }
    int32_t changed = 0;
    for (int32_t i = 0; i < n; i++)
        if (e->levelStates[i] & contLevelChanged) {
            e->levelStates[i] ^= bit;
            e->levelStates[i] &= ~contLevelChanged;
            changed = 1;
        }
    return changed;
}

// The index into s is the item number used by contCurveItem, so s needs at least 12 entries; 0 and
// 1 are left alone.
void contCurveStates(const GContStr *e, uint8_t *s) {
    bool curves = e->curves != nullptr;
    for (int k = 2; k <= 11; k++) s[k] = stDisabled;
    if (curves && e->contoursShown) {
        s[2] = stOn;
        s[3] = e->legendShown ? stOn : stOff;
        s[7] = e->fill ? stOn : stOff;
        s[10] = s[11] = stEnabled;
        // Item 9 needs a selected level in the current mode.
        s[9] = contFirstSelected(e) >= 0 ? stEnabled : stDisabled;
    } else if (curves) {
        s[2] = stOff;
        s[3] = s[7] = stDisabled;
        s[9] = s[10] = s[11] = stDisabled;
    } else {
        s[9] = s[11] = stDisabled;
    }
    if (curves) {
        s[4] = e->meshShown ? stOn : stOff;
        s[5] = e->boundaryShown ? stOn : stOff;
    }
    for (int k : {9, 11})
        if (!curves) s[k] |= stKeepCheck, s[k] &= ~stOn;
    s[6] = s[8] = stEnabled;
}

// Carries out a menu choice and redraws the front document. Returns 1 for an item it does not
// handle, before any redraw, and 2 otherwise.
int32_t contCurveItem(GContStr *e, int16_t item, int16_t menu) {
    int32_t n = contLegendCells(e);
    if (menu == 49) {
        uint32_t bit = selectBit(e);
        // Menu items count from 1 and palette entries from 0.
        for (int32_t k = 0; e->levelStates && k < n; k++)
            if (e->levelStates[k] & bit) e->colours[k] = (uint32_t)clrPaletteEntry(item - 1);
    } else
        switch (item) {
            case 2:
                e->contoursShown = uint8_t(!e->contoursShown);
                if (e->legendFrame) e->legendShown = e->contoursShown;
                break;
            case 3: e->legendShown = uint8_t(!e->legendShown); break;
            case 4: e->meshShown = uint8_t(!e->meshShown); break;
            case 5: e->boundaryShown = uint8_t(!e->boundaryShown); break;
            case 7: e->fill = uint8_t(!e->fill); break;
            case 10: {
                // Acts on the selected levels, or on all cells if none is selected. If any of them
                // lacks a label, all get one; otherwise all lose theirs. With two of three
                // labelled, the first use labels the third and the next clears all three.
                bool any = contFirstSelected(e) >= 0, missing = false;
                uint32_t bit = selectBit(e);
                for (int32_t k = 0; k < n; k++)
                    if ((!any || (e->levelStates[k] & bit)) && !(e->levelStates[k] & contLevelLabelled)) missing = true;
                for (int32_t k = 0; k < n; k++)
                    if (!any || (e->levelStates[k] & bit)) {
                        if (missing) e->levelStates[k] |= contLevelLabelled;
                        else e->levelStates[k] &= ~contLevelLabelled;
                    }
                break;
            }
            case 11:
                // Starts at levelCount itself, so the extra colour takes part. With 4 levels,
                // entries 0 and 4 and then 1 and 3 are exchanged, and 2 stays.
                for (int32_t i = 0, j = e->levelCount; e->colours && i < j; i++, j--) {
                    uint32_t t = e->colours[i];
                    e->colours[i] = e->colours[j], e->colours[j] = t;
                }
                break;
            default: return 1;
        }
    DocRecord *d = docFront();
    if (d && (item == 2 || item == 3 || item == 7)) docRelayout(d, nullptr);
    if (d) docInval(d);
    return 2;
}
