// Drawing of the calculator window (panel, formula area, selection) and
// pictures of formulas. The formula area is drawn in formula coordinates:
// the port origin is the scroll position, so node rectangles never move.
#include "formula/calc.h"
#include "formula/correct.h"
#include "display/draw.h"
#include "display/marker.h"
#include "foundation/tbutil.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "kit/window.h"

// Paints the calculator window, lays out its formula, records formulas as pictures and draws the
// keypad buttons. Layout and painting are separate: calcReformat computes the node rectangles and
// invalidates the window, and calcUpdate later paints from those rectangles. Work in formula
// coordinates sits between calcBeginFormulaDrawing and calcEndFormulaDrawing, which change the
// origin, clip and font of the current port, so the right port must be set first. Code outside
// that pair works in window coordinates and subtracts the scroll position itself.
static GrafPtr currentPort() {
    GrafPtr p;
    GetPort(&p);
    return p;
}

void calcBeginFormulaDrawing(ExprRecord *rec) {
    CalcWindow *cw = calcOf(rec);
    ExprDisplayFonts *f = exprDisplayFonts();
    if (cw) *f = cw->fonts;
    else exprDefaultDisplayFonts(f);
    TextFont(f->displayFont);
    TextSize(f->displaySize);
    TextFace(0);
    // A record without a window has no scroll position or formula area, so the origin and clip
    // stay as the caller set them.
    if (!cw) return;
    SetOrigin(cw->scrollH, cw->scrollV);
    Rect clip = cw->formulaArea;
    InsetRect(&clip, 6, 6);
    // SetOrigin does not move the clip region along with the coordinates, so the window rectangle
    // is shifted by hand. With a formula area top of 100 and scrollV 40, the clip top goes from
    // 106 to 146, which is the same place on the screen.
    OffsetRect(&clip, cw->scrollH, cw->scrollV);
    ClipRect(&clip);
}

void calcEndFormulaDrawing(ExprRecord *rec) {
    CalcWindow *cw = calcOf(rec);
    SetOrigin(0, 0);
    drawClipWideOpen();
    if (cw) {
        TextFont(cw->panelFont);
        TextSize(cw->panelSize);
    }
    PenNormal();
}

static Rect nodeRect(const ExprNode *n) { return Rect{n->rect[0], n->rect[1], n->rect[2], n->rect[3]}; }

// The scroll position that keeps the selection (or the whole formula) in view.
static void scrollOrigin(CalcWindow *cw) { calcScrollRanges(cw); }

// Returns the error of the correctness check before the window is touched. Without a window the
// check still runs, but no layout follows. The check gets the address of the node handle, so
// rec->nodes must be read again afterwards and not kept in a local.
int32_t calcReformat(ExprRecord *rec) {
    if (!rec || !rec->nodes) return 0;
    if (int32_t e = exprCheckCorrectness(&rec->nodes)) return e;
    CalcWindow *cw = calcOf(rec);
    if (!cw) return 0;
    GrafPtr old = currentPort();
    SetPort(cw->object->header.window);
    // Invalidated while the origin is still 0,0, because formulaArea is in window coordinates. The
    // inset of 6 matches the clip and leaves out the frame, which covers pixels 2 and 3 from the
    // edge.
    Rect inval = cw->formulaArea;
    InsetRect(&inval, 6, 6);
    InvalRect(&inval);
    exprStatus(PSTR("Reformat "), rec);
    calcBeginFormulaDrawing(rec);
    exprLayout(rec->nodes);
    calcEndFormulaDrawing(rec);
    scrollOrigin(cw);
    SetPort(old);
    return 0;
}

// Paints nothing itself: the whole area, frame included, is invalidated for the next update. That
// happens even when the reformat fails, and the error is still returned.
int32_t calcRedrawNow(ExprRecord *rec) {
    if (!rec || !calcOf(rec)) return 0;
    int32_t e = calcReformat(rec);
    CalcWindow *cw = calcOf(rec);
    GrafPtr old = currentPort();
    SetPort(cw->object->header.window);
    InvalRect(&cw->formulaArea);
    SetPort(old);
    return e;
}

// Node rectangles are in formula coordinates, so the scroll position is subtracted: a node at left
// 300 with scrollH 250 is invalidated from 50. The origin must therefore be 0,0 here.
void calcInvalidateNode(ExprRecord *rec, ExprNode *node) {
    CalcWindow *cw = calcOf(rec);
    if (!cw || !node) return;
    GrafPtr old = currentPort();
    SetPort(cw->object->header.window);
    Rect r = nodeRect(node);
    OffsetRect(&r, (int16_t)-cw->scrollH, (int16_t)-cw->scrollV);
    InvalRect(&r);
    SetPort(old);
}

void calcInvertRect(const Rect *rect) {
    GrafPtr port = currentPort();
    Rect r;
    if (!port->visRgn || !SectRect(rect, &(*port->visRgn)->rgnBBox, &r)) return;
    // Highlighted in bands of at most 32767 pixels each.
    int32_t width = r.right - r.left, perBand = width > 0 ? 32767 / width : 32767;
    // A width of 400 gives 32767 / 400 = 81 rows a band. A width above 32767 would give 0 rows and
    // the loop would not advance, hence the minimum of 1.
    int16_t rows = (int16_t)(perBand < 1 ? 1 : perBand);
    for (int16_t top = r.top; top < r.bottom; top = (int16_t)(top + rows)) {
        Rect band = {top, r.left, (int16_t)(top + rows < r.bottom ? top + rows : r.bottom), r.right};
        // Set again for each band, since QuickDraw restores the hilite bit after an inversion.
        drawSetHiliteFlag(1);
        InvertRect(&band);
    }
}

static void drawSelection(ExprRecord *rec) {
    ExprNode *n = exprRecordSelectedNode(rec);
    if (!n) return;
    Rect r = nodeRect(n);
    calcInvertRect(&r);
}

void calcDrawFormulaArea(ExprRecord *rec) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return;
    Rect frame = cw->formulaArea;
    InsetRect(&frame, 2, 2);
    PenSize(2, 2);
    if (cw->focus != calcFocusFormula) drawSetPenPatByCode(1);
    FrameRect(&frame);
    PenNormal();
    if (!rec->nodes || exprNodesCount(rec->nodes) < 1) return;
    calcBeginFormulaDrawing(rec);
    // The root node is a pointer into the relocatable handle, so the handle is locked while
    // drawing. Restoring the saved state instead of unlocking keeps a lock the caller may hold.
    SignedByte state = HGetState(rec->nodes);
    HLock(rec->nodes);
    exprNothing();
    exprDrawNode(exprNodeAt(rec->nodes, 0));
    exprNothingEnd();
    // Comes after the nodes because inverting flips the pixels already drawn.
    drawSelection(rec);
    HSetState(rec->nodes, state);
    calcEndFormulaDrawing(rec);
}

static void drawLabelStrip(CalcWindow *cw) {
    Rect box = cw->labelStrip;
    EraseRect(&box);
    FrameRect(&box);
    if (cw->constMode >= 0) {
        Str255 s;
        GetIndString(s, calcModeLabels, (int16_t)(cw->constMode + 1));
        TextFace(bold);
        MoveT((int16_t)((box.left + box.right - StringWidth(s)) / 2), cw->labelBaseline);
        DrawString(s);
        TextFace(0);
    }
    int16_t h = (int16_t)(box.bottom - box.top - 1);
    // An even height halves exactly. A strip 18 high gives 17, then 16, so the arrow's edge runs
    // 15 down and its point lies 8 to the side.
    if (h & 1) h--;
    for (int side = 0; side < 2; side++) {
        PolyHandle p = OpenPoly();
        int16_t x = side ? (int16_t)(box.right - 15) : (int16_t)(box.left + 15);
        MoveT(x, (int16_t)(box.top + 1));
        Line(0, (int16_t)(h - 1));
        Line(side ? (int16_t)(h / 2) : (int16_t)(-h / 2), (int16_t)(-h / 2));
        LineT(x, (int16_t)(box.top + 1));
        ClosePoly();
        PaintPoly(p);
        KillPoly(p);
    }
}

void calcDrawPanels(ExprRecord *rec) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return;
    WindowPtr w = cw->object->header.window;
    Rect panel = w->portRect;
    panel.bottom = (int16_t)(panel.top + cw->panelHeight);
    if (w->visRgn && !RectInRgn(&panel, w->visRgn)) return;
    // A light face behind the keypad and lists; the pattern on a plain port.
    if (IsColorPort(currentPort())) {
        RGBColor face = {0xDDDD, 0xDDDD, 0xDDDD}, black = {0, 0, 0};
        RGBForeColor(&face);
        PaintRect(&panel);
        RGBForeColor(&black);
    } else {
        drawSetPenPatByCode(2);
        PaintRect(&panel);
    }
    PenNormal();
    MoveT(0, (int16_t)(panel.bottom - 2));
    LineT(panel.right, (int16_t)(panel.bottom - 2));
    MoveT(2, (int16_t)(panel.bottom - 1));
    LineT(panel.right, (int16_t)(panel.bottom - 1));
    if (cw->field) {
        Rect box = (*cw->field)->viewRect;
        InsetRect(&box, -4, -4);
        EraseRect(&box);
        if (cw->constMode == calcConstNumber || cw->constMode == calcConstText)
            TEUpdate(&(*cw->field)->viewRect, cw->field);
        else if (cw->constMode == calcConstRowState) {
            Rect cell = (*cw->field)->viewRect;
            drawRowStateCell(&cell, cw->rowState, 1, 0);
            drawSicn((int16_t)(cell.right - 19), (int16_t)(cell.top + 1), 0, 19, 1);
        }
        // The frame ends up 5 pixels outside the text rectangle, 4 from the erase and 1 here.
        // showMode invalidates with the same margin, so the two must change together.
        InsetRect(&box, -1, -1);
        FrameRect(&box);
        drawLabelStrip(cw);
    }
    Rect ring;
    // The ring is drawn before the lists. It covers the third and fourth pixels outside a list,
    // and the lists below erase just one pixel outside theirs, so it survives.
    switch (cw->focus) {
        case calcFocusColumns:
            ring = cw->listRects[calcListColumns];
            InsetRect(&ring, -4, -4);
            PenSize(2, 2);
            FrameRect(&ring);
            break;
        case calcFocusField:
            ring = cw->labelStrip;
            InsetRect(&ring, 2, 2);
            // Relies on drawLabelStrip having erased the strip in this same call; a second
            // inversion on its own would turn the highlight off.
            InvertRect(&ring);
            break;
        case calcFocusCategories:
        case calcFocusFunctions:
            UnionRect(&cw->listRects[calcListCategories], &cw->listRects[calcListFunctions], &ring);
            InsetRect(&ring, -4, -4);
            PenSize(2, 2);
            FrameRect(&ring);
            break;
        default: break;
    }
    PenNormal();
    for (ListHandle l : cw->lists)
        if (l) {
            Rect lr = (*l)->rView;
            InsetRect(&lr, -1, -1);
            EraseRect(&lr);
            FrameRect(&lr);
            svListRedraw(l);
        }
}

static void drawGrowBox(CalcWindow *cw) {
    WindowPtr w = cw->object->header.window;
    Rect below = w->portRect;
    below.top = (int16_t)(below.top + cw->panelHeight);
    // DrawGrowIcon also draws the scroll bar lines along the window's full height, so the clip
    // keeps them out of the panel.
    ClipRect(&below);
    DrawGrowIcon(w);
    drawClipWideOpen();
}

// The order matters: the panel fill would cover the controls if it came after DrawControls, and
// the formula area comes last because it changes the origin and clip for itself.
void calcUpdate(WinObject *o) {
    CalcWindow *cw = o ? (CalcWindow *)o->kindData : nullptr;
    if (!cw) return;
    WindowPtr w = o->window;
    GrafPtr old = currentPort();
    SetPort(w);
    calcCheckWindowSize(cw);
    TextFont(cw->panelFont);
    TextSize(cw->panelSize);
    EraseRgn(w->visRgn);
    calcDrawPanels(cw->rec);
    DrawControls(w);
    drawGrowBox(cw);
    calcDrawFormulaArea(cw->rec);
    SetPort(old);
}

// ---- pictures

PicHandle calcDrawPicture(ExprRecord *rec, ExprNodes nodes) {
    if (!nodes || exprNodesCount(nodes) < 1) return nullptr;
    CalcWindow *cw = calcOf(rec);
    GrafPtr old = currentPort();
    GWorldPtr world = nullptr;
    if (cw) SetPort(cw->object->header.window);
    else {
        // Recording needs a port but no pixels of its own, so one pixel is enough when there is no
        // window.
        Rect one = {0, 0, 1, 1};
        if (NewGWorld(&world, 32, &one, nullptr, nullptr, 0) != noErr || !world) return nullptr;
        SetPort((GrafPtr)world);
    }
    // Recorded at the origin whatever the window's scroll position.
    int16_t h = cw ? cw->scrollH : 0, v = cw ? cw->scrollV : 0;
    if (cw) cw->scrollH = cw->scrollV = 0;
    calcBeginFormulaDrawing(rec);
    // Undoes the clip to the visible formula area, which would cut off a formula larger than the
    // window.
    drawClipWideOpen();
    SignedByte state = HGetState(nodes);
    HLock(nodes);
    exprLayout(nodes);
    ExprNode *root = exprNodeAt(nodes, 0);
    Rect frame = nodeRect(root);
    // The clip becomes part of the picture, and a wide open one can overflow when the picture is
    // scaled, so it is narrowed to the root's rectangle before recording starts.
    ClipRect(&frame);
    PicHandle pic = OpenPicture(&frame);
    exprSetDrawClipTest(0);
    exprDrawNode(root);
    exprSetDrawClipTest(1);
    ClosePicture();
    HSetState(nodes, state);
    calcEndFormulaDrawing(rec);
    if (cw) {
        cw->scrollH = h;
        cw->scrollV = v;
    }
    if (cw) InvalRect(&cw->object->header.window->portRect);  // recording drew over the window
    SetPort(old);
    // The world goes only after the old port is current again. With a window, the record's formula
    // is laid out afresh instead, after the scroll position has been put back.
    if (world) DisposeGWorld(world);
    else if (rec && rec->nodes) calcReformat(rec);
    return pic;
}

// ---- the keypad button (control definition 128)

static void drawButton(ControlHandle c) {
    if (!(*c)->contrlVis) return;
    Rect r = (*c)->contrlRect;
    PenSize(2, 2);
    FrameRect(&r);
    if ((*c)->contrlHilite == 255) {
        drawPenPat4();
        PenMode(patBic);
        FrameRect(&r);
    }
    PenNormal();
    Rect face = r;
    InsetRect(&face, 1, 1);
    // The face overlaps the frame unevenly to give a shadow. For a button from 0 to 20 it spans 1
    // to 18, leaving one dark pixel at top left and two at bottom right; pressed, it spans 2 to 19
    // and the shadow changes sides.
    face.bottom--;
    face.right--;
    if ((*c)->contrlHilite == 10) OffsetRect(&face, 1, 1);
    // A positive contrlMax selects a small icon in place of the title, and contrlMin counts from
    // 1, so 3 passes index 2.
    if ((*c)->contrlMax > 0) {
        drawSicnAt(Point{face.top, face.left}, (*c)->contrlMax, (int16_t)((*c)->contrlMin - 1), 0);
        return;
    }
    EraseRect(&face);
    GrafPtr p = currentPort();
    int16_t font = p->txFont, size = p->txSize;
    Style st = p->txFace;
    TextFont(3);
    TextSize(9);
    TextFace(0);
    FontInfo fi;
    GetFontInfo(&fi);
    const unsigned char *t = (*c)->contrlTitle;
    MoveT((int16_t)((face.left + face.right - StringWidth(t)) / 2),
          (int16_t)((face.top + face.bottom + fi.ascent - fi.descent - fi.leading) / 2));
    DrawString(t);
    TextFont(font);
    TextSize(size);
    TextFace(st);
}

int32_t calcButtonCdef(int16_t, ControlHandle c, int16_t message, intptr_t param) {
    switch (message) {
        case drawCntl: drawButton(c); return 0;
        case testCntl: {
            // The point is packed with v in the high word and h in the low: 0x00140032 is v 20, h
            // 50. The part code 10 returned for a hit is the contrlHilite value that drawButton
            // shows as pressed.
            Point pt{(int16_t)((int32_t)param >> 16), (int16_t)(param & 0xFFFF)};
            return PtInRect(pt, &(*c)->contrlRect) ? 10 : 0;
        }
        default: return 0;
    }
}
