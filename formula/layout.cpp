// The layout drivers, the text primitives and the size ladder of formula
// display. Handlers never call each other directly: they go through
// exprMeasureNode, exprPlaceNode and exprDrawNode so that every node's own
// family decides its shape.
#include "formula/layout.h"
#include "formula/record.h"
#include "kit/text.h"
#include "kit/resource.h"

static ExprDisplayFonts gFonts;
static bool gFontsSet;
static Boolean gClipTest = 1;
static ExprRealFontProc gRealFont;

void exprDefaultDisplayFonts(ExprDisplayFonts *f) {
    *f = ExprDisplayFonts{};
    f->displayFont = 20;  // a serif face reads as mathematics
    f->displaySize = 14;
    f->literalFont = 20;
    f->nameFont = 20;
    f->symbolFont = 23;
    f->outline = 1;
    f->faces[0] = 0;
    f->faces[1] = italic;
    f->faces[2] = italic;
}

ExprDisplayFonts *exprDisplayFonts(void) {
    if (!gFontsSet) {
        exprDefaultDisplayFonts(&gFonts);
        gFontsSet = true;
    }
    return &gFonts;
}

void exprSetRealFontProc(ExprRealFontProc proc) { gRealFont = proc; }
static bool realFont(int16_t font, int16_t size) { return gRealFont ? gRealFont(font, size) : RealFont(font, size); }

static GrafPtr port() {
    GrafPtr p;
    GetPort(&p);
    return p;
}

// ---- drivers

Point exprMeasureNode(ExprNode *node) {
    FrmNodeProc m = node->descriptor->h.frmMeasure;
    if (m) m(node);
    else exprMeasureName(node);
    return Point{node->rect[2], node->rect[3]};
}

void exprPlaceNode(ExprNode *node, int16_t dh, int16_t dv) {
    node->rect[0] = (int16_t)(node->rect[0] + dv);
    node->rect[2] = (int16_t)(node->rect[2] + dv);
    node->rect[1] = (int16_t)(node->rect[1] + dh);
    node->rect[3] = (int16_t)(node->rect[3] + dh);
    if (FrmNodeProc p = node->descriptor->h.frmPlace) p(node);
}

void exprDrawNode(ExprNode *node) {
    if (gClipTest) {
        Rect r = {node->rect[0], node->rect[1], node->rect[2], node->rect[3]};
        GrafPtr p = port();
        if (p && p->visRgn && !RectInRgn(&r, p->visRgn)) return;
    }
    FrmNodeProc d = node->descriptor->h.frmDraw;
    if (d) d(node);
    else exprDrawName(node);
}

void exprSetDrawClipTest(Boolean on) { gClipTest = on; }

void exprLayout(ExprNodes nodes) {
    if (!nodes || exprNodesCount(nodes) < 1) return;
    // Layout allocates nothing, but handlers hold node pointers across calls.
    SignedByte state = HGetState(nodes);
    HLock(nodes);
    exprNothing();
    ExprNode *root = exprNodeAt(nodes, 0);
    exprMeasureNode(root);
    exprPlaceNode(root, 0, 0);
    exprNothingEnd();
    HSetState(nodes, state);
}

// ---- text

void exprSetSize(ExprNode *node, int16_t height, int16_t width, int16_t baseline) {
    node->rect[0] = 0;
    node->rect[1] = 0;
    node->rect[2] = height;
    node->rect[3] = width;
    node->baseline = baseline;
}

void exprPlaceOnBaseline(ExprNode *node, ExprNode *child, int16_t x) {
    exprPlaceNode(child, x, (int16_t)(node->rect[0] + node->baseline - child->baseline));
}

void exprMeasureText(ExprNode *node, ConstStr255Param s) {
    FontInfo fi;
    GetFontInfo(&fi);
    exprSetSize(node, (int16_t)(fi.ascent + fi.descent + fi.leading), StringWidth(s), fi.ascent);
}

void exprDrawText(ExprNode *node, ConstStr255Param s) {
    MoveT(node->rect[1], (int16_t)(node->rect[0] + node->baseline));
    DrawString(s);
}

// The name to show and whether it is the symbol glyph.
static bool nodeName(ExprNode *node, Str255 s) {
    FrmDescriptor *d = node->descriptor;
    s[0] = 0;
    if (!d->nameList) return false;
    ExprRecord *rec = exprNodeFormula(node);
    bool glyph = (d->flags & frmSymbolName) && rec && (rec->flags & exprSymbolGlyphs);
    GetIndString(s, (int16_t)d->nameList, (int16_t)(d->nameIndex + (glyph ? 1 : 0)));
    return glyph;
}

void exprMeasureName(ExprNode *node) {
    Str255 s;
    int16_t font = port()->txFont;
    bool glyph = nodeName(node, s);
    if (glyph) TextFont(exprDisplayFonts()->symbolFont);
    exprMeasureText(node, s);
    if (glyph) TextFont(font);
}

void exprDrawName(ExprNode *node) {
    Str255 s;
    int16_t font = port()->txFont;
    bool glyph = nodeName(node, s);
    if (glyph) TextFont(exprDisplayFonts()->symbolFont);
    exprDrawText(node, s);
    if (glyph) TextFont(font);
}

void exprPlaceNothing(ExprNode *) {}

int16_t frmNameWidth(int16_t list, int16_t index) {
    Str255 s;
    GetIndString(s, list, index);
    return StringWidth(s);
}

void frmDrawName(int16_t list, int16_t index) {
    Str255 s;
    GetIndString(s, list, index);
    DrawString(s);
}

int16_t exprNameWidth(int16_t list, int16_t index) { return frmNameWidth(list, index); }

// ---- sizes

static const int16_t kLadder[] = {9, 10, 12, 14, 18, 20, 24, 36};
enum { kLadderN = 8 };

static bool outlineMode(void) {
    ExprDisplayFonts *f = exprDisplayFonts();
    return f->outline && port()->txFont == f->displayFont;
}

static int ladderIndex(int16_t s) {
    for (int i = 0; i < kLadderN; i++)
        if (kLadder[i] == s) return i;
    return -1;
}

// One step along the ladder, down (-1) or up (+1), to the first real size.
static bool ladderStep(int dir) {
    GrafPtr p = port();
    int16_t s = p->txSize;
    int at = ladderIndex(s);
    if (at < 0 || (dir < 0 && at == 0) || (dir > 0 && at == kLadderN - 1)) return false;
    for (int i = at + dir; i >= 0 && i < kLadderN; i += dir)
        if (realFont(p->txFont, kLadder[i])) {
            TextSize(kLadder[i]);
            return true;
        }
    return false;
}

static bool scaleStep(int num, int den) {
    int16_t s = port()->txSize;
    int16_t t = (int16_t)(s * num / den);
    if (t < 3) return false;
    TextSize(t);
    return realFont(port()->txFont, t);
}

Boolean exprFontSmaller(ExprRecord *) { return outlineMode() ? scaleStep(3, 4) : ladderStep(-1); }
Boolean exprFontLarger(ExprRecord *) { return outlineMode() ? scaleStep(4, 3) : ladderStep(+1); }

void exprFontNearestReal(ExprRecord *) {
    GrafPtr p = port();
    int16_t s = p->txSize;
    if (realFont(p->txFont, s)) return;
    int16_t up = 0, down = 0;
    for (int i = 0; i < kLadderN; i++) {
        if (kLadder[i] > s && !up && realFont(p->txFont, kLadder[i])) up = kLadder[i];
        if (kLadder[i] < s && realFont(p->txFont, kLadder[i])) down = kLadder[i];
    }
    if (up && down) TextSize(s - down <= up - s ? down : up);
    else if (up || down) TextSize(up ? up : down);
}

int16_t exprFontSizeForAscent(int16_t target) {
    FontInfo fi;
    GetFontInfo(&fi);
    GrafPtr p = port();
    if (fi.ascent <= 0) return 0;
    int16_t size = (int16_t)(p->txSize * target / fi.ascent);
    for (int k = 0; k < 4; k++)
        if (size - k > 0 && realFont(p->txFont, (int16_t)(size - k))) return (int16_t)(size - k);
    return 0;
}
