// Stand-ins for the Fit Y by X pairs not built yet: each makes a pair whose
// content says so, so the report still lays out every Y and X.
#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "display/dsptext.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"

struct NotBuiltPair {
    YbyXPairHead head;
    unsigned char note[80];
};

static int32_t notBuilt(YbyXReport *r, StatVar *x, StatVar *y, void **out, const unsigned char *what) {
    NotBuiltPair *p = static_cast<NotBuiltPair *>(MEMNewClear(int32_t(sizeof(NotBuiltPair)), PSTR("pairStandin")));
    if (!p) return 1;
    *out = p;
    p->head.report = r, p->head.x = x, p->head.y = y;
    pstrCopyMax(what, p->note, 60);
    pstrAppend(p->note, PSTR(" is not built yet."));
    p->head.content = dspNewStrLeaf(p->note);
    return 0;
}

int32_t onewayPair(YbyXReport *r, StatVar *x, StatVar *y, void **out) {
    return notBuilt(r, x, y, out, PSTR("Oneway analysis"));
}
void onewayFree(void *pair) { MEMFree(&pair); }
int32_t svPairNI(YbyXReport *r, StatVar *x, StatVar *y, void **out) {
    return notBuilt(r, x, y, out, PSTR("Logistic fit"));
}
void nomPairClose(void *pair) { MEMFree(&pair); }
