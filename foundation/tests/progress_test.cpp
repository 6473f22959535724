// The progress record: nothing shown for short tasks, Escape before the
// window, counting, the bar width, and the caller's variable after close.
#include <gtest/gtest.h>

#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/headless/headless.h"
#include "kit/testdriver.h"

namespace {

TEST(Progress, ShortTaskNeverShowsAndEscapeCancelsBeforeTheWindow)
{
    TDInstall();
    headlessClearKeys();
    ProgressRec *p = nullptr;
    progressOpen(&p, PSTR("Fitting"), 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string((const char *)p->title + 1, p->title[0]), "Fitting");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(progressUpdate(p, -1, nullptr), 0);
    EXPECT_EQ(p->dialog, nullptr);
    headlessQueueKey('A');
    EXPECT_EQ(progressUpdate(p, -1, nullptr), 0);
    headlessQueueKey(27);
    EXPECT_GT(progressUpdate(p, -1, nullptr), 0);
    EXPECT_EQ(progressUpdate(nullptr, 3, nullptr), 0);
    headlessQueueKey(27);
    EXPECT_GT(progressUpdate(nullptr, 3, nullptr), 0);
    progressClose(&p);
    EXPECT_EQ(p, nullptr);
    progressClose(&p);  // harmless
}

TEST(Progress, EveryStepCountsAndTitleResets)
{
    TDInstall();
    headlessClearKeys();
    ProgressRec *p = nullptr;
    progressOpen(&p, nullptr, 10000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title[0], 0);
    for (int i = 0; i < 10000; ++i)
        progressUpdate(p, -1, PSTR("rows"));
    EXPECT_EQ(p->count, 10000);
    progressUpdate(p, 42, nullptr);
    EXPECT_EQ(p->count, 42);
    progressSetTitle(p, PSTR("Phase 2"), 7);
    EXPECT_EQ(p->count, 0);
    EXPECT_EQ(p->total, 7);
    progressClose(&p);
}

TEST(Progress, BarWidth)
{
    EXPECT_EQ(progressDoneWidth(5, 100, 0), 0);   // a total of 0 draws an empty frame
    EXPECT_EQ(progressDoneWidth(5, 100, 10), 50);
    EXPECT_EQ(progressDoneWidth(1, 98, 3), 32);
    EXPECT_EQ(progressDoneWidth(30, 100, 10), 100);
    EXPECT_EQ(progressDoneWidth(-1, 100, 10), 0);
    EXPECT_EQ(progressDoneWidth(2000000000, 200, 2000000000), 200);  // no overflow
}

}  // namespace
