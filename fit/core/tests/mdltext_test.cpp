// Saved model text: the text written for a model byte for byte, reading it
// back into the same model, the reader's forms (= and braces, BEGIN/END,
// SURFACE, POLY, attributes, suffixes) and its syntax alerts on bad texts.
#include <cstring>
#include <string>

#include "display/tests/dspfixture.h"
#include "fit/core/services.h"
#include "foundation/alerts.h"
#include "foundation/textstream.h"
#include "kit/testdriver.h"
#include "table/smdedit.h"

using namespace dsptest;

namespace {

struct Text : DspTest {
    SmdTable *t = nullptr;
    SmdVar *col[5] = {};
    MdlModel read{};
    void SetUp() override {
        DspTest::SetUp();
        t = smdNew(0, 3);
        smdSetRowCount(t, 3);
        const char *names[5] = {"y", "A", "B", "x \"q\"", "w"};
        for (int i = 0; i < 5; i++) {
            Str255 s;
            pstrCopyC(names[i], s);
            col[i] = smdVarNew(t, s, 8, smdNumeric, i == 1 || i == 2 ? 2 : 0, 0);
            smdAddVar(t, col[i], -1);
        }
        read.table = t;
    }
    void TearDown() override {
        mdlModelFree(&read);
        DspTest::TearDown();
    }
    std::string write(const MdlModel &m) {
        unsigned char buf[2048];
        int32_t n = mdlWriteText(&m, buf, sizeof buf);
        return std::string((const char *)buf, size_t(n));
    }
    // Reads text, answering every alert with OK; the result and the number of alerts.
    std::pair<int32_t, int32_t> load(const std::string &text) {
        mdlModelFree(&read);
        read = MdlModel{};
        read.table = t;
        TextStream *s = nullptr;
        EXPECT_EQ(txtStringOpen(&s, text.data(), int32_t(text.size())), 0);
        void *b = mdlBindingsNew();
        int32_t before = alertLast()->count;
        for (int i = 0; i < 8; i++) TDAnswer("alert", 1);
        int32_t r = mdlReadText(&read, s, b);
        TDReset();
        mdlBindingsDispose(b);
        txtClose(s);
        return {r, alertLast()->count - before};
    }
};

TEST_F(Text, WritesTheModelByteForByteAndReadsItBack) {
    MdlTerm terms[3] = {};
    terms[0].columnCount = terms[0].crossCount = 1, terms[0].columns[0] = col[1];
    terms[1].columnCount = 2, terms[1].crossCount = 1, terms[1].columns[0] = col[2], terms[1].columns[1] = col[1];
    terms[1].attributes = mdlAttrRandom;
    terms[2].columnCount = terms[2].crossCount = 2, terms[2].columns[0] = col[1], terms[2].columns[1] = col[3];
    terms[2].attributes = mdlAttrSurface;
    unsigned char suffix[] = "\x05" "a\"b\\c";
    terms[2].suffix = suffix;
    SmdVar *ys[1] = {col[0]};
    MdlModel m{};
    m.table = t, m.weight = col[4], m.options = mdlOptNoIntercept | mdlOptNoPlots, m.personality = fitPersStdLs;
    m.yCount = 1, m.ys = ys, m.termCount = 3, m.terms = terms;
    const std::string want =
        "MODEL { \r\tWEIGHT =  \"w\"\r\tY { \"y\" }\r\tEFFECTS { \r\t\t \"A\"\r\t\t \"B\"[ \"A\"] { Random }"
        "\r\t\t \"A\" * \"x \\\"q\\\"\" { RS \"a\\\"b\\\\c\" } }\r\tOPTIONS { NoInt NoPlots }"
        "\r\tPersonality { OLS }\r}\r";
    std::string got = write(m);
    EXPECT_EQ(got, want);
    auto [r, alerts] = load(got);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(read.weight, col[4]);
    ASSERT_EQ(read.yCount, 1);
    EXPECT_EQ(read.ys[0], col[0]);
    ASSERT_EQ(read.termCount, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(read.terms[i].columnCount, terms[i].columnCount);
        EXPECT_EQ(read.terms[i].crossCount, terms[i].crossCount);
        EXPECT_EQ(read.terms[i].attributes, terms[i].attributes);
        for (int j = 0; j < terms[i].columnCount; j++) EXPECT_EQ(read.terms[i].columns[j], terms[i].columns[j]);
    }
    ASSERT_NE(read.terms[2].suffix, nullptr);
    EXPECT_TRUE(pstrEqual(read.terms[2].suffix, suffix));
    EXPECT_EQ(read.options, m.options);
    EXPECT_EQ(read.personality, fitPersStdLs);
    EXPECT_EQ(write(read), want);
}

TEST_F(Text, SurvivalChoiceReadsBackWithKindTwo) {
    MdlModel m{};
    m.table = t, m.kind = 2, m.personality = 2;
    std::string text = write(m);
    EXPECT_NE(text.find("Personality { Weibull }"), std::string::npos);
    EXPECT_EQ(load(text).first, 0);
    EXPECT_EQ(read.kind, 2);
    EXPECT_EQ(read.personality, 2);
}

TEST_F(Text, ReaderForms) {
    struct Case {
        const char *text;
        int32_t ys, terms;
        std::vector<int32_t> termColumns;
    } cases[] = {
        {"MODEL { Y = y }", 1, 0, {}},
        {"model BEGIN Y BEGIN y A END END", 2, 0, {}},
        {"MODEL { EFFECTS { POLY(y, 9) } }", 0, 5, {1, 2, 3, 4, 5}},
        {"MODEL { EFFECTS { SURFACE(A, B) } }", 0, 5, {1, 1, 2, 2, 2}},
        {"MODEL { EFFECTS = A Y = y }", 1, 1, {1}},
        {"MODEL { EFFECTS { A*B B(A) } }", 0, 2, {2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto [r, alerts] = load(c.text);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(alerts, 0);
        EXPECT_EQ(read.yCount, c.ys);
        ASSERT_EQ(read.termCount, c.terms);
        for (int i = 0; i < c.terms; i++) EXPECT_EQ(read.terms[i].columnCount, c.termColumns[i]) << i;
    }
    load("MODEL { EFFECTS { SURFACE(A, B) } }");
    EXPECT_EQ(read.terms[0].attributes, mdlAttrSurface);
    EXPECT_EQ(read.terms[3].columns[0], col[2]);  // B*A
    EXPECT_EQ(read.terms[3].columns[1], col[1]);
}

TEST_F(Text, BadTextsAreReportedAndStayBounded) {
    struct Case {
        std::string text;
        int32_t result, alerts;
    } cases[] = {
        {"", 2, 1},
        {"MODEL Y", 2, 1},
        {"MODEL { COLOR = y }", 2, 1},
        {"MODEL { Y { \"unterminated", 0, 1},
        {"MODEL { EFFECTS { A { BOLD } } }", 0, 1},
        {"MODEL { OPTIONS { FAST } }", 0, 1},
        {"MODEL { Personality { Magic } }", 0, 1},
        {"MODEL { Y { \"" + std::string(400, 'z') + "\" } }", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto [r, alerts] = load(c.text);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(alerts, c.alerts);
    }
}

}  // namespace
