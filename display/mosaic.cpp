// Mosaic leaf. Cells take the twelve chart hues in order and one of three
// fill patterns, so neighbours differ even in print.
#include "display/mosaic.h"

#include <cmath>

#include "display/color.h"
#include "display/draw.h"
#include "display/gframe.h"
#include "display/marker.h"
#include "foundation/pstring.h"

// Draws a mosaic chart as a leaf of the display tree: columns sized by weight, each cut into cells
// at cumulative fractions. dspNewMosaicLeaf registers the class on first use and stores the data
// in the node; dspMosaicDraw works out the cells afresh from the current frame at each draw.
static DspClass *gMosaic;

static int32_t neverHit(DspNode *, Point) { return dspNotHit; }

// The weights and bounds pointers are stored as given, not copied, so both arrays must outlive the
// node's last draw. Bounds needs columns * cellsPerColumn entries, column after column.
DspNode *dspNewMosaicLeaf(int32_t columns, int32_t cellsPerColumn, const double *weights, const double *bounds,
                          double total, uint8_t orientation) {
    if (!gMosaic)
        gMosaic = dspNewClass(PSTR("MosaicLEAF"), sizeof(DspMosaicLeaf), dspGraphLeafLayout, dspMosaicDraw, neverHit,
                              dspDisposeDefault, dspTextIdentity);
    DspNode *n = gMosaic ? dspNew(gMosaic) : nullptr;
    if (!n) return nullptr;
    DspMosaicLeaf *m = reinterpret_cast<DspMosaicLeaf *>(n);
    m->columns = columns, m->cellsPerColumn = cellsPerColumn, m->weights = weights, m->bounds = bounds;
    m->total = total, m->orientation = orientation;
    return n;
}

// The negated test also sends NaN to -30000, so the conversion to an integer is always defined.
static int32_t pinned(double v) { return !(v > -30000) ? -30000 : v > 30000 ? 30000 : int32_t(v); }

void dspMosaicDraw(DspNode *node, RgnHandle) {
    DspMosaicLeaf *m = reinterpret_cast<DspMosaicLeaf *>(node);
    drawPicComment(picGrpBeg, 0, nullptr);
    m->hd.frame = dspCurrentFrame();
    Rect r = dspNodeRectOrPage(m->hd.frame);
    bool v = m->orientation == 'v';
    int32_t A = r.right - r.left, B = r.bottom - r.top;
    // A runs across the columns and B along the cells, so a horizontal chart swaps them.
    if (!v) std::swap(A, B);
    int32_t k = 0, e0 = 0;
    double S = 0;
    // A zero or missing total draws nothing rather than dividing by it.
    bool usable = m->total > 0 && m->columns > 0 && m->cellsPerColumn > 0;
    for (int32_t c = 0; usable && c < m->columns; c++) {
        // Edges come from the running sum, so truncation errors do not pile up: weights 1 and 3 of
        // total 4 over 200 pixels end at 50 and 200.
        S += m->weights[c] / m->total;
        int32_t e = pinned(std::trunc(A * S));
        int32_t c0 = e0, c1 = e;
        // Columns wider than 4 pixels give up one on each side as a gap; the next line keeps at
        // least one pixel.
        if (c1 - c0 > 4) c0++, c1--;
        if (c1 <= c0) c1 = c0 + 1;
        int32_t g0 = 0;
        for (int32_t j = 0; j < m->cellsPerColumn; j++, k++) {
            // Offsets are negative because cells grow up from the bottom: bound 0.25 of 100 gives
            // -25.
            int32_t g = -pinned(std::trunc(B * m->bounds[k]));
            int32_t top = g, bottom = g0;
            if (bottom - top > 4) top++, bottom--;
            // Indices run from 3 to 14, then repeat; cell 12 also gets the pattern of cell 0, as
            // 12 is a multiple of 3.
            clrSetFore(j % 12 + 3);
            Rect cell = v ? Rect{int16_t(top), int16_t(c0), int16_t(bottom), int16_t(c1)}
                          : Rect{int16_t(-c1), int16_t(-bottom), int16_t(-c0), int16_t(-top)};
            OffsetRec(&cell, r.left, r.bottom);
            switch (j % 3) {
                case 0: drawPenPat4(); break;
                case 1: drawPenPat24(); break;
                default: drawPenPat3(); break;
            }
            PaintRect(&cell);
            drawPenPat4();
            drawRectSides(&cell, 15);
            g0 = g;
        }
        e0 = e;
    }
    PenNormal();
    clrSetForeDefault();
    drawPicComment(picGrpEnd, 0, nullptr);
}
