// FCS import from files built by the standard's layout: HEADER with six
// 8-character offsets, TEXT of delimited keyword-value pairs, DATA events.
#include "io/tests/iotest.h"

#include <cstdio>

namespace {

// One keyword and its value, as fcsFile writes them. Both go into the text unchanged, so a value
// that holds the delimiter "/" must already have it doubled, as "a//b" below.
struct Kw {
    const char *key, *value;
};

// Builds a whole file in memory: a 58-byte header, the keyword text, then the data straight after
// it. The offsets are worked out from the sizes, so a test gives only keywords and event bytes.
Bytes fcsFile(const char *version, const std::vector<Kw> &kws, const Bytes &data) {
    std::string text = "/";
    for (auto &k : kws) text += std::string(k.key) + "/" + k.value + "/";
    // Both ends are inclusive. For the one pair $PAR = 1 the text is "/$PAR/1/", 8 characters: it
    // runs from 58 to 65 and the data begins at 66. Empty data gives a dataEnd one below
    // dataStart.
    int32_t textStart = 58, textEnd = textStart + (int32_t)text.size() - 1;
    int32_t dataStart = textEnd + 1, dataEnd = dataStart + (int32_t)data.size() - 1;
    char head[128];
    // 6 characters of version, 4 blanks and six offsets of 8 make the 58 bytes that textStart
    // counts on. A longer version or an offset of more than 8 digits would shift every field after
    // it.
    snprintf(head, sizeof head, "%-6s    %8d%8d%8d%8d%8d%8d", version, textStart, textEnd, dataStart, dataEnd, 0, 0);
    Bytes out(head, head + 58);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Returns the imported table, which the caller disposes of, or null when the import gives none.
// Messages shown on the way are caught and handed over only if alerts is given.
SmdTable *importFcs(const Bytes &bytes, std::vector<std::string> *alerts = nullptr) {
    TempFile f("data.fcs", bytes);
    SmdTable *t = nullptr;
    auto seen = withAlerts(1, [&] { t = fcsImport(&f.rec, f.ref); });
    if (alerts) *alerts = seen;
    return t;
}

// Each event as one string, its cells joined by a blank, so that a whole table is compared in a
// single expectation.
std::vector<std::string> rows(SmdTable *t) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        std::string row;
        for (int32_t c = 0; c < smdGetColCount(t); c++) row += (c ? " " : "") + cellText(t, c, r);
        out.push_back(row);
    }
    return out;
}

}  // namespace

// The same two events must come out whether the byte order is given by $BYTEORD, in any of three
// spellings, or by $SYS when $BYTEORD is left out.
TEST(FcsImport, ByteOrdersAndVersions) {
    // Two 16-bit parameters, events (258, 1) and (4095, 772).
    const Bytes msb = {0x01, 0x02, 0x00, 0x01, 0x0F, 0xFF, 0x03, 0x04};
    // The same numbers with each pair of bytes swapped: 02 01 is 2 + 1 * 256 = 258.
    const Bytes lsb = {0x02, 0x01, 0x01, 0x00, 0xFF, 0x0F, 0x04, 0x03};
    struct Case {
        const char *version;
        const char *byteord;
        const char *sys;
        const Bytes *data;
    } cases[] = {{"FCS2.0", "4,3,2,1", "Mac", &msb},
                 {"FCS3.0", "1,2", "Mac", &lsb},
                 {"FCS2.0", "1234", "", &lsb},
                 {"FCS1.0", "", "DOS 6", &lsb},
                 {"FCS2.0", "4,3,2,1", "DOS 6", &msb}};  // $SYS after $BYTEORD does not change it
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.byteord + " " + c.sys);
        std::vector<Kw> kws = {{"$PAR", "2"},       {"$TOT", "2"},      {"$P1B", "16"},
                               {"$P2B", "16"},      {"$P1R", "4096"},   {"$P2R", "1024"},
                               {"$P1N", "FSC-H  "}, {"$DATATYPE", "I"}, {"$MODE", "L"}};
        // An empty string leaves the keyword out of the file altogether. $BYTEORD goes in before
        // $SYS, the order the last case depends on.
        if (c.byteord[0]) kws.push_back({"$BYTEORD", c.byteord});
        if (c.sys[0]) kws.push_back({"$SYS", c.sys});
        SmdTable *t = importFcs(fcsFile(c.version, kws, *c.data));
        ASSERT_NE(t, nullptr);
        // The blanks that end the name in the file are dropped; the second parameter has no $P2N
        // and is named by its number.
        EXPECT_EQ(colName(t, 0), "FSC-H");
        EXPECT_EQ(colName(t, 1), "P2");
        EXPECT_EQ(smdVarTypeCode(smdGetVar(t, 0)), -2);  // 16-bit integer cells
        EXPECT_EQ(rows(t), (std::vector<std::string>{"258 1", "4095 772"}));
        smdDispose(t);
    }
}

TEST(FcsImport, PackingRangesAndCounts) {
    // Two 10-bit parameters: 2 events in 5 bytes, least significant bit first.
    uint64_t bits = 341 | 682ull << 10 | 1ull << 20 | 1023ull << 30;
    Bytes packed;
    // The lowest byte goes first: 341 is 0x155, so the first byte is 0x55 and its top two bits
    // open the second.
    for (int32_t i = 0; i < 5; i++) packed.push_back((uint8_t)(bits >> (8 * i)));
    SmdTable *t = importFcs(fcsFile("FCS2.0", {{"$PAR", "2"}, {"$P1B", "10"}, {"$P2B", "10"}}, packed));
    ASSERT_NE(t, nullptr);  // no $TOT: the count comes from DATA's size
    // An event takes 2 * 10 = 20 bits, so the 40 bits of data hold two, with no padding between
    // them.
    EXPECT_EQ(rows(t), (std::vector<std::string>{"341 682", "1 1023"}));
    smdDispose(t);

    // Range 1000 (mask 1023): 1010 clamps to 999, 2000 masks to 976.
    t = importFcs(fcsFile("FCS2.0", {{"$PAR", "1"}, {"$P1B", "16"}, {"$P1R", "1000"}, {"$BYTEORD", "4,3,2,1"}},
                          {0x03, 0xF2, 0x07, 0xD0}));
    ASSERT_NE(t, nullptr);
    // The mask comes before the clamp: 2000 - 1024 = 976 is within the range and stays, where
    // clamping first would give 999.
    EXPECT_EQ(rows(t), (std::vector<std::string>{"999", "976"}));
    smdDispose(t);

    // $PAR 3 names two; a later $P5B raises the count to 5.
    t = importFcs(fcsFile("FCS2.0",
                          {{"$PAR", "3"}, {"$P1N", "A"}, {"$P2N", "B"}, {"$P5B", "8"}, {"$P1B", "8"}, {"$TOT", "1"}},
                          {1, 2, 3, 4, 5}));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdGetColCount(t), 5);
    EXPECT_EQ(colName(t, 2), "P3");
    EXPECT_EQ(colName(t, 4), "P5");
    // Parameters 2 to 4 have no bit width of their own and are read as one byte each.
    EXPECT_EQ(rows(t), (std::vector<std::string>{"1 2 3 4 5"}));
    smdDispose(t);

    // A doubled delimiter in a value stands for the character.
    t = importFcs(fcsFile("FCS2.0", {{"$PAR", "1"}, {"$P1N", "a//b"}}, {7}));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(colName(t, 0), "a/b");
    smdDispose(t);
}

TEST(FcsImport, RefusedFiles) {
    struct Case {
        const char *what;
        Bytes file;
        const char *alert;  // "" no table and no alert
    } cases[] = {
        {"version 3.1", fcsFile("FCS3.1", {{"$PAR", "1"}}, {1}), "header could not be parsed"},
        {"not FCS", bytesOf("GIF89a...................................................................."),
         "header could not be parsed"},
        {"33 parameters", fcsFile("FCS2.0", {{"$PAR", "33"}}, {1}), "text fields could not be read"},
        {"encrypted", fcsFile("FCS2.0", {{"$PAR", "1"}, {"$ENCRYPT", "yes"}}, {1}), "text fields"},
        {"bad data type", fcsFile("FCS2.0", {{"$PAR", "1"}, {"$DATATYPE", "Q"}}, {1}), "text fields"},
        {"32-bit values", fcsFile("FCS2.0", {{"$PAR", "1"}, {"$P1B", "32"}}, {1, 2, 3, 4}), "1 or 2 bytes"},
        {"no parameters", fcsFile("FCS2.0", {{"$TOT", "3"}}, {1, 2, 3}), "Unknown number of parameters"},
        {"zero bits", fcsFile("FCS2.0", {{"$PAR", "1"}, {"$P1B", "0"}}, {1}), "1 or 2 bytes"},
        {"no events", fcsFile("FCS2.0", {{"$PAR", "1"}}, {}), ""},
    };
    // Offsets past the end of the file.
    Bytes beyond = fcsFile("FCS2.0", {{"$PAR", "1"}}, {1});
    // Bytes 18 to 25 are the second offset, the end of the text. Only that number changes, so the
    // refusal comes from the offset and not from the keywords.
    memcpy(beyond.data() + 18, "  999999", 8);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> seen;
        SmdTable *t = importFcs(c.file, &seen);
        EXPECT_EQ(t, nullptr);
        if (c.alert[0]) {
            // Stops the test here if nothing was shown, since the next line reads seen[0].
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(contains(seen[0], c.alert)) << seen[0];
        } else {
            EXPECT_TRUE(seen.empty());
        }
    }
    std::vector<std::string> seen;
    EXPECT_EQ(importFcs(beyond, &seen), nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "header could not be parsed")) << seen[0];
}

// These bytes come from a stored file and not from fcsFile, so the expected name and rows must
// change along with that file.
TEST(FcsImport, ReadsAFixture) {
    SmdTable *t = importFcs(fixture("events.fcs"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(colName(t, 0), "FSC");
    EXPECT_EQ(rows(t), (std::vector<std::string>{"1 2", "3 4", "1000 1023"}));
    smdDispose(t);
}
