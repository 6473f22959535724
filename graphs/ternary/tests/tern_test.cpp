// The ternary plot: its geometry against the closed forms, the rows scaled
// to parts of 1 against R's prop.table (data/tern_rows.R), the grid, ticks
// and zoom rules, the options, and contours of a response that is linear in
// one part, whose level curves are known lines.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/tests/dspfixture.h"
#include "foundation/numtext.h"
#include "graphs/ternary/tern.h"
#include "graphs/services.h"
#include "kit/qdbuffer.h"
#include "kit/testdriver.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace {
const double R3 = std::sqrt(3.0);

std::string dataPath(const char *leaf) { return std::string(QOB_TEST_DATA) + "/" + leaf; }

// The report window against its reference picture (written anew with
// QOB_WRITE_REFERENCE set, to be looked at before it is committed).
void expectPicture(DocRecord *d, const char *leaf) {
    docDraw(d, &d->window->header);
    GrafPtr port = reinterpret_cast<GrafPtr>(d->window->header.window);
    std::string ref = dataPath(leaf), out = dsptest::tempDir("qob-tern-test") + "/" + leaf;
    QDSavePNG(port, out.c_str());
    if (std::getenv("QOB_WRITE_REFERENCE")) QDSavePNG(port, ref.c_str());
    EXPECT_EQ(QDComparePNG(port, ref.c_str()), 0) << "drawn: " << out;
}

std::vector<std::vector<double>> readRows(const char *leaf) {
    std::ifstream in(dataPath(leaf));
    std::string line;
    std::getline(in, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string w;
        std::vector<double> r;
        while (s >> w) r.push_back(w == "." ? numMissingValue() : std::stod(w));
        if (!r.empty()) rows.push_back(r);
    }
    return rows;
}

int32_t keep(intptr_t, intptr_t, int32_t, void *) { return 1; }

struct Tern : dsptest::DspTest {
    SmdTable *t = nullptr;
    SmdListenerBundle *own = nullptr;
    std::vector<SmdVar *> v;
    void SetUp() override {
        DspTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    void load(const std::vector<std::vector<double>> &rows, const std::vector<const char *> &names) {
        t = smdNew((int32_t)names.size(), (int32_t)rows.size());
        for (const char *nm : names) {
            Str255 n;
            pstrCopyC(nm, n);
            SmdVar *c = smdVarNew(t, n, 0, smdNumeric, 0, 0);
            smdAddVar(t, c, -1);
            v.push_back(c);
        }
        smdAppendRows(t, (int32_t)rows.size());
        for (size_t r = 0; r < rows.size(); r++)
            for (size_t k = 0; k < names.size(); k++) smdVarSetValue(t, v[k], (int32_t)r, &rows[r][k]);
        SmdListenerSpec spec = {};
        spec.entry[0] = {0, 0, keep, 10};
        own = smdAddListeners(t, &spec, 1);
    }
    TernDocRec *start(tempGContParms *spec = nullptr, SmdVar *z = nullptr) {
        SmdVar *x[3] = {v[0], v[1], v[2]}, *y[1] = {z};
        SmdRoles roles{3, x, z ? 1 : 0, z ? y : nullptr, nullptr, nullptr, nullptr};
        int32_t out = 0;
        if (ternStart(t, &roles, spec, &out) != 0) return nullptr;
        DocRecord *d = docFront();
        return d && d->kind == kitFourCC("vxtr") ? reinterpret_cast<TernDocRec *>(d) : nullptr;
    }
    void close(TernDocRec *d) { docClose(&d->doc.window->header, 0); }
    void TearDown() override {
        if (t) smdRemoveListeners(t, own);
        DspTest::TearDown();
    }
};

TernPlotRec fullView() {
    TernPlotRec p{};
    axisInit(&p.xScale);
    axisInit(&p.yScale);
    ternResetView(&p);
    p.spacing = 0.2;
    return p;
}
}  // namespace

TEST(TernGeometry, TransformAndItsInverse) {
    struct Case {
        double a, b, c, x, y;
    } cases[] = {
        {1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0},
        {1, 0, 0, 0, R3 / 3},
        {0, 1, 0, -0.5, -R3 / 6},
        {0, 0, 1, 0.5, -R3 / 6},
        {0.5, 0.5, 0, -0.25, R3 / 12},
    };
    for (const Case &k : cases) {
        double x, y, a, b, c;
        ternXY(k.a, k.b, k.c, &x, &y);
        EXPECT_NEAR(x, k.x, 1e-15);
        EXPECT_NEAR(y, k.y, 1e-15);
        ternABCFromXY(x, y, &a, &b, &c);
        EXPECT_NEAR(a, k.a, 1e-15);
        EXPECT_NEAR(c, k.c, 1e-15);
    }
    std::mt19937 g(55);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 1000; i++) {
        double a = u(g), b = u(g), c = u(g), s = a + b + c;
        a /= s, b /= s, c /= s;
        double x, y, a2, b2, c2;
        ternXY(a, b, c, &x, &y);
        ternABCFromXY(x, y, &a2, &b2, &c2);
        ASSERT_NEAR(a2, a, 1e-12);
        ASSERT_NEAR(b2, b, 1e-12);
        ASSERT_NEAR(c2, c, 1e-12);
    }
}

TEST(TernGeometry, TriangleFitsWideAndTallFrames) {
    // Worked by hand from the fitting rule with a line height of 12.
    Rect wide = ternFitBox(Rect{0, 0, 200, 400}, 12);
    EXPECT_EQ(wide.top, 18);
    EXPECT_EQ(wide.left, 119);
    EXPECT_EQ(wide.bottom, 158);  // as high as the space allows
    EXPECT_EQ(wide.right, 280);
    Rect tall = ternFitBox(Rect{0, 0, 400, 200}, 12);
    EXPECT_EQ(tall.left, 18);
    EXPECT_EQ(tall.right, 182);  // as wide as the space allows
    EXPECT_EQ(tall.top, 117);
    EXPECT_EQ(tall.bottom, 259);
}

TEST(TernGeometry, PixelsRoundTripAndOutsidePointsClampToTheSide) {
    TernPlotRec p = fullView();
    Rect box{10, 10, 10 + 866, 10 + 1000};
    Point top = ternToPixel(&p, &box, 1, 0, 0), left = ternToPixel(&p, &box, 0, 1, 0), right = ternToPixel(&p, &box, 0, 0, 1);
    EXPECT_EQ(top.v, 10);
    EXPECT_EQ(top.h, 510);
    EXPECT_EQ(left.v, 876);
    EXPECT_EQ(left.h, 10);
    EXPECT_EQ(right.h, 1010);
    double a, b, c;
    ternPointToABC(&p, ternToPixel(&p, &box, 0.2, 0.3, 0.5), &box, &a, &b, &c);
    EXPECT_NEAR(a, 0.2, 2e-3);
    EXPECT_NEAR(b, 0.3, 2e-3);
    EXPECT_NEAR(c, 0.5, 2e-3);
    // Just beyond the left side (c below its minimum): onto that side.
    double a2 = 0.5, b2 = 0.52, c2 = -0.02;
    ternClamp(&p, &a2, &b2, &c2);
    EXPECT_DOUBLE_EQ(c2, 0);
    EXPECT_DOUBLE_EQ(a2, 0.5);
    EXPECT_DOUBLE_EQ(b2, 0.5);
    double a3 = -0.03, b3 = 0.6, c3 = 0.43;
    ternClamp(&p, &a3, &b3, &c3);
    EXPECT_DOUBLE_EQ(a3, 0);
    EXPECT_DOUBLE_EQ(b3 + c3, 1);
}

TEST(TernGeometry, GridLinesAndTicks) {
    double v[64];
    struct Case {
        double s;
        int lines, ticks;
    } cases[] = {{0.2, 4, 6}, {0.1, 10, 11}, {0.25, 3, 5}, {0.5, 1, 3}, {1, 0, 2}, {0.3, 3, 4}};
    for (const Case &k : cases) {
        EXPECT_EQ(ternGridValues(0, 1, k.s, v, 64), k.lines) << k.s;
        EXPECT_EQ(ternTickValues(0, 1, k.s, v, 64), k.ticks) << k.s;
    }
    // Spacing 0.1 sums to just below 1: a tenth grid line at the vertex, an
    // eleventh tick there.
    ternTickValues(0, 1, 0.1, v, 64);
    double sum = 0;
    for (int i = 0; i < 10; i++) sum += 0.1;
    EXPECT_EQ(v[10], sum);  // the repeated sum, just below 1
    EXPECT_LT(v[10], 1.0);
    EXPECT_EQ(ternGridValues(0, 1, 0, v, 64), 0);
}

TEST(TernGeometry, ZoomCellsAndCancelledZooms) {
    EXPECT_DOUBLE_EQ(ternLowerBound(0, 1, 0.2, 0.45), 0.4);
    EXPECT_DOUBLE_EQ(ternLowerBound(0, 1, 0.2, 0.1), 0);
    EXPECT_DOUBLE_EQ(ternLowerBound(0, 1, 0.2, 1), 0.8);
    TernABC view[3];
    double lo1[3] = {0.2, 0.4, 0}, lo2[3] = {0.4, 0.2, 0.2};
    ASSERT_TRUE(ternZoomView(lo1, lo2, view));
    EXPECT_DOUBLE_EQ(view[0].a, 0.8);
    EXPECT_DOUBLE_EQ(view[1].b, 0.8);
    EXPECT_DOUBLE_EQ(view[2].c, 0.6);
    double full[3] = {0.4, 0.4, 0.2};
    EXPECT_FALSE(ternZoomView(full, full, view));  // minima sum to 1
    TernPlotRec p = fullView();
    ternZoomTo(&p, view);  // the cancelled zoom left view as it was
    // The scales follow the sub-triangle: its bottom-left vertex maps to the origin.
    double x, y;
    ternXY(view[1].a, view[1].b, view[1].c, &x, &y);
    EXPECT_DOUBLE_EQ(p.xScale.orig, x);
    EXPECT_DOUBLE_EQ(p.yScale.orig, y);
    EXPECT_EQ(ternResetView(&p), 1);
    EXPECT_DOUBLE_EQ(p.xScale.orig, -0.5);
    EXPECT_DOUBLE_EQ(p.xScale.width, 1);
    EXPECT_DOUBLE_EQ(p.yScale.orig, -R3 / 6);
    EXPECT_DOUBLE_EQ(p.yScale.width, R3 / 2);
}

TEST_F(Tern, RowsScaleToPartsAsRsPropTable) {
    load(readRows("tern_rows_in.txt"), {"A", "B", "C"});
    TernDocRec *d = start();
    ASSERT_TRUE(d);
    const TernPlotRec &p = d->plot;
    EXPECT_EQ(p.flags & 15u, 15u);  // points, grid, ticks and labels
    EXPECT_DOUBLE_EQ(p.spacing, 0.2);
    std::vector<bool> plotted(p.rowCount, false);
    for (const auto &ref : readRows("tern_rows_ref.txt")) {
        int r = (int)ref[0];
        plotted[r] = true;
        EXPECT_NEAR(p.parts[r].a, ref[1], 1e-15) << r;
        EXPECT_NEAR(p.parts[r].b, ref[2], 1e-15) << r;
        EXPECT_NEAR(p.parts[r].c, ref[3], 1e-15) << r;
        EXPECT_FALSE(xyFractSkipped(p.xFract[r]));
    }
    for (int r = 0; r < p.rowCount; r++)
        if (!plotted[r]) {
            EXPECT_TRUE(numIsMissing(p.parts[r].a)) << r;
            EXPECT_TRUE(xyFractSkipped(p.xFract[r])) << r;
        }
    expectPicture(&d->doc, "tern_rows.png");
    close(d);

    // Excluded rows are not plotted; hidden ones are.
    rowStateSetOne(t, 0, rsExcluded);
    rowStateSetOne(t, 4, rsHidden);
    d = start();
    ASSERT_TRUE(d);
    EXPECT_TRUE(numIsMissing(d->plot.parts[0].a));
    EXPECT_FALSE(numIsMissing(d->plot.parts[4].a));
    close(d);
}

// Each row-state change redraws the changed markers at once, the same as
// the whole plot drawn afresh, grid lines and neighbouring markers
// included (erasing a marker erased the lines and markers under it until
// the next whole drawing): selecting a row, reversing the selection,
// a colour and a marker, clearing the states.
TEST_F(Tern, RowStateChangesRedrawTheirMarkersAsTheTableHasThem) {
    load({{5, 3, 2}, {2, 5, 3}, {3, 2, 5}, {4, 4, 2}, {1, 1, 1}, {4.02, 4, 2}, {2, 6, 2}, {2, 6.01, 2}},
         {"A", "B", "C"});
    TernDocRec *d = start();
    ASSERT_TRUE(d);
    docDraw(&d->doc, &d->doc.window->header);
    GrafPtr port = reinterpret_cast<GrafPtr>(d->doc.window->header.window);
    std::string shown = dsptest::tempDir("qob-tern-test") + "/tern_rowstates.png";
    struct Step {
        const char *what;
        void (*change)(SmdTable *);
    } steps[] = {{"select row 3", [](SmdTable *t) { rowStateSetOne(t, 3, rsSelected); }},
                 {"reverse the selection", [](SmdTable *t) { rowStateInvert(t, rsSelected); }},
                 {"colour and mark row 6", [](SmdTable *t) { rowStateSetOne(t, 6, uint16_t((5 << 8) | (3 << 4))); }},
                 {"clear the selection", [](SmdTable *t) { rowStateDeselectAll(t, rsSelected); }},
                 {"clear the states", [](SmdTable *t) {
                      for (int32_t r = 0; r < smdGetRowCount(t); r++) rowStateSetOne(t, r, 0);
                  }}};
    for (const Step &st : steps) {
        st.change(t);
        ASSERT_TRUE(QDSavePNG(port, shown.c_str()));
        docDraw(&d->doc, &d->doc.window->header);
        EXPECT_EQ(QDComparePNG(port, shown.c_str()), 0) << st.what;
    }
    close(d);
}

// A click on the plot with the pointer (through its frame, as the report
// passes it on) selects the nearest row and leaves the window as the whole
// plot drawn afresh: no resize handle left framed in its corner, no grid
// line cut where the markers changed.
TEST_F(Tern, APointerClickLeavesThePlotAsDrawn) {
    load({{5, 3, 2}, {2, 5, 3}, {3, 2, 5}, {4, 4, 2}, {1, 1, 1}}, {"A", "B", "C"});
    TernDocRec *d = start();
    ASSERT_TRUE(d);
    docDraw(&d->doc, &d->doc.window->header);
    TernPlotRec *p = &d->plot;
    GrafPtr port = reinterpret_cast<GrafPtr>(d->doc.window->header.window);
    SetPort(port);
    Rect fr = dspNodeRect(p->frame), box = ternGeometry(p, &fr, nullptr);
    Point at = ternToPixel(p, &box, 0.4, 0.4, 0.2);
    int16_t tool = int16_t(dspGetTool());
    dspSetTool(dspToolPointer);
    p->frame->cls->click(p->frame, at);
    dspSetTool(tool);
    EXPECT_TRUE(smdGetRowStates(t)[3] & rsSelected);
    std::string shown = dsptest::tempDir("qob-tern-test") + "/tern_click.png";
    ASSERT_TRUE(QDSavePNG(port, shown.c_str()));
    docDraw(&d->doc, &d->doc.window->header);
    EXPECT_EQ(QDComparePNG(port, shown.c_str()), 0) << "drawn before: " << shown;
    close(d);
}

// The magnifier zooms into the grid cell under the click, the drawn
// triangle's: a click at (0.1, 0.85, 0.05) takes the cell with minima
// (0, 0.8, 0); the ruler maps the mouse the same way.
TEST_F(Tern, MagnifierZoomsIntoTheCellUnderTheClick) {
    load({{1, 1, 1}, {2, 1, 0}, {0, 1, 3}}, {"A", "B", "C"});
    TernDocRec *d = start();
    ASSERT_TRUE(d);
    docDraw(&d->doc, &d->doc.window->header);
    TernPlotRec *p = &d->plot;
    Rect fr = dspNodeRect(p->frame), box = ternGeometry(p, &fr, nullptr);
    Point at = ternToPixel(p, &box, 0.1, 0.85, 0.05);
    double a, b, c;
    ternPointToABC(p, at, &box, &a, &b, &c);
    EXPECT_NEAR(b, 0.85, 0.01);
    GrafPtr port = reinterpret_cast<GrafPtr>(d->doc.window->header.window);
    SetPort(port);
    int16_t tool = int16_t(dspGetTool());
    dspSetTool(dspToolMagnifier);
    EXPECT_EQ(ternClick(at, &fr, intptr_t(p), 0), 2);
    dspSetTool(tool);
    EXPECT_NEAR(p->view[1].a, 0, 1e-12);  // a's minimum
    EXPECT_NEAR(p->view[0].b, 0.8, 1e-12);
    EXPECT_NEAR(p->view[0].c, 0, 1e-12);
    EXPECT_NEAR(p->view[0].a, 0.2, 1e-12);
    close(d);
}

TEST_F(Tern, NoPlottableRowMakesNoPlot) {
    load({{0, 0, 0}, {-1, 2, 3}, {numMissingValue(), 1, 1}}, {"A", "B", "C"});
    SmdVar *x[3] = {v[0], v[1], v[2]};
    SmdRoles roles{3, x, 0, nullptr, nullptr, nullptr, nullptr};
    int32_t n = docCount();
    EXPECT_EQ(ternStart(t, &roles, nullptr, nullptr), -1);  // quiet: the By-group loop goes on
    EXPECT_EQ(docCount(), n);
}

TEST_F(Tern, OptionsFlipDisplaysAndSetTheSpacing) {
    load({{1, 1, 1}, {2, 1, 0}, {0, 1, 3}}, {"A", "B", "C"});
    TernDocRec *d = start();
    ASSERT_TRUE(d);
    uint8_t s[40];
    ternOptionsStates(d, s);
    ASSERT_EQ(s[0], 8);
    for (int k = 1; k <= 4; k++) EXPECT_EQ(s[k], 9) << k;  // checked, enable state left
    EXPECT_EQ(s[5], 10);
    EXPECT_EQ(s[8], 2);
    ternOptionsItem(d, 2, 149);
    EXPECT_EQ(d->plot.flags & ternShowGrid, 0u);
    ternOptionsStates(d, s);
    EXPECT_EQ(s[2], 8);
    struct Case {
        int16_t item;
        double spacing;
    } items[] = {{1, 0.1}, {3, 0.25}, {4, 0.5}, {2, 0.2}};
    for (const Case &k : items) {
        ternOptionsItem(d, k.item, 150);
        EXPECT_DOUBLE_EQ(d->plot.spacing, k.spacing);
    }
    EXPECT_EQ(ternSetSpacing(&d->plot, 1), 1);
    EXPECT_DOUBLE_EQ(d->plot.spacing, 1);
    for (double bad : {0.0, 1.5, -0.2}) {
        TDAnswer("alert", 1);
        EXPECT_EQ(ternSetSpacing(&d->plot, bad), 0);
        EXPECT_DOUBLE_EQ(d->plot.spacing, 1);
    }
    close(d);
}

TEST_F(Tern, ComponentColumnsRefuseDeletion) {
    load({{1, 1, 1}, {2, 1, 0}, {0, 1, 3}}, {"A", "B", "C"});
    TernDocRec *d = start();
    ASSERT_TRUE(d);
    for (int k = 0; k < 3; k++) EXPECT_TRUE(d->plot.comp[k].listener);
    close(d);
}

// z = a: each level L's curve is the line a = L, y = (√3/2)L − √3/6.
TEST_F(Tern, ContoursOfALinearResponseAreLinesOfConstantA) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j <= 8 - i; j++) {
            double a = i / 8.0, b = j / 8.0, c = 1 - a - b;
            rows.push_back({a, b, c < 0 ? 0 : c, a});
        }
    load(rows, {"A", "B", "C", "Z"});
    tempGContParms spec{};
    spec.flags = contSpecAuto | contSpecByHue | contSpecFill;
    spec.firstColour = (uint32_t)clrChartToPalette(0);
    spec.lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
    spec.lowLevel = spec.highLevel = numMissingValue();
    spec.zVar = v[3];
    TernDocRec *d = start(&spec, v[3]);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->contours);
    EXPECT_EQ(d->plot.flags & ternShowPoints, 0u);  // from the contour dialog: no points
    const GContStr &e = d->contours->engine;
    ASSERT_GT(e.curveCount, 1);
    int checked = 0;
    for (int32_t c = 1; c < e.curveCount; c++) {
        const ContCurveRec &cr = e.curves[c];
        double y = R3 / 2 * cr.level - R3 / 6;
        int32_t first = cr.pointCount - 1 - cr.segCount;
        for (int32_t k = first < 0 ? 0 : first; k < cr.pointCount - 1; k++, checked++)
            EXPECT_NEAR(cr.points[2 * k + 1], y, 1e-8) << cr.level;
    }
    EXPECT_GT(checked, 10);
    uint8_t s[40];
    ternOptionsStates(d, s);
    EXPECT_EQ(s[0], 18);
    expectPicture(&d->doc, "tern_contours.png");
    close(d);
}

// z = a² + b/2 on the simplex grid of eighths: every level's curve runs from
// side to side, so its polygon is closed along the triangle's sides, and the
// curves must nest by the points between their ends (an end on a side lies
// on the other curves' polygons too). Levels 0 to 1 by 0.2: the region
// outside every polygon is the band between 0.2 and 0.4.
TEST_F(Tern, CurvesClosedAlongTheSidesNestAndBandTheRegions) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j <= 8 - i; j++) {
            double a = i / 8.0, b = j / 8.0, c = 1 - a - b;
            rows.push_back({a, b, c < 0 ? 0 : c, a * a + b / 2});
        }
    load(rows, {"A", "B", "C", "Z"});
    tempGContParms spec{};
    spec.flags = contSpecAuto | contSpecByHue | contSpecFill;
    spec.firstColour = (uint32_t)clrChartToPalette(0);
    spec.lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
    spec.lowLevel = spec.highLevel = numMissingValue();
    spec.zVar = v[3];
    TernDocRec *d = start(&spec, v[3]);
    ASSERT_TRUE(d);
    const GContStr &e = d->contours->engine;
    ASSERT_EQ(e.levelCount, 6);
    auto parentLevel = [&](const ContCurveRec *c) {
        for (int32_t j = 0; j < e.curveCount; j++)
            for (const ContCurveRec *ch = e.curves[j].firstChild; ch; ch = ch->nextSibling)
                if (ch == c) return e.curves[j].levelIndex;
        return -2;
    };
    EXPECT_EQ(e.curves[0].band, 2);
    // Each level's curve: its parent's level index and its band.
    struct Want {
        int32_t level, parent, band;
    } want[] = {{0, 1, 0}, {1, -1, 1}, {2, -1, 3}, {3, 2, 4}, {4, 3, 5}, {5, 4, 6}};
    int found = 0;
    for (int32_t c = 1; c < e.curveCount; c++)
        for (const Want &w : want)
            if (e.curves[c].levelIndex == w.level) {
                EXPECT_EQ(parentLevel(&e.curves[c]), w.parent) << "level " << w.level;
                EXPECT_EQ(e.curves[c].band, w.band) << "level " << w.level;
                found++;
            }
    EXPECT_EQ(found, 6);
    close(d);
}

// The points follow the table's rows: deleted at the top, inserted in the
// middle (read once the table counts them) and all deleted, the plot
// draws the rows the table has, as a fresh plot on the changed table does.
TEST_F(Tern, PointsFollowRowsDeletedAndInserted) {
    load({{5, 3, 2}, {2, 5, 3}, {3, 2, 5}, {4, 4, 2}, {1, 1, 1}, {2, 2, 6}}, {"A", "B", "C"});
    TernDocRec *d = start();
    ASSERT_TRUE(d);
    auto cut = [&](int32_t first, int32_t end) {
        rowStateDeselectAll(t, rsSelected);
        for (int32_t r = first; r < end; r++) rowStateSetOne(t, r, rsSelected);
        SmdRowRanges *rr = smdCutSelectedRows(t);
        ASSERT_NE(rr, nullptr);
        ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
        smdRowRangesFree(rr);
    };
    cut(0, 2);
    EXPECT_EQ(d->plot.rowCount, 4);
    EXPECT_DOUBLE_EQ(d->plot.parts[0].a, 0.3);  // the row 3, 2, 5
    docDraw(&d->doc, &d->doc.window->header);
    ASSERT_EQ(smdInsertRows(t, 2, 1), 1);
    EXPECT_EQ(d->plot.rowCount, 4);  // until the idle turn
    appRunIdleHandlers();
    EXPECT_EQ(d->plot.rowCount, 6);
    EXPECT_TRUE(numIsMissing(d->plot.parts[1].a));
    EXPECT_DOUBLE_EQ(d->plot.parts[3].a, 0.4);  // the row 4, 4, 2
    rowStateSetOne(t, 3, rsSelected);
    docDraw(&d->doc, &d->doc.window->header);
    cut(0, 6);
    EXPECT_EQ(d->plot.rowCount, 0);
    docDraw(&d->doc, &d->doc.window->header);
    close(d);
}
