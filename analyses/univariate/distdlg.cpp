// The Distribution platform's dialogs: the hypothesised mean of the test of
// the mean, the specification limits of the capability analysis, and the
// platform's preferences (which options a new report starts with).
#include <cstring>

#include "analyses/univariate/dist.h"
#include "foundation/dialogs.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "shell/prefs.h"

enum : int16_t { testMeanDialogId = 17332, capabilityDialogId = 17331, prefsDialogId = 201 };

// Runs the modal loop until OK (1) or Cancel (2); other hits go to onHit.
template <typename F>
static int16_t runModal(DialogPtr d, int32_t maxHits, F onHit) {
    int16_t hit = 0;
    for (int32_t n = 0; n < maxHits; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2) return hit;
        onHit(hit);
    }
    return 2;
}

Boolean distTestMeanDialog(double *values) {
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(testMeanDialogId, nullptr, 5);
    if (!d) return 1;
    SelectDialogItemText(d, 3, 0, 32767);
    ShowWindow(d);
    int16_t hit = runModal(d, 1000, [&](int16_t item) {
        if (item == 6) dlgToggleCheck(d, 6);
    });
    dlgGetNumber(d, 3, &values[0]);
    dlgGetNumber(d, 4, &values[1]);
    values[2] = dlgGetValue(d, 6) ? 1 : 0;
    DisposeDialog(d);
    SetPort(saved);
    return hit != 1;
}

// The limits and target last given, kept until the program ends.
static double gLastLimits[3];

Boolean distCapabilityDialog(double *values) {
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(capabilityDialogId, nullptr, 10);
    if (!d) return 1;
    if (gLastLimits[1] > gLastLimits[0])
        for (int16_t k = 0; k < 3; k++) dlgSetNumber(d, int16_t(3 + k), gLastLimits[k], 10, 99);
    dlgSetNumber(d, 11, values[3], 10, 99);
    SelectDialogItemText(d, 3, 0, 32767);
    ShowWindow(d);
    int16_t hit = runModal(d, 1000, [](int16_t) {});
    static const int16_t items[4] = {3, 4, 5, 11};
    for (int32_t k = 0; k < 4; k++) dlgGetNumber(d, items[k], &values[k]);
    for (int32_t k = 0; k < 3; k++) gLastLimits[k] = values[k];
    DisposeDialog(d);
    SetPort(saved);
    return hit != 1;
}

// Check box k (1 to 15) stands for option item k, skipping the Save
// submenu (item 7); its state is bit 0 of byte item + 1.
static int32_t boxByte(int32_t k) { return (k <= 6 ? k : k + 1) + 1; }

static void setBoxes(DialogPtr d, const uint8_t *prefs) {
    for (int32_t k = 1; k <= 15; k++) dlgSetValue(d, int16_t(3 + k), prefs[boxByte(k)] & 1);
}

static void storePrefs(void) {
    bool changed = false;
    for (int32_t b = 1; b < distByteAnyGraph; b++)
        if (distPrefsWorking[b] != distPrefsDefault[b]) changed = true;
    ResType type = kitFourCC("QOBA");
    if (!changed) {
        prefPutResource(type, distPrefsId, nullptr, PSTR(""));
        distPrefsDefault[0] = 0;
        return;
    }
    distPrefsDefault[0] = 1;
    if (prefSavingOff()) return;
    Handle h = NewHandle(distPrefsSize);
    if (!h) return;
    std::memcpy(*h, distPrefsWorking, distPrefsSize);
    h[0][0] = 0;  // the stored record never carries the "just stored" flag
    prefPutResource(type, distPrefsId, h, PSTR("Distribution of Y"));
}

void distPrefsDialog(void) {
    distPrefsLoad();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(prefsDialogId, nullptr, 19);
    if (!d) return;
    setBoxes(d, distPrefsWorking);
    ShowWindow(d);
    int16_t hit = runModal(d, 200, [&](int16_t item) {
        if (item >= 4 && item <= 18) dlgToggleCheck(d, item);
        else if (item == 3) setBoxes(d, distPrefsDefault);
    });
    if (hit == 1) {
        for (int32_t k = 1; k <= 15; k++) {
            uint8_t &b = distPrefsWorking[boxByte(k)];
            b = uint8_t((b & ~1) | (dlgGetValue(d, int16_t(3 + k)) ? 1 : 0));
        }
        distPrefsWorking[0] = 0;
        storePrefs();
    }
    DisposeDialog(d);
    SetPort(saved);
}
