// Start-up under other Gestalt answers than the kit's: a system below the
// version the program needs, and an Alias Manager for the help-link file.
// Every call of Gestalt reaches this program's answers instead of the
// kit's: the link wraps the kit's symbol (_Z7GestaltjPi, Gestalt(OSType,
// int32_t *)).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "host/headless/headless.h"
#include "kit/file.h"
#include "kit/os.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/help.h"
#include "shell/prefs.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"

static int32_t gSysv = 0x0710, gAlis = 0;

extern "C" OSErr __wrap__Z7GestaltjPi(OSType selector, int32_t *response) {
    struct {
        const char *s;
        int32_t v;
    } answers[] = {
        {"sysv", gSysv}, {"scri", 0x0600}, {"qd  ", 0x0230}, {"fold", 1},     {"fs  ", 2}, {"font", 1},
        {"evnt", 0},     {"rsrc", 0},      {"help", 0},      {"alis", gAlis}, {"dbac", 0},
    };
    for (auto &a : answers) {
        if (selector == kitFourCC(*(const char(*)[5])a.s)) {
            *response = a.v;
            return noErr;
        }
    }
    return gestaltUndefSelectorErr;
}

namespace {

std::string tempDir(const char *leaf) {
    const char *t = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!t) t = std::getenv("TEMP");
    std::string d = std::string(t ? t : ".") + "\\" + leaf;
    std::string cmd = "mkdir \"" + d + "\" 2>NUL";
#else
    std::string d = std::string(t ? t : "/tmp") + "/" + leaf;
    std::string cmd = "mkdir -p '" + d + "'";
#endif
    (void)!std::system(cmd.c_str());
    return d;
}

std::string join(const std::string &dir, const char *name) {
#ifdef _WIN32
    return dir + "\\" + name;
#else
    return dir + "/" + name;
#endif
}

struct Gestalts : ::testing::Test {
    void SetUp() override {
        TDInstall();
        InitResources();
        standinTraceClear();
        standinResetControls();
        gSysv = 0x0710;
        gAlis = 0;
    }
    void TearDown() override {
        prefCloseSounds();
        prefCloseFile();
    }
};

TEST_F(Gestalts, OldSystemGetsTheStopAlertAndNoStart) {
    gSysv = 0x0400;
    int32_t before = alertLast()->count;
    TDAnswer("alert", 1);
    EXPECT_FALSE(appStartUp());
    EXPECT_EQ(alertLast()->count, before + 1);
    EXPECT_EQ(alertLast()->alertId, 609);
    EXPECT_EQ(alertLast()->form, 2);
    EXPECT_EQ(prefOpenRef(), -1);
    for (const std::string &s : standinTrace()) EXPECT_NE(s, "hostInstallStatusBarHandler");
}

TEST_F(Gestalts, TheRequiredVersionStarts) {
    gSysv = 0x0410;
    EXPECT_TRUE(appStartUp());
}

// The help-link file's alias in the user's preferences file is followed only
// to a file of that name; an alias to any other file is dropped.
TEST_F(Gestalts, HelpAliasOpensOnlyTheHelpLinkFile) {
    gAlis = 1;
    std::string dir = tempDir("qob-shell-alias");
    for (const char *leftover : {"QOB Prefs", "OTHER.RSR", "QOBHELP.RSR"})  // from an earlier run
        std::remove(join(dir, leftover).c_str());
    std::string ini = join(dir, "QOB.INI");
    std::remove(ini.c_str());
    headlessSetIniPath(ini.c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    ASSERT_TRUE(appStartUp());
    ASSERT_NE(prefFileRef(), -1);

    FSSpec other, help;
    ASSERT_EQ(ASI_PathToFSSpec(join(dir, "OTHER.RSR").c_str(), &other), fnfErr);
    FSpCreateResFile(&other, kitFourCC("RSED"), kitFourCC("rsrc"), 0);
    ASSERT_EQ(ASI_PathToFSSpec(join(dir, "QOBHELP.RSR").c_str(), &help), fnfErr);
    FSpCreateResFile(&help, kitFourCC("RSED"), kitFourCC("rsrc"), 0);

    AliasHandle a = nullptr;
    ASSERT_EQ(NewAlias(nullptr, &other, &a), noErr);
    prefPutAlias(a, 129, PSTR("QOBHELP.RSR"));
    helpCloseFile();
    winRegisterHelp();
    EXPECT_EQ(helpFileRef(), -1);
    EXPECT_EQ(prefGetAlias(129), nullptr);

    ASSERT_EQ(NewAlias(nullptr, &help, &a), noErr);
    prefPutAlias(a, 129, PSTR("QOBHELP.RSR"));
    winRegisterHelp();
    EXPECT_NE(helpFileRef(), -1);
    helpCloseFile();
    headlessIniWrite("Preferences", "PrefDir", "");
}

}  // namespace
