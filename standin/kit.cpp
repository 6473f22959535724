// Stand-in for the Toolbox calls the kit does not offer yet: there are no
// desk accessories, Apple events or Help menu here, and the Alias Manager
// keeps an alias as the target's FSSpec: volume (2 bytes), directory (4)
// and name (a Pascal string), big-endian.
#include "kit/system.h"

#include <cstring>

#include "kit/memory.h"
#include "kit/os.h"
OSErr NewAlias(const FSSpec *, const FSSpec *target, AliasHandle *alias) {
    *alias = nullptr;
    if (!target) return paramErr;
    Handle h = NewHandle(6 + 1 + target->name[0]);
    if (!h) return memFullErr;
    uint8_t *p = (uint8_t *)*h;
    kitPutBE16(p, (uint16_t)target->vRefNum);
    kitPutBE32(p + 2, (uint32_t)target->parID);
    std::memcpy(p + 6, target->name, 1 + target->name[0]);
    *alias = h;
    return noErr;
}

OSErr ResolveAlias(const FSSpec *, AliasHandle alias, FSSpec *target, Boolean *wasChanged) {
    if (wasChanged) *wasChanged = 0;
    if (!alias || !*alias) return paramErr;
    int32_t size = GetHandleSize(alias);
    const uint8_t *p = (const uint8_t *)*alias;
    if (size < 7 || p[6] > 63 || 7 + p[6] > size) return paramErr;
    unsigned char name[64];
    std::memcpy(name, p + 6, 1 + p[6]);
    return FSMakeFSSpec((int16_t)kitGetBE16(p), (int32_t)kitGetBE32(p + 2), name, target);
}

void SystemClick(const EventRecord *, WindowPtr) {}
Boolean SystemEdit(int16_t) { return 0; }
void CloseDeskAcc(int16_t) {}
int16_t OpenDeskAcc(ConstStr255Param) { return 0; }
OSErr AEProcessAppleEvent(const EventRecord *) { return noErr; }
MenuHandle HMGetHelpMenuHandle(void) { return nullptr; }
