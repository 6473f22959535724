// Retyping columns and copying them.
#include "table/tests/tbltest.h"
#include "table/smdretype.h"

TEST(Retype, NumericToByte) {
    SmdTable *t = tblNumeric({1.5, miss(), 300});
    SmdVar *v = smdGetVar(t, 0);
    // 1.5 loses its fraction, and 300 does not fit in one signed byte, so it turns missing instead
    // of wrapping to 44.
    ASSERT_TRUE(smdVarRetype(t, v, 4 << 8, -1));
    EXPECT_EQ(v->dataType, -1);
    EXPECT_EQ(tblGet(t, v, 0), 1);
    EXPECT_TRUE(smdIsMissing(t, v, 1));
    EXPECT_TRUE(smdIsMissing(t, v, 2));
    smdDispose(t);
}

TEST(Retype, FourBytesChecksBeforeTruncating) {
    SmdTable *t = tblNumeric({4294967301.0, -5});
    SmdVar *v = smdGetVar(t, 0);
    // 4294967301 is 2^32 + 5, so cutting it to 32 bits before the range check would leave a
    // believable 5 instead of a missing value.
    ASSERT_TRUE(smdVarRetype(t, v, 12 << 8, -4));
    EXPECT_TRUE(smdIsMissing(t, v, 0));
    EXPECT_EQ(tblGet(t, v, 1), -5);
    smdDispose(t);
}

TEST(Retype, CharacterToNumericAndRowState) {
    // Both targets get the same texts: a number, a word, and a third row that is never set.
    for (int32_t target : {1, 3}) {
        SmdTable *t = smdNew(0, 3);
        SmdVar *v = tblAddColumn(t, "c", smdCharacter, 0, 8 << 8);
        smdSetRowCount(t, 3);
        tblSetText(t, v, 0, "12");
        tblSetText(t, v, 1, "abc");
        ASSERT_TRUE(smdVarRetype(t, v, 8 << 8, target));
        if (target == 1) {
            EXPECT_EQ(tblGet(t, v, 0), 12);
            EXPECT_TRUE(smdIsMissing(t, v, 1));
            EXPECT_TRUE(smdIsMissing(t, v, 2));
        } else {
            uint16_t w[3];
            // Row states are read as raw 16-bit words, since text that gives no number becomes
            // state 0 here, where the numeric target gives missing.
            for (int32_t r = 0; r < 3; r++) smdVarValue(t, v, r, &w[r]);
            EXPECT_EQ(w[0], 12);
            EXPECT_EQ(w[1], 0);
            EXPECT_EQ(w[2], 0);
            EXPECT_EQ(v->modelType, 3);
        }
        smdDispose(t);
    }
}

TEST(Retype, CodedCharacterToNumericSortsTheTable) {
    SmdTable *t = smdNew(0, 3);
    SmdVar *v = tblAddColumn(t, "c", smdCharacter, 0, 4 << 8);
    smdSetRowCount(t, 3);
    tblSetText(t, v, 0, "10");
    tblSetText(t, v, 1, "9");
    tblSetText(t, v, 2, "x");
    ASSERT_TRUE(smdVarChangeStorage(t, v, 1));
    ASSERT_TRUE(smdVarIsCoded(v));
    EXPECT_EQ(smdVarCodeCount(v), 3);
    // "x" has no numeric value, so it leaves the value table and its row turns missing. As text
    // "10" sorts before "9", as numbers after it, so the table is reordered and the cells' codes
    // must follow, or rows 0 and 1 would swap values.
    ASSERT_TRUE(smdVarRetype(t, v, 8 << 8, 1));
    ASSERT_EQ(smdVarCodeCount(v), 2);
    const double *tab = (const double *)*smdVarValueTable(v);
    EXPECT_EQ(tab[0], 9);
    EXPECT_EQ(tab[1], 10);
    EXPECT_EQ(tblGet(t, v, 0), 10);
    EXPECT_EQ(tblGet(t, v, 1), 9);
    EXPECT_TRUE(smdIsMissing(t, v, 2));
    smdDispose(t);
}

TEST(Retype, CharacterWidthCutsTexts) {
    SmdTable *t = smdNew(0, 1);
    SmdVar *v = tblAddColumn(t, "c", smdCharacter, 9);
    smdSetRowCount(t, 1);
    tblSetText(t, v, 0, "abcdefgh");
    // A cell of 4 bytes holds three characters of text, one fewer than its width.
    ASSERT_TRUE(smdVarSetCellWidth(t, v, 4, nullptr));
    EXPECT_EQ(tblText(t, v, 0), "abc");
    smdDispose(t);
}

TEST(Retype, TooManyDistinctValuesStayPlain) {
    std::vector<double> vals;
    // The values 0 to 127 make 128 distinct ones, one more than the 127 named in the alert. The
    // refused change must leave the column uncoded and its values readable.
    for (int32_t i = 0; i < 128; i++) vals.push_back(i);
    SmdTable *t = tblNumeric(vals);
    SmdVar *v = smdGetVar(t, 0);
    std::string alert;
    EXPECT_TRUE(tblAnswerAlert(
        1, [&] { EXPECT_EQ(smdVarChangeStorage(t, v, 1), 0); }, &alert));
    EXPECT_NE(alert.find("alert 12898"), std::string::npos) << alert;
    EXPECT_NE(alert.find("127 different values"), std::string::npos) << alert;
    EXPECT_FALSE(smdVarIsCoded(v));
    EXPECT_EQ(tblGet(t, v, 127), 127);
    smdDispose(t);
}

TEST(Retype, DuplicateKeepsOneWeight) {
    SmdTable *a = tblNumeric({1}), *b = tblNumeric({2});
    SmdVar *w = smdGetVar(a, 0);
    smdVarSetRole(a, w, smdRoleWeight);
    smdVarSetRole(b, smdGetVar(b, 0), smdRoleWeight);
    // Table b already has a weight column, so the copy arrives without the role, and its name is
    // numbered because b has an "x" too.
    SmdVar *d = smdVarDuplicate(a, w, b, false, false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->role, 0);
    EXPECT_EQ(pstr(d->name), "x2");
    smdDispose(a);
    smdDispose(b);
}

TEST(Retype, CodedAndBackKeepsValues) {
    SmdTable *t = tblNumeric({3, miss(), 1, 3});
    SmdVar *v = smdGetVar(t, 0);
    ASSERT_TRUE(smdVarRetype(t, v, 6 << 8, -2));
    ASSERT_TRUE(smdVarChangeStorage(t, v, 1));
    // The rows hold 3, missing, 1 and 3: the repeated 3 shares a code and the missing value takes
    // none, which leaves two.
    EXPECT_EQ(smdVarCodeCount(v), 2);
    EXPECT_EQ(tblGet(t, v, 0), 3);
    ASSERT_TRUE(smdVarChangeStorage(t, v, 0));
    EXPECT_FALSE(smdVarIsCoded(v));
    EXPECT_EQ(smdVarType(v), smdNumeric);
    EXPECT_EQ(tblGet(t, v, 2), 1);
    EXPECT_TRUE(smdIsMissing(t, v, 1));
    smdDispose(t);
}
