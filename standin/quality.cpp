// Stand-in for the CUSUM family of the control chart report: building one
// says it is not built yet.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "quality/services.h"

int32_t cusumSize(int32_t) { return 0; }
int32_t cusumBuild(SmdTable *, ShwRecord *, SmdVar **, SmdTable *, const double *, int32_t) {
    alertNoteText(PSTR("The CUSUM chart is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t cusumPopup(SmdTable *, ShwRecord *, int32_t) { return 0; }
void cusumClose(ShwRecord *) {}
int32_t cusumRowStates(ShwRecord *, const int32_t *, const uint16_t *, int32_t) { return 1; }
int32_t cusumDataChanged(SmdTable *, ShwRecord *, int32_t, void *) { return 1; }
