// Text the exporter writes reads back as the table it came from: the
// same column types, the same doubles to the last bit, the same dates.
#include "io/tests/iotest.h"

#include "foundation/numtext.h"
#include "table/smdedit.h"

namespace roundtriptest {

namespace {

uint64_t bitsOf(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

SmdTable *readBack(SmdTable *t) {
    TempFile f("roundtrip.txt");
    EXPECT_EQ(txtExpWriteTable(t, smdGetNameC(t), 0x20, f.ref), 0);
    ImportPref p = defaultPrefs();
    p.options = txtOptNames;
    return importText(f.contents(), p);
}

}  // namespace

// Doubles whose shortest exact text needs 16 or 17 significant digits
// (as Python 3's repr prints them), with the default format's columns.
TEST(TextRoundTrip, DefaultFormatNumbersReadBackBitForBit) {
    txtPrefsReset();
    // python3 -c 'print(repr(1/3), repr(2/3), repr(0.1+0.2), repr(123456789.12345679), repr(6.02214076e23),
    //             repr(2**-1074), repr(1.7976931348623157e308), repr(-1e-300/3))'
    const double values[] = {1.0 / 3,  2.0 / 3, 0.1 + 0.2, 123456789.12345679, 6.02214076e23, 4.9406564584124654e-324,
                             1.7976931348623157e308, -1e-300 / 3, 0.1, 42, -0.5, 1e22, 9007199254740993.0};
    const int32_t n = (int32_t)(sizeof values / sizeof values[0]);
    SmdTable *t = smdNew(1, n);
    smdAddVar(t, smdVarNew(t, PStr("x"), 0, smdNumeric, 0, 0), -1);  // the default format: general, width 8
    smdSetRowCount(t, n);
    for (int32_t r = 0; r < n; r++) smdVarSetValue(t, smdGetVar(t, 0), r, &values[r]);
    SmdTable *back = readBack(t);
    ASSERT_TRUE(back);
    ASSERT_EQ(smdGetRowCount(back), n);
    ASSERT_EQ(smdVarType(smdGetVar(back, 0)), smdNumeric);
    for (int32_t r = 0; r < n; r++)
        EXPECT_EQ(bitsOf(cellNumber(back, 0, r)), bitsOf(values[r])) << r << ": " << cellText(back, 0, r);
    smdDispose(back);
    smdDispose(t);
}

// A column whose first value is missing keeps its type: the exporter
// writes a missing number as ".", which the import reads as a missing
// number; a missing text is an empty field, which makes a text column.
TEST(TextRoundTrip, MissingFirstValuesKeepTheColumnsTypes) {
    txtPrefsReset();
    SmdTable *t = smdNew(4, 3);
    smdAddVar(t, smdVarNew(t, PStr("num"), 0, smdNumeric, 0, 0), -1);
    smdAddVar(t, smdVarNew(t, PStr("day"), 0, smdNumeric, 0, (10 << 8) | 101), -1);
    smdAddVar(t, smdVarNew(t, PStr("word"), 6, smdCharacter, 2, 0), -1);
    smdAddVar(t, smdVarNew(t, PStr("empty"), 0, smdNumeric, 0, 0), -1);
    smdSetRowCount(t, 3);
    const double miss = numMissingValue(), x = 2.5, y = -7;
    // 1960-01-01 and 2000-02-29 as seconds from 1904: 20454 and 35123 days.
    const double d1 = 20454.0 * 86400, d2 = 35123.0 * 86400;
    const double nums[3] = {miss, x, y}, days[3] = {miss, d1, d2};
    const char *words[3] = {"", "abc", "de"};
    for (int32_t r = 0; r < 3; r++) {
        smdVarSetValue(t, smdGetVar(t, 0), r, &nums[r]);
        smdVarSetValue(t, smdGetVar(t, 1), r, &days[r]);
        smdVarSetValue(t, smdGetVar(t, 2), r, PStr(words[r]).s);
        smdVarSetValue(t, smdGetVar(t, 3), r, &miss);
    }
    SmdTable *back = readBack(t);
    ASSERT_TRUE(back);
    ASSERT_EQ(smdGetColCount(back), 4);
    EXPECT_EQ(smdVarType(smdGetVar(back, 0)), smdNumeric);
    EXPECT_EQ(smdVarType(smdGetVar(back, 1)), smdNumeric);  // later dates are their values
    EXPECT_EQ(smdVarType(smdGetVar(back, 2)), smdCharacter);
    EXPECT_EQ(smdVarType(smdGetVar(back, 3)), smdNumeric);  // missing throughout
    EXPECT_EQ(cellText(back, 0, 0), "NA");
    EXPECT_EQ(cellNumber(back, 0, 1), x);
    EXPECT_EQ(cellNumber(back, 0, 2), y);
    EXPECT_EQ(cellText(back, 1, 0), "NA");
    EXPECT_EQ(cellNumber(back, 1, 1), d1);
    EXPECT_EQ(cellNumber(back, 1, 2), d2);
    EXPECT_EQ(cellText(back, 2, 0), "");
    EXPECT_EQ(cellText(back, 2, 1), "abc");
    for (int32_t r = 0; r < 3; r++) EXPECT_EQ(cellText(back, 3, r), "NA");
    smdDispose(back);
    smdDispose(t);
}

}  // namespace roundtriptest
