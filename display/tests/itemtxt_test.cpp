// Report text items: sizes from their style and text, the journal text in
// their style, and editing down to nothing deleting the item.
#include "dspfixture.h"
#include "foundation/editbox.h"
#include "kit/text.h"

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
