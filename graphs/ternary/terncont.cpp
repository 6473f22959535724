// Contours of a response over the ternary triangle: the rows' plane
// positions go to the contour engine as given points, and the curves are
// drawn under the markers, clipped to the triangle, following the zoom.
#include <cstdlib>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/ternary/tern.h"
#include "kit/quickdraw.h"
#include "table/smdata.h"

namespace {
// Builds, replaces and draws the contour layer of a ternary plot. ternContours settles the
// specification, hands the rows' plane positions to the contour engine, computes levels and
// curves, and on the first run hangs display nodes in the plot's frame. Those nodes call drawPart,
// which draws with the plot's own scales and so follows its zoom. Later runs keep the collected
// points and the nodes and rebuild only the engine's levels and curves.
enum { kCurves, kMesh, kBoundary };

// The curves, mesh or boundary, clipped to the triangle.
void drawPart(const Rect *, intptr_t d1, intptr_t what) {
    TernDocRec *d = reinterpret_cast<TernDocRec *>(d1);
    TernPlotRec *p = &d->plot;
    if (!d->contours || !p->engine) return;
    // The frame's own rectangle: these nodes join the frame after it was laid out.
    Rect any{-1, -1, -1, -1};
    // The negative left edge makes ternGeometry take the frame node's rectangle. The call also
    // rebuilds the triangle region, which the clip below is cut from.
    Rect box = ternGeometry(p, &any, &p->triangle);
    GetClip(p->savedClip);
    RgnHandle both = NewRgn();
    SectRgn(p->triangle, p->savedClip, both);
    SetClip(both);
    DisposeRgn(both);
    drawGroupBegin();
    if (what == kCurves) contDrawCurves(p->engine, p->engine->fill, &box, &p->xScale, &p->yScale);
    else if (what == kMesh) contDrawMesh(&d->contours->data, &box, &p->xScale, &p->yScale);
    else contDrawBoundary(p->engine, &box, &p->xScale, &p->yScale);
    drawGroupEnd();
    SetClip(p->savedClip);
}

// Undoes a first run that failed before d->contours was set. The contents of the data record and
// engine go first, because both live inside the block that c points to.
void discard(TernDocRec *d, TernContours *c) {
    contDataFree(&c->data);
    contEngineFree(&c->engine);
    MEMFree(&c);
    d->plot.engine = nullptr;
}

// Gives the engine one point per row, in row order. A row without parts keeps x, y and z missing
// instead of being dropped, so point index and row number stay equal.
int32_t fillPoints(TernDocRec *d, TernContours *c) {
    TernPlotRec *p = &d->plot;
    ContDataStr *data = &c->data;
    int32_t n = p->rowCount;
    data->points = (ContPoint *)calloc((size_t)n, sizeof(ContPoint));
    data->rowMap = (int32_t *)calloc((size_t)n, sizeof(int32_t));
    if (!data->points || !data->rowMap) {
        alertMessageIndex(1);
        return -1;
    }
    data->rowCount = n;
    const double M = numMissingValue();
    for (int32_t r = 0; r < n; r++) {
        ContPoint &q = data->points[r];
        q.x = q.y = q.z = M;
        const TernABC &t = p->parts[r];
        if (!numIsMissing(t.a)) ternXY(t.a, t.b, t.c, &q.x, &q.y);
    }
    return 1;
}
}  // namespace

// Returns 1 on success, -1 on cancel or failure, and 0 when contCollectData returns 0. A caller's
// spec is taken as chosen and skips the dialog.
int32_t ternContours(SmdTable *t, TernDocRec *d, tempGContParms *spec) {
    TernPlotRec *p = &d->plot;
    if (spec) {
        d->spec = *spec;
        d->spec.chosen = 1;
    } else {
        // The first time the column is chosen too; later only the levels.
        tempGContParms chosen = d->spec;
        // The dialog edits a copy, so a cancel leaves the stored specification as it was.
        int32_t ok = chosen.chosen ? contSpecDialog(t, &chosen) : contTernSpecDialog(t, &chosen);
        if (!ok) return -1;
        chosen.chosen = 1;
        d->spec = chosen;
    }
    tempGContParms *s = &d->spec;
    if (!s->zVar || smdVarType(s->zVar) != smdNumeric) {
        alertIndString(134, 4);
        return -1;
    }
    // Only a first run collects points and builds nodes; a later one reuses c->data.
    bool fresh = d->contours == nullptr;
    TernContours *c = d->contours;
    if (fresh) {
        c = (TernContours *)MEMNewClearAlert((int32_t)sizeof(TernContours), TAG("TernContPtr"));
        if (!c) return -1;
        c->engine.contoursShown = c->engine.legendShown = 1;
    }
    c->data.zVar = s->zVar;
    contEngineFree(&c->engine);
    if (fresh) {
        c->engine.data = &c->data;
        c->data.table = t;
        c->data.tolerance = 1e-10;
        c->data.jitterSeed = 1;
        if (fillPoints(d, c) < 1) return discard(d, c), -1;
        c->data.flags = contFlagDataChanged;
        c->data.zLow = s->levelCount == 0 ? numMissingValue() : s->lowLevel;
        int32_t rc = contCollectData(&c->data);
        if (rc < 1) return discard(d, c), rc < 0 ? -1 : 0;
    }
    int32_t levels;
    if (s->flags & contSpecTable) levels = contLevelsFromTable(&c->engine, s);
    else {
        // With no level count given, the limits come from the data record, so this must follow
        // contCollectData.
        if (s->levelCount == 0) s->lowLevel = c->data.zLow, s->highLevel = c->data.zMax;
        levels = contLevelsFromSpec(&c->engine, s);
    }
    if (!levels) return fresh ? (discard(d, c), -1) : -1;
    if (s->flags & contSpecFill) c->engine.fill = 1;
    if (!contEngine(&c->engine)) return fresh ? (discard(d, c), -1) : -1;
    // The plot takes the contours only after every step has succeeded. The nodes are handed
    // addresses inside c, such as that of contoursShown, so the block must stay in place while
    // they exist.
    if (fresh) {
        p->engine = &c->engine;
        d->contours = c;
        GContStr *e = &c->engine;
        e->plotFrame = p->frame;
        c->drawing = dspNewIfNode(&e->contoursShown, dspNewThing(intptr_t(d), kCurves, drawPart, nullptr));
        if (c->drawing && p->frame) {
            dspPrependChild(p->frame, c->drawing);
            dspAppendChild(p->frame, dspNewIfNode(&e->meshShown, dspNewThing(intptr_t(d), kMesh, drawPart, nullptr)));
            dspAppendChild(p->frame, dspNewIfNode(&e->boundaryShown, dspNewThing(intptr_t(d), kBoundary, drawPart, nullptr)));
        }
        if (p->frameList && p->frame)
            dspAppendChild(p->frameList, dspNewIfNode(&e->legendShown, contLegendNew(e, dspFrameGetSize(p->frame).h)));
        docInvalFront();
    } else {
        // The nodes already exist here, so the legend is laid out again and the frame is marked
        // for redrawing.
        contLegendRelayout(&c->engine);
        if (p->frame) dspInvalNode(p->frame);
    }
    return 1;
}
