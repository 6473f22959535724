// Menus: the table of the 23 menus other modules address by entry number,
// the menu bar built at start-up, menuAdjust (items enabled, checked and
// retitled before a menu opens or a command key runs), Window menu entries,
// recent files, Tools checks and cursors, pop-ups and item-state strings.
#pragma once
#include <cstdint>

#include "kit/menu.h"

enum {
    menuApple = 0,
    menuFile = 1,
    menuEdit = 2,
    menuTables = 3,
    menuRows = 4,
    menuCols = 5,
    menuAnalyze = 6,
    menuGraph = 7,
    menuTools = 8,
    menuWindow = 9,
    menuDebug = 10,
    menuColors = 11,
    menuMarkers = 12,
    menuRowSelect = 16,
    menuPattern = 19,
    menuImport = 20,
    menuSearch = 21,
    menuEdit2 = 22,
    menuEntries = 23,
};

int16_t appMenuBar(void);
void menuAdjust(void);
MenuHandle menuHandleAt(int32_t entry);
// For menus put into and taken out of the bar later (the debug menu).
void menuSetHandleAt(int32_t entry, MenuHandle m);
void menuSetItemsAt(int32_t entry, int32_t count, const int32_t *items);
void menuEnableItemAt(int32_t entry, int16_t item);
void menuDisableItemAt(int32_t entry, int16_t item);
void menuSetItemTextAt(int32_t entry, int16_t item, ConstStr255Param text);
void menuSetItems(MenuHandle m, int32_t count, const int32_t *items);
void menuEditForText(void);
void menuApplyItemStates(MenuHandle m, ConstStr255Param states);
MenuHandle menuInsertById(int16_t id);
void menuDeleteById(int16_t id);
// Loads the submenus the items of `m` (and theirs) open that are not loaded
// yet, so that a pop-up opens them; their ids go into added[count..room).
// Returns the new count. menuDropSubmenus unloads them again.
int32_t menuLoadSubmenus(MenuHandle m, int16_t *added, int32_t count, int32_t room);
void menuDropSubmenus(const int16_t *added, int32_t count);
int16_t menuPopUp(MenuHandle m, int16_t menuId, ConstStr255Param states, Point pt, int16_t *chosenMenu);
int16_t menuPopUpAt(int16_t entryOrId, int16_t h, int16_t v);
int16_t menuPopUpValues(ConstStr255Param title, const void *values, int32_t count, int32_t width, int32_t decimals,
                        int16_t initial, Point pt);
int32_t menuItemFromIndex(int32_t index);
int32_t menuIndexFromItem(int32_t item);
void menuAppendWindowItem(ConstStr255Param title);
void menuSetWindowItemText(int32_t entry, ConstStr255Param title);
void menuDeleteWindowItem(int32_t entry);
int32_t menuWindowItemCount(void);
void menuAppleCommand(int16_t item);
void menuAddRecentFile(ConstStr255Param text);
void menuClearRecentFiles(void);
int16_t menuRecentCount(void);
void palCheckTool(int16_t n);
void palToolCursor(int16_t n);
Boolean menuMarkersUsable(void);
Boolean menuColorsUsable(void);
Boolean menuToolsUsable(void);
int16_t menuTableState(void);
// Forgets the menu table (termination, tests).
void menuDisposeAll(void);
