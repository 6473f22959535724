// The fit record: its allocation and release, the labels every fit shares,
// and the accumulation of the packed crossproducts Σ w·r·r' over the rows.
//
// With an intercept the regressors that have a continuous column and the
// responses are centred on their weighted means before accumulation (a
// first pass finds the means), so that the crossproducts do not carry the
// squares of large offsets; the solve undoes the centring.
#include <cmath>
#include <cstring>

#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/matrix.h"
#include "table/smdcell.h"

unsigned char fitLabelIntercept[20], fitLabelAliased[16], fitLabelBiased[16], fitLabel110[20], fitLabelRandom[20],
    fitLabelLostDf[16], fitLabel113[8], fitLabel114[12];

void fitLoadLabels(void) {
    static bool loaded = false;
    if (loaded) return;
    struct {
        unsigned char *buf;
        int32_t size;
        int16_t item;
    } labels[] = {{fitLabelIntercept, 20, 2}, {fitLabelAliased, 16, 108}, {fitLabelBiased, 16, 109},
                  {fitLabel110, 20, 110},     {fitLabelRandom, 20, 111},  {fitLabelLostDf, 16, 112},
                  {fitLabel113, 8, 113},      {fitLabel114, 12, 114}};
    for (auto &l : labels) pstrGetIndStringMax(l.buf, l.size, fitLabelList, l.item);
    loaded = true;
}

int32_t fitCrossAlloc(FitRecord *fit, int32_t nx, int32_t ny, int32_t yIndex, int32_t crossSize, SmdTable *table) {
    int32_t n = nx + ny;
    fit->nx = nx;
    fit->ny = ny;
    fit->yIndex = yIndex;
    fit->table = table;
    fit->nRows = 0;
    fit->sumWgt = 0;
    fit->cross = MEMNewDoublesZero(crossSize > 0 ? crossSize : 1, PSTR("cross"));
    fit->df = (char *)MEMNewClear(n + 1, PSTR("df"));
    fit->x = MEMNewDoublesZero(4 * n, PSTR("x"));
    if (fit->x) {
        fit->corrSS = fit->x + n;
        fit->seqSSE = fit->x + 2 * n;
        fit->means = fit->x + 3 * n;
    }
    fit->parmnames = (unsigned char **)MEMNewClear(n * (int32_t)sizeof(void *), PSTR("parmnames"));
    fit->bias = (const unsigned char **)MEMNewClear(n * (int32_t)sizeof(void *), PSTR("bias"));
    fit->singLin = (double **)MEMNewClear(n * (int32_t)sizeof(void *), PSTR("singlin"));
    return fit->cross && fit->df && fit->x && fit->parmnames && fit->bias && fit->singLin ? 0 : 1;
}

int32_t fitEstimatesAlloc(FitSummary *s, int32_t nx) {
    double *b = MEMNewDoublesMissing(9 * nx, PSTR("beta"));
    if (!b) return 1;
    double **v[] = {&s->est, &s->se, &s->tRatio, &s->probT, &s->lower95, &s->upper95, &s->stdBeta, &s->vif, &s->levCoef};
    for (int32_t i = 0; i < 9; i++) *v[i] = b + i * nx;
    return 0;
}

int32_t fitNew(FitRecord *fit, int32_t nx, int32_t ny, int32_t yIndex, int32_t crossSize, SmdTable *table) {
    if (!fit) return 1;
    memset(fit, 0, sizeof *fit);
    int32_t r = fitCrossAlloc(fit, nx, ny, yIndex, crossSize, table);
    return r ? r : fitEstimatesAlloc(&fit->summary, nx);
}

void fitCrossFree(FitRecord *fit) {
    int32_t n = fit->nx + fit->ny;
    if (fit->singLin)
        for (int32_t i = 0; i < n; i++) MEMFree(&fit->singLin[i]);
    MEMFree(&fit->cross);
    MEMFree(&fit->x);
    fit->corrSS = fit->seqSSE = fit->means = nullptr;
    MEMFree(&fit->bias);
    MEMFree(&fit->df);
    MEMFree(&fit->parmnames);
    MEMFree(&fit->singLin);
    MEMFree(&fit->center);
}

void fitEstimatesFree(FitSummary *s) {
    utilCleanupRun(&s->cleanup);
    MEMFree(&s->est);
    s->se = s->tRatio = s->probT = s->lower95 = s->upper95 = s->stdBeta = s->vif = s->levCoef = nullptr;
    MEMFree(&s->corrb);
}

void fitLeverageDataFree(FitModelInfo *model, FitRecord *fit) {
    if (!model || !fit) return;
    FitLeverage *l = &fit->leverage;
    for (int32_t e = 1; e < l->nEffects; e++) {
        if (l->levX) MEMFree(&l->levX[e]);
        if (l->levY) MEMFree(&l->levY[e]);
    }
    MEMFree(&l->pred);
    MEMFree(&l->resid);
    MEMFree(&l->h);
    MEMFree(&l->levX);
    MEMFree(&l->levY);
}

void fitFree(FitRecord *fit) {
    if (!fit) return;
    fitCrossFree(fit);
    fitEstimatesFree(&fit->summary);
    fitPartialTestsFree(&fit->tests);
    utilCleanupRun(&fit->cleanup);
}

// A row's weight times its frequency, or 0 when it takes no part.
static double rowWeight(const double *weights, const int32_t *freqs, int32_t r, int32_t *f) {
    double w = weights ? weights[r] : 1.0;
    if (numIsMissing(w)) return 0;
    *f = freqs ? freqs[r] : 1;
    w *= *f;
    return w > 0 ? w : 0;
}

// The design rows of a table a block of rows at a time. Reading a cell
// through the table costs more than coding it, so each continuous column's
// cells come in one copy per block and every effect is coded straight from
// them and from its columns' row levels. The vectors are the ones
// svFitLoad codes, bit for bit; a model whose coding the blocks do not
// cover (an effect of unknown kind, a column that is not numeric, a
// parameter outside every effect) is coded row by row through svFitLoad.
enum : int32_t { blockRows = 1024 };

struct BlockEffect {
    int32_t form;  // 1 the product alone, 2 one categorical column, 3 through fitCodeBlock
    int32_t first, count;
    const MdlEffect *effect;
    int32_t nValues, values[mdlMaxColumns];  // block columns of the continuous columns, in column order
    const int32_t *level[mdlMaxColumns];     // the categorical columns' row levels (or none), by column
    int32_t levelRows[mdlMaxColumns];
    int32_t categorical;  // form 2: that column
    bool nominal;
};

struct DesignRows {
    FitModelInfo *model;
    const uint16_t *states;
    int32_t nEffects, nColumns, first, count;
    BlockEffect *effects;  // those with more to code than a copy of one value
    int32_t *blockOf;      // per fit column: its column in the block, or -1
    double *cells;         // blockRows cells per continuous fit column
    // The block columns that must have a value, and the parameters that are a column's value.
    int32_t nNeeded, *needed, nCopies, *copyParm, *copyColumn;
    bool intercept;
};

static void designRowsFree(DesignRows *d) {
    MEMFree(&d->effects);
    MEMFree(&d->blockOf);
    MEMFree(&d->cells);
    MEMFree(&d->needed);
    MEMFree(&d->copyParm);
    MEMFree(&d->copyColumn);
}

// True when the blocks code the model; when memory is short too the rows go one by one.
static bool designRowsNew(DesignRows *d, FitModelInfo *m, int32_t n) {
    memset(d, 0, sizeof *d);
    d->model = m;
    if (!m->table || !m->columns || m->columnCount < 1 || n < 1) return false;
    d->states = m->rowCodes ? m->rowCodes : smdGetRowStates(m->table);
    int32_t E = m->loadCount < m->effectCount ? m->loadCount : m->effectCount;
    d->effects = (BlockEffect *)MEMNewClear((E > 0 ? E : 1) * (int32_t)sizeof(BlockEffect), PSTR("block effects"));
    d->blockOf = (int32_t *)MEMNewClear(m->columnCount * (int32_t)sizeof(int32_t), PSTR("block columns"));
    char *covered = (char *)MEMNewClear(n, PSTR("block cover"));
    int32_t room = (m->columnCount > E ? m->columnCount : E) + 1;
    d->needed = (int32_t *)MEMNewClear(room * (int32_t)sizeof(int32_t), PSTR("block needed"));
    d->copyParm = (int32_t *)MEMNewClear(room * (int32_t)sizeof(int32_t), PSTR("block copies"));
    d->copyColumn = (int32_t *)MEMNewClear(room * (int32_t)sizeof(int32_t), PSTR("block copies"));
    int32_t status = !d->effects || !d->blockOf || !covered || !d->needed || !d->copyParm || !d->copyColumn ? -1 : 0;
    for (int32_t c = 0; status == 0 && c < m->columnCount; c++) {
        StatVar *v = &m->columns[c];
        d->blockOf[c] = -1;
        if (v->modelType != 0) continue;
        if (!v->table || !v->column || smdVarType(v->column) != smdNumeric) status = -1;
        d->blockOf[c] = d->nColumns++;
    }
    for (int32_t e = 0; status == 0 && e < E; e++) {
        const MdlEffect *f = &m->effects[e];
        if (f->kind < 0 || f->kind > 3 || f->parmCount < 1) {
            if (f->kind < 0 || f->kind > 3) status = -1;
            continue;
        }
        BlockEffect *b = &d->effects[d->nEffects++];
        memset(b, 0, sizeof *b);
        b->effect = f;
        b->first = f->kind == 0 ? 0 : f->firstParm;
        b->count = f->kind == 0 ? 1 : f->parmCount;
        if (b->first < 0 || b->first + b->count > n || (f->kind == 0 && f->parmCount != 1)) {
            status = -1;
            break;
        }
        for (int32_t p = b->first; p < b->first + b->count; p++) covered[p]++;
        if (f->kind == 0) {
            d->intercept = true;
            d->nEffects--;
            continue;
        }
        int32_t categorical = 0;
        for (int32_t j = 0; j < f->columnCount && status == 0; j++) {
            const StatVar *v = f->columns[j];
            int32_t c = (int32_t)(v - m->columns);
            if (c < 0 || c >= m->columnCount) status = -1;
            else if (v->modelType == 0) b->values[b->nValues++] = d->blockOf[c];
            else b->level[j] = v->rowLevel, b->levelRows[j] = v->rowCount, categorical++, b->categorical = j;
        }
        for (int32_t j = 0; j < b->nValues; j++) {
            bool listed = false;
            for (int32_t q = 0; q < d->nNeeded && !listed; q++) listed = d->needed[q] == b->values[j];
            if (!listed) d->needed[d->nNeeded++] = b->values[j];
        }
        b->form = categorical == 0 ? 1 : 3;
        if (categorical == 1 && f->nestCount == 0 && f->levelCounts[b->categorical] - 1 == f->parmCount) {
            b->form = 2;
            b->nominal = f->columns[b->categorical]->modelType == 2;
        }
        // One times the value is the value.
        if (b->form == 1 && b->nValues == 1) {
            d->copyParm[d->nCopies] = b->first;
            d->copyColumn[d->nCopies++] = b->values[0];
            d->nEffects--;
        }
    }
    for (int32_t p = 0; status == 0 && p < n; p++)
        if (covered[p] != 1) status = -1;
    MEMFree(&covered);
    if (status == 0 && d->nColumns > 0) {
        d->cells = MEMNewDoubles(d->nColumns * blockRows, PSTR("block cells"));
        if (!d->cells) status = -1;
    }
    if (status) designRowsFree(d);
    return status == 0;
}

static void designRowsRead(DesignRows *d, int32_t first, int32_t nRows) {
    FitModelInfo *m = d->model;
    d->first = first;
    d->count = nRows - first < blockRows ? nRows - first : blockRows;
    for (int32_t c = 0; c < m->columnCount; c++)
        if (d->blockOf[c] >= 0)
            smdVarValues(m->columns[c].table, m->columns[c].column, first, d->count,
                         d->cells + (size_t)d->blockOf[c] * blockRows);
}

// Row r (within the block read) as svFitLoad codes it: 1 usable, else 0.
static int32_t designRowsLoad(const DesignRows *d, int32_t r, double *x) {
    if (d->states && (d->states[r] & 0x0002)) return 0;
    const double *cells = d->cells + (r - d->first);
    for (int32_t q = 0; q < d->nNeeded; q++)
        if (numIsMissing(cells[(size_t)d->needed[q] * blockRows])) return 0;
    if (d->intercept) x[0] = 1;
    for (int32_t q = 0; q < d->nCopies; q++) x[d->copyParm[q]] = cells[(size_t)d->copyColumn[q] * blockRows];
    for (int32_t e = 0; e < d->nEffects; e++) {
        const BlockEffect *b = &d->effects[e];
        double *block = x + b->first;
        double product = 1;
        for (int32_t j = 0; j < b->nValues; j++) product *= cells[(size_t)b->values[j] * blockRows];
        if (b->form == 1) {
            block[0] = product;
            continue;
        }
        if (b->form == 2) {
            int32_t c = b->categorical, k = b->count;
            int32_t L = b->level[c] && r < b->levelRows[c] ? b->level[c][r] : -1;
            if (L < 0 || L >= b->effect->levelCounts[c]) return 0;
            // Effect coding: the last level is minus every other; cumulative for an ordinal column.
            if (b->nominal && L >= k) {
                double minus = -product;
                for (int32_t p = 0; p < k; p++) block[p] = minus;
            } else if (b->nominal) {
                for (int32_t p = 0; p < k; p++) block[p] = p == L ? product : 0;
            } else {
                for (int32_t p = 0; p < k; p++) block[p] = p < L ? product : 0;
            }
            continue;
        }
        const MdlEffect *f = b->effect;
        int16_t levels[mdlMaxColumns];
        for (int32_t j = 0; j < f->columnCount; j++) {
            levels[j] = 0;
            if (f->columns[j]->modelType == 0) continue;
            int32_t L = b->level[j] && r < b->levelRows[j] ? b->level[j][r] : -1;
            if (L < 0 || L >= f->levelCounts[j]) return 0;
            levels[j] = (int16_t)L;
        }
        for (int32_t p = 0; p < b->count; p++) block[p] = 0;
        if (fitCodeBlock(f, levels, product, x) < 0) return 0;
    }
    return 1;
}

// The rows of a pass: read a block at a time when the model allows, else row by row.
struct RowPass {
    DesignRows d;
    bool blocks;
    int32_t nRows;
};

// The block cells are the model's columns; other columns go row by row.
static void rowPassNew(RowPass *p, FitModelInfo *model, int32_t n, int32_t nRows, const StatVar *columns,
                       int32_t nColumns) {
    p->blocks = columns == model->columns && nColumns == model->columnCount && designRowsNew(&p->d, model, n);
    p->d.model = model;
    p->nRows = nRows;
}

static inline int32_t rowPassLoad(RowPass *p, int32_t r, double *x) {
    if (!p->blocks) return svFitLoad(p->d.model, x, r) > 0;
    if (r >= p->d.first + p->d.count) designRowsRead(&p->d, r, p->nRows);
    return designRowsLoad(&p->d, r, x);
}

static void rowPassFree(RowPass *p) {
    if (p->blocks) designRowsFree(&p->d);
}

struct FitRowReader {
    RowPass pass;
};

FitRowReader *fitRowReaderNew(FitModelInfo *model, int32_t n, int32_t nRows) {
    FitRowReader *p = (FitRowReader *)MEMNewClear((int32_t)sizeof(FitRowReader), PSTR("row reader"));
    if (!p) return nullptr;
    rowPassNew(&p->pass, model, n, nRows, model->columns, model->columnCount);
    p->pass.d.first = p->pass.d.count = 0;
    return p;
}

int32_t fitRowReaderLoad(FitRowReader *p, int32_t row, double *x) { return rowPassLoad(&p->pass, row, x); }

void fitRowReaderFree(FitRowReader **p) {
    if (!*p) return;
    rowPassFree(&(*p)->pass);
    MEMFreePtr(*p);
    *p = nullptr;
}

// The weighted means of the marked regressors and of the responses.
static int32_t centreOnMeans(RowPass *pass, FitRecord *fit, const double *weights, const int32_t *freqs,
                             int32_t nRows) {
    int32_t n = fit->nx + fit->ny, nMarked = 0;
    double *sum = MEMNewDoublesZero(n, PSTR("centre sums"));
    int32_t *marked = (int32_t *)MEMNew(n * (int32_t)sizeof(int32_t), PSTR("centre marks"));
    if (!sum || !marked) {
        MEMFree(&sum);
        MEMFree(&marked);
        return 1;
    }
    for (int32_t j = 1; j < n; j++)
        if (j >= fit->nx || fit->center[j] != 0) marked[nMarked++] = j;
    double total = 0;
    for (int32_t r = 0; r < nRows; r++) {
        int32_t f;
        if (!rowPassLoad(pass, r, fit->x)) continue;
        double w = rowWeight(weights, freqs, r, &f);
        if (!(w > 0)) continue;
        total += w;
        for (int32_t q = 0; q < nMarked; q++) sum[marked[q]] += w * fit->x[marked[q]];
    }
    MEMFree(&marked);
    for (int32_t j = 1; j < n; j++)
        fit->center[j] = (j >= fit->nx || fit->center[j] != 0) && total > 0 ? sum[j] / total : 0;
    fit->center[0] = 0;
    MEMFree(&sum);
    return 0;
}

// What the row update takes: finite values and a finite, nonzero weight.
static inline bool updatable(const double *x, int32_t n, double w) {
    bool missing = !std::isfinite(w);
    for (int32_t k = 0; k < n; k++) missing |= !std::isfinite(x[k]);
    return !missing && w != 0.0;
}

// The rows' crossproducts go in a block at a time, in row order; without
// room for a block, a row at a time. A block is summed a few rows at a time
// on its own, and each part is added to the totals with the rounding of the
// addition kept (Neumaier): a plain running sum of thousands of like
// squares loses a digit or two to the rounding of each addition.
enum : int32_t { partRows = 64 };

struct HeldRows {
    double *x, *w, *scaled;
    int32_t *list, count;
    double *part, *carry;  // one part's crossproducts, and the totals' lost roundings
};

static void heldFlush(HeldRows *h, int32_t n, double *cross) {
    int32_t size = symIndex(n, 0);
    for (int32_t at = 0; at < h->count; at += partRows) {
        int32_t rows = h->count - at < partRows ? h->count - at : partRows;
        memset(h->part, 0, sizeof(double) * (size_t)size);
        symRankKUpdate(h->x + (size_t)at * n, rows, n, h->w + at, h->part, h->scaled, h->list);
        for (int32_t k = 0; k < size; k++) {
            double a = cross[k], b = h->part[k], t = a + b;
            h->carry[k] += std::fabs(a) >= std::fabs(b) ? (a - t) + b : (b - t) + a;
            cross[k] = t;
        }
    }
    h->count = 0;
}

// The rows taken in; `tooLarge` counts the weighted rows left out because a
// term of theirs overflowed, and `largest` (when given) keeps each column's
// largest value taken in.
static int32_t collectRows(RowPass *pass, int32_t nColumns, StatVar *columns, FitRecord *fit, const double *weights,
                           const int32_t *freqs, int32_t nTableRows, double *sums, int32_t *tooLarge,
                           double *largest) {
    int32_t n = fit->nx + fit->ny;
    HeldRows held = {MEMNewDoubles(blockRows * n, PSTR("held rows")),
                     MEMNewDoubles(blockRows, PSTR("held weights")),
                     MEMNewDoubles(blockRows * n, PSTR("held scaled")),
                     (int32_t *)MEMNew(blockRows * (int32_t)sizeof(int32_t), PSTR("held list")),
                     0,
                     MEMNewDoubles(symIndex(n, 0), PSTR("held part")),
                     MEMNewDoublesZero(symIndex(n, 0), PSTR("held carry"))};
    bool hold = held.x && held.w && held.scaled && held.list && held.part && held.carry;
    int32_t rows = 0;
    for (int32_t r = 0; r < nTableRows; r++) {
        // Often enough to answer at once, seldom enough to cost nothing.
        if (r % blockRows == 0 && hostEscPressed()) {
            rows = -1;
            break;
        }
        if (!rowPassLoad(pass, r, fit->x)) continue;
        int32_t f;
        double w = rowWeight(weights, freqs, r, &f);
        if (!(w > 0)) continue;
        if (fit->center)
            for (int32_t j = 0; j < n; j++) fit->x[j] -= fit->center[j];
        if (!updatable(fit->x, n, w)) {
            if (std::isfinite(w)) ++*tooLarge;
            continue;
        }
        if (largest)
            for (int32_t j = 0; j < n; j++) largest[j] = std::fmax(largest[j], std::fabs(fit->x[j]));
        if (hold) {
            memcpy(held.x + (size_t)held.count * n, fit->x, sizeof(double) * (size_t)n);
            held.w[held.count++] = w;
            if (held.count == blockRows) heldFlush(&held, n, fit->cross);
        } else if (symRank1Update(fit->x, n, w, fit->cross) <= 0) {
            continue;
        }
        rows += f;
        if (sums && pass->blocks) {
            const double *cells = pass->d.cells + (r - pass->d.first);
            for (int32_t i = 0; i < nColumns; i++)
                if (pass->d.blockOf[i] >= 0) sums[i] += w * cells[(size_t)pass->d.blockOf[i] * blockRows];
        } else if (sums) {
            for (int32_t i = 0; i < nColumns; i++)
                if (columns[i].modelType == 0) sums[i] += w * fitCellValue(&columns[i], r);
        }
    }
    if (hold && rows >= 0) {
        heldFlush(&held, n, fit->cross);
        for (int32_t k = 0; k < symIndex(n, 0); k++) fit->cross[k] += held.carry[k];
    }
    MEMFree(&held.part);
    MEMFree(&held.carry);
    MEMFree(&held.x);
    MEMFree(&held.w);
    MEMFree(&held.scaled);
    MEMFree(&held.list);
    return rows;
}

// A regressor whose sum of squares overflowed, or a column whose sum of
// squares underflowed to nothing although it holds values, would be
// aliased or zeroed without cause: 1 too large, 2 too small, else 0. (A
// response's sums that overflow only leave them missing.)
static int32_t sumsLost(const FitRecord *fit, const double *largest) {
    int32_t n = fit->nx + fit->ny;
    for (int32_t j = 1; j < n; j++) {
        double d = fit->cross[symIndex(j, j)];
        if (j < fit->nx && !std::isfinite(d)) return 1;
        if (d < 2.2250738585072014e-308 && largest[j] > 0) return 2;
    }
    return 0;
}

int32_t fitCollectCross(FitModelInfo *model, int32_t nColumns, StatVar *columns, FitRecord *fit,
                        const double *weights, const int32_t *freqs, int32_t nTableRows) {
    sbSetText(PSTR("Fit: Collecting"));
    int32_t n = fit->nx + fit->ny;
    memset(fit->cross, 0, sizeof(double) * (size_t)symIndex(n, 0));
    fit->x[0] = 1;
    RowPass pass;
    rowPassNew(&pass, model, n, nTableRows, columns, nColumns);
    if (fit->center && centreOnMeans(&pass, fit, weights, freqs, nTableRows)) {
        rowPassFree(&pass);
        return 1;
    }
    double *sums = model->columnMeans;
    if (sums)
        for (int32_t i = 0; i < nColumns; i++) sums[i] = 0;
    pass.d.first = pass.d.count = 0;
    int32_t tooLarge = 0;
    double *largest = MEMNewDoublesZero(n, PSTR("largest values"));
    int32_t rows = collectRows(&pass, nColumns, columns, fit, weights, freqs, nTableRows, sums, &tooLarge, largest);
    rowPassFree(&pass);
    int32_t lost = largest && rows > 0 ? sumsLost(fit, largest) : 0;
    MEMFree(&largest);
    if (rows < 0) return 2;
    if (lost) {
        // 3: refused with its reason, no further message.
        alertMessageIndString(fitMsgList, lost == 1 ? fitMsgTooLarge : fitMsgTooSmall);
        return 3;
    }
    fit->nRows = rows;
    double s = fit->cross[0];
    if (s > 0) {
        if (sums)
            for (int32_t i = 0; i < nColumns; i++) sums[i] /= s;
        return 0;
    }
    alertMessageIndString(fitMsgList, tooLarge > 0 ? fitMsgTooLarge : fitMsgNoWeight);
    return tooLarge > 0 ? 3 : 2;
}
