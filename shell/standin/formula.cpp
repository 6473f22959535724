// Stand-in for the formula engine's start-up: it registers the formula
// editor's window class (kind 4) with no slots.
#include "shell/standin/standin.h"
#include "shell/winobj.h"

Boolean exprInit(void) {
    standinTraceAdd("exprInit");
    WinSlots s = {};
    return winNewClass(winKindFormula, &s) != nullptr;
}
