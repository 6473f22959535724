// The design tests' common ground: a started program (resources for the
// design strings, alerts answered by the test), a search record set up the
// way the generators set it up, and the lines a text window received.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/tests/dspfixture.h"
#include "doe/services.h"
#include "fit/core/services.h"
#include "kit/window.h"
#include "shell/winobj.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "shell/textwin.h"

namespace doetest {

struct Doe : dsptest::DspTest {
    DoeSearch rec{};
    void TearDown() override {
        doeFreeSearch(&rec);
        zpoolfreeall(&zScratchPool);
        dsptest::DspTest::TearDown();
    }
    // q levels, f factors, 2^k runs, 2^b blocks, resolution R, longest word L.
    void request(int32_t q, int32_t f, int32_t k, int32_t b, int32_t R, int32_t L = 0) {
        doeFreeSearch(&rec);
        doeInitSearch(&rec, nullptr, nullptr);
        rec.levels = q, rec.factors = f, rec.runExponent = k, rec.blockExponent = b;
        rec.resolution = R, rec.longestWord = L;
        rec.timeLimit = 1 << 30;  // results must not depend on the machine's speed
        zgfinit(q, &rec.field);
    }
    // The alert text a call showed, "" when it showed none.
    std::string alertOf(const std::function<void()> &f) {
        int32_t before = alertLast()->count;
        TDAnswer("alert", 1);
        f();
        bool shown = alertLast()->count != before;
        if (!shown || TDPendingAnswers()) TDReset();
        if (!shown) return "";
        std::string s;
        for (int i = 0; i < 4; i++) s += std::string((const char *)alertLast()->text[i] + 1, alertLast()->text[i][0]);
        return s;
    }
    // Levels of every run: rows of f treatment levels, then the block.
    std::vector<std::vector<int32_t>> runs() {
        std::vector<std::vector<int32_t>> out;
        int32_t c = rec.factors + rec.blockExponent;
        for (int32_t r = 0; r < rec.runs; r++) {
            std::vector<int32_t> lv(c + 1);
            int32_t blk = 0;
            doeDesignRun(&rec, r, lv.data(), &blk);
            lv.resize(rec.factors);
            lv.push_back(blk);
            out.push_back(lv);
        }
        return out;
    }
};

// The model of the frontmost Fit Model dialog, as one line: "Y: " and the
// Ys; then each term, its columns joined by '*', " RS" for the
// response-surface bit and its comment in brackets; the personality; "no
// intercept" when set. Empty when no such dialog is open.
inline MdlModel *frontModelRecord() {
    for (WindowPeek p = (WindowPeek)FrontWindow(); p; p = p->nextWindow) {
        WinObject *o = winObjectOf((WindowPtr)p);
        Str255 t{};
        GetWTitle((WindowPtr)p, t);
        std::string title((const char *)t + 1, t[0]);
        if (o && o->cls && o->cls->kind == winKindDialog && title.size() >= 9 &&
            title.compare(title.size() - 9, 9, "Fit Model") == 0)
            return mdlDialogModel((MdlDialog *)GetWRefCon((WindowPtr)p));
    }
    return nullptr;
}
inline std::string frontModel() {
    MdlModel *m = frontModelRecord();
    if (!m) return "";
    auto name = [](SmdVar *v) { return std::string((const char *)smdVarName(v) + 1, smdVarName(v)[0]); };
    std::string s = "Y:";
    for (int32_t i = 0; i < m->yCount; i++) s += " " + name(m->ys[i]);
    for (int32_t i = 0; i < m->termCount; i++) {
        const MdlTerm &t = m->terms[i];
        s += i ? ", " : "; ";
        for (int32_t c = 0; c < t.columnCount; c++) s += (c ? "*" : "") + name(t.columns[c]);
        if (t.crossCount != t.columnCount) s += " crosses " + std::to_string(t.crossCount);
        if (t.attributes & mdlAttrSurface) s += " RS";
        if (t.suffix) s += " [" + std::string((const char *)t.suffix + 1, t.suffix[0]) + "]";
    }
    s += "; personality " + std::to_string(m->personality);
    if (m->options & mdlOptNoIntercept) s += "; no intercept";
    return s;
}

// The lines of a text window, split at carriage returns.
inline std::vector<std::string> windowLines(Handle w) {
    TEHandle te = (*(TextWinHandle)w)->text;
    Handle h = TEGetText(te);
    std::string all((const char *)*h, (size_t)(*te)->teLength);
    std::vector<std::string> lines;
    size_t at = 0, cr;
    while ((cr = all.find('\r', at)) != std::string::npos) lines.push_back(all.substr(at, cr - at)), at = cr + 1;
    if (at < all.size()) lines.push_back(all.substr(at));
    return lines;
}

}  // namespace doetest
