// The row writer and the text import and export preferences.
#include "io/tests/iotest.h"

#include <map>

#include "foundation/memblock.h"
#include "kit/memory.h"
#include "table/smdedit.h"

extern std::map<std::pair<ResType, int16_t>, Handle> gTestPrefs;

TEST(RowWriter, GrowsByWholeStepsAndKeepsTheCount) {
    SmdTable *t = smdNew(2, 0);
    SmdVar *x = smdVarNew(t, PStr("x"), 0, smdNumeric, 0, 0);
    smdAddVar(t, x, -1);
    ASSERT_TRUE(smdGrowRows(t, 200));
    ObsIOPtr w = nullptr;
    uint8_t **cells = obsIOOpen(t, nullptr, 0, &w);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(smdGetRowCount(t), 0);  // opening changes nothing
    for (int32_t r = 0; r < 250; r++) {
        // Opening already stands on the first row, so 250 rows take 249 advances. The cell
        // pointers are taken afresh from each advance, also past the 200 rows reserved.
        if (r) {
            ASSERT_NE(cells = obsIONextRow(w), nullptr);
        }
        if (r != 7) {
            double d = r;
            memcpy(cells[0], &d, 8);
        }
    }
    obsIOClose(&w);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(smdGetRowCount(t), 250);
    // Row 201 passes the 200 rows reserved, and the capacity then goes to 400 rather than to the
    // 250 needed.
    EXPECT_EQ(smdGetRowCapacity(t), 400);
    EXPECT_EQ(cellNumber(t, 0, 249), 249);
    EXPECT_EQ(cellText(t, 0, 7), "NA");  // rows not written stay missing
    smdDispose(t);

    // No columns: advancing only counts rows; closing unadvanced gives one.
    t = smdNew(0, 0);
    ASSERT_NE(obsIOOpen(t, nullptr, 0, &w), nullptr);
    obsIOClose(&w);
    EXPECT_EQ(smdGetRowCount(t), 1);
    ASSERT_NE(obsIOOpen(t, nullptr, 0, &w), nullptr);
    ASSERT_NE(obsIONextRow(w), nullptr);
    ASSERT_NE(obsIONextRow(w), nullptr);
    obsIOClose(&w);
    // The second pass starts again at the first row: its open row and two advances make 3, not 4
    // with the row left by the first pass.
    EXPECT_EQ(smdGetRowCount(t), 3);
    smdDispose(t);
}

TEST(TextPrefs, DelimiterRecords) {
    struct Case {
        const char *what;
        uint8_t tab, single, runs, comma, other, cr, lf, semi;
        // Byte 0 counts the field delimiters and byte 1 adds the blank modes, 1 for single and 2
        // for runs, so both give 3. The delimiters start at byte 2. Byte 6 counts the line ends,
        // which start at byte 7.
        uint8_t info[12];
    } cases[] = {
        {"defaults", 1, 1, 0, 0, 0, 1, 1, 0, {1, 1, '\t', 0, 0, 0, 2, '\r', '\n', 0, 0, 0}},
        {"no delimiter, blanks off", 0, 0, 0, 0, 0, 1, 1, 0, {0, 0, 0, 0, 0, 0, 2, '\r', '\n', 0, 0, 0}},
        {"blanks alone bring a tab", 0, 0, 1, 0, 0, 1, 0, 0, {1, 2, '\t', 0, 0, 0, 1, '\r', 0, 0, 0, 0}},
        {"all field ends, modes added", 1, 1, 1, 1, '|', 0, 0, 1, {3, 3, '\t', ',', '|', 0, 1, ';', 0, 0, 0, 0}},
        {"no line end gives CR", 1, 0, 0, 0, 0, 0, 0, 0, {1, 0, '\t', 0, 0, 0, 1, '\r', 0, 0, 0, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ImportPref p = defaultPrefs();
        p.tab = c.tab, p.blankSingle = c.single, p.blankRuns = c.runs, p.comma = c.comma, p.otherField = c.other;
        p.cr = c.cr, p.lf = c.lf, p.semicolon = c.semi;
        uint8_t info[12];
        txtImpInfoFromRecord(&p, info);
        // All twelve bytes are compared, so unused slots must be zero as well.
        EXPECT_EQ(0, memcmp(info, c.info, 12));
    }
    FileSpecRec rec = {};
    defaultPrefs();
    ASSERT_TRUE(txtImpFileInfoFromPrefs(&rec));
    EXPECT_EQ(rec.kind, 0x3);  // the option word with text added
    MEMFree(&rec.options);
}

TEST(TextPrefs, TypedDelimiters) {
    struct Case {
        const char *text;
        int32_t ok;
        uint8_t c;
    } cases[] = {{"", 1, 0},   {"|", 1, '|'},  {"0x09", 1, '\t'}, {"0xff", 1, 255}, {"0x1FF", 0, 0},
                 {"ab", 0, 0}, {"0X09", 0, 0}, {"0x", 0, 0},      {"0xg1", 0, 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Both start at values no case expects, so a 0 in out proves that the parser stored it,
        // for refused texts too. 0x1FF is refused because 511 does not fit in a byte.
        uint8_t out = 1;
        int32_t ok = -1;
        auto seen = withAlerts(1, [&] { ok = txtImpParseDelimiter(PStr(c.text), &out, 25); });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(out, c.c);
        EXPECT_EQ(seen.size(), c.ok ? 0u : 1u);
    }
    // A bad Other text is dropped when the record is set.
    ImportPref p = defaultPrefs();
    p.otherField = 1;
    // The length byte 2 and two characters make three bytes. The literal is split because a and b
    // are hex digits and would otherwise join the \x02 escape.
    memcpy(p.otherFieldText,
           "\x02"
           "ab",
           3);
    withAlerts(1, [&] { txtImpSetPrefs(&p); });
    EXPECT_EQ(txtImpGetPrefs()->otherField, 0);
}

TEST(TextPrefs, SavedOnlyWhenLoadedAndReadBack) {
    // The map holds bare handles, so they are disposed of before clear drops them. With no stored
    // records and none loaded, the save below has nothing to write.
    for (auto &kv : gTestPrefs) DisposeHandle(kv.second);
    gTestPrefs.clear();
    txtPrefsReset();
    txtPrefsSave();
    EXPECT_TRUE(gTestPrefs.empty());
    ImportPref p = *txtImpGetPrefs();
    p.options = 0x0425;
    p.comma = 1;
    txtImpSetPrefs(&p);
    // This changes the live record through the returned pointer; no set call follows, unlike for
    // the import record.
    txtExpGetPrefs()->before = 3;
    txtPrefsSave();
    ASSERT_EQ(gTestPrefs.size(), 2u);
    Handle h = gTestPrefs[{kitFourCC("IMPF"), 200}];
    ASSERT_EQ(GetHandleSize(h), 36);
    EXPECT_EQ(((uint8_t *)*h)[0], 0x25);  // least significant byte first
    EXPECT_EQ(((uint8_t *)*h)[1], 0x04);
    EXPECT_EQ(GetHandleSize(gTestPrefs[{kitFourCC("EXPT"), 200}]), 42);
    // The reset drops the records in memory, so the values checked next can only come from the
    // stored handles.
    txtPrefsReset();
    EXPECT_EQ(txtImpGetPrefs()->options, 0x0425);
    EXPECT_EQ(txtImpGetPrefs()->comma, 1);
    EXPECT_EQ(txtExpGetPrefs()->before, 3);
    // Records left here would be loaded by defaultPrefs in later tests, which expect the built-in
    // values after a reset.
    for (auto &kv : gTestPrefs) DisposeHandle(kv.second);
    gTestPrefs.clear();
    txtPrefsReset();
}
