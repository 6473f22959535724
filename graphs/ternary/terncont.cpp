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
constexpr uint8_t stOff = 0, stOn = 1, stEnabled = 2, stDisabled = 4, stKeepCheck = 8;

void drawContours(const Rect *, intptr_t d1, intptr_t) {
    TernDocRec *d = reinterpret_cast<TernDocRec *>(d1);
    TernPlotRec *p = &d->plot;
    if (!d->contours || !p->engine) return;
    // The frame's own rectangle: this node joins the frame after it was laid out.
    Rect any{-1, -1, -1, -1};
    Rect box = ternGeometry(p, &any, &p->triangle);
    GetClip(p->savedClip);
    RgnHandle both = NewRgn();
    SectRgn(p->triangle, p->savedClip, both);
    SetClip(both);
    DisposeRgn(both);
    drawGroupBegin();
    contDrawCurves(p->engine, d->contours->fill, &box, &p->xScale, &p->yScale);
    drawGroupEnd();
    SetClip(p->savedClip);
}

void discard(TernDocRec *d, TernContours *c) {
    contDataFree(&c->data);
    contEngineFree(&c->engine);
    MEMFree(&c);
    d->plot.engine = nullptr;
}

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

int32_t ternContours(SmdTable *t, TernDocRec *d, tempGContParms *spec) {
    TernPlotRec *p = &d->plot;
    if (spec) {
        d->spec = *spec;
        d->spec.chosen = 1;
    } else {
        alertNoteText(PSTR("Adding contours from the ternary plot's menu is not built yet: start it from Graph > Contour Plot with three X columns."),
                      nullptr, nullptr, nullptr);
        return -1;
    }
    tempGContParms *s = &d->spec;
    if (!s->zVar || smdVarType(s->zVar) != smdNumeric) {
        alertIndString(134, 4);
        return -1;
    }
    bool fresh = d->contours == nullptr;
    TernContours *c = d->contours;
    if (fresh) {
        c = (TernContours *)MEMNewClearAlert((int32_t)sizeof(TernContours), TAG("TernContPtr"));
        if (!c) return -1;
        c->shown = 1;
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
    if (s->levelCount == 0) s->lowLevel = c->data.zLow, s->highLevel = c->data.zMax;
    if (!contLevelsFromSpec(&c->engine, s)) return fresh ? (discard(d, c), -1) : -1;
    if (s->flags & contSpecFill) c->fill = 1;
    if (!contEngine(&c->engine)) return fresh ? (discard(d, c), -1) : -1;
    if (fresh) {
        p->engine = &c->engine;
        d->contours = c;
        DspNode *thing = dspNewThing(intptr_t(d), 0, drawContours, nullptr);
        c->drawing = dspNewIfNode(&c->shown, thing);
        if (c->drawing && p->frame) dspPrependChild(p->frame, c->drawing);
        docInvalFront();
    } else if (p->frame) dspInvalNode(p->frame);
    return 1;
}

void ternContourStates(const TernDocRec *d, uint8_t *s) {
    const TernContours *c = d->contours;
    bool curves = c && c->engine.curves;
    for (int k = 2; k <= 11; k++) s[k] = stDisabled;
    if (curves) {
        s[2] = c->shown ? stOn : stOff;
        s[7] = c->shown ? (c->fill ? stOn : stOff) : stDisabled;
        s[11] = c->shown ? (stEnabled | stKeepCheck) - stKeepCheck : stDisabled;
    }
    s[6] = s[8] = stOff;
}

int32_t ternContourItem(TernDocRec *d, int16_t item, int16_t menu) {
    TernContours *c = d->contours;
    if (!c || menu == 49) return 2;
    TernPlotRec *p = &d->plot;
    switch (item) {
        case 2: c->shown = uint8_t(!c->shown); break;
        case 7: c->fill = uint8_t(!c->fill); break;
        case 11: {
            uint32_t *col = c->engine.colours;
            for (int32_t i = 0, j = c->engine.levelCount; col && i < j; i++, j--) {
                uint32_t tmp = col[i];
                col[i] = col[j], col[j] = tmp;
            }
            break;
        }
        case 3:
        case 4:
        case 5:
        case 9:
        case 10: return 2;
        default: return 1;
    }
    if (p->frame) dspInvalNode(p->frame);
    return 2;
}
