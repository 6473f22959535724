// Event Manager: the kit's event queue and the waits that give the backend
// its turn.
//
// Every wait (WaitNextEvent, GetNextEvent, EventAvail, StillDown,
// WaitMouseUp, and the loops inside the other managers) first gives the
// installed backend one turn (kit/backend/backend.h); the backend feeds the
// queue through kitQueueEvent and keeps the mouse and key state. Events are
// returned in the Toolbox's order: activate events, then the queue, then
// update events from the windows' update regions, then null events.
#pragma once
#include "kit/types.h"

// message holds a window for update and activate events, so it is
// pointer-sized; key and OS messages keep their 32-bit values in it.
struct EventRecord {
    uint16_t what;
    uintptr_t message;
    uint32_t when;
    Point where;  // global
    uint16_t modifiers;
};
typedef uint32_t KeyMap[4];

enum : uint16_t {
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
    keyUp = 4,
    autoKey = 5,
    updateEvt = 6,
    diskEvt = 7,
    activateEvt = 8,
    osEvt = 15,
    kHighLevelEvent = 23,
};

enum : uint16_t {
    mDownMask = 0x0002,
    mUpMask = 0x0004,
    keyDownMask = 0x0008,
    keyUpMask = 0x0010,
    autoKeyMask = 0x0020,
    updateMask = 0x0040,
    diskMask = 0x0080,
    activMask = 0x0100,
    highLevelEventMask = 0x0400,
    osMask = 0x8000,
    everyEvent = 0xFFFF,
};

// modifiers
enum : uint16_t {
    activeFlag = 0x0001,
    btnState = 0x0080,  // set while the button is UP, as in the Toolbox
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000,
};

// message fields
enum : uint32_t { charCodeMask = 0x000000FF, keyCodeMask = 0x0000FF00 };
enum : uint32_t { suspendResumeMessage = 0x01, mouseMovedMessage = 0xFA, resumeFlag = 1, convertClipboardFlag = 2 };

// Mac virtual key codes the kit generates (US layout).
enum : uint8_t {
    kVKReturn = 0x24,
    kVKTab = 0x30,
    kVKSpace = 0x31,
    kVKDelete = 0x33,
    kVKEscape = 0x35,
    kVKEnter = 0x4C,
    kVKHome = 0x73,
    kVKPageUp = 0x74,
    kVKForwardDelete = 0x75,
    kVKEnd = 0x77,
    kVKPageDown = 0x79,
    kVKLeft = 0x7B,
    kVKRight = 0x7C,
    kVKDown = 0x7D,
    kVKUp = 0x7E,
};

// Character codes of the special keys.
enum : unsigned char {
    kHomeChar = 0x01,
    kEnterChar = 0x03,
    kEndChar = 0x04,
    kBackspaceChar = 0x08,
    kTabChar = 0x09,
    kPageUpChar = 0x0B,
    kPageDownChar = 0x0C,
    kReturnChar = 0x0D,
    kEscapeChar = 0x1B,
    kLeftArrowChar = 0x1C,
    kRightArrowChar = 0x1D,
    kUpArrowChar = 0x1E,
    kDownArrowChar = 0x1F,
    kDeleteChar = 0x7F,
};

Boolean WaitNextEvent(uint16_t eventMask, EventRecord *theEvent, uint32_t sleep, struct Region **mouseRgn);
Boolean GetNextEvent(uint16_t eventMask, EventRecord *theEvent);
Boolean EventAvail(uint16_t eventMask, EventRecord *theEvent);
Boolean GetOSEvent(uint16_t mask, EventRecord *theEvent);
// Reports queued events and, with updateMask, pending update events.
Boolean OSEventAvail(uint16_t mask, EventRecord *theEvent);
void FlushEvents(uint16_t whichMask, uint16_t stopMask);
OSErr PostEvent(uint16_t eventNum, uintptr_t eventMsg);
void SystemTask(void);

Boolean Button(void);
Boolean StillDown(void);
Boolean WaitMouseUp(void);
void GetMouse(Point *mouseLoc);  // in the current port's local coordinates
void GetKeys(KeyMap theKeys);
uint32_t GetDblTime(void);
uint32_t GetCaretTime(void);
// Key code (with modifier bits 8-15, bit 7 set for key-up) to character,
// by the kit's US layout; the table argument is not read.
uint32_t KeyTranslate(const void *transData, uint16_t keycode, uint32_t *state);

// ---- the kit's own, for backends and the other managers ----------------
// Appends an event (when and modifiers are filled when 0); oldest events are
// dropped when the queue is full, as in the Toolbox.
void kitQueueEvent(const EventRecord *ev);
// An activate or deactivate event for a window, returned before the queue.
void kitPostActivate(void *window, Boolean activate);
void kitCancelActivate(void *window);
// The backend's view of the input devices, set as it takes its turn.
void kitSetMouseState(Point globalPt, Boolean down);
void kitGetMouseGlobal(Point *pt);
void kitSetModifiers(uint16_t modifiers);  // keys held, without btnState
uint16_t kitCurrentModifiers(void);
void kitSetKeyDown(uint8_t keyCode, Boolean down);
// The Window Manager's source of update events: the window to update
// (whose update region is not empty), nil for none.
typedef void *(*KitUpdateSource)(void);
void kitSetUpdateSource(KitUpdateSource src);
// Clock in ticks (1/60 s) from the backend.
uint32_t kitTicks(void);
// Character and key code of a typed character in the kit's US layout: the
// message of a key event, and whether shift is needed.
uint32_t kitKeyMessage(unsigned char c, Boolean *needsShift);
// Clears the queue and all input state (tests, session start).
void kitResetEvents(void);
