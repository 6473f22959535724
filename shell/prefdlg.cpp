// The Preferences dialog. The working copy of the three text styles drives
// the samples and, on OK, becomes the styles; the host's font dialog (the
// Fonts button) changes them too. On OK the bits, the bar and clock switches and
// the spinning-plot switch go to the settings file, and the style listeners
// learn what changed.
#include "shell/prefdlg.h"

#include <cstdio>
#include <cstring>

#include "analyses/bivariate/services.h"
#include "analyses/univariate/services.h"
#include "fit/core/services.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "shell/help.h"
#include "shell/prefs.h"
#include "shell/services.h"
#include "shell/winobj.h"

// Runs a modal settings dialog from start to finish. prefDialog loads three menus, takes a
// snapshot of the current settings, fills the file-level working state and loops on ModalDialog
// until OK, Cancel or Fonts. The filter handles presses on the pop-ups and the two framed choices
// before the loop sees an item number; prefDialogItem then applies the check boxes, the choice bit
// and the Options command. Edits to styles and bits stay in the working state, which only the save
// step writes out, so Cancel and Fonts drop them. That state is static, so one dialog can be open
// at a time, and the menus must outlive the window because its draw procedures read them.
enum : int16_t {
    itemOK = 1,
    itemCancel = 2,
    itemFontPop = 3,
    itemSizePop = 4,
    itemWhite = 6,
    itemBlack = 7,
    itemHidden = 9,
    itemStyleText = 10,
    itemChoiceFrame = 16,
    itemFirstBit = 17,
    itemLastBit = 28,
    itemOptions = 29,
    itemFonts = 32,
    itemClock = 35,
    itemSeconds = 36,
    itemTwelve = 37,
    itemHelp = 38,
    menuFont = 131,
    menuSizeFace = 132,
    menuOptions = 211,
    optionSpinGdi = 9,
    helpTopic = 625,
    otherSizeDialog = 161,
};

// Everything the draw procedures and the filter share, as neither can be passed extra arguments.
// prefDialogSetUp clears it on each opening.
struct PrefDlgState {
    PrefTextStyle styles[3];
    // Index 0 to 2 of the style that the font and size pop-ups act on.
    int16_t edited;
    // Checked item of the font menu, or 0 when the style's font is not in the menu.
    int16_t fontItem;
    int16_t sizeItem;
    // The framed item, itemWhite or itemBlack; 0 means no frame has been placed, and nothing is
    // drawn or erased.
    int16_t choiceItem;
    int16_t modifiers;
    // Set by the filter when an Options command is picked and read by prefDialogItem right after,
    // since ModalDialog can only hand back the item number.
    int16_t optionChoice;
    // Bit 0 is the black choice; bits 1 to 12 belong to check boxes 17 to 28, bit number being
    // item minus 16.
    uint16_t bits;
};

static PrefDlgState gState;
static MenuHandle gFontMenu, gSizeMenu, gOptionsMenu;
static PrefFontDialogProc gFontDialog;

void prefSetFontDialogProc(PrefFontDialogProc proc) { gFontDialog = proc; }

// Settings as the rest of the program sees them, taken before and after a save so that the two can
// be compared.
struct PrefSnapshot {
    PrefTextStyle styles[3];
    uint16_t bits;
};

static void prefSnapshot(PrefSnapshot *s) {
    for (int16_t i = 0; i < 3; i++) prefGetTextStyle(i, &s->styles[i]);
    prefBits(&s->bits);
}

// ---- drawing --------------------------------------------------------------------

static void itemRect(DialogPtr d, int16_t item, Rect *r) { dlgGetItemRect(d, item, r); }

static void frameChoice(DialogPtr d, int16_t item, int16_t pattern) {
    Rect r;
    itemRect(d, item, &r);
    // The frame lies outside the item: 6 pixels out with a pen 4 wide leaves a gap of 2, so
    // erasing it never touches the item itself.
    InsetRect(&r, -6, -6);
    PenState ps;
    GetPenState(&ps);
    PenSize(4, 4);
    Pattern p;
    GetIndPattern(&p, 0, pattern);
    PenPat(&p);
    FrameRect(&r);
    SetPenState(&ps);
}

// The old frame erased with pattern 20, the new one drawn in black.
static void prefMoveChoiceFrame(DialogPtr d, int16_t item) {
    // The old frame goes first, while choiceItem still names it; after the assignment its place
    // would be lost.
    if (gState.choiceItem) frameChoice(d, gState.choiceItem, 20);
    gState.choiceItem = item;
    frameChoice(d, item, 1);
}

static void drawChoiceFrame(DialogPtr d, int16_t) {
    if (gState.choiceItem) frameChoice(d, gState.choiceItem, 1);
}

static void drawSample(DialogPtr d, int16_t item) {
    // Sample items are 11, 13 and 15, giving styles 0, 1 and 2.
    int16_t k = (int16_t)((item - 11) / 2);
    if (k < 0 || k > 2) return;
    Rect r;
    itemRect(d, item, &r);
    Str255 text;
    GetIndString(text, 18284, (int16_t)(k + 1));
    // A large size can overflow the box, so drawing is clipped to it and the former clip is put
    // back afterwards.
    RgnHandle clip = NewRgn();
    GetClip(clip);
    ClipRect(&r);
    EraseRect(&r);
    TextFont(gState.styles[k].font);
    TextSize(gState.styles[k].size);
    TextFace(gState.styles[k].face);
    FontInfo fi;
    GetFontInfo(&fi);
    // Centres the line by its ascent and descent: a box from 10 to 30 with ascent 12 and descent 3
    // gives (40 + 9) / 2 = 24 as the baseline.
    int16_t base = (int16_t)((r.top + r.bottom + fi.ascent - fi.descent) / 2);
    MoveT((int16_t)(r.left + 5), base);
    DrawString(text);
    // Back to the system font, default size and plain face, so that the sample's style does not
    // leak into the dialog's other text.
    TextFont(0);
    TextSize(0);
    TextFace(0);
    SetClip(clip);
    DisposeRgn(clip);
}

static void drawPopup(DialogPtr d, int16_t item) {
    Rect r;
    itemRect(d, item, &r);
    MenuHandle m = item == itemFontPop ? gFontMenu : item == itemSizePop ? gSizeMenu : gOptionsMenu;
    int16_t chosen = item == itemFontPop ? gState.fontItem : item == itemSizePop ? gState.sizeItem : 0;
    if (item == itemOptions) {
        // A box titled by the menu, not showing a choice.
        EraseRect(&r);
        FrameRect(&r);
        MoveT((int16_t)(r.left + 5), (int16_t)(r.bottom - 5));
        DrawString((*m)->menuData);
        return;
    }
    dlgDrawPopup(&r, m, chosen);
}

static void redrawSamples(DialogPtr d) {
    for (int16_t k = 0; k < 3; k++) drawSample(d, (int16_t)(2 * k + 11));
}

// ---- style editing ------------------------------------------------------------------

// A size item's text up to its first blank, as a number.
static int32_t sizeOfItem(int16_t item) {
    Str255 t;
    GetItem(gSizeMenu, item, t);
    int n = 0;
    while (n < t[0] && t[n + 1] != ' ') n++;
    // Cutting the Pascal string is just a matter of its length byte: "12 point" gets length 2 and
    // reads as 12.
    t[0] = (unsigned char)n;
    return pstrToInt(t);
}

// Items 10 to 16 hold the listed sizes; a size that matches none of them is shown as item 18, the
// one that asks for a number.
static int16_t sizeItemFor(int16_t size) {
    for (int16_t i = 10; i <= 16; i++)
        if (sizeOfItem(i) == size) return i;
    return 18;
}

// Item 1 stands for plain and items 2 to 8 for face bits 0 to 6, so a face of 3 checks items 2 and
// 3.
static void checkFaceItems(uint8_t face) {
    CheckItem(gSizeMenu, 1, face == 0);
    for (int16_t i = 2; i <= 8; i++) CheckItem(gSizeMenu, i, (face & (1 << (i - 2))) != 0);
}

// Menu positions are not font numbers, so each name is turned back into a number until one
// matches; 0 means not listed.
static int16_t fontItemFor(int16_t font) {
    int16_t n = CountMItems(gFontMenu);
    for (int16_t i = 1; i <= n; i++) {
        Str255 t;
        GetItem(gFontMenu, i, t);
        int16_t f = 0;
        GetFNum(t, &f);
        if (f == font) return i;
    }
    return 0;
}

// Moves the check mark, marks the available sizes and stores the font in the edited style, or in
// all three. A null dialog means the samples need no redraw, as when prefSelectStyle only brings
// the menus in line.
static void prefFontChoice(DialogPtr d, int16_t item, Boolean allStyles) {
    if (gState.fontItem) CheckItem(gFontMenu, gState.fontItem, 0);
    gState.fontItem = item;
    // With no menu item there is no name to look up, so the style keeps the font it has.
    if (item <= 0) return;
    CheckItem(gFontMenu, item, 1);
    Str255 name;
    GetItem(gFontMenu, item, name);
    int16_t font = 0;
    GetFNum(name, &font);
    for (int16_t i = 10; i <= 16; i++) {
        // Sizes the font really has are shown in outline, the usual Font menu convention; the rest
        // would be scaled.
        SetItemStyle(gSizeMenu, i, RealFont(font, (int16_t)sizeOfItem(i)) ? outline : normal);
    }
    for (int16_t k = 0; k < 3; k++)
        if (allStyles || k == gState.edited) gState.styles[k].font = font;
    if (d) {
        if (allStyles) redrawSamples(d);
        else drawSample(d, (int16_t)(2 * gState.edited + 11));
    }
}

// Switches the pop-ups to style k. The edited index must change before prefFontChoice is called,
// because that stores the font in whichever style is being edited.
static void prefSelectStyle(DialogPtr d, int16_t k) {
    dlgSetValue(d, (int16_t)(2 * gState.edited + itemStyleText), 0);
    gState.edited = k;
    dlgSetValue(d, (int16_t)(2 * k + itemStyleText), 1);
    prefFontChoice(nullptr, fontItemFor(gState.styles[k].font), 0);
    checkFaceItems(gState.styles[k].face);
    if (gState.sizeItem) CheckItem(gSizeMenu, gState.sizeItem, 0);
    gState.sizeItem = sizeItemFor(gState.styles[k].size);
    CheckItem(gSizeMenu, gState.sizeItem, 1);
}

// Dialog 161: a point size; 0 when cancelled or not a sensible size.
static int16_t askOtherSize(int16_t current) {
    GrafPtr saved;
    DialogPtr d = dlgOpen(otherSizeDialog, 0, &saved, 0);
    if (!d) return 0;
    dlgSetInteger(d, 3, current);
    SelectDialogItemText(d, 3, 0, 32767);
    ShowWindow(d);
    int16_t item = 0;
    do ModalDialog(dlgStandardFilter, &item);
    while (item != 1 && item != 2);
    int32_t size = 0;
    // Empty, non-numeric or out-of-range entries end up like a cancel: the caller gets 0 and
    // leaves the size alone.
    Boolean ok = item == 1 && dlgGetInteger(d, 3, &size) && size >= 1 && size <= 127;
    dlgClose(d, saved);
    return ok ? (int16_t)size : 0;
}

// Applies a pick from the combined face and size menu. Face items toggle, so item 3 flips bit 1
// (value 2) and leaves the other bits; item 1 clears them all. An item outside the handled ranges
// changes nothing but still refreshes the marks.
static void prefSizeStyleChoice(DialogPtr d, int16_t item) {
    PrefTextStyle &st = gState.styles[gState.edited];
    if (item == 1) {
        st.face = 0;
    } else if (item >= 2 && item <= 8) {
        st.face = (uint8_t)(st.face ^ (1 << (item - 2)));
    } else if (item >= 10 && item <= 16) {
        int32_t n = sizeOfItem(item);
        if (n > 0) st.size = (int16_t)n;
    } else if (item == 18) {
        int16_t n = askOtherSize(st.size);
        if (n > 0) st.size = n;
    }
    checkFaceItems(st.face);
    if (gState.sizeItem) CheckItem(gSizeMenu, gState.sizeItem, 0);
    gState.sizeItem = sizeItemFor(st.size);
    CheckItem(gSizeMenu, gState.sizeItem, 1);
    drawSample(d, (int16_t)(2 * gState.edited + 11));
}

// ---- the filter -------------------------------------------------------------------------

static Boolean inItem(DialogPtr d, int16_t item, Point p) {
    Rect r;
    itemRect(d, item, &r);
    return PtInRect(p, &r);
}

// A press on a choice: a grey frame while the mouse is inside; releasing
// inside moves the choice there.
static Boolean trackChoice(DialogPtr d, int16_t item) {
    Rect r;
    itemRect(d, item, &r);
    InsetRect(&r, -6, -6);
    PenState ps;
    GetPenState(&ps);
    PenSize(4, 4);
    // Exclusive-or drawing lets the same FrameRect call both show and remove the grey frame.
    PenMode(patXor);
    Pattern p;
    GetIndPattern(&p, 0, 24);
    PenPat(&p);
    Boolean shown = 0, inside = 0;
    do {
        Point m;
        GetMouse(&m);
        Rect item0;
        itemRect(d, item, &item0);
        inside = PtInRect(m, &item0);
        // Draw only when the mouse crosses the edge; a second call while nothing changed would
        // wipe out the frame.
        if (inside != shown) {
            FrameRect(&r);
            shown = inside;
        }
    } while (StillDown());
    // Takes the grey frame off before the pen is restored and the solid one is drawn in the same
    // place.
    if (shown) FrameRect(&r);
    SetPenState(&ps);
    if (inside && item != gState.choiceItem) prefMoveChoiceFrame(d, item);
    return inside;
}

// Returning 1 ends ModalDialog with the item set here; returning 0 leaves the event to its normal
// handling.
static Boolean prefDialogFilter(DialogPtr d, EventRecord *e, int16_t *item) {
    gState.modifiers = (int16_t)e->modifiers;
    if (e->what == mouseDown) {
        Point p = e->where;
        SetPort(d);
        // Only the copy is made local, for the item tests; the pop-up calls still need the global
        // point in the event.
        GlobalToLocal(&p);
        if (inItem(d, itemFontPop, p)) {
            int16_t sel = gState.fontItem;
            if (!dlgPopupSelect(e->where, gFontMenu, &sel, d, itemFontPop)) return 0;
            // Holding Option while choosing gives the font to all three styles.
            prefFontChoice(d, sel, (e->modifiers & optionKey) != 0);
            *item = itemFontPop;
            return 1;
        }
        if (inItem(d, itemSizePop, p)) {
            int16_t sel = gState.sizeItem;
            if (!dlgPopupSelect(e->where, gSizeMenu, &sel, d, itemSizePop)) return 0;
            prefSizeStyleChoice(d, sel);
            *item = itemSizePop;
            return 1;
        }
        for (int16_t c = itemWhite; c <= itemBlack; c++) {
            if (!inItem(d, c, p)) continue;
            if (!trackChoice(d, c)) {
                *item = 0;
                // Released outside: the press is used up, and item 0 matches nothing in
                // prefDialogItem.
                e->what = nullEvent;
                return 1;
            }
            *item = c;
            return 1;
        }
        if (inItem(d, itemOptions, p)) {
            int32_t r = PopUpMenuSelect(gOptionsMenu, (int16_t)(e->where.v + 2), (int16_t)(e->where.h + 2), 1);
            // The low word is the chosen item and 0 means the menu was left without a choice.
            if ((r & 0xFFFF) == 0) return 0;
            gState.optionChoice = (int16_t)(r & 0xFFFF);
            *item = itemOptions;
            return 1;
        }
        if (inItem(d, itemFonts, p)) {
            *item = itemFonts;
            return 1;
        }
    } else if (e->what == keyDown || e->what == autoKey) {
        char c = (char)(e->message & charCodeMask);
        // Return and Enter both act as OK.
        if (c == 13 || c == 3) {
            *item = itemOK;
            return 1;
        }
    } else if (e->what == updateEvt && (DialogPtr)e->message == d) {
        drawChoiceFrame(d, 0);
    }
    return 0;
}

// ---- opening, saving and closing ----------------------------------------------------------

static void prefDialogSave(DialogPtr d, const PrefSnapshot *before) {
    int16_t ref = prefFileRef();
    // Without a settings file nothing is saved and no listener is called, though the dialog still
    // closes as on OK.
    if (ref == -1) return;
    // The current resource file is global state, so it is put back once the settings file has been
    // updated.
    int16_t cur = CurResFile();
    UseResFile(ref);
    iniWritePref2((int16_t)gState.bits);
    iniWriteShowToolBar((gState.bits & 0x4) != 0);
    iniWriteShowStatusBar((gState.bits & 0x8) != 0);
    // A font, size or face picked here is kept: the samples showed it, and
    // dropping it at OK would leave the user's choice silently undone.
    for (int16_t k = 0; k < 3; k++) {
        const PrefTextStyle &w = gState.styles[k];
        if (w.font != before->styles[k].font || w.size != before->styles[k].size || w.face != before->styles[k].face)
            iniWriteFontPrefs(k, w.font, w.size, w.face);
    }
    prefLoadTextStyles();
    UpdateResFile(ref);
    UseResFile(cur);
    PrefSnapshot after;
    prefSnapshot(&after);
    PrefStyleChange c;
    // Each field of the change record is an exclusive-or of old and new, not a new value: font 3
    // changed to 4 gives 7, and 0 means unchanged.
    std::memset(&c, 0, sizeof c);
    for (int i = 0; i < 3; i++) {
        c.styles[i].font = (int16_t)(before->styles[i].font ^ after.styles[i].font);
        c.styles[i].size = (int16_t)(before->styles[i].size ^ after.styles[i].size);
        c.styles[i].face = (uint8_t)(before->styles[i].face ^ after.styles[i].face);
    }
    c.bits = (uint16_t)(before->bits ^ after.bits);
    int16_t show = dlgGetValue(d, itemClock);
    // The seconds and twelve boxes keep their ticks while the clock is off, so they are forced to
    // 0 here rather than written as they stand.
    iniWriteClockPrefs(show, show ? dlgGetValue(d, itemSeconds) : 0, show ? dlgGetValue(d, itemTwelve) : 0);
    int16_t mark = 0;
    GetItemMark(gOptionsMenu, optionSpinGdi, &mark);
    iniWriteSpinUseGdiOnly(mark != 0);
    prefNotifyStyles(&c);
}

static void enableClockItems(DialogPtr d, Boolean on) {
    for (int16_t i = itemSeconds; i <= itemTwelve; i++) {
        // A control highlight of 255 draws it disabled; 0 makes it active again.
        Handle h = dlgGetItemHandle(d, i);
        if (h) HiliteControl((ControlHandle)h, on ? 0 : 255);
    }
}

// The installed font families by name, each once, in family-number order.
static void prefAppendFontNames(MenuHandle m) {
    for (int16_t f = 0; f < 1024; f++) {
        Str255 name;
        GetFontName(f, name);
        // Unused numbers give an empty name, and family 1 is only an alias for the application
        // font, which appears under its own number.
        if (name[0] == 0 || f == 1) continue;
        int16_t n = CountMItems(m);
        Boolean seen = 0;
        for (int16_t i = 1; i <= n && !seen; i++) {
            Str255 t;
            GetItem(m, i, t);
            seen = pstrEqual(t, name);
        }
        // The item is inserted with a dummy text and then named with SetItem, which takes
        // characters such as a slash or a parenthesis literally; InsertMenuItem would read them as
        // commands.
        if (!seen) InsertMenuItem(m, PSTR("x"), n), SetItem(m, (int16_t)(n + 1), name);
    }
}

// On failure some handles may be set and others null; the caller then runs prefCloseMenus to clear
// up.
static Boolean prefOpenMenus(void) {
    gFontMenu = GetMenu(menuFont);
    gSizeMenu = GetMenu(menuSizeFace);
    gOptionsMenu = GetMenu(menuOptions);
    if (!gFontMenu || !gSizeMenu || !gOptionsMenu) return 0;
    // Position -1 puts a menu in the list for pop-ups and submenus, so it does not appear in the
    // menu bar.
    InsertMenu(gFontMenu, -1);
    while (CountMItems(gFontMenu) > 0) DeleteMenuItem(gFontMenu, 1);
    prefAppendFontNames(gFontMenu);
    InsertMenu(gSizeMenu, -1);
    InsertMenu(gOptionsMenu, -1);
    return 1;
}

static void prefCloseMenus(void) {
    if (gFontMenu)
        while (CountMItems(gFontMenu) > 0) DeleteMenuItem(gFontMenu, 1);
    DeleteMenu(menuFont);
    DeleteMenu(menuSizeFace);
    DeleteMenu(menuOptions);
    gFontMenu = gSizeMenu = gOptionsMenu = nullptr;
}

// Fills the working state and sets the controls to match, before the window is shown. The styles
// must be loaded before prefSelectStyle, which reads the first of them.
static void prefDialogSetUp(DialogPtr d) {
    static const int16_t drawn[] = {itemFontPop, itemSizePop, 11, 13, 15, itemChoiceFrame, itemOptions};
    for (int16_t i : drawn) {
        UserItemProcPtr p = i == itemChoiceFrame              ? drawChoiceFrame
                            : (i == 11 || i == 13 || i == 15) ? drawSample
                                                              : drawPopup;
        dlgSetItemProc(d, i, p);
    }
    std::memset(&gState, 0, sizeof gState);
    for (int16_t i = 0; i < 3; i++) prefGetTextStyle(i, &gState.styles[i]);
    prefBits(&gState.bits);
    prefSelectStyle(d, 0);
    // Set directly instead of through prefMoveChoiceFrame, since the draw procedure will paint the
    // frame when the window appears.
    gState.choiceItem = (gState.bits & 1) ? itemBlack : itemWhite;
    // Bits 2 and 3, boxes 18 and 19, are taken from the tool bar and status bar settings, whatever
    // the stored bits say.
    gState.bits = (uint16_t)(gState.bits & ~0xC);
    if (iniReadShowToolBar()) gState.bits |= 0x4;
    if (iniReadShowStatusBar()) gState.bits |= 0x8;
    for (int16_t i = itemFirstBit; i <= itemLastBit; i++) dlgSetValue(d, i, (gState.bits & (1 << (i - 16))) != 0);
    int16_t show = 0, seconds = 0, twelve = 0;
    iniReadClockPrefs(&show, &seconds, &twelve);
    dlgSetValue(d, itemClock, show != 0);
    dlgSetValue(d, itemSeconds, show && seconds);
    dlgSetValue(d, itemTwelve, show && twelve);
    enableClockItems(d, show != 0);
    // The menu's check mark itself holds this switch while the dialog is open; saving reads it
    // back from there.
    CheckItem(gOptionsMenu, optionSpinGdi, iniReadSpinUseGdiOnly() != 0);
}

static void prefDialogItem(DialogPtr d, int16_t item) {
    if (item == itemWhite || item == itemBlack) {
        // After a mouse press trackChoice has already moved the frame, so usually only the bit
        // remains to be set.
        if (item != gState.choiceItem) prefMoveChoiceFrame(d, item);
        gState.bits = (uint16_t)(item == itemBlack ? gState.bits | 1 : gState.bits & ~1);
    } else if (item == itemStyleText || item == itemStyleText + 2 || item == itemStyleText + 4) {
        // Items 10, 12 and 14 select styles 0, 1 and 2.
        prefSelectStyle(d, (int16_t)((item - itemStyleText) / 2));
    } else if (item >= itemFirstBit && item <= itemLastBit) {
        dlgToggleCheck(d, item);
        // Flipped in step with the check box, which started out equal to its bit: box 20 flips bit
        // 4, value 16.
        gState.bits = (uint16_t)(gState.bits ^ (1 << (item - 16)));
    } else if (item == itemOptions) {
        if (gState.optionChoice == optionSpinGdi) {
            int16_t mark = 0;
            GetItemMark(gOptionsMenu, optionSpinGdi, &mark);
            CheckItem(gOptionsMenu, optionSpinGdi, mark == 0);
        } else {
            prefPlatformDialog(gState.optionChoice);
        }
    } else if (item == itemClock) {
        enableClockItems(d, dlgToggleCheck(d, item) != 0);
    } else if (item == itemSeconds || item == itemTwelve) {
        dlgToggleCheck(d, item);
    } else if (item == itemHelp) {
        helpToolClick(helpTopic);
    }
}

// Returns the item that ended the dialog: OK, Cancel or Fonts. Failing to get the menus or the
// window counts as Cancel, and both exits come before the palettes are hidden, so hiding and
// showing stay paired.
int16_t prefDialog(void) {
    GrafPtr saved;
    GetPort(&saved);
    if (!prefOpenMenus()) {
        prefCloseMenus();
        return itemCancel;
    }
    DialogPtr d = dlgGetNew(prefDialogId, nullptr, itemHidden);
    if (!d) {
        prefCloseMenus();
        return itemCancel;
    }
    palHideAll();
    SetPort(d);
    PrefSnapshot before;
    // Must be taken before any save, as it is the only record of the old values to compare with.
    prefSnapshot(&before);
    prefDialogSetUp(d);
    ShowWindow(d);
    int16_t item = 0;
    for (;;) {
        ModalDialog(prefDialogFilter, &item);
        if (item == itemOK) {
            prefDialogSave(d, &before);
            break;
        }
        if (item == itemCancel || item == itemFonts) break;
        prefDialogItem(d, item);
    }
    DisposeDialog(d);
    // The menus go after the window, whose draw procedures use their handles.
    prefCloseMenus();
    SetPort(saved);
    palShowAll();
    // The host's dialog opens only once this one is gone and the port and palettes are restored.
    // Unsaved edits made here are not carried over to it.
    if (item == itemFonts) {
        winRefreshFront();
        if (gFontDialog) gFontDialog();
        else alertNotImplemented();
    }
    return item;
}

// Platforms other than Distribution bring their dialogs with them.
void prefPlatformDialog(int16_t n) {
    // Commands 1 to 8 of the Options menu each have a dialog; the spin switch, command 9, is
    // handled by prefDialogItem.
    if (n < 1 || n > 8) return;
    GrafPtr saved;
    GetPort(&saved);
    if (n == 1) distPrefsDialog();
    else if (n == 2) onewayPrefsDialog();
    else if (n == 3) continPrefsDialog();
    else if (n == 4) fitStdLsPrefsDialog();
    else if (n == 5) fitScreenPrefsDialog();
    else if (n == 6) nomPrefsDialog();
    else if (n == 7) corrPrefsDialog();
    else if (n == 8) survPrefsDialog();
    else alertNotImplemented();
    // Puts the caller's port back, whichever one the called dialog left current.
    SetPort(saved);
}
