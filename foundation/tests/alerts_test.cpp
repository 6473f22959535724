// Alerts: the form chosen by ID and kind, error texts from ERR# 128 and
// its fallback, and the file-system error alert's four texts, read from
// the program's resource file beside the test.
#include <gtest/gtest.h>

#include <string>

#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "kit/file.h"
#include "kit/resource.h"

namespace {

std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

class Alerts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OpenResFile(PSTR("QOB.RSR")); }
};

TEST_F(Alerts, FormByIdAndKind)
{
    struct { int16_t kind, id, form; } cases[] = {
        {1, 12899, 3}, {4, 12898, 2}, {1, 30923, 1}, {0, 30923, 0}, {2, 606, 2},
        {3, 606, 2},   {5, 606, 0},   {0, 26964, 3}, {1, 128, 3},   {0, 129, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(alertFormFor(c.kind, c.id), c.form) << c.kind << " " << c.id;
    EXPECT_EQ(alertListId(5), 24005);
    EXPECT_EQ(alertListId(4253), 4253);
}

TEST_F(Alerts, ErrorTextFromRangesAndFallback)
{
    Str255 t;
    alertErrorText(-33, t);  // first code of the -61..-33 range, last entry
    EXPECT_GT(t[0], 0);
    alertErrorText(-62, t);  // in the gap below that range
    EXPECT_EQ(S(t), "Error number -62.");
    alertErrorText(5000, t);  // above every range
    EXPECT_EQ(S(t), "Error number 5000.");
}

TEST_F(Alerts, FileErrorCutsLongNamesAndNamesTheVolume)
{
    std::string longName(40, 'n');
    Str255 name;
    name[0] = 40;
    memcpy(name + 1, longName.data(), 40);
    int16_t vol = 0;
    int32_t dir = 0;
    ASSERT_EQ(HGetVol(nullptr, &vol, &dir), noErr);
    alertFileError(-43, 4, vol, name);
    const AlertRecord *a = alertLast();
    EXPECT_EQ(a->alertId, alertFileErrorId);
    EXPECT_EQ(a->form, 2);
    EXPECT_EQ(S(a->text[0]), "Could not read the file");
    EXPECT_EQ(S(a->text[1]), std::string(31, 'n') + "...");
    std::string volText = S(a->text[2]);
    EXPECT_EQ(volText.rfind("on volume ", 0), 0u) << volText;
    EXPECT_EQ(volText.find('%'), std::string::npos);
    EXPECT_GT(a->text[3][0], 0);

    alertFileError(-1, 2, 31000, PSTR("short"));  // no such volume
    EXPECT_EQ(S(a->text[0]), "Could not open the file");
    EXPECT_EQ(S(a->text[1]), "short");
    EXPECT_EQ(S(a->text[2]), "on an unknown volume");
    EXPECT_EQ(S(a->text[3]), "Error number -1.");
}

}  // namespace

#ifdef QOB_KIT_DIALOGS
#include "kit/dialog.h"
#include "kit/testdriver.h"

namespace {

Str255 gSeen;
Boolean readText(DialogRecord *d, EventRecord *, int16_t *)
{
    kitDialogItemText((DialogPtr)d, 3, gSeen);
    return 0;
}

TEST_F(Alerts, ModalAnswersAndTexts)
{
    TDInstall();
    TDAnswer("alert", 2);
    EXPECT_FALSE(alertGoAhead(PSTR("Delete?"), PSTR(" all rows")));
    TDAnswer("alert", 1);
    EXPECT_TRUE(alertGoAhead(PSTR("Delete?"), PSTR(" all rows")));
    TDAnswer("alert", 1);
    EXPECT_EQ(alertShow(1, alertOkCancelId, readText), 1);
    EXPECT_EQ(TDPendingAnswers(), 0);
}

}  // namespace
#endif
