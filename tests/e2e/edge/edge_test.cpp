// Every platform on tables that give it nothing sound to work with: no
// rows, one row, every value missing, constant columns, collinear columns,
// one level, values near 1e300 and near 1e-300, and bad counts (negative,
// above the sample size, negative weights and frequencies, odd censor
// codes). Whatever the report shows, and whatever it says in alerts, may
// not be a figure that cannot be right: the report's copied text is read
// for NaN and infinity, negative spreads and sums of squares, probabilities
// outside 0..1 and counts that are no counts, and every alert is taken
// down and may not be an internal error. Each platform is one test, so
// that ctest runs them side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/bivariate/oneway/oneway.h"
#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "analyses/univariate/cluster/clust.h"
#include "analyses/univariate/services.h"
#include "fit/core/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "kit/memory.h"
#include "kit/scrap.h"
#include "kit/testdriver.h"
#include "quality/control/shw.h"
#include "quality/services.h"
#include "shell/appmain.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "tests/e2e/runner/runner.h"

namespace {

// ---- the tables ---------------------------------------------------------------------

enum Kind { noRows, oneRow, allMissing, constant, collinear, oneLevel, huge, tiny, badCounts, kindCount };
const char *kindName[] = {"no rows", "one row",  "all missing", "constant", "collinear",
                          "one level", "near 1e300", "near 1e-300", "bad counts"};

const int kRows = 12;
const double yBase[kRows] = {3.1, 4.7, 2.2, 5.9, 4.1, 6.3, 3.8, 5.2, 4.4, 7.1, 2.9, 5.6};
const double zBase[kRows] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5};
const double tBase[kRows] = {5, 8, 3, 12, 7, 9, 4, 15, 6, 10, 11, 2};
const double cBase[kRows] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1};
const double dBase[kRows] = {1, 3, 0, 2, 4, 1, 2, 0, 3, 1, 2, 1};
const double dBad[kRows] = {4, -2, 6, 0, 15, 1, -1, 2, 3, 1, 12, 1};
const double nBad[kRows] = {10, 10, 0, -5, 10, 10, 10, 10, 10, 10, 10, 10};
const double wBad[kRows] = {-1, 1, 0, 2, 1, -3, 1, 1, 1, 1, 1, 1};
const double fBad[kRows] = {-3, 1, 2, 0, 1, 1, -1, 1, 2, 1, 1, 1};
const double cBad[kRows] = {2, 1, 0, -1, 1, 0, 7, 1, 0, 0, 0, 1};
const char *gBase[3] = {"a", "b", "c"};
const char *hBase[2] = {"p", "q"};

SmdTable *gTable = nullptr;

void pname(const std::string &s, unsigned char *out) {
    out[0] = (unsigned char)(s.size() > 255 ? 255 : s.size());
    std::memcpy(out + 1, s.data(), out[0]);
}

SmdVar *column(const char *name, bool text) {
    Str255 s;
    pname(name, s);
    SmdVar *v = smdVarNew(gTable, s, text ? 16 : 8, text ? smdCharacter : smdNumeric, text ? 2 : 0, 0);
    smdAddVar(gTable, v, -1);
    return v;
}

SmdVar *var(const char *name) {
    Str255 s;
    pname(name, s);
    return smdFindVar(gTable, s);
}

// y, x, z (continuous), g and h (nominal), n and d (sample sizes and
// counts), t and c (times and censor codes), w and f (weight, frequency).
void makeTable(Kind k) {
    int rows = k == noRows ? 0 : k == oneRow ? 1 : kRows;
    gTable = smdNew(0, rows > 0 ? rows : 1);
    smdSetRowCount(gTable, rows);
    const char *numeric[] = {"y", "x", "z", "n", "d", "t", "c", "w", "f"};
    SmdVar *nv[9];
    for (int j = 0; j < 9; j++) nv[j] = column(numeric[j], false);
    SmdVar *g = column("g", true), *h = column("h", true);
    double scale = k == huge ? 1e300 : k == tiny ? 1e-300 : 1;
    for (int i = 0; i < rows; i++) {
        double x = i + 1, v[9] = {yBase[i] * scale, x * scale, zBase[i] * scale, 10, dBase[i], tBase[i] * scale,
                                  cBase[i], 1, 1};
        if (k == constant) v[0] = 5, v[1] = 3, v[2] = 3, v[4] = 2, v[5] = 4;
        if (k == collinear) v[2] = 2 * x, v[0] = 3 * x + 1;
        if (k == badCounts) v[3] = nBad[i], v[4] = dBad[i], v[6] = cBad[i], v[7] = wBad[i], v[8] = fBad[i];
        for (int j = 0; j < 9; j++) {
            double d = k == allMissing ? numMissingValue() : v[j];
            smdVarSetValue(gTable, nv[j], i, &d);
        }
        Str255 s;
        pname(k == allMissing ? "" : k == oneLevel ? "a" : gBase[i % 3], s);
        smdVarSetCellFromText(gTable, g, s, i);
        pname(k == allMissing ? "" : k == oneLevel ? "p" : hBase[(i / 3) % 2], s);
        smdVarSetCellFromText(gTable, h, s, i);
    }
}

// ---- what a run showed ----------------------------------------------------------------

std::vector<std::string> gAlerts;
int32_t gAnswers = 0;

std::string alertText() {
    std::string s;
    for (int i = 0; i < 4; i++) s += std::string((const char *)alertLast()->text[i] + 1, alertLast()->text[i][0]);
    return s;
}

// Every alert and dialog is answered with its first item and its text kept;
// a run that keeps asking is cut off (the driver then fails the run).
void answerAll(const char *kind) {
    if (++gAnswers > 400) return;
    std::string k = kind;
    if (k == "alert") gAlerts.push_back(alertText());
    if (k == "file") TDAnswerFile(nullptr);
    else TDAnswer(kind, 1);
}

// The report's text as Edit > Copy gives it, once the program has turned
// its loop as it does before a person can copy (the windows drawn).
std::string reportText(DocRecord *d) {
    for (int turn = 0; turn < 8; turn++) appEventLoopTurn();
    docCopyText(&d->window->header, 't');
    Handle h = NewHandle(0);
    int32_t offset = 0, n = h ? GetScrap(h, kitFourCC("TEXT"), &offset) : 0;
    std::string text = h && n > 0 ? std::string(*h, (size_t)n) : std::string();
    if (h) DisposeHandle(h);
    return text;
}

std::vector<std::string> split(const std::string &s, char c) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : s) {
        if (ch == c) out.push_back(cur), cur.clear();
        else cur += ch;
    }
    out.push_back(cur);
    return out;
}

bool number(const std::string &field, double *v) {
    size_t a = field.find_first_not_of(' '), b = field.find_last_not_of(' ');
    if (a == std::string::npos) return false;
    std::string s = field.substr(a, b - a + 1);
    char *end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end && *end == 0 && end != s.c_str();
}

enum Rule { none, probability, nonNegative, count };

// What a header or row label says of the numbers under or beside it.
Rule ruleOf(const std::string &label) {
    if (label.rfind("Prob", 0) == 0) return probability;
    if (label.find("Comp") != std::string::npos) return none;  // variance components may fall below 0
    for (const char *s : {"Std Dev", "Std Err", "Variance", "Root Mean Square Error", "RMSE", "Sum of Squares",
                          "Mean Square"})
        if (label.find(s) != std::string::npos) return nonNegative;
    if (label == "N" || label == "Count" || label == "N Missing") return count;
    return none;
}

std::string breaks(Rule r, double v) {
    switch (r) {
        case probability: return v >= 0 && v <= 1 ? "" : "a probability outside 0..1";
        case nonNegative: return v >= 0 ? "" : "a negative spread or sum of squares";
        case count: return v >= 0 && v == std::floor(v) ? "" : "a count that is no count";
        default: return "";
    }
}

// The faults the report's text shows, one line each. `scaled`: the table is
// the ordinary one in other units, whose columns are neither constant nor
// collinear, so no parameter may come out aliased or zeroed.
std::vector<std::string> faultsOf(const std::string &text, bool scaled) {
    std::vector<std::string> faults;
    static const std::regex bad("(^|[^A-Za-z])-?(nan|inf|infinity)([^A-Za-z]|$)", std::regex::icase);
    static const std::regex aliased("\t(LostDFs|Zeroed|Biased)(\t|$)");
    std::string flat = text;
    for (char &c : flat)
        if (c == '\r') c = '\n';
    std::vector<std::string> lines = split(flat, '\n');
    std::vector<Rule> columnRules;
    for (const std::string &line : lines) {
        if (std::regex_search(line, bad)) faults.push_back("NaN or infinity: " + line);
        if (scaled && std::regex_search(line, aliased)) faults.push_back("aliased in other units: " + line);
        if (line.empty()) {
            columnRules.clear();
            continue;
        }
        std::vector<std::string> f = split(line, '\t');
        Rule rowRule = ruleOf(f[0]);
        std::vector<Rule> next = columnRules;
        if (next.size() < f.size()) next.resize(f.size(), none);
        for (size_t i = 0; i < f.size(); i++) {
            double v;
            if (number(f[i], &v)) {
                Rule r = i > 0 && rowRule != none ? rowRule : i < columnRules.size() ? columnRules[i] : none;
                std::string why = breaks(r, v);
                if (!why.empty()) faults.push_back(why + ": " + line);
            } else if (ruleOf(f[i]) != none) {
                next[i] = ruleOf(f[i]);
            } else if (!f[i].empty() && f[i] != "." && i > 0) {
                next[i] = none;  // a new header over this column
            }
        }
        columnRules = next;
    }
    return faults;
}

// Closes every report; the table stays with the program.
void closeReports() {
    while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
}

struct Edge : ::testing::Test {
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        scenarioStart(std::string(QOB_TEST_DATA) + "/edge.scn");
        TDSetModalHook(answerAll);
        TDSetStrictAnswers(false);
    }
    // Runs one launch on every table: the launch returns the report it
    // made (or none), and extra(report) may add its own checks.
    void onEveryTable(const char *what, const std::function<DocRecord *()> &launch,
                      const std::function<void(DocRecord *, std::vector<std::string> &)> &extra = nullptr) {
        for (int k = 0; k < kindCount; k++) {
            SCOPED_TRACE(std::string(what) + " on " + kindName[k]);
            closeReports();
            makeTable(Kind(k));
            gAlerts.clear();
            gAnswers = 0;
            DocRecord *d = launch();
            std::vector<std::string> faults;
            std::string text = d ? reportText(d) : std::string();
            if (d) faults = faultsOf(text, Kind(k) == huge || Kind(k) == tiny);
            // QOB_EDGE_SHOW=1 prints every report and alert, to read them.
            if (getenv("QOB_EDGE_SHOW")) {
                std::printf("== %s on %s: %s\n%s\nalerts:", what, kindName[k], d ? "report" : "none", text.c_str());
                for (auto &a : gAlerts) std::printf(" [%s]", a.c_str());
                std::printf("\n");
            }
            if (d && extra) extra(d, faults);
            for (const std::string &a : gAlerts)
                if (a.find("report bug") != std::string::npos) faults.push_back("internal error: " + a);
            for (const std::string &f : faults) ADD_FAILURE() << f;
            closeReports();
            TDReset();
        }
    }
};

SmdRoles rolesOf(std::vector<SmdVar *> &ys, std::vector<SmdVar *> &xs) {
    SmdRoles r{};
    r.yCount = (int32_t)ys.size(), r.yList = ys.empty() ? nullptr : ys.data();
    r.xCount = (int32_t)xs.size(), r.xList = xs.empty() ? nullptr : xs.data();
    return r;
}

// The report an entry made, if it made one.
DocRecord *made(int32_t before) { return docCount() > before ? (DocRecord *)docLast() : nullptr; }

// ---- the platforms ---------------------------------------------------------------------

TEST_F(Edge, Distribution) {
    for (const char *col : {"y", "g"})
        onEveryTable(col, [&] {
            std::vector<SmdVar *> ys = {var(col)}, xs;
            SmdRoles r = rolesOf(ys, xs);
            int32_t before = docCount(), out = 0;
            distStart(gTable, &r, &out);
            return made(before);
        });
    onEveryTable("weighted y", [&] {
        std::vector<SmdVar *> ys = {var("y")}, xs;
        SmdRoles r = rolesOf(ys, xs);
        r.weight = var("w"), r.freq = var("f");
        int32_t before = docCount(), out = 0;
        distStart(gTable, &r, &out);
        return made(before);
    });
}

// Fit Y by X: bivariate with a line, spline and ellipse; one-way with its
// tests; contingency; logistic.
TEST_F(Edge, FitYByX) {
    struct {
        const char *y, *x;
        std::vector<std::pair<int16_t, int16_t>> fits;  // item, menu
    } pairs[] = {{"y", "x", {{3, 26873}, {6, 57}, {2, 56}}}, {"y", "g", {}}, {"g", "h", {}}, {"g", "x", {}}};
    for (auto &p : pairs)
        onEveryTable((std::string(p.y) + " by " + p.x).c_str(), [&] {
            std::vector<SmdVar *> ys = {var(p.y)}, xs = {var(p.x)};
            SmdRoles r = rolesOf(ys, xs);
            int32_t before = docCount(), out = 0;
            ybxStart(gTable, &r, &out);
            DocRecord *d = made(before);
            YbyXReport *rep = reinterpret_cast<YbyXReport *>(d);
            if (rep && rep->pairs && rep->pairs[0])
                for (auto &f : p.fits) ybxFitMenu(rep, (PairII *)rep->pairs[0], f.first, f.second, 0, nullptr);
            // One-way: the tests and tables of the Analysis menu that ask nothing.
            if (rep && rep->pairs && rep->pairs[0] && std::string(p.x) == "g")
                for (int16_t item : {1, 2, 3, 4, 5, 8, 9, 10, 11})
                    onewayAnalysisPopup(rep, (PairIN *)rep->pairs[0], item, onewayAnalysisMenuId, 1, nullptr);
            return d;
        });
}

TEST_F(Edge, Multivariate) {
    onEveryTable("y x z", [&] {
        std::vector<SmdVar *> ys = {var("y"), var("x"), var("z")}, xs;
        SmdRoles r = rolesOf(ys, xs);
        int32_t before = docCount(), out = 0;
        corrStart(gTable, &r, &out);
        return made(before);
    });
}

TEST_F(Edge, Clustering) {
    for (int standardise : {1, 0})
        onEveryTable(standardise ? "hierarchical" : "hierarchical unscaled", [&] {
            std::vector<SmdVar *> ys = {var("y"), var("x")}, xs;
            SmdRoles r = rolesOf(ys, xs);
            uint8_t options[5] = {(uint8_t)clusAverage, (uint8_t)standardise, 1, 0, 0};
            int32_t before = docCount(), out = 0;
            clusHierStart(gTable, &r, &out, options);
            return made(before);
        });
    onEveryTable(
        "k-means",
        [&] {
            std::vector<SmdVar *> ys = {var("y"), var("x")}, xs;
            SmdRoles r = rolesOf(ys, xs);
            uint8_t options[5] = {3, 1, 2, 3, 0};
            int32_t before = docCount(), out = 0;
            clusKMeansStart(gTable, &r, &out, options);
            DocRecord *d = made(before);
            if (d) clusKMeansButton(d->serial, 1);
            return d;
        },
        [&](DocRecord *d, std::vector<std::string> &faults) {
            // Every usable row belongs to a cluster.
            KMeansReport *k = reinterpret_cast<KMeansReport *>(d);
            int32_t members = 0;
            for (int32_t c = 0; c < k->k; c++) members += k->cNumber[c];
            if (k->iterations > 0 && members != k->usable)
                faults.push_back("clusters hold " + std::to_string(members) + " of " + std::to_string(k->usable) +
                                 " rows");
        });
}

TEST_F(Edge, Survival) {
    onEveryTable("t censored by c, grouped by g", [&] {
        std::vector<SmdVar *> ys, xs = {var("t")};
        SmdRoles r = rolesOf(ys, xs);
        r.weight = var("c"), r.label = var("g");
        int32_t before = docCount(), out = 0;
        survStart(gTable, &r, &out);
        return made(before);
    });
}

// Fit Model under each personality that a table of numbers can take.
TEST_F(Edge, FitModel) {
    struct {
        const char *name;
        int32_t personality;
        std::vector<const char *> ys;
        std::vector<std::vector<const char *>> terms;
        bool weighted = false;
    } models[] = {
        {"least squares", fitPersStdLs, {"y"}, {{"x"}, {"z"}, {"g"}}},
        {"weighted least squares", fitPersStdLs, {"y"}, {{"x"}, {"g"}}, true},
        {"least squares, crossed", fitPersStdLs, {"y"}, {{"x"}, {"z"}, {"x", "z"}}},
        {"stepwise", fitPersStepwise, {"y"}, {{"x"}, {"z"}, {"g"}}},
        {"screening", fitPersScreening, {"y"}, {{"x"}, {"z"}, {"x", "z"}}},
        {"nominal logistic", fitPersNominal, {"g"}, {{"x"}, {"z"}}},
        {"manova", fitPersManova, {"y", "z"}, {{"g"}}},
    };
    for (auto &m : models)
        onEveryTable(m.name, [&] {
            std::vector<SmdVar *> ys;
            for (const char *y : m.ys) ys.push_back(var(y));
            std::vector<MdlTerm> terms(m.terms.size());
            for (size_t k = 0; k < m.terms.size(); k++) {
                terms[k] = MdlTerm{};
                for (const char *c : m.terms[k]) terms[k].columns[terms[k].columnCount++] = var(c);
                terms[k].crossCount = terms[k].columnCount;
            }
            MdlModel model{};
            model.table = gTable;
            model.personality = m.personality;
            model.terms = terms.data();
            model.termCount = model.termCapacity = (int32_t)terms.size();
            model.ys = ys.data();
            model.yCount = model.yCapacity = (int32_t)ys.size();
            if (m.weighted) model.weight = var("w"), model.freq = var("f");
            FitReport *report = nullptr;
            int32_t before = docCount();
            fitInitialize(&model, gTable, nullptr, &report);
            return made(before);
        });
}

// The control chart of each kind (index of the launch dialog's list), with
// the fixed subgroup size or the sample-size column n.
TEST_F(Edge, ControlCharts) {
    struct {
        const char *name, *process;
        int16_t index;
        bool sizes;
    } charts[] = {{"XBar", "y", 0, false}, {"IR", "y", 1, false}, {"p", "d", 2, true},
                  {"np", "d", 3, true},    {"c", "d", 4, false},  {"u", "d", 5, true}};
    // The charts draw what their text does not show: the limits and sigma
    // of every chart are numbers or missing, never infinite, and sigma is
    // never below 0.
    auto limits = [](DocRecord *d, std::vector<std::string> &faults) {
        ShwRecord *r = shwOf(d);
        for (int32_t b = 0; r && r->blocks && b < r->processCount; b++)
            for (const ShwChart &c : r->blocks[b].charts) {
                if (!numIsMissing(c.sigma) && c.sigma < 0) faults.push_back("negative sigma");
                for (int32_t i = 0; c.limits && i < 3; i++)
                    if (std::isinf(c.limits[i])) faults.push_back("an infinite limit");
            }
    };
    for (auto &c : charts)
        onEveryTable(c.name, [&] {
            ShwPref p;
            shwPrefDefaults(&p);
            p.chartIndex = c.index;
            p.flags = c.sizes ? 0 : 0x0002;
            ShwDlg *dlg = nullptr;
            SmdVar *sample = c.sizes ? var("n") : nullptr;
            if (shwDlgFromPref(&p, sample, nullptr, nullptr, &dlg)) return (DocRecord *)nullptr;
            std::vector<SmdVar *> ys = {var(c.process)}, xs;
            SmdRoles r = rolesOf(ys, xs);
            r.freq = sample;
            int32_t before = docCount(), out = 0;
            shwStart(gTable, &r, dlg, &out);
            MEMFree(&dlg);
            return made(before);
        }, limits);
}

TEST_F(Edge, ParetoAndVariability) {
    onEveryTable("Pareto of g weighted by d", [&] {
        std::vector<SmdVar *> ys = {var("g")}, xs;
        SmdRoles r = rolesOf(ys, xs);
        r.weight = var("d"), r.freq = var("f");
        int32_t before = docCount(), out = 0;
        paretoStart(gTable, &r, &out);
        return made(before);
    });
    onEveryTable("variability of y by g and h", [&] {
        std::vector<SmdVar *> ys = {var("y")}, xs;
        SmdRoles r = rolesOf(ys, xs);
        r.label = var("g"), r.freq = var("h");
        int32_t before = docCount();
        void *out = nullptr;
        variStart(gTable, &r, 2, 0, 0, &out);
        return made(before);
    });
}

}  // namespace
