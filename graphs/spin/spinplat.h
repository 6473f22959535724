// The Spinning Plot report: its record, its variables and the entry points
// its nodes, menus, keys and panel call.
#pragma once
#include <cstdint>

#include "graphs/spin/spin.h"
#include "kit/types.h"

struct DocRecord;
struct DspNode;
struct SmdTable;
struct SmdVar;

struct SpinVar {
    SpinVar *next;
    int32_t kind; // 'v' a column
    unsigned char name[32];
    unsigned char shortName[8];
    SmdVar *column;
    int32_t index;
    int32_t letter; // ' ', 'X', 'Y' or 'Z'
    double maximum, minimum, mean, sd;
    double centre, scale, rayScale;
    int16_t *home;
};

struct SpinPlot {
    DocRecord *report;
    SmdTable *table;
    int32_t rowCount;
    SpinVar *vars;
    SpinVar *axis[3];
    SpinPointSet points;
    SpinStep step;
    uint8_t options[14];
    uint8_t menuStates[8];
    DspNode *frame, *titleList, *panel, *reportPage;
    unsigned char heading[256]; // the title leaf shows it in place
};

SpinPlot *spinOf(DocRecord *report);
SpinFrame *spinFrameOf(DspNode *frame);
DspNode *dspNewFrame3D(SpinPlot *p, Point size);
bool spinIsFrame3D(const DspNode *node);
void spinDrawFrame(SpinPlot *p);

SpinVar *spinNewVar(SpinPlot *p, SmdVar *column);
void spinVarAutoScale(SpinPlot *p, SpinVar *v);
void spinVarSetScale(SpinPlot *p, SpinVar *v, double centre, double scale);
void spinAutoAssignAxes(SpinPlot *p, int32_t changed);
void spinRebind(SpinPlot *p);
void spinResetPoints(SpinPlot *p);
void spinResetView(SpinPlot *p);
void spinMenuItem(DocRecord *report, int16_t menu, int16_t item, int16_t how, intptr_t arg);
int32_t spinKey(DocRecord *report, int16_t ch);

// The panel: slots from the top-left (column × 2 + row).
DspNode *spinNewControlPanel(SpinPlot *p);
int32_t spinPanelSlot(SpinPlot *p, int32_t slot, bool option);
int32_t spinOptionItem(SpinPlot *p, int16_t item);
// The marker word of a point from its row state (or the node's word) by
// the drawing options; 0 for a point not drawn (hidden).
uint16_t spinMarkerWord(const uint8_t *options, uint16_t nodeWord, const uint16_t *states, int32_t row,
                        bool *drawn);
