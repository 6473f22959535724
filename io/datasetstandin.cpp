// Stand-in for the data-set reader, which is not built yet: no data set is
// ever open, so the data table's data-set open finds no variables.
#include "io/services.h"

void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount) {
    name[0] = label[0] = 0;
    *obsCount = 0;
    *varCount = 0;
}
int32_t wvReadColumnInfo(int32_t, uint8_t *, unsigned char *) { return -50; }
int32_t wvReadRow(uint8_t **) { return -50; }
