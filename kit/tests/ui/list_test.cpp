// List Manager: cells, clicks with shift and command, double-clicks, the
// one-cell flag, scrolling and registered list definitions.
#include "kit/event.h"
#include "kit/list.h"
#include "ui_fixture.h"

#include <string>

namespace {

// Each test gets its own window as the current port, but builds the list itself with makeList, so
// that selection flags or a list definition can be set up before LNew runs.
struct ListTest : UiTest {
    WindowPtr w = nullptr;
    ListHandle lh = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        Rect r{100, 100, 300, 300};
        w = NewCWindow(nullptr, &r, PStr("W"), true, documentProc, (WindowPtr)-1, false, 0);
        SetPort(w);
    }
    void TearDown() override {
        // A test that disposes of the list itself must set lh back to null, or it would be
        // disposed of again here.
        if (lh) LDispose(lh);
        UiTest::TearDown();
    }
    // Ten rows of 16 pixels, four of them in view, with a vertical bar.
    void makeList(int16_t proc = 0) {
        Rect view{10, 10, 74, 110};
        Rect bounds{0, 0, 10, 1};
        // Points and cells take the vertical part first: cells are 16 high and 100 wide, and
        // Cell{row, 0} is row, then column.
        lh = LNew(&view, &bounds, Point{16, 100}, proc, w, true, false, false, true);
        ASSERT_NE(lh, nullptr);
        for (int16_t row = 0; row < 10; ++row) {
            std::string s = "Row " + std::to_string(row);
            LSetCell(s.data(), (int16_t)s.size(), Cell{row, 0}, lh);
        }
    }
    // Clicks a row as the program does: the press event, then LClick.
    bool clickRow(int16_t row, uint16_t mods) {
        Rect r;
        LRect(&r, Cell{row, 0}, lh);
        // Anything left in the queue goes first, so that the press found below is this click's
        // own.
        FlushEvents(everyEvent, 0);
        TDClickInWindow(w, (int16_t)(r.left + 5), (int16_t)(r.top + 5), mods);
        TDIdle(2);
        EventRecord e;
        for (int i = 0; i < 10; ++i)
            if (WaitNextEvent(mDownMask, &e, 0, nullptr)) {
                Point p = e.where;
                // The event carries a global point while LClick wants one local to the window;
                // this relies on SetUp having made w the current port.
                GlobalToLocal(&p);
                return LClick(p, e.modifiers, lh);
            }
        ADD_FAILURE() << "no press";
        return false;
    }
    // Gives the selected rows as digits run together: "12" means rows 1 and 2. LGetSelect moves c
    // to the next selected cell at or after it, and LNextCell then steps past that cell, or the
    // same one would be found for ever.
    std::string selected() {
        std::string s;
        Cell c{0, 0};
        while (LGetSelect(true, &c, lh)) {
            s += std::to_string(c.v);
            if (!LNextCell(true, true, &c, lh)) break;
        }
        return s;
    }
};

}  // namespace

TEST_F(ListTest, ClickShiftClickAndCommandClick) {
    makeList();
    clickRow(2, 0);
    EXPECT_EQ(selected(), "2");
    clickRow(3, shiftKey);
    EXPECT_EQ(selected(), "23");
    Cell last = LLastClick(lh);
    EXPECT_EQ(last.v, 3);
    TDAdvanceTicks(100);
    clickRow(1, shiftKey);  // extends from the anchor, row 2
    EXPECT_EQ(selected(), "12");
    clickRow(3, cmdKey);
    EXPECT_EQ(selected(), "123");
    clickRow(2, cmdKey);
    EXPECT_EQ(selected(), "13");
    clickRow(0, 0);
    EXPECT_EQ(selected(), "0");
}

TEST_F(ListTest, DoubleClickInTheSameCell) {
    makeList();
    // LClick answers true only for a second click in the same cell within the double-click time.
    EXPECT_FALSE(clickRow(1, 0));
    EXPECT_TRUE(clickRow(1, 0));
    TDAdvanceTicks(100);
    EXPECT_FALSE(clickRow(1, 0));  // too late
    EXPECT_FALSE(clickRow(2, 0));  // another cell
}

TEST_F(ListTest, OneCellAtATime) {
    // Set before makeList, because the list takes the flag as it is made. Shift and command clicks
    // then replace the selection instead of adding to it.
    ASI_LSetSelFlags(0x80);
    makeList();
    EXPECT_EQ((uint8_t)(*lh)->selFlags, 0x80);
    clickRow(1, 0);
    clickRow(3, shiftKey);
    EXPECT_EQ(selected(), "3");
    clickRow(2, cmdKey);
    EXPECT_EQ(selected(), "2");
}

TEST_F(ListTest, CellsRowsAndColumns) {
    makeList();
    char buf[8];
    // The length goes in as the buffer's size and comes back as the bytes copied, so it is set
    // again before each LGetCell.
    int16_t len = sizeof buf;
    LGetCell(buf, &len, Cell{3, 0}, lh);
    EXPECT_EQ(std::string(buf, (size_t)len), "Row 3");
    len = 3;
    LGetCell(buf, &len, Cell{3, 0}, lh);
    EXPECT_EQ(len, 3);  // cut to the buffer
    LAddToCell("!", 1, Cell{3, 0}, lh);
    LSetSelect(true, Cell{4, 0}, lh);
    // Two rows go in before row 1, so old row 3 becomes 5 and the selected row 4 becomes 6.
    EXPECT_EQ(LAddRow(2, 1, lh), 1);
    EXPECT_EQ((*lh)->dataBounds.bottom, 12);
    len = sizeof buf;
    LGetCell(buf, &len, Cell{5, 0}, lh);
    EXPECT_EQ(std::string(buf, (size_t)len), "Row 3!");
    EXPECT_EQ(selected(), "6");  // the selection moved with its row
    // Removes Row 0 and the two empty rows, which brings Row 1 to the top and "Row 3!" from 5 to
    // 2.
    LDelRow(3, 0, lh);
    len = sizeof buf;
    LGetCell(buf, &len, Cell{0, 0}, lh);
    EXPECT_EQ(std::string(buf, (size_t)len), "Row 1");
    // A second column, as the column lists keep a reference in cell 1.
    EXPECT_EQ(LAddColumn(1, 1, lh), 1);
    int32_t ref = 0x12345678;
    LSetCell(&ref, 4, Cell{2, 1}, lh);
    int32_t back = 0;
    len = 4;
    LGetCell(&back, &len, Cell{2, 1}, lh);
    EXPECT_EQ(back, ref);
    len = sizeof buf;
    LGetCell(buf, &len, Cell{2, 0}, lh);
    EXPECT_EQ(std::string(buf, (size_t)len), "Row 3!");
    LClrCell(Cell{2, 0}, lh);
    len = sizeof buf;
    LGetCell(buf, &len, Cell{2, 0}, lh);
    EXPECT_EQ(len, 0);
    len = sizeof buf;
    LGetCell(buf, &len, Cell{50, 0}, lh);  // outside: nothing
    EXPECT_EQ(len, 0);
    // A count of zero deletes every row.
    LDelRow(0, 0, lh);
    EXPECT_EQ((*lh)->dataBounds.bottom, 0);
}

TEST_F(ListTest, ScrollingKeepsTheSelectionInView) {
    makeList();
    EXPECT_EQ((*lh)->visible.top, 0);
    LSetSelect(true, Cell{8, 0}, lh);
    LAutoScroll(lh);
    EXPECT_EQ((*lh)->visible.top, 6);  // pinned: ten rows, four in view
    EXPECT_EQ(GetControlValue((*lh)->vScroll), 6);
    // Ten rows up from 6 would pass the start, so the view stops at 0.
    LScroll(0, -10, lh);
    EXPECT_EQ((*lh)->visible.top, 0);
    // The down arrow of the bar scrolls one row a turn.
    Rect bar = (*(*lh)->vScroll)->contrlRect;
    // Five pixels inside the bar's bottom edge lies in its down arrow. The driver takes this point
    // as global, LClick as local.
    Point down{(int16_t)(bar.bottom - 5), (int16_t)(bar.left + 5)};
    Point g = down;
    LocalToGlobal(&g);
    FlushEvents(everyEvent, 0);
    TDHold(g, 1, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_FALSE(LClick(down, 0, lh));
    EXPECT_GE((*lh)->visible.top, 1);
    EXPECT_EQ(GetControlValue((*lh)->vScroll), (*lh)->visible.top);
}

namespace {
int gMsgs[4];
bool gSawData;
// Counts the messages by number and notes whether a draw call's offset and length lead to a cell's
// text; "Row 0" to "Row 9" are five bytes each.
void countingLDEF(int16_t msg, Boolean sel, Rect *r, Cell c, int16_t off, int16_t len, ListHandle lh) {
    if (msg >= 0 && msg < 4) ++gMsgs[msg];
    if (msg == lDrawMsg && len == 5 && memcmp(*(*lh)->cells + off, "Row ", 4) == 0) gSawData = true;
}
}  // namespace

TEST_F(ListTest, RegisteredDefinitionsDrawUnknownIdsFallBack) {
    // Registered before the list is made, since LNew already sends the init message.
    kitRegisterLDEF(129, countingLDEF);
    memset(gMsgs, 0, sizeof gMsgs);
    gSawData = false;
    makeList(129);
    EXPECT_EQ(gMsgs[lInitMsg], 1);
    LUpdate(w->visRgn, lh);
    EXPECT_GE(gMsgs[lDrawMsg], 4);
    EXPECT_TRUE(gSawData);
    LSetSelect(true, Cell{1, 0}, lh);
    EXPECT_EQ(gMsgs[lHiliteMsg], 1);
    LDispose(lh);
    lh = nullptr;
    EXPECT_EQ(gMsgs[lCloseMsg], 1);
    // Unregistered so that no later list with this id calls the counting procedure.
    kitRegisterLDEF(129, nullptr);

    // An id with no procedure draws the cells' text with the standard one.
    makeList(999);
    QDBuffer buf;
    ASSERT_TRUE(QDGetPortBuffer(w, &buf));
    // Counts dark pixels in the first row's cell, 16 by 100 from (10, 10). rowBytes is in bytes
    // and a pixel takes four, hence the division.
    int dark = 0;
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 110; ++x)
            if ((buf.pixels[(size_t)y * (size_t)buf.rowBytes / 4 + (size_t)x] & 0xFF) < 0x80) ++dark;  // ink, smoothed
    EXPECT_GT(dark, 10);
}
