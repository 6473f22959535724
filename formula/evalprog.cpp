// The compiled form of numeric formulas: the tree flattened once a pass
// into a postfix program over a stack of doubles and run row by row. It
// covers what the tree computes from numbers alone (literals, column
// references, the row number, arithmetic and the numeric and probability
// functions, comparisons and the conditionals), each value made exactly as
// its handler makes it; anything else leaves the formula to the tree. A row
// the program cannot finish as the tree would (a read of a cell not yet
// computed, a conditional with no branch taken) is handed back to the tree,
// which shows the alert or fails as it always has.
#include "formula/eval.h"
#include "formula/record.h"
#include "foundation/numtext.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include <cstring>

static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

enum : uint8_t {
    opEnd,
    opConst,
    opColumn,    // the column at the row
    opColumnAt,  // the column at the subscript on the stack
    opRow,
    opDelta,
    opAdd,
    opSub,
    opMul,
    opDiv,
    opCall,     // count arguments
    opCompare,  // mask
    opNot,
    opTruth,      // 1 or 0
    opJumpFalse,  // pops the test
    opAndJump,    // false: 0 and jump; true: pops
    opOrJump,     // true: 1 and jump; false: pops
    opJump,
    opRange,   // pops x, replaces a with x, or with 0 and jumps
    opMaxMin,  // count items; mask 4 for the maximum, 1 for the minimum
    opChoose,  // pops the index; the next count instructions are its jumps
    opMatch,   // pops a key; not equal to the subject below it, jumps
    opPop,
    opTrap,
};

struct ExprInstr {
    uint8_t op;
    uint8_t mask;
    uint16_t count;
    uint32_t code;
    int32_t target;
    union {
        double d;
        SmdVar *column;
        ExprValueProc proc;
    } u;
};

struct ExprProgram {
    ExprInstr *ops;
    int32_t count, capacity;
};

// The stack lives on the C stack of each row; deeper formulas stay trees.
enum { kStackMax = 64, kArgsMax = 4, kNestingMax = 200, kChildrenMax = 250 };

static Boolean gCompiled = 1;
void exprSetCompiledEval(Boolean on) { gCompiled = on; }
Boolean exprCompiledEval(void) { return gCompiled; }

struct Builder {
    ExprProgram *p;
    ExprRecord *rec;
    ExprNode *first;
    int32_t n;
    int32_t depth;
    bool ok;
};

static int32_t emit(Builder *b, uint8_t op, int32_t stackChange) {
    ExprProgram *p = b->p;
    if (!b->ok) return 0;
    if (p->count == p->capacity) {
        int32_t cap = p->capacity ? p->capacity * 2 : 32;
        Ptr grown = NewPtr((Size)cap * (Size)sizeof(ExprInstr));
        if (!grown) {
            b->ok = false;
            return 0;
        }
        if (p->count) memcpy(grown, p->ops, (size_t)p->count * sizeof(ExprInstr));
        if (p->ops) DisposePtr((Ptr)p->ops);
        p->ops = (ExprInstr *)grown;
        p->capacity = cap;
    }
    b->depth += stackChange;
    if (b->depth > kStackMax) b->ok = false;
    ExprInstr *o = &p->ops[p->count];
    memset(o, 0, sizeof *o);
    o->op = op;
    return p->count++;
}

static void emitConst(Builder *b, double d) {
    int32_t k = emit(b, opConst, 1);
    if (b->ok) b->p->ops[k].u.d = d;
}

static void patch(Builder *b, int32_t at) {
    if (b->ok) b->p->ops[at].target = b->p->count;
}

// The index after node i's subtree.
static int32_t subtreeEnd(Builder *b, int32_t i) {
    int16_t d = b->first[i].depth;
    int32_t j = i + 1;
    while (j < b->n && b->first[j].depth > d) j++;
    return j;
}

static int32_t children(Builder *b, int32_t i, int32_t *kids) {
    int32_t k = 0;
    int16_t d = b->first[i].depth;
    for (int32_t j = i + 1; j < b->n && b->first[j].depth > d; j = subtreeEnd(b, j)) {
        if (k == kChildrenMax) return -1;
        kids[k++] = j;
    }
    return k;
}

static SmdVar *columnOf(ExprNode *node) {
    uint8_t *p = exprEvalPayload(node);
    SmdVar *v = nullptr;
    if (p) memcpy(&v, p, sizeof v);
    return v;
}

static void compile(Builder *b, int32_t i, int32_t nesting);

static void compileAll(Builder *b, const int32_t *kids, int32_t k, int32_t nesting) {
    for (int32_t j = 0; j < k && b->ok; j++) compile(b, kids[j], nesting + 1);
}

// Pairs of (test, value) with an optional last value taken when no test holds.
static void compileIf(Builder *b, const int32_t *kids, int32_t k, int32_t nesting) {
    int32_t ends[kChildrenMax];
    int32_t nEnds = 0, j = 0;
    for (; j + 1 < k && b->ok; j += 2) {
        compile(b, kids[j], nesting + 1);
        int32_t skip = emit(b, opJumpFalse, -1);
        compile(b, kids[j + 1], nesting + 1);
        ends[nEnds++] = emit(b, opJump, -1);
        patch(b, skip);
    }
    if (j < k) compile(b, kids[j], nesting + 1);
    else emit(b, opTrap, 1);
    for (int32_t e = 0; e < nEnds; e++) patch(b, ends[e]);
}

static void compileMatch(Builder *b, const int32_t *kids, int32_t k, int32_t nesting) {
    int32_t ends[kChildrenMax];
    int32_t nEnds = 0, j = 1;
    compile(b, kids[0], nesting + 1);
    for (; j + 1 < k && b->ok; j += 2) {
        compile(b, kids[j], nesting + 1);
        int32_t skip = emit(b, opMatch, -1);
        emit(b, opPop, -1);
        compile(b, kids[j + 1], nesting + 1);
        ends[nEnds++] = emit(b, opJump, -1);
        b->depth++;  // the subject, on the path that did not match
        patch(b, skip);
    }
    emit(b, opPop, -1);
    if (j < k) compile(b, kids[j], nesting + 1);
    else emit(b, opTrap, 1);
    for (int32_t e = 0; e < nEnds; e++) patch(b, ends[e]);
}

static void compileChoose(Builder *b, const int32_t *kids, int32_t k, int32_t nesting) {
    int32_t n = k - 1, ends[kChildrenMax];
    compile(b, kids[0], nesting + 1);
    int32_t at = emit(b, opChoose, -1);
    if (b->ok) b->p->ops[at].count = (uint16_t)n;
    for (int32_t j = 0; j < n; j++) emit(b, opJump, 0);
    for (int32_t j = 0; j < n && b->ok; j++) {
        patch(b, at + 1 + j);
        compile(b, kids[j + 1], nesting + 1);
        ends[j] = emit(b, opJump, -1);
    }
    b->depth++;
    for (int32_t j = 0; j < n; j++) patch(b, ends[j]);
}

static void compile(Builder *b, int32_t i, int32_t nesting) {
    ExprNode *node = b->first + i;
    if (nesting > kNestingMax || node->resultType != exprTypeNumeric) {
        b->ok = false;
        return;
    }
    int32_t kids[kChildrenMax];
    int32_t k = children(b, i, kids);
    if (k < 0) {
        b->ok = false;
        return;
    }
    // Constant leaves keep their value for the pass, as the tree keeps it.
    if (k == 0 && (node->flags & exprNodeConstant)) return emitConst(b, node->value.d);
    uint32_t code = node->descriptor->code;
    int32_t m1, m2;
    if (int32_t mask = exprCompareMask(code)) {
        if (k != 2) {
            b->ok = false;
            return;
        }
        compileAll(b, kids, k, nesting);
        int32_t at = emit(b, opCompare, -1);
        if (b->ok) b->p->ops[at].mask = (uint8_t)mask;
        return;
    }
    if (exprRangeMasks(code, &m1, &m2)) {
        if (k != 3) {
            b->ok = false;
            return;
        }
        compileAll(b, kids, 2, nesting);
        int32_t skip = emit(b, opRange, -1);
        compile(b, kids[2], nesting + 1);
        int32_t at = emit(b, opCompare, -1);
        if (!b->ok) return;
        b->p->ops[skip].mask = (uint8_t)m1;
        b->p->ops[at].mask = (uint8_t)m2;
        patch(b, skip);
        return;
    }
    switch (code) {
        case kCodeNumber:
        case kCodePi:
        case kCodeE:
            if (k) break;
            return emitConst(b, node->value.d);
        case kCodeMissing:
            if (k) break;
            return emitConst(b, numMissingValue());
        case kCodeParens:
            if (k != 1) break;
            return compile(b, kids[0], nesting + 1);
        case kCodeColumn: {
            SmdVar *v = columnOf(node);
            if (k > 1 || !b->rec->table) break;
            if (k == 0) {
                if (!v) return emitConst(b, numMissingValue());
                // Its own column at its own row is never computed yet.
                if (v == b->rec->column) break;
                int32_t at = emit(b, opColumn, 1);
                if (b->ok) b->p->ops[at].u.column = v;
                return;
            }
            compile(b, kids[0], nesting + 1);
            int32_t at = emit(b, opColumnAt, 0);
            if (b->ok) b->p->ops[at].u.column = v;
            return;
        }
        case C("i   "):
            if (k) break;
            emit(b, opRow, 1);
            return;
        case kCodeDelta:
            if (k) break;
            emit(b, opDelta, 1);
            return;
        case kCodeAdd:
        case kCodeSub:
        case kCodeMul:
        case kCodeDiv:
            if (k != 2) break;
            compileAll(b, kids, k, nesting);
            emit(b, code == kCodeAdd ? opAdd : code == kCodeSub ? opSub : code == kCodeMul ? opMul : opDiv, -1);
            return;
        case C("not "):
            if (k != 1) break;
            compile(b, kids[0], nesting + 1);
            emit(b, opNot, 0);
            return;
        case C("and "):
        case C("or  "): {
            if (k != 2) break;
            compile(b, kids[0], nesting + 1);
            int32_t skip = emit(b, code == C("and ") ? opAndJump : opOrJump, -1);
            compile(b, kids[1], nesting + 1);
            emit(b, opTruth, 0);
            patch(b, skip);
            return;
        }
        case kCodeIf:
            if (k < 1) break;
            return compileIf(b, kids, k, nesting);
        case kCodeMatch:
            if (k < 1) break;
            return compileMatch(b, kids, k, nesting);
        case kCodeChoose:
            if (k < 2) break;
            return compileChoose(b, kids, k, nesting);
        case C("max "):
        case C("min "): {
            compileAll(b, kids, k, nesting);
            int32_t at = emit(b, opMaxMin, 1 - k);
            if (!b->ok) return;
            b->p->ops[at].count = (uint16_t)k;
            b->p->ops[at].mask = code == C("max ") ? 4 : 1;
            return;
        }
        default: {
            ExprValueProc proc = exprNumericValueProc(node);
            if (!proc) proc = exprProbValueProc(node);
            if (!proc || k < 1 || k > kArgsMax) break;
            compileAll(b, kids, k, nesting);
            int32_t at = emit(b, opCall, 1 - k);
            if (!b->ok) return;
            b->p->ops[at].count = (uint16_t)k;
            b->p->ops[at].code = code;
            b->p->ops[at].u.proc = proc;
            return;
        }
    }
    b->ok = false;
}

void exprProgramDispose(ExprProgram *p) {
    if (!p) return;
    if (p->ops) DisposePtr((Ptr)p->ops);
    DisposePtr((Ptr)p);
}

ExprProgram *exprProgramBuild(ExprRecord *rec, ExprNode *root) {
    if (!gCompiled || !rec || !root || !rec->table || !rec->column || smdVarType(rec->column) != smdNumeric)
        return nullptr;
    int32_t index;
    ExprNodesHeader *h = exprNodeHeader(root, &index);
    if (!h || index != 0) return nullptr;
    ExprProgram *p = (ExprProgram *)NewPtrClear(sizeof(ExprProgram));
    if (!p) return nullptr;
    Builder b = {p, rec, exprNodeAtPtr(h, 0), h->h.count, 0, true};
    compile(&b, 0, 0);
    emit(&b, opEnd, 0);
    if (!b.ok || b.depth != 1) {
        exprProgramDispose(p);
        return nullptr;
    }
    return p;
}

// ---- running

static inline double canonical(double x) { return numIsMissing(x) ? numMissingValue() : x; }
static inline bool truth(double x) { return !numIsMissing(x) && x != 0; }

// The three-way comparison of numbers: missing sorts below every number.
static inline bool compare(double x, int32_t mask, double y) {
    bool mx = numIsMissing(x), my = numIsMissing(y);
    int32_t c = mx ? (my ? 0 : -1) : my ? 1 : x < y ? -1 : x > y ? 1 : 0;
    return (c < 0 && (mask & 1)) || (c == 0 && (mask & 2)) || (c > 0 && (mask & 4));
}

// A plain numeric column's cell is read in place: the bytes smdVarValue
// would copy out, with nothing to decode.
static inline double cell(ExprRecord *rec, SmdVar *v, int32_t row) {
    double d;
    if (v->data && v->dataType == smdNumeric && v->cellWidth == 8 && v->sourceKind != 3 &&
        row < rec->table->rowCapacity) {
        memcpy(&d, (const uint8_t *)*v->data + (size_t)row * 8, 8);
        return d;
    }
    uint8_t buf[256];
    memset(buf, 0, 8);
    smdVarValue(rec->table, v, row, buf);
    memcpy(&d, buf, 8);
    return d;
}

int32_t exprProgramRow(const ExprProgram *p, ExprRecord *rec, int32_t row, double *out) {
    double s[kStackMax + 1];
    int32_t sp = 0;
    rec->currentRow = row;
    for (const ExprInstr *o = p->ops;; o++) {
        switch (o->op) {
            case opEnd: *out = s[0]; return 0;
            case opConst: s[sp++] = o->u.d; break;
            case opColumn: s[sp++] = cell(rec, o->u.column, row); break;
            case opColumnAt: {
                double d = s[sp - 1];
                int32_t n = smdGetRowCount(rec->table);
                int32_t r = numIsMissing(d) || d < 1 || d >= (double)n + 1 ? -1 : (int32_t)d - 1;
                if (r < 0 || !o->u.column) s[sp - 1] = numMissingValue();
                else if (o->u.column == rec->column && row <= r) return 1;
                else s[sp - 1] = cell(rec, o->u.column, r);
                break;
            }
            case opRow: s[sp++] = row + 1.0; break;
            case opDelta: s[sp++] = canonical(*exprDeltaStepAddr()); break;
            case opAdd: sp--, s[sp - 1] = canonical(s[sp - 1] + s[sp]); break;
            case opSub: sp--, s[sp - 1] = canonical(s[sp - 1] - s[sp]); break;
            case opMul: sp--, s[sp - 1] = canonical(s[sp - 1] * s[sp]); break;
            case opDiv: sp--, s[sp - 1] = canonical(s[sp - 1] / s[sp]); break;
            case opCall: {
                double args[kArgsMax] = {numMissingValue(), numMissingValue(), numMissingValue(), numMissingValue()};
                sp -= o->count;
                memcpy(args, s + sp, (size_t)o->count * sizeof(double));
                s[sp++] = canonical(o->u.proc(o->code, args));
                break;
            }
            case opCompare: sp--, s[sp - 1] = compare(s[sp - 1], o->mask, s[sp]) ? 1.0 : 0.0; break;
            case opNot: s[sp - 1] = truth(s[sp - 1]) ? 0.0 : 1.0; break;
            case opTruth: s[sp - 1] = truth(s[sp - 1]) ? 1.0 : 0.0; break;
            case opJumpFalse:
                if (!truth(s[--sp])) o = p->ops + o->target - 1;
                break;
            case opAndJump:
                if (!truth(s[sp - 1])) s[sp - 1] = 0.0, o = p->ops + o->target - 1;
                else sp--;
                break;
            case opOrJump:
                if (truth(s[sp - 1])) s[sp - 1] = 1.0, o = p->ops + o->target - 1;
                else sp--;
                break;
            case opJump: o = p->ops + o->target - 1; break;
            case opRange:
                sp--;
                if (!compare(s[sp - 1], o->mask, s[sp])) s[sp - 1] = 0.0, o = p->ops + o->target - 1;
                else s[sp - 1] = s[sp];
                break;
            case opMaxMin: {
                sp -= o->count;
                int32_t best = -1;
                for (int32_t j = 0; j < o->count; j++) {
                    double c = s[sp + j];
                    if (numIsMissing(c)) continue;
                    if (best < 0 || compare(c, o->mask, s[sp + best])) best = j;
                }
                s[sp] = best < 0 ? numMissingValue() : s[sp + best];
                sp++;
                break;
            }
            case opChoose: {
                double d = s[--sp];
                int32_t k = numIsMissing(d) || d < -2e9 || d > 2e9 ? -1 : (int32_t)d;
                if (k < 1 || k > o->count) k = o->count;
                o += k - 1;  // onto the k-th jump after the loop's step
                break;
            }
            case opMatch:
                sp--;
                if (!compare(s[sp - 1], 2, s[sp])) o = p->ops + o->target - 1;
                break;
            case opPop: sp--; break;
            default: return 1;
        }
    }
}
