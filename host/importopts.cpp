// The Text Import Options dialog of the Import Text File dialog: its
// controls show the option word and change it by the rules of
// host/logic/importword.h.
#include <windows.h>

#include "host/hostglobals.h"
#include "host/logic/importword.h"

namespace {

// The dialog works directly on one TextImportOptions record, whose address arrives with
// WM_INITDIALOG and is kept in DWLP_USER. Opening it sets the radio buttons and check boxes from
// the option word; after that each click goes to tiClick, and text typed in an Other edit is
// copied to the record at once. Cancel puts back the word saved at opening.
const int32_t kChecks[] = {1000, 1004, 1005, 1006, 1007, 1009, 1010, 1011, 1012, 1014, 1026};

TextImportOptions *optionsOf(HWND d) { return reinterpret_cast<TextImportOptions *>(GetWindowLongPtrA(d, DWLP_USER)); }

// The Other box's edit follows its box: enabled with the stored text when
// ticked, disabled and empty when not (the stored text stays).
void followOther(HWND d, int32_t box, int32_t edit, const char *text) {
    bool on = IsDlgButtonChecked(d, box) == BST_CHECKED;
    EnableWindow(GetDlgItem(d, edit), on);
    SetDlgItemTextA(d, edit, on ? text : "");
}

void initDialog(HWND d, TextImportOptions *o) {
    hostCenterWindow(d, hostFrameWnd);
    ShowWindow(d, SW_SHOW);
    // Exactly one radio is chosen: tiDataOnly wins over tiLabels, and 1003 stands for neither.
    int32_t radio = (o->word & tiDataOnly) ? 1001 : (o->word & tiLabels) ? 1002 : 1003;
    CheckRadioButton(d, 1001, 1003, radio);
    SendDlgItemMessageA(d, 1008, EM_LIMITTEXT, tiOtherMax, 0);
    SendDlgItemMessageA(d, 1013, EM_LIMITTEXT, tiOtherMax, 0);
    // The boxes must be ticked before followOther runs, since it reads their state from the
    // dialog.
    for (int32_t id : kChecks) CheckDlgButton(d, id, (o->word & tiBitOfControl(id)) ? BST_CHECKED : BST_UNCHECKED);
    followOther(d, 1007, 1008, o->fieldOther);
    followOther(d, 1012, 1013, o->lineOther);
    o->saved = o->word;
}

// OK and Cancel end the dialog only when each ticked Other box has a text.
void tryEnd(HWND d, TextImportOptions *o) {
    int32_t missing = tiCheckOther(o);
    if (missing == 1)
        MessageBoxA(d, "Please supply a value for End Of Field: Other!", "QOB ERROR", MB_ICONSTOP | MB_OK);
    else if (missing == 2)
        MessageBoxA(d, "Please supply a value for End Of Line: Other!", "QOB ERROR", MB_ICONSTOP | MB_OK);
    else EndDialog(d, 1);
}

}  // namespace

INT_PTR CALLBACK hostTextImportOptionsProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // Stored before initDialog, because setting the edits' texts there sends notifications
        // back to this procedure.
        SetWindowLongPtrA(d, DWLP_USER, lp);
        initDialog(d, reinterpret_cast<TextImportOptions *>(lp));
        return TRUE;
    }
    TextImportOptions *o = optionsOf(d);
    // Windows sends some messages before WM_INITDIALOG, when there is no record yet.
    if (!o) return FALSE;
    if (msg == WM_CTLCOLORBTN || msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSTATIC) {
        if (hostIsWin32s()) return FALSE;
        // Made at first use and then shared. Windows does not take over the returned brush, so it
        // must stay valid while the dialog paints.
        if (!hostFaceBrush) hostFaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(hostFaceBrush);
    }
    if (msg != WM_COMMAND) return FALSE;
    int32_t id = LOWORD(wp);
    if (HIWORD(wp) == EN_UPDATE) {
        char text[tiOtherMax + 2] = "";
        // Unticking the box makes followOther empty the edit, which raises EN_UPDATE too. Without
        // the test for a ticked box, that empty text would overwrite the stored one.
        if (id == 1008 && IsDlgButtonChecked(d, 1007) == BST_CHECKED) {
            GetDlgItemTextA(d, 1008, text, sizeof text);
            tiCopyOther(o->fieldOther, text);
        } else if (id == 1013 && IsDlgButtonChecked(d, 1012) == BST_CHECKED) {
            GetDlgItemTextA(d, 1013, text, sizeof text);
            tiCopyOther(o->lineOther, text);
        }
        return TRUE;
    }
    switch (id) {
        case IDOK: tryEnd(d, o); return TRUE;
        case IDCANCEL:
            // Restored before tryEnd, so the check for a missing text sees the old word and not
            // the boxes ticked since.
            o->word = o->saved;
            tryEnd(d, o);
            return TRUE;
        case 1048: if (!hostWinHelp(d, HELP_CONTEXT, 576)) MessageBeep(0xFFFFFFFF); return TRUE;
        default: break;
    }
    // A control with no option bit is not ours to handle.
    if (!tiBitOfControl(id)) return FALSE;
    tiClick(o, id, IsDlgButtonChecked(d, id) == BST_CHECKED);
    if (id == 1007) followOther(d, 1007, 1008, o->fieldOther);
    if (id == 1012) followOther(d, 1012, 1013, o->lineOther);
    return TRUE;
}
