// The graph frame: the plotting area of a graph, clipped, on its own
// background, with rings that keep frames and axis leaves the same width or
// height, a resize handle, and the magnifier's hand-off to its axes. Leaves
// inside draw in the frame's coordinates and ask it for their rectangle.
#pragma once
#include <cstdint>

#include "display/dspnode.h"

// The fields every frame leaf (axis leaves, titles) shares with a frame.
struct DspFrameLeaf {
    DspNode hdr;
    Point size;  // v height, h width
    DspNode *widthRing;
    DspNode *heightRing;
};

struct DspGFrame {
    DspNode hdr;  // help ID doubles as the frame ID
    Point size;
    DspNode *widthRing;
    DspNode *heightRing;
    uint8_t drawing;
    int8_t background;  // 0 preference, 1 white, 2 black, 3+ left alone
    uint32_t flags;     // 0x08 help passes, 0x40 scissors pass, 0x100 no zoom
    RgnHandle savedClip;
    RgnHandle frameClip;
};

void dspFrameRegisterClass(void);
DspNode *dspNewGFrame(Point size, uint16_t frameId, DspNode *a, DspNode *b);
void dspFrameSetFlags(DspNode *frame, uint32_t flags);
DspNode *dspFrameSetBackground(int8_t mode, DspNode *frame);
void dspFrameSetSize(DspNode *frame, int16_t width, int16_t height);
void dspFrameSetSizePt(DspNode *frame, Point size);
Point dspFrameGetSize(const DspNode *frame);
void dspFramePropagateSize(DspNode *frame);
void dspFrameSyncSize(DspNode *root, DspNode *frame);
void dspFrameLinkWidth(DspNode *a, DspNode *b);
void dspFrameLinkHeight(DspNode *a, DspNode *b);
void dspFrameUnlinkWidth(DspNode *a, DspNode *b);
void dspFrameClipBegin(DspNode *frame);
void dspFrameClipEnd(DspNode *frame);
void dspFrameDrawHandle(DspNode *frame);
int32_t dspFrameTrackResize(DspNode *frame, Point p);
// The frame rendered as a bitmap by the debug option byte (high nibble a:
// depth 2^(a-1) bits, low nibble m: scale 2^(m-1)) and put back in a
// picture of the frame's size; null when the option asks for no depth or
// scale, or the off-screen world cannot be made.
PicHandle dspFramePicture(DspNode *frame);
PicHandle dspFramePictureWith(DspNode *frame, uint8_t option);
Point dspGraphLeafLayout(DspNode *leaf, Point origin);
Point dspFrameLayout(DspNode *node, Point origin);
Boolean dspIsGFrame(const DspNode *node);
