// The stem-and-leaf plot of a continuous column, drawn as text: stems, one
// leaf digit per observation and the count of each line. Selected rows show
// as bold leaves in the row's colour; clicking a leaf selects its row and
// clicking a stem selects the whole line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analyses/univariate/diststem.h"
#include "display/draw.h"
#include "host/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "table/rowstate.h"
#include "table/smdlisten.h"

// The button leaf's client values are 32 bits: the plot is found by its id.
static StemLeafInfo *gPlots;
// Ids start at 1, so a record that was computed but not started still has id 0 and is not found by
// plotOfId.
static int32_t gNextId = 1;

// Null means the plot has been freed or was never listed. The callbacks below rely on that answer
// to do nothing when they arrive late.
static StemLeafInfo *plotOfId(int32_t id) {
    for (StemLeafInfo *p = gPlots; p; p = p->nextPlot)
        if (p->id == id) return p;
    return nullptr;
}

static void freeLines(StemLeafInfo *info) {
    for (int32_t j = 0; j < info->lineCount; j++) {
        MEMFree(&info->lines[j].slots);
        MEMFree(&info->lines[j].digits);
    }
}

// Also serves a half-built record: lineCount stays 0 until the line array exists, so freeLines
// does not touch a missing array. Slots and digits go before the array that holds their pointers.
static void freeInfo(StemLeafInfo **info) {
    if (!*info) return;
    freeLines(*info);
    MEMFree(&(*info)->rowMap);
    MEMFree(&(*info)->lines);
    MEMFree(info);
}

// Scaled values and digits of the sorted entries.
struct StemEntry {
    double v;
    int32_t row;
    int16_t digit;
};

// Scales the sorted values to whole numbers whose last digit is the leaf, aiming at a scaled range
// of about 50 to 500. A range of 60 keeps the scale at 1 and the unit at 0. A range of 37 has
// leading digit 3, so the exponent drops to 0, values are multiplied by 10 and the unit is -1:
// 12.34 becomes 123, stem 12 and leaf 3.
static bool scaleEntries(DistColumn *c, StemEntry *e, int32_t *u) {
    int32_t n = c->nEntries;
    double range = distSortedValue(c, n - 1) - distSortedValue(c, 0);
    // Written as a negated comparison so that a NaN range fails too. A column with one distinct
    // value has range 0 and ends here, before the logarithm.
    if (!(range >= 1.110223024625157e-16)) return false;
    int32_t ex = int32_t(std::floor(std::log10(range)));
    int32_t d = int32_t(std::floor(range * std::pow(10.0, -ex)));
    if (d < 5) ex--;
    int32_t s = 1 - ex;
    *u = ex - 1;
    double f = std::pow(10.0, s);
    for (int32_t i = 0; i < n; i++) {
        double x = distSortedValue(c, i);
        double v = std::floor((s == 0 ? x : x * f) + 0.5);
        if (!(std::fabs(v) < 1e15)) return false;  // beyond exact integers
        e[i].v = v;
        e[i].row = distSortedRow(c, i);
        // Floor, not truncation, keeps the digit within 0 to 9 for negative values: -3 gives stem
        // -1 and digit 7, since -10 + 7 is -3.
        e[i].digit = int16_t(v - 10 * std::floor(v / 10));
    }
    return true;
}

// Stores entries first to end - 1 as line j. Neighbours with the same digit share one run, so
// digits 2 2 5 give two runs with counts 2 and 1. An empty range leaves the zeroed line without
// arrays; on failure the caller frees whatever was already attached.
static bool fillLine(StemLeafInfo *info, int32_t j, const StemEntry *e, int32_t first, int32_t end) {
    StemLeafLine &l = info->lines[j];
    int32_t m = end - first, distinct = 0;
    for (int32_t i = first; i < end; i++)
        if (i == first || e[i].digit != e[i - 1].digit) distinct++;
    l.leafCount = int16_t(m);
    l.distinct = int16_t(distinct);
    if (m == 0) return true;
    // The memory has to come zeroed because the run counts are only ever incremented below.
    l.digits = (StemLeafDigit *)MEMNewClear(distinct * (int32_t)sizeof(StemLeafDigit), PSTR("leavesStemLeaf"));
    l.slots = (int32_t *)MEMNew(m * 4, PSTR("slotsStemLeaf"));
    if (!l.digits || !l.slots) {
        alertNoMemory();
        return false;
    }
    int32_t k = -1;
    for (int32_t i = first; i < end; i++) {
        if (i == first || e[i].digit != e[i - 1].digit) {
            k++;
            l.digits[k].digit = e[i].digit;
            l.digits[k].ch = uint8_t('0' + e[i].digit);
        }
        l.digits[k].count++;
        l.slots[i - first] = e[i].row;
        info->rowMap[e[i].row] = (int32_t(j) << 16) | (i - first);
    }
    return true;
}

// Entries go to the highest line whose start is at most their value; they
// come in ascending order, so the scan climbs from the lowest line.
static bool assignLines(StemLeafInfo *info, const StemEntry *e, int32_t n) {
    int32_t j = info->lineCount - 1, first = 0;
    for (int32_t i = 0; i < n; i++)
        while (j > 0 && info->lines[j - 1].stem <= e[i].v) {
            if (!fillLine(info, j, e, first, i)) return false;
            first = i;
            j--;
        }
    if (!fillLine(info, j, e, first, n)) return false;
    for (int32_t m = 0; m < info->lineCount; m++)
        if (info->lines[m].leafCount > info->maxLeaves) info->maxLeaves = info->lines[m].leafCount;
    return true;
}

// Whether the longest line's leaves fit in QuickDraw's 16-bit coordinates,
// with room left for the stems and counts beside them. Entries go to the
// highest line whose start is at most their value, as assignLines puts them.
static bool leavesFit(const StemEntry *e, int32_t n, double lowest, int32_t k, int32_t step) {
    std::vector<int32_t> count(size_t(k), 0);
    int32_t most = 0;
    for (int32_t i = 0; i < n; i++) {
        double above = std::floor((e[i].v - lowest * 10) / step);
        int32_t j = above >= k - 1 ? 0 : above <= 0 ? k - 1 : k - 1 - int32_t(above);
        most = std::max(most, ++count[size_t(j)]);
    }
    // CharWidth measures in the current style, so the text style must be set first.
    dspSetTextStyle(dspStyleText);
    // The limit also protects the narrower fields: leafCount is 16 bits, and rowMap keeps the slot
    // in its low 16 bits. With digits 6 wide, a line may hold 5000 leaves.
    return int64_t(most) * CharWidth('0') <= 30000;
}

// Why the column has no plot: message `item` of the table messages, naming it.
static void noPlot(DistColumn *c, int16_t item) {
    Str255 msg;
    pstrCopy(dspStrListItem(24001, item), msg);
    pstrReplaceParam(msg, PSTR("%0"), c->sv.name);
    alertStopText(msg, PSTR(""), PSTR(""), PSTR(""));
}

// Builds the whole record without touching the display tree. The caller owns the result and still
// has to give it an id and list it. Null means no plot; the entries are temporary and are released
// on every path.
StemLeafInfo *stemLeafCompute(DistColumn *c) {
    int32_t n = c->nEntries, rows = smdGetRowCount(c->sv.table);
    StemEntry *e = n > 0 ? (StemEntry *)MEMNew(n * (int32_t)sizeof(StemEntry), PSTR("tempStemLeafData")) : nullptr;
    if (n > 0 && !e) return nullptr;
    int32_t u = 0;
    if (n < 1 || !scaleEntries(c, e, &u)) {
        MEMFree(&e);
        noPlot(c, 42);
        return nullptr;
    }
    double lowest = std::floor(e[0].v / 10), highest = std::floor(e[n - 1].v / 10);
    // Starting on an even stem makes each two-stem line pair an even stem with the odd one above
    // it. Values from 35 to 91 have lowest stem 3, so the lines start at stem 2 and the bottom one
    // is empty.
    if (std::fmod(lowest, 2) != 0) lowest -= 1;
    int32_t k = int32_t(highest - lowest + 1), step = 10;
    // Rounding up keeps the highest stem when the count is odd: stems 2 to 22 are 21, which gives
    // 11 lines, the top one covering 22 and 23.
    if (k < 5) k *= 2, step = 5;
    else if (k >= 21) k = (k + 1) / 2, step = 20;
    if (!leavesFit(e, n, lowest, k, step)) {
        MEMFree(&e);
        noPlot(c, 45);
        return nullptr;
    }
    StemLeafInfo *info = (StemLeafInfo *)MEMNewClear((int32_t)sizeof(StemLeafInfo), PSTR("StemLeafInfo"));
    if (info) info->lines = (StemLeafLine *)MEMNewClear(k * (int32_t)sizeof(StemLeafLine), PSTR("StemLeafLines"));
    if (info) info->rowMap = (int32_t *)MEMNew((rows > 0 ? rows : 1) * 4, PSTR("StemLeafMap"));
    if (!info || !info->lines || !info->rowMap) {
        alertNoMemory();
        freeInfo(&info);
        MEMFree(&e);
        return nullptr;
    }
    // Rows without a plotted value keep -1, which is how stemLeafRowsChanged knows to ignore them.
    for (int32_t i = 0; i < rows; i++) info->rowMap[i] = -1;
    info->lineCount = int16_t(k);
    for (int32_t j = 0; j < k; j++) info->lines[j].stem = lowest * 10 + double(k - 1 - j) * step;
    if (!assignLines(info, e, n)) {
        freeInfo(&info);
        MEMFree(&e);
        return nullptr;
    }
    // Only now may the starts become labels, since assignLines has finished with them. For
    // two-stem lines the starts 40 and 20 turn into 4 and 2.
    for (int32_t j = 0; j < k; j++) info->lines[j].stem = std::floor(info->lines[j].stem / 10);
    info->column = c;
    info->n = n, info->unit = int16_t(u), info->step = int16_t(step), info->rows = rows;
    info->lowStem = lowest, info->highStem = highest;
    MEMFree(&e);
    return info;
}

// ---- geometry ------------------------------------------------------------------------

static void stemLabel(double stem, Str255 out) {
    // Stems are whole doubles that can exceed 32 bits, so they are formatted as doubles and not
    // through NumToString.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f", stem);
    pstrCopyC(buf, out);
}

static int16_t widthIn(int16_t style, const unsigned char *s) {
    dspSetTextStyle(style);
    return StringWidth(s);
}

struct StemGeometry {
    int16_t W, c, headH, lineH, stemW, leafW, countW;
};

// Measures everything afresh from the current fonts, so drawing, clicking and sizing agree as long
// as they all go through here. Stem and count columns are as wide as their widest entry or
// heading, and every leaf gets the width of '0'.
static StemGeometry geometryOf(const StemLeafInfo *info) {
    StemGeometry g;
    g.W = dspTextFontInfo(dspStyleHeadings).widMax;
    dspSetTextStyle(dspStyleText);
    g.c = CharWidth('0');
    g.headH = int16_t(dspTextLineHeight(dspStyleHeadings));
    g.lineH = int16_t(dspTextLineHeight(dspStyleText));
    g.stemW = widthIn(dspStyleHeadings, dspStrListItem(2, 117));
    g.countW = widthIn(dspStyleHeadings, dspStrListItem(2, 119));
    for (int32_t j = 0; j < info->lineCount; j++) {
        Str255 s;
        stemLabel(info->lines[j].stem, s);
        int16_t w = widthIn(dspStyleText, s);
        if (w > g.stemW) g.stemW = w;
        NumToString(info->lines[j].leafCount, s);
        w = widthIn(dspStyleText, s);
        if (w > g.countW) g.countW = w;
    }
    g.leafW = widthIn(dspStyleHeadings, dspStrListItem(2, 118));
    if (info->maxLeaves * g.c > g.leafW) g.leafW = int16_t(info->maxLeaves * g.c);
    return g;
}

int16_t stemLeafStemWidth(StemLeafInfo *info) { return geometryOf(info).stemW; }
int16_t stemLeafLeafWidth(StemLeafInfo *info) { return geometryOf(info).leafW; }

Point stemLeafSize(StemLeafInfo *info) {
    StemGeometry g = geometryOf(info);
    // The four extra widths leave one gap after the stems and two between the leaves and the
    // counts.
    return Point{int16_t(g.headH + info->lineCount * g.lineH), int16_t(g.stemW + g.leafW + g.countW + 4 * g.W)};
}

// ---- drawing and clicks ----------------------------------------------------------------

static void drawLeaf(const StemLeafInfo *info, const StemGeometry &g, const Rect *r, int32_t j, int32_t i, uint8_t ch) {
    // Row states are read at each draw and not stored in the plot, so a redraw is enough to show a
    // new selection.
    const uint16_t *states = smdGetRowStates(info->column->sv.table);
    int32_t row = info->lines[j].slots[i];
    uint16_t w = states ? states[row] : 0;
    int16_t left = int16_t(r->left + g.stemW + g.W + i * g.c), top = int16_t(r->top + g.headH + j * g.lineH);
    dspSetTextStyle(dspStyleText);
    if (w & rsSelected) {
        TextFace(bold);
        // The colour index sits in the upper byte of the state word. Zero means the row has no
        // colour, and the leaf is drawn bold in the default one.
        int32_t colour = (w & rsColor) >> 8;
        if (colour) clrSetFore(colour);
    }
    MoveT(left, int16_t(top + dspTextFontInfo(dspStyleText).ascent));
    DrawChar(char(ch));
    // Face and colour are put back after each leaf, or the next leaf and the count would inherit
    // them.
    TextFace(normal);
    clrSetForeDefault();
}

static void drawPlot(const Rect *r, int32_t id, int32_t) {
    StemLeafInfo *info = plotOfId(id);
    if (!info) return;
    StemGeometry g = geometryOf(info);
    dspSetTextStyle(dspStyleHeadings);
    int16_t base = int16_t(r->top + dspTextFontInfo(dspStyleHeadings).ascent);
    const unsigned char *h117 = dspStrListItem(2, 117);
    MoveT(int16_t(r->left + g.stemW - StringWidth(h117)), base);
    DrawString(h117);
    MoveT(int16_t(r->left + g.stemW + g.W), base);
    DrawString(dspStrListItem(2, 118));
    int16_t countLeft = int16_t(r->left + g.stemW + g.W + info->maxLeaves * g.c + 2 * g.W);
    MoveT(countLeft, base);
    DrawString(dspStrListItem(2, 119));
    int16_t ascent = dspTextFontInfo(dspStyleText).ascent;
    for (int32_t j = 0; j < info->lineCount; j++) {
        const StemLeafLine &l = info->lines[j];
        int16_t lineBase = int16_t(r->top + g.headH + j * g.lineH + ascent);
        Str255 s;
        stemLabel(l.stem, s);
        dspSetTextStyle(dspStyleText);
        // Stems are right-aligned against the leaves, so their last digits stand under one
        // another.
        MoveT(int16_t(r->left + g.stemW - StringWidth(s)), lineBase);
        DrawString(s);
        int32_t slot = 0;
        // The slot number runs on across the digit runs, because slots lists the line's rows in
        // the same order as the runs. It ties each drawn digit to its row.
        for (int32_t d = 0; d < l.distinct; d++)
            for (int32_t k = 0; k < l.digits[d].count; k++, slot++) drawLeaf(info, g, r, j, slot, l.digits[d].ch);
        if (l.leafCount > 0) {
            NumToString(l.leafCount, s);
            dspSetTextStyle(dspStyleText);
            MoveT(countLeft, lineBase);
            DrawString(s);
        }
    }
}

static int32_t clickPlot(Point p, const Rect *r, int32_t id, int32_t) {
    StemLeafInfo *info = plotOfId(id);
    return info ? stemLeafClick(p, r, info) : dspNotHit;
}

// ---- brush and lasso --------------------------------------------------------------------

// The brush asks for leaves by number, in line order and ascending within
// a pass: a cursor walks the lines instead of a search per leaf.
static struct {
    const StemLeafInfo *info;
    // The cursor's line and the number of that line's first leaf. They move together, so that a
    // leaf number less first is its slot.
    int32_t line, first;
    const StemLeafInfo *shapeOf;
    // Geometry and rectangle of the plot named by shapeOf, kept for one brush pass so that they
    // are not measured again for every leaf.
    StemGeometry g;
    Rect r;
} gPass;

static bool leafOf(const StemLeafInfo *info, int32_t i, int32_t *line, int32_t *slot) {
    if (gPass.info != info || i < gPass.first) gPass.info = info, gPass.line = 0, gPass.first = 0;
    while (gPass.line < info->lineCount && i >= gPass.first + info->lines[gPass.line].leafCount)
        gPass.first += info->lines[gPass.line++].leafCount;
    if (gPass.line >= info->lineCount || i < gPass.first) return false;
    *line = gPass.line, *slot = i - gPass.first;
    return true;
}

static Rect leafCell(const StemGeometry &g, const Rect &r, int32_t line, int32_t slot) {
    Rect c;
    c.left = int16_t(r.left + g.stemW + g.W + slot * g.c), c.right = int16_t(c.left + g.c);
    c.top = int16_t(r.top + g.headH + line * g.lineH), c.bottom = int16_t(c.top + g.lineH);
    return c;
}

static int32_t leafRow(int32_t i, void *data) {
    const StemLeafInfo *info = static_cast<const StemLeafInfo *>(data);
    int32_t line, slot;
    return leafOf(info, i, &line, &slot) ? info->lines[line].slots[slot] : -1;
}

// A leaf is under the brush when the centre of its cell is.
static Boolean leafHit(int32_t i, const Rect *brush, Boolean first, void *data) {
    const StemLeafInfo *info = static_cast<const StemLeafInfo *>(data);
    // The start of each pass measures again, since the leaf may have moved or changed size since
    // the last one.
    if (first || gPass.shapeOf != info) {
        gPass.shapeOf = info;
        gPass.g = geometryOf(info);
        gPass.r = dspNodeRect(info->leaf);
    }
    int32_t line, slot;
    if (!leafOf(info, i, &line, &slot)) return 0;
    Rect c = leafCell(gPass.g, gPass.r, line, slot);
    Point centre = {int16_t((c.top + c.bottom) / 2), int16_t((c.left + c.right) / 2)};
    return PtInRect(centre, brush);
}

void stemLeafSelectInRegion(StemLeafInfo *info, const Rect *r, RgnHandle rgn) {
    SmdTable *t = info->column->sv.table;
    const uint16_t *states = smdGetRowStates(t);
    RowStateCollect *rc = states ? rowStateCollectNew(t, 200) : nullptr;
    if (!rc) return;
    StemGeometry g = geometryOf(info);
    bool full = false;
    for (int32_t j = 0; !full && j < info->lineCount; j++)
        for (int32_t i = 0; !full && i < info->lines[j].leafCount; i++) {
            int32_t row = info->lines[j].slots[i];
            // Selected rows need no change, so they are not handed to the collector.
            if (states[row] & rsSelected) continue;
            Rect c = leafCell(g, *r, j, i);
            // Requires the outline to reach the middle of the cell and not just graze its edge: a
            // cell 6 by 12 shrinks to 2 by 4.
            InsetRect(&c, int16_t(g.c / 3), int16_t(g.lineH / 3));
            // Adding the selection bit to the old word keeps the row's other state bits. A refused
            // row ends both loops, and the rows collected so far are still applied below.
            if (RectInRgn(&c, rgn)) full = !rowStateCollectAdd(rc, row, uint16_t(states[row] | rsSelected));
        }
    rowStateCollectEnd(rc);
}

static void stemLasso(Point p, const Rect *r, StemLeafInfo *info) {
    sbSetText(PSTR("Lasso"));
    static Point pts[512];
    int32_t n = drawTrackPolygon(p, pts, 512);
    // Fewer than three points enclose no area. The click has already cleared the old selection by
    // then, unless shift or command was down.
    if (n < 3) return;
    RgnHandle rgn = drawPolygonRegion(pts, n);
    if (!rgn) return;
    stemLeafSelectInRegion(info, r, rgn);
    DisposeRgn(rgn);
}

// Handles the pointer, brush and lasso; other tools get dspNotHit. Without shift or command the
// old selection goes first, so a click on the headings, below the lines or past the last leaf
// simply deselects.
int32_t stemLeafClick(Point p, const Rect *r, StemLeafInfo *info) {
    int32_t tool = dspGetTool();
    if (tool != dspToolPointer && tool != dspToolBrush && tool != dspToolLasso) return dspNotHit;
    SmdTable *t = info->column->sv.table;
    int16_t mods = appEventModifiers();
    bool command = (mods & appCmdBit) != 0, extend = command || (mods & appShiftBit);
    if (!extend) rowStateDeselectAll(t, rsSelected);
    if (tool == dspToolBrush) {
        brushTrack(&info->brushRec, p);
        info->brush = info->brushRec.size;
        return dspHandled;
    }
    if (tool == dspToolLasso) {
        stemLasso(p, r, info);
        return dspHandled;
    }
    StemGeometry g = geometryOf(info);
    int32_t top = r->top + g.headH;
    if (p.v < top) return dspHandled;
    int32_t j = (p.v - top) / g.lineH;
    if (j >= info->lineCount) return dspHandled;
    const StemLeafLine &l = info->lines[j];
    int32_t leafLeft = r->left + g.stemW + g.W, first = 0, end = l.leafCount;
    // Anything left of the leaves, the gap included, takes the whole line. Otherwise the distance
    // gives the leaf: with leaves from 40 and width 6, a click at 55 is 15 / 6 = 2, the third one.
    if (p.h >= leafLeft) {
        first = (p.h - leafLeft) / g.c;
        if (first >= l.leafCount) return dspHandled;
        end = first + 1;
    }
    // Fetched after the deselection above, so the words combined below no longer carry the old
    // selection.
    const uint16_t *states = smdGetRowStates(t);
    RowStateCollect *rc = rowStateCollectNew(t, 50);
    if (!rc) return dspHandled;
    for (int32_t i = first; i < end; i++) {
        int32_t row = l.slots[i];
        uint16_t w = states ? states[row] : 0;
        // Command flips each row on its own, so on a partly selected line it swaps selected and
        // unselected rows. Otherwise the bit is only added.
        rowStateCollectAdd(rc, row, command ? uint16_t(w ^ rsSelected) : uint16_t(w | rsSelected));
    }
    rowStateCollectEnd(rc);
    return dspHandled;
}

void stemLeafDraw(DspNode *leaf, DistColumn *, StemLeafInfo *info) {
    if (leaf && info) {
        Rect r = dspNodeRect(leaf);
        drawPlot(&r, info->id, 0);
    }
}

int32_t stemLeafRowsChanged(StemLeafInfo *info, const int32_t *rows, const uint16_t *, int32_t count) {
    // A negative count ends the listening. The pointer is cleared so that stemLeafFree does not
    // remove the same listener again.
    if (count < 0) {
        if (info->rowListener) smdRemoveWindowListener(info->column->sv.table, info->rowListener);
        info->rowListener = nullptr;
        return 0;
    }
    for (int32_t i = 0; i < count; i++)
        if (rows[i] >= 0 && rows[i] < info->rows && info->rowMap[rows[i]] >= 0) {
            // One plotted row among the changed ones is enough, because the whole leaf is redrawn.
            if (info->leaf) dspInvalNode(info->leaf);
            break;
        }
    return 0;
}

static int32_t rowsProc(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count) {
    StemLeafInfo *info = plotOfId(int32_t(arg));
    return info ? stemLeafRowsChanged(info, rows, words, count) : 0;
}

int32_t stemLeafStyleChanged(DistDoc *doc, StemLeafInfo *info, const PrefStyleChange *) {
    // The size depends on the fonts, so the leaf must get a new one when a style changes.
    if (info->leaf) dspSetLeafSize(info->leaf, stemLeafSize(info));
    if (doc) docInval(&doc->doc);
    return 0;
}

static int32_t styleProc(intptr_t doc, intptr_t id, const PrefStyleChange *change) {
    StemLeafInfo *info = plotOfId(int32_t(id));
    return info ? stemLeafStyleChanged(reinterpret_cast<DistDoc *>(doc), info, change) : 0;
}

// The note gives the power of ten for the stems, one above the leaf unit. For a range of 600 the
// unit is 1: 342 is drawn as stem 3, leaf 4, and stems count 10 to the power 2. Power 1 has its
// own wording without a number.
static void noteText(int32_t unit, Str255 out) {
    if (unit + 1 == 1) {
        pstrCopy(dspStrListItem(2, 121), out);
    } else {
        pstrCopy(dspStrListItem(2, 120), out);
        pstrReplaceParamLong(out, PSTR("&"), unit + 1);
    }
}

// Returns 0 when the plot is there, also if it was there before, 1 when it could not be computed
// and 2 for a column that is not continuous.
int32_t stemLeafStart(DistDoc *doc, DistColumn *c) {
    if (c->sv.modelType != 0) return 2;
    if (c->stem) return 0;
    StemLeafInfo *info = stemLeafCompute(c);
    if (!info) return 1;
    info->id = gNextId++;
    info->doc = doc;
    info->nextPlot = gPlots;
    // Listed before the leaf is made and laid out, because drawPlot and clickPlot can reach the
    // record only through this list.
    gPlots = info;
    c->stem = info;
    // At power 0 the stems are plain units and need no note; the zeroed string then keeps length 0
    // and the page below is left out.
    if (info->unit + 1 != 0) noteText(info->unit, info->note);
    info->leaf = dspNewButtonLeaf(stemLeafSize(info), info->id, 0, drawPlot, clickPlot);
    DspNode *plot = dspNewBorderRect(7, 5, 3, 5, 143, info->leaf);
    if (info->note[0]) plot = dspNewVPage(plot, dspNewBorderRect(5, 5, 5, 5, 0, dspNewStrLeaf(info->note)));
    DspNode *outline = dspNewReveal(1, 1145, dspNewStrLeaf(dspStrListItem(2, 116)),
                                    dspNewBorderRect(5, 5, 5, 5, 0, dspNewPicSet(plot)));
    dspAppendChild(c->textList, outline);
    docRelayout(&doc->doc, nullptr);
    info->brush = Point{16, 16};
    int32_t leaves = 0;
    for (int32_t j = 0; j < info->lineCount; j++) leaves += info->lines[j].leafCount;
    brushInit(&info->brushRec, info->leaf, c->sv.table, leaves, 16, 16, 0, leafHit, info);
    brushSetRowMap(&info->brushRec, leafRow);
    // Both listeners get the id and not the pointer, so a call after the plot is freed finds
    // nothing.
    info->rowListener = smdAddWindowListener(c->sv.table, info->id, rowsProc);
    info->styleListener = prefAddStyleListener(styleProc, (intptr_t)doc, info->id);
    return 0;
}

void stemLeafFree(StemLeafInfo **slot) {
    StemLeafInfo *info = *slot;
    if (!info) return;
    // Unlinking comes first, so that a callback set off by the steps below no longer finds the
    // plot. The record's arrays go last, after the listeners and the brush have let go of them.
    for (StemLeafInfo **p = &gPlots; *p; p = &(*p)->nextPlot)
        if (*p == info) {
            *p = info->nextPlot;
            break;
        }
    if (info->rowListener) smdRemoveWindowListener(info->column->sv.table, info->rowListener);
    if (info->styleListener) prefRemoveStyleListener(info->styleListener);
    brushStopIfNode(&info->brushRec);  // a gliding brush would reach the freed leaves
    // The cursor recognises a plot by its address, and a later plot could be given the same one
    // and inherit a stale position.
    if (gPass.info == info || gPass.shapeOf == info) gPass = {};
    freeInfo(slot);
}
