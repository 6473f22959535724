// Printing Manager: the print record, the job dialog answered by the
// driver, pages printed into images, the page range, and cancelling.
#include "kit/memory.h"
#include "kit/print.h"
#include "ui_fixture.h"

#include <filesystem>

namespace {
// Runs the printing calls against a print record that is set to defaults before each test. The
// record feeds the dialogs, which take queued answers, and then the document, whose pages land in
// images that are read back pixel by pixel. The document is opened first, each page is opened,
// painted and closed in turn, and the document is closed last.
struct PrintTest : UiTest {
    THPrint rec = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        PrOpen();
        rec = (THPrint)NewHandle(120);
        PrintDefault(rec);
        ASSERT_EQ(PrError(), noErr);
    }
    void TearDown() override {
        DisposeHandle((Handle)rec);
        PrClose();
        UiTest::TearDown();
    }
    void printTwoPages() {
        TPPrPort port = PrOpenDoc(rec, nullptr, nullptr);
        ASSERT_NE(port, nullptr);
        Rect box{10, 10, 50, 50};
        PrOpenPage(port, nullptr);
        PaintRect(&box);
        PrClosePage(port);
        PrOpenPage(port, nullptr);
        Rect wide{100, 100, 110, 300};
        PaintRect(&wide);
        PrClosePage(port);
        PrCloseDoc(port);
    }
};
}  // namespace

TEST_F(PrintTest, RecordFieldsWhereTheProgramReadsThem) {
    const unsigned char *b = (const unsigned char *)*rec;
    Rect page;
    memcpy(&page, b + 8, 8);
    EXPECT_EQ(page.bottom - page.top, 756);
    EXPECT_EQ(page.right - page.left, 576);
    EXPECT_EQ(b[68], bDraftLoop);
    // PrValidate reports whether it had to change the record, so a fresh one gives false.
    EXPECT_FALSE(PrValidate(rec));
    (*rec)->iPrVersion = 77;  // damaged: back to the defaults
    EXPECT_TRUE(PrValidate(rec));
    EXPECT_EQ((*rec)->iPrVersion, kitPrVersion);
}

TEST_F(PrintTest, PagesBecomeImages) {
    TDAnswerText("printjob", "OK");
    ASSERT_TRUE(PrJobDialog(rec));
    ASI_SetPrintFileName(PStr("Report 1"));
    printTwoPages();
    ASSERT_EQ(PrError(), noErr);
    ASSERT_EQ(TDPrintedPageCount(), 2);
    // The pixel call takes page, x and y, with pages counted from 0; (20, 20) lies inside the
    // first page's box.
    EXPECT_EQ(TDPrintedPixel(0, 20, 20), 0u);
    EXPECT_EQ(TDPrintedPixel(0, 100, 105), 0xFFFFFFu);
    EXPECT_EQ(TDPrintedPixel(1, 200, 105), 0u);
    EXPECT_EQ(TDPrintedPixel(1, 20, 20), 0xFFFFFFu);  // each page starts blank
    char name[64];
    TDPrintJobName(name, sizeof name);
    EXPECT_STREQ(name, "Report 1");
    std::string png = path("page2.png");
    ASSERT_TRUE(TDSavePrintedPage(1, png.c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 100u);
    EXPECT_FALSE(TDSavePrintedPage(2, png.c_str()));
}

TEST_F(PrintTest, PageRangeAndCancel) {
    (*rec)->prJob.iFstPage = 2;
    (*rec)->prJob.iLstPage = 2;
    printTwoPages();
    ASSERT_EQ(TDPrintedPageCount(), 1);
    // With the range 2 to 2 the first page leaves no image, so index 0 is the second page and
    // shows its wide bar at (200, 105).
    EXPECT_EQ(TDPrintedPixel(0, 200, 105), 0u);

    TDAnswerText("pagesetup", "Cancel");
    EXPECT_FALSE(PrStlDialog(rec));
    EXPECT_EQ(PrError(), iPrAbort);
    TDAnswer("printjob", 2);
    EXPECT_FALSE(PrJobDialog(rec));
    EXPECT_EQ(PrError(), iPrAbort);
}
