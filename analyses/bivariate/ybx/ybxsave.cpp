// Saved columns of a polynomial or transformed fit: predicted values with
// their formula, residuals, and the residual plot under the fit's tables.
// All three read one per-row computation made on first need and kept.
#include <cmath>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/axis.h"
#include "display/axisleaf.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/gframe.h"
#include "display/plotleaf.h"
#include "formula/builders.h"
#include "formula/record.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Evaluates a fit at each row that is not excluded, keeps the results in the fit's leverage
// arrays, and turns them into new table columns or a residual graph. The polynomial save and plot
// calls run the computation just when their array is null. Both arrays are made and dropped
// together, so a caller may test one for both. A polynomial's predictions also get a column
// formula built as an expression tree, while a spline brings predictions of its own.
int32_t fitCurvePolyPredict(PairII *p, FitCurvePoly *f) {
    FitLeverage *l = &f->fit.leverage;
    int32_t n = p->rowCount;
    // Asks for at least one double, so a pair with no rows still gets a non-null array that marks
    // the work as done.
    if (!l->pred && !(l->pred = MEMNewDoubles(n > 0 ? n : 1, PSTR("predicted")))) return 1;
    if (!l->resid && !(l->resid = MEMNewDoubles(n > 0 ? n : 1, PSTR("predicted")))) {
        MEMFree(&l->pred);
        return 1;
    }
    YbyXReport *r = p->head.report;
    const uint16_t *states = ybxRowStates(r);
    if (!states) {
        MEMFree(&l->pred), MEMFree(&l->resid);
        return ybxNoStates(r);
    }
    // The column index comes from pointer subtraction, so x and y must point into r->columns.
    const double *xv = r->values[p->head.x - r->columns], *yv = r->values[p->head.y - r->columns];
    for (int32_t i = 0; i < n; i++) {
        double pred = numMissingValue(), res = numMissingValue();
        // An excluded row, or one whose transformed X is missing, stays missing in both arrays. A
        // missing Y alone still gets a prediction and loses just the residual.
        if (!(states[i] & rsExcluded)) {
            double xt = ybxTransform(xv[i], f->xTrans, nullptr);
            if (!numIsMissing(xt)) {
                double lin = fitCurvePolyLinear(f, xt);
                // The negated code asks for the inverse, so residuals are in Y's own units: with a
                // log fit a linear value of 2 predicts about 7.39, and a Y of 8 leaves about 0.61.
                pred = f->yTrans ? ybxTransform(lin, -f->yTrans, nullptr) : lin;
                if (!numIsMissing(yv[i]) && !numIsMissing(pred)) res = yv[i] - pred;
            }
        }
        l->pred[i] = pred, l->resid[i] = res;
    }
    return 0;
}

// Negating a code gives the inverse: 1 is ln and -1 is e^a, 2 is the root and -2 the square, and 4
// is its own inverse. Code 0 falls to the default, so a fit without a transform gets its node back
// unchanged.
ExprNodes ybxTransformNode(ExprNodes a, int32_t code) {
    switch (code) {
        case 1:
        case -5: return exprMakeLn(a);
        case 4:
        case -4: return exprMakeDiv(exprMakeNumber(1), a);
        case 2:
        case -3: return exprMakeRoot(a, exprMakeNumber(2));
        case 3:
        case -2: return exprMakePow(a, exprMakeNumber(2));
        case 5:
        case -1: return exprMakePow(exprMakeE(), a);
        default: return a;
    }
}

// b0 + b1 T(X) + ... + bd T(X)^d, inside the inverse Y transform.
static ExprNodes predictionFormula(const FitCurvePoly *f, SmdVar *xColumn) {
    const double *est = f->fit.summary.est;
    ExprNodes sum = exprMakeNumber(est[0]);
    for (int32_t j = 1; j <= f->degree; j++) {
        // Each term builds its own column reference and transform. Degree 2 with estimates 3, 2
        // and 0.5 and xTrans 1 gives 3 + 2 ln(X) + 0.5 ln(X)^2.
        ExprNodes tx = ybxTransformNode(exprMakeColumnRef(xColumn), f->xTrans);
        ExprNodes term = j == 1 ? tx : exprMakePow(tx, exprMakeNumber(j));
        sum = exprMakeAdd(sum, exprMakeMul(exprMakeNumber(est[j]), term));
    }
    return ybxTransformNode(sum, -f->yTrans);
}

// A new numeric column "Predicted y" (item 6) or "Residuals y" (item 7),
// filled row by row by the caller.
static SmdVar *newSavedColumn(PairII *p, int16_t item) {
    SmdTable *t = p->head.report->doc.table;
    Str255 name = {0};
    pstrAppendMax(name, dspStrListItem(16, item == 6 ? 57 : 56), 31, 31);
    pstrAppendMax(name, p->head.y->name, 31, 31);
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (v) smdAddVar(t, v, -1);
    return v;
}

int32_t fitCurvePolySave(PairII *p, FitCurvePoly *f, int16_t item) {
    if (item != 6 && item != 7) return 0;
    YbyXReport *r = p->head.report;
    // This counts as nothing to do rather than as a failure: the result is 0 and no column
    // appears.
    if (!ybxRowsFollow(r)) return 0;
    if (!f->fit.leverage.pred) fitCurvePolyPredict(p, f);
    if (!f->fit.leverage.pred) return 1;
    SmdTable *t = r->doc.table;
    SmdVar *v = newSavedColumn(p, item);
    if (!v) return 1;
    const double *src = item == 6 ? f->fit.leverage.pred : f->fit.leverage.resid;
    if (ybxPutLaunchValues(r, v, src)) return 1;
    if (item == 7) return 0;
    ExprRecord *rec = exprNew(t, v);
    if (!rec) return 1;
    ExprNodes nodes = predictionFormula(f, p->head.x->column);
    if (!nodes) return 1;
    exprSetColumnFormula(rec, nodes);
    return 0;
}

// A spline's predicted values or residuals: no formula goes with them.
int32_t fitCurveSplineSave(PairII *p, FitCurveSpline *f, int16_t item) {
    if ((item != 6 && item != 7) || !f->pred) return 0;
    YbyXReport *r = p->head.report;
    if (!ybxRowsFollow(r)) return 0;
    const double *yv = r->values[p->head.y - r->columns];
    double *out = MEMNewDoublesMissing(p->rowCount > 0 ? p->rowCount : 1, PSTR("saved"));
    if (!out) return 1;
    for (int32_t i = 0; i < p->rowCount; i++) {
        double x = f->pred[i];
        if (item == 7 && !numIsMissing(x)) x = numIsMissing(yv[i]) ? numMissingValue() : yv[i] - x;
        out[i] = x;
    }
    SmdVar *v = newSavedColumn(p, item);
    int32_t rc = v ? ybxPutLaunchValues(r, v, out) : 1;
    MEMFree(&out);
    return rc;
}

int32_t fitCurvePolyResidPlot(PairII *p, FitCurvePoly *f) {
    if (f->residPlot) return 0;
    if (!f->fit.leverage.resid && fitCurvePolyPredict(p, f)) return 1;
    YbyXReport *r = p->head.report;
    StatVar *x = p->head.x;
    const double *res = f->fit.leverage.resid;
    double lo = 0, hi = 0;
    bool any = false;
    for (int32_t i = 0; i < p->rowCount; i++) {
        if (numIsMissing(res[i])) continue;
        // The any flag lets the first residual set both ends. Without it residuals of 2 and 5
        // would give 0 to 5, because lo starts at 0. If all are missing the range stays 0 to 0.
        if (!any || res[i] < lo) lo = res[i];
        if (!any || res[i] > hi) hi = res[i];
        any = true;
    }
    axisNiceScale(p->rowCount, lo, hi, &f->residAxis);
    f->residAxis.dlgFlags |= 2;
    DspNode *marks = dspNewMarkFLeafXY(p->rowCount, r->values[x - r->columns], res, &x->axis, &f->residAxis);
    if (!marks) return 1;
    dspMarkFAttachTable(marks, &r->doc);
    f->zeroX[0] = x->min, f->zeroX[1] = x->max, f->zeroY[0] = f->zeroY[1] = 0;
    DspNode *zero = dspNewLineLeaf(2, f->zeroX, f->zeroY, &x->axis, &f->residAxis, 3);
    DspNode *graph = nullptr;
    dspNewXYGraph(&x->axis, &f->residAxis, dspNewStrLeaf(x->name), dspNewVStrLeaf(PSTR("Residual")), 0,
                  &f->residFrame, &graph);
    if (!f->residFrame || !graph) {
        // Neither leaf has a parent yet, so both must be disposed of by hand here.
        dspDispose(marks), dspDispose(zero);
        return 1;
    }
    // Tall enough for the vertical "Residual" title, which a 99-pixel frame
    // overflows: stacked letter by letter it needs 160.
    dspFrameSetSize(f->residFrame, 252, 160);
    dspAppendChild(f->residFrame, marks);
    dspAppendChild(f->residFrame, zero);
    f->residPlot = dspNewIfNode(&f->head.states[8], graph);
    if (!f->residPlot) return 1;
    dspAppendChild(f->page ? f->page : p->page, f->residPlot);
    docInval(&r->doc);
    return 0;
}

void fitCurvePolyFreeSaved(FitCurvePoly *f) {
    // The axis drops its dependents before the residual array goes, because the plot's marks were
    // built on that array.
    axisRemoveAllDependents(&f->residAxis);
    MEMFree(&f->fit.leverage.pred);
    MEMFree(&f->fit.leverage.resid);
}
