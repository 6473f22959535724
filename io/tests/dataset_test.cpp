// The data-set reader over files built from its layouts: each host family,
// both member layouts, the three record layouts and both expanders, with
// numbers whose bit patterns were worked out by hand.
#include <cmath>
#include <cstring>

#include "io/dataset/wvstate.h"
#include "io/tests/dataset_build.h"
#include "io/tests/iotest.h"
#include "table/smdfile.h"

using namespace wvb;

namespace {

// Bits of the doubles the fixtures hold (IEEE 754 binary64).
const uint64_t bits100 = 0x4059000000000000ull;  // 100.0
// Sign bit, biased exponent 0x3FF (a power of 0) and fraction .1 after the hidden one: -(1 + 0.5).
// The low four bytes are zero, so cutting the value to four bytes loses nothing, which is also
// true of 100.0.
const uint64_t bitsM15 = 0xBFF8000000000000ull;  // -1.5
// 0.1 has no finite binary form, so its low half is not zero. It is the one fixture value that
// changes when stored in four bytes: 0x3FB9999900000000 comes back.
const uint64_t bits01 = 0x3FB999999999999Aull;   // 0.1
// VAX D-floating, as stored (16-bit words, low byte first).
const Bytes vax1 = {0x80, 0x40, 0, 0, 0, 0, 0, 0};    // 1.0: exponent 0x81, fraction .1000
// The first word is 0xC120 once its low byte is read first: sign 1, exponent 0x82 over a bias of
// 0x80, and a hidden leading bit that makes the fraction .101, or 0.625. So 0.625 * 4 = 2.5,
// negative.
const Bytes vaxM25 = {0x20, 0xC1, 0, 0, 0, 0, 0, 0};  // -2.5: sign, exponent 0x82, fraction .101
const Bytes vaxMissing = Bytes(8, 0xFF);              // the missing pattern
// The word 0x807D has the sign set and a zero exponent, which on a VAX is no number at all, so its
// low bits are free to carry the missing code.
const Bytes vaxShortA = {0x7D, 0x80, 0, 0};           // reserved operand, code 127 - 0x7D = 2: 'A'

double fromBits(uint64_t u) {
    double d;
    memcpy(&d, &u, 8);
    return d;
}

// Comparing bits instead of doubles is what lets missing values be checked: they are NaNs, which
// never compare equal, and bits also tell -0.0 from 0.0.
uint64_t bitsOf(double d) {
    uint64_t u;
    memcpy(&u, &d, 8);
    return u;
}

// Builds "volume:0:name". The file name is a Pascal string, so its first byte is the length and
// the characters start one byte further on.
std::string pathOf(const TempFile &f) {
    return std::to_string(f.rec.vRefNum) + ":0:" + std::string((const char *)f.rec.fileName + 1, f.rec.fileName[0]);
}

// Keeps a temporary file and the data set opened on it together. The members are initialised in
// the order they are declared, and WVopen needs the path and the cleared ds, so code has to stay
// last.
struct Opened {
    TempFile file;
    std::string path;
    WvDataSet ds = {};
    int32_t code;
    Opened(const std::string &leaf, const Bytes &bytes, WvPasswordProc pw = nullptr)
        : file(leaf, bytes), path(pathOf(file)), code(WVopen(path.c_str(), &ds, pw)) {}
    // Closes just what was opened: a nonzero code means there is no data set to close. This body
    // runs before the members are destroyed, so the file still exists while the data set is being
    // closed.
    ~Opened() {
        if (!code) WVdclose(&ds);
    }
};

// Four observations, the second deleted: X (8 bytes), NAME (8 characters)
// and SHORT (a 4-byte numeric field).
Spec classSpec(Family f, char layout, int compression = 0) {
    // The values are put in the byte order and number format of the family, so one set of
    // observations serves all the hosts. Tests take the result and change it before calling build.
    Spec s;
    s.family = f;
    s.layout = layout;
    s.compression = compression;
    s.mixedObs = layout == 'L' ? 2 : 0;
    Var x{"X", "Weight in kg", "BEST", "", 1, 8, 12, 0, 0};
    Var name{"NAME", "", "CHAR", "", 2, 8, 8, 0, 0};
    // It has no format and no width, so the reader must supply its defaults, and at four bytes it
    // also makes the reader widen a shortened number.
    Var shortv{"SHORT", "", "", "", 1, 4, 0, 0, 0};
    s.vars = {x, name, shortv};
    bool big = f == unixBig;
    if (f == vmsVax) {
        // The four-byte SHORT is the front half of the stored D-floating value. Sign, exponent and
        // top fraction bits come first in storage, so 1.0 survives the cut. Observation 3 carries
        // a missing code in SHORT and observation 4 the missing pattern in X.
        s.obs = {{{vax1, chars("AB"), Bytes(vax1.begin(), vax1.begin() + 4)}},
                 {{vax1, chars("GONE"), Bytes(4, 0)}, true},
                 {{vaxM25, chars("CDEFGHIJ"), vaxShortA}},
                 {{vaxMissing, chars(""), Bytes(4, 0)}}};
    } else {
        // The third argument of ieee cuts the number to its four most significant bytes, whichever
        // end of the stored value they are at. 100.0 and -1.5 survive that, 0.1 does not.
        s.obs = {{{ieee(bits100, big), chars("AB"), ieee(bits100, big, 4)}},
                 {{ieee(bits100, big), chars("GONE"), Bytes(4, 0)}, true},
                 {{ieee(bitsM15, big), chars("CDEFGHIJ"), ieee(bitsM15, big, 4)}},
                 {{ieee(bits01, big), chars(""), ieee(bits01, big, 4)}}};
    }
    if (layout == 'V') {
        // Observation 1 compressed by hand: X as it stands, "AB" and six
        // blanks, SHORT as it stands.
        Bytes x1 = s.obs[0].values[0], s1 = s.obs[0].values[2], c;
        // Method 1 treats 0x19 as its control byte, so X and SHORT can stand uncoded because none
        // of their bytes is 0x19. The pair 0x19 0x06 gives the six blanks: 8 + 2 + 2 + 4 = 16
        // bytes for a record of 20.
        if (compression == 1) {
            c = x1;
            c.insert(c.end(), {'A', 'B', 0x19, 0x06});
            c.insert(c.end(), s1.begin(), s1.end());
        } else {
            // In method 2 a byte 0x8n copies the n + 1 bytes after it and 0xEn gives n + 2 blanks.
            // So 0x87 copies the 8 bytes of X, 0x81 copies "AB", 0xE4 makes six blanks and 0x83
            // copies the 4 bytes of SHORT: 18 bytes in all.
            c = {0x87};
            c.insert(c.end(), x1.begin(), x1.end());
            c.insert(c.end(), {0x81, 'A', 'B', 0xE4, 0x83});
            c.insert(c.end(), s1.begin(), s1.end());
        }
        s.compressed = {c};
    }
    return s;
}

// One record as WVoread lays it out. Both numbers are kept as bit patterns, since a missing value
// would fail a comparison as a double, and shortv is already widened to eight bytes.
struct Row {
    int32_t number;
    uint64_t x;
    std::string name;
    uint64_t shortv;
};

// Observation 2 is deleted and so is absent, but the others keep their numbers 1, 3 and 4. The
// numbers count stored observations, not the rows handed out.
std::vector<Row> expected(Family f) {
    if (f == vmsVax)
        return {{1, bitsOf(1.0), "AB      ", bitsOf(1.0)},
                {3, bitsOf(-2.5), "CDEFGHIJ", 0xFFFFBF0000000000ull},
                {4, 0xFFFFFF0000000000ull, "        ", 0}};
    // The last SHORT is 0.1 with its lower four bytes gone and filled with zeros, so it differs
    // from the X beside it.
    return {{1, bits100, "AB      ", bits100},
            {3, bitsM15, "CDEFGHIJ", bitsM15},
            {4, bits01, "        ", 0x3FB9999900000000ull}};
}

// Reads the whole data set in blocks of count and returns the rows in file order. It works for a
// list whose first three variables take eight bytes each in the record, because it copies eight
// bytes from each of those offsets.
std::vector<Row> readAll(WvDataSet *ds, WvVarList *list, int32_t count, std::vector<int32_t> *firsts = nullptr) {
    std::vector<Row> rows;
    WvObsBuf buf = {};
    buf.list = list;
    buf.count = count;
    // The next block starts after the last observation number seen, not at first + count, because
    // deleted ones leave gaps. With count 2 the first block holds 1 and 3, the next starts at 4
    // and holds one row, and that short block ends the loop. The limit of 10 stops a reader that
    // always fills its blocks.
    for (buf.first = 1; buf.first <= 10;) {
        EXPECT_EQ(WVoread(ds, &buf), 0);
        if (firsts) firsts->push_back(buf.firstRead);
        for (int32_t r = 0; r < buf.read; r++) {
            const uint8_t *rec = buf.data + r * list->recordSize;
            Row row;
            // The observation number sits at the front of the record. It is copied out with memcpy
            // because rec is a byte pointer with no promise of alignment.
            memcpy(&row.number, rec, 4);
            memcpy(&row.x, rec + list->desc[0].boundOffset, 8);
            row.name.assign((const char *)rec + list->desc[1].boundOffset, 8);
            memcpy(&row.shortv, rec + list->desc[2].boundOffset, 8);
            rows.push_back(row);
            buf.first = row.number + 1;
        }
        if (buf.read < count) break;
    }
    // The reader hangs its block on buf, so it is released here, after the rows have been copied
    // out.
    WVofree(&buf);
    return rows;
}

struct Case {
    const char *name;
    Family family;
    char layout;
    int compression;
    // The bits that must be set. Others may be set as well, because the test masks with this value
    // before comparing.
    int32_t flags;
};

}  // namespace

// Builds the same four observations for each family and layout, then checks the flags, the member
// information, the variable list and finally the rows. Only the flags, secondCount and the
// expected rows depend on the case.
TEST(DataSet, FixturesReadToTheirValues) {
    const Case cases[] = {
        {"windows_L", windows, 'L', 0, wvFlagIeee | wvFlagLayoutL},
        {"unix_big_L", unixBig, 'L', 0, wvFlagIeee | wvFlagBigEndian | wvFlagLayoutL},
        {"unix_little_R", unixLittle, 'R', 0, wvFlagIeee | wvFlagLayoutR},
        {"unix_big_V1", unixBig, 'V', 1, wvFlagIeee | wvFlagBigEndian | wvFlagLayoutV},
        {"windows_V2", windows, 'V', 2, wvFlagIeee | wvFlagLayoutV},
        {"vms_axp_R", vmsAxp, 'R', 0, wvFlagIeee | wvFlagLayoutR},
        {"vms_vax_L", vmsVax, 'L', 0, wvFlagVax | wvFlagLayoutL},
        {"dos_short", dos, 'S', 0, wvFlagIeee | wvFlagShort},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The short layout goes under the extension .zzd and the others under .zd2, as the reader
        // takes the extension into account when it opens a file.
        Opened o(std::string(c.name) + (c.layout == 'S' ? ".zzd" : ".zd2"),
                 build(classSpec(c.family, c.layout, c.compression)));
        // Stops here on failure, since the calls below need an open data set, and prints the
        // reader's own message for the code.
        ASSERT_EQ(o.code, 0) << WVerror(nullptr, o.code, nullptr);
        EXPECT_EQ(o.ds.flags & c.flags, c.flags);
        EXPECT_EQ(o.ds.flags & (wvFlagExtension | wvFlagOpened), wvFlagExtension | wvFlagOpened);
        WvMemberInfo info;
        EXPECT_EQ(WVdinfo(&o.ds, &info), 0);
        EXPECT_STREQ(info.name, "CLASS");
        EXPECT_STREQ(info.label, "Class data");
        // The unary plus hands the macro a temporary value instead of a reference to the member
        // itself.
        EXPECT_EQ(+info.labelLength, 10);
        // The deleted observation is counted: 4 are stored although reading gives 3 rows.
        EXPECT_EQ(+info.obsCount, 4);
        EXPECT_EQ(+info.varCount, 3);
        EXPECT_EQ(+info.secondCount, c.layout == 'S' ? 0 : 7);
        WvVarList list = {};
        ASSERT_EQ(WVvinfo(&o.ds, &list), 0);
        ASSERT_EQ(list.count, 3);
        // Eight bytes at the front, where the observation number is, then eight for each of the
        // three variables. SHORT takes eight too, though four are stored: 8 + 3 * 8 = 32.
        EXPECT_EQ(list.recordSize, 32);
        // The display text is the label where there is one and the variable's name otherwise, as
        // NAME shows on the next line.
        EXPECT_STREQ(list.desc[0].display, "Weight in kg");
        EXPECT_STREQ(list.desc[1].display, "NAME");
        // One row at a time, blocks that end in a partly filled one, and a single block larger
        // than the data set. The rows must not depend on the block size.
        for (int32_t count : {1, 2, 10}) {
            std::vector<Row> rows = readAll(&o.ds, &list, count), want = expected(c.family);
            ASSERT_EQ(rows.size(), want.size()) << count;
            for (size_t i = 0; i < rows.size(); i++) {
                EXPECT_EQ(rows[i].number, want[i].number);
                EXPECT_EQ(rows[i].x, want[i].x) << i;
                EXPECT_EQ(rows[i].name, want[i].name);
                EXPECT_EQ(rows[i].shortv, want[i].shortv) << i;
            }
        }
        WVvfree(&list);
        EXPECT_EQ(list.desc, nullptr);
    }
}

TEST(DataSet, BlocksStartAtLiveObservations) {
    Opened o("blocks.zd2", build(classSpec(windows, 'L')));
    ASSERT_EQ(o.code, 0);
    WvVarList list = {};
    ASSERT_EQ(WVvinfo(&o.ds, &list), 0);
    WvObsBuf buf = {};
    buf.list = &list;
    buf.count = 1;
    // Observations count from 1, so 0 is refused with a code instead of being moved up to the
    // first.
    buf.first = 0;
    EXPECT_EQ(WVoread(&o.ds, &buf), wvErrRecordId);
    buf.first = 2;  // deleted: the block holds observation 3
    EXPECT_EQ(WVoread(&o.ds, &buf), 0);
    EXPECT_EQ(buf.firstRead, 3);
    EXPECT_EQ(buf.read, 1);
    // Starting past the last observation is not an error: the call succeeds with no rows and a
    // firstRead of 0. Callers must look at read, not just at the code, to find the end.
    buf.first = 5;
    EXPECT_EQ(WVoread(&o.ds, &buf), 0);
    EXPECT_EQ(buf.read, 0);
    EXPECT_EQ(buf.firstRead, 0);
    WVofree(&buf);
    WVvfree(&list);
}

// X holds the running index i, so a record that is lost, repeated or taken from the wrong page
// shows up as a wrong number and not only as a wrong count.
TEST(DataSet, ManyDataPages) {
    Spec s = classSpec(unixBig, 'L');
    s.obs.clear();
    // Indexes 3, 10, 17 and so on up to 199 are deleted, 29 of the 200, which leaves 171 live
    // rows.
    for (int i = 0; i < 200; i++)
        s.obs.push_back(
            {{ieee(bitsOf((double)i), true), chars("R" + std::to_string(i)), ieee(0, true, 4)}, i % 7 == 3});
    s.mixedObs = 5;
    Opened o("pages.zd2", build(s));
    ASSERT_EQ(o.code, 0);
    WvVarList list = {};
    ASSERT_EQ(WVvinfo(&o.ds, &list), 0);
    // A block of 1000 is larger than the data set, so one call has to carry on from page to page
    // and skip the deleted records on its way.
    std::vector<Row> rows = readAll(&o.ds, &list, 1000);
    std::vector<double> want;
    for (int i = 0; i < 200; i++)
        if (i % 7 != 3) want.push_back(i);
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(fromBits(rows[i].x), want[i]);
    WVvfree(&list);
}

TEST(DataSet, IndirectAndDeletedPointers) {
    // R layout: slot 1 points at slot 3 of the same page, slot 2 deleted.
    Spec s = classSpec(windows, 'R');
    Bytes file = build(s);
    // Pages are counted from 1 and follow the file header, so page 2 starts one page size after
    // it. The slot entries begin 16 bytes into the page.
    size_t page2 = (size_t)headerSize(s) + (size_t)s.pageSize;
    uint8_t *p = file.data() + page2 + 16;
    uint32_t target = 2;  // page 2, slot 3
    // The entry of slot 1 is overwritten with a page number and then a slot number. memcpy writes
    // them in the host's order, which suits the windows family when the test runs on a
    // little-endian machine.
    memcpy(p, &target, 4);
    uint32_t slot = 3;
    memcpy(p + 4, &slot, 4);
    // The kind byte of the entry: 3 sends the reader on to the page and slot written above instead
    // of to a record.
    p[8] = 3;
    Opened o("indirect.zd2", file);
    ASSERT_EQ(o.code, 0);
    WvVarList list = {};
    ASSERT_EQ(WVvinfo(&o.ds, &list), 0);
    std::vector<Row> rows = readAll(&o.ds, &list, 4);
    // Still three rows: redirecting slot 1 neither drops observation 1 nor hides observation 3, so
    // the record of slot 3 is returned twice and followed by observation 4.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].x, bitsM15);  // observation 1 is observation 3's record
    EXPECT_EQ(rows[1].x, bitsM15);
    WVvfree(&list);
}

TEST(DataSet, Numbers) {
    // VAX D-floating by hand: 1.0 is exponent 0x81 with fraction .1;
    // -2.5 is sign, exponent 0x82, fraction .101.
    EXPECT_EQ(wvVaxToIeee(vax1.data()), 1.0);
    // Exponent 0x82 less the bias 0x80 gives 2 squared, times the fraction 0.625.
    EXPECT_EQ(wvVaxToIeee(vaxM25.data()), -2.5);
    // Compared as bits because a result of -0.0 would pass as equal to zero.
    EXPECT_EQ(bitsOf(wvVaxToIeee(Bytes(8, 0).data())), 0u);
    EXPECT_EQ(bitsOf(wvVaxToIeee(vaxMissing.data())), 0xFFFFFF0000000000ull);
    // Missing codes: byte 5 holds minus the code, bytes 6 and 7 0xFF.
    EXPECT_EQ(bitsOf(wvMissingValue('A')), 0xFFFFBF0000000000ull);
    // Lower case gives the same value as upper case: 'A' is 0x41, and minus 0x41 in one byte is
    // 0xBF.
    EXPECT_EQ(bitsOf(wvMissingValue('a')), 0xFFFFBF0000000000ull);
    EXPECT_EQ(bitsOf(wvMissingValue('_')), 0xFFFFD30000000000ull);  // '-' is 0x2D
    EXPECT_TRUE(std::isnan(wvMissingValue('.')));
    WvFileState s = {};
    // The flags alone choose how the bytes are decoded, so a cleared state with its flags set is
    // enough here and no file is needed.
    s.flags = wvFlagIeee | wvFlagBigEndian;
    // The four most significant bytes of 100.0. The bytes that were cut off count as zeros.
    const uint8_t four[] = {0x40, 0x59, 0x00, 0x00};
    EXPECT_EQ(wvNumericValue(&s, four, 4), 100.0);
    s.flags = wvFlagVax;
    const uint8_t shortDot[] = {0x7E, 0x80};  // code 127 - 0x7E = 1: '.'
    // Two bytes are enough to carry a missing code. '.' is 0x2E, and minus 0x2E in one byte is
    // 0xD2.
    EXPECT_EQ(bitsOf(wvNumericValue(&s, shortDot, 2)), 0xFFFFD20000000000ull);
    const uint8_t threeOne[] = {0x80, 0x40, 0x00};
    EXPECT_EQ(wvNumericValue(&s, threeOne, 3), 1.0);
}

// Runs small coded inputs through both expanders, with good cases and failing ones. Inputs fail
// when they end inside a code, as 0x19 alone does, or when they yield more than the room given, as
// five blanks into four bytes do.
TEST(DataSet, Expanders) {
    // Some codes read from the table: in method 1, 0x19 0x00 stands for the byte 0x19 itself and
    // 0x19 0x83 for four zero bytes. In method 2, 0xC2 'k' repeats 'k' 2 + 3 = 5 times, 0xD1 gives
    // 1 + 2 = 3 bytes of 0x40 and 0x60 0x00 gives 17 blanks.
    struct X {
        int method;
        Bytes in;
        int32_t outSize;
        Bytes out;  // empty: fails
    } cases[] = {
        {1, {0x19, 0x00}, 1, {0x19}},
        {1, {0x19, 0x05}, 5, Bytes(5, ' ')},
        {1, {0x19, 0x83}, 4, Bytes(4, 0)},
        {1, {0x19, 0xC3, 0x41}, 4, Bytes(4, 'A')},
        {1, {'a', 0x19, 0x02, 'b'}, 4, {'a', ' ', ' ', 'b'}},
        {1, {0x19}, 4, {}},
        {1, {0x19, 0xC3}, 4, {}},
        {1, {0x19, 0x05}, 4, {}},
        {1, {'a', 'b', 'c'}, 2, {}},
        {2, {0x82, 'x', 'y', 'z'}, 3, {'x', 'y', 'z'}},
        {2, {0xE3}, 5, Bytes(5, ' ')},
        {2, {0x60, 0x00}, 17, Bytes(17, ' ')},
        {2, {0x70, 0x01}, 18, Bytes(18, 0)},
        {2, {0x50, 0x00}, 17, Bytes(17, 0x40)},
        {2, {0x40, 0x01, 'q'}, 19, Bytes(19, 'q')},
        {2,
         {0x40, 0x01, 0x40, 0x00, 'z'},
         36,
         [] {
             Bytes b(18, 0x40);
             b.resize(36, 'z');
             return b;
         }()},
        {2, {0x80, 0x19}, 1, {0x19}},
        {2, {0xC2, 'k'}, 5, Bytes(5, 'k')},
        {2, {0xD1}, 3, Bytes(3, 0x40)},
        {2, {0xF0}, 2, Bytes(2, 0)},
        {2, {0x00, 0x00, 'a'}, 64, {}},
        {2, {0x83, 'a'}, 4, {}},
        {2, {0xE3}, 4, {}},
        {2, {0xC2}, 5, {}},
    };
    for (const X &c : cases) {
        // One byte more than the expander is told about, filled with 0xEE. The check at the end of
        // the loop finds it changed if the expander writes past its limit, in the failing cases
        // too.
        Bytes out((size_t)c.outSize + 1, 0xEE);
        int32_t n =
            (c.method == 1 ? wvExpandCmp1 : wvExpandCmp2)(1, out.data(), c.in.data(), c.outSize, (int32_t)c.in.size());
        // An empty expected result marks a case that must fail, and the expanders report that with
        // a negative count.
        if (c.out.empty()) {
            EXPECT_LT(n, 0) << c.method << " " << c.in.size();
        } else {
            // The count must be right before the comparison, since it decides how much of out is
            // looked at.
            ASSERT_EQ(n, (int32_t)c.out.size()) << c.method << " " << c.in.size();
            EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.out);
        }
        EXPECT_EQ(out[(size_t)c.outSize], 0xEE);
    }
}

// Resolves a format name with its width and decimals, then turns the result into text. A width
// outside the format's range is moved to the nearest limit: DATE with 12 becomes 9 and with 3
// becomes 5. A width of 0 takes the default, as BEST does with 12.
TEST(DataSet, Formats) {
    struct F {
        int32_t type;
        const char *name;
        int32_t length, width, decimals, defaultDecimals;
        int32_t wantWidth, wantDecimals, wantKind, wantIndex;
        const char *text;
    } cases[] = {
        {1, "DATE", 8, 12, 0, 0, 9, 0, 256, 4, "DATE9."},
        {1, "DATE", 8, 3, 0, 0, 5, 0, 256, 4, "DATE5."},
        {2, "", 20, 0, 0, 0, 20, 0, 16, 0, "$20."},
        {2, "CHAR", 20, 0, 0, 0, 20, 0, 16, 1, "$CHAR20."},
        {1, "NOSUCH", 8, 0, 0, 0, 12, 99, 1, 0, "NOSUCH12.99"},
        {1, "", 8, 0, 0, 0, 12, 99, 1, 0, "12.99"},
        {1, "BEST", 8, 0, 0, 2, 12, 2, 1, 1, "BEST12.2"},
        {1, "PERCENT", 8, 8, 0, 5, 8, 2, 1, 26, "PERCENT8.2"},
        {1, "DOLLAR", 8, 10, 2, 0, 10, 2, 2, 8, "DOLLAR10.2"},
        {1, "TIME", 8, 0, 0, 0, 8, 0, 512, 29, "TIME8."},
        {1, "DATETIME", 8, 0, 0, 0, 16, 0, 1024, 5, "DATETIME16."},
        {1, "Z", 8, 40, 0, 0, 32, 0, 1, 39, "Z32."},
    };
    for (const F &c : cases) {
        SCOPED_TRACE(c.name);
        // w, d and j go in as the wishes of the variable and come out resolved. Starting j at 0
        // asks for the default side, which is 1 for a numeric variable and 2 for a character one.
        int32_t w = c.width, d = c.decimals, j = 0, code, dw, kind;
        wvFormatResolve(c.type, c.name, (int32_t)strlen(c.name), c.length, &w, &d, &j, c.defaultDecimals, &code, &dw,
                        &kind);
        EXPECT_EQ(w, c.wantWidth);
        EXPECT_EQ(d, c.wantDecimals);
        EXPECT_EQ(kind, c.wantKind);
        // The index, width and decimals are packed into one number. DATE9. has index 4, so its
        // code is 4 * 65536 + 9 * 256 + 0 = 264448. The unknown NOSUCH gets index 0, the same as
        // no name at all.
        EXPECT_EQ(code, c.wantIndex * 65536 + w * 256 + d);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(j, c.type == 1 ? 1 : 2);
        // The text is a field of 16 characters filled up with blanks, so the expected text is
        // padded the same way below. The 17th byte leaves room for a terminator.
        char text[17] = {};
        wvFormatText(c.type, c.name, (int32_t)strlen(c.name), w, d, text);
        EXPECT_EQ(std::string(text, 16), (c.text + std::string(16, ' ')).substr(0, 16));
    }
    EXPECT_LT(wvPadCompare("AB", 2, "AB  ", 4), 1);
    EXPECT_EQ(wvPadCompare("AB", 2, "AB  ", 4), 0);
    // A length of -1 means the text runs to its terminator. 'C' is then compared with the blank
    // that pads the shorter side, and it is greater.
    EXPECT_GT(wvPadCompare("ABC", -1, "AB", 2), 0);
    // Padding is with blanks (0x20), not zeros, so the longer text is the smaller one when its
    // extra byte is below a blank.
    EXPECT_LT(wvPadCompare("AB\x01", 3, "AB", 2), 0);
    // A null pointer with length 0 is an empty text, which equals one of blanks.
    EXPECT_EQ(wvPadCompare(nullptr, 0, "   ", 3), 0);
}

TEST(DataSet, VariableListsAndModes) {
    Opened o("lists.zd2", build(classSpec(windows, 'L')));
    ASSERT_EQ(o.code, 0);
    WvFormatLists lists;
    ASSERT_EQ(WVfinfo(&o.ds, &lists), 0);
    EXPECT_EQ(lists.numericCount, 40);
    EXPECT_EQ(lists.characterCount, 7);
    EXPECT_STREQ(lists.numeric[0].name, "");
    // The position in this list is the index that a resolved format code carries: Z is the last of
    // the 40 at 39, and 39 is also its index in the Formats test.
    EXPECT_STREQ(lists.numeric[39].name, "Z");
    EXPECT_STREQ(lists.character[6].name, "VARYING");
    EXPECT_EQ(+lists.character[6].length, 7);
    WvFormatLists again;
    WVfinfo(&o.ds, &again);
    // A second call gives back the same array and not a fresh copy, so callers share it.
    EXPECT_EQ(again.numeric, lists.numeric);

    WvVarList list = {};
    ASSERT_EQ(WVvinfo(&o.ds, &list), 0);
    // The list went in with mode 0, and WVvinfo replaces that with the mode it really used.
    EXPECT_EQ(list.mode, wvModeFormatted);
    EXPECT_EQ(+list.desc[0].boundOffset, 8);
    EXPECT_EQ(+list.desc[1].boundOffset, 16);
    EXPECT_EQ(+list.desc[2].boundOffset, 24);
    EXPECT_STREQ(list.desc[0].formatText, "BEST12.");
    EXPECT_STREQ(list.desc[1].formatText, "$CHAR8.");
    // Nothing in the data set sets a side, so the character default of 2 appears.
    EXPECT_EQ(+list.desc[1].justification, 2);
    // SHORT has no format or width of its own, and gets the numeric default of 12.
    EXPECT_EQ(+list.desc[2].printWidth, 12);
    WVvfree(&list);

    // The selection is a bit map of the wanted variables. With no bit set the call still succeeds,
    // and the record keeps its eight leading bytes for the observation number.
    uint8_t none[1] = {0};
    WvVarList empty = {};
    empty.selection = none;
    ASSERT_EQ(WVvinfo(&o.ds, &empty), 0);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.recordSize, 8);
    WVvfree(&empty);

    // Bits count from the top of the byte starting at 0, so variable 2 is 0x80 shifted right
    // twice, or 0x20.
    uint8_t second[1] = {0x20};  // variable 2 only
    WvVarList one = {};
    one.selection = second;
    one.mode = wvModeStorage;
    ASSERT_EQ(WVvinfo(&o.ds, &one), 0);
    ASSERT_EQ(one.count, 1);
    EXPECT_STREQ(one.desc[0].name, "NAME");
    // The index counts from 0 in the data set, not in the list: NAME is the first entry here but
    // keeps index 1.
    EXPECT_EQ(+one.desc[0].index, 1);
    EXPECT_EQ(+one.desc[0].printWidth, 8);
    EXPECT_EQ(one.recordSize, 16);
    WVvfree(&one);

    WvVarList refused = {};
    // These two modes cannot be combined. The refusal comes before a list is attached, so desc
    // stays null and there is nothing to free.
    refused.mode = wvModeStorage | wvModeLeft;
    EXPECT_EQ(WVvinfo(&o.ds, &refused), wvErrMode);
    EXPECT_EQ(refused.desc, nullptr);
    EXPECT_EQ(WVbyord(), 0);
}

// Reads five observations through a sort key. With a key, first is a position in the sorted order
// and no longer an observation number, while the number in each record still names the stored
// observation.
TEST(DataSet, Sorting) {
    Spec s = classSpec(windows, 'L');
    // X in ascending order gives observations 3, then 2 and 4 tied, then 1 and 5. The names run
    // from 'e' down to 'a', so sorting by NAME turns the file order round.
    const double xs[] = {2.0, -0.0, -1.5, 0.0, 7.0};
    s.obs.clear();
    for (int i = 0; i < 5; i++)
        s.obs.push_back({{ieee(bitsOf(xs[i]), false), chars(std::string(1, (char)('e' - i))), Bytes(4, 0)}});
    Opened o("sort.zd2", build(s));
    ASSERT_EQ(o.code, 0);
    WvVarList list = {};
    ASSERT_EQ(WVvinfo(&o.ds, &list), 0);
    struct K {
        // The variable's place in the list counted from 1, negative for descending order. That is
        // why 0 cannot be a key.
        int32_t key;
        int32_t count;
        std::vector<int32_t> order;  // observation numbers
    } cases[] = {
        {1, 10, {3, 2, 4, 1, 5}},  // -0.0 and 0.0 tie; quicksort keeps them as it finds them
        {-1, 10, {5, 1, 2, 4, 3}},
        {2, 2, {5, 4, 3, 2, 1}},  // a window of two at a time from one sorted copy
        {-2, 3, {1, 2, 3, 4, 5}},
    };
    for (const K &c : cases) {
        SCOPED_TRACE(c.key);
        WvSortSpec spec = {&list, 1, &c.key};
        WvObsBuf buf = {};
        buf.list = &list;
        buf.count = c.count;
        buf.sort = &spec;
        std::vector<int32_t> got;
        // The window moves on by count: positions 1, 3 and 5 for a count of 2, positions 1 and 4
        // for a count of 3. buf is kept between the calls, because it carries the sorted copy from
        // one window to the next.
        for (buf.first = 1; buf.first <= 5; buf.first += c.count) {
            ASSERT_EQ(WVoread(&o.ds, &buf), 0);
            for (int32_t r = 0; r < buf.read; r++) {
                int32_t n;
                memcpy(&n, buf.data + r * list.recordSize, 4);
                got.push_back(n);
            }
        }
        std::vector<int32_t> order = c.order;
        if (c.key == 1 || c.key == -1) {
            // -0.0 (obs 2) and 0.0 (obs 4) compare equal: either order.
            ASSERT_EQ(got.size(), 5u);
            // The tied pair follows observation 3 when ascending, at places 1 and 2 from 0, and
            // follows 5 and 1 when descending, at places 2 and 3. The expected order is swapped
            // there if the sort left the pair the other way round.
            size_t at = c.key == 1 ? 1 : 2;
            if (got[at] != order[at]) std::swap(order[at], order[at + 1]);
        }
        EXPECT_EQ(got, order);
        // Reading with a sort also writes the direction into the list's entry for the key, so the
        // list does not stay as WVvinfo left it.
        EXPECT_EQ(+list.desc[(c.key > 0 ? c.key : -c.key) - 1].sortDirection, c.key > 0 ? 1 : -1);
        // A window smaller than the five observations needs the whole sorted set kept behind it,
        // in chained. A window of 10 holds everything itself and keeps none.
        EXPECT_EQ(buf.chained != nullptr, c.count < 5);
        // Frees the window and the sorted copy behind it, and clears both pointers.
        WVofree(&buf);
        EXPECT_EQ(buf.chained, nullptr);
        EXPECT_EQ(buf.data, nullptr);
    }
    // 0 names no variable and has no sign to give a direction, so the read is refused with the
    // record code.
    int32_t zero = 0;
    WvSortSpec bad = {&list, 1, &zero};
    WvObsBuf buf = {};
    buf.list = &list;
    buf.count = 10;
    buf.first = 1;
    buf.sort = &bad;
    EXPECT_EQ(WVoread(&o.ds, &buf), wvErrRecordId);
    WVofree(&buf);
    WVvfree(&list);
}

TEST(DataSet, Messages) {
    struct M {
        int32_t code;
        const char *text;
    } cases[] = {
        {0, "Operation succesful"},
        {33, "Cannot locate error message data"},
        {-3, "Cannot locate error message data"},
        {12, "Encrypted ZEF data dets or Catalogs not supported"},
        {30, "Invalid data set password"},
        {-2, "Deleted record"},
    };
    for (const M &c : cases) {
        // Starts at a value no length can have, so a call that leaves it unset is noticed.
        int32_t n = -1;
        EXPECT_STREQ(WVerror(nullptr, c.code, &n), c.text);
        EXPECT_EQ(n, (int32_t)strlen(c.text));
    }
    Str255 sys;
    // Codes above 10000 carry a system error with its sign turned: 10043 is error -43, and the
    // text is then the system's own.
    alertErrorText(-43, sys);
    EXPECT_EQ(std::string(WVerror(nullptr, 10043, nullptr)), pstr(sys));
}

// Opens a good file with one thing changed at a time and checks the code each change gives. Cases
// that expect 0 mark the other side: differences that the reader must accept.
TEST(DataSet, RefusedFiles) {
    Bytes good = build(classSpec(windows, 'L'));
    // Works on a copy, so good stays whole for the cases that follow. The bytes given replace as
    // many at that offset, and the file keeps its length.
    auto with = [&](size_t at, std::initializer_list<uint8_t> b) {
        Bytes f = good;
        std::copy(b.begin(), b.end(), f.begin() + (long)at);
        return f;
    };
    Spec part = classSpec(unixBig, 'L');
    part.status = 2;
    Spec enc = classSpec(unixBig, 'L');
    enc.status = 1;
    Spec prot = classSpec(windows, 'L');
    prot.protect = true;
    Spec oldRelease = prot;
    Bytes oldFile = build(oldRelease);
    // The same protected file, but with an earlier release written over the one in its header. It
    // opens, while the protected file as built is refused.
    memcpy(oldFile.data() + 8, "6.07.02 ", 8);
    Bytes vmsNoMaker = build(classSpec(vmsAxp, 'R'));
    // A vmsAxp file opens with its first three bytes cleared, though changing the first byte of
    // the windows file is enough to have that one refused.
    memset(vmsNoMaker.data(), 0, 3);
    Bytes encWin = good;
    memcpy(encWin.data() + 140, "YZBENC01", 8);
    Bytes layoutX = good;
    // The first page starts at 1024, and a 16-bit offset at byte 16 of it, low byte first, leads
    // to the block that is patched. The offset counts from the start of the page, hence the 1024
    // added to it.
    size_t yzrh = 1024 + (size_t)good[1024 + 16] + ((size_t)good[1024 + 17] << 8);
    layoutX[yzrh + 121] = 'X';
    struct R {
        const char *leaf;
        Bytes bytes;
        int32_t code;
    } cases[] = {
        {"plain.txt", good, wvErrExtension},
        {"mixed.Zd2", good, wvErrExtension},
        {"named.zzd01", good, 0},  // the paged layout, though the name holds ".zzd"
        {"nomaker.zd2", with(0, {'X'}), wvErrNotDataSet},
        {"family.zd2", with(16, {'L', 'I', 'N'}), wvErrNotDataSet},
        {"vms.zd2", vmsNoMaker, 0},
        {"part.zd2", build(part), wvErrPartitioned},
        {"enc.zd2", build(enc), wvErrEncrypted},
        {"encwin.zd2", encWin, wvErrEncrypted},
        {"prot.zd2", build(prot), wvErrEncrypted},
        {"oldrelease.zd2", oldFile, 0},  // no digests before that release
        {"layout.zd2", layoutX, wvErrUnsupported},
        {"header.zd2", Bytes(good.begin(), good.begin() + 500), wvErrNotDataSet},
        {"nopage.zd2", Bytes(good.begin(), good.begin() + 1024), wvErrNotDataSet},
        {"halfpage.zd2", Bytes(good.begin(), good.begin() + 1500), wvErrShortPage},
        {"pagesize.zd2", with(92, {0x10, 0, 0, 0}), wvErrNotDataSet},
        {"varcount.zd2", with(yzrh + 132 + 8, {0xFF, 0xFF, 0, 0}), wvErrNotDataSet},
    };
    for (const R &c : cases) {
        SCOPED_TRACE(c.leaf);
        Opened o(c.leaf, c.bytes);
        EXPECT_EQ(o.code, c.code);
        if (o.code) {
            // A failed open must leave no state behind, since Opened does not call WVdclose in
            // that case.
            EXPECT_EQ(o.ds.state, nullptr);
        }
    }
    // A file that does exist supplies the volume number, so the missing name alone makes the open
    // fail. fnfErr is -43, so the code is 10000 + 43 = 10043.
    TempFile beside("beside.zd2", good);
    std::string missing = std::to_string(beside.rec.vRefNum) + ":0:qob_io_none_such.zd2";
    WvDataSet ds = {};
    EXPECT_EQ(WVopen(missing.c_str(), &ds, nullptr), 10000 - fnfErr);
}

// Every single-byte change of a valid file opens and reads to a code,
// never out of bounds (the sanitizers watch).
TEST(DataSet, DamagedBytesGiveCodes) {
    // One case for each record layout family: L, a compressed V and the short one. Any code is an
    // accepted outcome; what counts is that the calls return.
    const Case cases[] = {{"L", windows, 'L', 0, 0}, {"V", unixBig, 'V', 2, 0}, {"S", dos, 'S', 0, 0}};
    for (const Case &c : cases) {
        Bytes good = build(classSpec(c.family, c.layout, c.compression));
        TempFile f(std::string("damaged_") + c.name + (c.layout == 'S' ? ".zzd" : ".zd2"), good);
        // The file is written again by path for each change, so the reference is closed first, and
        // it is set to 0 so that the closed number is not kept.
        FSClose(f.ref);
        f.ref = 0;
        std::string path = pathOf(f);
        // Tries every fifth offset. Beyond 1200, zero bytes at odd offsets are passed over: a zero
        // at 1205 is skipped, one at 1210 is tried.
        for (size_t at = 0; at < good.size(); at += 5) {
            if (good[at] == 0 && at > 1200 && at % 2) continue;
            // Two changes for each byte: all bits set, which makes sizes and counts very large,
            // and the lowest bit flipped, which puts them off by one.
            for (uint8_t v : {(uint8_t)0xFF, (uint8_t)(good[at] ^ 1)}) {
                Bytes bad = good;
                bad[at] = v;
                FILE *out = fopen(f.path.c_str(), "wb");
                fwrite(bad.data(), 1, bad.size(), out);
                fclose(out);
                WvDataSet ds = {};
                if (WVopen(path.c_str(), &ds, nullptr)) continue;
                WvVarList list = {};
                if (WVvinfo(&ds, &list) == 0) {
                    int32_t key = 1;
                    WvSortSpec spec = {&list, 1, &key};
                    WvObsBuf buf = {};
                    buf.list = &list;
                    buf.count = 2;
                    // Odd offsets read through a sort on the first variable and even ones in file
                    // order, so both ways of reading meet damaged data.
                    buf.sort = at % 2 ? &spec : nullptr;
                    // At most three reads, at 1, 3 and 5. The bound does not come from the file,
                    // so a damaged observation count cannot keep the loop going.
                    for (buf.first = 1; buf.first < 6; buf.first += 2)
                        if (WVoread(&ds, &buf)) break;
                    WVofree(&buf);
                }
                // Called whether or not WVvinfo succeeded, so it must also cope with a list from a
                // failed call.
                WVvfree(&list);
                WVdclose(&ds);
            }
        }
    }
}

TEST(DataSetImport, OpensAsATable) {
    Spec s = classSpec(windows, 'L');
    s.pageSize = 2048;
    s.vars.push_back(Var{"BORN", "Date of birth", "DATE", "", 1, 8, 9, 0, 0});
    s.vars.push_back(Var{"AT", "", "DATETIME", "", 1, 8, 0, 0, 0});
    s.vars.push_back(Var{"SPENT", "", "TIME", "", 1, 8, 0, 0, 0});
    s.vars.push_back(Var{"LONGLBL", "A label of thirty-two characters", "", "", 1, 8, 0, 0, 0});
    // Each observation, the deleted one included, needs a value for each variable added above, in
    // the same order.
    for (Obs &o : s.obs) {
        o.values.push_back(ieee(0, false));               // 1960-01-01
        o.values.push_back(ieee(bitsOf(60.0), false));    // a minute later
        o.values.push_back(ieee(bitsOf(3600.0), false));  // an hour
        o.values.push_back(ieee(bitsOf(5.0), false));
    }
    TempFile f("import.zd2", build(s));
    FileSpecRec rec = f.rec;
    rec.kind = 1;
    rec.subKind = 3;
    SmdTable *t = nullptr;
    // An ASSERT inside the lambda leaves only the lambda, so t can still be null afterwards and is
    // checked again below. The import stays open until smdOpenFile has read the data set through
    // it.
    auto seen = withAlerts(1, [&] {
        ASSERT_EQ(wvImpOpen(&rec, 0), 0);
        t = smdOpenFile(&rec, -100, nullptr, nullptr);
        wvImpClose();
    });
    EXPECT_TRUE(seen.empty()) << seen[0];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(pstr(t->spec.fileName), "CLASS");
    ASSERT_EQ(smdGetColCount(t), 7);
    // The rows come from the stored count, which includes the deleted observation. Three of the
    // four are filled.
    ASSERT_EQ(smdGetRowCount(t), 4);
    // A label becomes the column name unless it is too long: the last variable's label has 32
    // characters, so its column is called LONGLBL.
    EXPECT_EQ(colName(t, 0), "Weight in kg");
    EXPECT_EQ(colName(t, 1), "NAME");
    EXPECT_EQ(colName(t, 3), "Date of birth");
    EXPECT_EQ(colName(t, 6), "LONGLBL");
    EXPECT_EQ(cellText(t, 0, 0), "100");
    EXPECT_EQ(cellText(t, 1, 0), "AB");
    EXPECT_EQ(cellText(t, 1, 1), "CDEFGHIJ");
    EXPECT_EQ(cellText(t, 2, 1), "-1.5");
    // The file counts days from 1960 and the table seconds from 1904. Between them lie 56 years
    // with 14 leap days: 20454 days * 86400 = 1767225600. AT is already in seconds, so 60 is
    // simply added, and SPENT is a duration and is not shifted.
    EXPECT_EQ(cellNumber(t, 3, 0), 1767225600.0);
    EXPECT_EQ(cellNumber(t, 4, 0), 1767225660.0);
    EXPECT_EQ(cellNumber(t, 5, 0), 3600.0);
    // Past the last live observation the row holds the cleared record.
    EXPECT_EQ(cellText(t, 1, 3), "");
    smdDispose(t);
}

TEST(DataSetImport, ColumnDescriptions) {
    Spec s = classSpec(windows, 'L');
    s.pageSize = 2048;
    s.vars.push_back(Var{"BORN", "", "DATE", "", 1, 8, 9, 0, 0});
    s.vars.push_back(Var{"LONGLBL", "A label of thirty-two characters", "", "", 1, 8, 0, 0, 0});
    // A label that starts with a blank is not used as the column name, but it is still handed out
    // in the notes.
    s.vars.push_back(Var{"BLANKLBL", " not shown", "", "", 1, 8, 0, 0, 0});
    // Pads all observations, the deleted one too, from three values to six with zero numbers for
    // the three variables added above.
    for (Obs &o : s.obs) o.values.resize(6, Bytes(8, 0));
    TempFile f("columns.zd2", build(s));
    FileSpecRec rec = f.rec;
    ASSERT_EQ(wvImpOpen(&rec, 1), 0);
    Str255 name, label;
    int32_t obs;
    int16_t vars;
    wvReadDataSetInfo(name, label, &obs, &vars);
    EXPECT_EQ(pstr(name), "CLASS");
    EXPECT_EQ(pstr(label), "Class data");
    EXPECT_EQ(obs, 4);
    EXPECT_EQ(vars, 6);
    struct C {
        int32_t index;
        const char *name, *notes;
        // These are the single bytes at 32 to 35 of the description, after a name field of a
        // length byte and up to 31 characters. A 32-character label cannot fit there, so LONGLBL
        // keeps its name and has the label in the notes.
        uint8_t type, modeling, width, code;
        int32_t cellWidth;
    } cases[] = {
        {0, "Weight in kg", "Weight in kg", 1, 0, 12, 0, 8},
        {1, "NAME", "", 2, 2, 8, 2, 9},
        {2, "SHORT", "", 1, 0, 12, 99, 8},
        {3, "BORN", "", 1, 0, 10, 101, 8},  // DATE9.: the date format, at least its width
        {4, "LONGLBL", "A label of thirty-two characters", 1, 0, 12, 99, 8},
        {5, "BLANKLBL", " not shown", 1, 0, 12, 99, 8},
    };
    for (const C &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t h[40];
        Str255 notes;
        ASSERT_EQ(wvReadColumnInfo(c.index, h, notes), 0);
        EXPECT_EQ(std::string((const char *)h + 1, h[0]), c.name);
        EXPECT_EQ(pstr(notes), c.notes);
        EXPECT_EQ(h[32], c.type);
        EXPECT_EQ(h[33], c.modeling);
        EXPECT_EQ(h[34], c.width);
        EXPECT_EQ(h[35], c.code);
        // Stored high byte first whatever the host. A number takes 8 bytes and NAME takes 9: a
        // length byte and its 8 characters.
        EXPECT_EQ((h[36] << 8) | h[37], c.cellWidth);
        EXPECT_EQ((h[38] << 8) | h[39], 0);
    }
    uint8_t h[40];
    // Columns run from 0 to 5 here, and an index on either side of that is refused with -50.
    EXPECT_EQ(wvReadColumnInfo(-1, h, label), -50);
    EXPECT_EQ(wvReadColumnInfo(6, h, label), -50);
    uint8_t cells[6][16];
    uint8_t *ptrs[6];
    // wvReadRow writes one cell through each pointer and moves the pointer on by the cell's width,
    // so repeated calls would fill whole columns. The fixed start in cells is what the distances
    // below are measured from.
    for (int i = 0; i < 6; i++) ptrs[i] = cells[i];
    ASSERT_EQ(wvReadRow(ptrs), 0);
    EXPECT_EQ(ptrs[1] - cells[1], 9);
    // The length byte is 2 and not 8: the blanks that pad "AB" in the file are not counted.
    EXPECT_EQ(cells[1][0], 2);
    EXPECT_EQ(memcmp(cells[1] + 1, "AB", 2), 0);
    EXPECT_EQ(ptrs[0] - cells[0], 8);
    wvImpClose();
}

TEST(DataSetImport, Failures) {
    // Quiet: a file that is no data set gives -50 and no box.
    TempFile text("notdata.txt", bytesOf("a\tb\n"));
    // The second argument makes the open quiet. The return value is the same either way; only the
    // box differs.
    auto seen = withAlerts(1, [&] { EXPECT_EQ(wvImpOpen(&text.rec, 1), -50); });
    EXPECT_TRUE(seen.empty());
    // Not quiet: the reader's message and the failed call in the box.
    seen = withAlerts(1, [&] { EXPECT_EQ(wvImpOpen(&text.rec, 0), -50); });
    // Exactly one box, and the ASSERT keeps seen[0] below from reading an empty list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "An error occurred while reading the ZEF dataset")) << seen[0];
    EXPECT_TRUE(contains(seen[0], "qob_io_notdata.txt")) << seen[0];
    EXPECT_TRUE(contains(seen[0], "Not a valid extension for ZEF data set or Catalog")) << seen[0];
    EXPECT_TRUE(contains(seen[0], "(WVOPEN)")) << seen[0];
    // A protected data set is refused with its message.
    Spec prot = classSpec(unixBig, 'L');
    prot.protect = true;
    TempFile p("protected.zd2", build(prot));
    seen = withAlerts(1, [&] { EXPECT_EQ(wvImpOpen(&p.rec, 0), -50); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "Encrypted ZEF data dets or Catalogs not supported")) << seen[0];
}

TEST(DataSetImport, PasswordDialog) {
    Spec s = classSpec(windows, 'L');
    TempFile f("pw.zd2", build(s));
    ASSERT_EQ(wvImpOpen(&f.rec, 1), 0);  // sets the glue's file name
    wvImpClose();
    WvPasswordRequest req = {};
    // Bit 1 asks for the password that comes back in field[1].
    req.wanted = 0x2;
    req.options = 0x1;
    // Item 2 cancels the dialog. The code is 10000 + 128, the system's "user canceled" error -128
    // in the same form that file errors take.
    TDAnswer("dialog", 2);
    EXPECT_EQ(wvPasswordDialog(&req), 10128);
    TDReset();
    // The typing and the answer are set up before the call, because the dialog runs to its end
    // inside wvPasswordDialog.
    TDType("secret");
    TDAnswer("dialog", 1);
    EXPECT_EQ(wvPasswordDialog(&req), 0);
    EXPECT_EQ(+req.field[1].length, 6);
    EXPECT_STREQ(req.field[1].text, "secret");
    TDReset();
}
