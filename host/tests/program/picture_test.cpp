// Pictures leave the program as Windows metafiles without the outside
// filter library (absent here): our converter stands in for it, for the
// clipboard and for the RTF writer alike.
#include <gtest/gtest.h>

#include <cstring>

#include "host/hostglobals.h"
#include "host/tests/program/program.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"

namespace {
// A 40 x 24 picture: a black bar on white.
PicHandle barPicture(void) {
    Rect bounds = {0, 0, 24, 40};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    PicHandle pic = OpenPicture(&bounds);
    Rect bar = {8, 4, 16, 36};
    PaintRect(&bar);
    ClosePicture();
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    return pic;
}

// A picture of frame w x h recorded in a small port (worlds are at most
// 4095 pixels wide): black bars at the given rectangles on white.
PicHandle largePicture(int16_t w, int16_t h, const Rect *bars, int n) {
    Rect small = {0, 0, 16, 16}, frame = {0, 0, h, w};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &small, nullptr, nullptr, 0) != noErr) return nullptr;
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    ClipRect(&frame);
    PicHandle pic = OpenPicture(&frame);
    for (int i = 0; i < n; i++) PaintRect(&bars[i]);
    ClosePicture();
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    return pic;
}

uint16_t word(const char *p, int i) {
    uint16_t w;
    std::memcpy(&w, p + 2 * i, 2);
    return w;
}
}  // namespace

TEST(Pictures, BecomeMetafilesWithoutTheFilterLibrary) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    HMODULE filter = hostLoadOptionalLibrary("WMFPICT.DLL", false);
    if (filter) {
        FreeLibrary(filter);
        GTEST_SKIP() << "the outside filter library is installed here";
    }
    PicHandle pic = barPicture();
    ASSERT_TRUE(pic);
    int16_t mode = 0;
    int32_t w = 0, h = 0;
    Handle bits = clipPictToMetafileBits(pic, &mode, &w, &h);
    ASSERT_TRUE(bits);
    EXPECT_EQ(mode, MM_ANISOTROPIC);
    EXPECT_EQ(w, 40 * 2000 / 72);
    EXPECT_EQ(h, 24 * 2000 / 72);
    // A memory metafile header: type 1, 9 words, version 0x300, its size in words.
    ASSERT_GT(GetHandleSize(bits), 18);
    EXPECT_EQ(word(*bits, 0), 1);
    EXPECT_EQ(word(*bits, 1), 9);
    EXPECT_EQ(word(*bits, 2), 0x300);
    EXPECT_EQ(uint32_t(word(*bits, 3)) | uint32_t(word(*bits, 4)) << 16, uint32_t(GetHandleSize(bits) / 2));
    // Windows takes the bits as a metafile.
    HMETAFILE mf = SetMetaFileBitsEx(UINT(GetHandleSize(bits)), reinterpret_cast<const BYTE *>(*bits));
    EXPECT_TRUE(mf);
    if (mf) DeleteMetaFile(mf);

    // Copied, the picture is on the clipboard as a metafile picture and in
    // the private format, which pastes back byte for byte.
    ASSERT_TRUE(OpenClipboard(hostFrameWnd));
    EmptyClipboard();
    int32_t size = GetHandleSize(Handle(pic));
    HLock(Handle(pic));
    EXPECT_EQ(clipScrapCallback(1, 0, 0, 0, 0x50494354, intptr_t(*Handle(pic)), intptr_t(&size)), 1);
    HANDLE g = GetClipboardData(CF_METAFILEPICT);
    ASSERT_TRUE(g);
    const METAFILEPICT *mp = static_cast<const METAFILEPICT *>(GlobalLock(g));
    ASSERT_TRUE(mp);
    EXPECT_EQ(mp->mm, MM_ANISOTROPIC);
    EXPECT_EQ(mp->xExt, w);
    EXPECT_EQ(mp->yExt, h);
    EXPECT_EQ(GetMetaFileBitsEx(mp->hMF, 0, nullptr), UINT(GetHandleSize(bits)));
    GlobalUnlock(g);
    UINT priv = RegisterClipboardFormatA("Mac-PICT");
    Handle back = NewHandle(0);
    int32_t got = 0;
    EXPECT_EQ(clipScrapCallback(0, priv, 0, intptr_t(back), 0x50494354, 0, intptr_t(&got)), 1);
    EXPECT_EQ(got, size);
    EXPECT_EQ(std::memcmp(*back, *Handle(pic), size_t(size)), 0);
    EmptyClipboard();
    CloseClipboard();
    HUnlock(Handle(pic));
    DisposeHandle(back);
    DisposeHandle(bits);
    KillPicture(pic);
}

// A report larger than 4,096 pixels a side (a dendrogram with its history,
// 14 quantile plots side by side) still leaves as a metafile: Windows
// plays it back at its own size with every bar where the picture had it,
// the far ones past 4,096 pixels included.
TEST(Pictures, LargerThan4096PixelsBecomeMetafiles) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    HMODULE filter = hostLoadOptionalLibrary("WMFPICT.DLL", false);
    if (filter) {
        FreeLibrary(filter);
        GTEST_SKIP() << "the outside filter library is installed here";
    }
    struct Case {
        int16_t w, h;
        Rect bars[2];
        Point black[3], white[3];
    } cases[] = {
        {5400, 90, {{30, 100, 60, 200}, {30, 5000, 60, 5390}}, {{45, 150}, {45, 5200}, {45, 5389}}, {{10, 5200}, {75, 5200}, {45, 4500}}},
        {120, 5000, {{100, 10, 300, 110}, {4500, 10, 4990, 110}}, {{200, 60}, {4700, 60}, {4989, 60}}, {{4400, 60}, {4700, 5}, {4995, 60}}},
        // 35 million pixels: drawn at a lower resolution over the same frame.
        {7000, 5000, {{100, 100, 900, 900}, {4000, 6000, 4800, 6900}}, {{500, 500}, {4400, 6500}, {4700, 6800}}, {{3000, 6500}, {4400, 5000}, {4950, 6950}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.w);
        PicHandle pic = largePicture(k.w, k.h, k.bars, 2);
        ASSERT_TRUE(pic);
        int16_t mode = 0;
        int32_t w = 0, h = 0;
        Handle bits = clipPictToMetafileBits(pic, &mode, &w, &h);
        ASSERT_TRUE(bits);
        EXPECT_EQ(w, k.w * 2000 / 72);
        EXPECT_EQ(h, k.h * 2000 / 72);
        HMETAFILE mf = SetMetaFileBitsEx(UINT(GetHandleSize(bits)), reinterpret_cast<const BYTE *>(*bits));
        ASSERT_TRUE(mf);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = k.w;
        bi.bmiHeader.biHeight = -k.h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *px = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &px, nullptr, 0);
        ASSERT_TRUE(dib && px);
        HGDIOBJ old = SelectObject(dc, dib);
        std::memset(px, 0x80, size_t(k.w) * k.h * 4);  // grey: what the metafile leaves unpainted
        SetMapMode(dc, MM_ANISOTROPIC);
        SetViewportExtEx(dc, k.w, k.h, nullptr);
        EXPECT_TRUE(PlayMetaFile(dc, mf));
        GdiFlush();
        auto at = [&](Point p) { return static_cast<const uint32_t *>(px)[size_t(p.v) * k.w + p.h] & 0xFFFFFF; };
        for (Point p : k.black) EXPECT_EQ(at(p), 0u) << p.h << "," << p.v;
        for (Point p : k.white) EXPECT_EQ(at(p), 0xFFFFFFu) << p.h << "," << p.v;
        // The tiles meet: no pixel of a row and a column through the middle is left unpainted.
        int unpainted = 0;
        for (int16_t x = 0; x < k.w; x++) unpainted += at(Point{int16_t(k.h / 2), x}) == 0x808080;
        for (int16_t y = 0; y < k.h; y++) unpainted += at(Point{y, int16_t(k.w / 2)}) == 0x808080;
        EXPECT_EQ(unpainted, 0);
        SelectObject(dc, old);
        DeleteObject(dib);
        DeleteDC(dc);
        DeleteMetaFile(mf);
        DisposeHandle(bits);
        KillPicture(pic);
    }
}
