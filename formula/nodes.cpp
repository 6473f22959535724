// Node arrays: construction, navigation, splicing with the add and remove
// hooks that keep a formula record's counters equal to the nodes it holds.
#include "formula/nodes.h"
#include "formula/registry.h"
#include "formula/record.h"
#include <cstring>

static ExprRecord *gRemoving;

static ExprNode *nodesBase(ExprNodes nodes) { return (ExprNode *)(*nodes) + 1; }
static Handle payloadOf(ExprNodes nodes) { return exprHeaderOf(nodes)->h.payload; }
static int32_t payloadSizeOf(const ExprNode *n) { return n->descriptor ? n->descriptor->payloadSize : 0; }

ExprNodes exprNodesNew(void) {
    ExprNodes h = NewHandleClear(sizeof(ExprNodesHeader));
    Handle p = NewHandle(0);
    if (!h || !p) {
        if (h) DisposeHandle(h);
        if (p) DisposeHandle(p);
        return nullptr;
    }
    ExprNodesHeader *hd = exprHeaderOf(h);
    hd->h.marker = nullptr;
    hd->h.self = h;
    hd->h.owner = nullptr;
    hd->h.payload = p;
    hd->h.count = 0;
    return h;
}

void exprNodesDispose(ExprNodes nodes) {
    if (!nodes) return;
    exprRunRemoveHooks(nodes, 0, exprNodesCount(nodes));
    DisposeHandle(payloadOf(nodes));
    DisposeHandle(nodes);
}

// Grows a handle, compacting the heap once when memory is short.
static OSErr growTo(Handle h, int32_t size) {
    if (GetHandleSize(h) >= size) return noErr;
    SetHandleSize(h, size);
    OSErr e = MemError();
    if (e == memFullErr && CompactMem(size) >= size) {
        SetHandleSize(h, size);
        e = MemError();
    }
    return e;
}

ExprNodes exprNewRoot(FrmDescriptor *d, ExprNodes nodes) {
    if (!d) {
        exprNodesDispose(nodes);
        return nullptr;
    }
    if (!nodes && !(nodes = exprNodesNew())) return nullptr;
    int32_t count = exprNodesCount(nodes), ps = d->payloadSize;
    Handle pay = payloadOf(nodes);
    int32_t paySize = (int32_t)GetHandleSize(pay);
    if (count >= exprMaxNodes || growTo(nodes, (int32_t)sizeof(ExprNode) * (count + 2)) != noErr ||
        growTo(pay, paySize + ps) != noErr) {
        exprNodesDispose(nodes);
        return nullptr;
    }
    ExprNode *base = nodesBase(nodes);
    memmove(base + 1, base, sizeof(ExprNode) * (size_t)count);
    memset(base, 0, sizeof(ExprNode));
    base->descriptor = d;
    base->resultType = d->resultType;
    for (int32_t i = 1; i <= count; i++) {
        base[i].depth++;
        base[i].payloadOffset += (uint32_t)ps;
    }
    if (ps) {
        memmove(*pay + ps, *pay, (size_t)paySize);
        memset(*pay, 0, (size_t)ps);
    }
    exprHeaderOf(nodes)->h.count = (int16_t)(count + 1);
    return nodes;
}

// ---- navigation

ExprNode *exprNodeAt(ExprNodes nodes, int32_t i) {
    if (!nodes || i < 0 || i >= exprNodesCount(nodes)) return nullptr;
    return nodesBase(nodes) + i;
}

ExprNode *exprNodeAtPtr(ExprNodesHeader *header, int32_t i) {
    if (!header || i < 0 || i >= header->h.count) return nullptr;
    return &header->asNode + 1 + i;
}

ExprNodesHeader *exprNodeHeader(ExprNode *node, int32_t *index) {
    if (!node) return nullptr;
    ExprNode *pos = node;
    int32_t total = 0;
    while (pos->descriptor) {
        int32_t step = pos->depth < 0 ? 1 : pos->depth + 1;
        pos -= step;
        total += step;
    }
    if (index) *index = total - 1;
    return (ExprNodesHeader *)pos;
}

ExprNodes exprNodeArray(ExprNode *node) {
    ExprNodesHeader *h = exprNodeHeader(node, nullptr);
    return h ? h->h.self : nullptr;
}

ExprRecord *exprNodeOwner(ExprNode *node) {
    ExprNodesHeader *h = exprNodeHeader(node, nullptr);
    return h ? h->h.owner : nullptr;
}

ExprNodes exprNodeArrayOf(ExprNode *node, int32_t *index) {
    ExprNodesHeader *h = exprNodeHeader(node, index);
    return h ? h->h.self : nullptr;
}

ExprRecord *exprNodeFormula(ExprNode *node) { return exprNodeOwner(node); }

uint8_t *exprNodePayload(ExprNode *node) {
    ExprNodesHeader *h = exprNodeHeader(node, nullptr);
    if (!h || !h->h.payload) return nullptr;
    return (uint8_t *)*h->h.payload + node->payloadOffset;
}

ExprNode *exprNodeNext(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = exprNodeHeader(node, &i);
    return h ? exprNodeAtPtr(h, i + 1) : nullptr;
}

ExprNode *exprNodePrev(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = exprNodeHeader(node, &i);
    return h ? exprNodeAtPtr(h, i - 1) : nullptr;
}

ExprNode *exprNodeParent(ExprNode *node) {
    if (!node || node->depth <= 0) return nullptr;
    int32_t i;
    ExprNodesHeader *h = exprNodeHeader(node, &i);
    for (int32_t j = i - 1; j >= 0; j--) {
        ExprNode *p = exprNodeAtPtr(h, j);
        if (p->depth < node->depth) return p;
    }
    return nullptr;
}

ExprNode *exprNodeFirstChildAt(ExprNodesHeader *header, ExprNode *node, int32_t *index) {
    if (!node) return nullptr;
    ++*index;
    ExprNode *c = exprNodeAtPtr(header, *index);
    return c && c->depth == node->depth + 1 ? c : nullptr;
}

ExprNode *exprFirstChildAt(ExprNodesHeader *header, ExprNode *node, int32_t *index) {
    return exprNodeFirstChildAt(header, node, index);
}

ExprNode *exprNodeFirstChild(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = exprNodeHeader(node, &i);
    return h ? exprNodeFirstChildAt(h, node, &i) : nullptr;
}

ExprNode *exprNodeNextSiblingAt(ExprNodesHeader *header, ExprNode *node, int32_t *index) {
    if (!node) return nullptr;
    for (int32_t j = *index + 1;; j++) {
        ExprNode *n = exprNodeAtPtr(header, j);
        if (!n || n->depth < node->depth) return nullptr;
        if (n->depth == node->depth) {
            *index = j;
            return n;
        }
    }
}

ExprNode *exprNextSiblingAt(ExprNodesHeader *header, ExprNode *node, int32_t *index) {
    return exprNodeNextSiblingAt(header, node, index);
}

ExprNode *exprNodeNextSibling(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = exprNodeHeader(node, &i);
    return h ? exprNodeNextSiblingAt(h, node, &i) : nullptr;
}

ExprNode *exprNodePrevSibling(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = exprNodeHeader(node, &i);
    if (!h) return nullptr;
    for (int32_t j = i - 1; j >= 0; j--) {
        ExprNode *n = exprNodeAtPtr(h, j);
        if (n->depth < node->depth) return nullptr;
        if (n->depth == node->depth) return n;
    }
    return nullptr;
}

int32_t exprNodeSubtreeSize(ExprNode *node) {
    if (!node) return 0;
    int32_t i;
    ExprNodesHeader *h = exprNodeHeader(node, &i);
    int32_t n = 1;
    for (ExprNode *x; (x = exprNodeAtPtr(h, i + n)) && x->depth > node->depth;) n++;
    return n;
}

int32_t exprSubtreeSize(ExprNode *node) { return exprNodeSubtreeSize(node); }

int32_t exprNodeChildCount(ExprNode *node) {
    int32_t k = 0;
    for (ExprNode *c = exprNodeFirstChild(node); c; c = exprNodeNextSibling(c)) k++;
    return k;
}

uint32_t exprNodeCode(ExprNode *node) { return node && node->descriptor ? node->descriptor->code : 0; }

// ---- hooks

void exprRunAddHooks(ExprNodes nodes, int32_t first, int32_t n) {
    for (int32_t i = first; i < first + n; i++) {
        ExprNode *node = exprNodeAt(nodes, i);
        if (!node) return;
        if (node->descriptor->h.frmOnAdd) node->descriptor->h.frmOnAdd(node);
    }
}

void exprRunRemoveHooks(ExprNodes nodes, int32_t first, int32_t n) {
    if (!nodes) return;
    ExprRecord *saved = gRemoving;
    gRemoving = exprHeaderOf(nodes)->h.owner;
    for (int32_t i = first; i < first + n; i++) {
        ExprNode *node = exprNodeAt(nodes, i);
        if (!node) break;
        if (node->resultType == exprTypeCharacter && node->value.text) {
            DisposeHandle(node->value.text);
            node->value.text = nullptr;
        }
        FrmNodeProc hook = node->descriptor->h.frmOnRemove;
        if (!hook) continue;
        int16_t depth = node->depth;
        if (depth < 0) node->depth = (int16_t)i;  // keeps the header reachable
        hook(node);
        node = exprNodeAt(nodes, i);
        if (node) node->depth = depth;
    }
    gRemoving = saved;
}

ExprRecord *exprRemovingRecord(void) { return gRemoving; }
ExprRecord *exprCurrentRecord(void) { return gRemoving; }

// ---- bookkeeping helpers

OSErr exprHandleSplice(Handle h, int32_t offset, int32_t oldLength, const void *source, int32_t newLength) {
    int32_t size = (int32_t)GetHandleSize(h);
    if (offset < 0 || oldLength < 0 || offset + oldLength > size) return paramErr;
    int32_t tail = size - offset - oldLength;
    if (newLength > oldLength) {
        SetHandleSize(h, size + newLength - oldLength);
        if (OSErr e = MemError()) return e;
    }
    memmove(*h + offset + newLength, *h + offset + oldLength, (size_t)tail);
    if (newLength) memcpy(*h + offset, source, (size_t)newLength);
    if (newLength < oldLength) SetHandleSize(h, size + newLength - oldLength);
    return MemError();
}

OSErr exprHandleSpliceRetry(Handle h, int32_t offset, int32_t oldLength, const void *source, int32_t newLength) {
    OSErr e = exprHandleSplice(h, offset, oldLength, source, newLength);
    if (e != memFullErr) return e;
    int32_t need = (int32_t)GetHandleSize(h) + newLength - oldLength;
    if (CompactMem(need) < need) return memFullErr;
    return exprHandleSplice(h, offset, oldLength, source, newLength);
}

void exprNodesShiftPayload(ExprNodes nodes, int32_t first, int32_t n, int32_t delta) {
    if (!delta) return;
    for (int32_t i = first; i < first + n; i++)
        if (ExprNode *x = exprNodeAt(nodes, i)) x->payloadOffset += (uint32_t)delta;
}

void exprNodesShiftDepth(ExprNodes nodes, int32_t first, int32_t n, int32_t delta) {
    if (!delta) return;
    for (int32_t i = first; i < first + n; i++)
        if (ExprNode *x = exprNodeAt(nodes, i)) x->depth = (int16_t)(x->depth + delta);
}

void exprNothing(void) {}
void exprNothingEnd(void) {}
void exprNothingToo(void) {}

// ---- splicing

// Payload range [start, end) of nodes first..first+n-1; an empty range sits
// just after the payload of the node before it.
static void payloadRange(ExprNodes nodes, int32_t first, int32_t n, int32_t *start, int32_t *end) {
    ExprNode *last = exprNodeAt(nodes, first + n - 1);
    *end = last ? (int32_t)last->payloadOffset + payloadSizeOf(last) : 0;
    ExprNode *f = n > 0 ? exprNodeAt(nodes, first) : nullptr;
    *start = f ? (int32_t)f->payloadOffset : *end;
}

OSErr exprNodesReplace(ExprNodes nodes, int32_t first, int32_t n, ExprNodes source, int32_t depthAdd) {
    int32_t count = exprNodesCount(nodes);
    if (!nodes || first < 0 || n < 0 || first + n > count) {
        exprNodesDispose(source);
        return paramErr;
    }
    int32_t k = source ? exprNodesCount(source) : 0;
    int32_t P = source ? (int32_t)GetHandleSize(payloadOf(source)) : 0;
    int32_t start, end;
    payloadRange(nodes, first, n, &start, &end);
    int32_t L = end - start;
    Handle pay = payloadOf(nodes);
    int32_t paySize = (int32_t)GetHandleSize(pay);
    // Room first, so that nothing below can fail half-way.
    if (count - n + k > exprMaxNodes) {
        exprNodesDispose(source);
        return memFullErr;
    }
    OSErr e = growTo(nodes, (int32_t)sizeof(ExprNode) * (count - n + k + 1));
    if (!e) e = growTo(pay, paySize - L + P);
    if (e) {
        exprNodesDispose(source);
        return e;
    }
    exprRunRemoveHooks(nodes, first, n);
    ExprNode *base = nodesBase(nodes);
    memmove(base + first + k, base + first + n, sizeof(ExprNode) * (size_t)(count - first - n));
    if (k) memcpy(base + first, nodesBase(source), sizeof(ExprNode) * (size_t)k);
    memmove(*pay + start + P, *pay + end, (size_t)(paySize - end));
    if (P) memcpy(*pay + start, *payloadOf(source), (size_t)P);
    SetHandleSize(nodes, (int32_t)sizeof(ExprNode) * (count - n + k + 1));
    SetHandleSize(pay, paySize - L + P);
    base = nodesBase(nodes);
    if (source) {
        ExprNode *s = nodesBase(source);
        for (int32_t i = 0; i < k; i++)
            if (s[i].resultType == exprTypeCharacter) s[i].value.text = nullptr;
        exprNodesDispose(source);
    }
    exprHeaderOf(nodes)->h.count = (int16_t)(count - n + k);
    for (int32_t i = first; i < first + k; i++) {
        base[i].payloadOffset += (uint32_t)start;
        base[i].depth = (int16_t)(base[i].depth + depthAdd);
    }
    for (int32_t i = first + k; i < count - n + k; i++) base[i].payloadOffset += (uint32_t)(P - L);
    exprRunAddHooks(nodes, first, k);
    return noErr;
}

ExprNodes exprNodesCopy(ExprNodes nodes, int32_t first, int32_t n) {
    int32_t count = exprNodesCount(nodes);
    if (!nodes || first < 0 || n < 0 || first + n > count) return nullptr;
    ExprNodes c = exprNodesNew();
    if (!c) return nullptr;
    int32_t start, end;
    payloadRange(nodes, first, n, &start, &end);
    if (growTo(c, (int32_t)sizeof(ExprNode) * (n + 1)) || growTo(payloadOf(c), end - start)) {
        exprNodesDispose(c);
        return nullptr;
    }
    ExprNode *dst = nodesBase(c), *src = nodesBase(nodes) + first;
    memcpy(dst, src, sizeof(ExprNode) * (size_t)n);
    memcpy(*payloadOf(c), *payloadOf(nodes) + start, (size_t)(end - start));
    int16_t d0 = n ? dst[0].depth : 0;
    for (int32_t i = 0; i < n; i++) {
        dst[i].payloadOffset -= (uint32_t)start;
        dst[i].depth = (int16_t)(dst[i].depth - d0);
    }
    exprHeaderOf(c)->h.count = (int16_t)n;
    for (int32_t i = 0; i < n; i++) {
        ExprNode *x = nodesBase(c) + i;
        if (x->resultType != exprTypeCharacter || !x->value.text) continue;
        Handle t = x->value.text;
        if (HandToHand(&t) != noErr) {
            for (int32_t j = i; j < n; j++)
                if (nodesBase(c)[j].resultType == exprTypeCharacter) nodesBase(c)[j].value.text = nullptr;
            exprNodesDispose(c);
            return nullptr;
        }
        nodesBase(c)[i].value.text = t;
    }
    return c;
}

ExprNodes exprNodesCopyRun(ExprNodes nodes, int32_t first, int32_t n) { return exprNodesCopy(nodes, first, n); }

OSErr exprNodesSplice(ExprNodes *nodesVar, int32_t first, int32_t n, ExprNodes source, int32_t depthAdd) {
    ExprNodes old = *nodesVar;
    int32_t count = exprNodesCount(old);
    if (!old || first < 0 || n < 0 || first + n > count) {
        exprNodesDispose(source);
        return paramErr;
    }
    int32_t k = exprNodesCount(source), head = first, tail = count - first - n;
    if (!(k > head && k > tail)) return exprNodesReplace(old, first, n, source, depthAdd);
    if (count - n + k > exprMaxNodes) {
        exprNodesDispose(source);
        return memFullErr;
    }
    exprNodesShiftDepth(source, 0, k, depthAdd);
    if (head > 0) {
        ExprNodes hc = exprNodesCopy(old, 0, head);
        OSErr e = hc ? exprNodesReplace(source, 0, 0, hc, 0) : (OSErr)memFullErr;
        if (e) {
            exprNodesDispose(source);
            return e;
        }
    }
    if (tail > 0) {
        int16_t tailDepth = exprNodeAt(old, first + n)->depth;
        ExprNodes tc = exprNodesCopy(old, first + n, tail);
        OSErr e = tc ? exprNodesReplace(source, head + k, 0, tc, tailDepth) : (OSErr)memFullErr;
        if (e) {
            exprNodesDispose(source);
            return e;
        }
    }
    exprRunRemoveHooks(old, first, n);
    ExprRecord *owner = exprHeaderOf(old)->h.owner;
    exprHeaderOf(source)->h.owner = owner;
    if (owner && owner->nodes == old) owner->nodes = source;
    exprHeaderOf(old)->h.owner = nullptr;
    exprNodesDispose(old);
    exprRunAddHooks(source, first, k);
    *nodesVar = source;
    return noErr;
}

OSErr exprNodesReplaceRun(ExprNodes *nodes, int32_t first, int32_t n, ExprNodes source, int32_t depthAdd) {
    return exprNodesSplice(nodes, first, n, source, depthAdd);
}

ExprNodes exprNodesJoin(ExprNodes a, ExprNodes b) {
    if (!a || !b) {
        exprNodesDispose(a);
        exprNodesDispose(b);
        return nullptr;
    }
    ExprNodes r = a;
    if (exprNodesSplice(&r, exprNodesCount(a), 0, b, 0) != noErr) {
        exprNodesDispose(r);
        return nullptr;
    }
    return r;
}

ExprNodes exprNodesJoinOpt(ExprNodes a, ExprNodes b) { return a ? exprNodesJoin(a, b) : b; }

int32_t exprNodeColumnFormat(ExprNode *node) {
    if (exprNodeCode(node) != kCodeColumn) return 0;
    SmdVar *v = exprColumnOfNode(node);
    return v && smdVarType(v) == smdNumeric ? smdVarFormat(v) : 0;
}
