// The Spinning Plot report from its entry: randu's homes against R
// (data/scale.R), the arrow keys against NumPy's integer step
// (data/rotation.py), the panel's buttons, the option rules of the point
// markers, and the menus whose analyses are not built yet.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphs/chart/tests/chartfixture.h"
#include "graphs/spin/spinplat.h"
#include "graphs/spin/spinrender.h"
#include "display/color.h"
#include "kit/quickdraw.h"
#include "graphs/spin/tests/spinfixture.h"
#include "host/services.h"
#include "shell/scwind.h"
#include "analyses/univariate/services.h"
#include "foundation/memblock.h"
#include "formula/eval.h"
#include "formula/queue.h"
#include "numeric/colvec.h"
#include "table/smdedit.h"
#include "table/rowstate.h"
#include "display/services.h"
#include "display/tests/dspfixture.h"
#include "kit/qdbuffer.h"
#include <cstdlib>
#include <cmath>
#include <algorithm>

namespace spintest {
namespace {
using charttest::answeringAlerts;

struct SpinReport : charttest::TableTest {
    DocRecord *report = nullptr;
    SpinPlot *p = nullptr;
    void SetUp() override {
        TableTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    int32_t launch(std::vector<SmdVar *> ys) {
        SmdRoles r{};
        r.yCount = int32_t(ys.size());
        r.yList = ys.data();
        int32_t before = docCount(), out = -1;
        int32_t rc = spinStart(t, &r, &out);
        if (docCount() > before) report = docLast();
        p = report && report->kind == kitFourCC("vxsp") ? spinOf(report) : nullptr;
        return rc;
    }
    std::vector<int16_t> matrix() const {
        std::vector<int16_t> m;
        for (auto &row : spinFrameOf(p->frame)->matrix)
            for (int16_t e : row) m.push_back(e);
        return m;
    }
    std::vector<int16_t> cur(int a) const { return std::vector<int16_t>(p->points.cur[a], p->points.cur[a] + p->points.count); }
};

TEST_F(SpinReport, RanduOpensWithRHomesAndTurnsByArrowKeys) {
    load("randu.txt");
    ASSERT_EQ(launch({var("x"), var("y"), var("z")}), 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->rowCount, 400);
    const char *letters = "XYZ";
    for (int a = 0; a < 3; a++) ASSERT_EQ(p->axis[a] ? p->axis[a]->letter : 0, letters[a]);
    EXPECT_EQ(cur(0), refShort("scale.txt", "x_home"));
    EXPECT_EQ(cur(1), refShort("scale.txt", "y_home"));
    EXPECT_EQ(cur(2), refShort("scale.txt", "z_home"));

    EXPECT_EQ(spinKey(report, 28), 1);
    EXPECT_EQ(matrix(), refShort("rotation.txt", "keyLeft"));
    EXPECT_EQ(spinPanelSlot(p, 11, false), 0); // reset the view
    EXPECT_EQ(cur(0), refShort("scale.txt", "x_home"));
    EXPECT_EQ(spinKey(report, 30), 1);
    EXPECT_EQ(matrix(), refShort("rotation.txt", "keyUp"));
    EXPECT_EQ(spinKey(report, 'a'), 0);
    EXPECT_EQ(matrix(), refShort("rotation.txt", "keyUp"));
}

TEST_F(SpinReport, PanelButtonsTurnStepZoomAndReset) {
    load("randu.txt");
    ASSERT_EQ(launch({var("x"), var("y")}), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->axis[2], nullptr) << "two variables leave Z free";
    EXPECT_EQ(cur(2), std::vector<int16_t>(400, 0));
    SpinFrame *f = spinFrameOf(p->frame);
    // Slot 0 turns like the left arrow.
    spinPanelSlot(p, 0, false);
    EXPECT_EQ(matrix(), refShort("rotation.txt", "keyLeft"));
    EXPECT_EQ(f->first.axis, 2);
    spinPanelSlot(p, 5, false);
    EXPECT_EQ(f->first.axis, 3);
    EXPECT_EQ(f->first.direction, -1);
    struct Case {
        int32_t slot;
        bool option;
        int16_t angle;
        uint16_t zoom;
    } cases[] = {{7, false, 2, 2048}, {7, false, 1, 2048}, {6, true, 11, 2048},
                 {8, false, 11, 2176}, {9, false, 11, 2048}, {10, false, 11, 2048}};
    for (const Case &k : cases) {
        spinPanelSlot(p, k.slot, k.option);
        EXPECT_EQ(p->step.angle, k.angle) << "slot " << k.slot;
        EXPECT_EQ(f->zoom, k.zoom) << "slot " << k.slot;
    }
    spinPanelSlot(p, 11, false);
    EXPECT_EQ(matrix(), std::vector<int16_t>({18918, 0, 0, 0, 18918, 0, 0, 0, 18918}));
}

TEST_F(SpinReport, SaveMenuWithoutComponentsAndOptionsToggle) {
    load("randu.txt");
    ASSERT_EQ(launch({var("x"), var("y"), var("z")}), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(answeringAlerts([&] { spinMenuItem(report, 2490, 1, 0, 0); }), 1);
    EXPECT_EQ(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]),
              "Do Principal Components first.");
    EXPECT_EQ(p->menuStates[7], 4);
    // Fast Mode needs an 8-bit screen; other options just toggle.
    EXPECT_EQ(spinOptionItem(p, 1), 0);
    EXPECT_EQ(p->options[1] & 1, 1);
    int32_t fast = 0;
    EXPECT_EQ(answeringAlerts([&] { fast = spinOptionItem(p, 10); }), hostScreenDepth() == 8 ? 0 : 1);
    EXPECT_EQ(p->options[10] & 1, hostScreenDepth() == 8 ? 1 : 0);
    EXPECT_EQ(fast, hostScreenDepth() == 8 ? 0 : 2);
}

// Signs of components are free: a vector matches R's or its negation.
static double signOf(const std::vector<double> &got, const std::vector<double> &want) {
    double dot = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); i++) dot += got[i] * want[i];
    return dot < 0 ? -1 : 1;
}
static void expectNear(const std::vector<double> &got, const std::vector<double> &want, double tol,
                       const std::string &what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    double s = signOf(got, want);
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(s * got[i], want[i], tol) << what << " [" << i << "]";
}

struct SpinComponents : SpinReport {
    void SetUp() override {
        SpinReport::SetUp();
        load("usarrests.txt");
        ASSERT_EQ(launch({var("Murder"), var("Assault"), var("UrbanPop"), var("Rape")}), 0);
        ASSERT_NE(p, nullptr);
    }
    std::vector<double> column(const char *name) {
        double *x = nullptr;
        vecFromColumn(t, var(name), &x);
        std::vector<double> v(x, x + smdGetRowCount(t));
        MEMFree(&x);
        return v;
    }
    static std::vector<double> of(const double *x, int32_t n) { return std::vector<double>(x, x + n); }
    SpinVar *varNamed(const char *name) {
        for (SpinVar *v = p->vars; v; v = v->next)
            if (std::string((const char *)v->name + 1, v->name[0]) == name) return v;
        return nullptr;
    }
};

TEST_F(SpinComponents, ComponentsHomesAndRaysMatchR) {
    spinMenuItem(report, 2489, 3, 0, 0);
    ASSERT_NE(p->pc, nullptr);
    EXPECT_EQ(p->compCount, 4);
    EXPECT_EQ(p->menuStates[7], 0);
    expectNear(of(p->pc->eigval, 4), refNum("prcomp.txt", "eigval"), 1e-9, "eigenvalues");
    for (int i = 0; i < 4; i++) {
        std::string k = std::to_string(i + 1);
        expectNear(of(p->pc->eigvec + 4 * i, 4), refNum("prcomp.txt", "eigvec" + k), 1e-9, "eigenvector " + k);
        expectNear(of(p->pc->scores[i], 50), refNum("prcomp.txt", "score" + k), 1e-9, "score " + k);
    }
    // The columns fill the axes, so the rays are the components' directions
    // in column space.
    EXPECT_EQ(p->axis[0]->kind, 'v');
    EXPECT_EQ(p->menuStates[6], 1);
    ASSERT_EQ(p->rays.count, 4);
    for (int a = 0; a < 3; a++) {
        std::vector<double> want = refNum("prcomp.txt", "ray" + std::to_string(a + 1));
        for (int j = 0; j < 4; j++) {
            double s = signOf(of(p->pc->eigvec + 4 * j, 4), refNum("prcomp.txt", "eigvec" + std::to_string(j + 1)));
            EXPECT_NEAR(s * p->rays.home[a][j], want[j], 1) << "axis " << a << " ray " << j;
        }
    }
    // The components on the axes: homes of score × 9459 / m.
    for (int i = 0; i < 3; i++) {
        SpinVar *c = varNamed(("Prin Comp " + std::to_string(i + 1)).c_str());
        ASSERT_NE(c, nullptr) << i;
        ASSERT_EQ(spinMoveLetter(p, p->axis[i], c), 1);
        EXPECT_EQ(p->axis[i], c);
        std::vector<double> want = refNum("prcomp.txt", "home" + std::to_string(i + 1));
        double s = signOf(of(p->pc->scores[i], 50), refNum("prcomp.txt", "score" + std::to_string(i + 1)));
        for (int r = 0; r < 50; r++) EXPECT_NEAR(s * c->home[r], want[r], 1) << i << " row " << r;
    }
    // Now the rays are the columns' directions in component space.
    EXPECT_EQ(p->rays.count, 4);
    EXPECT_EQ(std::string((const char *)p->prinName[0] + 1, p->prinName[0][0]), "Murder");
    spinMenuItem(report, 2489, 7, 0, 0);
    EXPECT_EQ(p->pc, nullptr);
    EXPECT_EQ(varNamed("Prin Comp 1"), nullptr);
    EXPECT_EQ(p->menuStates[7], 4);
    for (int a = 0; a < 3; a++) EXPECT_EQ(p->axis[a]->kind, 'v') << a;
}

TEST_F(SpinComponents, StandardisedScoresAndSavedFormulasFollowEdits) {
    spinMenuItem(report, 2489, 4, 0, 0);
    ASSERT_NE(p->pc, nullptr);
    expectNear(of(p->pc->scores[0], 50), refNum("prcomp.txt", "stdscore1"), 1e-9, "standardised score");
    int32_t cols = smdGetColCount(t);
    EXPECT_EQ(answeringAlerts([&] { spinSaveComponents(p, 0); }), 0);
    EXPECT_EQ(smdGetColCount(t), cols) << "0 saves nothing";
    EXPECT_EQ(answeringAlerts([&] { spinSaveComponents(p, 5); }), 1);
    EXPECT_EQ(smdGetColCount(t), cols);
    spinSaveComponents(p, 2.7);
    ASSERT_EQ(smdGetColCount(t), cols + 2);
    SmdVar *c2 = var("Prin Comp 2");
    ASSERT_NE(c2, nullptr);
    EXPECT_NE(smdVarFormula(c2), nullptr);
    expectNear(column("Prin Comp 1"), refNum("prcomp.txt", "stdscore1"), 1e-9, "saved 1");
    expectNear(column("Prin Comp 2"), refNum("prcomp.txt", "stdscore2"), 1e-9, "saved 2");
    // The saved column is a formula of the inputs: an edit recomputes it.
    std::vector<double> before = column("Prin Comp 1");
    double murder = 20;
    smdVarSetValue(t, var("Murder"), 0, &murder);
    smdVarChanged(t, var("Murder"), 0, 1);
    while (exprQueueHead()) exprEvalQueued(0, 0);
    std::vector<double> after = column("Prin Comp 1");
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
}

TEST_F(SpinComponents, VarimaxFactorsMatchRAndBadCountsAreRefused) {
    struct Case {
        double n;
        int32_t rc, alerts;
        const char *text; // the alert's text, "" for none
    } cases[] = {{1, 2, 1, "The number entered is not valid here."},
                 {1.9, 2, 0, ""},
                 {5, 2, 1, "Cannot rotate that many components"}};
    for (const Case &k : cases) {
        int32_t rc = -1;
        EXPECT_EQ(answeringAlerts([&] { rc = spinRotateFactors(p, k.n); }), k.alerts) << k.n;
        EXPECT_EQ(rc, k.rc) << k.n;
        EXPECT_EQ(p->factorCount, 0) << k.n;
        if (k.alerts) {
            EXPECT_EQ(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]), k.text);
        }
    }
    for (int n = 2; n <= 3; n++) {
        ASSERT_EQ(spinRotateFactors(p, n), 0) << n;
        ASSERT_EQ(p->factorCount, n);
        // Varimax leaves the order and signs of the factors free: each of R's
        // factors matches one of ours.
        for (int t = 0; t < n; t++) {
            std::vector<double> want = refNum("prcomp.txt", "varimax" + std::to_string(n) + "_" + std::to_string(t + 1));
            double best = 1e9;
            for (int f = 0; f < n; f++) {
                std::vector<double> got = of(p->pc->rfact + 4 * f, 4);
                double s = signOf(got, want), d = 0;
                for (int j = 0; j < 4; j++) d = std::max(d, std::fabs(s * got[j] - want[j]));
                best = std::min(best, d);
            }
            EXPECT_LT(best, 2e-3) << n << " factors, R's factor " << t + 1;
        }
        EXPECT_NE(varNamed(("Rot Comp " + std::to_string(n)).c_str()), nullptr);
    }
    // Rotated factors on two axes: the rays are drawn from the factors' space.
    ASSERT_EQ(spinMoveLetter(p, p->axis[0], varNamed("Rot Comp 1")), 1);
    ASSERT_EQ(spinMoveLetter(p, p->axis[1], varNamed("Rot Comp 2")), 1);
    EXPECT_EQ(p->menuStates[6], 1);
    EXPECT_EQ(p->rays.count, 4 + 3);
    spinMenuItem(report, 2490, 2, 0, 0);
    EXPECT_NE(smdVarFormula(var("Rot Comp 3")), nullptr);
    spinPrinCompFree(p);
    EXPECT_EQ(p->factorCount, 0);
    EXPECT_EQ(varNamed("Rot Comp 1"), nullptr);
}

// Selecting a row draws only its marker again, straight into the window.
TEST_F(SpinComponents, SelectingARowRedrawsOnlyItsMarker) {
    docDraw(report, &report->window->header);
    GrafPtr port = reinterpret_cast<GrafPtr>(report->window->header.window);
    QDBuffer b;
    auto pixels = [&] {
        EXPECT_TRUE(QDGetPortBuffer(port, &b));
        const uint32_t *px = reinterpret_cast<const uint32_t *>(b.pixels);
        return std::vector<uint32_t>(px, px + size_t(b.rowBytes / 4) * b.height);
    };
    std::vector<uint32_t> before = pixels();
    Rect fr = dspNodeRect(p->frame);
    int32_t w = fr.right - fr.left, h = fr.bottom - fr.top;
    Point at{spinScreenV(fr.top + h / 2, spinScreenScale(h, 2048), p->points.cur[1][12]),
             spinScreenH(fr.left + w / 2, spinScreenScale(w, 2048), p->points.cur[0][12])};
    rowStateSetOne(t, 12, 0x0001);
    std::vector<uint32_t> after = pixels();
    int32_t stride = b.rowBytes / 4, changed = 0;
    for (size_t i = 0; i < after.size(); i++) {
        if (after[i] == before[i]) continue;
        changed++;
        int32_t x = int32_t(i % stride) + b.bounds.left, y = int32_t(i / stride) + b.bounds.top;
        EXPECT_LE(std::abs(x - at.h), 6) << x << ", " << y;
        EXPECT_LE(std::abs(y - at.v), 6) << x << ", " << y;
    }
    EXPECT_GT(changed, 0);
}

// After rows were deleted the plot keeps the rows it was launched on: the
// components are those of a fresh plot on the changed table, over the rows
// still there, and the markers, a click and a selection read the table's
// rows now.
TEST_F(SpinComponents, ComponentsAfterRowsWereDeletedMatchAFreshPlot) {
    for (int32_t r = 0; r < 8; r++) rowStateSetOne(t, r, rsSelected);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
    ASSERT_EQ(smdGetRowCount(t), 42);
    docDraw(report, &report->window->header);
    spinMenuItem(report, 2489, 3, 0, 0);
    ASSERT_NE(p->pc, nullptr);
    DocRecord *first = report;
    SpinPlot *old = p;
    ASSERT_EQ(launch({var("Murder"), var("Assault"), var("UrbanPop"), var("Rape")}), 0);
    for (int32_t n = 1; n <= docCount(); n++)
        if (docNth(n) != first) report = docNth(n), p = spinOf(report);
    ASSERT_NE(p, old);
    ASSERT_EQ(p->rowCount, 42);
    spinMenuItem(report, 2489, 3, 0, 0);
    ASSERT_NE(p->pc, nullptr);
    expectNear(of(old->pc->eigval, 4), of(p->pc->eigval, 4), 1e-9, "eigenvalues");
    for (int i = 0; i < 4; i++) {
        double s = signOf(of(old->pc->eigvec + 4 * i, 4), of(p->pc->eigvec + 4 * i, 4));
        for (int32_t r = 0; r < 8; r++) EXPECT_TRUE(numIsMissing(old->pc->scores[i][r])) << r;
        for (int32_t r = 8; r < 50; r++) EXPECT_NEAR(s * old->pc->scores[i][r], p->pc->scores[i][r - 8], 1e-9) << r;
    }
    docDraw(first, &first->window->header);
    // Selecting table row 0 (launch row 8) redraws that point only.
    rowStateSetOne(t, 0, rsSelected);
    EXPECT_EQ(spinRowStates(old)[8] & rsSelected, rsSelected);
    EXPECT_EQ(spinRowStates(old)[0], rsExcluded | rsHidden);
    EXPECT_EQ(spinTableRow(old, 8), 0);
    EXPECT_EQ(spinPointOfRow(old, 0), 8);
}

// The report window against its reference picture (written anew with
// QOB_WRITE_REFERENCE set, to be looked at before it is committed).
static void expectPicture(DocRecord *d, const char *leaf) {
    docDraw(d, &d->window->header);
    GrafPtr port = reinterpret_cast<GrafPtr>(d->window->header.window);
    std::string ref = std::string(QOB_TEST_DATA) + "/" + leaf, out = dsptest::tempDir("qob-spin-test") + "/" + leaf;
    QDSavePNG(port, out.c_str());
    if (std::getenv("QOB_WRITE_REFERENCE")) QDSavePNG(port, ref.c_str());
    EXPECT_EQ(QDComparePNG(port, ref.c_str()), 0) << "drawn: " << out;
}

TEST_F(SpinComponents, PicturesOfAxesBoxAndRaysOnBothBackgrounds) {
    spinMenuItem(report, 2489, 3, 0, 0);
    ASSERT_NE(p->pc, nullptr);
    for (int16_t key : {28, 28, 30}) spinKey(report, key);
    // Black: axes and the components' rays.
    expectPicture(report, "spin_black_rays.png");
    // White with the cube, the rays of the columns in component space and
    // the data's own rays to every point.
    spinOptionItem(p, 1);
    spinOptionItem(p, 3);
    spinOptionItem(p, 4);
    for (int i = 0; i < 3; i++) spinMoveLetter(p, p->axis[i], varNamed(("Prin Comp " + std::to_string(i + 1)).c_str()));
    expectPicture(report, "spin_white_box.png");
}

TEST_F(SpinReport, RefusalsSayTheirMessageAndChangeNothing) {
    // A character column is refused with one alert; alone, it leaves the
    // column chooser, whose Cancel plots nothing.
    std::vector<std::vector<std::string>> cells;
    for (int r = 0; r < 6; r++) {
        std::vector<std::string> row{std::string(1, char('a' + r))};
        for (int c = 0; c < 22; c++) row.push_back(std::to_string((r * 7 + c * 3) % 11 + c));
        cells.push_back(row);
    }
    std::vector<std::string> names{"name"};
    auto colName = [](int c) {
        char b[8];
        snprintf(b, sizeof b, "c%d", c);
        return std::string(b);
    };
    for (int c = 0; c < 22; c++) names.push_back(colName(c));
    make(names, cells);
    int32_t rc = -1;
    EXPECT_EQ(answeringAlerts([&] {
                  TDAnswerText("dialog", "Cancel");
                  rc = launch({var("name")});
              }),
              1);
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(p, nullptr);
    std::vector<SmdVar *> all;
    for (int c = 0; c < 22; c++) all.push_back(var(colName(c).c_str()));
    all.push_back(var("name"));
    EXPECT_EQ(answeringAlerts([&] { rc = launch(all); }), 1);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(p, nullptr);
    // Over 20 columns asks first; declining computes nothing.
    TDAnswer("alert", 2);
    EXPECT_EQ(spinPrinComp(p, 0, 0), 3);
    TDReset();
    EXPECT_EQ(p->pc, nullptr);
    // With every row excluded the components cannot be computed: the menu
    // frees what it made and the report stays as it was.
    for (int32_t r = 0; r < 6; r++) rowStateSetOne(t, r, 0x0002);
    answeringAlerts([&] { TDAnswer("alert", 1); spinMenuItem(report, 2489, 3, 0, 0); });
    EXPECT_EQ(p->pc, nullptr);
    EXPECT_EQ(p->menuStates[7], 4);
    for (int a = 0; a < 3; a++) EXPECT_EQ(p->axis[a]->kind, 'v');
}

// The scale dialog typed into as a person would: centre, Tab, upper limit.
static int gScaleTurn;
static void typeScale(const char *) {
    if (gScaleTurn++ == 0) TDType("0.5\t0.75");
    else TDAnswer("dialog", 1);
}

TEST_F(SpinReport, ScaleDialogSetsCentreAndUpperLimit) {
    load("randu.txt");
    ASSERT_EQ(launch({var("x"), var("y"), var("z")}), 0);
    SpinVar *x = p->vars;
    // R's automatic scale first (data/scale.txt: centre and upper limit).
    std::vector<double> want = refNum("scale.txt", "x_dialog");
    EXPECT_NEAR(x->centre, want[0], 1e-12);
    EXPECT_NEAR(spinUpperLimit(x->centre, x->scale), want[1], 1e-12);
    gScaleTurn = 0;
    TDSetModalHook(typeScale);
    EXPECT_EQ(spinVarScaleDialog(p, x), 1);
    TDSetModalHook(nullptr);
    // The dialog asked in the variable's own words: its prompt and two labels.
    std::string shown;
    for (int16_t item : {7, 5, 6}) {
        char text[256] = "";
        EXPECT_TRUE(TDLastModalItemText(item, text, sizeof text));
        shown += std::string(text) + "|";
    }
    EXPECT_EQ(shown, "Specify Scale for x|Center|Upper Limit|");
    EXPECT_EQ(x->centre, 0.5);
    EXPECT_DOUBLE_EQ(x->scale, 4);
    // Homes are (v - 0.5) × 4 × 9459 inside twice the limit's distance.
    double *v = nullptr;
    vecFromColumn(t, var("x"), &v);
    for (int32_t r = 0; r < 400; r++) {
        double h = (v[r] - 0.5) * 4 * 9459;
        int16_t expect = h > -18918 && h < 18918 ? int16_t(h) : spinNotDrawn;
        ASSERT_EQ(x->home[r], expect) << r;
        EXPECT_EQ(p->points.cur[0][r], x->home[r]) << r;
    }
    MEMFree(&v);
}

TEST_F(SpinReport, LettersSwapMoveOrStay) {
    load("usarrests.txt");
    ASSERT_EQ(launch({var("Murder"), var("Assault"), var("UrbanPop"), var("Rape")}), 0);
    SpinVar *m = p->vars, *a = m->next, *u = a->next, *r = u->next;
    ASSERT_EQ(r->letter, ' ');
    struct Case {
        SpinVar *from, *to;
        int32_t changed;
        const char *letters; // of Murder, Assault, UrbanPop, Rape afterwards
    } cases[] = {
        {m, a, 1, "YXZ "},     // two letters swap
        {u, r, 1, "YX Z"},     // onto a blank button: the axis moves
        {r, nullptr, 0, "YX Z"}, // released on no button: nothing
        {u, m, 0, "YX Z"},     // a blank button has no letter to drag
    };
    for (const Case &k : cases) {
        EXPECT_EQ(spinMoveLetter(p, k.from, k.to), k.changed);
        std::string got;
        for (SpinVar *v = p->vars; v; v = v->next) got += char(v->letter);
        EXPECT_EQ(got, k.letters);
        for (int x = 0; x < 3; x++)
            for (SpinVar *v = p->vars; v; v = v->next)
                if (v->letter == "XYZ"[x]) {
                    EXPECT_EQ(p->axis[x], v) << got;
                }
    }
    EXPECT_EQ(p->points.home[2], r->home);
}

// The buffer shows every colour number as QuickDraw draws it, on white
// (0 and 2 swap with the background, so they are left to the scheme), and
// the copy to the window keeps every pixel.
struct SpinCalibration : dsptest::DspTest {};
// A buffer that cannot be made says so once, from the renderer, and hands
// back nothing: the plot's open adds no second alert of its own.
TEST_F(SpinCalibration, FailedOpenShowsOneMessage) {
    struct Case {
        int16_t width, height;
    } cases[] = {{0, 256}, {256, 0}, {-5, 10}};
    for (const Case &k : cases) {
        SpinRenderState stale{}, *r = &stale;
        int32_t rc = -1;
        EXPECT_EQ(answeringAlerts([&] { rc = spinRenderOpen(nullptr, k.width, k.height, &r); }), 1) << k.width;
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(r, nullptr);
    }
}

TEST_F(SpinCalibration, BufferColoursAreTheProgramsAndTheCopyKeepsThem) {
    SpinRenderState *r = nullptr;
    ASSERT_EQ(spinRenderOpen(nullptr, 79, 3, &r), 0);
    ASSERT_EQ(spinRenderBegin(r, 79, 3, true), 0);
    for (bool white : {true, false}) {
        r->flags = uint16_t(white ? r->flags | spinRenderWhite : r->flags & ~spinRenderWhite);
        for (int32_t n = 0; n < spinColourCount; n++) {
            if (n == 0 || n == 2) continue;
            if (white) clrSetWhiteBack();
            else clrSetBlackBack();
            clrSetFore(n);
            MoveT(int16_t(n), 10);
            LineT(int16_t(n), 10);
            EXPECT_EQ(spinPixelColour(spinMarkerPixel(r, 0, uint16_t(n << 8))), at(n, 10))
                << "colour " << n << (white ? " on white" : " on black");
        }
        clrSetForeDefault();
        clrSetWhiteBack();
    }
    r->flags = uint16_t(r->flags | spinRenderWhite);
    for (int32_t n = 0; n < spinColourCount; n++) {
        r->bits[n] = uint8_t(r->pixel[0][n]);
        r->bits[r->rowBytes + n] = uint8_t(r->pixel[1][n]);
    }
    EXPECT_EQ(spinPixelColour(spinPixelBlack), 0x000000u);
    EXPECT_EQ(spinPixelColour(spinPixelWhite), 0xFFFFFFu);
    ASSERT_EQ(spinRenderBlit(r, 0, 100), 1);
    for (int32_t n = 0; n < spinColourCount; n++) {
        EXPECT_EQ(at(n, 100), spinPixelColour(r->bits[n])) << n;
        EXPECT_EQ(at(n, 101), spinPixelColour(r->bits[r->rowBytes + n])) << n;
        EXPECT_EQ(at(n, 102), 0xFFFFFFu) << n;
    }
    spinRenderFree(r);
}

TEST(SpinPick, NearestWithinThreeThousandUnitsEarlierRowOnTies) {
    int16_t x[] = {0, 3000, -3000, 100, spinNotDrawn, 5000};
    int16_t y[] = {0, 0, 0, 3001, spinNotDrawn, 5000};
    int16_t z[6] = {};
    SpinPointSet ps{6, {x, y, z}, {nullptr, nullptr, nullptr}};
    const uint16_t hidden[6] = {0x0004, 0, 0, 0, 0, 0};
    struct Case {
        int32_t u, w;
        const uint16_t *states;
        int32_t row;
    } cases[] = {
        {0, 0, nullptr, 0},         // on the point
        {6000, 0, nullptr, 1},      // exactly 3000 from row 1
        {6001, -10, nullptr, -1},   // 3001 away
        {1500, 0, nullptr, 0},      // 1500 from rows 0 and 1: the earlier
        {1500, 0, hidden, 1},       // row 0 hidden: row 1
        {5000, 5000, nullptr, 5},
        {-32767, -32767, nullptr, -1}, // the not-drawn row never matches
    };
    for (const Case &k : cases)
        EXPECT_EQ(spinNearestPoint(&ps, k.u, k.w, k.states), k.row) << k.u << ", " << k.w;
    struct Q {
        int32_t a, b, q;
    } quotients[] = {{1, 2, 32767}, {-1, 2, -32766}, {100, 65536, 100}, {-3, 256, -768}, {5, 0, 0}};
    for (const Q &k : quotients) EXPECT_EQ(spinFixQuotient(k.a, k.b), k.q) << k.a << " / " << k.b;
}

TEST_F(SpinReport, ClickAndLassoSelectRowsEverywhere) {
    load("randu.txt");
    ASSERT_EQ(launch({var("x"), var("y"), var("z")}), 0);
    ASSERT_NE(p, nullptr);
    Rect fr = dspNodeRect(p->frame);
    ASSERT_GT(fr.right - fr.left, 0) << "the frame was laid out";
    int32_t w = fr.right - fr.left, h = fr.bottom - fr.top;
    int32_t sx = spinScreenScale(w, 2048), sy = spinScreenScale(h, 2048);
    auto screen = [&](int32_t i) {
        return Point{spinScreenV(fr.top + h / 2, sy, p->points.cur[1][i]), spinScreenH(fr.left + w / 2, sx, p->points.cur[0][i])};
    };
    const uint16_t *states = smdGetRowStates(t);
    // A click on row 7's point selects it alone; a shift-click adds row 9.
    Point a = screen(7);
    EXPECT_EQ(spinPickPoint(p->dataMarks, a), 1);
    std::vector<int32_t> sel;
    for (int32_t r = 0; r < 400; r++)
        if (states[r] & 1) sel.push_back(r);
    EXPECT_EQ(sel, std::vector<int32_t>({7}));
    // A lasso over the frame's upper-left quarter selects exactly the rows
    // drawn there.
    Rect q{fr.top, fr.left, int16_t(fr.top + h / 2), int16_t(fr.left + w / 2)};
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &q);
    EXPECT_EQ(spinSelectInRegion(p->dataMarks, rgn, 0), 0);
    DisposeRgn(rgn);
    std::vector<int32_t> want, got;
    for (int32_t r = 0; r < 400; r++) {
        if (PtInRect(screen(r), &q)) want.push_back(r);
        if (states[r] & 1) got.push_back(r);
    }
    EXPECT_GT(want.size(), 10u);
    EXPECT_EQ(got, want);
    // Hidden rows are neither picked nor lassoed.
    rowStateDeselectAll(t, 1);
    uint16_t hiddenWord = uint16_t(states[7] | 0x0004);
    rowStateSetOne(t, 7, hiddenWord);
    spinPickPoint(p->dataMarks, a);
    EXPECT_EQ(states[7] & 1, 0);
}

TEST(SpinTrackball, DragTurnsByItsLengthOverTheRadius) {
    uint8_t options[14] = {12};
    struct Case {
        int32_t radius, dx, dy;
    } cases[] = {{100, 10, 0}, {100, 0, -20}, {40, 6, 6}, {1, 0, 0}};
    for (const Case &k : cases) {
        SpinFrame f;
        spinFrameInit(&f, options, 256, 256);
        f.radius = k.radius;
        spinTrackballSteps(&f, k.dx, k.dy);
        spinApplyStep(&f, &f.first);
        spinApplyStep(&f, &f.second);
        // The identity turned by a = dx / r about the vertical screen axis,
        // then by b = dy / r about the horizontal one (the sines negated).
        double a = double(k.dx) / k.radius, b = double(k.dy) / k.radius, one = spinMatrixOne;
        double m[3][3] = {{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}};
        for (int c = 0; c < 3; c++) {
            double r1 = m[1][c], r2 = m[2][c];
            m[2][c] = r2 * std::cos(b) + r1 * std::sin(b);
            m[1][c] = -r2 * std::sin(b) + r1 * std::cos(b);
        }
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(f.matrix[r][c], m[r][c] * one, 2) << k.dx << ", " << k.dy << " [" << r << "][" << c << "]";
    }
}

TEST(SpinMarks, MarkerWordFollowsOptions) {
    // Row state: colour 5, marker 3, labelled; a hidden row.
    const uint16_t states[] = {0x0538, 0x0534};
    struct Case {
        int on5, on7, on8;
        uint16_t nodeWord;
        int row;
        uint16_t word;
        bool drawn;
    } cases[] = {
        {1, 1, 0, 0, 0, 0x0538, true},  // the row's own marker and colour
        {1, 0, 0, 0, 0, 0x0508, true},  // the node's (plain) marker in the row colour
        {0, 0, 0, 0, 0, 0x0008, true},  // and in the default colour
        {1, 1, 1, 0, 0, 0x0588, true},  // marker 8 for every point
        {1, 0, 1, 0x0010, 0, 0x0518, true}, // a node marker wins over option 8
        {1, 1, 0, 0, 1, 0x0534, false}, // hidden rows are skipped
    };
    for (const Case &k : cases) {
        uint8_t options[14] = {12};
        options[5] = uint8_t(k.on5);
        options[7] = uint8_t(k.on7);
        options[8] = uint8_t(k.on8);
        bool drawn = false;
        EXPECT_EQ(spinMarkerWord(options, k.nodeWord, states, k.row, &drawn), k.word);
        EXPECT_EQ(drawn, k.drawn);
    }
}

} // namespace
} // namespace spintest
