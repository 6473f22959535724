// The dialog helpers, the launch dialogs driven through the headless
// driver, the role dialog of the launcher and the report documents.
#include <functional>
#include <string>
#include <vector>

#include "foundation/services.h"
#include "host/services.h"
#include "kit/qdbuffer.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "shell/docs.h"
#include "shell/launch.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

#include "shell/tests/shellfixture.h"

namespace {
using namespace shelltest;

// What a test does while a modal dialog waits: each step runs once, in
// order, with the dialog in front; a step may queue clicks or keys.
std::vector<std::function<void(DialogPtr)>> gSteps;
size_t gStep;

void stepHook(const char *) {
    if (gStep >= gSteps.size()) return;
    WindowPtr f = FrontWindow();
    if (!f || !kitIsDialog(f)) return;
    gSteps[gStep++](f);
}

void clickItem(DialogPtr d, int16_t item, uint16_t mods = 0) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    TDClickInWindow(d, (int16_t)((r.left + r.right) / 2), (int16_t)((r.top + r.bottom) / 2), mods);
}

// The current event as a shift-click, or no event.
void holdShift(bool on) {
    EventRecord *e = appCurrentEvent();
    e->what = on ? mouseDown : nullEvent;
    e->modifiers = on ? appShiftBit : 0;
}

DlgListGroup *groupOf(DialogPtr d) { return ((DlgState *)GetWRefCon(d))->listGroup; }

void clickRow(DialogPtr d, int32_t list, int16_t row, bool dbl = false) {
    ListHandle l = groupOf(d)->lists[list].list;
    Rect r;
    LRect(&r, Cell{row, 0}, l);
    int16_t h = (int16_t)((r.left + r.right) / 2), v = (int16_t)((r.top + r.bottom) / 2);
    if (dbl) TDDoubleClickInWindow(d, h, v);
    else TDClickInWindow(d, h, v, 0);
}

std::string rowText(ListHandle l, int16_t row) {
    char buf[64];
    int16_t len = sizeof buf;
    LGetCell(buf, &len, Cell{row, 0}, l);
    return std::string(buf, (size_t)len);
}

struct Dialogs : ShellBase {
    SmdTable *t = nullptr;
    SmdVar *a = nullptr, *b = nullptr, *c = nullptr, *name = nullptr;
    void SetUp() override {
        ShellBase::SetUp();
        gSteps.clear();
        gStep = 0;
        TDSetModalHook(stepHook);
        hostSetSysFlags(0);
        headlessResetFlags();
        t = smdNew(0, 3);
        smdSetName(t, PSTR("Heights"));
        a = addColumn("height", smdNumeric);
        b = addColumn("weight", smdNumeric);
        name = addColumn("name", smdCharacter);
        c = addColumn("age", smdNumeric);
        smdSetRowCount(t, 3);
    }
    void TearDown() override {
        TDSetModalHook(nullptr);
        ShellBase::TearDown();
    }
    SmdVar *addColumn(const char *n, int32_t type) {
        Str255 s;
        s[0] = (unsigned char)strlen(n);
        memcpy(s + 1, n, s[0]);
        SmdVar *v = smdVarNew(t, s, 0, type, -1, 0);
        smdAddVar(t, v, -1);
        return v;
    }
};

// ---- dialog helpers -----------------------------------------------------------

TEST_F(Dialogs, ButtonsTakeWindowsOrderUnlessTheMacOrderIsAsked) {
    struct Case {
        bool macOrder;
        bool okLeftOfCancel;
    } cases[] = {{false, true}, {true, false}};
    for (const Case &k : cases) {
        headlessResetFlags();
        if (k.macOrder) hostSetSysFlags(hostFlagMacButtonOrder);
        DlgState st = {};
        DialogPtr d = dlgOpenModal(2511, 3, &st);
        ASSERT_NE(d, nullptr);
        Rect ok, cancel;
        dlgGetItemRect(d, 1, &ok);
        dlgGetItemRect(d, 2, &cancel);
        EXPECT_EQ(ok.left < cancel.left, k.okLeftOfCancel) << k.macOrder;
        EXPECT_EQ(ok.top, cancel.top);
        // Buttons on different rows never move.
        Rect prompt;
        dlgGetItemRect(d, 4, &prompt);
        dlgSwapButtons(d, 1, 4);
        Rect ok2;
        dlgGetItemRect(d, 1, &ok2);
        EXPECT_TRUE(EqualRect(&ok, &ok2));
        dlgCloseModal(d, &st);
    }
}

// Every dialog and alert takes Windows' order as it loads, those opened
// without the dialog helpers too (Preferences, the Principal Components
// basis question, the "Go Ahead" alert): OK stands where Cancel stood, left
// of it, and the other buttons of the row stay. A dialog whose helper puts
// OK in its Help button's place is laid out as before; the Macintosh order
// moves nothing.
TEST_F(Dialogs, EveryLoadedDialogAndAlertTakesWindowsOrder) {
    ASI_SetDialogLoadProc(dlgOrderLoadedButtons);
    // Each case: how it is loaded, and for OK and Cancel their left edges
    // as the resource places them (Mac order, OK right).
    struct Case {
        const char *what;
        int16_t id;
        int kind;  // 0 GetNewDialog, 1 an alert, 2 dlgOpenModal with help item 3
        int16_t okLeft, cancelLeft;
    } cases[] = {
        {"Preferences", 18284, 0, 630, 546},
        {"Principal Components", 17350, 0, 230, 146},
        {"Go Ahead", 12897, 1, 0, 0},
        {"Sort, with Help", 3001, 2, 392, 308},
    };
    static Rect sOk, sCancel;
    for (bool mac : {false, true}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + (mac ? " (Mac order)" : ""));
            headlessResetFlags();
            if (mac) hostSetSysFlags(hostFlagMacButtonOrder);
            if (k.kind == 1) {
                sOk = sCancel = Rect{0, 0, 0, 0};
                TDSetModalHook([](const char *) {
                    DialogPtr f = FrontWindow();
                    if (!f || !kitIsDialog(f) || sOk.right) return;
                    dlgGetItemRect(f, 1, &sOk);
                    dlgGetItemRect(f, 2, &sCancel);
                    TDAnswer("alert", 2);
                });
                ParamText(PSTR("1384"), PSTR(""), PSTR(""), PSTR(""));
                CautionAlert(k.id, nullptr);
                TDSetModalHook(stepHook);
                ASSERT_GT(sOk.right, 0);
                // The resource: Go Ahead right of Cancel.
                EXPECT_EQ(sOk.left < sCancel.left, !mac);
                EXPECT_EQ(sOk.top, sCancel.top);
                continue;
            }
            DlgState st = {};
            st.helpItem = 3;
            DialogPtr d = k.kind == 2 ? dlgOpenModal(k.id, 0, &st) : GetNewDialog(k.id, nullptr, (WindowPtr)-1);
            ASSERT_NE(d, nullptr);
            Rect ok, cancel, help;
            dlgGetItemRect(d, 1, &ok);
            dlgGetItemRect(d, 2, &cancel);
            if (mac) {
                EXPECT_EQ(ok.left, k.okLeft);
                EXPECT_EQ(cancel.left, k.cancelLeft);
            } else if (k.kind == 0) {
                EXPECT_EQ(ok.left, k.cancelLeft);
                EXPECT_EQ(cancel.left, k.okLeft);
                EXPECT_LT(ok.right, cancel.left);
            } else {
                // As dlgOrderButtons always laid it out: OK in Help's place, Cancel kept.
                dlgGetItemRect(d, 3, &help);
                EXPECT_EQ(ok.left, 20);
                EXPECT_EQ(cancel.left, k.cancelLeft);
                EXPECT_GT(help.left, cancel.left);
            }
            if (k.kind == 2) dlgCloseModal(d, &st);
            else DisposeDialog(d);
        }
    }
    ASI_SetDialogLoadProc(nullptr);
}

TEST_F(Dialogs, KeysOfTheStateFilter) {
    DlgState st = {};
    DlgTextItems items[] = {1, 5, 255, 2};  // item 5 takes Return
    st.textItems = items;
    DialogPtr d = dlgOpenModal(1000, 3, &st);
    ASSERT_NE(d, nullptr);
    EventRecord e = {};
    e.what = keyDown;
    int16_t item = -1;
    struct Case {
        int16_t ch;
        uint16_t mods;
        bool okOn;
        bool handled;
        int16_t item;
    } cases[] = {
        {3, 0, true, true, 1},         // Enter
        {13, 0, false, true, 2},       // Return with OK disabled means Cancel
        {27, 0, true, true, 2},        // Escape
        {'.', cmdKey, true, true, 2},  // command-period
        {'?', cmdKey, true, true, 3},  // command-? asks for help
        {'a', 0, true, false, -1},     // typing is the field's
    };
    for (const Case &k : cases) {
        dlgEnableItemIf(d, 1, k.okOn);
        e.message = k.ch;
        e.modifiers = k.mods;
        item = -1;
        EXPECT_EQ(dlgStateKey(d, &e, &item), k.handled) << k.ch;
        if (k.handled) {
            EXPECT_EQ(item, k.item) << k.ch;
        }
    }
    // A multi-line field receives Return; a one-line field turns it into OK.
    dlgEnableItem(d, 1);
    SelectDialogItemText(d, 5, 0, 0);
    e.message = 13;
    e.modifiers = 0;
    EXPECT_FALSE(dlgFilterProc(d, &e, items, &item));
    EXPECT_EQ(item, 5);
    DlgTextItems oneLine[] = {1, 5, 255, 0};
    EXPECT_TRUE(dlgFilterProc(d, &e, oneLine, &item));
    EXPECT_EQ(item, 1);
    dlgCloseModal(d, &st);
}

TEST_F(Dialogs, ItemParameterRadioGroupAndNumberWidths) {
    DlgState st = {};
    DialogPtr d = dlgOpenModal(2511, 3, &st);
    ASSERT_NE(d, nullptr);
    Str255 s;
    dlgSetText(d, 4, PSTR(""));
    dlgSetItemParam(d, 4, PSTR("whole"));
    dlgGetText(d, 4, s);
    EXPECT_EQ(S(s), "whole");
    dlgSetText(d, 4, PSTR("Table %0 here"));
    Str255 longText;
    longText[0] = 255;
    memset(longText + 1, 'x', 255);
    dlgSetItemParam(d, 4, longText);
    dlgGetText(d, 4, s);
    EXPECT_EQ(s[0], 253);  // the text is cut to 255 less the 13 there, then "%0" goes
    EXPECT_EQ(S(s).substr(0, 6), "Table ");
    dlgCloseModal(d, &st);

    struct {
        double v;
        int32_t width;
    } widths[] = {{5, 7}, {-0.001, 9}, {1e-15, 17}};
    for (auto &k : widths) EXPECT_EQ(numWidthForValue(k.v), k.width) << k.v;
    EXPECT_EQ(numDecimalsForWidth(9.99999, 7), 3);  // rounds to 10.0000
    EXPECT_EQ(numDecimalsForWidth(9.5, 7), 4);
    EXPECT_EQ(numDecimalsForWidth(2e-6, 7), 99);
}

TEST_F(Dialogs, RadioGroupWithItemZeroOnlyReports) {
    DialogPtr d = GetNewDialog(4002, nullptr, (WindowPtr)-1);
    ASSERT_NE(d, nullptr);
    dlgSetValue(d, 16, 1);
    EXPECT_EQ(dlgRadioGroup(d, 15, 16, 0), 16);
    EXPECT_EQ(dlgGetValue(d, 16), 1);
    EXPECT_EQ(dlgRadioGroup(d, 15, 16, 15), 16);
    EXPECT_EQ(dlgGetValue(d, 16), 0);
    EXPECT_EQ(dlgGetValue(d, 15), 1);
    DisposeDialog(d);
}

// ---- list helpers ---------------------------------------------------------------

TEST_F(Dialogs, ListsAreCutToWholeRows) {
    WinObject *o = standinOpenTableWindow(t, PSTR("Heights"));
    ASSERT_NE(o, nullptr);
    SetPort(o->window);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t line = (int16_t)(fi.ascent + fi.descent + fi.leading);
    ASSERT_LT(line, 18);
    // Five lines' height less the 1-pixel insets holds four whole rows.
    Rect r = {10, 10, (int16_t)(10 + 5 * line), 200};
    ListHandle l = svListNewRows(o->window, 0, 1, &r, 0, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ((*l)->rView.bottom - (*l)->rView.top, 4 * line);
    EXPECT_EQ(r.bottom, (*l)->rView.bottom + 1);
    svListDispose(l);
    // A rectangle 10 pixels high grows to 18 with 18-pixel rows.
    Rect small = {10, 10, 20, 200};
    l = svListNewRows(o->window, 0, 0, &small, 0, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ((*l)->rView.bottom - (*l)->rView.top, 18);
    EXPECT_EQ((*l)->cellSize.v, 18);
    svListDispose(l);
    winDispose(o);

    unsigned char text[] = "\x08"
                           "a/*b*/ x";
    svListCellStyle(text);
    EXPECT_EQ(std::string((char *)text + 1, text[0]), "a  b   x");
}

TEST_F(Dialogs, ColumnListsFollowTheTable) {
    WinObject *o = standinOpenTableWindow(t, PSTR("Heights"));
    ASSERT_NE(o, nullptr);
    Rect r1 = {10, 10, 200, 150}, r2 = {10, 160, 200, 300};
    SmdListenerBundle *plainReg = nullptr, *numReg = nullptr;
    ListHandle plain = svListNewColumnList(o->window, &r1, t, 0, &plainReg, 2);
    ListHandle numeric = svListNewColumnList(o->window, &r2, t, 4, &numReg, 2);  // no character columns
    ASSERT_TRUE(plain && numeric);
    auto names = [](ListHandle l) {
        std::string s;
        for (int16_t r = 0; r < svListRowCount(l); ++r) s += rowText(l, r) + ",";
        return s;
    };
    EXPECT_EQ(names(plain), "height,weight,name,age,");
    EXPECT_EQ(names(numeric), "height,weight,age,");
    SmdVar *z = addColumn("zeta", smdNumeric);
    SmdVar *label = addColumn("label", smdCharacter);
    EXPECT_EQ(names(plain), "height,weight,name,age,zeta,label,");
    EXPECT_EQ(names(numeric), "height,weight,age,zeta,");
    smdDeleteVar(t, b);
    EXPECT_EQ(names(plain), "height,name,age,zeta,label,");
    EXPECT_EQ(names(numeric), "height,age,zeta,");
    SmdVar *order[] = {label, z, c, name, a};
    smdReorderVars(t, order);
    EXPECT_EQ(names(plain), "label,zeta,age,name,height,");
    EXPECT_EQ(names(numeric), "zeta,age,height,");
    EXPECT_EQ(svListRowColumn(plain, 4), a);
    svListCloseColumnList(t, plain, plainReg);
    svListCloseColumnList(t, numeric, numReg);
    smdVarDispose(b);
    winDispose(o);
}

// ---- launch dialogs -------------------------------------------------------------

// The role dialog with one numeric-only Y list (minimum 1) and the
// weight, frequency and label lists.
TEST_F(Dialogs, RoleDialogFillsItsListsByClicksAddAndRemove) {
    DlgListEntry rec = {};
    rec.maxRows = -1;
    rec.minRows = 1;
    rec.roleMask = 4;
    rec.excludeMask = 4;
    int32_t beeps = 0;
    gSteps = {
        [&](DialogPtr d) {
            char text[256];
            ASSERT_TRUE(TDDialogItemText(d, 5, text, sizeof text));
            EXPECT_STREQ(text, "Distribution of Y");
            ASSERT_TRUE(TDDialogItemText(d, 6, text, sizeof text));
            EXPECT_STREQ(text, "Heights");
            Str255 wt;
            GetWTitle(d, wt);
            EXPECT_EQ(S(wt), "Distribution");
            // For a person to look at: the dialog as it renders.
            EXPECT_TRUE(QDSavePNG(d, (dir + "/launch-dialog.png").c_str()));
            EXPECT_TRUE(dlgIsItemDisabled(d, 1));  // the Y list needs a column
            EXPECT_TRUE(dlgIsItemDisabled(d, 13));
            beeps = TDBeepCount();
            clickRow(d, 0, 2, true);  // "name", a character column, double-clicked
        },
        [&](DialogPtr d) {
            EXPECT_EQ(svListRowCount(groupOf(d)->lists[1].list), 0);  // refused with a beep
            EXPECT_GT(TDBeepCount(), beeps);
            clickItem(d, 13);  // Add with it selected: skipped
        },
        [&](DialogPtr d) {
            EXPECT_EQ(svListRowCount(groupOf(d)->lists[1].list), 0);
            clickRow(d, 0, 0);  // height
        },
        [&](DialogPtr d) { clickItem(d, 13); },
        [&](DialogPtr d) {
            clickRow(d, 0, 3);  // age
        },
        [&](DialogPtr d) { clickItem(d, 13); },
        [&](DialogPtr d) {
            DlgListGroup *g = groupOf(d);
            ASSERT_EQ(svListRowCount(g->lists[1].list), 2);
            EXPECT_EQ(rowText(g->lists[1].list, 0), "height");
            EXPECT_TRUE(dlgItemEnabled(d, 1));
            // Remove the selected "age" again.
            EXPECT_TRUE(dlgItemEnabled(d, 12));
            clickItem(d, 12);
        },
        [&](DialogPtr d) {
            DlgListGroup *g = groupOf(d);
            EXPECT_EQ(svListRowCount(g->lists[1].list), 1);
            EXPECT_EQ(g->roleFlags[3], 0);  // age is free again
            clickRow(d, 0, 1);              // weight into the weight list
        },
        [&](DialogPtr d) { clickItem(d, 14); },
        [&](DialogPtr d) { clickItem(d, 1); },
    };
    SmdRoles roles = {};
    ASSERT_EQ(launchRoleDialog(t, 1, 21, 0, &rec, 1, &roles), 1);
    EXPECT_EQ(gStep, gSteps.size());
    ASSERT_EQ(roles.yCount, 1);
    EXPECT_EQ(roles.yList[0], a);
    EXPECT_EQ(roles.weight, b);
    EXPECT_EQ(smdGetWeightVar(t), b);  // with a roles record only the single roles are stored
    Str255 title;
    EXPECT_TRUE(TDLastModal((char *)title, sizeof title, nullptr));
    smdRolesFree(&roles);
}

// The same dialog by keys alone: arrows move the focused list's selection,
// Ctrl+1 adds, Tab takes the focus to the role list, drawn framed thicker,
// and Return is OK.
TEST_F(Dialogs, RoleDialogWorksFromTheKeyboard) {
    DlgListEntry rec = {};
    rec.maxRows = -1;
    rec.minRows = 1;
    rec.roleMask = 4;
    rec.excludeMask = 4;
    auto selected = [](DialogPtr d, int32_t list) {
        return svListNextSelected(groupOf(d)->lists[list].list, -1, nullptr, nullptr);
    };
    auto ringDark = [&](DialogPtr d, int32_t list) {
        // The pixel just outside the list's one-pixel frame, left of its middle.
        ListHandle l = groupOf(d)->lists[list].list;
        Rect r = (*l)->rView;
        SetPort(d);
        BeginUpdate(d);
        DrawDialog(d);
        EndUpdate(d);
        RGBColor c;
        GetCPixel(int16_t(r.left - 2), int16_t((r.top + r.bottom) / 2), &c);
        return c.red < 0x8000;
    };
    gSteps = {
        [&](DialogPtr d) {
            EXPECT_TRUE(ringDark(d, 0));
            EXPECT_FALSE(ringDark(d, 1));
            TDSpecialKey(0x7D, kDownArrowChar, 0);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(selected(d, 0), 0);
            TDSpecialKey(0x7D, kDownArrowChar, 0);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(selected(d, 0), 1);
            TDSpecialKey(0x7E, kUpArrowChar, 0);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(selected(d, 0), 0);
            EXPECT_TRUE(dlgItemEnabled(d, 13));
            TDKey('1', cmdKey);  // Add
        },
        [&](DialogPtr d) {
            ASSERT_EQ(svListRowCount(groupOf(d)->lists[1].list), 1);
            EXPECT_EQ(rowText(groupOf(d)->lists[1].list, 0), "height");
            EXPECT_TRUE(ringDark(d, 1));  // Add gave the role list the focus
            TDSpecialKey(0x30, kTabChar, 0);
        },
        [&](DialogPtr d) {
            EXPECT_FALSE(ringDark(d, 1));
            EXPECT_TRUE(ringDark(d, 2));  // the weight list, next in the tab order
            TDSpecialKey(0x30, kTabChar, shiftKey);
        },
        [&](DialogPtr d) {
            EXPECT_FALSE(ringDark(d, 0));
            EXPECT_TRUE(ringDark(d, 1));
            EXPECT_TRUE(QDSavePNG(d, (dir + "/launch-dialog-keys.png").c_str()));
            TDSpecialKey(0x7D, kDownArrowChar, 0);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(selected(d, 1), 0);
            EXPECT_EQ(selected(d, 0), -1);  // one list's selection at a time, as a click makes it
            TDSpecialKey(0x24, kReturnChar, 0);
        },
    };
    SmdRoles roles = {};
    ASSERT_EQ(launchRoleDialog(t, 1, 21, 0, &rec, 1, &roles), 1);
    EXPECT_EQ(gStep, gSteps.size());
    ASSERT_EQ(roles.yCount, 1);
    EXPECT_EQ(roles.yList[0], a);
    smdRolesFree(&roles);
}

// Shift+Down and Shift+Up extend the column list's selection by a row, as
// in a Windows list; the plain arrows select one row again.
TEST_F(Dialogs, ShiftArrowsExtendTheColumnListSelection) {
    DlgListEntry rec = {};
    rec.maxRows = -1;
    rec.minRows = 1;
    rec.roleMask = 4;
    rec.excludeMask = 4;
    static std::string sSeen;
    sSeen.clear();
    auto rows = [](DialogPtr d) {
        std::string s;
        ListHandle l = groupOf(d)->lists[0].list;
        for (int16_t r = 0; r < svListRowCount(l); ++r) {
            Cell c = {r, 0};
            s += LGetSelect(false, &c, l) ? '1' : '0';
        }
        return s;
    };
    gSteps = {
        [&](DialogPtr) { TDSpecialKey(0x7D, kDownArrowChar, 0); },
        [&](DialogPtr) { TDSpecialKey(0x7D, kDownArrowChar, 0); },
        [&](DialogPtr d) {
            sSeen += rows(d) + " ";
            TDSpecialKey(0x7D, kDownArrowChar, shiftKey);
        },
        [&](DialogPtr d) {
            sSeen += rows(d) + " ";
            TDSpecialKey(0x7D, kDownArrowChar, shiftKey);
        },
        [&](DialogPtr d) {
            sSeen += rows(d) + " ";
            TDSpecialKey(0x7E, kUpArrowChar, 0);
        },
        [&](DialogPtr d) {
            sSeen += rows(d) + " ";
            TDSpecialKey(0x7D, kDownArrowChar, shiftKey);
        },
        [&](DialogPtr d) {
            sSeen += rows(d);
            TDSpecialKey(0x35, kEscapeChar, 0);
        },
    };
    SmdRoles roles = {};
    launchRoleDialog(t, 1, 21, 0, &rec, 1, &roles);
    EXPECT_EQ(gStep, gSteps.size());
    // Four columns: height, weight, name, age.
    EXPECT_EQ(sSeen, "0100 0110 0111 1000 1100");
    smdRolesFree(&roles);
}

TEST_F(Dialogs, FullListDisablesItsAddButtonAndDoubleClicksGoOn) {
    // Pareto's records: X up to 2 (optional), Y exactly one.
    DlgListEntry rec[2] = {};
    rec[0].maxRows = 2;
    rec[0].roleMask = 2;
    rec[1].maxRows = 1;
    rec[1].minRows = 1;
    rec[1].roleMask = 4;
    gSteps = {
        [&](DialogPtr d) { clickRow(d, 0, 0, true); },  // height goes to Y, which needs a column
        [&](DialogPtr d) {
            DlgListGroup *g = groupOf(d);
            EXPECT_EQ(svListRowCount(g->lists[2].list), 1);
            EXPECT_EQ(svListRowCount(g->lists[1].list), 0);
            clickRow(d, 0, 1, true);  // weight: Y is full, so X takes it
        },
        [&](DialogPtr d) {
            DlgListGroup *g = groupOf(d);
            EXPECT_EQ(svListRowCount(g->lists[1].list), 1);
            clickRow(d, 0, 3);  // with a source row selected, only X can still take one
        },
        [&](DialogPtr d) {
            EXPECT_TRUE(dlgItemEnabled(d, 14));
            EXPECT_TRUE(dlgIsItemDisabled(d, 15));
            clickItem(d, 2);
        },
    };
    SmdRoles roles = {};
    EXPECT_EQ(launchRoleDialog(t, 8, 18, 0, rec, 2, &roles), 0);  // cancelled
    EXPECT_EQ(gStep, gSteps.size());
    smdRolesFree(&roles);
}

TEST_F(Dialogs, DistributionLaunchesWithPreassignedRolesOrAsks) {
    smdVarSetRoleByte(a, smdRoleY);
    appSetCurrentTable(t);
    launchPlatform(1, nullptr);  // one Y column assigned: no dialog
    ASSERT_EQ(docCount(), 1);
    DocRecord *r = docNth(1);
    EXPECT_EQ(r->kind, kitFourCC("vxun"));
    EXPECT_EQ(title(&r->window->header), "Heights: Distribution");
    // Shift shows the dialog anyway, with the Y list prefilled.
    holdShift(true);
    gSteps = {[&](DialogPtr d) {
        EXPECT_EQ(svListRowCount(groupOf(d)->lists[1].list), 1);
        clickItem(d, 2);
    }};
    launchPlatform(1, nullptr);
    holdShift(false);
    EXPECT_EQ(gStep, 1u);
    EXPECT_EQ(docCount(), 1);
}

// ---- report documents ---------------------------------------------------------

int gClosed;
void closeProc(DocRecord *) { ++gClosed; }

TEST_F(Dialogs, ReportsBelongToTheirTableAndCloseWithIt) {
    gClosed = 0;
    DocRecord *plain = docNew(PSTR("Alone"), sizeof(DocRecord), closeProc, nullptr, kitFourCC("vxun"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(title(&plain->window->header), "Alone");
    EXPECT_EQ(plain->tableListener, nullptr);
    EXPECT_EQ(docRefuseIfLocked(plain), 0);
    DocRecord *one = docNew(PSTR("Fit"), sizeof(DocRecord) + 16, closeProc, t, kitFourCC("vxbi"));
    DocRecord *two = docNew(PSTR("Fit"), sizeof(DocRecord), closeProc, t, kitFourCC("vxbi"));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(two->serial, one->serial + 1);
    EXPECT_EQ(docCount(), 3);
    EXPECT_EQ(docPosition(two, kitFourCC("vxbi"), t) < 0, true);
    EXPECT_EQ(docPosition(plain, kitFourCC("vxbi"), nullptr), 1);
    DocRecord *found = nullptr;
    EXPECT_EQ(docFindSerial(one->serial, 0, t, &found), 0);
    EXPECT_EQ(found, one);
    EXPECT_EQ(smdCloseRequest(t, 1), 1);  // the table closes: both of its reports go
    EXPECT_EQ(gClosed, 2);
    EXPECT_EQ(docCount(), 1);
    EXPECT_EQ(docNth(1), plain);
    docClose(&plain->window->header, 0);
    EXPECT_EQ(gClosed, 3);
    EXPECT_EQ(docCount(), 0);
    t = nullptr;
}

TEST_F(Dialogs, SelectionAndItemStates) {
    DocRecord *r = docNew(PSTR("Sel"), sizeof(DocRecord), nullptr, nullptr, 0);
    ASSERT_NE(r, nullptr);
    SetPort(r->window->header.window);
    Rect big = {10, 10, 60, 80}, thin = {10, 10, 13, 80};
    docSetSelection(r, &big);
    ASSERT_NE(r->selection, nullptr);
    docSetSelection(r, &thin);
    EXPECT_EQ(r->selection, nullptr);  // under 4 pixels high clears it
    holdShift(true);                   // shift adds even a thin rectangle
    docSetSelection(r, &thin);
    holdShift(false);
    EXPECT_NE(r->selection, nullptr);
    docClose(&r->window->header, 0);

    struct {
        unsigned char state;
        int16_t action;
        unsigned char after;
        int32_t changed;
    } cases[] = {{0, 1, 1, 1}, {1, 2, 0, 1}, {1, 3, 0, 1}, {4, 1, 4, 0}, {2, 3, 2, 0}, {0, 5, 1, 1}};
    for (auto &k : cases) {
        unsigned char b = k.state;
        EXPECT_EQ(menuToggleItemState(&b, k.action), k.changed) << (int)k.state << " " << k.action;
        EXPECT_EQ(b, k.after);
    }
}

// ---- in-place edit box ---------------------------------------------------------

struct Done {
    std::string text;
    int16_t endKey = -1;
    int calls = 0;
} gDone;
void editDone(void *, const unsigned char *text, int16_t length, const Rect *) {
    gDone.text = text ? std::string((const char *)text, (size_t)length) : std::string();
    gDone.endKey = utilEditBoxEndKey();
    ++gDone.calls;
}

TEST_F(Dialogs, EditBoxEndsOnReturnEnterOrTabUnlessMultiLine) {
    WinObject *o = standinOpenTableWindow(t, PSTR("Heights"));
    ASSERT_NE(o, nullptr);
    SetPort(o->window);
    Rect r = {20, 20, 40, 300};
    gDone = Done();
    utilEditBoxOpen(&gDone, PSTR(""), &r, 0, 0, 0, editDone);
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(utilEditBoxKey((int16_t)('a' + i % 26)));
    EXPECT_TRUE(utilEditBoxKey(9));  // Tab ends a one-line box
    EXPECT_EQ(gDone.calls, 1);
    EXPECT_EQ(gDone.text.size(), 255u);
    EXPECT_EQ(gDone.text.substr(0, 3), "abc");
    EXPECT_EQ(gDone.endKey, 9);
    EXPECT_EQ(utilEditBoxEndKey(), 0);
    EXPECT_EQ(utilEditBoxOwner(), nullptr);
    EXPECT_FALSE(utilEditBoxKey('x'));  // no box: the key is not taken

    utilEditBoxOpen(&gDone, PSTR("ab"), &r, 0, 0, editBoxMultiLine, editDone);
    utilEditBoxKey(9);  // typed into a multi-line box
    EXPECT_EQ(gDone.calls, 1);
    EXPECT_EQ(utilEditBoxOwner(), &gDone);
    utilEditBoxCloseIn(o->window);
    EXPECT_EQ(gDone.calls, 2);
    EXPECT_EQ(gDone.text, "\t");  // the Tab replaced the selected text
    winDispose(o);
}

// ---- export options --------------------------------------------------------------

TEST_F(Dialogs, ExportDelimitersMapToTheirChoices) {
    struct Case {
        const char *field, *line;
        int16_t label;
        const char *fieldAfter, *lineAfter;
        int32_t option;
    } cases[] = {
        {"\t", "\r\n", 1, "\t", "\r\n", 2},
        {"  ", "\r", 2, "  ", "\r", 2 | 0x20},  // two blanks are Other
        {",", "\r;", 3, ",", "\r;", 2 | 0x40},  // return and another character: Other
        {" ", "\n", 4, " ", "\n", 2},           // label 4 reads as the first choice
    };
    for (const Case &k : cases) {
        Str255 f, l;
        f[0] = (unsigned char)strlen(k.field);
        memcpy(f + 1, k.field, f[0]);
        l[0] = (unsigned char)strlen(k.line);
        memcpy(l + 1, k.line, l[0]);
        fileExportOptionsSet(f, l, k.label);
        fileExportOptionsApply();
        Str255 fo, lo;
        int16_t label;
        fileExportOptionsGet(fo, lo, &label);
        EXPECT_EQ(S(fo), k.fieldAfter) << k.field;
        EXPECT_EQ(S(lo), k.lineAfter) << k.field;
        EXPECT_EQ(fileGetSelectKind(), k.option) << k.field;
    }
}

// Escape (and command-period) answers the Cancel button of every alert and
// dialog that has one, wherever it stands among the items: the save
// question's Cancel is item 3, after Don't Save. A question without Cancel
// answers the choice that loses nothing: its caller passes alertEscapeFirst
// where that is item 1.
int16_t cancelOf(const std::function<bool(int16_t, std::string *)> &text) {
    std::string t;
    for (int16_t i = 1; text(i, &t); ++i)
        if (t == "Cancel") return i;
    return 0;
}

std::vector<int16_t> idsOf(ResType type) {
    std::vector<int16_t> ids;
    SetResLoad(false);
    for (int16_t i = 1; i <= CountResources(type); ++i) {
        int16_t id;
        ResType t;
        Str255 name;
        GetResInfo(GetIndResource(type, i), &id, &t, name);
        ids.push_back(id);
    }
    SetResLoad(true);
    return ids;
}

TEST_F(Dialogs, EscapeAnswersCancelWhereverItStands) {
    // Questions without Cancel: how Escape is answered, and by whom.
    const struct {
        int16_t id, item;
        bool first;  // the caller passes alertEscapeFirst
    } noCancel[] = {
        {185, 1, true},   // append the report to the journal: Yes keeps it
        {610, 1, true},   // label values cut to 31 characters: Stop
        {140, 2, false},  // a newer formula: Skip reads nothing in
    };
    std::vector<int16_t> alerts = idsOf(kitFourCC("ALRT"));
    ASSERT_GE(alerts.size(), 40u);
    int32_t withCancel = 0;
    for (int16_t id : alerts) {
        for (int k = 0; k < 2; ++k) {
            if (k == 0) TDKey(27, 0);
            else TDKey('.', cmdKey);
            int16_t hit = Alert(id, nullptr);
            ASSERT_EQ(TDPendingInput(), 0) << id;
            int16_t cancel = cancelOf([](int16_t i, std::string *t) {
                char b[256] = {0};
                bool ok = TDLastModalItemText(i, b, sizeof b);
                *t = b;
                return ok;
            });
            if (cancel) {
                withCancel += k == 0;
                EXPECT_EQ(hit, cancel) << "alert " << id;
                continue;
            }
            char second[256] = {0};
            if (!TDLastModalItemText(2, second, sizeof second) || hit != 2) continue;  // one button
            bool known = false;
            for (auto &c : noCancel) {
                if (c.id != id) continue;
                known = true;
                if (c.first) {
                    TDKey(27, 0);
                    hit = alertShow(0, id, alertEscapeFirst);
                }
                EXPECT_EQ(hit, c.item) << "alert " << id;
            }
            EXPECT_TRUE(known) << "alert " << id << " has no Cancel: say what Escape answers";
        }
    }
    EXPECT_GE(withCancel, 10);
    // Dialogs through the kit's own keys, the standard filter and the
    // dialog-state keys.
    int32_t dialogs = 0;
    for (int16_t id : idsOf(kitFourCC("DLOG"))) {
        DialogPtr d = GetNewDialog(id, nullptr, (WindowPtr)-1);
        if (!d) continue;
        int16_t cancel = cancelOf([d](int16_t i, std::string *t) {
            char b[256] = {0};
            int16_t type;
            Handle h;
            Rect r;
            if (i > CountDITL(d)) return false;
            GetDialogItem(d, i, &type, &h, &r);
            bool ok = TDDialogItemText(d, i, b, sizeof b);
            *t = (type & 0x7F) == (ctrlItem | btnCtrl) ? b : "";
            return ok;
        });
        if (cancel) {
            ++dialogs;
            EventRecord e = {};
            e.what = keyDown;
            e.message = 27;
            int16_t item = 0;
            EXPECT_TRUE(dlgStateKey(d, &e, &item));
            EXPECT_EQ(item, cancel) << "dialog " << id;
            item = 0;
            EXPECT_TRUE(dlgStandardFilter(d, &e, &item));
            EXPECT_EQ(item, cancel) << "dialog " << id;
            e.message = '.';
            e.modifiers = cmdKey;
            item = 0;
            EXPECT_TRUE(dlgStateKey(d, &e, &item));
            EXPECT_EQ(item, cancel) << "dialog " << id;
            ShowWindow(d);
            TDKey(27, 0);
            item = 0;
            ModalDialog(nullptr, &item);
            EXPECT_EQ(item, cancel) << "dialog " << id;
        }
        DisposeDialog(d);
    }
    EXPECT_GE(dialogs, 50);
}


}  // namespace

namespace {
// The items of a dialog as it shows them whose texts do not fit: a static
// text wraps within its item's height (a second line under the next item
// was hidden), and a button's or box's title stays inside its border.
// Statics filled in later ("^0", "%0") are read as the dialog shows them
// when `filled`, else skipped.
void textFaults(DialogPtr d, int16_t id, bool filled, std::vector<std::string> *faults) {
    SetPort(d);
    for (int16_t i = 1; i <= CountDITL(d); i++) {
        int16_t kind;
        Handle ih;
        Rect r;
        GetDialogItem(d, i, &kind, &ih, &r);
        if (r.left >= 8000 || r.right <= r.left || r.bottom <= r.top) continue;  // hidden or empty
        kind &= 0x7F;
        Str255 s;
        std::string where = "dialog " + std::to_string(id) + " item " + std::to_string(i) + ": ";
        if (kind == ctrlItem + btnCtrl || kind == ctrlItem + chkCtrl || kind == ctrlItem + radCtrl) {
            if (filled) continue;
            GetControlTitle((ControlHandle)ih, s);
            int16_t room = (int16_t)(r.right - r.left - (kind == ctrlItem + btnCtrl ? 8 : 18));
            if (s[0] && StringWidth(s) > room)
                faults->push_back(where + "\"" + std::string((const char *)s + 1, s[0]) + "\" is " +
                                  std::to_string(StringWidth(s)) + " wide in " + std::to_string(room));
        } else if (kind == statText) {
            GetDialogItemText(ih, s);
            bool later = s[0] && (memchr(s + 1, '^', s[0]) || memchr(s + 1, '%', s[0]));
            if (!s[0] || later != filled) continue;
            if (filled) {
                char shown[256] = "";
                if (!TDDialogItemText(d, i, shown, sizeof shown)) continue;
                pstrCopyC(shown, s);
            }
            TEHandle te = TENew(&r, &r);
            TESetText(s + 1, s[0], te);
            TECalText(te);
            int32_t need = (*te)->nLines * (*te)->lineHeight;
            TEDispose(te);
            if (need > r.bottom - r.top + 2)
                faults->push_back(where + "\"" + std::string((const char *)s + 1, s[0]) + "\" needs " +
                                  std::to_string(need) + " pixels of " + std::to_string(r.bottom - r.top));
        }
    }
}

std::string joined(const std::vector<std::string> &faults) {
    std::string all;
    for (const std::string &f : faults) all += f + "\n";
    return all;
}
}  // namespace

// Every dialog of the resource file, as the Dialog Manager builds it.
TEST_F(Dialogs, EveryDialogsTextsFitTheirItems) {
    std::vector<std::string> faults;
    int16_t n = CountResources(kitFourCC("DLOG"));
    ASSERT_GT(n, 50);
    for (int16_t k = 1; k <= n; k++) {
        Handle h = GetIndResource(kitFourCC("DLOG"), k);
        int16_t id;
        ResType type;
        Str255 name;
        GetResInfo(h, &id, &type, name);
        DialogPtr d = GetNewDialog(id, nullptr, (WindowPtr)-1);
        if (!d) continue;
        textFaults(d, id, false, &faults);
        DisposeDialog(d);
    }
    EXPECT_EQ(joined(faults), "");
}

// The dialogs whose labels their callers give (ParamText), with the
// labels the program gives them: the spinning plot's scale, a slider's
// scale and the profiler's range (two numbers), the profiler's factor
// settings (four numbers).
TEST_F(Dialogs, LabelsCallersGiveFitTheirItems) {
    const struct {
        int16_t id;
        const char *text[4];
    } cases[] = {
        {17329, {"Specify Scale for", "Sepal.Length", "Center", "Upper Limit"}},
        {17329, {"Specify Slider Scale", "", "Lower", "Upper"}},
        {17329, {"Sepal.Length", " Specify New Range?", "Min", "Max"}},
        {17333, {"Current Value", "Scale Min", "Scale Max", "Number Intervals"}},
    };
    std::vector<std::string> faults;
    for (const auto &c : cases) {
        Str255 t[4];
        for (int i = 0; i < 4; i++) pstrCopyC(c.text[i], t[i]);
        ParamText(t[0], t[1], t[2], t[3]);
        DialogPtr d = GetNewDialog(c.id, nullptr, (WindowPtr)-1);
        ASSERT_NE(d, nullptr) << c.id;
        textFaults(d, c.id, true, &faults);
        DisposeDialog(d);
    }
    ParamText(PSTR(""), PSTR(""), PSTR(""), PSTR(""));
    EXPECT_EQ(joined(faults), "");
}

// Concatenate's two-list dialog: its OK button, retitled at run time, holds
// its title, and the option box says what it keeps.
TEST_F(Dialogs, ConcatenateDialogLabelsItsOptionAndFitsItsButton) {
    Str255 prompt, ok;
    pstrGetIndStringMax(prompt, 256, 4253, 32);
    pstrGetIndStringMax(ok, 256, 16018, 23);
    ASSERT_EQ(S(ok), "Concatenate");
    bool seen = false;
    gSteps = {[&](DialogPtr d) {
        seen = true;
        SetPort(d);
        for (int16_t item : {1, 12}) {
            int16_t kind;
            Handle h;
            Rect r;
            GetDialogItem(d, item, &kind, &h, &r);
            Str255 title;
            GetControlTitle((ControlHandle)h, title);
            EXPECT_GT(title[0], 0) << item;
            EXPECT_LE(StringWidth(title), r.right - r.left - (item == 1 ? 8 : 18)) << S(title);
        }
        clickItem(d, 2);
    }};
    SmdTable **list = nullptr;
    Boolean keep = 1;
    EXPECT_EQ(dlgChooseTables(t, prompt, ok, &list, -1, 588, &keep), 0);
    EXPECT_TRUE(seen);
    MEMFree(&list);
}
