// The nonlinear fit tests' fixture: a table of numeric columns, a model
// column whose formula is written as text ("b1*(1-exp(-b2*x))": columns by
// name, parameters declared with their start values), the platform
// launched on it through its entry, and the engine run state by state.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/tests/dspfixture.h"
#include "fit/personalities/nonlinear/nlin.h"
#include "fit/personalities/services.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

namespace nlintest {
using namespace dsptest;

// Writes a length byte followed by the characters, with no terminator. Names longer than 255 bytes
// are cut there, since one byte holds the length.
inline void pname(const std::string &s, Str255 out) {
    out[0] = (uint8_t)(s.size() > 255 ? 255 : s.size());
    std::memcpy(out + 1, s.data(), out[0]);
}

inline std::string dataPath(const std::string &file) { return std::string(QOB_TEST_DATA) + "/" + file; }

// A recursive-descent reader of formula text into node arrays: + - * /,
// ** or ^, unary minus, exp( ) or exp[ ], log( ), parentheses or brackets,
// numbers, column names and parameter names.
struct FormulaText {
    // A reference, not a copy: the text must outlive the reader.
    const std::string &s;
    size_t i = 0;
    SmdTable *t;
    ExprRecord *rec;
    std::map<std::string, int32_t> parms;
    // Sticky: once set it stays set while the descent unwinds, so the caller checks it once after
    // expr returns instead of after every step.
    bool bad = false;
    void skip() {
        while (i < s.size() && std::isspace((unsigned char)s[i])) i++;
    }
    // Blanks are skipped even when the token does not match. The test is a plain prefix match, so
    // a short token also matches the start of a longer one.
    bool eat(const char *tok) {
        skip();
        size_t n = std::strlen(tok);
        if (s.compare(i, n, tok) == 0) {
            i += n;
            return true;
        }
        return false;
    }
    // The loop folds each new term into the tree built so far, so a-b-c becomes (a-b)-c. It
    // returns at the first token that is neither + nor -, which is how a closing bracket ends a
    // group.
    ExprNodes expr() {
        ExprNodes a = term();
        for (;;) {
            if (eat("+")) a = exprMakeAdd(a, term());
            else if (eat("-")) a = exprMakeSub(a, term());
            else return a;
        }
    }
    ExprNodes term() {
        ExprNodes a = power();
        for (;;) {
            skip();
            if (s.compare(i, 2, "**") == 0) return a;
            if (eat("*")) a = exprMakeMul(a, power());
            else if (eat("/")) a = exprMakeDiv(a, power());
            else return a;
        }
    }
    // The exponent is read by power itself, so 2**3**2 is 2**(3**2). It also passes through unary,
    // so x**-2 needs no parentheses.
    ExprNodes power() {
        ExprNodes a = unary();
        if (eat("**") || eat("^")) return exprMakePow(a, power());
        return a;
    }
    ExprNodes unary() {
        if (eat("-")) return exprMakeNeg(unary());
        return atom();
    }
    // The closing mark must be of the same kind as the opening one: exp[x) sets bad. The
    // parentheses are kept as a node of their own.
    ExprNodes group() {
        bool bracket = eat("[");
        if (!bracket && !eat("(")) {
            bad = true;
            return nullptr;
        }
        ExprNodes a = expr();
        if (!eat(bracket ? "]" : ")")) bad = true;
        return exprMakeParens(a);
    }
    ExprNodes atom() {
        skip();
        if (i >= s.size()) {
            bad = true;
            return nullptr;
        }
        char c = s[i];
        if (c == '(' || c == '[') return group();
        if (std::isdigit((unsigned char)c) || c == '.') {
            size_t used = 0;
            // stod takes the longest numeric prefix, exponent included, and reports its length:
            // "0.5*x" gives 0.5 and advances i by 3. A leading minus has already been taken by
            // unary.
            double v = std::stod(s.substr(i), &used);
            i += used;
            return exprMakeNumber(v);
        }
        size_t j = i;
        while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_')) j++;
        std::string word = s.substr(i, j - i);
        i = j;
        // The exponential is built as e raised to the group. Because exp and log are tested first,
        // a parameter or column of either name cannot be reached from the text.
        if (word == "exp") return exprMakePow(exprMakeE(), group());
        if (word == "log") return exprMakeLn(group());
        // Parameters are looked up before columns, so a parameter hides a column of the same name.
        auto p = parms.find(word);
        if (p != parms.end()) return exprMakeParm((int16_t)p->second);
        Str255 name;
        pname(word, name);
        for (int32_t k = 0; k < smdGetColCount(t); k++)
            if (pstrEqual(smdVarName(smdGetVar(t, k)), name)) return exprMakeColumnRef(smdGetVar(t, k));
        bad = true;
        return nullptr;
    }
};

// Calls go in order: numbers for the data, formula for the model, launch, run, closeReport. The
// columns collect in t until a test sets it to null, which makes the next numbers call start a new
// table.
struct Nlin : DspTest {
    SmdTable *t = nullptr;
    NlinReport *r = nullptr;
    SmdRoles roles{};
    std::vector<SmdVar *> models;
    std::vector<SmdVar *> ys;

    void SetUp() override {
        DspTest::SetUp();
        // Static, so registration happens once per process rather than once per test.
        static bool registered = false;
        if (!registered) {
            ASSERT_EQ(frmRegisterAll(), 0);
            calcInstall();  // formula pictures come from the calculator
            registered = true;
        }
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    // The report is closed while the base fixture is still up.
    void TearDown() override {
        closeReport();
        DspTest::TearDown();
    }
    // Can be called repeatedly or without a report. It leaves t alone, so a test that goes on to
    // another case resets t itself.
    void closeReport() {
        if (r && r->doc.window) docClose(&r->doc.window->header, 0);
        r = nullptr;
    }
    void table(int32_t rows) {
        t = smdNew(0, rows);
        smdSetRowCount(t, rows);
    }
    // The first column fixes the table's row count; later ones should not be longer. NAN in the
    // list is stored as the table's own missing value.
    SmdVar *numbers(const std::string &name, const std::vector<double> &x) {
        if (!t) table(int32_t(x.size()));
        Str255 s;
        pname(name, s);
        SmdVar *v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (size_t i = 0; i < x.size(); i++) {
            double d = std::isnan(x[i]) ? numMissingValue() : x[i];
            smdVarSetValue(t, v, int32_t(i), &d);
        }
        return v;
    }
    double at(SmdVar *v, int32_t row) {
        double x = 0;
        smdVarValue(t, v, row, &x);
        return x;
    }
    // A new column whose formula is the text, with the named parameters
    // at their start values.
    SmdVar *formula(const std::string &name, const std::string &text,
                    const std::vector<std::pair<std::string, double>> &parms) {
        // The empty list adds a column without writing values. The data columns must exist
        // already, or the new table would have zero rows.
        SmdVar *v = numbers(name, {});
        ExprRecord *rec = exprNew(t, v);
        FormulaText f{text, 0, t, rec, {}, false};
        for (auto &p : parms) {
            Str255 s;
            pname(p.first, s);
            // Parameters are added before the text is parsed, because atom turns a name into the
            // index returned here.
            int32_t k = exprParmAdd(rec, kCodeParm, s);
            exprParmSetValue(rec, kCodeParm, k, 1, &p.second, 8);
            f.parms[p.first] = k;
        }
        ExprNodes nodes = f.expr();
        EXPECT_FALSE(f.bad) << text;
        EXPECT_NE(nodes, nullptr) << text;
        exprSetColumnFormula(rec, nodes);
        // Empties the evaluation queue before the column is handed to launch.
        drain();
        return v;
    }
    void drain() {
        while (exprQueueHead()) exprEvalQueued(0, 0);
    }
    // Launches on the model and response columns; 0 or the entry's code.
    int32_t launch(SmdVar *model, SmdVar *y, SmdVar *weight = nullptr, SmdVar *freq = nullptr,
                   SmdVar *loss = nullptr, bool showFormulas = false) {
        // The roles point into these vectors, so they are members that outlive the call.
        models = {model};
        ys = {y};
        roles = SmdRoles{};
        roles.xCount = model ? 1 : 0;
        roles.xList = model ? models.data() : nullptr;
        roles.yCount = y ? 1 : 0;
        roles.yList = y ? ys.data() : nullptr;
        roles.weight = weight, roles.freq = freq, roles.label = loss;
        uint8_t options[8] = {};
        options[0] = showFormulas ? 1 : 0;
        int32_t out = 0;
        int32_t rc = nlinLaunch(t, &roles, &out, options);
        // The new report is taken to be the last document. On a nonzero code r stays null, so
        // check the code before calling run.
        r = rc == 0 ? reinterpret_cast<NlinReport *>(docLast()) : nullptr;
        return rc;
    }
    // Runs states until the machine stops; the number of states run.
    int32_t run(int32_t most = 100000) {
        // The call that returns 0 is not counted; the cap keeps a machine that never stops from
        // hanging the test.
        int32_t n = 0;
        while (n < most && nlinStep(r) != 0) n++;
        return n;
    }
};

// Log relative error: the number of digits two values share.
inline double lre(double got, double want) {
    if (got == want) return 15;
    // Relative error, or absolute when the wanted value is 0. For 2.002 against 2, e is 0.001 and
    // the result is about 3; results are held between 0 and 15.
    double e = want != 0 ? std::fabs(got - want) / std::fabs(want) : std::fabs(got);
    double v = -std::log10(e);
    return v > 15 ? 15 : (v < 0 ? 0 : v);
}

// A NIST StRD nonlinear file: starting values, certified values, data.
struct NistFile {
    std::vector<double> start1, start2, cert, certSd, x, y;
    double rss = 0, rsd = 0;
    explicit NistFile(const std::string &file) {
        std::ifstream f(dataPath(file));
        EXPECT_TRUE(f.good()) << file;
        std::string line;
        int32_t n = 0;
        while (std::getline(f, line)) {
            n++;
            std::istringstream s(line);
            std::string w;
            // The first 60 lines are header, searched for parameters and sums; later lines are
            // read as data.
            if (n < 61) {
                if (line.find(" = ") != std::string::npos && line.find("  b") == 0) {
                    std::string name, eq;
                    double a, b, c, d;
                    // Column order is first start, second start, certified estimate, its standard
                    // deviation, so the four vectors share one index per parameter.
                    s >> name >> eq >> a >> b >> c >> d;
                    start1.push_back(a), start2.push_back(b), cert.push_back(c), certSd.push_back(d);
                } else if (line.find("Residual Sum of Squares:") == 0) {
                    rss = std::stod(line.substr(line.find(':') + 1));
                } else if (line.find("Residual Standard Deviation:") == 0) {
                    rsd = std::stod(line.substr(line.find(':') + 1));
                }
                continue;
            }
            double a, b;
            // The response comes first on a data line, then the predictor. Lines without two
            // leading numbers are skipped.
            if (s >> a >> b) y.push_back(a), x.push_back(b);
        }
    }
};

}  // namespace nlintest
