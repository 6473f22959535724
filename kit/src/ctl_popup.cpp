// Pop-up menu controls and CNTL resources.
#include "ctl_internal.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/text.h"

#include <cstring>

// contrlData of a pop-up control.
struct KitPopupData {
    // The control refers to this menu but doesn't dispose of it.
    MenuHandle menu;
    int16_t menuID;
    // Pixels kept for the title left of the box; at 0 no title is drawn.
    int16_t titleWidth;
    Boolean anyItem;
};

static KitPopupData *popData(ControlHandle c) {
    Handle h = c && *c ? (*c)->contrlData : nullptr;
    // A missing or too small contrlData gives nil, which callers treat as having no menu. The
    // result points into the handle's block, so fetch it again after anything that may move
    // memory.
    return h && *h && GetHandleSize(h) >= (Size)sizeof(KitPopupData) ? (KitPopupData *)*h : nullptr;
}

bool kitIsPopupControl(ControlHandle c) { return (kitControlProcID(c) & ~15) == popupMenuProc; }

MenuHandle kitPopupMenu(ControlHandle c) {
    KitPopupData *p = kitIsPopupControl(c) ? popData(c) : nullptr;
    return p ? p->menu : nullptr;
}

static void fitToMenu(ControlHandle c) {
    KitPopupData *p = popData(c);
    int16_t n = p && p->menu ? CountMItems(p->menu) : 0;
    (*c)->contrlMin = 1;
    (*c)->contrlMax = n < 1 ? 1 : n;
    if ((*c)->contrlValue < 1) (*c)->contrlValue = 1;
    if ((*c)->contrlValue > (*c)->contrlMax) (*c)->contrlValue = (*c)->contrlMax;
}

// At creation min holds the menu ID and max the title width.
void kitPopupInit(ControlHandle c, int16_t menuID, int16_t titleWidth) {
    Handle h = NewHandleClear((Size)sizeof(KitPopupData));
    // Without its data the control still exists, but kitPopupMenu returns nil and tracking returns
    // 0.
    if (!h) return;
    (*c)->contrlData = h;
    KitPopupData *p = (KitPopupData *)*h;
    p->menuID = menuID;
    p->titleWidth = titleWidth < 0 ? 0 : titleWidth;
    MenuHandle m = GetMHandle(menuID);
    // A menu already in the menu list is shared; otherwise it is loaded and inserted with -1, the
    // place for menus outside the menu bar. Loading can move memory, so the data is then reached
    // through h again, not through p.
    if (!m && (m = GetMenu(menuID)) != nullptr) InsertMenu(m, -1);
    ((KitPopupData *)*h)->menu = m;
    (*c)->contrlValue = 1;
    fitToMenu(c);
}

void kitPopupDispose(ControlHandle c) {
    // DisposeControl calls this for each control, so one without pop-up data must pass through
    // untouched.
    if (popData(c)) {
        DisposeHandle((*c)->contrlData);
        (*c)->contrlData = nullptr;
    }
}

void kitSetPopupMenu(ControlHandle c, MenuHandle menu, Boolean anyItem) {
    KitPopupData *p = kitIsPopupControl(c) ? popData(c) : nullptr;
    if (!p) return;
    p->menu = menu;
    p->menuID = menu && *menu ? (*menu)->menuID : 0;
    p->anyItem = anyItem;
    // Refit before drawing, so the value names an item of the new menu.
    fitToMenu(c);
    Draw1Control(c);
}

// The box the menu drops from: right of the title.
static Rect popBox(ControlHandle c) {
    Rect r = (*c)->contrlRect;
    KitPopupData *p = popData(c);
    if (p && p->titleWidth > 0) r.left = (int16_t)(r.left + p->titleWidth + 2);
    return r;
}

void kitDrawPopup(ControlHandle c) {
    Rect r = (*c)->contrlRect;
    EraseRect(&r);
    KitPopupData *p = popData(c);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t base = (int16_t)((r.top + r.bottom + fi.ascent - fi.descent) / 2);
    if (p && p->titleWidth > 0) {
        MoveT(r.left, base);
        DrawString((*c)->contrlTitle);
    }
    Rect box = popBox(c);
    // One pixel is given up at the right and bottom for the shadow lines drawn below.
    box.right = (int16_t)(box.right - 1);
    box.bottom = (int16_t)(box.bottom - 1);
    FrameRect(&box);
    MoveT((int16_t)(box.left + 1), box.bottom);
    LineT(box.right, box.bottom);
    LineT(box.right, (int16_t)(box.top + 1));
    Str255 s;
    s[0] = 0;
    // Without a menu, s stays empty and the box is drawn blank.
    if (p && p->menu) GetMenuItemText(p->menu, (*c)->contrlValue, s);
    MoveT((int16_t)(box.left + 6), base);
    DrawString(s);
    // the triangle
    int16_t x = (int16_t)(box.right - 14), y = (int16_t)((box.top + box.bottom) / 2 - 2);
    // Lines of 11, 9, 7, 5 and 3 pixels, each a pixel shorter at both ends, form a triangle
    // pointing down.
    for (int16_t i = 0; i < 5; ++i) {
        MoveT((int16_t)(x + i), (int16_t)(y + i));
        LineT((int16_t)(x + 10 - i), (int16_t)(y + i));
    }
    if ((*c)->contrlHilite == 255) {
        // The grey pattern in patBic mode clears the pixels it covers, which thins the finished
        // drawing to look disabled.
        PenPat(&qd.gray);
        PenMode(patBic);
        PaintRect(&r);
        PenNormal();
    }
}

int16_t kitTrackPopup(ControlHandle c) {
    KitPopupData *p = popData(c);
    if (!p || !p->menu) return 0;
    Rect box = popBox(c);
    Point tl{box.top, box.left};
    GrafPtr old;
    GetPort(&old);
    SetPort((*c)->contrlOwner);
    // The conversion uses the current port's origin, hence the switch to the owner.
    LocalToGlobal(&tl);
    SetPort(old);
    int32_t r = kitPopUpSelect(p->menu, tl.v, tl.h, (*c)->contrlValue, p->anyItem);
    int16_t item = (int16_t)(r & 0xFFFF);
    // Item 0 means nothing was chosen; the old value stays and the caller sees no part.
    if (item < 1) return 0;
    (*c)->contrlValue = item;
    Draw1Control(c);
    return inMenu;
}

// CNTL: rect, value, visible, filler, max, min, procID, refCon, title.
ControlHandle GetNewControl(int16_t id, WindowPtr owner) {
    Handle h = GetResource(kitFourCC("CNTL"), id);
    if (!h || !*h || !owner) return nullptr;
    Size n = GetHandleSize(h);
    const unsigned char *p = (const unsigned char *)*h;
    // 22 fixed bytes and the title's length byte make 23, so a 5-character title needs 28. The
    // first test must come first, since the second reads p[22].
    if (n < 23 || 23 + (Size)p[22] > n) return nullptr;
    Rect r;
    int16_t value, max, min, procID;
    int32_t refCon;
    memcpy(&r, p, 8);
    memcpy(&value, p + 8, 2);
    // The record stores max before min, while NewControl takes min first. For a pop-up these carry
    // the title width and the menu ID.
    memcpy(&max, p + 12, 2);
    memcpy(&min, p + 14, 2);
    memcpy(&procID, p + 16, 2);
    memcpy(&refCon, p + 18, 4);
    Str255 title;
    // The title is copied out because NewControl allocates memory, which may move the resource's
    // block.
    memcpy(title, p + 22, (size_t)p[22] + 1);
    return NewControl(owner, &r, title, p[10] != 0, value, min, max, procID, refCon);
}
