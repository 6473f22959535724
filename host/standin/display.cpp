// Stand-in for the report and display tree's services the host calls.
#include "host/upcalls.h"

Boolean jrnIsJournalWindow(WindowPtr) { return 0; }
