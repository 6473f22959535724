// The one flag byte of the start-up facts that a resume clears: the
// background state, which the facts keep as its inverse, "in foreground".
// A file of its own: the facts belong to the shell, so only programs that
// link the shell take it.
#include "foundation/alerts.h"
#include "shell/appmain.h"

void utilClearEnvByte(void) { appEnvironment()->inForeground = 1; }
