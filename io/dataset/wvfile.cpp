// Opening a data-set file: its extension, the header page and the host
// family that wrote it (byte order, number form, page geometry), and the
// page cache of one buffer the rest of the reader reads through.
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "io/dataset/wvstate.h"
#include "kit/file.h"
#include "kit/sane.h"

// Pages larger than this are taken for damage, not for a data set.
static const int32_t wvMaxPageSize = 1 << 24;

int16_t wvGet16(const WvFileState *s, const uint8_t *p) {
    return (int16_t)((s->flags & wvFlagBigEndian) ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
}

int32_t wvGet32(const WvFileState *s, const uint8_t *p) {
    uint32_t v = (s->flags & wvFlagBigEndian)
                     ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]
                     : p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    return (int32_t)v;
}

double wvGetDouble(const WvFileState *s, const uint8_t *p) { return wvNumericValue(s, p, 8); }

static int32_t sysCode(OSErr e) { return wvSystemBase - e; }

static void *wvNewClear(int32_t size, const unsigned char *name) { return MEMNewClear(size > 0 ? size : 1, name); }

static int32_t pageBufferNew(WvFileState *s) {
    MEMFree(&s->page);
    s->page = (uint8_t *)wvNewClear(s->pageSize, PSTR("wvPageBuffer"));
    s->bufferPage = -1;
    s->currentPage = -1;
    return s->page ? 0 : wvErrMemory;
}

// One page-size block at the offset; a short block is accepted only in the
// short layout, whose last page may end with the file.
static int32_t readBlock(WvFileState *s, int64_t offset) {
    if (offset > INT32_MAX - (int64_t)s->pageSize) return wvErrPosition;
    if (s->filePos != offset) {
        OSErr e = SetFPos(s->ref, fsFromStart, (int32_t)offset);
        if (e == eofErr) return wvEndOfFile;
        if (e) return sysCode(e);
    }
    int32_t n = s->pageSize;
    OSErr e = FSRead(s->ref, &n, s->page);
    s->filePos = (int32_t)offset + s->pageSize;
    if (n < s->pageSize) {
        s->filePos = -1;
        memset(s->page + n, 0, (size_t)(s->pageSize - n));
        if (n <= 0) return wvEndOfFile;
        if (!(s->flags & wvFlagShort)) return wvErrShortPage;
        return 0;
    }
    return e && e != eofErr ? sysCode(e) : 0;
}

int32_t wvPageGet(WvFileState *s, int32_t page, const uint8_t **bytes) {
    if (page < 0) return wvErrRecordId;
    if (s->currentPage == page && s->bufferPage == page) {
        *bytes = s->page;
        return 0;
    }
    if (!s->page) return wvErrNoBuffer;
    s->bufferPage = s->currentPage = -1;
    int64_t offset = page == 0 ? 0 : (int64_t)s->pageSize * (page - 1) + s->headerSize;
    int32_t r = readBlock(s, offset);
    if (!r && (s->flags & wvFlagEncoded)) r = wvErrEncrypted;
    if (r) return r;
    s->bufferPage = s->currentPage = page;
    *bytes = s->page;
    return 0;
}

int32_t wvSpanRead(WvFileState *s, WvPagePointer p, const uint8_t **out, int32_t count) {
    if (p.slot < 0 || p.slot >= s->pageSize || count < 0) return wvErrRecordId;
    const uint8_t *bytes;
    int32_t r = wvPageGet(s, p.page, &bytes);
    if (r) return r;
    if ((int64_t)p.slot + count <= s->pageSize) {
        *out = bytes + p.slot;
        return 0;
    }
    if (count > s->scratchSize) return wvErrRecordId;
    int32_t got = 0;
    while (got < count) {
        int32_t take = s->pageSize - p.slot;
        if (take > count - got) take = count - got;
        memcpy(s->scratch + got, bytes + p.slot, (size_t)take);
        got += take;
        if (got == count) break;
        p.page++;
        p.slot = 0;
        if ((r = wvPageGet(s, p.page, &bytes)) != 0) return r;
    }
    *out = s->scratch;
    return 0;
}

void wvSetConversions(WvFileState *s, int32_t byteOrder, int32_t numberKind) {
    s->flags &= ~wvFlagBigEndian;
    if (byteOrder != 1) s->flags |= wvFlagBigEndian;
    if (numberKind == wvFlagVax) {
        s->flags |= wvFlagVax;
    } else {
        s->flags &= ~(wvFlagIeee | wvFlagVax);
        s->flags |= wvFlagIeee;
    }
}

enum WvFamily { wvUnix, wvWindows, wvDos, wvMac, wvVmsAxp, wvVmsVax, wvNone };

static bool at(const uint8_t *h, int32_t offset, const char *text) { return memcmp(h + offset, text, 8) == 0; }

static WvFamily familyOf(const uint8_t *h) {
    static const char *unix[] = {"HPUX    ", "386 ABI ", "AIX     ", "DEC OSF1", "DG UX   ",
                                 "HP-UX   ", "MIPS ABI", "Solaris ", "SunOS   "};
    static const char *windows[] = {"OS2     ", "WIN     ", "WIN_32S ", "WIN_40  ", "WIN_95  ", "WIN_NT  ", "WIN_NTSV"};
    for (const char *u : unix)
        if (at(h, 32, u)) return wvUnix;
    for (const char *w : windows)
        if (at(h, 16, w)) return wvWindows;
    if (at(h, 16, "IBMPC   ") && at(h, 24, "DOS     ")) return wvDos;
    if (at(h, 32, "MAC_M68 ") || at(h, 32, "MAC_MPP ")) return wvMac;
    if (at(h, 40, "VMS_AXP ")) return wvVmsAxp;
    if (at(h, 40, "VMS     ")) return wvVmsVax;
    return wvNone;
}

// Which digest slots hold a stored word. The digests themselves guard
// reading and keying the page scrambler; this reader refuses such files
// (below), so only their presence matters here.
static void digestsOf(WvFileState *s, const uint8_t *h, WvFamily f) {
    int32_t base = f == wvWindows ? 128 : 132;
    if (f == wvWindows && memcmp(h + 8, "6.07.03 ", 8) < 0) return;
    for (int32_t i = 0; i < 3; i++) {
        memcpy(s->digest[i], h + base + 4 * i, 4);
        s->digestPresent[i] = wvGet32(s, h + base + 4 * i) != 0 ? 0xFF : 0;
    }
}

int32_t wvHostHeaderParse(WvFileState *s, const uint8_t *h) {
    WvFamily f = familyOf(h);
    if (f == wvNone) return wvErrNotDataSet;
    bool unixLike = f == wvUnix || f == wvMac;
    if (unixLike && (h[106] & 0x2)) return wvErrPartitioned;
    wvSetConversions(s, unixLike ? (h[110] == 1 ? 1 : 2) : 1, f == wvVmsVax ? wvFlagVax : wvFlagIeee);
    bool encoded = unixLike ? (h[106] & 0x1) != 0 : f == wvWindows && at(h, 140, "YZBENC01");
    if (encoded) s->flags |= wvFlagEncoded;
    int32_t nameAt = 16, typeAt = 24, pageAt = 112, headAt = 128;
    switch (f) {
        case wvWindows: nameAt = 64, typeAt = -1, pageAt = 92, headAt = 256; break;
        case wvDos: nameAt = 48, typeAt = 56, pageAt = -1, headAt = -1; break;
        case wvVmsAxp:
        case wvVmsVax: nameAt = 8, typeAt = 16, pageAt = 120, headAt = 512; break;
        default: break;
    }
    memcpy(s->memberName, h + nameAt, 8);
    memcpy(s->memberType, typeAt < 0 ? "DATA    " : (const char *)h + typeAt, 8);
    s->pageSize = pageAt < 0 ? 4096 : wvGet32(s, h + pageAt);
    s->headerSize = headAt < 0 ? 0 : wvGet32(s, h + headAt);
    s->dataBase = headAt < 0 ? wvGet16(s, h + 64) : s->headerSize;
    if (s->pageSize < 64 || s->pageSize > wvMaxPageSize || s->headerSize < 0 || s->headerSize > wvMaxPageSize ||
        s->dataBase < 0)
        return wvErrNotDataSet;
    switch (f) {
        case wvUnix:
            s->created = (double)wvGet32(s, h + 120) + 315619200.0;
            s->modified = (double)wvGet32(s, h + 124) + 315619200.0;
            break;
        case wvMac:
            s->created = wvGet32(s, h + 120);
            s->modified = wvGet32(s, h + 124);
            break;
        case wvWindows:
            s->created = wvGetDouble(s, h + 72);
            s->modified = wvGetDouble(s, h + 120);
            break;
        case wvDos:
            s->created = wvGet32(s, h + 78);
            s->modified = wvGet32(s, h + 82);
            break;
        default:
            s->created = wvGetDouble(s, h + 104);
            s->modified = wvGetDouble(s, h + 112);
            break;
    }
    if (unixLike || f == wvWindows) digestsOf(s, h, f);
    // Protected and scrambled members would need the format's own digest
    // and keystream, which this reader does not carry: refused as such.
    if (s->digestPresent[0] || (s->flags & wvFlagEncoded)) return wvErrEncrypted;
    if (f != wvVmsAxp && f != wvVmsVax && memcmp(h, "ZEF", 3) != 0) return wvErrNotDataSet;
    return 0;
}

static int32_t extensionFlags(const char *path) {
    static const char *paged[] = {".zzd01", ".ZZD01", ".zd2", ".ZD2", ".ZEFEB$DATA", ".zefeb$data"};
    for (const char *e : paged)
        if (strstr(path, e)) return wvFlagExtension;
    if (strstr(path, ".zzd") || strstr(path, ".ZZD")) return wvFlagExtension | wvFlagShort;
    return 0;
}

// "vref:dirID:name" to the open data fork.
static int32_t openPath(WvFileState *s, const char *path) {
    const char *c1 = strchr(path, ':');
    const char *c2 = c1 ? strchr(c1 + 1, ':') : nullptr;
    if (!c1 || !c2 || c1 - path > 12 || c2 - c1 - 1 > 12 || strlen(c2 + 1) > 255) return sysCode(bdNamErr);
    Str255 num;
    int32_t vref = 0, dir = 0;
    num[0] = (unsigned char)(c1 - path);
    memcpy(num + 1, path, num[0]);
    StringToNum(num, &vref);
    num[0] = (unsigned char)(c2 - c1 - 1);
    memcpy(num + 1, c1 + 1, num[0]);
    StringToNum(num, &dir);
    Str255 name;
    name[0] = (unsigned char)strlen(c2 + 1);
    memcpy(name + 1, c2 + 1, name[0]);
    FSSpec spec;
    OSErr e = FSMakeFSSpec((int16_t)vref, dir, name, &spec);
    if (e) return sysCode(e);
    int16_t ref = -1;
    e = FSpOpenDF(&spec, fsRdPerm, &ref);
    if (e) return sysCode(e);
    s->ref = ref;
    return 0;
}

int32_t wvFileOpen(const char *path, WvFileState **state, WvPasswordProc password) {
    int32_t flags = path ? extensionFlags(path) : 0;
    if (!flags) return wvErrExtension;
    WvFileState *s = (WvFileState *)wvNewClear(sizeof(WvFileState), PSTR("wvFileState"));
    if (!s) return wvErrMemory;
    s->password = password;
    s->path = path;
    s->ref = -1;
    s->flags = flags | wvFlagOpened;
    s->mixedRecords = s->mixedBitmap = -1;
    *state = s;
    int32_t r = openPath(s, path);
    if (r) return r;
    s->pageSize = 1024;
    s->filePos = 0;
    if ((r = pageBufferNew(s)) != 0) return r;
    const uint8_t *header;
    if ((r = wvPageGet(s, 0, &header)) != 0) return r == wvEndOfFile || r == wvErrShortPage ? wvErrNotDataSet : r;
    uint8_t copy[1024];
    memcpy(copy, header, sizeof copy);
    if ((r = wvHostHeaderParse(s, copy)) != 0) return r;
    if ((r = pageBufferNew(s)) != 0) return r;
    return (s->flags & wvFlagShort) ? wvMemberParseFixed(s) : wvMemberParsePaged(s);
}

int32_t wvFileClose(WvFileState *s) {
    if (!s) return 0;
    int32_t r = 0;
    if (s->ref != -1) {
        OSErr e = FSClose(s->ref);
        if (e) r = sysCode(e);
    }
    MEMFree(&s->vars);
    MEMFree(&s->scratch);
    MEMFree(&s->page);
    MEMFree(&s->numericFormats);
    MEMFree(&s->characterFormats);
    MEMFree(&s);
    return r;
}
