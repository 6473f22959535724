// Where a dialog is made: apart from the rest of the dialog code, so the
// progress window can place itself without pulling that in.
#include <cstring>

#include "foundation/dialogs.h"
#include "host/services.h"
#include "kit/memory.h"
#include "kit/resource.h"

// DLOG: rect (8), procID (2), visible (1), ...
bool dlgCenterResource(int16_t id) {
    Handle res = GetResource(kitFourCC("DLOG"), id);
    if (!res || !*res || GetHandleSize(res) < 12) return false;
    Rect r;
    int16_t proc;
    std::memcpy(&r, *res, 8);
    std::memcpy(&proc, *res + 8, 2);
    hostCenterRect(proc, &r.left, &r.top, &r.right, &r.bottom);
    std::memcpy(*res, &r, 8);
    return true;
}
