// Libraries bound at run time: the query tool's link (CLINKA32), Simple
// MAPI for File > Send Mail, and the common controls; plus the program's
// sounds. Each is looked for only in the program's own folder and then the
// system folder, never along the search path, so that a library planted
// beside the user's documents (the current folder after a file dialog) is
// never run.
#include "host/hostglobals.h"
#include <mapi.h>
#include <mmsystem.h>

#include <cstring>

// Finds libraries by full path while the program runs and calls them through function pointers, so
// a missing one costs a feature and not the start. The query link's pointers live in gCla, which
// is either bound as a whole or cleared, and its wrappers test their pointer before each call.
// Mail keeps its module, three entry points and session in globals: a send loads and logs on when
// needed, and later sends reuse both. Logging off has to come before unloading, because unloading
// clears the pointer and the flag that logging off needs.
HMODULE hostLoadOptionalLibrary(const char *name, bool systemOnly) {
    char path[MAX_PATH + 32];
    // The length limit keeps the buffer large enough: a folder of at most 259 characters, a
    // backslash, 31 characters of name and the final zero make 292 bytes, which is MAX_PATH + 32.
    if (std::strchr(name, '\\') || std::strchr(name, '/') || std::strlen(name) > 31) return nullptr;
    if (!systemOnly) {
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // A result of MAX_PATH means the path was cut short; the program's folder is then skipped
        // and the system folder tried.
        if (n > 0 && n < MAX_PATH) {
            char *slash = std::strrchr(path, '\\');
            if (slash) {
                std::strcpy(slash + 1, name);
                if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
                    HMODULE m = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
                    // A file that exists here but does not load is no final failure: control falls
                    // through to the system folder.
                    if (m) return m;
                }
            }
        }
    }
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    // A result of MAX_PATH or more is the size Windows would need, not a length written, so path
    // holds nothing usable.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    std::strcat(path, "\\");
    std::strcat(path, name);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

static FARPROC hostProc(HMODULE m, const char *name) { return GetProcAddress(m, name); }

// ---- the query tool's link --------------------------------------------------------------------

typedef int32_t (*ClaVoidProc)(void);
typedef int32_t (*ClaSetProc)(const char *, const char *);
typedef int32_t (*ClaTextProc)(const char *);
typedef int32_t (*ClaBufferProc)(char *, int32_t);

static HMODULE gClaModule;
// A null pointer here means not bound. After hostClaLoad returns, either all of these are set or
// all are null.
static struct {
    ClaVoidProc libInitialize, clearLines;
    ClaSetProc set;
    ClaTextProc send;
    ClaVoidProc runLines;
    ClaTextProc runScript;
    ClaVoidProc editDialog, launch;
    ClaBufferProc filePathDialog;
    ClaVoidProc libTerminate;
    ClaBufferProc getErrorText;
} gCla;

// T is deduced from the slot, so each entry point gets its own signature without a cast at the
// call.
template <typename T>
static bool claBind(T *slot, const char *name) {
    *slot = reinterpret_cast<T>(reinterpret_cast<void *>(hostProc(gClaModule, name)));
    return *slot != nullptr;
}

int16_t hostClaLoad(void) {
    gClaModule = hostLoadOptionalLibrary("CLINKA32.DLL", false);
    if (!gClaModule) return 0;
    ClaVoidProc again = nullptr;
    // The chain stops at the first name the library lacks, leaving the later slots untouched.
    bool ok = claBind(&gCla.libInitialize, "claLibInitialize") && claBind(&gCla.clearLines, "claClearLines") &&
              claBind(&gCla.set, "claSet") && claBind(&gCla.send, "claSend") &&
              claBind(&gCla.runLines, "claRunLines") && claBind(&gCla.runScript, "claRunScript") &&
              claBind(&again, "claRunLines") && claBind(&gCla.editDialog, "claEditDialog") &&
              claBind(&gCla.launch, "claLaunch") && claBind(&gCla.filePathDialog, "claFilePathDialog") &&
              claBind(&gCla.libTerminate, "claLibTerminate") && claBind(&gCla.getErrorText, "claGetErrorText");
    if (ok) return 1;
    MessageBoxA(hostFrameWnd, "Unable to obtain proc addresses from Vision:DATA DLL", "QOB Error", MB_OK);
    FreeLibrary(gClaModule);
    gClaModule = nullptr;
    // Slots bound before the missing name would point into the freed library; clearing them makes
    // the wrappers answer 0.
    std::memset(&gCla, 0, sizeof gCla);
    return 0;
}

// Answers 1 even when nothing was loaded. The pointers must go with the module, since the wrappers
// test them and not gClaModule.
int16_t hostClaUnload(void) {
    if (gClaModule) FreeLibrary(gClaModule);
    gClaModule = nullptr;
    std::memset(&gCla, 0, sizeof gCla);
    return 1;
}

void hostClaLoadLibs(void) { hostClaLoad(); }
void hostClaUnloadLibs(void) { hostClaUnload(); }
Boolean hostClaLibBound(void) { return gClaModule != nullptr; }

// Each wrapper answers 0 while the link is not bound.
int16_t hostClaLibInitialize(void) { return gCla.libInitialize ? int16_t(gCla.libInitialize() != 0) : 0; }
int32_t hostClaClearLines(void) { return gCla.clearLines ? gCla.clearLines() : 0; }
int32_t hostClaSet(const char *name, const char *value) { return gCla.set ? gCla.set(name, value) : 0; }
int32_t hostClaSend(const char *line) { return gCla.send ? gCla.send(line) : 0; }
int32_t hostClaRunLines(void) { return gCla.runLines ? gCla.runLines() : 0; }
int32_t hostClaRunScript(const char *path) { return gCla.runScript ? gCla.runScript(path) : 0; }
int32_t hostClaEditDialog(void) { return gCla.editDialog ? gCla.editDialog() : 0; }
int32_t hostClaLaunch(void) { return gCla.launch ? gCla.launch() : 0; }
// While the link is not bound the buffer is left unwritten, so on 0 the caller cannot count on
// text in it.
int32_t hostClaFilePathDialog(char *buffer, int32_t size) {
    return gCla.filePathDialog ? gCla.filePathDialog(buffer, size) : 0;
}
int32_t hostClaGetErrorText(char *buffer, int32_t size) {
    return gCla.getErrorText ? gCla.getErrorText(buffer, size) : 0;
}

// ---- the Win32s-only libraries ----------------------------------------------------------------

// The GDI and free-space checks exist only under Win32s, which never runs
// a 64-bit program: both report "not under Win32s".
int16_t hostCheckGdiMemory(void) { return -1; }
int16_t hostWin32sFreeSpace(int32_t *) { return -1; }

// ---- mail -------------------------------------------------------------------------------------

static HMODULE gMapi;
// These three are callable only while gMapi is loaded.
static LPMAPILOGON gMapiLogon;
static LPMAPILOGOFF gMapiLogoff;
static LPMAPISENDMAIL gMapiSendMail;
// Lets later sends reuse gMailSession instead of logging on again.
static bool gMailLoggedOn;
static LHANDLE gMailSession;
static char gMailSubject[512], gMailNote[4096];
// A writable array, because the MAPI structures take pointers to non-const text.
static char gMailDate[] = "1995/11/06 12:00";
static char gMailOriginatorName[] = "ONE";
static MapiRecipDesc gMailOriginator;
static MapiMessage gMailMessage;

static void mailStatus(const char *text) { sbSetCTextWait(text, 0); }

static int16_t hostMailLoad(void) {
    mailStatus("Attempting to load Mail Service DLL");
    gMapi = hostLoadOptionalLibrary("MAPI32.DLL", false);
    if (!gMapi) {
        hostErrorBox("Unable to load MAPI DLL");
        mailStatus("");
        return 0;
    }
    gMapiLogon = reinterpret_cast<LPMAPILOGON>(reinterpret_cast<void *>(hostProc(gMapi, "MAPILogon")));
    gMapiLogoff = reinterpret_cast<LPMAPILOGOFF>(reinterpret_cast<void *>(hostProc(gMapi, "MAPILogoff")));
    gMapiSendMail = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void *>(hostProc(gMapi, "MAPISendMail")));
    // All three entry points or none: on failure gMapi goes back to null, so the next send tries
    // to load again.
    if (!gMapiLogon || !gMapiLogoff || !gMapiSendMail) {
        hostErrorBox("Unable to obtain proc addresses from MAPI DLL");
        FreeLibrary(gMapi);
        gMapi = nullptr;
        mailStatus("");
        return 0;
    }
    mailStatus("");
    return 1;
}

// Rebuilds the message for each send with an empty subject and note and no recipients or
// attachments; the user supplies them in the mail program's dialog. The texts and the originator
// are static, so the pointers stay good during the call.
static void hostMailFillMessage(void) {
    std::memset(&gMailOriginator, 0, sizeof gMailOriginator);
    gMailOriginator.ulRecipClass = MAPI_ORIG;
    gMailOriginator.lpszName = gMailOriginatorName;
    std::memset(&gMailMessage, 0, sizeof gMailMessage);
    gMailSubject[0] = gMailNote[0] = 0;
    gMailMessage.lpszSubject = gMailSubject;
    gMailMessage.lpszNoteText = gMailNote;
    gMailMessage.lpszDateReceived = gMailDate;
    gMailMessage.flFlags = MAPI_UNREAD;
    gMailMessage.lpOriginator = &gMailOriginator;
}

static int16_t hostMailLogon(void) {
    mailStatus("Preparing to logon to Mail service.");
    // No profile name or password is given; MAPI_LOGON_UI lets the mail system ask for them.
    // MAPI_NEW_SESSION asks for a session of its own rather than joining a shared one.
    ULONG r = gMapiLogon(ULONG_PTR(hostFrameWnd), nullptr, nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &gMailSession);
    if (r != 0) {
        hostErrorBox("Unable to logon to Mail server.");
        mailStatus("");
        return 0;
    }
    gMailLoggedOn = true;
    mailStatus("");
    return 1;
}

// Returns 1 only when MAPI reports success. A failed load or logon has already shown its own
// message, so the caller needs no second one.
int16_t hostMailSendMessage(void) {
    if (!gMapi && !hostMailLoad()) return 0;
    hostMailFillMessage();
    if (!gMailLoggedOn && !hostMailLogon()) return 0;
    mailStatus("Preparing to Send Mail.");
    ULONG r = gMapiSendMail(gMailSession, ULONG_PTR(hostFrameWnd), &gMailMessage, MAPI_DIALOG, 0);
    if (r == SUCCESS_SUCCESS) {
        mailStatus("Mail sent");
        // The status bar alone is gone at the next turn; where the mail
        // program shows nothing of its own, this box is all the user sees.
        hostInfoBox("The message was handed to the system's mail program.");
        return 1;
    }
    // Cancelling the dialog is the user's choice and raises no error box, though the result is
    // still 0.
    if (r != MAPI_USER_ABORT) hostErrorBox("Unable to send mail.");
    mailStatus("");
    return 0;
}

void hostMailSend(void) { hostMailSendMessage(); }

void hostMailLogoff(void) {
    if (!gMailLoggedOn || !gMapiLogoff) return;
    mailStatus("Preparing to logoff Mail service.");
    if (gMapiLogoff(gMailSession, ULONG_PTR(hostFrameWnd), 0, 0) != 0) hostErrorBox("Error while logging off server.");
    mailStatus("");
}

// Does not end the session itself, so hostMailLogoff has to run first. With everything cleared, a
// later send starts again from the load.
void hostMailUnload(void) {
    if (gMapi) {
        mailStatus("Attempting to free Mail Service DLL");
        FreeLibrary(gMapi);
        gMapi = nullptr;
        gMapiLogon = nullptr;
        gMapiLogoff = nullptr;
        gMapiSendMail = nullptr;
        gMailLoggedOn = false;
    }
    mailStatus("");
}

// ---- sounds -----------------------------------------------------------------------------------

void hostPlaySound(int16_t n) {
    bool played = false;
    // Numbers 1001 to 1008 map to resources 142 to 149 (1001 - 859 = 142). Other numbers, a system
    // without the full Win32 flag or a failed PlaySoundA end in the plain beep.
    if (n >= 1001 && n <= 1008 && hostTestSysFlags(hostFlagFullWin32))
        played = PlaySoundA(MAKEINTRESOURCEA(n - 859), hostInstance, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
    if (!played) MessageBeep(UINT(-1));
}
