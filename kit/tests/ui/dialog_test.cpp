// Dialog Manager: dialogs from DLOG and DITL answered by the driver, keys,
// filters, item access, modeless events, alerts with ParamText and stages,
// damaged resources, and the reference image of every item kind.
#include "kit/control.h"
#include "kit/dialog.h"
#include "kit/sound.h"
#include "ui_fixture.h"

#include <string>

namespace {

const char *kResources = R"(
resource 'DLOG' 128 {
    rect 100 100 300 400
    proc 1
    visible
    items 128
    title "Factors"
}
resource 'DITL' 128 {
    button 160 220 180 280 "OK"
    button 160 130 180 190 "Cancel"
    checkbox 10 10 26 200 "Show points"
    edit 40 13 56 100 "7"
    static 70 10 86 280 disabled "Level ^0"
    edit 100 13 116 100 ""
}
resource 'DLOG' 129 {
    rect 100 100 260 400
    proc 1
    visible
    items 129
    title "Basis"
}
resource 'DITL' 129 {
    button 120 220 140 280 "OK"
    button 120 130 140 190 "Cancel"
    static 10 10 26 280 disabled "On:"
    radio 30 20 46 280 "Correlations"
    radio 50 20 66 280 "Covariances"
    radio 70 20 86 280 "Unscaled"
}
resource 'ALRT' 606 {
    rect 80 120 180 420
    items 606
    stages 0x5555
}
resource 'DITL' 606 {
    button 68 220 88 288 "OK"
    static 12 60 56 288 disabled "^0 \"^1\"."
}
# Stage 1 draws with one beep, stage 2 with two, stages 3 and 4 draw nothing.
resource 'ALRT' 607 {
    rect 80 120 180 420
    items 606
    stages 0x0065
}
# Says six items, holds one.
resource 'DITL' 300 raw {
    $"0005 0000 0000 000A 000A 0014 0064 0402 4F4B"
}
resource 'DLOG' 300 {
    rect 100 100 200 200
    items 300
    title "Bad"
}
resource 'ALRT' 301 raw {
    $"0050 0050 0064"
}
resource 'DLOG' 200 {
    rect 60 60 300 420
    proc 1
    visible
    items 200
    title "Items"
}
resource 'CNTL' 200 {
    rect 0 0 16 150
    value 30
    visible
    max 100
    proc 16
}
resource 'ICON' 200 raw {
    $")" UI_ICON_HEX R"("
}
resource 'DITL' 200 {
    button 200 270 220 340 "OK"
    button 200 180 220 250 "Cancel"
    checkbox 10 10 26 160 "Check box"
    radio 30 10 46 160 "Radio button"
    static 55 10 71 200 "Static ^0"
    edit 83 13 99 150 "Edit text"
    icon 10 300 42 332 200
    picture 110 10 190 150 200
    user 110 170 190 250
    control 60 180 76 330 200
}
)";

std::string gFailure;
void recordFailure(const char *msg) { gFailure = msg; }

struct DialogTest : UiTest {
    void SetUp() override {
        UiTest::SetUp();
        openResources(kResources);
        ParamText(PStr(""), PStr(""), PStr(""), PStr(""));
        ResetAlertStage();
        gFailure.clear();
    }
    // Runs ModalDialog until OK or Cancel, as the program's dialogs do.
    static int16_t runUntilDone(ModalFilterProcPtr filter = nullptr) {
        int16_t hit = 0;
        for (int turns = 0; turns < 100 && hit != 1 && hit != 2; ++turns) ModalDialog(filter, &hit);
        return hit;
    }
    static std::string itemText(DialogPtr d, int16_t item) {
        char buf[256];
        EXPECT_TRUE(TDDialogItemText(d, item, buf, sizeof buf));
        return buf;
    }
};

}  // namespace

TEST_F(DialogTest, ModalDialogFromResourcesTakesTheDriversAnswer) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GetWindowKind(d), dialogKind);
    EXPECT_EQ(CountDITL(d), 6);
    EXPECT_EQ(itemText(d, 2), "Cancel");
    TDAnswerText("dialog", "Cancel");
    EXPECT_EQ(runUntilDone(), 2);
    char name[256];
    int16_t hit;
    ASSERT_TRUE(TDLastModal(name, sizeof name, &hit));
    EXPECT_EQ(std::string(name), "dialog 128 \"Factors\"");
    EXPECT_EQ(hit, 2);
    TDAnswer("dialog", 3);
    int16_t item;
    ModalDialog(nullptr, &item);
    EXPECT_EQ(item, 3);
    DisposeDialog(d);
}

TEST_F(DialogTest, TypingGoesToTheEditFieldAndReturnAnswersOK) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(((DialogPeek)d)->editField, 3);  // item 4, 0-based; its text is selected
    TDType("42");
    TDSpecialKey(kVKTab, kTabChar, 0);
    TDType("x");
    TDSpecialKey(kVKReturn, kReturnChar, 0);
    EXPECT_EQ(runUntilDone(), 1);
    EXPECT_EQ(itemText(d, 4), "42");
    EXPECT_EQ(itemText(d, 6), "x");
    EXPECT_EQ(((DialogPeek)d)->editField, 5);
    DisposeDialog(d);
}

// An edit field takes the keys a Windows edit field takes: Home and End move
// the caret to the start or end, with Shift (and Shift with the arrows) they
// extend the selection from where it started, Ctrl+A selects the whole text,
// and a double click selects the word under the mouse; what is typed then
// replaces the selection instead of being appended to it.
TEST_F(DialogTest, EditFieldsTakeTheWindowsEditingKeys) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    auto key = [](uint8_t code, unsigned char ch, uint16_t mods) { TDSpecialKey(code, ch, mods); };
    auto step = [&](const char *want) {
        TDSpecialKey(kVKReturn, kReturnChar, 0);
        EXPECT_EQ(runUntilDone(), 1);
        EXPECT_EQ(itemText(d, 4), want);
    };
    TDType("53");
    key(kVKHome, kHomeChar, 0);
    TDType("1");
    key(kVKEnd, kEndChar, 0);
    TDType("9");
    step("1539");
    key(kVKHome, kHomeChar, shiftKey);  // the caret at the end: Shift+Home selects it all
    TDType("5");
    step("5");
    TDType("67");
    key(kVKLeft, kLeftArrowChar, shiftKey);
    key(kVKLeft, kLeftArrowChar, shiftKey);
    key(kVKRight, kRightArrowChar, shiftKey);  // back one: "7" stays selected
    TDType("x");
    step("56x");
    key(kVKHome, kHomeChar, 0);
    key(kVKRight, kRightArrowChar, 0);
    key(kVKEnd, kEndChar, shiftKey);  // from after "5" to the end
    TDType("0");
    step("50");
    TDKey('a', cmdKey);
    TDType("8");
    step("8");
    TDKey('a', cmdKey);
    TDType("12 34");
    TDDoubleClickInWindow(d, 17, 48);  // on "12"
    TDType("9");
    step("9 34");
    DisposeDialog(d);
}

// In a dialog of one radio group and no edit field, the arrow keys move the
// choice round the group, each move an item hit as a click is; in a dialog
// with an edit field the arrows stay the field's.
TEST_F(DialogTest, ArrowKeysMoveWithinTheRadioGroup) {
    DialogPtr d = GetNewDialog(129, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    auto radio = [&](int16_t i) {
        int16_t t;
        Handle h;
        Rect r;
        GetDialogItem(d, i, &t, &h, &r);
        return (ControlHandle)h;
    };
    auto choose = [&](int16_t on) {
        for (int16_t i = 4; i <= 6; ++i) SetControlValue(radio(i), i == on);
    };
    choose(4);
    const struct {
        uint8_t code;
        unsigned char ch;
        int16_t want;
    } keys[] = {{kVKDown, kDownArrowChar, 5}, {kVKRight, kRightArrowChar, 6}, {kVKDown, kDownArrowChar, 4},
                {kVKUp, kUpArrowChar, 6}, {kVKLeft, kLeftArrowChar, 5}};
    for (const auto &k : keys) {
        TDSpecialKey(k.code, k.ch, 0);
        int16_t hit = 0;
        for (int turns = 0; turns < 20 && !hit; ++turns) ModalDialog(nullptr, &hit);
        EXPECT_EQ(hit, k.want);
        choose(hit);
    }
    DisposeDialog(d);
    DialogPtr f = GetNewDialog(128, nullptr, (WindowPtr)-1);  // an edit field and no radio group
    ASSERT_NE(f, nullptr);
    TDSpecialKey(kVKDown, kDownArrowChar, 0);
    TDSpecialKey(kVKReturn, kReturnChar, 0);
    EXPECT_EQ(runUntilDone(), 1);
    DisposeDialog(f);
}

TEST_F(DialogTest, EscapeAndCommandPeriodCancelEnterAnswersTheDefault) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    struct Case {
        uint8_t code;
        unsigned char ch;
        uint16_t mods;
        int16_t want;
    } cases[] = {
        {kVKEscape, kEscapeChar, 0, 2},
        {0x2F, '.', cmdKey, 2},
        {kVKEnter, kEnterChar, 0, 1},
    };
    for (const Case &c : cases) {
        TDSpecialKey(c.code, c.ch, c.mods);
        EXPECT_EQ(runUntilDone(), c.want) << int(c.ch);
    }
    // A disabled default button is not answered by Return.
    Handle h;
    int16_t type;
    Rect r;
    GetDItem(d, 1, &type, &h, &r);
    HiliteControl((ControlHandle)h, 255);
    TDSpecialKey(kVKReturn, kReturnChar, 0);
    TDAnswer("dialog", 2);
    EXPECT_EQ(runUntilDone(), 2);
    DisposeDialog(d);
}

namespace {
int gFilterCalls;
DialogPtr gFilterDialog;
Boolean xIsItemThree(DialogPtr d, EventRecord *e, int16_t *item) {
    ++gFilterCalls;
    gFilterDialog = d;
    if (e->what == keyDown && (e->message & charCodeMask) == 'x') {
        *item = 3;
        return true;
    }
    return false;
}
}  // namespace

TEST_F(DialogTest, FilterProcedureSeesEventsFirst) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    gFilterCalls = 0;
    TDKey('x', 0);
    int16_t hit = 0;
    for (int i = 0; i < 20 && hit == 0; ++i) ModalDialog(xIsItemThree, &hit);
    EXPECT_EQ(hit, 3);
    EXPECT_GT(gFilterCalls, 0);
    EXPECT_EQ(gFilterDialog, d);
    EXPECT_EQ(itemText(d, 4), "7");  // the key never reached the field
    DisposeDialog(d);
}

TEST_F(DialogTest, ClicksHitEnabledItemsOnly) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    // Idle turns between clicks, so that a tracking loop does not take the
    // next press.
    TDClickInWindow(d, 20, 18, 0);  // the check box
    TDIdle(3);
    TDClickInWindow(d, 150, 78, 0);  // static text: not an answer
    TDIdle(3);
    TDClickInWindow(d, 250, 170, 0);  // OK
    int16_t hits[2] = {0, 0};
    ModalDialog(nullptr, &hits[0]);
    ModalDialog(nullptr, &hits[1]);
    EXPECT_EQ(hits[0], 3);
    EXPECT_EQ(hits[1], 1);
    DisposeDialog(d);
}

TEST_F(DialogTest, AMissingAnswerFailsNamingTheDialog) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    TDSetFailProc(recordFailure);
    TDSetIdleLimit(5);
    int16_t hit = 0;
    ModalDialog(nullptr, &hit);
    EXPECT_NE(gFailure.find("dialog 128 \"Factors\""), std::string::npos) << gFailure;
    EXPECT_EQ(hit, 2);  // gives up with Cancel
    DisposeDialog(d);
}

TEST_F(DialogTest, ItemAccess) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    int16_t type;
    Handle h;
    Rect r;
    GetDialogItem(d, 5, &type, &h, &r);
    EXPECT_EQ(type, statText | itemDisable);
    EXPECT_EQ(r.top, 70);
    ParamText(PStr("3"), nullptr, nullptr, nullptr);
    EXPECT_EQ(itemText(d, 5), "Level 3");
    Str255 s;
    GetDialogItemText(h, s);
    EXPECT_EQ(text(s), "Level ^0");  // the item keeps its own text

    GetDialogItem(d, 4, &type, &h, &r);
    SetDialogItemText(h, PStr("12.5"));
    EXPECT_EQ(itemText(d, 4), "12.5");
    EXPECT_EQ((*((DialogPeek)d)->textH)->teLength, 4);
    SelectDialogItemText(d, 6, 0, 32767);
    EXPECT_EQ(((DialogPeek)d)->editField, 5);

    EXPECT_EQ(FindDialogItem(d, Point{20, 20}), 2);  // 0-based: the check box
    HideDialogItem(d, 3);
    GetDialogItem(d, 3, &type, &h, &r);
    EXPECT_GE(r.left, 8192);
    EXPECT_EQ(FindDialogItem(d, Point{20, 20}), -1);
    ShowDialogItem(d, 3);
    EXPECT_EQ(FindDialogItem(d, Point{20, 20}), 2);

    // A user item drawn by a procedure.
    static int drawn;
    drawn = 0;
    GetDialogItem(d, 5, &type, &h, &r);
    SetDialogItem(
        d, 5, userItem, (Handle)(void *)+[](DialogPtr, int16_t item) { drawn = item; }, &r);
    DrawDialog(d);
    EXPECT_EQ(drawn, 5);
    EXPECT_FALSE(TDDialogItemText(d, 7, (char *)s, 10));
    DisposeDialog(d);
}

TEST_F(DialogTest, ModelessDialogEvents) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    TDClickInWindow(d, 250, 170, 0);
    EventRecord e;
    int hits = 0;
    for (int i = 0; i < 10; ++i) {
        if (!WaitNextEvent(everyEvent, &e, 0, nullptr)) continue;
        ASSERT_TRUE(IsDialogEvent(&e)) << e.what;
        DialogPtr which = nullptr;
        int16_t item = 0;
        if (DialogSelect(&e, &which, &item)) {
            EXPECT_EQ(which, d);
            EXPECT_EQ(item, 1);
            ++hits;
        }
    }
    EXPECT_EQ(hits, 1);
    Rect r{10, 10, 50, 50};
    WindowPtr doc = NewCWindow(nullptr, &r, PStr("Doc"), true, documentProc, (WindowPtr)-1, false, 0);
    e.what = updateEvt;
    e.message = (uintptr_t)doc;
    EXPECT_FALSE(IsDialogEvent(&e));
    DisposeDialog(d);
}

TEST_F(DialogTest, AlertShowsParamTextAndRunsItsStages) {
    ParamText(PStr("Cannot open"), PStr("data.qob"), nullptr, nullptr);
    int32_t beeps = TDBeepCount();
    TDAnswer("alert", 1);
    EXPECT_EQ(StopAlert(606, nullptr), 1);
    char buf[256];
    ASSERT_TRUE(TDLastModalItemText(2, buf, sizeof buf));
    EXPECT_EQ(std::string(buf), "Cannot open \"data.qob\".");
    ASSERT_TRUE(TDLastModal(buf, sizeof buf, nullptr));
    EXPECT_EQ(std::string(buf), "alert 606 \"Cannot open \"data.qob\".\"");
    EXPECT_EQ(TDBeepCount(), beeps + 1);
    EXPECT_EQ(kitWindowList(), nullptr);  // the alert is gone

    // 607: two drawn stages, then none; a reset starts again.
    TDAnswer("alert", 1);
    EXPECT_EQ(CautionAlert(607, nullptr), 1);
    EXPECT_EQ(GetAlertStage(), 0);
    TDAnswerText("alert", "OK");
    EXPECT_EQ(NoteAlert(607, nullptr), 1);
    EXPECT_EQ(GetAlertStage(), 1);
    EXPECT_EQ(Alert(607, nullptr), -1);
    EXPECT_EQ(Alert(607, nullptr), -1);
    EXPECT_EQ(TDBeepCount(), beeps + 1 + 1 + 2);
    ResetAlertStage();
    TDAnswer("alert", 1);
    EXPECT_EQ(Alert(607, nullptr), 1);
}

// An alert with a single button answers Escape with it, as a Windows
// message box does; with two, Escape is the second's (the cancel item).
TEST_F(DialogTest, EscapeClosesAnAlertOfOneButton) {
    ResetAlertStage();
    ParamText(PStr("Cannot open"), PStr("data.qob"), nullptr, nullptr);
    TDSpecialKey(kVKEscape, kEscapeChar, 0);
    EXPECT_EQ(StopAlert(606, nullptr), 1);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(kitWindowList(), nullptr);
}

// Unseen alerts (fuzz runs): answered by item or by text and recorded as
// ever, with nothing drawn on the screen.
TEST_F(DialogTest, UnseenAlertsAreAnsweredAndRecorded) {
    TDSetShowAlerts(false);
    ParamText(PStr("Cannot open"), PStr("data.qob"), nullptr, nullptr);
    TDAnswerText("alert", "OK");
    EXPECT_EQ(StopAlert(606, nullptr), 1);
    TDSetShowAlerts(true);
    char buf[256];
    ASSERT_TRUE(TDLastModalItemText(2, buf, sizeof buf));
    EXPECT_EQ(std::string(buf), "Cannot open \"data.qob\".");
    EXPECT_EQ(kitWindowList(), nullptr);
    EXPECT_EQ(TDPendingAnswers(), 0);
}

TEST_F(DialogTest, DamagedResourcesAreRefused) {
    EXPECT_EQ(GetNewDialog(300, nullptr, (WindowPtr)-1), nullptr);
    EXPECT_EQ(GetNewDialog(999, nullptr, (WindowPtr)-1), nullptr);
    EXPECT_EQ(Alert(301, nullptr), -1);  // ALRT too short
    EXPECT_EQ(kitWindowList(), nullptr);
    Handle h = NewHandle(2);
    int16_t none = -1;
    memcpy(*h, &none, 2);  // zero items
    Rect r{10, 10, 50, 50};
    EXPECT_EQ(NewDialog(nullptr, &r, PStr(""), true, dBoxProc, (WindowPtr)-1, false, 0, h), nullptr);
    DisposeHandle(h);
}

namespace {
void drawUserItem(DialogPtr d, int16_t item) {
    int16_t type;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &type, &h, &r);
    FrameRect(&r);
    InsetRect(&r, 10, 10);
    PaintOval(&r);
}
}  // namespace

// Every item kind, drawn headless and compared with the committed image.
TEST_F(DialogTest, EveryItemKindMatchesTheReferenceImage) {
    Rect frame{0, 0, 60, 120};
    PicHandle pic = OpenPicture(&frame);
    Rect a{5, 5, 55, 115};
    FrameRoundRect(&a, 20, 20);
    MoveT(10, 50);
    LineT(110, 10);
    ClosePicture();
    ASSERT_NE(pic, nullptr);
    AddResource((Handle)pic, kitFourCC("PICT"), 200, PStr(""));
    ASSERT_EQ(ResError(), noErr);

    ParamText(PStr("text"), nullptr, nullptr, nullptr);
    DialogPtr d = GetNewDialog(200, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    int16_t type;
    Handle h;
    Rect r;
    GetDialogItem(d, 3, &type, &h, &r);
    SetControlValue((ControlHandle)h, 1);
    GetDialogItem(d, 4, &type, &h, &r);
    SetControlValue((ControlHandle)h, 1);
    GetDialogItem(d, 9, &type, &h, &r);
    SetDialogItem(d, 9, userItem, (Handle)(void *)drawUserItem, &r);
    GetDialogItem(d, 10, &type, &h, &r);
    EXPECT_EQ(GetControlValue((ControlHandle)h), 30);
    EXPECT_EQ(itemText(d, 5), "Static text");
    DrawDialog(d);

    std::string ref = std::string(QOB_TEST_DATA);
    ref.replace(ref.size() - std::string("/tests/data").size(), std::string::npos, "/tests/ui/data/dialog_items.png");
    QDSavePNG(d, path("dialog_items.png").c_str());
    int32_t diff = QDComparePNG(d, ref.c_str());
    EXPECT_EQ(diff, 0) << "rendered image: " << path("dialog_items.png") << ", reference: " << ref;
    if (diff != 0 && getenv("QOB_UPDATE_REFERENCE")) QDSavePNG(d, ref.c_str());
    DisposeDialog(d);
}

TEST_F(DialogTest, ComboBoxChoosesAmongDisabledItems) {
    DialogPtr d = GetNewDialog(128, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    MenuHandle m = NewMenu(300, PStr("Units"));
    AppendMenu(m, PStr("cm;inch;point"));
    DisableItem(m, 0);
    ASI_BuildComboBox(d, 5, m, 0);
    EXPECT_EQ(ASI_GetComboBoxSelect(d, 5), 1);
    ASI_SetComboBoxSelect(d, 5, 2);
    EXPECT_EQ(ASI_GetComboBoxSelect(d, 5), 2);
    EXPECT_EQ(itemText(d, 5), "");
    // The item stays disabled, so the click picks and the dialog goes on.
    TDAnswerText("popup", "point");
    TDClickInWindow(d, 100, 78, 0);
    TDAnswer("dialog", 1);
    int16_t hit = 0;
    ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(ASI_GetComboBoxSelect(d, 5), 3);
    DisposeDialog(d);
    DisposeMenu(m);
}
