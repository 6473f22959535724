// The scenario runner's lines (runner.h): each carried out through the
// headless driver's event and menu paths, or refused with the line number.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <set>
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
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "display/services.h"
#include "display/color.h"
#include "formula/services.h"
#include "formula/queue.h"
#include "table/smdedit.h"
#include "table/smdcell.h"
#include "table/smdfile.h"
#include "table/services.h"
#include "foundation/memblock.h"
#include "foundation/filesel.h"
#include "kit/event.h"
#include "kit/list.h"
#include "kit/menu.h"
#include "display/dsptext.h"
#include "table/rowstate.h"
#include "foundation/numtext.h"
#include "foundation/alerts.h"
#include "table/svdview.h"
#include "tests/e2e/runner/runner.h"
#include "display/tests/markpick.h"

namespace {

std::string gScript, gScriptDir, gOutDir;
int gLine;
// The line of a popup-answer not yet taken by a pop-up menu (0: none).
int gArmedLine;
// The line of a dialog popup answer queued with its click (0: none).
int gEagerPopupLine;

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

// A quoted text's occurrence number, right after its closing quote
// ("Include non-matches"#2): part of the word, not a comment.
void quotedOccurrence(const std::string &line, size_t *i, std::string *w) {
    size_t k = *i;
    if (k + 1 >= line.size() || line[k] != '#' || line[k + 1] < '0' || line[k + 1] > '9') return;
    for (*w += line[k++]; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k) *w += line[k];
    *i = k;
}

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
            quotedOccurrence(line, &i, &w);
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

std::string pstr(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

void toPascal(const std::string &s, Str255 out) {
    out[0] = (unsigned char)(s.size() > 255 ? 255 : s.size());
    std::memcpy(out + 1, s.data(), out[0]);
}

// Texts in messages: back from Mac Roman to UTF-8.
std::string shown(const std::string &mac) {
    std::string out;
    for (unsigned char c : mac) {
        uint32_t cp = c < 0x80 ? c : ASI_MacRomanToUnicode(c);
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }
    return out;
}
std::string quoted(const std::string &mac) { return "\"" + shown(mac) + "\""; }

void need(const std::vector<std::string> &w, size_t least, size_t most) {
    if (w.size() < least || w.size() > most) fail("wrong number of words for " + w[0]);
}

// ---- dialogs: items by their texts, lists by their rows -------------------------

// "Text"#K names the Kth item (in item order) of a text that several
// items share; 0 when the text has no such suffix or an item reads the
// whole text as it is.
int16_t itemByOccurrence(DialogPtr d, const std::string &text, const char *kind) {
    size_t hash = text.rfind('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == text.size() || hash + 6 < text.size() ||
        text.find_first_not_of("0123456789", hash + 1) != std::string::npos)
        return 0;
    std::vector<int16_t> items, whole;
    std::string base = text.substr(0, hash);
    for (int16_t i = 1; i <= CountDITL(d); ++i) {
        Str255 s;
        if (!kitDialogItemText(d, i, s)) continue;
        if (pstr(s) == text) whole.push_back(i);
        if (pstr(s) == base) items.push_back(i);
    }
    if (!whole.empty()) return 0;
    long k = std::stol(text.substr(hash + 1));
    if (items.empty()) fail("no item " + quoted(base) + " in the " + kind);
    if (items.size() == 1) fail("one item " + quoted(base) + " in the " + kind + ": name it without " + quoted(text.substr(hash)));
    if (k < 1 || k > (long)items.size())
        fail("no item " + quoted(text) + " in the " + kind + ": " + std::to_string(items.size()) + " items read " + quoted(base));
    return items[(size_t)k - 1];
}

int16_t itemByText(DialogPtr d, const std::string &text, const char *kind) {
    int16_t found = 0;
    // "#N" names an item that shows no text (a user item drawing a pop-up
    // box) by its number; an item with a text is named by its text.
    if (text.size() > 1 && text[0] == '#' && text.find_first_not_of("0123456789", 1) == std::string::npos) {
        long n = text.size() <= 6 ? std::stol(text.substr(1)) : 0;
        if (n < 1 || n > CountDITL(d)) fail("no item " + quoted(text) + " in the " + kind);
        Str255 s;
        if (kitDialogItemText(d, (int16_t)n, s) && !pstr(s).empty())
            fail("the item " + quoted(text) + " of the " + kind + " reads " + quoted(pstr(s)) + ": name it by its text");
        return (int16_t)n;
    }
    if (int16_t n = itemByOccurrence(d, text, kind)) return n;
    for (int16_t i = 1; i <= CountDITL(d); ++i) {
        Str255 s;
        if (!kitDialogItemText(d, i, s) || pstr(s) != text) continue;
        if (found) fail("two items " + quoted(text) + " in the " + kind + ": name one " + quoted(text + "#1") + ", " +
                        quoted(text + "#2") + ", …");
        found = i;
    }
    if (!found) fail("no item " + quoted(text) + " in the " + kind);
    return found;
}

// Clicks an item a person could click: shown and enabled; a check line
// takes only a check box or radio button.
void clickItem(DialogPtr d, int16_t item, const std::string &text, bool checkBox, const char *kind) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    if (r.left >= 8192) fail("the item " + quoted(text) + " of the " + kind + " is hidden");
    int16_t type = (int16_t)(t & ~itemDisable);
    bool control = (type & ctrlItem) != 0;
    if (checkBox && !(control && ((type & 3) == chkCtrl || (type & 3) == radCtrl)))
        fail("the item " + quoted(text) + " of the " + kind + " is no check box or radio button");
    if (control && h) {
        ControlHandle c = (ControlHandle)h;
        if (!(*c)->contrlVis) fail("the item " + quoted(text) + " of the " + kind + " is hidden");
        if ((*c)->contrlHilite == 255 || (t & itemDisable)) fail("the item " + quoted(text) + " of the " + kind + " is disabled");
    }
    TDClickInWindow(d, (int16_t)((r.left + r.right) / 2), (int16_t)((r.top + r.bottom) / 2), 0);
}

// The dialog's lists, oldest first: the launch dialogs' column list is the
// first.
std::vector<ListHandle> listsOf(DialogPtr d) {
    ListHandle lists[64];
    int32_t n = kitListsOfPort(d, lists, 64);
    return std::vector<ListHandle>(lists, lists + (n > 64 ? 64 : n));
}

// The list that holds the text, and its row; refused when no list or
// several rows hold it.
void findListRow(DialogPtr d, const std::string &text, bool onlyFirst, ListHandle *list, int16_t *row) {
    std::vector<ListHandle> lists = listsOf(d);
    if (onlyFirst && lists.size() > 1) lists.resize(1);
    *list = nullptr;
    for (ListHandle l : lists) {
        for (int16_t r = 0; r < (*l)->dataBounds.bottom; ++r) {
            char buf[256];
            int16_t len = 255;
            LGetCell(buf, &len, Cell{r, 0}, l);
            std::string s(buf, (size_t)len);
            while (!s.empty() && s[0] == ' ') s.erase(0, 1);
            if (s != text) continue;
            if (*list) fail("two list items " + quoted(text) + " in the dialog");
            *list = l;
            *row = r;
        }
    }
    if (!*list) fail("no list item " + quoted(text) + (onlyFirst ? " in the column list" : " in the dialog"));
}

// A list row scrolled out of view is scrolled into it, as a person
// scrolls before clicking; a row whose middle is still not shown inside
// the list and the window stops the run, never a click that lands
// elsewhere.
Rect rowInView(DialogPtr d, ListHandle l, int16_t row) {
    if (row < (*l)->visible.top || row >= (*l)->visible.bottom) LScroll(0, (int16_t)(row - (*l)->visible.top), l);
    if (row >= (*l)->visible.bottom) LScroll(0, (int16_t)(row - (*l)->visible.bottom + 1), l);
    Rect r;
    LRect(&r, Cell{row, 0}, l);
    Rect view = (*l)->rView, port = d->portRect;
    Point mid{(int16_t)((r.top + r.bottom) / 2), (int16_t)((r.left + r.right) / 2)};
    bool shown = row >= (*l)->visible.top && row < (*l)->visible.bottom && !EmptyRect(&r) && PtInRect(mid, &view) &&
                 PtInRect(mid, &port);
    if (!shown) {
        char buf[256];
        int16_t len = 255;
        LGetCell(buf, &len, Cell{row, 0}, l);
        fail("the list row " + quoted(std::string(buf, (size_t)len)) + " is out of view and its list does not scroll to it");
    }
    return r;
}

void clickRow(DialogPtr d, ListHandle l, int16_t row, uint16_t mods) {
    Rect r = rowInView(d, l, row);
    TDClickInWindow(d, (int16_t)((r.left + r.right) / 2), (int16_t)((r.top + r.bottom) / 2), mods);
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

// ---- answers for the next modal dialog or alert ------------------------------

struct DialogAction {
    std::string verb, a, b;
    bool extend;
    int line;
};
std::deque<DialogAction> gActions;

DialogPtr frontDialog(void) {
    for (WindowPeek w = (WindowPeek)FrontWindow(); w; w = w->nextWindow)
        if (w->visible && kitIsDialog((WindowPtr)w)) return (WindowPtr)w;
    return nullptr;
}

// Carries out a dialog answer on the dialog (modal or modeless) now.
void doDialogAction(DialogPtr d, const DialogAction &a, const char *kind) {
    if (a.verb == "click" || a.verb == "check") {
        clickItem(d, itemByText(d, a.a, kind), a.a, a.verb == "check", kind);
    } else if (a.verb == "type") {
        bool field = false;
        for (int16_t i = 1; i <= CountDITL(d) && !field; ++i) {
            int16_t t;
            Handle h;
            Rect r;
            GetDialogItem(d, i, &t, &h, &r);
            field = (t & editText) && r.left < 8192;
        }
        if (!field) fail(std::string("the ") + kind + " has no edit field to type into");
        TDType(a.a.c_str());
    } else if (a.verb == "key") {
        unsigned char ch;
        uint8_t code;
        namedKey(a.a, &ch, &code);
        // Tab moves to the next edit field: refused where there is none to
        // move to, so that typing meant for it cannot land in the first.
        if (a.a == "tab") {
            int fields = 0;
            for (int16_t i = 1; i <= CountDITL(d); ++i) {
                int16_t t;
                Handle h;
                Rect r;
                GetDialogItem(d, i, &t, &h, &r);
                if ((t & editText) && r.left < 8192) ++fields;
            }
            if (fields < 2) fail(std::string("the ") + kind + " has no second edit field to tab to");
        }
        TDSpecialKey(code, ch, 0);
    } else if (a.verb == "select" || a.verb == "role") {
        ListHandle l = nullptr;
        int16_t row = 0;
        const std::string &what = a.verb == "role" ? a.b : a.a;
        findListRow(d, what, a.verb == "role", &l, &row);
        clickRow(d, l, row, a.extend ? cmdKey : 0);
    } else {
        fail("unknown dialog answer " + a.verb);
    }
}

void modalHook(const char *kind) {
    if (gEagerPopupLine && std::string(kind) != "popup") {
        if (TDPendingAnswers()) {
            gLine = gEagerPopupLine;
            fail("the dialog popup answer was not taken: the click before it opened no pop-up menu");
        }
        gEagerPopupLine = 0;
    }
    if (gActions.empty()) return;
    // A pop-up menu takes only a popup answer; other answers wait for the
    // dialog it belongs to.
    if (std::string(kind) == "popup") {
        if (gActions.front().verb != "popup") return;
        TDAnswerText("popup", gActions.front().a.c_str());
        if (!gActions.front().b.empty()) TDAnswerText("popup", gActions.front().b.c_str());
        gActions.pop_front();
        return;
    }
    DialogPtr d = frontDialog();
    if (!d) return;
    DialogAction a = gActions.front();
    gActions.pop_front();
    int saved = gLine;
    gLine = a.line;
    if (a.verb == "popup") fail("a popup answer came before its pop-up: the " + std::string(kind) + " is open");
    doDialogAction(d, a, kind);
    // A role is its column, then its button.
    if (a.verb == "role") gActions.push_front({"click", a.a, "", false, a.line});
    // A pop-up control opens its menu at the press, while the click's
    // release is still queued (the hook is not asked then): its answer goes
    // with the click.
    if (a.verb == "click" && !gActions.empty() && gActions.front().verb == "popup") {
        TDAnswerText("popup", gActions.front().a.c_str());
        if (!gActions.front().b.empty()) TDAnswerText("popup", gActions.front().b.c_str());
        gEagerPopupLine = gActions.front().line;
        gActions.pop_front();
    }
    gLine = saved;
}

// ---- the program's loop -------------------------------------------------------

// Turns the loop until the queued input is used and the program rests:
// no formula waits to be evaluated either (one a turn, in idle time).
void rest(void) {
    int idle = 0;
    for (int turn = 0; turn < 20000; ++turn) {
        appEventLoopTurn();
        if (TDPendingInput() == 0 && gActions.empty() && !exprQueueHead()) ++idle;
        else idle = 0;
        if (idle >= 8) break;
    }
}

void settle(void) {
    rest();
    if (!gActions.empty()) fail("dialog answers left over: no dialog took \"" + gActions.front().verb + "\"");
    if (TDPendingAnswers()) fail("an answer left over: no pop-up menu or dialog took it");
    if (TDPendingFileAnswers()) fail("a file answer left over: no file dialog took it");
}

// Turns the loop while an idle job of an open window runs (a search or a
// fit stepping in idle time), then settles; a job still running after the
// bound stops the run.
static bool windowJobRuns(void) {
    for (HandlerRec *h = appState()->idleList.first; h; h = h->next)
        for (WinObject *o = appState()->windowList; o; o = o->next)
            if (h->arg1 == (intptr_t)o) return true;
    return false;
}

static void waitJobs(void) {
    for (int turn = 0; turn < 200000 && windowJobRuns(); ++turn) appEventLoopTurn();
    if (windowJobRuns()) fail("a window's idle job still runs after 200000 turns");
    settle();
}

// ---- windows ---------------------------------------------------------------------

WinObject *frontObject(void) {
    for (WindowPeek w = (WindowPeek)FrontWindow(); w; w = w->nextWindow)
        if (w->visible)
            if (WinObject *o = winObjectOf((WindowPtr)w)) return o;
    return nullptr;
}

DocRecord *frontReport(void) {
    DocRecord *r = docOfObject(frontObject());
    if (!r) fail("the front window is not a report");
    if (!r->root) fail("the front report is empty");
    return r;
}

// A point of the window's own coordinates (its top-left 0, 0) on the
// screen, whatever origin the program left its port with (a scrolled
// report sets it to the scroll position while it draws).
Point screenPoint(WindowPtr w, int16_t h, int16_t v) {
    GrafPtr old;
    GetPort(&old);
    SetPort(w);
    Point p{(int16_t)(v + w->portRect.top), (int16_t)(h + w->portRect.left)};
    LocalToGlobal(&p);
    SetPort(old);
    return p;
}

// A click a person could make: inside the window's own area.
void clickAt(WindowPtr w, int16_t h, int16_t v, uint16_t mods, const std::string &what) {
    if (!w) fail("no window to click in");
    Rect p = w->portRect;
    if (h < 0 || h >= p.right - p.left || v < 0 || v >= p.bottom - p.top)
        fail(what + " (" + std::to_string(h) + ", " + std::to_string(v) + ") is outside the front window (" +
             std::to_string(p.right - p.left) + " x " + std::to_string(p.bottom - p.top) + ")");
    TDClick(screenPoint(w, h, v), mods);
}

// A click at a report item: the point must show in the window's content,
// not under a scroll bar or scrolled away. The content rectangle and the
// items are in the report's coordinates, which scrolling moves against
// the window's.
void clickReportPoint(DocRecord *, Point pt, uint16_t mods, const std::string &what) {
    WinObject *o = frontObject();
    WindowPtr w = o->window;
    Rect c = *winContentRect(o);
    if (pt.h < c.left || pt.h >= c.right || pt.v < c.top || pt.v >= c.bottom)
        fail(what + " is not in view in the front window (scroll or grow it first)");
    TDClick(screenPoint(w, (int16_t)(pt.h - c.left), (int16_t)(pt.v - c.top)), mods);
}

// The modeless dialog in front: a dialog window that is no modal loop's.
DialogPtr frontModeless(void) {
    WindowPtr f = FrontWindow();
    for (WindowPeek w = (WindowPeek)f; w; w = w->nextWindow) {
        if (!w->visible) continue;
        if (kitIsDialog((WindowPtr)w)) {
            WinObject *o = winObjectOf((WindowPtr)w);
            if (!o || !o->cls || o->cls->kind != winKindDialog) fail("the front dialog is not a modeless dialog");
            return (WindowPtr)w;
        }
        if (winObjectOf((WindowPtr)w)) break;  // a document window stands in front
    }
    fail("no modeless dialog in front");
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
    SmdTable *before = appCurrentTable();
    SmdTable *t = ref == -1 ? rec.table : svdOpenDocument(&rec, ref, 1, columns);
    if (ref > 0) FSClose(ref);
    MEMFree(&columns);
    // A transport file's reader shows its own tables and hands none back.
    if (!t && appCurrentTable() != before) t = appCurrentTable();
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

SmdVar *needColumn(const std::string &name) {
    SmdVar *v = columnNamed(name);
    if (!v) fail("the current table has no column " + quoted(name));
    return v;
}

// The calculator of a column of the current table; a name the table lacks
// becomes a new numeric column with an empty formula, as New Column makes it.
void openCalculator(const std::string &name) {
    SmdTable *t = appCurrentTable();
    SmdVar *v = columnNamed(name);
    if (!v) {
        Str255 s;
        toPascal(name, s);
        v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
        if (!v || smdAddVar(t, v, -1) < 0) fail("cannot add column " + name);
    }
    if (smdVarFormula(v)) calcShowForColumn(v);
    else if (!exprNewEmpty(t, v, 1)) fail("cannot make the formula of " + name);
    settle();
}

std::string cellText(SmdTable *t, SmdVar *v, int32_t row) {
    Str255 s;
    // A row-state cell is narrower than the number the cell text reads from
    // its buffer; read it as the cell text does, from a cleared buffer.
    if (smdVarType(v) == smdRowState) {
        uint8_t buf[256] = {0};
        smdVarValue(t, v, row, buf);
        double d;
        std::memcpy(&d, buf, 8);
        numFormatDouble(s, d, v->fieldWidth, v->decimals);
        return pstr(s);
    }
    smdCellText(t, v, row, s, 0);
    return pstr(s);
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
            if (c) out += '\t';
            out += cellText(t, smdGetVar(t, c), row);
        }
        out += "\r\n";
    }
    return out;
}

// One column of the current table: its name, then a value a line.
std::string columnText(const std::string &name) {
    SmdTable *t = appCurrentTable();
    SmdVar *v = needColumn(name);
    std::string out = name + "\r\n";
    for (int32_t row = 0; row < smdGetRowCount(t); ++row) out += cellText(t, v, row) + "\r\n";
    return out;
}

// The row states of the current table: a line a row, its number and the
// words of the states it has (selected, excluded, hidden, labelled), then
// its marker and colour numbers.
std::string rowStatesText(void) {
    SmdTable *t = appCurrentTable();
    if (!t) fail("no table open");
    const uint16_t *states = smdGetRowStates(t);
    std::string out = "Row\tStates\tMarker\tColor\r\n";
    for (int32_t row = 0; row < smdGetRowCount(t); ++row) {
        uint16_t w = states ? states[row] : 0;
        std::string words;
        const struct {
            uint16_t bit;
            const char *word;
        } names[] = {{rsSelected, "selected"}, {rsExcluded, "excluded"}, {rsHidden, "hidden"}, {rsLabelled, "labelled"}};
        for (const auto &n : names)
            if (w & n.bit) words += std::string(words.empty() ? "" : " ") + n.word;
        out += std::to_string(row + 1) + "\t" + words + "\t" + std::to_string((w & rsMarker) >> 4) + "\t" +
               std::to_string((w & rsColor) >> 8) + "\r\n";
    }
    return out;
}

// The selected rows of the current table, one row number a line.
std::string selectedRowsText(void) {
    SmdTable *t = appCurrentTable();
    if (!t) fail("no table open");
    const uint16_t *states = smdGetRowStates(t);
    std::string out;
    for (int32_t row = 0; states && row < smdGetRowCount(t); ++row)
        if (states[row] & rsSelected) out += std::to_string(row + 1) + "\r\n";
    return out;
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

// A number word: refused unless it is all digits (an optional sign).
int32_t numberWord(const std::string &w, const char *what) {
    size_t i = w.size() > 1 && (w[0] == '-' || w[0] == '+') ? 1 : 0;
    if (i >= w.size() || w.size() > 9) fail(std::string(what) + " is not a number: " + w);
    for (size_t k = i; k < w.size(); ++k)
        if (w[k] < '0' || w[k] > '9') fail(std::string(what) + " is not a number: " + w);
    return (int32_t)std::atol(w.c_str());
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

// ---- menus ---------------------------------------------------------------------------

bool itemOn(MenuHandle m, int16_t item) {
    uint32_t f = (uint32_t)(*m)->enableFlags;
    return (f & 1) && (item > 31 || (f & (1u << item)));
}

// The item of a menu with exactly that text; refused when there is none or
// several.
int16_t menuItemNamed(MenuHandle m, const std::string &text, const std::string &where) {
    int16_t found = 0;
    for (int16_t i = 1; i <= CountMItems(m); ++i) {
        Str255 s;
        GetItem(m, i, s);
        if (pstr(s) != text) continue;
        if (found) fail("two items " + quoted(text) + " in " + where);
        found = i;
    }
    if (!found) fail("no item " + quoted(text) + " in " + where);
    return found;
}

MenuHandle submenuOf(MenuHandle m, int16_t item, const std::string &text) {
    int16_t key = 0, mark = 0;
    GetItemCmd(m, item, &key);
    GetItemMark(m, item, &mark);
    MenuHandle sub = key == hMenuCmd ? GetMHandle(mark) : nullptr;
    if (!sub) fail("the item " + quoted(text) + " has no submenu");
    return sub;
}

// A menu-bar pick: the menu and the item (and the submenu item) must be
// there, once each, and what MenuSelect chose must be that item; an item
// that exists but gave no choice is disabled.
void menuLine(const std::vector<std::string> &w) {
    // The items as the menu shows them when it drops down.
    menuAdjust();
    MenuHandle bar = nullptr;
    for (int16_t i = 0; i < kitMenuBarCount(); ++i) {
        MenuHandle m = kitMenuBarMenu(i);
        if (m && pstr((*m)->menuData) == w[1]) bar = m;
    }
    if (!bar) fail("no menu " + quoted(w[1]) + " in the menu bar");
    std::string where = "the menu " + quoted(w[1]);
    int16_t item = menuItemNamed(bar, w[2], where);
    MenuHandle m = bar;
    const std::string *leaf = &w[2];
    if (w.size() == 4) {
        m = submenuOf(bar, item, w[2]);
        where = "the submenu " + quoted(w[2]);
        item = menuItemNamed(m, w[3], where);
        leaf = &w[3];
    } else {
        int16_t key = 0;
        GetItemCmd(bar, item, &key);
        if (key == hMenuCmd) fail("the item " + quoted(w[2]) + " opens a submenu: name its item too");
    }
    int32_t want = ((int32_t)(*m)->menuID << 16) | (uint16_t)item;
    TDMenuPick(w[1].c_str(), leaf->c_str());
    settle();
    if (TDMenuPickPending()) fail("the menu bar did not take the pick (a modal loop held the mouse)");
    int32_t got = MenuChoice();
    if (got == want) return;
    if (got == 0 || !itemOn(m, item)) fail("the item " + quoted(*leaf) + " of " + where + " is disabled");
    fail("the pick of " + quoted(*leaf) + " went to another item of that text");
}

// menu-mod MOD[+MOD] "Title" "Item" ["Submenu item"]: the pick made with
// the keys held, as the Tables menu's Shift-Subset takes them.
void menuModLine(const std::vector<std::string> &w) {
    need(w, 4, 5);
    std::vector<std::string> mods = {"menu-mod"};
    for (size_t at = 0; at <= w[1].size();) {
        size_t plus = w[1].find('+', at);
        if (plus == std::string::npos) plus = w[1].size();
        mods.push_back(w[1].substr(at, plus - at));
        at = plus + 1;
    }
    uint16_t held = modifierWords(mods, 1);
    std::vector<std::string> pick(w.begin() + 1, w.end());
    pick[0] = "menu";
    kitSetModifiers(held);
    menuLine(pick);
    kitSetModifiers(0);
}

// ---- report items ---------------------------------------------------------------------

bool sameTitle(DspNode *n, const std::string &title, int depth = 0) {
    if (!n || depth > 64) return false;
    if (dspIsStrLeaf(n)) {
        const unsigned char *s = reinterpret_cast<DspStrLeaf *>(n)->string;
        return s && pstr(s) == title;
    }
    for (DspNode *c = n->firstChild; c; c = c->next)
        if (dspIsStrLeaf(c) || c->firstChild) return sameTitle(c, title, depth + 1);
    return false;
}

void outlinesTitled(DspNode *n, const std::string &title, std::vector<DspNode *> *out, int depth = 0) {
    if (!n || depth > 64) return;
    if (dspIsReveal(n) && n->firstChild && sameTitle(n->firstChild, title)) out->push_back(n);
    for (DspNode *c = n->firstChild; c; c = c->next) outlinesTitled(c, title, out, depth + 1);
}

// The one outline of the front report with exactly that title.
DspNode *outlineTitled(DocRecord *r, const std::string &title) {
    std::vector<DspNode *> found;
    outlinesTitled(r->root, title, &found);
    if (found.empty()) fail("no outline titled " + quoted(title) + " in the front report");
    if (found.size() > 1) fail("several outlines titled " + quoted(title) + " in the front report");
    return found[0];
}

// Nodes below n that the test takes, not looking into nested outlines
// unless deep.
template <class Test>
void nodesBelow(DspNode *n, Test test, bool deep, std::vector<DspNode *> *out, int depth = 0) {
    for (DspNode *c = n ? n->firstChild : nullptr; c && depth < 64; c = c->next) {
        if (test(c)) out->push_back(c);
        if (!deep && dspIsReveal(c)) continue;
        nodesBelow(c, test, deep, out, depth + 1);
    }
}

// The outline's pop-ups as the report lays them out: the one beside its
// title first, then those in its own content (not in an outline inside
// it). *beside counts those beside the title. A choice box (a popover,
// such as a design or grid-size chooser) is a pop-up here too: its click
// opens the same pop-up menu.
std::vector<DspNode *> outlinePopups(DocRecord *r, const std::string &title, size_t *beside) {
    DspNode *outline = outlineTitled(r, title);
    auto isPopup = [](DspNode *n) { return dspIsPopupLeaf(n) || dspIsPopoverLeaf(n); };
    std::vector<DspNode *> found;
    DspNode *content = outline->firstChild->next;
    if (content && content->next) {
        if (isPopup(content->next)) found.push_back(content->next);
        nodesBelow(content->next, isPopup, false, &found);
    }
    *beside = found.size();
    std::vector<DspNode *> all;
    nodesBelow(outline, isPopup, false, &all);
    for (DspNode *n : all)
        if (std::find(found.begin(), found.begin() + (long)*beside, n) == found.begin() + (long)*beside)
            found.push_back(n);
    if (found.empty()) fail("no pop-up in the outline " + quoted(title));
    return found;
}

// The outline's option pop-up: the one beside its title, else the one in
// its own content.
DspNode *outlinePopup(DocRecord *r, const std::string &title) {
    size_t beside = 0;
    std::vector<DspNode *> found = outlinePopups(r, title, &beside);
    size_t count = beside ? beside : found.size();
    if (count > 1)
        fail("several pop-ups in the outline " + quoted(title) + ": " + std::to_string(count) +
             " (pick one with popup-n)");
    return found[0];
}

// The Nth pop-up (from 1) of the outline.
DspNode *outlinePopupNumbered(DocRecord *r, const std::string &number, const std::string &title) {
    int32_t n = numberWord(number, "the pop-up");
    size_t beside = 0;
    std::vector<DspNode *> found = outlinePopups(r, title, &beside);
    if (n < 1 || (size_t)n > found.size())
        fail("no pop-up " + number + " in the outline " + quoted(title) + ": it has " + std::to_string(found.size()));
    return found[(size_t)n - 1];
}

// After the click that opens a pop-up: every answer queued must be used.
void popUpUsed(size_t queued, const std::string &what, const std::vector<std::string> &items) {
    for (int turn = 0; turn < 20000 && TDPendingInput(); ++turn) appEventLoopTurn();
    size_t left = (size_t)TDPendingAnswers();
    if (left == queued) fail(what + " did not open");
    if (left) fail("the item " + quoted(items[queued - left - 1]) + " has no submenu");
    settle();
}

Point middleOf(const Rect &r) { return Point{(int16_t)((r.top + r.bottom) / 2), (int16_t)((r.left + r.right) / 2)}; }

// popup "Outline" "Item" ["Sub"], or popup-n N "Outline" "Item" ["Sub"].
void popupLine(const std::vector<std::string> &w) {
    DocRecord *r = frontReport();
    bool numbered = w[0] == "popup-n";
    const std::string &title = numbered ? w[2] : w[1];
    DspNode *leaf = numbered ? outlinePopupNumbered(r, w[1], title) : outlinePopup(r, title);
    std::string what = numbered ? "the pop-up " + w[1] + " of " + quoted(title) : "the pop-up of " + quoted(title);
    std::vector<std::string> items(w.begin() + (numbered ? 3 : 2), w.end());
    for (const std::string &i : items) TDAnswerText("popup", i.c_str());
    clickReportPoint(r, middleOf(dspNodeRect(leaf)), 0, what);
    popUpUsed(items.size(), what, items);
}

// The box button's menu: the Nth button (from 1) at the left end of the
// front report's horizontal scroll bar.
void boxLine(const std::vector<std::string> &w) {
    WinObject *o = frontObject();
    if (!docOfObject(o)) fail("the front window is not a report");
    int32_t n = numberWord(w[1], "the box button");
    int32_t count = winBoxButtonCount(o);
    if (count < 1) fail("the front report has no box buttons");
    if (n < 1 || n > count) fail("no box button " + w[1] + ": the front report has " + std::to_string(count));
    std::vector<std::string> items(w.begin() + 2, w.end());
    for (const std::string &i : items) TDAnswerText("popup", i.c_str());
    Rect p = o->window->portRect;
    TDClick(screenPoint(o->window, (int16_t)(16 * (n - 1) + 8), (int16_t)(p.bottom - p.top - 8)), 0);
    popUpUsed(items.size(), "the menu of box button " + w[1], items);
}

// option-click X Y "Item" ["Sub"]: an option-click at the point of the
// front window and the item of the pop-up menu it opens there.
void optionClickLine(const std::vector<std::string> &w) {
    std::vector<std::string> items(w.begin() + 3, w.end());
    for (const std::string &i : items) TDAnswerText("popup", i.c_str());
    clickAt(FrontWindow(), (int16_t)numberWord(w[1], "x"), (int16_t)numberWord(w[2], "y"), optionKey, "the point");
    popUpUsed(items.size(), "the pop-up of the option-click at (" + w[1] + ", " + w[2] + ")", items);
}

// The rows of the current table, 1-based in scripts.
int32_t rowWord(const std::string &w, SmdTable *t) {
    int32_t row = numberWord(w, "the row");
    if (row < 1 || row > smdGetRowCount(t)) fail("no row " + w + " in the current table");
    return row - 1;
}

// A point of a plot in the outline by the table row it shows.
void clickRowLine(const std::vector<std::string> &w) {
    DocRecord *r = frontReport();
    if (!r->table) fail("the front report has no table");
    int32_t row = rowWord(w[2], r->table);
    DspNode *outline = outlineTitled(r, w[1]);
    std::vector<DspNode *> leaves;
    nodesBelow(outline, [](DspNode *n) { return dspIsMarkFLeaf(n) != 0; }, true, &leaves);
    std::vector<Point> points;
    for (DspNode *n : leaves) {
        DspMarkFLeaf *m = reinterpret_cast<DspMarkFLeaf *>(n);
        if (!dspPlotShown(&m->hd) || !m->hd.frame) continue;
        Rect fr = dspNodeRectOrPage(m->hd.frame);
        for (int32_t i = 0; i < m->count; ++i) {
            if ((m->subset ? m->subset[i] : i) != row) continue;
            Point p;
            if (m->xFract) {
                if (xyFractSkipped(m->xFract[i]) || xyFractSkipped(m->yFract[i])) continue;
                p = fractToPointCached(&m->view, m->xFract[i], m->yFract[i]);
            } else {
                p = frameValueToPoint(&fr, m->x[i], m->y[i], m->xAxis, m->yAxis);
            }
            if (p.h >= fr.left && p.h <= fr.right && p.v >= fr.top && p.v <= fr.bottom) points.push_back(p);
        }
    }
    if (points.empty()) fail("no plot in the outline " + quoted(w[1]) + " shows row " + w[2]);
    if (points.size() > 1) fail("several plots in the outline " + quoted(w[1]) + " show row " + w[2]);
    clickReportPoint(r, points[0], modifierWords(w, 3), "the point of row " + w[2]);
    settle();
}

// A bar of a histogram by a level of a column: the bar that holds every
// row showing that text (and, among several histograms, only them).
void clickBarLine(const std::vector<std::string> &w) {
    DocRecord *r = frontReport();
    SmdTable *t = r->table;
    if (!t || t != appCurrentTable()) fail("the front report's table is not the current table");
    SmdVar *v = needColumn(w[1]);
    std::vector<DspNode *> leaves;
    nodesBelow(r->root, [](DspNode *n) { return dspIsHistLeaf(n) != 0; }, true, &leaves);
    struct Hit {
        DspHistLeaf *leaf;
        int32_t bar;
        bool only;
    };
    std::vector<Hit> hits;
    bool anyRow = false;
    for (DspNode *n : leaves) {
        DspHistLeaf *h = reinterpret_cast<DspHistLeaf *>(n);
        HistRecord *H = h->hist;
        if (!H || !h->rowBins || H->binsPerBar < 1 || !dspPlotShown(&h->hd) || !h->hd.frame || h->table != t) continue;
        int32_t bar = -1, rows = std::min(h->rowCount, smdGetRowCount(t));
        bool one = true, only = true;
        for (int32_t row = 0; row < rows; ++row) {
            int32_t bin = h->rowBins[row];
            if (bin < 0 || bin >= H->nFine) continue;
            int32_t b = (bin + H->binOffset) / H->binsPerBar;
            bool level = cellText(t, v, row) == w[2];
            if (level) {
                anyRow = true;
                if (bar >= 0 && b != bar) one = false;
                bar = b;
            }
        }
        if (bar < 0 || !one) continue;
        for (int32_t row = 0; row < rows; ++row) {
            int32_t bin = h->rowBins[row];
            if (bin >= 0 && bin < H->nFine && (bin + H->binOffset) / H->binsPerBar == bar &&
                cellText(t, v, row) != w[2])
                only = false;
        }
        hits.push_back({h, bar, only});
    }
    if (!anyRow) fail("no histogram of the front report has a row showing " + quoted(w[2]) + " in " + quoted(w[1]));
    if (hits.size() > 1) {
        std::vector<Hit> exact;
        for (const Hit &x : hits)
            if (x.only) exact.push_back(x);
        hits = exact;
    }
    if (hits.empty()) fail("no bar holds every row showing " + quoted(w[2]) + " in " + quoted(w[1]));
    if (hits.size() > 1) fail("several histograms have a bar of " + quoted(w[2]) + " in " + quoted(w[1]));
    DspHistLeaf *h = hits[0].leaf;
    HistRecord *H = h->hist;
    Rect fr = dspNodeRectOrPage(h->hd.frame);
    int32_t first, end;
    dspHistBarRange(H, hits[0].bar, &first, &end);
    bool vert = h->orientation != 'h';
    int32_t len = vert ? fr.bottom - fr.top : fr.right - fr.left;
    // The middle of the bar along the data axis, a pixel into it across.
    int32_t off = (int32_t)((int64_t)len * (first + end) / (2 * (int64_t)H->nFine));
    Point p = vert ? Point{(int16_t)(fr.bottom - off), (int16_t)(fr.left + 2)}
                   : Point{(int16_t)(fr.bottom - 2), (int16_t)(fr.left + off)};
    clickReportPoint(r, p, modifierWords(w, 3), "the bar of " + quoted(w[2]));
    settle();
}

// A text the front report shows (a legend entry, a label), once.
void clickTextLine(const std::vector<std::string> &w) {
    DocRecord *r = frontReport();
    std::vector<DspNode *> found;
    const std::string &text = w[1];
    nodesBelow(
        r->root,
        [&](DspNode *n) {
            if (!dspIsStrLeaf(n)) return false;
            const unsigned char *s = reinterpret_cast<DspStrLeaf *>(n)->string;
            return s && pstr(s) == text;
        },
        true, &found);
    if (found.empty()) fail("the front report shows no text " + quoted(text));
    if (found.size() > 1) fail("the front report shows the text " + quoted(text) + " " + std::to_string(found.size()) + " times");
    clickReportPoint(r, middleOf(dspNodeRect(found[0])), modifierWords(w, 2), "the text " + quoted(text));
    settle();
}

// ---- modeless dialogs ------------------------------------------------------------------

void modelessLine(const std::vector<std::string> &w) {
    if (w.size() < 3) fail("modeless needs an action and its text");
    DialogPtr d = frontModeless();
    const std::string &verb = w[1];
    DialogAction a{verb, w[2], w.size() > 3 ? w[3] : "", false, gLine};
    if (verb == "click" || verb == "check" || verb == "type") {
        need(w, 3, 3);
    } else if (verb == "key") {
        need(w, 3, 3);
        unsigned char ch;
        uint8_t code;
        if (!namedKey(w[2], &ch, &code)) fail("unknown key " + w[2]);
    } else if (verb == "select") {
        need(w, 3, 4);
        a.extend = w.size() == 4 && w[3] == "extend";
        if (w.size() == 4 && !a.extend) fail("select takes only \"extend\" after its text");
    } else if (verb == "role") {
        need(w, 4, 4);
    } else if (verb == "popup") {
        need(w, 4, 5);
        for (size_t i = 3; i < w.size(); ++i) TDAnswerText("popup", w[i].c_str());
        int16_t item = itemByText(d, w[2], "modeless dialog");
        clickItem(d, item, w[2], false, "modeless dialog");
        popUpUsed(w.size() - 3, "the pop-up of " + quoted(w[2]), std::vector<std::string>(w.begin() + 3, w.end()));
        return;
    } else {
        fail("unknown modeless action " + verb);
    }
    if (FrontWindow() != d && (verb == "type" || verb == "key")) fail("the modeless dialog is not the front window");
    doDialogAction(d, a, "modeless dialog");
    settle();
    if (verb == "role") {
        clickItem(d, itemByText(d, w[2], "modeless dialog"), w[2], false, "modeless dialog");
        settle();
    }
}

void runLine(const std::vector<std::string> &words);

// ---- the exerciser: every report pop-up item, box item and button once ------------

// Items whose work shows nowhere the exerciser looks, in every report.
const char *const kExQuiet[] = {
    "Help",            // the help viewer is the host's; the headless host shows none
    "Open All Below",   // the report opens with every outline open
    "Close All Below",  // the graphs' and charts' reports have no outline to close
};

// Items that take away the part they belong to, or hide what the other
// items change (exercise-last), wait until every other item is done.
std::vector<std::string> gLast;
bool exRemoves(const std::string &text) {
    return text.rfind("Remove", 0) == 0 || std::find(gLast.begin(), gLast.end(), text) != gLast.end();
}

// The lines since the last open: what opens the report again when one of
// its items closes it.
std::vector<std::pair<std::string, int>> gLaunchLines;
// Items (by a text of the path chosen) whose work shows nowhere the
// exerciser looks (exercise-allow), in the targets whose names hold the
// second text (all when it is empty).
std::vector<std::pair<std::string, std::string>> gAllowed;

struct ExPick {
    bool active = false;                // the next pop-up is the target's
    bool opened = false;                // it opened
    bool none = false;                  // it had no item left to choose
    bool removing = false;              // the items that remove parts come now
    bool current = false;               // the item chosen is the submenu's current one
    int16_t choiceNow = 0;              // a choice box's current choice (from 1), 0 for a menu
    int16_t mark = 0;                   // the mark of the item chosen, before
    std::string undoText;               // the item to switch back, with its mark before
    int16_t undoMark = 0;
    bool undoing = false;               // the item chosen switches the last one back
    bool followUp = false;              // the item chosen opened a pop-up menu of its own
    const std::vector<std::string> *done = nullptr;
    std::vector<std::string> path;      // the texts chosen, menu then submenus
    std::vector<int16_t> items;
};
ExPick gPick;
int gExModals;

// ---- what the items save, and the internal errors, on a changed table ------------

// A column an item saved: its cells, each row's key, and its formula's
// stored bytes when it has one (its values follow the table whatever the
// report kept).
struct ExSavedColumn {
    std::string name, formula;
    std::vector<std::string> keys, values;
    std::vector<bool> missing;
};
struct ExSavedItem {
    std::vector<ExSavedColumn> columns;
    bool said = false;
    bool launchPart = false;  // its item's pop-up or button was there when the report opened
    // What chooses it again: its target and the texts of the path (none for a button).
    std::string target;
    std::vector<std::string> path;
};
// While set, the exerciser records the columns each item saves, by the
// item, for its first report only (a report opened again after an item
// closed it is a fresh one).
std::map<std::string, ExSavedItem> *gExSaved;
WinObject *gExSavedReport;
std::vector<std::string> gExLaunchTargets;
// The item (its target and path) that first made each target of the first
// report appear, and the targets there before the item now chosen.
std::map<std::string, std::pair<std::string, std::vector<std::string>>> gExMadeBy;
std::vector<std::string> gExTargetsBefore;
// A run that only records what the items save, for reference: it takes
// no looks, so it names no item that did nothing.
bool gExReferenceRun;
std::vector<SmdVar *> gExColumnsBefore;
// The table of the report the last exercise line worked, the lines that
// launched it and the key column exercise-changed numbers its rows by.
SmdTable *gExTable;
std::vector<std::pair<std::string, int>> gExLaunch;
SmdVar *gExKey;
std::set<std::string> gExEditedKeys;  // the keys of the rows whose cells the changes edited
// While set, internal-error alerts are recorded here (and answered with
// their first button, which goes on).
std::vector<std::string> *gExFaults;

std::string exAlertText(void) {
    const AlertRecord *a = alertLast();
    std::string s;
    for (int i = 0; i < 4; ++i) s += pstr(a->text[i]);
    return shown(s);
}

bool exBugAlert(const char *kind) {
    // The go-ahead questions share the internal error's alert: its text tells them apart.
    if (!gExFaults || std::string(kind) != "alert" || alertLast()->alertId != alertBugId) return false;
    std::string text = exAlertText();
    if (text.find("Please report bug") == std::string::npos) return false;
    gExFaults->push_back("an internal-error alert: " + text);
    TDAnswer(kind, 1);
    return true;
}

bool exTableOpen(SmdTable *t);

bool exAllowed(const std::vector<std::string> &path, const std::string &key) {
    for (const std::string &t : path) {
        for (const char *q : kExQuiet)
            if (t == q) return true;
        for (const auto &a : gAllowed)
            if (a.first == t && key.find(a.second) != std::string::npos) return true;
    }
    return false;
}

std::string menuText(MenuHandle m, int16_t i) {
    Str255 s;
    GetItem(m, i, s);
    return pstr(s);
}

// A submenu longer than kExSubmenuAll items is a list of like values (the
// colours, the markers) that one code path takes: a few of them, spread
// over the list, stand for all, which keeps the run inside its time.
constexpr int kExSubmenuAll = 16;

// The enabled items of a menu and, for an item with a submenu, those of
// the submenu in its place, as paths of item numbers.
void leafPaths(MenuHandle m, std::vector<int16_t> prefix, std::vector<std::vector<int16_t>> *out, int depth) {
    if (!m || depth > 4) return;
    int16_t n = CountMItems(m), step = depth > 0 && n > kExSubmenuAll ? (int16_t)((n + 5) / 6) : 1;
    for (int16_t i = 1; i <= n; ++i) {
        if (!itemOn(m, i) || (step > 1 && (i - 1) % step != 0 && i != n)) continue;
        std::string t = menuText(m, i);
        if (t.empty() || t[0] == '-') continue;
        int16_t key = 0, mark = 0;
        GetItemCmd(m, i, &key);
        GetItemMark(m, i, &mark);
        std::vector<int16_t> p = prefix;
        p.push_back(i);
        if (key == hMenuCmd) {
            // A person meets an item whose submenu never opens.
            if (!GetMHandle(mark)) fail("the pop-up item " + quoted(t) + " opens no submenu");
            leafPaths(GetMHandle(mark), p, out, depth + 1);
        } else {
            out->push_back(p);
        }
    }
}

// A target's name without its numbers.
std::string exKind(const std::string &key) {
    std::string k;
    for (char c : key)
        if (!(c >= '0' && c <= '9') && c != '.') k += c;
    return k;
}

std::string pathName(const std::vector<std::string> &path) {
    std::string s;
    for (const std::string &t : path) s += (s.empty() ? "" : " > ") + quoted(t);
    return s;
}

int16_t exChooser(MenuInfo **menu, int16_t depth) {
    MenuHandle m = menu;
    if (depth > 0) return (size_t)depth < gPick.items.size() ? gPick.items[(size_t)depth] : 0;
    if (!gPick.active) {
        // A menu the chosen item opens is its answer; it is left unchosen.
        if (gPick.opened) gPick.followUp = true;
        return 0;
    }
    gPick.active = false;
    gPick.opened = true;
    // The item chosen last from this menu switched a state (its check mark
    // changed): it is switched back first, so that every item acts on the
    // report as it opened (a line hidden would hide what its colour does).
    if (!gPick.undoText.empty())
        for (int16_t i = 1; i <= CountMItems(m); ++i) {
            int16_t mark = 0;
            GetItemMark(m, i, &mark);
            if (menuText(m, i) != gPick.undoText || mark == gPick.undoMark || !itemOn(m, i)) continue;
            gPick.undoing = true;
            gPick.path = {gPick.undoText};
            gPick.items = {i};
            return i;
        }
    std::vector<std::vector<int16_t>> paths;
    leafPaths(m, {}, &paths, 0);
    for (const std::vector<int16_t> &p : paths) {
        std::vector<std::string> texts;
        MenuHandle at = m;
        bool checked = false;
        for (size_t k = 0; k < p.size(); ++k) {
            texts.push_back(menuText(at, p[k]));
            int16_t key = 0, mark = 0;
            GetItemCmd(at, p[k], &key);
            GetItemMark(at, p[k], &mark);
            if (key == hMenuCmd) at = GetMHandle(mark);
            else checked = mark != 0;
        }
        std::string name = pathName(texts);
        if (std::find(gPick.done->begin(), gPick.done->end(), name) != gPick.done->end()) continue;
        if (!gPick.removing && exRemoves(texts[0])) continue;
        gPick.path = texts;
        gPick.items = p;
        GetItemMark(m, p[0], &gPick.mark);
        // A submenu's checked item is the current choice: choosing it again
        // changes nothing.
        gPick.current = (checked && p.size() > 1) || (gPick.choiceNow > 0 && p[0] == gPick.choiceNow);
        return p[0];
    }
    gPick.none = true;
    return 0;
}

// Dialogs and alerts the items raise are answered as a person in a hurry
// does: Cancel where there is one, else the default button.
void exModalHook(const char *kind) {
    if (exBugAlert(kind)) return;
    std::string k = kind;
    if (k == "popup") return;
    if (++gExModals > 40) fail("more than 40 dialogs for one item");
    if (k == "pagesetup" || k == "printjob") {
        TDAnswer(kind, 2);
        return;
    }
    DialogPtr d = frontDialog();
    if (!d) return;
    DialogPeek p = (DialogPeek)d;
    int16_t answer = p->kitCancelItem > 0 ? p->kitCancelItem : 0;
    for (int16_t i = 1; !answer && i <= CountDITL(d); ++i) {
        Str255 s;
        if (kitDialogItemText(d, i, s) && pstr(s) == "Cancel") answer = i;
    }
    if (!answer) answer = p->aDefItem > 0 ? p->aDefItem : 1;
    TDAnswer(kind, answer);
}

// What a person sees change: the report's text and pixels, the windows
// and the table.
struct ExLook {
    std::string text, windows, table;
    std::vector<uint32_t> pixels;
    std::vector<int16_t> shape;
    bool operator==(const ExLook &o) const {
        return text == o.text && windows == o.windows && table == o.table && shape == o.shape && pixels == o.pixels;
    }
};

void exShape(DspNode *n, std::vector<int16_t> *out, int depth) {
    for (DspNode *c = n->firstChild; c && depth < 64; c = c->next) {
        out->insert(out->end(), {c->origin.h, c->origin.v, c->extent.h, c->extent.v, (int16_t)depth});
        exShape(c, out, depth + 1);
    }
}

bool objectAlive(WinObject *o) {
    for (WinObject *w = appState()->windowList; w; w = w->next)
        if (w == o) return true;
    return false;
}

ExLook exLook(WinObject *o) {
    ExLook l;
    for (WindowPeek w = (WindowPeek)FrontWindow(); w; w = w->nextWindow) {
        Str255 t;
        GetWTitle((WindowPtr)w, t);
        l.windows += (w->visible ? "+" : "-") + pstr(t) + "\n";
    }
    if (SmdTable *t = appCurrentTable()) {
        l.table = tableText() + rowStatesText();
        l.table += std::to_string(smdGetColCount(t));
    }
    if (!objectAlive(o)) return l;
    DocRecord *r = docOfObject(o);
    if (r && r->root) {
        docCopyText(o, 't');
        Handle h = NewHandle(0);
        int32_t offset = 0, n = h ? GetScrap(h, kitFourCC("TEXT"), &offset) : 0;
        if (h && n > 0) l.text.assign(*h, (size_t)n);
        if (h) DisposeHandle(h);
    }
    QDBuffer b;
    if (QDGetPortBuffer(o->window, &b) && b.pixels)
        l.pixels.assign(b.pixels, b.pixels + (size_t)b.rowBytes / 4 * (size_t)b.height);
    // The tree's shape: a part shown or hidden out of view shows there.
    if (r && r->root) exShape(r->root, &l.shape, 0);
    return l;
}

// A report item the exerciser works: a pop-up or choice box, a button, or
// a box button; named by the outlines it lies in and its place among their
// items of its kind.
struct ExTarget {
    std::string key, name;  // name: a button's title
    DspNode *node;          // null for a box button
    int32_t box;
};

std::string outlineName(DspNode *n) {
    for (int depth = 0; n && depth < 64; ++depth) {
        if (dspIsStrLeaf(n)) {
            const unsigned char *s = reinterpret_cast<DspStrLeaf *>(n)->string;
            return s ? pstr(s) : "";
        }
        DspNode *c = n->firstChild;
        while (c && !dspIsStrLeaf(c) && !c->firstChild) c = c->next;
        n = c;
    }
    return "";
}

bool nodeShown(const DspNode *n) {
    return n->origin.v > dspParkPoint.v / 2 && n->extent.v > n->origin.v && n->extent.h > n->origin.h;
}

// The text beside a pop-up (its outline's title, a fit's name), which
// names it better than its place: items that remove fits move the places.
std::string besideText(DspNode *parent, DspNode *popup) {
    for (DspNode *c = popup->next; c; c = c->next)
        if (!dspIsPopupLeaf(c) && !dspIsPopoverLeaf(c))
            if (std::string t = outlineName(c); !t.empty()) return t;
    return "";
}

void exTargetsBelow(DspNode *n, const std::string &path, std::map<std::string, int> *counts,
                    std::vector<ExTarget> *out, int depth) {
    for (DspNode *c = n ? n->firstChild : nullptr; c && depth < 64; c = c->next) {
        if (!nodeShown(c)) continue;
        if (dspIsReveal(c)) {
            std::string p = path + "/" + outlineName(c->firstChild);
            int k = ++(*counts)[p + "#outline"];
            if (k > 1) p += "#" + std::to_string(k);
            exTargetsBelow(c, p, counts, out, depth + 1);
            continue;
        }
        if (dspIsPopupLeaf(c) || dspIsPopoverLeaf(c)) {
            std::string key = path + " pop-up " + quoted(besideText(n, c));
            int k = ++(*counts)[key];
            out->push_back({k > 1 ? key + " " + std::to_string(k) : key, "", c, 0});
            continue;
        }
        if (dspIsButLeaf(c)) {
            const unsigned char *t = reinterpret_cast<DspButLeaf *>(c)->title;
            std::string name = t ? pstr(t) : "";
            out->push_back({path + " button " + std::to_string(++(*counts)[path + "#but" + name]), name, c, 0});
            continue;
        }
        exTargetsBelow(c, path, counts, out, depth + 1);
    }
}

std::vector<ExTarget> exTargets(WinObject *o) {
    std::vector<ExTarget> out;
    std::map<std::string, int> counts;
    exTargetsBelow(docOfObject(o)->root, "", &counts, &out, 0);
    // The box buttons' menus last: they hide and show whole parts.
    for (int32_t n = 1; n <= winBoxButtonCount(o); ++n) out.push_back({"box button " + std::to_string(n), "", nullptr, n});
    return out;
}

// A Cancel file answer waits for any file dialog meanwhile.
void exSettle(void) {
    rest();
    for (int turn = 0; turn < 20000 && windowJobRuns(); ++turn) appEventLoopTurn();
    rest();
    if (TDPendingAnswers()) fail("an answer left over: no pop-up menu or dialog took it");
}

// The window grows to show the whole report (up to a bound), so that its
// pixels show what an item changes anywhere in it.
bool exShowWhole(WinObject *o) {
    DocRecord *r = docOfObject(o);
    Rect p = o->window->portRect, c = *winContentRect(o);
    int16_t bar = (int16_t)((p.right - p.left) - (c.right - c.left));
    int16_t w = (int16_t)std::min(1000, std::max<int>(p.right - p.left, r->extent.h + bar + 8));
    int16_t h = (int16_t)std::min(1000, std::max<int>(p.bottom - p.top, r->extent.v + bar + 8));
    if (w == p.right - p.left && h == p.bottom - p.top) return false;
    Rect to{0, 0, h, w};
    winResize(o, &to);
    rest();
    return true;
}

void exScrollTop(WinObject *o) {
    Rect c = *winContentRect(o);
    if (c.top == 0 && c.left == 0) return;
    docScrollTo(o, Point{0, 0});
    rest();
}

// Scrolls the report until the item's middle shows, and returns where.
Point exBringIntoView(WinObject *o, DspNode *n) {
    Point mid = middleOf(dspNodeRect(n));
    Rect c = *winContentRect(o);
    if (mid.h < c.left || mid.h >= c.right || mid.v < c.top || mid.v >= c.bottom) {
        Point to{(int16_t)std::max(0, mid.v - (c.bottom - c.top) / 2), (int16_t)std::max(0, mid.h - (c.right - c.left) / 2)};
        docScrollTo(o, to);
        exSettle();
    }
    return mid;
}


// The launch lines run as the script ran them, with the script's answers.
WinObject *exOpenReport(void) {
    TDSetPopUpChooser(nullptr);
    TDSetModalHook(modalHook);
    TDDropFileAnswers();
    for (const auto &l : gLaunchLines) {
        gLine = l.second;
        std::vector<std::string> w = splitLine(l.first);
        if (!w.empty()) runLine(w);
    }
    TDSetModalHook(exModalHook);
    TDSetPopUpChooser(exChooser);
    WinObject *o = frontObject();
    if (!docOfObject(o) || !docOfObject(o)->root) fail("the lines before exercise opened no report");
    return o;
}

// The columns an item saves, recorded while gExSaved is set.
void exSavedBefore(WinObject *o) {
    if (!gExSaved || !exTableOpen(gExTable)) return;
    if (!gExSavedReport) {
        gExSavedReport = o;
        gExLaunchTargets.clear();
        for (const auto &x : exTargets(o)) gExLaunchTargets.push_back(x.key);
        gExMadeBy.clear();
    }
    gExTargetsBefore.clear();
    if (o == gExSavedReport)
        for (const auto &x : exTargets(o)) gExTargetsBefore.push_back(x.key);
    gExColumnsBefore.assign(smdGetVars(gExTable), smdGetVars(gExTable) + smdGetColCount(gExTable));
}

void exSavedAfter(WinObject *o, const std::string &key, const std::string &what, bool said,
                  const std::vector<std::string> &path) {
    if (gExSaved && o == gExSavedReport && objectAlive(o) && !gExTargetsBefore.empty())
        for (const auto &x : exTargets(o))
            if (std::find(gExTargetsBefore.begin(), gExTargetsBefore.end(), x.key) == gExTargetsBefore.end() &&
                !gExMadeBy.count(x.key) && !std::count(gExLaunchTargets.begin(), gExLaunchTargets.end(), x.key))
                gExMadeBy[x.key] = {key, path};
    if (!gExSaved || o != gExSavedReport || !exTableOpen(gExTable) || gExSaved->count(what)) return;
    SmdTable *t = gExTable;
    ExSavedItem item;
    item.said = said;
    item.target = key;
    item.path = path;
    item.launchPart = std::find(gExLaunchTargets.begin(), gExLaunchTargets.end(), key) != gExLaunchTargets.end();
    for (int32_t c = 0; c < smdGetColCount(t); ++c) {
        SmdVar *v = smdGetVar(t, c);
        if (std::find(gExColumnsBefore.begin(), gExColumnsBefore.end(), v) != gExColumnsBefore.end()) continue;
        ExSavedColumn s;
        s.name = shown(pstr(smdVarName(v)));
        if (smdVarFormula(v)) {
            Handle h = exprSaveForColumn(v);
            if (h && *h) s.formula.assign(*h, (size_t)GetHandleSize(h));
            if (h) DisposeHandle(h);
            if (s.formula.empty()) s.formula = "(a formula)";
        }
        for (int32_t row = 0; row < smdGetRowCount(t); ++row) {
            // Before the key column is added, the rows are still the launch rows.
            std::string key = !gExKey ? std::to_string(row + 1)
                              : smdVarIndex(t, gExKey) >= 0 && !smdIsMissing(t, gExKey, row) ? cellText(t, gExKey, row) : "";
            key.erase(0, key.find_first_not_of(' '));
            s.keys.push_back(key);
            s.values.push_back(cellText(t, v, row));
            s.missing.push_back(smdIsMissing(t, v, row));
        }
        item.columns.push_back(s);
    }
    (*gExSaved)[what] = item;
}

// exercise: each item of each pop-up menu of the front report (through
// their submenus), each item of its box buttons' menus and each of its
// buttons, once, the dialogs they raise answered with Cancel or their
// default; an item that changes nothing and says nothing stops the run.
void exerciseLine(void) {
    int line = gLine;
    WinObject *o = frontObject();
    if (!docOfObject(o) || !docOfObject(o)->root) fail("the front window is not a report");
    std::map<std::string, std::vector<std::string>> done;  // a target's items chosen
    std::vector<std::string> complete, pressed, dead;
    std::map<std::string, std::string> kinds;  // a target's kind and the target that stands for it
    std::map<std::string, std::pair<std::string, int16_t>> toggled;  // a target's last item and its mark before
    int reopened = 0, actions = 0;
    bool removing = false;
    bool trace = std::getenv("QOB_EXERCISE_TRACE") != nullptr;
    ExLook last;
    bool lastValid = false;
    WinObject *lastObject = nullptr;
    TDSetModalHook(exModalHook);
    TDSetPopUpChooser(exChooser);
    for (;;) {
        if (!objectAlive(o)) {
            if (++reopened > 30) fail("the report closed more than 30 times");
            o = exOpenReport();
            gLine = line;
        }
        if (FrontWindow() != o->window) {
            SelectWindow(o->window);
            exSettle();
        }
        ExTarget t{};
        bool found = false;
        for (const ExTarget &x : exTargets(o)) {
            if (std::find(complete.begin(), complete.end(), x.key) == complete.end() &&
                std::find(pressed.begin(), pressed.end(), x.key) == pressed.end()) {
                // Parts made by like items of one submenu (the polynomial
                // degrees, the spline stiffnesses) run one code path: the
                // first of them stands for all.
                if (x.node) {
                    std::string kind = exKind(x.key);
                    auto first = kinds.find(kind);
                    if (first != kinds.end() && first->second != x.key) continue;
                    kinds[kind] = x.key;
                }
                t = x;
                found = true;
                break;
            }
        }
        if (!found && !removing) {
            removing = true;
            complete.clear();
            continue;
        }
        if (!found) break;
        if (++actions > 3000) fail("more than 3000 report items");
        if (TDPendingFileAnswers() == 0) TDAnswerFile(nullptr);
        gExModals = 0;
        std::vector<std::string> &mine = done[t.key];
        bool isButton = t.node && dspIsButLeaf(t.node);
        // Looks are taken with the report at its top, where the plots
        // that most items change lie; what the last item left is what this
        // one starts from.
        if (exShowWhole(o) || lastObject != o) lastValid = false;
        exScrollTop(o);
        if (!lastValid && !gExReferenceRun) last = exLook(o);
        ExLook before = std::move(last);
        lastValid = false;
        Point at{0, 0};
        if (t.node) at = exBringIntoView(o, t.node);
        int32_t beeps = TDBeepCount(), files = TDPendingFileAnswers();
        gPick = ExPick{};
        gPick.active = !isButton;
        gPick.removing = removing;
        if (t.node && dspIsPopoverLeaf(t.node)) {
            const int32_t *now = reinterpret_cast<DspPopoverLeaf *>(t.node)->current;
            gPick.choiceNow = now ? (int16_t)(*now + 1) : 0;
        }
        gPick.done = &mine;
        if (auto u = toggled.find(t.key); u != toggled.end()) {
            gPick.undoText = u->second.first;
            gPick.undoMark = u->second.second;
        }
        exSavedBefore(o);
        std::string what;
        if (isButton) {
            what = "the button " + quoted(t.name) + " of " + t.key;
            pressed.push_back(t.key);
            clickReportPoint(docOfObject(o), at, 0, what);
        } else if (t.node) {
            clickReportPoint(docOfObject(o), at, 0, "the pop-up " + t.key);
        } else {
            Rect p = o->window->portRect;
            TDClick(screenPoint(o->window, (int16_t)(16 * (t.box - 1) + 8), (int16_t)(p.bottom - p.top - 8)), 0);
        }
        for (int turn = 0; turn < 20000 && TDPendingInput(); ++turn) appEventLoopTurn();
        if (!isButton) {
            // A box button may claim the click and open nothing.
            if (!gPick.opened && t.node) dead.push_back("the pop-up " + t.key + " (it did not open)");
            if (!gPick.opened || gPick.none) {
                complete.push_back(t.key);
                exSettle();
                continue;
            }
            toggled.erase(t.key);
            if (gPick.undoing) {
                if (trace) std::fprintf(stderr, "exercise: (back) %s of %s\n", pathName(gPick.path).c_str(), t.key.c_str());
                exSettle();
                lastValid = false;
                continue;
            }
            mine.push_back(pathName(gPick.path));
            if (gPick.path.size() == 1) toggled[t.key] = {gPick.path[0], gPick.mark};
            what = "the item " + pathName(gPick.path) + " of " + t.key;
        }
        if (trace) std::fprintf(stderr, "exercise: %s\n", what.c_str());
        exSettle();
        bool said = gExModals > 0 || TDBeepCount() != beeps || TDPendingFileAnswers() != files || gPick.followUp;
        exSavedAfter(o, t.key, what, said, isButton ? std::vector<std::string>{} : gPick.path);
        if (!objectAlive(o)) continue;
        if (FrontWindow() == o->window && !gExReferenceRun) {
            exScrollTop(o);
            last = exLook(o);
            lastValid = true;
            lastObject = o;
        }
        if (said || gPick.current || exAllowed(isButton ? std::vector<std::string>{t.name} : gPick.path, t.key)) continue;
        if (lastValid && last == before) dead.push_back(what);
    }
    TDSetPopUpChooser(nullptr);
    TDSetModalHook(modalHook);
    TDDropFileAnswers();
    gLine = line;
    if (!dead.empty()) {
        std::string msg = std::to_string(dead.size()) + " report items did nothing and said nothing:";
        for (const std::string &d : dead) msg += "\n  " + d;
        fail(msg);
    }
}

// ---- exercise-changed: the report again after its table changed under it ---------

// The window of the table's spreadsheet view, or none when it is closed.
WinObject *exTableWindow(SmdTable *t) {
    for (WinObject *w = appState()->windowList; t && w; w = w->next)
        if (SvdView *v = svdViewOf(w); v && v->table == t) return w;
    return nullptr;
}
bool exTableOpen(SmdTable *t) { return exTableWindow(t) != nullptr; }

std::string exTextOf(WinObject *o) {
    docCopyText(o, 't');
    Handle h = NewHandle(0);
    int32_t offset = 0, n = h ? GetScrap(h, kitFourCC("TEXT"), &offset) : 0;
    std::string text = h && n > 0 ? std::string(*h, (size_t)n) : std::string();
    if (h) DisposeHandle(h);
    return text;
}

void exCloseWindow(WinObject *o) {
    if (objectAlive(o) && o->cls && o->cls->winCloseProc) o->cls->winCloseProc(o, winCloseUser);
    settle();
}

// Closes the table's reports, and the modeless dialogs (the launch dialogs
// kept open), as a person closes each.
void exCloseReports(SmdTable *t) {
    for (int guard = 0; guard < 100; ++guard) {
        WinObject *found = nullptr;
        for (WinObject *w = appState()->windowList; w && !found; w = w->next) {
            DocRecord *r = docOfObject(w);
            if ((r && r->table == t) || (w->cls && w->cls->kind == winKindDialog)) found = w;
        }
        if (!found) return;
        exCloseWindow(found);
        if (objectAlive(found)) fail("a report or dialog did not close");
    }
}

// Alerts the changes raise: internal errors are faults; the others are
// answered as the exerciser answers them, their texts kept.
std::vector<std::string> gExAlerts;
void exChangeHook(const char *kind) {
    if (exBugAlert(kind)) return;
    if (!gActions.empty() || std::string(kind) == "popup") {
        modalHook(kind);
        return;
    }
    if (std::string(kind) == "alert") {
        // The texts the alert shows (not every alert goes through alertShow).
        std::string text;
        if (DialogPtr d = frontDialog())
            for (int16_t i = 1; i <= CountDITL(d); ++i) {
                Str255 t;
                if (kitDialogItemText(d, i, t) && t[0]) text += (text.empty() ? "" : " ") + shown(pstr(t));
            }
        gExAlerts.push_back(text);
        if (std::getenv("QOB_EXERCISE_TRACE")) std::fprintf(stderr, "exercise-changed: alert %s\n", text.c_str());
    }
    exModalHook(kind);
}

void exRestoreRoles(SmdTable *t);

// A fresh report on the table as it is now: the launch lines with the
// table's window in front.
WinObject *exLaunchFresh(bool refusable = false, std::string *refused = nullptr) {
    int line = gLine;
    for (int guard = 0; guard < 20; ++guard) {
        WinObject *d = nullptr;
        for (WinObject *w = appState()->windowList; w && !d; w = w->next)
            if (w->cls && w->cls->kind == winKindDialog) d = w;
        if (!d) break;
        exCloseWindow(d);
    }
    WinObject *tw = exTableWindow(gExTable);
    if (!tw) fail("the exercised report's table is closed");
    SelectWindow(tw->window);
    settle();
    exRestoreRoles(gExTable);
    TDSetModalHook(exChangeHook);
    gExAlerts.clear();
    std::vector<WinObject *> before;
    for (WinObject *w = appState()->windowList; w; w = w->next) before.push_back(w);
    for (const auto &l : gExLaunch) {
        gLine = l.second;
        std::vector<std::string> w = splitLine(l.first);
        if (!w.empty()) runLine(w);
    }
    gLine = line;
    for (WindowPeek w = (WindowPeek)FrontWindow(); w; w = w->nextWindow) {
        WinObject *o = winObjectOf((WindowPtr)w);
        if (o && docOfObject(o) && docOfObject(o)->root && std::find(before.begin(), before.end(), o) == before.end()) {
            SelectWindow(o->window);
            settle();
            return o;
        }
    }
    // A platform may refuse the changed table, saying why.
    if (refusable && !gExAlerts.empty()) {
        *refused = gExAlerts[0];
        return nullptr;
    }
    fail("the launch lines opened no report on the changed table");
}

// Row states the items leave (rows excluded, coloured) are put back, so
// that each run starts from the table the last one did.
void exRestoreStates(SmdTable *t, const std::vector<uint16_t> &states) {
    const uint16_t *now = smdGetRowStates(t);
    for (int32_t row = 0; now && row < smdGetRowCount(t) && row < (int32_t)states.size(); ++row)
        if (now[row] != states[row]) rowStateSetOne(t, row, states[row]);
    settle();
}
std::vector<uint16_t> exStates(SmdTable *t) {
    const uint16_t *s = smdGetRowStates(t);
    return s ? std::vector<uint16_t>(s, s + smdGetRowCount(t)) : std::vector<uint16_t>();
}

// The numeric parameters of the table's formulas (a nonlinear fit leaves
// its estimates there, and the next fit starts from them), by column.
struct ExParm {
    SmdVar *column;
    int32_t index;
    ExprParmEntry entry;
};
std::vector<ExParm> exFormulaParms(SmdTable *t) {
    std::vector<ExParm> out;
    for (int32_t c = 0; c < smdGetColCount(t); ++c) {
        SmdVar *v = smdGetVar(t, c);
        ExprRecord *rec = smdVarFormula(v);
        for (int32_t i = 0; rec && i < exprParmCount(rec, kCodeParm); ++i) {
            ExParm p{v, i, {}};
            if (exprParmGetEntry(rec, kCodeParm, i, &p.entry) == noErr && p.entry.kind == 1) out.push_back(p);
        }
    }
    return out;
}
void exRestoreFormulaParms(SmdTable *t, const std::vector<ExParm> &parms) {
    std::vector<ExprRecord *> changed;
    for (const ExParm &p : parms) {
        ExprRecord *rec = smdVarIndex(t, p.column) >= 0 ? smdVarFormula(p.column) : nullptr;
        ExprParmEntry now{};
        if (!rec || p.index >= exprParmCount(rec, kCodeParm) || exprParmGetEntry(rec, kCodeParm, p.index, &now) != noErr ||
            now.kind != 1 || std::memcmp(&now.value, &p.entry.value, sizeof now.value) == 0)
            continue;
        exprParmPutEntry(rec, kCodeParm, p.index, &p.entry);
        if (std::find(changed.begin(), changed.end(), rec) == changed.end()) changed.push_back(rec);
    }
    for (ExprRecord *rec : changed) exprEvalNow(rec);
    settle();
}

// The exerciser on the report, every item's saved columns recorded. What
// the run leaves in the table (row states, formula parameters) is put
// back, so that the next run starts from the table this one did.
void exRecordRun(WinObject *o, std::map<std::string, ExSavedItem> *saved, bool reference) {
    std::vector<uint16_t> states = exStates(gExTable);
    std::vector<ExParm> parms = exFormulaParms(gExTable);
    SelectWindow(o->window);
    settle();
    gExSaved = saved;
    gExSavedReport = nullptr;
    gLaunchLines = gExLaunch;
    gExReferenceRun = reference;
    exerciseLine();
    gExReferenceRun = false;
    gExSaved = nullptr;
    gLaunchLines.clear();
    TDSetModalHook(exChangeHook);
    exCloseReports(gExTable);
    if (exTableOpen(gExTable)) exRestoreStates(gExTable, states), exRestoreFormulaParms(gExTable, parms);
}

// The column the report uses: the first one a launch line gives a role.
SmdVar *exUsedColumn(SmdTable *t) {
    for (const auto &l : gExLaunch) {
        std::vector<std::string> w = splitLine(l.first);
        if (w.size() == 4 && (w[0] == "dialog" || w[0] == "modeless") && w[1] == "role")
            for (int32_t c = 0; c < smdGetColCount(t); ++c)
                if (pstr(smdVarName(smdGetVar(t, c))) == macText(w[3])) return smdGetVar(t, c);
    }
    fail("no launch line gives a column a role");
}

// The key column: each row's number when the report was launched, so
// that a row is known wherever it has moved to; rows added later have none.
void exAddKey(SmdTable *t) {
    Str255 name;
    toPascal("Row Key", name);
    smdUniqueVarName(t, name, 1);
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (!v || smdAddVar(t, v, -1) < 0) fail("cannot add the key column");
    std::vector<double> keys((size_t)smdGetRowCount(t));
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = (double)(i + 1);
    if (!keys.empty() && !smdVarSetCells(t, v, 0, (int32_t)keys.size(), keys.data(), 8)) fail("cannot fill the key column");
    gExKey = v;
    settle();
}

// The changes, each as a person makes it in the table's window; what each
// did, for the messages.
const char *const kExChanges[] = {
    "3 rows appended (copies of rows 1 to 3)",
    "rows 1 and 2 deleted",
    "2 empty rows inserted in the middle",
    "a cell of the used column edited",
    "the used column asked to be deleted",
};

// False when the report's column went: nothing after can be checked.
bool exChange(int which, SmdTable *t, SmdVar *used, std::vector<std::string> *faults) {
    WinObject *tw = exTableWindow(t);
    if (!tw) fail("the table closed");
    SvdView *v = svdViewOf(tw);
    SelectWindow(tw->window);
    settle();
    int32_t n = smdGetRowCount(t);
    gExAlerts.clear();
    if (which == 0) {
        if (n < 3) fail("the table has fewer than 3 rows to change");
        if (!svdAddRows(tw, v, 3, -1)) fail("Add Rows added none");
        settle();
        for (int32_t c = 0; c < smdGetColCount(t); ++c) {
            SmdVar *col = smdGetVar(t, c);
            if (col == gExKey || smdVarFormula(col) || smdVarType(col) == smdRowState) continue;
            // A text copied is marked, so that a category stays one row's
            // (a chart summarises repeated categories first).
            for (int32_t i = 0; i < 3; ++i) {
                Str255 s;
                std::string text = cellText(t, col, i);
                toPascal(smdVarType(col) == smdCharacter && !text.empty() ? text + " copy" : text, s);
                smdVarSetCellText(t, col, n + i, s);
            }
        }
    } else if (which == 1) {
        svdRowHeaderClick(tw, 0, 0);
        svdRowHeaderClick(tw, 1, shiftKey);
        settle();
        runLine({"menu", "Rows", "Delete Rows"});
        if (smdGetRowCount(t) != n - 2) fail("Delete Rows did not delete rows 1 and 2");
    } else if (which == 2) {
        if (!svdAddRows(tw, v, 2, n / 2)) fail("Add Rows inserted none");
    } else if (which == 3) {
        // A row before the inserted ones takes another row's value.
        int32_t row = n / 2 - 2 > 0 ? n / 2 - 2 : 0;
        std::string now = cellText(t, used, row);
        std::string key = cellText(t, gExKey, row);
        key.erase(0, key.find_first_not_of(' '));
        gExEditedKeys.insert(key);
        for (int32_t other = 0; other < n; ++other) {
            std::string s = cellText(t, used, other);
            if (s == now || smdIsMissing(t, used, other)) continue;
            Str255 p;
            toPascal(s, p);
            smdVarSetCellText(t, used, row, p);
            break;
        }
    } else {
        int32_t index = svdColumnIndex(v, used);
        if (index < 0) fail("the used column is not shown in the table's window");
        svdColumnClick(tw, index, 0, nullptr);
        settle();
        runLine({"menu", "Cols", "Delete Columns"});
        bool kept = smdVarIndex(t, used) >= 0;
        bool refused = false;
        for (const std::string &a : gExAlerts) refused = refused || a.find("in use") != std::string::npos;
        if (!refused) faults->push_back(kept ? "Delete Columns kept the column the report uses without the alert that it is in use"
                                             : "Delete Columns deleted the column the report uses, with no alert");
        if (!kept) return false;
        svdColumnClick(tw, -1, 0, nullptr);
    }
    settle();
    return true;
}

// Deletes the rows with no key (added since the launch) as a person does:
// selected, then Rows > Delete Rows. False when there were none.
bool exDeleteRowsAddedSince(SmdTable *t) {
    WinObject *tw = exTableWindow(t);
    if (!tw || !gExKey || smdVarIndex(t, gExKey) < 0) return false;
    SelectWindow(tw->window);
    settle();
    rowStateDeselectAll(t, rsSelected);
    int32_t n = smdGetRowCount(t), count = 0;
    for (int32_t row = 0; row < n; ++row)
        if (smdIsMissing(t, gExKey, row)) rowStateSetOne(t, row, (uint16_t)(smdGetRowStates(t)[row] | rsSelected)), ++count;
    settle();
    if (!count) return false;
    runLine({"menu", "Rows", "Delete Rows"});
    if (smdGetRowCount(t) != n - count) fail("Delete Rows did not delete the rows added since the launch");
    return true;
}

// The first line where two texts differ, for the message.
std::string exFirstDifference(const std::string &got, const std::string &want, const char *other = "the fresh report has") {
    size_t at = 0, line = 1, start = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
        if (got[at] == '\r' || got[at] == '\n') {
            if (got[at] == '\r' || at == 0 || got[at - 1] != '\r') ++line;
            start = at + 1;
        }
        ++at;
    }
    auto lineFrom = [&](const std::string &s) {
        size_t end = s.find_first_of("\r\n", start);
        return shown(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    };
    return "line " + std::to_string(line) + ": \"" + lineFrom(got) + "\" where " + other + " \"" + lineFrom(want) + "\"";
}

// A saved column by key against a reference column by key: every keyed
// row holds its key's value there, every row without a key is missing.
bool exSameByKey(const ExSavedColumn &s, const ExSavedColumn &r) {
    std::map<std::string, std::string> valueOf;
    for (size_t i = 0; i < r.keys.size() && i < r.values.size(); ++i)
        if (!r.keys[i].empty()) valueOf[r.keys[i]] = r.values[i];
    for (size_t i = 0; i < s.values.size(); ++i) {
        if (s.keys[i].empty()) {
            if (!s.missing[i]) return false;
            continue;
        }
        auto v = valueOf.find(s.keys[i]);
        if (v == valueOf.end() || v->second != s.values[i]) return false;
    }
    return true;
}

// Saved columns against the reference run's, item by item: by row key
// against the launch report's (rows with no key must be missing), or row
// by row against a fresh report's on the changed table. Where given, a
// column that differs passes when it is the fresh report's (`fresh`), or,
// by key, that of a fresh report on the launch rows left (`left`).
void exCompareSaved(const std::map<std::string, ExSavedItem> &got, const std::map<std::string, ExSavedItem> &want,
                    bool byKey, std::vector<std::string> *faults, const std::map<std::string, ExSavedItem> *fresh = nullptr,
                    const std::map<std::string, ExSavedItem> *left = nullptr) {
    const char *other = byKey ? "the launch report" : "a fresh report on the changed table";
    for (const auto &g : got) {
        auto w = want.find(g.first);
        if (w == want.end()) continue;
        const ExSavedItem &a = g.second, &b = w->second;
        // A part added after the changes is computed on the rows left: its
        // saves have no launch values to compare with.
        if (byKey && !(a.launchPart && b.launchPart)) continue;
        if (a.columns.size() != b.columns.size()) {
            // A report that cannot follow may say so and write nothing.
            if (!(a.columns.empty() && a.said))
                faults->push_back(g.first + " saved " + std::to_string(a.columns.size()) + " columns, " + other + " " +
                                  std::to_string(b.columns.size()));
            continue;
        }
        for (size_t c = 0; c < a.columns.size(); ++c) {
            const ExSavedColumn &s = a.columns[c], &r = b.columns[c];
            std::string where = g.first + ", column " + quoted(macText(s.name));
            // A formula column follows the table: by key, its values are
            // checked on the rows whose cells did not change.
            bool formula = !s.formula.empty() || !r.formula.empty();
            std::map<std::string, size_t> rowOfKey;
            for (size_t i = 0; i < r.keys.size(); ++i)
                if (!r.keys[i].empty()) rowOfKey[r.keys[i]] = i;
            int wrong = 0;
            std::string first;
            for (size_t i = 0; i < s.values.size(); ++i) {
                bool ok;
                std::string expected;
                if (byKey) {
                    auto k = rowOfKey.find(s.keys[i]);
                    if (formula && (s.keys[i].empty() || k == rowOfKey.end() || gExEditedKeys.count(s.keys[i]))) continue;
                    if (s.keys[i].empty() || k == rowOfKey.end()) {
                        ok = s.missing[i];
                        expected = "missing (a row the report was not made from)";
                    } else {
                        ok = s.values[i] == r.values[k->second];
                        expected = r.values[k->second] + " (launch row " + s.keys[i] + ")";
                    }
                } else {
                    ok = i < r.values.size() && s.values[i] == r.values[i];
                    expected = i < r.values.size() ? r.values[i] : "no row";
                }
                if (ok) continue;
                if (!wrong++) first = "row " + std::to_string(i + 1) + " holds " + quoted(s.values[i]) + " where " + other + " gives " + shown(expected);
            }
            if (!byKey && s.values.size() != r.values.size()) wrong++;
            // A report whose figures were made again since (an option
            // that fits anew on the rows as they are) saves what a fresh
            // report on the changed table saves.
            if (wrong && fresh)
                if (auto f = fresh->find(g.first); f != fresh->end() && c < f->second.columns.size() &&
                                                   f->second.columns[c].values == s.values)
                    wrong = 0;
            // One that fits anew on the launch rows left (k-means' passes)
            // saves what a fresh report on those rows saves, row by row.
            if (wrong && left)
                if (auto l = left->find(g.first); l != left->end() && c < l->second.columns.size() &&
                                                  exSameByKey(s, l->second.columns[c]))
                    wrong = 0;
            if (wrong)
                faults->push_back(where + ": " + std::to_string(wrong) + " rows differ from " + other +
                                  (left ? " (and from a fresh report's, on the changed table and on the launch rows left)"
                                   : fresh ? " (and from a fresh report's)" : "") +
                                  "; " + first);
        }
    }
}

// Faults a script names as known (exercise-known), each with the text of
// the fault it stands for: a fault whose message holds the first text is
// reported on stderr and passes; a known fault that no longer shows stops
// the run, so that its line goes once the fault is mended.
std::vector<std::pair<std::string, int>> gExKnown;

// The table's roles as they were before the launch lines first ran: a
// launch dialog leaves its Label, Freq and Weight columns as the table's
// roles, and opens next time with them filled in.
struct ExRoles {
    SmdTable *table = nullptr;
    SmdVar *weight = nullptr, *freq = nullptr, *label = nullptr;
    std::vector<std::pair<SmdVar *, int8_t>> columns;
};
ExRoles gExRolesNow, gExRoles;
// The table's row states when the exercise line began, put back before
// the changes: the items had coloured and marked rows.
std::vector<uint16_t> gExStates;

ExRoles exRolesOf(SmdTable *t) {
    ExRoles r;
    if (!t) return r;
    r.table = t;
    r.weight = t->weightVar, r.freq = t->freqVar, r.label = t->labelVar;
    for (int32_t c = 0; c < smdGetColCount(t); ++c) r.columns.push_back({smdGetVar(t, c), smdGetVar(t, c)->role});
    return r;
}
void exSnapshotRoles(void) { gExRolesNow = exRolesOf(appCurrentTable()); }

void exPutRoles(SmdTable *t, const ExRoles &roles) {
    if (roles.table != t) return;
    auto present = [t](SmdVar *v) { return v && smdVarIndex(t, v) >= 0 ? v : nullptr; };
    t->weightVar = present(roles.weight), t->freqVar = present(roles.freq), t->labelVar = present(roles.label);
    for (int32_t c = 0; c < smdGetColCount(t); ++c) smdGetVar(t, c)->role = 0;
    for (const auto &r : roles.columns)
        if (present(r.first)) r.first->role = r.second;
}
void exRestoreRoles(SmdTable *t) { exPutRoles(t, gExRoles); }

std::map<std::string, ExSavedItem> gExFirstRun;

// The table as the exercise line found it, for exercise-random to start
// each sequence from: its columns, their numbers or texts, its row states.
struct ExTableSnapshot {
    std::vector<SmdVar *> columns;
    std::vector<std::vector<double>> numbers;
    std::vector<std::vector<std::string>> texts;
    std::vector<uint16_t> states;
};
ExTableSnapshot gExSnapshot;

ExTableSnapshot exSnapshot(SmdTable *t) {
    ExTableSnapshot s;
    int32_t n = smdGetRowCount(t);
    for (int32_t c = 0; c < smdGetColCount(t); ++c) {
        SmdVar *v = smdGetVar(t, c);
        s.columns.push_back(v);
        std::vector<double> d;
        std::vector<std::string> x;
        if (smdVarFormula(v)) {
        } else if (smdVarType(v) == smdNumeric) {
            d.resize((size_t)n);
            if (n) smdVarValues(t, v, 0, n, d.data());
        } else if (smdVarType(v) == smdCharacter) {
            for (int32_t row = 0; row < n; ++row) x.push_back(cellText(t, v, row));
        }
        s.numbers.push_back(d);
        s.texts.push_back(x);
    }
    s.states = exStates(t);
    return s;
}

// What exercise-changed starts from: the launch lines of the exercise
// line and its report's table.
void exRemember(void) {
    gExLaunch = gLaunchLines;
    gExRoles = gExRolesNow;
    DocRecord *r = docOfObject(frontObject());
    gExTable = r ? r->table : nullptr;
    gExStates = gExTable ? exStates(gExTable) : std::vector<uint16_t>();
    gExSnapshot = gExTable ? exSnapshot(gExTable) : ExTableSnapshot();
    // What the exercise line's items save on the table as launched: the
    // launch values exercise-changed holds a report that keeps them to.
    gExFirstRun.clear();
    gExSaved = gExTable ? &gExFirstRun : nullptr;
    gExSavedReport = nullptr;
    gExKey = nullptr;
}

// A report that keeps its launch rows, after the changes: a click on the
// marker of a launch row still in the table (neither excluded nor hidden)
// selects the row that holds that row's key, or one whose own marker sits
// on the same pixel (or the next). One fault for each leaf, at its first wrong point.
void exCheckMarkers(WinObject *o, SmdTable *t, std::vector<std::string> *faults) {
    DocRecord *d = docOfObject(o);
    if (!d || !gExKey || smdVarIndex(t, gExKey) < 0) return;
    settle();
    int32_t n = smdGetRowCount(t);
    std::map<int32_t, int32_t> rowOfLaunch;
    std::vector<int32_t> launchOfRow((size_t)n, -1);
    for (int32_t r = 0; r < n; r++) {
        if (smdIsMissing(t, gExKey, r)) continue;
        double k = 0;
        smdVarValue(t, gExKey, r, &k);
        rowOfLaunch[(int32_t)k - 1] = r;
        launchOfRow[(size_t)r] = (int32_t)k - 1;
    }
    std::vector<DspNode *> leaves;
    dsptest::markLeaves(d->root, &leaves);
    int32_t clicked = 0;
    for (size_t k = 0; k < leaves.size(); k++) {
        DspMarkFLeaf *m = reinterpret_cast<DspMarkFLeaf *>(leaves[k]);
        if (m->report != d || !m->listener || !m->hd.frame) continue;
        auto launchOf = [&](int32_t i) { return m->subset ? m->subset[i] : i; };
        auto samePixel = [&](int32_t launch, Point p) {
            for (int32_t j = 0; j < m->count; j++)
                if (launchOf(j) == launch) {
                    Point q = dsptest::markPixel(leaves[k], j);
                    if (std::abs(q.h - p.h) <= 1 && std::abs(q.v - p.v) <= 1) return true;
                }
            return false;
        };
        Rect f = dspNodeRectOrPage(m->hd.frame);
        for (int32_t i = 0, tried = 0; i < m->count && tried < 40; i++) {
            auto it = rowOfLaunch.find(launchOf(i));
            if (it == rowOfLaunch.end() || (smdGetRowStates(t)[it->second] & (rsExcluded | rsHidden))) continue;
            Point p = dsptest::markPixel(leaves[k], i);
            if (p.h < f.left || p.h > f.right || p.v < f.top || p.v > f.bottom) continue;
            tried++, clicked++;
            std::vector<int32_t> got = dsptest::pickRows(leaves[k], i);
            bool ok = got.size() == 1 && (got[0] == it->second || samePixel(launchOfRow[(size_t)got[0]], p));
            if (ok) continue;
            faults->push_back("a click on marker " + std::to_string(i + 1) + " of plot " + std::to_string(k + 1) +
                              " (launch row " + std::to_string(launchOf(i) + 1) + ", now row " +
                              std::to_string(it->second + 1) + ") selects " +
                              (got.empty() ? std::string("no row") : "row " + std::to_string(got[0] + 1)));
            break;
        }
    }
    if (std::getenv("QOB_EXERCISE_TRACE"))
        std::fprintf(stderr, "exercise-changed: %d markers of %zu plots clicked\n", clicked, leaves.size());
    rowStateDeselectAll(t, rsSelected);
    settle();
}

void exChangedLine(const std::string &mode) {
    bool recompute = mode == "recompute";
    if (!recompute && mode != "launch") fail("exercise-changed takes recompute or launch");
    if (gExLaunch.empty() || !exTableOpen(gExTable)) fail("exercise-changed needs an exercise line before it, its table open");
    int line = gLine;
    bool trace = std::getenv("QOB_EXERCISE_TRACE") != nullptr;
    SmdTable *t = gExTable;
    std::vector<std::string> faults;
    gExFaults = &faults;
    gExEditedKeys.clear();
    TDSetModalHook(exChangeHook);
    // The reports the exercise line left go first: each run starts from one.
    exCloseReports(t);
    if ((int32_t)gExStates.size() == smdGetRowCount(t)) exRestoreStates(t, gExStates);
    // The script goes on with the table's roles as they were.
    ExRoles scriptRoles = exRolesOf(t);
    SmdVar *used = exUsedColumn(t);
    exAddKey(t);
    std::map<std::string, ExSavedItem> atLaunch, changed, fresh;
    if (!recompute) atLaunch = gExFirstRun;
    WinObject *o = exLaunchFresh();
    for (int c = 0; c < 5; ++c) {
        size_t before = faults.size();
        if (trace) std::fprintf(stderr, "exercise-changed: %s\n", kExChanges[c]);
        bool goOn = exChange(c, t, used, &faults);
        for (size_t f = before; f < faults.size(); ++f) faults[f] = std::string(kExChanges[c]) + ": " + faults[f];
        if (!goOn) {
            o = nullptr;
            break;
        }
        if (!objectAlive(o)) {
            faults.push_back("the report closed after " + std::string(kExChanges[c]));
            break;
        }
        if (!recompute) continue;
        std::string now = exTextOf(o), refused;
        WinObject *f = exLaunchFresh(true, &refused);
        if (!f) {
            std::fprintf(stderr, "%s:%d: note: after %s, a fresh report is refused: %s\n", gScript.c_str(), line, kExChanges[c],
                         refused.c_str());
            continue;
        }
        std::string want = exTextOf(f);
        exCloseWindow(f);
        if (now != want)
            faults.push_back("after " + std::string(kExChanges[c]) + ", the report's text differs from a fresh report's on the changed table at " +
                             exFirstDifference(now, want));
    }
    gLine = line;
    if (!recompute && o && objectAlive(o)) exCheckMarkers(o, t, &faults);
    if (o && objectAlive(o)) {
        exRecordRun(o, &changed, false);
        // Launch figures first; where they differ, a fresh report's.
        std::vector<std::string> byKey;
        if (!recompute) exCompareSaved(changed, atLaunch, true, &byKey);
        std::string refused;
        WinObject *f = recompute || !byKey.empty() ? exLaunchFresh(true, &refused) : nullptr;
        if (f) exRecordRun(f, &fresh, true);
        else if (recompute || !byKey.empty())
            std::fprintf(stderr, "%s:%d: note: a fresh report is refused: %s\n", gScript.c_str(), line, refused.c_str());
        if (recompute) exCompareSaved(changed, fresh, false, &faults);
        else if (!byKey.empty()) {
            std::vector<std::string> still;
            exCompareSaved(changed, atLaunch, true, &still, f ? &fresh : nullptr);
            // Last, a fresh report on the launch rows left: the rows added
            // since deleted from the table (which goes on so).
            std::map<std::string, ExSavedItem> left;
            if (!still.empty() && exDeleteRowsAddedSince(t)) {
                if (WinObject *l = exLaunchFresh(true, &refused)) exRecordRun(l, &left, true);
                else std::fprintf(stderr, "%s:%d: note: a fresh report on the launch rows left is refused: %s\n", gScript.c_str(), line,
                                  refused.c_str());
                still.clear();
                exCompareSaved(changed, atLaunch, true, &still, f ? &fresh : nullptr, &left);
            }
            faults.insert(faults.end(), still.begin(), still.end());
        }
        if (trace)
            for (const auto &i : changed)
                if (!i.second.columns.empty())
                    std::fprintf(stderr, "exercise-changed: %s saved %zu columns (%s)\n", i.first.c_str(), i.second.columns.size(),
                                 (recompute ? fresh : atLaunch).count(i.first) ? "compared" : "no reference");
    }
    gLine = line;
    gExFaults = nullptr;
    gExKey = nullptr;
    // ... and with its table in front, the current table, whatever tables
    // the items made.
    if (WinObject *tw = exTableWindow(t)) {
        exPutRoles(t, scriptRoles);
        SelectWindow(tw->window);
        settle();
    }
    TDSetModalHook(modalHook);
    std::vector<bool> hit(gExKnown.size());
    std::string msg;
    int count = 0;
    for (const std::string &f : faults) {
        bool known = false;
        for (size_t k = 0; k < gExKnown.size(); ++k)
            if (f.find(gExKnown[k].first) != std::string::npos) {
                known = hit[k] = true;
                std::fprintf(stderr, "%s:%d: known fault (line %d): %s\n", gScript.c_str(), line, gExKnown[k].second, f.c_str());
            }
        if (known) continue;
        msg += "\n  " + f;
        ++count;
    }
    for (size_t k = 0; k < gExKnown.size(); ++k)
        if (!hit[k]) {
            gLine = gExKnown[k].second;
            fail("the known fault " + quoted(gExKnown[k].first) + " no longer shows: remove its line");
        }
    gExKnown.clear();
    if (count) fail(std::to_string(count) + " faults with the table changed under the report:" + msg);
}

// ---- exercise-random: the report under random sequences of table changes --------

// The kinds of change a sequence draws from, each as a person makes it in
// the table's window.
enum ExRandomChange {
    exrDeleteRun,      // a run of rows selected and deleted
    exrDeleteScatter,  // rows here and there selected and deleted at once
    exrInsert,         // empty rows inserted at a row
    exrAppend,         // rows added at the end, filled with copies of other rows
    exrMove,           // rows here and there moved together to a row
    exrUndo,           // Edit > Undo (after Undo, its Redo)
    exrEdit,           // a cell of a column the report uses takes another row's value
    exrMissing,        // a cell of a column the report uses emptied
    exrExclude,        // rows excluded or included
    exrHide,           // rows hidden or shown
    exrLabel,          // rows labelled or not
    exrKinds
};
const char *const kExRandomNames[exrKinds] = {"delete a run", "delete scattered rows", "insert rows", "append rows",
                                              "move rows", "undo", "edit a cell", "empty a cell",
                                              "exclude rows", "hide rows", "label rows"};

// QOB_RANDOM_KINDS (the kinds' names, separated by commas) keeps the
// sequences to those changes, to tell which of them a fault follows.
bool exRandomKindOn(ExRandomChange c) {
    const char *only = std::getenv("QOB_RANDOM_KINDS");
    if (!only || !*only) return true;
    std::string list = std::string(",") + only + ",";
    return list.find(std::string(",") + kExRandomNames[c] + ",") != std::string::npos;
}

std::string exWindowTitle(WinObject *o) {
    Str255 s;
    GetWTitle(o->window, s);
    return pstr(s);
}

// Every column a launch line gives a role.
std::vector<SmdVar *> exUsedColumns(SmdTable *t) {
    std::vector<SmdVar *> out;
    for (const auto &l : gExLaunch) {
        std::vector<std::string> w = splitLine(l.first);
        if (w.size() == 4 && (w[0] == "dialog" || w[0] == "modeless") && w[1] == "role")
            for (int32_t c = 0; c < smdGetColCount(t); ++c)
                if (pstr(smdVarName(smdGetVar(t, c))) == macText(w[3]) &&
                    std::find(out.begin(), out.end(), smdGetVar(t, c)) == out.end())
                    out.push_back(smdGetVar(t, c));
    }
    return out;
}

// While the columns added go, the question whether a formula that uses
// one goes too is answered Delete.
void exDeleteHook(const char *kind) {
    if (DialogPtr d = std::string(kind) == "alert" ? frontDialog() : nullptr)
        for (int16_t i = 1; i <= CountDITL(d); ++i) {
            Str255 t;
            if (kitDialogItemText(d, i, t) && pstr(t) == "Delete") {
                TDAnswer(kind, i);
                return;
            }
        }
    exChangeHook(kind);
}

// Deletes the columns added to the table since the snapshot, but `keep`,
// as a person does: marked together (they stand at the end), then Cols >
// Delete Columns, a formula that uses one deleted with it. The window's
// Undo is left as it was, as if the columns had never been.
void exDeleteColumnsAdded(SmdTable *t, const ExTableSnapshot &s, SmdVar *keep) {
    WinObject *tw = exTableWindow(t);
    if (!tw) fail("the table closed");
    SvdView *v = svdViewOf(tw);
    SelectWindow(tw->window);
    settle();
    int32_t first = -1;
    for (int32_t c = 0; c < smdGetColCount(t) && first < 0; ++c)
        if (smdGetVar(t, c) != keep && std::find(s.columns.begin(), s.columns.end(), smdGetVar(t, c)) == s.columns.end()) first = c;
    if (first < 0) return;
    int32_t a = svdColumnIndex(v, smdGetVar(t, first)), b = svdColumnIndex(v, smdGetVar(t, smdGetColCount(t) - 1));
    if (a < 0 || b < 0) fail("a column added is not shown in the table's window");
    svdColumnClick(tw, a, 0, nullptr);
    if (b != a) svdColumnClick(tw, b, shiftKey, nullptr);
    settle();
    int32_t undoKind = v->undoKind, undoCode = v->undoCode;
    void *undoData = v->undoData;
    v->undoKind = 0, v->undoCode = 0, v->undoData = nullptr;
    gExAlerts.clear();
    TDSetModalHook(exDeleteHook);
    runLine({"menu", "Cols", "Delete Columns"});
    TDSetModalHook(exChangeHook);
    svdColumnClick(tw, -1, 0, nullptr);
    svdClearUndo(v);
    v->undoKind = undoKind, v->undoCode = undoCode, v->undoData = undoData;
    int32_t want = first;
    if (smdGetColCount(t) != want) {
        std::string why;
        for (const std::string &x : gExAlerts) why += " " + x;
        fail("the columns added could not be deleted (" + std::to_string(smdGetColCount(t)) + " columns for " +
             std::to_string(want) + "):" + why);
    }
    settle();
}

// Puts the table back as the exercise line found it: the columns added
// since deleted, its rows, cells and row states, and nothing to undo.
void exRestoreTable(SmdTable *t, const ExTableSnapshot &s) {
    WinObject *tw = exTableWindow(t);
    if (!tw) fail("the table closed");
    SvdView *v = svdViewOf(tw);
    SelectWindow(tw->window);
    settle();
    exDeleteColumnsAdded(t, s, nullptr);
    int32_t want = (int32_t)s.states.size(), n = smdGetRowCount(t);
    if (n > want) {
        rowStateDeselectAll(t, rsSelected);
        rowStateSetRange(t, rsSelected, want, n - 1);
        settle();
        runLine({"menu", "Rows", "Delete Rows"});
    } else if (n < want && !svdAddRows(tw, v, want - n, -1)) {
        fail("Add Rows added none");
    }
    if (smdGetRowCount(t) != want) fail("the table's rows could not be put back");
    for (size_t c = 0; c < s.columns.size(); ++c) {
        SmdVar *col = s.columns[c];
        if (!s.numbers[c].empty()) {
            std::vector<double> now((size_t)want);
            smdVarValues(t, col, 0, want, now.data());
            if (std::memcmp(now.data(), s.numbers[c].data(), now.size() * sizeof(double)) != 0)
                smdVarSetCells(t, col, 0, want, s.numbers[c].data(), 8);
        }
        for (int32_t row = 0; row < (int32_t)s.texts[c].size(); ++row)
            if (cellText(t, col, row) != s.texts[c][(size_t)row]) {
                Str255 p;
                toPascal(s.texts[c][(size_t)row], p);
                smdVarSetCellText(t, col, row, p);
            }
    }
    exRestoreStates(t, s.states);
    svdClearUndo(v);
    settle();
}

// Chooses an item again, by its target and its path's texts.
std::vector<std::string> gExWant;
bool gExWantFound;
int16_t exPathChooser(MenuInfo **menu, int16_t depth) {
    if (depth < 0 || (size_t)depth >= gExWant.size()) return 0;
    MenuHandle m = menu;
    for (int16_t i = 1; i <= CountMItems(m); ++i)
        if (menuText(m, i) == gExWant[(size_t)depth] && itemOn(m, i)) {
            if ((size_t)depth + 1 == gExWant.size()) gExWantFound = true;
            return i;
        }
    return 0;
}

// False when the report has no such item now.
bool exChooseAgain(WinObject *o, const std::string &target, const std::vector<std::string> &path) {
    if (FrontWindow() != o->window) SelectWindow(o->window), exSettle();
    exScrollTop(o);
    for (const ExTarget &x : exTargets(o)) {
        if (x.key != target) continue;
        gExWant = path;
        gExWantFound = false;
        TDSetPopUpChooser(exPathChooser);
        if (TDPendingFileAnswers() == 0) TDAnswerFile(nullptr);
        if (x.node) {
            Point at = exBringIntoView(o, x.node);
            clickReportPoint(docOfObject(o), at, 0, "the pop-up " + x.key);
        } else {
            Rect p = o->window->portRect;
            TDClick(screenPoint(o->window, (int16_t)(16 * (x.box - 1) + 8), (int16_t)(p.bottom - p.top - 8)), 0);
        }
        for (int turn = 0; turn < 20000 && TDPendingInput(); ++turn) appEventLoopTurn();
        TDSetPopUpChooser(nullptr);
        exSettle();
        TDDropFileAnswers();
        return path.empty() || gExWantFound;
    }
    return false;
}

// Items that saved columns when the exercise line ran, chosen again on the
// report, each one's new columns recorded by row key.
std::map<std::string, ExSavedItem> exSaveAgain(WinObject *o, const std::map<std::string, ExSavedItem> &items) {
    std::map<std::string, ExSavedItem> out;
    for (const auto &i : items) {
        if (!objectAlive(o)) break;
        std::vector<SmdVar *> before(smdGetVars(gExTable), smdGetVars(gExTable) + smdGetColCount(gExTable));
        int32_t beeps = TDBeepCount();
        gExModals = 0;
        if (!exChooseAgain(o, i.second.target, i.second.path)) continue;
        gExSaved = &out;
        gExSavedReport = o;
        gExColumnsBefore = before;
        exSavedAfter(o, i.second.target, i.first, gExModals > 0 || TDBeepCount() != beeps, i.second.path);
        gExSaved = nullptr;
        gExSavedReport = nullptr;
        if (out.count(i.first)) out[i.first].launchPart = true;
    }
    return out;
}

// Makes the report's target appear as the exercise line did: the items that
// made it and the parts it lies in chosen again. False when it cannot.
bool exMakeTarget(WinObject *o, const std::string &key, int depth) {
    for (const auto &x : exTargets(o))
        if (x.key == key) return true;
    auto m = gExMadeBy.find(key);
    if (depth > 8 || m == gExMadeBy.end() || !exMakeTarget(o, m->second.first, depth + 1)) return false;
    exChooseAgain(o, m->second.first, m->second.second);
    for (const auto &x : exTargets(o))
        if (x.key == key) return true;
    return false;
}

// A few of the items that saved columns when the exercise line ran, drawn
// for a sequence: each check saves them again.
std::map<std::string, ExSavedItem> exSavesDrawn(std::mt19937 &rng) {
    std::vector<std::map<std::string, ExSavedItem>::const_iterator> all;
    for (auto i = gExFirstRun.begin(); i != gExFirstRun.end(); ++i)
        if (!i->second.columns.empty()) all.push_back(i);
    std::map<std::string, ExSavedItem> out;
    for (int k = 0; k < 3 && !all.empty(); ++k) {
        size_t j = rng() % all.size();
        out.insert(*all[j]);
        all.erase(all.begin() + (long)j);
    }
    return out;
}

// Rows at random, ascending and distinct, at most `most` of them.
std::vector<int32_t> exRandomRows(std::mt19937 &rng, int32_t n, int32_t most) {
    std::set<int32_t> rows;
    int32_t k = 1 + (int32_t)(rng() % (uint32_t)most);
    for (int32_t i = 0; i < k && n > 0; ++i) rows.insert((int32_t)(rng() % (uint32_t)n));
    return std::vector<int32_t>(rows.begin(), rows.end());
}

void exSelectRows(SmdTable *t, const std::vector<int32_t> &rows) {
    rowStateDeselectAll(t, rsSelected);
    for (int32_t r : rows) rowStateSetOne(t, r, (uint16_t)(smdGetRowStates(t)[r] | rsSelected));
    settle();
}

std::string exRowList(const std::vector<int32_t> &rows) {
    std::string s;
    for (int32_t r : rows) s += (s.empty() ? "" : ",") + std::to_string(r + 1);
    return s;
}

// Types the text into the cell as a person does: a click on the cell (its
// text selected), the text typed over it (an empty text: Backspace), then
// Return, through the grid's edit path, which clears an Undo of rows. A
// cell the grid does not take the text into stops the run.
void exTypeIntoCell(WinObject *tw, SvdView *v, SmdVar *col, int32_t row, const std::string &text) {
    int32_t index = svdColumnIndex(v, col);
    SvdVarDesc *d = index >= 0 ? svdColumnAt(v, index) : nullptr;
    if (!d) fail("the column " + quoted(pstr(smdVarName(col))) + " is not in the table's window");
    SelectWindow(tw->window);
    settle();
    svdShowCell(tw, row, index);
    settle();
    // A window whose bar and place disagree (its columns deleted while it
    // was scrolled to them) is scrolled by its bar, as a person would.
    Rect c = *winContentRect(tw);
    Rect r;
    svdCellRect(&r, v, d, row);
    ControlHandle hb = winHScrollBar(tw);
    if (hb && v->hUnit > 0 && (r.left < c.left + v->rowHeaderWidth || r.right > c.right)) {
        int32_t want = d->left / v->hUnit, most = GetCtlMax(hb);
        SetCtlValue(hb, (int16_t)(want > most ? most : want));
        svdScrollToBars(tw);
        settle();
    }
    svdCellRect(&r, v, d, row);
    WindowPtr w = tw->window;
    // The current cell (Return moved there) has its text selected already:
    // a click on it would place the caret instead.
    if (!(v->editState && svdIsEditCell(v, row, index))) {
        clickAt(w, (int16_t)((r.left + r.right) / 2 - w->portRect.left), (int16_t)((r.top + r.bottom) / 2 - w->portRect.top),
                0, "the cell of row " + std::to_string(row + 1));
        settle();
    }
    if (v->curRow != row || v->curCol != index || !v->editState)
        fail("a click on the cell of row " + std::to_string(row + 1) + " of " + quoted(pstr(smdVarName(col))) +
             " did not make it the current cell (at " + std::to_string((r.left + r.right) / 2) + ", " +
             std::to_string((r.top + r.bottom) / 2) + "; the current cell row " + std::to_string(v->curRow + 1) +
             ", column " + std::to_string(v->curCol + 1) + ", state " + std::to_string(v->editState) + ")");
    unsigned char ch;
    uint8_t code;
    if (text.empty()) {
        namedKey("backspace", &ch, &code);
        TDSpecialKey(code, ch, 0);
    } else {
        TDType(text.c_str());
    }
    settle();
    namedKey("return", &ch, &code);
    TDSpecialKey(code, ch, 0);
    settle();
    std::string now = cellText(v->table, col, row);
    auto trim = [](std::string x) {
        x.erase(0, x.find_first_not_of(' '));
        x.erase(x.find_last_not_of(' ') + 1);
        return x;
    };
    bool took = text.empty() ? smdIsMissing(v->table, col, row) != 0 : trim(now) == trim(text);
    if (!took)
        fail("typing " + quoted(text) + " into row " + std::to_string(row + 1) + " of " + quoted(pstr(smdVarName(col))) +
             " left " + quoted(now));
}

// Rows > Add Rows… answered for k rows at row `at` (0 the start, the row
// count the end, else after that row).
void exAddRowsFromMenu(SmdTable *t, int32_t k, int32_t at) {
    int32_t n = smdGetRowCount(t);
    runLine({"dialog", "type", std::to_string(k)});
    if (at == 0 && n > 0) {
        runLine({"dialog", "check", "At the start"});
    } else if (at >= n) {
        runLine({"dialog", "check", "At the end"});
    } else {
        runLine({"dialog", "check", "After row"});
        runLine({"dialog", "key", "tab"});
        runLine({"dialog", "type", std::to_string(at)});
    }
    runLine({"dialog", "click", "OK"});
    runLine({"menu", "Rows", "Add Rows\xE2\x80\xA6"});
    if (smdGetRowCount(t) != n + k) fail("Add Rows did not add the rows asked for");
}

// Edit > Undo (or Redo) as the Edit menu shows it; false when its first
// item is disabled.
bool exUndoFromMenu(std::string *named) {
    menuAdjust();
    MenuHandle edit = nullptr;
    for (int16_t i = 0; i < kitMenuBarCount(); ++i) {
        MenuHandle m = kitMenuBarMenu(i);
        if (m && pstr((*m)->menuData) == "Edit") edit = m;
    }
    if (!edit) fail("no menu \"Edit\" in the menu bar");
    Str255 s;
    GetItem(edit, 1, s);
    *named = pstr(s);
    if (!itemOn(edit, 1)) return false;
    menuLine({"menu", "Edit", *named});
    return true;
}

// One change of the kind; what it did, for the messages.
std::string exRandomChange(ExRandomChange kind, std::mt19937 &rng, SmdTable *t, const std::vector<SmdVar *> &used) {
    WinObject *tw = exTableWindow(t);
    if (!tw) fail("the table closed");
    SvdView *v = svdViewOf(tw);
    SelectWindow(tw->window);
    settle();
    int32_t n = smdGetRowCount(t);
    gExModals = 0;
    // A table kept to a few rows says little; one grown large costs time.
    if (n < 8 && (kind == exrDeleteRun || kind == exrDeleteScatter)) kind = exrAppend;
    if (n > 400 && (kind == exrInsert || kind == exrAppend)) kind = exrDeleteRun;
    std::string did = kExRandomNames[kind];
    switch (kind) {
        case exrDeleteRun: {
            int32_t k = 1 + (int32_t)(rng() % 3), at = (int32_t)(rng() % (uint32_t)(n - k + 1));
            exSelectRows(t, {});
            rowStateSetRange(t, rsSelected, at, at + k - 1);
            settle();
            runLine({"menu", "Rows", "Delete Rows"});
            did += " (rows " + std::to_string(at + 1) + " to " + std::to_string(at + k) + ")";
            if (smdGetRowCount(t) != n - k) fail("Delete Rows did not delete the rows selected");
            break;
        }
        case exrDeleteScatter: {
            std::vector<int32_t> rows = exRandomRows(rng, n, 5);
            exSelectRows(t, rows);
            runLine({"menu", "Rows", "Delete Rows"});
            did += " (rows " + exRowList(rows) + ")";
            if (smdGetRowCount(t) != n - (int32_t)rows.size()) fail("Delete Rows did not delete the rows selected");
            break;
        }
        case exrInsert: {
            int32_t k = 1 + (int32_t)(rng() % 3), at = (int32_t)(rng() % (uint32_t)(n + 1));
            exAddRowsFromMenu(t, k, at);
            did += " (" + std::to_string(k) + " at row " + std::to_string(at + 1) + ")";
            break;
        }
        case exrAppend: {
            int32_t k = 1 + (int32_t)(rng() % 3);
            std::vector<int32_t> from;
            for (int32_t i = 0; i < k; ++i) from.push_back(n ? (int32_t)(rng() % (uint32_t)n) : 0);
            exAddRowsFromMenu(t, k, n);
            // The copies are typed in, cell by cell, as a person fills new rows.
            for (int32_t c = 0; n && c < smdGetColCount(t); ++c) {
                SmdVar *col = smdGetVar(t, c);
                if (col == gExKey || smdVarFormula(col) || smdVarType(col) == smdRowState) continue;
                for (int32_t i = 0; i < k; ++i) {
                    std::string text = cellText(t, col, from[(size_t)i]);
                    text.erase(0, text.find_first_not_of(' '));
                    if (text.empty()) continue;  // a new row's cell is empty already
                    // The marked copy, cut to what the cell takes, as its typing is.
                    if (smdVarType(col) == smdCharacter) text = (text + " copy").substr(0, (size_t)smdVarFieldWidth(col));
                    exTypeIntoCell(tw, v, col, n + i, text);
                }
            }
            did += " (" + std::to_string(k) + ", copies of rows " + exRowList(from) + ")";
            break;
        }
        case exrMove: {
            std::vector<int32_t> rows = exRandomRows(rng, n, 4);
            int32_t to = (int32_t)(rng() % (uint32_t)(n + 1));
            // The dialog refuses a place after a selected row: the first row
            // above it that is not selected.
            while (to > 0 && std::find(rows.begin(), rows.end(), to - 1) != rows.end()) --to;
            exSelectRows(t, rows);
            if (to == 0) {
                runLine({"dialog", "check", "To the start"});
            } else if (to == n) {
                runLine({"dialog", "check", "To the end"});
            } else {
                runLine({"dialog", "check", "After row"});
                runLine({"dialog", "type", std::to_string(to)});
            }
            runLine({"dialog", "click", "OK"});
            runLine({"menu", "Rows", "Move Rows\xE2\x80\xA6"});
            rowStateDeselectAll(t, rsSelected);
            did += " (rows " + exRowList(rows) + " to row " + std::to_string(to + 1) + ")";
            break;
        }
        case exrUndo: {
            std::string item;
            if (!exUndoFromMenu(&item)) return did + " (nothing to undo)";
            did += " (" + item + ")";
            // An Undo of typing puts the old text back in the cell's field;
            // Return ends the edit, as a person ends it, so the cell has it.
            if (v->editState >= 3) {
                unsigned char ch;
                uint8_t code;
                namedKey("return", &ch, &code);
                TDSpecialKey(code, ch, 0);
                did += ", then Return";
            }
            break;
        }
        case exrEdit:
        case exrMissing: {
            if (used.empty() || !n) return did + " (no column)";
            SmdVar *col = used[rng() % used.size()];
            int32_t row = (int32_t)(rng() % (uint32_t)n), other = (int32_t)(rng() % (uint32_t)n);
            std::string text = kind == exrMissing ? "" : cellText(t, col, other);
            text.erase(0, text.find_first_not_of(' '));
            did += " (" + shown(pstr(smdVarName(col))) + " of row " + std::to_string(row + 1) + (kind == exrEdit ? " as row " + std::to_string(other + 1) : "") + ")";
            // A formula's cells take no typing.
            if (smdVarFormula(col)) return did + " (a formula column)";
            if (gExKey && !smdIsMissing(t, gExKey, row)) {
                std::string key = cellText(t, gExKey, row);
                key.erase(0, key.find_first_not_of(' '));
                gExEditedKeys.insert(key);
            }
            exTypeIntoCell(tw, v, col, row, text);
            break;
        }
        default: {
            std::vector<int32_t> rows = exRandomRows(rng, n, 4);
            exSelectRows(t, rows);
            static const char *const kItems[3] = {"Exclude/Include", "Hide/Show", "Label/Unlabel"};
            runLine({"menu", "Rows", kItems[kind == exrExclude ? 0 : kind == exrHide ? 1 : 2]});
            rowStateDeselectAll(t, rsSelected);
            did += " (rows " + exRowList(rows) + ")";
            break;
        }
    }
    settle();
    return did;
}

// The report redrawn whole, as a window uncovered is.
void exRedraw(WinObject *o) {
    GrafPtr port;
    GetPort(&port);
    SetPort(o->window);
    InvalRect(&o->window->portRect);
    SetPort(port);
    settle();
}

// The report's pixels as drawn whole, from its top.
std::vector<uint32_t> exPixels(WinObject *o) {
    SelectWindow(o->window);
    settle();
    exScrollTop(o);
    exRedraw(o);
    QDBuffer b;
    if (!QDGetPortBuffer(o->window, &b) || !b.pixels) return {};
    return std::vector<uint32_t>(b.pixels, b.pixels + (size_t)b.rowBytes / 4 * (size_t)b.height);
}

// Checks the report against its table: it draws; with recompute, its text
// and saves are a fresh report's on the table as it is; with launch, every
// save holds its own row's launch value (or a fresh report's, for a report
// that fits anew).
void exRandomCheck(WinObject *o, bool recompute, const std::map<std::string, ExSavedItem> &saves,
                   const std::map<std::string, ExSavedItem> &atLaunch, std::string *shownText,
                   std::vector<std::string> *faults) {
    SmdTable *t = gExTable;
    // The dialogs the check's launches and saves raise are counted anew.
    gExModals = 0;
    exRedraw(o);
    // A click on a launch row's marker selects that row where it is now.
    if (!recompute) exCheckMarkers(o, t, faults);
    std::vector<uint16_t> states = exStates(t);
    std::string text = exTextOf(o);
    // A report that keeps its launch figures shows what it showed before
    // the table changed (the saves may have remade a part since launch).
    if (!recompute && text != *shownText)
        faults->push_back("the report's text changed with the table at " + exFirstDifference(text, *shownText, "it had before"));
    std::map<std::string, ExSavedItem> got = exSaveAgain(o, saves);
    if (std::getenv("QOB_EXERCISE_TRACE")) std::fprintf(stderr, "exercise-random: %zu items saved again\n", got.size());
    if (!objectAlive(o)) return;
    std::vector<std::string> found;
    if (!recompute) exCompareSaved(got, atLaunch, true, &found);
    if (recompute || !found.empty()) {
        std::string refused;
        gExModals = 0;
        WinObject *f = exLaunchFresh(true, &refused);
        if (!f) {
            found.clear();
        } else {
            if (recompute && exTextOf(f) != text)
                faults->push_back("the report's text differs from a fresh report's on the changed table at " +
                                  exFirstDifference(text, exTextOf(f)));
            // What it draws too, at the same size (QOB_RANDOM_PIXELS): a lead
            // to follow by hand, not a rule, since a live plot may keep its
            // axes where a fresh one scales them to the data.
            if (recompute && objectAlive(o) && std::getenv("QOB_RANDOM_PIXELS")) {
                Rect p = o->window->portRect;
                winResize(f, &p);
                rest();
                std::vector<uint32_t> want = exPixels(f), got = exPixels(o);
                if (got != want) {
                    size_t at = 0, w = (size_t)(p.right - p.left);
                    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
                    faults->push_back("the report draws other pixels than a fresh report on the changed table, first at row " +
                                      std::to_string(w ? at / w : 0) + (got.size() == want.size() ? "" : " (another size)"));
                    if (std::getenv("QOB_EXERCISE_TRACE")) {
                        runLine({"save-png", "random-got.png"});
                        SelectWindow(f->window);
                        settle();
                        runLine({"save-png", "random-fresh.png"});
                    }
                }
                SelectWindow(f->window);
                settle();
            }
            std::map<std::string, ExSavedItem> fresh = exSaveAgain(f, saves);
            exCloseWindow(f);
            found.clear();
            if (recompute) exCompareSaved(got, fresh, false, &found);
            else exCompareSaved(got, atLaunch, true, &found, &fresh);
        }
    }
    faults->insert(faults->end(), found.begin(), found.end());
    // The columns saved go, so that the table stays as lean as it began.
    if (exTableOpen(t)) exDeleteColumnsAdded(t, gExSnapshot, gExKey);
    if (objectAlive(o)) *shownText = exTextOf(o);
    if (exTableOpen(t)) exRestoreStates(t, states);
    if (objectAlive(o)) SelectWindow(o->window), settle();
}

// One item of one of the report's menus, at random: it must not end in an
// internal error or a sanitizer report.
std::string exRandomItem(WinObject *o, std::mt19937 &rng, std::string *targetKey = nullptr,
                         std::vector<std::string> *path = nullptr) {
    if (FrontWindow() != o->window) SelectWindow(o->window), exSettle();
    gExModals = 0;
    std::vector<ExTarget> targets = exTargets(o);
    if (targets.empty()) return "";
    const ExTarget &x = targets[rng() % targets.size()];
    if (x.node && dspIsButLeaf(x.node)) return "";
    struct Pick {
        std::mt19937 *rng;
        std::vector<std::string> path;
    };
    static Pick pick;
    pick = Pick{&rng, {}};
    TDSetPopUpChooser([](MenuInfo **menu, int16_t depth) -> int16_t {
        MenuHandle m = menu;
        std::vector<int16_t> on;
        for (int16_t i = 1; i <= CountMItems(m); ++i) {
            std::string t = menuText(m, i);
            if (itemOn(m, i) && !t.empty() && t[0] != '-' && t.rfind("Remove", 0) != 0) on.push_back(i);
        }
        if (on.empty() || depth > 4) return 0;
        int16_t i = on[(*pick.rng)() % on.size()];
        pick.path.push_back(menuText(m, i));
        return i;
    });
    if (TDPendingFileAnswers() == 0) TDAnswerFile(nullptr);
    if (x.node) {
        clickReportPoint(docOfObject(o), exBringIntoView(o, x.node), 0, "the pop-up " + x.key);
    } else {
        Rect p = o->window->portRect;
        TDClick(screenPoint(o->window, (int16_t)(16 * (x.box - 1) + 8), (int16_t)(p.bottom - p.top - 8)), 0);
    }
    for (int turn = 0; turn < 20000 && TDPendingInput(); ++turn) appEventLoopTurn();
    TDSetPopUpChooser(nullptr);
    exSettle();
    TDDropFileAnswers();
    if (targetKey) *targetKey = x.key;
    if (path) *path = pick.path;
    return pick.path.empty() ? "" : pathName(pick.path) + " of " + x.key;
}

// The same item chosen again by its target and the texts of its path; false
// when the report has no such pop-up or the path's items are not there.
bool exReplayItem(WinObject *o, const std::string &key, const std::vector<std::string> &path) {
    if (FrontWindow() != o->window) SelectWindow(o->window), exSettle();
    gExModals = 0;
    const ExTarget *x = nullptr;
    std::vector<ExTarget> targets = exTargets(o);
    for (const ExTarget &t : targets)
        if (t.key == key) x = &t;
    if (!x || !x->node) return false;
    static std::vector<std::string> want;
    static bool missed;
    want = path, missed = false;
    TDSetPopUpChooser([](MenuInfo **menu, int16_t depth) -> int16_t {
        MenuHandle m = menu;
        if (depth < 0 || (size_t)depth >= want.size()) return missed = true, 0;
        for (int16_t i = 1; i <= CountMItems(m); ++i)
            if (itemOn(m, i) && menuText(m, i) == want[(size_t)depth]) return i;
        return missed = true, 0;
    });
    if (TDPendingFileAnswers() == 0) TDAnswerFile(nullptr);
    clickReportPoint(docOfObject(o), exBringIntoView(o, x->node), 0, "the pop-up " + x->key);
    for (int turn = 0; turn < 20000 && TDPendingInput(); ++turn) appEventLoopTurn();
    TDSetPopUpChooser(nullptr);
    exSettle();
    TDDropFileAnswers();
    return !missed;
}

// The counts a report's text shows: in each table, the cells of columns
// headed as counts (Number, Count, N, DF, Sum Wgt) by row, and the lines
// that give one ("Observations (or Sum Wgts)"), in the order shown.
std::vector<std::string> exCountFigures(const std::vector<std::string> &lines) {
    static const std::set<std::string> kTitles = {"Number", "Count", "N", "DF", "Sum Wgt", "Sum Wgts"};
    static const std::set<std::string> kLines = {"Observations (or Sum Wgts)", "Observations", "N", "Sum Wgts",
                                                 "Number", "Count"};
    std::vector<std::string> out, header;
    for (const std::string &l : lines) {
        std::vector<std::string> cells;
        for (size_t at = 0;;) {
            size_t tab = l.find('\t', at);
            cells.push_back(l.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (cells.size() < 2) {
            header.clear();
            continue;
        }
        bool numbers = false;
        for (size_t i = 1; i < cells.size(); ++i) {
            char *end = nullptr;
            std::string c = cells[i];
            c.erase(0, c.find_first_not_of(' '));
            if (!c.empty() && (std::strtod(c.c_str(), &end), end && *end == 0)) numbers = true;
        }
        if (!numbers) {
            header = cells;
            continue;
        }
        if (cells.size() == 2 && kLines.count(cells[0])) out.push_back(cells[0] + " = " + cells[1]);
        for (size_t i = 1; i < cells.size() && i < header.size(); ++i)
            if (kTitles.count(header[i])) out.push_back(header[i] + " of " + cells[0] + " = " + cells[i]);
    }
    return out;
}

std::vector<std::string> exLines(const std::string &text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// The lines of `after` that `before` did not have (as many times as it had
// them): the parts an item added.
std::vector<std::string> exAddedLines(const std::string &before, const std::string &after) {
    std::multiset<std::string> had;
    for (const std::string &l : exLines(before)) had.insert(l);
    std::vector<std::string> out;
    for (const std::string &l : exLines(after)) {
        auto at = had.find(l);
        if (at != had.end()) had.erase(at);
        else out.push_back(l);
    }
    return out;
}

// A report that keeps its launch figures makes what is chosen after its
// table changed from its launch rows: the counts of the parts the item
// added are those the same item adds in a report launched on the table as
// the sequence found it. An item that remade the parts there were (a report
// that fits anew, whose counts before the item are gone) is held to its
// own tables instead: every count it shows is a fresh report's with that
// item on the changed table.
void exCheckCounts(WinObject *o, const std::string &before, const std::string &key,
                   const std::vector<std::string> &path, const std::map<std::string, ExSavedItem> &saves,
                   std::vector<std::string> *faults) {
    SmdTable *t = gExTable;
    std::string after = exTextOf(o);
    std::vector<std::string> added = exCountFigures(exAddedLines(before, after));
    if (added.empty()) return;
    std::vector<std::string> was = exCountFigures(exLines(before)), now = exCountFigures(exLines(after));
    std::multiset<std::string> left(now.begin(), now.end());
    bool remade = false;
    for (const std::string &f : was) {
        auto at = left.find(f);
        if (at == left.end()) remade = true;
        else left.erase(at);
    }
    std::vector<uint16_t> states = exStates(t);
    std::vector<std::string> want;
    bool compared = false;
    if (remade) {
        gExModals = 0;
        WinObject *f = exLaunchFresh(true);
        if (f) {
            for (const auto &i : saves) exMakeTarget(f, i.second.target, 0);
            if (exReplayItem(f, key, path)) want = exCountFigures(exLines(exTextOf(f))), compared = true;
            exCloseWindow(f);
        }
        if (compared && want != now)
            faults->push_back("after the item " + pathName(path) + " of " + key +
                              " the report's counts are not a fresh report's on the changed table");
        if (exTableOpen(t)) exRestoreStates(t, states);
        return;
    }
    // The reference: the table as the sequence found it, with its key.
    exCloseReports(t);
    exRestoreTable(t, gExSnapshot);
    exAddKey(t);
    gExModals = 0;
    WinObject *f = exLaunchFresh(true);
    if (!f) return;
    for (const auto &i : saves) exMakeTarget(f, i.second.target, 0);
    std::string refBefore = exTextOf(f);
    if (exReplayItem(f, key, path)) want = exCountFigures(exAddedLines(refBefore, exTextOf(f))), compared = true;
    exCloseWindow(f);
    if (std::getenv("QOB_EXERCISE_TRACE"))
        std::fprintf(stderr, "exercise-random: %zu counts of the part added%s\n", added.size(),
                     compared ? ", compared with a report on the table as launched" : ", not chosen again");
    if (!compared || want == added) return;
    size_t at = 0;
    while (at < want.size() && at < added.size() && want[at] == added[at]) ++at;
    faults->push_back("the part the item " + pathName(path) + " of " + key +
                      " added after the changes counts other rows than in a report on the table as launched: " +
                      (at < added.size() ? added[at] : std::string("nothing")) + " where it has " +
                      (at < want.size() ? want[at] : std::string("nothing")));
}

// The seed of a script's line's i-th sequence: the same every run.
uint32_t exSeed(int line, int i) {
    uint32_t h = 2166136261u;
    std::string name = gScript.substr(gScript.find_last_of('/') + 1);
    for (char c : name) h = (h ^ (uint8_t)c) * 16777619u;
    return h ^ (uint32_t)(line * 7919 + i * 104729);
}

// One sequence: the report launched on the table as the exercise line
// found it, then changes drawn from the seed, checked every few steps.
std::vector<std::string> exRandomSequence(uint32_t seed, bool recompute, std::vector<std::string> *log) {
    SmdTable *t = gExTable;
    std::vector<std::string> faults;
    gExFaults = &faults;
    gExEditedKeys.clear();
    exCloseReports(t);
    exRestoreTable(t, gExSnapshot);
    exAddKey(t);
    std::vector<SmdVar *> used = exUsedColumns(t);
    gExModals = 0;
    WinObject *o = exLaunchFresh();
    std::string title = exWindowTitle(o);
    if (std::getenv("QOB_EXERCISE_TRACE")) std::fprintf(stderr, "exercise-random: the report %s\n", title.c_str());
    std::mt19937 rng(seed);
    std::map<std::string, ExSavedItem> saves = exSavesDrawn(rng), atLaunch;
    // The parts the saves lie in are made before the table changes: they
    // hold figures of the launch rows too.
    for (auto i = saves.begin(); i != saves.end();)
        i = exMakeTarget(o, i->second.target, 0) ? std::next(i) : saves.erase(i);
    if (!recompute) atLaunch = exSaveAgain(o, saves);
    std::string shownText = exTextOf(o);
    int steps = 3 + (int)(rng() % 8);
    for (int s = 0; s < steps && faults.empty(); ++s) {
        // Deletions and Undo come more often: their records are where a
        // freed one's address is given again.
        static const ExRandomChange kDrawn[] = {exrDeleteRun, exrDeleteRun, exrDeleteScatter, exrDeleteScatter, exrInsert,
                                                exrAppend,    exrMove,      exrUndo,          exrUndo,          exrUndo,
                                                exrEdit,      exrMissing,   exrExclude,       exrHide,          exrLabel};
        ExRandomChange kind;
        do kind = kDrawn[rng() % (sizeof kDrawn / sizeof kDrawn[0])];
        while (!exRandomKindOn(kind));
        log->push_back(exRandomChange(kind, rng, t, used));
        if (!faults.empty()) break;
        if (!objectAlive(o)) {
            faults.push_back("the report closed");
            break;
        }
        if (s % 3 == 2 || s == steps - 1) exRandomCheck(o, recompute, saves, atLaunch, &shownText, &faults);
        if (!objectAlive(o)) {
            if (faults.empty()) faults.push_back("the report closed");
            break;
        }
    }
    if (faults.empty() && objectAlive(o)) {
        std::string before = exTextOf(o), key;
        std::vector<std::string> path;
        std::string item = exRandomItem(o, rng, &key, &path);
        if (!item.empty()) log->push_back("the item " + item);
        if (!faults.empty()) log->push_back("(after it)");
        if (objectAlive(o)) exRedraw(o);
        if (!recompute && faults.empty() && objectAlive(o) && !item.empty())
            exCheckCounts(o, before, key, path, saves, &faults);
    }
    gExFaults = nullptr;
    exCloseReports(t);
    return faults;
}

// exercise-random MODE [COUNT]: COUNT sequences (QOB_RANDOM_SEQUENCES, 6 by
// default) of random table changes under the report of the exercise line
// before; QOB_RANDOM_SEED runs the one sequence of that seed (or those of a
// list); QOB_RANDOM_ALL goes on after a sequence's faults, to list them all.
void exRandomLine(const std::string &mode, int count) {
    bool recompute = mode == "recompute";
    if (!recompute && mode != "launch") fail("exercise-random takes recompute or launch");
    if (gExLaunch.empty() || !exTableOpen(gExTable)) fail("exercise-random needs an exercise line before it, its table open");
    if (const char *n = std::getenv("QOB_RANDOM_SEQUENCES")) count = std::atoi(n);
    int line = gLine;
    bool trace = std::getenv("QOB_EXERCISE_TRACE") != nullptr;
    SmdTable *t = gExTable;
    ExRoles scriptRoles = exRolesOf(t);
    TDSetModalHook(exChangeHook);
    std::vector<uint32_t> seeds;
    if (const char *s = std::getenv("QOB_RANDOM_SEED"))
        for (char *end = nullptr; *s; s = *end ? end + 1 : end) seeds.push_back((uint32_t)std::strtoul(s, &end, 10));
    else
        for (int i = 0; i < count; ++i) seeds.push_back(exSeed(line, i));
    bool failed = false;
    for (uint32_t seed : seeds) {
        std::vector<std::string> log;
        std::vector<std::string> faults = exRandomSequence(seed, recompute, &log);
        gLine = line;
        if (trace) {
            std::fprintf(stderr, "exercise-random: seed %u:", seed);
            for (const std::string &l : log) std::fprintf(stderr, " %s;", l.c_str());
            std::fprintf(stderr, "\n");
        }
        if (faults.empty()) continue;
        std::string msg = "seed " + std::to_string(seed) + " (QOB_RANDOM_SEED=" + std::to_string(seed) +
                          " runs it alone; a list of seeds, separated by commas, runs them in turn) faults after the changes:";
        for (const std::string &l : log) msg += "\n  - " + l;
        for (const std::string &f : faults) msg += "\n  " + f;
        if (!std::getenv("QOB_RANDOM_ALL")) fail(msg);
        std::fprintf(stderr, "%s:%d: %s\n", gScript.c_str(), line, msg.c_str());
        failed = true;
    }
    if (failed) fail("faults in the sequences above");
    gExKey = nullptr;
    if (WinObject *tw = exTableWindow(t)) {
        exRestoreTable(t, gExSnapshot);
        exPutRoles(t, scriptRoles);
        SelectWindow(tw->window);
        settle();
    }
    TDSetModalHook(modalHook);
}

// ---- lines ----------------------------------------------------------------------------

void runLine(const std::vector<std::string> &words) {
    const std::string &verb = words[0];
    // Lines that answer their own pop-up would hand it the armed answer.
    if (gArmedLine && (verb == "popup" || verb == "popup-n" || verb == "box" || verb == "option-click" ||
                       (verb == "modeless" && words.size() > 1 && words[1] == "popup")))
        fail("the popup-answer of line " + std::to_string(gArmedLine) + " is still armed: " + verb +
             " answers its own pop-up");
    // Texts the program shows are compared in its character set; paths stay as they are.
    std::vector<std::string> w = words;
    if (verb == "menu" || verb == "menu-mod" || verb == "dialog" || verb == "type" || verb == "expect-front" || verb == "log" ||
        verb == "popup" || verb == "popup-n" || verb == "popup-answer" || verb == "modeless" || verb == "box" || verb == "option-click" || verb == "click-text" || verb == "click-row" ||
        verb == "click-bar" || verb == "save-column" || verb == "exercise-allow" || verb == "exercise-last" ||
        verb == "expect-alert")
        for (size_t i = 1; i < w.size(); ++i) w[i] = macText(w[i]);
    if (verb == "open") {
        need(w, 2, 2);
        openTable(w[1], false);
    } else if (verb == "open-written") {
        need(w, 2, 2);
        openTable(w[1], true);
    } else if (verb == "menu") {
        need(w, 3, 4);
        menuLine(w);
    } else if (verb == "menu-mod") {
        menuModLine(w);
    } else if (verb == "dialog") {
        if (w.size() < 3) fail("dialog needs an answer and its text");
        DialogAction a{w[1], w[2], w.size() > 3 ? w[3] : "", false, gLine};
        if (a.verb == "select") {
            need(w, 3, 4);
            a.extend = w.size() == 4 && w[3] == "extend";
            if (w.size() == 4 && !a.extend) fail("select takes only \"extend\" after its text");
        } else if (a.verb == "role") {
            need(w, 4, 4);
        } else if (a.verb == "popup") {
            need(w, 3, 4);
        } else if (a.verb == "click" || a.verb == "type" || a.verb == "check") {
            need(w, 3, 3);
        } else if (a.verb == "key") {
            need(w, 3, 3);
            unsigned char ch;
            uint8_t code;
            if (!namedKey(a.a, &ch, &code)) fail("unknown key " + a.a);
        } else {
            fail("unknown dialog answer " + a.verb);
        }
        gActions.push_back(a);
    } else if (verb == "modeless") {
        modelessLine(w);
    } else if (verb == "popup-answer") {
        // Armed for the pop-up menu the next line's click opens.
        need(w, 2, 3);
        for (size_t i = 1; i < w.size(); ++i) TDAnswerText("popup", w[i].c_str());
        gArmedLine = gLine;
    } else if (verb == "click" || verb == "click-mod") {
        need(w, verb == "click" ? 3 : 4, verb == "click" ? 3 : 6);
        clickAt(FrontWindow(), (int16_t)numberWord(w[1], "x"), (int16_t)numberWord(w[2], "y"),
                verb == "click" ? 0 : modifierWords(w, 3), "the point");
        settle();
    } else if (verb == "drag") {
        need(w, 5, 8);
        WindowPtr f = FrontWindow();
        int16_t h = (int16_t)numberWord(w[1], "x"), v = (int16_t)numberWord(w[2], "y");
        if (!f) fail("no window to drag in");
        Rect p = f->portRect;
        if (h < 0 || h >= p.right - p.left || v < 0 || v >= p.bottom - p.top)
            fail("the drag's start (" + w[1] + ", " + w[2] + ") is outside the front window");
        TDDrag(screenPoint(f, h, v), screenPoint(f, (int16_t)numberWord(w[3], "x"), (int16_t)numberWord(w[4], "y")), 8,
               modifierWords(w, 5));
        settle();
    } else if (verb == "click-row") {
        need(w, 3, 6);
        clickRowLine(w);
    } else if (verb == "click-bar") {
        need(w, 3, 6);
        clickBarLine(w);
    } else if (verb == "click-text") {
        need(w, 2, 5);
        clickTextLine(w);
    } else if (verb == "box") {
        need(w, 3, 4);
        boxLine(w);
    } else if (verb == "option-click") {
        need(w, 4, 5);
        optionClickLine(w);
    } else if (verb == "type") {
        need(w, 2, 2);
        if (!FrontWindow()) fail("no window to type in");
        TDType(w[1].c_str());
        settle();
    } else if (verb == "key") {
        need(w, 2, 5);
        unsigned char ch;
        uint8_t code;
        if (!namedKey(w[1], &ch, &code)) fail("unknown key " + w[1]);
        if (!FrontWindow()) fail("no window to take the key");
        TDSpecialKey(code, ch, modifierWords(w, 2));
        settle();
    } else if (verb == "file-answer") {
        need(w, 2, 2);
        TDAnswerFile(outPath(w[1]).c_str());
        // The save dialog's format: a native table for .QOB names.
        if (w[1].size() > 4 && w[1].substr(w[1].size() - 4) == ".QOB") fileSetSelectKind(1);
    } else if (verb == "expect-table") {
        need(w, 2, 2);
        std::string want = readFile(inPath(w[1])), got = tableText();
        if (got != want) fail("the current table differs from " + w[1] + ":\n" + got);
    } else if (verb == "expect-png") {
        need(w, 2, 2);
        WindowPtr f = FrontWindow();
        std::string made = outPath(w[1] + ".got.png");
        if (!f || !QDSavePNG(f, made.c_str())) fail("cannot save the front window");
        if (readFile(inPath(w[1])) != readFile(made)) fail("the front window differs from " + w[1] + " (see " + made + ")");
    } else if (verb == "expect-report") {
        need(w, 2, 2);
        std::string want = readFile(inPath(w[1])), got = reportText();
        if (got != want) {
            writeFile(w[1] + ".got", got);
            fail("the front report's text differs from " + w[1] + " (see " + outPath(w[1] + ".got") + "):\n" + got);
        }
    } else if (verb == "expect-same") {
        need(w, 3, 3);
        if (readFile(outPath(w[1])) != readFile(outPath(w[2]))) fail("the written file " + w[1] + " differs from " + w[2]);
    } else if (verb == "popup") {
        need(w, 3, 4);
        popupLine(w);
    } else if (verb == "popup-n") {
        need(w, 4, 5);
        popupLine(w);
    } else if (verb == "copy-report") {
        need(w, 2, 2);
        writeFile(w[1], reportText());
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
        writeFile(w[1], tableText());
    } else if (verb == "save-column") {
        need(w, 3, 3);
        writeFile(w[2], columnText(w[1]));
    } else if (verb == "save-rows") {
        need(w, 2, 2);
        writeFile(w[1], rowStatesText());
    } else if (verb == "save-selected") {
        need(w, 2, 2);
        writeFile(w[1], selectedRowsText());
    } else if (verb == "log") {
        need(w, 2, 2);
        logPrintf("%s", w[1].c_str());
        settle();
    } else if (verb == "exercise") {
        need(w, 1, 1);
        exerciseLine();
    } else if (verb == "exercise-last") {
        need(w, 2, 2);
        gLast.push_back(w[1]);
    } else if (verb == "exercise-allow") {
        need(w, 2, 3);
        gAllowed.push_back({w[1], w.size() > 2 ? w[2] : ""});
    } else if (verb == "exercise-changed") {
        need(w, 2, 2);
        exChangedLine(w[1]);
    } else if (verb == "exercise-random") {
        need(w, 2, 3);
        exRandomLine(w[1], w.size() > 2 ? numberWord(w[2], "the count of sequences") : 6);
    } else if (verb == "launch-lines") {
        need(w, 1, 1);
    } else if (verb == "exercise-known") {
        need(w, 3, 3);
        gExKnown.push_back({w[1], gLine});
    } else if (verb == "wait-jobs") {
        need(w, 1, 1);
        waitJobs();
    } else if (verb == "expect-text") {
        need(w, 2, 2);
        expectSame("the front text window's text", frontText(), inPath(w[1]));
    } else if (verb == "expect-written") {
        need(w, 3, 3);
        expectSame(w[1], readFile(outPath(w[1])), inPath(w[2]));
    } else if (verb == "expect-alert") {
        need(w, 2, 2);
        char shown[1024] = "";
        if (!TDLastModal(shown, sizeof shown, nullptr)) fail("no alert or dialog has been shown");
        if (std::string(shown).find(w[1]) == std::string::npos)
            fail("the last alert or dialog shown was " + std::string(shown) + ", without " + quoted(w[1]));
    } else if (verb == "expect-front") {
        need(w, 2, 2);
        WindowPtr f = FrontWindow();
        Str255 t;
        t[0] = 0;
        if (f) GetWTitle(f, t);
        if (pstr(t) != w[1]) fail("the front window is " + quoted(pstr(t)) + ", not " + quoted(w[1]));
    } else {
        fail("unknown line " + verb);
    }
}

std::string gTempDir;

std::string tempFolder(void) {
    const char *t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t ? t : "/tmp") + "/qob-scenario-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) fail("no temporary folder");
    return buf.data();
}

}  // namespace

void scenarioFail(const std::string &message) { fail(message); }

void scenarioStart(const std::string &script) {
    gScript = script;
    size_t slash = gScript.rfind('/');
    gScriptDir = slash == std::string::npos ? "." : gScript.substr(0, slash);
    const char *out = std::getenv("QOB_SCENARIO_OUT");
    gOutDir = out ? out : ".";
    gLine = 0;
    gArmedLine = 0;
    gEagerPopupLine = 0;
    TDInstall();
    TDSetFailProc(driverFailed);
    TDSetModalHook(modalHook);
    TDSetStrictAnswers(true);
    gTempDir = tempFolder();
    headlessSetIniPath((gTempDir + "/QOB.INI").c_str());
    headlessIniWrite("Preferences", "PrefDir", gTempDir.c_str());
    InitResources();
    if (!appStartUp()) fail("the program did not start");
    // As the program's own start does, or every colour draws black.
    clrInitPalette();
    settle();
}

void scenarioLine(const std::string &text, int lineNumber) {
    gLine = lineNumber;
    std::string l = text;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    std::vector<std::string> w = splitLine(l);
    if (w.empty()) return;
    if (w[0] == "exercise") exRemember();
    bool restarts = w[0] == "open" || w[0] == "open-written" || w[0] == "exercise" || w[0] == "exercise-changed" || w[0] == "exercise-random" ||
                    w[0] == "launch-lines";
    bool launches = !restarts && w[0] != "exercise-allow" && w[0] != "exercise-last" && w[0] != "exercise-known";
    if (launches && gLaunchLines.empty()) exSnapshotRoles();
    runLine(w);
    if (w[0] == "exercise") gExSaved = nullptr;
    if (restarts) gLaunchLines.clear();
    else if (launches) gLaunchLines.push_back({l, lineNumber});
    // An armed pop-up answer is for the next line that acts; lines that
    // only queue answers pass it on.
    if (!gArmedLine || w[0] == "popup-answer" || w[0] == "dialog" || w[0] == "file-answer") return;
    if (TDPendingAnswers())
        fail("the popup-answer of line " + std::to_string(gArmedLine) + " was not taken: this line opened no pop-up menu");
    gArmedLine = 0;
}

void scenarioFinish(int lastLine) {
    gLine = lastLine;
    if (!gActions.empty()) fail("dialog answers left over at the end");
    if (TDPendingAnswers() || TDPendingFileAnswers()) fail("answers left over at the end");
    if (!gTempDir.empty()) {
        std::string rm = "rm -rf '" + gTempDir + "'";
        (void)!std::system(rm.c_str());
    }
}
