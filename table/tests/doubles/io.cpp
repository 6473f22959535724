// Test double for the import subsystem's services to the data table: a plain
// delimited-text reader, a transport reader that says it cannot, and a
// data-set reader that serves the data set a test hands it. The import
// tests look at what the importers were asked.
#include "table/tests/doubles/io.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "kit/file.h"
#include <cstring>
#include <string>
#include <vector>

static ImportStandinCalls calls;
static bool prefsFail;

const ImportStandinCalls *importStandinCalls(void) { return &calls; }
void importStandinReset(bool failPrefs) {
    calls = {};
    prefsFail = failPrefs;
}

// ---- text

enum { kInfoSize = 12 };

Boolean txtImpFileInfoFromPrefs(FileSpecRec *rec) {
    calls.prefsCalls++;
    if (prefsFail) return 0;
    if (!rec->options) rec->options = MEMNewClear(kInfoSize, TAG("textfileInfo"));
    if (!rec->options) return 0;
    uint8_t *info = (uint8_t *)rec->options;
    info[0] = '\t';  // no preferences: tab-delimited lines
    info[1] = '\r';
    rec->kind = 0x2;
    return 1;
}

static bool readAll(int16_t refNum, std::vector<uint8_t> &out) {
    int32_t eof = 0;
    if (GetEOF(refNum, &eof) || SetFPos(refNum, fsFromStart, 0)) return false;
    out.resize((size_t)eof);
    int32_t n = eof;
    return eof == 0 || (FSRead(refNum, &n, out.data()) == noErr && n == eof);
}

typedef std::vector<std::vector<std::string>> Rows;

static Rows splitLines(const std::vector<uint8_t> &bytes, uint8_t delim) {
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool any = false;
    for (size_t i = 0; i <= bytes.size(); i++) {
        uint8_t c = i < bytes.size() ? bytes[i] : '\n';
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') i++;
            row.push_back(field);
            if (any) rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else if (c == delim) {
            row.push_back(field);
            field.clear();
        } else {
            field += (char)c;
            if (c != ' ') any = true;
        }
    }
    return rows;
}

static bool numericColumn(const Rows &rows, size_t col) {
    for (auto &r : rows) {
        if (col >= r.size() || r[col].empty()) continue;
        double d;
        if (numParseText((const unsigned char *)r[col].data(), (int32_t)r[col].size(), &d) < 0) return false;
    }
    return true;
}

static SmdTable *tableFromRows(const Rows &rows) {
    size_t cols = 0;
    for (auto &r : rows) cols = r.size() > cols ? r.size() : cols;
    if (cols > 32767) return nullptr;
    SmdTable *t = smdNew((int32_t)cols, (int32_t)rows.size());
    if (!t || !smdSetRowCount(t, (int32_t)rows.size())) {
        smdDispose(t);
        return nullptr;
    }
    for (size_t c = 0; c < cols; c++) {
        bool num = numericColumn(rows, c);
        size_t w = 1;
        for (auto &r : rows) w = c < r.size() && r[c].size() + 1 > w ? r[c].size() + 1 : w;
        SmdVar *v = smdVarNew(t, nullptr, num ? 8 : (int32_t)(w > 256 ? 256 : w), num ? smdNumeric : smdCharacter,
                              num ? 0 : 2, 0);
        if (!v || smdAddVar(t, v, -1) < 0) {
            smdVarDispose(v);
            smdDispose(t);
            return nullptr;
        }
        for (size_t r = 0; r < rows.size(); r++) {
            const std::string &f = c < rows[r].size() ? rows[r][c] : std::string();
            Str255 text;
            text[0] = (uint8_t)(f.size() > 255 ? 255 : f.size());
            memcpy(text + 1, f.data(), text[0]);
            smdVarSetCellFromText(t, v, text, (int32_t)r);
        }
    }
    t->modified = 0;
    return t;
}

SmdTable *txtImpReadFile(FileSpecRec *rec, int16_t refNum, TxtImpReadProc, void *) {
    calls.textReads++;
    calls.kindSeen = rec->kind;
    calls.optionsSeen = rec->options != nullptr;
    sbSetText(TAG("Import"));
    std::vector<uint8_t> bytes;
    if (!readAll(refNum, bytes)) {
        alertFileError(ioErr, 4, rec->vRefNum, rec->fileName);
        return nullptr;
    }
    uint8_t delim = rec->options ? ((uint8_t *)rec->options)[0] : '\t';
    Rows rows = splitLines(bytes, delim ? delim : '\t');
    if (rows.empty()) {
        alertIndString(4253, 6);
        return nullptr;
    }
    SmdTable *t = tableFromRows(rows);
    if (t) smdSetName(t, rec->fileName);
    return t;
}

// ---- transport files

int32_t xptImport(FileSpecRec *rec, int16_t refNum) {
    calls.transportReads++;
    alertNotImplemented();
    return 0;
}

// The real reader's test of a header record's fixed prefix.
bool xptIsHeader(const uint8_t *rec, const char *kind) {
    std::string want = std::string("HEADER RECORD*******") + kind + "HEADER RECORD!!!!!!!";
    return std::memcmp(rec, want.data(), want.size()) == 0;
}

// ---- flow-cytometry files

SmdTable *fcsImport(FileSpecRec *, int16_t) {
    calls.fcsReads++;
    return tableFromRows(Rows{{"1"}, {"2"}});
}

// ---- data sets

static const WvStandinDataSet *dataSet;
static int32_t nextRow;

void wvStandinOpen(const WvStandinDataSet *set) {
    dataSet = set;
    nextRow = 0;
}

static void cToP(const char *c, unsigned char *p, size_t max) {
    size_t n = c ? strlen(c) : 0;
    if (n > max) n = max;
    p[0] = (unsigned char)n;
    if (n) memcpy(p + 1, c, n);
}

void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount) {
    cToP(dataSet ? dataSet->name : nullptr, name, 255);
    cToP(dataSet ? dataSet->label : nullptr, label, 255);
    *obsCount = dataSet ? dataSet->obsCount : 0;
    *varCount = dataSet ? dataSet->varCount : 0;
}

int32_t wvReadColumnInfo(int32_t index, uint8_t *header, unsigned char *label) {
    if (!dataSet || index < 0 || index >= dataSet->varCount || index == dataSet->failColumn) return -50;
    const WvStandinVar &v = dataSet->vars[index];
    memset(header, ' ', 32);
    cToP(v.name, header, 31);
    bool chr = v.length > 0;
    header[32] = chr ? smdCharacter : smdNumeric;
    header[33] = chr ? 2 : 0;
    header[34] = (uint8_t)(chr ? v.length : v.width);
    header[35] = chr ? 2 : 0;
    blkPutSwapped16(header + 36, (int16_t)(chr ? v.length + 1 : 8));
    blkPutSwapped16(header + 38, 0);
    cToP(v.label, label, 255);
    return 0;
}

int32_t wvReadRow(uint8_t **cells) {
    if (!dataSet || nextRow >= dataSet->obsCount || nextRow == dataSet->failRow) return -50;
    for (int32_t i = 0; i < dataSet->varCount; i++) {
        const WvStandinVar &v = dataSet->vars[i];
        size_t at = (size_t)nextRow * dataSet->varCount + i;
        if (v.length > 0) {
            const char *s = dataSet->texts ? dataSet->texts[at] : "";
            size_t n = s ? strlen(s) : 0;
            while (n > 0 && s[n - 1] == ' ') n--;
            if (n > (size_t)v.length) n = (size_t)v.length;
            memset(cells[i], 0, (size_t)v.length + 1);
            cells[i][0] = (uint8_t)n;
            if (n) memcpy(cells[i] + 1, s, n);
            cells[i] += v.length + 1;
        } else {
            double d = dataSet->numbers ? dataSet->numbers[at] : 0;
            memcpy(cells[i], &d, 8);
            cells[i] += 8;
        }
    }
    nextRow++;
    return 0;
}
