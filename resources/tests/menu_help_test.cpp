// The status bar's help line for a menu item is string base + position of
// the executable's string table (separators count), so the table must
// follow the menus' real item order in QOB.RSR. Each row below names the
// item that stands at its position and the help line it must show.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit/menu.h"
#include "kit/resource.h"
#include "kit/testdriver.h"

namespace {

// One expected position in a menu. The row's index in its table is the item's position counted
// from zero, so a separator needs a row of its own: leaving one out would move every later row
// onto the wrong help number.
struct Row {
    // Compared in full with the text stored in the MENU resource, so an item whose text holds two
    // wordings, such as "Exclude,Include", is written here with both and the comma.
    const char *item;  // "-" for a separator
    // An empty text is itself a check: the string table must then have no entry at that number. It
    // covers separators and also a real item such as "FCS…", which claims 5922 as a number that
    // must stay free.
    const char *help;  // "" when the item has no help line
};
// The expectations for one menu. Row p describes item p + 1 of the menu and string base + p, so
// "Close", at index 4 of menu 16173, is item 5 and string 5004.
struct HelpTable {
    int16_t menuId;
    int32_t base;
    std::vector<Row> rows;
    // Set for menus 49 and 50, whose single row stands for item 1. It turns off the item count
    // check, as these menus may hold more items than the table lists.
    bool firstOnly = false;  // only the first item has a help line
};

// The order of the tables is free, but the order of rows within one is not. Adding an item to the
// middle of a menu raises the help number of each item after it, so the rows here and the numbers
// in qob.rc must move together. The numbers must also stay below the next base: 5920, 5930, 5940,
// 5950 and 5960 leave ten positions each from one to the next.
const std::vector<HelpTable> kTables = {
    {16173,
     5000,
     {{"New", "Create a new QOB data table."},
      {"Open…", "Open an existing QOB data table."},
      {"Import", "Import data from another file format."},
      {"-", ""},
      {"Close", "Close the active window."},
      {"Save", "Save the active QOB data table."},
      {"Save As…", "Save the active data table under a new name or format."},
      {"Revert", "Revert the data table to its last saved version."},
      {"-", ""},
      {"Preferences…", "Set the program's preferences."},
      {"Page Setup…", "Set up the page for printing."},
      {"Print…", "Print the active window."},
      {"-", ""},
      {"Send Mail…", "Send the active window by mail."},
      {"-", ""},
      {"Exit", "Quit the QOB application."}}},
    {1634,
     5100,
     {{"Undo", "Undo/Redo the previous edit action."},
      {"-", ""},
      {"Cut", "Cut the selection to the clipboard."},
      {"Copy", "Copy the selection to the clipboard."},
      {"Copy With Column Names", "Copy the selection as text with column names."},
      {"Paste", "Paste the clipboard contents."},
      {"Paste Append", "Paste the clipboard contents as new rows or columns."},
      {"Clear", "Clear the selection."},
      {"-", ""},
      {"Journal", "Add the active window's contents to the journal."},
      {"-", ""},
      {"Search", "Search the data table for a value."}}},
    {1111,
     5200,
     {{"Summary…", "Create a summary table in a new window."},
      {"-", ""},
      {"Subset", "Create a data table that is a subset of active table."},
      {"Sort…", "Sort a data table by one or more columns."},
      {"Stack…", "Create a data table by collapsing columns into one column."},
      {"Split…", "Create a data table by dividing a column into several columns."},
      {"Transpose…", "Create a data table by transposing rows and columns."},
      {"Concatenate…", "Create a data table by appending tables end to end."},
      {"Join…", "Create a data table by joining tables side by side."},
      {"-", ""},
      {"Table Properties…", "Examine/change properties of the active data table."},
      {"Evaluate Formulas", "Evaluate calculator formulas automatically."},
      {"Contents Table", "Create a data table describing the active data table."},
      {"-", ""},
      {"Design Experiment…", "Create an experimental design in a QOB data table."}}},
    {22724,
     5300,
     {{"Exclude,Include", "Exclude or include the selected rows."},
      {"Hide,Show", "Hide or show the selected rows."},
      {"Label,Unlabel", "Label or unlabel the selected rows."},
      {"Colors", "Colour the selected rows."},
      {"Markers", "Give the selected rows a marker."},
      {"-", ""},
      {"Row Selection", "Select rows by their states or by a condition."},
      {"Reverse Selection", "Invert the row selection."},
      {"Clear Row States", "Clear the row states."},
      {"Color or Mark by Column…", "Colour or mark rows by a column."},
      {"-", ""},
      {"Next Selected", "Go to the next selected row."},
      {"Previous Selected", "Go to the previous selected row."},
      {"-", ""},
      {"Add Rows…", "Add rows to the table."},
      {"Move Rows…", "Move the selected rows."},
      {"-", ""},
      {"Delete Rows", "Delete the selected rows."}}},
    {32710,
     5400,
     {{"Assign Roles…", "Assign analysis roles to columns."},
      {"Clear Roles", "Clear the columns' analysis roles."},
      {"-", ""},
      {"New Column…", "Make a new column."},
      {"Add Multiple Columns…", "Add several columns to the table."},
      {"-", ""},
      {"Move to First", "Move the selected columns to the front."},
      {"Move to Last", "Move the selected columns to the end."},
      {"Reorder Columns…", "Move the selected columns to a chosen place."},
      {"Hide Columns", "Hide the selected columns."},
      {"Show Columns…", "Show hidden columns."},
      {"-", ""},
      {"Column Info…", "Show the column's information."},
      {"-", ""},
      {"Delete Columns", "Delete the selected columns."}}},
    {11601,
     5500,
     {{"Distribution of Y", "Display a distribution/analysis of Y variables with histograms."},
      {"Fit Y by X", "Display a plot/analysis for each pair of X and Y variables."},
      {"Fit Model", "Perform a fit of Y variables by selected X variables."},
      {"Nonlinear Fit", "Perform a nonlinear fit for Y variable with X formula."},
      {"Correlation of Y's", "Compute correlations and distances for  a set of Y variables."},
      {"Clustering", "Select Hierarchical or K-Means clustering of rows."},
      {"Survival", "Select Kaplan-Meier, Proportional Hazard, or Parametric survival analysis."}}},
    {201,
     5600,
     {{"Charts", "Display a bar/line/pie/needle chart for numeric Y and grouping Xs."},
      {"Overlay Plots", "Overlay a plot of a numeric X and all numeric Y variables."},
      {"Spinning Plot", "Display a three-dimensional spinable plot of numeric values."},
      {"Pareto Plot", "Display Pareto bar charts for a Y variable and X grouping variables."},
      {"Control Charts", "Display charts for quality-related process or operation."},
      {"Contour Plot", "Display a contour plot from X and Y values for a response Z."},
      {"Ternary Plot", "Construct a plot using triangular coordinates."}}},
    // The palette code shows 5700 + tool - 1 for the Tools menu.
    {13,
     5700,
     {{"Ptr", "Change the cursor to the pointer tool."},
      {"Hand", "Change the cursor to the hand tool."},
      {"Help", "Change the cursor to the help tool."},
      {"Brush", "Change the cursor to the brush tool."},
      {"Crosshair", "Change the cursor to the crosshair tool."},
      {"Scissors", "Change the cursor to the scissors tool."},
      {"Lasso", "Change the cursor to the lasso tool."},
      {"Magnifier", "Change the cursor to the magnifier tool."},
      {"Annotate", "Change the cursor to the annotate tool."}}},
    {10055,
     5800,
     {{"Show/Hide Markers Palette", "Show or hide the markers palette."},
      {"Show/Hide Colors Palette", "Show or hide the colours palette."},
      {"Show/Hide Tools Palette", "Show or hide the tools palette."},
      {"-", ""},
      {"Cascade", "Cascade the windows."},
      {"Tile", "Tile the windows."},
      {"Arrange Icons", "Arrange the window icons."},
      {"-", ""},
      {"Redraw", "Redraw the active window."},
      {"Send Behind", "Send the active window behind the others."},
      {"Hide", "Hide the active window."},
      {"Open Group Tables", "Open the tables of the summary table's groups."},
      {"Rename…", "Rename the active window."},
      {"Close All", "Close every window of the active window's kind."},
      {"-", ""}}},
    {253,
     5920,
     {{"Text…", "Import data from a text file."},
      {"ZEF Transport…", "Import data from a ZEF Transport file."},
      {"FCS…", ""}}},
    {60,
     5940,
     {{"Search…", "Search for a value in the data table."},
      {"Find Again", "Find the next match."},
      {"Replace", "Replace the match."},
      {"Replace & Find", "Replace the match and find the next one."},
      {"Replace All", "Replace every match."}}},
    {49, 5950, {{"Gray 1", "Colour the selected rows."}}, true},
    {50, 5960, {{"Dot", "Give the selected rows a marker."}}, true},
    {58,
     5930,
     {{"Select All Rows", "Select all matching rows."},
      {"Select Excluded", "Select excluded rows."},
      {"Select Hidden", "Select hidden rows."},
      {"Select Labelled", "Select labelled rows."},
      {"Select Where…", "Select rows where a condition holds."}}},
};

// The help lines beyond the menus' fixed items: recent files and window
// entries.
const std::map<int32_t, std::string> kExtra = {{5017, "Open the specified QOB data table."},
                                               {5815, "Select the window titled: "}};

// The STRINGTABLE entries of the executable's resource script ("" is a quote).
std::map<int32_t, std::string> stringTable(void) {
    std::ifstream in(std::string(QOB_SOURCE_DIR) + "/resources/win/qob.rc", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::map<int32_t, std::string> out;
    std::string text = ss.str();
    size_t at = text.find("STRINGTABLE");
    // The search starts at the block just found, so an END that closes an earlier block cannot cut
    // it short. Only the first STRINGTABLE block is read. A text without that word leaves the
    // start at npos, and substr then throws std::out_of_range instead of returning an empty map.
    size_t end = text.find("\nEND", at);
    std::istringstream lines(text.substr(at, end - at));
    for (std::string line; std::getline(lines, line);) {
        size_t comma = line.find(','), q = line.find('"');
        // An entry has its number, a comma and then the quoted text. This skips the STRINGTABLE
        // and BEGIN lines and blank ones. Commas inside the text do no harm, because the first
        // comma on the line is the one after the number.
        if (comma == std::string::npos || q == std::string::npos || q < comma) continue;
        std::string s;
        for (size_t i = q + 1; i < line.size(); i++) {
            // A doubled quote adds one quote and steps over both: i++ here moves to the second and
            // the loop's own i++ passes it, so "a ""b"" c" is read as a "b" c. A single quote ends
            // the text, which also drops a carriage return left at the line's end by the binary
            // read.
            if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') s += line[i++];
            else if (line[i] == '"') break;
            else s += line[i];
        }
        // stoi accepts blanks before the number and throws if there is no number. If a number
        // appears twice, the later entry replaces the earlier one.
        out[std::stoi(line.substr(0, comma))] = s;
    }
    return out;
}

// The MENU resource's item text as UTF-8 (the resource holds Mac Roman;
// the one non-ASCII character in these menus is the ellipsis, 0xC9).
std::string itemText(MenuHandle m, int16_t item) {
    Str255 t;
    GetItem(m, item, t);
    std::string s;
    // The Pascal string keeps its length in t[0], so the characters run from 1 to t[0] inclusive.
    // The one-byte ellipsis becomes its UTF-8 form to equal the literals in kTables; other bytes
    // are copied unchanged.
    for (int i = 1; i <= t[0]; i++) s += t[i] == 0xC9 ? std::string("…") : std::string(1, (char)t[i]);
    return s;
}

// The check runs both ways. Each row is first matched against the menu and the string table, and
// its number is noted in claimed; afterwards each string in the help range must have been claimed.
// The second pass finds help lines left behind when an item is removed or moved.
TEST(MenuHelp, EveryItemsHelpLineFollowsItsPosition) {
    TDInstall();
    // The name is a Pascal string: \x07 is the length of "QOB.RSR". The hex escape ends there only
    // because Q is not a hex digit.
    int16_t ref = OpenResFile((const unsigned char *)"\x07QOB.RSR");
    ASSERT_GT(ref, 0);
    std::map<int32_t, std::string> strings = stringTable();
    ASSERT_FALSE(strings.empty());
    std::map<int32_t, bool> claimed;
    for (const HelpTable &t : kTables) {
        MenuHandle m = GetMenu(t.menuId);
        // A missing menu or a wrong item count stops the test, since the row checks below would
        // have no menu or would compare shifted positions. The row checks themselves use EXPECT,
        // so one run reports all the mismatches.
        ASSERT_NE(m, nullptr) << "MENU " << t.menuId;
        if (!t.firstOnly) {
            ASSERT_EQ(CountMItems(m), (int16_t)t.rows.size()) << "MENU " << t.menuId;
        }
        for (size_t p = 0; p < t.rows.size(); p++) {
            const Row &r = t.rows[p];
            int32_t n = t.base + (int32_t)p;
            EXPECT_EQ(itemText(m, (int16_t)(p + 1)), r.item) << "MENU " << t.menuId << " item " << p + 1;
            if (!r.help[0]) {
                // count is used because it tells a missing entry from an empty one, and because
                // operator[] would add the number to the map.
                EXPECT_EQ(strings.count(n), 0u) << n << " stands at " << r.item;
            } else {
                // A missing number is created here as an empty string, which differs from the
                // expected text and so fails.
                EXPECT_EQ(strings[n], r.help) << "string " << n << " for " << r.item;
            }
            // Separator numbers are claimed too, so a stray string at one is reported once, by the
            // count check, and not again at the end.
            claimed[n] = true;
        }
    }
    for (const auto &e : kExtra) {
        EXPECT_EQ(strings[e.first], e.second) << e.first;
        claimed[e.first] = true;
    }
    // Help menu lines: the host's class menu, not a MENU resource.
    for (int32_t n : {5900, 5901, 5902, 5904}) claimed[n] = true;
    // Of the four numbers claimed above, only 5900 and 5904 have their wording checked; 5901 and
    // 5902 may hold any text.
    EXPECT_EQ(strings[5900], "Display a table of contents for the help system.");
    EXPECT_EQ(strings[5904], "Display version information for QOB.");
    for (const auto &s : strings) {
        // Both ends are included, and 5960 is the help line of "Dot". Strings outside this range
        // serve other purposes here and are not checked.
        if (s.first < 5000 || s.first > 5960) continue;
        // A number that was never claimed is looked up as false, so the test fails and names it.
        EXPECT_TRUE(claimed[s.first]) << s.first << " belongs to no item";
    }
    CloseResFile(ref);
}

}  // namespace
