// Stand-in for the Correlation, Cluster and Survival platforms: each entry
// opens an empty report of its kind; the dialogs say in a note alert that
// the platform is not built yet.
#include "analyses/univariate/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t clusLaunchDialog(SmdTable *, SmdRoles *, uint8_t *) {
    alertNoteText(PSTR("Clustering is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t clusKMeansStart(SmdTable *, SmdRoles *, int32_t *, uint8_t *) { return 0; }
int32_t clusHierStart(SmdTable *, SmdRoles *, int32_t *, uint8_t *) { return 0; }
int32_t survLaunchDialog(SmdTable *, SmdRoles *) {
    alertNoteText(PSTR("Survival is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t survStart(SmdTable *, SmdRoles *, int32_t *) { return 0; }
