// The Open and Save dialogs and the Text Import Options dialog render from
// the executable's templates: each is shown, photographed from the screen
// once it is up, and cancelled. The pictures go to QOB_SHOT_DIR (set by the
// end-to-end run, which has a display); without it the tests skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/hostglobals.h"
#include "resources/win/resource_ids.h"

// Shows the Open, Save and Text Import Options dialogs modally and checks that each can be drawn
// and cancelled. A test arms a timer, then makes the call that blocks in the dialog; the timer's
// callback runs inside that modal loop, saves the dialog's part of the screen and posts Cancel,
// which lets the blocked call return. gShot carries the path in and gShotTaken the result out, so
// arming must come first.
int16_t hostGetOpenTableFile(SFReply *reply);
int16_t hostGetSaveTableFile(SFReply *reply, ConstStr255Param name);

namespace {
std::string gShot;  // the file the next photograph goes to
bool gShotTaken;

// A 24-bit bottom-up BMP of a screen rectangle.
bool saveScreen(const RECT &r, const std::string &path) {
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr), mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP bm = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch the copy; flushing puts the pixels in place before bits is read directly.
    GdiFlush();
    // BMP rows are padded to four bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3 gives 16.
    // The DIB section has the same stride, so its bits are written in one go.
    DWORD row = DWORD((w * 3 + 3) & ~3), size = row * DWORD(h);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof(BITMAPINFOHEADER);
    fh.bfSize = fh.bfOffBits + size;
    bi.bmiHeader.biSizeImage = size;
    FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
              std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 && std::fwrite(bits, 1, size, f) == size;
    if (f) std::fclose(f);
    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

bool hostTestSaveScreen(const RECT &r, const std::string &path) { return saveScreen(r, path); }

namespace {
// Stops at the first visible window of class #32770, the system's dialog class, and writes it
// through out. Without a match out stays null, and photograph waits for another tick.
BOOL CALLBACK findDialog(HWND w, LPARAM out) {
    char cls[16];
    if (IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) && std::string(cls) == "#32770") {
        *reinterpret_cast<HWND *>(out) = w;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the dialog's own modal loop: photograph, then cancel.
void CALLBACK photograph(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dlg));
    if (!dlg) return;
    KillTimer(nullptr, id);
    RedrawWindow(dlg, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    GetWindowRect(dlg, &r);
    gShotTaken = saveScreen(r, gShot);
    // Posted, not sent, so this callback returns before the dialog handles the cancel.
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
}

INT_PTR CALLBACK optionsProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK)) {
        EndDialog(d, 0);
        return TRUE;
    }
    return FALSE;
}

class Dialogs : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        const char *d = std::getenv("QOB_SHOT_DIR");
        if (!d || !*d) GTEST_SKIP() << "QOB_SHOT_DIR not set: the dialogs are photographed in the end-to-end run";
        dir = d;
        hostInstance = GetModuleHandleA(nullptr);
        gShotTaken = false;
    }
    void arm(const char *name) {
        gShot = dir + "/" + name + ".bmp";
        // With no window given, the system picks the timer's id and passes it to photograph. The
        // timer repeats until killed there, so a dialog slow to appear is caught on a later tick.
        SetTimer(nullptr, 0, 1500, photograph);
    }
};

TEST_F(Dialogs, OpenDataTableRendersAndCancels) {
    arm("open_dialog");
    SFReply reply;
    EXPECT_EQ(hostGetOpenTableFile(&reply), 0);
    EXPECT_EQ(reply.good, 0);
    EXPECT_TRUE(gShotTaken);
}

TEST_F(Dialogs, SaveTableRendersAndCancels) {
    arm("save_dialog");
    SFReply reply;
    EXPECT_EQ(hostGetSaveTableFile(&reply, reinterpret_cast<ConstStr255Param>("\x07My data")), 0);
    EXPECT_EQ(reply.good, 0);
    EXPECT_TRUE(gShotTaken);
}

TEST_F(Dialogs, TextImportOptionsRendersFromItsTemplate) {
    arm("text_import_options");
    INT_PTR r = DialogBoxParamA(hostInstance, MAKEINTRESOURCEA(hostDlgTextImportOptions), nullptr, optionsProc, 0);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(gShotTaken);
}
}  // namespace
