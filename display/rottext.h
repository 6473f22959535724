// Rotated text: on screen the kit draws the glyphs turned; into pictures,
// which have no turned text, a string is drawn into a one-bit bitmap, the
// bitmap turned a quarter and copied at the pen; with
// the host's rotated-text setting off the characters are stacked instead.
// Pictures and print render at 25/6 the size to keep printer resolution.
#pragma once
#include "kit/quickdraw.h"

OSErr drawBitmapNew(BitMap *bm, int16_t width, int16_t height);
OSErr drawBitmapFree(BitMap *bm);
OSErr drawTextToBitmap(ConstStr255Param s, BitMap *bm);
OSErr drawBitmapRot270(const BitMap *src, BitMap *dst);
OSErr drawBitmapRot90(const BitMap *src, BitMap *dst);
OSErr drawTextRot270Bitmap(ConstStr255Param s);
OSErr drawTextRot90Bitmap(ConstStr255Param s);
void drawTextStacked(ConstStr255Param s, int16_t placement, int16_t angle);
void drawTextVert(ConstStr255Param s);
// The height drawTextVert takes: the width turned, or the stacked letters.
int16_t drawTextVertHeight(ConstStr255Param s);
void drawTextVertAt(ConstStr255Param s);
void drawTextVert90(ConstStr255Param s);
// How far a string drawn by drawTextVert or drawTextVertAt reaches along
// the vertical: its width when turned, a line per character when stacked.
int32_t drawTextTurnedLength(ConstStr255Param s);
