// The stored formula: golden bytes of the format's own examples, a round
// trip of every function, lists, and damaged blocks.
#include "kit/testdriver.h"
#include "formula/tests/fxtest.h"
#include "foundation/byteorder.h"
#include <cstdio>
#include <cstdlib>

namespace {
using Bytes = std::vector<uint8_t>;

// The 32-byte header for n nodes and list offsets.
Bytes header(int n, int parm = 0, int var = 0) {
    // The kind 'Expr' stands at 10, the version 0x03008000 at 14, the offset of the first entry
    // (32) at 18, the parameter and variable list offsets at 22 and 26, and the node count at 30.
    // The damage cases further down patch these positions by number, so a change of layout moves
    // their indexes as well.
    Bytes b = {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 'E', 'x', 'p', 'r', 3, 0, 0x80, 0, 0, 0, 0, 32};
    for (int v : {parm, var})
        b.insert(b.end(), {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v});
    b.insert(b.end(), {(uint8_t)(n >> 8), (uint8_t)n});
    return b;
}

// Appends one ten-byte node entry: code at 0, depth at 4, data offset at 6, high byte first. The
// offset counts from the start of the block, so the data of a lone node begins at 32 + 10 = 42.
void entry(Bytes &b, uint32_t code, int depth, int offset) {
    uint8_t e[10];
    blkPutSwapped32(e, (int32_t)code);
    blkPutSwapped16(e + 4, (int16_t)depth);
    blkPutSwapped32(e + 6, offset);
    b.insert(b.end(), e, e + 10);
}

// Copies the block out and disposes the handle itself. The formula stays with the caller, which
// still has to dispose it.
Bytes compress(ExprNodes f) {
    Handle h = exprCompress(f, 0);
    Bytes b = fxBytes(h);
    if (h) DisposeHandle(h);
    return b;
}

TEST(Stored, TheFormatsOwnExamples) {
    // 2.5: 50 bytes, the entry's data at 42.
    ExprNodes f = exprMakeNumber(2.5);
    Bytes want = header(1);
    entry(want, kCodeNumber, 0, 42);
    // 2.5 is the double 0x4004000000000000, written high byte first. Eight bytes from 42 on give
    // the 50.
    want.insert(want.end(), {0x40, 0x04, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(compress(f), want);
    exprNodesDispose(f);
    // Texts of three and four characters: 4 and 6 bytes.
    struct {
        const char *text;
        // A length byte, the characters, then a zero if the total would be odd: "abc" takes 1 + 3
        // = 4 bytes, "abcd" takes 1 + 4 + 1 = 6.
        Bytes data;
    } texts[] = {{"abc", {3, 'a', 'b', 'c'}}, {"abcd", {4, 'a', 'b', 'c', 'd', 0}}};
    for (auto &c : texts) {
        ExprNodes s = exprMakeString(FxPStr(c.text));
        Bytes w = header(1);
        entry(w, kCodeText, 0, 42);
        w.insert(w.end(), c.data.begin(), c.data.end());
        EXPECT_EQ(compress(s), w) << c.text;
        exprNodesDispose(s);
    }
}

TEST(Stored, ColumnSumAndParameterList) {
    SmdTable *t = fxTable(2, {"height", "out"});
    ExprRecord *rec = exprNew(t, smdGetVar(t, 1));
    ASSERT_EQ(exprParmAdd(rec, kCodeParm, PSTR("b0")), 0);
    double b0 = 1.5;
    exprParmSetValue(rec, kCodeParm, 0, 1, &b0, 8);
    // height + ∑(j, 1, 3) × b0
    ExprNodes sum = exprMakeSum(exprMakeIndex('j'), exprMakeNumber(1), exprMakeNumber(3));
    // The sum node carries the index letter in its own payload besides the index node that is its
    // first child. Both are expected below as the two bytes 0, 'j'.
    exprNodePayload(exprNodeAt(sum, 0))[0] = 'j';
    ExprNodes f = exprMakeAdd(exprMakeColumnRef(smdGetVar(t, 0)), exprMakeMul(sum, exprMakeParm(0)));
    exprAttach(rec, f, 0);
    // Nodes: + col * ∑ j # # parm = 8; data from 32 + 80 = 112.
    int data = 112;
    Bytes nodeData;
    Bytes want = header(8);
    auto add = [&](uint32_t code, int depth, Bytes bytes) {
        // The offset is taken before the node's bytes are appended, so a node without data records
        // the place where the next data starts: + and the column both get 112, × and ∑ both get
        // 120.
        entry(want, code, depth, data + (int)nodeData.size());
        nodeData.insert(nodeData.end(), bytes.begin(), bytes.end());
    };
    add(kCodeAdd, 0, {});
    // Length 6, six letters and a zero to make the size even: 8 bytes, which is why the next data
    // starts at 120.
    add(kCodeColumn, 1, {6, 'h', 'e', 'i', 'g', 'h', 't', 0});
    add(kCodeMul, 1, {});
    add(kCodeSum, 2, {0, 'j'});
    add(kCodeIndex, 3, {0, 'j'});
    add(kCodeNumber, 3, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    add(kCodeNumber, 3, {0x40, 0x08, 0, 0, 0, 0, 0, 0});
    add(kCodeParm, 2, {0, 0});
    want.insert(want.end(), nodeData.begin(), nodeData.end());
    // The node data is 8 + 2 + 2 + 8 + 8 + 2 = 30 bytes, so the list starts at 112 + 30 = 142. Its
    // offset goes into the header field at 22, which header() filled with 0 because the length was
    // not known yet.
    int listAt = (int)want.size();
    blkPutSwapped32(want.data() + 22, listAt);
    want.insert(want.end(), {0, 1, 1, 0, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 2, 'b', '0'});
    // A list is a two-byte count followed by 74 bytes for each parameter, zero after the name. One
    // parameter therefore takes 76 bytes.
    want.resize(listAt + 2 + 74, 0);
    EXPECT_EQ(fxBytes(rec->blob), want);

    // Read back into a fresh record whose list already holds "B0" = 9: the
    // record keeps its value and the reference maps to it.
    ExprRecord *other = exprNew(t, nullptr);
    exprParmAdd(other, kCodeParm, PSTR("a"));
    exprParmAdd(other, kCodeParm, PSTR("B0"));
    double nine = 9;
    exprParmSetValue(other, kCodeParm, 1, 1, &nine, 8);
    ExprNodes back = exprExpand(other, rec->blob);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(fxShape(back), fxShape(rec->nodes));
    // The block stores parameter index 0, but the matching name is second in this record, after
    // "a". The index has to be rewritten to 1, and the match has to ignore case.
    EXPECT_EQ(exprListIndexOfNode(exprNodeAt(back, 7)), 1);
    double v = 0;
    int32_t size = 0;
    exprParmGetValue(other, kCodeParm, 1, &v, 8, &size);
    EXPECT_EQ(v, 9.0);
    EXPECT_EQ(exprNodeAt(back, 1)->descriptor->code, kCodeColumn);
    exprNodesDispose(back);
    exprDispose(other);
    // The formula went to rec through exprAttach, so it gets no dispose of its own here. The table
    // goes last because the records were made on it.
    exprDispose(rec);
    smdDispose(t);
}

TEST(Stored, SubtreeDepthsAreRelative) {
    ExprNodes f = exprMakeAdd(exprMakeMul(exprMakeNeg(exprMakeNumber(2)), exprMakeNumber(3)), exprMakeNumber(4));
    // The second argument is a node index in prefix order: + is 0, × 1, the negation 2 and the
    // number 2 is 3. That this node also sits at depth 3 is what makes the depth check below
    // meaningful.
    Handle h = exprCompress(f, 3);  // the 2 at depth 3
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(blkGetSwapped16(*h + 30), 1);
    // 36 is the depth field of the first entry, 32 + 4. The subtree's root must be written at
    // depth 0 and not at its depth 3 in the whole formula.
    EXPECT_EQ(blkGetSwapped16(*h + 36), 0);
    DisposeHandle(h);
    exprNodesDispose(f);
}

// Every function with the fewest arguments its layout allows, as missing
// values, survives a round trip.
TEST(Stored, EveryFunctionRoundTrips) {
    SmdTable *t = fxTable(2, {"x"});
    ExprRecord *rec = exprNew(t, nullptr);
    exprParmAdd(rec, kCodeParm, PSTR("p"));
    exprParmAdd(rec, kCodeVar, PSTR("v"));
    std::vector<FrmDescriptor *> all;
    // Visits the lower branch, the descriptor itself, then the higher branch, so every descriptor
    // reachable from the root is collected once. It is a std::function because the lambda has to
    // call itself.
    std::function<void(FrmDescriptor *)> walk = [&](FrmDescriptor *d) {
        if (!d) return;
        walk(d->lower);
        all.push_back(d);
        walk(d->higher);
    };
    walk(frmRoot());
    // Catches a descriptor that drops out of the tree unnoticed. Adding or removing a function
    // means changing this number.
    ASSERT_EQ(all.size(), 143u);
    for (FrmDescriptor *d : all) {
        // Group arguments count only when there are no fixed or trailing ones. With 0 fixed, 0
        // trailing and a group of 2 the function gets 2 placeholders; with 1 fixed it gets 1 and
        // no group.
        int args = d->fixedArgs + d->trailingArgs + (d->fixedArgs + d->trailingArgs == 0 ? d->groupArgs : 0);
        ExprNodes kids = nullptr;
        for (int i = 0; i < args; i++) kids = kids ? exprNodesJoin(kids, exprNewPlaceholder()) : exprNewPlaceholder();
        // A column reference needs a variable to point at, which exprNewRoot is not given, so it
        // is built by its own function.
        ExprNodes f = d->code == kCodeColumn ? exprMakeColumnRefOver(smdGetVar(t, 0), kids) : exprNewRoot(d, kids);
        ASSERT_NE(f, nullptr);
        exprHeaderOf(f)->h.owner = rec;  // so the blob carries the record's lists
        Handle h = exprCompress(f, 0);
        exprHeaderOf(f)->h.owner = nullptr;
        ASSERT_NE(h, nullptr);
        ExprNodes back = exprExpand(rec, h);
        ASSERT_NE(back, nullptr) << std::hex << d->code;
        EXPECT_EQ(fxShape(back), fxShape(f)) << std::hex << d->code;
        exprHeaderOf(back)->h.owner = rec;
        Handle again = exprCompress(back, 0);
        exprHeaderOf(back)->h.owner = nullptr;
        // Compressing the formula that was read back must give the same bytes, which also covers
        // payload and list data that the shape comparison might not show.
        EXPECT_EQ(fxBytes(again), fxBytes(h)) << std::hex << d->code;
        DisposeHandle(h);
        DisposeHandle(again);
        exprNodesDispose(back);
        exprNodesDispose(f);
    }
    exprDispose(rec);
    smdDispose(t);
}

// One way to spoil a good block and what the reader must make of it. With reads false exprExpand
// has to return null, and rootCode is not looked at.
struct Damage {
    const char *what;
    std::function<void(Bytes &)> edit;
    bool reads;  // still gives a formula
    uint32_t rootCode;
};

TEST(Stored, DamagedBlocksAreRefusedOrMended) {
    SmdTable *t = fxTable(2, {"x"});
    ExprRecord *rec = exprNew(t, nullptr);
    exprParmAdd(rec, kCodeParm, PSTR("p"));
    // x + "ab" × parm 0
    exprAttach(
        rec, exprMakeAdd(exprMakeColumnRef(smdGetVar(t, 0)), exprMakeMul(exprMakeString(PSTR("ab")), exprMakeParm(0))),
        0);
    Bytes good = fxBytes(rec->blob);
    int listAt = blkGetSwapped32(good.data() + 22);
    // The entries are + at 32, the column at 42, × at 52, the text at 62 and the parameter at 72,
    // with data from 82. "Child count wrong" lifts the text from depth 2 to 1, which leaves ×
    // without children. "Parameter index" steps back over the 76-byte list to the last byte of the
    // parameter's data. "Truncated" stops at 60, inside the third entry.
    Damage cases[] = {
        {"as written", [](Bytes &) {}, true, kCodeAdd},
        {"kind", [](Bytes &b) { b[10] = 'X'; }, false, 0},
        {"node count past the end", [](Bytes &b) { b[31] = 200; }, false, 0},
        {"no nodes", [](Bytes &b) { b[30] = b[31] = 0; }, false, 0},
        {"depth jump", [](Bytes &b) { b[32 + 10 + 5] = 3; }, false, 0},
        {"negative depth", [](Bytes &b) { b[32 + 10 + 4] = 0xFF; }, false, 0},
        {"data offset past the end", [](Bytes &b) { b[32 + 10 + 6] = 0x7F; }, false, 0},
        {"text longer than the block", [&](Bytes &b) { b[blkGetSwapped32(b.data() + 32 + 30 + 6)] = 250; }, false, 0},
        {"unknown code", [](Bytes &b) { memcpy(b.data() + 32, "stak", 4); }, true, kCodeMissing},
        {"child count wrong", [](Bytes &b) { b[32 + 30 + 5] = 1; }, false, 0},
        {"list count 0", [&](Bytes &b) { b[listAt] = b[listAt + 1] = 0; }, false, 0},
        {"list longer than the block", [&](Bytes &b) { b[listAt + 1] = 9; }, false, 0},
        {"parameter index outside the list", [&](Bytes &b) { b[b.size() - 76 - 1] = 5; }, true, kCodeAdd},
        {"truncated", [](Bytes &b) { b.resize(60); }, false, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits its own copy, so the damage does not add up from one case to the next.
        Bytes b = good;
        c.edit(b);
        Handle h = fxHandle(b);
        ExprRecord *r = exprNew(t, nullptr);
        ExprNodes n = nullptr;
        fxAnswerAlerts({1, 1}, [&] { n = exprExpand(r, h); });
        EXPECT_EQ(n != nullptr, c.reads);
        if (n && c.reads) {
            EXPECT_EQ(exprNodeCode(exprNodeAt(n, 0)), c.rootCode);
        }
        // For a refused block n is null here, so exprNodesDispose has to accept null.
        exprNodesDispose(n);
        exprDispose(r);
        DisposeHandle(h);
    }
    exprDispose(rec);
    smdDispose(t);
}

TEST(Stored, NewerFormatAsksAndOlderGoesToTheOldReader) {
    ExprNodes f = exprMakeNumber(7);
    Bytes b = compress(f);
    exprNodesDispose(f);
    b[17] = 1;  // 0x03008001
    // Answer 2 declines and answer 1 reads on. The block differs from a current one in its version
    // alone, so reading on must still give the 7.
    for (int16_t answer : {2, 1}) {
        Handle h = fxHandle(b);
        ExprRecord *r = exprNew(nullptr, nullptr);
        ExprNodes n = nullptr;
        std::string shown = fxAnswerAlerts({answer}, [&] { n = exprExpand(r, h); });
        EXPECT_NE(shown.find("alert 140"), std::string::npos) << shown;
        if (answer == 2) {
            // Declining has its own return value, which tells the caller that the user said no. It
            // is compared but not disposed.
            EXPECT_EQ(n, exprDeclined());
        } else {
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(exprNodeAt(n, 0)->value.d, 7.0);
            exprNodesDispose(n);
        }
        exprDispose(r);
        DisposeHandle(h);
    }
}

TEST(Stored, UnboundColumnBecomesMissing) {
    SmdTable *t = fxTable(2, {"a", "b"});
    ExprRecord *rec = exprNew(t, nullptr);
    exprAttach(rec, exprMakeAdd(exprMakeColumnRef(smdGetVar(t, 0)), exprMakeColumnRef(smdGetVar(t, 1))), 0);
    Bytes b = fxBytes(rec->blob);
    SmdTable *u = fxTable(2, {"b"});
    ExprRecord *r = exprNew(u, nullptr);
    Handle h = fxHandle(b);
    // No column fits "a": the column chooser asks, and Cancel leaves it unbound.
    TDAnswer("dialog", 2);
    ExprNodes n = exprExpand(r, h);
    // The queue being empty shows that the dialog really came up and took the answer. Without this
    // a reader that skipped the question would pass too.
    EXPECT_EQ(TDPendingAnswers(), 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(exprNodeCode(exprNodeAt(n, 1)), kCodeMissing);
    EXPECT_EQ(exprNodeCode(exprNodeAt(n, 2)), kCodeColumn);
    exprAttach(r, n, 0);  // the counts follow the references read
    // One and not two: the reference to "a" became a missing value, so "b" in the new table is the
    // one column counted.
    EXPECT_EQ(exprColumnRefCount(r, smdGetVar(u, 0)), 1);
    DisposeHandle(h);
    exprDispose(r);
    exprDispose(rec);
    smdDispose(u);
    smdDispose(t);
}
}  // namespace

namespace {
// With QOB_WRITE_TEST_DATA set: blocks of both writers as the fuzz targets' seeds.
TEST(Stored, WritesFuzzSeeds) {
    if (!getenv("QOB_WRITE_TEST_DATA")) GTEST_SKIP();
    SmdTable *t = fxTable(2, {"x", "height"});
    ExprRecord *rec = exprNew(t, nullptr);
    exprParmAdd(rec, kCodeParm, PSTR("b0"));
    exprParmSetValue(rec, kCodeParm, 0, 2, "text", 4);
    std::vector<ExprNodes> formulas = {
        exprMakeNumber(2.5),
        exprMakeAdd(
            exprMakeColumnRef(smdGetVar(t, 1)),
            exprMakeMul(exprMakeSum(exprMakeIndex('j'), exprMakeNumber(1), exprMakeNumber(3)), exprMakeParm(0))),
        exprMakeIf(exprNodesJoin(
            exprNodesJoin(exprMakeLT(exprMakeColumnRefWith(smdGetVar(t, 0), exprMakeRowNumber()), exprMakeNumber(0)),
                          exprMakeString(PSTR("neg"))),
            exprMakeConcat(exprMakeString(PSTR("a")), exprMakeRowStateLiteral(3)))),
    };
    std::string dir = QOB_TEST_DATA;
    // Cuts the path at its last "/tests/data" and goes to the fuzz folder beside it:
    // "/src/tests/data" gives "/src/fuzz/seeds/".
    dir = dir.substr(0, dir.rfind("/tests/data")) + "/fuzz/seeds/";
    int k = 0;
    for (ExprNodes f : formulas) {
        exprHeaderOf(f)->h.owner = rec;
        Handle a = exprCompress(f, 0), b = exprToOldFormat(f, 0);
        exprHeaderOf(f)->h.owner = nullptr;
        ASSERT_TRUE(a && b);
        Bytes sa = fxBytes(a), sb = fxBytes(b);
        int32_t parm = blkGetSwapped32(sb.data() + 22);
        // The old-format seeds drop the 32-byte header and start with two bytes for the parameter
        // list's offset, high byte first, counted from the first entry. An offset of 142 becomes
        // 110, and 0 stays 0 for no list.
        Bytes old = {(uint8_t)((parm ? parm - 32 : 0) >> 8), (uint8_t)(parm ? parm - 32 : 0)};
        old.insert(old.end(), sb.begin() + 32, sb.end());
        for (auto [name, bytes] : {std::make_pair("stored/", &sa), std::make_pair("oldformat/", &old)}) {
            FILE *out = fopen((dir + name + "seed" + std::to_string(k)).c_str(), "wb");
            ASSERT_NE(out, nullptr);
            fwrite(bytes->data(), 1, bytes->size(), out);
            fclose(out);
        }
        DisposeHandle(a);
        DisposeHandle(b);
        exprNodesDispose(f);
        k++;
    }
    exprDispose(rec);
    smdDispose(t);
}
}  // namespace

// A stored date formula, written by hand as a file holds it: 'date' over the
// numbers 31, 12, 99 in that order reads back as 31 December 1999, day 35063
// from 1904 ((date(1999,12,31) - date(1904,1,1)).days, Python).
TEST(Stored, DateKeepsItsDayMonthYearOrder) {
    Bytes b = header(4);
    // Four entries of ten bytes after the header put the data at 32 + 40 = 72. The three numbers
    // then lie at 72, 80 and 88.
    entry(b, frmCode("date"), 0, 72);
    for (int i = 0; i < 3; i++) entry(b, kCodeNumber, 1, 72 + 8 * i);
    for (double d : {31.0, 12.0, 99.0}) {
        uint8_t x[8];
        uint64_t bits;
        memcpy(&bits, &d, 8);
        // Shifts of 56, 48 and so on down to 0 write the high byte first, whatever the byte order
        // of the machine.
        for (int k = 0; k < 8; k++) x[k] = (uint8_t)(bits >> (56 - 8 * k));
        b.insert(b.end(), x, x + 8);
    }
    Handle h = fxHandle(b);
    ExprRecord *r = exprNew(nullptr, nullptr);
    ExprNodes n = exprExpand(r, h);
    ASSERT_NE(n, nullptr);
    ExprNode *root = exprNodeAt(n, 0);
    // Types are settled first, then the nodes are prepared, then row 0 is evaluated. Each step has
    // to succeed before the next makes sense, hence ASSERT.
    ASSERT_EQ(exprTypeCheckNodes(n, exprTypeAny), nullptr);
    ASSERT_EQ(exprPrepareAll(root), 0);
    ASSERT_EQ(exprEvalAtRow(exprNodeAt(n, 0), 0), 0);
    // Dates are held in seconds, so the day number is multiplied by 86400.
    EXPECT_EQ(exprNodeAt(n, 0)->value.d, 35063.0 * 86400);
    // Pairs with exprPrepareAll and has to run while the nodes still exist.
    exprFinishAll(exprNodeAt(n, 0));
    exprNodesDispose(n);
    exprDispose(r);
    DisposeHandle(h);
}
