// Numeric edit fields (a keystroke kept or undone), the redraw of a list
// with its scroll bars, and a date put into a dialog item.
#include <gtest/gtest.h>

#include <string>

#include "foundation/dates.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "kit/dialog.h"
#include "kit/list.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/textedit.h"
#include "kit/window.h"

namespace {

// Runs edit-field, list and dialog helpers against a real window and looks at the resulting text,
// clip region and pixels. The fixture opens a new window for each test and makes it the current
// port, because the clip and paint calls in the tests act on that port. The window is disposed of
// afterwards, so controls and clip changes do not carry over to the next test.
class Fields : public ::testing::Test {
  protected:
    void SetUp() override {
        TDInstall();
        Rect r = {40, 40, 240, 340};
        w = NewCWindow(nullptr, &r,
                       (ConstStr255Param) "\x06"
                                          "fields",
                       true, 0, (WindowPtr)-1, false, 0);
        ASSERT_NE(w, nullptr);
        SetPort(w);
    }
    void TearDown() override { DisposeWindow(w); }
    WindowPtr w = nullptr;
};

// The text handle has no terminating zero, so the length must come from the edit record.
std::string text(TEHandle te) {
    Handle h = TEGetText(te);
    return std::string((const char *)*h, (size_t)(*te)->teLength);
}

TEST_F(Fields, NumericFieldKeepsNumbersAndUndoesOtherKeys) {
    // A row gives the text before, the key, the text after and the answer. Unfinished numbers such
    // as "-", "1e" and "." are kept because more typing can complete them; a letter x or a second
    // point is undone.
    struct {
        const char *before;
        char key;
        const char *after;
        OSErr result;
    } cases
        [] =
            {
                {"12", '.', "12.", noErr}, {"12", 'x', "12", paramErr}, {"", '-', "-", noErr},
                {"1", 'e', "1e", noErr},   {"1.", '.', "1.", paramErr}, {"", '.', ".", noErr},
                {"7", 8, "", noErr},  // backspace leaves an empty field: missing
            };
    Rect view = {10, 10, 30, 200};
    for (auto &c : cases) {
        TEHandle te = TENew(&view, &view);
        TESetText(c.before, (int32_t)strlen(c.before), te);
        // An offset past the end is pinned to the end of the text, so the key is typed after the
        // last character.
        TESetSelect(0x7FFF, 0x7FFF, te);
        RgnHandle before = NewRgn();
        GetClip(before);
        NumTESaved saved;
        // The save must come before TEKey: it keeps what the undo needs and empties the clip,
        // which numParseTEField puts back.
        ASSERT_EQ(numTEFieldSave(te, &saved), noErr);
        RgnHandle during = NewRgn();
        GetClip(during);
        EXPECT_TRUE(EmptyRgn(during)) << "the keystroke draws nothing";
        TEKey(c.key, te);
        decimal d = {};
        EXPECT_EQ(numParseTEField(te, &saved, &d), c.result) << c.before << " + " << c.key;
        EXPECT_EQ(text(te), c.after) << c.before << " + " << c.key;
        RgnHandle after = NewRgn();
        GetClip(after);
        EXPECT_TRUE(EqualRgn(before, after)) << "the clip comes back";
        if (c.result == paramErr) {
            // An undone key also puts the caret back at the end of the old text.
            EXPECT_EQ((*te)->selStart, (int16_t)strlen(c.before));
        }
        if (!c.after[0] || !strcmp(c.after, ".")) {
            // An empty field and a lone point are accepted but hold no number yet, which the
            // record shows by digits starting with N.
            EXPECT_EQ(d.sig.text[0], 'N');
        }
        DisposeRgn(before);
        DisposeRgn(during);
        DisposeRgn(after);
        TEDispose(te);
    }
    // Without a saved record nothing is restored, the answer stands.
    TEHandle te = TENew(&view, &view);
    TESetText("1x", 2, te);
    EXPECT_EQ(numParseTEField(te, nullptr, nullptr), paramErr);
    EXPECT_EQ(text(te), "1x");
    TEDispose(te);
}

TEST_F(Fields, ListRedrawErasesAndDrawsTheListWithItsBar) {
    Rect view = {20, 20, 100, 150};
    ListBounds bounds = {0, 0, 0, 1};
    // Point holds the height first: cells are 16 high and 130 wide, the full width of the view.
    Point cell = {16, 130};
    ListHandle l = LNew(&view, &bounds, cell, 0, w, true, false, false, true);
    ASSERT_NE(l, nullptr);
    // Two rows of 16 reach from 20 down to 52, so the pixel read at height 90 is inside the list
    // but below its last row.
    LAddRow(2, 0, l);
    Cell c = {0, 0};
    LSetCell("first", 5, c, l);
    Rect all = {0, 0, 200, 300};
    // Everything is painted black first, so an erased pixel shows up white and an untouched one
    // stays black.
    PaintRect(&all);
    svListRedraw(l);
    QDBuffer b;
    ASSERT_TRUE(QDGetPortBuffer(w, &b));
    auto px = [&](int16_t h, int16_t v) {
        // Pixels are 32 bits wide, hence rowBytes / 4. The buffer's bounds may not start at zero,
        // and the mask drops the top byte, which is not colour.
        return b.pixels[(v - b.bounds.top) * (b.rowBytes / 4) + (h - b.bounds.left)] & 0xFFFFFF;
    };
    EXPECT_EQ(px(140, 90), 0xFFFFFFu) << "an empty part of the list is erased";
    EXPECT_EQ(px(10, 10), 0x000000u) << "outside the list and its bar nothing changes";
    Rect bar = (*(*l)->vScroll)->contrlRect;
    EXPECT_NE(px((int16_t)(bar.left + 1), (int16_t)(bar.top + 30)), 0x000000u) << "the bar is drawn again";
    LDispose(l);
}

TEST_F(Fields, DateGoesTrimmedIntoTheItemAndAMissingItemIsHarmless) {
    // The dialog template is a resource, so the file must be open before GetNewDialog asks for
    // number 700.
    OpenResFile((ConstStr255Param) "\x07QOB.RSR");
    DialogPtr d = GetNewDialog(700, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    dlgSetDateFormat(d, 3, 90061, 109);
    char text[64];
    ASSERT_TRUE(TDDialogItemText(d, 3, text, sizeof text));
    EXPECT_STREQ(text, ":1:01:01:01") << "one day, one hour, one minute, one second";
    dlgSetDateFormat(d, 99, 90061, 109);
    DisposeDialog(d);
}

}  // namespace
