// The scenario runner's lines run in the runner itself: each script in a
// process of its own (a death test), so that a refusal's exit code and its
// "SCRIPT:LINE: message" are what is checked. Scripts name files from the
// scenarios folder (QOB_TEST_DATA), as a scenario there does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/dialog.h"
#include "kit/list.h"
#include "kit/event.h"
#include "shell/appstate.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "tests/e2e/runner/runner.h"

namespace {

const std::string kScript = std::string(QOB_TEST_DATA) + "/case.scn";

// Runs the lines as qob-scenario runs a script, then exits 0.
[[noreturn]] void runScript(const std::vector<std::string> &lines) {
    scenarioStart(kScript);
    for (size_t i = 0; i < lines.size(); ++i) scenarioLine(lines[i], (int)i + 1);
    scenarioFinish((int)lines.size());
    std::fflush(stderr);
    std::_Exit(0);
}

// The message as a regular expression matching it literally.
std::string literally(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        setenv("QOB_SCENARIO_OUT", ::testing::TempDir().c_str(), 1);
    }
};

// The lines that open a two-column Distribution report of heights.txt.
const std::vector<std::string> kTwoColumns = {
    "dialog click \"Import\"",         "open heights.txt",
    "dialog role \"Columns\" \"Column 1\"", "dialog role \"Columns\" \"Column 2\"",
    "dialog click \"OK\"",             "menu \"Analyze\" \"Distribution of Y\"",
};
// Two continuous columns (the table's frequency column holds negative
// counts: the platform says so first).
const std::vector<std::string> kTwoNumeric = {
    "open ../data/native.QOB",  "dialog role \"Columns\" \"dbl\"", "dialog role \"Columns\" \"i4\"",
    "dialog click \"OK\"", "dialog click \"OK\"", "menu \"Analyze\" \"Distribution of Y\"",
};
const std::vector<std::string> kOneColumn = {
    "dialog click \"Import\"",  "open heights.txt", "dialog role \"Columns\" \"Column 1\"",
    "dialog click \"OK\"", "menu \"Analyze\" \"Distribution of Y\"",
};

// A one-way pair of PlantGrowth: its outline has the analysis and the
// display pop-ups side by side.
const std::vector<std::string> kOneway = {
    "dialog click \"Import\"", "open oneway_plant.txt", "dialog role \"Y, Response\" \"weight\"",
    "dialog role \"X, Factor\" \"group\"", "dialog click \"OK\"", "menu \"Analyze\" \"Fit Y by X\"",
};

// iris's MANOVA: its response design is picked from a choice box.
const std::vector<std::string> kManova = {
    "dialog click \"Import\"", "open manova_iris.txt", "menu \"Analyze\" \"Fit Model\"",
    "modeless role \"> Y >\" \"SL\"", "modeless role \"> Y >\" \"SW\"", "modeless select \"Species\"",
    "modeless click \"Add\"", "modeless click \"Run Model\"",
};

std::vector<std::string> after(const std::vector<std::string> &first, const std::vector<std::string> &then) {
    std::vector<std::string> all = first;
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

struct Refusal {
    const char *what;
    std::vector<std::string> lines;
    const char *message;  // after "SCRIPT:LINE: "
    int line;             // 0: the last line
};

// Every refused line stops the run at its own line with the reason; none
// passes as done.
TEST_F(RunnerTest, RefusesWhatItCannotDo) {
    const std::string table = "open ../data/sheet.QOB";
    const Refusal cases[] = {
        {"no such item", {"menu \"File\" \"No Such Item 9z\""}, "no item \"No Such Item 9z\" in the menu \"File\""},
        {"no such menu", {"menu \"Nope\" \"X\""}, "no menu \"Nope\" in the menu bar"},
        {"an item matched only loosely (case)", {"menu \"File\" \"close\""}, "no item \"close\" in the menu \"File\""},
        {"an item only in a submenu", {"menu \"File\" \"Text…\""}, "no item \"Text…\" in the menu \"File\""},
        {"a submenu item missing", {"menu \"File\" \"Import\" \"Nothing\""}, "no item \"Nothing\" in the submenu \"Import\""},
        {"a submenu's item not named", {"menu \"File\" \"Import\""}, "the item \"Import\" opens a submenu: name its item too"},
        {"an item without a submenu", {"menu \"File\" \"Close\" \"X\""}, "the item \"Close\" has no submenu"},
        {"a disabled item", {table, "menu \"Edit\" \"Undo\""}, "the item \"Undo\" of the menu \"Edit\" is disabled"},
        {"a click outside the window", {table, "click 5000 10"}, "the point (5000, 10) is outside the front window"},
        {"a click left of the window", {table, "click -3 10"}, "the point (-3, 10) is outside the front window"},
        {"a coordinate that is no number", {table, "click 1O 10"}, "x is not a number: 1O"},
        {"a drag starting outside", {table, "drag -5 10 20 20"}, "the drag's start (-5, 10) is outside the front window"},
        {"no such dialog button",
         {table, "dialog role \"Columns\" \"x\"", "dialog click \"Nope\"", "menu \"Analyze\" \"Distribution of Y\""},
         "no item \"Nope\" in the dialog", 3},
        {"an item number past the dialog's items",
         {table, "dialog click \"#999\"", "menu \"Analyze\" \"Distribution of Y\""},
         "no item \"#999\" in the dialog", 2},
        {"an item number for an item with a text",
         {table, "dialog click \"#1\"", "menu \"Analyze\" \"Distribution of Y\""},
         "the item \"#1\" of the dialog reads \"OK\": name it by its text", 2},
        {"no such list row", {table, "dialog select \"zzz\"", "menu \"Analyze\" \"Distribution of Y\""},
         "no list item \"zzz\" in the dialog", 2},
        {"a check line on a button",
         {table, "dialog check \"Cancel\"", "menu \"Analyze\" \"Distribution of Y\""},
         "the item \"Cancel\" of the dialog is no check box or radio button", 2},
        {"typing into a dialog without a field",
         {table, "dialog type \"5\"", "menu \"Analyze\" \"Distribution of Y\""},
         "the dialog has no edit field to type into", 2},
        {"a Tab in a dialog without a second edit field",
         {table, "dialog key tab", "menu \"Analyze\" \"Distribution of Y\""},
         "the dialog has no second edit field to tab to", 2},
        {"an unknown key for a dialog", {"dialog key frob"}, "unknown key frob"},
        {"a pop-up answer the next click does not take", {table, "popup-answer \"Red 3\"", "click 20 20"},
         "an answer left over: no pop-up menu or dialog took it"},
        {"a pop-up answer the next line does not take",
         {table, "popup-answer \"Red 3\"", "dialog click \"OK\"", "save-selected x.txt"},
         "the popup-answer of line 2 was not taken: this line opened no pop-up menu"},
        {"a pop-up answer before a line with its own",
         after(kOneColumn, {"popup-answer \"Red 3\"", "popup \"Moments\" \"More Moments\""}),
         "the popup-answer of line 6 is still armed: popup answers its own pop-up"},
        {"a pop-up answer without its item", {"popup-answer"}, "wrong number of words for popup-answer"},
        {"a dialog popup whose click opens none",
         {table, "dialog select \"x\"", "dialog click \"Columns\"", "dialog popup \"X\"", "dialog click \"OK\"",
          "menu \"Analyze\" \"Distribution of Y\""},
         "the dialog popup answer was not taken: the click before it opened no pop-up menu", 4},
        {"dialog answers no dialog took", {table, "dialog click \"OK\"", "type \"1\""},
         "dialog answers left over: no dialog took \"click\""},
        {"a file answer no dialog took", {table, "file-answer x.QOB", "type \"1\""},
         "a file answer left over: no file dialog took it"},
        {"no outline of that title", after(kOneColumn, {"popup \"Nope\" \"X\""}),
         "no outline titled \"Nope\" in the front report"},
        {"an outline title two outlines share", after(kTwoNumeric, {"popup \"Quantiles\" \"X\""}),
         "several outlines titled \"Quantiles\" in the front report"},
        {"an outline without a pop-up", after(kOneColumn, {"popup \"Quantiles\" \"X\""}),
         "no pop-up in the outline \"Quantiles\""},
        {"no such pop-up item", after(kOneColumn, {"popup \"Moments\" \"Nope\""}), "no item \"Nope\" in the popup"},
        {"a pop-up item without a submenu", after(kOneColumn, {"popup \"Moments\" \"More Moments\" \"X\""}),
         "the item \"More Moments\" has no submenu"},
        {"an outline with several pop-ups", after(kOneway, {"popup \"weight By group\" \"Quantiles\""}),
         "several pop-ups in the outline \"weight By group\": 2 (pick one with popup-n)"},
        {"a pop-up number past the outline's", after(kOneway, {"popup-n 3 \"weight By group\" \"Quantiles\""}),
         "no pop-up 3 in the outline \"weight By group\": it has 2"},
        {"pop-up number 0", after(kOneway, {"popup-n 0 \"weight By group\" \"Quantiles\""}),
         "no pop-up 0 in the outline \"weight By group\": it has 2"},
        {"a pop-up number that is no number", after(kOneway, {"popup-n two \"weight By group\" \"Quantiles\""}),
         "the pop-up is not a number: two"},
        {"a numbered pop-up of an outline without one", after(kOneColumn, {"popup-n 1 \"Quantiles\" \"X\""}),
         "no pop-up in the outline \"Quantiles\""},
        {"the item of another numbered pop-up", after(kOneway, {"popup-n 2 \"weight By group\" \"Quantiles\""}),
         "no item \"Quantiles\" in the popup"},
        {"a numbered pop-up without its item", after(kOneway, {"popup-n 1 \"weight By group\""}),
         "wrong number of words for popup-n"},
        {"a choice box item missing", after(kManova, {"popup \"Response Specification\" \"Nope\""}),
         "no item \"Nope\" in the popup"},
        {"a pop-up with no report in front", {table, "popup \"Moments\" \"More Moments\""},
         "the front window is not a report"},
        {"no such box button", after(kOneColumn, {"box 9 \"X\""}), "no box button 9: the front report has 3"},
        {"a disabled box item", after(kOneColumn, {"box 1 \"Mosaic Plot\""}),
         "the pop-up item \"Mosaic Plot\" is disabled"},
        {"a box submenu not named", after(kOneColumn, {"box 3 \"Add Title\"", "box 3 \"Text Style\""}),
         "no answer for the submenu of the pop-up item \"Text Style\""},
        {"a box submenu item missing", after(kOneColumn, {"box 3 \"Add Title\"", "box 3 \"Text Style\" \"Nope\""}),
         "no item \"Nope\" in the popup"},
        {"a point no plot shows", after(kOneColumn, {"click-row \"Column 1\" 3"}),
         "no plot in the outline \"Column 1\" shows row 3"},
        {"a point out of view", after(kOneColumn, {"box 1 \"Normal Quantile Plot\"", "click-row \"Column 1\" 3"}),
         "the point of row 3 is not in view in the front window (scroll or grow it first)"},
        {"no such row", after(kOneColumn, {"click-row \"Column 1\" 99"}), "no row 99 in the current table"},
        {"no bar of the level", after(kTwoColumns, {"click-bar \"Column 2\" \"X\""}),
         "no histogram of the front report has a row showing \"X\" in \"Column 2\""},
        {"a level's rows over several bars", after(kOneColumn, {"click-bar \"Column 2\" \"F\""}),
         "no bar holds every row showing \"F\" in \"Column 2\""},
        {"no such text", after(kOneColumn, {"click-text \"Nope\""}), "the front report shows no text \"Nope\""},
        {"a text shown twice", after(kTwoNumeric, {"click-text \"Moments\""}),
         "the front report shows the text \"Moments\" 2 times"},
        {"no modeless dialog", {table, "modeless click \"OK\""}, "no modeless dialog in front"},
        {"no such column", {table, "save-column \"Nope\" x.txt"}, "the current table has no column \"Nope\""},
        {"an exercise with no report in front", {table, "exercise"}, "the front window is not a report"},
        {"an exercise-allow without its item", {"exercise-allow"}, "wrong number of words for exercise-allow"},
        {"an exercise-changed with no exercise before", {table, "exercise-changed launch"},
         "exercise-changed needs an exercise line before it, its table open"},
        {"an exercise-changed of no mode", {"exercise-changed sideways"}, "exercise-changed takes recompute or launch"},
        {"an exercise-random with no exercise before", {table, "exercise-random recompute"},
         "exercise-random needs an exercise line before it, its table open"},
        {"an exercise-random of no mode", {"exercise-random sideways"}, "exercise-random takes recompute or launch"},
        {"an exercise-random of no count", {table, "exercise-random launch many"}, "the count of sequences"},
        {"an exercise-known without its fault", {"exercise-known \"x\""}, "wrong number of words for exercise-known"},
        {"an expect-alert before any alert", {table, "expect-alert \"x\""}, "no alert or dialog has been shown"},
        {"an expect-alert of a text the alert lacked",
         {"dialog click \"Import\"", "open heights.txt", "expect-alert \"in use\""},
         "the last alert or dialog shown was "},
        {"an unknown line", {"frobnicate"}, "unknown line frobnicate"},
        {"too many words", {"menu \"File\" \"Import\" \"Text…\" \"x\""}, "wrong number of words for menu"},
        {"an unknown key held at a menu pick", {"menu-mod hyper \"File\" \"Close\""}, "unknown modifier hyper"},
        {"a key held half named", {"menu-mod shift+ \"File\" \"Close\""}, "unknown modifier "},
        {"a held menu pick without its item", {"menu-mod shift \"File\""}, "wrong number of words for menu-mod"},
        {"a held pick of a disabled item", {table, "menu-mod shift \"Edit\" \"Undo\""},
         "the item \"Undo\" of the menu \"Edit\" is disabled"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.what);
        std::string want = kScript + ":" + std::to_string(c.line ? c.line : (int)c.lines.size()) + ": " + c.message;
        EXPECT_EXIT(runScript(c.lines), ::testing::ExitedWithCode(1), literally(want));
    }
}

// The alert that asked whether to import holds its question.
TEST_F(RunnerTest, ExpectsTheTextOfTheLastAlert) {
    EXPECT_EXIT(runScript({"dialog click \"Import\"", "open heights.txt", "expect-alert \"Import it as a text file?\""}),
                ::testing::ExitedWithCode(0), "");
}

// A submenu item of the menu bar is picked through its item: File >
// Import > Text… asks for a file, and takes the file answer left for it.
TEST_F(RunnerTest, PicksASubmenuItem) {
    EXPECT_EXIT(runScript({"file-answer none.txt", "menu \"File\" \"Import\" \"Text…\""}),
                ::testing::ExitedWithCode(0), "");
}

// A numbered pop-up takes its own menu's items: the first of the pair's
// outline is the analysis pop-up, the second the display pop-up (each
// item is in one of the two menus only).
TEST_F(RunnerTest, PicksANumberedPopup) {
    EXPECT_EXIT(runScript(after(kOneway, {"popup-n 1 \"weight By group\" \"Means, Anova/t Test\"",
                                          "popup-n 2 \"weight By group\" \"Quantile Boxes\""})),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(runScript(after(kOneway, {"popup-n 1 \"weight By group\" \"Quantile Boxes\""})),
                ::testing::ExitedWithCode(1), literally(kScript + ":7: no item \"Quantile Boxes\" in the popup"));
}

// A report scrolled down: its pop-ups are clicked where the window shows
// them, not where they lie in the report.
TEST_F(RunnerTest, PicksAPopupOfAScrolledReport) {
    EXPECT_EXIT(runScript(after(kTwoColumns, {"key pagedown", "popup \"Moments\" \"More Moments\""})),
                ::testing::ExitedWithCode(0), "");
}

// A pop-up control of a modal dialog opens at the press of its click: the
// variability dialog's model takes the item named after the click.
TEST_F(RunnerTest, AnswersAPopupControlOfADialog) {
    EXPECT_EXIT(runScript({"dialog click \"Import\"", "open variability_warp.txt", "dialog click \"Chart Type\"",
                           "dialog popup \"Variability Chart\"", "dialog click \"Variability\"",
                           "dialog check \"Gage R&R\"", "dialog role \">> Y, Response >>\" \"y\"", "dialog role \">> Factor A >>\" \"O\"",
                           "dialog click \"#17\"", "dialog popup \"Nope\"", "dialog click \"OK\"",
                           "menu \"Graph\" \"Control Charts\""}),
                ::testing::ExitedWithCode(1), literally(kScript + ":12: no item \"Nope\" in the popup"));
}

// The exerciser names the items that change nothing and say nothing: an
// X-bar chart of a table without missing values has no gap for Connect
// Through Missing to connect. Allowed, the run passes. (The charts draw
// in the first colour and marker, and no test marks these means.)
TEST_F(RunnerTest, ExerciseNamesAnItemThatDoesNothing) {
    const std::vector<std::string> chart = {"dialog click \"Import\"",
                                            "open control_xbar.txt",
                                            "dialog role \"Process\" \"Column 1\"",
                                            "dialog click \"OK\"",
                                            "menu \"Graph\" \"Control Charts\"",
                                            "exercise-allow \"Gray 1\"",
                                            "exercise-allow \"Dot\"",
                                            "exercise-allow \"All Tests\""};
    EXPECT_EXIT(runScript(after(chart, {"exercise"})), ::testing::ExitedWithCode(1),
                literally(kScript + ":9: 1 report items did nothing and said nothing:\n"
                                    "  the item \"Connect Through Missing\" of box button 1"));
    EXPECT_EXIT(runScript(after(chart, {"exercise-allow \"Connect Through Missing\"", "exercise"})),
                ::testing::ExitedWithCode(0), "");
}

// exercise-changed on a Distribution report, which follows its table:
// declared to keep its launch figures, its saved columns differ from the
// launch report's and are found to be a fresh report's on the changed
// table, so nothing is a fault, and a known fault that does not show
// stops the run at its line.
TEST_F(RunnerTest, ExerciseChangedFindsNothingOnASoundReport) {
    // One continuous column: no level for its Mosaic Plot to show.
    const std::vector<std::string> dist = after(kOneColumn, {"exercise-allow \"Mosaic Plot\"", "exercise"});
    EXPECT_EXIT(runScript(after(dist, {"exercise-known \"no such fault\" \"a fault\"", "exercise-changed launch"})),
                ::testing::ExitedWithCode(1),
                literally(kScript + ":8: the known fault \"no such fault\" no longer shows: remove its line"));
}

// ---- modeless dialogs ------------------------------------------------------------------

// A modeless two-list dialog (the Choose dialog's items): a click in the
// first list's box clicks the list, Add moves its selected rows to the
// second list. (The test closes it after OK: the modeless event path still
// writes to the dialog's object after its event procedure returns.)
ListHandle gSource, gTarget;
std::vector<int16_t> gHits;

std::vector<std::string> rows(ListHandle l) {
    std::vector<std::string> out;
    for (int16_t r = 0; r < (*l)->dataBounds.bottom; ++r) {
        char buf[64];
        int16_t len = 63;
        LGetCell(buf, &len, Cell{r, 0}, l);
        out.push_back(std::string(buf, (size_t)len));
    }
    return out;
}

void addRow(ListHandle l, const std::string &text) {
    int16_t r = LAddRow(1, (*l)->dataBounds.bottom, l);
    LSetCell(text.data(), (int16_t)text.size(), Cell{r, 0}, l);
}

void chooseEvent(WinObject *o, EventRecord *e, int16_t) {
    int16_t item = (int16_t)((WinDlgObject *)o)->itemHit;
    if (!item) return;
    gHits.push_back(item);
    if (item == 5) {
        Point p = e->where;
        SetPort(o->window);
        GlobalToLocal(&p);
        LClick(p, e->modifiers, gSource);
    } else if (item == 8) {
        Cell c{0, 0};
        while (LGetSelect(true, &c, gSource)) {
            char buf[64];
            int16_t len = 63;
            LGetCell(buf, &len, c, gSource);
            addRow(gTarget, std::string(buf, (size_t)len));
            LSetSelect(false, c, gSource);
        }
    }
}

int32_t chooseClose(WindowPtr, int16_t) {
    LDispose(gSource);
    LDispose(gTarget);
    gSource = gTarget = nullptr;
    return 1;
}

void openChoose(void) {
    WinDlgRecord *r = winDlgNew(19965, 0, 0, chooseEvent, nullptr, chooseClose, nullptr, nullptr);
    if (!r) scenarioFail("the test's modeless dialog did not open");
    WindowPtr d = r->object->window;
    ShowWindow(d);
    SelectWindow(d);
    int16_t t;
    Handle h;
    Rect box[2];
    GetDialogItem(d, 5, &t, &h, &box[0]);
    GetDialogItem(d, 6, &t, &h, &box[1]);
    ListBounds b{0, 0, 0, 1};
    gSource = LNew(&box[0], &b, Point{16, 0}, 0, d, true, false, false, true);
    gTarget = LNew(&box[1], &b, Point{16, 0}, 0, d, true, false, false, true);
    for (const char *s : {"height", "weight", "age"}) addRow(gSource, s);
}

[[noreturn]] void expectOr3(bool ok, const std::string &what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::_Exit(3);
    }
    std::_Exit(0);
}

// The modeless lines act on the dialog while it stays open; once it is
// closed, a modeless line has no dialog to act on.
TEST_F(RunnerTest, ModelessLinesActOnTheFrontModelessDialog) {
    auto run = []() {
        scenarioStart(kScript);
        openChoose();
        const char *lines[] = {"modeless select \"weight\"", "modeless select \"age\" extend",
                               "modeless click \"Add\"", "modeless role \"Add\" \"height\""};
        int n = 0;
        for (const char *l : lines) scenarioLine(l, ++n);
        std::vector<std::string> got = rows(gTarget), want = {"weight", "age", "height"};
        if (got != want) expectOr3(false, "the second list is not weight, age, height");
        scenarioLine("modeless click \"OK\"", ++n);
        if (gHits.empty() || gHits.back() != 1) expectOr3(false, "OK was not clicked");
        WinObject *o = winObjectOf(FrontWindow());
        o->cls->winCloseProc(o, winCloseUser);
        scenarioLine("modeless click \"OK\"", ++n);
        expectOr3(false, "a modeless line passed with no dialog");
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), literally(kScript + ":6: no modeless dialog in front"));
}

// Two check boxes read "Include non-matches" in the Join's key-pair
// dialog: "#2" names the second, in item order; a number past them, a
// text one item has, and the text alone are refused.
TEST_F(RunnerTest, AnItemIsNamedByItsOccurrenceAmongItemsOfOneText) {
    auto open3011 = []() {
        WinDlgRecord *r = winDlgNew(3011, 0, 0, chooseEvent, nullptr, nullptr, nullptr, nullptr);
        if (!r) scenarioFail("the test's modeless dialog did not open");
        ShowWindow(r->object->window);
        SelectWindow(r->object->window);
        return r->object->window;
    };
    auto run = [&]() {
        scenarioStart(kScript);
        WindowPtr d = open3011();
        gHits.clear();
        scenarioLine("modeless check \"Include non-matches\"#2", 1);
        if (gHits != std::vector<int16_t>{14}) expectOr3(false, "item 14 was not the one clicked");
        scenarioLine("modeless check \"Include non-matches\"#1", 2);
        if (gHits != std::vector<int16_t>{14, 13}) expectOr3(false, "item 13 was not the one clicked");
        (void)d;
        expectOr3(true, "");
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    const struct {
        const char *line, *message;
    } cases[] = {
        {"modeless check \"Include non-matches\"#3",
         "no item \"Include non-matches#3\" in the modeless dialog: 2 items read \"Include non-matches\""},
        {"modeless click \"Match\"#2", "one item \"Match\" in the modeless dialog: name it without \"#2\""},
        {"modeless check \"Include non-matches\"",
         "two items \"Include non-matches\" in the modeless dialog: name one \"Include non-matches#1\""},
        {"modeless click \"Nope\"#1", "no item \"Nope\" in the modeless dialog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        auto refused = [&]() {
            scenarioStart(kScript);
            open3011();
            scenarioLine(c.line, 1);
            expectOr3(false, "the line passed");
        };
        EXPECT_EXIT(refused(), ::testing::ExitedWithCode(1), literally(kScript + ":1: " + c.message));
    }
}

// A row scrolled out of its list's view is scrolled in and clicked; a row
// whose place lies outside the window (a list taller than its dialog) is
// refused rather than clicked somewhere else.
TEST_F(RunnerTest, ModelessSelectScrollsTheRowIntoView) {
    auto fill = []() {
        for (int i = 4; i <= 40; i++) addRow(gSource, "row " + std::to_string(i));
    };
    auto run = [&]() {
        scenarioStart(kScript);
        openChoose();
        fill();
        scenarioLine("modeless select \"row 40\"", 1);
        Cell c{0, 0};
        if (!LGetSelect(true, &c, gSource) || c.v != 39) expectOr3(false, "row 40 is not the one selected");
        if ((*gSource)->visible.top > 39 || (*gSource)->visible.bottom <= 39) expectOr3(false, "row 40 is not in view");
        scenarioLine("modeless select \"height\"", 2);
        c = Cell{0, 0};
        if (!LGetSelect(true, &c, gSource) || c.v != 0) expectOr3(false, "height is not the one selected");
        expectOr3(true, "");
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    auto tall = [&]() {
        scenarioStart(kScript);
        openChoose();
        fill();
        // The list's view runs past the dialog's bottom: its rows there
        // are the list's but not shown.
        WindowPtr d = FrontWindow();
        Rect view = (*gSource)->rView;
        view.bottom = (int16_t)(d->portRect.bottom + 400);
        LDispose(gSource);
        ListBounds b{0, 0, 0, 1};
        gSource = LNew(&view, &b, Point{16, 0}, 0, d, true, false, false, false);
        for (const char *s : {"height", "weight", "age"}) addRow(gSource, s);
        fill();
        scenarioLine("modeless select \"row 40\"", 1);
        expectOr3(false, "the line passed");
    };
    EXPECT_EXIT(tall(), ::testing::ExitedWithCode(1),
                literally(kScript + ":1: the list row \"row 40\" is out of view and its list does not scroll to it"));
}

// A modeless line refuses a disabled button, and an item whose text two
// items share.
TEST_F(RunnerTest, ModelessLinesRefuse) {
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"modeless click \"Nope\"", "no item \"Nope\" in the modeless dialog"},
        {"modeless click \"\"", "two items \"\" in the modeless dialog"},
        {"modeless select \"nothing\"", "no list item \"nothing\" in the dialog"},
        {"modeless frob \"x\"", "unknown modeless action frob"},
        {"modeless key tab", "the modeless dialog has no second edit field to tab to"},
        {"modeless key frob", "unknown key frob"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto run = [&]() {
            scenarioStart(kScript);
            openChoose();
            scenarioLine(c.line, 1);
            expectOr3(false, "the line passed");
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), literally(kScript + ":1: " + c.message));
    }
}

// Shift held at Tables > Subset makes a live subset view of the table; the
// plain pick a copy. Nothing stays held after the line.
TEST_F(RunnerTest, MenuModHoldsItsKeysForThePick) {
    for (bool held : {true, false}) {
        auto run = [&]() {
            scenarioStart(kScript);
            scenarioLine("open ../data/sheet.QOB", 1);
            SmdTable *source = appCurrentTable();
            scenarioLine(held ? "menu-mod shift \"Tables\" \"Subset\"" : "menu \"Tables\" \"Subset\"", 2);
            SmdTable *made = appCurrentTable();
            if (made == source) expectOr3(false, "no new table");
            if (smdHasLinkFlag(made) != held) expectOr3(false, held ? "the subset is a copy" : "the subset is a view");
            if (held && smdGetSource(made) != source) expectOr3(false, "the view is not of the table");
            if (appEventModifiers() != 0 || (kitCurrentModifiers() & (shiftKey | optionKey | cmdKey)))
                expectOr3(false, "a key stays held");
            expectOr3(true, "");
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << held;
    }
}

}  // namespace
