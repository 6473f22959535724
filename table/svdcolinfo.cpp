// Column Info: a column's name, data type and storage, modeling type,
// display format, lock, notes, value source and validity rule, for an
// existing column or for new ones (Next makes another). The choices live
// in the dialog's own record; nothing reaches the table before OK or Next,
// and then every change goes through the table's announced edits.
#include <cstring>
#include <initializer_list>

#include "foundation/alerts.h"
#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/pstring.h"
#include "formula/record.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/sound.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"
#include "table/svdcheck.h"
#include "table/svdview.h"
#include "tables/contents.h"

enum {
    ciOK = 1,
    ciCancel = 2,
    ciNext = 3,
    ciPicture = 4,
    ciLock = 6,
    ciTable = 7,
    ciName = 8,
    ciWidth = 9,
    ciDecimals = 10,
    ciNotes = 11,
    ciType = 12,
    ciSource = 13,
    ciModel = 14,
    ciFormat = 15,
    ciDate = 16,
    ciNone = 17,
    ciList = 18,
    ciRange = 19,
    ciDecimalsLabel = 26,
    ciValidityLabel = 28,
    ciSourceTable = 31
};

enum {
    menuDataType = 129,
    menuDataTypeInt = 126,
    menuSource = 24072,
    menuSourceNoCapture = 24069,
    menuModel = 24071,
    menuFormat = 24073,
    menuDate = 24074
};

// The dialog's record of the choices.
struct ColInfo {
    int16_t type;    // 1 numeric, 2 character, 3 row state, 4/5/6 integers of 1/2/4 bytes
    int16_t model;   // 0 continuous, 1 ordinal, 2 nominal
    int16_t format;  // 1 fixed, 2 best, 3 date
    int16_t date;    // menu item of the date format
    int16_t source;  // 1 data, 2 formula, 3 capture
    int16_t validity;
    int16_t lock;  // 0, 1, 2 fixed, 3 table locked
    Boolean readOnly;
    smdValueCheckRec check;  // from the range-check dialog
    Boolean haveCheck, confirm;
    SvdValueList list;  // from the value-list dialog
    Boolean haveList;
    Boolean showCalc;     // the formula picture was clicked
    MenuHandle menus[5];  // type, source, model, format, date
    Boolean inserted[5];  // the grid keeps the modeling menu for itself
};

static const int16_t kTypeCodes[7] = {0, smdNumeric, smdCharacter, smdRowState, -1, -2, -4};
static const int16_t kIntWidths[7] = {0, 0, 0, 0, 4, 6, 12};

static int16_t choiceOfType(SmdVar *col) {
    switch (smdVarTypeCode(col)) {
        case -1: return 4;
        case -2: return 5;
        case -4: return 6;
        default: return (int16_t)smdVarType(col);
    }
}

// A capture column: one running here, or one whose stored tool record
// came with the file.
static Boolean isCapture(SmdVar *col) {
    if (commColumnCaptures(col)) return 1;
    return col->sourceKind == 1 && !col->src.formula.record && col->src.formula.blob &&
           exprBlobKind(col->src.formula.blob) == exprKindInst;
}

static void setPopupTitle(DialogPtr d, int16_t item, MenuHandle m, int16_t choice) {
    Str255 s = {0};
    if (m && choice >= 1 && choice <= CountMItems(m)) GetMenuItemText(m, choice, s);
    dlgSetControlTitle(d, item, s);
}

static Boolean numericType(int16_t type) { return type == 1 || type >= 4; }

// Shows, hides and enables the items that follow from the choices.
static void arrange(DialogPtr d, ColInfo *ci) {
    if (ci->source == 3) ci->type = 2;  // a capture brings text
    Boolean rowState = ci->type == 3, character = ci->type == 2, numeric = numericType(ci->type);
    if (ci->menus[0]) {
        for (int16_t i = 1; i <= CountMItems(ci->menus[0]); ++i) EnableItem(ci->menus[0], i);
        if (ci->source == 3) {
            DisableItem(ci->menus[0], 1);
            DisableItem(ci->menus[0], 3);
        }
    }
    dlgShowItemIf(d, ciModel, !rowState);
    dlgShowItemIf(d, ciWidth, !rowState);
    if (ci->menus[2]) {
        if (character || rowState) DisableItem(ci->menus[2], 1);
        else EnableItem(ci->menus[2], 1);
    }
    if ((character || rowState) && ci->model == 0) ci->model = 2;
    if (ci->type >= 4 && ci->format == 3) ci->format = 1;
    dlgShowItemIf(d, ciFormat, numeric && ci->type < 4);
    dlgShowItemIf(d, ciDecimals, numeric && ci->format == 1);
    dlgShowItemIf(d, ciDecimalsLabel, numeric && ci->format == 1);
    dlgShowItemIf(d, ciDate, numeric && ci->format == 3);
    setPopupTitle(d, ciType, ci->menus[0], ci->type);
    setPopupTitle(d, ciSource, ci->menus[1], ci->source);
    setPopupTitle(d, ciModel, ci->menus[2], (int16_t)(ci->model + 1));
    setPopupTitle(d, ciFormat, ci->menus[3], ci->format);
    setPopupTitle(d, ciDate, ci->menus[4], ci->date);
    // Validity offered: data source only; numeric list and range; character
    // list; integer storage range; row state none.
    Boolean data = ci->source == 1 && !ci->readOnly;
    dlgEnableItemIf(d, ciList, data && (ci->type == 1 || character));
    dlgEnableItemIf(d, ciRange, data && numeric);
    if (!dlgItemEnabled(d, ciList) && ci->validity == 1) ci->validity = 0;
    if (!dlgItemEnabled(d, ciRange) && ci->validity == 2) ci->validity = 0;
    dlgRadioGroup(d, ciNone, ciNone + 2, (int16_t)(ciNone + ci->validity));
    Boolean fixedLock = ci->source != 1 || ci->lock >= 2 || ci->readOnly;
    dlgSetValue(d, ciLock, ci->source != 1 ? 1 : ci->lock ? 1 : 0);
    dlgEnableItemIf(d, ciLock, !fixedLock);
}

static void raiseWidth(DialogPtr d, int32_t least) {
    int32_t w = 0;
    if (!dlgGetLong(d, ciWidth, &w) || w < least) dlgSetInteger(d, ciWidth, least);
}

static Boolean popUp(DialogPtr d, int16_t item, MenuHandle m, int16_t *choice) {
    if (!m) return 0;
    Point p;
    GetMouse(&p);
    int16_t sel = *choice;
    // The choice is a button's title: a menu opened at the mouse would hide it.
    Rect box;
    dlgGetItemRect(d, item, &box);
    Point tl{box.top, box.left}, br{box.bottom, box.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    box = Rect{tl.v, tl.h, br.v, br.h};
    kitPopUpBelow(&box);
    if (!dlgPopupSelect(p, m, &sel, d, (int16_t)-item)) return 0;
    *choice = sel;
    return 1;
}

// The start values: a new column's defaults, or the column's own.
static void fillStart(DialogPtr d, ColInfo *ci, SmdTable *t, SmdVar *col) {
    Str255 name = {0};
    if (!col) {
        ci->type = 1;
        ci->model = 0;
        ci->format = 2;
        ci->date = 1;
        ci->source = 1;
        ci->validity = 0;
        ci->lock = 0;
        smdVarDefaultName(t, name);
        dlgSetText(d, ciName, name);
        dlgSetInteger(d, ciWidth, 8);
        dlgSetInteger(d, ciDecimals, 0);
        dlgSetText(d, ciNotes, PSTR(""));
        return;
    }
    ci->type = choiceOfType(col);
    ci->model = (int16_t)(smdVarModelType(col) <= 2 ? smdVarModelType(col) : 2);
    int32_t dec = smdVarDecimals(col);
    ci->format = dec == 99 ? 2 : dec >= 100 ? 3 : 1;
    ci->date = (int16_t)(dec >= 101 && dec <= 109 ? dec - 100 : 1);
    ci->source = isCapture(col) ? 3 : smdVarFormula(col) ? 2 : 1;
    ci->validity = smdVarIsCoded(col) ? 1 : smdVarHasValueCheck(col) ? 2 : 0;
    ci->lock = smdIsLocked(t) ? 3 : ci->source != 1 ? 2 : smdVarIsLocked(col) ? 1 : 0;
    dlgSetText(d, ciName, smdVarName(col));
    dlgSetInteger(d, ciWidth, smdVarFieldWidth(col));
    dlgSetInteger(d, ciDecimals, dec < 99 ? dec : 0);
    unsigned char *notes = smdVarGetNotes(col);
    dlgSetText(d, ciNotes, notes ? notes : PSTR(""));
}

// Checks the entries; the new format, or -1 after a beep at a bad item.
static int32_t readFormat(DialogPtr d, ColInfo *ci) {
    if (ci->type == 3) return 8 << 8;
    int32_t w = 0, dec = 0;
    int32_t most = ci->type == 2 ? 255 : 40;
    if (!dlgIsDigitsText(d, ciWidth) || !dlgGetLong(d, ciWidth, &w) || w < 1 || w > most) {
        SysBeep(1);
        dlgSelectText(d, ciWidth, nullptr);
        return -1;
    }
    if (ci->type == 2) return w << 8;
    if (ci->format == 1 && ci->type < 4) {
        if (!dlgIsDigitsText(d, ciDecimals) || !dlgGetLong(d, ciDecimals, &dec) || w < 2 || dec > w - 2) {
            SysBeep(1);
            dlgSelectText(d, ciDecimals, nullptr);
            return -1;
        }
    }
    if (ci->type >= 4) dec = 0;
    else if (ci->format == 2) dec = 99;
    else if (ci->format == 3) dec = 100 + ci->date;
    return (w << 8) | dec;
}

// A new source or validity rule rewrites an existing column's values, so a
// report that uses the column is asked first, as for a new type.
static bool changesValues(const ColInfo *ci, SmdVar *col) {
    int32_t source = isCapture(col) ? 3 : smdVarFormula(col) ? 2 : 1;
    int32_t validity = smdVarIsCoded(col) ? 1 : smdVarHasValueCheck(col) ? 2 : 0;
    return ci->source != source || ci->validity != validity || ci->haveList || ci->haveCheck;
}

// Applies the choices to the column, or makes the new column; the column,
// or none when the table refused.
static SmdVar *applyChoices(DialogPtr d, ColInfo *ci, SmdTable *t, SmdVar *col, int32_t format) {
    Boolean existing = col != nullptr;
    Str255 name, notes;
    dlgGetText(d, ciName, name);
    if (name[0] > 31) name[0] = 31;
    dlgGetText(d, ciNotes, notes);
    if (ci->type == 2 && ci->model == 0) ci->model = 2;
    if (ci->type >= 4 && ci->validity == 1) ci->validity = 0;
    int32_t type = kTypeCodes[ci->type], model = ci->type == 3 ? 3 : ci->model;
    if (col && changesValues(ci, col) && !smdVarMayChange(col)) return nullptr;
    if (col) {
        if (ci->source != 3 && isCapture(col)) {
            commStopColumnCapture(col);
            if (Handle h = smdVarTakeFormulaBlob(col)) DisposeHandle(h);
            smdSetModified(t, 1);
        } else if (ci->source != 2 && smdVarFormula(col)) {
            exprDispose(smdVarFormula(col));
            smdVarSetFormula(t, col, nullptr);
            smdSetModified(t, 1);
        }
        if (smdVarChangeAttributes(t, col, name, type, model, format) == 0) return nullptr;
    } else {
        int32_t cellWidth = type == smdCharacter ? ((format >> 8) & 0xFF) + 1 : 0;
        col = smdVarNew(t, name, cellWidth, type, model, format);
        if (!col) return nullptr;
        if (smdAddVar(t, col, -1) < 0) {
            smdVarDispose(col);
            return nullptr;
        }
        if (type == smdRowState) smdVarSetRole(t, col, smdRoleRowState);
    }
    unsigned char *old = smdVarGetNotes(col);
    if (!pstrEqual(old ? old : PSTR(""), notes)) smdVarSetNotes(t, col, notes);
    if (ci->validity == 1 && ci->haveList && ci->list.dataType == type) svdApplyValueList(t, col, &ci->list);
    else if (ci->validity == 1 && !smdVarIsCoded(col)) smdVarChangeStorage(t, col, 1);
    else if (ci->validity == 2 && ci->haveCheck) svdApplyValueCheck(t, col, &ci->check, ci->confirm);
    else if (ci->validity == 0 && (smdVarIsCoded(col) || smdVarHasValueCheck(col))) smdVarChangeStorage(t, col, 0);
    // An existing column's new formula opens its calculator at once; new
    // columns get theirs when the dialog is done.
    if (ci->source == 2 && !smdVarHasFormula(col)) exprNewEmpty(t, col, existing);
    else if (ci->source == 2 && ci->showCalc) calcShowForColumn(col);
    if (ci->source == 3 && !isCapture(col)) {
        appEventLoopTurn();  // the dialog's window goes before the port dialog
        commConfigureCapture(t, col);
    }
    if (!smdIsLocked(t) && ci->source == 1) {
        int32_t want = dlgGetValue(d, ciLock) ? 1 : 0;
        if (want != (smdVarIsLocked(col) ? 1 : 0)) smdVarSetLocked(t, col, want);
    }
    return col;
}

static void loadMenus(ColInfo *ci, SmdVar *col) {
    Boolean ints = prefFlagBit12() || (col && smdVarTypeCode(col) < 0);
    int16_t source = hostTestSysFlags(hostFlagFullWin32) ? menuSource : menuSourceNoCapture;
    int16_t ids[5] = {(int16_t)(ints ? menuDataTypeInt : menuDataType), source, menuModel, menuFormat, menuDate};
    for (int k = 0; k < 5; ++k) {
        ci->menus[k] = GetMenuHandle(ids[k]);
        if (ci->menus[k]) continue;
        ci->menus[k] = GetMenu(ids[k]);
        if (ci->menus[k]) {
            InsertMenu(ci->menus[k], -1);
            ci->inserted[k] = 1;
        }
    }
    if (ci->menus[1] && CountMItems(ci->menus[1]) >= 3) {
        if (commIsCaptureAllowed()) EnableItem(ci->menus[1], 3);
        else DisableItem(ci->menus[1], 3);
    }
}

static void dropMenus(ColInfo *ci) {
    for (int k = 0; k < 5; ++k)
        if (ci->inserted[k]) DeleteMenu((*ci->menus[k])->menuID);
}

// The picture item: the column's formula in a rounded frame, or the
// capture tool's icon in a plain one, scaled down to fit. One Column Info
// runs at a time, so the picture is the module's.
static PicHandle gInfoPicture;
static Boolean gInfoPictureFormula;

static void drawInfoPicture(DialogPtr d, int16_t item) {
    Rect box;
    dlgGetItemRect(d, item, &box);
    if (gInfoPictureFormula) FrameRoundRect(&box, 15, 15);
    else FrameRect(&box);
    if (!gInfoPicture) return;
    Rect frame = (*gInfoPicture)->picFrame, inner = box;
    InsetRect(&inner, 4, 4);
    int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
    int32_t bw = inner.right - inner.left, bh = inner.bottom - inner.top;
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return;
    if (w > bw || h > bh) {  // keep the shape: the tighter side decides
        if ((int64_t)w * bh > (int64_t)h * bw) {
            h = (int32_t)((int64_t)h * bw / w);
            w = bw;
        } else {
            w = (int32_t)((int64_t)w * bh / h);
            h = bh;
        }
    }
    Rect dst;
    dst.left = (int16_t)(inner.left + (bw - w) / 2);
    dst.top = (int16_t)(inner.top + (bh - h) / 2);
    dst.right = (int16_t)(dst.left + w);
    dst.bottom = (int16_t)(dst.top + h);
    DrawPicture(gInfoPicture, &dst);
}

static void setUpPicture(DialogPtr d, SmdVar *col, const ColInfo *ci) {
    gInfoPicture = nullptr;
    gInfoPictureFormula = 0;
    if (col && ci->source == 2 && smdVarFormula(col)) {
        gInfoPicture = exprPicture(smdVarFormula(col));
        gInfoPictureFormula = 1;
    } else if (col && ci->source == 3) {
        gInfoPicture = commGetToolIcon();
    }
    if (!gInfoPicture) {
        HideDialogItem(d, ciPicture);
        return;
    }
    dlgSetItemProc(d, ciPicture, drawInfoPicture);
    dlgEnableItemIf(d, ciPicture, gInfoPictureFormula);  // the capture icon takes no click
}

static void dropPicture(void) {
    if (gInfoPicture) KillPicture(gInfoPicture);
    gInfoPicture = nullptr;
}

// Whether the last run changed a column or made one.
static Boolean gInfoApplied;

// One run of the dialog; 1 OK, 3 Next, 0 Cancel; *made the new column.
static int16_t runInfo(SvdView *v, SmdVar *col, SmdVar **made) {
    SmdTable *t = v->table;
    DlgState st = {};
    DialogPtr d = dlgOpenModal(2015, 0, &st);
    if (!d) return 0;
    Str255 title;
    pstrGetIndStringMax(title, 256, 141, col ? 9 : 8);
    if (title[0]) SetWTitle(d, title);
    ColInfo ci = {};
    loadMenus(&ci, col);
    dlgSetText(d, ciTable, smdGetNameC(t));
    fillStart(d, &ci, t, col);
    if (col) HideDialogItem(d, ciNext);
    setUpPicture(d, col, &ci);
    ci.readOnly = smdIsView(t) || smdHasLinkFlag(t);
    if (ci.readOnly && smdGetSource(t)) {
        dlgSetText(d, ciSourceTable, smdGetNameC(smdGetSource(t)));
        for (int16_t i : {ciNone, ciList, ciRange, ciValidityLabel}) HideDialogItem(d, i);
        for (int16_t i = 3; i <= 19; ++i) dlgDisableItem(d, i);
    } else {
        HideDialogItem(d, ciSourceTable);
    }
    arrange(d, &ci);
    dlgSelectText(d, ciName, nullptr);
    ShowWindow(d);
    int16_t result = 0;
    for (;;) {
        int16_t item = dlgModalStep(d, &st);
        if (item == ciCancel) break;
        if (item == ciPicture) {
            if (!gInfoPicture || !gInfoPictureFormula) continue;
            ci.showCalc = 1;
            item = ciOK;
        }
        if (ci.readOnly && item == ciOK) break;
        if (ci.readOnly) continue;
        switch (item) {
            case ciType:
                if (popUp(d, item, ci.menus[0], &ci.type) && kIntWidths[ci.type]) raiseWidth(d, kIntWidths[ci.type]);
                break;
            case ciSource:
                if (popUp(d, item, ci.menus[1], &ci.source) && ci.source == 3 && !commIsCaptureAllowed()) {
                    ci.source = 1;
                    SysBeep(1);
                }
                break;
            case ciModel: {
                int16_t m = (int16_t)(ci.model + 1);
                if (popUp(d, item, ci.menus[2], &m)) ci.model = (int16_t)(m - 1);
                break;
            }
            case ciFormat: popUp(d, item, ci.menus[3], &ci.format); break;
            case ciDate:
                if (popUp(d, item, ci.menus[4], &ci.date)) raiseWidth(d, dateWidthForFormat(100 + ci.date));
                break;
            case ciLock:
                if (ci.lock < 2) ci.lock = (int16_t)(dlgToggleCheck(d, ciLock) ? 1 : 0);
                break;
            case ciNone: ci.validity = 0; break;
            case ciList: {
                Str255 name;
                dlgGetText(d, ciName, name);
                if (name[0] > 31) name[0] = 31;
                int32_t format = readFormat(d, &ci);
                if (format < 0) break;
                int16_t before = ci.validity;
                int32_t r = svdValueListDialog(t, col, name, &ci.list, kTypeCodes[ci.type], (format >> 8) & 0xFF,
                                               format & 0xFF);
                if (r < 0) {
                    ci.validity = before;
                    break;
                }
                ci.haveList = 1;
                ci.validity = (int16_t)(ci.list.count > 0 ? 1 : 0);  // an empty list is no check
                break;
            }
            case ciRange: {
                Str255 name;
                dlgGetText(d, ciName, name);
                if (name[0] > 31) name[0] = 31;
                if (readFormat(d, &ci) < 0) break;
                smdValueCheckRec rec = col && smdVarHasValueCheck(col) ? *smdVarValueCheck(col) : smdValueCheckRec{};
                if (ci.haveCheck) rec = ci.check;
                Boolean confirm = 1;
                int32_t r = svdValueCheckDialog(t, col, name, kTypeCodes[ci.type], &rec, &confirm);
                if (r > 0 || (r == 0 && (ci.haveCheck || (col && smdVarHasValueCheck(col))))) {
                    ci.check = rec;
                    ci.haveCheck = r > 0 || ci.haveCheck;
                    ci.confirm = confirm;
                    ci.validity = 2;
                } else {
                    SysBeep(1);
                    ci.validity = 0;
                }
                break;
            }
            default: break;
        }
        if (item == ciFormat && ci.format == 3) raiseWidth(d, dateWidthForFormat(100 + ci.date));
        if (item != ciOK && item != ciNext) {
            arrange(d, &ci);
            continue;
        }
        Str255 name;
        dlgGetText(d, ciName, name);
        if (name[0] == 0) {
            alertIndString(15837, 17);
            dlgSelectText(d, ciName, nullptr);
            continue;
        }
        if (name[0] > 31) name[0] = 31;
        int32_t format = readFormat(d, &ci);
        if (format < 0) continue;
        if (col && !pstrEqual(name, smdVarName(col))) {
            int32_t msg = smdCheckCellText(t, col, -1, name);
            if (msg > 0) {
                alertIndString(4253, (int16_t)msg);
                dlgSelectText(d, ciName, nullptr);
                continue;
            }
        }
        SmdVar *done = applyChoices(d, &ci, t, col, format);
        if (!done) break;
        gInfoApplied = 1;
        if (!col) *made = done;
        result = item;
        break;
    }
    dropMenus(&ci);
    dropPicture();
    svdValueListDispose(&ci.list);
    dlgCloseModal(d, &st);
    return result;
}

int32_t svdColumnInfo(WinObject *o, SvdView *v, int32_t index) {
    if (!o || !v) return 0;
    if (!svdEndEdit(v)) return 0;
    SmdVar *col = nullptr;
    if (index >= 0) {
        SvdVarDesc *d = svdColumnAt(v, index);
        if (!d) return 0;
        col = d->column;
        // The column's own click procedure may keep the dialog closed.
        if (d->click && !d->click(Point{0, 0}, o, v, -1, index, 0)) return 0;
    }
    int32_t added = 0;
    SmdVar *formulas[64];
    int32_t nFormulas = 0;
    for (;;) {
        SmdVar *made = nullptr;
        int16_t r = runInfo(v, col, &made);
        if (made) {
            added = 1;
            if (smdVarFormula(made)) {
                if (nFormulas == 64) calcShowForColumn(made);  // more than kept: shown at once
                else formulas[nFormulas++] = made;
            }
        }
        if (r != ciNext || col) break;
    }
    for (int32_t k = 0; k < nFormulas; ++k)
        if (smdVarIndex(v->table, formulas[k]) >= 0) calcShowForColumn(formulas[k]);
    if (o->window) SetPort(o->window);
    return added;
}

static void editValueList(SmdTable *t, SmdVar *col) {
    SvdValueList list = {};
    int32_t r =
        svdValueListDialog(t, col, smdVarName(col), &list, smdVarType(col), smdVarFieldWidth(col), smdVarDecimals(col));
    if (r > 0 && smdVarMayChange(col)) {
        if (list.count == 0) smdVarUncode(t, col, 0, 0);
        else svdApplyValueList(t, col, &list);
    }
    svdValueListDispose(&list);
}

// The value source of the column: its value list, range check, formula or
// capture settings.
static void svdColumnSourceCommand(SmdTable *t, SmdVar *col) {
    if (smdVarIsCoded(col) && scdatContentsColIndex(t, col) < 0) {
        editValueList(t, col);
        return;
    }
    if (isCapture(col)) {
        commEditSettings(t, col);
        return;
    }
    if (smdVarFormula(col)) {
        if (!smdIsLocked(t)) calcShowForColumn(col);
        return;
    }
    if (smdVarHasValueCheck(col)) {
        smdValueCheckRec rec = *smdVarValueCheck(col);
        Boolean confirm = 1;
        if (svdValueCheckDialog(t, col, smdVarName(col), smdVarTypeCode(col), &rec, &confirm) > 0 &&
            smdVarMayChange(col))
            svdApplyValueCheck(t, col, &rec, confirm);
        return;
    }
    SysBeep(1);  // a column of typed data has no source to edit
}

int32_t svdColumnInfoCommand(WinObject *o, SvdView *v, int32_t which) {
    if (!o || !v) return 32767;
    SmdTable *t = v->table;
    if (which < 0) {
        if (smdIsLocked(t)) {
            alertIndString(15837, 5);
            return 32767;
        }
        int32_t before = v->lastShown;
        if (!svdColumnInfo(o, v, -1) || v->lastShown <= before) return 32767;
        svdClearUndo(v);
        // The last new column: its view index is what Undo takes away.
        svdSetUndo(v, (void *)(intptr_t)v->lastShown, svdUndoNumber);
        return 2;
    }
    if (appEventModifiers() & optionKey) {
        SmdVar *first = svdFirstMarkedVar(v);
        if (first) svdColumnSourceCommand(t, first);
        return 32767;
    }
    Boolean any = 0;
    gInfoApplied = 0;
    for (int32_t i = 0; i <= v->lastShown; ++i) {
        if (!v->shown[i]->marked) continue;
        any = 1;
        svdColumnInfo(o, v, i);
    }
    if (!any) SysBeep(1);
    if (!gInfoApplied) return 32767;
    // A changed column no longer fits what an earlier command kept for Undo.
    svdClearUndo(v);
    return 0;
}
