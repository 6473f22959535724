// The journal window (window kind 6): the body of the journal drawn as one
// long page by reading its records back, an edit field right after the
// last item for the user's notes, scrolling, paste, printing with header,
// footer and page numbers, and close with the save question.
#pragma once
#include "display/jrnfile.h"
#include "kit/event.h"
#include "kit/window.h"

struct WinObject;

void jrnNewWindow(void);
Boolean jrnIsJournalWindow(WindowPtr w);
WinObject *jrnWindowObject(void);
void jrnWinRefresh(void);
void jrnAddEditText(Boolean tenTabs);
void jrnAppendEditText(const void *bytes, int32_t length, Boolean tenTabs);
int32_t jrnEditHeight(void);
int32_t jrnItemsHeight(void);
Point jrnScrollPosition(void);
int32_t jrnDocumentHeight(void);

// Draws the items of a section from *index on, between top and pageBottom
// (0: no page limit); true when the page is full.
Boolean jrnDrawItems(int16_t section, int32_t *index, int32_t count, int32_t top, int32_t pageBottom, int32_t *resume,
                     uint32_t *rulerOffset, Boolean printing, Boolean drawing);

void jrnWinActivate(WinObject *o, EventRecord *e);
void jrnWinUpdate(WinObject *o);
void jrnWinKey(WinObject *o, EventRecord *e, int16_t ch);
void jrnWinGrow(WinObject *o, Point pt);
void jrnWinZoom(WinObject *o, int16_t part);
void jrnWinClick(WinObject *o, Point pt);
int32_t jrnWinEdit(WinObject *o, int16_t item);
void jrnWinPrint(WinObject *o, GrafPtr port, const Rect *page);
int32_t jrnWinClose(WinObject *o, int16_t mode);
void jrnWinIdle(WinObject *o, Point *pt);
