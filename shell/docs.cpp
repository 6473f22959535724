// Report documents and the report window class (kind 2).
#include "shell/services.h"
#include "shell/docs.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/editbox.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "table/smdlisten.h"
#include "table/smdsubview.h"

// Creates report documents in scrolling windows and supplies the window procedures that
// winRegisterReport installs for their class. A window object's kindData leads to its DocRecord,
// which points back to the window and owns a display tree. The content rectangle is the visible
// part of the report: scrolling moves it, and the port origin is set from it for drawing and
// clicks, but to 0,0 for controls. A change sets relayout; docExtent lays the tree out again while
// it is set, and docSyncScrollBars clears it once the bars know the new size. docDispose undoes
// what docNew set up.
static uint32_t gSerial;
static MenuHandle gReportMenu;
// Window for copies to destination 'w'; forgetTextEdit is handed over with its address so the
// handle can be cleared, and the next such copy makes a new window.
static Handle gTextEditWindow;

void docResetSerial(void) { gSerial = 0; }

// The cast relies on the WinObject header being the first member of Scwind.
static Scwind *scwOf(WinObject *o) { return (Scwind *)o; }
// Makes no check of the window's class, so it suits objects known to be reports; docOfObject tests
// the kind first.
static DocRecord *docOf(WinObject *o) { return o ? (DocRecord *)o->kindData : nullptr; }
static WinObject *objOf(DocRecord *r) { return r && r->window ? &r->window->header : nullptr; }

// ---- creation and life ------------------------------------------------------

static int32_t docStyleChanged(intptr_t report, intptr_t, const PrefStyleChange *) {
    // docInvalFront works on the front object, so this report is put in front for the call and the
    // former one restored.
    WinObject *prev = appFrontObject();
    appSetFrontObject(objOf((DocRecord *)report));
    docInvalFront();
    appSetFrontObject(prev);
    return 1;
}

// recordSize may exceed DocRecord, which lets a report kind keep its own fields behind the common
// ones; smaller sizes are raised. The block starts zeroed, so hooks, root and selection begin as
// null. With a table, the title reads as the table's name, a colon and the given title. Returns
// null if the record or the window cannot be made.
DocRecord *docNew(ConstStr255Param title, int32_t recordSize, DocCloseProc closeProc, SmdTable *table,
                  uint32_t kindCode) {
    Str255 wt;
    wt[0] = 0;
    if (table) {
        pstrCopy(smdGetNameC(table), wt);
        pstrAppend(wt, PSTR(": "));
    }
    pstrAppend(wt, title);
    if (recordSize < (int32_t)sizeof(DocRecord)) recordSize = (int32_t)sizeof(DocRecord);
    DocRecord *r = (DocRecord *)MEMNewZero(recordSize, PSTR("doc"));
    if (!r) return nullptr;
    r->closeProc = closeProc;
    Scwind *s = winNewScrolling(r, winClassOfKind(winKindReport), wt, 0, 0, PSTR("\x02\x01\x03"));
    if (!s) {
        // Without a window nothing else refers to the record yet, so freeing it here is the whole
        // clean-up.
        MEMFree(&r);
        return nullptr;
    }
    r->window = s;
    r->kind = kindCode;
    r->serial = ++gSerial;
    r->table = table;
    if (table) {
        SmdListenerSpec spec = {};
        // The listener is given the table and this report as its two arguments. The bundle is kept
        // in the record because docDispose needs it to take the listener off again.
        spec.entry[0] = {(intptr_t)table, (intptr_t)r, docTableChanged, 2};
        r->tableListener = smdAddListeners(table, &spec, 1);
    }
    r->styleListener = prefAddStyleListener(docStyleChanged, (intptr_t)r, 0);
    // The port stays on the new window when docNew returns, and the text metrics are refreshed for
    // it.
    SetPort(s->header.window);
    clrRestoreBack();
    dspRefreshTextMetrics();
    EraseRect(&s->content);
    return r;
}

int32_t docTableChanged(intptr_t, intptr_t report, int32_t message, void *data) {
    if (message == 3) {
        // The data leads through two pointers to the mode, and 0 stands in when either is missing.
        // docClose frees the report, so nothing here may touch it afterwards.
        int16_t mode = data && *(int32_t **)data ? (int16_t) * *(int32_t **)data : (int16_t)0;
        docClose(objOf((DocRecord *)report), mode);
    }
    return 1;
}

void docShow(DocRecord *r, int32_t sizing) {
    WinObject *o = objOf(r);
    if (!o) return;
    // Zero shows the window at its present size. Otherwise a positive value adds height and a
    // negative one adds width. For an extent of 300 by 400 (v by h), sizing 20 asks for 336 by
    // 416, and -20 for 316 by 436.
    if (sizing != 0) {
        Point want;
        if (r->root) {
            Point e;
            // Forces a fresh layout, so the window is sized to the tree as it stands now and not
            // to an older extent.
            r->relayout = 1;
            docExtent(r, &e);
            want = Point{(int16_t)(e.v + 16), (int16_t)(e.h + 16)};
        } else {
            Rect p = o->window->portRect;
            want = Point{(int16_t)(p.bottom - p.top), (int16_t)(p.right - p.left)};
        }
        if (sizing > 0) want.v = (int16_t)(want.v + sizing);
        else want.h = (int16_t)(want.h - sizing);
        winZoom(o, 0, want);
    }
    ShowWindow(o->window);
    palSelectWindow(o->window);
}

// Builds the page from an empty leading list, the outline and an empty trailing list, then flags a
// layout. r->root is simply overwritten, so the record should not have a tree yet.
// docPlatformPopUp later finds the trailing list by its place among the siblings, so this order
// matters.
void docSetRoot(DocRecord *r, DspNode *outline) {
    DspNode *lead = dspNewVList(nullptr, nullptr);
    DspNode *tail = dspNewVList(nullptr, nullptr);
    // lead, outline, tail as siblings; the page's constructor links its
    // first child to the second, so the chain is handed over in two parts.
    DspNode *rest = outline ? outline : tail;
    if (outline) dspSetNext(outline, tail);
    // If the leading list could not be made, the outline moves up to first child and the tail is
    // passed as second.
    r->root = lead ? dspNewVPage(lead, rest) : dspNewVPage(rest, rest == outline ? tail : nullptr);
    // A by-group view gets the table's name as a line in the leading list, with some space around
    // the text.
    if (r->table && smdIsByGroupView(r->table) && lead) {
        unsigned char *name = smdGetNameC(r->table);
        Point size = {(int16_t)(dspTextLineHeight(2) + 10), (int16_t)(StringWidth(name) + 36)};
        dspAddItemTxt(size, lead, name, 2, 0);
    }
    r->relayout = 1;
}

DspNode *docRoot(DocRecord *r) { return r ? r->root : nullptr; }
SmdTable *docTable(DocRecord *r) { return r ? r->table : nullptr; }
// Gives the extent of the last layout as stored; docExtent is the one that brings it up to date.
Point docExtentPoint(DocRecord *r) { return r->extent; }
Rect *docContentRect(DocRecord *r) { return &r->window->content; }
DocRecord *docFront(void) { return docOfObject(appFrontObject()); }
Boolean docPtInContent(DocRecord *r, Point pt) { return PtInRect(pt, &r->window->content); }

// Returns 1 after telling the user that the table is locked, and the caller should then stop. A
// report without a table is not refused.
int32_t docRefuseIfLocked(DocRecord *r) {
    if (!r->table || !smdIsLocked(r->table)) return 0;
    alertMessageIndex(20);
    return 1;
}

int32_t docClose(WinObject *o, int16_t) {
    DocRecord *r = docOf(o);
    if (!o) return 1;
    // The window's pending selection and edit box are dealt with while the report still exists.
    // kindData is cleared between docDispose and winDispose, so that nothing called while the
    // window goes can reach the freed record.
    palForgetPending(o->window);
    palSelectAfterClose(o->window);
    utilEditBoxCloseIn(o->window);
    if (r) docDispose(r);
    o->kindData = nullptr;
    winDispose(o);
    return 1;
}

// Takes the report down from the outside in: copies, handlers and the close procedure run while
// tree, selection and table are intact, then listeners, annotations, tree and region go, and the
// record last. The window object is left for docClose.
void docDispose(DocRecord *r) {
    WinObject *prev = appFrontObject();
    WinObject *own = objOf(r);
    // The report is made the front object so that code asking for docFront during the teardown
    // gets this one.
    appSetFrontObject(own);
    // The first preference copies the report to output 'j' without asking; the second asks, and
    // copies if the answer is 1.
    if (prefFlagBit8()) {
        docCopyText(own, 'j');
    } else if (prefFlagBit7()) {
        if (alertShow(0, 185, alertEscapeFirst) == 1) docCopyText(own, 'j');
    }
    for (HandlerRec *h = r->disposeHandlers; h;) {
        // The link is read before the call, so a handler that removes its own record does not
        // break the walk. The records are freed in a second loop, after the handlers have run.
        HandlerRec *next = h->next;
        ((HandlerProc2)h->proc)(h->arg1, h->arg2);
        h = next;
    }
    while (r->disposeHandlers) hdlDeinstall(&r->disposeHandlers, r->disposeHandlers);
    if (r->closeProc) r->closeProc(r);
    if (r->styleListener) prefRemoveStyleListener(r->styleListener);
    dspFreeAnnotations(r);
    dspDispose(r->root);
    r->root = nullptr;
    if (r->selection) DisposeRgn(r->selection);
    SmdTable *t = r->table;
    SmdListenerBundle *b = r->tableListener;
    // Both fields are cleared before the listener is removed, so the record no longer names the
    // table during that call.
    r->tableListener = nullptr;
    r->table = nullptr;
    if (t && b) smdRemoveListeners(t, b);
    MEMFree(&r);
    // If this report was in front, null is set instead, because its window object is about to be
    // disposed.
    appSetFrontObject(prev == own ? nullptr : prev);
}

// ---- drawing and layout -----------------------------------------------------

void docInval(DocRecord *r) {
    if (!r || !r->window) return;
    GrafPtr old;
    GetPort(&old);
    // An open edit is finished before the layout under it is declared stale. No layout happens
    // here; the update that follows does it through docExtent.
    utilEditBoxFinish();
    SetPort(r->window->header.window);
    InvalRect(&r->window->header.window->portRect);
    r->relayout = 1;
    SetPort(old);
}

// Unlike docInval, this leaves the port on the report's window. Returns null, with the port
// untouched, when the front object is not a report.
DocRecord *docInvalFront(void) {
    DocRecord *r = docFront();
    if (r) {
        docInval(r);
        SetPort(r->window->header.window);
    }
    return r;
}

// Lays out just while relayout is set, and deliberately leaves the flag set: docDraw tests it
// afterwards to learn that the scroll bars need new maxima. An empty report has extent 0,0.
Point docExtent(DocRecord *r, Point *out) {
    Point e = {0, 0};
    if (r->root) {
        if (r->relayout) r->extent = dspLayout(r->root, Point{0, 1}, r->pageView);
        e = r->extent;
    }
    if (out) *out = e;
    return e;
}

void docRelayout(DocRecord *r, DspNode *node) {
    docInval(r);
    // The layout is done now, not at the next update, because the node's rectangle below must be
    // the new one.
    docExtent(r, nullptr);
    if (!node) return;
    Rect nr = dspNodeRect(node);
    if (nr.bottom > 0) docScrollRectIntoView(r, Point{nr.top, nr.left}, Point{nr.bottom, nr.right});
}

// Lays out for a given page size and draw mode without storing the result in r->extent. Mode and
// limit are global to the display code, so a zero size and mode 0 are needed afterwards to return
// to the screen, as docWinPrint does.
Point docLayout(DocRecord *r, Point pageSize, int16_t drawMode) {
    dspSetDrawMode(drawMode);
    dspSetLayoutLimit(pageSize);
    return r->root ? dspLayout(r->root, Point{0, 1}, pageSize.h != 0 || pageSize.v != 0) : Point{0, 0};
}

// Leaves both port and clip changed; callers reopen the clip with drawClipWideOpen when they are
// done.
void winClipContent(WinObject *o) {
    SetPort(o->window);
    ClipRect(&scwOf(o)->content);
}

void docClipContent(DocRecord *r) { winClipContent(objOf(r)); }

void docSetOrigin(WinObject *o) {
    Rect &c = scwOf(o)->content;
    // Acts on the current port, so SetPort comes first. With content.top at 100, a node at v = 120
    // then appears 20 pixels below the top of the window.
    SetOrigin(c.left, c.top);
}

void docDraw(DocRecord *r, WinObject *o) {
    if (!r || !r->root) return;
    // A hook that returns 0 has taken over the drawing, and the rest is skipped.
    if (r->drawHook && r->drawHook(r, o) == 0) return;
    winClipContent(o);
    // Positions must be current before the tree is drawn. The relayout flag survives this call and
    // triggers the scroll bar update further down.
    docExtent(r, nullptr);
    dspSetTextStyle(0);
    dspDraw(r->root, o->window->visRgn, r->pageView);
    docFrameSelection(r);
    drawClipWideOpen();
    if (r->relayout) docSyncScrollBars(r, o);
    dspDrawAnnotations(r, nullptr);
    utilEditBoxDraw();
}

void docDrawRegion(DocRecord *r, RgnHandle region) {
    if (!r->root) return;
    // Mode 1 is also the one docWinPrint lays out with. Unlike docDraw, this draws no selection
    // frame, edit box or hook output.
    int16_t prev = dspSetDrawMode(1);
    dspDraw(r->root, region, 0);
    dspDrawAnnotations(r, region);
    dspSetDrawMode(prev);
}

Boolean docHasContentIn(DocRecord *r, const Rect *rect) { return r->root && dspTreeMeetsRect(r->root, rect); }

static void docWinUpdate(WinObject *o) {
    DocRecord *r = docOf(o);
    sbSetText(PSTR("Update"));
    SetPort(o->window);
    drawClipWideOpen();
    clrRestoreBack();
    docSetOrigin(o);
    EraseRect(&o->window->portRect);
    docDraw(r, o);
    // The grow icon and controls sit at fixed places in the window, so they are drawn with the
    // origin at 0,0; the scrolled origin is set again afterwards.
    SetOrigin(0, 0);
    drawClipWideOpen();
    DrawGrowIcon(o->window);
    DrawControls(o->window);
    docSetOrigin(o);
}

// ---- selection ------------------------------------------------------------

void docXorFrame(const Rect *rect) {
    // A copy is put in order because a band dragged up or left has its corners swapped. Drawing is
    // by XOR: a second call with the same rectangle removes the frame.
    Rect r = *rect;
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (r.left > r.right) std::swap(r.left, r.right);
    PenState ps;
    GetPenState(&ps);
    PenNormal();
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameRect(&r);
    SetPenState(&ps);
}

// The rubber band follows the mouse until the release, scrolling the
// report when the mouse leaves its content; not normalised.
Rect docDragRect(DocRecord *r, Point start) {
    Rect band{start.v, start.h, start.v, start.h};
    docXorFrame(&band);
    Point last = start;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        if (m.h == last.h && m.v == last.v) continue;
        // The old frame is removed before scrolling, since the scroll would carry its pixels away
        // from where the next XOR expects them.
        docXorFrame(&band);
        docAutoScroll(r, m);
        last = m;
        band = Rect{start.v, start.h, m.v, m.h};
        docXorFrame(&band);
    }
    // Removes the last frame, so no trace of the band is left on screen.
    docXorFrame(&band);
    return band;
}

// XOR makes this a toggle: it has to be called once before the region changes and once after.
void docFrameSelection(DocRecord *r) {
    if (!r->selection) return;
    PenState ps;
    GetPenState(&ps);
    PenSize(2, 2);
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameRgn(r->selection);
    SetPenState(&ps);
}

void docSetSelection(DocRecord *r, const Rect *rect) {
    // Removes the old frame while the old region is still there; the call at the end draws the new
    // one.
    docFrameSelection(r);
    Rect n = *rect;
    if (n.top > n.bottom) std::swap(n.top, n.bottom);
    if (n.left > n.right) std::swap(n.left, n.right);
    // With shift held the rectangle is added to the selection, however small it is. Without shift,
    // a side under 4 pixels counts as a plain click and clears the selection, so a 3 by 50 drag
    // selects nothing.
    if (appModifierCode() & 1) {
        if (!r->selection) r->selection = NewRgn();
        RgnHandle add = NewRgn();
        RectRgn(add, &n);
        UnionRgn(r->selection, add, r->selection);
        DisposeRgn(add);
    } else if (n.bottom - n.top < 4 || n.right - n.left < 4) {
        if (r->selection) DisposeRgn(r->selection);
        r->selection = nullptr;
    } else {
        if (!r->selection) r->selection = NewRgn();
        RectRgn(r->selection, &n);
    }
    docFrameSelection(r);
}

// Scrolls by the distance the point lies outside the content: at h = 415 with the right edge at
// 400, the report moves by 15.
void docAutoScroll(DocRecord *r, Point pt) {
    Rect &c = r->window->content;
    int16_t dh = 0, dv = 0;
    if (pt.h > c.right) dh = (int16_t)(pt.h - c.right);
    else if (pt.h < c.left) dh = (int16_t)(pt.h - c.left);
    if (pt.v > c.bottom) dv = (int16_t)(pt.v - c.bottom);
    else if (pt.v < c.top) dv = (int16_t)(pt.v - c.top);
    if (dh || dv) docScrollBy(objOf(r), dh, dv);
}

// ---- scrolling ----------------------------------------------------------------

void docSetScrollMaxima(WinObject *o) {
    DocRecord *r = docOf(o);
    if (!r) return;
    Rect p = o->window->portRect;
    int16_t bar = hostScrollBarWidth;
    ControlHandle v = winVScrollBar(o), h = winHScrollBar(o);
    // The range is what does not fit, plus a margin. For an extent of 1000, a window 415 high and
    // a bar of 15, it is 1000 - 400 + 48 = 648.
    int32_t mv = r->extent.v - (p.bottom - p.top - bar) + 48;
    int32_t mh = r->extent.h - (p.right - p.left - bar) + 18;
    // The bars draw themselves as their maxima change, in the port's own
    // coordinates: under a scrolled report's origin (a relayout drawn in
    // its update) they were drawn a scroll away, across the report.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(o->window);
    RgnHandle clip = NewRgn();
    if (clip) GetClip(clip);
    SetOrigin(0, 0);
    Rect whole = o->window->portRect;
    ClipRect(&whole);
    // Control values are 16 bits wide, so the maximum stops at 32767. When everything fits, it
    // becomes the current value, which leaves the present scroll position valid but allows no
    // further scrolling down.
    if (v) SetCtlMax(v, (int16_t)(mv > 0 ? (mv > 32767 ? 32767 : mv) : GetCtlValue(v)));
    if (h) SetCtlMax(h, (int16_t)(mh > 0 ? (mh > 32767 ? 32767 : mh) : GetCtlValue(h)));
    // p was taken under the scrolled origin, so its corner is that origin. It goes back before
    // SetClip because the saved clip is in those coordinates.
    SetOrigin(p.left, p.top);
    if (clip) {
        SetClip(clip);
        DisposeRgn(clip);
    }
    SetPort(saved);
}

// Clears relayout after the maxima have been taken from the new extent; clearing it earlier would
// let docDraw skip the bars.
void docSyncScrollBars(DocRecord *r, WinObject *o) {
    docSetScrollMaxima(o);
    r->relayout = 0;
}

// Brings the content rectangle to the position the bars show. The bars are set first, by tracking
// or SetCtlValue, and the difference between them and the rectangle is the distance to scroll.
void docScrollToBars(WinObject *o) {
    Scwind *s = scwOf(o);
    ControlHandle v = winVScrollBar(o), h = winHScrollBar(o);
    Point tl = {(int16_t)(v ? GetCtlValue(v) : 0), (int16_t)(h ? GetCtlValue(h) : 0)};
    if (tl.v == s->content.top && tl.h == s->content.left) return;
    SetPort(o->window);
    docSetOrigin(o);
    RgnHandle upd = NewRgn();
    // Going from 0 to a bar value of 24 moves the pixels by 0 - 24 = -24, that is up. The
    // uncovered strip is invalidated under the old origin, and just then are rectangle and origin
    // moved on by 24.
    ScrollRect(&s->content, (int16_t)(s->content.left - tl.h), (int16_t)(s->content.top - tl.v), upd);
    InvalRgn(upd);
    DisposeRgn(upd);
    OffsetRect(&s->content, (int16_t)(tl.h - s->content.left), (int16_t)(tl.v - s->content.top));
    docSetOrigin(o);
    // The strip is redrawn at once, so repeated scrolling during a drag does not leave blanks
    // behind.
    winUpdateObject(o);
    SetOrigin(0, 0);
}

void docScrollTo(WinObject *o, Point pt) {
    // SetCtlValue holds the value within the control's range, so a point beyond either end is
    // acceptable; docScrollToBars reads back what was really set.
    if (ControlHandle v = winVScrollBar(o)) SetCtlValue(v, pt.v);
    if (ControlHandle h = winHScrollBar(o)) SetCtlValue(h, pt.h);
    docScrollToBars(o);
}

void docScrollBy(WinObject *o, int16_t dh, int16_t dv) {
    ControlHandle v = winVScrollBar(o), h = winHScrollBar(o);
    Point p = {(int16_t)((v ? GetCtlValue(v) : 0) + dv), (int16_t)((h ? GetCtlValue(h) : 0) + dh)};
    docScrollTo(o, p);
}

void docScrollRectIntoView(DocRecord *r, Point tl, Point br) {
    Rect &c = r->window->content;
    int16_t dv = 0, dh = 0;
    // The far edge is brought in first, then the near edge takes precedence. With content 0 to 200
    // and a rectangle from 150 to 400, dv starts as 200, but that would hide the top, so it
    // becomes 150.
    if (br.v > c.bottom) dv = (int16_t)(br.v - c.bottom);
    if (tl.v - dv < c.top) dv = (int16_t)(tl.v - c.top);
    if (br.h > c.right) dh = (int16_t)(br.h - c.right);
    if (tl.h - dh < c.left) dh = (int16_t)(tl.h - c.left);
    if (dv || dh) docScrollBy(objOf(r), dh, dv);
}

// Returns 1 if the key was a scroll key and 0 to let docWinKey pass it on. Characters 1, 4, 11 and
// 12 are start, end, page up and page down.
int32_t docKeyScroll(WinObject *o, int16_t ch) {
    ControlHandle v = winVScrollBar(o);
    if (!v) return 0;
    Rect &c = scwOf(o)->content;
    // A page keeps 24 pixels of overlap: 300 visible pixels move by 276. The sum is kept in 32
    // bits and limited before the cast back to 16.
    int32_t value = GetCtlValue(v), page = c.bottom - c.top - 24;
    switch (ch) {
        case 1: value = 0; break;
        case 4: value = GetCtlMax(v); break;
        case 11: value -= page; break;
        case 12: value += page; break;
        default: return 0;
    }
    if (value < 0) value = 0;
    if (value > GetCtlMax(v)) value = GetCtlMax(v);
    SetCtlValue(v, (int16_t)value);
    docScrollToBars(o);
    return 1;
}

// ---- commands and hooks ---------------------------------------------------

void docClick(DocRecord *r, WinObject *o, Point pt) {
    // The click is offered in turn to the report's hook, the edit box and the annotations, and the
    // first to take it ends the search. The tree comes last. pt is in content coordinates, as
    // docWinClick prepares it.
    if (r->clickHook && r->clickHook(r, o, pt, nullptr) > 0) return;
    if (utilEditBoxClick(pt) || dspAnnotClick(r, pt) >= 1) return;
    if (!r->root || !docPtInContent(r, pt)) return;
    utilEditBoxFinish();
    docClipContent(r);
    dspClick(r->root, pt, r);
    drawClipWideOpen();
}

static void docWinClick(WinObject *o, Point global) {
    SetPort(o->window);
    drawClipWideOpen();
    // Controls are found in unscrolled window coordinates, and GlobalToLocal depends on the
    // origin, so it is reset before the point is converted.
    SetOrigin(0, 0);
    Point p = global;
    GlobalToLocal(&p);
    ControlHandle c = nullptr;
    int16_t part = FindControl(p, o->window, &c);
    // Part 129 is the thumb: TrackControl has already set the new value when it returns, and the
    // content just has to follow.
    if (c && part == 129) {
        TrackControl(c, p, nullptr);
        docScrollToBars(o);
    } else if (c && part >= 20 && part <= 23) {
        Rect &ct = scwOf(o)->content;
        int16_t view = c == winVScrollBar(o) ? (int16_t)(ct.bottom - ct.top) : (int16_t)(ct.right - ct.left);
        // Parts 20 and 21 are the arrows, 22 and 23 the page areas. An arrow moves 24 pixels; a
        // page moves the visible length less 24.
        int16_t step = part == 20 ? -24 : part == 21 ? 24 : part == 22 ? (int16_t) - (view - 24) : (int16_t)(view - 24);
        // Steps are made even: a view of 301 gives 277, which becomes 276.
        step = (int16_t)(step & ~1);
        // TrackControl returns 0 if the mouse is released outside the part, and then nothing
        // scrolls.
        if (TrackControl(c, p, nullptr)) {
            SetCtlValue(c, (int16_t)(GetCtlValue(c) + step));
            docScrollToBars(o);
        }
    } else if (DocRecord *r = docOf(o)) {
        Rect &ct = scwOf(o)->content;
        // Adding the content corner turns a window point into a report point: v = 20 with
        // content.top at 100 becomes 120.
        p.h = (int16_t)(p.h + ct.left);
        p.v = (int16_t)(p.v + ct.top);
        docSetOrigin(o);
        docClick(r, o, p);
    }
    docSetOrigin(o);
}

void docKey(WinObject *o, int16_t modifiers, int16_t ch) {
    DocRecord *r = docOf(o);
    if (!r) return;
    winClipContent(o);
    // An open edit box has first claim on the character; the report's key hook gets what it does
    // not use.
    if (!utilEditBoxKey(ch) && r->keyHook) r->keyHook(r, ch, modifiers);
    drawClipWideOpen();
}

static void docWinKey(WinObject *o, EventRecord *e, int16_t ch) {
    if (ch < 13 && docKeyScroll(o, ch)) return;
    // Builds the same code as appModifierCode, but from the event passed in: shift 1, command 2,
    // option 4.
    int16_t m = (int16_t)(((e->modifiers & optionKey) ? 4 : 0) | ((e->modifiers & cmdKey) ? 2 : 0) |
                          ((e->modifiers & shiftKey) ? 1 : 0));
    docKey(o, m, ch);
}

void docActivateHook(DocRecord *r, WinObject *o, Boolean active) {
    if (r && r->activateHook) r->activateHook(r, o, active);
}

static void docWinActivate(WinObject *o, EventRecord *e) {
    Boolean on = (e->modifiers & activeFlag) != 0;
    DocRecord *r = docOf(o);
    SetPort(o->window);
    drawClipWideOpen();
    SetOrigin(0, 0);
    // Activating a report makes its table the current one, so commands that act on the current
    // table follow the front window.
    if (on && r && r->table) appSetCurrentTable(r->table);
    winScrollActivate(o, on);
    docSetOrigin(o);
    // An edit in progress is completed when the window goes inactive.
    if (!on) utilEditBoxFinish();
    docActivateHook(r, o, on);
}

static void docWinGrow(WinObject *o, Point pt) {
    // GrowWindow reads this rectangle as limits: at least 80 high and 120 wide, at most 3200
    // either way.
    Rect lim = {80, 120, 3200, 3200};
    int32_t size = GrowWindow(o->window, pt, &lim);
    if (!size) return;
    // The old bar strips are invalidated before the port takes the new
    // size, else they stay drawn where they stood.
    SetPort(o->window);
    Rect r = o->window->portRect, strip = r;
    strip.top = (int16_t)(r.bottom - hostScrollBarWidth);
    InvalRect(&strip);
    strip = r;
    strip.left = (int16_t)(r.right - hostScrollBarWidth - 1);
    InvalRect(&strip);
    // The low word is the width and the high word the height: 0x012C0190 is 400 wide and 300 high.
    // The scroll maxima are computed after this, from the new port rectangle.
    SizeWindow(o->window, (int16_t)(size & 0xFFFF), (int16_t)(size >> 16), 1);
    docSetScrollMaxima(o);
    r = o->window->portRect;
    winResize(o, &r);
    winUpdateObject(o);
}

static void docWinZoom(WinObject *o, int16_t part) {
    DocRecord *r = docOf(o);
    SetOrigin(0, 0);
    drawClipWideOpen();
    Point e = r ? docExtent(r, nullptr) : Point{0, 0};
    // The ideal size is the whole report plus room for the scroll bars.
    Point want = {(int16_t)(e.v + hostScrollBarWidth + 1), (int16_t)(e.h + hostScrollBarWidth + 1)};
    winZoom(o, part == inZoomOut, want);
    if (r) docSyncScrollBars(r, o);
    winUpdateObject(o);
}

static void docWinIdle(WinObject *o, Point *pt) {
    // Runs even without a point, so the edit box gets its idle time while the mouse stands still.
    // A non-zero result leaves the cursor as it is.
    Boolean text = utilEditBoxIdle(pt);
    DocRecord *r = docOf(o);
    // No point: the mouse stood still, and the cursor stays the tool's.
    if (!pt) return;
    if (r && docPtInContent(r, *pt)) {
        if (!text) palToolCursor((int16_t)dspGetTool());
    } else {
        utilArrowCursor();
    }
}

static void docWinAdjustMenus(WinObject *) {
    int32_t edit[] = {-1, 0, 0, 0, 1, 1, 0, 1};
    menuSetItemsAt(2, 8, edit);
    menuSetItemsAt(8, 0, nullptr);
}

static int32_t docWinEdit(WinObject *o, int16_t item) {
    // An open edit box gets the command first; the cases below copy the whole report or its
    // selection. Option turns items 3, 4 and 5 into a copy to the text window.
    if (utilEditBoxCommand(item)) return 1;
    Boolean option = (appEventModifiers() & appOptionBit) != 0;
    switch (item) {
        case 3:
        case 4:
            if (option) docCopyText(o, 'w');
            else docCopyPictureAndText(o);
            break;
        case 5: docCopyText(o, option ? 'w' : 't'); break;
        case 10: docCopyText(o, 'j'); break;
        default: SysBeep(10); break;
    }
    return 1;
}

// Draws the selection, or the whole extent without one, into a new picture that the caller must
// release. It uses the stored extent and the current port, so both must be right beforehand. The
// clip region is disposed just when it was made here, because otherwise it is the report's own
// selection.
PicHandle docPicture(DocRecord *r) {
    Rect frame;
    RgnHandle clip = r->selection, own = nullptr;
    if (clip) {
        frame = (*clip)->rgnBBox;
    } else {
        SetRect(&frame, 0, 0, (int16_t)(r->extent.h + 1), (int16_t)(r->extent.v + 1));
        own = clip = NewRgn();
        RectRgn(own, &frame);
    }
    PicHandle pic = OpenPicture(&frame);
    int16_t prev = dspSetDrawMode(2);
    // Set after OpenPicture, so that the clip is recorded as part of the picture.
    SetClip(clip);
    PicComment(140, 0, nullptr);
    if (r->root) dspDraw(r->root, clip, 0);
    dspDrawAnnotations(r, clip);
    PicComment(141, 0, nullptr);
    dspSetDrawMode(0);
    ClosePicture();
    drawClipWideOpen();
    if (own) DisposeRgn(own);
    dspSetDrawMode(prev);
    return pic;
}

static void docPutPicture(DocRecord *r);

void docCopyPicture(WinObject *o) {
    DocRecord *r = docOf(o);
    sbSetText(PSTR("Copy"));
    if (!r) return;
    SetPort(o->window);
    if (ZeroScrap() != noErr) {
        alertMessageIndex(19);
        return;
    }
    docPutPicture(r);
}

// Edit > Copy: the report's text goes beside its picture, so that a
// program that takes only text (a mail, an editor) gets the numbers.
void docCopyPictureAndText(WinObject *o) {
    DocRecord *r = docOf(o);
    sbSetText(PSTR("Copy"));
    if (!r) return;
    SetPort(o->window);
    if (ZeroScrap() != noErr) {
        alertMessageIndex(19);
        return;
    }
    docCopyText(o, 't');  // empties the scrap again and puts the text
    // Set again because the text output may have left another port current, and docPicture draws
    // in whichever is.
    SetPort(o->window);
    docPutPicture(r);
}

// Adds the picture to the scrap without emptying it, so the text put there by
// docCopyPictureAndText stays.
static void docPutPicture(DocRecord *r) {
    PicHandle pic = docPicture(r);
    if (!pic) return;
    if (appTraceOn()) appDebugPrintf("\nPicsize=%ld", (long)GetHandleSize((Handle)pic));
    // PutScrap is given a bare pointer into the block, so the handle is locked to keep it from
    // moving during the call.
    HLock((Handle)pic);
    PutScrap(GetHandleSize((Handle)pic), kitFourCC("PICT"), *(Handle)pic);
    HUnlock((Handle)pic);
    KillPicture(pic);
}

static void *forgetTextEdit(void *var) { return appClearWord(var); }

// Writes the report to 't', to 'j', or for 'w' as 't' and from there into the text window. A
// selection limits the output; for 'j' it is added as a picture instead of lines.
void docCopyText(WinObject *o, int16_t dest) {
    DocRecord *r = docOf(o);
    sbSetText(PSTR("CopyText"));
    int16_t out = dest == 'w' ? (int16_t)'t' : dest;
    if (!r || !r->root) return;
    SetPort(o->window);
    // A report changed since it was last drawn is copied as it will show:
    // the leaves' widths and places come from its layout.
    docExtent(r, nullptr);
    jrnSetOutput(out);
    if (!jrnBeginOutputSep()) return;
    // The picture hook serves output 'j' alone and is taken off again after the lines are written.
    if (out == 'j') dspSetPictureHook(r);
    if (!r->selection || out != 'j') {
        for (int32_t line = 1;; ++line) {
            sbPrintf("showText Line %d", (int)line);
            int32_t more = dspWriteText(r->root, line, r->selection);
            jrnNewLine();
            // dspWriteText returns a negative value while more lines follow. The line limit ends
            // the loop if that never changes.
            if (more >= 0 || line > 1000000) break;
        }
    } else {
        jrnAddPicture(docPicture(r));
    }
    dspSetPictureHook(nullptr);
    if (dest == 'w') {
        if (!gTextEditWindow)
            gTextEditWindow = logNewTextWindow(PSTR("Text Edit"), forgetTextEdit, &gTextEditWindow, 0, 0);
        if (gTextEditWindow && jrnTextHandle()) {
            Handle h = jrnTextHandle();
            Str255 chunk;
            int32_t n = GetHandleSize(h);
            // A Pascal string holds at most 255 characters, so the text goes over in pieces: 600
            // bytes become 255, 255 and 90. *h is read afresh for each piece, since appending may
            // move the block.
            for (int32_t at = 0; at < n; at += 255) {
                int32_t k = n - at > 255 ? 255 : n - at;
                chunk[0] = (unsigned char)k;
                std::memcpy(chunk + 1, *h + at, (size_t)k);
                logAppendPString(gTextEditWindow, chunk);
            }
        }
    }
    jrnEndOutput();
    // The copy is done: the status line is left empty for the user.
    sbSetText(PSTR(""));
}

static void docWinPrint(WinObject *o, GrafPtr port, const Rect *page) {
    DocRecord *r = docOf(o);
    if (!r) return;
    sbSetText(PSTR("Print begin"));
    utilWatchCursor();
    GrafPtr prev;
    GetPort(&prev);
    SetPort(port);
    // The page is made one text line shorter than the paper area.
    Point ps = {(int16_t)(page->bottom - page->top - dspTextLineHeight(0)), (int16_t)(page->right - page->left)};
    dspRefreshTextMetrics();
    dspSetPageSize(ps);
    Point e = docLayout(r, ps, 1);
    int32_t pages = 0;
    // Pages go left to right, then down, and blank ones are neither drawn nor counted. A length of
    // 1500 on pages of 700 gives tops at 0, 700 and 1400. The size tests keep a zero page from
    // looping forever.
    for (int32_t top = 0; ps.v > 0 && top < e.v; top += ps.v)
        for (int32_t left = 0; ps.h > 0 && left < e.h; left += ps.h) {
            Rect pr = {(int16_t)top, (int16_t)left, (int16_t)(top + ps.v), (int16_t)(left + ps.h)};
            if (!docHasContentIn(r, &pr)) continue;
            ++pages;
            // The origin moves to the page's corner, so that part of the report lands at the top
            // left of the paper.
            SetOrigin(pr.left, pr.top);
            ClipRect(&pr);
            RgnHandle rg = NewRgn();
            RectRgn(rg, &pr);
            docDrawRegion(r, rg);
            DisposeRgn(rg);
        }
    // Puts the tree, draw mode and page limit back to the screen's. relayout makes the next
    // docExtent measure the report again.
    docLayout(r, Point{0, 0}, 0);
    r->relayout = 1;
    SetPort(prev);
    utilArrowCursor();
    sbPrintf("%d pages printed", (int)pages);
}

// Serves three uses. A cmd with an item runs its handler, a cmd without one has its path looked up
// and stored for a later call, and no cmd at all means a mouse click at pt. Returns 0 when the
// path or the point matches nothing here.
int32_t docPlatformPopUp(DocRecord *r, Point pt, MenuHandle mainMenu, MenuHandle secondMenu, int32_t helpBase,
                         ConstStr255Param itemStates, DocItemHandler handler, DocCommandRecord *cmd) {
    if (cmd && cmd->item) {
        if (cmd->handler) cmd->handler(r, (int16_t)cmd->menu, (int16_t)cmd->item, 7, 0);
        return 1;
    }
    if (cmd) {
        int32_t found = 0;
        if (mainMenu) found = dspFindMenuItem((*mainMenu)->menuID, cmd->path);
        if (!found && secondMenu) found = dspFindMenuItem((*secondMenu)->menuID, cmd->path);
        if (!found) return 0;
        // The lookup packs the menu ID in the high word and the item in the low word. The main
        // menu is searched first and wins if both contain the path.
        cmd->menu = found >> 16;
        cmd->item = found & 0xFFFF;
        cmd->handler = handler;
        return 1;
    }
    WinObject *o = objOf(r);
    int32_t button = winBoxButtonAt(o, pt);
    if (button < 0) return 0;
    if (!gReportMenu) gReportMenu = menuInsertById(436);
    if (button == 2) {
        int16_t vpage = (int16_t)(r->root && dspIsVPage(r->root));
        DspReportMenuFlags req = {helpBase, 1, 1, 0, vpage, vpage};
        DspNode *lead = r->root ? dspFirstChild(r->root) : nullptr;
        DspNode *tail = nullptr;
        if (lead) tail = dspNextSibling(dspNextSibling(lead));  // docSetRoot's trailing list
        return dspReportPopupMenu(r, o, lead, tail, &req) ? 1 : 0;
    }
    MenuHandle m = button == 0 ? mainMenu : secondMenu;
    // The click was on a button, so it counts as handled even though that button has no menu.
    if (!m) return 1;
    if (button == 0 && itemStates) menuApplyItemStates(m, itemStates);
    int16_t chosenMenu = 0;
    int16_t item = winBoxButtonPopUp(o, m, button, (*m)->menuID, button == 0 ? itemStates : nullptr, &chosenMenu);
    if (item > 0 && handler) handler(r, chosenMenu ? chosenMenu : (*m)->menuID, item, 3, 0);
    return 1;
}

int32_t menuToggleItemState(unsigned char *b, int16_t action) {
    // Either of these two bits fixes the item, and the byte stays as it is.
    if (*b & 0x6) return 0;
    unsigned char old = *b;
    // Action 1 sets bit 0, 2 clears it and 3 flips it. The result holds the bits that changed:
    // setting a bit that is already set returns 0, flipping it returns 1.
    switch (action & 3) {
        case 1: *b |= 1; break;
        case 2: *b &= (unsigned char)~1; break;
        case 3: *b ^= 1; break;
        default: break;
    }
    return old ^ *b;
}

void docAdjustCursor(void) {
    WinObject *o = appFrontObject();
    if (!o || !o->cls || !o->cls->winIdleProc) return;
    Point p;
    SetPort(o->window);
    GetMouse(&p);
    o->cls->winIdleProc(o, &p);
}

// ---- lookup -------------------------------------------------------------------

DocRecord *docOfObject(WinObject *o) {
    // The class is tested before the cast, because kindData belongs to whichever class the window
    // has.
    return o && o->cls && o->cls->kind == winKindReport ? (DocRecord *)o->kindData : nullptr;
}

// A kind of 0 and a null table each match any report; a null report matches nothing.
static bool matches(DocRecord *r, uint32_t kind, SmdTable *t) {
    return r && (!kind || r->kind == kind) && (!t || r->table == t);
}

int32_t docCount(void) {
    int32_t n = 0;
    for (WinObject *o = appWindowList(); o; o = o->next)
        if (docOfObject(o)) ++n;
    return n;
}

// Counts from 1 in window-list order, so 0 and negative numbers find nothing.
DocRecord *docNth(int32_t n) {
    for (WinObject *o = appWindowList(); o; o = o->next)
        if (DocRecord *r = docOfObject(o))
            if (--n == 0) return r;
    return nullptr;
}

DocRecord *docLast(void) {
    DocRecord *last = nullptr;
    for (WinObject *o = appWindowList(); o; o = o->next)
        if (DocRecord *r = docOfObject(o)) last = r;
    return last;
}

// Null starts at the first report. A report that is no longer in the window list gives null, which
// ends a caller's loop.
DocRecord *docNext(DocRecord *report) {
    WinObject *o = appWindowList();
    if (report) {
        while (o && o != objOf(report)) o = o->next;
        if (o) o = o->next;
    }
    for (; o; o = o->next)
        if (DocRecord *r = docOfObject(o)) return r;
    return nullptr;
}

// Counts the reports of the same kind that come after this one in the window list, so the first of
// three gives 2 and the last 0. Returns -1 if the report is not listed.
int32_t docKindAge(DocRecord *report) {
    WinObject *o = appWindowList();
    while (o && o != objOf(report)) o = o->next;
    if (!o) return -1;
    int32_t n = 0;
    for (o = o->next; o; o = o->next)
        if (DocRecord *r = docOfObject(o))
            if (r->kind == report->kind) ++n;
    return n;
}

// Returns 0 and fills out on success; on -1 out is left untouched, so callers must test the
// result.
int32_t docFindSerial(uint32_t serial, uint32_t kind, SmdTable *t, DocRecord **out) {
    for (DocRecord *r = docNext(nullptr); r; r = docNext(r))
        if (r->serial == serial && matches(r, kind, t)) {
            *out = r;
            return 0;
        }
    return -1;
}

int32_t docFindIndex(int32_t n, uint32_t kind, SmdTable *t, DocRecord **out) {
    // The sign is dropped, so -2 and 2 both mean the second match, and a result of docPosition can
    // be passed straight in. 0 finds nothing.
    int32_t want = n < 0 ? -n : n, i = 0;
    for (DocRecord *r = docNext(nullptr); r; r = docNext(r))
        if (matches(r, kind, t) && ++i == want) {
            *out = r;
            return 0;
        }
    return -1;
}

// Returns the place as a negative number, -2 for the second match, which keeps it apart from the 1
// that means not found.
int32_t docPosition(DocRecord *report, uint32_t kind, SmdTable *t) {
    int32_t i = 0;
    for (DocRecord *r = docNext(nullptr); r; r = docNext(r))
        if (matches(r, kind, t)) {
            ++i;
            if (r == report) return -i;
        }
    return 1;
}

Boolean winRegisterReport(void) {
    // The procedures are matched to their slots by position, so this order must follow the members
    // of WinSlots.
    WinSlots s = {docWinActivate, docWinUpdate, docWinKey, docWinGrow, docWinZoom,        docWinClick,
                  docWinEdit,     docWinPrint,  docClose,  docWinIdle, docWinAdjustMenus, nullptr};
    return winNewClass(winKindReport, &s) != nullptr;
}
