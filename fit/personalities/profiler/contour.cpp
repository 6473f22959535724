// The contour profiler of a Screening report: the predicted responses as
// contour lines over two continuous factors, the others held at their
// current values, with shading outside each response's limits, a table of
// factor sliders and one of response sliders, a cross-hair that follows a
// click or drag in the plot, and a rotatable surface of each response.
#include <cmath>
#include <cstring>

#include "display/color.h"
#include "display/ctlleaf.h"
#include "display/draw.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/editleaf.h"
#include "display/gframe.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "display/services.h"
#include "fit/personalities/profiler/profiler.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/editbox.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/docs.h"

// meshY and meshV point into the second halves of the meshX and meshH blocks, so two frees release
// all four arrays. Freeing the inner pointers as well would be a fault, and leaving them set would
// let them dangle.
static void freeMesh(ProfContour *c) {
    MEMFree(&c->meshX), MEMFree(&c->meshH);
    c->meshY = nullptr, c->meshV = nullptr;
    c->meshNu = c->meshNw = 0;
}

// Releases the arrays the record owns but not the record itself, which freeRecord disposes of
// afterwards. Null is accepted.
void profContourFree(ProfContour *c) {
    if (!c) return;
    freeMesh(c);
    MEMFree(&c->grid), MEMFree(&c->values), MEMFree(&c->levels);
}

// The cleanup procedure that profContourOpen registers on the screen. The cast relies on the
// cleanup header standing at the start of ProfContour.
static void freeRecord(UtilCleanup *u) {
    ProfContour *c = (ProfContour *)u;
    // An edit box still open in one of the fields stores into the record
    // when it closes: close it now, with the procedures told to do nothing.
    c->closing = 1;
    // The edit box is shared by the whole program, so it is closed only when one of this record's
    // four editable columns owns it. It has to go before the arrays and the record do.
    void *owner = utilEditBoxOwner();
    if (owner && (owner == c->factorField || owner == c->contourField || owner == c->loField || owner == c->hiField))
        utilEditBoxClose();
    // Clearing the back pointer keeps the screen from holding a freed record, and lets
    // profContourOpen get past its test for an existing one.
    if (c->screen && c->screen->contour == c) c->screen->contour = nullptr;
    profContourFree(c);
    MEMFreePtr(c);
}

// A factorLevel of -1 marks a continuous factor. A categorical one keeps its zero-based level
// there, so the same field tells both the kind and the setting.
static bool continuous(const ProfContour *c, int32_t i) { return c->factorLevel[i] < 0; }

// Predicts every response at the current factor settings: the settings are coded into one design
// row in fit->x, then multiplied by each response's coefficients. Response j goes to out[j *
// stride], so stride 1 fills a plain list and stride P * P fills one point in each response's
// grid. Without a screen it returns 2 and leaves out untouched.
int32_t profContourPredict(ProfContour *c, double *out, int32_t stride) {
    FitScreen *s = c->screen;
    if (!s) return 2;
    for (int32_t i = 0; i < c->nFactors; i++) {
        c->values[i] = c->factorValue[i];
        c->levels[i] = (int16_t)(continuous(c, i) ? 0 : c->factorLevel[i]);
    }
    FitRecord *fit = &s->fit;
    int32_t nx = fit->nx;
    // A negative result means the settings could not be coded. The sum is then skipped and each
    // response gets a missing value, while the function still returns 0.
    bool coded = mdlDesignAtSettings(s->model, fit->x, c->values, c->levels) >= 0;
    for (int32_t j = 0; j < c->nResponses; j++) {
        double v = 0;
        for (int32_t i = 0; i < nx && coded; i++) {
            // beta holds nx coefficients per response, one response after another: with nx = 4,
            // response 1 uses beta[4] to beta[7]. A missing coefficient adds nothing, where using
            // it would spoil the whole sum.
            double b = s->beta[j * nx + i];
            if (!numIsMissing(b)) v += fit->x[i] * b;
        }
        out[j * stride] = coded ? v : numMissingValue();
    }
    return 0;
}

void profContourResponsesRedraw(ProfContour *c) {
    if (c->responseSlider) dspInvalNode(c->responseSlider);
    if (c->currentColumn) dspInvalNode(c->currentColumn);
    if (c->plotFrame) dspInvalNode(c->plotFrame);
}

// responseCur is the array the response slider and the current column were built on, so writing it
// in place and invalidating those nodes is enough to show the new predictions.
void profContourCurrent(ProfContour *c) {
    profContourPredict(c, c->responseCur, 1);
    profContourResponsesRedraw(c);
}

// Fills the grid by moving the two axis factors themselves through their ranges and predicting at
// each point, with the other factors held where they are. It costs (N + 1) squared predictions,
// which is why callers avoid it when only an axis factor's current value has changed.
void profContourComputeGrid(ProfContour *c) {
    if (!c->grid) return;
    utilWatchCursor();
    int32_t N = c->gridN, P = c->gridPoints, h = c->hFactor, v = c->vFactor;
    double hv = c->factorValue[h], vv = c->factorValue[v];
    double hMin = c->factorMin[h], hMax = c->factorMax[h], vMin = c->factorMin[v], vMax = c->factorMax[v];
    for (int32_t i = 0; i <= N; i++) {
        // The product with i is formed first, in floating point, so i / N is never an integer
        // division. The loops run through N inclusive so that both ends of the range are sampled.
        c->factorValue[h] = hMin + (hMax - hMin) * i / N;
        for (int32_t m = 0; m <= N; m++) {
            c->factorValue[v] = vMin + (vMax - vMin) * m / N;
            // The value for response j, horizontal step i and vertical step m lands at j * P * P +
            // i * P + m. With N = 20 and P = 21, response 1 at i = 2, m = 3 is element 441 + 42 +
            // 3 = 486.
            profContourPredict(c, c->grid + i * P + m, P * P);
        }
    }
    // The sliders and number fields show these same two values, so they must be put back before
    // anything is drawn.
    c->factorValue[h] = hv, c->factorValue[v] = vv;
    for (int32_t j = 0; j < c->nResponses; j++) {
        // Surface heights are derived from the grid. They are only marked stale here, and
        // surfaceDraw rebuilds them when the frame is next drawn.
        c->surface[j].heightsDirty = 1;
        if (c->surface[j].frame) dspInvalNode(c->surface[j].frame);
    }
    docAdjustCursor();
}

// Allocates the surface coordinates, two arrays to a block: two responses on a 21 by 21 mesh give
// n = 882, and meshX holds 1764 doubles with meshY starting at element 882. A mesh of the right
// size is kept with its contents. On failure the mesh is left empty, and the surface procedures
// return early on that.
void profContourMeshAlloc(ProfContour *c, int32_t nu, int32_t nw) {
    if (c->meshX && c->meshH && c->meshNu == nu && c->meshNw == nw) return;
    freeMesh(c);
    int32_t n = c->nResponses * nu * nw;
    c->meshX = MEMNewDoublesZero(2 * n, PSTR("xx"));
    if (!c->meshX) return;
    c->meshH = (int16_t *)MEMNewClear(2 * n * (int32_t)sizeof(int16_t), PSTR("hh"));
    if (!c->meshH) {
        freeMesh(c);
        return;
    }
    c->meshY = c->meshX + n, c->meshV = c->meshH + n;
    c->meshNu = nu, c->meshNw = nw;
}

// n counts intervals, so each side has n + 1 points. Returns 1 if the grid itself cannot be had; a
// failed mesh is not reported, since the contour plot does not need one.
int32_t profContourGridAlloc(ProfContour *c, int32_t n) {
    int32_t P = n + 1;
    double *g = MEMNewDoublesMissing(c->nResponses * P * P, PSTR("grid"));
    if (!g) return 1;
    // The old grid is released only once the new one exists, so a failed change of size leaves the
    // plot with its former grid and matching dimensions.
    MEMFree(&c->grid);
    c->grid = g;
    c->gridN = n, c->gridPoints = P;
    profContourMeshAlloc(c, P, P);
    for (int32_t j = 0; j < c->nResponses; j++) c->surface[j].heightsDirty = 1;
    return 0;
}

// Brings each categorical factor's value to a whole level and copies it to factorLevel, which the
// prediction reads. With three levels, 1.7 becomes 1, 3.0 becomes 2 and -0.5 becomes 0.
static void snapLevels(ProfContour *c) {
    for (int32_t i = 0; i < c->nFactors; i++) {
        if (continuous(c, i)) continue;
        int32_t levels = (int32_t)c->factorMax[i];
        double v = c->factorValue[i];
        // A non-finite value is taken as level 0, because converting one to an integer is
        // undefined.
        int32_t l = std::isfinite(v) ? (int32_t)v : 0;
        l = profClampInt(l, 0, levels > 0 ? levels - 1 : 0);
        c->factorLevel[i] = l;
        c->factorValue[i] = l;
    }
}

// The common path after a factor's value changes. A categorical value is snapped first, so that
// the field and the prediction both see the whole level. A negative row, which names no single
// factor, goes the way of a non-axis factor and recomputes the grid.
void profContourFactorChanged(ProfContour *c, int32_t row) {
    if (c->factorSlider) dspInvalNode(c->factorSlider);
    if (row >= 0 && row < c->nFactors && !continuous(c, row)) snapLevels(c);
    if (row >= 0 && c->factorField) dspInvalNode(c->factorField);
    profContourCurrent(c);
    // The grid already spans the full range of both axis factors and does not depend on their
    // current values, so moving one of them shifts just the cross-hair. Any other factor changes
    // every predicted point.
    if (row != c->hFactor && row != c->vFactor) {
        profContourComputeGrid(c);
        if (c->plotFrame) dspInvalNode(c->plotFrame);
    } else {
        profContourCrossHair(c);
    }
}

// ---- the control procedures --------------------------------------------------------------------

static void factorDrag(intptr_t rec, int32_t row) {
    ProfContour *c = (ProfContour *)rec;
    if (c->factorField && row >= 0) dspInvalNode(c->factorField);
    // Mode 0 does the full update at every drag step. In the other mode the drag refreshes the
    // predictions alone, and the snapping of levels and the costly grid wait for factorRelease.
    if (c->updateMode == 0) {
        profContourFactorChanged(c, row);
        if (c->plotFrame) dspInvalNode(c->plotFrame);
    } else {
        profContourCurrent(c);
    }
}

static void factorRelease(intptr_t rec, int32_t row) {
    ProfContour *c = (ProfContour *)rec;
    profContourFactorChanged(c, row);
    // The axis drawings print factorMin and factorMax, so for a negative row the whole picture is
    // redrawn and not just the plot.
    if (row < 0 && c->picture) dspInvalNode(c->picture);
}

static void factorEdit(intptr_t rec, int32_t row) {
    ProfContour *c = (ProfContour *)rec;
    // freeRecord sets closing before it shuts an open edit box, and that shutting can call this
    // procedure. Without the test it would recompute and redraw for a record that is being taken
    // down.
    if (!c->closing) profContourFactorChanged(c, row);
}

// Contour values and limits only decide what is drawn from the grid, so nothing is predicted again
// here.
static void responseRelease(intptr_t rec, int32_t row) {
    ProfContour *c = (ProfContour *)rec;
    if (row < 0) {
        // A negative row carries a response index as -row - 1: -1 is response 0 and -3 is response
        // 2. That response's heights are scaled by responseMin and responseMax, so they are marked
        // for rebuilding.
        int32_t j = -row - 1;
        if (j < c->nResponses) {
            c->surface[j].heightsDirty = 1;
            if (c->surface[j].frame) dspInvalNode(c->surface[j].frame);
        }
    }
    if (c->plotFrame) dspInvalNode(c->plotFrame);
}

static void responseDrag(intptr_t rec, int32_t row) {
    ProfContour *c = (ProfContour *)rec;
    if (row >= 0) {
        if (c->contourField) dspInvalNode(c->contourField);
        if (c->loField) dspInvalNode(c->loField);
        if (c->hiField) dspInvalNode(c->hiField);
    }
    if (c->updateMode == 0) responseRelease(rec, row);
}

static void responseEdit(intptr_t rec, int32_t) {
    ProfContour *c = (ProfContour *)rec;
    if (!c->closing) profContourResponsesRedraw(c);
}

// Picking an axis factor. One factor on both axes would give a degenerate
// plot, so picking the other axis's factor swaps the two.
static int32_t pickAxis(ProfContour *c, int32_t row, uint8_t state, bool horizontal) {
    // Unchecking a box, a row outside the table and a categorical factor all leave the axes as
    // they were.
    if (!(state & dspCheckOn) || row < 0 || row >= c->nFactors || !continuous(c, row)) return 0;
    int32_t *axis = horizontal ? &c->hFactor : &c->vFactor, *other = horizontal ? &c->vFactor : &c->hFactor;
    // The other axis must take this axis's old factor before that is overwritten. With factors 0
    // and 2 on the axes, picking 2 for the horizontal gives 2 across and 0 up.
    if (row == *other) *other = *axis;
    *axis = row;
    for (int32_t i = 0; i < c->nFactors; i++) {
        // Categorical rows are skipped so that their boxes keep the disabled state set when the
        // record was opened.
        if (!continuous(c, i)) continue;
        c->hChecks[i] = i == c->hFactor ? dspCheckOn : 0;
        c->vChecks[i] = i == c->vFactor ? dspCheckOn : 0;
    }
    // The grid is stored with the horizontal factor as the outer index, so even a plain swap of
    // the two axes needs it computed again.
    profContourComputeGrid(c);
    if (c->picture) dspInvalNode(c->picture);
    return 2;
}

int32_t profContourPickH(intptr_t record, int32_t row, uint8_t state) { return pickAxis((ProfContour *)record, row, state, true); }
int32_t profContourPickV(intptr_t record, int32_t row, uint8_t state) { return pickAxis((ProfContour *)record, row, state, false); }

// Items 1 to 4 give 10, 20, 30 or 40 intervals a side, that is 11 to 41 points. If the memory is
// refused, the message is shown and the old grid stays in use.
void profContourGridPopover(uintptr_t record, uintptr_t, int32_t item) {
    ProfContour *c = (ProfContour *)record;
    if (item < 1 || item > 4) return;
    if (profContourGridAlloc(c, 10 * item)) {
        alertMessage(profText(profTextGridMemory));
        return;
    }
    profContourComputeGrid(c);
    if (c->plotFrame) {
        Rect r = dspNodeRect(c->plotFrame);
        profContourDrawLevels(c, &r);
        profContourCrossHair(c);
        dspInvalNode(c->plotFrame);
    }
}

static int32_t surfPopup(uintptr_t record, uintptr_t, int16_t, int16_t, int16_t, int32_t) {
    ProfContour *c = (ProfContour *)record;
    // This flag is the one the conditional node around the surfaces reads. Flipping it changes the
    // size of the report, hence a new layout and not just a redraw.
    c->surfMenuState[1] ^= 1;
    FitReport *rep = c->screen->report;
    if (rep->root) docRelayout(&rep->doc, rep->root);
    docInval(&rep->doc);
    return 0;
}

// ---- the plot ----------------------------------------------------------------------------------

static Rect insetPlot(ProfContour *c) {
    Rect r = dspNodeRect(c->plotFrame);
    // plotClick and profContourCrossHair both convert through this inset rectangle, which keeps
    // the lines under the point that was clicked.
    InsetRect(&r, 1, 1);
    return r;
}

// Moves the cross-hair without repainting the contours: in exclusive-or mode, drawing a line a
// second time removes it. So the old line is drawn again to erase it, then the new one. A line
// that has not moved is skipped, since redrawing it would make it vanish.
void profContourCrossHair(ProfContour *c) {
    if (!c->plotFrame) return;
    Rect r = insetPlot(c);
    int32_t h = c->hFactor, v = c->vFactor;
    int16_t nh = dspSliderValueToPos(c->factorValue[h], c->factorMin[h], c->factorMax[h], r.left, r.right);
    // Screen coordinates grow downwards, so bottom is passed as the end for the minimum and top as
    // the end for the maximum.
    int16_t nv = dspSliderValueToPos(c->factorValue[v], c->factorMin[v], c->factorMax[v], r.bottom, r.top);
    PenNormal();
    PenMode(patXor);
    if (nh != c->crossH) {
        // A stored position of 0 means that no line is on the screen, so there is nothing to
        // erase.
        if (c->crossH) MoveT((int16_t)c->crossH, r.top), LineT((int16_t)c->crossH, (int16_t)(r.bottom - 1));
        MoveT(nh, r.top), LineT(nh, (int16_t)(r.bottom - 1));
    }
    if (nv != c->crossV) {
        if (c->crossV) MoveT(r.left, (int16_t)c->crossV), LineT((int16_t)(r.right - 1), (int16_t)c->crossV);
        MoveT(r.left, nv), LineT((int16_t)(r.right - 1), nv);
    }
    PenNormal();
    c->crossH = nh, c->crossV = nv;
}

static void drawPlot(const Rect *r, intptr_t rec, intptr_t) {
    ProfContour *c = (ProfContour *)rec;
    // A full redraw starts without cross-hair lines. Keeping the old positions would make
    // profContourCrossHair skip an unmoved line, or draw a stray one while trying to erase the
    // old.
    c->crossH = c->crossV = 0;
    profContourDrawLevels(c, r);
    profContourCrossHair(c);
    // plotClick sets this flag so that the frame's handle is drawn again after the redraw that
    // follows a drag.
    if (c->handleDirty) {
        dspFrameDrawHandle(c->plotFrame);
        c->handleDirty = 0;
    }
}

// Follows the mouse until the button is released, setting both axis factors from the pointer. Each
// step goes through profContourFactorChanged, whose branch for axis factors moves the cross-hair
// and leaves the grid alone, so the drag stays quick.
static int32_t plotClick(Point pt, const Rect *, intptr_t rec, intptr_t) {
    ProfContour *c = (ProfContour *)rec;
    Rect r = insetPlot(c);
    Point prev{0, 0}, p = pt;
    int32_t h = c->hFactor, v = c->vFactor;
    do {
        // Clamping to the plot keeps both factors within their ranges when the pointer is dragged
        // outside it.
        p.h = (int16_t)profClampInt(p.h, r.left, r.right);
        p.v = (int16_t)profClampInt(p.v, r.top, r.bottom);
        if (drawPtDistance(p, prev) != 0) {
            c->factorValue[h] = dspSliderPosToValue(p.h, c->factorMin[h], c->factorMax[h], r.left, r.right);
            // Maximum and minimum are passed in reverse because the top of the plot stands for the
            // largest value. This must remain the inverse of the conversion in
            // profContourCrossHair.
            c->factorValue[v] = dspSliderPosToValue(p.v, c->factorMax[v], c->factorMin[v], r.top, r.bottom);
            // Both values are stored before either call, so neither prediction mixes a new
            // horizontal value with an old vertical one.
            profContourFactorChanged(c, h);
            profContourFactorChanged(c, v);
            prev = p;
        }
        if (!StillDown()) break;
        GetMouse(&p);
    } while (true);
    dspInvalNode(c->plotFrame);
    c->handleDirty = 1;
    return 0;
}

// The axis procedures place numbers by StringWidth, so padding left in the string would push them
// away from the edge.
static void trimmedNumber(double v, unsigned char *out) {
    numFormatDouble(out, v, 8, 99);
    pstrTrim(out);
}

static void drawVAxis(const Rect *r, intptr_t rec, intptr_t) {
    ProfContour *c = (ProfContour *)rec;
    int32_t v = c->vFactor;
    Str255 t;
    trimmedNumber(c->factorMax[v], t);
    MoveT((int16_t)(r->right - 1 - StringWidth(t)), (int16_t)(r->top + 15)), DrawString(t);
    MoveT((int16_t)(r->left + 2), (int16_t)((r->top + r->bottom) / 2)), DrawString(c->factorColumn[v]->name);
    trimmedNumber(c->factorMin[v], t);
    MoveT((int16_t)(r->right - 1 - StringWidth(t)), (int16_t)(r->bottom - 6)), DrawString(t);
}

static void drawHAxis(const Rect *r, intptr_t rec, intptr_t) {
    ProfContour *c = (ProfContour *)rec;
    int32_t h = c->hFactor;
    int16_t base = (int16_t)(r->top + 13);
    Str255 t;
    trimmedNumber(c->factorMin[h], t);
    MoveT((int16_t)(r->left + 1), base), DrawString(t);
    const unsigned char *name = c->factorColumn[h]->name;
    MoveT((int16_t)((r->left + r->right - StringWidth(name)) / 2), base), DrawString(name);
    trimmedNumber(c->factorMax[h], t);
    MoveT((int16_t)(r->right - 1 - StringWidth(t)), base), DrawString(t);
}

static void drawLegend(const Rect *r, intptr_t rec, intptr_t) {
    ProfContour *c = (ProfContour *)rec;
    FontInfo fi;
    GetFontInfo(&fi);
    int32_t lh = fi.ascent + fi.descent + fi.leading;
    for (int32_t j = 0; j < c->nResponses; j++) {
        // The extra line height leaves room for the heading of the table beside it. With ascent 9,
        // descent 2 and leading 1, lh is 12 and the first line falls 19 below the top, the next at
        // 31.
        int16_t v = (int16_t)(r->top + j * lh + (fi.ascent + fi.leading + lh - 3));
        // surfaceDraw passes the same j + 3, so a response has one colour in the legend and on its
        // surface.
        clrSetFore(j + 3);
        MoveT(r->left, v), LineT((int16_t)(r->right - 1), v);
    }
    clrSetForeDefault();
}

static int32_t noClick(Point, const Rect *, intptr_t, intptr_t) { return 0; }

// ---- the surfaces ------------------------------------------------------------------------------

static void surfaceHeights(ProfContour *c, int32_t j) {
    if (!c->meshX) return;
    int32_t P = c->gridPoints, n = P * P;
    ProfSurface *s = &c->surface[j];
    // The plane coordinates are laid out in the current view before the heights are added to them.
    // Heights are measured from the middle of the response's range and scaled by its width: a
    // range of 10 to 30 passes 20 for both.
    profMeshGrid(s->view, P, P, c->meshX + j * n, c->meshY + j * n);
    profMeshAddHeights(s->view, P, P, c->meshX + j * n, c->meshY + j * n, (c->responseMin[j] + c->responseMax[j]) / 2,
                       c->responseMax[j] - c->responseMin[j], c->grid + j * n, nullptr);
    s->heightsDirty = 0;
}

// Redoes only the stages that are out of date: grid to heights, heights to pixels, then the
// drawing. New heights force new pixels, while a moved or resized rectangle needs the pixels
// alone. Response j's part of each mesh array starts at j * n.
static void surfaceDraw(const Rect *r, intptr_t entry, intptr_t) {
    ProfSurface *s = (ProfSurface *)entry;
    ProfContour *c = s->owner;
    int32_t j = s->index;
    if (!c->meshX || !c->grid) return;
    int32_t P = c->gridPoints, n = P * P;
    if (!profRectEqual(r, &s->last)) s->last = *r, s->pixelsDirty = 1;
    if (s->heightsDirty) surfaceHeights(c, j), s->pixelsDirty = 1;
    if (s->pixelsDirty) {
        profMeshToPixels(P, P, r, c->meshX + j * n, c->meshY + j * n, c->meshH + j * n, c->meshV + j * n);
        s->pixelsDirty = 0;
    }
    profMeshDraw(r, P, P, c->meshH + j * n, c->meshV + j * n, s->view, j + 3, c->factorColumn[c->hFactor]->name,
                 c->factorColumn[c->vFactor]->name, c->responseName[j]);
}

static int32_t surfaceClick(Point, const Rect *r, intptr_t entry, intptr_t) {
    ProfSurface *s = (ProfSurface *)entry;
    ProfContour *c = s->owner;
    int32_t j = s->index, P = c->gridPoints, n = P * P;
    if (!c->meshX || !c->grid) return 2;
    profMeshRotateDrag(P, P, r, c->meshX + j * n, c->meshY + j * n, c->meshH + j * n, c->meshV + j * n, s->view,
                       (c->responseMin[j] + c->responseMax[j]) / 2, c->responseMax[j] - c->responseMin[j], c->grid + j * n);
    // The drag works on the view and the mesh in place. Marking the heights stale makes the next
    // draw rebuild them from the view it ended with.
    s->heightsDirty = 1;
    return 2;
}

static void surfacesBuild(ProfContour *c) {
    DspNode *row = dspNewHList(nullptr, nullptr), *column = nullptr;
    for (int32_t j = 0; j < c->nResponses; j++) {
        ProfSurface *s = &c->surface[j];
        // The drawing and click procedures are handed only the ProfSurface, so owner and index are
        // their way back to the record and to the right part of the mesh.
        s->index = j, s->heightsDirty = s->pixelsDirty = 1, s->owner = c;
        profMeshResetView(s->view);
        s->frame = dspFrameSetBackground(1, dspNewGFrame(Point{162, 162}, 8767,
                                                         dspNewThing((intptr_t)s, 0, surfaceDraw, surfaceClick), nullptr));
        DspNode *b = dspNewBorder(Rect{2, 2, 2, 2}, 95, s->frame);
        // An even response starts a new column and the odd one after it goes beneath, so five
        // responses make columns of two, two and one.
        if (j % 2 == 0) {
            column = dspNewVList(b, nullptr);
            dspAppendChild(row, column);
        } else {
            dspAppendChild(column, b);
        }
    }
    // The surfaces hang on c->frames, so buildDisplay has to create that node before it calls
    // surfacesBuild.
    dspAppendChild(c->frames, dspNewIfNode(&c->surfMenuState[1], dspNewBorder(Rect{0, 5, 0, 0}, 0, row)));
}

// ---- opening -----------------------------------------------------------------------------------

static void buildDisplay(ProfContour *c) {
    FitScreen *s = c->screen;
    intptr_t rec = (intptr_t)c;
    int32_t k = c->nFactors, r = c->nResponses;
    DspNode *lists = dspNewHList(
        dspNewVList(dspNewStrLeaf(profText(profTextGridHead)),
                    dspNewPopoverLeaf(PSTR("10 x 10;20 x 20;30 x 30;40 x 40"), &c->gridChoice, nullptr,
                                      profContourGridPopover, (uintptr_t)c, 0)),
        dspNewVList(dspNewStrLeaf(profText(profTextGridHead + 1)),
                    dspNewPopoverLeaf(PSTR("Continuous;Immediate"), &c->updateMode, nullptr, nullptr, 0, 0)));
    DspNode *pops = dspNewBorder(Rect{20, 0, 0, 0}, 0, lists);
    pops->helpId = 8766;
    // The factor table.
    DspNode *hc = dspNewCheckLeaf(k, c->hChecks, nullptr), *vc = dspNewCheckLeaf(k, c->vChecks, nullptr);
    dspCheckLeafSetProc(hc, profContourPickH, rec);
    dspCheckLeafSetProc(vc, profContourPickV, rec);
    DspNode *ftab = dspNewHTab(dspNewVList(dspNewStrLeaf(profText(profTextGridHead + 2)), hc),
                               dspNewVList(dspNewStrLeaf(profText(profTextGridHead + 3)), vc));
    ftab->helpId = 8762;
    dspAppendChild(ftab, dspNewStvLeaf(k, c->factorColumn, profText(profTextGridHead + 4), 8762));
    // Slider and number field are built on the record's own factorValue array. A change made
    // through one shows in the other after a redraw, and the record must outlive these nodes.
    c->factorSlider = dspNewSliderLeaf(k, c->factorValue, c->factorMin, c->factorMax, rec, factorDrag, factorRelease);
    c->factorSlider->helpId = 8762;
    dspAppendChild(ftab, c->factorSlider);
    c->factorField = dspNewNumvEdit(k, c->factorValue, 9, 99, profText(profTextGridHead + 5), 8765, factorEdit, rec);
    dspAppendChild(ftab, c->factorField);
    // The response table.
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t lh = (int16_t)(fi.ascent + fi.descent + fi.leading);
    // One line for each response and one for the heading, matching the offset that drawLegend
    // uses.
    DspNode *legend = dspFrameSetBackground(3, dspNewGFrame(Point{(int16_t)((r + 1) * lh), 20}, 0,
                                                            dspNewThing(rec, 0, drawLegend, noClick), nullptr));
    DspNode *rtab = dspNewHTab(legend, dspNewStvLeaf(r, c->responseName, profText(profTextGridHead + 6), 8763));
    rtab->helpId = 8763;
    c->responseSlider = dspNewSliderLeaf(r, c->contourValue, c->responseMin, c->responseMax, rec, responseDrag, responseRelease);
    dspSliderSetProc(c->responseSlider, c->loLimit, c->hiLimit, c->responseCur);
    c->responseSlider->helpId = 8763;
    dspAppendChild(rtab, c->responseSlider);
    c->contourField = dspNewNumvEdit(r, c->contourValue, 9, 99, profText(profTextGridHead + 7), 0, responseEdit, rec);
    dspAppendChild(rtab, c->contourField);
    c->currentColumn = dspNewNumvLeaf(r, c->responseCur, 9, 99, profText(profTextGridHead + 8), 8765);
    dspAppendChild(rtab, c->currentColumn);
    c->loField = dspNewNumvEdit(r, c->loLimit, 9, 99, profText(profTextGridHead + 9), 8764, responseEdit, rec);
    c->hiField = dspNewNumvEdit(r, c->hiLimit, 9, 99, profText(profTextGridHead + 10), 8764, responseEdit, rec);
    dspAppendChild(rtab, c->loField);
    dspAppendChild(rtab, c->hiField);
    // The plot and its axes.
    c->plotThing = dspNewThing(rec, 0, drawPlot, plotClick);
    c->plotFrame = dspFrameSetBackground(1, dspNewGFrame(Point{216, 216}, 8761, c->plotThing, nullptr));
    DspNode *haxis = dspFrameSetBackground(3, dspNewGFrame(Point{18, 216}, 8761, dspNewThing(rec, 0, drawHAxis, noClick), nullptr));
    // The axis strips are separate frames. Linking the width here and the height below keeps them
    // aligned with the plot when it is resized.
    dspFrameLinkWidth(c->plotFrame, haxis);
    DspNode *vaxis = dspFrameSetBackground(3, dspNewGFrame(Point{216, 54}, 8761, dspNewThing(rec, 0, drawVAxis, noClick), nullptr));
    dspFrameLinkHeight(c->plotFrame, vaxis);
    DspNode *plot = dspNewVList(dspNewBorder(Rect{2, 2, 2, 2}, 31, c->plotFrame), haxis);
    c->frames = dspNewHList(vaxis, plot);
    c->picture = dspNewPicSet(dspNewBorder(Rect{5, 5, 5, 5}, (uint8_t)143, c->frames));
    surfacesBuild(c);
    DspNode *tables = dspNewBorder(Rect{3, 3, 3, 3}, 15, dspNewVList(dspNewHList(ftab, pops), rtab));
    DspNode *body = dspNewVList(tables, c->picture);
    c->surfMenuState[0] = 1, c->surfMenuState[1] = 1;
    dspAppendChild(body, dspNewPopupLeafStd(21060, c->surfMenuState, (uintptr_t)c, 0, surfPopup));
    DspNode *o = dspNewReveal(1, 8760, dspNewStrLeaf(profText(profTextContour)), body);
    dspAppendChild(s->mainPage, dspNewIfNode(&s->prefs[1 + 6], o));
}

static void loadShade(ProfContour *c) {
    PatHandle h = GetPattern(301);
    if (h && *h) memcpy(&c->shade, *h, sizeof(Pattern));
    else memset(&c->shade, 0x55, sizeof(Pattern));
}

// Builds the contour profiler for a report. Returns 0 on success, 1 without a screen or when
// memory fails, and 4 when one already exists or the model does not suit, the latter with a
// message.
int32_t profContourOpen(FitReport *rep) {
    FitScreen *s = screenOf(rep);
    if (!s) return 1;
    if (s->contour) return 4;
    FitRun *run = &rep->run;
    int32_t k = run->columnCount - run->yCount, r = s->responseCount;
    if (k > contourMax || r > contourMax) {
        alertMessage(screenText(75));
        return 4;
    }
    // From here the screen's cleanup list owns the record, so the error returns further down do
    // not free it themselves.
    ProfContour *c = (ProfContour *)utilCleanupAdd((int32_t)sizeof(ProfContour), contourKey, &s->cleanup, freeRecord);
    if (!c) return 1;
    s->contour = c;
    c->screen = s, c->nFactors = k, c->nResponses = r;
    loadShade(c);
    int32_t found = 0;
    for (int32_t i = 0; i < k; i++) {
        StatVar *v = &run->columns[i];
        c->factorColumn[i] = v;
        if (v->modelType != 0) {
            // The slider range runs one step beyond the levels at each end: three levels are 0, 1
            // and 2 on a range of -1 to 3. snapLevels relies on factorMax being the level count.
            c->factorValue[i] = 0, c->factorLevel[i] = 0, c->factorMin[i] = -1, c->factorMax[i] = v->levelCount;
            c->hChecks[i] = c->vChecks[i] = dspCheckDisabled;
            continue;
        }
        double mean = run->model.columnMeans ? run->model.columnMeans[i] : 0;
        // A continuous factor starts at its column mean, or at 0 when there is none.
        c->factorValue[i] = numIsMissing(mean) ? 0 : mean;
        c->factorLevel[i] = -1, c->factorMin[i] = v->min, c->factorMax[i] = v->max;
        // The first two continuous factors become the axes, so fewer than two leaves nothing to
        // plot and is refused below.
        if (found == 0) c->hFactor = i;
        if (found == 1) c->vFactor = i;
        found++;
    }
    if (found < 2) {
        alertMessage(screenText(76));
        return 4;
    }
    c->hChecks[c->hFactor] = c->vChecks[c->vFactor] = dspCheckOn;
    for (int32_t j = 0; j < r; j++) {
        StatVar *y = screenResponse(s, j);
        c->responseName[j] = y->name;
        c->responseMin[j] = y->min, c->responseMax[j] = y->max;
        c->contourValue[j] = (y->min + y->max) / 2;
        c->loLimit[j] = c->hiLimit[j] = numMissingValue();
    }
    // gridChoice and the size given to profContourGridAlloc below are set separately, so a new
    // default has to change both.
    c->updateMode = 1, c->gridChoice = 1;
    c->values = MEMNewDoublesZero(run->columnCount, PSTR("pf"));
    c->levels = (int16_t *)MEMNewClear(2 * run->columnCount + 2, PSTR("pf"));
    if (!c->values || !c->levels) return 1;
    if (profContourGridAlloc(c, 20)) return 1;
    buildDisplay(c);
    // The display is built first, so that these two calls find its nodes to invalidate.
    profContourCurrent(c);
    profContourComputeGrid(c);
    if (rep->root) docRelayout(&rep->doc, rep->root);
    docInval(&rep->doc);
    sbSetText(PSTR(""));
    return 0;
}
