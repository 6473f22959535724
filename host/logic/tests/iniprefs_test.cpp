/*
 * Checks the rules that keep window placement, palette positions, integers, clock settings and
 * recent files in a profile. A HostProfile made of three small functions sends the reads and
 * writes to the map gIni, under keys of the form "section/key". The Ini fixture empties the map
 * before each of its tests; within a test, later steps often build on values written earlier. The
 * shortening of recent paths works on plain buffers and uses no profile.
 */
#include "host/logic/iniprefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace iniprefstest {

// An in-memory profile with the Windows profile calls' defaults.
static std::map<std::string, std::string> gIni;
static std::string iniKey(const char *s, const char *k) { return std::string(s) + "/" + k; }
// A missing key gives def, but a stored text without leading digits gives 0. The full 32-bit value
// is returned, so narrowing to 16 bits is left to the rule that called.
static int32_t memGetInt(const char *s, const char *k, int32_t def) {
    auto it = gIni.find(iniKey(s, k));
    return it == gIni.end() ? def : int32_t(strtol(it->second.c_str(), nullptr, 10));
}
// Copies at most size - 1 bytes and terminates them, so size must be at least 1. A longer value is
// cut without notice; the returned length is that of the cut text.
static int32_t memGetString(const char *s, const char *k, const char *def, char *buf, int32_t size) {
    auto it = gIni.find(iniKey(s, k));
    std::string v = it == gIni.end() ? def : it->second;
    int32_t n = int32_t(v.size()) < size - 1 ? int32_t(v.size()) : size - 1;
    memcpy(buf, v.data(), size_t(n));
    buf[n] = 0;
    return n;
}
static void memPut(const char *s, const char *k, const char *v) { gIni[iniKey(s, k)] = v; }
static const HostProfile memProfile = {memGetInt, memGetString, memPut};

class Ini : public ::testing::Test {
  protected:
    void SetUp() override { gIni.clear(); }
};

TEST_F(Ini, MainWindowPlacement) {
    // These rectangles hold left, top, right and bottom, while the stored text and r hold left,
    // top, width and height. Mixing up the two forms would break the sums below.
    HostIniRect desk = {0, 0, 1024, 768};
    HostIniRect bottomBar = {0, 570, 1024, 768};
    struct Case {
        const char *text;
        const HostIniRect *taskbar;
        int32_t want[4];
    } D = {nullptr, nullptr, {iniDefaultPos, iniDefaultPos, iniDefaultPos, iniDefaultPos}};
    Case cases[] = {
        {"10,10,50,300", nullptr, {D.want[0], D.want[1], D.want[2], D.want[3]}},   // width not above 50
        {"-4,-4,800,600", nullptr, {D.want[0], D.want[1], D.want[2], D.want[3]}},  // a maximised frame's rect
        {"0,300,640,400", &bottomBar, {0, 170, 640, 400}},
        {"20,30,700,500", nullptr, {20, 30, 700, 500}},
        {"20,30,700", nullptr, {D.want[0], D.want[1], D.want[2], D.want[3]}},  // height missing counts as 0
        {"20,x30,700,500", nullptr, {20, 0, 700, 500}},                        // no digits read as 0
        {"0,100,640,700", &bottomBar, {0, 0, 640, 570}},                       // too tall to lift: capped at the bar
    };
    // With the bar's top at 570, "0,300,640,400" would end at 700. It is lifted by 130 to top 170
    // and keeps its height. The return value is 0 because no Zoomed key is stored.
    for (const Case &c : cases) {
        gIni["Preferences/MainWindow"] = c.text;
        int32_t r[4];
        EXPECT_EQ(iniRulesReadMainWindow(&memProfile, r, &desk, c.taskbar), 0);
        for (int i = 0; i < 4; i++) EXPECT_EQ(r[i], c.want[i]) << c.text << " field " << i;
    }
    HostIniRect rightBar = {900, 0, 1024, 768};
    int32_t r[4] = {600, 10, 400, 300};
    // The frame would end at 600 + 400 = 1000, behind the bar that starts at 900, so it moves left
    // by 100 and keeps its width.
    iniFitMainWindow(r, &desk, &rightBar);
    EXPECT_EQ(r[0], 500);
    HostIniRect leftBar = {0, 0, 100, 768};
    int32_t l[4] = {50, 10, 1000, 300};
    // The left edge moves from 50 to 100, clear of the bar. A width of 1000 would then pass the
    // desktop's right edge, so it shrinks to 1024 - 100 = 924.
    iniFitMainWindow(l, &desk, &leftBar);
    EXPECT_EQ(l[0], 100);
    EXPECT_EQ(l[2], 924);
}

TEST_F(Ini, MainWindowWriteAndZoomed) {
    iniRulesWriteMainWindow(&memProfile, false, 10, 20, 640, 480);
    EXPECT_EQ(gIni["Preferences/MainWindow"], "10,20,640,480");
    EXPECT_EQ(gIni["Preferences/Zoomed"], "0");
    // A zoomed write stores only the flag. If it also stored -4,-4, the reader would reject that
    // placement and the window's normal size would be lost.
    iniRulesWriteMainWindow(&memProfile, true, -4, -4, 1032, 776);
    EXPECT_EQ(gIni["Preferences/Zoomed"], "1");
    EXPECT_EQ(gIni["Preferences/MainWindow"], "10,20,640,480");  // left as it was
    HostIniRect desk = {0, 0, 1024, 768};
    int32_t r[4];
    // The zoomed flag is the return value; the rectangle still carries the normal placement from
    // the first write.
    EXPECT_EQ(iniRulesReadMainWindow(&memProfile, r, &desk, nullptr), 1);
    EXPECT_EQ(r[2], 640);
}

TEST_F(Ini, PalettePositions) {
    struct Case {
        const char *text;
        int16_t a, b, c;
    } cases[] = {
        {"1,20,30", 1, 20, 30}, {"5,6", 5, 6, 0},     {"5,,6", 0, 0, 0},   {"1,a,3", 0, 0, 0},
        {",1,2", 0, 0, 0},      {"1,2,3,4", 0, 0, 0}, {"-1,2,3", 0, 0, 0}, {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        gIni["Preferences/ColorsPalette"] = c.text;
        // Starting at 9 shows that the outputs are really written. A malformed text sets the three
        // to 0 together, while "5,6" is accepted and only its missing third number becomes 0.
        int16_t a = 9, b = 9, cc = 9;
        iniRulesReadPalettePos(&memProfile, 1, &a, &b, &cc);
        EXPECT_EQ(a, c.a) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
        EXPECT_EQ(cc, c.c) << c.text;
    }
    iniRulesWritePalettePos(&memProfile, 2, 1, 300, 40);
    EXPECT_EQ(gIni["Preferences/ToolsPalette"], "1,300,40");
    int16_t a, b, c;
    // The outputs are not initialised here, so the rule has to fill them even when the key is
    // missing.
    iniRulesReadPalettePos(&memProfile, 0, &a, &b, &c);  // missing key: the default
    EXPECT_EQ(a + b + c, 0);
}

TEST_F(Ini, IntegersAndClock) {
    EXPECT_EQ(iniRulesReadInt(&memProfile, "Pref2", 12), 12);
    iniRulesWriteInt(&memProfile, "Pref2", -5);
    EXPECT_EQ(gIni["Preferences/Pref2"], "-5");
    EXPECT_EQ(iniRulesReadInt(&memProfile, "Pref2", 12), -5);
    gIni["Preferences/Pref2"] = "70000";
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(iniRulesReadInt(&memProfile, "Pref2", 12), int16_t(70000 - 65536));
    int16_t show, secs, twelve;
    iniRulesReadClockPrefs(&memProfile, &show, &secs, &twelve);
    // No clock key is stored yet, so this sum comes from the defaults, 1 for each setting.
    EXPECT_EQ(show + secs + twelve, 3);
    iniRulesWriteClockPrefs(&memProfile, 1, 0, 7);
    EXPECT_EQ(gIni["Preferences/ClockShow"], "1");
    EXPECT_EQ(gIni["Preferences/ClockShowSeconds"], "0");
    EXPECT_EQ(gIni["Preferences/ClockUse12HrFormat"], "0");  // 7 writes "0"
    // 0x14 loses 0x10 and gains 0x8, while 0x4 stays: the result is 0xC.
    EXPECT_EQ(iniClockFlagsAfter(0x4 | 0x10, 1, 0, 1), 0x4u | 0x8u);
    EXPECT_EQ(iniClockFlagsAfter(0x8, 0, 1, 7), 0x10u | 0x8u);  // 7 leaves 0x8 alone
}

TEST_F(Ini, TextKeys) {
    char buf[256];
    // The return value tells whether a text was found. Without one the buffer is still set to an
    // empty string, so it can be read either way.
    EXPECT_EQ(iniRulesReadText(&memProfile, "Preferences", "PrefDir", buf), 0);
    EXPECT_STREQ(buf, "");
    gIni["RealTimeDataCapture/COMMSettings"] = "1,9600,0,8,0,0,0,0,";
    EXPECT_EQ(iniRulesReadText(&memProfile, "RealTimeDataCapture", "COMMSettings", buf), 1);
    EXPECT_STREQ(buf, "1,9600,0,8,0,0,0,0,");
}

TEST_F(Ini, RecentFiles) {
    char buf[iniRecentPathSize];
    EXPECT_EQ(iniRulesReadRecentFile(&memProfile, buf, 1), 0);
    const char *p[5] = {"C:\\a.qob", "C:\\b.qob", "C:\\c.qob", "C:\\d.qob", "C:\\e.qob"};
    // Each new path goes in at File1 and pushes the others down, so the first one remembered ends
    // up in File4.
    for (int i = 0; i < 4; i++) EXPECT_TRUE(iniRulesRememberRecentFile(&memProfile, p[i]));
    EXPECT_EQ(gIni["OpenedFiles/File1"], p[3]);
    EXPECT_EQ(gIni["OpenedFiles/File4"], p[0]);
    EXPECT_FALSE(iniRulesRememberRecentFile(&memProfile, p[3]));  // already first
    // The list was d, c, b, a and becomes b, d, c, a. Only the entries above the old place of b
    // move down, so File4 keeps its path.
    EXPECT_TRUE(iniRulesRememberRecentFile(&memProfile, p[1]));   // File3 moves up
    EXPECT_EQ(gIni["OpenedFiles/File1"], p[1]);
    EXPECT_EQ(gIni["OpenedFiles/File2"], p[3]);
    EXPECT_EQ(gIni["OpenedFiles/File3"], p[2]);
    EXPECT_EQ(gIni["OpenedFiles/File4"], p[0]);
    EXPECT_TRUE(iniRulesRememberRecentFile(&memProfile, p[4]));  // a fifth pushes File4 out
    EXPECT_EQ(gIni["OpenedFiles/File1"], p[4]);
    EXPECT_EQ(gIni["OpenedFiles/File4"], p[2]);
    // A gap ends the list: File3 is not searched.
    gIni.clear();
    gIni["OpenedFiles/File1"] = p[0];
    gIni["OpenedFiles/File3"] = p[2];
    // File2 is empty, so the search stops before it reaches File3. The path counts as new, goes in
    // first and moves File1 to File2.
    EXPECT_TRUE(iniRulesRememberRecentFile(&memProfile, p[2]));
    EXPECT_EQ(gIni["OpenedFiles/File1"], p[2]);
    EXPECT_EQ(gIni["OpenedFiles/File2"], p[0]);
    // Letter case counts.
    EXPECT_TRUE(iniRulesRememberRecentFile(&memProfile, "c:\\C.QOB"));
    // Paths are UTF-8: one of 130 letters u-umlaut (260 bytes) and more
    // comes back whole, not cut at 255 bytes.
    std::string deep = "C:\\";
    // Each letter takes two bytes, which brings the finished path to 3 + 260 + 12 = 275 bytes.
    for (int i = 0; i < 130; i++) deep += "\xC3\xBC";
    deep += "\\M\xC3\xBCller.qob";
    EXPECT_TRUE(iniRulesRememberRecentFile(&memProfile, deep.c_str()));
    ASSERT_EQ(iniRulesReadRecentFile(&memProfile, buf, 1), 1);
    EXPECT_EQ(std::string(buf), deep);
    // The spelling with other letter case was added as an entry of its own, and the long path has
    // since pushed it to second place.
    EXPECT_EQ(iniRulesReadRecentFile(&memProfile, buf, 2), 1);
    EXPECT_STREQ(buf, "c:\\C.QOB");
}

TEST(RecentPath, Shortening) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"C:\\Program Files\\Survey\\2024\\Spring\\results.qob", "C:\\Program Files\\...\\results.qob"},
        {"C:\\data\\a!b.qob", "C:\\data\\a_b.qob"},
        {"C:\\abcdefghijklmnopqrstuvw.qob", "C:\\abcdefghijklmnopqrstuvw.qob"},  // 30 characters
        {"C:\\abcdefghijklmnopqrstuvwx.qob", "C:\\abcdefghijklmnopqr....qob"},   // 31: first 21, ..., last 4
    };
    // A long path keeps its first folder and its file name, with "..." for the folders between.
    // Without a folder to drop, the name itself is cut: 21 + 3 + 4 = 28 characters. An exclamation
    // mark becomes an underscore even in a short path.
    for (const Case &c : cases) {
        char buf[256];
        strcpy(buf, c.in);
        hostShortenRecentPath(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    char s[256] = "abc";
    // The text moves up one byte to make room for its length in byte 0, so the buffer must be
    // writable and s is no C string afterwards.
    hostCStrToPStr(s);
    EXPECT_EQ(s[0], 3);
    EXPECT_EQ(memcmp(s + 1, "abc", 3), 0);
}

}  // namespace iniprefstest
