// A sample report (an outline holding a text leaf, a table of numbers with
// a p-value column and a rotated label) laid out, drawn headless and
// compared with its reference image; its text copy and its picture.
#include <cstdio>

#include "dspfixture.h"
#include "host/services.h"

namespace {
using namespace dsptest;

struct Report : DspTest {
    DspNode *root = nullptr;
    void SetUp() override {
        DspTest::SetUp();
        hostSetSysFlags(0x20000);  // rotated text allowed
        static const unsigned char *const terms[] = {PSTR("Intercept"), PSTR("Dose"), PSTR("Age")};
        static const double est[] = {12.5, -0.731, 0.0402};
        static const double prob[] = {0.00003, 0.0123, 0.4471};
        DspNode *table = dspNewHTab(dspNewStvLeaf(3, terms, PSTR("Term"), 0),
                                    dspSetNext(dspNewNumvLeaf(3, est, 9, 4, PSTR("Estimate"), 0),
                                               dspNewNumvLeaf(3, prob, 7, 97, PSTR("Prob>|t|"), 0)));
        DspNode *body = dspNewVList(dspNewStrLeaf(PSTR("Least squares fit of Weight")),
                                    dspNewHList(dspNewVStrLeaf(PSTR("Effects")), table));
        root = dspNewBorderRect(4, 4, 4, 4, 0,
                                dspNewReveal(1, 0, dspNewStrLeafHeading(PSTR("Parameter Estimates")), body));
        dspLayout(root, Point{0, 0}, 0);
    }
    void TearDown() override {
        dspDispose(root);
        DspTest::TearDown();
    }
};

TEST_F(Report, DrawsAsItsReferenceImage) {
    clear();
    dspDraw(root, nullptr, 0);
    std::string ref = std::string(QOB_TEST_DATA) + "/sample_report.png";
    std::string out = tempDir("qob-display-test") + "/sample_report.png";
    QDSavePNG(port(), out.c_str());
    EXPECT_EQ(QDComparePNG(port(), ref.c_str()), 0) << "drawn: " << out;
}

TEST_F(Report, CopiesAsTextWithItsLineEnds) {
    std::string t = copyText(root);
    EXPECT_EQ(t, "Parameter Estimates\r\n"
                 "Least squares fit of Weight\r\n"
                 "Term\tEstimate\tProb>|t|\r\n"
                 "Intercept\t12.5000\t<.0001\r\n"
                 "Dose\t-0.7310\t0.0123\r\n"
                 "Age\t0.0402\t0.4471\r\n"
                 "\r\n");
    // On the clipboard as text.
    Handle h = NewHandle(0);
    int32_t off = 0;
    EXPECT_EQ(GetScrap(h, kitFourCC("TEXT"), &off), int32_t(t.size()));
    EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), t);
    DisposeHandle(h);
}

TEST_F(Report, PictureCarriesItsGroupsAndTheTurnedTextEnd) {
    Rect f = dspNodeRect(root);
    PicHandle pic = OpenPicture(&f);
    int16_t mode = dspSetDrawMode(dspModePicture);
    dspDraw(root, nullptr, 0);
    dspSetDrawMode(mode);
    ClosePicture();
    ASSERT_NE(pic, nullptr);
    Handle d = ASI_DumpPicture(pic);
    std::string dump(*d, size_t(GetHandleSize(d)));
    DisposeHandle(d);
    int begins = 0, ends = 0, textEnds = 0, depth = 0;
    for (size_t at = 0; (at = dump.find("comment ", at)) != std::string::npos; at += 8) {
        int kind = std::atoi(dump.c_str() + at + 8);
        if (kind == picGrpBeg) begins++, depth++;
        if (kind == picGrpEnd) ends++, depth--;
        if (kind == picTextEnd) textEnds++;
        EXPECT_GE(depth, 0);
    }
    // The outline's group and one per column (the rotated label has none).
    EXPECT_EQ(begins, 4);
    EXPECT_EQ(begins, ends);
    EXPECT_EQ(textEnds, 1);
    // The picture draws back as the screen shows it, but for the turned
    // label, which pictures render at printer resolution.
    clear();
    dspDraw(root, nullptr, 0);
    std::vector<uint32_t> screen;
    for (int y = 0; y < f.bottom; y++)
        for (int x = 0; x < f.right; x++) screen.push_back(at(x, y));
    clear();
    DrawPicture(pic, &f);
    DspNode *label = dspNthChild(dspNthChild(dspNthChild(root->firstChild, 1), 1), 0);
    ASSERT_TRUE(dspIsClass(label, dspClasses.vstrleaf));
    Rect lr = dspNodeRect(label);
    int32_t differ = 0;
    for (int y = 0; y < f.bottom; y++)
        for (int x = 0; x < f.right; x++) {
            Point p = {int16_t(y), int16_t(x)};
            if (!PtInRect(p, &lr) && at(x, y) != screen[size_t(y) * f.right + x]) differ++;
        }
    EXPECT_EQ(differ, 0);
    KillPicture(pic);
}

}  // namespace
