// The desk scrap mirrored on the Windows clipboard. The conversions are
// the program's: each scrap item goes out through the host's scrap callback
// (message 1, export), and each clipboard format the kit knows comes in
// through it (message 0, import): Unicode text as 'TEXT' (CF_TEXT only when
// there is none: it may lack letters the program has), a DIB or bitmap as
// 'PICT', and the private formats "Mac-XXXX" as the type XXXX.
//
// The clipboard is read only when its sequence number moved since the kit
// last wrote or read it, so the program's own copies never come back in.
#include "session.h"

#include <cstring>
#include <vector>

#include "kit/memory.h"
#include "kit/scrap.h"

namespace {
struct ScrapMirror {
    bool busy = false;
    DWORD sequence = 0;
};
ScrapMirror &mirror() {
    static ScrapMirror m;
    return m;
}
struct Busy {
    Busy() { mirror().busy = true; }
    ~Busy() { mirror().busy = false; }
};
}  // namespace

static KitScrapProc win32Callback(void) { return win32Session.open ? win32Session.rec.scrapCallback : nullptr; }

static uint32_t win32BE32(const unsigned char *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void win32PublishScrap(void) {
    HostToolboxGlobals *g = win32Session.globals;
    if (!g) return;
    PScrapStuff s = InfoScrap();
    *static_cast<int32_t *>(g->address[kitGlobalScrapSize]) = s->scrapSize;
    *static_cast<Handle *>(g->address[kitGlobalScrapHandle]) = s->scrapHandle;
    *static_cast<int16_t *>(g->address[kitGlobalScrapCount]) = s->scrapCount;
    *static_cast<int16_t *>(g->address[kitGlobalScrapState]) = s->scrapState;
}

// Every item of the scrap goes out, after the clipboard is emptied.
void win32ScrapChanged(void) {
    if (mirror().busy) return;
    Busy busy;
    win32PublishScrap();
    KitScrapProc cb = win32Callback();
    if (!cb || !OpenClipboard(win32Session.rec.frame)) return;
    EmptyClipboard();
    PScrapStuff s = InfoScrap();
    Handle h = s->scrapHandle;
    int32_t size = h && *h ? int32_t(GetHandleSize(h)) : 0, pos = 0;
    if (h) HLock(h);
    while (h && *h && pos + 8 <= size) {
        const unsigned char *item = reinterpret_cast<const unsigned char *>(*h) + pos;
        uint32_t type = win32BE32(item), len = win32BE32(item + 4);
        if (len > uint32_t(size - pos - 8)) break;  // a damaged scrap ends here
        int32_t n = int32_t(len);
        cb(1, 0, 0, 0, type, reinterpret_cast<intptr_t>(item + 8), reinterpret_cast<intptr_t>(&n));
        pos += 8 + int32_t(len + (len & 1));
    }
    if (h) HUnlock(h);
    CloseClipboard();
    mirror().sequence = GetClipboardSequenceNumber();
}

// The scrap type a clipboard format comes in as, 0 for none.
static OSType win32TypeOfFormat(UINT format) {
    if (format == CF_UNICODETEXT) return kitFourCC("TEXT");
    if (format == CF_TEXT) return IsClipboardFormatAvailable(CF_UNICODETEXT) ? 0 : kitFourCC("TEXT");
    if (format == CF_DIB || format == CF_BITMAP) return kitFourCC("PICT");
    char name[16];
    int n = GetClipboardFormatNameA(format, name, sizeof name);
    if (n != 8 || std::strncmp(name, "Mac-", 4) != 0) return 0;
    const unsigned char *c = reinterpret_cast<const unsigned char *>(name + 4);
    return win32BE32(c);
}

struct Win32Incoming {
    OSType type;
    Handle data;
};

static void win32ImportFormats(KitScrapProc cb, std::vector<Win32Incoming> *in) {
    HDC dc = ASI_SwaphDC(nullptr, 0);
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        OSType type = win32TypeOfFormat(f);
        bool seen = false;
        for (const Win32Incoming &i : *in) seen = seen || i.type == type;
        if (!type || seen) continue;
        Handle h = NewHandle(0);
        if (!h) break;
        int32_t size = 0;
        int32_t ok = cb(0, intptr_t(f), reinterpret_cast<intptr_t>(dc), reinterpret_cast<intptr_t>(h), type, 0,
                        reinterpret_cast<intptr_t>(&size));
        if (ok && size >= 0 && GetHandleSize(h) >= size) in->push_back({type, h});
        else DisposeHandle(h);
    }
}

// Before the scrap is read: what another program put on the clipboard
// becomes the scrap.
void win32ScrapRefresh(void) {
    if (mirror().busy) return;
    KitScrapProc cb = win32Callback();
    DWORD seq = GetClipboardSequenceNumber();
    if (!cb || seq == mirror().sequence) return;
    Busy busy;
    mirror().sequence = seq;
    if (GetClipboardOwner() == win32Session.rec.frame || !OpenClipboard(win32Session.rec.frame)) return;
    std::vector<Win32Incoming> in;
    win32ImportFormats(cb, &in);
    CloseClipboard();
    if (in.empty()) return;
    ZeroScrap();
    for (const Win32Incoming &i : in) {
        HLock(i.data);
        PutScrap(int32_t(GetHandleSize(i.data)), i.type, *i.data);
        DisposeHandle(i.data);
    }
    win32PublishScrap();
}

void win32ScrapNotify(int16_t message) {
    if (KitScrapProc cb = win32Callback()) cb(message, 0, 0, 0, 0, 0, 0);
}
