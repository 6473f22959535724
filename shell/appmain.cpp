// The main program: start-up, the event loop and the dispatch of events and
// menu commands, Quit and termination.
#include "shell/appmain.h"

#include <cstring>

#include "foundation/dialogs.h"
#include "foundation/safesave.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/dialog.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/menu.h"
#include "kit/os.h"
#include "kit/print.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "kit/textedit.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "host/logic/filenames.h"
#include "host/services.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "display/services.h"
#include "formula/services.h"
#include "foundation/services.h"
#include "io/services.h"
#include "kit/system.h"
#include "shell/services.h"
#include "table/services.h"
#include "tables/services.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "kit/asi.h"

// Separate bits of the layer flag word read through palTestFlag, so any of them can stand
// together. appEventLoopTurn reads the first two, appMouseDown sets the third, and appQuit holds
// the last from its start until a refusal clears it.
enum : uint16_t { layerSelectPending = 2, layerTurnDone = 4, layerMenuBar = 8, layerQuitting = 0x1000 };

static AppFacts gFacts;
// The one record the loop fetches into and the handlers below read directly. appStartUp also hands
// out its address, and appPostKey overwrites part of it, so its contents hold only until the next
// fetch or posted key.
static EventRecord gEvent;
static Boolean gQuit;
static uint32_t gSleep;
static RgnHandle gMouseRgn;
static int32_t gHookSwitch;
static WindowPtr gAboutBox;

AppFacts *appEnvironment(void) { return &gFacts; }
EventRecord *appCurrentEvent(void) { return &gEvent; }
int32_t appHookSwitch(void) { return gHookSwitch; }
void appSetHookSwitch(int32_t value) { gHookSwitch = value; }
Boolean appQuitRequested(void) { return gQuit; }

// Selector 0 keeps only the low byte of value, so 0x100 counts as false. Selector 2 takes over the
// region: it is disposed of here when a different one replaces it, so the caller must not dispose
// of it. Other selectors change nothing.
void appSetLoopOption(int16_t selector, intptr_t value) {
    switch (selector) {
        case 0: gQuit = (Boolean)(value & 0xFF); break;
        case 1: gSleep = (uint32_t)value; break;
        case 2:
            // Passing in the region already held must not dispose of it, or the line below would
            // store a dead handle.
            if (gMouseRgn && gMouseRgn != (RgnHandle)value) DisposeRgn(gMouseRgn);
            gMouseRgn = (RgnHandle)value;
            break;
        default: break;
    }
}

// ---- start-up ------------------------------------------------------------------------

static void appInitMemory(void) {
    // The heap is grown to its limit before the master pointer blocks are allocated, and both come
    // before any other start-up work, so that these fixed blocks lie low in the heap and do not
    // fragment it.
    MaxApplZone();
    for (int i = 0; i < 3; i++) MoreMasters();
}

// The order matters: QuickDraw comes first because the other managers draw through it, and
// windows, menus and TextEdit must be ready before the Dialog Manager, which uses them.
static void appInitToolbox(void) {
    InitGraf(&qd.thePort);
    InitFonts();
    FlushEvents(everyEvent, 0);
    InitWindows();
    InitMenus();
    TEInit();
    InitDialogs(nullptr);
    EventRecord e;
    // EventAvail only looks at the queue, so an event that arrived after the flush stays there for
    // the loop.
    EventAvail(everyEvent, &e);
    EventAvail(everyEvent, &e);
    InitCursor();
}

// The parameter type admits only literals of four characters plus the terminator, which is why
// short selectors are padded with blanks. A failed Gestalt call gives 0, so callers can test bits
// without a separate error path.
static int32_t gestaltOr0(const char (&selector)[5]) {
    int32_t r = 0;
    if (Gestalt(kitFourCC(selector), &r) != noErr) r = 0;
    return r;
}

static void appLocateSystemFolder(void) {
    gFacts.folderAttr = gestaltOr0("fold");
    int16_t v = 0;
    int32_t d = 0;
    // Bit 0 tells that FindFolder exists. Without it the call is skipped and both the volume and
    // the directory stay 0.
    if (gFacts.folderAttr & 1) FindFolder(kOnSystemDisk, kSystemFolderType, kDontCreateFolder, &v, &d);
    gFacts.sysVRefNum = v;
    gFacts.sysDirId = d;
}

static void appGatherFacts(void) {
    gFacts.qdVersion = gestaltOr0("qd  ");
    gFacts.eventAttr = gestaltOr0("evnt");
    gFacts.fontAttr = gestaltOr0("font");
    gFacts.scriptAttr = gestaltOr0("scri");
    gFacts.dbAccessAttr = gestaltOr0("dbac");
    gFacts.helpAttr = gestaltOr0("help");
    gFacts.fsAttr = gestaltOr0("fs  ");
    gFacts.aliasAttr = gestaltOr0("alis");
    gFacts.hasWaitNextEvent = utilTrapAvailable(0xA860);
}

// Wraps the host call in the two-argument form that appAddIdleHandler takes; both arguments are
// ignored.
static int32_t appFpuIdle(intptr_t, intptr_t) { return hostFpuMaskIdle(); }

// The empty untitled table, unless files were named, bit 0x400 is set or the
// frame is minimised.
static void appOpenUntitledTable(void) {
    // hostPostPendingFileList stands first so that it is called on each pass through here. Behind
    // the other tests it would be skipped whenever one of them was true.
    if (hostPostPendingFileList() || prefFlagBit10() || hostIsMainIconic()) return;
    hostSetSplashHold(1);
    FileSpecRec rec;
    std::memset(&rec, 0, sizeof rec);
    svdOpenDocument(&rec, 0, 1, nullptr);
    hostSetSplashHold(0);
}

void appInitAppleEvents(void) {}

// Returns 0 as soon as a required step fails: the system version, the window classes, the display
// classes or the table module. appMain then goes straight to appTerminate, which therefore has to
// cope with a start-up that stopped half way.
Boolean appStartUp(void) {
    appInitToolbox();
    ASI_SetDialogLoadProc(dlgOrderLoadedButtons);
    std::memset(&gFacts, 0, sizeof gFacts);
    // Must follow the memset, which would wipe it.
    gFacts.programResFile = CurResFile();
    appClearState();
    int32_t sysv = 0;
    // The version is binary-coded decimal: 0x410 is System 4.1, so 0x407 is refused and 0x700
    // passes. A failed query is refused as well.
    if (Gestalt(kitFourCC("sysv"), &sysv) != noErr || sysv < 0x410) {
        alertShow(2, 609, nullptr);
        return 0;
    }
    utilWatchCursor();
    appSetEventRecord(&gEvent);
    appLocateSystemFolder();
    prefOpenFile();
    MEMInit();
    hostInstallStatusBarHandler();
    sbSetText(PSTR("Initializing"));
    gFacts.inForeground = 1;
    appGatherFacts();
    // With the library not bound, queryToolReady keeps the 0 from the memset above.
    if (hostClaLibBound()) gFacts.queryToolReady = hostClaLibInitialize() != 0;
    appMenuBar();
    if (!winRegisterClasses()) return 0;
    // These setters hand functions of one module to another as pointers. They run before
    // appOpenUntitledTable, so the hooks are in place when the first document opens.
    fileSafeSaveSetChooser(fileSelectSave);
    jrnSetTranslatorGlue(xtndGlue());
    xptSetShowProc(xptShowMember);
    clearAccessSetOpener(svdOpenDocument);
    if (!dspInitClasses()) return 0;
    hostInstallToolBarHandler();
    if (!svdModuleInit()) return 0;
    sbSetText(PSTR("Initialized"));
    InitCursor();
    if (gFacts.eventAttr & 1) appInitAppleEvents();
    alertInit();
    appOpenUntitledTable();
    appAddIdleHandler(0, 0, appFpuIdle);
    commResetQueues();
    return 1;
}

void appMain(void) {
    appInitMemory();
    // A failed start-up skips palCreate, and a failed palCreate skips the loop, but appTerminate
    // runs in each case.
    if (appStartUp() && palCreate()) {
        palScanLayers();
        clrInitPalette();
        iniLoadRecentFilesMenu();
        // A quit flag set other than by Quit still asks each modified window
        // through Quit, and a Cancel there keeps the program running.
        for (;;) {
            while (!gQuit) appEventLoopTurn();
            // Once the palettes are disposed of, the loop ends without a second appQuit. Otherwise
            // appQuit runs now; if it returns 0, gQuit must be cleared, or the inner loop would
            // not run at all and the user would be asked again at once.
            if (palTestFlag(palDisposed) || appQuit()) break;
            gQuit = 0;
        }
        clrFreePalette();
    }
    appTerminate();
}

// ---- the loop --------------------------------------------------------------------------

Boolean appGetEvent(uint16_t mask, EventRecord *event) {
    // Without WaitNextEvent the program has to give desk accessories their time itself through
    // SystemTask, and gSleep and gMouseRgn have no effect. The mask reduces the result to its low
    // byte, the Boolean.
    if (gFacts.hasWaitNextEvent) return WaitNextEvent(mask, event, gSleep, gMouseRgn) & 0xFF;
    SystemTask();
    return GetNextEvent(mask, event) & 0xFF;
}

void appEventLoopTurn(void) {
    tbSyncWithFrontWindow();
    // A nonzero result from the idle handlers ends the turn before an event is fetched, so events
    // stay queued for the next turn.
    if (appRunIdleHandlers()) return;
    Boolean found = appGetEvent(everyEvent, &gEvent);
    appAdjustCursor();
    // Asked before found is tested, because dialogs also need null events, for instance to blink
    // the caret.
    if (appDialogEvent()) return;
    if (!found) return;
    appDispatchEvent();
    // Ends the turn before the pending selection is handled, so a set layerSelectPending waits for
    // a later turn.
    if (palTestFlag(layerTurnDone)) return;
    if (palTestFlag(layerSelectPending)) {
        // The window is read from slot 20, so the slot may be emptied only after the selection.
        palSelectWindow(palLayerWindow(20));
        palSetLayerWindow(20, nullptr);
        palClearFlag(layerSelectPending);
    }
    palRefreshEnabled();
}

void appAdjustCursor(void) {
    if (!gFacts.inForeground) return;
    WindowPtr front = FrontWindow();
    // A negative window kind marks a desk accessory, which looks after its own cursor.
    if (front && GetWindowKind(front) < 0) return;
    if (!front) {
        utilArrowCursor();
        return;
    }
    Point global;
    kitGetMouseGlobal(&global);
    GrafPtr saved;
    GetPort(&saved);
    // The palettes stand together in front, from slot 30 back to slot 40.
    WindowPtr last = palLayerWindow(40);
    // The walk stops after the window in slot 40. If that slot is empty, last is null and the walk
    // runs to the end of the window list.
    for (WindowPtr p = palLayerWindow(30); p; p = p == last ? nullptr : (WindowPtr)((WindowPeek)p)->nextWindow) {
        if (!((WindowPeek)p)->visible) continue;
        Rect r = p->portRect;
        OffsetRec(&r, (int16_t)-r.left, (int16_t)-r.top);
        // Takes in the 13 pixels above the content, the palette's title strip. For a palette 60
        // pixels high, local v from -13 to 59 counts as inside.
        r.top = (int16_t)(r.top - 13);
        // GlobalToLocal converts for the current port, hence the switch. Each way out after
        // GetPort must put the saved port back.
        SetPort(p);
        Point local = global;
        GlobalToLocal(&local);
        if (PtInRec(local, &r)) {
            SetPort(saved);
            utilArrowCursor();
            return;
        }
    }
    WindowPtr doc = winFrontDocument();
    if (!doc || hostIsWindowIconic(doc)) {
        SetPort(saved);
        utilArrowCursor();
        return;
    }
    SetPort(doc);
    Point local = global;
    GlobalToLocal(&local);
    SetPort(saved);
    // A null pointer tells the window's idle proc that the mouse has not moved. lastMouse is in
    // the document's own coordinates, so a change of front document can count as a move even when
    // the mouse lies still.
    Point *moved = nullptr;
    if (local.h != gFacts.lastMouse.h || local.v != gFacts.lastMouse.v) {
        gFacts.lastMouse = local;
        moved = &gFacts.lastMouse;
    }
    WinObject *o = winObjectOf(doc);
    // An object without an idle proc leaves the cursor as it is; only a window with no object at
    // all gets the arrow.
    if (o && o->cls->winIdleProc) o->cls->winIdleProc(o, moved);
    else if (!o) utilArrowCursor();
}

// The six command keys the dispatch maps itself.
struct AppMenuKey {
    int32_t ch, menu, item;
};
// '=' and '+' lead to the same item, so the command works with or without Shift where the two
// share a key. '?' names menu 58, item 5, which appMenuCommand passes on to svdRowsMenu as -5.
static const AppMenuKey kMenuKeys[6] = {{'=', 22724, 12}, {'+', 22724, 12}, {'-', 22724, 13},
                                        {'?', 58, 5},     {'<', 32710, 7},  {'>', 32710, 8}};

int32_t appMenuKeyIndex(const EventRecord *event) {
    for (int32_t i = 0; i < 6; i++)
        if (utilKeyIs(event, (unsigned char)kMenuKeys[i].ch)) return i;
    return -1;
}

static int32_t appCommandKey(void) {
    // MenuKey finds only enabled items, so the menus must be brought up to date first.
    menuAdjust();
    int32_t k = appMenuKeyIndex(&gEvent);
    int16_t ch = (int16_t)(gEvent.message & charCodeMask);
    int16_t menu = k >= 0 ? (int16_t)kMenuKeys[k].menu : -1;
    int16_t item = k >= 0 ? (int16_t)kMenuKeys[k].item : -1;
    // For a key from the table the explicit menu and item override what MenuKey returns: '+' gives
    // menu 22724, item 12. For other keys both are -1 and the MenuKey result decides. The result
    // is 0 when no menu matched.
    return appMenuCommand(MenuKey(ch), menu, item);
}

// Ctrl+A in a dialog's edit field selects the field's text, as in any
// Windows edit field, not the rows of the table behind the dialog.
static Boolean appFieldSelectAll(void) {
    DialogPeek d = (DialogPeek)FrontWindow();
    int16_t ch = (int16_t)(gEvent.message & charCodeMask);
    // editField is -1 in a dialog without an edit field. With Option held the key is left to the
    // menus.
    return d && (ch == 'a' || ch == 'A') && !(gEvent.modifiers & optionKey) && d->textH && d->editField >= 0;
}

Boolean appDialogEvent(void) {
    if (!IsDialogEvent(&gEvent)) return 0;
    if (gEvent.what == keyDown && (gEvent.modifiers & appCmdBit) && !appFieldSelectAll()) {
        // A key that matches no menu command falls through to the dialog below.
        if (appCommandKey()) {
            sbSetText(PSTR("Ready"));
            // Done here because returning 1 makes appEventLoopTurn skip its own refresh.
            palRefreshEnabled();
            return 1;
        }
    }
    // The dialog the event is for, as IsDialogEvent and DialogSelect take
    // it: a click belongs to the dialog under it, which need not be the
    // front window (a document or a palette may stand in front elsewhere).
    DialogPtr d = nullptr;
    // Activate and update events carry their window in the message field.
    if (gEvent.what == activateEvt || gEvent.what == updateEvt) d = (DialogPtr)gEvent.message;
    else if (gEvent.what == mouseDown) FindWindo(gEvent.where, &d);
    else d = FrontWindow();
    dlgModelessEvent(d, &gEvent);
    // A null event reaches the dialog but is not reported as handled.
    return gEvent.what != nullEvent;
}

// Home and End are no menu item's command key: with Ctrl (Ctrl+Home,
// Ctrl+End) they go to the window.
static Boolean appIsMoveKey(int16_t ch) { return ch == 1 || ch == 4; }

static void appKeyDown(void) {
    // Only keyDown counts as a command. A held command key repeats as autoKey and goes to the
    // target's key proc instead, so it does not repeat the menu command.
    if (gEvent.what == keyDown && (gEvent.modifiers & appCmdBit) && !appIsMoveKey(int16_t(gEvent.message & charCodeMask))) {
        menuAdjust();
        int32_t k = appMenuKeyIndex(&gEvent);
        int16_t ch = (int16_t)(gEvent.message & charCodeMask);
        int16_t lastMenu = 0, lastItem = 0;
        // The host may already have recorded a menu command. If this key stands for that same menu
        // and item, it is dropped so that the command does not run twice. The record is cleared
        // before the comparison, so it can suppress one key at most.
        if (hostGetLastMenuCommand(&lastMenu, &lastItem)) {
            hostSetLastMenuCommand(0, 0, 0);
            int32_t r = MenuKey(ch);
            if ((r >> 16) == lastMenu && (r & 0xFFFF) == lastItem) return;
        }
        appMenuCommand(MenuKey(ch), k >= 0 ? (int16_t)kMenuKeys[k].menu : -1, k >= 0 ? (int16_t)kMenuKeys[k].item : -1);
        return;
    }
    // Keys go to the target object, which need not belong to the front window.
    WinObject *t = appTargetObject();
    if (t && t->cls->winKeyProc) t->cls->winKeyProc(t, &gEvent, (int16_t)(gEvent.message & charCodeMask));
}

void appDispatchEvent(void) {
    switch (gEvent.what) {
        case nullEvent: appRunIdleHandlers(); break;
        case mouseDown:
            sbSetText(PSTR("Handling Click"));
            appMouseDown();
            break;
        case keyDown:
        case autoKey: appKeyDown(); break;
        case updateEvt: {
            sbSetText(PSTR("Updating Window"));
            WindowPtr w = (WindowPtr)gEvent.message;
            winUpdate(w, winObjectOf(w));
            break;
        }
        // Bit 0 of the modifiers is set for activation and clear for deactivation.
        case activateEvt: appActivateEvent((WindowPtr)gEvent.message, (int16_t)(gEvent.modifiers & 1)); break;
        case osEvt: appOsEvent((uint32_t)gEvent.message); break;
        case kHighLevelEvent: AEProcessAppleEvent(&gEvent); break;
        default: break;
    }
    sbSetText(PSTR("Ready"));
}

// ---- mouse-down -----------------------------------------------------------------------------

static void appContentClick(WindowPtr w, WinObject *o) {
    // A click on a window that is not in front first brings it forward. For a window with an
    // object that is all the click does, while a palette goes on to track the same click.
    if (!palIsFrontDocument(w)) {
        palSelectWindow(w);
        if (palIndexOf(w) >= 0) {
            palClearOtherHighlights(palIndexOf(w));
            SetPort(w);
            palDrawContents(palIndexOf(w));
            // The palette has just been drawn, so its pending update is cancelled to avoid drawing
            // it twice.
            ValidRect(&w->portRect);
        }
        if (o) return;
    }
    if (palIndexOf(w) >= 0) {
        palTrackClick(palIndexOf(w), gEvent.where);
        return;
    }
    if (!o) return;
    // With no target set, the clicked object becomes the target. If another object is the target,
    // the click is not delivered.
    if (!appTargetObject()) appSetTargetObject(o);
    if (appTargetObject() == o && o->cls->winClickProc) o->cls->winClickProc(o, gEvent.where);
}

void appMouseDown(void) {
    WindowPtr w = nullptr;
    int16_t part = FindWindo(gEvent.where, &w);
    WinObject *o = winObjectOf(w);
    if (o) appSetFrontObject(o);
    switch (part) {
        case inMenuBar:
            // Set for the time MenuSelect tracks the mouse; appMenuCommand clears it once a
            // command is chosen.
            if (winIsLayered(winFrontDocument())) palSetFlag(layerMenuBar);
            else palClearFlag(layerMenuBar);
            menuAdjust();
            appMenuCommand(MenuSelect(gEvent.where), -1, -1);
            break;
        case inSysWindow: SystemClick(&gEvent, w); break;
        case inContent: appContentClick(w, o); break;
        case inDrag:
            if (hostIsMdiMaximized()) break;
            if (!palIsFrontDocument(w)) {
                palSelectWindow(w);
                if (palIndexOf(w) >= 0) palClearOtherHighlights(palIndexOf(w));
            }
            palAfterDrag(&gEvent, w);
            break;
        case inGrow:
            if (o && o->cls->winGrowProc) o->cls->winGrowProc(o, gEvent.where);
            break;
        case inGoAway:
            if (!TrackGoAway(w, gEvent.where)) break;
            // The close box only hides a palette; other windows go through appCloseWindow.
            if (palIndexOf(w) >= 0) palHide(palIndexOf(w));
            else appCloseWindow(w, o);
            break;
        case inZoomIn:
        case inZoomOut:
            // TrackBox is true only if the button is released inside the box, so sliding off
            // cancels the zoom.
            if (TrackBox(w, gEvent.where, part) && o && o->cls->winZoomProc) o->cls->winZoomProc(o, part);
            break;
        default: break;
    }
}

// ---- activation and suspend/resume ------------------------------------------------------------

void appActivateWindow(WindowPtr w, Boolean active) {
    if (!w) return;
    WinObject *o = winObjectOf(w);
    // A dialog with an object takes over both target and front object, and leaves both empty when
    // deactivated.
    if (GetWindowKind(w) == dialogKind && o) {
        if (active) {
            SetPort(w);
            appSetTargetObject(o);
            appSetFrontObject(o);
        } else {
            appSetTargetObject(nullptr);
            appSetFrontObject(nullptr);
        }
    }
    if (o && o->cls->winActivateProc) {
        // The event is made up: apart from bit 0 of the modifiers all fields are zero, so an
        // activate proc can rely on that bit alone.
        EventRecord e;
        std::memset(&e, 0, sizeof e);
        e.modifiers = active ? 1 : 0;
        o->cls->winActivateProc(o, &e);
    }
}

void appActivateEvent(WindowPtr w, int16_t active) {
    sbSetText(PSTR("Activating Window"));
    if (!w) return;
    // A window outside the layers hides the palettes when it comes forward, and the branch returns
    // before any layer handling.
    if (!winIsLayered(w)) {
        if (active) palHideAll();
        appActivateWindow(w, active != 0);
        return;
    }
    palScanLayers();
    WindowPtr firstDoc = winFrontDocument();
    if (w == palLayerWindow(30) || w == firstDoc) palHiliteLayers(active != 0);
    if (palIndexOf(w) >= 0) {
        // Activating a palette is passed on to the front document, so that the document stays the
        // active window beneath its palettes.
        if (firstDoc) appActivateWindow(firstDoc, active != 0);
        return;
    }
    // While palettes exist, only the front document may become active; an activation for one
    // behind it is dropped.
    if (active && palLayerWindow(30) && firstDoc && firstDoc != w) return;
    appActivateWindow(w, active != 0);
    if (active) palShowAll();
}

void appOsEvent(uint32_t message) {
    // The top byte holds the kind and bit 0 the direction: 0x01000001 is a resume, 0x01000000 a
    // suspend.
    uint32_t kind = (message >> 24) & 0xFF;
    if (kind == mouseMovedMessage) {
        appAdjustCursor();
        return;
    }
    if (kind != suspendResumeMessage) return;
    gFacts.inForeground = (message & resumeFlag) != 0;
    if (gFacts.inForeground) palResizeColors();
    palScanLayers();
    WindowPtr doc = winFrontDocument();
    if (gFacts.inForeground && doc) palShowAll();
    else palHideAll();
    palHiliteLayers(gFacts.inForeground);
    // Sends the front document through the same path as a real activate event, after inForeground
    // and the palettes are up to date.
    if (doc) appActivateEvent(doc, gFacts.inForeground);
}

// ---- menu commands ------------------------------------------------------------------------------

int16_t appMenuCommand(int32_t menuResult, int16_t menuId, int16_t item) {
    // An explicit menu or item wins; a negative one is taken from the result, menu in the high
    // half and item in the low. 0x00C90003 with -1, -1 gives menu 201, item 3. A low half of
    // 0xFFFF becomes item -1, which the palette menus below take as a request to show the palette.
    int16_t menu = menuId < 0 ? (int16_t)(menuResult >> 16) : menuId;
    if (item < 0) item = (int16_t)(menuResult & 0xFFFF);
    // Menu 0 means nothing was chosen. Returning 0 lets appDialogEvent give the key to the dialog.
    if (menu == 0) return 0;
    WindowPtr front = winFrontDocument();
    palClearFlag(layerMenuBar);
    WinObject *o = winObjectOf(front);
    appSetFrontObject(o);
    switch (menu) {
        case 13:
            if (item == -1) palShow(2);
            else {
                palCheckTool(item);
                palSelectTool(item);
            }
            break;
        case 49:
        case 54:
            // Only the one of the two menus that fits the QuickDraw version is obeyed.
            if (menu == (gFacts.qdVersion >= 0x100 ? 49 : 54)) {
                if (item == -1) palShow(1);
                else rowStateApplyPalette(0, item);
            }
            break;
        case 50:
            if (item == -1) palShow(0);
            else rowStateApplyPalette(1, item);
            break;
        // The negative sign tells this menu's items from those of menu 22724, which share
        // svdRowsMenu. launchPlatform is used in the same way below.
        case 58: svdRowsMenu(o, -item); break;
        case 60: svdSearch(o, item); break;
        case 128: menuAppleCommand(item); break;
        case 201:
        case 202: launchPlatform(-item, o); break;
        case 251:
        case 1634: appEditCommand(item, front, o); break;
        case 253:
        // The offset keeps these items apart from the File menu's in svdFileMenu: item 1 arrives
        // as 31.
        case 254: svdFileMenu(o, item + 30); break;
        case 1111:
        case 1112: scdatTablesMenu(o, (appEventModifiers() & appShiftBit) ? -item : item); break;
        case 10055: winMenuCommand(o, item); break;
        case 11601:
        case 11602: launchPlatform(item, o); break;
        case 16173:
        case 16174: appFileCommand(item, front, o); break;
        case 22724: svdRowsMenu(o, item); break;
        case 26777: appDebugCommand(item, o); break;
        case 32710: svdColsMenu(o, item); break;
        default: break;
    }
    HiliteMenu(0);
    return 1;
}

void appMenuCommand(int16_t menuHalf, int16_t itemHalf, int16_t menuId, int16_t item) {
    // The casts through uint16_t keep a negative item from spreading its sign into the menu half:
    // 13 and -1 give 0x000DFFFF.
    appMenuCommand((int32_t)(((uint32_t)(uint16_t)menuHalf << 16) | (uint16_t)itemHalf), menuId, item);
}

// The print job takes the front window's title as its name.
static void appSetPrintFileName(WindowPtr front) {
    Str255 title;
    title[0] = 0;
    if (front) GetWTitle(front, title);
    ASI_SetPrintFileName(title);
}

static void appFileDefault(int16_t item, WinObject *o) {
    if (hostIsExitRequested()) {
        // Cleared before appQuit, so that after a cancelled quit the next default item is not
        // taken for another exit.
        hostSetExitRequested(0);
        appQuit();
        return;
    }
    svdFileMenu(o, item);
}

void appFileCommand(int16_t item, WindowPtr front, WinObject *o) {
    // Under Win32s item 14 is Quit, so the mail command cannot be reached there, and higher items
    // go straight to the default handling.
    if (hostIsWin32s()) {
        if (item == 14) item = 16;
        else if (item > 14) {
            appFileDefault(item, o);
            return;
        }
    }
    switch (item) {
        case 5: appCloseWindow(front, o); break;
        case 6:
        case 7:
            if (o && o->cls->winSaveProc) o->cls->winSaveProc(o, item == 7);
            else appFileDefault(item, o);
            break;
        case 10: prefDialog(); break;
        case 11:
            sbSetText(PSTR("Print Setup"));
            prtPageSetup();
            break;
        case 12:
            if (!o) break;
            appSetPrintFileName(front);
            prtPrintFront(o);
            break;
        case 14: hostMailSend(); break;
        case 16: appQuit(); break;
        default: appFileDefault(item, o); break;
    }
}

void appEditCommand(int16_t item, WindowPtr front, WinObject *o) {
    // An object claims the whole Edit menu: without an edit proc the item is dropped rather than
    // passed on.
    if (o) {
        if (o->cls->winEditProc) o->cls->winEditProc(o, item);
        return;
    }
    if (item == 10) {
        jrnOpen();
        return;
    }
    if (front && GetWindowKind(front) < 0) {
        // Maps items 1, 3, 4, 6 and 8 to the SystemEdit codes 0, 2, 3, 4 and 5, undo, cut, copy,
        // paste and clear; -1 marks items with no code. The range test must come before the
        // lookup.
        static const int16_t cmd[9] = {0, -1, 2, 3, -1, 4, -1, 5, -1};
        if (item >= 1 && item <= 8 && cmd[item - 1] >= 0) SystemEdit(cmd[item - 1]);
    }
}

void appCloseWindow(WindowPtr w, WinObject *o) {
    if (!w && !o) return;
    if (o) {
        if (o->cls->winCloseProc) o->cls->winCloseProc(o, winCloseUser);
    } else if (GetWindowKind(w) < 0) {
        CloseDeskAcc(GetWindowKind(w));
    } else if (GetWindowKind(w) == dialogKind) {
        appAboutBoxClose(w);
    }
    // Other windows are the host's to close (hostOwnsWindowClose).
    Boolean listed = 0;
    // The window may be gone by now, so its pointer is only compared with the list and not
    // followed. If it is still listed, the close was refused and no other window is selected.
    for (WindowPtr p = kitWindowList(); p; p = (WindowPtr)((WindowPeek)p)->nextWindow)
        if (p == w) listed = 1;
    if (!listed) palSelectAfterClose(w);
}

// ---- quit and termination -------------------------------------------------------------------------

// A quit given up leaves the documents as they were: maximised again when
// they were, and the window that stayed in front and active.
static int16_t quitCancelled(Boolean maximised) {
    palClearFlag(layerQuitting);
    if (WinObject *o = appWindowList()) {
        if (maximised) hostMdiMaximize(o->window, 1);
        palSelectWindow(o->window);
    }
    return 0;
}

int16_t appQuit(void) {
    palSetFlag(layerQuitting);
    Boolean maximised = hostIsMdiMaximized();
    if (maximised) hostMdiMaximize(nullptr, -1);
    int16_t mode = winCloseQuit;
    Boolean asked = 0;
    // Takes the head of the list each time, so a close proc that returns a positive result must
    // have removed its object, or the loop would not end.
    while (WinObject *o = appWindowList()) {
        if (!asked && winKindOf(o) == winKindTable) {
            asked = 1;
            // Asked once, at the first table met, and only when several are modified. Answer 2
            // gives up the quit, 3 discards and 4 saves all; any other leaves winCloseQuit, so
            // each window asks for itself.
            if (appModifiedTableCount() > 1) {
                int16_t answer = alertShow(1, 259, nullptr);
                if (answer == 2) {
                    quitCancelled(maximised);
                    palScanLayers();
                    return 0;
                }
                if (answer == 3) mode = winCloseDiscard;
                else if (answer == 4) mode = winCloseSave;
            }
        }
        int32_t r = o->cls && o->cls->winCloseProc ? o->cls->winCloseProc(o, mode) : 0;
        // Zero or less counts as a refusal, also for an object without a close proc. Windows
        // closed before it stay closed.
        if (r <= 0) return quitCancelled(maximised);
    }
    // Reached only with the window list empty, as a refused quit still needs the palettes.
    palDisposeAll();
    gQuit = 1;
    hostMailLogoff();
    hostMailUnload();
    return 1;
}

void appTerminate(void) {
    sbSetText(PSTR("Termination"));
    // Windows left here (a start-up that failed) ask as at Quit rather than
    // being saved unasked, which would put up a Save dialog for an untitled
    // table; nothing can be refused any more.
    while (WinObject *o = appWindowList()) {
        int32_t r = o->cls && o->cls->winCloseProc ? o->cls->winCloseProc(o, winCloseQuit) : 0;
        // A window that refused and still heads the list is disposed of by force, otherwise this
        // loop would go round for ever. If the head has changed, the object may already be gone
        // and must not be touched.
        if (r <= 0 && appWindowList() == o) winDispose(o);
    }
    prefCloseSounds();
    hostRemoveMemoryTask();
    smdFreeVarPool();
    svdFreeScrap();
    txtPrefsSave();
    svdFreeDeletedColumns();
    if (appTraceMemoryOn()) {
        MEMReport();
        alertGoAhead(PSTR("Holding to view memReport"), PSTR(""));
    }
    prefCloseFile();
}

void appPostKey(int16_t ch) {
    gEvent.what = keyDown;
    gEvent.when = TickCount();
    // The message holds the character alone, with no key code. Modifiers and position stay as the
    // last event left them, and the key goes directly to the target without passing the menu
    // handling.
    gEvent.message = (uint8_t)ch;
    WinObject *t = appTargetObject();
    if (t && t->cls->winKeyProc) t->cls->winKeyProc(t, &gEvent, ch);
}

// ---- the About box ----------------------------------------------------------------------------------

void appAboutBox(void) {}

WindowPtr appAboutBoxWindow(void) { return gAboutBox; }

void appAboutBoxClose(WindowPtr dialog) {
    // The window's reference value holds its idle handler record. appCloseWindow sends any dialog
    // without an object here, and one with a zero value is left alone.
    if (!dialog || !GetWRefCon(dialog)) return;
    // Must be read before DisposeDialog, after which the window can no longer be asked.
    HandlerRec *idle = (HandlerRec *)GetWRefCon(dialog);
    DisposeDialog(dialog);
    appRemoveIdleHandler(idle);
    gAboutBox = nullptr;
    winSetBehindWindow((WindowPtr)-1);
    // With flag 1 set, only those of the three palettes that are marked visible are shown again;
    // otherwise palShowAll decides.
    if (palTestFlag(1)) {
        palClearFlag(1);
        for (int16_t i = 0; i < 3; i++)
            if (palIsVisible(i)) palShow(i);
    } else {
        palShowAll();
    }
    palSetLayerWindow(20, nullptr);
    palScanLayers();
}

void appAboutBoxEvent(EventRecord *e, WindowPtr dialog) {
    if (e && e->what == mouseDown) appAboutBoxClose(dialog);
}

int32_t appAboutBoxIdle(WindowPtr dialog, uint32_t deadline) {
    // The deadline is an absolute tick count, 60 to the second: one set 300 ticks ahead closes the
    // box after about five seconds.
    if (TickCount() >= deadline) appAboutBoxClose(dialog);
    return 0;
}
