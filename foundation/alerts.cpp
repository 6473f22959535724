// Alerts and messages. Every form ends in alertShow, which picks the
// caution, note, stop or plain alert and keeps the floating palettes out of
// the way; texts reach the alert's placeholders through ParamText.
#include "foundation/alerts.h"

#include <cstring>

#include "shell/prefs.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "foundation/byteorder.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"

#include "kit/dialog.h"
#include "kit/os.h"
#include "kit/resource.h"

enum : int16_t { alertFormPlain = 0, alertFormNote = 1, alertFormStop = 2, alertFormCaution = 3 };

// What the last alert showed: texts, id, form and a running count. The texts are kept as passed
// in, before any blank is added.
static AlertRecord gLast;
static const unsigned char kEmpty[1] = {0};

const AlertRecord *alertLast(void) { return &gLast; }

// The alerts' placeholders stand side by side ("^0^1^2^3"): a text that
// ends a sentence is followed by a blank when the text after it starts
// one, so that the two never run together.
static bool endsSentence(const unsigned char *s) {
    // A Pascal string's byte 0 is its length, so s[s[0]] is the last character. The test of s[0]
    // keeps an empty string from reading its length as a character.
    return s[0] && (s[s[0]] == '.' || s[s[0]] == '?' || s[s[0]] == '!' || s[s[0]] == ':');
}
static bool startsWord(const unsigned char *s) {
    // ASCII letters and digits only. A text that begins with a return, as the line breaks below
    // do, gets no blank before it.
    return s[0] && ((s[1] >= 'A' && s[1] <= 'Z') || (s[1] >= 'a' && s[1] <= 'z') || (s[1] >= '0' && s[1] <= '9'));
}

// Works on copies and leaves the inputs alone. "Disk full." before "Try again." becomes "Disk
// full. ", while an empty text between the two prevents the blank, since only direct neighbours
// are compared. A text of 255 characters has no room and stays unchanged.
void alertJoinTexts(const unsigned char *const in[4], Str255 out[4]) {
    for (int i = 0; i < 4; ++i) pstrCopy(in[i], out[i]);
    for (int i = 0; i < 3; ++i)
        if (endsSentence(out[i]) && startsWord(out[i + 1]) && out[i][0] < 255) out[i][++out[i][0]] = ' ';
}

// Every form's alert but the file error's (whose placeholders stand apart)
// shows the texts side by side.
static void alertParamTextIn(bool sideBySide, ConstStr255Param a, ConstStr255Param b, ConstStr255Param c,
                             ConstStr255Param d) {
    // Null is allowed for any of the four and shows as nothing.
    ConstStr255Param t[4] = {a ? a : kEmpty, b ? b : kEmpty, c ? c : kEmpty, d ? d : kEmpty};
    for (int i = 0; i < 4; ++i) pstrCopy(t[i], gLast.text[i]);
    Str255 joined[4];
    if (sideBySide) alertJoinTexts(t, joined);
    else
        for (int i = 0; i < 4; ++i) pstrCopy(t[i], joined[i]);
    ParamText(joined[0], joined[1], joined[2], joined[3]);
}

static void alertParamText(ConstStr255Param a, ConstStr255Param b, ConstStr255Param c, ConstStr255Param d) {
    alertParamTextIn(true, a, b, c, d);
}

// Small list numbers are shorthand: 5 means resource 24005, while 1023 is used as it is.
int16_t alertListId(int16_t list) { return list < 100 ? (int16_t)(24000 + list) : list; }

// The id is tested before the kind, so 140 gives a caution alert even with kind 2. After that kind
// 1 is a note, 2 to 4 are stops, and anything else is plain.
int16_t alertFormFor(int16_t kind, int16_t alertId) {
    static const int16_t caution[] = {128, 130, 140, 142, 160, 175,  181,   185,   256,
                                      257, 258, 400, 401, 610, 4003, 12897, 12899, 26964};
    for (int16_t id : caution)
        if (id == alertId) return alertFormCaution;
    if (kind == 1) return alertFormNote;
    if (kind >= 2 && kind <= 4) return alertFormStop;
    return alertFormPlain;
}

static int16_t alertRun(int16_t form, int16_t alertId, AlertFilterProc filter) {
    ModalFilterProcPtr f = filter;
    switch (form) {
        case alertFormCaution: return CautionAlert(alertId, f);
        case alertFormNote: return NoteAlert(alertId, f);
        case alertFormStop: return StopAlert(alertId, f);
        default: return Alert(alertId, f);
    }
}

// Hides the palettes first and brings them back after the alert has been answered. The placement
// has to come before the alert is run, because it edits the resource the alert is built from.
// Callers set the texts beforehand and get back the number of the item hit.
int16_t alertShow(int16_t kind, int16_t alertId, AlertFilterProc filter) {
    palHideAll();
    alertPlace(alertId, nullptr);
    utilArrowCursor();
    winRefreshFront();
    int16_t form = alertFormFor(kind, alertId);
    // Recorded before the alert runs, so the details are already there while it is on screen.
    gLast.alertId = alertId;
    gLast.form = form;
    gLast.count++;
    int16_t item = alertRun(form, alertId, filter);
    palShowAll();
    return item;
}

// Escape (character 27) and Command-period act as a click on item 1, whatever that item says.
// Returning 0 leaves the event to the normal handling.
Boolean alertEscapeFirst(GrafPort *, EventRecord *e, int16_t *itemHit) {
    if (e->what != keyDown && e->what != autoKey) return 0;
    if ((e->message & charCodeMask) != 27 && !utilIsCommandPeriod(e)) return 0;
    *itemHit = 1;
    return 1;
}

// ---- the forms ----------------------------------------------------------

static void indString(int16_t list, int16_t index, StringPtr out) {
    // List 0 stands for the default list; other numbers go through alertListId.
    pstrGetIndStringMax(out, 256, list == 0 ? (int16_t)alertListDefault : alertListId(list), index);
}

int16_t alertStopText(ConstStr255Param a, ConstStr255Param b, ConstStr255Param c, ConstStr255Param d) {
    utilArrowCursor();
    alertParamText(a, b, c, d);
    return alertShow(2, alertTextId, nullptr);
}

void alertNoteText(ConstStr255Param a, ConstStr255Param b, ConstStr255Param c, ConstStr255Param d) {
    utilArrowCursor();
    alertParamText(a, b, c, d);
    alertShow(1, alertTextId, nullptr);
}

int16_t alertIndString2(int16_t list, int16_t index, ConstStr255Param text) {
    Str255 s;
    indString(list, index, s);
    return alertStopText(s, PSTR("\r"), text, kEmpty);
}

int16_t alertIndString(int16_t list, int16_t index) { return alertIndString2(list, index, kEmpty); }

int16_t alertIndStringError(int16_t list, int16_t index, int32_t code) {
    Str255 s, e;
    indString(list, index, s);
    e[0] = 0;
    // Code 0 means there is no error to describe, so the message stands without an error text.
    if (code != 0) alertErrorText(code, e);
    return alertStopText(s, PSTR("\r\r"), e, kEmpty);
}

int16_t alertErrorCode(int32_t code) {
    Str255 e;
    alertErrorText(code, e);
    return alertStopText(e, kEmpty, kEmpty, kEmpty);
}

void alertNoteIndString(int16_t list, int16_t index) {
    Str255 s;
    pstrGetIndStringMax(s, 256, alertListId(list), index);
    alertNoteText(s, kEmpty, kEmpty, kEmpty);
}

Boolean alertGoAhead(ConstStr255Param a, ConstStr255Param b) {
    // The question fills the fourth placeholder, so callers pass only what comes before it.
    alertParamText(a, b, kEmpty, PSTR("Go Ahead or Cancel?"));
    return alertShow(3, alertBugId, nullptr) == 1;
}

Boolean alertGoAheadIndex(int16_t index, ConstStr255Param text) {
    Str255 s;
    pstrGetIndStringMax(s, 256, alertListMessages, index);
    return alertGoAhead(s, text);
}

Boolean alertOkCancel(ConstStr255Param text) {
    alertParamText(text, kEmpty, kEmpty, kEmpty);
    return alertShow(1, alertOkCancelId, nullptr) == 1;
}

int16_t alertNumber(int32_t v) {
    Str255 t;
    numLongToText(t, v, 10);
    pstrTrim(t);
    alertParamText(t, kEmpty, kEmpty, kEmpty);
    utilArrowCursor();
    return alertShow(1, alertNumberId, nullptr);
}

int16_t alertMessage4(ConstStr255Param a, ConstStr255Param b, ConstStr255Param c, ConstStr255Param d) {
    alertParamText(a, b, c, d);
    return alertShow(4, alertMessageId, nullptr);
}

int16_t alertMessage2(ConstStr255Param a, ConstStr255Param b) { return alertMessage4(a, b, kEmpty, kEmpty); }
int16_t alertMessage(ConstStr255Param text) { return alertMessage2(text, kEmpty); }

int16_t alertMessageIndex2(int16_t index, ConstStr255Param text) {
    Str255 s;
    pstrGetIndStringMax(s, 256, alertListMessages, index);
    return alertMessage2(s, text);
}

int16_t alertMessageIndex(int16_t index) { return alertMessageIndex2(index, kEmpty); }

int16_t alertMessageIndString(int16_t list, int16_t index) {
    Str255 s;
    pstrGetIndStringMax(s, 256, alertListId(list), index);
    return alertMessage(s);
}

int16_t alertNotImplemented(void) { return alertMessage2(PSTR("Feature Not Implemented Yet."), kEmpty); }

// Item 1 continues and returns 1. Any other answer leaves the program through alertQuit, so no
// caller sees another result.
int16_t alertReportBug(ConstStr255Param a, ConstStr255Param b) {
    alertParamText(PSTR("Please report bug: "), a, b, PSTR("Do you want to try to continue?"));
    if (alertShow(3, alertBugId, nullptr) == 1) return 1;
    alertQuit();
}

int16_t alertBug(ConstStr255Param text) { return alertReportBug(text, kEmpty); }

int16_t alertBugIndex(int16_t index) {
    Str255 s;
    pstrGetIndStringMax(s, 256, alertListInternal, index);
    return alertBug(s);
}

void alertFatalCString(const char *text) {
    Str255 s;
    // A Pascal string holds at most 255 characters; anything longer is cut.
    size_t n = strnlen(text, 255);
    memcpy(s + 1, text, n);
    s[0] = (unsigned char)n;
    alertBug(s);
    // Reached when the user chose to continue: a fatal error ends the program whichever button was
    // pressed.
    alertQuit();
}

void alertQuit(void) { ExitToShell(); }

// Goes straight to the host's own box and not through alertShow, so it loads no alert resource and
// leaves gLast unchanged.
int32_t alertNoMemory(void) { return hostErrorBox("Unable to allocate sufficient memory!"); }

// ---- error texts --------------------------------------------------------

// ERR# 128: a count, then (lowest, highest, list) triples, big-endian.
static void errTableText(int32_t code, StringPtr dst) {
    Handle h = GetResource(kitFourCC("ERR#"), 128);
    // Without the table dst stays empty, which alertErrorText takes as its sign to use the general
    // text.
    if (!h || !*h) return;
    int32_t size = GetHandleSize(h);
    if (size < 2) return;
    const unsigned char *p = (const unsigned char *)*h;
    int32_t count = blkGetSwapped16(p);
    // A count that is negative or larger than the resource is replaced by the number of whole
    // triples present: 20 bytes hold (20 - 2) / 6 = 3.
    if (count < 0 || 2 + (int64_t)count * 6 > size) count = (size - 2) / 6;
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char *e = p + 2 + i * 6;
        int32_t lo = blkGetSwapped16(e), hi = blkGetSwapped16(e + 2), list = blkGetSwapped16(e + 4);
        // The first range that ends at or after the code decides, so the ranges must be in
        // ascending order. If that range starts above the code, the code lies in a gap and has no
        // text.
        if (hi < code) continue;
        // The lowest code of a range is string 1. With a range from -50, code -48 is string -48 +
        // 50 + 1 = 3.
        if (lo <= code) pstrGetIndStringMax(dst, 256, (int16_t)list, (int16_t)(code - lo + 1));
        return;
    }
}

void alertErrorText(int32_t code, StringPtr dst) {
    dst[0] = 0;
    errTableText(code, dst);
    if (dst[0] == 0) {
        // The general text carries the placeholder ^ERR, which is replaced by the number itself.
        pstrGetIndStringMax(dst, 256, 1023, 3);
        pstrReplaceParamLong(dst, PSTR("^ERR"), code);
    }
}

// The volume's name: a working directory stands for its volume, and the
// root directory's FSSpec carries the volume's name.
static Boolean volumeName(int16_t vRefNum, StringPtr name) {
    int16_t vol = vRefNum;
    int32_t dir = 0, proc = 0;
    // A reference that is no working directory makes the call fail and is then used as the volume
    // itself.
    if (GetWDInfo(vRefNum, &vol, &dir, &proc) != noErr) vol = vRefNum;
    FSSpec spec;
    if (FSMakeFSSpec(vol, fsRtDirID, kEmpty, &spec) != noErr || spec.name[0] == 0) return 0;
    pstrCopy(spec.name, name);
    return 1;
}

int16_t alertFileError(int32_t code, int16_t messageIndex, int16_t vRefNum, ConstStr255Param fileName) {
    Str255 volume, message, error, name, vname;
    // The volume's text names the volume if it can be found, otherwise another string that needs
    // no name is shown.
    if (volumeName(vRefNum, vname)) {
        pstrGetIndStringMax(volume, 256, 1023, 1);
        pstrReplaceParam(volume, PSTR("%"), vname);
    } else {
        pstrGetIndStringMax(volume, 256, 1023, 2);
    }
    pstrGetIndStringMax(message, 256, 1024, messageIndex);
    alertErrorText(code, error);
    // Names are cut to 31 characters and marked: one of 40 shows as 31 characters and "...". The
    // file name must not be null, since its length is read here.
    pstrCopyMax(fileName, name, 31);
    if (fileName[0] > 31) pstrAppend(name, PSTR("..."));
    alertParamTextIn(false, message, name, volume, error);
    return alertShow(2, alertFileErrorId, nullptr);
}

// ---- placement ----------------------------------------------------------

void alertPlace(int16_t alertId, Rect *r) {
    // An alert resource begins with its bounds. They are centred and written back into the loaded
    // copy, where the alert call then finds them. If the resource is absent or too short, r is
    // left untouched.
    Handle h = GetResource(kitFourCC("ALRT"), alertId);
    if (!h || !*h || GetHandleSize(h) < (int32_t)sizeof(Rect)) return;
    Rect box;
    memcpy(&box, *h, sizeof box);
    hostCenterRect(0, &box.left, &box.top, &box.right, &box.bottom);
    memcpy(*h, &box, sizeof box);
    if (r) *r = box;
}

// Centres the rectangle across the screen and puts a third of the spare height above it, below a
// menu bar of 20. On a 640 by 480 screen from 0, 0 a box of 300 by 100 gets left 170 and top (480
// - 20 - 100) / 3 + 20 = 140. The size is kept.
void alertPlaceRect(Rect *r) {
    const int16_t menuBar = 20;
    Rect screen = qd.screenBits.bounds;
    int16_t w = (int16_t)(r->right - r->left), h = (int16_t)(r->bottom - r->top);
    int16_t left = (int16_t)(screen.left + (screen.right - screen.left - w) / 2);
    int16_t top = (int16_t)((screen.bottom - screen.top - menuBar - h) / 3 + menuBar);
    r->left = left;
    r->right = (int16_t)(left + w);
    r->top = top;
    r->bottom = (int16_t)(top + h);
}

void alertInit(void) {}
