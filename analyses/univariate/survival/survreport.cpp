// What the user sees of the Survival platform: the report tree with the
// survival plot and the exponential, Weibull and lognormal plots, their
// legends and row markers, the tests and one table per group; the option
// menu with its Save submenu; the saved estimates table; the preferences.
// Every plot sits under a visibility node on its flag byte, so options only
// redraw.
#include <cmath>
#include <cstring>

#include "analyses/univariate/survival/surv.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/memory.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "numeric/normal.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Bytes 2 to 6 hold the five choices that the preferences dialog edits, and only byte 4 starts
// switched on. Byte 1 is the count, and storePrefs sets byte 0 to tell whether the working choices
// differ from these.
uint8_t survPrefsDefault[survPrefsSize] = {0, 6, 0, 0, 1, 0, 0, 0, 0};
uint8_t survPrefsWorking[survPrefsSize];

// Labels are found by position in string list 24018, so inserting an item there shifts the
// report's titles, the table headings and the saved table's column names together.
static const unsigned char *L(int32_t k) { return dspStrListItem(24018, k); }

// A stored record whose count byte is not ours would make the menu code
// read past the nine bytes: the count keeps its default.
void survPrefsLoad(void) {
    prefLoadPlatform(survPrefsWorking, survPrefsDefault, survPrefsSize, survPrefsId);
    // A count of 0 is taken as no usable record, so the whole default record replaces it.
    if (survPrefsWorking[1] == 0) std::memcpy(survPrefsWorking, survPrefsDefault, survPrefsSize);
    survPrefsWorking[1] = survPrefsDefault[1];
}

// ---- legends ----------------------------------------------------------------

void survLegendDraw(const Rect *rect, int32_t style, int32_t) {
    PenState saved;
    GetPenState(&saved);
    clrSetFore(style & 0xFF);
    Point p = {int16_t((rect->top + rect->bottom) / 2), int16_t(rect->left + 3)};
    int16_t shape = int16_t((style >> 10) & 7);
    if (shape) drawMarkerMedium(p, shape);
    if (style & 0x100) drawPenPat4();
    if (style & 0x200) PenSize(2, 2);
    MoveT(p.h, p.v);
    // The line stops 3 pixels short of each side: in the 24-pixel swatch it runs from left + 3 to
    // left + 21.
    LineT(int16_t(p.h + rect->right - rect->left - 6), p.v);
    SetPenState(&saved);
    // The saved pen state covers size, mode and pattern but not the colour, so the colour is reset
    // separately.
    clrSetForeDefault();
}

DspNode *survLegendRow(uint32_t style, const unsigned char *name) {
    DspNode *swatch = dspNewButtonLeaf(Point{12, 24}, int32_t(style), 0, survLegendDraw, nullptr);
    return dspNewHListAligned('M', swatch, dspNewStrLeaf(name));
}

static DspNode *legendBox(DspNode *list) { return dspNewPicSet(dspNewBorderRect(12, 2, 6, 2, 143, list)); }

// ---- plots ------------------------------------------------------------------

static DspNode *plotRow(SurvRecord *r, AxisRecord *x, AxisRecord *y, const unsigned char *xName,
                        const unsigned char *yName, uint16_t help, DspNode **frame, DspNode **graph,
                        DspNode **legend) {
    dspNewXYGraph(x, y, dspNewStrLeaf(xName), dspNewVStrLeaf(yName), help, frame, graph);
    *legend = nullptr;
    // A legend is made only for two or more groups with a grouping column. Otherwise the pointer
    // stays null, and groupCurves tests it before building any legend row.
    if (survGroupCount(r) >= 2 && r->groupCol) *legend = dspNewVList(nullptr, nullptr);
    return dspNewHList(*graph, *legend ? legendBox(*legend) : nullptr);
}

static int32_t fitPopupProc(uintptr_t rec, uintptr_t, int16_t item, int16_t menu, int16_t, int32_t) {
    return survFitPopup(reinterpret_cast<SurvRecord *>(rec), item, menu);
}

// A transformed plot: the visibility node on its byte over its list, the
// outline, the graph and its fit pop-up.
static DspNode *fitPlot(SurvRecord *r, int32_t byte, int16_t menu, uint16_t help, int32_t title, AxisRecord *x,
                        AxisRecord *y, int32_t yLabel, DspNode **list, DspNode **outline, DspNode **popup,
                        DspNode **frame, DspNode **graph, DspNode **legend, uint8_t *shown) {
    DspNode *row = plotRow(r, x, y, r->timeName, L(yLabel), help, frame, graph, legend);
    *outline = dspNewReveal(1, help, dspNewStrLeaf(L(title)), row);
    *popup = dspNewPopupLeafStd(menu, nullptr, (uintptr_t)r, 0, fitPopupProc);
    // A used pop-up is hidden, not removed: its own click is still running.
    *shown = 1;
    if (*outline && *popup) dspAppendChild(*outline, dspNewIfNode(shown, *popup));
    *list = dspNewVList(*outline, nullptr);
    // The outer node reads the flag byte through its address, so the record has to outlive the
    // tree, and a menu toggle needs only a redraw.
    return dspNewIfNode(&r->flags[byte], *list);
}

// Places the same 13 survival probabilities on the three transformed scales, with the transforms
// that the plotted curves use. For p = .9 the positions are -ln .9 = 0.105, ln 0.105 = -2.25 and
// the normal quantile of 0.1, which is -1.28. A frame that could not be made is skipped.
static void refMarks(SurvRecord *r) {
    static const double p[13] = {.01, .05, .1, .2, .3, .4, .5, .6, .7, .8, .9, .95, .99};
    // The entries match p one for one, and a null leaves that mark without a text. On this scale
    // high probabilities lie close together: .9, .95 and .99 fall at 0.105, 0.051 and 0.010.
    static const unsigned char *const expLabels[13] = {PSTR(".01"), PSTR(".05"), PSTR(".1"), PSTR(".2"), PSTR(".3"),
                                                       PSTR(".4"),  PSTR(".5"),  nullptr,    nullptr,    nullptr,
                                                       PSTR(".9"),  nullptr,     nullptr};
    static const unsigned char *const otherLabels[13] = {PSTR(".01"), PSTR(".05"), PSTR(".1"), PSTR(".2"), nullptr,
                                                         PSTR(".4"),  nullptr,     PSTR(".6"), nullptr,    PSTR(".8"),
                                                         PSTR(".9"),  PSTR(".95"), PSTR(".99")};
    for (int32_t k = 0; k < 13; k++) {
        r->refNegLog[k] = -std::log(p[k]);
        r->refLogLog[k] = std::log(-std::log(p[k]));
        r->refQuant[k] = quantileNormal(1 - p[k]);
    }
    if (r->expFrame) dspAppendChild(r->expFrame, dspNewHMarkLeaf(13, r->refNegLog, &r->negLogAxis, expLabels));
    if (r->weibFrame) dspAppendChild(r->weibFrame, dspNewHMarkLeaf(13, r->refLogLog, &r->logLogAxis, otherLabels));
    if (r->lognFrame) dspAppendChild(r->lognFrame, dspNewHMarkLeaf(13, r->refQuant, &r->quantAxis, otherLabels));
}

DspNode *survTabTable(DspNode *first) { return dspNewHTab(first, nullptr); }

static void addColumn(DspNode *tab, DspNode *column) {
    if (tab && column) dspAppendChild(tab, column);
}

static DspNode *testsOutline(SurvRecord *r) {
    // The two names share their index with chiSq, df and prob, so changing the order of one means
    // changing all four.
    r->testNames[0] = L(2);
    r->testNames[1] = L(3);
    DspNode *tab = survTabTable(dspNewStvLeaf(2, r->testNames, L(1), 8825));
    addColumn(tab, dspNewNumvLeaf(2, r->chiSq, 8, 4, L(4), 8825));
    addColumn(tab, dspNewNumvLeaf(2, r->df, 5, 0, L(5), 8825));
    addColumn(tab, dspNewNumvLeaf(2, r->prob, 7, 97, L(6), 8825));
    return dspNewReveal(1, 8825, dspNewStrLeaf(L(24)), dspNewBorderRect(5, 1, 5, 1, 0, tab));
}

static DspNode *groupTable(SurvRecord *r, SurvGroup *grp) {
    // Entry 0 is the starting row, before the first observed time and with survival 1, so a group
    // with three distinct times shows four rows.
    int32_t n = grp->nTimes + 1;
    DspNode *a = survTabTable(dspNewNumvLeaf(n, grp->times, -10, 99, r->timeName, 8820));
    addColumn(a, dspNewNumvLeaf(n, grp->survival, 7, 4, L(8), 8820));
    addColumn(a, dspNewNumvLeaf(n, grp->failure, 7, 4, L(9), 8820));
    addColumn(a, dspNewNumvLeaf(n, grp->stdErr, 7, 4, L(10), 8820));
    addColumn(a, dspNewNumvLeaf(n, grp->events, 5, -1, L(11), 8820));
    addColumn(a, dspNewNumvLeaf(n, grp->censored, 5, -1, L(12), 8820));
    addColumn(a, dspNewNumvLeaf(n, grp->atRisk, 6, -1, L(13), 8820));
    // When the last time is censored the curve need not have come down to 0, and the mean can
    // leave out part of the lifetimes. The heading therefore depends on lastCensored.
    DspNode *b = survTabTable(dspNewNumvLeaf(1, &grp->mean, 9, 99, L(grp->lastCensored ? 14 : 15), 8820));
    addColumn(b, dspNewNumvLeaf(1, &grp->meanStdErr, 9, 99, L(16), 8820));
    DspNode *body = dspNewVList(dspNewBorderRect(5, 1, 5, 1, 0, a), dspNewBorderRect(5, 4, 5, 1, 0, b));
    return dspNewReveal(0, 8820, dspNewStrLeaf(grp->name), body);
}

static void addToLegend(DspNode *legend, DspNode *row) {
    if (legend && row) dspAppendChild(legend, row);
}

// Adds one group to the report: its step curve, its line on the transformed plots, its legend rows
// and its table. With a grouping column, index nGroups is the combined sample, which gets a curve
// and a table but no transformed lines. Without one, group 0 is the whole sample and is treated as
// an ordinary group.
static void groupCurves(SurvRecord *r, int32_t g, DspNode *content) {
    SurvGroup *grp = &r->groups[g];
    bool combined = r->groupCol && g == r->nGroups;
    sbSetText(grp->name);
    int32_t D = grp->nTimes;
    // Segment d runs level at survival[d] from times[d] to times[d + 1], so times needs an entry D
    // + 1. That entry repeats times[D], which gives the last segment no length.
    DspNode *curve = dspNewLinesLeaf(-(D + 1), grp->times, grp->times + 1, grp->survival, grp->survival, &r->timeAxis,
                                     &r->survAxis, &grp->survStyle);
    DspNode *legendRow = r->survLegend ? survLegendRow(grp->survStyle, grp->name) : nullptr;
    if (combined) {
        // The curve and its legend row hang on the same flag byte, so they appear and disappear
        // together.
        curve = dspNewIfNode(&r->flags[survByteCombined], curve);
        if (legendRow) legendRow = dspNewIfNode(&r->flags[survByteCombined], legendRow);
    }
    if (r->survFrame && curve) dspAppendChild(r->survFrame, curve);
    addToLegend(r->survLegend, legendRow);
    if (!combined) {
        struct {
            DspNode *frame, *legend;
            const double *y;
            AxisRecord *x, *yAxis;
        } plots[3] = {{r->expFrame, r->expLegend, grp->negLogSurv, &r->timeAxis, &r->negLogAxis},
                      {r->weibFrame, r->weibLegend, grp->logNegLogSurv, &r->logTimeAxis, &r->logLogAxis},
                      {r->lognFrame, r->lognLegend, grp->normQuant, &r->logTimeAxis, &r->quantAxis}};
        // Each model has its own straight-line scale: -ln S against t for the exponential, ln(-ln
        // S) against ln t for the Weibull, and the normal quantile of 1 - S against ln t for the
        // lognormal. This is why only the first plot uses the plain time axis.
        for (auto &p : plots) {
            DspNode *line = dspNewLineLeafLinked(D, grp->times, p.y, p.x, p.yAxis, &grp->lineStyle);
            if (p.frame && line) dspAppendChild(p.frame, line);
            // The legend is tested before the row is built, because a row without a legend would
            // have no parent to hold it.
            if (p.legend) addToLegend(p.legend, survLegendRow(grp->lineStyle, grp->name));
        }
    }
    dspAppendChild(content, groupTable(r, grp));
}

static void lineOf(unsigned char *out, ConstStr255Param lead, ConstStr255Param name) {
    pstrCopy(lead, out);
    pstrAppend(out, name);
}

static int32_t optionPopupProc(uintptr_t rec, uintptr_t, int16_t item, int16_t menu, int16_t, int32_t) {
    return survMenuItem(reinterpret_cast<SurvRecord *>(rec), menu, item, 3);
}

// Builds the whole tree in display order and returns 0, or 1 when the content list or the root
// cannot be made. The plots come before the marks and curves because plotRow sets the frames and
// legends that those steps append to.
int32_t survBuildReport(SurvRecord *r) {
    DspNode *content = dspNewVList(nullptr, nullptr);
    if (!content) return 1;
    lineOf(r->timeLine, L(70), r->timeName);
    dspAppendChild(content, dspNewStrLeaf(r->timeLine));
    if (r->censorCol) {
        lineOf(r->censorLine, L(63), r->censorName);
        dspAppendChild(content, dspNewStrLeaf(r->censorLine));
    }
    r->survRow = plotRow(r, &r->timeAxis, &r->survAxis, r->timeName, L(18), 8815, &r->survFrame, &r->survGraph,
                         &r->survLegend);
    dspAppendChild(content, dspNewIfNode(&r->flags[survByteSurvPlot],
                                         dspNewReveal(1, 8815, dspNewStrLeaf(L(19)), r->survRow)));
    dspAppendChild(content, fitPlot(r, survByteExpPlot, survExpMenuId, 8830, 21, &r->timeAxis, &r->negLogAxis, 20,
                                    &r->expList, &r->expOutline, &r->expPopup, &r->expFrame, &r->expGraph,
                                    &r->expLegend, &r->popupShown[0]));
    dspAppendChild(content, fitPlot(r, survByteWeibPlot, survWeibMenuId, 8830, 23, &r->logTimeAxis, &r->logLogAxis,
                                    22, &r->weibList, &r->weibOutline, &r->weibPopup, &r->weibFrame, &r->weibGraph,
                                    &r->weibLegend, &r->popupShown[1]));
    dspAppendChild(content, fitPlot(r, survByteLognPlot, survLognMenuId, 8830, 29, &r->logTimeAxis, &r->quantAxis, 28,
                                    &r->lognList, &r->lognOutline, &r->lognPopup, &r->lognFrame, &r->lognGraph,
                                    &r->lognLegend, &r->popupShown[2]));
    refMarks(r);
    if (r->tested) dspAppendChild(content, testsOutline(r));
    // With a grouping column the loop includes the combined sample, so two groups give indexes 0,
    // 1 and 2. Without one only group 0 is shown.
    int32_t last = r->groupCol ? r->nGroups : 0;
    for (int32_t g = 0; g <= last; g++) groupCurves(r, g, content);
    // The row markers belong to the survival plot alone, under their own flag byte. Positions come
    // from xFract and yFract, one pair for each of the nRows rows.
    DspNode *marks = r->markers = dspNewMarkFLeaf(r->nRows, r->xFract, r->yFract);
    if (marks) {
        dspMarkFSetColumns(marks, &r->timeSaved, &r->survSaved);
        dspMarkFAttachTable(marks, &r->doc);
        if (r->survFrame) dspAppendChild(r->survFrame, dspNewIfNode(&r->flags[survByteMarkers], marks));
    }
    r->content = content;
    r->root = dspNewReveal(1, 8810, dspNewStrLeafTitle(L(17)), dspNewBorderRect(5, 2, 5, 2, 0, content));
    // The option menu also pops up beside the title, as an outline's menu does.
    if (r->root) dspAppendChild(r->root, dspNewPopupLeafStd(survMenuId, &r->flags[1], (uintptr_t)r, 0, optionPopupProc));
    return r->root ? 0 : 1;
}

// ---- option menu ----------------------------------------------------------------

static void menuItemGlue(DocRecord *r, int16_t menu, int16_t item, int16_t how, intptr_t) {
    survMenuItem(reinterpret_cast<SurvRecord *>(r), menu, item, how);
}

int32_t survMenuGlue(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle main, save;
    // The menus are loaded once and kept for later calls. A load that failed leaves null and is
    // tried again the next time.
    if (!main) main = GetMenu(survMenuId);
    if (!save) save = GetMenu(survSaveMenuId);
    SurvRecord *r = reinterpret_cast<SurvRecord *>(doc);
    return docPlatformPopUp(doc, pt, main, save, 8810, &r->flags[1], menuItemGlue,
                            static_cast<DocCommandRecord *>(command));
}

// Returns 0 when no item was picked and 1 otherwise, including for items or menus it does not
// handle. The title's pop-up and the document's pop-up both end here, so an option behaves the
// same from either.
int32_t survMenuItem(SurvRecord *r, int16_t menu, int16_t item, int16_t mode) {
    if (item < 1) return 0;
    if (menu == survSaveMenuId) {
        if (item == 1) survSaveEstimates(r);
        return 1;
    }
    if (menu != survMenuId || item > 7) return 1;
    // Bytes 0 and 1 are not options, so item k owns byte k + 1: item 1 uses byte 2 and item 7 uses
    // byte 8.
    uint8_t *b = &r->flags[item + 1];
    int32_t changed = menuToggleItemState(b, int16_t(mode & 3));
    // Item 7 runs the competing causes analysis as well. It asks for a redraw whatever the toggle
    // reported, and a result of 1 brings up an alert.
    if (item == 7) {
        int32_t rc = survCompetingCauses(r, nullptr);
        if (rc == 1) alertMessage(dspStrListItem(24001, 1));
        changed = 1;
    }
    if (changed) docInval(&r->doc);
    docAdjustCursor();
    return 1;
}

// ---- saved estimates -------------------------------------------------------------

static SmdVar *newNumber(SmdTable *t, ConstStr255Param name) {
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    // A failed add is reported as null, so the caller has one failure to test for.
    if (v && smdAddVar(t, v, -1) == 0) return nullptr;
    return v;
}

// A column like the grouping column: same name, type, width, modeling type.
static SmdVar *newLike(SmdTable *t, SmdVar *like) {
    SmdVar *v = smdVarNew(t, smdVarName(like), smdVarEntryWidth(like), smdVarType(like), smdVarModelType(like), 0);
    if (v && smdAddVar(t, v, -1) == 0) return nullptr;
    return v;
}

static void putNumber(SmdTable *t, SmdVar *v, int32_t row, double x) { smdVarSetValue(t, v, row, &x); }

// Writes the tables of all groups into one new data table, one row per group and time, and shows
// it. The combined sample comes last when there is a grouping column.
int32_t survSaveEstimates(SurvRecord *r) {
    SmdTable *src = r->doc.table;
    int32_t last = r->groupCol ? r->nGroups : 0, rows = 0;
    // This sum has to agree with the fill loop below, which runs from 0 to nTimes inclusive.
    // Groups with 3 and 2 times and a combined sample with 4 need 4 + 3 + 5 = 12 rows.
    for (int32_t g = 0; g <= last; g++) rows += r->groups[g].nTimes + 1;
    SmdTable *t = smdNew(12, rows);
    if (!t) return 1;
    Str255 name;
    // Cutting the source name at 200 characters leaves 55 for the suffix in a 255-character
    // string.
    pstrCopyMax(smdGetNameC(src), name, 200);
    pstrAppend(name, L(26));
    smdSetName(t, name);
    SmdVar *group = r->groupCol ? newLike(t, r->groupCol) : nullptr;
    SmdVar *cols[10];
    const unsigned char *names[10] = {r->timeName, L(8), L(9), L(10), L(11), L(12), L(13), L(22), L(27), L(28)};
    bool ok = !r->groupCol || group;
    // The loop stops at the first column that fails, and the partly built table is then discarded
    // before the alert.
    for (int32_t k = 0; k < 10 && ok; k++) ok = (cols[k] = newNumber(t, names[k])) != nullptr;
    if (!ok) {
        smdDispose(t);
        alertMessage(dspStrListItem(24001, 1));
        return 1;
    }
    smdAppendRows(t, rows);
    int32_t row = 0;
    for (int32_t g = 0; g <= last; g++) {
        SurvGroup *grp = &r->groups[g];
        for (int32_t d = 0; d <= grp->nTimes; d++, row++) {
            if (group) {
                // A group whose rows have all been deleted keeps no value.
                int32_t first = g == r->nGroups ? -1 : survGroupTableRow(r, grp);
                bool combined = g == r->nGroups || grp->nUsed < 1;
                unsigned char cell[256];
                double miss = numMissingValue();
                if (!combined) {
                    if (first >= 0) {
                        // The group's value is copied as a raw cell from one of its own source
                        // rows. This works for text and numbers alike because newLike gave the new
                        // column the same type and width.
                        smdVarValue(src, r->groupCol, first, cell);
                        smdVarSetValue(t, group, row, cell);
                    }
                } else if (smdVarType(group) == smdCharacter) {
                    // Only a character column can hold a label, so a numeric grouping column gets
                    // a missing value instead.
                    smdVarSetValue(t, group, row, L(7));
                } else {
                    smdVarSetValue(t, group, row, &miss);
                }
            }
            // The order must match names above, since column k receives v[k]. Counts are widened
            // to double because every column is numeric, and a time of 0, as in each group's
            // starting row, gets a missing logarithm.
            double v[10] = {grp->times[d],
                            grp->survival[d],
                            grp->failure[d],
                            grp->stdErr[d],
                            double(grp->events[d]),
                            double(grp->censored[d]),
                            double(grp->atRisk[d]),
                            grp->logNegLogSurv[d],
                            grp->times[d] > 0 ? std::log(grp->times[d]) : numMissingValue(),
                            grp->normQuant[d]};
            for (int32_t k = 0; k < 10; k++) putNumber(t, cols[k], row, v[k]);
        }
    }
    GrafPtr saved;
    // Showing the new table's window can change the current port, so the caller's port is put back
    // afterwards.
    GetPort(&saved);
    svdShowTable(t);
    SetPort(saved);
    return 0;
}

// ---- preferences ----------------------------------------------------------------

static void setBoxes(DialogPtr d, const uint8_t *prefs) {
    // Dialog items 4 to 8 stand for bytes 2 to 6, and only bit 0 of a byte decides its check box.
    for (int16_t k = 0; k < 5; k++) dlgSetValue(d, int16_t(4 + k), prefs[2 + k] & 1);
}

// Compares bytes 2 to 6 with the defaults and stores a record only when one differs. If they all
// agree, a null handle is passed in place of a record. Byte 0 of the defaults is updated even when
// saving is off or no memory is left for the handle.
static void storePrefs(void) {
    bool changed = false;
    for (int32_t b = 2; b <= 6; b++)
        if (survPrefsWorking[b] != survPrefsDefault[b]) changed = true;
    ResType type = kitFourCC("QOBA");
    if (!changed) {
        prefPutResource(type, survPrefsId, nullptr, PSTR(""));
        survPrefsDefault[0] = 0;
        return;
    }
    survPrefsDefault[0] = 1;
    if (prefSavingOff()) return;
    Handle h = NewHandle(survPrefsSize);
    if (!h) return;
    std::memcpy(*h, survPrefsWorking, survPrefsSize);
    // h[0] is the handle's master pointer, so this clears byte 0 of the stored copy, not of the
    // working record.
    h[0][0] = 0;
    prefPutResource(type, survPrefsId, h, PSTR("Survival"));
}

void survPrefsDialog(void) {
    // Reloading first makes the boxes start from the stored choices, not from what an earlier call
    // left in the working record.
    survPrefsLoad();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(209, nullptr, 9);
    if (!d) return;
    setBoxes(d, survPrefsWorking);
    ShowWindow(d);
    int16_t hit = 2;
    // At most 200 dialog events are handled. Items 1 and 2 end the loop, and item 3 puts the
    // defaults into the boxes without storing anything.
    for (int32_t n = 0; n < 200; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2) break;
        if (hit >= 4 && hit <= 8) dlgToggleCheck(d, hit);
        else if (hit == 3) setBoxes(d, survPrefsDefault);
        // Resetting the hit to 2 means that running out of rounds ends like item 2, with nothing
        // stored.
        hit = 2;
    }
    if (hit == 1) {
        for (int16_t k = 0; k < 5; k++) {
            uint8_t &b = survPrefsWorking[2 + k];
            // Only bit 0 follows the check box and the other bits are kept: 6 becomes 7 when its
            // box is checked.
            b = uint8_t((b & ~1) | (dlgGetValue(d, int16_t(4 + k)) ? 1 : 0));
        }
        survPrefsWorking[0] = 0;
        storePrefs();
    }
    DisposeDialog(d);
    SetPort(saved);
}
