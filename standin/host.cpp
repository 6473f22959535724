// Stand-in for the Windows host's modules not built yet: toolbar and
// tooltips, About and splash, clipboard exchange, serial capture, the
// optional libraries, mail, font preferences and sounds.
#include "host/hostglobals.h"
#include "host/services.h"

void commQueuePush(int16_t, HGLOBAL block) { GlobalFree(block); }

// Nothing to keep in step, reset, bind, send or play.
void commResetQueues(void) {}
void commStartFromTool(SmdTable *, SmdVar *, Handle) {}

// The Import Text dialog with its options hook is not written yet: no file.
int16_t hostGetImportTextFile(SFReply *reply) {
    reply->good = 0;
    return 0;
}
