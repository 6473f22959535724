// Report text items (class DispItemTxt): the titles and free texts a user
// adds to a report, edited in place and written to the journal in their
// style.
#pragma once
#include <cstdint>

#include "display/dspnode.h"

struct DispItemTxt {
    DspNode header;
    Point size;  // height, width
    DspNode *widthRing;
    DspNode *heightRing;
    DspNode *owner;  // the list it was added to
    StringHandle text;
    uint8_t edited;
    int32_t style;      // 0 Text, 1 Headings, 2 Titles
    int32_t alignment;  // 0 left, 1 centred, -1 right
};

enum : uint16_t { dspItemTxtHelpId = 6005 };
enum : int16_t { dspItemTxtDefaultsList = 16018, dspItemTxtTitleItem = 42, dspItemTxtTextItem = 43 };

DspNode *dspNewDispItemTxt(Point size, ConstStr255Param text, int16_t style, int16_t alignment);
DspNode *dspAddItemTxt(Point size, DspNode *list, ConstStr255Param text, int16_t style, int16_t alignment);
DspNode *dspNewTitleItem(DspNode *list, const Rect *content, Boolean isTitle, ConstStr255Param text);
Boolean dspIsItemTxt(const DspNode *node);
void dspItemTxtDone(void *item, const unsigned char *text, int16_t length, const Rect *rect);
