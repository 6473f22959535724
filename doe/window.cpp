// The design window's services that the engine and the generators call:
// the clock for the search's time limit and the design text windows.
#include "doe/search.h"
#include "doe/window.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/os.h"
#include "doe/designs.h"
#include "doe/factors.h"
#include "doe/families.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "foundation/dialogs.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "shell/help.h"
#include "shell/layers.h"
#include "shell/prefs.h"
#include "shell/services.h"
#include "shell/winobj.h"

UInt32 doeTickCount(void) { return TickCount(); }

Handle doeTextWindowOpen(ConstStr255Param title) { return logOpenTextWindow(title); }

void doeTextWindowLine(Handle window, ConstStr255Param line) {
    if (!window) return;
    logAppendPString(window, line);
    logAppendChar(window, 13);
}

void doeTextWindowDone(void) {}

// The design preferences: three flags, stored as 'DOEP' 1.
static uint8_t doePrefFlags[3] = {0, 0, 0};

// The modal preferences dialog 1138: 1 OK, 2 Cancel, 8 reset, 3 to 5 the
// flags' boxes. Cancel stores the unchanged flags again; reset removes them.
static void doePrefsDialog(void) {
    GrafPtr port;
    GetPort(&port);
    DialogPtr d = dlgGetNew(1138, nullptr, 0);
    if (!d) return;
    SetPort(d);
    for (int16_t i = 0; i < 3; i++) dlgSetValue(d, (int16_t)(3 + i), doePrefFlags[i]);
    ShowWindow(d);
    int16_t hit = 0;
    // A dialog that never ends is ended as if cancelled.
    for (int32_t hits = 0;; hits++) {
        if (hits >= 200) {
            hit = 2;
            break;
        }
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2 || hit == 8) break;
        if (hit >= 3 && hit <= 5) dlgToggleCheck(d, hit);
    }
    if (hit == 1)
        for (int16_t i = 0; i < 3; i++) doePrefFlags[i] = (uint8_t)(dlgGetValue(d, (int16_t)(3 + i)) != 0);
    DisposeDialog(d);
    if (hit != 8) {
        Handle h = NewHandle(3);
        if (h) {
            for (int32_t i = 0; i < 3; i++) (*h)[i] = (char)doePrefFlags[i];
            // Nothing takes the record while saving is off: free it here.
            if (prefSavingOff() || prefFileRef() == -1)
                DisposeHandle(h);
            else
                prefPutResource(kitFourCC("DOEP"), 1, h, doeString(1));
        }
    } else {
        prefPutResource(kitFourCC("DOEP"), 1, nullptr, PSTR(""));
        for (int32_t i = 0; i < 3; i++) doePrefFlags[i] = 0;
    }
    SetPort(port);
}

int32_t doePrefs(int32_t code) {
    if (code == -1) {
        Handle h = GetResource(kitFourCC("DOEP"), 1);
        if (h && GetHandleSize(h) >= 3)
            for (int32_t i = 0; i < 3; i++) doePrefFlags[i] = (uint8_t)((*h)[i] != 0);
        if (h) ReleaseResource(h);
        return 0;
    }
    if (code == 0) {
        doePrefsDialog();
        return 0;
    }
    if (code >= 1 && code <= 3) return doePrefFlags[code - 1];
    return 0;
}

// --- the design window: a modeless dialog of buttons, one at a time ---

static DialogPtr doeWindowRef = nullptr;

static void doeWindowActivate(WinObject *, EventRecord *) {}

static int32_t doeWindowClose(WindowPtr, int16_t) {
    doeWindowRef = nullptr;
    return 1;
}

void doeWindowItem(WinObject *o, EventRecord *e, int16_t ch) {
    if (!o || !o->window || !GetWRefCon(o->window)) return;
    int32_t item = ((WinDlgObject *)o)->itemHit;
    if (!e) {
        dlgEditCommand(o, (int16_t)item);
        return;
    }
    if (e->what == keyDown) {
        if (ch != 13 && ch != 3) return;
        item = 1;
    }
    switch (item) {
        case 1: helpOpenTopic(8630); break;
        case 9: helpOpenTopic(8600); break;
        case 3: doeFactorDialog(31, 0); break;
        case 5: doeSurfaceOpen(); break;
        case 6: doeMixedOpen(); break;
        case 7: doeMixtureOpen(); break;
        case 8: doeFullOpen(); break;
        case 4: doeScreeningOpen(); break;
        case 24: doePrefs(0); break;
        default: break;
    }
}

int32_t doeOpenWindow(void) {
    if (doeWindowRef) {
        palHideAll();
        SelectWindow(doeWindowRef);
        return 0;
    }
    int16_t id = hostScreenDepth() < 8 ? 2128 : 1128;
    WinDlgRecord *r = winDlgNew(id, 0, (int32_t)sizeof(WinDlgRecord), doeWindowItem, doeWindowActivate,
                                doeWindowClose, nullptr, nullptr);
    if (!r) return 1;
    WindowPtr d = r->object->window;
    dlgMoveDefaultOutline(d, 1, 2);
    doeWindowRef = d;
    ShowWindow(d);
    doeFactorsInit();
    doePrefs(-1);
    return 0;
}
