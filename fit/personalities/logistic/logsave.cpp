// The logistic fits' saves: the fitted model written into the table as
// live formula columns (linear predictors, level probabilities and the most
// likely level), and for an ordinal fit of a numeric response the expected
// response or three quantiles as plain values.
#include <cmath>
#include <cstring>

#include "fit/core/fitlocal.h"
#include "fit/personalities/logistic/logistic.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Writes a logistic fit back into its data table. The formula saves build a chain of columns in
// which each refers to earlier ones: linear predictors first, then probabilities, then the most
// likely level found from their maximum. The order of creation therefore matters, since a column
// must exist before it can be referred to. The plain value save evaluates the probabilities
// itself, row by row, and stores numbers that do not depend on formulas. Failure to make a column
// ends a save with 1, and 2 means the request does not suit this response.
enum : int32_t { logSaveMaxLevels = 50 };

static StatVar *responseOf(FitModelInfo *m) { return m->effects[m->xEffectCount].columns[0]; }

// Coded columns and columns without stored level values count as text, even if their type is
// numeric.
static bool numericLevels(const StatVar *v) {
    return v->column && smdVarType(v->column) == smdNumeric && !smdVarIsCoded(v->column) && v->levelValues;
}

ExprNodes logLevelLiteral(StatVar *v, int32_t level) {
    if (numericLevels(v)) return exprMakeNumber(((const double *)v->levelValues)[level]);
    Str255 text;
    statVarLevelText(v, level, text);
    return exprMakeString(text);
}

// Copying stops at 30 characters so that the closing bracket still fits in 31. After "Prob[" there
// is room for 25 characters of the level text.
static void bracketName(const unsigned char *prefix, StatVar *y, int32_t level, unsigned char *out) {
    Str255 text;
    statVarLevelText(y, level, text);
    pstrCopy(prefix, out);
    for (int32_t i = 1; i <= text[0] && out[0] < 30; i++) out[++out[0]] = text[i];
    pstrAppend(out, PSTR("]"));
}

// ---- formula columns

// A new numeric column at the end of the table, announced, with a formula
// record; null when either cannot be made.
static SmdVar *formulaColumn(SmdTable *t, const unsigned char *name, ExprNodes f) {
    // Takes over the formula in every case. A null formula yields null, so callers can pass a
    // freshly built expression without testing it.
    if (!f) return nullptr;
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (!v) {
        exprNodesDispose(f);
        return nullptr;
    }
    smdAddVar(t, v, -1);
    smdVarChanged(t, v, 0, smdGetRowCount(t));
    ExprRecord *rec = exprNew(t, v);
    if (!rec) {
        exprNodesDispose(f);
        return nullptr;
    }
    exprSetColumnFormula(rec, f);
    return v;
}

// ---- probabilities and the most likely level ------------------------------------------

static SmdVar *mostLikely(FitModelInfo *m, SmdVar *const *prob, int32_t k) {
    StatVar *y = responseOf(m);
    SmdTable *t = m->table;
    bool numeric = smdVarType(y->column) == smdNumeric;
    Str255 name;
    pstrCopy(PSTR("MostLikely "), name);
    // The prefix takes 11 of the 31 characters, which leaves 20 for the response name.
    for (int32_t i = 1; i <= y->name[0] && name[0] < 31; i++) name[++name[0]] = y->name[i];
    ExprNodes none = numeric ? exprMakeMissing() : exprMakeString(PSTR(""));
    // The first pair maps a missing maximum to an empty result, so rows without probabilities get
    // no level.
    ExprNodes cases = exprNodesJoin(exprMakeMissing(), none), args = nullptr;
    for (int32_t j = 0; j < k; j++) {
        ExprNodes ref = exprMakeColumnRef(prob[j]);
        args = args ? exprNodesJoin(args, ref) : ref;
        // A second reference is made because the first is already linked into args.
        cases = exprNodesJoin(cases, exprNodesJoin(exprMakeColumnRef(prob[j]), logLevelLiteral(y, j)));
    }
    // The last entry stands alone, without a value to match, as the result when no pair applies.
    cases = exprNodesJoin(cases, numeric ? exprMakeMissing() : exprMakeString(PSTR("")));
    ExprNodes f = exprMakeMatch(exprMakeMax(args), cases);
    if (!f) return nullptr;
    // A numeric column's cells are doubles whatever width its entries show.
    SmdVar *v = smdVarNew(t, name, numeric ? 8 : smdVarEntryWidth(y->column), smdVarType(y->column), 2, 0);
    if (!v) {
        exprNodesDispose(f);
        return nullptr;
    }
    smdAddVar(t, v, -1);
    smdVarChanged(t, v, 0, smdGetRowCount(t));
    ExprRecord *rec = exprNew(t, v);
    if (!rec) {
        exprNodesDispose(f);
        return nullptr;
    }
    exprSetColumnFormula(rec, f);
    return v;
}

static ExprNodes expOf(SmdVar *v) { return exprMakePow(exprMakeE(), exprMakeColumnRef(v)); }

// The last level is the baseline: its probability is 1 / (1 + s), where s sums exp(Lin) over the
// others, and each other one is exp(Lin) times that. With Lin values of 0 and ln 2, s = 3 and the
// probabilities are 0.25, 0.5 and, for the last level, 0.25.
int32_t nomSaveFormulas(FitModelInfo *m, FITN *f) {
    int32_t k = f->levelCount, p = f->xCount;
    // This limit also guards the fixed column arrays, so it has to come before any of them is
    // filled.
    if (k > logSaveMaxLevels) return 2;
    StatVar *y = responseOf(m);
    SmdVar *cols[2 * logSaveMaxLevels];
    SmdVar **lin = cols, **prob = cols + logSaveMaxLevels;
    Str255 name;
    for (int32_t j = 0; j < k - 1; j++) {
        bracketName(PSTR("Lin["), y, j, name);
        // The estimates lie in blocks of p for each level, so level j starts at j * p.
        if (fitSaveFormula(m, nullptr, name, f->fit.summary.est + j * p, 0, &lin[j]) != 0) return 1;
    }
    // The last level's column first: the others refer to it.
    ExprNodes s = nullptr;
    // The sum starts from its first term. It is never empty, because nomFitRun turns away
    // responses with fewer than two levels.
    for (int32_t j = 0; j < k - 1; j++) s = s ? exprMakeAdd(s, expOf(lin[j])) : expOf(lin[j]);
    bracketName(PSTR("Prob["), y, k - 1, name);
    prob[k - 1] = formulaColumn(m->table, name, exprMakeDiv(exprMakeNumber(1), exprMakeAdd(exprMakeNumber(1), s)));
    if (!prob[k - 1]) return 1;
    for (int32_t j = 0; j < k - 1; j++) {
        bracketName(PSTR("Prob["), y, j, name);
        prob[j] = formulaColumn(m->table, name, exprMakeMul(expOf(lin[j]), exprMakeColumnRef(prob[k - 1])));
        if (!prob[j]) return 1;
    }
    return mostLikely(m, prob, k) ? 0 : 1;
}

// Level j has the cumulative probability 1 / (1 + exp(-est[j] - Linear)). With intercepts 0 and ln
// 3 and Linear = 0, these are 0.5 and 0.75, and the differences give level probabilities of 0.5,
// 0.25 and 0.25.
int32_t ordSaveFormulas(FitModelInfo *m, FITO *o) {
    FITN *f = &o->n;
    int32_t k = f->levelCount;
    if (k > logSaveMaxLevels) return 2;
    StatVar *y = responseOf(m);
    const double *est = f->fit.summary.est;
    SmdVar *linear = nullptr, *cum[logSaveMaxLevels], *prob[logSaveMaxLevels];
    // The slopes start after the k - 1 intercepts, and all levels share this one linear column.
    if (fitSaveFormula(m, nullptr, PSTR("Linear"), est + (k - 1), 1, &linear) != 0) return 1;
    Str255 name;
    for (int32_t j = 0; j < k - 1; j++) {
        bracketName(PSTR("Cum["), y, j, name);
        ExprNodes e = exprMakePow(exprMakeE(), exprMakeSub(exprMakeNumber(-est[j]), exprMakeColumnRef(linear)));
        cum[j] = formulaColumn(m->table, name, exprMakeDiv(exprMakeNumber(1), exprMakeAdd(exprMakeNumber(1), e)));
        if (!cum[j]) return 1;
    }
    for (int32_t j = 0; j < k; j++) {
        // Only k - 1 cumulative columns exist. The first level is the first of them, and the last
        // level is what remains up to 1.
        ExprNodes e = j == 0       ? exprMakeColumnRef(cum[0])
                      : j < k - 1 ? exprMakeSub(exprMakeColumnRef(cum[j]), exprMakeColumnRef(cum[j - 1]))
                                  : exprMakeSub(exprMakeNumber(1), exprMakeColumnRef(cum[k - 2]));
        bracketName(PSTR("Prob["), y, j, name);
        if (!(prob[j] = formulaColumn(m->table, name, e))) return 1;
    }
    return mostLikely(m, prob, k) ? 0 : 1;
}

// ---- plain values -----------------------------------------------------------------------

static SmdVar *valueColumn(SmdTable *t, const unsigned char *name) {
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (v) smdAddVar(t, v, -1);
    return v;
}

// The values are computed per row of the fit and saved each on its own
// row of the table as it is now.
int32_t ordSaveValues(FitReport *r, int16_t item) {
    FitModelInfo *m = &r->run.model;
    FITO *o = (FITO *)r->personality;
    if (!o) return 1;
    FITN *f = &o->n;
    StatVar *y = responseOf(m);
    sbSetText(PSTR("Saving"));
    if (!numericLevels(y)) return 2;
    if (!fitRowsFollow(m)) return 0;
    int32_t k = f->levelCount, q = f->xCount, rows = r->run.rowCount;
    const double *values = (const double *)y->levelValues;
    static const unsigned char *const kQuantileNames[3] = {PSTR("OrdQ.05"), PSTR("OrdQ.50"), PSTR("OrdQ.95")};
    static const double kQuantiles[3] = {0.05, 0.5, 0.95};
    int32_t made = item == 2 ? 3 : 1;
    // Starts out as missing, so rows that do not load keep missing values. Column c occupies the
    // run of entries from c * rows on.
    double *out = MEMNewDoublesMissing(3 * (rows > 0 ? rows : 1), PSTR("ordsaved"));
    double *x = MEMNewDoublesZero(m->xParmCount + k + q + 1, PSTR("ordx"));
    double *pi = MEMNewDoublesZero(k, PSTR("ordpi"));
    if (!out || !x || !pi) {
        MEMFreeList(&out, &x, &pi, nullptr);
        return 1;
    }
    double trace = 0;
    for (int32_t row = 0; row < rows; row++) {
        if (svFitLoad(m, x, row) <= 0) continue;
        ordProbabilities(k, q, f->fit.summary.est, o->expalf, x, pi, nullptr, nullptr);
        if (item == 2) {
            for (int32_t c = 0; c < 3; c++) {
                // The quantile is the first level at which the running sum exceeds the target.
                // With probabilities 0.1, 0.3 and 0.6, the sums 0.1, 0.4 and 1.0 give levels 1, 3
                // and 3 for 0.05, 0.5 and 0.95. The last level is preset in case rounding keeps
                // the sum from exceeding the target.
                double cum = 0, value = values[k - 1];
                for (int32_t l = 0; l < k; l++)
                    if ((cum += pi[l]) > kQuantiles[c]) {
                        value = values[l];
                        break;
                    }
                out[c * rows + row] = value;
            }
            continue;
        }
        // The mean of the level values weighted by probability: values 1, 2 and 3 with 0.1, 0.3
        // and 0.6 give 2.5.
        double expected = 0;
        for (int32_t l = 0; l < k; l++) expected += pi[l] * values[l];
        out[row] = expected;
        // The trace adds the probability fitted to the level actually observed. A row without a
        // valid level still gets its expected value but adds nothing here.
        int32_t level = y->rowLevel ? y->rowLevel[row] : -1;
        if (level >= 0 && level < k) trace += pi[level];
    }
    MEMFreeList(&x, &pi, nullptr);
    for (int32_t c = 0; c < made; c++) {
        SmdVar *v = valueColumn(m->table, item == 2 ? kQuantileNames[c] : PSTR("Ord Expected"));
        // Either failure frees the one buffer still held, since x and pi are already gone.
        if (!v || fitSaveRunValues(m, v, out + c * rows)) {
            MEMFree(&out);
            return 1;
        }
    }
    MEMFree(&out);
    Str255 text;
    numFormatDouble(text, trace, 14, 99);
    pstrTrim(text);
    alertNoteText(PSTR("Trace of Predictor Matrix is "), text, PSTR(""), PSTR(""));
    return 0;
}
