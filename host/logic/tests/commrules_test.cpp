/*
 * Checks how serial port settings travel as text and inside a stored record, and how a burst of
 * received bytes becomes a value. The settings text holds eight numbers, each followed by a comma,
 * in the field order of CommPortSettings. The record wraps that text behind a fixed head and a
 * tool name, and the tests damage it at chosen bytes to tell the parser's results apart.
 */
#include "host/logic/commrules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CommRules, SettingsTextRoundTripsAndIsChecked) {
    CommPortSettings d;
    commBuiltInDefaults(&d);
    char text[commSettingsTextMax];
    commFormatSettings(&d, text);
    EXPECT_STREQ(text, "1,4800,7,2,2,1,0,0,");
    struct Case {
        const char *text;
        bool ok;
        int32_t port, baud;
    } cases[] = {
        {"2,9600,8,0,1,0,1,1,", true, 2, 9600},
        {"3,37600,8,0,1,0,0,0,", true, 3, 38400},  // the old list's rate
        {"1,38400,8,0,1,0,0,0,junk", true, 1, 38400},
        {"1,4800,7,2,2,1,0,", false, 0, 0},    // seven values
        {"5,4800,7,2,2,1,0,0,", false, 0, 0},  // no COM5
        {"0,4800,7,2,2,1,0,0,", false, 0, 0},
        {"-1,4800,7,2,2,1,0,0,", false, 0, 0},
        {"1,4801,7,2,2,1,0,0,", false, 0, 0},  // not a listed rate
        {"1,4800,6,2,2,1,0,0,", false, 0, 0},
        {"1,4800,7,3,2,1,0,0,", false, 0, 0},
        {"1,4800,7,2,3,1,0,0,", false, 0, 0},
        {"1,4800,7,2,2,2,0,0,", false, 0, 0},
        {"9999999999999,4800,7,2,2,1,0,0,", false, 0, 0},
    };
    for (const Case &c : cases) {
        // Starting from the defaults lets the failing cases show that a rejected text leaves the
        // baud at 4800.
        CommPortSettings s = d;
        EXPECT_EQ(commReadSettingsText(c.text, int32_t(std::strlen(c.text)), &s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s.port, c.port) << c.text;
            EXPECT_EQ(s.baud, c.baud) << c.text;
        } else {
            EXPECT_EQ(s.baud, 4800) << c.text;  // untouched
        }
    }
    CommPortSettings s;
    // The text has 16 characters and its eighth comma is the last, so a length of 15 leaves the
    // eighth value unclosed. Rates such as 2 pass here, as commParseSettings does not apply the
    // list of rates that commReadSettingsText enforces.
    EXPECT_FALSE(commParseSettings("1,2,3,4,5,6,7,8,", 15, &s));  // the last comma lies beyond len
    EXPECT_TRUE(commParseSettings("1x,2,3,4,5,6,7,8,", 17, &s));  // leading digits only
    EXPECT_EQ(s.port, 1);
}

TEST(CommRules, StoredToolRecord) {
    CommPortSettings s = {2, 9600, 8, 0, 1, 0, 1, 0};
    unsigned char rec[200];
    int32_t n = commBuildToolRecord(&s, rec, sizeof rec);
    const std::string text = "2,9600,8,0,1,0,1,0,";
    // An 18-byte head, then name and text, each behind its length byte: 18 + 1 + 26 + 1 + 19 = 65.
    // The text's length byte is thus at 45.
    ASSERT_EQ(n, int32_t(18 + 1 + 26 + 1 + text.size()));
    const unsigned char head[18] = {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 'I', 'n', 's', 't', 0x01, 0x00, 0x80, 0x00};
    EXPECT_EQ(std::memcmp(rec, head, sizeof head), 0);
    EXPECT_EQ(rec[18], 26);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rec + 19), 26), "32-bit MS Windows (c) Tool");
    EXPECT_EQ(rec[45], text.size());
    uint32_t version = 0;
    char settings[256];
    ASSERT_EQ(commParseToolRecord(rec, n, &version, settings), commRecordOk);
    // The version is read from bytes 14 to 17 of the head, highest byte first.
    EXPECT_EQ(version, 0x01008000u);
    EXPECT_EQ(settings, text);
    // A buffer one byte too small yields 0 instead of a cut record.
    EXPECT_EQ(commBuildToolRecord(&s, rec, n - 1), 0);
    // Damaged and foreign records.
    EXPECT_EQ(commParseToolRecord(rec, n - 1, &version, settings), commRecordDamaged);  // text cut short
    EXPECT_EQ(commParseToolRecord(rec, 30, &version, settings), commRecordDamaged);     // name cut short
    unsigned char other[200];
    std::memcpy(other, rec, size_t(n));
    other[19] = 'M';
    EXPECT_EQ(commParseToolRecord(other, n, &version, settings), commRecordNotTool);
    // The name is still the foreign one, so this also fixes the order of results: a wrong tag in
    // the head counts as damage before the name matters.
    other[10] = 'X';
    EXPECT_EQ(commParseToolRecord(other, n, &version, settings), commRecordDamaged);
}

// The value is stored with its length in out[0], ends at the first NUL or at the width, and is
// followed by zeros up to the width. The buffer therefore needs width + 1 bytes.
TEST(CommRules, BurstBecomesAValueOfTheColumnsWidth) {
    struct Case {
        std::string burst;
        int32_t width;
        std::string value;
    } cases[] = {
        {"12.5\r", 8, "12.5\r"},
        {"123456789012", 8, "12345678"},  // cut to the width
        {std::string("ab\0cd", 5), 8, "ab"},
        {std::string("\0x", 2), 8, ""},
        {std::string(40, '7'), 39, std::string(39, '7')},  // a long burst arrives whole up to the width
    };
    for (const Case &c : cases) {
        unsigned char out[300];
        // The filler makes stray writes visible: for width 8, bytes 0 to 8 belong to the value and
        // byte 9 must still be 0xEE.
        std::memset(out, 0xEE, sizeof out);
        commBurstToValue(c.burst.data(), int32_t(c.burst.size()), c.width, out);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out + 1), out[0]), c.value);
        for (int32_t i = 1 + out[0]; i <= c.width; i++) EXPECT_EQ(out[i], 0) << i;
        EXPECT_EQ(out[c.width + 1], 0xEE);
    }
}
