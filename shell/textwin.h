// Text windows and the Log: scrolling windows of kind 9 holding one
// TextEdit record. The Log is the program-wide text window that numeric and
// fitting code writes traces to; the debug console, the "Text" window and
// the Text Edit window are others. Text past TextEdit's 32 K limit pushes
// the oldest whole lines out.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/textedit.h"
#include "kit/window.h"

struct WinObject;

typedef void *(*LogOwnerProc)(void *ownerVariable);

struct TextWinRecord {
    int16_t vRefNum;
    int32_t dirID;
    unsigned char fileName[256];
    WinObject *window;
    TEHandle text;
    LogOwnerProc owner;
    void *ownerVariable;
    uint8_t askToSave;
    uint8_t readOnly;
    uint8_t modified;
    uint8_t hasFile;
};
typedef TextWinRecord **TextWinHandle;

enum : int32_t { textMaxLength = 32767 };

Handle logNewTextWindow(ConstStr255Param title, LogOwnerProc owner, void *ownerVariable, Boolean askToSave,
                        Boolean readOnly);
Handle logOpenTextWindow(ConstStr255Param title);
void logAppendText(Handle record, const void *text, int32_t length);
void logAppendPString(Handle record, ConstStr255Param s);
void logAppendChar(Handle record, char c);
void logWindowPrintf(Handle record, const char *format, ...);
WinObject *textWindowObject(Handle record);
// The record of a text window's object (null for other windows).
Handle textRecordOf(WinObject *o);
// Clears the pointer variable at the address; returns the address.
void *appClearWord(void *address);

// The Log: 0 when it is open (opening it on first use), 1 when it cannot be.
int16_t logOpen(void);
Handle logSetWindow(Handle record);
Handle logWindow(void);
void logShort(int16_t v);
void logLong(int32_t v);
void logDouble(double v);
void logTab(void);
void logNewLine(void);
void logEndLine(void);
void logPString(ConstStr255Param s);
// Titles are C strings here; null writes no title line.
void logShortVector(const char *title, const int16_t *v, int32_t n);
void logLongVector(const char *title, const int32_t *v, int32_t n);
void logVector(const char *title, const double *v, int32_t n);
void logStridedVector(const char *title, const double *v, int32_t n, int32_t stride);
void logSymMatrix(const char *title, const double *packed, int32_t n);
void logMatrix(const char *title, const double *v, int32_t rows, int32_t columns);
void logStrings(const char *title, const unsigned char *const *strings, int32_t n);
void logPrintf(const char *format, ...);

// The slots of window kind 9.
void textWinActivate(WinObject *o, EventRecord *e);
void textWinUpdate(WinObject *o);
void textWinKey(WinObject *o, EventRecord *e, int16_t ch);
void textWinGrow(WinObject *o, Point globalPt);
void textWinZoom(WinObject *o, int16_t part);
void textWinClick(WinObject *o, Point globalPt);
int32_t textWinEdit(WinObject *o, int16_t item);
void textWinPrint(WinObject *o, GrafPtr port, const Rect *page);
int32_t textWinClose(WinObject *o, int16_t mode);
void textWinIdle(WinObject *o, Point *localPt);
int32_t textWinSave(WinObject *o, Boolean saveAs);
void textScrollBy(WinObject *o, int16_t delta);
