// The in-place edit box: one TextEdit record at a time, opened over a
// rectangle of the current window to edit a title, a label or a number in
// a report, and closed by Return, Enter or Tab, a click elsewhere, closing
// or printing the window, or opening another box. Its owner's done
// procedure receives the edited text and the box's rectangle.
#pragma once
#include <cstdint>

#include "kit/textedit.h"

typedef void (*EditBoxDoneProc)(void *owner, const unsigned char *text, int16_t length, const Rect *rect);

enum { editBoxMultiLine = 2 };

void utilEditBoxOpen(void *owner, ConstStr255Param text, const Rect *rect, int16_t alignment, int16_t style,
                     int16_t flags, EditBoxDoneProc doneProc);
void utilEditBoxAttach(void *owner, TEHandle textEdit, int16_t ignored1, int16_t ignored2, EditBoxDoneProc doneProc);
void *utilEditBoxOwner(void);
int16_t utilEditBoxClose(void);
void utilEditBoxFinish(void);
void utilEditBoxCloseIn(GrafPtr port);
Boolean utilEditBoxKey(int16_t ch);
int16_t utilEditBoxEndKey(void);
Boolean utilEditBoxClick(Point point);
Boolean utilEditBoxIdle(const Point *mouseOrNull);
Boolean utilEditBoxCommand(int16_t item);
void utilEditBoxDraw(void);
Boolean utilEditBoxSetFont(int16_t style);
Boolean utilEditBoxSetAlign(int16_t alignment);
int32_t utilTETextHeight(TEHandle textEdit);
