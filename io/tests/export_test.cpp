// Text and HTML export, and the table description header read back.
#include "io/tests/iotest.h"

#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "io/txtdesc.h"
#include "table/smdedit.h"

namespace {

SmdTable *table(const char *name, const std::vector<const char *> &cols, int32_t rows) {
    SmdTable *t = smdNew((int32_t)cols.size(), rows);
    for (const char *c : cols) smdAddVar(t, smdVarNew(t, PStr(c), 0, smdNumeric, 0, 0), -1);
    smdSetRowCount(t, rows);
    smdSetName(t, PStr(name));
    return t;
}

void setNumber(SmdTable *t, int32_t c, int32_t r, double d) { smdVarSetValue(t, smdGetVar(t, c), r, &d); }

std::string exported(SmdTable *t, uint16_t kind) {
    TempFile f("export.txt");
    EXPECT_EQ(txtExpWriteTable(t, smdGetNameC(t), kind, f.ref), 0);
    Bytes b = f.contents();
    return std::string(b.begin(), b.end());
}

}  // namespace

const std::string kCharset = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n";

TEST(TextExport, HtmlTable) {
    txtPrefsReset();
    SmdTable *t = table("Fit.txt", {"X", "Y"}, 1);
    setNumber(t, 0, 0, 1);
    setNumber(t, 1, 0, 2);
    EXPECT_EQ(exported(t, 0x4000), kCharset + "<TABLE BORDER><CAPTION>Fit</CAPTION>\r\n<TR><TH><TH>X<TH>Y\r\n<TR><TH "
                                              "ALIGN=RIGHT>1<TD>1<TD>2\r\n</TABLE>");
    smdSetRowCount(t, 0);
    EXPECT_EQ(exported(t, 0x4000), kCharset + "<TABLE BORDER><CAPTION>Fit</CAPTION>\r\n<TR><TH><TH>X<TH>Y\r\n</TABLE>");
    smdDispose(t);
}

// Text and HTML files are UTF-8, whatever the letters: the program's
// characters (Mac Roman) never reach a file. A text file holding more than
// ASCII begins with the byte-order mark; a page declares its character set.
// python3: 'Größe'.encode('mac_roman') == b'Gr\x9a\xa7e',
//          'é naïve'.encode('mac_roman') == b'\x8e na\x95ve',
//          '≤ π'.encode('mac_roman') == b'\xb2 \xb9'
TEST(TextExport, LettersOutsideAsciiAreWrittenInUtf8) {
    txtPrefsReset();
    SmdTable *t = smdNew(2, 2);
    smdAddVar(t, smdVarNew(t, PStr("Gr\x9A\xA7\x65"), 0, smdNumeric, 0, 0), -1);
    smdAddVar(t, smdVarNew(t, PStr("w"), 9, smdCharacter, 2, 8 << 8), -1);
    smdSetRowCount(t, 2);
    smdSetName(t, PStr("Caf\x8E"));
    setNumber(t, 0, 0, 1);
    setNumber(t, 0, 1, 2);
    smdVarSetValue(t, smdGetVar(t, 1), 0, PStr("\x8E na\x95ve").s);
    smdVarSetValue(t, smdGetVar(t, 1), 1, PStr("\xB2 \xB9").s);
    const std::string bom = "\xEF\xBB\xBF", grosse = "Gr\xC3\xB6\xC3\x9F\x65", naive = "\xC3\xA9 na\xC3\xAFve",
                      pi = "\xE2\x89\xA4 \xCF\x80";
    EXPECT_EQ(exported(t, 0x20), bom + grosse + "\tw\r\n1\t" + naive + "\r\n2\t" + pi + "\r\n");
    EXPECT_EQ(exported(t, 0x4000), kCharset + "<TABLE BORDER><CAPTION>Caf\xC3\xA9</CAPTION>\r\n<TR><TH><TH>" + grosse +
                                       "<TH>w\r\n<TR><TH ALIGN=RIGHT>1<TD>1<TD>" + naive +
                                       "\r\n<TR><TH ALIGN=RIGHT>2<TD>2<TD>" + pi + "\r\n</TABLE>");
    // Only letters the file will hold bring the mark: here the name alone.
    smdVarSetValue(t, smdGetVar(t, 1), 0, PStr("a").s);
    smdVarSetValue(t, smdGetVar(t, 1), 1, PStr("b").s);
    EXPECT_EQ(exported(t, 0), "1\ta\r\n2\tb\r\n");
    EXPECT_EQ(exported(t, 0x20), bom + grosse + "\tw\r\n1\ta\r\n2\tb\r\n");
    smdDispose(t);
}

// What the text export writes, the text import reads back as the same
// letters, names, header and cells; an empty first field after the mark
// stays in its column.
TEST(TextExport, Utf8FilesReadBackAsTheSameLetters) {
    txtPrefsReset();
    SmdTable *t = smdNew(2, 2);
    smdAddVar(t, smdVarNew(t, PStr("\x83t\x8E"), 21, smdCharacter, 2, 20 << 8), -1);  // Été
    smdAddVar(t, smdVarNew(t, PStr("n"), 0, smdNumeric, 0, 0), -1);
    smdSetRowCount(t, 2);
    smdVarSetNotes(t, smdGetVar(t, 0), PStr("Gr\x9A\xA7\x65"));
    smdVarSetValue(t, smdGetVar(t, 0), 0, PStr("").s);
    smdVarSetValue(t, smdGetVar(t, 0), 1, PStr("\x8E na\x95ve \xB2").s);
    setNumber(t, 1, 0, 1);
    setNumber(t, 1, 1, 2);
    for (uint16_t kind : {0x20, 0x40}) {
        SCOPED_TRACE(kind);
        TempFile f("letters.txt");
        ASSERT_EQ(txtExpWriteTable(t, PStr("Caf\x8E"), kind, f.ref), 0);
        ImportPref p = defaultPrefs();
        p.options = kind;
        p.blankSingle = 0;  // TAB alone between fields
        Bytes b = f.contents();
        SmdTable *back = nullptr;
        std::vector<std::string> seen = withAlerts(1, [&] { back = importText(b, p); });
        EXPECT_TRUE(seen.empty()) << seen[0];
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(smdGetColCount(back), 2);
        ASSERT_EQ(smdGetRowCount(back), 2);
        EXPECT_EQ(colName(back, 0), "\x83t\x8E");
        EXPECT_EQ(cellText(back, 0, 0), "");
        EXPECT_EQ(cellText(back, 1, 0), "1");
        EXPECT_EQ(cellText(back, 0, 1), "\x8E na\x95ve \xB2");
        if (kind == 0x40) {
            EXPECT_EQ(pstr(smdVarGetNotes(smdGetVar(back, 0))), "Gr\x9A\xA7\x65");
            EXPECT_EQ(pstr(txtImpDescriptionName()), "Caf\x8E");
        }
        smdDispose(back);
    }
    smdDispose(t);
}

TEST(TextExport, TextRows) {
    txtPrefsReset();
    SmdTable *t = smdNew(2, 2);
    smdAddVar(t, smdVarNew(t, PStr("a"), 0, smdNumeric, 0, 0), -1);
    smdAddVar(t, smdVarNew(t, PStr("b"), 4, smdCharacter, 2, 0), -1);
    smdSetRowCount(t, 2);
    setNumber(t, 0, 0, 1);
    setNumber(t, 0, 1, 2);
    smdVarSetValue(t, smdGetVar(t, 1), 0, PStr("x").s);
    smdVarSetValue(t, smdGetVar(t, 1), 1, PStr("y").s);
    EXPECT_EQ(exported(t, 0x20), "a\tb\r\n1\tx\r\n2\ty\r\n");
    EXPECT_EQ(exported(t, 0x20 | 0x40), "a\tb\r\n1\tx\r\n2\ty\r\n");  // the names win
    EXPECT_EQ(exported(t, 0), "1\tx\r\n2\ty\r\n");
    std::string header = exported(t, 0x10 | 0x40);  // a header, not a transport file
    EXPECT_EQ(header.rfind("QOBTABLE BEGIN\r", 0), 0u) << header;
    EXPECT_NE(header.find("\r\r1\tx\r\n2\ty\r\n"), std::string::npos) << header;
    smdDispose(t);

    // Format width 8 with 2 decimals, and the missing value's text.
    t = smdNew(1, 2);
    smdAddVar(t, smdVarNew(t, PStr("pi"), 0, smdNumeric, 0, (8 << 8) | 2), -1);
    smdSetRowCount(t, 2);
    setNumber(t, 0, 0, 3.14159);
    setNumber(t, 0, 1, numMissingValue());
    Str255 missing;
    numMissingExportText(missing);
    EXPECT_EQ(exported(t, 0), "3.14\r\n" + pstr(missing) + "\r\n");
    smdDispose(t);
}

// What the exporter writes with the header reads back as the same table.
TEST(DescriptionHeader, RoundTrip) {
    txtPrefsReset();
    SmdTable *t = smdNew(4, 2);
    smdAddVar(t, smdVarNew(t, PStr("weight kg"), 0, smdNumeric, 0, (10 << 8) | 2), -1);
    smdAddVar(t, smdVarNew(t, PStr("name"), 13, smdCharacter, 1, 0), -1);
    smdAddVar(t, smdVarNew(t, PStr("score"), 0, smdNumeric, 2, (12 << 8) | 99), -1);
    smdAddVar(t, smdVarNew(t, PStr("day"), 0, smdNumeric, 0, (16 << 8) | 101), -1);
    smdSetRowCount(t, 2);
    smdSetNotes(t, PStr("Notes of the table\rover two lines"));
    smdVarSetNotes(t, smdGetVar(t, 1), PStr("given name"));
    smdSetLocked(t, 1);
    for (int32_t r = 0; r < 2; r++) {
        setNumber(t, 0, r, 60.5 + r);
        smdVarSetValue(t, smdGetVar(t, 1), r, PStr(r ? "Bo" : "Ann").s);
        setNumber(t, 2, r, r * 10);
        setNumber(t, 3, r, 3e9);
    }
    TempFile f("described.txt");
    ASSERT_EQ(txtExpWriteTable(t, PStr("Class list"), 0x40, f.ref), 0);
    FileSpecRec rec = f.rec;
    rec.kind = 0x42;
    uint8_t info[12];
    txtImpInfoFromRecord(txtImpGetPrefs(), info);
    rec.options = info;
    SmdTable *back = txtImpReadFile(&rec, f.ref, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pstr(smdGetNameC(back)), "Class list");
    EXPECT_EQ(pstr(smdGetNotes(back)), "Notes of the table\rover two lines");
    EXPECT_TRUE(smdIsLocked(back));
    ASSERT_EQ(smdGetColCount(back), 4);
    ASSERT_EQ(smdGetRowCount(back), 2);
    const char *names[] = {"weight kg", "name", "score", "day"};
    const int32_t types[] = {smdNumeric, smdCharacter, smdNumeric, smdNumeric};
    const int32_t models[] = {0, 1, 2, 0};
    const int32_t widths[] = {10, 12, 12, 16};  // a 13-byte cell holds 12 characters
    // Codes of 98 and more come back as 99; a column of dates alone shows
    // them as a date format again.
    const int32_t codes[] = {2, 0, 99, 101};
    for (int32_t c = 0; c < 4; c++) {
        SmdVar *v = smdGetVar(back, c);
        EXPECT_EQ(colName(back, c), names[c]);
        EXPECT_EQ(smdVarType(v), types[c]) << c;
        EXPECT_EQ(smdVarModelType(v), models[c]) << c;
        EXPECT_EQ(smdVarFieldWidth(v), widths[c]) << c;
        EXPECT_EQ(smdVarDecimals(v), codes[c]) << c;
    }
    EXPECT_EQ(pstr(smdVarGetNotes(smdGetVar(back, 1))), "given name");
    EXPECT_EQ(cellText(back, 0, 1), "61.5");
    EXPECT_EQ(cellText(back, 1, 0), "Ann");
    smdDispose(back);
    smdDispose(t);
}

// A first cell that is empty text stays in its column: the TAB that
// begins the first line after the header ends an empty field.
TEST(DescriptionHeader, AnEmptyFirstCellStaysInItsColumn) {
    txtPrefsReset();
    SmdTable *t = smdNew(2, 2);
    smdAddVar(t, smdVarNew(t, PStr("word"), 6, smdCharacter, 2, 5 << 8), -1);
    smdAddVar(t, smdVarNew(t, PStr("n"), 0, smdNumeric, 0, (10 << 8) | 99), -1);
    smdSetRowCount(t, 2);
    smdVarSetValue(t, smdGetVar(t, 0), 0, PStr("").s);
    smdVarSetValue(t, smdGetVar(t, 0), 1, PStr("b").s);
    setNumber(t, 1, 0, 7);
    setNumber(t, 1, 1, 8);
    TempFile f("described_empty.txt");
    ASSERT_EQ(txtExpWriteTable(t, PStr("t"), 0x40, f.ref), 0);
    FileSpecRec rec = f.rec;
    rec.kind = 0x42;
    uint8_t info[12];
    txtImpInfoFromRecord(txtImpGetPrefs(), info);
    rec.options = info;
    SmdTable *back = txtImpReadFile(&rec, f.ref, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(smdGetRowCount(back), 2);
    EXPECT_EQ(cellText(back, 0, 0), "");
    EXPECT_EQ(cellText(back, 1, 0), "7");
    EXPECT_EQ(cellText(back, 0, 1), "b");
    EXPECT_EQ(cellText(back, 1, 1), "8");
    smdDispose(back);
    smdDispose(t);
}

TEST(DescriptionHeader, Grammar) {
    struct Case {
        const char *what;
        const char *text;
        int32_t cols;         // -1: no table
        const char *alert;    // "" none
        int32_t width, code;  // of column 0 when cols > 0
    } cases[] = {
        {"format width and decimals", "QOBTABLE BEGIN COLUMN BEGIN FORMAT=10.2 END END\r1\r", 1, "", 10, 2},
        {"prefixed width", "QOBTABLE BEGIN COLUMN BEGIN FORMAT=BEST12. END END\r1\r", 1, "", 12, 99},
        {"prefix with decimals", "QOBTABLE BEGIN COLUMN BEGIN FORMAT=BEST12.3 END END\r1\r", -1, "written wrongly", 0,
         0},
        {"declared columns filled up", "QOBTABLE BEGIN COLUMNS=3 COLUMN BEGIN NAME=\"a\" END END\r1\t2\t3\r", 3, "", 0,
         0},
        {"too many columns", "QOBTABLE BEGIN COLUMNS=1 COLUMN BEGIN END COLUMN BEGIN END END\r1\r", -1, "more columns",
         0, 0},
        {"notes end at the close quote", "QOBTABLE BEGIN NOTES=\"a\"b\" END\r1\r", -1, "unknown keyword", 0, 0},
        {"not the file keyword", "TABLE BEGIN END\r1\r", -1, "not a table description", 0, 0},
        {"unclosed quote", "QOBTABLE BEGIN NAME=\"abc", -1, "not closed", 0, 0},
        {"keyword without its =", "QOBTABLE BEGIN ROWS 3 END\r1\r", -1, "written wrongly", 0, 0},
        {"count not a number", "QOBTABLE BEGIN ROWS=x END\r1\r", -1, "whole number", 0, 0},
        {"absurd column count", "QOBTABLE BEGIN COLUMNS=2000000000 END\r1\r", -1, "more than 32767 columns", 0, 0},
        {"more columns than a table holds", "QOBTABLE BEGIN COLUMNS=99999 END\r1\r", -1, "more than 32767 columns", 0,
         0},
        {"a negative count", "QOBTABLE BEGIN COLUMNS=-1 END\r1\r", -1, "whole number", 0, 0},
        {"begin twice", "QOBTABLE BEGIN BEGIN END\r1\r", -1, "out of place", 0, 0},
        {"word too long", "QOBTABLE BEGIN NAME=\"0123456789012345678901234567890123456789012345678901234567890123\"",
         -1, "too long", 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ImportPref p = defaultPrefs();
        p.options = txtOptHeader;
        SmdTable *t = nullptr;
        auto seen = withAlerts(1, [&] { t = importText(bytesOf(c.text), p); });
        if (c.cols < 0) {
            EXPECT_EQ(t, nullptr);
        } else {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(smdGetColCount(t), c.cols);
            if (c.width) {
                EXPECT_EQ(smdVarFieldWidth(smdGetVar(t, 0)), c.width);
                EXPECT_EQ(smdVarDecimals(smdGetVar(t, 0)), c.code);
            }
        }
        if (c.alert[0]) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(contains(seen[0], c.alert)) << seen[0];
        } else {
            EXPECT_TRUE(seen.empty());
        }
        smdDispose(t);
    }
    txtPrefsReset();
}

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// The cells of every row as the browser parsed them, entities decoded.
std::vector<std::vector<std::string>> browserCells(const std::string &dom) {
    std::vector<std::vector<std::string>> rows;
    std::regex row("<tr>([\\s\\S]*?)</tr>"), cell("<t[dh][^>]*>([\\s\\S]*?)</t[dh]>");
    for (std::sregex_iterator r(dom.begin(), dom.end(), row), end; r != end; ++r) {
        std::string inner = (*r)[1];
        std::vector<std::string> cells;
        for (std::sregex_iterator c(inner.begin(), inner.end(), cell); c != end; ++c) {
            std::string s = (*c)[1];
            s = std::regex_replace(s, std::regex("^\\s+|\\s+$"), "");
            s = std::regex_replace(s, std::regex("&lt;"), "<");
            s = std::regex_replace(s, std::regex("&gt;"), ">");
            s = std::regex_replace(s, std::regex("&amp;"), "&");
            cells.push_back(s);
        }
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

// The exported page as a real browser reads it (Debian's chromium, headless):
// its table holds the table's names and values.
TEST(TextExport, HtmlTableReadByABrowser) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed: the browser check of the HTML export is skipped";
    txtPrefsReset();
    SmdTable *t = smdNew(2, 2);
    smdAddVar(t, smdVarNew(t, PStr("Gr\x9A\xA7\x65"), 0, smdNumeric, 0, 0), -1);  // Größe
    smdAddVar(t, smdVarNew(t, PStr("name"), 12, smdCharacter, 2, 0), -1);  // markup characters escaped
    smdSetRowCount(t, 2);
    smdSetName(t, PStr("Class"));
    setNumber(t, 0, 0, 1.5);
    setNumber(t, 0, 1, -3);
    smdVarSetValue(t, smdGetVar(t, 1), 0, PStr("a<b & c>").s);
    smdVarSetValue(t, smdGetVar(t, 1), 1, PStr("\x8E na\x95ve").s);  // é naïve: the page's character set
    std::string page = exported(t, 0x4000);
    smdDispose(t);
    std::string dir = (std::filesystem::temp_directory_path() / "qob_io_browser").string();
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/class.html", std::ios::binary) << page;
    std::string cmd = "chromium --headless --no-sandbox --disable-gpu --user-data-dir='" + dir +
                      "/profile' --dump-dom 'file://" + dir + "/class.html' 2>/dev/null > '" + dir + "/dom.txt'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir + "/dom.txt");
    std::string dom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    EXPECT_NE(dom.find("<caption>Class</caption>"), std::string::npos) << dom;
    // The browser's DOM is UTF-8.
    std::vector<std::vector<std::string>> expected = {
        {"", "Gr\xC3\xB6\xC3\x9F\x65", "name"}, {"1", "1.5", "a<b & c>"}, {"2", "-3", "\xC3\xA9 na\xC3\xAFve"}};
    EXPECT_EQ(browserCells(dom), expected) << dom;
}
#endif

// A field holding the delimiter, a double quote or a line end, or wrapped
// in single quotes, is written between double quotes with its quotes
// doubled, so that it reads back whole; other fields are written as they
// are. R 4.2.2 reads the file written here,
//   d <- read.delim("quoted.txt"); dput(d$name); dput(d$n)
//   c("a\tb", "say \"hi\"", "two\nlines", "'x'", "plain", "\n") 1:6
// (R makes the lone CR of the last a LF); the program's own import with
// strip quotes gives every cell back as it was.
TEST(TextExport, FieldsThatWouldSplitAreQuoted) {
    txtPrefsReset();
    const char *cells[] = {"a\tb", "say \"hi\"", "two\nlines", "'x'", "plain", "\r"};
    SmdTable *t = smdNew(2, 6);
    smdAddVar(t, smdVarNew(t, PStr("name"), 11, smdCharacter, 2, 10 << 8), -1);
    smdAddVar(t, smdVarNew(t, PStr("n"), 0, smdNumeric, 0, 0), -1);
    smdSetRowCount(t, 6);
    for (int32_t r = 0; r < 6; r++) {
        smdVarSetValue(t, smdGetVar(t, 0), r, PStr(cells[r]).s);
        setNumber(t, 1, r, r + 1);
    }
    const std::string want = "name\tn\r\n\"a\tb\"\t1\r\n\"say \"\"hi\"\"\"\t2\r\n\"two\nlines\"\t3\r\n\"'x'\"\t4\r\n"
                             "plain\t5\r\n\"\r\"\t6\r\n";
    EXPECT_EQ(exported(t, 0x20), want);
    // With a comma between fields a comma is what needs the quotes.
    ExportPref *e = txtExpGetPrefs();
    e->fieldDelim[0] = 1;
    e->fieldDelim[1] = ',';
    smdVarSetValue(t, smdGetVar(t, 0), 0, PStr("Smith, J").s);
    std::string comma = exported(t, 0);
    EXPECT_EQ(comma.substr(0, 13), "\"Smith, J\",1\r");
    txtPrefsReset();
    smdVarSetValue(t, smdGetVar(t, 0), 0, PStr(cells[0]).s);
    for (uint16_t kind : {0x20, 0x40}) {
        SCOPED_TRACE(kind);
        TempFile f("quoted.txt");
        ASSERT_EQ(txtExpWriteTable(t, PStr("q"), kind, f.ref), 0);
        ImportPref p = defaultPrefs();
        p.options = kind | txtOptStrip;
        p.blankSingle = 0;
        SmdTable *back = nullptr;
        std::vector<std::string> seen = withAlerts(1, [&] { back = importText(f.contents(), p); });
        EXPECT_TRUE(seen.empty()) << seen[0];
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(smdGetColCount(back), 2);
        ASSERT_EQ(smdGetRowCount(back), 6);
        for (int32_t r = 0; r < 6; r++) {
            EXPECT_EQ(cellText(back, 0, r), cells[r]) << r;
            EXPECT_EQ(cellText(back, 1, r), std::to_string(r + 1)) << r;
        }
        smdDispose(back);
    }
    smdDispose(t);
}
