// Insert handlers: what picking a function in the calculator does to the
// formula. The common case wraps the selected subtree (climbed to where the
// function's precedence binds) as one argument of a new node, adds default
// arguments and selects where typing should go on.
#include "formula/calc.h"
#include "formula/builders.h"
#include "formula/correct.h"
#include "formula/parmlist.h"
#include "foundation/lists.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "kit/event.h"
#include "kit/sane.h"
#include <cmath>
#include <cstring>

// A null node gives -1; otherwise exprNodeHeader fills in i with the node's place in its array.
static int32_t indexOf(ExprNode *n) {
    int32_t i = -1;
    if (n) exprNodeHeader(n, &i);
    return i;
}

// Returns the index of the subtree to wrap, -1 without a selection, or -2 when calcSaveUndo
// refuses. The two failures stay apart because exprInsertWrapped turns them into different
// results.
int32_t exprInsertTarget(ExprRecord *rec, FrmDescriptor *d) {
    ExprNode *n = exprRecordSelectedNode(rec);
    if (!n) return -1;
    // A precedence of 0 skips the climb, so the selection itself is wrapped. With d at 5, parents
    // at 7 and then 5 are climbed, and a parent at 3 stops the loop below itself.
    if (d->precedence)
        for (ExprNode *p = exprNodeParent(n); p && p->descriptor->precedence >= d->precedence; p = exprNodeParent(p))
            n = p;
    // From here on the target is passed as an index; exprInsertWrapped looks the node up again
    // instead of holding a pointer across the undo step.
    int32_t target = indexOf(n);
    if (calcSaveUndo(rec)) return -2;
    exprRecordMarkChanged(rec, 1);
    return target;
}

// The node index in a forest where its k-th top-level subtree starts.
static int32_t forestAt(ExprNodes f, int32_t k) {
    // With top-level subtrees of 1 and 3 nodes, k = 1 gives 1 and k = 2 gives 4, the end of the
    // forest. A k past the end also stops at the end, and a negative k gives 0.
    int32_t i = 0, n = exprNodesCount(f);
    while (k-- > 0 && i < n) i += exprNodeSubtreeSize(exprNodeAt(f, i));
    return i;
}

// Copies the target subtree, places the copy among extras as top-level argument number position,
// makes d the root over them and splices that over the original at its old depth. The argument at
// selected is where the selection goes. Results are 0 for success, 132 for no selection, -1 for a
// refused undo, or a memory or parameter error.
int32_t exprInsertWrapped(ExprRecord *rec, FrmDescriptor *d, ExprNodes extras, int32_t position, int32_t selected) {
    // A position of 0 or more says that the caller meant to supply extras, so null here is a
    // failed allocation. That is why callers can pass a builder's result straight in.
    if (position >= 0 && !extras) return memFullErr;
    int32_t target = exprInsertTarget(rec, d);
    if (target < 0) {
        exprNodesDispose(extras);
        return target == -2 ? -1 : 132;
    }
    ExprNode *t = exprRecordNodeAt(rec, target);
    if (!t) {
        exprNodesDispose(extras);
        return paramErr;
    }
    // A placeholder has nothing to wrap, so it is what should be filled in next: the selection
    // goes to it and not to the default argument.
    if (t->descriptor->code == kCodeMissing && position >= 0) selected = position;
    // Size and depth are read before the splice below replaces the nodes that t points into.
    int32_t size = exprNodeSubtreeSize(t);
    int16_t depth = t->depth;
    ExprNodes copy = exprNodesCopy(rec->nodes, target, size);
    if (!copy) {
        exprNodesDispose(extras);
        return memFullErr;
    }
    ExprNodes args;
    if (extras) {
        // The copy goes in ahead of the extra now at position, removing nothing, at depth 0
        // because the forest's subtrees are top-level until exprNewRoot takes them.
        if (OSErr e = exprNodesSplice(&extras, forestAt(extras, position), 0, copy, 0)) {
            exprNodesDispose(extras);
            return e;
        }
        args = extras;
    } else {
        // With no extras the copy is the sole argument. Making position equal to selected switches
        // off the size correction in the index worked out below.
        args = copy;
        position = selected;
    }
    ExprNodes root = exprNewRoot(d, args);
    if (!root) return memFullErr;
    // Cleared before the tree changes, so a failed splice leaves no selection instead of an old
    // index.
    rec->selection = -1;
    if (OSErr e = exprNodesSplice(&rec->nodes, target, size, root, depth)) return e;
    // The new root sits at target and its arguments follow. With target 4, an operand of 3 nodes
    // at position 0 and selected 1, the operand fills 5 to 7 and the result is 4 + 1 + 1 + 2 = 8,
    // the first default. Extras before the selected one are counted as single nodes.
    int32_t select = target + 1 + selected + (selected > position ? size - 1 : 0);
    calcRedraw(rec);
    calcSelectNode(rec, select);
    return 0;
}


// Replaces the selection with nodes and disposes of them when there is no record or selection. The
// null test comes second, so a builder's failure shows up as memFullErr only when there was a
// place to insert.
int32_t calcInsertNodes(ExprRecord *rec, ExprNodes nodes) {
    if (!rec || rec->selection < 0) {
        exprNodesDispose(nodes);
        return 132;
    }
    if (!nodes) return memFullErr;
    return calcReplaceSelection(rec, nodes);
}

// Position -1 lets the null extras past the memory test, and selected 0 keeps the wrapped operand
// selected.
int32_t exprInsertPlain(ExprRecord *rec, FrmDescriptor *d) { return exprInsertWrapped(rec, d, nullptr, -1, 0); }

// The operand comes first and a default 2 second, with the 2 selected so that typing replaces it.
int32_t exprInsertScriptDefault(ExprRecord *rec, FrmDescriptor *d) {
    return exprInsertWrapped(rec, d, exprMakeNumber(2), 0, 1);
}

// The operand becomes the first argument, followed by 1 and the row count, and stays selected. If
// either the number or the join fails, the null extras make exprInsertWrapped report memFullErr.
int32_t exprInsertBigOperator(ExprRecord *rec, FrmDescriptor *d) {
    ExprNodes extras = exprMakeNumber(1);
    extras = extras ? exprNodesJoin(extras, exprMakeRowCount()) : nullptr;
    return exprInsertWrapped(rec, d, extras, 0, 0);
}

// Here the operand goes after the extra: e is argument 0 and the old selection becomes the
// exponent, argument 1, which stays selected.
int32_t calcInsertExpOfE(ExprRecord *rec) {
    return exprInsertWrapped(rec, frmLookup(frmCode("^   ")), exprMakeE(), 1, 1);
}

// A leaf takes no arguments, so it replaces the selection where the other handlers would wrap it.
int32_t exprInsertLeaf(ExprRecord *rec, FrmDescriptor *d) { return calcInsertNodes(rec, exprNewRoot(d, nullptr)); }

// Looks for the smallest change first: turn the plus or minus before the selection round, change a
// number's sign, take off an existing negation, and only then wrap the selection in a new one.
int32_t exprInsertUnaryMinus(ExprRecord *rec, FrmDescriptor *d) {
    ExprNode *s = exprRecordSelectedNode(rec);
    if (!s) return 132;
    if (calcSaveUndo(rec)) return 0;
    exprRecordMarkChanged(rec, 1);
    ExprNode *p = exprNodeParent(s);
    // With b selected in a + b the result is a - b. The first operand is left out because no
    // operator stands before it to turn round.
    if (p && exprNodeFirstChild(p) != s && (p->descriptor->code == kCodeAdd || p->descriptor->code == kCodeSub)) {
        // Swapping the descriptor leaves the node count alone, so the indices and the selection
        // still hold.
        p->descriptor = frmLookup(p->descriptor->code == kCodeAdd ? kCodeSub : kCodeAdd);
        calcRedraw(rec);
        return 0;
    }
    // With the operand of a negation selected, work on the negation itself, so that a second minus
    // takes the first one off.
    if (p && p->descriptor->code == kCodeNegate) s = p;
    int32_t si = indexOf(s);
    if (s->descriptor->code == kCodeNumber) {
        s->value.d = -s->value.d;
        calcRedraw(rec);
        calcSelectNode(rec, si);
        return 0;
    }
    if (s->descriptor->code == kCodeNegate) {
        ExprNode *c = exprNodeFirstChild(s);
        // A node's first child follows it directly, hence si + 1. A negation without a child is
        // replaced by a placeholder, so the formula keeps a node there.
        ExprNodes inner = c ? exprNodesCopy(rec->nodes, si + 1, exprNodeSubtreeSize(c)) : exprNewPlaceholder();
        if (!inner) return memFullErr;
        rec->selection = -1;
        if (OSErr e = exprNodesSplice(&rec->nodes, si, exprNodeSubtreeSize(s), inner, s->depth)) return e;
        calcRedraw(rec);
        calcSelectNode(rec, si);
        return 0;
    }
    // The remaining case wraps the selection in d. The new negation at si is selected, not its
    // operand, so picking minus again reaches the unwrapping case above.
    int16_t depth = s->depth;
    int32_t size = exprNodeSubtreeSize(s);
    ExprNodes copy = exprNodesCopy(rec->nodes, si, size);
    ExprNodes wrapped = copy ? exprNewRoot(d, copy) : nullptr;
    if (!wrapped) return memFullErr;
    rec->selection = -1;
    if (OSErr e = exprNodesSplice(&rec->nodes, si, size, wrapped, depth)) return e;
    calcRedraw(rec);
    calcSelectNode(rec, si);
    return 0;
}

// The constant field's content as a node of its mode.
int32_t exprInsertLiteral(ExprRecord *rec, FrmDescriptor *) {
    CalcWindow *cw = calcOf(rec);
    // Without a window the mode is calcConstNone, so the cases below that read cw run only when it
    // exists.
    int32_t mode = cw ? cw->constMode : calcConstNone;
    ExprNodes n = nullptr;
    switch (mode) {
        case calcConstNone: n = exprNewPlaceholder(); break;
        case calcConstNumber: {
            // Digits starting with N mark a value that is not a number; anything else is converted
            // by dec2num.
            double x = cw->constValue.sig.length && cw->constValue.sig.text[0] == 'N' ? NAN : dec2num(&cw->constValue);
            n = exprMakeNumber(x);
            break;
        }
        case calcConstText: {
            Handle t = cw->field ? TEGetText(cw->field) : nullptr;
            int32_t len = t ? (int32_t)GetHandleSize(t) : 0;
            if (len > 255) len = 255;
            // TextEdit pins the end of the range to the text, so this selects the whole field and
            // the next typing replaces it.
            TESetSelect(0, 32767, cw->field);
            n = t ? exprMakeStringBytes(*t, len) : exprMakeStringBytes("", 0);
            break;
        }
        case calcConstRowState: n = exprMakeRowStateLiteral(cw->rowState); break;
        default: return 1;
    }
    return calcInsertNodes(rec, n);
}

// The column selected in the column list.
int32_t exprInsertColumn(ExprRecord *rec, FrmDescriptor *) {
    CalcWindow *cw = calcOf(rec);
    ListHandle l = cw ? cw->lists[calcListColumns] : nullptr;
    // LGetSelect searches from the cell it is given, so starting at 0, 0 finds the first selected
    // row.
    Cell c = {0, 0};
    if (!l || !LGetSelect(1, &c, l)) return 1;
    SmdVar *v = svListRowColumn(l, c.v);
    if (!v) return 1;
    return calcInsertNodes(rec, exprMakeColumnRef(v));
}

// Edits entry i in the value dialog: OK stores it, Delete removes it,
// option-Delete removes every entry that no node uses.
static int32_t editListEntry(ExprRecord *rec, uint32_t which, int32_t i) {
    ExprParmEntry e;
    if (exprParmGetEntry(rec, which, i, &e) != noErr) return 1;
    int16_t hit = calcValueDialog(&e, 1, which == kCodeParm);
    // The top bit is masked off, so button 2 cancels with or without it. This comes before
    // calcSaveUndo, so a cancelled dialog leaves the undo state alone.
    if ((hit & 0x7FFF) == 2) return -1;
    if (calcSaveUndo(rec)) return 0;
    OSErr err = noErr;
    // Compared with the top bit included, so button 3 with that bit set falls through to the loop.
    // The loop runs from the last entry down because a deletion would move the later ones.
    if (hit == 1) err = exprParmPutEntry(rec, which, i, &e);
    else if (hit == 3) err = exprParmDelete(rec, which, i);
    else
        for (int32_t k = exprParmCount(rec, which) - 1; k >= 0 && !err; k--)
            if (exprParmRefCount(rec->nodes, which, k) == 0) err = exprParmDelete(rec, which, k);
    if (CalcWindow *cw = calcOf(rec)) calcListPerform(rec, cw->lists[calcListCategories]);
    exprRecordMarkChanged(rec, 1);
    return err ? err : 0;
}

// A parameter or variable row of the function list: rows after the
// category's own entries, in list order. With a selection it is inserted;
// without one, or with the option key, it is edited.
static int32_t insertListEntry(ExprRecord *rec, FrmDescriptor *d) {
    CalcWindow *cw = calcOf(rec);
    ListHandle l = cw ? cw->lists[calcListFunctions] : nullptr;
    Cell c = {0, 0};
    if (!l || !LGetSelect(1, &c, l)) return 1;
    // The entries are the last count rows. In a list of 10 rows with 3 entries, first is 7 and row
    // 8 is entry 1; an earlier row gives a negative i and is refused.
    int32_t count = exprParmCount(rec, d->code), first = svListRowCount(l) - count;
    int32_t i = c.v - first;
    if (i < 0 || i >= count) return 1;
    if (rec->selection < 0 || (calcModifiers() & optionKey)) return editListEntry(rec, d->code, i);
    return calcInsertNodes(rec, d->code == kCodeParm ? exprMakeParmRef((int16_t)i) : exprMakeVarRef((int16_t)i));
}

// Joins two node lists, or frees whichever one was made and returns null. Calls can therefore be
// nested, and one failed builder reaches exprInsertWrapped as null extras.
static ExprNodes pair(ExprNodes a, ExprNodes b) {
    return a && b ? exprNodesJoin(a, b) : (exprNodesDispose(a), exprNodesDispose(b), nullptr);
}

// The operand is followed by a default 0.5, which is selected.
static int32_t insertQuantile(ExprRecord *rec, FrmDescriptor *d) {
    return exprInsertWrapped(rec, d, exprMakeNumber(0.5), 0, 1);
}
// The operand is followed by a placeholder and a 0; a filled-in operand moves the selection on to
// the placeholder.
static int32_t insertDfDefaults(ExprRecord *rec, FrmDescriptor *d) {
    return exprInsertWrapped(rec, d, pair(exprNewPlaceholder(), exprMakeNumber(0)), 0, 1);
}
// The operand is followed by 1 over a placeholder and then a 0. For a filled-in operand the
// fraction is selected first; its 1 is one node further and its placeholder two, hence the + 2.
static int32_t insertFDefaults(ExprRecord *rec, FrmDescriptor *d) {
    int32_t r =
        exprInsertWrapped(rec, d, pair(exprMakeDiv(exprMakeNumber(1), exprNewPlaceholder()), exprMakeNumber(0)), 0, 1);
    // On to the fraction's placeholder.
    if (r == 0) calcSelectNode(rec, rec->selection + 2);
    return r;
}
static int32_t insertOneDefault(ExprRecord *rec, FrmDescriptor *d) {
    return exprInsertWrapped(rec, d, exprMakeNumber(1), 0, 1);
}
// Two defaults of 2 follow the operand, and the first is selected.
static int32_t insertTwoDefaults(ExprRecord *rec, FrmDescriptor *d) {
    return exprInsertWrapped(rec, d, pair(exprMakeNumber(2), exprMakeNumber(2)), 0, 1);
}
// A duration of nothing is a duration of one.
static int32_t insertDuration(ExprRecord *rec, FrmDescriptor *d) {
    ExprNode *s = exprRecordSelectedNode(rec);
    if (s && s->descriptor->code == kCodeMissing) {
        // The function of a new number replaces the placeholder as one
        // change: a number carries a payload the placeholder has no room for.
        int32_t at = rec->selection;
        // The number is put under the function before either enters the formula. The function
        // lands at the old selection and its 1 at the next index.
        ExprNodes one = exprMakeNumber(1);
        int32_t r = calcInsertNodes(rec, one ? exprNewRoot(d, one) : nullptr);
        if (r <= 0) calcSelectNode(rec, at + 1);
        return r;
    }
    return exprInsertPlain(rec, d);
}
// Char of a date column keeps its date form.
static int32_t insertCharFormat(ExprRecord *rec, FrmDescriptor *d) {
    ExprNode *s = exprRecordSelectedNode(rec);
    int32_t format = s ? (exprNodeColumnFormat(s) >> 8) & 0xFF : 0;
    static const uint32_t kinds[] = {frmCode("chds"), frmCode("chdl"), frmCode("chda")};
    // Formats 101, 102 and 103 pick the first, second and third kind. A column format of 0x6600
    // has 0x66 = 102 in its second byte and gives chdl.
    if (format >= 101 && format <= 103) d = frmLookup(kinds[format - 101]);
    return exprInsertPlain(rec, d);
}
static int32_t insertIndexLetter(ExprRecord *rec, FrmDescriptor *) {
    ExprNode *s = exprRecordSelectedNode(rec);
    if (!s) return 132;
    // Picking the index again steps the selected letter back, k to j. At j there is nothing lower
    // to step to, so the letter is looked up as for a new one.
    if (s->descriptor->code == kCodeIndex && exprNodePayload(s)[0] != 'j') {
        if (calcSaveUndo(rec)) return 0;
        exprNodePayload(s)[0]--;
        exprRecordMarkChanged(rec, 1);
        return 0;
    }
    uint8_t letter = ' ';
    if (!exprFindIndexOwner(s, &letter)) return 141;
    return calcInsertNodes(rec, exprMakeIndexLetter(letter));
}

// A new local variable named from template item templ ("^X" counts up to
// the first unused name), a number whose value is missing.
static int32_t newScaleVar(ExprRecord *rec, int16_t templ) {
    Str255 form;
    GetIndString(form, frmNameList, templ);
    for (int32_t k = 1; k < 10000; k++) {
        Str255 name;
        // The template is copied afresh in each round because the replacement changes name in
        // place.
        memcpy(name, form, (size_t)form[0] + 1);
        pstrReplaceParamLong(name, PSTR("^X"), k);
        if (name[0] > 63) name[0] = 63;
        if (exprParmFind(rec, kCodeVar, name) >= 0) continue;
        int32_t i = exprParmAdd(rec, kCodeVar, name);
        double missing = NAN;
        // Type 1 with 8 bytes stores one double. The result is the new variable's index, or -1
        // when adding it or setting its value fails.
        if (i < 0 || exprParmSetValue(rec, kCodeVar, i, 1, &missing, 8) != noErr) return -1;
        return i;
    }
    return -1;
}

// The selection x becomes scale * (x - lo) / (hi - lo) - offset, lo and hi
// new local variables that hold its quantiles 0 and 1.
int32_t exprScaleSelection(ExprRecord *rec, double scale, double offset) {
    // With scale 12 and offset 0, x = lo gives 0 and x = hi gives 12. With scale 5 and offset 2
    // the ends are -2 and 3.
    ExprNode *s = exprRecordSelectedNode(rec);
    if (!s) return 132;
    int32_t lo = newScaleVar(rec, 134);
    int32_t hi = lo < 0 ? -1 : newScaleVar(rec, 135);
    if (hi < 0) return memFullErr;
    int32_t si = rec->selection, size = exprNodeSubtreeSize(s), depth = s->depth;
    // The selection occurs three times in the new block, once in the ratio and once in each
    // quantile, and each use needs a copy of its own.
    auto x = [&] { return exprNodesCopy(rec->nodes, si, size); };
    auto var = [](int32_t i) { return exprMakeVarRef((int16_t)i); };
    ExprNodes ratio = exprMakeDiv(exprMakeSub(x(), var(lo)), exprMakeSub(var(hi), var(lo)));
    // The assignment node gets five children: lo and its quantile, hi and its quantile, then the
    // ratio that uses them both.
    ExprNodes pairs = pair(pair(var(lo), exprMakeBinary(frmCode("%   "), x(), exprMakeNumber(0))),
                           pair(var(hi), exprMakeBinary(frmCode("%   "), x(), exprMakeNumber(1))));
    ExprNodes block = exprMakeOver(kCodeAssign, pair(pairs, ratio));
    if (block && scale != 1) block = exprMakeMul(block, exprMakeNumber(scale));
    if (block && offset != 0) block = exprMakeSub(block, exprMakeNumber(offset));
    if (!block) return memFullErr;
    if (OSErr e = exprNodesSplice(&rec->nodes, si, size, block, depth)) return e;
    // The whole block becomes the selection, so the exprInsertPlain call in insertScaled wraps the
    // scaled value and not the old one.
    rec->selection = (int16_t)si;
    exprRecordMarkChanged(rec, 1);
    return 0;
}

// With the option key, hue and shade spread the selection over their scale first.
static int32_t insertScaled(ExprRecord *rec, FrmDescriptor *d) {
    if (calcModifiers() & optionKey) {
        bool hue = d->code == frmCode("hue ");
        if (int32_t r = exprScaleSelection(rec, hue ? 12 : 5, hue ? 0 : 2)) return r;
    }
    return exprInsertPlain(rec, d);
}

// Gives a descriptor the handler that runs when it is picked. A handler that is already set is
// kept, and codes without a case get exprInsertPlain.
void exprCalcInsertHandlers(uint32_t code, FrmHandlers *h) {
    if (h->frmInsert) return;
    switch (code) {
        case frmCode("^   "):
        case 0xC3202020: h->frmInsert = exprInsertScriptDefault; return;
        case kCodeSum:
        case kCodeProduct: h->frmInsert = exprInsertBigOperator; return;
        case kCodeNegate: h->frmInsert = exprInsertUnaryMinus; return;
        case kCodeNumber:
        case kCodeText: h->frmInsert = exprInsertLiteral; return;
        case kCodeColumn: h->frmInsert = exprInsertColumn; return;
        case kCodeParm:
        case kCodeVar: h->frmInsert = insertListEntry; return;
        case frmCode("i   "):
        case frmCode("n   "):
        case kCodeMissing:
        case kCodePi:
        case kCodeE:
        case kCodeDelta:
        case frmCode("seed"):
        case frmCode("?uni"):
        case frmCode("?exp"):
        case frmCode("?nor"):
        case frmCode("?cau"):
        case frmCode("?shf"):
        case kCodeRow:
        case kCodeRowState: h->frmInsert = exprInsertLeaf; return;
        case frmCode("%   "): h->frmInsert = insertQuantile; return;
        case frmCode("chsd"):
        case frmCode("chsq"):
        case frmCode("stTd"):
        case frmCode("stTq"): h->frmInsert = insertDfDefaults; return;
        case frmCode("Fdst"):
        case frmCode("Fqua"): h->frmInsert = insertFDefaults; return;
        case frmCode("igam"):
        case frmCode("gmdn"):
        case frmCode("gamq"): h->frmInsert = insertOneDefault; return;
        case frmCode("betd"):
        case frmCode("btdn"):
        case frmCode("betq"): h->frmInsert = insertTwoDefaults; return;
        case frmCode("amin"):
        case frmCode("anhr"):
        case frmCode("aday"):
        case frmCode("awee"):
        case frmCode("ayea"): h->frmInsert = insertDuration; return;
        case frmCode("char"): h->frmInsert = insertCharFormat; return;
        case kCodeIndex: h->frmInsert = insertIndexLetter; return;
        case frmCode("hue "):
        case frmCode("shad"): h->frmInsert = insertScaled; return;
        default: h->frmInsert = exprInsertPlain; return;
    }
}
