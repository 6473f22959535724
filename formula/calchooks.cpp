// The calculator's entry points for the rest of the engine: procedure
// pointers that calcInstall (with the window code) sets, so that the
// modules calling them pull in nothing of the window.
#include "formula/calc.h"

static CalcEntryPoints gEntry;

void calcSetEntryPoints(const CalcEntryPoints *e) { gEntry = e ? *e : CalcEntryPoints{}; }

void calcShowWindow(ExprRecord *rec) {
    if (gEntry.show) gEntry.show(rec);
}
int32_t calcRedraw(ExprRecord *rec) { return gEntry.redraw ? gEntry.redraw(rec) : 0; }
PicHandle exprDrawPicture(ExprRecord *rec, ExprNodes nodes) {
    return gEntry.picture ? gEntry.picture(rec, nodes) : nullptr;
}
// Without the calculator, picking a function is refused and the defaults freed.
int32_t exprInsertFunction(ExprRecord *rec, FrmDescriptor *d, ExprNodes defaults, int32_t position, int32_t selection) {
    if (gEntry.insert) return gEntry.insert(rec, d, defaults, position, selection);
    exprNodesDispose(defaults);
    return 1;
}
void calcDisposeWindow(ExprRecord *rec) {
    if (gEntry.dispose) gEntry.dispose(rec);
}
// Without the calculator there is no undo state to keep and no selection
// shown to replace: the change is dropped.
int32_t calcSaveUndo(ExprRecord *rec) { return gEntry.saveUndo ? gEntry.saveUndo(rec) : 0; }
int32_t calcReplaceSelection(ExprRecord *rec, ExprNodes nodes) {
    if (gEntry.replaceSelection) return gEntry.replaceSelection(rec, nodes);
    exprNodesDispose(nodes);
    return 0;
}
