// Patterns from the system list and pattern resources, cursors (the state
// the backend shows), black-and-white and colour icons, and the standard
// low-level procedures.
#include <cstring>

#include "qd_internal.h"

// The system pattern list (list 0), 38 patterns, used when no 'PAT#' 0
// resource is available.
static const uint8_t kSysPats[38][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF},
    {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77}, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},
    {0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77}, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},
    {0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D}, {0x80, 0x10, 0x02, 0x20, 0x01, 0x08, 0x40, 0x04},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}, {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},
    {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x40, 0x20, 0x00, 0x02, 0x04, 0x08, 0x00},
    {0x82, 0x44, 0x39, 0x44, 0x82, 0x01, 0x01, 0x01}, {0xF8, 0x74, 0x22, 0x47, 0x8F, 0x17, 0x22, 0x71},
    {0x55, 0xA0, 0x40, 0x40, 0x55, 0x0A, 0x04, 0x04}, {0x20, 0x50, 0x88, 0x88, 0x88, 0x88, 0x05, 0x02},
    {0xBF, 0x00, 0xBF, 0xBF, 0xB0, 0xB0, 0xB0, 0xB0}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}, {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},
    {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
    {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xAA, 0x00, 0x80, 0x00, 0x88, 0x00, 0x80, 0x00}, {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    {0x08, 0x1C, 0x22, 0xC1, 0x80, 0x01, 0x02, 0x04}, {0x88, 0x14, 0x22, 0x41, 0x88, 0x00, 0xAA, 0x00},
    {0x40, 0xA0, 0x00, 0x00, 0x04, 0x0A, 0x00, 0x00}, {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01},
    {0x80, 0x80, 0x41, 0x3E, 0x08, 0x08, 0x14, 0xE3}, {0x10, 0x20, 0x54, 0xAA, 0xFF, 0x02, 0x04, 0x08},
    {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8}, {0x00, 0x08, 0x14, 0x2A, 0x55, 0x2A, 0x14, 0x08},
};

// 'PAT#': a count (native order once loaded), then 8 bytes a pattern.
void GetIndPattern(Pattern *thePat, int16_t listID, int16_t index) {
    // The index starts at 1. When neither the resource nor, for list 0, the built-in table has the
    // pattern, thePat is left as it was.
    if (!thePat) return;
    Handle h = qdGetResource(kitFourCC("PAT#"), listID);
    if (h && *h && GetHandleSize(h) >= 2) {
        int16_t n;
        std::memcpy(&n, *h, 2);
        // Pattern 3 takes bytes 18 to 25, so the handle must hold 2 + 8 * 3 = 26; the count alone
        // isn't relied on.
        if (index >= 1 && index <= n && 2 + 8 * int32_t(index) <= GetHandleSize(h)) {
            std::memcpy(thePat->pat, *h + 2 + 8 * (index - 1), 8);
            return;
        }
    }
    if (listID == 0 && index >= 1 && index <= 38) std::memcpy(thePat->pat, kSysPats[index - 1], 8);
}

// The result is the resource's own handle, not a copy.
PatHandle GetPattern(int16_t patID) {
    Handle h = qdGetResource(kitFourCC("PAT "), patID);
    if (h && *h && GetHandleSize(h) >= 8) return PatHandle(h);
    return nullptr;
}

// ---- cursors: the kit keeps the one asked for; the backend shows it

static const Cursor kStd[5] = {
    // arrow
    {{0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300,
      0x0300, 0x0000},
     {int16_t(0xC000), int16_t(0xE000), int16_t(0xF000), int16_t(0xF800), int16_t(0xFC00), int16_t(0xFE00),
      int16_t(0xFF00), int16_t(0xFF80), int16_t(0xFFC0), int16_t(0xFFE0), int16_t(0xFE00), int16_t(0xEF00),
      int16_t(0xCF00), int16_t(0x0780), int16_t(0x0780), int16_t(0x0380)},
     {1, 1}},
    // I-beam
    {{0x0C60, 0x0280, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
      0x0280, 0x0C60},
     {0},
     {8, 7}},
    // cross
    {{0x0400, 0x0400, 0x0400, 0x0400, 0x0400, int16_t(0xFFE0), 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0, 0, 0, 0, 0},
     {0},
     {5, 5}},
    // plus
    {{0, 0x0380, 0x0380, 0x0380, 0x0380, 0x3FF8, 0x3FF8, 0x3FF8, 0x0380, 0x0380, 0x0380, 0x0380, 0, 0, 0, 0},
     {0},
     {6, 6}},
    // watch
    {{0x3F00, 0x3F00, 0x3F00, 0x3F00, 0x4080, int16_t(0x8440), int16_t(0x8440), int16_t(0x8460), int16_t(0x9C40),
      int16_t(0x8040), 0x4080, 0x3F00, 0x3F00, 0x3F00, 0x3F00, 0},
     {0},
     {8, 8}},
};

static Cursor gCursor;
// Also the cursor's place in kStd, from 0 for the arrow to 4 for the watch; -1 stands for a cursor
// that matches none of them.
static int16_t gCursorId = arrowCursor;
// Calls to HideCursor not yet undone; the cursor shows at zero.
static int gHidden;
static QDCursorProc gCursorProc;
// Handles for standard cursors, made when first asked for and then kept. Entry 0 stays unused.
static CursHandle gCursHandles[5];

// The procedure gets no arguments and has to ask for the cursor and its visibility, so the state
// must be complete before this is called.
static void cursorChanged() {
    if (gCursorProc) gCursorProc();
}

// The busy watch and the cursor it stands in for.
static bool gBusy;
// Meaningful only while gBusy is set: the cursor that qdBusyCursorEnd gives back.
static Cursor gBeforeBusy;
static int16_t gBeforeBusyId;

void qdBusyCursorBegin(void) {
    // A second call would save the watch as the cursor to give back. If the program set the watch
    // itself, gBusy stays off and the matching end leaves it alone.
    if (gBusy || gCursorId == watchCursor) return;
    gBeforeBusy = gCursor, gBeforeBusyId = gCursorId;
    gCursor = kStd[watchCursor];
    gCursorId = watchCursor;
    gBusy = true;
    cursorChanged();
}

void qdBusyCursorEnd(void) {
    if (!gBusy) return;
    gBusy = false;
    gCursor = gBeforeBusy, gCursorId = gBeforeBusyId;
    cursorChanged();
}

// A cursor other than the watch set while the program has been at work
// past a second (the arrow a job ends with, its windows still to draw)
// is the one the next wait for the user gives back; the watch stays.
static bool keptForWait(const Cursor &c, int16_t id) {
    // True tells the caller to leave the shown cursor alone. The saved cursor is replaced on each
    // call, so the last one set is the one given back.
    if (id == watchCursor || !kitProgramBusy()) return false;
    gBeforeBusy = c, gBeforeBusyId = id;
    if (gBusy) return true;
    gBusy = true;
    // The program's own watch is already showing. Marking it busy is enough for the next end to
    // replace it with the saved cursor.
    if (gCursorId == watchCursor) return true;
    gCursor = kStd[watchCursor];
    gCursorId = watchCursor;
    cursorChanged();
    return true;
}

void InitCursor(void) {
    qd.arrow = kStd[0];
    // Remembers that the cursor was hidden: keptForWait may return without a notice, and the
    // backend would then not learn that it shows again.
    bool shown = gHidden > 0;
    gHidden = 0;
    if (keptForWait(kStd[0], arrowCursor)) {
        if (shown) cursorChanged();
        return;
    }
    // Ends the busy state, or a later qdBusyCursorEnd would put an old cursor over this one.
    gBusy = false;
    gCursor = kStd[0];
    gCursorId = arrowCursor;
    cursorChanged();
}

void SetCursor(const Cursor *crsr) {
    if (!crsr) return;
    // The whole record is compared, hot spot included, so a program's own copy of a standard
    // cursor is still recognised.
    int16_t id = -1;
    for (int16_t i = 0; i < 5; i++)
        if (!std::memcmp(crsr, &kStd[i], sizeof(Cursor))) id = i;
    if (keptForWait(*crsr, id)) return;
    gBusy = false;
    gCursor = *crsr;
    gCursorId = id;
    cursorChanged();
}

// A resource comes first, then the built-in shapes for 1 to 4; the arrow, 0, has no fallback here.
// A built-in handle is shared by later callers, so it must not be disposed of.
CursHandle GetCursor(int16_t cursorID) {
    Handle h = qdGetResource(kitFourCC("CURS"), cursorID);
    if (h && *h && GetHandleSize(h) >= int32_t(sizeof(Cursor))) return CursHandle(h);
    if (cursorID < 1 || cursorID > 4) return nullptr;
    if (!gCursHandles[cursorID]) {
        gCursHandles[cursorID] = CursHandle(NewHandle(sizeof(Cursor)));
        if (gCursHandles[cursorID]) **gCursHandles[cursorID] = kStd[cursorID];
    }
    return gCursHandles[cursorID];
}

// Colour cursors are shown as their black-and-white form: a handle holding
// a Cursor record.
CCrsrHandle GetCCursor(int16_t crsrID) { return reinterpret_cast<CCrsrHandle>(GetCursor(crsrID)); }
void SetCCursor(CCrsrHandle c) {
    if (c && *c) SetCursor(reinterpret_cast<const Cursor *>(*c));
}
// Nothing is freed, because the handle may be a resource or one of the shared entries in
// gCursHandles.
void DisposeCCursor(CCrsrHandle c) {}

void HideCursor(void) {
    gHidden++;
    cursorChanged();
}
// Calls nest: two hides need two shows. A show too many is ignored, so it can't cancel a later
// hide.
void ShowCursor(void) {
    if (gHidden > 0) gHidden--;
    cursorChanged();
}
void ObscureCursor(void) {}

// The pointer is to the live state, so what it shows changes with the next cursor set.
const Cursor *QDCurrentCursor(int16_t *standardId) {
    if (standardId) *standardId = gCursorId;
    return &gCursor;
}
bool QDCursorVisible(void) { return gHidden == 0; }
void QDSetCursorProc(QDCursorProc proc) { gCursorProc = proc; }

// ---- icons

Handle GetIcon(int16_t iconID) { return qdGetResource(kitFourCC("ICON"), iconID); }

// An icon is 32 rows of 4 bytes, so a handle of less than 128 is refused. CopyBits scales it to r.
void PlotIcon(const Rect *r, Handle theIcon) {
    if (!r || !theIcon || !*theIcon || GetHandleSize(theIcon) < 128) return;
    BitMap bm;
    bm.baseAddr = *theIcon;
    bm.rowBytes = 4;
    bm.bounds = Rect{0, 0, 32, 32};
    CopyBits(&bm, &qdPort()->portBits, &bm.bounds, r, srcCopy, nullptr);
}

// A colour icon in memory: the CIcon record, then the mask and the
// black-and-white bits (the record's iconMaskData), with iconData a handle
// of 32-bit pixels.
static int16_t be16(const uint8_t *p) { return int16_t((p[0] << 8) | p[1]); }
// The resource's fields are big-endian, in the order top, left, bottom, right.
static Rect beRect(const uint8_t *p) { return Rect{be16(p), be16(p + 2), be16(p + 4), be16(p + 6)}; }

// Walks the resource in order: 82 fixed bytes, mask rows, black-and-white rows, an 8-byte colour
// table header, 8 bytes a colour, then the pixel rows. Each part's length is checked before it is
// read, and a bad one gives null.
static CIconHandle parseCicn(const uint8_t *d, int32_t len) {
    if (len < 82) return nullptr;
    int32_t pixRB = be16(d + 4) & 0x3FFF, pixelSize = be16(d + 32);
    Rect bounds = beRect(d + 6);
    int32_t maskRB = be16(d + 54), bmapRB = be16(d + 68);
    int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0 || w > 256 || h > 256) return nullptr;
    if (pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8) return nullptr;
    // A row must hold the full width: 32 pixels of 4 bits need at least 16 bytes. The
    // black-and-white image may be absent, with row bytes of 0.
    if (pixRB * 8 < w * pixelSize || maskRB * 8 < w || (bmapRB && bmapRB * 8 < w)) return nullptr;
    int32_t pos = 82, maskBytes = maskRB * h, bmapBytes = bmapRB * h;
    if (pos + maskBytes + bmapBytes + 8 > len) return nullptr;
    const uint8_t *mask = d + pos;
    pos += maskBytes + bmapBytes;
    // The table stores its count less one, so 15 means 16 colours.
    int32_t ctSize = be16(d + pos + 6) + 1;
    pos += 8;
    if (ctSize < 1 || ctSize > 256 || pos + 8 * ctSize > len) return nullptr;
    // Always 256 entries, so an 8-bit index can't run past the end; an index the table doesn't
    // list comes out black.
    std::vector<uint32_t> colors(256, 0);
    for (int32_t i = 0; i < ctSize; i++) {
        const uint8_t *e = d + pos + 8 * i;
        int32_t v = be16(e) & 0xFF;
        // Components are 16 bits wide, and the high byte of each is kept.
        colors[size_t(v)] = (uint32_t(e[2]) << 16) | (uint32_t(e[4]) << 8) | e[6];
    }
    pos += 8 * ctSize;
    if (pos + pixRB * h > len) return nullptr;
    const uint8_t *pix = d + pos;
    // The mask is stored right behind the record, in the same handle; the pixels get a handle of
    // their own. If either can't be made, the other is freed.
    CIconHandle icon = CIconHandle(NewHandleClear(int32_t(sizeof(CIcon)) + maskBytes));
    Handle data = NewHandle(w * h * 4);
    if (!icon || !data) {
        if (icon) DisposeHandle(Handle(icon));
        if (data) DisposeHandle(data);
        return nullptr;
    }
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            int32_t bit = x * pixelSize;
            // The leftmost pixel is in the high bits. At 4 bits, x = 3 starts at bit 12: byte 1,
            // shifted by 8 - 4 - 4 = 0, the low half.
            uint32_t idx = (pix[y * pixRB + bit / 8] >> (8 - pixelSize - bit % 8)) & ((1u << pixelSize) - 1);
            uint32_t v = colors[idx];
            std::memcpy(*data + (size_t(y) * w + x) * 4, &v, 4);
        }
    CIcon &ci = **icon;
    // The high bit marks a pixel map rather than a bitmap, which lets PlotCIcon pass it as a
    // BitMap. A width of 32 gives 0x8080.
    ci.iconPMap.rowBytes = int16_t(0x8000 | (w * 4));
    ci.iconPMap.bounds = Rect{0, 0, int16_t(h), int16_t(w)};
    ci.iconPMap.pixelSize = 32;
    ci.iconMask.rowBytes = int16_t(maskRB);
    ci.iconMask.bounds = ci.iconPMap.bounds;
    ci.iconBMap.bounds = ci.iconPMap.bounds;
    ci.iconData = data;
    std::memcpy(reinterpret_cast<uint8_t *>(ci.iconMaskData), mask, size_t(maskBytes));
    return icon;
}

// Makes a new icon on each call, with its own copy of mask and pixels; the caller releases it with
// DisposeCIcon.
CIconHandle GetCIcon(int16_t iconID) {
    Handle h = qdGetResource(kitFourCC("cicn"), iconID);
    if (!h || !*h) return nullptr;
    return parseCicn(reinterpret_cast<const uint8_t *>(*h), GetHandleSize(h));
}

void PlotCIcon(const Rect *r, CIconHandle icon) {
    if (!r || !icon || !*icon || !(*icon)->iconData || !*(*icon)->iconData) return;
    SignedByte st = HGetState(Handle(icon));
    // The mask is inside the icon's own block, so the block must not move while CopyMask reads it.
    // The earlier state is put back afterwards, so an icon the caller had locked stays locked.
    HLock(Handle(icon));
    CIcon &ci = **icon;
    BitMap pix;
    pix.baseAddr = *ci.iconData;
    pix.rowBytes = ci.iconPMap.rowBytes;
    pix.bounds = ci.iconPMap.bounds;
    BitMap mask = ci.iconMask;
    mask.baseAddr = reinterpret_cast<Ptr>(ci.iconMaskData);
    CopyMask(&pix, &mask, &qdPort()->portBits, &pix.bounds, &mask.bounds, r);
    HSetState(Handle(icon), st);
}

void DisposeCIcon(CIconHandle icon) {
    if (!icon) return;
    // The pixels go first, since their handle is stored in the record freed next.
    if (*icon && (*icon)->iconData) DisposeHandle((*icon)->iconData);
    DisposeHandle(Handle(icon));
}

// Leaves every entry null.
void SetStdProcs(QDProcs *procs) {
    if (procs) std::memset(procs, 0, sizeof *procs);
}
