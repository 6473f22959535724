// The spreadsheet grid: metrics from the text styles, cell geometry and hit
// codes, column widths, the visible ranges, the scroll bars (in units of
// several rows once a table has 32767 rows or more, so that 16-bit bar
// values suffice), update drawing limited to the update region, and
// printing.
#include <cstdint>
#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/marker.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/print.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/svdderived.h"
#include "table/svdview.h"

// Turns a view's scroll place, leftPixel and topRow, into the range of columns and rows in sight,
// which drawing, hit testing and invalidation then share. svdMeasure has to run first, because the
// row and header heights it sets are divisors and offsets in the geometry. After a change of size,
// widths or row count, svdLayoutVisible rebuilds the ranges and the bar limits. Scrolling by bar,
// key or cell ends in scrollTo, which moves the place, invalidates what changed and updates the
// window. Printing keeps its own column stops and page layout, and takes from the view only its
// table, columns and widths.
enum { svdBoxBand = 24, svdNarrowest = 38 };
// Line height of the small font, rounded up to even. Zero means not measured yet, so svdMeasure
// fills it once and later calls reuse it.
static int16_t gSmallLine;

static int16_t lineOf(FontInfo *fi) { return int16_t(fi->ascent + fi->descent + fi->leading); }

// Changes the current port and leaves it changed. Callers that measure on someone else's behalf
// save txFont, txSize and txFace and put them back.
void svdUseSmallFont(void) {
    TextFont(3);
    TextSize(9);
    TextFace(0);
}

static void useSmallFont(void) { svdUseSmallFont(); }

// Measures in whatever font the port has at that moment, so the caller must choose the style
// first.
static int16_t measureIndString(int16_t index) {
    Str255 s;
    pstrGetIndStringMax(s, sizeof s, 16018, index);
    return StringWidth(s);
}

// Bit 2 of parts renews the heading measures and bit 1 the text measures. The text part also
// resets rowHeaderWidth to its base value; svdFitCornerCounts widens it again at the next layout.
void svdMeasure(SvdView *v, const Rect *, int32_t parts) {
    FontInfo fi;
    if (!gSmallLine) {
        useSmallFont();
        GetFontInfo(&fi);
        // Adding 1 and clearing the low bit rounds up to even: a line of 11 becomes 12, and 12
        // stays 12.
        gSmallLine = int16_t((lineOf(&fi) + 1) & ~1);
    }
    if (parts & 2) {
        prefUseHeadingFont();
        GetFontInfo(&fi);
        v->headLineHeight = uint8_t(lineOf(&fi));
        v->headAscent = uint8_t(fi.ascent);
        int16_t h = int16_t(lineOf(&fi) + svdBoxBand);
        // The header holds the pop-up band of 24 with the name below it, but is at least three
        // small lines high. A heading line of 11 gives 35, which a small line of 12 raises to 36.
        v->headerHeight = h < 3 * gSmallLine ? int16_t(3 * gSmallLine) : h;
    }
    if (parts & 1) {
        prefUseHeadingFont();
        // String 49 is measured in the Headings font and string 50 in the Text font; the standard
        // column width is the wider of the two.
        int16_t w49 = measureIndString(49);
        prefUseTextFont();
        GetFontInfo(&fi);
        v->textLineHeight = uint8_t(lineOf(&fi));
        v->textAscent = uint8_t(fi.ascent);
        // Two pixels of air, with a floor of 16: a line of 12 gives 16, a line of 15 gives 17.
        v->rowHeight = int16_t(lineOf(&fi) + 2 < 16 ? 16 : lineOf(&fi) + 2);
        v->rowHeaderWidth = int16_t(3 * measureIndString(48) / 2);
        if (v->rowHeaderWidth < 24) v->rowHeaderWidth = 24;
        int16_t w50 = measureIndString(50);
        v->stdColWidth = w50 > w49 ? w50 : w49;
        // A measured width below the minimum is replaced by 64 rather than raised to 38, so
        // missing or very short strings still give a usable column and scroll unit.
        if (v->stdColWidth < svdNarrowest) v->stdColWidth = 64;
    }
    // New fonts move the corner pop-up and may leave its label no room.
    if (v->derivedMenu) svdPlaceCornerPopup(v);
}

// ---- widths ---------------------------------------------------------------------

int32_t svdCellTextWidth(SmdTable *t, SmdVar *col, int32_t row, int32_t sofar) {
    // Returns the larger of sofar and this cell's width, so callers can fold it over a run of
    // rows. It measures in the current font.
    Str255 s;
    smdCellText(t, col, row, s, 1);
    int32_t w = StringWidth(s);
    return w > sofar ? w : sofar;
}

// Measures the column's codes rather than its cells, so the cost follows the number of codes and
// not the number of rows. A column without codes gives 0.
static int32_t codedWidth(SmdTable *t, SmdVar *col) {
    int32_t w = 0, n = smdVarCodeCount(col);
    for (int32_t i = 0; i < n; ++i) {
        Str255 s;
        // A text entry is decoded as a Pascal string, which may be longer
        // than a double.
        if (smdVarType(col) == smdCharacter) {
            unsigned char buf[256];
            smdVarDecodeCode(t, col, i, buf);
            // Trailing blanks are left out of the length. The 256 bytes of buf hold a length byte
            // and the longest Pascal string.
            s[0] = uint8_t(pstrTrimRightLen(buf + 1, buf[0]));
            std::memcpy(s + 1, buf + 1, s[0]);
        } else {
            double x;
            smdVarDecodeCode(t, col, i, &x);
            s[0] = 0;
            pstrAppendDouble(s, x);
        }
        int32_t sw = StringWidth(s);
        if (sw > w) w = sw;
    }
    return w;
}

// A null rows means the whole column. Otherwise rows[0] is a count followed by that many row
// indexes or, when negative, marks a range. A row-state column has no text and gives -1, which
// lets the name win in svdColumnWidth.
int32_t svdValuesWidth(SmdTable *t, SmdVar *col, const int32_t *rows) {
    if (smdVarType(col) == smdRowState) return -1;
    prefUseTextFont();
    // The shortcut through the codes serves the whole column only. With a row list, the widest
    // code might not occur in those rows.
    if (!rows && smdVarIsCoded(col)) return codedWidth(t, col);
    int32_t w = 0;
    // A negative first entry is the range's end, exclusive, with its sign turned, and the second
    // entry is its start: {-20, 5} measures rows 5 to 19. The row count cuts a range that runs
    // past the table.
    if (rows && rows[0] < 0) {
        for (int32_t r = rows[1]; r < -rows[0] && r < smdGetRowCount(t); ++r) w = svdCellTextWidth(t, col, r, w);
    } else if (rows) {
        for (int32_t k = 0; k < rows[0]; ++k) w = svdCellTextWidth(t, col, rows[1 + k], w);
    } else {
        for (int32_t r = 0; r < smdGetRowCount(t); ++r) w = svdCellTextWidth(t, col, r, w);
    }
    return w;
}

// The name is measured first, in the Headings font, because svdValuesWidth switches the port to
// the Text font. The result has no inset added, unlike fittedWidth.
int32_t svdColumnWidth(SmdTable *t, SmdVar *col, const int32_t *rows) {
    prefUseHeadingFont();
    int32_t name = StringWidth(smdVarName(col));
    int32_t vals = svdValuesWidth(t, col, rows);
    return vals > name ? vals : name;
}

// The first match wins, so the order is the rule: a locked table hides the column's own state, and
// a source outranks a formula. 255 is reached only by a row-state column that none of the earlier
// tests caught.
uint8_t svdColumnLockState(SmdVar *col, bool tableLocked) {
    if (tableLocked) return 3;
    if (smdVarHasSource(col)) return 4;
    if (smdVarHasFormula(col)) return 2;
    if (smdVarIsLocked(col)) return 1;
    if (smdVarType(col) == smdRowState) return 255;
    return 0;
}

// What a column's name (nameW, in the Headings style) and its first and
// last ten cells (in the Text style) take, with the inset.
static int32_t fittedWidth(SmdTable *t, SmdVar *col, int32_t nameW) {
    int32_t rows = smdGetRowCount(t), vals = 0;
    if (smdVarType(col) == smdRowState) vals = 60;
    else if (smdVarIsCoded(col)) vals = codedWidth(t, col);
    else if (rows > 0) {
        prefUseTextFont();
        for (int32_t r = 0; r < rows && r < 10; ++r) vals = svdCellTextWidth(t, col, r, vals);
        // Starts at row 10 or later so that no cell is measured twice. With 15 rows it covers 10
        // to 14, with 100 rows 90 to 99, and with 10 or fewer it does nothing.
        for (int32_t r = rows - 10 > 10 ? rows - 10 : 10; r < rows; ++r) vals = svdCellTextWidth(t, col, r, vals);
    } else {
        vals = smdVarFieldWidth(col);
    }
    return (vals > nameW ? vals : nameW) + 10;
}

// The sign of hint picks the rule: negative asks for about -hint pixels and samples three cells,
// zero fits the content, and positive fits the content but no wider than hint. Returns null when
// no descriptor can be allocated. The left and right edges are not assigned here.
SvdVarDesc *svdNewColumnDesc(SvdView *v, SmdVar *col, int32_t hint) {
    SvdVarDesc *d = svdAllocColumnDesc();
    if (!d) return nullptr;
    SmdTable *t = v->table;
    d->column = col;
    prefUseHeadingFont();
    int32_t nameW = StringWidth(smdVarName(col));
    // These are drawTextIn's codes: 0 draws at the left and -1 at the right, so character columns
    // align left and the others right.
    d->just = smdVarType(col) == smdCharacter ? 0 : -1;
    d->lockState = svdColumnLockState(col, smdIsLocked(t));
    int32_t rows = smdGetRowCount(t), w;
    if (hint < 0) {
        w = -hint;
        int32_t sample = nameW;
        prefUseTextFont();
        if (rows > 0 && smdVarType(col) != smdRowState) {
            sample = svdCellTextWidth(t, col, 0, sample);
            sample = svdCellTextWidth(t, col, rows - 1, sample);
            // The third sample is a middle row, held inside the table: 9 rows give row 5, while a
            // single row gives 1, which is out of range and becomes row 0.
            sample = svdCellTextWidth(t, col, (rows + 1) / 2 < rows ? (rows + 1) / 2 : rows - 1, sample);
        }
        // The sample may stretch the requested width by at most 8 pixels. For hint -60, a sample
        // of 66 gives 66 and, with the inset, 76; a sample of 90 is ignored and the width is 70.
        if (sample > w && sample - w <= 8) w = sample;
        w += 10;
    } else {
        w = fittedWidth(t, col, nameW);
        if (hint > 0 && w > hint) w = hint;
    }
    if (w < svdNarrowest) w = svdNarrowest;
    // Keeps the width inside the 16-bit field it is stored in, with some margin for later offsets.
    if (w > 32000) w = 32000;
    d->width = int16_t(w);
    return d;
}

// Expects stdColWidth to hold the new value already, with the old one passed in. Nothing happens
// when the two are equal or the old one is unknown.
void svdRefitColumnWidths(SvdView *v, int32_t oldStdWidth) {
    if (oldStdWidth <= 0 || oldStdWidth == v->stdColWidth) return;
    Boolean larger = v->stdColWidth > oldStdWidth;
    for (int32_t i = 0; i <= v->lastShown; ++i) {
        SvdVarDesc *d = v->shown[i];
        // Scales by new over old, adding half the divisor to round: a width of 100 going from a
        // standard of 64 to 80 is 8032 / 64, so 125.
        int32_t w = (d->width * v->stdColWidth + oldStdWidth / 2) / oldStdWidth;
        if (larger) {
            // Scaling rounds and fonts do not grow evenly: the name and the
            // sampled cells must still fit.
            prefUseHeadingFont();
            // The previous column's fitting may have left the Text font in the port, which is why
            // the Headings font is chosen again inside the loop before the name is measured.
            int32_t need = fittedWidth(v->table, d->column, StringWidth(smdVarName(d->column)));
            if (w < need) w = need;
        }
        if (w < svdNarrowest) w = svdNarrowest;
        if (w > 32000) w = 32000;
        d->width = int16_t(w);
    }
    // Scrolling and the visible range read left and right, not width alone, so the edges must be
    // rebuilt once the widths have changed.
    svdRecomputeEdges(v);
}

// ---- geometry ---------------------------------------------------------------------

int32_t svdColLeftX(SvdView *v, int32_t i) { return v->shown[i]->left - v->leftPixel + v->rowHeaderWidth; }
// Not limited to the window: a row above firstRow gives a y inside or above the header. With
// firstRow 100, row height 16 and header 40, row 103 starts at 88.
int32_t svdRowTopY(SvdView *v, int32_t row) { return (row - v->firstRow) * v->rowHeight + v->headerHeight; }

// QuickDraw coordinates are 16 bits wide. Without the clamp a far-off edge would wrap and could
// land inside the window; stopping at 32000 leaves room for small insets afterwards.
static int16_t clamp16(int32_t x) { return int16_t(x < -32000 ? -32000 : x > 32000 ? 32000 : x); }

// A null d stands for the row header, and a negative row for the name cell, which takes only the
// lowest part of the header, below the pop-up boxes.
void svdCellRect(Rect *r, SvdView *v, SvdVarDesc *d, int32_t row) {
    int32_t l = 0, rt = v->rowHeaderWidth;
    if (d) {
        l = d->left - v->leftPixel + v->rowHeaderWidth;
        rt = l + d->width;
    }
    int32_t top, bottom;
    if (row < 0) {
        top = v->headerHeight - v->headLineHeight - 4;
        bottom = v->headerHeight;
    } else {
        top = svdRowTopY(v, row);
        bottom = top + v->rowHeight;
    }
    SetRect(r, clamp16(l), clamp16(top), clamp16(rt), clamp16(bottom));
}

void svdCellTextRect(SvdView *v, Rect *r, Boolean nameCell) {
    int32_t lh = nameCell ? v->headLineHeight : v->textLineHeight;
    // Centres one line of text vertically. A line taller than the cell would give a negative inset
    // and grow the rectangle, so it is held at 0.
    int32_t dv = (r->bottom - r->top - lh) / 2;
    InsetRect(r, 4, int16_t(dv > 0 ? dv : 0));
}

// Box 0, the modeling type, lies left of the column's middle and box 1, the role, right of it.
void svdPopupRect(Rect *r, SvdView *v, int32_t col, int32_t box) {
    SvdVarDesc *d = v->shown[col];
    int32_t L = svdColLeftX(v, col), half = d->width / 2, gap = half - 20;
    // The gap may go negative in a narrow column. At the minimum width of 38, half is 19 and the
    // gap -1, so the raw boxes span 0 to 20 and 18 to 38; the insets below leave 2 to 17 and 21 to
    // 36, which no longer touch.
    if (gap > 4) gap = 4;
    if (box == 0) SetRect(r, clamp16(L + half - 20 - gap), 0, clamp16(L + half - gap), svdBoxBand);
    else SetRect(r, clamp16(L + half + gap), 0, clamp16(L + half + gap + 20), svdBoxBand);
    InsetRect(r, 2, 4);
    if (box == 0) r->right = int16_t(r->right - 1);
    else r->left = int16_t(r->left + 1);
}

// Finds the column or edge from h, then the row from y, and looks at the exact region only if no
// edge or empty space was hit. Both outputs are written on every path, but with some codes they
// are not valid indexes.
int32_t svdHitTest(SvdView *v, Point *pt, int32_t *rowOut, int32_t *colOut) {
    int32_t h = pt->h, y = pt->v, R = v->rowHeaderWidth, code = 0, col = -1, row;
    if (h > R && h - R >= 4) {
        for (int32_t i = v->firstCol; i <= v->lastCol && i <= v->lastShown; ++i) {
            // The grab zone runs from 2 pixels left of a column's right edge to 1 pixel right of
            // it: an edge at 140 is hit from 138 to 141. Going left to right, the zone belongs to
            // the column on its left.
            int32_t e = svdColLeftX(v, i) + v->shown[i]->width - 2;
            if (e > h) {
                col = i;
                break;
            }
            if (h <= e + 3) {
                col = i;
                code = svdHitEdge;
                break;
            }
        }
        if (!code && col < 0) {
            code = svdHitRightOfColumns;
            // One past the last shown column, so it must not be used to index shown.
            col = v->lastShown + 1;
        }
    } else if ((h > R && h - R < 4) || (h <= R && R - h < 4)) {
        // Within 3 pixels on either side of the row header's right edge. The column stays -1,
        // which tells this edge apart from a column's.
        code = svdHitEdge;
    }
    // Rows count from the top visible one and may lie past the table; that case is sorted out
    // below. Above the data, -1 is the name cell and -2 the band of pop-up boxes.
    if (y >= v->headerHeight) row = v->firstRow + (y - v->headerHeight) / v->rowHeight;
    else row = y >= svdBoxBand ? -1 : -2;
    if (!code) {
        if (h <= R) {
            if (v->derivedMenu && PtInRect(*pt, &v->cornerPopup)) code = svdHitCornerPopup;
            else code = y < v->headerHeight ? svdHitCorner : svdHitRowHeader;
        } else if (row == -2) {
            Rect b;
            svdPopupRect(&b, v, col, 1);
            if (PtInRect(*pt, &b)) code = svdHitRoleBox;
            else {
                svdPopupRect(&b, v, col, 0);
                if (PtInRect(*pt, &b)) {
                    code = svdHitModelBox;
                    // The caller's point is moved to the box's top left corner for this hit only;
                    // the other codes leave it as it was.
                    pt->h = b.left;
                    pt->v = b.top;
                } else code = svdHitColHeader;
            }
        } else if (row >= smdGetRowCount(v->table)) {
            code = svdHitBelowRows;
        } else if (row >= 0) {
            code = svdHitCell;
        } else {
            // A name cell that is being edited or is already marked answers as a cell; otherwise
            // it counts as the column header.
            Boolean editing = v->editState && v->curRow == -1 && v->curCol == col;
            code = editing || v->shown[col]->marked ? svdHitCell : svdHitColHeader;
        }
    }
    *rowOut = row;
    *colOut = col;
    return code;
}

// ---- visible ranges and scrolling ------------------------------------------------

static void lastVisibleColumn(SvdView *v) {
    // Relies on firstCol being current, so firstVisibleColumn runs before it where leftPixel may
    // have changed. A column cut by the window's right edge still counts, and when the columns end
    // before that edge the last shown one is taken.
    v->pixelLimit = v->leftPixel + v->visibleWidth;
    v->lastCol = v->lastShown;
    for (int32_t i = v->firstCol; i <= v->lastShown; ++i)
        if (v->shown[i]->right >= v->pixelLimit) {
            v->lastCol = i;
            break;
        }
}

// Takes the first column whose right edge lies beyond leftPixel, so a partly hidden column counts.
// Falls back to 0 when there is none.
static void firstVisibleColumn(SvdView *v) {
    v->firstCol = 0;
    for (int32_t i = 0; i <= v->lastShown; ++i)
        if (v->shown[i]->right > v->leftPixel) {
            v->firstCol = i;
            break;
        }
}

// The top row that shows the last page: the last row and the empty row
// for a new one below it.
static int32_t maxTopRow(const SvdView *v) {
    // With 100 rows and 20 visible the result is 81: rows 81 to 99 and the empty row 100 fill the
    // page. A table shorter than the page gives 0.
    int32_t top = smdGetRowCount(v->table) + 1 - v->visibleRows;
    return top > 0 ? top : 0;
}

// Guards the divisions against a view whose rowsPerUnit svdSetScrollMax has not set yet.
static int32_t rowUnit(const SvdView *v) { return v->rowsPerUnit > 0 ? v->rowsPerUnit : 1; }

// The vertical bar's value for a top row: its unit, the last value for the
// last page.
static int32_t barOfTopRow(const SvdView *v, ControlHandle bar, int32_t top) {
    int32_t max = bar ? GetCtlMax(bar) : 0;
    // Plain division could fall short of the bar's end. With 100000 rows, 20 visible and 4 rows
    // per unit the last top row is 99981; divided by 4 that is 24995, but the bar's maximum is
    // 24996.
    if (top >= maxTopRow(v) && rowUnit(v) > 1) return max;
    int32_t u = top / rowUnit(v);
    return bar && u > max ? max : u;
}

// The counterpart of barOfTopRow: value 24996 at 4 rows per unit is 99984, pulled back to the last
// page's 99981. The product is taken in 64 bits and limited before it is narrowed.
static int32_t topRowOfBar(const SvdView *v, int32_t value) {
    int64_t top = int64_t(value) * rowUnit(v);
    int32_t last = maxTopRow(v);
    if (rowUnit(v) > 1 && top > last) top = last;
    return int32_t(top);
}

// rowLimit is exclusive and may pass the end of the table, while lastRow is inclusive and is -1
// for an empty table. Must run again whenever topRow, visibleRows or the row count changes.
static void rowsFromTop(SvdView *v) {
    v->firstRow = v->topRow;
    v->rowLimit = v->topRow + v->visibleRows;
    int32_t n = smdGetRowCount(v->table);
    v->lastRow = (n < v->rowLimit ? n : v->rowLimit) - 1;
}

// The corner's two counts, "3 Cols" and "21 Rows" ("1 Row" for one).
static void cornerTexts(SvdView *v, int32_t rowCount, StringPtr cols, StringPtr rows) {
    // Both buffers must hold 256 bytes, the limit passed on for each of them.
    int32_t colCount = smdGetColCount(v->table);
    pstrGetIndStringMax(cols, 256, 136, colCount == 1 ? 3 : 1);
    pstrReplaceParamLong(cols, PSTR("%"), colCount);
    pstrGetIndStringMax(rows, 256, 136, rowCount == 1 ? 4 : 2);
    pstrReplaceParamLong(rows, PSTR("%"), rowCount);
}

// The states whose marks a row header shows, over the whole table.
static uint16_t rowMarksOf(SmdTable *t) {
    return uint16_t((smdGetExcludedCount(t) > 0 ? rsExcluded : 0) | (smdGetHiddenCount(t) > 0 ? rsHidden : 0) |
                    (smdGetLabelledCount(t) > 0 ? rsLabelled : 0));
}

// The width a row header needs for the marks of these states (they stand at
// fixed places from its left, as drawRowStateCell puts them) and, right of
// them, the largest row number.
static int16_t rowNumberRoom(SvdView *v, int32_t rowCount, uint16_t marks) {
    // Later marks stand farther right, so the tests go from left to right and the last one set
    // decides. With a row height of 16, h is 12 and at is 4: labelled ends at 25, excluded at 40
    // and hidden at 60.
    int32_t h = v->rowHeight - 4, at = 2 + h / 5, marksEnd = 2 + h;
    if (marks & rsLabelled) marksEnd = at + 5 + 16;
    if (marks & rsExcluded) marksEnd = at + 20 + 16;
    if (marks & rsHidden) marksEnd = at + 40 + 16;
    Str255 last;
    last[0] = 0;
    pstrAppendLong(last, rowCount > 0 ? rowCount : 1);
    GrafPtr port;
    GetPort(&port);
    // Measuring needs the Text font, but the caller may be between choosing its own font and
    // drawing, so the port's font is put back below.
    int16_t font = port->txFont, size = port->txSize;
    Style face = port->txFace;
    prefUseTextFont();
    int32_t need = marksEnd + 2 + StringWidth(last) + 3;
    TextFont(font);
    TextSize(size);
    TextFace(face);
    return int16_t(need);
}

// The marks passed in are added to those the table already has, so room can be asked for before a
// state is counted. Returns 1 only when the header was widened, in which case the layout is redone
// and the whole content invalidated.
Boolean svdFitRowMarks(WinObject *o, SvdView *v, uint16_t marks) {
    int16_t need = rowNumberRoom(v, smdGetRowCount(v->table), uint16_t(marks | rowMarksOf(v->table)));
    if (need <= v->rowHeaderWidth || need > 400) return 0;
    v->rowHeaderWidth = need;
    if (v->derivedMenu) svdPlaceCornerPopup(v);
    svdLayoutVisible(o, v);
    InvalRect(winContentRect(o));
    return 1;
}

// Only ever widened, so the grid does not jump as rows come and go.
void svdFitCornerCounts(SvdView *v, int32_t rowCount) {
    Str255 cols, rows;
    cornerTexts(v, rowCount, cols, rows);
    GrafPtr port;
    GetPort(&port);
    int16_t font = port->txFont, size = port->txSize;
    Style face = port->txFace;
    useSmallFont();
    int16_t need = StringWidth(cols) > StringWidth(rows) ? StringWidth(cols) : StringWidth(rows);
    TextFont(font);
    TextSize(size);
    TextFace(face);
    // The 9 pixels match the room drawCorner takes off the header width before it measures the
    // counts. Change one and the other must follow, or the counts could be cut short.
    need = int16_t(need + 9);
    int16_t numbers = rowNumberRoom(v, rowCount, rowMarksOf(v->table));
    if (numbers > need) need = numbers;
    // Beyond 400 the header keeps its present width instead of being set to the limit, so the
    // columns are not crowded out.
    if (need <= v->rowHeaderWidth || need > 400) return;
    v->rowHeaderWidth = need;
    if (v->derivedMenu) svdPlaceCornerPopup(v);
}

// The order matters: the header's width comes first because visibleWidth is what it leaves over,
// then the ranges, then the bar limits computed from both. The scroll place itself is not moved
// here.
void svdLayoutVisible(WinObject *o, SvdView *v) {
    svdFitCornerCounts(v, smdGetRowCount(v->table));
    Rect *c = winContentRect(o);
    v->rowCount = smdGetRowCount(v->table);
    // Counts whole rows only; a row cut by the bottom edge is left out of the visible range.
    v->visibleRows = (c->bottom - v->headerHeight) / v->rowHeight;
    if (v->visibleRows < 0) v->visibleRows = 0;
    v->visibleWidth = c->right - v->rowHeaderWidth;
    if (v->visibleWidth < 1) v->visibleWidth = 1;
    rowsFromTop(v);
    firstVisibleColumn(v);
    lastVisibleColumn(v);
    svdSetScrollMax(o, 1, 0);
    svdSetScrollMax(o, 0, 0);
}

// Compares the row count stored by the last layout with the table's, so it is cheap when nothing
// changed. Returns 1 if it had to lay out again.
Boolean svdCatchUpRows(WinObject *o, SvdView *v, Boolean inval) {
    if (!o || !v || v->rowCount == smdGetRowCount(v->table)) return 0;
    svdLayoutVisible(o, v);
    // Forgets where the edit field was placed, as scrollTo does before it places the field anew.
    v->placedRow = v->placedCol = -1;
    // Inside an update the bar draws its new range only where the update
    // reaches; the bar is drawn whole at the next.
    if (inval) InvalRect(&o->window->portRect);
    else if (ControlHandle bar = winVScrollBar(o)) InvalRect(&(*bar)->contrlRect);
    return 1;
}

// A nonzero bar means the vertical one and 0 the horizontal one. Besides the control's maximum it
// sets rowsPerUnit, vUnit and hUnit, which turn bar values into rows and pixels, so it must run
// after visibleRows, visibleWidth and the column edges are settled.
void svdSetScrollMax(WinObject *o, int32_t bar, Boolean inval) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    int32_t units, visible;
    ControlHandle c;
    if (bar) {
        c = winVScrollBar(o);
        int32_t total = smdGetRowCount(v->table);
        v->vUnit = v->rowHeight;
        if (total >= 32767) {
            // Units of several rows cannot hold a page of fewer rows: the
            // bar's last value stands for the last page, whatever the
            // rounding, and the top row itself stays exact (topRowOfBar).
            v->rowsPerUnit = (total + 32766) / 32767;
            // Rounded up so that the last value reaches the last page. The page is already taken
            // off by maxTopRow, which is why visible is 0 here.
            units = (maxTopRow(v) + v->rowsPerUnit - 1) / v->rowsPerUnit;
            v->vUnit = v->rowHeight * v->rowsPerUnit;
            visible = 0;
        } else {
            v->rowsPerUnit = 1;
            // The extra row is the empty one below the data. With 100 rows and 20 visible the
            // maximum is 81, the same as maxTopRow.
            units = total + 1;
            visible = v->visibleRows;
        }
    } else {
        c = winHScrollBar(o);
        // One step is a standard column, but no more than the visible width, so a step cannot jump
        // over columns unseen.
        int32_t unit = v->stdColWidth < v->visibleWidth ? v->stdColWidth : v->visibleWidth;
        if (unit < 1) unit = 1;
        int32_t right = v->lastShown >= 0 ? v->shown[v->lastShown]->right : 0;
        units = (right + unit - 1) / unit;
        if (units >= 32767) {
            // Too many units for a 16-bit bar are merged f at a time, and the unit grows by the
            // same factor so that value times hUnit still gives pixels.
            int32_t f = (units + 32766) / 32767;
            units = (units + f - 1) / f;
            unit *= f;
        } else {
            // One unit beyond the content. Columns ending at 1000 with a unit of 64 and 300 pixels
            // visible give 17 units less 4, a maximum of 13.
            units += 1;
        }
        v->hUnit = unit;
        visible = v->visibleWidth / unit;
    }
    int32_t max = units - visible;
    if (max < 0) max = 0;
    if (max > 32767) max = 32767;
    if (c) {
        SetCtlMin(c, 0);
        SetCtlMax(c, int16_t(max));
    }
    if (inval) {
        Rect r;
        // The corner shows the column count in its upper half and the row count in its lower half,
        // so only the half that belongs to this bar is redrawn.
        int16_t mid = int16_t(v->headerHeight / 2);
        if (bar) SetRect(&r, 0, mid, v->rowHeaderWidth, v->headerHeight);
        else SetRect(&r, 0, 0, v->rowHeaderWidth, mid);
        InvalRect(&r);
    }
}

static int32_t scrollTo(WinObject *o, SvdView *v, int32_t top, int32_t hv);

// Compares the bars with the values the present place would show, and returns 0 if neither moved.
int32_t svdScrollToBars(WinObject *o) {
    SvdView *v = svdViewOf(o);
    if (!v) return 0;
    ControlHandle vb = winVScrollBar(o), hb = winHScrollBar(o);
    int32_t vv = vb ? GetCtlValue(vb) : 0, hv = hb ? GetCtlValue(hb) : 0;
    int32_t oldV = barOfTopRow(v, vb, v->topRow);
    int32_t oldH = v->hUnit > 0 ? v->leftPixel / v->hUnit : 0;
    if (vv == oldV && hv == oldH) return 0;
    // The vertical place is taken from the bar only if that bar moved. At 4 rows per unit, top row
    // 10 shows as value 2; converting it back during a horizontal scroll would jump to row 8.
    return scrollTo(o, v, vv != oldV ? topRowOfBar(v, vv) : v->topRow, hv);
}

// Scrolls to a top row (exact, whatever the bar's units) and a horizontal
// value; the bars show the new place.
static int32_t scrollTo(WinObject *o, SvdView *v, int32_t top, int32_t hv) {
    ControlHandle vb = winVScrollBar(o);
    int32_t last = maxTopRow(v);
    if (top > last) top = last;
    if (top < 0) top = 0;
    int32_t oldH = v->hUnit > 0 ? v->leftPixel / v->hUnit : 0;
    // Even without a move the vertical bar is set again, since it may have been asked for a value
    // that the limits turned down.
    if (top == v->topRow && hv == oldH) {
        if (vb) SetCtlValue(vb, int16_t(barOfTopRow(v, vb, top)));
        return 0;
    }
    // The edit field is taken down before the origin changes and placed again after it. The saved
    // state is written back in between, so an edit under way survives the scroll.
    uint8_t state = v->editState;
    svdDeactivateField(v);
    v->placedRow = v->placedCol = -1;
    Rect *c = winContentRect(o);
    if (top != v->topRow) {
        v->topRow = top;
        rowsFromTop(v);
        if (vb) SetCtlValue(vb, int16_t(barOfTopRow(v, vb, top)));
        // Rect fields go top, left, bottom, right. Starting 1 pixel below the header line leaves
        // the column headers alone; the horizontal case spares the row headers in the same way.
        Rect r = {int16_t(v->headerHeight + 1), 0, c->bottom, c->right};
        InvalRect(&r);
    }
    if (hv != oldH) {
        // The horizontal bar is not set here, only read from hv, so callers must have given it the
        // same value already.
        v->leftPixel = hv * v->hUnit;
        firstVisibleColumn(v);
        lastVisibleColumn(v);
        Rect r = {0, int16_t(v->rowHeaderWidth + 1), c->bottom, c->right};
        InvalRect(&r);
    }
    v->editState = state;
    svdPlaceEditField(v);
    // Redraws at once instead of waiting for the next update event, so the grid follows while a
    // bar is held down.
    winUpdateObject(o);
    return 1;
}

// A negative row or column leaves that direction alone. Scrolls only as far as is needed to bring
// the cell in.
void svdShowCell(WinObject *o, int32_t row, int32_t col) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    ControlHandle hb = winHScrollBar(o);
    int32_t hv = hb ? GetCtlValue(hb) : 0, nh = hv;
    if (col >= 0 && col <= v->lastShown && v->hUnit > 0) {
        SvdVarDesc *d = v->shown[col];
        if (d->left < v->leftPixel) {
            // Rounds down, so the column's left edge ends up at or right of the window's left
            // edge.
            nh = d->left / v->hUnit;
            if (nh == hv && nh > 0) nh--;
        } else if (d->right > v->pixelLimit) {
            // Rounds up so that the right edge fits: a column ending at 700 with 300 pixels
            // visible and a unit of 64 gives 7, and 448 + 300 reaches past 700.
            nh = (d->right - v->visibleWidth + v->hUnit - 1) / v->hUnit;
            if (nh == hv) nh++;
            // A column wider than the window cannot be shown whole, so its left edge is preferred.
            if (d->width > v->visibleWidth) nh = d->left / v->hUnit;
        }
    }
    int32_t top = v->topRow;
    if (row >= 0) {
        // A row above the page becomes the top row and a row below it the bottom one: for row 50
        // with 20 visible the top is 31.
        if (row < v->topRow) top = row;
        else if (row >= v->rowLimit) top = row + 1 - v->visibleRows;
    }
    if (nh == hv && top == v->topRow) {
        if (row == v->curRow && col == v->curCol) svdPlaceEditField(v);
        return;
    }
    if (hb) SetCtlValue(hb, int16_t(nh));
    scrollTo(o, v, top, nh);
}

// Rows are counted exactly and horizontal steps in bar units. Too large a step stops at the end,
// so callers need not limit it.
int32_t svdScrollBy(WinObject *o, int32_t rows, int32_t hUnits) {
    SvdView *v = svdViewOf(o);
    if (!v) return 0;
    ControlHandle hb = winHScrollBar(o);
    int32_t hv = hb ? GetCtlValue(hb) : 0;
    if (hb && hUnits) {
        int32_t nh = hv + hUnits, max = GetCtlMax(hb);
        hv = nh < 0 ? 0 : nh > max ? max : nh;
        SetCtlValue(hb, int16_t(hv));
    }
    // Added in 64 bits because a large step on a large table could overflow. The result is brought
    // into range here, and scrollTo then limits it to the last page.
    int64_t top = int64_t(v->topRow) + rows;
    return scrollTo(o, v, top < 0 ? 0 : top > INT32_MAX ? INT32_MAX : int32_t(top), hv);
}

// Shift turns the key to the horizontal bar. Key 1 goes to the start, 4 to the end, and 11 and 12
// go one page back and forward. Returns 0 for other keys or without a bar.
int32_t svdScrollKey(WinObject *o, SvdView *v, int16_t modifiers, int16_t key) {
    Boolean horiz = (modifiers & shiftKey) != 0;
    ControlHandle c = horiz ? winHScrollBar(o) : winVScrollBar(o);
    if (!c) return 0;
    if (!horiz) {
        // In rows: a page of rows, whatever the bar's units hold.
        int32_t page = v->visibleRows > 1 ? v->visibleRows : 1;
        switch (key) {
            case 1: svdScrollBy(o, -v->topRow, 0); break;
            case 4: svdScrollBy(o, maxTopRow(v) - v->topRow, 0); break;
            case 11: svdScrollBy(o, -page, 0); break;
            case 12: svdScrollBy(o, page, 0); break;
            default: return 0;
        }
        svdSetScrollMax(o, 1, 0);
        return 1;
    }
    int32_t page = v->visibleWidth / (v->hUnit > 0 ? v->hUnit : 1);
    if (page < 1) page = 1;
    int32_t val = GetCtlValue(c);
    switch (key) {
        case 1: val = 0; break;
        case 4: val = GetCtlMax(c); break;
        case 11: val -= page; break;
        case 12: val += page; break;
        default: return 0;
    }
    if (val < 0) val = 0;
    if (val > GetCtlMax(c)) val = GetCtlMax(c);
    // The horizontal way sets the bar first and lets svdScrollToBars find the difference; the
    // vertical way goes by rows and needs no such detour.
    SetCtlValue(c, int16_t(val));
    svdSetScrollMax(o, !horiz, 0);
    svdScrollToBars(o);
    return 1;
}

static int32_t gScrollStep;
// TrackControl hands its action procedure only the control and the part, so the object and the
// step travel through these two globals. The object is null except while a bar is being tracked.
static WinObject *gScrollObject;

// Called again and again while the button is down. Part 0 means the pointer has left the pressed
// part, and scrolling pauses.
static void svdScrollAction(ControlHandle c, int16_t part) {
    if (!part || !gScrollObject) return;
    // The vertical bar moves by rows, not by bar values; otherwise one press of an arrow in a very
    // long table would skip several rows.
    if (c == winVScrollBar(gScrollObject)) {
        svdScrollBy(gScrollObject, gScrollStep, 0);
        return;
    }
    int32_t val = GetCtlValue(c) + gScrollStep;
    if (val < 0) val = 0;
    if (val > GetCtlMax(c)) val = GetCtlMax(c);
    SetCtlValue(c, int16_t(val));
    svdScrollToBars(gScrollObject);
}

void svdScrollBarClick(WinObject *o, ControlHandle bar, int16_t part, Point pt) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    // The thumb is dragged without an action procedure: the grid moves once, on release, to the
    // value the thumb was left at.
    if (part == 129) {
        TrackControl(bar, pt, nullptr);
        svdScrollToBars(o);
        return;
    }
    if (part < 20 || part > 23) return;
    Boolean vertical = bar == winVScrollBar(o);
    int32_t page = vertical ? v->visibleRows : v->visibleWidth / (v->hUnit > 0 ? v->hUnit : 1);
    if (page < 1) page = 1;
    // Parts 20 and 21 are the arrows and 22 and 23 the page areas; the even one of each pair goes
    // backward.
    int32_t step = part <= 21 ? 1 : page;
    if (part == 20 || part == 22) step = -step;
    gScrollStep = step;
    gScrollObject = o;
    TrackControl(bar, pt, svdScrollAction);
    gScrollObject = nullptr;
}

// Brings a column into view after a change to the columns. An index past the end is taken as the
// last column, and with no columns shown nothing happens.
void svdScrollToColumn(WinObject *o, SvdView *v, int32_t index, Boolean inval) {
    if (index > v->lastShown) index = v->lastShown;
    if (index < 0) return;
    // The last visible column and the bar's limit may be out of date after a change of columns,
    // and the test below depends on them.
    lastVisibleColumn(v);
    svdSetScrollMax(o, 0, 0);
    if (index < v->firstCol || index > v->lastCol) svdShowCell(o, -1, index);
    if (inval) {
        Rect *c = winContentRect(o);
        Rect r = {0, int16_t(svdColLeftX(v, index) > v->rowHeaderWidth ? svdColLeftX(v, index) : v->rowHeaderWidth),
                  c->bottom, c->right};
        InvalRect(&r);
    }
    // Runs whether or not anything scrolled, so calling this just to look at a column also marks
    // the table as changed.
    smdSetModified(v->table, 1);
}

// ---- invalidation helpers --------------------------------------------------------

void svdInvalCell(SvdView *v, int32_t row, int32_t col) {
    SvdVarDesc *d = svdColumnAt(v, col);
    if (!d) return;
    Rect r;
    svdCellRect(&r, v, d, row);
    InvalRect(&r);
}

void svdInvalColumn(SvdView *v, int32_t index) {
    SvdVarDesc *d = svdColumnAt(v, index);
    if (!d || !v->object) return;
    Rect *c = winContentRect(v->object);
    int32_t l = svdColLeftX(v, index);
    // Covers the full height, header included, and 1 pixel more on the right, where the column's
    // grid line is drawn.
    Rect r = {0, clamp16(l), c->bottom, clamp16(l + d->width + 1)};
    InvalRect(&r);
}

void svdInvalRowsFrom(SvdView *v, int32_t row) {
    if (!v->object) return;
    Rect *c = winContentRect(v->object);
    // A row scrolled off the top would give a y inside the header, so everything from the first
    // visible row down is invalidated instead.
    int32_t top = row < v->firstRow ? v->headerHeight : svdRowTopY(v, row);
    Rect r = {clamp16(top), 0, c->bottom, c->right};
    InvalRect(&r);
}

// ---- drawing ----------------------------------------------------------------------

static void drawTextIn(const Rect *tr, ConstStr255Param text, int32_t just, int32_t ascent) {
    // Justification is negative for right, 1 for centred and anything else for left. The text is
    // copied because fitting shortens it in place. The caller must have chosen the font that
    // ascent belongs to.
    unsigned char buf[256];
    std::memcpy(buf, text, size_t(text[0]) + 1);
    int16_t len = buf[0];
    pstrFitWidth(buf + 1, &len, int16_t(tr->right - tr->left - 1));
    buf[0] = uint8_t(len);
    int16_t w = StringWidth(buf), x;
    if (just < 0) x = int16_t(tr->right - w);
    else if (just == 1) x = int16_t((tr->left + tr->right - w) / 2);
    else x = int16_t(tr->left + 1);
    // The grid's lines leave a grey ink behind them; text is drawn in the ink.
    clrSetForeDefault();
    MoveT(x, int16_t(tr->top + ascent));
    DrawString(buf);
}

// A null d draws the row number, a negative row the column's name, and the rest a cell. Plain
// cells do not erase their background and rely on the grid having done so; names and row-state
// cells erase their own.
static void svdDrawCell(SvdView *v, SvdVarDesc *d, int32_t row, const Rect *cell) {
    Rect tr = *cell;
    Str255 s;
    if (!d) {
        // Rows are counted from 0 inside and shown from 1.
        s[0] = 0;
        pstrAppendLong(s, row + 1);
        prefUseTextFont();
        svdCellTextRect(v, &tr, 0);
        drawTextIn(&tr, s, -1, v->textAscent);
        return;
    }
    if (row < 0) {
        prefUseHeadingFont();
        svdCellTextRect(v, &tr, 1);
        Rect er = *cell;
        // Keeps the vertical grid lines on both sides out of the erased area.
        InsetRect(&er, 1, 0);
        EraseRect(&er);
        drawTextIn(&tr, smdVarName(d->column), 1, v->headAscent);
        return;
    }
    if (smdVarType(d->column) == smdRowState) {
        Rect er = *cell;
        InsetRect(&er, 1, 1);
        EraseRect(&er);
        uint16_t *rs = (uint16_t *)smdVarCellPtr(v->table, d->column, row);
        drawRowStateCell(&er, rs ? *rs : 0, 1, 0);
        return;
    }
    smdCellText(v->table, d->column, row, s, 1);
    prefUseTextFont();
    svdCellTextRect(v, &tr, 0);
    drawTextIn(&tr, s, d->just, v->textAscent);
}

// Erases and redraws everything it covers, bottom line included, so one row header can be
// refreshed alone. The state marks go on after the number.
void svdDrawRowHeaderCell(SvdView *v, int32_t row, uint16_t word, const Rect *r) {
    Rect er = *r;
    er.right = int16_t(er.right - 1);
    EraseRect(&er);
    clrSetFore(32);
    MoveT(r->left, r->bottom);
    LineT(r->right, r->bottom);
    clrSetFore(1);
    svdDrawCell(v, nullptr, row, r);
    Rect mark = *r;
    mark.right = int16_t(mark.left + r->bottom - r->top);
    InsetRect(&mark, 2, 2);
    drawRowStateCell(&mark, word, 0, 0);
}

// The inner lines are drawn first so that the darker header and bottom lines lie on top where they
// cross. With no columns shown the column loop does not run, and the rest still draws.
static void drawGridLines(SvdView *v, const Rect *c) {
    clrSetFore(32);
    for (int32_t y = v->headerHeight + v->rowHeight; y < c->bottom; y += v->rowHeight) {
        MoveT(0, int16_t(y));
        LineT(c->right, int16_t(y));
    }
    for (int32_t i = v->firstCol; i <= v->lastCol && i <= v->lastShown; ++i) {
        int32_t x = svdColLeftX(v, i) + v->shown[i]->width;
        if (x > c->right) break;
        MoveT(clamp16(x), 0);
        LineT(clamp16(x), c->bottom);
    }
    clrSetFore(1);
    MoveT(v->rowHeaderWidth, 0);
    LineT(v->rowHeaderWidth, c->bottom);
    MoveT(0, v->headerHeight);
    LineT(c->right, v->headerHeight);
    MoveT(0, int16_t(c->bottom - 1));
    LineT(c->right, int16_t(c->bottom - 1));
}

static void drawCorner(SvdView *v) {
    Str255 cols, rows;
    cornerTexts(v, smdGetRowCount(v->table), cols, rows);
    prefUseTextFont();
    FontInfo fi;
    GetFontInfo(&fi);
    // The counts are drawn inset by 4 at each side: the small font takes
    // over as soon as either is wider than that room, not the whole width.
    int16_t room = int16_t(v->rowHeaderWidth - 9);
    if (lineOf(&fi) > v->headerHeight / 2 || StringWidth(cols) > room || StringWidth(rows) > room) {
        useSmallFont();
        GetFontInfo(&fi);
    }
    // The column count sits at the top right and the row count at the bottom left, one on each
    // side of the diagonal drawn below.
    Rect top = {1, 4, int16_t(1 + lineOf(&fi)), int16_t(v->rowHeaderWidth - 4)};
    drawTextIn(&top, cols, -1, fi.ascent);
    Rect bottom = {int16_t(v->headerHeight - 1 - lineOf(&fi)), 4, int16_t(v->headerHeight - 1),
                   int16_t(v->rowHeaderWidth - 4)};
    drawTextIn(&bottom, rows, 0, fi.ascent);
    clrSetFore(32);
    MoveT(0, 0);
    LineT(v->rowHeaderWidth, v->headerHeight);
    clrSetFore(1);
    svdDrawCornerPopup(v);
}

// The item text of a header menu for a box: the modeling type or the role.
static void boxText(SvdVarDesc *d, int32_t box, StringPtr s) {
    // These letters are fallbacks. The menu's own item text comes first, and the letter is used
    // when the menu or the item text is missing; a value out of range shows a question mark.
    static const char *models[] = {"C", "O", "N", "R"};
    static const char *roles[] = {"-", "X", "Y", "W", "F", "L", "R"};
    int32_t m = smdVarModelType(d->column), r = smdVarRole(d->column);
    const char *t = box == 0 ? (m >= 0 && m < 4 ? models[m] : "?") : (r >= 0 && r < 7 ? roles[r] : "?");
    int16_t id = box == 0 ? 24071 : 24070;
    // Menu items count from 1, while the types and roles count from 0.
    int32_t item = box == 0 ? m + 1 : r + 1;
    if (smdVarType(d->column) == smdRowState) {
        id = box == 0 ? 22296 : 18615;
        item = 1;
    }
    MenuHandle mh = GetMenuHandle(id);
    s[0] = 0;
    if (mh) {
        Str255 it;
        GetMenuItemText(mh, int16_t(item), it);
        if (it[0]) {
            s[0] = 1;
            s[1] = it[1];
            return;
        }
    }
    pstrCopy((const unsigned char *)"\x01?", s);
    s[1] = uint8_t(t[0]);
}

static void drawHeaderPopup(SvdView *v, int32_t col, int32_t box) {
    Rect b;
    svdPopupRect(&b, v, col, box);
    Str255 s;
    boxText(v->shown[col], box, s);
    svdDrawPopupBox(b, s);
}

// Takes the rectangle by value because it is shrunk for the frame; the pixel freed on the right
// and bottom carries the shadow line. Leaves the small font in the port.
void svdDrawPopupBox(Rect b, ConstStr255Param s) {
    EraseRect(&b);
    useSmallFont();
    FontInfo fi;
    GetFontInfo(&fi);
    MoveT(int16_t((b.left + b.right - StringWidth(s)) / 2), int16_t(b.bottom - fi.descent - 2));
    DrawString(s);
    InsetRect(&b, 1, 1);
    FrameRect(&b);
    clrSetFore(32);
    MoveT(int16_t(b.left + 2), b.bottom);
    LineT(b.right, b.bottom);
    LineT(b.right, int16_t(b.top + 2));
    clrSetFore(1);
}

// Cuts the two pop-up boxes out of the region so that they stay readable. Inverting is its own
// undo, so a second call removes the mark.
static void invertHeader(SvdView *v, int32_t col) {
    Rect h;
    svdCellRect(&h, v, v->shown[col], -1);
    h.top = 0;
    h.left = int16_t(h.left + 1);
    RgnHandle rgn = NewRgn(), box = NewRgn();
    RectRgn(rgn, &h);
    for (int32_t k = 0; k < 2; ++k) {
        Rect b;
        svdPopupRect(&b, v, col, k);
        RectRgn(box, &b);
        DiffRgn(rgn, box, rgn);
    }
    InvertRgn(rgn);
    DisposeRgn(box);
    DisposeRgn(rgn);
}

// Toggles what is on screen, so it must be called exactly once per change of the column's mark.
void svdDrawColumnMark(SvdView *v, int32_t col) { invertHeader(v, col); }

void svdDrawGrid(WinObject *o) {
    SvdView *v = svdViewOf(o);
    WindowPtr w = o->window;
    Rect c = *winContentRect(o);
    // During an update the window's visible region is cut down to the part that needs drawing, so
    // its bounds limit the rows and columns drawn below.
    RgnHandle vis = w->visRgn;
    Rect upd = vis ? (*vis)->rgnBBox : c;
    Rect area;
    if (!SectRect(&upd, &c, &area)) return;
    clrRestoreBack();
    EraseRect(&area);
    ClipRect(&c);
    PenNormal();
    drawGridLines(v, &c);
    if (v->lastShown < 0) {
        drawClipWideOpen();
        return;
    }
    Rect corner = {0, 0, v->headerHeight, v->rowHeaderWidth}, tmp;
    if (SectRect(&corner, &area, &tmp)) drawCorner(v);
    int32_t n = smdGetRowCount(v->table);
    Rect rowHead = {v->headerHeight, 0, c.bottom, v->rowHeaderWidth};
    Rect colHead = {0, v->rowHeaderWidth, v->headerHeight, c.right};
    Rect data = {v->headerHeight, v->rowHeaderWidth, c.bottom, c.right};
    Boolean a1 = n > 0 && SectRect(&rowHead, &area, &tmp), a2 = SectRect(&colHead, &area, &tmp),
            a4 = n > 0 && SectRect(&data, &area, &tmp);
    int32_t top = area.top > v->headerHeight ? area.top : v->headerHeight;
    int32_t bottom = area.bottom < c.bottom ? area.bottom : c.bottom;
    int32_t r0 = v->firstRow + (top - v->headerHeight) / v->rowHeight;
    // One past the last row touched. The -1 keeps out a row that would only begin at the edge:
    // header 40, height 16 and bottom 72 give 2, so rows 0 and 1 from the top.
    int32_t r1 = v->firstRow + (bottom - 1 - v->headerHeight) / v->rowHeight + 1;
    if (r1 > n) r1 = n;
    // Holds drawing to the whole rows of the page; a strip at the bottom too low for a full row
    // stays blank.
    if (r1 > v->lastRow + 1) r1 = v->lastRow + 1;
    uint16_t *states = smdGetRowStates(v->table);
    if (a1)
        for (int32_t r = r0; r < r1; ++r) {
            Rect cell;
            svdCellRect(&cell, v, nullptr, r);
            svdDrawRowHeaderCell(v, r, states ? states[r] : 0, &cell);
        }
    int32_t c0 = v->firstCol, c1 = v->lastCol;
    for (int32_t i = v->firstCol; i <= v->lastCol; ++i)
        if (svdColLeftX(v, i) + v->shown[i]->width >= area.left) {
            c0 = i;
            break;
        }
    for (int32_t i = c0; i <= v->lastCol; ++i)
        if (svdColLeftX(v, i) + v->shown[i]->width >= area.right) {
            c1 = i;
            break;
        }
    // Begins 1 pixel right of the row header's line, so a column scrolled partly out on the left
    // cannot draw over the corner.
    Rect clipData = {0, int16_t(v->rowHeaderWidth + 1), c.bottom, int16_t(c.right)};
    if (a2)
        for (int32_t i = c0; i <= c1; ++i) {
            ClipRect(&clipData);
            drawHeaderPopup(v, i, 0);
            drawHeaderPopup(v, i, 1);
            Rect cell;
            svdCellRect(&cell, v, v->shown[i], -1);
            Boolean editing = v->editState >= 2 && v->curRow == -1 && v->curCol == i;
            // The name under an open edit field is not drawn, so the field's own text is not
            // painted over. Data cells follow the same rule.
            if (!editing) svdDrawCell(v, v->shown[i], -1, &cell);
            // Comes after the name and boxes are drawn, since it inverts what is already there.
            if (v->shown[i]->marked) invertHeader(v, i);
        }
    if (a4)
        for (int32_t i = c0; i <= c1; ++i) {
            Rect cl;
            svdCellRect(&cl, v, v->shown[i], 0);
            cl.top = v->headerHeight;
            cl.bottom = c.bottom;
            // Each column is clipped to its own width, without the row header, so its cells cannot
            // spill into a neighbour.
            if (cl.left <= v->rowHeaderWidth) cl.left = int16_t(v->rowHeaderWidth + 1);
            if (cl.right > c.right) cl.right = c.right;
            ClipRect(&cl);
            for (int32_t r = r0; r < r1; ++r) {
                if (v->editState >= 2 && v->curRow == r && v->curCol == i) continue;
                Rect cell;
                svdCellRect(&cell, v, v->shown[i], r);
                svdDrawCell(v, v->shown[i], r, &cell);
            }
        }
    ClipRect(&c);
    // The lines are drawn a second time because erasing and drawing cells may have damaged them.
    drawGridLines(v, &c);
    drawClipWideOpen();
}

static void selectionCountText(SvdView *v, int32_t rows, int32_t cols, StringPtr s) {
    // Picks one of four strings from 17 up by adding 1 for a single row and 2 for a single column:
    // 1 row and 3 columns use 18, and 1 of both uses 20.
    pstrGetIndStringMax(s, 256, 136, int16_t(17 + (rows == 1 ? 1 : 0) + (cols == 1 ? 2 : 0)));
    pstrReplaceParamLong(s, PSTR("%0"), rows);
    pstrReplaceParamLong(s, PSTR("%1"), cols);
    (void)v;
}

// The count's box is at least the row header wide, and wide enough for the
// whole text at the table's own counts, so that it never reads "N rows,".
int16_t svdSelectionBoxWidth(SvdView *v) {
    GrafPtr port;
    GetPort(&port);
    int16_t font = port->txFont, size = port->txSize;
    Style face = port->txFace;
    useSmallFont();
    int32_t rows = smdGetRowCount(v->table), cols = smdGetColCount(v->table);
    Str255 s;
    // Small tables are measured as if they had 100 rows and 10 columns, so the box need not change
    // width with the first few added.
    selectionCountText(v, rows > 100 ? rows : 100, cols > 10 ? cols : 10, s);
    int32_t w = StringWidth(s) + 6;
    TextFont(font);
    TextSize(size);
    TextFace(face);
    return int16_t(w > v->rowHeaderWidth ? (w > 400 ? 400 : w) : v->rowHeaderWidth);
}

// The object must be a Scwind, since boxWidth is read through that type. The strip below the
// content is invalidated over the wider of the box and the row header.
void svdInvalSelectionCount(SvdView *v) {
    if (!v || !v->object) return;
    Rect *c = winContentRect(v->object);
    int16_t w = int16_t(((Scwind *)v->object)->boxWidth);
    Rect r = {c->bottom, 0, v->object->window->portRect.bottom, w > v->rowHeaderWidth ? w : v->rowHeaderWidth};
    InvalRect(&r);
}

// The last parameter carries the view as an integer and is cast back, so whoever registers this
// must pass an SvdView pointer that stays valid.
void svdDrawSelectionCount(WindowPtr w, intptr_t ref) {
    SvdView *v = (SvdView *)ref;
    if (!v || !v->object) return;
    Rect *c = winContentRect(v->object);
    Rect r = {c->bottom, 0, w->portRect.bottom, int16_t(((Scwind *)v->object)->boxWidth)};
    InsetRect(&r, 1, 1);
    EraseRect(&r);
    Str255 s;
    selectionCountText(v, smdGetSelCount(v->table), v->markedCount > 0 ? v->markedCount : 0, s);
    useSmallFont();
    FontInfo fi;
    GetFontInfo(&fi);
    clrSetForeDefault();
    // A narrow row header leaves no room for the whole count: cut it at the strip.
    RgnHandle save = NewRgn();
    GetClip(save);
    ClipRect(&r);
    MoveT(int16_t(r.left + 2), int16_t((r.top + r.bottom + fi.ascent - fi.descent) / 2));
    DrawString(s);
    SetClip(save);
    DisposeRgn(save);
}

// ---- printing ------------------------------------------------------------------------

static int16_t styleLine(void) {
    // Line height in the current font plus 2, so the result depends on which style the caller has
    // just chosen.
    FontInfo fi;
    GetFontInfo(&fi);
    return int16_t(lineOf(&fi) + 2);
}

// One page: the title, the heading row and the rows [first, end) of the
// printed columns [c0, c1).
static void printPage(SvdView *v, const Rect *page, const int32_t *rows, int32_t first, int32_t end, SmdVar **cols,
                      const int16_t *stops, int32_t c0, int32_t c1, int16_t rowNumW, int16_t line, int16_t gridTop,
                      int32_t pageNo) {
    // stops[k] is the right edge of column k on this page; its left edge is the previous stop, or
    // rowNumW for the page's first column. c1 must be greater than c0.
    ClipRect(page);
    prefUseTitleFont();
    Str255 title;
    pstrCopy(smdGetNameC(v->table), title);
    // Centred over the printed columns, not over the paper.
    MoveT(int16_t((stops[c1 - 1] - StringWidth(title)) / 2), line);
    DrawString(title);
    prefUseHeadingFont();
    int16_t y = int16_t(gridTop + styleLine());
    Str255 s;
    pstrGetIndStringMax(s, sizeof s, 16018, 17);
    MoveT(int16_t(rowNumW - 4 - StringWidth(s)), int16_t(y - 4));
    DrawString(s);
    for (int32_t k = c0; k < c1; ++k) {
        int16_t left = k == c0 ? rowNumW : stops[k - 1];
        MoveT(int16_t(left + 4), int16_t(y - 4));
        DrawString(smdVarName(cols[k]));
    }
    MoveT(0, gridTop);
    LineT(stops[c1 - 1], gridTop);
    MoveT(0, y);
    LineT(stops[c1 - 1], y);
    prefUseTextFont();
    for (int32_t r = first; r < end; ++r) {
        int16_t base = int16_t(y + (r - first + 1) * line - 3);
        s[0] = 0;
        // rows[0] holds the count, so entry r is at 1 + r. The number printed is the row's place
        // in the table, not on the page.
        pstrAppendLong(s, rows[1 + r] + 1);
        MoveT(int16_t(rowNumW - 4 - StringWidth(s)), base);
        DrawString(s);
        for (int32_t k = c0; k < c1; ++k) {
            int16_t left = k == c0 ? rowNumW : stops[k - 1];
            // A row-state column keeps its heading and its width but has no text to print.
            if (smdVarType(cols[k]) == smdRowState) continue;
            smdCellText(v->table, cols[k], rows[1 + r], s, 1);
            int16_t len = s[0];
            pstrFitWidth(s + 1, &len, int16_t(stops[k] - left - 9));
            s[0] = uint8_t(len);
            int16_t x = smdVarType(cols[k]) == smdNumeric ? int16_t(stops[k] - 4 - StringWidth(s)) : int16_t(left + 4);
            MoveT(x, base);
            DrawString(s);
        }
    }
    s[0] = 0;
    pstrAppendLong(s, pageNo);
    MoveT(int16_t((page->left + page->right - StringWidth(s)) / 2), int16_t(page->bottom - line / 2));
    DrawString(s);
}

// Prints the selected rows, or the whole table if none is selected. When the columns do not fit
// side by side, they are split into bands, and the rows run through one band before the next
// begins.
void svdPrint(WinObject *o, GrafPtr port, const Rect *pageRect) {
    SvdView *v = svdViewOf(o);
    if (!v || !pageRect) return;
    sbSetText(PSTR("Print Start"));
    GrafPtr save;
    GetPort(&save);
    if (port) SetPort(port);
    SmdTable *t = v->table;
    int32_t n = smdGetRowCount(t);
    if (n <= 0) {
        alertIndString(130, 22);
        SetPort(save);
        return;
    }
    smdBroadcast(t, 20, nullptr);
    SmdVar **cols = nullptr;
    int32_t nc = svdSubsetColumns(v, &cols);
    int32_t sel = smdGetSelCount(t), nr = sel > 0 ? sel : n;
    // One entry more than the rows, for the count in front.
    int32_t *rows = (int32_t *)MEMNew((nr + 1) * (int32_t)sizeof(int32_t), TAG("tempSvdatPrtRows"));
    int16_t *stops = (int16_t *)MEMNewClear((nc + 1) * (int32_t)sizeof(int16_t), TAG("tempSvdatPrtTabs"));
    if (!cols || !rows || !stops || nc == 0) {
        MEMFree(&cols);
        MEMFree(&rows);
        MEMFree(&stops);
        SetPort(save);
        return;
    }
    uint16_t *states = smdGetRowStates(t);
    rows[0] = 0;
    for (int32_t r = 0; r < n; ++r)
        if (sel <= 0 || (states && (states[r] & rsSelected))) rows[1 + rows[0]++] = r;
    nr = rows[0];
    prefUseTextFont();
    int16_t line = styleLine();
    prefUseTitleFont();
    int16_t gridTop = int16_t(2 * styleLine());
    prefUseHeadingFont();
    int16_t firstY = int16_t(gridTop + styleLine());
    prefUseTextFont();
    Str255 s;
    pstrGetIndStringMax(s, sizeof s, 16018, 16);
    Str255 cnt = {0};
    pstrAppendLong(cnt, n);
    // Takes the wider of the heading with 10 pixels of air and twice the widest row number, then
    // adds a line's height as margin.
    int16_t rowNumW = int16_t(StringWidth(s) + 10 > 2 * StringWidth(cnt) ? StringWidth(s) + 10 : 2 * StringWidth(cnt));
    rowNumW = int16_t(rowNumW + line);
    // Two lines at the bottom are kept for the page number. A page bottom of 730, a line of 14 and
    // headings ending at 60 give 642 / 14, so 45 rows.
    int32_t perPage = (pageRect->bottom - 2 * line - firstY) / line;
    if (perPage <= 0) {
        alertIndString(4253, 21);
    } else {
        int32_t pageNo = 0, c0 = 0;
        Boolean stop = 0;
        while (c0 < nc && !stop) {
            int32_t x = rowNumW, c1 = c0;
            while (c1 < nc) {
                SvdVarDesc *d = svdFindColumnDesc(v, cols[c1]);
                int32_t w = d ? d->width : 60;
                if (smdVarType(cols[c1]) == smdCharacter) {
                    // A text column is widened to its longest value, since on paper it cannot be
                    // resized or scrolled to read the rest.
                    int32_t cw = svdColumnWidth(t, cols[c1], nullptr);
                    if (cw > w) w = cw;
                }
                w += 8;
                if (w > pageRect->right - rowNumW - 8) w = pageRect->right - rowNumW - 8;
                // The first column of a band is taken whatever its width. Without that test a
                // column that did not fit would leave c1 equal to c0, and the outer loop would not
                // end.
                if (x + w > pageRect->right && c1 > c0) break;
                x += w;
                stops[c1++] = int16_t(x);
            }
            for (int32_t first = 0; first < nr && !stop; first += perPage) {
                int32_t end = first + perPage < nr ? first + perPage : nr;
                pageNo++;
                // The first byte is the length, 16 characters, written by hand; it must change
                // along with the text.
                Str255 msg = "\x10Printing page %d";
                pstrReplaceParamLong(msg, PSTR("%d"), pageNo);
                sbSetText(msg);
                printPage(v, pageRect, rows, first, end, cols, stops, c0, c1, rowNumW, line, gridTop, pageNo);
                // Tested after each page, so the page in hand is finished before printing stops.
                if (hostEscPressed()) stop = 1;
            }
            c0 = c1;
        }
        Str255 done;
        // Copied first because the replacement edits the string in place and the source is a
        // constant.
        pstrCopy(PSTR("%d pages printed"), done);
        pstrReplaceParamLong(done, PSTR("%d"), pageNo);
        sbSetText(done);
    }
    drawClipWideOpen();
    MEMFree(&cols);
    MEMFree(&rows);
    MEMFree(&stops);
    SetPort(save);
}

// ---- start-up -----------------------------------------------------------------------

Boolean svdModuleInit(void) {
    // Asks for the cursors at start-up; a missing one is not treated as an error.
    static const int16_t cursors[] = {1, 3, 2, 256, 128, 131};
    for (int16_t id : cursors) GetCursor(id);
    // The same four menus that boxText looks up by number. One that is already present is kept,
    // and the first that cannot be inserted ends the start-up with a beep and 0.
    static const int16_t menus[] = {24071, 24070, 22296, 18615};
    for (int16_t id : menus) {
        if (GetMenuHandle(id)) continue;
        if (!menuInsertById(id)) {
            SysBeep(1);
            return 0;
        }
    }
    return 1;
}
