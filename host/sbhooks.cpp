// The status bar's and toolbar's hooks into the shell, installed by its
// start-up: the text-style listeners that lay the frame out again, and the
// idle task that keeps the memory gauge current. A module of its own, so
// that only a program with the shell links the shell for it.
#include "host/hostglobals.h"

int16_t sbMemoryIdle(void);
void hostToolBarStyleChanged(int32_t, int32_t);
void hostStatusBarStyleChanged(int32_t, int32_t);

#if __has_include("shell/appstate.h") && __has_include("shell/prefs.h")
#include "shell/appstate.h"
#include "shell/prefs.h"

static HandlerRec *sbMemoryTask;

static int32_t sbMemoryIdleProc(intptr_t, intptr_t) { return sbMemoryIdle(); }
static int32_t hostToolBarStyleProc(intptr_t, intptr_t, const PrefStyleChange *) {
    hostToolBarStyleChanged(0, 0);
    return 0;
}
static int32_t hostStatusBarStyleProc(intptr_t, intptr_t, const PrefStyleChange *) {
    hostStatusBarStyleChanged(0, 0);
    return 0;
}

int16_t hostInstallToolBarHandler(void) {
    prefAddStyleListener(hostToolBarStyleProc, 0, 0);
    sbMemoryTask = appAddIdleHandler(0, 0, sbMemoryIdleProc);
    return 0;
}

int16_t hostInstallStatusBarHandler(void) {
    prefAddStyleListener(hostStatusBarStyleProc, 0, 0);
    return 0;
}

void hostRemoveMemoryTask(void) {
    if (sbMemoryTask) appRemoveIdleHandler(sbMemoryTask);
    sbMemoryTask = nullptr;
}
#else
// Without the shell there is no idle list or style listener to join.
int16_t hostInstallToolBarHandler(void) { return 0; }
int16_t hostInstallStatusBarHandler(void) { return 0; }
void hostRemoveMemoryTask(void) {}
#endif
