// Colours: colour numbers (what row states store) turned into foreground
// colours through the program palette, ink that stays readable on white,
// grey and black backgrounds, and the 60-colour chart of 12 hues by 5 shades.
//
// A colour number n in 0..79 is 16 * band + j: j 3..14 is a hue column of
// the chart at the band's shade, the other j are greys. Palette positions
// 0..64 are 13 groups of five shades, dark to light (group 0 the greys).
#pragma once
#include <cstdint>

#include "kit/quickdraw.h"

enum : int16_t { clrPaletteId = 15015, clrPaletteEntries = 65 };

void clrInitPalette(void);
void clrFreePalette(void);
PaletteHandle clrPaletteCopy(void);
void clrSetForeEntry(int16_t entry);
void clrSetFore(int32_t n);
void clrSetForeDefault(void);
void clrSetForeShade(int16_t shade);
void clrRestoreBack(void);
void clrSetWhiteBack(void);
void clrSetBlackBack(void);
Boolean clrIsWhiteBack(void);
void clrSetUseRgbBack(Boolean grey);
int32_t clrChartToPalette(int32_t cell);
int32_t clrHueCount(void);
int32_t clrPaletteEntry(int32_t position);
int32_t clrChartEntry(int32_t position);
int32_t clrChartPosition(int32_t n);
int32_t clrShadeStep(int32_t n, int32_t step);
int32_t clrDistance(int32_t first, int32_t *last, int32_t direction);
int32_t clrNextInRange(int32_t x, int32_t first, int32_t last, int32_t direction);
void clrBuildColorTable(void);
// The palette entry drawn for colour index i (0..79).
int16_t clrDrawEntry(int32_t i);
