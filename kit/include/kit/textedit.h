// TextEdit: editable text in a rectangle, wrapped at word breaks and
// returns, with selection, the TE scrap and the 32,767-character limit.
#pragma once
#include "kit/quickdraw.h"

enum { teJustLeft = 0, teJustCenter = 1, teJustRight = -1, teMaxLength = 32767, kitTEMaxLines = 16000 };

struct TERec {
    Rect destRect;
    Rect viewRect;
    Rect selRect;
    int16_t lineHeight;
    int16_t fontAscent;
    Point selPoint;
    int16_t selStart;
    int16_t selEnd;
    int16_t active;
    ProcPtr wordBreak;
    ProcPtr clikLoop;
    int32_t clickTime;
    int16_t clickLoc;
    int32_t caretTime;
    int16_t caretState;
    int16_t just;
    int16_t teLength;
    Handle hText;
    intptr_t hDispText;
    int16_t clikStuff;
    int16_t crOnly;
    int16_t txFont;
    Style txFace;
    int16_t txMode;
    int16_t txSize;
    GrafPtr inPort;
    ProcPtr highHook;
    ProcPtr caretHook;
    int16_t nLines;
    int16_t lineStarts[kitTEMaxLines + 1];
};
typedef TERec *TEPtr;
typedef TEPtr *TEHandle;

void TEInit(void);
TEHandle TENew(const Rect *destRect, const Rect *viewRect);
void TEDispose(TEHandle hTE);
void TESetText(const void *text, int32_t length, TEHandle hTE);
Handle TEGetText(TEHandle hTE);
void TECalText(TEHandle hTE);
void TESetSelect(int32_t selStart, int32_t selEnd, TEHandle hTE);
void TEActivate(TEHandle hTE);
void TEDeactivate(TEHandle hTE);
void TEIdle(TEHandle hTE);
// Typing: characters replace the selection; backspace and forward delete,
// the four arrows move the insertion point. Beyond 32,767 characters a
// key is refused with a beep.
void TEKey(int16_t key, TEHandle hTE);
// A press at a local point places the insertion point; with shift it
// extends the selection; a drag selects a range; a double-click a word.
void TEClick(Point pt, Boolean extend, TEHandle hTE);
void TEInsert(const void *text, int32_t length, TEHandle hTE);
void TEDelete(TEHandle hTE);
void TECut(TEHandle hTE);
void TECopy(TEHandle hTE);
void TEPaste(TEHandle hTE);
OSErr TEFromScrap(void);
OSErr TEToScrap(void);
Handle TEScrapHandle(void);
int32_t TEGetScrapLength(void);
void TESetScrapLength(int32_t length);
void TEUpdate(const Rect *rUpdate, TEHandle hTE);
void TESetAlignment(int16_t just, TEHandle hTE);
inline void TESetJust(int16_t just, TEHandle hTE) { TESetAlignment(just, hTE); }
void TEScroll(int16_t dh, int16_t dv, TEHandle hTE);
void TEPinScroll(int16_t dh, int16_t dv, TEHandle hTE);
void TESelView(TEHandle hTE);
void TEAutoView(Boolean fAuto, TEHandle hTE);
int16_t TEGetOffset(Point pt, TEHandle hTE);
void TextBox(const void *text, int32_t length, const Rect *box, int16_t just);
