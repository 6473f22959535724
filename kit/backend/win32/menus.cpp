// The menu bar as the frame's Windows menu.
//
// The Toolbox bar's menus, without the Apple menu (its About item lives in
// the Help menu), become the top-level items in their order; the frame's
// class menu (the Help menu of the executable's resources) is merged as the
// last item, followed inside it by the items of a program menu titled
// "Help", if any. So the program's ten menus give the ten top-level items
// File, Edit, Tables, Rows, Cols, Analyze, Graph, Tools, Window, Help.
//
// Items are filled when Windows is about to show a menu (WM_INITMENUPOPUP),
// so their text, marks and enabling are always the Toolbox menu's of that
// moment. Each Toolbox item gets a Windows command of 256 or more, kept for
// the run; the class menu's own commands stay below 256 and are the host's.
// The items of the host's kit menu-item table (flags 0x0100) stand in for
// the Toolbox item at their position of the menu they name (kit menu 1 is
// the first top-level menu): the Exit item is the File menu's Quit.
#include "session.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/event.h"
#include "kit/menu.h"

namespace {
struct Popup {
    HMENU menu;
    int16_t menuID;
};
struct MenuState {
    HMENU bar = nullptr;
    HMENU help = nullptr;  // the class menu's Help pop-up, kept for the run
    int helpItems = 0;     // its own items
    bool dirty = true;
    std::string signature;
    std::vector<Popup> popups;
    std::vector<int32_t> choices;  // command - 256 -> menu id << 16 | item
    std::map<int32_t, uint16_t> commands;
    int32_t pending = 0;
};
MenuState &state() {
    static MenuState s;
    return s;
}
}  // namespace

enum : int16_t { win32AppleMenu = 128 };
enum : uint16_t { win32FirstCommand = 256, win32LastCommand = 0xEFFF };

void win32SetMenuChoice(int32_t choice) {
    state().pending = choice;
    kitSetMenuChoice(choice);
}

int32_t win32TakeMenuChoice(void) {
    int32_t c = state().pending;
    state().pending = 0;
    return c;
}

void win32MenuBarChanged(void) {
    win32NoteActivity();
    state().dirty = true;
}

static std::string win32Pascal(const unsigned char *p) {
    return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
}

static std::string win32MenuTitle(MenuHandle m) { return m && *m ? win32Pascal((*m)->menuData) : std::string(); }

// A Toolbox text as a Windows menu text: UTF-16, with '&' doubled.
static std::wstring win32MenuText(const std::string &mac) {
    std::wstring wide = ASI_MacToWide(mac.data(), int32_t(mac.size())), out;
    for (wchar_t c : wide) {
        if (c == L'&') out += L'&';
        out += c;
    }
    return out;
}

// A text the host gave (its kit items), in the ANSI code page.
static std::wstring win32HostText(const std::string &ansi) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), &w[0], n);
    return w;
}

static bool win32IsHelpMenu(MenuHandle m) { return win32MenuTitle(m) == "Help"; }

// The bar's menus that become top-level items, left to right.
static std::vector<MenuHandle> win32BarMenus(MenuHandle *helpMenu) {
    std::vector<MenuHandle> list;
    if (helpMenu) *helpMenu = nullptr;
    for (int16_t i = 0; i < kitMenuBarCount(); i++) {
        MenuHandle m = kitMenuBarMenu(i);
        if (!m || !*m || (*m)->menuID == win32AppleMenu) continue;
        if (win32IsHelpMenu(m)) {
            if (helpMenu) *helpMenu = m;
            continue;
        }
        list.push_back(m);
    }
    return list;
}

static uint16_t win32CommandFor(int16_t menuID, int16_t item) {
    MenuState &s = state();
    int32_t choice = int32_t(menuID) << 16 | uint16_t(item);
    auto it = s.commands.find(choice);
    if (it != s.commands.end()) return it->second;
    if (s.choices.size() > size_t(win32LastCommand - win32FirstCommand)) return 0;
    uint16_t id = uint16_t(win32FirstCommand + s.choices.size());
    s.choices.push_back(choice);
    s.commands[choice] = id;
    return id;
}

int32_t win32MenuChoiceOf(uint16_t command) {
    const MenuState &s = state();
    if (command < win32FirstCommand || size_t(command - win32FirstCommand) >= s.choices.size()) return 0;
    return s.choices[command - win32FirstCommand];
}

static const HostKitMenuItem *win32KitItems(void) { return win32Session.open ? win32Session.menuItems : nullptr; }

int32_t win32QuitChoice(void) {
    std::vector<MenuHandle> bar = win32BarMenus(nullptr);
    for (const HostKitMenuItem *k = win32KitItems(); k && !(k->flags & 0x8000); k++) {
        if (k->menu >= 1 && k->menu <= bar.size() && k->position > 0)
            return int32_t((*bar[k->menu - 1])->menuID) << 16 | k->position;
    }
    return 0;
}

char win32KitItemShortcut(void) {
    for (const HostKitMenuItem *k = win32KitItems(); k && !(k->flags & 0x8000); k++) {
        std::string text(k->text, strnlen(k->text, sizeof k->text));
        size_t at = text.find("\tCtrl+");
        if (at == std::string::npos || at + 7 != text.size()) continue;
        char c = text[at + 6];
        return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return 0;
}

// ---- the bar ---------------------------------------------------------------

static void win32ForgetPopups(HMENU m) {
    auto &list = state().popups;
    for (size_t i = 0; i < list.size();) {
        if (list[i].menu == m) list.erase(list.begin() + long(i));
        else i++;
    }
    int n = GetMenuItemCount(m);
    for (int i = 0; i < n; i++) {
        if (HMENU sub = GetSubMenu(m, i)) win32ForgetPopups(sub);
    }
}

static std::string win32BarSignature(const std::vector<MenuHandle> &bar) {
    std::string sig;
    for (MenuHandle m : bar) sig += std::to_string((*m)->menuID) + ":" + win32MenuTitle(m) + ";";
    return sig;
}

// The class menu's Help pop-up, taken from the frame's first menu.
static void win32TakeClassHelp(HWND frame) {
    MenuState &s = state();
    if (s.help) return;
    HMENU cls = GetMenu(frame);
    int n = cls ? GetMenuItemCount(cls) : 0;
    if (n <= 0) return;
    s.help = GetSubMenu(cls, n - 1);
    if (s.help) s.helpItems = GetMenuItemCount(s.help);
}

static void win32BuildBar(const std::vector<MenuHandle> &menus) {
    MenuState &s = state();
    const HostKitSession &rec = win32Session.rec;
    HMENU old = GetMenu(rec.frame);
    win32TakeClassHelp(rec.frame);
    HMENU bar = CreateMenu();
    if (!bar) return;
    // Access keys over the whole bar, the class menu's Help included.
    std::vector<ConstStr255Param> titles;
    for (MenuHandle m : menus) titles.push_back((*m)->menuData);
    static const unsigned char helpTitle[] = "\x04Help";
    titles.push_back(helpTitle);
    std::vector<int16_t> keys(titles.size());
    kitMenuAccessKeys(titles.data(), int16_t(titles.size()), keys.data());
    for (size_t i = 0; i < titles.size(); i++) {
        HMENU popup = i < menus.size() ? CreatePopupMenu() : s.help;
        if (!popup) continue;
        std::string mac = win32Pascal(titles[i]);
        std::wstring title;
        if (keys[i] >= 0) {
            title = win32MenuText(mac.substr(0, size_t(keys[i]))) + L"&" + win32MenuText(mac.substr(size_t(keys[i])));
        } else {
            title = win32MenuText(mac);
        }
        AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), title.c_str());
        s.popups.push_back({popup, i < menus.size() ? (*menus[i])->menuID : int16_t(0)});
    }
    if ((rec.options & kitOptionMdiFrame) && rec.mdiClient)
        SendMessageA(rec.mdiClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar), 0);
    else SetMenu(rec.frame, bar);
    DrawMenuBar(rec.frame);
    // The old bar goes, but never the kept Help pop-up inside it.
    if (old && old != bar) {
        for (int i = GetMenuItemCount(old) - 1; i >= 0; i--) {
            HMENU sub = GetSubMenu(old, i);
            if (sub == s.help) RemoveMenu(old, UINT(i), MF_BYPOSITION);
            else if (sub) win32ForgetPopups(sub);
        }
        DestroyMenu(old);
    }
    s.bar = bar;
}

void win32SyncMenuBar(void) {
    MenuState &s = state();
    if (!s.dirty || !win32Session.open || !win32Session.rec.frame) return;
    s.dirty = false;
    std::vector<MenuHandle> menus = win32BarMenus(nullptr);
    std::string sig = win32BarSignature(menus);
    if (menus.empty() || sig == s.signature) return;
    s.signature = sig;
    win32BuildBar(menus);
}

// ---- items -------------------------------------------------------------------

static bool win32ItemEnabled(MenuHandle m, int16_t item) {
    uint32_t f = uint32_t((*m)->enableFlags);
    return (f & 1) && (item > 31 || (f & (1u << item)));
}

static void win32AppendItem(HMENU popup, MenuHandle m, int16_t item, const char *kitText) {
    Str255 text;
    GetItem(m, item, text);
    std::string mac = win32Pascal(text);
    if (!kitText && !mac.empty() && mac[0] == '-') {
        AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        return;
    }
    int16_t key = 0, mark = 0;
    GetItemCmd(m, item, &key);
    GetItemMark(m, item, &mark);
    UINT flags = MF_STRING | (win32ItemEnabled(m, item) ? 0 : MF_GRAYED);
    if (key == hMenuCmd) {
        HMENU sub = CreatePopupMenu();
        if (!sub) return;
        state().popups.push_back({sub, mark});
        AppendMenuW(popup, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), win32MenuText(mac).c_str());
        return;
    }
    std::wstring shown = kitText ? win32HostText(kitText) : win32MenuText(mac);
    if (!kitText && key > 0x20) shown += L"\tCtrl+" + win32MenuText(std::string(1, char(key)));
    if (mark && mark != kHierMark) flags |= MF_CHECKED;
    uint16_t id = win32CommandFor((*m)->menuID, item);
    if (id) AppendMenuW(popup, flags, id, shown.c_str());
}

// The text of the kit item that stands in for an item of the bar menu at
// `barPosition` (1 = the first top-level menu), or null.
static const char *win32KitItemAt(size_t barPosition, int16_t item) {
    for (const HostKitMenuItem *k = win32KitItems(); k && !(k->flags & 0x8000); k++) {
        if (k->menu == barPosition && k->position == item) return k->text;
    }
    return nullptr;
}

static void win32FillFrom(HMENU popup, MenuHandle m, size_t barPosition) {
    int16_t n = CountMItems(m), shown = kitMenuShownItems(m);
    for (int16_t i = 1; i <= n; i++) {
        const char *kitText = win32KitItemAt(barPosition, i);
        if (i <= shown || kitText) win32AppendItem(popup, m, i, kitText);
    }
    // Kit items beyond the menu's end are appended in position order.
    for (const HostKitMenuItem *k = win32KitItems(); k && barPosition && !(k->flags & 0x8000); k++) {
        if (k->menu != barPosition || k->position <= n) continue;
        uint16_t id = win32CommandFor((*m)->menuID, int16_t(k->position));
        std::string text(k->text, strnlen(k->text, sizeof k->text));
        if (id) AppendMenuW(popup, MF_STRING, id, win32HostText(text).c_str());
    }
}

static void win32ClearPopup(HMENU popup, int keep) {
    for (int i = GetMenuItemCount(popup) - 1; i >= keep; i--) {
        if (HMENU sub = GetSubMenu(popup, i)) win32ForgetPopups(sub);
        DeleteMenu(popup, UINT(i), MF_BYPOSITION);
    }
}

void win32FillMenuPopup(HMENU popup) {
    MenuState &s = state();
    if (!popup) return;
    if (popup == s.help) {
        MenuHandle help;
        win32BarMenus(&help);
        win32ClearPopup(popup, s.helpItems);
        if (help && CountMItems(help) > 0) {
            AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
            win32FillFrom(popup, help, 0);
        }
        return;
    }
    int16_t id = 0;
    bool known = false;
    for (const Popup &p : s.popups) {
        if (p.menu == popup) {
            id = p.menuID;
            known = true;
        }
    }
    MenuHandle m = known ? GetMHandle(id) : nullptr;
    if (!m || !*m) return;
    size_t barPosition = 0;
    std::vector<MenuHandle> bar = win32BarMenus(nullptr);
    for (size_t i = 0; i < bar.size(); i++) {
        if (bar[i] == m) barPosition = i + 1;
    }
    win32ClearPopup(popup, 0);
    win32FillFrom(popup, m, barPosition);
}

// ---- pop-up menus --------------------------------------------------------------

namespace {
// The items a pop-up shows, by command (from 1): the menu each belongs to
// (the pop-up's own or one of its submenus) and its number there.
struct PopUpItem {
    MenuHandle menu;
    int16_t item;
};
}  // namespace

static HMENU win32PopUpLevel(MenuHandle m, int16_t count, const unsigned char *(*itemText)(void *, int16_t),
                             void *ctx, int depth, std::vector<PopUpItem> &items) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return nullptr;
    for (int16_t i = 1; i <= count; i++) {
        Str255 own;
        const unsigned char *t = nullptr;
        if (itemText) t = itemText(ctx, i);
        else GetItem(m, i, own), t = own;
        std::string mac = t ? win32Pascal(t) : std::string();
        if (!mac.empty() && mac[0] == '-') {
            AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        // The options that are on show their check mark, as in the menu
        // bar; an item with a submenu opens it, as the bar's do.
        UINT flags = MF_STRING;
        int16_t key = 0, mark = 0;
        if (m && *m) {
            GetItemCmd(m, i, &key);
            GetItemMark(m, i, &mark);
            if (!win32ItemEnabled(m, i)) flags |= MF_GRAYED;
        }
        MenuHandle subMenu = key == hMenuCmd && depth < 4 ? GetMHandle(mark) : nullptr;
        if (subMenu && *subMenu) {
            if (HMENU sub = win32PopUpLevel(subMenu, CountMItems(subMenu), nullptr, nullptr, depth + 1, items)) {
                AppendMenuW(popup, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), win32MenuText(mac).c_str());
                continue;
            }
        }
        if (key != hMenuCmd && mark && mark != kHierMark) flags |= MF_CHECKED;
        items.push_back({m, i});
        AppendMenuW(popup, flags, UINT_PTR(items.size()), win32MenuText(mac).c_str());
    }
    return popup;
}

int16_t win32PopUpMenu(int16_t count, const unsigned char *(*itemText)(void *ctx, int16_t item), void *ctx) {
    std::vector<PopUpItem> items;
    MenuHandle m = kitPopUpMenuOf(ctx);
    HMENU popup = win32PopUpLevel(m, count, itemText, ctx, 0, items);
    if (!popup) return 0;
    Point at;
    kitGetMouseGlobal(&at);
    HWND owner = win32Session.open ? win32Session.rec.frame : nullptr;
    win32ShowChanges();
    // A pop-up box's menu drops below it, as a Windows drop-down list does
    // (or above, with no room below), leaving its text in view.
    Rect box;
    TPMPARAMS keep;
    std::memset(&keep, 0, sizeof keep);
    keep.cbSize = sizeof keep;
    int h = at.h, v = at.v;
    UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY;
    bool below = kitPopUpBoxOf(ctx, &box);
    if (below) {
        keep.rcExclude = RECT{box.left, box.top, box.right, box.bottom};
        h = box.left, v = box.bottom;
        flags |= TPM_VERTICAL;
    }
    int chosen = TrackPopupMenuEx(popup, flags, h, v, owner, below ? &keep : nullptr);
    DestroyMenu(popup);
    kitSetMouseState(at, false);
    if (chosen <= 0 || size_t(chosen) > items.size()) return 0;
    // An item of a submenu is that submenu's choice, as the Toolbox gives it.
    const PopUpItem &c = items[size_t(chosen) - 1];
    if (c.menu != m) kitSetPopUpChoiceMenu(ctx, c.menu);
    return c.item;
}
