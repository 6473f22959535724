// The one-way option record: which analysis and display items a new pair
// starts with, kept as a current copy seeded from built-in defaults and the
// preferences file, and the dialog that edits and stores it.
#include <cstring>

#include "analyses/bivariate/oneway/oneway.h"
#include "analyses/bivariate/services.h"
#include "foundation/dialogs.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/dialog.h"
#include "kit/memory.h"
#include "shell/prefs.h"

uint8_t onewayPrefsDefault[onewayPrefsSize] = {0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0,
                                               11, 1, 0, 0, 0, 0, 0, 10, 0, 1, 0, 4};
uint8_t onewayPrefsWorking[onewayPrefsSize];

void onewayLoadPrefs(void) {
    prefLoadPlatform(onewayPrefsWorking, onewayPrefsDefault, onewayPrefsSize, onewayPrefsId);
    if (onewayPrefsWorking[1] == 0 && onewayPrefsWorking[16] == 0)
        std::memcpy(onewayPrefsWorking, onewayPrefsDefault, onewayPrefsSize);
    // The count bytes are menu lengths: a stored record never changes them.
    onewayPrefsWorking[1] = onewayPrefsDefault[1];
    onewayPrefsWorking[16] = onewayPrefsDefault[16];
}

// Check box item (4 to 22) to its record byte.
static int32_t boxByte(int16_t item) {
    if (item <= 14) return item - 2;   // analysis items 1 to 11: bytes 2 to 12
    if (item <= 20) return item + 2;   // display items 1 to 6: bytes 17 to 22
    return item == 21 ? 24 : 25;       // display items 8 and 9
}

static void setBoxes(DialogPtr d, const uint8_t *rec) {
    for (int16_t item = 4; item <= 22; item++) dlgSetValue(d, item, rec[boxByte(item)] & 1);
}

static void store(void) {
    bool differs = false;
    for (int32_t b = 1; b < onewayPrefsSize; b++)
        if (onewayPrefsWorking[b] != onewayPrefsDefault[b]) differs = true;
    ResType type = kitFourCC("QOBA");
    if (!differs) {
        prefPutResource(type, onewayPrefsId, nullptr, PSTR(""));
        onewayPrefsDefault[0] = 0;
        return;
    }
    onewayPrefsDefault[0] = 1;
    Handle h = NewHandle(onewayPrefsSize);
    if (!h) return;
    std::memcpy(*h, onewayPrefsWorking, onewayPrefsSize);
    (*h)[0] = 0;
    prefPutResource(type, onewayPrefsId, h, PSTR("Fit Contin-by-Nom"));
}

int32_t onewayPrefsDialog(void) {
    onewayLoadPrefs();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(onewayPrefsId, nullptr, 23);
    if (!d) return 0;
    setBoxes(d, onewayPrefsWorking);
    ShowWindow(d);
    utilArrowCursor();
    int16_t hit = 2;
    for (int32_t n = 0; n < 200; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2) break;
        if (hit >= 4 && hit <= 22) dlgToggleCheck(d, hit);
        else if (hit == 3) setBoxes(d, onewayPrefsDefault);
        hit = 2;
    }
    if (hit == 1) {
        for (int16_t item = 4; item <= 22; item++) {
            uint8_t &b = onewayPrefsWorking[boxByte(item)];
            b = uint8_t((b & ~1) | (dlgGetValue(d, item) ? 1 : 0));
        }
        onewayPrefsWorking[0] = 0;
        store();
    }
    DisposeDialog(d);
    SetPort(saved);
    return 0;
}
