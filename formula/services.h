// Services of the formula engine: node arrays, the function registry,
// formula records and their table link, the stored formats, parameter and
// variable lists, node builders, type rules and the correctness pass, the
// evaluator with every function's values, the checks before evaluation,
// differentiation and the linear-combination builder. The calculator, with
// the layout and drawing of formulas.
#pragma once
#include "formula/nodes.h"
#include "formula/registry.h"
#include "formula/record.h"
#include "formula/queue.h"
#include "formula/stored.h"
#include "formula/oldformat.h"
#include "formula/parmlist.h"
#include "formula/builders.h"
#include "formula/typerules.h"
#include "formula/correct.h"
#include "formula/eval.h"
#include "formula/check.h"
#include "formula/lincomb.h"
#include "formula/simplify.h"
#include "formula/calc.h"
#include "kit/quickdraw.h"

// Start-up of the engine: registry, evaluator on the idle list, the formula
// menu and the calculator's window kind; 0 when it failed.
Boolean exprInit(void);
