// The large-table jobs, shared by the headless bench and the Windows
// program's: see jobs.h.
#include "bench/bigtable/jobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "analyses/univariate/cluster/clust.h"
#include "analyses/univariate/services.h"
#include "fit/core/services.h"
#include "formula/builders.h"
#include "formula/queue.h"
#include "formula/record.h"
#include "foundation/filesel.h"
#include "foundation/memblock.h"
#include "foundation/tbutil.h"
#include "io/txtexport.h"
#include "kit/file.h"
#include "kit/quickdraw.h"
#include "kit/window.h"
#include "display/plotleaf.h"
#include "quality/control/shw.h"
#include "quality/services.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/svdderived.h"
#include "table/svdview.h"
#include "tables/services.h"
#include "tables/commands.h"

namespace {

// Measures how long the program takes over typical work on a large table. A table is generated,
// saved and opened again from its file, and then each job runs through Bench::run(), which times
// the work until the event loop has nothing left to draw or compute. Between rounds the windows a
// job opened are closed and its changes to the table undone, so that rounds start alike and jobs
// can share the one open table. The host passed in chooses the jobs, rows and rounds and supplies
// the hooks that differ between builds. All times come from one steady clock, so a start and a
// rest time can be subtracted.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Set at the start of bigBenchRun() and borrowed from its caller, so the helpers here work only
// during that call.
const BigBenchHost *gHost;

// Work is left if a visible window has an area to redraw, a formula is queued, or the host's
// optional hook reports something pending. Hidden windows are passed over, as their update areas
// would not be drawn.
bool restless() {
    for (WinObject *o = appWindowList(); o; o = o->next) {
        WindowPeek w = (WindowPeek)o->window;
        if (w && w->visible && w->updateRgn && !EmptyRgn(w->updateRgn)) return true;
    }
    if (exprQueueHead()) return true;
    return gHost->pending && gHost->pending();
}

// Turns the loop until every window has drawn and nothing is queued, and
// gives the time the program came to rest: the turns after it that find
// it at rest may wait for the next message (the Windows loop sleeps once
// a turn passes with nothing to do), and that wait is no work of the job.
double settle() {
    double restAt = 0;
    for (int i = 0; i < 1000000; i++) {
        appEventLoopTurn();
        bool busy = restless();
        // Any busy turn discards the rest time noted so far, so only the start of the final quiet
        // stretch counts.
        if (busy) restAt = 0;
        else if (restAt == 0) restAt = now();
        // At least three turns are made, since work may be posted only by the first ones. Quiet on
        // turns 0, 1 and 2 gives the time of turn 0; busy on turn 1 and quiet on turn 2 gives the
        // time of turn 2.
        if (i >= 2 && !busy) return restAt;
    }
    std::printf("  (the program never came to rest)\n");
    return now();
}

// Reports and dialogs have close routines of their own; other windows use their class's procedure,
// and those without one are simply disposed of.
void closeObject(WinObject *o) {
    int32_t kind = winKindOf(o);
    if (kind == winKindReport) docClose(o, winCloseDiscard);
    else if (kind == winKindDialog) winDlgClose(o, winCloseDiscard);
    else if (o->cls && o->cls->winCloseProc) o->cls->winCloseProc(o, winCloseDiscard);
    else winDispose(o);
}

std::set<WinObject *> windowsNow() {
    std::set<WinObject *> s;
    for (WinObject *o = appWindowList(); o; o = o->next) s.insert(o);
    return s;
}

// Closes every window that was not open before.
void closeNewer(const std::set<WinObject *> &before) {
    // The walk starts again from the head after each close, because closing changes the list and
    // may take other windows with it, so the next pointer cannot be relied on.
    for (bool again = true; again;) {
        again = false;
        for (WinObject *o = appWindowList(); o; o = o->next)
            if (!before.count(o)) {
                closeObject(o);
                again = true;
                break;
            }
    }
    settle();
}

SmdVar *column(SmdTable *t, const char *name) {
    for (int32_t c = 0; c < smdGetColCount(t); c++) {
        SmdVar *v = smdGetVar(t, c);
        const unsigned char *n = smdVarName(v);
        // The length is compared before the bytes, so x1 does not match a column named x10.
        if (n[0] == std::strlen(name) && std::memcmp(n + 1, name, n[0]) == 0) return v;
    }
    return nullptr;
}

Str255 &pascal(const std::string &s, Str255 &out) {
    // Text beyond 255 bytes is cut, the most a length byte can tell. The buffer is returned so
    // that the call can stand inside an argument list.
    out[0] = (unsigned char)std::min<size_t>(s.size(), 255);
    std::memcpy(out + 1, s.data(), out[0]);
    return out;
}

// A file that may not exist yet.
bool fileSpec(const std::string &path, FSSpec *spec) {
    OSErr e = ASI_PathToFSSpec(path.c_str(), spec);
    // A file not found still leaves a usable spec, which is what creating the file needs.
    return e == noErr || e == fnfErr;
}

// The table, made in memory and written as a native file: the bench opens it
// as the user does.
bool writeTable(const std::string &path, int32_t rows) {
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    uint32_t s = 12345;
    // A fixed seed and 32-bit wraparound give the same table on every run and build. The shift
    // leaves 24 bits, and dividing by 2 to the 24th puts the result at 0 or above and below 1. The
    // order of the draws below is therefore part of the data.
    auto uni = [&s] { return ((s = s * 1103515245u + 12345u) >> 8) / double(1 << 24); };
    const char *names[] = {"x1", "x2", "x3", "x4"};
    SmdVar *x[4];
    for (int j = 0; j < 4; j++) {
        Str255 n;
        x[j] = smdVarNew(t, pascal(names[j], n), 8, smdNumeric, 0, 0);
        smdAddVar(t, x[j], -1);
    }
    SmdVar *g5 = smdVarNew(t, (const unsigned char *)"\x02g5", 8, smdCharacter, 2, 0);
    smdAddVar(t, g5, -1);
    SmdVar *g1000 = smdVarNew(t, (const unsigned char *)"\x05g1000", 8, smdCharacter, 6, 0);
    smdAddVar(t, g1000, -1);
    for (int32_t r = 0; r < rows; r++) {
        double a = 10 * uni(), c = 10 * uni(), d = 10 * uni();
        int g = int(uni() * 5);
        // x2 depends on x1, x3, x4 and the g5 group, plus noise between 0 and 1, so the fits have
        // something to find. With a 4, c 5, d 2, g 3 and noise 0.5 it is 2 + 2 + 1 - 0.2 + 3 + 0.5
        // = 8.3.
        double b = 2 + 0.5 * a + 0.2 * c - 0.1 * d + g + uni();
        smdVarSetValue(t, x[0], r, &a);
        smdVarSetValue(t, x[1], r, &b);
        smdVarSetValue(t, x[2], r, &c);
        smdVarSetValue(t, x[3], r, &d);
        // A Pascal string of one letter, a to e for g from 0 to 4.
        unsigned char lv[2] = {1, (unsigned char)('a' + g)};
        smdVarSetCellFromText(t, g5, lv, r);
        unsigned char big[8];
        // The text is written after the length byte and snprintf's return value becomes that
        // length: 42 gives L0042 and length 5. There are at most 1000 levels.
        big[0] = (unsigned char)std::snprintf((char *)big + 1, 7, "L%04d", int(uni() * 1000));
        smdVarSetCellFromText(t, g1000, big, r);
    }
    FSSpec spec;
    int16_t ref = 0;
    bool ok = fileSpec(path, &spec);
    if (ok) {
        // A file left by an earlier run would make the create below fail.
        FSpDelete(&spec);
        ok = FSpCreate(&spec, 'QOB ', 'QOBT', 0) == noErr && FSpOpenDF(&spec, fsRdWrPerm, &ref) == noErr;
    }
    if (ok) ok = smdSave(t, ref) == 0;
    // ref stays 0 when the file was never opened, and then there is nothing to close.
    if (ref) FSClose(ref);
    smdDispose(t);
    return ok;
}

SmdTable *openTable(const std::string &path) {
    FSSpec spec;
    if (!fileSpec(path, &spec)) return nullptr;
    int16_t wd = 0;
    if (OpenWD(spec.vRefNum, spec.parID, 0, &wd) != noErr) return nullptr;
    FileSpecRec rec = {};
    rec.kind = 1;
    // The record names the folder by a working directory reference, so one is opened for the
    // file's parent folder.
    rec.vRefNum = wd;
    std::memcpy(rec.fileName, spec.name, (size_t)spec.name[0] + 1);
    int32_t *columns = nullptr;
    int16_t ref = fileSelectOpen(&rec, &columns, 0);
    if (ref == 0) return nullptr;
    // The selection gives 0 for no file, -1 when the table is already in the record, and otherwise
    // an open file to read. Only that last case leaves a file to close here.
    SmdTable *t = ref == -1 ? rec.table : svdOpenDocument(&rec, ref, 1, columns);
    if (ref > 0) FSClose(ref);
    MEMFree(&columns);
    return t;
}

// The roles point into the caller's vectors, so these must stay alive and unchanged for as long as
// the roles are used.
SmdRoles rolesOf(std::vector<SmdVar *> &ys, std::vector<SmdVar *> &xs) {
    SmdRoles r = {};
    r.yCount = int32_t(ys.size()), r.yList = ys.data();
    r.xCount = int32_t(xs.size()), r.xList = xs.data();
    return r;
}

// The column pointers belong to the table in t and hold nothing usable until columns() has found
// them.
struct Bench {
    SmdTable *t = nullptr;
    SmdVar *x1, *x2, *x3, *x4, *g5, *g1000;
    std::vector<BigBenchResult> results;

    // The filter: parts of job titles separated by commas.
    bool wanted(const char *job) const {
        if (gHost->only.empty()) return true;
        for (size_t at = 0; at <= gHost->only.size();) {
            size_t comma = gHost->only.find(',', at);
            // Each part is matched anywhere in the title, with case: "Sort,Ward" picks the sort
            // and both clusterings. Empty parts are skipped, so a trailing comma does not select
            // everything.
            std::string part = gHost->only.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (!part.empty() && std::strstr(job, part.c_str())) return true;
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        return false;
    }

    // Rounds of setup (untimed), the job (timed to rest) and undo (untimed).
    void run(const char *job, const std::function<void()> &work, const std::function<void()> &setup = nullptr,
             const std::function<void()> &undo = nullptr) {
        if (!wanted(job)) return;
        BigBenchResult r{job, {}};
        for (int k = 0; k < gHost->rounds; k++) {
            // Taken before the setup, so that the closing at the end of the round also removes the
            // windows the setup opened.
            std::set<WinObject *> before = windowsNow();
            // Settling here keeps the setup's own drawing out of the measured time.
            if (setup) setup(), settle();
            std::set<WinObject *> ready = windowsNow();
            double t0 = now();
            work();
            // settle() gives a point in time, not a duration, hence the subtraction.
            r.seconds.push_back(settle() - t0);
            if (undo) undo(), settle();
            closeNewer(before);
            (void)ready;
        }
        std::printf("  %-40s %8.3f s\n", job, r.seconds[r.seconds.size() / 2]);
        std::fflush(stdout);
        results.push_back(r);
    }

    // The lists are taken by value so that the roles built from them stay valid throughout the
    // start call.
    void launch(int32_t (*start)(SmdTable *, SmdRoles *, int32_t *), std::vector<SmdVar *> ys,
                std::vector<SmdVar *> xs) {
        SmdRoles r = rolesOf(ys, xs);
        int32_t out = 0;
        start(t, &r, &out);
    }

    YbyXReport *ybx(SmdVar *y, SmdVar *x) {
        int32_t before = docCount();
        launch(ybxStart, {y}, {x});
        // The count tells whether a report opened; without this, docLast() could hand back an
        // earlier one.
        return docCount() > before ? reinterpret_cast<YbyXReport *>(docLast()) : nullptr;
    }

    void fitModel() {
        MdlDialog *d = nullptr;
        if (mdlDialogOpen(t, nullptr, &d, 0) != 0 || !d) return;
        mdlDialogAddY(d, x2, -1);
        // The model is x2 on three numeric columns and the five-level g5, the terms from which x2
        // was generated.
        for (SmdVar *v : {x1, x3, x4, g5}) mdlDialogAddEffect(d, v, nullptr, 0);
        FitReport *rep = nullptr;
        mdlBuildAndRun(d, &rep);
        // Run Model, then the dialog closed.
        for (WinObject *o = appWindowList(); o; o = o->next)
            if (winKindOf(o) == winKindDialog) {
                winDlgClose(o, winCloseDiscard);
                break;
            }
    }

    SmdTable *firstRows(int32_t n) {
        std::vector<int32_t> index(size_t(n) + 1);
        // Entry 0 holds the count and the row numbers follow, from 0: three rows give 3, 0, 1, 2.
        index[0] = n;
        for (int32_t r = 0; r < n; r++) index[size_t(r) + 1] = r;
        SmdVar *cols[] = {x1, x2, x3, x4};
        SmdTable *s = smdSubset(t, 4, cols, index.data());
        // A subset that cannot be shown is disposed of here and returned as null, which ward()
        // accepts and does nothing with.
        if (s && !svdShowTable(s)) smdDispose(s), s = nullptr;
        return s;
    }

    void ward(SmdTable *s) {
        if (!s) return;
        std::vector<SmdVar *> ys;
        for (int32_t c = 0; c < 4; c++) ys.push_back(smdGetVar(s, c));
        SmdRoles r = {};
        r.yCount = 4, r.yList = ys.data();
        uint8_t options[8] = {};
        options[clusByteMethod] = clusWard;
        options[clusByteKind] = 1;
        int32_t out = 0;
        // The host's answer must be queued before the start call, which does not return while an
        // alert waits. Both sizes the bench uses are above 500.
        if (s && smdGetRowCount(s) > 500 && gHost->goAhead) gHost->goAhead();
        clusHierStart(s, &r, &out, options);
    }

    void controlChart() {
        ShwPref p;
        shwPrefDefaults(&p);
        p.flags = 0x0002;
        // Subgroups of 50: 20,000 of them at a million rows, within the
        // 32,767 cells a nominal axis can show.
        p.sizes[0] = 50;
        p.testsChosen[0] = 0xFF;
        p.options[0] = 1 | 4;  // XBar and S (R takes subgroups of 25 at most)
        ShwDlg *d = nullptr;
        if (int32_t rc = shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d)) {
            std::printf("  (the control chart's options were refused: %d)\n", int(rc));
            return;
        }
        SmdRoles r = {};
        r.yCount = 1, r.yList = &x1;
        int32_t out = 0, before = docCount();
        int32_t rc = shwStart(t, &r, d, &out);
        // A missing chart is reported, since the time printed for the job would otherwise look
        // like a real result.
        if (docCount() == before) std::printf("  (no control chart: %d %d)\n", int(rc), int(out));
        MEMFree(&d);
    }

    void summary() {
        SmdVar *groups[] = {g1000};
        SmdTable *s = summNewTable(t, groups, nullptr, 1);
        if (!s) return;
        SummSpec spec = {};
        spec.source = t, spec.summary = s, spec.statCount = 1;
        spec.groupCount = 1;
        // The lists hold one entry each and come from the program's allocator, because the spec
        // that carries them is handed to summSpecFree() at the end.
        spec.groupCols = (SmdVar **)MEMNewClear(sizeof(SmdVar *), PSTR("bench"));
        spec.groupCols[0] = g1000;
        spec.statCols = (SmdVar **)MEMNewClear(sizeof(SmdVar *), PSTR("bench"));
        spec.statCodes = (int16_t *)MEMNewClear(2, PSTR("bench"));
        spec.statCols[0] = x1, spec.statCodes[0] = 7;  // Mean
        bool ok = summBuild(&spec) && smdGetColCount(s) > 0;
        // As the Summary command shows a linked summary.
        if (ok && summIsSummaryTable(s)) {
            static const uint32_t boxes[] = {51, 137, 0};
            summSetEndLinkProc(svdEndSummaryLink);
            SvdView *v = svdShowNewTable(s, boxes, svdSummaryPopupProc);
            if (v) svdSetDerivedKind(v, 130, 2), summSetInfoWindow(s, svdAuxRecord(v));
            else ok = false;
        } else if (ok) ok = svdShowTable(s) != 0;
        // Reached with ok false when building or showing failed; a summary that is on screen must
        // stay, as its window uses it.
        if (!ok) smdDispose(s);
        summSpecFree(&spec);
    }

    // Every 100th row's selection set or cleared in one change.
    void selectEveryHundredth(bool on) {
        // The size covers the rows visited below: 250 rows give 3, for rows 0, 100 and 200.
        RowStateCollect *c = rowStateCollectNew(t, smdGetRowCount(t) / 100 + 1);
        for (int32_t r = 0; r < smdGetRowCount(t); r += 100) {
            uint16_t w = smdGetRowStates(t)[r];
            // Only the selection bit changes; the row's other states, such as excluded, are
            // carried over.
            rowStateCollectAdd(c, r, uint16_t(on ? w | rsSelected : w & ~rsSelected));
        }
        rowStateCollectEnd(c);
    }

    // Only rows that are selected enter the change, so its size follows the selection and not the
    // table.
    void clearSelection() {
        const uint16_t *states = smdGetRowStates(t);
        RowStateCollect *c = rowStateCollectNew(t, 1024);
        for (int32_t r = 0; r < smdGetRowCount(t); r++)
            if (states[r] & rsSelected) rowStateCollectAdd(c, r, uint16_t(states[r] & ~rsSelected));
        rowStateCollectEnd(c);
    }

    // The lasso's polygon closed around a band of x1 a hundredth of the
    // plot wide.
    void lasso(YbyXReport *rep) {
        // Without a report, a first pair or its markers there is nothing to select in, and the job
        // ends without a change.
        if (!rep || !rep->pairs || !rep->pairs[0]) return;
        PairII *p = static_cast<PairII *>(rep->pairs[0]);
        DspNode *leaf = p->markers;
        if (!leaf) return;
        GrafPtr old;
        GetPort(&old);
        // The selection works in the report window's drawing port, so that is made current and the
        // former one put back at the end.
        SetPort(rep->doc.window->header.window);
        Rect band;
        // At least one pixel wide: a plot of 350 gives a band of 3, one below 100 a band of 1. The
        // band starts at the middle of the plot and spans its full height.
        int16_t w = std::max<int16_t>(1, leaf->extent.h / 100);
        SetRect(&band, int16_t(leaf->origin.h + leaf->extent.h / 2), leaf->origin.v,
                int16_t(leaf->origin.h + leaf->extent.h / 2 + w), int16_t(leaf->origin.v + leaf->extent.v));
        RgnHandle rgn = NewRgn();
        RectRgn(rgn, &band);
        dspMarkFSelectInRegion(leaf, rgn, 0);
        DisposeRgn(rgn);
        SetPort(old);
    }

    void formulaColumn() {
        SmdVar *v = smdVarNew(t, (const unsigned char *)"\x05twice", 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        ExprRecord *rec = exprNew(t, v);
        // The formula is built as a tree, the product of a reference to x1 and the constant 2.
        if (rec) exprSetColumnFormula(rec, exprMakeMul(exprMakeColumnRef(x1), exprMakeNumber(2)));
    }

    void calculator() {
        SmdVar *v = smdVarNew(t, (const unsigned char *)"\004calc", 8, smdNumeric, 0, 0);
        // The calculator opens only for a column that has really joined the table.
        if (v && smdAddVar(t, v, -1) >= 0) exprNewEmpty(t, v, 1);
    }

    void dropColumn(const char *name) {
        // Found by name, because the jobs that add a column do not keep its pointer; a column that
        // was never added is passed over.
        if (SmdVar *v = column(t, name)) smdDeleteVar(t, v);
    }

    void saveText(const std::string &path) {
        FSSpec spec;
        int16_t ref = 0;
        if (!fileSpec(path, &spec)) return;
        FSpDelete(&spec);
        if (FSpCreate(&spec, 'QOB ', 'TEXT', 0) != noErr || FSpOpenDF(&spec, fsRdWrPerm, &ref) != noErr) return;
        utilWatchCursor();
        txtExpWriteTable(t, spec.name, fileKindText, ref);
        FSClose(ref);
        utilArrowCursor();
    }

    // Must run again whenever another table is opened, since the pointers belong to one table.
    // True only if all six columns are there.
    bool columns() {
        x1 = column(t, "x1"), x2 = column(t, "x2"), x3 = column(t, "x3"), x4 = column(t, "x4");
        g5 = column(t, "g5"), g1000 = column(t, "g1000");
        return x1 && x2 && x3 && x4 && g5 && g1000;
    }
};

}  // namespace

std::vector<BigBenchResult> bigBenchRun(const BigBenchHost &host) {
    gHost = &host;
    Bench b;
    std::string file = host.folder + "bigbench.QOB";
    double t0 = now();
    if (!writeTable(file, host.rows)) {
        std::printf("cannot write %s\n", file.c_str());
        return {};
    }
    std::printf("table of %d rows written in %.2f s\n", host.rows, now() - t0);
    std::fflush(stdout);

    // Open: each round but the last closes what it opened.
    BigBenchResult open{"open", {}};
    for (int k = 0; k < host.rounds; k++) {
        std::set<WinObject *> before = windowsNow();
        t0 = now();
        b.t = openTable(file);
        // The time covers both reading the file and the first drawing of its window.
        open.seconds.push_back(settle() - t0);
        if (!b.t) {
            std::printf("cannot open %s\n", file.c_str());
            return {};
        }
        // The last round's table stays open, as the jobs below work on it.
        if (k + 1 < host.rounds) closeNewer(before);
    }
    std::printf("  %-40s %8.3f s\n", "open", open.seconds[open.seconds.size() / 2]);
    b.results.push_back(open);
    if (!b.columns()) {
        std::printf("the table lacks its columns\n");
        return b.results;
    }

    b.run("Distribution of x1", [&] { b.launch(distStart, {b.x1}, {}); });
    b.run("Fit Y by X of x2 by x1, Fit Line", [&] {
        if (YbyXReport *r = b.ybx(b.x2, b.x1))
            if (r->pairs && r->pairs[0]) {
                ybxFitMenu(r, static_cast<PairII *>(r->pairs[0]), 3, 26873, 0, nullptr);  // Fit Line
                docInvalFront();
            }
    });
    b.run("One-way of x2 by g5", [&] { b.ybx(b.x2, b.g5); });
    b.run("Fit Model x2 on x1 x3 x4 g5", [&] { b.fitModel(); });
    b.run("Multivariate of x1..x4", [&] { b.launch(corrStart, {b.x1, b.x2, b.x3, b.x4}, {}); });
    for (int32_t n : {1000, 10000}) {
        SmdTable *s = nullptr;
        std::string job = "Ward clustering of " + std::to_string(n) + " rows";
        // Checked here as well as in run(), so that a job left out does not cost the making of its
        // subset.
        if (!b.wanted(job.c_str())) continue;
        std::set<WinObject *> before = windowsNow();
        // The subset is made before run() notes the open windows, so it survives from round to
        // round and is closed only after the last.
        s = b.firstRows(n);
        settle();
        b.run(job.c_str(), [&] { b.ward(s); });
        closeNewer(before);
    }
    b.run("Control chart XBar and S of x1, n 50", [&] { b.controlChart(); });
    b.run("Sort by x1", [&] {
        SmdVar *keys[] = {b.x1};
        scdatSortTable(b.t, keys, nullptr, 1, 0, (const unsigned char *)"\x06sorted");
    });
    b.run("Summary: mean of x1 by g1000", [&] { b.summary(); });
    {
        // Declared outside the job because the setup fills it and the timed work uses it; each
        // round opens a new report.
        YbyXReport *rep = nullptr;
        b.run(
            "Lasso of 1 % in Fit Y by X", [&] { b.lasso(rep); }, [&] { rep = b.ybx(b.x2, b.x1); },
            [&] { b.clearSelection(); });
    }
    b.run(
        "Exclude 1 % with three reports open", [&] { rowStateToggleOnSelected(b.t, rsSelected, rsExcluded); },
        [&] {
            b.launch(distStart, {b.x1}, {});
            b.ybx(b.x2, b.x1);
            b.fitModel();
            // The three reports are fully drawn before the selection is made, so that the job
            // finds them at rest.
            settle();
            b.selectEveryHundredth(true);
        },
        [&] {
            // The toggle is reversed while the same rows are still selected. Clearing the
            // selection first would leave those rows excluded for the jobs that follow.
            rowStateToggleOnSelected(b.t, rsSelected, rsExcluded);
            settle();
            b.clearSelection();
        });
    // The column is removed after each round, so the next one adds it to the same table again.
    b.run("New formula column x1*2", [&] { b.formulaColumn(); }, nullptr, [&] { b.dropColumn("twice"); });
    // Cols > New Column with the Formula source: a new numeric column and
    // its calculator, drawn.
    std::set<WinObject *> tableOnly;
    b.run(
        "Calculator of a new column", [&] { b.calculator(); }, [&] { tableOnly = windowsNow(); },
        [&] {
            // The calculator's window closes before its column is deleted, since it is still
            // working on that column.
            closeNewer(tableOnly);
            b.dropColumn("calc");
        });
    b.run("Save As text", [&] { b.saveText(host.folder + "bigbench.txt"); });
    // Everything the bench opened goes unsaved, so that the program can quit.
    closeNewer(std::set<WinObject *>());
    return b.results;
}

void bigBenchPrint(const std::vector<BigBenchResult> &results, const char *build) {
    std::printf("\n%s build, %s\n", build, "median of the rounds (range), seconds");
    for (const BigBenchResult &r : results) {
        // A copy is sorted for the median and range, while the original order is kept for the list
        // of rounds. Times of 1.2, 0.9 and 1.0 print 1.000, then 0.900-1.200, then the three as
        // they ran. An even number of rounds takes the upper of the two middle values.
        std::vector<double> s = r.seconds;
        std::sort(s.begin(), s.end());
        std::printf("| %-40s | %8.3f | %.3f-%.3f |", r.job.c_str(), s[s.size() / 2], s.front(), s.back());
        for (double x : r.seconds) std::printf(" %.3f", x);
        std::printf("\n");
    }
    std::fflush(stdout);
}
