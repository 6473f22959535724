// The headless Save QOB File dialog: the answered name's extension picks
// the format, as the dialog's format buttons do on Windows (a .QOB name
// the native table, .XPT a transport file, .TXT text, .HTM an HTML table);
// any other name keeps the format chosen last.
#include "foundation/expopts.h"
#include "foundation/filesel.h"
#include "host/headless/headless.h"
#include "host/services.h"

#include <cstring>

static bool hasExtension(const unsigned char *name, const char *ext) {
    size_t n = name[0], k = std::strlen(ext);
    if (n <= k || name[n - k] != '.') return false;
    for (size_t i = 0; i < k; ++i)
        if ((name[n - k + 1 + i] | 0x20) != ext[i]) return false;
    return true;
}

int16_t hostGetSaveTableFile(SFReply *reply, ConstStr255Param) {
    if (!headlessAnswerFile(reply, false, true)) return 0;
    if (hasExtension(reply->fName, "qob")) fileSetSelectKind(1);
    else if (hasExtension(reply->fName, "xpt")) fileSetSelectMode(0);
    else if (hasExtension(reply->fName, "txt")) fileExportOptionsApply();
    else if (hasExtension(reply->fName, "htm")) fileSetSelectKind(0x4000);
    return 1;
}
