// Test double for import and export: saving the import preferences is
// recorded; nothing is imported.
#include "io/services.h"

#include <cstring>
#include "shell/tests/doubles/doubles.h"

#include "foundation/alerts.h"

// No import preferences to apply: the record stays as it is.
Boolean txtImpFileInfoFromPrefs(FileSpecRec *) { return 1; }
SmdTable *txtImpReadFile(FileSpecRec *, int16_t, TxtImpReadProc, void *) {
    alertNotImplemented();
    return nullptr;
}
void txtPrefsSave(void) { standinTraceAdd("txtPrefsSave"); }
int32_t xptImport(FileSpecRec *, int16_t) {
    alertNotImplemented();
    return 0;
}

// No file is a transport or flow-cytometry file here.
bool xptIsHeader(const uint8_t *, const char *) { return false; }
SmdTable *fcsImport(FileSpecRec *, int16_t) { return nullptr; }

// Not a data set (-50): callers go on to open the file as a file.
int16_t wvImpOpen(FileSpecRec *, int16_t) { return -50; }
int16_t wvImpClose(void) { return 0; }
void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount) {
    name[0] = label[0] = 0;
    *obsCount = 0;
    *varCount = 0;
}
int32_t wvReadColumnInfo(int32_t, uint8_t *, unsigned char *) { return -50; }
int32_t wvReadRow(uint8_t **) { return -50; }

// The text-import and text-export preference records, kept in memory (the
// export record starts as tab, CR LF, label 1).
static ImportPref gImp;
static ExportPref gExp = {{1, 9}, {2, 13, 10}, 1};

ImportPref *txtImpGetPrefs(void) { return &gImp; }
void txtImpSetPrefs(const ImportPref *prefs) {
    if (prefs != &gImp) gImp = *prefs;
}
ExportPref *txtExpGetPrefs(void) { return &gExp; }
// No export translators: the journal opens without them.
const JrnTranslatorGlue *xtndGlue(void) { return nullptr; }
void xptSetShowProc(XptShowProc) {}
void xptShowMember(SmdTable *, Boolean, Boolean) {}
void clearAccessSetOpener(ClearAccessOpenProc) {}
