// Symbolic differentiation: each function's rule builds the derivative from
// copies of its arguments with the simplifying builders (no array is zero);
// functions without a closed form take a central difference with the step
// node written into the formula. An assignment block differentiates pair by
// pair: each local variable gets a derived variable holding its derivative,
// and a cache maps the variable to what stands for that derivative.
#include "formula/simplify.h"
#include "formula/services.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include <cstring>
#include <vector>

// Builds the derivative of a formula as a new node array. exprDerivative copies the formula, sets
// up the shared record, cache and failure flag, and starts a recursion in which exprDeriveWith
// takes a node's rule from its descriptor and the rule differentiates copies of the arguments
// through darg. A null array means a zero derivative, so failures noticed on the way travel
// separately in gFailed. Builders take over the arrays passed to them, while exprDeriveWith leaves
// its formula with the caller and disposes of the extra array. The assignment rule fills the cache
// pair by pair, because later references to a variable look up its derivative there.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
enum : int32_t { kAlertNothingSelected = 132 };
// C accepts exactly four characters plus the terminator, so shorter function names are padded with
// spaces.
static constexpr uint32_t kCodePow = C("^   "), kCodeRoot = 0xC3202020, kCodeAbs = 0x7C78207C;

// The record whose variables the derivative may use, the cache of local
// variables' derivatives, and whether a rule failed (0 alone means zero).
static ExprRecord *gRecord;
static Handle gCache;
static bool gFailed;

static ExprNode *root(ExprNodes a) { return exprNodeAt(a, 0); }
static ExprNodes lit(double v) { return exprMakeNumber(v); }
static ExprNodes add(ExprNodes a, ExprNodes b) { return exprAddSimplified(a, b); }
static ExprNodes sub(ExprNodes a, ExprNodes b) { return exprSubSimplified(a, b); }
static ExprNodes mul(ExprNodes a, ExprNodes b) { return exprMulSimplified(a, b); }
static ExprNodes dv(ExprNodes a, ExprNodes b) { return exprDivSimplified(a, b); }
static ExprNodes neg(ExprNodes a) { return exprNegateSimplified(a); }

static int32_t indexOf(ExprNode *n) {
    int32_t i = -1;
    exprNodeArrayOf(n, &i);
    return i;
}
static ExprNodes copyAt(ExprNodes tree, ExprNode *n) {
    return n ? exprNodesCopy(tree, indexOf(n), exprNodeSubtreeSize(n)) : nullptr;
}
static ExprNodes arg(ExprNodes tree, int32_t k) { return copyAt(tree, exprNodeArg(root(tree), k)); }
static ExprNodes darg(ExprNodes tree, int32_t k, void *v, uint32_t kind) {
    ExprNodes a = arg(tree, k);
    ExprNodes d = a ? exprDeriveOf(a, v, kind) : nullptr;
    exprNodesDispose(a);
    return d;
}
// The node's own value: the extra array when given, else a copy of the node.
static ExprNodes self(ExprNodes tree, ExprNodes extra) { return exprNodesCopyAll(extra ? extra : tree); }
static ExprNodes over(uint32_t code, ExprNodes a) { return exprMakeUnary(code, a); }

// v is read according to kind: a column pointer for columns, a list index cast to a pointer for
// parameters. Any other kind matches nothing.
static bool refersTo(ExprNode *n, void *v, uint32_t kind) {
    uint32_t c = n->descriptor->code;
    if (kind == kCodeColumn) return c == kCodeColumn && exprColumnOfNode(n) == (SmdVar *)v;
    return kind == kCodeParm && c == kCodeParm && exprListIndexOfNode(n) == (int32_t)(intptr_t)v;
}

// In a copy of an argument, every reference to the variable becomes
// (reference op step); false when there is none.
static bool shifted(ExprNodes *a, void *v, uint32_t kind, bool plus) {
    bool any = false;
    // Going from the last node to the first keeps the remaining indices valid, because a
    // replacement is longer than the reference and moves only nodes behind it. It also keeps the
    // loop from meeting the reference inside the replacement and shifting it again.
    for (int32_t i = exprNodesCount(*a) - 1; i >= 0; i--) {
        ExprNode *n = exprNodeAt(*a, i);
        if (!refersTo(n, v, kind)) continue;
        any = true;
        ExprNodes ref = copyAt(*a, n);
        ExprNodes r = plus ? exprMakeAdd(ref, exprMakeDelta()) : exprMakeSub(ref, exprMakeDelta());
        exprNodesReplaceAt(a, i, r);
    }
    return any;
}

// Shifts the variable in two copies of the call. For f(x, 3) the result is (f(x + step, 3) - f(x -
// step, 3)) / (2 * step); without a reference to the variable it is null, meaning zero.
static ExprNodes centralDifference(ExprNodes tree, void *v, uint32_t kind) {
    ExprNodes plus = exprNodesCopyAll(tree), minus = exprNodesCopyAll(tree);
    bool any = false;
    int32_t n = exprNodeChildCount(root(tree));
    for (int32_t k = n - 1; k >= 0 && plus && minus; k--) {
        ExprNodes p = arg(tree, k), m = arg(tree, k);
        bool here = shifted(&p, v, kind, true);
        shifted(&m, v, kind, false);
        any = any || here;
        exprNodesReplaceAt(&plus, indexOf(exprNodeArg(root(plus), k)), p);
        exprNodesReplaceAt(&minus, indexOf(exprNodeArg(root(minus), k)), m);
    }
    if (!any || !plus || !minus) {
        exprNodesDispose(plus);
        exprNodesDispose(minus);
        return nullptr;
    }
    return exprMakeDiv(exprMakeParens(exprMakeSub(plus, minus)), exprMakeParens(exprMakeMul(lit(2), exprMakeDelta())));
}

// If, Match and Choose: the values are differentiated, the rest copied.
static ExprNodes conditional(ExprNodes tree, void *v, uint32_t kind) {
    uint32_t code = root(tree)->descriptor->code;
    int32_t n = exprNodeChildCount(root(tree));
    int32_t lead = code == kCodeIf ? 0 : 1;
    std::vector<int32_t> values;
    for (int32_t k = lead; k < n; k++) {
        // Values are the second of each pair plus the trailing default; Choose has only values
        // after argument 0. A Match with six arguments therefore differentiates 2, 4 and 5 and
        // copies 0, 1 and 3.
        bool isValue = code == kCodeChoose || (k - lead) % 2 == 1 || k == n - 1;
        if (isValue) values.push_back(k);
    }
    std::vector<ExprNodes> d;
    for (int32_t k : values) d.push_back(darg(tree, k, v, kind));
    bool same = true;
    for (size_t i = 1; i < d.size(); i++) same = same && exprArraysEqualOrZero(d[0], d[i]);
    if (same) {
        for (size_t i = 1; i < d.size(); i++) exprNodesDispose(d[i]);
        return d.empty() ? nullptr : d[0];
    }
    ExprNodes out = exprNodesCopyAll(tree);
    for (size_t i = values.size(); i-- > 0;) {
        // A zero derivative has no array to put in, so an explicit 0 node fills the branch.
        ExprNodes di = d[i] ? d[i] : lit(0);
        exprNodesReplaceAt(&out, indexOf(exprNodeArg(root(out), values[i])), di);
    }
    return out;
}

static ExprNodes bigSum(ExprNodes tree, void *v, uint32_t kind) {
    ExprNodes d = darg(tree, 0, v, kind);
    if (!d) return nullptr;
    ExprNodes out = exprNodesCopyAll(tree);
    // Only the summed term is replaced, since the derivative of a sum is the sum of the
    // derivatives. It is the first argument and directly follows the root, hence index 1.
    exprNodesReplaceAt(&out, 1, d);
    return out;
}

// ---- the derivative cache: (variable index, what stands for its derivative)

struct DerivCacheEntry {
    int32_t index;
    ExprNodes array;
};

Handle exprDerivCacheNew(void) { return NewHandle(0); }

int32_t exprDerivCacheCount(Handle cache) {
    return cache ? (int32_t)(GetHandleSize(cache) / (int32_t)sizeof(DerivCacheEntry)) : 0;
}

// Takes over array in either case: stored on success, disposed of on failure. The caller must not
// free it afterwards.
OSErr exprDerivCacheAdd(Handle cache, int32_t index, ExprNodes array) {
    DerivCacheEntry e = {index, array};
    OSErr err = cache ? PtrAndHand(&e, cache, (int32_t)sizeof e) : (OSErr)paramErr;
    if (err) exprNodesDispose(array);
    return err;
}

// The latest entry wins: a variable assigned twice has the later derivative.
ExprNodes exprDerivCacheLookup(Handle cache, int32_t index) {
    for (int32_t i = exprDerivCacheCount(cache) - 1; i >= 0; i--) {
        DerivCacheEntry *e = (DerivCacheEntry *)*cache + i;
        if (e->index == index) return exprNodesCopyAll(e->array);
    }
    return nullptr;
}

void exprDerivCacheDispose(Handle cache) {
    for (int32_t i = 0; i < exprDerivCacheCount(cache); i++) exprNodesDispose(((DerivCacheEntry *)*cache)[i].array);
    if (cache) DisposeHandle(cache);
}

// ---- local variables

static void variableName(void *v, uint32_t kind, Str255 out) {
    out[0] = 0;
    if (kind == kCodeColumn) pstrCopyMax(smdVarName((SmdVar *)v), out, 255);
    else if (gRecord) exprParmName(gRecord, kCodeParm, (int32_t)(intptr_t)v, out);
}

// v followed by an apostrophe and x, cut to 63; v'x becomes v''x.
void exprDerivedVarName(ConstStr255Param var, ConstStr255Param x, Str255 out) {
    Str255 base;
    pstrCopyMax(var, base, 255);
    if (base[0] >= 63) {
        memmove(base + 1, base + 2, (size_t)base[0] - 1);
        base[0]--;
    }
    int32_t lx = x[0], lv = base[0];
    // Detects a name that already ends in an apostrophe and x. For y'x and x, lv is 3 and lx is 1,
    // base[2] is the apostrophe and the tail matches, so the base shrinks to y' and the lines
    // below make it y''x.
    if (lv > lx && base[lv - lx] == '\'') {
        Str255 tail;
        tail[0] = (unsigned char)lx;
        memcpy(tail + 1, base + lv - lx + 1, (size_t)lx);
        if (pstrFuzzyEqual(tail, x)) base[0] = (unsigned char)(lv - lx);
    }
    int32_t n = base[0];
    if (n < 255) base[++n] = '\'';
    for (int32_t i = 1; i <= lx && n < 255; i++) base[++n] = x[i];
    base[0] = (unsigned char)(n > 63 ? 63 : n);
    pstrCopyMax(base, out, 63);
}

// Frees what the caller still holds and raises gFailed, because null alone would be taken for a
// zero derivative. Callers pass null for arrays already handed to a join.
static ExprNodes failed(ExprNodes a, ExprNodes b) {
    exprNodesDispose(a);
    exprNodesDispose(b);
    gFailed = true;
    return nullptr;
}

// The derived variable's index: found by name, or added as a numeric entry
// like the target's with a missing value; -1 when that cannot be.
static int32_t derivedVariable(int32_t target, ConstStr255Param name) {
    int32_t i = exprParmFind(gRecord, kCodeVar, name);
    // An existing variable is reused only if it is numeric; one of another kind makes the
    // derivation fail.
    if (i >= 0) return exprParmKind(gRecord, kCodeVar, i) == 1 ? i : -1;
    i = exprParmAdd(gRecord, kCodeVar, name);
    if (i < 0) return -1;
    double missing = numMissingValue();
    if (exprParmSetValue(gRecord, kCodeVar, i, 1, &missing, 8) ||
        exprParmSetFlags(gRecord, kCodeVar, i, exprParmFlags(gRecord, kCodeVar, target)))
        return -1;
    return i;
}

// The arguments are target and value pairs followed by one result expression. Pairs must be
// handled in order, because a value that refers to an earlier variable finds that variable's
// derivative in the cache.
static ExprNodes assignment(ExprNodes tree, void *v, uint32_t kind) {
    if (!gRecord || !gCache) return failed(nullptr, nullptr);
    Str255 x;
    variableName(v, kind, x);
    int32_t n = exprNodeChildCount(root(tree)), previous = -1;
    ExprNodes out = nullptr;  // the block's arguments, joined
    for (int32_t k = 0; k + 1 < n; k += 2) {
        ExprNode *t = exprNodeArg(root(tree), k);
        if (exprNodeCode(t) != kCodeVar) return failed(out, nullptr);
        int32_t target = exprListIndexOfNode(t);
        if (exprParmKind(gRecord, kCodeVar, target) != 1) return failed(out, nullptr);
        Str255 name, derived;
        exprParmName(gRecord, kCodeVar, target, name);
        exprDerivedVarName(name, x, derived);
        // Differentiating a block a second time meets v'x right after v. That variable has then
        // just been derived again from v, so its own pair is not copied, but its value is still
        // differentiated to obtain v''x.
        if (target != previous) {
            ExprNodes pair = exprNodesJoin(arg(tree, k), arg(tree, k + 1));
            if (!pair) return failed(out, nullptr);
            out = exprNodesJoinOpt(out, pair);
            if (!out) return failed(nullptr, nullptr);
        }
        ExprNodes value = arg(tree, k + 1);
        // The target's reference goes in as the extra array, so a rule that needs the function's
        // own value uses the variable instead of repeating the expression. For v = a / b the
        // quotient rule yields a'/b - v * (b'/b).
        ExprNodes d = value ? exprDeriveWith(value, arg(tree, k), v, kind) : nullptr;
        exprNodesDispose(value);
        if (gFailed || !value) return failed(out, d);
        int32_t dv = derivedVariable(target, derived);
        if (dv < 0) return failed(out, d);
        ExprNodes stands = d;
        // A derivative of one node, or none, is cached as it is. A longer one is assigned once to
        // the derived variable, and the cache holds a reference to that variable.
        if (exprNodesCount(d) > 1) {
            ExprNodes pair = exprNodesJoin(exprMakeVarRef((int16_t)dv), d);
            stands = exprMakeVarRef((int16_t)dv);
            out = pair ? exprNodesJoinOpt(out, pair) : nullptr;
            if (!out || !stands) return failed(out, stands);
        }
        if (exprDerivCacheAdd(gCache, target, stands)) return failed(out, nullptr);
        previous = dv;
    }
    ExprNodes d = darg(tree, n - 1, v, kind);
    if (gFailed) return failed(out, d);
    // A zero or a plain number makes no use of the assignments, so the block is dropped: v = 3 * x
    // with result v becomes just 3 once the product rule simplifies to that number.
    if (!d || !out || (exprNodesCount(d) == 1 && exprNodeCode(root(d)) == kCodeNumber)) {
        exprNodesDispose(out);
        return d;
    }
    out = exprNodesJoin(out, d);
    ExprNodes block = out ? exprMakeOver(kCodeAssign, out) : nullptr;
    return block ? block : failed(nullptr, nullptr);
}

// Codes listed here are caught before the switch in exprDeriveRule, so a case added there for one
// of them would not be reached.
static bool numericRule(uint32_t c) {
    static const uint32_t codes[] = {C("nrmq"), C("chsd"), C("chsq"), C("stTd"), C("stTq"),
                                     C("Fdst"), C("Fqua"), C("igam"), C("gmdn"), C("gamq"),
                                     C("betd"), C("btdn"), C("betq"), C("gam "), C("lgam")};
    for (uint32_t x : codes)
        if (x == c) return true;
    return false;
}

// tree stays with the caller; extra, when given, stands for the root's own value. da is computed
// before the switch, so each case has to use it up or dispose of it.
ExprNodes exprDeriveRule(ExprNodes tree, ExprNodes extra, void *v, uint32_t kind) {
    ExprNode *r = root(tree);
    if (!r) return nullptr;
    uint32_t c = r->descriptor->code;
    if (c == kCodeColumn || c == kCodeParm) return refersTo(r, v, kind) ? lit(1) : nullptr;
    if (c == kCodeVar) return exprDerivCacheLookup(gCache, exprListIndexOfNode(r));
    if (c == kCodeAssign) return assignment(tree, v, kind);
    if (numericRule(c)) return centralDifference(tree, v, kind);
    if (c == kCodeIf || c == kCodeMatch || c == kCodeChoose) return conditional(tree, v, kind);
    if (c == kCodeSum) return bigSum(tree, v, kind);
    ExprNodes da = darg(tree, 0, v, kind);
    // Each call makes a fresh copy, because builders consume their operands and a rule may need
    // the same argument several times.
    auto a = [&] { return arg(tree, 0); };
    auto b = [&] { return arg(tree, 1); };
    auto F = [&] { return self(tree, extra); };
    switch (c) {
        case kCodeParens: return da;
        case kCodeNegate: return neg(da);
        case kCodeAdd: return add(da, darg(tree, 1, v, kind));
        case kCodeSub: return sub(da, darg(tree, 1, v, kind));
        case kCodeMul: return add(mul(da, b()), mul(a(), darg(tree, 1, v, kind)));
        // Written as a'/b - F * (b'/b), which reuses the quotient itself, or the variable that
        // holds it.
        case kCodeDiv: return sub(dv(da, b()), mul(F(), dv(darg(tree, 1, v, kind), b())));
        case kCodePow:
            // This is b' * F * ln a + a' * b * a^(b - 1). For x^3 the exponent's derivative is
            // zero, so the first term drops out and 3 * x^(3 - 1) remains.
            return add(mul(mul(darg(tree, 1, v, kind), F()), exprLnSimplified(a())),
                       mul(mul(da, b()), exprPowSimplified(a(), sub(b(), lit(1)))));
        case kCodeRoot: {
            // The node is treated as a^(1/b). This part differentiates a, giving a' * a^(1/b - 1)
            // / b; the second differentiates b, giving ln a * b' * F / b^2.
            ExprNodes first = dv(mul(da, exprPowSimplified(a(), sub(dv(lit(1), b()), lit(1)))), b());
            ExprNodes second =
                dv(mul(mul(exprLnSimplified(a()), darg(tree, 1, v, kind)), F()), exprPowSimplified(b(), lit(2)));
            return sub(first, second);
        }
        case C("ln  "):
        case C("ln0 "): return dv(da, a());
        case C("log "): return dv(sub(dv(da, a()), mul(dv(darg(tree, 1, v, kind), b()), F())), exprLnSimplified(b()));
        case kCodeAbs:
            if (!da) return nullptr;
            {
                // The negated copy is made first, because the joins below take da over. The result
                // reads If(a >= 0, a', -a').
                ExprNodes minus = neg(exprNodesCopyAll(da));
                return exprMakeIf(exprNodesJoin(exprNodesJoin(exprMakeGE(a(), lit(0)), da), minus));
            }
        case C("sin "): return mul(da, over(C("cos "), a()));
        case C("cos "): return neg(mul(da, over(C("sin "), a())));
        case C("tan "): return dv(da, exprPowSimplified(over(C("cos "), a()), lit(2)));
        case C("sinh"): return mul(da, over(C("cosh"), a()));
        case C("cosh"): return mul(da, over(C("sinh"), a()));
        case C("tanh"): return dv(da, exprPowSimplified(over(C("cosh"), a()), lit(2)));
        case C("nrmd"): return mul(da, over(C("nrdn"), a()));
        case C("nrdn"): return mul(da, mul(neg(a()), F()));
        // Gives -F^2 * e^a * a', which is the derivative of F = 1 / (1 + e^a).
        case C("squa"): return neg(mul(mul(exprPowSimplified(F(), lit(2)), exprPowSimplified(exprMakeE(), a())), da));
        default: exprNodesDispose(da); return nullptr;
    }
}

ExprNodes exprDeriveOf(ExprNodes nodes, void *variable, uint32_t kind) {
    return exprDeriveWith(nodes, nullptr, variable, kind);
}

// A node whose descriptor has no rule gives null, so it counts as constant. extra is disposed of
// here whether or not a rule ran; rules may copy it but must not keep it.
ExprNodes exprDeriveWith(ExprNodes nodes, ExprNodes extra, void *variable, uint32_t kind) {
    ExprNode *r = root(nodes);
    FrmDeriveProc rule = r ? r->descriptor->h.frmDerive : nullptr;
    ExprNodes d = rule ? rule(nodes, extra, variable, kind) : nullptr;
    exprNodesDispose(extra);
    return d;
}

ExprNodes exprDerivative(ExprNodes nodes, void *variable, uint32_t kind) {
    if (!nodes) return nullptr;
    ExprRecord *rec = exprHeaderOf(nodes)->h.owner;
    // The caller's formula stays as it is: parentheses go from a copy.
    ExprNodes work = exprNodesCopyAll(nodes);
    if (!work || exprStripParens(work)) {
        exprNodesDispose(work);
        return nullptr;
    }
    // The outer values are saved and put back, so a derivation started during another one does not
    // disturb its state.
    ExprRecord *savedRecord = gRecord;
    Handle savedCache = gCache;
    bool savedFailed = gFailed;
    gRecord = rec;
    gCache = exprDerivCacheNew();
    gFailed = !gCache;
    ExprNodes d = gFailed ? nullptr : exprDeriveOf(work, variable, kind);
    bool bad = gFailed;
    exprDerivCacheDispose(gCache);
    gRecord = savedRecord;
    gCache = savedCache;
    gFailed = savedFailed;
    exprNodesDispose(work);
    if (bad) {
        exprNodesDispose(d);
        return nullptr;
    }
    if (!d) d = lit(0);
    if (!d) return nullptr;
    if (exprCheckCorrectness(&d) == 0) {
        // The type check runs with the record as owner; the link is then cleared, so the caller
        // receives an array that is not yet attached to a record.
        exprHeaderOf(d)->h.owner = rec;
        exprTypeCheckNodes(d, exprTypeNumeric);
        exprHeaderOf(d)->h.owner = nullptr;
    }
    return d;
}

// The calculator's command: the selected column or parameter is the
// variable, and the whole formula becomes its derivative.
int32_t exprDeriveBySelection(ExprRecord *rec) {
    ExprNode *n = exprRecordSelectedNode(rec);
    if (!n) return kAlertNothingSelected;
    uint32_t kind = exprNodeCode(n);
    void *variable;
    if (kind == kCodeColumn) variable = exprColumnOfNode(n);
    else if (kind == kCodeParm) variable = (void *)(intptr_t)exprListIndexOfNode(n);
    else return 1;
    if (calcSaveUndo(rec)) return 0;
    // Selection 0 is the root, so the replacement covers the whole formula.
    rec->selection = 0;
    return calcReplaceSelection(rec, exprDerivative(rec->nodes, variable, kind));
}
