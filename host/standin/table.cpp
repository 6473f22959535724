// Stand-in for the data table's services the host calls, until it is built.
#include "host/upcalls.h"
#include "kit/list.h"

int16_t svdWindowPoint(WindowPtr, int16_t, int16_t) { return 0; }
int16_t svdOpenDocument(SvdOpenRequest *, int16_t, int16_t, int16_t) { return 0; }
void svdColumnListLDEF(int16_t, Boolean, Rect *, Cell, int16_t, int16_t, ListHandle) {}
