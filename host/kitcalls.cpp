// The host's few calls of the kit's Toolbox managers, in one place. A
// manager that the kit does not offer yet leaves its call inert.
#include "host/hostglobals.h"
#include "kit/event.h"

Boolean hostKitUpdatePending(void) {
    EventRecord e;
    return OSEventAvail(0x40, &e);
}

void hostKitSetGrayRgn(int16_t width, int16_t height) {
    if (hostGrayRgn) SetRectRg(hostGrayRgn, 0, 0, width, height);
}


#if __has_include("kit/menu.h")
#include "kit/menu.h"
void hostKitDrawMenuBar(void) { DrawMenuBa(); }
#else
void hostKitDrawMenuBar(void) {}
#endif

#if __has_include("kit/window.h")
#include "kit/window.h"
int16_t hostKitWindowKind(WindowPtr w) { return w ? GetWindowKind(w) : 0; }
void hostKitHiliteWindow(WindowPtr w, Boolean on) { HiliteWindow(w, on); }
#else
int16_t hostKitWindowKind(WindowPtr) { return 0; }
void hostKitHiliteWindow(WindowPtr, Boolean) {}
#endif

#if __has_include("kit/file.h")
#include "kit/file.h"
void hostKitCloseFile(int16_t refNum) { FSClose(refNum); }
#else
void hostKitCloseFile(int16_t) {}
#endif
