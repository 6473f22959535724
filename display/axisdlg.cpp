// The axis settings dialog. See axisdlg.h. The fields show the axis in the
// user's units (powers of ten on a log axis, date units for a date
// increment); the commit turns them back into axis units, compares, and
// hands the record to axisApplySettings only when the scale changed.
#include "display/axisdlg.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "display/axisleaf.h"
#include "display/color.h"
#include "foundation/alerts.h"
#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "kit/window.h"
#include "shell/help.h"
#include "shell/layers.h"
#include "shell/menus.h"

// Runs the modal dialog that edits one axis, its tick and grid flags, and its reference lines.
// axisDialog keeps the state in an AxisDlg on its stack; openDialog fills the items from it, and
// userItemDraw gets it back through the dialog's reference value. itemHit answers each item until
// Cancel, or until OK passes commitScale and then commitLeaf. The axis record is written during
// the commit, while the caller's flags are written only at the end and only if something changed.
enum : int16_t {
    kDialog = 21695,
    kHelp = 3,
    kMajorTicks = 5,
    kMinorTicks = 6,
    kMajorGrid = 7,
    kMinorGrid = 8,
    kMin = 9,
    kMax = 10,
    kInc = 11,
    kMinorCount = 12,
    kDecimals = 13,
    kKind = 14,
    kDateFormat = 15,
    kDateUnit = 16,
    kLinear = 17,
    kLog = 18,
    kTitle = 19,
    kHidden = 20,
    kDecimalsLabel = 25,
    kGridLabel = 28,
    kScaleLabel = 30,
    kRefPopup = 31,
    kRefSample = 32,
    kRefNote = 33
};
enum : int16_t {
    kMenuKind = 24073,
    kMenuDate = 24074,
    kMenuUnit = 24075,
    kMenuRef = 143,
    kMenuPen = 52,
    kMenuColours = 49
};
// These are the item numbers of the format combo box. kindShown is 0 while no kind has been set up
// yet.
enum : int16_t { kKindFixed = 1, kKindBest = 2, kKindDate = 3 };
// Reference lines follow the fixed commands in their menu: slot 0 is item 5 and slot 15 is item
// 20.
enum : int32_t { kRefSlots = 16, kRefFirstItem = 5 };
enum : int16_t { kRefColourItem = 2, kRefPenItem = 3 };

// State of one open dialog. It lives in axisDialog's frame, so it outlasts the dialog window, and
// closeDialog can still read it after the window has closed.
struct AxisDlg {
    DialogPtr d;
    DspNode *leaf;
    AxisRecord *axis;
    // Scratch scale for switching between linear and log. commitScale starts it again from the
    // axis, so trial scales do not leak into the record.
    AxisRecord work;
    double minV, maxV, incV;  // as the fields show them
    // kindShown is the label format now set up in the dialog; kindOpen is the one it opened with,
    // which commitScale compares against.
    int16_t kindShown, kindOpen;
    int16_t dateEntry, unitEntry;
    // Set once the user touches the minimum, maximum or increment. It tells scaleTypeChanged to
    // work out a new scale rather than keep the numbers.
    bool edited;
    int16_t focus;
    Str255 shown[3];  // what the dialog last wrote into items 9 to 11
    uint32_t flags;
    bool hasFrame;
    double refValues[kRefSlots];
    // Unchecking a line only clears its mark. The slot keeps its place until OK passes both arrays
    // to the leaf.
    uint8_t refKeep[kRefSlots];
    // Slots below refAtOpen were on the leaf when the dialog opened; later ones were added in this
    // session.
    int32_t refCount, refAtOpen;
    int16_t refColour, refPen;
    MenuHandle kindMenu, dateMenu, unitMenu, refMenu, penMenu;
    PaletteHandle palette;
};

static AxisDlg *stateOf(DialogPtr d) { return reinterpret_cast<AxisDlg *>(GetWRefCon(d)); }
static bool isOn(DialogPtr d, int16_t item) { return dlgGetValue(d, item) != 0; }
static void setOn(DialogPtr d, int16_t item, bool on) { dlgSetValue(d, item, on ? 1 : 0); }
static bool logOn(const AxisDlg *s) { return isOn(s->d, kLog); }

// Date format entries are the menu's item numbers: 100 + entry is the code.
static bool isDateEntry(int32_t e) { return e >= 1 && e <= 9 && e != 4 && e != 7; }
// The reverse of the stored form, which is the code plus one: format 3 means two decimals, and 0
// means automatic, given as 99.
static int32_t labelCode(const AxisRecord *a) { return a->format == 0 || a->format == 99 ? 99 : a->format - 1; }

static void remember(AxisDlg *s, int16_t item) {
    // Reads the text back from the item instead of keeping the number, so that untouched compares
    // what was really shown.
    if (item >= kMin && item <= kInc) dlgGetText(s->d, item, s->shown[item - kMin]);
}

static void setNumber(AxisDlg *s, int16_t item, double v) {
    // A missing value leaves both the field and its remembered text as they were.
    if (numIsMissing(v)) return;
    dlgSetNumber(s->d, item, v, numWidthForValue(v), 99);
    remember(s, item);
}

static void setDate(AxisDlg *s, int16_t item, double v) {
    if (numIsMissing(v)) return;
    if (s->dateEntry <= 3) dlgSetDate(s->d, item, v);
    else dlgSetDateFormat(s->d, item, v, 100 + s->dateEntry);
    remember(s, item);
}

// A field still showing what the dialog wrote: its value is the axis's own,
// not the rounded text.
static bool untouched(AxisDlg *s, int16_t item) {
    // Only for the minimum, maximum and increment, since the item number indexes shown.
    Str255 t;
    dlgGetText(s->d, item, t);
    return pstrEqual(t, s->shown[item - kMin]);
}

// A field as a number; a date field also reads dates.
static double readValue(AxisDlg *s, int16_t item) {
    Str255 t;
    dlgGetText(s->d, item, t);
    pstrTrim(t);
    if (!t[0]) return numMissingValue();
    // A number is tried first, so a plain number in a date field is taken as the value itself and
    // only other text is parsed as a date.
    double v = numFromText(t + 1, t[0]);
    if (numIsMissing(v) && s->kindShown == kKindDate) v = dateParseText(t + 1, t[0]);
    return v;
}

// A whole number field: -1 when the text is not a count from 0 to max; an
// empty field counts as 0.
static int32_t readCount(DialogPtr d, int16_t item, int32_t max) {
    Str255 t;
    dlgGetText(d, item, t);
    pstrTrim(t);
    if (!t[0]) return 0;
    double v = numFromText(t + 1, t[0]);
    // The comparison with trunc turns down fractions such as 2.5.
    if (numIsMissing(v) || v < 0 || v > max || v != std::trunc(v)) return -1;
    return int32_t(v);
}

static void setCount(DialogPtr d, int16_t item, int32_t n) {
    // A count of zero shows as an empty field, which readCount reads back as 0.
    if (n >= 1) dlgSetLong(d, item, n);
    else dlgSetText(d, item, PSTR(""));
}

static void showIf(DialogPtr d, int16_t item, bool on) { dlgShowItemIf(d, item, on ? 1 : 0); }

// The dialog must not put the cursor in a field that the axis holds fixed. With both ends fixed,
// the increment is left.
static int16_t firstEditable(AxisDlg *s) {
    if (!(s->axis->dlgFlags & 0x04)) return kMin;
    if (!(s->axis->dlgFlags & 0x08)) return kMax;
    return kInc;
}

static void showRange(AxisDlg *s) {
    // Writes both ends in the form that suits the current format kind, so kindShown must be set
    // before the call.
    if (s->kindShown == kKindDate) {
        setDate(s, kMin, s->minV);
        setDate(s, kMax, s->maxV);
    } else {
        setNumber(s, kMin, s->minV);
        setNumber(s, kMax, s->maxV);
    }
    s->focus = firstEditable(s);
}

static void setFormatKind(AxisDlg *s, int16_t kind) {
    // Nothing happens if the kind is already shown. openDialog therefore resets kindShown to 0 to
    // force the first set-up.
    if (kind == s->kindShown) return;
    DialogPtr d = s->d;
    s->kindShown = kind;
    HideDialogItem(d, kDateFormat);
    showIf(d, kDecimals, kind == kKindFixed);
    showIf(d, kDecimalsLabel, kind == kKindFixed);
    if (kind == kKindDate) {
        ShowDialogItem(d, kDateFormat);
        ShowDialogItem(d, kDateUnit);
        // Dates need a linear scale, so log is switched off and disabled for as long as the date
        // kind is shown.
        setOn(d, kLog, false);
        setOn(d, kLinear, true);
        dlgDisableItem(d, kLog);
    } else {
        HideDialogItem(d, kDateUnit);
        // Log comes back with the other kinds, unless the axis fixes its scale type.
        if (!(s->axis->dlgFlags & 0x02)) dlgEnableItem(d, kLog);
    }
    showRange(s);
}

// The fields in axis units: a power of ten on a log axis, date units for a
// date increment.
static void showScale(AxisDlg *s) {
    // On a log axis, origin 0, width 3 and major 1 show as 1, 1000 and 10. On a date axis, a major
    // of 172800 seconds with a unit of 86400 shows as 2.
    const AxisRecord &w = s->work;
    if (w.scaleType == 1) {
        s->minV = std::pow(10.0, w.orig);
        s->maxV = std::pow(10.0, w.orig + w.width);
        s->incV = std::pow(10.0, w.major);
    } else {
        s->minV = w.orig;
        s->maxV = w.orig + w.width;
        s->incV = w.major / dateUnitSeconds(w.dateUnit);
    }
}

static void scaleTypeChanged(AxisDlg *s, int32_t type) {
    DialogPtr d = s->d;
    // The fields are read before anything is rewritten, since the lines below replace their text.
    double lo = readValue(s, kMin), hi = readValue(s, kMax), inc = readValue(s, kInc);
    int32_t minor = readCount(d, kMinorCount, 32767);
    if (minor < 0) minor = 0;
    s->work.scaleType = type;
    if (type == 1 && s->edited) {
        // A log scale cannot start from zero, a negative or a missing value, so these become 1. An
        // end raised this way can cross the other: 5 and -1 become 5 and 1, then swap to 1 and 5.
        if (!(lo > 0)) lo = 1;
        if (!(hi > 0)) hi = 1;
        if (hi < lo) std::swap(lo, hi);
    }
    if (s->edited) {
        axisNiceScale(s->work.nHint, lo, hi, &s->work);
        // The new scale brings its own minor ticks: major 10 with tick 5 gives one between, and
        // equal steps give none.
        minor = std::fabs(s->work.major - s->work.tick) > 1.110223024625157e-16
                    ? int32_t(s->work.major / s->work.tick) - 1
                    : 0;
        s->edited = false;
        showScale(s);
    } else {
        // With nothing typed, the numbers shown are kept as they are, and only the scale type
        // changes.
        s->minV = lo, s->maxV = hi, s->incV = inc;
    }
    setOn(d, kMinorTicks, minor >= 1);
    setCount(d, kMinorCount, minor);
    setNumber(s, kInc, s->incV);
    showRange(s);
}

// ---- reference lines ---------------------------------------------------------------

static void refItemText(AxisDlg *s, double v, unsigned char *t) {
    // Uses the format stored in the axis, not the one being chosen in the dialog.
    numFormatDouble(t, v, 40, labelCode(s->axis));
    pstrTrim(t);
}

static void refSetItem(AxisDlg *s, int32_t slot) {
    Str255 t;
    refItemText(s, s->refValues[slot], t);
    int16_t item = int16_t(kRefFirstItem + slot);
    // Set after appending, so a leading minus never reads as a separator.
    while (CountMItems(s->refMenu) < item) AppendMenu(s->refMenu, PSTR(" "));
    SetMenuItemText(s->refMenu, item, t);
    CheckItem(s->refMenu, item, s->refKeep[slot] != 0);
}

static bool anyKept(const AxisDlg *s) {
    for (int32_t i = 0; i < s->refCount; i++)
        if (s->refKeep[i]) return true;
    return false;
}

static void redrawItem(DialogPtr d, int16_t item) {
    // InvalRect works on the current port, so the dialog is made current for the call and the old
    // port restored after it.
    Rect r;
    dlgGetItemRect(d, item, &r);
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    InvalRect(&r);
    SetPort(old);
}

static void refAddLine(AxisDlg *s) {
    Str255 prompt;
    GetIndString(prompt, 139, 4);
    double v = dlgAskNumber(prompt, PSTR(""));
    // Without a usable number nothing is added.
    if (numIsMissing(v)) return;
    int32_t slot = -1;
    if (s->refCount < kRefSlots) {
        slot = s->refCount++;
    } else {
        // With all 16 slots used, an unchecked line from this session gives up its slot. Lines
        // that were there at opening are not reused, even when unchecked: with refAtOpen 3, the
        // search covers slots 3 to 15.
        for (int32_t i = s->refAtOpen; i < s->refCount && slot < 0; i++)
            if (!s->refKeep[i]) slot = i;
    }
    if (slot < 0) {
        Str255 t;
        GetIndString(t, 139, 5);
        pstrReplaceParamLong(t, PSTR("%"), kRefSlots);
        alertMessage(t);
        return;
    }
    s->refValues[slot] = v;
    s->refKeep[slot] = 1;
    refSetItem(s, slot);
}

// The kit's pop-up menus are flat: releasing on Color or Line Width opens
// that submenu beside its item. The colour menu is the menu bar's when it
// is listed there.
static int32_t refSubmenu(AxisDlg *s, int16_t item, Point at) {
    int16_t id = item == kRefColourItem ? kMenuColours : kMenuPen;
    MenuHandle listed = GetMenuHandle(id), sub = listed ? listed : GetMenu(id);
    if (!sub) return 0;
    // A menu must be in the menu list for PopUpMenuSelect; -1 puts it there without a title in the
    // menu bar.
    if (!listed) InsertMenu(sub, -1);
    int16_t right = s->refMenu && *s->refMenu ? (*s->refMenu)->menuWidth : 0;
    // Counts 16 pixels per item, so Color, item 2, opens 16 below the top, and moves right by the
    // width of the first menu.
    int32_t r = PopUpMenuSelect(sub, int16_t(at.v + (item - 1) * 16), int16_t(at.h + right), 1);
    // Only a menu inserted here is taken out and disposed. One that was already listed belongs to
    // the menu bar and stays.
    if (!listed) {
        DeleteMenu(id);
        DisposeMenu(sub);
    }
    return r;
}

static void refLineMenu(AxisDlg *s) {
    DialogPtr d = s->d;
    Rect r;
    dlgGetItemRect(d, kRefPopup, &r);
    Point p{r.top, r.left};
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    LocalToGlobal(&p);
    SetPort(old);
    int32_t choice = PopUpMenuSelect(s->refMenu, int16_t(p.v + 2), int16_t(p.h + 2), 1);
    int16_t menu = int16_t(choice >> 16), item = int16_t(choice & 0xFFFF);
    if (menu == kMenuRef && (item == kRefColourItem || item == kRefPenItem)) {
        // The submenu's result replaces the first choice, so the branches below handle both cases
        // by menu id. If nothing is picked, the id is 0 and no branch applies.
        choice = refSubmenu(s, item, Point{int16_t(p.v + 2), int16_t(p.h + 2)});
        menu = int16_t(choice >> 16), item = int16_t(choice & 0xFFFF);
    }
    if (menu == kMenuColours && item > 0) {
        // Menu items count from 1, palette entries from 0.
        int16_t c = int16_t(clrPaletteEntry(item - 1));
        if (c != s->refColour) s->refColour = c, redrawItem(d, kRefSample);
    } else if (menu == kMenuPen && item > 0) {
        if (item != s->refPen) {
            CheckItem(s->penMenu, s->refPen, false);
            CheckItem(s->penMenu, item, true);
            s->refPen = item;
            redrawItem(d, kRefSample);
        }
    } else if (menu == kMenuRef && item == 1) {
        refAddLine(s);
    } else if (menu == kMenuRef && item >= kRefFirstItem && item - kRefFirstItem < s->refCount) {
        int32_t slot = item - kRefFirstItem;
        // Picking a line only flips its mark; the leaf is not touched before OK.
        s->refKeep[slot] = !s->refKeep[slot];
        CheckItem(s->refMenu, item, s->refKeep[slot] != 0);
    }
    showIf(d, kRefNote, anyKept(s));
}

static void userItemDraw(DialogPtr d, int16_t item) {
    AxisDlg *s = stateOf(d);
    // Drawing can be asked for without any state attached, and there is nothing to draw then.
    if (!s) return;
    Rect r;
    dlgGetItemRect(d, item, &r);
    if (item == kRefPopup) {
        dlgDrawPopup(&r, s->refMenu, -1);
        return;
    }
    EraseRect(&r);
    FrameRect(&r);
    clrSetFore(s->refColour);
    // The pen menu's item number is also the line width in pixels. Pen and colour are put back at
    // the end, so later items draw normally.
    if (s->refPen > 1) PenSize(s->refPen, s->refPen);
    int16_t v = int16_t((r.top + r.bottom) / 2);
    MoveT(int16_t(r.left + 4), v);
    LineT(int16_t(r.right - 4), v);
    PenNormal();
    clrSetForeDefault();
}

// ---- opening and closing --------------------------------------------------------------

static MenuHandle insertMenu(int16_t id) {
    // A menu that is already listed is used as it is; otherwise it is loaded and inserted. The
    // result is null if it cannot be loaded.
    MenuHandle m = GetMenuHandle(id);
    if (m) return m;
    m = GetMenu(id);
    if (m) InsertMenu(m, -1);
    return m;
}

static void openRefLines(AxisDlg *s) {
    DialogPtr d = s->d;
    s->palette = GetNewPalette(15015);
    if (s->palette) SetPalette(d, s->palette, true);
    palSetEnabled(1, 1);
    s->penMenu = insertMenu(kMenuPen);
    s->refMenu = insertMenu(kMenuRef);
    if (s->refMenu)
        while (CountMItems(s->refMenu) >= kRefFirstItem) DeleteMenuItem(s->refMenu, kRefFirstItem);
    // Defaults for a leaf that supplies no colour or width of its own; they must be set before the
    // call that may overwrite them.
    s->refColour = 13;
    s->refPen = 2;
    s->refCount = dspAxisRefLinesGet(s->leaf, s->refValues, kRefSlots, &s->refColour, &s->refPen);
    // The menu offers widths 1 to 3, and another value would leave no item checked.
    if (s->refPen < 1 || s->refPen > 3) s->refPen = 2;
    s->refAtOpen = s->refCount;
    for (int32_t i = 0; i < s->refCount; i++) {
        s->refKeep[i] = 1;
        if (s->refMenu) refSetItem(s, i);
    }
    showIf(d, kRefNote, s->refCount > 0);
    if (s->penMenu)
        for (int16_t i = 1; i <= 3; i++) CheckItem(s->penMenu, i, i == s->refPen);
    dlgSetItemProc(d, kRefPopup, userItemDraw);
    dlgSetItemProc(d, kRefSample, userItemDraw);
}

static void closeDialog(AxisDlg *s, GrafPtr savedPort) {
    for (int16_t id : {kMenuUnit, kMenuKind, kMenuDate}) DeleteMenu(id);
    // Mirrors openRefLines, which ran only for a leaf with a frame.
    if (s->hasFrame) {
        DeleteMenu(kMenuRef);
        DeleteMenu(kMenuPen);
        palSetEnabled(1, 0);
    }
    dlgClose(s->d, savedPort);
    // The palette goes after the dialog that uses it. It is null when no reference lines were set
    // up.
    if (s->palette) DisposePalette(s->palette);
}

static void openFormat(AxisDlg *s) {
    DialogPtr d = s->d;
    int32_t code = labelCode(s->axis);
    int16_t kind = code >= 100 ? kKindDate : code == 99 ? kKindBest : kKindFixed;
    // A date code that is not one of the entries falls back to the first. Code 105 selects entry
    // 5.
    s->dateEntry = code >= 100 && isDateEntry(code - 100) ? int16_t(code - 100) : 1;
    dlgSetLong(d, kDecimals, kind == kKindFixed ? code : 0);
    s->kindMenu = dlgComboBuild(d, nullptr, kMenuKind, kKind, 0);
    s->dateMenu = dlgComboBuild(d, nullptr, kMenuDate, kDateFormat, 0);
    s->unitMenu = dlgComboBuild(d, nullptr, kMenuUnit, kDateUnit, 0);
    // The unit menu counts from 1 and the record from 0, so entry 1 means no unit. commitScale
    // takes the one off again.
    s->unitEntry = int16_t(s->axis->dateUnit + 1);
    if (s->unitEntry < 1 || s->unitEntry > 8) s->unitEntry = 1;
    ASI_SetComboBoxSelect(d, kKind, kind);
    ASI_SetComboBoxSelect(d, kDateFormat, s->dateEntry);
    ASI_SetComboBoxSelect(d, kDateUnit, s->unitEntry);
    s->kindOpen = kind;
}

static DialogPtr openDialog(AxisDlg *s, GrafPtr *savedPort) {
    // The state goes in with the call, because the dialog's drawing procedure looks it up there.
    DialogPtr d = dlgOpen(kDialog, kHidden, savedPort, intptr_t(s));
    if (!d) return nullptr;
    s->d = d;
    menuEditForText();
    HideDialogItem(d, kHidden);
    if (s->flags & axisLeafVertical) {
        dlgSetText(d, kTitle, PSTR("Vertical Axis"));
        SetWTitle(d, PSTR("Vertical Axis"));
    }
    if (!(s->flags & axisLeafHasGrids))
        for (int16_t i : {kMajorGrid, kMinorGrid, kGridLabel}) HideDialogItem(d, i);
    setOn(d, kMajorGrid, s->flags & axisLeafMajorGrid);
    setOn(d, kMinorGrid, s->flags & axisLeafMinorGrid);
    setOn(d, kMajorTicks, !(s->flags & axisLeafNoMajor));
    openFormat(s);
    HideDialogItem(d, kRefNote);
    s->hasFrame = dspAxisLeafHasFrame(s->leaf);
    if (s->hasFrame) openRefLines(s);
    else HideDialogItem(d, kRefPopup);
    // Minor ticks keep their count whatever their sign (a log axis in whole
    // decades stores it negated).
    int32_t minor = s->work.nMinor < 0 ? -s->work.nMinor : s->work.nMinor;
    setCount(d, kMinorCount, minor);
    setOn(d, kMinorTicks, minor > 0 && !(s->flags & axisLeafNoMinorBefore));
    // Must come before setFormatKind below, which writes minV and maxV into the fields.
    showScale(s);
    setOn(d, s->work.scaleType == 1 ? kLog : kLinear, true);
    setNumber(s, kInc, s->incV);
    int16_t kind = s->kindOpen;
    // The saved kind goes through setFormatKind with kindShown at 0, so that its items are set up
    // even though nothing has changed yet.
    s->kindShown = 0;
    setFormatKind(s, kind);
    uint8_t f = s->axis->dlgFlags;
    if (f & 0x10) DisableItem(s->kindMenu, kKindDate);
    if (f & 0x04) dlgMakeStatic(d, kMin);
    if (f & 0x08) dlgMakeStatic(d, kMax);
    // With a fixed scale type there is nothing to choose. The log item stays visible only on a log
    // axis, to show what it is.
    if (f & 0x02) {
        HideDialogItem(d, kLinear);
        if (s->work.scaleType != 1)
            for (int16_t i : {kLog, kScaleLabel}) HideDialogItem(d, i);
    }
    s->focus = firstEditable(s);
    ShowWindow(d);
    return d;
}

static Boolean axisDlgFilter(DialogPtr d, EventRecord *e, int16_t *itemHit) { return dlgStandardFilter(d, e, itemHit); }

// ---- running -------------------------------------------------------------------------

static bool dateKindRefused(AxisDlg *s) { return logOn(s) || (s->axis->dlgFlags & 0x10); }

static void itemHit(AxisDlg *s, int16_t item) {
    DialogPtr d = s->d;
    switch (item) {
        case kHelp: helpOpenTopic(6010); break;
        case kMajorTicks:
        case kMinorTicks:
        case kMajorGrid:
        case kMinorGrid: dlgToggleCheck(d, item); break;
        case kMin:
        case kMax:
        case kInc:
            // Marks the scale as typed by the user, so the next switch between linear and log
            // computes a new one.
            s->edited = true;
            s->focus = item;
            break;
        case kMinorCount:
            s->focus = item;
            // Count and check boxes are kept in step: an empty or bad count turns off minor ticks
            // and grid, and a count entered with both off turns the ticks on.
            if (readCount(d, kMinorCount, 32767) < 1) {
                setOn(d, kMinorTicks, false);
                setOn(d, kMinorGrid, false);
            } else if (!isOn(d, kMinorTicks) && !isOn(d, kMinorGrid)) {
                setOn(d, kMinorTicks, true);
            }
            break;
        case kKind: {
            int16_t kind = ASI_GetComboBoxSelect(d, kKind);
            // A combo box offers disabled items too: a date kind that the
            // log scale or the axis refuses goes back.
            if (kind == kKindDate && dateKindRefused(s)) {
                SysBeep(10);
                ASI_SetComboBoxSelect(d, kKind, s->kindShown);
                break;
            }
            setFormatKind(s, kind);
            break;
        }
        case kDateFormat: {
            int16_t e = ASI_GetComboBoxSelect(d, kDateFormat);
            // Items that are not date formats, such as 4 and 7, cannot stay selected, so the last
            // valid entry goes back.
            if (isDateEntry(e)) s->dateEntry = e;
            else ASI_SetComboBoxSelect(d, kDateFormat, s->dateEntry);
            break;
        }
        case kDateUnit: {
            int16_t e = ASI_GetComboBoxSelect(d, kDateUnit);
            if (e == s->unitEntry || e < 1) break;
            // An increment entered without a unit makes no sense in the new one, so it starts
            // again at 1. Between two real units the number stays as typed.
            if (s->unitEntry == 1) dlgSetText(d, kInc, PSTR("1"));
            s->unitEntry = e;
            break;
        }
        case kLinear:
        case kLog:
            // Clicking the button that is already on must not rescale the axis.
            if (isOn(d, item)) break;
            setOn(d, kLinear, item == kLinear);
            setOn(d, kLog, item == kLog);
            scaleTypeChanged(s, item == kLog ? 1 : 0);
            break;
        case kRefPopup:
            if (s->hasFrame && s->refMenu) refLineMenu(s);
            break;
        default: break;
    }
}

// ---- committing ------------------------------------------------------------------------

static bool refuse(AxisDlg *s, int16_t item) {
    SysBeep(10);
    s->focus = item;
    return false;
}

static bool differs(double a, double b, double tol) { return std::fabs(a - b) > tol; }

// The scale part of OK: false keeps the dialog open.
static bool commitScale(AxisDlg *s, int32_t *changes) {
    DialogPtr d = s->d;
    int32_t k = 0;
    if (isOn(d, kMinorTicks) || isOn(d, kMinorGrid)) {
        k = readCount(d, kMinorCount, 32767);
        if (k < 0) return refuse(s, kMinorCount);
    }
    int32_t code = 99;
    if (s->kindShown == kKindFixed) {
        code = readCount(d, kDecimals, 30);
        if (code < 0) return refuse(s, kDecimals);
    } else if (s->kindShown == kKindDate) {
        code = 100 + s->dateEntry;
    }
    // Two decimals are stored as 3, date entry 5 as 106, and automatic, code 99, as 0.
    int8_t byte = int8_t(code == 99 ? 0 : code + 1);
    AxisRecord &w = s->work;
    w = *s->axis;
    if (byte != s->axis->format) *changes |= 0x81;
    w.format = byte;
    // Only date formats come out above 100, so the other formats drop the unit.
    w.dateUnit = byte > 100 ? s->unitEntry - 1 : 0;
    if (s->kindShown != s->kindOpen) *changes |= 0x04;
    double lo = readValue(s, kMin), hi = readValue(s, kMax), inc = readValue(s, kInc);
    if (numIsMissing(lo)) return refuse(s, kMin);
    if (numIsMissing(hi)) return refuse(s, kMax);
    // Written as a negated comparison, so that a value that compares as neither larger nor smaller
    // is refused too.
    if (numIsMissing(inc) || !(inc > 0)) return refuse(s, kInc);
    if (!(hi > lo)) return refuse(s, kMin);
    int32_t type = logOn(s) ? 1 : 0;
    if (type == 1 && (!(lo > 0) || !(hi > 0))) {
        alertIndString(139, 2);
        s->focus = lo > 0 ? kMax : kMin;
        return false;
    }
    const AxisRecord *a = s->axis;
    if (type == a->scaleType) {
        // So small that it hardly forgives anything; the untouched checks below are what keep
        // rounding from counting as a change.
        double tol = std::fabs(a->dataMax) * 1e-50;
        double ulo = type == 1 ? std::log10(lo) : lo, uhi = type == 1 ? std::log10(hi) : hi;
        double uinc = type == 1 ? std::log10(inc) : inc * dateUnitSeconds(w.dateUnit);
        // A minimum of 0.123456789 may show fewer digits. While the field is untouched, the axis's
        // own value is used, so pressing OK does not shift the scale. The increment also needs the
        // same date unit, since the same text means another length in a different one.
        if (untouched(s, kMin)) ulo = a->orig, lo = s->minV;
        if (untouched(s, kMax)) uhi = a->orig + a->width, hi = s->maxV;
        if (untouched(s, kInc) && w.dateUnit == a->dateUnit) uinc = a->major, inc = s->incV;
        if (differs(ulo, a->orig, tol)) *changes |= 0x0C, w.nBefore = 0;
        if (differs(uhi, a->orig + a->width, tol)) *changes |= 0x14;
        if (differs(uinc, a->major, tol)) *changes |= 0x24, w.nBefore = 0;
        // The stored count can be negative on a log axis, so the sizes are compared.
        if (k != (a->nMinor < 0 ? -a->nMinor : a->nMinor)) *changes |= 0x44, w.nBefore = 0;
    } else {
        *changes |= 0x04;
    }
    // Nothing differs, so the record is left alone and no dependant is told.
    if (!*changes) return true;
    // The fields below are written into the live record before the range is accepted, so a copy is
    // needed to undo them.
    AxisRecord keep = *s->axis;
    AxisRecord *axis = s->axis;
    if (*changes & 0x04) {
        // The record takes what the user typed; axisScaleFromRange makes the
        // scale from it.
        axis->scaleType = type;
        axis->major = inc;
        axis->nMinor = k;
        axis->nBefore = w.nBefore;
        axis->dateUnit = w.dateUnit;
    } else {
        axis->dateUnit = w.dateUnit;
    }
    // Stored here directly, because axisApplySettings copies settings back only when the scale
    // changed.
    axis->format = w.format;
    // On refusal the user has already seen the alert; the record is restored and the dialog stays
    // open. On success the dependants have been told the details, so the caller gets only the
    // display flag.
    if (!axisApplySettings(axis, lo, hi, *changes, 1)) {
        *axis = keep;
        s->focus = kMin;
        *changes = 0;
        return false;
    }
    *changes = 0x01;
    return true;
}

static void setBit(uint32_t *flags, uint32_t bit, bool on, int32_t *changes) {
    uint32_t f = on ? (*flags | bit) : (*flags & ~bit);
    // Reports a change only if the bit really flips, so pressing OK on unchanged boxes returns 0.
    if (f != *flags) *flags = f, *changes |= 0x01;
}

static void commitLeaf(AxisDlg *s, int32_t *changes) {
    DialogPtr d = s->d;
    // commitScale has already refused a bad count, so k is 0 or more here.
    int32_t k = (isOn(d, kMinorTicks) || isOn(d, kMinorGrid)) ? readCount(d, kMinorCount, 32767) : 0;
    setBit(&s->flags, axisLeafMajorGrid, isOn(d, kMajorGrid), changes);
    setBit(&s->flags, axisLeafNoMajor, !isOn(d, kMajorTicks), changes);
    if (k > 0) {
        setBit(&s->flags, axisLeafMinorGrid, isOn(d, kMinorGrid), changes);
        if (!(s->flags & axisLeafMinorGrid)) setBit(&s->flags, axisLeafNoMinorBefore, false, changes);
    } else {
        // Without minor ticks neither their grid nor the ticks themselves may be drawn, whatever
        // the flags said before.
        setBit(&s->flags, axisLeafMinorGrid, false, changes);
        setBit(&s->flags, axisLeafNoMinorBefore, true, changes);
    }
    if (s->hasFrame && dspAxisRefLinesSet(s->leaf, s->refValues, s->refKeep, s->refCount, s->refColour, s->refPen))
        *changes |= 0x01;
}

// Returns 0 if the dialog could not open, was cancelled or changed nothing, and *flags is then
// left as it was.
int32_t axisDialog(DspNode *leaf, AxisRecord *axis, uint32_t *flags) {
    if (!leaf || !axis || !flags) return 0;
    // The zeroed state matters: closeDialog relies on a null palette and a false hasFrame when no
    // reference lines were set up.
    AxisDlg s{};
    s.leaf = leaf;
    s.axis = axis;
    s.work = *axis;
    s.flags = *flags;
    GrafPtr savedPort = nullptr;
    if (!openDialog(&s, &savedPort)) return 0;
    int32_t changes = 0;
    for (;;) {
        // Runs on every turn, so a field set as focus by itemHit or refuse is selected before the
        // next event.
        dlgSelectText(s.d, s.focus, nullptr);
        int16_t item = 0;
        ModalDialog(axisDlgFilter, &item);
        if (item == kCancel) {
            changes = 0;
            break;
        }
        if (item != kOK) {
            itemHit(&s, item);
            continue;
        }
        changes = 0;
        if (!commitScale(&s, &changes)) continue;
        commitLeaf(&s, &changes);
        break;
    }
    closeDialog(&s, savedPort);
    if (changes) *flags = s.flags;
    return changes;
}
