// The correctness pass. Both walks are loops rather than recursions, so a
// deep formula read from a file cannot exhaust the stack.
#include "formula/correct.h"
#include "formula/services.h"
#include <vector>

// Brings a formula's node array into correct form after an edit and regroups operator chains.
// Nodes lie in preorder with a depth each, so a subtree is a run of consecutive nodes and a first
// child directly follows its parent. exprCheckCorrectness adds parentheses, then renumbers the
// index letters of nested sums and products. The chain routines rotate neighbouring operators
// around one node, entered through exprFlattenChainAt or calcMoveAcrossChain. Splices change the
// array, so the code works with indexes, fetches nodes again and corrects the selection and the
// pinned index.
static bool isBigOperator(ExprNode *n) {
    uint32_t c = exprNodeCode(n);
    return c == kCodeSum || c == kCodeProduct;
}

// A larger precedence binds tighter, so an argument is wrapped when its own is lower than the
// parent's. Equal precedence needs no wrap except at 2, and an argument of precedence 0 is never
// wrapped.
static bool needsParentheses(ExprNode *parent, int32_t k, ExprNode *arg) {
    const FrmDescriptor *pd = parent->descriptor, *ad = arg->descriptor;
    uint32_t p = pd->precedence, q = ad->precedence;
    // This comes before the equal-precedence test because a - (b - c) is not a - b - c: 10 - (3 -
    // 2) is 9, but 10 - 3 - 2 is 5. Only the second operand, k == 1, is affected.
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
            // Both pointers are fetched on each turn because the splice below changes the array.
            ExprNode *node = exprNodeAt(*nodes, i), *arg = exprNodeAt(*nodes, a);
            if (arg->depth != node->depth + 1) break;
            int32_t size = exprNodeSubtreeSize(arg);
            if (needsParentheses(node, k, arg)) {
                ExprNodes p = exprNewRoot(parens, nullptr);
                if (!p) return memFullErr;
                int16_t depth = arg->depth;
                ExprRecord *rec = exprHeaderOf(*nodes)->h.owner;
                if (OSErr e = exprNodesSplice(nodes, a, 0, p, depth)) return e;
                // The new node takes the argument's place and depth, and the argument's whole
                // subtree sinks one level. In a * (b + c) the sum at index 2 has size 3; the
                // parentheses go to 2, the sum moves to 3, and size becomes 4 so that the next
                // argument is sought at 6.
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

// The two letters must differ, or matching indexes would be blanked. Indexes already showing
// newLetter are blanked, so afterwards that letter stands only where oldLetter stood;
// exprFindIndexOwner resolves a blank to the nearest owner.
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

// Position receives the number of the operator's argument that contains the node, counted from 0,
// and may be null.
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

// An operator owns indexes only within its first argument, so one reached through another argument
// is passed over. A blank letter matches the nearest owner and is filled in with its letter; when
// nothing is found, the letter stays as it was.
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
    // Works on a copy, so looking up the owner of a blank index does not write a letter into the
    // node.
    uint8_t letter = exprNodePayload(indexNode)[0];
    return exprFindIndexOwner(indexNode, &letter);
}

// Runs j, k, l, m and then j again, so a fifth nested level reuses the first letter.
static uint8_t nextLetter(uint8_t l) { return l >= 'm' ? 'j' : (uint8_t)(l + 1); }

// The stack holds the sums and products around the current node. Entries at the same or a greater
// depth are closed and popped first, so two sums side by side inside a j sum both get k. Preorder
// gives an enclosing operator its final letter before its contents are visited.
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
            // An index without an owner becomes a placeholder at the same position and depth, so
            // the walk simply goes on with the next node.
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
        // Arrays with an owner are processed only after a modification; those without one are
        // processed on every call.
        if (!(rec->flags & exprModified)) return 0;
        rec->flags &= ~exprModified;
        exprStatus(PSTR("Check correctness of "), rec);
    }
    if (int32_t e = exprAddParentheses(nodes, 0)) return e;
    return exprRenumberIndexLetters(nodes, 0, 'j');
}

// ---- chain regrouping

static int32_t *gPinned;

// Keeps the address, not the value: exprRotateChain writes the new position through it, so the
// variable must live until the pin is replaced or cleared with null.
void exprSetPinnedIndex(int32_t *index) { gPinned = index; }
Boolean exprIsPinnedIndex(int32_t index) { return gPinned && *gPinned == index; }

static ExprNode *argAt(ExprNodes nodes, int32_t parent, int32_t k, int32_t *index) {
    ExprNode *p = exprNodeAt(nodes, parent);
    int32_t i = parent;
    ExprNodesHeader *h = exprHeaderOf(nodes);
    ExprNode *c = exprNodeFirstChildAt(h, p, &i);
    while (c && k-- > 0) c = exprNodeNextSiblingAt(h, c, &i);
    if (index) *index = i;
    return c;
}

// Whether moving P along a chain keeps the formula's value: the same
// associative operator on both sides, or a sum whose other side subtracts.
static bool rotationKeepsValue(uint32_t outer, uint32_t inner) {
    static const uint32_t associative[] = {kCodeAdd, kCodeMul, frmCode("and "), frmCode("or  ")};
    for (uint32_t c : associative)
        if (outer == c && inner == c) return true;
    return false;
}

static bool canRotate(ExprNodes nodes, int32_t p, bool right) {
    ExprNode *P = exprNodeAt(nodes, p);
    if (!P || exprNodeChildCount(P) != 2 || !(P->descriptor->flags & (frmChainCommutative | frmChainOrdered)))
        return false;
    int32_t x;
    ExprNode *X = argAt(nodes, p, right ? 0 : 1, &x);
    // A rotation replaces X by a rebuilt node, so a pinned X blocks it.
    if (!X || exprIsPinnedIndex(x) || exprNodeChildCount(X) != 2) return false;
    if (X->descriptor->precedence != P->descriptor->precedence) return false;
    uint32_t pc = P->descriptor->code, xc = X->descriptor->code;
    // (a + b) - c = a + (b - c) and a + (b - c) = (a + b) - c.
    if (right && xc == kCodeAdd && pc == kCodeSub) return true;
    if (!right && pc == kCodeAdd && xc == kCodeSub) return true;
    // A subtraction on the inner left stays put: (10 - 3) + 2 is 9, while 10 - (3 + 2) is 5.
    return rotationKeepsValue(pc, xc);
}

// Right: P(A(a1, a2), B) becomes A(a1, P(a2, B)); left: P(A, B(b1, b2))
// becomes B(P(A, b1), b2). The subtree is rebuilt from copies and spliced in,
// so the hooks see every node leave and come back once.
int32_t exprRotateChain(ExprNodes *nodes, int32_t *indexP, Boolean right) {
    int32_t p = *indexP;
    ExprNode *P = exprNodeAt(*nodes, p);
    int32_t x, y0, y1, z;
    ExprNode *X = argAt(*nodes, p, right ? 0 : 1, &x);
    ExprNode *Z = argAt(*nodes, p, right ? 1 : 0, &z);
    ExprNode *Y0 = argAt(*nodes, x, 0, &y0), *Y1 = argAt(*nodes, x, 1, &y1);
    if (!P || !X || !Z || !Y0 || !Y1) return paramErr;
    FrmDescriptor *pd = P->descriptor, *xd = X->descriptor;
    int32_t size = exprNodeSubtreeSize(P), depth = P->depth;
    int32_t sy0 = exprNodeSubtreeSize(Y0), sz = exprNodeSubtreeSize(Z);
    ExprNodes cy0 = exprNodesCopy(*nodes, y0, sy0), cy1 = exprNodesCopy(*nodes, y1, exprNodeSubtreeSize(Y1));
    ExprNodes cz = exprNodesCopy(*nodes, z, sz);
    ExprNodes built = right ? exprNewRoot(xd, exprNodesJoin(cy0, exprNewRoot(pd, exprNodesJoin(cy1, cz))))
                            : exprNewRoot(xd, exprNodesJoin(exprNewRoot(pd, exprNodesJoin(cz, cy0)), cy1));
    if (!built) return memFullErr;
    ExprRecord *rec = exprHeaderOf(*nodes)->h.owner;
    // The moved sides: right, a1 (Y0) one up; left, A (Z) one down.
    int32_t movedFirst = right ? y0 : z, movedSize = right ? sy0 : sz, shift = right ? -1 : 1;
    // Maps an old index to its place after the splice. For (a + b) + c at 0 the order P, A, a, b,
    // c becomes A, a, P, b, c: a goes from 2 to 1, while b and c keep 3 and 4. The old X gives -1,
    // which clears the selection or drops the pin.
    auto follow = [&](int32_t i) {
        if (i == x) return -1;
        if (i >= movedFirst && i < movedFirst + movedSize) return i + shift;
        return i;
    };
    if (OSErr e = exprNodesSplice(nodes, p, size, built, depth)) return e;
    if (rec && rec->selection >= 0) rec->selection = (int16_t)follow(rec->selection);
    if (gPinned && *gPinned >= 0) {
        int32_t moved = follow(*gPinned);
        if (moved < 0) gPinned = nullptr;
        else *gPinned = moved;
    }
    *indexP = right ? p + 1 + sy0 : p + 1;
    return 0;
}

// Rotates until neither side allows it, leaving in indexP where P ended up. The loop ends because
// each rotation hands one operand to the new parent, so P's subtree shrinks.
int32_t exprFlattenChainAt(ExprNodes *nodes, int32_t *indexP) {
    ExprNode *P = exprNodeAt(*nodes, *indexP);
    if (!P || !(P->descriptor->flags & (frmChainCommutative | frmChainOrdered)) || exprIsPinnedIndex(*indexP)) return 0;
    bool any = false, rotated;
    do {
        rotated = false;
        if (canRotate(*nodes, *indexP, true)) {
            if (int32_t e = exprRotateChain(nodes, indexP, true)) return e;
            rotated = any = true;
        }
        if (canRotate(*nodes, *indexP, false)) {
            if (int32_t e = exprRotateChain(nodes, indexP, false)) return e;
            rotated = any = true;
        }
    } while (rotated);
    ExprRecord *rec = exprHeaderOf(*nodes)->h.owner;
    if (any && rec) calcRedraw(rec);
    return 0;
}

// Returns 0 only when the regrouped operator becomes the selection, 1 when nothing was selected,
// or an error code.
int32_t calcMoveAcrossChain(ExprNodes *nodes, int32_t selected, int32_t direction) {
    ExprNode *S = exprNodeAt(*nodes, selected);
    ExprNode *P = exprNodeParent(S);
    if (!P || !(P->descriptor->flags & (frmChainCommutative | frmChainOrdered))) return 1;
    int32_t s = selected, p;
    exprNodeHeader(P, &p);
    for (;;) {
        int32_t first;
        argAt(*nodes, p, 0, &first);
        // On the outer side of P there is no neighbour in that direction, so the search climbs
        // through operators of equal precedence. For b in a + (b + c) with direction 0 it reaches
        // the outer sum, and flattening there groups a with b.
        bool outer = direction == 0 ? s == first : s != first;
        if (!outer) break;
        ExprNode *up = exprNodeParent(exprNodeAt(*nodes, p));
        if (!up || up->descriptor->precedence != exprNodeAt(*nodes, p)->descriptor->precedence ||
            !(up->descriptor->flags & (frmChainCommutative | frmChainOrdered)))
            return 1;
        s = p;
        exprNodeHeader(up, &p);
    }
    ExprRecord *rec = exprHeaderOf(*nodes)->h.owner;
    if (int32_t e = exprFlattenChainAt(nodes, &p)) return e;
    // An existing selection is kept; only an empty one is moved to the operator.
    if (!rec || rec->selection >= 0) return 1;
    rec->selection = (int16_t)p;
    return 0;
}
