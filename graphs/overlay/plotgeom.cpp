// Plot helpers shared by the overlay plot and the quality charts: clipping
// one step of a step line to a frame, and scaling an axis to one column.
#include "display/axis.h"
#include "graphs/services.h"
#include "table/smdata.h"
#include "table/smdcell.h"

int16_t plotRegionCode(const Rect *r, Point p) {
    int16_t code = p.h < r->left ? 0 : p.h <= r->right ? 1 : 2;
    if (p.v > r->bottom) return code;
    return int16_t(code + (p.v >= r->top ? 3 : 6));
}

// A corner diagonally outside hides both legs; otherwise the leg that runs
// through the rectangle is kept and cut at its edges.
int16_t plotClipSegment(const Rect *r, Point *p1, Point *p2) {
    Point c{p1->v, p2->h};
    switch (plotRegionCode(r, c)) {
        case 1:
            if (p2->v > r->bottom) return 0;
            *p1 = Point{r->bottom, p2->h};
            if (p2->v < r->top) {
                p2->v = r->top;
                return -2;
            }
            return 2;
        case 7:
            if (p2->v < r->top) return 0;
            *p1 = Point{r->top, p2->h};
            if (p2->v > r->bottom) {
                p2->v = r->bottom;
                return -2;
            }
            return 2;
        case 3:
            if (p1->h < r->left) return 0;
            if (p1->h > r->right) p1->h = r->right;
            *p2 = Point{p1->v, r->left};
            return -1;
        case 5:
            if (p1->h > r->right) return 0;
            if (p1->h < r->left) p1->h = r->left;
            *p2 = Point{p1->v, r->right};
            return -1;
        case 4:
            if (p1->h < r->left) p1->h = r->left;
            if (p1->h > r->right) p1->h = r->right;
            if (p2->v > r->bottom) {
                p2->v = r->bottom;
                return -3;
            }
            if (p2->v < r->top) {
                p2->v = r->top;
                return -3;
            }
            return 3;
        default: return 0;
    }
}

int32_t plotAxisFromColumn(SmdTable *t, SmdVar *column, AxisRecord *axis) {
    int32_t n = smdGetRowCount(t);
    double range[2];
    if (!column) {
        range[0] = axis->scaleType == 1 ? 1 : 0;
        range[1] = n;
    } else {
        const double big = 1.7976931348623155e308, positive = 0;
        range[0] = big, range[1] = -big;
        if (!smdVarsRange(t, nullptr, 1, &column, 0, n, range, axis->scaleType != 0 ? &positive : nullptr, true))
            return 0;
    }
    axisNiceScale(n, range[0], range[1], axis);
    return 1;
}
