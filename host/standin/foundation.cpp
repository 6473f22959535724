// Stand-in for the foundation library's services the host calls, until the
// library is built.
#include "host/upcalls.h"
#include "kit/list.h"

void utilArrowCursor(void) {}
void dlgRefreshWindow(WindowPtr) {}
int16_t alertShow(int16_t, int16_t, AlertFilterProc) { return 1; }
void fileSetSelectKind(int16_t) {}
void fileSetSelectMode(int16_t) {}
void fileSetMemberName(const char *) {}
void fileSetSaveOption(int16_t) {}
int16_t fileGetSaveOption(void) { return 0; }
void fileExportOptionsApply(void) {}
void fileExportOptionsDialog(void) {}
OSErr fileOpenFork(int16_t, ConstStr255Param, int16_t, int16_t *) { return -43; }
void alertFileError(OSErr, int16_t, int16_t, ConstStr255Param) {}
void svListColorLDEF(int16_t, Boolean, Rect *, Cell, int16_t, int16_t, ListHandle) {}
