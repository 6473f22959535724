// Text: font mapping, widths and metrics against values computed from the
// font files' own tables, and the rendered look of each family against a
// committed reference image.
//
// Expected values: a short script read each Liberation2 file's head
// (unitsPerEm), hhea (ascender, descender, lineGap, advanceWidthMax), cmap
// (format 4) and hmtx tables and computed width = sum of
// round(advance * size / unitsPerEm), ascent = ceil(ascender * size / upem),
// descent = ceil(-descender * size / upem), leading = round(lineGap * size /
// upem), widMax = round(advanceWidthMax * size / upem).
#include <cstdlib>
#include <cstring>

#include "qd_fixture.h"

static const unsigned char *P(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

TEST(QDText, FontNamesMapToTheThreeFamilies) {
    struct {
        const char *name;
        int16_t num, family;
    } cases[] = {{"\x06Geneva", geneva, 0},
                 {"\x09Helvetica", helvetica, 0},
                 {"\x05"
                  "Arial",
                  1001, 0},
                 {"\x05Times", times, 1},
                 {"\x0FTimes New Roman", 1002, 1},
                 {"\x07"
                  "Courier",
                  courier, 2},
                 {"\x0B"
                  "Courier New",
                  1003, 2},
                 {"\x06Monaco", monaco, 2},
                 {"\x0DMS Sans Serif", 1004, 0},
                 {"\x08New York", newYork, 1},
                 {"\x07"
                  "Chicago",
                  systemFont, 0},
                 {"\x05"
                  "arial",
                  1001, 0}};
    for (auto &c : cases) {
        int16_t n = -1;
        GetFNum(P(c.name), &n);
        EXPECT_EQ(n, c.num) << c.name + 1;
        EXPECT_EQ(ASI_FontFamilyClass(n), c.family) << c.name + 1;
    }
    int16_t n = -1;
    GetFNum(P("\x07Nowhere"), &n);
    EXPECT_EQ(n, 0);
    Str255 name;
    GetFontName(times, name);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "Times");
}

TEST(QDText, WidthsAndMetricsFromTheFontTables) {
    struct {
        int16_t font;
        Style face;
        int16_t size;
        const char *text;
        int16_t width, ascent, descent, leading, widMax;
    } cases[] = {
        {helvetica, normal, 12, "\x0CHello, World", 67, 11, 3, 0, 16},
        {helvetica, bold, 12, "\x0CHello, World", 68, 11, 3, 0, 16},
        {times, normal, 12, "\x0CHello, World", 62, 11, 3, 1, 16},
        {times, italic, 10, "\x0ARegression", 44, 9, 3, 0, 13},
        {courier, normal, 9, "\x08x = 1.25", 40, 8, 3, 0, 5},
        {geneva, normal, 9, "\x05Mean\xB9", 28, 9, 2, 0, 12},  // 0xB9 is pi in Mac Roman
        {helvetica, bold | italic, 14, "\x07Std Dev", 53, 13, 3, 0, 19},
    };
    QDWorld w(10, 10);
    for (auto &c : cases) {
        TextFont(c.font);
        TextFace(c.face);
        TextSize(c.size);
        EXPECT_EQ(StringWidth(P(c.text)), c.width) << c.text + 1;
        EXPECT_EQ(TextWidth(c.text, 1, int16_t(std::strlen(c.text) - 1)), c.width);
        FontInfo fi;
        GetFontInfo(&fi);
        EXPECT_EQ(fi.ascent, c.ascent) << c.text + 1;
        EXPECT_EQ(fi.descent, c.descent) << c.text + 1;
        EXPECT_EQ(fi.leading, c.leading) << c.text + 1;
        EXPECT_EQ(fi.widMax, c.widMax) << c.text + 1;
    }
    TextFont(courier);
    TextFace(0);
    TextSize(9);
    EXPECT_EQ(CharWidth('W'), 5);
    MoveT(0, 8);
    DrawString(P("\x03"
                 "abc"));
    Point p;
    GetPen(&p);
    EXPECT_EQ(p.h, 15);  // the pen advances by the string's width
}

TEST(QDText, TransferModesAndClipping) {
    QDWorld w(40, 16);
    TextFont(courier);
    TextSize(12);
    Rect all{0, 0, 16, 40};
    PaintRect(&all);
    TextMode(srcBic);  // white text on black
    MoveT(2, 12);
    DrawChar('H');
    bool anyWhite = false;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 40; x++) anyWhite |= w.at(x, y) == 0xFFFFFF;
    EXPECT_TRUE(anyWhite);
    EraseRect(&all);
    Rect clip{0, 0, 16, 5};
    ClipRect(&clip);
    TextMode(srcOr);
    MoveT(2, 12);
    DrawString(P("\x03HHH"));
    for (int y = 0; y < 16; y++)
        for (int x = 5; x < 40; x++) ASSERT_EQ(w.at(x, y), 0xFFFFFFu) << x << "," << y;
}

// The system font's check mark (character 18, the descending marker of the
// Sort and Summary key lists) and diamond (19) are drawn as marks, never as
// the empty box of a character the font lacks (character 1 draws that box).
TEST(QDText, SystemMarksAreNotMissingGlyphs) {
    QDWorld w(20, 16);
    TextFont(helvetica);
    TextSize(12);
    Rect all{0, 0, 16, 20};
    auto drawn = [&](unsigned char ch) {
        EraseRect(&all);
        MoveT(2, 12);
        DrawChar(char(ch));
        return w.ascii(0, 0, 20, 16);
    };
    std::string box = drawn(1), blank = drawn(' ');
    for (unsigned char ch : {18, 19}) {
        std::string mark = drawn(ch);
        EXPECT_NE(mark, box) << int(ch);
        EXPECT_NE(mark, blank) << int(ch);
    }
}

// A damaged picture can ask for a text size of thousands of points: only
// the pixels the clip reaches are visited (this drew for minutes before).
TEST(QDText, HugeSizesDrawOnlyWhatTheClipReaches) {
    QDWorld w(40, 16);
    Rect all{0, 0, 16, 40};
    PaintRect(&all);
    TextFont(courier);
    TextSize(32000);
    TextMode(srcCopy);
    MoveT(-20000, 20000);
    DrawString(P("\x04HHHH"));
    // The first character's cell (painted in the background) covers the port.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 40; x++) ASSERT_EQ(w.at(x, y), 0xFFFFFFu) << x << "," << y;
}

// One line in each family; regenerate the reference with QOB_WRITE_REFERENCE=1
// after a deliberate change of the rasterizer and look at it.
// Text is drawn from its coverage: every family at the report sizes 9, 10
// and 12 and at 14 (plain, italic, bold) must read as itself.
TEST(QDText, FamiliesMatchTheReferenceImage) {
    QDWorld w(300, 230);
    const int16_t fonts[3] = {helvetica, times, courier};
    for (int i = 0; i < 3; i++) {
        TextFont(fonts[i]);
        TextSize(14);
        TextFace(i == 1 ? italic : (i == 2 ? bold : normal));
        MoveT(4, int16_t(18 + 20 * i));
        DrawString(P("\x1FQuick brown fox: 1.25 \xB1 0.5 \xB9\xC3\xB7"));
    }
    int16_t y = 74;
    const int16_t sizes[3] = {9, 10, 12};
    for (int i = 0; i < 3; i++)
        for (int16_t z : sizes) {
            TextFont(fonts[i]);
            TextSize(z);
            TextFace(normal);
            MoveT(4, y);
            DrawString(P("\x1CStatic text: tilt 1.25 \xB1 0.5"));
            y = int16_t(y + z + 5);
        }
    std::string ref = qdTestData() + "/text_families.png";
    if (std::getenv("QOB_WRITE_REFERENCE")) {
        ASSERT_TRUE(QDSavePNG(w.port(), ref.c_str()));
    }
    EXPECT_EQ(QDComparePNG(w.port(), ref.c_str()), 0);
}
