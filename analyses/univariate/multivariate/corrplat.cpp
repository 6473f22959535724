// The Multivariate platform's shell: the entry the launcher calls once per
// By-group, the correlations with their inverse and partial correlations,
// the option menu that adds the other outlines, close, and the stored
// preferences with their dialog. The report is computed once; its role
// columns are held by their in-use listeners while it is open.
#include <cmath>
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/memory.h"
#include "kit/menu.h"
#include "numeric/colvec.h"
#include "numeric/matrix.h"
#include "numeric/moments.h"
#include "numeric/sweep.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "table/smdata.h"
#include "table/smdcell.h"

// Eight option items: the count byte says 8, so no state byte past the
// record is ever read.
uint8_t corrPrefsDefault[corrPrefsSize] = {0, 8, 1, 0, 0, 0, 0, 0, 0, 0};
// The option choices in memory: loadPrefs refills them, corrStart copies them into each report,
// and the dialog edits them. Item n sits in byte n + 1, after two leading bytes, and bit 0 is its
// on state.
uint8_t corrPrefsWorking[corrPrefsSize];

const unsigned char *corrLabel(int32_t item) { return dspStrListItem(corrLabels, item); }
const unsigned char *corrPcLabel(int32_t item) { return dspStrListItem(corrPcLabels, item); }

static DocRecord *docOf(CorrDoc *d) { return &d->doc; }

// A report that has a window is closed through that window; one that failed before getting a
// window is disposed of directly.
static void closeReport(CorrDoc *d) {
    if (d->doc.window) docClose(&d->doc.window->header, 0);
    else docDispose(docOf(d));
}

// Alerts, closes the report and returns 1, so corrStart can return the result directly. d must not
// be used afterwards.
static int32_t failure(CorrDoc *d) {
    alertMessageIndex(1);
    closeReport(d);
    docAdjustCursor();
    return 1;
}

// A stored record is trusted only as far as its state bytes: the count and
// each byte's unused bits come from the defaults.
static void loadPrefs(void) {
    prefLoadPlatform(corrPrefsWorking, corrPrefsDefault, corrPrefsSize, corrPrefsId);
    corrPrefsWorking[1] = corrPrefsDefault[1];
    for (int32_t b = 2; b < corrPrefsSize; b++) corrPrefsWorking[b] &= 1;
}

// Inverts by sweeping each variable in turn, in place, on a packed triangle of k(k + 1) / 2
// doubles, 10 for k = 4. work needs k doubles and flags k chars; a flag still '0' after its sweep
// means the pivot was rejected.
void corrInverse(const double *corr, int32_t k, double *inv, char *flags, double *work) {
    std::memcpy(inv, corr, sizeof(double) * size_t(k * (k + 1) / 2));
    for (int32_t i = 0; i < k; i++) flags[i] = '0';
    for (int32_t i = 0; i < k; i++) {
        symSweep(inv, i, k, flags, work, 1e-12);
        if (flags[i] != '0') continue;
        // A linear combination of earlier variables: its row and column are 0.
        for (int32_t j = 0; j < k; j++) inv[symIndex(i, j)] = 0;
    }
}

// A partial correlation is minus the inverse element over the root of the product of its two
// diagonal elements. Two variables correlated 0.5 have inverse elements 1.333 and -0.667, which
// gives 0.5 again. A variable zeroed by corrInverse gets missing values, as does the diagonal.
void corrPartial(const double *inv, int32_t k, double *pcorr) {
    for (int32_t i = 0; i < k; i++) {
        double di = inv[symIndex(i, i)] > 0 ? std::sqrt(inv[symIndex(i, i)]) : 0.0;
        for (int32_t j = 0; j < i; j++) {
            double dj = inv[symIndex(j, j)] > 0 ? std::sqrt(inv[symIndex(j, j)]) : 0.0;
            pcorr[symIndex(i, j)] = di * dj != 0 ? -inv[symIndex(i, j)] / (di * dj) : numMissingValue();
        }
        pcorr[symIndex(i, i)] = numMissingValue();
    }
}

// Disposes of the outline only if it is a direct child of the root. Clearing any pointer the
// document keeps to it is left to the caller.
void corrRemoveOutline(CorrDoc *d, DspNode *outline) {
    if (!outline || !d->root) return;
    for (DspNode *c = dspNthChild(d->root, 0), *prev = nullptr; c; prev = c, c = dspNextSibling(c)) {
        if (c != outline) continue;
        // The loop has to end after this disposal, because the sibling link it would follow next
        // went with c.
        dspUnlinkChild(d->root, c);
        dspDispose(c);
        (void)prev;
        break;
    }
    docRelayout(docOf(d), nullptr);
}

// The leaf is given m and d->names directly, so both must outlive the tree; corrClose disposes of
// the tree before freeing them.
static DspNode *matrixOutline(CorrDoc *d, const double *m, uint16_t help, int32_t title, DspNode *below) {
    DspNode *leaf = dspNewMtxLeaf(d->nvars, d->nvars, 's', m, 8, 4, corrLabel(1), d->names, d->names, help);
    DspNode *content = below ? dspNewVList(leaf, below) : leaf;
    return dspNewReveal(1, help, dspNewStrLeaf(corrLabel(title)), dspNewBorderRect(3, 3, 3, 3, 0, content));
}

static void correlationOutline(CorrDoc *d, int32_t status) {
    DspNode *node;
    // Status 2 from the computation puts a message in place of the matrix. Otherwise a line with
    // the omitted count appears below it when that count is above 0.
    if (status == 2) {
        node = dspNewStrLeaf(corrLabel(32));
    } else {
        DspNode *omitted = nullptr;
        if (d->nOmitted > 0) omitted = dspNewHList(dspNewNumLeaf(&d->nOmitted, 6, -2), dspNewStrLeaf(corrLabel(33)));
        node = matrixOutline(d, d->corr, 5410, 2, omitted);
    }
    dspAppendChild(d->root, dspNewIfNode(&d->prefs[2], node));
}

static int32_t inverseOutlines(CorrDoc *d) {
    sbSetText(PSTR("Corr Inversion"));
    int32_t k = d->nvars, packed = k * (k + 1) / 2;
    d->inv = MEMNewDoubles(packed, PSTR("inv"));
    d->pcorr = MEMNewDoubles(packed, PSTR("sinv"));
    char *flags = (char *)MEMNew(k + 1, PSTR("dfs"));
    double *work = MEMNewDoubles(k, PSTR("work"));
    // On failure d->inv and d->pcorr stay with the document for corrClose to free; only the
    // scratch blocks are released here.
    if (!d->inv || !d->pcorr || !flags || !work) {
        MEMFree(&flags);
        MEMFree(&work);
        return 1;
    }
    corrInverse(d->corr, k, d->inv, flags, work);
    dspAppendChild(d->root, dspNewIfNode(&d->prefs[3], matrixOutline(d, d->inv, 5430, 4, nullptr)));
    corrPartial(d->inv, k, d->pcorr);
    dspAppendChild(d->root,
                   dspNewIfNode(&d->prefs[4], matrixOutline(d, d->pcorr, 5435, 15, dspNewStrLeaf(corrLabel(16)))));
    MEMFree(&flags);
    MEMFree(&work);
    return 0;
}

// Null and non-numeric entries are skipped, so nvars can be less than yCount while terms and names
// stay packed. Returns -1 without memory, otherwise the number taken, which may be 0.
static int32_t takeColumns(CorrDoc *d, SmdRoles *roles) {
    SmdTable *t = d->doc.table;
    d->terms = (StatVar *)MEMNewClear(roles->yCount * (int32_t)sizeof(StatVar), PSTR("Terms"));
    d->names = (unsigned char **)MEMNewClear(roles->yCount * (int32_t)sizeof(unsigned char *), PSTR("names"));
    if (!d->terms || !d->names) return -1;
    for (int32_t i = 0; i < roles->yCount; i++) {
        SmdVar *v = roles->yList[i];
        if (!v || smdVarType(v) != smdNumeric) continue;
        StatVar *sv = &d->terms[d->nvars];
        sv->table = t, sv->column = v, sv->modelType = int16_t(smdVarModelType(v));
        pstrCopyMax(smdVarName(v), sv->name, 39);
        // names points into terms, so terms must not move or be freed while names is in use.
        d->names[d->nvars++] = sv->name;
    }
    return d->nvars;
}

// A column's doubles where the table keeps them (locked until
// releaseColumn), or a copy for other storage; null when memory runs out.
static const double *columnDoubles(SmdTable *t, SmdVar *v, int32_t n, double **copy) {
    *copy = nullptr;
    if (smdVarType(v) == smdNumeric && smdVarWidth(v) == 8 && !smdVarIsCoded(v)) {
        Handle h = smdVarLockData(t, v);
        // Reading in place needs a block with room for all n doubles; a shorter one is unlocked
        // again and the column is copied instead.
        if (h && *h && GetHandleSize(h) >= (Size)n * 8) return (const double *)*h;
        if (h) smdVarUnlockData(t, v);
    }
    vecFromColumn(t, v, copy);
    return *copy;
}

// A non-null copy means columnDoubles took the copying path; otherwise its lock is still held and
// has to be undone.
static void releaseColumn(SmdTable *t, SmdVar *v, double **copy) {
    if (*copy) MEMFree(copy);
    else smdVarUnlockData(t, v);
}

// The columns are read in place: copies of many long columns cost more
// than the sums over them.
static int32_t computeCorrelations(CorrDoc *d, const double *weights, const int32_t *freq, int32_t *status) {
    sbSetText(PSTR("Corr"));
    int32_t k = d->nvars;
    SmdTable *t = d->doc.table;
    const double **dl = (const double **)MEMNewClear(k * (int32_t)sizeof(double *), PSTR("dl"));
    double **copies = (double **)MEMNewClear(k * (int32_t)sizeof(double *), PSTR("dl"));
    d->corr = MEMNewDoubles(k * (k + 1) / 2, PSTR("corr"));
    d->mean = MEMNewDoubles(k, PSTR("mean"));
    d->std = MEMNewDoubles(k, PSTR("std"));
    d->data = MEMNewDoubles(k, PSTR("data"));
    bool ok = dl && copies && d->corr && d->mean && d->std && d->data;
    int32_t taken = 0;
    for (; ok && taken < k; taken++) {
        dl[taken] = columnDoubles(t, d->terms[taken].column, d->nrows, &copies[taken]);
        if (!dl[taken]) ok = false;
    }
    if (ok)
        *status = symCorrFromColumns(dl, k, weights, freq, smdGetRowStates(t), d->nrows, d->corr, d->mean, d->std,
                                     &d->sumWeights, &d->nUsed, &d->nOmitted);
    // When a column fails, taken has already counted it; its null dl entry stops this loop before
    // it releases something that was not acquired.
    for (int32_t i = 0; i < taken && dl[i]; i++) releaseColumn(t, d->terms[i].column, &copies[i]);
    MEMFree(&copies);
    MEMFree(&dl);
    // Status 1 counts as failure. Status 2 passes as success, so that correlationOutline can show
    // its message.
    return ok && *status != 1 ? 0 : 1;
}

int32_t corrStart(SmdTable *t, SmdRoles *roles, int32_t *out) {
    if (out) *out = 0;
    sbSetText(PSTR("Corr Initialize"));
    CorrDoc *d = reinterpret_cast<CorrDoc *>(
        docNew(corrLabel(31), (int32_t)sizeof(CorrDoc), corrClose, t, kitFourCC("vxmu")));
    if (!d) return 1;
    if (!roles || roles->yCount < 1) {
        closeReport(d);
        return 1;
    }
    int32_t got = takeColumns(d, roles);
    if (got < 0) return failure(d);
    d->root = dspNewVPage(nullptr, nullptr);
    utilWatchCursor();
    loadPrefs();
    // The report keeps its own copy, so menu toggles in it do not alter the stored choices.
    std::memcpy(d->prefs, corrPrefsWorking, corrPrefsSize);
    if (got == 0 || !d->root) {
        closeReport(d);
        return 1;
    }
    d->nrows = smdGetRowCount(t);
    if (!(d->rowMap = smdRowMapNew(t, d->nrows))) {
        closeReport(d);
        return 1;
    }
    smdRowMapSetReport(d->rowMap, &d->doc);
    // A weight or frequency column named in the roles wins over the one set on the table.
    d->weightCol = roles->weight ? roles->weight : smdGetWeightVar(t);
    d->freqCol = roles->freq ? roles->freq : smdGetFreqVar(t);
    smdHoldColumn(&d->held, d->weightCol);
    smdHoldColumn(&d->held, d->freqCol);
    smdHoldColumn(&d->held, roles->label ? roles->label : smdGetLabelVar(t));  // its points' labels
    double *weights = nullptr;
    int32_t *freq = nullptr;
    if (d->weightCol) {
        vecFromColumn(t, d->weightCol, &weights);
        if (!weights) return failure(d);
    }
    if (d->freqCol) vecFreqFromColumn(t, d->freqCol, &freq);
    sbSetText(PSTR("Scale"));
    for (int32_t i = 0; i < d->nvars; i++) statVarRange(&d->terms[i], nullptr);
    int32_t status = 0;
    // The weights and frequencies stay with the report's launch cells.
    if (corrKeepLaunchRows(d, weights, freq) != 0 || computeCorrelations(d, weights, freq, &status) != 0)
        return failure(d);
    correlationOutline(d, status);
    // Escape is not an error: the result is 0, but *out stays 0 because no report was shown.
    if (hostEscPressed()) {
        closeReport(d);
        return 0;
    }
    // The inverse needs a usable matrix; when status is nonzero or the first correlation is
    // missing, its outlines are left out.
    if (status == 0 && !numIsMissing(d->corr[0]) && inverseOutlines(d) != 0) return failure(d);
    d->doc.clickHook = corrMenuGlue;
    docSetRoot(docOf(d), d->root);
    // Options stored as on are built through the menu path, so one that cannot be built is also
    // unchecked. They rely on the correlations and row map prepared above.
    for (int16_t item = 4; item <= 8; item++)
        if (d->prefs[item + 1] != 0) corrMenuItem(d, corrMenuId, item, 5);
    sbSetText(PSTR("Corr Done"));
    docInval(docOf(d));
    docShow(docOf(d), 50);
    docAdjustCursor();
    if (out) *out = 1;
    return 0;
}

static void menuItemGlue(DocRecord *r, int16_t menu, int16_t item, int16_t how, intptr_t) {
    corrMenuItem(reinterpret_cast<CorrDoc *>(r), menu, item, how);
}

int32_t corrMenuGlue(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle main;
    // The menu is loaded once and shared by all reports; each report passes its own states,
    // starting at the count byte.
    if (!main) main = GetMenu(corrMenuId);
    CorrDoc *d = reinterpret_cast<CorrDoc *>(doc);
    return docPlatformPopUp(doc, pt, main, nullptr, 5400, &d->prefs[1], menuItemGlue,
                            static_cast<DocCommandRecord *>(command));
}

// The outlines made from the rows read them through the row map; one it
// cannot follow says so and makes nothing.
static bool rowsFollow(CorrDoc *d) { return smdRowMapCheck(d->rowMap) != 0; }

// Builds an outline at its first use; once its record exists the result is 0 and the toggle just
// shows or hides it. Items 1 to 3 belong to corrStart. Item 8 skips the row check because it works
// from the stored correlation matrix. Nonzero means that nothing was built.
static int32_t buildItem(CorrDoc *d, int16_t item) {
    switch (item) {
        case 4: return d->pair ? 0 : rowsFollow(d) ? corrPairwise(d) : 2;
        case 5: return d->nonpar ? 0 : rowsFollow(d) ? corrNonpar(d) : 2;
        case 6: return d->splom ? 0 : rowsFollow(d) ? corrScatterMatrix(d) : 2;
        case 7: return d->outlier ? 0 : rowsFollow(d) ? corrOutlier(d) : 2;
        case 8: return d->factor ? 0 : corrPrinComp(d, -1);
        default: return 0;
    }
}

int32_t corrMenuItem(CorrDoc *d, int16_t, int16_t item, int16_t mode) {
    if (item < 1 || item > 8) return 1;
    utilWatchCursor();
    uint8_t *b = &d->prefs[item + 1];
    uint8_t before = *b;
    // The low two bits of mode choose the change: 5, which corrStart and corrFactorMenuItem pass,
    // acts as 1.
    menuToggleItemState(b, int16_t(mode & 3));
    // An outline that could not be made leaves its item unchecked.
    if ((*b & 1) && buildItem(d, item) != 0) *b &= uint8_t(~1);
    if (*b != before) docInval(docOf(d));
    docAdjustCursor();
    return 1;
}

void corrClose(DocRecord *doc) {
    CorrDoc *d = reinterpret_cast<CorrDoc *>(doc);
    sbSetText(PSTR("Corr CLOSE"));
    // The tree's leaves point into the records: it goes first (a report
    // closed before it showed holds its tree only in its own field).
    if (!doc->root) dspDispose(d->root);
    dspDispose(doc->root);
    doc->root = nullptr;
    d->root = nullptr;
    corrScatterFree(d);
    corrOutlierFree(d);
    corrPairwiseFree(d);
    corrPrinCompFree(d);
    corrNonparFree(d);
    // terms is null if its allocation failed. The contents of each record are freed here, before
    // MEMFreeList releases the array that holds them.
    for (int32_t i = 0; d->terms && i < d->nvars; i++) statVarFree(&d->terms[i]);
    smdReleaseColumns(&d->held);
    corrLaunchRowsFree(d);
    smdRowMapFree(d->rowMap);
    d->rowMap = nullptr;
    MEMFreeList(&d->terms, &d->names, &d->corr, &d->mean, &d->std, &d->data, &d->pcorr, &d->inv, nullptr);
}

// ---- preferences ------------------------------------------------------------------------

static void setBoxes(DialogPtr dlg, const uint8_t *record) {
    // Checkbox items 4 to 11 match record bytes 2 to 9, the eight options.
    for (int16_t k = 0; k < 8; k++) dlgSetValue(dlg, int16_t(4 + k), record[2 + k] & 1);
}

// Until the dialog is accepted, changes live in the checkboxes alone, so Cancel leaves
// corrPrefsWorking as loaded, even after the boxes were reset to the defaults.
void corrPrefsDialog(void) {
    loadPrefs();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr dlg = dlgGetNew(corrPrefsId, nullptr, 12);
    if (!dlg) return;
    setBoxes(dlg, corrPrefsWorking);
    ShowWindow(dlg);
    utilArrowCursor();
    int16_t hit = 0;
    for (int32_t n = 0; n < 200; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2) break;
        if (hit >= 4 && hit <= 11) dlgToggleCheck(dlg, hit);
        else if (hit == 3) setBoxes(dlg, corrPrefsDefault);
        hit = 1;  // 200 hits count as OK
    }
    if (hit != 2) {
        for (int16_t k = 0; k < 8; k++) {
            uint8_t &b = corrPrefsWorking[2 + k];
            b = uint8_t((b & ~1) | (dlgGetValue(dlg, int16_t(4 + k)) ? 1 : 0));
        }
        bool changed = false;
        // The comparison starts at byte 2 because the first two bytes are not options. Choices
        // equal to the defaults are passed on as a null handle rather than a record, and
        // corrPrefsDefault[0] notes which case holds.
        for (int32_t b = 2; b < corrPrefsSize; b++)
            if (corrPrefsWorking[b] != corrPrefsDefault[b]) changed = true;
        ResType type = kitFourCC("QOBA");
        if (changed) {
            Handle h = NewHandle(corrPrefsSize);
            if (h) {
                std::memcpy(*h, corrPrefsWorking, corrPrefsSize);
                prefPutResource(type, corrPrefsId, h, PSTR("Correlations"));
            }
            corrPrefsDefault[0] = 1;
        } else {
            prefPutResource(type, corrPrefsId, nullptr, PSTR(""));
            corrPrefsDefault[0] = 0;
        }
    }
    DisposeDialog(dlg);
    SetPort(saved);
}
