// A Standard Least Squares report while its table's rows change: the
// options and saves read the fit's own rows, never the table's row count,
// and every saved value lands on the row it was computed for. R's values:
//   x <- c(4.2, 1.5, 3.3, 2.8, 5.1, 6.0, 2.2, 7.4, 3.9, 8.8, 5.5, 9.1, 6.7, 4.8, 7.9, 10.2)
//   y <- c(9.1, 4.0, 7.7, 6.5, 12.0, 13.1, 5.9, 15.8, 8.2, 18.9, 11.4, 19.5, 14.9, 10.1, 16.0, 21.7)
//   f <- lm(y ~ x); fitted(f); resid(f); hatvalues(f); e <- resid(f); sum(diff(e)^2) / sum(e^2)
#include <cmath>

#include <gtest/gtest.h>

#include "fit/core/engine/tests/fitfixture.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdedit.h"

using namespace fittest;

namespace {
const std::vector<double> kX = {4.2, 1.5, 3.3, 2.8, 5.1, 6.0, 2.2, 7.4, 3.9, 8.8, 5.5, 9.1, 6.7, 4.8, 7.9, 10.2};
const std::vector<double> kY = {9.1, 4.0, 7.7, 6.5, 12.0, 13.1, 5.9, 15.8, 8.2, 18.9, 11.4, 19.5, 14.9, 10.1, 16.0, 21.7};
const double kPred[16] = {9.3726072075200353,  3.9193023140454870,  7.5548389096951798,  6.5449676331258209,
                          11.1903755053448730, 13.0081438031697214, 5.3331221012425898,  15.8357833775639278,
                          8.7666844415784109,  18.6634229519581361, 11.9982725266003616, 19.2693457178997498,
                          14.4219635903668237, 10.5844527394032575, 16.8456546541332877, 21.4910625263523372};
const double kResid[16] = {-0.272607207520035866, 0.080697685954512821, 0.145161090304820634, -0.044967633125820451,
                           0.809624494655126759,  0.091856196830278847, 0.566877898757410792, -0.035783377563927743,
                           -0.566684441578412024, 0.236577048041863802, -0.598272526600361121, 0.230654282100251573,
                           0.478036409633175952,  -0.484452739403258226, -0.845654654133286665, 0.208937473647660854};
const double kHat[16] = {0.081599246013045884, 0.228254669014608585, 0.114412559835313399, 0.139586795307423295,
                         0.064857759369031973, 0.064188099903271414, 0.176343659316947343, 0.095091644137999476,
                         0.090751258711773614, 0.164885041791711151, 0.062575956744958958, 0.184900419157221163,
                         0.074778640343262481, 0.068652496341675140, 0.115553461147349906, 0.273568292864406315};

struct Rows : Fit {
    FitReport *report = nullptr;
    SmdRowRanges *undo = nullptr;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        static const Boolean formulas = exprInit();
        ASSERT_TRUE(formulas);
        SmdVar *x = numbers("x", kX), *y = numbers("y", kY);
        SmdRoles roles{};
        roles.xCount = 1, roles.xList = &x, roles.yCount = 1, roles.yList = &y;
        ASSERT_EQ(fitInitialize(nullptr, t, &roles, &report), 0);
        ASSERT_NE(report, nullptr);
    }
    void TearDown() override {
        if (report) docClose(&report->doc.window->header, 0);
        smdRowRangesFree(undo);
        Fit::TearDown();
    }
    void deleteRows(int32_t first, int32_t last) {
        rowStateSetRange(t, rsSelected, first, last);
        undo = smdCutSelectedRows(t);
        ASSERT_NE(undo, nullptr);
        ASSERT_EQ(smdDeleteOrRestoreRows(t, undo, -1), 1);
    }
    double at(SmdVar *v, int32_t row) {
        double d = 0;
        smdVarValue(t, v, row, &d);
        return d;
    }
    // Saves the item's column; the table row -> launch row map says where
    // each of R's values must be (-1: missing).
    void expectSaved(int16_t item, const double *want, const std::vector<int32_t> &from) {
        int32_t before = smdGetColCount(t);
        ASSERT_EQ(fitStdLsSaveItem(report, item), 0) << item;
        ASSERT_EQ(smdGetColCount(t), before + 1) << item;
        SmdVar *v = smdGetVar(t, before);
        ASSERT_EQ(smdGetRowCount(t), int32_t(from.size()));
        for (size_t r = 0; r < from.size(); r++) {
            if (from[r] < 0) EXPECT_TRUE(numIsMissing(at(v, int32_t(r)))) << item << " row " << r;
            else EXPECT_NEAR(at(v, int32_t(r)), want[from[r]], 1e-9) << item << " row " << r;
        }
    }
    std::string durbinWatson() {
        fitStdLsOptions(&report->doc, 21050, 14, 3, 0);
        std::string s = copyText(report->doc.root);
        size_t found = s.find("Durbin-Watson");
        return found == std::string::npos ? s : s.substr(found);
    }
};
}  // namespace

// A row added at the end: the saves give it nothing, and Durbin-Watson is
// the fit's, over its 16 rows.
TEST_F(Rows, ARowAddedGetsNothingAndTheOptionsKeepTheFitsRows) {
    smdAppendRows(t, 1);
    std::vector<int32_t> from;
    for (int32_t r = 0; r < 16; r++) from.push_back(r);
    from.push_back(-1);
    expectSaved(1, kPred, from);
    expectSaved(6, kHat, from);
    std::string dw = durbinWatson();
    EXPECT_NE(dw.find("2.1094"), std::string::npos) << dw;
    EXPECT_NE(dw.find("16"), std::string::npos) << dw;
}

// Rows 1-8 deleted and a y cell edited: each remaining row gets its own
// values as the fit made them, and Durbin-Watson, its exact probability
// too, stays the fit's.
TEST_F(Rows, DeletedRowsTakeTheirValuesWithThem) {
    std::string before = durbinWatson();
    ASSERT_EQ(fitDurbinWatsonMenu(report, 1), 0);
    before = copyText(report->doc.root);
    before = before.substr(before.find("Durbin-Watson"));
    deleteRows(0, 7);
    double edited = 100;
    smdVarSetValue(t, smdGetVar(t, 1), 2, &edited);
    smdVarChanged(t, smdGetVar(t, 1), 2, 3);
    std::vector<int32_t> from;
    for (int32_t r = 8; r < 16; r++) from.push_back(r);
    expectSaved(1, kPred, from);
    expectSaved(6, kHat, from);
    expectSaved(2, kResid, from);
    ASSERT_EQ(fitDurbinWatsonMenu(report, 1), 0);
    std::string after = copyText(report->doc.root);
    after = after.substr(after.find("Durbin-Watson"));
    EXPECT_EQ(after, before);
    EXPECT_NE(after.find("2.1094"), std::string::npos) << after;
    EXPECT_NE(after.find("16"), std::string::npos) << after;
}

// The report's columns, continuous ones too, refuse deletion and a new type
// while it is open, and are free again once it closes.
TEST_F(Rows, ItsColumnsAreInUse) {
    SmdVar *x = smdGetVar(t, 0), *y = smdGetVar(t, 1);
    for (SmdVar *v : {x, y}) {
        TDAnswer("alert", 1);
        EXPECT_EQ(smdVarBroadcastUp(v, 2), 0);
        TDAnswer("alert", 1);
        EXPECT_EQ(smdVarBroadcastUp(v, 3), 0);
    }
    EXPECT_EQ(TDPendingAnswers(), 0);
    docClose(&report->doc.window->header, 0);
    report = nullptr;
    EXPECT_EQ(smdVarBroadcastUp(x, 2), 1);
    EXPECT_EQ(smdVarBroadcastUp(y, 3), 1);
}
