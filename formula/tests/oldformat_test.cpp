// The old stored formula: golden bytes, numbered functions and 80-bit
// numbers both ways, and blocks that must stop the reader.
#include "formula/tests/fxtest.h"
#include "foundation/byteorder.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The header is 32 bytes long and its big-endian long at offset 18 also holds 32, the place where
// the tests append their entries.
Bytes oldHeader() {
    return {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 'E', 'x', 'p', 'r', 2, 1, 0x80, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Lets exprExpand read the bytes from a handle, with two alert answers of 1 ready. The handle is
// disposed before returning, so the nodes must not point into it. The caller owns the result,
// which is null for a refused block.
ExprNodes readOld(ExprRecord *rec, const Bytes &b, std::string *alert = nullptr) {
    Handle h = fxHandle(b);
    ExprNodes n = nullptr;
    std::string shown = fxAnswerAlerts({1, 1}, [&] { n = exprExpand(rec, h); });
    if (alert) *alert = shown;
    DisposeHandle(h);
    return n;
}

TEST(OldFormat, GoldenBytesBothWays) {
    SmdTable *t = fxTable(2, {"x"});
    ExprRecord *rec = exprNew(t, nullptr);
    ExprNodes f = exprMakeAdd(exprMakeNumber(2.5), exprMakeColumnRef(smdGetVar(t, 0)));
    exprHeaderOf(f)->h.owner = rec;
    Handle h = exprToOldFormat(f, 0);
    exprHeaderOf(f)->h.owner = nullptr;
    // '+' is number 15, '#' 2 with 2.5 as 0x4000 A000 0000 0000 0000, 'col ' 1 with -1 and the name.
    Bytes want = oldHeader();
    // Each entry starts with ten bytes: a two-byte function number, then the offsets of the first
    // child and of the next sibling, counted from the start of the area, 0 for none. Here '+' at 0
    // has its child '#' at 10; with ten bytes of number that ends at 30, where its sibling 'col '
    // begins.
    Bytes area = {0,    15, 0, 0, 0, 10, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,    30,   0x40, 0,
                  0xA0, 0,  0, 0, 0, 0,  0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1,    'x'};
    // The 'col ' entry takes 10 + 2 bytes and a 32-byte name field padded with zeros, so the area
    // ends at 30 + 44 = 74.
    area.resize(74, 0);
    want.insert(want.end(), area.begin(), area.end());
    EXPECT_EQ(fxBytes(h), want);
    ExprNodes back = readOld(rec, want);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(fxShape(back), fxShape(f));
    EXPECT_EQ(exprNodeAt(back, 1)->value.d, 2.5);
    exprNodesDispose(back);
    exprNodesDispose(f);
    DisposeHandle(h);
    exprDispose(rec);
    smdDispose(t);
}

TEST(OldFormat, NumberedFunctionsAndParametersRoundTrip) {
    ExprRecord *rec = exprNew(nullptr, nullptr);
    exprParmAdd(rec, kCodeParm, PSTR("rate"));
    double third = 1.0 / 3.0;
    exprParmSetValue(rec, kCodeParm, 0, 1, &third, 8);
    ExprNodes sum = exprMakeSum(exprMakeIndex('j'), exprMakeNumber(1), exprMakeNumber(-1e300));
    // The builder leaves a sum's letter at 0 and no correctness pass runs here, so the test sets
    // the letter that the index 'j' needs.
    exprNodePayload(exprNodeAt(sum, 0))[0] = 'j';
    ExprNodes f =
        exprMakeIf(exprNodesJoin(exprNodesJoin(exprMakeLE(exprMakeParm(0), exprMakeRowStateLiteral(0x0123)),
                                               exprMakeConcat(exprMakeString(PSTR("a")), exprMakeString(PSTR("bc")))),
                                 exprMakeNeg(sum)));
    ASSERT_NE(f, nullptr);
    // The two branches are a text and a number, which the type rules refuse, so attaching has to
    // bypass the check.
    fxAttachUnchecked(rec, f);
    Handle h = exprToOldFormat(rec->nodes, 0);
    ASSERT_NE(h, nullptr);
    ExprRecord *other = exprNew(nullptr, nullptr);
    ExprNodes back = readOld(other, fxBytes(h));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(fxShape(back), fxShape(rec->nodes));
    // Array order: if 0, comparison 1, parameter 2, row state 3, concatenation 4 to 6, negation 7,
    // sum 8, index 9, bounds 10 and 11.
    EXPECT_EQ(exprNodeAt(back, 3)->value.state, 0x0123);
    EXPECT_EQ(exprNodeAt(back, 10)->value.d, 1.0);
    EXPECT_EQ(exprNodeAt(back, 11)->value.d, -1e300);
    EXPECT_EQ(exprNodePayload(exprNodeAt(back, 8))[0], 'j');
    double v = 0;
    int32_t size = 0;
    // The record `other` was created without parameters, so this value can only have come out of
    // the block.
    exprParmGetValue(other, kCodeParm, 0, &v, 8, &size);
    EXPECT_EQ(v, third);  // the 80-bit value holds the double exactly
    exprNodesDispose(back);
    exprDispose(other);
    DisposeHandle(h);
    exprDispose(rec);
}

TEST(OldFormat, WhatTheLayoutCannotHold) {
    ExprRecord *rec = exprNew(nullptr, nullptr);
    exprParmAdd(rec, kCodeVar, PSTR("v"));
    exprAttach(rec, exprMakeAdd(exprMakeVar(0), exprMakeNumber(1)), 0);
    Handle h = nullptr;
    std::string shown = fxAnswerAlerts({1}, [&] { h = exprToOldFormat(rec->nodes, 0); });
    EXPECT_NE(shown.find("alert 159"), std::string::npos) << shown;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(blkGetSwapped32(*h + 26), 0);       // no variable list
    // '+' fills the first 10 bytes after the header, so this is the number of its first child: the
    // variable was written as a missing value.
    EXPECT_EQ(blkGetSwapped16(*h + 32 + 10), 9);  // 'miss'
    DisposeHandle(h);
    exprDispose(rec);
}

TEST(OldFormat, ReaderStopsAtBadBlocks) {
    ExprRecord *rec = exprNew(nullptr, nullptr);
    // Without a header: one '#' entry holding 1.0.
    Bytes bare = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    ExprNodes one = readOld(rec, bare);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(exprNodeAt(one, 0)->value.d, 1.0);
    exprNodesDispose(one);
    // 'stak' (20) and number 110 read as missing values, with alert 143.
    for (uint8_t number : {20, 110}) {
        Bytes b = oldHeader();
        b.insert(b.end(), {0, number, 0, 0, 0, 0, 0, 0, 0, 0});
        std::string shown;
        ExprNodes m = readOld(rec, b, &shown);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(exprNodeCode(exprNodeAt(m, 0)), kCodeMissing);
        EXPECT_NE(shown.find("alert 143"), std::string::npos) << shown;
        exprNodesDispose(m);
    }
    struct Bad {
        const char *what;
        Bytes area;
    };
    Bytes deep;  // unary minus 500 levels deep
    for (int i = 0; i < 500; i++) {
        uint8_t e[10] = {0, 25};
        // Entry i names the next one as its child, so the offsets run from 10 to 4990 and stay
        // inside the area; only the depth grows.
        blkPutSwapped32(e + 2, i < 499 ? (i + 1) * 10 : 0);
        deep.insert(deep.end(), e, e + 10);
    }
    // In the first two cases the entry at 10 names itself, as child or as sibling, so a reader
    // without a guard would never finish. The child past the end is at 0x1000 = 4096 in an area of
    // ten bytes.
    Bad bad[] = {
        {"child is itself", {0, 25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 0, 0, 0, 10, 0, 0, 0, 0}},
        {"sibling loop", {0, 15, 0, 0, 0, 10, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 10}},
        {"child past the end", {0, 25, 0, 0, 0x10, 0, 0, 0, 0, 0}},
        {"odd offset", {0, 25, 0, 0, 0, 11, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"entry cut short", {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F}},
        {"too few arguments", {0, 15, 0, 0, 0, 10, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"nesting too deep", deep},
    };
    for (auto &c : bad) {
        SCOPED_TRACE(c.what);
        Bytes b = oldHeader();
        b.insert(b.end(), c.area.begin(), c.area.end());
        ExprNodes n = readOld(rec, b);
        EXPECT_EQ(n, nullptr);
        exprNodesDispose(n);
    }
    exprDispose(rec);
}
}  // namespace
