// Everything the user changes in a chart: the options menu of the first box
// button (and of an option-click on an overlaid plot), the levels pop-up and
// the series pop-ups of the option outline. Item states are the tri-state
// bytes of the options, with suspended options kept for when they apply.
#include <cstring>

#include "display/services.h"
#include "graphs/chart/chart.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "shell/docs.h"
#include "shell/layers.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "table/rowstate.h"
#include "table/smdata.h"

// The state arrays hold one of these bytes per menu item, at the item's own number; byte 0 holds
// the item count instead.
constexpr uint8_t stOff = 0, stOn = 1, stEnabled = 2, stDisabled = 4, stOnDisabled = 5, stKeepDisabled = 6, stSep = 10;

static uint8_t checked(bool on) { return on ? stOn : stOff; }

// Suspended options are negative, so the test for > 0 counts just the options in force, here and
// in allSeries.
static bool anySeries(const Chart *c, int8_t ChartVars::*field) {
    for (int32_t j = 0; j < c->nY; j++)
        if (c->vars[j].*field > 0) return true;
    return false;
}
static bool allSeries(const Chart *c, int8_t ChartVars::*field) {
    for (int32_t j = 0; j < c->nY; j++)
        if (c->vars[j].*field <= 0) return false;
    // Without this test a chart with no series would count as having the option on throughout.
    return c->nY > 0;
}

// The array needs at least 20 bytes, the count and items 1 to 19.
void chartMenuStates(Chart *c, uint8_t *s) {
    std::memset(s, 0, 20);
    s[0] = 19;
    uint8_t *i = s;  // i[k] is item k
    i[4] = i[8] = i[11] = i[16] = i[19] = stSep;
    i[1] = checked(c->vertical);
    i[2] = checked(c->horizontal);
    i[3] = c->overlay ? stKeepDisabled : checked(c->pie);
    // The kinds are tested in turn, each ruling out the next, so at most one of items 5 to 7 is
    // checked. Series of mixed kinds leave all three unchecked.
    bool bars = allSeries(c, &ChartVars::bar), lines = !bars && allSeries(c, &ChartVars::line);
    bool needles = !bars && !lines && allSeries(c, &ChartVars::needle);
    i[5] = c->pie ? stDisabled : checked(bars);
    i[6] = c->pie || c->stacked ? stDisabled : checked(lines);
    i[7] = c->pie || c->stacked ? stDisabled : checked(needles);
    i[9] = c->pie || c->nY < 2 ? stDisabled : checked(c->overlay);
    // Stacking needs an outer column and bars in every series, and is not offered for a pie.
    i[10] = c->pie || !chartOuter(c) || !bars ? stDisabled : checked(c->stacked);
    i[12] = anySeries(c, &ChartVars::needle) ? checked(c->greyNeedles) : stDisabled;
    i[13] = anySeries(c, &ChartVars::line) ? checked(c->thickLines) : stDisabled;
    i[14] = anySeries(c, &ChartVars::showPoints) ? checked(c->largeMarkers) : stDisabled;
    i[15] = !c->pie && !anySeries(c, &ChartVars::bar) ? stDisabled : checked(c->patterns);
    int32_t count;
    i[17] = chartLegendKind(c, &count) == 0 ? stDisabled : checked(c->legendRight);
    // The item works in reverse: it is checked while the outline is hidden.
    i[18] = checked(!c->showOutline);
}

void chartLevelsMenuStates(Chart *c, uint8_t *s) {
    s[0] = 3;
    uint8_t on = smdGetSelCount(c->table) > 0 && (c->separate || c->stacked) ? stEnabled : stKeepDisabled;
    s[1] = s[2] = on;
    s[3] = c->patterns ? on : stKeepDisabled;
}

void chartYMenuStates(Chart *c, ChartVars *v, uint8_t *s) {
    std::memset(s, 0, 13);
    s[0] = 12;
    s[4] = s[7] = s[11] = stSep;
    if (c->pie) {
        s[1] = s[2] = s[3] = s[5] = s[6] = stDisabled;
    } else {
        s[1] = checked(v->bar > 0);
        s[2] = checked(v->line > 0);
        s[3] = checked(v->needle > 0);
        s[5] = v->bar > 0 ? stDisabled : checked(v->showPoints > 0);
        s[6] = v->line > 0 ? checked(v->connect > 0) : stDisabled;
    }
    s[8] = v->line > 0 ? stEnabled : stKeepDisabled;
    s[9] = s[10] = stKeepDisabled;
    if (c->overlay && c->nY >= 2) {
        if (c->patterns) s[10] = stEnabled;
        s[8] = stEnabled;
        if (v->bar <= 0 && v->showPoints > 0) s[9] = stEnabled;
    }
    // This comes after the general rules because it overrides them: stacked series are drawn as
    // bars, so line, needle and points are not offered.
    if (c->stacked) s[2] = s[3] = s[5] = stDisabled;
    if ((c->stacked || c->pie) && !chartOuter(c)) s[12] = stDisabled;
    else if (c->horizontal) s[12] = stOnDisabled;
    else s[12] = checked(v->showLevelLabels > 0);
}

void chartUpdateNeedleFlag(Chart *c) {
    if (allSeries(c, &ChartVars::needle)) c->layoutFlags |= chartLayoutNeedles;
    else c->layoutFlags &= ~chartLayoutNeedles;
}

// Options that cannot apply now are parked as suspended values and come back later. A line of 1
// becomes chartOnSuspended when the chart is stacked and 1 again when it is not; a 0 goes through
// chartOffSuspended the same way. Bars suspend the points likewise. A second call with the same
// settings changes nothing, so callers may repeat it freely.
void chartNormalizeYOptions(Chart *c, ChartVars *v) {
    if (c->stacked) {
        v->line = v->line > 0 || v->line == chartOnSuspended ? chartOnSuspended : chartOffSuspended;
        v->needle = v->needle > 0 || v->needle == chartOnSuspended ? chartOnSuspended : chartOffSuspended;
    } else {
        if (v->line < 0) v->line = v->line == chartOnSuspended ? 1 : 0;
        if (v->needle < 0) v->needle = v->needle == chartOnSuspended ? 1 : 0;
    }
    if (v->bar <= 0) {
        if (v->showPoints == chartOnSuspended) v->showPoints = 1;
        else if (v->showPoints == chartOffSuspended) v->showPoints = 0;
    } else {
        if (v->showPoints > 0) v->showPoints = chartOnSuspended;
        else if (v->showPoints == 0) v->showPoints = chartOffSuspended;
    }
    if (v->line > 0) {
        if (v->connect == chartOnSuspended) v->connect = 1;
        else if (v->connect == chartOffSuspended) v->connect = 0;
    }
    chartUpdateNeedleFlag(c);
}

// Mode 1 is vertical, 0 horizontal, and a negative mode makes a pie, which clears both directions.
// The options are normalized last, once the flags are settled.
void chartSetOrientation(Chart *c, int32_t mode) {
    if (mode >= 0) {
        c->pie = 0;
        c->vertical = uint8_t(mode);
        c->horizontal = uint8_t(1 - mode);
    } else {
        c->pie = 1;
        c->vertical = c->horizontal = 0;
    }
    if (!c->pie && !c->overlay && !c->stacked) c->legendBelow = c->legendRight = 0;
    for (int32_t j = 0; j < c->nY; j++) chartNormalizeYOptions(c, &c->vars[j]);
}

// Kinds 1 to 3 switch the series to bar, line or needle by clearing the old byte and setting the
// new one; the answer is false if it has that kind already. With another kind, such as the -1 that
// chartDoMenuItem passes, the series is just invalidated.
Boolean chartSetYKind(Chart *c, ChartVars *v, int32_t kind) {
    if (kind >= 1 && kind <= 3) {
        int8_t *bytes[3] = {&v->bar, &v->line, &v->needle};
        int32_t current = v->bar ? 1 : v->line ? 2 : v->needle ? 3 : 0;
        if (current == kind) return false;
        if (current) *bytes[current - 1] = 0;
        *bytes[kind - 1] = 1;
        if (kind == 2) v->connect = 1;
    }
    chartInvalSeries(c, v);
    return true;
}

// Answers 0 for nothing to do, 1 for a redraw and 2 for a new layout, as afterMenu expects.
// Submenus 48, 49 and 50 choose pattern, colour and marker, and item is then the choice within
// them. A value of 0 or more sets an option; a negative one toggles it.
int32_t chartSetYOption(ChartVars *v, Chart *c, int32_t item, int32_t submenu, int32_t value) {
    if (submenu == 48 || submenu == 49 || submenu == 50) {
        if (!chartSetStyle(c, v, submenu == 48 ? 0 : submenu == 49 ? 1 : 2, item, -1)) return 0;
        chartInvalSeries(c, v);
        return 1;
    }
    switch (item) {
        case 1:
        case 2:
        case 3:
            if (chartSetYKind(c, v, item)) chartNormalizeYOptions(c, v);
            return 1;
        case 5:
            v->showPoints = int8_t(value >= 0 ? value : v->showPoints < 1 ? 1 : 0);
            chartInvalSeries(c, v);
            return 1;
        case 6:
            if (v->line <= 0) return 0;
            v->connect = int8_t(value >= 0 ? value : v->connect < 1 ? 1 : 0);
            chartInvalSeries(c, v);
            return 1;
        case 12:
            v->showLevelLabels = int8_t(value >= 0 ? value : 1 - (v->showLevelLabels > 0));
            return 2;
        default: return 0;
    }
}

static uint8_t toggled(uint8_t current, int32_t value) { return uint8_t(value >= 0 ? value : !current); }

// Re-lays out for the scale in force and brings the series' options in line.
static void relayoutValueAxes(Chart *c) {
    bool v = c->vertical != 0;
    // An overlaid chart has one value axis shared by its series, so a single leaf is laid out;
    // otherwise each series has its own leaf and scale.
    if (c->overlay) {
        DspNode *leaf = v ? c->vOverlayAxisLeaf : c->hOverlayAxisLeaf;
        if (leaf) dspAxisLeafLayout(leaf, c->stacked ? &c->stackAxis : &c->axis);
        return;
    }
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *s = &c->vars[j];
        DspNode *leaf = v ? s->vAxisLeaf : s->hAxisLeaf;
        if (leaf) dspAxisLeafLayout(leaf, c->stacked ? &s->stackAxis : &s->axis);
    }
}

static int32_t commonTail(Chart *c, Rect *room) {
    // A failed build returns before the series' options are touched. In a pie both direction flags
    // are 0, and the plots are then built as vertical.
    if (chartBuildBarPlots(c, room, c->vertical || (!c->horizontal)) < 0) return -1;
    relayoutValueAxes(c);
    for (int32_t j = 0; j < c->nY; j++) chartNormalizeYOptions(c, &c->vars[j]);
    return 2;
}

// Answers -1 when a build fails, 0 when nothing is left for the caller to do, 1 for a redraw and 2
// for a new layout. A negative value toggles the option, as a menu choice does.
int32_t chartDoMenuItem(Chart *c, Rect *room, int32_t item, int32_t value) {
    switch (item) {
        case 1:
        case 2: {
            bool vertical = item == 1;
            // The pie test lets a pie go back to bars whichever direction is picked.
            if (!c->pie && (vertical ? c->vertical : c->horizontal)) return 0;
            if (chartBuildBarPlots(c, room, vertical) < 0) return -1;
            relayoutValueAxes(c);
            for (int32_t j = 0; j < c->nY; j++) chartNormalizeYOptions(c, &c->vars[j]);
            return 2;
        }
        case 3:
            if (c->pie) return 0;
            return chartBuildPie(c, room) ? 2 : -1;
        case 5:
        case 6:
        case 7: {
            bool changed = false;
            for (int32_t j = 0; j < c->nY; j++)
                if (chartSetYKind(c, &c->vars[j], item - 4)) {
                    chartNormalizeYOptions(c, &c->vars[j]);
                    changed = true;
                }
            if (!changed) return 0;
            if (item == 7) c->layoutFlags |= chartLayoutNeedles;
            else c->layoutFlags &= ~chartLayoutNeedles;
            return 1;
        }
        case 9:
            c->overlay = toggled(c->overlay, value);
            c->separate = uint8_t(1 - c->overlay);
            return commonTail(c, room);
        case 10: {
            uint8_t old = c->stacked;
            c->stacked = toggled(c->stacked, value);
            int32_t rc = commonTail(c, room);
            // commonTail reads the new setting, so it has to be in place before the call and is
            // put back if the build fails.
            if (rc < 0) c->stacked = old;
            return rc;
        }
        case 12:
        case 13:
        case 14: {
            uint8_t *b = item == 12 ? &c->greyNeedles : item == 13 ? &c->thickLines : &c->largeMarkers;
            *b = toggled(*b, value);
            for (int32_t j = 0; j < c->nY; j++) {
                ChartVars *v = &c->vars[j];
                // Just the series that the option affects are invalidated, through the kind -1.
                // That is why the answer below is 0.
                if ((item == 12 && v->needle > 0) || (item == 13 && v->connect > 0) || (item == 14 && v->showPoints > 0))
                    chartSetYKind(c, v, -1);
            }
            return 0;
        }
        case 15:
            c->patterns = toggled(c->patterns, value);
            for (int32_t j = 0; j < c->nY; j++)
                if (c->pie || c->vars[j].bar > 0) chartSetYKind(c, &c->vars[j], -1);
            return 0;
        case 17:
            c->legendRight = toggled(c->legendRight, value);
            chartPlaceLegend(c, c->legendRight);
            return 2;
        // The item means hide the outline, so a given value is inverted: 1 sets showOutline to 0.
        case 18: c->showOutline = uint8_t(value >= 0 ? 1 - value : !c->showOutline); return 2;
        default: return 0;
    }
}

int32_t chartLevelsPopupItem(Chart *c, int32_t item, int32_t submenu) {
    int32_t kind = submenu == 48 ? 0 : submenu == 49 ? 1 : submenu == 50 ? 2 : -1;
    if (kind >= 0 && chartSetStyle(c, nullptr, kind, item, -1) && c->report && c->report->window) {
        WinObject *o = &c->report->window->header;
        WindowPtr w = nullptr;
        GrafPtr previous = nullptr;
        RgnHandle clip = nullptr;
        // The redraw is done at once, between the begin and end calls that switch to the window's
        // port and back. The port from before serves when no window is returned.
        Boolean black = dspBeginWindowDraw(o, &w, &previous, &clip);
        chartRedrawChanged(c, w ? (GrafPtr)w : previous);
        dspEndWindowDraw(black, previous, clip);
    }
    return 2;
}

static Rect roomOf(Chart *c) {
    Rect r = *docContentRect(c->report);
    return r;
}

static void afterMenu(Chart *c, int32_t rc) {
    if (rc == 2) {
        docRelayout(c->report, nullptr);
        docInval(c->report);
    } else if (rc == 1) docInval(c->report);
}

static void menuHandler(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    Chart *c = chartOf(report);
    if (!c || menu != 30) return;
    Rect room = roomOf(c);
    afterMenu(c, chartDoMenuItem(c, &room, item, -1));
}

int32_t chartPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    static MenuHandle options;
    if (!options) options = GetMenu(30);
    Chart *c = chartOf(report);
    if (!c) return 0;
    static uint8_t states[21];
    chartMenuStates(c, states);
    return docPlatformPopUp(report, pt, options, nullptr, 6100, states, menuHandler,
                            static_cast<DocCommandRecord *>(command));
}

void chartOptionClick(Chart *c, ChartVars *v, Point p) {
    uint8_t states[21];
    MenuHandle m = GetMenu(c->overlay ? 30 : 9129);
    if (!m) return;
    if (c->overlay) chartMenuStates(c, states);
    else chartYMenuStates(c, v, states);
    menuApplyItemStates(m, states);
    // The Menu Manager wants a pop-up menu in the menu list, inserted with -1, before
    // PopUpMenuSelect; it is taken out again after the choice.
    InsertMenu(m, -1);
    Point g = p;
    LocalToGlobal(&g);
    int32_t chosen = PopUpMenuSelect(m, g.v, g.h, 0);
    DeleteMenu((*m)->menuID);
    // The result packs the menu ID in the high word and the item in the low word; an item of 0
    // means nothing was chosen.
    int16_t menu = int16_t(chosen >> 16), item = int16_t(chosen & 0xFFFF);
    if (item <= 0) return;
    Rect room = roomOf(c);
    if (c->overlay) afterMenu(c, chartDoMenuItem(c, &room, item, -1));
    else afterMenu(c, chartSetYOption(v, c, item, menu == 9129 ? 0 : menu, -1));
}
