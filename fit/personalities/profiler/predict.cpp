// The prediction profiler of a Screening report: a matrix of small plots,
// one column per factor and one row per response, each tracing the
// prediction as its factor runs over its axis while the others stay at
// their current values, with 95% bars of the mean prediction. Its record
// hangs on the report's cleanup list; the current settings themselves are
// the screen's, which the cube and interaction plots read too.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/dspnode.h"
#include "display/dsptext.h"
#include "display/gframe.h"
#include "display/marker.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "display/rottext.h"
#include "display/services.h"
#include "fit/personalities/profiler/profiler.h"
#include "fit/personalities/services.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/text.h"
#include "numeric/matrix.h"
#include "shell/prefs.h"

// Computes the prediction traces of a screening report and draws them with their axes.
// profPredictionOpen sets up the record, the starting values and the trace storage, computes the
// traces and then hangs the display on the page, whose frames call the three draw routines.
// Predictions are made at the screen's current settings, so tracing a factor moves its setting for
// a while and then puts it back. Traces lie factor by factor and point by point, with a slot for
// each response and one more for desirability, and the drawing relies on that order. Plot and axes
// take their rows and columns from one shared geometry.
const unsigned char *profText(int16_t item) { return dspStrListItem(profList, item); }

// A null screen gives null, so the result of screenOf can be passed straight in. Callers must also
// expect null while the profiler has not been opened.
ProfRecord *profOf(FitScreen *s) { return s ? (ProfRecord *)utilCleanupFind(s->cleanup, profKey) : nullptr; }

static StatVar *factorColumn(const ProfRecord *p, int32_t i) { return &p->screen->report->run.columns[i]; }

// Index k, one past the last factor, stands for the desirability column and counts as continuous.
// Testing i first keeps factorColumn from being asked for a factor that does not exist.
bool profIsCategorical(const ProfRecord *p, int32_t i) { return i < p->k && factorColumn(p, i)->modelType != 0; }

int32_t profLevels(const ProfRecord *p, int32_t i) { return profIsCategorical(p, i) ? factorColumn(p, i)->levelCount : 0; }

// The desirability column at index k has the fixed axis 0..1.
double profAxisMin(const ProfRecord *p, int32_t i) { return i < p->k ? p->screen->profiler.axisMin[i] : 0; }
double profAxisMax(const ProfRecord *p, int32_t i) { return i < p->k ? p->screen->profiler.axisMax[i] : 1; }

int32_t profClampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

static void freeRecord(UtilCleanup *u) {
    ProfRecord *p = (ProfRecord *)u;
    // Only the blocks are freed here. curPred, curHalf, respMin and respMax point into predCur,
    // and tracePred and traceHalf into pred.
    MEMFree(&p->pointCount), MEMFree(&p->pred), MEMFree(&p->predCur), MEMFree(&p->desirRecords);
    MEMFreePtr(p);
}

// Must run again whenever a pointCount changes, and profComputeTraces after it, since the new
// block starts out missing. Returns 1 on failure with tracePred null, which makes both the
// computing and the drawing stop early.
int32_t profTraceAlloc(ProfRecord *p) {
    MEMFree(&p->pred);
    p->tracePred = p->traceHalf = nullptr;
    int32_t P = 0;
    for (int32_t i = 0; i < p->k; i++) P += p->pointCount[i];
    // One block holds the predictions and, behind them, the half widths of the bars. With point
    // counts 5, 5, 2 and two responses, P is 12 and the block has 2 * 3 * 12 = 72 doubles, the
    // half widths starting at 36.
    p->pred = MEMNewDoublesMissing(2 * (p->r + 1) * (P > 0 ? P : 1), PSTR("pred"));
    if (!p->pred) return 1;
    p->traceTotal = P;
    p->tracePred = p->pred;
    p->traceHalf = p->pred + (p->r + 1) * P;
    return 0;
}

// Fills r + 1 entries of both pred and half for the settings now in the screen's profiler, the
// last entry being desirability. Returns 1 and leaves the arrays alone if there is no screen or
// record.
int32_t profPredictAtCurrent(FitReport *report, double *pred, double *half) {
    FitScreen *s = screenOf(report);
    ProfRecord *p = profOf(s);
    if (!s || !p) return 1;
    FitRecord *fit = &s->fit;
    int32_t nx = fit->nx, r = p->r;
    // The design row is written into the fit's own x, so each call replaces the row that was
    // there. If the settings cannot be coded, the responses come out missing.
    bool coded = mdlDesignAtSettings(s->model, fit->x, s->profiler.curValue, s->profiler.curLevel) >= 0;
    bool e = coded && fitEstimabilityCheck(fit, fit->x);
    double h = 0;
    // Bars need an estimable row, error degrees of freedom and the option switched on. Without
    // them the predictions are still computed and only the half widths are missing.
    bool bars = e && s->sums[0].dfError > 0 && profShowConfidence(p);
    if (bars) {
        double q = symQuadForm(fit->x, fit->cross, nx);
        // Rounding can push the quadratic form slightly below zero, which would make the root NaN.
        h = sqrt(q > 0 ? q : 0);
    }
    for (int32_t j = 0; j < r; j++) {
        if (!coded) {
            pred[j] = half[j] = numMissingValue();
            continue;
        }
        // An aliased parameter has no estimate; it adds nothing.
        double v = 0;
        for (int32_t i = 0; i < nx; i++) {
            double b = s->beta[j * nx + i];
            if (!numIsMissing(b)) v += fit->x[i] * b;
        }
        pred[j] = v;
        double rmse = s->sums[j].rmse;
        // The half width is the t quantile times the response's rmse times h: 2 * 3 * 0.5 = 3. The
        // factor h depends only on the settings, so it is computed once for all responses.
        half[j] = bars && !numIsMissing(rmse) ? fit->tCrit * rmse * h : numMissingValue();
    }
    half[r] = numMissingValue();
    // Comes after the loop because the overall desirability is worked out from the response
    // predictions in pred.
    if (p->desirRecords) desirOverall(s, pred);
    else pred[r] = numMissingValue();
    return 0;
}

// Recomputes the current predictions and every trace. The write pointers run on from factor to
// factor, so the point counts must be the ones profTraceAlloc sized the block for.
void profComputeTraces(ProfRecord *p) {
    FitReport *rep = p->screen->report;
    ScreenProfiler *pr = &p->screen->profiler;
    int32_t w = p->r + 1;
    profPredictAtCurrent(rep, p->curPred, p->curHalf);
    double *tp = p->tracePred, *th = p->traceHalf;
    if (!tp) return;
    for (int32_t i = 0; i < p->k; i++) {
        int32_t n = p->pointCount[i];
        if (profIsCategorical(p, i)) {
            // The settings are shared with the screen's other plots, so the factor's own value has
            // to be restored before the next factor is traced.
            int16_t saved = pr->curLevel[i];
            for (int32_t q = 0; q < n; q++, tp += w, th += w) {
                pr->curLevel[i] = (int16_t)q;
                profPredictAtCurrent(rep, tp, th);
            }
            pr->curLevel[i] = saved;
        } else {
            // An axis from 10 to 30 with 5 points has a step of 5 and is sampled at 10, 15, 20, 25
            // and 30. A single point gets step 0 and avoids a division by zero.
            double saved = pr->curValue[i], step = n > 1 ? (pr->axisMax[i] - pr->axisMin[i]) / (n - 1) : 0;
            double v = pr->axisMin[i];
            for (int32_t q = 0; q < n; q++, tp += w, th += w, v += step) {
                pr->curValue[i] = v;
                profPredictAtCurrent(rep, tp, th);
            }
            pr->curValue[i] = saved;
        }
    }
}

// ---- geometry ----------------------------------------------------------------------------------

ProfGeometry profGeometry(const ProfRecord *p, const Rect *f) {
    ProfGeometry g;
    bool d = profShowDesirability(p);
    g.columns = p->k + (d ? 1 : 0);
    g.rows = p->r + (d ? 1 : 0);
    // Integer division: a frame 255 wide with three columns gives W 85, a margin M of 10 and a
    // trace width T of 63. Pixels left over are given to the last column and row when the cells
    // are drawn.
    g.W = (f->right - f->left) / (g.columns > 0 ? g.columns : 1);
    g.M = g.W / 8;
    g.T = 6 * g.W / 8;
    g.H = (f->bottom - f->top) / (g.rows > 0 ? g.rows : 1);
    return g;
}

void profRowScale(const ProfRecord *p, int32_t j, double *R, double *L) {
    double lo = p->respMin[j], hi = p->respMax[j];
    // The row spans one and a half times the response's range, placing the minimum 1/6 and the
    // maximum 5/6 of the way up. For 10 to 70 the range is 90 and the lower end is 10 - 15 = -5.
    double range = 1.5 * (hi - lo);
    // A constant response, or one with missing limits, would otherwise lead to a division by zero
    // or NaN.
    if (!(range > 0)) range = 1;
    *R = range;
    *L = lo - range / 6;
}

int32_t profValueToV(const ProfRecord *p, int32_t j, double y, const Rect *f, const ProfGeometry *g) {
    double R, L;
    profRowScale(p, j, &R, &L);
    int32_t bottom = f->top + (j + 1) * g->H;
    // Continuing with 10 to 70 and a row 72 high, the value 70 lies 72 * 75 / 90 = 60 pixels above
    // the row's bottom. The clamp below keeps extreme values within 16-bit coordinates; staying
    // inside the row is left to the caller.
    double v = bottom - g->H * (y - L) / R;
    if (v > 30000) v = 30000;
    if (v < -30000) v = -30000;
    return (int32_t)v;
}

int32_t profCurrentH(const ProfRecord *p, int32_t i, const Rect *f, const ProfGeometry *g) {
    int32_t left = f->left + i * g->W + g->M;
    if (profIsCategorical(p, i)) {
        int32_t levels = profLevels(p, i);
        // Levels are spread evenly over the trace width, the first at its left end and the last at
        // its right. One level has no spacing and sits at the left.
        return levels >= 2 ? left + p->screen->profiler.curLevel[i] * g->T / (levels - 1) : left;
    }
    double D = profAxisMax(p, i) - profAxisMin(p, i);
    if (!(D > 0)) D = 1;
    // Adding 0.499 before truncation rounds to the nearest pixel, with exact halves going down: T
    // 63 and a value halfway along the axis give 31.999, so 31.
    double u = g->T * (p->screen->profiler.curValue[i] - profAxisMin(p, i)) / D + 0.499;
    if (u > 30000) u = 30000;
    if (u < -30000) u = -30000;
    return left + (int32_t)u;
}

int32_t profTraceH(const ProfRecord *p, int32_t i, int32_t point, const Rect *f, const ProfGeometry *g) {
    int32_t n = p->pointCount[i];
    return f->left + i * g->W + g->M + (n > 1 ? point * g->T / (n - 1) : 0);
}

// ---- drawing -----------------------------------------------------------------------------------

static void trimmedNumber(double v, int32_t width, unsigned char *out) {
    numFormatDouble(out, v, width, 99);
    pstrTrim(out);
}

// Index of the factor's first point in the traces: with counts 5, 2, 5 the third factor starts at
// 7. It has to follow the order in which profComputeTraces fills them.
static int32_t firstPoint(const ProfRecord *p, int32_t i) {
    int32_t first = 0;
    for (int32_t q = 0; q < i; q++) first += p->pointCount[q];
    return first;
}

static void drawTrace(ProfRecord *p, int32_t i, int32_t j, const Rect *f, const ProfGeometry *g) {
    int32_t w = p->r + 1, first = firstPoint(p, i);
    int32_t top = f->top + j * g->H, bottom = top + g->H;
    bool started = false;
    for (int32_t q = 0; q < p->pointCount[i]; q++) {
        double y = p->tracePred[(first + q) * w + j];
        if (numIsMissing(y)) {
            // A missing point breaks the curve: the next valid point moves the pen instead of
            // drawing a line across the gap.
            started = false;
            continue;
        }
        int32_t h = profTraceH(p, i, q, f, g), v = profClampInt(profValueToV(p, j, y, f, g), top, bottom);
        if (started) LineT((int16_t)h, (int16_t)v);
        else MoveT((int16_t)h, (int16_t)v);
        started = true;
        double half = p->traceHalf[(first + q) * w + j];
        if (j < p->r && !numIsMissing(half) && profShowConfidence(p)) {
            int32_t a = profClampInt(profValueToV(p, j, y + half, f, g), top, bottom);
            int32_t b = profClampInt(profValueToV(p, j, y - half, f, g), top, bottom);
            clrSetFore(5);
            MoveT((int16_t)h, (int16_t)a), LineT((int16_t)h, (int16_t)b);
            MoveT((int16_t)(h - 2), (int16_t)a), LineT((int16_t)(h + 2), (int16_t)a);
            MoveT((int16_t)(h - 2), (int16_t)b), LineT((int16_t)(h + 2), (int16_t)b);
            clrSetForeDefault();
            // The bar has left the pen at its lower cap; going back to the curve lets the next
            // segment start from this point.
            MoveT((int16_t)h, (int16_t)v);
        }
    }
}

void profDrawPlot(const Rect *f, intptr_t report, intptr_t) {
    FitScreen *s = screenOf((FitReport *)report);
    ProfRecord *p = profOf(s);
    if (!p || !p->tracePred) return;
    int32_t P = 0;
    for (int32_t i = 0; i < p->k; i++) P += p->pointCount[i];
    if (P != p->traceTotal) return;  // the traces are being reallocated
    ProfGeometry g = profGeometry(p, f);
    bool desir = profShowDesirability(p);
    for (int32_t j = 0; j < g.rows; j++) {
        double y = p->curPred[j];
        if (numIsMissing(y)) continue;
        int32_t v = profValueToV(p, j, y, f, &g), top = f->top + j * g.H;
        // A current value outside its row would draw its line through a neighbouring response's
        // plots.
        if (v <= top || v >= top + g.H) continue;
        drawPenPat4();
        clrSetFore(4);
        // In the desirability row the line stops before the last column, which desirDrawColumn
        // fills.
        int32_t right = desir && j == p->r ? f->left + p->k * g.W : f->right;
        MoveT(f->left, (int16_t)v), LineT((int16_t)right, (int16_t)v);
    }
    PenNormal();
    clrSetForeDefault();
    for (int32_t i = 0; i < p->k; i++) {
        int32_t h = profCurrentH(p, i, f, &g);
        drawPenPat4();
        clrSetFore(3);
        MoveT((int16_t)h, f->top), LineT((int16_t)h, f->bottom);
        PenNormal();
        clrSetForeDefault();
        for (int32_t j = 0; j < g.rows; j++) {
            Rect cell = {(int16_t)(f->top + j * g.H), (int16_t)(f->left + i * g.W), (int16_t)(f->top + (j + 1) * g.H),
                         (int16_t)(f->left + (i + 1) * g.W)};
            // The last cell reaches to the frame's edge and takes up the pixels lost in the
            // integer division. With desirability shown, no factor is in the last column.
            if (i == g.columns - 1) cell.right = f->right;
            if (j == g.rows - 1) cell.bottom = f->bottom;
            drawRectSides(&cell, 15);
            drawTrace(p, i, j, f, &g);
        }
    }
    if (desir) desirDrawColumn((FitReport *)report, f);
    // The flag asks for the frame's handle once; it is cleared so that later redraws do not draw
    // it again.
    if (p->handleDirty) {
        dspFrameDrawHandle(p->profFrame);
        p->handleDirty = 0;
    }
}

static const unsigned char *rowName(ProfRecord *p, int32_t j) {
    return j < p->r ? screenResponse(p->screen, j)->name : p->desirLabel;
}

void profDrawResponseAxis(const Rect *f, intptr_t report, intptr_t) {
    ProfRecord *p = profOf(screenOf((FitReport *)report));
    if (!p) return;
    // The geometry comes from the plot's frame rather than from f, so that the axis rows match the
    // plot's rows.
    Rect plot = dspNodeRect(p->profFrame);
    ProfGeometry g = profGeometry(p, &plot);
    int32_t H = g.H;
    for (int32_t j = 0; j < g.rows; j++) {
        int32_t t = f->top + j * H;
        Str255 name;
        pstrCopy(rowName(p, j), name);
        // Stacked letters of a long name cannot stand in one row: only those that fit are shown.
        while (name[0] > 1 && drawTextTurnedLength(name) > H - 4) name[0]--;
        // The turned name runs upward from the pen, so the pen starts at the lower end of the
        // centred text: with H 72 and length 40 it starts at t + 56 and the name covers t + 16 to
        // t + 56.
        MoveT((int16_t)(f->left + 12), (int16_t)(t + H - (H - drawTextTurnedLength(name)) / 2));
        drawTextVert(name);
        Str255 num;
        // These heights follow from profRowScale, which puts the maximum 1/6 and the minimum 5/6
        // of the way down the row.
        const int32_t at[2] = {t + H / 6, t + 5 * H / 6};
        const double val[2] = {p->respMax[j], p->respMin[j]};
        // The current value stands at its dotted line, not at the row's middle;
        // a limit's number it would cover gives way (its tick stays).
        FontInfo fi;
        GetFontInfo(&fi);
        // Far away from any row, so that without a current value neither limit's number is
        // suppressed.
        int32_t cur = -32000;
        if (!numIsMissing(p->curPred[j])) {
            // Moves the position from the plot's coordinates to the axis frame's and adds 3 to get
            // from the line to a text baseline. The two limits below keep the whole number within
            // its row.
            cur = profValueToV(p, j, p->curPred[j], &plot, &g) - plot.top + f->top + 3;
            if (cur < t + fi.ascent) cur = t + fi.ascent;
            if (cur > t + H - fi.descent) cur = t + H - fi.descent;
        }
        int32_t lh = fi.ascent + fi.descent;
        for (int32_t m = 0; m < 2; m++) {
            MoveT((int16_t)(f->right - 6), (int16_t)at[m]), LineT(f->right, (int16_t)at[m]);
            if (std::abs(at[m] + 3 - cur) < lh) continue;
            trimmedNumber(val[m], 8, num);
            MoveT((int16_t)(f->right - 8 - StringWidth(num)), (int16_t)(at[m] + 3));
            DrawString(num);
        }
        for (int32_t m = 0; m <= 6; m++) {
            int32_t v = t + H * m / 6;
            MoveT((int16_t)(f->right - 3), (int16_t)v), LineT(f->right, (int16_t)v);
        }
        if (!numIsMissing(p->curPred[j])) {
            trimmedNumber(p->curPred[j], 8, num);
            clrSetFore(4);
            TextFace(italic);
            MoveT((int16_t)(f->right - 10 - StringWidth(num)), (int16_t)cur);
            DrawString(num);
            clrSetFore(0);
            prefUseTextFont();
        }
    }
    clrSetForeDefault();
}

void profDrawFactorAxis(const Rect *f, intptr_t report, intptr_t) {
    ProfRecord *p = profOf(screenOf((FitReport *)report));
    if (!p) return;
    Rect plot = dspNodeRect(p->profFrame);
    ProfGeometry g = profGeometry(p, &plot);
    Str255 num;
    FontInfo fi;
    GetFontInfo(&fi);
    // Stacked letters overrun the strip: without turned text level names are
    // cut to the room above the factor's name, and numbers, which cannot be
    // cut, are written across with the current value below them.
    bool across = !hostRotatedTextAllowed();
    // The space from just under the ticks to just above the factor's name. With a strip 60 high
    // and an ascent of 9 it is 60 - 12 - 9 - 2 - 4 = 33 pixels.
    int32_t room = f->bottom - 12 - fi.ascent - 2 - (f->top + 4);
    for (int32_t i = 0; i < g.columns; i++) {
        // With fewer than two points the spacing below would divide by zero, so such a column gets
        // neither name nor ticks.
        if (p->pointCount[i] < 2) continue;
        int32_t left = f->left + i * g.W, a = left + g.M;
        const unsigned char *name = i < p->k ? factorColumn(p, i)->name : p->desirLabel;
        MoveT((int16_t)(left + (g.W - StringWidth(name)) / 2), (int16_t)(f->bottom - 12));
        DrawString(name);
        if (profIsCategorical(p, i)) {
            int32_t levels = profLevels(p, i);
            for (int32_t q = 0; q < levels; q++) {
                int32_t h = a + g.T * q / (levels - 1);
                MoveT((int16_t)h, f->top), LineT((int16_t)h, (int16_t)(f->top + 3));
                statVarLevelText(factorColumn(p, i), q, num);
                while (across && num[0] > 1 && drawTextTurnedLength(num) > room) num[0]--;
                MoveT((int16_t)(h + 3), (int16_t)(f->top + drawTextTurnedLength(num) + 4));
                drawTextVert(num);
            }
            continue;
        }
        const int32_t ends[2] = {a, a + g.T};
        const double val[2] = {profAxisMin(p, i), profAxisMax(p, i)};
        for (int32_t m = 0; m < 2; m++) {
            MoveT((int16_t)ends[m], f->top), LineT((int16_t)ends[m], (int16_t)(f->top + 6));
            trimmedNumber(val[m], 8, num);
            if (across) {
                // Written across under the tick, inside the trace area.
                MoveT((int16_t)(m == 0 ? ends[m] : ends[m] - StringWidth(num)), (int16_t)(f->top + 6 + fi.ascent + 1));
                DrawString(num);
                continue;
            }
            MoveT((int16_t)(ends[m] + 3), (int16_t)(f->top + 6 + StringWidth(num) + 3));
            drawTextVert(num);
        }
        for (int32_t q = 0; q < p->pointCount[i]; q++) {
            int32_t h = f->left + i * g.W + g.M + g.T * q / (p->pointCount[i] - 1);
            MoveT((int16_t)h, f->top), LineT((int16_t)h, (int16_t)(f->top + 3));
        }
        if (i < p->k) {
            trimmedNumber(p->screen->profiler.curValue[i], 7, num);
            clrSetFore(3);
            // Written across, the value takes a second line: with ascent 9 and descent 2 the end
            // numbers have their baseline at 16 and this one at 27, directly below them.
            MoveT((int16_t)(left + (g.W - StringWidth(num)) / 2), (int16_t)(f->top + (across ? 7 + 2 * fi.ascent + fi.descent : 20)));
            DrawString(num);
            clrSetForeDefault();
        }
    }
}

// ---- opening -----------------------------------------------------------------------------------

static void initialValues(ProfRecord *p) {
    FitScreen *s = p->screen;
    ScreenProfiler *pr = &s->profiler;
    for (int32_t i = 0; i < p->k; i++) {
        StatVar *v = factorColumn(p, i);
        if (v->modelType != 0) {
            // A categorical factor starts at its first level and gets one point per level on the
            // axis 0..levels - 1; a factor without levels keeps one point. A continuous factor
            // gets 5 points, and its axis and value stay as the screen holds them.
            pr->curLevel[i] = 0;
            pr->axisMin[i] = 0;
            pr->axisMax[i] = v->levelCount > 0 ? v->levelCount - 1 : 0;
            p->pointCount[i] = v->levelCount > 0 ? v->levelCount : 1;
        } else {
            p->pointCount[i] = 5;
        }
    }
    // The extra entry belongs to the desirability column and gives it its ticks. It is not part of
    // the trace total.
    p->pointCount[p->k] = 5;
    for (int32_t j = 0; j < p->r; j++) {
        StatVar *y = screenResponse(s, j);
        p->respMin[j] = pr->respMin[j] = y->min;
        p->respMax[j] = pr->respMax[j] = y->max;
    }
    p->respMin[p->r] = 0, p->respMax[p->r] = 1;
    p->profMenuState[0] = 2, p->profMenuState[1] = 1, p->profMenuState[2] = 0;
}

static void buildDisplay(ProfRecord *p) {
    FitScreen *s = p->screen;
    intptr_t rep = (intptr_t)s->report;
    int32_t k = p->k, r = p->r;
    // Each cell starts 72 high and 85 wide. The report is passed along as an integer, and the draw
    // routines cast it back.
    DspNode *frame = dspNewGFrame(Point{(int16_t)(72 * r), (int16_t)(85 * k)}, 0,
                                  dspNewThing(rep, 0, profDrawPlot, profPlotClick), nullptr);
    p->profFrame = frame;
    DspNode *raxis = dspFrameSetBackground(3, dspNewGFrame(Point{(int16_t)(72 * r), 84}, 0,
                                                           dspNewThing(rep, 0, profDrawResponseAxis, profResponseAxisClick),
                                                           nullptr));
    // The axes line up with the plot only while their sizes agree, so the heights are linked here
    // and the widths below.
    dspFrameLinkHeight(frame, raxis);
    DspNode *faxis = dspFrameSetBackground(3, dspNewGFrame(Point{60, (int16_t)(85 * k)}, 0,
                                                           dspNewThing(rep, 0, profDrawFactorAxis, profFactorAxisClick),
                                                           nullptr));
    dspFrameLinkWidth(frame, faxis);
    DspNode *column = dspNewVList(dspNewBorder(Rect{0, 0, 0, 0}, 23, frame), faxis);
    DspNode *row = dspNewHList(raxis, column);
    p->profPicture = dspNewPicSet(dspNewBorder(Rect{2, 2, 2, 2}, 0, row));
    DspNode *pop = dspNewPopupLeafStd(21057, p->profMenuState, (uintptr_t)s, 0, profPopup);
    DspNode *body = dspNewVList(p->profPicture, pop);
    DspNode *o = dspNewReveal(1, 8710, dspNewStrLeaf(profText(profTextProfiler)), body);
    // The node is given the address of the preference, not its value, so the flag must stay in
    // place as long as the display does.
    dspAppendChild(s->mainPage, dspNewIfNode(&s->prefs[1 + 1], o));
}

// Returns 0 when done or when there is nothing to do (profiler not open, already built, no
// factors) and 1 when memory runs out. After a failure it can be called again: the record and the
// blocks already obtained are reused.
int32_t profPredictionOpen(FitReport *rep) {
    FitScreen *s = screenOf(rep);
    if (!s || !s->profiler.open) return 0;
    ProfRecord *p = profOf(s);
    if (p && p->pred) return 0;
    FitRun *run = &rep->run;
    int32_t k = run->columnCount - run->yCount, r = s->responseCount;
    if (k <= 0) return 0;
    if (!p) {
        p = (ProfRecord *)utilCleanupAdd((int32_t)sizeof(ProfRecord), profKey, &s->cleanup, freeRecord);
        if (!p) return 1;
        p->screen = s, p->k = k, p->r = r;
    }
    if (!p->pointCount) p->pointCount = (int32_t *)MEMNewClear((k + 1) * (int32_t)sizeof(int32_t), PSTR("termScore"));
    // Four arrays of r + 1 share this block. With two responses curPred starts at 0, respMin at 3,
    // respMax at 6 and curHalf at 9. The desirability slot is there even while desirability is not
    // shown.
    if (!p->predCur) p->predCur = MEMNewDoublesMissing(4 * (r + 1), PSTR("predCur"));
    if (!p->pointCount || !p->predCur) return 1;
    p->curPred = p->predCur, p->respMin = p->predCur + (r + 1), p->respMax = p->predCur + 2 * (r + 1);
    p->curHalf = p->predCur + 3 * (r + 1);
    // The order matters: the point counts set here size the traces, the traces must exist before
    // they are computed, and the display is built only once there is something to draw.
    initialValues(p);
    if (profTraceAlloc(p)) return 1;
    profComputeTraces(p);
    buildDisplay(p);
    if (rep->root) docRelayout(&rep->doc, rep->root);
    docInval(&rep->doc);
    return 0;
}
