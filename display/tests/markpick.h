// Marker leaves as a user meets them in a drawn report: where a point
// sits in its window, what a click there selects, and which points a
// row-state change or a redraw touches.
#pragma once
#include <cstdlib>
#include <vector>

#include "display/framexf.h"
#include "display/plotleaf.h"
#include "kit/qdbuffer.h"
#include "foundation/numtext.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "table/rowstate.h"
#include "table/smdata.h"

namespace dsptest {

// The shown marker leaves of a tree, in its order.
inline void markLeaves(DspNode *n, std::vector<DspNode *> *out) {
    for (; n; n = n->next) {
        if (dspIsMarkFLeaf(n) && dspPlotShown(reinterpret_cast<DspPlotHead *>(n))) out->push_back(n);
        markLeaves(n->firstChild, out);
    }
}

// Where point i of a drawn leaf sits in its window; h = -1 when it has no place.
inline Point markPixel(DspNode *leaf, int32_t i) {
    DspMarkFLeaf *m = reinterpret_cast<DspMarkFLeaf *>(leaf);
    Rect f = dspNodeRectOrPage(m->hd.frame);
    if (m->xFract) {
        if (xyFractSkipped(m->xFract[i]) || xyFractSkipped(m->yFract[i])) return Point{-1, -1};
        axisDragScaleXY(&m->view, &f);
        return fractToPointCached(&m->view, m->xFract[i], m->yFract[i]);
    }
    if (numIsMissing(m->x[i]) || numIsMissing(m->y[i])) return Point{-1, -1};
    return frameValueToPoint(&f, m->x[i], m->y[i], m->xAxis, m->yAxis);
}

inline std::vector<int32_t> selectedRows(SmdTable *t) {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < smdGetRowCount(t); r++)
        if (smdGetRowStates(t)[r] & rsSelected) rows.push_back(r);
    return rows;
}

// A plain pointer click on point i: the rows it selects.
inline std::vector<int32_t> pickRows(DspNode *leaf, int32_t i) {
    DspMarkFLeaf *m = reinterpret_cast<DspMarkFLeaf *>(leaf);
    SmdTable *t = m->report->table;
    rowStateDeselectAll(t, rsSelected);
    Point p = markPixel(leaf, i);
    GrafPtr save;
    GetPort(&save);
    SetPort(m->report->window->header.window);
    dspMarkFPickRow(leaf, p);
    SetPort(save);
    return selectedRows(t);
}

// The report window's pixels in a 9 x 9 box around p.
inline std::vector<uint32_t> pixelsAround(DocRecord *d, Point p) {
    QDBuffer b;
    std::vector<uint32_t> out;
    if (!QDGetPortBuffer(d->window->header.window, &b)) return out;
    for (int v = p.v - 4; v <= p.v + 4; v++)
        for (int h = p.h - 4; h <= p.h + 4; h++) {
            if (v < b.bounds.top || v >= b.bounds.bottom || h < b.bounds.left || h >= b.bounds.right) continue;
            out.push_back(reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(b.pixels) +
                                                             size_t(v - b.bounds.top) * b.rowBytes)[h - b.bounds.left]);
        }
    return out;
}

}  // namespace dsptest
