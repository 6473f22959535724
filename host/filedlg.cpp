// The Windows common Open and Save As dialogs behind the Standard File
// requests of the Macintosh-side code, their hooks, and window centring.
#include "host/hostglobals.h"

#include <commdlg.h>

#include <cstring>
#include <string>

#include "host/logic/filenames.h"
#include "host/logic/importword.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/filesel.h"
#include "foundation/services.h"
#include "foundation/tbutil.h"
#include "io/services.h"
#include "kit/asi_win.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdata.h"
#include "resources/win/resource_ids.h"

// Runs the Windows common file dialogs for opening, saving, importing and exporting, and hands the
// chosen file back as a Macintosh-style SFReply. An entry function presets the shared statics,
// describes its dialog in an FdRequest and calls fdRun, which shows it and leaves the chosen path
// in fdFile. While the dialog is up, its hook copies the state of the extra controls into statics,
// because those controls are gone once fdRun returns. The entry function then passes these choices
// on to the file settings and converts fdFile through fdConvertOpen or fdConvertSave. As the state
// is shared, one request must finish before the next starts.
static const char fdTables[] = "QOB Data Tables (*.QOB)\0*.QOB\0ZEF Datasets (*.ZD2)\0*.ZD2\0All Files (*.*)\0*.*\0";
static const char fdTransportIn[] = "ZEF Files (*.XPT)\0*.XPT\0All Files (*.*)\0*.*\0";
static const char fdSaveTable[] =
    "QOB Files (*.QOB)\0*.QOB\0ZEF Files (*.XPT)\0*.XPT\0Text Files (*.TXT)\0*.TXT\0All Files (*.*)\0*.*\0";
static const char fdTransportOut[] = "ZEF Files (*.XPT)\0*.XPT\0";
static const char fdText[] = "Text Files (*.TXT)\0*.TXT\0All Files (*.*)\0*.*\0";
static const char fdJournal[] = "RTF Files (*.RTF)\0*.RTF\0All Files (*.*)\0*.*\0";
static const char fdAll[] = "All Files (*.*)\0*.*\0";
static const char fdFcs[] = "FACS Files (*.FCS)\0*.FCS\0All Files (*.*)\0*.*\0";

// Counted from 0, unlike the Windows filter index. It keeps the type last used to open a table, so
// the next Open dialog starts on it; a cancelled dialog leaves it unchanged.
static DWORD fdFilterPos;
static int32_t fdSelectColumns, fdOpenAll, fdSaveAll, fdAppend, fdPreV3, fdIsOpen;
// Eight characters and the terminating null; the edit box is limited to 8 to match.
static char fdMember[9];
static int16_t fdSaveFormat;
static int32_t fdHelpTopic;
static char fdChosenDir[512];
static int16_t fdSelect;

// Centres window over another window, or over the desktop when over is null, and keeps it on the
// screen. It leaves window where it is unless over is larger in both width and height.
void hostCenterWindow(HWND window, HWND over) {
    if (!over) over = GetDesktopWindow();
    RECT w, o;
    GetWindowRect(window, &w);
    GetWindowRect(over, &o);
    int ww = w.right - w.left, wh = w.bottom - w.top, ow = o.right - o.left, oh = o.bottom - o.top;
    if (ow <= ww || oh <= wh) return;
    HDC dc = GetDC(nullptr);
    int sw = GetDeviceCaps(dc, HORZRES), sh = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);
    int x = o.left + (ow - ww) / 2, y = o.top + (oh - wh) / 2;
    // The right and bottom limits come before the left and top ones, so a window larger than the
    // screen still shows its top left corner. Example: a 400 wide window over an 800 wide one at
    // left 1000 gets x = 1200, which a 1280 wide screen cuts to 880.
    if (x > sw - ww) x = sw - ww;
    if (y > sh - wh) y = sh - wh;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// An Explorer-style hook receives a child dialog made from our template, and the real dialog is
// its parent; an old-style hook receives the dialog itself. Messages and standard controls such as
// the name box need the handle from here, while our own buttons are found through the hook's
// handle.
static HWND fdDialogOf(HWND hook) { return iniUseWin95Dialogs() ? GetParent(hook) : hook; }

// Behaviour every hook shares; true when the message was answered.
static bool fdCommonHook(HWND hook, UINT msg, WPARAM wp, INT_PTR *result) {
    *result = 0;
    switch (msg) {
        case WM_INITDIALOG:
            hostCenterWindow(fdDialogOf(hook), hostFrameWnd);
            ShowWindow(hook, SW_SHOW);
            // Reported as unanswered on purpose, so that the calling hook goes on to its own
            // WM_INITDIALOG work.
            return false;
        case WM_COMMAND:
            if (LOWORD(wp) == 1038 || LOWORD(wp) == 1048) {
                // Uses the topic that the entry function stored in fdHelpTopic before the dialog
                // opened, so a new hooked request must set it first.
                if (!hostWinHelp(fdDialogOf(hook), HELP_CONTEXT, ULONG_PTR(fdHelpTopic))) MessageBeep(0xFFFFFFFF);
                *result = 1;
                return true;
            }
            return false;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            if (hostIsWin32s()) return false;
            // Created on first use and kept in a global for later messages. It must not be deleted
            // here, since Windows paints with the brush after the hook returns.
            if (!hostFaceBrush) hostFaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_BTNFACE));
            *result = reinterpret_cast<INT_PTR>(hostFaceBrush);
            return true;
        default: return false;
    }
}

static UINT_PTR CALLBACK hostOpenTableHook(HWND h, UINT msg, WPARAM wp, LPARAM) {
    INT_PTR r;
    if (fdCommonHook(h, msg, wp, &r)) return UINT_PTR(r);
    // The box is read at each click, because the dialog no longer exists when hostGetOpenTableFile
    // looks at the answer.
    if (msg == WM_COMMAND && LOWORD(wp) == 1000) fdSelectColumns = IsDlgButtonChecked(h, 1000) == BST_CHECKED;
    return 0;
}

static UINT_PTR CALLBACK hostTransportImportHook(HWND h, UINT msg, WPARAM wp, LPARAM) {
    INT_PTR r;
    if (fdCommonHook(h, msg, wp, &r)) return UINT_PTR(r);
    if (msg == WM_INITDIALOG) {
        // Keeps the text within fdMember, which has room for 8 characters and a null.
        SendDlgItemMessageA(h, 1008, EM_LIMITTEXT, 8, 0);
        // Ticking a box from code sends no WM_COMMAND, so this must agree with the fdOpenAll = 1
        // that hostGetTransportImportFile sets beforehand.
        CheckDlgButton(h, 1000, BST_CHECKED);
    } else if (msg == WM_COMMAND) {
        if (LOWORD(wp) == 1000) fdOpenAll = IsDlgButtonChecked(h, 1000) == BST_CHECKED;
        if (LOWORD(wp) == 1004) fdSaveAll = IsDlgButtonChecked(h, 1004) == BST_CHECKED;
        // Copied at each edit, so fdMember is current whichever way the dialog is closed.
        if (LOWORD(wp) == 1008 && HIWORD(wp) == EN_UPDATE) GetDlgItemTextA(h, 1008, fdMember, sizeof fdMember);
    }
    return 0;
}

// After an options dialog of our own closes, the keyboard goes back to the
// file name box: left to Windows it lands on the file type list, and a name
// typed next changes the type.
static void fdFocusFileName(HWND hook) {
    HWND dlg = fdDialogOf(hook);
    HWND name = GetDlgItem(dlg, 1148);  // the name box of the newer dialogs
    if (!name || !IsWindowVisible(name)) name = GetDlgItem(dlg, 1152);
    // Posted rather than sent, so that the focus moves after the present message has been dealt
    // with. TRUE says that the first parameter is a window handle and not a direction.
    if (name) PostMessageA(dlg, WM_NEXTDLGCTL, WPARAM(name), TRUE);
}

static void fdReplaceExtension(HWND hook, const char *ext) {
    HWND dlg = fdDialogOf(hook);
    wchar_t text[81];
    char out[256];
    GetDlgItemTextW(dlg, 1152, text, 81);
    hostReplaceExtensionRule(ASI_Utf8FromWide(text).c_str(), ext, hostIsWin32s(), out, sizeof out);
    SetDlgItemTextW(dlg, 1152, ASI_Utf8ToWide(out).c_str());
}

// Takes the hook's own handle, not the dialog's, because buttons 1012 and 1013 belong to our
// template.
static void fdEnable(HWND h, bool append, bool options) {
    EnableWindow(GetDlgItem(h, 1012), append);
    EnableWindow(GetDlgItem(h, 1013), options);
}

// The dialog's file type box (cmb1) set to the filter (from 0), told as a
// choice of the user's, so that the list shows the files of that type.
static void fdSelectFilter(HWND hook, int filter) {
    HWND dlg = fdDialogOf(hook), box = GetDlgItem(dlg, 0x470);
    if (!box) return;
    SendMessageA(box, CB_SETCURSEL, WPARAM(filter), 0);
    // CB_SETCURSEL does not notify the parent, so without this message the box would show the new
    // type while the file list kept the old one.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), LPARAM(box));
}

// A format's button picked: the file type box shows its files, the name
// takes its extension and only the buttons that belong to it stay enabled.
static void fdPickFormat(HWND h, int16_t format, int filter, const char *ext, bool append, bool options) {
    // The format number and the filter position are separate numberings: button 1002 passes format
    // 3 with filter 1, and button 1003 passes format 2 with filter 2.
    fdSaveFormat = format;
    fdSelectFilter(h, filter);
    // Comes after the filter change, which is sent and so already handled; whatever that did to
    // the name box, this extension is the one that stays.
    fdReplaceExtension(h, ext);
    fdEnable(h, append, options);
}

static UINT_PTR CALLBACK hostSaveTableHook(HWND h, UINT msg, WPARAM wp, LPARAM) {
    INT_PTR r;
    if (fdCommonHook(h, msg, wp, &r)) return UINT_PTR(r);
    if (msg == WM_INITDIALOG) {
        // Starts as if button 1001 had been picked: format 1, filter 0 and both extra buttons
        // disabled. hostGetSaveTableFile relies on fdSaveFormat being set even if the user touches
        // no button.
        fdSaveFormat = 1;
        CheckDlgButton(h, 1001, BST_CHECKED);
        fdEnable(h, false, false);
        fileSetSelectKind(1);
        // Shows the same setting that hostGetSaveTableFile has already read into fdPreV3, so box
        // and static agree before the first click.
        CheckDlgButton(h, 1000, fileGetSaveOption() ? BST_CHECKED : BST_UNCHECKED);
        return 0;
    }
    if (msg != WM_COMMAND) return 0;
    // Read for whichever control sent the message. The format cases use it to act only when their
    // button is now checked; the push buttons 1012 and 1013 ignore it.
    bool on = IsDlgButtonChecked(h, LOWORD(wp)) == BST_CHECKED;
    switch (LOWORD(wp)) {
        case 1000: fdPreV3 = on; break;
        case 1001:
            if (!on) break;
            fileSetSelectKind(1);
            fdPickFormat(h, 1, 0, "QOB", false, false);
            break;
        case 1002:
            if (!on) break;
            // Clears the mode that button 1012 sets, so that choosing this format alone does not
            // mean appending.
            fileSetSelectMode(0);
            fdPickFormat(h, 3, 1, "XPT", true, false);
            break;
        case 1003:
            if (!on) break;
            fileExportOptionsApply();
            fdPickFormat(h, 2, 2, "TXT", false, true);
            break;
        case 1004:
            if (!on) break;
            fileSetSelectKind(0x4000);
            // Filter 3 is the All Files entry, as fdSaveTable has no pair of its own for htm.
            fdPickFormat(h, 4, 3, "htm", false, false);
            break;
        case 1012:
            // Makes hostGetSaveTableFile return 1 with reply->good at 0. Only format 3 enables
            // this button.
            fdAppend = 1;
            fileSetSelectMode(1);
            // Ends the dialog as if OK was pressed, with the name box as it is.
            PostMessageA(fdDialogOf(h), WM_COMMAND, IDOK, 0);
            break;
        case 1013:
            fileExportOptionsDialog();
            // Brings the file dialog back to the front after the options dialog closes, without
            // moving or resizing it.
            SetWindowPos(fdDialogOf(h), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            fdFocusFileName(h);
            break;
        default: break;
    }
    return 0;
}

static UINT_PTR CALLBACK hostTextFileHook(HWND h, UINT msg, WPARAM wp, LPARAM) {
    INT_PTR r;
    if (fdCommonHook(h, msg, wp, &r)) return UINT_PTR(r);
    // The template is the one hostGetOpenTableFile uses; its check box has no meaning for these
    // requests, so it is hidden.
    if (msg == WM_INITDIALOG) ShowWindow(GetDlgItem(h, 1000), SW_HIDE);
    return 0;
}

// Turns an Open dialog into a folder picker: button 1001 notes the current folder and then closes
// the dialog by cancelling it. The answer is therefore in fdSelect and fdChosenDir, not in the
// dialog's result.
static UINT_PTR CALLBACK hostPrefsDirHook(HWND h, UINT msg, WPARAM wp, LPARAM) {
    INT_PTR r;
    if (fdCommonHook(h, msg, wp, &r)) return UINT_PTR(r);
    if (msg == WM_INITDIALOG) {
        fdSelect = 0;
        fdChosenDir[0] = 0;
    } else if (msg == WM_COMMAND && LOWORD(wp) == 1001) {
        fdSelect = 1;
        HWND dlg = fdDialogOf(h);
        wchar_t folder[MAX_PATH] = L"";
        // An Explorer-style dialog is asked for its folder by message; the old style shows the
        // folder in a text control, which is read instead.
        if (iniUseWin95Dialogs()) SendMessageW(dlg, CDM_GETFOLDERPATH, MAX_PATH, LPARAM(folder));
        else GetDlgItemTextW(dlg, 1088, folder, MAX_PATH);
        std::string utf8 = ASI_Utf8FromWide(folder);
        if (utf8.size() < sizeof fdChosenDir) std::memcpy(fdChosenDir, utf8.c_str(), utf8.size() + 1);
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

// What fdRun needs for one dialog. The flags must match the hook: fdRun does not add the hook and
// template bits (0x20 and 0x40), so a request with a hook carries both and one without carries
// neither. The title is in Macintosh characters, the filter and defExt in UTF-8. A null owner
// means hostMdiClient.
struct FdRequest {
    const char *title;
    const char *filter;
    DWORD flags;
    int explorerTemplate, oldTemplate;  // 0: no hook
    LPOFNHOOKPROC hook;
    bool save;
    HWND owner;
    const char *defExt;
};

// The dialog's name box (the initial name in, the chosen path out) in
// UTF-16; the chosen path in UTF-8, as the kit and the recent-file list
// keep paths.
static wchar_t fdName[MAX_PATH], fdNameTitle[MAX_PATH];
static char fdFile[iniRecentPathSize];

// A filter list (pairs ended by an empty pair) in UTF-16.
static std::wstring fdWideList(const char *list) {
    std::wstring out;
    // Stops at the empty string that ends the list. The literals write one null after their last
    // pattern, and the compiler's own null makes the empty string.
    for (const char *p = list; *p; p += std::strlen(p) + 1) {
        out += ASI_Utf8ToWide(p);
        out += L'\0';
    }
    out += L'\0';
    return out;
}

// Shows the dialog and returns true with the UTF-8 path in fdFile. On cancel, on a dialog error or
// if the path does not fit, it returns false, which callers treat as a cancel. filterIndex counts
// from 0 and may be null; it is changed only when the user accepts.
static bool fdRun(const FdRequest &q, DWORD *filterIndex) {
    // These three strings must live until the dialog returns, because ofn keeps only pointers into
    // them.
    std::wstring filter = fdWideList(q.filter);
    std::wstring title = ASI_MacToWide(q.title, int32_t(std::strlen(q.title)));
    std::wstring defExt = ASI_Utf8ToWide(q.defExt ? q.defExt : "");
    OPENFILENAMEW ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    ofn.hwndOwner = q.owner ? q.owner : hostMdiClient;
    ofn.hInstance = hostInstance;
    ofn.lpstrFilter = filter.c_str();
    // Windows counts filters from 1: position 2 of fdSaveTable, the text files, goes in as 3 and
    // comes back as 2.
    ofn.nFilterIndex = filterIndex ? *filterIndex + 1 : 1;
    ofn.lpstrFile = fdName;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = fdNameTitle;
    ofn.nMaxFileTitle = MAX_PATH;
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = defExt.c_str();
    ofn.Flags = q.flags;
    bool explorer = iniUseWin95Dialogs();
    if (explorer) ofn.Flags |= OFN_EXPLORER;
    if (q.hook) {
        // The old-style dialog shows its Help button only with this flag; fdCommonHook answers the
        // button.
        if (!explorer) ofn.Flags |= OFN_SHOWHELP;
        ofn.lpfnHook = q.hook;
        ofn.lpTemplateName = MAKEINTRESOURCEW(explorer ? q.explorerTemplate : q.oldTemplate);
    }
    fdNameTitle[0] = 0;
    fdFile[0] = 0;
    // Set back to 0 right after the dialog, before any return, so that no outcome leaves it on.
    hostSetSystemDialogUp(1);
    BOOL ok = q.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    hostSetSystemDialogUp(0);
    if (ok && filterIndex) *filterIndex = ofn.nFilterIndex ? ofn.nFilterIndex - 1 : 0;
    if (ok) {
        std::string path = ASI_Utf8FromWide(fdName);
        if (path.size() >= sizeof fdFile) return false;  // no Windows path is that long
        std::memcpy(fdFile, path.c_str(), path.size() + 1);
    }
    return ok != 0;
}

// The chosen file as a Toolbox reply; a name the program cannot use, or a
// file to open that is gone (a recent file), gets an alert naming it, and
// the reply is not good. A name with letters the program lacks is used all
// the same, with a note saying so.
static const char *fdLeaf(void) {
    // Searching bytes is sound in UTF-8, where a backslash byte never occurs inside a longer
    // character.
    const char *slash = std::strrchr(fdFile, '\\');
    return slash ? slash + 1 : fdFile;
}
static bool fdNameUsable(SFReply *reply) {
    // A null answer means the name can be used; otherwise it is the reason, which goes into the
    // alert.
    const char *why = hostNameRefusal(fdLeaf());
    if (!why) return true;
    hostRefusePathName(fdLeaf(), why);
    reply->good = 0;
    return false;
}
static bool fdConvertOpen(SFReply *reply, bool mustExist = false) {
    if (!fdNameUsable(reply)) return false;
    ASI_DosFSpec2MacSFReply(0, 0, 0, 1, 1, fdFile, reply);
    // Without mustExist, true only says that the name was usable, and reply->good may still be 0.
    // A recent file needs mustExist, since no dialog has checked that it is there.
    if (!mustExist || reply->good) {
        if (reply->good) hostNoteLackedLetters(fdLeaf());
        return true;
    }
    hostRefusePathName(fdLeaf(), "it was not found");
    return false;
}
static bool fdConvertSave(SFReply *reply, DWORD filter) {
    if (!fdNameUsable(reply)) return false;
    // The filter position goes along with the path. The result is true even if the conversion
    // leaves good at 0; the save functions then set good themselves.
    ASI_DosFSpec2MacSFReply(1, 0, int16_t(filter), 1, 0, fdFile, reply);
    if (reply->good) hostNoteLackedLetters(fdLeaf());
    return true;
}

// The initial name of a save dialog: the table's name, in the program's
// characters, as Windows' UTF-16.
static void fdDefaultName(ConstStr255Param name, const char *ext) {
    unsigned char p[256];
    // A Pascal string: the first byte is the length, so at most 256 bytes are copied, exactly the
    // size of p.
    std::memcpy(p, name, size_t(name[0]) + 1);
    char mac[256];
    hostDefaultNameRule(p, ext, mac, iniUseWin95Dialogs(), hostIsWin32s());
    std::wstring wide = ASI_MacToWide(mac, int32_t(std::strlen(mac)));
    // Cut to MAX_PATH - 1 characters, leaving room for the null.
    size_t n = wide.size() < MAX_PATH - 1 ? wide.size() : MAX_PATH - 1;
    std::memcpy(fdName, wide.data(), n * sizeof(wchar_t));
    fdName[n] = 0;
}

// Both hide the read-only box, require an existing folder and enable a hook and template (0x864
// together). Opening adds 0x1000, the file must exist; saving adds 0x2, ask before overwriting.
static const DWORD fdOpenFlags = 0x1864, fdSaveFlags = 0x866;

// Opens either the recent file picked from the menu, without a dialog, or the file chosen in one.
// Returns 1 with the reply filled, or 0 on cancel or refusal.
int16_t hostGetOpenTableFile(SFReply *reply) {
    uint16_t pending = hostRecentFileToOpen();
    if (pending != 65535) {
        // The pending value is a menu item number counted from 1, with the fixed items first: with
        // 12 fixed items, item 13 is recent file 0.
        iniReadRecentFile(fdFile, int16_t(pending - hostFileMenuFixedItems() - 1));
        // 65535 means none pending. Without this reset the next Open would take the same recent
        // file again instead of showing the dialog.
        hostSetRecentFileToOpen(65535);
    } else {
        fdSelectColumns = 0;
        fdName[0] = 0;
        fdHelpTopic = 570;
        DWORD pos = fdFilterPos;
        FdRequest q = {
            "Open Data Table", fdTables, fdOpenFlags, hostDlgOpenTableX, hostDlgOpenTable, hostOpenTableHook, false,
            nullptr,           nullptr};
        if (!fdRun(q, &pos)) {
            reply->good = 0;
            return 0;
        }
        fdFilterPos = pos;
        if (fdSelectColumns) fileSetSelectKind(1);
    }
    if (!fdConvertOpen(reply, true)) return 0;  // a recent file may be gone
    // A file already typed VXKD keeps its type. Any other is typed by extension: ZD2 gives BDAT,
    // everything else TEXT.
    if (reply->fType != kitFourCC("VXKD")) {
        char ext[] = "ZD2";
        reply->fType = hostFileHasExtension(fdFile, ext) ? kitFourCC("BDAT") : kitFourCC("TEXT");
    }
    hostRememberRecentFile(fdFile);
    return 1;
}

int16_t hostGetTransportImportFile(SFReply *reply) {
    fdOpenAll = 1;
    fdSaveAll = 0;
    fdMember[0] = 0;
    fdName[0] = 0;
    fdHelpTopic = 577;
    FdRequest q = {"Import ZEF Transport File",
                   fdTransportIn,
                   fdOpenFlags,
                   hostDlgTransportX,
                   hostDlgImportDataSet,
                   hostTransportImportHook,
                   false,
                   nullptr,
                   nullptr};
    if (!fdRun(q, nullptr)) {
        reply->good = 0;
        return 0;
    }
    // Open counts 1 and save counts 2, so both boxes give 3 and neither gives 0.
    fileSetSelectKind(int16_t(fdOpenAll && fdSaveAll ? 3 : fdOpenAll ? 1 : fdSaveAll ? 2 : 0));
    fileSetMemberName(fdMember);
    if (!fdConvertOpen(reply)) return 0;
    return 1;
}

int16_t hostGetSaveTableFile(SFReply *reply, ConstStr255Param name) {
    fdAppend = 0;
    // Fills fdName, so it must come before fdRun.
    fdDefaultName(name, "qob");
    fdPreV3 = fileGetSaveOption();
    fdHelpTopic = 611;
    DWORD filter = 0;
    FdRequest q = {"Save QOB File",  fdSaveTable,       fdSaveFlags, hostDlgSaveTableX,
                   hostDlgSaveTable, hostSaveTableHook, true,        nullptr,
                   nullptr};
    if (!fdRun(q, &filter)) {
        std::memset(reply, 0, 11);
        // Picking a format in the dialog may already have changed the select kind, so a cancel
        // puts it back to 1.
        fileSetSelectKind(1);
        return 0;
    }
    // The save option and the trimming apply to format 1 only, and the trim must precede
    // fdConvertSave, which reads fdFile.
    if (fdSaveFormat == 1) {
        fileSetSaveOption(int16_t(fdPreV3));
        hostTrimFileName(fdFile);
    }
    if (!fdConvertSave(reply, filter)) return 0;
    if (fdSaveFormat == 1) hostRememberRecentFile(fdFile);
    // An append returns 1 with good at 0, so the caller must look at both to tell it from a
    // cancel, which returns 0.
    reply->good = fdAppend ? 0 : 1;
    reply->fType = 0;
    return 1;
}

int16_t hostGetTransportExportFile(SFReply *reply) {
    fdName[0] = 0;
    fdHelpTopic = fdIsOpen ? 576 : 611;
    FdRequest q = {"Save As ZEF Transport",
                   fdTransportOut,
                   fdOpenFlags,
                   hostDlgOpenTableX,
                   hostDlgOpenTable,
                   hostTextFileHook,
                   false,
                   nullptr,
                   nullptr};
    if (!fdRun(q, nullptr)) {
        reply->good = 0;
        return 0;
    }
    if (!fdConvertOpen(reply)) return 0;
    reply->good = 1;
    return 1;
}

// Serves opening and saving. The suggested name is used only for saving, and opening differs in
// flags by just the overwrite question. Both go through fdConvertSave, and good is then set to 1.
int16_t hostGetTextFile(int16_t isOpen, const char *title, ConstStr255Param name, SFReply *reply) {
    fdIsOpen = isOpen;
    fdHelpTopic = isOpen ? 576 : 611;
    fdName[0] = 0;
    if (!isOpen) fdDefaultName(name, "txt");
    DWORD filter = 0;
    FdRequest q = {
        title,   fdText, DWORD(isOpen ? 0x864 : 0x866), hostDlgOpenTableX, hostDlgOpenTable, hostTextFileHook, !isOpen,
        nullptr, nullptr};
    if (!fdRun(q, &filter)) {
        std::memset(reply, 0, 11);
        return 0;
    }
    if (!fdConvertSave(reply, filter)) return 0;
    reply->good = 1;
    return 1;
}

// The Import Text File dialog's option word, from the file dialog's start
// to its end.
static TextImportOptions fdImportOptions;

// Gathers the stored import settings into one structure. The label mode is asked for in turn: data
// only, then labels, and header if neither holds.
static void fdReadImportSwitches(TextImportSwitches *s) {
    std::memset(s, 0, sizeof *s);
    s->labelMode = fileOptIsLabelMode(tiModeDataOnly) ? tiModeDataOnly
                   : fileOptIsLabelMode(tiModeLabels) ? tiModeLabels
                                                      : tiModeHeader;
    for (int16_t i = 0; i < 5; i++) s->field[i] = fileOptGetByteA(i) != 0;
    for (int16_t i = 0; i < 4; i++) s->line[i] = fileOptGetByteB(i) != 0;
    char name[16];
    fileOptGetNameA(name);
    tiCopyOther(s->fieldOther, name);
    fileOptGetNameB(name);
    tiCopyOther(s->lineOther, name);
    s->stripQuotes = fileOptGetFlag() != 0;
}

static void fdWriteImportSwitches(const TextImportSwitches &s, const TextImportOptions &o) {
    fileOptSetLabelMode(s.labelMode);
    for (int16_t i = 0; i < 5; i++) fileOptSetByteA(i, s.field[i]);
    // The custom separator is stored only when its option bit is set, so an earlier one survives
    // while the choice is off; lineOther is handled the same way.
    if (o.word & tiFieldOther) fileOptSetNameA(s.fieldOther);
    for (int16_t i = 0; i < 4; i++) fileOptSetByteB(i, s.line[i]);
    if (o.word & tiLineOther) fileOptSetNameB(s.lineOther);
    fileOptSetFlag(s.stripQuotes);
}

UINT_PTR CALLBACK hostImportTextHook(HWND h, UINT msg, WPARAM wp, LPARAM) {
    INT_PTR r;
    if (fdCommonHook(h, msg, wp, &r)) return UINT_PTR(r);
    if (msg == WM_INITDIALOG) {
        TextImportSwitches s;
        fdReadImportSwitches(&s);
        // Packs the stored settings into the option word, so the options dialog starts from them
        // and accepting without opening it writes the same choices back.
        tiOptionsFromSwitches(&s, &fdImportOptions);
    } else if (msg == WM_COMMAND && LOWORD(wp) == 1012) {
        DialogBoxParamA(hostInstance, MAKEINTRESOURCEA(hostDlgTextImportOptions), h, hostTextImportOptionsProc,
                        LPARAM(&fdImportOptions));
        fdFocusFileName(h);
    }
    return 0;
}

int16_t hostGetImportTextFile(SFReply *reply) {
    std::memset(&fdImportOptions, 0, sizeof fdImportOptions);
    fdHelpTopic = 576;
    fdName[0] = 0;
    FdRequest q = {"Import Text File",
                   fdText,
                   fdOpenFlags,
                   hostDlgImportTextX,
                   hostDlgImportText,
                   hostImportTextHook,
                   false,
                   nullptr,
                   nullptr};
    if (!fdRun(q, nullptr)) {
        reply->good = 0;
        return 0;
    }
    TextImportSwitches s;
    // Starts from the stored settings, so that whatever the option word does not carry keeps its
    // value. Nothing is stored before this point, so a cancelled dialog loses the changes made in
    // it.
    fdReadImportSwitches(&s);
    tiSwitchesFromOptions(&fdImportOptions, &s);
    // Stored before the name is checked, so the options are kept even if fdConvertOpen then
    // refuses the file.
    fdWriteImportSwitches(s, fdImportOptions);
    if (!fdConvertOpen(reply)) return 0;
    return 1;
}

int16_t hostGetSaveJournalFile(SFReply *reply, ConstStr255Param name) {
    fdDefaultName(name, "rtf");
    DWORD filter = 0;
    // No hook or template, so 0x806 is fdSaveFlags without the 0x60 bits.
    FdRequest q = {"Save Journal As:", fdJournal, 0x806, 0, 0, nullptr, true, nullptr, nullptr};
    if (!fdRun(q, &filter)) {
        std::memset(reply, 0, 11);
        return 0;
    }
    if (!fdConvertSave(reply, filter)) return 0;
    reply->good = 1;
    return 1;
}

int16_t hostGetImportFcsFile(SFReply *reply) {
    fdName[0] = 0;
    // 0x1804 is fdOpenFlags without the hook and template bits, as this dialog has no controls of
    // its own.
    FdRequest q = {"Import FACS File", fdFcs, 0x1804, 0, 0, nullptr, false, nullptr, nullptr};
    if (!fdRun(q, nullptr)) {
        reply->good = 0;
        return 0;
    }
    if (!fdConvertOpen(reply)) return 0;
    return 1;
}

// Asks for another folder and returns 1 with it in dir, which needs room for the 512 bytes of
// fdChosenDir. Answering No returns 0 and leaves dir untouched.
int16_t hostAskPrefsDirectory(char *dir) {
    if (MessageBoxA(hostFrameWnd,
                    "Unable to create Preferences file in current directory.\r\n"
                    "Do you want to specify some other directory?",
                    "QOB Error", MB_YESNO) != IDYES)
        return 0;
    fdName[0] = 0;
    FdRequest q = {"Select a Directory for the Preferences file",
                   fdAll,
                   0x64,
                   hostDlgPrefsDirX,
                   hostDlgPrefsDir,
                   hostPrefsDirHook,
                   false,
                   hostFrameWnd,
                   "*"};
    // The result is ignored because choosing a folder ends the dialog as a cancel;
    // hostPrefsDirHook has set fdSelect and fdChosenDir by then. Picking a file and pressing OK
    // leaves fdSelect at 0.
    fdRun(q, nullptr);
    std::strcpy(dir, fdChosenDir);
    return fdSelect;
}
