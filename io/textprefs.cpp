// Text import and export preferences.
#include "io/textprefs.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"

// Keeps one import and one export record in memory and fills each from stored preferences at its
// first request. The get methods hand out a pointer to the shared record, so a change made through
// it is seen by later callers. For a text file, the import record is turned into a 12-byte block
// of counted delimiter lists.
static const ImportPref kImportDefaults = {1, 2, 1, 1, 0, 0, 0, 2, 1, 1, 0, 0, {0, 0, 0}, {0}, {0}};
static ImportPref gImport = kImportDefaults;
static ExportPref gExport;
static bool gImportLoaded, gExportLoaded;

bool txtPrefsImportLoaded(void) { return gImportLoaded; }
bool txtPrefsExportLoaded(void) { return gExportLoaded; }

static void exportDefaults(ExportPref *p) {
    memset(p, 0, sizeof *p);
    p->fieldDelim[0] = 1;
    p->fieldDelim[1] = '\t';
    p->lineEnd[0] = 2;
    p->lineEnd[1] = '\r';
    p->lineEnd[2] = '\n';
    p->before = 1;
}

void txtPrefsReset(void) {
    gImport = kImportDefaults;
    exportDefaults(&gExport);
    gImportLoaded = gExportLoaded = false;
}

ImportPref *txtImpGetPrefs(void) {
    if (!gImportLoaded) {
        // The flag goes up before the load, so a load that itself asks for the record gets the
        // current one instead of recursing.
        gImportLoaded = true;
        txtImpLoadPrefs();
    }
    return &gImport;
}

ExportPref *txtExpGetPrefs(void) {
    if (!gExportLoaded) {
        gExportLoaded = true;
        exportDefaults(&gExport);
        txtExpLoadPrefs();
    }
    return &gExport;
}

int32_t txtImpParseDelimiter(ConstStr255Param text, uint8_t *out, int16_t message) {
    *out = 0;
    int32_t n = text ? text[0] : 0;
    if (n == 0) return 1;
    if (n == 1) {
        *out = text[1];
        return 1;
    }
    // At least one digit must follow the "0x": "0x1F" gives 1 * 16 + 15 = 31, while "0x" alone
    // gets the message.
    if (n > 2 && text[1] == '0' && text[2] == 'x') {
        int32_t v = 0;
        bool ok = true;
        for (int32_t i = 3; i <= n && ok; i++) {
            unsigned char c = text[i];
            int32_t d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (d < 0) ok = false;
            else v = v * 16 + d;
            // Stopping at 256 also keeps v from overflowing on a long text.
            if (v >= 256) ok = false;
        }
        if (ok) {
            *out = (uint8_t)v;
            return 1;
        }
    }
    alertIndString(4253, message);
    return 0;
}

// A stored Pascal string is cut to what its field holds.
static void clampText(unsigned char *s, int32_t max) {
    if (s[0] > max) s[0] = (unsigned char)max;
}

void txtImpSetPrefs(const ImportPref *p) {
    ImportPref copy = *p;
    clampText(copy.otherFieldText, 8);
    clampText(copy.otherLineText, 8);
    uint8_t c = 0;
    // The byte replaces the on/off flag, so an empty or rejected text switches this delimiter off.
    if (copy.otherField) copy.otherField = txtImpParseDelimiter(copy.otherFieldText, &c, 25) ? c : 0;
    if (copy.otherLine) copy.otherLine = txtImpParseDelimiter(copy.otherLineText, &c, 26) ? c : 0;
    // Called for its effect: it marks the record loaded, so a later first request cannot load over
    // the new values.
    txtImpGetPrefs();
    gImport = copy;
}

void txtImpInfoFromRecord(const ImportPref *p, uint8_t *info) {
    memset(info, 0, txtInfoSize);
    info[1] = (uint8_t)((p->blankSingle ? 1 : 0) + (p->blankRuns ? 2 : 0));
    int32_t n = 0;
    if (p->tab) info[2 + n++] = '\t';
    if (p->comma) info[2 + n++] = ',';
    if (p->otherField) info[2 + n++] = p->otherField;
    // With only a blank rule chosen, the list still gets a tab.
    if (n == 0 && info[1] != 0) info[2 + n++] = '\t';
    info[0] = (uint8_t)n;
    int32_t m = 0;
    // At most three field bytes fill 2 to 4 and four line bytes fill 7 to 10, so both lists fit.
    if (p->cr) info[7 + m++] = '\r';
    if (p->lf) info[7 + m++] = '\n';
    if (p->semicolon) info[7 + m++] = ';';
    if (p->otherLine) info[7 + m++] = p->otherLine;
    if (m == 0) info[7 + m++] = '\r';
    info[6] = (uint8_t)m;
}

Boolean txtImpFileInfoFromPrefs(FileSpecRec *rec) {
    if (!rec->options) rec->options = MEMNewClear(txtInfoSize, PSTR("textfileInfo"));
    if (!rec->options) return 0;
    const ImportPref *p = txtImpGetPrefs();
    rec->kind = (uint16_t)(p->options | txtOptText);
    txtImpInfoFromRecord(p, (uint8_t *)rec->options);
    return 1;
}
