// The nominal axis. See nomaxis.h. Empty axes (no cells, no weight) draw
// nothing rather than divide by zero.
#include "display/nomaxis.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "display/color.h"
#include "display/draw.h"
#include "display/dsptext.h"
#include "display/marker.h"
#include "display/plotleaf.h"
#include "display/rottext.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/memory.h"
#include "kit/sound.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "table/smdata.h"
#include "table/smdcell.h"

// Places ticks and labels along an axis of categories and turns a cell or group number into a
// pixel span. A names leaf walks its levels at each draw, taking positions from running weights or
// equal shares. A record leaf gets its rows from nomAxisCells, then a group's span from
// nomAxisLevelSpan and the cells inside it from nomAxisCellSpan. Cell spans rest on the record's
// divisor, so nomAxisDivisor must run after the cell or unit count changes and before anything is
// measured or drawn. Label changes are told through the record's chain of dependants, which
// nomAxisNotify walks.
static DspClass *gNames, *gRecord;

static DspNomAxisLeaf *namesOf(DspNode *n) { return reinterpret_cast<DspNomAxisLeaf *>(n); }
static DspNomAxisLeaf2 *recOf(DspNode *n) { return reinterpret_cast<DspNomAxisLeaf2 *>(n); }

// The two class pointers stay null until the first leaf of their kind is made, so each is tested
// before the node is compared with it.
Boolean dspIsNomAxisLeaf(const DspNode *n) {
    return n && ((gNames && dspIsClass(n, gNames)) || (gRecord && dspIsClass(n, gRecord)));
}

// ---- cell arithmetic ----------------------------------------------------------------

int32_t nomAxisDivisor(NomAxisRecord *r) {
    // A negative count is laid out as one cell. With cellUnits set, a cell takes its units plus
    // one unit of gap, and one more gap closes the row: 3 cells of 4 units give (4 + 1) * 3 + 1 =
    // 16. Without units the divisor is the cell count, so no cells gives 0, which the drawing and
    // span methods test for.
    int32_t n = r->cellCount < 0 ? 1 : r->cellCount;
    r->divisor = r->cellUnits > 0 ? (r->cellUnits + 1) * n + 1 : n;
    return r->divisor;
}

// A count above 32767 is refused with an alert and leaves the record as it was; any other count
// also renews the divisor, so the two stay in step.
int32_t nomAxisSetCount(NomAxisRecord *r, int32_t count) {
    if (count > 32767) {
        alertMessageIndString(138, 6);
        return 0;
    }
    r->cellCount = count;
    nomAxisDivisor(r);
    return count;
}

// Returns the number of cells and points rows at their table rows. A null rows means that cell j
// stands for row j, which is why callers write rows ? rows[j] : j.
int32_t nomAxisCells(const NomAxisRecord *r, const int32_t **rows) {
    *rows = nullptr;
    if (r->nomRecFlags & nomRecRowsHandle) {
        Handle h = reinterpret_cast<Handle>(r->cellSource);
        // Four bytes must be present before the count at the head of the block can be read.
        if (!h || !*h || GetHandleSize(h) < 4) return 0;
        const int32_t *p = reinterpret_cast<const int32_t *>(*h);
        // The block holds the count, then that many row numbers: 16 bytes can carry a count of 3,
        // as (3 + 1) * 4 = 16, while a count of 4 would need 20 and is refused. The rows handed
        // back lie inside this block, not in a copy.
        int32_t n = p[0];
        // The count must fit the block it heads.
        if (n < 0 || (int64_t(n) + 1) * 4 > GetHandleSize(h)) return 0;
        *rows = p + 1;
        return n;
    }
    // Here cellSource is the number itself and not an address, so rows stays null.
    if (r->nomRecFlags & nomRecCountOnly) return int32_t(r->cellSource);
    *rows = reinterpret_cast<const int32_t *>(r->cellSource);
    return r->cellCount;
}

// Returns the width of cell i along length L and adds its start to pos. Because pos is added to
// and not set, a caller can pass in a group's start and get back the cell's place on the whole
// axis.
int32_t nomAxisCellSpan(const NomAxisRecord *r, int32_t L, int32_t i, int32_t *pos) {
    int32_t d = r->divisor, u = r->cellUnits;
    // Without a usable divisor pos is left alone and the smallest width is returned.
    if (d <= 0) return 2;
    int32_t start, end;
    if (u > 0) {
        // With 3 cells of 4 units the divisor is 16; over 160 pixels cell 0 runs from 10 to 50 and
        // cell 1 from 60 to 100, with a 10-pixel gap before, between and after the cells. The
        // product with L is taken in 64 bits.
        start = int32_t(int64_t((u + 1) * i + 1) * L / d);
        end = int32_t(int64_t(i + 1) * (u + 1) * L / d);
    } else {
        // Both ends are rounded from the same fractions, so one cell's end is the next one's start
        // and no error builds up: 3 cells over 10 pixels give 0 to 3, 3 to 6 and 6 to 10.
        start = int32_t(int64_t(i) * L / d);
        end = int32_t(int64_t(i + 1) * L / d);
    }
    if (pos) *pos += start;
    // A cell is reported at least 2 pixels wide so that it can still be seen; very narrow
    // neighbours may therefore overlap.
    return end - start < 2 ? 2 : end - start;
}

// Splits L among the groups without losing a pixel: 100 pixels in 3 groups give widths 33, 33 and
// 34. Up to one group takes the whole length. Unlike nomAxisCellSpan, this sets start and does not
// add to it.
int32_t nomAxisLevelSpan(const NomAxisRecord *r, int32_t L, int32_t i, int32_t *start) {
    int32_t g = r->groupCount;
    if (g > 1) {
        *start = i * L / g;
        return (i + 1) * L / g - *start;
    }
    *start = 0;
    return L;
}

// The pixels one cell's units cover, without the gap: 320 pixels, 4 units, 2 groups and a divisor
// of 16 give 320 * 4 / 2 / 16 = 40.
int32_t nomAxisUnitWidth(const NomAxisRecord *r, int32_t L) {
    int32_t w = r->cellUnits > 0 ? L * r->cellUnits : L;
    if (r->groupCount > 1) w /= r->groupCount;
    return r->divisor > 0 ? w / r->divisor : 0;
}

// Goes the other way from nomAxisUnitWidth, from the width of a cell to the length of the axis: 16
// * 40 * 2 / 4 = 320. The result is capped at 32000 to stay within a 16-bit coordinate.
int32_t nomAxisLength(const NomAxisRecord *r, int32_t w) {
    int64_t len = int64_t(r->divisor) * w;
    if (r->groupCount) len *= r->groupCount;
    if (r->cellUnits) len /= r->cellUnits;
    return len > 32000 ? 32000 : int32_t(len);
}

int32_t nomAxisLevelAt(const NomAxisRecord *r, Point a, Point b, Point p, Boolean byH) {
    if (!r->groupCol) return 0;
    int32_t o = byH ? p.h - a.h : p.v - a.v, L = b.h - a.h;
    // The last group is left out of the search, so an offset beyond the others falls to it; an
    // offset before the axis satisfies the first test and gives group 0 when there are several.
    for (int32_t i = 0; i < r->groupCount - 1; i++) {
        int32_t s, w = nomAxisLevelSpan(r, L, i, &s);
        if (o < s + w) return i;
    }
    return r->groupCount - 1;
}

void nomAxisDrawSeparators(const NomAxisRecord *r, const Rect *rc, Boolean vertical) {
    drawGroupBegin();
    ForeColor(cyanColor);
    drawPenPat4();
    // Starting at 1 leaves out the line at the axis origin. With two or more groups the last turn
    // asks for the start of the group after the last, which is the full length, so a line also
    // closes the far edge.
    for (int32_t i = 1; i <= r->groupCount; i++) {
        int32_t s;
        nomAxisLevelSpan(r, vertical ? rc->bottom - rc->top : rc->right - rc->left, i, &s);
        if (vertical) {
            // Vertical axes count their groups upward from the bottom.
            MoveT(rc->left, int16_t(rc->bottom - s));
            LineT(rc->right, int16_t(rc->bottom - s));
        } else {
            MoveT(int16_t(rc->left + s), rc->top);
            LineT(int16_t(rc->left + s), rc->bottom);
        }
    }
    // Colour and pen are put back because both belong to the port and would carry over into the
    // next drawing.
    ForeColor(blackColor);
    PenNormal();
    drawGroupEnd();
}

// The procedure is stored under the general handler type; nomAxisNotify casts it back before
// calling it, so its signature must be that of NomAxisDependentProc.
HandlerRec *nomAxisAddDependent(NomAxisRecord *r, intptr_t a1, intptr_t a2, NomAxisDependentProc proc) {
    return hdlInstall(&r->dependents, a1, a2, reinterpret_cast<HandlerProc>(proc), 0);
}

// Passes the change bits to the whole chain. A null range means that the change is not limited to
// certain cells.
void nomAxisNotify(NomAxisRecord *r, int32_t change, const int32_t *range) {
    if (!r || !change) return;
    for (HandlerRec *h = r->dependents, *next; h; h = next) {
        // The next link is read before the call, so a dependant may take its own record off the
        // chain while it is being told.
        next = h->next;
        reinterpret_cast<NomAxisDependentProc>(h->proc)(change, r, h->arg1, h->arg2, range);
    }
}

static int16_t widestChar(void) {
    FontInfo fi;
    GetFontInfo(&fi);
    return fi.widMax;
}

// The cells first..last are covered whole: the span of each is measured
// from the rectangle's own left edge.
Rect dspNomAxisChangedRect(int32_t change, NomAxisRecord *rec, DspNode *frame, DspNode *leaf, const int32_t *range) {
    // A label change alone covers the leaf and a cell change alone the frame. With both, the
    // leaf's rectangle is stretched up to the frame's top, so one rectangle takes in the bars and
    // the names under them.
    Rect r{0, 0, 0, 0};
    if ((change & nomChangeLabels) && leaf) r = dspNodeRect(leaf);
    if (change & nomChangeCells) {
        Rect f = dspNodeRectOrPage(frame);
        if (!(change & nomChangeLabels)) r = f;
        else r.top = f.top;
    }
    if (range && rec) {
        int32_t L = r.right - r.left, left = r.left;
        int32_t a = 0, b = 0;
        // From the first cell only the start is used; from the last both start and width, so the
        // rectangle ends at its right edge.
        nomAxisCellSpan(rec, L, range[0], &a);
        int32_t w = nomAxisCellSpan(rec, L, range[1], &b);
        r.left = int16_t(left + a);
        r.right = int16_t(left + b + w);
    }
    // A label may stick out beyond its cell, so the rectangle grows on both sides by the widest
    // character of the port's current font.
    if (change & nomChangeLabels) InsetRect(&r, int16_t(-widestChar()), 0);
    return r;
}

// Has the signature of a dependant, with the frame and the leaf as its two arguments, so it can be
// installed with nomAxisAddDependent. InvalRect works on the current port, which the caller must
// have set.
int32_t dspNomAxisChanged(int32_t change, NomAxisRecord *rec, intptr_t frame, intptr_t leaf, const int32_t *range) {
    Rect r = dspNomAxisChangedRect(change, rec, reinterpret_cast<DspNode *>(frame), reinterpret_cast<DspNode *>(leaf),
                                   range);
    if (r.right > r.left && r.bottom > r.top) InvalRect(&r);
    return 0;
}

// ---- the level-names leaf ----------------------------------------------------------

static void levelStyle(const DspNomAxisLeaf *l, int32_t i) {
    // Without a style array the font and colour are left as they are.
    if (!l->levelStyles) return;
    clrSetForeDefault();
    // Face and colour are reset for each level first, or a bold or coloured level would pass its
    // look on to the next.
    TextFace(normal);
    switch (l->levelStyles[i]) {
        case 1: TextFace(bold), clrSetFore(3); break;
        case 2: clrSetFore(3); break;
        case 3: TextFace(italic); break;
        default: break;
    }
}

// Walks the levels from the axis origin, putting a tick at the far end of each level's span and
// the name in the middle of the span. prevEnd holds the last tick, where the current span begins.
static void namesDraw(DspNode *n, RgnHandle region) {
    Rect rc = dspNodeRect(n);
    if (region && !RectInRgn(&rc, region)) return;
    DspNomAxisLeaf *l = namesOf(n);
    int32_t count = l->levelNames ? pstrSrcCount(l->levelNames) : 0;
    if (count <= 0) return;
    bool vert = l->orient == 'v';
    double total = l->weightTotal ? *l->weightTotal : 0;
    // Written as a negated test so that a total that is not a number is turned away along with
    // zero, before it is divided by.
    if (l->levelWeights && !(total > 0)) return;  // no weight, no spacing
    drawGroupBegin();
    const FontInfo &fi = dspTextFontInfo(dspStyleText);
    int32_t L = vert ? l->fl.size.v : l->fl.size.h;
    int32_t start = vert ? rc.bottom : rc.left, prevEnd = start, lastLabelEnd = start;
    bool dropped = false;
    // Where the labels drawn so far end on each of the two staggered lines,
    // and the baseline of the last vertical one: a label that would run
    // into one of them moves along its level's span past them, and only
    // when none of the span is left is it left out (its tick stays), else a
    // thousand level names overprint into a black block.
    int32_t lineEnd[2] = {start, start};
    // The largest value leaves the first vertical label free, as nothing has been drawn below it
    // yet.
    int64_t lastBaseline = INT64_MAX;
    int32_t lineHeight = dspTextLineHeight(dspStyleText);
    double acc = 0;
    for (int32_t i = 0; i < count; i++) {
        levelStyle(l, i);
        int32_t pos;
        if (l->levelWeights) {
            double w = l->levelWeights[i];
            // A level with no weight has no span, so it gets neither tick nor name, and prevEnd
            // stays where it was.
            if (!(w > 0)) continue;
            acc += w / total;
            // The tick falls at the running share: weights 1 and 3 of a total of 4 over 200 pixels
            // give ticks at 50 and 200.
            pos = int32_t(L * acc);
        } else {
            // Equal shares, rounded to the nearest pixel: 3 levels over 100 pixels give ticks at
            // 33, 67 and 100.
            pos = int32_t(((int64_t(i) + 1) * L * 2 + count) / (2 * count));
        }
        Str255 name;
        pstrSrcItem(l->levelNames, i, name);
        int32_t tw = StringWidth(name) + 2;
        if (!vert) {
            int32_t x = start + pos;
            MoveT(int16_t(x), rc.top);
            Line(0, 5);
            // Centres the name in its span: from 50 to 110 with a width of 40 the offset is 10 and
            // the name starts at 60. A name wider than its span starts at the span's beginning.
            int32_t c = (x - prevEnd - tw) / 2;
            if (c < 1) c = 0;
            int32_t labelLeft = prevEnd + c;
            // Names alternate between two lines only where they crowd: one goes down when the name
            // before runs into it and was not itself on the lower line.
            bool down = lastLabelEnd > labelLeft && !dropped;
            // Moved on before the name can be left out below, so the next level is still centred
            // between its own ticks.
            prevEnd = x;
            if (lineEnd[down] > labelLeft) {
                // Narrow levels beside wide ones (a weighted mosaic): the
                // line that frees first, when it frees before this tick.
                if (lineEnd[!down] <= labelLeft) down = !down;
                else {
                    // With both lines taken, the one that frees first is used: ends at 90 above
                    // and 70 below put the name on the lower line at 70, provided its tick lies
                    // further right.
                    down = lineEnd[1] < lineEnd[0];
                    labelLeft = lineEnd[down];
                    if (labelLeft >= x) continue;
                }
            }
            dropped = down;
            lastLabelEnd = lineEnd[down] = labelLeft + tw;
            MoveT(int16_t(labelLeft), int16_t(rc.top + fi.ascent + (down ? lineHeight : 0) + 6));
            int16_t len = name[0];
            // A name that would pass the leaf's right edge is shortened to the room left, and its
            // length byte is set to match.
            if (labelLeft + StringWidth(name) > rc.right) pstrFitWidth(name + 1, &len, int16_t(rc.right - labelLeft));
            name[0] = uint8_t(len);
            DrawString(name);
        } else {
            int32_t y = start - pos;
            if (l->side == 'l') {
                MoveT(rc.left, int16_t(y));
                Line(6, 0);
            } else {
                MoveT(rc.right, int16_t(y));
                Line(-6, 0);
            }
            // Half the ascent below the middle of the span centres the text on it: a span from 200
            // up to 160 with an ascent of 10 gives 160 + 20 + 5 = 185.
            int32_t baseline = fi.ascent / 2 + (prevEnd - y) / 2 + y, span = prevEnd - y;
            prevEnd = y;
            if (lastBaseline - baseline < lineHeight) {
                // Just clear of the label below, while it stays nearer
                // its level's middle than the level is tall.
                int64_t moved = lastBaseline - lineHeight;
                if (baseline - moved >= span) continue;
                baseline = int32_t(moved);
            }
            lastBaseline = baseline;
            MoveT(int16_t(rc.left + 8), int16_t(baseline));
            DrawString(name);
        }
    }
    prefUseTextFont();
    clrSetForeDefault();
    drawGroupEnd();
}

// The current tool has the first say; a click it does not take may drag the leaf to a new size.
static int32_t namesClick(DspNode *n, Point p) {
    int32_t t = dspLeafClickTool(n, p);
    if (t >= 0) return t;
    return dspFrameTrackResize(n, p) > 0 ? dspHandled : dspHitUnhandled;
}

DspNode *dspNewNomAxisLeaf(PstrSource *names, const double *weights, const double *total, Point size,
                           uint8_t orientation, uint8_t side) {
    if (!gNames)
        gNames = dspNewClass(PSTR("NomAxisLEAF"), sizeof(DspNomAxisLeaf), dspFrameLayout, namesDraw, namesClick,
                             dspDisposeNode, dspTextIdentity);
    DspNode *n = dspNew(gNames);
    if (!n) return nullptr;
    DspNomAxisLeaf *l = namesOf(n);
    if (orientation != 'v') size = Point{size.h, size.v};
    // A vertical leaf is as wide as its widest name, measured in the font it
    // draws in, plus a margin: a name that ended on the leaf's edge ran into
    // the node beside it (a mosaic's marginal strip) or, with the ticks on
    // the right, into them.
    if (orientation == 'v' && names) {
        dspSetTextStyle(dspStyleText);
        int16_t w = 0;
        for (int32_t i = 0, k = pstrSrcCount(names); i < k; i++) {
            Str255 s;
            pstrSrcItem(names, i, s);
            int16_t sw = StringWidth(s);
            if (sw > w) w = sw;
        }
        // The style was changed just for measuring and must be put back on the way out.
        dspRestoreTextStyle();
        // Names are drawn 8 pixels in from the left, so 16 leaves another 8 beyond the widest,
        // enough to clear 6-pixel ticks on the right edge.
        if (size.h < w + 16) size.h = int16_t(w + 16);
    }
    l->fl.size = size;
    // A new leaf is alone in its two size rings, so each points back to the leaf itself.
    l->fl.widthRing = l->fl.heightRing = n;
    // The leaf keeps these pointers and reads through them at each draw, so names, weights and
    // total must outlive it, and a changed total shows at the next draw.
    l->levelNames = names, l->levelWeights = weights, l->weightTotal = total;
    l->orient = orientation, l->side = side;
    return n;
}

// The array is kept by pointer and read by level number, so it needs an entry for each name.
// Nothing is redrawn here.
void dspNomAxisSetLevelStyles(DspNode *leaf, const int8_t *styles) {
    if (leaf) namesOf(leaf)->levelStyles = styles;
}
void dspNomAxisSetWeights(DspNode *leaf, const double *weights) {
    if (leaf) namesOf(leaf)->levelWeights = weights;
}

// ---- the record leaf -------------------------------------------------------------------

static void cellText(const NomAxisRecord *r, int32_t row, unsigned char *out) {
    out[0] = 0;
    // Without a cell column the label is the row number counted from 1.
    if (r->cellCol) smdCellDisplayText(r->cellLevels, row, r->cellTable, r->cellCol, out);
    else numFormatLongTrim(out, row + 1, 10);
}

static void groupText(const NomAxisRecord *r, int32_t row, unsigned char *out) {
    out[0] = 0;
    if (r->groupCol) smdCellDisplayText(r->groupLevels, row, r->cellTable, r->groupCol, out);
}

// Numbered cells measure by their digits' widths: a chart of many
// thousand subgroups would otherwise look up every label's glyphs.
static int32_t widestNumber(int32_t count, const int32_t *rows) {
    int32_t digit[10], w = 0;
    for (int32_t k = 0; k < 10; k++) digit[k] = CharWidth(int16_t('0' + k));
    for (int32_t j = 0; j < count; j++) {
        // Widened before 1 is added, so the largest row number cannot overflow.
        int64_t n = int64_t(rows ? rows[j] : j) + 1;
        // A number below 1 cannot be summed from digits alone; -1 tells widestCell to measure the
        // strings instead.
        if (n <= 0) return -1;
        int32_t sw = 0;
        for (; n > 0; n /= 10) sw += digit[n % 10];
        if (sw > w) w = sw;
    }
    return w;
}

static int32_t widestCell(const NomAxisRecord *r, int32_t count, const int32_t *rows) {
    if (!r->cellCol) {
        int32_t w = widestNumber(count, rows);
        if (w >= 0) return w;
    }
    int32_t w = 0;
    for (int32_t j = 0; j < count; j++) {
        Str255 s;
        cellText(r, rows ? rows[j] : j, s);
        int32_t sw = StringWidth(s);
        if (sw > w) w = sw;
    }
    return w;
}

// The longest level label as the axis draws it turned (stacked characters
// reach further than the string is wide).
static int32_t longestTurnedCell(const NomAxisRecord *r, int32_t count, const int32_t *rows) {
    int32_t w = 0;
    for (int32_t j = 0; j < count; j++) {
        Str255 s;
        cellText(r, rows ? rows[j] : j, s);
        int32_t sw = drawTextTurnedLength(s);
        if (sw > w) w = sw;
    }
    return w;
}

static int32_t widestGroup(const NomAxisRecord *r) {
    int32_t w = 0;
    for (int32_t i = 0; i < r->groupCount; i++) {
        Str255 s;
        groupText(r, r->groupRows ? r->groupRows[i] : i, s);
        int32_t sw = StringWidth(s);
        if (sw > w) w = sw;
    }
    return w;
}

// The height needed under a horizontal axis: cell labels, group names and title, each added if
// present. The leaf's constructor uses it to enlarge a leaf that is too small.
int32_t nomAxisLabelRoom(const NomAxisRecord *r, int32_t L, Boolean vertical) {
    if (vertical) return nomAxisLabelRoomV(r, L, vertical);
    int32_t h = dspTextLineHeight(dspStyleText), room = 0;
    const int32_t *rows;
    int32_t count = nomAxisCells(r, &rows);
    if (count >= 1) {
        // Labels that do not fit across (every step-th shown) are turned,
        // as the leaf draws them.
        int32_t w = widestCell(r, count, rows), step = r->labelStep > 0 ? r->labelStep : 1;
        // With every 2nd cell labelled and cells 20 pixels wide, a label has 40 pixels: one 35
        // wide takes a line's height, one 40 wide takes its turned length.
        w = w < step * nomAxisUnitWidth(r, L) ? h : longestTurnedCell(r, count, rows);
        room = w + h;
    }
    if (r->groupCount > 0) {
        int32_t gw = widestGroup(r), s;
        // The first group's width stands for all of them here; when the widest name fits in it,
        // one line is enough.
        if (nomAxisLevelSpan(r, L, 0, &s) >= gw) gw = h;
        room += gw;
    }
    if (r->nomRecFlags & nomRecTitle) room += 2 * h;
    return room;
}

int32_t nomAxisLabelRoomV(const NomAxisRecord *r, int32_t, Boolean) {
    int32_t h = dspTextLineHeight(dspStyleText);
    const int32_t *rows;
    int32_t count = nomAxisCells(r, &rows);
    int32_t room = (count >= 1 ? widestCell(r, count, rows) : 0) + (r->groupCount > 0 ? h : 0) + h;
    if (r->nomRecFlags & nomRecTitle) room += 2 * h;
    return room;
}

// Draws the cell labels and ticks group by group, then the group names, then the title. The
// variable line holds the edge being written along and moves outward from one layer to the next.
static void recordDraw(DspNode *n, RgnHandle region) {
    Rect rc = dspNodeRect(n);
    if (region && !RectInRgn(&rc, region)) return;
    DspNomAxisLeaf2 *l = recOf(n);
    NomAxisRecord *r = l->nomAxis;
    if (!r || r->divisor <= 0) return;
    drawGroupBegin();
    const FontInfo &fi = dspTextFontInfo(dspStyleText);
    int32_t lh = dspTextLineHeight(dspStyleText);
    bool vert = l->nomFlags & nomLeafVertical;
    bool labels = !(l->nomFlags & nomLeafNoLabels);
    int32_t tick = (l->nomFlags & nomLeafNoTicks) ? 0 : 3;
    int32_t L = vert ? l->fl.size.v : l->fl.size.h;
    int32_t start = vert ? rc.bottom : rc.left;
    int32_t line = vert ? ((l->nomFlags & nomLeafLeftLine) ? rc.left : rc.right) : rc.top;
    // A vertical axis with its line on the right edge has its ticks pointing left.
    if (vert && !(l->nomFlags & nomLeafLeftLine)) tick = -tick;
    // An ungrouped axis is drawn as a single group over the full length.
    int32_t g = r->groupCount > 1 ? r->groupCount : 1;
    int32_t step = r->labelStep > 0 ? r->labelStep : 1;
    const int32_t *rows;
    int32_t count = nomAxisCells(r, &rows);
    Str255 title;
    title[0] = 0;
    if (r->groupCol && r->cellCol && count >= 0) {
        GetIndString(title, 138, 5);
        pstrReplaceParam(title, PSTR("%0"), smdVarName(r->cellCol));
        pstrReplaceParam(title, PSTR("%1"), smdVarName(r->groupCol));
    }
    int32_t widest = 0;
    bool rotated = false;
    if (count >= 0 && (labels || tick)) {
        widest = labels ? widestCell(r, count, rows) : 0;
        // The same test as in nomAxisLabelRoom, so the labels are turned in the case for which the
        // room was set aside.
        rotated = !vert && labels && widest >= step * nomAxisUnitWidth(r, L);
        // Turned labels closer than a line apart ran together into a black
        // band: only every so many steps is labelled then.
        if (rotated && count > 0 && L > 0) {
            int32_t k = int32_t((int64_t(lh) * count + int64_t(L) * step - 1) / (int64_t(L) * step));
            if (k > 1) step *= k;
        }
        int32_t centring = (fi.ascent - fi.descent - fi.leading) / 2;
        for (int32_t k = 0; k < g; k++) {
            int32_t gs, gw = nomAxisLevelSpan(r, L, k, &gs);
            // Starting at step - 1 labels the cells whose number, counted from 1, is a multiple of
            // the step: 5, 10, 15 for a step of 5.
            for (int32_t j = step - 1; j < count; j += step) {
                Str255 s;
                s[0] = 0;
                int32_t tw = 0;
                if (labels) {
                    cellText(r, rows ? rows[j] : j, s);
                    tw = StringWidth(s) + 2;
                }
                // The cell span adds to cs, which already holds the group's start, so c becomes
                // the cell's middle measured from the start of the axis.
                int32_t cs = gs, cw = nomAxisCellSpan(r, gw, j, &cs);
                int32_t c = (cs + cs + cw) / 2;
                if (vert) {
                    MoveT(int16_t(line), int16_t(start - c));
                    if (tick) Line(int16_t(tick), 0);
                    else Move(-2, 0);
                    if (labels) {
                        // The pen stands at the end of the tick; stepping back by the text's width
                        // makes the labels end in line beside it.
                        Move(int16_t(-tw), int16_t(fi.ascent / 2));
                        DrawString(s);
                    }
                } else {
                    MoveT(int16_t(start + c), int16_t(line));
                    if (tick) Line(0, int16_t(tick));
                    else Move(0, 2);
                    if (labels && !rotated) {
                        Move(int16_t(-(tw / 2)), int16_t(fi.ascent + 2));
                        DrawString(s);
                    } else if (labels) {
                        Move(int16_t(centring), 2);
                        drawTextVertAt(s);
                    }
                }
            }
        }
    }
    if (r->groupCount > 0) {
        if (vert) line += ((l->nomFlags & nomLeafLeftLine) ? 1 : -1) * (widest + lh);
        else line += (rotated ? longestTurnedCell(r, count, rows) : fi.ascent) + (count > 0 ? lh : 0) + 3;
        for (int32_t i = 0; i < r->groupCount; i++) {
            Str255 s;
            groupText(r, r->groupRows ? r->groupRows[i] : i, s);
            int32_t half = StringWidth(s) / 2, gs, gw = nomAxisLevelSpan(r, L, i, &gs);
            if (vert) {
                // The span's two ends are measured upward from the bottom; the name is then
                // started half its length below the middle because it is written upward.
                int32_t centre = ((start - gs) + (start - gs - gw)) / 2;
                MoveT(int16_t(line), int16_t(centre + half));
                drawTextVert(s);
            } else {
                int32_t centre = ((start + gs) + (start + gs + gw)) / 2;
                MoveT(int16_t(centre - half), int16_t(line + fi.ascent));
                DrawString(s);
            }
        }
    }
    if ((r->nomRecFlags & nomRecTitle) && title[0]) {
        int32_t tw = StringWidth(title);
        if (vert) {
            line -= fi.ascent + lh;
            MoveT(int16_t(line), int16_t(rc.bottom - (rc.bottom - rc.top - tw) / 2));
            drawTextVert(title);
        } else {
            line += fi.ascent + lh;
            MoveT(int16_t(rc.left + (rc.right - rc.left - tw) / 2), int16_t(line));
            DrawString(title);
        }
    }
    if (rotated) PenNormal();
    prefUseTextFont();
    clrSetForeDefault();
    drawGroupEnd();
}

// ---- label dialog ----------------------------------------------------------------------

enum : int16_t { kLabelDialog = 157, kEvery = 3, kNone = 4, kEveryNth = 5, kStep = 6 };

// The step typed in item 6: 0 when it is not a positive whole number.
static int32_t typedStep(DialogPtr d) {
    Str255 t;
    dlgGetText(d, kStep, t);
    pstrTrim(t);
    double v = t[0] ? numFromText(t + 1, t[0]) : numMissingValue();
    // The last test refuses fractions, so 2.5 counts as no step at all. The upper limit matches
    // the largest cell count nomAxisSetCount accepts.
    if (numIsMissing(v) || v < 1 || v > 32767 || v != std::trunc(v)) return 0;
    return int32_t(v);
}

static void showStep(DialogPtr d, int32_t step) {
    if (step > 0) dlgSetLong(d, kStep, step);
    else dlgSetText(d, kStep, PSTR(""));
}

int32_t nomAxisLabelDialog(DspNode *leaf) {
    if (!leaf || !dspIsNomAxisLeaf(leaf) || !recOf(leaf)->nomAxis) return 0;
    DspNomAxisLeaf2 *l = recOf(leaf);
    NomAxisRecord *r = l->nomAxis;
    DlgState st = {};
    DialogPtr d = dlgOpenModal(kLabelDialog, 0, &st);
    if (!d) return 0;
    // Whether labels are shown is kept on the leaf, but the step belongs to the record, so leaves
    // that share a record share the step.
    int16_t choice = (l->nomFlags & nomLeafNoLabels) ? kNone : r->labelStep < 2 ? kEvery : kEveryNth;
    dlgRadioGroup(d, kEvery, kEveryNth, choice);
    if (choice == kEveryNth) {
        showStep(d, r->labelStep);
        dlgSelectText(d, kStep, nullptr);
    }
    ShowWindow(d);
    int16_t item;
    int32_t k = 1;
    for (;;) {
        item = dlgModalStep(d, &st);
        if (item == kEvery || item == kNone) {
            dlgRadioGroup(d, kEvery, kEveryNth, item);
            dlgSetText(d, kStep, PSTR(""));
        } else if (item == kEveryNth) {
            dlgRadioGroup(d, kEvery, kEveryNth, item);
            // A good step already in the field is kept; otherwise the record's present step is
            // offered.
            if (!typedStep(d)) showStep(d, r->labelStep);
            dlgSelectText(d, kStep, nullptr);
        } else if (item == kStep) {
            // Typing a step selects the choice that uses it.
            dlgRadioGroup(d, kEvery, kEveryNth, kEveryNth);
        } else if (item == 2) {
            break;
        } else if (item == 1) {
            // Only a typed step can be wrong; every cell and no labels always go.
            choice = dlgRadioGroup(d, kEvery, kEveryNth, 0);
            k = choice == kEveryNth ? typedStep(d) : 1;
            // The step may not exceed the cell count, since recordDraw starts at cell step - 1 and
            // would then label nothing.
            if (choice != kEveryNth || (k > 0 && r->cellCount >= k)) break;
            SysBeep(10);
            dlgSelectText(d, kStep, nullptr);
        }
    }
    dlgCloseModal(d, &st);
    // Up to here neither record nor leaf has been touched, so leaving by Cancel needs no undoing.
    if (item != 1) return 0;
    bool changed = false;
    if (choice == kNone) {
        changed = !(l->nomFlags & nomLeafNoLabels);
        l->nomFlags |= nomLeafNoLabels;
    } else {
        changed = r->labelStep != k || (l->nomFlags & nomLeafNoLabels);
        r->labelStep = k;
        l->nomFlags &= ~uint32_t(nomLeafNoLabels);
    }
    if (!changed) return 0;
    // No labels also means no ticks.
    if (l->nomFlags & nomLeafNoLabels) l->nomFlags |= nomLeafNoTicks;
    else l->nomFlags &= ~uint32_t(nomLeafNoTicks);
    // Told last, when the step and the flags are final, so a dependant that reads them sees the
    // new state.
    nomAxisNotify(r, nomChangeLabels, nullptr);
    return 1;
}

static int32_t recordClick(DspNode *n, Point p) {
    int32_t t = dspLeafClickTool(n, p);
    if (t >= 0) return t;
    DspNomAxisLeaf2 *l = recOf(n);
    if (appIsDoubleClick()) {
        // The dialog needs the leaf's dialog flag, a record and a cell count that is not negative;
        // other double clicks are reported as unhandled.
        if (!(l->nomFlags & nomLeafDialog) || !l->nomAxis || l->nomAxis->cellCount < 0) return dspHitUnhandled;
        nomAxisLabelDialog(n);
        return dspNotHit;
    }
    return dspFrameTrackResize(n, p) > 0 ? dspHandled : dspHitUnhandled;
}

// Empties the record's chain of dependants before the node goes. The record itself is not freed
// here.
static void recordDispose(DspNode *n) {
    if (NomAxisRecord *r = recOf(n)->nomAxis)
        while (r->dependents) hdlDeinstall(&r->dependents, r->dependents);
    dspDisposeNode(n);
}

DspNode *dspNewNomAxisLeaf2(NomAxisRecord *record, Point size, uint32_t flags) {
    if (!gRecord)
        gRecord = dspNewClass(PSTR("NomAxisLEAF"), sizeof(DspNomAxisLeaf2), dspFrameLayout, recordDraw, recordClick,
                              recordDispose, dspTextIdentity);
    if (!record) return nullptr;
    DspNode *n = dspNew(gRecord);
    if (!n) return nullptr;
    DspNomAxisLeaf2 *l = recOf(n);
    // Must come before the label room is measured, which divides by this value through
    // nomAxisUnitWidth.
    nomAxisDivisor(record);
    bool vert = flags & nomLeafVertical;
    int32_t room = nomAxisLabelRoom(record, vert ? size.v : size.h, vert);
    // The size grows to fit the labels but is never reduced, and just across the axis; the length
    // along it stays as the caller gave it.
    if (vert && size.h < room) size.h = int16_t(room);
    if (!vert && size.v < room) size.v = int16_t(room);
    l->fl.size = size;
    l->fl.widthRing = l->fl.heightRing = n;
    l->nomAxis = record;
    l->nomFlags = flags;
    return n;
}
