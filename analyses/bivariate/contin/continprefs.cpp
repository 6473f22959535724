// The contingency preferences: which parts of a new contingency report
// show and which cell lines its crosstab starts with, stored in the
// preferences file, and their dialog.
#include <cstring>

#include "analyses/bivariate/contin/contin.h"
#include "analyses/bivariate/services.h"
#include "foundation/dialogs.h"
#include "kit/dialog.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "shell/prefs.h"

enum : int16_t { prefsDialogId = 204 };

// Byte 0 the load marker; 1 the report menu's count and items 1 to 5; 7 the
// cell-line menu's count and lines 1 to 7.
uint8_t continPrefsDefault[continPrefsSize] = {0, 5, 1, 1, 1, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0};
uint8_t continPrefsWorking[continPrefsSize] = {0, 5, 1, 1, 1, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0};

void continPrefsLoad(void) {
    prefLoadPlatform(continPrefsWorking, continPrefsDefault, continPrefsSize, continPrefsId);
    // The counts become menu lengths: never trust the file's.
    continPrefsWorking[1] = continPrefsDefault[1];
    continPrefsWorking[7] = continPrefsDefault[7];
}

// Box 4 + i: report menu items 1 to 4 (bytes 2 to 5); boxes 8 to 14 the cell lines (bytes 8 to 14).
static int32_t boxByte(int32_t box) { return box <= 7 ? box - 2 : box; }

static void setBoxes(DialogPtr d, const uint8_t *prefs) {
    for (int16_t box = 4; box <= 14; box++) dlgSetValue(d, box, prefs[boxByte(box)] & 1);
}

static void store(void) {
    bool changed = false;
    for (int32_t b = 2; b < continPrefsSize; b++)
        if (b != 6 && b != 7 && continPrefsWorking[b] != continPrefsDefault[b]) changed = true;
    ResType type = kitFourCC("QOBA");
    if (!changed) {
        prefPutResource(type, continPrefsId, nullptr, PSTR(""));
        continPrefsDefault[0] = 0;
        return;
    }
    continPrefsDefault[0] = 1;
    Handle h = NewHandle(continPrefsSize);
    if (!h) return;
    std::memcpy(*h, continPrefsWorking, continPrefsSize);
    h[0][0] = 0;
    prefPutResource(type, continPrefsId, h, PSTR("Fit Nom-by-Nom"));
}

int32_t continPrefsDialog(void) {
    continPrefsLoad();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(prefsDialogId, nullptr, 15);
    if (!d) return 0;
    setBoxes(d, continPrefsWorking);
    ShowWindow(d);
    InitCursor();
    int16_t hit = 0;
    for (int32_t n = 0; n < 200; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2) break;
        if (hit >= 4 && hit <= 14) dlgToggleCheck(d, hit);
        else if (hit == 3) setBoxes(d, continPrefsDefault);
    }
    if (hit != 2) {
        for (int16_t box = 4; box <= 14; box++) {
            uint8_t &b = continPrefsWorking[boxByte(box)];
            b = uint8_t((b & ~1) | (dlgGetValue(d, box) ? 1 : 0));
        }
        continPrefsWorking[0] = 0;
        DisposeDialog(d);
        store();
    } else {
        DisposeDialog(d);
    }
    SetPort(saved);
    return 0;
}
