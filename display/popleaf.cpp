// Pop-up leaves. See popleaf.h.
#include "display/popleaf.h"

#include <cstring>

#include "display/draw.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/jrnout.h"
#include "display/marker.h"
#include "foundation/pstring.h"
#include "kit/event.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "shell/menus.h"

// Two kinds of display leaf put up a menu on a click and hand the picked item to a procedure given
// at creation. Each kind's class is made with its first leaf, and layout, drawing, clicks and
// disposal are registered there. Option icons find their menu by id and carry one state byte per
// item; choice boxes build a menu from a semicolon list and keep a 0-based choice through the
// caller's pointer. The searches at the end of each part walk menus by item text and node trees by
// title text.
static DspClass *gPopup, *gPopover;

static DspPopupLeaf *popOf(DspNode *n) { return reinterpret_cast<DspPopupLeaf *>(n); }
static DspPopoverLeaf *povOf(DspNode *n) { return reinterpret_cast<DspPopoverLeaf *>(n); }

// Until the first leaf is made the class is null and no node can belong to it, so the answer is
// false.
Boolean dspIsPopupLeaf(const DspNode *node) { return node && gPopup && dspIsClass(node, gPopup); }
Boolean dspIsPopoverLeaf(const DspNode *node) { return node && gPopover && dspIsClass(node, gPopover); }

// The id goes in the high 16 bits and the item in the low 16, the split popupClick makes of
// PopUpMenuSelect's result: item 2 of menu 130 is 130 * 65536 + 2 = 8519682.
int32_t dspMenuItemCode(int16_t item, int16_t menuId) { return int32_t(menuId) * 65536 + item; }

// ---- the option pop-up ----------------------------------------------------------

static Point popupLayout(DspNode *n, Point o) {
    n->origin = o;
    // The extent is the bottom right corner, not a size: an origin of v 10, h 20 gives 26, 36.
    // popupClick places the menu by it.
    n->extent = Point{int16_t(o.v + 16), int16_t(o.h + 16)};
    return n->extent;
}

static void popupDraw(DspNode *n, RgnHandle region) {
    if (!dspDecorations) return;
    Rect r = dspNodeRect(n);
    if (region && !RectInRgn(&r, region)) return;
    if (dspGetDrawMode() == dspModePrint) {
        drawSicnAt(n->origin, 0, 0, 0);
        return;
    }
    // Icon 2 marks an empty state string, with which popupClick refuses to open; a null string
    // counts as enabled.
    const unsigned char *s = popOf(n)->itemStates;
    drawStateIcon(n->origin, int16_t(s && s[0] == 0 ? 2 : 0));
}

static int32_t popupClick(DspNode *n, Point p) {
    int32_t t = dspLeafClickTool(n, p);
    if (t >= 0) return t;
    DspPopupLeaf *l = popOf(n);
    MenuHandle m = l->menu;
    // The item's procedure may dispose of the leaf (a fit's Remove).
    int16_t id = int16_t(l->menuId);
    bool temporary = false;
    // Without a kept menu the leaf borrows one for this click, and dropTemporary gives it back on
    // every exit from here on.
    if (!m) {
        if (id <= 0) return 0;
        m = menuInsertById(id);
        if (!m) return 0;
        temporary = true;
    }
    // The submenus are loaded beside it for as long as it is open, before
    // the check so that it can set their items too (a chart's tests).
    int16_t subs[16];
    int32_t loaded = menuLoadSubmenus(m, subs, 0, 16);
    // This works from the locals id, m and loaded, not from the leaf, because it also runs after
    // the item procedure, when the leaf may be gone.
    auto dropTemporary = [&]() {
        menuDropSubmenus(subs, loaded);
        if (!temporary) return;
        menuDeleteById(id);
        DisposeMenu(m);
    };
    if (l->itemStates && l->itemStates[0] == 0) {
        dropTemporary();
        return 0;
    }
    // A check that returns 0 keeps the menu shut, yet the click counts as handled.
    if (l->check && !l->check(m, l->ref1, l->ref2, l->itemStates)) {
        dropTemporary();
        return 1;
    }
    // The check may have changed the menu, so loading runs again, carrying on after the entries
    // already in subs.
    loaded = menuLoadSubmenus(m, subs, loaded, 16);
    drawStateIcon(n->origin, 1);
    Point at{n->origin.v, n->extent.h};
    LocalToGlobal(&at);
    int32_t r = PopUpMenuSelect(m, at.v, at.h, 1);
    menuDropSubmenus(subs, loaded);
    // Zeroed so that dropTemporary does not drop the same submenus twice.
    loaded = 0;
    // The icon is redrawn before the item procedure runs, since n may not exist afterwards.
    drawStateIcon(n->origin, 0);
    int16_t mods = (appModifierCode() & 2) ? dspPopupCommand : dspPopupPlain;
    int16_t item = int16_t(r & 0xFFFF);
    // When nothing is picked r is 0 and the procedure still runs, with item 0 and the leaf's own
    // menu id, so an item procedure has to accept item 0.
    int16_t menuId = r ? int16_t(r >> 16) : id;
    if (l->itemProc) l->itemProc(l->ref1, l->ref2, item, menuId, mods, 0);
    dropTemporary();
    return 1;
}

static void popupDispose(DspNode *n) {
    DspPopupLeaf *l = popOf(n);
    if (l->menu) {
        menuDeleteById(int16_t(l->menuId));
        DisposeMenu(l->menu);
        l->menu = nullptr;
    }
    dspDisposeNode(n);
}

// A copy loads its own menu when it needs one.
static DspNode *popupCopy(DspNode *n) {
    DspNode *c = dspCopyDefault(n);
    // With a shared handle, popupDispose would dispose of the same menu once for each leaf.
    if (c) popOf(c)->menu = nullptr;
    return c;
}

DspNode *dspNewPopupLeaf(int32_t menuId, unsigned char *itemStates, uintptr_t ref1, uintptr_t ref2,
                         DspPopupItemProc itemProc, DspPopupCheckProc check) {
    if (!gPopup)
        gPopup = dspNewClassCopy(PSTR("POPUPLEAF"), sizeof(DspPopupLeaf), popupLayout, popupDraw, popupClick,
                                 popupDispose, dspTextIdentity, popupCopy);
    DspNode *n = dspNew(gPopup);
    if (!n) return nullptr;
    DspPopupLeaf *l = popOf(n);
    l->menuId = menuId;
    l->itemStates = itemStates;
    l->ref1 = ref1, l->ref2 = ref2;
    // A caller that passes no item procedure must make ref1 the state string and ref2 a node or 0,
    // as the default casts them to those.
    l->itemProc = itemProc ? itemProc : dspPopupToggleItem;
    l->check = check ? check : dspPopupItemText;
    return n;
}

DspNode *dspNewPopupLeafStd(int32_t menuId, unsigned char *itemStates, uintptr_t ref1, uintptr_t ref2,
                            DspPopupItemProc itemProc) {
    return dspNewPopupLeaf(menuId, itemStates, ref1, ref2, itemProc, dspPopupItemText);
}

MenuHandle dspPopupLeafMenu(DspNode *leaf) {
    if (!leaf) return nullptr;
    DspPopupLeaf *l = popOf(leaf);
    // Loaded once and then kept, so changes made to this menu are still there when popupClick
    // opens it; popupDispose frees it.
    if (!l->menu && l->menuId > 0) l->menu = menuInsertById(int16_t(l->menuId));
    return l->menu;
}

int32_t dspPopupItemText(MenuHandle menu, uintptr_t, uintptr_t, unsigned char *states) {
    if (!states) return 1;
    // Returning 0 stops popupClick from opening the menu; null states leave the menu as it is and
    // let it open.
    if (states[0] == 0) return 0;
    menuApplyItemStates(menu, states);
    return 1;
}

// The Colors palette window belongs to the shell and has no enable switch
// yet; the colour submenu works without it.
int32_t dspPopupMarkProc(MenuHandle menu, uintptr_t ref1, uintptr_t ref2, unsigned char *states) {
    return dspPopupItemText(menu, ref1, ref2, states);
}

int32_t dspPopupToggleItem(uintptr_t states, uintptr_t node, int16_t item, int16_t, int16_t, int32_t) {
    unsigned char *s = reinterpret_cast<unsigned char *>(states);
    // Byte 0 is the length, so item numbers index the string directly: with bytes 3, 0, 1, 0, item
    // 2 goes from 1 to 0. Items past the length change nothing.
    if (item > 0 && s && item <= s[0]) s[item] ^= 1;
    if (item > 0 && node) dspInvalNode(reinterpret_cast<DspNode *>(node));
    return 0;
}

int32_t dspPopupLeafFindItem(DspNode *leaf, const unsigned char *path) {
    return leaf ? dspFindMenuItem(int16_t(popOf(leaf)->menuId), path) : 0;
}

// ---- finding an item by its text path ---------------------------------------------

static int32_t findIn(int16_t menuId, const unsigned char *path, int32_t depth) {
    // The depth limit ends the search should submenus refer back to each other. An empty string
    // ends the path, so a path that stops at an item with a submenu finds nothing.
    if (!path || path[0] == 0 || depth > 8) return 0;
    // A menu already in the menu list is used and left there; one inserted for the search is taken
    // out again below.
    MenuHandle m = GetMenuHandle(menuId);
    bool temporary = false;
    if (!m) {
        m = menuInsertById(menuId);
        if (!m) return 0;
        temporary = true;
    }
    int32_t found = 0;
    for (int16_t i = 1, n = CountMItems(m); i <= n && !found; i++) {
        Str255 text;
        GetMenuItemText(m, i, text);
        if (!pstrFuzzyEqual(text, path)) continue;
        int16_t cmd = 0;
        GetItemCmd(m, i, &cmd);
        if (cmd != hMenuCmd) {
            found = dspMenuItemCode(i, menuId);
        } else {
            // A hierarchical item keeps its submenu's id in its mark. The next path string starts
            // 1 + path[0] bytes on, 4 bytes after a name of three letters. If the submenu has no
            // match, the loop goes on to later items.
            int16_t sub = 0;
            GetItemMark(m, i, &sub);
            found = findIn(sub, path + 1 + path[0], depth + 1);
        }
    }
    if (temporary) {
        menuDeleteById(menuId);
        DisposeMenu(m);
    }
    return found;
}

int32_t dspFindMenuItem(int16_t menuId, const unsigned char *path) { return findIn(menuId, path, 0); }

// ---- the choice box -----------------------------------------------------------------

const unsigned char *dspChoiceText(const unsigned char *choices, int32_t n) {
    // The result lives in this one buffer, so use or copy it before the next call.
    static Str255 buffer;
    if (!choices) return nullptr;
    int32_t len = choices[0], i = 1;
    // Each pass skips one entry and its semicolon. For "A;B;C" and n = 1, i goes from 1 to 3, and
    // the copy below takes the one character before the next semicolon, "B".
    for (int32_t k = 0; k < n; k++) {
        while (i <= len && choices[i] != ';') i++;
        if (i > len) return nullptr;
        i++;
    }
    if (i > len) return nullptr;  // the list ended first (an empty list has no entries)
    int32_t start = i;
    while (i <= len && choices[i] != ';') i++;
    // Two semicolons in a row give an empty string here, not null, so a loop that counts entries
    // until null does not stop early.
    buffer[0] = uint8_t(i - start);
    std::memcpy(buffer + 1, choices + start, size_t(i - start));
    return buffer;
}

static Point popoverLayout(DspNode *n, Point o) {
    n->origin = o;
    n->extent = Point{int16_t(o.v + povOf(n)->height), int16_t(o.h + povOf(n)->width)};
    return n->extent;
}

static void popoverDraw(DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    if (region && !RectInRgn(&r, region)) return;
    DspPopoverLeaf *l = povOf(n);
    drawShadowBox(&r);
    const unsigned char *s = dspChoiceText(l->choices, l->current ? *l->current : 0);
    MoveT(int16_t(r.left + 4), int16_t(r.bottom - 5));
    if (s) DrawString(s);
    // Laid over the box, not copied: the icon's white would wipe the
    // frame's end, and in a box shorter than the icon its bottom too, leaving
    // the shadow's edge alone beside the box.
    drawSicn(int16_t(r.right - 17), int16_t(r.top - 1), 0, 19, srcOr);
}

static int32_t popoverClick(DspNode *n, Point p) {
    int32_t t = dspLeafClickTool(n, p);
    if (t >= 0) return t;
    DspPopoverLeaf *l = povOf(n);
    MenuHandle m = NewMenu(32000, PSTR(""));
    if (!m) return 1;
    AppendMenu(m, l->choices ? l->choices : PSTR(""));
    InsertMen(m, -1);
    // A state string shorter than the menu leaves the remaining choices enabled.
    if (l->itemStates)
        for (int16_t i = 1; i <= l->itemStates[0] && i <= CountMItems(m); i++)
            if (l->itemStates[i] & 0x80) DisableItem(m, i);
    Point at = n->origin;
    LocalToGlobal(&at);
    int32_t cur = l->current ? *l->current : 0;
    // Menu items count from 1 and the stored choice from 0: a choice of 2 opens the menu at item
    // 3, and picking item 1 stores 0.
    int32_t r = PopUpMenuSelect(m, at.v, at.h, int16_t(cur + 1));
    int16_t item = int16_t(r & 0xFFFF);
    if (item && l->current) *l->current = item - 1;
    // The procedure is called even when nothing was picked, with an item part of 0 and the choice
    // unchanged. It must leave the node alive, as dspRedraw uses it below.
    if (l->proc) l->proc(l->ref1, l->ref2, dspMenuItemCode(item, 32000));
    DeleteMen(32000);
    DisposeMenu(m);
    dspRedraw(n);
    return 1;
}

// The choice the box shows, as one line of text.
static int32_t popoverWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    if (line == 1) {
        DspPopoverLeaf *l = povOf(n);
        if (const unsigned char *s = dspChoiceText(l->choices, l->current ? *l->current : 0)) jrnPutText(s);
    }
    // The box takes up one line: it prints when the count stands at 1 and returns the count less
    // one for whatever follows.
    return line - 1;
}

DspNode *dspNewPopoverLeaf(const unsigned char *choices, int32_t *current, const unsigned char *itemStates,
                           DspPopoverProc proc, uintptr_t ref1, uintptr_t ref2) {
    if (!gPopover)
        gPopover = dspNewClass(PSTR("PopoverLEAF"), sizeof(DspPopoverLeaf), popoverLayout, popoverDraw, popoverClick,
                               dspDisposeNode, popoverWriteText);
    DspNode *n = dspNew(gPopover);
    if (!n) return nullptr;
    DspPopoverLeaf *l = povOf(n);
    // The pointers are kept, not copied, so the strings and the choice must outlive the leaf.
    l->choices = choices, l->current = current, l->itemStates = itemStates;
    l->proc = proc, l->ref1 = ref1, l->ref2 = ref2;
    int16_t w = 0;
    for (int32_t k = 0;; k++) {
        const unsigned char *s = dspChoiceText(choices, k);
        if (!s) break;
        // Widths are measured in the font set at creation, so that font should be the one the box
        // is drawn in.
        int16_t sw = StringWidth(s);
        if (sw > w) w = sw;
    }
    l->width = int16_t(w + 20);
    l->height = int16_t(dspTextLineHeight(dspStyleText) + 4);
    return n;
}

// ---- finding an outline's pop-up ----------------------------------------------------

static DspNode *firstPopup(DspNode *n, int32_t depth) {
    // The node itself is tested before its children, depth first; its siblings are not searched,
    // which dspFindOutlinePopup relies on to look in the aside alone.
    if (!n || depth > 64) return nullptr;
    if (dspIsPopupLeaf(n)) return n;
    for (DspNode *c = n->firstChild; c; c = c->next)
        if (DspNode *f = firstPopup(c, depth + 1)) return f;
    return nullptr;
}

static const unsigned char *firstText(DspNode *n, int32_t depth) {
    if (!n || depth > 64) return nullptr;
    if (dspIsStrLeaf(n)) return reinterpret_cast<DspStrLeaf *>(n)->string;
    for (DspNode *c = n->firstChild; c; c = c->next)
        if (const unsigned char *s = firstText(c, depth + 1)) return s;
    return nullptr;
}

static DspNode *findOutline(DspNode *n, const unsigned char *title, int32_t depth) {
    if (!n || depth > 64) return nullptr;
    // Only the first text inside the first child counts as the title. An outline whose title
    // differs is still searched for nested ones.
    if (dspIsReveal(n) && n->firstChild) {
        const unsigned char *t = firstText(n->firstChild, 0);
        if (t && pstrFuzzyEqual(t, title)) return n;
    }
    for (DspNode *c = n->firstChild; c; c = c->next)
        if (DspNode *f = findOutline(c, title, depth + 1)) return f;
    return nullptr;
}

DspNode *dspFindOutlinePopup(DspNode *root, const unsigned char *title) {
    DspNode *outline = title ? findOutline(root, title, 0) : nullptr;
    if (!outline) return nullptr;
    // The first child exists, because findOutline returns only nodes that have one.
    DspNode *content = outline->firstChild->next;
    if (DspNode *p = content ? firstPopup(content->next, 0) : nullptr) return p;  // the aside
    return firstPopup(outline, 0);
}
