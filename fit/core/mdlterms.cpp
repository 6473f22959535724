// Model terms and parameters: how an effect's columns become cells and
// parameters (effect coding for nominal columns, cumulative coding for
// ordinal ones, the value for continuous ones, products across crossed
// columns with the last varying fastest, a block per nesting cell), and
// the coding of one design vector from column values or settings.
#include <cstring>

#include "fit/core/fitlocal.h"
#include "table/rowmap.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"

static bool isCategorical(const StatVar *v) { return v && v->modelType != 0; }

int32_t mdlOdometerNext(int32_t n, int16_t *digits, const int16_t *limits) {
    for (int32_t p = n - 1; p >= 0; p--) {
        if (++digits[p] < limits[p]) return p;
        digits[p] = 0;
    }
    return -1;
}

int32_t mdlNestCell(const MdlEffect *e, const int16_t *levels) {
    int32_t cell = 0;
    for (int32_t j = 0; j < e->nestCount; j++) cell = cell * e->levelCounts[j] + levels[j];
    return cell;
}

// The presence entries of crossed column j in nesting cell c.
static int16_t *presence(const MdlEffect *e, int32_t j, int32_t c) {
    return e->nestMark[j] ? e->nestMark[j] + (int64_t)c * (e->levelCounts[j] + 3) : nullptr;
}

static bool cellAccepted(MdlEffect *e, const int16_t *levels, int32_t parameterMode) {
    if (e->nestCount == 0) {
        if (!parameterMode) return true;
        for (int32_t j = 0; j < e->columnCount; j++) {
            const StatVar *v = e->columns[j];
            if (v->modelType == 2 && levels[j] >= e->levelCounts[j] - 1) return false;
            if (v->modelType == 1 && levels[j] == 0) return false;
        }
        return true;
    }
    int32_t c = mdlNestCell(e, levels);
    for (int32_t j = e->nestCount; j < e->columnCount; j++) {
        const int16_t *p = presence(e, j, c);
        if (!p) continue;
        if (!p[3 + levels[j]]) return false;
        if (parameterMode && e->columns[j]->modelType == 2 && levels[j] == p[0]) return false;
        if (parameterMode && e->columns[j]->modelType == 1 && levels[j] == p[1]) return false;
    }
    return true;
}

int32_t mdlNextCell(MdlEffect *e, int16_t *levels, int32_t parameterMode) {
    int32_t lowest;
    if (levels[0] < 0) {
        for (int32_t j = 0; j < e->columnCount; j++) levels[j] = 0;
        if (cellAccepted(e, levels, parameterMode)) return 0;
        lowest = 0;
    } else {
        lowest = e->columnCount;
    }
    for (;;) {
        int32_t p = mdlOdometerNext(e->columnCount, levels, e->levelCounts);
        if (p < 0) return -1;
        if (p < lowest) lowest = p;
        if (cellAccepted(e, levels, parameterMode)) return lowest;
    }
}

int32_t mdlCellReindex(const MdlEffect *e, int32_t cell, int16_t *levels, int16_t *counts) {
    int32_t result = 0;
    for (int32_t j = 0; j < e->columnCount; j++) {
        counts[j] = e->levelCounts[j];
        const int16_t *p = j >= e->nestCount ? presence(e, j, cell) : nullptr;
        if (!p) continue;
        counts[j] = p[2];
        if (!p[3 + levels[j]]) result = -1;
        int16_t below = 0;
        for (int32_t l = 0; l < levels[j]; l++) below += p[3 + l] ? 1 : 0;
        levels[j] = below;
    }
    return result;
}

int32_t mdlLastLevel(int32_t position, const MdlEffect *e, const int16_t *levels) {
    if (position < e->nestCount) return e->levelCounts[position];
    const int16_t *p = presence(e, position, mdlNestCell(e, levels));
    return p ? p[0] : e->levelCounts[position] - 1;
}

void mdlCountParms(MdlEffect *e) {
    int32_t cells = 0, parms = 0;
    for (int32_t c = 0; c < e->nestCells; c++) {
        int32_t cellProduct = 1, parmProduct = 1;
        for (int32_t j = e->nestCount; j < e->columnCount; j++) {
            if (!isCategorical(e->columns[j])) continue;
            const int16_t *p = presence(e, j, c);
            int32_t L = p ? p[2] : e->levelCounts[j];
            cellProduct *= L;
            parmProduct *= L > 0 ? L - 1 : 0;
        }
        cells += cellProduct;
        parms += parmProduct;
        if (e->nestParm) e->nestParm[c + 1] = (int16_t)(e->nestParm[c] + parmProduct);
    }
    e->cellCount = cells;
    e->parmCount = parms;
}

int32_t mdlNestTables(MdlEffect *e, const int32_t *rowList, int32_t rowListCount) {
    e->nestCells = 1;
    for (int32_t j = 0; j < e->columnCount; j++) e->levelCounts[j] = (int16_t)(e->columns[j]->levelCount > 0 ? e->columns[j]->levelCount : 1);
    for (int32_t j = 0; j < e->nestCount; j++) e->nestCells *= e->levelCounts[j];
    if (e->nestCount == 0) return 0;
    e->nestParm = (int16_t *)MEMNewClear((e->nestCells + 1) * (int32_t)sizeof(int16_t), PSTR("nestParm"));
    if (!e->nestParm) return 1;
    for (int32_t j = e->nestCount; j < e->columnCount; j++) {
        if (!isCategorical(e->columns[j])) continue;
        int32_t width = e->levelCounts[j] + 3;
        e->nestMark[j] = (int16_t *)MEMNewClear(e->nestCells * width * (int32_t)sizeof(int16_t), PSTR("nestMark"));
        if (!e->nestMark[j]) return 1;
        for (int32_t c = 0; c < e->nestCells; c++) e->nestMark[j][c * width] = -1, e->nestMark[j][c * width + 1] = 32767;
    }
    int16_t levels[mdlMaxColumns];
    for (int32_t i = 0; i < rowListCount; i++) {
        int32_t row = rowList ? (rowList[i] < 0 ? -rowList[i] : rowList[i]) - 1 : i;
        bool skip = false;
        for (int32_t j = 0; j < e->columnCount; j++) {
            const StatVar *v = e->columns[j];
            levels[j] = isCategorical(v) ? (int16_t)(v->rowLevel ? v->rowLevel[row] : -1) : 0;
            if (levels[j] < 0) skip = true;
        }
        if (skip) continue;
        int32_t c = mdlNestCell(e, levels);
        for (int32_t j = e->nestCount; j < e->columnCount; j++) {
            int16_t *p = presence(e, j, c);
            if (!p) continue;
            if (levels[j] > p[0]) p[0] = levels[j];
            if (levels[j] < p[1]) p[1] = levels[j];
            if (!p[3 + levels[j]]) p[3 + levels[j]] = 1, p[2]++;
        }
    }
    return 0;
}

int32_t mdlEffectLayout(MdlEffect *e, FitModelInfo *model) {
    switch (e->kind) {
        case 0:
        case 2:
            e->parmCount = 1;
            e->cellCount = 1;
            return 0;
        case 1:
        case 3:
            if (e->nestCells < 1) {
                e->nestCells = 1;
                for (int32_t j = 0; j < e->columnCount; j++)
                    e->levelCounts[j] = (int16_t)(e->columns[j]->levelCount > 0 ? e->columns[j]->levelCount : 1);
            }
            mdlCountParms(e);
            return mdlLevelNames(e, model);
        default:
            return 0;
    }
}

static void appendMax(unsigned char *out, const unsigned char *s, int32_t each, int32_t whole) {
    int32_t n = s[0] < each ? s[0] : each;
    if (out[0] + n > whole) n = whole - out[0];
    if (n <= 0) return;
    memcpy(out + 1 + out[0], s + 1, (size_t)n);
    out[0] = (unsigned char)(out[0] + n);
}

void mdlEffectNameText(const MdlEffect *e, unsigned char *out) {
    out[0] = 0;
    for (int32_t j = e->nestCount; j < e->columnCount; j++) {
        if (j > e->nestCount) appendMax(out, PSTR("*"), 1, 80);
        appendMax(out, e->columns[j]->name, 15, 80);
    }
    if (e->nestCount == 0) return;
    appendMax(out, PSTR("["), 1, 80);
    for (int32_t j = 0; j < e->nestCount; j++) {
        if (j) appendMax(out, PSTR(","), 1, 80);
        appendMax(out, e->columns[j]->name, 15, 80);
    }
    appendMax(out, PSTR("]"), 1, 80);
}

unsigned char *fitNamesAdd(FitModelInfo *model, const unsigned char *text) {
    if (model && !model->names) model->names = strPackNew(256, 2);
    unsigned char *slot = strPackNext(model ? model->names : nullptr);
    if (model && model->names) memcpy(slot, text, (size_t)text[0] + 1);
    return slot;
}

int32_t mdlEffectName(MdlEffect *e, FitModelInfo *model) {
    Str255 text;
    if (e->kind == 0) pstrCopy(fitLabelIntercept, text);
    else mdlEffectNameText(e, text);
    if (e->suffix) appendMax(text, e->suffix, 255, 255);
    e->name = fitNamesAdd(model, text);
    return 0;
}

int32_t mdlLevelNames(MdlEffect *e, FitModelInfo *) {
    MEMFree(&e->levelNames);
    MEMFree(&e->levelText);
    if (e->cellCount < 1) return 0;
    e->levelNames = (unsigned char **)MEMNewClear(e->cellCount * (int32_t)sizeof(unsigned char *), PSTR("levnamep"));
    e->levelText = (unsigned char *)MEMNewClear(e->cellCount * 24, PSTR("levnames"));
    if (!e->levelNames || !e->levelText) return 1;
    int16_t levels[mdlMaxColumns] = {-1};
    int32_t c = 0;
    while (mdlNextCell(e, levels, 0) >= 0) {
        if (c >= e->cellCount) {
            alertBug(PSTR("More level cells were named than the effect has."));
            break;
        }
        unsigned char *out = e->levelText + c * 24;
        if (e->nestCount) {
            appendMax(out, PSTR("["), 1, 23);
            for (int32_t j = 0; j < e->nestCount; j++) {
                Str255 t;
                statVarLevelText(e->columns[j], levels[j], t);
                if (j) appendMax(out, PSTR(","), 1, 23);
                appendMax(out, t, 16, 23);
            }
            appendMax(out, PSTR("]"), 1, 23);
        }
        bool first = true;
        for (int32_t j = e->nestCount; j < e->columnCount; j++) {
            if (!isCategorical(e->columns[j])) continue;
            Str255 t;
            statVarLevelText(e->columns[j], levels[j], t);
            if (!first) appendMax(out, PSTR(","), 1, 23);
            appendMax(out, t, 16, 23);
            first = false;
        }
        e->levelNames[c++] = out;
    }
    return 0;
}

static void levelPart(StatVar *v, int32_t level, unsigned char *out) {
    Str255 t;
    statVarLevelText(v, level, t);
    if (t[0] > 16) t[0] = 16;
    pstrTrim(t);
    appendMax(out, t, 7, 70);
}

int32_t mdlEffectParmNames(MdlEffect *e, unsigned char **names, FitModelInfo *model) {
    if (e->kind == 0 || e->kind == 2) {
        for (int32_t p = 0; p < e->parmCount; p++) names[e->firstParm + p] = e->name;
        return 0;
    }
    int16_t levels[mdlMaxColumns] = {-1};
    int32_t p = 0;
    while (p < e->parmCount && mdlNextCell(e, levels, 1) >= 0) {
        Str255 text;
        text[0] = 0;
        for (int32_t j = 0; j < e->columnCount; j++) {
            StatVar *v = e->columns[j];
            if (j > 0) appendMax(text, j <= e->nestCount ? PSTR(":") : PSTR("*"), 1, 70);
            appendMax(text, v->name, 8, 70);
            if (!isCategorical(v)) continue;
            appendMax(text, PSTR("["), 1, 70);
            levelPart(v, levels[j], text);
            if (j >= e->nestCount && v->modelType == 2) {
                appendMax(text, PSTR("-"), 1, 70);
                levelPart(v, mdlLastLevel(j, e, levels), text);
            }
            appendMax(text, PSTR("]"), 1, 70);
        }
        names[e->firstParm + p++] = fitNamesAdd(model, text);
    }
    for (; p < e->parmCount; p++) names[e->firstParm + p] = e->name;
    return 0;
}

int32_t mdlEffectRelation(const MdlEffect *a, const MdlEffect *b) {
    auto inside = [](const MdlEffect *x, const MdlEffect *y) {
        for (int32_t i = 0; i < x->columnCount; i++) {
            bool found = false;
            for (int32_t j = 0; j < y->columnCount && !found; j++) found = x->columns[i] == y->columns[j];
            if (!found) return false;
        }
        return true;
    };
    bool aInB = inside(a, b), bInA = inside(b, a);
    if (aInB && bInA) return 4;
    if (aInB) return 3;
    if (bInA) return 2;
    for (int32_t i = 0; i < a->columnCount; i++)
        for (int32_t j = 0; j < b->columnCount; j++)
            if (a->columns[i] == b->columns[j]) return 1;
    return 0;
}

// Marks the parameters that the accumulation centres on their weighted
// means (the effects with a continuous column); fitCollectCross replaces
// each mark by the mean. Centring on the range would only shift the
// intercept and leave the crossproducts effectively raw.
int32_t mdlCenter(int32_t xEffectCount, int32_t length, const MdlEffect *effects, double **slot) {
    if (!*slot) *slot = MEMNewDoublesZero(length, PSTR("center"));
    if (!*slot) return 1;
    double *c = *slot;
    for (int32_t i = 0; i < length; i++) c[i] = 0;
    for (int32_t e = 0; e < xEffectCount; e++) {
        const MdlEffect *f = &effects[e];
        if ((f->kind != 2 && f->kind != 3) || f->parmCount < 1) continue;
        bool continuous = false;
        for (int32_t j = 0; j < f->columnCount; j++) continuous = continuous || !isCategorical(f->columns[j]);
        if (!continuous) continue;
        for (int32_t p = 0; p < f->parmCount && f->firstParm + p < length; p++) c[f->firstParm + p] = 1;
    }
    return 0;
}

// Where a design vector's column values and levels come from.
struct CodeSource {
    FitModelInfo *model;
    int32_t row;             // a row of the run, or -1
    int32_t cellRow;         // where that row's cells are in the table now
    const double *values;    // settings by column index
    const int16_t *levels;
};

static bool sourceValue(const CodeSource *s, StatVar *v, double *out) {
    const FitModelInfo *m = s->model;
    const double *kept = m->values && v >= m->columns && v < m->columns + m->columnCount ? m->values[v - m->columns] : nullptr;
    if (s->row < 0) *out = s->values[v - m->columns];
    else if (kept && s->row < m->rowCount) *out = kept[s->row];
    else *out = s->cellRow >= 0 ? fitCellValue(v, s->cellRow) : numMissingValue();
    return !numIsMissing(*out);
}

static int32_t sourceLevel(const CodeSource *s, StatVar *v) {
    if (s->row < 0) return s->levels[v - s->model->columns];
    return v->rowLevel && s->row < v->rowCount ? v->rowLevel[s->row] : -1;
}

int32_t fitCodeBlock(const MdlEffect *e, const int16_t *given, double product, double *x) {
    if (e->parmCount < 1) return 1;
    double *block = x + e->firstParm;
    int16_t levels[mdlMaxColumns], counts[mdlMaxColumns];
    for (int32_t j = 0; j < e->columnCount; j++) levels[j] = given[j];
    if (e->nestCount) {
        int32_t cell = mdlNestCell(e, levels);
        if (!e->nestParm || cell >= e->nestCells) return -1;
        block += e->nestParm[cell];
        if (e->nestParm[cell + 1] == e->nestParm[cell]) return 1;
        if (mdlCellReindex(e, cell, levels, counts) < 0) return -1;
    } else {
        for (int32_t j = 0; j < e->columnCount; j++) counts[j] = e->levelCounts[j];
    }
    block[0] = product;
    int32_t stride = 1;
    for (int32_t j = e->columnCount - 1; j >= e->nestCount; j--) {
        StatVar *v = e->columns[j];
        if (!isCategorical(v)) continue;
        int32_t k = counts[j] - 1, L = levels[j];
        if (v->modelType == 2) {
            if (L >= k) {
                for (int32_t i = 0; i < stride; i++) block[i] = -block[i];
                for (int32_t p = 1; p < k; p++) memcpy(block + p * stride, block, sizeof(double) * (size_t)stride);
            } else if (L > 0) {
                memcpy(block + L * stride, block, sizeof(double) * (size_t)stride);
                for (int32_t i = 0; i < stride; i++) block[i] = 0;
            }
        } else if (L >= 1) {
            for (int32_t p = 1; p < L; p++) memcpy(block + p * stride, block, sizeof(double) * (size_t)stride);
        } else {
            for (int32_t i = 0; i < stride; i++) block[i] = 0;
        }
        stride *= k;
    }
    return 1;
}


// Codes one effect's block; 1 usable, 0 a missing Y value, -1 unusable.
static int32_t codeEffect(const CodeSource *s, MdlEffect *e, bool isY, double *x) {
    if (e->kind == 0) {
        x[0] = 1;
        return 1;
    }
    if (e->kind < 0 || e->kind > 3) {
        alertBug(PSTR("An effect of unknown kind was coded."));
        return -1;
    }
    if (e->parmCount < 1) return 1;
    for (int32_t p = 0; p < e->parmCount; p++) x[e->firstParm + p] = 0;
    double product = 1;
    int16_t levels[mdlMaxColumns];
    int32_t result = 1;
    for (int32_t j = 0; j < e->columnCount; j++) {
        StatVar *v = e->columns[j];
        if (!isCategorical(v)) {
            double value;
            levels[j] = 0;
            if (!sourceValue(s, v, &value)) {
                if (!isY) return -1;
                result = 0;
                value = 0;
            }
            product *= value;
        } else {
            int32_t l = sourceLevel(s, v);
            if (l < 0 || l >= e->levelCounts[j]) return -1;
            levels[j] = (int16_t)l;
        }
    }
    int32_t coded = fitCodeBlock(e, levels, product, x);
    return coded < 0 ? -1 : result;
}

int32_t fitCodeDesign(FitModelInfo *model, double *x, int32_t row, const double *values, const int16_t *levels) {
    // The levels were coded per row of the run and its values kept; a
    // column without kept values is read where the row is now.
    int32_t cellRow = row;
    if (row >= 0 && model->rowMap && !smdRowMapSame(model->rowMap)) cellRow = smdRowMapCurrent(model->rowMap, row);
    CodeSource s = {model, row, cellRow, values, levels};
    int32_t result = 1;
    for (int32_t e = 0; e < model->loadCount && e < model->effectCount; e++) {
        int32_t r = codeEffect(&s, &model->effects[e], e >= model->xEffectCount, x);
        if (r < 0) return -1;
        if (r == 0) result = 0;
    }
    return result;
}

int32_t mdlDesignAtSettings(FitModelInfo *model, double *x, const double *values, const int16_t *levels) {
    for (int32_t e = 0; e < model->loadCount && e < model->effectCount; e++)
        for (int32_t j = 0; j < model->effects[e].columnCount; j++)
            if (!model->columns || model->effects[e].columns[j] < model->columns ||
                model->effects[e].columns[j] >= model->columns + model->columnCount) {
                alertBug(PSTR("Term not found in termlist"));
                return -1;
            }
    return fitCodeDesign(model, x, -1, values, levels);
}

void mdlEffectFree(MdlEffect *e) {
    MEMFree(&e->levelNames);
    MEMFree(&e->levelText);
    for (int32_t j = 0; j < mdlMaxColumns; j++) MEMFree(&e->nestMark[j]);
    MEMFree(&e->nestParm);
    MEMFree(&e->cellMeans);
    MEMFree(&e->lsMeans);
    MEMFree(&e->lsMeanErrors);
    MEMFree(&e->lsMeanMarks);
    MEMFree(&e->suffix);
    utilCleanupRun(&e->cleanup);
}
