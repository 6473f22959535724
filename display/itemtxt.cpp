// Report text items. See itemtxt.h.
#include "display/itemtxt.h"

#include <cstring>

#include "display/draw.h"
#include "display/dspoutline.h"
#include "display/gframe.h"
#include "display/rottext.h"
#include "kit/menu.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "shell/print.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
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

// Draws and edits text items in a report, runs the report's pop-up menu that adds and formats
// them, and draws a clipped label leaf with horizontal or vertical text. A click on an item, or
// its creation from the pop-up, puts a copy of its text in the shared edit box, whose callback
// dspItemTxtDone writes the result back or removes an emptied item. gEdited and the box's current
// owner together tell which item the menus act on. Items in a list are joined through a width
// ring, which an item must leave before it is disposed. Both leaf classes are created on first
// use.
static DspClass *gClass;

static DispItemTxt *itemOf(DspNode *n) { return reinterpret_cast<DispItemTxt *>(n); }

Boolean dspIsItemTxt(const DspNode *node) { return gClass && dspIsClass(node, gClass); }

// Children are all laid out at the item's own origin and do not affect its extent, which is the
// bottom right corner computed from the stored size alone.
static Point itemLayout(DspNode *n, Point o) {
    n->origin = o;
    for (DspNode *c = n->firstChild; c; c = c->next) c->cls->layout(c, o);
    n->extent = Point{int16_t(o.v + itemOf(n)->size.v), int16_t(o.h + itemOf(n)->size.h)};
    return n->extent;
}

// The inset of 4 on every side is shared by drawing and the edit box, so text does not shift when
// editing starts. dspNewTitleItem allows for it when it adds 10 to its measurements.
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
        // TextBox gets a pointer into the relocatable block, so the handle stays locked for the
        // call; the + 1 skips the Pascal length byte.
        HLock(reinterpret_cast<Handle>(it->text));
        TextBox(*it->text + 1, (*it->text)[0], &tr, int16_t(it->alignment));
        HUnlock(reinterpret_cast<Handle>(it->text));
    }
    dspSetTextStyle(0);
    drawGroupEnd();
}

// The edit box's owner is any record; only an item opened here is an item.
static DispItemTxt *gEdited;

// gEdited can outlast the editing session, and the box may since have been opened for some other
// record, so the pointer counts only while the box still names it as owner.
DspNode *dspItemTxtEdited(void) {
    if (gEdited && utilEditBoxOwner() == gEdited) return &gEdited->header;
    return nullptr;
}

static void openEditBox(DispItemTxt *it) {
    Str255 s;
    pstrCopy(it->text ? *it->text : PSTR(""), s);
    Rect tr = textRect(&it->header);
    gEdited = it;
    utilEditBoxOpen(it, s, &tr, int16_t(it->alignment), int16_t(it->style), 0, dspItemTxtDone);
}

// The tool and the resize tracking get the click first, and either can end it. After that,
// modifier bit 2 returns 1 without editing, bit 4 shows the style and alignment pop-up, and a
// plain click opens the edit box.
static int32_t itemClick(DspNode *n, Point p) {
    int32_t r = dspLeafClickTool(n, p);
    if (r >= 0) return r;
    if (dspFrameTrackResize(n, p) > 0) return 2;
    DispItemTxt *it = itemOf(n);
    it->edited = 1;
    int16_t mods = appModifierCode();
    if (mods & 2) return 1;
    if (mods & 4) {
        dspItemTxtMarkMenus(n);
        int16_t chosen = 0;
        int16_t item = menuPopUp(nullptr, dspItemTxtPopupMenu, nullptr, p, &chosen);
        if (item > 0 && (chosen == dspItemTxtStyleMenuId || chosen == dspItemTxtAlignMenuId))
            dspItemTxtStyleMenu(n, chosen, int16_t(item - 1));
        dspItemTxtDropMenus();
        return 2;
    }
    openEditBox(it);
    return 2;
}

// The index is zero-based, so callers subtract 1 from the menu item number. A null node, an index
// out of range or the value already set changes nothing. The node is invalidated here only when
// the edit box setter returns zero.
void dspItemTxtStyleMenu(DspNode *n, int16_t menuId, int16_t index) {
    if (!n) return;
    DispItemTxt *it = itemOf(n);
    Boolean open = 0;
    bool changed = false;
    if (menuId == dspItemTxtStyleMenuId) {
        if (index < 0 || index > 2 || index == it->style) return;
        it->style = index;
        changed = true;
        open = utilEditBoxSetFont(index);
    } else if (menuId == dspItemTxtAlignMenuId) {
        // Maps menu order to alignment values: the third item arrives as index 2 and stores -1.
        // dspItemTxtMarkMenus holds the inverse mapping, so the two must change together.
        static const int32_t kAlign[3] = {1, 0, -1};
        if (index < 0 || index > 2 || kAlign[index] == it->alignment) return;
        it->alignment = kAlign[index];
        changed = true;
        open = utilEditBoxSetAlign(int16_t(it->alignment));
    }
    if (changed && !open) dspInvalNode(n);
}

// Item numbers start at 1, so passing 0 for checked clears every mark.
static void markOnly(MenuHandle m, int16_t checked) {
    if (!m) return;
    for (int16_t i = 1, k = CountMItems(m); i <= k; i++) CheckItem(m, i, i == checked);
}

void dspItemTxtMarkMenus(DspNode *n) {
    DispItemTxt *it = n ? itemOf(n) : nullptr;
    MenuHandle a = menuInsertById(dspItemTxtAlignMenuId);
    int16_t align = !it ? 0 : it->alignment == 1 ? 1 : it->alignment == 0 ? 2 : it->alignment == -1 ? 3 : 0;
    markOnly(a, align);
    MenuHandle s = menuInsertById(dspItemTxtStyleMenuId);
    markOnly(s, int16_t(it && it->style >= 0 && it->style <= 2 ? it->style + 1 : 0));
}

// Does nothing when the menu is not installed, so callers may drop menus they never inserted. The
// menu leaves the menu list before its handle is disposed, or the list would keep a dead handle.
static void dropMenu(int16_t id) {
    MenuHandle m = GetMenuHandle(id);
    if (!m) return;
    menuDeleteById(id);
    DisposeMenu(m);
}

void dspItemTxtDropMenus(void) {
    dropMenu(dspItemTxtAlignMenuId);
    dropMenu(dspItemTxtStyleMenuId);
}

static void itemDispose(DspNode *n) {
    DispItemTxt *it = itemOf(n);
    // The box is closed while the text handle still exists, because the box's callback writes into
    // that handle.
    if (utilEditBoxOwner() == it) utilEditBoxClose();
    if (gEdited == it) gEdited = nullptr;
    // A ring must not keep pointing at a disposed member.
    if (it->widthRing != n) dspFrameUnlinkWidth(it->widthRing, n);
    if (it->text) DisposeHandle(reinterpret_cast<Handle>(it->text));
    it->text = nullptr;
    dspDisposeNode(n);
}

// The line number counts down through the node: a call with 3 writes nothing and returns 2, while
// a call with 1 writes the text and returns 0. The style picks the journal call.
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
    // A ring of one points at its own node; itemDispose relies on this to see that there is
    // nothing to unlink.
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

// With a null list the item is returned unattached and without an owner, and dspItemTxtDone then
// keeps its old text when the edit comes back empty.
DspNode *dspAddItemTxt(Point size, DspNode *list, ConstStr255Param text, int16_t style, int16_t alignment) {
    DspNode *n = dspNewDispItemTxt(size, text, style, alignment);
    if (!n) return nullptr;
    itemOf(n)->owner = list;
    n->helpId = dspItemTxtHelpId;
    // Only items share these rings: a ring through a node without the
    // frame-leaf fields would write into that node's own fields.
    if (list && list->firstChild && dspIsItemTxt(list->firstChild)) dspFrameLinkWidth(list->firstChild, n);
    // Appending comes after the ring test; in an empty list the new item would otherwise be its
    // own firstChild and be linked to itself.
    if (list) dspAppendChild(list, n);
    return n;
}

DspNode *dspNewTitleItem(DspNode *list, const Rect *content, Boolean isTitle, ConstStr255Param text) {
    int16_t style = isTitle ? 2 : 0, alignment = isTitle ? 1 : 0;
    Str255 s;
    if (text) pstrCopy(text, s);
    else GetIndString(s, dspItemTxtDefaultsList, isTitle ? dspItemTxtTitleItem : dspItemTxtTextItem);
    // StringWidth measures in the current text style, so the item's style must be set first.
    dspSetTextStyle(style);
    // A string 90 wide gives an item 100 wide; the inset of 4 per side leaves 92 for the text.
    // Wider content stretches the item to the content's width.
    int16_t width = int16_t(StringWidth(s) + 10);
    dspSetTextStyle(0);
    if (content && content->right - content->left > width) width = int16_t(content->right - content->left);
    Point size = {int16_t(dspTextLineHeight(style) + 10), width};
    return dspAddItemTxt(size, list, s, style, alignment);
}

// The text arrives without a length byte, so the handle is sized to length + 1: 3 characters need
// 4 bytes. The length must fit in one byte. If the resize fails the old text stays.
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
        // The ring is left while the item still exists; after dspRemoveChild the item pointer must
        // not be used.
        dspFrameUnlinkWidth(it->owner->firstChild, &it->header);
        if (gEdited == it) gEdited = nullptr;
        dspRemoveChild(it->owner, &it->header);  // disposes the item
        if (DocRecord *r = docFront()) docInval(r);
    }
    dspSetTextStyle(0);
}

// ---- the report pop-up ------------------------------------------------------------

static void openOn(DocRecord *report, DspNode *item) {
    // The edit box takes its rectangle from the item's placement, so a newly added item has to be
    // laid out first.
    docRelayout(report, item);
    openEditBox(itemOf(item));
}

// Returns 0 when the report, window or menu is missing or nothing was chosen, otherwise 1. A null
// f counts as all flags zero.
int32_t dspReportPopupMenu(DocRecord *report, WinObject *o, DspNode *titleList, DspNode *textList,
                           const DspReportMenuFlags *f) {
    if (!report || !o) return 0;
    MenuHandle m = GetMenuHandle(dspReportMenuId);
    if (!m) m = menuInsertById(dspReportMenuId);
    if (!m) return 0;
    DspNode *edited = dspItemTxtEdited();
    int32_t flags[6] = {f ? f->helpTopic : 0, f ? f->item2 : 0, f ? f->item3 : 0,
                        f ? f->item4 : 0,     f ? f->item5 : 0, f ? f->item6 : 0};
    // Byte 0 holds 10 and ten entry bytes follow, so flags[0] lands in states[1]. Entries 8 and 9
    // depend on whether an item is being edited, and entry 10 on the page view.
    unsigned char states[11];
    states[0] = 10;
    for (int i = 0; i < 6; i++) states[1 + i] = flags[i] ? 2 : 6;
    states[7] = 0x0A;  // as the resource has it
    states[8] = states[9] = edited ? 2 : 6;
    states[10] = report->pageView ? 9 : 0;
    if (edited) dspItemTxtMarkMenus(edited);
    int16_t chosenMenu = 0;
    int16_t item = winBoxButtonPopUp(o, m, 2, 0, states, &chosenMenu);
    if (item <= 0) {
        dspItemTxtDropMenus();
        return 0;
    }
    DspNode *added = nullptr;
    // Item numbers repeat between menus, so the menu id must be tested before the item number is
    // taken as a report command.
    if (chosenMenu == dspItemTxtStyleMenuId || chosenMenu == dspItemTxtAlignMenuId) {
        dspItemTxtStyleMenu(edited, chosenMenu, int16_t(item - 1));
    } else {
        Rect *content = winContentRect(o);
        switch (item) {
            case dspReportHelp: helpOpenTopic(flags[0]); break;
            case dspReportOpenAll:
            case dspReportCloseAll:
                dspRevealSetOpenAll(report->root, item == dspReportOpenAll);
                docInvalFront();
                break;
            case dspReportAddTitle: added = dspNewTitleItem(titleList, content, 1, nullptr); break;
            case dspReportAddText: added = dspNewTitleItem(textList, content, 0, nullptr); break;
            case dspReportPageBreaks:
                if (!report->pageView) {
                    // Page view is turned on only if prtPageToDisplay returns 0; turning it off
                    // has no condition.
                    if (prtPageToDisplay() == 0) report->pageView = 1;
                } else {
                    report->pageView = 0;
                }
                docInvalFront();
                break;
            default: break;
        }
    }
    if (added) openOn(report, added);
    dspItemTxtDropMenus();
    return 1;
}

// ---- the label leaf -----------------------------------------------------------------

static DspClass *gLabel;

static DspSvdspLabel *labelOf(DspNode *n) { return reinterpret_cast<DspSvdspLabel *>(n); }

static int32_t labelClick(DspNode *, Point) { return 0; }

void dspLabelDraw(DspNode *n, RgnHandle region) {
    DspSvdspLabel *l = labelOf(n);
    Rect r = dspNodeRect(n);
    if (region && !RectInRgn(&r, region)) return;
    GetClip(l->savedClip);
    RectRgn(l->clip, &r);
    // Intersecting with the saved clip keeps the label inside its own rectangle without widening
    // what the caller allowed.
    SectRgn(l->clip, l->savedClip, l->clip);
    SetClip(l->clip);
    drawGroupBegin();
    Str255 s;
    pstrCopy(l->string && *l->string ? *l->string : PSTR(""), s);
    dspSetTextStyle(1);
    const FontInfo &fi = dspTextFontInfo(1);
    int16_t a = int16_t(fi.ascent + fi.descent), w = StringWidth(s);
    int16_t width = int16_t(r.right - r.left);
    if (l->vertical) {
        // Centres the rotated line: with left 10, right 30 and a line height of 12, the baseline
        // is at 30 - 4 = 26. With top 0, bottom 100 and text 40 long, it starts at 70 and runs up
        // to 30.
        MoveT(int16_t(r.right - (width - a) / 2), int16_t((r.top + r.bottom + w) / 2));
        drawTextVert(s);
    } else {
        // Centres by width and puts the descent on the bottom edge: with left 10, right 110 and
        // text 40 wide, drawing starts at 40.
        MoveT(int16_t((r.left + r.right - w) / 2), int16_t(r.bottom - fi.descent));
        DrawString(s);
    }
    SetClip(l->savedClip);
    dspSetTextStyle(0);
    drawGroupEnd();
}

// Frees the two regions but not the string handle, which the label only uses.
void dspLabelDispose(DspNode *n) {
    DspSvdspLabel *l = labelOf(n);
    if (l->savedClip) DisposeRgn(l->savedClip);
    if (l->clip) DisposeRgn(l->clip);
    l->savedClip = l->clip = nullptr;
    dspDisposeNode(n);
}

static DspNode *labelCopy(DspNode *n) {
    DspNode *c = dspCopyDefault(n);
    if (!c) return nullptr;
    DspSvdspLabel *l = labelOf(c);
    // The copy needs regions of its own, because dspLabelDispose frees them for each label, and it
    // starts in rings of one rather than in the source's.
    l->savedClip = NewRgn();
    l->clip = NewRgn();
    l->widthRing = l->heightRing = c;
    return c;
}

DspNode *dspNewSvdspLabel(Point size, StringHandle string, Boolean vertical) {
    if (!gLabel)
        gLabel = dspNewClassCopy(PSTR("svdspLabel"), sizeof(DspSvdspLabel), dspFrameLayout, dspLabelDraw, labelClick,
                                 dspLabelDispose, dspTextIdentity, labelCopy);
    DspNode *n = dspNew(gLabel);
    if (!n) return nullptr;
    DspSvdspLabel *l = labelOf(n);
    l->widthRing = l->heightRing = n;
    l->savedClip = NewRgn();
    l->clip = NewRgn();
    // Turns the size so that the long side runs along the text: a vertical label given as 20 high
    // and 80 wide becomes 80 high and 20 wide.
    if ((vertical && size.v < size.h) || (!vertical && size.h < size.v)) size = Point{size.h, size.v};
    l->size = size;
    l->string = string;
    l->vertical = vertical ? 1 : 0;
    return n;
}
