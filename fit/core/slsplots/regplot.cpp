// One X-Y plot of a fitted model: the rows as markers linked to the table,
// the fitted line, a horizontal reference line, two confidence curves
// around the fitted line and a segment from each point to the line (or to
// 0), each switched by one of four display bytes of the report.
#include <cmath>

#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "numeric/spline.h"
#include "shell/debug.h"
#include "shell/textwin.h"

// Turns a fitted line's parameters and the row data into one X-Y graph. Rows become integer
// positions on the saved axes, the line is evaluated at both ends of the x axis, and the
// confidence curves are sampled by bisection through the same point function that callers can use
// directly. The arrays stay in the caller's FitRegPlot, which fitRegressionPlotFree empties later.
enum : int16_t { plotLabels = 24049 };
enum : int32_t { curveMax = 30 };

int32_t fitConfidenceCurvePoint(double x, double *out, const double *p, double x0) {
    double d = x - x0, fit = d * p[4] + p[3], r = p[2] * d * d + 2 * p[1] * d + p[0];
    // A quadratic that is zero, negative or not a number gives a half width of 0 instead of
    // reaching sqrt.
    double h = r > 0 ? p[5] * sqrt(r) : 0;
    out[0] = fit + h, out[1] = fit - h;
    if (appTraceOn()) logPrintf("\rconfid x=%g pred=%g upper=%g lower=%g", x, fit, out[0], out[1]);
    return 0;
}

static void curveEval(double x, double *values, void *context, void *extra) {
    fitConfidenceCurvePoint(x, values, (const double *)context, *(const double *)extra);
}

static int32_t curves(FitRegPlot *p) {
    const StatAxisSaved &xs = p->xAxis->saved, &ys = p->yAxis->saved;
    double xw = xs.width, yw = ys.width;
    // Written as a negation so that a NaN width is turned away too.
    if (!(xw > 0) || !(yw > 0)) return 0;
    int16_t links[curveMax];
    double scratch[curveMax], xv[curveMax], yv[2 * curveMax];
    // The step and tolerance arguments scale with the axis widths; params and x0 come back to
    // curveEval as context and extra.
    int32_t count = vecBisectCurve(curveMax, 2, p->lineX[0], p->lineX[1], 0.01 * yw, xw / 4, xw / 90, xw / yw,
                                   p->params, &p->x0, curveEval, links, scratch, xv, yv);
    if (appTraceOn()) logPrintf("NPoints=%d", (int)count);
    p->curveX = MEMNewDoubles(count, PSTR("xx"));
    p->curveUpper = MEMNewDoubles(count, PSTR("yl"));
    p->curveLower = MEMNewDoubles(count, PSTR("yu"));
    // Arrays already made stay in p for fitRegressionPlotFree, and curveCount is not yet set, so a
    // half-made curve is not announced.
    if (!p->curveX || !p->curveUpper || !p->curveLower) return 1;
    for (int32_t i = 0; i < count; i++) p->curveX[i] = xv[i], p->curveUpper[i] = yv[2 * i], p->curveLower[i] = yv[2 * i + 1];
    p->curveCount = count;
    return 0;
}

int32_t fitRegressionPlot(const double *x, const double *y, const double *lineEnds, const double *params, int32_t n,
                          double x0, double level, FitAxisHolder *xAxis, FitAxisHolder *yAxis,
                          const unsigned char *xTitle, const unsigned char *yTitle, FitRegPlot *p,
                          const uint8_t *flags, DocRecord *report, uint16_t helpId) {
    sbSetText(PSTR("Plot scaling"));
    const StatAxisSaved &xs = xAxis->saved, &ys = yAxis->saved;
    p->xAxis = xAxis, p->yAxis = yAxis, p->count = n, p->x0 = x0;
    p->lineX[0] = xs.orig, p->lineX[1] = xs.orig + xs.width;
    p->levelY[0] = p->levelY[1] = level;
    p->hasParams = params != nullptr;
    if (params)
        for (int32_t i = 0; i < 6; i++) p->params[i] = params[i];
    p->xPos = xyFractNew(x, n, xs.scaleType, xs.orig, xs.width);
    p->yPos = xyFractNew(y, n, ys.scaleType, ys.orig, ys.width);
    if (!p->xPos || !p->yPos) return 1;
    DspNode *marks = dspNewMarkFLeaf(n, p->xPos, p->yPos);
    if (marks) {
        dspMarkFSetColumns(marks, &xAxis->saved, &yAxis->saved);
        if (report) dspMarkFAttachTable(marks, report);
    }
    if (lineEnds) {
        p->endPos = xyFractNew(lineEnds, n, ys.scaleType, ys.orig, ys.width);
    } else {
        // Two bytes per row, and at least two for an empty table, so that null can be read as out
        // of memory.
        p->endPos = (int16_t *)MEMNewClear(n > 0 ? n * 2 : 2, PSTR("yhatF"));
        if (p->endPos)
            for (int32_t i = 0; i < n; i++) {
                // A missing x gives a missing end; otherwise the segment ends on the line, or at 0
                // without a fit. With params[3] = 10, params[4] = 2, x0 = 3 and x = 5 it ends at
                // 14.
                double end = params ? (numIsMissing(x[i]) ? numMissingValue() : params[3] + params[4] * (x[i] - x0)) : 0;
                p->endPos[i] = xyFract(end, ys.scaleType, ys.orig, ys.width);
            }
    }
    if (!p->endPos) return 1;
    DspNode *lines = dspNewLinesFLeaf(n, p->xPos, p->xPos, p->yPos, p->endPos);
    if (lines) dspLinesFSetData(lines, (const AxisBase *)&xAxis->saved, &xAxis->axis, (const AxisBase *)&yAxis->saved, &yAxis->axis);
    DspNode *fitted = nullptr;
    if (params) {
        for (int32_t i = 0; i < 2; i++) p->fitY[i] = params[3] + params[4] * (p->lineX[i] - x0);
        fitted = dspNewLineLeaf(2, p->lineX, p->fitY, &xAxis->axis, &yAxis->axis, 3);
    }
    DspNode *reference = dspNewLineLeaf(2, p->lineX, p->levelY, &xAxis->axis, &yAxis->axis, 261);
    int32_t status = 0;
    // A zero or missing d² coefficient leaves the plot without curves.
    if (params && !numIsMissing(params[2]) && params[2] > 0) status = curves(p);
    // The same title twice (or a plot without a fit) reads "... Predicted",
    // an effect against the response "... Leverage".
    Boolean same = !params || pstrEqual(xTitle, yTitle);
    DspNode *across = dspNewHList(dspNewStrLeaf(xTitle), dspNewStrLeaf(dspStrListItem(plotLabels, same ? 1 : 2)));
    dspNewXYGraph(&xAxis->axis, &yAxis->axis, across, dspNewVStrLeaf(yTitle), helpId, &p->frame, &p->graph);
    if (!p->frame || !p->graph) {
        dspDispose(marks), dspDispose(lines), dspDispose(fitted), dspDispose(reference);
        return 1;
    }
    // The If node takes the address of the flag, not its value, so flags must stay valid while the
    // nodes use it.
    dspAppendChild(p->frame, dspNewIfNode(&flags[0], marks));
    // The reference line has no If node, so none of the flags hides it.
    dspAppendChild(p->frame, reference);
    if (fitted) dspAppendChild(p->frame, dspNewIfNode(&flags[1], fitted));
    if (p->curveCount > 0) {
        dspAppendChild(p->frame, dspNewIfNode(&flags[2], dspNewLineLeaf(p->curveCount, p->curveX, p->curveUpper,
                                                                          &xAxis->axis, &yAxis->axis, 259)));
        dspAppendChild(p->frame, dspNewIfNode(&flags[2], dspNewLineLeaf(p->curveCount, p->curveX, p->curveLower,
                                                                          &xAxis->axis, &yAxis->axis, 259)));
    }
    dspAppendChild(p->frame, dspNewIfNode(&flags[3], lines));
    // May be 1 with frame and graph already built, when just the curve arrays could not be
    // allocated.
    return status;
}

// Frees the arrays but not the frame or graph nodes, and zeroes curveCount so that it no longer
// describes freed curves.
void fitRegressionPlotFree(FitRegPlot *p) {
    if (!p) return;
    xyFractFree(&p->xPos), xyFractFree(&p->yPos);
    MEMFree(&p->endPos);
    MEMFree(&p->curveX), MEMFree(&p->curveUpper), MEMFree(&p->curveLower);
    p->curveCount = 0;
}
