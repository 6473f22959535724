// Preferences file, general preference bits, text styles, sounds.
#include "shell/prefs.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "kit/text.h"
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

// Keeps resource records in a separate preferences file, while the bits, text styles, palette
// positions and folder setting go through the ini calls. prefOpenFile opens a file that already
// exists and loads the styles; prefFileRef creates one when the first record is stored. Reading
// and writing records both pass the type list, and each switches the current resource file only
// briefly and then restores it. A style change is written, reloaded and sent to the listeners as
// differences. One resource sound plays at a time, and an idle handler frees it after the callback
// has set a flag.
static int16_t gPrefRef = -1;
// Set when the file could be opened only for reading; prefPutResource then returns before it
// touches anything.
static Boolean gSavingOff;
// 12 is 0x000C, so until prefLoadTextStyles replaces it, prefFlagBit2 and prefFlagBit3 answer 1
// and the others 0.
static uint16_t gBits = 12;
static PrefTextStyle gStyles[3];
static HandlerRec *gStyleListeners;
static SndChannelPtr gChannel;
static Handle gSound;
// Set by the sound callback and polled by prefSoundIdle; volatile makes each poll read memory
// again.
static volatile Boolean gSoundDone;

// Gate for both directions: a type missing here is silently dropped by prefPutResource and gets
// null from prefGetResource, so a new kind of record needs an entry.
static const ResType kStoredTypes[] = {kitFourCC("QOBA"), kitFourCC("SHWC"), kitFourCC("DOEP"), kitFourCC("VXKQ"),
                                       kitFourCC("IMPF"), kitFourCC("EXPT"), kitFourCC("alis")};

Boolean prefIsStoredType(ResType type) {
    for (ResType t : kStoredTypes)
        if (t == type) return 1;
    return 0;
}

// Gives -1 while no file is open and, unlike prefFileRef, never creates one.
int16_t prefOpenRef(void) { return gPrefRef; }
Boolean prefSavingOff(void) { return gSavingOff; }

// ---- where the file lives ---------------------------------------------------------

static Boolean prefFileName(unsigned char *name) {
    // The name is a string in the program's file, which is made current for the lookup and then
    // put back.
    int16_t saved = CurResFile();
    UseResFile(appEnvironment()->programResFile);
    GetIndString(name, 128, 2);
    UseResFile(saved);
    // name[0] is the length. An empty name is refused, and so is one of one or two characters
    // starting with a dot, such as "." or "..", which would name a directory.
    if (name[0] == 0 || (name[0] <= 2 && name[1] == '.')) return 0;
    // A separator would let the name lead out of the folder that prefFolder joins it to.
    for (int i = 1; i <= name[0]; i++)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':') return 0;
    return 1;
}

// The folder: PrefDir when set, else the Preferences folder, else the
// program's directory (the default directory).
static void prefFolder(Boolean create, ConstStr255Param name, int16_t *vRefNum, int32_t *dirId) {
    *vRefNum = 0;
    *dirId = 0;
    char dir[512];
    std::memset(dir, 0, sizeof dir);
    if (iniReadPrefDir(dir) && dir[0]) {
        char path[800];
        // The longest result fits: 511 characters of directory, a separator, 255 of name and the
        // final null make 768 of the 800 bytes.
        size_t n = std::strlen(dir);
        std::memcpy(path, dir, n);
#ifdef _WIN32
        const char sep = '\\';
#else
        const char sep = '/';
#endif
        if (n && path[n - 1] != '/' && path[n - 1] != '\\') path[n++] = sep;
        // The Pascal name has its length first and no terminator. With "/a" and "abc", n is 3
        // after the separator, the letters fill 3 to 5 and the null goes to 6.
        std::memcpy(path + n, name + 1, name[0]);
        path[n + name[0]] = 0;
        FSSpec spec;
        OSErr err = ASI_PathToFSSpec(path, &spec);
        // fnfErr is good enough, because the file may not have been created yet and only the
        // folder is wanted. Other errors fall through to the Preferences folder.
        if (err == noErr || err == fnfErr) {
            *vRefNum = spec.vRefNum;
            *dirId = spec.parID;
            return;
        }
    }
    // If the bit is clear or FindFolder fails, the outputs keep the zeros set at the top, which
    // stand for the default directory.
    if (appEnvironment()->folderAttr & 1) {
        int16_t v;
        int32_t d;
        if (FindFolder(kOnSystemDisk, kPreferencesFolderType, create, &v, &d) == noErr) {
            *vRefNum = v;
            *dirId = d;
        }
    }
}

// Opens the file read-write, else read-only with saving off; the program's
// file stays current so that the preferences file is never searched for
// menus, dialogs, alerts or strings.
static int16_t prefOpenAt(int16_t v, int32_t d, ConstStr255Param name) {
    int16_t program = appEnvironment()->programResFile;
    int16_t ref = HOpenResFile(v, d, name, fsRdWrPerm);
    if (ref == -1) {
        ref = HOpenResFile(v, d, name, fsRdPerm);
        if (ref != -1) gSavingOff = 1;
    }
    // Opening a file that is already open returns its existing reference. Were that the program's
    // file, records would be written into it and prefCloseFile would close it.
    if (ref == program) ref = -1;
    // Opening a resource file makes it the current one, so the program's file has to be selected
    // again.
    UseResFile(program);
    return ref;
}

// Creates nothing: without a file gPrefRef stays -1 and record reads fall back to the program's
// resources. The styles load either way, since they don't come from this file.
void prefOpenFile(void) {
    Str255 name;
    gSavingOff = 0;
    gPrefRef = -1;
    if (prefFileName(name)) {
        int16_t v;
        int32_t d;
        prefFolder(kDontCreateFolder, name, &v, &d);
        gPrefRef = prefOpenAt(v, d, name);
    }
    prefLoadTextStyles();
}

// Returns the open file, or creates and opens it; -1 means there is nowhere to write. A file
// already open is returned even if it is read-only, so callers must test gSavingOff first, as
// prefPutResource does.
int16_t prefFileRef(void) {
    if (gPrefRef != -1) return gPrefRef;
    Str255 name;
    if (!prefFileName(name)) return -1;
    int16_t v;
    int32_t d;
    prefFolder(kCreateFolder, name, &v, &d);
    OSErr err;
    // An existing file counts as success. After any other error the host is asked for a directory,
    // which is stored so that prefFolder finds it on the next try; the loop ends when the host
    // declines.
    while ((err = HCreate(v, d, name, kitFourCC("VXK "), kitFourCC("VXKP"))) != noErr && err != dupFNErr) {
        char dir[512];
        std::memset(dir, 0, sizeof dir);
        if (!hostAskPrefsDirectory(dir)) return -1;
        iniWritePrefDir(dir);
        prefFolder(kCreateFolder, name, &v, &d);
    }
    HCreateResFile(v, d, name);
    err = ResError();
    if (err != noErr) {
        alertFileError(err, 1, v, name);
        return -1;
    }
    // prefOpenAt only ever sets this flag, so it must be cleared before the new attempt.
    gSavingOff = 0;
    gPrefRef = prefOpenAt(v, d, name);
    if (gPrefRef == -1) {
        // prefOpenAt can also give -1 with no resource error pending; ioErr then keeps the alert
        // from reporting success.
        OSErr openErr = ResError();
        alertFileError(openErr != noErr ? openErr : (OSErr)ioErr, 2, v, name);
        return -1;
    }
    // A read-only file is no use for storing, so it is closed again. The flag stays set, and later
    // prefPutResource calls stop at their first test.
    if (gSavingOff) {
        CloseResFile(gPrefRef);
        gPrefRef = -1;
        return -1;
    }
    return gPrefRef;
}

// ---- records --------------------------------------------------------------------------

void prefPutResource(ResType type, int16_t id, Handle h, ConstStr255Param name) {
    // Replaces the record of this type and id; a null h just deletes it. Once added, h belongs to
    // the resource file and the caller must not dispose of it. It must not be the handle already
    // stored under that id, because the old one is disposed of first.
    if (gSavingOff || !prefIsStoredType(type)) return;
    int16_t ref = prefFileRef();
    if (ref == -1) return;
    int16_t saved = CurResFile();
    UseResFile(ref);
    // Get1Resource looks in the current file alone, so a record with the same id in the program's
    // file is never removed.
    Handle old = Get1Resource(type, id);
    if (old) {
        // RemoveResource takes the handle out of the resource map but leaves its memory allocated,
        // hence the separate disposal.
        RemoveResource(old);
        DisposeHandle(old);
    }
    if (h) {
        AddResource(h, type, id, name ? name : PSTR(""));
        // SetResAttrs replaces the whole set of attributes, so resChanged has to be given again
        // beside resPurgeable, or the new record would not be written to disk.
        SetResAttrs(h, resPurgeable | resChanged);
    }
    UseResFile(saved);
}

// The handle returned is a resource handle: release it with ReleaseResource, as prefLoadPlatform
// does, not with DisposeHandle.
Handle prefGetResource(ResType type, int16_t id) {
    if (!prefIsStoredType(type)) return nullptr;
    int16_t saved = CurResFile();
    Handle h = nullptr;
    if (gPrefRef != -1) {
        UseResFile(gPrefRef);
        h = Get1Resource(type, id);
    }
    if (!h) {
        UseResFile(appEnvironment()->programResFile);
        h = GetResource(type, id);
    }
    UseResFile(saved);
    return h;
}

void prefLoadPlatform(void *record, const void *defaults, int32_t size, int16_t id) {
    // Defaults whose first byte is not zero are not used at all, and record is then left as the
    // caller had it.
    if (size <= 0 || ((const uint8_t *)defaults)[0] != 0) return;
    // The defaults go in first, so whatever a missing or shorter stored record doesn't cover still
    // has a value.
    std::memcpy(record, defaults, size);
    Handle h = prefGetResource(kitFourCC("QOBA"), id);
    if (!h) return;
    int32_t stored = GetHandleSize(h);
    // A size mismatch warns but still loads. With 40 bytes stored and 48 expected the detail reads
    // "[40:48]", 40 bytes are copied and the last 8 keep their defaults; with 60 stored only the
    // first 48 are used.
    if (stored != size) {
        Str255 detail;
        pstrCopy(PSTR("["), detail);
        pstrAppendLong(detail, stored);
        pstrAppend(detail, PSTR(":"));
        pstrAppendLong(detail, size);
        pstrAppend(detail, PSTR("]"));
        alertMessage2(PSTR("The stored preferences are from a different QOB version and may not map correctly. "
                           "Please reset."),
                      detail);
    }
    if (stored > 0 && *h) std::memcpy(record, *h, stored < size ? stored : size);
    ReleaseResource(h);
}

void prefCloseFile(void) {
    // Closing the file also writes out its changed records. The journal is closed below even when
    // no preferences file was open.
    if (gPrefRef != -1) {
        CloseResFile(gPrefRef);
        gPrefRef = -1;
        UseResFile(appEnvironment()->programResFile);
    }
    jrnClose();
}

Handle prefGetAlias(int16_t id) {
    // Unlike prefGetResource, this has no fallback to the program's file: without an open
    // preferences file the answer is null.
    if (!(appEnvironment()->aliasAttr & 1) || gPrefRef == -1) return nullptr;
    int16_t saved = CurResFile();
    UseResFile(gPrefRef);
    Handle h = Get1Resource(kitFourCC("alis"), id);
    UseResFile(saved);
    return h;
}

void prefPutAlias(Handle alias, int16_t id, ConstStr255Param name) {
    prefPutResource(kitFourCC("alis"), id, alias, name);
    // Writes the alias to disk now instead of leaving it until the file is closed.
    if (gPrefRef != -1 && !gSavingOff) UpdateResFile(gPrefRef);
}

// ---- general bits -------------------------------------------------------------------------

void prefBits(uint16_t *out) { *out = gBits; }
// The comparison turns the masked value into 0 or 1: with gBits 12, mask 0x0008 leaves 8 and gives
// 1, while mask 0x0001 gives 0.
static int16_t bit(uint16_t b) { return (gBits & b) != 0; }
int16_t prefFlagBit0(void) { return bit(0x0001); }
int16_t prefFlagBit1(void) { return bit(0x0002); }
int16_t prefFlagBit2(void) { return bit(0x0004); }
int16_t prefFlagBit3(void) { return bit(0x0008); }
int16_t prefFlagBit4(void) { return bit(0x0010); }
int16_t prefFlagBit5(void) { return bit(0x0020); }
int16_t prefFlagBit6(void) { return bit(0x0040); }
int16_t prefFlagBit7(void) { return bit(0x0080); }
int16_t prefFlagBit8(void) { return bit(0x0100); }
int16_t prefFlagBit9(void) { return bit(0x0200); }
int16_t prefFlagBit10(void) { return bit(0x0400); }
int16_t prefFlagBit11(void) { return bit(0x0800); }
int16_t prefFlagBit12(void) { return bit(0x1000); }

// ---- text styles ----------------------------------------------------------------------------

void prefLoadTextStyles(void) {
    // The bits are reloaded along with the styles; prefApplyFontChoice depends on this to find
    // which bits changed.
    gBits = (uint16_t)iniReadPref2();
    for (int16_t i = 0; i < 3; i++) {
        Str255 face, size, style;
        face[0] = size[0] = style[0] = 0;
        iniReadFontPref(i, face, size, style);
        int16_t font = 0;
        // A face that is missing or not installed ends up as font 0, the system font.
        if (face[0]) GetFNum(face, &font);
        gStyles[i].font = font;
        int32_t s = pstrToInt(size);
        // Sizes 1 to 127 are kept; anything else, such as 0 or 128, becomes 10.
        gStyles[i].size = (int16_t)(s > 0 && s < 128 ? s : 10);
        gStyles[i].face = (uint8_t)iniFontStyleCode(style);
        gStyles[i].pad = 0;
    }
}

void prefGetTextStyle(int16_t n, PrefTextStyle *out) {
    if (n < 0 || n > 2) n = 0;
    *out = gStyles[n];
}

int16_t prefTextSize(void) { return gStyles[0].size; }

void prefUseStyle(int16_t n) {
    // An index outside 0 to 2 falls back to style 0. The settings apply to the current port, so
    // the caller must have set it.
    if (n < 0 || n > 2) n = 0;
    TextFont(gStyles[n].font);
    TextSize(gStyles[n].size);
    TextFace(gStyles[n].face);
}

void prefUseTextFont(void) { prefUseStyle(0); }
void prefUseHeadingFont(void) { prefUseStyle(1); }
void prefUseTitleFont(void) { prefUseStyle(2); }

HandlerRec *prefAddStyleListener(PrefStyleProc proc, intptr_t arg1, intptr_t arg2) {
    // The cast hides the listener's real signature; prefNotifyStyles casts it back, so only
    // PrefStyleProc functions may be on this list.
    return hdlInstall(&gStyleListeners, arg1, arg2, (HandlerProc)proc, 0);
}

void prefRemoveStyleListener(HandlerRec *rec) {
    if (rec) hdlDeinstall(&gStyleListeners, rec);
}

void prefNotifyStyles(const PrefStyleChange *change) {
    for (HandlerRec *r = gStyleListeners; r;) {
        // Fetched before the call, so a listener can remove its own record while it is being
        // notified.
        HandlerRec *next = r->next;
        ((PrefStyleProc)r->proc)(r->arg1, r->arg2, change);
        r = next;
    }
}

void prefNotifyStylesRefresh(void) {
    // An all-zero change says that nothing differs, yet it still calls every listener, which makes
    // it a plain refresh.
    PrefStyleChange zero;
    std::memset(&zero, 0, sizeof zero);
    prefNotifyStyles(&zero);
}

void prefApplyFontChoice(int16_t kind, int16_t font, int16_t size, int16_t face) {
    PrefTextStyle before[3];
    // The old values must be saved before the write and reload, since prefLoadTextStyles
    // overwrites gStyles and gBits.
    std::memcpy(before, gStyles, sizeof before);
    uint16_t bitsBefore = gBits;
    if ((uint16_t)kind < 65535) iniWriteFontPrefs(kind, font, size, face);
    else iniWriteFontPrefs(-1, font, size, face);
    prefLoadTextStyles();
    PrefStyleChange c;
    std::memset(&c, 0, sizeof c);
    for (int i = 0; i < 3; i++) {
        // Zero means unchanged; a nonzero value only marks a difference and is not the new
        // setting. A size going from 10 to 12 arrives as 6.
        c.styles[i].font = (int16_t)(before[i].font ^ gStyles[i].font);
        c.styles[i].size = (int16_t)(before[i].size ^ gStyles[i].size);
        c.styles[i].face = (uint8_t)(before[i].face ^ gStyles[i].face);
    }
    c.bits = (uint16_t)(bitsBefore ^ gBits);
    prefNotifyStyles(&c);
}

// ---- sounds ----------------------------------------------------------------------------------

static void prefSoundDone(SndChannelPtr, SndCommand *) { gSoundDone = 1; }

static void prefDisposeSound(void) {
    // The channel goes first, which stops any playback; only then can the sound data it was
    // reading be released. Null tests make repeated calls harmless.
    if (gChannel) SndDisposeChannel(gChannel, 1);
    gChannel = nullptr;
    if (gSound) ReleaseResource(gSound);
    gSound = nullptr;
}

static int32_t prefSoundIdle(intptr_t, intptr_t self) {
    if (!gSoundDone) return 0;
    prefDisposeSound();
    // self is this handler's own record; it is removed because there is nothing left to poll for.
    appRemoveIdleHandler((HandlerRec *)self);
    return 0;
}

void prefPlaySound(int16_t n) {
    // Numbers 1001 to 1008 go straight to the host and use neither the channel nor the busy test
    // below.
    if (n >= 1001 && n <= 1008) {
        hostPlaySound(n);
        return;
    }
    // A request made while a sound still holds the channel is dropped, not queued.
    if (gChannel) return;
    gSound = GetResource(kitFourCC("snd "), n);
    if (!gSound) return;
    // Cleared before the new sound starts; a 1 left from the previous sound would make the idle
    // handler dispose of this one at once.
    gSoundDone = 0;
    if (SndNewChannel(&gChannel, 0, 0, prefSoundDone) != noErr) {
        gChannel = nullptr;
        ReleaseResource(gSound);
        gSound = nullptr;
        return;
    }
    hostStubSndPlay(gChannel, gSound, 1);
    // Queued behind the sound, this command triggers prefSoundDone when the channel reaches it.
    // The callback may run at interrupt time, so it only sets a flag and leaves freeing memory to
    // the idle handler.
    SndCommand cmd = {callBackCmd, 0, 0};
    // Without the command or the idle handler nothing would ever free the channel, and it would
    // block later sounds, so everything is released here.
    if (SndDoCommand(gChannel, &cmd, 0) != noErr || !appFindIdleHandler(0, prefSoundIdle)) prefDisposeSound();
}

void prefCloseSounds(void) {
    // Closes the help file too, then cuts off any resource sound without waiting for its callback.
    helpCloseFile();
    prefDisposeSound();
}

void prefSavePalettePos(int16_t palette, int16_t shown, int16_t h, int16_t v) {
    iniWritePalettePos(palette, shown, h, v);
}

void prefLoadPalettePos(int16_t palette, int16_t *shown, int16_t *h, int16_t *v) {
    iniReadPalettePos(palette, shown, h, v);
}
