// Handler lists: priority order, walks that survive removal, the pending
// broadcast that restarts when the list changes.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/handlers.h"

namespace {

// Installs small procedures in handler lists and checks which of them run, and in what order,
// through the arguments they append to gCalls. The log is shared by the tests, so it is cleared
// before each walk that reads it. Lists are emptied again by removing the head until none is left,
// except where the procedures remove themselves.
std::vector<intptr_t> gCalls;

int32_t record(intptr_t a1, intptr_t a2) {
    gCalls.push_back(a1);
    return 0;
}

TEST(Handlers, InstallOrdersByPriorityNewestFirstAmongEquals) {
    HandlerRec *list = nullptr;
    hdlInstall(&list, 1, 0, (HandlerProc)record, 5);
    hdlInstall(&list, 2, 0, (HandlerProc)record, 0);
    hdlInstall(&list, 3, 0, (HandlerProc)record, 5);
    hdlInstall(&list, 4, 0, (HandlerProc)record, 10);
    gCalls.clear();
    hdlCallAll(list);
    // Priority 10 runs first, then the two records of priority 5 with the later one ahead, then
    // priority 0.
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{4, 3, 1, 2}));
    EXPECT_EQ(hdlCountPriority(list, 5), 2);
    while (list) hdlDeinstall(&list, list);
    EXPECT_EQ(hdlCallUntil(list), 0);
}

// The procedure is handed its own record but not the list, so the head has to be reachable from
// here.
HandlerRec *gList;
int32_t removeSelf(intptr_t a1, intptr_t self) {
    gCalls.push_back(a1);
    hdlDeinstall(&gList, (HandlerRec *)self);
    return 0;
}

TEST(Handlers, ProcedureMayRemoveItsOwnRecord) {
    gList = nullptr;
    hdlInstallSelf(&gList, 1, (HandlerProc)removeSelf, 2);
    hdlInstallSelf(&gList, 2, (HandlerProc)removeSelf, 1);
    gCalls.clear();
    // Both records vanish during the walk, so it must not follow a link out of a record whose
    // procedure has already run.
    hdlCallAll(gList);
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{1, 2}));
    EXPECT_EQ(gList, nullptr);
}

int32_t answer(intptr_t a1, intptr_t) { return (int32_t)a1; }

TEST(Handlers, CallUntilStopsAtFirstNonZero) {
    HandlerRec *list = nullptr;
    hdlInstall(&list, 0, 0, (HandlerProc)answer, 3);
    hdlInstall(&list, 7, 0, (HandlerProc)answer, 2);
    hdlInstall(&list, 9, 0, (HandlerProc)answer, 1);
    // The answers in priority order are 0, 7 and 9; the walk returns 7 without asking the last
    // one.
    EXPECT_EQ(hdlCallUntil(list), 7);
    EXPECT_EQ(hdlGetArg(list, 1), 0);
    while (list) hdlDeinstall(&list, list);
}

HandlerList gBroadcast;
int32_t pendingLog(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    gCalls.push_back(a1);
    if (a1 == 2) {  // installs a record and tells the owner's count
        HandlerRec *r = hdlInstall(&gBroadcast.first, 99, 0, (HandlerProc)pendingLog, 100);
        // The new record goes to the front with priority 100. Clearing its flag keeps the
        // restarted walk from calling it, and raising changeCount tells the walk that the list has
        // changed.
        r->pending = 0;
        gBroadcast.changeCount++;
    }
    return a1 == 5 ? 0 : 1;
}

TEST(Handlers, PendingBroadcastRestartsAndSkipsCalledAndNewRecords) {
    gBroadcast = HandlerList{0, nullptr};
    for (intptr_t i = 1; i <= 3; ++i) {
        // Priorities 9, 8 and 7 make the walk follow the order of installation.
        hdlInstall(&gBroadcast.first, i, 0, (HandlerProc)pendingLog, (int32_t)(10 - i));
        gBroadcast.changeCount++;
    }
    for (HandlerRec *r = gBroadcast.first; r; r = r->next) r->pending = 1;
    gCalls.clear();
    // Record 2 changes the list, so the walk starts over at the front. Records 1 and 2 have lost
    // their flags by then, so just 3 is left to call, and 99 stays out of the log.
    EXPECT_EQ(hdlCallPending(&gBroadcast, 1, nullptr), 1);
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{1, 2, 3}));
    hdlInstall(&gBroadcast.first, 5, 0, (HandlerProc)pendingLog, 0);
    hdlInstall(&gBroadcast.first, 6, 0, (HandlerProc)pendingLog, -1);
    for (HandlerRec *r = gBroadcast.first; r; r = r->next) r->pending = 1;
    gCalls.clear();
    EXPECT_EQ(hdlCallPending(&gBroadcast, 1, nullptr), 0);
    EXPECT_EQ(gCalls.back(), 5) << "a refusal ends the broadcast";
    // Priority -1 puts record 6 behind 5, which refused, so it must still be pending.
    HandlerRec *last = gBroadcast.first;
    while (last->next) last = last->next;
    EXPECT_EQ(last->arg1, 6);
    EXPECT_EQ(last->pending, 1) << "records not reached keep their flag";
    while (gBroadcast.first) hdlDeinstall(&gBroadcast.first, gBroadcast.first);
}

}  // namespace
