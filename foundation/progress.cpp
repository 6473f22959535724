// The progress window: dialog 700 with a Cancel button, a bar drawn by
// the program, the task's title and its message.
#include "foundation/progress.h"

#include "foundation/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/os.h"
#include "kit/quickdraw.h"
#include "kit/window.h"

void progressOpen(ProgressRec **var, ConstStr255Param title, int32_t total) {
    *var = (ProgressRec *)MEMNewClear((int32_t)sizeof(ProgressRec), PSTR("progress"));
    if (!*var) return;
    (*var)->nextRefresh = TickCount() + progressInterval;
    progressSetTitle(*var, title, total);
}

static void setItemText(DialogPtr d, int16_t item, ConstStr255Param text) {
    int16_t type;
    Handle h;
    Rect box;
    GetDialogItem(d, item, &type, &h, &box);
    if (h) hostSetDialogItemText(h, text);
}

void progressSetTitle(ProgressRec *p, ConstStr255Param title, int32_t total) {
    p->count = 0;
    p->total = total;
    pstrCopy(title ? title : PSTR(""), p->title);
    if (p->dialog) {
        setItemText((DialogPtr)p->dialog, progressTitleItem, p->title);
        progressInvalItem(p->dialog, progressBarItem);
    }
}

// Escape and command-period in the dialog mean Cancel, as in every dialog.
static Boolean cancelKey(const EventRecord *ev) {
    if (ev->what != keyDown && ev->what != autoKey) return 0;
    unsigned char ch = (unsigned char)(ev->message & charCodeMask);
    return (!(ev->modifiers & cmdKey) && ch == 27) || utilIsCommandPeriod(ev);
}

// The dialog's own events; Cancel ends the task. Other windows' updates are
// handed to them so they keep redrawing while the task runs. Any other
// window's event stays queued, in its order, for the event loop once the
// task ends: a click made meanwhile is taken then, not lost. At most a
// queue's worth is taken, so a stream of events cannot hold the task up.
enum : int32_t { progressMaxEvents = 32 };
static bool forDialog(const EventRecord *ev, DialogPtr d) {
    if (ev->what == mouseDown || ev->what == mouseUp) {
        WindowPtr w = nullptr;
        FindWindow(ev->where, &w);
        return w == (WindowPtr)d;
    }
    return FrontWindow() == (WindowPtr)d;
}

static int16_t progressEvents(ProgressRec *p) {
    EventRecord ev;
    for (int32_t i = 0; i < progressMaxEvents; ++i) {
        DialogPtr hit = nullptr;
        int16_t item = 0;
        if (GetNextEvent(updateMask, &ev)) {
            if ((DialogPtr)ev.message != p->dialog) dlgPassEvent((DialogPtr)p->dialog, &ev);
            else DialogSelect(&ev, &hit, &item);
            continue;
        }
        const uint16_t input = mDownMask | mUpMask | keyDownMask | keyUpMask | autoKeyMask;
        if (!EventAvail(input, &ev) || !forDialog(&ev, (DialogPtr)p->dialog)) break;
        GetNextEvent(input, &ev);
        if (cancelKey(&ev) && FrontWindow() == (WindowPtr)p->dialog) return 1;
        if (DialogSelect(&ev, &hit, &item) && hit == p->dialog && item == progressCancelItem) return 1;
    }
    DrawDialog((DialogPtr)p->dialog);
    return 0;
}

// A count of -1 adds one on every call, not only at refreshes, so a loop
// that reports each step ends with a full bar.
int16_t progressUpdate(ProgressRec *p, int32_t count, ConstStr255Param message) {
    if (p) p->count = count == -1 ? p->count + 1 : count;
    if (!p || !p->dialog) {
        if (hostEscPressed() > 0) return 1;
        if (!p || TickCount() < p->nextRefresh) return 0;
        progressShow(p);
    }
    uint32_t now = TickCount();
    if (now < p->nextRefresh) return 0;
    p->nextRefresh = now + progressInterval;
    pstrCopy(message ? message : PSTR(""), p->message);
    if (!p->dialog) return 0;
    setItemText((DialogPtr)p->dialog, progressMessageItem, p->message);
    progressInvalItem(p->dialog, progressBarItem);
    return progressEvents(p);
}

void progressClose(ProgressRec **var) {
    ProgressRec *p = *var;
    if (!p) return;
    if (p->dialog) DisposeDialog((DialogPtr)p->dialog);
    MEMFree(var);
}

static void barProc(DialogPtr d, int16_t item) { progressBarProc(d, item); }

void progressShow(ProgressRec *p) {
    GrafPtr saved;
    GetPort(&saved);
    // Placed where the host puts dialogs: where the resource puts it, its
    // caption would be under the toolbar.
    dlgCenterResource(progressDialogId);
    DialogPtr d = GetNewDialog(progressDialogId, nullptr, (WindowPtr)-1);
    if (!d) return;
    p->dialog = d;
    SetWRefCon(d, (intptr_t)p);
    SetWTitle(d, PSTR("QOB Progress"));
    int16_t type;
    Handle h;
    Rect box;
    GetDialogItem(d, progressBarItem, &type, &h, &box);
    SetDialogItem(d, progressBarItem, type, (Handle)(void *)barProc, &box);
    setItemText(d, progressTitleItem, p->title);
    setItemText(d, progressMessageItem, p->message);
    ShowWindow(d);
    SetPort(d);
    DrawDialog(d);
    SetPort(saved);
}

void progressInvalItem(void *dialog, int16_t item) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort((DialogPtr)dialog);
    int16_t type;
    Handle h;
    Rect box;
    GetDialogItem((DialogPtr)dialog, item, &type, &h, &box);
    InvalRect(&box);
    SetPort(saved);
}

// The done part is count x inner width / total pixels from the left.
int32_t progressDoneWidth(int32_t count, int32_t width, int32_t total) {
    if (total < 1 || count <= 0) return 0;
    int64_t w = (int64_t)count * width / total;
    return (int32_t)(w > width ? width : w);
}

void progressBarProc(void *dialog, int16_t item) {
    DialogPtr d = (DialogPtr)dialog;
    ProgressRec *p = (ProgressRec *)GetWRefCon(d);
    if (!p || p->total < 1) return;
    int16_t type;
    Handle h;
    Rect box;
    GetDialogItem(d, item, &type, &h, &box);
    FrameRect(&box);
    InsetRect(&box, 1, 1);
    Rect done = box, rest = box;
    done.right = (int16_t)(box.left + progressDoneWidth(p->count, box.right - box.left, p->total));
    rest.left = done.right;
    if ((((CGrafPtr)d)->portVersion & 0xC000) == 0xC000) {
        static const RGBColor restColor = {0xCCCC, 0xCCCC, 0xFFFF}, doneColor = {0x4000, 0x4000, 0x4000};
        RGBForeColor(&restColor);
        PaintRect(&rest);
        RGBForeColor(&doneColor);
        PaintRect(&done);
        ForeColor(blackColor);
        BackColor(whiteColor);
    } else {
        FillRect(&rest, &qd.ltGray);
        FillRect(&done, &qd.black);
    }
}
