// Event Manager: order, masks, the queue's limit, mouse tracking state and
// the driver's modal answers and idle limit.
#include "kit/asi.h"
#include "kit/event.h"
#include "kit/qdbuffer.h"
#include "kit/quickdraw.h"
#include "kit/testdriver.h"

#include "../../backend/backend.h"

#include <gtest/gtest.h>

#include <string>

namespace eventtest {

namespace {
std::string gFailure;
void recordFailure(const char *msg) { gFailure = msg; }
void *gUpdateWindow;
void *updateSource() { return gUpdateWindow; }

struct EventTest : ::testing::Test {
    void SetUp() override {
        TDInstall();
        TDSetFailProc(recordFailure);
        gFailure.clear();
        gUpdateWindow = nullptr;
        kitSetUpdateSource(updateSource);
    }
    void TearDown() override {
        kitSetUpdateSource(nullptr);
        TDSetFailProc(nullptr);
    }
};
}  // namespace

TEST_F(EventTest, OrderAndMasks) {
    int w1 = 0, w2 = 0;
    PostEvent(keyDown, 'a');
    TDClick(Point{20, 10}, shiftKey);
    gUpdateWindow = &w2;
    kitPostActivate(&w1, true);
    EventRecord e;
    // Activate first, then the queue, then the update, then null.
    ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 0, nullptr));
    EXPECT_EQ(e.what, activateEvt);
    EXPECT_EQ((void *)e.message, &w1);
    EXPECT_TRUE(e.modifiers & activeFlag);
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, keyDown);
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));  // the turn took the mouse-down
    EXPECT_EQ(e.what, mouseDown);
    EXPECT_EQ(e.where.h, 10);
    EXPECT_EQ(e.where.v, 20);
    EXPECT_TRUE(e.modifiers & shiftKey);
    EXPECT_FALSE(e.modifiers & btnState);
    // Masked out: the mouse-up stays queued while the update is reported.
    ASSERT_TRUE(GetNextEvent(updateMask, &e));
    EXPECT_EQ(e.what, updateEvt);
    EXPECT_EQ((void *)e.message, &w2);
    gUpdateWindow = nullptr;
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, mouseUp);
    EXPECT_FALSE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, nullEvent);
}

TEST_F(EventTest, OSEventAvailReportsUpdates) {
    int w = 0;
    EventRecord e;
    EXPECT_FALSE(OSEventAvail(updateMask, &e));
    gUpdateWindow = &w;
    EXPECT_TRUE(OSEventAvail(updateMask, &e));
    EXPECT_EQ(e.what, updateEvt);
    EXPECT_FALSE(OSEventAvail(keyDownMask, &e));
}

TEST_F(EventTest, FlushAndQueueLimit) {
    for (int i = 0; i < 100; ++i) PostEvent(keyDown, (uint32_t)i);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
    EXPECT_EQ(e.message, 36u);  // the oldest were dropped: 64 kept
    PostEvent(mouseDown, 0);
    PostEvent(keyDown, 999);
    FlushEvents(keyDownMask, mDownMask);  // stops at the mouse-down
    int keys = 0;
    uintptr_t last = 0;
    while (GetNextEvent(keyDownMask, &e)) ++keys, last = e.message;
    EXPECT_EQ(keys, 1);  // the key after the stop survives
    EXPECT_EQ(last, 999u);
    EXPECT_EQ(PostEvent(kHighLevelEvent, 0), -1);
}

TEST_F(EventTest, DragKeepsButtonDownUntilRelease) {
    TDDrag(Point{10, 10}, Point{10, 50}, 4, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    int turns = 0;
    Point last{};
    while (StillDown()) {
        kitGetMouseGlobal(&last);
        ++turns;
    }
    EXPECT_EQ(turns, 4);
    EXPECT_EQ(last.h, 50);
    EXPECT_TRUE(GetNextEvent(mUpMask, &e));
    EXPECT_FALSE(Button());
}

TEST_F(EventTest, TypedKeysCarryCodesAndShift) {
    TDType("aZ\r");
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(keyDownMask, &e, 0, nullptr));
    EXPECT_EQ(e.message & charCodeMask, (uint32_t)'a');
    EXPECT_EQ((e.message & keyCodeMask) >> 8, 0u);
    ASSERT_TRUE(WaitNextEvent(keyDownMask, &e, 0, nullptr));
    EXPECT_EQ(e.message & charCodeMask, (uint32_t)'Z');
    EXPECT_TRUE(e.modifiers & shiftKey);
    EXPECT_EQ(KeyTranslate(nullptr, (uint16_t)(((e.message & keyCodeMask) >> 8) | shiftKey), nullptr), (uint32_t)'Z');
    ASSERT_TRUE(WaitNextEvent(keyDownMask, &e, 0, nullptr));
    EXPECT_EQ((e.message & keyCodeMask) >> 8, (uint32_t)kVKReturn);
}

static const unsigned char *texts(void *, int16_t item) {
    static const unsigned char *t[] = {(const unsigned char *)"\002OK", (const unsigned char *)"\006Cancel"};
    return item >= 1 && item <= 2 ? t[item - 1] : nullptr;
}

TEST_F(EventTest, ModalAnswersAndIdleLimit) {
    const KitBackend *b = KitGetBackend();
    TDAnswerText("alert", "Cancel");
    TDAnswer("dialog", 7);
    EXPECT_EQ(b->modalAnswer("dialog", 2, texts, nullptr), 7);  // kinds are kept apart
    EXPECT_EQ(b->modalAnswer("alert", 2, texts, nullptr), 2);
    EXPECT_EQ(b->modalAnswer("alert", 2, texts, nullptr), 0);
    TDSetIdleLimit(5);
    int turns = 0;
    while (!b->modalIdle("alert 607")) ++turns;
    EXPECT_EQ(turns, 4);
    EXPECT_NE(gFailure.find("alert 607"), std::string::npos);
    TDSetIdleLimit(200);
}

TEST_F(EventTest, TicksAdvanceEachTurn) {
    uint32_t t0 = kitTicks();
    EventRecord e;
    GetNextEvent(everyEvent, &e);
    GetNextEvent(everyEvent, &e);
    EXPECT_EQ(kitTicks() - t0, 2u);
    TDAdvanceTicks(GetDblTime());
    EXPECT_EQ(kitTicks() - t0, 2u + GetDblTime());
}

// A platform whose wait blocks: the status bar's clock ticks inside it,
// long after the last turn, and asks whether the program is busy.
namespace {
int16_t cursorId() {
    int16_t id = -1;
    QDCurrentCursor(&id);
    return id;
}
int16_t gSeenInWait = -1;
void blockingWait(uint32_t, Boolean) {
    TDAdvanceTicks(300);
    ASI_BusyPoll();
    gSeenInWait = cursorId();
}
}  // namespace

TEST_F(EventTest, BusyCursorOnlyWhileWorking) {
    InitCursor();
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    // Work between two waits longer than a second shows the watch...
    TDAdvanceTicks(61);
    ASI_BusyPoll();
    EXPECT_EQ(cursorId(), watchCursor);
    // ...and the next wait for the user gives the arrow back, the wait
    // itself counting as rest however long it blocks.
    KitBackend waiting = *KitGetBackend();
    waiting.waitTurn = blockingWait;
    KitSetBackend(&waiting);
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    EXPECT_EQ(gSeenInWait, arrowCursor);
    EXPECT_EQ(cursorId(), arrowCursor);
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    EXPECT_EQ(gSeenInWait, arrowCursor);
    // Right after a wait the program is not busy yet.
    ASI_BusyPoll();
    EXPECT_EQ(cursorId(), arrowCursor);
    KitSetBackend(KitHeadlessBackend());
}

// A job's looks at the queue are no wait: the watch stays through them,
// and an arrow the job sets as it ends waits for the next wait for the
// user, as does any cursor set while the watch shows. A button held in a
// tracking loop and a system dialog's loop are waits.
TEST_F(EventTest, TheWatchLastsUntilTheProgramWaitsForTheUser) {
    InitCursor();
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    TDAdvanceTicks(61);
    EventAvail(everyEvent, &e);
    EXPECT_EQ(cursorId(), watchCursor) << "a poll of the queue past a second shows the watch";
    GetNextEvent(everyEvent, &e);
    SystemTask();
    EXPECT_EQ(cursorId(), watchCursor);
    InitCursor();
    EXPECT_EQ(cursorId(), watchCursor) << "the arrow at a job's end came before its wait";
    SetCursor(&qd.arrow);
    EXPECT_EQ(cursorId(), watchCursor);
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    EXPECT_EQ(cursorId(), arrowCursor);
    // Right after a wait a cursor set is shown at once.
    SetCursor(*GetCursor(crossCursor));
    EXPECT_EQ(cursorId(), crossCursor);
    InitCursor();
    EXPECT_EQ(cursorId(), arrowCursor);

    // The user holds the button in a tracking loop: no watch.
    TDAdvanceTicks(100);
    kitSetMouseState(Point{10, 10}, true);
    StillDown();
    ASI_BusyPoll();
    EXPECT_EQ(cursorId(), arrowCursor);
    kitSetMouseState(Point{10, 10}, false);

    // Inside a system dialog's loop the clock's look finds no work, and the
    // time the dialog was up does not count after it.
    ASI_UserWait(true);
    TDAdvanceTicks(300);
    ASI_BusyPoll();
    EXPECT_EQ(cursorId(), arrowCursor);
    ASI_UserWait(false);
    ASI_BusyPoll();
    EXPECT_EQ(cursorId(), arrowCursor);
    TDAdvanceTicks(61);
    ASI_BusyPoll();
    EXPECT_EQ(cursorId(), watchCursor);
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    EXPECT_EQ(cursorId(), arrowCursor);
    // One never ended (a modeless window that marked it) lasts only to the
    // program's next wait.
    ASI_UserWait(true);
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    TDAdvanceTicks(61);
    ASI_BusyPoll();
    EXPECT_EQ(cursorId(), watchCursor);
    WaitNextEvent(everyEvent, &e, 0, nullptr);
}

}  // namespace eventtest
