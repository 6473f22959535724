// The journal saved as an RTF document through the translator glue and the
// RTF writer, read back as text; Save, Save As and Cancel.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "dspfixture.h"
#include "io/xtnd.h"
#include "kit/file.h"
#include "kit/menu.h"

namespace {
using namespace dsptest;

std::string slurpFile(const std::string &path) {
    std::string s;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

void appendUtf8(std::string &out, uint32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// RTF to plain text, as a reader sees it: paragraphs end in "\n", tabs
// and line breaks are "\t" and "\v", page breaks "\f", pictures "<pict>";
// the font table and the information group are not text.
std::string rtfText(const std::string &rtf) {
    std::string out;
    int depth = 0, skipBelow = -1;
    for (size_t i = 0; i < rtf.size();) {
        char c = rtf[i];
        if (c == '{') {
            depth++;
            i++;
            continue;
        }
        if (c == '}') {
            if (depth == skipBelow) skipBelow = -1;
            depth--;
            i++;
            continue;
        }
        if (c == '\r' || c == '\n') {
            i++;
            continue;
        }
        bool skipping = skipBelow != -1;
        if (c != '\\') {
            if (!skipping) out += c;
            i++;
            continue;
        }
        char n = i + 1 < rtf.size() ? rtf[i + 1] : 0;
        if (n == '\\' || n == '{' || n == '}') {
            if (!skipping) out += n;
            i += 2;
            continue;
        }
        size_t j = i + 1;
        while (j < rtf.size() && std::isalpha((unsigned char)rtf[j])) j++;
        std::string word = rtf.substr(i + 1, j - i - 1);
        size_t k = j;
        if (k < rtf.size() && (rtf[k] == '-' || std::isdigit((unsigned char)rtf[k]))) k++;
        while (k < rtf.size() && std::isdigit((unsigned char)rtf[k])) k++;
        std::string arg = rtf.substr(j, k - j);
        if (k < rtf.size() && rtf[k] == ' ') k++;
        i = k;
        if (word == "fonttbl" || word == "info") skipBelow = depth;
        if (word == "pict") {
            skipBelow = depth;
            out += "<pict>";
        }
        if (skipping) continue;
        if (word == "par") out += "\n";
        else if (word == "tab") out += "\t";
        else if (word == "line") out += "\v";
        else if (word == "page") out += "\f";
        else if (word == "endash") out += "-";
        else if (word == "u") {
            appendUtf8(out, uint32_t(uint16_t(std::stoi(arg))));
            if (i < rtf.size() && rtf[i] == '?') i++;
        }
    }
    return out;
}

struct JournalSave : DspTest {
    std::string dir, path;
    void SetUp() override {
        DspTest::SetUp();
        jrnSetTranslatorGlue(xtndGlue());
        dir = tempDir("qob-display-test");
        path = dir + "/Saved Journal.rtf";
        std::remove(path.c_str());
        ASSERT_TRUE(jrnOpen());
        jrnSetOutput(jrnToJournal);
        jrnBeginOutput(0);
        jrnPutTitle(PSTR("Fit Mean"));
        jrnNewLine();
        jrnPutText(PSTR("Mean\t4.5"));
        jrnNewLine();
        jrnPutText(PSTR("Caf\x8E {a}\\b"));
        jrnNewLine();
        Rect f = {0, 0, 24, 40};
        PicHandle pic = OpenPicture(&f);
        PaintRect(&f);
        ClosePicture();
        jrnAddPicture(pic);
        KillPicture(pic);
        jrnAddSeparator();
        jrnPutText(PSTR("After the break"));
        jrnNewLine();
        jrnEndOutput();
    }
    void TearDown() override {
        TDReset();
        if (WinObject *o = jrnWindowObject()) {
            (*jrnDoc)->changed = 0;
            jrnWinClose(o, 0);
        }
        jrnClose();
        std::remove(path.c_str());
        DspTest::TearDown();
    }
};

TEST_F(JournalSave, SaveAsWritesRtfThatReadsBackAsTheJournal) {
    WinObject *o = jrnWindowObject();
    ASSERT_NE(o, nullptr);
    WinClass *cls = winClassOfKind(winKindJournal);
    ASSERT_EQ(cls->winSaveProc, jrnSave);  // installed when the journal opened
    TDAnswerFile(path.c_str());
    ASSERT_EQ(jrnSave(o, 1), 0);
    std::string rtf = slurpFile(path);
    ASSERT_EQ(rtf.rfind("{\\rtf1\\ansi\r\n", 0), 0u) << rtf.substr(0, 100);
    EXPECT_EQ(rtf.back(), '}');
    std::string text = rtfText(rtf);
    // Lines in order, the table's tab kept, escapes undone, the picture
    // embedded, the separator a page break; the header and footer sections
    // (date, time) are not part of the document.
    size_t title = text.find("Fit Mean\n"), mean = text.find("Mean\t4.5\v"), cafe = text.find("Caf\xC3\xA9 {a}\\b\n"),
           pict = text.find("<pict>"), page = text.find("\f"), after = text.find("After the break\n");
    EXPECT_NE(title, std::string::npos) << text;
    EXPECT_LT(title, mean) << text;
    EXPECT_LT(mean, cafe) << text;
    EXPECT_LT(cafe, pict);
    EXPECT_LT(pict, page);
    EXPECT_LT(page, after);
    EXPECT_NE(after, std::string::npos) << text;
    // The title's paragraph is centred, the text after it back at the left.
    size_t titleAt = rtf.find("Fit Mean"), meanAt = rtf.find("Mean\\tab 4.5");
    ASSERT_NE(meanAt, std::string::npos) << rtf;
    EXPECT_EQ(rtf.compare(rtf.rfind("\\pard ", titleAt), 10, "\\pard \\qc "), 0) << rtf.substr(0, titleAt + 10);
    EXPECT_EQ(rtf.compare(rtf.rfind("\\pard ", meanAt), 10, "\\pard \\ql "), 0)
        << rtf.substr(titleAt, meanAt - titleAt);
    // Text after a picture stays under the picture's centred ruler.
    size_t afterAt = rtf.find("After the break");
    EXPECT_EQ(rtf.compare(rtf.rfind("\\pard ", afterAt), 10, "\\pard \\qc "), 0);
    EXPECT_NE(rtf.find("{\\pict \\wmetafile8 \\picw1111 \\pich666 \\picwgoal800 \\pichgoal480\r\n"), std::string::npos);
    EXPECT_EQ((*jrnDoc)->changed, 0);
    EXPECT_EQ((*jrnDoc)->saved, 1);
    Str255 title2;
    GetWTitle(o->window, title2);
    EXPECT_EQ(S(title2), "Saved Journal");  // the shell shows names without their extension
    // A plain Save goes to the same file without a dialog.
    jrnSetOutput(jrnToJournal);
    jrnBeginOutput(0);
    jrnPutText(PSTR("One more line"));
    jrnNewLine();
    jrnEndOutput();
    EXPECT_EQ(jrnSave(o, 0), 0);
    EXPECT_NE(rtfText(slurpFile(path)).find("One more line\n"), std::string::npos);
}

TEST_F(JournalSave, CancelKeepsTheJournalChangedAndTheFileUntouched) {
    TDAnswerFile(nullptr);
    EXPECT_EQ(jrnSave(jrnWindowObject(), 1), 1);
    EXPECT_EQ((*jrnDoc)->changed, 1);
    EXPECT_EQ((*jrnDoc)->saved, 0);
    EXPECT_EQ(slurpFile(path), "");
}

// A word processor's reading of the saved file, where one is installed.
TEST_F(JournalSave, AWordProcessorReadsTheLinesAndPageBreak) {
#ifdef _WIN32
    GTEST_SKIP() << "the word processor check runs in the native build";
#else
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (Debian's libreoffice-writer-nogui) is not installed";
    // soffice may be there with only its spreadsheet: it must read RTF.
    {
        std::FILE *f = std::fopen((dir + "/probe.rtf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("{\\rtf1\\ansi probe\\par}", f);
        std::fclose(f);
        std::string probe = "cd '" + dir + "' && HOME='" + dir +
                            "' soffice --headless --norestore --convert-to 'txt:Text (encoded):UTF8' --outdir '" + dir +
                            "/probe' probe.rtf >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0 || slurpFile(dir + "/probe/probe.txt").find("probe") == std::string::npos)
            GTEST_SKIP() << "soffice reads no RTF here (its word processor, libreoffice-writer-nogui, is missing)";
    }
    TDAnswerFile(path.c_str());
    ASSERT_EQ(jrnSave(jrnWindowObject(), 1), 0);
    std::string out = dir + "/lo";
    std::string cmd = "cd '" + dir + "' && HOME='" + dir +
                      "' soffice --headless --norestore --convert-to 'txt:Text (encoded):UTF8' --outdir '" + out +
                      "' 'Saved Journal.rtf' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string text = slurpFile(out + "/Saved Journal.txt");
    EXPECT_NE(text.find("Fit Mean"), std::string::npos) << text;
    EXPECT_NE(text.find("Mean\t4.5"), std::string::npos) << text;
    EXPECT_NE(text.find("Caf\xC3\xA9 {a}\\b"), std::string::npos) << text;
    EXPECT_NE(text.find("After the break"), std::string::npos) << text;
    // The page break survives as a break before the last line.
    std::string pdfCmd = "cd '" + dir + "' && HOME='" + dir +
                         "' soffice --headless --norestore --convert-to pdf --outdir '" + out +
                         "' 'Saved Journal.rtf' >/dev/null 2>&1";
    ASSERT_EQ(std::system(pdfCmd.c_str()), 0);
    std::string pdf = slurpFile(out + "/Saved Journal.pdf");
    size_t pages = 0;
    for (size_t at = pdf.find("/Type/Page"); at != std::string::npos; at = pdf.find("/Type/Page", at + 1))
        if (pdf.compare(at, 11, "/Type/Pages") != 0) pages++;
    EXPECT_EQ(pages, 2u);
#endif
}

struct NoTranslators : DspTest {
    void TearDown() override {
        TDReset();
        if (WinObject *o = jrnWindowObject()) {
            (*jrnDoc)->changed = 0;
            jrnWinClose(o, 0);
        }
        jrnClose();
        jrnSetTranslatorGlue(xtndGlue());
        DspTest::TearDown();
    }
};

TEST_F(NoTranslators, TheJournalAsksBeforeOpening) {
    jrnSetTranslatorGlue(nullptr);
    TDAnswer("alert", 2);  // Cancel
    EXPECT_FALSE(jrnOpen());
    EXPECT_EQ(jrnDoc, nullptr);
    TDAnswer("alert", 1);  // Continue
    EXPECT_TRUE(jrnOpen());
    EXPECT_NE(jrnDoc, nullptr);
}

}  // namespace

// A save that fails says so in two sentences with the reason's apart from
// the first, also where the alert's line breaks are not drawn.
TEST_F(JournalSave, AFailedSaveKeepsItsTwoSentencesApart) {
    TDAnswerFile(path.c_str());
    TDFailFileCall("write", 1, dskFulErr);
    TDAnswer("alert", 1);
    TDAnswer("alert", 1);
    EXPECT_EQ(jrnSave(jrnWindowObject(), 1), 1);
    TDFailFileCall("write", 0, noErr);
    char text[1024] = "";
    int16_t hit = 0;
    ASSERT_TRUE(TDLastModal(text, sizeof text, &hit));
    std::string s(text), flat;
    for (char c : s)
        if (c != '\r') flat += c;
    EXPECT_NE(flat.find("The journal could not be saved. The disk is full."), std::string::npos) << s;
    EXPECT_EQ((*jrnDoc)->changed, 1);
}
