// Pop-up leaves: the option icon (POPUPLEAF) through which a report offers
// a platform's options from a menu of the resource file, and the choice box
// (PopoverLEAF) that shows its current choice and offers a few more given
// as one string. Also the search for a menu item by its text path, which
// lets saved and scripted choices name an option.
#pragma once
#include <cstdint>

#include "display/dspnode.h"
#include "kit/menu.h"

typedef int32_t (*DspPopupCheckProc)(MenuHandle menu, uintptr_t ref1, uintptr_t ref2, unsigned char *states);
typedef int32_t (*DspPopupItemProc)(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t menuId, int16_t modifiers,
                                    int32_t zero);
typedef void (*DspPopoverProc)(uintptr_t ref1, uintptr_t ref2, int32_t menuResult);

struct DspPopupLeaf {
    DspNode hdr;
    int32_t menuId;
    MenuHandle menu;
    unsigned char *itemStates;  // one byte per item; empty disables the pop-up
    uintptr_t ref1, ref2;
    DspPopupCheckProc check;
    DspPopupItemProc itemProc;
};

struct DspPopoverLeaf {
    DspNode hdr;
    const unsigned char *choices;     // entries separated by ';'
    int32_t *current;                 // 0-based
    const unsigned char *itemStates;  // bit 0x80 disables a choice
    int16_t height, width;
    uintptr_t ref1, ref2;
    DspPopoverProc proc;
};

// What the item procedure gets as modifiers.
enum : int16_t { dspPopupPlain = 3, dspPopupCommand = 11 };

DspNode *dspNewPopupLeaf(int32_t menuId, unsigned char *itemStates, uintptr_t ref1, uintptr_t ref2,
                         DspPopupItemProc itemProc, DspPopupCheckProc check);
DspNode *dspNewPopupLeafStd(int32_t menuId, unsigned char *itemStates, uintptr_t ref1, uintptr_t ref2,
                            DspPopupItemProc itemProc);
MenuHandle dspPopupLeafMenu(DspNode *leaf);
int32_t dspPopupItemText(MenuHandle menu, uintptr_t ref1, uintptr_t ref2, unsigned char *states);
int32_t dspPopupMarkProc(MenuHandle menu, uintptr_t ref1, uintptr_t ref2, unsigned char *states);
// The default item procedure: ref1 is the state string, ref2 the node.
int32_t dspPopupToggleItem(uintptr_t states, uintptr_t node, int16_t item, int16_t menuId, int16_t modifiers,
                           int32_t zero);
Boolean dspIsPopupLeaf(const DspNode *node);
int32_t dspPopupLeafFindItem(DspNode *leaf, const unsigned char *path);

// path: Pascal strings one after another, the item's text, then its
// submenu item's text and so on.
int32_t dspFindMenuItem(int16_t menuId, const unsigned char *path);
int32_t dspMenuItemCode(int16_t item, int16_t menuId);

DspNode *dspNewPopoverLeaf(const unsigned char *choices, int32_t *current, const unsigned char *itemStates,
                           DspPopoverProc proc, uintptr_t ref1, uintptr_t ref2);
const unsigned char *dspChoiceText(const unsigned char *choices, int32_t n);
Boolean dspIsPopoverLeaf(const DspNode *node);

// The option pop-up of the outline titled title: the first POPUPLEAF beside
// the title box (the aside) of the first REVEAL whose title text matches (as
// menu texts do), else the first in that outline; null when there is none.
DspNode *dspFindOutlinePopup(DspNode *root, const unsigned char *title);
