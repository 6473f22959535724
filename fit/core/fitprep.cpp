// The preparation of a Fit Model run: the model becomes its columns and
// effects; rows with a missing model value are marked excluded in a copy
// of the row states (the table's own stay as they are); levels, ranges,
// the row grouping for pure error, names, nesting tables and the
// parameter layout follow.
#include <cstring>

#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/colvec.h"
#include "numeric/matrix.h"
#include "table/rowmap.h"
#include "table/smdcell.h"

static int32_t markRows(FitRun *run) {
    SmdTable *t = run->model.table;
    int32_t n = run->rowCount;
    utilWatchCursor();
    run->rowCodes = (uint16_t *)MEMNewClear((n > 0 ? n : 1) * 2, PSTR("rowCode"));
    if (!run->rowCodes) return 1;
    const uint16_t *states = smdGetRowStates(t);
    if (states) memcpy(run->rowCodes, states, sizeof(uint16_t) * (size_t)n);
    int32_t worst = -1, worstCount = 0, usable = 0;
    for (int32_t c = 0; c < run->columnCount; c++) {
        int32_t count = 0;
        SmdVar *v = run->columns[c].column;
        if (smdVarType(v) == smdNumeric) {
            // Numbers come a block at a time: a call per cell costs more than the test.
            double cells[1024];
            for (int32_t first = 0; first < n; first += 1024) {
                int32_t size = n - first < 1024 ? n - first : 1024;
                smdVarValues(t, v, first, size, cells);
                for (int32_t i = 0; i < size; i++)
                    if (numIsMissing(cells[i])) run->rowCodes[first + i] |= 0x0002, count++;
            }
        } else {
            for (int32_t r = 0; r < n; r++)
                if (smdIsMissing(t, v, r)) run->rowCodes[r] |= 0x0002, count++;
        }
        if (count > worstCount) worst = c, worstCount = count;
    }
    for (int32_t r = 0; r < n; r++) usable += !(run->rowCodes[r] & 0x0002);
    if (usable > 0) return 0;
    // A table without rows has no column, nor row state, to blame.
    if (n == 0) {
        alertMessageIndex(8);
        return 2;
    }
    Str255 text;
    pstrGetIndStringMax(text, 256, fitLabelList, 269);
    pstrAppend(text, worst >= 0 ? run->columns[worst].name : PSTR("Row State"));
    alertMessage(text);
    return 2;
}

static int32_t layoutEffects(FitRun *run) {
    FitModelInfo *m = &run->model;
    sbSetText(PSTR("Names/Nesting"));
    for (int32_t e = 0; e < m->effectCount; e++) {
        MdlEffect *f = &m->effects[e];
        mdlEffectName(f, m);
        m->effectNames[e] = f->name;
        if ((f->kind == 1 || f->kind == 3) && mdlNestTables(f, m->rowList, m->rowListCount)) return 1;
    }
    sbSetText(PSTR("Plan Model"));
    for (int32_t e = 0; e < m->effectCount; e++) {
        MdlEffect *f = &m->effects[e];
        if (mdlEffectLayout(f, m)) return 1;
        if (e >= m->xEffectCount) continue;
        if ((f->attributes & mdlAttrRandom) && f->kind == 2) {
            alertMessageIndString(fitLabelList, 268);
            f->attributes &= ~mdlAttrRandom;
        } else if (f->attributes & mdlAttrRandom) {
            m->randomCount++;
        }
        if (f->attributes & mdlAttrSurface) m->surfaceCount++;
    }
    return 0;
}

int32_t fitPrepare(MdlModel *model, SmdTable *table, FitRun *run) {
    memset(run, 0, sizeof *run);
    sbSetText(PSTR("Fit Initialize"));
    FitModelInfo *m = &run->model;
    int32_t xCount = 0, logVar = 1;
    int32_t r = mdlBuildTerms(model, table, &run->columns, &run->columnCount, &m->effects, &xCount, &run->yCount,
                              &run->weightColumn, &run->freqColumn, &run->personality, &logVar, &run->distribution);
    if (r) return r;
    // The effects belong to the run from here on, so every failure frees them.
    m->xEffectCount = xCount;
    m->logVarCount = logVar;
    m->effectCount = xCount + run->yCount;
    run->effectRoom = run->yCount + (logVar - 1) + xCount + 2;
    m->table = table;
    m->noIntercept = (model->options & mdlOptNoIntercept) ? 1 : 0;
    m->flags = model->options + run->personality * 16;
    m->columns = run->columns;
    m->columnCount = run->columnCount;
    fitLoadLabels();
    if (run->yCount > 1)
        for (int32_t y = 0; y < run->yCount; y++)
            if (run->columns[run->columnCount - run->yCount + y].modelType != 0) {
                alertMessageIndString(fitLabelList, 238);
                return 2;
            }
    run->rowCount = m->rowCount = smdGetRowCount(table);
    if (!(m->rowMap = smdRowMapNew(table, run->rowCount))) return 2;  // after the memory alert
    for (int32_t c = 0; c < run->columnCount; c++) run->columns[c].table = table;
    smdHoldColumn(&run->held, run->weightColumn);
    smdHoldColumn(&run->held, run->freqColumn);
    if (run->weightColumn) {
        vecFromColumn(table, run->weightColumn, &run->weights);
        if (!run->weights) return 1;
    }
    if (run->freqColumn) vecFreqFromColumn(table, run->freqColumn, &run->freqs);
    m->effectNames = (unsigned char **)MEMNewClear(run->effectRoom * (int32_t)sizeof(void *), PSTR("efnames"));
    m->columnMeans = MEMNewDoublesZero(run->columnCount + 1, PSTR("colmeans"));
    if (!m->effectNames || !m->columnMeans) return 1;
    if ((r = markRows(run)) != 0) return r;
    m->rowCodes = run->rowCodes;
    sbSetText(PSTR("Scale/Score"));
    // The report's figures stay those of its rows as they were: the design
    // rows its options and saves code later read these values, not cells
    // edited since.
    m->values = (double **)MEMNewClear(run->columnCount * (int32_t)sizeof(double *), PSTR("fitValues"));
    if (!m->values) return 1;
    for (int32_t c = 0; c < run->columnCount; c++) {
        StatVar *v = &run->columns[c];
        if (v->modelType == 0 && smdVarType(v->column) == smdNumeric) {
            vecFromColumn(table, v->column, &m->values[c]);
            if (!m->values[c]) return 1;
        }
        if (v->modelType != 0) {
            if ((r = statVarLevels(table, v, run->rowCodes)) != 0) return r;
        } else {
            // The report reads its columns again for saves and options: while
            // it exists they may be neither deleted nor retyped (the levels'
            // coding installs the same listener on the others).
            statVarListen(v);
            statVarRange(v, run->rowCodes);
        }
    }
    r = sortPureErrorGroups(run->columns, run->columnCount - run->yCount, run->columnCount, &m->rowList,
                            &m->rowListCount);
    if (r > 0) return r;
    if ((r = layoutEffects(run)) != 0) return r;
    return 0;
}

void fitRunFree(FitRun *run) {
    FitModelInfo *m = &run->model;
    mdlTermsFree(&run->columns, run->columnCount, &m->effects, run->effectRoom);
    strPackFree(&m->names);
    MEMFree(&m->effectNames);
    MEMFree(&m->columnMeans);
    MEMFree(&m->rowList);
    MEMFree(&run->rowCodes);
    MEMFree(&run->weights);
    MEMFree(&run->freqs);
    smdReleaseColumns(&run->held);
    smdRowMapFree(m->rowMap);
    m->rowMap = nullptr;
    for (int32_t c = 0; m->values && c < run->columnCount; c++) MEMFree(&m->values[c]);
    MEMFree(&m->values);
    m->rowCodes = nullptr;
    m->columns = nullptr;
}

int32_t fitStdLsCompute(FitRun *run, FitRecord *fit) {
    FitModelInfo *m = &run->model;
    if (run->yCount < 1) return 2;
    if (run->columns[run->columnCount - run->yCount].modelType != 0) {
        alertMessageIndString(fitLabelList, 238);
        return 2;
    }
    int32_t p = 0;
    for (int32_t e = 0; e < m->effectCount; e++) {
        m->effects[e].firstParm = p;
        if (e == m->xEffectCount) m->xParmCount = p;
        p += m->effects[e].parmCount;
    }
    m->loadCount = m->effectCount;
    int32_t nx = m->xParmCount, n = nx + run->yCount;
    if (fitNew(fit, nx, run->yCount, nx, symIndex(n, 0), m->table)) return 1;
    fit->noInt = m->noIntercept;
    for (int32_t e = 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], fit->parmnames, m);
    // Without an intercept only the responses are centred.
    if (mdlCenter(m->noIntercept ? 0 : m->xEffectCount, n, m->effects, &fit->center)) return 1;
    sbSetText(PSTR("Crossproducts"));
    int32_t r = fitCollectCross(m, run->columnCount, run->columns, fit, run->weights, run->freqs, run->rowCount);
    if (r) return r;
    if ((r = fitCalcMeans(m, fit)) != 0) return r;
    sbSetText(PSTR("Statistics"));
    if ((r = fitSolveAndSummarize(fit)) != 0) return r;
    if ((r = fitEffectTests(m, fit, 0, 105)) != 0) return r;
    fitPureError(&fit->summary, m->rowList, m->rowListCount, &run->columns[run->columnCount - 1], run->weights,
                 run->freqs);
    for (int32_t e = 1; e < m->xEffectCount; e++)
        if ((r = fitLsMeans(m, fit, &m->effects[e], fit->summary.est, fit->summary.rmse)) != 0) return r;
    return 0;
}
