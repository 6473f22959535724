// The main program: start-up of the Toolbox managers and of the program's
// modules in a fixed order, the event loop, the dispatch of events by kind
// and of mouse-downs by window part, the menu dispatch by menu ID, the File
// and Edit commands of the shell, Quit with its close modes, and
// termination.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/window.h"

struct WinObject;

struct AppFacts {
    int16_t programResFile;
    int32_t qdVersion;
    int32_t folderAttr;
    int32_t eventAttr;
    int32_t fontAttr;
    int32_t scriptAttr;
    int32_t dbAccessAttr;
    int32_t helpAttr;
    int32_t fsAttr;
    int32_t aliasAttr;
    int16_t sysVRefNum;
    int32_t sysDirId;
    Boolean hasWaitNextEvent;
    Boolean inForeground;
    Boolean queryToolReady;
    Point lastMouse;
};

void appMain(void);
Boolean appStartUp(void);
void appEventLoopTurn(void);
Boolean appGetEvent(uint16_t mask, EventRecord *event);
Boolean appQuitRequested(void);
void appSetLoopOption(int16_t selector, intptr_t value);
Boolean appDialogEvent(void);
void appDispatchEvent(void);
void appMouseDown(void);
void appActivateEvent(WindowPtr w, int16_t active);
void appActivateWindow(WindowPtr w, Boolean active);
void appOsEvent(uint32_t message);
void appAdjustCursor(void);
int16_t appMenuCommand(int32_t menuResult, int16_t menuId, int16_t item);
// The host's form: the menu result as its two halves, then menu and item.
void appMenuCommand(int16_t menuHalf, int16_t itemHalf, int16_t menuId, int16_t item);
int32_t appMenuKeyIndex(const EventRecord *event);
void appFileCommand(int16_t item, WindowPtr front, WinObject *object);
void appEditCommand(int16_t item, WindowPtr front, WinObject *object);
void appCloseWindow(WindowPtr w, WinObject *object);
int16_t appQuit(void);
void appTerminate(void);
void appPostKey(int16_t ch);
AppFacts *appEnvironment(void);
EventRecord *appCurrentEvent(void);
int32_t appHookSwitch(void);
void appSetHookSwitch(int32_t value);
void appAboutBox(void);
WindowPtr appAboutBoxWindow(void);
void appAboutBoxClose(WindowPtr dialog);
void appAboutBoxEvent(EventRecord *e, WindowPtr dialog);
int32_t appAboutBoxIdle(WindowPtr dialog, uint32_t deadline);
void appInitAppleEvents(void);
