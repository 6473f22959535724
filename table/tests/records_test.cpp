// Table and column records: names, defaults, notes, roles.
#include "table/tests/tbltest.h"

TEST(Records, NameIsCutAndColonsReplaced) {
    SmdTable *t = smdNew(0, 0);
    // The input is 70 characters long and the stored name keeps 62: five for "ab_cd" and 57 of the
    // 65 x's.
    std::string n70 = "ab:cd" + std::string(65, 'x');
    smdSetName(t, PStr(n70));
    EXPECT_EQ(pstr(t->spec.fileName), "ab_cd" + std::string(57, 'x'));
    smdSetName(t, PStr("Sales.qob"));
    EXPECT_EQ(pstr(smdGetNameC(t)), "Sales");
    smdDispose(t);
}

TEST(Records, ClashingNamesAreNumbered) {
    SmdTable *t = smdNew(0, 10);
    tblAddColumn(t, "X", smdNumeric);
    tblAddColumn(t, "X2", smdNumeric);
    // "X" and "X2" are both taken, so the number moves on to 3.
    EXPECT_EQ(pstr(tblAddColumn(t, "X", smdNumeric)->name), "X3");
    std::string long31(31, 'a');
    tblAddColumn(t, long31.c_str(), smdNumeric);
    // A name of 31 characters keeps its length on a clash: its last letter steps from a to b, then
    // to c, instead of a digit being added.
    EXPECT_EQ(pstr(tblAddColumn(t, long31.c_str(), smdNumeric)->name), std::string(30, 'a') + "b");
    EXPECT_EQ(pstr(tblAddColumn(t, long31.c_str(), smdNumeric)->name), std::string(30, 'a') + "c");
    smdDispose(t);
}

TEST(Records, DefaultsByDataType) {
    SmdTable *t = smdNew(0, 10);
    SmdVar *n = smdVarNew(t, nullptr, 0, smdNumeric, -1, 0);
    EXPECT_EQ(n->cellWidth, 8);
    EXPECT_EQ(n->fieldWidth, 8);
    EXPECT_EQ(n->decimals, 99);
    // The width asked for as -2 ends up in cellWidth, while dataType holds -1 for the integer.
    SmdVar *i2 = smdVarNew(t, PStr("i"), 0, -2, -1, 0);
    EXPECT_EQ(i2->dataType, -1);
    EXPECT_EQ(i2->cellWidth, 2);
    EXPECT_EQ(i2->fieldWidth, 6);
    EXPECT_EQ(i2->decimals, 0);
    // The field width travels in the high byte of the last argument; a width of 12 gives cells of
    // 13 bytes.
    SmdVar *c = smdVarNew(t, PStr("c"), 0, smdCharacter, -1, 12 << 8);
    EXPECT_EQ(c->cellWidth, 13);
    EXPECT_EQ(c->modelType, 2);
    SmdVar *r = smdVarNew(t, PStr("r"), 0, smdRowState, -1, 0);
    EXPECT_EQ(r->role, smdRoleRowState);
    EXPECT_EQ(r->modelType, 3);
    // A fresh column holds its storage's missing value.
    EXPECT_TRUE(numIsMissing(tblGet(t, n, 9)));
    for (SmdVar *v : {n, i2, c, r}) smdVarDispose(v);
    smdDispose(t);
}

TEST(Records, AccessorsAndNotes) {
    SmdTable *t = smdNew(0, 5);
    tblAddColumn(t, "a", smdNumeric);
    EXPECT_EQ(smdGetVar(t, smdGetColCount(t)), nullptr);
    // Adding the column may have set the flag, so it is cleared first; empty notes on a table
    // without notes must then leave it clear.
    smdSetModified(t, 0);
    EXPECT_EQ(smdSetNotes(t, PStr("")), 1);
    EXPECT_EQ(smdIsModified(t), 0);
    EXPECT_EQ(smdSetNotes(t, PStr("hello")), 1);
    EXPECT_EQ(pstr(smdGetNotes(t)), "hello");
    EXPECT_NE(smdIsModified(t), 0);
    SmdVar **list = nullptr;
    EXPECT_EQ(smdRoleList(t, smdRoleY, &list), 0);
    EXPECT_EQ(list, nullptr);
    smdSetLocked(t, 1);
    EXPECT_EQ(smdRowEditRights(t), 0);
    EXPECT_EQ(smdColumnEditRights(t), 0);
    smdSetLocked(t, 0);
    EXPECT_EQ(smdRowEditRights(t), 7);
    smdDispose(t);
}
