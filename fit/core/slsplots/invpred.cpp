// Inverse prediction: a panel for up to eight target responses, a
// confidence level and the regressor settings with one left blank; Done
// solves the fitted model for the blank regressor at each target, with
// fiducial limits, and shows them in place of the panel.
#include <cmath>

#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/editbox.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/types.h"
#include "numeric/distcentral.h"
#include "numeric/moments.h"
#include "shell/docs.h"
#include "shell/help.h"

// Builds a panel of editable fields over the record's own arrays and, on button 1, swaps it for
// read-only tables. Each record sits on two lists: the caller's cleanup list, which frees it
// through fitInvPredFree, and the gLive chain, through which a button press finds it. Title,
// names, estimates and C are kept as the caller's pointers, so they must outlive the record. A run
// checks the blanks, the targets and the level, and changes the display only once the solver has
// succeeded, so a refused run leaves the panel up for another try.
enum : int16_t { plotLabels = 24049 };
enum : int32_t { invTargets = 8 };

struct FitInvPred {
    UtilCleanup link;
    const unsigned char *title;
    unsigned char *const *names;
    int32_t n;
    int32_t kind;
    const double *b, *C;
    double s2, dfError;
    // Owned by the record. Entry 0 is left out of the editor and of the search for the blank, so
    // the regressors begin at 1.
    double *x;  // "fiduX"
    double targets[invTargets];
    double level;
    // panel turns null once results have replaced it, which keeps button 1 from running again.
    DspNode *body, *panel, *outline;
    int32_t k, count;
    // Packed by count, not by invTargets: with 3 targets the second block starts at 3 and the
    // third at 6.
    double results[3 * invTargets];
    double shown[invTargets];  // the targets as entered
    // A length byte and up to 39 characters. The text is built in a local, so it is kept here for
    // the column that shows it.
    unsigned char heading[40];
    DocRecord *report;
    // The buttons carry this number instead of a pointer, so a press that comes after the record
    // is gone finds nothing rather than freed memory.
    uint32_t id;
    FitInvPred *nextLive;
};

// The panels alive, so that a button's number finds its panel.
static FitInvPred *gLive = nullptr;
static uint32_t gNextId = 0;

static FitInvPred *liveFind(uint32_t id) {
    for (FitInvPred *p = gLive; p; p = p->nextLive)
        if (p->id == id) return p;
    return nullptr;
}

// A record that is not on the chain is simply not found; fitInversePrediction relies on this when
// it frees one before chaining it.
static void liveRemove(FitInvPred *rec) {
    for (FitInvPred **p = &gLive; *p; p = &(*p)->nextLive)
        if (*p == rec) {
            *p = rec->nextLive;
            return;
        }
}

// The cast back needs link to stay the first member. The record leaves the chain before its memory
// goes, or liveFind would walk through it.
void fitInvPredFree(UtilCleanup *rec) {
    FitInvPred *p = (FitInvPred *)rec;
    liveRemove(p);
    MEMFree(&p->x);
    MEMFreePtr(rec);
}

// Takes a half-built record off the caller's list without freeing it; otherwise the list would
// still hold it after fitInvPredFree.
static void unlinkFrom(UtilCleanup **list, UtilCleanup *rec) {
    for (UtilCleanup **p = list; *p; p = &(*p)->next)
        if (*p == rec) {
            *p = rec->next;
            return;
        }
}

static int32_t buttonProc(uintptr_t id, int32_t code) {
    FitInvPred *p = liveFind(id);
    return p ? fitInvPredButton(p, code) : 0;
}

static const unsigned char *label(int32_t item) { return dspStrListItem(plotLabels, item); }

// Returns 0 with the panel in place, 1 when memory runs out, and 2 when n is below 2, which leaves
// no regressor to solve for.
int32_t fitInversePrediction(DocRecord *report, const unsigned char *responseName, UtilCleanup **cleanup,
                             DspNode *parent, int32_t n, unsigned char *const *parmNames, const double *settings,
                             const double *estimates, const double *cross, double s2, double dfError, int32_t kind) {
    if (n < 2) return 2;
    FitInvPred *p = (FitInvPred *)utilCleanupAdd((int32_t)sizeof(FitInvPred), (int32_t)kitFourCC("vxip"), cleanup,
                                                 fitInvPredFree);
    if (!p) return 1;
    p->x = MEMNewDoubles(n, PSTR("fiduX"));
    if (!p->x) {
        unlinkFrom(cleanup, &p->link);
        fitInvPredFree(&p->link);
        return 1;
    }
    p->title = responseName, p->names = parmNames, p->n = n, p->kind = kind;
    p->b = estimates, p->C = cross, p->s2 = s2, p->dfError = dfError, p->report = report;
    for (int32_t i = 0; i < n; i++) p->x[i] = settings ? settings[i] : 0;
    // One regressor: it is the one solved for.
    if (n == 2) p->x[1] = numMissingValue();
    for (int32_t i = 0; i < invTargets; i++) p->targets[i] = numMissingValue();
    p->level = 0.95;
    p->id = ++gNextId;
    p->nextLive = gLive, gLive = p;

    DspNode *list = dspNewVList(nullptr, nullptr);
    if (n >= 3) {
        DspNode *set = dspNewHTab(dspNewStvLeaf(n - 1, parmNames + 1, label(8), 0), nullptr);
        dspAppendChild(set, dspNewNumvEdit(n - 1, p->x + 1, 10, 99, PSTR("X"), 0, nullptr, 0));
        dspAppendChild(list, set);
        dspAppendChild(list, dspNewStrLeaf(label(9)));
    }
    DspNode *tab = dspNewHTab(dspNewNumvEdit(invTargets, p->targets, 10, 99, responseName, 0, nullptr, 0), nullptr);
    dspAppendChild(tab, dspNewNumvEdit(1, &p->level, 7, 4, label(10), 0, nullptr, 0));
    dspAppendChild(list, dspNewHList(dspNewStrLeaf(label(11)), dspNewStrLeaf(responseName)));
    dspAppendChild(list, tab);
    dspAppendChild(list, dspNewHList(dspNewButLeaf(label(12), 1, p->id, buttonProc),
                                     dspNewButLeaf(label(13), 2, p->id, buttonProc)));
    p->panel = list;
    // body stays under the outline for good, so a run can take the panel out of it and append the
    // results in the same place.
    p->body = dspNewVList(list, nullptr);
    p->outline = dspNewReveal(1, 4540, dspNewStrLeaf(label(7)), p->body);
    dspAppendChild(parent, p->outline);
    if (report) docRelayout(report, report->root);
    return 0;
}

// These hand out the record's own storage, so a value written through them is what the next run
// reads.
double *fitInvPredSettings(FitInvPred *p) { return p->x; }
double *fitInvPredTargets(FitInvPred *p) { return p->targets; }
double *fitInvPredLevel(FitInvPred *p) { return &p->level; }
const double *fitInvPredResults(const FitInvPred *p, int32_t *count) {
    *count = p->count;
    return p->results;
}

static int32_t refuse(int32_t item) {
    alertMessage(label(item));
    return item;
}

static int32_t invPredRun(FitInvPred *p) {
    // A value still being typed counts.
    if (utilEditBoxOwner()) utilEditBoxFinish();
    int32_t k = -1, blanks = 0;
    for (int32_t i = 1; i < p->n; i++)
        if (numIsMissing(p->x[i])) k = i, blanks++;
    // With no blank there is nothing to solve for, and with two k would name only the last.
    if (blanks != 1) return refuse(14);
    double y[invTargets];
    int32_t count = 0;
    // The first blank target ends the list, so values after a gap are not used.
    for (int32_t i = 0; i < invTargets && !numIsMissing(p->targets[i]); i++) {
        double v = p->targets[i];
        if (p->kind == 1) {
            // Kind 1 is solved on the logit scale: 0.75 becomes log(3), about 1.0986, while shown
            // keeps 0.75. A target not strictly between 0 and 1 ends the list, keeping those
            // before it.
            if (!(v > 0 && v < 1)) break;
            v = log(v / (1 - v));
        }
        p->shown[count] = p->targets[i];
        y[count++] = v;
    }
    if (count == 0) return refuse(15);
    // A level outside (0, 1) has no quantile; it is refused, not guessed at.
    double t = 0;
    if (!(p->level > 0 && p->level < 1) || !(p->dfError > 0) ||
        quantileT(1 - (1 - p->level) / 2, p->dfError, &t) != 0 || numIsMissing(t))
        return refuse(21);
    t = fabs(t);
    int32_t status = vecInversePrediction(t, p->n, p->x, count, y, p->C, p->s2, p->b, k, p->results);
    // Status 99 is shown like a plain success.
    if (status != 0 && status != 99) return refuse(16);
    p->k = k, p->count = count;
    // The results keep the three blocks of count values each, side by side.
    Str255 h;
    pstrCopy(label(4), h);
    pstrAppend(h, p->names[k]);
    if (h[0] > 39) h[0] = 39;
    pstrCopy(h, p->heading);
    dspRemoveChild(p->body, p->panel);
    p->panel = nullptr;
    DspNode *tab = dspNewHTab(dspNewNumvLeaf(count, p->shown, 10, 99, p->title, 0), nullptr);
    dspAppendChild(tab, dspNewNumvLeaf(count, p->results, 12, 99, p->heading, 0));
    dspAppendChild(tab, dspNewNumvLeaf(count, p->results + count, 12, 99, label(17), 0));
    dspAppendChild(tab, dspNewNumvLeaf(count, p->results + 2 * count, 12, 99, label(18), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, &p->level, 6, 4, label(19), 0));
    dspAppendChild(p->body, tab);
    if (p->n >= 3) {
        DspNode *set = dspNewHTab(dspNewStvLeaf(p->n, p->names, label(8), 0), nullptr);
        dspAppendChild(set, dspNewNumvLeaf(p->n, p->x, 8, 99, PSTR("X"), 0));
        dspAppendChild(p->body, dspNewReveal(0, 4540, dspNewStrLeaf(label(20)), set));
    }
    if (p->report) {
        docRelayout(p->report, p->report->root);
        docInval(p->report);
    }
    return 0;
}

int32_t fitInvPredButton(FitInvPred *p, int32_t button) {
    if (!p) return 0;
    if (button == 1) return p->panel ? invPredRun(p) : 0;
    if (button == 2) helpShowTopic(4540);
    return 0;
}
