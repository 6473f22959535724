/*
 * Builds small tables for the table tests, reads and writes their cells, and checks what they
 * report through listeners, row state counts, saved bytes and alerts. Registering the environment
 * during static initialization lets googletest run its set-up before the first test, so the
 * allocator, the test driver and the resource file are in place when a helper needs them.
 */
#include "table/tests/tbltest.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "table/smdfile.h"

namespace {
// Alerts are real modal alerts of the headless backend, with the texts of
// the program's resource file beside the test.
struct TableEnv : ::testing::Environment {
    void SetUp() override {
        MEMInit();
        TDInstall();
        OpenResFile(PSTR("QOB.RSR"));
    }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new TableEnv);
}  // namespace

SmdVar *tblAddColumn(SmdTable *t, const char *name, int32_t type, int32_t width, int32_t format) {
    SmdVar *v = smdVarNew(t, PStr(name), width, type, -1, format);
    if (v) smdAddVar(t, v, -1);
    return v;
}

SmdTable *tblNumeric(const std::vector<double> &values) {
    SmdTable *t = smdNew(0, (int32_t)values.size());
    SmdVar *v = tblAddColumn(t, "x", smdNumeric);
    smdSetRowCount(t, (int32_t)values.size());
    for (size_t i = 0; i < values.size(); i++) smdVarSetValue(t, v, (int32_t)i, &values[i]);
    // Filling the cells is not to count as an edit, so the modified mark is cleared last.
    smdSetModified(t, 0);
    return t;
}

// The column must be numeric, as the first 8 bytes of the buffer are taken as a double. The 256
// bytes also have room for the longest Pascal string, a length byte and 255 characters.
double tblGet(SmdTable *t, SmdVar *v, int32_t row) {
    uint8_t buf[256];
    smdVarValue(t, v, row, buf);
    double d;
    memcpy(&d, buf, 8);
    return d;
}

std::string tblText(SmdTable *t, SmdVar *v, int32_t row) {
    uint8_t buf[256];
    smdVarValue(t, v, row, buf);
    return pstr(buf);
}

void tblSetText(SmdTable *t, SmdVar *v, int32_t row, const char *text) {
    PStr p(text);
    smdVarSetValue(t, v, row, p.s);
}

// Code 3 heard on list 2 is recorded as 2003. A refused code is recorded too, before the 0 is
// returned.
static int32_t heardProc(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    Heard *h = (Heard *)a2;
    h->codes.push_back((int32_t)a1 * 1000 + code);
    return code == h->refuse ? 0 : 1;
}

// Codes are recorded as list * 1000 + code (owners as list 0).
SmdListenerBundle *tblListen(SmdTable *t, Heard *h, int32_t ownerPriority) {
    SmdListenerSpec spec = {};
    for (int32_t k = 0; k < 4; k++) spec.entry[k] = {k, (intptr_t)h, heardProc, k == 0 ? ownerPriority : 0};
    return smdAddListeners(t, &spec, 15);
}

// Recounts the four low state bits row by row and compares them with the table's running counts. A
// row with state 5 adds to both the selected and the hidden count.
bool tblCountsExact(SmdTable *t) {
    int32_t n[4] = {};
    for (int32_t r = 0; r < t->rowCount; r++)
        for (int32_t b = 0; b < 4; b++) n[b] += (t->rowStates[r] >> b) & 1;
    return n[0] == t->selCount && n[1] == t->excludedCount && n[2] == t->hiddenCount && n[3] == t->labelledCount;
}

std::vector<uint8_t> tblSaved(SmdTable *t) {
    SmdMemFile f;
    SmdIo io;
    smdMemFileInit(&f, nullptr, 0, &io);
    EXPECT_EQ(smdataSaveIo(t, &io), 0);
    // The bytes are copied out before the memory file that owns them is freed.
    std::vector<uint8_t> out(f.data, f.data + f.size);
    smdMemFileFree(&f);
    return out;
}

// Queues the answer first, since f does not return until its modal alert is answered. An alert is
// detected by a changed count, and an answer left unused is cleared so that it cannot reach a
// later dialog.
bool tblAnswerAlert(int16_t item, const std::function<void()> &f, std::string *name) {
    int32_t before = alertLast()->count;
    TDAnswer("alert", item);
    f();
    bool shown = alertLast()->count != before;
    if (!shown || TDPendingAnswers()) TDReset();
    if (name) {
        char text[512] = "";
        int16_t hit = 0;
        *name = shown && TDLastModal(text, sizeof text, &hit) ? text : "";
    }
    return shown;
}
