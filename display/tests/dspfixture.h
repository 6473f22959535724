// The display tests' common ground: a started shell (classes, palette,
// text styles), an offscreen port to lay out and draw in, fixed-size leaves,
// and the clipboard text a tree writes.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include <cstdlib>
#ifdef _WIN32
#include <process.h>
#define QOB_TEST_PID _getpid
#else
#include <unistd.h>
#define QOB_TEST_PID getpid
#endif
#include <vector>

#include "display/services.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/sane.h"
#include "host/headless/headless.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/testdriver.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"

namespace dsptest {

// A folder of this process's own: test programs run side by side, and one
// INI or preferences file shared between them is rewritten under another.
inline std::string tempDir(const char *leaf) {
    const char *t = std::getenv("TMPDIR");
    std::string own = std::string(leaf) + "-" + std::to_string((long)QOB_TEST_PID());
#ifdef _WIN32
    if (!t) t = std::getenv("TEMP");
    std::string d = std::string(t ? t : ".") + "\\" + own;
    (void)!std::system(("mkdir \"" + d + "\" 2>NUL").c_str());
#else
    std::string d = std::string(t ? t : "/tmp") + "/" + own;
    (void)!std::system(("mkdir -p '" + d + "'").c_str());
#endif
    return d;
}

inline std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

// A BUTTONLEAF of a given size: a leaf whose extent the test chooses.
inline DspNode *box(int16_t h, int16_t w) { return dspNewButtonLeaf(Point{h, w}, 0, 0, nullptr, nullptr); }

// The display tree on a kit with the program's resources, the text-style
// preferences and the journal's window class.
struct DspTest : ::testing::Test {
    GWorldPtr gw = nullptr;
    GrafPtr save = nullptr;
    void SetUp() override {
        TDInstall();
        InitResources();
        std::string dir = tempDir("qob-display-test");
        std::string ini = dir + "/QOB.INI";
        std::remove(ini.c_str());
        headlessSetIniPath(ini.c_str());
        headlessIniWrite("Preferences", "PrefDir", dir.c_str());
        MEMInit();
        prefLoadTextStyles();
        if (!winClassOfKind(winKindJournal)) winRegisterJournal();
        ASSERT_TRUE(dspInitClasses());
        GetPort(&save);
        Rect r{0, 0, 400, 600};
        ASSERT_EQ(NewGWorld(&gw, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(gw, nullptr);
        clrInitPalette();
        dspRefreshTextMetrics();
        dspSetLayoutLimit(Point{0, 0});
        dspSetDrawMode(dspModeScreen);
        dspSetTool(dspToolPointer);
        clrSetWhiteBack();
    }
    void TearDown() override {
        SetPort(save);
        DisposeGWorld(gw);
        clrFreePalette();
        while (WinObject *o = appWindowList()) winDispose(o);
        prefCloseFile();
    }
    GrafPtr port() const { return reinterpret_cast<GrafPtr>(gw); }
    uint32_t at(int x, int y) const {
        QDBuffer b;
        if (!QDGetPortBuffer(port(), &b)) return 0xDEAD;
        return reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(b.pixels) +
                                                  size_t(y - b.bounds.top) * b.rowBytes)[x - b.bounds.left] &
               0xFFFFFF;
    }
    // Rows of '#' (ink) and '.' (white) for the rectangle.
    std::string ascii(int l, int t, int r, int b) const {
        std::string s;
        for (int y = t; y < b; y++) {
            for (int x = l; x < r; x++) s += at(x, y) == 0xFFFFFF ? '.' : '#';
            s += '\n';
        }
        return s;
    }
    void clear() {
        Rect r{0, 0, 400, 600};
        EraseRect(&r);
    }
};

// What a tree writes as clipboard text, line by line as the report copy
// does, with the results of each writeText call.
inline std::string copyText(DspNode *root, std::vector<int32_t> *results = nullptr, RgnHandle region = nullptr) {
    jrnSetOutput(jrnToText);
    jrnBeginOutput(0);
    for (int32_t line = 1; line < 10000; line++) {
        int32_t r = dspWriteText(root, line, region);
        if (results) results->push_back(r);
        jrnNewLine();
        if (r >= 0) break;
    }
    Handle h = jrnTextHandle();
    std::string s = h ? std::string(*h, size_t(GetHandleSize(h))) : std::string();
    jrnEndOutput();
    return s;
}

inline std::vector<std::string> rowsOf(const char *const *r, int n) { return std::vector<std::string>(r, r + n); }

}  // namespace dsptest
