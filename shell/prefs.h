// Preferences: the preferences resource file (where it lives, opening and
// creating it, storing and loading records), the general preference bits,
// the three report text styles with their change listeners, program
// sounds, aliases and palette positions.
//
// The preferences file is user-writable, so it is never searched by the
// ordinary resource lookups (the program's own file stays current and the
// preferences file lies above it in the chain): records are read from it
// only by prefGetResource, and only of the types stored there.
#pragma once
#include <cstdint>

#include "foundation/handlers.h"
#include "kit/types.h"

struct PrefTextStyle {
    int16_t font;
    int16_t size;
    uint8_t face;
    uint8_t pad;
};

// What style listeners receive: old xor new of each style, then of the bits.
struct PrefStyleChange {
    PrefTextStyle styles[3];
    uint16_t bits;
};
typedef int32_t (*PrefStyleProc)(intptr_t arg1, intptr_t arg2, const PrefStyleChange *change);

void prefOpenFile(void);
int16_t prefFileRef(void);
int16_t prefOpenRef(void);
Boolean prefSavingOff(void);
void prefPutResource(ResType type, int16_t id, Handle h, ConstStr255Param name);
// A record of a type kept in the preferences file: the preferences file's
// own, else the program's; other types are refused (null).
Handle prefGetResource(ResType type, int16_t id);
Boolean prefIsStoredType(ResType type);
void prefLoadPlatform(void *record, const void *defaults, int32_t size, int16_t id);
void prefCloseFile(void);
Handle prefGetAlias(int16_t id);
void prefPutAlias(Handle alias, int16_t id, ConstStr255Param name);

void prefLoadTextStyles(void);
void prefGetTextStyle(int16_t n, PrefTextStyle *out);
int16_t prefTextSize(void);
void prefUseStyle(int16_t n);
void prefUseTextFont(void);
void prefUseHeadingFont(void);
void prefUseTitleFont(void);
HandlerRec *prefAddStyleListener(PrefStyleProc proc, intptr_t arg1, intptr_t arg2);
void prefRemoveStyleListener(HandlerRec *rec);
void prefNotifyStyles(const PrefStyleChange *change);
void prefNotifyStylesRefresh(void);
void prefApplyFontChoice(int16_t kind, int16_t font, int16_t size, int16_t face);

void prefBits(uint16_t *out);
int16_t prefFlagBit0(void);
int16_t prefFlagBit1(void);
int16_t prefFlagBit2(void);
int16_t prefFlagBit3(void);
int16_t prefFlagBit4(void);
int16_t prefFlagBit5(void);
int16_t prefFlagBit6(void);
int16_t prefFlagBit7(void);
int16_t prefFlagBit8(void);
int16_t prefFlagBit9(void);
int16_t prefFlagBit10(void);
int16_t prefFlagBit11(void);
int16_t prefFlagBit12(void);

void prefPlaySound(int16_t n);
void prefCloseSounds(void);
// The palette record's position and shown flag are the palette module's;
// these take them by value.
void prefSavePalettePos(int16_t palette, int16_t shown, int16_t h, int16_t v);
void prefLoadPalettePos(int16_t palette, int16_t *shown, int16_t *h, int16_t *v);
