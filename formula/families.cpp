// The display families: how each kind of formula function is measured,
// placed and drawn (infix operators, fractions, scripts, roots, big
// operators, brackets, conditionals, literals, references). Geometry that
// place and draw need beyond the rectangle is computed again from the same
// text state rather than kept in the node's payload, whose bytes the
// evaluator owns for several of these functions.
#include "formula/layout.h"
#include "formula/parmlist.h"
#include "formula/record.h"
#include "display/marker.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "kit/text.h"
#include <algorithm>
#include <cstring>
#include <initializer_list>

// Lays out and paints formula nodes in three passes, with the procedures for each function code
// chosen by exprDisplayHandlers. Measuring runs from the leaves up: a family measures its
// children, then stores its own height, width and baseline through exprSetSize. Placing positions
// the children inside the node's rectangle, and drawing reads those positions back. Later passes
// work out widths again from the port's font, size and face, so all three need the same text
// state, and helpers here that change it put it back. Conditionals alone carry geometry between
// passes, in the payload that holds their brace.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
using std::max;

// Indexes into the frmNameList string list, so they must stay in step with the order of its
// entries.
enum : int16_t {
    kLabelElse = 64,
    kLabelIf = 65,
    kLabelMatch = 66,
    kLabelMatchClause = 67,
    kLabelChoose = 68,
    kLabelChooseClause = 69,
    kSeparator = 80,
    kCharTemplate = 107,
};

// The metrics belong to whatever font and size the port has at this moment, so callers fetch them
// again after each TextFont or TextSize.
static FontInfo fontInfo() {
    FontInfo fi;
    GetFontInfo(&fi);
    return fi;
}
static GrafPtr port() {
    GrafPtr p;
    GetPort(&p);
    return p;
}
static int16_t lineHeight(const FontInfo &fi) { return (int16_t)(fi.ascent + fi.descent + fi.leading); }
// rect is stored as top, left, bottom, right; these four helpers are the only place here that
// relies on that order.
static int16_t top(ExprNode *n) { return n->rect[0]; }
static int16_t left(ExprNode *n) { return n->rect[1]; }
static int16_t bottom(ExprNode *n) { return n->rect[2]; }
static int16_t right(ExprNode *n) { return n->rect[3]; }
// Counts children from 0 and gives null when there are fewer, which lets each family cope with an
// incomplete node.
static ExprNode *child(ExprNode *n, int k) {
    ExprNode *c = exprNodeFirstChild(n);
    while (c && k-- > 0) c = exprNodeNextSibling(c);
    return c;
}
// offset selects a neighbouring entry in the list: 1 is the symbol-font form of the name, and the
// assignment block keeps its result label at 2. Without a name list the string is empty.
static void getName(ExprNode *n, int16_t offset, Str255 s) {
    s[0] = 0;
    if (n->descriptor->nameList)
        GetIndString(s, (int16_t)n->descriptor->nameList, (int16_t)(n->descriptor->nameIndex + offset));
}
// Both the function and the formula's record must allow glyphs. Measuring and drawing ask the same
// question, so they agree on the font.
static bool useGlyph(ExprNode *n) {
    ExprRecord *rec = exprNodeFormula(n);
    return (n->descriptor->flags & frmSymbolName) && rec && (rec->flags & exprSymbolGlyphs);
}
// The name (or its glyph in the symbol font) as drawn; width and draw.
static int16_t nameWidth(ExprNode *n) {
    Str255 s;
    bool g = useGlyph(n);
    getName(n, g ? 1 : 0, s);
    int16_t font = port()->txFont;
    // The width has to be taken in the font that will draw the name; the old font comes back only
    // if it was replaced.
    if (g) TextFont(exprDisplayFonts()->symbolFont);
    int16_t w = StringWidth(s);
    if (g) TextFont(font);
    return w;
}
// Draws from the current pen position, which the caller must have put on the baseline, and leaves
// the pen after the name.
static void drawNameAtPen(ExprNode *n) {
    Str255 s;
    bool g = useGlyph(n);
    getName(n, g ? 1 : 0, s);
    int16_t font = port()->txFont;
    if (g) TextFont(exprDisplayFonts()->symbolFont);
    DrawString(s);
    if (g) TextFont(font);
}

// ---- baseline alignment

struct Row {
    // base is the extent above the common baseline and depth the extent below it, so the height of
    // the row is their sum.
    int16_t base, depth, width;
};
// Starts from one line of the current font, so a row with small or no children is still a full
// line tall. extra is width already taken by names, labels or operators.
static Row rowStart(int16_t extra) {
    FontInfo fi = fontInfo();
    return Row{fi.ascent, (int16_t)(fi.descent + fi.leading), extra};
}
// Measures the child and widens the row by it. Ascent and depth grow separately: a child 20 high
// with baseline 12 needs 12 above and 8 below, and those two maxima may come from different
// children.
static void rowAdd(Row &r, ExprNode *c) {
    Point p = exprMeasureNode(c);
    r.base = max(r.base, c->baseline);
    r.depth = max(r.depth, (int16_t)(p.v - c->baseline));
    r.width = (int16_t)(r.width + p.h);
}
static void rowSet(ExprNode *n, const Row &r) { exprSetSize(n, (int16_t)(r.base + r.depth), r.width, r.base); }

// ---- A: name followed by its argument

static void measureNamed(ExprNode *n) {
    Row r = rowStart(nameWidth(n));
    if (ExprNode *c = child(n, 0)) rowAdd(r, c);
    rowSet(n, r);
}
static void placeNamed(ExprNode *n) {
    // The child is set flush right; the width left over on the left is exactly the name's.
    if (ExprNode *c = child(n, 0)) exprPlaceOnBaseline(n, c, (int16_t)(right(n) - exprNodeWidth(c)));
}
static void drawNamed(ExprNode *n) {
    MoveT(left(n), (int16_t)(top(n) + n->baseline));
    drawNameAtPen(n);
    if (ExprNode *c = child(n, 0)) exprDrawNode(c);
}

// ---- infix operators

static void measureInfix(ExprNode *n) {
    // The operator's width is counted once, and it becomes the gap between the two operands when
    // they are placed.
    Row r = rowStart(nameWidth(n));
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c)) rowAdd(r, c);
    rowSet(n, r);
}
// The operands go to opposite ends, leaving room for the operator between them without measuring
// it again.
static void placeInfix(ExprNode *n) {
    ExprNode *a = child(n, 0), *b = a ? exprNodeNextSibling(a) : nullptr;
    if (a) exprPlaceOnBaseline(n, a, left(n));
    if (b) exprPlaceOnBaseline(n, b, (int16_t)(right(n) - exprNodeWidth(b)));
}
static void drawInfix(ExprNode *n) {
    ExprNode *a = child(n, 0), *b = a ? exprNodeNextSibling(a) : nullptr;
    // The operator starts at the first operand's right edge, so the operands must have been placed
    // before this runs.
    MoveT(a ? right(a) : left(n), (int16_t)(top(n) + n->baseline));
    drawNameAtPen(n);
    if (a) exprDrawNode(a);
    if (b) exprDrawNode(b);
}

// ---- fraction

static void measureFraction(ExprNode *n) {
    ExprNode *a = child(n, 0), *b = child(n, 1);
    Point pa = a ? exprMeasureNode(a) : Point{0, 0};
    Point pb = b ? exprMeasureNode(b) : Point{0, 0};
    FontInfo fi = fontInfo();
    // The baseline lies half an ascent below the bar, so the bar lines up with the middle of
    // neighbouring text. With parts 12 high and an ascent of 10, the height is 28 and the baseline
    // 5 + 12 + 1 = 18, while the bar is drawn at 13.
    exprSetSize(n, (int16_t)(pa.v + pb.v + 4), (int16_t)(max(pa.h, pb.h) + 5), (int16_t)(fi.ascent / 2 + pa.v + 1));
}
static void placeFraction(ExprNode *n) {
    ExprNode *a = child(n, 0), *b = child(n, 1);
    // Each part is centred on its own; the numerator hangs from the top and the denominator stands
    // on the bottom, which leaves 4 pixels between them for the bar.
    if (a) exprPlaceNode(a, (int16_t)((left(n) + right(n) - exprNodeWidth(a)) / 2), top(n));
    if (b)
        exprPlaceNode(b, (int16_t)((left(n) + right(n) - exprNodeWidth(b)) / 2),
                      (int16_t)(bottom(n) - exprNodeHeight(b)));
}
static void drawFraction(ExprNode *n) {
    ExprNode *a = child(n, 0), *b = child(n, 1);
    int16_t y = (int16_t)((a ? bottom(a) : top(n)) + 1);
    // The bar is two pixels high. The pen goes back to 1 by 1 before the children draw, as they
    // use the same port.
    PenSize(1, 2);
    MoveT((int16_t)(left(n) + 1), y);
    LineT((int16_t)(right(n) - 2), y);
    PenSize(1, 1);
    if (a) exprDrawNode(a);
    if (b) exprDrawNode(b);
}

// ---- brackets (families B, C, K)

// The label of argument k: text before and after "^X", "%s" singular when
// the argument is the literal 1.
static void labelParts(ExprNode *n, int16_t first, int k, ExprNode *arg, Str255 before, Str255 after) {
    before[0] = after[0] = 0;
    // An index of 0 means the function has no labels, and both parts stay empty.
    if (!first) return;
    Str255 s;
    GetIndString(s, frmNameList, (int16_t)(first + k));
    // Only a literal number 1 counts; an expression that happens to evaluate to 1 still gets the
    // plural.
    bool one = arg && arg->descriptor->code == kCodeNumber && arg->value.d == 1.0;
    Str255 t;
    t[0] = 0;
    // Copies the label while resolving "%s": "^X day%s" becomes "^X days" for 2 and "^X day" for
    // the literal 1.
    for (int i = 1; i <= s[0]; i++) {
        if (s[i] == '%' && i < s[0] && s[i + 1] == 's') {
            if (!one) t[++t[0]] = 's';
            i++;
        } else t[++t[0]] = s[i];
    }
    int at = 0;
    // Looks for the marker in the resolved text, after any "%s" has changed its length. If there
    // were several markers, the last one would count.
    for (int i = 1; i < t[0]; i++)
        if (t[i] == '^' && t[i + 1] == 'X') at = i;
    // A label without the marker goes entirely in front of the argument.
    if (!at) {
        memcpy(before, t, (size_t)t[0] + 1);
        return;
    }
    // For "^X day", at is 1, so before is empty and after gets 6 - 1 - 1 = 4 characters, " day",
    // copied from just past the marker.
    before[0] = (uint8_t)(at - 1);
    memcpy(before + 1, t + 1, before[0]);
    after[0] = (uint8_t)(t[0] - at - 1);
    memcpy(after + 1, t + at + 2, after[0]);
}

// Gives the list index of the label for argument 0. Argument k uses that index plus k, so the
// labels of one function must be consecutive, and functions returning the same number share them.
// 0 means no labels.
static int16_t firstLabel(uint32_t code) {
    switch (code) {
        case C("?bin"):
        case 0x3FD0626E: return 154;
        case C("?gam"): return 157;
        case C("?poi"): return 159;
        case C("?tri"): return 161;
        case C("?geo"): return 164;
        case C("chsd"):
        case C("chsq"):
        case C("stTd"):
        case C("stTq"):
        case C("Fdst"):
        case C("Fqua"): return 81;
        case C("igam"):
        case C("gmdn"):
        case C("gamq"):
        case C("betd"):
        case C("btdn"):
        case C("betq"): return 123;
        // The labelled family: functions of text, dates and counts.
        case C("mung"): return 84;
        case C("date"): return 89;
        case C("numd"): return 96;
        case C("coun"): return 102;
        case C("chds"): return 110;
        case C("chdl"): return 111;
        case C("chda"): return 112;
        case C("rnd "): return 116;
        case C("subs"): return 137;
        case C("word"):
        case C("item"): return 147;
        default: return 0;
    }
}

static bool isStateCombo(ExprNode *n) { return n->descriptor->code == 0xC7C82020; }
// Parentheses and the state combination consist of brackets only, so no name is measured or drawn
// for them.
static bool callHasName(ExprNode *n) { return n->descriptor->code != kCodeParens && !isStateCombo(n); }
// The state combination uses double angle brackets; when no font size fits, drawCall builds the
// same shape from lines.
static unsigned char openChar(ExprNode *n) { return isStateCombo(n) ? 0xC7 : '('; }
static unsigned char closeChar(ExprNode *n) { return isStateCombo(n) ? 0xC8 : ')'; }

// size is the text size for bracket characters, or 0 when they are drawn as shapes. openW and
// closeW are the bracket widths, and inner is everything between them: arguments, labels and
// separators.
struct Call {
    int16_t size, openW, closeW, inner;
};

// Arguments, labels and separators; then the bracket size for the row.
static Call measureCallParts(ExprNode *n, Row &r) {
    int16_t first = firstLabel(n->descriptor->code);
    int16_t sep = frmNameWidth(frmNameList, kSeparator);
    int k = 0;
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c), k++) {
        Str255 b, a;
        labelParts(n, first, k, c, b, a);
        // The separator is counted from the second argument on, so n arguments have n - 1 of them.
        r.width = (int16_t)(r.width + StringWidth(b) + StringWidth(a) + (k ? sep : 0));
        rowAdd(r, c);
    }
    Call call{};
    // Taken before the bracket widths are added, because placing finds the first argument by
    // stepping back from the right edge by inner and closeW.
    call.inner = r.width;
    // The brackets are sized to the tallest ascent among the arguments. A result of 0 means no
    // text size is used, and each bracket then takes a fifth of the height: 10 pixels for a row 50
    // high.
    call.size = exprFontSizeForAscent(r.base);
    int16_t height = (int16_t)(r.base + r.depth);
    if (call.size) {
        int16_t old = port()->txSize;
        TextSize(call.size);
        FontInfo bf = fontInfo();
        // A bracket character may be taller than the arguments. Its extra height is added to the
        // depth below, so the baseline stays where the arguments put it.
        height = max(height, lineHeight(bf));
        call.openW = CharWidth(openChar(n));
        call.closeW = CharWidth(closeChar(n));
        TextSize(old);
    } else call.openW = call.closeW = (int16_t)(height / 5);
    r.depth = (int16_t)(height - r.base);
    r.width = (int16_t)(r.width + call.openW + call.closeW);
    return call;
}

static void measureCall(ExprNode *n) {
    Row r = rowStart(0);
    measureCallParts(n, r);
    if (callHasName(n)) {
        // The name is added after the brackets have been sized, so it has no part in choosing
        // their size.
        r.width = (int16_t)(r.width + nameWidth(n));
        // A name drawn in the symbol font can stand taller or hang lower than the text font, so
        // the row makes room for it.
        if (useGlyph(n)) {
            int16_t font = port()->txFont;
            TextFont(exprDisplayFonts()->symbolFont);
            FontInfo sf = fontInfo();
            TextFont(font);
            r.base = max(r.base, sf.ascent);
            r.depth = max(r.depth, (int16_t)(sf.descent + sf.leading));
        }
    }
    rowSet(n, r);
}

// Recomputes the bracket geometry of a measured node.
static Call callGeometry(ExprNode *n) {
    Row r = rowStart(0);
    int16_t first = firstLabel(n->descriptor->code);
    int16_t sep = frmNameWidth(frmNameList, kSeparator);
    int k = 0;
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c), k++) {
        Str255 b, a;
        labelParts(n, first, k, c, b, a);
        // Same sum as in measureCallParts, but the children's widths are read back instead of
        // measured, so nothing is resized during placing or drawing.
        r.width = (int16_t)(r.width + StringWidth(b) + StringWidth(a) + (k ? sep : 0) + exprNodeWidth(c));
    }
    Call call{};
    call.inner = r.width;
    // The node's stored baseline takes the place of the row's ascent used while measuring.
    call.size = exprFontSizeForAscent(n->baseline);
    if (call.size) {
        int16_t old = port()->txSize;
        TextSize(call.size);
        call.openW = CharWidth(openChar(n));
        call.closeW = CharWidth(closeChar(n));
        TextSize(old);
    } else call.openW = call.closeW = (int16_t)(exprNodeHeight(n) / 5);
    return call;
}

static void placeCall(ExprNode *n) {
    Call g = callGeometry(n);
    int16_t first = firstLabel(n->descriptor->code);
    int16_t sep = frmNameWidth(frmNameList, kSeparator);
    // Counting back from the right edge leaves the name and opening bracket on the left without
    // needing their widths.
    int16_t x = (int16_t)(right(n) - g.closeW - g.inner);
    int k = 0;
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c), k++) {
        Str255 b, a;
        labelParts(n, first, k, c, b, a);
        x = (int16_t)(x + StringWidth(b));
        exprPlaceOnBaseline(n, c, x);
        // Advances over the argument, its trailing label and a separator. The order must match the
        // sum in callGeometry and the positions drawCall works out.
        x = (int16_t)(x + exprNodeWidth(c) + StringWidth(a) + sep);
    }
}

static void drawCall(ExprNode *n) {
    Call g = callGeometry(n);
    int16_t first = firstLabel(n->descriptor->code);
    int16_t base = (int16_t)(top(n) + n->baseline);
    int16_t xl = (int16_t)(right(n) - g.closeW - g.inner);
    int k = 0;
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c), k++) {
        Str255 b, a;
        labelParts(n, first, k, c, b, a);
        if (k) {
            // Nothing but the arguments has a stored position, so the separator is found by
            // stepping left from the argument over its leading label and the separator itself.
            MoveT((int16_t)(left(c) - StringWidth(b) - frmNameWidth(frmNameList, kSeparator)), base);
            frmDrawName(frmNameList, kSeparator);
        }
        MoveT((int16_t)(left(c) - StringWidth(b)), base);
        DrawString(b);
        exprDrawNode(c);
        MoveT(right(c), base);
        DrawString(a);
    }
    if (callHasName(n)) {
        MoveT(left(n), base);
        drawNameAtPen(n);
    }
    int16_t xr = (int16_t)(right(n) - g.closeW);
    if (g.size) {
        int16_t old = port()->txSize;
        TextSize(g.size);
        FontInfo bf = fontInfo();
        // Lowers the bracket's baseline if its ascent is larger than the node's, so the character
        // does not stick out above the rectangle.
        int16_t y = (int16_t)(top(n) + max(bf.ascent, n->baseline));
        MoveT((int16_t)(xl - g.openW), y);
        DrawChar(openChar(n));
        MoveT(xr, y);
        DrawChar(closeChar(n));
        TextSize(old);
    } else if (isStateCombo(n)) {
        // Splits the bracket's width between two nested angles: with openW 20, gap is 4 and each
        // angle is 16 wide, so the pair spans 20. A gap of at least 3 keeps the two apart.
        int16_t gap = max((int16_t)(g.openW / 5), (int16_t)3), a = (int16_t)(g.openW - gap);
        // Half the height, so the two strokes of an angle meet in the middle; the halving drops an
        // odd pixel.
        int16_t h = (int16_t)((bottom(n) - top(n)) / 2);
        for (int16_t x0 : {xr, (int16_t)(xr + gap)}) {
            MoveT(x0, top(n));
            Line(a, h);
            Line((int16_t)-a, h);
        }
        for (int16_t x0 : {(int16_t)(xl - gap), xl}) {
            MoveT(x0, top(n));
            Line((int16_t)-a, h);
            Line(a, h);
        }
    } else {
        PenSize(2, 1);
        // Each arc is half an ellipse, so its rectangle is twice the bracket's width. Only the
        // outer half is drawn, which keeps the curve out of the arguments.
        Rect r = {top(n), (int16_t)(xl - g.openW), bottom(n), (int16_t)(xl + g.openW)};
        FrameArc(&r, 0, -180);
        Rect q = {top(n), (int16_t)(right(n) - 2 * g.closeW), bottom(n), right(n)};
        FrameArc(&q, 0, 180);
        PenNormal();
    }
}

// ---- D: label around a single argument

static void measureAround(ExprNode *n) {
    Str255 b, a;
    ExprNode *c = child(n, 0);
    // The label comes straight from the descriptor's name index rather than from firstLabel. There
    // is just one argument, so k is 0.
    labelParts(n, (int16_t)n->descriptor->nameIndex, 0, c, b, a);
    Row r = rowStart((int16_t)(StringWidth(b) + StringWidth(a)));
    if (c) rowAdd(r, c);
    rowSet(n, r);
}
static void placeAround(ExprNode *n) {
    Str255 b, a;
    ExprNode *c = child(n, 0);
    labelParts(n, (int16_t)n->descriptor->nameIndex, 0, c, b, a);
    // The argument starts where the leading label ends; the trailing label follows at the
    // argument's right edge when drawn.
    if (c) exprPlaceOnBaseline(n, c, (int16_t)(left(n) + StringWidth(b)));
}
static void drawAround(ExprNode *n) {
    Str255 b, a;
    ExprNode *c = child(n, 0);
    labelParts(n, (int16_t)n->descriptor->nameIndex, 0, c, b, a);
    int16_t base = (int16_t)(top(n) + n->baseline);
    MoveT(left(n), base);
    DrawString(b);
    // Without an argument the pen stays after the first part, and the trailing text follows on
    // directly.
    if (c) {
        exprDrawNode(c);
        MoveT(right(c), base);
    }
    DrawString(a);
}

// ---- E: brackets drawn with lines

static void measureLines(ExprNode *n) {
    ExprNode *c = child(n, 0);
    Point p = c ? exprMeasureNode(c) : Point{0, 0};
    int16_t b = c ? c->baseline : 0;
    uint32_t code = n->descriptor->code;
    // The minimum width of 11 applies to arguments narrower than 5 pixels. The amount added to the
    // baseline is how far below the top placeLines puts the child: 1 here, 2 for the ceiling, 1
    // for plain bars. The two must change together.
    if (code == C("flor")) exprSetSize(n, (int16_t)(p.v + 3), max((int16_t)(p.h + 6), (int16_t)11), (int16_t)(b + 1));
    else if (code == C("ceil"))
        exprSetSize(n, (int16_t)(p.v + 3), max((int16_t)(p.h + 6), (int16_t)11), (int16_t)(b + 2));
    else exprSetSize(n, (int16_t)(p.v + 2), (int16_t)(p.h + 4), (int16_t)(b + 1));
}
static void placeLines(ExprNode *n) {
    ExprNode *c = child(n, 0);
    if (!c) return;
    uint32_t code = n->descriptor->code;
    if (code == C("flor") || code == C("ceil"))
        exprPlaceNode(c, (int16_t)((left(n) + right(n) - exprNodeWidth(c)) / 2),
                      (int16_t)(top(n) + (code == C("ceil") ? 2 : 1)));
    else exprPlaceNode(c, (int16_t)(left(n) + 2), (int16_t)(top(n) + 1));
}
static void drawLines(ExprNode *n) {
    uint32_t code = n->descriptor->code;
    // x is two pixels in from the right because the pen used for floor and ceiling is two wide and
    // draws to the right of its position.
    int16_t x = (int16_t)(right(n) - 2), b1 = (int16_t)(bottom(n) - 1);
    if (code == C("flor")) {
        PenSize(2, 1);
        // Down the side and then along a short foot turned inwards; the ceiling does the same from
        // the bottom up, which puts its feet at the top.
        MoveT(left(n), top(n)), LineT(left(n), b1), Line(4, 0);
        MoveT(x, top(n)), LineT(x, b1), Line(-4, 0);
    } else if (code == C("ceil")) {
        PenSize(2, 1);
        MoveT(left(n), b1), LineT(left(n), top(n)), Line(4, 0);
        MoveT(x, b1), LineT(x, top(n)), Line(-4, 0);
    } else {
        MoveT(left(n), top(n)), LineT(left(n), b1);
        MoveT((int16_t)(right(n) - 1), top(n)), LineT((int16_t)(right(n) - 1), b1);
    }
    PenNormal();
    if (ExprNode *c = child(n, 0)) exprDrawNode(c);
}

// ---- F: power and root

// An exponent, index or base is measured, placed and drawn a size smaller.
static Point measureSmaller(ExprNode *n, ExprNode *part) {
    int16_t old = port()->txSize;
    // Changes the port's size for this part only. The same step is repeated for placing and
    // drawing, because the part's own procedures measure text again and would otherwise disagree
    // with the size stored here.
    exprFontSmaller(exprNodeFormula(n));
    Point p = exprMeasureNode(part);
    TextSize(old);
    return p;
}
static void placeSmaller(ExprNode *n, ExprNode *part, int16_t h, int16_t v) {
    int16_t old = port()->txSize;
    exprFontSmaller(exprNodeFormula(n));
    exprPlaceNode(part, h, v);
    TextSize(old);
}
static void drawSmaller(ExprNode *n, ExprNode *part) {
    int16_t old = port()->txSize;
    exprFontSmaller(exprNodeFormula(n));
    exprDrawNode(part);
    TextSize(old);
}

static void measurePower(ExprNode *n) {
    ExprNode *base = child(n, 0), *ex = child(n, 1);
    Point pb = base ? exprMeasureNode(base) : Point{0, 0};
    int16_t b = base ? base->baseline : 0, h = pb.v, w = pb.h;
    if (ex) {
        Point pe = measureSmaller(n, ex);
        // An exponent taller than the base's ascent raises the node. With baseline 10, height 13
        // and an exponent 12 high, grow is 5 + 2 = 7, giving baseline 17 and height 20, so the
        // exponent ends 5 pixels above the baseline. A shorter exponent adds no height.
        if (pe.v > b) {
            int16_t grow = (int16_t)(b / 2 + pe.v - b);
            b = (int16_t)(b + grow);
            h = (int16_t)(h + grow);
        }
        w = (int16_t)(w + pe.h);
    }
    exprSetSize(n, h, w, b);
}
static void placePower(ExprNode *n) {
    ExprNode *base = child(n, 0), *ex = child(n, 1);
    // The base stands on the bottom edge and the exponent hangs from the top right, so all the
    // added height ends up above the base.
    if (base) exprPlaceNode(base, left(n), (int16_t)(bottom(n) - exprNodeHeight(base)));
    if (ex) {
        placeSmaller(n, ex, (int16_t)(right(n) - exprNodeWidth(ex)), top(n));
    }
}
static void drawPower(ExprNode *n) {
    ExprNode *base = child(n, 0), *ex = child(n, 1);
    if (base) exprDrawNode(base);
    if (ex) {
        drawSmaller(n, ex);
    }
}

// H is the height of the whole sign and s the width of one of its slanted strokes.
struct RootGeom {
    int16_t H, s;
};
static RootGeom rootGeom(int16_t h1, int16_t h2) {
    // The index sits in the upper half, so twice its height must fit. The other 2 pixels leave
    // space under the top line. A radicand 18 high with an index 8 high gives H = 20 and s = 4.
    int16_t H = (int16_t)(max((int16_t)(2 * h2), h1) + 2);
    return RootGeom{H, (int16_t)(H / 5)};
}
static void measureRoot(ExprNode *n) {
    ExprNode *rad = child(n, 0), *idx = child(n, 1);
    Point p1 = rad ? exprMeasureNode(rad) : Point{0, 0};
    int16_t b1 = rad ? rad->baseline : 0;
    Point p2{0, 0};
    if (idx) {
        p2 = measureSmaller(n, idx);
    }
    RootGeom g = rootGeom(p1.v, p2.v);
    // Left of the radicand there is one stroke of width s, then room for either two more strokes
    // or the index, whichever is wider. The radicand stands on the bottom, so its baseline moves
    // down by H minus its height.
    exprSetSize(n, g.H, (int16_t)(g.s + p1.h + max((int16_t)(2 * g.s), p2.h) + 2), (int16_t)(g.H - p1.v + b1));
}
static void placeRoot(ExprNode *n) {
    ExprNode *rad = child(n, 0), *idx = child(n, 1);
    if (!rad) return;
    RootGeom g = rootGeom(exprNodeHeight(rad), idx ? exprNodeHeight(idx) : 0);
    // The same 2 pixels that measuring added on the right.
    int16_t x = (int16_t)(right(n) - exprNodeWidth(rad) - 2);
    exprPlaceNode(rad, x, (int16_t)(bottom(n) - exprNodeHeight(rad)));
    if (idx) {
        // The index ends one stroke to the left of the radicand, and its bottom rests at
        // mid-height, just above the short rising part of the sign.
        placeSmaller(n, idx, (int16_t)(x - g.s - exprNodeWidth(idx)),
                     (int16_t)((top(n) + bottom(n)) / 2 - exprNodeHeight(idx)));
    }
}
static void drawRoot(ExprNode *n) {
    ExprNode *rad = child(n, 0), *idx = child(n, 1);
    if (!rad) return;
    RootGeom g = rootGeom(exprNodeHeight(rad), idx ? exprNodeHeight(idx) : 0);
    MoveT((int16_t)(right(n) - 1), top(n));
    // Drawn from right to left in one run: the top line, the long stroke down to the bottom, a
    // thicker stroke back up half the height, and a small tick down at the far left.
    LineT(left(rad), top(n));
    Line((int16_t)-g.s, g.H);
    PenSize(1, 2);
    Line((int16_t)-g.s, (int16_t) - (g.H / 2));
    PenSize(1, 1);
    Line((int16_t)-g.s, g.s);
    exprDrawNode(rad);
    // A literal index of 2 is not drawn, as the plain sign already means a square root. It is
    // still measured, so it still takes up width.
    bool two = idx && idx->descriptor->code == kCodeNumber && idx->value.d == 2.0;
    if (idx && !two) {
        drawSmaller(n, idx);
    }
}

// ---- G: overbar

static void measureBar(ExprNode *n) {
    ExprNode *c = child(n, 0);
    Point p = c ? exprMeasureNode(c) : Point{0, 0};
    // Two pixels on top hold the line and its gap, and one on each side lets the line extend past
    // the argument. placeBar uses the same offsets.
    exprSetSize(n, (int16_t)(p.v + 2), (int16_t)(p.h + 2), (int16_t)((c ? c->baseline : 0) + 2));
}
static void placeBar(ExprNode *n) {
    if (ExprNode *c = child(n, 0)) exprPlaceNode(c, (int16_t)(left(n) + 1), (int16_t)(top(n) + 2));
}
static void drawBar(ExprNode *n) {
    MoveT(left(n), top(n));
    LineT((int16_t)(right(n) - 1), top(n));
    if (ExprNode *c = child(n, 0)) exprDrawNode(c);
}

// ---- H: sum and product

struct BigGeom {
    // S is both width and height of the sign's area, L the height of the line for the lower limit,
    // depth the distance from that line's baseline to the bottom, and letterW the width of the
    // index letter with its "=". offset centres that text under the sign.
    int16_t S, L, depth, offset, letterW;
};
static uint8_t indexLetter(ExprNode *n) {
    uint8_t *p = exprNodePayload(n);
    // The letter is the payload's first byte; a missing payload or a zero byte gives 'j'.
    return p && p[0] ? p[0] : 'j';
}
// Limits measured at the smaller size (left set while the caller restores).
static BigGeom bigGeom(ExprNode *n, bool measure) {
    ExprNode *body = child(n, 0), *lo = child(n, 1), *hi = child(n, 2);
    int16_t hb = body ? exprNodeHeight(body) : 0;
    int16_t old = port()->txSize;
    exprFontSmaller(exprNodeFormula(n));
    // Only the measuring pass measures the limits; later passes read the stored sizes. Point takes
    // the vertical value first, hence height before width.
    Point pl = lo ? (measure ? exprMeasureNode(lo) : Point{exprNodeHeight(lo), exprNodeWidth(lo)}) : Point{0, 0};
    int16_t bl = lo ? lo->baseline : 0;
    int16_t lw = (int16_t)(CharWidth(indexLetter(n)) + CharWidth('='));
    FontInfo fi = fontInfo();
    Point pu = hi ? (measure ? exprMeasureNode(hi) : Point{exprNodeHeight(hi), exprNodeWidth(hi)}) : Point{0, 0};
    TextSize(old);
    BigGeom g;
    g.letterW = lw;
    // The sign grows to fit the wider limit plus 4 pixels, or the height of the body. With letterW
    // 10, limits 8 and 12 wide and a body 30 high, S is max(18 + 4, 30) = 30 and offset is (30 -
    // 18) / 2 = 6.
    g.S = max((int16_t)(max((int16_t)(lw + pl.h), pu.h) + 4), hb);
    g.L = max(lineHeight(fi), pl.v);
    g.depth = max((int16_t)(pl.v - bl), (int16_t)(fi.descent + fi.leading));
    g.offset = (int16_t)((g.S - lw - pl.h) / 2);
    (void)pu;
    return g;
}
static void measureBig(ExprNode *n) {
    ExprNode *body = child(n, 0), *hi = child(n, 2);
    // The body must be measured before bigGeom, which reads its height, and the upper limit's
    // height is valid only after bigGeom has measured it.
    Point pb = body ? exprMeasureNode(body) : Point{0, 0};
    BigGeom g = bigGeom(n, true);
    int16_t hu = hi ? exprNodeHeight(hi) : 0;
    int16_t bb = body ? body->baseline : 0;
    // From the top come the upper limit, the sign and the lower limit. The body is centred on the
    // sign: with S = 30, a body 16 high with baseline 12 and an upper limit of 9, the baseline is
    // 7 + 9 + 12 + 1 = 29.
    exprSetSize(n, (int16_t)(g.S + hu + g.L + 2), (int16_t)(g.S + pb.h + 1), (int16_t)((g.S - pb.v) / 2 + hu + bb + 1));
}
static void placeBig(ExprNode *n) {
    ExprNode *body = child(n, 0), *lo = child(n, 1), *hi = child(n, 2);
    BigGeom g = bigGeom(n, false);
    // The body is placed at the normal text size; the smaller size is set only afterwards, for the
    // limits.
    if (body) exprPlaceOnBaseline(n, body, (int16_t)(right(n) - exprNodeWidth(body)));
    int16_t old = port()->txSize;
    exprFontSmaller(exprNodeFormula(n));
    // The lower limit stands right after the letter and "=", on the baseline drawBig uses for
    // them.
    if (lo) exprPlaceNode(lo, (int16_t)(left(n) + g.offset + g.letterW), (int16_t)(bottom(n) - g.depth - lo->baseline));
    if (hi) exprPlaceNode(hi, (int16_t)(left(n) + (g.S - exprNodeWidth(hi)) / 2), top(n));
    TextSize(old);
}
static void drawBig(ExprNode *n) {
    ExprNode *body = child(n, 0), *lo = child(n, 1), *hi = child(n, 2);
    BigGeom g = bigGeom(n, false);
    if (body) exprDrawNode(body);
    int16_t old = port()->txSize;
    exprFontSmaller(exprNodeFormula(n));
    MoveT((int16_t)(left(n) + g.offset), (int16_t)(bottom(n) - g.depth));
    DrawChar(indexLetter(n));
    DrawChar('=');
    if (lo) exprDrawNode(lo);
    if (hi) exprDrawNode(hi);
    TextSize(old);
    int16_t S = g.S, x = (int16_t)(left(n) + S - 2);
    // The sign starts under the upper limit, or at the node's top when there is none.
    int16_t hiBottom = hi ? bottom(hi) : top(n);
    PenSize(2, 1);
    if (n->descriptor->code == kCodeSum) {
        // One continuous line: the upper right serif, the top to the left, in to the middle, back
        // out to the lower left, along the bottom and up the last serif.
        MoveT(x, (int16_t)(hiBottom + 4));
        Line(0, -3);
        Line((int16_t)(2 - S), 0);
        Line((int16_t)(S / 2), (int16_t)(S / 2));
        Line((int16_t)(-S / 2), (int16_t)(S / 2));
        Line((int16_t)(S - 2), 0);
        Line(0, -3);
    } else {
        MoveT(x, hiBottom);
        // After the top bar, the left leg is drawn down from 6 pixels in, then both feet, each 8
        // wide, then the right leg upwards. For S = 30 the legs start at 6 and 22; with a pen 2
        // wide, both are 6 pixels from their edge.
        Line((int16_t)(2 - S), 0);
        Move(6, 0);
        Line(0, S);
        Move(-4, 0);
        Line(8, 0);
        Move((int16_t)(S - 22), 0);
        Line(8, 0);
        Move(-4, 0);
        Line(0, (int16_t)-S);
    }
    PenNormal();
}

// ---- J: literals

static void numberText(ExprNode *n, Str255 s) {
    numFormatDouble(s, n->value.d, 10, 99);
    // Formatting can pad on the left, so leading spaces are counted and removed; otherwise they
    // would widen the box and shift the digits.
    int lead = 0;
    while (lead < s[0] && s[lead + 1] == ' ') lead++;
    if (lead) {
        memmove(s + 1, s + 1 + lead, (size_t)(s[0] - lead));
        s[0] = (uint8_t)(s[0] - lead);
    }
}
// Measuring and drawing a number share its text and the literal font.
static void withNumberText(ExprNode *n, void (*use)(ExprNode *, ConstStr255Param)) {
    Str255 s;
    numberText(n, s);
    // The passed procedure runs between switching to the literal font and restoring the old one,
    // so the measured box fits what is drawn. Both font and size are restored, as
    // exprFontNearestReal may change the size.
    ExprDisplayFonts *fonts = exprDisplayFonts();
    int16_t font = port()->txFont, size = port()->txSize;
    if (fonts->useLiteralFont) {
        TextFont(fonts->literalFont);
        exprFontNearestReal(exprNodeFormula(n));
    }
    use(n, s);
    TextFont(font);
    TextSize(size);
}
static void measureNumber(ExprNode *n) { withNumberText(n, exprMeasureText); }
static void drawNumber(ExprNode *n) { withNumberText(n, exprDrawText); }

// The template's head and tail around "^CHAR", and the literal's text.
static void textParts(ExprNode *n, Str255 head, Str255 tail, Str255 text) {
    Str255 t;
    GetIndString(t, frmNameList, kCharTemplate);
    head[0] = tail[0] = text[0] = 0;
    int at = 0;
    // The bound keeps all five characters of the marker inside the string, and the first match is
    // used.
    for (int i = 1; i + 4 <= t[0]; i++)
        if (memcmp(t + i, "^CHAR", 5) == 0) {
            at = i;
            break;
        }
    if (at) {
        // Splits around the marker: a template of 7 characters with the marker at 2 gives a head
        // of 1 and a tail of 7 - 2 - 4 = 1.
        head[0] = (uint8_t)(at - 1);
        memcpy(head + 1, t + 1, head[0]);
        tail[0] = (uint8_t)(t[0] - at - 4);
        memcpy(tail + 1, t + at + 5, tail[0]);
    } else memcpy(head, t, (size_t)t[0] + 1);
    // A literal longer than 255 bytes is shown only up to there, because a Pascal string can hold
    // no more.
    if (Handle h = n->value.text) {
        Size len = GetHandleSize(h);
        text[0] = (uint8_t)(len > 255 ? 255 : len);
        memcpy(text + 1, *h, text[0]);
    }
}
static void measureString(ExprNode *n) {
    Str255 head, tail, text;
    textParts(n, head, tail, text);
    FontInfo fi = fontInfo();
    // Head and tail are measured before the font is switched, since they are drawn in the
    // surrounding font. Only the literal itself uses the literal font.
    int16_t w = (int16_t)(StringWidth(head) + StringWidth(tail));
    ExprDisplayFonts *fonts = exprDisplayFonts();
    int16_t font = port()->txFont, size = port()->txSize;
    if (fonts->useLiteralFont) {
        TextFont(fonts->literalFont);
        exprFontNearestReal(exprNodeFormula(n));
        FontInfo lf = fontInfo();
        // Both fonts share one line, so the box takes the larger of each metric separately.
        fi.ascent = max(fi.ascent, lf.ascent);
        fi.descent = max(fi.descent, lf.descent);
        fi.leading = max(fi.leading, lf.leading);
    }
    w = (int16_t)(w + StringWidth(text));
    TextFont(font);
    TextSize(size);
    exprSetSize(n, lineHeight(fi), w, fi.ascent);
}
static void drawString(ExprNode *n) {
    Str255 head, tail, text;
    textParts(n, head, tail, text);
    ExprDisplayFonts *fonts = exprDisplayFonts();
    int16_t font = port()->txFont, size = port()->txSize;
    MoveT(left(n), (int16_t)(top(n) + n->baseline));
    // The three pieces follow one another through the pen position, so they must be drawn in this
    // order, with the font switched only for the middle one.
    DrawString(head);
    if (fonts->useLiteralFont) {
        TextFont(fonts->literalFont);
        exprFontNearestReal(exprNodeFormula(n));
    }
    DrawString(text);
    TextFont(font);
    TextSize(size);
    DrawString(tail);
}

static void measureStateLiteral(ExprNode *n) {
    FontInfo fi = fontInfo();
    // A row state needs space for its picture, so small fonts still get a box of at least 20 by
    // 80.
    exprSetSize(n, max(lineHeight(fi), (int16_t)20), max((int16_t)(4 * fi.widMax), (int16_t)80), fi.ascent);
}
static void drawStateLiteral(ExprNode *n) {
    Rect r = {top(n), left(n), bottom(n), right(n)};
    FrameRect(&r);
    // The frame is drawn first and the rectangle then shrunk by a pixel, so the cell cannot paint
    // over the frame.
    InsetRect(&r, 1, 1);
    RgnHandle old = NewRgn();
    GetClip(old);
    RgnHandle clip = NewRgn();
    RectRgn(clip, &r);
    // Intersecting with the previous clip keeps the cell inside its box without uncovering
    // anything an outer clip excludes. The old clip is set again before both regions are disposed.
    SectRgn(clip, old, clip);
    SetClip(clip);
    drawRowStateCell(&r, n->value.state, 1, 0);
    SetClip(old);
    DisposeRgn(clip);
    DisposeRgn(old);
}

static void measureMissing(ExprNode *n) {
    FontInfo fi = fontInfo();
    exprSetSize(n, (int16_t)(lineHeight(fi) - 1), (int16_t)(fi.widMax - 1), fi.ascent);
}
static void drawMissing(ExprNode *n) {
    // The empty slot is framed with a two-pixel pen; pattern and size are put back, as the nodes
    // drawn next share the port.
    Rect r = {top(n), left(n), bottom(n), right(n)};
    drawSetPenPatByCode(1);
    PenSize(2, 2);
    FrameRect(&r);
    drawSetPenPatByCode(0);
    PenSize(1, 1);
}

static void letterText(ExprNode *n, Str255 s) {
    // Makes a Pascal string of length 1, so the index letter can go through the same text
    // procedures as other leaves. It is the same letter drawBig puts under the sign.
    s[0] = 1;
    s[1] = indexLetter(n);
}
static void measureLetter(ExprNode *n) {
    Str255 s;
    letterText(n, s);
    exprMeasureText(n, s);
}
static void drawLetter(ExprNode *n) {
    Str255 s;
    letterText(n, s);
    exprDrawText(n, s);
}

// ---- references: columns, row states, parameters and variables

static void refName(ExprNode *n, Str255 s, uint8_t *face) {
    // The name stays empty if the node has no column or no record to look in, so a broken
    // reference still measures as a line of text.
    s[0] = 0;
    *face = 0;
    ExprDisplayFonts *f = exprDisplayFonts();
    ExprRecord *rec = exprNodeFormula(n);
    uint32_t code = n->descriptor->code;
    if (code == kCodeColumn) {
        if (SmdVar *v = exprColumnOfNode(n)) pstrCopy(smdVarName(v), s);
        *face = f->faces[0];
    } else if (code == kCodeParm || code == kCodeVar) {
        if (rec) exprParmName(rec, code, exprListIndexOfNode(n), s);
        *face = f->faces[code == kCodeParm ? 1 : 2];
    } else getName(n, 0, s);
}
// Measures the name in its own font and face, and also draws it on request. Sharing one routine
// keeps the place of the first bracket the same in all passes. Font and face are restored, so
// brackets and subscripts use the surrounding text.
static int16_t refHead(ExprNode *n, bool draw) {
    Str255 s;
    uint8_t face;
    refName(n, s, &face);
    ExprDisplayFonts *f = exprDisplayFonts();
    GrafPtr p = port();
    int16_t font = p->txFont;
    Style oldFace = p->txFace;
    if (f->useNameFont && n->descriptor->code != kCodeRow) TextFont(f->nameFont);
    TextFace(face);
    int16_t w = StringWidth(s);
    if (draw) {
        MoveT(left(n), (int16_t)(top(n) + n->baseline));
        DrawString(s);
    }
    TextFont(font);
    TextFace(oldFace);
    return w;
}
// A reference with subscripts reads name[s1, s2].
static void measureRef(ExprNode *n) {
    Row r = rowStart(refHead(n, false));
    int k = 0;
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c), k++) {
        // The first subscript is preceded by the bracket and later ones by the separator.
        r.width = (int16_t)(r.width + (k ? frmNameWidth(frmNameList, kSeparator) : CharWidth('[')));
        rowAdd(r, c);
    }
    // Only a reference with at least one subscript gets a closing bracket.
    if (k) r.width = (int16_t)(r.width + CharWidth(']'));
    rowSet(n, r);
}
static void placeRef(ExprNode *n) {
    int16_t x = (int16_t)(left(n) + refHead(n, false) + CharWidth('['));
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c)) {
        exprPlaceOnBaseline(n, c, x);
        // Steps past the subscript and one separator, in line with the widths summed in
        // measureRef.
        x = (int16_t)(x + exprNodeWidth(c) + frmNameWidth(frmNameList, kSeparator));
    }
}
static void drawRef(ExprNode *n) {
    refHead(n, true);
    int16_t base = (int16_t)(top(n) + n->baseline);
    int k = 0;
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c), k++) {
        if (k) {
            MoveT((int16_t)(left(c) - frmNameWidth(frmNameList, kSeparator)), base);
            frmDrawName(frmNameList, kSeparator);
        } else {
            MoveT((int16_t)(left(c) - CharWidth('[')), base);
            DrawChar('[');
        }
        exprDrawNode(c);
        // Leaves the pen after the subscript just drawn, which is where the closing bracket goes
        // once the loop ends.
        MoveT(right(c), base);
    }
    if (k) DrawChar(']');
}

// ---- logarithm and quantile: a prefix function with a subscript

struct Sub {
    int16_t offset;
};
// Finds how far below the node's top the subscript begins, centring it on the bottom of the text
// line. With baseline 12, ascent 10, line height 14 and a subscript 8 high, the line ends at 16
// and the offset is 12. The normal text size must be set here, not the smaller one.
static Sub subGeom(ExprNode *n, int16_t subHeight) {
    FontInfo fi = fontInfo();
    return Sub{(int16_t)(n->baseline - fi.ascent + lineHeight(fi) - subHeight / 2)};
}
static void measureLog(ExprNode *n) {
    ExprNode *a = child(n, 0), *b = child(n, 1);
    Row r = rowStart(nameWidth(n));
    if (a) rowAdd(r, a);
    // Stored before the subscript is dealt with because subGeom reads the node's baseline. The
    // size is set again below with the subscript included, and the baseline stays the same.
    rowSet(n, r);
    if (!b) return;
    Point pb = measureSmaller(n, b);
    Sub s = subGeom(n, pb.v);
    int16_t w = (int16_t)(r.width + CharWidth(' ') + pb.h);
    // The node only gets taller if the subscript reaches below the line; its width and a space are
    // added between name and argument.
    exprSetSize(n, max((int16_t)(r.base + r.depth), (int16_t)(s.offset + pb.v)), w, r.base);
}
static void placeLog(ExprNode *n) {
    ExprNode *a = child(n, 0), *b = child(n, 1);
    if (a) exprPlaceOnBaseline(n, a, (int16_t)(right(n) - exprNodeWidth(a)));
    if (!b) return;
    Sub s = subGeom(n, exprNodeHeight(b));
    // The subscript ends one space before the argument, or before the right edge when there is no
    // argument.
    int16_t end = (int16_t)((a ? left(a) : right(n)) - CharWidth(' '));
    placeSmaller(n, b, (int16_t)(end - exprNodeWidth(b)), (int16_t)(top(n) + s.offset));
}
static void drawLog(ExprNode *n) {
    ExprNode *a = child(n, 0), *b = child(n, 1);
    MoveT(left(n), (int16_t)(top(n) + n->baseline));
    drawNameAtPen(n);
    if (a) exprDrawNode(a);
    if (b) {
        drawSmaller(n, b);
    }
}

// ---- conditionals: a brace and rows

struct CondKind {
    // lead and clause are label indexes, where a lead of 0 means there is no top row. pairs tells
    // whether each clause consists of a condition and a value or of a value alone.
    int16_t lead, clause;
    bool pairs;
};
static CondKind condKind(ExprNode *n) {
    switch (n->descriptor->code) {
        case kCodeMatch: return CondKind{kLabelMatch, kLabelMatchClause, true};
        case kCodeChoose: return CondKind{kLabelChoose, kLabelChooseClause, false};
        default: return CondKind{0, kLabelIf, true};
    }
}
// One row of the table: its value, its condition (or none) and its label.
struct CondRow {
    // cond is null for the else row and for numbered choices; both then show only their label in
    // the right column.
    ExprNode *value, *cond;
    Str255 label;
};
// Walks the rows: calls f for the top row (lead) and every clause row.
template <typename F>
static void condRows(ExprNode *n, F f) {
    CondKind k = condKind(n);
    ExprNode *c = child(n, 0);
    int count = exprNodeChildCount(n);
    // The lead expression is stepped over and not passed to f, so callers handle the top row
    // themselves.
    if (k.lead && c) c = exprNodeNextSibling(c), count--;
    int number = 1;
    while (c) {
        CondRow row{};
        // count is the number of children left, so a single leftover child is the else row. Five
        // children of an "if" go 5, 3, 1: two pairs and then the else. An even number ends without
        // an else row.
        bool last = count == 1;
        if (last) {
            row.value = c;
            GetIndString(row.label, frmNameList, kLabelElse);
        } else if (k.pairs) {
            ExprNode *second = exprNodeNextSibling(c);
            row.cond = c;
            row.value = second;
            GetIndString(row.label, frmNameList, k.clause);
            if (!second) break;
            c = second;
            // A pair uses up two children: one is counted here and the other at the end of the
            // loop.
            count--;
        } else {
            row.value = c;
            Str255 t;
            GetIndString(t, frmNameList, k.clause);
            // Numbered choices have no condition, so the label itself carries the number, counted
            // from 1.
            pstrReplaceParamLong(t, PSTR("^NUM"), number++);
            pstrCopy(t, row.label);
        }
        f(row);
        c = exprNodeNextSibling(c);
        count--;
    }
}
// The widest combination of label and condition decides the column. Conditions must be measured
// already, since their stored widths are used.
static int16_t rightColumnWidth(ExprNode *n) {
    int16_t rc = 0;
    condRows(n,
             [&](CondRow &r) { rc = max(rc, (int16_t)(StringWidth(r.label) + (r.cond ? exprNodeWidth(r.cond) : 0))); });
    return rc;
}
static int16_t topRowWidth(ExprNode *n, ExprNode *lead) {
    CondKind k = condKind(n);
    // The top row crosses both columns: its label, the lead expression and a colon.
    return (int16_t)(frmNameWidth(frmNameList, k.lead) + exprNodeWidth(lead) + CharWidth(':'));
}
static int16_t valueColumnWidth(ExprNode *n) {
    int16_t w = 0;
    condRows(n, [&](CondRow &r) { w = max(w, exprNodeWidth(r.value)); });
    return w;
}
// The brace: the font's '{' scaled to the node's height when the record's
// fonts are outline fonts, else drawn with arcs a fifth of the height wide.
// Payload: brace height and width, the scaling (numerator, denominator as
// points; denominator 0 for the drawn brace), the glyph's origin offset
// and the right column's width.
struct CondBrace {
    int16_t height, width;
    int16_t numer, denom;  // text sizes: the kit scales glyphs through the size
    Point origin;
};
static const unsigned char kBrace = '{';

static bool glyphMetrics(int16_t *yMax, int16_t *yMin, int16_t *width) {
    Fixed aw = 0, lsb = 0;
    Rect bounds;
    Point one = {1, 1};
    bool prefer = GetOutlinePreferred();
    SetOutlinePreferred(1);
    // Metrics are requested for the single brace character at a 1 to 1 scale. The outline
    // preference is a global setting, so it is saved before the call and restored after it.
    OSErr e = OutlineMetrics(1, &kBrace, one, one, yMax, yMin, &aw, &lsb, &bounds);
    SetOutlinePreferred(prefer);
    *width = (int16_t)(aw >> 16);
    // Degenerate metrics count as failure, so condBraceFor never divides by a zero or negative
    // glyph height.
    return e == noErr && *yMax > *yMin && *width > 0;
}

static CondBrace drawnBrace(int16_t height) { return CondBrace{height, (int16_t)(height / 5), 0, 0, {0, 0}}; }

// Starts with the drawn brace and returns it at every obstacle; the glyph is used only if its
// metrics can be read at both the current and the enlarged size.
static CondBrace condBraceFor(ExprNode *n, int16_t height) {
    CondBrace b = drawnBrace(height);
    ExprRecord *rec = exprNodeFormula(n);
    if (!rec || !(rec->flags & exprOutlineSymbolFont) || height <= 0) return b;
    int16_t size = port()->txSize, yMax, yMin, w;
    if (size <= 0 || !glyphMetrics(&yMax, &yMin, &w)) return b;
    // Scales the text size by the ratio of wanted height to glyph height: size 12, height 60 and a
    // glyph 15 high give 48. The product is formed in 32 bits because it can exceed 16.
    int32_t scaled = (int32_t)size * height / (yMax - yMin);
    if (scaled < 1 || scaled > 1000) return b;
    TextSize((int16_t)scaled);
    // The metrics are read again at the new size for the real width, and for yMax, which places
    // the glyph's top at the node's top.
    bool ok = glyphMetrics(&yMax, &yMin, &w);
    TextSize(size);
    if (!ok) return b;
    return CondBrace{height, w, (int16_t)scaled, size, {yMax, 0}};
}

// Payload: brace height and width, scaling numerator and denominator (0:
// drawn with arcs), the glyph's origin (v, h), the right column's width.
static void condBraceStore(ExprNode *n, const CondBrace &b, int16_t rightColumn) {
    uint8_t *p = exprNodePayload(n);
    // The block is seven 16-bit values, 14 bytes, and nothing is written into a smaller payload.
    // condBraceOf makes the same test before reading.
    if (!p || n->descriptor->payloadSize < 14) return;
    const int16_t v[7] = {b.height, b.width, b.numer, b.denom, b.origin.v, b.origin.h, rightColumn};
    memcpy(p, v, sizeof v);
}

static CondBrace condBraceOf(ExprNode *n) {
    uint8_t *p = exprNodePayload(n);
    // Without stored values the brace is worked out from the node's height alone and drawn with
    // arcs.
    if (!p || n->descriptor->payloadSize < 14) return drawnBrace(exprNodeHeight(n));
    int16_t v[7];
    memcpy(v, p, sizeof v);
    return CondBrace{v[0], v[1], v[2], v[3], {v[4], v[5]}};
}

static int16_t condRightColumn(ExprNode *n) {
    FontInfo fi = fontInfo();
    CondKind k = condKind(n);
    int16_t rc = rightColumnWidth(n);
    ExprNode *lead = k.lead ? child(n, 0) : nullptr;
    // The inner width is the values, a comma, a gap of one widest character and the right column.
    int16_t content = (int16_t)(rc + CharWidth(',') + fi.widMax + valueColumnWidth(n));
    // When the top row is wider than the columns, the surplus goes to the right column. With
    // content 100, a top row of 130 and rc 40, rc becomes 70, so the column still begins at the
    // same distance from the values when measured from the right edge.
    if (lead && topRowWidth(n, lead) > content) rc = (int16_t)(rc + topRowWidth(n, lead) - content);
    return rc;
}
// A row is as tall as the font, or as its value and condition where taller.
struct RowExtent {
    int16_t ascent, descent;
};
// Ascent and descent are found separately, so value and condition can share a baseline. The font's
// own line is the minimum.
static RowExtent rowExtent(const FontInfo &fi, ExprNode *value, ExprNode *cond) {
    RowExtent e{max(fi.ascent, value->baseline),
                max((int16_t)(fi.descent + fi.leading), (int16_t)(exprNodeHeight(value) - value->baseline))};
    if (cond) {
        e.ascent = max(e.ascent, cond->baseline);
        e.descent = max(e.descent, (int16_t)(exprNodeHeight(cond) - cond->baseline));
    }
    return e;
}
static void measureCond(ExprNode *n) {
    FontInfo fi = fontInfo();
    CondKind k = condKind(n);
    int16_t height = fi.leading;
    ExprNode *lead = k.lead ? child(n, 0) : nullptr;
    // All children are measured first, because the width and extent helpers below only read stored
    // sizes.
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c)) exprMeasureNode(c);
    int16_t topW = 0;
    if (lead) {
        topW = topRowWidth(n, lead);
        RowExtent e = rowExtent(fi, lead, nullptr);
        height = (int16_t)(height + e.ascent + e.descent);
    }
    condRows(n, [&](CondRow &r) {
        RowExtent e = rowExtent(fi, r.value, r.cond);
        height = (int16_t)(height + e.ascent + e.descent);
    });
    int16_t rc = rightColumnWidth(n);
    int16_t content = (int16_t)(rc + CharWidth(',') + fi.widMax + valueColumnWidth(n));
    if (topW > content) content = topW;
    // The brace depends on the final height, so it is chosen after all rows are added, and its
    // width then goes into the node's.
    CondBrace b = condBraceFor(n, height);
    condBraceStore(n, b, condRightColumn(n));
    // Sets the baseline so that the middle of a neighbour's ascent meets the middle of the block:
    // height 60 and ascent 10 give 35.
    exprSetSize(n, height, (int16_t)(b.width + content), (int16_t)((fi.ascent + height) / 2));
}
// Row by row: the baseline of each row, from the top.
template <typename F>
static void condLayoutRows(ExprNode *n, F f) {
    FontInfo fi = fontInfo();
    CondKind k = condKind(n);
    // Starts below one leading and adds each row's extent, just as measureCond sums the height; a
    // difference between the two would let the rows run out of the box.
    int16_t y = (int16_t)(top(n) + fi.leading);
    if (ExprNode *lead = k.lead ? child(n, 0) : nullptr) {
        RowExtent e = rowExtent(fi, lead, nullptr);
        // The callback gets either a lead node or a row, never both, and checks lead to tell them
        // apart.
        f(nullptr, lead, (int16_t)(y + e.ascent));
        y = (int16_t)(y + e.ascent + e.descent);
    }
    condRows(n, [&](CondRow &r) {
        RowExtent e = rowExtent(fi, r.value, r.cond);
        f(&r, nullptr, (int16_t)(y + e.ascent));
        y = (int16_t)(y + e.ascent + e.descent);
    });
}
static void placeCond(ExprNode *n) {
    int16_t brace = condBraceOf(n).width;
    // The right column is aligned from the right edge, so labels start at the same place in every
    // row whatever the width of the values.
    int16_t rcStart = (int16_t)(right(n) - condRightColumn(n));
    CondKind k = condKind(n);
    condLayoutRows(n, [&](CondRow *r, ExprNode *lead, int16_t base) {
        if (lead) {
            exprPlaceNode(lead, (int16_t)(left(n) + brace + frmNameWidth(frmNameList, k.lead)),
                          (int16_t)(base - lead->baseline));
            return;
        }
        exprPlaceNode(r->value, (int16_t)(left(n) + brace), (int16_t)(base - r->value->baseline));
        if (r->cond)
            exprPlaceNode(r->cond, (int16_t)(rcStart + StringWidth(r->label)), (int16_t)(base - r->cond->baseline));
    });
}
static void drawBrace(const Rect &b) {
    int16_t w = (int16_t)(b.right - b.left), h = (int16_t)(b.bottom - b.top);
    // Radius of the four quarter arcs, a third of the width but at least 3, so that a narrow brace
    // keeps visible curves.
    int16_t t = max((int16_t)(w / 3), (int16_t)3);
    // x is the line of the vertical strokes. With a width of 12, t is 4: the spine lies 4 pixels
    // in, the middle point reaches the left edge and the ends curve right to 8.
    int16_t x = (int16_t)(b.left + t), mid = (int16_t)(b.top + h / 2);
    PenSize(2, 1);
    Rect r1 = {b.top, x, (int16_t)(b.top + 2 * t), (int16_t)(x + 2 * t)};
    FrameArc(&r1, 270, 90);
    MoveT(x, (int16_t)(b.top + t));
    LineT(x, (int16_t)(mid - t));
    Rect r2 = {(int16_t)(mid - 2 * t), (int16_t)(x - 2 * t), mid, x};
    FrameArc(&r2, 90, 90);
    Rect r3 = {mid, (int16_t)(x - 2 * t), (int16_t)(mid + 2 * t), x};
    FrameArc(&r3, 0, 90);
    MoveT(x, (int16_t)(mid + t));
    LineT(x, (int16_t)(b.bottom - t - 1));
    Rect r4 = {(int16_t)(b.bottom - 2 * t), x, b.bottom, (int16_t)(x + 2 * t)};
    FrameArc(&r4, 180, 90);
    PenNormal();
}
static void drawCond(ExprNode *n) {
    CondBrace cb = condBraceOf(n);
    int16_t brace = cb.width;
    if (cb.denom > 0) {
        int16_t size = port()->txSize;
        // Enlargement is done through the text size, so the ratio handed to StdText stays 1 to 1.
        // The old size is restored before the rows are drawn.
        TextSize(cb.numer);
        MoveT((int16_t)(left(n) + cb.origin.h), (int16_t)(top(n) + cb.origin.v));
        Point numer = {1, 1}, denom = {1, 1};
        StdText(1, &kBrace, numer, denom);
        TextSize(size);
    } else {
        Rect b = {top(n), left(n), bottom(n), (int16_t)(left(n) + brace)};
        drawBrace(b);
    }
    int16_t rcStart = (int16_t)(right(n) - condRightColumn(n));
    CondKind k = condKind(n);
    condLayoutRows(n, [&](CondRow *r, ExprNode *lead, int16_t base) {
        if (lead) {
            MoveT((int16_t)(left(n) + brace), base);
            frmDrawName(frmNameList, k.lead);
            exprDrawNode(lead);
            MoveT(right(lead), base);
            DrawChar(':');
            return;
        }
        MoveT(rcStart, base);
        DrawString(r->label);
        if (r->cond) exprDrawNode(r->cond);
        exprDrawNode(r->value);
        // The comma follows the value and not the column, so its position changes with the width
        // of each value.
        MoveT(right(r->value), base);
        DrawChar(',');
    });
}

// ---- range comparisons: a op x op b with the operators from the name

static void rangeOps(ExprNode *n, unsigned char ops[2], bool under[2]) {
    Str255 s;
    getName(n, 0, s);
    // A name too short to supply an operator falls back to '<'.
    ops[0] = s[0] > 0 ? s[1] : '<';
    ops[1] = s[0] > 1 ? s[2] : '<';
    under[0] = under[1] = false;
    // A '=' after an operator character is drawn as an underscore beneath it.
    if (s[0] > 2 && s[2] == '=') {
        // An '=' in second place belongs to the first operator, which moves the second one along:
        // "<=<=" gives two '<', both underlined.
        under[0] = true;
        ops[1] = s[0] > 2 ? s[3] : '<';
        under[1] = s[0] > 3 && s[4] == '=';
    }
}
static void measureRange(ExprNode *n) {
    unsigned char ops[2];
    bool under[2];
    rangeOps(n, ops, under);
    // The operators are counted at their own widths only, since the underline lies within them.
    Row r = rowStart((int16_t)(CharWidth(ops[0]) + CharWidth(ops[1])));
    for (ExprNode *c = child(n, 0); c; c = exprNodeNextSibling(c)) rowAdd(r, c);
    rowSet(n, r);
}
static void placeRange(ExprNode *n) {
    unsigned char ops[2];
    bool under[2];
    rangeOps(n, ops, under);
    ExprNode *a = child(n, 0), *x = child(n, 1), *b = child(n, 2);
    if (a) exprPlaceOnBaseline(n, a, left(n));
    // The middle operand follows the first operator, while the last is set flush right, which
    // leaves the second operator's width between them.
    if (x) exprPlaceOnBaseline(n, x, (int16_t)((a ? right(a) : left(n)) + CharWidth(ops[0])));
    if (b) exprPlaceOnBaseline(n, b, (int16_t)(right(n) - exprNodeWidth(b)));
}
static void drawRangeOp(int16_t x, int16_t base, unsigned char op, bool under) {
    MoveT(x, base);
    DrawChar(op);
    if (under) {
        // The underline lies one pixel below the baseline and starts one pixel in, so it is
        // slightly shorter than the operator.
        MoveT((int16_t)(x + 1), (int16_t)(base + 1));
        Line((int16_t)(CharWidth(op) - 2), 0);
    }
}
static void drawRange(ExprNode *n) {
    unsigned char ops[2];
    bool under[2];
    rangeOps(n, ops, under);
    ExprNode *a = child(n, 0), *x = child(n, 1), *b = child(n, 2);
    int16_t base = (int16_t)(top(n) + n->baseline);
    drawRangeOp(a ? right(a) : left(n), base, ops[0], under[0]);
    if (a) exprDrawNode(a);
    if (x) {
        exprDrawNode(x);
        // The second operator hangs on the middle operand's right edge, so it is drawn only if
        // that operand exists.
        drawRangeOp(right(x), base, ops[1], under[1]);
    }
    if (b) exprDrawNode(b);
}

// ---- assignment block

static void measureAssign(ExprNode *n) {
    FontInfo fi = fontInfo();
    int16_t arrow = nameWidth(n);
    Str255 result;
    // Entry 2 after the function's name is the label in front of the result; the name itself is
    // the arrow.
    getName(n, 2, result);
    int16_t height = 2, width = 0;
    int count = exprNodeChildCount(n);
    ExprNode *c = child(n, 0);
    // Takes children in pairs while a full pair remains. Five children give two rows, and the
    // fifth is left in c as the result; an even number leaves no result row.
    for (int i = 0; c && i + 1 < count; i += 2) {
        ExprNode *v = exprNodeNextSibling(c);
        if (!v) break;
        Point pt = exprMeasureNode(c), pv = exprMeasureNode(v);
        int16_t a = max(max(c->baseline, v->baseline), fi.ascent);
        int16_t d = max(max((int16_t)(pt.v - c->baseline), (int16_t)(pv.v - v->baseline)), fi.descent);
        // Each row has the leading above it and its descent without leading below. assignRows must
        // advance in the same way.
        height = (int16_t)(height + fi.leading + a + d);
        width = max(width, (int16_t)(pt.h + arrow + pv.h));
        c = exprNodeNextSibling(v);
    }
    if (c) {
        Point p = exprMeasureNode(c);
        int16_t a = max(c->baseline, fi.ascent), d = max((int16_t)(p.v - c->baseline), fi.descent);
        height = (int16_t)(height + fi.leading + a + d);
        width = max(width, (int16_t)(StringWidth(result) + p.h));
    }
    // The 3 extra pixels hold the vertical rule on the left and its gap. The baseline centres the
    // block on the surrounding text, as in measureCond.
    exprSetSize(n, height, (int16_t)(width + 3), (int16_t)((fi.ascent + height) / 2));
}
// Calls f with target, value and baseline for each pair, and with a null target for the result. It
// reads stored sizes, so the children must be measured beforehand.
template <typename F>
static void assignRows(ExprNode *n, F f) {
    FontInfo fi = fontInfo();
    int16_t y = (int16_t)(top(n) + 1);
    int count = exprNodeChildCount(n);
    ExprNode *c = child(n, 0);
    for (int i = 0; c && i + 1 < count; i += 2) {
        ExprNode *v = exprNodeNextSibling(c);
        if (!v) break;
        int16_t a = max(max(c->baseline, v->baseline), fi.ascent);
        int16_t d = max(max((int16_t)(exprNodeHeight(c) - c->baseline), (int16_t)(exprNodeHeight(v) - v->baseline)),
                        fi.descent);
        f(c, v, (int16_t)(y + fi.leading + a));
        y = (int16_t)(y + fi.leading + a + d);
        c = exprNodeNextSibling(v);
    }
    if (c) f(nullptr, c, (int16_t)(y + fi.leading + max(c->baseline, fi.ascent)));
}
static void placeAssign(ExprNode *n) {
    int16_t arrow = nameWidth(n);
    Str255 result;
    getName(n, 2, result);
    int16_t x0 = (int16_t)(left(n) + 3);
    assignRows(n, [&](ExprNode *t, ExprNode *v, int16_t base) {
        if (t) {
            exprPlaceNode(t, x0, (int16_t)(base - t->baseline));
            // The value is positioned from the target's right edge, so the target must be placed
            // first. Arrows are therefore not aligned between rows.
            exprPlaceNode(v, (int16_t)(right(t) + arrow), (int16_t)(base - v->baseline));
        } else exprPlaceNode(v, (int16_t)(x0 + StringWidth(result)), (int16_t)(base - v->baseline));
    });
}
static void drawAssign(ExprNode *n) {
    Str255 result;
    getName(n, 2, result);
    MoveT(left(n), top(n));
    LineT(left(n), (int16_t)(bottom(n) - 2));
    assignRows(n, [&](ExprNode *t, ExprNode *v, int16_t base) {
        if (t) {
            exprDrawNode(t);
            MoveT(right(t), base);
            // The arrow is drawn from the target's right edge, filling the gap placeAssign left.
            drawNameAtPen(n);
        } else {
            MoveT((int16_t)(left(n) + 3), base);
            DrawString(result);
        }
        exprDrawNode(v);
    });
}

// ---- the table of families

static void set(FrmHandlers *h, FrmNodeProc m, FrmNodeProc p, FrmNodeProc d) {
    // Writes only the three display members and leaves those for evaluation and assignment as they
    // were.
    h->frmMeasure = m;
    h->frmPlace = p;
    h->frmDraw = d;
}
static bool isOneOf(uint32_t code, std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes)
        if (c == code) return true;
    return false;
}

// Tries the larger families as lists, then single codes, then leaves. Any code matched nowhere
// gets the call family, so every function has something to show and no failure is reported.
void exprDisplayHandlers(uint32_t code, FrmHandlers *h) {
    if (isOneOf(code, {C("+   "), C("-   "), C("*   "), C("mod "), C("||  "), C("cont"), 0xB2202020, C("<   "),
                       C("=   "), 0xAD202020, C(">   "), 0xB3202020, C("and "), C("or  ")}))
        return set(h, measureInfix, placeInfix, drawInfix);
    if (isOneOf(code, {0xB278B220, 0xB2783C20, 0x3C78B220, C("<x< ")}))
        return set(h, measureRange, placeRange, drawRange);
    if (isOneOf(code, {kCodeIf, kCodeMatch, kCodeChoose})) return set(h, measureCond, placeCond, drawCond);
    if (isOneOf(code, {C("amin"), C("anhr"), C("aday"), C("awee"), C("ayea")}))
        return set(h, measureAround, placeAround, drawAround);
    if (isOneOf(code, {C("flor"), C("ceil"), 0x7C78207C})) return set(h, measureLines, placeLines, drawLines);
    if (isOneOf(code, {kCodeSum, kCodeProduct})) return set(h, measureBig, placeBig, drawBig);
    if (isOneOf(code, {kCodeColumn, kCodeParm, kCodeVar, kCodeRow})) return set(h, measureRef, placeRef, drawRef);
    if (isOneOf(code, {C("sin "), C("cos "), C("tan "), C("asin"), C("acos"), C("atan"), C("sinh"),   C("cosh"),
                       C("tanh"), C("asnh"), C("acsh"), C("atnh"), C("ln  "), C("ln0 "), kCodeNegate, C("std "),
                       C("N   "), C("leng"), C("abcd"), C("ABCD"), C("trim"), C("num "), C("char"),   C("not "),
                       C("hue "), C("shad"), C("colr"), C("mark"), C("excl"), C("labl"), C("hide"),   C("sel "),
                       C("clof"), C("mkof"), C("excd"), C("lbld"), C("hidn"), C("seld")}))
        return set(h, measureNamed, placeNamed, drawNamed);
    switch (code) {
        case C("/   "): return set(h, measureFraction, placeFraction, drawFraction);
        case C("^   "): return set(h, measurePower, placePower, drawPower);
        case 0xC3202020: return set(h, measureRoot, placeRoot, drawRoot);
        case C("mean"): return set(h, measureBar, placeBar, drawBar);
        case C("log "):
        case C("%   "): return set(h, measureLog, placeLog, drawLog);
        case kCodeAssign: return set(h, measureAssign, placeAssign, drawAssign);
        // Literals and the index letter have no children to position, hence the empty place
        // procedure.
        case kCodeNumber: return set(h, measureNumber, exprPlaceNothing, drawNumber);
        case kCodeText: return set(h, measureString, exprPlaceNothing, drawString);
        case kCodeRowState: return set(h, measureStateLiteral, exprPlaceNothing, drawStateLiteral);
        case kCodeMissing: return set(h, measureMissing, exprPlaceNothing, drawMissing);
        case kCodeIndex: return set(h, measureLetter, exprPlaceNothing, drawLetter);
        default: break;
    }
    // Leaves (family I) show their name; everything with arguments is a call.
    static const uint32_t leaves[] = {C("i   "), C("n   "), kCodePi,   kCodeE,    kCodeDelta, C("seed"),
                                      C("?uni"), C("?exp"), C("?nor"), C("?cau"), C("?shf"),  C("tday")};
    for (uint32_t c : leaves)
        if (c == code) return set(h, exprMeasureName, exprPlaceNothing, exprDrawName);
    set(h, measureCall, placeCall, drawCall);
}
