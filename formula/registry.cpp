// The registry tree and the two registrars of the 143 formula functions.
#include "formula/registry.h"
#include "formula/handlers.h"
#include "formula/eval.h"
#include "formula/simplify.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include <cstring>
#include <initializer_list>

// Builds the lookup tree that ties each four-byte function code to its descriptor: argument
// counts, precedence, sizes, flags and handlers. Registration walks a constant table in order,
// gathers the handlers for each code and hangs a new descriptor in a binary search tree rooted
// here. Lookups walk the same tree, so registration has to come before code that turns a function
// code into a descriptor. The tree is not rebalanced, and its shape follows the order of the
// table.
static FrmDescriptor *gRoot;

FrmDescriptor *frmRoot(void) { return gRoot; }

// Searches for a code and, when it is absent, finds where it belongs. On success node is the
// match. Otherwise node is the last descriptor visited, under which the code would hang, and side
// says on which branch: 1 lower, 0 higher. In an empty tree node is null and side is left
// untouched.
Boolean frmFind(uint32_t code, FrmDescriptor **node, int16_t *side) {
    FrmDescriptor *cur = gRoot;
    *node = nullptr;
    while (cur) {
        *node = cur;
        if (cur->code == code) return 1;
        // Codes compare as unsigned numbers. The first row, 'flor', is the root; 'ceil' is smaller
        // and hangs on its lower side, while 0x7C78207C is larger and hangs on its higher side.
        int16_t s = cur->code > code ? 1 : 0;
        *side = s;
        FrmDescriptor *next = s ? cur->lower : cur->higher;
        if (!next) return 0;
        cur = next;
    }
    return 0;
}

// An unregistered code gives null. Side is needed by the search but has no use here.
FrmDescriptor *frmLookup(uint32_t code) {
    FrmDescriptor *d;
    int16_t side;
    return frmFind(code, &d, &side) ? d : nullptr;
}

FrmDescriptor *frmNew(int32_t size, uint16_t payloadSize, uint32_t flags, uint32_t resultType, uint32_t code,
                      uint32_t precedence, uint16_t savedSize, uint16_t fixed, uint16_t group, uint16_t trailing,
                      const FrmHandlers *handlers) {
    FrmDescriptor *d = (FrmDescriptor *)MEMNewClear((int32_t)sizeof(FrmDescriptor), PSTR("FrmDescriptor"));
    if (!d) return nullptr;
    FrmDescriptor *parent;
    int16_t side = 0;
    // A code may be in the tree once. For a new code this search also yields the parent and side
    // used to link the descriptor below.
    if (frmFind(code, &parent, &side)) return nullptr;  // descriptors are never freed
    // No parent means that the tree was empty, so this descriptor becomes the root.
    if (!parent) gRoot = d;
    else if (side) parent->lower = d;
    else parent->higher = d;
    d->payloadSize = payloadSize;
    d->flags = flags;
    d->resultType = resultType;
    d->code = code;
    d->precedence = precedence;
    d->savedSize = savedSize;
    d->fixedArgs = fixed;
    d->groupArgs = group;
    d->trailingArgs = trailing;
    // The handlers are copied into the descriptor, so the caller can pass a local structure.
    // Without them the slots stay null from the cleared allocation.
    if (handlers) d->h = *handlers;
    (void)size;
    return d;
}

// Tells whether a function can have n children: the fixed and trailing ones must be there, and the
// rest must form whole groups. For kCodeIf, with group 2 and trailing 1, five children leave 4 and
// fit, while four leave 3 and do not. One child leaves 0 and fits as well, since zero groups are
// allowed. With group 0, as for '+', the count must match exactly.
Boolean frmChildCountFits(const FrmDescriptor *d, int32_t n) {
    int32_t rest = n - d->fixedArgs - d->trailingArgs;
    if (rest < 0) return 0;
    return d->groupArgs ? rest % d->groupArgs == 0 : rest == 0;
}

// ---- the functions

struct FrmRow {
    uint32_t code;
    uint16_t name;  // index in the name list; 0: no name string
    // The order of these fields must match the columns of kRows. Type 0 stands for a result that
    // the function alone does not settle, as for kCodeIf. A larger prec binds tighter: 'and ' has
    // 1, the comparisons 2, '+   ' 3, '*   ' 4 and '^   ' 5. The last three are the counts that
    // frmChildCountFits tests.
    uint8_t type, prec, fixed, group, trailing;
    // Payload is the space for a node's own data in memory, saved the space for its stored bytes.
    // For text and column names saved is an upper bound: 1 + 255 = 256 and 1 + 31 = 32, each with
    // its length byte.
    uint16_t payload, saved;
    uint32_t flags;
};

// The parameter type accepts just literals of four characters plus the terminator, so a short code
// without its padding spaces does not compile.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

// Registration order; rows up to and including '∆' are the first registrar's.
// A column reference's payload: the column pointer, then the subscript text size.
static constexpr uint16_t kColumnPayload = (uint16_t)(sizeof(void *) + 2);

// The position of a row decides which registrar takes it and the order in which the tree grows.
// Each code may appear once, because frmNew refuses a second one and registration then stops with
// an error.
static const FrmRow kRows[] = {
    {C("flor"), 0, 1, 0, 1, 0, 0, 0, 0, 0},
    {C("ceil"), 0, 1, 0, 1, 0, 0, 0, 0, 0},
    {0x7C78207C, 0, 1, 0, 1, 0, 0, 0, 0, 0},  // |x|
    {C("rnd "), 115, 1, 0, 2, 0, 0, 8, 0, 0},
    {C("()  "), 1, 0, 0, 1, 0, 0, 8, 0, 0},
    {C("sin "), 2, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("cos "), 3, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("tan "), 4, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("asin"), 55, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("acos"), 56, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("atan"), 57, 1, 6, 1, 0, 0, 0, 0, 1},
    {C("sinh"), 58, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("cosh"), 59, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("tanh"), 60, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("asnh"), 61, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("acsh"), 62, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("atnh"), 63, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("ln  "), 5, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("ln0 "), 5, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("log "), 6, 1, 6, 2, 0, 0, 4, 0, 0},
    {kCodeNegate, 7, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("of  "), 98, 0, 0, 0, 1, 0, 12, 0, 5},
    {C("mean"), 0, 1, 0, 1, 0, 0, 0, 0, 1},
    {C("%   "), 8, 1, 5, 2, 0, 0, 12, 0, 1},
    {C("std "), 9, 1, 6, 1, 0, 0, 0, 0, 1},
    {C("N   "), 10, 1, 6, 1, 0, 0, 0, 0, 1},
    {kCodeSum, 0, 1, 5, 3, 0, 0, 18, 2, 1},
    {kCodeProduct, 0, 1, 5, 3, 0, 0, 18, 2, 1},
    {kCodeIndex, 0, 1, 0, 0, 0, 0, 1, 2, 0},
    {C("+   "), 11, 1, 3, 2, 0, 0, 0, 0, 8},
    {C("-   "), 12, 1, 3, 2, 0, 0, 0, 0, 16},
    {C("*   "), 13, 1, 4, 2, 0, 0, 0, 0, 8},
    {C("mod "), 14, 1, 4, 2, 0, 0, 0, 0, 16},
    {C("/   "), 0, 1, 4, 2, 0, 0, 0, 0, 2},
    {kCodeAssign, 126, 0, 0, 0, 2, 1, 0, 0, 5},
    {C("mung"), 15, 0, 0, 4, 0, 0, 8, 0, 0},
    {C("subs"), 136, 2, 0, 3, 0, 0, 8, 0, 0},
    {C("leng"), 16, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("abcd"), 150, 2, 6, 1, 0, 0, 0, 0, 0},
    {C("ABCD"), 151, 2, 6, 1, 0, 0, 0, 0, 0},
    {C("trim"), 17, 2, 6, 1, 0, 0, 0, 0, 0},
    {C("num "), 19, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("char"), 18, 2, 6, 1, 0, 0, 0, 0, 0},
    {C("||  "), 20, 2, 4, 2, 0, 0, 0, 0, 0},
    {C("word"), 145, 2, 0, 3, 0, 0, 8, 0, 0},
    {C("item"), 146, 2, 0, 3, 0, 0, 8, 0, 0},
    {C("cont"), 152, 1, 3, 2, 0, 0, 0, 0, 0},
    {kCodeIf, 0, 0, 0, 0, 2, 1, 14, 0, 5},
    {kCodeMatch, 0, 0, 0, 1, 2, 1, 14, 0, 5},
    {kCodeChoose, 0, 0, 0, 1, 1, 0, 14, 0, 5},
    {0xB2202020, 21, 1, 2, 2, 0, 0, 0, 0, 16},  // ≤
    {C("<   "), 22, 1, 2, 2, 0, 0, 0, 0, 16},
    {C("=   "), 23, 1, 2, 2, 0, 0, 0, 0, 8},
    {0xAD202020, 24, 1, 2, 2, 0, 0, 0, 0, 8},  // ≠
    {C(">   "), 25, 1, 2, 2, 0, 0, 0, 0, 16},
    {0xB3202020, 26, 1, 2, 2, 0, 0, 0, 0, 16},  // ≥
    {C("not "), 27, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("and "), 28, 1, 1, 2, 0, 0, 0, 0, 9},
    {C("or  "), 29, 1, 1, 2, 0, 0, 0, 0, 9},
    {0xB278B220, 30, 1, 2, 3, 0, 0, 0, 0, 1},  // ≤x≤
    {0xB2783C20, 31, 1, 2, 3, 0, 0, 0, 0, 1},  // ≤x<
    {0x3C78B220, 32, 1, 2, 3, 0, 0, 0, 0, 1},  // <x≤
    {C("<x< "), 33, 1, 2, 3, 0, 0, 0, 0, 1},
    {C("^   "), 0, 1, 5, 2, 0, 0, 2, 0, 0},
    {0xC3202020, 0, 1, 0, 2, 0, 0, 4, 0, 0},  // √
    {kCodeMissing, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {kCodeColumn, 0, 0, 0, 0, 1, 0, kColumnPayload, 32, 32},
    {kCodeNumber, 0, 1, 0, 0, 0, 0, 12, 8, 0},
    {kCodeText, 0, 2, 0, 0, 0, 0, 0, 256, 0},
    {C("i   "), 34, 1, 0, 0, 0, 0, 0, 0, 0},
    {C("n   "), 35, 1, 0, 0, 0, 0, 0, 0, 0},
    {kCodePi, 36, 1, 0, 0, 0, 0, 0, 0, 0},
    {kCodeE, 37, 1, 0, 0, 0, 0, 0, 0, 0},
    {kCodeDelta, 109, 1, 0, 0, 0, 0, 0, 0, 0},
    // second registrar
    {C("seed"), 165, 1, 0, 0, 0, 0, 0, 0, 0},
    {C("?uni"), 38, 1, 0, 0, 0, 0, 0, 0, 0},
    {C("?exp"), 118, 1, 0, 0, 0, 0, 0, 0, 0},
    {C("?nor"), 39, 1, 0, 0, 0, 0, 0, 0, 0},
    {C("?cau"), 119, 1, 0, 0, 0, 0, 0, 0, 0},
    {C("?bin"), 153, 1, 0, 0, 0, 0, 62, 0, 1},
    {C("?gam"), 156, 1, 0, 0, 0, 0, 78, 0, 1},
    {C("?poi"), 158, 1, 0, 0, 0, 0, 70, 0, 1},
    {0x3FD0626E, 162, 1, 0, 0, 0, 0, 8, 0, 1},  // ?–bn
    {C("?tri"), 160, 1, 0, 0, 0, 0, 8, 0, 1},
    {C("?geo"), 163, 1, 0, 0, 0, 0, 8, 0, 1},
    {C("?shf"), 40, 1, 0, 0, 0, 0, 12, 0, 0},
    {kCodeRow, 113, 3, 0, 0, 1, 0, 2, 0, 32},
    {kCodeRowState, 0, 3, 0, 0, 0, 0, 0, 2, 0},
    {0xC7C82020, 0, 3, 0, 0, 1, 0, 8, 0, 4},  // «»
    {C("hue "), 106, 3, 6, 1, 0, 0, 0, 0, 0},
    {C("shad"), 133, 3, 6, 1, 0, 0, 0, 0, 0},
    {C("colr"), 41, 3, 6, 1, 0, 0, 0, 0, 0},
    {C("mark"), 42, 3, 6, 1, 0, 0, 0, 0, 0},
    {C("excl"), 43, 3, 6, 1, 0, 0, 0, 0, 0},
    {C("labl"), 44, 3, 6, 1, 0, 0, 0, 0, 0},
    {C("hide"), 45, 3, 6, 1, 0, 0, 0, 0, 0},
    {C("sel "), 46, 3, 6, 1, 0, 0, 0, 0, 0},
    {C("clof"), 47, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("mkof"), 48, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("excd"), 49, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("lbld"), 50, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("hidn"), 51, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("seld"), 52, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("max "), 70, 0, 0, 0, 1, 0, 8, 0, 4},
    {C("min "), 71, 0, 0, 0, 1, 0, 8, 0, 4},
    {kCodeParm, 0, 0, 0, 0, 0, 0, 2, 2, 0},
    {kCodeVar, 0, 0, 0, 0, 0, 0, 2, 2, 0},
    {C("nrmd"), 72, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("nrdn"), 114, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("nrmq"), 73, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("chsd"), 74, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("chsq"), 75, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("stTd"), 76, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("stTq"), 77, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("Fdst"), 78, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("Fqua"), 79, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("igam"), 122, 1, 0, 2, 0, 0, 8, 0, 0},
    {C("gmdn"), 167, 1, 0, 2, 0, 0, 8, 0, 0},
    {C("gamq"), 168, 1, 0, 2, 0, 0, 8, 0, 0},
    {C("betd"), 169, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("btdn"), 170, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("betq"), 171, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("date"), 88, 1, 0, 3, 0, 0, 8, 0, 0},
    {C("day "), 92, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("mon "), 93, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("year"), 94, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("dow "), 95, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("doy "), 99, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("woy "), 100, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("numd"), 19, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("chds"), 18, 2, 0, 1, 0, 0, 8, 0, 0},
    {C("chdl"), 18, 2, 0, 1, 0, 0, 8, 0, 0},
    {C("chda"), 18, 2, 0, 1, 0, 0, 8, 0, 0},
    {C("tday"), 97, 1, 0, 0, 0, 0, 0, 0, 0},
    {C("amin"), 140, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("anhr"), 141, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("aday"), 142, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("awee"), 143, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("ayea"), 144, 1, 6, 1, 0, 0, 0, 0, 0},
    {C("coun"), 101, 1, 0, 4, 0, 0, 12, 0, 1},
    {C("gam "), 120, 1, 0, 1, 0, 0, 8, 0, 64},
    {C("lgam"), 166, 1, 0, 1, 0, 0, 8, 0, 0},
    {C("squa"), 132, 1, 0, 1, 0, 0, 8, 0, 0},
};
// Index of the first row for the second registrar: rows 0 to 73 end with kCodeDelta and row 74 is
// 'seed'. A row added or removed above that point must change this number too, and the size check
// below does not notice if it is forgotten.
static constexpr int32_t kFirstRegistrar = 74;
static_assert(sizeof kRows / sizeof kRows[0] == 143, "143 functions");

static bool isOneOf(uint32_t code, std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes)
        if (c == code) return true;
    return false;
}

// The slots this engine fills so far, by code.
static void fillHandlers(uint32_t code, FrmHandlers *h) {
    static const uint32_t operatorInsert[] = {C("+   "),  C("-   "),  C("*   "), C("mod "), C("/   "),  C("||  "),
                                              C("cont"),  0xB2202020, C("<   "), C("=   "), 0xAD202020, C(">   "),
                                              0xB3202020, C("and "),  C("or  "), C("?bin"), 0x3FD0626E, 0xC7C82020};
    for (uint32_t c : operatorInsert)
        if (c == code) h->frmInsert = exprOperatorInsert;
    // Both the two-sided comparisons and the four range tests get this type check. They part ways
    // on insertion, because a range test takes three operands and so has its own insert handler
    // below.
    if (isOneOf(code, {0xB2202020, C("<   "), C("=   "), 0xAD202020, C(">   "), 0xB3202020, 0xB278B220, 0xB2783C20,
                       0x3C78B220, C("<x< ")}))
        h->frmTypeCheck = exprCompareTypeCheck;
    if (isOneOf(code, {0xB278B220, 0xB2783C20, 0x3C78B220, C("<x< ")})) h->frmInsert = exprRangeInsert;
    // The add and remove hooks are set as a pair, as for column references, so that what a node
    // adds to the record can be taken back when it leaves.
    if (isOneOf(code, {C("mean"), C("%   "), C("std "), C("N   "), kCodeSum, kCodeProduct, C("?shf")})) {
        h->frmOnAdd = exprAggregateOnAdd;
        h->frmOnRemove = exprAggregateOnRemove;
    }
    if (isOneOf(code, {C("n   "), C("coun")})) {
        h->frmOnAdd = exprRowCountOnAdd;
        h->frmOnRemove = exprRowCountOnRemove;
    }
    if (isOneOf(code, {C("hue "), C("shad"), C("colr"), C("mark"), C("excl"), C("labl"), C("hide"), C("sel ")}))
        h->frmTypeCheck = exprStateMakerTypeCheck;
    if (isOneOf(code, {C("clof"), C("mkof"), C("excd"), C("lbld"), C("hidn"), C("seld")}))
        h->frmTypeCheck = exprStateOfTypeCheck;
    if (isOneOf(code, {C("leng"), C("num "), C("numd")})) h->frmTypeCheck = exprTextToNumberTypeCheck;
    if (isOneOf(code, {C("char"), C("chds"), C("chdl"), C("chda")})) h->frmTypeCheck = exprNumberToTextTypeCheck;
    // These four have result type 0 in the table, so the type of such a node has to come from
    // checking it rather than from its row.
    if (isOneOf(code, {C("()  "), C("of  "), C("max "), C("min ")})) h->frmTypeCheck = exprSameTypeCheck;
    if (isOneOf(code, {kCodeIf, kCodeMatch, kCodeChoose})) h->frmTypeCheck = exprConditionalTypeCheck;
    // Sum and product keep their index letter as kCodeIndex does and share its handlers, except
    // for reading the old format: exprIndexLetterFromOld throws the children away, while these
    // operators must keep theirs.
    if (isOneOf(code, {kCodeSum, kCodeProduct})) {
        h->frmSave = exprIndexLetterSave;
        h->frmLoad = exprIndexLetterLoad;
        h->frmFromOld = exprBigOperatorFromOld;
        h->frmToOld = exprIndexLetterToOld;
    }
    switch (code) {
        case C("log "): h->frmInsert = exprLogInsert; break;
        case C("rnd "): h->frmInsert = exprRoundInsert; break;
        case C("mung"):
            h->frmInsert = exprMungInsert;
            h->frmTypeCheck = exprMungTypeCheck;
            break;
        case C("subs"):
            h->frmInsert = exprSubsInsert;
            h->frmTypeCheck = exprSubsTypeCheck;
            break;
        case C("word"):
            h->frmInsert = exprWordInsert;
            h->frmTypeCheck = exprWordTypeCheck;
            break;
        case C("item"):
            h->frmInsert = exprItemInsert;
            h->frmTypeCheck = exprWordTypeCheck;
            break;
        case C("cont"): h->frmTypeCheck = exprContainsTypeCheck; break;
        case C("coun"): h->frmInsert = exprCountInsert; break;
        case kCodeIf: h->frmInsert = exprIfInsert; break;
        case kCodeMatch: h->frmInsert = exprMatchInsert; break;
        case kCodeChoose: h->frmInsert = exprChooseInsert; break;
        case kCodeAssign:
            h->frmInsert = exprAssignInsert;
            h->frmTypeCheck = exprAssignTypeCheck;
            break;
        case C("date"): h->frmInsert = exprDateInsert; break;
        case C("tday"): h->frmInsert = exprTodayInsert; break;
        case C("N   "): h->frmTypeCheck = exprCountTypeCheck; break;
        case kCodeMissing: h->frmTypeCheck = exprMissingTypeCheck; break;
        case kCodePi: h->frmOnAdd = exprPiOnAdd; break;
        case kCodeE: h->frmOnAdd = exprEOnAdd; break;
        case kCodeIndex:
            h->frmSave = exprIndexLetterSave;
            h->frmLoad = exprIndexLetterLoad;
            h->frmFromOld = exprIndexLetterFromOld;
            h->frmToOld = exprIndexLetterToOld;
            break;
        case kCodeNumber:
            h->frmSave = exprNumberSave;
            h->frmLoad = exprNumberLoad;
            h->frmFromOld = exprNumberFromOld;
            h->frmToOld = exprNumberToOld;
            break;
        case kCodeText:
            h->frmSave = exprTextSave;
            h->frmLoad = exprTextLoad;
            h->frmFromOld = exprTextFromOld;
            h->frmToOld = exprTextToOld;
            break;
        case kCodeRowState:
            h->frmSave = exprRowStateSave;
            h->frmLoad = exprRowStateLoad;
            h->frmFromOld = exprRowStateFromOld;
            h->frmToOld = exprRowStateToOld;
            break;
        case kCodeColumn:
            h->frmOnAdd = exprColumnRefOnAdd;
            h->frmOnRemove = exprColumnRefOnRemove;
            h->frmTypeCheck = exprRefTypeCheck;
            h->frmSave = exprColumnRefSave;
            h->frmLoad = exprColumnRefLoad;
            h->frmFromOld = exprColumnRefFromOld;
            h->frmToOld = exprColumnRefToOld;
            break;
        // A row state reference shares the column's type check, since it too may have a numeric
        // subscript as its first child. It has no stored bytes of its own, hence no save or load
        // here.
        case kCodeRow:
            h->frmOnAdd = exprRowStateRefOnAdd;
            h->frmOnRemove = exprRowStateRefOnRemove;
            h->frmTypeCheck = exprRefTypeCheck;
            break;
        // Parameters and variables save an index in the same way, but each needs its own loader,
        // because the index is mapped through a different list.
        case kCodeParm:
            h->frmTypeCheck = exprListRefTypeCheck;
            h->frmSave = exprListRefSave;
            h->frmLoad = exprParmRefLoad;
            h->frmFromOld = exprParmFromOld;
            h->frmToOld = exprParmToOld;
            break;
        case kCodeVar:
            h->frmTypeCheck = exprListRefTypeCheck;
            h->frmSave = exprListRefSave;
            h->frmLoad = exprVarRefLoad;
            break;
        default: break;
    }
}

// Registers rows from up to but not including to. A function with random generator state gets the
// payload size that exprRandomPayloadSize gives; a result of 0 there means that the size in the
// table holds.
static int32_t registerRows(int32_t from, int32_t to) {
    for (int32_t i = from; i < to; i++) {
        const FrmRow &r = kRows[i];
        // Cleared for each row, so that no handler of the previous function carries over.
        FrmHandlers h = {};
        fillHandlers(r.code, &h);
        // Runs after fillHandlers on the same structure, so it adds to the slots set there and
        // would win where both fill the same one.
        exprEvalHandlers(r.code, &h);
        h.frmDerive = exprDeriveRule;
        // Generator state is kept in native records (never stored).
        uint16_t payload = exprRandomPayloadSize(r.code) ? exprRandomPayloadSize(r.code) : r.payload;
        FrmDescriptor *d = frmNew(r.name ? frmSizeNamed : frmSizeUnnamed, payload, r.flags, r.type, r.code, r.prec,
                                  r.saved, r.fixed, r.group, r.trailing, &h);
        // Null also comes back for a code that is already registered, so a duplicate row ends the
        // run just as a failed allocation does.
        if (!d) return -108;
        // Name index 0 means no name string, and the name list then stays null.
        if (r.name) {
            d->nameList = frmNameList;
            d->nameIndex = r.name;
        }
    }
    return 0;
}

int32_t frmRegister1(void) { return registerRows(0, kFirstRegistrar); }
int32_t frmRegister2(void) { return registerRows(kFirstRegistrar, (int32_t)(sizeof kRows / sizeof kRows[0])); }

// A root shows that registration has already begun, so further calls do nothing. Without this test
// a second call would offer the same codes again, and frmNew would refuse them. The second
// registrar runs only if the first returns 0.
int32_t frmRegisterAll(void) {
    if (gRoot) return 0;
    int32_t e = frmRegister1();
    return e ? e : frmRegister2();
}
