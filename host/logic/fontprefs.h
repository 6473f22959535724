// Rules of the three text styles kept in the [Fonts] section: the keys, the
// "face,size,style" value and its parse, and the style names. The profile is
// reached through the INI rules' procedure table, so the same rules run on
// the Windows profile calls and on an in-memory profile in tests.
#pragma once
#include <cstdint>

#include "host/logic/iniprefs.h"

enum : int32_t { iniFontValueSize = 49 };  // the value buffer, NUL included

// "Text", "Headings" or "Titles"; a kind other than 1 or 2 means Text.
const char *iniFontKeyName(int16_t kind);
// Splits "face,size,style": a non-empty face without a comma, one or two
// digits, a non-empty style. Each output holds iniFontValueSize bytes. False
// (outputs untouched) when the value is not well formed.
bool iniParseFontPref(const char *value, char *face, char *size, char *style);
// Reads one style; a missing or malformed value gives Arial, 9, Regular.
void iniRulesReadFontPref(const HostProfile *p, int16_t kind, char *face, char *size, char *style);
// Writes "face,size,style" under the kind's key.
void iniRulesWriteFontPref(const HostProfile *p, int16_t kind, const char *face, const char *size, const char *style);
// Style bits of a NUL-terminated style name (exact, case-sensitive); 0 for
// anything unknown.
int16_t iniFontStyleBits(const char *name);
// The style name of bits 0 to 3 ("Regular" for anything else).
const char *iniFontStyleName(int16_t bits);
// A size typed into the dialog: one or two characters, all digits.
bool iniFontSizeTextOk(const char *text);
