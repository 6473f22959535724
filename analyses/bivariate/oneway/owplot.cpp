// The one-way plot: the markers over one band per X level, with quantile
// boxes, means diamonds, error bars, standard deviation lines, connected
// means and the grand mean line drawn over them by the display items; the
// placement of the markers (proportional or equal bands, jitter) and the
// display pop-up menu.
#include <cmath>
#include <initializer_list>

#include "analyses/bivariate/oneway/oneway.h"
#include "display/color.h"
#include "display/dspnode.h"
#include "display/dsptext.h"
#include "foundation/alerts.h"
#include "display/nomaxis.h"
#include "foundation/numtext.h"
#include "kit/quickdraw.h"
#include "numeric/random.h"
#include "shell/docs.h"

// Places a pair's markers across the X bands and draws the analysis marks over them, band by band,
// from values already stored in PairIN. onewayDrawPlot sets up the Y scales once and hands them to
// the helpers, which turn stored fractions or Y lengths into pixels. onewayDisplayPopup flips an
// item's state byte, moves the markers again when band widths or jitter change, and invalidates
// the document. The jitter seed is shared by all pairs.
static int32_t gJitterSeed = 1;

int32_t onewayPlacePoints(PairIN *p, Boolean proportional, Boolean jitter) {
    int32_t L = p->L;
    for (int32_t r = 0; r < p->rowCount; r++) {
        int32_t c = p->x[r];
        if (c < 0 || c >= L) {
            // A row outside the levels still gets a value, the skip mark, so no stale position
            // survives from an earlier placement.
            p->xFract[r] = xyFractNone;
            continue;
        }
        double t = 0.5;
        // t is 0 at the band's right edge and 1 at its left. The fifth power crowds the draws near
        // the centre: u of 0.5 shifts t by 4/32 = 0.125, u of 0.25 by about 0.004, so jitter stays
        // within the middle quarter of the band.
        if (jitter) {
            double u = probRandUniform(&gJitterSeed) - 0.5;
            t = 4 * u * u * u * u * u + 0.5;
        }
        if (proportional) p->xFract[r] = XyFract((1 - t) * p->cumWgtFract[c + 1] + t * p->cumWgtFract[c]);
        else p->xFract[r] = XyFract(doubleToFract(((1 - t) * (c + 1) + t * c) / L));
    }
    return p->rowCount;
}

void onewaySetProportional(PairIN *p, Boolean on) {
    // Changes bit 0 and keeps the byte's other bits. The markers are placed after the axis gets
    // its weights, with the jitter state as it stands.
    uint8_t *b = onewayDisplayState(p, 9);
    *b = uint8_t(on ? (*b | 1) : (*b & ~1));
    if (p->xAxisLeaf) dspNomAxisSetWeights(p->xAxisLeaf, on ? p->sumWgt : nullptr);
    onewayPlacePoints(p, on, onewayOn(onewayDisplayState(p, 10)));
}

// ---- drawing ---------------------------------------------------------------------------

struct PlotScale {
    FractViewAxis v;
    AxisRecord length;  // linear, origin 0, the Y axis width: lengths in Y units
    int32_t height;
};

// Converts a length in Y units to a pixel count without sign, so callers can add and subtract it
// around a mean; -1 stands for a missing length.
static int32_t pixels(const PlotScale &s, double v) {
    if (numIsMissing(v)) return -1;
    int32_t o = axisValueToOffset(v, &s.length, s.height);
    return o < 0 ? -o : o;
}

// The pattern stays on the pen, so callers go back to PenNormal when their grey lines are done.
static void greyPen(void) {
    Pattern pat;
    GetIndPattern(&pat, 0, 4);
    PenPat(&pat);
}

void onewayDrawDiamond(int32_t left, int32_t right, int32_t y, int32_t h, int32_t o) {
    int32_t mid = (left + right) / 2;
    clrSetFore(4);
    MoveT(int16_t(left), int16_t(y));
    LineT(int16_t(right), int16_t(y));
    LineT(int16_t(mid), int16_t(y + h));
    LineT(int16_t(left), int16_t(y));
    LineT(int16_t(mid), int16_t(y - h));
    LineT(int16_t(right), int16_t(y));
    if (o != 0 && h > 0) {
        // By similar triangles, the edge at height o lies this far in from each tip: width 60, h
        // 20 and o 14 give 60 * 14 / 40 = 21. The h > 0 test also keeps the division from zero.
        int32_t d = (right - left) * o / (2 * h);
        MoveT(int16_t(left + d), int16_t(y + o));
        LineT(int16_t(right - d), int16_t(y + o));
        MoveT(int16_t(left + d), int16_t(y - o));
        LineT(int16_t(right - d), int16_t(y - o));
    }
}

static void quantileBox(PairIN *p, const PlotScale &s, int32_t c, int32_t centre, int32_t w) {
    static const int32_t at[5] = {3, 4, 5, 6, 7};  // .9, .75, .5, .25, .1 in the descending block
    clrSetFore(3);
    int32_t prev = 0;
    for (int32_t k = 0; k < 5; k++) {
        // Each level owns 11 consecutive fractions, so level 2's .75 quantile is at 2 * 11 + 4 =
        // 26. A skipped fraction ends the box, leaving the lines already drawn.
        int32_t f = p->quantFract[c * 11 + at[k]];
        if (xyFractSkipped(f)) return;
        int32_t y = fractToVCached(&s.v, f);
        MoveT(int16_t(centre - w), int16_t(y));
        LineT(int16_t(centre + w), int16_t(y));
        // Sides join .75 to .5 and .5 to .25 only; the .9 and .1 lines stand free.
        if (k == 2 || k == 3) {
            MoveT(int16_t(centre - w), int16_t(prev));
            LineT(int16_t(centre - w), int16_t(y));
            MoveT(int16_t(centre + w), int16_t(prev));
            LineT(int16_t(centre + w), int16_t(y));
        }
        prev = y;
    }
}

static void errorBar(PairIN *p, const PlotScale &s, int32_t c, int32_t centre, int32_t y) {
    clrSetFore(5);
    // QuickDraw rectangles exclude their bottom and right edges, so +3 against -2 gives a
    // five-pixel dot centred on the mean. It is painted before the missing test, so a level
    // without its own standard error still shows its mean.
    Rect dot = {int16_t(y - 2), int16_t(centre - 2), int16_t(y + 3), int16_t(centre + 3)};
    PaintOval(&dot);
    if (numIsMissing(p->stdErrOwn[c])) return;
    int32_t e = pixels(s, p->stdErrOwn[c]);
    MoveT(int16_t(centre), int16_t(y + e));
    LineT(int16_t(centre), int16_t(y - e));
    for (int32_t end : {y + e, y - e}) {
        MoveT(int16_t(centre - 3), int16_t(end));
        LineT(int16_t(centre + 3), int16_t(end));
    }
}

static void stdDevLines(PairIN *p, const PlotScale &s, int32_t c, int32_t centre, int32_t y) {
    if (numIsMissing(p->stdDev[c])) return;
    int32_t d = pixels(s, p->stdDev[c]);
    clrSetFore(5);
    greyPen();
    for (int32_t at : {y + d, y - d}) {
        MoveT(int16_t(centre - 4), int16_t(at));
        LineT(int16_t(centre + 5), int16_t(at));
    }
    PenNormal();
}

void onewayDrawPlot(const Rect *frame, intptr_t, intptr_t pair) {
    PairIN *p = reinterpret_cast<PairIN *>(pair);
    StatVar *y = p->head.y;
    PlotScale s;
    s.v.display = &y->axis;
    s.v.base = reinterpret_cast<const AxisBase *>(&y->axisSaved);
    axisDragScale(&s.v, frame->bottom, frame->top);
    axisInit(&s.length);
    s.length.width = y->axis.width;
    s.height = frame->bottom - frame->top;
    int32_t L = p->L, width = frame->right - frame->left;
    bool proportional = onewayOn(onewayDisplayState(p, 9));
    int32_t left = frame->left, prevH = 0, prevV = 0;
    PenNormal();
    for (int32_t c = 0; c < L; c++) {
        // The cumulative weights are in 4096ths: 1024 in a 400-pixel frame ends the band at 100.
        // Computing each edge from the frame's left keeps rounding from adding up.
        int32_t right = proportional ? frame->left + p->cumWgtFract[c + 1] * width / 4096 : frame->left + (c + 1) * width / L;
        int32_t bandLeft = left;
        // Moved on before the skip below, so a level without data still takes up its band.
        left = right;
        if (!(p->sumWgt[c] > 0) || xyFractSkipped(p->meanFract[c])) continue;
        int32_t centre = (bandLeft + right) / 2, yy = fractToVCached(&s.v, p->meanFract[c]);
        if (onewayOn(onewayDisplayState(p, 3)) && !numIsMissing(p->tQuantile) && !numIsMissing(p->stdErrPooled[c])) {
            double ci = p->stdErrPooled[c] * p->tQuantile;
            // The inner marks sit at sqrt(2)/2 of the half height. For two levels with equal
            // pooled errors, they just meet when the means differ by sqrt(2) * ci, the least
            // significant difference.
            onewayDrawDiamond(bandLeft, right, yy, pixels(s, ci), pixels(s, std::sqrt(2.0) * ci / 2));
            p->xPos[c] = int16_t(centre);
        }
        if (onewayOn(onewayDisplayState(p, 2))) quantileBox(p, s, c, centre, (right - bandLeft) / 6);
        if (onewayOn(onewayDisplayState(p, 4))) errorBar(p, s, c, centre, yy);
        if (onewayOn(onewayDisplayState(p, 8))) {
            clrSetFore(5);
            // prevH 0 means no mean has been passed yet. Skipped levels leave it alone, so the
            // line runs straight across them.
            if (prevH != 0) {
                MoveT(int16_t(prevH), int16_t(prevV));
                LineT(int16_t(centre), int16_t(yy));
            }
            prevH = centre, prevV = yy;
        }
        if (onewayOn(onewayDisplayState(p, 5))) stdDevLines(p, s, c, centre, yy);
    }
    clrSetForeDefault();
    if (!numIsMissing(p->fit[3])) {
        int32_t gy = frameValueToV(frame, p->fit[3], &y->axis);
        greyPen();
        MoveT(frame->left, int16_t(gy));
        LineT(frame->right, int16_t(gy));
    }
    PenNormal();
}

// ---- the display pop-up ----------------------------------------------------------------

int32_t onewayDisplayPopup(YbyXReport *doc, PairIN *p, int16_t item, int16_t menu, int16_t action, SmdVar *column) {
    if (item < 1 || item > 11) return 0;
    // The flag stops the recursion: the inner calls pass the same action, bit 8 included, and must
    // fall through to the single-pair path.
    if ((action & 8) && !onewayApplyingToAll) {
        onewayApplyingToAll = 1;
        for (int32_t i = 0; i < doc->xCount * doc->yCount; i++) {
            // Pairs are stored row by row with X fastest, and Y columns follow the X columns: with
            // 3 X columns, pair 4 is X 1 and Y 1, whose column is 3 + 1 = 4. The test below must
            // pass before the cast to PairIN.
            int32_t xi = i % doc->xCount, yi = i / doc->xCount;
            if (!doc->pairs[i] || doc->columns[xi].modelType == 0 || doc->columns[doc->xCount + yi].modelType != 0)
                continue;
            onewayDisplayPopup(doc, static_cast<PairIN *>(doc->pairs[i]), item, menu, action, column);
        }
        onewayApplyingToAll = 0;
        return 0;
    }
    uint8_t *b = onewayDisplayState(p, item);
    *b ^= 1;
    if (item == 6 && !p->sortedMeans && onewayOn(b)) alertMessage(dspStrListItem(14, 67));
    if (item == 9) onewaySetProportional(p, onewayOn(b));
    // Placing again with jitter off puts the markers back on their band centres.
    if (item == 10) onewayPlacePoints(p, onewayOn(onewayDisplayState(p, 9)), onewayOn(b));
    onewayCircleFlags(p);
    docInval(&doc->doc);
    return 0;
}
