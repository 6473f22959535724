// The calculator window driven as a user does: keypad and column list,
// clicks and arrows on the formula, the function browser and typed names,
// typed constants, dragging, undo, the clipboard, the value dialog and the
// refusal to close while the formula fails its type check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/color.h"
#include "formula/services.h"
#include "formula/handlers.h"
#include "foundation/dialogs.h"
#include "foundation/memblock.h"
#include "host/headless/headless.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/testdriver.h"
#include "kit/text.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/tests/support/wintest.h"

namespace {

std::string tempDir() { return wtTempDir("qob-calc-test"); }

constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
enum : uint16_t { kCmd = 0x0100, kOption = 0x0800 };

std::string pstr(ConstStr255Param s) { return std::string((const char *)s + 1, s[0]); }

struct Calc : ::testing::Test {
    SmdTable *t = nullptr;
    ExprRecord *rec = nullptr;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(wtStartSession(tempDir()));
        appMenuBar();
        calcResetSession();
        t = wtTable("sizes", 3, {{"height", 8, smdNumeric}, {"weight", 8, smdNumeric}, {"bmi", 8, smdNumeric}});
        for (int32_t r = 0; r < 3; r++) {
            double h = 60 + r, w = 100 + 10 * r;
            smdVarSetValue(t, smdGetVar(t, 0), r, &h);
            smdVarSetValue(t, smdGetVar(t, 1), r, &w);
        }
        wtStepsBegin();
        rec = exprNewEmpty(t, smdGetVar(t, 2), 1);
        ASSERT_NE(rec, nullptr);
        ASSERT_NE(rec->window, nullptr);
        turns();
    }
    void TearDown() override {
        TDSetModalHook(nullptr);
        EXPECT_EQ(gStep, gSteps.size()) << "dialog steps left over";
        kitSetModifiers(0);
        TDReset();
        if (t) smdDispose(t);
        while (WinObject *o = appWindowList()) {
            winUnlinkObject(o);
        }
        wtEndSession();
    }
    CalcWindow *cw() { return calcOf(rec); }
    WindowPtr win() { return ((WinObject *)rec->window)->window; }
    void turns(int n = 40) {
        for (int i = 0; i < n; ++i) appEventLoopTurn();
    }
    // (code, depth) of every node.
    std::vector<std::pair<uint32_t, int>> shape() {
        std::vector<std::pair<uint32_t, int>> v;
        for (int32_t i = 0; i < exprNodesCount(rec->nodes); i++) {
            ExprNode *n = exprNodeAt(rec->nodes, i);
            v.push_back({n->descriptor->code, n->depth});
        }
        return v;
    }
    void click(Point local, uint16_t mods = 0) {
        TDClickInWindow(win(), local.h, local.v, mods);
        turns();
    }
    ControlHandle button(const char *title) {
        for (ControlHandle c = ((WindowPeek)win())->controlList; c; c = (*c)->nextControl) {
            Str255 s;
            GetCTitle(c, s);
            if (std::string((char *)s + 1, s[0]) == title) return c;
        }
        return nullptr;
    }
    void press(const char *title) {
        ControlHandle c = button(title);
        ASSERT_NE(c, nullptr) << title;
        Rect r = (*c)->contrlRect;
        click(Point{(int16_t)((r.top + r.bottom) / 2), (int16_t)((r.left + r.right) / 2)});
    }
    Point rowPoint(int which, int16_t row) {
        ListHandle l = cw()->lists[which];
        Rect v = (*l)->rView;
        int16_t first = (*l)->visible.top;
        return Point{(int16_t)(v.top + (row - first) * (*l)->cellSize.v + (*l)->cellSize.v / 2),
                     (int16_t)(v.left + 10)};
    }
    int16_t rowOf(int which, const char *text) {
        ListHandle l = cw()->lists[which];
        for (int16_t r = 0; r < (*l)->dataBounds.bottom; r++) {
            char buf[256];
            int16_t len = 255;
            LGetCell(buf, &len, Cell{r, 0}, l);
            if (std::string(buf, (size_t)len) == text) return r;
        }
        return -1;
    }
    void clickRow(int which, const char *text, uint16_t mods = 0) {
        int16_t r = rowOf(which, text);
        ASSERT_GE(r, 0) << text;
        LSetSelect(0, Cell{r, 0}, cw()->lists[which]);
        ListHandle l = cw()->lists[which];
        LScroll(0, (int16_t)(r - (*l)->visible.top), l);
        click(rowPoint(which, r), mods);
    }
    int16_t selectedRow(int which) {
        Cell c = {0, 0};
        return LGetSelect(1, &c, cw()->lists[which]) ? c.v : -1;
    }
    void newParameter() {
        clickRow(1, "Parameters");
        TDAnswer("dialog", 1);
        clickRow(2, "New Parameter\xC9");  // Mac Roman ellipsis
    }
    // The centre of node i, in the window's local coordinates.
    Point nodePoint(int32_t i) {
        ExprNode *n = exprNodeAt(rec->nodes, i);
        return Point{(int16_t)((n->rect[0] + n->rect[2]) / 2 - cw()->scrollV),
                     (int16_t)((n->rect[1] + n->rect[3]) / 2 - cw()->scrollH)};
    }
    void key(unsigned char c, uint16_t mods = 0) {
        TDKey(c, mods);
        turns();
    }
    void arrow(unsigned char ch) {
        static const uint8_t codes[] = {0x7B, 0x7C, 0x7E, 0x7D};  // left, right, up, down
        TDSpecialKey(codes[ch - 28], ch, 0);
        turns();
    }
    // height + weight, built by the column list and the keypad.
    void buildSum() {
        clickRow(0, "height");
        press("+");
        clickRow(0, "weight");
        ASSERT_EQ(shape(), (std::vector<std::pair<uint32_t, int>>{{C("+   "), 0}, {kCodeColumn, 1}, {kCodeColumn, 1}}));
    }
};

using Shape = std::vector<std::pair<uint32_t, int>>;

TEST_F(Calc, ColumnListKeypadAndTypedNumber) {
    // The new formula is a selected placeholder.
    EXPECT_EQ(shape(), (Shape{{kCodeMissing, 0}}));
    EXPECT_EQ(rec->selection, 0);
    clickRow(0, "height");
    EXPECT_EQ(shape(), (Shape{{kCodeColumn, 0}}));
    press("+");
    EXPECT_EQ(shape(), (Shape{{C("+   "), 0}, {kCodeColumn, 1}, {kCodeMissing, 1}}));
    EXPECT_EQ(rec->selection, 2);  // the new placeholder
    // Digits switch the constant field to number mode; a "*" enters the
    // number and presses the keypad button of that title.
    key('2');
    EXPECT_EQ(cw()->constMode, calcConstNumber);
    key('*');
    EXPECT_EQ(shape(), (Shape{{C("+   "), 0}, {kCodeColumn, 1}, {C("*   "), 1}, {kCodeNumber, 2}, {kCodeMissing, 2}}));
    EXPECT_EQ(exprNodeAt(rec->nodes, 3)->value.d, 2.0);
    EXPECT_EQ(rec->selection, 4);
}

TEST_F(Calc, ClickAndArrowsSelect) {
    buildSum();
    click(nodePoint(2));
    EXPECT_EQ(rec->selection, 2);
    arrow(30);  // up: the parent
    EXPECT_EQ(rec->selection, 0);
    arrow(31);  // down: the first child
    EXPECT_EQ(rec->selection, 1);
    arrow(29);  // right: the next sibling
    EXPECT_EQ(rec->selection, 2);
    arrow(31);  // a leaf has no child: the selection stays
    EXPECT_EQ(rec->selection, 2);
    click(nodePoint(1));
    EXPECT_EQ(rec->selection, 1);
}

TEST_F(Calc, BrowserRowAndTypedNameInsertAFunction) {
    clickRow(1, "Transcendental");
    clickRow(2, "sin");
    EXPECT_EQ(shape(), (Shape{{C("sin "), 0}, {kCodeMissing, 1}}));
    EXPECT_EQ(rec->selection, 1);  // the placeholder stays selected
    // A match name typed within the pause inserts its function.
    TDType("Mean");
    turns();
    EXPECT_EQ(shape(), (Shape{{C("sin "), 0}, {C("mean"), 1}, {kCodeMissing, 2}}));
}

TEST_F(Calc, DragMovesAndCommandDragSwaps) {
    buildSum();
    click(nodePoint(1));
    ASSERT_EQ(rec->selection, 1);
    TDDragInWindow(win(), nodePoint(1), nodePoint(2), 6, kCmd);
    turns();
    ExprNode *a = exprNodeAt(rec->nodes, 1), *b = exprNodeAt(rec->nodes, 2);
    EXPECT_EQ(smdVarName(exprColumnOfNode(a))[1], 'w');
    EXPECT_EQ(smdVarName(exprColumnOfNode(b))[1], 'h');
    // A plain drag moves: its old place becomes a placeholder.
    click(nodePoint(1));
    TDDragInWindow(win(), nodePoint(1), nodePoint(2), 6, 0);
    turns();
    EXPECT_EQ(shape(), (Shape{{C("+   "), 0}, {kCodeMissing, 1}, {kCodeColumn, 1}}));
    EXPECT_EQ(smdVarName(exprColumnOfNode(exprNodeAt(rec->nodes, 2)))[1], 'w');
}

TEST_F(Calc, UndoTwiceRedoes) {
    buildSum();
    Shape sum = shape();
    key('z', kCmd);
    EXPECT_EQ(shape(), (Shape{{C("+   "), 0}, {kCodeColumn, 1}, {kCodeMissing, 1}}));
    key('z', kCmd);
    EXPECT_EQ(shape(), sum);
}

TEST_F(Calc, ClipboardRoundTripThroughTheScrap) {
    buildSum();
    click(nodePoint(0));
    key('c', kCmd);
    // Deactivating gives the formula to the system scrap as a picture and as a stored formula.
    ASSERT_FALSE(calcActivate(rec, 0));
    Handle h = NewHandle(0);
    int32_t off = 0;
    EXPECT_GT(GetScrap(h, kitFourCC("PICT"), &off), 0);
    off = 0;
    EXPECT_GT(GetScrap(h, kitFourCC("Expr"), &off), 0);
    EXPECT_EQ(calcClipboard(), nullptr);
    // Activating takes it back; pasting over the second operand nests the sum.
    ASSERT_FALSE(calcActivate(rec, 1));
    ASSERT_NE(calcClipboard(), nullptr);
    // A click inside the selected node would drag it: the arrows select its operand.
    arrow(31);
    arrow(29);
    ASSERT_EQ(rec->selection, 2);
    key('v', kCmd);
    EXPECT_EQ(shape(), (Shape{{C("+   "), 0}, {kCodeColumn, 1}, {C("+   "), 1}, {kCodeColumn, 2}, {kCodeColumn, 2}}));
    // Text on the scrap becomes a number, or a text literal cut to 255 characters.
    struct Case {
        std::string text;
        uint32_t code;
    } cases[] = {{"2.5", kCodeNumber}, {std::string(300, 'a'), kCodeText}};
    for (const Case &c : cases) {
        ZeroScrap();
        PutScrap((int32_t)c.text.size(), kitFourCC("TEXT"), c.text.data());
        calcScrapImport(rec);
        calcSelectNode(rec, 1);
        key('v', kCmd);
        ExprNode *n = exprNodeAt(rec->nodes, 1);
        EXPECT_EQ(n->descriptor->code, c.code);
        if (c.code == kCodeNumber) EXPECT_EQ(n->value.d, 2.5);
        else EXPECT_EQ(GetHandleSize(n->value.text), 255);
    }
    DisposeHandle(h);
}

TEST_F(Calc, NewParameterThroughTheValueDialog) {
    clickRow(1, "Parameters");
    TDAnswer("dialog", 1);
    clickRow(2, "New Parameter\xC9");  // Mac Roman ellipsis
    EXPECT_EQ(exprParmCount(rec, kCodeParm), 1);
    Str255 name;
    exprParmName(rec, kCodeParm, 0, name);
    EXPECT_EQ(std::string((char *)name + 1, name[0]), "b1");
    // The function list now ends with the parameter; a click inserts it.
    clickRow(2, "b1");
    EXPECT_EQ(shape(), (Shape{{kCodeParm, 0}}));
}

TEST_F(Calc, ClosingWithATypeErrorIsRefused) {
    // A text in a numeric column fails the check; Apply shows the alert.
    key('"');
    TDType("abc");
    turns();
    key(13);
    ASSERT_EQ(shape(), (Shape{{kCodeText, 0}}));
    TDAnswer("alert", 1);
    EXPECT_EQ(calcWinClose((WinObject *)rec->window, winCloseUser), 0);
    EXPECT_TRUE(((WindowPeek)win())->visible);
    TDReset();
}

TEST_F(Calc, WindowShowsTheFormula) {
    // (height + weight) / 2, drawn below the panel; saved for a person to see.
    buildSum();
    click(nodePoint(0));
    press("\xD6");  // the keypad's division
    key('2');
    key(13);
    ASSERT_EQ(shape(), (Shape{{C("/   "), 0}, {C("+   "), 1}, {kCodeColumn, 2}, {kCodeColumn, 2}, {kCodeNumber, 1}}));
    winUpdateNow(win());
    QDBuffer b;
    ASSERT_TRUE(QDGetPortBuffer(win(), &b));
    ExprNode *root = exprNodeAt(rec->nodes, 0);
    int dark = 0;
    for (int16_t y = root->rect[0]; y < root->rect[2]; y++)
        for (int16_t x = root->rect[1]; x < root->rect[3]; x++) {
            int16_t wx = (int16_t)(x - cw()->scrollH), wy = (int16_t)(y - cw()->scrollV);
            if (wx < 0 || wy < 0 || wx >= b.width || wy >= b.height) continue;
            dark += (*(uint32_t *)((char *)b.pixels + (size_t)wy * b.rowBytes + (size_t)wx * 4) & 0xFFFFFF) == 0;
        }
    EXPECT_GT(dark, 50);
    std::string out = tempDir() + "/calculator.png";
    EXPECT_TRUE(QDSavePNG(win(), out.c_str())) << out;
}

// The scroll position of a bar over a formula of that extent: a formula
// that fits is centred; one wider than the page starts at the page's edge
// when the bar had no range, keeps the bar's place when it had, and
// centres a selection.
TEST_F(Calc, ScrollRangeShowsTheFormulasStart) {
    struct Case {
        int16_t extent, selLo, selHi, before;  // before: bar value with a range set, or 1 for none
        int16_t want;
    } cases[] = {
        {200, 0, 0, 1, -206},               // fits: -((600 - 200) / 2 + 6)
        {800, 0, 0, 1, -6},                 // outgrown, nothing selected: from lo
        {800, 300, 400, 1, 300 - 6 - 250},  // selection of 100 centred
        {800, 0, 0, 100, 100},              // scrolled by the user: kept
    };
    ControlHandle bar = cw()->object->hBar;
    ASSERT_NE(bar, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extent * 1000 + c.selLo + c.before);
        SetCtlMin(bar, 0);
        SetCtlMax(bar, 0);
        if (c.before != 1) {
            SetCtlMin(bar, -26);
            SetCtlMax(bar, 220);
            SetCtlValue(bar, c.before);
        }
        EXPECT_EQ(calcBarSetRange(bar, c.extent, 6, 606, c.selLo, c.selHi), c.want);
        EXPECT_EQ(calcBarSetRange(nullptr, c.extent, 6, 606, c.selLo, c.selHi), c.before == 1 ? c.want : -6);
    }
}

TEST_F(Calc, ParametersAreEditedDeletedAndPrunedInTheValueDialog) {
    newParameter();
    newParameter();
    ASSERT_EQ(exprParmCount(rec, kCodeParm), 2);  // b1 and b2
    clickRow(2, "b1");                            // a click with a selection inserts it
    ASSERT_EQ(shape(), (Shape{{kCodeParm, 0}}));
    // Option-click edits: the kind pop-up makes b2 a text, which OK keeps.
    gSteps = {[](DialogPtr d) {
                  TDAnswer("popup", 2);  // Character
                  clickItem(d, 6);
              },
              [](DialogPtr d) {
                  dlgSetText(d, 5, PSTR("abc"));
                  clickItem(d, 1);
              }};
    clickRow(2, "b2", kOption);
    ExprParmEntry e;
    ASSERT_EQ(exprParmGetEntry(rec, kCodeParm, 1, &e), noErr);
    EXPECT_EQ(e.kind, 2u);
    ASSERT_NE(e.value.text, nullptr);
    EXPECT_EQ(std::string(*e.value.text, (size_t)GetHandleSize(e.value.text)), "abc");
    // Option-Delete removes every parameter that no node uses: b2 goes, b1 stays.
    gSteps.push_back([](DialogPtr d) { clickItem(d, 3, kOption); });
    clickRow(2, "b1", kOption);
    ASSERT_EQ(exprParmCount(rec, kCodeParm), 1);
    Str255 name;
    exprParmName(rec, kCodeParm, 0, name);
    EXPECT_EQ(pstr(name), "b1");
    // A plain Delete removes the one edited, though a node uses it.
    gSteps.push_back([](DialogPtr d) { clickItem(d, 3); });
    clickRow(2, "b1", kOption);
    EXPECT_EQ(exprParmCount(rec, kCodeParm), 0);
    EXPECT_EQ(shape(), (Shape{{kCodeMissing, 0}}));
}

TEST_F(Calc, CancelInTheValueDialogChangesNothing) {
    newParameter();
    gSteps = {[](DialogPtr d) {
                  TDAnswer("popup", 3);
                  clickItem(d, 6);
              },
              [](DialogPtr d) {
                  // The pop-up shows the kind chosen; saved for a person to see.
                  winUpdateNow(d);
                  std::string out = tempDir() + "/value_dialog.png";
                  EXPECT_TRUE(TDSaveScreenPNG(out.c_str())) << out;
                  clickItem(d, 2);
              }};
    clickRow(2, "b1", kOption);
    EXPECT_EQ(exprParmKind(rec, kCodeParm, 0), 1);
    EXPECT_EQ(exprParmCount(rec, kCodeParm), 1);
}

// hue: 12 x (x - lo)/(hi - lo); shade: 5 x (x - lo)/(hi - lo) - 2, lo and
// hi new local variables set to the quantiles 0 and 1 of x.
TEST_F(Calc, HueAndShadeWithOptionSpreadTheSelectionOverTheirScale) {
    struct Case {
        const char *row;
        uint32_t code;
        double scale, offset;
        const char *lo, *hi;
    } cases[] = {{"Hue", C("hue "), 12, 0, "lo1", "hi1"}, {"Shade", C("shad"), 5, 2, "lo2", "hi2"}};
    int32_t vars = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        calcSelectNode(rec, 0);
        calcClearSelection(rec, kOption);  // back to a placeholder
        clickRow(0, "height");
        clickRow(1, "Row");
        clickRow(2, c.row, kOption);
        // The correctness pass brackets the argument of the prefix function.
        int d = c.offset ? 3 : 2;  // depth of the product
        Shape want = {{c.code, 0}, {kCodeParens, 1}};
        if (c.offset) want.push_back({C("-   "), 2});
        Shape block = {{C("*   "), d},       {kCodeAssign, d + 1}, {kCodeVar, d + 2},  {C("%   "), d + 2},
                       {kCodeColumn, d + 3}, {kCodeNumber, d + 3}, {kCodeVar, d + 2},  {C("%   "), d + 2},
                       {kCodeColumn, d + 3}, {kCodeNumber, d + 3}, {C("/   "), d + 2}, {C("-   "), d + 3},
                       {kCodeColumn, d + 4}, {kCodeVar, d + 4},    {C("-   "), d + 3}, {kCodeVar, d + 4},
                       {kCodeVar, d + 4},    {kCodeNumber, d + 1}};
        want.insert(want.end(), block.begin(), block.end());
        if (c.offset) want.push_back({kCodeNumber, 3});
        ASSERT_EQ(shape(), want);
        auto num = [&](int i) { return exprNodeAt(rec->nodes, i)->value.d; };
        int at = c.offset ? 3 : 2;
        EXPECT_EQ(num(at + 5), 0.0);  // quantile 0
        EXPECT_EQ(num(at + 9), 1.0);  // quantile 1
        EXPECT_EQ(num(at + 17), c.scale);
        if (c.offset) {
            EXPECT_EQ(num(at + 18), c.offset);
        }
        ASSERT_EQ(exprParmCount(rec, kCodeVar), vars + 2);
        Str255 lo, hi;
        exprParmName(rec, kCodeVar, vars, lo);
        exprParmName(rec, kCodeVar, vars + 1, hi);
        EXPECT_EQ(pstr(lo), c.lo);
        EXPECT_EQ(pstr(hi), c.hi);
        vars += 2;
    }
    // Without the option key the selection is wrapped as it is.
    calcSelectNode(rec, 0);
    calcClearSelection(rec, kOption);
    clickRow(0, "height");
    clickRow(2, "Hue");
    EXPECT_EQ(shape(), (Shape{{C("hue "), 0}, {kCodeColumn, 1}}));
}

TEST_F(Calc, RowStateMenuComposesTheConstant) {
    key(0xA8);
    ASSERT_EQ(cw()->constMode, calcConstRowState);
    Rect v = (*cw()->field)->viewRect;
    Point field = {(int16_t)((v.top + v.bottom) / 2), (int16_t)((v.left + v.right) / 2)};
    struct Step {
        const char *what;
        std::vector<int16_t> answers;  // the menu's item, then the submenu's
        uint16_t want;
    } steps[] = {
        {"Excluded", {3}, 0x0002},
        {"Marker > Square", {2, 4}, 0x0032},
        {"Hidden", {5}, 0x0036},
        {"Excluded again", {3}, 0x0034},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        for (int16_t a : s.answers) TDAnswer("popup", a);
        click(field);
        EXPECT_EQ(cw()->rowState, s.want);
    }
    // A colour is the colour number at the palette position picked.
    TDAnswer("popup", 1);
    TDAnswer("popup", 3);
    click(field);
    EXPECT_EQ(cw()->rowState, (uint16_t)(0x0034 | ((clrPaletteEntry(2) << 8) & 0x7F00)));
    MenuHandle m = calcRowStateMenu();
    int16_t marks[4];
    for (int16_t i = 0; i < 4; i++) GetItemMark(m, (int16_t)(i + 3), &marks[i]);
    EXPECT_EQ(marks[0], 0);  // Excluded off
    EXPECT_NE(marks[2], 0);  // Hidden on
    key(13);
    ASSERT_EQ(shape(), (Shape{{kCodeRowState, 0}}));
    EXPECT_EQ(exprNodeAt(rec->nodes, 0)->value.state, cw()->rowState);
}

// The browser's entries as the category list reaches them: kind, code and
// match name of every row of every category.
struct BrowserEntry {
    uint16_t kind;
    uint32_t code;
    std::string match;
};

std::vector<BrowserEntry> browserEntries(CalcWindow *cw) {
    std::vector<BrowserEntry> out;
    ListHandle cats = cw->lists[calcListCategories];
    for (int16_t row = 0; row < (*cats)->dataBounds.bottom; row++) {
        for (int16_t r = 0; r < (*cats)->dataBounds.bottom; r++) LSetSelect(r == row, Cell{r, 0}, cats);
        CalcItem item;
        if (!calcListSelectedItem(cats, &item) || (item.kind != calcKindCategory && item.kind != calcKindEntries))
            continue;
        Handle h = GetResource(kitFourCC("METH"), (int16_t)item.value);
        EXPECT_NE(h, nullptr);
        if (!h) continue;
        // Stored big-endian, or turned to native order as the host loads it:
        // a count read the wrong way round cannot fit the resource.
        const uint8_t *p = (const uint8_t *)*h;
        int32_t size = GetHandleSize(h), at = 2, n = (p[0] << 8) | p[1];
        bool big = n * 12 <= size;
        if (!big) n = p[0] | (p[1] << 8);
        auto u16 = [&](int32_t k) { return big ? (p[k] << 8) | p[k + 1] : p[k] | (p[k + 1] << 8); };
        for (int32_t i = 0; i < n && at + 10 < size; i++) {
            uint16_t kind = uint16_t(u16(at));
            uint32_t code = big ? (uint32_t(p[at + 2]) << 24) | (p[at + 3] << 16) | (p[at + 4] << 8) | p[at + 5]
                                : (uint32_t(p[at + 5]) << 24) | (p[at + 4] << 16) | (p[at + 3] << 8) | p[at + 2];
            at += 10;
            at += (p[at] + 2) & ~1;  // the display name
            std::string match((const char *)p + at + 1, p[at]);
            at += (p[at] + 2) & ~1;
            out.push_back({kind, code, match});
        }
    }
    return out;
}

void registryCodes(FrmDescriptor *d, std::vector<uint32_t> *out) {
    if (!d) return;
    registryCodes(d->lower, out);
    out->push_back(d->code);
    registryCodes(d->higher, out);
}

// Every function the browser lists, typed by its match name into an empty
// formula, is inserted: at once when no longer name begins with it, else
// when typing pauses ("N", "Normal", "Log", "Gamma", "sin" begin others).
TEST_F(Calc, EveryFunctionCanBeTypedByItsName) {
    struct Fn {
        std::string name;
        uint32_t code;
    };
    std::vector<Fn> fns;
    for (const BrowserEntry &e : browserEntries(cw())) {
        // Functions, and the commands that need no dialog (Exp, which
        // builds e to the selection: code 0 stands for "the formula changed").
        bool dialog = e.code == C("npar") || e.code == C("nvar");
        if (e.code == kCodeIndex) continue;  // needs a sum around it: below
        if (e.kind == 0x6D74) fns.push_back({e.match, e.code});
        else if (e.kind == 0x6163 && !dialog) fns.push_back({e.match, 0});
    }
    ASSERT_GT(fns.size(), 90u);
    for (const Fn &f : fns) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(shape(), (Shape{{kCodeMissing, 0}}));
        TDAdvanceTicks(60);
        TDType(f.name.c_str());
        turns();
        TDAdvanceTicks(60);
        turns();
        ASSERT_FALSE(shape().empty());
        if (f.code) EXPECT_EQ(shape()[0].first, f.code);
        else EXPECT_NE(shape(), (Shape{{kCodeMissing, 0}}));
        // Undone, the formula is empty again for the next name.
        calcSetFocus(rec, calcFocusFormula);
        key('z', kCmd);
    }
}

// Every registered function is in a group of the browser, once, under a
// match name the constant field does not take (digits, a point and quotes
// go there, so a name with one could not be typed), or is made another way the user has: literals
// from the constant field, column references from the column list,
// parameters and variables from their lists.
TEST_F(Calc, EveryRegisteredFunctionIsInTheBrowser) {
    std::vector<uint32_t> codes;
    registryCodes(frmRoot(), &codes);
    ASSERT_EQ(codes.size(), 143u);
    std::vector<BrowserEntry> entries = browserEntries(cw());
    static const uint32_t otherWays[] = {kCodeNumber, kCodeText, kCodeColumn, kCodeParm, kCodeVar};
    for (uint32_t code : codes) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        int listed = 0;
        for (const BrowserEntry &e : entries) {
            if (e.kind != 0x6D74 || e.code != code) continue;
            listed++;
            EXPECT_FALSE(e.match.empty());
            for (char ch : e.match) EXPECT_TRUE(!std::isdigit((unsigned char)ch) && !std::strchr(".\"'", ch)) << e.match;
        }
        bool other = std::find(std::begin(otherWays), std::end(otherWays), code) != std::end(otherWays);
        EXPECT_EQ(listed, other ? 0 : 1);
    }
    // No two entries share a match name: the first would hide the second.
    for (size_t i = 0; i < entries.size(); i++)
        for (size_t j = i + 1; j < entries.size(); j++) EXPECT_NE(entries[i].match, entries[j].match);
    // The index goes into the body of a sum, its body selected after it is made.
    for (const char *typed : {"Sum", "Index"}) {
        TDAdvanceTicks(60);
        TDType(typed);
        turns();
        TDAdvanceTicks(60);
        turns();
    }
    Shape got = shape();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].first, kCodeSum);
    ASSERT_GT(got.size(), 1u);
    EXPECT_EQ(got[1], (std::pair<uint32_t, int>{kCodeIndex, 1}));
}

// A whole name that begins a longer one waits for the next letter; a letter
// that leaves every name builds nothing.
TEST_F(Calc, AWholeNameWaitsForTheNextLetter) {
    TDType("N");
    turns(4);  // within the pause
    EXPECT_EQ(shape(), (Shape{{kCodeMissing, 0}}));  // "N" may go on to "Normal"
    TDType("ormalQuantile");
    turns();
    EXPECT_EQ(shape()[0].first, C("nrmq"));
    key('z', kCmd);
    ASSERT_EQ(shape(), (Shape{{kCodeMissing, 0}}));
    // A duration over the empty formula is a duration of one, selected, and
    // one undo takes it away.
    TDType("InMinutes");
    turns();
    EXPECT_EQ(shape(), (Shape{{C("amin"), 0}, {kCodeNumber, 1}}));
    EXPECT_EQ(rec->selection, 1);
    EXPECT_EQ(exprNodeAt(rec->nodes, 1)->value.d, 1);
    key('z', kCmd);
    ASSERT_EQ(shape(), (Shape{{kCodeMissing, 0}}));
    // "Normal" then "X", which begins no name: "NormalX" names no function,
    // so nothing goes in, not even after the pause.
    TDType("NormalX");
    turns(12);
    TDAdvanceTicks(60);
    turns();
    EXPECT_EQ(shape(), (Shape{{kCodeMissing, 0}}));
    // Names that begin with a shorter one are their own functions, and a
    // name that goes on past every function builds none.
    static const struct {
        const char *typed;
        uint32_t code;
    } names[] = {{"GammaQuantile", C("gamq")}, {"arcsinh", C("asnh")}, {"DayOfYear", C("doy ")},
                 {"GammaQ", kCodeMissing},     {"arcsinq", kCodeMissing}, {"DayOfYea", kCodeMissing}};
    for (const auto &n : names) {
        SCOPED_TRACE(n.typed);
        TDAdvanceTicks(60);
        TDType(n.typed);
        turns();
        TDAdvanceTicks(60);
        turns();
        ASSERT_FALSE(shape().empty());
        EXPECT_EQ(shape()[0].first, n.code);
        if (n.code != kCodeMissing) key('z', kCmd);
        ASSERT_EQ(shape(), (Shape{{kCodeMissing, 0}}));
    }
}

TEST_F(Calc, TypedNameFindsAParameterAfterTheColumns) {
    newParameter();  // b1
    clickRow(1, "Arithmetic");
    // "b" selects the column bmi; "b1" no column, so the parameter.
    TDKey('b', 0);
    turns(4);
    EXPECT_EQ(cw()->focus, calcFocusColumns);
    EXPECT_EQ(selectedRow(0), rowOf(0, "bmi"));
    key('1');
    EXPECT_EQ(cw()->focus, calcFocusFunctions);
    EXPECT_EQ(selectedRow(1), rowOf(1, "Parameters"));
    EXPECT_EQ(selectedRow(2), rowOf(2, "b1"));
}

TEST_F(Calc, IdleCursorSaysWhatThePointerCanDo) {
    buildSum();
    click(nodePoint(1));
    WinObject *o = (WinObject *)rec->window;
    auto cursorAt = [&](Point p, Cursor *c) {
        o->cls->winIdleProc(o, &p);
        int16_t id = -2;
        *c = *QDCurrentCursor(&id);
        return id;
    };
    Cursor c;
    // Over the selected node: the drag cursor, the hand of the resource file.
    EXPECT_EQ(cursorAt(nodePoint(1), &c), -1);
    EXPECT_EQ((uint16_t)c.data[0], 0x0180);
    EXPECT_EQ(c.hotSpot.v, 8);
    EXPECT_EQ(c.hotSpot.h, 8);
    EXPECT_EQ(cursorAt(nodePoint(2), &c), arrowCursor);
    key('"');  // the field takes text
    Rect v = (*cw()->field)->viewRect;
    EXPECT_EQ(cursorAt(Point{(int16_t)(v.top + 2), (int16_t)(v.left + 4)}, &c), iBeamCursor);
}

TEST_F(Calc, SizesOutsideTheLimitsArePinnedWithABeep) {
    int32_t beeps = TDBeepCount();
    SizeWindow(win(), 30, 30, 1);  // as a resize made on the Windows side
    winUpdateNow(win());
    Rect r = win()->portRect;
    EXPECT_EQ(r.right - r.left, hostScrollBarWidth + 48);
    EXPECT_EQ(r.bottom - r.top, cw()->panelHeight + hostScrollBarWidth + 48);
    EXPECT_GT(TDBeepCount(), beeps);
    beeps = TDBeepCount();
    SizeWindow(win(), 600, 500, 1);
    winUpdateNow(win());
    r = win()->portRect;
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.bottom - r.top, 500);
    EXPECT_EQ(TDBeepCount(), beeps);
    EXPECT_EQ((*((Scwind *)rec->window)->vBar)->contrlRect.right, 601);  // the bars follow
}

TEST_F(Calc, MadeWhileMaximisedItKeepsTheWindowsSizeAndRestoresToThePanels) {
    // Windows makes the new document maximised: the port has the document
    // area's size, which a shrink to the panel's width would leave blank.
    standinControls()->mdiMaximized = 1;
    standinTraceClear();
    ExprRecord *other = exprNewEmpty(t, smdGetVar(t, 1), 1);
    standinControls()->mdiMaximized = 0;
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->window, nullptr);
    CalcWindow *c = calcOf(other);
    Rect r = ((WinObject *)other->window)->window->portRect;
    EXPECT_NE(r.right - r.left, c->panelWidth);
    EXPECT_EQ(r.right - r.left, c->placedSize.h);  // laid out for the size it has
    char want[64];
    std::snprintf(want, sizeof want, "hostSetRestoredSize %d %d", c->panelWidth, c->panelHeight + 160);
    const std::vector<std::string> &trace = standinTrace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), want), trace.end()) << want;
}

TEST_F(Calc, CommandClickInTheColumnListEndsAfterOneTurn) {
    EXPECT_EQ((*cw()->lists[calcListColumns])->lClikLoop, calcColumnClickLoop);
    kitSetModifiers(0);
    EXPECT_TRUE(calcColumnClickLoop());
    EXPECT_TRUE(calcColumnClickLoop());
    kitSetModifiers(kCmd);
    Boolean a = calcColumnClickLoop(), b = calcColumnClickLoop(), c = calcColumnClickLoop();
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
}

TEST_F(Calc, ConditionalBraceIsTheFontsGlyphScaledToTheRows) {
    // The kit's fonts are outline fonts: the brace is '{' at the size that
    // makes it as tall as the rows.
    ASSERT_TRUE(rec->flags & exprOutlineSymbolFont);
    auto less = [&](double x) {
        return exprMakeBinary(C("<   "), exprMakeColumnRef(smdGetVar(t, 0)), exprMakeNumber(x));
    };
    ExprNodes args = nullptr;
    for (ExprNodes a : {less(60), exprMakeNumber(1), less(70), exprMakeNumber(2), exprMakeNumber(3)})
        args = exprNodesJoinOpt(args, a);
    calcSelectNode(rec, 0);
    ASSERT_EQ(calcReplaceSelectionNow(rec, exprMakeOver(kCodeIf, args)), -1);
    calcRedrawNow(rec);
    ExprNode *n = exprNodeAt(rec->nodes, 0);
    int16_t p[7];
    memcpy(p, exprNodePayload(n), sizeof p);
    EXPECT_EQ(p[0], exprNodeHeight(n));
    EXPECT_EQ(p[3], cw()->fonts.displaySize);  // scaled from the display size
    GrafPtr old;
    GetPort(&old);
    SetPort(win());
    TextFont(cw()->fonts.displayFont);
    TextSize(p[2]);
    int16_t yMax = 0, yMin = 0;
    Fixed aw = 0;
    Point one = {1, 1};
    OutlineMetrics(1, "{", one, one, &yMax, &yMin, &aw, nullptr, nullptr);
    EXPECT_EQ(p[1], aw >> 16);  // the brace is the glyph's width
    EXPECT_LE(yMax - yMin, exprNodeHeight(n));
    EXPECT_GT(yMax - yMin, exprNodeHeight(n) * 9 / 10);
    EXPECT_EQ(p[4], yMax);  // drawn with its top at the node's top
    SetPort(old);
    winUpdateNow(win());
    std::string out = tempDir() + "/calculator_brace.png";  // for a person to see
    EXPECT_TRUE(QDSavePNG(win(), out.c_str())) << out;
}

TEST_F(Calc, FacesAndFontsForTheRomanScript) {
    // Column names italic, parameters bold, variables bold italic; the
    // kit's fonts are all Roman, so no literal or name font.
    EXPECT_EQ(cw()->fonts.faces[0], italic);
    EXPECT_EQ(cw()->fonts.faces[1], bold);
    EXPECT_EQ(cw()->fonts.faces[2], bold | italic);
    EXPECT_FALSE(rec->flags & (exprScriptOption1 | exprScriptOption2));
    EXPECT_FALSE(cw()->fonts.useLiteralFont);
    EXPECT_FALSE(cw()->fonts.useNameFont);
    EXPECT_EQ(cw()->panelFont, 1);
    EXPECT_EQ(cw()->panelSize, 9);
}

// A report that uses the formula's column keeps it as it was: every edit in
// the calculator is refused with the in-use alert before anything changes
// (the formula, its values, its undo), and goes through once the report has
// let the column go.
TEST_F(Calc, EditsOfAColumnAReportUsesAreRefused) {
    buildSum();
    exprEvalNow(rec);
    SmdVar *bmi = smdGetVar(t, 2);
    auto values = [&] {
        std::vector<double> v;
        for (int32_t r = 0; r < 3; r++) {
            double d;
            smdVarDValue(t, bmi, r, &d);
            v.push_back(d);
        }
        return v;
    };
    ASSERT_EQ(values(), (std::vector<double>{160, 171, 182}));
    // Each node's code, and the column a reference names.
    auto formula = [&] {
        std::string f;
        for (int32_t i = 0; i < exprNodesCount(rec->nodes); i++) {
            ExprNode *n = exprNodeAt(rec->nodes, i);
            f += std::to_string(n->descriptor->code) + ":" + std::to_string(n->depth);
            if (SmdVar *v = exprColumnOfNode(n)) f += pstr(smdVarName(v));
            f += " ";
        }
        return f;
    };
    click(nodePoint(2));
    key('c', kCmd);  // a copy (of weight) changes nothing, so it is not asked
    const std::string sum = formula();
    struct Edit {
        const char *what;
        std::function<void()> run;
    } edits[] = {
        {"keypad", [&] { press("*"); }},
        {"column list", [&] { clickRow(0, "weight"); }},
        {"typed number", [&] {
             key('2');
             key(13);
         }},
        {"function browser", [&] {
             clickRow(1, "Transcendental");
             clickRow(2, "sin");
         }},
        {"clear", [&] { calcEditCommand(rec, 8); }},
        {"paste", [&] { key('v', kCmd); }},
        {"undo", [&] { key('z', kCmd); }},
        {"drag", [&] {
             TDDragInWindow(win(), nodePoint(1), nodePoint(2), 6, 0);
             turns();
         }},
        {"today", [&] { exprTodayInsert(rec, frmLookup(C("tday"))); }},
    };
    HandlerRec *report = smdVarAddListener(bmi, 0, smdVarInUseListener);
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.what);
        calcSelectNode(rec, 1);
        rec->flags &= ~exprNeedsTypeCheck;
        TDAnswer("alert", 1);
        e.run();
        turns();
        EXPECT_EQ(TDPendingAnswers(), 0) << "no alert";
        TDReset();
        char shown[512] = "";
        ASSERT_TRUE(TDLastModal(shown, sizeof shown, nullptr));
        EXPECT_NE(std::string(shown).find("cannot be changed"), std::string::npos) << shown;
        EXPECT_EQ(formula(), sum);
        EXPECT_FALSE(rec->flags & exprNeedsTypeCheck);  // nothing waits to be applied
    }
    // Closing the calculator applies nothing new.
    ASSERT_EQ(calcWinClose((WinObject *)rec->window, winCloseUser), 1);
    EXPECT_EQ(values(), (std::vector<double>{160, 171, 182}));
    EXPECT_EQ(calcShowForColumn(bmi), 0);
    turns();
    smdVarRemoveListener(bmi, report);
    calcSelectNode(rec, 2);
    clickRow(0, "height");
    EXPECT_EQ(exprColumnOfNode(exprNodeAt(rec->nodes, 2)), smdGetVar(t, 0));
    EXPECT_EQ(exprColumnOfNode(exprNodeAt(rec->nodes, 1)), smdGetVar(t, 0));
    exprEvalNow(rec);
    EXPECT_EQ(values(), (std::vector<double>{120, 122, 124}));
}

TEST_F(Calc, TheTableOpensTheCalculatorThroughItsEntryPoints) {
    // A column without formula has none to show.
    EXPECT_EQ(calcShowForColumn(smdGetVar(t, 0)), -111);
    EXPECT_EQ(calcShowForColumn(nullptr), -111);
    // A new empty formula without showing: a selected placeholder, no window yet.
    ExprRecord *quiet = exprNewEmpty(t, smdGetVar(t, 1), 0);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->window, nullptr);
    EXPECT_EQ(quiet->selection, 0);
    EXPECT_EQ(exprNodeAt(quiet->nodes, 0)->descriptor->code, kCodeMissing);
    EXPECT_EQ(smdVarFormula(smdGetVar(t, 1)), quiet);
    // Shown for its column: the window is made, titled with the column's name.
    EXPECT_EQ(calcShowForColumn(smdGetVar(t, 1)), 0);
    turns();
    ASSERT_NE(quiet->window, nullptr);
    WindowPtr w = ((WinObject *)quiet->window)->window;
    EXPECT_TRUE(((WindowPeek)w)->visible);
    Str255 title;
    GetWTitle(w, title);
    EXPECT_EQ(pstr(title), "weight");
    // Closed, it is hidden; shown again, the same window comes back.
    ASSERT_EQ(calcWinClose((WinObject *)quiet->window, winCloseUser), 1);
    EXPECT_FALSE(((WindowPeek)w)->visible);
    EXPECT_EQ(calcShowForColumn(smdGetVar(t, 1)), 0);
    EXPECT_EQ(((WinObject *)quiet->window)->window, w);
    EXPECT_TRUE(((WindowPeek)w)->visible);
}

}  // namespace

TEST_F(Calc, JapaneseLocaleWidensTheFunctionListAndKeepsThePanelFont) {
    Rect roman = cw()->listRects[calcListFunctions];
    hostSetSysFlags(hostFlagJapanese);
    ExprRecord *other = exprNewEmpty(t, smdGetVar(t, 1), 1);
    hostClearSysFlags(hostFlagJapanese);
    ASSERT_NE(other, nullptr);
    CalcWindow *j = calcOf(other);
    ASSERT_NE(j, nullptr);
    Rect wide = j->listRects[calcListFunctions];
    EXPECT_EQ(wide.right - wide.left, roman.right - roman.left + 10);
    EXPECT_EQ(wide.left, roman.left);
    EXPECT_EQ(j->panelFont, 1);
    EXPECT_EQ(j->panelSize, 9);
}
