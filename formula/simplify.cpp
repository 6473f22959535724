// Simplifying builders and the helpers of differentiation over node arrays.
#include "formula/simplify.h"
#include "formula/services.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include <cmath>
#include <cstring>

// Builds formula trees that fold literals as they are put together, compares trees by structure,
// and moves repeated subtrees into local variables of a record. The builders own their operands
// and dispose whatever does not end up in the result; a null array stands for 0 both as operand
// and as result. The extraction passes one table handle through three steps: exprCseIntern fills
// it so that an entry comes before the entries that refer to it, cseCountUses finds those
// references, and exprCseBuild folds the table back into one tree. Arrays in the table belong to
// it until the rebuild takes them out.
static ExprNode *root(ExprNodes a) { return exprNodeAt(a, 0); }

static bool literal(ExprNodes a, double *v) {
    ExprNode *r = root(a);
    if (!r || r->descriptor->code != kCodeNumber || exprNodesCount(a) != 1) return false;
    *v = r->value.d;
    return true;
}
static bool isLit(ExprNodes a, double want) {
    double v;
    return literal(a, &v) && v == want;
}
static ExprNodes lit(double v) { return exprMakeNumber(v); }
// Replaces two operands by one number; the caller has already worked out v, so the arrays can go
// first.
static ExprNodes both(ExprNodes a, ExprNodes b, double v) {
    exprNodesDispose(a);
    exprNodesDispose(b);
    return lit(v);
}
// The product or quotient is 0, which is returned as null and not as a number node.
static ExprNodes none(ExprNodes a, ExprNodes b) {
    exprNodesDispose(a);
    exprNodesDispose(b);
    return nullptr;
}
static ExprNodes keep(ExprNodes kept, ExprNodes dropped) {
    exprNodesDispose(dropped);
    return kept;
}

// The fold can leave a literal 0: 2 + (-2) gives a number node holding 0, not null. That is why
// the builders test for a literal 0 as well as for null.
ExprNodes exprAddSimplified(ExprNodes a, ExprNodes b) {
    double x, y;
    if (!a) return b;
    if (!b) return a;
    if (isLit(a, 0)) return keep(b, a);
    if (literal(a, &x) && literal(b, &y)) return both(a, b, x + y);
    if (isLit(b, 0)) return keep(a, b);
    return exprMakeAdd(a, b);
}

// A left operand of 0, null or literal, turns the difference into the negation of b; if b is null
// too, the result stays null.
ExprNodes exprSubSimplified(ExprNodes a, ExprNodes b) {
    double x, y;
    if (!a) return exprNegateSimplified(b);
    if (!b) return a;
    if (isLit(a, 0)) return exprNegateSimplified(keep(b, a));
    if (literal(a, &x) && literal(b, &y)) return both(a, b, x - y);
    if (isLit(b, 0)) return keep(a, b);
    return exprMakeSub(a, b);
}

// Zero is tested first on either side, so the other factor is disposed whatever it holds. After
// that 1 and -1 drop out, two literals such as 2 and 3 fold to 6, and the rest becomes a product
// node.
ExprNodes exprMulSimplified(ExprNodes a, ExprNodes b) {
    double x, y;
    if (!a || !b) return none(a, b);
    if (literal(a, &x)) {
        if (x == 0) return none(a, b);
        if (x == 1) return keep(b, a);
        if (x == -1) return exprNegateSimplified(keep(b, a));
        if (literal(b, &y)) return both(a, b, x * y);
    }
    if (literal(b, &y)) {
        if (y == 0) return none(a, b);
        if (y == 1) return keep(a, b);
        if (y == -1) return exprNegateSimplified(keep(a, b));
    }
    return exprMakeMul(a, b);
}

// A zero numerator wins over a zero denominator: 0 / 0 gives null, while 7 / 0 gives a literal
// missing value. Both forms of zero, null and literal, follow this order.
ExprNodes exprDivSimplified(ExprNodes a, ExprNodes b) {
    double x, y;
    if (!a) {
        exprNodesDispose(b);
        return nullptr;
    }
    if (!b) return keep(lit(numMissingValue()), a);
    if (literal(a, &x)) {
        if (x == 0) return none(a, b);
        if (literal(b, &y)) return both(a, b, y == 0 ? numMissingValue() : x / y);
    }
    if (literal(b, &y)) {
        if (y == 0) return both(a, b, numMissingValue());
        if (y == 1) return keep(a, b);
        if (y == -1) return exprNegateSimplified(keep(a, b));
    }
    return exprMakeDiv(a, b);
}

// A copy of the k-th argument subtree of the root.
static ExprNodes argCopy(ExprNodes a, int32_t k) {
    ExprNode *c = exprNodeArg(root(a), k);
    if (!c) return nullptr;
    // exprNodeArg gives a node pointer but the copy needs an index, which is recovered from the
    // array. The copy is independent, so callers may dispose the source afterwards.
    int32_t i = -1;
    exprNodeArrayOf(c, &i);
    return exprNodesCopy(a, i, exprNodeSubtreeSize(c));
}

ExprNodes exprNegateSimplified(ExprNodes a) {
    if (!a) return nullptr;
    double v;
    if (literal(a, &v)) {
        // A literal is negated in place; no array is made or disposed.
        root(a)->value.d = -v;
        return a;
    }
    uint32_t code = root(a)->descriptor->code;
    if (code == kCodeSub) {
        // -(l - r) becomes r - l. Both sides are copied out before the array that holds them is
        // disposed.
        ExprNodes l = argCopy(a, 0), r = argCopy(a, 1);
        exprNodesDispose(a);
        return exprMakeSub(r, l);
    }
    if (code == kCodeNegate) {
        ExprNodes inner = argCopy(a, 0);
        exprNodesDispose(a);
        return inner;
    }
    return exprMakeNeg(a);
}

// The exponent is tested before the base, so 0^0 gives 1. A null exponent or a literal 0 both take
// that path.
ExprNodes exprPowSimplified(ExprNodes base, ExprNodes exponent) {
    double b, e;
    if (!exponent) return keep(lit(1), base);
    if (!base) return none(base, exponent);
    if (literal(exponent, &e)) {
        if (e == 0) return both(base, exponent, 1);
        if (e == 1) return keep(base, exponent);
    }
    if (literal(base, &b)) {
        if (b == 0) return none(base, exponent);
        if (b == 1) return both(base, exponent, 1);
        if (literal(exponent, &e)) return both(base, exponent, e == trunc(e) ? pow(b, (double)(int64_t)e) : pow(b, e));
    }
    if (literal(exponent, &e)) {
        if (e == 2) {
            exprNodesDispose(exponent);
            // x^2 is built as x * x; the product consumes two arrays, so the second factor has to
            // be a copy of its own.
            ExprNodes copy = exprNodesCopyAll(base);
            return exprMakeMul(base, copy);
        }
        if (e == -1) return exprMakeDiv(lit(1), keep(base, exponent));
    }
    if (root(base)->descriptor->code == frmCode("^   ")) {
        // (a^p)^q becomes a^(p*q): (x^3)^4 ends as x^12, the two literal exponents folding to 12.
        // An outer exponent of 2 never gets here, since it was turned into a product above.
        ExprNodes a = argCopy(base, 0), p = argCopy(base, 1);
        exprNodesDispose(base);
        return exprMakePow(a, exprMulSimplified(p, exponent));
    }
    return exprMakePow(base, exponent);
}

// Zero has no logarithm, so null and literals of 0 or less give the missing value. The constant e
// alone gives 1, and a literal 1 gives null.
ExprNodes exprLnSimplified(ExprNodes a) {
    double v;
    if (!a) return lit(numMissingValue());
    if (root(a)->descriptor->code == kCodeE && exprNodesCount(a) == 1) return keep(lit(1), a);
    if (literal(a, &v)) {
        exprNodesDispose(a);
        if (v == 1) return nullptr;
        return lit(v > 0 ? log(v) : numMissingValue());
    }
    return exprMakeLn0(a);
}

// ---- structure

Boolean exprNodesEqual(ExprNode *a, ExprNode *b) {
    // Two absent nodes are equal; an absent and a present one are not.
    if (!a || !b) return a == b;
    uint32_t code = a->descriptor->code;
    if (code != b->descriptor->code) return 0;
    switch (code) {
        case kCodeParm:
        case kCodeVar:
            if (exprListIndexOfNode(a) != exprListIndexOfNode(b)) return 0;
            break;
        case kCodeColumn:
            if (exprColumnOfNode(a) != exprColumnOfNode(b)) return 0;
            break;
        case kCodeNumber:
            // A missing value equals nothing, not even another missing value, so trees that
            // contain one are never found equal.
            if (numIsMissing(a->value.d) || a->value.d != b->value.d) return 0;
            break;
        case kCodeText: {
            Handle x = a->value.text, y = b->value.text;
            // A null text handle counts as length 0 and so equals an empty text.
            int32_t lx = x ? (int32_t)GetHandleSize(x) : 0, ly = y ? (int32_t)GetHandleSize(y) : 0;
            if (lx != ly || (lx && memcmp(*x, *y, (size_t)lx))) return 0;
            break;
        }
        case kCodeRowState:
            if (a->value.state != b->value.state) return 0;
            break;
        case kCodeIndex:
        case kCodeSum:
        case kCodeProduct:
            if (exprNodePayload(a)[0] != exprNodePayload(b)[0]) return 0;
            break;
        default: break;
    }
    ExprNode *x = exprNodeFirstChild(a), *y = exprNodeFirstChild(b);
    for (; x && y; x = exprNodeNextSibling(x), y = exprNodeNextSibling(y))
        if (!exprNodesEqual(x, y)) return 0;
    // Both child lists must end together; otherwise one node has more arguments than the other.
    return !x && !y;
}

// Null and a single literal 0 count as the same value here, because builders may return either.
Boolean exprArraysEqualOrZero(ExprNodes a, ExprNodes b) {
    if (!a && !b) return 1;
    if (!a) return isLit(b, 0);
    if (!b) return isLit(a, 0);
    return exprNodesEqual(root(a), root(b));
}
Boolean exprNodesEqualOrZero(ExprNodes a, ExprNodes b) { return exprArraysEqualOrZero(a, b); }

ExprNodes exprNodesCopyAll(ExprNodes nodes) { return nodes ? exprNodesCopy(nodes, 0, exprNodesCount(nodes)) : nullptr; }
Boolean exprIsSingleNode(ExprNodes nodes) { return !nodes || exprNodesCount(nodes) == 1; }

OSErr exprStripParens(ExprNodes nodes) {
    // Runs from the end so that removing node i leaves the indices still to be visited unchanged,
    // and inner parentheses are gone before the outer ones are measured.
    for (int32_t i = exprNodesCount(nodes) - 1; i >= 0; i--) {
        ExprNode *n = exprNodeAt(nodes, i);
        if (n->descriptor->code != kCodeParens) continue;
        int32_t size = exprNodeSubtreeSize(n);
        // The contents move up one level before their parenthesis goes: with a subtree of 4 nodes
        // at i, nodes i+1 to i+3 lose one depth, then node i is removed.
        exprNodesShiftDepth(nodes, i + 1, size - 1, -1);
        if (OSErr e = exprNodesReplace(nodes, i, 1, nullptr, 0)) return e;
    }
    return noErr;
}

Boolean exprHasDelta(ExprNodes nodes) {
    for (int32_t i = 0; i < exprNodesCount(nodes); i++)
        if (exprNodeAt(nodes, i)->descriptor->code == kCodeDelta) return 1;
    return 0;
}

// Gives both copies or neither; the source array stays the caller's in both cases.
Boolean exprSplitBinary(ExprNodes nodes, ExprNodes *left, ExprNodes *right) {
    *left = argCopy(nodes, 0);
    *right = argCopy(nodes, 1);
    if (*left && *right) return 1;
    exprNodesDispose(*left);
    exprNodesDispose(*right);
    *left = *right = nullptr;
    return 0;
}

OSErr exprNodesReplaceAt(ExprNodes *nodes, int32_t i, ExprNodes replacement) {
    ExprNode *n = exprNodeAt(*nodes, i);
    if (!n) {
        // The replacement is consumed on this path too, so the caller has nothing to dispose after
        // the error.
        exprNodesDispose(replacement);
        return paramErr;
    }
    return exprNodesSplice(nodes, i, exprNodeSubtreeSize(n), replacement, n->depth);
}

// ---- common subexpressions
//
// Every inner subtree becomes an entry computed into a local variable, equal
// subtrees sharing one; the rebuild puts single-use entries back inline and
// keeps a variable only for what is used twice or more.

struct ExprCseEntry {
    // Owned by the table until exprCseBuild takes it and leaves null behind.
    ExprNodes subtree;
    // Index in the record's variable list: a fresh temporary, or the variable that an assignment
    // block already assigned.
    int32_t variable;
    int32_t uses;
    int32_t user;      // the last entry whose subtree refers to this variable
    int32_t position;  // that reference's node index in the user's subtree
};

// Index in the string list frmNameList of the name template for the variables that are kept.
enum : int16_t { kCseNameIndex = 129 };

static int32_t cseCount(Handle table) { return (int32_t)(GetHandleSize(table) / (int32_t)sizeof(ExprCseEntry)); }
// Points into the table's block, so it must be fetched again once cseAppend has grown the table.
static ExprCseEntry *cseAt(Handle table, int32_t i) { return (ExprCseEntry *)*table + i; }

static int32_t cseAppend(Handle table, ExprNodes subtree, int32_t variable) {
    ExprCseEntry e = {subtree, variable, 0, -1, -1};
    if (PtrAndHand(&e, table, (int32_t)sizeof e) != noErr) return -1;
    return cseCount(table) - 1;
}

// A new entry with a new temporary variable; the subtree is not taken on failure.
static int32_t cseNewEntry(ExprRecord *rec, ExprNodes subtree, Handle table) {
    Str255 name;
    int32_t counter = 1;
    exprParmUniqueName(rec, kCodeVar, PSTR("cse^X"), &counter, name);
    int32_t v = exprParmAdd(rec, kCodeVar, name);
    if (v < 0) return -1;
    int32_t i = cseAppend(table, subtree, v);
    // Without its entry the new variable would be left over in the record, so it is removed again.
    if (i < 0) exprParmDelete(rec, kCodeVar, v);
    return i;
}

// Reads the children of an assignment as target, value, target, value and so on, with the result
// last: five children are two pairs and a result. Each value becomes an entry under its target's
// variable, so later references to that variable find it.
static int32_t cseInternBlock(ExprRecord *rec, ExprNodes block, Handle table) {
    int32_t n = exprNodeChildCount(root(block));
    for (int32_t k = 0; k + 1 < n; k += 2) {
        ExprNode *t = exprNodeArg(root(block), k);
        if (exprNodeCode(t) != kCodeVar) return -1;
        int32_t v = exprListIndexOfNode(t);
        ExprNodes value = argCopy(block, k + 1);
        if (!value) return -1;
        // exprCseIntern refuses a lone node, so a value such as a plain number is entered
        // directly.
        if (exprNodesCount(value) == 1) {
            if (cseAppend(table, value, v) < 0) {
                exprNodesDispose(value);
                return -1;
            }
            continue;
        }
        int32_t before = cseCount(table);
        int32_t r = exprCseIntern(rec, value, table);
        if (r < 0) {
            exprNodesDispose(value);
            return -1;
        }
        // The value itself made the newest entry: that entry takes over the block's variable v,
        // and the temporary made for it is deleted.
        if (cseCount(table) > before && r == cseCount(table) - 1) {
            int32_t temporary = cseAt(table, r)->variable;
            cseAt(table, r)->variable = v;
            exprParmDelete(rec, kCodeVar, temporary);
        } else {
            // The value equals an earlier entry, so v gets an entry that merely refers to that
            // entry's variable. With a = x+1 and b = x+1, b's entry is a reference to a.
            ExprNodes ref = exprMakeVarRef((int16_t)cseAt(table, r)->variable);
            if (!ref || cseAppend(table, ref, v) < 0) {
                exprNodesDispose(ref);
                return -1;
            }
        }
    }
    ExprNodes result = argCopy(block, n - 1);
    if (!result) return -1;
    exprNodesDispose(block);
    int32_t r = exprNodesCount(result) == 1 ? cseNewEntry(rec, result, table) : exprCseIntern(rec, result, table);
    if (r < 0) exprNodesDispose(result);
    return r;
}

// The entry holding the array's value (the array is then the table's or
// disposed), or -1 with the array still the caller's.
int32_t exprCseIntern(ExprRecord *rec, ExprNodes nodes, Handle table) {
    ExprNode *r = root(nodes);
    if (!r) return -1;
    if (r->descriptor->code == kCodeAssign) return cseInternBlock(rec, nodes, table);
    int32_t n = exprNodeChildCount(r);
    // A lone node is nothing worth computing once; callers must handle leaves themselves.
    if (n == 0) return -1;
    for (int32_t k = 0; k < n; k++) {
        // The argument is looked up afresh in each round because the replacement below changes the
        // array.
        ExprNode *a = exprNodeArg(root(nodes), k);
        if (exprNodeSubtreeSize(a) == 1) continue;
        int32_t at = -1;
        exprNodeArrayOf(a, &at);
        ExprNodes copy = argCopy(nodes, k);
        if (!copy) return -1;
        int32_t e = exprCseIntern(rec, copy, table);
        if (e < 0) {
            exprNodesDispose(copy);
            return -1;
        }
        // After this the argument is a single variable reference, so equal arguments look
        // identical one level up. In (x+1)*(x+1) the first x+1 becomes entry 0, the second finds
        // it, and the product is entered as v*v.
        if (exprNodesReplaceAt(&nodes, at, exprMakeVarRef((int16_t)cseAt(table, e)->variable))) return -1;
    }
    for (int32_t i = 0; i < cseCount(table); i++)
        if (exprNodesEqualOrZero(cseAt(table, i)->subtree, nodes)) {
            exprNodesDispose(nodes);
            return i;
        }
    return cseNewEntry(rec, nodes, table);
}

static void cseCountUses(Handle table) {
    // An entry refers only to entries before it, so the scan looks at j < i and entry 0 needs no
    // scan. The user and position kept are those of the last reference, which is exact where uses
    // ends at 1.
    for (int32_t i = 1; i < cseCount(table); i++) {
        ExprNodes s = cseAt(table, i)->subtree;
        for (int32_t p = 0; p < exprNodesCount(s); p++) {
            ExprNode *x = exprNodeAt(s, p);
            if (x->descriptor->code != kCodeVar) continue;
            int32_t v = exprListIndexOfNode(x);
            for (int32_t j = 0; j < i; j++) {
                ExprCseEntry *e = cseAt(table, j);
                if (e->variable != v) continue;
                e->uses++;
                e->user = i;
                e->position = p;
            }
        }
    }
}

// The variables this extraction made: kept ones renamed from the resource's
// template, the rest removed (which renumbers the installed result).
static ExprNodes cseSettleVariables(ExprRecord *rec, Handle table, int32_t base, ExprNodes result) {
    ExprNodes own = rec->nodes;
    rec->nodes = result;
    Str255 templ, name;
    GetIndString(templ, frmNameList, kCseNameIndex);
    if (!templ[0]) pstrCopy(PSTR("cse^X"), templ);
    int32_t removed = 0, counter = 1;
    double missing = numMissingValue();
    for (int32_t i = 0; i < cseCount(table); i++) {
        ExprCseEntry *e = cseAt(table, i);
        // Variables below base were in the record before the extraction and are neither renamed
        // nor removed.
        if (e->variable < base) continue;
        // Each deletion so far moved the later indices down by one: with base 2 and temporaries 2,
        // 3 and 4, once 2 is gone the old 3 is found at 2.
        int32_t v = e->variable - removed, uses = e->uses;
        if (uses >= 2) {
            ExprParmEntry entry;
            if (exprParmGetEntry(rec, kCodeVar, v, &entry) == noErr) {
                exprParmUniqueName(rec, kCodeVar, templ, &counter, name);
                pstrCopyMax(name, entry.name, 63);
                exprParmPutEntry(rec, kCodeVar, v, &entry);
            }
            exprParmSetValue(rec, kCodeVar, v, 1, &missing, 8);
        } else if (exprParmDelete(rec, kCodeVar, v) == noErr) {
            removed++;
        }
    }
    result = rec->nodes;
    rec->nodes = own;
    return result;
}

static void cseDispose(Handle table) {
    for (int32_t i = 0; i < cseCount(table); i++) exprNodesDispose(cseAt(table, i)->subtree);
    DisposeHandle(table);
}

// Entries are taken in table order, so whatever folds into an entry has done so before that entry
// is itself moved. An unused entry is the result, a single-use one goes back into its user, and
// the others become target and value pairs.
ExprNodes exprCseBuild(ExprRecord *rec, Handle table, int32_t base) {
    cseCountUses(table);
    ExprNodes result = nullptr, pairs = nullptr;
    bool ok = true;
    for (int32_t i = 0; i < cseCount(table); i++) {
        ExprCseEntry e = *cseAt(table, i);
        cseAt(table, i)->subtree = nullptr;
        if (e.uses == 0) {
            // A later unused entry replaces an earlier one, so a block variable that nobody reads
            // disappears here.
            exprNodesDispose(result);
            result = e.subtree;
        } else if (e.uses == 1) {
            // One reference node gives way to the whole subtree, so later positions in the same
            // user shift by its size less one. With references at 1 and 2, folding a subtree of 3
            // nodes at 1 moves the other to 4.
            int32_t grow = exprNodesCount(e.subtree) - 1;
            ExprCseEntry *u = cseAt(table, e.user);
            ok = ok && u->subtree && exprNodesReplaceAt(&u->subtree, e.position, e.subtree) == noErr;
            for (int32_t j = i + 1; j < cseCount(table); j++) {
                ExprCseEntry *later = cseAt(table, j);
                if (later->user == e.user && later->position > e.position) later->position += grow;
            }
        } else {
            ExprNodes pair = exprNodesJoin(exprMakeVarRef((int16_t)e.variable), e.subtree);
            // Pairs are joined in table order, so a variable is assigned before another pair reads
            // it.
            pairs = pair ? exprNodesJoinOpt(pairs, pair) : nullptr;
            ok = ok && pairs;
        }
    }
    if (!ok || !result) {
        exprNodesDispose(result);
        exprNodesDispose(pairs);
        cseDispose(table);
        return nullptr;
    }
    if (pairs) {
        if (root(result)->descriptor->code == kCodeAssign) {
            // The result is already a block: the pairs go in at node 1, depth 1, ahead of its own
            // assignments.
            if (exprNodesSplice(&result, 1, 0, pairs, 1)) result = nullptr;
        } else {
            // The pairs followed by the result become the children of a new assignment root, the
            // same shape that cseInternBlock reads.
            ExprNodes forest = exprNodesJoin(pairs, result);
            result = forest ? exprNewRoot(frmLookup(kCodeAssign), forest) : nullptr;
        }
    }
    if (result) result = cseSettleVariables(rec, table, base, result);
    cseDispose(table);
    return result;
}

ExprNodes exprExtractCommon(ExprRecord *rec, ExprNodes nodes) {
    if (!rec || !nodes) return nodes;
    Handle table = NewHandle(0);
    if (!table) return nodes;
    int32_t base = exprParmCount(rec, kCodeVar);
    // The work is done on a copy so that the original array can be handed back after a failure.
    ExprNodes work = exprNodesCopyAll(nodes);
    int32_t r = work ? exprCseIntern(rec, work, table) : -1;
    ExprNodes out = r >= 0 ? exprCseBuild(rec, table, base) : nullptr;
    // exprCseBuild disposes the table itself, whether it succeeds or not; only a failed interning
    // leaves it to be disposed here.
    if (r < 0) {
        exprNodesDispose(work);
        cseDispose(table);
    }
    if (!out) {
        // Nothing extracted: the variables made on the way go again.
        while (exprParmCount(rec, kCodeVar) > base) exprParmDelete(rec, kCodeVar, exprParmCount(rec, kCodeVar) - 1);
        return nodes;
    }
    exprNodesDispose(nodes);
    return out;
}
