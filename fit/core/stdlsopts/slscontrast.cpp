// Contrasts of an effect's least-squares means: a panel of plus and minus
// marks beside the cells builds contrast columns, each is folded into a
// linear function of the parameters (the least-squares-mean rows of its
// cells, weighted), tested alone and jointly, and the panel gives way to
// the results with a pop-up for the power of the joint test.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "fit/core/stdlsopts/slsopts.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "kit/sound.h"
#include "shell/docs.h"

// Turns clicks on plus and minus marks into columns of weights over an effect's cells, then tests
// those columns as linear functions of the parameters. One record on the effect's cleanup list
// carries the work from the first click to the results, and its last vector is the column being
// edited. The test folds the columns through the cells' least-squares-mean rows and goes the
// multivariate way if a design was given, else the univariate way. Success on either path swaps
// the panel for the results, after which the record takes no more buttons. Status codes are 0 for
// done, 1 for out of memory and 2 for refused or already reported.
enum : int16_t { slsPowerMenu = 31257 };

// The link stands first so that a cleanup pointer and a record pointer can be cast into each
// other. Of the k slots in vecs the first m are in use, and slot m - 1 is under edit while the
// panel is up. plus and minus count the marks in that column alone. The report, effect, fit,
// design and parent are borrowed: contrastFree leaves them alone.
struct FitContrast {
    UtilCleanup link;
    FitReport *report;
    int32_t plus, minus;
    DspNode *editColumn;
    MdlEffect *effect;
    FitRecord *fit;
    int32_t k, m;
    double **vecs;  // k pointers, each k coefficients then the five results
    double *xl;     // m rows of nx
    DspNode *table, *results, *panel, *parent;
    double joint[4];
    ManovaTest *manova;
    void *design;
    uint32_t id;
    const unsigned char **rowLabels;  // the cells, then the five result labels
    const unsigned char *jointLabels[4];
    // Index 0 is the plus side and index 1 the minus side, here and in signs.
    DspNode *marks[2];
    const unsigned char **signs[2];
    int32_t nonEstimable;
};

static const int32_t kContrastKey = (int32_t)kitFourCC("vxct");

void fitContrastMark(double *c, int32_t k, int32_t r, int32_t sign, int32_t *plus, int32_t *minus) {
    if (r < 0 || r >= k) return;
    int32_t s = sign < 0 ? -1 : 1, inc = 1;
    // With s flipped and inc at -1, the step below moves the weight towards zero and lowers the
    // count of the side the cell is on, not of the side that was clicked.
    if ((c[r] < 0 && s > 0) || (c[r] > 0 && s < 0)) s = -s, inc = -1;
    int32_t *n = s < 0 ? minus : plus;
    // One mark is worth 1/n while the side has n marks, so the new mark goes in at the same size
    // as the old ones.
    double q = *n < 1 ? 1 : 1.0 / *n;
    c[r] += s * inc * q;
    *n += inc;
    // The side now sums to n * q in size, and f brings it back to 1. Going from two marks to three
    // gives q = 1/2 and f = 2/3, so each mark ends at 1/3. With the last mark gone the product is
    // 0, and f stays 1 to avoid dividing by zero.
    double f = *n * q == 0 ? 1 : 1 / (*n * q);
    for (int32_t i = 0; i < k; i++) {
        if ((s < 0 && c[i] < 0) || (s > 0 && c[i] > 0)) c[i] *= f;
        // Rounding can leave a speck where a mark was taken off. Its sign would make the next
        // click look like a removal, and fitContrastFold would treat the cell as weighted.
        if (std::fabs(c[i]) < 1e-10) c[i] = 0;
    }
}

// Writes the nx parameter coefficients of the contrast c into row as the weighted sum of the
// cells' mean rows. Weights 0.5, 0.5, -1 give half of the first row plus half of the second minus
// the third, so a coefficient that is equal in the three rows cancels. The contents of fit->x are
// overwritten on the way.
void fitContrastFold(FitModelInfo *model, FitRecord *fit, MdlEffect *effect, const double *c, double *row) {
    int32_t nx = fit->nx;
    for (int32_t j = 0; j < nx; j++) row[j] = 0;
    // The -1 starts the walk before the first cell. The loop condition advances levels even for
    // cells of weight zero, which keeps them in step with the index into c.
    int16_t levels[mdlMaxColumns] = {-1};
    for (int32_t cell = 0; cell < effect->cellCount && mdlNextCell(effect, levels, 0) >= 0; cell++) {
        if (c[cell] == 0) continue;
        // Leaves the cell's row in fit->x, so it has to be used before the next cell is built.
        fitLsMeanRow(model, fit, effect, levels);
        for (int32_t j = 0; j < nx; j++) row[j] += c[cell] * fit->x[j];
    }
    for (int32_t j = 0; j < nx; j++)
        if (std::fabs(row[j]) < 1e-17) row[j] = 0;
}

// Runs as the cleanup routine of the effect's list. The panel id is forgotten first, so a button
// cannot look up a record that is being taken apart. The loop covers all k slots, not just the m
// in use; the unused ones have been null since allocation.
static void contrastFree(UtilCleanup *rec) {
    FitContrast *c = (FitContrast *)rec;
    sbSetText(PSTR("Free contrast"));
    slsPanelForget(c);
    manovaLinearTestFree(c->manova);
    c->manova = nullptr;
    if (c->vecs)
        for (int32_t i = 0; i < c->k; i++) MEMFree(&c->vecs[i]);
    MEMFree(&c->vecs), MEMFree(&c->xl), MEMFree(&c->rowLabels), MEMFree(&c->signs[0]), MEMFree(&c->signs[1]);
    MEMFreePtr(rec);
}

// The list can hold records of other kinds; the key is what makes the cast valid.
FitContrast *fitContrastFindLast(UtilCleanup *list) {
    for (UtilCleanup *u = list; u; u = u->next)  // the newest stands first
        if (u->key == kContrastKey) return (FitContrast *)u;
    return nullptr;
}

// Buttons carry the panel id instead of a pointer, so a click that comes after slsPanelForget
// finds no record and is ignored. Code 1 alone raises the memory alert, since 2 is either a quiet
// refusal or has been reported.
static int32_t buttonGlue(uintptr_t id, int32_t code) {
    FitContrast *c = (FitContrast *)slsPanelFind(id);
    if (!c) return 0;
    if (fitContrastButton(c, code) == 1) alertNoMemory();
    return 1;
}

void fitContrastClickRow(FitContrast *c, int32_t row, int32_t sign) {
    fitContrastMark(c->vecs[c->m - 1], c->k, row, sign, &c->plus, &c->minus);
    if (c->editColumn) dspInvalNode(c->editColumn);
}

static int32_t markClick(intptr_t record, intptr_t sign, Point p, const Rect *) {
    FitContrast *c = (FitContrast *)record;
    DspNode *leaf = c->marks[sign > 0 ? 0 : 1];
    const DspStvLeaf *s = reinterpret_cast<const DspStvLeaf *>(leaf);
    int32_t h = s->pages.lineHeight > 0 ? s->pages.lineHeight : 1;
    int32_t dv = p.v - leaf->origin.v - s->pages.labelHeight;
    if (dv < 0) return 1;
    fitContrastClickRow(c, dv / h, (int32_t)sign);
    return 1;
}

static const unsigned char *const kPlus[] = {PSTR("+")}, *const kMinus[] = {PSTR("-")};

static DspNode *markColumn(FitContrast *c, int32_t sign) {
    // The record owns the column's texts: one sign repeated.
    const unsigned char **signs = (const unsigned char **)MEMNewClear(c->k * (int32_t)sizeof(void *), PSTR("marks"));
    for (int32_t i = 0; signs && i < c->k; i++) signs[i] = sign > 0 ? kPlus[0] : kMinus[0];
    c->signs[sign > 0 ? 0 : 1] = signs;
    DspNode *leaf = dspNewStvLeaf(c->k, signs, PSTR(""), 0);
    c->marks[sign > 0 ? 0 : 1] = leaf;
    return dspNewBorderRect(2, 0, 2, 0, 15, dspNewClicker(leaf, (intptr_t)c, sign, markClick));
}

// A contrast needs a cell for each sign, hence at least two cells.
Boolean fitContrastAllowed(const MdlEffect *effect) {
    return effect && (effect->kind == 1 || effect->kind == 3) && effect->cellCount >= 2;
}

// Builds the record and its panel and returns without testing; the buttons do the rest. Fields not
// set here, such as plus, minus and manova, are taken to start at zero.
int32_t fitContrast(FitReport *report, MdlEffect *effect, void *design, DspNode *parent) {
    sbSetText(PSTR("Fit Contrast"));
    FitRecord *fit = (FitRecord *)report->personality;
    if (!fit || !fitContrastAllowed(effect)) return 2;
    int32_t k = effect->cellCount;
    // From here on the record belongs to the effect's cleanup list, so the later failure returns
    // leave it there and contrastFree releases what was allocated.
    FitContrast *c = (FitContrast *)utilCleanupAdd((int32_t)sizeof(FitContrast), kContrastKey, &effect->cleanup, contrastFree);
    if (!c) return 1;
    c->report = report, c->effect = effect, c->fit = fit, c->k = k, c->m = 1, c->parent = parent, c->design = design;
    c->vecs = (double **)MEMNewClear(k * (int32_t)sizeof(double *), PSTR("vecs"));
    if (!c->vecs) return 1;
    // The five extra places receive this contrast's results, so that one array can fill a whole
    // column of the result table under rowLabels.
    c->vecs[0] = MEMNewDoublesZero(k + 5, PSTR("vec0"));
    c->rowLabels = (const unsigned char **)MEMNewClear((k + 5) * (int32_t)sizeof(void *), PSTR("cells"));
    if (!c->vecs[0] || !c->rowLabels) return 1;
    for (int32_t i = 0; i < k; i++) c->rowLabels[i] = effect->levelNames ? effect->levelNames[i] : PSTR("");
    for (int32_t i = 0; i < 5; i++) c->rowLabels[k + i] = dspStrListItem(slsLabels, slsTxtEstimate + i);
    // The buttons below are made with this id, so the record must be registered before them.
    c->id = slsPanelRegister(c);
    DspNode *header = dspNewBorderRect(10, 10, 10, 10, 15,
                                       dspNewHList(dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtTestDetail)),
                                                   dspNewStrLeaf(effect->name)));
    c->table = dspNewHTab(dspNewStvLeaf(k, c->rowLabels, PSTR(""), 0), nullptr);
    c->editColumn = dspNewNumvLeaf(k, c->vecs[0], 6, 99, PSTR(""), 0);
    DspNode *edit = dspNewHList(c->editColumn, markColumn(c, 1));
    dspAppendChild(edit, markColumn(c, -1));
    DspNode *row = dspNewHList(c->table, dspNewBorderRect(5, 2, 2, 5, 15, edit));
    DspNode *buttons = dspNewHList(dspNewButLeaf(dspStrListItem(slsLabels, slsTxtNewColumn), 1, c->id, buttonGlue),
                                   dspNewButLeaf(dspStrListItem(slsLabels, slsTxtDone), 2, c->id, buttonGlue));
    dspAppendChild(buttons, dspNewButLeaf(dspStrListItem(slsLabels, slsTxtHelp), 3, c->id, buttonGlue));
    DspNode *body = dspNewVList(header, dspNewStrLeafTitle(effect->name));
    dspAppendChild(body, row);
    dspAppendChild(body, dspNewBorderRect(6, 6, 6, 6, 0, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtContrastHint))));
    dspAppendChild(body, buttons);
    c->panel = dspNewReveal(1, 3810, dspNewStrLeaf(PSTR("Contrast Specification")), body);
    dspAppendChild(parent, c->panel);
    docRelayout(&report->doc, report->root);
    docInval(&report->doc);
    return 0;
}

// With marks on both sides the weights sum to 1 and -1, so a ready column sums to zero as a
// contrast must.
static bool columnReady(const FitContrast *c) { return c->plus > 0 && c->minus > 0; }

// Fixes the edited column in the table and starts an empty one. A column without both signs is
// left as it is, with no message.
static int32_t newColumn(FitContrast *c) {
    if (!columnReady(c)) return 0;
    // k cells allow at most k - 1 independent contrasts, so asking for one more runs the test
    // instead. With three cells the second press does so, with two cells the first.
    if (c->m >= c->k - 1) return fitContrastButton(c, 2);
    // Allocated before anything changes, so a failure leaves the panel and the column under edit
    // intact.
    double *v = MEMNewDoublesZero(c->k + 5, PSTR("vec"));
    if (!v) {
        alertNoMemory();
        return 2;  // said already
    }
    dspAppendChild(c->table, dspNewNumvLeaf(c->k, c->vecs[c->m - 1], 6, 99, PSTR(""), 0));
    c->vecs[c->m++] = v;
    dspNumvSetValues(c->editColumn, v);
    c->plus = c->minus = 0;
    docRelayout(&c->report->doc, c->report->root);
    docInval(&c->report->doc);
    return 0;
}

// Gets the record itself, not the panel id, because showResults has forgotten the id by the time
// this menu exists.
static int32_t powerPopup(uintptr_t record, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    FitContrast *c = (FitContrast *)record;
    if (item != 1 || !c->results) return 1;
    FitSummary *s = &c->fit->summary;
    // The second of the five results of the first contrast; the other contrasts do not enter the
    // dialog.
    double se = c->vecs[0][c->k + 1];
    if (fitPowerDialog(&c->report->doc, c->results, PSTR("Contrast"), c->joint[0], (int32_t)c->joint[1], s->ssError,
                       s->dfError, s->dfModel, se, &c->effect->cleanup) == 1)
        alertNoMemory();
    return 1;
}

// Shows the folded rows, one column per contrast, and tags those that fail the estimability check.
// It reads c->xl, so contrastTest must have filled that first.
static DspNode *parameterFunction(FitContrast *c) {
    FitRecord *fit = c->fit;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(fit->nx, fit->parmnames, PSTR("Parameter"), 0), nullptr);
    for (int32_t i = 0; i < c->m; i++) {
        const double *row = c->xl + (size_t)i * fit->nx;
        DspNode *col = dspNewNumvLeaf(fit->nx, row, 6, 99, PSTR(""), 0);
        if (!fitEstimabilityCheck(fit, row)) col = dspNewVList(col, dspNewStrLeaf(PSTR("NonEst")));
        dspAppendChild(tab, col);
    }
    return dspNewReveal(0, 3800, dspNewStrLeaf(PSTR("Parameter Function")), tab);
}

// Puts the results where the panel stood and closes the record to further input. The null panel
// makes fitContrastButton refuse, and the other pointers are cleared because they led into the
// panel that was replaced.
static void showResults(FitContrast *c, DspNode *list, DspNode *pop) {
    c->results = list;
    DspNode *body = pop ? dspNewVList(list, pop) : list;
    DspNode *outline = dspNewReveal(1, 3800, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtContrast)), body);
    dspReplaceChild(c->parent, c->panel, outline);
    c->panel = nullptr, c->editColumn = nullptr, c->marks[0] = c->marks[1] = nullptr;
    slsPanelForget(c);
    docRelayout(&c->report->doc, c->report->root);
    docInval(&c->report->doc);
    sbSetText(PSTR(""));
    utilArrowCursor();
}

// In a MANOVA report the contrasts are tested jointly under the design of
// the test that asked; no univariate t tests.
static int32_t multivariateTest(FitContrast *c, double *const *rows, const uint8_t *usable) {
    sbSetText(PSTR("Contrast Solving"));
    // An earlier try may have left a result here, since a failed test keeps the panel up and lets
    // Done be pressed again.
    manovaLinearTestFree(c->manova);
    c->manova = nullptr;
    int32_t singular = manovaLinearTest(c->report, (MMatrix *)c->design, c->m, rows, usable, nullptr, c->effect,
                                        &c->manova);
    if (singular < 0) {
        docInval(&c->report->doc);
        utilArrowCursor();
        // Only -1 is passed on as out of memory; other negative values become a refusal without an
        // alert.
        return singular == -1 ? 1 : 2;
    }
    sbSetText(PSTR("Contrast Finishing"));
    DspNode *list = dspNewVList(nullptr, nullptr);
    if (c->nonEstimable || singular) dspAppendChild(list, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtContrastNote)));
    DspNode *tab = dspNewHTab(dspNewStvLeaf(c->k, c->rowLabels, PSTR(""), 0), nullptr);
    // Shows the k weights alone: the five result places after them are not filled on this path.
    for (int32_t i = 0; i < c->m; i++) dspAppendChild(tab, dspNewNumvLeaf(c->k, c->vecs[i], 6, 99, PSTR(""), 0));
    dspAppendChild(list, tab);
    dspAppendChild(list, manovaTestTable((MMatrix *)c->design, c->manova));
    dspAppendChild(list, parameterFunction(c));
    showResults(c, list, nullptr);
    return 0;
}

// Tests the finished columns. An unfinished last column is dropped if others stand before it, so
// two ready columns and a third with only plus marks give a test of two; if it is the sole column,
// the user is asked for marks.
static int32_t contrastTest(FitContrast *c) {
    utilWatchCursor();
    if (!columnReady(c)) {
        if (c->m < 2) {
            alertNoteText(PSTR("Click at least one each of Plus and Minus"), nullptr, nullptr, nullptr);
            utilArrowCursor();
            return 2;
        }
        c->m -= 1;
        MEMFree(&c->vecs[c->m]);
    }
    FitRecord *fit = c->fit;
    FitModelInfo *model = &c->report->run.model;
    int32_t nx = fit->nx, m = c->m;
    sbSetText(PSTR("Contrast Folding"));
    MEMFree(&c->xl);
    c->xl = MEMNewDoublesZero(m * nx, PSTR("xl"));
    double **rows = (double **)MEMNewClear(m * (int32_t)sizeof(double *), PSTR("rows"));
    uint8_t *usable = (uint8_t *)MEMNewClear(m, PSTR("usable"));
    if (!c->xl || !rows || !usable) {
        MEMFree(&rows), MEMFree(&usable);
        docInval(&c->report->doc);
        return 1;
    }
    c->nonEstimable = 0;
    for (int32_t i = 0; i < m; i++) {
        rows[i] = c->xl + (size_t)i * nx;
        fitContrastFold(model, fit, c->effect, c->vecs[i], rows[i]);
        usable[i] = 1;
        // A non-estimable row stays in the test. It is counted for the note above the results, and
        // parameterFunction tags it.
        if (!fitEstimabilityCheck(fit, rows[i])) c->nonEstimable++;
    }
    // The callee borrows rows and usable, so they are freed here whatever it returns.
    if (c->design) {
        int32_t r = multivariateTest(c, rows, usable);
        MEMFree(&rows), MEMFree(&usable);
        return r;
    }
    sbSetText(PSTR("Contrast t test"));
    double out[5];
    double *res = MEMNewDoublesZero(5 * m, PSTR("contRes"));
    // With random effects the effect is tested against its synthesised denominator.
    double mse = fit->summary.msError, dfe = fit->summary.dfError;
    FitEms *ems = fitEmsFind(fit);
    // The pointer difference is the effect's index, so the effect must lie in this model's array.
    // Index 0, or one past the table, keeps the error mean square and degrees of freedom of the
    // fit.
    int32_t e = (int32_t)(c->effect - model->effects);
    if (ems && e > 0 && e < ems->nEff) mse = ems->msDen[e], dfe = ems->dfDen[e];
    // A failed allocation of res is turned into the same negative status as a failed test, so both
    // share one exit. A positive status is not a failure and just adds the note.
    int32_t singular = res ? fitLinearTest(fit, m, rows, usable, nullptr, mse, dfe, res, c->joint) : -1;
    MEMFree(&rows), MEMFree(&usable);
    if (singular < 0) {
        MEMFree(&res);
        docInval(&c->report->doc);
        return 1;
    }
    for (int32_t i = 0; i < m; i++) {
        memcpy(out, res + 5 * i, sizeof out);
        // With three cells, the second contrast's results go from res[5..9] to places 3 to 7 of
        // its vector.
        memcpy(c->vecs[i] + c->k, out, sizeof out);
    }
    MEMFree(&res);
    sbSetText(PSTR("Contrast Finishing"));
    c->jointLabels[0] = dspStrListItem(slsLabels, slsTxtSumSquares);
    c->jointLabels[1] = dspStrListItem(slsLabels, slsTxtNumDF);
    c->jointLabels[2] = dspStrListItem(slsLabels, slsTxtFRatio);
    c->jointLabels[3] = dspStrListItem(slsLabels, slsTxtProbF);
    DspNode *list = dspNewVList(nullptr, nullptr);
    if (c->nonEstimable || singular) dspAppendChild(list, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtContrastNote)));
    if (ems) dspAppendChild(list, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtRandomNote)));
    DspNode *tab = dspNewHTab(dspNewStvLeaf(c->k + 5, c->rowLabels, PSTR(""), 0), nullptr);
    for (int32_t i = 0; i < m; i++) dspAppendChild(tab, dspNewNumvLeaf(c->k + 5, c->vecs[i], 6, 99, PSTR(""), 0));
    dspAppendChild(list, tab);
    DspNode *joint = dspNewHTab(dspNewStvLeaf(4, c->jointLabels, PSTR(""), 0), dspNewNumvLeaf(4, c->joint, 12, 99, PSTR(""), 0));
    dspAppendChild(list, dspNewBorderRect(5, 5, 5, 5, 15, joint));
    dspAppendChild(list, parameterFunction(c));
    showResults(c, list, dspNewPopupLeafStd(slsPowerMenu, nullptr, (uintptr_t)c, 0, powerPopup));
    return 0;
}

// The codes are those given to the buttons in fitContrast. Once the results are up the panel is
// null and every code is refused.
int32_t fitContrastButton(FitContrast *c, int32_t button) {
    if (!c || !c->panel) return 2;
    switch (button) {
        case 1: return newColumn(c);
        case 2: return contrastTest(c);
        case 3: hostShowHelpTopic(3810); return 0;
        default: return 2;
    }
}

// Points into the record, so it lasts as long as the record does. The values are zero until a
// univariate test has run.
const double *fitContrastResults(FitContrast *c, int32_t i) { return i >= 0 && i < c->m ? c->vecs[i] + c->k : nullptr; }
const double *fitContrastJoint(FitContrast *c) { return c->joint; }
const ManovaTest *fitContrastMultivariate(FitContrast *c) { return c->manova; }
