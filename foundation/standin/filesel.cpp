// Stand-in for file selection until the file dialogs are built: no file
// is ever chosen, so a table that has none is not saved.
#include "foundation/safesave.h"

Boolean fileSelectSave(SmdTable *) { return false; }
