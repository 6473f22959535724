// Level columns: counts of the levels of a nominal or ordinal column, their
// probabilities with standard errors, the bar chart (a histogram whose fine
// bins are the levels), the mosaic bar, the frequency table and the test of
// hypothesised level probabilities.
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "analyses/univariate/dist.h"
#include "shell/help.h"
#include "foundation/editbox.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "table/rowstate.h"
#include "table/smdlisten.h"

// Counts the rows of each level, turns the counts into probabilities, and builds the graphs and
// the frequency table on those arrays. distComputeNominal has to succeed before distReportNominal,
// whose leaves are handed pointers into the column's arrays; distFreeNominal releases them. Option
// bytes and flags are passed by address, so a popup flips a flag and redraws instead of building
// again. distTestProbs adds a block with an editable hypothesis to the report, and its button
// leads by id to distTestProbsDone, which freezes the entries, computes the test and appends the
// results.
int32_t distComputeNominal(DistColumn *c, SmdTable *t, const double *, const int32_t *freqs) {
    sbPrintf("Dist Score %.*s", c->sv.name[0], (const char *)c->sv.name + 1);
    int32_t rc = statVarLevels(t, &c->sv, nullptr);
    if (rc != 0) return rc;
    int32_t L = c->sv.levelCount;
    if (L < 1) return 2;
    statVarLevelNames(&c->sv, &c->levelNames, &c->nameStrings);
    if (!c->levelNames) return 1;
    // One name past the levels labels the total row of the frequency table, whose count is stored
    // in binCounts[L]. The name array therefore needs room for L + 1 entries.
    c->levelNames[L] = const_cast<unsigned char *>(dspStrListItem(2, 68));
    HistRecord *h = &c->hist;
    h->nFine = L, h->nBars = L, h->binsPerBar = 1, h->binOffset = 0;
    h->binCounts = (int32_t *)MEMNewClear((L + 1) * 4, PSTR("counts"));
    h->binSelCounts = (int32_t *)MEMNewClear(L * 4, PSTR("hiLites"));
    if (!h->binCounts || !h->binSelCounts) return 1;
    const uint16_t *states = smdGetRowStates(t);
    int32_t n = smdGetRowCount(t);
    for (int32_t r = 0; r < n; r++) {
        int32_t lv = c->sv.rowLevel[r];
        // A row whose level lies outside 0 to L - 1 is left out of the counts, and so out of N and
        // the probabilities.
        if (lv < 0 || lv >= L) continue;
        int32_t f = freqs ? freqs[r] : 1;
        h->binCounts[lv] += f;
        if (states && (states[r] & rsSelected)) h->binSelCounts[lv] += f;
    }
    int32_t N = 0, maxFine = 0;
    for (int32_t k = 0; k < L; k++)
        N += h->binCounts[k], maxFine = h->binCounts[k] > maxFine ? h->binCounts[k] : maxFine;
    h->maxFine = maxFine;
    h->total = c->N = h->binCounts[L] = N;
    distHistRescale(h);
    double *p = MEMNewDoubles(3 * L, PSTR("varProb"));
    if (!p) return 1;
    // The three arrays share one allocation owned by prob. The other two are pointers into it,
    // which is why distFreeNominal frees prob and merely clears them.
    c->prob = p, c->cumProb = p + L, c->seProb = p + 2 * L;
    double cum = 0;
    for (int32_t k = 0; k < L; k++) {
        double q = N > 0 ? double(h->binCounts[k]) / N : numMissingValue();
        c->prob[k] = q;
        cum += q;
        c->cumProb[k] = cum;
        // The binomial standard error: 30 rows out of 120 give q = 0.25 and sqrt(0.25 * 0.75 /
        // 120), about 0.0395. Without counted rows the value is missing, which also avoids a
        // division by 0.
        c->seProb[k] = N > 0 ? std::sqrt(q * (1 - q) / N) : numMissingValue();
    }
    c->totalD = N;
    return 0;
}

void distFreeNominal(DistColumn *c) {
    MEMFree(&c->prob);
    c->cumProb = c->seProb = nullptr;
    MEMFree(&c->levelNames);
    MEMFree(&c->nameStrings);
    MEMFree(&c->hist.binCounts);
    MEMFree(&c->hist.binSelCounts);
    MEMFree(&c->outVal);  // the mosaic's cell bounds
    axisRemoveAllDependents(&c->hist.propAxis);
    axisRemoveAllDependents(&c->hist.countAxis);
}

// Returns the address and not the value, because the if-nodes of the report are tied to the option
// byte itself. The document's prefs must therefore outlive the display tree.
static uint8_t *prefByte(DistColumn *c, int32_t b) { return &c->doc->prefs[b]; }

static PstrSource *levelSource(DistColumn *c) { return reinterpret_cast<PstrSource *>(&c->sv.levelSource); }

// In the vertical form the levels run down the side and the count and proportion axes lie across,
// so the frame is 198 high and 90 wide; the horizontal form swaps the two. The leaf and frame are
// stored per orientation in the column, where the rest of the platform can reach them.
static DspNode *barChart(DistColumn *c, bool vertical) {
    DspNode *leaf = dspNewHistLeaf(&c->hist, vertical ? 'v' : 'h', c->sv.table, smdGetRowCount(c->sv.table),
                                   c->sv.rowLevel, c->doc->freq, nullptr, nullptr);
    (vertical ? c->histV : c->histH) = leaf;
    DspNode *frame =
        dspFrameSetBackground(1, dspNewGFrame(vertical ? Point{198, 90} : Point{90, 198}, 1150, leaf, nullptr));
    (vertical ? c->frameV : c->frameH) = frame;
    DspNode *list = vertical ? dspNewVList(frame, nullptr) : dspNewHList(frame, nullptr);
    AxisRecord *axes[2] = {&c->hist.countAxis, &c->hist.propAxis};
    int32_t bytes[2] = {distByteCountAxis, distByteProbAxis};
    for (int32_t i = 0; i < 2; i++) {
        DspNode *a = vertical ? dspNewAxisLeaf(axes[i], Point{90, 24}, 'h', 't')
                              : dspNewAxisLeaf(axes[i], Point{90, 30}, 'v', 'l');
        if (!a) continue;
        if (vertical) dspFrameLinkWidth(frame, a);
        else dspFrameLinkHeight(frame, a);
        DspNode *b = vertical ? dspNewBorderRect(0, 0, 8, 0, 17, a) : dspNewBorderRect(1, 0, 0, 0, 18, a);
        dspAppendChild(list, dspNewIfNode(prefByte(c, bytes[i]), b));
    }
    // The level names beside the bars, equally spaced.
    DspNode *names = dspNewNomAxisLeaf(levelSource(c), nullptr, nullptr, Point{198, 36}, vertical ? 'v' : 'h', 'r');
    if (names && frame) {
        if (vertical) dspFrameLinkHeight(names, frame);
        else dspFrameLinkWidth(frame, names);
    }
    if (vertical) return dspNewHList(dspNewBorderRect(5, 5, 0, 5, 0, names), dspNewBorderRect(0, 5, 5, 5, 63, list));
    return dspNewVList(dspNewBorderRect(5, 5, 5, 0, 63, list), dspNewBorderRect(5, 0, 5, 5, 0, names));
}

static DspNode *mosaic(DistColumn *c, bool vertical) {
    int32_t L = c->sv.levelCount;
    // One column of L cells bounded by the cumulative probabilities.
    static const double one = 1;
    // The leaf gets the addresses of the width and of the cumulative probabilities, not copies
    // made here. That is why the width is static: a plain local would be gone once this function
    // returns.
    DspNode *leaf = dspNewMosaicLeaf(1, L, &one, c->cumProb, 1, vertical ? 'v' : 'h');
    DspNode *frame =
        dspFrameSetBackground(1, dspNewGFrame(vertical ? Point{198, 36} : Point{36, 198}, 1255, leaf, nullptr));
    // The level names spaced by their probabilities.
    DspNode *names = dspNewNomAxisLeaf(levelSource(c), c->prob, &one, Point{198, 36}, vertical ? 'v' : 'h', 'l');
    if (names && frame) {
        if (vertical) dspFrameLinkHeight(names, frame);
        else dspFrameLinkWidth(frame, names);
    }
    DspNode *box = dspNewBorderRect(5, 5, 5, 5, vertical ? 63 : 47, frame);
    if (vertical) return dspNewHList(box, dspNewBorderRect(0, 5, 5, 5, 0, names));
    return dspNewVList(box, dspNewBorderRect(5, 0, 5, 5, 0, names));
}

// Popup leaves carry their two context values as integers, so the document and column pointers are
// cast back here before the item is handled.
static int32_t freqPopupProc(uintptr_t doc, uintptr_t column, int16_t item, int16_t, int16_t, int32_t) {
    return distFreqPopup(reinterpret_cast<DistDoc *>(doc), reinterpret_cast<DistColumn *>(column), item);
}

static int32_t levelPopupProc(uintptr_t doc, uintptr_t column, int16_t item, int16_t, int16_t, int32_t) {
    return distNominalPopup(reinterpret_cast<DistDoc *>(doc), reinterpret_cast<DistColumn *>(column), item);
}

static DspNode *freqTable(DistColumn *c) {
    int32_t L = c->sv.levelCount;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(L + 1, c->levelNames, dspStrListItem(2, 43), 0), nullptr);
    // The flag is both the index into freqFlags and the popup item that flips it: item 3 shows or
    // hides the standard errors. The counts have L + 1 rows to include the total, while the other
    // columns stop at L because their arrays hold no entry for it.
    struct Col {
        int32_t flag, count;
        const void *values;
        int16_t width, decimals, heading;
    } cols[4] = {{1, L + 1, c->hist.binCounts, 8, -2, 44},
                 {2, L, c->prob, 7, 5, 45},
                 {3, L, c->seProb, 7, 5, 125},
                 {4, L, c->cumProb, 7, 5, 46}};
    for (const Col &k : cols)
        dspAppendChild(tab, dspNewIfNode(&c->freqFlags[k.flag], dspNewNumvLeaf(k.count, k.values, k.width, k.decimals,
                                                                               dspStrListItem(2, k.heading), 0)));
    DspNode *levels = dspNewHList(dspNewNumLeaf(&c->nLevels, 6, 0), dspNewStrLeaf(PSTR(" Levels")));
    DspNode *content = dspNewBorderRect(2, 2, 2, 2, 0, dspNewVList(tab, levels));
    DspNode *outline =
        dspNewReveal(*prefByte(c, distByteFreqOpen) & 1, 1220, dspNewStrLeaf(dspStrListItem(2, 42)), content);
    if (outline)
        dspAppendChild(outline,
                       dspNewPopupLeafStd(28493, c->freqFlags, (uintptr_t)c->doc, (uintptr_t)c, freqPopupProc));
    return outline;
}

// Builds the vertical and the horizontal graphs at once and lets the horizontal option byte choose
// between them, so a change of orientation needs no new leaves. The same byte sets the direction
// in which graphs and text are laid out.
void distReportNominal(DistColumn *c, DspNode *parent) {
    sbPrintf("Dist Report %.*s", c->sv.name[0], (const char *)c->sv.name + 1);
    uint8_t *horiz = prefByte(c, distByteHorizontal);
    DspNode *vert = dspNewHList(dspNewIfNode(prefByte(c, distByteHist), barChart(c, true)), nullptr);
    dspAppendChild(vert, dspNewIfNode(prefByte(c, distByteMosaic), mosaic(c, true)));
    DspNode *hor = dspNewVList(dspNewIfNode(prefByte(c, distByteHist), barChart(c, false)), nullptr);
    dspAppendChild(hor, dspNewIfNode(prefByte(c, distByteMosaic), mosaic(c, false)));
    c->graphV = dspNewBorderRect(5, 5, 5, 5, 143, vert);
    c->graphH = dspNewBorderRect(5, 5, 5, 5, 143, hor);
    DspNode *graphPart = dspNewBorderRect(
        0, 0, 0, 3, 0,
        dspNewPicSet(dspNewIfNode(prefByte(c, distByteAnyGraph), dspNewIfNodeAlt(horiz, c->graphH, c->graphV))));
    c->rowListener = smdAddWindowListener(c->sv.table, (intptr_t)c, distHistRowsListener);
    c->nLevels = c->sv.levelCount;
    // Counts, probabilities and cumulative probabilities start visible; the standard errors start
    // hidden.
    c->freqFlags[0] = 4, c->freqFlags[1] = 1, c->freqFlags[2] = 1, c->freqFlags[3] = 0, c->freqFlags[4] = 1;
    // The list is kept in the column because distTestProbs later appends its outline to it.
    c->textList = dspNewVList(freqTable(c), nullptr);
    DspNode *textPart = dspNewIfNode(prefByte(c, distByteText), c->textList);
    DspNode *body = dspNewBorderRect(2, 2, 2, 2, 0, dspNewHVList(horiz, 1, graphPart, textPart));
    DspNode *report = dspNewReveal(1, 1000, dspNewStrLeafTitle(c->sv.name), body);
    if (report)
        dspAppendChild(report, dspSetHelpId(1230, dspNewPopupLeafStd(28492, nullptr, (uintptr_t)c->doc, (uintptr_t)c,
                                                                     levelPopupProc)));
    dspAppendChild(parent, report);
}

int32_t distFreqPopup(DistDoc *doc, DistColumn *c, int32_t item) {
    // The item is used directly as an index below, so anything outside the four columns must stop
    // here.
    if (item < 1 || item > 4) return 0;
    c->freqFlags[item] ^= 1;
    docInval(&doc->doc);
    return 0;
}

int32_t distNominalPopup(DistDoc *doc, DistColumn *c, int32_t item) {
    if (item == 1) return distTestProbs(doc, c);
    return 0;
}

// ---- test of hypothesised probabilities ---------------------------------------------

// Button leaves carry 32 bits: a test is found by its id.
static DistProbBlock *gProbTests;
static uint32_t gProbNextId = 1;

// Gives null for an id whose block has been freed, so a click that comes too late is ignored by
// probButton instead of reaching released memory.
static DistProbBlock *probTestOfId(uint32_t id) {
    for (DistProbBlock *b = gProbTests; b; b = b->nextTest)
        if (b->id == id) return b;
    return nullptr;
}

// Takes a block apart in the order its users require. An edit box still open on the hypothesis is
// closed while the numbers behind it exist, and the block leaves the list of tests before its
// memory goes. The cast relies on the cleanup record being the first member of the block.
static void freeProbBlock(UtilCleanup *rec) {
    DistProbBlock *b = reinterpret_cast<DistProbBlock *>(rec);
    b->frozen = 1;
    if (b->edit && utilEditBoxOwner() == b->edit) utilEditBoxClose();
    for (DistProbBlock **p = &gProbTests; *p; p = &(*p)->nextTest)
        if (*p == b) {
            *p = b->nextTest;
            break;
        }
    // This also releases given, which is the second half of the same allocation.
    MEMFree(&b->prob);
    utilCleanupFreeProc(rec);
}

// An edited hypothesis shows at once; nothing else depends on it until Done.
static void probEdited(intptr_t block, int32_t) {
    DistProbBlock *b = reinterpret_cast<DistProbBlock *>(block);
    if (b->edit) dspInvalNode(b->edit);
}

static int32_t probButton(uintptr_t id, int32_t button) {
    DistProbBlock *b = probTestOfId(id);
    return b ? distTestProbsDone(b, button) : 0;
}

int32_t distTestProbs(DistDoc *doc, DistColumn *c) {
    int32_t L = c->sv.levelCount;
    if (L < 1 || !c->prob) return 0;
    DistProbBlock *b =
        (DistProbBlock *)utilCleanupAdd((int32_t)sizeof(DistProbBlock), kitFourCC("vxfd"), &c->blocks, freeProbBlock);
    if (!b) return 1;
    b->doc = doc, b->column = c, b->L = L;
    // 2 * L doubles take 16 * L bytes, and the bound keeps that size within 32 bits: the largest L
    // let through is 134217727, or 2147483632 bytes.
    b->prob = L <= INT32_MAX / 16 ? MEMNewDoubles(2 * L, PSTR("prob")) : nullptr;
    if (!b->prob) {
        // The block is not in the list of tests yet and has no edit box, so it is unhooked from
        // the column by hand and given straight to the general free routine.
        c->blocks = b->head.next;  // it was put first
        utilCleanupFreeProc(&b->head);
        return 1;
    }
    b->given = b->prob + L;
    // Missing means not stated, so a level the user leaves blank keeps its estimated probability
    // in distTestProbsCompute.
    for (int32_t k = 0; k < 2 * L; k++) b->prob[k] = numMissingValue();
    // The id must be set and the block listed before the buttons are made, since they carry the id
    // and find the block through the list.
    b->id = gProbNextId++;
    b->nextTest = gProbTests;
    gProbTests = b;
    b->edit = dspNewNumvEdit(L, b->prob, 7, 5, dspStrListItem(2, 98), 0, probEdited, (intptr_t)b);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(L, c->levelNames, dspStrListItem(2, 43), 0),
                              dspNewNumvLeaf(L, c->prob, 7, 5, dspStrListItem(2, 97), 0));
    dspAppendChild(tab, b->edit);
    b->results = dspNewVList(tab, nullptr);
    b->instructions = dspNewVList(dspNewStrLeaf(dspStrListItem(2, 99)), dspNewStrLeaf(dspStrListItem(2, 100)));
    dspAppendChild(b->instructions, dspNewStrLeaf(dspStrListItem(2, 101)));
    dspAppendChild(b->instructions, dspNewHList(dspNewButLeaf(dspStrListItem(2, 102), 1, b->id, probButton),
                                                dspNewButLeaf(dspStrListItem(2, 103), 2, b->id, probButton)));
    // Hidden, not disposed, after the test: its own button is being clicked.
    b->instructionsShown = 1;
    dspAppendChild(b->results, dspNewIfNode(&b->instructionsShown, b->instructions));
    DspNode *outline =
        dspNewReveal(1, 1230, dspNewStrLeaf(dspStrListItem(2, 96)), dspNewBorderRect(2, 2, 2, 2, 0, b->results));
    dspAppendChild(c->textList, outline);
    docRelayout(&doc->doc, nullptr);
    return 0;
}

int32_t distTestProbsDone(DistProbBlock *b, int32_t button) {
    if (button == 2) return helpToolClick(0);
    // After Done the block is frozen, so a second click cannot scale the hypothesis again or
    // append another table of results.
    if (button != 1 || b->frozen) return 0;
    // A number still being typed counts; then the column is edited no more.
    dspFreezeNumvEdit(b->results);
    DistColumn *c = b->column;
    // The entries are saved as typed, because the computation overwrites prob with the scaled
    // hypothesis.
    std::memcpy(b->given, b->prob, sizeof(double) * size_t(b->L));
    distTestProbsCompute(b->L, c->prob, b->prob, c->totalD, &b->stat[0], &b->stat[1], &b->df[0], &b->p[0], &b->p[1]);
    b->df[1] = b->df[0];
    b->instructionsShown = 0;
    b->frozen = 1;
    // Static because the leaf is handed the address of this array, which has to stay valid after
    // the return. Each call fills in the same two strings, so several tests can share it.
    static const unsigned char *names[2];
    names[0] = dspStrListItem(2, 105), names[1] = dspStrListItem(2, 106);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(2, names, dspStrListItem(2, 104), 0),
                              dspNewNumvLeaf(2, b->stat, 8, 4, dspStrListItem(2, 107), 0));
    dspAppendChild(tab, dspNewNumvLeaf(2, b->df, 6, 0, dspStrListItem(2, 108), 0));
    dspAppendChild(tab, dspNewNumvLeaf(2, b->p, 6, 97, dspStrListItem(2, 109), 0));
    dspAppendChild(b->results, dspNewBorderRect(4, 4, 4, 4, 0, tab));
    docInval(&b->doc->doc);
    docRelayout(&b->doc->doc, nullptr);
    return 0;
}

// Scales the stated probabilities so that, with the estimates standing in for blank levels, they
// sum to 1, then forms both statistics. With estimates 0.5, 0.3, 0.2 and entries 0.2, 0.2 and
// blank, g = 0.4 and e = 0.2, so the factor is 0.8 / 0.4 = 2 and prob becomes 0.4, 0.4, 0.2. For N
// = 100 the Pearson statistic is 100 * (0.01 / 0.4 + 0.01 / 0.4) = 5 and the likelihood ratio
// about 5.05, on 3 - 1 - 1 = 1 degree of freedom.
void distTestProbsCompute(int32_t L, const double *est, double *prob, double N, double *G2, double *X2, double *df,
                          double *pG2, double *pX2) {
    double g = 0, e = 0;
    int32_t o = 0;
    // A negative entry is treated like a blank one, whereas 0 is a real hypothesis.
    auto stated = [&](int32_t k) { return !numIsMissing(prob[k]) && prob[k] >= 0; };
    for (int32_t k = 0; k < L; k++) {
        if (stated(k)) g += prob[k];
        else e += est[k], o++;
    }
    for (int32_t k = 0; k < L; k++) {
        // With prob equal to the estimate, the level adds 0 to both sums; it also costs a degree
        // of freedom through o.
        if (!stated(k)) prob[k] = est[k];
        else if (g > 0) prob[k] *= (1 - e) / g;
    }
    double pearson = 0, like = 0;
    bool bad = false;
    for (int32_t k = 0; k < L; k++) {
        double p0 = prob[k], p = est[k];
        if (!(p0 > 0)) {
            // A level that occurs although its hypothesised probability is 0 would make both
            // statistics infinite, so the results are reported as missing. If it does not occur
            // either, it is skipped without effect.
            if (p > 0) bad = true;
            continue;
        }
        pearson += (p - p0) * (p - p0) / p0;
        if (p > 0) like += p * std::log(p / p0);  // a level that never occurs adds 0
    }
    double miss = numMissingValue();
    *df = L - o - 1;
    *X2 = bad ? miss : N * pearson;
    *G2 = bad ? miss : 2 * N * like;
    *pX2 = bad ? miss : probChiSquare(*X2, int32_t(*df));
    *pG2 = bad ? miss : probChiSquare(*G2, int32_t(*df));
}
