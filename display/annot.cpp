// Annotations on reports. See annot.h.
#include "display/annot.h"

#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/dspnode.h"
#include "foundation/editbox.h"
#include "foundation/handlers.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "kit/menu.h"
#include "kit/os.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/services.h"

// Keeps the notes a user draws over a report: makes them, draws them, edits them and answers
// clicks on them. The report's ring is the shared state; dspDrawAnnotations walks it forward and
// dspAnnotClick walks it backward, so the note drawn last is hit first. A click that lands on a
// note goes to the style menu, the editor, or the resize, connector or drag helper. While a note
// is edited its text is in a TextEdit record, and dspAnnotEditDone copies it back and fits the box
// to it.
static const int16_t kMinWidth = 36, kNewWidth = 72, kCornerSlop = 8, kSideSlop = 4, kDropSlop = 5;

DspAnnot *dspAnnotRing(DocRecord *report) { return report ? static_cast<DspAnnot *>(report->annotations) : nullptr; }

static WindowPtr reportWindow(DocRecord *r) { return r && r->window ? r->window->header.window : nullptr; }

// ---- geometry -------------------------------------------------------------------------------

Point dspAnnotSidePoint(const Rect *r, int16_t side) {
    // Halves are integers, so top 10 and bottom 21 give 15. A side other than 0, 1 or 2 falls
    // through to the bottom.
    int16_t mv = int16_t((r->top + r->bottom) / 2), mh = int16_t((r->left + r->right) / 2);
    switch (side) {
        case 0: return Point{mv, r->left};
        case 1: return Point{r->top, mh};
        case 2: return Point{mv, r->right};
        default: return Point{r->bottom, mh};
    }
}

void dspRectUnionPt(Rect *r, Point p) {
    if (p.v < r->top) r->top = p.v;
    if (p.v > r->bottom) r->bottom = p.v;
    if (p.h < r->left) r->left = p.h;
    if (p.h > r->right) r->right = p.h;
}

void dspAnnotLine(Point a, Point b) {
    MoveT(a.h, a.v);
    LineT(b.h, b.v);
}

// Connector ends are stored as offsets from the middle of their side, so they move with the box
// when it is dragged, resized or carried along by its anchor. k must be 0 to 3.
static Point connectorEnd(const DspAnnot *a, int16_t k) {
    Point m = dspAnnotSidePoint(&a->box, k);
    return Point{int16_t(m.v + a->connectors[k].v), int16_t(m.h + a->connectors[k].h)};
}

static bool connectorSet(const DspAnnot *a, int16_t k) { return a->connectors[k].v || a->connectors[k].h; }

static bool anyConnector(const DspAnnot *a) {
    for (int16_t k = 0; k < 4; k++)
        if (connectorSet(a, k)) return true;
    return false;
}

// The pen must already be in XOR mode: each frame is drawn twice, and the second drawing removes
// it. After *first itself, the steps run from near *second towards *first. With first->top 0 and
// second->top 100, the tops are 80, 60, 40 and 20.
void dspZoomRects(const Rect *first, const Rect *second) {
    Rect prev = *first;
    FrameRec(&prev);
    for (int k = 1; k <= 4; k++) {
        Rect r = {int16_t((second->top * (5 - k) + first->top * k) / 5),
                  int16_t((second->left * (5 - k) + first->left * k) / 5),
                  int16_t((second->bottom * (5 - k) + first->bottom * k) / 5),
                  int16_t((second->right * (5 - k) + first->right * k) / 5)};
        FrameRec(&r);
        UInt32 end;
        Delay(1, &end);
        // The old frame goes only after the new one has stood for a tick, so there is a frame on
        // screen throughout.
        FrameRec(&prev);
        prev = r;
    }
    FrameRec(&prev);
}

// ---- ring -----------------------------------------------------------------------------------

static void ringAppend(DocRecord *report, DspAnnot *a) {
    // The ring is circular, so first->previous is the last note and appending needs no walk. A
    // lone note links to itself.
    DspAnnot *first = dspAnnotRing(report);
    if (!first) {
        a->next = a->previous = a;
        report->annotations = a;
        return;
    }
    DspAnnot *last = first->previous;
    a->previous = last;
    a->next = first;
    last->next = a;
    first->previous = a;
}

static void ringRemove(DspAnnot *a) {
    DocRecord *report = a->report;
    if (a->next == a) {
        if (report && report->annotations == a) report->annotations = nullptr;
    } else {
        a->previous->next = a->next;
        a->next->previous = a->previous;
        // When the head leaves, the next note becomes the head. Without this the report would
        // point at a record that is about to be freed.
        if (report && report->annotations == a) report->annotations = a->next;
    }
    a->next = a->previous = a;
}

// ---- anchoring ------------------------------------------------------------------------------

int32_t dspAnnotDetach(intptr_t, intptr_t annotation) {
    // Serves both as the node's dispose hook and as a direct call, which is why it has the handler
    // signature and gets the note as an integer. On a note with no anchor it changes nothing.
    DspAnnot *a = reinterpret_cast<DspAnnot *>(annotation);
    if (a->anchorHook) dspNodeRemoveHandler(a->anchor, a->anchorHook);
    a->anchor = nullptr;
    a->anchorHook = nullptr;
    return 0;
}

void dspAnnotAnchor(DspAnnot *a) {
    dspAnnotDetach(reinterpret_cast<intptr_t>(a->report), reinterpret_cast<intptr_t>(a));
    // The note anchors to what it points at: the end of a connector if one is set, else the top
    // left of the box. Later sides overwrite earlier ones, so with both a left and a bottom
    // connector the bottom one decides. The report must not be null here.
    Point target = {a->box.top, a->box.left};
    for (int16_t k = 0; k < 4; k++)
        if (connectorSet(a, k)) target = connectorEnd(a, k);
    DspNode *node = dspHitNode(docRoot(a->report), target);
    if (!node) return;
    a->anchorHook = dspNodeAddHandler(node, reinterpret_cast<intptr_t>(a->report), reinterpret_cast<intptr_t>(a),
                                      reinterpret_cast<HandlerProc>(dspAnnotDetach));
    // Without a hook the note would not hear of the node's disposal, so the anchor is stored only
    // once the hook exists.
    if (!a->anchorHook) return;
    a->anchor = node;
    Rect nr = dspNodeRect(node);
    // followAnchor rebuilds the box position from this offset. A node top of 100 and a box top of
    // 120 give 20; if the node moves to 150, the box goes to 170.
    a->anchorOffset = Point{int16_t(a->box.top - nr.top), int16_t(a->box.left - nr.left)};
    PenSize(2, 2);
    PenMode(patXor);
    dspZoomRects(&nr, &a->box);
    dspZoomRects(&a->box, &nr);
    PenNormal();
}

// ---- drawing --------------------------------------------------------------------------------

static void followAnchor(DspAnnot *a) {
    if (!a->anchor) return;
    Rect nr = dspNodeRect(a->anchor);
    int16_t top = int16_t(nr.top + a->anchorOffset.v), left = int16_t(nr.left + a->anchorOffset.h);
    OffsetRec(&a->box, int16_t(left - a->box.left), int16_t(top - a->box.top));
}

static bool colourQuickDraw(void) {
    AppFacts *env = appEnvironment();
    return env && env->qdVersion >= 256;
}

void dspDrawAnnotation(DspAnnot *a, RgnHandle region) {
    // The box must catch up with its node before the region test, or the test would use the old
    // position.
    followAnchor(a);
    // A null region means draw regardless. The test looks at the box alone, without its
    // connectors.
    if (region && !RectInRgn(&a->box, region)) return;
    drawGroupBegin();
    Rect box = a->box;
    ForeColor(blackColor);
    if (a->frame == dspAnnotShadow) {
        Rect s = box;
        // The shadow is a black copy shifted by one pixel. Erasing and framing the box over it
        // leaves only the right and bottom edges showing.
        OffsetRec(&s, 1, 1);
        PaintRect(&s);
        EraseRect(&box);
        FrameRec(&box);
    } else if (a->frame == dspAnnotFramed) {
        FrameRec(&box);
    }
    // Steps inside the frame, so that the erase below does not wipe it out.
    InsetRect(&box, 1, 1);
    if (a->background == dspAnnotYellow && colourQuickDraw()) {
        RGBColor yellow = {65535, 65535, 36000};
        RGBBackColor(&yellow);
    } else if (a->background == dspAnnotWhite) {
        BackColor(whiteColor);
    }
    EraseRect(&box);
    InsetRect(&box, 1, 1);
    if (a->text && a->textLength > 0) TextBox(a->text, a->textLength, &box, teJustCenter);
    // The back colour is put back before the connectors are drawn, so the note's background does
    // not carry over into later erasing.
    clrRestoreBack();
    if (dspGetDrawMode() == dspModeScreen) {
        RGBColor cyan = {0, 65535, 65535};
        RGBForeColor(&cyan);
    }
    for (int16_t k = 0; k < 4; k++)
        if (connectorSet(a, k)) dspAnnotLine(dspAnnotSidePoint(&a->box, k), connectorEnd(a, k));
    ForeColor(blackColor);
    drawGroupEnd();
}

void dspDrawAnnotations(DocRecord *report, RgnHandle region) {
    DspAnnot *first = dspAnnotRing(report);
    if (!first) return;
    DspAnnot *a = first;
    do {
        dspDrawAnnotation(a, region);
        a = a->next;
    } while (a != first);
}

// ---- making, freeing ------------------------------------------------------------------------

int32_t dspNewAnnotation(DocRecord *report, Point p) {
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t line = int16_t(fi.ascent + fi.descent + fi.leading);
    Rect box = drawTrackResizeRect(Rect{p.v, p.h, p.v, p.h}, appModifierCode());
    // A plain click gives an empty rectangle, so the box is raised to one line of text and widened
    // to 72. A width below 36 also becomes 72, while 40 stays 40.
    if (box.bottom - box.top < line) box.bottom = int16_t(box.top + line);
    if (box.right - box.left < kMinWidth) box.right = int16_t(box.left + kNewWidth);
    // Cleared memory is already a valid note: no text, editor, anchor or connectors, yellow
    // background and shadow frame.
    DspAnnot *a = static_cast<DspAnnot *>(MEMNewClear(sizeof(DspAnnot), PSTR("Annot")));
    if (a) {
        a->report = report;
        a->box = box;
        // The report and box must be set before this point, since anchoring reads both. If memory
        // runs out no note is made, but the tool still goes back to the pointer.
        ringAppend(report, a);
        dspAnnotAnchor(a);
        dspAnnotEdit(a);
    }
    dspSetTool(dspToolPointer);
    palSelectTool(dspToolPointer);
    return 2;
}

void dspAnnotFree(DspAnnot *a) {
    // Frees one note but does not unlink it from the ring, so the caller must do that first. The
    // hook comes off before the record goes, or the node's disposal would later call into freed
    // memory.
    if (a->anchor) dspAnnotDetach(reinterpret_cast<intptr_t>(a->report), reinterpret_cast<intptr_t>(a));
    if (a->edit && utilEditBoxOwner() == a) utilEditBoxClose();  // its done procedure disposes the record
    // Reached with a handle only if the edit box was not closed through the done procedure, which
    // sets edit to null. The text is freed last because that procedure may replace it.
    if (a->edit) TEDispose(a->edit);
    if (a->text) MEMFree(&a->text);
    MEMFree(&a);
}

void dspFreeAnnotations(DocRecord *report) {
    DspAnnot *first = dspAnnotRing(report);
    if (!first) return;
    // The report lets go of the ring before any note is freed, so nothing reached during the
    // freeing can find a half-freed list through it.
    report->annotations = nullptr;
    first->previous->next = nullptr;  // the ring opened
    for (DspAnnot *a = first, *next; a; a = next) {
        // next is read before the free, since the record is gone afterwards.
        next = a->next;
        a->report = nullptr;
        dspAnnotFree(a);
    }
}

void dspAnnotDelete(DspAnnot *a) {
    ringRemove(a);
    // The area is gathered while the record still exists. It takes in each connector's end, and
    // grows by two pixels per connector to cover the line's own thickness.
    Rect area = a->box;
    for (int16_t k = 0; k < 4; k++)
        if (connectorSet(a, k)) {
            dspRectUnionPt(&area, connectorEnd(a, k));
            InsetRect(&area, -2, -2);
        }
    InvalRect(&area);
    dspAnnotFree(a);
}

// ---- editing --------------------------------------------------------------------------------

int32_t dspAnnotEdit(DspAnnot *a) {
    // Closing comes first because it commits the text of the note being edited. If that is this
    // same note, a->text must be current before it is loaded below.
    utilEditBoxClose();
    Rect r = a->box;
    InsetRect(&r, 1, 1);
    TEHandle te = TENew(&r, &r);
    if (!te) return 0;
    TESetText(a->text ? a->text : "", a->text ? a->textLength : 0, te);
    TESetAlignment(teJustCenter, te);
    // Set before attaching, because the done procedure finds its TextEdit record through this
    // field.
    a->edit = te;
    utilEditBoxAttach(a, te, 0, 0, dspAnnotEditDone);
    return 0;
}

// Takes the text from the note's TextEdit record, not from the arguments. A call with no open
// editor does nothing.
void dspAnnotEditDone(void *annotation, const unsigned char *, int16_t, const Rect *) {
    DspAnnot *a = static_cast<DspAnnot *>(annotation);
    TEHandle te = a->edit;
    if (!te) return;
    // Cleared at once, so that a second call, or dspAnnotFree, does not dispose the same handle
    // again.
    a->edit = nullptr;
    int32_t n = (*te)->teLength;
    const char *bytes = *(*te)->hText;
    bool differs = n != a->textLength || (n > 0 && (!a->text || std::memcmp(bytes, a->text, size_t(n)) != 0));
    if (differs) {
        char *copy = n > 0 ? static_cast<char *>(MEMNew(n, PSTR("Anno"))) : nullptr;
        // If the copy cannot be allocated, the old text stays. An emptied note needs no block: its
        // text becomes null and its length 0.
        if (n == 0 || copy) {
            if (copy) std::memcpy(copy, bytes, size_t(n));
            if (a->text) MEMFree(&a->text);
            a->text = copy;
            a->textLength = copy ? n : 0;
        }
    }
    Rect old = a->box;
    int16_t h = int16_t(utilTETextHeight(te) + 5);
    int16_t height = int16_t(a->box.bottom - a->box.top);
    // The box follows the text but tolerates up to 8 pixels of spare height. A text height of 24
    // gives h 29: heights 29 to 37 are kept, while 20 or 40 become 29.
    if (height < h || height > h + 8) a->box.bottom = int16_t(a->box.top + h);
    Rect inval = old;
    UnionRect(&inval, &a->box, &inval);
    // One extra pixel on each side covers the shadow.
    InsetRect(&inval, -1, -1);
    InvalRect(&inval);
    TEDispose(te);
}

// ---- style menu -----------------------------------------------------------------------------

void dspAnnotStyleMenu(DspAnnot *a) {
    MenuHandle m = menuInsertById(dspAnnotStyleMenuId);
    if (!m) return;
    for (int16_t i = 1; i <= 7; i++) CheckItem(m, i, 0);
    // Items 1 to 3 stand for the backgrounds and 5 to 7 for the frames, so dspAnnotFramed (1) is
    // item 6. Choosing turns the item back the same way.
    CheckItem(m, int16_t(a->background + 1), 1);
    CheckItem(m, int16_t(a->frame + 5), 1);
    Point at;
    GetMouse(&at);
    LocalToGlobal(&at);
    int32_t chosen = PopUpMenuSelect(m, at.v, at.h, 0);
    int16_t item = int16_t(chosen & 0xFFFF);
    // The high word is the menu's id and is zero when nothing was chosen, so the style then stays
    // as it is.
    if (chosen >> 16 && item >= 1 && item <= 3) a->background = item - 1;
    if (chosen >> 16 && item >= 5 && item <= 7) a->frame = item - 5;
    menuDeleteById(dspAnnotStyleMenuId);
    Rect r = a->box;
    InsetRect(&r, -1, -1);
    InvalRect(&r);
}

// ---- clicks ---------------------------------------------------------------------------------

static int32_t resize(DspAnnot *a) {
    Rect old = a->box;
    // The old area is invalidated before the box changes, or its outline would stay on screen.
    InvalRect(&old);
    a->box = drawTrackResizeRect(old, appModifierCode());
    dspDrawAnnotation(a, nullptr);
    InvalRect(&a->box);
    // Resizing moves the middles of the sides and the connectors with them, beyond the box areas
    // invalidated here, so the whole document is redrawn.
    if (anyConnector(a)) docInval(a->report);
    return 2;
}

static int32_t dragConnector(DspAnnot *a, int16_t k) {
    Point m = dspAnnotSidePoint(&a->box, k);
    Point end = drawRubberLine(m);
    // Dropping the end within 5 pixels of where it starts removes the connector. Otherwise the
    // offset is kept: from (50, 10) to (80, 40) it is (30, 30).
    if (drawPtDistance(end, m) <= kDropSlop) a->connectors[k] = Point{0, 0};
    else a->connectors[k] = Point{int16_t(end.v - m.v), int16_t(end.h - m.h)};
    docInval(a->report);
    return 2;
}

static void showHandles(const DspAnnot *a) {
    // Drawn in XOR straight on the screen, so drawing the handles a second time would remove them.
    PenMode(patXor);
    Rect sq = {int16_t(a->box.bottom - 9), int16_t(a->box.right - 9), int16_t(a->box.bottom - 2),
               int16_t(a->box.right - 2)};
    PaintRect(&sq);
    Rect in = a->box;
    InsetRect(&in, 3, 3);
    for (int16_t k = 0; k < 4; k++) {
        Point c = dspAnnotSidePoint(&in, k);
        Rect o = {int16_t(c.v - 2), int16_t(c.h - 2), int16_t(c.v + 2), int16_t(c.h + 2)};
        PaintOval(&o);
    }
    PenNormal();
}

static int32_t drag(DspAnnot *a) {
    Rect moved = drawDragFrame(a->box);
    WindowPtr w = reportWindow(a->report);
    if (w && w->visRgn && !RectInRgn(&moved, w->visRgn)) {
        // A note dropped where no part of it is visible is deleted. The record is freed by this
        // call, so a must not be used afterwards.
        dspAnnotDelete(a);
        return 2;
    }
    if (moved.top == a->box.top && moved.left == a->box.left) {
        showHandles(a);
        return 2;
    }
    Rect old = a->box;
    InsetRect(&old, -1, -1);
    InvalRect(&old);
    a->box = moved;
    // The new box must be in place first: anchoring looks for the node under it and stores a fresh
    // offset. With the old offset, the drawing below would pull the note back to where it was.
    dspAnnotAnchor(a);
    dspDrawAnnotation(a, nullptr);
    InvalRect(&a->box);
    if (anyConnector(a)) docInval(a->report);
    return 2;
}

// Returns 0 when the click is not on a note and the caller may use it, and 2 when a note took it.
// With the annotate tool active a click starts a new note, even on top of an old one.
int32_t dspAnnotClick(DocRecord *report, Point p) {
    if (dspGetTool() == dspToolAnnotate) return dspNewAnnotation(report, p);
    DspAnnot *first = dspAnnotRing(report);
    if (!first) return 0;
    DspAnnot *a = first->previous;
    for (;;) {
        if (PtInRec(p, &a->box)) break;
        if (a == first) return 0;
        a = a->previous;
    }
    if (appEventModifiers() & appOptionBit) {
        dspAnnotStyleMenu(a);
        return 2;
    }
    if (appIsDoubleClick()) {
        dspAnnotEdit(a);
        return 2;
    }
    // The corner is tried before the sides, so where the two zones overlap in a low box the click
    // resizes. Whatever is left over drags the note.
    if (drawPtDistance(p, Point{a->box.bottom, a->box.right}) <= kCornerSlop) return resize(a);
    for (int16_t k = 0; k < 4; k++)
        if (drawPtDistance(p, dspAnnotSidePoint(&a->box, k)) <= kSideSlop) return dragConnector(a, k);
    return drag(a);
}
