// The analysis pop-up of a one-way pair: building the reports its items ask
// for (once each; afterwards the items only show or hide them), the
// significance level, the power details of the analysis of variance and
// the saved centred or standardised columns.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/oneway/oneway.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/popleaf.h"
#include "fit/core/services.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/menu.h"
#include "numeric/distcentral.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Turns menu choices of a one-way pair into reports, a new significance level or a saved column.
// onewayAnalysisPopup changes the state of an item or the alpha, and onewayRunOptions then
// compares the states with what the pair already holds and builds what is lacking. An analysis
// that reports failure has its item unchecked, so the menu agrees with the display. This flag is
// set while one choice is being repeated over the report's pairs and stops the repeated calls from
// starting the loop again.
Boolean onewayApplyingToAll = 0;

// Bit 0 of a state byte is the check mark. These two helpers change that bit alone, because the
// other bits carry further information about the item.
static void turnOn(PairIN *p, int32_t displayItem) { *onewayDisplayState(p, displayItem) |= 1; }
static void uncheck(PairIN *p, int32_t item) { *onewayAnalysisState(p, item) &= uint8_t(~1); }

// Can be called repeatedly: each block first looks for the result it would make and skips it if
// present. build calls it once for the preferences, the pop-up after each accepted choice.
int32_t onewayRunOptions(YbyXReport *doc, PairIN *p) {
    const uint16_t *rs = ybxRowStates(doc);
    if (!rs) return ybxNoStates(doc);
    for (int32_t k = 0; k < 4; k++) {
        // Items 4 to 7 are the four comparisons, with circlesFrame as the sign that one is built;
        // items 8 to 10 below are the three rank tests.
        if (!onewayOn(onewayAnalysisState(p, 4 + k)) || p->compare[k].circlesFrame) continue;
        turnOn(p, 6);
        if (onewayCompareReport(doc, p, k) > 0) uncheck(p, 4 + k);
    }
    for (int32_t k = 0; k < 3; k++) {
        if (!onewayOn(onewayAnalysisState(p, 8 + k)) || p->rank[k]) continue;
        int32_t rc = onewayRankTest(k, p->y, p->rowCount, rs, p->x, doc->freqs, p->L, p->levelNames, p->pairRoot,
                                    &p->rank[k], onewayAnalysisState(p, 8 + k), &p->rankOrder);
        if (rc > 0) uncheck(p, 8 + k);
    }
    if (onewayOn(onewayAnalysisState(p, 11))) {
        if (!p->varTest) {
            // The deviations are taken from the centres of the rows the
            // tests count, which may have changed since the launch.
            double *centres = MEMNewDoubles(2 * p->L > 0 ? 2 * p->L : 1, PSTR("centresNow"));
            // The block has 2 * L entries: the first L receive the level means, the rest the
            // medians.
            int32_t rc = centres ? onewayCentresNow(doc, p, rs, centres, centres + p->L) : 1;
            if (rc == 0)
                rc = onewayUnequalVar(p->y, p->rowCount, rs, p->x, doc->weights, doc->freqs, p->L, p->levelNames,
                                      centres, centres + p->L, p->sumWgt, p->pairRoot, &p->varTest,
                                      onewayAnalysisState(p, 11));
            MEMFree(&centres);
            if (rc > 0) uncheck(p, 11);
        }
        // Stands outside the inner test, so display item 5 is turned on at each run with the item
        // checked, even when the test was built earlier.
        turnOn(p, 5);
    }
    if (onewayOn(onewayAnalysisState(p, 13)) && !p->nqPanel && onewayNormalQuantilePlot(doc, p) > 0) uncheck(p, 13);
    // Matching differs from the other items: unchecking it discards the fit and the column instead
    // of hiding them, so checking it again asks for a column.
    if (onewayOn(onewayAnalysisState(p, 14))) {
        if (!p->matchReportNode && onewayMatchingFit(doc, p) > 0) uncheck(p, 14);
    } else if (p->matchReportNode || p->matchColumn) {
        onewayMatchingFree(p);
    }
    onewayCircleFlags(p);
    return 0;
}

// Null means no column was picked. The list the dialog filled is freed here, after its first entry
// has been copied out.
static SmdVar *askMatchingColumn(PairIN *p) {
    SmdVar **cols = nullptr;
    int32_t n = dlgSelectColumns(p->table, 1, 0, PSTR("Select a Matching Variable"), &cols);
    SmdVar *v = n > 0 && cols ? cols[0] : nullptr;
    MEMFree(&cols);
    return v;
}

static double alphaOfItem(int16_t item) {
    switch (item) {
        case 1: return 0.10;
        case 2: return 0.05;
        case 3: return 0.01;
        default: return dlgAskNumber(dspStrListItem(3, 254), PSTR(".05"));
    }
}

// Returns 3 when no matching column was picked and 0 otherwise. The column argument is null for a
// direct menu choice and carries the chosen column when the call is repeated for other pairs.
int32_t onewayAnalysisPopup(YbyXReport *doc, PairIN *p, int16_t item, int16_t menu, int16_t action, SmdVar *column) {
    if (item < 0) item = int16_t(-item);
    if (item == 0) return 0;
    bool alphaMenu = menu == onewayAlphaMenuId;
    // The item is still off, so this choice is about to turn it on. The column is settled before
    // the loop below, which hands it on, so one answer serves the pairs it visits.
    if (!alphaMenu && item == 14 && !onewayOn(onewayAnalysisState(p, 14))) {
        onewayMatchingFree(p);
        if (!column) column = askMatchingColumn(p);
        if (!column) return 3;
        p->matchColumn = column;
    }
    if ((action & 8) && !onewayApplyingToAll) {
        onewayApplyingToAll = 1;
        // Pairs are stored with X running fastest: with 3 X columns, i = 7 is X 1 and Y 2. The
        // columns array holds the X columns first, hence the offset xCount for Y.
        for (int32_t i = 0; i < doc->xCount * doc->yCount; i++) {
            int32_t xi = i % doc->xCount, yi = i / doc->xCount;
            // The cast below is valid only for one-way pairs, those whose X has a nonzero
            // modelType and whose Y has modelType 0.
            if (!doc->pairs[i] || doc->columns[xi].modelType == 0 || doc->columns[doc->xCount + yi].modelType != 0)
                continue;
            onewayAnalysisPopup(doc, static_cast<PairIN *>(doc->pairs[i]), item, menu, action, column);
        }
        onewayApplyingToAll = 0;
        return 0;
    }
    utilWatchCursor();
    if (!alphaMenu) {
        if (item > 14) return 0;
        menuToggleItemState(onewayAnalysisState(p, item), action);
    } else {
        if (item > 4) return 0;
        double a = alphaOfItem(item);
        // A result of 1 means the level did not change, so there is nothing to rebuild or redraw.
        if (onewaySetAlpha(doc, p, a) == 1) {
            docAdjustCursor();
            return 0;
        }
    }
    onewayRunOptions(doc, p);
    // Looked at after the run, because an analysis that failed has unchecked its item and should
    // not switch on plot elements.
    if (!alphaMenu && onewayOn(onewayAnalysisState(p, item))) {
        if (item == 3) turnOn(p, 4), turnOn(p, 5);
        if (item == 1) turnOn(p, 2);
        if (item == 2) turnOn(p, 3);
    }
    docInval(&doc->doc);
    docAdjustCursor();
    return 0;
}

// Returns 1 if nothing changed, 0 once the new level is in force. The t quantile follows alpha,
// and the comparisons that already have radii are computed again from it.
int32_t onewaySetAlpha(YbyXReport *doc, PairIN *p, double alpha) {
    // A cancelled dialog gives a missing value: nothing changes.
    if (numIsMissing(alpha) || alpha == p->alpha) return 1;
    p->alpha = alpha;
    // The exact comparisons work because alphaOfItem returns these same constants. A typed level
    // such as 0.02 gives kind 0, and its quantile is computed at alpha / 2 = 0.01.
    int32_t kind = alpha == 0.10 ? 1 : alpha == 0.05 ? 2 : alpha == 0.01 ? 3 : 0;
    int32_t dfe = p->df[1];
    double q = numMissingValue();
    // With no degrees of freedom for error there is no t quantile, and it stays missing.
    if (dfe >= 1) {
        if (kind) q = std::fabs(quantileTCritical(kind, dfe));
        else if (quantileT(alpha / 2, dfe, &q) == 0) q = std::fabs(q);
        else q = numMissingValue();
    }
    p->tQuantile = q;
    for (int32_t k = 0; k < 4; k++)
        if (p->compare[k].radius) onewayCompareMeans(doc, p, k);
    return 0;
}

// ---- power details ---------------------------------------------------------------------

int32_t onewayAnovaPopup(YbyXReport *doc, PairIN *p, int16_t item) {
    if (item != 1) return 0;
    // One model degree of freedom means two groups with weight. The standard error of the
    // difference of their means is the root of the summed squares, so 3 and 4 give 5.
    double se = p->df[0] == 1 && p->stdErrPooled ? onewayRootSumSquares(p->stdErrPooled[0], p->stdErrPooled[1])
                                                 : numMissingValue();
    if (fitPowerDialog(&doc->doc, p->summaryPage, dspStrListItem(14, 37), p->ss[0], p->df[0], p->ss[1], p->df[1],
                       p->df[0], se, &p->powerCleanup) == 1)
        alertNoMemory();
    docInval(&doc->doc);
    return 0;
}

// ---- saved columns ---------------------------------------------------------------------

int32_t onewaySaveColumnPopup(YbyXReport *doc, PairIN *p, int16_t item) {
    if (item != 1 && item != 2) return 0;
    if (!ybxRowsFollow(doc)) return 0;
    Str255 name;
    pstrCopyMax(p->head.y->name, name, 255);
    pstrAppendMax(name, item == 1 ? PSTR(" centered by ") : PSTR(" std by "), 255, 255);
    pstrAppendMax(name, p->head.x->name, 255, 255);
    // Starts out missing, so rows without a level, a Y or a level mean need no separate handling.
    double *out = MEMNewDoublesMissing(p->rowCount > 0 ? p->rowCount : 1, PSTR("saved"));
    if (!out) return 1;
    for (int32_t r = 0; r < p->rowCount; r++) {
        int32_t c = p->x[r];
        double y = p->y[r];
        if (c >= 0 && c < p->L && !numIsMissing(y) && !numIsMissing(p->mean[c])) {
            // With y = 14, level mean 10 and standard deviation 2, item 1 saves 4 and item 2 saves
            // 2.
            out[r] = y - p->mean[c];
            if (item == 2) out[r] = numSafeDivide(out[r], p->stdDev[c]);
        }
    }
    SmdTable *t = p->table;
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (!v || smdAddVar(t, v, -1) < 0) {
        // The variable is disposed of here because it did not get into the table.
        if (v) smdVarDispose(v);
        MEMFree(&out);
        return 2;
    }
    int32_t rc = ybxPutLaunchValues(doc, v, out);
    MEMFree(&out);
    docInval(&doc->doc);
    return rc;
}

// Items 1 to 3 are the levels they set; any other alpha was typed (item 4).
void onewayMarkAlpha(MenuHandle m, double alpha) {
    if (!m) return;
    static const double kLevels[3] = {0.10, 0.05, 0.01};
    // No mark for a NaN level; otherwise item 4 stands unless one of the fixed levels matches
    // within 1e-12.
    int16_t on = std::isnan(alpha) ? 0 : 4;
    for (int16_t i = 0; i < 3; i++)
        if (std::fabs(alpha - kLevels[i]) < 1e-12) on = int16_t(i + 1);
    for (int16_t i = 1; i <= CountMItems(m) && i <= 4; i++) CheckItem(m, i, i == on);
}

// The alpha menu is fetched by its id and not held by a pair, so its mark is set again here from
// the alpha of the pair whose menu is being prepared.
int32_t onewayAnalysisCheck(MenuHandle menu, uintptr_t ref1, uintptr_t ref2, unsigned char *states) {
    int32_t r = dspPopupMarkProc(menu, ref1, ref2, states);
    onewayMarkAlpha(GetMenuHandle(onewayAlphaMenuId), reinterpret_cast<PairIN *>(ref2)->alpha);
    return r;
}
