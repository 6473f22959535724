// Text export options and dialog 4002.
#include "foundation/expopts.h"

#include <cstring>

#include "foundation/dialogs.h"
#include "foundation/filesel.h"
#include "foundation/pstring.h"
#include "io/services.h"
#include "kit/resource.h"

// Items of dialog 4002.
enum {
    itemOK = 1,
    itemCancel = 3,
    // Items 11 to 13 stand for the stored label values 1 to 3, so conversions add or take away 10
    // and fail if these items are renumbered.
    labelFirst = 11,
    labelLast = 13,
    fieldTab = 15,
    fieldSpace = 16,
    fieldComma = 18,
    fieldOther = 22,
    lineCR = 19,
    lineLF = 20,
    lineSemicolon = 21,
    lineOther = 23,
    lineCRLF = 28,
    fieldOtherText = 26,
    lineOtherText = 27,
};

// The two choices hold radio button item numbers, while field and line hold the characters
// themselves. The free texts have their own copies, so picking a standard separator does not lose
// them.
static struct {
    Str31 field, line, otherField, otherLine;
    int16_t label = labelFirst, fieldChoice = fieldTab, lineChoice = lineCRLF;
    Boolean firstUse = 1;
} gExp;

// Nineteen characters and the length byte fill the 20 bytes each string has in the preferences
// record.
static void copy19(ConstStr255Param src, unsigned char *dst) { pstrCopyMax(src, dst, 19); }

// Loads the record once: field string at byte 0, line string at 20, label at 40. A stored label of
// 3 becomes item 13, and a value outside 1 to 3 becomes item 11.
static void readPrefs(void) {
    if (!gExp.firstUse) return;
    gExp.firstUse = 0;
    const uint8_t *p = (const uint8_t *)txtExpGetPrefs();
    if (!p) return;
    copy19(p, gExp.field);
    copy19(p + 20, gExp.line);
    int16_t label;
    std::memcpy(&label, p + 40, 2);
    gExp.label = label >= 1 && label <= 3 ? (int16_t)(label + 10) : (int16_t)labelFirst;
}

static void writePrefs(ConstStr255Param field, ConstStr255Param line, int16_t label) {
    uint8_t *p = (uint8_t *)txtExpGetPrefs();
    if (!p) return;
    // Clears both string slots so that no tail of a longer old string stays behind; the label at
    // byte 40 lies outside the cleared part.
    std::memset(p, 0, 40);
    copy19(field, p);
    copy19(line, p + 20);
    std::memcpy(p + 40, &label, 2);
}

void fileExportOptionsGet(unsigned char *field, unsigned char *line, int16_t *label) {
    readPrefs();
    pstrCopy(gExp.field, field);
    pstrCopy(gExp.line, line);
    *label = (int16_t)(gExp.label - 10);
}

// Works back from the characters to the radio buttons. A two-byte line string of 13 and 10 picks
// lineCRLF; a string that matches no standard one, such as a vertical bar or one of length 0,
// picks the Other button and is kept as its text.
void fileExportOptionsSet(ConstStr255Param field, ConstStr255Param line, int16_t label) {
    copy19(field, gExp.field);
    copy19(line, gExp.line);
    const unsigned char *f = gExp.field, *l = gExp.line;
    if (f[0] == 1 && f[1] == 9) gExp.fieldChoice = fieldTab;
    else if (f[0] == 1 && f[1] == ' ') gExp.fieldChoice = fieldSpace;
    else if (f[0] == 1 && f[1] == ',') gExp.fieldChoice = fieldComma;
    else gExp.fieldChoice = fieldOther;
    if (gExp.fieldChoice == fieldOther) pstrCopy(gExp.field, gExp.otherField);
    if (l[0] == 1 && l[1] == 10) gExp.lineChoice = lineLF;
    else if (l[0] == 1 && l[1] == 13) gExp.lineChoice = lineCR;
    else if (l[0] == 1 && l[1] == ';') gExp.lineChoice = lineSemicolon;
    else if (l[0] == 2 && l[1] == 13 && l[2] == 10) gExp.lineChoice = lineCRLF;
    else gExp.lineChoice = lineOther;
    if (gExp.lineChoice == lineOther) pstrCopy(gExp.line, gExp.otherLine);
    gExp.label = label >= 1 && label <= 3 ? (int16_t)(label + 10) : (int16_t)labelFirst;
    writePrefs(field, line, label);
}

void fileExportOptionsApply(void) {
    readPrefs();  // the save dialog's Text choice may come before any options dialog
    // Builds the select kind anew, so earlier bits such as the 0x80 of fileSetSelectMode are
    // dropped. Label item 12 gives 2 + 0x20, which is 0x22.
    int32_t option = 2;
    if (gExp.label == 12) option |= 0x20;
    if (gExp.label == 13) option |= 0x40;
    fileSetSelectKind(option);
    switch (gExp.fieldChoice) {
        case fieldTab: pstrCopy(PSTR("\t"), gExp.field); break;
        case fieldSpace: pstrCopy(PSTR(" "), gExp.field); break;
        case fieldComma: pstrCopy(PSTR(","), gExp.field); break;
        default: pstrCopy(gExp.otherField, gExp.field); break;
    }
    switch (gExp.lineChoice) {
        case lineCR: pstrCopy(PSTR("\r"), gExp.line); break;
        case lineLF: pstrCopy(PSTR("\n"), gExp.line); break;
        case lineSemicolon: pstrCopy(PSTR(";"), gExp.line); break;
        case lineCRLF: pstrCopy(PSTR("\r\n"), gExp.line); break;
        default: pstrCopy(gExp.otherLine, gExp.line); break;
    }
}

static const int16_t kLabels[] = {11, 12, 13};
static const int16_t kFields[] = {fieldTab, fieldSpace, fieldComma, fieldOther};
static const int16_t kLines[] = {lineCR, lineLF, lineSemicolon, lineOther, lineCRLF};

template <size_t N>
static Boolean inGroup(const int16_t (&g)[N], int16_t item) {
    for (int16_t x : g)
        if (x == item) return 1;
    return 0;
}

template <size_t N>
static void choose(DialogPtr d, const int16_t (&g)[N], int16_t item) {
    // Sets each button of the group, so turning one on turns the others off.
    for (int16_t x : g) fileSetControlValue(d, x, x == item);
}

int16_t fileExportOptionsDialog(void) {
    Str255 field, line;
    int16_t label;
    // Passing the current strings back through fileExportOptionsSet derives the radio choices that
    // the dialog is about to show.
    fileExportOptionsGet(field, line, &label);
    fileExportOptionsSet(field, line, label);
    int16_t keepLabel = gExp.label, keepField = gExp.fieldChoice, keepLine = gExp.lineChoice;
    Rect placed;
    // filePlaceDialog leaves placed unset when the resource is missing, so that case ends here.
    if (!GetResource(kitFourCC("DLOG"), 4002)) return 0;
    filePlaceDialog(4002, &placed);
    DialogPtr d = GetNewDialog(4002, nullptr, (WindowPtr)-1);
    if (!d) return 0;
    choose(d, kLabels, gExp.label);
    choose(d, kFields, gExp.fieldChoice);
    choose(d, kLines, gExp.lineChoice);
    HideDialogItem(d, fieldOtherText);
    HideDialogItem(d, lineOtherText);
    if (gExp.fieldChoice == fieldOther) {
        ShowDialogItem(d, fieldOtherText);
        dlgSetText(d, fieldOtherText, gExp.field);
    }
    if (gExp.lineChoice == lineOther) {
        ShowDialogItem(d, lineOtherText);
        dlgSetText(d, lineOtherText, gExp.line);
    }
    dlgSwapButtons(d, itemOK, itemCancel);
    MoveWindow(d, placed.left, placed.top, 0);
    ShowWindow(d);
    for (;;) {
        int16_t item = 0;
        ModalDialog(nullptr, &item);
        // The free texts are taken over only on OK, so typing that ends in Cancel leaves the old
        // ones in place.
        if (item == itemOK) {
            Str255 s;
            dlgGetText(d, fieldOtherText, s);
            copy19(s, gExp.otherField);
            dlgGetText(d, lineOtherText, s);
            copy19(s, gExp.otherLine);
            break;
        }
        // The radio clicks below change gExp at once, so Cancel must put the saved choices back;
        // the shared ending then rebuilds the same separators from them.
        if (item == itemCancel) {
            gExp.label = keepLabel;
            gExp.fieldChoice = keepField;
            gExp.lineChoice = keepLine;
            break;
        }
        if (inGroup(kLabels, item)) {
            choose(d, kLabels, item);
            gExp.label = item;
        } else if (inGroup(kFields, item)) {
            choose(d, kFields, item);
            gExp.fieldChoice = item;
            dlgShowItemIf(d, fieldOtherText, item == fieldOther);
        } else if (inGroup(kLines, item)) {
            choose(d, kLines, item);
            gExp.lineChoice = item;
            dlgShowItemIf(d, lineOtherText, item == lineOther);
        }
    }
    DisposeDialog(d);
    fileExportOptionsApply();
    writePrefs(gExp.field, gExp.line, (int16_t)(gExp.label - 10));
    return 0;
}
