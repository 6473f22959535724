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
