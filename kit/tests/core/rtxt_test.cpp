/*
 * Checks the resource text language in both directions: source compiled to an image, and an image
 * dumped back to source. Text that is already in canonical form must survive the round trip
 * unchanged, while free-form text must compile to the same file bytes as its own dump. Further
 * tests compare template output with bytes worked out by hand and match error messages in full.
 */
#include "core_fixture.h"

// Canonical text: compiling and dumping gives it back unchanged.
static const char kCanonical[] = R"(resource 'MENU' 129 "File" preload {
    title "File"
    item "New…" key "N"
    item "-" disabled
    item "Fonts" submenu 141
    item "Quit" key "Q" style 1
}

resource 'MENU' 130 {
    id 131
    enableflags 0x0000000F
    title "Odd"
    item "a"
}

resource 'DLOG' 1128 {
    rect 40 40 240 400
    proc 1
    visible
    goaway
    items 1128
    title "Factors"
    position 0x300A
}

resource 'DITL' 1128 {
    button 160 290 180 350 "OK"
    static 10 10 30 300 disabled "^0 “quoted” \r\x14"
    edit 40 10 56 100 ""
    user 70 10 150 300 disabled
    control 70 10 90 200 128
    picture 1 1 2 2 -5
    item 0x01 1 2 3 4 $"00010080"
}

resource 'DITL' 1 raw {
    $"0000"
}

resource 'ALRT' 607 purgeable {
    rect 40 40 150 400
    items 607
    stages 0x5555
}

resource 'CNTL' 128 {
    rect 10 10 30 100
    visible
    max 1
    proc 1008
    refcon -7
    title "Pop"
}

resource 'WIND' 200 {
    rect 1 2 3 4
    title "Win"
}

resource 'STR ' 5 {
    "tab\there"
}

resource 'STR#' 24007 {
    "one"
    ""
    "three"
}

resource 'MBAR' 128 {
    menus 128 129 130
}

resource 'ERR#' 128 {
    range -43 -43 1001
    range -39 -33 1002
}

resource 'QOBA' 201 attrs 0x81 {
    $"00010203 04050607 08090A0B 0C0D0E0F"
    $"1011"
}
)";

// A failed compile is recorded with its message, but the image is still returned, so callers that
// index into it should check its size first.
static RsrcFileImage imageOf(const std::string &text) {
    RsrcFileImage img;
    std::string err;
    EXPECT_TRUE(rtxtCompile(text, "t.rtxt", &img, &err)) << err;
    return img;
}

// The whole text is compared, so statement order, indentation and blank lines in kCanonical all
// count.
TEST(Rtxt, CanonicalSourceDumpsBackUnchanged) { EXPECT_EQ(rtxtDump(imageOf(kCanonical)), kCanonical); }

TEST(Rtxt, DumpCompilesToTheSameBytesWhateverTheSourceForm) {
    // Free order, comments, field lists for template types, odd bytes.
    const char *src = R"(# comment
resource 'DLOG' 1 { title "x" items 5 rect 0 0 10 10 }  # trailing
resource 'MENU' 2 raw { int16 2 int16 0 int16 0 int16 0 int16 7 int32 -1 pstring "T" int8 0 }
resource 'STR ' 3 raw { pstring "abc" $"FF" }
resource 'XYZ ' 4 { int16 -1 cstring "c" align 4 ostype 'TEXT' rect 1 2 3 4 point 5 6 chars "z" }
)";
    RsrcFileImage a = imageOf(src);
    // Both images are written out as complete files, so IDs, names and attributes are compared
    // along with the data.
    std::vector<uint8_t> ba, bb;
    ASSERT_TRUE(rsrcWriteFile(a, &ba, nullptr));
    std::string dumped = rtxtDump(a);
    ASSERT_TRUE(rsrcWriteFile(imageOf(dumped), &bb, nullptr));
    EXPECT_EQ(ba, bb);
    EXPECT_NE(dumped.find("resource 'MENU' 2 raw {"), std::string::npos);  // filler 7 keeps it raw
}

TEST(Rtxt, TemplatesWriteTheFileLayout) {
    RsrcFileImage img = imageOf(R"(resource 'ALRT' 7 { rect 1 2 3 4 items 9 stages 0x1234 }
resource 'STR#' 8 { "ab" "c" }
resource 'DITL' 9 { button 1 2 3 4 "OK" control 5 6 7 8 disabled 300 })");
    ASSERT_EQ(img.types.size(), 3u);
    // Four rectangle words, the items word 9 and the stages word, all big-endian.
    EXPECT_EQ(img.types[0].refs[0].data, (std::vector<uint8_t>{0, 1, 0, 2, 0, 3, 0, 4, 0, 9, 0x12, 0x34}));
    // A count word of 2, then each string behind its length byte, with no padding between them.
    EXPECT_EQ(img.types[1].refs[0].data, (std::vector<uint8_t>{0, 2, 2, 'a', 'b', 1, 'c'}));
    // The first word is the item count less one. Each item has 4 zero bytes, its rectangle, a type
    // and a length; "disabled" sets the high bit, turning control type 7 into 0x87, and the ID 300
    // is 0x012C.
    EXPECT_EQ(img.types[2].refs[0].data,
              (std::vector<uint8_t>{0,   1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4,    4, 2,    'O',
                                    'K', 0, 0, 0, 0, 0, 5, 0, 6, 0, 7, 0, 8, 0x87, 2, 0x01, 0x2C}));
}

// The line reported is where the trouble is found: a duplicate is charged to the second
// definition, and the foreign character to the line of its string. ID 40000 fails because it
// exceeds 32767, the largest 16-bit signed value.
TEST(Rtxt, ErrorsNameFileAndLine) {
    struct Case {
        const char *src, *message;
    } cases[] = {
        {"resource 'STR ' 1 { \"a\" }\nresource 'STR ' 1 { \"b\" }", "t.rtxt:2: duplicate resource 'STR ' 1"},
        {"resource 'STR ' 1 {\n \"\xe4\xb8\xad\" }", "t.rtxt:2: character not in Mac Roman"},
        {"resource 'MENU' 1 { titel \"x\" }", "t.rtxt:1: unknown MENU statement 'titel'"},
        {"resource 'ALRT' 1 { rect 1 2 3 4 }", "t.rtxt:1: ALRT needs items"},
        {"resource 'STR ' 40000 { \"a\" }", "t.rtxt:1: resource ID out of range"},
        {"resource 'AB' 1 {}", "t.rtxt:1: a type is four characters"},
    };
    for (const Case &c : cases) {
        // A fresh image and message for each case keep an earlier error from satisfying the
        // comparison.
        RsrcFileImage img;
        std::string err;
        EXPECT_FALSE(rtxtCompile(c.src, "t.rtxt", &img, &err)) << c.src;
        EXPECT_EQ(err, c.message);
    }
}
