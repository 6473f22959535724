// The shipping stand-ins as the program links them: menu commands whose
// code is not built yet show the one "not implemented" note and return,
// instead of doing nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "doe/window.h"
#include "foundation/alerts.h"
#include "kit/event.h"
#include "kit/window.h"
#include "host/headless/headless.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/winobj.h"

namespace {

[[maybe_unused]] std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

struct NotAvailable : ::testing::Test {
    void SetUp() override {
        TDInstall();
        InitResources();
        const char *t = std::getenv("TMPDIR");
#ifdef _WIN32
        if (!t) t = std::getenv("TEMP");
#endif
        std::string dir = std::string(t ? t : "/tmp");
        std::string ini = dir + "/qob-standin-test.ini";
        std::remove(ini.c_str());
        headlessSetIniPath(ini.c_str());
        headlessIniWrite("Preferences", "PrefDir", dir.c_str());
        ASSERT_TRUE(appStartUp());
    }
    void TearDown() override {
        EXPECT_EQ(TDPendingAnswers(), 0);
        while (WinObject *o = appWindowList()) winDispose(o);
        prefCloseFile();
        menuDisposeAll();
    }
};

TEST_F(NotAvailable, DesignsWithoutCodeSayso) {
    // Tables > Design Experiment opens one design window; every button has
    // its dialog now: the screening button opens one, with no alert.
    appMenuCommand(0, 0, 1112, 15);
    WindowPtr w = FrontWindow();
    ASSERT_NE(w, nullptr);
    appMenuCommand(0, 0, 1112, 15);
    EXPECT_EQ(FrontWindow(), w);
    WinObject *o = winObjectOf(w);
    ASSERT_NE(o, nullptr);
    EventRecord e = {};
    e.what = mouseDown;
    int32_t before = alertLast()->count;
    ((WinDlgObject *)o)->itemHit = 4;
    doeWindowItem(o, &e, 0);
    EXPECT_EQ(alertLast()->count, before);
    EXPECT_NE(FrontWindow(), w);
}

}  // namespace
