// The control chart's launch dialog and its settings record: the roles, the
// chart type and its numbers, the tests, the stored-limits table and the
// switch to the variability chart. The settings stay in memory while the
// program runs; the preferences file holds them only when the user saves
// them, and what is read back from it is checked before it is used.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "quality/control/shw.h"
#include "quality/services.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "table/smdata.h"

// Turns the user's choices for a control chart into a launch spec. One settings record in memory
// feeds the dialog, is written back from its fields, and is then turned into a spec that carries
// the chosen columns, the limit method and the tests. A run record on the launcher's stack ties
// the window, its four column lists and the current chart type together while the event loop runs.
// A new type's fields are arranged after the old type's entries are stored, because both share the
// same edit fields. Byte conversion routines carry the settings to and from the preferences
// resource.
static double missing() { return numMissingValue(); }

// Fills the whole record, so no field needs a value beforehand. The arrays run by chart index,
// except that sizes[9] holds the span of the moving average at index 6. The availability masks
// have one bit per test: 255 offers the first eight, 15 the first four, and 256 just the ninth.
void shwPrefDefaults(ShwPref *p) {
    static const int16_t sizes[12] = {5, 2, 100, 100, 1, 0, 5, 5, 4, 5, 0, 0};
    static const int16_t options[12] = {3, 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    static const int16_t avail[12] = {255, 255, 15, 15, 15, 15, 0, 0, 256, 0, 0, 0};
    memset(p, 0, sizeof *p);
    p->flags = 0x0008;
    p->kSigma = 3.0;
    p->alpha = 0.002;
    p->beta = 0.0;
    p->h = 2.0;
    p->k = 0.0;
    for (int i = 0; i < 12; i++) {
        p->sizes[i] = sizes[i];
        p->options[i] = options[i];
        p->testsAvail[i] = avail[i];
    }
    p->ewmaWeight = 0.2;
}

// ---- the stored form ---------------------------------------------------------------------

static void put16(uint8_t *b, int32_t at, int16_t v) {
    b[at] = uint8_t(uint16_t(v) & 0xFF);
    b[at + 1] = uint8_t(uint16_t(v) >> 8);
}
static int16_t get16(const uint8_t *b, int32_t at) { return int16_t(uint16_t(b[at] | (b[at + 1] << 8))); }
// Copies the bits through an integer, so the eight bytes come out low byte first on either kind of
// machine and the value survives unchanged, a missing value's bits included.
static void putF64(uint8_t *b, int32_t at, double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    for (int i = 0; i < 8; i++) b[at + i] = uint8_t(u >> (8 * i));
}
static double getF64(const uint8_t *b, int32_t at) {
    uint64_t u = 0;
    for (int i = 0; i < 8; i++) u |= uint64_t(b[at + i]) << (8 * i);
    double v;
    memcpy(&v, &u, 8);
    return v;
}

// The layout is fixed by these offsets: two 16-bit words, five doubles from 4, four arrays of
// twelve words from 44, and the weight at 140. That ends at byte 148, so b must hold at least 148
// bytes. A moved field has to move in shwPrefFromBytes too, and settings already saved would then
// read wrongly.
void shwPrefToBytes(const ShwPref *p, uint8_t *b) {
    put16(b, 0, p->chartIndex);
    put16(b, 2, p->flags);
    putF64(b, 4, p->kSigma);
    putF64(b, 12, p->alpha);
    putF64(b, 20, p->beta);
    putF64(b, 28, p->h);
    putF64(b, 36, p->k);
    for (int i = 0; i < 12; i++) {
        put16(b, 44 + 2 * i, p->sizes[i]);
        put16(b, 68 + 2 * i, p->options[i]);
        put16(b, 92 + 2 * i, p->testsChosen[i]);
        put16(b, 116 + 2 * i, p->testsAvail[i]);
    }
    putF64(b, 140, p->ewmaWeight);
}

// A number the dialog writes is finite or the missing value.
static bool usable(double v) { return numIsMissing(v) || std::isfinite(v); }

// Returns 1 when the bytes were taken and 0 when they were refused. The defaults go into p first
// and the bytes are decoded into a separate record, so a refusal at any check leaves p with
// complete defaults, not a mixture.
int32_t shwPrefFromBytes(const uint8_t *b, int32_t size, ShwPref *p) {
    ShwPref q;
    shwPrefDefaults(p);
    if (!b || size < shwPrefBytes) return 0;
    q.chartIndex = get16(b, 0);
    q.flags = get16(b, 2);
    q.kSigma = getF64(b, 4);
    q.alpha = getF64(b, 12);
    q.beta = getF64(b, 20);
    q.h = getF64(b, 28);
    q.k = getF64(b, 36);
    for (int i = 0; i < 12; i++) {
        q.sizes[i] = get16(b, 44 + 2 * i);
        q.options[i] = get16(b, 68 + 2 * i);
        q.testsChosen[i] = get16(b, 92 + 2 * i);
        q.testsAvail[i] = get16(b, 116 + 2 * i);
        // The masks may use nine bits, 0 to 8. A stored word with its top bit set becomes a
        // negative int, which also fails the mask test.
        if (q.sizes[i] < 0 || (q.testsChosen[i] & ~0x1FF) || (q.testsAvail[i] & ~0x1FF)) return 0;
    }
    q.ewmaWeight = getF64(b, 140);
    // The flag bits accepted are 2 (subgroup size given), 4 (alpha mode) and 8 (h mode). The chart
    // index is checked because it later indexes the twelve-element arrays.
    if (q.chartIndex < 0 || q.chartIndex > 9 || (q.flags & ~0x000E)) return 0;
    if (!usable(q.kSigma) || !usable(q.alpha) || !usable(q.beta) || !usable(q.h) || !usable(q.k)) return 0;
    // Written as a negated range so that a NaN is refused as well, since each comparison with it
    // is false.
    if (!(q.ewmaWeight > 0 && q.ewmaWeight < 1)) return 0;
    // The tests on offer are the program's, not the file's.
    for (int i = 0; i < 12; i++) q.testsAvail[i] = p->testsAvail[i];
    *p = q;
    return 1;
}

static ShwPref gPref;
static bool gPrefRead;

// Reads the preferences on the first call and hands out the same record from then on. Callers
// change it in place, so an edit is seen by the next launch even when it was not saved.
ShwPref *shwPrefCurrent(void) {
    if (!gPrefRead) {
        Handle h = prefGetResource(kitFourCC("SHWC"), 128);
        if (!h || !*h || !shwPrefFromBytes(reinterpret_cast<const uint8_t *>(*h), int32_t(GetHandleSize(h)), &gPref))
            shwPrefDefaults(&gPref);
        // Set after a failed read too, so the defaults stand for the rest of the run and later
        // calls do not overwrite changes made in memory.
        gPrefRead = true;
    }
    return &gPref;
}

// If no memory can be had, nothing is written and the user is not told; the settings in memory are
// unaffected.
static void savePref(const ShwPref *p) {
    Handle h = NewHandle(shwPrefBytes);
    if (!h) return;
    shwPrefToBytes(p, reinterpret_cast<uint8_t *>(*h));
    prefPutResource(kitFourCC("SHWC"), 128, h, PSTR("ShwPref"));
}

// The subgroup size used when a chart's stored size is 0. These figures agree with the sizes in
// shwPrefDefaults for indexes 0 to 8, apart from index 1, where the defaults store 2 and this
// gives 5.
int32_t shwDlgTypeDefault(int32_t index) {
    switch (index) {
        case 2:
        case 3: return 100;
        case 4:
        case 5: return 1;
        case 8: return 4;
        default: return 5;
    }
}

// Several indexes share a type code: 2 to 5 give 256, and 6 and 7 give 32. The option flags set in
// shwDlgFromPref tell them apart. An index out of range gives 0, the same code as index 0.
uint32_t shwTypeOfIndex(int32_t index) {
    static const uint32_t types[10] = {0, 8, 256, 256, 256, 256, 32, 32, 64, 512};
    return index >= 0 && index <= 9 ? types[index] : 0;
}

// A stored 0 means that no size was chosen and yields the chart's default. The index is not
// checked here, so it must be within the array.
static int32_t sizeOf(const ShwPref *p, int32_t index) {
    int32_t n = p->sizes[index];
    return n == 0 ? shwDlgTypeDefault(index) : n;
}

// ---- the launch spec --------------------------------------------------------------------------

int32_t shwDlgFromPref(const ShwPref *p, SmdVar *sample, SmdVar *label, SmdTable *limits, ShwDlg **out) {
    *out = nullptr;
    int32_t index = p->chartIndex;
    int32_t size = 0;
    if (index == 9) {
        // The variability chart takes no subgroups here.
    } else if (!(p->flags & 0x0002) && index != 1) {
        if (!sample) return 7;
        if (index >= 2 && index <= 5 && smdVarType(sample) != smdNumeric) return 32;
    } else {
        size = sizeOf(p, index);
        if (size < 0) return 3;
        // Unless the standard deviation option (bit 4) is chosen, a constant size above 25 is
        // refused at index 0: 25 passes and 26 gives message 44.
        if (index == 0 && !(p->options[0] & 4) && size > 25) return 44;
        if (index == 1 && (size < 2 || size > 25)) return 27;
    }
    if (index == 6 && p->sizes[9] < 1) return 33;
    if (index == 7 && !(p->ewmaWeight > 0 && p->ewmaWeight < 1)) return 34;
    ShwDlg *d = static_cast<ShwDlg *>(MEMNewClearAlert(int32_t(sizeof(ShwDlg)), PSTR("tempShwDlg")));
    if (!d) return -1;
    // Missing marks a limit method as not chosen. The branches below fill in just the fields of
    // the method in force.
    d->weight = d->kSigma = d->alpha = d->beta = missing();
    d->limitsTable = limits;
    d->chartType = shwTypeOfIndex(index);
    d->optionFlags = p->options[index];
    // The chart of these indexes is the index itself, whatever was stored.
    if (index == 6) d->optionFlags = 0;
    if (index == 7) d->optionFlags = 1;
    // Turns the index into one bit: 2 gives 1, 3 gives 2, 4 gives 4 and 5 gives 8.
    if (index >= 2 && index <= 5) d->optionFlags = 1 << (index - 2);
    d->testsChosen = uint32_t(uint16_t(p->testsChosen[index]));
    d->sampleCol = sample;
    d->labelCol = label;
    // Zero tells the reader of the spec that no constant size applies. At index 9 it stays zero
    // even if the size flag is set.
    d->subgroupSize = (p->flags & 0x0002) || index == 1 ? size : 0;
    if (index == 6) d->weight = p->sizes[9];
    if (index == 7) d->weight = p->ewmaWeight;
    // The h flag counts at index 8 alone; another chart with the flag still set falls through to
    // alpha or k sigma. The sign carries the mode: an h of 2 is stored as an alpha of -2, which no
    // probability can be.
    if (index == 8 && (p->flags & 0x0008)) {
        d->alpha = -p->h;
        // The shift k typed in h mode reaches the family as minus k.
        if (p->k > 0) d->beta = -p->k;
    } else if (p->flags & 0x0004) {
        d->alpha = p->alpha;
        // A beta outside 0 to 1 is left missing rather than refused, so an empty second field is
        // acceptable.
        if (index == 8 && p->beta > 0 && p->beta < 1) d->beta = p->beta;
    } else {
        d->kSigma = p->kSigma;
        if (index == 8 && p->beta > 0 && p->beta < 1) d->beta = p->beta;
    }
    *out = d;
    return 0;
}

// ---- the dialog ------------------------------------------------------------------------------

enum : int16_t {
    kItemOK = 1,
    kItemCancel = 2,
    kColumns = 6,
    kProcessList = 7,
    kLabelList = 8,
    kSampleList = 9,
    kRemove = 10,
    kAddProcess = 11,
    kAddLabel = 12,
    kAddSample = 13,
    kSizeGiven = 14,
    kRadioK = 15,
    kRadioAlpha = 16,
    kRadioH = 17,
    kMean = 18,
    kRange = 19,
    kStd = 20,
    kIndiv = 21,
    kMovRange = 22,
    kTwoSided = 23,
    kDataUnits = 24,
    kLimits = 25,
    kKnown = 26,
    kAllTests = 27,
    kTest1 = 28,
    kTypeBox = 37,
    kSize = 38,
    kWeight = 39,
    kKValue = 40,
    kSecond = 41,
    kSizeLabel = 42,
    kBetaLabel = 44,
    kKLabel = 45,
    kSpanLabel = 50,
    kUnitLabel = 51,
    kMaLabel = 52,
    kEwmaLabel = 53,
    kSave = 54,
    kTypeLabel = 55,
    kVariText = 56,
    kVariSwitch = 57
};

// The state of one open dialog. lists[0] holds the table's columns, and 1, 2 and 3 hold the
// process, label and sample roles. The dialog state points at the list group inside this record,
// so the record must not be copied or moved while the window is open.
struct ShwDlgRun {
    DialogPtr d;
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[4];
    // The chart type on screen. It can differ from the settings' chartIndex until shwDlgRead
    // copies it over.
    int32_t index;
    SmdTable *limits;
    MenuHandle typeMenu;
    SmdTable *table;
};

// The draw procedure receives a dialog and an item number and nothing else, so it finds the menu
// and the type through this. It is null when no dialog is open.
static ShwDlgRun *gRun;

static void show(DialogPtr d, int16_t item, bool on) { dlgShowItemIf(d, item, on ? 1 : 0); }

static int32_t roleRows(ShwDlgRun *r, int32_t k) { return svListRowCount(r->lists[k].list); }

static void drawTypeBox(DialogPtr d, int16_t item) {
    Rect rc;
    dlgGetItemRect(d, item, &rc);
    // Menu items count from 1 and chart indexes from 0.
    if (gRun && gRun->typeMenu) dlgDrawPopup(&rc, gRun->typeMenu, int16_t(gRun->index + 1));
}

static void drawLine(DialogPtr d, int16_t item) {
    Rect rc;
    dlgGetItemRect(d, item, &rc);
    PaintRect(&rc);
}

// A negative n means that there is no constant size: the field is emptied and the check box
// cleared. At index 8 the data units option depends on a constant size, so it is switched off
// along with it.
static void shwDlgSetSubgroupSize(DialogPtr d, int32_t index, int32_t n) {
    if (n < 0) dlgSetText(d, kSize, PSTR(""));
    else dlgSetLong(d, kSize, n);
    if (index != 1) dlgSetValue(d, kSizeGiven, n >= 0);
    if (index == 8) {
        if (n >= 0) dlgEnableItem(d, kDataUnits);
        else dlgUncheckDisable(d, kDataUnits);
    }
}

static void showKValue(DialogPtr d, const ShwPref *p, int16_t radio) {
    double v = radio == kRadioH ? p->h : radio == kRadioAlpha ? p->alpha : p->kSigma;
    // A missing or non-positive setting is shown as a usable starting value, 0.002 for alpha and 3
    // for the other two modes. The setting itself is not changed here.
    if (numIsMissing(v) || !(v > 0)) v = radio == kRadioAlpha ? 0.002 : 3.0;
    dlgSetNumber(d, kKValue, v, 15, 99);
}

// The tests apply to the mean chart at index 0 and the individual chart at index 1, so they are
// cleared and disabled when that chart is off. The choices remain in p->testsChosen and reappear
// when the chart is switched on again.
static void testsShow(ShwDlgRun *r, const ShwPref *p) {
    DialogPtr d = r->d;
    int32_t i = r->index;
    uint32_t avail = uint32_t(uint16_t(p->testsAvail[i]));
    if ((i == 0 && !dlgGetValue(d, kMean)) || (i == 1 && !dlgGetValue(d, kIndiv))) avail = 0;
    for (int16_t t = 0; t < 9; t++) {
        bool on = (avail >> t) & 1;
        dlgEnableItemIf(d, int16_t(kTest1 + t), on);
        dlgSetValue(d, int16_t(kTest1 + t), on && ((p->testsChosen[i] >> t) & 1));
    }
    dlgEnableItemIf(d, kAllTests, avail != 0);
}

// Arranges the dialog for r->index. Set kSizeGiven and the radios before calling, because the data
// units option, the size field and the limit value are worked out from them.
static void shwDlgShowType(ShwDlgRun *r, ShwPref *p) {
    DialogPtr d = r->d;
    int32_t i = r->index;
    bool ir = i == 1;
    for (int16_t it : {kIndiv, kMovRange, kSpanLabel}) show(d, it, ir);
    show(d, kSizeGiven, !ir && i != 9);
    show(d, kSizeLabel, !ir && i != 5 && i != 9);
    show(d, kUnitLabel, i == 5);
    if (ir) {
        dlgSetValue(d, kIndiv, (p->options[1] & 1) != 0);
        dlgSetValue(d, kMovRange, (p->options[1] & 2) != 0);
        // At least one of the two charts must be on, so stored options with neither bit fall back
        // on the individual chart.
        if (!dlgGetValue(d, kIndiv) && !dlgGetValue(d, kMovRange)) dlgSetValue(d, kIndiv, 1);
    }
    for (int16_t it : {kMean, kRange, kStd}) show(d, it, i == 0);
    if (i == 0) {
        dlgSetValue(d, kMean, (p->options[0] & 1) != 0);
        dlgSetValue(d, kRange, (p->options[0] & 2) != 0);
        // Range and standard deviation exclude each other. If the stored options hold both, range
        // wins: 7 comes up as mean and range.
        dlgSetValue(d, kStd, (p->options[0] & 4) != 0 && !(p->options[0] & 2));
        dlgEnableItemIf(d, kStd, !dlgGetValue(d, kRange));
        dlgEnableItemIf(d, kRange, !dlgGetValue(d, kStd));
        if (!dlgGetValue(d, kMean) && !dlgGetValue(d, kRange) && !dlgGetValue(d, kStd)) dlgSetValue(d, kMean, 1);
    }
    show(d, kWeight, i == 6 || i == 7);
    show(d, kMaLabel, i == 6);
    show(d, kEwmaLabel, i == 7);
    if (i == 6) dlgSetLong(d, kWeight, p->sizes[9] != 0 ? p->sizes[9] : 5);
    if (i == 7) dlgSetNumber(d, kWeight, p->ewmaWeight, 15, 99);
    bool cusum = i == 8;
    for (int16_t it : {kRadioH, kTwoSided, kDataUnits, kSecond}) show(d, it, cusum);
    show(d, kBetaLabel, false);
    show(d, kKLabel, false);
    if (cusum) {
        dlgSetValue(d, kTwoSided, (p->options[8] & 1) != 0);
        dlgSetValue(d, kDataUnits, (p->options[8] & 2) != 0);
        dlgEnableItemIf(d, kDataUnits, dlgGetValue(d, kSizeGiven) != 0);
        // A one-sided chart is offered h mode alone, so the other two radios are disabled and h is
        // forced on.
        if (!dlgGetValue(d, kTwoSided)) {
            dlgUncheckDisable(d, kRadioK);
            dlgUncheckDisable(d, kRadioAlpha);
            dlgSetValue(d, kRadioH, 1);
        } else {
            dlgEnableItem(d, kRadioK);
            dlgEnableItem(d, kRadioAlpha);
        }
        bool h = dlgGetValue(d, kRadioH) != 0;
        show(d, h ? kKLabel : kBetaLabel, true);
        // One edit field serves for both k and beta, depending on the mode. A value that is not
        // above zero is shown as an empty field.
        double second = h ? p->k : p->beta;
        if (second > 0) dlgSetNumber(d, kSecond, second, 15, 99);
        else dlgSetText(d, kSecond, PSTR(""));
    } else {
        // The h radio belongs to index 8. On another chart its hidden setting would still be
        // picked up below, so the choice goes back to alpha or k sigma.
        if (dlgGetValue(d, kRadioH)) {
            dlgSetValue(d, kRadioH, 0);
            dlgSetValue(d, (p->flags & 0x0004) ? kRadioAlpha : kRadioK, 1);
        }
        dlgEnableItem(d, kRadioK);
        dlgEnableItem(d, kRadioAlpha);
    }
    if (!dlgGetValue(d, kRadioK) && !dlgGetValue(d, kRadioAlpha) && !dlgGetValue(d, kRadioH)) {
        double v;
        dlgGetNumber(d, kKValue, &v);
        // With no radio on, the number decides: 0.002 is taken as an alpha and 3 as a multiple of
        // sigma.
        dlgSetValue(d, !numIsMissing(v) && v < 1 ? kRadioAlpha : kRadioK, 1);
    }
    int16_t radio = dlgGetValue(d, kRadioH) ? kRadioH : dlgGetValue(d, kRadioAlpha) ? kRadioAlpha : kRadioK;
    showKValue(d, p, radio);
    bool vari = i == 9;
    if (vari) {
        dlgUncheckDisable(d, kSave);
        dlgUncheckDisable(d, kLimits);
    } else {
        dlgEnableItem(d, kSave);
        // Limits come from another table, so the button needs more than one to be open.
        dlgEnableItemIf(d, kLimits, appTableCount() > 1);
    }
    // The limits' value field goes with its radios: the note over it covered only part of its frame.
    for (int16_t it : {kRadioK, kRadioAlpha, kSize, kKValue}) show(d, it, !vari);
    show(d, kVariText, vari);
    // Must follow the setting of the mean and individual check boxes, which testsShow reads.
    testsShow(r, p);
    if (dlgGetValue(d, kSizeGiven) || ir) dlgSetLong(d, kSize, sizeOf(p, i));
    InvalRect(&d->portRect);
}

// The numbers of the dialog into the settings; 0, or the item of a bad entry.
static int16_t shwDlgReadNumbers(ShwDlgRun *r, ShwPref *p) {
    DialogPtr d = r->d;
    int32_t i = r->index, n;
    if (i == 1 || dlgGetValue(d, kSizeGiven)) {
        // The settings hold sizes in 16 bits, hence the upper bound of 32767. A value stored
        // before a later field proves bad stays in the settings.
        if (!dlgGetLong(d, kSize, &n) || n < 1 || n > 32767) return kSize;
        p->sizes[i] = int16_t(n);
    }
    // A negative span would take no subgroup into the average.
    if (i == 6) {
        if (!dlgGetLong(d, kWeight, &n) || n < 1 || n > 32767) return kWeight;
        p->sizes[9] = int16_t(n);
    }
    if (i == 7) {
        double w;
        dlgGetNumber(d, kWeight, &w);
        if (numIsMissing(w) || !(w > 0 && w < 1)) return kWeight;
        p->ewmaWeight = w;
    }
    uint32_t avail = uint32_t(uint16_t(p->testsAvail[i])), chosen = 0;
    for (int16_t t = 0; t < 9; t++)
        if (((avail >> t) & 1) && dlgGetValue(d, int16_t(kTest1 + t))) chosen |= 1u << t;
    // While the tests are switched off their boxes are clear, and storing that would lose the
    // user's choices, so the old mask is kept.
    if (!((i == 0 && !dlgGetValue(d, kMean)) || (i == 1 && !dlgGetValue(d, kIndiv)))) p->testsChosen[i] = int16_t(chosen);
    return 0;
}

// Copies the dialog into p, and returns 0 or the item to correct. On a bad entry it stops before
// the flags, chart index and options are touched.
static int16_t shwDlgRead(ShwDlgRun *r, ShwPref *p) {
    DialogPtr d = r->d;
    int32_t i = r->index;
    int16_t flags = 0;
    if (dlgGetValue(d, kSizeGiven) && i != 1) flags |= 0x0002;
    int16_t bad = shwDlgReadNumbers(r, p);
    if (bad) return bad;
    double v;
    dlgGetNumber(d, kKValue, &v);
    bool hMode = i == 8 && dlgGetValue(d, kRadioH);
    // An empty or non-positive number leaves the stored one as it was and does not count as a bad
    // entry.
    if (!numIsMissing(v) && v > 0) {
        if (hMode) p->h = v;
        else if (dlgGetValue(d, kRadioAlpha)) {
            if (v < 1) p->alpha = v, flags |= 0x0004;
        } else p->kSigma = v;
    }
    if (hMode) flags |= 0x0008;
    else if (dlgGetValue(d, kRadioAlpha) && (p->flags & 0x0004)) flags |= 0x0004;
    p->flags = flags;
    p->chartIndex = int16_t(i);
    switch (i) {
        case 0:
            p->options[0] = int16_t((dlgGetValue(d, kMean) ? 1 : 0) | (dlgGetValue(d, kRange) ? 2 : 0) |
                                    (dlgGetValue(d, kStd) ? 4 : 0));
            break;
        case 1: p->options[1] = int16_t((dlgGetValue(d, kIndiv) ? 1 : 0) | (dlgGetValue(d, kMovRange) ? 2 : 0)); break;
        case 6: p->options[6] = 0; break;
        case 7: p->options[7] = 1; break;
        case 8: {
            p->options[8] = int16_t((dlgGetValue(d, kTwoSided) ? 1 : 0) | (dlgGetValue(d, kDataUnits) ? 2 : 0));
            double s;
            dlgGetNumber(d, kSecond, &s);
            if (!numIsMissing(s)) {
                // The field is k in h mode and beta otherwise. Zero or negative values may be
                // stored, and shwDlgFromPref leaves them out of the spec.
                if (flags & 0x0008) p->k = s;
                else if (s < 1) p->beta = s;
            }
            break;
        }
        default: p->options[i] = int16_t(1 << (i - 2)); break;
    }
    if (i == 9) p->options[9] = 0x80;
    return 0;
}

// Brings the buttons in line with the lists and boxes; runLoop calls it after each handled item.
// Label and sample accept one column each, so their add buttons go off once filled, and OK needs a
// process column and at least one chart to draw.
static void enableAfterItem(ShwDlgRun *r) {
    DialogPtr d = r->d;
    bool sel = svListSelectedCount(r->lists[0].list) > 0;
    dlgEnableItemIf(d, kAddProcess, sel);
    dlgEnableItemIf(d, kAddLabel, sel && roleRows(r, 2) == 0);
    dlgEnableItemIf(d, kAddSample, sel && r->index != 1 && roleRows(r, 3) == 0);
    bool anySel = false;
    for (int k = 1; k <= 3; k++) anySel |= svListSelectedCount(r->lists[k].list) > 0;
    dlgEnableItemIf(d, kRemove, anySel);
    bool ok = roleRows(r, 1) > 0;
    if (r->index == 0) ok = ok && (dlgGetValue(d, kMean) || dlgGetValue(d, kRange) || dlgGetValue(d, kStd));
    if (r->index == 1) ok = ok && (dlgGetValue(d, kIndiv) || dlgGetValue(d, kMovRange));
    dlgEnableItemIf(d, kItemOK, ok);
    dlgEnableItemIf(d, kKnown, roleRows(r, 1) > 0);
}

// Collects the columns of role k in an array that the caller must free with MEMFree or hand over.
// The pointer starts out null, so freeing it is harmless when nothing was collected.
static int32_t readRole(ShwDlgRun *r, int32_t k, SmdVar ***out) {
    void *a = nullptr;
    int32_t n = svListGetStack(r->lists[0].list, r->lists[k].list, r->lists[k].rowMap, &a, (int16_t)sizeof(SmdVar *));
    *out = static_cast<SmdVar **>(a);
    return n;
}

// A number field takes the focus with its text selected, so typing replaces it.
static void focusNumber(ShwDlgRun *r, int16_t item) {
    dlgFocusItem(r->d, &r->st, item);
    dlgSelectText(r->d, item, nullptr);
}

static bool itemShown(DialogPtr d, int16_t item) {
    Rect rc;
    dlgGetItemRect(d, item, &rc);
    // Hiding a dialog item shifts it 16384 to the right, so an item at 100 moves to 16484. A left
    // edge below 8192 therefore means that the item is visible.
    return rc.left < 8192;
}

// After the chart type is arranged the focused field shows its whole text
// selected, so that typing replaces it; one the type hides hands the keys
// to the first field shown.
static void focusShownField(ShwDlgRun *r) {
    DlgState &st = r->st;
    if (st.focusIndex < 1 || st.tabOrder[st.focusIndex] <= 0) return;
    // The last two digits of the tab entry are the item number. Entries of zero or less are not
    // edit fields and were turned away above.
    int16_t focused = int16_t(st.tabOrder[st.focusIndex] % 100);
    if (itemShown(r->d, focused)) {
        dlgSelectText(r->d, focused, nullptr);
        return;
    }
    for (int16_t it : {kSize, kWeight, kKValue, kSecond})
        if (itemShown(r->d, it)) {
            focusNumber(r, it);
            return;
        }
    // Reached when none of the four fields is visible, as on the variability chart; the keys then
    // go to the column list.
    dlgFocusItem(r->d, &st, -kColumns);
}

// A sample column and a constant size are alternatives. Gaining the column empties the size, and
// losing it brings back the stored or default size, ready for typing.
static void roleListsChanged(ShwDlgRun *r, ShwPref *p) {
    if (roleRows(r, 3) > 0) {
        shwDlgSetSubgroupSize(r->d, r->index, -1);
    } else if (r->index != 9) {
        shwDlgSetSubgroupSize(r->d, r->index, sizeOf(p, r->index));
        focusNumber(r, kSize);
    }
}

static void chooseType(ShwDlgRun *r, ShwPref *p) {
    int16_t chosen = int16_t(r->index + 1);
    Point where = {0, 0};
    // Waits for the mouse button to come up before the menu is opened.
    while (StillDown()) {
    }
    if (!r->typeMenu || !dlgPopupSelect(where, r->typeMenu, &chosen, r->d, kTypeBox)) return;
    if (chosen < 1 || chosen > 10 || chosen - 1 == r->index) return;
    // Must run while r->index still names the old chart, or its entries would be stored under the
    // new one. The result is ignored, so a bad entry does not stop the change of type.
    shwDlgRead(r, p);
    r->index = chosen - 1;
    for (int16_t i = 1; i <= 10; i++) CheckItem(r->typeMenu, i, i == chosen);
    // At index 1 the size field is in use without the check box, so the box is cleared. Elsewhere
    // a constant size is assumed unless a sample column is present.
    if (r->index == 1) dlgSetValue(r->d, kSizeGiven, 0);
    else if (r->index != 9) dlgSetValue(r->d, kSizeGiven, roleRows(r, 3) == 0);
    shwDlgShowType(r, p);
    if (r->index == 6 || r->index == 7) focusNumber(r, kWeight);
    else if (r->index != 9 && (r->index == 1 || dlgGetValue(r->d, kSizeGiven))) focusNumber(r, kSize);
    focusShownField(r);
}

// Puts the stored value of the newly chosen mode in the field; a number typed for the previous
// mode and not yet read is replaced.
static void radioChosen(ShwDlgRun *r, ShwPref *p, int16_t item) {
    DialogPtr d = r->d;
    dlgRadioGroup(d, kRadioK, kRadioH, item);
    showKValue(d, p, item);
    focusNumber(r, kKValue);
    if (r->index == 8) {
        show(d, kKLabel, item == kRadioH);
        show(d, kBetaLabel, item != kRadioH);
    }
}

static void toggleExclusive(DialogPtr d, int16_t item, int16_t other) {
    int16_t on = dlgToggleCheck(d, item);
    if (on) dlgUncheckDisable(d, other);
    else dlgEnableItem(d, other);
}

// If an offered test is off, the button turns on the whole offer; otherwise it clears it. With a
// mask of 15 and tests 1 and 3 on, one press sets all four and the next clears them.
static void allTests(ShwDlgRun *r, const ShwPref *p) {
    uint32_t avail = uint32_t(uint16_t(p->testsAvail[r->index]));
    bool someOff = false;
    for (int16_t t = 0; t < 9; t++)
        if (((avail >> t) & 1) && !dlgGetValue(r->d, int16_t(kTest1 + t))) someOff = true;
    for (int16_t t = 0; t < 9; t++)
        if ((avail >> t) & 1) dlgSetValue(r->d, int16_t(kTest1 + t), someOff);
}

// The label column doubles as the sample column for the charts of subgroups.
static void labelAdded(ShwDlgRun *r) {
    int32_t i = r->index;
    if ((i == 0 || i == 6 || i == 7 || i == 8) && roleRows(r, 3) == 0 && roleRows(r, 2) > 0 && r->lists[2].rowMap) {
        int16_t row = r->lists[2].rowMap[0];
        svListDeselectAll(r->lists[0].list);
        // The list code adds whatever is selected, so the label's row is made the sole selection
        // before it is added to role 3, and the selection is cleared afterwards.
        svListSelectCell(r->lists[0].list, Cell{row, 0});
        dlgListAddSelected(&r->g, r->g.roleFlags, 0, 3, -1, 0);
        svListDeselectAll(r->lists[0].list);
        shwDlgSetSubgroupSize(r->d, i, -1);
    }
}

// Returns 1 accepted, 0 cancelled, 2 hand over to the variability dialog.
static int32_t runLoop(ShwDlgRun *r, ShwPref *p, SmdVar **sampleOut, SmdVar **labelOut) {
    DialogPtr d = r->d;
    for (;;) {
        int16_t item = dlgStateStep(d, &r->st);
        if (item == kItemCancel) return 0;
        switch (item) {
            case kItemOK: {
                int16_t bad = shwDlgRead(r, p);
                // A bad entry keeps the dialog open with the faulty field selected.
                if (bad) {
                    SysBeep(10);
                    focusNumber(r, bad);
                    break;
                }
                SmdVar **s = nullptr, **l = nullptr;
                int32_t ns = readRole(r, 3, &s), nl = readRole(r, 2, &l);
                *sampleOut = ns > 0 && s ? s[0] : nullptr;
                *labelOut = nl > 0 && l ? l[0] : nullptr;
                // The arrays can go at once, because what was kept are the column pointers, not
                // places in the arrays.
                MEMFree(&s);
                MEMFree(&l);
                return 1;
            }
            case kProcessList:
            case kLabelList:
            case kSampleList:
            case kRemove:
            // With a changed sample role, the size field and its check box may have to switch
            // over.
            case kAddSample: roleListsChanged(r, p); break;
            case kAddProcess:
                if (roleRows(r, 3) == 0 && r->index != 9) focusNumber(r, kSize);
                break;
            case kAddLabel: labelAdded(r); break;
            case kSizeGiven: {
                int16_t on = dlgToggleCheck(d, kSizeGiven);
                shwDlgSetSubgroupSize(d, r->index, on ? sizeOf(p, r->index) : -1);
                break;
            }
            case kRadioK:
            case kRadioAlpha:
            case kRadioH: radioChosen(r, p, item); break;
            case kRange: toggleExclusive(d, kRange, kStd); break;
            case kStd: toggleExclusive(d, kStd, kRange); break;
            case kMean:
            case kIndiv:
                dlgToggleCheck(d, item);
                testsShow(r, p);
                break;
            case kMovRange:
            case kDataUnits: dlgToggleCheck(d, item); break;
            case kTwoSided:
                if (dlgToggleCheck(d, kTwoSided)) {
                    dlgEnableItem(d, kRadioK);
                    dlgEnableItem(d, kRadioAlpha);
                } else {
                    // Turning two-sided off leaves h as the one possible mode, so the value and
                    // its label are switched over too.
                    dlgUncheckDisable(d, kRadioK);
                    dlgUncheckDisable(d, kRadioAlpha);
                    radioChosen(r, p, kRadioH);
                }
                break;
            case kLimits: {
                Str255 prompt;
                GetIndString(prompt, 129, 28);
                SmdTable *chosen = r->limits;
                // The chosen table replaces the earlier one just when the selection succeeds, so
                // cancelling keeps the previous limits.
                if (dlgSelectTable(appCurrentTable(), prompt, 6401, &chosen)) r->limits = chosen;
                break;
            }
            case kKnown: {
                SmdVar **procs = nullptr;
                int32_t np = readRole(r, 1, &procs);
                // Uses the type on screen, since the settings may still hold the previous index.
                if (np > 0) shwKnownParmsDialog(shwKnownStore(), r->table, procs, np, r->index);
                MEMFree(&procs);
                break;
            }
            case kAllTests: allTests(r, p); break;
            case kTypeBox:
            case kTypeLabel: chooseType(r, p); break;
            case kSize:
                // Using the size field implies a constant size, so its check box is ticked. Index
                // 1 has no such box.
                if (r->index != 1) dlgSetValue(d, kSizeGiven, 1);
                break;
            case kSave: {
                int16_t bad = shwDlgRead(r, p);
                if (bad) {
                    SysBeep(10);
                    focusNumber(r, bad);
                } else savePref(p);
                break;
            }
            case kVariSwitch: return 2;
            default:
                if (item >= kTest1 && item < kTest1 + 9) dlgToggleCheck(d, item);
                break;
        }
        enableAfterItem(r);
    }
}

static bool openDialog(ShwDlgRun *r, SmdTable *t) {
    r->lists[0].excludeMask = 8;
    r->lists[1].maxRows = -1;
    r->lists[1].roleMask = 4;
    r->lists[2].maxRows = 1;
    r->lists[2].roleMask = 32;
    r->lists[3].maxRows = 1;
    r->lists[3].roleMask = 16;
    // Static because the dialog state keeps pointers to these tables after this function returns.
    // The tab table is cleared for each launch, since it would otherwise keep the previous one's
    // entries.
    static DlgItemKey keys[4];
    static int16_t tab[9];
    static DlgTextItems text[13] = {4, kSize, kWeight, kKValue, kSecond, 31, 31, 31, 31, 0, 0, 0, 0};
    memset(tab, 0, sizeof tab);
    r->st.textItems = text;
    r->st.helpItem = 3;
    r->st.helpTopic = 6401;
    r->st.tabOrder = tab;
    r->st.listGroup = &r->g;
    r->st.flags = 1;
    r->st.keyCount = 4;
    r->st.keyTable = keys;
    r->g.removeItem = kRemove;
    r->g.firstListItem = kColumns;
    r->g.firstAddItem = kAddProcess;
    r->g.listCount = 4;
    r->g.lists = r->lists;
    dlgFillItemTable(keys, 4, kRemove, '0');
    r->d = dlgLaunchOpen(t, &r->st, 158, 0);
    if (!r->d) return false;
    dlgSetText(r->d, 5, smdGetNameC(t));
    r->typeMenu = menuInsertById(67);
    dlgSetItemProc(r->d, kTypeBox, drawTypeBox);
    for (int16_t it : {47, 48, 49}) dlgSetItemProc(r->d, it, drawLine);
    return true;
}

// Runs the dialog and returns 1 with a spec in *outDlg and the columns in roles, or 0 when
// cancelled or failed. The settings are edited in place, so entries already read before a cancel
// remain in memory.
int32_t shwLaunchDialog(SmdTable *t, SmdRoles *roles, void **outDlg) {
    *outDlg = nullptr;
    ShwPref *p = shwPrefCurrent();
    // The old column lists are released first, since a successful launch overwrites yList.
    smdRolesFreeLists(roles);
    ShwDlgRun run = {};
    gRun = &run;
    run.index = p->chartIndex;
    run.table = t;
    if (!openDialog(&run, t)) {
        // gRun points at a local variable, so it has to be cleared on each way out.
        gRun = nullptr;
        return 0;
    }
    DialogPtr d = run.d;
    if (run.typeMenu)
        for (int16_t i = 1; i <= 10; i++) CheckItem(run.typeMenu, i, i == run.index + 1);
    dlgSetValue(d, kRadioH, (p->flags & 0x0008) != 0);
    bool alpha = (p->flags & 0x0004) && p->alpha > 0 && p->alpha < 1;
    dlgSetValue(d, alpha ? kRadioAlpha : kRadioK, 1);
    dlgSetValue(d, kSizeGiven, run.index != 1);
    run.st.flags = 0;
    int32_t rc = 0;
    SmdVar *sample = nullptr, *label = nullptr;
    if (dlgStateShow(d, &run.st, 1)) {
        shwDlgShowType(&run, p);
        focusShownField(&run);
        enableAfterItem(&run);
        for (;;) {
            rc = runLoop(&run, p, &sample, &label);
            if (rc != 1) break;
            SmdVar **procs = nullptr;
            int32_t np = readRole(&run, 1, &procs);
            ShwDlg *spec = nullptr;
            // Without process columns, or without memory, the result is -1 and no spec, which ends
            // the launch without an alert. A positive message is shown and the user returns to the
            // dialog.
            int32_t msg = np > 0 ? shwDlgFromPref(p, sample, label, run.limits, &spec) : -1;
            if (msg > 0) {
                alertIndString(129, int16_t(msg));
                // These three messages concern the subgroup size, so the focus goes to that field.
                if (msg == 3 || msg == 44 || msg == 27) focusNumber(&run, kSize);
                MEMFree(&procs);
                continue;
            }
            if (!spec) {
                MEMFree(&procs);
                rc = 0;
                break;
            }
            int32_t taken = shwDlgTakeParms(&spec, shwKnownStore(), t, procs, np, p->chartIndex);
            // Refused: the values are asked for; accepting them accepts the launch.
            if (taken < 0 && shwKnownParmsDialog(shwKnownStore(), t, procs, np, p->chartIndex))
                taken = shwDlgTakeParms(&spec, shwKnownStore(), t, procs, np, p->chartIndex);
            // Neither the spec nor the column array has been handed over yet, so both are freed. A
            // negative result returns to the dialog, and zero ends the launch.
            if (taken <= 0) {
                MEMFree(&spec);
                MEMFree(&procs);
                if (taken < 0) continue;
                rc = 0;
                break;
            }
            // The array now belongs to roles and the spec to the caller, so neither is freed here.
            roles->yList = procs;
            roles->yCount = np;
            roles->freq = sample;
            roles->label = label;
            spec->processCount = np;
            *outDlg = spec;
            break;
        }
    }
    // The window and menu are gone before the variability dialog opens, so the two are not on
    // screen together.
    dlgLaunchClose(d, &run.st);
    if (run.typeMenu) DeleteMenu(67);
    gRun = nullptr;
    if (rc == 2) return variLaunchDialog(t, roles, outDlg);
    return rc == 1 && *outDlg ? 1 : 0;
}
