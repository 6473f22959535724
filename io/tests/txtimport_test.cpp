// Delimited text import: against R's read.delim on the same files, and the
// field, line, type and widening rules.
#include "io/tests/iotest.h"

#include <algorithm>

#include "foundation/dates.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "kit/resource.h"
#include "table/smdfile.h"

namespace {

std::vector<std::string> column(SmdTable *t, int32_t c) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) out.push_back(cellText(t, c, r));
    return out;
}

ImportPref prefs(uint16_t options, bool tab, bool single, bool runs, bool comma, bool cr = true, bool lf = true) {
    ImportPref p = defaultPrefs();
    p.options = options;
    p.tab = tab;
    p.blankSingle = single;
    p.blankRuns = runs;
    p.comma = comma;
    p.cr = cr;
    p.lf = lf;
    return p;
}

// A column name as a note shows it, between the program's curly quotes.
std::string named(const char *name) { return "\xD2" + std::string(name) + "\xD3"; }

}  // namespace

// Expected values from R 4.2 (Debian), for each file:
//   d <- read.delim(file, na.strings = c("", ".", "NaN"))
//   sprintf("%.17g", d$score); sprintf("%.17g", d$ratio); d$name
TEST(TextImport, MatchesReadDelimForEveryLineEnd) {
    const std::vector<std::string> score = {"12.5", "-3", "NA", "7.125", "1234567.8910000001", "NA"};
    const std::vector<std::string> ratio = {"0.10000000000000001", "0.001", "25000", "-0.000123456789",
                                            "3.14159265358979",    "NA"};
    const std::vector<std::string> name = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
    const std::vector<std::string> id = {"1", "2", "3", "4", "5", "6"};
    for (const char *file : {"mixed_lf.txt", "mixed_crlf.txt", "mixed_cr.txt"}) {
        SCOPED_TRACE(file);
        SmdTable *t = importText(fixture(file), prefs(txtOptNames, true, false, false, false));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(smdGetColCount(t), 4);
        EXPECT_EQ(colName(t, 0), "id");
        EXPECT_EQ(colName(t, 3), "ratio");
        EXPECT_EQ(smdVarType(smdGetVar(t, 1)), smdCharacter);
        EXPECT_EQ(smdVarModelType(smdGetVar(t, 1)), 2);
        EXPECT_EQ(smdVarModelType(smdGetVar(t, 2)), 0);
        EXPECT_EQ(column(t, 0), id);
        EXPECT_EQ(column(t, 1), name);
        EXPECT_EQ(column(t, 2), score);
        EXPECT_EQ(column(t, 3), ratio);
        EXPECT_EQ(smdIsModified(t), 0);
        smdDispose(t);
    }
}

// R: d <- read.csv("quoted.csv", quote = "\"'"); sprintf("%.17g", d$area)
TEST(TextImport, StripsQuotesLikeReadCsv) {
    SmdTable *t = importText(fixture("quoted.csv"), prefs(txtOptNames | txtOptStrip, false, false, false, true));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(colName(t, 0), "city");
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"Oslo", "Bergen", "Tromso"}));
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"709037", "289330", "77544"}));
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"454", "465.30000000000001", "2521"}));
    smdDispose(t);
}

// With strip quotes a field that begins with a double quote runs to its
// closing quote, over delimiters and line ends, and "" in it is one quote.
// R 4.2.2: d <- read.csv("quoted_fields.csv")
//   dput(d$name) c("Smith, J", "two\nlines", "plain", "")
//   dput(d$n)    1:4
//   dput(d$note) c("said \"hi\"", "plain", "x", "a,\"b\",c")
TEST(TextImport, QuotedFieldsLikeReadCsv) {
    SmdTable *t = nullptr;
    std::vector<std::string> seen = withAlerts(1, [&] {
        t = importText(fixture("quoted_fields.csv"), prefs(txtOptNames | txtOptStrip, false, false, false, true));
    });
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(seen.empty()) << seen[0];
    ASSERT_EQ(smdGetColCount(t), 3);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"Smith, J", "two\nlines", "plain", ""}));
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"said \"hi\"", "plain", "x", "a,\"b\",c"}));
    smdDispose(t);

    struct Case {
        const char *what, *text;
        std::vector<std::vector<std::string>> cells;  // by column
        const char *note;                             // "" none
    } cases[] = {
        {"a quote across the buffer's end", nullptr, {}, "1 field was longer than 255 characters and was cut to 255 (row 1)."},
        {"text after the closing quote joins the field", "\"ab\"cd,2\n", {{"abcd"}, {"2"}}, ""},
        {"blanks around a quoted field go", "  \"a b\"  ,2\n", {{"a b"}, {"2"}}, ""},
        {"a quote inside a field is a character", "x\"y,2\n", {{"x\"y"}, {"2"}}, ""},
        {"quoted fields past the last column are skipped whole",
         "a,1\nb,2,\"x\ny\",z\nc,3\n",
         {{"a", "b", "c"}, {"1", "2", "3"}},
         "1 line has more fields than the table has columns; its extra fields were dropped (row 2)."},
        {"an unclosed quote takes the rest of the file, and says so",
         "a,1\n\"b,2\nc,3\n",
         {{"a", "b,2\nc,3\n"}, {"1", "NA"}},
         "in row 2 is never closed"},
    };
    // The file is read in 6144-byte blocks: the first ends between the two
    // quotes of the doubled one.
    std::string big = std::string(6144 - 3 - 3, 'x') + ",1\n\"p\"\"q\",2\n";
    cases[0].text = big.c_str();
    cases[0].cells = {{std::string(255, 'x'), "p\"q"}, {"1", "2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmdTable *u = nullptr;
        std::vector<std::string> notes =
            withAlerts(1, [&] { u = importText(bytesOf(c.text), prefs(txtOptStrip, false, false, false, true)); });
        ASSERT_NE(u, nullptr);
        ASSERT_EQ(smdGetColCount(u), (int32_t)c.cells.size());
        for (size_t i = 0; i < c.cells.size(); i++) EXPECT_EQ(column(u, (int32_t)i), c.cells[i]) << i;
        if (c.note[0]) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_TRUE(contains(notes[0], c.note)) << notes[0];
        } else {
            EXPECT_TRUE(notes.empty()) << notes[0];
        }
        smdDispose(u);
    }
}

// A field whose text is no value of its numeric column is set missing, and
// the import says so once at its end: how many, the first row, the columns.
// Empty fields, the missing-value text, NA and NaN are missing values (as
// to R), not lost. R 4.2.2 reads every field as a number:
//   e <- read.delim("numbers_text.txt", colClasses = "character")
//   dput(suppressWarnings(as.numeric(e$mpg)))  c(21, 22.8, NA, NA, Inf)
//   dput(suppressWarnings(as.numeric(e$hp)))   c(110, Inf, -Inf, NaN, 93)
// The table holds no infinity (its bits are the table's missing value):
// the three infinities and rotary are the four fields set missing.
TEST(TextImport, FieldsSetMissingAreToldOnce) {
    SmdTable *t = nullptr;
    std::vector<std::string> seen = withAlerts(
        1, [&] { t = importText(fixture("numbers_text.txt"), prefs(txtOptNames, true, false, false, false)); });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"21", "22.800000000000001", "NA", "NA", "NA"}));
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"110", "NA", "NA", "NA", "93"}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "4 fields were set missing")) << seen[0];
    EXPECT_TRUE(contains(seen[0], "the first in row 2")) << seen[0];
    EXPECT_TRUE(contains(seen[0], ("Columns: " + named("hp") + " and " + named("mpg") + ".").c_str())) << seen[0];
    smdDispose(t);

    struct Case {
        const char *what, *text;
        std::string note;  // "" none
    } cases[] = {
        {"one field", "x\n1\nrotary\n",
         "1 field was set missing: its text is not a number the column can hold (row 2). Column: " + named("x") + "."},
        {"missing values are no loss", "x\ty\n1\tb\n\tc\n.\td\nNA\te\nNaN\tf\nnan\tg\n", ""},
        {"more columns than are named", "a\tb\tc\td\te\n1\t1\t1\t1\t1\nu\tv\tw\tx\t1\n",
         "Columns: " + named("a") + ", " + named("b") + ", " + named("c") + " and 1 more."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmdTable *u = nullptr;
        std::vector<std::string> notes =
            withAlerts(1, [&] { u = importText(bytesOf(c.text), prefs(txtOptNames, true, false, false, false)); });
        ASSERT_NE(u, nullptr);
        if (!c.note.empty()) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_TRUE(contains(notes[0], c.note.c_str())) << notes[0];
        } else {
            EXPECT_TRUE(notes.empty()) << notes[0];
        }
        smdDispose(u);
    }
}

// A number written with more than 40 characters keeps them all.
// R 4.2.2: sprintf("%.17g", read.delim("long.txt")$x) with the lines below
//   "1" "1.2345678901234567e+42" "0.10000000000000001"
TEST(TextImport, LongNumberTextsAreReadWhole) {
    SmdTable *t = importText(bytesOf("x\n1\n1234567890123456789012345678901234567890123\n"
                                     "0.10000000000000000555111512312578270211815834045\n"),
                             prefs(txtOptNames, true, false, false, false));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"1", "1.2345678901234567e+42", "0.10000000000000001"}));
    smdDispose(t);
}

TEST(TextImport, FieldRules) {
    struct Case {
        const char *what;
        const char *text;
        ImportPref p;
        std::vector<std::vector<std::string>> cells;  // by column
        const char *note = "";                        // "" none
    } cases[] = {
        {"default prefs: a blank and a tab both split", "a b\tc\r", defaultPrefs(), {{"a"}, {"b"}, {"c"}}},
        {"blank mode 2 keeps single blanks", "a b  c\r", prefs(0, false, false, true, false), {{"a b"}, {"c"}}},
        {"no delimiter, blanks off: one field", "a b\tc\r", prefs(0, false, false, false, false), {{"a b\tc"}}},
        {"more fields than columns are dropped, with a word",
         "a\tb\r1\t2\t3\r4\r",
         prefs(txtOptNames, true, false, false, false),
         {{"1", "4"}, {"2", "NA"}},
         "1 line has more fields than the table has columns; its extra fields were dropped (row 1)."},
        {"empty fields past the last column are no loss",
         "a\tb\r1\t2\t \t\r4\t5\t\r",
         prefs(txtOptNames, true, false, false, false),
         {{"1", "4"}, {"2", "5"}}},
        {"so too with strip quotes, over quoted line ends",
         "a,b\r1,2,\"x\ry\",3\r4,5,\"\"\r6,7,z\r",
         prefs(txtOptNames | txtOptStrip, false, false, false, true),
         {{"1", "4", "6"}, {"2", "5", "7"}},
         "2 lines have more fields than the table has columns; their extra fields were dropped (the first in row 1)."},
        {"strip: only matching quotes go",
         "\"abc\"\t'x\r",
         prefs(txtOptStrip, true, false, false, false),
         {{"abc"}, {"'x"}}},
        {"with strip quotes a delimiter inside double quotes stays",
         "\"a,b\"\r",
         prefs(txtOptStrip, false, false, false, true),
         {{"a,b"}}},
        {"without strip quotes a delimiter inside quotes splits",
         "\"a,b\"\r",
         prefs(0, false, false, false, true),
         {{"\"a"}, {"b\""}}},
        {"semicolon ends lines", "1;2;3", prefs(0, true, false, false, false, false, false), {{"1", "2", "3"}}},
        {"empty lines and CR LF pairs vanish", "1\r\n\r\n\r\n2\r\n", defaultPrefs(), {{"1", "2"}}},
    };
    cases[9].p.semicolon = 1;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmdTable *t = nullptr;
        std::vector<std::string> seen = withAlerts(1, [&] { t = importText(bytesOf(c.text), c.p); });
        ASSERT_NE(t, nullptr);
        if (c.note[0]) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(contains(seen[0], c.note)) << seen[0];
        } else {
            EXPECT_TRUE(seen.empty()) << seen[0];
        }
        ASSERT_EQ(smdGetColCount(t), (int32_t)c.cells.size());
        for (size_t i = 0; i < c.cells.size(); i++) EXPECT_EQ(column(t, (int32_t)i), c.cells[i]) << i;
        smdDispose(t);
    }
}

TEST(TextImport, TypesComeFromTheFirstDataLine) {
    ImportPref p = prefs(0, true, false, false, false);
    SmdTable *t = nullptr;
    std::vector<std::string> seen = withAlerts(1, [&] {
        t = importText(bytesOf("1\tx\t\t2.5\r"
                               "n/a\ty\tlonger text\t3\r"),
                       p);
    });
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(seen.size(), 1u);  // n/a is no number: the import says so
    EXPECT_TRUE(contains(seen[0], "1 field was set missing")) << seen[0];
    ASSERT_EQ(smdGetColCount(t), 4);
    const int32_t types[] = {smdNumeric, smdCharacter, smdCharacter, smdNumeric};
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(smdVarType(smdGetVar(t, i)), types[i]) << i;
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"1", "NA"}));
    // An empty first field gives width 0, then the longer value widens it
    // and keeps the earlier one.
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"", "longer text"}));
    EXPECT_GE(smdVarFieldWidth(smdGetVar(t, 2)), 11);
    smdDispose(t);

    // A date on the first line is text; in a numeric column it is seconds,
    // and a text wider than the column gives it a date format.
    t = importText(bytesOf("01/02/2000\t5\r"
                           "x\t01/02/2000 10:30:00\r"),
                   p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(smdVarType(smdGetVar(t, 0)), smdCharacter);
    EXPECT_EQ(smdVarType(smdGetVar(t, 1)), smdNumeric);
    EXPECT_FALSE(numIsMissing(cellNumber(t, 1, 1)));
    EXPECT_GE(smdVarDecimals(smdGetVar(t, 1)), 100);
    smdDispose(t);
}

// The empty name is renamed, and the import says so.
TEST(TextImport, TrailingDelimiterOfTheHeadingMakesAnEmptyName) {
    SmdTable *t = nullptr;
    std::vector<std::string> seen = withAlerts(
        1, [&] { t = importText(bytesOf("a\tb\t\r1\t2\t3\r"), prefs(txtOptNames, true, false, false, false)); });
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdGetColCount(t), 3);
    EXPECT_EQ(cellText(t, 2, 0), "3");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "1 column was renamed: its name was empty or repeated an earlier name.")) << seen[0];
    smdDispose(t);
}

// A long file of CR LF lines, where pairs cross the 6144-byte buffer, reads
// as the same file with LF alone.
TEST(TextImport, CrLfAcrossBufferBlocks) {
    std::string lf, crlf;
    for (int32_t i = 0; i < 3000; i++) {
        std::string line = std::to_string(i) + "\t" + std::to_string(i * 0.25) + "\tw" + std::to_string(i % 7);
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    ImportPref p = prefs(0, true, false, false, false);
    SmdTable *a = importText(bytesOf(lf), p), *b = importText(bytesOf(crlf), p);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(smdGetRowCount(a), 3000);
    ASSERT_EQ(smdGetRowCount(b), 3000);
    for (int32_t r = 0; r < 3000; r++)
        for (int32_t c = 0; c < 3; c++) ASSERT_EQ(cellText(a, c, r), cellText(b, c, r)) << r << "," << c;
    EXPECT_EQ(cellText(b, 1, 2999), "749.75");
    smdDispose(a);
    smdDispose(b);
}

TEST(TextImport, FilesWithoutDataAreRefused) {
    for (const char *text : {"", " \r\n\t\r"}) {
        SmdTable *t = nullptr;
        auto seen = withAlerts(1, [&] { t = importText(bytesOf(text), defaultPrefs()); });
        EXPECT_EQ(t, nullptr);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(contains(seen[0], "holds no data")) << seen[0];
    }
}

// The 1000-column question: Cancel gives no table; going ahead it comes
// once more for the first data line.
TEST(TextImport, ManyColumnsAsk) {
    std::string names, data;
    for (int32_t i = 0; i < 1001; i++) {
        names += "c" + std::to_string(i) + "\t";
        data += std::to_string(i) + "\t";
    }
    Bytes bytes = bytesOf(names + "\r" + data + "\r");
    ImportPref p = prefs(txtOptNames, true, false, false, false);
    SmdTable *t = nullptr;
    auto seen = withAlerts(2, [&] { t = importText(bytes, p); });
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "more than 1000 columns")) << seen[0];
    int32_t before = alertLast()->count;
    withAlerts(1, [&] { t = importText(bytes, p); });
    // The heading asks, then the first data line; the note tells of the
    // empty name after the last TAB, renamed.
    EXPECT_EQ(alertLast()->count - before, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(smdGetColCount(t), 1002);
    smdDispose(t);
}

// Numbers as the compiler reads the same decimal literals (correctly
// rounded): short plain numbers, the longest the quick conversion takes,
// and those past it (more digits, exponents, beyond 2^53) that go the long
// way.
TEST(TextImport, NumbersAreCorrectlyRounded) {
    struct {
        const char *text;
        double want;
    } cases[] = {
        {"1", 1},
        {"0.1", 0.1},
        {"123456.789", 123456.789},
        {"-0.5", -0.5},
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {"-0", -0.0},
        {"9999999", 9999999},
        {"1234567.1234567", 1234567.1234567},
        {"12345678", 12345678},
        {"12345678.5", 12345678.5},
        {"0.12345678", 0.12345678},
        {"00000000000000000001", 1},
        {"1e3", 1e3},
        {"2.5E-3", 2.5e-3},
        {"0.30000000000000004", 0.30000000000000004},
        {"9007199254740993", 9007199254740993.0},
        {"123456789012345678901234", 123456789012345678901234.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    std::string text;
    for (auto &c : cases) text += std::string(c.text) + "\n";
    SmdTable *t = importText(bytesOf(text), prefs(0, true, false, false, false));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdGetRowCount(t), (int32_t)(sizeof cases / sizeof cases[0]));
    ASSERT_EQ(smdVarType(smdGetVar(t, 0)), smdNumeric);
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        double d = 0;
        smdVarValue(t, smdGetVar(t, 0), r, &d);
        uint64_t got, want;
        memcpy(&got, &d, 8);
        memcpy(&want, &cases[r].want, 8);
        EXPECT_EQ(got, want) << cases[r].text << " read as " << d;
    }
    smdDispose(t);
}

// Empty lines whose line ends straddle the end of the importer's 6144-byte
// read: they vanish as they do anywhere else, with no row of missing values.
TEST(TextImport, EmptyLinesVanishAcrossTheReadBuffer) {
    std::string text;
    for (int i = 0; i < 2047; i++) text += "7\r\n";  // 6141 bytes
    text += "8\r\n\r\n\r\n9\r\n";                    // the buffer ends after "8\r\n"
    SmdTable *t = importText(bytesOf(text), defaultPrefs());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdGetRowCount(t), 2049);
    EXPECT_EQ(cellText(t, 0, 2047), "8");
    EXPECT_EQ(cellText(t, 0, 2048), "9");
    smdDispose(t);
}

// A date in a later line of a numeric column gives the column a date
// format as wide as that format's longest text, and one that shows the
// time when the text has one: what the grid and every export show is the
// date whole.
TEST(TextImport, DatesInANumericColumnAreShownWhole) {
    struct Case {
        const char *later, *shown;
        int32_t code;
    } cases[] = {
        {"01/01/1960 00:00:00", "01/01/1960 00:00:00", 106},
        {"02/29/2000 13:05", "02/29/2000 13:05", 105},
        {"Friday, January 1, 1960", "Friday, January 1, 1960", 102},
        {"Wed, Sep 27, 1995", "Wed, Sep 27, 1995", 103},
    };
    ImportPref tabs = defaultPrefs();
    tabs.blankSingle = 0;  // blanks inside a field stay
    for (const Case &c : cases) {
        std::string text = std::string("1\n") + c.later + "\n";
        SmdTable *t = importText(bytesOf(text), tabs);
        ASSERT_TRUE(t) << c.later;
        SmdVar *v = smdGetVar(t, 0);
        ASSERT_EQ(smdVarType(v), smdNumeric) << c.later;
        EXPECT_EQ(smdVarDecimals(v), c.code) << c.later;
        EXPECT_GE(smdVarFieldWidth(v), dateWidthForFormat(c.code)) << c.later;
        Str255 s;
        smdCellText(t, v, 1, s, 0);
        EXPECT_EQ(pstr(s), c.shown) << c.later;
        smdDispose(t);
    }
}

// A UTF-8 file, and any other file holding more than ASCII (taken as
// Windows-1252, as a Windows user's other programs write it), comes in in
// the program's character set (Mac Roman); what it lacks becomes "?" and is
// counted in one note. Which of the two a file is, the whole file decides.
TEST(TextImport, FileTextIsConvertedToTheProgramsCharacters) {
    // python3: 'größe'.encode('mac_roman') == b'gr\x9a\xa7e';
    //          'naïve—€'.encode('mac_roman') == b'na\x95ve\xd1\xdb'
    //          'größe'.encode('cp1252') == b'gr\xf6\xdfe';
    //          'naïve—€…'.encode('cp1252') == b'na\xefve\x97\x80\x85'
    //          '…'.encode('mac_roman') == b'\xc9'; 'é' is 0xe9 and 0x8e
    //          '½×'.encode('cp1252') == b'\xbd\xd7' (neither in Mac Roman);
    //          b'\x81' is no character of cp1252
    // A UTF-8 start and a Windows-1252 byte past the first 64 KiB block.
    std::string late = "w\tn\ncaf\xC3\xA9-cr\xC3\xA8me\t1\n";
    while (late.size() < 70000) late += "abcdefghijklmnopqrstuvwxyz\t3\n";
    late += "d\xE9\t2\n";
    struct Case {
        const char *what;
        std::string file;
        const char *first, *second;
        int32_t notes;
        const char *note;
    } cases[] = {
        {"UTF-8", "w\tn\ngr\xC3\xB6\xC3\x9F" "e\t1\nna\xC3\xAFve\xE2\x80\x94\xE2\x82\xAC\t2\n", "gr\x9A\xA7" "e",
         "na\x95ve\xD1\xDB", 0, nullptr},
        {"not in the set", "w\tn\n\xE6\x97\xA5\xE6\x9C\xAC\t1\nx\xF0\x9F\x98\x80\t2\n", "??", "x?", 1,
         "3 characters of the file have no equivalent"},
        {"BOM", "\xEF\xBB\xBFw\tn\nabc\t1\nd\t2\n", "abc", "d", 0, nullptr},
        // A byte-order mark declares UTF-8: a byte that is none is read as
        // Windows-1252, and the note says so.
        {"BOM and a stray byte", "\xEF\xBB\xBFw\tn\nabc\t1\nd\xE9\t2\n", "abc", "d\x8E", 1,
         "1 byte of the file is not UTF-8, as the rest of it is; it was read as a Windows-1252 character."},
        {"Windows-1252", "w\tn\ngr\xF6\xDF" "e\t1\nna\xEFve\x97\x80\x85\t2\n", "gr\x9A\xA7" "e",
         "na\x95ve\xD1\xDB\xC9", 0, nullptr},
        {"Windows-1252 not in the set", "w\tn\n\xBD\xD7\t1\nx\x81\t2\n", "??", "x?", 1,
         "3 characters of the file have no equivalent"},
        // The same after a long plain start, which is looked at a word at a time.
        {"UTF-8 after plain text", "w\tn\nabcdefghijklmnopqrs\t1\nna\xC3\xAFve\t2\n", "abcdefghijklmnopqrs",
         "na\x95ve", 0, nullptr},
        {"Windows-1252 after plain text", "w\tn\nabcdefghijklmnopqrs\t1\nd\xE9\t2\n", "abcdefghijklmnopqrs",
         "d\x8E", 0, nullptr},
        // UTF-8 for 64 KiB, then one byte that is not: the UTF-8 stays
        // UTF-8 ('é', not the 'Ã©' of its bytes read as cp1252; 'è' is Mac
        // Roman 0x8f), the one byte is read as Windows-1252, and the note
        // counts it. One letter of UTF-8 beside one stray byte could be
        // either; a file of Windows-1252 letters stays Windows-1252:
        // "cp1252 pair" below, 'Ï¨' is the valid UTF-8 b'\xcf\xa8'.
        {"Windows-1252 late in the file", late, "caf\x8E-cr\x8Fme", "d\x8E", 1,
         "1 byte of the file is not UTF-8, as the rest of it is; it was read as a Windows-1252 character."},
        {"cp1252 pair", "w\tn\n\xCF\xA8x\t1\nd\xE9\t2\n", "\xEC\xACx", "d\x8E", 0, nullptr},
    };
    ImportPref p = defaultPrefs();
    p.options = txtOptNames;
    for (const Case &c : cases) {
        SmdTable *t = nullptr;
        std::vector<std::string> seen = withAlerts(1, [&] { t = importText(bytesOf(c.file), p); });
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(colName(t, 0), "w") << c.what;
        EXPECT_EQ(colName(t, 1), "n") << c.what;
        int32_t last = smdGetRowCount(t) - 1;
        ASSERT_EQ(last, std::count(c.file.begin(), c.file.end(), '\n') - 2) << c.what;  // one row a line past the names
        EXPECT_EQ(cellText(t, 0, 0), c.first) << c.what;
        EXPECT_EQ(cellText(t, 0, last), c.second) << c.what;
        EXPECT_EQ(cellText(t, 1, last), "2") << c.what;
        ASSERT_EQ((int32_t)seen.size(), c.notes) << c.what;
        if (c.note) {
            EXPECT_TRUE(contains(seen[0], c.note)) << seen[0];
        }
        smdDispose(t);
    }
}

// A file whose first field is empty keeps that field: the first line's
// values stay in their columns (the first, empty, making it character).
TEST(TextImport, AnEmptyFirstFieldOfTheFileStays) {
    for (const char *file : {"\t2\n1\t3\n", "\r\n\t2\r\n1\t3\r\n"}) {
        SmdTable *t = importText(bytesOf(file), defaultPrefs());
        ASSERT_TRUE(t);
        ASSERT_EQ(smdGetColCount(t), 2);
        ASSERT_EQ(smdGetRowCount(t), 2);
        EXPECT_EQ(smdVarType(smdGetVar(t, 0)), smdCharacter);
        EXPECT_EQ(cellText(t, 0, 0), "");
        EXPECT_EQ(cellText(t, 1, 0), "2");
        EXPECT_EQ(cellText(t, 0, 1), "1");
        EXPECT_EQ(cellText(t, 1, 1), "3");
        smdDispose(t);
    }
}

// A date in a later line of a numeric column is its value whether or not
// its text is longer than the column's width; only a longer one widens the
// column. R: o <- as.POSIXct("1904-01-01", tz = "UTC");
//   as.numeric(difftime(as.POSIXct(c("2023-03-02 00:00", "2023-03-02 10:30",
//     "1999-12-31 23:59"), tz = "UTC"), o, units = "secs"))
//   3760560000 3760597800 3029529540
TEST(TextImport, ADateThatFitsItsColumnIsStoredAsItsValue) {
    SmdTable *t = importText(bytesOf("n\twhen\n1\t1\n2\t03/02/2023\n3\t03/02/2023 10:30\n4\t12/31/1999 23:59\n"),
                             prefs(txtOptNames, true, false, false, false));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdVarType(smdGetVar(t, 1)), smdNumeric);
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"1", "3760560000", "3760597800", "3029529540"}));
    EXPECT_GE(smdVarDecimals(smdGetVar(t, 1)), 100);
    smdDispose(t);
    // Seventeen dates, each as wide as the column's width of 10, after a
    // number: the column shows numbers, and the note says what was read.
    std::string text = "n\twhen\n0\t0\n";
    for (int32_t i = 1; i <= 17; i++) text += std::to_string(i) + "\t03/02/2023\n";
    std::vector<std::string> seen =
        withAlerts(1, [&] { t = importText(bytesOf(text), prefs(txtOptNames, true, false, false, false)); });
    ASSERT_NE(t, nullptr);
    for (int32_t r = 1; r <= 17; r++) EXPECT_EQ(cellText(t, 1, r), "3760560000") << r;
    EXPECT_EQ(smdVarDecimals(smdGetVar(t, 1)), 99);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], ("17 fields were read as dates or times in a column that shows numbers (the first in "
                                   "row 2). Column: " + named("when") + ".").c_str()))
        << seen[0];
    smdDispose(t);
}

// A column whose first field is empty is character: a later text keeps
// its value, a later number its text.
TEST(TextImport, AColumnWhoseFirstFieldIsEmptyIsCharacter) {
    SmdTable *t = importText(bytesOf("a\tb\n\t1\nthree\t2\n4\t3\n"), prefs(txtOptNames, true, false, false, false));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdVarType(smdGetVar(t, 0)), smdCharacter);
    EXPECT_EQ(smdVarModelType(smdGetVar(t, 0)), 2);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"", "three", "4"}));
    smdDispose(t);
}

// The import preferences the program ships take TAB alone between fields:
// commas inside a field of a tab-delimited file stay in it.
TEST(TextImport, ShippedPreferencesSplitAtTabsOnly) {
    Handle h = Get1Resource(kitFourCC("IMPF"), 200);
    ASSERT_NE(h, nullptr);
    ASSERT_GE(GetHandleSize(h), 36);
    ImportPref shipped;
    memcpy(&shipped, *h, sizeof shipped);
    const uint8_t *b = (const uint8_t *)*h;
    shipped.options = (uint16_t)(b[0] | b[1] << 8);
    EXPECT_EQ(shipped.tab, 1);
    EXPECT_EQ(shipped.comma, 0);
    SmdTable *t = importText(bytesOf("name\tsize\tnote\nSmith, John\t1,234\t3,14\n"), shipped);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdGetColCount(t), 3);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"Smith, John"}));
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"3,14"}));
    smdDispose(t);
}

// A UTF-16 file with its byte-order mark, little- or big-endian, reads as
// its letters. The fixtures, python3:
//   text = 'name\tscore\tcity\r\nRen\u00e9\t1.5\tZ\u00fcrich\r\nGro\u00dfe\t-2\tS\u00e3o Paulo\r\n'
//          '\u20acuro\t3e2\tx\U0001F600\r\n'
//   b'\xff\xfe' + text.encode('utf-16-le'), b'\xfe\xff' + text.encode('utf-16-be')
// R 4.2.2: d <- read.delim("utf16le.txt", fileEncoding = "UTF-16LE") (and
// "UTF-16BE"): names(d) "name" "score" "city"; dput(d$name)
// c("René", "Große", "€uro"); sprintf("%.17g", d$score) "1.5" "-2" "300";
// dput(d$city) c("Zürich", "São Paulo", "x😀"). In the program's characters
// (python3 'René'.encode('mac_roman') == b'Ren\x8e' ...) the emoji, which
// it lacks, is "?" and counted.
TEST(TextImport, Utf16FilesReadAsReadDelimDoes) {
    for (const char *file : {"utf16le.txt", "utf16be.txt"}) {
        SCOPED_TRACE(file);
        SmdTable *t = nullptr;
        std::vector<std::string> seen =
            withAlerts(1, [&] { t = importText(fixture(file), prefs(txtOptNames, true, false, false, false)); });
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(smdGetColCount(t), 3);
        EXPECT_EQ(colName(t, 0), "name");
        EXPECT_EQ(colName(t, 2), "city");
        EXPECT_EQ(column(t, 0), (std::vector<std::string>{"Ren\x8E", "Gro\xA7" "e", "\xDBuro"}));
        EXPECT_EQ(column(t, 1), (std::vector<std::string>{"1.5", "-2", "300"}));
        EXPECT_EQ(column(t, 2), (std::vector<std::string>{"Z\x9Frich", "S\x8Bo Paulo", "x?"}));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(contains(seen[0], "1 character of the file has no equivalent")) << seen[0];
        smdDispose(t);
    }
    // A lone surrogate and an odd last byte are no characters: each is "?".
    // python3: b'\xff\xfe' + 'a\tb\n'.encode('utf-16-le') + b'\x00\xd8' +
    //          'x\t1\n'.encode('utf-16-le') + b'y'
    Bytes broken = {0xFF, 0xFE, 'a', 0, '\t', 0, 'b', 0, '\n', 0, 0x00, 0xD8, 'x', 0, '\t', 0, '1', 0, '\n', 0, 'y'};
    SmdTable *t = nullptr;
    std::vector<std::string> seen =
        withAlerts(1, [&] { t = importText(broken, prefs(txtOptNames, true, false, false, false)); });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"?x", "?"}));
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"1", "NA"}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "2 characters of the file have no equivalent")) << seen[0];
    smdDispose(t);
}

// A numeric column keeps the date parse of its later fields, and says so:
// the note counts the fields read as dates in columns that show numbers,
// with the columns; a column whose every value was a date shows dates.
// R: o <- as.POSIXct("1904-01-01", tz = "UTC")
//   as.numeric(difftime(as.POSIXct(c("2024-01-15", "2024-02-20", "2003-01-02"),
//     tz = "UTC"), o, units = "secs"))  3788121600 3791232000 3124310400
TEST(TextImport, DatesReadInNumericColumnsAreTold) {
    SmdTable *t = nullptr;
    std::vector<std::string> seen = withAlerts(1, [&] {
        t = importText(bytesOf("x\ty\tz\n.\t1\t1\n01/15/2024\t1,5\t1.2.3\n02/20/2024\t2\t2\n"),
                       prefs(txtOptNames, true, false, false, false));
    });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"NA", "3788121600", "3791232000"}));
    EXPECT_EQ(smdVarDecimals(smdGetVar(t, 0)), dateFormatForWidth(10));
    Str255 s;
    smdCellText(t, smdGetVar(t, 0), 1, s, 0);
    EXPECT_EQ(pstr(s), "01/15/2024");
    EXPECT_EQ(cellText(t, 2, 1), "3124310400");  // 1.2.3: 2 January 2003
    EXPECT_FALSE(numIsMissing(cellNumber(t, 1, 1)));  // 1,5: 5 January of this year
    EXPECT_EQ(smdVarDecimals(smdGetVar(t, 1)), 99);
    EXPECT_EQ(smdVarDecimals(smdGetVar(t, 2)), 99);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], ("2 fields were read as dates or times in a column that shows numbers (the first in "
                                   "row 2). Columns: " + named("y") + " and " + named("z") + ".")
                                      .c_str()))
        << seen[0];
    smdDispose(t);
}

// Fields cut to 255 characters, names cut to 31, empty and repeated names
// renamed and lines past the declared rows: each kind counted in the one
// note that ends the import.
TEST(TextImport, CutsAndRenamesAreTold) {
    const std::string n31(31, 'n'), n32 = std::string(31, 'm') + "!";
    const std::string f255(255, 'a'), f300(300, 'b'), digits = "1" + std::string(299, '0');
    struct Case {
        const char *what;
        std::string text;
        uint16_t options;
        std::vector<std::string> names;  // "" not checked
        std::vector<std::vector<std::string>> cells;
        std::string note;  // "" none
    } cases[] = {
        {"the most a field and a name keep: no note", n31 + "\tk\n" + f255 + "\t1\n", txtOptNames, {n31, "k"},
         {{f255}, {"1"}}, ""},
        {"longer ones are cut", n32 + "\tk\nx\t1\n" + f300 + "\t2\n" + f300 + "\t3\n", txtOptNames,
         {n32.substr(0, 31), "k"}, {{"x", std::string(255, 'b'), std::string(255, 'b')}, {"1", "2", "3"}},
         "2 fields were longer than 255 characters and were cut to 255 (the first in row 2). Column: " +
             named(n32.substr(0, 31).c_str()) + ". 1 column name was longer than 31 characters and was cut to 31."},
        {"a number too long for a field is none", "k\n1\n" + digits + "\n", txtOptNames, {"k"}, {{"1", "NA"}},
         "1 field was set missing: its text is not a number the column can hold (row 2)."},
        {"repeated and empty names", "a\ta\t\tb\n1\t2\t3\t4\n", txtOptNames, {"a", "a2", "", "b"},
         {{"1"}, {"2"}, {"3"}, {"4"}}, "2 columns were renamed: their names were empty or repeated an earlier name."},
        {"lines past the declared rows", "QOBTABLE BEGIN ROWS=2 END\r1\r2\r3\r\r4\r", txtOptHeader, {},
         {{"1", "2"}}, "2 lines past the 2 rows the table description header declares were dropped."},
        {"as many lines as declared: no note", "QOBTABLE BEGIN ROWS=2 END\r1\r2\r\r", txtOptHeader, {}, {{"1", "2"}},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImportPref p = prefs(c.options, true, false, false, false);
        SmdTable *t = nullptr;
        std::vector<std::string> seen = withAlerts(1, [&] { t = importText(bytesOf(c.text), p); });
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(smdGetColCount(t), (int32_t)c.cells.size());
        for (size_t i = 0; i < c.names.size(); i++)
            if (!c.names[i].empty()) EXPECT_EQ(colName(t, (int32_t)i), c.names[i]) << i;
        for (size_t i = 0; i < c.cells.size(); i++) EXPECT_EQ(column(t, (int32_t)i), c.cells[i]) << i;
        if (c.note.empty()) {
            EXPECT_TRUE(seen.empty()) << seen[0];
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(contains(seen[0], c.note.c_str())) << seen[0];
        }
        smdDispose(t);
    }
    txtPrefsReset();
}

// More columns than a table holds: the message says so. The table is
// filled to the most columns it takes first (without the unique names an
// import makes, whose search would take minutes), then the heading line
// adds its names.
TEST(TextImport, MoreColumnsThanATableHolds) {
    SmdTable *t = smdNew(txtImpMostColumns, 0);
    for (int32_t i = 0; i < txtImpMostColumns; i++)
        ASSERT_GE(smdAddVar(t, smdVarNew(nullptr, PStr("c" + std::to_string(i)), 0, smdNumeric, 0, 0), -1), 0) << i;
    std::string line;
    for (int32_t i = 0; i < 20; i++) line += "n" + std::to_string(i) + "\t";
    line += "last\n";
    uint8_t info[txtInfoSize];
    ImportPref p = prefs(txtOptNames, true, false, false, false);
    txtImpInfoFromRecord(&p, info);
    std::vector<unsigned char> text(line.begin(), line.end()), field(1024);
    TextReader r = {};
    r.options = info;
    r.buffer = r.current = text.data();
    r.bufferSize = r.bytesLeft = r.filePos = (int32_t)text.size();
    r.atEof = 1;
    r.field = field.data();
    Boolean read = 1;
    std::vector<std::string> seen = withAlerts(1, [&] { read = txtImpReadHeadings(t, &r, 0); });
    EXPECT_FALSE(read);
    EXPECT_LT(smdGetColCount(t), txtImpMostColumns + 20);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "The result would need more than 32767 columns.")) << seen[0];
    smdDispose(t);

    // Opened as a table, then taken as text: the import's message is the
    // last word, not the reader's "could not be read".
    ImportPref header = prefs(txtOptHeader, true, false, false, false);
    txtImpSetPrefs(&header);
    TempFile f("wide.txt", bytesOf("QOBTABLE BEGIN COLUMNS=99999 END\r1\r"));
    f.rec.kind = 1;
    SmdTable *u = nullptr;
    seen = withAlerts(1, [&] { u = smdOpenFile(&f.rec, f.ref, nullptr, nullptr); });
    EXPECT_EQ(u, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "The result would need more than 32767 columns.")) << seen[0];
    MEMFree(&f.rec.options);
    txtPrefsReset();
}
