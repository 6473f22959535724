// Alerts and messages: every modal message of the program. Alerts come from
// the resource file by ID with up to four texts for their placeholders;
// message texts come from string lists by list and index (lists below 100
// mean 24000 + n). Internal errors offer to continue or quit.
#pragma once
#include "kit/types.h"

struct EventRecord;
struct GrafPort;
// The Dialog Manager's modal filter (kit/dialog.h ModalFilterProcPtr).
typedef Boolean (*AlertFilterProc)(GrafPort *dialog, EventRecord *event, int16_t *itemHit);

enum : int16_t {
    alertBugId = 12897,       // caution, two buttons: go ahead / continue
    alertMessageId = 12898,   // four texts
    alertOkCancelId = 12899,  // caution, OK and Cancel
    alertTextId = 30923,      // four texts, stop or note form
    alertNumberId = 606,
    alertFileErrorId = 1023,
};
enum : int16_t { alertListDefault = 4253, alertListMessages = 24001, alertListInternal = 24010 };

int16_t alertShow(int16_t kind, int16_t alertId, AlertFilterProc filter);
// The filter of a question without Cancel whose item 1 loses nothing:
// Escape and command-period answer item 1 there.
Boolean alertEscapeFirst(GrafPort *dialog, EventRecord *event, int16_t *itemHit);
int16_t alertStopText(ConstStr255Param a, ConstStr255Param b, ConstStr255Param c, ConstStr255Param d);
void alertNoteText(ConstStr255Param a, ConstStr255Param b, ConstStr255Param c, ConstStr255Param d);
int16_t alertIndString2(int16_t list, int16_t index, ConstStr255Param text);
int16_t alertIndString(int16_t list, int16_t index);
int16_t alertIndStringError(int16_t list, int16_t index, int32_t code);
int16_t alertErrorCode(int32_t code);
void alertNoteIndString(int16_t list, int16_t index);
Boolean alertGoAhead(ConstStr255Param a, ConstStr255Param b);
Boolean alertGoAheadIndex(int16_t index, ConstStr255Param text);
Boolean alertOkCancel(ConstStr255Param text);
int16_t alertNumber(int32_t v);
int16_t alertMessage2(ConstStr255Param a, ConstStr255Param b);
int16_t alertMessage(ConstStr255Param text);
int16_t alertMessage4(ConstStr255Param a, ConstStr255Param b, ConstStr255Param c, ConstStr255Param d);
int16_t alertMessageIndex2(int16_t index, ConstStr255Param text);
int16_t alertMessageIndex(int16_t index);
int16_t alertMessageIndString(int16_t list, int16_t index);
int16_t alertNotImplemented(void);
int16_t alertReportBug(ConstStr255Param a, ConstStr255Param b);
int16_t alertBug(ConstStr255Param text);
int16_t alertBugIndex(int16_t index);
[[noreturn]] void alertFatalCString(const char *text);
[[noreturn]] void alertQuit(void);
int32_t alertNoMemory(void);
void alertErrorText(int32_t code, StringPtr dst);
int16_t alertFileError(int32_t code, int16_t messageIndex, int16_t vRefNum, ConstStr255Param fileName);
void alertPlace(int16_t alertId, Rect *r);
void alertPlaceRect(Rect *r);
void alertInit(void);
// On resume: the start-up facts no longer say the program is in the
// background (foundation/envbyte.cpp, apart so that only callers link it).
void utilClearEnvByte(void);
// The list a caller names: 24000 + n below 100.
int16_t alertListId(int16_t list);
// Whether alertShow uses the caution form for the ID, and the form it
// picks: 0 plain, 1 note, 2 stop, 3 caution.
int16_t alertFormFor(int16_t kind, int16_t alertId);
// The four texts as the alert's side-by-side placeholders show them: a
// blank after a text that ends a sentence when the next text starts one.
void alertJoinTexts(const unsigned char *const in[4], Str255 out[4]);

// What the last alert was given: its ID, form and four texts (what the user
// saw is the kit's: TDLastModal). Kept for the debugging console and tests.
struct AlertRecord {
    int16_t alertId;
    int16_t form;
    Str255 text[4];
    int32_t count;  // alerts shown so far
};
const AlertRecord *alertLast(void);
