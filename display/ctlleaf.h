// Control leaves: what makes a report live. A push button (BUTLEAF), a
// column of check boxes (checkLEAF), a wrapper whose clicks go to a
// procedure (CLICKER) and rows of sliders with optional limits and markers
// (SLIDERLEAF). Each click first goes through the common tool handling of
// leaves; the leaf acts only when that leaves the click to it.
#pragma once
#include <cstdint>

#include "display/dspnode.h"

typedef int32_t (*DspButProc)(uintptr_t data, int32_t code);
typedef int32_t (*DspCheckProc)(intptr_t refcon, int32_t index, uint8_t newState);
typedef int32_t (*DspClickerProc)(intptr_t a, intptr_t b, Point p, const Rect *r);
typedef void (*DspSliderProc)(intptr_t refcon, int32_t index);

struct DspButLeaf {
    DspNode hdr;
    const unsigned char *title;
    int32_t code;  // negative: the title in the Headings style
    uintptr_t data;
    DspButProc proc;
};

enum : uint8_t { dspCheckOn = 0x01, dspCheckDisabled = 0x02 };

struct DspCheckLeaf {
    DspNode hdr;
    int32_t count;
    const void *labels;  // string pointers, or one packed block
    uint16_t packed;
    uint8_t *states;
    int32_t rowHeight;
    intptr_t refcon;
    DspCheckProc proc;
};

struct DspClicker {
    DspNode hdr;  // the child is the first child
    intptr_t a, b;
    DspClickerProc proc;
};

struct DspSliderLeaf {
    DspNode hdr;
    int32_t count;
    double *values;
    double *lows, *highs;
    double *lower, *upper, *markers;  // optional
    intptr_t refcon;
    DspSliderProc drag, end;
};

DspNode *dspNewButLeaf(const unsigned char *title, int32_t code, uintptr_t data, DspButProc proc);
DspNode *dspNewCheckLeaf(int32_t count, uint8_t *states, const void *labels);
void dspCheckLeafSetProc(DspNode *leaf, DspCheckProc proc, intptr_t refcon);
void dspCheckBoxDraw(Point topLeft, uint8_t state, int16_t size);
DspNode *dspNewClicker(DspNode *child, intptr_t a, intptr_t b, DspClickerProc proc);
DspNode *dspNewSliderLeaf(int32_t count, double *values, double *lows, double *highs, intptr_t refcon,
                          DspSliderProc drag, DspSliderProc end);
void dspSliderSetProc(DspNode *leaf, double *lower, double *upper, double *markers);
int16_t dspSliderValueToPos(double value, double low, double high, int16_t p0, int16_t p1);
double dspSliderPosToValue(int16_t pixel, double low, double high, int16_t p0, int16_t p1);
Boolean dspIsButLeaf(const DspNode *node);
Boolean dspIsCheckLeaf(const DspNode *node);
Boolean dspIsSliderLeaf(const DspNode *node);
