// The evaluation driver: a prepare pass over a subtree, evaluation at a row
// (children first; a node over constant children becomes constant for the
// rest of the pass), a finish pass; the idle job that drains the evaluation
// queue into the columns; evaluate-now; and the small value helpers every
// function's handlers share.
#pragma once
#include "formula/parmlist.h"
#include "formula/registry.h"

int32_t exprPrepareAll(ExprNode *root);
int32_t exprEvalNode(ExprNode *node);
int32_t exprEvalAtRow(ExprNode *node, int32_t row);
int32_t exprFinishAll(ExprNode *root);
// The array being evaluated; with an index wanted, the node's index in it
// (none when the node lies outside it).
ExprNodes exprCurrentNodes(ExprNode *node, int32_t *index);
// Tree steps for the evaluator: found at once in the array being evaluated,
// by the node array's own walk anywhere else.
ExprNode *exprEvalFirstChild(ExprNode *node);
ExprNode *exprEvalNextSibling(ExprNode *node);
ExprRecord *exprEvalFormula(ExprNode *node);
uint8_t *exprEvalPayload(ExprNode *node);
Boolean exprWaitForInputs(ExprRecord *rec);
int32_t exprEvalQueued(intptr_t arg1, intptr_t arg2);
int32_t exprEvalNow(ExprRecord *rec);
double *exprDeltaStepAddr(void);
// The Tables menu's switch that evaluates formulas automatically; the table
// commands install it at start-up (none: always on).
typedef Boolean (*ExprAutoEvalProc)(void);
void exprSetAutoEvalProc(ExprAutoEvalProc proc);
// The calculator's edit-in-progress flag: set, a queue request leaves a
// broadcast pending for the end of the evaluation.
void exprSetEditInProgress(Boolean on);

// ---- values of nodes
OSErr exprValueCopy(const ExprValue *source, ExprValue *destination);
ExprValue exprNodeValue(ExprNode *node);
// Copies a value into the node (its text handle reused or duplicated).
OSErr exprNodeTakeValue(ExprNode *node, const ExprValue *value);
OSErr exprNodeTakeNode(ExprNode *node, ExprNode *from);
// Missing by the node's result type; the node becomes constant.
void exprNodeSetMissing(ExprNode *node);
// The same without the constant flag (values that depend on the row).
void exprNodeClearValue(ExprNode *node);
void exprNodeSetNumber(ExprNode *node, double x);
void exprNodeSetState(ExprNode *node, uint16_t state);
OSErr exprNodeSetText(ExprNode *node, const void *chars, int32_t length);
Boolean exprNodeIsTrue(ExprNode *node);
// The k-th argument (from 0), or none.
ExprNode *exprNodeArg(ExprNode *node, int32_t k);
double exprMissing(void);

// ---- the compiled form of numeric formulas
// A function whose value depends on its numeric arguments alone, each of
// them evaluated first: its value (before the missing value is made
// canonical) from its arguments' values, missing past the last given.
typedef double (*ExprValueProc)(uint32_t code, const double *args);
// The procedure giving the node's value, or none (its handler must run).
ExprValueProc exprNumericValueProc(ExprNode *node);
ExprValueProc exprProbValueProc(ExprNode *node);
// A formula flattened into a program over doubles, built once for an
// evaluation pass after the prepare pass; none when the formula holds
// anything the program does not cover (the tree then evaluates it).
struct ExprProgram;
ExprProgram *exprProgramBuild(ExprRecord *rec, ExprNode *root);
void exprProgramDispose(ExprProgram *p);
// The root's value at the row, 0; 1 when the row needs the tree (it reads
// a cell not computed yet, or the tree would fail).
int32_t exprProgramRow(const ExprProgram *p, ExprRecord *rec, int32_t row, double *out);
// Off, every pass evaluates the tree (the tests compare the two).
void exprSetCompiledEval(Boolean on);
Boolean exprCompiledEval(void);

// Fills the prepare, evaluate, finish and assign slots of a function.
void exprEvalHandlers(uint32_t code, FrmHandlers *h);
// Each family fills the slots of its own codes; true when the code is its.
Boolean exprNumericHandlers(uint32_t code, FrmHandlers *h);
Boolean exprCompareHandlers(uint32_t code, FrmHandlers *h);
Boolean exprRefHandlers(uint32_t code, FrmHandlers *h);
Boolean exprTextHandlers(uint32_t code, FrmHandlers *h);
Boolean exprProbHandlers(uint32_t code, FrmHandlers *h);
Boolean exprAggregateHandlers(uint32_t code, FrmHandlers *h);
// The queue's request step that remembers a broadcast for the calculator.
void exprNoteQueueRequest(void);
// The record whose own change announcement is under way (its listener on
// its own column must not queue it again), or none.
ExprRecord *exprAnnouncingRecord(void);

// The three-way comparison under a mask (1 less, 2 equal, 4 greater).
Boolean exprCompareNodes(ExprNode *left, int32_t mask, ExprNode *right, double *out);
Boolean exprCompareWithNext(ExprNode *node, int32_t mask, double *out);
Boolean exprCompareArgs(ExprNode *node, int32_t mask);
// A comparison's mask (0: not a comparison); a range test's two masks.
int32_t exprCompareMask(uint32_t code);
Boolean exprRangeMasks(uint32_t code, int32_t *m1, int32_t *m2);
// The row a column reference or row-state node reads, or -1.
int32_t exprRefRow(ExprNode *node);
// The random seed every draw reads and advances (1 at start).
int32_t *exprSeedAddr(void);
// Payload sizes of the functions that keep generator state in their nodes.
uint16_t exprRandomPayloadSize(uint32_t code);
// List-wise (over an 'of  ' argument's items) or column-wise; the count of values.
int32_t exprAggregateCount(ExprNode *arg, Boolean *listWise);
int32_t exprCollectSorted(ExprNode *node, ExprNode *arg);
