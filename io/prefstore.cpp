// Loading and saving the text preferences in the preferences file. Kept
// apart from the records so that only the shell's quit pulls in the
// preferences file.
#include <cstring>

#include "io/textprefs.h"
#include "kit/resource.h"
#include "shell/prefs.h"

bool txtPrefsImportLoaded(void);
bool txtPrefsExportLoaded(void);

static void loadRecord(const char (&type)[5], void *rec, int32_t size) {
    Handle h = prefGetResource(kitFourCC(type), 200);
    if (h && *h && GetHandleSize(h) >= size) memcpy(rec, *h, (size_t)size);
    if (h) ReleaseResource(h);
}

void txtImpLoadPrefs(void) {
    ImportPref *p = txtImpGetPrefs();
    ImportPref stored = *p;
    loadRecord("IMPF", &stored, (int32_t)sizeof stored);
    // The option word is stored least significant byte first.
    const uint8_t *b = (const uint8_t *)&stored;
    stored.options = (uint16_t)(b[0] | b[1] << 8);
    if (stored.otherFieldText[0] > 8) stored.otherFieldText[0] = 8;
    if (stored.otherLineText[0] > 8) stored.otherLineText[0] = 8;
    *p = stored;
}

void txtExpLoadPrefs(void) {
    ExportPref *p = txtExpGetPrefs();
    ExportPref stored = *p;
    loadRecord("EXPT", &stored, (int32_t)sizeof stored);
    if (stored.fieldDelim[0] > 19) stored.fieldDelim[0] = 19;
    if (stored.lineEnd[0] > 19) stored.lineEnd[0] = 19;
    if (stored.before < 1 || stored.before > 3) stored.before = 1;
    *p = stored;
}

static void saveRecord(const char (&type)[5], const void *rec, int32_t size, ConstStr255Param name) {
    Handle h = NewHandle(size);
    if (!h) return;
    memcpy(*h, rec, (size_t)size);
    prefPutResource(kitFourCC(type), 200, h, name);  // the file owns it now
}

void txtPrefsSave(void) {
    if (txtPrefsImportLoaded()) {
        ImportPref p = *txtImpGetPrefs();
        uint8_t *b = (uint8_t *)&p;
        uint16_t w = p.options;
        b[0] = (uint8_t)w;
        b[1] = (uint8_t)(w >> 8);
        saveRecord("IMPF", &p, (int32_t)sizeof p, PSTR("ImportPref"));
    }
    if (txtPrefsExportLoaded()) saveRecord("EXPT", txtExpGetPrefs(), (int32_t)sizeof(ExportPref), PSTR("ExportPref"));
}
