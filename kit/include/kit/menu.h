// Menu Manager: menus in the Toolbox's record layout, the menu bar,
// hierarchical and pop-up menus, command keys, and menu definition
// procedures registered by id (never code from resources).
//
// In the headless backend MenuSelect takes the test driver's pick by menu
// title and item text, and PopUpMenuSelect the driver's "popup" answer.
#pragma once
#include "kit/quickdraw.h"

struct MenuInfo {
    int16_t menuID;
    int16_t menuWidth;
    int16_t menuHeight;
    Handle menuProc;            // holds the 16-bit MDEF id
    int32_t enableFlags;        // bit 0 the menu, bit n item n (items above 31 always enabled)
    unsigned char menuData[1];  // title, then per item: text, icon, key, mark, style; a 0 ends
};
typedef MenuInfo *MenuPtr;
typedef MenuPtr *MenuHandle;

enum { textMenuProc = 0, hMenuCmd = 0x1B, noMark = 0, checkMark = 18, kHierMark = 254 };
enum { mDrawMsg = 0, mChooseMsg = 1, mSizeMsg = 2, mPopUpMsg = 3 };

// Menu definition procedure, Toolbox conventions.
typedef void (*MenuDefProcPtr)(int16_t message, MenuHandle theMenu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void kitRegisterMDEF(int16_t id, MenuDefProcPtr proc);
MenuDefProcPtr kitFindMDEF(int16_t id);

void InitMenus(void);
MenuHandle NewMenu(int16_t menuID, ConstStr255Param menuTitle);
// From a MENU resource; nil when it is missing or its items run past it.
MenuHandle GetMen(int16_t resourceID);
inline MenuHandle GetMenu(int16_t id) { return GetMen(id); }
void DisposeMenu(MenuHandle m);
// Items separated by ";" or returns; metacharacters ^icon !mark <style /key
// (the key 0x1B marks a submenu whose id is the mark) and "(" disabled.
void AppendMenu(MenuHandle m, ConstStr255Param data);
void InsertMenuItem(MenuHandle m, ConstStr255Param itemString, int16_t afterItem);
void DeleteMenuItem(MenuHandle m, int16_t item);
// beforeID 0 appends to the bar, -1 adds a hierarchical or pop-up menu.
void InsertMen(MenuHandle m, int16_t beforeID);
inline void InsertMenu(MenuHandle m, int16_t b) { InsertMen(m, b); }
void DeleteMen(int16_t menuID);
inline void DeleteMenu(int16_t id) { DeleteMen(id); }
void ClearMenuBar(void);
void DrawMenuBa(void);
inline void DrawMenuBar(void) { DrawMenuBa(); }
void InvalMenuBar(void);
MenuHandle GetMHandle(int16_t menuID);
inline MenuHandle GetMenuHandle(int16_t id) { return GetMHandle(id); }
void HiliteMenu(int16_t menuID);
// How many times a chosen item blinks (the system setting; 3 unless set).
UInt8 LMGetMenuFlash(void);
void LMSetMenuFlash(UInt8 count);
void CalcMenuSize(MenuHandle m);
int16_t CountMItems(MenuHandle m);

void SetItem(MenuHandle m, int16_t item, ConstStr255Param itemString);
void GetItem(MenuHandle m, int16_t item, Str255 itemString);
inline void SetMenuItemText(MenuHandle m, int16_t i, ConstStr255Param s) { SetItem(m, i, s); }
inline void GetMenuItemText(MenuHandle m, int16_t i, Str255 s) { GetItem(m, i, s); }
void EnableItem(MenuHandle m, int16_t item);
void DisableItem(MenuHandle m, int16_t item);
void CheckItem(MenuHandle m, int16_t item, Boolean checked);
void SetItemMark(MenuHandle m, int16_t item, int16_t markChar);
void GetItemMark(MenuHandle m, int16_t item, int16_t *markChar);
void SetItemIcon(MenuHandle m, int16_t item, int16_t iconIndex);
void GetItemIcon(MenuHandle m, int16_t item, int16_t *iconIndex);
void SetItemStyle(MenuHandle m, int16_t item, Style chStyle);
void GetItemStyle(MenuHandle m, int16_t item, Style *chStyle);
void SetItemCmd(MenuHandle m, int16_t item, int16_t cmdChar);
void GetItemCmd(MenuHandle m, int16_t item, int16_t *cmdChar);

// Results: menu id in the high word, item in the low word; 0 for none.
// The next MenuSelect returns this choice (menu << 16 | item): for a
// backend that shows the menus itself.
void kitSetMenuChoice(int32_t choice);
int32_t MenuSelect(Point startPt);
int32_t MenuKey(int16_t ch);
int32_t MenuChoice(void);
int32_t PopUpMenuSelect(MenuHandle m, int16_t top, int16_t left, int16_t popUpItem);
// PopUpMenuSelect, with anyItem letting disabled items be chosen too (the
// kit's combo boxes keep their menus disabled).
int32_t kitPopUpSelect(MenuHandle m, int16_t top, int16_t left, int16_t popUpItem, Boolean anyItem);
// The menu a pop-up's "popup" modal answer is asked for (its context), so
// that a backend can show the items' marks and enabling too.
MenuHandle kitPopUpMenuOf(void *ctx);
// A backend whose pop-up showed the items' submenus says that the item its
// answer names is one of submenu `sub`, so the choice is that submenu's.
void kitSetPopUpChoiceMenu(void *ctx, MenuHandle sub);
// The next pop-up opens below this box (global coordinates) and keeps it
// in view, where a backend places menus at the mouse, which would put the
// menu over the box's own text; kitPopUpBoxOf gives a backend the box of
// the pop-up it shows (false for none).
void kitPopUpBelow(const Rect *box);
Boolean kitPopUpBoxOf(void *ctx, Rect *box);
// The definition procedure a menu draws with: a registered MDEF for the id
// in its procedure handle, or the procedure whose address follows the word
// 0x4EF9 in it; nil for the standard definition.
MenuDefProcPtr kitMenuDefProc(MenuHandle m);
// The menus of the bar, left to right (for the backends).
int16_t kitMenuBarCount(void);
MenuHandle kitMenuBarMenu(int16_t index);
// What a backend that shows the bar in a platform menu needs: for each
// title, left to right, the offset of its access key (the first letter of
// a word, else any letter or digit, that no earlier title took; -1 for
// none); and the items to show of a menu, which end before any trailing
// separators.
void kitMenuAccessKeys(const ConstStr255Param *titles, int16_t count, int16_t *offsets);
int16_t kitMenuShownItems(MenuHandle m);
