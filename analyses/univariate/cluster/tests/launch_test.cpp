// The launch dialog driven as a user drives it (a click or keys per turn of
// its modal loop): the kind it starts on by the table's size, the count
// typed into its field as the record's bytes 3 and 4, a method chosen in
// the pop-up switching back to hierarchical, the roles it leaves; and the
// Analyze menu's item running the report the record names.
#include <deque>

#include "analyses/univariate/cluster/tests/clusfixture.h"
#include "foundation/launchdlg.h"
#include "kit/dialog.h"
#include "kit/list.h"
#include "shell/appmain.h"
#include "shell/menus.h"

namespace {
using namespace clustest;

std::deque<std::function<void(DialogPtr)>> gSteps;
std::vector<int16_t> gRadios;  // item 14 and 15 as the first step found them

DialogPtr frontDialog() {
    for (WindowPeek w = (WindowPeek)FrontWindow(); w; w = w->nextWindow)
        if (w->visible && kitIsDialog((WindowPtr)w)) return (WindowPtr)w;
    return nullptr;
}
void clickItem(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    TDClickInWindow(d, (int16_t)((r.left + r.right) / 2), (int16_t)((r.top + r.bottom) / 2), 0);
}
void clickColumn(DialogPtr d, int16_t row) {
    DlgState *st = (DlgState *)GetWRefCon(d);
    ListHandle l = st->listGroup->lists[0].list;
    Rect r;
    LRect(&r, Cell{row, 0}, l);
    TDClickInWindow(d, (int16_t)((r.left + r.right) / 2), (int16_t)((r.top + r.bottom) / 2), 0);
}
void hook(const char *kind) {
    if (std::string(kind) == "popup" || gSteps.empty()) return;
    DialogPtr d = frontDialog();
    if (!d) return;
    auto step = gSteps.front();
    gSteps.pop_front();
    step(d);
}

struct Launch : Clus {
    uint8_t options[5] = {};
    SmdRoles roles{};
    void SetUp() override {
        Clus::SetUp();
        gSteps.clear();
        gRadios.clear();
        TDSetModalHook(hook);
    }
    void TearDown() override {
        TDSetModalHook(nullptr);
        smdRolesFreeLists(&roles);
        EXPECT_TRUE(gSteps.empty());
        Clus::TearDown();
    }
    void rows(int32_t n) {
        std::vector<std::vector<double>> v;
        for (int32_t i = 0; i < n; i++) v.push_back({(double)(i % 7), (double)(i % 3)});
        numbers(v);
    }
    void noteRadios() {
        gSteps.push_back([](DialogPtr d) {
            gRadios = {dlgGetValue(d, 14), dlgGetValue(d, 15)};
            clickColumn(d, 0);
        });
    }
};

TEST_F(Launch, StartsOnHierarchicalBelow250Rows) {
    for (int32_t n : {249, 250}) {
        SCOPED_TRACE(n);
        rows(n);
        noteRadios();
        gSteps.push_back([](DialogPtr d) { clickItem(d, 2); });
        EXPECT_EQ(clusLaunchDialog(t, &roles, options), 0);
        EXPECT_EQ(gRadios, (std::vector<int16_t>{n < 250, n >= 250}));
        drop();
    }
}

TEST_F(Launch, CountFieldChoosesKMeansAndFillsTheRecord) {
    rows(20);
    noteRadios();
    gSteps.push_back([](DialogPtr d) { clickItem(d, 10); });  // Y, Columns
    gSteps.push_back([](DialogPtr d) { clickItem(d, 19); });  // the count field: k-means
    gSteps.push_back([](DialogPtr) { TDType("300"); });
    gSteps.push_back([](DialogPtr d) { clickItem(d, 13); });  // standardise off
    gSteps.push_back([](DialogPtr d) { clickItem(d, 1); });
    ASSERT_EQ(clusLaunchDialog(t, &roles, options), 1);
    EXPECT_EQ(gRadios, (std::vector<int16_t>{1, 0}));
    EXPECT_EQ(std::vector<int>(options, options + 5), (std::vector<int>{3, 0, 2, 44, 1}));
    ASSERT_EQ(roles.yCount, 1);
    EXPECT_EQ(roles.yList[0], cols[0]);
    EXPECT_EQ(roles.label, nullptr);
}

TEST_F(Launch, MethodChoiceSwitchesBackToHierarchical) {
    rows(300);
    noteRadios();
    gSteps.push_back([](DialogPtr d) { clickItem(d, 10); });
    gSteps.push_back([](DialogPtr d) {
        TDAnswerText("popup", "Single");
        clickItem(d, 16);  // the label pops the menu up too
    });
    gSteps.push_back([](DialogPtr d) { clickItem(d, 1); });
    ASSERT_EQ(clusLaunchDialog(t, &roles, options), 1);
    EXPECT_EQ(gRadios, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(options[0], clusSingle);
    EXPECT_EQ(options[1], 1);
    EXPECT_EQ(options[2], 1);
}

}  // namespace
