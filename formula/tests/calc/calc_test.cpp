// The calculator window driven as a user does: keypad and column list,
// clicks and arrows on the formula, the function browser and typed names,
// typed constants, dragging, undo, the clipboard, the value dialog and the
// refusal to close while the formula fails its type check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/color.h"
#include "formula/services.h"
#include "foundation/memblock.h"
#include "host/headless/headless.h"
#include "kit/event.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

namespace {

std::string tempDir() {
    const char *t = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!t) t = std::getenv("TEMP");
    std::string d = std::string(t ? t : ".") + "\\qob-calc-test";
    (void)!std::system(("mkdir \"" + d + "\" 2>NUL").c_str());
#else
    std::string d = std::string(t ? t : "/tmp") + "/qob-calc-test";
    (void)!std::system(("mkdir -p '" + d + "'").c_str());
#endif
    return d;
}

constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
enum : uint16_t { kCmd = 0x0100, kOption = 0x0800 };

struct Calc : ::testing::Test {
    SmdTable *t = nullptr;
    ExprRecord *rec = nullptr;
    void SetUp() override {
        TDInstall();
        MEMInit();
        InitResources();
        int16_t res = OpenResFile(PSTR("QOB.RSR"));
        ASSERT_GE(res, 0);
        std::string dir = tempDir(), ini = dir + "/QOB.INI";
        std::remove(ini.c_str());
        headlessSetIniPath(ini.c_str());
        headlessIniWrite("Preferences", "PrefDir", dir.c_str());
        prefLoadTextStyles();
        UseResFile(res);
        clrInitPalette();
        ASSERT_TRUE(winRegisterClasses());
        UseResFile(res);
        appMenuBar();
        calcResetSession();
        t = smdNew(0, 3);
        smdSetName(t, PSTR("sizes"));
        for (const char *name : {"height", "weight", "bmi"}) {
            Str255 s;
            s[0] = (uint8_t)strlen(name);
            memcpy(s + 1, name, s[0]);
            smdAddVar(t, smdVarNew(t, s, 8, smdNumeric, 0, 0), -1);
        }
        smdAppendRows(t, 3);
        for (int32_t r = 0; r < 3; r++) {
            double h = 60 + r, w = 100 + 10 * r;
            smdVarSetValue(t, smdGetVar(t, 0), r, &h);
            smdVarSetValue(t, smdGetVar(t, 1), r, &w);
        }
        rec = exprNewEmpty(t, smdGetVar(t, 2), 1);
        ASSERT_NE(rec, nullptr);
        ASSERT_NE(rec->window, nullptr);
        turns();
    }
    void TearDown() override {
        TDReset();
        if (t) smdDispose(t);
        while (WinObject *o = appWindowList()) {
            winUnlinkObject(o);
        }
        clrFreePalette();
        prefCloseFile();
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
    void clickRow(int which, const char *text) {
        int16_t r = rowOf(which, text);
        ASSERT_GE(r, 0) << text;
        LSetSelect(0, Cell{r, 0}, cw()->lists[which]);
        ListHandle l = cw()->lists[which];
        Cell c{r, 0};
        LScroll(0, (int16_t)(r - (*l)->visible.top), l);
        (void)c;
        click(rowPoint(which, r));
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

}  // namespace
