// The Spinning Plot: the entry from Graph > Spinning Plot, its variables and
// their home coordinates, the axis letters and their buttons, the scale
// dialog, the title-bar menus and keys.
#include <cstring>

#include "analyses/univariate/services.h"
#include "display/ctlleaf.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "graphs/services.h"
#include "graphs/spin/spinplat.h"
#include "graphs/spin/spinrender.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "numeric/colvec.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowmap.h"
#include "table/smdata.h"
#include "table/smdlisten.h"

// Builds a rotating three-axis plot report from table columns and keeps its variables, axes and
// home coordinates in step. spinStart creates the record, turns columns into variables through
// spinNewVar, hands out the axis letters and opens the renderer before the window is shown. Later
// clicks can swap letters or change a scale, and spinRebind must follow, because the point set
// only borrows the home arrays of the variables on the axes. The shared state is the SpinPlot
// hanging from this record, which spinClose takes apart.
struct SpinDoc {
    DocRecord doc;
    SpinPlot *spin;
};

// The cast holds because doc is the first member of SpinDoc and spinStart asks docNew for
// sizeof(SpinDoc) bytes. After spinClose the field is null, so callers test the result.
SpinPlot *spinOf(DocRecord *report) { return report ? reinterpret_cast<SpinDoc *>(report)->spin : nullptr; }

// Copies a length-prefixed string and cuts it to max characters. The target needs max + 1 bytes:
// 31 fits name[32] and 7 fits shortName[8]. A null source gives an empty name.
static void copyName(unsigned char *to, const unsigned char *from, int32_t max) {
    int32_t n = from ? from[0] : 0;
    if (n > max) n = max;
    to[0] = uint8_t(n);
    if (n) memcpy(to + 1, from + 1, size_t(n));
}

// ---- the axis buttons and names ----------------------------------------------------------

static void splitPointer(const void *ptr, int32_t *lo, int32_t *hi) {
    // Two shifts by 16 stand in for one by 32, which would be undefined where a pointer has 32
    // bits; there hi simply becomes 0. In 64 bits 0x123456789 splits into lo 0x23456789 and hi 1.
    uintptr_t a = uintptr_t(ptr);
    *lo = int32_t(uint32_t(a));
    *hi = int32_t(uint32_t(a >> 16 >> 16));
}
static void *joinPointer(int32_t lo, int32_t hi) {
    // Each half passes through uint32_t first. Without that, a lo with its top bit set is a
    // negative int32_t and would sign-extend, filling the upper half with ones.
    return reinterpret_cast<void *>(uintptr_t(uint32_t(lo)) | (uintptr_t(uint32_t(hi)) << 16 << 16));
}

// The button leaves carry the variable; the variable knows its report.
struct SpinVarRef {
    // Allocated by newButtonNode, one per button row, and reachable afterwards through the leaves.
    // spinRemoveVar or buttonRefsFree must free it, since disposing of the nodes does not replace
    // that step.
    SpinPlot *plot;
    SpinVar *var;
};

static void drawLetter(const Rect &r, int32_t letter) {
    if (letter == ' ') return;
    TextFace(bold);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t w = CharWidth(char(letter));
    // Centres the glyph: with left 10, right 24 and a width of 9 the pen starts at (10 + 24 + 1 -
    // 9) / 2 = 13. Adding the ascent before halving puts the baseline half an ascent below the
    // middle.
    MoveT(int16_t((r.left + r.right + 1 - w) / 2), int16_t((r.top + r.bottom + fi.ascent) / 2));
    DrawChar(char(letter));
    TextFace(normal);
}

static void spinVarButtonDraw(const Rect *r, int32_t lo, int32_t hi) {
    SpinVarRef *ref = static_cast<SpinVarRef *>(joinPointer(lo, hi));
    SpinVar *v = ref->var;
    // The drawn box is remembered because buttonAt and drawButton work from it later. A leaf
    // rectangle with top 0, left 0, bottom 14, right 16 is stored with bottom 15 and right 14. A
    // null r redraws at the last place.
    if (r) v->buttonRect = Rect{r->top, r->left, int16_t(r->bottom + 1), int16_t(r->right - 2)};
    EraseRect(&v->buttonRect);
    FrameRect(&v->buttonRect);
    drawLetter(v->buttonRect, v->letter);
}

static SpinVar *buttonAt(SpinPlot *p, Point pt) {
    // A variable whose button has not been drawn yet still has its zeroed, empty rectangle, which
    // contains no point, so it cannot be hit.
    for (SpinVar *v = p->vars; v; v = v->next)
        if (PtInRect(pt, &v->buttonRect)) return v;
    return nullptr;
}

int32_t spinMoveLetter(SpinPlot *p, SpinVar *from, SpinVar *to) {
    if (!from || from->letter == ' ') return 0;
    if (!to) to = from;
    // The letters are exchanged, not overwritten: dragging X from A onto B, which holds Y, leaves
    // B on axis 0 and A on axis 1. With no target, or the same button, the letter swaps with
    // itself and the result is 0.
    int32_t dragged = from->letter;
    from->letter = to->letter;
    to->letter = dragged;
    spinVarBindAxis(p, to);
    spinVarBindAxis(p, from);
    if (from == to) return 0;
    // A letter moved onto a blank button leaves its old axis to the target.
    for (int a = 0; a < 3; a++)
        if (p->axis[a] && p->axis[a]->letter != "XYZ"[a]) p->axis[a] = nullptr;
    if (from->letter == ' ') spinUnassignAxis(p, from);
    spinRebind(p);
    return 1;
}

static void drawButton(SpinVar *v) {
    Rect r = v->buttonRect;
    EraseRect(&r);
    FrameRect(&r);
    drawLetter(r, v->letter);
}

static int32_t spinVarButtonClick(Point pt, const Rect *, int32_t lo, int32_t hi) {
    SpinVarRef *ref = static_cast<SpinVarRef *>(joinPointer(lo, hi));
    SpinPlot *p = ref->plot;
    SpinVar *from = ref->var;
    if (appIsDoubleClick()) {
        spinVarScaleDialog(p, from);
        return dspHandled;
    }
    if (from->letter == ' ') return dspNotHit;
    int32_t letter = from->letter;
    // Blanked just long enough to draw an empty button, so the letter seems to lift off. It is put
    // back at once because spinMoveLetter reads it from the variable at the end of the drag.
    from->letter = ' ';
    drawButton(from);
    from->letter = letter;
    SpinVar *hover = nullptr;
    Point m = pt;
    TextMode(srcXor);
    TextFace(bold);
    auto xorLetter = [&](Point at) {
        MoveT(int16_t(at.h - 5), at.v);
        DrawChar(char(letter));
    };
    // Drawing in xor mode twice at one place restores the pixels, so each copy of the letter must
    // be erased at the same point where it was drawn.
    xorLetter(m);
    while (StillDown()) {
        Point now;
        GetMouse(&now);
        if (now.h == m.h && now.v == m.v) continue;
        // The old copy goes before any button is inverted and before m changes; once m is
        // overwritten, the place to erase is lost.
        xorLetter(m);
        SpinVar *under = buttonAt(p, now);
        if (under != hover) {
            if (hover) InvertRect(&hover->buttonRect);
            if (under) InvertRect(&under->buttonRect);
            hover = under;
        }
        m = now;
        xorLetter(m);
    }
    xorLetter(m);
    if (hover) InvertRect(&hover->buttonRect);
    // The mode and face belong to the port, not to this call; left as they were, later text would
    // be drawn in xor and bold.
    TextMode(srcOr);
    TextFace(normal);
    // Null when the mouse was released off every button. spinMoveLetter then leaves the letter
    // with its owner, and redrawing from below makes it visible again.
    SpinVar *to = buttonAt(p, m);
    int32_t changed = spinMoveLetter(p, from, to);
    drawButton(from);
    if (to) drawButton(to);
    if (changed) {
        if (p->report) docInval(p->report);
        spinDrawFrame(p);
    }
    return dspHandled;
}

static int32_t spinVarNameClick(intptr_t a, intptr_t, Point, const Rect *r) {
    // An intptr_t holds the whole pointer, so no splitting is needed here. It is the same object
    // the button leaf refers to, and must be freed once only.
    SpinVarRef *ref = reinterpret_cast<SpinVarRef *>(a);
    Rect box = *r;
    InvertRect(&box);
    while (StillDown()) {}
    InvertRect(&box);
    if (appIsDoubleClick()) spinVarScaleDialog(ref->plot, ref->var);
    return dspHandled;
}

static DspNode *newButtonNode(SpinPlot *p, SpinVar *v) {
    SpinVarRef *ref = (SpinVarRef *)MEMNewClear((int32_t)sizeof(SpinVarRef), PSTR("SpinVarRef"));
    if (!ref) return nullptr;
    ref->plot = p;
    ref->var = v;
    int32_t lo, hi;
    splitPointer(ref, &lo, &hi);
    DspNode *button = dspNewButtonLeaf(Point{14, 16}, lo, hi, spinVarButtonDraw, spinVarButtonClick);
    if (button) dspSetHelpId(5020, button);
    DspNode *name = dspNewClicker(dspNewStrLeaf(v->name), intptr_t(ref), 0, spinVarNameClick);
    // The button has to stay the first child: spinRemoveVar and buttonRefsFree find the SpinVarRef
    // through the row's firstChild.
    DspNode *row = dspNewHList(button, name);
    if (!row) MEMFree(&ref);
    return row;
}

// ---- variables -------------------------------------------------------------------------

SpinVar *spinNewVar(SpinPlot *p, SmdVar *column, int32_t index, int32_t kind) {
    // A column already in the plot returns its existing variable, so naming it in both the x and y
    // roles adds it once. Components are not checked for duplicates.
    if (kind == 'v') {
        for (SpinVar *v = p->vars; v; v = v->next)
            if (v->kind == 'v' && v->column == column) return v;
        if (smdVarType(column) != smdNumeric) {
            // The table's own message for this (its list 24001, item 32) has
            // no text yet; say it here.
            alertNoteText(smdVarName(column), PSTR(" is not numeric: it cannot be spun."), nullptr, nullptr);
            return nullptr;
        }
    }
    SpinVar *v = (SpinVar *)MEMNewClearAlert((int32_t)sizeof(SpinVar), PSTR("SpinVar"));
    if (!v) return nullptr;
    v->kind = kind;
    v->column = column;
    v->index = kind == 'v' ? -1 : index;
    if (kind == 'v') {
        copyName(v->name, smdVarName(column), 31);
        copyName(v->shortName, smdVarName(column), 7);
        v->columnListener = smdVarAddListener(column, intptr_t(column), smdVarInUseListener);
    } else {
        Str255 s;
        if (kind == 'p') GetIndString(s, 24004, 8);
        else pstrCopy(PSTR("Rot Comp "), s);
        // Leaves room in the 31-character name for the number, which would otherwise be the part
        // copyName cuts off. Numbers count from 1: index 2 gives a short name of P3 or R3.
        if (s[0] > 24) s[0] = 24;
        pstrAppendLong(s, index + 1);
        copyName(v->name, s, 31);
        Str255 sh;
        pstrCopy(kind == 'p' ? PSTR("P") : PSTR("R"), sh);
        pstrAppendLong(sh, index + 1);
        copyName(v->shortName, sh, 7);
    }
    v->letter = ' ';
    // One 16-bit home coordinate per plot row; a table without rows still asks for 2 bytes, so
    // null here means that memory ran out.
    v->home = (int16_t *)MEMNewClearAlert(p->rowCount > 0 ? p->rowCount * 2 : 2, PSTR("varHome"));
    if (!v->home) {
        // The listener was registered above and has to go before the variable is freed, or the
        // column would keep a registration for a variable that no longer exists.
        if (v->columnListener) smdVarRemoveListener(column, v->columnListener);
        MEMFree(&v);
        return nullptr;
    }
    // Components leave here with their homes still zero; whoever creates them has to set a scale.
    if (kind == 'v') spinVarAutoScale(p, v);
    // Appending keeps the order of arrival, and spinAutoAssignAxes searches in that order, so
    // earlier variables get letters first.
    SpinVar **tail = &p->vars;
    while (*tail) tail = &(*tail)->next;
    *tail = v;
    if (p->titleList) {
        v->buttonNode = newButtonNode(p, v);
        if (v->buttonNode) dspAppendChild(p->titleList, v->buttonNode);
    }
    return v;
}

// Frees the variable but does not detach it. The caller must already have taken it off the list,
// and nothing that still draws or computes may refer to it or its home array.
static void freeVar(SpinVar *v) {
    if (v->columnListener) smdVarRemoveListener(v->column, v->columnListener);
    MEMFree(&v->home);
    MEMFree(&v);
}

void spinRemoveVar(SpinPlot *p, SpinVar *v) {
    // Unlinking comes before spinUnassignAxis, which hands freed letters to blank variables on the
    // list; still linked, v could be given its own letter back just before it is freed.
    for (SpinVar **link = &p->vars; *link; link = &(*link)->next)
        if (*link == v) {
            *link = v->next;
            break;
        }
    spinUnassignAxis(p, v);
    if (v->buttonNode && p->titleList) {
        DspNode *button = v->buttonNode->firstChild;
        // The reference is read out of the leaf while the node still exists, and freed after the
        // node that refers to it has been disposed of.
        SpinVarRef *ref = nullptr;
        if (button) ref = static_cast<SpinVarRef *>(joinPointer(reinterpret_cast<DspButtonLeaf *>(button)->value1,
                                                                 reinterpret_cast<DspButtonLeaf *>(button)->value2));
        dspUnlinkChild(p->titleList, v->buttonNode);
        dspDispose(v->buttonNode);
        MEMFree(&ref);
    }
    // spinUnassignAxis rebinds only if another variable took the axis. With no blank variable
    // left, the point set would still hold v's home, which freeVar is about to release.
    for (int a = 0; a < 3; a++)
        if (p->points.home[a] == v->home) p->points.home[a] = nullptr;
    freeVar(v);
}

int32_t spinAddVariables(SpinPlot *p, bool ask) {
    if (!ask) {
        // Returns 0 when variables are in place and 1 when there are none or the dialog gave no
        // columns.
        if (!p->vars) return 1;
        spinAutoAssignAxes(p, 0);
        if (p->report) docInval(p->report);
        spinRebind(p);
        return 0;
    }
    Str255 prompt;
    GetIndString(prompt, 24004, 7);
    SmdVar **list = nullptr;
    int32_t n = dlgSelectColumns(p->table, 50, 12, prompt, &list);
    if (n <= 0 || !list) {
        MEMFree(&list);
        return 1;
    }
    // A refused or already present column is passed over without failing the call, so 0 does not
    // prove that a variable exists; spinStart therefore checks p->vars as well.
    for (int32_t i = 0; i < n; i++) spinNewVar(p, list[i], -1, 'v');
    MEMFree(&list);
    spinAutoAssignAxes(p, 0);
    if (p->report) docInval(p->report);
    spinRebind(p);
    return 0;
}

// While no row moved, the table's own words serve.
const uint16_t *spinRowStates(SpinPlot *p) {
    const uint16_t *now = smdGetRowStates(p->table);
    // Rows added at the end leave the launch rows in place, hence >= and not ==. Otherwise a
    // private copy is refilled on each call; it belongs to the plot, so callers must not free it
    // or keep it across calls.
    if (smdRowMapSame(p->rowMap) && smdGetRowCount(p->table) >= p->rowCount) return now;
    if (!p->rowStates) p->rowStates = (uint16_t *)MEMNewZeroAlert((p->rowCount > 0 ? p->rowCount : 1) * 2, PSTR("spinStates"));
    if (!p->rowStates) return nullptr;
    for (int32_t i = 0; i < p->rowCount; i++) p->rowStates[i] = smdRowMapState(p->rowMap, i);
    return p->rowStates;
}

int32_t spinTableRow(const SpinPlot *p, int32_t point) { return smdRowMapCurrent(p->rowMap, point); }

int32_t spinPointOfRow(SpinPlot *p, int32_t row) { return smdRowMapLaunch(p->rowMap, row); }

double *spinRowValues(SpinPlot *p, SmdVar *column) {
    double *now = nullptr;
    vecFromColumn(p->table, column, &now);
    if (!now) return nullptr;
    // Starts out all missing, so a deleted row needs no handling: if point 4 is now table row 2,
    // x[4] takes now[2], and a row of -1 leaves the missing value. The caller frees the vector.
    double *x = MEMNewDoublesMissing(p->rowCount > 0 ? p->rowCount : 1, PSTR("spinValues"));
    for (int32_t i = 0; x && i < p->rowCount; i++) {
        int32_t r = spinTableRow(p, i);
        if (r >= 0) x[i] = now[r];
    }
    MEMFree(&now);
    return x;
}

// Values of a variable: a new vector for a column (*owned true), the
// components' own scores otherwise.
static double *spinVarValues(SpinPlot *p, SpinVar *v, bool *owned) {
    double *x = nullptr;
    *owned = v->kind == 'v';
    if (v->kind == 'v') x = spinRowValues(p, v->column);
    else if (v->kind == 'p') prinCompScoreCol(p->pc, v->index, &x);
    else prinCompRotScoreCol(p->pc, v->index, &x);
    return x;
}

void spinVarAutoScale(SpinPlot *p, SpinVar *v) {
    bool owned;
    double *x = spinVarValues(p, v, &owned);
    if (!x) return;
    SpinScaleStats st{};
    spinScaleStats(x, spinRowStates(p), p->rowCount, &st);
    if (owned) MEMFree(&x);
    v->maximum = st.maximum;
    v->minimum = st.minimum;
    v->mean = st.mean;
    v->sd = st.sd;
    double centre, scale;
    spinAutoScale(&st, &centre, &scale);
    v->scale = -1; // always recompute the homes
    spinVarSetScale(p, v, centre, scale);
}

void spinVarSetScale(SpinPlot *p, SpinVar *v, double centre, double scale) {
    // Unchanged values skip the work, which is why spinVarAutoScale first sets the scale to -1:
    // new data may give the same centre and scale but different homes. A scale of 0 is never taken
    // as unchanged.
    if (centre == v->centre && scale == v->scale && scale != 0) return;
    v->centre = centre;
    v->scale = scale;
    v->rayScale = v->sd * scale * 3;
    bool owned;
    double *x = spinVarValues(p, v, &owned);
    if (!x) return;
    // Overwrites the home array in place, so pointers held by the point set stay good, but the
    // frame follows only after spinRebind.
    spinHomeFromValues(x, spinRowStates(p), p->rowCount, centre, scale, v->home);
    if (owned) MEMFree(&x);
}

int32_t spinVarScaleDialog(SpinPlot *p, SpinVar *v) {
    ParamText(PSTR("Specify Scale for"), v->name, PSTR("Center"), PSTR("Upper Limit"));
    // The user edits an upper limit instead of the scale itself; it is derived from centre and
    // scale here and turned back into a scale after OK. Cancel leaves the variable untouched.
    double centre = v->centre, upper = spinUpperLimit(v->centre, v->scale);
    if (!dlgAskTwoNumbers(&centre, &upper)) return 0;
    spinVarSetScale(p, v, centre, spinScaleFromLimit(centre, upper));
    spinRebind(p);
    spinDrawFrame(p);
    return 1;
}

// ---- axes --------------------------------------------------------------------------------

void spinAutoAssignAxes(SpinPlot *p, int32_t changed) {
    static const int32_t letters[3] = {'X', 'Y', 'Z'};
    bool any = false;
    for (int a = 0; a < 3; a++) {
        // Occupied axes are kept. If X is free, A holds Y, and B and C are blank, in that order,
        // then B takes X and C stays blank for the next free axis.
        if (p->axis[a]) continue;
        for (SpinVar *v = p->vars; v; v = v->next)
            if (v->letter == ' ') {
                v->letter = letters[a];
                p->axis[a] = v;
                any = true;
                break;
            }
    }
    if (any || changed) spinRebind(p);
}

void spinUnassignAxis(SpinPlot *p, SpinVar *v) {
    bool had = false;
    for (int a = 0; a < 3; a++)
        if (p->axis[a] == v) p->axis[a] = nullptr, had = true;
    // A variable that held neither a letter nor an axis frees nothing, so there is nothing to hand
    // out again.
    if (v->letter == ' ' && !had) return;
    v->letter = ' ';
    // v is now blank too. If it is still on the list and no other blank variable comes before it,
    // it gets the letter straight back.
    spinAutoAssignAxes(p, 0);
}

void spinVarBindAxis(SpinPlot *p, SpinVar *v) {
    // The letter gives the index, so Y goes to 'Y' - 'X' = 1, and a blank binds nothing. The axis
    // v held earlier is not cleared here; spinMoveLetter sees to that.
    if (v->letter >= 'X' && v->letter <= 'Z') p->axis[v->letter - 'X'] = v;
}

// ---- recomputing -------------------------------------------------------------------------

static void bindHomes(SpinPlot *p) {
    // Copies pointers, not coordinates. Any change to p->axis has to be followed by this, and an
    // empty axis gives a null home.
    for (int a = 0; a < 3; a++) p->points.home[a] = p->axis[a] ? p->axis[a]->home : nullptr;
}

void spinRebind(SpinPlot *p) {
    // Homes are bound first because the recomputation of the frame's points works from the set
    // they belong to. Unlike spinResetPoints, this does not set the frame's matrix to identity.
    bindHomes(p);
    if (p->pc) spinBiplotRays(p);
    if (p->frame) spinRecomputePoints(spinFrameOf(p->frame), nullptr);
}

void spinResetPoints(SpinPlot *p) {
    bindHomes(p);
    spinResetSet(&p->points);
    if (p->rays.cur[0]) spinResetSet(&p->rays);
    if (p->frame) spinMatrixIdentity(spinFrameOf(p->frame));
}

void spinResetView(SpinPlot *p) {
    spinResetPoints(p);
    if (p->pc) {
        // The rays are rebuilt first and then reset, so the reset applies to the new rays and not
        // to those spinResetPoints handled.
        spinBiplotRays(p);
        spinResetSet(&p->rays);
    }
}

// ---- menus and keys ----------------------------------------------------------------------

void spinMenuItem(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    SpinPlot *p = spinOf(report);
    if (!p) return;
    utilWatchCursor();
    if (menu == 2489) {
        switch (item) {
        case 1: spinAddVariables(p, true); break;
        case 3:
        case 4:
            // Items 3 and 4 differ only in the standardised argument, 0 and 1. A nonzero result
            // discards whatever was built, so no half-made components stay in the plot.
            if (spinPrinComp(p, item == 4, 0) != 0) spinPrinCompFree(p);
            break;
        case 5: spinRotateFactors(p, -1); break;
        case 6:
            p->menuStates[6] ^= 1;
            spinDrawFrame(p);
            break;
        case 7: spinPrinCompFree(p); break;
        default: break;
        }
        // State 4 disables an item, so item 7, which frees the components, can be chosen only
        // while there are some. It is set after every command of this menu, as several of them
        // create or free p->pc.
        p->menuStates[7] = p->pc ? 0 : 4;
    } else if (menu == 2490) {
        if (docRefuseIfLocked(report)) return;
        if (!p->pc) {
            SysBeep(5);
            alertNoteText(PSTR("Do Principal Components first."), nullptr, nullptr, nullptr);
        } else if (item == 1) {
            spinSaveComponents(p, -1);
        } else if (item == 2) {
            for (int32_t i = 0; i < p->factorCount; i++) spinSaveComponentColumn(p, i, 'r');
        }
    }
    docAdjustCursor();
}

static int32_t spinPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    // Loaded on first use and shared by all spin reports; what differs between reports is kept in
    // each plot's menuStates.
    static MenuHandle analysis, save;
    if (!analysis) analysis = GetMenu(2489);
    if (!save) save = GetMenu(2490);
    SpinPlot *p = spinOf(report);
    if (!p) return 0;
    return docPlatformPopUp(report, pt, analysis, save, 5000, p->menuStates, spinMenuItem,
                            static_cast<DocCommandRecord *>(command));
}

int32_t spinKey(DocRecord *report, int16_t ch) {
    SpinPlot *p = spinOf(report);
    if (!p || !p->frame || ch < 28 || ch > 31) return 0;
    // Codes 28 to 31 are the arrow keys. The first two turn about axis 2 and the others about axis
    // 1, and the even codes go forward: 29 gives axis 2, direction -1. Any other key returns 0.
    int16_t axis = ch <= 29 ? 2 : 1, direction = (ch == 28 || ch == 30) ? 1 : -1;
    spinStopIdleSpin(p->frame);
    spinSetStep(spinFrameOf(p->frame), axis, direction, p->step.cosine, p->step.sine);
    spinStepAndDraw(p->frame);
    return 1;
}

static void keyHook(DocRecord *report, int16_t ch, int16_t) { spinKey(report, ch); }

static void buttonRefsFree(DspNode *titleList) {
    // Runs before the tree is disposed of, since the leaf values are the way back to the
    // references. Comparing the draw routine picks out the rows newButtonNode made and passes over
    // the heading.
    for (DspNode *row = titleList ? titleList->firstChild : nullptr; row; row = row->next) {
        DspNode *b = row->firstChild;
        if (!b || !dspIsClass(b, dspClasses.buttonleaf)) continue;
        DspButtonLeaf *leaf = reinterpret_cast<DspButtonLeaf *>(b);
        if (leaf->draw != spinVarButtonDraw) continue;
        void *ref = joinPointer(leaf->value1, leaf->value2);
        MEMFree(&ref);
        leaf->value1 = leaf->value2 = 0;
    }
}

static void spinClose(DocRecord *report) {
    SpinPlot *p = spinOf(report);
    if (!p) return;
    // Also reached from spinStart when setup fails, so frame, components and other fields may
    // still be null. The order matters: idle spinning stops first, and the nodes go before the
    // variables they refer to.
    if (p->frame) spinStopIdleSpin(p->frame);
    if (p->pc) spinPrinCompFree(p);
    buttonRefsFree(p->titleList);
    dspDispose(report->root);
    report->root = nullptr;
    while (SpinVar *v = p->vars) {
        p->vars = v->next;
        freeVar(v);
    }
    for (int a = 0; a < 3; a++) MEMFree(&p->points.cur[a]);
    smdReleaseColumns(&p->held);
    smdRowMapFree(p->rowMap);
    MEMFree(&p->rowStates);
    MEMFree(&p);
    reinterpret_cast<SpinDoc *>(report)->spin = nullptr;
}

static void closeReport(DocRecord *r) { docClose(&r->window->header, 0); }

int32_t spinStart(SmdTable *t, SmdRoles *roles, int32_t *out) {
    sbSetText(PSTR("Spin Setup"));
    Str255 title;
    GetIndString(title, 24004, 15);
    DocRecord *r = docNew(title, (int32_t)sizeof(SpinDoc), spinClose, t, kitFourCC("vxsp"));
    if (!r) return 1;
    SpinPlot *p = (SpinPlot *)MEMNewClearAlert((int32_t)sizeof(SpinPlot), PSTR("SpinPlot"));
    if (!p) {
        docClose(&r->window->header, 0);
        return 1;
    }
    // Attached at once so that every later failure can simply close the document and let spinClose
    // release what has been built.
    reinterpret_cast<SpinDoc *>(r)->spin = p;
    p->report = r;
    p->table = t;
    // Fixed for the life of the plot: the home, current and state arrays are sized by it, while
    // rowMap follows these rows as the table changes.
    p->rowCount = smdGetRowCount(t);
    p->points.count = p->rowCount;
    if (!(p->rowMap = smdRowMapNew(t, p->rowCount))) {
        docClose(&r->window->header, 0);
        return 3;
    }
    smdHoldColumn(&p->held, smdGetWeightVar(t));
    smdHoldColumn(&p->held, smdGetFreqVar(t));
    r->clickHook = spinPopup;
    // Options 2, 5, 6 and 7 on; the analysis menu's item 2 left alone and
    // items 6 and 7 disabled.
    static const uint8_t options[14] = {12, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    memcpy(p->options, options, sizeof options);
    // Indexed by menu item number, so slot 0 is not an item; spinMenuItem changes slots 6 and 7
    // later.
    static const uint8_t states[8] = {7, 0, 10, 0, 0, 0, 4, 4};
    memcpy(p->menuStates, states, sizeof states);
    p->step = SpinStep{0, 0, 3, 0, 0};
    spinStepFromAngle(&p->step);
    for (int a = 0; a < 3; a++) {
        p->points.cur[a] = (int16_t *)MEMNewClearAlert(p->rowCount > 0 ? p->rowCount * 2 : 2, PSTR("spinX"));
        if (!p->points.cur[a]) {
            docClose(&r->window->header, 0);
            return 3;
        }
    }
    p->dataMarks = dspNewMark3D(p, &p->points, nullptr, 0, 3);
    if (p->dataMarks) spinMark3DListen(p->dataMarks, p);
    p->frame = p->dataMarks ? dspNewFrame3D(p, Point{256, 256}, p->dataMarks) : nullptr;
    GetIndString(p->heading, 24004, 1);
    p->titleList = dspNewVList(dspNewStrLeafTitle(p->heading), nullptr);
    p->panel = spinNewControlPanel(p);
    p->reportPage = dspNewVPage(nullptr, nullptr);
    if (!p->frame || !p->titleList || !p->panel || !p->reportPage) {
        // Once the frame exists the marks are its child; without a frame they have no parent and
        // must be disposed of here.
        if (!p->frame) dspDispose(p->dataMarks);
        docClose(&r->window->header, 0);
        return 3;
    }
    // The panel's buttons reach 96 pixels across, past its 82-pixel leaf:
    // the right margin keeps them inside the border.
    DspNode *left = dspNewVPage(dspNewBorderRect(5, 5, 19, 5, 143, p->panel),
                                dspNewBorderRect(4, 5, 0, 5, 143, p->titleList));
    DspNode *top = dspNewHPage(left, dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 143, p->frame)));
    docSetRoot(r, dspNewVPage(top, p->reportPage));
    utilWatchCursor();
    // Comes after titleList is made, because spinNewVar adds a button only if that list exists. x
    // roles go first: x columns A and B with y column C end up on X, Y and Z.
    for (int32_t i = 0; roles && i < roles->xCount; i++) spinNewVar(p, roles->xList[i], -1, 'v');
    for (int32_t i = 0; roles && i < roles->yCount; i++) spinNewVar(p, roles->yList[i], -1, 'v');
    // Asks for columns only when the roles supplied no usable variable. The second test catches a
    // dialog whose chosen columns were all refused.
    if (spinAddVariables(p, !p->vars) != 0 || !p->vars) {
        closeReport(r);
        return 3;
    }
    spinResetPoints(p);
    sbSetText(PSTR("Spin Done"));
    r->keyHook = keyHook;
    r->relayout = 1;
    docInval(r);
    SpinRenderState *rs = nullptr;
    // Uses the same 256 by 256 size as the frame node above. The window is shown only after this
    // succeeds, so a renderer failure closes a report that docShow has not yet been asked to show.
    if (spinRenderOpen(reinterpret_cast<WindowPtr>(&r->window->windowStorage), 256, 256, &rs) != 0) {
        closeReport(r); // the renderer has said why
        return 3;
    }
    spinFrameSetRenderer(p->frame, rs);
    if (!rs->gdi && spinRenderIsGdiOnly(rs)) sbSetText(PSTR("Using GDI-Only to Spin"));
    docShow(r, 50);
    docAdjustCursor();
    if (out) *out = 0;
    return 0;
}
