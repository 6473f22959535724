// Double of the import subsystem's preferences save at quit, for the
// shell's tests: it only records that it was called.
#include "io/textprefs.h"
#include "shell/standin/standin.h"

void txtPrefsSave(void) { standinTraceAdd("txtPrefsSave"); }
