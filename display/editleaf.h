// Control leaves the user edits or flips in place: a text (STREDITLEAF), a
// column of numbers (NumvEdit, a NUMVLEAF whose rows open the in-place
// edit box) and a node showing one of its children at a time (Flip).
#pragma once
#include <cstdint>

#include "display/dsptext.h"

struct DocRecord;

struct DspStrEditLeaf {
    DspStrLeaf s;
    int16_t minWidth;
    uint8_t owned;  // the text is the leaf's own block once edited
    DocRecord *report;
};

typedef void (*DspNumvEditProc)(intptr_t refcon, int32_t row);
struct DspNumvEdit {
    DspNumvLeaf n;
    DspNumvEditProc proc;
    intptr_t refcon;
};

enum : int32_t { dspFlipOne = 0, dspFlipStacked = 1, dspFlipSideBySide = 2 };
struct DspFlip {
    DspNode hdr;
    int32_t mode;
    int32_t current;
    int32_t count;  // set by layout
};

DspNode *dspNewStrEditLeaf(int16_t minWidth, const unsigned char *text);
// The owned flag: non-zero once the user has edited the text.
uint8_t dspStrEditGetText(DspNode *leaf, const unsigned char **text);
void dspStrEditDone(void *leaf, const unsigned char *chars, int16_t length, const Rect *box);

DspNode *dspNewNumvEdit(int32_t count, void *values, int16_t width, int16_t decimals, const unsigned char *label,
                        uint16_t helpId, DspNumvEditProc proc, intptr_t refcon);
void dspNumvEditRow(DspNode *leaf, int32_t row);
void dspNumvEditDone(void *leaf, const unsigned char *chars, int16_t length, const Rect *box);
void dspFreezeNumvEdit(DspNode *tree);
Boolean dspIsNumvLeaf(const DspNode *node);
Boolean dspIsNumvEdit(const DspNode *node);

DspNode *dspNewFlip(DspNode *a, DspNode *b);
