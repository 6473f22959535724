// Opening and closing the kit's Windows session: the records the host hands
// over at start-up, the kit's flag words, code resources, and the map from
// Windows windows to Toolbox windows.
#include "session.h"

#include <cstring>
#include <map>
#include <vector>

Win32Session win32Session;

namespace {
struct CodeResource {
    ResType type;
    int16_t id;
    ProcPtr proc;
};
std::vector<CodeResource> &codeResources() {
    static std::vector<CodeResource> list;
    return list;
}
std::map<HWND, WindowPtr> &windowMap() {
    static std::map<HWND, WindowPtr> map;
    return map;
}
}  // namespace

void ASI_SetFlags(uint16_t mask1, uint16_t value1, uint16_t mask2, uint16_t value2) {
    win32Session.flags[0] = uint16_t((win32Session.flags[0] & ~mask1) | (value1 & mask1));
    win32Session.flags[1] = uint16_t((win32Session.flags[1] & ~mask2) | (value2 & mask2));
}

uint16_t ASI_GetFlags(int16_t word) { return win32Session.flags[word == 0 ? 0 : 1]; }

void ASI_SystemValue(int16_t, int16_t, int32_t) {}
void ASI_AllowPictStatePush(int16_t) {}

void ASI_Set_MacWin(const HostKitFileType *types, const HostKitMenuItem *items) {
    win32Session.fileTypes = types;
    win32Session.menuItems = items;
}

int16_t ASI_InitSession(const HostKitSession *session) {
    if (!session || session->size != sizeof(HostKitSession)) return 1;
    win32Session.rec = *session;
    win32Session.open = true;
    return 0;
}

void ASI_ExitSession(void) {
    win32Session.open = false;
    win32Session.globals = nullptr;
    windowMap().clear();
}

const HostKitSession *ASI_Session(void) { return win32Session.open ? &win32Session.rec : nullptr; }
HWND ASI_MdiClient(void) { return win32Session.open ? win32Session.rec.mdiClient : nullptr; }

int16_t ASI_InitGlobals(HostToolboxGlobals *globals) {
    if (!globals || globals->size != sizeof(HostToolboxGlobals) || globals->version != kitGlobalsVersion)
        return kitGlobalsBadRecord;
    win32Session.globals = globals;
    return kitGlobalsOk;
}

void ASI_MakeAppPathName(const char *name, char *out, int32_t outSize) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) n = 0;
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') n--;
    path[n] = 0;
    if (outSize <= 0) return;
    size_t need = std::strlen(path) + std::strlen(name);
    if (need >= size_t(outSize)) {
        out[0] = 0;
        return;
    }
    std::strcpy(out, path);
    std::strcat(out, name);
}

void ASI_CodeResource(int16_t on, ResType type, int16_t id, ProcPtr proc) {
    auto &list = codeResources();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->type == type && it->id == id) {
            list.erase(it);
            break;
        }
    }
    if (on) list.push_back({type, id, proc});
}

ProcPtr ASI_FindCodeResource(ResType type, int16_t id) {
    for (const CodeResource &c : codeResources()) {
        if (c.type == type && c.id == id) return c.proc;
    }
    return nullptr;
}

void win32MapWindow(HWND w, WindowPtr window) { windowMap()[w] = window; }
void win32UnmapWindow(HWND w) { windowMap().erase(w); }

WindowPtr ASI_GetwPtr(HWND w) {
    auto it = windowMap().find(w);
    return it == windowMap().end() ? nullptr : it->second;
}

HWND ASI_GethWnd(WindowPtr window) {
    if (!window) return nullptr;
    for (const auto &kv : windowMap()) {
        if (kv.second == window) return kv.first;
    }
    return nullptr;
}

HDC ASI_SwaphDC(HDC dc, int16_t) {
    static HDC screen = nullptr;
    if (dc) return dc;
    if (!screen) screen = GetDC(nullptr);
    return screen;
}

void ASI_SetScrollBarWH(int16_t width) { win32Session.scrollBarWidth = width; }

void ASI_ByteSwapWORD(void *p) {
    unsigned char *b = static_cast<unsigned char *>(p);
    unsigned char t = b[0];
    b[0] = b[1];
    b[1] = t;
}

void ASI_ByteSwapLONG(void *p) {
    unsigned char *b = static_cast<unsigned char *>(p);
    unsigned char t0 = b[0], t1 = b[1];
    b[0] = b[3];
    b[1] = b[2];
    b[2] = t1;
    b[3] = t0;
}

void ASI_ByteSwapRect(Rect *r) {
    ASI_ByteSwapWORD(&r->top);
    ASI_ByteSwapWORD(&r->left);
    ASI_ByteSwapWORD(&r->bottom);
    ASI_ByteSwapWORD(&r->right);
}
