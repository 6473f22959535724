// Stand-in for the host's serial capture start from a stored capture record.
#include "host/services.h"

void commStartFromTool(SmdTable *, SmdVar *, Handle) {}
