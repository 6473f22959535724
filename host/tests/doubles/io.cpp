// Test double of the text import's preferences for the window procedures'
// tests: a dropped text file gets no delimiter record.
#include "io/services.h"
#include "io/textprefs.h"

Boolean txtImpFileInfoFromPrefs(FileSpecRec *) { return 1; }
ExportPref *txtExpGetPrefs(void) {
    static ExportPref p = {};
    return &p;
}
ImportPref *txtImpGetPrefs(void) {
    static ImportPref p = {};
    return &p;
}
void txtImpSetPrefs(const ImportPref *) {}
int16_t wvImpOpen(FileSpecRec *, int16_t) { return 0; }
int16_t wvImpClose(void) { return 0; }
