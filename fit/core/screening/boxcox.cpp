// Box-Cox: for each response, the error sum of squares of the same model
// when the response is replaced by its normalised power transformation
// z = (y^λ - 1)/(λ·ẏ^(λ-1)) (ẏ·ln y at λ = 0), over 21 powers from -2 to
// 2. One pass over the rows accumulates X'Wz and z'Wz for every power at
// once; each SSE is then a quadratic form in the already swept inverse,
// so no refit is needed. The best power can be saved as a formula column.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "display/axisleaf.h"
#include "display/gframe.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "fit/core/screening/screen.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "numeric/matrix.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

static const double chiSquare95 = 3.841458820694;

void fitBoxCoxFree(FitBoxCox *b) {
    if (!b) return;
    if (b->sseAxes)
        for (int32_t j = 0; j < b->responseCount; j++) axisRemoveAllDependents(&b->sseAxes[j]);
    axisRemoveAllDependents(&b->lambdaAxis);
    MEMFree(&b->valid), MEMFree(&b->meanLog), MEMFree(&b->sse), MEMFree(&b->cross);
    MEMFree(&b->sseAxes), MEMFree(&b->best), MEMFree(&b->threshold), MEMFree(&b->captions), MEMFree(&b->scale);
    MEMFreePtr(b);
}

static bool usedRow(const FitModelInfo *m, int32_t row) { return !m->rowCodes || !(m->rowCodes[row] & rsExcluded); }

// A response's values read a block of rows at a time, as fitCellValue reads
// them one by one.
enum : int32_t { valueBlock = 1024 };
struct ValueBlock {
    StatVar *v;
    bool numeric;
    int32_t first, count, rows;
    double cells[valueBlock];
};

static void valueBlockInit(ValueBlock *b, StatVar *v, int32_t rows) {
    b->v = v, b->rows = rows, b->first = b->count = 0;
    b->numeric = v->table && v->column && smdVarType(v->column) == smdNumeric;
}

// Rows in increasing order.
static inline double valueAt(ValueBlock *b, int32_t row) {
    if (!b->numeric) return numMissingValue();
    if (row >= b->first + b->count) {
        b->first = row;
        b->count = b->rows - row < valueBlock ? b->rows - row : valueBlock;
        smdVarValues(b->v->table, b->v->column, row, b->count, b->cells);
    }
    return b->cells[row - b->first];
}

// The mean log over the rows the fit uses (a value outside the fit, a 0 in
// a row with a missing X say, never reaches the logarithm), and how many
// leading powers would underflow ẏ^λ.
static void geometricMeans(FitScreen *s, FitBoxCox *b) {
    FitRun *run = &s->report->run;
    ValueBlock *yb = (ValueBlock *)MEMNew((int32_t)sizeof(ValueBlock), PSTR("bc values"));
    if (!yb) alertNoMemory();  // every response then shows nothing
    for (int32_t j = 0; j < b->responseCount; j++) {
        b->meanLog[j] = numMissingValue();
        b->valid[j] = 0;
        if (!yb) continue;
        valueBlockInit(yb, screenResponse(s, j), run->rowCount);
        double sum = 0;
        int32_t count = 0;
        bool bad = false;
        for (int32_t row = 0; row < run->rowCount && !bad; row++) {
            if (!usedRow(&run->model, row)) continue;
            double v = valueAt(yb, row);
            if (numIsMissing(v)) continue;
            if (!(v > 0)) bad = true;
            else sum += log(v), count++;
        }
        if (bad || count == 0) continue;
        b->meanLog[j] = sum / count;
        b->valid[j] = 1;
        for (int32_t i = 0; i < 4; i++)
            if (exp(b->lambda[i] * b->meanLog[j]) < 0.0001) b->valid[j] = (uint8_t)(i + 2);
    }
    MEMFreePtr(yb);
}

static double *crossOf(FitBoxCox *b, int32_t j, int32_t i) { return b->cross + ((size_t)j * boxCoxLambdas + i) * (b->nx + 1); }

// One response's row: every power's z, then its sums, each in row order.
static inline void addRow(FitBoxCox *b, int32_t j, const double *__restrict x, double w, double y) {
    int32_t nx = b->nx;
    double ly = log(y), z[boxCoxLambdas];
    const double *scale = b->scale + j * boxCoxLambdas;
    for (int32_t i = 0; i < boxCoxLambdas; i++) {
        double l = b->lambda[i];
        // scale is λ·ẏ^(λ-1) computed once, or ẏ at λ = 0.
        z[i] = l == 0 ? scale[i] * ly : (exp(l * ly) - 1) / scale[i];
    }
    for (int32_t i = 0; i < boxCoxLambdas; i++) {
        double *__restrict c = crossOf(b, j, i), wz = w * z[i];
        for (int32_t k = 0; k < nx; k++) c[k] += wz * x[k];
        c[nx] += wz * z[i];
    }
}

static int32_t accumulate(FitScreen *s, FitBoxCox *b) {
    FitRun *run = &s->report->run;
    for (int32_t j = 0; j < b->responseCount; j++)
        for (int32_t i = 0; i < boxCoxLambdas; i++) {
            double l = b->lambda[i], ml = b->meanLog[j];
            b->scale[j * boxCoxLambdas + i] = l == 0 ? exp(ml) : l * exp((l - 1) * ml);
        }
    FitModelInfo *m = &run->model;
    double *x = s->fit.x;
    // The design a block of rows at a time, and each response's values.
    FitRowReader *rows = fitRowReaderNew(m, s->fit.nx + s->fit.ny, run->rowCount);
    ValueBlock *yb = (ValueBlock *)MEMNew(b->responseCount * (int32_t)sizeof(ValueBlock), PSTR("bc values"));
    if (!rows || !yb) {
        fitRowReaderFree(&rows);
        MEMFreePtr(yb);
        alertNoMemory();
        return 1;
    }
    for (int32_t j = 0; j < b->responseCount; j++) valueBlockInit(&yb[j], screenResponse(s, j), run->rowCount);
    int32_t result = 0;
    for (int32_t row = 0; row < run->rowCount; row++) {
        if (!usedRow(m, row)) continue;
        if (row % 5 == 0) {
            if (row % 10000 == 0) {
                Str255 t;
                pstrCopy(PSTR("Box-Cox row="), t);
                pstrAppendLong(t, row + 1);
                sbSetText(t);
            }
            if (hostEscPressed()) {
                result = 2;
                break;
            }
        }
        if (fitRowReaderLoad(rows, row, x) <= 0) continue;
        double w = run->weights ? run->weights[row] : 1;
        if (numIsMissing(w)) continue;
        if (run->freqs) w *= run->freqs[row];
        if (!(w > 0)) continue;
        for (int32_t j = 0; j < b->responseCount; j++) {
            if (!b->valid[j]) continue;
            double y = valueAt(&yb[j], row);
            if (numIsMissing(y) || !(y > 0)) continue;
            addRow(b, j, x, w, y);
        }
    }
    fitRowReaderFree(&rows);
    MEMFreePtr(yb);
    return result;
}

static void solve(FitScreen *s, FitBoxCox *b) {
    sbSetText(PSTR("Box-Cox Solve"));
    int32_t nx = b->nx, dfe = s->sums[0].dfError;
    for (int32_t j = 0; j < b->responseCount; j++) {
        double *sse = b->sse + j * boxCoxLambdas;
        b->best[j] = b->threshold[2 * j] = b->threshold[2 * j + 1] = numMissingValue();
        for (int32_t i = 0; i < boxCoxLambdas; i++) sse[i] = numMissingValue();
        if (!b->valid[j]) continue;
        double smallest = HUGE_VAL, largest = 0;
        for (int32_t i = b->valid[j] - 1; i < boxCoxLambdas; i++) {
            const double *c = crossOf(b, j, i);
            double v = c[nx] - symQuadForm(c, s->fit.cross, nx);
            sse[i] = v > 0 ? v : 0;
            // A later power wins a tie.
            if (sse[i] <= smallest) smallest = sse[i], b->best[j] = b->lambda[i];
            if (sse[i] > largest) largest = sse[i];
        }
        if (fabs(b->best[j]) < 0.05) b->best[j] = 0;
        b->threshold[2 * j] = b->threshold[2 * j + 1] = smallest * exp(chiSquare95 / dfe);
        axisInit(&b->sseAxes[j]);
        double top = largest / 10 > (largest < 2 * smallest ? largest : 2 * smallest) ? largest / 10
                     : (largest < 2 * smallest ? largest : 2 * smallest);
        axisNiceScale(50, 0, top > 0 ? top : 1, &b->sseAxes[j]);
        b->sseAxes[j].dlgFlags |= 2;
    }
}

static int32_t savePopup(uintptr_t report, uintptr_t record, int16_t item, int16_t, int16_t, int32_t) {
    fitBoxCoxSavePopup((FitReport *)report, (void *)record, item);
    return 1;
}

static void outlines(FitScreen *s, FitBoxCox *b) {
    FitReport *rep = s->report;
    axisInit(&b->lambdaAxis);
    axisNiceScale(50, -2, 2, &b->lambdaAxis);
    b->lambdaAxis.dlgFlags |= 2;
    for (int32_t j = 0; j < b->responseCount; j++) {
        if (!b->valid[j]) continue;
        StatVar *y = screenResponse(s, j);
        unsigned char *title = b->captions[j][0], *vertical = b->captions[j][1];
        // The turned caption stands beside a frame 72 high: the column's name is in the outline's title.
        Str255 t;
        pstrCopy(screenText(51), t);
        while (t[0] > 0 && t[1] == ' ') memmove(t + 1, t + 2, t[0] - 1), t[0]--;
        pstrCopyMax(t, vertical, 63);
        DspNode *frame = nullptr, *graph = nullptr;
        dspNewXYGraph(&b->lambdaAxis, &b->sseAxes[j], dspNewStrLeaf(screenText(50)), dspNewVStrLeaf(vertical), 8720,
                      &frame, &graph);
        if (!frame || !graph) continue;
        dspFrameSetSize(frame, 198, 72);
        dspAppendChild(frame, dspNewLineLeaf(boxCoxLambdas, b->lambda, b->sse + j * boxCoxLambdas, &b->lambdaAxis,
                                             &b->sseAxes[j], 32773));
        dspAppendChild(frame, dspNewLineLeaf(2, b->lambdaEnds, b->threshold + 2 * j, &b->lambdaAxis, &b->sseAxes[j], 3));
        DspNode *body = dspNewVList(graph, dspNewPopupLeafStd(screenBoxCoxMenu, nullptr, (uintptr_t)rep, (uintptr_t)b,
                                                              savePopup));
        pstrCopy(screenText(52), t);
        pstrAppend(t, y->name);
        pstrCopyMax(t, title, 63);
        DspNode *o = dspNewReveal(1, 8720, dspNewStrLeaf(title), body);
        dspAppendChild(s->mainPage, dspNewIfNode(&s->prefs[1 + 2], o));
    }
}

int32_t fitBoxCox(FitReport *rep) {
    FitScreen *s = screenOf(rep);
    if (!s) return 1;
    if (s->boxCox) return 4;
    if (s->sums[0].dfError <= 0) {
        alertMessage(screenText(48));
        return 2;
    }
    for (int32_t j = 0; j < s->responseCount; j++)
        if (!(screenResponse(s, j)->min > 0)) {
            alertMessage(screenText(49));
            return 2;
        }
    int32_t r = s->responseCount, nx = s->fit.nx;
    FitBoxCox *b = (FitBoxCox *)MEMNewClear((int32_t)sizeof(FitBoxCox), PSTR("bc"));
    if (!b) return 1;
    b->report = rep, b->responseCount = r, b->nx = nx;
    b->valid = (uint8_t *)MEMNewClear(r, PSTR("yValid"));
    b->meanLog = MEMNewDoublesMissing(r, PSTR("yGeoMean"));
    b->sse = MEMNewDoublesMissing(r * boxCoxLambdas, PSTR("yLambda"));
    b->cross = MEMNewDoublesZero(r * boxCoxLambdas * (nx + 1), PSTR("YCross"));
    b->sseAxes = (AxisRecord *)MEMNewClear(r * (int32_t)sizeof(AxisRecord), PSTR("sseAxis"));
    b->best = MEMNewDoublesMissing(r, PSTR("bestL"));
    b->threshold = MEMNewDoublesMissing(2 * r, PSTR("sseCI"));
    b->captions = (unsigned char(*)[2][64])MEMNewClear(r * 128, PSTR("bc"));
    b->scale = MEMNewDoublesZero(r * boxCoxLambdas, PSTR("bc"));
    if (!b->captions || !b->scale || !b->valid || !b->meanLog || !b->sse || !b->cross || !b->sseAxes || !b->best || !b->threshold) {
        fitBoxCoxFree(b);
        return 1;
    }
    s->boxCox = b;
    sbSetText(PSTR("Box-Cox"));
    for (int32_t i = 0; i < boxCoxLambdas; i++) b->lambda[i] = (i - 10) / 5.0;
    b->lambdaEnds[0] = -2, b->lambdaEnds[1] = 2;
    geometricMeans(s, b);
    // A cancelled pass keeps the partly filled record: later requests find it and show nothing.
    if (accumulate(s, b)) return 2;
    solve(s, b);
    outlines(s, b);
    if (rep->root) docRelayout(&rep->doc, rep->root);
    docInval(&rep->doc);
    sbSetText(PSTR(""));
    return 0;
}

// The saved formula: (y ^ λ - 1) / c with c = λ·ẏ^(λ-1), or ln(y) × ẏ.
static ExprNodes transformFormula(SmdVar *y, double lambda, double meanLog) {
    if (lambda == 0) return exprMakeMul(exprMakeLn(exprMakeColumnRef(y)), exprMakeNumber(exp(meanLog)));
    double c = lambda * exp((lambda - 1) * meanLog);
    return exprMakeDiv(exprMakeSub(exprMakePow(exprMakeColumnRef(y), exprMakeNumber(lambda)), exprMakeNumber(1)),
                       exprMakeNumber(c));
}

int32_t fitBoxCoxSavePopup(FitReport *rep, void *record, int16_t item) {
    FitScreen *s = screenOf(rep);
    FitBoxCox *b = (FitBoxCox *)record;
    if (!s || !b) return 4;
    if (item != 1) return 0;
    if (docRefuseIfLocked(&rep->doc)) return 0;
    SmdTable *t = rep->run.model.table;
    for (int32_t j = 0; j < b->responseCount; j++) {
        if (!b->valid[j] || numIsMissing(b->best[j])) continue;
        StatVar *y = screenResponse(s, j);
        Str255 name;
        pstrCopy(y->name, name);
        pstrAppend(name, PSTR(" X"));
        SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
        if (v) smdAddVar(t, v, -1);
        ExprRecord *rec = v ? exprNew(t, v) : nullptr;
        ExprNodes f = rec ? transformFormula(y->column, b->best[j], b->meanLog[j]) : 0;
        // A failure says so rather than ending the save silently.
        if (!v || !rec || !f) {
            alertMessage2(PSTR("The transformed column could not be made: "), name);
            return 1;
        }
        exprSetColumnFormula(rec, f);
        smdVarChanged(t, v, 0, smdGetRowCount(t));
    }
    docInval(&rep->doc);
    return 0;
}
