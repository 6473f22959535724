// Line output: Pascal strings written to a text file with a line feed after
// every carriage return, or (file reference -1) to the "Text" window.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct SmdVar;

enum : int16_t { txtToWindow = -1 };

// 1 when the window could not be made, else 0.
int16_t txtWriteWindow(ConstStr255Param s);
// The File Manager's result (noErr for the window).
OSErr txtWriteLine(int16_t file, ConstStr255Param s);
// A blank and the column's name in double quotes (its own quotes blanked).
OSErr txtWriteQuotedName(int16_t file, SmdVar *column);
OSErr txtWriteLong(int16_t file, int32_t v);
