// The column and row commands of a data table window, driven through the
// headless driver: hide, show, move and delete columns with undo and redo,
// Column Info, Add and Move Rows, Select Where, search and replace, and the
// messages the table's listeners hear.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/color.h"
#include "display/jrnfile.h"
#include "display/jrnwin.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/filesel.h"
#include "foundation/memblock.h"
#include "foundation/safesave.h"
#include "formula/calc.h"
#include "formula/record.h"
#include "host/headless/headless.h"
#include "kit/dialog.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/text.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/smdretype.h"
#include "table/svdcheck.h"
#include "table/svdview.h"
#include "table/tests/support/wintest.h"

namespace {

std::string itemText(DialogPtr d, int16_t item) {
    Str255 s;
    return kitDialogItemText(d, item, s) ? S(s) : std::string("?");
}

void setText(DialogPtr d, int16_t item, const std::string &text) { dlgSetText(d, item, P(text)); }

// The whole state of a table as text: every column record field that an
// edit may touch, the raw cells, the row states and their counts.
std::string snapshot(SmdTable *t) {
    std::string s = "rows " + std::to_string(t->rowCount) + " sel " + std::to_string(t->selCount) + " exc " +
                    std::to_string(t->excludedCount) + " hid " + std::to_string(t->hiddenCount) + " lab " +
                    std::to_string(t->labelledCount) + "\n";
    for (int32_t r = 0; r < t->rowCount; ++r) s += std::to_string(t->rowStates[r]) + " ";
    s += "\n";
    for (int32_t i = 0; i < t->colCount; ++i) {
        SmdVar *v = t->vars[i];
        char head[160];
        std::snprintf(head, sizeof head, "%s type %d model %d fmt %d/%d cw %d lock %d src %d role %d idx %d notes ",
                      S(v->name).c_str(), v->dataType, v->modelType, v->fieldWidth, v->decimals, v->cellWidth, v->lock,
                      v->sourceKind, v->role, v->index);
        s += head;
        s += v->notes ? S(*v->notes) : "-";
        s += " cells";
        for (int32_t r = 0; r < t->rowCount * v->cellWidth; ++r) s += " " + std::to_string(((uint8_t *)*v->data)[r]);
        s += "\n";
    }
    s += std::string("weight ") + (t->weightVar ? S(t->weightVar->name) : "-") + " label " +
         (t->labelVar ? S(t->labelVar->name) : "-") + "\n";
    return s;
}

std::string tableOrder(SmdTable *t) {
    std::string s;
    for (int32_t i = 0; i < t->colCount; ++i) s += (i ? "," : "") + S(t->vars[i]->name);
    return s;
}

std::string viewOrder(SvdView *v) {
    std::string s;
    for (int32_t i = 0; i <= v->lastShown; ++i) s += (i ? "," : "") + S(v->shown[i]->column->name);
    s += " |";
    for (SvdVarDesc *d = v->hidden; d; d = d->link) s += " " + S(d->column->name);
    return s;
}

// Every message of the table's three lists, as list:code.
std::vector<std::string> gHeard;
int32_t hear1(intptr_t, intptr_t, int32_t code, void *) { return gHeard.push_back("1:" + std::to_string(code)), 1; }
int32_t hear2(intptr_t, intptr_t, int32_t code, void *) { return gHeard.push_back("2:" + std::to_string(code)), 1; }
int32_t hear3(intptr_t, intptr_t, int32_t code, void *) {
    if (code > 50) return 1;  // questions (may close, about to save)
    return gHeard.push_back("3:" + std::to_string(code)), 1;
}
int32_t hearRows(intptr_t, const int32_t *, const uint16_t *, int32_t count) {
    return gHeard.push_back("rows:" + std::to_string(count)), 1;
}

struct ColsTest : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(wtStartSession(wtTempDir("qob-cols-test")));
        ASSERT_TRUE(svdModuleInit());
        gHeard.clear();
        wtStepsBegin();
    }
    void TearDown() override {
        TDSetModalHook(nullptr);
        EXPECT_EQ(TDPendingAnswers(), 0);
        wtEndSession();
    }
    // Columns a (numeric, notes, weight), b (character), c (numeric), d
    // (1-byte integers); four rows with selected, excluded and coloured rows.
    SmdTable *table() {
        SmdTable *t = wtTable("people", 4,
                              {{"a", 8, smdNumeric},
                               {"b", 13, smdCharacter, 2},
                               {"c", 8, smdNumeric, 1, (10 << 8) | 99},
                               {"d", 0, -1, 2}});
        SmdVar *a = smdGetVar(t, 0), *b = smdGetVar(t, 1), *c = smdGetVar(t, 2), *d = smdGetVar(t, 3);
        const double av[4] = {1.5, 5, numMissingValue(), 7}, cv[4] = {12, 120, 3.25, 12};
        const char *bv[4] = {"apple", "Banana", "", "apple pie"};
        for (int32_t r = 0; r < 4; ++r) {
            smdVarSetValue(t, a, r, &av[r]);
            smdVarSetValue(t, c, r, &cv[r]);
            smdVarSetCellFromText(t, b, P(bv[r]), r);
            double dv = r * 10;
            smdVarSetValue(t, d, r, &dv);
        }
        smdVarSetNotes(t, a, PSTR("first"));
        smdVarSetRole(t, a, smdRoleWeight);
        rowStateSetOne(t, 1, rsSelected);
        rowStateSetOne(t, 2, rsExcluded | 0x0300);
        for (int32_t i = 0; i < 4; ++i) t->vars[i]->index = (int16_t)i;
        smdSetModified(t, 0);
        EXPECT_EQ(svdShowTable(t), 1);
        return t;
    }
    WinObject *front() { return appWindowList(); }
    SvdView *view() { return svdViewOf(front()); }
    void mark(const std::vector<int32_t> &cols) {
        SvdView *v = view();
        svdClearColumnMarks(v, 0);
        for (int32_t i : cols) svdToggleColumnMark(v, i);
        svdCountMarkedColumns(v);
    }
    void cols(int32_t item) { svdColsMenu(front(), item); }
    void undo() { svdEditMenu(front(), 1); }
    void turns(int n = 40) {
        for (int i = 0; i < n; ++i) appEventLoopTurn();
    }
    std::string cell(SmdTable *t, int32_t col, int32_t row) {
        Str255 s;
        smdCellText(t, smdGetVar(t, col), row, s, 1);
        return S(s);
    }
    std::string editText() {
        SvdView *v = view();
        Handle h = TEGetText(v->edit);
        return std::string(*h, size_t((*v->edit)->teLength));
    }
    std::string selection() {
        TEPtr te = *view()->edit;
        return editText().substr(size_t(te->selStart), size_t(te->selEnd - te->selStart));
    }
};

// ---- column commands with undo ---------------------------------------------------

TEST_F(ColsTest, EachColumnCommandUndoesToTheExactTableAndRedoes) {
    struct Case {
        const char *what;
        std::vector<int32_t> marks;
        int32_t item, code;
        const char *table, *view;
        bool redo;  // a second Undo does it again
    } cases[] = {
        {"hide", {1}, 10, 3, "a,b,c,d", "a,c,d | b", true},
        {"to the front", {2, 3}, 7, 4, "c,d,a,b", "c,d,a,b |", false},
        {"to the end", {0}, 8, 5, "b,c,d,a", "b,c,d,a |", false},
        {"delete", {0, 2}, 15, 6, "b,d", "b,d |", true},
    };
    for (const Case &k : cases) {
        SmdTable *t = table();
        const std::string before = snapshot(t), beforeView = viewOrder(view());
        mark(k.marks);
        cols(k.item);
        EXPECT_EQ(view()->undoCode, k.code) << k.what;
        EXPECT_EQ(tableOrder(t), k.table) << k.what;
        EXPECT_EQ(viewOrder(view()), k.view) << k.what;
        undo();
        EXPECT_EQ(snapshot(t), before) << k.what;
        EXPECT_EQ(viewOrder(view()), beforeView) << k.what;
        EXPECT_EQ(view()->undoCode, k.redo ? -k.code : 0) << k.what;
        if (k.redo) {
            undo();
            EXPECT_EQ(tableOrder(t), k.table) << k.what;
            EXPECT_EQ(viewOrder(view()), k.view) << k.what;
            EXPECT_EQ(view()->undoCode, k.code) << k.what;
            undo();
            EXPECT_EQ(snapshot(t), before) << k.what;
        }
        // Descriptors line up edge to edge after every change.
        SvdView *v = view();
        for (int32_t i = 1; i <= v->lastShown; ++i) EXPECT_EQ(v->shown[i]->left, v->shown[i - 1]->right) << k.what;
        smdSetModified(t, 0);
        front()->cls->winCloseProc(front(), winCloseDiscard);
    }
}

TEST_F(ColsTest, UndoOfADeleteBringsBackTheRoleAndNotes) {
    SmdTable *t = table();
    mark({0});
    cols(15);
    EXPECT_EQ(t->weightVar, nullptr);
    undo();
    ASSERT_EQ(S(t->vars[0]->name), "a");
    EXPECT_EQ(t->weightVar, t->vars[0]);
    EXPECT_EQ(S(smdVarGetNotes(t->vars[0])), "first");
}

TEST_F(ColsTest, EdgeCasesOfHidingMovingAndDeleting) {
    // Hiding every shown column hides the window and keeps the columns.
    SmdTable *t = table();
    mark({0, 1, 2, 3});
    cols(10);
    EXPECT_EQ(view()->lastShown, 3);
    EXPECT_FALSE(((WindowPeek)front()->window)->visible);
    EXPECT_EQ(view()->undoCode, 0);
    ShowWindow(front()->window);
    // Moving columns that are already first keeps the earlier undo.
    mark({3});
    cols(10);
    ASSERT_EQ(view()->undoCode, 3);
    mark({0, 1});
    cols(7);
    EXPECT_EQ(view()->undoCode, 3);
    EXPECT_EQ(tableOrder(t), "a,b,c,d");
    // Show Columns asks which hidden columns to show; OK shows the chosen.
    gStep = 0, gSteps = {[](DialogPtr d) {
                             // The chooser: the one hidden column, moved to the target list.
                             DlgState *st = (DlgState *)GetWRefCon(d);
                             ListHandle src = st->listGroup->lists[0].list;
                             Rect r;
                             LRect(&r, Cell{0, 0}, src);
                             TDDoubleClickInWindow(d, int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2));
                         },
                         [](DialogPtr) { TDAnswer("dialog", 1); }};
    cols(11);
    EXPECT_EQ(viewOrder(view()), "a,b,c,d |");
    EXPECT_EQ(view()->undoCode, 0);
    // Deleting every column closes the window, after the note that the
    // table has no columns.
    mark({0, 1, 2, 3});
    TDAnswer("alert", 1);
    cols(15);
    EXPECT_EQ(alertLast()->alertId, 260);
    EXPECT_EQ(front(), nullptr);
}

TEST_F(ColsTest, MoveColumnsDialogPutsTheMarkedColumnsAfterTheChosenOne) {
    SmdTable *t = table();
    mark({0});
    gStep = 0, gSteps = {[](DialogPtr d) {
                             EXPECT_EQ(itemText(d, 9), "people");
                             clickItem(d, 6);  // to the front
                         },
                         [](DialogPtr) { TDAnswer("dialog", 1); }};
    mark({3});
    svdMoveColumnsDialog(front(), view());
    EXPECT_EQ(tableOrder(t), "d,a,b,c");
    EXPECT_EQ(viewOrder(view()), "d,a,b,c |");
}

TEST_F(ColsTest, AddMultipleColumnsNamesThemFromThePrefixAndAsksPast500) {
    SmdTable *t = table();
    gStep = 0, gSteps = {[](DialogPtr d) {
                   setText(d, 12, "x");
                   setText(d, 13, "3");
                   clickItem(d, 10);  // character
                   TDAnswer("dialog", 1);
               }};
    svdColsMenu(front(), 5);
    ASSERT_EQ(t->colCount, 7);
    EXPECT_EQ(tableOrder(t), "a,b,c,d,x 5,x 6,x 7");
    EXPECT_EQ(smdVarType(t->vars[6]), smdCharacter);
    EXPECT_EQ(view()->lastShown, 6);
    // 501 columns ask first; Cancel there keeps the dialog, Cancel ends it.
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 13, "501");
                             TDAnswer("alert", 2);
                             TDAnswer("dialog", 1);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 2); }};
    int32_t alerts = alertLast()->count;
    svdColsMenu(front(), 5);
    EXPECT_EQ(alertLast()->count, alerts + 1);
    EXPECT_EQ(S(alertLast()->text[0]), "Add 501 columns to table people?");
    EXPECT_EQ(t->colCount, 7);
    // A count that would pass 32767 columns beeps and keeps the dialog open.
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 13, "32761");
                             TDAnswer("dialog", 1);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 2); }};
    int32_t beeps = TDBeepCount();
    svdColsMenu(front(), 5);
    EXPECT_GT(TDBeepCount(), beeps);
    EXPECT_EQ(t->colCount, 7);
}

// ---- Column Info -------------------------------------------------------------------

TEST_F(ColsTest, ColumnInfoChangesAnExistingColumn) {
    struct Case {
        const char *what;
        int32_t col;
        std::function<void(DialogPtr)> change;
        std::function<void(SmdTable *, SmdVar *)> check;
    } cases[] = {
        {"name and notes", 0,
         [](DialogPtr d) {
             setText(d, 8, "height");
             setText(d, 11, "in cm");
         },
         [](SmdTable *, SmdVar *v) {
             EXPECT_EQ(S(v->name), "height");
             EXPECT_EQ(S(smdVarGetNotes(v)), "in cm");
         }},
        {"to character", 0,
         [](DialogPtr d) {
             TDAnswer("popup", 2);
             clickItem(d, 12);
         },
         [](SmdTable *t, SmdVar *v) {
             EXPECT_EQ(smdVarType(v), smdCharacter);
             EXPECT_EQ(smdVarModelType(v), 2);  // a character column cannot be continuous
             Str255 s;
             smdVarValue(t, v, 0, s);
             EXPECT_EQ(S(s), "1.5");
             EXPECT_EQ(t->weightVar, nullptr);  // a weight must be numeric
         }},
        {"ordinal, fixed 3 decimals in 9", 0,
         [](DialogPtr d) {
             TDAnswer("popup", 2);
             clickItem(d, 14);
             TDAnswer("popup", 1);
             clickItem(d, 15);
             setText(d, 9, "9");
             setText(d, 10, "3");
         },
         [](SmdTable *t, SmdVar *v) {
             EXPECT_EQ(smdVarModelType(v), 1);
             EXPECT_EQ(smdVarFieldWidth(v), 9);
             EXPECT_EQ(smdVarDecimals(v), 3);
             EXPECT_EQ(smdVarType(v), smdNumeric);
         }},
        {"2-byte integers raise width 3 to 6", 3,
         [](DialogPtr d) {
             setText(d, 9, "3");
             TDAnswer("popup", 5);
             clickItem(d, 12);
         },
         [](SmdTable *t, SmdVar *v) {
             EXPECT_EQ(smdVarTypeCode(v), -2);
             EXPECT_EQ(smdVarFieldWidth(v), 6);
             double x = 0;
             smdVarValue(t, v, 3, &x);
             EXPECT_EQ(x, 30);
         }},
        {"locked", 2, [](DialogPtr d) { clickItem(d, 6); },
         [](SmdTable *, SmdVar *v) { EXPECT_TRUE(smdVarIsLocked(v)); }},
    };
    for (const Case &k : cases) {
        SmdTable *t = table();
        SmdVar *v = t->vars[k.col];
        gStep = 0, gSteps = {[&](DialogPtr d) {
                                 EXPECT_EQ(itemText(d, 7), "people") << k.what;
                                 k.change(d);
                             },
                             [](DialogPtr) { TDAnswer("dialog", 1); }};
        gStep = 0;
        svdColumnInfo(front(), view(), k.col);
        k.check(t, v);
        EXPECT_TRUE(smdIsModified(t)) << k.what;
        smdSetModified(t, 0);
        front()->cls->winCloseProc(front(), winCloseDiscard);
    }
}

TEST_F(ColsTest, ColumnInfoRefusesBadEntriesAndKeepsTheDialog) {
    struct Case {
        const char *what;
        int16_t item;
        const char *text;
        const char *message;  // none: a beep
    } cases[] = {
        {"empty name", 8, "", "A column name cannot be empty."},
        {"taken name", 8, "b", "Another column already has that name."},
        {"width 0", 9, "0", nullptr},
        {"width 41", 9, "41", nullptr},
        {"width not digits", 9, "4x", nullptr},
    };
    for (const Case &k : cases) {
        SmdTable *t = table();
        const std::string before = snapshot(t);
        gStep = 0, gSteps = {[&](DialogPtr d) {
                                 setText(d, k.item, k.text);
                                 if (k.message) TDAnswer("alert", 1);
                                 TDAnswer("dialog", 1);
                             },
                             [](DialogPtr) { TDAnswer("dialog", 2); }};
        gStep = 0;
        int32_t alerts = alertLast()->count, beeps = TDBeepCount();
        svdColumnInfo(front(), view(), 0);
        if (k.message) {
            EXPECT_EQ(alertLast()->count, alerts + 1) << k.what;
            EXPECT_EQ(S(alertLast()->text[0]), k.message) << k.what;
        } else {
            EXPECT_GT(TDBeepCount(), beeps) << k.what;
        }
        EXPECT_EQ(gStep, 2u) << k.what;  // the dialog stayed for the Cancel
        EXPECT_EQ(snapshot(t), before) << k.what;
        front()->cls->winCloseProc(front(), winCloseDiscard);
    }
}

TEST_F(ColsTest, NewColumnThroughColumnInfoUndoesAndRedoes) {
    SmdTable *t = table();
    const std::string before = snapshot(t);
    gStep = 0, gSteps = {[](DialogPtr d) {
                   EXPECT_EQ(itemText(d, 8), "Column 5");  // the default name
                   setText(d, 8, "w");
                   TDAnswer("dialog", 1);
               }};
    cols(4);
    ASSERT_EQ(t->colCount, 5);
    EXPECT_EQ(S(t->vars[4]->name), "w");
    EXPECT_EQ(smdVarFormat(t->vars[4]), (8 << 8) | 99);
    EXPECT_EQ(view()->undoCode, 2);
    undo();
    EXPECT_EQ(view()->undoCode, -2);
    EXPECT_EQ(snapshot(t), before);
    EXPECT_EQ(view()->lastShown, 3);
    undo();
    EXPECT_EQ(view()->undoCode, 2);
    EXPECT_EQ(tableOrder(t), "a,b,c,d,w");
    EXPECT_EQ(viewOrder(view()), "a,b,c,d,w |");
    // Next makes one column and starts another.
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 8, "n1");
                             TDAnswer("dialog", 3);
                         },
                         [](DialogPtr d) {
                             setText(d, 8, "n2");
                             TDAnswer("dialog", 1);
                         }};
    gStep = 0;
    cols(4);
    EXPECT_EQ(tableOrder(t), "a,b,c,d,w,n1,n2");
    // A locked table takes no new column.
    smdChangeLock(t, 1);
    TDAnswer("alert", 1);
    cols(4);
    EXPECT_EQ(S(alertLast()->text[0]), "The table is locked, so no column can be added.");
    EXPECT_EQ(t->colCount, 7);
}

TEST_F(ColsTest, ColumnInfoOnMarkedColumnsEndsAnEarlierUndo) {
    SmdTable *t = table();
    mark({0});
    cols(15);
    ASSERT_EQ(view()->undoCode, 6);
    mark({0});
    gStep = 0, gSteps = {[](DialogPtr d) {
                   setText(d, 8, "bb");
                   TDAnswer("dialog", 1);
               }};
    cols(13);
    EXPECT_EQ(tableOrder(t), "bb,c,d");
    EXPECT_EQ(view()->undoCode, 0);
    EXPECT_EQ(view()->undoKind, 0);
}

// ---- range checks ----------------------------------------------------------------------

TEST_F(ColsTest, RangeCheckDialogTurnsOneEmptyBoundIntoAOneSidedKind) {
    // t of a bound b: |b| * 1.053671212772351e-8.
    const double t10 = 10 * 1.053671212772351e-8, t1 = 1.053671212772351e-8;
    struct Case {
        int16_t radio;
        const char *low, *high;
        int32_t result;
        int16_t kind;
        double low0, effLow, effHigh;
    } cases[] = {
        {8, "", "10", 1, -5, 10, 10 + t10, 10},                                   // only high, inclusive: x <= 10
        {5, "", "10", 1, -6, 10, 10, 10},                                         // only high, exclusive: x < 10
        {6, "1", "", 1, 6, 1, 1 - t1, 1},                                         // only low, inclusive: x >= 1
        {8, "1", "10", 1, 4, 1, 1 - t1, 10 + t10},                                // both inclusive
        {9, "1", "10", 1, -1, 1, 1 + t1, 10 - t10}, {8, "", "", -1, 0, 0, 0, 0},  // no bound: as Cancel
    };
    SmdTable *t = table();
    for (const Case &k : cases) {
        smdValueCheckRec rec = {};
        gStep = 0, gSteps = {[&](DialogPtr d) {
                                 EXPECT_EQ(itemText(d, 19), "a");
                                 setText(d, 13, k.low);
                                 setText(d, 14, k.high);
                                 clickItem(d, k.radio);
                             },
                             [](DialogPtr) { TDAnswer("dialog", 1); }};
        Boolean confirm = 0;
        EXPECT_EQ(svdValueCheckDialog(t, t->vars[0], PSTR("a"), smdNumeric, &rec, &confirm), k.result) << k.radio;
        if (k.result <= 0) continue;
        EXPECT_EQ(rec.kind, k.kind) << k.radio << k.low;
        EXPECT_EQ(rec.low, k.low0);
        EXPECT_DOUBLE_EQ(rec.effLow, k.effLow) << k.radio << k.low;
        EXPECT_DOUBLE_EQ(rec.effHigh, k.effHigh) << k.radio << k.low;
        EXPECT_TRUE(confirm);
    }
    // Bounds the wrong way round beep and keep the dialog.
    smdValueCheckRec rec = {};
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 13, "10");
                             setText(d, 14, "1");
                             TDAnswer("dialog", 1);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 2); }};
    int32_t beeps = TDBeepCount();
    EXPECT_EQ(svdValueCheckDialog(t, t->vars[0], PSTR("a"), smdNumeric, &rec, nullptr), -1);
    EXPECT_GT(TDBeepCount(), beeps);
}

TEST_F(ColsTest, ApplyingARangeCheckAsksOnlyWithTheConfirmBox) {
    // a holds 1.5, 5, missing, 7: the check 1 <= x <= 6 fails 7 only.
    struct Case {
        Boolean confirm;
        int16_t answer;  // 0: no question
        bool stored;
        const char *last;
    } cases[] = {{0, 0, true, "\xA5"}, {1, 1, true, "\xA5"}, {1, 2, false, "7"}};
    for (const Case &k : cases) {
        SmdTable *t = table();
        smdValueCheckRec rec = {1, 6, 0, 0, 4};
        svdValueCheckBounds(&rec);
        int32_t alerts = alertLast()->count;
        if (k.answer) TDAnswer("alert", k.answer);
        EXPECT_EQ(svdApplyValueCheck(t, t->vars[0], &rec, k.confirm), k.stored ? 1 : 0);
        EXPECT_EQ(alertLast()->count, alerts + (k.answer ? 1 : 0));
        EXPECT_EQ(smdVarHasValueCheck(t->vars[0]), k.stored);
        EXPECT_EQ(cell(t, 0, 3), k.last);
        EXPECT_EQ(cell(t, 0, 1), "5");
        smdSetModified(t, 0);
        front()->cls->winCloseProc(front(), winCloseDiscard);
    }
}

TEST_F(ColsTest, ColumnInfoRunsTheRangeCheckFromItsValidityButton) {
    SmdTable *t = table();
    gStep = 0, gSteps = {[](DialogPtr d) { clickItem(d, 19); },
                         [](DialogPtr d) {  // the range check, started from the data: 1.5 to 7
                             EXPECT_EQ(itemText(d, 13), "1.5");
                             EXPECT_EQ(itemText(d, 14), "7");
                             setText(d, 14, "6");
                             clickItem(d, 15);  // no confirming
                         },
                         [](DialogPtr) { TDAnswer("dialog", 1); }, [](DialogPtr) { TDAnswer("dialog", 1); }};
    svdColumnInfo(front(), view(), 0);
    ASSERT_TRUE(smdVarHasValueCheck(t->vars[0]));
    EXPECT_EQ(smdVarValueCheck(t->vars[0])->kind, 4);
    EXPECT_EQ(smdVarValueCheck(t->vars[0])->high, 6);
    EXPECT_EQ(cell(t, 0, 3), "\xA5");  // missing
}

// ---- value lists -----------------------------------------------------------------------

// The centre of row r of the value-list dialog's list (item 8): rows of the
// dialog font's line height below the item's top edge and frame.
void clickListRow(DialogPtr d, int16_t r) {
    Rect box;
    dlgGetItemRect(d, 8, &box);
    SetPort(d);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t h = int16_t(fi.ascent + fi.descent + fi.leading);
    TDClickInWindow(d, int16_t(box.left + 10), int16_t(box.top + 1 + r * h + h / 2), 0);
}

std::vector<double> listNumbers(const SvdValueList &l) {
    std::vector<double> v;
    for (int32_t i = 0; l.values && i < l.count; ++i) v.push_back(((const double *)*l.values)[i]);
    return v;
}
std::vector<int32_t> listCodes(const SvdValueList &l) {
    std::vector<int32_t> v;
    for (int32_t i = 0; l.codes && i < l.count; ++i) v.push_back(((const int32_t *)*l.codes)[i]);
    return v;
}

TEST_F(ColsTest, ValueListStartsFromTheDistinctValuesAndRefusesBadEntries) {
    // a holds 1.5, 5, missing, 7: the list starts 1.5, 5, 7 (codes 0 1 2).
    SmdTable *t = table();
    std::vector<int32_t> beeps;
    auto add = [&](const char *text, bool byKey = false) {
        return [&beeps, text, byKey](DialogPtr d) {
            beeps.push_back(TDBeepCount());
            setText(d, 7, text);
            if (byKey) TDKey('a', cmdKey);
            else clickItem(d, 1);
        };
    };
    gStep = 0, gSteps = {[&](DialogPtr d) {
                             EXPECT_EQ(itemText(d, 9), "people");
                             EXPECT_EQ(itemText(d, 10), "a");
                             add("x")(d);  // not a number
                         },
                         add("5"),        // already there
                         add(""),         // nothing typed: nothing happens
                         add("3"),        // new: code 3
                         add("4", true),  // Command-A: new and selected after the Add
                         [&](DialogPtr d) {
                             beeps.push_back(TDBeepCount());
                             EXPECT_EQ(itemText(d, 7), "");  // cleared by the Add
                             TDKey('d', cmdKey);             // Remove: the selected 4
                         },
                         [](DialogPtr) { TDKey('/', cmdKey); }};  // OK
    SvdValueList list = {};
    int32_t before = TDBeepCount();
    EXPECT_EQ(svdValueListDialog(t, t->vars[0], PSTR("a"), &list, smdNumeric, 8, 99), 1);
    beeps.push_back(TDBeepCount());
    ASSERT_EQ(beeps.size(), 7u);
    std::vector<int32_t> added;
    for (size_t i = 1; i < beeps.size(); ++i) added.push_back(beeps[i] - beeps[i - 1]);
    EXPECT_EQ(beeps[0], before);
    EXPECT_EQ(added, (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(listNumbers(list), (std::vector<double>{1.5, 3, 5, 7}));
    EXPECT_EQ(listCodes(list), (std::vector<int32_t>{0, 3, 1, 2}));
    EXPECT_EQ(list.entryWidth, 8);
    // The column itself is not touched by the dialog.
    EXPECT_FALSE(smdVarIsCoded(t->vars[0]));
    // Started again from that record, removing 3 by a click in its row.
    gStep = 0, gSteps = {[](DialogPtr d) { clickListRow(d, 1); }, [](DialogPtr d) { clickItem(d, 6); },
                         [](DialogPtr) { TDAnswer("dialog", 5); }};
    EXPECT_EQ(svdValueListDialog(t, t->vars[0], PSTR("a"), &list, smdNumeric, 8, 99), 1);
    EXPECT_EQ(listNumbers(list), (std::vector<double>{1.5, 5, 7}));
    // OK with the list as it started: unchanged; Cancel: -1, record kept.
    gStep = 0, gSteps = {[](DialogPtr) { TDAnswer("dialog", 5); }};
    EXPECT_EQ(svdValueListDialog(t, t->vars[0], PSTR("a"), &list, smdNumeric, 8, 99), 0);
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 7, "9");
                             clickItem(d, 1);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 2); }};
    EXPECT_EQ(svdValueListDialog(t, t->vars[0], PSTR("a"), &list, smdNumeric, 8, 99), -1);
    EXPECT_EQ(listNumbers(list), (std::vector<double>{1.5, 5, 7}));
    svdValueListDispose(&list);
}

TEST_F(ColsTest, ValueListRefusesThe128thValueAndALockedColumnsEdits) {
    // 127 different texts fill a coded column's codes; the next is refused.
    SmdTable *t = smdNew(0, 127);
    smdSetName(t, PSTR("many"));
    SmdVar *v = smdVarNew(t, PSTR("v"), 8, smdCharacter, 2, 0);
    smdAddVar(t, v, -1);
    smdAppendRows(t, 127);
    for (int32_t r = 0; r < 127; ++r) smdVarSetCellFromText(t, v, P("v" + std::to_string(r)), r);
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 7, "one more");
                             TDAnswer("alert", 1);
                             clickItem(d, 1);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 5); }};
    SvdValueList list = {};
    EXPECT_EQ(svdValueListDialog(t, v, PSTR("v"), &list, smdCharacter, 7, 0), 0);
    EXPECT_EQ(S(alertLast()->text[0]), "A coded column can hold at most 127 different values.");
    EXPECT_EQ(list.count, 127);
    svdValueListDispose(&list);
    // A locked column shows its list and takes no new value.
    smdVarSetLocked(t, v, 1);
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 7, "x");
                             clickItem(d, 1);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 5); }};
    EXPECT_EQ(svdValueListDialog(t, v, PSTR("v"), &list, smdCharacter, 7, 0), 0);
    EXPECT_EQ(list.count, 0);  // read only: nothing built
    svdValueListDispose(&list);
    smdDispose(t);
}

TEST_F(ColsTest, ListCheckInColumnInfoCodesTheColumnFromItsValues) {
    SmdTable *t = table();
    SmdVar *b = t->vars[1];
    std::vector<std::string> texts;
    for (int32_t r = 0; r < 4; ++r) texts.push_back(cell(t, 1, r));
    gStep = 0, gSteps = {[](DialogPtr d) { clickItem(d, 18); },
                         [](DialogPtr d) {
                             EXPECT_EQ(itemText(d, 10), "b");
                             TDAnswer("dialog", 5);
                         },
                         [](DialogPtr d) {
                             EXPECT_EQ(dlgGetValue(d, 18), 1);
                             TDAnswer("dialog", 1);
                         }};
    svdColumnInfo(front(), view(), 1);
    ASSERT_TRUE(smdVarIsCoded(b));
    EXPECT_EQ(smdVarCodeCount(b), 3);  // the empty cell is missing, not a value
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(cell(t, 1, r), texts[size_t(r)]) << r;
    EXPECT_EQ(b->cellWidth, 1);
    // The view's cells of a coded column get the value pop-up, and Column
    // Info still opens on it (the pop-up has no objection to row -1).
    ASSERT_EQ(view()->shown[1]->click, svdCodedCellClick);
    gStep = 0, gSteps = {[](DialogPtr d) {
                   EXPECT_EQ(itemText(d, 8), "b");
                   TDAnswer("dialog", 2);
               }};
    svdColumnInfo(front(), view(), 1);
    EXPECT_EQ(gStep, 1u);
    // No Check takes the coding away again, cells as they were.
    gStep = 0, gSteps = {[](DialogPtr d) { clickItem(d, 17); }, [](DialogPtr) { TDAnswer("dialog", 1); }};
    svdColumnInfo(front(), view(), 1);
    EXPECT_FALSE(smdVarIsCoded(b));
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(cell(t, 1, r), texts[size_t(r)]) << r;
}

TEST_F(ColsTest, CommandClickInACodedColumnStoresThePickedValue) {
    SmdTable *t = table();
    SmdVar *b = t->vars[1];
    gStep = 0, gSteps = {[](DialogPtr d) { clickItem(d, 18); }, [](DialogPtr) { TDAnswer("dialog", 5); },
                         [](DialogPtr) { TDAnswer("dialog", 1); }};
    svdColumnInfo(front(), view(), 1);
    ASSERT_TRUE(smdVarIsCoded(b));
    gSteps.clear();
    Point pt = {30, 30};
    // A data cell takes the picked value and becomes the current cell.
    TDAnswerText("popup", "apple pie");
    EXPECT_EQ(svdCodedCellClick(pt, front(), view(), 0, 1, 1), 0);
    EXPECT_EQ(cell(t, 1, 0), "apple pie");
    EXPECT_EQ(view()->curRow, 0);
    EXPECT_EQ(view()->curCol, 1);
    svdEndEdit(view());
    EXPECT_EQ(cell(t, 1, 0), "apple pie");
    // The name cell fills the selected rows and leaves the rest.
    rowStateDeselectAll(t, rsSelected);
    rowStateSetOne(t, 1, rsSelected);
    TDAnswerText("popup", "apple");
    svdCodedCellClick(pt, front(), view(), -1, 1, 1);
    EXPECT_EQ(cell(t, 1, 1), "apple");
    EXPECT_EQ(cell(t, 1, 0), "apple pie");
    EXPECT_EQ(cell(t, 1, 3), "apple pie");
    // With no row selected every row takes it; Undo gives the cells back.
    rowStateDeselectAll(t, rsSelected);
    TDAnswerText("popup", "Banana");
    svdCodedCellClick(pt, front(), view(), -1, 1, 1);
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(cell(t, 1, r), "Banana") << r;
    undo();
    EXPECT_EQ(cell(t, 1, 0), "apple pie");
    EXPECT_EQ(cell(t, 1, 1), "apple");
    // Item 1 is the missing value.
    TDAnswer("popup", 1);
    svdCodedCellClick(pt, front(), view(), 3, 1, 1);
    svdEndEdit(view());
    EXPECT_EQ(cell(t, 1, 3), "");
    // Nothing picked changes nothing; a locked column says so and keeps its cell.
    TDAnswer("popup", 0);
    svdCodedCellClick(pt, front(), view(), 0, 1, 1);
    EXPECT_EQ(cell(t, 1, 0), "apple pie");
    svdEndEdit(view());
    smdVarSetLocked(t, b, 1);
    TDAnswerText("popup", "Banana");
    TDAnswer("alert", 1);
    svdCodedCellClick(pt, front(), view(), 0, 1, 1);
    EXPECT_EQ(cell(t, 1, 0), "apple pie");
    smdVarSetLocked(t, b, 0);
    svdEndEdit(view());
}

TEST_F(ColsTest, EditJournalListsTheMarkedColumnsOfTheSelectedRows) {
    table();
    mark({1, 2});          // b and c; row 1 is selected
    TDAnswer("alert", 1);  // no translators here: open the journal anyway
    svdEditMenu(front(), 10);
    ASSERT_TRUE(jrnDoc);
    std::string all;
    for (int32_t i = 0; i < jrnSectionCount(jrnDoc, jrnSectionBody); ++i) {
        JrnItem it = jrnSectionItem(jrnDoc, jrnSectionBody, i);
        if (it.height <= 0) continue;
        Handle h = nullptr, r = nullptr;
        int32_t len = 0;
        ASSERT_EQ(jrnReadText(it.offset, &h, &len, &r), noErr);
        if (h) all += std::string(*h, size_t(len)) + "|";
        if (h) DisposeHandle(h);
        if (r) DisposeHandle(r);
    }
    // The title, then the headings and the one selected row (the journal
    // keeps the cells between its tab stops); column a is not listed.
    EXPECT_NE(all.find("people"), std::string::npos) << all;
    EXPECT_NE(all.find("b\tc"), std::string::npos) << all;
    EXPECT_NE(all.find("Banana\t120"), std::string::npos) << all;
    EXPECT_EQ(all.find("apple pie"), std::string::npos) << all;
    EXPECT_EQ(all.find("1.5"), std::string::npos) << all;
    if (WinObject *o = jrnWindowObject()) {
        (*jrnDoc)->changed = 0;
        jrnWinClose(o, 0);
    }
    jrnClose();
}

TEST_F(ColsTest, OptionColumnInfoEditsACodedColumnsListAndAsksBeforeLosingCells) {
    // c holds 12, 120, 3.25, 12; coded, its list is 3.25, 12, 120.
    struct Case {
        int16_t answer;  // to "cells will become missing"
        std::vector<std::string> cells;
        std::vector<double> values;
    } cases[] = {
        {2, {"12", "120", "3.25", "12"}, {3.25, 12, 120}},
        {1, {"12", "\xA5", "3.25", "12"}, {3.25, 8, 12}},
    };
    for (const Case &k : cases) {
        SmdTable *t = table();
        SmdVar *c = t->vars[2];
        ASSERT_EQ(smdVarChangeStorage(t, c, 1), 1);
        smdSetModified(t, 0);
        mark({2});
        gStep = 0, gSteps = {[](DialogPtr d) { clickListRow(d, 2); },  // 120
                             [](DialogPtr d) { clickItem(d, 6); },
                             [](DialogPtr d) {
                                 setText(d, 7, "8");
                                 clickItem(d, 1);
                             },
                             [&](DialogPtr) {
                                 TDAnswer("dialog", 5);
                                 TDAnswer("alert", k.answer);
                             }};
        EventRecord option = {};
        option.what = mouseDown;
        option.modifiers = optionKey;
        EventRecord *saved = appCurrentEvent();
        appSetEventRecord(&option);
        cols(13);
        appSetEventRecord(saved);
        EXPECT_EQ(gStep, 4u);
        EXPECT_EQ(S(alertLast()->text[0]),
                  "Some cells have no entry in the new list of values; they will become missing.");
        for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(cell(t, 2, r), k.cells[size_t(r)]) << k.answer << " row " << r;
        std::vector<double> values;
        for (int32_t i = 0; i < smdVarCodeCount(c); ++i) values.push_back(((const double *)*smdVarValueTable(c))[i]);
        EXPECT_EQ(values, k.values) << k.answer;
        EXPECT_EQ(smdIsModified(t), k.answer == 1);
        smdSetModified(t, 0);
        front()->cls->winCloseProc(front(), winCloseDiscard);
    }
}

// ---- formulas from Column Info -------------------------------------------------------------

struct FormulaInfoTest : ColsTest {
    CalcWindow *calc(SmdVar *v) { return smdVarFormula(v) ? calcOf(smdVarFormula(v)) : nullptr; }
    WindowPtr calcWindow(SmdVar *v) { return ((WinObject *)smdVarFormula(v)->window)->window; }
    // Clicks the calculator's column list row of that name, then Apply.
    void formulaOfColumn(SmdVar *v, const char *name) {
        CalcWindow *cw = calc(v);
        ListHandle l = cw->lists[0];
        int16_t row = -1;
        for (int16_t r = 0; r < (*l)->dataBounds.bottom; r++) {
            char buf[256];
            int16_t len = 255;
            LGetCell(buf, &len, Cell{r, 0}, l);
            if (std::string(buf, size_t(len)) == name) row = r;
        }
        ASSERT_GE(row, 0) << name;
        LScroll(0, int16_t(row - (*l)->visible.top), l);
        Rect rv = (*l)->rView;
        TDClickInWindow(calcWindow(v), int16_t(rv.left + 10),
                        int16_t(rv.top + (row - (*l)->visible.top) * (*l)->cellSize.v + (*l)->cellSize.v / 2), 0);
        turns();
        ControlHandle apply = nullptr;
        for (ControlHandle h = ((WindowPeek)calcWindow(v))->controlList; h; h = (*h)->nextControl) {
            Str255 s;
            GetCTitle(h, s);
            if (S(s) == "Apply") apply = h;
        }
        ASSERT_NE(apply, nullptr);
        Rect r = (*apply)->contrlRect;
        TDClickInWindow(calcWindow(v), int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), 0);
        turns();
    }
};

// The formula's picture has a place of its own, at least 100 x 100, that
// no other item shown covers, and it is drawn in its rounded frame.
void pictureStandsClear(DialogPtr d, Rect box) {
    EXPECT_GE(box.right - box.left, 100);
    EXPECT_GE(box.bottom - box.top, 100);
    for (int16_t i = 1; i <= CountDITL(d); ++i) {
        int16_t type;
        Handle h;
        Rect r, both;
        GetDialogItem(d, i, &type, &h, &r);
        if (i == 4 || r.left >= 8192 || r.right <= r.left || r.bottom <= r.top) continue;
        EXPECT_FALSE(SectRect(&r, &box, &both)) << "item " << i << " covers the picture";
    }
    SetPort(d);
    DrawDialog(d);
    QDBuffer b;
    ASSERT_TRUE(QDGetPortBuffer(d, &b));
    auto dark = [&](int16_t h, int16_t v) {
        uint32_t p = b.pixels[(v - b.bounds.top) * (b.rowBytes / 4) + (h - b.bounds.left)];
        return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 384;
    };
    int16_t midH = int16_t((box.left + box.right) / 2), midV = int16_t((box.top + box.bottom) / 2);
    EXPECT_TRUE(dark(midH, box.top) && dark(midH, int16_t(box.bottom - 1)));
    EXPECT_TRUE(dark(box.left, midV) && dark(int16_t(box.right - 1), midV));
}

TEST_F(FormulaInfoTest, FormulaSourceOpensTheCalculatorAndApplyWritesTheColumn) {
    SmdTable *t = table();
    SmdVar *c = t->vars[2];
    // An existing column turned to a formula gets its calculator at once.
    gStep = 0, gSteps = {[](DialogPtr d) {
                             TDAnswer("popup", 2);
                             clickItem(d, 13);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 1); }};
    svdColumnInfo(front(), view(), 2);
    ASSERT_NE(calc(c), nullptr);
    EXPECT_EQ(FrontWindow(), calcWindow(c));
    turns();
    formulaOfColumn(c, "a");
    // c = a: 1.5, 5, missing, 7.
    EXPECT_EQ(cell(t, 2, 0), "1.5");
    EXPECT_EQ(cell(t, 2, 1), "5");
    EXPECT_EQ(cell(t, 2, 2), "\xA5");
    EXPECT_EQ(cell(t, 2, 3), "7");
    // Column Info on the formula column shows its picture; a click on it
    // acts as OK and brings the calculator back.
    calcDisposeWindow(smdVarFormula(c));
    ASSERT_EQ(smdVarFormula(c)->window, nullptr);
    WinObject *sheet = nullptr;
    for (WinObject *o = appWindowList(); o; o = o->next)
        if (svdViewOf(o)) sheet = o;
    ASSERT_NE(sheet, nullptr);
    gStep = 0, gSteps = {[](DialogPtr d) {
                   Rect r;
                   dlgGetItemRect(d, 4, &r);
                   EXPECT_LT(r.left, 8192);  // shown
                   pictureStandsClear(d, r);
                   setText(d, 11, "c is a");
                   clickItem(d, 4);
               }};
    svdColumnInfo(sheet, svdViewOf(sheet), 2);
    EXPECT_EQ(S(smdVarGetNotes(c)), "c is a");  // applied as by OK
    ASSERT_NE(smdVarFormula(c)->window, nullptr);
    // A data column shows no picture.
    gStep = 0, gSteps = {[](DialogPtr d) {
                   Rect r;
                   dlgGetItemRect(d, 4, &r);
                   EXPECT_GE(r.left, 8192);
                   TDAnswer("dialog", 2);
               }};
    svdColumnInfo(sheet, svdViewOf(sheet), 0);
    smdSetModified(t, 0);
}

// A new formula column starts as wide as its name (its cells are missing);
// once its formula fills it, the column is as wide as its values need.
TEST_F(FormulaInfoTest, AFilledFormulaColumnHoldsItsValues) {
    SmdTable *t = table();
    WinObject *sheet = front();
    const double wide = 18.8133333;
    for (int32_t r = 0; r < 4; ++r) smdVarSetValue(t, t->vars[0], r, &wide);
    SmdVar *e = smdVarNew(t, PSTR("e"), 8, smdNumeric, 0, 0);
    ASSERT_GE(smdAddVar(t, e, -1), 0);
    ASSERT_NE(exprNewEmpty(t, e, 1), nullptr);
    turns();
    SvdVarDesc *d = svdFindColumnDesc(svdViewOf(sheet), e);
    ASSERT_NE(d, nullptr);
    int16_t before = d->width;
    formulaOfColumn(e, "a");
    const std::string text = cell(t, 4, 0);
    ASSERT_EQ(text, "18.81333");
    SetPort(sheet->window);
    prefUseTextFont();
    // The cell draws its text 4 pixels in from each side, within 1 more.
    EXPECT_LE(StringWidth(P(text)), d->width - 9) << before;
    smdSetModified(t, 0);
}

TEST_F(FormulaInfoTest, NewColumnsWithAFormulaShowTheirCalculatorsAtTheEnd) {
    SmdTable *t = table();
    std::vector<size_t> calcsOpenAtStep;
    auto calcs = [] {
        size_t n = 0;
        for (WinObject *o = appWindowList(); o; o = o->next) n += o->cls == winClassOfKind(winKindFormula);
        return n;
    };
    gStep = 0, gSteps = {[&](DialogPtr d) {
                             setText(d, 8, "f1");
                             TDAnswer("popup", 2);
                             clickItem(d, 13);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 3); },  // Next
                         [&](DialogPtr d) {
                             calcsOpenAtStep.push_back(calcs());
                             setText(d, 8, "f2");
                             TDAnswer("popup", 2);
                             clickItem(d, 13);
                         },
                         [](DialogPtr) { TDAnswer("dialog", 1); }};
    cols(4);
    ASSERT_EQ(t->colCount, 6);
    EXPECT_EQ(calcsOpenAtStep, (std::vector<size_t>{0}));  // none while the dialog runs
    EXPECT_EQ(calcs(), 2u);
    ASSERT_NE(calc(t->vars[4]), nullptr);
    ASSERT_NE(calc(t->vars[5]), nullptr);
    formulaOfColumn(t->vars[5], "c");
    EXPECT_EQ(cell(t, 5, 1), "120");
    smdSetModified(t, 0);
}

// ---- row dialogs -----------------------------------------------------------------------

TEST_F(ColsTest, AddRowsStartsFromTheCurrentCellAndInsertsWhereChosen) {
    struct Case {
        int32_t curRow, curCol;
        int16_t startChoice;
        int16_t pick;  // 0 keeps the start choice
        const char *after;
        int32_t firstNew;
    } cases[] = {
        {3, 0, 8, 0, nullptr, 4},   // the last row: at the end
        {1, 0, 9, 0, nullptr, 2},   // after row 2
        {-1, 0, 7, 0, nullptr, 0},  // a column but no row: at the start
        {-1, -1, 8, 9, "1", 1},     // typed: after row 1
    };
    for (const Case &k : cases) {
        SmdTable *t = table();
        view()->curRow = k.curRow;
        view()->curCol = k.curCol;
        gStep = 0, gSteps = {[&](DialogPtr d) {
                                 EXPECT_EQ(dlgGetValue(d, k.startChoice), 1) << k.curRow;
                                 setText(d, 5, "2");
                                 if (k.after) setText(d, 6, k.after);
                                 if (k.pick) clickItem(d, k.pick);
                                 else TDAnswer("dialog", 1);
                             },
                             [](DialogPtr) { TDAnswer("dialog", 1); }};
        gStep = 0;
        svdRowsMenu(front(), 15);
        ASSERT_EQ(t->rowCount, 6) << k.curRow;
        double x = 0;
        smdVarValue(t, t->vars[3], k.firstNew, &x);
        EXPECT_TRUE(numIsMissing(x)) << k.curRow;
        smdSetModified(t, 0);
        front()->cls->winCloseProc(front(), winCloseDiscard);
    }
    // Rows menu item 115 adds 15 rows at the end without the dialog.
    SmdTable *t = table();
    svdRowsMenu(front(), 115);
    EXPECT_EQ(t->rowCount, 19);
}

// Rows > Exclude/Include, Hide/Show and Label/Unlabel (Ctrl+E, H, L) act
// on the selected rows: the first pick gives them the state, the second
// takes it away; an unselected row keeps its own.
TEST_F(ColsTest, RowsMenuStateItemsToggleTheSelectedRows) {
    struct Case {
        int16_t item;
        uint16_t bit;
        int32_t SmdTable::*count;
        int32_t before, after;  // the count with rows 0 and 1 given the state, then taken back
    } cases[] = {{1, rsExcluded, &SmdTable::excludedCount, 3, 1},
                 {2, rsHidden, &SmdTable::hiddenCount, 2, 0},
                 {3, rsLabelled, &SmdTable::labelledCount, 2, 0}};
    for (const Case &k : cases) {
        SmdTable *t = table();
        rowStateSetOne(t, 0, rsSelected);  // rows 0 and 1 selected, row 2 excluded
        appMenuCommand(0, 22724, k.item);
        EXPECT_EQ(t->*k.count, k.before) << k.item;
        EXPECT_EQ(t->rowStates[0] & k.bit, k.bit) << k.item;
        EXPECT_EQ(t->rowStates[1] & k.bit, k.bit) << k.item;
        EXPECT_EQ(t->rowStates[3] & k.bit, 0) << k.item;
        appMenuCommand(0, 22724, k.item);
        EXPECT_EQ(t->*k.count, k.after) << k.item;
        EXPECT_EQ(t->rowStates[2] & rsExcluded, rsExcluded) << k.item;
        smdSetModified(t, 0);
        front()->cls->winCloseProc(front(), winCloseDiscard);
    }
}

TEST_F(ColsTest, MoveRowsRefusesATargetRowThatIsSelected) {
    SmdTable *t = table();
    rowStateSetOne(t, 3, rsSelected);  // rows 2 and 4 (1-based) selected
    gStep = 0,
    gSteps = {[](DialogPtr d) {
                  EXPECT_EQ(dlgGetValue(d, 7), 1);  // to the end
                  setText(d, 5, "4");
                  clickItem(d, 8);
              },
              [](DialogPtr) { TDAnswer("dialog", 1); }, [](DialogPtr) { TDAnswer("alert", 1); },  // in the alert
              [](DialogPtr d) {
                  setText(d, 5, "0");
                  TDAnswer("dialog", 1);
              }};
    svdRowsMenu(front(), 16);
    EXPECT_EQ(S(alertLast()->text[0]), "The rows cannot be moved after a row that is itself selected.");
    // After row 0: the selected rows 5 and 7 come first, states with them.
    EXPECT_EQ(cell(t, 0, 0), "5");
    EXPECT_EQ(cell(t, 0, 1), "7");
    EXPECT_EQ(cell(t, 0, 2), "1.5");
    EXPECT_EQ(t->rowStates[0] & rsSelected, rsSelected);
    EXPECT_EQ(t->rowStates[3], rsExcluded | 0x0300);
    EXPECT_EQ(t->selCount, 2);
    EXPECT_EQ(view()->undoCode, 0);
}

TEST_F(ColsTest, SelectWhereSelectsTheMatchingRows) {
    // a: 1.5, 5, missing, 7; b: apple, Banana, "", apple pie; row 2 (0-based
    // 1) selected before.
    struct Case {
        int32_t col;
        int16_t compare;
        const char *value;
        bool matchCase, restrict;
        uint32_t selected;  // bit r: row r selected after
    } cases[] = {
        {0, 2, "5", false, false, 0b1101},  // not equal: missing rows too
        {0, 1, "", false, false, 0b0100},   // equal: both missing
        {0, 3, "4", false, false, 0b1010},  // greater: missing never
        {0, 6, "5", false, false, 0b0011},
        {0, 7, "5", false, false, 0b0011},  // 1.5 and 5 contain 5
        {1, 7, "apple", false, false, 0b1001},
        {1, 1, "banana", false, false, 0b0010},  // case not significant
        {1, 1, "banana", true, false, 0b0000},
        {1, 5, "b", false, false, 0b1101},  // before b: apple, the empty text, apple pie
        {0, 4, "5", false, true, 0b0010},   // among the selected only
        {1, 8, "pie", false, true, 0b0010},
        {0, 3, "6", false, true, 0b0000},  // the selected 5 is not above 6: it goes
    };
    for (const Case &k : cases) {
        SmdTable *t = table();
        mark({k.col});
        gStep = 0, gSteps = {[&](DialogPtr d) {
                                 TDAnswer("popup", k.compare);
                                 clickItem(d, 5);
                             },
                             [&](DialogPtr d) {
                                 setText(d, 6, k.value);
                                 if (dlgGetValue(d, 7) != k.matchCase) dlgSetValue(d, 7, k.matchCase);
                                 if (dlgGetValue(d, 8) != k.restrict) dlgSetValue(d, 8, k.restrict);
                                 TDAnswer("dialog", 1);
                             }};
        gStep = 0;
        svdRowsMenu(front(), -5);
        uint32_t got = 0;
        for (int32_t r = 0; r < 4; ++r)
            if (t->rowStates[r] & rsSelected) got |= 1u << r;
        EXPECT_EQ(got, k.selected) << k.col << " " << k.compare << " " << k.value;
        int32_t n = 0;
        for (int32_t r = 0; r < 4; ++r) n += (got >> r) & 1;
        EXPECT_EQ(t->selCount, n);
        EXPECT_EQ(t->rowStates[2] & rsExcluded, rsExcluded);  // other bits stay
        front()->cls->winCloseProc(front(), winCloseDiscard);
    }
}

// ---- search and replace --------------------------------------------------------------

struct SearchTest : ColsTest {
    // Sets the options through the dialog and runs its Find.
    void find(const std::string &text, bool whole, bool down, int16_t button = 1) {
        // Typed, so that the dialog enables its buttons for the text.
        gStep = 0, gSteps = {[=](DialogPtr d) {
                                 dlgSetValue(d, 10, whole);
                                 dlgSetValue(d, 9, 0);
                                 dlgRadioGroup(d, 14, 15, down ? 15 : 14);
                                 dlgSelectText(d, 7, nullptr);
                                 TDType(text.c_str());
                             },
                             [=](DialogPtr) { TDAnswer("dialog", button); }};
        svdSearch(front(), 1);
    }
    std::pair<int32_t, int32_t> at() { return {view()->curRow, view()->curCol}; }
};

TEST_F(SearchTest, WholeCellFindsOnlyTheEqualTextAndWrapsAfterTheLast) {
    SmdTable *t = table();
    (void)t;
    // c holds 12, 120, 3.25, 12 in a field of 10: padded, still a whole-cell 12.
    find("12", true, true);
    EXPECT_EQ(at(), std::make_pair(0, 2));
    EXPECT_EQ(selection(), "12");
    svdSearch(front(), 2);
    EXPECT_EQ(at(), std::make_pair(3, 2));
    // The last match of the table: the next Find Again beeps and finds none,
    // the one after starts at the top-left again.
    int32_t beeps = TDBeepCount();
    svdSearch(front(), 2);
    EXPECT_GT(TDBeepCount(), beeps);
    svdSearch(front(), 2);
    EXPECT_EQ(at(), std::make_pair(0, 2));
}

TEST_F(SearchTest, PartialMatchesFollowTheDirection) {
    table();
    struct Case {
        bool down;
        std::vector<std::pair<int32_t, int32_t>> cells;
    } cases[] = {
        // "5" in a (1.5, 5, 7) and c (3.25): across rows, then down columns.
        {false, {{0, 0}, {1, 0}, {2, 2}}},
        {true, {{0, 0}, {1, 0}, {2, 2}}},
    };
    for (const Case &k : cases) {
        view()->editState = 0;
        find("5", false, k.down);
        for (size_t i = 0; i < k.cells.size(); ++i) {
            if (i) svdSearch(front(), 2);
            EXPECT_EQ(at(), k.cells[i]) << k.down << " " << i;
            EXPECT_EQ(selection(), "5");
        }
    }
    // Down columns visits a before b: "apple" of b comes after every a.
    view()->editState = 0;
    find("p", false, true);
    EXPECT_EQ(at(), std::make_pair(0, 1));
    svdSearch(front(), 2);  // the second p of apple, in the same cell
    EXPECT_EQ(at(), std::make_pair(0, 1));
    EXPECT_EQ((*view()->edit)->selStart, 2);
}

TEST_F(SearchTest, ReplaceEditsTheMatchAndUndoBringsTheTextBack) {
    SmdTable *t = table();
    // Without an open edit cell Replace beeps and changes nothing.
    int32_t beeps = TDBeepCount();
    svdSearch(front(), 3);
    EXPECT_GT(TDBeepCount(), beeps);
    find("apple", false, false);
    EXPECT_EQ(at(), std::make_pair(0, 1));
    gSteps.clear();
    // The replace text is set through the dialog's Close, which keeps it.
    gStep = 0, gSteps = {[](DialogPtr d) {
                   setText(d, 8, "pear");
                   TDAnswer("dialog", 3);
               }};
    gStep = 0;
    svdSearch(front(), 1);
    svdEditCellAt(front(), view(), 0, 1, 1);
    TESetSelect(0, 5, view()->edit);
    svdSearch(front(), 4);  // replace and find again
    EXPECT_EQ(cell(t, 1, 0), "pear");
    EXPECT_EQ(at(), std::make_pair(3, 1));
    EXPECT_EQ(view()->undoCode, 0 + 27);
    svdSearch(front(), 3);
    EXPECT_EQ(cell(t, 1, 3), "pear pie");
    EXPECT_EQ(view()->undoCode, 27);
    undo();
    EXPECT_EQ(cell(t, 1, 3), "apple pie");
    EXPECT_EQ(view()->undoCode, 0);
}

TEST_F(SearchTest, ReplaceAllSkipsLockedColumnsAndAsksFirst) {
    SmdTable *t = table();
    smdVarSetLocked(t, t->vars[2], 1);
    gStep = 0, gSteps = {[](DialogPtr d) {
                   setText(d, 7, "12");
                   setText(d, 8, "x");
                   dlgSetValue(d, 10, 0);
                   TDAnswer("dialog", 3);
               }};
    svdSearch(front(), 1);
    // The table is modified (the lock): the caution alert asks.
    TDAnswer("alert", 1);
    int32_t beeps = TDBeepCount();
    svdSearch(front(), 5);
    EXPECT_EQ(alertLast()->alertId, 401);
    EXPECT_EQ(cell(t, 2, 0), "12");
    EXPECT_GT(TDBeepCount(), beeps);  // nothing replaced
    // Unlocked, every 12 of the numeric column becomes 4: 120 becomes 40.
    smdVarSetLocked(t, t->vars[2], 0);
    smdSetModified(t, 0);
    TDAnswer("alert", 1);
    gStep = 0, gSteps = {[](DialogPtr d) {
                   setText(d, 8, "4");
                   TDAnswer("dialog", 3);
               }};
    gStep = 0;
    svdSearch(front(), 1);
    svdSearch(front(), 5);
    EXPECT_EQ(alertLast()->alertId, 400);
    EXPECT_EQ(cell(t, 2, 0), "4");
    EXPECT_EQ(cell(t, 2, 1), "40");
    EXPECT_EQ(cell(t, 2, 3), "4");
}

TEST(FindText, OffsetsAndCase) {
    struct Case {
        const char *hay, *needle;
        int32_t caseSens, at;
    } cases[] = {
        {"apple pie", "pie", 0, 6}, {"apple", "PP", 0, 1}, {"apple", "PP", 1, -1},
        {"ab", "abc", 0, -1},       {"", "a", 0, -1},      {"aaa", "aa", 0, 0},
    };
    for (const Case &k : cases) {
        P h(k.hay);
        EXPECT_EQ(pstrFindText(h.s, P(k.needle), k.caseSens), k.at) << k.hay << " " << k.needle;
    }
}

// ---- listeners ---------------------------------------------------------------------------

TEST_F(ColsTest, ListenersHearEachCommandsMessages) {
    SmdTable *t = table();
    SmdListenerSpec spec = {};
    spec.entry[1] = {0, 0, hear1, 5};
    spec.entry[2] = {0, 0, hear2, 5};
    spec.entry[3] = {0, 0, hear3, 5};
    SmdListenerBundle *b = smdAddListeners(t, &spec, 14);
    HandlerRec *rows = smdAddRowStateListener(t, 0, hearRows, 5);
    struct Step {
        const char *what;
        std::function<void()> run;
        std::vector<std::string> heard;
    } steps[] = {
        // Hiding and showing change only the view.
        {"hide",
         [&] {
             mark({1});
             cols(10);
         },
         {}},
        {"undo hide", [&] { undo(); }, {}},
        // Reordering: one message 21 with the new order.
        {"to the end",
         [&] {
             mark({0});
             cols(8);
         },
         {"1:11"}},
        {"undo move", [&] { undo(); }, {"1:11"}},
        // A batch of two deletions; its undo puts both back in one batch.
        {"delete",
         [&] {
             mark({0, 2});
             cols(15);
         },
         {"3:3", "1:3", "1:3", "3:4"}},
        {"undo delete", [&] { undo(); }, {"3:3", "1:6", "1:6", "3:4"}},
        // Rows: inserted (17), moved (23), deleted (18) with the row states.
        {"add rows", [&] { svdRowsMenu(front(), 102); }, {"1:7"}},
        {"move rows",
         [&] {
             gStep = 0, gSteps = {[](DialogPtr d) { TDAnswer("dialog", 1); }};
             gStep = 0;
             svdRowsMenu(front(), 16);
         },
         {"1:13"}},
        {"exclude", [&] { svdRowsMenu(front(), 1); }, {"rows:1"}},
        // Retype through Column Info: type changed (15), then the role (32).
        {"retype",
         [&] {
             gStep = 0, gSteps = {[](DialogPtr d) {
                                      TDAnswer("popup", 2);
                                      clickItem(d, 12);
                                  },
                                  [](DialogPtr) { TDAnswer("dialog", 1); }};
             gStep = 0;
             svdColumnInfo(front(), view(), 2);
         },
         {"2:1", "1:5", "2:1"}},
    };
    for (const Step &s : steps) {
        gHeard.clear();
        s.run();
        EXPECT_EQ(gHeard, s.heard) << s.what;
    }
    // Character now, and still ordinal: only continuous is refused.
    EXPECT_EQ(smdVarType(t->vars[2]), smdCharacter);
    EXPECT_EQ(smdVarModelType(t->vars[2]), 1);
    smdRemoveListeners(t, b);
    smdRemoveWindowListener(t, rows);
}

}  // namespace

// A column a report uses stays: Delete Columns asks its listeners with the
// deletion question, and the in-use listener refuses with its message;
// Column Info's new source for it (a formula) is refused the same way.
TEST_F(ColsTest, ColumnsInUseAreNeitherDeletedNorGivenANewSource) {
    SmdTable *t = table();
    SmdVar *c = t->vars[2];
    HandlerRec *node = smdVarAddListener(c, 0, smdVarInUseListener);
    mark({1, 2});
    TDAnswer("alert", 1);
    cols(15);
    char text[512] = "";
    int16_t hit = 0;
    ASSERT_TRUE(TDLastModal(text, sizeof text, &hit));
    EXPECT_NE(std::string(text).find("cannot be deleted"), std::string::npos) << text;
    EXPECT_EQ(tableOrder(t), "a,c,d");  // b went, c stayed
    EXPECT_EQ(t->vars[1], c);
    gStep = 0, gSteps = {[](DialogPtr d) {
                             TDAnswer("popup", 2);
                             clickItem(d, 13);
                         },
                         [](DialogPtr) {
                             TDAnswer("alert", 1);
                             TDAnswer("dialog", 1);
                         }};
    svdColumnInfo(front(), view(), 1);
    ASSERT_TRUE(TDLastModal(text, sizeof text, &hit));
    EXPECT_NE(std::string(text).find("cannot be changed"), std::string::npos) << text;
    EXPECT_FALSE(smdVarHasFormula(c));
    smdVarRemoveListener(c, node);
}

// Option-Column Info edits a used column's value list or range check only
// after asking as Column Info does: refused, the column keeps its list,
// its check and its cells.
TEST_F(ColsTest, OptionColumnInfoOfAColumnInUseChangesNothing) {
    SmdTable *t = table();
    SmdVar *a = t->vars[0], *c = t->vars[2];
    ASSERT_EQ(smdVarChangeStorage(t, c, 1), 1);  // c: 12, 120, 3.25, 12 coded by 3.25, 12, 120
    smdValueCheckRec check = {1, 8, 0, 0, 4};     // a: 1.5, 5, missing, 7 all pass
    svdValueCheckBounds(&check);
    ASSERT_EQ(svdApplyValueCheck(t, a, &check, 0), 1);
    HandlerRec *ua = smdVarAddListener(a, 0, smdVarInUseListener);
    HandlerRec *uc = smdVarAddListener(c, 0, smdVarInUseListener);
    EventRecord option = {};
    option.what = mouseDown;
    option.modifiers = optionKey;
    EventRecord *saved = appCurrentEvent();
    auto optionInfo = [&] {
        appSetEventRecord(&option);
        cols(13);
        appSetEventRecord(saved);
    };
    // The list without 120, then OK: the in-use alert, not the question of lost cells.
    mark({2});
    gStep = 0, gSteps = {[](DialogPtr d) { clickListRow(d, 2); }, [](DialogPtr d) { clickItem(d, 6); },
                         [](DialogPtr) {
                             TDAnswer("dialog", 5);
                             TDAnswer("alert", 1);
                         }};
    optionInfo();
    EXPECT_EQ(gStep, 3u);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(S(alertLast()->text[0]), "Column \xD2" "c\xD3 is in use by an open report, so it cannot be changed.");
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(cell(t, 2, r), (std::vector<std::string>{"12", "120", "3.25", "12"})[r]);
    EXPECT_EQ(smdVarCodeCount(c), 3);
    // The check narrowed to 1 to 6 would make 7 missing.
    mark({0});
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 14, "6");
                             TDAnswer("dialog", 1);
                             TDAnswer("alert", 1);
                         }};
    optionInfo();
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(S(alertLast()->text[0]), "Column \xD2" "a\xD3 is in use by an open report, so it cannot be changed.");
    EXPECT_EQ(smdVarValueCheck(a)->high, 8);
    EXPECT_EQ(cell(t, 0, 3), "7");
    // With the report gone the same edit goes through.
    smdVarRemoveListener(a, ua);
    smdVarRemoveListener(c, uc);
    gStep = 0, gSteps = {[](DialogPtr d) {
                             setText(d, 14, "6");
                             TDAnswer("dialog", 1);
                             TDAnswer("alert", 1);  // yes, 7 may become missing
                         }};
    optionInfo();
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(smdVarValueCheck(a)->high, 6);
    EXPECT_EQ(cell(t, 0, 3), "\xA5");
}
