// The shell's tests link the Tables menu but not the design window: its
// entry says it is not there, as a command not built does.
#include "doe/window.h"
#include "foundation/alerts.h"

int32_t doeOpenWindow(void) {
    alertNotImplemented();
    return 1;
}
