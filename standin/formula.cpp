// Stand-in for the formula engine's calculator: nothing is drawn or shown.
#include "formula/services.h"

void calcShowWindow(ExprRecord *) {}
PicHandle exprDrawPicture(ExprRecord *, ExprNodes) { return nullptr; }
int32_t calcRedraw(ExprRecord *) { return 0; }
// Picking a function in the calculator is refused; the defaults are freed.
int32_t exprInsertFunction(ExprRecord *, FrmDescriptor *, ExprNodes defaults, int32_t, int32_t) {
    exprNodesDispose(defaults);
    return 1;
}
// Without the calculator there is no undo state to keep and no selection
// shown to replace: the change is dropped.
int32_t calcSaveUndo(ExprRecord *) { return 0; }
int32_t calcReplaceSelection(ExprRecord *, ExprNodes nodes) {
    exprNodesDispose(nodes);
    return 0;
}
