// The headless host's services: status text limits, Escape polling, the
// free-memory gauge levels, the INI file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/headless/headless.h"
#include "host/services.h"
#include "kit/memory.h"

namespace {

// The tests drive the host through its ordinary calls and read the outcome back through the
// headless accessors. That state is shared by the whole process, so tests that depend on the keys
// or flags clear them first. The alert and box counters are not cleared by headlessResetFlags, so
// they are compared with a value read beforehand.
TEST(HeadlessHost, StatusTextShowsAtMost79Characters) {
    unsigned char s[256];
    s[0] = 200;
    for (int i = 1; i <= 200; ++i) s[i] = (unsigned char)('a' + i % 26);
    sbSetText(s);
    EXPECT_EQ(std::string(headlessStatusText()), std::string((const char *)s + 1, 79));
    sbPrintf("Printing page %d", 3);
    EXPECT_STREQ(headlessStatusText(), "Printing page 3");
    sbSetCTextWait("Ready", 0);
    EXPECT_STREQ(headlessStatusText(), "Ready");
}

TEST(HeadlessHost, EscapePollingConsumesOneKeyEachCall) {
    headlessClearKeys();
    EXPECT_EQ(hostEscPressed(), 0);
    headlessQueueKey('A');
    headlessQueueKey(27);
    EXPECT_EQ(hostEscPressed(), 0) << "another key is consumed and is not Escape";
    EXPECT_EQ(headlessQueuedKeys(), 1);
    EXPECT_EQ(hostEscPressed(), 1);
    EXPECT_EQ(hostEscPressed(), 0);
}

TEST(HeadlessHost, FreeMemoryLevelsAndTheLowMemoryAlertOnce) {
    headlessResetFlags();
    // Limits are set relative to the memory already in use, so that FreeMem yields the chosen
    // amount whatever ran earlier.
    int32_t used = ASI_ZoneInUse();
    int32_t alerts = headlessLowMemoryAlerts();
    ASI_SetZoneLimit(used + 131072);
    EXPECT_EQ(sbCheckFreeMemory(), 0);
    EXPECT_EQ(hostMemoryLevel, 1) << "exactly 131072 bytes free is level 1";
    // The reset put the remembered figure at 0, so 128K counts as a change and the flag is
    // updated.
    EXPECT_TRUE(hostTestSysFlags(hostFlagLowMemory));
    // 32768 is not above the lower threshold, so this exact amount already gives level 2.
    ASI_SetZoneLimit(used + 32768);
    EXPECT_EQ(sbCheckFreeMemory(), 1);
    EXPECT_EQ(hostMemoryLevel, 2);
    EXPECT_EQ(sbCheckFreeMemory(), 1);
    EXPECT_EQ(headlessLowMemoryAlerts(), alerts + 1) << "shown once while the level stays at 2";
    ASI_SetZoneLimit(0);
    EXPECT_EQ(sbCheckFreeMemory(), 0);
    EXPECT_EQ(hostMemoryLevel, 0);
    headlessResetFlags();
}

TEST(HeadlessHost, IniValuesLiveInTheFile) {
    const char *path = "headless_test.ini";
    // A file left by an earlier run would hide the default tested below.
    remove(path);
    headlessSetIniPath(path);
    EXPECT_TRUE(iniUseWin95Dialogs()) << "default 1";
    EXPECT_TRUE(headlessIniWrite("Preferences", "UseWin95Dialogs", "0"));
    EXPECT_FALSE(iniUseWin95Dialogs());
    char v[16];
    EXPECT_TRUE(headlessIniRead("Preferences", "UseWin95Dialogs", v, sizeof v));
    EXPECT_STREQ(v, "0");
    // The file holds only the Preferences section, so the lookup fails at the section.
    EXPECT_FALSE(headlessIniRead("Fonts", "Text", v, sizeof v));
    remove(path);
    headlessSetIniPath("QOB.INI");
}

TEST(HeadlessHost, FlagsAndBoxes) {
    headlessResetFlags();
    EXPECT_FALSE(hostUseMacButtonOrder());
    hostSetSysFlags(hostFlagMacButtonOrder | hostFlagFullWin32);
    EXPECT_TRUE(hostUseMacButtonOrder());
    EXPECT_TRUE(hostHasFullWin32());
    EXPECT_FALSE(hostIsWin32s());
    int32_t n = headlessBoxCount();
    hostErrorBox("Unable to allocate sufficient memory!");
    EXPECT_EQ(headlessBoxCount(), n + 1);
    EXPECT_STREQ(headlessLastBoxText(), "Unable to allocate sufficient memory!");
    int16_t l = 0, t = 0, r = 200, b = 100;
    hostCenterRect(0, &l, &t, &r, &b);
    EXPECT_EQ(r - l, 200);
    EXPECT_EQ(b - t, 100);
    // (1024 - 200) / 2 = 412.
    EXPECT_EQ(l, 412);
    headlessResetFlags();
}

}  // namespace
