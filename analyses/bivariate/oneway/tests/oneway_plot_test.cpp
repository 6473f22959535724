// The one-way plot as drawn: every display item on over PlantGrowth with
// Student's circles and a level picked, the normal quantile panel, and the
// matching lines over the subjects-by-treatments data. Each reference PNG
// in data/ was looked at; QOB_WRITE_REFERENCE=1 writes them afresh.
#include <cstdlib>
#include <cstring>

#include "analyses/bivariate/oneway/oneway.h"
#include "analyses/bivariate/services.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "display/dsplist.h"
#include "kit/qdbuffer.h"
#include "table/rowstate.h"

using namespace mvtest;

namespace {

struct OnewayPlot : Mv {
    YbyXReport *rep = nullptr;
    void SetUp() override {
        Mv::SetUp();
        std::memcpy(onewayPrefsWorking, onewayPrefsDefault, onewayPrefsSize);
        TDSetModalHook([](const char *kind) {
            if (std::strcmp(kind, "alert") == 0) TDAnswer("alert", 1);
        });
    }
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        TDSetModalHook(nullptr);
        Mv::TearDown();
    }
    PairIN *run(const char *file) {
        tableFrom(file);
        smdVarSetModelType(t, vars[1], 2);
        SmdRoles roles{};
        roles.yCount = 1, roles.yList = &vars[0], roles.xCount = 1, roles.xList = &vars[1];
        int32_t out = 0;
        EXPECT_EQ(ybxStart(t, &roles, &out), 0);
        rep = reinterpret_cast<YbyXReport *>(docLast());
        return static_cast<PairIN *>(rep->pairs[0]);
    }
    void check(PairIN *p, int32_t item, SmdVar *column = nullptr) {
        onewayAnalysisPopup(rep, p, int16_t(item), onewayAnalysisMenuId, 1, column);
    }
    // Draws the plot picture alone into the test port and compares it.
    void compare(PairIN *p, const char *name) {
        SetGWorld(gw, nullptr);  // the report window took the port
        dspLayout(p->plotPicture, Point{0, 0}, 0);
        clear();
        dspDraw(p->plotPicture, nullptr, 0);
        std::string ref = std::string(QOB_TEST_DATA) + "/" + name;
        std::string out = tempDir("qob-oneway-test") + "/" + name;
        QDSavePNG(port(), out.c_str());
        if (std::getenv("QOB_WRITE_REFERENCE")) QDSavePNG(port(), ref.c_str());
        EXPECT_EQ(QDComparePNG(port(), ref.c_str()), 0) << "drawn: " << out;
    }
};

TEST_F(OnewayPlot, EveryDisplayItemWithCirclesAndAPickedLevel) {
    PairIN *p = run("plant.tab");
    for (int32_t d : {2, 3, 4, 5, 8}) onewayDisplayPopup(rep, p, int16_t(d), onewayDisplayMenuId, 3, nullptr);
    check(p, 4);
    ASSERT_NE(p->compare[0].circlesFrame, nullptr);
    onewayMarkCircles(p, 2, 0);  // trt2 picked: ctrl's circle overlaps it, trt1's does not
    EXPECT_EQ(p->compare[0].styles[0], 2);
    EXPECT_EQ(p->compare[0].styles[1], 3);
    compare(p, "oneway_display.png");
}

TEST_F(OnewayPlot, NormalQuantilePanel) {
    PairIN *p = run("plant.tab");
    check(p, 13);
    ASSERT_NE(p->nqPanel, nullptr);
    compare(p, "oneway_nqp.png");
}

TEST_F(OnewayPlot, MatchingLines) {
    PairIN *p = run("match.tab");
    check(p, 14, vars[2]);
    ASSERT_NE(p->matchLinesNode, nullptr);
    compare(p, "oneway_matching.png");
}

}  // namespace
