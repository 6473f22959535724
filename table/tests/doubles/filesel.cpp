// Test double of the file selection below the shell: no Save dialog runs
// here, so a table without a file chooses none.
#include "foundation/filesel.h"

Boolean fileSelectSave(SmdTable *) { return false; }
