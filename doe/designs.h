// The screening generators that make design tables: regular fractions from
// the search engine, Plackett-Burman designs with their foldover and
// one-at-a-time designs; the shared table conventions and the model.
#pragma once
#include <cstdint>

#include "kit/types.h"
#include "kit/dialog.h"
#include "shell/winobj.h"

struct SmdTable;
struct SmdVar;

int32_t doeDesignCounter(void);
// Each opens the Fit Model dialog for the table with the design's model.
int32_t doeAttachModel(SmdTable *t, int32_t n, SmdVar **factors, SmdVar *y, Boolean noInt, Boolean squares,
                       Boolean crosses);
int32_t doeAttachAliasModel(SmdTable *t, int32_t n, SmdVar **factors, SmdVar *y, const int32_t *rows, int32_t count,
                            char **comments);
int32_t doeAttachContrastModel(SmdTable *t, int32_t k, SmdVar **first, SmdVar **second, SmdVar *y);

// The generators return 0 made, 1 memory or window, 2 no design, 3 no table;
// the table made last is kept for the caller.
int32_t doeFractionalFactorial(int32_t n, int32_t p, int32_t b, int32_t R, int32_t kind, int32_t centres,
                               Boolean randomise, Boolean model, int32_t wordLength, int32_t aliasOrder);
int32_t doePlackettBurman(int32_t n, int32_t runs, int32_t R, int32_t centres, Boolean randomise, Boolean model);
int32_t doeOneAtATime(int32_t k, int32_t centres, Boolean randomise, Boolean model);
SmdTable *doeLastTable(void);
// The description window of the last fractional factorial.
Handle doeLastTextWindow(void);

// The frame the generators share: design string k, the counter raised, a
// table named with a design string and the counter's value, columns,
// cells, showing the table and ending the run; a random order of n runs.
const unsigned char *doeString(int32_t k);
int32_t doeRaiseCounter(void);
// Gives back the number the last raise took, for a design that ends with
// nothing shown under it.
void doeLowerCounter(void);
SmdTable *doeNewTable(int32_t nameString, int32_t cols, int32_t rows);
SmdVar *doeColumn(SmdTable *t, ConstStr255Param name, int32_t type, int32_t model, int32_t width);
void doeSetNumber(SmdTable *t, SmdVar *v, int32_t row, double x);
void doeSetText(SmdTable *t, SmdVar *v, int32_t row, const char *s);
void doeShow(SmdTable *t);
void doeFinish(void);
int32_t *doePermutation(int32_t n);

// --- the screening dialog and its catalogue 'VXff' 1001 ---
enum : int32_t { doeScreeningRoom = 30 };

struct DoeScreeningEntry {
    int32_t factors, runExponent, blockExponent, resolution, runs, kind;
};

struct EventRecord;

// The catalogue read into entries; count out, null when missing.
DoeScreeningEntry *doeScreeningCatalogue(int32_t *count);
// The list line of an entry for that many factors.
void doeScreeningLine(const DoeScreeningEntry &e, int32_t factors, StringPtr line);
// 0 shown, 1 no catalogue or window, 2 no list.
int32_t doeScreeningOpen(void);
void doeScreeningItem(WinObject *o, EventRecord *e, int16_t ch);
int32_t doeScreeningList(DialogPtr d);
void doeScreeningEnable(DialogPtr d);
// The screening dialog opened last, null when closed.
DialogPtr doeScreeningDialog(void);
