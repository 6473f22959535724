// Stand-in for the data-set reader of import and export, not built yet: no
// file is taken for a data set.
#include "io/services.h"

// Not a data set (-50): callers go on to open the file as a file.
int16_t wvImpOpen(FileSpecRec *, int16_t) { return -50; }
int16_t wvImpClose(void) { return 0; }
void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount) {
    name[0] = label[0] = 0;
    *obsCount = 0;
    *varCount = 0;
}
int32_t wvReadColumnInfo(int32_t, uint8_t *, unsigned char *) { return -50; }
int32_t wvReadRow(uint8_t **) { return -50; }

