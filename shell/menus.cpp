// Menus: the menu table and menu bar, menuAdjust, Window menu entries,
// recent files, Tools checks and cursors, pop-ups and item states.
#include "shell/menus.h"

#include <cstring>
#include <initializer_list>

#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "host/logic/filenames.h"
#include "host/services.h"
#include "display/services.h"
#include "formula/services.h"
#include "foundation/services.h"
#include "io/services.h"
#include "kit/system.h"
#include "shell/services.h"
#include "table/services.h"
#include "tables/services.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdata.h"

// Builds the menu bar and keeps it in step with the program's state. appMenuBar loads one handle
// per entry number into gMenus, and the other code reaches the menus through menuHandleAt, which
// gives null for an entry that is out of range or not loaded. menuAdjust resets the menus, then
// enables what the current table, the front window and the target object allow. The window and
// recent-file items sit after the fixed items of their menus, so their positions are worked out
// from the fixed counts. Pop-ups insert a menu for one selection and remove it afterwards.
static MenuHandle gMenus[menuEntries];
// Number of file items now in the File menu, without their separator. menuClearRecentFiles works
// out which items to delete from it, so it must change together with the menu.
static int16_t gRecentCount;

MenuHandle menuHandleAt(int32_t entry) { return entry >= 0 && entry < menuEntries ? gMenus[entry] : nullptr; }
void menuSetHandleAt(int32_t entry, MenuHandle m) {
    if (entry >= 0 && entry < menuEntries) gMenus[entry] = m;
}

// The handles are forgotten here, not disposed. The recent count goes back to zero with them
// because it describes items of the dropped File menu.
void menuDisposeAll(void) {
    ClearMenuBar();
    for (MenuHandle &m : gMenus) m = nullptr;
    gRecentCount = 0;
}

// ---- building the bar ------------------------------------------------------------

static int16_t menuIdOfEntry(int32_t entry, Boolean lowDepth, Boolean colour) {
    // Indexed by entry number, so the order must match the entry constants. An id of 0 means the
    // entry has no menu: appMenuBar stores null for it and later steps skip it.
    static const int16_t ids[menuEntries] = {128, 16173, 1634, 1111, 22724, 32710, 11601, 201, 13,  10055, 0,  49,
                                             50,  55,    57,   56,   58,    59,    0,     48,  253, 60,    251};
    switch (entry) {
        case menuFile: return hostIsWin32s() ? 16174 : 16173;
        case menuTables: return lowDepth ? 1112 : 1111;
        case menuAnalyze: return lowDepth ? 11602 : 11601;
        case menuGraph: return lowDepth ? 202 : 201;
        case menuColors: return colour ? 49 : 54;
        case menuImport: return appEnvironment()->queryToolReady ? 254 : 253;
        default: return ids[entry];
    }
}

// Replaces the first "," of an item's text with "/".
static void menuSlashItem(MenuHandle m, int16_t item) {
    Str255 t;
    GetItem(m, item, t);
    for (int i = 1; i <= t[0]; i++) {
        if (t[i] == ',') {
            t[i] = '/';
            SetItem(m, item, t);
            return;
        }
    }
}

int16_t appMenuBar(void) {
    ClearMenuBar();
    Boolean lowDepth = hostScreenDepth() < 8;
    Boolean colour = appEnvironment()->qdVersion >= 0x100;
    for (int32_t e = 0; e < menuEntries; e++) {
        int16_t id = menuIdOfEntry(e, lowDepth, colour);
        gMenus[e] = id ? GetMen(id) : nullptr;
    }
    // The Apple menu would list the desk accessories ('DRVR'); there are none here.
    if (appEnvironment()->queryToolReady && gMenus[menuFile]) {
        // hMenuCmd in the command field marks an item as opening a submenu, and its mark field
        // then holds the submenu's id. The 254 must equal the id menuIdOfEntry gives menuImport
        // under this same queryToolReady condition.
        SetItemCmd(gMenus[menuFile], 3, hMenuCmd);
        SetItemMark(gMenus[menuFile], 3, 254);
    }
    palInstallMenuProc(0, gMenus[menuMarkers]);
    palInstallMenuProc(1, gMenus[menuColors]);
    palInstallMenuProc(2, gMenus[menuTools]);
    palInstallMenuProc(3, gMenus[menuPattern]);
    for (int32_t e = 0; e < menuEntries; e++) {
        if (!gMenus[e]) continue;
        // Position 0 adds a menu at the right end of the bar, so entry order up to menuDebug is
        // the order on screen. Position -1 puts a menu in the list without a title in the bar, for
        // use as a submenu or pop-up.
        InsertMen(gMenus[e], e <= menuDebug ? 0 : -1);
    }
    if (gMenus[menuTools]) InsertMen(gMenus[menuTools], -1);
    if (gMenus[menuRows])
        for (int16_t i = 1; i <= 3; i++) menuSlashItem(gMenus[menuRows], i);
    if (gMenus[menuTools]) CheckItem(gMenus[menuTools], 1, 1);
    if (appEnvironment()->helpAttr & 1) {
        MenuHandle help = HMGetHelpMenuHandle();
        if (help) {
            Str255 t;
            GetIndString(t, 16018, 44);
            // AppendMenu reads characters such as "/", ";" and "(" as item formatting, while
            // SetItem takes text literally. A dummy item is therefore added first and then given
            // its real text.
            AppendMenu(help, PSTR("x"));
            SetItem(help, CountMItems(help), t);
        }
    }
    DrawMenuBa();
    return 1;
}

// ---- item helpers ---------------------------------------------------------------------

void menuSetItems(MenuHandle m, int32_t count, const int32_t *items) {
    // Bit 0 of enableFlags is the menu itself and the higher bits are its items. A count of -1
    // leaves the menu on with its items off, and 0 turns everything on. Otherwise the list holds
    // signed item numbers: {3, -5} enables item 3 and disables item 5, and a zero is skipped.
    if (!m) return;
    if (count == -1) {
        (*m)->enableFlags = 1;
    } else if (count == 0) {
        (*m)->enableFlags = -1;
    } else {
        for (int32_t i = 0; i < count; i++) {
            if (items[i] > 0) EnableItem(m, (int16_t)items[i]);
            else if (items[i] < 0) DisableItem(m, (int16_t)-items[i]);
        }
    }
}

void menuSetItemsAt(int32_t entry, int32_t count, const int32_t *items) {
    menuSetItems(menuHandleAt(entry), count, items);
}

void menuEnableItemAt(int32_t entry, int16_t item) {
    if (MenuHandle m = menuHandleAt(entry)) EnableItem(m, item);
}

void menuDisableItemAt(int32_t entry, int16_t item) {
    if (MenuHandle m = menuHandleAt(entry)) DisableItem(m, item);
}

void menuSetItemTextAt(int32_t entry, int16_t item, ConstStr255Param text) {
    if (MenuHandle m = menuHandleAt(entry)) SetItem(m, item, text);
}

static void enableList(int32_t entry, std::initializer_list<int16_t> items) {
    for (int16_t i : items) menuEnableItemAt(entry, i);
}

static void disableList(int32_t entry, std::initializer_list<int16_t> items) {
    for (int16_t i : items) menuDisableItemAt(entry, i);
}

void menuEditForText(void) {
    for (int32_t e : {menuEdit, menuEdit2}) {
        disableList(e, {1});
        enableList(e, {3, 4, 6, 8});
        disableList(e, {10, 7, 5});
    }
}

void menuApplyItemStates(MenuHandle m, ConstStr255Param states) {
    // The states string has one byte per item. Bit 1 is the check mark and bit 2 leaves the mark
    // alone; bit 4 disables and bit 8 leaves the enabling alone. So 5 checks and disables an item,
    // while 10 changes nothing. Items past the string's length keep their state.
    if (!m || !states) return;
    for (int16_t i = 1; i <= states[0]; i++) {
        uint8_t b = states[i];
        // An item that opens a submenu keeps its mark: it is the submenu's id.
        int16_t key = 0;
        GetItemCmd(m, i, &key);
        if (!(b & 2) && key != hMenuCmd) CheckItem(m, i, (b & 1) != 0);
        if (!(b & 8)) {
            if (b & 4) DisableItem(m, i);
            else EnableItem(m, i);
        }
    }
}

int32_t menuItemFromIndex(int32_t index) {
    // The menu positions skip items 4 and 7, so index 4 is item 5 and index 6 is item 8.
    // menuIndexFromItem holds the inverse table, and the two must change together. Bad input gives
    // 0, the same as index 0.
    static const int32_t t[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    return index >= 0 && index < 8 ? t[index] : 0;
}

int32_t menuIndexFromItem(int32_t item) {
    static const int32_t t[10] = {0, 1, 2, 3, 0, 4, 5, 0, 6, 7};
    return item >= 0 && item < 10 ? t[item] : 0;
}

// ---- menuAdjust -------------------------------------------------------------------------

static void adjustForTable(SmdTable *t) {
    // Relies on menuAdjust having just disabled the items of Rows, Cols, Analyze and Graph and
    // enabled those of Tables. A table without rows therefore leaves Analyze off, allows Graph
    // item 6 only from three columns up, and takes items away from Tables.
    int32_t r = smdGetRowCount(t), s = smdGetSelCount(t);
    if (r > 0) {
        menuSetItemsAt(menuAnalyze, 0, nullptr);
        menuSetItemsAt(menuGraph, 0, nullptr);
    } else {
        if (smdGetColCount(t) > 2) menuEnableItemAt(menuGraph, 6);
        disableList(menuTables, {1, 4, 9, 5, 6});
    }
    enableList(menuRows, {9, 7, 10});
    if (s > 0) {
        enableList(menuRows, {1, 2, 3, 8, 5, 4});
        // These are palMarkersOff and palColorsOff. They are only cleared here; an empty selection
        // does not set them.
        palClearFlag(0x10);
        palClearFlag(0x20);
    }
    menuSetItemsAt(menuRowSelect, -1, nullptr);
    if (s < r) menuEnableItemAt(menuRowSelect, 1);
    if (smdGetHiddenCount(t) > 0) menuEnableItemAt(menuRowSelect, 3);
    if (smdGetExcludedCount(t) > 0) menuEnableItemAt(menuRowSelect, 2);
    if (smdGetLabelledCount(t) > 0) menuEnableItemAt(menuRowSelect, 4);
    enableList(menuCols, {1, 2});
}

static WindowPtr adjustFrontWindow(void) {
    WindowPtr w = FrontWindow();
    // A floating palette may be the front window, but the menus must describe the document window
    // beneath it.
    if (palIndexOf(w) >= 0) w = winFrontDocument();
    return w;
}

static Boolean visibleBehind(WindowPtr w) {
    // The window itself must not be null; adjustWindowMenu calls this only when there is a front
    // window.
    for (WindowPeek p = ((WindowPeek)w)->nextWindow; p; p = p->nextWindow)
        if (p->visible) return 1;
    return 0;
}

static void adjustWindowMenu(SmdTable *t) {
    MenuHandle wm = menuHandleAt(menuWindow);
    menuSetItemsAt(menuWindow, 0, nullptr);
    // Clears every window entry's check first, since the front window may have changed and just
    // one entry is checked below. Entries count from 1, so entry 1 is item winMenuFixed + 1.
    for (int32_t i = 1; wm && i <= menuWindowItemCount(); i++) CheckItem(wm, (int16_t)(i + winMenuFixed), 0);
    WindowPtr front = adjustFrontWindow();
    if (palShownFlag() || !front) enableList(menuWindow, {1, 2, 3});
    else disableList(menuWindow, {1, 2, 3});
    if (front) {
        enableList(menuWindow, {5, 6, 7});
        menuEnableItemAt(menuFile, 5);
        if (!visibleBehind(front)) menuDisableItemAt(menuWindow, 10);
        int32_t entry = winMenuIndexOf(winObjectOf(front));
        if (wm && entry > 0) CheckItem(wm, (int16_t)(entry + winMenuFixed), 1);
    } else {
        disableList(menuWindow, {9, 10, 11});
        menuDisableItemAt(menuFile, 5);
        disableList(menuWindow, {5, 6, 7});
    }
    if (!t) menuDisableItemAt(menuWindow, 12);
}

static void adjustForTarget(WinObject *target) {
    Str255 text;
    if (!target) {
        MenuHandle file = menuHandleAt(menuFile);
        if (file) {
            GetItem(file, 5, text);
            menuSetItemTextAt(menuWindow, 14, text);
        }
        disableList(menuWindow, {13, 14});
        return;
    }
    for (int32_t e : {menuEdit, menuEdit2}) enableList(e, {1, 3, 4, 6, 8, 10});
    int32_t k = winKindOf(target);
    // Kinds 3 and 8 share the group names of kinds 2 and 5. String 1 of the list is the template
    // with the "%", so names start one later: kind 3 becomes 2 and reads string 3, kind 8 becomes
    // 5 and reads string 6.
    if (k == 3) k = 2;
    if (k == 8) k = 5;
    Str255 group;
    GetIndString(text, 32579, 1);
    GetIndString(group, 32579, (int16_t)(k + 1));
    pstrReplaceParam(text, PSTR("%"), group);
    menuSetItemTextAt(menuWindow, 14, text);
    WinClass *c = target->cls;
    if (c && c->winPrintProc) menuEnableItemAt(menuFile, 12);
    if (c && c->winSaveProc) enableList(menuFile, {6, 7});
    // Runs as the last step of menuAdjust, so what the window class sets here overrides the
    // general states.
    if (c && c->winMenusProc) c->winMenusProc(target);
}

void menuAdjust(void) {
    // Resets come first because the later steps mostly only enable. Without them an item allowed
    // for the previous window or table would stay enabled.
    for (int32_t e : {menuRows, menuCols, menuAnalyze, menuTools, menuGraph}) menuSetItemsAt(e, -1, nullptr);
    menuSetItemsAt(menuTables, 0, nullptr);
    disableList(menuFile, {5, 8, 6, 7, 12});
    SmdTable *t = appCurrentTable();
    if (!t) {
        // Tables was fully enabled above, so without a table its first fifteen items are turned
        // off and just item 15 is given back.
        for (int16_t i = 1; i <= 15; i++) menuDisableItemAt(menuTables, i);
        menuEnableItemAt(menuTables, 15);
    } else {
        adjustForTable(t);
    }
    Str255 undo;
    GetIndString(undo, 24402, 1);
    for (int32_t e : {menuEdit, menuEdit2}) {
        menuSetItemsAt(e, -1, nullptr);
        if (undo[0]) menuSetItemTextAt(e, 1, undo);
    }
    // Must follow the loop, whose reset would disable this item again.
    menuEnableItemAt(menuEdit2, 12);
    menuSetItemsAt(menuSearch, -1, nullptr);
    adjustWindowMenu(t);
    adjustForTarget(appTargetObject());
}

// ---- Window menu entries -----------------------------------------------------------------

// Windows of the same title (three Fit Model reports of one table) are told
// apart in the menu: the second entry of a text takes " 2", the next " 3".
static void windowItemText(MenuHandle m, ConstStr255Param title, int16_t self, Str255 out) {
    Str255 base;
    // The comparison uses the shortened text, so long titles that differ only after 31 characters
    // are numbered too. Each pass tests the text made by the pass before: with "Cars" and "Cars 2"
    // present, n = 2 makes "Cars 2", n = 3 makes "Cars 3", and the next pass finds that free.
    pstrCopyMax(title, base, 31);
    if (title[0] > 31) pstrAppend(base, PSTR("..."));
    pstrCopy(base, out);
    for (int32_t n = 2; n < 1000; ++n) {
        Boolean taken = 0;
        for (int16_t i = winMenuFixed + 1; i <= CountMItems(m) && !taken; ++i) {
            Str255 other;
            GetItem(m, i, other);
            taken = i != self && pstrEqual(other, out);
        }
        if (!taken) return;
        pstrCopy(base, out);
        pstrAppend(out, PSTR(" "));
        pstrAppendLong(out, n);
    }
}

void menuAppendWindowItem(ConstStr255Param title) {
    MenuHandle m = menuHandleAt(menuWindow);
    if (!m) return;
    // The placeholder goes in first so that CountMItems is already the new item's position, which
    // windowItemText needs to leave the item out of its own comparison.
    AppendMenu(m, PSTR("-"));
    Str255 t;
    windowItemText(m, title, CountMItems(m), t);
    SetItem(m, CountMItems(m), t);
    EnableItem(m, CountMItems(m));
}

void menuSetWindowItemText(int32_t entry, ConstStr255Param title) {
    MenuHandle m = menuHandleAt(menuWindow);
    if (entry <= 0 || !m) return;
    Str255 t;
    windowItemText(m, title, (int16_t)(entry + winMenuFixed), t);
    SetItem(m, (int16_t)(entry + winMenuFixed), t);
}

void menuDeleteWindowItem(int32_t entry) {
    // The entries after the deleted one move up by one, so entry numbers held elsewhere for them
    // must drop by one.
    if (entry > 0 && menuHandleAt(menuWindow))
        DeleteMenuItem(menuHandleAt(menuWindow), (int16_t)(entry + winMenuFixed));
}

int32_t menuWindowItemCount(void) {
    MenuHandle m = menuHandleAt(menuWindow);
    return m ? CountMItems(m) - winMenuFixed : 0;
}

void menuAppleCommand(int16_t item) {
    if (item == 1) {
        helpToolClick(500);
        return;
    }
    Str255 name;
    GrafPtr saved;
    // Opening a desk accessory can change the current drawing port, so the caller's port is put
    // back afterwards.
    GetPort(&saved);
    GetItem(menuHandleAt(menuApple), item, name);
    OpenDeskAcc(name);
    SetPort(saved);
}

// ---- recent files ----------------------------------------------------------------------------

int16_t menuRecentCount(void) { return gRecentCount; }

// At most four: a fifth would never be cleared again, so it is not added.
void menuAddRecentFile(ConstStr255Param text) {
    MenuHandle m = menuHandleAt(menuFile);
    if (!m || gRecentCount >= 4) return;
    // The separator outlives a clear: a refresh must not add a second one.
    if (gRecentCount == 0 && CountMItems(m) <= hostFileMenuFixedItems()) AppendMenu(m, PSTR("-"));
    AppendMenu(m, PSTR("x"));
    SetItem(m, CountMItems(m), text);
    gRecentCount++;
}

void menuClearRecentFiles(void) {
    MenuHandle m = menuHandleAt(menuFile);
    if (!m) return;
    int16_t fixed = hostFileMenuFixedItems();
    // The separator is item fixed + 1 and stays; the files start at fixed + 2. With 12 fixed items
    // and 3 files this deletes 16, 15 and 14. Going downwards keeps the remaining positions valid.
    for (int16_t i = (int16_t)(fixed + gRecentCount + 1); i >= fixed + 2; i--) DeleteMenuItem(m, i);
    gRecentCount = 0;
}

// ---- tools --------------------------------------------------------------------------------------

void palCheckTool(int16_t n) {
    MenuHandle m = menuHandleAt(menuTools);
    for (int16_t i = 1; m && i <= 9; i++) CheckItem(m, i, i == n);
    dspSetTool(n);
    // Brush mode needs both tool 4 and modifier bit 4, so choosing another tool switches it off.
    dspSetBrushMode(n == 4 && (appModifierCode() & 4));
}

void palToolCursor(int16_t n) {
    static const int16_t ids[8] = {20423, 3762, 22889, 2, 27194, 133, 129, 1};
    // The table starts at tool 2, so tool 5 uses ids[3]. Tool 1, a number out of range or a cursor
    // that can't be set ends with the arrow.
    if (n >= 2 && n <= 9 && utilSetCursorId(ids[n - 2])) return;
    utilArrowCursor();
}

Boolean menuMarkersUsable(void) {
    SmdTable *t = appCurrentTable();
    // The flag is palMarkersForced, which makes the markers usable even without a table or a
    // selection. menuColorsUsable does the same with palColorsForced.
    return palTestFlag(0x100) || (t && smdGetSelCount(t) > 0);
}

Boolean menuColorsUsable(void) {
    SmdTable *t = appCurrentTable();
    return palTestFlag(0x200) || (t && smdGetSelCount(t) > 0);
}

Boolean menuToolsUsable(void) { return winKindOf(appTargetObject()) == winKindReport; }

int16_t menuTableState(void) {
    SmdTable *t = appCurrentTable();
    if (!t) return 1;
    WinObject *target = appTargetObject();
    // The result is a sum: 16 for a view, an unlocked modified table or a journal target, plus one
    // code for the contents. A modified, unlocked table with rows under a report gives 16 + 4 =
    // 20. An unmodified empty table with two columns gives 1, the same as no table.
    int16_t state = 0;
    if (smdIsView(t) || (smdIsModified(t) && !smdIsLocked(t)) || winKindOf(target) == winKindJournal) state = 16;
    Boolean report = winKindOf(target) == winKindReport;
    if (smdGetRowCount(t) > 0) state = (int16_t)(state + (report ? 4 : 2));
    else state = (int16_t)(state + (smdGetColCount(t) < 3 ? 1 : 8));
    return state;
}

// ---- pop-ups -------------------------------------------------------------------------------------

MenuHandle menuInsertById(int16_t id) {
    Handle h = GetResource(kitFourCC("MENU"), id);
    if (!h) return nullptr;
    MenuHandle m = GetMen(id);
    if (!m) return nullptr;
    if ((*m)->menuProc && *(*m)->menuProc) **(int16_t **)(*m)->menuProc = 0;
    // Inserted at -1, the menu can be popped up or opened as a submenu without appearing in the
    // bar. The caller has to take it out again with menuDeleteById.
    InsertMen(m, -1);
    return m;
}

void menuDeleteById(int16_t id) { DeleteMen(id); }

int32_t menuLoadSubmenus(MenuHandle m, int16_t *added, int32_t count, int32_t room) {
    // Breadth first, so a submenu's own submenus load after it.
    for (int32_t k = -1; k < count; k++) {
        MenuHandle at = k < 0 ? m : GetMenuHandle(added[k]);
        if (!at) continue;
        for (int16_t i = 1, n = CountMItems(at); i <= n; i++) {
            int16_t cmd = 0, sub = 0;
            GetItemCmd(at, i, &cmd);
            if (cmd != hMenuCmd) continue;
            GetItemMark(at, i, &sub);
            // A submenu already in the menu list is skipped. This stops menus that refer to each
            // other from looping, and keeps menus inserted by others out of the array that
            // menuDropSubmenus disposes.
            if (sub <= 0 || GetMenuHandle(sub) || count >= room) continue;
            if (menuInsertById(sub)) added[count++] = sub;
        }
    }
    return count;
}

void menuDropSubmenus(const int16_t *added, int32_t count) {
    for (int32_t k = count - 1; k >= 0; k--) {
        // The handle must be fetched before the deletion, because GetMenuHandle finds only menus
        // still in the list.
        MenuHandle h = GetMenuHandle(added[k]);
        menuDeleteById(added[k]);
        if (h) DisposeMenu(h);
    }
}

int16_t menuPopUp(MenuHandle m, int16_t menuId, ConstStr255Param states, Point pt, int16_t *chosenMenu) {
    Boolean loaded = 0;
    if (menuId > 0) {
        m = menuInsertById(menuId);
        loaded = m != nullptr;
    }
    if (!m) {
        // With no menu to track the mouse, wait for the button to come up, as a pop-up would,
        // before reporting that nothing was chosen.
        while (StillDown()) {}
        if (chosenMenu) *chosenMenu = 0;
        return 0;
    }
    if (states) menuApplyItemStates(m, states);
    int16_t subs[16];
    int32_t subCount = menuLoadSubmenus(m, subs, 0, 16);
    LocalToGlobal(&pt);
    int32_t r = PopUpMenuSelect(m, pt.v, pt.h, CountMItems(m));
    menuDropSubmenus(subs, subCount);
    // The high word is the id of the menu chosen from, which may be a submenu, and the low word is
    // the item: 0x003C0002 is item 2 of menu 60. Both are 0 when nothing is chosen.
    if (chosenMenu) *chosenMenu = (int16_t)(r >> 16);
    if (loaded) menuDeleteById(menuId);
    return (int16_t)(r & 0xFFFF);
}

int16_t menuPopUpAt(int16_t entryOrId, int16_t h, int16_t v) {
    // Numbers below menuEntries are entries of the menu table and the rest are menu ids, so 13
    // means entry 13 and not the Tools menu with id 13. Only a menu loaded by id is deleted again
    // below.
    MenuHandle m = entryOrId < menuEntries ? menuHandleAt(entryOrId) : menuInsertById(entryOrId);
    if (!m) {
        while (StillDown()) {}
        return -1;
    }
    Point pt = {v, h};
    LocalToGlobal(&pt);
    if (hostOnWin32s()) {
        pt.h++;
        pt.v++;
    }
    int32_t r = PopUpMenuSelect(m, pt.v, pt.h, -666);
    FlushEvents(everyEvent, 0);
    if (entryOrId >= menuEntries) menuDeleteById(entryOrId);
    if (!(r & 0xFFFF)) return -1;
    // The command runs after the temporary menu has left the list and the events queued during
    // tracking are discarded. The result 1 says only that a command was sent, not which one.
    appMenuCommand(r, -1, -1);
    return 1;
}

int16_t menuPopUpValues(ConstStr255Param title, const void *values, int32_t count, int32_t width, int32_t decimals,
                        int16_t initial, Point pt) {
    MenuHandle m = NewMenu(32767, title);
    if (!m) return 0;
    for (int32_t i = 0; i < count; i++) {
        Str255 t;
        // decimals also selects the layout of values. From 0 up, each value is a double read as
        // two 32-bit halves, so value 3 starts at word 6. Below 0, each value is a text field of
        // width bytes, padded on the right.
        if (decimals >= 0) {
            const uint32_t *halves = (const uint32_t *)values + 2 * i;
            numFormatDoubleHalves(t, halves[0], halves[1], 20, decimals);
            pstrTrim(t);
        } else {
            // A Pascal string holds at most 255 characters, so longer fields are cut, but the step
            // between fields stays the full width.
            int32_t n = width > 255 ? 255 : width;
            t[0] = (unsigned char)n;
            std::memcpy(t + 1, (const char *)values + i * width, n);
            t[0] = (unsigned char)pstrTrimRightLen(t + 1, n);
        }
        AppendMenu(m, PSTR("x"));
        SetItem(m, CountMItems(m), t);
    }
    InsertMen(m, -1);
    LocalToGlobal(&pt);
    int32_t r = PopUpMenuSelect(m, pt.v, pt.h, initial);
    // The menu leaves the list before it is disposed, so the list never holds a dead handle. The
    // result counts from 1: choosing values[2] returns 3, and 0 means no choice.
    DeleteMen(32767);
    DisposeMenu(m);
    return (int16_t)(r & 0xFFFF);
}
