// Serial-port data capture: a character column fills with the bursts that
// arrive on COM1 to COM4. Each capture has a thread that reads the port
// and hands each burst to the frame window (WM_USER+50, checked against
// the blocks the thread registered); the frame queues it on the port's
// line queue and an idle task moves the queued bursts into the column.
//
// The thread reads with overlapped I/O and waits on a stop event beside
// the port, so stopping a capture ends its thread and the thread alone
// closes the port; the thread never shows a message itself: it posts the
// error, which the main thread shows.
#include "host/hostglobals.h"

#include <cstdio>
#include <cstring>

#include "host/logic/commrules.h"
#include "resources/win/resource_ids.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "shell/appstate.h"
#include "shell/services.h"
#include "table/smdata.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

// Runs the path from a serial port to rows of a table. commStartCapture ties together a
// CommCapture, its worker thread, two table listeners and an idle task; the worker posts global
// memory blocks, commQueuePush appends them to the port's queue, and commDrain turns them into
// fixed-width cells. The queues and the capture list have no lock, because the worker's functions
// never touch them: the worker shares just its CommThreadBlock, through the stop event and the
// interlocked error fields. commStopCapture takes it all apart again, and its order matters, since
// the listeners, the idle task and the thread all hold pointers into the capture it frees.
enum : int16_t { commErrOpen = 1, commErrWait = 2, commErrLine = 3 };

// What the worker and its starter share. It is embedded in CommCapture, so a capture must not be
// freed while its thread can still run.
struct CommThreadBlock {
    HWND frame;
    HANDLE thread, stop;
    DWORD threadId;
    // Null until the port is fully set up, and null again once closed; commPortClose relies on
    // this.
    HANDLE port;
    // The port's timeouts as they were found, put back on closing.
    COMMTIMEOUTS previous;
    CommPortSettings settings;
    // error holds one commErr code until commShowThreadError takes it; lineErrors holds the error
    // bits ClearCommError gave for commErrLine.
    volatile LONG error, lineErrors;
};

// One running capture, owned by the gCaptures list from commStartCapture until commStopCapture
// frees it.
struct CommCapture {
    // Four characters with no final zero, so not to be read as a C string.
    char tag[4];
    SmdTable *table;
    SmdVar *column;
    // Scratch space where one drain gathers its cells; shrunk to nothing after each write.
    Handle collection;
    int16_t width;
    HandlerRec *drain;
    SmdListenerBundle *bundle;
    CommThreadBlock thread;
    CommCapture *next;
};

// A node owns its block until commQueuePop hands the block on.
struct CommLineNode {
    HGLOBAL data;
    CommLineNode *next;
};

// Indexed by port - 1. Head and tail of a port are null together when its queue is empty.
static CommLineNode *gHead[4], *gTail[4];
static CommCapture *gCaptures;

Boolean commIsCaptureAllowed(void) { return hostTestSysFlags(hostFlagFullWin32) != 0; }

void commDefaultSettings(CommPortSettings *s) {
    // The built-in values go in first, so the settings are filled even when the ini holds no text.
    commBuiltInDefaults(s);
    char text[256];
    if (iniReadRealTimeCapture(text)) commReadSettingsText(text, int32_t(std::strlen(text)), s);
}

// ---- the settings dialog -----------------------------------------------------------------------

static void fillList(HWND dlg, int id, const char *const *items, int n, int selected) {
    for (int i = 0; i < n; i++) SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, LPARAM(items[i]));
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(selected), 0);
}

static int indexOfNumber(HWND dlg, int id, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value));
    // Searches from the top of the list and gives CB_ERR when the number is not there. Passed on
    // to CB_SETCURSEL, that leaves the list without a selection, which listNumber later refuses.
    return int(SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text)));
}

static bool listNumber(HWND dlg, int id, int32_t *out) {
    LRESULT sel = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
    char text[16];
    // CB_GETLBTEXT takes no buffer size, so the length is tested first: 15 characters and the
    // final zero just fit.
    if (sel == CB_ERR || SendDlgItemMessageA(dlg, id, CB_GETLBTEXTLEN, WPARAM(sel), 0) >= LRESULT(sizeof text))
        return false;
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(sel), LPARAM(text));
    *out = std::atoi(text);
    return true;
}

static void commDialogInit(HWND dlg, const CommPortSettings *s) {
    static const char *const ports[4] = {"COM1", "COM2", "COM3", "COM4"};
    static const char *const bits[2] = {"7", "8"}, *const parity[3] = {"NONE", "ODD", "EVEN"},
                             *const stop[2] = {"1", "2"};
    // Port and parity are kept by list position (COM3 is entry 2), while speed, data bits and stop
    // bits are matched by their text. The port and parity lists must therefore keep the order they
    // are filled in.
    fillList(dlg, 1050, ports, 4, s->port - 1);
    for (int32_t r : commBaudRates) {
        char t[16];
        std::snprintf(t, sizeof t, "%d", int(r));
        SendDlgItemMessageA(dlg, 1051, CB_ADDSTRING, 0, LPARAM(t));
    }
    SendDlgItemMessageA(dlg, 1051, CB_SETCURSEL, WPARAM(indexOfNumber(dlg, 1051, s->baud)), 0);
    fillList(dlg, 1052, bits, 2, 0);
    SendDlgItemMessageA(dlg, 1052, CB_SETCURSEL, WPARAM(indexOfNumber(dlg, 1052, s->dataBits)), 0);
    fillList(dlg, 1053, parity, 3, s->parity);
    fillList(dlg, 1054, stop, 2, 0);
    SendDlgItemMessageA(dlg, 1054, CB_SETCURSEL, WPARAM(indexOfNumber(dlg, 1054, s->stopBits)), 0);
    CheckDlgButton(dlg, 1055, s->dtrDsr ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, 1056, s->rtsCts ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, 1057, s->xonXoff ? BST_CHECKED : BST_UNCHECKED);
    hostCenterWindow(dlg, hostFrameWnd);
}

static bool commDialogRead(HWND dlg, CommPortSettings *s) {
    // Changes are gathered in a copy, so a list without a selection leaves the caller's settings
    // as they were.
    CommPortSettings t = *s;
    LRESULT port = SendDlgItemMessageA(dlg, 1050, CB_GETCURSEL, 0, 0),
            par = SendDlgItemMessageA(dlg, 1053, CB_GETCURSEL, 0, 0);
    if (port == CB_ERR || par == CB_ERR || !listNumber(dlg, 1051, &t.baud) || !listNumber(dlg, 1052, &t.dataBits) ||
        !listNumber(dlg, 1054, &t.stopBits))
        return false;
    t.port = int32_t(port) + 1;
    t.parity = int32_t(par);
    t.dtrDsr = IsDlgButtonChecked(dlg, 1055) == BST_CHECKED;
    t.rtsCts = IsDlgButtonChecked(dlg, 1056) == BST_CHECKED;
    t.xonXoff = IsDlgButtonChecked(dlg, 1057) == BST_CHECKED;
    *s = t;
    // This box stores the choice as the text commDefaultSettings reads back for the next new
    // capture.
    if (IsDlgButtonChecked(dlg, 1058) == BST_CHECKED) {
        char text[commSettingsTextMax];
        commFormatSettings(&t, text);
        iniWriteRealTimeCapture(text);
    }
    return true;
}

INT_PTR CALLBACK commSettingsDialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            // The dialog keeps just a pointer to the caller's settings, so they must live until
            // the modal dialog ends.
            SetWindowLongPtrA(dlg, DWLP_USER, lp);
            commDialogInit(dlg, reinterpret_cast<CommPortSettings *>(lp));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK) {
                auto *s = reinterpret_cast<CommPortSettings *>(GetWindowLongPtrA(dlg, DWLP_USER));
                // Lists that cannot be read close the dialog as a cancel, so IDOK guarantees that
                // the settings were filled.
                EndDialog(dlg, commDialogRead(dlg, s) ? IDOK : IDCANCEL);
                return TRUE;
            }
            if (LOWORD(wp) == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            if (hostTestSysFlags(hostFlagWin32s)) return FALSE;
            SetBkColor(HDC(wp), GetSysColor(COLOR_BTNFACE));
            // For the colour messages the return value is the background brush itself, not TRUE.
            // The system's brush needs no freeing.
            return INT_PTR(hostFaceBrush ? hostFaceBrush : GetSysColorBrush(COLOR_BTNFACE));
        default: return FALSE;
    }
}

static bool commRunSettingsDialog(CommPortSettings *s, SmdTable *t, SmdVar *column) {
    palHideAll();
    INT_PTR r = DialogBoxParamA(hostInstance, MAKEINTRESOURCEA(hostDlgCommSettings), hostFrameWnd, commSettingsDialog,
                                LPARAM(s));
    // The palettes come back before the result is tested, so a cancel shows them again too.
    palShowAll();
    if (r != IDOK) return false;
    char text[commSettingsTextMax];
    commFormatSettings(s, text);
    Str255 notes;
    std::strcpy(reinterpret_cast<char *>(notes), text);
    hostCStrToPStr(reinterpret_cast<char *>(notes));
    // The accepted settings also go into the column's notes; without a table and column the dialog
    // only changes s.
    if (t && column) smdVarSetNotes(t, column, notes);
    return true;
}

// ---- the thread --------------------------------------------------------------------------------

static bool commPortSetState(HANDLE port, const CommPortSettings *s) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    // Starting from the driver's current state keeps its values for the fields not set below.
    // DCBlength must be filled before the call.
    if (!GetCommState(port, &dcb)) return false;
    dcb.BaudRate = DWORD(s->baud);
    dcb.ByteSize = BYTE(s->dataBits);
    // The numbers are the parity list's positions: 0 none, 1 odd, 2 even.
    dcb.Parity = BYTE(s->parity == 1 ? ODDPARITY : s->parity == 2 ? EVENPARITY : NOPARITY);
    dcb.StopBits = BYTE(s->stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT);
    dcb.fOutxDsrFlow = s->dtrDsr ? 1 : 0;
    // With the handshake the driver works DTR by itself as its buffer fills; without it the line
    // is simply held on. RTS below follows the same rule.
    dcb.fDtrControl = s->dtrDsr ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fOutxCtsFlow = s->rtsCts ? 1 : 0;
    dcb.fRtsControl = s->rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = dcb.fInX = s->xonXoff ? 1 : 0;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.XonLim = 100;
    // The driver holds the sender back when fewer than 100 bytes of its input buffer are free;
    // with 4096 bytes that is near 3,996 waiting.
    dcb.XoffLim = 100;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    if (SetCommState(port, &dcb)) return true;
    // A port without modem lines (a virtual or pseudo-terminal port) can
    // refuse the DTR and RTS part alone: what counts for the data is that
    // the line settings took.
    DCB now;
    std::memset(&now, 0, sizeof now);
    now.DCBlength = sizeof now;
    return GetCommState(port, &now) && now.BaudRate == dcb.BaudRate && now.ByteSize == dcb.ByteSize &&
           now.Parity == dcb.Parity && now.StopBits == dcb.StopBits;
}

static bool commPortOpen(CommThreadBlock *b) {
    char name[16];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", int(b->settings.port));
    // Share mode 0 is required for a port, so the open fails while another program holds it. The
    // overlapped flag is what lets commAwait watch the stop event during a read.
    HANDLE port = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) return false;
    // EV_RXCHAR announces data; the other three make commReadLoop end after one last burst.
    SetCommMask(port, EV_RXCHAR | EV_CTS | EV_DSR | EV_BREAK);
    SetupComm(port, 4096, 4096);
    PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    // Must be read before the new timeouts are set, or closing would put back the capture's own.
    GetCommTimeouts(port, &b->previous);
    // A read ends after 20 ms of silence between bytes, or after 100 ms plus 10 ms for each byte
    // asked for: 110 ms for one byte, 600 ms for 50.
    COMMTIMEOUTS t = {20, 10, 100, 10, 100};
    SetCommTimeouts(port, &t);
    if (!commPortSetState(port, &b->settings)) {
        CloseHandle(port);
        return false;
    }
    // Set only now, so after a failed setup there is no port for commPortClose to close twice.
    b->port = port;
    EscapeCommFunction(port, SETDTR);
    return true;
}

static void commPortClose(CommThreadBlock *b) {
    // Makes a call without an open port do nothing, which matters when commThreadStop calls this
    // for a thread that never opened one.
    if (!b->port) return;
    SetCommMask(b->port, 0);
    EscapeCommFunction(b->port, CLRDTR);
    PurgeComm(b->port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    SetCommTimeouts(b->port, &b->previous);
    CloseHandle(b->port);
    b->port = nullptr;
}

// Waits for an overlapped operation or the stop event; false when stopped
// or failed.
static bool commAwait(CommThreadBlock *b, OVERLAPPED *ov, BOOL started, DWORD *got) {
    // An overlapped call that reports failure with ERROR_IO_PENDING is merely under way. The error
    // code has to be read before another call can change it.
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    HANDLE both[2] = {ov->hEvent, b->stop};
    if (!started) {
        // The operation's event stands first, so when both are signalled the finished operation
        // wins and its bytes are kept.
        DWORD w = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        if (w != WAIT_OBJECT_0) {
            CancelIo(b->port);
            // Cancelling only asks. Waiting here until the driver has let go is essential, because
            // the OVERLAPPED structure and the read buffer belong to the caller and are reused or
            // freed right after.
            GetOverlappedResult(b->port, ov, got, TRUE);
            return false;
        }
    }
    return GetOverlappedResult(b->port, ov, got, FALSE) != 0;
}

// One burst: reads until a read times out with nothing; the block holds
// every byte read and a zero byte after them.
static HGLOBAL commReadBurst(CommThreadBlock *b, bool *stopped) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 32);
    if (!block) return nullptr;
    SIZE_T used = 0;
    OVERLAPPED ov;
    for (;;) {
        DWORD errors = 0;
        COMSTAT st;
        std::memset(&st, 0, sizeof st);
        // Without a count the read falls back to a single byte.
        if (!ClearCommError(b->port, &errors, &st)) st.cbInQue = 0;
        // Even with nothing waiting, one byte is asked for: that read waits out the timeout, and
        // its coming back empty is what marks the end of the burst.
        DWORD want = st.cbInQue ? st.cbInQue : 1;
        // The extra byte is for the final zero: 30 bytes held and 5 waiting need 36, more than the
        // first 32.
        if (used + want + 1 > GlobalSize(block)) {
            HGLOBAL bigger = GlobalReAlloc(block, used + want + 1, GMEM_MOVEABLE | GMEM_ZEROINIT);
            // A failed GlobalReAlloc leaves the old block as it was, so the bytes read so far are
            // still delivered.
            if (!bigger) break;
            block = bigger;
        }
        char *p = static_cast<char *>(GlobalLock(block));
        std::memset(&ov, 0, sizeof ov);
        ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD got = 0;
        bool ok = commAwait(b, &ov, ReadFile(b->port, p + used, want, &got, &ov), &got);
        CloseHandle(ov.hEvent);
        if (ok) p[used + got] = 0;
        // The block must be unlocked before the next pass may resize it, and p is fetched anew
        // after each lock.
        GlobalUnlock(block);
        // The stop event is manual-reset, so looking at it here does not use it up for later
        // checks.
        if (WaitForSingleObject(b->stop, 0) == WAIT_OBJECT_0) *stopped = true;
        if (!ok) {
            errors = 0;
            if (!ClearCommError(b->port, &errors, &st)) errors = 0;
            if (errors && !*stopped) {
                // The bits are stored before the code, so whoever finds commErrLine also finds its
                // bits.
                InterlockedExchange(&b->lineErrors, LONG(errors));
                InterlockedExchange(&b->error, commErrLine);
            }
            break;
        }
        // A read that succeeds with no bytes timed out: the burst is complete.
        if (got == 0) break;
        used += got;
    }
    // Null tells the caller that nothing arrived, so no empty block is posted.
    if (used == 0) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

static void commPostError(CommThreadBlock *b, int16_t error) {
    InterlockedExchange(&b->error, error);
    // The message carries no block and serves as a wake-up; the code itself waits in b->error.
    PostMessageA(b->frame, hostMsgCommData, WPARAM(b->settings.port), 0);
}

// Hands one burst (or, with none, a line error) to the frame window.
static void commPostBurst(CommThreadBlock *b, HGLOBAL block) {
    if (block) {
        // Registered before it is posted, since the frame can handle the message before
        // PostMessageA returns.
        hostCommBlockPosted(block);
        if (!PostMessageA(b->frame, hostMsgCommData, WPARAM(b->settings.port), LPARAM(block))) {
            // After a failed post the block still belongs to this thread, so both the registration
            // and the memory are undone.
            hostCommBlockWithdrawn(block);
            GlobalFree(block);
        }
    } else if (b->error == commErrLine) {
        PostMessageA(b->frame, hostMsgCommData, WPARAM(b->settings.port), 0);
    }
}

// Reading without port events, for a driver that cannot wait for them:
// each read times out after about 110 ms of silence, so a burst still
// makes one value; line changes cannot be seen there.
static void commPollLoop(CommThreadBlock *b) {
    for (;;) {
        bool stopped = false;
        HGLOBAL block = commReadBurst(b, &stopped);
        commPostBurst(b, block);
        // A line error ends the loop after the bytes read before it have been posted.
        if (stopped || b->error == commErrLine) return;
        // A read that failed at once must not spin the thread.
        if (WaitForSingleObject(b->stop, block ? 0 : 20) == WAIT_OBJECT_0) return;
    }
}

static void commReadLoop(CommThreadBlock *b) {
    for (;;) {
        OVERLAPPED ov;
        std::memset(&ov, 0, sizeof ov);
        ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD mask = 0, got = 0;
        bool ok = commAwait(b, &ov, WaitCommEvent(b->port, &mask, &ov), &got);
        // Saved before CloseHandle, which could change the thread's last error.
        DWORD why = ok ? 0 : GetLastError();
        CloseHandle(ov.hEvent);
        bool stopped = WaitForSingleObject(b->stop, 0) == WAIT_OBJECT_0;
        // Tested before ok, because a stop also makes commAwait fail and would otherwise be
        // reported as commErrWait.
        if (stopped) return;
        if (!ok) {
            // Not supported (no modem lines to watch) or given up by the
            // driver at once: the port still reads, so poll it.
            if (why == ERROR_NOT_SUPPORTED || why == ERROR_OPERATION_ABORTED || why == ERROR_INVALID_PARAMETER) {
                SetCommMask(b->port, EV_RXCHAR);
                commPollLoop(b);
                return;
            }
            commPostError(b, commErrWait);
            return;
        }
        HGLOBAL block = commReadBurst(b, &stopped);
        commPostBurst(b, block);
        // A change on CTS or DSR, or a break, ends the thread, but only after the data that came
        // with it was posted. The CommCapture stays listed until commStopCapture.
        if (stopped || (mask & (EV_CTS | EV_DSR | EV_BREAK))) return;
    }
}

static DWORD WINAPI commThreadMain(void *arg) {
    CommThreadBlock *b = static_cast<CommThreadBlock *>(arg);
    if (!commPortOpen(b)) {
        commPostError(b, commErrOpen);
        return 0;
    }
    commReadLoop(b);
    commPortClose(b);
    return 0;
}

static bool commThreadStart(CommThreadBlock *b) {
    b->frame = hostFrameWnd;
    // Manual-reset, so that once set it stays set for each of the worker's later checks.
    b->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!b->stop) return false;
    // The frame and the stop event must be in place by now, as the thread may run at once.
    b->thread = CreateThread(nullptr, 0, commThreadMain, b, 0, &b->threadId);
    if (b->thread) return true;
    CloseHandle(b->stop);
    b->stop = nullptr;
    return false;
}

// Asks the thread to end and waits for it; only a thread stuck in the
// driver past the wait is terminated, and then the port is closed here.
static void commThreadStop(CommThreadBlock *b) {
    if (!b->thread) return;
    SetEvent(b->stop);
    // A thread that ended earlier by itself satisfies this wait at once; its handle is kept until
    // here.
    if (WaitForSingleObject(b->thread, 3000) != WAIT_OBJECT_0) {
        TerminateThread(b->thread, 0);
        commPortClose(b);
    }
    CloseHandle(b->thread);
    CloseHandle(b->stop);
    b->thread = b->stop = nullptr;
}

// ---- queues and the drain ----------------------------------------------------------------------

void commResetQueues(void) {
    // Drops the pointers without freeing nodes or blocks, so nothing may be queued when this is
    // called.
    for (int i = 0; i < 4; i++) gHead[i] = gTail[i] = nullptr;
}

// Can stop at the first match, since commStartCapture refuses a port that already has a capture.
static CommCapture *commCaptureOfPort(int16_t port) {
    for (CommCapture *c = gCaptures; c; c = c->next)
        if (c->thread.settings.port == port) return c;
    return nullptr;
}

static void commShowThreadError(CommCapture *c) {
    // Reading and clearing in one step shows each error once, even if the worker stores another
    // meanwhile.
    LONG e = InterlockedExchange(&c->thread.error, 0);
    if (e == commErrOpen) hostErrorBox("Unable to open connection to COM Port");
    else if (e == commErrWait) hostErrorBox("Comm timeout");
    else if (e == commErrLine) {
        char text[32];
        std::snprintf(text, sizeof text, "<CE-%u>", unsigned(c->thread.lineErrors));
        hostErrorBox(text);
    }
}

// Takes over the block: it is either queued or freed here. A block that arrives after its capture
// has stopped finds no capture and is freed.
void commQueuePush(int16_t port, HGLOBAL block) {
    CommCapture *c = port >= 1 && port <= 4 ? commCaptureOfPort(port) : nullptr;
    // Comes before the test for a missing block, because the worker reports errors with messages
    // that carry none.
    if (c) commShowThreadError(c);
    if (!block) return;
    if (!c) {
        GlobalFree(block);
        return;
    }
    CommLineNode *n = static_cast<CommLineNode *>(std::calloc(1, sizeof(CommLineNode)));
    if (!n) {
        GlobalFree(block);
        return;
    }
    n->data = block;
    if (gTail[port - 1]) gTail[port - 1]->next = n;
    else gHead[port - 1] = n;
    gTail[port - 1] = n;
}

static HGLOBAL commQueuePop(int16_t port) {
    CommLineNode *n = gHead[port - 1];
    if (!n) return nullptr;
    gHead[port - 1] = n->next;
    // Without this the next push would write its link into the node freed below.
    if (!gHead[port - 1]) gTail[port - 1] = nullptr;
    HGLOBAL data = n->data;
    std::free(n);
    return data;
}

static void commDiscardQueue(int16_t port) {
    while (HGLOBAL g = commQueuePop(port)) GlobalFree(g);
}

static int32_t commDrain(intptr_t arg1, intptr_t) {
    CommCapture *c = reinterpret_cast<CommCapture *>(arg1);
    int16_t port = int16_t(c->thread.settings.port);
    // Each cell is one byte longer than the value's width; this is also the stride given to the
    // table.
    int32_t count = 0, cell = c->width + 1;
    while (gHead[port - 1]) {
        // An empty burst is dropped, so the bursts behind it still arrive.
        HGLOBAL g = gHead[port - 1]->data;
        SIZE_T size = GlobalSize(g);
        const char *p = static_cast<const char *>(GlobalLock(g));
        bool empty = !p || size == 0 || p[0] == 0;
        if (!empty) {
            // With width 10 a cell takes 11 bytes, so the third value grows the handle to 33 and
            // is written at offset 22. Resizing can move the memory, so the handle is dereferenced
            // again afterwards.
            SetHandleSize(c->collection, (count + 1) * cell);
            if (MemError() != noErr) {
                GlobalUnlock(g);
                // Out of memory, the block stays at the head of the queue for the next idle pass,
                // and the values gathered so far are still written.
                break;
            }
            commBurstToValue(p, int32_t(size), c->width,
                             reinterpret_cast<unsigned char *>(*c->collection) + count * cell);
            count++;
        }
        if (p) GlobalUnlock(g);
        GlobalFree(commQueuePop(port));
    }
    if (count > 0) {
        // The request holds a plain pointer into the handle, so the handle must not move during
        // the write.
        HLock(c->collection);
        SmdPutRowRequest req;
        // Starting at the current row count puts the new values behind the rows already there.
        req.first = smdGetRowCount(c->table);
        req.n = count;
        req.m = 1;
        req.entry[0].var = c->column;
        req.entry[0].stride = cell;
        req.entry[0].source = *c->collection;
        smdPutRowValues(c->table, &req);
        HUnlock(c->collection);
        SetHandleSize(c->collection, 0);
    }
    return 1;
}

// ---- starting and stopping ---------------------------------------------------------------------

static Handle commToolRecord(const CommCapture *c) {
    unsigned char rec[200];
    int32_t n = commBuildToolRecord(&c->thread.settings, rec, sizeof rec);
    // A record that could not be built gives a null handle, which commOwnerListener takes as a
    // reason to change nothing.
    Handle h = n ? NewHandle(n) : nullptr;
    if (h) std::memcpy(*h, rec, size_t(n));
    return h;
}

void commStopCapture(CommCapture *c);

static int32_t commOwnerListener(intptr_t, intptr_t arg2, int32_t code, void *) {
    CommCapture *c = reinterpret_cast<CommCapture *>(arg2);
    if (code == 2) {
        // The new record is built before the old one is taken away, so a failure leaves the column
        // with the record it had.
        Handle h = commToolRecord(c);
        if (!h) return 0;
        if (Handle old = smdVarTakeFormulaBlob(c->column)) DisposeHandle(old);
        smdVarSetFormulaBlob(c->table, c->column, h);
        return 1;
    }
    // The capture is freed by this call, so c must not be used after it.
    if (code == 3) commStopCapture(c);
    return 1;
}

static int32_t commColumnListener(intptr_t, intptr_t arg2, int32_t code, void *data) {
    CommCapture *c = reinterpret_cast<CommCapture *>(arg2);
    // For this code data points to the column concerned; comparing it keeps events of other
    // columns from ending this capture.
    if (code == 3 && data && *static_cast<SmdVar **>(data) == c->column) commStopCapture(c);
    return 1;
}

static int16_t commStartCapture(const CommPortSettings *s, SmdTable *t, SmdVar *column) {
    if (commCaptureOfPort(int16_t(s->port))) {
        hostErrorBox("Unable to open connection to COM Port");
        return -1;
    }
    // Zeroed memory matters: a null port, bundle and drain are what the stopping code takes for
    // "not there".
    CommCapture *c = static_cast<CommCapture *>(std::calloc(1, sizeof(CommCapture)));
    Handle collection = c ? NewHandle(0) : nullptr;
    if (!c || !collection) {
        std::free(c);
        hostErrorBox("There is not enough memory to start the data capture.");
        return -108;
    }
    std::memcpy(c->tag, "Inst", 4);
    c->table = t;
    c->column = column;
    c->collection = collection;
    int32_t w = smdVarWidth(column) - 1;
    // Keeps the width between 1 and 255: a column width of 11 gives 10, while 300 gives 255.
    c->width = int16_t(w < 1 ? 1 : w > 255 ? 255 : w);
    c->thread.settings = *s;
    if (!commThreadStart(&c->thread)) {
        // Nothing is linked or registered yet, so these two are all there is to release.
        DisposeHandle(collection);
        std::free(c);
        return -1;
    }
    SmdListenerSpec spec;
    std::memset(&spec, 0, sizeof spec);
    // Both listeners carry the capture as a bare pointer, so they have to be unlinked before it is
    // freed.
    spec.entry[0] = {intptr_t(t), intptr_t(c), commOwnerListener, 0};
    spec.entry[1] = {intptr_t(t), intptr_t(c), commColumnListener, 0};
    c->bundle = smdAddListeners(t, &spec, 3);
    c->drain = appAddIdleHandler(intptr_t(c), 0, commDrain);
    c->next = gCaptures;
    gCaptures = c;
    return 0;
}

void commStopCapture(CommCapture *c) {
    CommCapture **p = &gCaptures;
    while (*p && *p != c) p = &(*p)->next;
    // The pointer is only compared up to here, so stopping a capture that is no longer listed does
    // nothing.
    if (!*p) return;
    *p = c->next;
    if (c->bundle) smdUnlinkListeners(c->table, c->bundle);
    c->bundle = nullptr;
    if (c->drain) appRemoveIdleHandler(c->drain);
    sbSetCTextWait("Terminating thread.", 1);
    // The thread has to be gone before the capture is freed, since its block lies inside. Bursts
    // posted but not yet handled are freed later by commQueuePush, which finds the port without a
    // capture.
    commThreadStop(&c->thread);
    commDiscardQueue(int16_t(c->thread.settings.port));
    DisposeHandle(c->collection);
    std::free(c);
}

int16_t commConfigureCapture(SmdTable *t, SmdVar *column) {
    CommPortSettings s;
    commDefaultSettings(&s);
    // A cancelled dialog gives -1 and starts nothing. An accepted one has already written the
    // column's notes, even if the start then fails.
    if (!commRunSettingsDialog(&s, t, column)) return -1;
    return commStartCapture(&s, t, column);
}

CommCapture *commCaptureOfColumn(SmdVar *column) {
    for (CommCapture *c = gCaptures; c; c = c->next)
        if (c->column == column) return c;
    return nullptr;
}

DWORD commCaptureThreadId(const CommCapture *c) { return c ? c->thread.threadId : 0; }

void commEditSettings(SmdTable *t, SmdVar *column) {
    // Works on the running capture's own settings. Speed, parity and the like are applied to a
    // port only in commPortOpen, so an edit reaches the notes and the stored record but not the
    // open line.
    if (CommCapture *c = commCaptureOfColumn(column)) commRunSettingsDialog(&c->thread.settings, t, column);
}

Boolean commColumnCaptures(SmdVar *column) { return commCaptureOfColumn(column) != nullptr; }

void commStopColumnCapture(SmdVar *column) {
    if (CommCapture *c = commCaptureOfColumn(column)) commStopCapture(c);
}

// The stored record stays the column's (the loader keeps it); a capture
// started from a file asks first, since the file alone would otherwise
// open a port and raise its DTR line.
void commStartFromTool(SmdTable *t, SmdVar *column, Handle record) {
    if (!commIsCaptureAllowed()) {
        hostErrorBox("Real-time data capture is not allowed in this version of Windows.");
        return;
    }
    // Tests the handle and also the pointer in it, which is null when the memory is gone.
    if (!record || !*record) return;
    uint32_t version = 0;
    char text[256];
    // Locked because the parser reads through a plain pointer into the record.
    HLock(record);
    int16_t r = commParseToolRecord(reinterpret_cast<const unsigned char *>(*record), int32_t(GetHandleSize(record)),
                                    &version, text);
    HUnlock(record);
    if (r != commRecordOk) {
        hostErrorBox("Unrecognized toolname.  It is possible this datatable refers to a Macintosh instrument.");
        return;
    }
    if (version > uint32_t(commToolVersion))
        hostInfoBox("This capture was stored by a newer version; its settings may not all be understood.");
    CommPortSettings s;
    // Text that cannot be read does not end the start: the user is told and the defaults take its
    // place.
    if (!commReadSettingsText(text, int32_t(std::strlen(text)), &s)) {
        hostInfoBox("Configuration information is incorrect.\r\nDefault configuration will be used instead.");
        commDefaultSettings(&s);
    }
    char ask[160];
    std::snprintf(ask, sizeof ask, "This data table captures data from COM%d. Start the capture now?", int(s.port));
    if (MessageBoxA(hostFrameWnd, ask, "QOB", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    commStartCapture(&s, t, column);
}

PicHandle commGetToolIcon(void) {
    Handle h = GetResource(0x50494354, 128);
    // Detached, the handle no longer belongs to the resource manager, so the caller has to dispose
    // of it. The result is null when the resource is not found.
    if (h) DetachResource(h);
    return reinterpret_cast<PicHandle>(h);
}
