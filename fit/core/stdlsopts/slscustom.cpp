// Custom tests: the user types one or more columns of parameter
// coefficients; Done estimates each linear function with its t test, tests
// them jointly, freezes the columns and offers the power of the joint test.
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

// Lets the user type columns of parameter coefficients and tests them as linear functions, one by
// one and together. fitCustomTest builds the record and the editable table, addColumn widens it,
// and customRun tidies the columns, checks them and passes them to the univariate or the
// multivariate test. The typed vectors go to the test directly, since they are already
// coefficients of the parameters. After a successful test, finish locks the table and the record
// refuses further buttons; after a failure the panel stays open. Status codes are 0 for done, 1
// for out of memory and 2 for refused.
enum : int16_t { slsPowerMenu = 31257 };
// The size of editLeaves, so addColumn has to stop before it writes at this index.
enum : int32_t { customMaxColumns = 80 };

// vecs has nparm slots of nparm coefficients, with the first m in use, and editLeaves runs
// parallel to it. labels holds five names for the single results and then four for the joint test.
// A null design selects the univariate test.
struct FitCustomTest {
    UtilCleanup link;
    FitReport *report;
    int32_t m, nparm;
    double **vecs;
    DspNode *list, *table, *edit, *buttons, *outline, *parent;
    double *results;  // five per column
    double joint[4];
    ManovaTest *manova;
    void *design;
    uint32_t id;
    DspNode *editLeaves[customMaxColumns];
    const unsigned char *labels[9];
    Boolean tested;
};

static const int32_t kCustomKey = (int32_t)kitFourCC("vxcu");

// Goes over all nparm slots, which were cleared when allocated, and leaves the borrowed report,
// design and parent alone.
static void customFree(UtilCleanup *rec) {
    FitCustomTest *c = (FitCustomTest *)rec;
    slsPanelForget(c);
    manovaLinearTestFree(c->manova);
    c->manova = nullptr;
    if (c->vecs)
        for (int32_t i = 0; i < c->nparm; i++) MEMFree(&c->vecs[i]);
    MEMFree(&c->vecs), MEMFree(&c->results);
    MEMFreePtr(rec);
}

FitCustomTest *fitCustomTestFindLast(UtilCleanup *list) {
    for (UtilCleanup *u = list; u; u = u->next)  // the newest stands first
        if (u->key == kCustomKey) return (FitCustomTest *)u;
    return nullptr;
}

static int32_t buttonGlue(uintptr_t id, int32_t code) {
    FitCustomTest *c = (FitCustomTest *)slsPanelFind(id);
    if (!c) return 0;
    if (fitCustomTestButton(c, code) == 1) alertNoMemory();
    return 1;
}

// Takes the record off the list without freeing it. Walking the links themselves lets the head be
// removed like any other entry.
static void unlink(UtilCleanup **list, UtilCleanup *rec) {
    for (UtilCleanup **p = list; *p; p = &(*p)->next)
        if (*p == rec) {
            *p = rec->next;
            return;
        }
}

// Opens the panel with one column of zeros. Memory failure for the vectors undoes the whole
// record, so no half-built test stays on the list.
int32_t fitCustomTest(FitReport *report, void *design, DspNode *parent) {
    FitRecord *fit = (FitRecord *)report->personality;
    if (!fit || fit->nx < 1) return 2;
    // A MANOVA report keeps its tests on its own list.
    UtilCleanup **list = design ? manovaCleanupList(report) : &fit->tests.cleanup;
    if (!list) return 2;
    FitCustomTest *c = (FitCustomTest *)utilCleanupAdd((int32_t)sizeof(FitCustomTest), kCustomKey, list, customFree);
    if (!c) return 1;
    c->report = report, c->m = 1, c->nparm = fit->nx, c->parent = parent, c->design = design;
    c->vecs = (double **)MEMNewClear(c->nparm * (int32_t)sizeof(double *), PSTR("vecs"));
    if (c->vecs) c->vecs[0] = MEMNewDoublesZero(c->nparm, PSTR("EVec"));
    if (!c->vecs || !c->vecs[0]) {
        // Must come before the free, or the list would keep a pointer to released memory.
        unlink(list, &c->link);
        customFree(&c->link);
        return 1;
    }
    // The buttons take this id when they are made, so registration comes first.
    c->id = slsPanelRegister(c);
    c->editLeaves[0] = dspNewNumvEdit(c->nparm, c->vecs[0], 10, 99, PSTR(" "), 0, nullptr, 0);
    c->table = dspNewHTab(dspNewStvLeaf(c->nparm, fit->parmnames, PSTR("Parameter"), 0), c->editLeaves[0]);
    c->buttons = dspNewHList(dspNewButLeaf(dspStrListItem(slsLabels, slsTxtDone), 1, c->id, buttonGlue),
                             dspNewButLeaf(dspStrListItem(slsLabels, slsTxtAddColumn), 2, c->id, buttonGlue));
    dspAppendChild(c->buttons, dspNewButLeaf(dspStrListItem(slsLabels, slsTxtHelp), 3, c->id, buttonGlue));
    c->list = dspNewVList(dspNewStrEditLeaf(120, PSTR(" >. . . .")), c->table);
    dspAppendChild(c->list, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtCustomHint)));
    dspAppendChild(c->list, c->buttons);
    c->outline = dspNewReveal(1, 3850, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtCustomTest)), c->list);
    dspAppendChild(parent, c->outline);
    docRelayout(&report->doc, report->root);
    docInval(&report->doc);
    return 0;
}

// Adds an empty column, up to one per parameter: more could not be independent, and vecs has no
// slot for them. At the limit it beeps and returns 0, so no memory alert follows.
static int32_t addColumn(FitCustomTest *c) {
    if (c->m >= c->nparm || c->m >= customMaxColumns) {
        SysBeep(1);
        return 0;
    }
    // Nothing has changed yet if this fails, so the panel stays usable.
    double *v = MEMNewDoublesZero(c->nparm, PSTR("addv"));
    if (!v) return 1;
    c->vecs[c->m] = v;
    c->editLeaves[c->m] = dspNewNumvEdit(c->nparm, v, 10, 99, PSTR(" "), 0, nullptr, 0);
    dspAppendChild(c->table, c->editLeaves[c->m]);
    c->m++;
    docRelayout(&c->report->doc, c->report->root);
    docInval(&c->report->doc);
    return 0;
}

// Uses the joint test and the second of the first column's five results. It is offered after a
// successful univariate test, so c->results is filled by then.
static int32_t powerPopup(uintptr_t record, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    FitCustomTest *c = (FitCustomTest *)record;
    if (item != 1) return 1;
    FitRecord *fit = (FitRecord *)c->report->personality;
    FitSummary *s = &fit->summary;
    if (fitPowerDialog(&c->report->doc, c->list, dspStrListItem(slsLabels, slsTxtCustomTest), c->joint[0],
                       (int32_t)c->joint[1], s->ssError, s->dfError, s->dfModel, c->results[1], &fit->tests.cleanup) == 1)
        alertNoMemory();
    return 1;
}

// Missing cells count as zeros, so a column of 0, missing, 0 is taken as empty.
static bool allZero(const double *v, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (v[i] != 0 && !numIsMissing(v[i])) return false;
    return true;
}

// Freezes the tested columns; only a univariate test offers its power.
static void finish(FitCustomTest *c, int32_t singular, int32_t power) {
    if (singular) dspAppendChild(c->list, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtCustomNote)));
    dspRemoveChild(c->list, c->buttons);
    c->buttons = nullptr;
    dspFreezeNumvEdit(c->table);
    if (power) dspAppendChild(c->list, dspNewPopupLeafStd(slsPowerMenu, nullptr, (uintptr_t)c, 0, powerPopup));
    c->tested = 1;
    slsPanelForget(c);
    docRelayout(&c->report->doc, c->report->root);
    docInval(&c->report->doc);
}

static int32_t customRun(FitCustomTest *c) {
    if (c->m >= customMaxColumns) return 2;
    FitRecord *fit = (FitRecord *)c->report->personality;
    int32_t n = c->nparm;
    // Drops an untouched last column, such as one added and not filled in. Zero columns before it
    // are kept.
    if (c->m > 0 && allZero(c->vecs[c->m - 1], n)) {
        c->m -= 1;
        // The leaf that shows the vector goes before the vector is freed.
        dspRemoveChild(c->table, c->editLeaves[c->m]);
        c->editLeaves[c->m] = nullptr;
        MEMFree(&c->vecs[c->m]);
    }
    // The sole column was empty and is now gone. The panel stays up, and Add Column can fill slot
    // 0 again.
    if (c->m == 0) {
        SysBeep(1);
        docRelayout(&c->report->doc, c->report->root);
        return 2;
    }
    int32_t m = c->m;
    uint8_t *usable = (uint8_t *)MEMNewClear(m, PSTR("usable"));
    double *scale = MEMNewDoublesZero(m, PSTR("scale"));
    MEMFree(&c->results);
    // Starts out missing instead of zero, so a result the test does not write cannot pass for a
    // real 0.
    c->results = MEMNewDoublesMissing(5 * m, PSTR("estimS"));
    if (!usable || !scale || !c->results) {
        MEMFree(&usable), MEMFree(&scale);
        return 1;
    }
    for (int32_t i = 0; i < m; i++) {
        double *v = c->vecs[i];
        // A missing coefficient (a cleared cell) counts as 0.
        for (int32_t j = 0; j < n; j++)
            if (numIsMissing(v[j])) v[j] = 0;
        // Comes after the missing values are replaced, so the check sees plain numbers. A
        // non-estimable column raises a note and is marked unusable, but the run goes on with the
        // others.
        usable[i] = (uint8_t)(fitEstimabilityCheck(fit, v) != 0);
        if (!usable[i]) alertNoteText(PSTR("Non-Estimable Test"), nullptr, nullptr, nullptr);
        // Sums each coefficient's size over its parameter's corrSS: coefficients 1 and -2 with
        // corrSS 4 and 8 give 1/4 + 2/8 = 0.5. Parameters whose corrSS is not positive are
        // skipped, which avoids a division by zero.
        for (int32_t j = 0; j < n; j++)
            if (v[j] != 0 && fit->corrSS[j] > 0) scale[i] += std::fabs(v[j]) / fit->corrSS[j];
    }
    if (c->design) {
        // A failed run leaves the panel open, so a second press can find an earlier result here.
        manovaLinearTestFree(c->manova);
        c->manova = nullptr;
        int32_t singular = manovaLinearTest(c->report, (MMatrix *)c->design, m, c->vecs, usable, scale, nullptr, &c->manova);
        MEMFree(&usable), MEMFree(&scale);
        // The work arrays are released before this test of the status, so the early return leaks
        // nothing.
        if (singular < 0) return singular == -1 ? 1 : 2;
        dspAppendChild(c->list, manovaTestTable((MMatrix *)c->design, c->manova));
        finish(c, singular, 0);
        return 0;
    }
    int32_t singular = fitLinearTest(fit, m, c->vecs, usable, scale, fit->summary.msError, fit->summary.dfError,
                                     c->results, c->joint);
    MEMFree(&usable), MEMFree(&scale);
    if (singular < 0) return 1;
    // Both loops rely on the label numbers in the string list being consecutive, five from
    // slsTxtEstimate and four from slsTxtSumSquares.
    for (int32_t k = 0; k < 5; k++) c->labels[k] = dspStrListItem(slsLabels, slsTxtEstimate + k);
    for (int32_t k = 0; k < 4; k++) c->labels[5 + k] = dspStrListItem(slsLabels, slsTxtSumSquares + k);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(5, c->labels, PSTR(""), 0), nullptr);
    // Column i reads its five values from 5 * i on, so the third column starts at index 10.
    for (int32_t i = 0; i < m; i++) dspAppendChild(tab, dspNewNumvLeaf(5, c->results + 5 * i, 12, 99, PSTR(""), 0));
    dspAppendChild(c->list, tab);
    DspNode *joint = dspNewHTab(dspNewStvLeaf(4, c->labels + 5, PSTR(""), 0), dspNewNumvLeaf(4, c->joint, 12, 99, PSTR(""), 0));
    dspAppendChild(c->list, dspNewBorderRect(5, 5, 5, 5, 15, joint));
    finish(c, singular, 1);
    return 0;
}

// The codes are not those of the contrast panel: here 1 runs the test and 2 adds a column. The
// tested flag keeps a finished record from being run again.
int32_t fitCustomTestButton(FitCustomTest *c, int32_t button) {
    if (!c || c->tested) return 2;
    switch (button) {
        case 1: return customRun(c);
        case 2: return addColumn(c);
        case 3: hostShowHelpTopic(3850); return 0;
        default: return 2;
    }
}

// Hands out the vector itself, so a caller can write coefficients as well as read them. The
// pointer dies if customRun drops the column as empty.
double *fitCustomTestColumn(FitCustomTest *c, int32_t i) { return i >= 0 && i < c->m ? c->vecs[i] : nullptr; }
// Null until a run has allocated the results; after a multivariate run the values are still
// missing.
const double *fitCustomTestResults(FitCustomTest *c, int32_t i) {
    return c->results && i >= 0 && i < c->m ? c->results + 5 * i : nullptr;
}
const double *fitCustomTestJoint(FitCustomTest *c) { return c->joint; }
const ManovaTest *fitCustomTestMultivariate(FitCustomTest *c) { return c->manova; }
