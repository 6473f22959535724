// Stand-in for the graph platforms: entries open an empty report of their
// kind; the platforms' own dialogs say in a note alert that they are not
// built yet.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "graphs/services.h"
#include "kit/types.h"
#include "shell/docs.h"

// An empty report of the platform's kind over the table, shown as a
// platform shows its report.
static int32_t openReport(const unsigned char *title, uint32_t kind, SmdTable *t) {
    DocRecord *r = docNew(title, (int32_t)sizeof(DocRecord), nullptr, t, kind);
    if (!r) return 0;
    docInval(r);
    docShow(r, 1);
    docAdjustCursor();
    return 1;
}

int32_t chartStart(SmdTable *t, SmdRoles *r, void *, int32_t *) {
    openReport(PSTR("Chart"), kitFourCC("vxch"), t);
    return 0;
}
int32_t plotLaunchDialog(SmdTable *, SmdRoles *, uint8_t *) {
    alertNoteText(PSTR("Overlay Plots is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t plotStart(SmdTable *, SmdRoles *, uint8_t *, int32_t *) { return 0; }
int32_t spinStart(SmdTable *t, SmdRoles *r, int32_t *) {
    return openReport(PSTR("Spinning Plot"), kitFourCC("vxsp"), t);
}
int32_t contLaunchDialog(SmdTable *, SmdRoles *, void **) {
    alertNoteText(PSTR("Contour Plot is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t contStart(SmdTable *, SmdRoles *, void *, int32_t *) { return 0; }
int32_t ternStart(SmdTable *t, SmdRoles *r, void *, int32_t *) {
    return openReport(PSTR("Ternary Plot"), kitFourCC("vxtr"), t);
}
