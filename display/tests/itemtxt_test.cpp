// Report text items: sizes from their style and text, the journal text in
// their style, and editing down to nothing deleting the item.
#include "dspfixture.h"
#include "foundation/editbox.h"
#include "kit/text.h"

#include <algorithm>
#include <cstring>

namespace {
using namespace dsptest;

using ItemTxt = DspTest;

TEST_F(ItemTxt, TitleAndTextItemsTakeTheirDefaultsAndSizes) {
    DspNode *list = dspNewVList(nullptr, nullptr);
    Rect content = {0, 0, 300, 400};
    DspNode *title = dspNewTitleItem(list, &content, 1, nullptr);
    // A text item of its own list is as wide as its text; one added to the
    // title's list joins the title's width ring.
    DspNode *texts = dspNewVList(nullptr, nullptr);
    DspNode *text = dspNewTitleItem(texts, nullptr, 0, PSTR("Notes on the fit"));
    DspNode *joined = dspNewTitleItem(list, nullptr, 0, PSTR("Notes on the fit"));
    EXPECT_EQ(reinterpret_cast<DispItemTxt *>(joined)->size.h, 400);
    dspRemoveChild(list, joined);
    dspUnlinkChild(texts, text);
    dspAppendChild(list, text);
    ASSERT_TRUE(title && text);
    DispItemTxt *t = reinterpret_cast<DispItemTxt *>(title), *x = reinterpret_cast<DispItemTxt *>(text);
    EXPECT_EQ(S(*t->text), "Title");  // string list 16018 item 42
    EXPECT_EQ(t->style, 2);
    EXPECT_EQ(t->alignment, 1);
    EXPECT_EQ(t->size.h, 400);  // at least the content's width
    EXPECT_EQ(t->size.v, dspTextLineHeight(2) + 10);
    dspSetTextStyle(0);
    EXPECT_EQ(x->size.h, StringWidth(PSTR("Notes on the fit")) + 10);
    EXPECT_EQ(x->style, 0);
    EXPECT_EQ(title->helpId, 6005);
    EXPECT_EQ(x->owner, texts);
    dspDispose(texts);
    dspLayout(list, Point{0, 0}, 0);
    EXPECT_EQ(text->origin.v, t->size.v);
    // One line each, in their styles.
    EXPECT_EQ(copyText(list), "Title\r\nNotes on the fit\r\n");
    dspDispose(list);
}

TEST_F(ItemTxt, EditingKeepsTheTextAndEmptyDeletesTheItem) {
    DspNode *list = dspNewVList(nullptr, nullptr);
    DspNode *a = dspNewTitleItem(list, nullptr, 0, PSTR("First"));
    DspNode *b = dspNewTitleItem(list, nullptr, 0, PSTR("Second"));
    dspItemTxtDone(a, reinterpret_cast<const unsigned char *>("Changed text"), 12, nullptr);
    EXPECT_EQ(S(*reinterpret_cast<DispItemTxt *>(a)->text), "Changed text");
    dspItemTxtDone(b, reinterpret_cast<const unsigned char *>(""), 0, nullptr);
    EXPECT_EQ(dspFirstChild(list), a);
    EXPECT_EQ(dspNextSibling(a), nullptr);
    dspDispose(list);
}

TEST_F(ItemTxt, AClickOpensTheEditBoxOnItsText) {
    DspNode *list = dspNewVList(nullptr, nullptr);
    DspNode *a = dspNewTitleItem(list, nullptr, 1, PSTR("Fit"));
    dspLayout(list, Point{0, 0}, 0);
    EXPECT_EQ(dspClick(list, Point{5, 10}, nullptr), 2);
    EXPECT_EQ(utilEditBoxOwner(), a);
    EXPECT_EQ(reinterpret_cast<DispItemTxt *>(a)->edited, 1);
    utilEditBoxFinish();  // closed unchanged: the text stays
    EXPECT_EQ(S(*reinterpret_cast<DispItemTxt *>(a)->text), "Fit");
    dspDispose(list);
}

}  // namespace

namespace {
using namespace dsptest;

using ChartPieces = DspTest;

TEST_F(ChartPieces, PieArcsCloseTheCircleWhateverTheRounding) {
    Rect r{0, 0, 100, 100};
    const struct {
        std::vector<double> values;
        std::vector<int32_t> arcs;
    } cases[] = {
        {{1, 1, 1}, {120, 120, 120}},
        {{1, 2}, {120, 240}},
        {{0.1, 0.2, 0.7}, {36, 72, 252}},  // the total 1.0 is not the running sum's exact double
    };
    for (const auto &c : cases) {
        double total = 0;
        for (double v : c.values) total += v;
        if (c.values.size() == 3 && c.values[2] == 0.7) total = 1.0;
        double totals[3] = {total, 0, 0};
        int32_t start = 0;
        for (size_t i = 0; i < c.values.size(); i++) {
            totals[2] = c.values[i];
            int32_t slice[4] = {start, 50, 50, 0};
            int32_t arc = drawPieSlice(&r, totals, slice, nullptr, nullptr);
            EXPECT_EQ(arc, c.arcs[i]) << i;
            start += arc;
        }
        EXPECT_EQ(start, 360);
    }
}

TEST_F(ChartPieces, ArcPointsAndLabelsFollowTheQuadrants) {
    Rect r{0, 0, 100, 100};
    const struct {
        double angle;
        int16_t v, h;
        int32_t quadrant;
    } cases[] = {
        {0, 0, 50, 1},   {90, 50, 100, 2}, {180, 100, 50, 3},
        {270, 50, 0, 4}, {30, 7, 74, 1},  // 50 cos 30 = 43.3 and 50 sin 30 = 24.999..., both truncated
    };
    for (const auto &c : cases) {
        Point p = drawArcPoint(&r, c.angle);
        EXPECT_EQ(p.v, c.v) << c.angle;
        EXPECT_EQ(p.h, c.h) << c.angle;
        EXPECT_EQ(drawAngleQuadrant(c.angle, nullptr), c.quadrant);
    }
    // Centred at 30 degrees the label starts right of the rim; at 200 it
    // ends left of it, a line lower.
    dspSetTextStyle(0);
    Point rim30 = drawArcPoint(&r, 30), l30 = dspPieLabelPoint(PSTR("A"), &r, 0, 60);
    EXPECT_EQ(l30.h, rim30.h + 1);
    Point rim200 = drawArcPoint(&r, 200), l200 = dspPieLabelPoint(PSTR("Label"), &r, 180, 40);
    EXPECT_EQ(l200.h + StringWidth(PSTR("Label")) + 1, rim200.h);
    EXPECT_GT(l200.v, rim200.v);
}

TEST_F(ChartPieces, WidestNumbersAndPatternsTakeTheirDefaults) {
    const double start = 8;
    dspSetTextStyle(0);
    // 8, 9, 10, 11 with no decimals: "10" and "11" are the widest.
    int32_t w = dspMaxNumberWidth(&start, 1, 4, 0, 0);
    EXPECT_EQ(w, std::max(StringWidth(PSTR("10")), StringWidth(PSTR("11"))));
    EXPECT_EQ(dspMaxNumberWidth(&start, 1, 0, 0, 0), 0);
    Pattern p39, p1, p0;
    drawGetPattern(&p39, 39);
    drawGetPattern(&p1, 1);
    drawGetPattern(&p0, 0);
    EXPECT_EQ(std::memcmp(&p39, &p1, sizeof p1), 0);
    EXPECT_EQ(std::memcmp(&p0, &p1, sizeof p1), 0);
}

}  // namespace
