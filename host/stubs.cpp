// Toolbox routines the kit does not offer and the platforms' hook points:
// each answers the value that sends its caller down the "not available" path.
#include "host/services.h"

// Fixed answers that do no work, keep no state and ignore their arguments, so they can be called
// in any order. Routines with a numeric result return -1, the Boolean one 0 and the one returning
// a handle null.
int16_t hostStubSndPlay(void *, Handle, Boolean) { return -1; }
int16_t hostStubTruncText(int16_t, Ptr, int16_t *, int16_t) { return -1; }
// Leaves the caller's buffer untouched and reports nothing, so the caller cannot tell from this
// call that no data came.
void hostStubReadPartialResource(Handle, int32_t, void *, int32_t) {}
int16_t hostStubHMShowMenuBalloon(int16_t, int16_t, int32_t, int32_t, Point, RectPtr, Handle, int16_t, int16_t) {
    return -1;
}
void hostStubSetOutlinePreferred(Boolean) {}
// Answers 0 whatever was passed to the setter above, which stores nothing.
Boolean hostStubGetOutlinePreferred(void) { return 0; }
Handle hostStubGetWindowPic(void *) { return nullptr; }
int16_t hostStubOpenLaunchFile(void) { return -1; }
int16_t hostStubPrintLaunchFile(void) { return -1; }
void hostStubNoLaunchFiles(void) {}

// Each hook has its own function, so one can be given a real body without changing the others.
int16_t hostStubHookLauncher(void) { return -1; }
int16_t hostStubHookDistribution(void) { return -1; }
int16_t hostStubHookMultivariate(void) { return -1; }
int16_t hostStubHookCluster(void) { return -1; }
int16_t hostStubHookSurvival(void) { return -1; }
int16_t hostStubHookYbyX(void) { return -1; }
int16_t hostStubHookFitModelLaunch(void) { return -1; }
int16_t hostStubHookFitReports(void) { return -1; }
int16_t hostStubHookContrast(void) { return -1; }
int16_t hostStubHookInversePred(void) { return -1; }
int16_t hostStubHookCustomTest(void) { return -1; }
int16_t hostStubHookFitTools(void) { return -1; }
int16_t hostStubHookDOptimal(void) { return -1; }
int16_t hostStubHookSpinMenu(void) { return -1; }
int16_t hostStubHookSpinSetup(void) { return -1; }
int16_t hostStubHookReportIndex(void) { return -1; }
