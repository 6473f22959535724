// Text streams, the tokenizer and line output.
#include <gtest/gtest.h>

#include "foundation/tests/scratch.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tests/doubles/shell.h"
#include "foundation/textout.h"
#include "foundation/textstream.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "table/smdata.h"

// The column name that line output asks the data table for.
unsigned char *smdVarName(SmdVar *v) { return v->name; }

namespace textstreamtest {
namespace {

// The explicit length keeps null bytes inside the text, which the escape case of the token table
// needs.
std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

std::filesystem::path scratch(const char *leaf) { return fndScratch(leaf); }

// Binary mode keeps line ends as given. The stream closes on return, so the bytes are in the file
// before a test opens it.
void writeFile(const std::filesystem::path &p, const std::string &bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Binary mode again, so that a CR LF in the file is not turned into a single character before it
// is compared.
std::string readFile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A host path as the File Manager names it: a working directory and a leaf.
void fileName(const std::filesystem::path &p, int16_t *vRefNum, Str255 name) {
    FSSpec spec;
    OSErr e = ASI_PathToFSSpec(p.string().c_str(), &spec);
    // A missing file is accepted because its folder and leaf are still needed to test a failing
    // open. A failed ASSERT leaves this helper but not the calling test.
    ASSERT_TRUE(e == noErr || e == fnfErr) << e;
    // The working directory packs volume and folder into the one number that the open calls take
    // beside the leaf name.
    ASSERT_EQ(OpenWD(spec.vRefNum, spec.parID, 0, vRefNum), noErr);
    memcpy(name, spec.name, (size_t)spec.name[0] + 1);
}

struct Tok {
    std::string text;
    int kind;
};

// Collects the tokens up to the end, which is itself left out of the list. The bound of 100 keeps
// a tokenizer that fails to reach the end from hanging the test.
std::vector<Tok> tokens(const std::string &text) {
    TextStream *s = nullptr;
    EXPECT_EQ(txtStringOpen(&s, text.data(), (int32_t)text.size()), 0);
    std::vector<Tok> out;
    TokenRec t;
    for (int i = 0; i < 100; ++i) {
        int k = txtGetToken(s, &t);
        // The kind is handed back twice, as the result and in the record, and the two must agree.
        EXPECT_EQ(k, t.kind);
        if (k == tokEnd) break;
        out.push_back({S(t.text), k});
    }
    txtClose(s);
    return out;
}

TEST(TextStream, StringPushBackNeverWritesTheText) {
    static const char text[] = "ab";
    char copy[sizeof text];
    memcpy(copy, text, sizeof text);
    TextStream *s = nullptr;
    ASSERT_EQ(txtStringOpen(&s, copy, 2), 0);
    EXPECT_EQ(txtGetc(s), 'a');
    txtUngetc(s, 'X');  // differs from the text: held apart
    txtUngetc(s, 'Y');
    txtUngetc(s, 'Z');  // a third is dropped, as for files
    // Pushed-back characters return last in, first out, and then reading goes on in the text where
    // it had stopped.
    EXPECT_EQ(txtGetc(s), 'Y');
    EXPECT_EQ(txtGetc(s), 'X');
    EXPECT_EQ(txtGetc(s), 'b');
    EXPECT_EQ(txtGetc(s), -1);
    // Pushing back the end mark adds no character, so a caller may return whatever it read without
    // testing for the end.
    txtUngetc(s, -1);
    EXPECT_EQ(txtGetc(s), -1);
    txtUngetc(s, 'b');
    EXPECT_EQ(txtPeekc(s), 'b');
    EXPECT_STREQ(copy, "ab");
    txtClose(s);
    // A stream over a constant text works too.
    ASSERT_EQ(txtStringOpen(&s, text, 2), 0);
    // Nothing has been read yet, so the pushed character cannot replace an earlier one; it comes
    // ahead of the whole text.
    txtUngetc(s, 'Q');
    EXPECT_EQ(txtGetc(s), 'Q');
    EXPECT_EQ(txtGetc(s), 'a');
    txtClose(s);
}

// The kinds stand as numbers: 1 a name, 2 a quoted string, 3 a single character, 4 a number with
// an exponent, 5 one with a decimal point, -2 an exponent without digits. An unknown escape such
// as \q gives the letter itself, "1.2.3" splits before its second point, an underscore alone is no
// name, and an unclosed comment swallows the rest.
TEST(TextStream, TokenTable) {
    struct {
        const char *text;
        std::vector<Tok> want;
    } cases[] = {
        {"a/*x**/b", {{"a", 1}, {"b", 1}}},
        {"\"a\\\"b\" \"x\\ty\\n\\0\\q\"", {{"a\"b", 2}, {std::string("x\ty\n\0q", 6), 2}}},
        {"1.5e3 2.25 1e . 1.2.3 7D2",
         {{"1.5e3", 4}, {"2.25", 5}, {"1e", -2}, {".", 5}, {"1.2", 5}, {".3", 5}, {"7D2", 4}}},
        {"x_1+_ /y/*never closed", {{"x_1", 1}, {"+", 3}, {"_", 3}, {"/", 3}, {"y", 1}}},
        {"  \t\r\n\v\f ", {}},
        {"MODEL Y(height);", {{"MODEL", 1}, {"Y", 1}, {"(", 3}, {"height", 1}, {")", 3}, {";", 3}}},
    };
    for (auto &c : cases) {
        std::vector<Tok> got = tokens(c.text);
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.want[i].text) << c.text << " token " << i;
            EXPECT_EQ(got[i].kind, c.want[i].kind) << c.text << " token " << i;
        }
    }
}

TEST(TextStream, LongWordsStringsAndTheEnd) {
    // A name is cut at 32 characters and the rest becomes a token of its own: 40 gives 32 and 8.
    std::vector<Tok> w = tokens(std::string(40, 'q'));
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].text, std::string(32, 'q'));
    EXPECT_EQ(w[1].text, std::string(8, 'q'));

    std::string longText = "\"" + std::string(260, 's') + "\"";
    std::vector<Tok> l = tokens(longText);
    // A lower bound, because the closing quote is still in the stream behind the seven leftover
    // letters: 253 + 7 = 260.
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[0].kind, tokStringTooLong);
    EXPECT_EQ(l[0].text.size(), 253u);
    EXPECT_EQ(l[1].text, std::string(7, 's'));  // the rest stays in the stream

    TextStream *s = nullptr;
    ASSERT_EQ(txtStringOpen(&s, "12", 2), 0);
    TokenRec t;
    EXPECT_EQ(txtGetToken(s, &t), tokWhole);
    EXPECT_DOUBLE_EQ(txtTokenValue(&t), 12.0);
    EXPECT_EQ(txtGetToken(s, &t), tokEnd);
    EXPECT_EQ(S(t.text), "Evalp<end of file>");
    EXPECT_EQ(txtTokenKind(&t), 157);  // read unsigned
    // The end can be asked for repeatedly and gives the same kind again.
    EXPECT_EQ(txtGetToken(s, &t), tokEnd);
    txtClose(s);

    ASSERT_EQ(txtStringOpen(&s, "1.5e3", 5), 0);
    txtGetToken(s, &t);
    EXPECT_DOUBLE_EQ(txtTokenValue(&t), 1500.0);
    txtClose(s);
}

TEST(TextStream, TokenSeparatorsJoinListedPairs) {
    // The empty string ends the list. A pair is joined when both characters follow each other, so
    // ">" before "c" and the last "!" remain single.
    static const char *const ops[] = {"<=", ">=", "!=", ""};
    TextStream *s = nullptr;
    const char *text = "a<=b >c !";
    ASSERT_EQ(txtStringOpen(&s, text, (int32_t)strlen(text)), 0);
    TokenRec t;
    std::vector<std::string> got;
    while (txtGetTokenSep(s, &t, ops) != tokEnd) got.push_back(S(t.text));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "<=", "b", ">", "c", "!"}));
    // The token record may be null when the caller wants just the kind.
    EXPECT_EQ(txtGetTokenSep(s, nullptr, ops), tokEnd);
    txtClose(s);
}

TEST(TextStream, FileStreamReadsAcrossPiecesWithPushBack) {
    std::string text;
    // The alphabet does not divide 256 evenly (9 * 26 + 22), so a piece lost or read twice would
    // show as a break in the letters.
    for (int i = 0; i < 700; ++i) text += (char)('a' + i % 26);
    text[255] = '/';
    text[256] = 'z';  // "/" then a non-"*" across the first piece boundary
    auto path = scratch("stream.txt");
    writeFile(path, text);
    int16_t vol;
    Str255 name;
    fileName(path, &vol, name);
    TextStream *s = nullptr;
    ASSERT_EQ(txtFileOpen(&s, name, vol), 0);
    std::string got;
    // Stops after offset 254, which leaves the "/" at 255 as the next character.
    for (int i = 0; i < 255; ++i) got += (char)txtGetc(s);
    // The "z" comes from the next piece, so the pushed-back "/" has to survive the refill.
    txtSkipSpaceComments(s);  // reads "/" and "z", pushes both back
    int c;
    while ((c = txtGetc(s)) >= 0) got += (char)c;
    EXPECT_EQ(got, text);
    EXPECT_EQ(txtGetc(s), -1);
    txtUngetc(s, 'k');
    EXPECT_EQ(txtGetc(s), 'k');
    EXPECT_EQ(txtGetc(s), -1);
    txtClose(s);
}

TEST(TextStream, FileOpenFailuresLeaveTheVariableNull) {
    int16_t vol;
    Str255 name;
    auto missing = scratch("no-such-file.txt");
    std::filesystem::remove(missing);
    fileName(missing, &vol, name);
    // A non-null start value shows that the failing open itself sets the variable to null.
    TextStream *s = (TextStream *)1;
    OpenResFile(PSTR("QOB.RSR"));  // the alert's resources
    TDInstall();
    // The answer must be queued before the call, since the alert comes up inside it.
    TDAnswer("alert", 1);
    EXPECT_EQ(txtFileOpen(&s, name, vol), -2);
    EXPECT_EQ(s, nullptr);
    char shown[256];
    ASSERT_TRUE(TDLastModalItemText(2, shown, sizeof shown));
    EXPECT_STREQ(shown, "File Not Found");
    // A directory is not readable as a file.
    auto dir = scratch("adir");
    std::filesystem::create_directories(dir);
    fileName(dir, &vol, name);
    TDAnswer("alert", 1);
    EXPECT_EQ(txtFileOpen(&s, name, vol), -3);
    EXPECT_EQ(s, nullptr);
    ASSERT_TRUE(TDLastModalItemText(2, shown, sizeof shown));
    EXPECT_STREQ(shown, "File Not Readable.");
    // Both queued answers were used, so each failed open did show its alert.
    EXPECT_EQ(TDPendingAnswers(), 0);
}

TEST(TextStream, OpenFileDialogTakesTheAnswer) {
    TDInstall();
    auto path = scratch("dialog.txt");
    writeFile(path, "hi");
    TDAnswerFile(path.string().c_str());
    int32_t depth = standinPaletteHideDepth();
    TextStream *s = nullptr;
    ASSERT_EQ(txtOpenFileDialog(&s), 0);
    // The hide depth is back at its earlier value, so the dialog leaves no palette hidden.
    EXPECT_EQ(standinPaletteHideDepth(), depth);
    EXPECT_EQ(txtGetc(s), 'h');
    txtClose(s);
    // A null answer stands for a cancelled dialog. The variable still holds the closed stream's
    // address, and the call must clear it.
    TDAnswerFile(nullptr);
    EXPECT_EQ(txtOpenFileDialog(&s), -1);
    EXPECT_EQ(s, nullptr);
}

TEST(TextOut, LinesGetLineFeedsAndNamesLoseQuotes) {
    auto path = scratch("out.txt");
    // A file left by an earlier run would make Create fail.
    std::filesystem::remove(path);
    int16_t vol;
    Str255 name;
    fileName(path, &vol, name);
    ASSERT_EQ(Create(name, vol, kitFourCC("ttxt"), kitFourCC("TEXT")), noErr);
    int16_t ref;
    ASSERT_EQ(HOpen(vol, 0, name, fsRdWrPerm, &ref), noErr);
    unsigned char line[] = "\x05"
                           "a\rb\r\r";
    EXPECT_EQ(txtWriteLine(ref, line), noErr);
    SmdVar v = {};
    memcpy(v.name,
           "\x06"
           "he\"ght",
           7);
    // The name is written with a leading blank and its own quotes; the quote inside becomes a
    // blank, as it would otherwise end the name early for a reader.
    EXPECT_EQ(txtWriteQuotedName(ref, &v), noErr);
    EXPECT_EQ(txtWriteLong(ref, -42), noErr);
    FSClose(ref);
    EXPECT_EQ(readFile(path), "a\r\nb\r\n\r\n \"he ght\"-42");
}

TEST(TextOut, TextWindowIsMadeOnceAndAgainAfterClose) {
    // Starts without a window, whatever ran before, so that the counts below depend on this test
    // alone.
    standinCloseTextWindow();
    int32_t made = standinTextWindowCount();
    EXPECT_EQ(txtWriteLine(txtToWindow, (const unsigned char *)"\x03"
                                                               "x\ry"),
              noErr);
    EXPECT_EQ(txtWriteWindow((const unsigned char *)"\x01"
                                                    "z"),
              0);
    // The second write went to the same window, and the CR got no line feed, unlike in a file.
    EXPECT_EQ(standinTextWindowText(), "x\ryz");  // unchanged for the window
    EXPECT_EQ(standinTextWindowCount(), made + 1);
    standinCloseTextWindow();
    standinRefuseTextWindows(1);
    EXPECT_EQ(txtWriteWindow((const unsigned char *)"\x01"
                                                    "z"),
              1);
    // A refusal must not be remembered: the next write tries again and succeeds. The refused try
    // is not counted, hence two windows in all.
    standinRefuseTextWindows(0);
    EXPECT_EQ(txtWriteWindow((const unsigned char *)"\x01"
                                                    "w"),
              0);
    EXPECT_EQ(standinTextWindowCount(), made + 2);
    standinCloseTextWindow();
}

}  // namespace
}  // namespace textstreamtest
