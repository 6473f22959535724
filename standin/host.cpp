// Stand-in for the Windows host's module not built yet: the Import Text
// dialog with its options hook.
#include "host/hostglobals.h"
#include "host/services.h"

// No file is chosen.
int16_t hostGetImportTextFile(SFReply *reply) {
    reply->good = 0;
    return 0;
}
