// Window objects, the class table of window kinds 1 to 9, the list of
// objects with the front and target objects, untitled numbering, the
// Window menu commands, closing and disposing, and modeless dialogs.
#include "shell/winobj.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/control.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "host/logic/filenames.h"
#include "host/services.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "display/services.h"
#include "formula/services.h"
#include "foundation/services.h"
#include "io/services.h"
#include "kit/system.h"
#include "shell/services.h"
#include "table/services.h"
#include "tables/services.h"
#include "table/smdata.h"
#include "kit/asi.h"

// Ties each window to a record of procedures for its kind, so commands such as close and grow run
// through slots. A kind's class must exist first; winLinkObject then puts the new object at the
// head of a linked list, makes it front and target, and appends its title to the Window menu. Menu
// entries therefore run oldest first while the list runs newest first, and the index methods
// convert between them. Default titles share one counter that steps back when the latest is given
// up. Disposal undoes all this and must look up the menu entry before unlinking.
static WinClass *gClasses[9];
// While this is 0, winLinkObject leaves a new object out of the list, the menu and the front and
// target settings, so winObjectOf cannot find it.
static Boolean gListing = 1;
// The number the next untitled window will take, not the last one given.
static int32_t gUntitled = 1;

// ---- classes --------------------------------------------------------------------

WinClass *winNewClass(int32_t kind, const WinSlots *s) {
    // The block comes back cleared, so with no slots passed each procedure stays null, and callers
    // test a slot before using it.
    WinClass *c = (WinClass *)MEMNewClearAlert((int32_t)sizeof(WinClass), PSTR("windowClass"));
    if (!c) return nullptr;
    c->kind = kind;
    if (s) {
        c->winActivateProc = s->activate;
        c->winUpdateProc = s->update;
        c->winKeyProc = s->key;
        c->winGrowProc = s->grow;
        c->winZoomProc = s->zoom;
        c->winClickProc = s->click;
        c->winEditProc = s->edit;
        c->winPrintProc = s->print;
        c->winCloseProc = s->close;
        c->winIdleProc = s->idle;
        c->winMenusProc = s->menus;
        c->winSaveProc = s->save;
    }
    // A kind outside 1 to 9 still gets its record, but only the caller then holds it:
    // winClassOfKind cannot find it and winClearClasses does not free it.
    if (kind >= 1 && kind <= 9) gClasses[kind - 1] = c;
    return c;
}

WinClass *winClassOfKind(int32_t kind) { return kind >= 1 && kind <= 9 ? gClasses[kind - 1] : nullptr; }

// Objects keep plain pointers to these records, so no object that will still be used may be left
// when they are freed.
void winClearClasses(void) {
    for (WinClass *&c : gClasses) MEMFree(&c);
}

Boolean winRegisterJournal(void) {
    WinSlots s = {jrnWinActivate, jrnWinUpdate, jrnWinKey,   jrnWinGrow, jrnWinZoom, jrnWinClick,
                  jrnWinEdit,     jrnWinPrint,  jrnWinClose, jrnWinIdle, nullptr,    nullptr};
    return winNewClass(winKindJournal, &s) != nullptr;
}

Boolean winRegisterText(void) {
    WinSlots s = {textWinActivate, textWinUpdate, textWinKey,   textWinGrow, textWinZoom, textWinClick,
                  textWinEdit,     textWinPrint,  textWinClose, textWinIdle, nullptr,     textWinSave};
    return winNewClass(winKindText, &s) != nullptr;
}

// Kinds 2, 4 (with the formula engine), 6, 9 and 1, the help-link file
// opened between 4 and 6; the first failure stops.
Boolean winRegisterClasses(void) {
    winClearClasses();
    if (!winRegisterReport()) return 0;
    if (!exprInit()) return 0;
    // The result is ignored, so a failure here does not stop the remaining kinds from being
    // registered.
    winRegisterHelp();
    if (!winRegisterJournal()) return 0;
    if (!winRegisterText()) return 0;
    return svdRegisterClass();
}

// ---- objects ---------------------------------------------------------------------

static Boolean winTitleTaken(ConstStr255Param title, const WinObject *self) {
    for (WinObject *o = appWindowList(); o; o = o->next) {
        // The window's own title must not count as a clash, and an object whose window is gone has
        // no title to compare.
        if (o == self || !o->window) continue;
        Str255 other;
        GetWTitle(o->window, other);
        if (pstrEqual(other, title)) return 1;
    }
    return 0;
}

// One name, one window: a second report of one title is captioned as the
// Window menu lists it, "beaver1: Shewhart 2".
static void winNumberTitle(WinObject *o, Str255 title) {
    if (!title[0] || !winTitleTaken(title, o)) return;
    Str255 base, numbered;
    pstrCopy(title, base);
    // Leaves room in the 255 characters of a Str255 for the suffix: 250 plus a space plus three
    // digits is 254.
    if (base[0] > 250) base[0] = 250;
    // The first free number wins: with "Fit" and "Fit 2" open, a further "Fit" becomes "Fit 3".
    // The search ends at 999, and that last candidate is then used even if it is taken.
    for (int32_t n = 2; n < 1000; ++n) {
        pstrCopy(base, numbered);
        pstrAppend(numbered, PSTR(" "));
        pstrAppendLong(numbered, n);
        if (!winTitleTaken(numbered, o)) break;
    }
    winApplyTitle(o->window, numbered);
    // winApplyTitle may strip an extension, so the title is read back to give the menu the text
    // the window really shows.
    GetWTitle(o->window, title);
}

// The caller fills nothing in beforehand: all four fields are set here. The window should already
// have its title, since that title is checked for duplicates and copied to the menu.
void winLinkObject(WinObject *o, WindowPtr w, WinClass *cls, void *kindData) {
    o->window = w;
    o->cls = cls;
    o->kindData = kindData;
    o->next = nullptr;
    if (gListing) {
        o->next = appWindowList();
        appSetWindowList(o);
        appSetFrontObject(o);
        appSetTargetObject(o);
        Str255 title;
        title[0] = 0;
        if (w) {
            GetWTitle(w, title);
            winNumberTitle(o, title);
        }
        // An object without a window still gets an entry, with an empty title, so that entries and
        // list positions stay in step.
        menuAppendWindowItem(title);
    }
    menuEnableItemAt(menuWindow, 11);
}

void winSetListing(Boolean on) { gListing = on; }

// Safe to call for an object that was not listed: the walk finds nothing, and front and target are
// cleared only if they name this object.
void winUnlinkObject(WinObject *o) {
    if (!o) return;
    // The walk holds the address of the link rather than the object, so removing the head needs no
    // special case.
    for (WinObject **p = &appState()->windowList; *p; p = &(*p)->next) {
        if (*p == o) {
            *p = o->next;
            break;
        }
    }
    o->next = nullptr;
    if (appTargetObject() == o) appSetTargetObject(nullptr);
    if (appFrontObject() == o) appSetFrontObject(nullptr);
}

void winFreeObject(WinObject **o) {
    if (!o || !*o) return;
    winUnlinkObject(*o);
    MEMFree(o);
}

WinObject *winObjectOf(WindowPtr w) {
    if (!w) return nullptr;
    for (WinObject *o = appWindowList(); o; o = o->next)
        if (o->window == w) return o;
    return nullptr;
}

// This and the next three accessors accept a null object, so the result of a failed lookup can be
// passed straight in.
WindowPtr winWindowOf(WinObject *o) { return o ? o->window : nullptr; }
void *winDataOf(WinObject *o) { return o ? o->kindData : nullptr; }
// Points into the live window, so it is valid only until the window is closed.
Rect *winPortRectOf(WinObject *o) { return o && o->window ? &o->window->portRect : nullptr; }
int32_t winKindOf(WinObject *o) { return o && o->cls ? o->cls->kind : 0; }

int16_t winKindOfWindow(WindowPtr w) {
    // The value -1 is a marker and not a window, so it is turned away before anything reads
    // through it.
    if (!w || w == (WindowPtr)-1) return -1;
    if (palIndexOf(w) >= 0) return -1;
    WinObject *o = winObjectOf(w);
    // An object without a class gives 0, while a palette or a window without an object gives -1.
    return o ? (int16_t)winKindOf(o) : -1;
}

// The pointer is cast without a check, so it must be null or a real WinObject.
bool winIsLinkedSummary(void *object) {
    WinObject *o = (WinObject *)object;
    return o && winKindOf(o) == winKindTable && summIsSummaryWindow(o);
}

Boolean winIsLayered(WindowPtr w) {
    if (!w || w == (WindowPtr)-1) return 0;
    if (palIndexOf(w) >= 0) return 1;
    int32_t k = winKindOf(winObjectOf(w));
    return k == 1 || k == 2 || k == 7;
}

int32_t winCountObjects(void) {
    int32_t n = 0;
    for (WinObject *o = appWindowList(); o; o = o->next) n++;
    return n;
}

// Counts from the oldest object, as the Window menu does. With three objects, n = 1 walks two
// steps to the tail and n = 3 stays at the head; n = 0 or 4 gives null.
WinObject *winNthObject(int32_t n) {
    int32_t steps = winCountObjects() - n;
    if (n < 1 || steps < 0) return nullptr;
    WinObject *o = appWindowList();
    while (o && steps-- > 0) o = o->next;
    return o;
}

// Pass null to start at the newest object, then the previous result to continue. Fetch the next
// one before freeing the current, because unlinking clears its link.
WinObject *winNextOfKind(WinObject *o, int32_t kind) {
    for (WinObject *p = o ? o->next : appWindowList(); p; p = p->next)
        if (winKindOf(p) == kind) return p;
    return nullptr;
}

// The list runs newest first, so when several titles match, the window opened last is returned.
WinObject *winFindByTitle(ConstStr255Param title) {
    for (WinObject *o = appWindowList(); o; o = o->next) {
        if (!o->window) continue;
        Str255 t;
        GetWTitle(o->window, t);
        if (pstrFuzzyEqual(t, title)) return o;
    }
    return nullptr;
}

// The inverse of winNthObject: with three objects the head gives 3 and the tail 1. An object not
// in the list gives 0, which is no entry.
int32_t winMenuIndexOf(WinObject *o) {
    int32_t distance = 0;
    for (WinObject *p = appWindowList(); p; p = p->next, distance++)
        if (p == o) return winCountObjects() - distance;
    return 0;
}

// ---- titles ----------------------------------------------------------------------

static void winUntitledText(int32_t n, unsigned char *text) {
    GetIndString(text, 16018, 4);
    Str255 num;
    num[0] = 0;
    pstrAppendLong(num, n);
    pstrReplaceParam(text, PSTR("%"), num);
}

// Fills in the current number without using it up; only winApplyTitle advances the counter. A text
// that is not empty keeps its wording and has just its "%" replaced.
void winNumberTitle(unsigned char *text) {
    if (text[0] == 0) {
        winUntitledText(gUntitled, text);
        return;
    }
    Str255 num;
    num[0] = 0;
    pstrAppendLong(num, gUntitled);
    pstrReplaceParam(text, PSTR("%"), num);
}

int32_t winUntitledCounter(void) { return gUntitled; }
void winResetUntitled(void) { gUntitled = 1; }

// Rebuilds the title given out last, hence the counter minus one. On a 0 return the text is left
// untouched.
Boolean winDefaultTitle(unsigned char *text) {
    if (gUntitled < 1) return 0;
    winUntitledText(gUntitled - 1, text);
    return 1;
}

void winApplyTitle(WindowPtr w, ConstStr255Param title) {
    Str255 def, t;
    def[0] = 0;
    winNumberTitle(def);
    // Typing the very title that is due next also uses up its number. With the counter at 3,
    // either an empty title or the default text for 3 moves it to 4, so the next untitled window
    // does not repeat it.
    if (!title || title[0] == 0 || pstrEqual(title, def)) {
        gUntitled++;
        pstrCopy(def, t);
    } else {
        pstrCopy(title, t);
    }
    hostStripFileExtension(t);
    if (w) SetWTitle(w, t);
}

// The most recent untitled title is given up: the counter steps back.
static void winReleaseUntitled(WindowPtr w) {
    Str255 cur, last;
    if (!w || !winDefaultTitle(last)) return;
    GetWTitle(w, cur);
    // Only the latest number can be given back. With the counter at 4, a window titled with number
    // 3 lowers it to 3, while one with number 2 leaves it alone, as 3 may still be in use.
    if (pstrEqual(cur, last)) gUntitled--;
}

void winSetTitle(WinObject *o, ConstStr255Param title) {
    if (!o || !o->window) return;
    // Released before the new title is applied, so clearing the name of the latest untitled window
    // gives it the same number again.
    winReleaseUntitled(o->window);
    winApplyTitle(o->window, title);
    Str255 t;
    GetWTitle(o->window, t);
    // The title is read from the window because winApplyTitle may have replaced it with a default
    // or shortened it.
    menuSetWindowItemText(winMenuIndexOf(o), t);
}

// ---- disposal ------------------------------------------------------------------------

void winDispose(WinObject *o) {
    if (!o) return;
    if (o->window) {
        if (appEnvironment()->qdVersion >= 0x100) {
            PaletteHandle p = GetPalette(o->window);
            if (p) {
                // The palette is detached first so that the window never refers to a disposed one.
                SetPalette(o->window, nullptr, 0);
                DisposePalette(p);
            }
        }
        // Must come before the window closes, since the title is read from it.
        winReleaseUntitled(o->window);
        GrafPtr saved;
        GetPort(&saved);
        CloseWindo(o->window);
        // The port must not stay set to a window that no longer exists.
        if (saved == o->window) SetPort(nullptr);
        o->window = nullptr;
    }
    // The entry number comes from the object's place in the list, so it has to be found before
    // winFreeObject unlinks it.
    menuDeleteWindowItem(winMenuIndexOf(o));
    winFreeObject(&o);
}

// Puts modeless dialogs in one group with reports, so closing either kind closes both.
static int32_t winGroupOf(int32_t kind) { return kind == winKindDialog ? winKindReport : kind; }

// The 0x1000 flag is held for the whole run, and each way out clears it and rescans the layers. A
// return added in between must do the same.
void winCloseKind(int32_t kind, Boolean firstOnly) {
    palSetFlag(0x1000);
    kind = winGroupOf(kind);
    int16_t mode = winCloseUser;
    // With two or more modified tables the question is asked once for all of them. Answer 2
    // cancels, 3 discards and 4 saves; other answers pass the user mode to each close procedure.
    if (kind == winKindTable && appModifiedTableCount() > 1) {
        int16_t answer = alertShow(1, 259, nullptr);
        if (answer == 2) {
            palClearFlag(0x1000);
            palScanLayers();
            return;
        }
        mode = answer == 3 ? winCloseDiscard : answer == 4 ? winCloseSave : winCloseUser;
    }
    WindowPtr first = nullptr;
    WinObject *o = appWindowList();
    while (o) {
        // The close procedure may free the object, so its successor and its window are read
        // beforehand.
        WinObject *next = o->next;
        if (winGroupOf(winKindOf(o)) == kind && o->cls->winCloseProc) {
            WindowPtr w = o->window;
            int32_t r = o->cls->winCloseProc(o, mode);
            // A negative result stops the run and leaves the remaining windows open. A positive
            // one marks a window as closed, and the first of these is handed to
            // palSelectAfterClose.
            if (r < 0) break;
            if (r > 0 && !first) first = w;
        }
        // Ends the walk after the head of the list, the object linked last, whether or not its
        // kind matched.
        if (firstOnly) break;
        o = next;
    }
    palSelectAfterClose(first);
    palClearFlag(0x1000);
    palScanLayers();
}

// ---- redrawing -----------------------------------------------------------------------

static void winInvalPortOf(WindowPtr w) {
    if (!w) return;
    GrafPtr saved;
    GetPort(&saved);
    // InvalRect works on the current port, so the window is made current for the call and the old
    // port put back.
    SetPort(w);
    InvalRect(&w->portRect);
    SetPort(saved);
}

int32_t winInvalAll(WinObject *o, HandlerRec **idleVar) {
    if (o) winInvalPortOf(o->window);
    if (idleVar && *idleVar) {
        // The caller's variable is cleared along with the removal, so a second call does not
        // remove the handler again.
        appRemoveIdleHandler(*idleVar);
        *idleVar = nullptr;
    }
    return 0;
}

void winInvalPort(WindowPtr w) {
    if (hostTestSysFlags(hostFlagPaletteLoaded)) winInvalPortOf(w);
}

static Boolean winHasVisibleRegion(WindowPtr w) {
    // A window can be marked visible and yet be fully covered; its visible region is then empty
    // and drawing it would show nothing.
    return w && ((WindowPeek)w)->visible && w->visRgn && !EmptyRgn(w->visRgn);
}

void winUpdateNow(WindowPtr w) {
    if (w && GetWindowKind(w) != dialogKind && winHasVisibleRegion(w)) winUpdate(w, winObjectOf(w));
}

void winRefreshFront(void) {
    if (!hostTestSysFlags(hostFlagPaletteLoaded)) return;
    WindowPtr w = winFrontDocument();
    if (!w || GetWindowKind(w) == dialogKind || !winHasVisibleRegion(w)) return;
    // Marks the whole port as needing a redraw first, so the update that follows covers all of it
    // and not just parts already pending.
    winInvalPortOf(w);
    winUpdate(w, winObjectOf(w));
}

// Set while a grow slot runs, so a size change that calls winGrowTo again returns at once.
static Boolean gGrowing;

Boolean winIsGrowingTo(void) { return gGrowing; }

void winGrowTo(WindowPtr w, int16_t h, int16_t v) {
    WinObject *o = winObjectOf(w);
    if (!o || gGrowing || !((WindowPeek)w)->visible || !winHasVisibleRegion(w)) return;
    if (!o->cls->winGrowProc) return;
    gGrowing = 1;
    // The grow slot measures with GrowWindow from a start point to where
    // the mouse is (its button is up): the start is put so far from the
    // mouse that the measure is the size Windows gave. A port that has the
    // size already (the kit's own grow, echoed back) measures no change.
    Point p;
    kitGetMouseGlobal(&p);
    const Rect &pr = w->portRect;
    // The slot takes mouse minus start as the change in size. With a port 400 wide, a wanted width
    // of 500 and the mouse at 300, the start is 200, which measures as 100 wider.
    p.h = (int16_t)(p.h + (pr.right - pr.left) - h);
    p.v = (int16_t)(p.v + (pr.bottom - pr.top) - v);
    // A copy is needed because pr is a reference to the window's own rectangle and changes with
    // the resize.
    Rect before = w->portRect;
    o->cls->winGrowProc(o, p);
    gGrowing = 0;
    // Unchanged, the grow that sized the port is still running and draws
    // once its layout is done.
    if (w->portRect.right - w->portRect.left != before.right - before.left ||
        w->portRect.bottom - w->portRect.top != before.bottom - before.top)
        winUpdate(w, o);
}

// Takes a point in the window's own coordinates. The grow slot expects a global one, and
// LocalToGlobal converts by the current port, hence the switch.
void winGrowAtPoint(WindowPtr w, int16_t h, int16_t v) {
    WinObject *o = winObjectOf(w);
    if (!o || !o->cls->winGrowProc) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Point p;
    p.h = h;
    p.v = v;
    LocalToGlobal(&p);
    SetPort(saved);
    o->cls->winGrowProc(o, p);
}

void winCopyAsPicture(WinObject *o, int16_t mode) {
    sbSetText(PSTR("Copy Window"));
    GrafPtr w;
    if (o && o->window) {
        w = o->window;
    } else {
        GetPort(&w);
        // Without an object there is no update procedure to replay, so the current port's pixels
        // are copied instead.
        mode = 1;
    }
    if (!w || ZeroScrap() != noErr) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Rect frame = w->portRect;
    // Grown by one pixel on each side so that the border drawn later falls outside the window's
    // content.
    InsetRec(&frame, -1, -1);
    PicHandle pic = OpenPicture(&frame);
    if (mode == 1) {
        const BitMap *bits = GetPortBitMapForCopyBits((CGrafPtr)w);
        // Copying the port onto itself changes nothing on screen, but the open picture records the
        // pixels.
        CopyBits(bits, bits, &w->portRect, &w->portRect, srcCopy, nullptr);
    } else if (mode == 2 && o && o->cls->winUpdateProc) {
        // Mode 2 records the window's drawing commands rather than its pixels.
        o->cls->winUpdateProc(o);
    }
    FrameRec(&frame);
    ClosePicture();
    if (pic) {
        // PutScrap receives a raw pointer into the block, which must not move during the call.
        HLock((Handle)pic);
        PutScrap(GetHandleSize((Handle)pic), kitFourCC("PICT"), *(Handle)pic);
        HUnlock((Handle)pic);
        KillPicture(pic);
    }
    SetPort(saved);
}

// ---- modeless dialogs ----------------------------------------------------------------

static void winDlgEmptyUpdate(WinObject *) {}
static void winDlgEmptyGrow(WinObject *, Point) {}
static void winDlgEmptyZoom(WinObject *, int16_t) {}
static void winDlgEmptyClick(WinObject *, Point) {}

// The record given to dlgOpen is reached again through the window's reference value, so nothing
// else may be stored there.
static WinDlgRecord *winDlgRecordOf(WinObject *o) {
    return o && o->window ? (WinDlgRecord *)GetWRefCon(o->window) : nullptr;
}

void winDlgActivate(WinObject *o, EventRecord *e) {
    WinDlgRecord *r = winDlgRecordOf(o);
    if (r && r->activate) r->activate(o, e);
}

void winDlgKey(WinObject *o, EventRecord *e, int16_t ch) {
    WinDlgRecord *r = winDlgRecordOf(o);
    // Passes the character code from the low byte of the event message; the ch argument is not
    // used.
    if (r && r->event) r->event(o, e, (int16_t)(e->message & 0xFF));
    (void)ch;
}

void winDlgIdle(WinObject *, Point *) { utilArrowCursor(); }

// The dialog is taken down whatever the close procedure returns; the result only tells the caller
// how to go on. Without a close procedure it is 1.
int32_t winDlgClose(WinObject *o, int16_t mode) {
    WindowPtr w = o->window;
    WinDlgRecord *r = winDlgRecordOf(o);
    // With the window cleared, winDispose removes just the menu entry and the object. The window
    // itself stays for the close procedure and DisposeDialog.
    o->window = nullptr;
    winDispose(o);
    if (!w || !r) return 0;
    // The object is already freed here, so the close procedure must not follow the record's object
    // pointer.
    int32_t result = r->close ? r->close(w, mode) : 1;
    DisposeDialog(w);
    palShowAll();
    MEMFree(&r);
    return result;
}

// A prefix "Cars" and a title "Options" give "Cars: Options". Prefixes over 31 characters are cut
// there and marked with dots, and a null title keeps the dialog's own.
static void winDlgSetTitle(WindowPtr d, ConstStr255Param prefix, ConstStr255Param title) {
    Str255 t;
    pstrCopyMax(prefix, t, 31);
    if (prefix[0] > 31) pstrAppend(t, PSTR("..."));
    pstrAppend(t, PSTR(":"));
    pstrAppend(t, PSTR(" "));
    Str255 own;
    if (title) {
        pstrCopy(title, own);
    } else {
        GetWTitle(d, own);
    }
    pstrAppend(t, own);
    SetWTitle(d, t);
}

WinDlgRecord *winDlgNew(int16_t dialogId, int16_t hideItem, int32_t recordSize, WinDlgEventProc eventProc,
                        WinDlgActivateProc activateProc, WinDlgCloseProc closeProc, ConstStr255Param prefix,
                        ConstStr255Param title) {
    // The dialog class is made on first use, as winRegisterClasses does not register it.
    WinClass *cls = winClassOfKind(winKindDialog);
    if (!cls) {
        WinSlots s = {winDlgActivate,  winDlgEmptyUpdate, winDlgKey,      winDlgEmptyGrow,
                      winDlgEmptyZoom, winDlgEmptyClick,  dlgEditCommand, nullptr,
                      winDlgClose,     winDlgIdle,        nullptr,        nullptr};
        cls = winNewClass(winKindDialog, &s);
        if (!cls) return nullptr;
    }
    // Callers may ask for a larger record that starts with WinDlgRecord; a smaller size is raised
    // so that the common fields fit.
    if (recordSize < (int32_t)sizeof(WinDlgRecord)) recordSize = (int32_t)sizeof(WinDlgRecord);
    WinDlgRecord *r = (WinDlgRecord *)MEMNewClearAlert(recordSize, PSTR("dlg"));
    if (!r) return nullptr;
    r->event = eventProc;
    r->activate = activateProc;
    r->close = closeProc;
#ifdef _WIN32
    ASI_SetFlags(1, 0, 0, 0);
    ASI_SystemValue(1, 2, 1);
#endif
    WindowPtr d = dlgOpen(dialogId, hideItem, nullptr, (intptr_t)r);
#ifdef _WIN32
    ASI_SetFlags(1, 1, 0, 0);
#endif
    if (!d) {
        MEMFree(&r);
        return nullptr;
    }
    if (prefix) winDlgSetTitle(d, prefix, title);
    WinDlgObject *o = (WinDlgObject *)MEMNewClearAlert((int32_t)sizeof(WinDlgObject), PSTR("model scw"));
    if (!o) {
        DisposeDialog(d);
        MEMFree(&r);
        return nullptr;
    }
    // Linked after the title is set, because linking copies it to the menu and numbers it if
    // another window has the same one.
    winLinkObject(&o->base, d, cls, nullptr);
    r->object = &o->base;
    return r;
}

// ---- the Window menu --------------------------------------------------------------------

static WindowPtr winMenuTarget(void) {
    WindowPtr w = FrontWindow();
    // Palettes float above the documents, so the command goes to the front document instead.
    if (palIndexOf(w) >= 0) w = winFrontDocument();
    return w;
}

static WindowPtr winVisibleBehind(WindowPtr w) {
    for (WindowPeek p = ((WindowPeek)w)->nextWindow; p; p = p->nextWindow)
        if (p->visible) return (WindowPtr)p;
    return nullptr;
}

static void winSendOrHide(WindowPtr w, Boolean hide) {
    Boolean remembered = 0;
    if (hide && hostIsMdiMaximized()) {
        hostMdiMaximize(w, 0);
        remembered = 1;
    }
    WindowPtr behind = winVisibleBehind(w);
    // With no visible window behind, sending back would change nothing, and hiding leaves no
    // window to select.
    if (!behind) {
        if (hide) {
            HideWindow(w);
            if (remembered) hostSetMdiMaximized(1);
        }
        return;
    }
    if (!winIsLayered(behind)) palHideAll();
    if (hide) {
        HideWindow(w);
    } else {
        SendBehind(w, nullptr);
        HiliteWindow(w, 0);
    }
    palScanLayers();
    WindowPtr next = winFrontDocument();
    if (!next) next = palLayerWindow(20);
    if (!next) {
        if (hide && remembered) hostSetMdiMaximized(1);
        return;
    }
    if (hide && hostIsMdiMaximized()) hostMdiMaximize(next, 1);
    palSelectWindow(next);
}

static void winRename(WinObject *front) {
    WindowPtr w = front->window;
    if (!w) return;
    Str255 prompt, title, result;
    GetIndString(prompt, 4253, 40);
    GetWTitle(w, title);
    // Cancelling or entering an empty name leaves the title as it is.
    if (!dlgAskText(0, prompt, PSTR(""), PSTR(""), title, result) || result[0] == 0) return;
    if (winKindOf(front) == winKindTable) {
        // A table is renamed through its data, using the current table and not the window passed
        // in.
        scdatRenameTable(appCurrentTable(), result);
    } else {
        winSetTitle(front, result);
    }
}

void winMenuCommand(WinObject *front, int16_t item) {
    // Items past the fixed ones are windows: item 17 is entry 2, the second oldest.
    if (item > winMenuFixed) {
        winSelectMenuEntry(item - winMenuFixed);
        return;
    }
    WindowPtr w = winMenuTarget();
    // These three act on the window found by winMenuTarget, which must exist and not be minimized;
    // items 12 to 14 use the object passed in.
    if (item >= 9 && item <= 11) {
        if (!w) return;
        if (hostIsWindowIconic(w)) {
            SysBeep(10);
            return;
        }
    }
    switch (item) {
        case 1:
        case 2:
        case 3: palToggle((int16_t)(item - 1)); break;
        case 5: hostCascadeWindows(); break;
        case 6: hostTileWindows(); break;
        case 7: hostArrangeIcons(); break;
        case 9: winInvalPortOf(w); break;
        case 10: winSendOrHide(w, 0); break;
        case 11: winSendOrHide(w, 1); break;
        case 12:
            if (front) scdatOpenGroupTables(front);
            break;
        case 13:
            if (front) winRename(front);
            break;
        case 14:
            if (front) winCloseKind(winKindOf(front), 0);
            break;
        default: break;
    }
}

void winSelectMenuEntry(int32_t entry) {
    // Entries count from the oldest window, so with four objects entry 1 is three steps from the
    // head.
    int32_t steps = winCountObjects() - entry;
    if (entry < 1 || steps < 0) return;
    WinObject *o = appWindowList();
    while (o && steps-- > 0) o = o->next;
    if (!o || !o->window) return;
#ifdef _WIN32
    hostRestoreIfIconic(ASI_GethWnd(o->window));
#endif
    // Tested after the restore, so choosing the target window while it is minimized still brings
    // it back.
    if (o == appTargetObject()) return;
    ShowWindo(o->window);
    palSelectWindow(o->window);
    menuEnableItemAt(menuWindow, 11);
    SetPort(o->window);
    appSetFrontObject(o);
}
