// Text styles and text leaves.
#include "display/dsptext.h"

#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/jrnout.h"
#include "display/marker.h"
#include "display/rottext.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/dialogs.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/resource.h"
#include "kit/sane.h"
#include "kit/text.h"
#include "numeric/matrix.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "shell/prefs.h"
#include "shell/services.h"

// Leaves that show strings and numbers, singly or as columns, and the font metrics they share.
// dspComputeTextMetrics fills the metric tables from the preferences; layout turns them into
// extents and, for columns, a page plan that drawing then follows. Leaves point at the caller's
// strings and numbers and read them anew at each layout, draw and write, so that data must outlive
// them; the copy procedures make leaves that hold their own data. Text output goes line by line to
// the journal. Drawing expects the plain text style to be current, so code that switches style
// switches back.
static FontInfo gInfo[3];
// Indexed by style: 0 text, 1 headings, 2 titles. The starting 16 keeps divisions by a line height
// valid before the metrics are computed.
static int32_t gLineHeight[3] = {16, 16, 16};
static Boolean gSquareOutlines = 0;

// ---- metrics ---------------------------------------------------------------------------

void dspComputeTextMetrics(void) {
    clrSetUseRgbBack(prefFlagBit11() != 0);
    dspBlackBack = uint8_t(prefFlagBit0() ? 1 : 0);
    gSquareOutlines = prefFlagBit5() != 0;
    drawSetLargeMarkers(prefFlagBit6() != 0);
    for (int16_t s = 0; s < 3; s++) {
        PrefTextStyle ps;
        prefGetTextStyle(s, &ps);
        FMInput in = {ps.font, ps.size, Style(ps.face), false, 0, {1, 1}, {1, 1}};
        FMOutPtr out = FMSwapFont(&in);
        // If a font gives no answer, this style and those after it keep their earlier values.
        if (!out) return;
        gInfo[s].ascent = out->ascent;
        gInfo[s].descent = out->descent;
        gInfo[s].widMax = out->widMax;
        gInfo[s].leading = out->leading;
        gLineHeight[s] = gInfo[s].ascent + gInfo[s].descent + gInfo[s].leading;
    }
}

void dspRefreshTextMetrics(void) {
    dspComputeTextMetrics();
    // Measuring goes through the font manager for three fonts, so the text font is selected again
    // for the drawing that follows.
    prefUseTextFont();
}

void dspSetTextStyle(int16_t style) {
    switch (style) {
        case 0: prefUseTextFont(); break;
        case 1: prefUseHeadingFont(); break;
        case 2: prefUseTitleFont(); break;
        default: break;
    }
}

// A style out of range falls back to plain text, which keeps the table lookups below within their
// three entries.
static int16_t clampStyle(int16_t s) { return s < 0 || s > 2 ? 0 : s; }
int32_t dspTextLineHeight(int16_t style) { return gLineHeight[clampStyle(style)]; }
int32_t dspStyleLineHeight(int16_t style) { return gLineHeight[clampStyle(style)]; }
const FontInfo &dspTextFontInfo(int16_t style) { return gInfo[clampStyle(style)]; }
void dspStyleFontInfo(int16_t style, FontInfo *out) { *out = gInfo[clampStyle(style)]; }
Boolean dspSquareOutlines(void) { return gSquareOutlines; }

// Kinds 0 to 2 use the preference fonts and kind dspStyleCustom the record's own font; another
// kind leaves the port as it is. A colour of 0 means keep the current ink.
void dspStyleRecApply(const DspStyleRec *rec) {
    if (rec->kind >= 0 && rec->kind <= 2) {
        dspSetTextStyle(rec->kind);
    } else if (rec->kind == dspStyleCustom) {
        TextSize(rec->size);
        TextFont(rec->font);
        TextFace(Style(rec->face));
        if (rec->colour) clrSetFore(rec->colour);
    }
}

// Leaves the record's style selected, so that the caller can measure strings with it, and the
// caller must then call dspRestoreTextStyle. The leading counts as space above the text: the
// baseline is leading plus ascent below the top.
void dspStyleRecMeasure(DspStyleRec *rec) {
    dspStyleRecApply(rec);
    FontInfo fi;
    GetFontInfo(&fi);
    rec->lineHeight = int16_t(fi.ascent + fi.descent + fi.leading);
    rec->baseline = int16_t(fi.leading + fi.ascent);
}

void dspRestoreTextStyle(void) { dspSetTextStyle(0); }

static const unsigned char kEmpty[1] = {0};
// Lets measuring and drawing treat a null string as one of length zero.
static const unsigned char *orEmpty(const unsigned char *s) { return s ? s : kEmpty; }

static Boolean meets(const DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    return !region || RectInRgn(&r, region);
}

static Boolean strictlyInside(const DspNode *n, Point p) {
    return p.v > n->origin.v && p.v < n->extent.v && p.h > n->origin.h && p.h < n->extent.h;
}

// A Pascal string takes its length byte plus its characters, so \"abc\" needs 4 bytes. Null comes
// back both for a null source and for a failed allocation.
static unsigned char *copyString(const unsigned char *s, const unsigned char *name) {
    if (!s) return nullptr;
    unsigned char *c = static_cast<unsigned char *>(MEMNew(s[0] + 1, name));
    if (c) std::memcpy(c, s, size_t(s[0]) + 1);
    return c;
}

// ---- STRLEAF and VSTRLEAF --------------------------------------------------------------

static DspStrLeaf *asStr(DspNode *n) { return reinterpret_cast<DspStrLeaf *>(n); }

// The string is not copied; the leaf keeps the pointer.
static DspNode *newStr(const unsigned char *s, int16_t kind, uint8_t mode) {
    DspNode *n = dspNew(dspClasses.strleaf);
    if (!n) return nullptr;
    asStr(n)->string = s;
    asStr(n)->style.kind = kind;
    asStr(n)->mode = mode;
    return n;
}

DspNode *dspNewStrLeaf(const unsigned char *s) { return newStr(s, dspStyleText, 0); }
DspNode *dspNewStrLeafTitle(const unsigned char *s) { return newStr(s, dspStyleTitles, 0); }
DspNode *dspNewStrLeafHeading(const unsigned char *s) { return newStr(s, dspStyleHeadings, 0); }
DspNode *dspNewStrLeafCentered(const unsigned char *s) { return newStr(s, dspStyleText, 'c'); }

DspNode *dspStrLeafSetMode(DspNode *node, uint8_t mode) {
    if (node) asStr(node)->mode = mode;
    return node;
}

// Uses the same struct as a STRLEAF and just swaps the class. dspIsStrLeaf compares classes, so
// such a leaf is no longer taken for a string leaf. Here the mode selects the reading direction
// instead of centring.
DspNode *dspNewVStrLeaf(const unsigned char *s) {
    DspNode *n = dspNewStrLeaf(s);
    if (n) n->cls = dspClasses.vstrleaf;
    return n;
}

// Also stores line height and baseline in the leaf's style record, which strDraw needs. The extent
// has 7 units to spare: a string 40 wide starting at 10 ends at 57.
static Point strLayout(DspNode *n, Point o) {
    DspStrLeaf *l = asStr(n);
    dspStyleRecMeasure(&l->style);
    int16_t w = StringWidth(orEmpty(l->string));
    dspRestoreTextStyle();
    n->origin = o;
    n->extent = Point{int16_t(o.v + l->style.lineHeight), int16_t(o.h + w + 7)};
    return n->extent;
}

static void strDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region)) return;
    DspStrLeaf *l = asStr(n);
    const unsigned char *s = orEmpty(l->string);
    if (l->style.kind != 0) dspStyleRecApply(&l->style);
    int16_t w = StringWidth(s);
    // The string may have grown since layout, as the leaf only points to it. Text wider than the
    // extent runs over what lies to the right, so that strip is erased first.
    if (n->extent.h - n->origin.h < w) {
        Rect r = {n->origin.v, n->origin.h, n->extent.v, int16_t(n->origin.h + w)};
        EraseRect(&r);
    }
    MoveT(n->origin.h, int16_t(n->origin.v + l->style.baseline));
    DrawString(s);
    if (l->style.kind != 0) dspRestoreTextStyle();
}

static int32_t strWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    if (line == 1) {
        DspStrLeaf *l = asStr(n);
        const unsigned char *s = orEmpty(l->string);
        Boolean centred = l->mode == 'c';
        if (centred) {
            jrnTabsReset();
            // Takes off the 7 spare units that strLayout added and allows 2, so the tab position
            // follows the width of the text itself.
            jrnTabAdd(0, int16_t(n->extent.h - n->origin.h - 7 + 2), 1);
            jrnTabsFinish();
        }
        if (l->style.kind == dspStyleHeadings) jrnPutHeading(s);
        else if (l->style.kind == dspStyleTitles) jrnPutTitle(s);
        else jrnPutText(s);
        if (centred) jrnEndLine();
    }
    return line - 1;
}

static void strDispose(DspNode *n) {
    DspStrLeaf *l = asStr(n);
    // Strings passed in by callers stay theirs; just the ones made by strCopy are freed here.
    if (l->owns && l->string) {
        void *p = const_cast<unsigned char *>(l->string);
        MEMFree(&p);
    }
    dspDisposeNode(n);
}

// An empty or null string yields no copy at all. Otherwise the copy gets its own string, and owns
// is set only if that allocation worked, so strDispose frees exactly what was made here.
static DspNode *strCopy(DspNode *n) {
    DspStrLeaf *l = asStr(n);
    if (!l->string || !l->string[0]) return nullptr;
    DspNode *c = dspCopyDefault(n);
    if (!c) return nullptr;
    asStr(c)->string = copyString(l->string, PSTR("dspStr"));
    asStr(c)->owns = asStr(c)->string != nullptr;
    return c;
}

// The text runs vertically, so its width becomes the height of the leaf and one text line its
// width.
static Point vstrLayout(DspNode *n, Point o) {
    dspRestoreTextStyle();
    int16_t w = StringWidth(orEmpty(asStr(n)->string));
    n->origin = o;
    n->extent = Point{int16_t(o.v + w + 10), int16_t(o.h + dspTextLineHeight(0))};
    return n->extent;
}

static void vstrDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region)) return;
    DspStrLeaf *l = asStr(n);
    const FontInfo &fi = gInfo[0];
    // A non-zero mode starts at the top left corner, a zero mode at the bottom right one; the two
    // text procedures run in opposite directions. Descent and leading keep the baseline off the
    // edge.
    if (l->mode) {
        MoveT(int16_t(n->origin.h + fi.descent + fi.leading), n->origin.v);
        drawTextVert90(orEmpty(l->string));
    } else {
        MoveT(int16_t(n->extent.h - (fi.descent + fi.leading)), n->extent.v);
        drawTextVert(orEmpty(l->string));
    }
}

static void vstrDispose(DspNode *n) { strDispose(n); }

// ---- column pagination --------------------------------------------------------------

int16_t dspColumnPagesCompute(DspColumnPages *rec, int16_t top, int32_t n, Boolean hasLabel) {
    std::memset(rec, 0, sizeof *rec);
    // Without a page limit the whole coordinate range counts as one page.
    int32_t P = dspLayoutLimit.v > 0 ? dspLayoutLimit.v : 32767;
    int32_t L = hasLabel ? gLineHeight[1] : 0;
    int32_t h = gLineHeight[0] > 0 ? gLineHeight[0] : 1;
    rec->labelHeight = int16_t(L);
    rec->lineHeight = int16_t(h);
    // B is the first page boundary below top: with P of 700, a top of 600 gives 700 and a top of
    // 750 gives 1400.
    int32_t B = (top / P + 1) * P;
    int32_t f = (B - top - L) / h;
    // A label that does not fit in the rest of the page makes the quotient negative or zero, and a
    // row count cannot go below zero.
    if (f < 0) f = 0;
    int32_t height;
    // All rows fit before the boundary, so the height is just label and rows, and rowsPerPage,
    // lastRows and fullPages stay 0 from the memset.
    if (f > n) {
        f = n;
        height = h * n + L;
    } else {
        int32_t rest = n - f;
        // A page shorter than a label and one line still holds one row.
        int32_t r = (P - L) / h;
        if (r < 1) r = 1;
        int32_t k = rest / r, m = rest - r * k;
        height = k * P - top + B;
        // The remainder starts another page and so needs one more label; with no remainder the
        // column ends on a page boundary.
        if (m > 0) height += m * h + L;
        rec->rowsPerPage = int16_t(r);
        rec->lastRows = int16_t(m);
        rec->fullPages = int16_t(k);
    }
    rec->firstRows = int16_t(f);
    // Coordinates are 16 bits wide, so the height is capped at the largest one.
    return int16_t(height > 32767 ? 32767 : height);
}

// ---- columns: shared drawing ----------------------------------------------------------

namespace {
// Walks the strings of a STVLEAF: an array of pointers or one packed block.
struct StrWalk {
    const DspStvLeaf *leaf;
    const unsigned char *at;
    int32_t i = 0;
    explicit StrWalk(const DspStvLeaf *l) : leaf(l), at(static_cast<const unsigned char *>(l->strings)) {}
    // Strings come strictly in order. In a packed block the next string is found just by stepping
    // over the current one, length byte included: after a string of 2 characters the position
    // moves by 3. Each row must therefore be asked for once, with none skipped. In the pointer
    // form an entry may be null.
    const unsigned char *next() {
        const unsigned char *s;
        if (leaf->packed) {
            s = at;
            at += at[0] + 1;
        } else {
            s = static_cast<const unsigned char *const *>(leaf->strings)[i];
        }
        i++;
        return s;
    }
};

struct ColumnDraw {
    DspNode *node;
    const unsigned char *label;
    const DspColumnPages *pages;
    Boolean rightAlign;
    Rect area;
    // The edge the text sits on: its right end if right-aligned, otherwise its start.
    int16_t x;
    void drawAt(const unsigned char *s, int16_t y, Boolean right) const {
        MoveT(int16_t(right ? x - StringWidth(s) : x), y);
        DrawString(s);
    }
};
}  // namespace

static Rect updateArea(RgnHandle region) {
    if (!region || !*region) return Rect{-32767, -32767, 32767, 32767};
    Rect b = (*region)->rgnBBox;
    // drawColumn compares baselines with this top. A row whose baseline lies just above the update
    // area can still reach into it with its lower part, so the area is widened upward.
    b.top = int16_t(b.top - 20);
    return b;
}

// Draws rows 0..n-1 through row(i) (none draws nothing), with the label at
// the top of each page. Returns whether the caller should draw "...".
template <typename RowText>
static void drawColumn(const ColumnDraw &c, int32_t n, Boolean labelRight, RowText row) {
    int32_t P = dspLayoutLimit.v > 0 ? dspLayoutLimit.v : 32767;
    const FontInfo &t = gInfo[0], &hd = gInfo[1];
    int32_t y = c.node->origin.v, left = 0;
    drawGroupBegin();
    for (int32_t i = 0; i < n; i++) {
        // Rows go downward, so once y has passed the area nothing further can show.
        if (y > c.area.bottom) break;
        if (left <= 0) {
            // Moves to the start of the next page, as planned by dspColumnPagesCompute: with pages
            // of 700, a y of 698 becomes 700.
            if (i > 0) y = (y / P + 1) * P;
            left = i == 0 ? c.pages->firstRows : c.pages->rowsPerPage;
            if (left <= 0) left = 1;
            if (c.label) {
                y += hd.ascent + hd.leading;
                // The heading style is needed for the label alone; the row text measured and drawn
                // after it relies on the plain style being back.
                dspSetTextStyle(1);
                c.drawAt(c.label, int16_t(y), labelRight);
                dspSetTextStyle(0);
                y += hd.descent;
            }
        }
        y += t.ascent + t.leading;
        Str255 text;
        // The row is fetched before its position is tested. The string walk has to advance for
        // rows above the area too, or the visible rows would show the wrong strings.
        if (row(i, text) && y > c.area.top) c.drawAt(text, int16_t(y), c.rightAlign);
        y += t.descent;
        left--;
    }
    drawGroupEnd();
}

static void drawEllipsisAndFrame(DspNode *n, int32_t count, Boolean frame) {
    if (count > dspColumnRowCap) {
        // Moves relative to the pen, so this must follow directly after the rows are drawn. The
        // dots go back by their own width and 2 down, near the end of the last text drawn.
        Move(int16_t(-StringWidth(PSTR("..."))), 2);
        DrawString(PSTR("..."));
    }
    if (frame) {
        Rect r = dspNodeRect(n);
        // The frame is drawn one unit wider than the extent on the right.
        r.right++;
        FrameRec(&r);
    }
}

// ---- STVLEAF ---------------------------------------------------------------------------

static DspStvLeaf *asStv(DspNode *n) { return reinterpret_cast<DspStvLeaf *>(n); }

// A negative count says that strings is one packed block instead of an array of pointers: -12
// means 12 packed strings.
DspNode *dspNewStvLeaf(int32_t count, const void *strings, const unsigned char *label, uint16_t helpId) {
    DspNode *n = dspNew(dspClasses.stvleaf);
    if (!n) return nullptr;
    DspStvLeaf *l = asStv(n);
    if (count < 0) {
        l->packed = 1;
        count = -count;
    }
    l->count = count;
    l->strings = strings;
    if (label) l->label = label;
    n->helpId = helpId;
    return n;
}

// Sets the number of rows only. The strings must already hold that many, and the page plan is not
// renewed until the next layout.
void dspStvSetCount(DspNode *node, int32_t n) {
    if (node) asStv(node)->count = n < 0 ? 0 : n;
}

DspNode *dspStvRightAlign(DspNode *node) {
    if (node) asStv(node)->rightAlign = 1;
    return node;
}

// The width is that of the widest string or the label, with a minimum of 5 if there is no label,
// plus the width of one M as space. Rows past dspColumnRowCap are neither measured nor drawn.
static Point stvLayout(DspNode *n, Point o) {
    DspStvLeaf *l = asStv(n);
    int16_t w = 5;
    if (l->label) {
        dspSetTextStyle(1);
        w = StringWidth(l->label);
    }
    // CharWidth and the string widths below depend on the current font, so the plain style must be
    // back after the label is measured.
    dspSetTextStyle(0);
    int32_t cnt = l->count < dspColumnRowCap ? l->count : dspColumnRowCap;
    if (l->strings) {
        StrWalk walk(l);
        for (int32_t i = 0; i < cnt; i++) {
            const unsigned char *s = walk.next();
            if (s) {
                int16_t sw = StringWidth(s);
                if (sw > w) w = sw;
            }
        }
    }
    n->origin = o;
    int16_t h = dspColumnPagesCompute(&l->pages, o.v, cnt, l->label != nullptr);
    n->extent = Point{int16_t(o.v + h), int16_t(o.h + CharWidth('M') + w)};
    return n->extent;
}

static void stvDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region)) return;
    DspStvLeaf *l = asStv(n);
    ColumnDraw c{n,
                 l->label,
                 &l->pages,
                 l->rightAlign != 0,
                 updateArea(region),
                 int16_t(l->rightAlign ? n->extent.h - 2 : n->origin.h + 2)};
    int32_t cnt = l->count < dspColumnRowCap ? l->count : dspColumnRowCap;
    if (l->strings) {
        StrWalk walk(l);
        drawColumn(c, cnt, l->rightAlign != 0, [&](int32_t, Str255 out) {
            const unsigned char *s = walk.next();
            // A null entry draws nothing, yet its row keeps its place, since drawColumn moves on
            // by one line all the same.
            if (!s) return false;
            pstrCopy(s, out);
            return true;
        });
    }
    drawEllipsisAndFrame(n, l->count, l->frame);
}

// Handles the help tool and leaves other tools to dspLeafClick. The row number starts at 1: with a
// label of 18 and lines of 16, a click 40 below the origin gives (40 - 18) / 16 + 1 = 2. A click
// on the label also gives row 1, as the negative quotient is cut to 0.
static int32_t columnHelpClick(DspNode *n, Point p, Boolean labelled) {
    if (dspGetTool() != dspToolHelp) return dspLeafClick(n, p);
    if (!strictlyInside(n, p)) return dspNotHit;
    int32_t row = (p.v - n->origin.v - (labelled ? gLineHeight[1] : 0)) / gLineHeight[0] + 1;
    return helpToolClickOffset(n->helpId, row);
}

static int32_t stvClick(DspNode *n, Point p) { return columnHelpClick(n, p, asStv(n)->label != nullptr); }

static const unsigned char *stvString(const DspStvLeaf *l, int32_t i) {
    if (!l->strings || i < 0 || i >= l->count) return nullptr;
    StrWalk walk(l);
    const unsigned char *s = nullptr;
    // Packed strings have no index, so the walk starts at the first string for each lookup and
    // takes longer the higher i is.
    for (int32_t k = 0; k <= i; k++) s = walk.next();
    return s;
}

static int32_t stvWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    DspStvLeaf *l = asStv(n);
    int32_t row = line;
    if (l->label) {
        if (line == 1) jrnPutHeading(l->label);
        row = line - 1;
    }
    if (row >= 1 && row <= l->count) {
        if (const unsigned char *s = stvString(l, row - 1)) jrnPutText(s);
    }
    return row - l->count;
}

// Draws one row directly at its place, for a column that fills up while it is on screen. The count
// grows to include the row, so strings must have an entry for it; the extent stays as laid out.
void dspStvDrawRow(DspNode *node, int32_t i) {
    if (!node || i < 0) return;
    DspStvLeaf *l = asStv(node);
    if (l->count < i + 1) l->count = i + 1;
    const unsigned char *s = stvString(l, i);
    if (!s) return;
    int32_t y =
        node->origin.v + gInfo[0].ascent + gInfo[0].leading + (l->label ? gLineHeight[1] : 0) + gLineHeight[0] * i;
    int16_t x = l->rightAlign ? int16_t(node->extent.h - StringWidth(s)) : node->origin.h;
    MoveT(x, int16_t(y));
    DrawString(s);
}

static void stvDispose(DspNode *n) {
    DspStvLeaf *l = asStv(n);
    // Frees the label and the string storage as two blocks. That fits what stvCopy makes, where
    // all strings lie in one packed block.
    if (l->owns) {
        void *a = const_cast<unsigned char *>(l->label);
        void *b = const_cast<void *>(l->strings);
        if (a) MEMFree(&a);
        if (b) MEMFree(&b);
    }
    dspDisposeNode(n);
}

// Whatever form the original has, the copy is packed and owns its data. A first walk adds up the
// size and a second one copies; null strings become empty ones of one byte, so \"ab\" and a null
// take 3 + 1 = 4 bytes.
static DspNode *stvCopy(DspNode *n) {
    DspStvLeaf *l = asStv(n);
    DspNode *c = dspCopyDefault(n);
    if (!c) return nullptr;
    DspStvLeaf *k = asStv(c);
    // The default copy may carry over the original's pointers. They are cleared before owns is
    // set, so that after a failed allocation stvDispose cannot free the original's data.
    k->label = nullptr;
    k->strings = nullptr;
    k->owns = 1;
    k->packed = 1;
    if (l->label) k->label = copyString(l->label, PSTR("dspNumv"));
    if (l->strings && l->count > 0) {
        int32_t total = 0;
        StrWalk walk(l);
        for (int32_t i = 0; i < l->count; i++) total += orEmpty(walk.next())[0] + 1;
        unsigned char *block = static_cast<unsigned char *>(MEMNew(total, PSTR("dspStv")));
        if (!block) {
            // Without storage the copy is kept as an empty column, with its label if that was
            // copied.
            k->count = 0;
        } else {
            StrWalk w2(l);
            unsigned char *at = block;
            for (int32_t i = 0; i < l->count; i++) {
                const unsigned char *s = orEmpty(w2.next());
                std::memcpy(at, s, size_t(s[0]) + 1);
                at += s[0] + 1;
            }
            k->strings = block;
        }
    }
    return c;
}

// ---- number leaves ---------------------------------------------------------------------

void dspNumFormatItem(StringPtr text, const void *values, int32_t i, int16_t width, int16_t decimals, int32_t stride) {
    int32_t idx = i * stride;
    if (decimals >= 0) numFormatDouble(text, static_cast<const double *>(values)[idx], width, decimals);
    else if (decimals == -1) numLongToText(text, static_cast<const int32_t *>(values)[idx], width);
    else if (decimals == -2) numFormatLong(text, static_cast<const int32_t *>(values)[idx], width);
}

static DspNumLeaf *asNum(DspNode *n) { return reinterpret_cast<DspNumLeaf *>(n); }

DspNode *dspNewNumLeaf(const void *value, int16_t width, int16_t decimals) {
    DspNode *n = dspNew(dspClasses.numleaf);
    if (!n) return nullptr;
    asNum(n)->value = value;
    asNum(n)->width = width;
    asNum(n)->decimals = decimals;
    return n;
}

static Point numLayout(DspNode *n, Point o) {
    dspSetTextStyle(0);
    n->origin = o;
    // Room for the given number of digits plus one more, independent of the present value, so the
    // layout stays valid when the number changes.
    n->extent = Point{int16_t(o.v + gLineHeight[0]), int16_t(o.h + CharWidth('0') * (asNum(n)->width + 1))};
    return n->extent;
}

static void numDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region) || !asNum(n)->value) return;
    Str255 t = {0};
    dspNumFormatItem(t, asNum(n)->value, 0, asNum(n)->width, asNum(n)->decimals, 0);
    // Right-aligned against the extent, so that numbers stacked below each other line up at their
    // last digit.
    MoveT(int16_t(n->extent.h - StringWidth(t)), int16_t(n->origin.v + gInfo[0].ascent + gInfo[0].leading));
    DrawString(t);
}

static int32_t numWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    if (line == 1) {
        DspNumLeaf *l = asNum(n);
        Str255 t = {0};
        if (l->value && l->decimals >= 0)
            numFormatDouble(t, *static_cast<const double *>(l->value), l->width, l->decimals);
        else if (l->value && l->decimals >= -2) numLongToText(t, *static_cast<const int32_t *>(l->value), l->width);
        jrnPutText(t);
    }
    return line - 1;
}

// Freezes the number: the value is copied into the node and the pointer is set to it, so the copy
// no longer follows the original variable. It must point at its own held field, not the
// original's.
static DspNode *numCopy(DspNode *n) {
    DspNode *c = dspCopyDefault(n);
    if (!c) return nullptr;
    DspNumLeaf *k = asNum(c);
    k->held = 0;
    // The number of bytes depends on the element type that decimals stands for; reading 8 bytes
    // from a 32-bit integer would go past it.
    if (k->value) std::memcpy(&k->held, k->value, k->decimals >= 0 ? sizeof(double) : sizeof(int32_t));
    k->value = &k->held;
    return c;
}

// ---- NUMVLEAF --------------------------------------------------------------------------

static DspNumvLeaf *asNumv(DspNode *n) { return reinterpret_cast<DspNumvLeaf *>(n); }

DspNode *dspNewNumvLeaf(int32_t count, const void *values, int16_t width, int16_t decimals, const unsigned char *label,
                        uint16_t helpId) {
    return dspNewNumvLeafOf(dspClasses.numvleaf, count, values, width, decimals, label, helpId);
}

// Takes the class as an argument, so other classes can share this struct. The values are kept by
// pointer; without any, no node is made.
DspNode *dspNewNumvLeafOf(DspClass *cls, int32_t count, const void *values, int16_t width, int16_t decimals,
                          const unsigned char *label, uint16_t helpId) {
    if (!values) return nullptr;
    DspNode *n = dspNew(cls);
    if (!n) return nullptr;
    DspNumvLeaf *l = asNumv(n);
    l->count = count < 0 ? 0 : count;
    l->values = values;
    l->stride = 1;
    // A negative width asks for automatic decimals: -8 means width 8, with the decimals picked to
    // suit the largest absolute value that is not missing. The passed decimals are then ignored,
    // and the values must be doubles.
    if (width < 0) {
        width = int16_t(-width);
        decimals =
            int16_t(numDecimalsForWidth(vecMaxAbsNonMissing(static_cast<const double *>(values), l->count), width));
        l->autoDecimals = 1;
    }
    l->width = width;
    l->decimals = decimals;
    l->label = label;
    n->helpId = helpId;
    return n;
}

// One argument, two uses: 0 or more sets the row count, a negative number sets the stride. So -3
// shows every third value and leaves the count alone.
void dspNumvSetCount(DspNode *node, int32_t n) {
    if (!node) return;
    if (n >= 0) asNumv(node)->count = n;
    else asNumv(node)->stride = -n;
}

// The new array must have the same element type and cover count times stride elements, as neither
// is changed here.
void dspNumvSetValues(DspNode *node, const void *values) {
    if (node) asNumv(node)->values = values;
}

// The column width comes from the digit width times the set width, not from the values, or from
// the label plus 3 if that is wider. The M width is added as space between columns.
static Point numvLayout(DspNode *n, Point o) {
    DspNumvLeaf *l = asNumv(n);
    dspSetTextStyle(0);
    int16_t w = int16_t(CharWidth('0') * l->width);
    int16_t m = CharWidth('M');
    if (l->label) {
        dspSetTextStyle(1);
        int16_t lw = int16_t(StringWidth(l->label) + 3);
        if (lw > w) w = lw;
        dspSetTextStyle(0);
    }
    int32_t cnt = l->count < dspColumnRowCap ? l->count : dspColumnRowCap;
    n->origin = o;
    int16_t h = dspColumnPagesCompute(&l->pages, o.v, cnt, l->label != nullptr);
    n->extent = Point{int16_t(o.v + h), int16_t(o.h + w + m)};
    return n->extent;
}

static void numvDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region)) return;
    DspNumvLeaf *l = asNumv(n);
    ColumnDraw c{n, l->label, &l->pages, 1, updateArea(region), int16_t(n->extent.h - 2)};
    int32_t cnt = l->count < dspColumnRowCap ? l->count : dspColumnRowCap;
    drawColumn(c, cnt, 1, [&](int32_t i, Str255 out) {
        // dspNumFormatItem may leave the text untouched, so it starts out empty rather than with
        // leftover bytes.
        out[0] = 0;
        dspNumFormatItem(out, l->values, i, l->width, l->decimals, l->stride);
        return true;
    });
    drawEllipsisAndFrame(n, l->count, l->frame);
}

static int32_t numvClick(DspNode *n, Point p) {
    int32_t tool = dspGetTool();
    // A double click opens the format dialog on the leaf's own width and decimals, and the
    // dialog's result becomes the answer to the click. The scissors and crosshair tools keep their
    // usual meaning for double clicks.
    if (strictlyInside(n, p) && appIsDoubleClick() && tool != dspToolScissors && tool != dspToolCrossHair)
        return dspNumFormatDialog(&asNumv(n)->width, &asNumv(n)->decimals);
    return columnHelpClick(n, p, asNumv(n)->label != nullptr);
}

static int32_t numvWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    DspNumvLeaf *l = asNumv(n);
    int32_t row = line;
    if (l->label) {
        if (line == 1) jrnPutHeading(l->label);
        row = line - 1;
    }
    if (row >= 1 && row <= l->count) {
        Str255 t = {0};
        dspNumFormatItem(t, l->values, row - 1, l->width, l->decimals, l->stride);
        // The padding to the column width serves the screen; the journal gets the bare number.
        pstrTrim(t);
        jrnPutText(t);
    }
    return row - l->count;
}

// Redraws one number in place, for values that change while shown, and raises the count if the row
// is new. The extent is not recomputed.
void dspNumvDrawRow(DspNode *node, int32_t i) {
    if (!node || i < 0) return;
    DspNumvLeaf *l = asNumv(node);
    if (l->count < i + 1) l->count = i + 1;
    int32_t y = node->origin.v + (l->label ? gLineHeight[1] : 0) + gLineHeight[0] * i;
    Rect r = {int16_t(y), node->origin.h, int16_t(y + gLineHeight[0]), node->extent.h};
    // The new number may be shorter than the old one, so the whole band of the row is erased
    // before drawing.
    EraseRect(&r);
    Str255 t = {0};
    dspNumFormatItem(t, l->values, i, l->width, l->decimals, l->stride);
    MoveT(int16_t(node->extent.h - StringWidth(t)), int16_t(y + gInfo[0].ascent + gInfo[0].leading));
    DrawString(t);
}

static void numvDispose(DspNode *n) {
    DspNumvLeaf *l = asNumv(n);
    if (l->owns) {
        void *a = const_cast<unsigned char *>(l->label);
        void *b = const_cast<void *>(l->values);
        if (a) MEMFree(&a);
        if (b) MEMFree(&b);
    }
    dspDisposeNode(n);
}

// Element by element with the stride and the element's own size: the
// original may hold 32-bit integers or every k-th double of a longer array.
static DspNode *numvCopy(DspNode *n) {
    DspNumvLeaf *l = asNumv(n);
    if (!l->values) return nullptr;
    DspNode *c = dspCopyDefault(n);
    if (!c) return nullptr;
    DspNumvLeaf *k = asNumv(c);
    // With owns set, numvDispose will free label and values, so each path below must replace both
    // pointers taken over from the original. The stride becomes 1 because the copied elements lie
    // next to each other.
    k->owns = 1;
    k->stride = 1;
    k->label = l->label ? copyString(l->label, PSTR("dspNumv")) : nullptr;
    Boolean ints = l->decimals == -1 || l->decimals == -2;
    int32_t cnt = l->count;
    // Sized for doubles in both cases, which is more than enough for 32-bit integers, and for at
    // least one element so that an empty column still gets a block.
    double *block = MEMNewDoubles(cnt > 0 ? cnt : 1, PSTR("dspNumv"));
    if (!block) {
        k->values = nullptr;
        k->count = 0;
        return c;
    }
    for (int32_t i = 0; i < cnt; i++) {
        if (ints)
            reinterpret_cast<int32_t *>(block)[i] = static_cast<const int32_t *>(l->values)[int64_t(i) * l->stride];
        else block[i] = static_cast<const double *>(l->values)[int64_t(i) * l->stride];
    }
    k->values = block;
    return c;
}

// ---- number format dialog ---------------------------------------------------------------

enum : int16_t { kFormatDialog = 17330, kItemWidth = 3, kItemDecimals = 4 };

static void setItemNumber(DialogPtr d, int16_t item, int32_t v) {
    int16_t type;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &type, &h, &r);
    Str255 t;
    NumToString(v, t);
    SetDialogItemText(h, t);
}

// Accepts digits alone, after trimming; a blank field, a sign or a decimal point makes it fail. On
// failure the caller's value is left as it was.
static Boolean itemNumber(DialogPtr d, int16_t item, int32_t *v) {
    int16_t type;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &type, &h, &r);
    Str255 t;
    GetDialogItemText(h, t);
    pstrTrim(t);
    if (!t[0]) return 0;
    for (int i = 1; i <= t[0]; i++)
        if (t[i] < '0' || t[i] > '9') return 0;
    int32_t x = 0;
    StringToNum(t, &x);
    *v = x;
    return 1;
}

// Returns 0 if the new format was taken, 1 if the input was refused, and 2 on cancel or if the
// dialog cannot be loaded. Width and decimals are written after both fields have passed, so a
// refusal changes neither.
int16_t dspNumFormatDialog(int16_t *width, int16_t *decimals) {
    GrafPtr save;
    GetPort(&save);
    DialogPtr d = GetNewDialog(kFormatDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        alertBug(PSTR("Cannot get dialog resource"));
        return 2;
    }
    // Negative decimals stand for integer columns. Their field is hidden and the value is handed
    // back unchanged, so the dialog cannot turn integers into doubles.
    Boolean showDecimals = *decimals >= 0;
    setItemNumber(d, kItemWidth, *width);
    if (showDecimals) setItemNumber(d, kItemDecimals, *decimals);
    else HideDialogItem(d, kItemDecimals);
    SelectDialogItemText(d, kItemWidth, 0, 32767);
    ShowWindow(d);
    int16_t result = 2, hit = 0;
    // The loop is bounded, so hits on items other than 1 and 2 cannot keep it going forever; when
    // it runs out, the result is that of a cancel.
    for (int turns = 0; turns < 99; turns++) {
        ModalDialog(nullptr, &hit);
        if (hit == 2) break;
        if (hit != 1) continue;
        int32_t w = 0, dec = *decimals;
        // The width must lie from 1 to 32. A refused entry shows a message and closes the dialog
        // instead of letting the user try again.
        if (!itemNumber(d, kItemWidth, &w) || w < 1 || w > 32) {
            alertMessage(dspStrListItem(1, 36));
            result = 1;
            break;
        }
        // Decimals may not exceed the width, except that values from 97 up are let through: with
        // width 8, a 9 is refused and a 97 accepted.
        if (showDecimals && (!itemNumber(d, kItemDecimals, &dec) || (dec > w && dec < 97))) {
            alertMessage(dspStrListItem(1, 34));
            result = 1;
            break;
        }
        *decimals = int16_t(dec);
        *width = int16_t(w);
        docInvalFront();
        result = 0;
        break;
    }
    DisposeDialog(d);
    // The port that was current on entry is set again once the dialog is gone, so callers can go
    // on drawing where they were.
    SetPort(save);
    return result;
}

// ---- string lists ------------------------------------------------------------------------

namespace {
// A private copy of one string list. Strings given out by dspStrListItem point into data, so
// freeing it ends their life.
struct ListCopy {
    int32_t id;
    unsigned char *data;
    int32_t size;
};
}  // namespace
static ListCopy gLists[64];
static int32_t gListCount = 0;

// Looks among the kept copies first, so a list is normally read from its resource once. Returns
// null if the resource is missing or memory runs out.
static const ListCopy *loadList(int32_t i) {
    for (int32_t k = 0; k < gListCount; k++)
        if (gLists[k].id == i) return &gLists[k];
    Handle h = GetResource(kitFourCC("STR#"), int16_t(24000 + i));
    if (!h || !*h) return nullptr;
    int32_t size = GetHandleSize(h);
    unsigned char *copy = static_cast<unsigned char *>(MEMNew(size > 0 ? size : 1, PSTR("STR#")));
    if (copy) std::memcpy(copy, *h, size_t(size));
    // The resource can go at once, because the strings are served from the copy.
    ReleaseResource(h);
    if (!copy) return nullptr;
    // Lists 0..39 are kept as the program expects; later ones are kept too,
    // so the strings handed out stay valid for the run.
    if (gListCount == int32_t(sizeof gLists / sizeof gLists[0])) {
        // With all 64 slots taken, one spare holds the latest further list. Loading the next one
        // frees it, so a string from the spare is valid only until then.
        static ListCopy spare;
        if (spare.data) {
            void *p = spare.data;
            MEMFree(&p);
        }
        spare = ListCopy{i, copy, size};
        return &spare;
    }
    gLists[gListCount] = ListCopy{i, copy, size};
    return &gLists[gListCount++];
}

// Lists can be named by short number or by resource id: 1 and 24001 mean the same list. Items
// count from 1, and a lower k is taken as 1. Null means the list itself could not be had, an empty
// string that the item is missing, so callers must allow for both.
const unsigned char *dspStrListItem(int32_t n, int32_t k) {
    int32_t i = n >= 24000 ? n - 24000 : n;
    const ListCopy *l = loadList(i);
    if (!l || l->size < 2) return nullptr;
    // The count was turned to native order by the Resource Manager.
    int16_t count;
    std::memcpy(&count, l->data, 2);
    if (k < 1) k = 1;
    if (k > count) return kEmpty;  // no such item: an empty label, never a read past the list
    // The strings follow the 2-byte count, each with its length byte in front. If item 1 has 3
    // characters, item 2 starts at 2 + 3 + 1 = 6.
    int32_t at = 2;
    for (int32_t j = 1; j < k; j++) {
        if (at >= l->size) return kEmpty;
        at += l->data[at] + 1;
    }
    // The last character must lie inside the block too: at offset 2 in a list of 6 bytes, a length
    // of 3 ends at byte 5 and is fine, while 4 would run out of it.
    if (at >= l->size || at + l->data[at] >= l->size) return kEmpty;
    return l->data + at;
}

Boolean dspIsStrLeaf(const DspNode *node) { return dspIsClass(node, dspClasses.strleaf); }
Boolean dspIsStvLeaf(const DspNode *node) { return dspIsClass(node, dspClasses.stvleaf); }

// Has to run before the first leaf is made, since the constructors look up dspClasses. Each class
// has its own copy procedure, because a plain copy would go on pointing at the caller's data.
// NUMLEAF can use the plain dispose, as its copied value lies inside the node.
void dspTextRegisterClasses(void) {
    dspClasses.strleaf = dspNewClassCopy(PSTR("STRLEAF"), sizeof(DspStrLeaf), strLayout, strDraw, dspLeafClick,
                                         strDispose, strWriteText, strCopy);
    dspClasses.vstrleaf = dspNewClassCopy(PSTR("VSTRLEAF"), sizeof(DspStrLeaf), vstrLayout, vstrDraw, dspLeafClick,
                                          vstrDispose, dspTextIdentity, strCopy);
    dspClasses.stvleaf = dspNewClassCopy(PSTR("STVLEAF"), sizeof(DspStvLeaf), stvLayout, stvDraw, stvClick, stvDispose,
                                         stvWriteText, stvCopy);
    dspClasses.numleaf = dspNewClassCopy(PSTR("NUMLEAF"), sizeof(DspNumLeaf), numLayout, numDraw, dspLeafClick,
                                         dspDisposeNode, numWriteText, numCopy);
    dspClasses.numvleaf = dspNewClassCopy(PSTR("NUMVLEAF"), sizeof(DspNumvLeaf), numvLayout, numvDraw, numvClick,
                                          numvDispose, numvWriteText, numvCopy);
}
