// Text windows and the Log, the debug console and switches, printing and
// the Preferences dialog, on a started shell.
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/alerts.h"
#include "kit/dialog.h"
#include "kit/print.h"
#include "kit/text.h"
#include "shell/tests/shellfixture.h"

using namespace shelltest;

namespace {

std::string teText(Handle record) {
    TEHandle te = (*(TextWinHandle)record)->text;
    return std::string(*(*te)->hText, (size_t)(*te)->teLength);
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

int count(const std::string &s, char c) { return (int)std::count(s.begin(), s.end(), c); }

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct ShellWindows : ShellBase {
    void TearDown() override {
        appDebugReset();
        ShellBase::TearDown();
        logSetWindow(nullptr);
        prtReset();
    }
};

}  // namespace

// ---- text windows and the Log ----------------------------------------------------

// 500 lines of 80 characters: once full, each append drops the oldest whole
// lines until the rest and the new line fit below 32768 characters. The
// text keeps floor((32767 - 80) / 80) = 408 old lines plus the new one.
TEST_F(ShellWindows, LogKeepsTheLastWholeLinesPastTheLimit) {
    ASSERT_EQ(logOpen(), 0);
    std::string all;
    for (int i = 1; i <= 500; i++) {
        char line[81];
        std::snprintf(line, sizeof line, "%05d%s", i, std::string(74, 'a' + i % 26).c_str());
        line[79] = '\r';
        logAppendText(logWindow(), line, 80);
        all.append(line, 80);
    }
    std::string kept = teText(logWindow());
    EXPECT_EQ(kept.size(), 409u * 80u);
    EXPECT_EQ(kept.substr(0, 5), "00092");
    EXPECT_EQ(kept, all.substr(all.size() - kept.size()));
    EXPECT_EQ((*(TextWinHandle)logWindow())->modified, 1);
}

// One append beyond TextEdit's limit keeps its own last 32767 characters.
TEST_F(ShellWindows, OneOverlongAppendKeepsItsTail) {
    Handle r = logOpenTextWindow(PSTR("Text Edit"));
    ASSERT_NE(r, nullptr);
    logAppendText(r, "old\r", 4);
    std::string big;
    for (int i = 0; i < 40000; i++) big += (char)('a' + i % 26);
    logAppendText(r, big.data(), (int32_t)big.size());
    EXPECT_EQ(teText(r), big.substr(big.size() - 32767));
}

// Ten values a line, each followed by a tab; a packed lower triangle row by
// row.
TEST_F(ShellWindows, LogVectorsAndMatricesLayTheirValuesOut) {
    double v[25];
    for (int i = 0; i < 25; i++) v[i] = i + 1;
    logVector("V", v, 25);
    std::vector<std::string> lines = split(teText(logWindow()), '\r');
    ASSERT_EQ(lines.size(), 5u);  // title, three rows, the empty rest
    EXPECT_EQ(lines[0], "V");
    EXPECT_EQ(count(lines[1], '\t'), 10);
    EXPECT_EQ(count(lines[2], '\t'), 10);
    EXPECT_EQ(count(lines[3], '\t'), 5);
    EXPECT_EQ(lines[3].back(), '\t');
    EXPECT_EQ(lines[4], "");

    textWinClose(textWindowObject(logWindow()), winCloseUser);
    const double packed[6] = {1, 2, 3, 4, 5, 6};
    logSymMatrix("S", packed, 3);
    lines = split(teText(logWindow()), '\r');
    ASSERT_EQ(lines.size(), 6u);  // title, three rows, final return, rest
    EXPECT_EQ(count(lines[1], '\t'), 1);
    EXPECT_EQ(count(lines[2], '\t'), 2);
    EXPECT_EQ(count(lines[3], '\t'), 3);
    EXPECT_EQ(lines[4], "");
}

TEST_F(ShellWindows, ClosingTheLogAndWritingAgainOpensANewOne) {
    logPrintf("first %d", 1);
    Handle first = logWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(teText(first), "first 1\r");
    WinObject *o = textWindowObject(first);
    EXPECT_EQ(title(o), "Log");
    EXPECT_EQ(textWinClose(o, winCloseUser), 1);
    EXPECT_EQ(logWindow(), nullptr);
    logLong(7);  // single-value writers write only to an open Log
    EXPECT_EQ(logWindow(), nullptr);
    logPrintf("second");
    ASSERT_NE(logWindow(), nullptr);
    EXPECT_EQ(teText(logWindow()), "second\r");
}

TEST_F(ShellWindows, ReadOnlyWindowRefusesTypingAndClipboardButClears) {
    Handle r = logNewTextWindow(PSTR("Text"), nullptr, nullptr, 0, 1);
    ASSERT_NE(r, nullptr);
    WinObject *o = textWindowObject(r);
    logAppendPString(r, PSTR("hello"));
    textWinKey(o, nullptr, 'x');
    TESetSelect(0, 5, (*(TextWinHandle)r)->text);
    for (int16_t item : {3, 4, 6}) textWinEdit(o, item);
    EXPECT_EQ(teText(r), "hello");
    textWinEdit(o, 8);
    EXPECT_EQ(teText(r), "");
}

// Every return gets a line feed after it; a tail without a return is
// written as it is. The window takes the file's name.
TEST_F(ShellWindows, SavingWritesReturnLineFeedsAndTakesTheFileName) {
    Handle r = logNewTextWindow(PSTR("Notes"), nullptr, nullptr, 1, 0);
    ASSERT_NE(r, nullptr);
    WinObject *o = textWindowObject(r);
    logAppendText(r, "a\rb\r\rtail", 9);
    std::string path = dir + "/notes.txt";
    TDAnswerFile(path.c_str());
    EXPECT_EQ(textWinSave(o, 0), 0);
    EXPECT_EQ(readFile(path), "a\r\nb\r\n\r\ntail");
    EXPECT_EQ(title(o), "notes");  // winSetTitle drops the extension
    // Cancelling the dialog saves nothing.
    TDAnswerFile(nullptr);
    EXPECT_EQ(textWinSave(o, 0), 1);
}

// A modified window that asks: Cancel keeps it, Don't Save closes it.
TEST_F(ShellWindows, ClosingAModifiedWindowAsksFirst) {
    Handle r = logNewTextWindow(PSTR("Notes"), nullptr, nullptr, 1, 0);
    ASSERT_NE(r, nullptr);
    WinObject *o = textWindowObject(r);
    logAppendPString(r, PSTR("x"));
    int32_t before = winCountObjects();
    TDAnswer("alert", 3);
    EXPECT_EQ(textWinClose(o, winCloseUser), 0);
    EXPECT_EQ(winCountObjects(), before);
    TDAnswer("alert", 2);
    EXPECT_EQ(textWinClose(o, winCloseUser), 1);
    EXPECT_EQ(winCountObjects(), before - 1);
}

// ---- printing ------------------------------------------------------------------

namespace {

// Dark pixels of a printed page inside a rectangle.
int darkPixels(int32_t page, const Rect &r) {
    int n = 0;
    for (int16_t v = r.top; v < r.bottom; v++)
        for (int16_t h = r.left; h < r.right; h++)
            if ((TDPrintedPixel(page, h, v) & 0xFFFFFF) < 0x808080) n++;
    return n;
}

}  // namespace

// Lines per page = page height / line height - 2; every page carries its
// number centred one line above the bottom; lines start at the left.
TEST_F(ShellWindows, PrintingATextWindowLaysOutItsPages) {
    logPrintf("header");
    Handle r = logWindow();
    for (int i = 0; i < 120; i++) logPrintf("line %d", i);
    TEHandle te = (*(TextWinHandle)r)->text;
    int lines = (*te)->nLines;  // 121 lines and the empty one after the last return
    ASSERT_EQ(lines, 122);
    const int lh = (*te)->lineHeight;
    const int pageHeight = 756, pageWidth = 576;
    const int perPage = pageHeight / lh - 2;
    const int pages = (lines + perPage - 1) / perPage;

    int32_t at = TDPrintedPageCount();
    TDAnswer("printjob", 1);
    prtPrintFront(textWindowObject(r));
    ASSERT_EQ(TDPrintedPageCount() - at, pages);
    for (int p = at; p < at + pages; p++) {
        Rect number = {(int16_t)(pageHeight - 2 * lh), (int16_t)(pageWidth / 2 - 20), (int16_t)(pageHeight - lh + 3),
                       (int16_t)(pageWidth / 2 + 20)};
        EXPECT_GT(darkPixels(p, number), 0) << "page " << p;
        Rect left = {number.top, 0, number.bottom, 100};
        EXPECT_EQ(darkPixels(p, left), 0) << "page " << p;
        Rect first = {0, 0, (int16_t)lh, 60};
        EXPECT_GT(darkPixels(p, first), 0) << "page " << p;
    }
    // The last page holds only the rest, the final empty line among them.
    int rest = lines - (pages - 1) * perPage;
    Rect filled = {(int16_t)((rest - 2) * lh), 0, (int16_t)((rest - 1) * lh), 100};
    EXPECT_GT(darkPixels(at + pages - 1, filled), 0);
    Rect empty = {(int16_t)((rest + 1) * lh), 0, (int16_t)(pageHeight - 3 * lh), (int16_t)pageWidth};
    EXPECT_EQ(darkPixels(at + pages - 1, empty), 0);
    TDSavePrintedPage(at, (dir + "/log-page1.png").c_str());
    EXPECT_FALSE(prtIsPrinting());
}

// Cancelling the job dialog prints nothing and shows nothing; a window
// whose class has no print slot asks nothing.
TEST_F(ShellWindows, CancelledOrSlotlessPrintsNothing) {
    logPrintf("x");
    int32_t pages = TDPrintedPageCount();
    TDAnswer("printjob", 2);
    prtPrintFront(textWindowObject(logWindow()));
    EXPECT_EQ(TDPrintedPageCount(), pages);
    EXPECT_EQ(TDPendingAnswers(), 0);
    WinClass bare = {};
    WinObject o = {};
    o.cls = &bare;
    prtPrintFront(&o);
    EXPECT_EQ(prtPrintDoc(&o), 0);
}

namespace {
bool gSawPrinting;
void printSlot(WinObject *, GrafPtr, const Rect *) { gSawPrinting = prtIsPrinting(); }
}  // namespace

// The first validation makes the default record; the flag is set only
// while the slot runs; the page size reaches the layout code.
TEST_F(ShellWindows, PrintRecordIsMadeOnFirstUseAndTheFlagOnlyInTheSlot) {
    EXPECT_EQ(prtRecord(), nullptr);
    EXPECT_EQ(prtValidate(1), 0);  // a fresh default record is valid: no Page Setup
    prtClose();
    ASSERT_NE(prtRecord(), nullptr);
    Rect page = (*prtRecord())->prInfo.rPage;
    EXPECT_EQ(page.bottom - page.top, 756);
    EXPECT_EQ(page.right - page.left, 576);
    WinClass cls = {};
    cls.winPrintProc = printSlot;
    WinObject o = {};
    o.cls = &cls;
    TDAnswer("printjob", 1);
    ASSERT_TRUE(prtJobDialog());
    EXPECT_EQ(prtPrintDoc(&o), 0);
    prtClose();
    EXPECT_TRUE(gSawPrinting);
    EXPECT_FALSE(prtIsPrinting());
    EXPECT_EQ(prtPageToDisplay(), 0);
}

namespace {
int16_t gPrinterAnswer;
int16_t printerDialogs(const char *kind) { return std::strcmp(kind, "open") ? gPrinterAnswer : 1; }
int16_t noPrinterAtAll(const char *) { return -1; }
}  // namespace

// File > Page Setup… and Print… without a printer show the stop alert that
// says so, whether the system finds none at once or only in its dialog; a
// cancelled dialog shows nothing.
TEST_F(ShellWindows, PageSetupAndPrintWithoutAPrinterSayWhy) {
    logPrintf("x");
    struct Case {
        KitPrintDialogProc proc;
        int16_t answer, item;
        bool alert;
    } cases[] = {{noPrinterAtAll, 0, 11, true},  {noPrinterAtAll, 0, 12, true}, {printerDialogs, -1, 11, true},
                 {printerDialogs, -1, 12, true}, {printerDialogs, 0, 11, false}, {printerDialogs, 0, 12, false}};
    for (const Case &k : cases) {
        kitSetPrintDialogProc(k.proc);
        gPrinterAnswer = k.answer;
        int32_t seen = alertLast()->count, pages = TDPrintedPageCount();
        if (k.alert) TDAnswer("alert", 1);
        appFileCommand(k.item, FrontWindow(), textWindowObject(logWindow()));
        EXPECT_EQ(alertLast()->count - seen, k.alert ? 1 : 0) << k.item << " " << k.answer;
        if (k.alert) {
            EXPECT_EQ(alertLast()->alertId, prtNoPrinterAlert) << k.item;
        }
        EXPECT_EQ(TDPrintedPageCount(), pages);
        EXPECT_EQ(TDPendingAnswers(), 0);
    }
    kitSetPrintDialogProc(nullptr);
}

// ---- the debug console and switches --------------------------------------------

TEST_F(ShellWindows, DebugOptionItemsPackTwoNumbers) {
    menuToggleDebug();
    MenuHandle m = GetMHandle(26777);
    ASSERT_NE(m, nullptr);
    auto checked = [&]() {
        std::vector<int> on;
        for (int16_t i = 10; i <= 17; i++) {
            int16_t mark = 0;
            GetItemMark(m, i, &mark);
            if (mark) on.push_back(i);
        }
        return on;
    };
    struct Case {
        int16_t item;
        uint8_t byte;
        std::vector<int> checks;
    } cases[] = {{10, 0x11, {10, 11, 15}}, {13, 0x31, {13, 15}}, {17, 0x33, {13, 17}}, {11, 0x13, {11, 17}}};
    for (const Case &c : cases) {
        appDebugCommand(c.item, nullptr);
        EXPECT_EQ(appDebugOptions(), c.byte) << c.item;
        EXPECT_EQ(checked(), c.checks) << c.item;
    }
    // The switches toggle and check their items.
    appDebugCommand(7, nullptr);
    EXPECT_TRUE(appTraceMemoryOn());
    int16_t mark = 0;
    GetItemMark(m, 7, &mark);
    EXPECT_NE(mark, 0);
    appDebugCommand(7, nullptr);
    EXPECT_FALSE(appTraceMemoryOn());
    menuToggleDebug();
    EXPECT_EQ(GetMHandle(26777), nullptr);
}

TEST_F(ShellWindows, ConsoleTurnsLineFeedsIntoReturnsAndReopensAfterClosing) {
    appDebugPrintf("a\nb %d\n", 2);
    Handle c = appDebugConsoleRecord();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(title(textWindowObject(c)), "QOB Debugging Console");
    EXPECT_EQ(teText(c), "a\rb 2\r");
    textWinClose(textWindowObject(c), winCloseUser);
    EXPECT_EQ(appDebugConsoleRecord(), nullptr);
    appDebugPrintf("again");
    ASSERT_NE(appDebugConsoleRecord(), nullptr);
    EXPECT_EQ(teText(appDebugConsoleRecord()), "again");
}

// ---- the Preferences dialog ------------------------------------------------------

namespace {

std::vector<PrefStyleChange> gChanges;
int32_t recordChange(intptr_t, intptr_t, const PrefStyleChange *c) {
    gChanges.push_back(*c);
    return 1;
}

// The dialog's item values when it next opens.
std::vector<int16_t> gSeen;
void readItems(const char *kind) {
    if (std::strcmp(kind, "dialog") != 0) return;
    DialogPtr d = (DialogPtr)FrontWindow();
    gSeen.clear();
    for (int16_t i : {17, 18, 19, 26, 35, 36, 37}) gSeen.push_back(dlgGetValue(d, i));
    TDSetModalHook(nullptr);
}

int iniInt(const char *key) {
    char v[32] = "";
    headlessIniRead("Preferences", key, v, sizeof v);
    return std::atoi(v);
}

}  // namespace

// OK stores the bits, the bar and clock keys; the listeners learn what
// changed; the next opening shows what was stored.
// A size picked in the size pop-up is kept at OK, for the Text style being
// edited; Cancel keeps nothing.
TEST_F(ShellWindows, PreferencesDialogKeepsThePickedSize) {
    static int gStepOfSize, gAnswerOfSize;
    for (int16_t answer : {1, 2}) {
        SCOPED_TRACE(answer);
        int32_t calls = standinLastFontPref()->calls;
        gStepOfSize = 0;
        gAnswerOfSize = answer;
        TDSetModalHook([](const char *) {
            DialogPtr d = FrontWindow();
            if (gStepOfSize++ == 0) {
                Rect r;
                dlgGetItemRect(d, 4, &r);
                TDAnswerText("popup", "12 Point");
                TDClickInWindow(d, int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), 0);
            } else if (gStepOfSize == 2) {
                TDAnswer("dialog", int16_t(gAnswerOfSize));
            }
        });
        EXPECT_EQ(prefDialog(), answer);
        EXPECT_GE(gStepOfSize, 2);
        TDSetModalHook(nullptr);
        const StandinFontPref *f = standinLastFontPref();
        if (answer == 1) {
            ASSERT_EQ(f->calls, calls + 1);
            EXPECT_EQ(f->kind, 0);
            EXPECT_EQ(f->size, 12);
        } else {
            EXPECT_EQ(f->calls, calls);
        }
    }
}

TEST_F(ShellWindows, PreferencesDialogStoresAndReloadsItsSettings) {
    HandlerRec *l = prefAddStyleListener(recordChange, 0, 0);
    gChanges.clear();
    uint16_t before;
    prefBits(&before);
    ASSERT_EQ(before, 12);  // default Pref2
    // Black frames, temporary memory on, status bar off, no table at
    // start-up, the clock with seconds.
    for (int16_t item : {7, 17, 19, 26, 35, 36, 1}) TDAnswer("dialog", item);
    EXPECT_EQ(prefDialog(), 1);
    uint16_t after;
    prefBits(&after);
    EXPECT_EQ(after, 0x1 | 0x2 | 0x4 | 0x400);
    EXPECT_EQ(iniInt("Pref2"), 0x407);
    EXPECT_EQ(iniInt("ShowToolBar"), 1);
    EXPECT_EQ(iniInt("ShowStatusBar"), 0);
    EXPECT_EQ(iniInt("ClockShow"), 1);
    EXPECT_EQ(iniInt("ClockShowSeconds"), 1);
    EXPECT_EQ(standinClockRunning(), 1);
    EXPECT_TRUE(prefFlagBit0());
    ASSERT_EQ(gChanges.size(), 1u);
    EXPECT_EQ(gChanges[0].bits, 12 ^ 0x407);

    // Reopened: the stored state; unchecking the clock stops it; unchanged
    // bits send an all-zero record.
    TDSetModalHook(readItems);
    for (int16_t item : {35, 1}) TDAnswer("dialog", item);
    EXPECT_EQ(prefDialog(), 1);
    EXPECT_EQ(gSeen, (std::vector<int16_t>{1, 1, 0, 1, 1, 1, 0}));
    EXPECT_EQ(iniInt("ClockShow"), 0);
    EXPECT_EQ(standinClockRunning(), 0);
    ASSERT_EQ(gChanges.size(), 2u);
    PrefStyleChange zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&gChanges[1], &zero, sizeof zero), 0);

    // Cancel stores nothing and tells no one.
    for (int16_t item : {17, 2}) TDAnswer("dialog", item);
    EXPECT_EQ(prefDialog(), 2);
    EXPECT_EQ(iniInt("Pref2"), 0x407);
    EXPECT_EQ(gChanges.size(), 2u);
    prefRemoveStyleListener(l);
    EXPECT_EQ(GetMHandle(131), nullptr);
    EXPECT_EQ(GetMHandle(211), nullptr);
}
