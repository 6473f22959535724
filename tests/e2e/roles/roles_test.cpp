// Every column an open report uses, in whichever role it was given (Y, X,
// Freq, Weight, Label, censor, sample, group, part, operator ...), is
// refused by Cols > Delete Columns with the alert that it is in use, as
// long as the report is open, and is free again once it is closed. Then a
// row deleted under the report, which has it read its columns again, must
// not find one gone. One test a platform, over a table of its launches and
// the columns each launch gives a role.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "analyses/bivariate/services.h"
#include "analyses/univariate/services.h"
#include "fit/core/services.h"
#include "display/color.h"
#include "foundation/alerts.h"
#include "graphs/contour/conteng.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "graphs/services.h"
#include "kit/testdriver.h"
#include "quality/control/shw.h"
#include "quality/services.h"
#include "shell/appmain.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "tests/e2e/runner/runner.h"

namespace {

// Holds the table of the running test. SetUp fills it through makeTable and TearDown sets it back
// to null, so a column pointer taken in one test means nothing in the next; look columns up again
// with var().
SmdTable *gTable = nullptr;
// Returned by smdAddListeners in makeTable and given back in TearDown, once the reports are
// closed.
SmdListenerBundle *gOwn = nullptr;  // the test's hold on the table
std::vector<std::string> gAlerts;

int32_t keepProc(intptr_t, intptr_t, int32_t, void *) { return 1; }

// Builds a Pascal string: a length byte, then the characters, with no terminating zero. "w"
// becomes the bytes 1 and 'w'. The length has one byte, so s may hold at most 255 characters.
void pname(const std::string &s, unsigned char *out) {
    out[0] = (unsigned char)s.size();
    std::memcpy(out + 1, s.data(), out[0]);
}

// Searches the current table by name on each call, so the result always belongs to the table that
// makeTable last built. check tests the result for null before asking about deletion.
SmdVar *var(const char *name) {
    Str255 s;
    pname(name, s);
    return smdFindVar(gTable, s);
}

// y, x, z continuous; n sample sizes, d counts; t times, c censor codes;
// w weights, f frequencies; g and h nominal; k a third factor.
void makeTable() {
    // The nominal columns repeat with a period of 12 rows (3 levels of g, 2 of h, 2 of k), so 24
    // rows hold each combination twice. With one row deleted, every combination still has a row.
    const int rows = 24;
    gTable = smdNew(0, rows);
    smdSetRowCount(gTable, rows);
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keepProc, 10};
    gOwn = smdAddListeners(gTable, &spec, 1);
    const char *numeric[] = {"y", "x", "z", "n", "d", "t", "c", "w", "f"};
    for (const char *name : numeric) {
        Str255 s;
        pname(name, s);
        smdAddVar(gTable, smdVarNew(gTable, s, 8, smdNumeric, 0, 0), -1);
    }
    for (const char *name : {"g", "h", "k"}) {
        Str255 s;
        pname(name, s);
        smdAddVar(gTable, smdVarNew(gTable, s, 16, smdCharacter, 2, 0), -1);
    }
    for (int i = 0; i < rows; i++) {
        // The order must match the names in numeric above. % binds before +, so t is 5 plus a
        // remainder of 0 to 16, and d stays within 0 to 4, below the sample size of 10. For i = 1,
        // y is 3 + 7 * 0.5 = 6.5. c is 1 in every third row, 8 of the 24.
        double v[9] = {3 + (i * 7 % 11) * 0.5, double(i + 1), double(i * 5 % 13), 10, double(i * 3 % 5),
                       double(5 + i * 7 % 17), double(i % 3 == 0), double(1 + i % 2), double(1 + i % 3)};
        // Finding a column by its index works because the nine numeric columns were added first,
        // in the order of v. A column added ahead of them would shift every value.
        for (int j = 0; j < 9; j++) smdVarSetValue(gTable, smdGetVar(gTable, j), i, &v[j]);
        const char *g[3] = {"a", "b", "c"}, *h[2] = {"p", "q"}, *k[2] = {"u", "v"};
        Str255 s;
        pname(g[i % 3], s);
        smdVarSetCellFromText(gTable, var("g"), s, i);
        // h changes every 3 rows and k every 6, while g changes every row; that is what crosses
        // the three factors. Row 7, for example, gets g = "b", h = "p" and k = "v".
        pname(h[(i / 3) % 2], s);
        smdVarSetCellFromText(gTable, var("h"), s, i);
        pname(k[(i / 6) % 2], s);
        smdVarSetCellFromText(gTable, var("k"), s, i);
    }
}

// An alert's message comes in four Pascal strings. Each is read by its length byte, and an empty
// one adds nothing.
std::string alertText() {
    std::string s;
    for (int i = 0; i < 4; i++) s += std::string((const char *)alertLast()->text[i] + 1, alertLast()->text[i][0]);
    return s;
}

// Installed as the modal hook, so alerts raised inside a launch or a deletion request are answered
// with item 1 and do not wait for a person. The text is saved before the answer is given, and
// check reads it from gAlerts.
void answerAll(const char *kind) {
    if (std::strcmp(kind, "alert") == 0) gAlerts.push_back(alertText());
    if (std::strcmp(kind, "file") == 0) TDAnswerFile(nullptr);
    else TDAnswer(kind, 1);
}

// Closes the last document until none is left, so the loop ends only if each docClose really
// lowers docCount.
void closeReports() {
    while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
}

struct Launch {
    const char *what;
    // check uses this list twice: each column must be refused while the report is open and
    // released after it closes. A name the launch gives no role would fail the first half.
    std::vector<const char *> used;  // every column the launch gives a role
    // Gets a zeroed SmdRoles and must leave a new report open without raising an alert, or check
    // stops there.
    std::function<void(SmdRoles &)> start;
};

struct Roles : ::testing::Test {
    static void SetUpTestSuite() {
        // The scenario may be started only once in a process, while gtest calls this again when
        // the tests are repeated.
        static bool started = false;
        if (started) return;
        started = true;
        scenarioStart(std::string(QOB_TEST_DATA) + "/roles.scn");
        TDSetModalHook(answerAll);
        TDSetStrictAnswers(false);
    }
    void SetUp() override {
        closeReports();
        makeTable();
    }
    void TearDown() override {
        // Also cleans up after a failed ASSERT in check, which returns at once and leaves its
        // report open. Reports go first, then the test's own listener, then the pointer.
        closeReports();
        smdRemoveListeners(gTable, gOwn);
        gTable = nullptr;
    }

    // Launches, then asks for each used column's deletion as Delete Columns
    // does: refused with the in-use alert naming it; a row deleted and the
    // report drawn; after the report closes the column may go.
    void check(const std::vector<Launch> &launches) {
        for (const Launch &l : launches) {
            SCOPED_TRACE(l.what);
            closeReports();
            gAlerts.clear();
            SmdRoles r{};
            int32_t before = docCount();
            l.start(r);
            ASSERT_GT(docCount(), before) << "no report";
            // The message is evaluated only when the assertion fails, and then gAlerts has a first
            // element.
            ASSERT_TRUE(gAlerts.empty()) << gAlerts[0];
            for (const char *name : l.used) {
                SCOPED_TRACE(name);
                SmdVar *v = var(name);
                ASSERT_NE(v, nullptr);
                // Cleared for each column, so that the one alert expected below belongs to this
                // request and not to the column before.
                gAlerts.clear();
                EXPECT_EQ(smdVarMayDelete(v), 0) << "deletion agreed";
                EXPECT_EQ(gAlerts.size(), 1u) << "no in-use alert";
                // Without exactly one alert there may be no gAlerts[0] to read, so the text checks
                // are skipped and the loop goes on to the next column.
                if (gAlerts.size() != 1) continue;
                EXPECT_NE(gAlerts[0].find("in use"), std::string::npos) << gAlerts[0];
                // The bytes D2 and D3 are the curly double quotes of Mac Roman. Matching the name
                // inside them matters because the names are single letters: a bare "n" would
                // already be found in "in use".
                EXPECT_NE(gAlerts[0].find(std::string("\xD2") + name + "\xD3"), std::string::npos) << gAlerts[0];
            }
            gAlerts.clear();
            // Selects one row, so the cut below covers just that row.
            rowStateSetOne(gTable, 1, rsSelected);
            SmdRowRanges *cut = smdCutSelectedRows(gTable);
            ASSERT_NE(cut, nullptr);
            EXPECT_EQ(smdDeleteOrRestoreRows(gTable, cut, -1), 1);
            // The loop is turned while the row is still gone, so the report can react to the
            // shorter table and draw itself. Restoring the row first would leave nothing to test.
            for (int turn = 0; turn < 8; turn++) appEventLoopTurn();
            for (const std::string &a : gAlerts) EXPECT_EQ(a.find("report bug"), std::string::npos) << a;
            // Puts the row back so that the next launch in the list starts from the same 24 rows.
            // The ranges are needed for this and are freed only afterwards.
            EXPECT_EQ(smdDeleteOrRestoreRows(gTable, cut, 1), 1);
            smdRowRangesFree(cut);
            closeReports();
            gAlerts.clear();
            // This only asks for permission and removes nothing, as later launches use the same
            // columns again.
            for (const char *name : l.used) EXPECT_NE(smdVarMayDelete(var(name)), 0) << name << " still held";
        }
    }
};

// Must be called after makeTable, so the launches call it in their own bodies. An unknown name
// gives whatever smdFindVar returns for it.
std::vector<SmdVar *> cols(std::initializer_list<const char *> names) {
    std::vector<SmdVar *> v;
    for (const char *n : names) v.push_back(var(n));
    return v;
}

// Roles of a launch: Ys, Xs and the three table roles, by name.
struct Given {
    std::vector<SmdVar *> ys, xs;
    // Stores pointers into ys and xs, not copies. This Given must therefore outlive r, and its
    // vectors must not change while r is in use. An empty list becomes count 0 with a null
    // pointer.
    void into(SmdRoles &r, const char *weight, const char *freq, const char *label) {
        r.yCount = (int32_t)ys.size(), r.yList = ys.empty() ? nullptr : ys.data();
        r.xCount = (int32_t)xs.size(), r.xList = xs.empty() ? nullptr : xs.data();
        r.weight = weight ? var(weight) : nullptr;
        r.freq = freq ? var(freq) : nullptr;
        r.label = label ? var(label) : nullptr;
    }
};

TEST_F(Roles, Distribution) {
    check({{"continuous y, weight w, freq f, label k", {"y", "w", "f", "k"},
            [](SmdRoles &r) {
                // Static because r belongs to check and still points into g after this function
                // returns. It is assigned on the next line rather than initialised, since an
                // initialiser would run only once and keep the first columns. The other launches
                // follow the same pattern.
                static Given g;
                g = {cols({"y"}), {}};
                g.into(r, nullptr, nullptr, nullptr);
                // Here the weight, frequency and label are set as roles on the columns themselves
                // and r leaves them null, so the report must hold columns it was not handed
                // directly.
                smdVarSetRole(gTable, var("w"), smdRoleWeight);
                smdVarSetRole(gTable, var("f"), smdRoleFreq);
                smdVarSetRole(gTable, var("k"), smdRoleLabel);
                int32_t out = 0;
                distStart(gTable, &r, &out);
            }},
           {"nominal g, freq f, label h", {"g", "f", "h"}, [](SmdRoles &r) {
                static Given g;
                g = {cols({"g"}), {}};
                // The label goes through r this time and the frequency through the column's role,
                // so both routes are covered.
                g.into(r, nullptr, nullptr, "h");
                smdVarSetRole(gTable, var("f"), smdRoleFreq);
                int32_t out = 0;
                distStart(gTable, &r, &out);
            }}});
}

TEST_F(Roles, FitYByX) {
    struct {
        const char *y, *x;
    } pairs[] = {{"y", "x"}, {"y", "g"}, {"g", "h"}, {"g", "x"}};
    std::vector<Launch> launches;
    for (auto &p : pairs)
        launches.push_back({p.y, {p.y, p.x, "w", "f", "k"}, [p](SmdRoles &r) {
                                static Given g;
                                // The same lambda runs for all four pairs and shares one g, so
                                // this assignment is what moves it from y by x to y by g and
                                // onwards.
                                g = {cols({p.y}), cols({p.x})};
                                g.into(r, "w", "f", "k");
                                int32_t out = 0;
                                ybxStart(gTable, &r, &out);
                            }});
    check(launches);
}

TEST_F(Roles, MultivariateAndClustering) {
    check({{"correlations of y x z, weight w, freq f, label g", {"y", "x", "z", "w", "f", "g"},
            [](SmdRoles &r) {
                static Given g;
                g = {cols({"y", "x", "z"}), {}};
                g.into(r, "w", "f", "g");
                int32_t out = 0;
                corrStart(gTable, &r, &out);
            }},
           {"hierarchical clustering of y x, label g", {"y", "x", "g"},
            [](SmdRoles &r) {
                static Given g;
                g = {cols({"y", "x"}), {}};
                g.into(r, nullptr, nullptr, "g");
                // The second byte is the flag that the edge test switches to compare standardised
                // with unscaled clustering; here it is on.
                uint8_t options[5] = {0, 1, 1, 0, 0};
                int32_t out = 0;
                clusHierStart(gTable, &r, &out, options);
            }},
           {"k-means of y x, weight w, freq f, label g", {"y", "x", "w", "f", "g"}, [](SmdRoles &r) {
                static Given g;
                g = {cols({"y", "x"}), {}};
                g.into(r, "w", "f", "g");
                uint8_t options[5] = {3, 1, 2, 3, 0};
                int32_t out = 0;
                // No button is pressed after the launch, so the columns must be held as soon as
                // the report opens, before clustering is asked for.
                clusKMeansStart(gTable, &r, &out, options);
            }}});
}

TEST_F(Roles, Survival) {
    check({{"t censored by c, freq f, grouped by g", {"t", "c", "f", "g"}, [](SmdRoles &r) {
                static Given g;
                // Survival takes its time column as an X and has no Y. The censor codes travel in
                // the weight slot and the grouping column in the label slot.
                g = {{}, cols({"t"})};
                g.into(r, "c", "f", "g");
                int32_t out = 0;
                survStart(gTable, &r, &out);
            }}});
}

TEST_F(Roles, FitModel) {
    check({{"least squares of y on x and g, weight w, freq f", {"y", "x", "g", "w", "f"}, [](SmdRoles &) {
                // The model below points at ys and terms without owning them. They are static so
                // that they outlast the call, and are refilled on each one.
                static std::vector<SmdVar *> ys;
                static MdlTerm terms[2];
                ys = cols({"y"});
                terms[0] = MdlTerm{}, terms[1] = MdlTerm{};
                // One column with a cross count of 1 is a main effect; a crossed term such as x by
                // z would list two columns and count 2.
                terms[0].columns[0] = var("x"), terms[0].columnCount = terms[0].crossCount = 1;
                terms[1].columns[0] = var("g"), terms[1].columnCount = terms[1].crossCount = 1;
                MdlModel model{};
                model.table = gTable;
                model.personality = fitPersStdLs;
                model.terms = terms;
                model.termCount = model.termCapacity = 2;
                model.ys = ys.data();
                model.yCount = model.yCapacity = 1;
                model.weight = var("w"), model.freq = var("f");
                FitReport *report = nullptr;
                fitInitialize(&model, gTable, nullptr, &report);
            }}});
}

TEST_F(Roles, QualityCharts) {
    auto control = [](int16_t index, const char *process, const char *sample) {
        // Captures by copy, as control has returned by the time check runs the launch.
        return [=](SmdRoles &r) {
            static Given g;
            ShwPref p;
            shwPrefDefaults(&p);
            p.chartIndex = index;
            // With a sample column the subgroup sizes come from its rows; without one, the flag
            // selects the fixed size.
            p.flags = sample ? 0 : 0x0002;
            ShwDlg *dlg = nullptr;
            // A failure here leaves only this lambda. check then stops too, because no report was
            // opened.
            ASSERT_EQ(shwDlgFromPref(&p, sample ? var(sample) : nullptr, nullptr, nullptr, &dlg), 0);
            g = {cols({process}), {}};
            // The sample column is given twice, to the dialog record above and here in the
            // frequency slot.
            g.into(r, nullptr, sample, "k");
            int32_t out = 0;
            shwStart(gTable, &r, dlg, &out);
            // The dialog record belongs to the caller and is freed as soon as the launch returns,
            // so the checks on the columns run without it.
            MEMFree(&dlg);
        };
    };
    check({{"XBar of y, label k", {"y", "k"}, control(0, "y", nullptr)},
           {"p of d, sample n, label k", {"d", "n", "k"}, control(2, "d", "n")},
           {"Pareto of g by h, weight d, freq f", {"g", "h", "d", "f"},
            [](SmdRoles &r) {
                static Given g;
                g = {cols({"g"}), cols({"h"})};
                g.into(r, "d", "f", nullptr);
                int32_t out = 0;
                paretoStart(gTable, &r, &out);
            }},
           {"variability of y by g, h and k", {"y", "g", "h", "k"}, [](SmdRoles &r) {
                static Given g;
                g = {cols({"y"}), {}};
                // The slots carry factors here, not weights or frequencies: g in label, h in freq
                // and k in weight.
                g.into(r, "k", "h", "g");
                void *out = nullptr;
                variStart(gTable, &r, 4, 0, 0, &out);  // three crossed factors
            }}});
}

TEST_F(Roles, Graphs) {
    check({{"chart of y by g and x, weight w", {"y", "g", "x", "w"},
            [](SmdRoles &r) {
                static Given g;
                g = {cols({"y"}), cols({"g", "x"})};
                // r does not mention w; the chart has to find it by the role set on the column.
                g.into(r, nullptr, nullptr, nullptr);
                smdVarSetRole(gTable, var("w"), smdRoleWeight);
                int32_t out = 0;
                chartStart(gTable, &r, nullptr, &out);
            }},
           {"overlay of y z by x", {"y", "z", "x"},
            [](SmdRoles &r) {
                static Given g;
                g = {cols({"y", "z"}), cols({"x"})};
                g.into(r, nullptr, nullptr, nullptr);
                uint8_t options[8] = {};
                int32_t out = 0;
                plotStart(gTable, &r, options, &out);
            }},
           {"spinning plot of y x z, weight w, freq f", {"y", "x", "z", "w", "f"},
            [](SmdRoles &r) {
                static Given g;
                g = {cols({"y", "x", "z"}), {}};
                g.into(r, nullptr, nullptr, nullptr);
                smdVarSetRole(gTable, var("w"), smdRoleWeight);
                smdVarSetRole(gTable, var("f"), smdRoleFreq);
                int32_t out = 0;
                spinStart(gTable, &r, &out);
            }},
           {"contour of z over x and y", {"x", "y", "z"},
            [](SmdRoles &r) {
                static Given g;
                g = {cols({"z"}), cols({"x", "y"})};
                g.into(r, nullptr, nullptr, nullptr);
                tempGContParms spec{};
                spec.flags = contSpecAuto | contSpecByHue;
                spec.firstColour = (uint32_t)clrChartToPalette(0);
                // Hue indexes start at 0, so the last one is the count less 1.
                spec.lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
                // Missing marks the levels as not given. A 0 would be a real level, since z runs
                // from 0 to 12.
                spec.lowLevel = spec.highLevel = numMissingValue();
                int32_t out = 0;
                contStart(gTable, &r, &spec, &out);
            }},
           {"ternary of y x z", {"y", "x", "z"}, [](SmdRoles &r) {
                static Given g;
                // The three components are passed as Xs, and the Y list stays empty.
                g = {{}, cols({"y", "x", "z"})};
                g.into(r, nullptr, nullptr, nullptr);
                int32_t out = 0;
                ternStart(gTable, &r, nullptr, &out);
            }}});
}

}  // namespace
