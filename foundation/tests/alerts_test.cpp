// Alerts: the form chosen by ID and kind, what the user sees in the modal
// alert (texts put into its placeholders), the item that ends it, error
// texts from ERR# 128 and its fallback, and the internal-error alerts that
// end the program.
#include <gtest/gtest.h>

#include <string>

#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/dialog.h"
#include "kit/file.h"
#include "kit/os.h"
#include "kit/resource.h"
#include "kit/testdriver.h"

namespace {

std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

std::string shown(int16_t item) {
    char t[512] = {0};
    EXPECT_TRUE(TDLastModalItemText(item, t, sizeof t)) << item;
    return t;
}

std::string lastName(int16_t *hit) {
    char name[512] = {0};
    EXPECT_TRUE(TDLastModal(name, sizeof name, hit));
    return name;
}

struct ExitCalled {};
void throwOnExit() { throw ExitCalled{}; }

class Alerts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { OpenResFile(PSTR("QOB.RSR")); }
    void SetUp() override {
        TDInstall();
        ResetAlertStage();
        oldExit = KitSetExitProc(throwOnExit);
    }
    void TearDown() override {
        EXPECT_EQ(TDPendingAnswers(), 0);
        KitSetExitProc(oldExit);
    }
    KitExitProc oldExit = nullptr;
};

TEST_F(Alerts, FormByIdAndKind) {
    struct {
        int16_t kind, id, form;
    } cases[] = {
        {1, 12899, 3}, {4, 12898, 2}, {1, 30923, 1}, {0, 30923, 0}, {2, 606, 2},
        {3, 606, 2},   {5, 606, 0},   {0, 26964, 3}, {1, 128, 3},   {0, 129, 0},
    };
    for (auto &c : cases) EXPECT_EQ(alertFormFor(c.kind, c.id), c.form) << c.kind << " " << c.id;
    EXPECT_EQ(alertListId(5), 24005);
    EXPECT_EQ(alertListId(4253), 4253);
}

// The icon the Dialog Manager gives the alert it shows, seen from the
// filter, which also ends the alert with item 1.
int16_t gIcon;
Boolean seeIcon(GrafPort *d, EventRecord *, int16_t *item) {
    gIcon = ((DialogPeek)d)->kitAlertIcon;
    *item = 1;
    return 1;
}

TEST_F(Alerts, ShowUsesTheFormOfTheIdAndKind) {
    struct {
        int16_t kind, id, icon;
    } cases[] = {
        {1, alertOkCancelId, cautionIcon},
        {4, alertMessageId, stopIcon},
        {1, alertTextId, noteIcon},
        {0, alertTextId, -1},
    };
    for (auto &c : cases) {
        gIcon = -2;
        EXPECT_EQ(alertShow(c.kind, c.id, seeIcon), 1);
        EXPECT_EQ(gIcon, c.icon) << c.kind << " " << c.id;
    }
}

TEST_F(Alerts, GoAheadShowsItsTextsAndIsTrueOnlyForItemOne) {
    TDAnswer("alert", 2);
    EXPECT_FALSE(alertGoAhead(PSTR("Delete?"), PSTR(" all rows")));
    int16_t hit = 0;
    EXPECT_EQ(lastName(&hit).rfind("alert 12897", 0), 0u);
    EXPECT_EQ(hit, 2);
    EXPECT_EQ(shown(3), "Delete? all rows\r\rGo Ahead or Cancel?");
    TDAnswerText("alert", "Go Ahead");
    EXPECT_TRUE(alertGoAhead(PSTR("Delete?"), PSTR(" all rows")));

    TDAnswer("alert", 2);
    EXPECT_FALSE(alertOkCancel(PSTR("Replace the file?")));
    EXPECT_EQ(shown(3), "Replace the file?");
    EXPECT_EQ(shown(1), "OK");

    TDAnswer("alert", 1);
    EXPECT_EQ(alertNumber(-1234), 1);
    EXPECT_EQ(shown(2), "-1234");

    TDAnswer("alert", 1);
    alertMessage2(PSTR("Feature "), PSTR("two"));
    EXPECT_EQ(lastName(&hit).rfind("alert 12898", 0), 0u);
    EXPECT_EQ(shown(2), "Feature two");
}

// Texts given apart meet in the alert's side-by-side placeholders: a
// sentence's end and the next sentence get a blank between them, nothing
// else does (a text that brings its own blank or line end, a sentence
// that ends the alert, a text that goes on a sentence).
TEST_F(Alerts, SentencesGivenApartAreJoinedWithABlank) {
    const struct {
        const char *in[4], *shown;
    } cases[] = {
        {{"Past Maximum Iterations.", "Do you want to iterate More or Cancel?", "", ""},
         "Past Maximum Iterations. Do you want to iterate More or Cancel?"},
        {{"Error:", "disk full", "", ""}, "Error: disk full"},
        {{"Delete?", " all rows", "", ""}, "Delete? all rows"},
        {{"Done.", "\r", "Next.", ""}, "Done.\rNext."},
        {{"the file \"nnn...", "\" was not found.", "", ""}, "the file \"nnn...\" was not found."},
        {{"Feature ", "two", "", ""}, "Feature two"},
        {{"A", "", "B.", ""}, "AB."},
    };
    for (const auto &c : cases) {
        Str255 in[4], out[4];
        const unsigned char *p[4];
        for (int i = 0; i < 4; i++) pstrCopyC(c.in[i], in[i]), p[i] = in[i];
        alertJoinTexts(p, out);
        std::string all;
        for (int i = 0; i < 4; i++) all += S(out[i]);
        EXPECT_EQ(all, c.shown) << c.in[0];
    }
    // Clustering more than 500 rows asks in two sentences.
    TDAnswer("alert", 2);
    alertGoAhead(PSTR("Hierarchical clustering of more than 500 rows can take a long time."),
                 PSTR("Do you want to go ahead?"));
    EXPECT_EQ(shown(3), "Hierarchical clustering of more than 500 rows can take a long time. Do you want to go "
                        "ahead?\r\rGo Ahead or Cancel?");
}

TEST_F(Alerts, ErrorTextFromRangesAndFallback) {
    Str255 t;
    alertErrorText(-33, t);  // first code of the -61..-33 range, last entry
    EXPECT_EQ(S(t), "The directory is full.");
    alertErrorText(-43, t);
    EXPECT_EQ(S(t), "The file was not found.");
    alertErrorText(-62, t);  // in the gap below that range
    EXPECT_EQ(S(t), "Error number -62.");
    alertErrorText(5000, t);  // above every range
    EXPECT_EQ(S(t), "Error number 5000.");
}

TEST_F(Alerts, FileErrorCutsLongNamesAndNamesTheVolume) {
    std::string longName(40, 'n');
    Str255 name;
    name[0] = 40;
    memcpy(name + 1, longName.data(), 40);
    int16_t vol = 0;
    int32_t dir = 0;
    ASSERT_EQ(HGetVol(nullptr, &vol, &dir), noErr);
    TDAnswer("alert", 1);
    EXPECT_EQ(alertFileError(-43, 4, vol, name), 1);
    const AlertRecord *a = alertLast();
    EXPECT_EQ(a->alertId, alertFileErrorId);
    EXPECT_EQ(a->form, 2);
    EXPECT_EQ(S(a->text[0]), "Could not read the file");
    EXPECT_EQ(S(a->text[1]), std::string(31, 'n') + "...");
    std::string volText = S(a->text[2]);
    EXPECT_EQ(volText.rfind("on volume ", 0), 0u) << volText;
    EXPECT_EQ(volText.find('%'), std::string::npos);
    // DITL 1023: ^0 "^1" ^2. ^3
    EXPECT_EQ(shown(2),
              "Could not read the file \"" + std::string(31, 'n') + "...\" " + volText + ". The file was not found.");

    TDAnswer("alert", 1);
    alertFileError(-1, 2, 31000, PSTR("short"));  // no such volume
    EXPECT_EQ(shown(2), "Could not open the file \"short\" on an unknown volume. Error number -1.");
}

TEST_F(Alerts, BugReportContinuesOnItemOneAndEndsTheProgramOtherwise) {
    TDAnswer("alert", 1);
    EXPECT_EQ(alertReportBug(PSTR("bad index "), PSTR("7")), 1);
    EXPECT_EQ(shown(3), "Please report bug: bad index 7\r\rDo you want to try to continue?");

    TDAnswer("alert", 2);
    EXPECT_THROW(alertBug(PSTR("lost")), ExitCalled);
    int16_t hit = 0;
    lastName(&hit);
    EXPECT_EQ(hit, 2);

    // A fatal error ends the program whatever the answer.
    TDAnswer("alert", 1);
    std::string longText(300, 'f');
    EXPECT_THROW(alertFatalCString(longText.c_str()), ExitCalled);
    EXPECT_EQ(S(alertLast()->text[1]), std::string(255, 'f'));
    EXPECT_THROW(alertQuit(), ExitCalled);
}

// With a maximum of 100 the question comes at 101, 111 and 121 only; the
// answer Cancel stops the iterations.
TEST_F(Alerts, IterationPromptAsksEveryTenthIterationPastTheMaximum) {
    int32_t counter = 0, asked = 0;
    for (int32_t i = 1; i <= 125; ++i) {
        int32_t before = alertLast()->count;
        if (i == 101 || i == 111) TDAnswer("alert", 1);
        if (i == 121) TDAnswer("alert", 2);
        Boolean go = utilIterationPrompt(&counter, 100);
        if (alertLast()->count != before) {
            ++asked;
            EXPECT_TRUE(i == 101 || i == 111 || i == 121) << i;
            EXPECT_EQ(shown(3),
                      "Past Maximum Iterations. Do you want to iterate More or Cancel?\r\rGo Ahead or Cancel?");
        }
        EXPECT_EQ(go, i != 121) << i;
    }
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(counter, 125);
}

}  // namespace
