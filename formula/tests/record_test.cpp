// Formula records and their table: which rows each table message queues,
// deleting a referenced column, loading and saving with the table file.
#include "formula/tests/fxtest.h"
#include "table/rowstate.h"
#include "table/smdfile.h"

namespace {
struct Pending {
    int32_t first, end;
    bool operator==(const Pending &o) const { return first == o.first && end == o.end; }
};
// Lets a failed EXPECT_EQ print the range. It must stay in the namespace of Pending, where
// argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &os, const Pending &p) { return os << "[" << p.first << "," << p.end << ")"; }

// The range is half-open, so {3, 4} is row 3 alone. A record that is not queued gives {-1, -1},
// whatever its two fields still hold.
Pending pending(ExprRecord *rec) { return rec->queued ? Pending{rec->firstPending, rec->endPending} : Pending{-1, -1}; }

// Table x, y, z of 10 rows; z's formula is built by `make` from x and z.
struct Linked {
    SmdTable *t;
    SmdVar *x, *z;
    ExprRecord *rec;
    // Attaching queues all rows, so the queue is drained here; a range seen later comes from the
    // test's own action and not from the setup.
    explicit Linked(const std::function<ExprNodes(SmdVar *, SmdVar *)> &make) {
        t = fxTable(10, {"x", "y", "z"});
        x = smdGetVar(t, 0);
        z = smdGetVar(t, 2);
        rec = exprNew(t, z);
        exprAttach(rec, make(x, z), 0);
        fxDrainQueue();
    }
    ~Linked() {
        fxDrainQueue();
        // A test may have deleted the formula through an alert answer, which leaves rec dangling,
        // so the column is asked first. The record goes before the table whose columns it listens
        // to.
        if (smdVarFormula(z)) exprDispose(rec);
        smdDispose(t);
    }
    void setX(int32_t row) { smdVarSetCellText(t, x, row, PSTR("5")); }
};

// The second column is unused; it is there so that the function fits the signature Linked and the
// case table call.
ExprNodes plusOne(SmdVar *x, SmdVar *) { return exprMakeAdd(exprMakeColumnRef(x), exprMakeNumber(1)); }

TEST(Record, AttachQueuesAllRowsAndLoadedFormulasWait) {
    SmdTable *t = fxTable(4, {"x", "z"});
    ExprRecord *rec = exprNew(t, smdGetVar(t, 1));
    exprAttach(rec, plusOne(smdGetVar(t, 0), nullptr), 0);
    EXPECT_EQ(pending(rec), (Pending{0, 4}));
    EXPECT_EQ(smdVarFormula(smdGetVar(t, 1)), rec);
    fxDrainQueue();
    // A formula read from a file keeps the stored values: its first request is skipped.
    Handle blob = exprSaveForColumn(smdGetVar(t, 1));
    exprDispose(rec);
    exprLoadStored(t, smdGetVar(t, 1), blob);
    ExprRecord *loaded = smdVarFormula(smdGetVar(t, 1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->queued);
    EXPECT_EQ(exprColumnRefCount(loaded, smdGetVar(t, 0)), 1);
    exprDispose(loaded);
    smdDispose(t);
}

TEST(Record, AppendedRowsAndChangedCells) {
    struct Case {
        const char *what;
        ExprNodes (*make)(SmdVar *, SmdVar *);
        Pending afterAppend, afterCell3;
    } cases[] = {
        {"plain reference", plusOne, {10, 12}, {3, 4}},
        {"mean anywhere",
         [](SmdVar *x, SmdVar *) { return exprMakeAdd(exprMakeColumnRef(x), exprMakeMean(exprMakeColumnRef(x))); },
         {0, 12},
         {0, 12}},
        {"subscripted reference",
         [](SmdVar *x, SmdVar *) {
             // Only row 4 reads x at row 3 here, yet the expected range after the change is {0,
             // 12}: a subscript may point anywhere, so every row is queued. Appending queues just
             // the new rows, unlike the mean, whose value changes for all.
             return exprMakeColumnRefWith(x, exprMakeSub(exprMakeRowNumber(), exprMakeNumber(1)));
         },
         {10, 12},
         {0, 12}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Linked l(c.make);
        smdAppendRows(l.t, 2);
        EXPECT_EQ(pending(l.rec), c.afterAppend);
        // Without this drain the rows queued by the append would still be pending when the cell
        // changes, and the second range could not be told apart.
        fxDrainQueue();
        l.setX(3);
        EXPECT_EQ(pending(l.rec), c.afterCell3);
    }
}

TEST(Record, OwnColumnQueuesTheRowsAfter) {
    Linked l([](SmdVar *, SmdVar *z) {
        return exprMakeAdd(exprMakeColumnRefWith(z, exprMakeRowNumber()), exprMakeNumber(1));
    });
    smdVarSetCellText(l.t, l.z, 4, PSTR("2"));
    // A change at row 4 queues rows 5 to 9 only. Row 4 itself stays out, so the value just typed
    // into it is not computed over.
    EXPECT_EQ(pending(l.rec), (Pending{5, 10}));
    fxDrainQueue();
    smdVarSetCellText(l.t, l.z, 9, PSTR("2"));  // the last row: nothing after it
    EXPECT_FALSE(l.rec->queued);
    // The reference is subscripted, but it points to the formula's own column.
    EXPECT_EQ(l.rec->crossRowCount, 0);  // its own column does not count
}

TEST(Record, RowStatesQueueTheChangedRows) {
    Linked l([](SmdVar *, SmdVar *) { return exprMakeSelectedOf(exprMakeRowStateRef(nullptr)); });
    ASSERT_NE(l.rec->rowStateListener, nullptr);
    rowStateSetOne(l.t, 6, rsSelected);
    // Only the row whose state changed is queued, not the whole column.
    EXPECT_EQ(pending(l.rec), (Pending{6, 7}));
}

TEST(Record, DeletingAReferencedColumn) {
    struct Case {
        int16_t answer;
        bool deleted, formulaKept;
    } cases[] = {{1, true, false}, {2, false, true}, {3, true, true}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.answer);
        Linked l(plusOne);
        int32_t allowed = 0;
        // The broadcast asks before anything is deleted and its result says whether the column may
        // go. Answer 1 deletes the column and the formula, 2 refuses, and 3 deletes the column but
        // keeps the formula with a missing value in its place.
        std::string shown = fxAnswerAlerts({c.answer}, [&] { allowed = smdVarBroadcastUp(l.x, 2); });
        EXPECT_NE(shown.find("alert 130"), std::string::npos) << shown;
        EXPECT_EQ(allowed != 0, c.deleted);
        if (allowed) smdDeleteVar(l.t, l.x);
        // Looked up again through the column, because after answer 1 the pointer l.rec is no
        // longer valid.
        ExprRecord *left = smdVarFormula(l.z);
        EXPECT_EQ(left != nullptr, c.formulaKept);
        if (left && c.deleted) {
            EXPECT_EQ(exprNodeCode(exprNodeAt(left->nodes, 1)), kCodeMissing);
            EXPECT_EQ(left->selection, -1);
        }
        // The destructor of Linked disposes the table and the formula only, so the test frees the
        // column it took out.
        if (c.deleted) smdVarDispose(l.x);
    }
}

TEST(Record, DisposeLeavesNoListener) {
    SmdTable *t = fxTable(3, {"x", "z"});
    SmdVar *x = smdGetVar(t, 0), *z = smdGetVar(t, 1);
    ExprRecord *rec = exprNew(t, z);
    exprAttach(rec, exprMakeAdd(exprMakeColumnRef(x), exprMakeSelectedOf(exprMakeRowStateRef(nullptr))), 0);
    // Shows that attaching did register a listener; otherwise the null checks after the disposal
    // would prove nothing.
    EXPECT_NE(x->listeners.first, nullptr);
    exprDispose(rec);
    EXPECT_EQ(x->listeners.first, nullptr);
    EXPECT_EQ(z->listeners.first, nullptr);
    EXPECT_EQ(t->rowStateListeners, nullptr);
    EXPECT_EQ(t->lists[0], nullptr);
    EXPECT_EQ(exprQueueHead(), nullptr);
    EXPECT_EQ(smdVarFormula(z), nullptr);
    smdDispose(t);
}

// A table file with formula columns opens with its formulas and saves back
// byte for byte, in both layouts.
TEST(Record, TableFileKeepsItsFormulas) {
    for (int32_t version : {0, 1}) {
        SCOPED_TRACE(version);
        SmdTable *t = fxTable(3, {"x", "y", "z"});
        SmdVar *x = smdGetVar(t, 0);
        ExprRecord *ry = exprNew(t, smdGetVar(t, 1));
        exprAttach(ry, exprMakeMul(exprMakeColumnRef(x), exprMakeNumber(2.5)), 0);
        ExprRecord *rz = exprNew(t, smdGetVar(t, 2));
        exprParmAdd(rz, kCodeParm, PSTR("slope"));
        double s = 0.75;
        exprParmSetValue(rz, kCodeParm, 0, 1, &s, 8);
        // The sum of a number and a text fails the type check (its alert is answered).
        fxAnswerAlerts({1}, [&] { exprAttach(rz, exprMakeAdd(exprMakeParm(0), exprMakeString(PSTR("text"))), 0); });
        fxDrainQueue();
        auto save = [&](SmdTable *tab) {
            smdSetSaveVersion(tab, version);
            SmdMemFile f;
            SmdIo io;
            smdMemFileInit(&f, nullptr, 0, &io);
            EXPECT_EQ(smdataSaveIo(tab, &io), 0);
            // The bytes are copied out before smdMemFileFree releases the buffer they lie in.
            std::vector<uint8_t> out(f.data, f.data + f.size);
            smdMemFileFree(&f);
            return out;
        };
        auto bytes = save(t);
        FileSpecRec spec = {};
        spec.kind = 1;
        SmdMemFile f;
        SmdIo io;
        smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
        SmdTable *b = nullptr;
        fxAnswerAlerts({1}, [&] { b = smdataOpenIo(&spec, &io, nullptr, nullptr); });
        smdMemFileFree(&f);
        ASSERT_NE(b, nullptr);
        ExprRecord *by = smdVarFormula(smdGetVar(b, 1)), *bz = smdVarFormula(smdGetVar(b, 2));
        // The formula of z failed its type check when attached, but it must still be written and
        // read back like the other one.
        ASSERT_TRUE(by && bz);
        EXPECT_EQ(fxShape(by->nodes), fxShape(ry->nodes));
        EXPECT_EQ(exprColumnRefCount(by, smdGetVar(b, 0)), 1);
        EXPECT_EQ(exprParmCount(bz, kCodeParm), 1);
        EXPECT_FALSE(by->queued);
        // Saving the reopened table compares everything at once: nodes, the parameter with its
        // value, and the cells, which must not have been recomputed on opening.
        EXPECT_EQ(save(b), bytes);
        fxDrainQueue();
        // All four records are disposed before the two tables they are linked to.
        exprDispose(by);
        exprDispose(bz);
        exprDispose(ry);
        exprDispose(rz);
        smdDispose(b);
        smdDispose(t);
    }
}
}  // namespace
