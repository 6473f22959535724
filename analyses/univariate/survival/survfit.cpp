// The fits of the transformed plots: each plot's pop-up fits its
// distribution by maximum likelihood to every level group, draws the fitted
// lines and adds the estimates table with profile-likelihood limits.
#include <cmath>
#include <cstring>

#include "analyses/univariate/survival/surv.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"

// Fits one distribution to all level groups when its plot's pop-up asks for it. survFitPopup turns
// the menu into a kind, and survFitDistribution rebuilds the launch groups, fits each one, lets
// storeFit file the numbers and fitLine draw the line, then adds the table through survFitTable. A
// Weibull fit goes on to scaleShape, which restates the same estimates in the fourth slot for a
// second table. Each slot array holds three runs of G values: the estimates, then the two limits.
static const unsigned char *L(int32_t k) { return dspStrListItem(24018, k); }

// labelBase starts a run of labels: one per parameter, then two limits per parameter. For the
// second entry, with base 40 and two parameters, 40 and 41 are the estimates and 42 to 45 the
// limits.
struct FitKind {
    int32_t title, labelBase, parms;
};
static const FitKind kKinds[3] = {{30, 52, 1}, {32, 40, 2}, {33, 46, 2}};

// The fourth slot's messages pointer is an alias set by scaleShape, so it is cleared without being
// freed again.
void survFitsFree(SurvRecord *r) {
    for (int32_t s = 0; s < 4; s++) {
        MEMFree(&r->fits[s].estA);
        MEMFree(&r->fits[s].estB);
        if (s < 3) MEMFree(&r->fits[s].messages);  // the scale-shape slot shares the Weibull's
        r->fits[s].messages = nullptr;
    }
    MEMFree(&r->eventCount);
}

// Allocates just what the slot does not have yet, so calling it again keeps existing arrays. The
// estimates start missing, which is what a group without a fit shows.
static int32_t allocSlot(SurvFitSlot *s, int32_t G, bool two, bool ownMessages) {
    if (!s->estA) s->estA = MEMNewDoublesMissing(3 * G, PSTR("PA"));
    if (two && !s->estB) s->estB = MEMNewDoublesMissing(3 * G, PSTR("PB"));
    if (ownMessages && !s->messages)
        s->messages = (unsigned char **)MEMNewClear(G * (int32_t)sizeof(unsigned char *), PSTR("PMsg"));
    return s->estA && (!two || s->estB) && (!ownMessages || s->messages) ? 0 : 1;
}

static DspNode *stv(int32_t n, unsigned char **strings, const unsigned char *label) {
    return dspNewStvLeaf(n, strings, label, 0);
}

static void appendColumn(DspNode *tab, DspNode *col) {
    if (tab && col) dspAppendChild(tab, col);
}

// Builds the table of one parameterization. A null estB means a single parameter, and a null
// groupColumnName means there is no column of group names.
static void survFitTable(DspNode *parent, int32_t n, const double *estA, const double *estB, unsigned char **messages,
                         const unsigned char *groupColumnName, unsigned char **groupNames, const double *eventCounts,
                         int32_t title, int32_t labelBase, const unsigned char *note, bool withLimits) {
    DspNode *first = dspNewNumvLeaf(n, estA, -10, 99, L(labelBase), 0);
    // The table needs a first column to be created with: the group names if there are any,
    // otherwise the first estimates.
    DspNode *tab = groupColumnName ? survTabTable(stv(n, groupNames, groupColumnName)) : survTabTable(first);
    if (groupColumnName) appendColumn(tab, first);
    int32_t p = estB ? 2 : 1;
    if (estB) appendColumn(tab, dspNewNumvLeaf(n, estB, -10, 99, L(labelBase + 1), 0));
    if (messages) appendColumn(tab, stv(n, messages, PSTR("")));
    if (withLimits) {
        const double *ests[2] = {estA, estB};
        for (int32_t k = 0; k < p; k++) {
            // Skipping n values reaches the run with the first limit, skipping 2 * n the second.
            appendColumn(tab, dspNewNumvLeaf(n, ests[k] + n, -10, 99, L(labelBase + p + 2 * k), 0));
            appendColumn(tab, dspNewNumvLeaf(n, ests[k] + 2 * n, -10, 99, L(labelBase + p + 2 * k + 1), 0));
        }
    }
    appendColumn(tab, dspNewNumvLeaf(n, eventCounts, 6, 0, L(11), 0));
    DspNode *body = dspNewBorderRect(5, 1, 5, 1, 0, tab);
    if (note) body = dspNewVList(dspNewStrLeaf(note), body);
    DspNode *outline = dspNewReveal(1, 8830, dspNewStrLeaf(L(title)), body);
    if (parent && outline) dspAppendChild(parent, outline);
}

// The fitted line of a converged group across the plot's x axis.
static void fitLine(SurvRecord *r, SurvGroup *grp, int32_t kind, const double *est) {
    // The end points are kept in the group because the line leaf is linked to these arrays. Two
    // suffice, since each fitted distribution is a straight line on its transformed axes.
    double *x = grp->fitX[kind], *y = grp->fitY[kind];
    AxisRecord *xAxis = kind == survKindExp ? &r->timeAxis : &r->logTimeAxis;
    AxisRecord *yAxis = kind == survKindExp ? &r->negLogAxis : kind == survKindWeibull ? &r->logLogAxis : &r->quantAxis;
    DspNode *frame = kind == survKindExp ? r->expFrame : kind == survKindWeibull ? r->weibFrame : r->lognFrame;
    for (int32_t e = 0; e < 2; e++) {
        double a = xAxis->orig + e * xAxis->width;
        if (kind == survKindExp) {
            x[e] = a;
            // For the exponential, -log S is t divided by the estimate.
            y[e] = a / est[0];
        } else {
            // The log-time axis counts in powers of ten while the fit uses natural logs. With a =
            // 2, mu = 2.3026 and sigma = 0.5, x is 100 and y is (4.6052 - 2.3026) / 0.5 = 4.605.
            x[e] = std::pow(10.0, a);
            y[e] = (std::log(x[e]) - est[0]) / est[1];
        }
    }
    grp->fitStyle = grp->lineStyle & ~uint32_t(0x1C00 | 0x2000);
    // An existing line is not added twice; the new end points are already in its arrays.
    if (grp->fitLine[kind] || !frame) return;
    grp->fitLine[kind] = dspNewLineLeafLinked(2, x, y, xAxis, yAxis, &grp->fitStyle);
    if (grp->fitLine[kind]) dspAppendChild(frame, grp->fitLine[kind]);
}

// The fit returns p values per run, while the slot keeps one array per parameter. With p = 2, G =
// 3 and g = 1, out[0], out[2] and out[4] go to estA[1], estA[4] and estA[7], and the odd elements
// to estB.
static void storeFit(SurvFitSlot *s, int32_t G, int32_t g, int32_t p, const double *out) {
    for (int32_t k = 0; k < 3; k++) {
        s->estA[k * G + g] = out[k * p];
        if (p == 2) s->estB[k * G + g] = out[k * p + 1];
    }
}

// Scale exp(mu) and shape 1/sigma; the shape's limits swap through the reciprocal.
static void scaleShape(SurvRecord *r, int32_t G) {
    SurvFitSlot *w = &r->fits[1], *s = &r->fits[3];
    s->messages = w->messages;
    for (int32_t g = 0; g < G; g++) {
        for (int32_t k = 0; k < 3; k++) {
            double mu = w->estA[k * G + g];
            s->estA[k * G + g] = numIsMissing(mu) ? mu : std::exp(mu);
        }
        double sg[3] = {w->estB[g], w->estB[G + g], w->estB[2 * G + g]};
        // Sigma 0.5 with limits 0.4 and 0.8 gives shape 2 with limits 1.25 and 2.5, so the first
        // shape limit comes from the second sigma limit.
        int32_t from[3] = {0, 2, 1};
        for (int32_t k = 0; k < 3; k++) {
            double v = sg[from[k]];
            // A missing or zero sigma has no reciprocal and stays missing.
            s->estB[k * G + g] = numIsMissing(v) || v == 0 ? numMissingValue() : 1 / v;
        }
    }
}

// Returns 0 after adding the tables, 1 when memory runs out and 2 for a kind outside 0 to 2.
int32_t survFitDistribution(SurvRecord *r, int32_t kind) {
    if (kind < 0 || kind > 2) return 2;
    int32_t G = survGroupCount(r), p = kKinds[kind].parms;
    SurvFitSlot *slot = &r->fits[kind];
    if (allocSlot(slot, G, p == 2, true)) return 1;
    if (kind == survKindWeibull && allocSlot(&r->fits[3], G, true, false)) return 1;
    if (!r->eventCount) r->eventCount = MEMNewDoublesZero(G, PSTR("pos"));
    if (!r->eventCount) return 1;
    // The fit counts the launch rows, as the estimates beside it do; its
    // line goes on the plot.
    SurvGroup *now = survLaunchGroups(r, G);
    if (!now) return 1;
    // Up to 10 groups get limits without asking; beyond that the user decides.
    bool limits = G <= 10 || alertOkCancel(PSTR("Do you want confidence intervals?"));
    ProgressRec *pr = nullptr;
    progressOpen(&pr, PSTR("Distrib Estimation"), 10 * G);
    for (int32_t g = 0; g < G; g++) {
        // Stopping here still leads to the tables, where the groups not reached keep missing
        // estimates.
        if (pr && progressUpdate(pr, 10 * g, nullptr) != 0) break;
        SurvGroup *grp = &now[g];
        int32_t D = grp->nTimes;
        double E = 0;
        for (int32_t d = 1; d <= D; d++) E += grp->events[d];
        r->eventCount[g] = E;
        slot->messages[g] = (unsigned char *)PSTR("");
        // A group without events is not fitted and shows its event count of 0 beside missing
        // estimates.
        if (E <= 0) continue;
        const double *y = kind == survKindLognormal ? grp->normQuant + 1 : grp->logNegLogSurv + 1;
        double out[6];
        const unsigned char *msg = nullptr;
        int32_t rc = survMleFit(kind, limits, D, grp->times + 1, grp->logTimes + 1, grp->events + 1,
                                grp->censored + 1, y, out, nullptr, &msg, pr, 10 * g);
        if (msg) slot->messages[g] = (unsigned char *)msg;
        if (rc == -1) break;
        if (rc != 0) continue;
        storeFit(slot, G, g, p, out);
        // Drawn into the record's own group, not the one from the launch, because the launch
        // groups are freed right after the loop.
        fitLine(r, &r->groups[g], kind, out);
    }
    progressClose(&pr);
    survGroupsFree(&now, G);
    const unsigned char *groupName = r->groupCol ? r->groupVar.name : nullptr;
    DspNode *list = kind == survKindExp ? r->expList : kind == survKindWeibull ? r->weibList : r->lognList;
    survFitTable(list, G, slot->estA, p == 2 ? slot->estB : nullptr, slot->messages, groupName, r->groupNames,
                 r->eventCount, kKinds[kind].title, kKinds[kind].labelBase, nullptr, limits);
    if (kind == survKindWeibull) {
        // Has to follow the loop, since it converts the Weibull slot that the loop fills.
        scaleShape(r, G);
        survFitTable(list, G, r->fits[3].estA, r->fits[3].estB, r->fits[3].messages, groupName, r->groupNames,
                     r->eventCount, 31, 34, L(57), limits);
    }
    return 0;
}

// Returns 0 without fitting for an unknown menu or a pop-up already used, otherwise the status of
// survFitDistribution.
int32_t survFitPopup(SurvRecord *r, int16_t item, int16_t menu) {
    int32_t kind, k;
    switch (menu) {
        case survWeibMenuId: kind = survKindWeibull, k = 1; break;
        case survExpMenuId: kind = survKindExp, k = 0; break;
        case survLognMenuId: kind = survKindLognormal, k = 2; break;
        default: return 0;
    }
    if (!r->popupShown[k]) return 0;
    // Each fit is asked for once: the pop-up goes from the report.
    r->popupShown[k] = 0;
    DspNode **popup = k == 0 ? &r->expPopup : k == 1 ? &r->weibPopup : &r->lognPopup;
    *popup = nullptr;
    int32_t rc = survFitDistribution(r, kind);
    if (rc == 1) alertMessage(dspStrListItem(24001, 1));
    // Done on failure too, because the pop-up has already gone from the report.
    docInval(&r->doc);
    return rc;
}
