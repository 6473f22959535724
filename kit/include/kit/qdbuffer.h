// The kit's own interface between QuickDraw and the backends: the pixel
// buffer behind a port, the screen's size, the cursor to show, the hook that
// tells a backend which part of a buffer changed, and PNG files of buffers.
//
// A port's pixels are 32-bit 0x00RRGGBB (little-endian B, G, R, X in memory,
// as a top-down 32-bit Windows DIB), rows of rowBytes bytes, top row first.
#pragma once
#include "kit/quickdraw.h"

struct QDBuffer {
    uint32_t *pixels;  // top-left pixel; null when the port draws into 1-bit bits
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    Rect bounds;  // the buffer's rectangle in the port's local coordinates
};

// Gives a port (plain or colour) its own buffer of width x height pixels,
// filled white; portRect, visRgn and the bounds become (0, 0, height, width)
// with the origin kept. A second call resizes, keeping the overlapping
// pixels. False when memory runs out.
bool QDAllocPortPixels(GrafPtr port, int16_t width, int16_t height);
// Where the buffer's top-left pixel lies on the screen (for LocalToGlobal
// and GlobalToLocal); windows move it, offscreen ports keep (0, 0).
void QDSetPortScreenPos(GrafPtr port, int16_t h, int16_t v);
// The buffer a port draws into; false when its bits are not 32-bit.
bool QDGetPortBuffer(GrafPtr port, QDBuffer *buf);

// Called after drawing with the changed rectangle in buffer pixels (0, 0 is
// the buffer's top-left). One procedure for all ports; null for none.
// Returns the procedure it replaces.
typedef void (*QDChangedProc)(GrafPtr port, const Rect *bufferRect);
QDChangedProc QDSetChangedProc(QDChangedProc proc);

// The procedure QDFlushPortBuffer calls: the backend shows the port's
// changed pixels at once. Null for none.
typedef void (*QDFlushProc)(GrafPtr port);
QDFlushProc QDSetFlushProc(QDFlushProc proc);

// The screen: its size sets qd.screenBits.bounds and the main device.
void QDSetScreenSize(int16_t width, int16_t height);

// The cursor the program asked for (SetCursor / SetCCursor); the id is the
// standard id when known (arrowCursor, iBeamCursor, watchCursor ...), else -1.
const Cursor *QDCurrentCursor(int16_t *standardId);
bool QDCursorVisible(void);
typedef void (*QDCursorProc)(void);
void QDSetCursorProc(QDCursorProc proc);  // told when the cursor changes

// PNG files of buffers (for tests and people): save a port's buffer, or
// compare it with a stored PNG; the compare returns the number of differing
// pixels, or -1 when the file cannot be read or the sizes differ.
bool QDSavePNG(GrafPtr port, const char *path);
bool QDSaveBufferPNG(const QDBuffer *buf, const char *path);
int32_t QDComparePNG(GrafPtr port, const char *path);
