// Text windows and the Log. A text window's vertical bar counts lines: its
// value is the line at the top of the view. Appends always go to the end
// and scroll it into view; when TextEdit's 32 K limit would be passed, the
// oldest whole lines make room.
#include "shell/textwin.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/jrnfile.h"
#include "display/jrnwin.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/control.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/print.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "kit/script.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/scwind.h"
#include "shell/services.h"
#include "shell/winobj.h"

// Keeps scrolling text windows whose record handle is stored as the window object's data and whose
// text lives in one TextEdit record. Output arrives through logAppendText, which edits the text
// and then sets the bar from it; scrolling runs the other way, moving the bar first and letting
// textFollowBar shift the text to match. The log writers format values and send them to the window
// in gLog, which is null until logOpen succeeds and is cleared again when that window closes. The
// window slots look the record up from the object on each call and do nothing much without one.
// Records are relocatable, so fields are reached through the handle each time.
static TextWinHandle gLog;

static TextWinHandle recOf(Handle h) { return (TextWinHandle)h; }

Handle textRecordOf(WinObject *o) {
    if (!o || winKindOf(o) != winKindText) return nullptr;
    return (Handle)winDataOf(o);
}

WinObject *textWindowObject(Handle record) { return record ? (*recOf(record))->window : nullptr; }

// Has the shape of a LogOwnerProc, so it can be given as a window's owner with the address of the
// pointer that must become null when the window closes.
void *appClearWord(void *address) {
    if (address) *(void **)address = nullptr;
    return address;
}

// ---- creation ---------------------------------------------------------------

// Courier 10, else the script's monospaced font, else font 4 at 9.
static void textUseFont(void) {
    // GetFNum leaves 0 for a font that is not installed, which is what moves on to the next
    // choice.
    int16_t f = 0;
    GetFNum(PSTR("Courier"), &f);
    if (f != 0) {
        TextFont(f);
        TextSize(10);
        return;
    }
    // The script value packs the font number in the high word and the size in the low word.
    int32_t mono = GetScript(0, smScriptMonoFondSize);
    if (mono > 0) {
        TextFont((int16_t)(mono >> 16));
        TextSize((int16_t)(mono & 0xFFFF));
        return;
    }
    TextFont(4);
    TextSize(9);
}

// The view leaves a strip for the bars at the right and bottom. The destination is the view less 2
// pixels at each side, which keeps characters and the caret off the edges. Its top equals the
// view's, so the text starts unscrolled.
static void textViewRects(WindowPtr w, Rect *view, Rect *dest) {
    *view = w->portRect;
    view->right = (int16_t)(view->right - hostScrollBarWidth);
    view->bottom = (int16_t)(view->bottom - hostScrollBarWidth);
    *dest = *view;
    InsetRect(dest, 2, 0);
}

// Counts whole lines in the height of the vertical bar. Never less than 1, even with no bar or no
// line height, so callers can page by it without checking.
static int16_t textLinesPerPage(TextWinHandle r) {
    ControlHandle bar = winVScrollBar((*r)->window);
    TEHandle te = (*r)->text;
    if (!bar || !te || (*te)->lineHeight <= 0) return 1;
    int16_t h = (int16_t)((*bar)->contrlRect.bottom - (*bar)->contrlRect.top);
    int16_t n = (int16_t)(h / (*te)->lineHeight);
    return n > 0 ? n : 1;
}

// With 100 lines and 20 to a page the maximum is 81; a text shorter than a page gives 0. It must
// be called again whenever the line count or the window's height changes, or the bar will stop
// short or run too far.
static void textSetMax(TextWinHandle r) {
    ControlHandle bar = winVScrollBar((*r)->window);
    if (!bar) return;
    int32_t max = (int32_t)(*(*r)->text)->nLines - textLinesPerPage(r) + 1;
    SetCtlMax(bar, (int16_t)(max < 0 ? 0 : max));
}

// The line at the top of the view.
static int16_t textTopLine(TEHandle te) {
    int16_t lh = (*te)->lineHeight > 0 ? (*te)->lineHeight : 1;
    return (int16_t)(((*te)->viewRect.top - (*te)->destRect.top) / lh);
}

// Scrolls the text so that the bar's line is at the top.
static void textFollowBar(TextWinHandle r) {
    ControlHandle bar = winVScrollBar((*r)->window);
    TEHandle te = (*r)->text;
    if (!bar || !te) return;
    int16_t dv = (int16_t)((textTopLine(te) - GetCtlValue(bar)) * (*te)->lineHeight);
    if (dv != 0) TEPinScroll(0, dv, te);
}

void textScrollBy(WinObject *o, int16_t delta) {
    TextWinHandle r = recOf(textRecordOf(o));
    ControlHandle bar = winVScrollBar(o);
    if (!r || !bar) return;
    // SetCtlValue holds the value between the bar's minimum and maximum, so callers may pass a
    // delta that overshoots; textFollowBar then reads back the value that was accepted.
    SetCtlValue(bar, (int16_t)(GetCtlValue(bar) + delta));
    textFollowBar(r);
}

// TrackControl calls this repeatedly while the mouse is held in an arrow or page area. It gets
// only the control, so the window object and record are found from the control's owner.
static void textScrollAction(ControlHandle c, int16_t part) {
    WinObject *o = winObjectOf((*c)->contrlOwner);
    TextWinHandle r = recOf(textRecordOf(o));
    if (!r) return;
    // A page step keeps one line of the previous page in sight: 20 visible lines move by 19.
    int16_t page = (int16_t)(textLinesPerPage(r) > 1 ? textLinesPerPage(r) - 1 : 1);
    switch (part) {
        case 20: textScrollBy(o, -1); break;
        case 21: textScrollBy(o, 1); break;
        case 22: textScrollBy(o, (int16_t)-page); break;
        case 23: textScrollBy(o, page); break;
        default: textFollowBar(r); break;  // after a thumb drag
    }
}

// Returns the new record, or null with everything built so far released; the owner is not called
// in that case. The readOnly flag stops typing, clicking and some edit commands, but not
// logAppendText, so a program can still write to such a window.
Handle logNewTextWindow(ConstStr255Param title, LogOwnerProc owner, void *ownerVariable, Boolean askToSave,
                        Boolean readOnly) {
    // Cleared memory means the text handle is null and modified is 0 until they are set.
    Handle h = NewHandleClear((Size)sizeof(TextWinRecord));
    if (!h) return nullptr;
    TextWinHandle r = recOf(h);
    (*r)->owner = owner;
    (*r)->ownerVariable = ownerVariable;
    (*r)->askToSave = askToSave ? 1 : 0;
    (*r)->readOnly = readOnly ? 1 : 0;
    GrafPtr saved;
    GetPort(&saved);
    Scwind *s = winNewScrolling(h, winClassOfKind(winKindText), title, 0, 0, PSTR(""));
    if (!s) {
        DisposeHandle(h);
        return nullptr;
    }
    WinObject *o = &s->header;
    (*r)->window = o;
    SetPort(o->window);
    // TENew takes its font and size from the current port, so the port and the font must be set
    // before it is called.
    textUseFont();
    Rect view, dest;
    textViewRects(o->window, &view, &dest);
    TEHandle te = TENew(&dest, &view);
    if (!te) {
        winDispose(o);
        DisposeHandle(h);
        SetPort(saved);
        return nullptr;
    }
    (*r)->text = te;
    // Without automatic scrolling, TESelView in logAppendText would have no effect.
    TEAutoView(1, te);
    if (s->vBar) SetCtlAction(s->vBar, textScrollAction);
    // Lines wrap to the view's width, so there is nothing to scroll sideways and the horizontal
    // bar stays inactive.
    if (s->hBar) HiliteControl(s->hBar, 255);
    textSetMax(r);
    ShowWindow(o->window);
    SetPort(saved);
    return h;
}

Handle logOpenTextWindow(ConstStr255Param title) { return logNewTextWindow(title, nullptr, nullptr, 0, 0); }

// ---- appending ----------------------------------------------------------------

// How much of the front must go so that `incoming` more characters fit
// below 32768: up to the first line start that leaves enough room, or
// exactly the excess when no line ends soon enough.
static int32_t textTrimLength(const char *s, int32_t length, int32_t incoming) {
    // With 32000 characters held and 1000 coming, the excess is 233. If the first return at or
    // after index 232 is at index 250, the cut is 251, which takes that return along; with no such
    // return it is 233.
    int32_t excess = length + incoming - textMaxLength;
    if (excess <= 0) return 0;
    for (int32_t i = excess; i < length; i++)
        if (s[i - 1] == '\r') return i;
    return excess < length ? excess : length;
}

// Does nothing for a null record, null text or a length below 1. The caller's port is put back at
// the end, so this can be called in the middle of other drawing.
void logAppendText(Handle record, const void *text, int32_t length) {
    TextWinHandle r = recOf(record);
    if (!r || !(*r)->text || !text || length <= 0) return;
    TEHandle te = (*r)->text;
    (*r)->modified = 1;
    // One append larger than TextEdit can hold keeps its own tail.
    if (length > textMaxLength) {
        text = (const char *)text + (length - textMaxLength);
        length = textMaxLength;
    }
    GrafPtr saved;
    GetPort(&saved);
    SetPort((*r)->window->window);
    int16_t linesBefore = (*te)->nLines;
    int32_t cur = (*te)->teLength;
    if (cur + length > textMaxLength) {
        int32_t cut = textTrimLength(*(*te)->hText, cur, length);
        // Munger with a null search pointer replaces the first cut bytes. The replacement must be
        // a non-null pointer of length 0, since a null one would make Munger only search.
        Munger((*te)->hText, 0, nullptr, cut, "", 0);
        (*te)->teLength = (int16_t)(cur - cut);
        TECalText(te);
    }
    // TextEdit limits a selection to the text's length, so this puts the insertion point at the
    // end.
    TESetSelect(textMaxLength, textMaxLength, te);
    TEInsert(text, length, te);
    TESelView(te);
    // The line count alone would miss a trim that drops as many lines as the new text adds. The
    // second test uses the length from before the cut, so it is true whenever text was removed.
    if ((*te)->nLines != linesBefore || cur + length > textMaxLength) {
        textSetMax(r);
        ControlHandle bar = winVScrollBar((*r)->window);
        if (bar) SetCtlValue(bar, GetCtlMax(bar));
        textFollowBar(r);
    }
    SetPort(saved);
}

void logAppendPString(Handle record, ConstStr255Param s) {
    if (s) logAppendText(record, s + 1, s[0]);
}

void logAppendChar(Handle record, char c) { logAppendText(record, &c, 1); }

void logWindowPrintf(Handle record, const char *format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length the full text would have had, so a longer result is cut to the
    // 1023 characters that are really in buf.
    if (n > (int)sizeof buf - 1) n = (int)sizeof buf - 1;
    logAppendText(record, buf, n);
}

// ---- the Log -------------------------------------------------------------------

int16_t logOpen(void) {
    if (gLog) return 0;
    // Closing the window runs appClearWord on &gLog, so the next logOpen makes a new Log instead
    // of using a disposed record.
    gLog = recOf(logNewTextWindow(PSTR("Log"), appClearWord, &gLog, 0, 0));
    return gLog ? 0 : 1;
}

// Redirects the log writers and returns the previous record so the caller can restore it. No owner
// is installed here: a window passed in must not be closed while it is still in gLog, unless its
// own owner clears that variable. Null makes the single-value writers silent and lets logOpen
// create a new Log.
Handle logSetWindow(Handle record) {
    Handle prev = (Handle)gLog;
    gLog = recOf(record);
    return prev;
}

Handle logWindow(void) { return (Handle)gLog; }

// Drops the text when there is no Log. The single-value writers therefore never open one, while
// the vector, matrix, string and printf writers do so through LogScope.
static void logText(const char *s, int32_t n) {
    if (gLog) logAppendText((Handle)gLog, s, n);
}
static void logC(const char *s) { logText(s, (int32_t)strlen(s)); }
static void logP(ConstStr255Param s) { logText((const char *)s + 1, s[0]); }

void logShort(int16_t v) { logLong(v); }
void logLong(int32_t v) {
    if (!gLog) return;
    Str255 t;
    numLongToText(t, v, 6);
    logP(t);
}
void logDouble(double v) {
    if (!gLog) return;
    Str255 t;
    numFormatDouble(t, v, 8, 99);
    logP(t);
}
void logTab(void) { logC("\t"); }
void logNewLine(void) { logC("\r"); }
void logEndLine(void) { logC("\r"); }
void logPString(ConstStr255Param s) {
    if (s) logP(s);
}

// Opens the Log for a multi-line writer and keeps the caller's port.
struct LogScope {
    GrafPtr saved;
    bool ok;
    LogScope() {
        GetPort(&saved);
        ok = logOpen() == 0;
    }
    ~LogScope() { SetPort(saved); }
};

static void logTitle(const char *title) {
    if (!title) return;
    logC(title);
    logC("\r");
}

// Values each followed by a tab, a return before every tenth after the
// first ten.
template <typename F>
static void logRow(int32_t n, F value) {
    for (int32_t i = 0; i < n; i++) {
        if (i > 0 && i % 10 == 0) logC("\r");
        Str255 t;
        value(i, t);
        logP(t);
        logC("\t");
    }
}

static void fmtLong(int32_t v, StringPtr t) { numLongToText(t, v, 6); }
static void fmtDouble(double v, StringPtr t) { numFormatDouble(t, v, 8, 99); }

void logShortVector(const char *title, const int16_t *v, int32_t n) {
    LogScope s;
    if (!s.ok) return;
    logTitle(title);
    logRow(n, [&](int32_t i, StringPtr t) { fmtLong(v[i], t); });
    logC("\r");
}
void logLongVector(const char *title, const int32_t *v, int32_t n) {
    LogScope s;
    if (!s.ok) return;
    logTitle(title);
    logRow(n, [&](int32_t i, StringPtr t) { fmtLong(v[i], t); });
    logC("\r");
}
void logVector(const char *title, const double *v, int32_t n) {
    LogScope s;
    if (!s.ok) return;
    logTitle(title);
    logRow(n, [&](int32_t i, StringPtr t) { fmtDouble(v[i], t); });
    logC("\r");
}
// Writes elements 0, stride, 2 * stride and so on, all on one line with no break after ten. With a
// stride equal to the column count, this lists one column of a matrix stored by rows.
void logStridedVector(const char *title, const double *v, int32_t n, int32_t stride) {
    LogScope s;
    if (!s.ok) return;
    logTitle(title);
    for (int32_t i = 0; i < n; i++) {
        Str255 t;
        fmtDouble(v[i * stride], t);
        logP(t);
        logC("\t");
    }
    logC("\r");
}
// Expects the lower triangle stored row by row, where row i has i + 1 values. For n = 3 the rows
// start at 0, 1 and 3, six values in all.
void logSymMatrix(const char *title, const double *packed, int32_t n) {
    LogScope s;
    if (!s.ok) return;
    logTitle(title);
    const double *row = packed;
    for (int32_t i = 0; i < n; i++) {
        // The lambda captures row by reference, so it must run before row is advanced below.
        logRow(i + 1, [&](int32_t k, StringPtr t) { fmtDouble(row[k], t); });
        logC("\r");
        row += i + 1;
    }
    logC("\r");
}
void logMatrix(const char *title, const double *v, int32_t rows, int32_t columns) {
    LogScope s;
    if (!s.ok) return;
    logTitle(title);
    for (int32_t i = 0; i < rows; i++) {
        // Values are stored by rows: with 4 columns, row 1 and column 2 read v[6]. Rows wider than
        // ten columns are broken by logRow.
        logRow(columns, [&](int32_t k, StringPtr t) { fmtDouble(v[i * columns + k], t); });
        logC("\r");
    }
    logC("\r");
}
void logStrings(const char *title, const unsigned char *const *strings, int32_t n) {
    LogScope s;
    if (!s.ok) return;
    logTitle(title);
    for (int32_t i = 0; i < n; i++) {
        // A null entry still gets its return, so line positions keep matching the array's indexes.
        if (strings[i]) logP(strings[i]);
        logC("\r");
    }
    logC("\r");
}
// Unlike logWindowPrintf, this opens the Log if needed, keeps at most 255 characters and adds a
// return.
void logPrintf(const char *format, ...) {
    LogScope s;
    if (!s.ok) return;
    char buf[256];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (n > 255) n = 255;
    logText(buf, n);
    logC("\r");
}

// ---- the window class's slots ---------------------------------------------------

static TextWinHandle slotRec(WinObject *o) { return recOf(textRecordOf(o)); }

void textWinActivate(WinObject *o, EventRecord *e) {
    TextWinHandle r = slotRec(o);
    if (!r) return;
    // A null event counts as a deactivation.
    Boolean active = e && (e->modifiers & activeFlag) != 0;
    SetPort(o->window);
    winScrollActivate(o, active);
    TEHandle te = (*r)->text;
    ControlHandle bar = winVScrollBar(o);
    if (active) {
        TEActivate(te);
        // TextEdit has its own scrap. It is filled from the desk scrap on activation so that text
        // copied elsewhere can be pasted here.
        TEFromScrap();
        if (bar) HiliteControl(bar, 0);
    } else {
        TEDeactivate(te);
        // The desk scrap must be emptied before TEToScrap, which adds the private scrap to what is
        // already there.
        ZeroScrap();
        TEToScrap();
        if (bar) HiliteControl(bar, 255);
    }
    // Done after winScrollActivate, so the horizontal bar ends up inactive whatever that call did
    // to it.
    if (ControlHandle h = winHScrollBar(o)) HiliteControl(h, 255);
}

void textWinUpdate(WinObject *o) {
    TextWinHandle r = slotRec(o);
    if (!r) return;
    SetPort(o->window);
    EraseRect(&o->window->portRect);
    TEUpdate(&o->window->portRect, (*r)->text);
    DrawControls(o->window);
    DrawGrowIcon(o->window);
}

void textWinKey(WinObject *o, EventRecord *, int16_t ch) {
    TextWinHandle r = slotRec(o);
    ControlHandle bar = winVScrollBar(o);
    if (!r) return;
    SetPort(o->window);
    int16_t page = textLinesPerPage(r);
    switch (ch) {
        case 1:
            if (bar) textScrollBy(o, (int16_t)(GetCtlMin(bar) - GetCtlValue(bar)));
            return;
        case 4:
            if (bar) textScrollBy(o, (int16_t)(GetCtlMax(bar) - GetCtlValue(bar)));
            return;
        // These keys move by a full page, without the line of overlap that the bar's page areas
        // keep.
        case 11: textScrollBy(o, (int16_t)-page); return;
        case 12: textScrollBy(o, page); return;
        default: break;
    }
    // The scrolling keys are handled above this test so that they also work in read-only windows.
    if ((*r)->readOnly) return;
    TEHandle te = (*r)->text;
    int16_t lines = (*te)->nLines;
    TEKey(ch, te);
    (*r)->modified = 1;
    if ((*te)->nLines != lines) textSetMax(r);
}

// Lays the bars and the text out again for the port's new size.
static void textRelayout(WinObject *o) {
    TextWinHandle r = slotRec(o);
    if (!r) return;
    Rect port = o->window->portRect;
    winScrollBarPlace(o, &port, 0);
    winScrollBarPlace(o, &port, 1);
    // Takes the bars out of the update region. textWinGrow invalidates the whole port before
    // calling here; doing it afterwards would undo this.
    if (ControlHandle h = winHScrollBar(o)) ValidRect(&(*h)->contrlRect);
    if (ControlHandle v = winVScrollBar(o)) ValidRect(&(*v)->contrlRect);
    TEHandle te = (*r)->text;
    int16_t top = textTopLine(te);
    Rect view, dest;
    textViewRects(o->window, &view, &dest);
    (*te)->viewRect = view;
    (*te)->destRect = dest;
    TECalText(te);
    // The new maximum has to be in place before the old top line is set, or the value would be
    // limited by the old one.
    textSetMax(r);
    ControlHandle bar = winVScrollBar(o);
    if (bar) SetCtlValue(bar, top);
    textFollowBar(r);
}

void textWinGrow(WinObject *o, Point globalPt) {
    SetPort(o->window);
    RgnHandle gray = GetGrayRgn();
    Rect limits = (*gray)->rgnBBox;
    int16_t min = (int16_t)(hostScrollBarWidth + 48);
    // GrowWindow reads this rectangle as sizes, not as a position: top and left are the smallest
    // height and width, bottom and right the largest, here those of the desktop region.
    limits.top = min;
    limits.left = min;
    limits.bottom = (int16_t)(limits.bottom - (*gray)->rgnBBox.top);
    limits.right = (int16_t)(limits.right - (*gray)->rgnBBox.left);
    int32_t size = GrowWindow(o->window, globalPt, &limits);
    if (size == 0) return;
    // The height is in the high word and the width in the low one: 0x012C0190 means 300 high and
    // 400 wide. Zero meant no change and returned above.
    SizeWindow(o->window, (int16_t)(size & 0xFFFF), (int16_t)(size >> 16), 1);
    InvalRect(&o->window->portRect);
    textRelayout(o);
}

void textWinZoom(WinObject *o, int16_t part) {
    TextWinHandle r = slotRec(o);
    if (!r) return;
    TEHandle te = (*r)->text;
    // The ideal height shows all the text: 100 lines of 12 pixels give 1200 plus the bar's width.
    // It is worked out in 32 bits and limited to 32000 because a Point holds 16-bit values. The
    // width stays as it is.
    int32_t h = (int32_t)(*te)->lineHeight * (*te)->nLines;
    if (h < 48) h = 48;
    h += hostScrollBarWidth;
    Rect p = o->window->portRect;
    Point want = {(int16_t)(h > 32000 ? 32000 : h), (int16_t)(p.right - p.left)};
    if (winZoom(o, part == inZoomIn, want)) textRelayout(o);
}

void textWinClick(WinObject *o, Point globalPt) {
    TextWinHandle r = slotRec(o);
    if (!r) return;
    SetPort(o->window);
    Point p = globalPt;
    GlobalToLocal(&p);
    ControlHandle c = nullptr;
    int16_t part = FindControl(p, o->window, &c);
    if (c && c == winVScrollBar(o)) {
        if (part == 129) {
            // A thumb drag is tracked with no action procedure, since one for the thumb would be
            // called without the control and part arguments. The text follows once, after the
            // button is released.
            TrackControl(c, p, nullptr);
            textScrollAction(c, part);
        } else if (part) {
            TrackControl(c, p, textScrollAction);
        }
        return;
    }
    if (c || (*r)->readOnly) return;
    if (PtInRect(p, &(*(*r)->text)->viewRect)) TEClick(p, (appEventModifiers() & appShiftBit) != 0, (*r)->text);
}

int32_t textWinEdit(WinObject *o, int16_t item) {
    TextWinHandle r = slotRec(o);
    if (!r) return 0;
    SetPort(o->window);
    TEHandle te = (*r)->text;
    // These commands are reported as handled, so the caller sees 1 even though nothing changed.
    if ((*r)->readOnly && (item == 3 || item == 4 || item == 6)) return 1;
    if (item == 10) {
        int16_t a = (*te)->selStart, b = (*te)->selEnd;
        if (a >= b) {
            SysBeep(10);
            return 1;
        }
        if (jrnOpen()) {
            // The block must not move while jrnAppendEditText works from a bare pointer into it.
            HLock((*te)->hText);
            jrnAppendEditText(*(*te)->hText + a, b - a, 0);
            HUnlock((*te)->hText);
        }
        return 1;
    }
    int16_t lines = (*te)->nLines;
    utilTEEditCommand(te, item);
    if (item == 3 || item == 6 || item == 8) (*r)->modified = 1;
    if ((*te)->nLines != lines) textSetMax(r);
    // Here the bar follows the text, the reverse of textFollowBar, because an edit can scroll the
    // text by itself. The maximum is updated first so that it does not hold the value back.
    if (ControlHandle bar = winVScrollBar(o)) SetCtlValue(bar, textTopLine(te));
    return 1;
}

void textWinIdle(WinObject *o, Point *localPt) {
    TextWinHandle r = slotRec(o);
    if (!r || (*r)->readOnly) return;
    TEIdle((*r)->text);
    // Without a mouse position the caret still blinks, but the cursor is left alone.
    if (!localPt) return;
    if (PtInRect(*localPt, &(*(*r)->text)->viewRect)) {
        CursHandle beam = GetCursor(1);
        if (beam) SetCursor(*beam);
    } else {
        utilArrowCursor();
    }
}

// ---- printing ------------------------------------------------------------------

void textWinPrint(WinObject *o, GrafPtr port, const Rect *page) {
    TextWinHandle r = slotRec(o);
    if (!r || !port || !page) return;
    TEHandle te = (*r)->text;
    SetPort(port);
    TextFont((*te)->txFont);
    TextSize((*te)->txSize);
    TextFace((*te)->txFace);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t lh = (int16_t)(fi.ascent + fi.descent + fi.leading);
    if (lh <= 0) return;
    // Two lines are kept free at the bottom for the page number: a page 720 high with 12-pixel
    // lines holds 60 - 2 = 58, so the second page starts at line index 58.
    int32_t perPage = (page->bottom - page->top) / lh - 2;
    if (perPage < 1) perPage = 1;
    int32_t lines = (*te)->nLines;
    // s is a bare pointer used across printing calls that can move memory, so the text stays
    // locked until the loop ends.
    HLock((*te)->hText);
    const char *s = *(*te)->hText;
    for (int32_t first = 0, n = 1; first < lines; first += perPage, n++) {
        PrOpenPage((TPPrPort)port, nullptr);
        if (PrError() == noErr) {
            Str255 num;
            NumToString(n, num);
            MoveT((int16_t)((page->left + page->right - StringWidth(num)) / 2), (int16_t)(page->bottom - lh));
            DrawString(num);
            int16_t y = (int16_t)(page->top + fi.ascent);
            for (int32_t i = first; i < lines && i < first + perPage; i++, y = (int16_t)(y + lh)) {
                // Reading entry i + 1 is valid for the last line too, since TextEdit keeps one
                // more start that marks the end of the text. Trailing returns are removed because
                // DrawText does not treat them as line breaks.
                int16_t a = (*te)->lineStarts[i], len = (int16_t)((*te)->lineStarts[i + 1] - a);
                while (len > 0 && s[a + len - 1] == '\r') len--;
                MoveT(page->left, y);
                DrawText(s, a, len);
            }
        }
        // Each PrOpenPage needs its PrClosePage, even after an error. The check that follows ends
        // the loop when printing has failed or been cancelled.
        PrClosePage((TPPrPort)port);
        if (PrError() != noErr) break;
    }
    HUnlock((*te)->hText);
}

// ---- closing and saving ----------------------------------------------------------

int32_t textWinClose(WinObject *o, int16_t mode) {
    TextWinHandle r = slotRec(o);
    if (!r) {
        winDispose(o);
        return 1;
    }
    if ((*r)->askToSave && (*r)->modified && mode != winCloseDiscard) {
        Str255 title;
        GetWTitle(o->window, title);
        ParamText(title, PSTR(""), PSTR(""), PSTR(""));
        int16_t answer = alertShow(0, 258, nullptr);
        if (answer == 1) {
            if (textWinSave(o, 0) != 0) return 0;
        } else if (answer != 2) {
            return 0;
        }
    }
    // The owner is told first, while the record still exists, so that it can drop its pointer. The
    // text goes before the window whose port it draws in, and the record goes last because the
    // window object refers to it.
    if ((*r)->owner) (*r)->owner((*r)->ownerVariable);
    TEDispose((*r)->text);
    (*r)->text = nullptr;
    winDispose(o);
    DisposeHandle((Handle)r);
    return 1;
}

// Returns 0 on cancel, with the record untouched. Otherwise the file's place is stored and the
// window takes its name, before anything is written.
static Boolean textAskSaveFile(WinObject *o, TextWinHandle r) {
    Str255 title;
    GetWTitle(o->window, title);
    SFReply reply;
    if (!hostGetTextFile(0, "Save Text File As:", title, &reply) || !reply.good) return 0;
    int16_t vol = reply.vRefNum;
    int32_t dir = 0, proc = 0;
    // The reply's volume number can be a working directory, which is resolved into a real volume
    // and directory. If that fails, the number is kept with directory 0, which makes the file
    // calls use the directory it stands for.
    if (GetWDInfo(reply.vRefNum, &vol, &dir, &proc) != noErr) {
        vol = reply.vRefNum;
        dir = 0;
    }
    (*r)->vRefNum = vol;
    (*r)->dirID = dir;
    memcpy((*r)->fileName, reply.fName, (size_t)reply.fName[0] + 1);
    winSetTitle(o, reply.fName);
    return 1;
}

// Each run up to and including a return, then a line feed; the tail after
// the last return as it is.
static OSErr textWriteCrLf(int16_t ref, const char *s, int32_t n) {
    int32_t start = 0;
    for (int32_t i = 0; i < n; i++) {
        if (s[i] != '\r') continue;
        int32_t count = i + 1 - start;
        OSErr e = FSWrite(ref, &count, s + start);
        if (e != noErr) return e;
        count = 1;
        if ((e = FSWrite(ref, &count, "\n")) != noErr) return e;
        start = i + 1;
    }
    int32_t count = n - start;
    return count > 0 ? FSWrite(ref, &count, s + start) : (OSErr)noErr;
}

// Returns 0 only when the text was written; 1 covers a cancel as well as a file error, and
// textWinClose relies on this to keep the window. Each call asks for a file, whatever the flag.
int32_t textWinSave(WinObject *o, Boolean) {
    TextWinHandle r = slotRec(o);
    if (!r) return 1;
    if (!textAskSaveFile(o, r)) return 1;
    utilWatchCursor();
    int16_t vol = (*r)->vRefNum;
    int32_t dir = (*r)->dirID;
    Str255 name;
    // A copy on the stack stays put while the file calls run; a pointer into the relocatable
    // record might not.
    memcpy(name, (*r)->fileName, (size_t)(*r)->fileName[0] + 1);
    OSErr e = HDelete(vol, dir, name);
    // A missing file is the normal case for a new name, not an error.
    if (e == fnfErr) e = noErr;
    if (e == noErr) e = HCreate(vol, dir, name, kitFourCC("ttxt"), kitFourCC("TEXT"));
    int16_t ref = 0;
    if (e == noErr) e = HOpenDF(vol, dir, name, fsRdWrPerm, &ref);
    if (e == noErr) {
        TEHandle te = (*r)->text;
        HLock((*te)->hText);
        e = textWriteCrLf(ref, *(*te)->hText, (*te)->teLength);
        HUnlock((*te)->hText);
        OSErr c = FSClose(ref);
        // The file is closed even after a failed write, and the earlier error is the one reported.
        if (e == noErr) e = c;
    }
    utilArrowCursor();
    if (e != noErr) {
        alertFileError(e, 4, vol, name);
        return 1;
    }
    (*r)->modified = 0;
    return 0;
}
