// The correctness pass. Both walks are loops rather than recursions, so a
// deep formula read from a file cannot exhaust the stack.
#include "formula/correct.h"
#include "formula/services.h"
#include <vector>

static bool isBigOperator(ExprNode *n) {
    uint32_t c = exprNodeCode(n);
    return c == kCodeSum || c == kCodeProduct;
}

static bool needsParentheses(ExprNode *parent, int32_t k, ExprNode *arg) {
    const FrmDescriptor *pd = parent->descriptor, *ad = arg->descriptor;
    uint32_t p = pd->precedence, q = ad->precedence;
    if (pd->code == kCodeSub && k == 1 && (ad->code == kCodeAdd || ad->code == kCodeSub)) return true;
    if (q == p && q != 2) return false;
    if (q > p || q == 0 || (pd->flags & frmNoParentheses)) return false;
    return true;
}

// Arguments are wrapped from the last node back to the first: a wrap moves
// only nodes that were already looked at.
int32_t exprAddParentheses(ExprNodes *nodes, int32_t index) {
    FrmDescriptor *parens = frmLookup(kCodeParens);
    ExprNode *top = exprNodeAt(*nodes, index);
    if (!top || !parens) return paramErr;
    int32_t last = index + exprNodeSubtreeSize(top) - 1;
    for (int32_t i = last; i >= index; i--) {
        int32_t k = 0;
        for (int32_t a = i + 1; a < exprNodesCount(*nodes);) {
            ExprNode *node = exprNodeAt(*nodes, i), *arg = exprNodeAt(*nodes, a);
            if (arg->depth != node->depth + 1) break;
            int32_t size = exprNodeSubtreeSize(arg);
            if (needsParentheses(node, k, arg)) {
                ExprNodes p = exprNewRoot(parens, nullptr);
                if (!p) return memFullErr;
                int16_t depth = arg->depth;
                ExprRecord *rec = exprHeaderOf(*nodes)->h.owner;
                if (OSErr e = exprNodesSplice(nodes, a, 0, p, depth)) return e;
                exprNodesShiftDepth(*nodes, a + 1, size, 1);
                if (rec && rec->selection >= a) rec->selection++;
                size++;
            }
            a += size;
            k++;
        }
    }
    return 0;
}

void exprRenameIndexLetter(ExprNode *start, uint8_t oldLetter, uint8_t newLetter) {
    int32_t i;
    ExprNodesHeader *h = exprNodeHeader(start, &i);
    for (int32_t j = i + 1; ExprNode *x = exprNodeAtPtr(h, j); j++) {
        if (x->depth <= start->depth) break;
        if (exprNodeCode(x) != kCodeIndex) continue;
        uint8_t *letter = exprNodePayload(x);
        if (*letter == newLetter) *letter = ' ';
        else if (*letter == oldLetter) *letter = newLetter;
    }
}

ExprNode *exprEnclosingSum(ExprNode *node, int32_t *position) {
    for (ExprNode *child = node, *p = exprNodeParent(node); p; child = p, p = exprNodeParent(p)) {
        if (!isBigOperator(p)) continue;
        int32_t k = 0;
        for (ExprNode *c = exprNodeFirstChild(p); c && c != child; c = exprNodeNextSibling(c)) k++;
        if (position) *position = k;
        return p;
    }
    return nullptr;
}

ExprNode *exprFindIndexOwner(ExprNode *node, uint8_t *letter) {
    for (ExprNode *child = node, *p = exprNodeParent(node); p; child = p, p = exprNodeParent(p)) {
        if (!isBigOperator(p) || exprNodeFirstChild(p) != child) continue;
        uint8_t own = exprNodePayload(p)[0];
        if (*letter == ' ' || own == *letter) {
            *letter = own;
            return p;
        }
    }
    return nullptr;
}

ExprNode *exprEnclosingIndexOwner(ExprNode *indexNode) {
    uint8_t letter = exprNodePayload(indexNode)[0];
    return exprFindIndexOwner(indexNode, &letter);
}

static uint8_t nextLetter(uint8_t l) { return l >= 'm' ? 'j' : (uint8_t)(l + 1); }

int32_t exprRenumberIndexLetters(ExprNodes *nodes, int32_t index, uint8_t letter) {
    ExprNode *top = exprNodeAt(*nodes, index);
    if (!top) return paramErr;
    int16_t topDepth = top->depth;
    std::vector<std::pair<int16_t, uint8_t>> open;  // enclosing sums: depth, letter
    for (int32_t i = index; ExprNode *x = exprNodeAt(*nodes, i); i++) {
        if (i > index && x->depth <= topDepth) break;
        while (!open.empty() && open.back().first >= x->depth) open.pop_back();
        if (exprNodeCode(x) == kCodeIndex) {
            if (exprEnclosingIndexOwner(x)) continue;
            ExprNodes m = exprNewPlaceholder();
            if (!m) return memFullErr;
            if (OSErr e = exprNodesSplice(nodes, i, 1, m, x->depth)) return e;
            continue;
        }
        if (!isBigOperator(x)) continue;
        uint8_t want = open.empty() ? letter : nextLetter(open.back().second);
        uint8_t *own = exprNodePayload(x);
        if (*own == 0) *own = 'j';
        if (*own != want) {
            exprRenameIndexLetter(x, *own, want);
            exprNodePayload(exprNodeAt(*nodes, i))[0] = want;
        }
        open.push_back({x->depth, want});
    }
    return 0;
}

int32_t exprCheckCorrectness(ExprNodes *nodes) {
    if (!nodes || !*nodes) return paramErr;
    ExprRecord *rec = exprHeaderOf(*nodes)->h.owner;
    if (rec) {
        if (!(rec->flags & exprModified)) return 0;
        rec->flags &= ~exprModified;
        exprStatus(PSTR("Check correctness of "), rec);
    }
    if (int32_t e = exprAddParentheses(nodes, 0)) return e;
    return exprRenumberIndexLetters(nodes, 0, 'j');
}
