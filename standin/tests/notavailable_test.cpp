// The shipping stand-ins as the program links them: menu commands whose
// code is not built yet show the one "not implemented" note and return,
// instead of doing nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/alerts.h"
#include "host/headless/headless.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/winobj.h"

namespace {

std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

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

TEST_F(NotAvailable, CommandsWithoutCodeSayso) {
    struct {
        int16_t menu, item;
        const char *what;
    } cases[] = {
        {1112, 15, "Tables menu"},
    };
    for (auto &c : cases) {
        int32_t before = alertLast()->count;
        TDAnswer("alert", 1);
        appMenuCommand(0, 0, c.menu, c.item);
        EXPECT_EQ(alertLast()->count, before + 1) << c.what;
        EXPECT_EQ(alertLast()->alertId, alertMessageId) << c.what;
        EXPECT_EQ(S(alertLast()->text[0]), "Feature Not Implemented Yet.") << c.what;
    }
}

}  // namespace
