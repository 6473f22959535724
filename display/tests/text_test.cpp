// The text-line protocol and the text leaves' output, the column
// pagination rules, number formats, copies and the string lists.
#include "foundation/dialogs.h"
#include <cmath>

#include "dspfixture.h"

namespace {
using namespace dsptest;

struct Text : DspTest {};

TEST_F(Text, VListHandsTheLineOnAndStopsAtItsLastLine) {
    DspNode *v = dspNewVList(dspNewStrLeaf(PSTR("one")), dspNewStrLeaf(PSTR("two")));
    dspLayout(v, Point{0, 0}, 0);
    std::vector<int32_t> r;
    EXPECT_EQ(copyText(v, &r), "one\r\ntwo\r\n");
    EXPECT_EQ(r, (std::vector<int32_t>{-1, 0}));
    dspDispose(v);

    DspNode *none = dspNewVList(box(10, 10), nullptr);
    dspLayout(none, Point{0, 0}, 0);
    r.clear();
    EXPECT_EQ(copyText(none, &r), "\r\n");
    EXPECT_EQ(r, (std::vector<int32_t>{1}));
    dspDispose(none);
}

TEST_F(Text, NodesOutsideTheRegionWriteNothing) {
    DspNode *v = dspNewVList(dspNewStrLeaf(PSTR("top")), dspSetNext(box(100, 10), dspNewStrLeaf(PSTR("low"))));
    dspLayout(v, Point{0, 0}, 0);
    RgnHandle rg = NewRgn();
    SetRectRgn(rg, 0, 0, 300, 20);  // meets only the first leaf
    EXPECT_EQ(copyText(v, nullptr, rg), "top\r\n");
    SetRectRgn(rg, 0, 200, 300, 300);
    EXPECT_EQ(copyText(v, nullptr, rg), "\r\n");
    DisposeRgn(rg);
    dspDispose(v);
}

TEST_F(Text, HListSeparatesColumnsWithTabs) {
    DspNode *h = dspNewHList(dspNewStrLeaf(PSTR("a")), dspSetNext(box(10, 10), dspNewStrLeaf(PSTR("b"))));
    dspLayout(h, Point{0, 0}, 0);
    // The box writes nothing, so no tab follows it.
    EXPECT_EQ(copyText(h), "a\tb\r\n");
    dspDispose(h);
}

// An analysis-of-variance table: the Mean Square column ends a row early
// and the last column stacks F Ratio over Prob > F. Each cell stays under
// its heading: an ended column keeps an empty cell while a later column
// still writes; a column that writes no text (a spacer) is no cell.
TEST_F(Text, TabbedColumnsKeepTheCellsOfEndedColumns) {
    static const unsigned char *const sources[] = {PSTR("Model"), PSTR("Error"), PSTR("C. Total")};
    static const int32_t df[] = {2, 27, 29};
    static const double ms[] = {1.5, 0.25}, f[] = {6.0}, p[] = {0.0159};
    auto table = [&](bool spacer, bool shortFirst) {
        DspNode *source = dspNewStvLeaf(shortFirst ? 2 : 3, sources, PSTR("Source"), 0);
        DspNode *ratio = dspNewVList(dspNewNumvLeaf(1, f, 7, 4, PSTR("F Ratio"), 0),
                                     dspNewNumvLeaf(1, p, 7, 4, PSTR("Prob > F"), 0));
        DspNode *cols = dspSetNext(dspNewNumvLeaf(3, df, 4, -1, PSTR("DF"), 0),
                                   dspSetNext(dspNewNumvLeaf(2, ms, 7, 2, PSTR("Mean Square"), 0), ratio));
        if (spacer) cols = dspSetNext(box(4, 10), cols);
        DspNode *h = dspNewHTab(source, cols);
        dspLayout(h, Point{0, 0}, 0);
        std::string t = copyText(h);
        dspDispose(h);
        return t;
    };
    const std::string anova = "Source\tDF\tMean Square\tF Ratio\r\n"
                              "Model\t2\t1.50\t6.0000\r\n"
                              "Error\t27\t0.25\tProb > F\r\n"
                              "C. Total\t29\t\t0.0159\r\n\r\n";
    EXPECT_EQ(table(false, false), anova);
    EXPECT_EQ(table(true, false), anova);
    // A first column that ends early leaves its cell empty too.
    EXPECT_EQ(table(false, true), "Source\tDF\tMean Square\tF Ratio\r\n"
                                  "Model\t2\t1.50\t6.0000\r\n"
                                  "Error\t27\t0.25\tProb > F\r\n"
                                  "\t29\t\t0.0159\r\n\r\n");
}

// Parameter estimates with the confidence limits, a table of two columns
// inside the table (behind a switch), and a column after them: a row is
// one line, whether the limits are shown or not.
TEST_F(Text, ATableInsideATableKeepsEachRowOnOneLine) {
    static const unsigned char *const terms[] = {PSTR("Intercept"), PSTR("x")};
    static const double est[] = {1.5, 2.5}, lo[] = {0.5, 1.5}, hi[] = {2.5, 3.5}, beta[] = {0, 0.75};
    static unsigned char on = 1;
    auto table = [&]() {
        DspNode *limits = dspNewIfNode(&on, dspNewHTab(dspNewNumvLeaf(2, lo, 6, 2, PSTR("Lower 95%"), 0),
                                                       dspNewNumvLeaf(2, hi, 6, 2, PSTR("Upper 95%"), 0)));
        DspNode *cols = dspSetNext(dspNewNumvLeaf(2, est, 6, 2, PSTR("Estimate"), 0),
                                   dspSetNext(limits, dspNewNumvLeaf(2, beta, 6, 2, PSTR("Std Beta"), 0)));
        DspNode *h = dspNewHTab(dspNewStvLeaf(2, terms, PSTR("Term"), 0), cols);
        dspLayout(h, Point{0, 0}, 0);
        std::string t = copyText(h);
        dspDispose(h);
        return t;
    };
    on = 1;
    EXPECT_EQ(table(), "Term\tEstimate\tLower 95%\tUpper 95%\tStd Beta\r\n"
                       "Intercept\t1.50\t0.50\t2.50\t0.00\r\n"
                       "x\t2.50\t1.50\t3.50\t0.75\r\n\r\n");
    on = 0;
    EXPECT_EQ(table(), "Term\tEstimate\tStd Beta\r\n"
                       "Intercept\t1.50\t0.00\r\n"
                       "x\t2.50\t0.75\r\n\r\n");
}

// A choice box copies the choice it shows.
TEST_F(Text, ChoiceBoxWritesItsShownChoice) {
    static const unsigned char choices[] = "\x0f" "10 x 10;20 x 20";
    static int32_t current = 1;
    DspNode *v = dspNewVList(dspNewStrLeaf(PSTR("Grid")), dspNewPopoverLeaf(choices, &current, nullptr, nullptr, 0, 0));
    dspLayout(v, Point{0, 0}, 0);
    EXPECT_EQ(copyText(v), "Grid\r\n20 x 20\r\n");
    current = 0;
    EXPECT_EQ(copyText(v), "Grid\r\n10 x 10\r\n");
    dspDispose(v);
}

TEST_F(Text, LabelledColumnsWriteTheirLabelFirst) {
    static const unsigned char *const rows[] = {PSTR("x"), PSTR("y"), PSTR("z")};
    DspNode *s = dspNewStvLeaf(3, rows, PSTR("Level"), 0);
    dspLayout(s, Point{0, 0}, 0);
    std::vector<int32_t> r;
    EXPECT_EQ(copyText(s, &r), "Level\r\nx\r\ny\r\nz\r\n");
    EXPECT_EQ(r, (std::vector<int32_t>{-3, -2, -1, 0}));
    // A packed list, as a string list resource holds it.
    static const unsigned char packed[] = {1, 'p', 2, 'q', 'r'};
    DspNode *pk = dspNewStvLeaf(-2, packed, nullptr, 0);
    dspLayout(pk, Point{0, 0}, 0);
    EXPECT_EQ(copyText(pk), "p\r\nqr\r\n");
    dspDispose(s);
    dspDispose(pk);
}

TEST_F(Text, NumberColumnsByFormatCode) {
    static const double d[] = {1.5, -2.25, 0.00003};
    static const int32_t k[] = {7, -12, 300};
    struct Case {
        const void *values;
        int16_t decimals;
        const char *text;
    } cases[] = {
        {d, 2, "1.50\r\n-2.25\r\n0.00\r\n"},
        {k, -1, "7\r\n-12\r\n300\r\n"},
        {k, -3, "\r\n\r\n\r\n"},  // no format: nothing written
    };
    for (const Case &c : cases) {
        DspNode *n = dspNewNumvLeaf(3, c.values, 8, c.decimals, nullptr, 0);
        dspLayout(n, Point{0, 0}, 0);
        EXPECT_EQ(copyText(n), c.text) << c.decimals;
        dspDispose(n);
    }
    // p-values: the smallest shows as "<.0001".
    static const double p[] = {0.0321, 0.00001};
    DspNode *pv = dspNewNumvLeaf(2, p, 7, 97, PSTR("Prob"), 0);
    dspLayout(pv, Point{0, 0}, 0);
    std::string t = copyText(pv);
    EXPECT_NE(t.find("<.0001"), std::string::npos) << t;
    dspDispose(pv);
}

TEST_F(Text, AutomaticDecimalsFitTheLargestValue) {
    // 123.456 in 8 characters: 3 digits, a point, 3 decimals, a sign.
    static const double v[] = {1.0, -123.456, numMissingValue()};
    DspNode *n = dspNewNumvLeaf(3, v, -8, 0, nullptr, 0);
    DspNumvLeaf *l = reinterpret_cast<DspNumvLeaf *>(n);
    EXPECT_EQ(l->width, 8);
    EXPECT_EQ(l->decimals, 3);
    EXPECT_TRUE(l->autoDecimals);
    dspDispose(n);
    struct Case {
        double v;
        int32_t width, decimals;
    } cases[] = {{9.5, 7, 4}, {9.99999, 7, 3}, {0, 7, 0}, {1e-6, 7, 99}, {123456789.0, 7, 99}, {-0.5, 4, 2}};
    for (const Case &c : cases) EXPECT_EQ(numDecimalsForWidth(c.v, c.width), c.decimals) << c.v;
}

TEST_F(Text, CopiesOfNumberColumnsTakeEveryStrideElement) {
    // Every second 32-bit integer of a longer array.
    static const int32_t k[] = {1, 99, 2, 99, 3, 99};
    DspNode *n = dspNewNumvLeaf(3, k, 4, -1, PSTR("K"), 0);
    dspNumvSetCount(n, -2);
    dspLayout(n, Point{0, 0}, 0);
    EXPECT_EQ(copyText(n), "K\r\n1\r\n2\r\n3\r\n");
    DspNode *c = dspCopy(n);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<DspNumvLeaf *>(c)->stride, 1);
    dspDispose(n);  // the copy owns its values
    dspLayout(c, Point{0, 0}, 0);
    EXPECT_EQ(copyText(c), "K\r\n1\r\n2\r\n3\r\n");
    dspDispose(c);
}

TEST_F(Text, ColumnPagination) {
    const int32_t h = dspTextLineHeight(0), L = dspTextLineHeight(1);
    DspColumnPages pg;
    // No page limit: a label and n lines.
    EXPECT_EQ(dspColumnPagesCompute(&pg, 0, 10, 1), L + 10 * h);
    // A column of 1500 numbers is as tall as 1000 rows.
    static double v[1500];
    DspNode *n = dspNewNumvLeaf(1500, v, 5, 0, nullptr, 0);
    Point e = dspLayout(n, Point{0, 0}, 0);
    EXPECT_EQ(e.v, 1000 * h);
    dspDispose(n);
    // Over a break: the rest of the first page counts, and each page
    // starts with the label again.
    dspSetLayoutLimit(Point{int16_t(10 * h), 0});
    int32_t top = 5 * h;
    int32_t first = (10 * h - top - L) / h, per = (10 * h - L) / h, rest = 20 - first;
    int32_t full = rest / per, last = rest - full * per;
    int32_t want = full * 10 * h - top + 10 * h + (last ? last * h + L : 0);
    EXPECT_EQ(dspColumnPagesCompute(&pg, int16_t(top), 20, 1), want);
    EXPECT_EQ(pg.firstRows, first);
    EXPECT_EQ(pg.rowsPerPage, per);
    // A page shorter than a label and a line still holds one row a page.
    dspSetLayoutLimit(Point{int16_t(L), 0});
    EXPECT_GT(dspColumnPagesCompute(&pg, 0, 3, 1), 0);
    EXPECT_EQ(pg.rowsPerPage, 1);
    dspSetLayoutLimit(Point{0, 0});
}

TEST_F(Text, CentredStringsAndTitles) {
    DspNode *v = dspNewVList(dspNewStrLeafTitle(PSTR("Title")), dspNewStrLeafCentered(PSTR("Centre")));
    dspLayout(v, Point{0, 0}, 0);
    EXPECT_EQ(copyText(v), "Title\r\nCentre\r\n\r\n");  // the centred line ends itself
    DspNode *c = dspCopy(v);
    EXPECT_EQ(copyText(c), "Title\r\nCentre\r\n\r\n");
    dspDispose(v);
    dspDispose(c);
    DspNode *empty = dspNewStrLeaf(PSTR(""));
    EXPECT_EQ(dspCopy(empty), nullptr);
    dspDispose(empty);
}

TEST_F(Text, StringListsAcceptBothNumberingsAndBoundTheItem) {
    const unsigned char *a = dspStrListItem(1, 36), *b = dspStrListItem(24001, 36);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);  // the same cached copy
    EXPECT_EQ(S(a), "The field width must lie between 1 and 32.");
    const unsigned char *past = dspStrListItem(1, 30000);
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past[0], 0);
    EXPECT_EQ(dspStrListItem(93, 1), nullptr);  // no such list
}

TEST_F(Text, RevealWritesOnlyWhenOpenAndTogglesLikeTitles) {
    static const unsigned char title[] = "\x05Means";
    DspNode *a = dspNewReveal(1, 0, dspNewStrLeaf(title), dspNewStrLeaf(PSTR("body")));
    DspNode *b = dspNewReveal(0, 0, dspNewStrLeaf(PSTR("Means")), dspNewStrLeaf(PSTR("other")));
    DspNode *root = dspNewVList(a, b);
    dspLayout(root, Point{0, 0}, 0);
    EXPECT_EQ(copyText(root), "Means\r\nbody\r\n");
    dspRevealSetOpenLike(root, a->firstChild, 1);
    dspLayout(root, Point{0, 0}, 0);
    EXPECT_EQ(copyText(root), "Means\r\nbody\r\nMeans\r\nother\r\n");
    dspRevealSetOpenAll(root, 0);
    dspLayout(root, Point{0, 0}, 0);
    EXPECT_EQ(copyText(root), "\r\n");
    dspDispose(root);
}

TEST_F(Text, TableLeafLinesAndMargins) {
    // 2 x 3, three statistics shown, row margins for all, column margins for one.
    static const double c0[] = {1, 2, 3, 4, 5, 6}, c1[] = {10, 20, 30, 40, 50, 60}, c2[] = {7, 8, 9, 10, 11, 12};
    static const double *const cells[] = {c0, c1, c2};
    static const double r0[] = {9, 12}, r1[] = {90, 120}, r2[] = {27, 30};
    static const double *const rm[] = {r0, r1, r2};
    static const double m1[] = {30, 70, 110};
    static const double *const cm[] = {nullptr, m1, nullptr};
    static const double t1 = 210;
    static const double *const tot[] = {nullptr, &t1, nullptr};
    static const int32_t dec[] = {0, 0, 0};
    static const unsigned char *const names[] = {PSTR("Count"), PSTR("Total"), PSTR("Col")};
    static const unsigned char *const rl[] = {PSTR("r1"), PSTR("r2")};
    static const char *const cl[] = {"A", "B", "C"};
    uint8_t shown[] = {1, 1, 1};
    DspNode *t = dspNewTableLeaf(2, 3, 3, rl, cl, names, dec, cells, rm, cm, tot, nullptr, nullptr, shown, 0);
    dspLayout(t, Point{0, 0}, 0);
    std::vector<int32_t> r;
    std::string text = copyText(t, &r);
    EXPECT_EQ(r.size(), 11u);  // (2 + 1) * 3 + 1 + 1
    EXPECT_EQ(r.back(), 0);
    EXPECT_EQ(text, "\t\r\n"
                    "Count\tA\tB\tC\r\n"
                    "Total\r\n"
                    "Col\r\n"
                    "r1\t1\t3\t5\t9\r\n"
                    "\t10\t30\t50\t90\r\n"
                    "\t7\t9\t11\t27\r\n"
                    "r2\t2\t4\t6\t12\r\n"
                    "\t20\t40\t60\t120\r\n"
                    "\t8\t10\t12\t30\r\n"
                    "\t30\t70\t110\t210\r\n\r\n");
    // Hiding a statistic takes a line from every block.
    shown[2] = 0;
    dspLayout(t, Point{0, 0}, 0);
    r.clear();
    copyText(t, &r);
    EXPECT_EQ(r.size(), 8u);
    dspDispose(t);
}

TEST_F(Text, MatrixStorageAndOpenFlag) {
    static const double sym[] = {1, 2, 3, 4, 5, 6};  // packed lower triangle of 3 x 3
    EXPECT_EQ(dspMtxElement(sym, 0, 2, 3, 3, 's'), 4);
    EXPECT_EQ(dspMtxElement(sym, 2, 0, 3, 3, 's'), 4);
    EXPECT_TRUE(numIsMissing(dspMtxElement(sym, 2, 0, 3, 3, 'u')));
    EXPECT_EQ(dspMtxElement(sym, 1, 2, 3, 3, 'r'), 6);
    EXPECT_EQ(dspMtxElement(sym, 1, 2, 2, 3, 'c'), 6);
    EXPECT_TRUE(numIsMissing(dspMtxElement(sym, 0, 0, 3, 3, 'x')));

    DspNode *m = dspNewMtxLeaf(-3, 3, 's', sym, 6, 1, PSTR("Corr"), nullptr, nullptr, 0);
    Point e = dspLayout(m, Point{0, 0}, 0);
    EXPECT_EQ(e.v, dspTextLineHeight(0) + 5);  // closed: one line
    EXPECT_EQ(copyText(m), "\r\n");
    dspMtxSetOpen(m, -1);
    dspLayout(m, Point{0, 0}, 0);
    // Numbers are padded with non-breaking spaces, which output drops.
    EXPECT_EQ(copyText(m), "Corr\r\n\t1.0\t2.0\t4.0\r\n\t2.0\t3.0\t5.0\r\n\t4.0\t5.0\t6.0\r\n\r\n");
    DspNode *c = dspCopy(m);
    dspDispose(m);
    dspLayout(c, Point{0, 0}, 0);  // its width table is its own
    dspDispose(c);
    DspNode *untitled = dspNewMtxLeaf(2, 1, 'r', sym, 6, 1, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(dspMtxSetOpen(untitled, 0), 1);  // never closes
    dspDispose(untitled);
}

}  // namespace
