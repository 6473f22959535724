// Offscreen worlds, pixel maps, the screen device, colour tables and
// palettes. The kit has one direct 32-bit device, the main screen; every
// world's pixels are 32-bit whatever depth is asked, so drawing is the same
// into a world as into a window.
#include <algorithm>
#include <cstring>
#include <map>

#include "qd_internal.h"
#if __has_include("kit/resource.h")
#include "kit/resource.h"
#define QD_HAVE_RESOURCES 1
#endif

// Creates and hands out the objects that drawing goes to or takes its colours from. GetMainDevice
// builds the device on first use, and the other device calls return it unless SetGDevice chose
// another. A world is a colour port with its own pixels: NewGWorld opens it without changing the
// current port, and SetGWorld makes it the target. Palettes are handles that gPalettes links to
// ports, and PmForeColor and PmBackColor look up the current port's palette there and pass the
// entry on as a plain RGB colour.
Handle qdGetResource(ResType type, int16_t id) {
#ifdef QD_HAVE_RESOURCES
    return GetResource(type, id);
#else
    return nullptr;
#endif
}

PixMapHandle NewPixMap(void) {
    PixMapHandle pm = PixMapHandle(NewHandleClear(sizeof(PixMap)));
    if (!pm) return nullptr;
    PixMap &p = **pm;
    // The top bit of rowBytes marks a pixel map as opposed to a plain bitmap. The row length, base
    // address and bounds are still zero and must be set before use.
    p.rowBytes = int16_t(0x8000);
    // Resolutions are 16.16 fixed point: 0x0048 is 72, so 72 dots per inch.
    p.hRes = p.vRes = 0x00480000;
    p.pixelType = 16;  // direct
    p.pixelSize = 32;
    p.cmpCount = 3;
    p.cmpSize = 8;
    return pm;
}

void DisposePixMap(PixMapHandle pm) {
    if (pm) DisposeHandle(Handle(pm));
}

// ---- the device

static GDHandle gMain, gCurDevice;
static int32_t gCtSeed = 1000;

// The screen size is read once, at the first call, and then kept, so qd.screenBits must be set
// before that. If its right edge is still 0, the device is 1024 wide and 768 high.
GDHandle GetMainDevice(void) {
    if (gMain) return gMain;
    gMain = GDHandle(NewHandleClear(sizeof(GDevice)));
    if (!gMain) return nullptr;
    (*gMain)->gdType = 2;
    (*gMain)->gdFlags = int16_t((1 << mainScreen) | (1 << screenDevice) | (1 << screenActive) | (1 << ramInit));
    (*gMain)->gdRect = qd.screenBits.bounds.right ? qd.screenBits.bounds : Rect{0, 0, 768, 1024};
    PixMapHandle pm = NewPixMap();
    if (pm) {
        (*pm)->bounds = (*gMain)->gdRect;
        CTabHandle ct = CTabHandle(NewHandleClear(sizeof(ColorTable)));
        if (ct) (*ct)->ctSeed = gCtSeed;
        (*pm)->pmTable = ct;
    }
    (*gMain)->gdPMap = pm;
    return gMain;
}

GDHandle GetDeviceList(void) { return GetMainDevice(); }
// The main device was created zeroed, so its gdNextGD is null and a walk through the list ends
// after it.
GDHandle GetNextDevice(GDHandle cur) { return cur ? (*cur)->gdNextGD : nullptr; }
GDHandle GetGDevice(void) { return gCurDevice ? gCurDevice : GetMainDevice(); }
// Null goes back to the main device, through the fallback in GetGDevice.
void SetGDevice(GDHandle gdh) { gCurDevice = gdh; }
GDHandle GetMaxDevice(const Rect *globalRect) { return GetMainDevice(); }
bool TestDeviceAttribute(GDHandle gdh, int16_t attribute) {
    // The range test must come before the shift, since a negative or too large shift count is
    // undefined.
    return gdh && *gdh && attribute >= 0 && attribute < 16 && ((*gdh)->gdFlags >> attribute) & 1;
}
int16_t ASI_MainDepth(void) { return 32; }

// ---- offscreen worlds

OSErr NewGWorld(GWorldPtr *world, int16_t pixelDepth, const Rect *bounds, CTabHandle cTable, GDHandle aGDevice,
                GWorldFlags flags) {
    if (!world || !bounds || EmptyRect(bounds)) return paramErr;
    *world = nullptr;
    // At 4 bytes a pixel, 4,095 pixels make a row of 16,380 bytes, which still leaves the top bits
    // of the 16-bit rowBytes free for flags.
    if (bounds->right - bounds->left > 4095) return cNoMemErr;
    // OpenCPort makes the new port current. The caller's port is saved here and put back before
    // either return below.
    GrafPtr save = nullptr;
    GetPort(&save);
    CGrafPtr gw = reinterpret_cast<CGrafPtr>(NewPtrClear(sizeof(CGrafPort)));
    if (!gw) return memFullErr;
    OpenCPort(gw);
    GrafPtr port = reinterpret_cast<GrafPtr>(gw);
    port->portRect = *bounds;
    bool ok = gw->portPixMap &&
              QDAllocPortPixels(port, int16_t(bounds->right - bounds->left), int16_t(bounds->bottom - bounds->top));
    SetPort(save);
    if (!ok) {
        // ClosePort releases what the port holds and needs the record, so it has to run before the
        // record itself is freed.
        ClosePort(port);
        DisposePtr(Ptr(gw));
        return cNoMemErr;
    }
    SetRectRg(port->clipRgn, -32767, -32767, 32767, 32767);
    *world = gw;
    return noErr;
}

void DisposeGWorld(GWorldPtr world) {
    if (!world) return;
    GrafPtr port = reinterpret_cast<GrafPtr>(world);
    GrafPtr cur = nullptr;
    GetPort(&cur);
    ClosePort(port);
    DisposePtr(Ptr(world));
    // If the world was the current port, the current port is cleared so that it does not point at
    // freed memory.
    if (cur == port) SetPort(nullptr);
}

GWorldFlags UpdateGWorld(GWorldPtr *world, int16_t depth, const Rect *bounds, CTabHandle ct, GDHandle gd,
                         GWorldFlags flags) {
    if (!world || !*world || !bounds) return gwFlagErr;
    GrafPtr port = reinterpret_cast<GrafPtr>(*world);
    // With unchanged bounds the existing pixels and their contents are kept.
    if (EqualRec(&port->portRect, bounds)) return 0;
    port->portRect = *bounds;
    return QDAllocPortPixels(port, int16_t(bounds->right - bounds->left), int16_t(bounds->bottom - bounds->top))
               ? 0
               : gwFlagErr;
}

void GetGWorld(CGrafPtr *port, GDHandle *gdh) {
    GrafPtr p = nullptr;
    GetPort(&p);
    if (port) *port = reinterpret_cast<CGrafPtr>(p);
    if (gdh) *gdh = GetGDevice();
}

void SetGWorld(CGrafPtr port, GDHandle gdh) {
    SetPort(reinterpret_cast<GrafPtr>(port));
    // A null device leaves the current one in place.
    if (gdh) SetGDevice(gdh);
}

PixMapHandle GetGWorldPixMap(GWorldPtr world) { return world ? world->portPixMap : nullptr; }
GDHandle GetGWorldDevice(GWorldPtr world) { return GetMainDevice(); }
bool LockPixels(PixMapHandle pm) { return pm != nullptr; }
void UnlockPixels(PixMapHandle pm) {}
Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (*pm)->baseAddr : nullptr; }

// ---- colour tables: the standard grey ramps for 1, 2, 4 and 8 bits

CTabHandle GetCTable(int16_t ctID) {
    // Numbers above 32 name the same sizes: 40 and 8 both give 8 bits.
    int bits = ctID > 32 ? ctID - 32 : ctID;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return nullptr;
    int n = 1 << bits;
    // ColorTable already holds one ColorSpec, so room is added for n - 1 more.
    CTabHandle ct = CTabHandle(NewHandleClear(int32_t(sizeof(ColorTable) + sizeof(ColorSpec) * (n - 1))));
    if (!ct) return nullptr;
    (*ct)->ctSeed = ctID;
    (*ct)->ctSize = int16_t(n - 1);
    for (int i = 0; i < n; i++) {
        // Runs from white at entry 0 to black at the last. For 4 entries the step is 0x5555,
        // giving FFFF, AAAA, 5555 and 0; the division is exact for all four sizes.
        uint16_t g = uint16_t(0xFFFF - i * (0xFFFF / (n - 1)));
        (*ct)->ctTable[i].value = int16_t(i);
        (*ct)->ctTable[i].rgb = RGBColor{g, g, g};
    }
    return ct;
}

void DisposeCTable(CTabHandle ct) {
    if (ct) DisposeHandle(Handle(ct));
}

// ---- palettes ('pltt': 16-byte header, then 16 bytes an entry)

static std::map<GrafPtr, PaletteHandle> gPalettes;

static int16_t palCount(PaletteHandle pal) {
    if (!pal || !*pal) return 0;
    int32_t size = GetHandleSize(Handle(pal));
    // The stored count is trusted only as far as the handle's size allows. A 48-byte handle has
    // room for 2 entries, so a count of 5 is read as 2.
    int32_t fit = size < 16 ? 0 : (size - 16) / 16;
    return int16_t(std::max<int32_t>(0, std::min<int32_t>((*pal)->pmEntries, fit)));
}

PaletteHandle NewPalette(int16_t entries, CTabHandle src, int16_t usage, int16_t tolerance) {
    if (entries < 0) return nullptr;
    PaletteHandle pal = PaletteHandle(NewHandleClear(16 + 16 * int32_t(entries)));
    if (!pal) return nullptr;
    (*pal)->pmEntries = entries;
    for (int16_t i = 0; i < entries; i++) {
        ColorInfo &ci = (*pal)->pmInfo[i];
        ci.ciUsage = usage;
        ci.ciTolerance = tolerance;
        // ctSize is the last index, not the count, hence <=. Entries past the end of the table
        // stay black.
        if (src && *src && i <= (*src)->ctSize) ci.ciRGB = (*src)->ctTable[i].rgb;
    }
    return pal;
}

PaletteHandle GetNewPalette(int16_t paletteID) {
    Handle res = qdGetResource(kitFourCC("pltt"), paletteID);
    if (!res || !*res || GetHandleSize(res) < 16) return nullptr;
    Handle copy = res;
    // HandToHand puts a copy in place of the handle, so editing or disposing of the palette does
    // not touch the resource.
    if (HandToHand(&copy) != noErr) return nullptr;
    PaletteHandle pal = PaletteHandle(copy);
    (*pal)->pmEntries = palCount(pal);
    return pal;
}

void DisposePalette(PaletteHandle pal) {
    if (!pal) return;
    // Each port linked to this palette is unlinked first, or GetPalette would return a freed
    // handle.
    for (auto it = gPalettes.begin(); it != gPalettes.end();)
        it = it->second == pal ? gPalettes.erase(it) : std::next(it);
    DisposeHandle(Handle(pal));
}

void SetPalette(GrafPtr window, PaletteHandle pal, bool cUpdates) {
    // Stores the handle itself, not a copy, so several ports may share one palette.
    if (window) gPalettes[window] = pal;
}
PaletteHandle GetPalette(GrafPtr window) {
    auto it = gPalettes.find(window);
    return it == gPalettes.end() ? nullptr : it->second;
}
void ActivatePalette(GrafPtr window) {}

void GetEntryColor(PaletteHandle pal, int16_t entry, RGBColor *rgb) {
    if (!rgb) return;
    // A null palette counts as having no entries, so it also gives black.
    if (entry < 0 || entry >= palCount(pal)) {
        *rgb = RGBColor{0, 0, 0};
        return;
    }
    *rgb = (*pal)->pmInfo[entry].ciRGB;
}

void SetEntryColor(PaletteHandle pal, int16_t entry, const RGBColor *rgb) {
    if (!rgb || entry < 0 || entry >= palCount(pal)) return;
    (*pal)->pmInfo[entry].ciRGB = *rgb;
    gCtSeed++;
}

void PmForeColor(int16_t entry) {
    RGBColor c;
    // With no palette on the port, or an entry out of range, the colour set is black.
    GetEntryColor(GetPalette(qdPort()), entry, &c);
    RGBForeColor(&c);
}

void PmBackColor(int16_t entry) {
    RGBColor c;
    GetEntryColor(GetPalette(qdPort()), entry, &c);
    RGBBackColor(&c);
}
