// The contingency pair: its record, the mosaic plot, the crosstab with its
// cell-line menu, the tests outline, the report menu that shows and hides
// the parts and adds the correspondence analysis and the stratified tests,
// and freeing it all.
#include <cstring>
#include <initializer_list>

#include "analyses/bivariate/contin/contin.h"
#include "analyses/bivariate/services.h"
#include "display/axisleaf.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/gframe.h"
#include "display/mosaic.h"
#include "display/nomaxis.h"
#include "display/popleaf.h"
#include "display/tableleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "shell/docs.h"

// Builds the report of one contingency pair and answers its two menus. continPair creates the
// record, copies the preferences into it, has the cells counted and then builds the mosaic,
// crosstab and tests from the results. The display nodes are given addresses inside the record, so
// the counts must exist before the nodes are built and the record must outlast them. Menu picks
// flip bytes of the pair's own prefs copy, which the nodes were handed, and invalidate the
// document. A pick with the command key goes to each contingency pair in the report, guarded by
// one flag that both menus share.
enum : int32_t { flagCommand = 8, flagOwnCall = 4 };

// Nonzero while a command-key pick is being handed round, so that a call made during the round
// acts on one pair instead of starting another round.
static Boolean gBroadcasting = 0;

static const unsigned char *L15(int32_t k) { return dspStrListItem(15, k); }
static const unsigned char *L3(int32_t k) { return dspStrListItem(3, k); }

// The cast relies on the levelSource field of StatVar being laid out as a PstrSource.
static PstrSource *levelSource(StatVar *sv) { return reinterpret_cast<PstrSource *>(&sv->levelSource); }

static int32_t reportMenuProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t menuId, int16_t modifiers,
                              int32_t) {
    // The low two bits are the mode for the item's state: 3 flips it, 1 turns it on.
    continMenu(reinterpret_cast<YbyXReport *>(ref1), reinterpret_cast<ContinPair *>(ref2), item, menuId,
               3 | (modifiers == dspPopupCommand ? flagCommand : 0), nullptr);
    return 0;
}

static int32_t cellMenuProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t, int16_t modifiers, int32_t) {
    YbyXReport *r = reinterpret_cast<YbyXReport *>(ref1);
    if (modifiers != dspPopupCommand || gBroadcasting) return continCellMenu(r, reinterpret_cast<ContinPair *>(ref2), item);
    // The command key shows or hides the line in every contingency pair.
    gBroadcasting = 1;
    // Pairs are stored a Y at a time, and columns holds the X columns before the Y columns. With 2
    // X and 3 Y, i = 3 gives xi = 1 and yi = 1, so columns[1] and columns[3]. Each pair flips its
    // own bit, so pairs that differed before still differ afterwards.
    for (int32_t i = 0; i < r->xCount * r->yCount; i++) {
        int32_t xi = i % r->xCount, yi = i / r->xCount;
        // The slots are untyped, and the cast holds only where both columns have a nonzero model
        // type.
        if (r->pairs[i] && r->columns[xi].modelType != 0 && r->columns[r->xCount + yi].modelType != 0)
            continCellMenu(r, static_cast<ContinPair *>(r->pairs[i]), item);
    }
    gBroadcasting = 0;
    return 0;
}

static DspNode *framed(DspNode *frame) { return dspNewBorderRect(2, 0, 2, 1, 31, frame); }

static DspNode *mosaicPlot(ContinPair *p) {
    StatVar *x = p->head.x, *y = p->head.y;
    const int32_t nX = x->levelCount, nY = y->levelCount;
    AxisRecord *a = axisInit(&p->percentAxis);
    a->dlgFlags |= 0x02 | 0x04 | 0x08;
    DspNode *percent = dspNewAxisLeaf(a, Point{190, 30}, 'v', 'r');
    DspNode *xAxis = dspNewNomAxisLeaf(levelSource(x), p->xMarg, &p->N, Point{190, 30}, 'h', 'b');
    DspNode *yAxis = dspNewNomAxisLeaf(levelSource(y), p->yMarg, &p->N, Point{190, 30}, 'v', 'l');
    DspNode *main = dspFrameSetBackground(
        1, dspNewGFrame(Point{190, 206}, 2350,
                        dspNewMosaicLeaf(nX, nY, p->xMarg, p->cells[clCumProb], p->N, 'v'), nullptr));
    // The strip is a mosaic with a single X level whose margin is N itself. Its proportions are
    // the third run of nY values in yMarg; with 4 Y levels they start at yMarg[8].
    DspNode *strip = dspFrameSetBackground(
        1, dspNewGFrame(Point{190, 10}, 1255, dspNewMosaicLeaf(1, nY, &p->N, p->yMarg + 2 * nY, p->N, 'v'), nullptr));
    // All five pieces are checked before any is linked or put in a list, so on failure each still
    // stands alone and is disposed of once.
    if (!percent || !xAxis || !yAxis || !main || !strip) {
        dspDispose(percent), dspDispose(xAxis), dspDispose(yAxis), dspDispose(main), dspDispose(strip);
        return nullptr;
    }
    dspFrameLinkWidth(main, xAxis);
    dspFrameLinkHeight(main, percent);
    dspFrameLinkHeight(main, yAxis);
    dspFrameLinkHeight(main, strip);
    DspNode *left = dspNewHListAligned('M', dspNewVStrLeaf(y->name), percent);
    DspNode *middle = dspNewVListAligned('C', framed(main), xAxis);
    dspAppendChild(middle, dspNewStrLeaf(x->name));
    DspNode *row = dspNewHList(left, middle);
    dspAppendChild(row, yAxis);
    dspAppendChild(row, framed(strip));
    return dspNewPicSet(dspNewBorderRect(5, 6, 7, 5, 143, row));
}

static DspNode *htab(std::initializer_list<DspNode *> cols) {
    DspNode *t = dspNewHTab(nullptr, nullptr);
    for (DspNode *c : cols) dspAppendChild(t, c);
    return dspNewBorderRect(5, 5, 5, 5, 0, t);
}

// Filled once, by the first pair built, and reused by later reports, so the strings behind these
// pointers have to stay in place.
static const unsigned char *gFitLabels[4], *gTestLabels[2], *gExactLabels[3], *gLineLabels[7];

static void loadLabels(void) {
    for (int32_t i = 0; i < 4; i++) gFitLabels[i] = L15(25 + i);
    for (int32_t i = 0; i < 2; i++) gTestLabels[i] = L15(2 + i);
    for (int32_t i = 0; i < 3; i++) gExactLabels[i] = L15(16 + i);
    for (int32_t i = 0; i < 7; i++) gLineLabels[i] = L15(29 + i);
}

static DspNode *testsOutline(ContinPair *p) {
    DspNode *v = dspNewVList(nullptr, nullptr);
    dspAppendChild(v, htab({dspNewStvLeaf(4, gFitLabels, L3(40), 2321),
                            dspNewNumvLeaf(4, p->df, 7, -2, L3(41), 2322),
                            dspNewNumvLeaf(3, p->logLike, -10, 99, L3(42), 2323),
                            dspNewNumvLeaf(1, &p->rsquareU, 6, 4, L3(37), 2324)}));
    dspAppendChild(v, htab({dspNewStvLeaf(2, gTestLabels, L15(1), 2325), dspNewNumvLeaf(2, p->chi, 8, 3, L3(47), 2325),
                            dspNewNumvLeaf(2, p->chi + 2, 8, 97, L3(48), 2326)}));
    for (int32_t k = 0; k < 3; k++)
        if (p->warn[k]) dspAppendChild(v, dspNewStrLeaf(L15(41 + k)));
    // A first value of -1 means there is no exact test; real probabilities are never negative.
    if (p->fisher[0] >= 0)
        dspAppendChild(v, dspSetHelpId(2327, htab({dspNewStvLeaf(3, gExactLabels, L15(15), 2327),
                                                   dspNewNumvLeaf(3, p->fisher, 7, 97, L15(19), 2327)})));
    // A standard error left at 0, as when the two sides have different level names, keeps kappa
    // out of the outline.
    if (p->kappaSe != 0 && !numIsMissing(p->kappaSe)) {
        DspNode *t = dspNewHTab(dspNewNumvLeaf(1, &p->kappa, 8, 99, L15(38), 2328),
                                dspNewNumvLeaf(1, &p->kappaSe, 8, 99, L15(39), 2328));
        dspAppendChild(v, dspNewBorderRect(5, 5, 5, 5, 0, dspNewVList(t, dspNewStrLeaf(L15(40)))));
    }
    return dspNewReveal(1, 2320, dspNewStrLeafTitle(L15(23)), v);
}

// One format for each cell line, in the order of gLineLabels and of the show bytes prefs[8] to
// prefs[14].
static const int32_t gLineFormats[7] = {0, 2, 2, 2, 99, 99, 4};

static DspNode *crosstab(YbyXReport *r, ContinPair *p) {
    const int32_t nX = p->head.x->levelCount, nY = p->head.y->levelCount;
    // One block holds nX pointers followed by nX text slots of 32 bytes. With 3 levels and 8-byte
    // pointers that is 24 + 96 = 120 bytes, and a single free releases it all.
    p->xLabels = static_cast<char **>(MEMNewClear(nX * int32_t(sizeof(char *) + 32), PSTR("xLabels")));
    if (!p->xLabels) return nullptr;
    char *text = reinterpret_cast<char *>(p->xLabels + nX);
    for (int32_t i = 0; i < nX; i++, text += 32) {
        // The names are Pascal strings: byte 0 is the length and the text follows. The cleared
        // slot supplies the ending zero for names of up to 31 bytes.
        std::memcpy(text, p->xNames[i] + 1, p->xNames[i][0]);
        p->xLabels[i] = text;
    }
    double *yTot = p->yMarg, *xTot = p->xMarg;
    // Each margin array is made of consecutive runs with one value per level, so the second run
    // starts at nY or nX.
    p->rowMargins[0] = yTot, p->rowMargins[1] = yTot + nY;
    p->colMargins[0] = xTot, p->colMargins[1] = xTot + nX;
    p->totals[0] = &p->N;
    DspNode *table = dspNewTableLeaf(nY, nX, 7, p->yNames, p->xLabels, gLineLabels, gLineFormats,
                                     &p->cells[clCount], p->rowMargins, p->colMargins, p->totals, p->head.y->name,
                                     p->head.x->name, &p->prefs[8], 2330);
    if (!table) return nullptr;
    DspNode *o = dspNewReveal(1, 2330, dspNewStrLeafTitle(PSTR("Crosstabs")), dspNewBorderRect(3, 3, 3, 3, 0, table));
    // The menu takes the count byte prefs[7] and the seven states after it, the same bytes the
    // table got from prefs[8], so a pick reaches both.
    dspAppendChild(o, dspNewPopupLeafStd(continCellMenuId, &p->prefs[7], uintptr_t(r), uintptr_t(p), cellMenuProc));
    return o;
}

int32_t continPair(YbyXReport *r, StatVar *x, StatVar *y, void **out) {
    ContinPair *p = static_cast<ContinPair *>(MEMNewClear(int32_t(sizeof(ContinPair)), PSTR("pairII")));
    if (!p) return 1;
    *out = p;
    p->head.report = r, p->head.x = x, p->head.y = y;
    // The cleared record would hold 0 here, which testsOutline would show as an exact test.
    p->fisher[0] = -1;
    continPrefsLoad();
    std::memcpy(p->prefs, continPrefsWorking, continPrefsSize);
    int32_t rc = continCount(r->doc.table, x, y, r->weights, r->freqs, p);
    if (rc != 0) return rc;
    if (!gLineLabels[0]) loadLabels();
    DspNode *mosaic = mosaicPlot(p), *cross = crosstab(r, p), *tests = testsOutline(p);
    DspNode *parts[3] = {dspNewIfNode(&p->prefs[2], mosaic), dspNewIfNode(&p->prefs[3], cross),
                         dspNewIfNode(&p->prefs[4], tests)};
    if (!mosaic || !cross || !tests || !parts[0] || !parts[1] || !parts[2]) {
        // An if node disposes of its child too, so a part is disposed of directly only when its if
        // node could not be made. Doing both would free it twice.
        for (int32_t i = 0; i < 3; i++) dspDispose(parts[i]);
        if (!parts[0]) dspDispose(mosaic);
        if (!parts[1]) dspDispose(cross);
        if (!parts[2]) dspDispose(tests);
        return 1;
    }
    p->page = dspNewVPage(parts[0], parts[1]);
    if (!p->page) {
        for (int32_t i = 0; i < 3; i++) dspDispose(parts[i]);
        return 1;
    }
    dspAppendChild(p->page, parts[2]);
    p->head.content = p->page;
    p->head.extra = dspNewPopupLeaf(continMenuId, &p->prefs[1], uintptr_t(r), uintptr_t(p), reportMenuProc,
                                    dspPopupMarkProc);
    // The byte copied from the preferences can already be on while no analysis exists yet. Mode 1
    // keeps it on, and continMenu then computes the analysis; flipping would turn it off.
    if (p->prefs[5] & 1) continMenu(r, p, 4, continMenuId, 1 | flagOwnCall, nullptr);
    return 0;
}

static void reportCode(int32_t code) {
    if (code == 1) alertMessageIndex(1);
    else if (code != 0) alertMessageIndex(7);
}

int32_t continMenu(YbyXReport *r, ContinPair *p, int16_t item, int16_t menuId, int32_t flags, const double *value) {
    if (item < 1 || item > 5 || !p) return 0;
    if ((flags & flagCommand) && !gBroadcasting) {
        gBroadcasting = 1;
        for (int32_t i = 0; i < r->xCount * r->yCount; i++) {
            int32_t xi = i % r->xCount, yi = i / r->xCount;
            // The command flag is removed, so each of these calls changes just the pair it is
            // given.
            if (r->pairs[i] && r->columns[xi].modelType != 0 && r->columns[r->xCount + yi].modelType != 0)
                continMenu(r, static_cast<ContinPair *>(r->pairs[i]), item, menuId, flags & ~flagCommand, value);
        }
        gBroadcasting = 0;
        return 0;
    }
    // Item n has its state in prefs[1 + n], since prefs[1] holds the item count.
    unsigned char *state = &p->prefs[1 + item];
    int32_t changed = menuToggleItemState(state, int16_t(flags & 3));
    // The analysis is computed the first time it is shown. Hiding it keeps corrBlock, so showing
    // it again costs nothing.
    if (item == 4 && !p->corrBlock && (*state & 1)) {
        utilWatchCursor();
        reportCode(continCorresp(r, p));
    }
    // Here p->cmh decides, not the state byte: a pick removes existing tests or runs new ones. The
    // byte was already flipped above, so each branch sets it again to match the outcome, and a
    // failed run leaves it off.
    if (item == 5) {
        utilWatchCursor();
        if (!p->cmh) {
            int32_t rc = cmhTests(r, p);
            if (rc != 0) {
                *state &= uint8_t(~1);
                reportCode(rc == 1 ? 1 : 7);
            } else *state |= 1;
        } else {
            cmhRemove(p);
            *state &= uint8_t(~1);
        }
        // The state byte may end as it began although the tests came or went, so the redraw is
        // forced.
        changed = 1;
    }
    if (changed) docInval(&r->doc);
    return 0;
}

int32_t continCellMenu(YbyXReport *r, ContinPair *p, int16_t item) {
    if (item < 1 || item > 7 || !p) return 0;
    // Line n has its state in prefs[7 + n]; item 5, the expected counts, flips prefs[12].
    p->prefs[7 + item] ^= 1;
    docInval(&r->doc);
    return 0;
}

void continFreeCounts(ContinPair *p) {
    if (p->corrBlock) continCorrespFree(p);
    // The cell tables share one block that starts at cells[0], so one free releases them, and the
    // remaining pointers into it are cleared.
    double *tab = p->cells[0];
    MEMFree(&tab);
    for (double *&c : p->cells) c = nullptr;
    MEMFree(&p->yMarg);
    MEMFree(&p->xMarg);
}

void continFree(void *pair) {
    ContinPair *p = static_cast<ContinPair *>(pair);
    if (!p) return;
    cmhFree(p);
    continFreeCounts(p);
    // The axis is a member of the record, so its dependents must be detached while the record
    // still exists.
    axisRemoveAllDependents(&p->percentAxis);
    // The closing nullptr ends the variable argument list and must stay last.
    MEMFreeList(&p->xNames, &p->xStrings, &p->yNames, &p->yStrings, &p->xLabels, nullptr);
    continCorrespFree(p);
    MEMFree(&p);
}
