// The Fit Model preference dialogs: which options the Standard Least
// Squares and Screening reports open with. Each record is an item-state
// string kept as a platform preference record; the running record stays
// in memory and is what the next report starts with. A record that equals
// the factory one over the boxes is removed from the preferences file
// rather than stored.
#include <cstring>

#include "fit/core/screening/screen.h"
#include "foundation/dialogs.h"
#include "foundation/pstring.h"
#include "kit/quickdraw.h"
#include "kit/dialog.h"
#include "kit/memory.h"
#include "shell/prefs.h"

struct FitPrefsRecord {
    int16_t id;
    int32_t size;
    const unsigned char *name;
    int16_t boxCount, hiddenItem;
    const int8_t *items;  // the menu item of each check box (4 on)
    uint8_t factory[17];
    uint8_t running[17];
};

static const int8_t stdLsBoxes[] = {1, 2, 3, 5, 6, 7, 8, 12, 14, 15};
static const int8_t screenBoxes[] = {1, 2, 3, 4, 5};

static FitPrefsRecord stdLsRecord = {206, 17, PSTR("Fit Model Std LS"), 10, 14, stdLsBoxes,
                                     {0, 15, 1, 0, 1, 4, 1, 1, 1, 0, 4, 0, 2, 0, 2, 0, 0}, {0}};
static FitPrefsRecord screenRecord = {207, 8, PSTR("Fit Model Screening"), 5, 11, screenBoxes,
                                      {0, 6, 1, 0, 0, 0, 0, 0}, {0}};

// The running record: the factory bytes with the stored record over them,
// read once; afterwards the record in memory is current.
static const uint8_t *load(FitPrefsRecord *r) {
    prefLoadPlatform(r->running, r->factory, r->size, r->id);
    if (r->running[1] != r->factory[1]) memcpy(r->running, r->factory, (size_t)r->size);
    return r->running;
}

void fitStdLsPrefsLoad(uint8_t *out) { memcpy(out, load(&stdLsRecord), 17); }
void fitScreenPrefsLoad(uint8_t *out) { memcpy(out, load(&screenRecord), 8); }

static void setBoxes(DialogPtr d, const FitPrefsRecord *r, const uint8_t *from) {
    for (int16_t k = 0; k < r->boxCount; k++) dlgSetValue(d, (int16_t)(4 + k), from[1 + r->items[k]] & 1);
}

static void store(FitPrefsRecord *r) {
    bool differs = false;
    for (int16_t k = 0; k < r->boxCount; k++)
        if ((r->running[1 + r->items[k]] ^ r->factory[1 + r->items[k]]) & 1) differs = true;
    ResType type = kitFourCC("QOBA");
    if (!differs) {
        prefPutResource(type, r->id, nullptr, PSTR(""));
        r->factory[0] = 0;
        return;
    }
    Handle h = NewHandle(r->size);
    if (!h) return;
    memcpy(*h, r->running, (size_t)r->size);
    (*h)[0] = 0;  // the stored record never carries the flag
    prefPutResource(type, r->id, h, r->name);
    r->factory[0] = 1;
}

static int32_t dialog(FitPrefsRecord *r) {
    load(r);
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(r->id, nullptr, r->hiddenItem);
    if (!d) return 0;
    setBoxes(d, r, r->running);
    InitCursor();
    ShowWindow(d);
    int16_t hit = 1;
    for (int32_t n = 0; n < 200; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2) break;
        if (hit == 3) setBoxes(d, r, r->factory);
        else if (hit >= 4 && hit < 4 + r->boxCount) dlgToggleCheck(d, hit);
        hit = 1;  // the hits used up end as with OK
    }
    if (hit == 1) {
        // Only bit 0 changes; the other state bits stay as they were.
        for (int16_t k = 0; k < r->boxCount; k++) {
            uint8_t &b = r->running[1 + r->items[k]];
            b = (uint8_t)((b & ~1) | (dlgGetValue(d, (int16_t)(4 + k)) ? 1 : 0));
        }
    }
    DisposeDialog(d);
    SetPort(saved);
    if (hit == 1) store(r);
    return 0;
}

int32_t fitStdLsPrefsDialog(void) { return dialog(&stdLsRecord); }
int32_t fitScreenPrefsDialog(void) { return dialog(&screenRecord); }
