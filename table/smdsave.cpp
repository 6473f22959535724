// Saving a table into its file: the owners' save message, the native
// writer, and the safe save around them.
#include "foundation/safesave.h"
#include "table/smdfile.h"
#include "table/smdlisten.h"

int32_t smdSaveSafely(SmdTable *t) {
    FileSpecRec before = t->spec;
    int16_t ref = fileSafeSaveBegin(t);
    int32_t r = ref ? smdSave(t, ref) : -1;
    if (ref && fileSafeSaveEnd(t, ref, r == 0)) {
        t->modified = 0;
        return 0;
    }
    // A file chosen for this save only stays the table's file once saved.
    t->spec = before;
    return -1;
}
