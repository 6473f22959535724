// Shared by the UI tests: the headless driver installed, a screen, and a
// resource file compiled from text and opened for the test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/rtxt.h"
#include "kit/file.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/window.h"

// A 32 by 32 diamond for icon items.
#define UI_ICON_HEX                                                                                                    \
    "00000000 00018000 0003C000 0007E000 000FF000 001FF800 003FFC00 007FFE00 00FFFF00 01FFFF80 03FFFFC0 07FFFFE0 "     \
    "0FFFFFF0 1FFFFFF8 3FFFFFFC 7FFFFFFE 7FFFFFFE 3FFFFFFC 1FFFFFF8 0FFFFFF0 07FFFFE0 03FFFFC0 01FFFF80 00FFFF00 "     \
    "007FFE00 003FFC00 001FF800 000FF000 0007E000 0003C000 00018000 00000000"

class UiTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    int16_t resFile = -1;
    void SetUp() override {
        TDInstall();
        QDSetScreenSize(800, 600);
        InitWindows();
        static int n = 0;
        dir = std::filesystem::temp_directory_path() /
              ("kitui-" + std::to_string(++n) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        while (WindowPtr w = kitWindowList()) DisposeWindow(w);
        if (resFile > 0) CloseResFile(resFile);
        TDSetFailProc(nullptr);
        TDSetIdleLimit(200);
        TDReset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string &leaf) const { return (dir / leaf).string(); }
    // Compiles resource text into a file and makes it the current one.
    void openResources(const std::string &text) {
        RsrcFileImage img;
        std::string err;
        ASSERT_TRUE(rtxtCompile(text, "test", &img, &err)) << err;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(rsrcWriteFile(img, &bytes, &err)) << err;
        std::string p = path("test.rsr");
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        f.close();
        FSSpec spec;
        std::memset(&spec, 0, sizeof spec);
        ASSERT_EQ(ASI_PathToFSSpec(p.c_str(), &spec), noErr);
        resFile = FSpOpenResFile(&spec, 3);  // read and write: tests may add resources
        ASSERT_GT(resFile, 0) << ResError();
        UseResFile(resFile);
    }
    static std::string text(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }
};

struct PStr {
    unsigned char s[256];
    explicit PStr(const char *c) {
        size_t n = std::strlen(c);
        s[0] = uint8_t(n);
        std::memcpy(s + 1, c, n);
    }
    operator const unsigned char *() const { return s; }
};
