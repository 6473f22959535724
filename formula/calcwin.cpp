// The calculator window: made once per formula record from the panel's
// dialog item list, then hidden and shown again. Geometry (panel, formula
// area, bars), scrolling, the focus ring and the class procedures.
#include "formula/calc.h"
#include "formula/check.h"
#include "display/draw.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/services.h"
#include "kit/event.h"
#include "kit/os.h"
#include "kit/sound.h"
#include "kit/resource.h"
#include "kit/script.h"
#include "kit/text.h"
#include "shell/prefs.h"
#include "kit/window.h"
#include <cstring>

// Item types as they read once calcDitlNextItem has masked off the top bit: a control made from a
// resource, and an editable text field.
enum { kItemControl = 7, kItemEdit = 16 };
enum { kScriptStyles = 90 };  // GetScript: the styles a script can show

// Null means that the record has no calculator window, and callers use it as that test. The cast
// relies on the window object's header standing at the start of the Scwind that calcNewWindow
// stores in rec->window.
CalcWindow *calcOf(ExprRecord *rec) {
    if (!rec || !rec->window) return nullptr;
    return (CalcWindow *)((WinObject *)rec->window)->kindData;
}

// Fetches the port so that a caller can switch to its own window and put the old one back.
static GrafPtr currentPort() {
    GrafPtr p;
    GetPort(&p);
    return p;
}
static ExprRecord *recOf(WinObject *o) { return o && o->kindData ? ((CalcWindow *)o->kindData)->rec : nullptr; }
static int16_t barW() { return hostScrollBarWidth; }

// ---- the panel's item list

int16_t calcDitlFirstItem(int16_t id, Handle *ditl, int32_t *offset) {
    *ditl = GetResource(kitFourCC("DITL"), id);
    *offset = 2;
    // A missing or too short list counts as empty.
    if (!*ditl || GetHandleSize(*ditl) < 2) return 0;
    int16_t n;
    memcpy(&n, **ditl, 2);
    // The list stores its item count less one, so a stored 4 means five items and -1 means none.
    return n < 0 ? 0 : (int16_t)(n + 1);
}

// The next item's type, rectangle and (for controls) resource ID; false
// at the end or where the list is damaged.
Boolean calcDitlNextItem(Handle ditl, int32_t *offset, int16_t *type, Rect *r, int16_t *dataId) {
    Size size = GetHandleSize(ditl);
    // The fixed part of an item takes 14 bytes: 4 for a handle, 8 for the rectangle, then the type
    // and the data length. On failure the offset stays where it was.
    if (*offset + 14 > size) return 0;
    const uint8_t *p = (const uint8_t *)*ditl + *offset;
    memcpy(r, p + 4, sizeof *r);
    *type = (int16_t)(p[12] & 0x7F);
    // The data length is checked against the end of the list before any data is read. Data is
    // padded to an even length, so 3 bytes of it move the offset on by 14 + 3 + 1 = 18.
    uint8_t len = p[13];
    if (*offset + 14 + len > size) return 0;
    *dataId = 0;
    if (*type == kItemControl && len >= 2) memcpy(dataId, p + 14, 2);
    *offset += 14 + len + (len & 1);
    return 1;
}

// Measures the current port's font, size and face, so these must be set before the call.
static int16_t lineHeightNow() {
    FontInfo fi;
    GetFontInfo(&fi);
    return (int16_t)(fi.ascent + fi.descent + fi.leading);
}

// Works out the panel's size from its items. The margin at the left and top is repeated at the
// right and bottom: items from 10 down to 200 give a height of 210. Without items the height is 0,
// which is reported as an error.
static OSErr panelBounds(int16_t *height, int16_t *width) {
    Handle ditl;
    int32_t at;
    int16_t n = calcDitlFirstItem(calcPanelDitl, &ditl, &at);
    Rect u = {0, 0, 0, 0};
    bool any = false;
    for (int16_t i = 0; i < n; i++) {
        int16_t type, id;
        Rect r;
        if (!calcDitlNextItem(ditl, &at, &type, &r, &id)) break;
        // The edit item counts as one line of text plus 4 pixels around it. Its label above is
        // bold, so a bold line taller than 12 adds the excess: a height of 15 adds 3.
        if (type == kItemEdit) {
            r.bottom = (int16_t)(r.top + lineHeightNow());
            InsetRect(&r, -4, -4);
            TextFace(bold);
            int16_t boldL = lineHeightNow();
            TextFace(0);
            if (boldL > 12) r.bottom = (int16_t)(r.bottom + boldL - 12);
        }
        // The first item is taken as it is, so the union does not start from the empty rectangle
        // at the origin.
        if (!any) u = r;
        else UnionRect(&u, &r, &u);
        any = true;
    }
    *height = (int16_t)(u.top + u.bottom);
    *width = (int16_t)(u.left + u.right);
    return *height > 0 ? noErr : memFullErr;
}

// The list's own view leaves out its scroll bar. This rectangle adds the bar and a one-pixel
// frame, and it serves for hit testing and for the focus ring.
static void listFullRect(ListHandle l, Rect *r) {
    *r = (*l)->rView;
    if ((*l)->vScroll) r->right = (int16_t)(r->right + barW());
    InsetRect(r, -1, -1);
}

// A Command click turns this to true on the first call, which lets tracking go on, and back to
// false on the second, which ends it. It is then ready for the next click.
static Boolean gClickToggle;

Boolean calcColumnClickLoop(void) {
    if (!(kitCurrentModifiers() & cmdKey)) return 1;
    // With Command held a click selects one column and ends: tracking goes on once.
    gClickToggle = !gClickToggle;
    return gClickToggle;
}

static void makeList(CalcWindow *cw, int which, Rect r, int16_t methId) {
    WindowPtr w = cw->object->header.window;
    // The column list needs a table to show; without one its place gets an ordinary list.
    ListHandle l = which == calcListColumns && cw->rec->table
                       ? svListNewColumnList(w, &r, cw->rec->table, 0, nullptr, 0)
                       : svListNew(w, 2, 0, 1, &r, 0, 1);
    // A list that could not be made leaves its slot null, and the code that uses the lists tests
    // for that.
    if (!l) return;
    cw->lists[which] = l;
    listFullRect(l, &cw->listRects[which]);
    if (which == calcListCategories) calcListLoadMeth(l, &cw->listRects[which], methId);
    if (which == calcListColumns) (*l)->lClikLoop = calcColumnClickLoop;
    LSetDrawingMode(1, l);
}

// Makes the constant field and the strip above it that shows the mode's label, moving and widening
// both when the font needs more room than the item list gives.
static void makeField(CalcWindow *cw, Rect r) {
    int16_t L = lineHeightNow();
    int16_t widest = 0;
    // The labels are measured in bold, and the face is set back to plain before the baseline is
    // taken from the font.
    TextFace(bold);
    for (int16_t i = 1; i <= 4; i++) {
        Str255 s;
        GetIndString(s, calcModeLabels, i);
        if (StringWidth(s) > widest) widest = StringWidth(s);
    }
    TextFace(0);
    FontInfo fi;
    GetFontInfo(&fi);
    Rect field = r;
    field.bottom = (int16_t)(field.top + L);
    Rect strip = r;
    InsetRect(&strip, -5, -5);
    strip.bottom = (int16_t)(strip.top + 1);
    strip.top = (int16_t)(strip.top - L);
    // Moving both down keeps the strip's top in place as the line grows. With r.top at 100 it is
    // 83 for a height of 12, and for 15 it is 80 moved down by 3, again 83.
    if (L > 12) {
        OffsetRect(&strip, 0, (int16_t)(L - 12));
        OffsetRect(&field, 0, (int16_t)(L - 12));
    }
    // Room beyond 53 pixels is shared between the two sides, the odd pixel going right: a label of
    // 60 moves the left edge by 3 and the right edge by 4.
    if (widest > 53) {
        int16_t e = (int16_t)(widest - 53);
        strip.left = (int16_t)(strip.left - e / 2), strip.right = (int16_t)(strip.right + e - e / 2);
        field.left = (int16_t)(field.left - e / 2), field.right = (int16_t)(field.right + e - e / 2);
    }
    cw->labelStrip = strip;
    cw->labelBaseline = (int16_t)(strip.top + fi.ascent);
    cw->constMode = calcConstNone;
    cw->field = TENew(&field, &field);
    if (cw->field) TEAutoView(1, cw->field);
}

// Walks the item list a second time, now making the field, the lists and the buttons. Fonts must
// have been chosen before, since makeField measures text.
static void buildPanel(CalcWindow *cw) {
    WindowPtr w = cw->object->header.window;
    Handle ditl;
    int32_t at;
    int16_t n = calcDitlFirstItem(calcPanelDitl, &ditl, &at);
    // The pen stays hidden while the parts are made. HidePen and ShowPen count, so the loop must
    // leave by break and not by return.
    HidePen();
    for (int16_t i = 0; i < n; i++) {
        int16_t type, id;
        Rect r;
        if (!calcDitlNextItem(ditl, &at, &type, &r, &id)) break;
        if (type == kItemEdit) {
            makeField(cw, r);
            continue;
        }
        if (type != kItemControl) continue;
        Handle cntl = GetResource(kitFourCC("CNTL"), id);
        if (!cntl || GetHandleSize(cntl) < 22) continue;
        int16_t kind;
        int32_t ref;
        // In a control template the initial value is at byte 8 and the reference value at 18. The
        // first serves as the item's kind, and the second tells a category list, where it is not
        // 0, from the function list.
        memcpy(&kind, *cntl + 8, 2);
        memcpy(&ref, *cntl + 18, 4);
        if (kind == 0x6C73) makeList(cw, calcListColumns, r, 0);  // 'ls'
        else if (kind == calcKindCategory && ref) makeList(cw, calcListCategories, r, (int16_t)ref);
        else if (kind == calcKindCategory) {
            Rect cat = cw->listRects[calcListCategories];
            // Closes the gap between the two lists by moving the function list left to the
            // category list's edge. This needs the category list to come earlier in the item list.
            if (cw->lists[calcListCategories] && r.left > cat.right) OffsetRect(&r, (int16_t)(cat.right - r.left), 0);
            // Japanese function names run wider.
            if (hostIsJapaneseLocale()) r.right = (int16_t)(r.right + 10);
            makeList(cw, calcListFunctions, r, 0);
        } else if (ControlHandle c = GetNewControl(id, w)) {
            MoveControl(c, r.left, r.top);
            SizeControl(c, (int16_t)(r.right - r.left), (int16_t)(r.bottom - r.top));
            (*c)->contrlValue = kind;  // the kind, which the control's range would pin
            calcSetupControl(cw->rec, c);
        }
    }
    ShowPen();
}

// ---- fonts

static Boolean trySymbolFont(CalcWindow *cw, int16_t font) {
    // Leaves the port at 24 points in the tested font, so chooseFonts has to set the panel's font
    // afterwards. It also records in the flags whether this font is an outline font.
    TextFont(font);
    TextSize(24);
    Point one = {1, 1};
    if (IsOutline(one, one)) cw->rec->flags |= exprOutlineSymbolFont;
    else cw->rec->flags &= ~exprOutlineSymbolFont;
    return exprFontSmaller(cw->rec);
}

// Text styles 0 and 1 in a font of another script give the literal and
// name fonts; the faces keep only what that script can show.
static void chooseScriptFonts(CalcWindow *cw) {
    ExprDisplayFonts &f = cw->fonts;
    // Set before the early return below, so the faces hold usable styles even without a newer
    // script manager.
    f.faces[0] = italic, f.faces[1] = bold, f.faces[2] = bold | italic;
    int32_t version = 0;
    if (Gestalt(kitFourCC("scri"), &version) != noErr || version < 0x200) return;
    static const uint32_t bits[2] = {exprScriptOption1, exprScriptOption2};
    for (int16_t k = 0; k < 2; k++) {
        PrefTextStyle st;
        prefGetTextStyle(k, &st);
        int16_t script = FontToScript(st.font);
        Boolean other = script != smRoman;
        if (other) cw->rec->flags |= bits[k];
        else cw->rec->flags &= ~bits[k];
        (k == 0 ? f.useLiteralFont : f.useNameFont) = other;
        if (other) (k == 0 ? f.literalFont : f.nameFont) = st.font;
        // The script is asked for its styles from version 7.0 on. A result of 0 leaves the faces
        // alone, and as both rounds mask the same three faces, they keep what both scripts can
        // show.
        int32_t styles = other && version >= 0x700 ? GetScript(script, kScriptStyles) : 0;
        if (styles > 0)
            for (uint8_t &face : f.faces) face = (uint8_t)(face & styles);
    }
}

// The size nearest to size that the font has; the smaller on a tie.
static int16_t nearestRealSize(int16_t font, int16_t size) {
    // For size 9 in a font that has 10 and 12, the order is 9, 8, 10, and 10 is taken. If nothing
    // within 63 points fits, the wanted size is returned unchanged.
    for (int16_t d = 0; d < 64; d++) {
        if (size - d > 0 && RealFont(font, (int16_t)(size - d))) return (int16_t)(size - d);
        if (RealFont(font, (int16_t)(size + d))) return (int16_t)(size + d);
    }
    return size;
}

static void choosePanelFont(CalcWindow *cw) {
    // The fallback, kept for a Japanese system, for an older script manager and where no small
    // font is reported.
    cw->panelFont = 1;
    cw->panelSize = 9;
    if (hostIsJapaneseLocale()) return;
    int32_t version = 0;
    if (Gestalt(kitFourCC("scri"), &version) != noErr || version < 0x700) return;
    // The font number is in the high word and the size in the low word, so 0x0003000A means font 3
    // at size 10.
    int32_t small = GetScript(smSystemScript, smScriptSmallFondSize);
    if (small <= 0) return;
    cw->panelFont = (int16_t)(small >> 16);
    cw->panelSize = nearestRealSize(cw->panelFont, (int16_t)(small & 0xFFFF));
}

static void chooseFonts(CalcWindow *cw) {
    exprDefaultDisplayFonts(&cw->fonts);
    chooseScriptFonts(cw);
    // Tries the listed font names in order and takes the first that is installed and accepted.
    // GetIndString gives an empty string past the end of the list, and that ends the loop with
    // font 1.
    for (int16_t i = 1;; i++) {
        Str255 name;
        GetIndString(name, calcSymbolFonts, i);
        int16_t f = 1;
        if (name[0]) GetFNum(name, &f);
        if ((f && trySymbolFont(cw, f)) || !name[0]) {
            cw->fonts.symbolFont = f ? f : 1;
            break;
        }
    }
    cw->rec->symbolFont = (uint16_t)cw->fonts.symbolFont;
    choosePanelFont(cw);
    // Undoes the font and size left by trySymbolFont, and sets what buildPanel measures with.
    TextFont(cw->panelFont);
    TextSize(cw->panelSize);
}

// ---- geometry and scrolling

void calcFormulaArea(CalcWindow *cw) {
    // The formula gets what the panel above and the bars at the right and bottom leave. In a port
    // of 400 by 500 with a panel of 200 and bars of 16, it runs from 200 to 383 and from 0 to 483.
    Rect r = cw->object->header.window->portRect;
    r.top = (int16_t)(r.top + cw->panelHeight);
    r.right = (int16_t)(r.right - barW() - 1);
    r.bottom = (int16_t)(r.bottom - barW() - 1);
    cw->formulaArea = r;
}

// Lays out everything that depends on the window's size, so it has to run after each change of it:
// first the bars, then the formula area, then the redraw.
void calcPlaceScrollBars(CalcWindow *cw) {
    WindowPtr w = cw->object->header.window;
    Rect p = w->portRect;
    int16_t bw = barW(), width = (int16_t)(p.right - p.left), height = (int16_t)(p.bottom - p.top);
    if (ControlHandle v = cw->object->vBar) {
        // The bars reach one pixel past the port's edge, and the vertical one starts at the
        // panel's lower edge.
        MoveControl(v, (int16_t)(p.right - bw), (int16_t)(p.top - 1 + cw->panelHeight));
        SizeControl(v, (int16_t)(bw + 1), (int16_t)(height - bw + 2 - cw->panelHeight));
        ValidRect(&(*v)->contrlRect);
    }
    if (ControlHandle h = cw->object->hBar) {
        MoveControl(h, (int16_t)(p.left - 1), (int16_t)(p.bottom - bw));
        SizeControl(h, (int16_t)(width - bw + 2), (int16_t)(bw + 1));
        ValidRect(&(*h)->contrlRect);
    }
    // Recorded so that calcCheckWindowSize can tell a size it has not laid out yet from this one.
    cw->placedSize = Point{height, width};
    calcFormulaArea(cw);
    calcRedraw(cw->rec);
}

// Sets one bar for a formula extent shown between lo and hi and returns the scroll offset, which
// is the formula coordinate minus the window coordinate. It serves both directions and also works
// without a bar.
int16_t calcBarSetRange(ControlHandle bar, int16_t extent, int16_t lo, int16_t hi, int16_t selLo, int16_t selHi) {
    int16_t page = (int16_t)(hi - lo);
    if (extent > page) {
        // A formula that outgrows the page (or a new window's) starts at its
        // beginning, not at 0, which hides its first 6 pixels under the edge.
        Boolean fresh = bar && GetCtlMin(bar) == GetCtlMax(bar);
        if (bar) {
            // Leaves 20 pixels of margin at either end of the formula.
            SetCtlMin(bar, (int16_t) - (lo + 20));
            SetCtlMax(bar, (int16_t)(extent - hi + 20));
            if (fresh) SetCtlValue(bar, (int16_t)-lo);
        }
        int16_t value = bar ? GetCtlValue(bar) : (int16_t)-lo;
        int16_t s = (int16_t)(selHi - selLo);
        // A selection that fits is centred: with lo 206, a page of 200 and a selection from 300 to
        // 340, the value is 300 - 206 - 80 = 14. A longer one starts in the middle of the page,
        // and without one the position stays.
        if (s > 0) value = s <= page ? (int16_t)(selLo - lo - (page - s) / 2) : (int16_t)(selLo - lo - page / 2);
        if (bar) SetCtlValue(bar, value);
        // Read back from the bar, which pins the value to its range, so the drawing and the bar
        // agree.
        return bar ? GetCtlValue(bar) : value;
    }
    // An empty range marks a formula that fits; scrollPart then does nothing.
    if (bar) {
        SetCtlMin(bar, 0);
        SetCtlMax(bar, 0);
    }
    // Centres a formula that fits. With an extent of 100, a page of 200 and lo 206 the offset is
    // -256, so the formula's 0 is drawn at 256.
    return (int16_t) - ((page - extent) / 2 + lo);
}

void calcScrollRanges(CalcWindow *cw) {
    ExprRecord *rec = cw->rec;
    ExprNode *root = exprRecordNodeAt(rec, 0);
    if (!root) return;
    ExprNode *sel = exprRecordSelectedNode(rec);
    Rect a = cw->formulaArea;
    // The same 6-pixel margin that winIdle uses, so the formula stays clear of the focus ring at
    // the area's edge.
    InsetRect(&a, 6, 6);
    // Node rectangles hold top, left, bottom and right in that order. The root starts at 0, so its
    // bottom and right are the formula's height and width.
    int16_t v = calcBarSetRange(cw->object->vBar, root->rect[2], a.top, a.bottom, sel ? sel->rect[0] : 0,
                                sel ? sel->rect[2] : 0);
    int16_t h = calcBarSetRange(cw->object->hBar, root->rect[3], a.left, a.right, sel ? sel->rect[1] : 0,
                                sel ? sel->rect[3] : 0);
    // The area is drawn anew when the offset has changed, and not on each call.
    if (v != cw->scrollV || h != cw->scrollH) {
        cw->scrollV = v;
        cw->scrollH = h;
        GrafPtr old = currentPort();
        SetPort(cw->object->header.window);
        InvalRect(&cw->formulaArea);
        SetPort(old);
    }
}

// Positive amounts move the formula right and down, so the offsets shrink. Callers pass the old
// offset minus the bar's value: 30 - 50 = -20 takes the offset from 30 to 50.
void calcScrollBy(CalcWindow *cw, int16_t dh, int16_t dv) {
    if (!dh && !dv) return;
    cw->scrollH = (int16_t)(cw->scrollH - dh);
    cw->scrollV = (int16_t)(cw->scrollV - dv);
    GrafPtr old = currentPort();
    SetPort(cw->object->header.window);
    InvalRect(&cw->formulaArea);
    SetPort(old);
    // Draws at once, because during tracking no update event would arrive until the button is
    // released.
    winUpdateNow(cw->object->header.window);
}

static void scrollPart(ControlHandle bar, int16_t part) {
    if (!bar || GetCtlMax(bar) == GetCtlMin(bar)) return;
    Rect r = (*bar)->contrlRect;
    // A page is the longer side of the bar, which is its length in either direction.
    int16_t page = (int16_t)(r.bottom - r.top > r.right - r.left ? r.bottom - r.top : r.right - r.left);
    int16_t step = part == inUpButton     ? -10
                   : part == inDownButton ? 10
                   : part == inPageUp     ? (int16_t)-page
                   : part == inPageDown   ? page
                                          : 0;
    // The control pins the result to its range, so overshooting an end needs no test here.
    SetCtlValue(bar, (int16_t)(GetCtlValue(bar) + step));
}

static void scrollAction(ControlHandle bar, int16_t part, bool horizontal) {
    // An action procedure receives just the bar and the part, so the calculator is found through
    // the window that owns the bar.
    WinObject *o = winObjectOf((*bar)->contrlOwner);
    CalcWindow *cw = o ? (CalcWindow *)o->kindData : nullptr;
    if (!cw) return;
    scrollPart(bar, part);
    if (horizontal) calcScrollBy(cw, (int16_t)(cw->scrollH - GetCtlValue(bar)), 0);
    else calcScrollBy(cw, 0, (int16_t)(cw->scrollV - GetCtlValue(bar)));
}
// The action carries no direction, so each bar gets a procedure of its own.
static void hScrollAction(ControlHandle bar, int16_t part) { scrollAction(bar, part, true); }
static void vScrollAction(ControlHandle bar, int16_t part) { scrollAction(bar, part, false); }

// ---- focus

static void invalRing(const Rect &r, int16_t width) {
    // Invalidates just the band between the two rectangles, so what lies inside the ring is not
    // drawn again. It acts on the current port, which focusFrame has set.
    RgnHandle outer = NewRgn(), inner = NewRgn();
    RectRgn(outer, &r);
    Rect in = r;
    InsetRect(&in, width, width);
    RectRgn(inner, &in);
    DiffRgn(outer, inner, outer);
    InvalRgn(outer);
    DisposeRgn(outer);
    DisposeRgn(inner);
}

// Marks the ring or label of one focus for redrawing. The drawing itself comes with the next
// update, so on matters just for the text field, which is activated or deactivated here.
static void focusFrame(CalcWindow *cw, int32_t focus, bool on) {
    GrafPtr old = currentPort();
    SetPort(cw->object->header.window);
    Rect r;
    switch (focus) {
        case calcFocusFormula:
            r = cw->formulaArea;
            InsetRect(&r, 2, 2);
            invalRing(r, 2);
            break;
        case calcFocusColumns:
            r = cw->listRects[calcListColumns];
            InsetRect(&r, -4, -4);
            invalRing(r, 3);
            break;
        case calcFocusField:
            // The field takes a caret in the number and text modes; in the others there is nothing
            // to type into.
            if (cw->field && (cw->constMode == calcConstNumber || cw->constMode == calcConstText)) {
                if (on) TEActivate(cw->field);
                else TEDeactivate(cw->field);
            }
            r = cw->labelStrip;
            InsetRect(&r, 2, 2);
            InvalRect(&r);
            break;
        // The category and function lists share one ring around both.
        default:
            UnionRect(&cw->listRects[calcListCategories], &cw->listRects[calcListFunctions], &r);
            InsetRect(&r, -4, -4);
            invalRing(r, 3);
            break;
    }
    SetPort(old);
}

void calcSetFocus(ExprRecord *rec, int32_t focus) {
    CalcWindow *cw = calcOf(rec);
    if (!cw || cw->focus == focus) return;
    // The old focus is marked, then the new one is stored and marked. The update draws later, so
    // it finds the new value for both places.
    focusFrame(cw, cw->focus, false);
    cw->focus = focus;
    focusFrame(cw, focus, true);
}

static void ensureSelection(ListHandle l) {
    if (!l || svListRowCount(l) == 0) return;
    Cell c = {0, 0};
    if (!LGetSelect(1, &c, l)) {
        // LGetSelect may have moved the cell while searching, so it is set back to the first row.
        c = Cell{0, 0};
        LSetSelect(1, c, l);
    }
}

void calcNextFocus(ExprRecord *rec) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return;
    int32_t f = cw->focus + 1;
    if (f >= 4) f = 0;
    // When the function list has rows, Tab goes there and passes over the categories.
    if (f == calcFocusCategories && cw->lists[calcListFunctions] && svListRowCount(cw->lists[calcListFunctions]) > 0)
        f = calcFocusFunctions;
    calcSetFocus(rec, f);
    if (f == calcFocusColumns) ensureSelection(cw->lists[calcListColumns]);
    if (f == calcFocusCategories) ensureSelection(cw->lists[calcListCategories]);
    if (f == calcFocusFunctions) ensureSelection(cw->lists[calcListFunctions]);
}

// ---- creation

OSErr calcNewWindow(ExprRecord *rec) {
    // Makes the window and its panel but does not show it. The order counts: measure the panel,
    // make the window, tie it to the record, choose fonts, build the panel, and lay out the bars
    // last.
    exprStatus(PSTR("Opening "), rec);
    int16_t height, width;
    if (panelBounds(&height, &width) != noErr) return memFullErr;
    // Cleared memory makes the list slots and the field null until buildPanel fills them.
    CalcWindow *cw = (CalcWindow *)MEMNewClear((int32_t)sizeof(CalcWindow), PSTR("CalcWindow"));
    if (!cw) return memFullErr;
    cw->rec = rec;
    cw->panelHeight = height;
    cw->panelWidth = width;
    cw->constMode = calcConstNone;
    Str255 title;
    title[0] = 0;
    if (rec->column) pstrCopy(smdVarName(rec->column), title);
    // Listing is off just while the window is made and on again before the result is tested.
    // calcShow links the object when the window is first shown.
    winSetListing(0);
    Scwind *s = winNewScrolling(cw, winClassOfKind(winKindFormula), title, -height, 1, nullptr);
    winSetListing(1);
    if (!s) {
        MEMFree(&cw);
        return memFullErr;
    }
    cw->object = s;
    // From here calcOf finds the calculator, which later steps may need when they are given just
    // the record.
    rec->window = s;
    WindowPtr w = s->header.window;
    SetPort(w);
    // Both bars start inactive and wait for the window to be activated.
    if (s->hBar) SetCtlAction(s->hBar, hScrollAction), HiliteControl(s->hBar, 255);
    if (s->vBar) SetCtlAction(s->vBar, vScrollAction), HiliteControl(s->vBar, 255);
    chooseFonts(cw);
    buildPanel(cw);
    rec->browserColumnList = cw->lists[calcListColumns];
    rec->browserLists[0] = cw->lists[calcListCategories];
    rec->browserLists[1] = cw->lists[calcListFunctions];
    rec->textField = cw->field;
    // Made while the documents are maximised, the window is maximised
    // already and keeps that size, the document area's; the panel's width is
    // the one it restores to.
    Boolean maximised = hostIsMdiMaximized();
    int16_t h = (int16_t)(w->portRect.bottom - w->portRect.top);
    // Leaves at least 160 pixels below the panel for the formula.
    if (maximised || h < height + 160) h = (int16_t)(height + 160);
    if (!maximised || !hostSetRestoredSize(w, width, h)) SizeWindow(w, width, h, 0);
    calcPlaceScrollBars(cw);
    return noErr;
}

// The window is made at the first request and kept; null means that there is no record or that
// making it failed.
WindowPtr calcWindowOf(ExprRecord *rec) {
    if (!rec) return nullptr;
    if (!rec->window && calcNewWindow(rec) != noErr) return nullptr;
    return ((WinObject *)rec->window)->window;
}

// Takes the window down for good, where calcWinClose just hides it. A record without a window is
// left as it is.
void calcWindowDispose(ExprRecord *rec) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return;
    calcTypedNameForget(rec);
    for (ListHandle &l : cw->lists)
        if (l) LDispose(l), l = nullptr;
    if (cw->field) TEDispose(cw->field);
    WinObject *o = &cw->object->header;
    WindowPtr w = o->window;
    winUnlinkObject(o);
    // The record lets go of the window before it closes, so anything called meanwhile gets null
    // from calcOf.
    rec->window = nullptr;
    rec->applyControl = nullptr;
    if (w) {
        KillControls(w);
        CloseWindo(w);
    }
    // Read from cw before cw is freed; the two are separate blocks.
    Scwind *s = cw->object;
    MEMFree(&s);
    MEMFree(&cw);
}

// calcWinClose unlinks the object but keeps it, so calcShow has to know whether to link it again
// without entering it twice.
static bool isLinked(WinObject *o) {
    for (WinObject *x = appWindowList(); x; x = x->next)
        if (x == o) return true;
    return false;
}

void calcShow(ExprRecord *rec) {
    WindowPtr w = calcWindowOf(rec);
    if (!w) return;
    palHideAll();
    if (hostIsMdiMaximized()) hostMdiMaximize(w, 1);
    ShowWindo(w);
    SelectWindow(w);
    SetPort(w);
    InvalRect(&w->portRect);
    WinObject *o = (WinObject *)rec->window;
    if (!isLinked(o)) winLinkObject(o, w, o->cls, o->kindData);
}


// ---- class procedures

Boolean calcActivate(ExprRecord *rec, Boolean active) {
    // Returns 1 when there is no window or when leaving it is refused, and 0 when the change was
    // made.
    CalcWindow *cw = calcOf(rec);
    if (!cw) return 1;
    // A formula still waiting for its type check is worked through before the window is left. A
    // positive result returns 1 before any focus, bar or scrap change.
    if (!active && (rec->flags & exprNeedsTypeCheck)) {
        exprPressCalcButton(rec);
        if (calcLastResult() > 0) return 1;
    }
    GrafPtr old = currentPort();
    SetPort(cw->object->header.window);
    winScrollActivate(&cw->object->header, active);
    focusFrame(cw, cw->focus, active);
    SetPort(old);
    if (active) {
        // The scrap is taken in on activation and handed out on deactivation, so copied formulas
        // pass between this window and the rest.
        calcScrapImport(rec);
        calcAdjustEditMenu(rec);
    } else calcScrapExport(rec);
    return 0;
}

static void winActivate(WinObject *o, EventRecord *e) {
    if (ExprRecord *rec = recOf(o)) calcActivate(rec, (e->modifiers & activeFlag) != 0);
}

int32_t calcWinClose(WinObject *o, int16_t) {
    ExprRecord *rec = recOf(o);
    if (!rec) return 0;
    // Closing goes through deactivation first, and a refusal there keeps the window open.
    if (calcActivate(rec, 0)) return 0;
    HideWindow(o->window);
    palShowAll();
    // The menu entry is looked up while the object is still linked. Nothing is freed, so calcShow
    // can bring the window back as it was.
    int32_t entry = winMenuIndexOf(o);
    if (entry > 0) menuDeleteWindowItem(entry);
    winUnlinkObject(o);
    return 1;
}

// The rectangle holds sizes, as GrowWindow expects: the smallest height and width, then the
// largest. A panel of 200 and bars of 16 give a minimum height of 264, which leaves 48 for the
// formula.
static Rect growLimits(CalcWindow *cw) {
    RgnHandle gray = GetGrayRgn();
    Rect desk = gray ? (*gray)->rgnBBox : Rect{0, 0, 2000, 2000};
    return Rect{(int16_t)(cw->panelHeight + barW() + 48), (int16_t)(barW() + 48), (int16_t)(desk.bottom - desk.top),
                (int16_t)(desk.right - desk.left)};
}

// A size outside the limits is pinned to them, with a beep.
static void applySize(CalcWindow *cw, Point size) {
    Rect lim = growLimits(cw);
    // PinRect treats the right and bottom edges as outside, so one is added to let the largest
    // size itself through.
    Rect pin = {lim.top, lim.left, (int16_t)(lim.bottom + 1), (int16_t)(lim.right + 1)};
    int32_t p = PinRect(&pin, size);
    Point pinned = {(int16_t)(p >> 16), (int16_t)(p & 0xFFFF)};
    if (pinned.v != size.v || pinned.h != size.h) SysBeep(1);
    WindowPtr w = cw->object->header.window;
    Rect now = w->portRect;
    if (pinned.v != now.bottom - now.top || pinned.h != now.right - now.left) SizeWindow(w, pinned.h, pinned.v, 0);
    InvalRect(&w->portRect);
    // Records the size as laid out, so calcCheckWindowSize does not act on it again.
    calcPlaceScrollBars(cw);
}

static void winGrow(WinObject *o, Point global) {
    CalcWindow *cw = (CalcWindow *)o->kindData;
    Rect limits = growLimits(cw);
    int32_t size = GrowWindow(o->window, global, &limits);
    // GrowWindow returns 0 when the size did not change.
    if (!size) return;
    applySize(cw, Point{(int16_t)(size >> 16), (int16_t)(size & 0xFFFF)});
}

void calcCheckWindowSize(CalcWindow *cw) {
    Rect r = cw->object->header.window->portRect;
    Point size = {(int16_t)(r.bottom - r.top), (int16_t)(r.right - r.left)};
    // Sized from the Windows side (frame, maximise, tile): pinned and laid out here.
    if (size.v != cw->placedSize.v || size.h != cw->placedSize.h) applySize(cw, size);
}

static void calcWinZoom(WinObject *o, int16_t part) {
    CalcWindow *cw = (CalcWindow *)o->kindData;
    ExprNode *root = exprRecordNodeAt(cw->rec, 0);
    int16_t fh = root ? root->rect[2] : 0, fw = root ? root->rect[3] : 0;
    Point wanted;
    // Zooming fits the window to the formula with 40 pixels to spare, and at least 48. A formula
    // height of 100 under a panel of 200 asks for 340. The width never falls below the panel's.
    wanted.v = (int16_t)((fh + 40 > 48 ? fh + 40 : 48) + cw->panelHeight);
    wanted.h = (int16_t)(fw + 40 > 48 ? fw + 40 : 48);
    if (wanted.h < cw->panelWidth) wanted.h = cw->panelWidth;
    // The old size is kept so that the layout is redone just when the zoom changed it.
    Rect before = o->window->portRect;
    winZoom(o, part == inZoomIn, wanted);
    if (before.bottom != o->window->portRect.bottom || before.right != o->window->portRect.right)
        calcPlaceScrollBars(cw);
}

static void winClick(WinObject *o, Point global) {
    ExprRecord *rec = recOf(o);
    if (!rec) return;
    GrafPtr old = currentPort();
    // GlobalToLocal converts for the current port, so the port is set first.
    SetPort(o->window);
    Point local = global;
    GlobalToLocal(&local);
    EventRecord *e = appCurrentEvent();  // the mouse-down's keys: the button may be up by now
    calcClick(rec, local, e ? e->modifiers : kitCurrentModifiers());
    SetPort(old);
}

static void trackControl(CalcWindow *cw, ControlHandle c, Point local, int16_t part) {
    *calcFlags() |= 1;
    // Arrows and page areas scroll while the button is held, through the action procedures set on
    // the bars.
    if (part >= inUpButton && part <= inPageDown) TrackControl(c, local, kitUseControlAction);
    else if (part == inThumb) {
        // The thumb scrolls once, on release, to the value that tracking left in the bar.
        if (TrackControl(c, local, nullptr)) {
            bool horizontal = c == cw->object->hBar;
            if (horizontal) calcScrollBy(cw, (int16_t)(cw->scrollH - GetCtlValue(c)), 0);
            else calcScrollBy(cw, 0, (int16_t)(cw->scrollV - GetCtlValue(c)));
        }
    } else if (int16_t p = TrackControl(c, local, nullptr)) {
        // A button acts once, and only when the mouse is released inside it, since p is 0
        // otherwise.
        if (ControlActionProcPtr a = GetCtlAction(c)) a(c, p);
    }
    *calcFlags() &= ~1u;
}

// The keys held at the last click or key press. Insert handlers take no event, so they read the
// option key from here.
static uint16_t gModifiers;
uint16_t calcModifiers(void) { return gModifiers; }

// The order of the tests decides who gets the click: lists, then controls, the label strip and the
// field; what is left goes to the formula.
void calcClick(ExprRecord *rec, Point local, uint16_t modifiers) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return;
    gModifiers = modifiers;
    for (int which = 0; which < 3; which++)
        if (cw->lists[which] && PtInRect(local, &cw->listRects[which])) {
            calcListClick(rec, which, local, modifiers);
            return;
        }
    ControlHandle c;
    if (int16_t part = FindControl(local, cw->object->header.window, &c)) {
        trackControl(cw, c, local, part);
        return;
    }
    if (PtInRect(local, &cw->labelStrip)) {
        // The first click on the strip just moves the focus there. After that the outer 15 pixels
        // step the mode back or on, and the middle enters the constant.
        if (cw->focus != calcFocusField) calcSetFocus(rec, calcFocusField);
        else if (local.h < cw->labelStrip.left + 15) calcConstSetMode(rec, cw->constMode - 1);
        else if (local.h > cw->labelStrip.right - 15) calcConstSetMode(rec, cw->constMode + 1);
        else calcEnter(rec);
        return;
    }
    if (cw->field && PtInRect(local, &(*cw->field)->viewRect)) {
        calcSetFocus(rec, calcFocusField);
        if (cw->constMode == calcConstNumber || cw->constMode == calcConstText)
            TEClick(local, (modifiers & shiftKey) != 0, cw->field);
        else if (cw->constMode == calcConstRowState) calcRowStatePopup(rec);
        return;
    }
    calcFormulaClick(rec, local, modifiers);
}

void calcWinKey(WinObject *o, EventRecord *e, int16_t ch) {
    ExprRecord *rec = recOf(o);
    if (!rec) return;
    GrafPtr old = currentPort();
    SetPort(o->window);
    gModifiers = e ? e->modifiers : 0;
    // Return, Enter, Tab, the arrows and deletions end a whole name waiting
    // before they act on the formula.
    if (ch < 0x20 || ch == 0x7F) calcTypedNameReset();
    // calcKey has the first say. A character it does not take is added to the name being typed,
    // with its time.
    if (calcKey(rec, ch)) calcTypedNameReset();
    else calcTypedName(rec, ch, e ? e->when : TickCount());
    SetPort(old);
}

static void winPrint(WinObject *o, GrafPtr port, const Rect *page) {
    // The picture is made anew for each printing and belongs to this procedure, which frees it
    // after drawing.
    ExprRecord *rec = recOf(o);
    PicHandle pic = rec ? exprDrawPicture(rec, rec->nodes) : nullptr;
    if (!pic) return;
    GrafPtr old = currentPort();
    SetPort(port);
    drawPictureFit(pic, page);
    SetPort(old);
    KillPicture(pic);
}

static void winIdle(WinObject *o, Point *pt) {
    CalcWindow *cw = (CalcWindow *)o->kindData;
    if (!cw) return;
    bool typing = cw->field && (cw->constMode == calcConstNumber || cw->constMode == calcConstText);
    if (typing) TEIdle(cw->field);
    // Without a mouse position there is just the caret to blink.
    if (!pt) return;
    if (typing && PtInRect(*pt, &(*cw->field)->viewRect)) {
        utilSetCursorId(iBeamCursor);
        return;
    }
    Rect area = cw->formulaArea;
    InsetRect(&area, 6, 6);
    ExprNode *sel = exprRecordSelectedNode(cw->rec);
    if (sel && PtInRect(*pt, &area)) {
        // Adding the scroll offsets turns a window point into formula coordinates: with scrollV at
        // -256, a pointer at 270 is at 14 in the formula.
        Point f = {(int16_t)(pt->v + cw->scrollV), (int16_t)(pt->h + cw->scrollH)};
        Rect r = {sel->rect[0], sel->rect[1], sel->rect[2], sel->rect[3]};
        // Over the selected node: it can be dragged.
        if (PtInRect(f, &r) && utilSetCursorId(calcDragCursor)) return;
    }
    utilArrowCursor();
}

static int32_t winEdit(WinObject *o, int16_t item) { return calcWinEdit(o, item); }

// Visits a descriptor and both its subtrees, setting the display handlers before the insert
// handlers. A null child ends the recursion.
static void fill(FrmDescriptor *d) {
    if (!d) return;
    exprDisplayHandlers(d->code, &d->h);
    exprCalcInsertHandlers(d->code, &d->h);
    fill(d->lower);
    fill(d->higher);
}

// The table is filled by position, so its order has to follow the fields of CalcEntryPoints.
// calcSetEntryPoints copies it.
void calcInstall(void) {
    static const CalcEntryPoints e = {calcShow,          calcRedrawNow, calcDrawPicture,        exprInsertWrapped,
                                      calcWindowDispose, calcKeepUndo,  calcReplaceSelectionNow};
    calcSetEntryPoints(&e);
    fill(frmRoot());
}

Boolean calcRegisterClass(void) {
    calcInstall();
    kitRegisterCDEF(calcButtonCdefId, calcButtonCdef);
    // Slots that are not set below stay null.
    WinSlots s = {};
    s.activate = winActivate;
    s.update = calcUpdate;
    s.key = calcWinKey;
    s.grow = winGrow;
    s.zoom = calcWinZoom;
    s.click = winClick;
    s.edit = winEdit;
    s.print = winPrint;
    s.close = calcWinClose;
    s.idle = winIdle;
    return winNewClass(winKindFormula, &s) != nullptr;
}
