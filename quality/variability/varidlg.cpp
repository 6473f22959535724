// The variability chart's launch dialog: the Y column and up to three
// grouping roles, the model, and the Gage R&R multiplier and tolerance,
// remembered for the program's run. On OK it hands the launcher a control
// chart launch block of chart type 512, which the control chart entry
// passes on to the variability run.
#include <cstring>
#include <initializer_list>

#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/textedit.h"
#include "quality/control/shw.h"
#include "quality/variability/vari.h"
#include "shell/menus.h"
#include "table/smdata.h"
#include "tables/dialogs.h"

// Lets the user move columns from list 0 into four one-row role lists and turns the result into
// roles and a launch block. The settings are one static record that the helpers read directly, so
// the event loop must store a new choice before it redraws or enables items. modelIndex counts
// from 0, while the combo box and the launch block count models from 1. A change of model or of
// the gage flag stays even if the user cancels, but k and tolerance are stored after OK alone.
VariSettings *variSettings(void) {
    static VariSettings s = {1, 1, 5.15, 0.4};
    return &s;
}

const char *variModelDescription(int32_t index, bool gage) {
    static const char *const text[7] = {"A, Error",
                                        "A, B, A*B, Error",
                                        "A, B(A), Error",
                                        "A, B, A*B, C, A*C, B*C, A*B*C, Error",
                                        "A, B(A), C[A,B], Error",
                                        "A, B(A), C, C*A, C*B(A), Error",
                                        "A, B, A*B, C[A,B], Error"};
    // The gage wording describes the same crossed two-factor model as entry 1, with the factors
    // named by their roles.
    if (index == 1 && gage) return "A=Operator, B=Part, A*B, Error";
    // An index outside 0 to 6 gives an empty string instead of a read past the table.
    return index >= 0 && index < 7 ? text[index] : "";
}

// kAddY to kAddC run in the order of role lists 1 to 4, which enable relies on when it pairs a
// button with its list.
enum : int16_t {
    kRemove = 11,
    kAddY = 12,
    kAddA = 13,
    kAddB = 14,
    kAddC = 15,
    kModel = 17,
    kK = 18,
    kKLabel = 19,
    kGage = 24,
    kDescription = 25,
    kTolerance = 27,
    kToleranceLabel = 28
};

// Both parts are tested because the gage flag keeps its value when the user switches to another
// model.
static bool gageMode() { return variSettings()->modelIndex == 1 && variSettings()->gage; }

static void drawLine(DialogPtr d, int16_t item) {
    int16_t type;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &type, &h, &r);
    PenSize(2, 2);
    MoveT(r.left, r.top);
    // Item 21 is a vertical rule along its left edge; the other items given this procedure are
    // horizontal rules along their top.
    if (item == 21) LineT(r.left, r.bottom);
    else LineT(r.right, r.top);
    PenNormal();
}

static void drawDescription(DialogPtr d, int16_t item) {
    int16_t type;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &type, &h, &r);
    // The old text is erased first, since a shorter description would leave the end of a longer
    // one behind.
    EraseRect(&r);
    const char *text = variModelDescription(variSettings()->modelIndex, variSettings()->gage != 0);
    TextBox(text, int32_t(std::strlen(text)), &r, 0);
    Rect f = r;
    InsetRect(&f, -2, -2);
    FrameRect(&f);
}

// The loop calls this outside an item procedure, so the port is set to the dialog for the drawing
// and put back afterwards.
static void redrawDescription(DialogPtr d) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    drawDescription(d, kDescription);
    SetPort(saved);
}

static void arrange(DialogPtr d) {
    int32_t index = variSettings()->modelIndex;
    bool gage = gageMode();
    // The gage check box belongs to index 1 alone, the crossed model of two factors.
    dlgShowItemIf(d, kGage, index == 1);
    SetControlTitle((ControlHandle)dlgGetItemHandle(d, kAddA), gage ? PSTR(">> Operator >>") : PSTR(">> Factor A >>"));
    SetControlTitle((ControlHandle)dlgGetItemHandle(d, kAddB), gage ? PSTR(">> Part >>") : PSTR(">> Factor B >>"));
    for (int16_t item : {kK, kKLabel, kTolerance, kToleranceLabel}) dlgShowItemIf(d, item, gage);
}

static int16_t rows(DlgListEntry *lists, int32_t k) { return svListRowCount(lists[k].list); }

// Add buttons need a selected column and an empty role, so a filled role must be cleared before it
// takes another column. Factor B counts from index 1 and factor C from index 3: at index 2, OK
// needs Y, A and B, and a column left in C does not matter.
static void enable(DialogPtr d, DlgListEntry *lists) {
    int32_t index = variSettings()->modelIndex;
    bool selection = svListSelectedCount(lists[0].list) > 0;
    dlgEnableItemIf(d, kAddY, selection && rows(lists, 1) == 0);
    dlgEnableItemIf(d, kAddA, selection && rows(lists, 2) == 0);
    dlgEnableItemIf(d, kAddB, index >= 1 && selection && rows(lists, 3) == 0);
    dlgEnableItemIf(d, kAddC, index >= 3 && selection && rows(lists, 4) == 0);
    bool roleSelected = false;
    for (int32_t k = 1; k <= 4; k++) roleSelected = roleSelected || svListSelectedCount(lists[k].list) > 0;
    dlgEnableItemIf(d, kRemove, roleSelected);
    bool ok = rows(lists, 1) > 0 && rows(lists, 2) > 0 && (index < 1 || rows(lists, 3) > 0) &&
              (index < 3 || rows(lists, 4) > 0);
    dlgEnableItemIf(d, 1, ok);
    arrange(d);
}

// Fields hidden with Gage R&R off hand the keys back to the column list.
static void leaveHiddenField(DialogPtr d, DlgState *st) {
    if (gageMode() || st->focusIndex < 1 || st->tabOrder[st->focusIndex] <= 0) return;
    // The tab entry modulo 100 is the item number compared with the two gage fields.
    int16_t item = int16_t(st->tabOrder[st->focusIndex] % 100);
    if (item == kK || item == kTolerance) dlgFocusItem(d, st, -5);
}

static SmdVar *roleColumn(DlgListEntry *lists, int32_t k) {
    // A role row stores the row it came from in the column list, so the column is looked up in
    // list 0 through rowMap.
    return rows(lists, k) > 0 ? svListRowColumn(lists[0].list, lists[k].rowMap[0]) : nullptr;
}

int32_t variLaunchDialog(SmdTable *t, SmdRoles *roles, void **optionsBlock) {
    *optionsBlock = nullptr;
    ShwDlg *spec = (ShwDlg *)MEMNewClearAlert((int32_t)sizeof(ShwDlg), PSTR("tempShwDlg"));
    if (!spec) return 0;
    // The roles passed in are released before the dialog opens, so a cancel does not bring them
    // back.
    smdRolesFree(roles);
    const double M = numMissingValue();
    spec->weight = spec->kSigma = spec->alpha = spec->beta = M;
    VariSettings *s = variSettings();
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[5] = {};
    int16_t tab[10] = {0};
    DlgItemKey keys[7];
    DlgTextItems text[7] = {2, kK, kTolerance, 31, 31, 0, 0};
    tdlgInitGroup(&st, &g, lists, 5, tab, 5, kAddY, kRemove);
    st.textItems = text;
    st.helpTopic = 6426;
    dlgFillItemTable(keys, 7, kRemove, 48);
    st.keyTable = keys;
    st.keyCount = 7;
    for (int32_t k = 1; k <= 4; k++) lists[k].maxRows = 1;
    lists[1].minRows = 1;
    DialogPtr d = dlgLaunchOpen(t, &st, 212, 0);
    if (!d) {
        MEMFree(&spec);
        return 0;
    }
    for (int16_t item : {int16_t(20), int16_t(21), int16_t(22)}) dlgSetItemProc(d, item, drawLine);
    dlgSetItemProc(d, kDescription, drawDescription);
    // A missing or non-positive setting leaves its field unfilled.
    if (!numIsMissing(s->k) && s->k > 0) dlgSetNumber(d, kK, s->k, 10, 99);
    if (!numIsMissing(s->tolerance) && s->tolerance > 0) dlgSetNumber(d, kTolerance, s->tolerance, 10, 99);
    dlgSetValue(d, kGage, s->gage);
    arrange(d);
    Boolean shown = dlgStateShow(d, &st, 1);
    dlgComboBuild(d, nullptr, 68, kModel, 0);
    ASI_SetComboBoxSelect(d, kModel, int16_t(s->modelIndex + 1));
    enable(d, lists);
    int16_t item = 0;
    while (shown) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == kModel) {
            int16_t chosen = ASI_GetComboBoxSelect(d, kModel);
            // A result outside 1 to 7 keeps the model chosen before.
            if (chosen >= 1 && chosen <= 7) s->modelIndex = chosen - 1;
            redrawDescription(d);
        }
        if (item == kGage) {
            s->gage = !s->gage;
            dlgSetValue(d, kGage, s->gage);
            redrawDescription(d);
        }
        // Any step may change a selection or a role, so the items are set again each time. This
        // may hide the gage fields, and the focus check has to come after it.
        enable(d, lists);
        leaveHiddenField(d, &st);
    }
    int32_t result = 0;
    if (shown && item == 1 && rows(lists, 1) >= 1) {
        roles->yList = (SmdVar **)MEMNewClearAlert((int32_t)sizeof(SmdVar *), PSTR("yList"));
        if (roles->yList) {
            roles->yList[0] = roleColumn(lists, 1);
            roles->yCount = 1;
            // The grouping columns travel in general role slots: factor A as label, B as freq and
            // C as weight, which is how variStart reads them.
            roles->label = roleColumn(lists, 2);
            roles->freq = roleColumn(lists, 3);
            roles->weight = roleColumn(lists, 4);
            spec->chartType = 512;
            // The model number is one above the index, so index 1 travels as model 2.
            spec->testsChosen = uint32_t(s->modelIndex + 1);
            spec->optionFlags = 0;
            spec->processCount = 1;
            spec->subgroupSize = 0;
            // Zero stands for no Gage R&R, and variBuildReport likewise leaves that block out when
            // its k is 0.
            spec->kSigma = spec->alpha = 0;
            if (s->gage) {
                double k = M, tol = M;
                dlgGetNumber(d, kK, &k);
                dlgGetNumber(d, kTolerance, &tol);
                s->k = k, s->tolerance = tol;
                spec->kSigma = k, spec->alpha = tol;
            }
            result = 1;
        }
    }
    dlgLaunchClose(d, &st);
    menuDeleteById(68);
    // On success the block passes to the caller, who must release it.
    if (result) *optionsBlock = spec;
    else MEMFree(&spec);
    return result;
}
