// Table leaves.
#include "display/tableleaf.h"

#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/dsptext.h"
#include "display/jrnout.h"
#include "display/rottext.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/dialogs.h"
#include "foundation/pstring.h"
#include "kit/text.h"
#include "kit/textedit.h"
#include "numeric/matrix.h"
#include "shell/appstate.h"
#include "shell/services.h"

// Builds two leaf nodes for the display tree, a cross table and a matrix, and registers the class
// of each on first use. For both, layout measures the text and leaves the counts and widths in the
// leaf; drawing and tab-separated writing then read these, so layout has to come first and must be
// repeated when what is shown changes. Numbers, labels and titles stay in the caller's arrays,
// which must outlive the leaf. What a leaf allocates itself is the matrix's column width table,
// which is freed and copied with the node.
static DspClass *gTableClass = nullptr;
static DspClass *gMtxClass = nullptr;

static Boolean meets(const DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    // A null region means no clipping, so everything is drawn.
    return !region || RectInRgn(&r, region);
}

static void drawRight(ConstStr255Param s, int32_t right, int32_t base) {
    // The width is measured in the port's current font, so the text style must be set before the
    // call. A string 30 wide with right edge 100 starts at 70.
    MoveT(int16_t(right - StringWidth(s)), int16_t(base));
    DrawString(s);
}

// ---- TableLEAF ------------------------------------------------------------------------

static DspTableLeaf *asTable(DspNode *n) { return reinterpret_cast<DspTableLeaf *>(n); }

// Without flags every statistic is shown; with them only bit 0 counts.
static Boolean isShown(const DspTableLeaf *t, int32_t s) { return !t->shownFlags || (t->shownFlags[s] & 1); }

// The statistic of the k-th shown one; a scan, so any number may be shown.
static int32_t shownStat(const DspTableLeaf *t, int32_t k) {
    // The test short-circuits, so k counts down on shown statistics only. With flags 1, 0, 1 and k
    // = 1, statistic 0 takes k to 0, 1 is passed over and 2 is returned.
    for (int32_t s = 0; s < t->stats; s++)
        if (isShown(t, s) && k-- == 0) return s;
    // Reached when fewer than k + 1 statistics are shown; the result must not be used as an index
    // then.
    return -1;
}

// The margin and total arrays may be missing as a whole or for single statistics, so both levels
// are tested before a value is read.
static Boolean hasColMargin(const DspTableLeaf *t, int32_t s) { return t->colMargins && t->colMargins[s]; }
static Boolean hasRowMargin(const DspTableLeaf *t, int32_t s) { return t->rowMargins && t->rowMargins[s]; }
static Boolean hasTotal(const DspTableLeaf *t, int32_t s) { return t->totals && t->totals[s]; }

// The k-th shown statistic that has a column margin.
static int32_t shownWithColMargin(const DspTableLeaf *t, int32_t k) {
    // Applies the same two tests as the count in tableLayout, so each k below withColMargins finds
    // a statistic while the flags and margins stay as they were at layout.
    for (int32_t s = 0; s < t->stats; s++)
        if (isShown(t, s) && hasColMargin(t, s) && k-- == 0) return s;
    return -1;
}

// Measures the table in the style it is drawn in. The counts are rebuilt from zero on each layout,
// and tableDraw and tableWriteText rely on them.
static Point tableLayout(DspNode *n, Point o) {
    DspTableLeaf *t = asTable(n);
    dspSetTextStyle(0);
    int32_t h = dspTextLineHeight(0);
    t->shown = t->withColMargins = t->withRowMargins = 0;
    int32_t lw = 0;
    for (int32_t s = 0; s < t->stats; s++) {
        if (!isShown(t, s)) continue;
        t->shown++;
        if (hasColMargin(t, s)) t->withColMargins++;
        if (hasRowMargin(t, s)) t->withRowMargins++;
        if (t->statNames && t->statNames[s]) {
            int16_t w = StringWidth(t->statNames[s]);
            if (w > lw) lw = w;
        }
    }
    for (int32_t r = 0; t->rowLabels && r < t->rows; r++)
        if (t->rowLabels[r]) {
            int16_t w = StringWidth(t->rowLabels[r]);
            if (w > lw) lw = w;
        }
    t->labelWidth = lw + 3;
    // A column is at least nine digits wide. Headings are wrapped when drawn, so only their
    // longest single word can widen it, not the whole heading.
    int32_t cw = 9 * CharWidth('0'), word = 0;
    for (int32_t c = 0; t->colLabels && c < t->columns; c++) {
        Str255 p;
        pstrCopyC(t->colLabels[c], p);
        int16_t w = pstrMaxWordWidth(p);
        if (w > word) word = w;
    }
    if (word + 5 > cw) cw = word + 5;
    t->cellWidth = cw;
    // One block of lines for the headings and one per row, each with a line per shown statistic.
    // Three rows and two statistics give (3 + 1) * 2 = 8 lines.
    int32_t height = (t->rows + 1) * t->shown * h;
    int32_t width = cw * t->columns + t->labelWidth;
    // Row margins take one more column on the right; column margins take a line below for each
    // statistic that has them.
    if (t->rowMargins) width += cw;
    if (t->colMargins) height += t->withColMargins * h;
    // Turned, the row title needs one line height of width plus a gap of 2. tableDraw moves ph by
    // the same amount, so the two must change together.
    if (t->rowTitle) width += h + 2;
    if (t->colTitle) height += h + 2;
    // Stacked letters can outgrow the rows beside them.
    if (t->rowTitle) {
        int32_t vh = drawTextVertHeight(t->rowTitle);
        if (vh > height) height = vh;
    }
    n->origin = o;
    // The extent is the far corner, not a size: origin 10 and height 50 give 60. Coordinates are
    // cut to 16 bits, so the table must end within that range.
    n->extent = Point{int16_t(o.v + height), int16_t(o.h + width)};
    return n->extent;
}

// Blanks are trimmed after formatting, so the last character of each number meets the right edge,
// whatever padding the format gave.
static void cellNumber(double v, int32_t decimals, int32_t right, int32_t base) {
    Str255 s;
    numFormatDouble(s, v, 7, decimals);
    pstrTrim(s);
    drawRight(s, right, base);
}

// Puts the colour back after each line, so text drawn next does not come out in cyan.
static void gridLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ForeColor(cyanColor);
    MoveT(int16_t(x0), int16_t(y0));
    LineT(int16_t(x1), int16_t(y1));
    ForeColor(blackColor);
    clrSetForeDefault();
}

// Walks the same grid tableLayout measured: pv and ph start at the corner and move past the
// titles, and each later position is counted from them in lines of h and columns of cw. The nested
// drawing groups must stay balanced.
static void tableDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region)) return;
    DspTableLeaf *t = asTable(n);
    dspSetTextStyle(0);
    const int32_t h = dspTextLineHeight(0), a = dspTextFontInfo(0).ascent;
    const int32_t R = t->rows, C = t->columns, S = t->shown, lw = t->labelWidth, cw = t->cellWidth;
    int32_t pv = n->origin.v, ph = n->origin.h + 2;
    drawGroupBegin();
    if (t->rowTitle) {
        int32_t vh = drawTextVertHeight(t->rowTitle);
        // The pen goes to the lower end of the turned title, which reaches up to mid - vh. Half
        // its length is therefore added to the middle of the rows.
        int32_t mid = pv + (S + 1) * h + (h * R * S) / 2 + vh / 2;
        // A title too long to be centred would rise above the table, so it is moved down to start
        // at the top edge; the layout has made the height at least vh.
        if (mid - vh < pv) mid = pv + vh;
        MoveT(int16_t(ph + a), int16_t(mid));
        drawTextVert(t->rowTitle);
        ph += h + 2;
    }
    if (t->colTitle) {
        // Centred over the data columns alone; the label column and the margin column do not
        // count.
        MoveT(int16_t(ph + (cw * C) / 2 + lw - StringWidth(t->colTitle) / 2), int16_t(pv + a));
        DrawString(t->colTitle);
        pv += h + 2;
    }
    drawGroupBegin();
    for (int32_t k = 0; t->statNames && k < S; k++) {
        // k is the line within a block and s the index into the caller's arrays. They differ as
        // soon as a statistic is hidden.
        int32_t s = shownStat(t, k);
        if (t->statNames[s]) {
            MoveT(int16_t(ph), int16_t(pv + h * k + a + 1));
            DrawString(t->statNames[s]);
        }
    }
    drawGroupEnd();
    const int32_t totalW = cw * (C + (t->rowMargins ? 1 : 0)) + lw;
    if (t->rowLabels) {
        drawGroupBegin();
        int32_t last = R + (t->colMargins ? 1 : 0);
        for (int32_t r = -1; r <= last; r++) {
            int32_t y = (r + 1) * h * S + pv;
            if (r >= R) y -= (S - t->withColMargins) * h;
            gridLine(ph - 2, y, ph - 2 + totalW, y);
            if (r >= 0 && r < R && t->rowLabels[r]) {
                MoveT(int16_t(ph + 1), int16_t(y + a + 1));
                DrawString(t->rowLabels[r]);
            }
        }
        drawGroupEnd();
    }
    drawGroupBegin();
    int32_t lastC = C + (t->rowMargins ? 1 : 0);
    int32_t depth = ((R + 1) * S + t->withColMargins) * h;
    // c = -1 is the left edge, 0 the line after the row labels and lastC the right edge. Two
    // columns with row margins give five lines, c from -1 to 3.
    for (int32_t c = -1; c <= lastC; c++) {
        int32_t x = c < 0 ? ph - 2 : ph + lw + cw * c;
        gridLine(x, pv, x, pv + depth);
        if (c >= 0 && c < C && t->colLabels && t->colLabels[c]) {
            // The heading may use all S lines of the heading block, and TextBox breaks it between
            // words to fit the column.
            Rect box = {int16_t(pv + 2), int16_t(x + 1), int16_t(pv + h * S), int16_t(x + cw - 1)};
            TextBox(t->colLabels[c], int32_t(std::strlen(t->colLabels[c])), &box, teJustCenter);
        }
    }
    drawGroupEnd();
    drawGroupBegin();
    for (int32_t r = 0; t->cells && r < R; r++)
        for (int32_t c = 0; c < C; c++)
            for (int32_t k = 0; k < S; k++) {
                int32_t s = shownStat(t, k);
                if (!t->cells[s]) continue;
                // Cells are stored column by column: with R = 3, row 1 of column 2 is element 3 *
                // 2 + 1 = 7. The product is taken in 64 bits so a large table cannot overflow it.
                // The baseline skips the S heading lines first.
                cellNumber(t->cells[s][int64_t(R) * c + r], t->decimals ? t->decimals[s] : 0,
                           ph + lw + cw * (c + 1) - 3, ((r + 1) * S + k) * h + pv + a + 1);
            }
    drawGroupEnd();
    drawGroupBegin();
    int32_t marginRight = ph + lw + cw * (C + 1) - 3;
    for (int32_t r = 0; t->rowMargins && r < R; r++) {
        for (int32_t k = 0; k < S; k++) {
            int32_t s = shownStat(t, k);
            if (hasRowMargin(t, s))
                cellNumber(t->rowMargins[s][r], t->decimals ? t->decimals[s] : 0, marginRight,
                           ((r + 1) * S + k) * h + pv + a + 1);
        }
    }
    drawGroupEnd();
    drawGroupBegin();
    for (int32_t k = 0; k < t->withColMargins; k++) {
        int32_t s = shownWithColMargin(t, k);
        // Margin lines follow the last row without gaps: k counts only statistics that have a
        // column margin, so those without one leave no empty line.
        int32_t base = ((R + 1) * S + k) * h + pv + a + 1;
        for (int32_t c = 0; c < C; c++)
            cellNumber(t->colMargins[s][c], t->decimals ? t->decimals[s] : 0, ph + lw + cw * (c + 1) - 3, base);
    }
    drawGroupEnd();
    for (int32_t k = 0; k < t->withColMargins; k++) {
        int32_t s = shownWithColMargin(t, k);
        // A total goes on its statistic's column margin line, so it appears only for a statistic
        // that has such a margin.
        if (hasTotal(t, s))
            cellNumber(*t->totals[s], t->decimals ? t->decimals[s] : 0, marginRight,
                       ((R + 1) * S + k) * h + pv + a + 1);
    }
    drawGroupEnd();
}

// Formats wider than cellNumber does, 9 against 7, as the journal text is not bound to the drawn
// cell width.
void dspTablePutNumber(double value, int32_t decimals) {
    Str255 s;
    numFormatDouble(s, value, 9, decimals);
    pstrTrim(s);
    jrnPutText(s);
}

// Writes one line of the table, counted from 1, and returns the number less the lines the table
// takes. A positive result is thus the line still to be found after this leaf; zero or less means
// the line was reached. Outside the text region the leaf takes no lines.
static int32_t tableWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    DspTableLeaf *t = asTable(n);
    const int32_t R = t->rows, C = t->columns, S = t->shown;
    const int32_t T = (R + 1) * S + t->withColMargins + 1;
    if (line < 1 || line > T) return line - T;
    // The tab stops are set with the first line only, so it must be written before the others. The
    // loop runs to C inclusive to give the margin column a stop too.
    if (line == 1) {
        jrnTabsReset();
        jrnTabAdd(0, int16_t(t->labelWidth), 0);
        for (int32_t c = 0; c <= C; c++)
            jrnTabAdd(int16_t(t->labelWidth + t->cellWidth * c), int16_t(t->labelWidth + t->cellWidth * (c + 1)), 1);
        jrnTabsFinish();
        if (t->rowTitle) jrnPutText(t->rowTitle);
        jrnPutTab();
        if (t->colTitle) jrnPutText(t->colTitle);
    } else if (line <= S + 1) {
        int32_t k = line - 2, s = shownStat(t, k);
        if (t->statNames && s >= 0 && t->statNames[s]) jrnPutText(t->statNames[s]);
        // Column headings go once, beside the first statistic name, and are not wrapped as on
        // screen.
        if (k == 0)
            for (int32_t c = 0; c < C; c++) {
                jrnPutTab();
                Str255 p;
                pstrCopyC(t->colLabels ? t->colLabels[c] : nullptr, p);
                jrnPutText(p);
            }
    } else if (line <= (R + 1) * S + 1) {
        int32_t b = line - S - 1, row = (b - 1) / S, k = (b - 1) % S, s = shownStat(t, k);
        if (k == 0 && t->rowLabels && t->rowLabels[row]) jrnPutText(t->rowLabels[row]);
        jrnPutTab();
        for (int32_t c = 0; c < C; c++) {
            if (t->cells && t->cells[s])
                dspTablePutNumber(t->cells[s][int64_t(R) * c + row], t->decimals ? t->decimals[s] : 0);
            // The tab is put even when the statistic has no cells, so that later values and the
            // margin stay in their columns.
            jrnPutTab();
        }
        if (hasRowMargin(t, s)) dspTablePutNumber(t->rowMargins[s][row], t->decimals ? t->decimals[s] : 0);
    } else {
        // j counts the margin lines from 1. These lines have no label, and the tab before each
        // value steps over the label column.
        int32_t j = line - (R + 1) * S - 1, s = shownWithColMargin(t, j - 1);
        if (s >= 0) {
            for (int32_t c = 0; c < C; c++) {
                jrnPutTab();
                dspTablePutNumber(t->colMargins[s][c], t->decimals ? t->decimals[s] : 0);
            }
            if (hasTotal(t, s)) {
                jrnPutTab();
                dspTablePutNumber(*t->totals[s], t->decimals ? t->decimals[s] : 0);
            }
        }
    }
    if (line == T) jrnEndLine();
    return line - T;
}

DspNode *dspNewTableLeaf(int32_t R, int32_t C, int32_t S, const unsigned char *const *rowLabels,
                         const char *const *colLabels, const unsigned char *const *statNames, const int32_t *decimals,
                         const double *const *cells, const double *const *rowMargins, const double *const *colMargins,
                         const double *const *totals, const unsigned char *rowTitle, const unsigned char *colTitle,
                         const uint8_t *shownFlags, uint16_t helpId) {
    if (!gTableClass)
        gTableClass = dspNewClass(PSTR("TableLEAF"), sizeof(DspTableLeaf), tableLayout, tableDraw, dspLeafClick,
                                  dspDisposeDefault, tableWriteText);
    DspNode *n = dspNew(gTableClass);
    if (!n) return nullptr;
    DspTableLeaf *t = asTable(n);
    // Negative counts become zero, so the loops simply do not run.
    t->rows = R < 0 ? 0 : R;
    t->columns = C < 0 ? 0 : C;
    t->stats = S < 0 ? 0 : S;
    // Only the pointers are kept. Optional arrays may be null, which leaves out that part of the
    // table.
    t->rowLabels = rowLabels;
    t->colLabels = colLabels;
    t->statNames = statNames;
    t->decimals = decimals;
    t->cells = cells;
    t->rowMargins = rowMargins;
    t->colMargins = colMargins;
    t->totals = totals;
    t->rowTitle = rowTitle;
    t->colTitle = colTitle;
    t->shownFlags = shownFlags;
    n->helpId = helpId;
    return n;
}

// ---- MtxLEAF ----------------------------------------------------------------------------

static DspMtxLeaf *asMtx(DspNode *n) { return reinterpret_cast<DspMtxLeaf *>(n); }

// Finds element (i, j), counted from 0, of an n by m matrix. For n = 2, m = 3, element (1, 0) is
// at 3 by rows ('r') but at 1 by columns ('c'). 's' and 'u' share one packed index, but 'u' gives
// a missing value below the diagonal, as does an unknown code everywhere.
double dspMtxElement(const double *v, int32_t i, int32_t j, int32_t n, int32_t m, int32_t code) {
    switch (code) {
        case 's': return v[symIndex(i, j)];
        case 'r': return v[int64_t(i) * m + j];
        case 'c': return v[int64_t(j) * n + i];
        case 'u': return j >= i ? v[symIndex(i, j)] : numMissingValue();
        default: return numMissingValue();
    }
}

static int32_t mtxLines(const DspMtxLeaf *x) {
    if (!x->open) return 1;
    // Title and column labels share one heading line, so having both still adds just one.
    return x->title || x->colLabels ? x->rows + 1 : x->rows;
}

// Sets the label, title and column widths. Closed, the matrix takes one line and leaves the
// columns out of its width, though their widths are still computed.
static Point mtxLayout(DspNode *n, Point o) {
    DspMtxLeaf *x = asMtx(n);
    dspSetTextStyle(1);
    int16_t mH = CharWidth('M');
    x->titleWidth = x->title ? StringWidth(x->title) + 6 : 0;
    // The title widens the label column only when column labels stand beside it. Otherwise it may
    // run on over the numbers' columns, and the node's width is extended for it below.
    int32_t lw = x->title && x->colLabels ? x->titleWidth : 0;
    for (int32_t i = 0; x->rowLabels && i < x->rows; i++)
        if (x->rowLabels[i]) {
            int16_t w = StringWidth(x->rowLabels[i]);
            if (w > lw) lw = w;
        }
    x->labelWidth = lw;
    int32_t sum = 0;
    for (int32_t j = 0; j < x->columns; j++) {
        dspSetTextStyle(1);
        int32_t lab = x->colLabels && x->colLabels[j] ? StringWidth(x->colLabels[j]) : 0;
        dspSetTextStyle(0);
        int32_t num = x->width * CharWidth('0');
        // Headings and numbers are measured in their own styles and the wider wins. With a label
        // of 30, numbers of 42 and an M of 9 the column is 9 + 2 + 42 = 53.
        x->colWidth[j] = mH + 2 + (lab > num ? lab : num);
        sum += x->colWidth[j];
    }
    dspSetTextStyle(0);
    int32_t width = lw + (x->open ? sum : 0) + 5;
    if (x->title && !x->colLabels && x->titleWidth > lw) width += x->titleWidth - lw;
    n->origin = o;
    n->extent = Point{int16_t(o.v + dspTextLineHeight(0) * mtxLines(x) + 5), int16_t(o.h + width)};
    return n->extent;
}

// An open matrix draws labels and numbers column by column, each right-aligned at the running edge
// colX. A closed one draws its title in a round frame, as a button.
static void mtxDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region)) return;
    DspMtxLeaf *x = asMtx(n);
    const FontInfo &fi = dspTextFontInfo(0);
    int32_t y0 = n->origin.v + fi.leading + fi.ascent, step = fi.ascent + fi.leading + fi.descent;
    int32_t y = y0;
    drawGroupBegin();
    if (x->title) {
        dspSetTextStyle(1);
        MoveT(int16_t(n->origin.h + 3), int16_t(y0));
        DrawString(x->title);
        if (!x->open) {
            Rect b = {int16_t(y0 - fi.ascent - 1), n->origin.h, int16_t(y0 + fi.descent + 1),
                      int16_t(n->origin.h + x->titleWidth + 6)};
            FrameRoundRect(&b, 8, 8);
        }
        y += step;
    }
    if (x->open) {
        dspSetTextStyle(1);
        for (int32_t i = 0; x->rowLabels && i < x->rows; i++)
            if (x->rowLabels[i]) {
                MoveT(n->origin.h, int16_t(y + step * i));
                DrawString(x->rowLabels[i]);
            }
        int32_t colX = n->origin.h + x->labelWidth;
        int32_t firstNum = x->colLabels || x->title ? y0 + step : y0;
        for (int32_t j = 0; j < x->columns; j++) {
            colX += x->colWidth[j];
            if (x->colLabels && x->colLabels[j]) {
                dspSetTextStyle(1);
                drawRight(x->colLabels[j], colX, y0);
            }
            dspSetTextStyle(0);
            for (int32_t i = 0; i < x->rows; i++) {
                Str255 s;
                numFormatDouble(s, dspMtxElement(x->values, i, j, x->rows, x->columns, x->storage), x->width,
                                x->decimals);
                drawRight(s, colX, firstNum + step * i);
            }
        }
    }
    dspSetTextStyle(0);
    drawGroupEnd();
}

// v = -1 toggles, 0 closes, a positive v opens, and -2 or less only asks for the state. Without a
// title the state never changes, since there would be nothing to click to open it again. The
// window is invalidated only on a real change.
int32_t dspMtxSetOpen(DspNode *leaf, int32_t v) {
    if (!dspIsMtxLeaf(leaf)) return 0;
    DspMtxLeaf *x = asMtx(leaf);
    if (v > -2 && x->title) {
        int32_t nv = v < 0 ? !x->open : v != 0;
        if (nv != x->open) {
            x->open = nv;
            docInvalFront();
        }
    }
    return x->open;
}

// The tool's own handling comes first, and a result of zero or more ends the click.
static int32_t mtxClick(DspNode *n, Point p) {
    int32_t r = dspLeafClickTool(n, p);
    if (r >= 0) return r;
    DspMtxLeaf *x = asMtx(n);
    // Tested before the double click, so clicks on the title always toggle. Without a title
    // titleWidth is 0 and no point inside the node passes.
    if (p.v < n->origin.v + dspTextLineHeight(0) && p.h < n->origin.h + x->titleWidth) {
        dspMtxSetOpen(n, -1);
        return dspHandled;
    }
    if (appIsDoubleClick()) {
        // The dialog gets the leaf's own fields, so a changed format is used at the next layout
        // and drawing.
        dspNumFormatDialog(&x->width, &x->decimals);
        return dspHandled;
    }
    return dspNotHit;
}

// Follows the line counting of tableWriteText with R + 1 lines: the heading line is counted even
// without title or labels. A closed matrix takes no lines and hands the number back unchanged.
static int32_t mtxWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    DspMtxLeaf *x = asMtx(n);
    if (!x->open) return line;
    int32_t R = x->rows;
    if (line == 1) {
        jrnTabsReset();
        jrnTabAdd(0, int16_t(x->labelWidth), 0);
        int32_t at = x->labelWidth;
        for (int32_t j = 0; j < x->columns; j++) {
            jrnTabAdd(int16_t(at), int16_t(at + x->colWidth[j]), 1);
            at += x->colWidth[j];
        }
        jrnTabsFinish();
        if (x->title) jrnPutHeading(x->title);
        for (int32_t j = 0; x->colLabels && j < x->columns; j++) {
            jrnPutTab();
            jrnPutHeading(x->colLabels[j] ? x->colLabels[j] : PSTR(""));
        }
        // Without rows the heading is also the last line, so it has to end the output itself.
        if (R == 0) jrnEndLine();
        return -R;
    }
    if (line >= 2 && line <= R + 1) {
        int32_t i = line - 2;
        if (x->rowLabels && x->rowLabels[i]) jrnPutHeading(x->rowLabels[i]);
        for (int32_t j = 0; j < x->columns; j++) {
            jrnPutTab();
            Str255 s;
            numFormatDouble(s, dspMtxElement(x->values, i, j, x->rows, x->columns, x->storage), x->width, x->decimals);
            pstrPadLeft(s, x->width);
            jrnPutText(s);
        }
        if (line == R + 1) jrnEndLine();
    }
    return line - 1 - R;
}

static void mtxDispose(DspNode *n) {
    DspMtxLeaf *x = asMtx(n);
    // The table must go before the node, which holds the only pointer to it. Values and labels
    // belong to the caller and are left alone.
    if (x->colWidth) MEMFree(&x->colWidth);
    dspDisposeNode(n);
}

// The copy gets a width table of its own: freeing both must not free one twice.
static DspNode *mtxCopy(DspNode *n) {
    DspNode *c = dspCopyDefault(n);
    if (!c) return nullptr;
    DspMtxLeaf *x = asMtx(c);
    int32_t *w = static_cast<int32_t *>(MEMNew(x->columns * int32_t(sizeof(int32_t)), PSTR("colWidth")));
    if (!w) {
        // Cleared before disposal, so the failed copy cannot lead back to the original's table.
        x->colWidth = nullptr;
        dspDisposeNode(c);
        return nullptr;
    }
    // The widths are carried over so the copy can be drawn with those of the last layout until it
    // is laid out itself.
    std::memcpy(w, asMtx(n)->colWidth, size_t(x->columns) * sizeof(int32_t));
    x->colWidth = w;
    return c;
}

// Needs values and at least one column; zero rows are allowed. Returns null on a bad argument or
// when memory runs out, with nothing left allocated.
DspNode *dspNewMtxLeaf(int32_t n, int32_t m, int32_t code, const double *values, int16_t width, int16_t decimals,
                       const unsigned char *title, const unsigned char *const *rowLabels,
                       const unsigned char *const *colLabels, uint16_t helpId) {
    if (!values || m < 1) return nullptr;
    if (!gMtxClass)
        gMtxClass = dspNewClassCopy(PSTR("MtxLEAF"), sizeof(DspMtxLeaf), mtxLayout, mtxDraw, mtxClick, mtxDispose,
                                    mtxWriteText, mtxCopy);
    // A negative row count asks for a matrix that starts closed: -5 means five rows, hidden.
    Boolean closed = n < 0;
    if (closed) n = -n;
    int32_t *w = static_cast<int32_t *>(MEMNew(m * int32_t(sizeof(int32_t)), PSTR("colWidth")));
    if (!w) return nullptr;
    DspNode *node = dspNew(gMtxClass);
    if (!node) {
        MEMFree(&w);
        return nullptr;
    }
    DspMtxLeaf *x = asMtx(node);
    x->rows = n;
    x->columns = m;
    x->storage = code;
    x->values = values;
    // A negative width asks for automatic decimals: -8 gives width 8, the passed decimals are
    // ignored, and the largest absolute value decides how many fit.
    if (width < 0) {
        width = int16_t(-width);
        // Packed storage holds a triangle with its diagonal, so 4 rows make 4 * 5 / 2 = 10 values,
        // not 16. The count uses n alone, so these codes expect a square matrix.
        int32_t count = code == 's' || code == 'u' ? n * (n + 1) / 2 : n * m;
        decimals = int16_t(numDecimalsForWidth(vecMaxAbsNonMissing(values, count), width));
        x->autoDecimals = 1;
    }
    x->width = width;
    x->decimals = decimals;
    x->title = title;
    x->rowLabels = rowLabels;
    x->colLabels = colLabels;
    x->colWidth = w;
    x->open = closed ? 0 : 1;
    node->helpId = helpId;
    return node;
}

// The class stays null until the first leaf of its kind is made; before that no node can be one,
// and the answer is false.
Boolean dspIsMtxLeaf(const DspNode *node) { return gMtxClass && dspIsClass(node, gMtxClass); }
Boolean dspIsTableLeaf(const DspNode *node) { return gTableClass && dspIsClass(node, gTableClass); }
