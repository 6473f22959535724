// Menus, the menu bar and menu choice.
#include "kit/event.h"
#include "kit/memory.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "kit/script.h"
#include "kit/testdriver.h"
#include "kit/window.h"

#include "../backend/backend.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Keeps the menu bar and the submenus as two lists of MenuHandles and turns a mouse pull, a key or
// a pop-up into one packed choice. A menu's title and items lie in one handle as a byte list, so
// item calls walk it from the start, and edits go through Munger, which may move the block.
// Lookups go by menuID, the bar first and then the submenus. Sizing, drawing and tracking go to a
// definition procedure when one is found, otherwise to the built-in 16-pixel rows. The backend
// hears of bar changes and may supply answers.
static std::vector<MenuHandle> gBar, gHier;
// Definition procedures by id; kitMenuDefProc looks here when a menu's own menuProc handle carries
// no direct pointer.
static std::map<int16_t, MenuDefProcPtr> gMDEFs;
static int32_t gMenuChoice;
static int16_t gHilited;

static const size_t kDataOff = offsetof(MenuInfo, menuData);

// A second registration under the same id replaces the first, and a null proc takes the entry out,
// so the menus using that id fall back to the standard rows.
void kitRegisterMDEF(int16_t id, MenuDefProcPtr proc) {
    if (proc) gMDEFs[id] = proc;
    else gMDEFs.erase(id);
}

MenuDefProcPtr kitFindMDEF(int16_t id) {
    auto it = gMDEFs.find(id);
    return it == gMDEFs.end() ? nullptr : it->second;
}

void InitMenus(void) { gMenuChoice = 0; }

static void barChanged(void) { KitGetBackend()->menuBarChanged(); }

// ---- the item list --------------------------------------------------------

// Byte range of the menu's data, checked against the handle's size.
static unsigned char *dataStart(MenuHandle m) { return (unsigned char *)*m + kDataOff; }
// Bytes from menuData to the end of the handle, the bound for walks over the item list. The handle
// must be live and at least kDataOff long, or the subtraction wraps.
static size_t dataSize(MenuHandle m) { return (size_t)GetHandleSize((Handle)m) - kDataOff; }

// Offset of item n's text within menuData (item 0: the title); -1 if none.
static long itemOffset(MenuHandle m, int16_t item) {
    if (!m || !*m || item < 0) return -1;
    unsigned char *d = dataStart(m);
    // The title takes its length byte plus its text, and an item takes length byte, text and four
    // attribute bytes, hence the step of length + 5. With the title "File" item 1 starts at 5; if
    // its text is "Open", item 2 starts at 5 + 9 = 14. A zero length byte ends the list.
    size_t n = dataSize(m), off = (size_t)d[0] + 1;
    if (item == 0) return 0;
    for (int16_t i = 1; off < n && d[off] != 0; ++i) {
        if (i == item) return (long)off;
        off += (size_t)d[off] + 5;
    }
    return -1;
}

static UInt8 gMenuFlash = 3;
UInt8 LMGetMenuFlash(void) { return gMenuFlash; }
void LMSetMenuFlash(UInt8 count) { gMenuFlash = count; }

int16_t CountMItems(MenuHandle m) {
    if (!m || !*m) return 0;
    unsigned char *d = dataStart(m);
    // Walks the list as itemOffset does, so the two agree on where it ends; a change to the
    // record's layout must reach both.
    size_t n = dataSize(m), off = (size_t)d[0] + 1;
    int16_t count = 0;
    while (off < n && d[off] != 0) {
        off += (size_t)d[off] + 5;
        ++count;
    }
    return count;
}

// Reads the definition id from the first two bytes of the menuProc handle; a missing, empty or too
// short handle counts as id 0.
static int16_t menuProcID(MenuHandle m) {
    Handle p = (*m)->menuProc;
    return p && *p && GetHandleSize(p) >= 2 ? *(int16_t *)*p : 0;
}

MenuHandle NewMenu(int16_t id, ConstStr255Param title) {
    size_t tl = title ? title[0] : 0;
    // The two bytes beyond the title's text are its length byte and the zero that ends the item
    // list. The cleared block supplies that zero, so a new menu already counts as having no items.
    MenuHandle m = (MenuHandle)NewHandleClear((Size)(kDataOff + tl + 2));
    if (!m) return nullptr;
    (*m)->menuID = id;
    (*m)->enableFlags = -1;
    (*m)->menuProc = NewHandleClear(2);
    memcpy(dataStart(m), title ? title : (ConstStr255Param) "", tl + 1);
    return m;
}

// The menuProc handle goes first because its address is stored in the menu's own block. The bar
// and submenu lists are left alone: DeleteMen finds a menu by the menuID in its live block, so it
// has to be called before this.
void DisposeMenu(MenuHandle m) {
    if (!m) return;
    if ((*m)->menuProc) DisposeHandle((*m)->menuProc);
    DisposeHandle((Handle)m);
}

static void insertItemBytes(MenuHandle m, int16_t after, const std::string &text, unsigned char icon, unsigned char key,
                            unsigned char mark, unsigned char style, bool enabled) {
    int16_t count = CountMItems(m);
    // A position past the end or a negative one means "append". InsertMenuItem relies on both:
    // AppendMenu starts from 32767, and the increment after the first item makes the position
    // negative.
    if (after > count || after < 0) after = count;
    // Offsets are kept rather than pointers, since Munger may move the block as it grows. Position
    // 0 is just past the title; otherwise the new record goes right behind record `after`.
    long off = after == 0 ? (long)dataStart(m)[0] + 1 : itemOffset(m, after);
    if (after > 0) off += dataStart(m)[off] + 5;
    std::string bytes;
    // The length has to fit one byte, so longer text is cut to 255 here and in the append below.
    bytes.push_back((char)(text.size() > 255 ? 255 : text.size()));
    bytes.append(text, 0, 255);
    bytes += (char)icon;
    bytes += (char)key;
    bytes += (char)mark;
    bytes += (char)style;
    // A null search pointer with length 0 makes Munger replace nothing at that offset, which is a
    // pure insertion; the terminating zero moves up with the items behind it.
    Munger((Handle)m, (int32_t)(kDataOff + (size_t)off), nullptr, 0, bytes.data(), (int32_t)bytes.size());
    // The item's flag bit, and those after it, move up by one.
    int item = after + 1;
    if (item <= 31) {
        // Bits below the new item stay and the rest shift left. Flags 0111 with a disabled item
        // inserted as number 2 give low 011 and high 100, which becomes 1000, so the result is
        // 1011: the old item 2 is now item 3 and still enabled. Items past 31 have no bit.
        uint32_t f = (uint32_t)(*m)->enableFlags, low = f & ((1u << item) - 1), high = f & ~((1u << item) - 1);
        f = low | (high << 1) | (enabled ? (1u << item) : 0);
        (*m)->enableFlags = (int32_t)f;
    }
}

// One item of AppendMenu's language.
static void appendOne(MenuHandle m, int16_t after, const std::string &src) {
    std::string text;
    unsigned char icon = 0, key = 0, mark = 0, style = 0;
    bool enabled = true;
    for (size_t i = 0; i < src.size(); ++i) {
        unsigned char c = (unsigned char)src[i];
        // An attribute sign needs a character after it; as the last character of the source it is
        // taken as plain text. "Save/S" yields the text "Save" with key S.
        bool arg = i + 1 < src.size();
        if (c == '^' && arg) icon = (unsigned char)(src[++i] - '0');
        else if (c == '!' && arg) mark = (unsigned char)src[++i];
        else if (c == '/' && arg) key = (unsigned char)src[++i];
        else if (c == '<' && arg) {
            static const char styles[] = "BIUOS";
            const char *p = strchr(styles, src[++i]);
            if (p) style |= (unsigned char)(1 << (p - styles));
        } else if (c == '(') enabled = false;
        else text.push_back((char)c);
    }
    // A lone hyphen is a dividing line, so it can't be chosen, whatever the source said.
    if (text == "-") enabled = false;
    insertItemBytes(m, after, text, icon, key, mark, style, enabled);
}

void InsertMenuItem(MenuHandle m, ConstStr255Param s, int16_t after) {
    if (!m || !s) return;
    std::string all((const char *)s + 1, s[0]), cur;
    std::vector<std::string> items;
    for (char c : all) {
        if (c == ';' || c == '\r') {
            items.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    items.push_back(cur);
    // Moving the position on after an insertion keeps the source order: "A;B" after item 2 puts A
    // at 3 and B at 4.
    for (const std::string &it : items) appendOne(m, after++, it);
}

void AppendMenu(MenuHandle m, ConstStr255Param data) { InsertMenuItem(m, data, 32767); }

void DeleteMenuItem(MenuHandle m, int16_t item) {
    long off = item > 0 ? itemOffset(m, item) : -1;
    if (off < 0) return;
    // The replacement is non-null with length 0, because Munger takes a null replacement as a
    // request to search only. The whole record goes, attribute bytes included.
    Munger((Handle)m, (int32_t)(kDataOff + (size_t)off), nullptr, dataStart(m)[off] + 5, "", 0);
    if (item <= 31) {
        // The reverse of the shift in insertItemBytes: flags 1011 without item 2 keep low 11 and
        // bring bit 3 down to bit 2, giving 111. Bit 31 is then set, since the item that moves
        // from 32 to 31 had no bit and counted as enabled.
        uint32_t f = (uint32_t)(*m)->enableFlags, low = f & ((1u << item) - 1);
        uint32_t high = item == 31 ? 0 : (f >> 1) & ~((1u << item) - 1);
        (*m)->enableFlags = (int32_t)(low | high | 0x80000000u);
    }
}

// A MENU resource in memory: id, width, height, procID, filler, flags, title
// and items; every item must lie inside the resource.
MenuHandle GetMen(int16_t resID) {
    Handle r = GetResource(kitFourCC("MENU"), resID);
    if (!r || !*r) return nullptr;
    Size n = GetHandleSize(r);
    const unsigned char *p = (const unsigned char *)*r;
    // Byte 14 is the title's length, so 15 bytes must exist before it is read, and the title must
    // fit before the item walk starts.
    if (n < 15 || 14 + 1 + (Size)p[14] > n) return nullptr;
    Size off = 14 + 1 + p[14];
    while (off < n && p[off] != 0) {
        // The offset is checked right after the step, so the loop never reads a length byte
        // outside the resource.
        off += p[off] + 5;
        if (off > n) return nullptr;
    }
    if (off >= n) return nullptr;  // no terminating zero
    int16_t id, procID;
    int32_t flags;
    memcpy(&id, p, 2);
    memcpy(&procID, p + 6, 2);
    memcpy(&flags, p + 10, 4);
    MenuHandle m = NewMenu(id, p + 14);
    if (!m) return nullptr;
    // The count leaves out the resource's terminating zero, because NewMenu has already put one
    // there and the items are inserted in front of it.
    Size items = off - (15 + p[14]);
    Munger((Handle)m, (int32_t)(kDataOff + 1 + p[14]), nullptr, 0, p + 15 + p[14], (int32_t)items);
    (*m)->enableFlags = flags;
    **(int16_t **)(*m)->menuProc = procID;
    CalcMenuSize(m);
    return m;
}

// ---- the bar -------------------------------------------------------------

static std::vector<MenuHandle>::iterator findIn(std::vector<MenuHandle> &v, int16_t id) {
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it && *(*it) && (**it)->menuID == id) return it;
    return v.end();
}

void InsertMen(MenuHandle m, int16_t beforeID) {
    if (!m || !*m) return;
    int16_t id = (*m)->menuID;
    // An id may stand in the bar or among the submenus once; a second menu with the same id is
    // ignored without an error.
    if (findIn(gBar, id) != gBar.end() || findIn(gHier, id) != gHier.end()) return;
    // A beforeID of -1 files the menu as a submenu, outside the bar, so the backend isn't told.
    // Other ids not found in the bar append the menu at its right end.
    if (beforeID == -1) {
        gHier.push_back(m);
        return;
    }
    auto at = findIn(gBar, beforeID);
    gBar.insert(at, m);
    barChanged();
}

void DeleteMen(int16_t id) {
    auto it = findIn(gBar, id);
    if (it != gBar.end()) {
        gBar.erase(it);
        barChanged();
    }
    auto h = findIn(gHier, id);
    if (h != gHier.end()) gHier.erase(h);
}

void ClearMenuBar(void) {
    gBar.clear();
    gHier.clear();
    barChanged();
}

void DrawMenuBa(void) { barChanged(); }
void InvalMenuBar(void) { barChanged(); }

MenuHandle GetMHandle(int16_t id) {
    auto it = findIn(gBar, id);
    if (it != gBar.end()) return *it;
    it = findIn(gHier, id);
    return it != gHier.end() ? *it : nullptr;
}

void HiliteMenu(int16_t id) {
    gHilited = id;
    barChanged();
}

MenuDefProcPtr kitMenuDefProc(MenuHandle m) {
    if (!m || !*m) return nullptr;
    Handle p = (*m)->menuProc;
    // A menuProc handle may carry the procedure itself: the word 0x4EF9, then a pointer. This wins
    // over the registered id. The pointer sits at offset 2, perhaps misaligned, so it is copied
    // out bytewise.
    if (p && *p && GetHandleSize(p) >= (Size)(2 + sizeof(MenuDefProcPtr)) && *(uint16_t *)*p == 0x4EF9) {
        MenuDefProcPtr proc;
        memcpy((void *)&proc, *p + 2, sizeof proc);
        return proc;
    }
    return kitFindMDEF(menuProcID(m));
}

void CalcMenuSize(MenuHandle m) {
    if (!m || !*m) return;
    if (MenuDefProcPtr p = kitMenuDefProc(m)) {
        Rect r{0, 0, 0, 0};
        int16_t item = 0;
        p(mSizeMsg, m, &r, Point{0, 0}, &item);
        return;
    }
    int16_t n = CountMItems(m), wmax = 0;
    for (int16_t i = 1; i <= n; ++i) {
        long off = itemOffset(m, i);
        // Seven pixels a character plus 40 for the margins: a text of 10 characters asks for 110.
        // The row height of 16 below is also built into trackMenu and kitPopUpSelect, so the three
        // have to change together.
        int16_t w = (int16_t)(dataStart(m)[off] * 7 + 40);
        if (w > wmax) wmax = w;
    }
    (*m)->menuWidth = wmax;
    (*m)->menuHeight = (int16_t)(n * 16);
}

int16_t kitMenuBarCount(void) { return (int16_t)gBar.size(); }
MenuHandle kitMenuBarMenu(int16_t i) { return i >= 0 && i < (int16_t)gBar.size() ? gBar[(size_t)i] : nullptr; }

// ---- items --------------------------------------------------------------

static unsigned char *itemField(MenuHandle m, int16_t item, int field) {
    long off = item > 0 ? itemOffset(m, item) : -1;
    return off < 0 ? nullptr : dataStart(m) + off + 1 + dataStart(m)[off] + field;
}

void SetItem(MenuHandle m, int16_t item, ConstStr255Param s) {
    long off = item > 0 ? itemOffset(m, item) : -1;
    if (off < 0 || !s) return;
    // Swaps just the length byte and text; the four attribute bytes behind them keep their values.
    Munger((Handle)m, (int32_t)(kDataOff + (size_t)off), nullptr, dataStart(m)[off] + 1, s, s[0] + 1);
}

void GetItem(MenuHandle m, int16_t item, Str255 s) {
    // Emptied first, so a missing item, or item 0, gives an empty string instead of the title.
    s[0] = 0;
    long off = item > 0 ? itemOffset(m, item) : -1;
    if (off >= 0) memcpy(s, dataStart(m) + off, (size_t)dataStart(m)[off] + 1);
}

void EnableItem(MenuHandle m, int16_t item) {
    if (m && *m && item >= 0 && item <= 31) (*m)->enableFlags |= (int32_t)(1u << item);
}

void DisableItem(MenuHandle m, int16_t item) {
    if (m && *m && item >= 0 && item <= 31) (*m)->enableFlags &= (int32_t) ~(1u << item);
}

static bool itemEnabled(MenuHandle m, int16_t item) {
    uint32_t f = (uint32_t)(*m)->enableFlags;
    // Bit 0 switches the whole menu, so an item needs it as well as its own bit; items past 31
    // depend on bit 0 alone.
    return (f & 1) && (item > 31 || (f & (1u << item)));
}

void SetItemMark(MenuHandle m, int16_t item, int16_t c) {
    if (unsigned char *p = itemField(m, item, 2)) *p = (unsigned char)c;
}
void GetItemMark(MenuHandle m, int16_t item, int16_t *c) {
    unsigned char *p = itemField(m, item, 2);
    *c = p ? *p : 0;
}
void CheckItem(MenuHandle m, int16_t item, Boolean on) { SetItemMark(m, item, on ? checkMark : noMark); }
void SetItemIcon(MenuHandle m, int16_t item, int16_t i) {
    if (unsigned char *p = itemField(m, item, 0)) *p = (unsigned char)i;
}
void GetItemIcon(MenuHandle m, int16_t item, int16_t *i) {
    unsigned char *p = itemField(m, item, 0);
    *i = p ? *p : 0;
}
void SetItemStyle(MenuHandle m, int16_t item, Style s) {
    if (unsigned char *p = itemField(m, item, 3)) *p = s;
}
void GetItemStyle(MenuHandle m, int16_t item, Style *s) {
    unsigned char *p = itemField(m, item, 3);
    *s = p ? *p : 0;
}
void SetItemCmd(MenuHandle m, int16_t item, int16_t c) {
    if (unsigned char *p = itemField(m, item, 1)) *p = (unsigned char)c;
}
void GetItemCmd(MenuHandle m, int16_t item, int16_t *c) {
    unsigned char *p = itemField(m, item, 1);
    *c = p ? *p : 0;
}

// ---- choosing --------------------------------------------------------------

static int32_t choice(MenuHandle m, int16_t item) {
    if (!m || item < 1 || !itemEnabled(m, item)) return 0;
    // The menu's id goes in the high word and the item in the low one: menu 129, item 3 gives
    // 0x00810003. Zero means no choice, which is also the answer for a disabled item.
    return ((int32_t)(*m)->menuID << 16) | (uint16_t)item;
}

static bool sameText(const unsigned char *p, const char *t) {
    std::string a((const char *)p + 1, p[0]), b(t);
    return a == b;
}

// Finds an item by text in a menu and, through their submenus, below it.
static int32_t pickIn(MenuHandle m, const char *itemText, int depth) {
    if (!m || depth > 4) return 0;
    int16_t n = CountMItems(m);
    Str255 s;
    for (int16_t i = 1; i <= n; ++i) {
        GetItem(m, i, s);
        // The whole level is searched before its submenus. A match here ends the search even when
        // the item is disabled, and then the result is 0.
        if (sameText(s, itemText)) return choice(m, i);
    }
    for (int16_t i = 1; i <= n; ++i) {
        int16_t key, mark;
        GetItemCmd(m, i, &key);
        GetItemMark(m, i, &mark);
        // An item whose key is hMenuCmd opens a submenu, and its mark byte holds that submenu's
        // id. The depth limit ends the search when submenus lead back to one another.
        if (key == hMenuCmd)
            if (int32_t r = pickIn(GetMHandle(mark), itemText, depth + 1)) return r;
    }
    return 0;
}

// A backend whose menus are its own (Windows) picks the item itself and
// hands it to the next MenuSelect.
static int32_t gPendingChoice;
void kitSetMenuChoice(int32_t choice) { gPendingChoice = choice; }

int32_t MenuSelect(Point startPt) {
    gMenuChoice = gPendingChoice;
    // The handed-over choice serves one call; left in place it would answer the next menu pull
    // too.
    gPendingChoice = 0;
    char title[256], item[256];
    if (!gMenuChoice && KitGetBackend() == KitHeadlessBackend() &&
        TDTakeMenuPick(title, sizeof title, item, sizeof item)) {
        for (MenuHandle m : gBar) {
            if (!sameText(dataStart(m), title)) continue;
            gMenuChoice = pickIn(m, item, 0);
            break;
        }
    }
    // Waits for the button to come up before highlighting, so the rest of the press is not left
    // for the caller.
    while (StillDown()) {}
    if (gMenuChoice) HiliteMenu((int16_t)(gMenuChoice >> 16));
    return gMenuChoice;
}

int32_t MenuChoice(void) { return gMenuChoice; }

static int32_t keyIn(MenuHandle m, unsigned char ch) {
    int16_t n = CountMItems(m);
    for (int16_t i = 1; i <= n; ++i) {
        int16_t k;
        GetItemCmd(m, i, &k);
        // Codes up to 0x20 are no shortcuts, and hMenuCmd marks a submenu. Both sides are
        // upper-cased, so case doesn't matter. The first item with the key decides; if it is
        // disabled, the result is 0 and MenuKey tries the next menu.
        if (k > 0x20 && k != hMenuCmd && kitMacUpper((unsigned char)k) == kitMacUpper(ch)) return choice(m, i);
    }
    return 0;
}

int32_t MenuKey(int16_t ch) {
    for (MenuHandle m : gBar)
        if (int32_t r = keyIn(m, (unsigned char)ch)) {
            HiliteMenu((int16_t)(r >> 16));
            return r;
        }
    for (MenuHandle m : gHier)
        if (int32_t r = keyIn(m, (unsigned char)ch)) return r;
    return 0;
}

namespace {
// State of one pop-up, handed to the backend as an opaque pointer. The text returned by popText
// lives in buf and is overwritten by the next call with the same context. The backend may switch m
// to a submenu, and the item number then refers to that one.
struct PopCtx {
    MenuHandle m;
    Str255 buf;
    Rect box;
    bool hasBox;
};
Rect gPopBelow;
bool gPopBelowSet = false;
}  // namespace

void kitPopUpBelow(const Rect *box) {
    gPopBelowSet = box != nullptr;
    if (box) gPopBelow = *box;
}
Boolean kitPopUpBoxOf(void *ctx, Rect *box) {
    if (!ctx || !((PopCtx *)ctx)->hasBox) return false;
    *box = ((PopCtx *)ctx)->box;
    return true;
}

MenuHandle kitPopUpMenuOf(void *ctx) { return ctx ? ((PopCtx *)ctx)->m : nullptr; }
void kitSetPopUpChoiceMenu(void *ctx, MenuHandle sub) {
    if (ctx && sub && *sub) ((PopCtx *)ctx)->m = sub;
}

static const unsigned char *popText(void *ctx, int16_t item) {
    PopCtx *c = (PopCtx *)ctx;
    GetItem(c->m, item, c->buf);
    return c->buf;
}

// The menu's rectangle on the screen, its top-left at (top, left).
static Rect popRect(MenuHandle m, int16_t top, int16_t left) {
    CalcMenuSize(m);
    return Rect{top, left, (int16_t)(top + (*m)->menuHeight), (int16_t)(left + (*m)->menuWidth)};
}

// A window standing for the pulled-down menu, whose local coordinates are
// the screen's, so a definition procedure draws and hit-tests in global
// coordinates as in the Toolbox.
static WindowPtr openMenuWindow(const Rect &r) {
    if (r.bottom <= r.top || r.right <= r.left) return nullptr;
    WindowPtr w = NewCWindow(nullptr, &r, (ConstStr255Param) "", false, plainDBox, (WindowPtr)-1, false, 0);
    if (!w) return nullptr;
    // Made floating while still hidden, then shown. SetOrigin works on the current port, so the
    // caller's port is saved and put back around it.
    kitSetWindowFloating(w, true);
    ShowWindow(w);
    GrafPtr old;
    GetPort(&old);
    SetPort(w);
    SetOrigin(r.left, r.top);
    SetPort(old);
    return w;
}

// Follows the mouse while the button is down: a registered definition
// gets the choose message at every turn, the standard one picks the
// 16-pixel row under the mouse.
static int16_t trackMenu(MenuHandle m, MenuDefProcPtr def, WindowPtr w, Rect r, int16_t item) {
    while (StillDown()) {
        Point pt;
        kitGetMouseGlobal(&pt);
        if (def && w) {
            GrafPtr old;
            GetPort(&old);
            SetPort(w);
            def(mChooseMsg, m, &r, pt, &item);
            SetPort(old);
        } else {
            // With the menu's top at 100, a mouse at 135 gives 35 / 16 + 1 = row 3; outside the
            // rectangle nothing is chosen.
            item = PtInRect(pt, &r) ? (int16_t)((pt.v - r.top) / 16 + 1) : 0;
        }
    }
    return item;
}

// A strict scripted answer takes what a person could: an enabled item, and
// through an item's submenu the next answer's item of the submenu.
static int16_t strictAnswer(MenuHandle *menu, int16_t item) {
    // The menu pointer is in and out: on reaching a submenu it is updated, so the caller packs the
    // id of the menu that really holds the item. A refusal or an out-of-range answer gives 0.
    const KitBackend *b = KitGetBackend();
    for (int depth = 0; depth < 5; ++depth) {
        MenuHandle m = *menu;
        if (item < 1 || item > CountMItems(m)) return 0;
        Str255 s;
        GetItem(m, item, s);
        std::string text((const char *)s + 1, s[0]);
        if (!itemEnabled(m, item)) {
            TDRefuse(("the pop-up item \"" + text + "\" is disabled").c_str());
            return 0;
        }
        int16_t key = 0, mark = 0;
        GetItemCmd(m, item, &key);
        if (key != hMenuCmd) return item;
        GetItemMark(m, item, &mark);
        MenuHandle sub = GetMHandle(mark);
        if (!sub || TDPendingAnswers() == 0) {
            TDRefuse(("no answer for the submenu of the pop-up item \"" + text + "\"").c_str());
            return 0;
        }
        PopCtx ctx{sub, {0}, Rect{}, false};
        item = b->modalAnswer("popup", CountMItems(sub), popText, &ctx);
        *menu = sub;
    }
    return 0;
}

int32_t kitPopUpSelect(MenuHandle m, int16_t top, int16_t left, int16_t popUpItem, Boolean anyItem) {
    // The box set by kitPopUpBelow is used up here, before the null check, so even a call that
    // returns early doesn't leave it for a later pop-up.
    bool hasBox = gPopBelowSet;
    gPopBelowSet = false;
    if (!m || !*m) return 0;
    const KitBackend *b = KitGetBackend();
    PopCtx ctx{m, {0}, gPopBelow, hasBox};
    MenuDefProcPtr def = kitMenuDefProc(m);
    // The standard menu opens with the current item at `top`.
    int16_t up = !def && popUpItem > 1 ? (int16_t)((popUpItem - 1) * 16) : 0;
    Rect r = popRect(m, (int16_t)(top - up), left);
    WindowPtr w = def ? openMenuWindow(r) : nullptr;
    if (w) {
        GrafPtr old;
        GetPort(&old);
        SetPort(w);
        int16_t none = 0;
        def(mDrawMsg, m, &r, Point{top, left}, &none);
        SetPort(old);
    }
    if (TDPopUpChooser chooser = b == KitHeadlessBackend() ? TDGetPopUpChooser() : nullptr) {
        int16_t item = chooser(m, 0);
        // Follows the scripted chooser down through submenus, asking again with the next depth at
        // each one; m ends as the menu the last item belongs to.
        for (int16_t depth = 1; depth < 5 && item >= 1 && item <= CountMItems(m); ++depth) {
            int16_t key = 0, mark = 0;
            GetItemCmd(m, item, &key);
            GetItemMark(m, item, &mark);
            MenuHandle sub = key == hMenuCmd ? GetMHandle(mark) : nullptr;
            if (!sub) break;
            m = sub;
            item = chooser(m, depth);
        }
        while (StillDown()) {}
        if (w) DisposeWindow(w);
        if (anyItem) return item >= 1 && item <= CountMItems(m) ? (((int32_t)(*m)->menuID << 16) | (uint16_t)item) : 0;
        return choice(m, item);
    }
    int16_t item = b->modalAnswer("popup", CountMItems(m), popText, &ctx);
    bool answered = item != 0;
    std::string name = "pop-up menu " + std::to_string((*m)->menuID);
    // Reached without an answer, this polls while the button is down. Outside the menu the backend
    // is asked again each turn, and modalIdle can end the wait; once the mouse is inside,
    // trackMenu takes over until release.
    while (!item && StillDown()) {
        Point pt;
        kitGetMouseGlobal(&pt);
        if (!PtInRect(pt, &r)) {
            if ((item = b->modalAnswer("popup", CountMItems(m), popText, &ctx)) != 0) {
                answered = true;
                break;
            }
            if (b->modalIdle(name.c_str())) break;
            continue;
        }
        item = trackMenu(m, def, w, r, 0);
        break;
    }
    while (StillDown()) {}
    if (w) DisposeWindow(w);
    // Read back because the backend may have switched the context to a submenu while answering;
    // the range check and packed id below must use that menu.
    m = ctx.m;
    // Strict checking covers scripted answers alone; an item tracked with the mouse skips it.
    if (answered && b == KitHeadlessBackend() && TDStrictAnswers()) item = strictAnswer(&m, item);
    // With anyItem a disabled item is returned too, as long as its number exists; otherwise choice
    // turns it into 0.
    if (anyItem) return item >= 1 && item <= CountMItems(m) ? (((int32_t)(*m)->menuID << 16) | (uint16_t)item) : 0;
    return choice(m, item);
}

int32_t PopUpMenuSelect(MenuHandle m, int16_t top, int16_t left, int16_t popUpItem) {
    return kitPopUpSelect(m, top, left, popUpItem, false);
}
