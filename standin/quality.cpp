// Stand-in for the quality platforms: Pareto opens an empty report of its
// kind; the variability chart and the CUSUM family say they are not built
// yet.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "quality/services.h"
#include "standin/emptyreport.h"

int32_t paretoStart(SmdTable *t, SmdRoles *r, int32_t *) {
    return standinOpenEmptyReport(PSTR("Pareto Plot"), kitFourCC("vxpa"), t);
}
int32_t variLaunchDialog(SmdTable *, SmdRoles *, void **) {
    alertNoteText(PSTR("The variability chart is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t variStart(SmdTable *, SmdRoles *, int32_t, double, double, void **) {
    alertNoteText(PSTR("The variability chart is not built yet."), nullptr, nullptr, nullptr);
    return 1;
}
int32_t cusumSize(int32_t) { return 0; }
int32_t cusumBuild(SmdTable *, ShwRecord *, SmdVar **, SmdTable *, const double *, int32_t) {
    alertNoteText(PSTR("The CUSUM chart is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t cusumPopup(SmdTable *, ShwRecord *, int32_t) { return 0; }
void cusumClose(ShwRecord *) {}
int32_t cusumRowStates(ShwRecord *, const int32_t *, const uint16_t *, int32_t) { return 1; }
int32_t cusumDataChanged(SmdTable *, ShwRecord *, int32_t, void *) { return 1; }
