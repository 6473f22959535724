// The contour plot on a table: the report opens and draws; the grid and
// triangle exports make their tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "display/color.h"
#include "host/headless/headless.h"
#include "host/services.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/plotleaf.h"
#include "display/jrnfile.h"
#include "display/jrnsave.h"
#include "display/jrnwin.h"
#include "display/tests/dspfixture.h"
#include "foundation/numtext.h"
#include "formula/builders.h"
#include "formula/record.h"
#include "io/xtnd.h"
#include "graphs/contour/conteng.h"
#include "graphs/services.h"
#include "kit/qdbuffer.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "foundation/alerts.h"
#include "table/smdata.h"
#include "table/smdlisten.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "shell/winobj.h"
#include "kit/window.h"
#include "table/rowstate.h"

namespace {
int32_t keep(intptr_t, intptr_t, int32_t, void *) { return 1; }
struct Plot : dsptest::DspTest {
    SmdTable *t = nullptr;
    SmdListenerBundle *own = nullptr;  // the test's hold on the table
    void SetUp() override {
        DspTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    SmdVar *v[3] = {};
    void load(const std::vector<std::array<double, 3>> &rows) {
        t = smdNew(3, (int32_t)rows.size());
        const char *names[3] = {"X", "Y", "Z"};
        for (int k = 0; k < 3; k++) {
            Str255 n;
            n[0] = 1, n[1] = (unsigned char)names[k][0];
            v[k] = smdVarNew(t, n, 0, smdNumeric, 0, 0);
            smdAddVar(t, v[k], -1);
        }
        smdAppendRows(t, (int32_t)rows.size());
        for (size_t r = 0; r < rows.size(); r++)
            for (int k = 0; k < 3; k++) smdVarSetValue(t, v[k], (int32_t)r, &rows[r][k]);
        SmdListenerSpec spec = {};
        spec.entry[0] = {0, 0, keep, 10};
        own = smdAddListeners(t, &spec, 1);
    }
    void TearDown() override {
        if (t) smdRemoveListeners(t, own);
        DspTest::TearDown();
    }
};
}  // namespace

TEST_F(Plot, OpensAReportAndExportsGridAndTriangles) {
    load({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 5}, {0.4, 0.6, 2.5}});
    tempGContParms spec{};
    spec.flags = contSpecAuto | contSpecByHue | contSpecFill;
    spec.firstColour = (uint32_t)clrChartToPalette(0);
    spec.lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
    spec.lowLevel = spec.highLevel = numMissingValue();
    SmdVar *x[2] = {v[0], v[1]}, *z[1] = {v[2]};
    SmdRoles roles{2, x, 1, z, nullptr, nullptr, nullptr};
    int32_t out = 0;
    EXPECT_EQ(contStart(t, &roles, &spec, &out), 0);
    DocRecord *doc = docFront();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->kind, kitFourCC("vxct"));
    // Filled bands with their legend, against the reference picture (written
    // anew with QOB_WRITE_REFERENCE set, to be looked at before committing).
    docDraw(doc, &doc->window->header);
    GrafPtr port = reinterpret_cast<GrafPtr>(doc->window->header.window);
    std::string ref = std::string(QOB_TEST_DATA) + "/contour_fill_legend.png";
    std::string drawn = dsptest::tempDir("qob-contour-test") + "/contour_fill_legend.png";
    QDSavePNG(port, drawn.c_str());
    if (getenv("QOB_WRITE_REFERENCE")) QDSavePNG(port, ref.c_str());
    EXPECT_EQ(QDComparePNG(port, ref.c_str()), 0) << "drawn: " << drawn;
    docClose(&doc->window->header, 0);

    // The exports straight from an engine run over the same rows.
    ContDataStr d{};
    d.table = t, d.xVar = v[0], d.yVar = v[1], d.zVar = v[2];
    d.tolerance = 1e-10, d.jitterSeed = 1, d.zLow = numMissingValue();
    d.flags = contFlagReadX | contFlagReadY | contFlagDataChanged;
    ASSERT_EQ(contCollectData(&d), 5);
    ASSERT_TRUE(contCheckData(&d) && contTriangulate(&d));
    contRestoreScale(&d);
    SmdTable *g = contSaveGridSized(&d, 3, 2);
    ASSERT_TRUE(g);
    EXPECT_EQ(smdGetRowCount(g), 6);
    double gx, gy, gz;
    smdVarValue(g, smdGetVar(g, 0), 5, &gx);
    smdVarValue(g, smdGetVar(g, 1), 5, &gy);
    smdVarValue(g, smdGetVar(g, 2), 5, &gz);
    EXPECT_DOUBLE_EQ(gx, 1);
    EXPECT_DOUBLE_EQ(gy, 1);
    EXPECT_NEAR(gz, 5, 1e-8);  // the corner point's own z
    smdDispose(g);
    TDAnswer("alert", 1);
    EXPECT_EQ(contSaveGridSized(&d, 0, 4), nullptr);
    SmdTable *tri = contSaveTriangles(&d);
    ASSERT_TRUE(tri);
    // Four triangles, then per hull vertex (4 of them) a vertex and an edge record.
    EXPECT_EQ(d.triCount, 4);
    EXPECT_EQ(smdGetRowCount(tri), 3 * (4 + 2 * 4));
    smdDispose(tri);
    contDataFree(&d);
}

// Edit > Journal of the plot: its title's text, then one picture of the
// plot (a 320-pixel frame over its 30-pixel axis) with the legend below.
TEST_F(Plot, JournalHoldsThePlotWithItsLegend) {
    load({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 5}, {0.4, 0.6, 2.5}});
    tempGContParms spec{};
    spec.flags = contSpecAuto | contSpecByHue;
    spec.firstColour = (uint32_t)clrChartToPalette(0);
    spec.lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
    spec.lowLevel = spec.highLevel = numMissingValue();
    SmdVar *x[2] = {v[0], v[1]}, *z[1] = {v[2]};
    SmdRoles roles{2, x, 1, z, nullptr, nullptr, nullptr};
    int32_t out = 0;
    ASSERT_EQ(contStart(t, &roles, &spec, &out), 0);
    DocRecord *doc = docFront();
    ASSERT_TRUE(doc);
    docDraw(doc, &doc->window->header);
    jrnSetTranslatorGlue(xtndGlue());
    docCopyText(&doc->window->header, 'j');
    EXPECT_STREQ(headlessStatusText(), "");  // no trace of the copy left for the user
    ASSERT_TRUE(jrnDoc);
    int32_t texts = 0;
    std::vector<int16_t> pictures;
    for (int32_t i = 0; i < jrnSectionCount(jrnDoc, jrnSectionBody); i++) {
        JrnItem it = jrnSectionItem(jrnDoc, jrnSectionBody, i);
        if (it.height > 0 && pictures.empty()) texts++;
        if (it.height < 0 && it.height != -5) pictures.push_back(int16_t(-it.height));
    }
    EXPECT_GT(texts, 0);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_GT(pictures[0], 320 + 30 + 4);
    if (WinObject *o = jrnWindowObject()) {
        (*jrnDoc)->changed = 0;  // no save question
        jrnWinClose(o, 0);
    }
    jrnClose();
    docClose(&doc->window->header, 0);
}

// Z's formula on a grid: the grid table's rows run X outer, Y inner, by
// repeated addition of the steps, and Z is the formula's value there; the
// contour settings then name the grid table's columns. z = x + 2y.
TEST_F(Plot, FormulaOnAGridMakesItsTable) {
    load({{0, 0, 0}, {1, 0, 1}, {0, 1, 2}});
    ExprRecord *f = exprNew(t, v[2]);
    ASSERT_TRUE(f);
    exprSetColumnFormula(f, exprMakeAdd(exprMakeColumnRef(v[0]), exprMakeMul(exprMakeNumber(2), exprMakeColumnRef(v[1]))));
    EXPECT_TRUE(contZHasFormulaOf(v[2], v[0], v[1]));
    EXPECT_FALSE(contZHasFormulaOf(v[0], v[1], v[2]));
    tempGContParms spec{};
    spec.xVar = v[0], spec.yVar = v[1], spec.zVar = v[2];
    // A grid of 3 × 2 points: x from 0 by 0.5, y from -1 by 2.
    double xr[4] = {2, 0, numMissingValue(), 0.5}, yr[4] = {1, -1, numMissingValue(), 2};
    ASSERT_EQ(contCheckGridSpec(xr), 0);
    ASSERT_EQ(contCheckGridSpec(yr), 0);
    spec.xGridCount = 3, spec.xLow = xr[1], spec.xHigh = xr[2], spec.xStep = xr[3];
    spec.yGridCount = 2, spec.yLow = yr[1], spec.yHigh = yr[2], spec.yStep = yr[3];
    SmdTable *g = contGridTable(t, &spec);
    ASSERT_TRUE(g);
    ASSERT_EQ(smdGetRowCount(g), 6);
    EXPECT_EQ(spec.zVar, smdGetVar(g, 2));
    const double want[6][3] = {{0, -1, -2}, {0, 1, 2}, {0.5, -1, -1.5}, {0.5, 1, 2.5}, {1, -1, -1}, {1, 1, 3}};
    for (int32_t r = 0; r < 6; r++)
        for (int k = 0; k < 3; k++) {
            double val;
            smdVarValue(g, smdGetVar(g, k), r, &val);
            EXPECT_DOUBLE_EQ(val, want[r][k]) << r << " " << k;
        }
    EXPECT_TRUE(smdVarFormula(smdGetVar(g, 2)));
    smdDispose(g);
    // Sizes past the cap are refused with a message, not allocated.
    spec.xGridCount = 40000, spec.yGridCount = 40000;
    TDAnswer("alert", 1);
    EXPECT_EQ(contGridTable(t, &spec), nullptr);
}

// Every drawing reads X, Y and Z again: while the plot exists their
// deletion is refused.
TEST_F(Plot, ItsColumnsAreRefusedDeletion) {
    load({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 5}, {0.4, 0.6, 2.5}});
    tempGContParms spec{};
    spec.flags = contSpecAuto | contSpecByHue;
    spec.firstColour = (uint32_t)clrChartToPalette(0);
    spec.lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
    spec.lowLevel = spec.highLevel = numMissingValue();
    SmdVar *x[2] = {v[0], v[1]}, *z[1] = {v[2]};
    SmdRoles roles{2, x, 1, z, nullptr, nullptr, nullptr};
    int32_t out = 0;
    ASSERT_EQ(contStart(t, &roles, &spec, &out), 0);
    DocRecord *doc = docFront();
    ASSERT_TRUE(doc);
    for (int k = 0; k < 3; k++) {
        TDAnswer("alert", 1);
        int32_t before = alertLast()->count;
        EXPECT_EQ(smdVarBroadcastUp(v[k], 2), 0) << k;
        TDReset();
        EXPECT_EQ(alertLast()->count - before, 1) << k;
    }
    docClose(&doc->window->header, 0);
}

namespace {
// Turns on the IF node that shows the points, as Show Points does: the one
// over the THING leaf that is clicked.
bool showPoints(DspNode *n) {
    for (; n; n = n->next) {
        if (n->cls == dspClasses.ifnode && n->firstChild && n->firstChild->cls->name[0] == 5 &&
            std::memcmp(n->firstChild->cls->name + 1, "THING", 5) == 0 &&
            reinterpret_cast<DspThing *>(n->firstChild)->click) {
            uint8_t *flag = const_cast<uint8_t *>(reinterpret_cast<DspIfNode *>(n)->flag);
            if (!*flag) return *flag = 1, true;
        }
        if (showPoints(n->firstChild)) return true;
    }
    return false;
}

// A row moved since the last drawing has its point elsewhere: selecting it
// draws the whole plot again, not a marker where another row's point was.
TEST_F(Plot, SelectingAMovedRowRedrawsThePlot) {
    load({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 5}, {0.4, 0.6, 2.5}});
    tempGContParms spec{};
    spec.flags = contSpecAuto | contSpecByHue;
    spec.firstColour = (uint32_t)clrChartToPalette(0);
    spec.lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
    spec.lowLevel = spec.highLevel = numMissingValue();
    SmdVar *x[2] = {v[0], v[1]}, *z[1] = {v[2]};
    SmdRoles roles{2, x, 1, z, nullptr, nullptr, nullptr};
    int32_t out = 0;
    ASSERT_EQ(contStart(t, &roles, &spec, &out), 0);
    DocRecord *doc = docFront();
    ASSERT_TRUE(doc);
    ASSERT_TRUE(showPoints(doc->root));
    hostSetSysFlags(hostFlagPaletteLoaded);  // the program's windows take invalidations
    docRelayout(doc, nullptr);
    WindowPtr w = reinterpret_cast<WindowPtr>(doc->window->header.window);
    RgnHandle pending = reinterpret_cast<WindowPeek>(w)->updateRgn;
    winUpdateNow(w);
    ASSERT_TRUE(EmptyRgn(pending));
    rowStateSetOne(t, 1, rsSelected);  // unmoved: its marker alone
    EXPECT_TRUE(EmptyRgn(pending));
    rowStateSetOne(t, 1, 0);
    rowStateSetOne(t, 0, rsSelected);
    ASSERT_EQ(smdMoveSelectedRows(t, -1), 1);
    winUpdateNow(w);
    rowStateSetOne(t, 4, 0);
    EXPECT_FALSE(EmptyRgn(pending));
    docClose(&doc->window->header, 0);
}
}  // namespace
