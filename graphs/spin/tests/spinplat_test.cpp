// The Spinning Plot report from its entry: randu's homes against R
// (data/scale.R), the arrow keys against NumPy's integer step
// (data/rotation.py), the panel's buttons, the option rules of the point
// markers, and the menus whose analyses are not built yet.
#include <cstring>
#include <string>
#include <vector>

#include "graphs/chart/tests/chartfixture.h"
#include "graphs/spin/spinplat.h"
#include "graphs/spin/tests/spinfixture.h"
#include "host/services.h"
#include "shell/scwind.h"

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

TEST_F(SpinReport, UnbuiltAnalysesSayOneAlertEachAndOptionsToggle) {
    load("randu.txt");
    ASSERT_EQ(launch({var("x"), var("y"), var("z")}), 0);
    ASSERT_NE(p, nullptr);
    for (int16_t item : {3, 4, 5, 6, 7}) {
        EXPECT_EQ(answeringAlerts([&] { spinMenuItem(report, 2489, item, 0, 0); }), 1) << item;
        EXPECT_EQ(std::string((const char *)alertLast()->text[1] + 1, alertLast()->text[1][0]), " is not built yet.");
    }
    EXPECT_EQ(answeringAlerts([&] { spinMenuItem(report, 2490, 1, 0, 0); }), 1);
    EXPECT_EQ(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]),
              "Do Principal Components first.");
    // Fast Mode needs an 8-bit screen; other options just toggle.
    EXPECT_EQ(spinOptionItem(p, 1), 0);
    EXPECT_EQ(p->options[1] & 1, 1);
    int32_t fast = 0;
    EXPECT_EQ(answeringAlerts([&] { fast = spinOptionItem(p, 10); }), hostScreenDepth() == 8 ? 0 : 1);
    EXPECT_EQ(p->options[10] & 1, hostScreenDepth() == 8 ? 1 : 0);
    EXPECT_EQ(fast, hostScreenDepth() == 8 ? 0 : 2);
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
