// QuickDraw: ports, pens, patterns, colours, shapes, regions, polygons,
// pictures, bit transfer, offscreen worlds, devices, cursors and icons.
//
// The kit draws in software into 32-bit pixel buffers (0x00RRGGBB, one
// uint32_t per pixel, rows top-down), and into 1-bit bitmaps where a port's
// bits are set to one. The same code runs in both builds, so a window's pixels
// are identical on Windows and in a headless test. Coordinates follow the
// Toolbox: 16-bit, the grid lies between pixels, the pen hangs below and to
// the right of its location.
//
// GrafPort and CGrafPort share one layout from portRect on, so code may
// reach either through a GrafPtr. In a colour port the words that a plain
// port uses for portBits hold the pixel map handle and portVersion, whose top
// two bits are set: the same test the Toolbox uses to tell the two apart.
//
// Calls whose Toolbox names are also Win32 names are exported with one letter
// dropped (MoveT, LineT, FrameRec, OffsetRec ...); the full Toolbox names are
// inline aliases where windows.h has no macro of that name.
#pragma once
#include "kit/memory.h"
#include "kit/types.h"

// ---------------------------------------------------------------- records

struct Pattern {
    uint8_t pat[8];
};
typedef Pattern *PatPtr;
typedef PatPtr *PatHandle;

struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

struct BitMap {
    Ptr baseAddr;
    int16_t rowBytes;  // 1-bit rows; a set top bit marks a pixel map
    Rect bounds;
};
typedef BitMap *BitMapPtr;

typedef int16_t Bits16[16];

struct Cursor {
    Bits16 data;
    Bits16 mask;
    Point hotSpot;
};
typedef Cursor *CursPtr;
typedef CursPtr *CursHandle;

struct Region {
    int16_t rgnSize;  // bytes, 10 for a rectangle (saturates at 32767)
    Rect rgnBBox;
    // then inversion points: per row y, x ... 32767; ends with 32767
};
typedef Region *RgnPtr;
typedef RgnPtr *RgnHandle;

struct Picture {
    int16_t picSize;  // low 16 bits of the size, native byte order in memory
    Rect picFrame;    // native byte order in memory
    // then version-2 opcodes, big-endian
};
typedef Picture *PicPtr;
typedef PicPtr *PicHandle;

struct Polygon {
    int16_t polySize;
    Rect polyBBox;
    Point polyPoints[1];
};
typedef struct Polygon *PolyPtr;  // elaborated: windows.h has a function Polygon
typedef PolyPtr *PolyHandle;

struct ColorSpec {
    int16_t value;
    RGBColor rgb;
};

struct ColorTable {
    int32_t ctSeed;
    int16_t ctFlags;
    int16_t ctSize;  // entries - 1
    ColorSpec ctTable[1];
};
typedef ColorTable *CTabPtr;
typedef CTabPtr *CTabHandle;

struct PixMap {
    Ptr baseAddr;
    int16_t rowBytes;  // top bit set; the low 14 bits are the row bytes
    Rect bounds;
    int16_t pmVersion;
    int16_t packType;
    int32_t packSize;
    Fixed hRes;
    Fixed vRes;
    int16_t pixelType;
    int16_t pixelSize;  // the kit's pixels are always 32 bits
    int16_t cmpCount;
    int16_t cmpSize;
    int32_t planeBytes;
    CTabHandle pmTable;
    int32_t pmReserved;
};
typedef PixMap *PixMapPtr;
typedef PixMapPtr *PixMapHandle;

struct PixPat {
    int16_t patType;
    PixMapHandle patMap;
    Handle patData;
    Handle patXData;
    int16_t patXValid;
    Handle patXMap;
    Pattern pat1Data;
};
typedef PixPat *PixPatPtr;
typedef PixPatPtr *PixPatHandle;

struct QDProcs;
typedef QDProcs *QDProcsPtr;

// Fields common to both port kinds, from portRect on.
#define KIT_PORT_COMMON_FIELDS                                                                                         \
    Rect portRect;                                                                                                     \
    RgnHandle visRgn;                                                                                                  \
    RgnHandle clipRgn;                                                                                                 \
    Pattern bkPat;                                                                                                     \
    Pattern fillPat;                                                                                                   \
    Point pnLoc;                                                                                                       \
    Point pnSize;                                                                                                      \
    int16_t pnMode;                                                                                                    \
    Pattern pnPat;                                                                                                     \
    int16_t pnVis;                                                                                                     \
    int16_t txFont;                                                                                                    \
    Style txFace;                                                                                                      \
    int16_t txMode;                                                                                                    \
    int16_t txSize;                                                                                                    \
    Fixed spExtra;                                                                                                     \
    int32_t fgColor;                                                                                                   \
    int32_t bkColor;                                                                                                   \
    int16_t colrBit;                                                                                                   \
    int16_t patStretch;                                                                                                \
    Handle picSave;                                                                                                    \
    Handle rgnSave;                                                                                                    \
    Handle polySave;                                                                                                   \
    QDProcsPtr grafProcs;                                                                                              \
    RGBColor rgbFgColor;                                                                                               \
    RGBColor rgbBkColor;                                                                                               \
    /* the kit's own: pixels the port owns, flags, where the buffer's  */                                              \
    /* top-left lies on the screen, and a word for the Window Manager */                                               \
    Ptr kitPixels;                                                                                                     \
    uint32_t kitFlags;                                                                                                 \
    Point kitScreenPos;                                                                                                \
    void *kitRefCon;

struct GrafPort {
    int16_t device;
    BitMap portBits;
    KIT_PORT_COMMON_FIELDS
};
typedef GrafPort *GrafPtr;

struct CGrafPort {
    int16_t device;
    PixMapHandle portPixMap;  // overlays portBits.baseAddr
    int16_t portVersion;      // overlays portBits.rowBytes: 0xC000
    int16_t chExtra;          // these overlay portBits.bounds
    int16_t pnLocHFrac;
    int16_t kitReserved[5];  // pads to the end of portBits, whatever the pointer size
    KIT_PORT_COMMON_FIELDS
    PixPatHandle bkPixPat;
    PixPatHandle pnPixPat;
    PixPatHandle fillPixPat;
    Handle grafVars;
};
typedef CGrafPort *CGrafPtr;
// Both port kinds share their layout from portRect on.
static_assert(offsetof(GrafPort, portRect) == offsetof(CGrafPort, portRect), "port layouts differ");

typedef CGrafPort GWorld;
typedef CGrafPtr GWorldPtr;

struct GDevice {
    int16_t gdRefNum;
    int16_t gdID;
    int16_t gdType;  // 2 = direct device
    Handle gdITable;
    int16_t gdResPref;
    Handle gdSearchProc;
    Handle gdCompProc;
    int16_t gdFlags;
    PixMapHandle gdPMap;
    int32_t gdRefCon;
    struct GDevice **gdNextGD;
    Rect gdRect;
    int32_t gdMode;
    int16_t gdCCBytes;
    int16_t gdCCDepth;
    Handle gdCCXData;
    Handle gdCCXMask;
    int32_t gdReserved;
};
typedef GDevice *GDPtr;
typedef GDPtr *GDHandle;

struct PenState {
    Point pnLoc;
    Point pnSize;
    int16_t pnMode;
    Pattern pnPat;
};

struct FontInfo {
    int16_t ascent;
    int16_t descent;
    int16_t widMax;
    int16_t leading;
};

struct QDGlobals {
    GrafPtr thePort;
    Pattern white;
    Pattern black;
    Pattern gray;
    Pattern ltGray;
    Pattern dkGray;
    Cursor arrow;
    BitMap screenBits;
    int32_t randSeed;
};
extern QDGlobals qd;

struct CIcon {
    PixMap iconPMap;
    BitMap iconMask;
    BitMap iconBMap;
    Handle iconData;
    int16_t iconMaskData[1];
};
typedef CIcon *CIconPtr;
typedef CIconPtr *CIconHandle;

struct ColorInfo {
    RGBColor ciRGB;
    int16_t ciUsage;
    int16_t ciTolerance;
    int16_t ciDataFields[3];
};
struct Palette {
    int16_t pmEntries;
    int16_t pmDataFields[7];
    ColorInfo pmInfo[1];
};
typedef Palette *PalettePtr;
typedef PalettePtr *PaletteHandle;

struct CCrsr;
typedef CCrsr *CCrsrPtr;
typedef CCrsrPtr *CCrsrHandle;

// ---------------------------------------------------------------- constants

enum {
    // transfer modes
    srcCopy = 0,
    srcOr = 1,
    srcXor = 2,
    srcBic = 3,
    notSrcCopy = 4,
    notSrcOr = 5,
    notSrcXor = 6,
    notSrcBic = 7,
    patCopy = 8,
    patOr = 9,
    patXor = 10,
    patBic = 11,
    notPatCopy = 12,
    notPatOr = 13,
    notPatXor = 14,
    notPatBic = 15,
    grayishTextOr = 49,
    hilitetransfermode = 50,
    hilite = 50,
    blend = 32,
    addPin = 33,
    addOver = 34,
    subPin = 35,
    transparent = 36,
    addMax = 37,
    adMax = 37,
    subOver = 38,
    adMin = 39,
    ditherCopy = 64,
};

enum : Style { normal = 0, bold = 1, italic = 2, underline = 4, outline = 8, shadow = 16, condense = 32, extend = 64 };

enum : int32_t {
    blackColor = 33,
    whiteColor = 30,
    redColor = 205,
    greenColor = 341,
    blueColor = 409,
    cyanColor = 273,
    magentaColor = 137,
    yellowColor = 69,
};

enum {
    arrowCursor = 0,
    iBeamCursor = 1,
    crossCursor = 2,
    plusCursor = 3,
    watchCursor = 4,
};

// picture comments the program emits
enum {
    picGrpBeg = 140,
    picGrpEnd = 141,
    TextBegin = 150,
    TextEnd = 151,
    PolyBegin = 160,
    PolyEnd = 161,
    PolyIgnore = 163,
    PolySmooth = 164,
    PostScriptBegin = 190,
    PostScriptEnd = 191,
    PostScriptHandle = 192,
    SetLineWidth = 182,
    DashedLine = 180,
    DashedStop = 181,
};

// GWorld flags and device attributes
enum {
    pixPurge = 1 << 0,
    noNewDevice = 1 << 1,
    useTempMem = 1 << 2,
    keepLocal = 1 << 3,
    pixelsPurgeable = 1 << 6,
    pixelsLocked = 1 << 7,
    gwFlagErr = 1 << 3,
};
typedef uint32_t GWorldFlags;
enum {
    gdDevType = 0,
    ramInit = 10,
    mainScreen = 11,
    allInit = 12,
    screenDevice = 13,
    noDriver = 14,
    screenActive = 15
};

enum { pmCourteous = 0, pmTolerant = 2, pmAnimated = 4, pmExplicit = 8 };

// QDError codes
enum : OSErr {
    rgnOverflowErr = -147,
    pixmapTooDeepErr = -148,
    insufficientStackErr = -149,
    cMatchErr = -150,
    cTempMemErr = -151,
    cNoMemErr = -152,
    cRangeErr = -153,
    cProtectErr = -154,
    cDevErr = -155,
    cResErr = -156,
    rgnTooBigErr = -500
};

// ---------------------------------------------------------------- ports

void InitGraf(void *globalPtr);
void OpenPort(GrafPtr port);
void InitPort(GrafPtr port);
void ClosePort(GrafPtr port);
void OpenCPort(CGrafPtr port);
void InitCPort(CGrafPtr port);
void CloseCPort(CGrafPtr port);
void SetPort(GrafPtr port);
void GetPort(GrafPtr *port);
void GrafDevice(int16_t device);
void SetPortBits(const BitMap *bm);
void PortSize(int16_t width, int16_t height);
void MovePortTo(int16_t leftGlobal, int16_t topGlobal);
void SetOrigin(int16_t h, int16_t v);
void SetClip(RgnHandle rgn);
void GetClip(RgnHandle rgn);
void ClipRect(const Rect *r);
void BackPat(const Pattern *pat);
void BackPixPat(PixPatHandle pp);
OSErr QDError(void);
bool IsColorPort(GrafPtr port);  // the kit's: top two bits of the row-bytes word

void LocalToGlobal(Point *pt);
void GlobalToLocal(Point *pt);
void AddPt(Point src, Point *dst);
void SubPt(Point src, Point *dst);
void SetPt(Point *pt, int16_t h, int16_t v);
bool EqualPt(Point a, Point b);
int16_t Random(void);
bool GetPixel(int16_t h, int16_t v);  // black pixel test (1-bit sense)
void StuffHex(void *thingPtr, ConstStr255Param s);
void ScalePt(Point *pt, const Rect *srcRect, const Rect *dstRect);
void MapPt(Point *pt, const Rect *srcRect, const Rect *dstRect);
void MapRect(Rect *r, const Rect *srcRect, const Rect *dstRect);
void MapRgn(RgnHandle rgn, const Rect *srcRect, const Rect *dstRect);
void MapPoly(PolyHandle poly, const Rect *srcRect, const Rect *dstRect);

// ---------------------------------------------------------------- pen and lines

void HidePen(void);
void ShowPen(void);
void GetPen(Point *pt);
void GetPenState(PenState *pnState);
void SetPenState(const PenState *pnState);
void PenSize(int16_t width, int16_t height);
void PenMode(int16_t mode);
void PenPat(const Pattern *pat);
void PenNormal(void);
void MoveT(int16_t h, int16_t v);
void Move(int16_t dh, int16_t dv);
void LineT(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);

// ---------------------------------------------------------------- colour

void ForeColor(int32_t color);
void BackColor(int32_t color);
void ColorBit(int16_t whichBit);
void RGBForeColor(const RGBColor *color);
void RGBBackColor(const RGBColor *color);
void GetForeColor(RGBColor *color);
void GetBackColor(RGBColor *color);
void SetCPixel(int16_t h, int16_t v, const RGBColor *color);
void GetCPixel(int16_t h, int16_t v, RGBColor *color);
void OpColor(const RGBColor *color);
void HiliteColor(const RGBColor *color);
void GetHiliteColor(RGBColor *color);
UInt8 LMGetHiliteMode(void);
void LMSetHiliteMode(UInt8 value);
// The highlight-mode byte may live in a variable of the program's (the
// Toolbox globals record); the kit then reads and writes that byte.
void ASI_SetHiliteModeAddress(UInt8 *byteAddress);
int32_t Color2Index(const RGBColor *color);
void Index2Color(int32_t index, RGBColor *color);
bool RealColor(const RGBColor *color);

// ---------------------------------------------------------------- rectangles

void SetRec(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRec(Rect *r, int16_t dh, int16_t dv);
void InsetRec(Rect *r, int16_t dh, int16_t dv);
bool SectRec(const Rect *a, const Rect *b, Rect *dst);
void UnionRec(const Rect *a, const Rect *b, Rect *dst);
bool PtInRec(Point pt, const Rect *r);
bool EqualRec(const Rect *a, const Rect *b);
bool EmptyRect(const Rect *r);
void Pt2Rect(Point a, Point b, Rect *dst);
void PtToAngle(const Rect *r, Point pt, int16_t *angle);
int32_t PinRect(const Rect *r, Point pt);

void FrameRec(const Rect *r);
void PaintRect(const Rect *r);
void EraseRect(const Rect *r);
void InvertRec(const Rect *r);
void FillRec(const Rect *r, const Pattern *pat);

void FrameRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void EraseRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void InvertRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void FillRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight, const Pattern *pat);

void FrameOval(const Rect *r);
void PaintOval(const Rect *r);
void EraseOval(const Rect *r);
void InvertOval(const Rect *r);
void FillOval(const Rect *r, const Pattern *pat);

// angles in degrees, clockwise from 12 o'clock
void FrameArc(const Rect *r, int16_t startAngle, int16_t arcAngle);
void PaintArc(const Rect *r, int16_t startAngle, int16_t arcAngle);
void EraseArc(const Rect *r, int16_t startAngle, int16_t arcAngle);
void InvertArc(const Rect *r, int16_t startAngle, int16_t arcAngle);
void FillArc(const Rect *r, int16_t startAngle, int16_t arcAngle, const Pattern *pat);

inline void SetRect(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    SetRec(r, left, top, right, bottom);
}
inline void OffsetRect(Rect *r, int16_t dh, int16_t dv) { OffsetRec(r, dh, dv); }
inline void InsetRect(Rect *r, int16_t dh, int16_t dv) { InsetRec(r, dh, dv); }
inline bool SectRect(const Rect *a, const Rect *b, Rect *dst) { return SectRec(a, b, dst); }
inline void UnionRect(const Rect *a, const Rect *b, Rect *dst) { UnionRec(a, b, dst); }
inline bool PtInRect(Point pt, const Rect *r) { return PtInRec(pt, r); }
inline bool EqualRect(const Rect *a, const Rect *b) { return EqualRec(a, b); }
inline void FrameRect(const Rect *r) { FrameRec(r); }
inline void InvertRect(const Rect *r) { InvertRec(r); }
inline void FillRect(const Rect *r, const Pattern *pat) { FillRec(r, pat); }

// ---------------------------------------------------------------- regions

RgnHandle NewRgn(void);
void DisposeRgn(RgnHandle rgn);
void OpenRgn(void);
void CloseRgn(RgnHandle dstRgn);
void CopyRg(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRg(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void RectRgn(RgnHandle rgn, const Rect *r);
void OffsetRg(RgnHandle rgn, int16_t dh, int16_t dv);
void InsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void UnionRg(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
bool PtInRgn(Point pt, RgnHandle rgn);
bool RectInRgn(const Rect *r, RgnHandle rgn);
bool EqualRg(RgnHandle a, RgnHandle b);
bool EmptyRgn(RgnHandle rgn);

void FrameRgn(RgnHandle rgn);
void PaintRg(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRg(RgnHandle rgn);
void FillRg(RgnHandle rgn, const Pattern *pat);

inline void CopyRgn(RgnHandle src, RgnHandle dst) { CopyRg(src, dst); }
inline void SetRectRgn(RgnHandle rgn, int16_t l, int16_t t, int16_t r, int16_t b) { SetRectRg(rgn, l, t, r, b); }
inline void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) { OffsetRg(rgn, dh, dv); }
inline void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { UnionRg(a, b, dst); }
inline bool EqualRgn(RgnHandle a, RgnHandle b) { return EqualRg(a, b); }
inline void PaintRgn(RgnHandle rgn) { PaintRg(rgn); }
inline void InvertRgn(RgnHandle rgn) { InvertRg(rgn); }
inline void FillRgn(RgnHandle rgn, const Pattern *pat) { FillRg(rgn, pat); }

// ---------------------------------------------------------------- polygons

PolyHandle OpenPoly(void);
void ClosePoly(void);
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern *pat);

// ---------------------------------------------------------------- bit transfer

void CopyBits(const BitMap *srcBits, const BitMap *dstBits, const Rect *srcRect, const Rect *dstRect, int16_t mode,
              RgnHandle maskRgn);
void CopyMask(const BitMap *srcBits, const BitMap *maskBits, const BitMap *dstBits, const Rect *srcRect,
              const Rect *maskRect, const Rect *dstRect);
void CopyDeepMask(const BitMap *srcBits, const BitMap *maskBits, const BitMap *dstBits, const Rect *srcRect,
                  const Rect *maskRect, const Rect *dstRect, int16_t mode, RgnHandle maskRgn);
void ScrollRect(const Rect *r, int16_t dh, int16_t dv, RgnHandle updateRgn);
const BitMap *GetPortBitMapForCopyBits(CGrafPtr port);

// ---------------------------------------------------------------- pictures

PicHandle OpenPicture(const Rect *picFrame);
void ClosePicture(void);
void DrawPicture(PicHandle pic, const Rect *dstRect);
void KillPicture(PicHandle pic);
void PicComment(int16_t kind, int16_t dataSize, Handle dataHandle);
// Marks a picture handle as holding Windows data: a DIB after the 10-byte header.

// ---------------------------------------------------------------- patterns

void GetIndPattern(Pattern *thePat, int16_t patListID, int16_t index);
PatHandle GetPattern(int16_t patID);

// ---------------------------------------------------------------- offscreen worlds

OSErr NewGWorld(GWorldPtr *offscreenGWorld, int16_t pixelDepth, const Rect *boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags);
void DisposeGWorld(GWorldPtr offscreenGWorld);
void GetGWorld(CGrafPtr *port, GDHandle *gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);
bool LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);
GWorldFlags UpdateGWorld(GWorldPtr *offscreenGWorld, int16_t pixelDepth, const Rect *boundsRect, CTabHandle cTable,
                         GDHandle aGDevice, GWorldFlags flags);
PixMapHandle NewPixMap(void);
void DisposePixMap(PixMapHandle pm);

// ---------------------------------------------------------------- colour tables, palettes, devices

CTabHandle GetCTable(int16_t ctID);
void DisposeCTable(CTabHandle ct);
GDHandle GetMainDevice(void);
GDHandle GetDeviceList(void);
GDHandle GetNextDevice(GDHandle cur);
GDHandle GetGDevice(void);
void SetGDevice(GDHandle gdh);
GDHandle GetMaxDevice(const Rect *globalRect);
bool TestDeviceAttribute(GDHandle gdh, int16_t attribute);
int16_t ASI_MainDepth(void);

PaletteHandle NewPalette(int16_t entries, CTabHandle srcColors, int16_t srcUsage, int16_t srcTolerance);
PaletteHandle GetNewPalette(int16_t paletteID);
void DisposePalette(PaletteHandle pal);
void SetPalette(GrafPtr window, PaletteHandle pal, bool cUpdates);
PaletteHandle GetPalette(GrafPtr window);
void GetEntryColor(PaletteHandle pal, int16_t entry, RGBColor *rgb);
void SetEntryColor(PaletteHandle pal, int16_t entry, const RGBColor *rgb);
void PmForeColor(int16_t entry);
void PmBackColor(int16_t entry);
void ActivatePalette(GrafPtr window);

// ---------------------------------------------------------------- cursors and icons

void InitCursor(void);
void SetCursor(const Cursor *crsr);
CursHandle GetCursor(int16_t cursorID);
CCrsrHandle GetCCursor(int16_t crsrID);
void SetCCursor(CCrsrHandle cCrsr);
void DisposeCCursor(CCrsrHandle cCrsr);
void HideCursor(void);
void ShowCursor(void);
void ObscureCursor(void);

Handle GetIcon(int16_t iconID);
void PlotIcon(const Rect *r, Handle theIcon);
CIconHandle GetCIcon(int16_t iconID);
void PlotCIcon(const Rect *r, CIconHandle theIcon);
void DisposeCIcon(CIconHandle theIcon);

// ---------------------------------------------------------------- low-level procedures

struct QDProcs {
    ProcPtr textProc, lineProc, rectProc, rRectProc, ovalProc, arcProc, polyProc, rgnProc, bitsProc, commentProc,
        txMeasProc, getPicProc, putPicProc;
};
void SetStdProcs(QDProcs *procs);
void StdText(int16_t count, const void *textAddr, Point numer, Point denom);

// Shows what was drawn into a port's buffer now instead of at the
// program's next turn (null: every port's), so that a pause shows what it
// was drawn for. Where nothing buffers the screen, it does nothing.
void QDFlushPortBuffer(GrafPtr port);

// ---------------------------------------------------------------- the kit's own picture calls

// PICT files: 512 bytes of header (zeros), then the picture with its size
// and frame big-endian. False / null on any error; a damaged file is not read.
bool ASI_WritePictFile(PicHandle pic, const char *path);
PicHandle ASI_ReadPictFile(const char *path);
// A picture from file-order bytes (size and frame big-endian, no 512-byte
// header), and the same bytes from a picture.
PicHandle ASI_PictFromBytes(const void *data, int32_t length);
Handle ASI_PictToBytes(PicHandle pic);
// One line of text per opcode ("0x0030 frameRect (10,10,20,20)"), for
// tests; a handle of text, or null.
Handle ASI_DumpPicture(PicHandle pic);
