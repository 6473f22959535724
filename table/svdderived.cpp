// The corner pop-up of a view that shows a derived table (a contents table
// or a summary), and the end of a summary window's link to its source.
#include "table/svdderived.h"
#include "tables/services.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/svdview.h"

// The corner menu, loaded and kept in the menu list so that the header
// pop-up finds it by ID.
static MenuHandle cornerMenu(int32_t id) {
    MenuHandle m = GetMenuHandle((int16_t)id);
    if (!m && (m = GetMenu((int16_t)id)) != nullptr) InsertMenu(m, -1);
    return m;
}

int32_t svdSetDerivedKind(SvdView *v, int32_t menuId, int32_t item) {
    if (!v) return 0;
    v->derivedMenu = menuId;
    v->derivedItem = item;
    SetRect(&v->cornerPopup, 0, 0, 0, 0);
    MenuHandle m = menuId ? cornerMenu(menuId) : nullptr;
    if (!m) return 1;
    GrafPtr save;
    GetPort(&save);
    if (v->object && v->object->window) SetPort(v->object->window);
    svdUseSmallFont();
    int16_t widest = 0;
    for (int16_t i = 1; i <= CountMItems(m); ++i) {
        Str255 s;
        GetMenuItemText(m, i, s);
        int16_t w = StringWidth(s);
        if (w > widest) widest = w;
    }
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t line = int16_t(fi.ascent + fi.descent + fi.leading);
    int16_t W = int16_t(widest + 6), h = int16_t((fi.ascent + fi.descent > line ? fi.ascent + fi.descent : line) + 4);
    int16_t top = int16_t((v->headerHeight - h) / 2), left = int16_t((v->rowHeaderWidth - W) / 2);
    if (left < 0) SetRect(&v->cornerPopup, 0, top, v->rowHeaderWidth, int16_t(top + h));
    else SetRect(&v->cornerPopup, left, top, int16_t(left + W), int16_t(top + h));
    SetPort(save);
    return 1;
}

void svdSetDerivedItem(SvdView *v, int32_t item) {
    if (!v || item == v->derivedItem) return;
    v->derivedItem = item;
    if (item == 0) v->derivedMenu = 0;
    if (v->object && v->object->window) {
        GrafPtr save;
        GetPort(&save);
        SetPort(v->object->window);
        InvalRect(&v->cornerPopup);
        SetPort(save);
    }
    if (item == 0) SetRect(&v->cornerPopup, 0, 0, 0, 0);
}

// The checked item's text in a framed box with a shadow, as the header
// boxes are drawn.
void svdDrawCornerPopup(SvdView *v) {
    if (!v || !v->derivedMenu) return;
    MenuHandle m = cornerMenu(v->derivedMenu);
    if (!m) return;
    Str255 s;
    s[0] = 0;
    if (v->derivedItem >= 1 && v->derivedItem <= CountMItems(m)) GetMenuItemText(m, int16_t(v->derivedItem), s);
    svdDrawPopupBox(v->cornerPopup, s);
}

void svdEndSummaryLink(SmdTable *summary) {
    WinObject *o = (WinObject *)summInfoWindow(summary);
    SvdView *v = o ? svdViewOf(o) : nullptr;
    if (v && v->table != summary) v = nullptr;
    GrafPtr save;
    GetPort(&save);
    if (v && o->window) SetPort(o->window);
    summUnlink(summary, (SummaryInfo *)smdGetByInfo(summary));
    smdSetByInfo(summary, nullptr);
    if (v) {
        svdSetDerivedItem(v, 0);
        // Without box buttons the box beside the scroll bar shows the
        // selection count again.
        v->boxProc = nullptr;
        v->boxRefs[0] = v->boxRefs[1] = v->boxRefs[2] = 0;
        winSetBoxButtons(o, (const unsigned char *)"\0");
        winSetHBarBox(o, svdDrawSelectionCount, (intptr_t)v, svdSelectionBoxWidth(v));
        if (o->window) {
            Rect r = o->window->portRect;
            winResize(o, &r);
            InvalRect(&o->window->portRect);
        }
    }
    SetPort(save);
}
