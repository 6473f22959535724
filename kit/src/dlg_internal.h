// Shared by the Dialog Manager's files: the kit's item list and helpers.
#pragma once
#include "kit/dialog.h"

struct KitDItem {
    Handle handle;  // text, control, icon, picture or user-item procedure
    Handle owned;   // what the dialog allocated for the item and disposes
    Rect rect;
    uint8_t type;
    uint8_t ownedKind;  // 0 none, 1 handle, 2 colour icon
    int16_t resID;      // control, icon and picture items
};

struct KitDItemList {
    int32_t count;
    KitDItem item[1];
};

inline DialogPeek dlgPeek(DialogPtr d) { return (DialogPeek)d; }
int16_t dlgCount(DialogPtr d);
KitDItem *dlgItem(DialogPtr d, int16_t item);  // 1-based, nil when none
bool dlgItemHidden(const KitDItem *it);
bool dlgItemIsEdit(const KitDItem *it);
bool dlgItemIsControl(const KitDItem *it);
// Builds a dialog around a DITL image in memory order; nil when damaged.
// The host's procedure for a dialog or alert just loaded (ASI_SetDialogLoadProc).
void kitDialogLoaded(DialogPtr d);
DialogPtr dlgCreate(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                    WindowPtr behind, Boolean goAway, intptr_t refCon, const unsigned char *ditl, Size ditlSize);
void dlgDrawItem(DialogPtr d, int16_t item);
void dlgSetEditField(DialogPtr d, int16_t index, bool selectAll);  // 0-based
// The item texts the driver matches answers against; ctx is a DlgTextCtx.
struct DlgTextCtx {
    DialogPtr d;
    Str255 buf;
};
const unsigned char *dlgItemTextCallback(void *ctx, int16_t item);
// Remembers what a finished modal loop showed, for the test driver.
void dlgRecordModal(DialogPtr d, const char *name, int16_t itemHit);
