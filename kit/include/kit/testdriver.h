// The headless backend's test driver: what a test (or an end-to-end
// scenario) feeds the program instead of a person.
//
// Input items wait in a queue; each turn of the backend (every wait of the
// Event Manager and of the managers' loops) takes at most one and turns it
// into Toolbox events and input state. Answers for modal loops (dialogs,
// alerts, pop-up menus, file dialogs) wait in their own queue and are taken
// by the next loop of that kind. A modal loop that sees only idle turns for
// a set number of turns fails with a message naming what it waited in.
//
// The driver works in both builds once the headless backend is installed
// (TDInstall); the native build installs it by default.
#pragma once
#include "kit/types.h"

struct GrafPort;

void TDInstall(void);  // KitSetBackend(KitHeadlessBackend()) and a reset
void TDReset(void);    // empties both queues and the input state

// Input items. Points are global, or local to a window's port for the
// ...InWindow forms (converted when queued).
void TDClick(Point global, uint16_t modifiers);
void TDClickInWindow(struct GrafPort *window, int16_t h, int16_t v, uint16_t modifiers);
void TDDoubleClickInWindow(struct GrafPort *window, int16_t h, int16_t v);
// Press at `from`, move in `steps` turns to `to`, release there.
void TDDrag(Point from, Point to, int16_t steps, uint16_t modifiers);
void TDDragInWindow(struct GrafPort *window, Point from, Point to, int16_t steps, uint16_t modifiers);
// Press and hold for `turns` turns without moving, then release.
void TDHold(Point global, int16_t turns, uint16_t modifiers);
void TDKey(unsigned char c, uint16_t modifiers);
void TDSpecialKey(uint8_t keyCode, unsigned char charCode, uint16_t modifiers);
void TDType(const char *text);  // one key per character (shift for capitals)
// A menu pick by the menu's title and the item's text; the Menu Manager's
// MenuSelect returns it (the driver queues the mouse-down in the menu bar).
void TDMenuPick(const char *menuTitle, const char *itemText);
void TDIdle(int16_t turns);  // turns with nothing

// Answers for the next modal loop of a kind: "dialog", "alert", "popup",
// "pagesetup", "printjob" or "file"; null kind answers whichever comes first. By item number, or by
// the text of a button or menu item.
void TDAnswer(const char *kind, int16_t item);
void TDAnswerText(const char *kind, const char *itemText);
// A file dialog's answer: a path, or null for Cancel. The host stand-in's
// file dialogs take it.
void TDAnswerFile(const char *path);
bool TDTakeFileAnswer(char *path, int32_t size, bool *cancelled);
int32_t TDPendingFileAnswers(void);
int32_t TDPendingInput(void);
// Called when a modal loop of the kind waits with no input left, before an
// answer is taken: it may queue input (or answers) for that loop, as a
// scenario's dialog lines do. Null removes it.
typedef void (*TDModalHook)(const char *kind);
void TDSetModalHook(TDModalHook hook);
int32_t TDPendingAnswers(void);
// A test that walks every item of every pop-up menu answers each pop-up
// itself: the chooser gets the menu as it opens (depth 0) and, when the
// item it returns opens a submenu, that submenu (depth 1, ...), and returns
// the item (0: none, the menu closes). It comes before queued answers.
// Null removes it.
struct MenuInfo;
typedef int16_t (*TDPopUpChooser)(struct MenuInfo **menu, int16_t depth);
void TDSetPopUpChooser(TDPopUpChooser chooser);
TDPopUpChooser TDGetPopUpChooser(void);
// Drops the file dialog answers not taken.
void TDDropFileAnswers(void);

// A menu pick waiting for MenuSelect: true and the two texts when one is
// due (taken by the Menu Manager only).
bool TDTakeMenuPick(char *menuTitle, int32_t titleSize, char *itemText, int32_t itemSize);
// True while a menu pick waits for a MenuSelect that has not come (a modal
// loop took the mouse-down, or nothing called MenuSelect).
bool TDMenuPickPending(void);

// Scripted runs refuse what a person could not do. With strict answers on,
// a pop-up answer must name one item exactly (no mnemonic "&" dropped, no
// two items of that text) and an enabled one; an item that opens a submenu
// takes the next pop-up answer for the submenu. What is refused goes to the
// fail procedure. Off by default: unit tests read the plain results.
void TDSetStrictAnswers(Boolean strict);
Boolean TDStrictAnswers(void);
void TDRefuse(const char *message);

// Alerts made but never shown (nothing drawn): answered from the queue and
// recorded as ever, for fuzz targets that meet thousands. On by default.
void TDSetShowAlerts(Boolean show);

// Modal loops: idle turns allowed before failing, and what failing does
// (default: message on stderr, then abort, so a scenario never hangs).
void TDSetIdleLimit(int32_t turns);
typedef void (*TDFailProc)(const char *message);
void TDSetFailProc(TDFailProc proc);

// Dialogs: an item's text as the user sees it (titles, static text with
// ParamText applied, edit text), false when there is no such item; and
// what the last modal dialog or alert showed: its name ("dialog 1128
// \"Factors\"", "alert 606 \"text\""), the item that ended it and its
// item texts, kept after the dialog is gone.
bool TDDialogItemText(struct GrafPort *dialog, int16_t item, char *text, int32_t size);
bool TDLastModal(char *name, int32_t nameSize, int16_t *itemHit);
bool TDLastModalItemText(int16_t item, char *text, int32_t size);

// The whole screen: the desktop, every visible window with its frame
// (title bar, close and zoom boxes, grow box) back to front, and the menu
// bar, saved as a PNG. False when the file cannot be written.
bool TDSaveScreenPNG(const char *path);

// Printing: the pages of the last print job (those in its page range), as
// images; a pixel as 0x00RRGGBB (0xFFFFFFFF outside); the job's name.
int32_t TDPrintedPageCount(void);
bool TDSavePrintedPage(int32_t index, const char *path);  // 0-based
uint32_t TDPrintedPixel(int32_t index, int16_t h, int16_t v);
void TDPrintJobName(char *name, int32_t size);

// File system faults: the nth host call of a kind from now on ("create",
// "write", "flush" or "exchange", which also covers the replacing rename)
// fails with err, as a full disk or a failing device would; nth 0 clears.
void TDFailFileCall(const char *kind, int32_t nth, OSErr err);

// The headless clock in ticks: one tick per turn, plus what a test adds.
void TDAdvanceTicks(uint32_t ticks);
// Beeps heard (SysBeep) since the last reset.
int32_t TDBeepCount(void);
