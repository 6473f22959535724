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

// The style pop-up (62) of an option-click and its submenus: text style
// (63, items Text, Headings, Titles) and alignment (64: centred, left,
// right). index is 0-based.
enum : int16_t { dspItemTxtPopupMenu = 62, dspItemTxtStyleMenuId = 63, dspItemTxtAlignMenuId = 64 };
void dspItemTxtStyleMenu(DspNode *item, int16_t menuId, int16_t index);
void dspItemTxtMarkMenus(DspNode *item);
void dspItemTxtDropMenus(void);
// The item whose text the in-place edit box holds, or null.
DspNode *dspItemTxtEdited(void);

// The report's pop-up menu (436): what items 1 to 6 offer. The shell
// passes the report's help topic, 1, 1, 0 and twice whether the root is a
// VPAGE.
enum : int16_t { dspReportMenuId = 436 };
enum : int16_t {
    dspReportHelp = 1,
    dspReportOpenAll = 2,
    dspReportCloseAll = 3,
    dspReportAddTitle = 5,
    dspReportAddText = 6,
    dspReportTextStyle = 8,
    dspReportAlignment = 9,
    dspReportPageBreaks = 10
};
struct DspReportMenuFlags {
    int32_t helpTopic;
    int16_t item2, item3, item4, item5, item6;
};
struct DocRecord;
struct WinObject;
int32_t dspReportPopupMenu(DocRecord *report, WinObject *o, DspNode *titleList, DspNode *textList,
                           const DspReportMenuFlags *flags);

// The clipped label leaf (svdspLabel): one string in the Headings style,
// read upward when vertical.
struct DspSvdspLabel {
    DspNode header;
    Point size;
    DspNode *widthRing;
    DspNode *heightRing;
    StringHandle string;
    RgnHandle savedClip;
    RgnHandle clip;
    int32_t vertical;
};
DspNode *dspNewSvdspLabel(Point size, StringHandle string, Boolean vertical);
void dspLabelDraw(DspNode *leaf, RgnHandle region);
void dspLabelDispose(DspNode *leaf);
