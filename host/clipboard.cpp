// The kit's scrap callback: scrap types to and from Windows clipboard
// formats (text, bitmaps and DIBs as pictures, the private "Mac-XXXX"
// formats byte for byte), pictures put out as metafiles through the import
// filter WMFPICT.DLL, and the kit's notices of going to the background and
// back. The kit opens and closes the clipboard around each call.
#include "host/hostglobals.h"
#include "host/logic/picwmf.h"

#include <cstdio>
#include <cstring>

#include "host/logic/cliprules.h"
#include "kit/asi.h"
#include "kit/memory.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appmain.h"
#include "shell/layers.h"

// Answers the kit's scrap calls, which all enter at clipScrapCallback and are told apart by a
// message number. Import finds a converter for the pair of clipboard format and scrap type and
// fills a handle; a null handle asks for the size alone. Export puts text out as Unicode and code
// page text, a picture as a metafile and then as private data, and other types as private data.
// Metafiles come from the filter library through temporary files, or from picwmfFromPicture when
// the library cannot be loaded. A block given to the clipboard belongs to it once SetClipboardData
// succeeds and is freed here just on failure.
static const OSType kText = 0x54455854, kPict = 0x50494354;
// Stored in place of the size when an import gives nothing.
enum : int32_t { clipNoType = -102 };

// ---- import ------------------------------------------------------------------------------------

static int32_t clipImportText(HANDLE data, Handle h, int32_t *sizeOut) {
    SIZE_T block = GlobalSize(data);
    const char *src = static_cast<const char *>(GlobalLock(data));
    // Sizes are kept in 32 signed bits, so a larger block is refused.
    if (!src || block > 0x7FFFFFFF) {
        if (src) GlobalUnlock(data);
        return 0;
    }
    // The global block may be larger than the text in it, so the length comes from the contents.
    int32_t len = clipTextLength(src, int32_t(block));
    // With no handle given, a temporary one takes the conversion so that the size can be reported;
    // it is disposed of at the end. A handle passed in stays the caller's.
    Handle target = h ? h : NewHandle(0);
    if (!target) {
        GlobalUnlock(data);
        return 0;
    }
    SetHandleSize(target, len);
    if (MemError() != noErr) {
        GlobalUnlock(data);
        if (!h) DisposeHandle(target);
        return 0;
    }
    // Keeps the block in place while its address is handed to the converter piece by piece.
    HLock(target);
    for (int32_t pos = 0; pos < len;) {
        int32_t n = len - pos < clipTextChunk ? len - pos : clipTextChunk;
        ASI_AnsiToMacBuf(src + pos, *target + pos, n);
        pos += n;
    }
    HUnlock(target);
    GlobalUnlock(data);
    if (!h) DisposeHandle(target);
    *sizeOut = len;
    return 1;
}

// Unicode text, which holds every character of the program's where the
// code page's text may lack some or give a look-alike ("p" for pi). Each
// character, a surrogate pair too, becomes one; one the program lacks "?".
static int32_t clipImportUnicodeText(HANDLE data, Handle h, int32_t *sizeOut) {
    SIZE_T block = GlobalSize(data);
    const uint16_t *src = static_cast<const uint16_t *>(GlobalLock(data));
    if (!src || block > 0x7FFFFFFF) {
        if (src) GlobalUnlock(data);
        return 0;
    }
    // The text ends at the first zero unit or at the end of the block; an odd last byte is
    // ignored.
    int32_t units = int32_t(block / 2), end = 0, len = 0;
    while (end < units && src[end]) end++;
    // Counts a surrogate pair as one character: the units 0041 D83D DE00 0042 give a length of 3,
    // not 4.
    for (int32_t i = 0; i < end; i++, len++)
        if (src[i] >= 0xD800 && src[i] < 0xDC00 && i + 1 < end && src[i + 1] >= 0xDC00 && src[i + 1] < 0xE000) i++;
    Handle target = h ? h : NewHandle(0);
    if (target) SetHandleSize(target, len);
    if (!target || MemError() != noErr) {
        GlobalUnlock(data);
        if (target && !h) DisposeHandle(target);
        return 0;
    }
    // Read after the resizing, which may have moved the block.
    char *out = *target;
    // This loop must pair surrogates exactly as the counting loop does, or k would run past the
    // size set above. D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
    for (int32_t i = 0, k = 0; i < end; i++, k++) {
        uint32_t u = src[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < end && src[i + 1] >= 0xDC00 && src[i + 1] < 0xE000)
            u = 0x10000 + ((u - 0xD800) << 10) + (src[++i] - 0xDC00);
        int32_t m = ASI_UnicodeToMacRoman(u);
        out[k] = char(m < 0 ? '?' : m);
    }
    GlobalUnlock(data);
    if (!h) DisposeHandle(target);
    *sizeOut = len;
    return 1;
}

// Builds a picture header, a bitmap header and 24-bit pixels in one handle. At that depth no
// colour table is needed between the bitmap header and the pixels.
static int32_t clipImportBitmap(HBITMAP bm, HDC dc, Handle h, int32_t *sizeOut) {
    BITMAP info;
    if (!GetObjectA(bm, sizeof info, &info)) return 0;
    int32_t row, image, total;
    if (!clipBitmapSizes(info.bmWidth, info.bmHeight, &row, &image, &total)) return 0;
    *sizeOut = total;
    // Measuring stops here, with the total already reported.
    if (!h) return 1;
    SetHandleSize(h, total);
    if (MemError() != noErr) return 0;
    BITMAPINFOHEADER bi;
    std::memset(&bi, 0, sizeof bi);
    bi.biSize = sizeof bi;
    bi.biWidth = info.bmWidth;
    bi.biHeight = info.bmHeight;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = DWORD(image);
    // 2800 pixels a metre is about 71 to the inch, close to the 72 of QuickDraw.
    bi.biXPelsPerMeter = bi.biYPelsPerMeter = 2800;
    HLock(h);
    // GetDIBits may write into the header it is given, so it gets a copy and the stored one keeps
    // the values set above.
    BITMAPINFOHEADER query = bi;
    int got = GetDIBits(dc, bm, 0, UINT(info.bmHeight), *h + clipDibOffset, reinterpret_cast<BITMAPINFO *>(&query),
                        DIB_RGB_COLORS);
    std::memcpy(*h + clipPictHeaderSize, &bi, sizeof bi);
    clipWritePictHeader(reinterpret_cast<unsigned char *>(*h), total, info.bmWidth, info.bmHeight);
    HUnlock(h);
    if (!got) return 0;
    HSetCBit(h);
    return 1;
}

static int32_t clipImportDib(HANDLE data, Handle h, int32_t *sizeOut) {
    SIZE_T block = GlobalSize(data);
    // The block must hold at least the basic header, and adding the picture header must not
    // overflow 32 bits.
    if (block < sizeof(BITMAPINFOHEADER) || block > 0x7FFFFFFF - clipPictHeaderSize) return 0;
    int32_t total = int32_t(block) + clipPictHeaderSize;
    *sizeOut = total;
    if (!h) return 1;
    const char *src = static_cast<const char *>(GlobalLock(data));
    if (!src) return 0;
    SetHandleSize(h, total);
    if (MemError() != noErr) {
        GlobalUnlock(data);
        return 0;
    }
    BITMAPINFOHEADER bi;
    // The sizes for the picture header are taken from a copy, as the global block is unlocked
    // before they are used.
    std::memcpy(&bi, src, sizeof bi);
    std::memcpy(*h + clipPictHeaderSize, src, block);
    GlobalUnlock(data);
    clipWritePictHeader(reinterpret_cast<unsigned char *>(*h), total, bi.biWidth, bi.biHeight);
    HSetCBit(h);
    return 1;
}

static int32_t clipImportPrivate(HANDLE data, Handle h, int32_t *sizeOut) {
    SIZE_T block = GlobalSize(data);
    // The size is reported before the refusal below, but clipImport replaces it with clipNoType
    // because the result is 0.
    if (block > 0x7FFFFFFF) return 0;
    *sizeOut = int32_t(block);
    if (!h) return 0;  // measuring a private format is refused
    const char *src = static_cast<const char *>(GlobalLock(data));
    if (!src) return 0;
    SetHandleSize(h, int32_t(block));
    bool ok = MemError() == noErr;
    if (ok) std::memcpy(*h, src, block);
    GlobalUnlock(data);
    if (!ok) return 0;
    HSetCBit(h);
    return 1;
}

Boolean clipMacFormatCode(UINT format, OSType *code) {
    // One byte more than "Mac-XXXX" and its terminator need, so a name of 9 or more characters is
    // not cut down to a matching 8. Predefined formats have no registered name and end with 0.
    char name[10];
    int n = GetClipboardFormatNameA(format, name, sizeof name);
    if (n <= 0) return 0;
    name[n < 10 ? n : 9] = 0;
    return clipMacFormatCodeRule(name, code);
}

static int32_t clipImport(UINT format, HDC dc, Handle h, OSType type, int32_t *sizeOut) {
    // The handle still belongs to the clipboard, so the converters lock and unlock it but do not
    // free it.
    HANDLE data = GetClipboardData(format);
    int32_t ok = 0;
    OSType code = 0;
    if (data) {
        // Format and scrap type must both fit; a text format asked for as a picture falls through
        // the chain and fails.
        if ((format == CF_TEXT || format == CF_OEMTEXT || format == CF_DSPTEXT) && type == kText)
            ok = clipImportText(data, h, sizeOut);
        else if (format == CF_UNICODETEXT && type == kText) ok = clipImportUnicodeText(data, h, sizeOut);
        else if (format == CF_BITMAP && type == kPict) ok = clipImportBitmap(HBITMAP(data), dc, h, sizeOut);
        else if (format == CF_DIB && type == kPict) ok = clipImportDib(data, h, sizeOut);
        else if (clipMacFormatCode(format, &code) && code == type) ok = clipImportPrivate(data, h, sizeOut);
    }
    if (!ok && sizeOut) *sizeOut = clipNoType;
    return ok;
}

// ---- export ------------------------------------------------------------------------------------

static HGLOBAL clipCopyBlock(const void *data, int32_t size, int32_t extra) {
    // The extra bytes after the data are zero.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size) + SIZE_T(extra));
    if (!g) return nullptr;
    void *p = GlobalLock(g);
    if (!p) {
        GlobalFree(g);
        return nullptr;
    }
    if (size > 0) std::memcpy(p, data, size_t(size));
    GlobalUnlock(g);
    return g;
}

// The text as Unicode, for the programs that read it (most do, and Windows
// gives it to those that ask for another code page's text), then as the
// code page's text, which lacks some of the program's characters.
static int32_t clipExportUnicodeText(const char *data, int32_t size) {
    // Each byte of the text becomes one 16-bit unit, with one more for the terminator.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T(size) + 1) * 2);
    if (!g) return 0;
    uint16_t *p = static_cast<uint16_t *>(GlobalLock(g));
    if (!p) {
        GlobalFree(g);
        return 0;
    }
    // The cast to unsigned keeps characters above 127 from becoming negative codes.
    for (int32_t i = 0; i < size; i++) p[i] = uint16_t(ASI_MacRomanToUnicode(uint8_t(data[i])));
    p[size] = 0;
    GlobalUnlock(g);
    if (!SetClipboardData(CF_UNICODETEXT, g)) {
        GlobalFree(g);
        return 0;
    }
    return 1;
}

static int32_t clipExportText(const char *data, int32_t size) {
    // If the Unicode text cannot be put out, the code page text is not tried.
    if (!clipExportUnicodeText(data, size)) return 0;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size) + 1);
    if (!g) return 0;
    char *p = static_cast<char *>(GlobalLock(g));
    if (!p) {
        GlobalFree(g);
        return 0;
    }
    // The text is copied whole and then converted in place, chunk by chunk, which needs one output
    // byte for one input byte.
    std::memcpy(p, data, size_t(size));
    for (int32_t pos = 0; pos < size;) {
        int32_t n = size - pos < clipTextChunk ? size - pos : clipTextChunk;
        ASI_MacToAnsiBuf(p + pos, p + pos, n);
        pos += n;
    }
    p[size] = 0;
    GlobalUnlock(g);
    if (!SetClipboardData(CF_TEXT, g)) {
        GlobalFree(g);
        return 0;
    }
    return 1;
}

static int32_t clipExportPrivate(OSType type, const char *data, int32_t size) {
    char name[9];
    clipPrivateFormatName(type, name);
    UINT format = RegisterClipboardFormatA(name);
    if (!format) return 0;
    HGLOBAL g = clipCopyBlock(data, size, 0);
    if (!g) return 0;
    if (!SetClipboardData(format, g)) {
        GlobalFree(g);
        return 0;
    }
    return 1;
}

// The filter's parameter record: only these fields are set before a call.
static unsigned char gFilterParams[164];

// On success metaName names a file that the caller must read and delete. It must be an empty
// string on entry, since the failure path deletes whatever file it names.
int32_t clipPictToMetafileFile(int32_t size, const char *data, char *metaName, int32_t *width, int32_t *height) {
    HMODULE lib = hostLoadOptionalLibrary("WMFPICT.DLL", false);
    const char *fail = nullptr;
    typedef int32_t (*FilterProc)(const char *, const char *, void *);
    FilterProc filter = nullptr;
    char pictName[MAX_PATH] = "", dir[MAX_PATH];
    char *block = nullptr;
    // The first failure sets the message, and the later stages are skipped while one is set. The
    // 10 bytes asked for are the picture's size word and its frame of 8.
    if (!lib) fail = "Unable to LoadLibrary for WMFPICT.DLL";
    else if (!(filter = reinterpret_cast<FilterProc>(reinterpret_cast<void *>(GetProcAddress(lib, "HSIImportFilter")))))
        fail = "Unable to GetProcAddress for Import Filter";
    else if (size < 10) fail = "Unable to convert PICT to Metafile.";
    if (!fail) {
        int32_t v12 = 0, v16 = 2;
        int16_t v160 = 100, v162 = 0;
        std::memcpy(gFilterParams + 12, &v12, 4);
        std::memcpy(gFilterParams + 16, &v16, 4);
        std::memcpy(gFilterParams + 160, &v160, 2);
        std::memcpy(gFilterParams + 162, &v162, 2);
        Rect frame;
        // The frame is read here in the machine's own byte order, before the copy is swapped. A
        // picture 72 units wide gives 2000 and one of 36 gives 1000.
        std::memcpy(&frame, data + 2, sizeof frame);
        *width = int32_t(frame.right - frame.left) * 2000 / 72;
        *height = int32_t(frame.bottom - frame.top) * 2000 / 72;
        // A PICT file starts with 512 bytes ahead of the picture; calloc leaves them zero.
        block = static_cast<char *>(std::calloc(size_t(size) + 512, 1));
        if (!block) fail = "Unable to allocate memory for PICT data.";
    }
    if (!fail) {
        std::memcpy(block + 512, data, size_t(size));
        // The file needs the Macintosh byte order, so the size word and the frame are swapped in
        // the copy; the caller's data stays as it was.
        ASI_ByteSwapWORD(block + 512);
        Rect frame;
        std::memcpy(&frame, block + 514, sizeof frame);
        ASI_ByteSwapRect(&frame);
        std::memcpy(block + 514, &frame, sizeof frame);
        if (!GetTempPathA(sizeof dir, dir)) std::strcpy(dir, ".");
        FILE *f = nullptr;
        // With a unique number of 0 GetTempFileNameA creates the files, so both exist from here on
        // and have to be deleted on every way out.
        if (GetTempFileNameA(dir, "PCT", 0, pictName) && GetTempFileNameA(dir, "WMF", 0, metaName))
            f = std::fopen(pictName, "wb");
        if (!f || std::fwrite(block, 1, size_t(size) + 512, f) != size_t(size) + 512)
            fail = "Unable to create PICT disk file.";
        if (f) std::fclose(f);
    }
    std::free(block);
    if (!fail) {
        int32_t r = filter(pictName, metaName, gFilterParams);
        DeleteFileA(pictName);
        // The library may be released once the filter has returned; a result of 0 means success.
        FreeLibrary(lib);
        if (r == 0) return 1;
        DeleteFileA(metaName);
        hostErrorBox("Unable to convert PICT to Metafile.");
        return 0;
    }
    // An empty name means that its file was not made.
    if (pictName[0]) DeleteFileA(pictName);
    if (metaName[0]) DeleteFileA(metaName);
    hostErrorBox(fail);
    if (lib) FreeLibrary(lib);
    return 0;
}

// Reads the metafile's bits (placeable header dropped) into a new block;
// the file is deleted.
static char *clipReadMetafile(const char *name, int32_t *length) {
    FILE *f = std::fopen(name, "rb");
    char *bits = nullptr;
    if (!f) {
        hostErrorBox("Unable to open Metafile file.");
    } else {
        std::fseek(f, 0, SEEK_END);
        long len = std::ftell(f);
        // Zeroed, so that a file shorter than the placeable header still gives defined bytes to
        // examine.
        unsigned char head[clipPlaceableSize] = {};
        std::fseek(f, 0, SEEK_SET);
        size_t got = std::fread(head, 1, sizeof head, f);
        int32_t start = clipMetafileStart(head, int32_t(got));
        // A file with nothing after the header gives no block and counts as a failure.
        if (len > start && len < 0x7FFFFFFF) {
            *length = int32_t(len - start);
            bits = static_cast<char *>(std::malloc(size_t(*length)));
        }
        if (!bits) hostErrorBox("Unable to allocate memory for Metafile.");
        else {
            std::fseek(f, start, SEEK_SET);
            if (std::fread(bits, 1, size_t(*length), f) != size_t(*length)) {
                std::free(bits);
                bits = nullptr;
                hostErrorBox("Unable to open Metafile file.");
            }
        }
        std::fclose(f);
    }
    // Deleted whether or not the reading worked. The block returned is freed by the caller.
    DeleteFileA(name);
    return bits;
}

// The outside filter library when it is there; otherwise our own
// converter stands in for it, so pictures still reach the clipboard and
// the RTF without it.
static bool clipHaveFilterLibrary(void) {
    // Loaded just to see that it is there, and released again; clipPictToMetafileFile loads it for
    // itself.
    HMODULE lib = hostLoadOptionalLibrary("WMFPICT.DLL", false);
    if (lib) FreeLibrary(lib);
    return lib != nullptr;
}

// Returns a new handle that the caller owns, or null for an empty picture or a failed conversion.
Handle clipPictToMetafileBits(PicHandle pic, int16_t *mode, int32_t *width, int32_t *height) {
    if (!pic || !*pic) return nullptr;
    if (!clipHaveFilterLibrary()) return picwmfFromPicture(pic, mode, width, height);
    char name[MAX_PATH] = "";
    // Locked because the conversion works from the bare address of the picture data.
    HLock(Handle(pic));
    int32_t ok = clipPictToMetafileFile(int32_t(GetHandleSize(Handle(pic))), *Handle(pic), name, width, height);
    HUnlock(Handle(pic));
    if (!ok) return nullptr;
    int32_t length = 0;
    char *bits = clipReadMetafile(name, &length);
    if (!bits) return nullptr;
    Handle h = NewHandle(length);
    if (h) std::memcpy(*h, bits, size_t(length));
    else hostErrorBox("Unable to allocate memory for Metafile.");
    std::free(bits);
    *mode = MM_ANISOTROPIC;
    return h;
}

// Our converter's bits for scrap picture data, in a block of our own.
static char *clipOwnMetafile(int32_t size, const char *data, int32_t *length, int32_t *width, int32_t *height) {
    // Data shorter than the fixed part of a Picture cannot be read as one.
    if (size < int32_t(sizeof(Picture))) return nullptr;
    // The converter takes a handle while the scrap gives a bare address, so the data is copied
    // into a temporary one.
    Handle pic = NewHandle(size);
    if (!pic) return nullptr;
    std::memcpy(*pic, data, size_t(size));
    int16_t mode = 0;
    Handle bits = picwmfFromPicture(reinterpret_cast<PicHandle>(pic), &mode, width, height);
    DisposeHandle(pic);
    char *copy = nullptr;
    if (bits) {
        *length = GetHandleSize(bits);
        // Allocated with malloc, as in clipReadMetafile, so that clipPutPictAsMetafile can free
        // either result in the same way.
        copy = static_cast<char *>(std::malloc(size_t(*length)));
        if (copy) std::memcpy(copy, *bits, size_t(*length));
        DisposeHandle(bits);
    }
    return copy;
}

int32_t clipPutPictAsMetafile(int32_t size, const char *data) {
    char name[MAX_PATH] = "";
    int32_t width = 0, height = 0, length = 0;
    char *bits = nullptr;
    if (clipHaveFilterLibrary()) {
        // The called function has already shown its own message.
        if (!clipPictToMetafileFile(size, data, name, &width, &height)) return 0;
        bits = clipReadMetafile(name, &length);
    } else {
        bits = clipOwnMetafile(size, data, &length, &width, &height);
        if (!bits) hostErrorBox("Unable to convert PICT to Metafile.");
    }
    if (!bits) return 0;
    HMETAFILE mf = SetMetaFileBitsEx(UINT(length), reinterpret_cast<const BYTE *>(bits));
    // SetMetaFileBitsEx makes the metafile from a copy, so the bits can go even before its result
    // is tested.
    std::free(bits);
    if (!mf) {
        hostErrorBox("Unable to SetMetaFileBitsEx");
        return 0;
    }
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
    METAFILEPICT *mp = g ? static_cast<METAFILEPICT *>(GlobalLock(g)) : nullptr;
    if (!mp) {
        hostErrorBox(g ? "Unable to GlobalLock pointer for MetafilePict structure"
                       : "Unable to GlobalAlloc for MetafilePict structure");
        if (g) GlobalFree(g);
        DeleteMetaFile(mf);
        return 0;
    }
    mp->mm = MM_ANISOTROPIC;
    mp->xExt = width;
    mp->yExt = height;
    mp->hMF = mf;
    GlobalUnlock(g);
    // On success the clipboard owns both the block and the metafile it refers to; on failure both
    // are released here.
    if (!SetClipboardData(CF_METAFILEPICT, g)) {
        char text[64];
        std::snprintf(text, sizeof text, "Error calling SetClipboardData metafile: %lu", GetLastError());
        hostErrorBox(text);
        DeleteMetaFile(mf);
        GlobalFree(g);
        return 0;
    }
    return 1;
}

static int32_t clipExport(const int32_t *size, OSType type, const char *data) {
    // A size of 0 is allowed without data, a negative size is not.
    if (!size || *size < 0 || (*size > 0 && !data)) return 0;
    if (type == kText) return clipExportText(data, *size);
    // A picture whose metafile fails is not put out as private data either.
    if (type == kPict && !clipPutPictAsMetafile(*size, data)) return 0;
    return clipExportPrivate(type, data, *size);
}

// ---- sizes and the background ------------------------------------------------------------------

static int32_t clipReportSize(UINT format) {
    HANDLE data = GetClipboardData(format);
    // A format with no data counts as answered and leaves the kit's globals as they are.
    if (!data) return 1;
    int32_t size = 0;
    OSType code;
    if (format == CF_BITMAP) {
        BITMAP info;
        int32_t row, image;
        // Gives the size the picture will have after import, not that of the bitmap itself.
        if (!GetObjectA(data, sizeof info, &info) || !clipBitmapSizes(info.bmWidth, info.bmHeight, &row, &image, &size))
            return 0;
    } else if (format == CF_DIB) {
        const BITMAPINFOHEADER *bi = static_cast<const BITMAPINFOHEADER *>(GlobalLock(data));
        if (!bi) return 0;
        size = int32_t(bi->biSizeImage + bi->biSize + clipPictHeaderSize);
        GlobalUnlock(data);
    } else if (format == CF_TEXT || format == CF_METAFILEPICT || format == CF_OEMTEXT || format == CF_DSPTEXT ||
               clipMacFormatCode(format, &code)) {
        // This is the size of the whole block, which for text can exceed the length that the
        // import finds.
        size = int32_t(GlobalSize(data));
    } else {
        return 0;
    }
    // Tells the kit that scrap is present: the size is stored, the count goes up by one and the
    // state becomes 1. The value 1 stored as the handle is a mark, not an address to follow.
    HostToolboxGlobals *g = hostKitGlobals();
    if (!g) return 1;
    *static_cast<int32_t *>(g->address[kitGlobalScrapSize]) = size;
    *static_cast<Handle *>(g->address[kitGlobalScrapHandle]) = reinterpret_cast<Handle>(1);
    *static_cast<int16_t *>(g->address[kitGlobalScrapCount]) += 1;
    *static_cast<int16_t *>(g->address[kitGlobalScrapState]) = 1;
    return 1;
}

// The value is kept both in the program's loop and in the kit's global, and the two have to agree.
static void hostSetBackgroundSleep(int32_t ticks) {
    appSetLoopOption(1, ticks);
    if (HostToolboxGlobals *g = hostKitGlobals()) *static_cast<int32_t *>(g->address[kitGlobalBackgroundSleep]) = ticks;
}

int32_t hostEnterBackground(void) {
    hostSetBackgroundSleep(120);
    ASI_SystemValue(1, 6, 0);
    // Set last on the way out, and cleared last by hostEnterForeground on the way back.
    hostSetSysFlags(hostFlagBackground);
    return 0;
}

int32_t hostEnterForeground(void) {
    hostSetBackgroundSleep(0);
    ASI_SystemValue(1, 6, 64);
    WindowPtr front = FrontWindow();
    // When the front window is of kind 2, the kit is given a deactivate and activate pair for it
    // and the next visible window.
    if (front && GetWindowKind(front) == 2) ASI_ForceDeactActPair(winNextVisible(front), front);
    hostClearSysFlags(hostFlagBackground);
    return 0;
}

// The meaning of the arguments depends on the message: importing takes the format, DC and handle
// in a, b and c and the size slot in e, while exporting takes the data in d and the address of its
// size in e. An unknown message returns 0.
int32_t clipScrapCallback(int16_t message, intptr_t a, intptr_t b, intptr_t c, OSType type, intptr_t d, intptr_t e) {
    switch (message) {
        case 0:
            return clipImport(UINT(a), reinterpret_cast<HDC>(b), reinterpret_cast<Handle>(c), type,
                              reinterpret_cast<int32_t *>(e));
        case 1: return clipExport(reinterpret_cast<const int32_t *>(e), type, reinterpret_cast<const char *>(d));
        case 2: return clipReportSize(UINT(a));
        case 3: return hostEnterBackground();
        case 4: return hostEnterForeground();
        default: return 0;
    }
}
