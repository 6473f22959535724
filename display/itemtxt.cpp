// Report text items. See itemtxt.h.
#include "display/itemtxt.h"

#include <cstring>

#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dsptext.h"
#include "display/jrnout.h"
#include "foundation/editbox.h"
#include "foundation/pstring.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "kit/textedit.h"
#include "shell/appstate.h"
#include "shell/docs.h"

static DspClass *gClass;

static DispItemTxt *itemOf(DspNode *n) { return reinterpret_cast<DispItemTxt *>(n); }

Boolean dspIsItemTxt(const DspNode *node) { return gClass && dspIsClass(node, gClass); }

static Point itemLayout(DspNode *n, Point o) {
    n->origin = o;
    for (DspNode *c = n->firstChild; c; c = c->next) c->cls->layout(c, o);
    n->extent = Point{int16_t(o.v + itemOf(n)->size.v), int16_t(o.h + itemOf(n)->size.h)};
    return n->extent;
}

static Rect textRect(DspNode *n) {
    Rect r = dspNodeRect(n);
    InsetRect(&r, 4, 4);
    return r;
}

static void itemDraw(DspNode *n, RgnHandle region) {
    DispItemTxt *it = itemOf(n);
    Rect r = dspNodeRect(n);
    if (region && !RectInRgn(&r, region)) return;
    drawGroupBegin();
    dspSetTextStyle(int16_t(it->style));
    Rect tr = textRect(n);
    if (it->text) {
        HLock(reinterpret_cast<Handle>(it->text));
        TextBox(*it->text + 1, (*it->text)[0], &tr, int16_t(it->alignment));
        HUnlock(reinterpret_cast<Handle>(it->text));
    }
    dspSetTextStyle(0);
    drawGroupEnd();
}

static void openEditBox(DispItemTxt *it) {
    Str255 s;
    pstrCopy(it->text ? *it->text : PSTR(""), s);
    Rect tr = textRect(&it->header);
    utilEditBoxOpen(it, s, &tr, int16_t(it->alignment), int16_t(it->style), 0, dspItemTxtDone);
}

static int32_t itemClick(DspNode *n, Point p) {
    int32_t r = dspLeafClickTool(n, p);
    if (r >= 0) return r;
    DispItemTxt *it = itemOf(n);
    it->edited = 1;
    if (appEventModifiers() & appCmdBit) return 1;
    openEditBox(it);
    return 2;
}

static void itemDispose(DspNode *n) {
    DispItemTxt *it = itemOf(n);
    if (utilEditBoxOwner() == it) utilEditBoxClose();
    if (it->text) DisposeHandle(reinterpret_cast<Handle>(it->text));
    it->text = nullptr;
    dspDisposeNode(n);
}

static int32_t itemWriteText(DspNode *n, int32_t line) {
    DispItemTxt *it = itemOf(n);
    if (line == 1 && it->text) {
        Str255 s;
        pstrCopy(*it->text, s);
        switch (it->style) {
            case 0: jrnPutText(s); break;
            case 1: jrnPutHeading(s); break;
            case 2: jrnPutTitle(s); break;
            default: break;
        }
    }
    return line - 1;
}

DspNode *dspNewDispItemTxt(Point size, ConstStr255Param text, int16_t style, int16_t alignment) {
    if (!gClass)
        gClass = dspNewClass(PSTR("DispItemTxt"), sizeof(DispItemTxt), itemLayout, itemDraw, itemClick, itemDispose,
                             itemWriteText);
    if (!gClass) return nullptr;
    DspNode *n = dspNew(gClass);
    if (!n) return nullptr;
    DispItemTxt *it = itemOf(n);
    it->size = size;
    it->widthRing = it->heightRing = n;
    it->style = style;
    it->alignment = alignment;
    it->text = NewString(text ? text : PSTR(""));
    if (!it->text) {
        dspDispose(n);
        return nullptr;
    }
    return n;
}

DspNode *dspAddItemTxt(Point size, DspNode *list, ConstStr255Param text, int16_t style, int16_t alignment) {
    DspNode *n = dspNewDispItemTxt(size, text, style, alignment);
    if (!n) return nullptr;
    itemOf(n)->owner = list;
    n->helpId = dspItemTxtHelpId;
    if (list) dspAppendChild(list, n);
    return n;
}

DspNode *dspNewTitleItem(DspNode *list, const Rect *content, Boolean isTitle, ConstStr255Param text) {
    int16_t style = isTitle ? 2 : 0, alignment = isTitle ? 1 : 0;
    Str255 s;
    if (text) pstrCopy(text, s);
    else GetIndString(s, dspItemTxtDefaultsList, isTitle ? dspItemTxtTitleItem : dspItemTxtTextItem);
    dspSetTextStyle(style);
    int16_t width = int16_t(StringWidth(s) + 10);
    dspSetTextStyle(0);
    if (content && content->right - content->left > width) width = int16_t(content->right - content->left);
    Point size = {int16_t(dspTextLineHeight(style) + 10), width};
    return dspAddItemTxt(size, list, s, style, alignment);
}

void dspItemTxtDone(void *item, const unsigned char *text, int16_t length, const Rect *) {
    DispItemTxt *it = static_cast<DispItemTxt *>(item);
    if (length > 0) {
        Handle h = reinterpret_cast<Handle>(it->text);
        if (h && GetHandleSize(h) != length + 1) SetHandleSize(h, length + 1);
        if (h && MemError() == noErr && GetHandleSize(h) == length + 1) {
            (*h)[0] = char(length);
            std::memcpy(*h + 1, text, size_t(length));
        }
    } else if (it->owner) {
        dspRemoveChild(it->owner, &it->header);  // disposes the item
        if (DocRecord *r = docFront()) docInval(r);
    }
    dspSetTextStyle(0);
}
