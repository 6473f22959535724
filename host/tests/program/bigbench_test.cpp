// A measurement, not a check (disabled; run it with
// --gtest_also_run_disabled_tests --gtest_filter='BigBench.*'): the jobs of
// the large-table bench (bench/bigtable/jobs.h) in the Windows program,
// each timed until its windows are drawn and painted. QOB_BENCH_JOB names
// one job (a part of its title), QOB_BENCH_ROWS and QOB_BENCH_ROUNDS change
// the table and the rounds. The headless build's figures come from
// build/release/bin/bench_bigtable.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bench/bigtable/jobs.h"
#include "kit/qdbuffer.h"
#include "host/tests/program/program.h"

namespace {
// Descendants are enumerated whole by EnumChildWindows.
BOOL CALLBACK unpaintedChild(HWND w, LPARAM found) {
    if (IsWindowVisible(w) && GetUpdateRect(w, nullptr, FALSE)) *reinterpret_cast<bool *>(found) = true;
    return !*reinterpret_cast<bool *>(found);
}

BOOL CALLBACK unpainted(HWND w, LPARAM found) {
    unpaintedChild(w, found);
    if (!*reinterpret_cast<bool *>(found)) EnumChildWindows(w, unpaintedChild, found);
    return !*reinterpret_cast<bool *>(found);
}

bool windowsPending(void) {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), unpainted, LPARAM(&found));
    return found;
}
// The kit's alert is an untitled window of the program; Return is its
// default button.
void goAhead(void) {
    progAnswerWindow("", [](HWND w) {
        PostMessageA(w, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageA(w, WM_CHAR, '\r', 0x001C0001);
        PostMessageA(w, WM_KEYUP, VK_RETURN, 0xC01C0001);
    });
}
}  // namespace

TEST(BigBench, DISABLED_JobsOfAMillionRows) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    BigBenchHost host;
    host.pending = windowsPending;
    host.goAhead = goAhead;
    host.folder = progTempFolder("qob-bigbench");
    if (const char *j = std::getenv("QOB_BENCH_JOB")) host.only = j;
    if (const char *r = std::getenv("QOB_BENCH_ROWS")) host.rows = std::atoi(r);
    if (const char *n = std::getenv("QOB_BENCH_ROUNDS")) host.rounds = std::atoi(n);
    // QOB_BENCH_UNTOLD: drawing not told to Windows as it happens (what
    // the buffer alone costs).
    QDChangedProc told = std::getenv("QOB_BENCH_UNTOLD") ? QDSetChangedProc(nullptr) : nullptr;
    bigBenchPrint(bigBenchRun(host), "Windows");
    if (told) QDSetChangedProc(told);
}
