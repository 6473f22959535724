// The RTF writer driven message by message over a file, and the
// translator glue's list and dialog.
#include <string>
#include <vector>

#include "foundation/pstring.h"
#include "host/headless/headless.h"
#include "io/tests/iotest.h"
#include "kit/quickdraw.h"
#include "shell/prefs.h"

namespace {

// Gives every Writer its own file name, since some tests keep two of them open at once.
int serial;

// A parameter block over an open file, as the journal fills it.
struct Writer {
    TempFile file{"rtf" + std::to_string(++serial) + ".rtf"};
    JrnExportBlock b{};
    // The size is in quarter points while the RTF word counts half points: 48 is 12 points and is
    // written as \fs24.
    int16_t result = 0, ref = 0, face = 0, size = 48, font = 3, justification = 0;
    uint32_t length = 0;
    int32_t paragraph[9] = {};
    JrnTabEntry tabs[20] = {};
    // The block points at this object's own fields, so a test can set w.face or w.size between
    // messages and the translator sees the change. A copied Writer would still point into the
    // first one.
    Writer() {
        ref = file.ref;
        b.result = &result;
        b.outputFile = &ref;
        b.dataLength = &length;
        b.face = &face;
        b.size = &size;
        b.font = &font;
        b.justification = &justification;
        b.paragraph = paragraph;
        b.tabs = tabs;
        // A position of -1 ends the tab list, so a test fills entries from the front and the rest
        // stay unused.
        for (JrnTabEntry &t : tabs) t.position = -1;
        b.data = NewHandle(0);
    }
    ~Writer() { DisposeHandle(b.data); }
    int16_t send(uint8_t message) {
        // The translator answers by changing the message field, so it is set again before each
        // call.
        b.message = message;
        rtfTranslator(&b);
        return result;
    }
    int16_t run(const std::string &text) {
        // Resizing can move the block, so the handle is dereferenced only afterwards. The length
        // goes to the translator separately through dataLength.
        SetHandleSize(b.data, int32_t(text.size()));
        memcpy(*b.data, text.data(), text.size());
        length = uint32_t(text.size());
        return send(jrnMsgData);
    }
    std::string written() {
        // Reading the whole file leaves the file mark at its end, so the text can be checked
        // between messages and later writes still append.
        Bytes x = file.contents();
        return std::string(x.begin(), x.end());
    }
    // What the runs after a body's begin wrote.
    std::string body(const std::vector<std::string> &runs) {
        // The paragraph format is not written until the first run arrives, so tests may set fields
        // up to this call.
        send(jrnMsgBody);
        for (const std::string &r : runs) EXPECT_EQ(run(r), 0);
        return written();
    }
};

// A return that ends a run closes the paragraph, and the next run writes the new \pard; a return
// inside a run gives only \par. Control bytes are octal in the literals: \7 is a line break, \14 a
// page break and \2 the page number. Literals are split where a digit would otherwise join a hex
// escape.
TEST(Rtf, RunsAndParagraphs) {
    struct Case {
        const char *what;
        std::vector<std::string> runs;
        const char *expected;
    } cases[] = {
        {"escapes, mid-paragraph", {"x", "a{b}\\c"}, "\\pard \\ql \r\n{\\f3 \\fs24 x}{\\f3 \\fs24 a\\{b\\}\\\\c}"},
        {"a paragraph end starts the next with its format",
         {"one\r", "two"},
         "\\pard \\ql \r\n{\\f3 \\fs24 one\\par }\r\n\\pard \\ql \r\n{\\f3 \\fs24 two}"},
        {"a return inside a run", {"x\ry"}, "\\pard \\ql \r\n{\\f3 \\fs24 x\\par y}"},
        {"tab, line, page, page number",
         {"a\tb\7c\14d\2"},
         "\\pard \\ql \r\n{\\f3 \\fs24 a\\tab b\\line\r\nc\\page\r\nd\\chpgn }"},
        {"en dash and other bytes",
         {"1\xD0"
          "2\x01"
          "3"},
         "\\pard \\ql \r\n{\\f3 \\fs24 1\\endash 2 3}"},
        // Mac Roman e-acute (0x8E) and E-grave (0xE9) as Unicode characters.
        {"accented letters", {"caf\x8E \xE9"}, "\\pard \\ql \r\n{\\f3 \\fs24 caf\\u233? \\u200?}"},
    };
    for (const Case &c : cases) {
        Writer w;
        EXPECT_EQ(w.body(c.runs), c.expected) << c.what;
    }
}

TEST(Rtf, FontRunStyleWords) {
    Writer w;
    // Sets all seven QuickDraw style bits, 127 in all. Each bit gives its own word in bit order,
    // so condense and extend both appear although they oppose each other.
    w.face = 1 | 2 | 4 | 8 | 16 | 32 | 64;
    w.size = 40;  // 10 points
    w.font = 21;
    EXPECT_EQ(w.body({"s"}), "\\pard \\ql \r\n{\\f21 \\fs20 \\b \\i \\ul \\outl \\shad \\expnd-4 \\expnd4 s}");
}

TEST(Rtf, ParagraphFormat) {
    Writer w;
    w.justification = 2;
    w.paragraph[0] = 36 << 16;     // left 36 points: 720 twips
    w.paragraph[1] = -(18 << 16);  // first line -18 points
    w.paragraph[2] = 0;            // no right indent word
    // Positions are 16.16 fixed-point numbers, and a point is 20 twips: 324 points give 6480. The
    // second field picks the leader. Kind 3 is a decimal tab only when its fourth field is a
    // period; with the comma in tabs[2] it becomes a right tab.
    w.tabs[0] = {2, ' ', 324 << 16, 0, 0};
    w.tabs[1] = {3, '.', 400 << 16, '.', 0};
    w.tabs[2] = {3, '*', 410 << 16, ',', 0};
    w.tabs[3] = {1, '-', 420 << 16, 0, 0};
    w.tabs[4] = {0, '_', (430 << 16) | 0x8000, 0, 0};  // 430.5 points
    EXPECT_EQ(w.body({"p"}), "\\pard \\qr \\li720 \\fi-360 \\tqr\\tx6480 \\tqdec\\tldot\\tx8000 \\tqr\\tlth\\tx8200 "
                             "\\tqc\\tlhyph\\tx8400 \\tlul\\tx8610 \r\n{\\f3 \\fs24 p}");
    // An unknown alignment writes no word; a list starting at -1 no tabs.
    Writer v;
    v.justification = 7;
    EXPECT_EQ(v.body({"q"}), "\\pard \r\n{\\f3 \\fs24 q}");
}

TEST(Rtf, HeadingStyleKeepsWithNext) {
    Writer w;
    w.send(jrnMsgBegin);  // reads the heading styles
    PrefTextStyle h;
    prefGetTextStyle(1, &h);
    w.font = h.font;
    // The style gives whole points and the block wants quarter points, so 12 becomes 48. Font,
    // size and face are all set to the heading's values; the second writer differs only in size,
    // with 52.
    w.size = int16_t(h.size * 4);
    w.face = h.face;
    std::string all = w.body({"Heading\r"});
    // The text also holds the document header written by jrnMsgBegin, so the paragraph is searched
    // for instead of compared whole.
    EXPECT_NE(all.find("\\pard \\ql \\keepn \r\n"), std::string::npos) << all;
    // Another size is no heading.
    Writer v;
    v.send(jrnMsgBegin);
    v.font = h.font;
    v.size = int16_t(h.size * 4 + 4);
    v.face = h.face;
    EXPECT_EQ(v.body({"x"}).find("\\keepn"), std::string::npos);
}

TEST(Rtf, DocumentHeaderSectionsAndEnd) {
    Writer w;
    EXPECT_EQ(w.send(jrnMsgBegin), 0);
    std::string head = w.written();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(head.rfind("{\\rtf1\\ansi\r\n{\\fonttbl\r\n", 0), 0u) << head;
    // The font table lists the system's fonts by their numbers.
    EXPECT_NE(head.find("{\\f3\\fnil Geneva;}\r\n"), std::string::npos);
    EXPECT_NE(head.find("{\\f21\\fnil Helvetica;}\r\n"), std::string::npos);
    EXPECT_NE(head.find("{\\f22\\fnil Courier;}\r\n"), std::string::npos);
    EXPECT_NE(head.find("}\r\n{\\info{\\keywords QOB}}\r\n\\facingp \\ftnbj \\sbknone \\margl1440 \\margr1440\r\n"),
              std::string::npos);
    // The optional sections are declined; the body is taken.
    for (uint8_t m : {uint8_t(jrnMsgHeader), uint8_t(jrnMsgFooter)}) {
        w.send(m);
        // A message left unchanged means the section is declined, whereas the body's is replaced
        // by jrnMsgWantItems.
        EXPECT_EQ(w.b.message, m);
    }
    w.send(jrnMsgBody);
    EXPECT_EQ(w.b.message, jrnMsgWantItems);
    size_t before = w.written().size();
    for (uint8_t m : {uint8_t(jrnMsgHeaderEnd), uint8_t(jrnMsgFooterEnd), uint8_t(jrnMsgBodyEnd), uint8_t(19)})
        EXPECT_EQ(w.send(m), 0);
    EXPECT_EQ(w.written().size(), before);
    w.send(jrnMsgEnd);
    // Only the text added by the end message is compared: the brace that closes the group opened
    // by the header.
    EXPECT_EQ(w.written().substr(before), "}");
}

// 41 bytes of metafile would give 80 digits, CR LF, 2 digits: the same
// rule, checked here on the converter's real output.
TEST(Rtf, PictureAsMetafileHex) {
    // A Rect lists top, left, bottom, right, so the picture is 30 points wide and 20 high, giving
    // goals of 600 and 400 twips.
    Rect r = {0, 0, 20, 30};
    PicHandle pic = OpenPicture(&r);
    PaintRect(&r);
    ClosePicture();
    Writer w;
    w.b.picture = pic;
    // Byte 4 in a run marks the place of the block's picture.
    std::string all = w.body({std::string(1, '\4')});
    KillPicture(pic);
    size_t at = all.find("{\\pict \\wmetafile8 \\picw833 \\pich555 \\picwgoal600 \\pichgoal400\r\n");
    ASSERT_NE(at, std::string::npos) << all.substr(0, 200);
    std::string hex = all.substr(all.find("\r\n", at) + 2);
    size_t close = hex.find("}\r\n");
    ASSERT_NE(close, std::string::npos);
    hex = hex.substr(0, close);
    std::string digits;
    size_t pos = 0;
    // A line followed by CR LF must have exactly 80 digits; the last may be shorter and ends the
    // loop. The line ends are left out of digits, so byte offsets can be worked out from it.
    while (pos < hex.size()) {
        size_t eol = hex.find("\r\n", pos);
        std::string line = hex.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (eol != std::string::npos) {
            EXPECT_EQ(line.size(), 80u);
        }
        EXPECT_LE(line.size(), 80u);
        EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
        digits += line;
        if (eol == std::string::npos) break;
        pos = eol + 2;
    }
    ASSERT_EQ(digits.size() % 2, 0u);
    // A metafile header: memory type 1, 9 words, version 3.0, size in words.
    EXPECT_EQ(digits.substr(0, 12), "010009000003");
    auto byteAt = [&](size_t i) { return uint32_t(std::stoul(digits.substr(2 * i, 2), nullptr, 16)); };
    // The size is stored low byte first in bytes 6 to 9. It counts 16-bit words, and each word
    // takes four hex digits.
    uint32_t words = byteAt(6) | byteAt(7) << 8 | byteAt(8) << 16 | byteAt(9) << 24;
    EXPECT_EQ(uint64_t(words) * 4, digits.size());
    // A picture the converter refuses is left out without an error.
    Rect empty = {0, 0, 0, 0};
    PicHandle none = OpenPicture(&empty);
    ClosePicture();
    Writer v;
    v.b.picture = none;
    EXPECT_EQ(v.body({std::string(1, '\4')}), "\\pard \\ql \r\n{\\f3 \\fs24 }");
    KillPicture(none);
}

TEST(Rtf, AWriteErrorEndsTheMessageWithItsCode) {
    Writer w;
    FSClose(w.file.ref);
    int16_t ro = 0;
    FSSpec spec;
    ASSERT_EQ(ASI_PathToFSSpec(w.file.path.c_str(), &spec), noErr);
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ro), noErr);
    // Both numbers must change: the translator writes through w.ref, while contents and the
    // destructor use w.file.ref, whose old file is already closed.
    w.ref = ro;
    w.file.ref = ro;
    EXPECT_EQ(w.send(jrnMsgBegin), wrPermErr);
    w.send(jrnMsgBody);
    // The refused write is reported again for a run, not just for the header, and the file stays
    // empty.
    EXPECT_EQ(w.run("x"), wrPermErr);
    EXPECT_EQ(w.written(), "");
}

TEST(Xtnd, OneTranslatorListBuiltOnce) {
    ASSERT_TRUE(xtndInit());
    const XtndTranslatorList *l = xtndTranslatorList();
    EXPECT_EQ(l->count, 1);
    EXPECT_EQ(l->kind, kitFourCC("FLTE"));
    EXPECT_EQ(l->flag, 1);
    EXPECT_EQ(l->creator, kitFourCC("XTND"));
    EXPECT_EQ(l->fileType, kitFourCC("RTF "));
    EXPECT_EQ(pstr(l->name), "Rich Text Format (RTF)");
    JrnTranslatorProc entry = nullptr;
    EXPECT_EQ(xtndOpenTranslator(l, &entry), noErr);
    // The entry point is the same function that Writer calls directly, so the tests above exercise
    // what the list hands out.
    EXPECT_EQ(entry, rtfTranslator);
    EXPECT_EQ(xtndCloseTranslator(), noErr);
    // A second set-up leaves the status bar alone.
    sbSetText(PSTR("other"));
    EXPECT_TRUE(xtndInit());
    EXPECT_STREQ(headlessStatusText(), "other");
}

TEST(Xtnd, CancelledDialogLeavesTheChoice) {
    XtndReply reply{};
    // Its address differs from null and from the real list, so the check after Cancel shows that
    // the field was not touched.
    const XtndTranslatorList marker{};
    reply.translator = &marker;
    reply.documentName = PSTR("Journal");
    TDAnswerFile(nullptr);  // Cancel
    EXPECT_FALSE(xtndExportDialog(&reply));
    EXPECT_EQ(reply.translator, &marker);
    TempFile f("chosen.rtf");
    TDAnswerFile(f.path.c_str());
    EXPECT_TRUE(xtndExportDialog(&reply));
    EXPECT_EQ(reply.translator, xtndTranslatorList());
    // The reply holds only the leaf name, with the prefix that TempFile puts before it.
    EXPECT_EQ(pstr(reply.reply.fName), "qob_io_chosen.rtf");
    TDReset();
}

}  // namespace
