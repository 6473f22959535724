// Formula layout: the geometry each display family derives from its
// children (fractions, roots, sums, conditionals, brackets, baselines),
// the size ladder of scripts, and pictures of formulas compared with their
// reference images.
#include <cstdlib>
#include <string>

#include "formula/tests/fxtest.h"
#include "formula/layout.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/text.h"

namespace layouttest {

namespace {

// Prefers TMPDIR on each platform. The result of mkdir is ignored on purpose, since on Windows it
// fails whenever the directory is already there from an earlier run.
std::string tempDir() {
    const char *t = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!t) t = std::getenv("TEMP");
    std::string d = std::string(t ? t : ".") + "\\qob-formula-layout";
    (void)!std::system(("mkdir \"" + d + "\" 2>NUL").c_str());
#else
    std::string d = std::string(t ? t : "/tmp") + "/qob-formula-layout";
    (void)!std::system(("mkdir -p '" + d + "'").c_str());
#endif
    return d;
}

ExprNodes N(double x) { return exprMakeNumber(x); }

// Reads one pixel without its top byte. A point outside the port, or a port without a buffer,
// reads as white, so a test for black (0) fails there instead of touching foreign memory. The step
// of 4 bytes holds only for ports 32 bits deep, as the ones made here are.
uint32_t pixel(GrafPtr port, int16_t x, int16_t y) {
    QDBuffer b;
    if (!QDGetPortBuffer(port, &b) || x < 0 || y < 0 || x >= b.width || y >= b.height) return 0xFFFFFF;
    return *(uint32_t *)((char *)b.pixels + (size_t)y * b.rowBytes + (size_t)x * 4) & 0xFFFFFF;
}
ExprNodes Over(uint32_t code, std::initializer_list<ExprNodes> args) {
    ExprNodes f = nullptr;
    for (ExprNodes a : args) f = exprNodesJoinOpt(f, a);
    return exprMakeOver(code, f);
}

// Gives each test an offscreen port set to the display font, because layout and drawing work in
// the current port. The metrics in fi belong to that font at full size, and the expected geometry
// is computed from them, so the tests do not depend on one particular font.
struct Layout : ::testing::Test {
    GWorldPtr gw = nullptr;
    GrafPtr old = nullptr;
    FontInfo fi{};
    void SetUp() override {
        GetPort(&old);
        // A Rect runs top, left, bottom, right: 200 high and 400 wide. The nodes' rect arrays use
        // the same order, so rect[1] is the left edge and rect[2] the bottom.
        Rect r = {0, 0, 200, 400};
        ASSERT_EQ(NewGWorld(&gw, 32, &r, nullptr, nullptr, 0), noErr);
        SetPort((GrafPtr)gw);
        ExprDisplayFonts *f = exprDisplayFonts();
        exprDefaultDisplayFonts(f);
        TextFont(f->displayFont);
        TextSize(f->displaySize);
        GetFontInfo(&fi);
    }
    void TearDown() override {
        // SizeLadder installs its own font test, which must not reach the tests after it.
        exprSetRealFontProc(nullptr);
        // The old port comes back before the world is disposed of, so the current port never
        // points at freed memory.
        SetPort(old);
        DisposeGWorld(gw);
    }
    // Nodes lie in prefix order, so index 0 is the root and index 1 its first child; where later
    // children fall depends on the size of the subtrees before them.
    ExprNode *at(ExprNodes n, int i) { return exprNodeAt(n, i); }
    static int16_t h(ExprNode *n) { return exprNodeHeight(n); }
    static int16_t w(ExprNode *n) { return exprNodeWidth(n); }
    // The font functions change the current port, so the size is read back from there.
    int16_t size() {
        GrafPtr p;
        GetPort(&p);
        return p->txSize;
    }
};

TEST_F(Layout, FractionStacksItsPartsWithRoomForTheBar) {
    struct Case {
        const char *what;
        ExprNodes nodes;
    } cases[] = {
        {"1/2", exprMakeDiv(N(1), N(2))},
        {"1/(22+333)", exprMakeDiv(N(1), exprMakeAdd(N(22), N(333)))},
        {"(4/5)/6", exprMakeDiv(exprMakeDiv(N(4), N(5)), N(6))},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        exprLayout(c.nodes);
        // The children are found through the tree, not by index: in (4/5)/6 the nodes are two
        // divisions, 4, 5 and 6, which puts the second child of the root at index 4.
        ExprNode *f = at(c.nodes, 0), *a = exprNodeFirstChild(f), *b = exprNodeNextSibling(a);
        EXPECT_EQ(w(f), std::max(w(a), w(b)) + 5);
        EXPECT_EQ(h(f), h(a) + h(b) + 4);
        // The bar lies half an ascent above the baseline, so that it lines up with the middle of
        // text beside it. With an ascent of 12 and a numerator 16 high the baseline is 6 + 16 + 1
        // = 23 below the top.
        EXPECT_EQ(f->baseline, fi.ascent / 2 + h(a) + 1);
        EXPECT_EQ(a->rect[0], f->rect[0]);
        EXPECT_EQ(b->rect[2], f->rect[2]);
        // The numerator is centered with integer division: in a fraction from 0 to 25 a part 10
        // wide starts at 7.
        EXPECT_EQ(a->rect[1], (f->rect[1] + f->rect[3] - w(a)) / 2);
        exprNodesDispose(c.nodes);
    }
}

TEST_F(Layout, FractionBarStopsShortOfBothEdges) {
    ExprNodes n = exprMakeDiv(N(1), N(2));
    exprLayout(n);
    ExprNode *f = at(n, 0), *a = exprNodeFirstChild(f);
    Rect all = {0, 0, 200, 400};
    EraseRect(&all);
    exprDrawNode(f);
    // Of the four rows that the height adds to the two parts, the bar takes the second and third,
    // so its first row is one below the numerator's bottom edge.
    int16_t y = (int16_t)(a->rect[2] + 1);
    auto black = [&](int16_t x, int16_t yy) { return pixel((GrafPtr)gw, x, yy) == 0; };
    // The right edge is exclusive, so the last column of the fraction is rect[3] - 1. The bar
    // leaves that column and the first one white, which keeps the bars of neighboring fractions
    // apart.
    EXPECT_FALSE(black(f->rect[1], y));
    EXPECT_TRUE(black((int16_t)(f->rect[1] + 1), y));
    EXPECT_TRUE(black((int16_t)(f->rect[1] + 1), (int16_t)(y + 1)));  // two pixels high
    EXPECT_TRUE(black((int16_t)(f->rect[3] - 2), y));
    EXPECT_FALSE(black((int16_t)(f->rect[3] - 1), y));
    exprNodesDispose(n);
}

TEST_F(Layout, SideBySideChildrenShareTheBaseline) {
    // 1 + 2/3: the fraction's baseline sets the row's.
    ExprNodes n = exprMakeAdd(N(1), exprMakeDiv(N(2), N(3)));
    exprLayout(n);
    ExprNode *s = at(n, 0), *one = at(n, 1), *frac = at(n, 2);
    EXPECT_EQ(s->baseline, std::max<int16_t>(fi.ascent, frac->baseline));
    for (ExprNode *c : {one, frac}) EXPECT_EQ(c->rect[0] + c->baseline, s->rect[0] + s->baseline);
    // Below the baseline the row needs the larger of the text's descent with leading and what the
    // fraction has under its own baseline; a row sized by the text alone would cut the
    // denominator.
    int16_t depth = std::max<int16_t>(fi.descent + fi.leading, h(frac) - frac->baseline);
    EXPECT_EQ(h(s), s->baseline + depth);
    EXPECT_EQ(one->rect[1], s->rect[1]);
    EXPECT_EQ(frac->rect[3], s->rect[3]);
    Str255 plus;
    // The operator has no node of its own for the sign, so its width is measured from the name
    // list's string, in the same font the layout used.
    GetIndString(plus, frmNameList, 11);
    EXPECT_EQ(w(s), w(one) + w(frac) + StringWidth(plus));
    exprNodesDispose(n);
}

TEST_F(Layout, ConditionalRowsAndBrace) {
    // if x then 1, otherwise 2: two rows, a brace a fifth of the height wide.
    ExprNodes n = Over(kCodeIf, {exprMakeBinary(frmCode("<   "), N(1), N(2)), N(10), N(20)});
    exprLayout(n);
    ExprNode *c = at(n, 0);
    int16_t brace = (int16_t)(h(c) / 5);
    // The comparison takes indexes 1 to 3 with its two operands, so the value is node 4 and the
    // else value node 5.
    ExprNode *value = at(n, 4), *elseValue = at(n, 5);
    EXPECT_EQ(value->rect[1], c->rect[1] + brace);
    EXPECT_EQ(elseValue->rect[1], c->rect[1] + brace);
    EXPECT_GT(elseValue->rect[0], value->rect[0]);  // the else row is below
    int16_t rowH = (int16_t)(fi.ascent + fi.descent + fi.leading);
    // With ascent 12, descent 3 and leading 1 a row is 16 high, the whole 1 + 32 = 33, the brace
    // 33 / 5 = 6 wide and the baseline (12 + 33) / 2 = 22.
    EXPECT_EQ(h(c), fi.leading + 2 * rowH);
    EXPECT_EQ(c->baseline, (fi.ascent + h(c)) / 2);
    exprNodesDispose(n);
    // Choose with three choices: a top row and three rows.
    n = Over(kCodeChoose, {N(2), N(10), N(20), N(30)});
    exprLayout(n);
    c = at(n, 0);
    // The selector has the top row to itself, so three choices make four rows; with the metrics
    // above that is 1 + 64 = 65.
    EXPECT_EQ(h(c), fi.leading + 4 * rowH);
    EXPECT_LT(at(n, 1)->rect[0], at(n, 2)->rect[0]);
    exprNodesDispose(n);
}

TEST_F(Layout, RootSlopeAndIndexPlace) {
    ExprNodes n = Over(0xC3202020, {N(12345), N(3)});
    exprLayout(n);
    ExprNode *r = at(n, 0), *rad = at(n, 1), *idx = at(n, 2);
    // The index ends at half the height, so the root must be at least twice as high as its index.
    // A radicand 16 high with an index 12 high gives H = 24 + 2 = 26 and a slope s of 26 / 5 = 5.
    int16_t H = (int16_t)(std::max<int16_t>(2 * h(idx), h(rad)) + 2), s = (int16_t)(H / 5);
    EXPECT_EQ(h(r), H);
    // The space left of the radicand is two slopes or the index's width, whichever is larger, so a
    // wide index pushes the radicand to the right instead of running into it.
    EXPECT_EQ(w(r), s + w(rad) + std::max<int16_t>(2 * s, w(idx)) + 2);
    // The radicand stands on the bottom of the root, so the root takes over its baseline and lines
    // up with neighbors as the bare radicand would.
    EXPECT_EQ(r->baseline, H - h(rad) + rad->baseline);
    EXPECT_EQ(rad->rect[3], r->rect[3] - 2);
    EXPECT_EQ(rad->rect[2], r->rect[2]);
    EXPECT_EQ(idx->rect[2], (r->rect[0] + r->rect[2]) / 2);
    EXPECT_EQ(idx->rect[3], rad->rect[1] - s);
    EXPECT_LT(h(idx), h(rad));  // the index is set smaller
    exprNodesDispose(n);
}

TEST_F(Layout, SumSignCoversBodyAndLimits) {
    ExprNodes n = Over(kCodeSum, {exprMakeDiv(N(1), N(2)), N(1), N(100)});
    // The letter is stored in the node's payload and must be there before layout, because the
    // lower limit is drawn after the letter and an equals sign and their width counts.
    exprNodePayload(at(n, 0))[0] = 'j';
    exprLayout(n);
    // The fraction in the body takes nodes 1 to 3, which puts the lower limit at 4 and the upper
    // at 5.
    ExprNode *s = at(n, 0), *body = at(n, 1), *lo = at(n, 4), *hi = at(n, 5);
    // The side of the sign is worked back from the total width, less the body and one pixel
    // between them.
    int16_t S = (int16_t)(w(s) - w(body) - 1);
    EXPECT_GE(S, h(body));
    // Letter and limits are set at three quarters of the size, 9 for a size of 12, so they are
    // measured at that size before the display size is put back.
    TextSize((int16_t)(size() * 3 / 4));
    int16_t letter = (int16_t)(CharWidth('j') + CharWidth('='));
    FontInfo small;
    GetFontInfo(&small);
    TextSize(exprDisplayFonts()->displaySize);
    // The sign is square: S is its width here and its height in the sum below. It grows with
    // whichever needs more, the wider limit plus 4 or the height of the body.
    EXPECT_EQ(S, std::max<int16_t>(std::max<int16_t>(letter + w(lo), w(hi)) + 4, h(body)));
    int16_t L = std::max<int16_t>(small.ascent + small.descent + small.leading, h(lo));
    EXPECT_EQ(h(s), S + h(hi) + L + 2);
    EXPECT_EQ(hi->rect[0], s->rect[0]);
    EXPECT_EQ(body->rect[3], s->rect[3]);
    EXPECT_EQ(body->rect[0] + body->baseline, s->rect[0] + s->baseline);
    exprNodesDispose(n);
}

TEST_F(Layout, LineBracketsAndScripts) {
    // A floor around a narrow argument is still 11 wide; an exponent sits
    // smaller at the top right.
    ExprNodes n = Over(frmCode("flor"), {N(1)});
    exprLayout(n);
    // The brackets add 6, so an argument 4 wide would come to 10 and the minimum of 11 applies;
    // from 5 on the sum decides.
    EXPECT_EQ(w(at(n, 0)), std::max<int16_t>(w(at(n, 1)) + 6, 11));
    EXPECT_EQ(h(at(n, 0)), h(at(n, 1)) + 3);
    exprNodesDispose(n);
    n = Over(frmCode("^   "), {N(7), N(2)});
    exprLayout(n);
    ExprNode *p = at(n, 0), *base = at(n, 1), *ex = at(n, 2);
    EXPECT_LT(h(ex), h(base));
    EXPECT_EQ(ex->rect[3], p->rect[3]);
    EXPECT_EQ(ex->rect[0], p->rect[0]);
    EXPECT_EQ(base->rect[2], p->rect[2]);
    // The exponent starts right where the base ends, with no gap between them.
    EXPECT_EQ(w(p), w(base) + w(ex));
    exprNodesDispose(n);
}

// A font with the ladder's sizes 9, 12, 18 and 36 only.
bool gappedFont(int16_t, int16_t s) { return s == 9 || s == 12 || s == 18 || s == 36; }
// With every positive size real, the font never stands in the way and the results show the ladder
// alone.
bool everySize(int16_t, int16_t s) { return s > 0; }

TEST_F(Layout, SizeLadder) {
    exprDisplayFonts()->outline = 0;
    // A result of 0 must leave the size as it was. That covers both ends, 9 down and 36 up, and
    // sizes off the ladder such as 11, 13 and 40. With the gapped font a step passes over sizes
    // that are not real: 36 down skips 24 and lands on 18.
    struct Case {
        ExprRealFontProc real;
        int16_t from;
        bool larger;
        Boolean result;
        int16_t to;
    } cases[] = {
        {everySize, 12, false, 1, 10}, {everySize, 36, false, 1, 24}, {everySize, 10, false, 1, 9},
        {everySize, 9, false, 0, 9},   {everySize, 11, false, 0, 11}, {everySize, 13, false, 0, 13},
        {everySize, 30, false, 0, 30}, {everySize, 40, false, 0, 40}, {everySize, 24, true, 1, 36},
        {everySize, 36, true, 0, 36},  {everySize, 16, true, 0, 16},  {gappedFont, 36, false, 1, 18},
        {gappedFont, 12, false, 1, 9}, {gappedFont, 12, true, 1, 18}, {gappedFont, 24, true, 1, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.larger ? " up" : " down"));
        exprSetRealFontProc(c.real);
        TextSize(c.from);
        Boolean r = c.larger ? exprFontLarger(nullptr) : exprFontSmaller(nullptr);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(size(), c.to);
    }
    // Nearest real size: from 16 with 14 and 18 real, the smaller.
    exprSetRealFontProc([](int16_t, int16_t s) { return s == 14 || s == 18; });
    TextSize(16);
    exprFontNearestReal(nullptr);
    EXPECT_EQ(size(), 14);
    exprSetRealFontProc(gappedFont);
    // Here the distances differ: 12 is 2 away and 18 is 4 away, so 12 wins.
    TextSize(14);
    exprFontNearestReal(nullptr);
    EXPECT_EQ(size(), 12);
    // Scaling mode: 3/4 and 4/3, never below 3.
    exprDisplayFonts()->outline = 1;
    exprSetRealFontProc(everySize);
    TextSize(12);
    EXPECT_TRUE(exprFontSmaller(nullptr));
    EXPECT_EQ(size(), 9);
    // Three quarters of 3 would fall below the lower limit, so the call refuses and the size stays
    // 3.
    TextSize(3);
    EXPECT_FALSE(exprFontSmaller(nullptr));
    EXPECT_EQ(size(), 3);
    TextSize(9);
    EXPECT_TRUE(exprFontLarger(nullptr));
    EXPECT_EQ(size(), 12);
}

TEST_F(Layout, SubtreesOutsideTheVisibleRegionAreSkipped) {
    // 1 + 2: with only the left part visible, the right operand is not drawn.
    ExprNodes n = exprMakeAdd(N(1), N(2));
    exprLayout(n);
    ExprNode *two = at(n, 2);
    Rect all = {0, 0, 200, 400};
    EraseRect(&all);
    // The visible part ends exactly at the right operand's left edge, so the operand lies wholly
    // outside it.
    Rect vis = {0, 0, 200, two->rect[1]};
    RgnHandle saved = NewRgn();
    // The region's contents are saved and changed in place; the port keeps its own handle
    // throughout.
    CopyRgn(((GrafPtr)gw)->visRgn, saved);
    RectRgn(((GrafPtr)gw)->visRgn, &vis);
    exprDrawNode(at(n, 0));
    CopyRgn(saved, ((GrafPtr)gw)->visRgn);
    DisposeRgn(saved);
    int black = 0;
    // Any black pixel in the operand's box would show that it was drawn. The box was erased before
    // drawing, so nothing older can be counted.
    for (int16_t y = two->rect[0]; y < two->rect[2]; y++)
        for (int16_t x = two->rect[1]; x < two->rect[3]; x++) black += pixel((GrafPtr)gw, x, y) == 0;
    EXPECT_EQ(black, 0);
    // Drawn in full once the switch is off, as pictures are recorded.
    exprSetDrawClipTest(0);
    RectRgn(((GrafPtr)gw)->visRgn, &vis);
    exprDrawNode(at(n, 0));
    RectRgn(((GrafPtr)gw)->visRgn, &all);
    // The switch is not tied to the port or the fixture, so it is turned on again for the tests
    // that follow.
    exprSetDrawClipTest(1);
    exprNodesDispose(n);
}

// ---- pictures against their reference images

struct Pictures : ::testing::Test {
    SmdTable *t = nullptr;
    void SetUp() override { t = fxTable(3, {"height", "weight"}); }
    void TearDown() override { smdDispose(t); }
    SmdVar *col(int i) { return smdGetVar(t, i); }
    // Records the formula as a picture, plays it into a new offscreen port and compares the pixels
    // with the stored image. The nodes belong to this function from the call on and are disposed
    // of at its end, so callers must not use them again.
    void check(const char *name, ExprNodes nodes) {
        PicHandle pic = exprDrawPicture(nullptr, nodes);
        ASSERT_NE(pic, nullptr);
        Rect f = (*pic)->picFrame;
        // The 16 extra pixels are a margin of 8 on each side.
        Rect r = {0, 0, (int16_t)(f.bottom - f.top + 16), (int16_t)(f.right - f.left + 16)};
        GWorldPtr gw = nullptr;
        ASSERT_EQ(NewGWorld(&gw, 32, &r, nullptr, nullptr, 0), noErr);
        GrafPtr old;
        GetPort(&old);
        SetPort((GrafPtr)gw);
        EraseRect(&r);
        Rect dst = f;
        // Moves the frame's corner to (8, 8) wherever it was recorded: a frame whose left edge is
        // 20 shifts by -12.
        OffsetRect(&dst, (int16_t)(8 - f.left), (int16_t)(8 - f.top));
        DrawPicture(pic, &dst);
        std::string ref = std::string(QOB_TEST_DATA) + "/" + name + ".png";
        std::string out = tempDir() + "/" + name + ".png";
        QDSavePNG((GrafPtr)gw, out.c_str());
        // With this variable set the reference is replaced before the comparison, so such a run
        // records new images and does not test against the old ones.
        if (std::getenv("QOB_WRITE_REFERENCE")) QDSavePNG((GrafPtr)gw, ref.c_str());
        // Both paths end in cleanup: a mismatch is reported without leaving the function, so the
        // port is restored and the drawn image stays on disk to be looked at.
        EXPECT_EQ(QDComparePNG((GrafPtr)gw, ref.c_str()), 0) << "drawn: " << out;
        SetPort(old);
        DisposeGWorld(gw);
        KillPicture(pic);
        exprNodesDispose(nodes);
    }
    ExprNodes ref(int i) { return exprMakeColumnRef(col(i)); }
};

TEST_F(Pictures, FractionOverASum) { check("formula_fraction", exprMakeDiv(ref(0), exprMakeAdd(ref(1), N(1)))); }

TEST_F(Pictures, ConditionalWithThreePairs) {
    // Captures by reference to reach the fixture's columns, and builds a new comparison on each
    // call since each test needs its own nodes.
    auto less = [&](double x) { return exprMakeBinary(frmCode("<   "), ref(0), N(x)); };
    check("formula_conditional",
          Over(kCodeIf, {less(60), exprMakeString(PSTR("short")), less(70), exprMakeString(PSTR("medium")), less(80),
                         exprMakeString(PSTR("tall")), exprMakeString(PSTR("very tall"))}));
}

TEST_F(Pictures, RootOfAPower) {
    check("formula_root", Over(0xC3202020, {Over(frmCode("^   "), {ref(0), N(3)}), N(3)}));
}

TEST_F(Pictures, SumWithItsIndex) {
    ExprNodes n = Over(kCodeSum, {exprMakeColumnRefWith(col(1), exprMakeIndexLetter('j')), N(1), exprMakeRowCount()});
    // The letter must match the one in the subscript of the body, or the picture would show a sum
    // over one letter and a column indexed by another.
    exprNodePayload(exprNodeAt(n, 0))[0] = 'j';
    check("formula_sum", n);
}

TEST_F(Pictures, TextFunction) {
    check("formula_text", Over(frmCode("subs"), {exprMakeString(PSTR("hello world")), N(1), N(5)}));
}

}  // namespace

}  // namespace layouttest
