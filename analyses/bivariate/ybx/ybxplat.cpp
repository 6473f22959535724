// The Fit Y by X platform: one report per By-group holding an analysis for
// every Y and X pair, chosen by the two columns' modeling types, laid out
// one row of pairs per Y column.
#include <cstring>

#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/types.h"
#include "host/services.h"
#include "numeric/colvec.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "table/rowmap.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "foundation/numtext.h"

// Analyses by modeling type: 0 bivariate, 1 one-way, 2 contingency, 3 logistic.
static int32_t pairKind(const StatVar *x, const StatVar *y) {
    // Only modeling type 0 counts as continuous and any other type is taken by its levels, so an X
    // of type 2 against a Y of type 0 gives 1, a one-way.
    bool xCont = x->modelType == 0, yCont = y->modelType == 0;
    if (yCont) return xCont ? 0 : 1;
    return xCont ? 3 : 2;
}

// Indexed by pairKind's result, so the order here has to follow its four codes.
static const uint16_t pairHelp[4] = {2100, 2200, 2300, 2400};

// A positive result stops the launch, while zero or a negative one lets it go on to the next pair.
// The builder may set out even when it reports trouble, so the caller looks at the pair before the
// code.
static int32_t buildPair(int32_t kind, YbyXReport *r, StatVar *x, StatVar *y, void **out) {
    switch (kind) {
        case 0: return ybxBivariate(r, x, y, out);
        case 1: return onewayPair(r, x, y, out);
        case 2: return continPair(r, x, y, out);
        default: return svPairNI(r, x, y, out);
    }
}

static void freePair(int32_t kind, void *pair) {
    switch (kind) {
        case 0: ybxBivariateFree(static_cast<PairII *>(pair)); break;
        case 1: onewayFree(pair); break;
        case 2: continFree(pair); break;
        default: nomPairClose(pair); break;
    }
}

// Both ways out give up the report, so callers return at once afterwards and do not touch r again.
static void closeReport(YbyXReport *r) {
    if (r->doc.window) docClose(&r->doc.window->header, 0);
    else docDispose(&r->doc);
}

// Code 1 has an alert of its own, every other nonzero code shares alert 7, and zero is silent. The
// code comes back unchanged so that a caller can close and return in one statement.
static int32_t failure(YbyXReport *r, int32_t code) {
    if (code == 1) alertMessageIndex(1);
    else if (code != 0) alertMessageIndex(7);
    closeReport(r);
    return code;
}

// The Y name, " By ", the X name, at most 78 characters in all.
static void pairTitle(const StatVar *y, const StatVar *x, unsigned char *title) {
    // ybxStart cuts names to 31 characters, so the longest title is 31 + 4 + 31 = 66 and the limit
    // of 78 is not reached.
    title[0] = 0;
    pstrAppendMax(title, y->name, 78, 78);
    pstrAppendMax(title, PSTR(" By "), 78, 78);
    pstrAppendMax(title, x->name, 78, 78);
}

int32_t ybxStart(SmdTable *t, SmdRoles *roles, int32_t *out) {
    if (out) *out = 0;
    // The document record is the head of the report, which lets ybxClose cast the DocRecord it is
    // given back to the whole YbyXReport.
    YbyXReport *r = reinterpret_cast<YbyXReport *>(
        docNew(PSTR("Fit Y by X"), int32_t(sizeof(YbyXReport)), ybxClose, t, kitFourCC("vxbi")));
    if (!r) return 1;
    // Missing roles count as no columns, so the check below ends the launch before roles is
    // dereferenced.
    r->xCount = roles ? roles->xCount : 0;
    r->yCount = roles ? roles->yCount : 0;
    if (r->xCount < 1 || r->yCount < 1) return failure(r, 2);
    int32_t n = r->xCount + r->yCount;
    // X columns come first, then Y: with 2 X and 3 Y, the first Y is entry 2 of 5. The values
    // array runs parallel, and the fits find a column's data by its offset in this array, so a
    // pair must point at these entries and not at copies.
    r->columns = static_cast<StatVar *>(MEMNewClear(n * int32_t(sizeof(StatVar)), PSTR("Terms")));
    r->values = static_cast<double **>(MEMNewClear(n * int32_t(sizeof(double *)), PSTR("Values")));
    r->pairs = static_cast<void **>(MEMNewClear(r->xCount * r->yCount * int32_t(sizeof(void *)), PSTR("Pairs")));
    if (!r->columns || !r->values || !r->pairs) return failure(r, 1);
    fitLoadLabels();
    utilWatchCursor();
    int32_t nonContY = 0;
    for (int32_t i = 0; i < n; i++) {
        StatVar *sv = &r->columns[i];
        SmdVar *v = i < r->xCount ? roles->xList[i] : roles->yList[i - r->xCount];
        sv->table = t, sv->column = v, sv->modelType = int16_t(smdVarModelType(v));
        if (sv->modelType > 2) sv->modelType = 2;  // a row-state column is taken by its levels
        pstrCopyMax(smdVarName(v), sv->name, 31);
        if (i >= r->xCount && sv->modelType != 0) nonContY++;
    }
    r->rowCount = smdGetRowCount(t);
    r->rowMap = smdRowMapNew(t, r->rowCount);
    if (!r->rowMap) {  // after the memory alert
        closeReport(r);
        return 1;
    }
    smdRowMapSetReport(r->rowMap, &r->doc);
    if (nonContY > 0) docShow(&r->doc, 0);
    SmdVar *weight = roles->weight, *freq = roles->freq;
    smdHoldColumn(&r->held, weight);
    smdHoldColumn(&r->held, freq);
    smdHoldColumn(&r->held, roles->label ? roles->label : smdGetLabelVar(t));  // its points' labels
    if (weight) {
        vecFromColumn(t, weight, &r->weights);
        if (!r->weights) return failure(r, 1);
    }
    if (freq) vecFreqFromColumn(t, freq, &r->freqs);
    sbSetText(PSTR("YbyX Scale/Score"));
    // Every column is loaded before the first pair is built, because the pairs share these
    // entries. A continuous column gets a value vector; the others get levels and leave their
    // values entry null.
    for (int32_t i = 0; i < n; i++) {
        StatVar *sv = &r->columns[i];
        if (sv->modelType == 0) {
            statVarListen(sv);
            statVarRange(sv, nullptr);
            vecFromColumn(t, sv->column, &r->values[i]);
            sv->rowCount = r->rowCount;
            if (!r->values[i]) {
                closeReport(r);
                return 2;
            }
        } else {
            int32_t rc = statVarLevels(t, sv, smdGetRowStates(t));
            if (rc != 0) {
                alertMessage2(PSTR("The problem variable was "), sv->name);
                return failure(r, rc);
            }
        }
    }
    sbSetText(PSTR("YbyX Calc"));
    r->root = dspNewVPage(nullptr, nullptr);
    for (int32_t yi = 0; yi < r->yCount; yi++) {
        DspNode *row = dspNewHPage(nullptr, nullptr);
        for (int32_t xi = 0; xi < r->xCount; xi++) {
            StatVar *x = &r->columns[xi], *y = &r->columns[r->xCount + yi];
            int32_t kind = pairKind(x, y);
            void *pair = nullptr;
            int32_t rc = buildPair(kind, r, x, y, &pair);
            if (pair) {
                YbyXPairHead *h = static_cast<YbyXPairHead *>(pair);
                pairTitle(y, x, h->title);
                // Stored before the result is tested, so that a pair whose builder failed is still
                // freed by ybxClose. Slots run by Y row: with 3 X columns, yi = 1 and xi = 2 give
                // slot 5.
                r->pairs[r->xCount * yi + xi] = pair;
                if (h->content) {
                    DspNode *o = dspNewReveal(1, pairHelp[kind], dspNewStrLeafTitle(h->title), h->content);
                    if (h->extra) dspAppendChild(o, h->extra);
                    dspAppendChild(row, o);
                }
            }
            // The unfinished row joins the tree, and the tree the document, before the close;
            // otherwise nothing would own the row's nodes.
            if (rc > 0) {
                dspAppendChild(r->root, row);
                if (!r->doc.root) docSetRoot(&r->doc, r->root);
                return failure(r, rc);
            }
            // Here rc is zero or negative, so a cancelled launch can return 0 just as a finished
            // one does. The caller tells them apart by out, which becomes 1 only at the very end.
            if (hostEscPressed()) {
                dspAppendChild(r->root, row);
                if (!r->doc.root) docSetRoot(&r->doc, r->root);
                if (rc < 0) alertMessageIndex(7);
                closeReport(r);
                return rc;
            }
        }
        dspAppendChild(r->root, row);
    }
    docSetRoot(&r->doc, r->root);
    r->doc.clickHook = ybxMenuGlue;
    sbSetText(PSTR("YbyX Done"));
    docInval(&r->doc);
    docAdjustCursor();
    docShow(&r->doc, 2);
    if (out) *out = 1;
    return 0;
}

int32_t ybxMenuGlue(DocRecord *doc, WinObject *, Point pt, void *command) {
    return docPlatformPopUp(doc, pt, nullptr, nullptr, 2000, nullptr, nullptr,
                            static_cast<DocCommandRecord *>(command));
}

// This also runs for a launch that failed early, so any of the arrays may still be null.
void ybxClose(DocRecord *doc) {
    YbyXReport *r = reinterpret_cast<YbyXReport *>(doc);
    sbSetText(PSTR("YbyX CLOSE"));
    // The tree's leaves point into the pairs: it goes first.
    if (!doc->root) dspDispose(r->root);
    // Once the document has its root, both pointers name the same tree; r->root is disposed of
    // separately only while the document has none.
    dspDispose(doc->root);
    doc->root = nullptr;
    r->root = nullptr;
    int32_t n = r->columns ? r->xCount + r->yCount : 0;
    for (int32_t yi = 0; r->pairs && yi < r->yCount; yi++)
        for (int32_t xi = 0; xi < r->xCount; xi++) {
            void *&pair = r->pairs[r->xCount * yi + xi];
            // The kind is not stored with the pair but worked out again, so a column's modeling
            // type must not change while the report lives, and the columns must outlast the pairs.
            if (pair) freePair(pairKind(&r->columns[xi], &r->columns[r->xCount + yi]), pair);
            pair = nullptr;
        }
    for (int32_t i = 0; i < n; i++) {
        if (r->values) MEMFree(&r->values[i]);
        statVarFree(&r->columns[i]);
    }
    // The null pointer ends the argument list and has to stay last.
    MEMFreeList(&r->columns, &r->values, &r->pairs, &r->weights, &r->freqs, &r->states, nullptr);
    smdReleaseColumns(&r->held);
    smdRowMapFree(r->rowMap);
    r->rowMap = nullptr;
}

// The array belongs to the report and is refilled on each call, so callers neither free it nor
// keep it as a snapshot. After a null result, ybxNoStates gives the code to return.
const uint16_t *ybxRowStates(YbyXReport *r) {
    if (r->rowMap && !smdRowMapCheck(r->rowMap)) return nullptr;
    // A report of no rows still gets one entry, so that null means only a failed allocation.
    if (!r->states) r->states = static_cast<uint16_t *>(MEMNewCountAlert(r->rowCount > 0 ? r->rowCount : 1, 2, PSTR("ybxStates")));
    if (!r->states) return nullptr;
    // The launch figures were made from the launch rows as they stood:
    // what is added later is made from the same rows, whatever the table
    // did since. A report made without a map (a test's) reads the table's
    // rows as they are.
    const uint16_t *launch = smdRowMapLaunchStates(r->rowMap);
    const uint16_t *now = smdGetRowStates(r->doc.table);
    int32_t rows = smdGetRowCount(r->doc.table);
    // Without launch states, a row beyond the table's present end counts as excluded: if the
    // report has 10 rows and the table now 8, rows 8 and 9 drop out of the fits.
    for (int32_t i = 0; i < r->rowCount; i++)
        r->states[i] = launch ? launch[i] : now && i < rows ? now[i] : rsExcluded;
    return r->states;
}

int32_t ybxLaunchLevels(YbyXReport *r, StatVar *sv) {
    SmdTable *t = r->doc.table;
    if (!r->rowMap) return statVarLevels(t, sv, smdGetRowStates(t));
    // A launch row that took part and was deleted since has no cell of the
    // new column: its levels would come from fewer rows than the rest.
    if (smdRowMapUsedDeleted(r->rowMap)) {
        smdRowMapTellChanged();
        return 3;
    }
    // These states belong to this call, unlike those of ybxRowStates, and are freed as soon as the
    // levels are made.
    uint16_t *states = smdRowMapLaunchStatesNow(r->rowMap);
    if (!states) return 1;
    int32_t rc = statVarLevels(t, sv, states);
    MEMFree(&states);
    if (rc) return rc;
    int32_t rows = smdGetRowCount(t);
    // The levels come out in the table's present row order, while the report's vectors run in
    // launch order. A second array is needed because rows may have moved either way: if launch row
    // 2 is now row 5, levels[2] takes rowLevel[5]. A launch row with no present place gets -1.
    int32_t *levels = static_cast<int32_t *>(MEMNewCount(r->rowCount > 0 ? r->rowCount : 1, 4, PSTR("score")));
    if (!levels) {
        statVarFree(sv);
        return 1;
    }
    for (int32_t i = 0; i < r->rowCount; i++) {
        int32_t c = smdRowMapCurrent(r->rowMap, i);
        levels[i] = c >= 0 && c < rows && sv->rowLevel ? sv->rowLevel[c] : -1;
    }
    MEMFree(&sv->rowLevel);
    sv->rowLevel = levels;
    // The count must change with the vector, which now has one entry per launch row.
    sv->rowCount = r->rowCount;
    return 0;
}

// Meant for use after ybxRowStates returned null: 3 says the rows no longer follow the launch, 1
// that memory ran out.
int32_t ybxNoStates(const YbyXReport *r) { return r->rowMap && !smdRowMapFollows(r->rowMap) ? 3 : 1; }

// A report without a map has no launch rows to lose and so counts as following.
int32_t ybxRowsFollow(YbyXReport *r) { return !r->rowMap || smdRowMapCheck(r->rowMap); }

// The values are in launch row order and must number rowCount. The helper's true for success is
// turned into the 0 that the other functions here use.
int32_t ybxPutLaunchValues(YbyXReport *r, SmdVar *column, const double *values) {
    return smdPutLaunchDoubles(r->rowMap, r->doc.table, column, values, r->rowCount) ? 0 : 1;
}
