// Stand-in for the foundation library's services the host calls, until the
// library is built.
#include "host/upcalls.h"
#include "kit/list.h"

void utilArrowCursor(void) {}
int16_t alertShow(int16_t, int16_t, AlertFilterProc) { return 1; }
void alertFileError(OSErr, int16_t, int16_t, ConstStr255Param) {}
