// The report of one continuous column. Both layouts are built at once (data
// axis upright with the graphs above the text, or lying with the graphs
// beside it) and the horizontal-layout preference byte chooses at every
// layout, so switching layouts rebuilds nothing. Every optional part sits
// under a visibility node bound to its preference byte.
#include <initializer_list>

#include "analyses/univariate/dist.h"
#include "analyses/univariate/diststem.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "shell/appstate.h"
#include "table/smdlisten.h"

// Builds the node tree of one column's report and answers its two pop-up menus. distReportCont
// loads the shared labels, has each graph builder make its own tree, adds the quantile and moment
// outlines, and hangs the result on the parent. The nodes work from addresses inside the column
// and its document, so both must outlive the tree. The builders also leave node pointers in the
// column: distMomentsPopup needs two of them to lengthen the moments table, and a stem-and-leaf
// plot started through distColumnPopup is appended to the text list kept there.
static const unsigned char *gQuantPct[11], *gQuantName[11], *gMomLabel[12];

// The first entry doubles as the loaded flag, so the string list is read once and every column's
// report shares the pointers. All twelve moment labels are fetched although the table starts with
// seven.
static void loadLabels(void) {
    if (gQuantPct[0]) return;
    for (int32_t k = 0; k < 11; k++) gQuantPct[k] = dspStrListItem(2, 16 + k), gQuantName[k] = dspStrListItem(2, 4 + k);
    for (int32_t k = 0; k < 12; k++) gMomLabel[k] = dspStrListItem(2, 28 + k);
}

// Hands out the byte's address, not its value: a visibility node bound to it sees later changes to
// the preference. Callers that need only the present setting dereference it at once.
static uint8_t *prefByte(DistColumn *c, int32_t b) { return &c->doc->prefs[b]; }

static DspNode *quantilesOutline(DistColumn *c) {
    DspNode *tab = dspNewHTab(dspNewStvLeaf(11, gQuantPct, nullptr, 0),
                              dspStvRightAlign(dspNewStvLeaf(11, gQuantName, nullptr, 0)));
    dspAppendChild(tab, dspNewNumvLeaf(11, c->quantiles, -10, 0, nullptr, 0));
    DspNode *content = dspNewBorderRect(5, 1, 5, 1, 0, tab);
    // Bit 0 of the preference only decides whether the outline starts open; unlike the bound
    // nodes, this one is given a value.
    return dspNewReveal(*prefByte(c, distByteQuantOpen) & 1, 1110, dspNewStrLeaf(dspStrListItem(2, 3)), content);
}

static int32_t momentsPopupProc(uintptr_t doc, uintptr_t column, int16_t item, int16_t, int16_t, int32_t) {
    distMomentsPopup(reinterpret_cast<DistDoc *>(doc), reinterpret_cast<DistColumn *>(column), item);
    return 0;
}

static int32_t columnPopupProc(uintptr_t doc, uintptr_t column, int16_t item, int16_t, int16_t, int32_t) {
    return distColumnPopup(reinterpret_cast<DistDoc *>(doc), reinterpret_cast<DistColumn *>(column), item, 0, 0,
                           nullptr);
}

static DspNode *momentsOutline(DistColumn *c) {
    c->momLabels = dspNewStvLeaf(7, gMomLabel, nullptr, 11120);
    // Labels and values pair up by position, so the order of the fields in the moments record has
    // to match gMomLabel. Both leaves start at 7 lines and must change length together.
    c->momValues = dspNewNumvLeaf(7, &c->moments, 10, 99, nullptr, 11120);
    DspNode *content = dspNewBorderRect(2, 1, 2, 1, 0, dspNewHTab(c->momLabels, c->momValues));
    c->momOutline =
        dspNewReveal(*prefByte(c, distByteMomOpen) & 1, 1120, dspNewStrLeaf(dspStrListItem(2, 27)), content);
    // Offered once: after its choice the pop-up is hidden (it cannot go
    // while its own click is being handled).
    c->momPopupShown = 1;
    c->momPopup =
        dspSetHelpId(1119, dspNewPopupLeafStd(28494, nullptr, (uintptr_t)c->doc, (uintptr_t)c, momentsPopupProc));
    // The pop-up hangs on a byte in the column, not on a preference, so clearing it hides the
    // pop-up for this column alone.
    if (c->momOutline) dspAppendChild(c->momOutline, dspNewIfNode(&c->momPopupShown, c->momPopup));
    return c->momOutline;
}

// A lying (or upright) count or proportion axis beside the bars.
static DspNode *barAxes(DistColumn *c, bool lying, DspNode *frame, DspNode *list) {
    AxisRecord *axes[2] = {&c->hist.countAxis, &c->hist.propAxis};
    int32_t bytes[2] = {distByteCountAxis, distByteProbAxis};
    for (int32_t i = 0; i < 2; i++) {
        DspNode *leaf = lying ? dspNewAxisLeaf(axes[i], Point{90, 24}, 'h', 't')
                              : dspNewAxisLeaf(axes[i], Point{180, 30}, 'v', 'l');
        // An axis leaf that could not be made is left out and the other axis is still tried.
        if (!leaf) continue;
        DspNode *b = lying ? dspNewBorderRect(0, 0, 8, 0, 17, leaf) : dspNewBorderRect(1, 0, 0, 0, 18, leaf);
        dspAppendChild(list, dspNewIfNode(prefByte(c, bytes[i]), b));
    }
    return list;
}

static DspNode *boxFrame(DistColumn *c, bool vertical, bool outlier) {
    Point size = vertical ? Point{198, 36} : Point{36, 198};
    const double *centre = reinterpret_cast<const double *>(&c->moments);
    uint8_t kind = outlier ? (vertical ? 'V' : 'H') : (vertical ? 'v' : 'h');
    // Only the outlier box gets the whisker values. The kind letter carries both choices: 'V' is
    // an upright outlier box, 'h' a lying quantile box.
    DspNode *box = dspNewBoxLeaf(c->quantiles, centre, outlier ? &c->upperWhisker : nullptr, kind, &c->sv.axis);
    DspNode *frame = dspNewGFrame(size, outlier ? 1156 : 1155, box, nullptr);
    if (outlier && c->nOutliers > 0 && frame) {
        // outVal holds two runs of nOutliers numbers, first the data values and then the offsets
        // across the box. With 3 outliers the data are entries 0 to 2 and the offsets 3 to 5.
        const XyFract *data = c->outVal, *jitter = c->outVal + c->nOutliers;
        DspNode *marks =
            vertical ? dspNewMarkFLeaf(c->nOutliers, jitter, data) : dspNewMarkFLeaf(c->nOutliers, data, jitter);
        if (marks) {
            static const AxisBase unit = {0, 0, 1};
            // The data direction uses the column's own scale and axis, so the marks line up with
            // the box; the offsets use the fixed unit base and have no axis. Being static, that
            // base stays valid after this function returns.
            if (vertical) dspMarkFSetVectors(marks, &unit, nullptr, c->hist.scaleCopy, &c->sv.axis);
            else dspMarkFSetVectors(marks, c->hist.scaleCopy, &c->sv.axis, &unit, nullptr);
            // Mark i stands for table row outRows[i], so outRows must stay in the same order as
            // outVal.
            dspMarkFSetSubset(marks, c->outRows);
            dspMarkFAttachTable(marks, &c->doc->doc);
            dspAppendChild(frame, marks);
        }
    }
    return frame;
}

static DspNode *verticalGraphs(DistColumn *c) {
    DspNode *axis = dspNewAxisLeaf(&c->sv.axis, Point{198, 30}, 'v', 'r');
    c->histV = dspNewHistLeaf(&c->hist, 'v', c->sv.table, smdGetRowCount(c->sv.table), c->sv.rowLevel, c->doc->freq,
                              nullptr, nullptr);
    c->frameV = dspFrameSetBackground(1, dspNewGFrame(Point{198, 90}, 1150, c->histV, nullptr));
    // The curve's two coordinate arrays and their axes trade places compared with
    // horizontalGraphs, because here the data run upwards. Swap both pairs or neither.
    c->curveV = dspNewLineLeaf(c->curvePoints, c->curveY, c->curveX, &c->densAxis, &c->sv.axis, 0x4003);
    if (c->frameV) dspAppendChild(c->frameV, dspNewIfNode(prefByte(c, distByteNormalCurve), c->curveV));
    // The data axis is upright here, so the count and proportion axes have to lie.
    DspNode *histList = barAxes(c, true, c->frameV, dspNewVList(c->frameV, nullptr));
    DspNode *qbox = boxFrame(c, true, false), *obox = boxFrame(c, true, true);
    c->graphV = dspNewHList(dspNewBorderRect(5, 5, 0, 5, 0, axis), nullptr);
    dspAppendChild(c->graphV, dspNewIfNode(prefByte(c, distByteHist), dspNewBorderRect(0, 5, 4, 5, 63, histList)));
    dspAppendChild(c->graphV, dspNewIfNode(prefByte(c, distByteQuantileBox), dspNewBorderRect(5, 5, 5, 5, 95, qbox)));
    dspAppendChild(c->graphV, dspNewIfNode(prefByte(c, distByteOutlierBox), dspNewBorderRect(5, 5, 5, 5, 95, obox)));
    // All these frames plot against the same data axis and start 198 high. Linking their heights
    // to the axis keeps a value at the same level in each of them.
    for (DspNode *f : {c->frameV, qbox, obox})
        if (f && axis) dspFrameLinkHeight(axis, f);
    return dspNewBorderRect(5, 5, 5, 5, 143, c->graphV);
}

static DspNode *horizontalGraphs(DistColumn *c) {
    DspNode *obox = boxFrame(c, false, true), *qbox = boxFrame(c, false, false);
    c->histH = dspNewHistLeaf(&c->hist, 'h', c->sv.table, smdGetRowCount(c->sv.table), c->sv.rowLevel, c->doc->freq,
                              nullptr, nullptr);
    c->frameH = dspFrameSetBackground(1, dspNewGFrame(Point{90, 180}, 1150, c->histH, nullptr));
    c->curveH = dspNewLineLeaf(c->curvePoints, c->curveX, c->curveY, &c->sv.axis, &c->densAxis, 0x4003);
    if (c->frameH) dspAppendChild(c->frameH, dspNewIfNode(prefByte(c, distByteNormalCurve), c->curveH));
    DspNode *histList = barAxes(c, false, c->frameH, dspNewHList(c->frameH, nullptr));
    DspNode *axis = dspNewAxisLeaf(&c->sv.axis, Point{180, 30}, 'h', 't');
    c->graphH =
        dspNewVList(dspNewIfNode(prefByte(c, distByteOutlierBox), dspNewBorderRect(5, 5, 5, 5, 95, obox)), nullptr);
    dspAppendChild(c->graphH, dspNewIfNode(prefByte(c, distByteQuantileBox), dspNewBorderRect(5, 5, 5, 5, 95, qbox)));
    dspAppendChild(c->graphH, dspNewIfNode(prefByte(c, distByteHist), dspNewBorderRect(5, 5, 5, 0, 63, histList)));
    dspAppendChild(c->graphH, dspNewBorderRect(5, 0, 5, 5, 0, axis));
    // Here the histogram frame is the one the others are linked to, by width, since the data run
    // across. All four start 180 wide.
    for (DspNode *f : {qbox, obox, axis})
        if (f && c->frameH) dspFrameLinkWidth(c->frameH, f);
    return dspNewBorderRect(5, 5, 5, 5, 143, c->graphH);
}

void distReportCont(DistColumn *c, DspNode *parent) {
    sbPrintf("Dist Report %.*s", c->sv.name[0], (const char *)c->sv.name + 1);
    loadLabels();
    uint8_t *horiz = prefByte(c, distByteHorizontal);
    // C++ does not fix which of the two builders runs first, so neither may depend on fields the
    // other sets. That is why each layout has its own histogram, frame and curve pointers.
    DspNode *graphs = dspNewIfNodeAlt(horiz, horizontalGraphs(c), verticalGraphs(c));
    DspNode *graphPart =
        dspNewBorderRect(0, 0, 0, 3, 0, dspNewIfNode(prefByte(c, distByteAnyGraph), dspNewPicSet(graphs)));
    // The list is kept in the column because stemLeafStart appends its outline here later.
    c->textList = dspNewHVList(horiz, 1, quantilesOutline(c), momentsOutline(c));
    DspNode *textPart = dspNewIfNode(prefByte(c, distByteText), c->textList);
    DspNode *body = dspNewBorderRect(2, 2, 2, 2, 0, dspNewHVList(horiz, 1, graphPart, textPart));
    DspNode *report = dspNewReveal(1, 1000, dspNewStrLeafTitle(c->sv.name), body);
    if (report)
        dspAppendChild(report, dspSetHelpId(1012, dspNewPopupLeafStd(28491, nullptr, (uintptr_t)c->doc, (uintptr_t)c,
                                                                     columnPopupProc)));
    dspAppendChild(parent, report);
    c->rowListener = smdAddWindowListener(c->sv.table, (intptr_t)c, distHistRowsListener);
}

void distMomentsPopup(DistDoc *doc, DistColumn *c, int32_t item) {
    // The shown byte also guards against a second run: once the table has 12 lines there is
    // nothing more to add.
    if (item != 1 || !c->momPopupShown) return;
    dspStvSetCount(c->momLabels, 12);
    dspNumvSetCount(c->momValues, 12);
    c->momPopupShown = 0;
    docInval(&doc->doc);
    docRelayout(&doc->doc, nullptr);
}

static int32_t gRepeating;

// Runs one analysis from the column's menu. Items 1 and 3 need numbers: with values null they are
// asked for here, and a cancelled dialog or a missing mean returns 3 or 2 before anything is
// changed.
int32_t distColumnPopup(DistDoc *doc, DistColumn *c, int32_t item, int32_t extra, int32_t mode, double *values) {
    double asked[4];
    if (item == 1 && !values) {
        if (distTestMeanDialog(asked) || numIsMissing(asked[0])) return 3;
        values = asked;
    }
    if (item == 3 && !values) {
        asked[3] = c->moments.stdDev;
        if (distCapabilityDialog(asked)) return 2;
        values = asked;
    }
    // With this modifier the command goes to every continuous column that has an index, the
    // clicked one included, so the code below is skipped for the outer call. The numbers were
    // asked for beforehand and are passed on, so no dialog is repeated. gRepeating stops the inner
    // calls, which see the same modifier, from starting the loop again.
    if (appModifierCode() == 2 && !gRepeating) {
        gRepeating = 1;
        for (int32_t i = 0; i < doc->nColumns; i++)
            if (doc->columns[i].sv.modelType == 0 && doc->columns[i].index)
                distColumnPopup(doc, &doc->columns[i], item, extra, mode, values);
        gRepeating = 0;
        return 0;
    }
    switch (item) {
        case 1: distTestMean(doc, c, values); break;
        case 2:
            // The message does not stop the test, which still runs after it.
            if (doc->weightColumn) alertMessage(dspStrListItem(2, 94));
            distTestNormality(doc, c);
            break;
        case 3: distCapability(doc, c, values); break;
        case 4: stemLeafStart(doc, c); break;
        default: break;
    }
    docAdjustCursor();
    return 0;
}
