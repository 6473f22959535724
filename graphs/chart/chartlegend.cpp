// The chart's legend: which entries a chart needs (levels, series, or
// series by level), their grid at the right of the plots or below them,
// drawing each entry's swatch and text, and moving it by option-click.
#include "display/services.h"
#include "foundation/pstring.h"
#include "graphs/chart/chart.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "kit/resource.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdata.h"

// The kind decides what one entry stands for: 1 is a level, 2 a series, 3 a level within a series,
// and 0 means no legend. Levels need entries only when the chart is a pie or stacked, series only
// when it is an overlay. Every path sets count, so with 4 levels and 3 series a stacked overlay
// gives kind 3 and 12 entries.
int32_t chartLegendKind(const Chart *c, int32_t *count) {
    int32_t L = chartLevelCount(c), kind = 0;
    bool levels = c->pie || c->stacked;
    if (levels && !c->overlay) kind = 1, *count = L;
    else if (c->overlay && !levels) kind = 2, *count = c->nY;
    else if (c->overlay && levels) kind = 3, *count = L * c->nY;
    else *count = 0;
    return kind;
}

// With an inner variable, the label is that column's text in the level's first row. Without one,
// the level number is itself the row and no column is passed. A missing levelFirstRows leaves out
// as an empty Pascal string.
static void levelLabel(Chart *c, int32_t l, unsigned char *out) {
    out[0] = 0;
    int32_t row = chartInner(c) ? (c->levelFirstRows ? c->levelFirstRows[l] : -1) : l;
    if (row < 0) return;
    if (chartInner(c)) smdCellDisplayText(nullptr, row, c->table, chartInner(c), out);
    else smdCellDisplayText(nullptr, row, c->table, nullptr, out);
}

static void entryText(Chart *c, int32_t kind, int32_t l, int32_t j, unsigned char *out) {
    if (kind == 1) return levelLabel(c, l, out);
    if (kind == 2) return pstrCopy(smdVarName(c->vars[j].column), out);
    Str255 lev;
    levelLabel(c, l, lev);
    // The template comes from a string resource, with the series name going into %0 and the level
    // label into %1.
    GetIndString(out, 9131, 2);
    pstrReplaceParam(out, PSTR("%0"), smdVarName(c->vars[j].column));
    pstrReplaceParam(out, PSTR("%1"), lev);
}

// Entry i: kind 3 runs over the levels of each series in turn.
static void entryOf(const Chart *c, int32_t kind, int32_t i, int32_t *l, int32_t *j) {
    // With 3 levels, entry 4 of kind 3 is level 1 of series 1. The index a kind doesn't use is 0,
    // so it can still subscript an array.
    int32_t L = chartLevelCount(c);
    *l = kind == 2 ? 0 : kind == 1 ? i : i % L;
    *j = kind == 2 ? i : kind == 1 ? 0 : i / L;
}

// The sign of the result carries the fill order: a positive value is the rows per column, filled
// downwards, and a negative one is minus the columns per row, filled across. chartLegendCellRect
// must get it unchanged. The style is set before measuring because StringWidth uses the current
// font.
int32_t chartLegendLayout(Chart *c, Point *size, Point *cell, bool right, bool keep) {
    int32_t count, kind = chartLegendKind(c, &count), h = dspTextLineHeight(dspStyleText), wide = 0;
    dspSetTextStyle(dspStyleText);
    for (int32_t i = 0; i < count; i++) {
        int32_t l, j;
        Str255 s;
        entryOf(c, kind, i, &l, &j);
        entryText(c, kind, l, j, s);
        int32_t w = StringWidth(s);
        if (w > wide) wide = w;
    }
    // 33 covers the 18-wide swatch, the 5 gap before the text and 10 of space after it.
    cell->h = int16_t(wide + 33);
    cell->v = int16_t((3 * h) / 2);
    // An empty legend is still laid out as one cell, which keeps the row and column counts at 1 or
    // more and the divisions below valid.
    if (count < 1) count = 1;
    if (right) {
        // The height given limits the rows, and the width follows. With size.v 100, cell.v 18 and
        // 12 entries, 5 rows fit, so (12 + 4) / 5 gives 3 columns. Unless keep is set, the height
        // then shrinks to 90.
        int32_t rows = size->v / cell->v;
        if (rows < 1) rows = 1;
        if (rows > count) rows = count;
        int32_t cols = (count + rows - 1) / rows;
        size->h = int16_t(cell->h * cols);
        if (!keep) size->v = int16_t(rows * cell->v);
        return rows;
    }
    int32_t cols = size->h / cell->h;
    if (cols < 1) cols = 1;
    if (cols > count) cols = count;
    int32_t rows = (count + cols - 1) / cols;
    size->v = int16_t(cell->v * rows);
    if (!keep) size->h = int16_t(cols * cell->h);
    return -cols;
}

void chartLegendCellRect(Point cell, int32_t layout, int32_t i, Point origin, Rect *out) {
    int32_t row, col;
    // Layout 5 puts entry 7 at column 1, row 2; layout -4 puts it at row 1, column 3.
    if (layout > 0) col = i / layout, row = i % layout;
    else row = i / -layout, col = i % -layout;
    out->left = int16_t(origin.h + col * cell.h);
    out->top = int16_t(origin.v + row * cell.v);
    out->right = int16_t(out->left + cell.h);
    out->bottom = int16_t(out->top + cell.v);
}

static void drawEntry(Chart *c, int32_t kind, int32_t l, int32_t j, const Rect *r) {
    int32_t h = dspTextLineHeight(dspStyleText);
    Rect sw{r->top, r->left, int16_t(r->top + h), int16_t(r->left + 18)};
    ChartVars *v = &c->vars[j];
    Pattern pat;
    if (kind == 1 || kind == 3) {
        const Pattern *pp = nullptr;
        if (c->patterns) drawGetPattern(&pat, int16_t(c->levelPatterns[l])), pp = &pat;
        // Kind 3 passes the series colour along with the level's; -1 stands in when there is no
        // second colour.
        drawPatternBar(&sw, false, (c->levelStates[l] & rsColor) >> 8, kind == 3 ? (v->style & rsColor) >> 8 : -1, pp);
    } else if (!(c->layoutFlags & chartLayoutNeedles) && v->bar > 0) {
        const Pattern *pp = nullptr;
        if (c->patterns) drawGetPattern(&pat, int16_t(v->pattern)), pp = &pat;
        drawPatternBar(&sw, false, (v->style & rsColor) >> 8, -1, pp);
    } else if (!(c->layoutFlags & chartLayoutNeedles) && v->line > 0 && v->connect > 0) {
        drawLegendLine(&sw, 2, v->style);
    } else {
        drawLegendMarker(&sw, 0, v->style);
    }
    clrSetForeDefault();
    Str255 s;
    entryText(c, kind, l, j, s);
    const FontInfo &fi = dspTextFontInfo(dspStyleText);
    // The swatch is one text line high, so going up by the descent from its bottom gives the
    // text's baseline.
    MoveT(int16_t(sw.right + 5), int16_t(sw.bottom - fi.descent));
    DrawString(s);
}

void chartLegendDrawEntries(const Rect *r, Chart *c, const uint16_t *changed) {
    int32_t count, kind = chartLegendKind(c, &count);
    if (!kind || !c->levelStates) return;
    drawGroupBegin();
    dspSetTextStyle(dspStyleText);
    Point size{int16_t(r->bottom - r->top), int16_t(r->right - r->left)}, cell;
    int32_t layout = chartLegendLayout(c, &size, &cell, c->legendRight != 0, false);
    // The layout call has shrunk size to the grid, so half of what remains on each axis centres it
    // in r.
    Point origin{int16_t(r->top + (r->bottom - r->top - size.v) / 2), int16_t(r->left + (r->right - r->left - size.h) / 2)};
    int32_t L = chartLevelCount(c);
    for (int32_t i = 0; i < count; i++) {
        int32_t l, j;
        entryOf(c, kind, i, &l, &j);
        Rect e;
        chartLegendCellRect(cell, layout, i, origin, &e);
        // A null changed draws everything. Otherwise a level whose entry has the 0x8000 bit set is
        // skipped, and the old swatch is erased before the new one is drawn.
        if (changed) {
            // Only level entries follow row states: their level's first cell.
            if (kind == 2 || (changed[l] & 0x8000)) continue;
            Rect sw{e.top, e.left, int16_t(e.top + dspTextLineHeight(dspStyleText)), int16_t(e.left + 18)};
            EraseRect(&sw);
            c->redrawCount++;
        }
        drawEntry(c, kind, l, j, &e);
        (void)L;
    }
    drawGroupEnd();
}

static void legendDraw(const Rect *r, intptr_t, intptr_t record) {
    chartLegendDrawEntries(r, reinterpret_cast<Chart *>(record), nullptr);
}

static int32_t legendClick(Point p, const Rect *r, intptr_t, intptr_t record) {
    Chart *c = reinterpret_cast<Chart *>(record);
    if (!PtInRect(p, r)) return 0;
    if (!(appEventModifiers() & optionKey)) return 1;
    MenuHandle m = GetMenu(c->legendRight ? 15813 : 15812);
    if (!m) return 2;
    // PopUpMenuSelect needs the menu in the menu list; -1 inserts it without a title in the menu
    // bar, and DeleteMenu takes it out again afterwards.
    InsertMenu(m, -1);
    Point g = p;
    LocalToGlobal(&g);
    int32_t chosen = PopUpMenuSelect(m, g.v, g.h, 0);
    DeleteMenu((*m)->menuID);
    // The low word is the item number, 0 when nothing was picked. Any item moves the legend to the
    // other side.
    if ((chosen & 0xFFFF) > 0) {
        chartPlaceLegend(c, c->legendRight ? 0 : 1);
        docRelayout(c->report, nullptr);
        docInval(c->report);
    }
    return 2;
}

// A negative where keeps the current side, or takes the one in layoutFlags if neither flag is set;
// otherwise it must be 0 (below) or 1 (right). The flags are stored before the early return, so
// the choice holds even without a root.
int32_t chartPlaceLegend(Chart *c, int32_t where) {
    if (where < 0) {
        if (c->legendRight) where = 1;
        else if (c->legendBelow) where = 0;
        else where = (c->layoutFlags & chartLayoutRight) ? 1 : 0;
    }
    c->legendRight = uint8_t(where);
    c->legendBelow = uint8_t(1 - where);
    int32_t count;
    if (!chartLegendKind(c, &count) || !c->root) return 1;
    Point ext = dspLayout(c->root, Point{0, 0}, 0);
    Point size = where ? Point{ext.v, 0} : Point{0, ext.h}, cell;
    chartLegendLayout(c, &size, &cell, where == 1, false);
    DspNode **node = where ? &c->legendRightNode : &c->legendBelowNode;
    DspNode **frame = where ? &c->legendRightFrame : &c->legendBelowFrame;
    // Each side keeps its own frame once built, so later calls only resize it, and invalidate the
    // report only when the size really changed.
    if (*frame) {
        Point old = dspFrameGetSize(*frame);
        if (old.v != size.v || old.h != size.h) {
            dspFrameSetSizePt(*frame, size);
            if (c->report) docInval(c->report);
        }
        return 1;
    }
    // The chart pointer travels as the record that legendDraw and legendClick cast back, so the
    // chart must outlive this node.
    DspNode *f = dspNewGFrame(size, 6100, dspNewThing(0, intptr_t(c), legendDraw, legendClick), nullptr);
    if (!f) return -1;
    dspFrameSetBackground(3, f);
    *frame = f;
    *node = dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 0, f));
    if (where) dspAppendChild(c->plotRow, dspNewIfNode(&c->legendRight, *node));
    else dspAppendChild(c->plotColumn, dspNewIfNode(&c->legendBelow, *node));
    return 1;
}
