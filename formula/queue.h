// Requests to evaluate rows of a formula: a record joins the evaluation
// queue once and widens its pending range with every further request. The
// evaluator that drains the queue runs later, from the idle list.
#pragma once
#include "formula/record.h"

void exprQueueRows(ExprRecord *rec, int32_t first, int32_t end);
int32_t exprQueueAll(ExprRecord *rec);
void exprDequeue(ExprRecord *rec);
void exprQueueRemove(ExprRecord *rec);
ExprRecord *exprQueueHead(void);
void exprQueueClear(void);
