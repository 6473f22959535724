// Stand-in for the model fitting core's name binding: a name binds to the column of exactly that name, asking nobody.
#include "fit/core/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"

// Remembers which column each name was bound to, in a cleared block of fixed size. mdlBindColumn
// searches these pairs first, then the table, and adds what it finds so that later calls give the
// same column.
struct StandinBinding {
    Str31 name;
    SmdVar *column;
};
struct StandinBindings {
    int32_t count;
    StandinBinding entry[64];
};

void *mdlBindingsNew(void) { return MEMNewClear((int32_t)sizeof(StandinBindings), PSTR("bindings")); }

void mdlBindingsDispose(void *b) {
    if (b) MEMFreePtr(b);
}

SmdVar *mdlBindColumn(ConstStr255Param name, SmdTable *t, void *bindings) {
    StandinBindings *b = (StandinBindings *)bindings;
    for (int32_t i = 0; b && i < b->count; i++)
        if (pstrEqual(b->entry[i].name, name)) return b->entry[i].column;
    SmdVar *v = t ? smdFindVar(t, name) : nullptr;
    if (v) mdlBindingsAdd(name, v, bindings);
    return v;
}

void mdlBindingsAdd(ConstStr255Param name, SmdVar *column, void *bindings) {
    StandinBindings *b = (StandinBindings *)bindings;
    // A full or absent list drops the pair silently; mdlBindColumn still returns the column.
    if (!b || b->count >= 64) return;
    pstrCopyMax(name, b->entry[b->count].name, 31);
    b->entry[b->count++].column = column;
}
