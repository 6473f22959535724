// Stand-in for the kit's Dialog Manager calls the host makes, until the
// kit's dialogs are built.
#include "kit/types.h"

void SetDialogItemText(Handle, ConstStr255Param) {}
