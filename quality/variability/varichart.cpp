// The variability charts: one frame per chart over a nested category axis
// (parts within operators, or instruments within parts with one chart per
// operator), drawing each cell's range bar, mean tick, the lines joining
// the means and the group means from the plot table alone.
#include <cstring>
#include <initializer_list>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "graphs/services.h"
#include "quality/variability/vari.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "tables/services.h"

// The levels an earlier chart found for the same column: every chart of a
// report reads the same rows, so one sort of the table serves them all.
static int32_t copyLevels(const VariDoc *d, int32_t chart, SmdVar *v, bool outer, void **values, int32_t **first) {
    for (int32_t j = 0; j < chart; j++) {
        const GageChart *o = d->charts[j];
        if (!o) continue;
        SmdVar *ov = outer ? o->xAxis.groupCol : o->xAxis.cellCol;
        const void *src = outer ? o->outerValues : o->innerValues;
        const int32_t *rows = outer ? o->outerIndex : o->innerIndex;
        int32_t k = outer ? o->outerCount : o->innerCount;
        if (ov != v || !src || !rows || k <= 0) continue;
        int32_t w = smdVarValueWidth(v, false);
        *values = MEMNewAlert(k * w, PSTR("distinctValueTab"));
        *first = static_cast<int32_t *>(MEMNewAlert(k * 4, PSTR("sortRowIndex")));
        if (!*values || !*first) {
            MEMFree(values);
            MEMFree(first);
            return 0;
        }
        memcpy(*values, src, size_t(k) * size_t(w));
        memcpy(*first, rows, size_t(k) * 4);
        return k;
    }
    return 0;
}

// The levels of a numeric factor from its slot's levels, which the run
// found already: the distinct values as the sorted distinct values of the
// column give them (levels whose rows are all excluded left out, each
// level's lowest row and its cell), without sorting the table again.
static int32_t slotLevels(const VariDoc *d, SmdTable *t, SmdVar *v, void **values, int32_t **first) {
    const StatVar *sv = nullptr;
    for (const StatVar *s : {&d->partVar, &d->opVar, &d->insVar})
        if (s->column == v && s->rowLevel && s->levelCount > 0) sv = s;
    if (!sv || smdVarType(v) == smdCharacter) return 0;
    int32_t L = sv->levelCount, n = smdGetRowCount(t), k = 0;
    int32_t *low = static_cast<int32_t *>(MEMNewAlert(L * 4, PSTR("sortRowIndex")));
    uint8_t *kept = low ? static_cast<uint8_t *>(MEMNewClearAlert(L, PSTR("levelKept"))) : nullptr;
    if (!kept) {
        MEMFree(&low);
        return 0;
    }
    for (int32_t g = 0; g < L; g++) low[g] = -1;
    const uint16_t *rs = smdGetRowStates(t);
    for (int32_t r = 0; r < n && r < sv->rowCount; r++) {
        int32_t g = sv->rowLevel[r];
        if (g < 0 || g >= L) continue;
        if (low[g] < 0) low[g] = r;
        if (!rs || !(rs[r] & rsExcluded)) kept[g] = 1;
    }
    for (int32_t g = 0; g < L; g++)
        if (kept[g] && low[g] >= 0) low[k++] = low[g];
    MEMFree(&kept);
    int32_t w = smdVarValueWidth(v, false);
    *values = k > 0 ? MEMNewClearAlert(k * w, PSTR("distinctValueTab")) : nullptr;
    if (!*values) {
        MEMFree(&low);
        return 0;
    }
    uint8_t buf[256];
    for (int32_t g = 0; g < k; g++) {
        smdVarDValue(t, v, low[g], buf);
        memcpy(static_cast<uint8_t *>(*values) + size_t(g) * size_t(w), buf, size_t(w));
    }
    *first = low;
    return k;
}

// Fills the outer or inner category of the chart's X axis from its column.
static int32_t variAxisLevels(const VariDoc *d, int32_t chart, ScdatSortEntry **list, GageChart *c, bool outer) {
    NomAxisRecord *x = &c->xAxis;
    SmdTable *t = x->cellTable;
    SmdVar *v = outer ? x->groupCol : x->cellCol;
    void *values = nullptr;
    int32_t *first = nullptr;
    int32_t k = copyLevels(d, chart, v, outer, &values, &first);
    if (k <= 0) k = slotLevels(d, t, v, &values, &first);
    if (k <= 0 && !*list && !(*list = scdatNewSortList(smdGetRowCount(t)))) return 0;
    if (k <= 0) k = scdatDistinctValues(t, *list, v, 3, &values, &first);
    if (k <= 0) {
        Str255 s;
        pstrIndStringParam(24001, 38, smdGetNameC(t), s);
        alertStopText(s, nullptr, nullptr, nullptr);
        MEMFree(&values);
        MEMFree(&first);
        return 0;
    }
    if (outer) {
        MEMFree(&c->outerIndex);
        MEMFree(&c->outerValues);
        c->outerIndex = first, c->outerValues = values, c->outerCount = k;
        // The labels are the launch levels' cells, as the figures are the
        // launch rows': read from the table, a row moved or deleted since
        // would name another row's level.
        x->groupRows = nullptr;
        x->groupCount = k;
        x->groupLevels = values;
    } else {
        MEMFree(&c->innerIndex);
        MEMFree(&c->innerValues);
        c->innerIndex = first, c->innerValues = values, c->innerCount = k;
        x->cellSource = 0;
        x->cellLevels = values;
        nomAxisSetCount(x, k);
    }
    return 1;
}

int32_t variBuildChart(VariDoc *d, int32_t k, ConstStr255Param label, SmdTable *t, DspNode **out) {
    *out = nullptr;
    GageChart *c = d->charts[k];
    DspNode *outline = dspNewVList(nullptr, nullptr);
    if (!outline) return 0;
    if (d->factors >= 3) {
        Rect content = *docContentRect(&d->doc);
        content.right = 530;
        dspNewTitleItem(outline, &content, 1, label);
    }
    // One scan of the Y column scales every chart; the copy is taken before
    // an axis leaf depends on it.
    if (!d->yScaled) {
        axisInit(&d->yScale);
        plotAxisFromColumn(t, d->yCol, &d->yScale);
        d->yScaled = 1;
    }
    c->yAxis = d->yScale;
    NomAxisRecord *x = &c->xAxis;
    x->cellTable = t;
    x->nomRecFlags = 0;
    x->cellUnits = 4;
    if (d->factors >= 3) x->groupCol = d->partVar.column, x->cellCol = d->insVar.column;
    else if (d->factors == 2) x->groupCol = d->opVar.column, x->cellCol = d->partVar.column;
    else x->cellCol = d->partVar.column;
    // A sort list only when a factor's levels must be found by sorting.
    ScdatSortEntry *list = nullptr;
    bool ok = (!x->groupCol || variAxisLevels(d, k, &list, c, true)) && variAxisLevels(d, k, &list, c, false);
    MEMFree(&list);
    if (!ok) {
        dspDispose(outline);
        return 0;
    }
    if (d->factors >= 3) {
        nomAxisSetCount(x, d->insPerCell);
        x->groupCount = d->partsPerGroup;
    } else nomAxisSetCount(x, d->partsPerGroup);
    nomAxisDivisor(x);
    DspNode *thing = dspNewThing(intptr_t(d), intptr_t(c), variDrawChart, variChartClick);
    DspNode *frame = dspNewGFrame(Point{200, 470}, 0, thing, nullptr);
    DspNode *xLeaf = dspNewNomAxisLeaf2(x, Point{45, 470}, 0x8004);
    DspNode *yLeaf = dspNewAxisLeaf(&c->yAxis, Point{200, 30}, 0, axisLeafVertical);
    if (!thing || !frame || !xLeaf || !yLeaf) {
        dspDispose(outline);
        return 0;
    }
    dspFrameLinkWidth(frame, xLeaf);
    dspAxisLeafAttach(yLeaf, frame, intptr_t(yLeaf), dspFrameAxisChanged, 0);
    dspFrameLinkHeight(frame, yLeaf);
    DspNode *yBlock = dspNewHListAligned('M', dspNewVStrLeaf(smdVarName(d->yCol)), yLeaf);
    DspNode *right = dspNewVList(dspNewBorderRect(0, 0, 0, 0, 31, frame), dspNewVList(xLeaf, nullptr));
    int16_t lh = int16_t(dspTextLineHeight(0));
    dspAppendChild(outline, dspNewPicSet(dspNewBorderRect(lh, lh, lh, lh, 143, dspNewHList(yBlock, right))));
    *out = outline;
    return 1;
}

void variDrawChart(const Rect *frame, intptr_t record, intptr_t chart) {
    VariDoc *d = reinterpret_cast<VariDoc *>(record);
    GageChart *c = reinterpret_cast<GageChart *>(chart);
    if (!d->plot || c->yAxis.nbin == 0) return;
    drawGroupBegin();
    frameSetYXform(frame, &c->yAxis);
    const NomAxisRecord *x = &c->xAxis;
    int32_t groups = d->factors == 1 ? 1 : x->groupCount, cells = x->cellCount;
    int32_t index = c->chartCount >= 2 ? c->chartIndex : 0;
    int32_t P = d->partsPerGroup, B = d->factors >= 2 ? d->operators : 1;
    int32_t width = frame->right - frame->left;
    for (int32_t g = 0; g < groups; g++) {
        int32_t gs = 0, gw = nomAxisLevelSpan(x, width, g, &gs);
        clrSetForeDefault();
        double running = 0;
        Point last{};
        for (int32_t k = 0; k < cells; k++) {
            int32_t e = d->factors >= 3 ? P * B * k + index * P + g : index * P * B + P * g + k;
            if (e < 0 || e >= d->plotCount) continue;
            const GageEntry &en = d->plot[e];
            int32_t pos = gs, w = nomAxisCellSpan(x, gw, k, &pos);
            if (w >= 7 && w < 30 && w % 2 == 0) w--;
            int32_t left = frame->left + pos, right = left + w, centre = left + (right - left) / 2;
            if (w > 30) left = centre - 15, right = centre + 15;
            int16_t lo = int16_t(frameXformV(en.minimum)), hi = int16_t(frameXformV(en.maximum));
            int16_t mean = int16_t(frameXformV(en.mean));
            running += en.mean;
            PenSize(1, 1);
            if (d->joinLines && k > 0) {
                clrSetFore(7);
                MoveT(last.h, last.v);
                LineT(int16_t(centre), mean);
            }
            if (d->cellTicks) {
                clrSetFore(45);
                MoveT(int16_t(left + 1), mean);
                LineT(int16_t(right - 1), mean);
            }
            if (d->rangeBars) {
                clrSetFore(0);
                MoveT(int16_t(left), lo);
                LineT(int16_t(right), lo);
                MoveT(int16_t(left), hi);
                LineT(int16_t(right), hi);
                MoveT(int16_t(centre), hi);
                LineT(int16_t(centre), lo);
            }
            clrSetForeDefault();
            last = Point{mean, int16_t(centre)};
        }
        if (d->groupMeans && cells > 0) {
            int16_t v = int16_t(frameXformV(running / cells));
            PenSize(1, 1);
            clrSetFore(1);
            MoveT(int16_t(frame->left + gs + 1), v);
            drawDashedLineTo(Point{v, int16_t(frame->left + gs + gw - 2)});
        }
    }
    PenSize(1, 1);
    clrSetForeDefault();
    nomAxisDrawSeparators(x, frame, 0);
    drawGroupEnd();
}

int32_t variChartClick(Point, const Rect *, intptr_t, intptr_t) { return 2; }
