// The Multivariate report as the launcher makes it: which columns it takes,
// what it shows without usable rows, its option menu, the principal
// components with rotation and saved formula columns, and its preferences.
#include <vector>

#include "analyses/univariate/multivariate/tests/mvfixture.h"

#include "formula/eval.h"
#include "kit/event.h"
#include "kit/sound.h"
#include "kit/testdriver.h"
#include "numeric/matrix.h"
#include "table/smdata.h"

using namespace mvtest;

TEST_F(Mv, ColumnsTakenAndOneColumn) {
    t = nullptr;
    table(TabData{{"x"}, {{1, 2, 4, 7}}});
    Str255 name;
    pname("label", name);
    SmdVar *text = smdVarNew(t, name, 8, smdCharacter, 2, 0);
    smdAddVar(t, text, -1);
    ASSERT_EQ(run({text, vars[0]}), 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->nvars, 1);  // the character column is left out without a message
    EXPECT_EQ(doc->corr[0], 1.0);
    EXPECT_EQ(doc->inv[0], 1.0);
    EXPECT_TRUE(numIsMissing(doc->pcorr[0]));
    std::string text1 = copyText(doc->doc.root);
    EXPECT_NE(text1.find("Correlations"), std::string::npos) << text1;
    EXPECT_EQ(text1.find("rows not used"), std::string::npos) << text1;
    drop();
    // No numeric column: no report, and no alert.
    table(TabData{{"x"}, {{1, 2}}});
    SmdVar *only = smdVarNew(t, name, 8, smdCharacter, 2, 0);
    smdAddVar(t, only, -1);
    int32_t alerts = answeringAlerts([&] { EXPECT_EQ(run({only}), 1); });
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(doc, nullptr);
}

TEST_F(Mv, NoUsableRowAndOmittedRows) {
    double m = numMissingValue();
    table(TabData{{"a", "b"}, {{1, m, 3}, {m, 2, m}}});
    ASSERT_EQ(run(), 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->inv, nullptr);
    EXPECT_EQ(doc->nUsed, 0);
    std::string text = copyText(doc->doc.root);
    EXPECT_NE(text.find("No rows with all values present."), std::string::npos) << text;
    // The options still work: the rank measures of a pair without common rows are missing.
    corrMenuItem(doc, corrMenuId, 5, 5);
    ASSERT_NE(doc->nonpar, nullptr);
    EXPECT_TRUE(numIsMissing(doc->nonpar->rho[0]));
    // Outlier distances need the inverse: all missing.
    corrMenuItem(doc, corrMenuId, 7, 5);
    ASSERT_NE(doc->outlier, nullptr);
    for (int32_t r = 0; r < 3; r++) EXPECT_TRUE(numIsMissing(doc->outlier->mahalDist[r]));
    drop();
    table(TabData{{"a", "b"}, {{1, m, 3, 4}, {2, 2, 5, 1}}});
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(doc->nOmitted, 1);
    text = copyText(doc->doc.root);
    EXPECT_NE(text.find("1\t rows not used due to missing values."), std::string::npos) << text;
}

TEST_F(Mv, OptionsBuildOnceAndShowByTheirState) {
    tableFrom("mtcars4.tab");
    ASSERT_EQ(run(), 0);
    for (int16_t item = 4; item <= 7; item++) corrMenuItem(doc, corrMenuId, item, 3);
    ASSERT_NE(doc->pair, nullptr);
    ASSERT_NE(doc->nonpar, nullptr);
    ASSERT_NE(doc->splom, nullptr);
    ASSERT_NE(doc->outlier, nullptr);
    CorrPair *pair = doc->pair;
    corrMenuItem(doc, corrMenuId, 4, 3);  // hidden again
    EXPECT_EQ(doc->prefs[5] & 1, 0);
    corrMenuItem(doc, corrMenuId, 4, 3);
    EXPECT_EQ(doc->pair, pair);
    EXPECT_EQ(doc->prefs[5] & 1, 1);
    std::string text = copyText(doc->doc.root);
    for (const char *s : {"Pairwise Correlations", "Spearman Rho", "Kendall Tau-b", "Outlier Analysis"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    // Hoeffding's table starts hidden; its pop-up shows it.
    EXPECT_EQ(text.find("Hoeffding's D"), std::string::npos);
    corrNonparMenuItem(uintptr_t(doc), uintptr_t(doc->nonpar), 3, corrNonparMenuId, 1, 0);
    text = copyText(doc->doc.root);
    EXPECT_NE(text.find("Hoeffding's D"), std::string::npos);
    // The matrix's ellipses switched to the pairwise statistics when the
    // table came after it; here it came first, so they were pairwise already
    // only once the pair record existed.
    EXPECT_EQ(doc->splom->lineStyle, 0x8003u);
}

TEST_F(Mv, ScatterMatrixReordersItsCells) {
    tableFrom("mtcars4.tab");
    ASSERT_EQ(run(), 0);
    corrMenuItem(doc, corrMenuId, 6, 5);
    ASSERT_NE(doc->splom, nullptr);
    DspNode *d0 = doc->splom->diag[0], *d1 = doc->splom->diag[1], *d2 = doc->splom->diag[2];
    corrScatterMove(doc, 0, 2);  // variable 0's cell to place 2; the others move up
    EXPECT_EQ(doc->splom->diag[0], d1);
    EXPECT_EQ(doc->splom->diag[1], d2);
    EXPECT_EQ(doc->splom->diag[2], d0);
    corrScatterMove(doc, 2, 0);
    EXPECT_EQ(doc->splom->diag[0], d0);
    EXPECT_EQ(doc->splom->diag[2], d2);
}

TEST_F(Mv, SavedComponentsMatchRAndCarryFormulas) {
    TabData iris = readTab("iris4.tab");
    for (int32_t basis = 0; basis <= 2; basis++) {
        SCOPED_TRACE(basis);
        table(iris);
        ASSERT_EQ(run(), 0);
        ASSERT_EQ(corrPrinComp(doc, basis), 0);
        ASSERT_NE(doc->factor, nullptr);
        ASSERT_EQ(corrSaveComponent(doc, 0, 112), 0);
        SmdVar *saved = smdGetVar(t, smdGetColCount(t) - 1);
        EXPECT_TRUE(pstrEqual(smdVarName(saved), PSTR("Prin1")));
        EXPECT_NE(smdVarFormula(saved), nullptr);
        std::vector<double> prin = rref("prin" + std::to_string(basis));
        std::vector<double> got = column(saved);
        expectClose(got.data(), std::vector<double>(prin.begin(), prin.begin() + 150), 1e-6, "Prin1");
        drop();
    }
}

TEST_F(Mv, RotationFromThePopupAndSavedFactors) {
    tableFrom("iris4.tab");
    ASSERT_EQ(run(), 0);
    doc->prefs[9] = 1;  // as the option menu sets it before asking for the basis
    ASSERT_EQ(corrPrinComp(doc, 0), 0);
    CorrFactor *f = doc->factor;
    EXPECT_EQ(f->states[3], 4);  // saving rotated factors waits for a rotation
    struct Case {
        int32_t count;
        int32_t status;
    };
    for (Case c : {Case{1, 2}, Case{5, 2}}) {
        int32_t alerts = answeringAlerts([&] { EXPECT_EQ(corrFactorMenuItem(doc, f, 1, corrFactorMenuId, 3, &c.count), c.status); });
        EXPECT_EQ(alerts, 1) << c.count;
        EXPECT_EQ(f->rotNode, nullptr);
    }
    TDAnswer("dialog", 1);  // "How many rotated factors?" with its default 2
    EXPECT_EQ(corrFactorMenuItem(doc, f, 1, corrFactorMenuId, 3, nullptr), 0);
    TDReset();
    EXPECT_EQ(f->rotCount, 2);
    ASSERT_NE(f->rotNode, nullptr);
    EXPECT_EQ(f->states[3], 0);
    std::string text = copyText(doc->doc.root);
    EXPECT_NE(text.find("Rotated Factor Pattern"), std::string::npos) << text;
    // An alert for a bad count keeps the previous rotation.
    int32_t one = 1;
    answeringAlerts([&] { corrFactorMenuItem(doc, f, 1, corrFactorMenuId, 3, &one); });
    EXPECT_NE(f->rotNode, nullptr);
    int32_t cols = smdGetColCount(t);
    ASSERT_EQ(corrFactorMenuItem(doc, f, 3, corrFactorMenuId, 3, nullptr), 0);
    EXPECT_EQ(smdGetColCount(t), cols + 2);
    SmdVar *f1 = smdGetVar(t, cols);
    EXPECT_TRUE(pstrEqual(smdVarName(f1), PSTR("Factor1")));
    // A rotated factor from standardized coefficients has unit variance.
    std::vector<double> x = column(f1);
    double mean = 0, ss = 0;
    for (double v : x) mean += v / 150;
    for (double v : x) ss += (v - mean) * (v - mean);
    EXPECT_NEAR(mean, 0, 1e-9);
    EXPECT_NEAR(ss / 149, 1, 1e-9);
    // Saving principal components: the default count of 2.
    TDAnswer("dialog", 1);
    EXPECT_EQ(corrFactorMenuItem(doc, f, 2, corrFactorMenuId, 3, nullptr), 0);
    TDReset();
    EXPECT_EQ(smdGetColCount(t), cols + 4);
}

TEST_F(Mv, BasisDialogCancelAndPreferenceCount) {
    tableFrom("mtcars4.tab");
    // Principal components on in the preferences: the basis dialog at once; Cancel leaves them out.
    corrPrefsWorking[9] = 1;
    corrPrefsDefault[0] = 1;  // loads keep the working record
    corrPrefsWorking[1] = 255;  // as a damaged preferences file would give it
    TDAnswer("dialog", 2);
    ASSERT_EQ(run(), 0);
    TDReset();
    corrPrefsDefault[0] = 0;
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->factor, nullptr);
    EXPECT_EQ(doc->prefs[9] & 1, 0);
    EXPECT_EQ(doc->prefs[1], 8);  // never more states than the record holds
    // The dialog's covariance button gives basis 1.
    TDAnswer("dialog", 7);
    TDAnswer("dialog", 1);
    corrMenuItem(doc, corrMenuId, 8, 5);
    TDReset();
    ASSERT_NE(doc->factor, nullptr);
    EXPECT_EQ(doc->factor->basis, 1);
    std::string text = copyText(doc->doc.root);
    EXPECT_NE(text.find("On Covariances"), std::string::npos) << text;
}

// The basis question takes the arrow keys as a Windows radio group: Down
// twice from Correlations is Unscaled, Up from there Covariances.
TEST_F(Mv, BasisQuestionTakesTheArrowKeys) {
    struct Case {
        std::vector<std::pair<uint8_t, unsigned char>> keys;
        int32_t basis;
    } cases[] = {
        {{{0x7D, kDownArrowChar}, {0x7D, kDownArrowChar}}, 2},
        {{{0x7D, kDownArrowChar}, {0x7D, kDownArrowChar}, {0x7E, kUpArrowChar}}, 1},
        {{{0x7E, kUpArrowChar}}, 2},  // round the group
    };
    for (const Case &k : cases) {
        for (auto [code, ch] : k.keys) TDSpecialKey(code, ch, 0);
        TDSpecialKey(0x24, kReturnChar, 0);
        EXPECT_EQ(corrAskBasis(0), k.basis);
        TDReset();
    }
}

static Boolean autoEvalOff(void) { return 0; }

// With automatic evaluation switched off, a saved component is still
// filled at once (the evaluation is forced) and nothing waits forever.
TEST_F(Mv, SavingWhileAutomaticEvaluationIsOff) {
    tableFrom("iris4.tab");
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(corrPrinComp(doc, 1), 0);
    exprSetAutoEvalProc(autoEvalOff);
    EXPECT_EQ(corrSaveComponent(doc, 1, 112), 0);
    exprSetAutoEvalProc(nullptr);
    SmdVar *saved = smdGetVar(t, smdGetColCount(t) - 1);
    EXPECT_TRUE(pstrEqual(smdVarName(saved), PSTR("Prin2")));
    std::vector<double> prin = rref("prin1");
    std::vector<double> got = column(saved);
    expectClose(got.data(), std::vector<double>(prin.begin() + 150, prin.begin() + 300), 1e-6, "Prin2");
}

// The window's first box button opens the option menu with the report's
// check marks; the chosen item shows its outline.
TEST_F(Mv, OptionMenuOfTheFirstBoxButton) {
    tableFrom("mtcars4.tab");
    ASSERT_EQ(run(), 0);
    WinObject *o = &doc->doc.window->header;
    Rect p = o->window->portRect;
    Point pt{int16_t(p.bottom - 7), 7};
    ASSERT_EQ(winBoxButtonAt(o, pt), 0);
    TDAnswerText("popup", "Inverse Correlations");
    corrMenuGlue(&doc->doc, o, pt, nullptr);
    EXPECT_EQ(TDPendingAnswers(), 0);
    TDReset();
    EXPECT_EQ(doc->prefs[3] & 1, 1);
    EXPECT_NE(copyText(doc->doc.root).find("Inverse Corr table"), std::string::npos);
}
