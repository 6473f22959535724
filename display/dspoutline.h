// Outline and wrapper nodes: REVEAL (an outline section opened and closed
// by its title box), BORDER (margins, background, frame sides), IFNODE (one
// of two children by a platform's option byte), IFSHOW (screen only),
// PICSET (goes into the journal as a picture) and BUTTONLEAF (a leaf the
// platform draws and answers through two procedures of its own).
#pragma once
#include "display/dspnode.h"

enum : uint8_t {
    dspBorderTop = 0x01,
    dspBorderLeft = 0x02,
    dspBorderBottom = 0x04,
    dspBorderRight = 0x08,
    dspBorderKeepInk = 0x10,
    dspBorderWhite = 0x20,
    dspBorderPrefBack = 0x40,
    dspBorderEtched = 0x80
};

struct DspBorder {
    DspNode hdr;
    Rect margins;
    uint8_t style;
};

struct DspReveal {
    DspNode hdr;
    Rect titleBox;
    uint8_t open;
};

struct DspIfNode {
    DspNode hdr;
    const uint8_t *flag;
};

typedef void (*DspButtonDrawProc)(const Rect *r, int32_t v1, int32_t v2);
typedef int32_t (*DspButtonClickProc)(Point p, const Rect *r, int32_t v1, int32_t v2);

struct DspButtonLeaf {
    DspNode hdr;
    Point size;
    int32_t outsideClicks;
    int32_t value1, value2;
    DspButtonDrawProc draw;
    DspButtonClickProc click;
};

DspNode *dspNewBorder(Rect margins, uint8_t style, DspNode *child);
DspNode *dspNewBorderRect(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t style, DspNode *child);
DspNode *dspNewReveal(Boolean open, uint16_t helpId, DspNode *title, DspNode *content);
Boolean dspIsReveal(const DspNode *node);
void dspRevealSetOpenAll(DspNode *node, Boolean open);
void dspRevealSetOpenLike(DspNode *root, DspNode *title, Boolean open);
DspNode *dspNewIfNodeAlt(const uint8_t *flag, DspNode *shown, DspNode *alternative);
DspNode *dspNewIfNode(const uint8_t *flag, DspNode *child);
DspNode *dspNewIfShow(DspNode *child);
DspNode *dspNewPicSet(DspNode *child);
DspNode *dspNewButtonLeaf(Point size, int32_t v1, int32_t v2, DspButtonDrawProc draw, DspButtonClickProc click);
void dspSetLeafSize(DspNode *node, Point size);
void dspSetLeafSizeAlt(DspNode *node, Point size);
Boolean dspTrackButtonBox(const Rect *r);
// The child an IFNODE shows (layout, draw, click) and the one it writes
// and copies.
DspNode *dspIfNodeChosen(const DspNode *node);
DspNode *dspIfNodeWritten(const DspNode *node);

void dspOutlineRegisterClasses(void);
