// Type rules of the operators, text, state and conditional functions, the
// insertion defaults the calculator uses when the user picks a function,
// and the usage hooks that keep a record's counters.
#include "formula/calc.h"
#include "formula/handlers.h"
#include "formula/services.h"
#include "kit/dialog.h"
#include "kit/resource.h"
#include <cstring>
#include <initializer_list>

// The array reference takes exactly four characters and the closing zero, so a code of another
// length does not compile.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

// The type most recently asked for. exprTypeCheckNode sets it on entry, and since checking stops
// at the first bad node, it still holds that node's expected type when the caller comes to report
// the error. A rule that rejects its own node after checking children has to set it again, because
// the children have overwritten it.
static uint32_t gExpected;

uint32_t exprExpectedType(void) { return gExpected; }
uint32_t exprTypeCheckExpected(void) { return gExpected; }
void exprSetExpectedType(uint32_t t) { gExpected = t; }

// The rule for nodes without one of their own. A result type of 0 is open and takes the expected
// type, and an expected type of 0 demands nothing. The arguments are then checked against the same
// expected type as the node.
static ExprNode *defaultCheck(ExprNode *node, uint32_t expected) {
    if (node->resultType == 0) node->resultType = expected;
    else if (expected && node->resultType != expected) return node;
    for (ExprNode *c = exprNodeFirstChild(node); c; c = exprNodeNextSibling(c))
        if (ExprNode *bad = exprTypeCheckNode(c, expected)) return bad;
    return nullptr;
}

// Returns null when the subtree fits, otherwise the node to blame. A null node passes, which lets
// the rules below ask for optional arguments without testing for them.
ExprNode *exprTypeCheckNode(ExprNode *node, uint32_t expected) {
    if (!node) return nullptr;
    gExpected = expected;
    uint32_t before = node->resultType;
    FrmTypeCheckProc check = node->descriptor->h.frmTypeCheck;
    ExprNode *bad = check ? check(node, expected) : defaultCheck(node, expected);
    // A node that stops being text must release its text handle, and one that becomes text must
    // not have the bytes of an old number taken for a handle. This also runs when the check
    // failed, since the rule may have changed the type before it gave up.
    if (before == exprTypeCharacter && node->resultType != exprTypeCharacter) {
        if (node->value.text) DisposeHandle(node->value.text);
        memset(&node->value, 0, sizeof node->value);
    } else if (before != exprTypeCharacter && node->resultType == exprTypeCharacter) {
        memset(&node->value, 0, sizeof node->value);
    }
    return bad;
}

ExprNode *exprTypeCheckArray(ExprNodes nodes, uint32_t expected) {
    return exprTypeCheckNode(exprNodeAt(nodes, 0), expected);
}
ExprNode *exprTypeCheckNodes(ExprNodes nodes, uint32_t expected) { return exprTypeCheckArray(nodes, expected); }

// Counts from 0 and returns null when there are fewer arguments.
static ExprNode *child(ExprNode *node, int32_t k) {
    ExprNode *c = exprNodeFirstChild(node);
    while (c && k-- > 0) c = exprNodeNextSibling(c);
    return c;
}

// Checks the arguments in order against the given types.
static ExprNode *checkArgs(ExprNode *node, std::initializer_list<uint32_t> types) {
    // An argument that is absent passes, because child gives null and exprTypeCheckNode accepts
    // it. Arguments beyond the listed types are not looked at.
    int32_t k = 0;
    for (uint32_t t : types) {
        if (ExprNode *bad = exprTypeCheckNode(child(node, k++), t)) return bad;
    }
    return nullptr;
}

// True when a type is demanded and it is not the one the function yields. An expected type of 0
// rejects nothing.
static bool rejects(ExprNode *node, uint32_t expected, uint32_t type) { return expected && expected != type && node; }

ExprNode *exprSubsTypeCheck(ExprNode *node, uint32_t expected) {
    if (rejects(node, expected, exprTypeCharacter)) return node;
    return checkArgs(node, {exprTypeCharacter, exprTypeNumeric, exprTypeNumeric});
}

ExprNode *exprWordTypeCheck(ExprNode *node, uint32_t expected) {
    if (rejects(node, expected, exprTypeCharacter)) return node;
    // The number comes first and the text second, unlike exprSubsTypeCheck. exprWordInsert depends
    // on this order.
    return checkArgs(node, {exprTypeNumeric, exprTypeCharacter, exprTypeCharacter});
}

ExprNode *exprContainsTypeCheck(ExprNode *node, uint32_t expected) {
    if (rejects(node, expected, exprTypeNumeric)) return node;
    return checkArgs(node, {exprTypeCharacter, exprTypeCharacter});
}

// The result type depends on the arguments, so they are checked first and the expected type is
// compared at the end. Looking for a text with a missing value as replacement gives a number;
// every other combination gives text.
ExprNode *exprMungTypeCheck(ExprNode *node, uint32_t expected) {
    if (ExprNode *bad = checkArgs(node, {exprTypeCharacter, exprTypeNumeric, exprTypeAny})) return bad;
    ExprNode *third = child(node, 2);
    // The third argument may be a number or a text, but it has to be settled as one of the two
    // before the result type can be chosen.
    if (third->resultType != exprTypeNumeric && third->resultType != exprTypeCharacter) return third;
    bool textFind = third->resultType == exprTypeCharacter;
    if (ExprNode *bad = exprTypeCheckNode(child(node, 3), exprTypeCharacter)) return bad;
    bool missingReplacement = exprNodeCode(child(node, 3)) == kCodeMissing;
    node->resultType = textFind && missingReplacement ? exprTypeNumeric : exprTypeCharacter;
    if (expected && node->resultType != expected) {
        // Checking the fourth argument left character as the expected type, so the type this node
        // failed to meet is put back for the error report.
        exprSetExpectedType(expected);
        return node;
    }
    return nullptr;
}

// The arguments must share one type. If none is expected, the first argument that has a type sets
// it for those after it. With a missing value followed by a number, the first pass leaves the
// missing value at 0 and the number makes t numeric.
ExprNode *exprSameTypeCheck(ExprNode *node, uint32_t expected) {
    uint32_t t = expected;
    for (ExprNode *c = exprNodeFirstChild(node); c; c = exprNodeNextSibling(c)) {
        if (ExprNode *bad = exprTypeCheckNode(c, t)) return bad;
        if (!t) t = c->resultType;
    }
    node->resultType = t;
    if (t == expected) return nullptr;
    // Goes back over the leading arguments that were checked before the type was known, and stops
    // at the first one that already has it. In the example this turns the missing value numeric.
    for (ExprNode *c = exprNodeFirstChild(node); c && c->resultType != t; c = exprNodeNextSibling(c))
        if (ExprNode *bad = exprTypeCheckNode(c, t)) return bad;
    return nullptr;
}

ExprNode *exprCommonTypeCheck(ExprNode *node, uint32_t expected) { return exprSameTypeCheck(node, expected); }

ExprNode *exprCompareTypeCheck(ExprNode *node, uint32_t expected) {
    if (rejects(node, expected, exprTypeNumeric)) return node;
    ExprNode *bad = exprCommonTypeCheck(node, 0);
    // Has to follow the common check, which sets the node to the type of its operands. Two texts
    // compared are character operands with a numeric result.
    node->resultType = exprTypeNumeric;
    return bad;
}

// 'if  ': clauses (condition, value); 'matc': a matched value, then clauses
// (match, value); 'choo': an index, then single values; a last single
// argument is the else value.
ExprNode *exprConditionalTypeCheck(ExprNode *node, uint32_t expected) {
    uint32_t code = exprNodeCode(node);
    int32_t n = exprNodeChildCount(node), k = 0;
    // Conditions of 'if  ' are numeric. For 'matc' the type of the matched value replaces this,
    // and for 'choo' it stays unused because there are no pairs.
    uint32_t clause = exprTypeNumeric, result = 0;
    bool pairs = code != kCodeChoose;
    if (code != kCodeIf) {
        uint32_t lead = code == kCodeMatch ? exprTypeAny : exprTypeNumeric;
        if (ExprNode *bad = exprTypeCheckNode(child(node, 0), lead)) return bad;
        if (code == kCodeMatch) clause = child(node, 0)->resultType;
        k = 1;
    }
    for (int32_t i = k; i < n; i++) {
        ExprNode *c = child(node, i);
        // Conditions stand at even places counted from k, except that the last argument is a
        // value. With five arguments to 'if  ', 0 and 2 are conditions, 1 and 3 their values, and
        // 4 is the else value.
        bool isCondition = pairs && (i - k) % 2 == 0 && i < n - 1;
        uint32_t want = isCondition ? clause : result;
        if (ExprNode *bad = exprTypeCheckNode(c, want)) return bad;
        c = child(node, i);
        if (isCondition && !clause) clause = c->resultType;
        if (!isCondition && !result) result = c->resultType;
    }
    // The values were checked against each other and not against the expected type, so a conflict
    // with it is blamed on the whole conditional and not on one of its branches.
    if (expected && result && result != expected) {
        exprSetExpectedType(expected);
        return node;
    }
    // Second pass for arguments checked before their type was known, such as a missing value in
    // the first branch when a later branch is text.
    for (int32_t i = k; i < n; i++) {
        ExprNode *c = child(node, i);
        bool isCondition = pairs && (i - k) % 2 == 0 && i < n - 1;
        uint32_t want = isCondition ? clause : result;
        if (want && c->resultType != want)
            if (ExprNode *bad = exprTypeCheckNode(c, want)) return bad;
    }
    // When no value has a type, as with missing values throughout, the node takes the type its
    // parent expects.
    node->resultType = result ? result : expected;
    return nullptr;
}

// Functions that can be assigned to; their assign handlers come with the
// evaluator.
static bool assignable(ExprNode *node) {
    uint32_t c = exprNodeCode(node);
    // A missing value counts as a target, so an assignment whose left side is still to be filled
    // in passes.
    return node->descriptor->h.frmAssign || c == kCodeMissing || c == kCodeColumn || c == kCodeVar || c == C("seed");
}

// Arguments are target and value in turn, with the last argument giving the result. With three, 0
// takes the type-checked 1 and 2 is the result. With two, 1 is both the assigned value and the
// result, and is checked a second time against the expected type.
ExprNode *exprAssignTypeCheck(ExprNode *node, uint32_t expected) {
    int32_t n = exprNodeChildCount(node);
    for (int32_t i = 0; i + 1 < n; i += 2) {
        ExprNode *target = child(node, i);
        if (!assignable(target)) {
            exprSetTypeMessage(187);
            return target;
        }
        if (ExprNode *bad = exprTypeCheckNode(target, exprTypeAny)) return bad;
        // The target is checked first because its type is what the value must have.
        uint32_t t = child(node, i)->resultType;
        if (ExprNode *bad = exprTypeCheckNode(child(node, i + 1), t)) return bad;
    }
    ExprNode *last = child(node, n - 1);
    if (!last) return nullptr;
    if (ExprNode *bad = exprTypeCheckNode(last, expected)) return bad;
    node->resultType = child(node, n - 1)->resultType;
    return nullptr;
}

// A missing value fits anywhere and takes the type it is asked for, even 0. That is why the
// shared-type rules need a second pass.
ExprNode *exprMissingTypeCheck(ExprNode *node, uint32_t expected) {
    node->resultType = expected;
    return nullptr;
}

// The common rule for functions of one argument with a fixed result type: own is what the function
// yields, arg what it takes. The node's type is set before the argument is checked, so it stands
// even if the argument is bad.
static ExprNode *oneArgRule(ExprNode *node, uint32_t expected, uint32_t own, uint32_t arg) {
    if (rejects(node, expected, own)) return node;
    node->resultType = own;
    return exprTypeCheckNode(exprNodeFirstChild(node), arg);
}

ExprNode *exprStateOfTypeCheck(ExprNode *node, uint32_t expected) {
    return oneArgRule(node, expected, exprTypeNumeric, exprTypeRowState);
}
ExprNode *exprStateMakerTypeCheck(ExprNode *node, uint32_t expected) {
    return oneArgRule(node, expected, exprTypeRowState, exprTypeNumeric);
}
ExprNode *exprCountTypeCheck(ExprNode *node, uint32_t expected) {
    return oneArgRule(node, expected, exprTypeNumeric, exprTypeAny);
}
ExprNode *exprTextToNumberTypeCheck(ExprNode *node, uint32_t expected) {
    return oneArgRule(node, expected, exprTypeNumeric, exprTypeCharacter);
}
ExprNode *exprNumberToTextTypeCheck(ExprNode *node, uint32_t expected) {
    return oneArgRule(node, expected, exprTypeCharacter, exprTypeNumeric);
}

// ---- usage hooks

void exprAggregateOnAdd(ExprNode *node) {
    if (ExprRecord *rec = exprNodeFormula(node)) {
        rec->wholeTableCount++;
        rec->crossRowCount++;
    }
}

// Must undo exactly what exprAggregateOnAdd counted. The record comes from exprCurrentRecord here
// and not from the node.
void exprAggregateOnRemove(ExprNode *) {
    if (ExprRecord *rec = exprCurrentRecord()) {
        rec->wholeTableCount--;
        rec->crossRowCount--;
    }
}

void exprRowCountOnAdd(ExprNode *node) {
    ExprRecord *rec = exprNodeFormula(node);
    if (rec && rec->table) rec->wholeTableCount++;
}

// Tests for a table just as the add hook does. The two stay in balance only if the record's table
// is set or unset alike at both moments.
void exprRowCountOnRemove(ExprNode *) {
    ExprRecord *rec = exprCurrentRecord();
    if (rec && rec->table) rec->wholeTableCount--;
}

void exprPiOnAdd(ExprNode *node) {
    node->value.d = 3.141592653589793;
    node->flags |= exprNodeConstant;
}

void exprEOnAdd(ExprNode *node) {
    node->value.d = 2.718281828459045;
    node->flags |= exprNodeConstant;
}

// ---- insertion defaults

// Joins the default arguments into one forest (0 when any is missing).
static ExprNodes forest(std::initializer_list<ExprNodes> args) {
    // The arguments are all built before this runs, so after a failure the rest still have to be
    // disposed rather than skipped. The result belongs to the caller.
    ExprNodes f = nullptr;
    bool failed = false;
    for (ExprNodes a : args) {
        if (!a) failed = true;
        if (failed) {
            exprNodesDispose(a);
            continue;
        }
        f = f ? exprNodesJoin(f, a) : a;
        if (!f) failed = true;
    }
    if (failed) exprNodesDispose(f);
    return failed ? nullptr : f;
}

// Null defaults are taken as a lack of memory, so the callers below can pass what the constructors
// return without testing it.
static int32_t insert(ExprRecord *rec, FrmDescriptor *d, ExprNodes defaults, int32_t position, int32_t selection) {
    if (!defaults) return memFullErr;
    return exprInsertFunction(rec, d, defaults, position, selection);
}

static ExprNodes nameText(int16_t index) {
    Str255 s;
    GetIndString(s, frmNameList, index);
    return exprMakeString(s);
}

int32_t exprOperatorInsert(ExprRecord *rec, FrmDescriptor *d) { return insert(rec, d, exprNewPlaceholder(), 0, 1); }
int32_t exprLogInsert(ExprRecord *rec, FrmDescriptor *d) { return insert(rec, d, exprMakeNumber(10), 0, 1); }

int32_t exprRoundInsert(ExprRecord *rec, FrmDescriptor *d) {
    // The low byte of the column's format is its number of decimals, used when it is below 98. A
    // low byte of 2 proposes rounding to 2 places; 98 and above, or no format, proposes 0.
    int32_t format = exprNodeColumnFormat(exprRecordSelectedNode(rec)), decimals = format & 0xFF;
    return insert(rec, d, exprMakeNumber(format && decimals < 98 ? decimals : 0), 0, 1);
}

int32_t exprMungInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprMakeNumber(1), nameText(53), nameText(54)}), 0, 0);
}
int32_t exprSubsInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprMakeNumber(1), exprNewPlaceholder()}), 0, 0);
}
int32_t exprWordInsert(ExprRecord *rec, FrmDescriptor *d) {
    // Position 1 fits the argument order in exprWordTypeCheck: the selected text goes second,
    // between the number 1 and the blank as delimiter.
    return insert(rec, d, forest({exprMakeNumber(1), exprMakeString(PSTR(" "))}), 1, 0);
}
int32_t exprItemInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprMakeNumber(1), exprMakeString(PSTR(","))}), 1, 0);
}
int32_t exprCountInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprNewPlaceholder(), exprNewPlaceholder(), exprMakeNumber(1)}), 0, 1);
}
int32_t exprIfInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprNewPlaceholder(), exprNewPlaceholder()}), 1, 0);
}
// The option-key form with one pair per value of a column needs the table
// commands' sorted index; until then it takes the plain defaults.
int32_t exprMatchInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprNewPlaceholder(), exprNewPlaceholder(), exprNewPlaceholder()}), 0, 1);
}
int32_t exprChooseInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprNewPlaceholder(), exprNewPlaceholder()}), 0, 1);
}
int32_t exprRangeInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprNewPlaceholder(), exprNewPlaceholder()}), 0, 1);
}
int32_t exprAssignInsert(ExprRecord *rec, FrmDescriptor *d) {
    // Position 2 puts the selection after the two placeholders, where exprAssignTypeCheck expects
    // the result value.
    return insert(rec, d, forest({exprNewPlaceholder(), exprNewPlaceholder()}), 2, 0);
}
int32_t exprDateInsert(ExprRecord *rec, FrmDescriptor *d) {
    return insert(rec, d, forest({exprNewPlaceholder(), exprNewPlaceholder()}), 0, 1);
}

// Replaces the selection instead of wrapping it as the other insertions do.
int32_t exprTodayInsert(ExprRecord *rec, FrmDescriptor *) {
    ExprNode *sel = exprRecordSelectedNode(rec);
    if (!sel) return 132;
    // The undo copy is taken before anything changes. If that returns nonzero, the formula is left
    // as it is and no error is reported.
    if (calcSaveUndo(rec)) return 0;
    // Read before the splice, which replaces the very nodes sel points at. The old depth keeps the
    // new node under the same parent.
    int32_t at = rec->selection, size = exprNodeSubtreeSize(sel), depth = sel->depth;
    ExprNodes today = exprMakeToday();
    if (!today) return memFullErr;
    OSErr e = exprNodesSplice(&rec->nodes, at, size, today, depth);
    if (e) return e;
    exprRecordMarkChanged(rec, 1);
    return 0;
}
