/*
 * Sets up and tears down a headless session for window tests, builds small tables and plays queued
 * steps into modal dialogs. A session must be started before windows are opened, and ending it
 * closes those still listed. The steps and their index are shared between the test, which fills
 * the list after wtStepsBegin, and the hook, which consumes it.
 */
#include "table/tests/support/wintest.h"

#include <cstdio>
#include <cstdlib>

#include "display/color.h"
#include "foundation/memblock.h"
#include "host/headless/headless.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/smdedit.h"

std::string wtTempDir(const char *name) {
    const char *t = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!t) t = std::getenv("TEMP");
    std::string d = std::string(t ? t : ".") + "\\" + name;
    (void)!std::system(("mkdir \"" + d + "\" 2>NUL").c_str());
#else
    std::string d = std::string(t ? t : "/tmp") + "/" + name;
    (void)!std::system(("mkdir -p '" + d + "'").c_str());
#endif
    return d;
}

void wtStartSession(const std::string &dir) {
    TDInstall();
    MEMInit();
    InitResources();
    int16_t res = OpenResFile(PSTR("QOB.RSR"));
    ASSERT_GE(res, 0) << ResError();
    std::string ini = dir + "/QOB.INI";
    // The old settings go first, and the folder is written before the text styles load, so an
    // earlier run has no say in where preferences are kept.
    std::remove(ini.c_str());
    headlessSetIniPath(ini.c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    prefLoadTextStyles();
    // The preferences file leaves itself current.
    UseResFile(res);
    clrInitPalette();
    ASSERT_TRUE(winRegisterClasses());
    UseResFile(res);
}

void wtEndSession(void) {
    // The head of the list is read afresh on each pass. A window that refuses to close and is
    // still at the head is disposed of by force, or the loop would meet it again forever.
    while (WinObject *o = appWindowList())
        if (o->cls->winCloseProc(o, winCloseDiscard) <= 0 && appWindowList() == o) winDispose(o);
    clrFreePalette();
    prefCloseFile();
}

SmdTable *wtTable(const char *name, int32_t rows, std::initializer_list<WtColumn> columns) {
    SmdTable *t = smdNew(0, rows);
    smdSetName(t, P(name));
    for (const WtColumn &c : columns) smdAddVar(t, smdVarNew(t, P(c.name), c.cellWidth, c.type, c.model, c.format), -1);
    if (rows) smdAppendRows(t, rows);
    return t;
}

std::vector<std::function<void(DialogPtr)>> gSteps;
size_t gStep;

// The index advances before the step runs, so a dialog opened from inside step 0 is given step 1.
static void stepHook(const char *kind) {
    if (std::strcmp(kind, "popup") == 0 || gStep >= gSteps.size()) return;
    WindowPtr f = FrontWindow();
    if (f && kitIsDialog(f)) gSteps[gStep++](f);
}

void wtStepsBegin(void) {
    gSteps.clear();
    gStep = 0;
    TDSetModalHook(stepHook);
}

void clickItem(DialogPtr d, int16_t item, uint16_t mods) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    TDClickInWindow(d, int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), mods);
}
