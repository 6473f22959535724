// Transport files: the number conversion on hand-computed bit patterns, the
// record stream, names, and export then import of every column type.
#include "io/tests/iotest.h"

#include <cmath>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

namespace {

uint64_t ibmBits(double v, int32_t n = 8) {
    uint8_t b[8] = {0};
    xptToIbm(v, b, n);
    uint64_t x = 0;
    for (int32_t i = 0; i < 8; i++) x = x << 8 | b[i];
    return x;
}

double fromBits(uint64_t x, int32_t n = 8) {
    uint8_t b[8];
    for (int32_t i = 0; i < 8; i++) b[i] = (uint8_t)(x >> (56 - 8 * i));
    return xptFromIbm(b, n);
}

uint64_t doubleBits(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

std::vector<SmdTable *> gShown;
void keepShown(SmdTable *t, Boolean, Boolean) { gShown.push_back(t); }

void disposeShown() {
    for (SmdTable *t : gShown) smdDispose(t);
    gShown.clear();
}

}  // namespace

// IBM value = 0.fraction x 16^(exponent - 64); each pattern worked by hand
// (0.1 = 0x3FB999999999999A: binary exponent -4, hexadecimal exponent -1,
// fraction 0x1999999999999A).
TEST(TransportNumbers, IeeeToIbmAndBack) {
    struct Case {
        double v;
        uint64_t ibm;
        bool exactBack;
    } cases[] = {
        {1.0, 0x4110000000000000, true},
        {-1.0, 0xC110000000000000, true},
        {0.5, 0x4080000000000000, true},
        {2.0, 0x4120000000000000, true},
        {100.0, 0x4264000000000000, true},
        {0.1, 0x401999999999999A, true},
        {1.9999999999999998, 0x411FFFFFFFFFFFFF, true},
        {0.0, 0, true},
        {-0.0, 0, false},                   // back as +0
        {1e77, 0x7FFFFFFFFFFFFFFF, false},  // beyond 16^63: the largest
        {-1e77, 0xFFFFFFFFFFFFFFFF, false},
        {1e-80, 0x0010000000000000, false},  // below 16^-65: the smallest
        {numMissingValue(), 0x2E00000000000000, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(ibmBits(c.v), c.ibm);
        if (c.exactBack) {
            EXPECT_EQ(doubleBits(fromBits(c.ibm)), doubleBits(c.v));
        }
    }
    EXPECT_EQ(fromBits(0x8000000000000000), 0.0);
    EXPECT_FALSE(std::signbit(fromBits(0x8000000000000000)));
    // 65535 = 0x0.FFFF x 16^4 fits three bytes.
    EXPECT_EQ(ibmBits(65535, 3) >> 40, 0x44FFFFu);
    EXPECT_EQ(fromBits(0x44FFFF0000000000, 3), 65535.0);
    // An unnormalised fraction keeps its value: 0x0.01 x 16 = 1/16.
    EXPECT_EQ(fromBits(0x4101000000000000), 0.0625);
    // Missing codes: "." and "A" differ, both are missing.
    double dot = fromBits(0x2E00000000000000), a = fromBits(0x4100000000000000);
    EXPECT_TRUE(numIsMissing(dot));
    EXPECT_TRUE(numIsMissing(a));
    EXPECT_EQ(doubleBits(dot), 0xFFFFD10000000000u);
    EXPECT_EQ(doubleBits(a), 0xFFFFBE0000000000u);
    EXPECT_EQ(ibmBits(a), 0x2E00000000000000u);  // exported as "."
    // Every double the format holds (53 of its 56 bits) comes back exactly.
    for (double v : {3.0, 1.0 / 3.0, 1e-70, 7.2e75, -123456.789, 6.02214076e23})
        EXPECT_EQ(doubleBits(fromBits(ibmBits(v))), doubleBits(v)) << v;
}

TEST(TransportFormat, DateTimeText) {
    uint8_t t[16];
    xptFormatDateTime(t, 1, 1, 1960, 0, 0, 0);
    EXPECT_EQ(std::string((char *)t, 16), "01JAN60:00:00:00");
    xptFormatDateTime(t, 31, 12, 2026, 23, 59, 7);
    EXPECT_EQ(std::string((char *)t, 16), "31DEC26:23:59:07");
}

// Records with CR LF after each read like records without, also where a
// line end starts a new 640-byte block; stray bytes at the end are damage.
TEST(TransportFormat, RecordStream) {
    std::string plain, crlf;
    for (int32_t i = 0; i < 300; i++) {
        std::string rec(80, (char)('A' + i % 26));
        rec.replace(0, 4, std::to_string(1000 + i));
        plain += rec;
        crlf += rec + "\r\n";
    }
    for (const std::string &bytes : {plain, crlf, plain + std::string(40, ' ')}) {
        TempFile f("stream.xpt", bytesOf(bytes));
        XptStream s;
        xptStreamInit(&s, f.ref, f.rec.vRefNum, f.rec.fileName);
        int32_t n = 0, r;
        TDAnswer("alert", 1);
        while ((r = xptReadRecord(&s)) == 1) {
            ASSERT_EQ(std::string((char *)s.record, 80), plain.substr(80 * (size_t)n, 80)) << n;
            n++;
        }
        EXPECT_EQ(n, 300);
        EXPECT_EQ(r, bytes.size() % 80 == 0 || bytes.size() == crlf.size() ? 0 : -1);
        TDReset();
    }
}

TEST(TransportNames, MadeAndUnique) {
    struct Case {
        const char *name;
        const char *made;
        bool changed;
    } cases[] = {{"Height (cm)", "HEIGHT__", true},
                 {"2nd try", "_2ND_TRY", true},
                 {"AGE", "AGE     ", false},
                 {"age", "AGE     ", true},
                 {"", "_       ", true},
                 {"  X  ", "X       ", false},
                 {"abcdefghijklmnopq", "ABCDEFGH", true}};
    for (auto &c : cases) {
        uint8_t out[8];
        EXPECT_EQ((bool)xptMakeName(PStr(c.name), out, 0), c.changed) << c.name;
        EXPECT_EQ(std::string((char *)out, 8), c.made) << c.name;
    }
    uint8_t names[8 * 5];
    const char *cols[] = {"a b", "a_b", "AGE", "age", "Age"};
    const char *want[] = {"A_B     ", "A_B0    ", "AGE     ", "AGE0    ", "AGE01   "};
    for (int32_t i = 0; i < 5; i++) {
        xptUniqueName(PStr(cols[i]), names, i);
        EXPECT_EQ(std::string((char *)names + 8 * i, 8), want[i]) << i;
    }
}

namespace {

// A table of every column type: numeric, character, 2-byte integers, row
// state, date and date-time.
SmdTable *everyType() {
    SmdTable *t = smdNew(6, 3);
    struct Col {
        const char *name;
        int32_t width, type, format;
    } cols[] = {{"Height (cm)", 0, smdNumeric, (8 << 8) | 2},
                {"name", 9, smdCharacter, 0},
                {"count", 2, -2, 0},
                {"state", 0, smdRowState, 0},
                {"day", 0, smdNumeric, (12 << 8) | 101},
                {"when", 0, smdNumeric, (20 << 8) | 102}};
    for (auto &c : cols) smdAddVar(t, smdVarNew(t, PStr(c.name), c.width, c.type, -1, c.format), -1);
    smdSetRowCount(t, 3);
    const double h[] = {170.25, numMissingValue(), -0.5};
    const char *names[] = {"  Ann", "Bo", ""};
    const double counts[] = {1, 32000, -5};
    const uint16_t states[] = {9, 0, 1};
    const double days[] = {xptEpochOffset + 86399, xptEpochOffset - 86400, numMissingValue()};
    const double whens[] = {xptEpochOffset, xptEpochOffset + 3661.5, 2e9};
    for (int32_t r = 0; r < 3; r++) {
        smdVarSetValue(t, smdGetVar(t, 0), r, &h[r]);
        smdVarSetValue(t, smdGetVar(t, 1), r, PStr(names[r]).s);
        smdVarSetValue(t, smdGetVar(t, 2), r, &counts[r]);
        uint16_t st = states[r];
        smdVarPutRaw(t, smdGetVar(t, 3), r, &st);
        smdVarSetValue(t, smdGetVar(t, 4), r, &days[r]);
        smdVarSetValue(t, smdGetVar(t, 5), r, &whens[r]);
    }
    smdVarSetNotes(t, smdGetVar(t, 1), PStr("Given name"));
    return t;
}

SmdTable *importOnly(TempFile &f, uint8_t flags = 1, const char *member = "") {
    XptSelect sel = {};
    sel.name[0] = (unsigned char)strlen(member);
    memcpy(sel.name + 1, member, sel.name[0]);
    sel.flags = flags;
    f.rec.options = &sel;
    gShown.clear();
    xptSetShowProc(keepShown);
    int32_t r = xptImport(&f.rec, f.ref);
    f.rec.options = nullptr;
    xptSetShowProc(nullptr);
    EXPECT_EQ(r, 1);
    return gShown.empty() ? nullptr : gShown.back();
}

}  // namespace

TEST(TransportFile, ExportThenImportKeepsEveryType) {
    SmdTable *t = everyType();
    TempFile f("roundtrip.xpt");
    std::vector<std::string> seen;
    int32_t before = alertLast()->count;
    int32_t result = -9;
    withAlerts(
        1, [&] { result = xptExport(t, PStr("my class"), f.ref); }, 8);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(alertLast()->count - before, 2);  // the member name and one column name changed
    Bytes bytes = f.contents();
    ASSERT_EQ(bytes.size() % 80, 0u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 48), "HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!");
    SmdTable *back = importOnly(f);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(smdGetColCount(back), 6);
    ASSERT_EQ(smdGetRowCount(back), 3);
    EXPECT_EQ(pstr(smdGetNameC(back)), "MY_CLASS");
    EXPECT_EQ(pstr(smdGetNotes(back)), "my class");  // the name as given, since it changed
    const char *names[] = {"HEIGHT__", "NAME", "COUNT", "STATE", "DAY", "WHEN"};
    for (int32_t c = 0; c < 6; c++) EXPECT_EQ(colName(back, c), names[c]);
    EXPECT_EQ(pstr(smdVarGetNotes(smdGetVar(back, 0))), "Height (cm)");
    EXPECT_EQ(pstr(smdVarGetNotes(smdGetVar(back, 1))), "Given name");
    const char *cells[6][3] = {
        {"170.25", "NA", "-0.5"},
        {"  Ann", "Bo", ""},  // leading blanks stay
        {"1", "32000", "-5"},
        {"9", "0", "1"},
        {"1767225600", "1767139200", "NA"},  // a date keeps whole days
        {"1767225600", "1767229261.5", "2000000000"},
    };
    for (int32_t c = 0; c < 6; c++)
        for (int32_t r = 0; r < 3; r++) EXPECT_EQ(cellText(back, c, r), cells[c][r]) << c << "," << r;
    EXPECT_EQ(smdVarModelType(smdGetVar(back, 4)), 0);
    EXPECT_EQ(smdVarDecimals(smdGetVar(back, 4)), 101);
    EXPECT_EQ(smdVarDecimals(smdGetVar(back, 5)), 106);  // a date-time shows its time
    EXPECT_EQ(smdVarModelType(smdGetVar(back, 1)), 2);
    disposeShown();
    smdDispose(t);
}

// The member is named by the file name the table is saved under, without
// its extension; only a name that had to change brings the note.
TEST(TransportFile, MemberNameLeavesTheExtensionOut) {
    struct Case {
        const char *file, *member;
        int32_t notes;
    } cases[] = {
        {"MYDATA.XPT", "MYDATA", 0},   {"MYDATA.xpt", "MYDATA", 0}, {"mydata.XPT", "MYDATA", 1},
        {"my data.xpt", "MY_DATA", 1}, {"RUN.V2.XPT", "RUN_V2", 1}, {"PLAIN", "PLAIN", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        SmdTable *t = smdNew(1, 1);
        smdAddVar(t, smdVarNew(t, PStr("X"), 0, smdNumeric, 0, 0), -1);
        smdSetRowCount(t, 1);
        TempFile f("member.xpt");
        std::vector<std::string> seen = withAlerts(1, [&] { EXPECT_EQ(xptExport(t, PStr(c.file), f.ref), 0); });
        EXPECT_EQ((int32_t)seen.size(), c.notes);
        Bytes bytes = f.contents();
        ASSERT_GE(bytes.size(), 6u * 80);
        EXPECT_EQ(std::string(bytes.begin() + 5 * 80 + 8, bytes.begin() + 5 * 80 + 16),
                  (c.member + std::string(8, ' ')).substr(0, 8));
        smdDispose(t);
    }
}

// Labels and character values are Windows-1252 in the file, as its readers
// on Windows take them; what that set lacks is written as "?" with one
// note, and the importer reads the letters back.
// R 4.2.2: v <- foreign::read.xport("letters.xpt");
//   iconv(v$WORD, "CP1252", "UTF-8") == c("Größe", "é naïve ?")
//   iconv(foreign::lookup.xport("letters.xpt")$LETTERS$label, "CP1252", "UTF-8") == "Été"
TEST(TransportFile, LettersAreWindows1252) {
    SmdTable *t = smdNew(1, 2);
    smdAddVar(t, smdVarNew(t, PStr("WORD"), 13, smdCharacter, 2, 12 << 8), -1);
    smdSetRowCount(t, 2);
    smdVarSetNotes(t, smdGetVar(t, 0), PStr("\x83t\x8E"));  // Été in the program's characters
    smdVarSetValue(t, smdGetVar(t, 0), 0, PStr("Gr\x9A\xA7\x65").s);
    smdVarSetValue(t, smdGetVar(t, 0), 1, PStr("\x8E na\x95ve \xB2").s);  // ≤ has no Windows-1252 form
    TempFile f("letters.xpt");
    std::vector<std::string> seen = withAlerts(1, [&] { EXPECT_EQ(xptExport(t, PStr("LETTERS.XPT"), f.ref), 0); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "1 character of the table has no equivalent")) << seen[0];
    Bytes b = f.contents();
    std::string file(b.begin(), b.end());
    EXPECT_NE(file.find("\xC9t\xE9" + std::string(37, ' ')), std::string::npos);
    EXPECT_NE(file.find("Gr\xF6\xDF\x65       \xE9 na\xEFve ?  "), std::string::npos);
    SmdTable *back = importOnly(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pstr(smdVarGetNotes(smdGetVar(back, 0))), "\x83t\x8E");
    EXPECT_EQ(cellText(back, 0, 0), "Gr\x9A\xA7\x65");
    EXPECT_EQ(cellText(back, 0, 1), "\x8E na\x95ve ?");
    disposeShown();
    smdDispose(t);
}

// A transport file from elsewhere with letters the program lacks (Š, ½):
// they come in as "?" with one note.
TEST(TransportFile, LettersTheProgramLacksAreNoted) {
    SmdTable *t = smdNew(1, 1);
    smdAddVar(t, smdVarNew(t, PStr("WORD"), 9, smdCharacter, 2, 8 << 8), -1);
    smdSetRowCount(t, 1);
    smdVarSetValue(t, smdGetVar(t, 0), 0, PStr("abc").s);
    TempFile f("lacks.xpt");
    withAlerts(1, [&] { EXPECT_EQ(xptExport(t, PStr("LACKS"), f.ref), 0); });
    Bytes b = f.contents();
    std::string file(b.begin(), b.end());
    size_t at = file.find("abc     ");
    ASSERT_NE(at, std::string::npos);
    b[at] = 0x8A;      // Š in Windows-1252
    b[at + 1] = 0xBD;  // ½
    b[at + 2] = 0xE9;  // é
    TempFile g("lacks2.xpt", b);
    SmdTable *back = nullptr;
    std::vector<std::string> seen = withAlerts(1, [&] { back = importOnly(g); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cellText(back, 0, 0), "??\x8E");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "2 characters of the file have no equivalent")) << seen[0];
    disposeShown();
    smdDispose(t);
}

// Members M1, M2, M3 of one column X holding 10m and 10m + 1.
SmdTable *writeThreeMembers(TempFile &f) {
    SmdTable *t = smdNew(1, 2);
    smdAddVar(t, smdVarNew(t, PStr("X"), 0, smdNumeric, 0, 0), -1);
    smdSetRowCount(t, 2);
    for (int32_t m = 0; m < 3; m++) {
        for (int32_t r = 0; r < 2; r++) {
            double d = 10 * m + r;
            smdVarSetValue(t, smdGetVar(t, 0), r, &d);
        }
        smdGetFileSpec(t)->kind = m ? 0x80 : 0;
        std::string name = "M" + std::to_string(m + 1);
        EXPECT_EQ(xptExport(t, PStr(name), f.ref), 0);
    }
    return t;
}

TEST(TransportFile, MembersChosenByTheSelection) {
    TempFile f("members.xpt");
    SmdTable *t = writeThreeMembers(f);
    struct Case {
        uint8_t flags;
        const char *name;
        std::vector<std::string> members;
    } cases[] = {{0, "", {"M1"}}, {1, "", {"M1", "M2", "M3"}}, {0, "M2", {"M2"}}, {0, "M9", {}}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + c.name);
        importOnly(f, c.flags, c.name);
        std::vector<std::string> got;
        for (SmdTable *s : gShown) got.push_back(pstr(smdGetNameC(s)));
        EXPECT_EQ(got, c.members);
        if (c.members.size() == 3) {
            EXPECT_EQ(cellText(gShown[2], 0, 1), "21");
        }
        disposeShown();
    }
    smdDispose(t);
}

TEST(TransportFile, DamagedAndForeignFiles) {
    SmdTable *t = everyType();
    TempFile good("good.xpt");
    withAlerts(
        1, [&] { xptExport(t, PStr("CLASS"), good.ref); }, 8);
    Bytes bytes = good.contents();
    struct Case {
        const char *what;
        size_t at;
        std::string put;
        size_t cut;  // keep this many bytes (0 all)
        const char *alert;
    } cases[] = {
        {"not a transport file", 0, "NOT A HEADER", 0, "not a ZEF transport file"},
        {"descriptor length too short", 80 * 3 + 68, "0000000010", 0, "not a ZEF transport file"},
        {"a value outside the observation", 80 * 8 + 140 + 84, std::string("\0\0\x7F\0", 4), 0,
         "not a ZEF transport file"},
        {"cut inside the descriptors", 0, "", 80 * 9 + 20, "end of the file"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = bytes;
        for (size_t i = 0; i < c.put.size(); i++) b[c.at + i] = (uint8_t)c.put[i];
        if (c.cut) b.resize(c.cut);
        TempFile f("damaged.xpt", b);
        xptSetShowProc(keepShown);
        int32_t r = 9;
        auto seen = withAlerts(1, [&] { r = xptImport(&f.rec, f.ref); });
        xptSetShowProc(nullptr);
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(gShown.empty());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(contains(seen[0], c.alert)) << seen[0];
        disposeShown();
    }
    // Appending to a file that is not a transport file leaves it alone.
    TempFile foreign("foreign.txt", bytesOf("just some text, longer than one record of eighty bytes......"
                                            "..........................."));
    smdGetFileSpec(t)->kind = 0x80;
    int32_t r = 0;
    auto seen = withAlerts(1, [&] { r = xptExport(t, PStr("CLASS"), foreign.ref); });
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(contains(seen.back(), "not a ZEF transport file")) << seen.back();
    EXPECT_EQ(foreign.contents().size(), 87u);
    smdDispose(t);
}

// Save each member: every member is read and handed on to be saved, in
// file order; only a named member is also shown.
std::vector<std::string> gHanded;
void recordHanded(SmdTable *t, Boolean show, Boolean save) {
    gHanded.push_back(pstr(smdGetNameC(t)) + (show ? " shown" : "") + (save ? " saved" : ""));
    smdDispose(t);
}

TEST(TransportFile, SaveEachMemberHandsOnEveryMember) {
    TempFile f("each.xpt");
    SmdTable *t = writeThreeMembers(f);
    struct Case {
        const char *name;
        std::vector<std::string> handed;
    } cases[] = {{"", {"M1 saved", "M2 saved", "M3 saved"}}, {"M2", {"M1 saved", "M2 shown saved", "M3 saved"}}};
    for (const Case &c : cases) {
        XptSelect sel = {};
        sel.name[0] = (unsigned char)strlen(c.name);
        memcpy(sel.name + 1, c.name, sel.name[0]);
        sel.flags = 2;
        f.rec.options = &sel;
        gHanded.clear();
        xptSetShowProc(recordHanded);
        EXPECT_EQ(xptImport(&f.rec, f.ref), 1);
        xptSetShowProc(nullptr);
        f.rec.options = nullptr;
        EXPECT_EQ(gHanded, c.handed) << c.name;
    }
    smdDispose(t);
}

// A file written elsewhere (fixture class.xpt, built by hand from the
// layout): a DATE-formatted X and a 4-byte NAME, the second X missing.
TEST(TransportFile, ReadsAFixture) {
    TempFile f("class.xpt", fixture("class.xpt"));
    SmdTable *t = importOnly(f, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(pstr(smdGetNameC(t)), "CLASS");
    EXPECT_EQ(pstr(smdGetNotes(t)), "A small class");
    ASSERT_EQ(smdGetColCount(t), 2);
    EXPECT_EQ(cellText(t, 0, 0), "1767312000");  // day 1 after 1960-01-01
    EXPECT_EQ(cellText(t, 0, 1), "NA");
    EXPECT_EQ(cellText(t, 1, 0), "Ann");
    EXPECT_EQ(cellText(t, 1, 1), "Bo");
    EXPECT_EQ(pstr(smdVarGetNotes(smdGetVar(t, 0))), "Label");
    disposeShown();
}

// A date-time column of either date-time format (as a data set's
// date-times arrive) leaves as the transport date-time: the format name
// DATETIME and seconds from 1960. A DATE9. variable comes in as wide as
// the date it shows.
TEST(TransportFile, DateTimesLeaveAsTransportDateTimes) {
    for (int32_t code : {105, 106}) {
        SmdTable *t = smdNew(1, 2);
        smdAddVar(t, smdVarNew(t, PStr("WHEN"), 0, smdNumeric, 0, (20 << 8) | code), -1);
        smdSetRowCount(t, 2);
        // 1960-01-01 00:00:00 and 2000-02-29 12:30:15 (14669 days and 45015
        // seconds later), seconds from 1904.
        const double v[2] = {xptEpochOffset, xptEpochOffset + 14669.0 * 86400 + 45015};
        for (int32_t r = 0; r < 2; r++) smdVarSetValue(t, smdGetVar(t, 0), r, &v[r]);
        TempFile f("datetime.xpt");
        int32_t result = -9;
        withAlerts(1, [&] { result = xptExport(t, PStr("DT"), f.ref); });
        ASSERT_EQ(result, 0);
        Bytes b = f.contents();
        // The descriptor follows the eight header records; its format name at 56.
        ASSERT_GT(b.size(), 640u + 140u);
        EXPECT_EQ(std::string(b.begin() + 640 + 56, b.begin() + 640 + 64), "DATETIME") << code;
        // The observations follow the descriptor's padded record and the OBS header.
        size_t obs = 640 + 160 + 80;
        ASSERT_GE(b.size(), obs + 16);
        EXPECT_EQ(xptFromIbm(b.data() + obs, 8), 0.0) << code;
        // python3: (datetime(2000,2,29,12,30,15)-datetime(1960,1,1)).total_seconds() == 1267446615
        EXPECT_EQ(xptFromIbm(b.data() + obs + 8, 8), 1267446615.0) << code;
        SmdTable *back = importOnly(f);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(cellNumber(back, 0, 1), v[1]);
        EXPECT_EQ(smdVarDecimals(smdGetVar(back, 0)), 106);
        Str255 s;
        smdCellText(back, smdGetVar(back, 0), 1, s, 0);
        EXPECT_EQ(pstr(s), "02/29/2000 12:30:15");
        disposeShown();
        smdDispose(t);
    }
}

TEST(TransportFile, ADateFormatIsAsWideAsItsDates) {
    SmdTable *t = smdNew(1, 1);
    smdAddVar(t, smdVarNew(t, PStr("D"), 0, smdNumeric, 0, (9 << 8) | 101), -1);  // as DATE9. reads
    smdSetRowCount(t, 1);
    const double leap = xptEpochOffset + 14669.0 * 86400;  // 2000-02-29
    smdVarSetValue(t, smdGetVar(t, 0), 0, &leap);
    TempFile f("date9.xpt");
    withAlerts(1, [&] { xptExport(t, PStr("D9"), f.ref); });
    Bytes b = f.contents();
    ASSERT_GT(b.size(), 640u + 140u);
    EXPECT_EQ(std::string(b.begin() + 640 + 56, b.begin() + 640 + 64), "DATE    ");
    EXPECT_EQ(b[640 + 64] << 8 | b[640 + 65], 9);  // the width as the table had it
    SmdTable *back = importOnly(f);
    ASSERT_NE(back, nullptr);
    EXPECT_GE(smdVarFieldWidth(smdGetVar(back, 0)), 10);
    Str255 s;
    smdCellText(back, smdGetVar(back, 0), 0, s, 0);
    EXPECT_EQ(pstr(s), "02/29/2000");
    disposeShown();
    smdDispose(t);
}

// An observation of blanks in the middle of a record is an observation: the
// rows after it in the same record stay. Only blanks that end the member's
// last record are its padding.
TEST(TransportFile, BlankObservationsInsideARecordStay) {
    SmdTable *t = smdNew(1, 30);
    smdAddVar(t, smdVarNew(t, PStr("WORD"), 5, smdCharacter, 2, 4 << 8), -1);
    const char *words[] = {"a", "", "b", "", "", "c", ""};
    const int32_t n = (int32_t)(sizeof words / sizeof words[0]);
    smdSetRowCount(t, n);
    for (int32_t r = 0; r < n; r++) smdVarSetValue(t, smdGetVar(t, 0), r, PStr(words[r]).s);
    TempFile f("blanks.xpt");
    int32_t result = -9;
    withAlerts(1, [&] { result = xptExport(t, PStr("BLANKS"), f.ref); });
    ASSERT_EQ(result, 0);
    SmdTable *back = importOnly(f);
    ASSERT_NE(back, nullptr);
    // The last, blank, observation cannot be told from the padding.
    ASSERT_EQ(smdGetRowCount(back), n - 1);
    for (int32_t r = 0; r < n - 1; r++) EXPECT_EQ(cellText(back, 0, r), words[r]) << r;
    disposeShown();
    smdDispose(t);
}

// A few stray bytes after the last whole record (a copy's end-of-file mark,
// a cut transfer) are no data: every observation before them is read. A
// file cut inside an observation still says so.
TEST(TransportFile, StrayBytesAfterTheLastRecordAreNoData) {
    SmdTable *t = everyType();
    TempFile good("stray_src.xpt");
    withAlerts(1, [&] { xptExport(t, PStr("CLASS"), good.ref); }, 8);
    Bytes bytes = good.contents();
    ASSERT_EQ(bytes.size() % 80, 0u);
    for (const std::string &tail : {std::string("\x1A"), std::string("\x1A\0\0", 3), std::string(79, 'x')}) {
        SCOPED_TRACE(tail.size());
        Bytes b = bytes;
        b.insert(b.end(), tail.begin(), tail.end());
        TempFile f("stray.xpt", b);
        SmdTable *back = nullptr;
        auto seen = withAlerts(1, [&] { back = importOnly(f); });
        EXPECT_TRUE(seen.empty()) << seen[0];
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(smdGetRowCount(back), smdGetRowCount(t));
        EXPECT_EQ(cellText(back, 0, 2), "-0.5");
        disposeShown();
    }
    smdDispose(t);
}

// A table of more columns than a member's header counts (four digits) is
// refused before a byte is written, as the native writer refuses its
// limits; 9,999 columns are written and counted.
TEST(TransportFile, MoreThan9999ColumnsAreRefused) {
    for (int32_t cols : {10000, 9999}) {
        SCOPED_TRACE(cols);
        SmdTable *t = smdNew(cols, 1);
        // Columns named apart by hand: the table's own search for a
        // unique name is slow at this many.
        for (int32_t c = 0; c < cols; c++) {
            SmdVar *v = smdVarNew(nullptr, PStr("C" + std::to_string(c)), 0, smdNumeric, 0, 0);
            v->data = smdNewFilledHandle(t, 8, smdVarStorage(v));
            ASSERT_GE(smdAddVar(t, v, -1), 0);
        }
        smdSetRowCount(t, 1);
        TempFile f("wide.xpt");
        int32_t result = 9;
        auto seen = withAlerts(1, [&] { result = xptExport(t, PStr("WIDE"), f.ref); }, 8);
        Bytes b = f.contents();
        if (cols > 9999) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(b.size(), 0u) << "nothing written";
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(contains(seen[0], "The table was not saved: a ZEF transport file holds at most 9,999 columns."))
                << seen[0];
        } else {
            EXPECT_EQ(result, 0);
            ASSERT_GT(b.size(), 80u * 8);
            EXPECT_EQ(std::string(b.begin() + 80 * 7 + 54, b.begin() + 80 * 7 + 58), "9999");
        }
        smdDispose(t);
    }
}
