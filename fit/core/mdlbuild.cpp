// Fit columns and design rows: a model as the user gave it becomes the fit's
// column records and effect list, checked for the rules of a well-formed
// model (categorical nesting, no duplicates, no effect nested in a column
// that is also its own effect, a go-ahead for missing containing effects);
// svFitLoad codes the design vector of one data row.
#include <cstring>

#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "table/rowmap.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

double fitCellValue(StatVar *v, int32_t row) {
    if (!v->table || !v->column || smdVarType(v->column) != smdNumeric) return numMissingValue();
    unsigned char buf[256];
    smdVarValue(v->table, v->column, row, buf);
    double x;
    memcpy(&x, buf, sizeof x);
    return x;
}

double *fitRunColumnValues(FitModelInfo *model, SmdVar *column) {
    SmdTable *t = model->table;
    int32_t n = model->rowCount, rows = smdGetRowCount(t);
    double *out = MEMNewDoublesMissing(n > 0 ? n : 1, PSTR("runValues"));
    if (!out) {
        alertNoMemory();
        return nullptr;
    }
    if (!column || smdVarType(column) != smdNumeric) return out;
    for (int32_t c = 0; model->values && c < model->columnCount; c++)
        if (model->columns[c].column == column && model->values[c]) {
            memcpy(out, model->values[c], sizeof(double) * (size_t)n);
            return out;
        }
    for (int32_t i = 0; i < n; i++) {
        int32_t at = model->rowMap ? smdRowMapCurrent(model->rowMap, i) : i < rows ? i : -1;
        if (at < 0) continue;
        unsigned char buf[256];
        smdVarValue(t, column, at, buf);
        memcpy(&out[i], buf, sizeof(double));
    }
    return out;
}

int32_t fitRowsFollow(FitModelInfo *model) { return !model->rowMap || smdRowMapCheck(model->rowMap); }

int32_t fitSaveRunValues(FitModelInfo *model, SmdVar *column, const double *values) {
    return smdPutLaunchDoubles(model->rowMap, model->table, column, values, model->rowCount) ? 0 : 1;
}

static Boolean goAhead(int16_t item, ConstStr255Param text) {
    Str255 s;
    pstrGetIndStringMax(s, 256, fitMsgList, item);
    return alertGoAhead(s, text);
}

static int32_t refuse(int16_t item) {
    alertMessageIndString(fitMsgList, item);
    return 1;
}

static int32_t addColumn(SmdVar **list, int32_t *count, SmdVar *v) {
    for (int32_t i = 0; i < *count; i++)
        if (list[i] == v) return i;
    list[*count] = v;
    return (*count)++;
}

static int32_t findColumn(SmdVar *const *list, int32_t count, SmdVar *v) {
    for (int32_t i = 0; i < count; i++)
        if (list[i] == v) return i;
    return -1;
}

static void fillStatVar(StatVar *sv, SmdTable *t, SmdVar *v, int32_t index) {
    sv->table = t;
    sv->column = v;
    sv->modelType = (int16_t)smdVarModelType(v);
    (void)index;
    pstrCopyMax(smdVarName(v), sv->name, 39);
}

// True when the effects' columns are the same set, leaving out column skip of a.
static bool sameColumns(const MdlEffect *a, int32_t skip, const MdlEffect *b) {
    int32_t n = a->columnCount - (skip >= 0 ? 1 : 0);
    if (n != b->columnCount) return false;
    // Columns match one to one, so x2*x2 is not x1*x2.
    bool used[mdlMaxColumns] = {};
    for (int32_t i = 0; i < a->columnCount; i++) {
        if (i == skip) continue;
        bool found = false;
        for (int32_t j = 0; j < b->columnCount && !found; j++)
            if (!used[j] && a->columns[i] == b->columns[j]) found = used[j] = true;
        if (!found) return false;
    }
    return true;
}

static int32_t checkModel(MdlEffect *effects, int32_t xEffectCount) {
    sbSetText(PSTR("Checking Model"));
    Str255 missing;
    missing[0] = 0;
    for (int32_t e = 1; e < xEffectCount; e++) {
        MdlEffect *f = &effects[e];
        if (f->columnCount > 1)
            for (int32_t j = 0; j < f->nestCount; j++)
                if (f->columns[j]->modelType == 0) return refuse(fitMsgContinuousNesting);
        for (int32_t d = 1; d < e; d++)
            if (sameColumns(f, -1, &effects[d])) {
                Str255 name;
                mdlEffectNameText(f, name);
                if (!goAhead(fitMsgDuplicate, name)) return 1;
                break;
            }
        if (f->columnCount < 2) continue;
        for (int32_t j = 0; j < f->columnCount; j++) {
            int32_t found = -1;
            for (int32_t d = 1; d < xEffectCount && found < 0; d++)
                if (d != e && sameColumns(f, j, &effects[d])) found = d;
            if (j < f->nestCount) {
                if (found < 0) continue;
                Str255 text, name;
                pstrCopy(PSTR("Please remove effect: "), text);
                mdlEffectNameText(&effects[found], name);
                pstrAppend(text, name);
                alertMessage(text);
                return 1;
            }
            if (found >= 0) continue;
            MdlEffect reduced = *f;
            int32_t k = 0;
            for (int32_t i = 0; i < f->columnCount; i++)
                if (i != j) reduced.columns[k++] = f->columns[i];
            reduced.columnCount = f->columnCount - 1;
            if (j >= f->nestCount) reduced.crossCount--;
            Str255 name;
            mdlEffectNameText(&reduced, name);
            if (name[0] > 50) name[0] = 50;
            if (missing[0] + name[0] + 1 <= 200) {
                pstrAppend(missing, name);
                pstrAppend(missing, PSTR(" "));
            }
        }
    }
    if (missing[0] && !goAhead(fitMsgHierarchy, missing)) return 1;
    return 0;
}

void mdlTermsFree(StatVar **columns, int32_t columnCount, MdlEffect **effects, int32_t effectCount) {
    if (effects && *effects) {
        for (int32_t e = 0; e < effectCount; e++) mdlEffectFree(&(*effects)[e]);
        MEMFree(effects);
    }
    if (columns && *columns) {
        for (int32_t i = 0; i < columnCount; i++) statVarFree(&(*columns)[i]);
        MEMFree(columns);
    }
}

int32_t mdlBuildTerms(MdlModel *model, SmdTable *table, StatVar **columns, int32_t *columnCount, MdlEffect **effects,
                      int32_t *xEffectCount, int32_t *yCount, SmdVar **weight, SmdVar **freq, int32_t *personality,
                      int32_t *logVarCount, int32_t *distribution) {
    *columns = nullptr;
    *effects = nullptr;
    *columnCount = 0;
    if (!model || !table || model->yCount < 0) return refuse(fitMsgNoTable);
    int32_t room = 5 * model->termCount + model->yCount + 1, n = 0, logVar = 0;
    SmdVar **list = (SmdVar **)MEMNewClear(room * (int32_t)sizeof(SmdVar *), PSTR("termlist"));
    if (!list) return 1;
    for (int32_t t = 0; t < model->termCount; t++) {
        const MdlTerm *term = &model->terms[t];
        for (int32_t j = 0; j < term->columnCount && j < mdlMaxColumns; j++)
            if (term->columns[j]) addColumn(list, &n, term->columns[j]);
        if (term->attributes & mdlAttrLogVar) logVar++;
    }
    int32_t xColumns = n;
    for (int32_t y = 0; y < model->yCount; y++) {
        if (findColumn(list, xColumns, model->ys[y]) >= 0) {
            MEMFree(&list);
            return refuse(fitMsgYInEffect);
        }
        addColumn(list, &n, model->ys[y]);
    }
    int32_t xCount = model->termCount - logVar + 1, ny = model->yCount;
    int32_t effectRoom = ny + logVar + xCount + 2;
    StatVar *sv = (StatVar *)MEMNewClear(n * (int32_t)sizeof(StatVar) + 1, PSTR("termList"));
    MdlEffect *ef = (MdlEffect *)MEMNewClear(effectRoom * (int32_t)sizeof(MdlEffect), PSTR("effectList"));
    if (!sv || !ef) {
        MEMFree(&list), MEMFree(&sv), MEMFree(&ef);
        return 1;
    }
    for (int32_t i = 0; i < n; i++) fillStatVar(&sv[i], table, list[i], i);
    int32_t x = 1, lv = xCount + ny + 1;
    for (int32_t t = 0; t < model->termCount; t++) {
        const MdlTerm *term = &model->terms[t];
        MdlEffect *f = (term->attributes & mdlAttrLogVar) ? &ef[lv++] : &ef[x++];
        int32_t count = term->columnCount < mdlMaxColumns ? term->columnCount : mdlMaxColumns;
        int32_t cross = term->crossCount < count ? term->crossCount : count;
        f->columnCount = count;
        f->crossCount = cross;
        f->nestCount = count - cross;
        f->attributes = term->attributes;
        f->termWord = (int16_t)term->leading;
        for (int32_t j = cross; j < count; j++) f->columns[j - cross] = &sv[findColumn(list, n, term->columns[j])];
        for (int32_t j = 0; j < cross; j++) f->columns[f->nestCount + j] = &sv[findColumn(list, n, term->columns[j])];
        if (term->suffix) {
            f->suffix = (unsigned char *)MEMNew(term->suffix[0] + 1, PSTR("ec"));
            if (f->suffix) pstrCopy(term->suffix, f->suffix);
        }
        f->kind = count > 1 ? 3 : f->columns[0]->modelType != 0 ? 1 : 2;
    }
    for (int32_t y = 0; y < ny; y++) {
        MdlEffect *f = &ef[xCount + y];
        f->columnCount = f->crossCount = 1;
        f->columns[0] = &sv[xColumns + y];
        f->kind = sv[xColumns + y].modelType != 0 ? 1 : 2;
    }
    MEMFree(&list);
    if (checkModel(ef, xCount)) {
        mdlTermsFree(&sv, n, &ef, effectRoom);
        return 1;
    }
    *columns = sv;
    *columnCount = n;
    *effects = ef;
    *xEffectCount = xCount;
    *yCount = ny;
    *weight = model->weight;
    *freq = model->freq;
    *personality = model->personality;
    *logVarCount = logVar + 1;
    *distribution = model->distribution;
    return 0;
}

int32_t svFitLoad(FitModelInfo *model, double *x, int32_t row) {
    if (!model->table) {
        alertBug(PSTR("svFitLoad no data"));
        return -1;
    }
    int32_t result = 1;
    const uint16_t *states = model->rowCodes ? model->rowCodes : smdGetRowStates(model->table);
    if (states && (states[row] & 0x0002)) result = 0;
    int32_t coded = fitCodeDesign(model, x, row, nullptr, nullptr);
    return coded < 0 ? -1 : coded == 0 ? 0 : result;
}
