// The export translator glue. See xtnd.h.
#include "io/xtnd.h"

#include <cstring>

#include "host/services.h"
#include "io/rtf.h"
#include "foundation/pstring.h"
#include "kit/file.h"

// Fills one static list with the RTF writer's entry and hands out its address, so the reply does
// not own the list. xtndInit must build it before an export looks for the translator's entry.
static XtndTranslatorList gList;
static Boolean gReady;

Boolean xtndInit(void) {
    if (gReady) return 1;
    sbSetText(PSTR("Initializing XTND"));
    if (xtndBuildTranslatorList() == 0) gReady = 1;
    return gReady;
}

int16_t xtndBuildTranslatorList(void) {
    std::memset(&gList, 0, sizeof gList);
    rtfTranslatorInfo(&gList);
    return 0;
}

Boolean xtndExportDialog(XtndReply *reply) {
    if (!hostGetSaveJournalFile(&reply->reply, reply->documentName)) return 0;
    reply->translator = &gList;
    return 1;
}

// A null list gives a null entry and still noErr, so the entry itself has to be checked.
OSErr xtndOpenTranslator(const XtndTranslatorList *list, JrnTranslatorProc *entry) {
    *entry = list ? list->entry : nullptr;
    return noErr;
}

OSErr xtndCloseTranslator(void) { return noErr; }

const XtndTranslatorList *xtndTranslatorList(void) { return &gList; }

const JrnTranslatorGlue *xtndGlue(void) {
    static const JrnTranslatorGlue glue = {xtndInit, xtndExportDialog, xtndOpenTranslator, xtndCloseTranslator};
    return &glue;
}
