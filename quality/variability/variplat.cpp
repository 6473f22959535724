// The variability chart's run: the factor slots and their levels, the sums
// by part, operator, instrument and cell, the balance checks of crossed and
// nested designs, the model, the plot table of cell means and ranges, and
// the report of charts, analysis of variance, variance components and
// discrimination ratios. The report is computed once and listens to
// nothing.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/menu.h"
#include "kit/sound.h"
#include "quality/variability/vari.h"
#include "shell/docs.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdata.h"
#include "table/smdlisten.h"

// Checks that the rows form a balanced design, fits the chosen model and builds the report, all
// driven by variStart. Levels come first, then the sums, the balance check, the centred sums, the
// model and the plot table; each step reads what earlier ones left in the VariDoc, so their order
// is fixed. The balance check also numbers the levels compactly, and fillPlot uses those numbers
// to place rows in the plot table. The work tables and the plot table both run through parts
// fastest, then operators, then instruments. Once the document exists, a failed run ends through
// endRun, which takes it down again.
static const unsigned char kError[] = "\x05" "Error";

VariDoc *variOf(DocRecord *report) { return reinterpret_cast<VariDoc *>(report); }

void variAlert(ConstStr255Param text1, ConstStr255Param text2) {
    // The alert's text comes through ParamText: text1 as its first parameter and text2 as its
    // fourth, with an empty string for a null text2.
    ParamText(text1, PSTR(""), PSTR(""), text2 ? text2 : PSTR(""));
    alertShow(4, 12901, nullptr);
}

static void alertC(const char *a, const char *b) {
    Str255 s1, s2;
    pstrCopyC(a, s1);
    pstrCopyC(b, s2);
    variAlert(s1, s2);
}

// ---- record -----------------------------------------------------------------------------------

static void freeWork(VariDoc *d) {
    // This runs when the figures are done and again from variClose, so it relies on MEMFreeList
    // clearing the pointers whose addresses it gets.
    MEMFreeList(&d->cellSum, &d->cellCount, &d->partSum, &d->opSum, &d->insSum, &d->partCount, &d->opCount,
                &d->insCount, &d->partIndex, &d->opIndex, &d->insIndex, nullptr);
}

// Addresses are compared, not text. An effect may borrow the name buffer of a factor slot or the
// static kError, and neither is a block of its own that could be freed.
static bool isSlotName(const VariDoc *d, const unsigned char *name) {
    if (name == kError) return true;
    for (int32_t k = 0; k < 4 && d->slotNames; k++)
        if (d->slotNames[k] == name) return true;
    return name == d->partVar.name || name == d->opVar.name || name == d->insVar.name;
}

// This also runs on a document whose setup stopped halfway, so arrays that may not have been
// allocated are tested before they are walked.
void variClose(DocRecord *report) {
    sbSetText(PSTR("Variability - Close document"));
    VariDoc *d = variOf(report);
    if (!d) return;
    // The tree's axis leaves hang on the charts' axes: they go first.
    dspDispose(report->root);
    report->root = nullptr;
    if (d->charts) {
        for (int32_t k = 0; k < d->chartCount; k++) {
            GageChart *c = d->charts[k];
            if (!c) continue;
            // Dependents still on the axes are taken off before the chart is freed, or they would
            // be left pointing into released memory.
            axisRemoveAllDependents(&c->yAxis);
            while (c->xAxis.dependents) hdlDeinstall(&c->xAxis.dependents, c->xAxis.dependents);
            MEMFreeList(&c->outerIndex, &c->innerIndex, &c->outerValues, &c->innerValues, nullptr);
            MEMFree(&d->charts[k]);
        }
        MEMFree(&d->charts);
    }
    if (d->effectNames)
        for (int32_t e = 0; e < variMaxEffects; e++) {
            const unsigned char *n = d->effectNames[e];
            // Borrowed names are skipped and the rest are freed. This has to happen before
            // slotNames is released, because isSlotName searches it.
            if (n && !isSlotName(d, n)) MEMFreePtr(const_cast<unsigned char *>(n));
        }
    MEMFreeList(&d->effectNames, &d->mainNames, &d->slotNames, &d->plot, nullptr);
    freeWork(d);
    statVarFree(&d->partVar);
    if (d->factors >= 2) statVarFree(&d->opVar);
    if (d->factors >= 3) statVarFree(&d->insVar);
    if (d->yInUse) smdVarRemoveListener(d->yCol, d->yInUse), d->yInUse = nullptr;
}

// ---- options ---------------------------------------------------------------------------------

int32_t variMenuItem(VariDoc *d, int32_t menu, int32_t item) {
    if (menu != 24900 || !d) return 1;
    utilWatchCursor();
    // Items 1 to 4 each switch one drawing flag; another item number leaves flag null and changes
    // nothing.
    uint8_t *flag = item == 1 ? &d->rangeBars : item == 2 ? &d->cellTicks : item == 3 ? &d->joinLines
                  : item == 4 ? &d->groupMeans : nullptr;
    if (flag) {
        *flag = !*flag;
        MenuHandle m = GetMenu(24900);
        if (m) CheckItem(m, int16_t(item), *flag);
        // variDrawChart reads the flags whenever it draws, so a redraw is enough and nothing is
        // computed or built again.
        docInval(&d->doc);
    }
    docAdjustCursor();
    return 1;
}

static void menuHandler(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    variMenuItem(variOf(report), menu, item);
}

int32_t variPopUp(DocRecord *report, WinObject *, Point pt, void *command) {
    static MenuHandle options;
    if (!options) options = GetMenu(24900);
    VariDoc *d = variOf(report);
    if (!options || !d) return 0;
    static uint8_t states[5];
    // The first byte is the number of items, followed by one check state per item in the order
    // variMenuItem numbers them.
    states[0] = 4;
    states[1] = d->rangeBars ? 1 : 0;
    states[2] = d->cellTicks ? 1 : 0;
    states[3] = d->joinLines ? 1 : 0;
    states[4] = d->groupMeans ? 1 : 0;
    return docPlatformPopUp(report, pt, options, nullptr, 0, states, menuHandler,
                            static_cast<DocCommandRecord *>(command));
}

// ---- levels and sums -------------------------------------------------------------------------

static int32_t fillSlot(VariDoc *d, StatVar *sv, SmdTable *t, SmdVar *col, int32_t slot) {
    sv->table = t;
    sv->column = col;
    pstrCopyMax(smdVarName(col), sv->name, 39);
    sv->modelType = 2;
    // The slot list points at the buffer inside the StatVar instead of a copy, so the name lasts
    // as long as the slot and must not be freed separately.
    d->slotNames[slot] = sv->name;
    return statVarLevels(t, sv, nullptr);
}

// A slot without a level table gives -1, which rowLevels takes as a row to leave out.
static int32_t levelOf(const StatVar *sv, int32_t row) { return sv->rowLevel ? sv->rowLevel[row] : -1; }

// Returns 1 when a table can't be had or the design is too large. Tables already allocated stay in
// the VariDoc for variClose to release.
static int32_t allocWork(VariDoc *d) {
    int32_t a = d->parts, b = d->factors >= 2 ? d->operators : 1, c = d->factors >= 3 ? d->instruments : 1;
    // The product is formed in 64 bits so that the limit is tested before it is narrowed. 2000
    // parts by 2000 operators just pass with 4,000,000 cells, and the largest table then takes
    // 32,000,000 bytes, which fits an int32_t.
    int64_t cells = int64_t(a) * b * c;
    if (cells <= 0 || cells > 4000000) return 1;
    d->partSum = (double *)MEMNewClearAlert(a * 8, PSTR("PartTable"));
    d->partCount = (int32_t *)MEMNewClearAlert(a * 4, PSTR("PartCount"));
    d->partIndex = (int16_t *)MEMNewClearAlert(a * 2, PSTR("partIndx"));
    d->opSum = (double *)MEMNewClearAlert(b * 8, PSTR("OpTable"));
    d->opCount = (int32_t *)MEMNewClearAlert(b * 4, PSTR("OpCount"));
    d->opIndex = (int16_t *)MEMNewClearAlert(b * 2, PSTR("opIndx"));
    d->insSum = (double *)MEMNewClearAlert(c * 8, PSTR("insTable"));
    d->insCount = (int32_t *)MEMNewClearAlert(c * 4, PSTR("insCount"));
    d->insIndex = (int16_t *)MEMNewClearAlert(c * 2, PSTR("insIndx"));
    d->cellSum = (double *)MEMNewClearAlert(int32_t(cells) * 8, PSTR("Cell Table"));
    d->cellCount = (int32_t *)MEMNewClearAlert(int32_t(cells) * 4, PSTR("WHERETABLE"));
    if (!d->partSum || !d->partCount || !d->partIndex || !d->opSum || !d->opCount || !d->opIndex || !d->insSum ||
        !d->insCount || !d->insIndex || !d->cellSum || !d->cellCount)
        return 1;
    return 0;
}

// The row's levels (0 for absent factors), or false when it is not used.
static bool rowLevels(VariDoc *d, SmdTable *t, const uint16_t *rs, int32_t r, double *y, int32_t *p, int32_t *o,
                      int32_t *i) {
    // The three later passes all choose their rows here. They must agree, since centredPass
    // divides by counts from firstPass and fillPlot divides by the trials derived from them.
    if (rs && (rs[r] & rsExcluded)) return false;
    smdVarDValue(t, d->yCol, r, y);
    if (numIsMissing(*y)) return false;
    *p = levelOf(&d->partVar, r);
    *o = d->factors >= 2 ? levelOf(&d->opVar, r) : 0;
    *i = d->factors >= 3 ? levelOf(&d->insVar, r) : 0;
    return *p >= 0 && *o >= 0 && *i >= 0;
}

// Parts vary fastest, then operators, then instruments. With 3 parts and 2 operators, part 1,
// operator 1 and instrument 1 give (1 * 2 + 1) * 3 + 1 = 10.
static int32_t cellOf(const VariDoc *d, int32_t p, int32_t o, int32_t i) {
    int32_t b = d->factors >= 2 ? d->operators : 1;
    return (i * b + o) * d->parts + p;
}

static void firstPass(VariDoc *d, SmdTable *t) {
    const uint16_t *rs = smdGetRowStates(t);
    int32_t n = smdGetRowCount(t);
    for (int32_t r = 0; r < n; r++) {
        double y;
        int32_t p, o, i;
        if (!rowLevels(d, t, rs, r, &y, &p, &o, &i)) continue;
        // An absent factor has level 0 and a table of one entry, so with a single factor opSum[0]
        // and insSum[0] simply hold the grand total.
        d->partSum[p] += y, d->partCount[p]++;
        d->opSum[o] += y, d->opCount[o]++;
        d->insSum[i] += y, d->insCount[i]++;
        int32_t k = cellOf(d, p, o, i);
        d->cellSum[k] += y, d->cellCount[k]++;
        d->ySum += y;
        d->rawSumSquares += y * y;
        d->n++;
    }
}

// The total and error sums about the grand and cell means.
// 0; 1 when the sums of squares overflow, 2 when they fall to nothing
// although the values differ: the components would be unsolvable or 0.
static int32_t centredPass(VariDoc *d, SmdTable *t) {
    const uint16_t *rs = smdGetRowStates(t);
    int32_t n = smdGetRowCount(t);
    double total = 0, error = 0, largest = 0;
    for (int32_t r = 0; r < n; r++) {
        double y;
        int32_t p, o, i;
        if (!rowLevels(d, t, rs, r, &y, &p, &o, &i)) continue;
        int32_t k = cellOf(d, p, o, i);
        // The cell count can't be 0 here, because firstPass counted this same row. For a cell with
        // values 1 and 3 and a grand mean of 5, the error sum gains 1 + 1 and the total gains 16 +
        // 4.
        double e = y - d->cellSum[k] / d->cellCount[k], g = y - d->grandMean;
        total += g * g;
        error += e * e;
        // The largest deviation tells constant data, where a total of 0 is right, from small
        // differences whose squares vanish.
        largest = std::fmax(largest, std::fabs(g));
    }
    d->correctedTotal = total;
    d->errorSS = error;
    if (!std::isfinite(total)) return 1;
    // The bound is the smallest normal double. Deviations of 1e-170 square to 0 although the
    // values differ, which gives 2; equal values have no deviation and give 0.
    return total < 2.2250738585072014e-308 && largest > 0 ? 2 : 0;
}

// A list of one entry counts as equal, which covers a factor with a single level.
static bool allEqual(const int32_t *count, int32_t n) {
    for (int32_t k = 1; k < n; k++)
        if (count[k] != count[0]) return false;
    return true;
}

static const char kBalanced[] = "Variability Analysis requires balanced data.";
static const char kTrials[] = "The number of trials must be consistent.";

// Crossed designs: equal counts per level and per cell.
static bool checkCrossed(VariDoc *d) {
    int32_t a = d->parts, b = d->factors >= 2 ? d->operators : 1, c = d->factors >= 3 ? d->instruments : 1;
    // Unequal level counts imply unequal cells, so the loop below would refuse this data too;
    // testing them first gives the alert about trials instead.
    if (d->factors >= 3 && (!allEqual(d->insCount, c) || !allEqual(d->opCount, b) || !allEqual(d->partCount, a))) {
        alertC(kBalanced, kTrials);
        return false;
    }
    int32_t cells = a * b * c;
    for (int32_t k = 0; k < cells; k++)
        if (d->cellCount[k] == 0 || d->cellCount[k] != d->cellCount[0]) {
            alertC("Variability Analysis requires balanced data. ", "Some combination(s) of effects are missing.");
            return false;
        }
    // All cells hold the same count by now, so the division is exact: 12 rows over 6 cells are 2
    // trials.
    d->trials = d->n / cells;
    d->partsPerGroup = a;
    d->insPerCell = d->factors >= 3 ? c : 0;
    // Crossed levels keep their own numbers. The index tables are filled all the same, so that
    // fillPlot can treat both kinds of design alike.
    for (int32_t p = 0; p < a; p++) d->partIndex[p] = int16_t(p);
    for (int32_t o = 0; o < b; o++) d->opIndex[o] = int16_t(o);
    for (int32_t i = 0; i < c; i++) d->insIndex[i] = int16_t(i);
    return true;
}

// Nested designs: equal counts per filled cell, the same number of parts
// under every operator (and instruments under every operator and part),
// each part and instrument numbered the same wherever it appears. A layout
// that breaks this would index past the plot table.
static bool checkNested(VariDoc *d) {
    int32_t a = d->parts, b = d->operators, c = d->factors >= 3 ? d->instruments : 1;
    int32_t filled = 0, trials = 0;
    for (int32_t k = 0; k < a * b * c; k++) {
        int32_t n = d->cellCount[k];
        if (n == 0) continue;
        // A trials value of 0 means that no filled cell has been met yet; the first one sets the
        // count the others must match.
        if (trials && n != trials) {
            alertC(kBalanced, kTrials);
            return false;
        }
        trials = n;
        filled++;
    }
    d->trials = trials;
    int32_t m = 0;
    for (int32_t p = 0; p < a; p++) {
        bool any = false;
        // The parts under operator 0 set the number m that the other operators are held to below.
        for (int32_t i = 0; i < c; i++) any = any || d->cellCount[cellOf(d, p, 0, i)] > 0;
        m += any;
    }
    d->partsPerGroup = m;
    // This is the number of instruments each part should have: 12 filled cells with 2 operators
    // and 3 parts each give 2. A remainder is dropped here, and such a layout is refused by the
    // checks that follow.
    int32_t k = d->factors >= 3 && m > 0 ? filled / (b * m) : 0;
    d->insPerCell = k;
    // -1 marks a level that has no number yet.
    for (int32_t p = 0; p < a; p++) d->partIndex[p] = -1;
    for (int32_t i = 0; i < c; i++) d->insIndex[i] = -1;
    const char *why = nullptr;
    // Parts are renumbered from 0 under each operator, and instruments from 0 under each part.
    // With parts 0 and 1 under operator 0 and parts 2 and 3 under operator 1, partIndex becomes 0,
    // 1, 0, 1. If part 1 also came first under operator 1, it would need number 0 after having 1,
    // and the data is refused.
    for (int32_t o = 0; o < b && !why; o++) {
        d->opIndex[o] = int16_t(o);
        int32_t r = 0;
        for (int32_t p = 0; p < a && !why; p++) {
            int32_t s = 0;
            for (int32_t i = 0; i < c; i++) {
                if (d->cellCount[cellOf(d, p, o, i)] == 0) continue;
                if (d->factors >= 3) {
                    if (d->insIndex[i] >= 0 && d->insIndex[i] != s) why = "There are too many/too few different types of instruments [Factor C].";
                    d->insIndex[i] = int16_t(s++);
                }
            }
            // With two factors s is never advanced, so the cell itself says whether the part
            // occurs under this operator.
            bool any = s > 0 || (d->factors < 3 && d->cellCount[cellOf(d, p, o, 0)] > 0);
            if (!any) continue;
            if (d->factors >= 3 && s != k) why = "There are too many/too few different types of instruments [Factor C].";
            if (d->partIndex[p] >= 0 && d->partIndex[p] != r) why = "There are too many/too few different types of parts [Factor A].";
            d->partIndex[p] = int16_t(r++);
        }
        if (!why && r != m) why = "There are too many/too few different types of parts [Factor A].";
    }
    if (!why && filled != m * b * (d->factors >= 3 ? k : 1)) why = "There are too many/too few different operators [Factor B].";
    if (why) {
        alertC(kBalanced, why);
        return false;
    }
    return true;
}

// The table has one entry per plotted cell, not per possible combination: a nested design with 2
// operators and 2 parts under each has 4 parts but needs 4 entries, not 8.
static int32_t fillPlot(VariDoc *d, SmdTable *t) {
    int32_t P = d->partsPerGroup, B = d->factors >= 2 ? d->operators : 1, K = d->factors >= 3 ? d->insPerCell : 1;
    d->plotCount = P * B * K;
    d->plot = (GageEntry *)MEMNewClearAlert(d->plotCount * (int32_t)sizeof(GageEntry), PSTR("GageData plot table"));
    if (!d->plot) return 1;
    const double big = 1.7976931348623155e308;
    // The minimum starts near the largest double and the maximum near its negative, so that the
    // first value of a cell replaces both.
    for (int32_t k = 0; k < d->plotCount; k++) d->plot[k] = GageEntry{0, big, -big};
    const uint16_t *rs = smdGetRowStates(t);
    int32_t n = smdGetRowCount(t);
    for (int32_t r = 0; r < n; r++) {
        double y;
        int32_t p, o, i;
        if (!rowLevels(d, t, rs, r, &y, &p, &o, &i)) continue;
        int32_t pi = d->partIndex[p], oi = d->factors >= 2 ? d->opIndex[o] : 0, ii = d->factors >= 3 ? d->insIndex[i] : 0;
        // The layout matches cellOf but uses the compact numbers. With 2 parts per group and 2
        // operators, the second part under operator 1 goes to (0 * 2 + 1) * 2 + 1 = 3.
        int32_t e = (ii * B + oi) * P + pi;
        if (pi < 0 || ii < 0 || e < 0 || e >= d->plotCount) continue;  // refused by the checks already
        GageEntry &g = d->plot[e];
        g.mean += y;
        if (y < g.minimum) g.minimum = y;
        if (y > g.maximum) g.maximum = y;
    }
    // Until now mean held the sum; the balance check made sure that each entry received exactly
    // trials values.
    for (int32_t k = 0; k < d->plotCount; k++) d->plot[k].mean /= d->trials;
    return 0;
}

// ---- the run ---------------------------------------------------------------------------------

static int32_t endRun(VariDoc *d, int32_t result) {
    // Result 1 is announced here. Where variStart itself passes 0 or 4, it or the check it called
    // has already shown an alert.
    if (result == 1) alertMessageIndex(1);
    // With a window the document is closed through it; without one, its contents and then the
    // record are released by hand.
    if (d->doc.window) docClose(&d->doc.window->header, 0);
    else {
        variClose(&d->doc);
        docDispose(&d->doc);
    }
    docAdjustCursor();
    return result;
}

// Returns 0 both for a finished report and for data refused with an alert, so the caller must look
// at *out, which is set on success alone. 1 reports a failed allocation, 2 missing roles and 4
// variance components that could not be solved.
int32_t variStart(SmdTable *t, SmdRoles *roles, int32_t model, double k, double tolerance, void **out) {
    if (out) *out = nullptr;
    int32_t factors = variFactorCount(model);
    if (model < 1 || model > 7) {
        // Said before the roles are checked: a code no dialog gives is a fault to report.
        SysBeep(3);
        alertC("Unknown Model chosen in Variability.", "Please report this error.");
        SysBeep(2);
        return 0;
    }
    if (!t || !roles || roles->yCount < 1 || !roles->yList || !roles->label) return 2;
    if ((factors >= 2 && !roles->freq) || (factors >= 3 && !roles->weight)) {
        SysBeep(3);
        return 2;
    }
    sbSetText(PSTR("Variability"));
    const unsigned char *title = dspStrListItem(3, 284);
    VariDoc *d = (VariDoc *)docNew(title, (int32_t)sizeof(VariDoc), variClose, t, 0);
    if (!d) {
        alertMessageIndex(1);
        return 1;
    }
    // The name arrays must exist before the slots are filled, because fillSlot stores into
    // slotNames.
    d->slotNames = (const unsigned char **)MEMNewClearAlert(4 * (int32_t)sizeof(void *), PSTR("varNames"));
    d->effectNames = (const unsigned char **)MEMNewClearAlert(variMaxEffects * (int32_t)sizeof(void *), PSTR("effNamesArray"));
    d->mainNames = (const unsigned char **)MEMNewClearAlert(variMaxEffects * (int32_t)sizeof(void *), PSTR("MainEffects names array"));
    if (!d->slotNames || !d->effectNames || !d->mainNames) return endRun(d, 1);
    d->slotNames[3] = kError;
    d->effects = variEffectCount(model);
    d->factors = factors;
    d->model = model;
    d->cellTicks = 1, d->joinLines = 0, d->rangeBars = 1, d->groupMeans = 0;
    // A single factor is the part and comes from label. From two factors on, label is the operator
    // and the part comes from freq.
    int32_t rc = fillSlot(d, &d->partVar, t, factors == 1 ? roles->label : roles->freq, 0);
    if (!rc && factors >= 2) rc = fillSlot(d, &d->opVar, t, roles->label, 1);
    if (!rc && factors >= 3) rc = fillSlot(d, &d->insVar, t, roles->weight, 2);
    if (rc) return endRun(d, rc);
    d->yCol = roles->yList[0];
    // The handle is kept so that variClose can take the listener off the column again.
    if (d->yCol) d->yInUse = smdVarAddListener(d->yCol, intptr_t(d->yCol), smdVarInUseListener);
    d->k = k;
    d->tolerance = tolerance;
    d->parts = d->partVar.levelCount;
    d->operators = factors >= 2 ? d->opVar.levelCount : 0;
    d->instruments = factors >= 3 ? d->insVar.levelCount : 0;
    // A factor without levels would give the work tables a size of zero.
    if (d->parts < 1 || (factors >= 2 && d->operators < 1) || (factors >= 3 && d->instruments < 1)) {
        alertC(kBalanced, "Some combination(s) of effects are missing.");
        return endRun(d, 0);
    }
    if (allocWork(d)) return endRun(d, 1);
    firstPass(d, t);
    // This test must come before the checks and the grand mean, which count on at least one used
    // row.
    if (d->n == 0) {
        alertC("Variability Analysis requires at least two trials for each measurement.", "");
        return endRun(d, 0);
    }
    // Besides checking balance, either function sets trials, partsPerGroup, insPerCell and the
    // index tables that fillPlot needs.
    if (!(variNested(model) ? checkNested(d) : checkCrossed(d))) return endRun(d, 0);
    // One value per cell equals its own cell mean, so the error sum would be 0 with no degrees of
    // freedom.
    if (d->trials < 2) {
        alertC("Variability Analysis requires at least two trials for each measurement.", "");
        return endRun(d, 0);
    }
    for (int32_t e = 0; e < variMaxEffects; e++) {
        d->ss[e] = 0;
        d->ratio[e] = numMissingValue();
    }
    d->grandMean = d->ySum / d->n;
    // The grand mean must be set by now, since the total is taken about it.
    if (int32_t lost = centredPass(d, t)) {
        if (lost == 1) alertC("The values are too large for Variability Analysis.", "Their sums of squares overflow.");
        else alertC("The values are too small for Variability Analysis.", "Their sums of squares fall to nothing.");
        return endRun(d, 0);
    }
    rc = variRunModel(d);
    if (rc == 1) return endRun(d, 1);
    if (rc == 4) {
        alertC("Could not solve for Variance Components.", "The EMS matrix may be singular.");
        return endRun(d, 4);
    }
    if (fillPlot(d, t)) return endRun(d, 1);
    variSummarize(d);
    // The work tables can go only after fillPlot has used the index tables; the charts draw from
    // d->plot.
    freeWork(d);
    rc = variBuildReport(d, t);
    if (rc) return endRun(d, rc);
    if (out) *out = d;
    return 0;
}

// ---- the report ------------------------------------------------------------------------------

static const unsigned char *item(int32_t k) { return dspStrListItem(3, k); }

static DspNode *charts(VariDoc *d, SmdTable *t) {
    // With three factors each operator gets a chart of its own; otherwise one chart holds the
    // whole design.
    int32_t count = d->factors >= 3 ? d->operators : 1;
    d->charts = (GageChart **)MEMNewClearAlert(count * (int32_t)sizeof(void *), PSTR("GageChartPtr Array"));
    if (!d->charts) return nullptr;
    d->chartCount = count;
    DspNode *list = count > 1 ? dspNewVList(nullptr, nullptr) : nullptr;
    DspNode *single = nullptr;
    for (int32_t k = 0; k < count; k++) {
        GageChart *c = (GageChart *)MEMNewClearAlert((int32_t)sizeof(GageChart), PSTR("GageChart struct"));
        if (!c) return nullptr;
        // The chart is stored before it is built, so variClose can free it after a failure and
        // later charts can copy the levels it found.
        d->charts[k] = c;
        c->chartCount = int16_t(count);
        c->chartIndex = int16_t(k);
        Str255 label, level;
        label[0] = 0;
        if (count > 1) {
            statVarLevelText(&d->opVar, k, level);
            pstrCopyMax(level, c->title, 79);
            pstrCopy(d->opVar.name, label);
            pstrAppend(label, PSTR(" "));
            pstrAppend(label, level);
            Str255 status;
            pstrCopy(PSTR("Variability Chart for "), status);
            pstrAppend(status, level);
            sbSetText(status);
        }
        DspNode *outline = nullptr;
        // A chart that can't be built is left out, and the others still appear.
        if (!variBuildChart(d, k, label, t, &outline) || !outline) continue;
        if (count > 1) dspAppendChild(list, dspNewReveal(1, 6428, dspNewStrLeafHeading(c->title), outline));
        else single = dspNewReveal(1, 6428, dspNewStrLeafHeading(PSTR("Variability Chart")), outline);
    }
    return count > 1 ? dspNewReveal(1, 6428, dspNewStrLeafHeading(PSTR("Variability Charts")), list) : single;
}

static DspNode *gageBlock(VariDoc *d) {
    // The last two of the eight rows repeat the multiplier and tolerance the user entered, next to
    // the figures of the study.
    d->gage[6] = d->k;
    d->gage[7] = d->tolerance;
    pstrCopy(PSTR("Gage R&R Report assumes that column '"), d->note1);
    pstrAppend(d->note1, d->opVar.name);
    pstrAppend(d->note1, PSTR("' represents Operator,"));
    pstrCopy(PSTR("and column '"), d->note2);
    pstrAppend(d->note2, d->partVar.name);
    pstrAppend(d->note2, PSTR("' represents Part."));
    DspNode *tab = dspNewHTab(dspNewStvLeaf(-8, item(271), item(280), 0),
                              dspNewNumvLeaf(8, d->gage, -10, 99, item(148), 6429));
    dspAppendChild(tab, dspNewNumvLeaf(5, d->gageTolerance, -8, 99, item(290), 6429));
    DspNode *inner = dspNewVList(dspNewVList(tab, dspNewStrLeaf(d->note1)), dspNewStrLeaf(d->note2));
    return dspNewReveal(1, 6429, dspNewStrLeafHeading(item(283)), inner);
}

static DspNode *anovaBlock(VariDoc *d) {
    int32_t n = d->effects;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(n, d->effectNames, item(9), 0), dspNewNumvLeaf(n, d->df, -4, 99, item(10), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, d->ss, -8, 99, item(83), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, d->ms, -7, 99, item(12), 0));
    // The F ratio and probability columns are one row shorter, because the error term comes last
    // and has no test of its own.
    dspAppendChild(tab, dspNewNumvLeaf(n - 1, d->fRatio, -8, 99, item(13), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n - 1, d->prob, -7, 97, item(14), 0));
    return dspNewReveal(1, 6427, dspNewStrLeafHeading(item(8)), tab);
}

static DspNode *componentsBlock(VariDoc *d) {
    // The columns are leaves over parallel arrays in the VariDoc, so row e belongs to the same
    // effect in each of them.
    int32_t n = d->effects;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(n, d->effectNames, item(137), 0),
                              dspNewNumvLeaf(n, d->component, -10, 99, item(138), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, d->percent, -6, 99, item(285), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, d->cumComponent, -6, 99, item(288), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, d->cumPercent, -6, 99, item(289), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, d->root, -6, 99, item(286), 0));
    // The note says why a negative component shows 0 percent; with none
    // there is nothing to say (the other text of the list is a heading,
    // "Value", which stood alone as a stray row).
    DspNode *list = dspNewVList(tab, d->negative ? dspNewStrLeaf(item(287)) : nullptr);
    return dspNewReveal(1, 3073, dspNewStrLeafHeading(item(136)), list);
}

static DspNode *ratioBlock(VariDoc *d) {
    // The rows are the main effects alone, so the names come from mainNames. variStart set the
    // ratios to missing beforehand, so one that is never computed does not look like 0.
    int32_t n = variMainEffectCount(d->model);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(n, d->mainNames, item(9), 0), dspNewNumvLeaf(n, d->ratio, -10, 99, item(291), 0));
    return dspNewReveal(0, 6430, dspNewStrLeafHeading(item(279)), tab);
}

int32_t variBuildReport(VariDoc *d, SmdTable *t) {
    d->rootOutline = dspNewVList(nullptr, nullptr);
    if (!d->rootOutline) return 1;
    DspNode *c = charts(d, t);
    // Without the chart array the run ends, but a null node with the array in place merely leaves
    // the charts out and the tables still follow.
    if (!d->charts) return 1;
    if (c) dspAppendChild(d->rootOutline, c);
    // Model 2 is the crossed design of two factors, so both names the notes quote are filled. A
    // multiplier of 0 or missing means that no Gage R&R was asked for.
    if (d->model == 2 && d->k != 0 && !numIsMissing(d->k)) dspAppendChild(d->rootOutline, gageBlock(d));
    dspAppendChild(d->rootOutline, anovaBlock(d));
    dspAppendChild(d->rootOutline, componentsBlock(d));
    dspAppendChild(d->rootOutline, ratioBlock(d));
    d->built = 0;
    d->doc.clickHook = variPopUp;
    // From here the outline belongs to the document, and variClose disposes of it through the
    // document's root.
    docSetRoot(&d->doc, d->rootOutline);
    sbSetText(PSTR("Gage Done"));
    docInval(&d->doc);
    docShow(&d->doc, 50);
    docAdjustCursor();
    return 0;
}
