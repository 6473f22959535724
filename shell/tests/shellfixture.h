// The shell tests' common ground: a started shell on the headless backend
// with its own INI and preferences folder, and small readers of menus,
// titles and the stand-ins' call trace.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"

namespace shelltest {


inline std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

inline std::string itemText(int32_t entry, int16_t item) {
    Str255 t;
    GetItem(menuHandleAt(entry), item, t);
    return S(t);
}

inline bool enabled(int32_t entry, int16_t item) {
    MenuHandle m = menuHandleAt(entry);
    return m && ((*m)->enableFlags & (1 << item)) && ((*m)->enableFlags & 1);
}

inline std::string title(WinObject *o) {
    Str255 t;
    GetWTitle(o->window, t);
    return S(t);
}

// Index of the first occurrence of each name, in the order asked; -1 when
// missing or out of order.
inline bool inOrder(const std::vector<std::string> &trace, const std::vector<std::string> &names) {
    size_t at = 0;
    for (const std::string &n : names) {
        auto it = std::find(trace.begin() + (long)at, trace.end(), n);
        if (it == trace.end()) {
            ADD_FAILURE() << "missing or out of order: " << n;
            return false;
        }
        at = (size_t)(it - trace.begin()) + 1;
    }
    return true;
}

inline std::string tempDir(const char *leaf) {
    const char *t = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!t) t = std::getenv("TEMP");
    std::string d = std::string(t ? t : ".") + "\\" + leaf;
    (void)!std::system(("mkdir \"" + d + "\" 2>NUL").c_str());
#else
    std::string d = std::string(t ? t : "/tmp") + "/" + leaf;
    (void)!std::system(("mkdir -p '" + d + "'").c_str());
#endif
    return d;
}

struct ShellBase : ::testing::Test {
    std::string dir;
    void SetUp() override {
        TDInstall();
        InitResources();
        standinResetControls();
        standinTraceClear();
        dir = tempDir("qob-shell-test");
        std::string ini = dir + "/QOB.INI";
        std::remove(ini.c_str());
        headlessSetIniPath(ini.c_str());
        headlessIniWrite("Preferences", "PrefDir", dir.c_str());
        std::remove((dir + "/QOB Prefs").c_str());
        winResetUntitled();
        winCascadeReset();
        ASSERT_TRUE(appStartUp());
    }
    void TearDown() override {
        // Reports and text windows close through their own slots so that
        // no listener or owner variable outlives them.
        while (WinObject *o = appWindowList()) {
            if (winKindOf(o) == winKindReport) docClose(o, winCloseDiscard);
            else if (winKindOf(o) == winKindText) textWinClose(o, winCloseDiscard);
            else winDispose(o);
        }
        appDisposeTableList();
        prefCloseSounds();
        prefCloseFile();
        menuDisposeAll();
    }
};

}  // namespace shelltest
