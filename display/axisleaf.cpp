// Axis leaves. One tick walk serves the leaf (ticks and labels) and its
// grid; on a linear axis the walk's length is the pixel the plots put the
// axis end at, so ticks and points agree to the pixel.
#include "display/axisleaf.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <vector>

#include "display/axisdlg.h"
#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/framexf.h"
#include "display/marker.h"
#include "foundation/alerts.h"
#include "kit/text.h"
#include "foundation/dates.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/scwind.h"

// Draws an axis leaf with its ticks and labels, the grid lines and the reference lines, and builds
// the nodes that tie a graph frame to its axes. The drawing code sets up an AxisTickWalk from the
// AxisRecord, then steps from major tick to major tick, turning each value into a pixel and
// stopping at the first one past the end. A leaf registers as a dependant of its axis and forgets
// the axis when told that it is gone, so the drawing procs test for a null axis first. Zooming and
// the dialog change the scale through the axis, and dspFrameAxisChanged then invalidates what
// shows it.
static const double axisEnd = 1.053671212772351e-8;

// Null until makeClasses has run; gAxisLeafClass also tells whether it has.
static DspClass *gAxisLeafClass, *gGridClass, *gRefLineClass;

// The grid points at the leaf and not at the axis, so when dspAxisLeafLayout binds the leaf to
// another axis the grid follows without being told.
struct DspAxisGrid {
    DspNode hdr;
    DspNode *leaf;
};
// What refLineDraw needs to draw one line. The value is also held in the leaf's AxRefLineStr
// record, which is where dspAxisRefLinesGet reads it.
struct DspAxisRefLine {
    DspNode hdr;
    DspNode *leaf;
    double value;
    int16_t colour;
    int16_t penSize;
};

// One pass along an axis. On a log scale orig, width, major and the walked x are exponents while
// the label is the value itself: x = 2 goes with label 100. tickInit leaves every, phase and index
// unset, so a caller that draws horizontal labels must set them.
struct AxisTickWalk {
    int32_t scaleType;
    double orig, width;
    Rect r;
    int32_t nbin;
    // For a date axis major is a count of dateUnit, otherwise an axis distance. labelStep is added
    // to the label on a linear axis and multiplied into it on a log one.
    double major, labelStep, tick;
    int32_t nMinor;
    int32_t length;
    int32_t line;  // the axis line's pixel across the axis
    // Pixels of the axis's two ends. A vertical walk runs up the screen from the bottom, so its
    // limit is smaller than its start.
    int32_t start, limit;
    bool vertical, side, noLabels, inside;
    int32_t format;
    int32_t dateUnit;
    // Where the last drawn label leaves off: its tick's pixel on a vertical axis, its right end
    // plus a space on a horizontal one.
    int32_t mark;
    int32_t every, phase, index;  // horizontal labels drawn: index % every == phase
};

static DspAxisLeaf *leafOf(DspNode *n) { return reinterpret_cast<DspAxisLeaf *>(n); }

// With grid true the leaf's side and label flags are ignored, since a grid line crosses the whole
// frame whichever side the axis is on.
static void tickInit(AxisTickWalk *w, const DspAxisLeaf *leaf, const Rect *r, bool grid) {
    const AxisRecord *a = leaf->axis;
    w->scaleType = a->scaleType;
    w->orig = a->orig;
    w->width = a->width;
    w->nbin = a->nbin;
    w->major = a->major;
    w->tick = a->tick;
    // The count may be stored negative; the walk needs its size alone.
    w->nMinor = a->nMinor < 0 ? -a->nMinor : a->nMinor;
    w->r = *r;
    w->vertical = leaf->axisFlags & axisLeafVertical;
    w->side = !grid && (leaf->axisFlags & axisLeafSide);
    w->noLabels = !grid && (leaf->axisFlags & axisLeafNoLabels);
    w->inside = !grid && (leaf->axisFlags & axisLeafLabelsInside);
    // 99 is the walk's code for no format of its own; a stored format is one more than the code
    // passed on to numFormatDouble, with 0 left to mean none.
    w->format = grid || a->format == 0 || w->noLabels ? 99 : a->format - 1;
    w->dateUnit = a->dateUnit;
    if (w->vertical) {
        w->length = leaf->fl.size.v;
        w->line = w->side ? r->right : r->left;
        w->start = r->bottom;
        w->limit = r->top;
        // Far enough below any tick that the first label passes the spacing test in labelDraw; the
        // horizontal case starts at the opposite extreme because its pixels grow.
        w->mark = 32000;
    } else {
        w->length = leaf->fl.size.h;
        w->line = !grid && !w->side ? r->bottom : r->top;
        w->start = r->left;
        w->limit = r->right;
        w->mark = -32000;
    }
    // The record keeps a date interval in seconds, but tickNext steps by calendar unit, so it is
    // turned into a count: two days in seconds divided by one day's seconds gives 2.
    if (w->dateUnit) {
        w->major = a->major / dateUnitSeconds(w->dateUnit);
    } else if (w->scaleType == 0) {
        w->length = axisValueToOffset(a->orig + a->width, a, w->length);
    }
    // Adding major to an exponent multiplies the value by 10^major, so a major of 1 makes each
    // label ten times the one before.
    w->labelStep = w->scaleType == 1 ? std::pow(10.0, w->major) : w->major;
}

// Pixel of an axis value, rounded to the nearest. With length 200, orig 0 and width 10, the value
// 2.5 gives 50.5000001, cut to 50; on a vertical axis whose bottom is 300 that is pixel 250.
static int32_t tickPos(const AxisTickWalk *w, double v) {
    // Repeated adding of major leaves a tiny remainder where zero should be, so a value under a
    // millionth of a step counts as 0.
    if (std::fabs(v / w->major) < 1e-6) v = 0;
    double o = std::trunc(w->length * (v - w->orig) / w->width + 0.5000001);
    // Keeps the result within what the int16_t QuickDraw coordinates can take. The test is written
    // negated so that a NaN, as from a zero width, also lands on -30000.
    if (!(o > -30000)) o = -30000;
    if (o > 30000) o = 30000;
    return w->vertical ? w->start - int32_t(o) : w->start + int32_t(o);
}

// Pixel of the k-th minor tick after the major at x. With tick 0 the minors are the log multiples:
// after x = 2 (the value 100), k = 1 falls at log10(200) and k = 8 at log10(900). Otherwise they
// are tick apart.
static int32_t minorPos(const AxisTickWalk *w, double x, int32_t k) {
    if (w->tick == 0) return tickPos(w, x + std::log10(double(k + 1)));
    return tickPos(w, x + k * w->tick);
}

// A dir of -1 gives the major before x, from which the minors ahead of the first major are
// counted. Dates go through dateAddInterval because calendar units need not be equally long.
static double tickNext(const AxisTickWalk *w, double x, double dir) {
    if (w->dateUnit) return dateAddInterval(x, w->dateUnit, dir * w->major);
    return x + dir * w->major;
}

// Keeps the label in step with tickNext going forward; callers must advance both together or the
// labels drift from their ticks.
static double labelNext(const AxisTickWalk *w, double label) {
    if (w->dateUnit) return dateAddInterval(label, w->dateUnit, w->major);
    if (w->scaleType == 1) return label * w->labelStep;
    return label + w->labelStep;
}

static bool beyond(const AxisTickWalk *w, int32_t p) { return w->vertical ? p < w->limit : p > w->limit; }

// The casts are sound because tickPos has already limited p to 30000 either way.
static void moveToTick(const AxisTickWalk *w, int32_t p) {
    if (w->vertical) MoveT(int16_t(w->line), int16_t(p));
    else MoveT(int16_t(p), int16_t(w->line));
}

static void labelText(StringPtr s, double label, int32_t code, bool vertical) {
    numFormatDouble(s, label, code >= 9 && code != 99 ? 35 : 12, code);
    pstrTrim(s);
    // A zero keeps its "0": ".00" at the axis's start read as a label cut
    // off at the frame's edge.
    bool zero = std::find_if(s + 1, s + 1 + s[0], [](unsigned char ch) { return ch >= '1' && ch <= '9'; }) ==
                s + 1 + s[0];
    // Horizontal labels drop the leading zero to save width: "0.50" becomes ".50", the three
    // remaining characters moving down and the length byte falling from 4 to 3. A negative such as
    // "-0.5" starts with the sign and is left as it is.
    if (!vertical && !zero && s[0] > 2 && s[1] == '0' && s[2] == '.') {
        std::memmove(s + 1, s + 2, s[0] - 1);
        s[0]--;
    }
}

// Where a horizontal label goes: its left end and its width; false when a
// leaf set edge to edge with others (the cells of a scatterplot matrix)
// must leave it out, as it would reach past the leaf into the next one's.
static bool labelPlace(const AxisTickWalk *w, double x, double label, int32_t p, StringPtr s, int32_t *left,
                       int32_t *sw) {
    // The label is built up by multiplication and may be slightly off 1 where the exponent is
    // zero, so it is set exactly.
    if (w->scaleType == 1 && std::fabs(x) < 1.110223024625157e-16) label = 1;
    labelText(s, label, w->format, w->vertical);
    *sw = StringWidth(s);
    *left = p - (*sw + 2) / 2;
    // The label must fit the leaf's rectangle at both ends; without the inside flag any place will
    // do.
    return !w->inside || (*left >= w->r.left && *left + *sw <= w->r.right);
}

// Expects the pen at the outer end of the tick at p, since its moves are relative to that point.
// It must be called once for each tick that is not skipped, so that index counts the same labels
// as labelThinning did.
static void labelDraw(AxisTickWalk *w, double x, double label, int32_t p) {
    Str255 s;
    FontInfo fi = dspTextFontInfo(0);
    int32_t a = fi.ascent;
    if (w->vertical) {
        if (w->scaleType == 1 && std::fabs(x) < 1.110223024625157e-16) label = 1;
        labelText(s, label, w->format, w->vertical);
        int32_t wd = StringWidth(s) + 2;
        // Half the ascent below the tick puts the text's middle about level with it.
        Move(int16_t(w->side ? -wd : 3), int16_t(a / 2));
        // The baseline is p + a / 2, so the text reaches from an ascent above that to a descent
        // below; a label that would cross the leaf's top or bottom is left out and does not move
        // the mark.
        if (w->inside && (p + a / 2 - a < w->r.top || p + a / 2 + fi.descent > w->r.bottom)) return;
        // Ticks come from the bottom up, so mark - p is the distance above the last label drawn; a
        // label less than a line from it is dropped.
        if (w->mark - p > dspTextLineHeight(0)) {
            DrawString(s);
            w->mark = p;
        }
        return;
    }
    int32_t left, sw;
    bool fits = labelPlace(w, x, label, p, s, &left, &sw);
    Move(int16_t(left - p), int16_t(w->side ? a + 1 : -a - 1));
    // index++ has to stay first in the condition: it must count labels that are then not drawn, or
    // the phase would shift along the axis.
    if (w->index++ % w->every != w->phase || !fits || left < w->mark) return;
    DrawString(s);
    w->mark = left + sw + CharWidth(' ');
}

// Horizontal labels are thinned evenly: every k-th is drawn, k the least
// for which each starts a space past the end of the one before. Kept one by
// one from the tick alone, a wider label after a narrow one ran into it
// ("9001000"), and the gaps came out uneven ("500 600 800").
static void labelThinning(AxisTickWalk *w, double x, double end, bool skip) {
    std::vector<int32_t> lefts, ends;
    double label = w->scaleType == 1 ? std::pow(10.0, x) : x;
    for (int32_t guard = 0; x <= end && guard < 2000; guard++) {
        int32_t p = tickPos(w, x);
        if (beyond(w, p)) break;
        Str255 s;
        int32_t left, sw;
        // A skipped tick gets no entry, just as it gets no labelDraw call.
        if (skip) skip = false;
        else if (labelPlace(w, x, label, p, s, &left, &sw)) lefts.push_back(left), ends.push_back(left + sw);
        else lefts.push_back(INT32_MIN), ends.push_back(0);  // left out, but counted
        label = labelNext(w, label);
        x = tickNext(w, x, 1);
    }
    int32_t space = CharWidth(' ');
    int32_t n = int32_t(lefts.size());
    w->every = 1, w->phase = 0;
    // The first tick keeps its label; a leaf that leaves out its end labels
    // may start further on, where more of them show.
    for (int32_t k = 1; k <= n; k++) {
        int32_t best = -1;
        for (int32_t f = 0; f < (w->inside ? k : 1); f++) {
            int32_t mark = INT32_MIN, shown = 0;
            bool ok = true;
            for (int32_t i = f; i < n && ok; i += k) {
                // A label that will not be drawn takes no space, so it neither blocks its
                // neighbours nor counts as shown.
                if (lefts[size_t(i)] == INT32_MIN) continue;
                ok = lefts[size_t(i)] >= mark;
                mark = ends[size_t(i)] + space;
                shown++;
            }
            // Among the phases that fit, the one showing the most labels wins; on a tie the
            // earliest stays, as the comparison is strict.
            if (ok && shown > best) best = shown, w->every = k, w->phase = f;
        }
        if (best >= 0) return;
    }
}

// Width of the widest label the axis would need standing upright. It walks a throwaway vertical
// leaf, because labelText keeps the leading zero on vertical labels and the step values come from
// tickInit.
int32_t dspAxisLabelRoom(const AxisRecord *a) {
    // Without a positive major the walk could not advance; written this way the test also catches
    // a NaN.
    if (!(a->major > 0)) return 0;
    DspAxisLeaf tmp{};
    // The const is cast away just to fill the field; tickInit reads the axis and does not write
    // it.
    tmp.axis = const_cast<AxisRecord *>(a);
    tmp.axisFlags = axisLeafVertical;
    tmp.fl.size = Point{100, 0};
    AxisTickWalk w;
    Rect r{0, 0, 100, 0};
    tickInit(&w, &tmp, &r, false);
    int32_t code = a->format == 0 ? 99 : a->format - 1;
    double end = a->orig + a->width * (1 + axisEnd);
    double x = a->firstMajor, label = a->scaleType == 1 ? std::pow(10.0, x) : x;
    int32_t widest = 0;
    // StringWidth measures in the current font, so the axis text style has to be on before the
    // loop.
    dspSetTextStyle(0);
    for (int32_t i = 0; i < 1002 && x <= end; i++) {
        Str255 s;
        double shown = a->scaleType == 1 && std::fabs(x) < 1.110223024625157e-16 ? 1 : label;
        labelText(s, shown, code, true);
        int32_t wd = StringWidth(s);
        if (wd > widest) widest = wd;
        label = labelNext(&w, label);
        x = tickNext(&w, x, 1);
    }
    dspRestoreTextStyle();
    return widest;
}

// Draws minors ahead of the first major, then each major with its label and the minors after it.
// Pen position carries from one step to the next: tick first, label from its end.
static void axisLeafDraw(DspNode *node, RgnHandle region) {
    DspAxisLeaf *leaf = leafOf(node);
    Rect r = dspNodeRect(node);
    if (region && !RectInRgn(&r, region)) return;
    const AxisRecord *a = leaf->axis;
    if (!a || a->nbin == 0) return;
    AxisTickWalk w;
    tickInit(&w, leaf, &r, false);
    bool majors = !(leaf->axisFlags & axisLeafNoMajor), minorsBefore = !(leaf->axisFlags & axisLeafNoMinorBefore);
    bool labels = !(leaf->axisFlags & axisLeafNoLabels);
    if (!majors && !minorsBefore && !labels) return;
    // Ticks point from the axis line into the leaf, where the labels are: leftwards when the line
    // is on the right edge, down when it is on the top one. Minors are half as long as majors.
    int16_t mh = 0, mv = 0, nh = 0, nv = 0;
    if (w.vertical) mh = w.side ? -6 : 6, nh = w.side ? -3 : 3;
    else mv = w.side ? 6 : -6, nv = w.side ? 3 : -3;
    bool skip = a->skipFirst;
    dspSetTextStyle(0);
    drawPicComment(picGrpBeg, 0, nullptr);
    double x;
    if (a->nBefore > 0) {
        // The minors ahead of the first major belong to a major off the start of the axis, so they
        // are placed from there, last one first. With nMinor 4 and nBefore 2 they are k = 4 and 3.
        double prev = tickNext(&w, a->firstMajor, -1);
        if (minorsBefore)
            for (int32_t k = w.nMinor; k >= w.nMinor - a->nBefore + 1 && k > 0; k--) {
                moveToTick(&w, minorPos(&w, prev, k));
                Line(nh, nv);
                // Once a minor stands ahead of it, the first major is no longer the tick at the
                // very start, and it is drawn after all.
                skip = false;
            }
        x = a->firstMajor;
    } else {
        // With no minors ahead the walk begins at the origin itself.
        x = a->orig;
    }
    double label = labels ? (w.scaleType == 1 ? std::pow(10.0, x) : x) : 0;
    // Slack of about a hundred-millionth of the width, so that a last tick pushed just over the
    // end by rounding is still drawn.
    double end = a->orig + a->width + a->width * axisEnd;
    w.every = 1, w.phase = 0, w.index = 0;
    // Must come after the early minors, which may have cleared skip, and must get the same x, end
    // and skip as the loop below, or its count of labels would not match.
    if (labels && !w.vertical) labelThinning(&w, x, end, skip);
    // The guard bounds the walk when x does not advance: dspNewAxisLeaf accepts a major of 0.
    for (int32_t guard = 0; x <= end && guard < 2000; guard++) {
        int32_t p = tickPos(&w, x);
        if (beyond(&w, p)) break;
        moveToTick(&w, p);
        if (skip) {
            skip = false;
        } else {
            if (majors) Line(mh, mv);
            else Move(mh, mv);
            if (labels) labelDraw(&w, x, label, p);
        }
        if (labels) label = labelNext(&w, label);
        double nx = tickNext(&w, x, 1);
        for (int32_t k = 1; k <= w.nMinor; k++) {
            int32_t q = minorPos(&w, x, k);
            if (beyond(&w, q)) break;
            moveToTick(&w, q);
            Line(nh, nv);
        }
        x = nx;
    }
    drawPicComment(picGrpEnd, 0, nullptr);
    dspRestoreTextStyle();
}

static void gridLine(const AxisTickWalk *w, int32_t p) {
    if (w->vertical) {
        MoveT(w->r.left, int16_t(p));
        Line(int16_t(w->r.right - w->r.left), 0);
    } else {
        MoveT(int16_t(p), w->r.top);
        Line(0, int16_t(w->r.bottom - w->r.top));
    }
}

// The same walk as the leaf's, but over the current frame's rectangle and with lines right across
// it. skipFirst plays no part here, so the first major gets its line too.
static void axisGridDraw(DspNode *node, RgnHandle) {
    DspAxisLeaf *leaf = leafOf(reinterpret_cast<DspAxisGrid *>(node)->leaf);
    if (!leaf || !leaf->axis || leaf->axis->nbin == 0) return;
    const AxisRecord *a = leaf->axis;
    Rect r = dspNodeRectOrPage(dspCurrentFrame());
    AxisTickWalk w;
    // A copy takes the frame's size, as tickInit reads the length from the leaf; the real leaf's
    // size is not touched.
    DspAxisLeaf gridLeaf = *leaf;
    gridLeaf.fl.size = Point{int16_t(r.bottom - r.top), int16_t(r.right - r.left)};
    tickInit(&w, &gridLeaf, &r, true);
    w.start = w.vertical ? r.bottom : r.left;
    w.limit = w.vertical ? r.top : r.right;
    drawPicComment(picGrpBeg, 0, nullptr);
    clrSetFore(1);
    drawPenPat4();
    double x = a->orig;
    if (a->nBefore > 0) {
        double prev = tickNext(&w, a->firstMajor, -1);
        if (leaf->minorGrid)
            for (int32_t k = w.nMinor; k >= w.nMinor - a->nBefore + 1 && k > 0; k--)
                gridLine(&w, minorPos(&w, prev, k));
        x = a->firstMajor;
    }
    double end = a->orig + a->width + a->width * axisEnd;
    for (int32_t guard = 0; x <= end && guard < 2000; guard++) {
        int32_t p = tickPos(&w, x);
        if (beyond(&w, p)) break;
        if (leaf->majorGrid) gridLine(&w, p);
        if (leaf->minorGrid)
            for (int32_t k = 1; k <= w.nMinor; k++) {
                int32_t q = minorPos(&w, x, k);
                if (beyond(&w, q)) break;
                gridLine(&w, q);
            }
        x = tickNext(&w, x, 1);
    }
    PenNormal();
    clrSetForeDefault();
    drawPicComment(picGrpEnd, 0, nullptr);
}

// Draws one value across the current frame, at the pixel frameValueToV or frameValueToH gives for
// it.
static void refLineDraw(DspNode *node, RgnHandle) {
    DspAxisRefLine *rl = reinterpret_cast<DspAxisRefLine *>(node);
    DspAxisLeaf *leaf = leafOf(rl->leaf);
    if (!leaf || !leaf->axis || leaf->axis->nbin == 0) return;
    Rect r = dspNodeRectOrPage(dspCurrentFrame());
    drawPicComment(picGrpBeg, 0, nullptr);
    clrSetFore(rl->colour);
    int16_t s = rl->penSize;
    if (s > 1) PenSize(s, s);
    if (leaf->axisFlags & axisLeafVertical) {
        // The QuickDraw pen hangs below and right of its point, so a thick line is moved back a
        // pixel: a pen of 3 at v then covers v - 1 to v + 1.
        int16_t v = int16_t(frameValueToV(&r, rl->value, leaf->axis) - (s > 2 ? 1 : 0));
        MoveT(r.left, v);
        LineT(r.right, v);
    } else {
        int16_t h = int16_t(frameValueToH(&r, rl->value, leaf->axis) - (s > 2 ? 1 : 0));
        MoveT(h, r.top);
        LineT(h, r.bottom);
    }
    if (s > 1) PenNormal();
    clrSetForeDefault();
    drawPicComment(picGrpEnd, 0, nullptr);
}

// Clearing both fields keeps axisLeafDispose from removing a dependant from an axis that no longer
// exists. Other changes need nothing here; redrawing is dspFrameAxisChanged's part.
static void axisLeafChanged(intptr_t leaf, intptr_t, int32_t flags, const AxisRecord *) {
    if (flags == axisChangeGone) {
        leafOf(reinterpret_cast<DspNode *>(leaf))->axis = nullptr;
        leafOf(reinterpret_cast<DspNode *>(leaf))->axisDep = nullptr;
    }
}

// The tool gets the click first, then the 5 pixel corner at bottom right for resizing, and last
// the double click that opens the dialog.
static int32_t axisLeafClick(DspNode *node, Point p) {
    int32_t t = dspLeafClickTool(node, p);
    if (t >= 0) return t;
    DspAxisLeaf *leaf = leafOf(node);
    Rect r = dspNodeRect(node);
    if (p.v > r.bottom - 5 && p.h > r.right - 5 && dspFrameTrackResize(node, p) > 0) return dspHandled;
    if (!appIsDoubleClick() || !leaf->axis || (leaf->axis->dlgFlags & 0x01)) return dspHitUnhandled;
    if (leaf->axis->nbin == 0) return dspHandled;
    // Starts as the leaf's whole flags word, because the result replaces the whole word and not
    // just the grid bits.
    uint32_t flags = leaf->axisFlags;
    if (axisDialog(node, leaf->axis, &flags)) {
        // The grid bytes repeat two bits of the word; the grid drawing reads the bytes, so both
        // must change together.
        leaf->majorGrid = (flags & axisLeafMajorGrid) ? 1 : 0;
        leaf->minorGrid = (flags & axisLeafMinorGrid) ? 1 : 0;
        leaf->axisFlags = flags;
        docInvalFront();
    }
    return dspHandled;
}

// The dependant goes first, so that the axis cannot call back into a freed leaf.
static void axisLeafDispose(DspNode *node) {
    DspAxisLeaf *leaf = leafOf(node);
    if (leaf->axis && leaf->axisDep) axisRemoveDependent(leaf->axis, leaf->axisDep);
    leaf->axisDep = nullptr;
    // The line nodes are the frame's children and go with it; their records
    // are the leaf's.
    for (AxRefLineStr *r = leaf->refLines, *next; r; r = next) {
        // Read before the record is freed.
        next = r->next;
        MEMFree(&r);
    }
    leaf->refLines = nullptr;
    dspDisposeNode(node);
}

// A copy is bound to the same axis through its own dependant.
static DspNode *axisLeafCopy(DspNode *node) {
    DspNode *c = dspCopyDefault(node);
    if (!c) return nullptr;
    DspAxisLeaf *leaf = leafOf(c);
    // The copied ring links would lead into the original's ring, so the copy starts as a ring of
    // one.
    leaf->fl.widthRing = leaf->fl.heightRing = c;
    // Must be cleared before dspAxisLeafLayout, which would otherwise remove the original leaf's
    // dependant. The reference lines are dropped likewise, or two leaves would free the same
    // records.
    leaf->axisDep = nullptr;
    leaf->frame = nullptr;
    leaf->refLines = nullptr;
    AxisRecord *a = leaf->axis;
    leaf->axis = nullptr;
    if (a) dspAxisLeafLayout(c, a);
    return c;
}

// Keeps grids and reference lines from taking clicks.
static int32_t neverHit(DspNode *, Point) { return dspNotHit; }

// Each function here that creates a node calls this first; after the first time it returns at
// once.
static void makeClasses(void) {
    if (gAxisLeafClass) return;
    gAxisLeafClass = dspNewClassCopy(PSTR("AxisLEAF"), sizeof(DspAxisLeaf), dspFrameLayout, axisLeafDraw, axisLeafClick,
                                     axisLeafDispose, dspTextIdentity, axisLeafCopy);
    gGridClass = dspNewClass(PSTR("AxisGrid"), sizeof(DspAxisGrid), dspGraphLeafLayout, axisGridDraw, neverHit,
                             dspDisposeDefault, dspTextIdentity);
    gRefLineClass = dspNewClass(PSTR("AxisRefLine"), sizeof(DspAxisRefLine), dspGraphLeafLayout, refLineDraw, neverHit,
                                dspDisposeDefault, dspTextIdentity);
}

// Before the first leaf is made there is no class to compare with, and the answer is false.
Boolean dspIsAxisLeaf(const DspNode *node) { return node && gAxisLeafClass && dspIsClass(node, gAxisLeafClass); }
Boolean dspAxisLeafHasFrame(const DspNode *leaf) {
    return leaf && reinterpret_cast<const DspAxisLeaf *>(leaf)->frame != nullptr;
}
Boolean dspAxisLeafIsVertical(const DspNode *leaf) {
    return leaf && (reinterpret_cast<const DspAxisLeaf *>(leaf)->axisFlags & axisLeafVertical);
}

void dspAxisLeafKeepLabelsInside(DspNode *leaf) {
    if (dspIsAxisLeaf(leaf)) leafOf(leaf)->axisFlags |= axisLeafLabelsInside;
}

// An orientation of 'v' or another non-zero character takes side as a letter; with 0, side is
// itself the flags word. Returns null for an axis with missing values or a negative width or
// major.
DspNode *dspNewAxisLeaf(AxisRecord *axis, Point size, char orientation, int32_t side) {
    if (!axis || numIsMissing(axis->orig) || numIsMissing(axis->width) || axis->width < 0 ||
        numIsMissing(axis->major) || axis->major < 0 || numIsMissing(axis->firstMajor))
        return nullptr;
    makeClasses();
    DspNode *n = dspNew(gAxisLeafClass);
    if (!n) return nullptr;
    DspAxisLeaf *leaf = leafOf(n);
    leaf->fl.widthRing = leaf->fl.heightRing = n;
    axis->formatFloor = axis->format;
    uint32_t flags;
    if (orientation == 'v') {
        flags = axisLeafVertical | (side == 'r' ? uint32_t(axisLeafSide) : 0u);
    } else if (orientation) {
        // Callers give the length along the axis first, and Point holds v before h, so a
        // horizontal size is turned round: {206, 20} becomes 20 high and 206 wide.
        size = Point{size.h, size.v};
        flags = side == 't' ? uint32_t(axisLeafSide) : 0u;
    } else {
        flags = uint32_t(side);
    }
    if (flags & axisLeafVertical) {
        // The size across the axis is raised to what the text needs, never lowered; the length
        // along it is kept as asked.
        int16_t room = int16_t(dspTextLineHeight(0) + dspAxisLabelRoom(axis));
        if (size.h < room) size.h = room;
    } else {
        int16_t room = int16_t(dspTextLineHeight(0) + dspTextFontInfo(0).leading + 6);
        if (size.v < room) size.v = room;
    }
    leaf->fl.size = size;
    leaf->axisFlags = flags | axisLeafMade;
    leaf->majorGrid = (flags & axisLeafMajorGrid) ? 1 : 0;
    leaf->minorGrid = (flags & axisLeafMinorGrid) ? 1 : 0;
    dspAxisLeafLayout(n, axis);
    n->helpId = 6010;
    return n;
}

// Binds the leaf to an axis, or to none when it is null. The old dependant is removed first, so a
// leaf does not hear one change twice.
void dspAxisLeafLayout(DspNode *node, AxisRecord *axis) {
    DspAxisLeaf *leaf = leafOf(node);
    if (leaf->axis && leaf->axisDep) axisRemoveDependent(leaf->axis, leaf->axisDep);
    leaf->axis = axis;
    leaf->axisDep = axis ? axisAddDependent(axis, intptr_t(node), 0, axisLeafChanged) : nullptr;
}

DspNode *dspNewAxisGrid(DspNode *leaf) {
    makeClasses();
    DspNode *n = dspNew(gGridClass);
    if (n) reinterpret_cast<DspAxisGrid *>(n)->leaf = leaf;
    return n;
}

// Registers the frame's proc as a second dependant, apart from the leaf's own axisDep, with the
// frame as its first argument and arg2 as its second. The frame is noted even when there is no
// axis and null is returned.
HandlerRec *dspAxisLeafAttach(DspNode *node, DspNode *frame, intptr_t arg2, AxisDependentProc proc, Boolean withGrids) {
    DspAxisLeaf *leaf = leafOf(node);
    leaf->frame = frame;
    if (!leaf->axis) return nullptr;
    if (withGrids && frame) {
        // The condition is passed as the address of the leaf's grid byte, not its value at this
        // moment.
        DspNode *minor = dspNewIfNode(&leaf->minorGrid, dspNewAxisGrid(node));
        DspNode *major = dspNewIfNode(&leaf->majorGrid, dspNewAxisGrid(node));
        if (minor) dspPrependChild(frame, minor);
        if (major) dspPrependChild(frame, major);
        leaf->axisFlags |= axisLeafHasGrids;
    }
    return axisAddDependent(leaf->axis, intptr_t(frame), arg2, proc);
}

// Makes the node and its record together or neither. The node is not yet in a frame: the caller
// appends it, as dspAxisRefLinesSet does.
DspNode *dspNewAxisRefLine(DspNode *node, double value, int16_t colour, int16_t penSize) {
    makeClasses();
    DspAxisLeaf *leaf = leafOf(node);
    AxRefLineStr *rec = (AxRefLineStr *)MEMNewZeroAlert(sizeof(AxRefLineStr), PSTR("AxRefLineStr"));
    if (!rec) return nullptr;
    DspNode *n = dspNew(gRefLineClass);
    if (!n) {
        MEMFree(&rec);
        return nullptr;
    }
    DspAxisRefLine *rl = reinterpret_cast<DspAxisRefLine *>(n);
    rl->leaf = node;
    rl->value = value;
    rl->colour = colour;
    rl->penSize = penSize;
    rec->value = value;
    rec->node = n;
    // New records go to the head, so the list runs from the latest line to the oldest.
    rec->next = leaf->refLines;
    leaf->refLines = rec;
    return n;
}

// Returns the new head, which the caller must store: link starts at the local head, so removing
// the first record changes just that copy.
AxRefLineStr *dspAxisRefLineDelete(AxRefLineStr *head, AxRefLineStr *rec, DspNode *frame) {
    AxRefLineStr **link = &head;
    while (*link && *link != rec) link = &(*link)->next;
    if (!*link) {
        alertBug(PSTR("refLineDel...cant find it"));
        return head;
    }
    *link = rec->next;
    // Unlinked before it is disposed, so the frame is not left with a freed child.
    if (frame) dspUnlinkChild(frame, rec->node);
    dspDispose(rec->node);
    MEMFree(&rec);
    return head;
}

// Colour and pen come from the last record in the list and stay untouched when there are no lines.
// The result is capped at capacity, however many lines exist.
int32_t dspAxisRefLinesGet(DspNode *node, double *values, int32_t capacity, int16_t *colour, int16_t *penSize) {
    int32_t n = 0;
    for (AxRefLineStr *r = leafOf(node)->refLines; r; r = r->next) {
        if (n < capacity) values[n] = r->value;
        DspAxisRefLine *rl = reinterpret_cast<DspAxisRefLine *>(r->node);
        *colour = rl->colour;
        *penSize = rl->penSize;
        n++;
    }
    return n < capacity ? n : capacity;
}

// Entry i of keep belongs to record i in the order dspAxisRefLinesGet gives, and entries beyond
// the old records are new lines. With two records and keep {1, 0, 1} the first is restyled, the
// second deleted and values[2] added. An existing line keeps its value: values is read just for
// new ones.
int32_t dspAxisRefLinesSet(DspNode *node, const double *values, const uint8_t *keep, int32_t count, int16_t colour,
                           int16_t penSize) {
    DspAxisLeaf *leaf = leafOf(node);
    int32_t changed = 0, i = 0;
    for (AxRefLineStr *r = leaf->refLines, *next; r; r = next, i++) {
        next = r->next;
        // Records past count have no entry and are kept.
        if (i < count && !keep[i]) {
            leaf->refLines = dspAxisRefLineDelete(leaf->refLines, r, leaf->frame);
            changed = 1;
        } else {
            DspAxisRefLine *rl = reinterpret_cast<DspAxisRefLine *>(r->node);
            if (rl->colour != colour || rl->penSize != penSize) changed = 1;
            rl->colour = colour;
            rl->penSize = penSize;
        }
    }
    for (int32_t k = i; k < count; k++)
        if (keep[k])
            if (DspNode *n = dspNewAxisRefLine(node, values[k], colour, penSize)) {
                if (leaf->frame) dspAppendChild(leaf->frame, n);
                changed = 1;
            }
    return changed;
}

// The arguments are in the order dspAxisLeafAttach registers them. A vanished axis returns before
// anything is touched.
void dspFrameAxisChanged(intptr_t frameArg, intptr_t leafArg, int32_t flags, const AxisRecord *) {
    if (flags == axisChangeGone) return;
    DspNode *frame = reinterpret_cast<DspNode *>(frameArg), *leaf = reinterpret_cast<DspNode *>(leafArg);
    if ((flags & axisChangeRedraw) && frame) {
        Rect fr = dspNodeRect(frame);
        InvalRect(&fr);
    }
    if (!leaf) return;
    Rect r = dspNodeRect(leaf);
    int16_t lh = int16_t(dspTextLineHeight(0));
    // Labels centred on an end tick stick out of the leaf by part of a line, so the area grows by
    // a whole one.
    r.top -= lh;
    WinObject *o = appFrontObject();
    int16_t contentRight = r.right;
    if (o)
        if (Rect *c = winContentRect(o)) contentRight = c->right;
    if (dspAxisLeafIsVertical(leaf)) {
        r.bottom += lh;
        if (flags & axisChangeRedraw) r.left = 0;
        else r.right = contentRight;
    } else {
        r.left = 0;
        r.right = contentRight;
    }
    InvalRect(&r);
}

// Takes over both titles: if a leaf or the frame cannot be made they are disposed with the rest,
// and both results stay null.
void dspNewXYGraph(AxisRecord *xAxis, AxisRecord *yAxis, DspNode *xTitle, DspNode *yTitle, uint16_t helpId,
                   DspNode **frameOut, DspNode **rootOut) {
    *frameOut = *rootOut = nullptr;
    // 'r' and 't' put each axis line on the edge next to the frame, which stands right of the y
    // leaf and above the x leaf.
    DspNode *yLeaf = dspNewAxisLeaf(yAxis, Point{190, 30}, 'v', 'r');
    DspNode *xLeaf = dspNewAxisLeaf(xAxis, Point{206, 20}, 'h', 't');
    DspNode *frame = dspNewGFrame(Point{190, 206}, helpId, nullptr, nullptr);
    if (!yLeaf || !xLeaf || !frame) {
        dspDispose(yLeaf), dspDispose(xLeaf), dspDispose(frame), dspDispose(xTitle), dspDispose(yTitle);
        return;
    }
    dspSetNext(xLeaf, xTitle);
    DspNode *column = dspNewVListAligned('C', dspNewBorderRect(0, 0, 0, 0, 31, frame), xLeaf);
    DspNode *yPart = yTitle ? dspNewHListAligned('M', yTitle, yLeaf) : dspNewHListAligned('M', yLeaf, nullptr);
    DspNode *root = dspNewPicSet(dspNewBorderRect(5, 8, 14, 8, 143, dspNewHList(yPart, column)));
    // Joining the rings keeps leaf and frame equally long, and it is through them that ringAxis
    // finds the axes for zooming.
    dspFrameLinkWidth(xLeaf, frame);
    dspFrameLinkHeight(yLeaf, frame);
    dspAxisLeafAttach(xLeaf, frame, intptr_t(xLeaf), dspFrameAxisChanged, 1);
    dspAxisLeafAttach(yLeaf, frame, intptr_t(yLeaf), dspFrameAxisChanged, 1);
    *frameOut = frame;
    *rootOut = root;
}

// With both axes it returns the frame laid out with them; with one, just that axis part, and the
// frame is still the caller's to place. An orientation of 0 is passed on, so flags[i] is the full
// flags word and sizes[i] is not turned round.
DspNode *dspAddFrameAxes(DspNode *frame, AxisRecord *const axes[2], const Point sizes[2],
                         const unsigned char *const titles[2], const int32_t flags[2], DspNode *leaves[2]) {
    DspNode *part[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; i++) {
        leaves[i] = nullptr;
        if (!axes[i]) continue;
        DspNode *leaf = dspNewAxisLeaf(axes[i], sizes[i], 0, flags[i]);
        if (!leaf) {
            dspDispose(part[0]);
            return nullptr;
        }
        leaves[i] = leaf;
        dspAxisLeafAttach(leaf, frame, intptr_t(leaf), dspFrameAxisChanged, 1);
        if (flags[i] & axisLeafVertical) {
            dspFrameLinkHeight(frame, leaf);
            part[i] = titles[i] ? dspNewHListAligned('M', dspNewVStrLeaf(titles[i]), leaf) : leaf;
        } else {
            dspFrameLinkWidth(frame, leaf);
            part[i] = titles[i] ? dspNewVListAligned('C', leaf, dspNewStrLeaf(titles[i])) : leaf;
        }
    }
    if (part[0] && part[1]) return dspNewHList(part[1], dspNewVList(dspNewBorderRect(0, 0, 0, 0, 31, frame), part[0]));
    return part[0] ? part[0] : part[1];
}

// The one axis leaf of a ring; a ring with two counts as none.
static DspAxisLeaf *ringAxis(DspNode *frame, bool width) {
    DspAxisLeaf *found = nullptr;
    const DspFrameLeaf *f = reinterpret_cast<const DspFrameLeaf *>(frame);
    for (DspNode *m = width ? f->widthRing : f->heightRing; m && m != frame;
         m = width ? reinterpret_cast<DspFrameLeaf *>(m)->widthRing : reinterpret_cast<DspFrameLeaf *>(m)->heightRing) {
        if (!dspIsAxisLeaf(m)) continue;
        if (found) return nullptr;
        found = leafOf(m);
    }
    return found && found->axis ? found : nullptr;
}

// Returns 1 when the frame has no axis to zoom and 0 otherwise. Modifier bit 4 or a double click
// goes back to the full data range; otherwise the dragged rectangle, clipped to the frame, becomes
// the new range.
int32_t dspFrameAxisZoom(DspNode *frame, Point a, Point b, Point click, int16_t modifiers) {
    Rect R = dspNodeRect(frame);
    Rect d = drawPt2Rect(a, b);
    SectRect(&d, &R, &d);
    DspAxisLeaf *hx = ringAxis(frame, true), *vy = ringAxis(frame, false);
    if (!hx && !vy) return 1;
    if ((modifiers & 4) || appIsDoubleClick()) {
        if (hx) axisApplySettings(hx->axis, hx->axis->dataMin, hx->axis->dataMax, 0x1C, 0);
        if (vy) axisApplySettings(vy->axis, vy->axis->dataMin, vy->axis->dataMax, 0x1C, 0);
        docInvalFront();
        return 0;
    }
    int32_t W = R.right - R.left, H = R.bottom - R.top;
    // A drag this small counts as a click and zooms in twofold with the clicked point held in
    // place. In a frame 200 wide, a click at 50 takes 25 to 125, and 50 is again a quarter of the
    // way along.
    if ((d.right - d.left) + (d.bottom - d.top) < 8 && W > 0 && H > 0) {
        double fx = double(click.h - R.left) / W, fy = double(click.v - R.top) / H;
        int32_t W2 = W / 2, H2 = H / 2;
        d = Rect{int16_t(d.top - int32_t(H2 * fy)), int16_t(d.left - int32_t(W2 * fx)),
                 int16_t(d.bottom + int32_t((1 - fy) * H2)), int16_t(d.right + int32_t((1 - fx) * W2))};
    }
    // An axis along which the rectangle is under 5 pixels keeps its range, so a long flat drag
    // zooms the other one alone.
    if (hx && d.right - d.left >= 5) {
        AxisRecord *x = hx->axis;
        // With orig 0, width 10 and W 200 a pixel is 0.05, so 25 to 125 becomes 1.25 to 6.25.
        double step = x->width / W, lo = (d.left - R.left) * step + x->orig, hi = lo + (d.right - d.left) * step;
        // On a log axis these are exponents, while axisApplySettings is given values, as with
        // dataMin and dataMax above.
        if (x->scaleType == 1) lo = std::pow(10.0, lo), hi = std::pow(10.0, hi);
        axisApplySettings(x, lo, hi, 0x1C, 0);
    }
    if (vy && d.bottom - d.top >= 5) {
        AxisRecord *y = vy->axis;
        // Values grow upwards and pixels downwards, so the low end is measured from the frame's
        // bottom.
        double step = y->width / H, lo = (R.bottom - d.bottom) * step + y->orig, hi = lo + (d.bottom - d.top) * step;
        if (y->scaleType == 1) lo = std::pow(10.0, lo), hi = std::pow(10.0, hi);
        axisApplySettings(y, lo, hi, 0x1C, 0);
    }
    docInvalFront();
    return 0;
}
