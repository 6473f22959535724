// Pictures: recorded drawing played back gives the direct drawing's pixels,
// through a PICT file as well; the opcodes list as text; damaged pictures
// stop without reading past their data.
#include <cstdio>
#include <cstring>
#include <string>

#include "qd_fixture.h"

// Records drawing calls between OpenPicture and ClosePicture in a QDWorld, then checks the picture
// by playing it back with DrawPicture or by searching its text dump; one picture is built by hand
// from Windows data instead. The scene below is shared input: one test compares its replay with
// direct drawing, another cuts and damages its bytes. It draws into whichever port is current, so
// a QDWorld has to be built first. It leaves the clip at 32 columns, which a caller must widen
// before drawing the full width.
static void scene() {
    GrafPtr port;
    GetPort(&port);
    Rect r{2, 2, 18, 30};
    PenSize(2, 2);
    FrameRect(&r);
    PenNormal();
    Rect o{4, 4, 16, 20};
    PaintOval(&o);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    MoveT(1, 28);
    LineT(38, 20);
    ForeColor(blackColor);
    Rect f{20, 24, 28, 36};
    FillRect(&f, &qd.gray);
    // From here drawing stops at column 32: the inversion below spans columns 30 to 38 but changes
    // only 30 and 31.
    Rect clip{0, 0, 40, 32};
    ClipRect(&clip);
    Rect inv{22, 30, 30, 39};
    InvertRect(&inv);
    PicComment(picGrpBeg, 0, nullptr);
    uint8_t bits[2] = {0xF0, 0x90};
    BitMap bm{reinterpret_cast<Ptr>(bits), 1, Rect{0, 0, 2, 4}};
    Rect dst{30, 2, 34, 10};
    CopyBits(&bm, &port->portBits, &bm.bounds, &dst, srcCopy, nullptr);
    PicComment(picGrpEnd, 0, nullptr);
}

static std::string pixels(const QDWorld &w) { return w.ascii(0, 0, 40, 36); }

// The text is copied by the handle's size, so it needs no terminator, and the handle is freed
// here.
static std::string dumpOf(PicHandle pic) {
    Handle h = ASI_DumpPicture(pic);
    std::string s = h ? std::string(*h, size_t(GetHandleSize(h))) : "";
    if (h) DisposeHandle(h);
    return s;
}

TEST(QDPictures, RecordedDrawingReplaysThroughAFile) {
    QDWorld direct(40, 36);
    scene();
    std::string want = pixels(direct);
    // ascii() turns colours other than black and white into '?', so the red is compared on its
    // own. (20, 24) lies on the line from (1, 28) to (38, 20), left of the gray box.
    uint32_t red = direct.at(20, 24);

    // Building rec makes it the current port, so the second scene() goes there and not into
    // direct.
    QDWorld rec(40, 36);
    Rect frame{0, 0, 36, 40};
    PicHandle pic = OpenPicture(&frame);
    ASSERT_NE(pic, nullptr);
    scene();
    ClosePicture();
    EXPECT_EQ(rec.at(3, 3), 0xFFFFFFu);  // nothing drawn while recording
    EXPECT_EQ((*pic)->picFrame.right, 40);
    EXPECT_EQ(uint16_t((*pic)->picSize), uint16_t(GetHandleSize(Handle(pic))));

    std::string path = "qd_test_pict.pict";  // in the working folder, the build's bin
    ASSERT_TRUE(ASI_WritePictFile(pic, path.c_str()));
    PicHandle back = ASI_ReadPictFile(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GetHandleSize(Handle(back)), GetHandleSize(Handle(pic)));
    // scene() ends with a 32-column clip, but its red line, drawn before that clip, reaches column
    // 38. Playback needs the whole frame open to match.
    ClipRect(&frame);
    DrawPicture(back, &frame);
    EXPECT_EQ(pixels(rec), want);
    EXPECT_EQ(rec.at(20, 24), red);

    std::string d = dumpOf(back);
    EXPECT_NE(d.find("0x0011 version 2"), std::string::npos) << d;
    EXPECT_NE(d.find("0x0030 frameRect (2,2,30,18)"), std::string::npos) << d;
    EXPECT_NE(d.find("0x0051 paintOval"), std::string::npos) << d;
    EXPECT_NE(d.find("0x00A0 comment 140"), std::string::npos) << d;
    EXPECT_NE(d.find("0x0090 bits"), std::string::npos) << d;
    EXPECT_NE(d.find("0x00FF end"), std::string::npos) << d;
    std::remove(path.c_str());
    KillPicture(pic);
    KillPicture(back);
}

TEST(QDPictures, ScaledToTheDestinationFrame) {
    QDWorld w(20, 20);
    Rect frame{0, 0, 10, 10};
    PicHandle pic = OpenPicture(&frame);
    Rect r{0, 0, 5, 5};
    PaintRect(&r);
    ClosePicture();
    Rect dst{0, 0, 20, 20};
    DrawPicture(pic, &dst);
    // The frame doubles from 10 to 20, so the 5 by 5 square covers 0 to 9. The block from 8 to 11
    // shows its corner: two black columns and rows, then white.
    EXPECT_EQ(w.ascii(8, 8, 12, 12), rows({"##..", "##..", "....", "...."}));
    KillPicture(pic);
}

TEST(QDPictures, TextIsRecordedWithItsFont) {
    QDWorld w(80, 20);
    Rect frame{0, 0, 20, 80};
    PicHandle pic = OpenPicture(&frame);
    TextFont(helvetica);
    TextSize(12);
    MoveT(2, 14);
    DrawString(reinterpret_cast<ConstStr255Param>("\x04Text"));
    ClosePicture();
    std::string d = dumpOf(pic);
    EXPECT_NE(d.find("fontName Helvetica"), std::string::npos) << d;
    EXPECT_NE(d.find("0x0028 text \"Text\""), std::string::npos) << d;
    KillPicture(pic);
}

// Every prefix of a good picture, and a picture with a bad opcode, stop
// cleanly.
TEST(QDPictures, TruncatedAndUnknownOpcodesStop) {
    QDWorld w(40, 36);
    Rect frame{0, 0, 36, 40};
    PicHandle pic = OpenPicture(&frame);
    scene();
    ClosePicture();
    Handle bytes = ASI_PictToBytes(pic);
    ASSERT_NE(bytes, nullptr);
    int32_t n = GetHandleSize(bytes);
    // Starts at the bare 10-byte header (size and frame); steps of 3 give both odd and even
    // lengths, so cuts also fall inside a word.
    for (int32_t len = 10; len < n; len += 3) {
        PicHandle cut = ASI_PictFromBytes(*bytes, len);
        ASSERT_NE(cut, nullptr);
        DrawPicture(cut, &frame);
        std::string d = dumpOf(cut);
        EXPECT_NE(d.find("stop"), std::string::npos) << len;
        KillPicture(cut);
    }
    (*bytes)[10 + 4 + 2 + 24 + 2] = char(0x7F);  // the opcode after the header and DefHilite
    // The bad byte is written only after the loop, which cuts its prefixes from the same bytes.
    // The full length n is passed, so this stop does not come from truncation.
    PicHandle bad = ASI_PictFromBytes(*bytes, n);
    EXPECT_NE(dumpOf(bad).find("unknown: stop"), std::string::npos) << dumpOf(bad);
    KillPicture(bad);
    DisposeHandle(bytes);
    KillPicture(pic);
}

// A picture handle holding Windows data: a 2 x 1 24-bit DIB after the header.
TEST(QDPictures, WindowsBitmapMark) {
    QDWorld w(4, 2);
    uint8_t dib[40 + 8] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
    uint8_t px[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // red, blue (B, G, R order), row padded to 8
    std::memcpy(dib + 40, px, 8);
    PicHandle pic = PicHandle(NewHandle(10 + sizeof dib));
    (*pic)->picSize = int16_t(10 + sizeof dib);
    (*pic)->picFrame = Rect{0, 0, 1, 2};
    std::memcpy(reinterpret_cast<uint8_t *>(*pic) + 10, dib, sizeof dib);
    // The mark must be set before drawing: it tells DrawPicture that a DIB, not opcodes, follows
    // the header.
    HSetCBit(Handle(pic));
    Rect dst{0, 0, 2, 4};
    DrawPicture(pic, &dst);
    // Scaling 2 x 1 to 4 x 2 makes each source pixel a 2 x 2 block, so opposite corners show red
    // and blue.
    EXPECT_EQ(w.at(0, 0), 0xFF0000u);
    EXPECT_EQ(w.at(3, 1), 0x0000FFu);
    KillPicture(pic);
}
