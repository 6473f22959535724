// Opening and closing the kit's Windows session: the records the host hands
// over at start-up, the kit's flag words, code resources, and the map from
// Windows windows to Toolbox windows.
#include "session.h"

#include "kit/asi.h"
#include "kit/qdbuffer.h"
#include "kit/scrap.h"
#include "kit/window.h"

#include <cstring>
#include <map>
#include <vector>

// Holds the one session record that the backend's modules read, and hooks the kit's managers to
// their Windows handlers. ASI_InitSession must succeed first: it copies the host's record and
// installs the hooks. ASI_InitGlobals then accepts the record through which scrap state is
// published. While windows come and go, two maps translate between HWND and WindowPtr for the
// other modules. ASI_ExitSession takes the hooks out and empties the maps, but leaves the flag
// words and registered code resources as they are.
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
// The inverse of windowMap: win32MapWindow and win32UnmapWindow change both together, so a lookup
// from either side agrees.
std::map<WindowPtr, HWND> &hwndMap() {
    static std::map<WindowPtr, HWND> map;
    return map;
}
}  // namespace

// Only bits set in a mask change, and a zero mask leaves its word alone. With word 5, mask 1 and
// value 0, the result is (5 & ~1) | 0 = 4.
void ASI_SetFlags(uint16_t mask1, uint16_t value1, uint16_t mask2, uint16_t value2) {
    win32Session.flags[0] = uint16_t((win32Session.flags[0] & ~mask1) | (value1 & mask1));
    win32Session.flags[1] = uint16_t((win32Session.flags[1] & ~mask2) | (value2 & mask2));
}

uint16_t ASI_GetFlags(int16_t word) { return win32Session.flags[word == 0 ? 0 : 1]; }

void ASI_SystemValue(int16_t, int16_t, int32_t) {}
void ASI_AllowPictStatePush(int16_t) {}

// Only the pointers are kept, so the host's tables must stay valid as long as the backend may read
// them.
void ASI_Set_MacWin(const HostKitFileType *types, const HostKitMenuItem *items) {
    win32Session.fileTypes = types;
    win32Session.menuItems = items;
}

// The host's byte-order callback in the Resource Manager's form.
static int16_t win32SwapResource(int32_t size, int16_t position, int16_t id, Ptr data) {
    KitSwapResourceProc swap = win32Session.rec.swapResource;
    return swap ? int16_t(swap(size, position, id, data)) : 0;
}

// Opening the session joins the managers to Windows: the screen is the
// desktop, buffers show through their windows, the cursor follows the
// program, the scrap mirrors the clipboard, and resources of the program's
// own types go through the host's byte-order callback.
int16_t ASI_InitSession(const HostKitSession *session) {
    // A record of another size or version is refused before anything is touched, so a failed call
    // leaves the current state and hooks as they were.
    if (!session || session->size != sizeof(HostKitSession) || session->version != kitSessionVersion) return 1;
    win32Session.rec = *session;
    win32Session.open = true;
    QDSetScreenSize(int16_t(GetSystemMetrics(SM_CXSCREEN)), int16_t(GetSystemMetrics(SM_CYSCREEN)));
    QDSetChangedProc(win32BufferChanged);
    QDSetFlushProc(win32FlushChanges);
    QDSetCursorProc(win32CursorChanged);
    kitSetScrapHooks(win32ScrapChanged, win32ScrapRefresh);
    win32InstallPrintDialogs(true);
    if (session->swapResource && session->resourceTypes) ASI_SetResSwap(win32SwapResource, session->resourceTypes);
    if (session->kitResourceFile) ASI_SetResFileNames(session->kitResourceFile, nullptr);
    return 0;
}

// The hooks go before the maps are cleared, so the managers no longer call into the backend once
// its windows are forgotten.
void ASI_ExitSession(void) {
    QDSetChangedProc(nullptr);
    QDSetFlushProc(nullptr);
    QDSetCursorProc(nullptr);
    kitSetScrapHooks(nullptr, nullptr);
    win32InstallPrintDialogs(false);
    ASI_SetResSwap(nullptr, nullptr);
    win32Session.open = false;
    win32Session.globals = nullptr;
    windowMap().clear();
    hwndMap().clear();
}

const HostKitSession *ASI_Session(void) { return win32Session.open ? &win32Session.rec : nullptr; }
HWND ASI_MdiClient(void) { return win32Session.open ? win32Session.rec.mdiClient : nullptr; }

int16_t ASI_InitGlobals(HostToolboxGlobals *globals) {
    if (!globals || globals->size != sizeof(HostToolboxGlobals) || globals->version != kitGlobalsVersion)
        return kitGlobalsBadRecord;
    // Every address is checked here because win32PublishScrap writes through them without a test
    // of its own.
    for (void *a : globals->address) {
        if (!a) return kitGlobalsBadRecord;
    }
    win32Session.globals = globals;
    *static_cast<RgnHandle *>(globals->address[kitGlobalGrayRgn]) = GetGrayRgn();
    *static_cast<int32_t *>(globals->address[kitGlobalBackgroundSleep]) = 0;
    // Comes after the globals pointer is stored: without it, publishing returns at once.
    win32PublishScrap();
    return kitGlobalsOk;
}

void ASI_MakeAppPathName(const char *name, char *out, int32_t outSize) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result that fills the buffer means the path was cut short; it counts as no path, and the
    // bare name is used.
    if (n == 0 || n >= sizeof path) n = 0;
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') n--;
    path[n] = 0;
    if (outSize <= 0) return;
    size_t need = std::strlen(path) + std::strlen(name);
    // Equality fails too, since the terminator needs a byte: 7 characters of path and 8 of name
    // need an outSize of 16. Too small a buffer gets an empty string, not a partial path.
    if (need >= size_t(outSize)) {
        out[0] = 0;
        return;
    }
    std::strcpy(out, path);
    std::strcat(out, name);
}

// An entry with the same type and id is removed first, so registering again replaces the procedure
// and a zero `on` just unregisters it.
void ASI_CodeResource(int16_t on, ResType type, int16_t id, ProcPtr proc) {
    auto &list = codeResources();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->type == type && it->id == id) {
            list.erase(it);
            break;
        }
    }
    if (on) list.push_back({type, id, proc});
    // The managers call definition procedures by id; the registry above
    // answers ASI_FindCodeResource for the other types.
    kitRegisterCodeResource(on, type, id, proc);
}

ProcPtr ASI_FindCodeResource(ResType type, int16_t id) {
    for (const CodeResource &c : codeResources()) {
        if (c.type == type && c.id == id) return c.proc;
    }
    return nullptr;
}

void win32MapWindow(HWND w, WindowPtr window) {
    windowMap()[w] = window;
    hwndMap()[window] = w;
}

void win32UnmapWindow(HWND w) {
    auto it = windowMap().find(w);
    if (it == windowMap().end()) return;
    // The inverse entry goes first, because its key is read through the iterator that the next
    // erase invalidates.
    hwndMap().erase(it->second);
    windowMap().erase(it);
}

WindowPtr ASI_GetwPtr(HWND w) {
    auto it = windowMap().find(w);
    return it == windowMap().end() ? nullptr : it->second;
}

HWND ASI_GethWnd(WindowPtr window) {
    auto it = hwndMap().find(window);
    return it == hwndMap().end() ? nullptr : it->second;
}

// A null dc stands for the screen's, fetched once and shared by later calls, so callers must not
// release it.
HDC ASI_SwaphDC(HDC dc, int16_t) {
    static HDC screen = nullptr;
    if (dc) return dc;
    if (!screen) screen = GetDC(nullptr);
    return screen;
}

void ASI_SetScrollBarWH(int16_t width) { win32Session.scrollBarWidth = width; }
