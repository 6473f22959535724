// QuickDraw text and the Font Manager.
//
// Glyphs come from TrueType files rasterized by the kit; one mapping turns the
// program's font names and numbers and the Windows face names of the font
// preferences into the Liberation Sans, Serif and Mono families found in the
// `fonts` folder beside the program. Text is Mac Roman. Widths and metrics
// are computed in integer arithmetic from the fonts' tables, so they are the
// same in both builds.
#pragma once
#include "kit/quickdraw.h"

enum : int16_t {
    systemFont = 0,
    applFont = 1,
    newYork = 2,
    geneva = 3,
    monaco = 4,
    venice = 5,
    london = 6,
    athens = 7,
    sanFran = 8,
    toronto = 9,
    cairo = 11,
    losAngeles = 12,
    times = 20,
    helvetica = 21,
    courier = 22,
    symbol = 23,
    mobile = 24,
};

void InitFonts(void);
void TextFont(int16_t font);
void TextFace(Style face);
void TextSize(int16_t size);
void TextMode(int16_t mode);
void SpaceExtra(Fixed extra);
void CharExtra(Fixed extra);

void DrawChar(int16_t ch);
void DrawString(ConstStr255Param s);
void DrawTex(const void *textBuf, int16_t firstByte, int16_t byteCount);
#ifndef DrawText  // windows.h makes DrawText a macro
inline void DrawText(const void *textBuf, int16_t firstByte, int16_t byteCount) {
    DrawTex(textBuf, firstByte, byteCount);
}
#endif

int16_t CharWidth(int16_t ch);
int16_t StringWidth(ConstStr255Param s);
int16_t TextWidth(const void *textBuf, int16_t firstByte, int16_t byteCount);
void GetFontInfo(FontInfo *info);

void GetFNum(ConstStr255Param name, int16_t *familyID);
void GetFontName(int16_t familyID, Str255 name);
bool RealFont(int16_t fontNum, int16_t size);
bool IsOutline(Point numer, Point denom);
void SetOutlinePreferred(bool outlinePreferred);
bool GetOutlinePreferred(void);
void SetFractEnable(bool fractEnable);
OSErr OutlineMetrics(int16_t byteCount, const void *textPtr, Point numer, Point denom, int16_t *yMax, int16_t *yMin,
                     Fixed *awArray, Fixed *lsbArray, Rect *boundsArray);

struct FMInput {
    int16_t family;
    int16_t size;
    Style face;
    bool needBits;
    int16_t device;
    Point numer;
    Point denom;
};
struct FMOutput {
    int16_t errNum;
    Handle fontHandle;
    UInt8 boldPixels;
    UInt8 italicPixels;
    UInt8 ulOffset;
    UInt8 ulShadow;
    UInt8 ulThick;
    UInt8 shadowPixels;
    SignedByte extra;
    UInt8 ascent;
    UInt8 descent;
    UInt8 widMax;
    SignedByte leading;
    SignedByte curStyle;
    Point numer;
    Point denom;
};
typedef FMOutput *FMOutPtr;
FMOutPtr FMSwapFont(const FMInput *inRec);

// ---- the kit's own font calls

// Folder holding the .ttf files; by default the `fonts` folder beside the
// executable. Tests point it elsewhere.
void ASI_SetFontFolder(const char *path);
const char *ASI_GetFontFolder(void);
// Which Liberation family a font number draws with: 0 sans, 1 serif, 2 mono.
int16_t ASI_FontFamilyClass(int16_t fontNum);
// Draws the string a quarter turn from level at the pen, reading upward
// (its glyphs' tops to the left) or downward, in the port's text state and
// mode, and moves the pen along it. False, drawing nothing, while the port
// records a picture, which has no turned text.
bool ASI_DrawStringTurned(ConstStr255Param s, bool upward);
// Mac Roman code to Unicode code point.
uint32_t ASI_MacRomanToUnicode(uint8_t ch);
// The Mac Roman code of a Unicode code point, -1 when it has none.
int32_t ASI_UnicodeToMacRoman(uint32_t u);
