// qob-scenario SCRIPT: starts the whole program headless, as it starts, and
// carries out the script one line at a time through the headless driver's
// event and menu paths. The lines are described in tests/e2e/README.md. A
// line that cannot be carried out stops the run with its line number and
// exit code 1.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/services.h"
#include "foundation/services.h"
#include "host/headless/headless.h"
#include "kit/dialog.h"
#include "kit/file.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/testdriver.h"
#include "kit/text.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/winobj.h"
#include "display/services.h"
#include "formula/services.h"
#include "table/smdedit.h"
#include "table/smdcell.h"
#include "table/smdfile.h"
#include "table/services.h"
#include "foundation/memblock.h"
#include "foundation/filesel.h"
#include "kit/event.h"

namespace {

std::string gScript, gScriptDir, gOutDir;
int gLine;

[[noreturn]] void fail(const std::string &msg) {
    std::fprintf(stderr, "%s:%d: %s\n", gScript.c_str(), gLine, msg.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void driverFailed(const char *message) { fail(message ? message : "the headless driver failed"); }

// Files read are named from the script's folder, files written from the
// output folder (QOB_SCENARIO_OUT, else the current folder).
std::string inPath(const std::string &p) { return !p.empty() && p[0] == '/' ? p : gScriptDir + "/" + p; }
std::string outPath(const std::string &p) { return !p.empty() && p[0] == '/' ? p : gOutDir + "/" + p; }

// ---- words of a line: bare words and "quoted texts" ------------------------

std::vector<std::string> splitLine(const std::string &line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::string w;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                w += line[i];
            }
            if (i >= line.size()) fail("unterminated quoted text");
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

// The program's texts are Mac Roman; a script is UTF-8 ("Save As…").
std::string macText(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        uint32_t cp = c;
        int more = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (more < 0 || i + (size_t)more >= utf8.size()) fail("text is not UTF-8: " + utf8);
        if (more) cp = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) cp = (cp << 6) | ((unsigned char)utf8[i + k] & 0x3F);
        i += (size_t)more + 1;
        if (cp < 0x80) {
            out += (char)cp;
            continue;
        }
        int mac = 0x80;
        while (mac < 0x100 && ASI_MacRomanToUnicode((uint8_t)mac) != cp) ++mac;
        if (mac == 0x100) fail("text has a character Mac Roman lacks: " + utf8);
        out += (char)mac;
    }
    return out;
}

// ---- answers for the next modal dialog or alert ------------------------------

struct DialogAction {
    std::string verb, a, b;
    bool extend;
    int line;
};
std::deque<DialogAction> gActions;

std::string pstr(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

DialogPtr frontDialog(void) {
    for (WindowPeek w = (WindowPeek)FrontWindow(); w; w = w->nextWindow)
        if (w->visible && kitIsDialog((WindowPtr)w)) return (WindowPtr)w;
    return nullptr;
}

int16_t itemByText(DialogPtr d, const std::string &text) {
    for (int16_t i = 1; i <= CountDITL(d); ++i) {
        Str255 s;
        if (kitDialogItemText(d, i, s) && pstr(s) == text) return i;
    }
    return 0;
}

void clickItem(DialogPtr d, int16_t item, uint16_t mods) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    TDClickInWindow(d, (int16_t)((r.left + r.right) / 2), (int16_t)((r.top + r.bottom) / 2), mods);
}

// The list of the dialog's list group that holds the text, and its row.
bool findListRow(DialogPtr d, const std::string &text, int32_t onlyList, ListHandle *list, int16_t *row) {
    DlgState *st = (DlgState *)GetWRefCon(d);
    if (!st || !st->listGroup) return false;
    DlgListGroup *g = st->listGroup;
    if (g->listCount < 1 || g->listCount > 64 || !g->lists) return false;
    for (int32_t k = 0; k < g->listCount; ++k) {
        if (onlyList >= 0 && k != onlyList) continue;
        ListHandle l = g->lists[k].list;
        if (!l) continue;
        for (int16_t r = 0; r < (*l)->dataBounds.bottom; ++r) {
            char buf[256];
            int16_t len = 255;
            LGetCell(buf, &len, Cell{r, 0}, l);
            std::string s(buf, (size_t)len);
            while (!s.empty() && s[0] == ' ') s.erase(0, 1);
            if (s == text) {
                *list = l;
                *row = r;
                return true;
            }
        }
    }
    return false;
}

void clickRow(DialogPtr d, ListHandle l, int16_t row, uint16_t mods) {
    if (row < (*l)->visible.top || row >= (*l)->visible.bottom) LScroll(0, (int16_t)(row - (*l)->visible.top), l);
    Rect r;
    LRect(&r, Cell{row, 0}, l);
    TDClickInWindow(d, (int16_t)((r.left + r.right) / 2), (int16_t)((r.top + r.bottom) / 2), mods);
}

void modalHook(const char *kind) {
    if (gActions.empty()) return;
    // A pop-up menu takes only a popup answer; other answers wait for the
    // dialog it belongs to.
    if (std::string(kind) == "popup") {
        if (gActions.front().verb != "popup") return;
        TDAnswerText("popup", gActions.front().a.c_str());
        gActions.pop_front();
        return;
    }
    DialogPtr d = frontDialog();
    if (!d) return;
    DialogAction a = gActions.front();
    gActions.pop_front();
    int saved = gLine;
    gLine = a.line;
    if (a.verb == "click" || a.verb == "check") {
        int16_t item = itemByText(d, a.a);
        if (!item) fail("no item \"" + a.a + "\" in the " + kind);
        clickItem(d, item, 0);
    } else if (a.verb == "type") {
        TDType(a.a.c_str());
    } else if (a.verb == "select" || a.verb == "role") {
        ListHandle l = nullptr;
        int16_t row = 0;
        const std::string &what = a.verb == "role" ? a.b : a.a;
        if (!findListRow(d, what, a.verb == "role" ? 0 : -1, &l, &row)) fail("no list item \"" + what + "\"");
        clickRow(d, l, row, a.extend ? cmdKey : 0);
        if (a.verb == "role") gActions.push_front({"click", a.a, "", false, a.line});
    } else {
        fail("unknown dialog answer " + a.verb);
    }
    gLine = saved;
}

// ---- the program's loop -------------------------------------------------------

// Turns the loop until the queued input is used and the program rests.
void settle(void) {
    int idle = 0;
    for (int turn = 0; turn < 20000; ++turn) {
        appEventLoopTurn();
        if (TDPendingInput() == 0 && gActions.empty()) ++idle;
        else idle = 0;
        if (idle >= 8) break;
    }
    if (!gActions.empty()) fail("dialog answers left over: no dialog took \"" + gActions.front().verb + "\"");
}

// ---- lines ----------------------------------------------------------------------

WinObject *frontObject(void) {
    for (WindowPeek w = (WindowPeek)FrontWindow(); w; w = w->nextWindow)
        if (w->visible)
            if (WinObject *o = winObjectOf((WindowPtr)w)) return o;
    return nullptr;
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream f(outPath(path), std::ios::binary);
    if (!f) fail("cannot write " + path);
    f << bytes;
}

void openTable(const std::string &path, bool written) {
    FSSpec spec;
    if (ASI_PathToFSSpec((written ? outPath(path) : inPath(path)).c_str(), &spec) != noErr) fail("no file " + path);
    int16_t wd = 0;
    if (OpenWD(spec.vRefNum, spec.parID, 0, &wd) != noErr) fail("cannot reach the folder of " + path);
    FileSpecRec rec = {};
    rec.kind = 1;
    rec.vRefNum = wd;
    std::memcpy(rec.fileName, spec.name, (size_t)spec.name[0] + 1);
    int32_t *columns = nullptr;
    int16_t ref = fileSelectOpen(&rec, &columns, 0);
    if (ref == 0) fail("cannot open " + path);
    SmdTable *t = ref == -1 ? rec.table : svdOpenDocument(&rec, ref, 1, columns);
    if (ref > 0) FSClose(ref);
    MEMFree(&columns);
    if (!t) fail("cannot read " + path);
    settle();
}

// A column of the current table by name, or none.
SmdVar *columnNamed(const std::string &name) {
    SmdTable *t = appCurrentTable();
    if (!t) fail("no table open");
    for (int32_t c = 0; c < smdGetColCount(t); ++c)
        if (pstr(smdVarName(smdGetVar(t, c))) == name) return smdGetVar(t, c);
    return nullptr;
}

// The calculator of a column of the current table; a name the table lacks
// becomes a new numeric column with an empty formula, as New Column makes it.
void openCalculator(const std::string &name) {
    SmdTable *t = appCurrentTable();
    SmdVar *v = columnNamed(name);
    if (!v) {
        Str255 s;
        s[0] = (unsigned char)(name.size() > 255 ? 255 : name.size());
        std::memcpy(s + 1, name.data(), s[0]);
        v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
        if (!v || smdAddVar(t, v, -1) < 0) fail("cannot add column " + name);
    }
    if (smdVarFormula(v)) calcShowForColumn(v);
    else if (!exprNewEmpty(t, v, 1)) fail("cannot make the formula of " + name);
    settle();
}

// The current table as save-table writes it.
std::string tableText(void) {
    SmdTable *t = appCurrentTable();
    if (!t) fail("no table open");
    std::string out;
    for (int32_t c = 0; c < smdGetColCount(t); ++c) {
        if (c) out += '\t';
        out += pstr(smdVarName(smdGetVar(t, c)));
    }
    out += "\r\n";
    for (int32_t row = 0; row < smdGetRowCount(t); ++row) {
        for (int32_t c = 0; c < smdGetColCount(t); ++c) {
            Str255 s;
            smdCellText(t, smdGetVar(t, c), row, s, 0);
            if (c) out += '\t';
            out += pstr(s);
        }
        out += "\r\n";
    }
    return out;
}

// Keys by name for the key line.
bool namedKey(const std::string &name, unsigned char *ch, uint8_t *code) {
    static const struct {
        const char *name;
        unsigned char ch;
        uint8_t code;
    } keys[] = {{"return", 13, 0x24},  {"enter", 3, 0x4C}, {"tab", 9, 0x30},   {"left", 28, 0x7B},
                {"right", 29, 0x7C},   {"up", 30, 0x7E},   {"down", 31, 0x7D}, {"backspace", 8, 0x33},
                {"escape", 27, 0x35},  {"home", 1, 0x73},  {"end", 4, 0x77},   {"pageup", 11, 0x74},
                {"pagedown", 12, 0x79}};
    for (const auto &k : keys)
        if (name == k.name) {
            *ch = k.ch;
            *code = k.code;
            return true;
        }
    return false;
}

uint16_t modifierWords(const std::vector<std::string> &w, size_t from) {
    uint16_t m = 0;
    for (size_t i = from; i < w.size(); ++i) {
        if (w[i] == "shift") m |= shiftKey;
        else if (w[i] == "cmd") m |= cmdKey;
        else if (w[i] == "option") m |= optionKey;
        else fail("unknown modifier " + w[i]);
    }
    return m;
}

// The front report's text as Edit > Copy leaves it on the clipboard.
std::string reportText() {
    WinObject *o = frontObject();
    DocRecord *r = docOfObject(o);
    if (!r) fail("the front window is not a report");
    docCopyText(o, 't');
    Handle h = NewHandle(0);
    int32_t offset = 0, n = h ? GetScrap(h, kitFourCC("TEXT"), &offset) : 0;
    std::string text = h && n > 0 ? std::string(*h, (size_t)n) : std::string();
    if (h) DisposeHandle(h);
    return text;
}

void copyReport(const std::string &path) { writeFile(path, reportText()); }

void saveTable(const std::string &path) { writeFile(path, tableText()); }

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) fail("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The front text window's text with a CR LF at every line end, as it saves.
std::string frontText(void) {
    WinObject *o = frontObject();
    Handle rec = o ? textRecordOf(o) : nullptr;
    if (!rec || !*rec || !(*(TextWinHandle)rec)->text) fail("the front window is not a text window");
    TEHandle te = (*(TextWinHandle)rec)->text;
    Handle h = TEGetText(te);
    std::string out;
    for (int32_t i = 0; h && *h && i < (*te)->teLength; ++i) {
        out += (*h)[i];
        if ((*h)[i] == '\r') out += '\n';
    }
    return out;
}

void expectSame(const std::string &what, const std::string &got, const std::string &path) {
    std::string want = readFile(path);
    if (got == want) return;
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    fail(what + " differs from " + path + " at byte " + std::to_string(at));
}

void need(const std::vector<std::string> &w, size_t least, size_t most) {
    if (w.size() < least || w.size() > most) fail("wrong number of words for " + w[0]);
}

void runLine(const std::vector<std::string> &words) {
    const std::string &verb = words[0];
    // Texts the program shows are compared in its character set; paths stay as they are.
    std::vector<std::string> w = words;
    if (verb == "menu" || verb == "dialog" || verb == "type" || verb == "expect-front" || verb == "log" ||
        verb == "popup")
        for (size_t i = 1; i < w.size(); ++i) w[i] = macText(w[i]);
    if (verb == "open") {
        need(w, 2, 2);
        openTable(w[1], false);
    } else if (verb == "open-written") {
        need(w, 2, 2);
        openTable(w[1], true);
    } else if (verb == "menu") {
        need(w, 3, 4);
        // A submenu is picked by its item's text as the submenu's title.
        if (w.size() == 4) TDMenuPick(w[2].c_str(), w[3].c_str());
        else TDMenuPick(w[1].c_str(), w[2].c_str());
        settle();
    } else if (verb == "dialog") {
        if (w.size() < 3) fail("dialog needs an answer and its text");
        DialogAction a{w[1], w[2], w.size() > 3 ? w[3] : "", false, gLine};
        if (a.verb == "select") {
            need(w, 3, 4);
            a.extend = w.size() == 4 && w[3] == "extend";
            if (w.size() == 4 && !a.extend) fail("select takes only \"extend\" after its text");
        } else if (a.verb == "role") {
            need(w, 4, 4);
        } else if (a.verb == "click" || a.verb == "type" || a.verb == "check" || a.verb == "popup") {
            need(w, 3, 3);
        } else {
            fail("unknown dialog answer " + a.verb);
        }
        gActions.push_back(a);
    } else if (verb == "click") {
        need(w, 3, 3);
        WindowPtr f = FrontWindow();
        if (!f) fail("no window to click in");
        TDClickInWindow(f, (int16_t)std::atoi(w[1].c_str()), (int16_t)std::atoi(w[2].c_str()), 0);
        settle();
    } else if (verb == "type") {
        need(w, 2, 2);
        TDType(w[1].c_str());
        settle();
    } else if (verb == "key") {
        need(w, 2, 5);
        unsigned char ch;
        uint8_t code;
        if (!namedKey(w[1], &ch, &code)) fail("unknown key " + w[1]);
        TDSpecialKey(code, ch, modifierWords(w, 2));
        settle();
    } else if (verb == "click-mod") {
        need(w, 4, 6);
        WindowPtr f = FrontWindow();
        if (!f) fail("no window to click in");
        TDClickInWindow(f, (int16_t)std::atoi(w[1].c_str()), (int16_t)std::atoi(w[2].c_str()), modifierWords(w, 3));
        settle();
    } else if (verb == "file-answer") {
        need(w, 2, 2);
        TDAnswerFile(outPath(w[1]).c_str());
        // The save dialog's format: a native table for .QOB names.
        if (w[1].size() > 4 && w[1].substr(w[1].size() - 4) == ".QOB") fileSetSelectKind(1);
    } else if (verb == "expect-table") {
        need(w, 2, 2);
        std::ifstream f(inPath(w[1]), std::ios::binary);
        if (!f) fail("no file " + w[1]);
        std::stringstream want;
        want << f.rdbuf();
        std::string got = tableText();
        if (got != want.str()) fail("the current table differs from " + w[1] + ":\n" + got);
    } else if (verb == "expect-png") {
        need(w, 2, 2);
        WindowPtr f = FrontWindow();
        std::string made = outPath(w[1] + ".got.png");
        if (!f || !QDSavePNG(f, made.c_str())) fail("cannot save the front window");
        std::ifstream a(inPath(w[1]), std::ios::binary), b(made, std::ios::binary);
        if (!a) fail("no file " + w[1]);
        std::stringstream wa, wb;
        wa << a.rdbuf(), wb << b.rdbuf();
        if (wa.str() != wb.str()) fail("the front window differs from " + w[1] + " (see " + made + ")");
    } else if (verb == "expect-report") {
        need(w, 2, 2);
        std::ifstream f(inPath(w[1]), std::ios::binary);
        if (!f) fail("no file " + w[1]);
        std::stringstream want;
        want << f.rdbuf();
        std::string got = reportText();
        if (got != want.str()) fail("the front report's text differs from " + w[1] + ":\n" + got);
    } else if (verb == "expect-same") {
        need(w, 3, 3);
        auto slurp = [](const std::string &path) {
            std::ifstream f(path, std::ios::binary);
            std::stringstream s;
            if (f) s << f.rdbuf();
            return f ? s.str() : std::string("\x01missing");
        };
        std::string got = slurp(outPath(w[1])), want = slurp(outPath(w[2]));
        if (got != want) fail("the written file " + w[1] + " differs from " + w[2]);
    } else if (verb == "popup") {
        need(w, 3, 3);
        DocRecord *r = docOfObject(frontObject());
        if (!r) fail("the front window is not a report");
        Str255 title;
        title[0] = (unsigned char)(w[1].size() > 255 ? 255 : w[1].size());
        std::memcpy(title + 1, w[1].data(), title[0]);
        DspNode *leaf = dspFindOutlinePopup(r->root, title);
        if (!leaf) fail("no pop-up in an outline titled \"" + words[1] + "\"");
        Rect lr = dspNodeRect(leaf);
        TDAnswerText("popup", w[2].c_str());
        TDClickInWindow(FrontWindow(), (int16_t)((lr.left + lr.right) / 2), (int16_t)((lr.top + lr.bottom) / 2), 0);
        settle();
        if (TDPendingAnswers()) fail("the pop-up of \"" + words[1] + "\" did not open");
    } else if (verb == "copy-report") {
        need(w, 2, 2);
        copyReport(w[1]);
    } else if (verb == "save-png") {
        need(w, 2, 2);
        WindowPtr f = FrontWindow();
        if (!f || !QDSavePNG(f, outPath(w[1]).c_str())) fail("cannot save the front window as " + w[1]);
    } else if (verb == "formula") {
        need(w, 2, 2);
        openCalculator(w[1]);
    } else if (verb == "expect-formula") {
        need(w, 2, 2);
        SmdVar *v = columnNamed(w[1]);
        if (!v || !smdVarFormula(v)) fail("column " + w[1] + " has no formula");
    } else if (verb == "save-table") {
        need(w, 2, 2);
        saveTable(w[1]);
    } else if (verb == "log") {
        need(w, 2, 2);
        logPrintf("%s", w[1].c_str());
        settle();
    } else if (verb == "expect-text") {
        need(w, 2, 2);
        expectSame("the front text window's text", frontText(), inPath(w[1]));
    } else if (verb == "expect-written") {
        need(w, 3, 3);
        expectSame(w[1], readFile(outPath(w[1])), inPath(w[2]));
    } else if (verb == "expect-front") {
        need(w, 2, 2);
        WindowPtr f = FrontWindow();
        Str255 t;
        t[0] = 0;
        if (f) GetWTitle(f, t);
        if (pstr(t) != w[1]) fail("the front window is \"" + pstr(t) + "\", not \"" + w[1] + "\"");
    } else {
        fail("unknown line " + verb);
    }
}

std::string tempFolder(void) {
    const char *t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t ? t : "/tmp") + "/qob-scenario-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) fail("no temporary folder");
    return buf.data();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qob-scenario SCRIPT\n");
        return 2;
    }
    gScript = argv[1];
    size_t slash = gScript.rfind('/');
    gScriptDir = slash == std::string::npos ? "." : gScript.substr(0, slash);
    const char *out = std::getenv("QOB_SCENARIO_OUT");
    gOutDir = out ? out : ".";
    std::ifstream in(gScript);
    if (!in) {
        std::fprintf(stderr, "qob-scenario: cannot read %s\n", gScript.c_str());
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);

    TDInstall();
    TDSetFailProc(driverFailed);
    TDSetModalHook(modalHook);
    std::string dir = tempFolder();
    headlessSetIniPath((dir + "/QOB.INI").c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    InitResources();
    if (!appStartUp()) fail("the program did not start");
    settle();
    for (size_t i = 0; i < lines.size(); ++i) {
        gLine = (int)i + 1;
        std::string l = lines[i];
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::vector<std::string> w = splitLine(l);
        if (!w.empty()) runLine(w);
    }
    gLine = (int)lines.size();
    if (!gActions.empty()) fail("dialog answers left over at the end");
    std::string rm = "rm -rf '" + dir + "'";
    (void)!std::system(rm.c_str());
    return 0;
}
