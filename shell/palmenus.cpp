// The palette menus' definition procedures (markers, colours, icons for the
// Tools, patterns), the tearing off of a palette from its pulled-down
// menu, and the palettes' window definition: a 13-pixel title bar with a
// close box. The same procedures draw a menu pulled down from the bar and
// the palette window showing it, so both look and choose alike.
#include <cstring>

#include "display/services.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/memory.h"
#include "kit/os.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "shell/appmain.h"
#include "shell/menus.h"
#include "shell/services.h"

// Left limit for moving a highlight. Drawing the markers, colours or icons resets it to (0, 0),
// which means not set yet, and highlightMayMove fills it in at the first change after that.
static Point gChooseOrigin;
// The colour cell really under the mouse. The item handed back may be a neighbour chosen by
// palColorForDepth, so colorsChoose needs this one to find the highlighted cell again.
static int16_t gLastColorItem;
// The disabled tool whose help string was shown last, so that repeated choose messages over it do
// not show the string again.
static int16_t gLastHelpItem;

// One name for each row of five shades, in row order; used when the screen is too shallow for
// swatches.
static const char *const kColorNames[13] = {"Gray", "Red",    "Orange", "Yellow", "YellowGreen", "Green", "BlueGreen",
                                            "Aqua", "Violet", "Blue",   "Purple", "Magenta",     "Fushia"};

static Pattern sysPattern(int16_t n) {
    Pattern p;
    std::memset(&p, 0, sizeof p);
    GetIndPattern(&p, 0, n);
    return p;
}

// Bit 0 of the enable flags stands for the whole menu, bits 1 and up for its items.
static bool menuEnabled(MenuHandle m) { return ((*m)->enableFlags & 1) != 0; }

// Dimmed: pattern 4 cleared out of the cell.
static void dimRect(const Rect *r) {
    PenState ps;
    GetPenState(&ps);
    Pattern p = sysPattern(4);
    PenPat(&p);
    PenMode(patBic);
    PaintRect(r);
    SetPenState(&ps);
}

static void paintBackground(RgnHandle bg) {
    PenState ps;
    GetPenState(&ps);
    // Painted over what is left of the region once the cells have been cut out, so cells must be
    // cut before this runs.
    Pattern p = sysPattern(24);
    PenPat(&p);
    PenMode(patOr);
    PaintRgn(bg);
    SetPenState(&ps);
}

// The cell comes by value, so the inset stays local. A ring one pixel wide remains in the
// background: a 20 by 50 cell cuts an 18 by 48 hole.
static void cutFromBackground(RgnHandle bg, Rect cell) {
    InsetRect(&cell, 1, 1);
    RgnHandle r = NewRgn();
    RectRgn(r, &cell);
    DiffRgn(bg, r, bg);
    DisposeRgn(r);
}

static RgnHandle backgroundOf(const Rect *menuRect) {
    RgnHandle bg = NewRgn();
    RectRgn(bg, menuRect);
    return bg;
}

// Steps 3 and 4 of every choose: false when the highlight must stay (the
// mouse heads back left out of a pulled-down menu). The far-away point that
// clears a highlight is no mouse and is never held back.
static bool highlightMayMove(Point hit) {
    if (hit.h >= 6000) return 1;
    if (gChooseOrigin.h == 0 && gChooseOrigin.v == 0) {
        // With the mouse at h 140 and the hit at h 30 the limit becomes 110, and the highlight may
        // then move while the mouse is at 110 or further right.
        GetMouse(&gChooseOrigin);
        gChooseOrigin.h = (int16_t)(gChooseOrigin.h - hit.h);
    }
    Point m;
    GetMouse(&m);
    return palTestFlag(palTracking) || m.h >= gChooseOrigin.h;
}

// Looks at the three menus that have a palette window, so the pattern menu gives -1 and cannot be
// torn off.
static int16_t paletteOfMenu(MenuHandle m) {
    PalLayerState *s = palState();
    for (int16_t i = 0; i < 3; i++)
        if (s->menus[i] == m) return i;
    return -1;
}

static void tearOffStep(MenuHandle m, const Rect *r, Point hit, int16_t *item) {
    int16_t i = paletteOfMenu(m);
    // The choose procedures also run for clicks in a palette window; the flag confines tearing off
    // to menus pulled down from the bar.
    if (i >= 0 && palTestFlag(palMenuBarClick)) palTearOff(i, r, hit, item);
}

// ---- markers -----------------------------------------------------------------------

static Rect markerCell(const Rect *r, int16_t n) {
    int16_t row = (int16_t)((n - 1) / 2), col = (int16_t)((n - 1) % 2);
    int16_t top = (int16_t)(r->top + 20 * row), left = (int16_t)(r->left + 50 * col);
    return Rect{top, left, (int16_t)(top + 20), (int16_t)(left + 50)};
}

// Five pixels into the cell clears the two-pixel border that markerAt ignores, so a choose message
// at this point hits item n.
void palMarkerItemPoint(const Rect *rect, int16_t n, Point *p) {
    Rect c = markerCell(rect, n);
    *p = Point{(int16_t)(c.top + 5), (int16_t)(c.left + 5)};
}

// Draws the eight markers, cutting each cell from the background region before what remains is
// patterned. Item 1 in a rectangle at (0, 0) shrinks to 2, 2, 18, 48, so its marker is centred at
// v 10, h 25.
static void markersDraw(MenuHandle m, const Rect *r) {
    gChooseOrigin = Point{0, 0};
    PenState ps;
    GetPenState(&ps);
    PenNormal();
    RgnHandle bg = backgroundOf(r);
    bool dim = !menuEnabled(m) || palTestFlag(palMarkersOff);
    for (int16_t n = 1; n <= 8; n++) {
        Rect c = markerCell(r, n);
        cutFromBackground(bg, c);
        InsetRect(&c, 2, 2);
        drawMarkerMedium(Point{(int16_t)((c.top + c.bottom) / 2), (int16_t)((c.left + c.right) / 2)}, (int16_t)(n - 1));
        if (dim) dimRect(&c);
        InsetRect(&c, -2, -2);
        ForeColor(whiteColor);
        FrameRect(&c);
        ForeColor(blackColor);
    }
    paintBackground(bg);
    DisposeRgn(bg);
    SetPenState(&ps);
}

// The two-pixel borders belong to no marker, so a point between two cells gives 0.
static int16_t markerAt(const Rect *r, Point p) {
    for (int16_t n = 1; n <= 8; n++) {
        Rect c = markerCell(r, n);
        InsetRect(&c, 2, 2);
        if (PtInRect(p, &c)) return n;
    }
    return 0;
}

// Inverting twice restores the cell, so the same call sets and removes the highlight. It must be
// given the item that is highlighted at the moment; 0 and numbers beyond 8 do nothing.
static void markerHilite(const Rect *r, int16_t n) {
    if (n < 1 || n > 8) return;
    Rect c = markerCell(r, n);
    InsetRect(&c, 2, 2);
    InvertRect(&c);
}

// On entry the item is the one highlighted so far, on return the one hit. A change inverts the old
// cell back and the new one over; the tear-off test comes last because it may replace the item
// with 0 or -1.
static void markersChoose(MenuHandle m, Rect *r, Point hit, int16_t *item) {
    int16_t current = *item;
    int16_t result = menuEnabled(m) ? markerAt(r, hit) : 0;
    *item = result;
    // With the markers switched off nothing is chosen, highlighted or torn off.
    if (palTestFlag(palMarkersOff)) {
        *item = 0;
        return;
    }
    if (result != current) {
        if (!highlightMayMove(hit)) return;
        markerHilite(r, current);
        markerHilite(r, result);
    }
    tearOffStep(m, r, hit, item);
}

// Serves the markers menu and palette 0. The size is that of the cells, 2 * 50 by 4 * 20; the
// window adds two pixels each way.
void palMdefPattern(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem) {
    if (!menu || !*menu || !menuRect || !whichItem) return;
    switch (message) {
        case mDrawMsg: markersDraw(menu, menuRect); break;
        case mChooseMsg: markersChoose(menu, menuRect, hitPt, whichItem); break;
        case mSizeMsg:
            (*menu)->menuWidth = 100;
            (*menu)->menuHeight = 80;
            break;
        default: break;
    }
}

// ---- colours -----------------------------------------------------------------------

static bool colourMode(void) { return palTestFlag(palColorMode); }

// Without swatches the grid starts below a 15-pixel line of headings and right of an 86-pixel
// column of names.
static Point colourOrigin(const Rect *r) {
    if (colourMode()) return Point{r->top, r->left};
    return Point{(int16_t)(r->top + 15), (int16_t)(r->left + 86)};
}

// Items run from 1 to 65, five to a row. Item 8 is row 1, column 2, so it starts 16 below and 40
// right of the grid's origin.
static Rect colourCell(const Rect *r, int16_t n) {
    Point o = colourOrigin(r);
    int16_t row = (int16_t)((n - 1) / 5), col = (int16_t)((n - 1) % 5);
    int16_t top = (int16_t)(o.v + 16 * row), left = (int16_t)(o.h + 20 * col);
    return Rect{top, left, (int16_t)(top + 16), (int16_t)(left + 20)};
}

void palColorItemPoint(const Rect *rect, int16_t n, Point *p) {
    Rect c = colourCell(rect, n);
    *p = Point{(int16_t)(c.top + 5), (int16_t)(c.left + 5)};
}

// Maps a zero-based colour to a neighbour where under 8 bits of depth cannot tell all shades
// apart. Rows 1 and 6 keep all five. In rows 11 and 13 the last two shades fall back to the third,
// so 53 and 54 give 52; in the other rows the fifth gives the fourth, so 9 becomes 8.
int16_t palColorForDepth(int16_t i) {
    if (hostScreenDepth() >= 8) return i;
    int16_t row = (int16_t)(i / 5 + 1), shade = (int16_t)(i % 5 + 1);
    if (row == 1 || row == 6) return i;
    if (row == 11 || row == 13) {
        if (shade == 4) return (int16_t)(i - 1);
        if (shade == 5) return (int16_t)(i - 2);
        return i;
    }
    return shade == 5 ? (int16_t)(i - 1) : i;
}

void palSetEntryColor(PaletteHandle colours, int16_t entry) {
    RGBColor c{0, 0, 0};
    // Without a palette the colour stays black.
    if (colours) GetEntryColor(colours, palColorForDepth(entry), &c);
    RGBForeColor(&c);
}

// A swatch's frame (black when selected) and grey ground; rect becomes
// the inside left to fill.
static void cellGround(Rect *rect, Boolean selected) {
    if (selected) {
        PenSize(2, 2);
        ForeColor(blackColor);
        FrameRect(rect);
        PenSize(1, 1);
        InsetRect(rect, 2, 2);
    }
    RGBColor grey{0xCFFF, 0xCFFF, 0xCFFF};
    RGBForeColor(&grey);
    PaintRect(rect);
    InsetRect(rect, 1, 1);
}

void palColorCell(PaletteHandle colours, int16_t index, Rect rect, Boolean selected) {
    RGBColor saved;
    GetForeColor(&saved);
    cellGround(&rect, selected);
    // The first row is shown in another order than the palette holds it: cell index 0 takes entry
    // 1 and index 4 takes entry 0. From index 5 on, cell and entry agree.
    static const int16_t firstRow[5] = {1, 4, 3, 2, 0};
    int16_t entry = index >= 0 && index < 5 ? firstRow[index] : index;
    palSetEntryColor(colours, entry);
    PaintRect(&rect);
    RGBForeColor(&saved);
}

// Builds a Pascal string, whose single length byte limits the text to 255 characters.
static void drawCString(const char *s, int16_t h, int16_t v) {
    Str255 p;
    size_t n = std::strlen(s);
    p[0] = (unsigned char)n;
    std::memcpy(p + 1, s, n);
    MoveT(h, v);
    DrawString(p);
}

static int16_t cWidth(const char *s) {
    Str255 p;
    size_t n = std::strlen(s);
    p[0] = (unsigned char)n;
    std::memcpy(p + 1, s, n);
    return StringWidth(p);
}

// Draws swatches in colour mode, otherwise names, headings and empty frames; in that second form a
// shade appears in a cell only when it is highlighted. The palette is loaded for this drawing and
// disposed at the end.
static void colorsDraw(MenuHandle m, const Rect *r) {
    gChooseOrigin = Point{0, 0};
    PaletteHandle pal = colourMode() ? GetNewPalette(15015) : nullptr;
    PenState ps;
    GetPenState(&ps);
    PenNormal();
    Pattern white = sysPattern(20);
    FillRect(r, &white);
    if (!colourMode()) {
        // The headings share the 100-pixel width of the grid: the first starts at its left edge,
        // the second is centred and the third ends at its right edge.
        int16_t x = (int16_t)(r->left + 86), y = (int16_t)(r->top + 13);
        drawCString("Lite", x, y);
        drawCString("Pure", (int16_t)(x + (100 - cWidth("Pure")) / 2), y);
        drawCString("Dark", (int16_t)(x + 100 - cWidth("Dark")), y);
    }
    bool dim = !menuEnabled(m) || palTestFlag(palColorsOff);
    for (int16_t row = 0; row < 13; row++) {
        if (!colourMode()) {
            Rect c = colourCell(r, (int16_t)(row * 5 + 1));
            drawCString(kColorNames[row], (int16_t)(r->left + 2), (int16_t)(c.bottom - 2));
        }
        for (int16_t col = 0; col < 5; col++) {
            int16_t n = (int16_t)(row * 5 + col + 1);
            Rect c = colourCell(r, n);
            if (colourMode()) palColorCell(pal, (int16_t)(n - 1), c, 0);
            else FrameRect(&c);
            if (dim) dimRect(&c);
        }
    }
    if (pal) DisposePalette(pal);
    SetPenState(&ps);
}

// The cells touch, so every point inside the grid hits one; headings and names give 0.
static int16_t colourAt(const Rect *r, Point p) {
    for (int16_t n = 1; n <= 65; n++) {
        Rect c = colourCell(r, n);
        if (PtInRect(p, &c)) return n;
    }
    return 0;
}

static void rowLabel(const Rect *r, int16_t n, Style face) {
    int16_t row = (int16_t)((n - 1) / 5);
    // Covers the name beside the row without touching the cells. For row 0 it runs from 16 to 31,
    // and the text baseline at 29 matches the one colorsDraw uses, so the redrawn name does not
    // jump.
    Rect label{(int16_t)(r->top + 16 * row + 16), r->left, (int16_t)(r->top + 16 * row + 31), (int16_t)(r->left + 86)};
    Pattern white = sysPattern(20);
    FillRect(&label, &white);
    TextFace(face);
    drawCString(kColorNames[row], (int16_t)(label.left + 2), (int16_t)(label.bottom - 2));
    // The face is put back to plain so that later text is not italic.
    TextFace(0);
}

static void namedHighlight(const Rect *r, int16_t current, int16_t result) {
    // Indexed by result % 5 with items counted from 1, so the fifth shade of a row comes first
    // here: item 5 uses pattern 1 and item 1 uses pattern 21.
    static const int16_t shadePat[5] = {1, 21, 24, 4, 5};
    Pattern white = sysPattern(20);
    // Within one row the name is already italic, so it is redrawn just when the row changes.
    bool sameRow = current > 0 && result > 0 && (current - 1) / 5 == (result - 1) / 5;
    if (current > 0) {
        Rect c = colourCell(r, current);
        FrameRect(&c);
        InsetRect(&c, 1, 1);
        FillRect(&c, &white);
        if (!sameRow) rowLabel(r, current, 0);
    }
    if (result > 0) {
        Rect c = colourCell(r, result);
        FrameRect(&c);
        InsetRect(&c, 1, 1);
        FrameRect(&c);
        InsetRect(&c, 1, 1);
        Pattern shade = sysPattern(shadePat[result % 5]);
        FillRect(&c, &shade);
        if (!sameRow) rowLabel(r, result, italic);
    }
}

static void colorsChoose(MenuHandle m, Rect *r, Point hit, int16_t *item) {
    // A positive item may have been mapped to a neighbour by the last call, so the cell that is
    // really highlighted comes from gLastColorItem.
    int16_t current = *item > 0 ? gLastColorItem : *item;
    int16_t result = menuEnabled(m) ? colourAt(r, hit) : 0;
    *item = result;
    if (palTestFlag(palColorsOff)) {
        *item = 0;
        return;
    }
    if (result != current) {
        if (!highlightMayMove(hit)) return;
        // Both redraws need the palette, the old swatch plain and the new one selected; the other
        // mode draws patterns and needs none.
        if (colourMode()) {
            PaletteHandle pal = GetNewPalette(15015);
            if (current > 0) palColorCell(pal, (int16_t)(current - 1), colourCell(r, current), 0);
            if (result > 0) palColorCell(pal, (int16_t)(result - 1), colourCell(r, result), 1);
            if (pal) DisposePalette(pal);
        } else {
            namedHighlight(r, current, result);
        }
    }
    if (*item > 0) {
        // The real cell is remembered before the item is mapped for the caller. At a depth of 4,
        // cell 10 is stored here while the caller gets item 9; the next message over cell 10 then
        // sees no change and redraws nothing.
        gLastColorItem = *item;
        *item = (int16_t)(palColorForDepth((int16_t)(*item - 1)) + 1);
    }
    tearOffStep(m, r, hit, item);
}

// Five columns of 20 by 13 rows of 16 make 100 by 208; the names add 86 to the width and the
// headings 15 to the height.
static void colorsSize(MenuHandle m) {
    (*m)->menuWidth = colourMode() ? 100 : 186;
    (*m)->menuHeight = colourMode() ? 208 : 223;
}

// Places the menu so that the top-left corner of cell `item` lies at the
// point, kept on the screen and below the menu bar.
static void colorsPopUp(MenuHandle m, Point pt, int16_t *item, Rect *out) {
    // An item below 1 is treated as the first cell. In colour mode item 8 lies 16 down and 40
    // right, so for a point at v 200, h 300 the menu goes to top 184, left 260, before it is kept
    // on the screen.
    int16_t n = *item < 1 ? 1 : *item;
    int16_t row = (int16_t)((n - 1) / 5), col = (int16_t)((n - 1) % 5);
    int16_t dy = (int16_t)(16 * row), dx = (int16_t)(20 * col);
    if (!colourMode()) {
        dy = (int16_t)(dy + 15);
        dx = (int16_t)(dx + 86);
    }
    // The size must fit the present mode before it is used to place the menu.
    colorsSize(m);
    int16_t width = (*m)->menuWidth, height = (*m)->menuHeight;
    Rect screen = qd.screenBits.bounds;
    int16_t top = (int16_t)(pt.v - dy), left = (int16_t)(pt.h - dx);
    if (top < 21) top = 21;
    if (left < screen.left) left = screen.left;
    // Moved up from the bottom edge only if the whole menu then still fits below the 20-pixel menu
    // bar; otherwise the top stays where it was.
    if (top + height > screen.bottom && screen.bottom - height > 20) top = (int16_t)(screen.bottom - height);
    if (left + width > screen.right && screen.right - width > screen.left) left = (int16_t)(screen.right - width);
    *out = Rect{top, left, (int16_t)(top + height), (int16_t)(left + width)};
    *item = top;
}

// Besides the usual messages this one answers the pop-up message, handing back the rectangle in
// menuRect and the menu's top in whichItem.
void palMdefColor(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem) {
    if (!menu || !*menu || !menuRect || !whichItem) return;
    switch (message) {
        case mDrawMsg: colorsDraw(menu, menuRect); break;
        case mChooseMsg: colorsChoose(menu, menuRect, hitPt, whichItem); break;
        case mSizeMsg: colorsSize(menu); break;
        case mPopUpMsg: colorsPopUp(menu, hitPt, whichItem, menuRect); break;
        default: break;
    }
}

// ---- icons (the Tools) -------------------------------------------------------------------

struct PalIconIter {
    MenuHandle menu;
    Rect menuRect;
    Rect cell;
    const unsigned char *next;
    const unsigned char *props;  // icon, key, mark, style of the current item
    const unsigned char *text;
    // The enable bit of the next item to be read, moved up one place by each step.
    uint32_t mask;
    // separator holds the height of a dividing line until the next step moves the cell past it;
    // perRow and column lay out the icons, and end is set once the items run out.
    int32_t perRow, column, separator, end, enabled;
};

static void iconIterStep(PalIconIter *it) {
    const unsigned char *p = it->next;
    // An empty item text closes the list.
    if (!p || p[0] == 0) {
        it->end = 1;
        return;
    }
    it->text = p;
    // Four property bytes follow each text; the next item begins after them.
    it->props = p + 1 + p[0];
    // The item just left was a dividing line, so the cell moves down by its height before the new
    // item is placed.
    if (it->separator) {
        OffsetRect(&it->cell, 0, (int16_t)it->separator);
        it->separator = 0;
    }
    if (p[0] > 0 && p[1] == '-') it->separator = p[0];
    int32_t flags = (*it->menu)->enableFlags;
    // An item needs its own bit and the menu's bit 0. Past item 31 the mask has been shifted out
    // to 0 and items count as disabled.
    it->enabled = (flags & (int32_t)it->mask) && (flags & 1);
    it->mask <<= 1;
    it->next = it->props + 4;
}

static void iconIterStart(MenuHandle m, const Rect *r, PalIconIter *it) {
    std::memset(it, 0, sizeof *it);
    int16_t c = palToolCellSize();
    it->menu = m;
    it->menuRect = *r;
    const unsigned char *d = (*m)->menuData;
    // The menu's data begins with its title as a Pascal string; the items follow it.
    it->next = d + 1 + d[0];
    // The length of the first item's text sets the number of icons in a row, so a three-letter
    // text gives rows of three.
    it->perRow = it->next[0] ? it->next[0] : 1;
    it->cell = Rect{r->top, r->left, (int16_t)(r->top + c), (int16_t)(r->left + c)};
    OffsetRect(&it->cell, 1, 1);
    // Bit 1, which belongs to item 1.
    it->mask = 2;
    iconIterStep(it);
}

// False at the end of the items.
static bool iconIterNext(PalIconIter *it) {
    bool hadSeparator = it->separator != 0;
    iconIterStep(it);
    if (it->end) return 0;
    // After a dividing line iconIterStep has already moved the cell down, and the column is back
    // at 0, so there is nothing more to move.
    if (hadSeparator) return 1;
    int16_t c = palToolCellSize();
    int32_t was = it->column;
    it->column++;
    bool sep = it->text[0] > 0 && it->text[1] == '-';
    if (it->column >= it->perRow || sep) {
        // Starts a new row when the last one is full or a dividing line follows. With 24-pixel
        // cells and column 2 just done, the cell goes 48 left and 24 down.
        OffsetRect(&it->cell, (int16_t)(-c * was), c);
        it->column = 0;
    } else {
        OffsetRect(&it->cell, c, 0);
    }
    return 1;
}

static bool iterIsSeparator(const PalIconIter *it) { return it->text && it->text[0] > 0 && it->text[1] == '-'; }

// Colour icons need Color QuickDraw as well as 8 bits of depth.
static bool colourIcons(void) { return hostScreenDepth() >= 8 && appEnvironment()->qdVersion >= 0x100; }

static void plotIcon(int16_t icon, const Rect *r) {
    if (colourIcons()) {
        // Menu item data numbers icons from 256 up in the resource file. A missing colour icon
        // falls through to the plain one below; GetCIcon makes a new copy each time, so it is
        // disposed, while the plain icon belongs to the Resource Manager.
        if (CIconHandle ci = GetCIcon((int16_t)(256 + icon))) {
            PlotCIcon(r, ci);
            DisposeCIcon(ci);
            return;
        }
    }
    if (Handle h = GetIcon((int16_t)(256 + icon))) PlotIcon(r, h);
}

static void iconsDraw(MenuHandle m, const Rect *r) {
    gChooseOrigin = Point{0, 0};
    PenState ps;
    GetPenState(&ps);
    PenNormal();
    RgnHandle bg = backgroundOf(r);
    PalIconIter it;
    iconIterStart(m, r, &it);
    for (int16_t k = 1; !it.end; k++) {
        Rect c = it.cell;
        if (iterIsSeparator(&it)) {
            // The line spans the whole menu, whatever the column, and is taken out of the
            // background so that the later painting leaves it alone.
            Rect line{c.top, r->left, (int16_t)(c.top + it.separator), r->right};
            Pattern p = sysPattern(4);
            FillRect(&line, &p);
            RgnHandle lr = NewRgn();
            RectRgn(lr, &line);
            DiffRgn(bg, lr, bg);
            DisposeRgn(lr);
        } else if (it.props[0] != 0) {
            cutFromBackground(bg, c);
            Rect in = c;
            InsetRect(&in, 2, 2);
            plotIcon(it.props[0], &in);
            if (!it.enabled) dimRect(&in);
            if (it.props[2]) {
                PenSize(2, 2);
                FrameRect(&c);
                PenSize(1, 1);
                // Keeps palette 2's item in step with the frame just drawn, so that palSelectTool
                // later erases the right one.
                palSetItem(2, k);
            }
        }
        if (!iconIterNext(&it)) break;
    }
    paintBackground(bg);
    DisposeRgn(bg);
    SetPenState(&ps);
}

// The cell of item k, false when there is none.
static bool iconCellOf(MenuHandle m, const Rect *r, int16_t k, Rect *cell, int16_t *icon) {
    if (k < 1) return 0;
    PalIconIter it;
    iconIterStart(m, r, &it);
    for (int16_t n = 1; !it.end; n++) {
        if (n == k) {
            if (iterIsSeparator(&it) || it.props[0] == 0) return 0;
            *cell = it.cell;
            *icon = it.props[0];
            return 1;
        }
        if (!iconIterNext(&it)) break;
    }
    return 0;
}

static void iconHilite(MenuHandle m, const Rect *r, int16_t k) {
    Rect c;
    int16_t icon;
    if (!iconCellOf(m, r, k, &c, &icon)) return;
    InvertRect(&c);
    // On colour screens the icon is drawn again over the inverted cell, so that just the border
    // shows the highlight. A second call inverts the border back and gives the plain cell.
    if (colourIcons()) {
        InsetRect(&c, 2, 2);
        if (CIconHandle ci = GetCIcon((int16_t)(256 + icon))) {
            PlotCIcon(&c, ci);
            DisposeCIcon(ci);
        }
    }
}

static void iconsChoose(MenuHandle m, Rect *r, Point hit, int16_t *item) {
    int16_t current = *item, result = 0, help = 0;
    PalIconIter it;
    iconIterStart(m, r, &it);
    for (int16_t k = 1; !it.end; k++) {
        if (!iterIsSeparator(&it) && it.props[0] != 0 && PtInRect(hit, &it.cell)) {
            // A disabled tool is not chosen but remembered for help, so its string can still be
            // shown.
            if (it.enabled && menuToolsUsable()) result = k;
            else help = k;
            break;
        }
        if (!iconIterNext(&it)) break;
    }
    *item = result;
    if (help) {
        // The choose message comes repeatedly while the mouse rests, so the string is sent once
        // for each disabled tool entered. Strings are numbered like the items.
        if (help != gLastHelpItem) {
            sbShowStringResource(help);
            gLastHelpItem = help;
        }
    } else {
        gLastHelpItem = 0;
        if (result != current) {
            if (!highlightMayMove(hit)) return;
            iconHilite(m, r, current);
            iconHilite(m, r, result);
            if (result) sbShowStringResource(result);
        }
    }
    tearOffStep(m, r, hit, item);
}

// Lays the items out from (0, 0), so the cells' far edges give the size directly. Nine 24-pixel
// tools in rows of three start at 1 and end at 73, making 74 each way. The widest icon sets the
// width, the last item the height.
static void iconsSize(MenuHandle m) {
    Rect r{0, 0, 0, 0};
    PalIconIter it;
    iconIterStart(m, &r, &it);
    int16_t width = 0, height = 0;
    while (!it.end) {
        if (!iterIsSeparator(&it) && it.cell.right + 1 > width) width = (int16_t)(it.cell.right + 1);
        height = iterIsSeparator(&it) ? (int16_t)(it.cell.top + it.separator + 1) : (int16_t)(it.cell.bottom + 1);
        if (!iconIterNext(&it)) break;
    }
    (*m)->menuWidth = width;
    (*m)->menuHeight = height;
}

void palMdefIcon(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem) {
    if (!menu || !*menu || !menuRect || !whichItem) return;
    switch (message) {
        case mDrawMsg: iconsDraw(menu, menuRect); break;
        case mChooseMsg: iconsChoose(menu, menuRect, hitPt, whichItem); break;
        case mSizeMsg: iconsSize(menu); break;
        default: break;
    }
}

// Works the cell out from a fixed grid of three by three, so the Tools menu must have three icons
// to a row and no dividing line among the first nine.
void palToolFrame(const Rect *rect, int16_t n, Boolean on) {
    if (n < 1 || n > 9) return;
    int16_t c = palToolCellSize();
    int16_t top = (int16_t)(rect->top + c * ((n - 1) / 3)), left = (int16_t)(rect->left + c * ((n - 1) % 3));
    Rect cell{top, left, (int16_t)(top + c), (int16_t)(left + c)};
    PenState ps;
    GetPenState(&ps);
    if (on) {
        PenSize(2, 2);
        PenMode(patCopy);
        // The same one-pixel shift that the icon layout uses, so this frame lies exactly on the
        // one iconsDraw draws.
        OffsetRect(&cell, 1, 1);
    } else {
        // Erasing takes a wider band: with 24-pixel cells the frame occupies pixels 1, 2, 23 and
        // 24 across, and this clears 0 to 3 and 21 to 24. Clearing with a black pattern leaves
        // white.
        PenSize(4, 4);
        PenMode(patBic);
        cell.right++;
        cell.bottom++;
    }
    Pattern black = sysPattern(1);
    PenPat(&black);
    FrameRect(&cell);
    SetPenState(&ps);
}

// Lets the help string of the same tool be shown again the next time the mouse comes over it.
void palResetMenuHelpItem(void) { gLastHelpItem = 0; }

// ---- patterns ------------------------------------------------------------------------------

static Rect patternCell(const Rect *r, int16_t n) {
    int16_t row = (int16_t)((n - 1) / 3), col = (int16_t)((n - 1) % 3);
    int16_t top = (int16_t)(r->top + 20 * row), left = (int16_t)(r->left + 50 * col);
    return Rect{top, left, (int16_t)(top + 20), (int16_t)(left + 50)};
}

static void patternCellDraw(int16_t n, Rect rect, Boolean selected) {
    RGBColor saved;
    GetForeColor(&saved);
    cellGround(&rect, selected);
    // cellGround has left the foreground grey, so black is set again before the pattern is filled
    // in.
    ForeColor(blackColor);
    Pattern p = sysPattern(n);
    FillRect(&rect, &p);
    PenNormal();
    RGBForeColor(&saved);
}

// Unlike the other procedures this one does not look at the enable flags, holds no highlight back
// and has no tear-off. A change of item redraws both cells in full, the new one with the selection
// frame.
void palMdefLine(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem) {
    if (!menu || !*menu || !menuRect || !whichItem) return;
    switch (message) {
        case mDrawMsg:
            for (int16_t n = 1; n <= 15; n++) patternCellDraw(n, patternCell(menuRect, n), 0);
            break;
        case mChooseMsg: {
            int16_t result = 0;
            for (int16_t n = 1; n <= 15 && !result; n++) {
                Rect c = patternCell(menuRect, n);
                if (PtInRect(hitPt, &c)) result = n;
            }
            int16_t current = *whichItem;
            if (result != current) {
                if (current >= 1 && current <= 15) patternCellDraw(current, patternCell(menuRect, current), 0);
                if (result) patternCellDraw(result, patternCell(menuRect, result), 1);
            }
            *whichItem = result;
            break;
        }
        case mSizeMsg:
            (*menu)->menuWidth = 150;
            (*menu)->menuHeight = 100;
            break;
        default: break;
    }
}

// ---- installing the procedures ---------------------------------------------------------------

void palInstallMenuProc(int16_t i, MenuHandle menu) {
    typedef void (*Mdef)(int16_t, MenuHandle, Rect *, Point, int16_t *);
    static const Mdef procs[4] = {palMdefPattern, palMdefColor, palMdefIcon, palMdefLine};
    if (i < 0 || i > 3 || !menu || !*menu) return;
    PalLayerState *s = palState();
    s->menus[i] = menu;
    // Holds a two-byte jump word followed by the procedure's address, copied bytewise since it
    // starts at an offset of 2.
    Handle h = NewHandle((Size)(2 + sizeof(Mdef)));
    if (!h) return;
    uint16_t jump = 0x4EF9;
    std::memcpy(*h, &jump, 2);
    std::memcpy(*h + 2, &procs[i], sizeof(Mdef));
    // When the menu itself still points at the old handle it is left for the next disposal below,
    // so that it is not freed twice.
    if (s->menuProcs[i] && s->menuProcs[i] != (*menu)->menuProc) DisposeHandle(s->menuProcs[i]);
    s->menuProcs[i] = h;
    if ((*menu)->menuProc) DisposeHandle((*menu)->menuProc);
    (*menu)->menuProc = h;
    // Sent after the procedure is in place, so that the size comes from it.
    CalcMenuSize(menu);
}

// ---- tearing a palette off its menu -------------------------------------------------------------

static void outlineAt(RgnHandle outline, Point mouse, Point *at) {
    Rect b = (*outline)->rgnBBox;
    int16_t h = (int16_t)(mouse.h - (b.right - b.left) / 2 - b.left), v = (int16_t)(mouse.v - 5 - b.top);
    OffsetRgn(outline, h, v);
    *at = mouse;
}

// Once the mouse has left the menu, drags an outline of the palette until the button is released.
// It hands back -1 when torn off and 0 when the mouse returned, and does not show the window: it
// stores position and tornOff, and palShow uses the one and clears the other.
void palTearOff(int16_t i, const Rect *menuRect, Point hitPt, int16_t *item) {
    PalLayerState *s = palState();
    if (i < 0 || i > 2 || !s->palettes[i].window || s->palettes[i].tornOff) return;
    WindowPtr w = s->palettes[i].window;
    GrafPtr port;
    GetPort(&port);
    Point hit = hitPt;
    LocalToGlobal(&hit);
    Rect grown = *menuRect;
    Point tl{grown.top, grown.left}, br{grown.bottom, grown.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    // The mouse may stray 15 pixels left, right or below before the drag starts; above the menu
    // there is no margin, but the menu bar is added to the zone.
    grown = Rect{tl.v, (int16_t)(tl.h - 15), (int16_t)(br.v + 15), (int16_t)(br.h + 15)};
    Rect bar = qd.screenBits.bounds;
    bar.bottom = (int16_t)(bar.top + GetMBarHeight());
    RgnHandle stay = NewRgn(), barRgn = NewRgn();
    RectRgn(stay, &grown);
    RectRgn(barRgn, &bar);
    UnionRgn(stay, barRgn, stay);
    DisposeRgn(barRgn);
    // Still in the zone: the item stays as it is and ordinary choosing goes on.
    if (PtInRgn(hit, stay)) {
        DisposeRgn(stay);
        return;
    }
    *item = 0;
    // The outline is drawn on the screen in global coordinates.
    PenState ps;
    GetPenState(&ps);
    PenSize(1, 1);
    // Drawing the outline a second time in this mode removes it, so each drawing must be matched
    // by another at the same place.
    PenMode(notPatXor);
    drawPenPat4();
    Rect body = w->portRect;
    OffsetRect(&body, (int16_t)-body.left, (int16_t)-body.top);
    // Allows for the title bar and frame around the content.
    body.right = (int16_t)(body.right + 3);
    body.bottom = (int16_t)(body.bottom + 15);
    Rect shadow{3, 3, (int16_t)(body.bottom + 1), (int16_t)(body.right + 1)};
    RgnHandle outline = NewRgn(), sh = NewRgn();
    RectRgn(outline, &body);
    RectRgn(sh, &shadow);
    UnionRgn(outline, sh, outline);
    DisposeRgn(sh);
    RgnHandle oldClip = NewRgn(), clip = NewRgn();
    GetClip(oldClip);
    RectRgn(clip, &qd.screenBits.bounds);
    // Cuts the zone out of the clip, so that the outline does not mark the menu or the menu bar.
    DiffRgn(clip, stay, clip);
    SetClip(clip);
    Point mouse = hit, at;
    outlineAt(outline, mouse, &at);
    FrameRgn(outline);
    while (StillDown()) {
        uint32_t t;
        Delay(2, &t);
        kitGetMouseGlobal(&mouse);
        // Back over the menu: the drag ends, and the test after the loop finds the mouse in the
        // zone unless it has left again.
        if (PtInRgn(mouse, stay)) break;
        if (mouse.h != at.h || mouse.v != at.v) {
            // Erase, move, draw, in this order: after the move the old place could no longer be
            // erased.
            FrameRgn(outline);
            outlineAt(outline, mouse, &at);
            FrameRgn(outline);
        }
    }
    // Every way out of the loop leaves one outline on the screen, which this removes.
    FrameRgn(outline);
    kitGetMouseGlobal(&mouse);
    if (!PtInRgn(mouse, stay)) {
        Rect b = (*outline)->rgnBBox;
        // Centred on the mouse like the outline. The 102-pixel Markers palette has an outline 106
        // wide, so a release at h 300 puts its content at h 247.
        s->palettes[i].position = Point{(int16_t)(mouse.v), (int16_t)(mouse.h - (b.right - b.left) / 2)};
        *item = -1;
        s->palettes[i].tornOff = 1;
    }
    // The clip belongs to the current port, so it is restored before the port is set back.
    SetClip(oldClip);
    DisposeRgn(oldClip);
    DisposeRgn(clip);
    DisposeRgn(outline);
    DisposeRgn(stay);
    SetPenState(&ps);
    SetPort(port);
}

// ---- the palettes' window definition ------------------------------------------------------------

static Rect globalPortRect(WindowPtr w) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Rect r = w->portRect;
    Point tl{r.top, r.left};
    LocalToGlobal(&tl);
    SetPort(saved);
    // Keeps the port's size and moves it to its place on the screen.
    OffsetRect(&r, (int16_t)(tl.h - r.left), (int16_t)(tl.v - r.top));
    return r;
}

// The title bar pattern, aligned to the title's place so that every title
// bar looks alike wherever the window stands.
static Pattern titlePattern(const Rect *inside) {
    Pattern p;
    std::memset(&p, 0, sizeof p);
    Str255 hex;
    GetIndString(hex, 150, 1);
    // Eight pattern bytes take 16 hex digits; with a shorter string the pattern stays zero.
    if (hex[0] >= 16) StuffHex(&p, hex);
    // QuickDraw lines patterns up with the port and not with the window, so the parity of the left
    // and top edges decides how the pattern falls. An even left edge uses the inverse of row 0 on
    // alternate rows, and an odd top turns the rows by one.
    if ((inside->left & 1) == 0) {
        uint8_t b = (uint8_t)~p.pat[0];
        p.pat[0] = p.pat[2] = p.pat[4] = p.pat[6] = b;
    }
    if (inside->top & 1) {
        Pattern q = p;
        for (int k = 0; k < 8; k++) p.pat[k] = q.pat[(k + 1) & 7];
    }
    return p;
}

static void wdefDraw(WindowPtr w, intptr_t param) {
    WindowPeek p = (WindowPeek)w;
    Rect s = (*p->strucRgn)->rgnBBox;
    // A nonzero param asks just for the close box to be switched between normal and pressed. The
    // box is the same 7 by 7 square that the full drawing makes, and inverting its inside a second
    // time restores it.
    if (param != 0) {
        Rect box{(int16_t)(s.top + 3), (int16_t)(s.left + 5), (int16_t)(s.top + 10), (int16_t)(s.left + 12)};
        FrameRect(&box);
        InsetRect(&box, 1, 1);
        InvertRect(&box);
        return;
    }
    if (!p->visible) return;
    PenNormal();
    Rect frame = s;
    // The last row and column of the structure are kept free for the shadow lines drawn at the
    // end.
    frame.right--;
    frame.bottom--;
    FrameRect(&frame);
    Rect title{frame.top, frame.left, (int16_t)(frame.top + 13), frame.right};
    FrameRect(&title);
    Rect inside = title;
    InsetRect(&inside, 1, 1);
    EraseRect(&inside);
    Pattern tp = titlePattern(&inside);
    FillRect(&inside, &tp);
    Rect box{(int16_t)(inside.top + 2), (int16_t)(inside.left + 4), (int16_t)(inside.top + 9),
             (int16_t)(inside.left + 11)};
    Pattern white = sysPattern(20);
    FillRect(&box, &white);
    FrameRect(&box);
    MoveT((int16_t)(s.left + 1), (int16_t)(s.bottom - 1));
    LineT((int16_t)(s.right - 1), (int16_t)(s.bottom - 1));
    LineT((int16_t)(s.right - 1), (int16_t)(s.top + 1));
}

static void wdefRegions(WindowPtr w) {
    WindowPeek p = (WindowPeek)w;
    Rect c = globalPortRect(w);
    // The kit shows the port's pixels at the content region, so the
    // content stays the port itself; the frame and title lie around it.
    RectRgn(p->contRgn, &c);
    // The structure is the content plus one pixel all round and 13 more above. Content from v 100,
    // h 50 to v 182, h 152 gives 86, 49, 183, 153.
    Rect s = c;
    InsetRect(&s, -1, -1);
    s.top = (int16_t)(s.top - 13);
    RectRgn(p->strucRgn, &s);
}

static int32_t wdefHit(WindowPtr w, intptr_t param) {
    WindowPeek p = (WindowPeek)w;
    // param packs the global point, v in the high 16 bits and h in the low ones.
    Point pt{(int16_t)(param >> 16), (int16_t)(param & 0xFFFF)};
    Rect s = (*p->strucRgn)->rgnBBox, c = (*p->contRgn)->rgnBBox;
    if (!PtInRect(pt, &s)) return wNoHit;
    if (PtInRect(pt, &c)) return wInContent;
    // The top 12 rows drag the window; the strip between them and the content, and the thin
    // border, count as no hit.
    Rect drag{s.top, s.left, (int16_t)(s.top + 12), s.right};
    if (!PtInRect(pt, &drag)) return wNoHit;
    // Reaches one pixel further up and left than the box that is drawn. Without a close box flag
    // the same spot drags.
    Rect box{(int16_t)(s.top + 2), (int16_t)(s.left + 4), (int16_t)(s.top + 10), (int16_t)(s.left + 12)};
    return PtInRect(pt, &box) && p->goAwayFlag ? wInGoAway : wInDrag;
}

// Registered by palCreate and called by the window kit. Messages it does not handle, and a null
// window, give 0.
int32_t palWdef(int16_t, WindowPtr w, int16_t message, intptr_t param) {
    if (!w) return 0;
    switch (message) {
        case wDraw: wdefDraw(w, param); return 0;
        case wHit: return wdefHit(w, param);
        case wCalcRgns: wdefRegions(w); return 0;
        default: return 0;
    }
}
