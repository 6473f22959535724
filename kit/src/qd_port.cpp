// Ports and their graphics state: the globals, opening and closing plain and
// colour ports, the current port, origin, clipping, pen, colours, and the
// buffers that the backends show.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "poison.h"
#include "qd_internal.h"

// Keeps one current port in gPort, and the calls that take no port act on it through qdPort, which
// falls back on a scratch port. Opening a port fills in its defaults and regions but gives it no
// pixels; QDAllocPortPixels attaches a 32-bit buffer later, taken from a small pool of freed
// blocks, and ClosePort hands it back. Plain and colour ports share this code by a cast to
// GrafPtr, and IsColorPort tells where the bits' bounds and base address live. Changed areas go
// out through qdNotifyChanged to the callback a backend has set. The op colour, highlight colour
// and last error are shared by all ports.
QDGlobals qd;

static GrafPtr gPort;
static OSErr gQDErr = noErr;
static QDChangedProc gChanged;
static QDFlushProc gFlush;
static UInt8 gHiliteModeByte = 0x80;
static UInt8 *gHiliteMode = &gHiliteModeByte;
static RGBColor gHiliteColor = {0x9999, 0xCCCC, 0xFFFF};
static RGBColor gOpColor = {0x8000, 0x8000, 0x8000};
static bool gInited;

// kitOwnsPixels means kitPixels came from pixelsNew, so ClosePort and QDAllocPortPixels must give
// it back through pixelsFree.
enum : uint32_t { kitPortOpen = 1, kitOwnsPixels = 2 };

static void initGlobals() {
    // The flag goes up before the work, so a nested call returns at once and later calls keep
    // whatever the program has since put in qd.
    if (gInited) return;
    gInited = true;
    static const uint8_t pats[5][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
        {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},
        {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},
    };
    std::memcpy(qd.white.pat, pats[0], 8);
    std::memcpy(qd.black.pat, pats[1], 8);
    std::memcpy(qd.gray.pat, pats[2], 8);
    std::memcpy(qd.ltGray.pat, pats[3], 8);
    std::memcpy(qd.dkGray.pat, pats[4], 8);
    qd.screenBits.baseAddr = nullptr;
    qd.screenBits.rowBytes = 0;
    // Bounds already filled in are kept. Rect lists top, left, bottom, right, so the default is
    // 1024 wide and 768 high.
    if (qd.screenBits.bounds.right == 0) qd.screenBits.bounds = Rect{0, 0, 768, 1024};
    qd.randSeed = 1;
    InitCursor();
}

void InitGraf(void *globalPtr) {
    initGlobals();
    gPort = nullptr;
}

// A port nobody opened draws nowhere but still measures text.
GrafPtr qdPort(void) {
    if (gPort) return gPort;
    static GrafPort scratch;
    static bool opened;
    if (!opened) {
        // Set before opening, so a call to qdPort made during the opening gets the scratch port
        // instead of recursing. OpenPort also makes scratch the current port; the plain return
        // serves later calls made while gPort is null again, such as after InitGraf.
        opened = true;
        initGlobals();
        OpenPort(&scratch);
    }
    return &scratch;
}

int qdPortVisibleFor(GrafPtr port) { return port->pnVis >= 0; }

static void initCommon(GrafPtr port) {
    initGlobals();
    port->device = 0;
    port->portRect = qd.screenBits.bounds;
    // Regions are made only where the handle is null, so a port initialised again keeps its own.
    // This relies on the fields being null or valid, which OpenPort ensures by zeroing the port
    // first.
    if (!port->visRgn) port->visRgn = NewRgn();
    if (!port->clipRgn) port->clipRgn = NewRgn();
    RectRgn(port->visRgn, &port->portRect);
    // The clip starts wide open, so at first only visRgn and the bounds of the bits limit drawing.
    SetRectRg(port->clipRgn, -32767, -32767, 32767, 32767);
    port->bkPat = qd.white;
    port->fillPat = qd.black;
    port->pnLoc = Point{0, 0};
    port->pnSize = Point{1, 1};
    port->pnMode = patCopy;
    port->pnPat = qd.black;
    port->pnVis = 0;
    port->txFont = 0;
    port->txFace = 0;
    port->txMode = srcOr;
    port->txSize = 0;
    port->spExtra = 0;
    port->fgColor = blackColor;
    port->bkColor = whiteColor;
    port->colrBit = 0;
    port->patStretch = 0;
    port->picSave = nullptr;
    port->rgnSave = nullptr;
    port->polySave = nullptr;
    port->grafProcs = nullptr;
    port->rgbFgColor = RGBColor{0, 0, 0};
    port->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    // Or-ed in rather than assigned, so initialising a port again does not lose kitOwnsPixels and
    // with it the duty to free the buffer.
    port->kitFlags |= kitPortOpen;
    port->kitScreenPos = Point{0, 0};
}

void InitPort(GrafPtr port) {
    if (!port) return;
    port->portBits = qd.screenBits;
    initCommon(port);
    gPort = port;
}

// For fresh memory: whatever it held is wiped, handles included, so a port already open must go
// through ClosePort first. The port becomes current even when a region could not be made; QDError
// then gives memFullErr.
void OpenPort(GrafPtr port) {
    if (!port) return;
    std::memset(static_cast<void *>(port), 0, sizeof(GrafPort));
    InitPort(port);
    gQDErr = (port->visRgn && port->clipRgn) ? noErr : memFullErr;
}

void InitCPort(CGrafPtr cport) {
    if (!cport) return;
    GrafPtr port = reinterpret_cast<GrafPtr>(cport);
    if (!cport->portPixMap) cport->portPixMap = NewPixMap();
    if (cport->portPixMap) {
        PixMap &pm = **cport->portPixMap;
        pm.baseAddr = nullptr;
        // The top bit marks a pixel map and the row length is zero, since there are no pixels
        // until QDAllocPortPixels supplies them.
        pm.rowBytes = int16_t(0x8000);
        pm.bounds = qd.screenBits.bounds;
    }
    // These two top bits lie where a plain port has portBits.rowBytes, and IsColorPort recognises
    // a colour port by them.
    cport->portVersion = int16_t(0xC000);
    cport->chExtra = 0;
    cport->pnLocHFrac = 0;
    initCommon(port);
    gPort = port;
}

void OpenCPort(CGrafPtr cport) {
    if (!cport) return;
    std::memset(static_cast<void *>(cport), 0, sizeof(CGrafPort));
    InitCPort(cport);
    gQDErr = (cport->portPixMap && cport->visRgn) ? noErr : memFullErr;
}

// Window and offscreen buffers come and go with every report, alert and
// resize. The Windows heap gives a block this large back to the system
// when it is freed, so every page of the next one faults in afresh, at
// several microseconds a page: a few freed buffers are kept for the next.
// Each block keeps its size in front of the pixels; a kept block is
// poisoned whole, so a late use of an old window's pixels is reported.
namespace {
enum : size_t { spareHeader = 16, spareCount = 8, spareMinBytes = 64 * 1024, spareMaxBytes = 8 * 1024 * 1024 };
// The size leaves out the header, so the whole block is size + spareHeader bytes. freedAt is a
// running count from gFrees, not a time, and a null block marks an empty slot.
struct Spare {
    void *block;
    size_t size;
    uint32_t freedAt;
};
Spare gSpares[spareCount];
uint32_t gFrees;
}  // namespace

// The smallest spare that holds the bytes without wasting most of itself.
static uint32_t *pixelsNew(size_t bytes) {
    int best = -1;
    // A request for 100,000 bytes takes the smallest spare between 100,000 and 400,000 bytes.
    // Without the upper limit a small window could tie up a very large block.
    for (int i = 0; i < int(spareCount); i++)
        if (gSpares[i].block && gSpares[i].size >= bytes && gSpares[i].size <= 4 * bytes &&
            (best < 0 || gSpares[i].size < gSpares[best].size))
            best = i;
    void *block = nullptr;
    if (best >= 0) {
        block = gSpares[best].block;
        gSpares[best].block = nullptr;
        // The header is unpoisoned along with the pixels, because pixelsFree reads the size from
        // it. That size stays the block's true one, not the smaller amount now asked for. The
        // pixels still hold old contents, so the caller must fill them.
        ASAN_UNPOISON_MEMORY_REGION(block, gSpares[best].size + spareHeader);
    } else {
        // Room for a window grown a little, which the next one often is.
        size_t size = bytes >= spareMinBytes ? bytes + bytes / 4 : bytes;
        // A request for 100,000 bytes gets 125,000 and records that figure; one below 64 KB gets
        // just what it asked for. The header takes 16 bytes though the size needs fewer, which
        // keeps the pixels aligned as malloc aligned the block.
        if ((block = std::malloc(size + spareHeader))) *static_cast<size_t *>(block) = size;
    }
    return block ? reinterpret_cast<uint32_t *>(static_cast<char *>(block) + spareHeader) : nullptr;
}

// Kept in an empty slot, else in place of the spare freed longest ago.
static void pixelsFree(void *pixels) {
    if (!pixels) return;
    void *block = static_cast<char *>(pixels) - spareHeader;
    size_t size = *static_cast<size_t *>(block);
    // Small blocks are cheap to get again and very large ones would hold too much memory, so both
    // go straight back to the heap. The pool thus holds at most eight blocks of 8 MB, plus
    // headers.
    if (size < spareMinBytes || size > spareMaxBytes) {
        std::free(block);
        return;
    }
    int slot = 0;
    // The first empty slot ends the search. Until then slot follows the lowest freedAt, so with
    // all eight in use it ends on the oldest spare.
    for (int i = 0; i < int(spareCount); i++) {
        if (!gSpares[i].block) {
            slot = i;
            break;
        }
        if (gSpares[i].freedAt < gSpares[slot].freedAt) slot = i;
    }
    if (gSpares[slot].block) {
        // The evicted spare was poisoned whole when it was kept, so it is opened up again before
        // the heap takes it back.
        ASAN_UNPOISON_MEMORY_REGION(gSpares[slot].block, gSpares[slot].size + spareHeader);
        std::free(gSpares[slot].block);
    }
    // The size had to be read before this point: the header is poisoned too, which is why the slot
    // carries its own copy.
    ASAN_POISON_MEMORY_REGION(block, size + spareHeader);
    gSpares[slot] = {block, size, ++gFrees};
}

void ClosePort(GrafPtr port) {
    if (!port) return;
    // Recording is ended first, while the port's regions and pixels are still in place.
    qdPicClosePort(port);
    if (port->visRgn) DisposeRgn(port->visRgn);
    if (port->clipRgn) DisposeRgn(port->clipRgn);
    port->visRgn = port->clipRgn = nullptr;
    // Bits set by SetPortBits belong to the caller and are not freed; only a buffer from
    // QDAllocPortPixels is.
    if (port->kitFlags & kitOwnsPixels) pixelsFree(port->kitPixels);
    port->kitPixels = nullptr;
    if (IsColorPort(port)) {
        CGrafPtr c = reinterpret_cast<CGrafPtr>(port);
        if (c->portPixMap) DisposePixMap(c->portPixMap);
        c->portPixMap = nullptr;
    }
    port->kitFlags = 0;
    // Leaves no current port rather than a closed one, so the next qdPort call falls back on the
    // scratch port.
    if (gPort == port) gPort = nullptr;
}

void CloseCPort(CGrafPtr port) { ClosePort(reinterpret_cast<GrafPtr>(port)); }

// Both top bits are needed. A plain port with a 32-bit buffer has 0x8000 set in rowBytes but
// 0x4000 clear, and must not be taken for a colour port.
bool IsColorPort(GrafPtr port) { return port && (uint16_t(port->portBits.rowBytes) & 0xC000) == 0xC000; }

void SetPort(GrafPtr port) { gPort = port; }
void GetPort(GrafPtr *port) {
    if (port) *port = gPort ? gPort : qdPort();
}
void GrafDevice(int16_t device) { qdPort()->device = device; }
// Reports on the last OpenPort or OpenCPort, the scratch port's opening included; nothing else
// here sets it.
OSErr QDError(void) { return gQDErr; }

// The bounds of a port's bits in local coordinates, for either kind.
static Rect *portBounds(GrafPtr port) {
    if (IsColorPort(port)) {
        PixMapHandle pm = reinterpret_cast<CGrafPtr>(port)->portPixMap;
        return pm && *pm ? &(*pm)->bounds : nullptr;
    }
    return &port->portBits.bounds;
}

void SetPortBits(const BitMap *bm) {
    GrafPtr port = qdPort();
    if (!bm || IsColorPort(port)) return;
    port->portBits = *bm;
    // A port's clip takes in the bounds of its bits, so new bits count as a region change even
    // though no region was touched.
    qdRgnGeneration++;
}

// Changes portRect alone; the bits, their bounds and visRgn stay as they were.
void PortSize(int16_t width, int16_t height) {
    GrafPtr port = qdPort();
    port->portRect.right = int16_t(port->portRect.left + width);
    port->portRect.bottom = int16_t(port->portRect.top + height);
}

void MovePortTo(int16_t leftGlobal, int16_t topGlobal) {
    GrafPtr port = qdPort();
    Rect *b = portBounds(port);
    if (!b) return;
    int16_t w = int16_t(b->right - b->left), h = int16_t(b->bottom - b->top);
    // Moves the port by shifting the bounds of its bits, leaving portRect alone. With
    // portRect.left 0 and leftGlobal 100, bounds.left becomes -100, and LocalToGlobal turns local
    // 0 into 100 plus the screen position.
    b->left = int16_t(port->portRect.left - leftGlobal);
    b->top = int16_t(port->portRect.top - topGlobal);
    b->right = int16_t(b->left + w);
    b->bottom = int16_t(b->top + h);
    qdRgnGeneration++;
}

void SetOrigin(int16_t h, int16_t v) {
    GrafPtr port = qdPort();
    int16_t dh = int16_t(h - port->portRect.left), dv = int16_t(v - port->portRect.top);
    if (!dh && !dv) return;
    // portRect, the bounds and visRgn shift together, so the same pixels show under new
    // coordinates: after going from 0, 0 to 10, 20 the corner pixel is at h 10, v 20. clipRgn is
    // left where it was in local coordinates, so it falls on different pixels.
    OffsetRec(&port->portRect, dh, dv);
    if (Rect *b = portBounds(port)) OffsetRec(b, dh, dv);
    OffsetRg(port->visRgn, dh, dv);
    qdRgnGeneration++;
}

void SetClip(RgnHandle rgn) { CopyRg(rgn, qdPort()->clipRgn); }
void GetClip(RgnHandle rgn) { CopyRg(qdPort()->clipRgn, rgn); }
void ClipRect(const Rect *r) { RectRgn(qdPort()->clipRgn, r); }
void BackPat(const Pattern *pat) {
    if (pat) qdPort()->bkPat = *pat;
}
void BackPixPat(PixPatHandle pp) {
    if (pp && *pp) qdPort()->bkPat = (*pp)->pat1Data;
}

void LocalToGlobal(Point *pt) {
    GrafPtr port = qdPort();
    Rect *b = portBounds(port);
    if (!pt || !b) return;
    // With bounds.left 10 and the buffer shown at screen position 300, local 15 becomes 15 - 10 +
    // 300 = 305. GlobalToLocal undoes the same sum.
    pt->h = int16_t(pt->h - b->left + port->kitScreenPos.h);
    pt->v = int16_t(pt->v - b->top + port->kitScreenPos.v);
}

void GlobalToLocal(Point *pt) {
    GrafPtr port = qdPort();
    Rect *b = portBounds(port);
    if (!pt || !b) return;
    pt->h = int16_t(pt->h + b->left - port->kitScreenPos.h);
    pt->v = int16_t(pt->v + b->top - port->kitScreenPos.v);
}

// ---- pen

void HidePen(void) { qdPort()->pnVis--; }
void ShowPen(void) { qdPort()->pnVis++; }
void GetPen(Point *pt) {
    if (pt) *pt = qdPort()->pnLoc;
}
void GetPenState(PenState *s) {
    if (!s) return;
    GrafPtr port = qdPort();
    s->pnLoc = port->pnLoc;
    s->pnSize = port->pnSize;
    s->pnMode = port->pnMode;
    s->pnPat = port->pnPat;
}
// pnVis is not part of the saved state, so restoring a pen does not undo a HidePen.
void SetPenState(const PenState *s) {
    if (!s) return;
    GrafPtr port = qdPort();
    port->pnLoc = s->pnLoc;
    port->pnSize = s->pnSize;
    port->pnMode = s->pnMode;
    port->pnPat = s->pnPat;
}
// Point lists v before h, hence height first.
void PenSize(int16_t width, int16_t height) { qdPort()->pnSize = Point{height, width}; }
void PenMode(int16_t mode) { qdPort()->pnMode = mode; }
void PenPat(const Pattern *pat) {
    if (pat) qdPort()->pnPat = *pat;
}
void PenNormal(void) {
    GrafPtr port = qdPort();
    port->pnSize = Point{1, 1};
    port->pnMode = patCopy;
    port->pnPat = qd.black;
}

// ---- colour

static RGBColor classicColor(int32_t c) {
    switch (c) {
        case whiteColor: return {0xFFFF, 0xFFFF, 0xFFFF};
        case redColor: return {0xFFFF, 0, 0};
        case greenColor: return {0, 0xFFFF, 0};
        case blueColor: return {0, 0, 0xFFFF};
        case cyanColor: return {0, 0xFFFF, 0xFFFF};
        case magentaColor: return {0xFFFF, 0, 0xFFFF};
        case yellowColor: return {0xFFFF, 0xFFFF, 0};
        // Black comes out here too, as does any value that is not one of the eight colour
        // constants.
        default: return {0, 0, 0};
    }
}

// Both forms of the colour are set together, since drawing takes its colour from rgbFgColor
// through qdForeRGB.
void ForeColor(int32_t color) {
    GrafPtr port = qdPort();
    port->fgColor = color;
    port->rgbFgColor = classicColor(color);
}
void BackColor(int32_t color) {
    GrafPtr port = qdPort();
    port->bkColor = color;
    port->rgbBkColor = classicColor(color);
}
void ColorBit(int16_t whichBit) { qdPort()->colrBit = whichBit; }

// The classic long nearest an RGB colour, for plain ports' fgColor.
static int32_t nearestClassic(const RGBColor &c) {
    static const int32_t all[] = {blackColor, whiteColor, redColor,     greenColor,
                                  blueColor,  cyanColor,  magentaColor, yellowColor};
    int32_t best = blackColor;
    int64_t bestD = INT64_MAX;
    for (int32_t k : all) {
        RGBColor o = classicColor(k);
        // Squared distance over the three components. One difference can reach 65535, whose square
        // overflows 32 bits, hence the 64-bit sums. For 0x9999, 0xCCCC, 0xFFFF, in steps of
        // 0x3333, white scores 4 + 1 + 0 = 5 and cyan 9 + 1 + 0 = 10, so white wins. A tie goes to
        // the colour earlier in the list.
        int64_t d = int64_t(o.red - c.red) * (o.red - c.red) + int64_t(o.green - c.green) * (o.green - c.green) +
                    int64_t(o.blue - c.blue) * (o.blue - c.blue);
        if (d < bestD) {
            bestD = d;
            best = k;
        }
    }
    return best;
}

void RGBForeColor(const RGBColor *color) {
    if (!color) return;
    GrafPtr port = qdPort();
    port->rgbFgColor = *color;
    // fgColor means different things by kind of port: a 24-bit colour value in a colour port, a
    // classic constant in a plain one. The exact colour stays in rgbFgColor either way.
    port->fgColor = IsColorPort(port) ? Color2Index(color) : nearestClassic(*color);
}
void RGBBackColor(const RGBColor *color) {
    if (!color) return;
    GrafPtr port = qdPort();
    port->rgbBkColor = *color;
    port->bkColor = IsColorPort(port) ? Color2Index(color) : nearestClassic(*color);
}
void GetForeColor(RGBColor *color) {
    if (color) *color = qdPort()->rgbFgColor;
}
void GetBackColor(RGBColor *color) {
    if (color) *color = qdPort()->rgbBkColor;
}
void OpColor(const RGBColor *color) {
    if (color) gOpColor = *color;
}
void HiliteColor(const RGBColor *color) {
    if (color) gHiliteColor = *color;
}
void GetHiliteColor(RGBColor *color) {
    if (color) *color = gHiliteColor;
}
UInt8 LMGetHiliteMode(void) { return *gHiliteMode; }
void LMSetHiliteMode(UInt8 value) { *gHiliteMode = value; }
// The mode byte may live in the caller's memory, which must then stay valid for as long as it is
// set, as both LM calls go through the pointer. Null returns to the built-in byte.
void ASI_SetHiliteModeAddress(UInt8 *byteAddress) { gHiliteMode = byteAddress ? byteAddress : &gHiliteModeByte; }

// Direct colour: the index of a colour is its 24-bit value.
int32_t Color2Index(const RGBColor *color) { return color ? int32_t(qdRGB(*color)) : 0; }
void Index2Color(int32_t index, RGBColor *color) {
    if (color) *color = qdColorOf(uint32_t(index) & 0xFFFFFF);
}
bool RealColor(const RGBColor *color) { return color != nullptr; }

uint32_t qdRGB(const RGBColor &c) {
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
}
// Multiplying by 0x101 repeats the byte, so 0xFF becomes 0xFFFF and white stays full white. Going
// to 24 bits and back can still lose precision: 0x8000 becomes 0x80 and returns as 0x8080.
RGBColor qdColorOf(uint32_t rgb) {
    uint16_t r = uint16_t((rgb >> 16) & 0xFF), g = uint16_t((rgb >> 8) & 0xFF), b = uint16_t(rgb & 0xFF);
    return RGBColor{uint16_t(r * 0x101), uint16_t(g * 0x101), uint16_t(b * 0x101)};
}
uint32_t qdForeRGB(GrafPtr port) { return qdRGB(port->rgbFgColor); }
uint32_t qdBackRGB(GrafPtr port) { return qdRGB(port->rgbBkColor); }

QDInk qdInkFor(GrafPtr port, int mode) {
    QDInk ink;
    ink.mode = mode;
    ink.fg = qdForeRGB(port);
    ink.bg = qdBackRGB(port);
    ink.op = qdRGB(gOpColor);
    ink.op16 = gOpColor;
    // Highlighting uses the highlight colour unless the mode byte asks for
    // plain inversion (bit 0x80 set and 0x40 clear means "use it").
    ink.hilite = qdRGB(gHiliteColor);
    return ink;
}

// ---- buffers for the backends

bool QDAllocPortPixels(GrafPtr port, int16_t width, int16_t height) {
    if (!port || width < 0 || height < 0) return false;
    // 4095 pixels make 16380 bytes a row, just under 0x4000. One pixel more would set that bit in
    // rowBytes, and IsColorPort would take a plain port for a colour one.
    width = std::min<int16_t>(width, 4095);
    int32_t rowBytes = std::max<int32_t>(4, int32_t(width) * 4);
    // At least 4 bytes a row and one row, so a zero width or height still gets a real block.
    size_t bytes = size_t(rowBytes) * size_t(std::max<int16_t>(height, 1));
    uint32_t *px = pixelsNew(bytes);
    if (!px) return false;
    for (size_t i = 0; i < bytes / 4; i++) px[i] = 0xFFFFFF;
    QDBuffer old;
    // The old buffer is looked up before the fields below are overwritten, and freed only after
    // the copy. Rows are copied one by one because their lengths differ: 400 bytes at 100 pixels
    // wide, 600 at 150.
    bool hadOld = (port->kitFlags & kitOwnsPixels) && QDGetPortBuffer(port, &old) && old.pixels;
    if (hadOld) {
        int32_t w = std::min<int32_t>(old.width, width), h = std::min<int32_t>(old.height, height);
        for (int32_t y = 0; y < h; y++)
            std::memcpy(px + size_t(y) * (rowBytes / 4),
                        reinterpret_cast<uint8_t *>(old.pixels) + size_t(y) * old.rowBytes, size_t(w) * 4);
        pixelsFree(port->kitPixels);
    }
    port->kitPixels = reinterpret_cast<Ptr>(px);
    port->kitFlags |= kitOwnsPixels;
    Rect b;
    b.left = port->portRect.left;
    b.top = port->portRect.top;
    b.right = int16_t(b.left + width);
    b.bottom = int16_t(b.top + height);
    if (IsColorPort(port)) {
        PixMapHandle pm = reinterpret_cast<CGrafPtr>(port)->portPixMap;
        if (!pm || !*pm) return false;
        (*pm)->baseAddr = port->kitPixels;
        (*pm)->rowBytes = int16_t(0x8000 | rowBytes);
        (*pm)->bounds = b;
    } else {
        port->portBits.baseAddr = port->kitPixels;
        port->portBits.rowBytes = int16_t(0x8000 | rowBytes);
        port->portBits.bounds = b;
    }
    port->portRect = b;
    // The whole new area becomes visible; clipRgn is not touched.
    RectRgn(port->visRgn, &b);
    qdRgnGeneration++;
    return true;
}

// Succeeds only for 32-bit surfaces that have pixels. With a null base the fields are still filled
// in, but the result is false.
bool QDGetPortBuffer(GrafPtr port, QDBuffer *buf) {
    QDSurface s;
    if (!port || !buf || !qdPortSurface(port, &s) || s.depth != 32) return false;
    buf->pixels = reinterpret_cast<uint32_t *>(s.base);
    buf->width = s.bounds.right - s.bounds.left;
    buf->height = s.bounds.bottom - s.bounds.top;
    buf->rowBytes = s.rowBytes;
    buf->bounds = s.bounds;
    return s.base != nullptr;
}

void QDSetPortScreenPos(GrafPtr port, int16_t h, int16_t v) {
    if (port) port->kitScreenPos = Point{v, h};
}

// Hands back the previous callback so that a caller can restore it; null turns notifying off.
QDChangedProc QDSetChangedProc(QDChangedProc proc) {
    QDChangedProc was = gChanged;
    gChanged = proc;
    return was;
}

QDFlushProc QDSetFlushProc(QDFlushProc proc) {
    QDFlushProc was = gFlush;
    gFlush = proc;
    return was;
}

void QDFlushPortBuffer(GrafPtr port) {
    if (gFlush) gFlush(port);
}

void qdNotifyChanged(GrafPtr port, int32_t l, int32_t t, int32_t r, int32_t b) {
    if (!gChanged || l >= r || t >= b) return;
    QDSurface s;
    if (!qdPortSurface(port, &s)) return;
    qdNotifyChangedOn(port, s, l, t, r, b);
}

// Takes local coordinates and reports them relative to the buffer's top left, cut to its size.
// With bounds from 10 to 110, a change from 0 to 50 is reported as 0 to 40; one wholly outside is
// not reported.
void qdNotifyChangedOn(GrafPtr port, const QDSurface &s, int32_t l, int32_t t, int32_t r, int32_t b) {
    if (!gChanged || l >= r || t >= b) return;
    Rect br;
    br.left = int16_t(std::max<int32_t>(0, l - s.bounds.left));
    br.top = int16_t(std::max<int32_t>(0, t - s.bounds.top));
    br.right = int16_t(std::min<int32_t>(s.bounds.right - s.bounds.left, r - s.bounds.left));
    br.bottom = int16_t(std::min<int32_t>(s.bounds.bottom - s.bounds.top, b - s.bounds.top));
    if (br.left < br.right && br.top < br.bottom) gChanged(port, &br);
}

void QDSetScreenSize(int16_t width, int16_t height) {
    initGlobals();
    // Ports already open keep their portRect; the new size reaches those initialised afterwards,
    // and the main device's rectangle is kept in step.
    qd.screenBits.bounds = Rect{0, 0, height, width};
    GDHandle gd = GetMainDevice();
    if (gd && *gd) (*gd)->gdRect = qd.screenBits.bounds;
}
