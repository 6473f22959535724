// Listener bundles, broadcast routing and the life of a table.
#include "table/tests/tbltest.h"
#include "foundation/alerts.h"


TEST(Listen, BroadcastRouting) {
    SmdTable *t = tblNumeric({1});
    Heard h;
    tblListen(t, &h);
    EXPECT_EQ(smdBroadcast(t, 71, nullptr), 1);
    EXPECT_TRUE(h.codes.empty());
    smdBroadcast(t, 70, nullptr);
    smdBroadcast(t, 11, nullptr);
    smdBroadcast(t, 35, nullptr);
    smdBroadcast(t, 2, nullptr);
    EXPECT_EQ(h.codes, (std::vector<int32_t>{3020, 1001, 2005, 2}));
    h.refuse = 5;
    EXPECT_EQ(smdBroadcast(t, 35, nullptr), 0);
    smdDispose(t);
}

namespace {
struct Owner {
    SmdTable *t;
    SmdListenerBundle *b;
    int32_t closes = 0;
};
int32_t ownerProc(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    Owner *o = (Owner *)a2;
    if (code == 3) {
        o->closes++;
        SmdListenerBundle *b = o->b;
        o->b = nullptr;
        smdUnlinkListeners(o->t, b);
    }
    return 1;
}
int32_t refuse13(intptr_t, intptr_t, int32_t code, void *) { return code == 3 ? 0 : 1; }
int32_t refuse103(intptr_t, intptr_t, int32_t code, void *) { return code == 103 ? 0 : 1; }
}  // namespace

TEST(Listen, LastOwnerDisposesTable) {
    SmdTable *t = tblNumeric({1});
    Owner window{t}, report{t}, formula{t};
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, (intptr_t)&window, ownerProc, 1};
    window.b = smdAddListeners(t, &spec, 1);
    spec.entry[0] = {0, (intptr_t)&report, ownerProc, 2};
    report.b = smdAddListeners(t, &spec, 1);
    spec.entry[0] = {0, (intptr_t)&formula, ownerProc, 0};
    formula.b = smdAddListeners(t, &spec, 1);
    EXPECT_EQ(smdIsOwner(t, 2), 1);
    smdRemoveListeners(t, report.b);
    EXPECT_EQ(smdGetColCount(t), 1);  // still open
    EXPECT_TRUE(appIsOpenTable(t));
    smdRemoveListeners(t, window.b);
    EXPECT_EQ(formula.closes, 1);
    EXPECT_FALSE(appIsOpenTable(t));
}

TEST(Listen, ColumnRefusalStopsDeletion) {
    SmdTable *t = tblNumeric({1, 2});
    SmdVar *v = smdGetVar(t, 0);
    Heard h;
    tblListen(t, &h);
    HandlerRec *node = smdVarAddListener(v, 0, refuse13);
    EXPECT_EQ(smdDeleteVar(t, v), 0);
    EXPECT_EQ(smdGetColCount(t), 1);
    EXPECT_TRUE(h.codes.empty());
    smdVarRemoveListener(v, node);
    EXPECT_EQ(smdVarBroadcastUp(v, 3), 1);
    smdDispose(t);
}

TEST(Listen, CloseRequestWithoutQuestion) {
    SmdTable *t = tblNumeric({1});
    Heard h;
    SmdListenerBundle *b = tblListen(t, &h, 1);
    smdCloseRequest(t, -1);
    EXPECT_EQ(h.codes, (std::vector<int32_t>{3}));
    h.codes.clear();
    smdCloseRequest(t, 0);
    EXPECT_EQ(h.codes, (std::vector<int32_t>{3104, 3}));
    smdUnlinkListeners(t, b);
    smdDispose(t);
}

// A column in use refuses the deletion question (message 44) and a type
// change (43), each naming the column.
TEST(Listen, InUseColumnNamesItselfWhenRefusing) {
    SmdTable *t = tblNumeric({1, 2});
    SmdVar *v = smdGetVar(t, 0);
    HandlerRec *node = smdVarAddListener(v, 0, smdVarInUseListener);
    std::string alert;
    EXPECT_TRUE(tblAnswerAlert(
        1, [&] { EXPECT_EQ(smdVarInUseListener((intptr_t)v, 0, 102, nullptr), 0); }, &alert));
    EXPECT_NE(alert.find("\"Column"), std::string::npos) << alert;
    EXPECT_NE(alert.find("x"), std::string::npos) << alert;
    EXPECT_NE(alert.find("deleted"), std::string::npos) << alert;
    // The listener's own message, once; a listener that refuses without a
    // word gets the same message from the refused change.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        HandlerRec *quiet = silent ? smdVarAddListener(v, 0, refuse103) : nullptr;
        if (silent) smdVarRemoveListener(v, node);
        int32_t before = alertLast()->count;
        TDAnswer("alert", 1);
        EXPECT_EQ(smdVarChangeType(t, v, smdCharacter, 8 << 8), 0);
        EXPECT_EQ(TDPendingAnswers(), 0);
        EXPECT_EQ(alertLast()->count, before + 1);
        char text[512];
        int16_t hit;
        ASSERT_TRUE(TDLastModal(text, sizeof text, &hit));
        EXPECT_NE(std::string(text).find("cannot be changed"), std::string::npos) << text;
        EXPECT_NE(std::string(text).find("x"), std::string::npos) << text;
        EXPECT_EQ(std::string(text).find('%'), std::string::npos) << text;
        EXPECT_EQ(smdVarType(v), smdNumeric);
        if (quiet) smdVarRemoveListener(v, quiet);
    }
    smdDispose(t);
}
