// Stand-in for the import and export services the host calls.
#include "host/upcalls.h"

void txtImpFileInfoFromPrefs(void *) {}
int16_t wvImpOpen(SvdOpenRequest *, int16_t) { return 0; }
void wvImpClose(void) {}
