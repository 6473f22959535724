// Stand-in for the formula engine's evaluator and calculator: type checks pass, nothing is evaluated or drawn.
#include "formula/services.h"

int32_t exprTypeCheck(ExprRecord *) { return 0; }
int32_t exprEvalQueued(intptr_t, intptr_t) { return 0; }
void calcShowWindow(ExprRecord *) {}
PicHandle exprDrawPicture(ExprRecord *, ExprNodes) { return nullptr; }
int32_t calcRedraw(ExprRecord *) { return 0; }
void exprNoteColumnChange(SmdVar *, int32_t) {}
void exprSetTypeMessage(int32_t) {}
// Picking a function in the calculator is refused; the defaults are freed.
int32_t exprInsertFunction(ExprRecord *, FrmDescriptor *, ExprNodes defaults, int32_t, int32_t) {
    exprNodesDispose(defaults);
    return 1;
}
