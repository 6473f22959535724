// The doubles' record of calls and the answers tests set.
#include <cstring>

#include "shell/tests/doubles/doubles.h"

// Holds the single trace and the single set of controls that the doubles share; clearing one does
// not reset the other.
static std::vector<std::string> gTrace;
static StandinControls gControls;

std::vector<std::string> &standinTrace(void) { return gTrace; }
void standinTraceClear(void) { gTrace.clear(); }
void standinTraceAdd(const char *name) { gTrace.push_back(name); }

StandinControls *standinControls(void) { return &gControls; }

void standinResetControls(void) {
    // Clearing the bytes also drops any onModuleInit hook, and requires StandinControls to stay
    // plain data.
    std::memset(&gControls, 0, sizeof gControls);
    gControls.screenDepth = 32;
    gControls.clientWidth = 800;
    gControls.clientHeight = 600;
    gControls.frameWidth = 4;
    gControls.frameHeight = 4;
    gControls.captionHeight = 18;
    gControls.captionButtonWidth = 18;
    // Table windows close by default, and lastCloseMode stays -1 until svdClose runs.
    gControls.tableCloseAnswer = 1;
    gControls.lastCloseMode = -1;
}

namespace {
struct StandinInit {
    StandinInit() { standinResetControls(); }
} gInit;
}  // namespace
