// Selecting causes in a Pareto report and the cause menu: clicks on bars
// and slices select causes in every cell (never the table's rows); the
// menu combines, separates, moves, colours, patterns and labels them.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "foundation/pstring.h"
#include "kit/event.h"
#include "kit/text.h"
#include "quality/pareto/pareto.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/layers.h"
#include "shell/menus.h"
#include "table/rowstate.h"
#include "table/smdcell.h"

// Returns a position in the display order, not a cause number. Bit 0 of a cause's style is its
// selection. With nothing selected the result is n, so callers test the result against n and not
// against a negative value.
int32_t paretoFirstSelected(const int16_t *order, const uint32_t *styles, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (styles[order[i]] & 1) return i;
    return n;
}

// from is normally the result of paretoFirstSelected, so n there (nothing selected) gives -1. If
// no position from there on is selected, the result is from - 1.
int32_t paretoLastSelected(const int16_t *order, const uint32_t *styles, int32_t from, int32_t n) {
    if (from >= n) return -1;
    int32_t last = from - 1;
    for (int32_t i = from; i < n; i++)
        if (styles[order[i]] & 1) last = i;
    return last;
}

// Cells and legend are drawn again from the styles on the next update.
void paretoRefreshCauses(ParetoRecord *p, const int16_t *states) {
    paretoInvalCells(p);
    // The cells are invalidated whole; states matters only to the legend, indexed by cause: 1
    // newly selected, -1 deselected, 9 restyled, 0 untouched.
    if (p->showLegend && p->legendFrame) {
        Rect r = dspNodeRect(p->legendFrame);
        paretoLegendRefresh(&r, p, states);
    }
}

// mode 0 replaces the selection, 1 extends it from the first selected position to hit, 2 toggles
// hit alone. states must have room for nCauses entries and is filled even when hit is a miss.
void paretoSelectPosition(ParetoRecord *p, int32_t hit, int32_t mode, int16_t *states) {
    int32_t nc = p->nCauses;
    for (int32_t c = 0; c < nc; c++) states[c] = 0;
    // Must be read before the loop below clears the selection, or a range would have no anchor.
    int32_t before = paretoFirstSelected(p->causeOrder, p->causeStyle, p->nShown);
    if (mode != 2)
        for (int32_t i = 0; i < p->nShown; i++) {
            int32_t c = p->causeOrder[i];
            if (p->causeStyle[c] & 1) {
                p->causeStyle[c] &= ~1u;
                states[c] = -1;
            }
        }
    // A miss returns only after the clearing, so it deselects everything in modes 0 and 1 and
    // leaves the selection alone in mode 2.
    if (hit < 0 || hit >= p->nShown) return;
    int32_t from = hit, to = hit;
    // The range runs either way: with position 2 selected first, a hit on 5 selects 2 to 5 and a
    // hit on 0 selects 0 to 2. With nothing selected before, only hit is taken.
    if (mode == 1 && before < p->nShown) {
        from = before < hit ? before : hit;
        to = before < hit ? hit : before;
    }
    for (int32_t i = from; i <= to; i++) {
        int32_t c = p->causeOrder[i];
        if (mode == 2) {
            p->causeStyle[c] ^= 1u;
            states[c] = (p->causeStyle[c] & 1) ? 1 : -1;
        } else {
            p->causeStyle[c] |= 1u;
            // Overwrites the -1 of a cause that was deselected above and is now selected again, so
            // the legend gets its final state.
            states[c] = 1;
        }
    }
}

// The position of the bar or slice under pt, or -1; *outside: a pie click
// beside the circle.
static int32_t hitPosition(ParetoRecord *p, const double *sums, const Rect *frame, Point pt, bool *outside) {
    *outside = false;
    // In sums, entry 1 is the total and entry 2 + c belongs to cause c. Positions must therefore
    // go through causeOrder before they index sums.
    if (p->barMode) {
        int16_t tops[paretoMaxCauses];
        int32_t w = paretoBarGeometry(p, sums, frame, tops, nullptr);
        for (int32_t i = 0; i < p->nShown; i++) {
            double x = sums[2 + p->causeOrder[i]];
            Rect bar{x > 0 ? tops[i] : int16_t(frame->bottom - 5), int16_t(frame->left + i * w), frame->bottom,
                     int16_t(frame->left + (i + 1) * w)};
            if (PtInRect(pt, &bar)) return i;
        }
        return -1;
    }
    Rect pie = *frame;
    Point centre;
    int32_t radius = paretoPieRect(&pie, &centre);
    int32_t dh = pt.h - centre.h, dv = pt.v - centre.v;
    // Squared distances are compared, so no root is needed; a point exactly on the rim still
    // counts as inside.
    if (dh * dh + dv * dv > radius * radius) {
        *outside = true;
        return -1;
    }
    int16_t angle = 0;
    // PtToAngle gives whole degrees clockwise from twelve o'clock, so the slices below are added
    // up in the same direction from 0.
    PtToAngle(&pie, pt, &angle);
    double total = sums[1], running = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < p->nShown; i++) {
        double x = sums[2 + p->causeOrder[i]];
        if (!(x > 0)) continue;
        running += x;
        // Arcs are rounded to whole degrees, and the slice that completes the total takes what is
        // left, so no gap remains before 360. Seven equal slices give six arcs of 51 and a last
        // one of 54. The tolerance absorbs floating-point error in the running sum.
        int32_t arc = std::fabs(running - total) <= 1e-9 * total ? 360 - start : int32_t(x * 360 / total + 0.5);
        if (angle >= start && angle < start + arc) return i;
        start += arc;
    }
    return -1;
}

// The cause's label while the button is held, drawn and erased in XOR.
static void showLabel(ParetoRecord *p, int32_t cellIndex, int32_t position, const double *sums, const Rect *frame) {
    int32_t c = p->causeOrder[position];
    // A cause with a permanent label needs no temporary one.
    if (p->causeStyle[c] & rsLabelled) return;
    double x = sums[2 + c];
    Str255 s;
    if (p->showPercent) paretoCauseLabel(p, cellIndex, c, x * 100 / sums[1], 2, s);
    else paretoCauseLabel(p, cellIndex, c, x, 0, s);
    Point at;
    if (p->barMode) {
        int16_t tops[paretoMaxCauses];
        int32_t w = paretoBarGeometry(p, sums, frame, tops, nullptr);
        Rect bar{tops[position], int16_t(frame->left + position * w), frame->bottom,
                 int16_t(frame->left + (position + 1) * w)};
        at = paretoBarLabelPoint(s, &bar, frame, 0);
    } else {
        Rect pie = *frame;
        Point centre;
        paretoPieRect(&pie, &centre);
        double start = 0;
        // The slice starts at the combined angle of all positions before it; the division relies
        // on the caller having rejected an empty total.
        for (int32_t i = 0; i < position; i++) start += sums[2 + p->causeOrder[i]] * 360 / sums[1];
        at = dspPieLabelPoint(s, &pie, start, x * 360 / sums[1]);
    }
    // In XOR mode a second drawing of the same string at the same point restores the pixels, so
    // neither s nor at may change between the two. The mode goes back to srcOr afterwards.
    TextMode(srcXor);
    MoveT(at.h, at.v);
    DrawString(s);
    while (StillDown()) {
    }
    MoveT(at.h, at.v);
    DrawString(s);
    TextMode(srcOr);
}

static void popCauseMenu(ParetoRecord *p, Point pt) {
    uint8_t states[8];
    MenuHandle m = GetMenu(79);
    if (!m) return;
    paretoCauseMenuAdjust(m, p, states);
    int16_t chosenMenu = 0;
    int16_t item = menuPopUp(nullptr, 79, states, pt, &chosenMenu);
    // A cancelled menu gives no positive item and changes nothing. The menu number travels along
    // because items of menus 48 and 49 mean patterns and colours; 0 stands for the cause menu
    // itself.
    if (item > 0) paretoCauseMenuItem(p, p->causeMenuLeaf, item, chosenMenu ? chosenMenu : 79);
}

// Returns 0 for a point outside the frame, which leaves the click unhandled here, and 2 in every
// other case, even when nothing was selected.
int32_t paretoCellClick(Point pt, const Rect *frame, intptr_t display, intptr_t record) {
    ParetoRecord *p = reinterpret_cast<ParetoRecord *>(record);
    if (!PtInRect(pt, frame)) return 0;
    int16_t mods = appModifierCode();
    int32_t tool = dspGetTool();
    if (tool == dspToolPointer && (mods & 4)) {
        popCauseMenu(p, pt);
        return 2;
    }
    // The cross hair only reads a value off the axis, which a pie does not have; the selection
    // stays as it is.
    if (tool == dspToolCrossHair) {
        if (p->barMode) dspRulerText(frame, nullptr, p->showPercent ? &p->percentAxis : &p->countAxis, pt);
        return 2;
    }
    // If both modifier bits are set, extending wins over toggling.
    int32_t mode = (mods & 1) ? 1 : (mods & 2) ? 2 : 0;
    double *sums = paretoDisplaySums(p, int32_t(display));
    // Stops before anything divides by the total; the negated test also catches a NaN.
    if (!sums || !(sums[1] > paretoTiny)) return 2;
    bool outside = false;
    int32_t hit = hitPosition(p, sums, frame, pt, &outside);
    // A click beside the pie clears the selection even with a modifier held, because mode 0 with a
    // miss deselects everything.
    if (outside) mode = 0;
    int32_t cellIndex = 0;
    // The cell is recognised by its sums pointer; without a match the label uses cell 0.
    for (int32_t k = 0; k < p->nCells; k++)
        if (p->sums[k] == sums) cellIndex = k;
    if (hit >= 0 && !(sums[2 + p->causeOrder[hit]] > paretoTiny)) hit = -1;
    int16_t states[paretoMaxCauses];
    // This waits until the button is released, so the selection changes only after the label is
    // gone.
    if (hit >= 0) showLabel(p, cellIndex, hit, sums, frame);
    paretoSelectPosition(p, hit, mode, states);
    paretoRefreshCauses(p, states);
    return 2;
}

// ---- the cause menu ------------------------------------------------------------------------

int32_t paretoCauseMenuAdjust(MenuHandle menu, ParetoRecord *p, uint8_t *states) {
    // Entry 0 is the item count. Each item starts at 4 and drops to 0 when the selection gives it
    // something to work on.
    states[0] = 7;
    for (int32_t i = 1; i <= 7; i++) states[i] = 4;
    int32_t n = p->nShown, s = paretoFirstSelected(p->causeOrder, p->causeStyle, n);
    if (s < n) {
        int32_t e = paretoLastSelected(p->causeOrder, p->causeStyle, s, n);
        bool combined = false;
        for (int32_t i = s; i < n; i++)
            if (p->groupSize[i] > 1 && (p->causeStyle[p->causeOrder[i]] & 1)) combined = true;
        // Combining needs two selected bars, separating a selected group of more than one, moving
        // to the front a selected bar beyond the first position, and moving to the end one before
        // the last.
        if (s < e) states[1] = 0;
        if (combined) states[2] = 0;
        if (e > 0) states[3] = 0;
        if (s < n - 1) states[4] = 0;
        states[5] = states[6] = states[7] = 0;
    }
    if (menu) menuApplyItemStates(menu, states);
    std::memcpy(p->menuStates, states, 8);
    palSetEnabled(1, true);
    return 1;
}

// The bars as groups: each position's head and its members.
struct ParetoGroups {
    // The members table grows with the square of paretoMaxCauses, so these structures are taken
    // from the heap and not the stack.
    int16_t head[paretoMaxCauses];
    int16_t members[paretoMaxCauses][paretoMaxCauses];
    int16_t count[paretoMaxCauses];  // members, without the head
    int32_t n;
};

// causeOrder holds the heads from the front and the members from the back, group by group. With
// five causes and group sizes 1, 3, 1, entries 0 to 2 are heads and entries 4 and 3 are the
// members of the second bar. The sizes must add up to nCauses for the two runs to meet.
static void decodeGroups(const ParetoRecord *p, ParetoGroups *g) {
    int32_t place = p->nCauses - 1;
    g->n = p->nShown;
    for (int32_t i = 0; i < p->nShown; i++) {
        g->head[i] = p->causeOrder[i];
        g->count[i] = int16_t(p->groupSize[i] - 1);
        for (int32_t k = 0; k < g->count[i]; k++) g->members[i][k] = p->causeOrder[place--];
    }
}

// The exact inverse of decodeGroups. It overwrites causeOrder in place, which works because g is a
// complete copy.
static void encodeGroups(ParetoRecord *p, const ParetoGroups *g) {
    int32_t place = p->nCauses - 1;
    p->nShown = int16_t(g->n);
    for (int32_t i = 0; i < g->n; i++) {
        p->causeOrder[i] = g->head[i];
        p->groupSize[i] = int16_t(g->count[i] + 1);
        for (int32_t k = 0; k < g->count[i]; k++) p->causeOrder[place--] = g->members[i][k];
    }
}

static bool selectedHead(const ParetoRecord *p, const ParetoGroups *g, int32_t i) {
    return (p->causeStyle[g->head[i]] & 1) != 0;
}

// A head's sum includes its members, while each member keeps its own value. Subtracting this
// result from the head's sum therefore gives the head's own value.
static double memberSum(const ParetoRecord *p, const double *sums, const ParetoGroups *g, int32_t i) {
    double s = 0;
    for (int32_t k = 0; k < g->count[i]; k++) s += sums[2 + g->members[i][k]];
    (void)p;
    return s;
}

// Merges all selected bars into the first selected one, which keeps its position and style.
// Returns false, with the record untouched, if memory fails or fewer than two bars are selected.
static bool combine(ParetoRecord *p) {
    ParetoGroups *g = (ParetoGroups *)MEMNewClearAlert((int32_t)sizeof(ParetoGroups), PSTR("paretoGroups"));
    if (!g) return false;
    decodeGroups(p, g);
    int32_t s = 0;
    while (s < g->n && !selectedHead(p, g, s)) s++;
    bool changed = false;
    // out is the next free position; unselected bars slide down to close the gaps left by absorbed
    // ones.
    int32_t out = s + 1;
    for (int32_t j = s + 1; j < g->n; j++) {
        if (!selectedHead(p, g, j)) {
            if (out != j) {
                g->head[out] = g->head[j];
                g->count[out] = g->count[j];
                std::memcpy(g->members[out], g->members[j], sizeof g->members[j]);
            }
            out++;
            continue;
        }
        for (int32_t k = 0; k < p->nCells; k++) {
            double *sums = p->sums[k];
            // The whole group's sum is added before the absorbed head is cut back to its own
            // value. If A has 10 and C has 7 including member D with 2, A becomes 17, C 5 and D
            // stays 2; separating later gives A 17 - 5 - 2 = 10.
            sums[2 + g->head[s]] += sums[2 + g->head[j]];
            sums[2 + g->head[j]] -= memberSum(p, sums, g, j);
        }
        g->members[s][g->count[s]++] = g->head[j];
        // Groups do not nest: the members of an absorbed bar become direct members of the new
        // head.
        for (int32_t m = 0; m < g->count[j]; m++) g->members[s][g->count[s]++] = g->members[j][m];
        changed = true;
    }
    if (changed) {
        g->n = out;
        encodeGroups(p, g);
    }
    MEMFree(&g);
    return changed;
}

static bool separate(ParetoRecord *p) {
    ParetoGroups *g = (ParetoGroups *)MEMNewClearAlert((int32_t)sizeof(ParetoGroups), PSTR("paretoGroups"));
    ParetoGroups *o = (ParetoGroups *)MEMNewClearAlert((int32_t)sizeof(ParetoGroups), PSTR("paretoGroups"));
    bool changed = false;
    if (g && o) {
        decodeGroups(p, g);
        for (int32_t i = 0; i < g->n; i++) {
            // Counting up from 0 here relies on the allocation being cleared.
            int32_t at = o->n++;
            o->head[at] = g->head[i];
            if (!selectedHead(p, g, i) || g->count[i] == 0) {
                o->count[at] = g->count[i];
                std::memcpy(o->members[at], g->members[i], sizeof g->members[i]);
                continue;
            }
            o->count[at] = 0;
            // Takes the members out of the head's sum in every cell; their own entries already
            // hold their own values.
            for (int32_t k = 0; k < p->nCells; k++) p->sums[k][2 + g->head[i]] -= memberSum(p, p->sums[k], g, i);
            for (int32_t m = 0; m < g->count[i]; m++) {
                int32_t c = g->members[i][m];
                // Restyling and selecting touch heads only, so a released member takes over the
                // head's style, including its selection and label, and its pattern. It lands
                // directly after the head.
                p->causeStyle[c] = p->causeStyle[g->head[i]];
                p->causePattern[c] = p->causePattern[g->head[i]];
                o->head[o->n] = int16_t(c);
                o->count[o->n++] = 0;
            }
            changed = true;
        }
        if (changed) encodeGroups(p, o);
    }
    MEMFree(&g);
    MEMFree(&o);
    return changed;
}

// Selected bars to the front (or the end), each part in its old order.
static bool moveSelected(ParetoRecord *p, bool front) {
    ParetoGroups *g = (ParetoGroups *)MEMNewClearAlert((int32_t)sizeof(ParetoGroups), PSTR("paretoGroups"));
    ParetoGroups *o = (ParetoGroups *)MEMNewClearAlert((int32_t)sizeof(ParetoGroups), PSTR("paretoGroups"));
    bool changed = false;
    if (g && o) {
        decodeGroups(p, g);
        for (int32_t pass = 0; pass < 2; pass++)
            for (int32_t i = 0; i < g->n; i++) {
                bool sel = selectedHead(p, g, i);
                // Two passes keep the order within each part. With B and D selected in A B C D,
                // front gives B D A C and the end gives A C B D.
                if (sel != (front ? pass == 0 : pass == 1)) continue;
                int32_t at = o->n++;
                // If every bar lands where it was, nothing is written back and no relayout
                // follows.
                if (at != i) changed = true;
                o->head[at] = g->head[i];
                o->count[at] = g->count[i];
                std::memcpy(o->members[at], g->members[i], sizeof g->members[i]);
            }
        if (changed) encodeGroups(p, o);
    }
    MEMFree(&g);
    MEMFree(&o);
    return changed;
}

// If any selected bar lacks a label, all selected ones get it; otherwise all lose it. At least one
// bar changes whenever something is selected, so that is the result.
static bool toggleLabels(ParetoRecord *p) {
    bool lacking = false, any = false;
    for (int32_t i = 0; i < p->nShown; i++) {
        uint32_t s = p->causeStyle[p->causeOrder[i]];
        if (!(s & 1)) continue;
        any = true;
        if (!(s & rsLabelled)) lacking = true;
    }
    for (int32_t i = 0; i < p->nShown; i++) {
        uint32_t &s = p->causeStyle[p->causeOrder[i]];
        if (!(s & 1)) continue;
        if (lacking) s |= rsLabelled;
        else s &= ~uint32_t(rsLabelled);
    }
    return any;
}

static void restyle(ParetoRecord *p, int32_t menu, int32_t item) {
    int16_t states[paretoMaxCauses] = {};
    // Menu items count from 1, patterns and palette entries from 0.
    int32_t value = menu == 48 ? item - 1 : clrPaletteEntry(item - 1);
    for (int32_t i = 0; i < p->nShown; i++) {
        int32_t c = p->causeOrder[i];
        if (!(p->causeStyle[c] & 1)) continue;
        if (menu == 48) {
            if (p->causePattern[c] == value) continue;
            p->causePattern[c] = uint8_t(value & 15);
        } else {
            // The colour sits in the style from bit 8 up, so entry 5 becomes 0x500; the other
            // style bits, selection among them, must survive the change.
            uint32_t field = uint32_t(value & 0x7F) << 8;
            if ((p->causeStyle[c] & rsColor) == field) continue;
            p->causeStyle[c] = (p->causeStyle[c] & ~uint32_t(rsColor)) | field;
        }
        states[c] = 9;
    }
    paretoRefreshCauses(p, states);
}

int32_t paretoCauseMenuItem(ParetoRecord *p, DspNode *, int32_t item, int32_t menu) {
    if (item <= 0) return 2;
    bool changed = false;
    // Restyling redraws cells and legend itself and leaves changed false, since bar positions and
    // sums stay as they are. The other commands go through a relayout of the report.
    if (menu == 48 || menu == 49) restyle(p, menu, item);
    else switch (item) {
            case 1: changed = combine(p); break;
            case 2: changed = separate(p); break;
            case 3: changed = moveSelected(p, true); break;
            case 4: changed = moveSelected(p, false); break;
            case 7: changed = toggleLabels(p); break;
            default: break;
        }
    if (changed && p->report) {
        docRelayout(p->report, nullptr);
        docInval(p->report);
    }
    palSetEnabled(1, false);
    return 2;
}
