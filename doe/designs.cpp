// The screening generators: each makes a new data table of its runs,
// named with the design counter, and may enter the design's model.
#include "doe/designs.h"

#include "display/services.h"
#include "doe/factors.h"
#include "doe/runs.h"
#include "doe/search.h"
#include "doe/window.h"
#include "fit/core/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "shell/textwin.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Turns a fraction from the search, a Hadamard matrix or a set of one-at-a-time runs into table
// rows. A generator checks its arguments, finds its design, raises the counter and only then makes
// the table, because doeNewTable puts the counter's current value into the name. Columns are added
// before rows, and rows before cells. Run r is written to row perm[r] when an order array exists
// and to row r when it does not. The table is shown before the model step opens a dialog on it.
// The statics keep the counter, the table shown last and the last text window between calls.
enum : int32_t { doeStrings = 24007 };

static int32_t doeCounter = 0;
// Set by doeShow alone, so a generator that fails leaves the table of an earlier design here.
static SmdTable *doeMade = nullptr;
static Handle doeMadeText = nullptr;

int32_t doeDesignCounter(void) { return doeCounter; }
SmdTable *doeLastTable(void) { return doeMade; }
Handle doeLastTextWindow(void) { return doeMadeText; }

const unsigned char *doeString(int32_t k) { return dspStrListItem(doeStrings, k); }
int32_t doeRaiseCounter(void) { return ++doeCounter; }
// Stops at zero, so a call without a matching raise cannot make the number negative.
void doeLowerCounter(void) {
    if (doeCounter > 0) doeCounter--;
}

// --- the model ---

// The Fit Model dialog for the design's table with its response, ready for
// the terms; none when it could not be opened.
static MdlDialog *modelStart(SmdTable *t, SmdVar *y) {
    MdlDialog *d = nullptr;
    GrafPtr port;
    // The current port is saved around the opening and put back, so the caller goes on drawing
    // where it did before.
    GetPort(&port);
    mdlDialogOpen(t, nullptr, &d, 0);
    SetPort(port);
    if (d && y) mdlDialogAddY(d, y, 1);
    return d;
}

// Builds a term of one column, with b null, or of two crossed columns; passing the same column
// twice gives its square. The zeroed MdlTerm leaves the unused slots empty.
static void modelTerm(MdlDialog *d, int32_t attributes, int32_t count, SmdVar *a, SmdVar *b) {
    MdlTerm m{};
    m.attributes = attributes;
    m.columnCount = m.crossCount = count;
    m.columns[0] = a, m.columns[1] = b;
    mdlDialogAddEffect(d, nullptr, &m, 0);
}

static void modelEnd(MdlDialog *d) { mdlDialogSetPersonality(d, fitPersScreening); }

// Adds the main effects first, then the second-order terms. The result is 0 even when no dialog
// could be opened, so it tells the caller nothing about success.
int32_t doeAttachModel(SmdTable *t, int32_t n, SmdVar **f, SmdVar *y, Boolean noInt, Boolean squares,
                       Boolean crosses) {
    MdlDialog *d = modelStart(t, y);
    if (!d) return 0;
    // The conditional applies to the whole of the or: main effects get the surface attribute when
    // squares are wanted, or when crosses are wanted without an intercept.
    int32_t bits = squares || (noInt && crosses) ? mdlAttrSurface : 0;
    for (int32_t i = 0; i < n; i++) modelTerm(d, bits, 1, f[i], nullptr);
    // Walks the lower triangle, so a pair enters once. With n = 3 and crosses alone the terms are
    // 1*0, 2*0 and 2*1; squares would add the diagonal, but noInt suppresses them.
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j <= i; j++)
            if ((j < i && crosses) || (j == i && squares && !noInt)) modelTerm(d, 0, 2, f[i], f[j]);
    if (noInt) mdlDialogSetNoInt(d, 1);
    modelEnd(d);
    return 0;
}

// The rows array is a count by n matrix stored row after row, where a nonzero entry puts that
// factor into the term. With n = 4, the row 1 0 1 0 becomes f[0] crossed with f[2].
int32_t doeAttachAliasModel(SmdTable *t, int32_t n, SmdVar **f, SmdVar *y, const int32_t *rows, int32_t count,
                            char **comments) {
    MdlDialog *d = modelStart(t, y);
    if (!d) return 0;
    for (int32_t r = 0; r < count; r++) {
        MdlTerm m{};
        // The second condition keeps the index inside m.columns when a row names more factors than
        // a term can hold.
        for (int32_t i = 0; i < n && m.columnCount < mdlMaxColumns; i++)
            if (rows[r * n + i]) m.columns[m.columnCount++] = f[i];
        m.crossCount = m.columnCount;
        // The term borrows the caller's string; nothing here frees it.
        if (comments && comments[r]) m.suffix = (unsigned char *)comments[r];
        mdlDialogAddEffect(d, nullptr, &m, 0);
    }
    modelEnd(d);
    return 0;
}

// Enters the two contrasts of a factor next to each other, so the order is first[0], second[0],
// first[1], second[1] and so on.
int32_t doeAttachContrastModel(SmdTable *t, int32_t k, SmdVar **first, SmdVar **second, SmdVar *y) {
    MdlDialog *d = modelStart(t, y);
    if (!d) return 0;
    for (int32_t i = 0; i < k; i++) {
        modelTerm(d, 0, 1, first[i], nullptr);
        modelTerm(d, 0, 1, second[i], nullptr);
    }
    modelEnd(d);
    return 0;
}

// --- the common frame ---

SmdTable *doeNewTable(int32_t nameString, int32_t cols, int32_t rows) {
    Str255 name;
    // The counter must already have been raised for this design, or the name repeats the number of
    // the one before.
    pstrCopy(doeString(nameString), name);
    pstrAppendLong(name, doeCounter);
    SmdTable *t = smdNew(cols, rows);
    if (t) smdSetName(t, name);
    return t;
}

// The order of type, model and width here differs from that of smdVarNew, which takes the width
// first. A column that could not be made comes back null.
SmdVar *doeColumn(SmdTable *t, ConstStr255Param name, int32_t type, int32_t model, int32_t width) {
    SmdVar *v = smdVarNew(t, name, width, type, model, 0);
    if (v) smdAddVar(t, v, -1);
    return v;
}

void doeSetNumber(SmdTable *t, SmdVar *v, int32_t row, double x) { smdVarSetValue(t, v, row, &x); }

// Converts a C string to a Pascal string, with the length in p[0] and the text from p[1]; "+-+"
// becomes 3, '+', '-', '+'. Text beyond 255 characters is cut, since the length must fit one byte.
void doeSetText(SmdTable *t, SmdVar *v, int32_t row, const char *s) {
    Str255 p;
    int32_t n = 0;
    while (s[n] && n < 255) p[n + 1] = (unsigned char)s[n], n++;
    p[0] = (unsigned char)n;
    smdVarSetCellFromText(t, v, p, row);
}

void doeShow(SmdTable *t) {
    GrafPtr port;
    GetPort(&port);
    svdShowTable(t);
    SetPort(port);
    doeMade = t;
}

// Undoes the watch cursor and status text set at the start of a generator, which is why each
// return path in the three generators calls it first.
void doeFinish(void) {
    MEMCheckAll();
    sbSetText(PSTR(""));
    InitCursor();
}

// The caller owns the block and frees it with MEMFreePtr. Null means no memory, and the callers
// then simply write the runs in their own order.
int32_t *doePermutation(int32_t n) {
    int32_t *perm = (int32_t *)MEMNew(n * 4, PSTR("permute"));
    if (perm) doeRandomOrder(perm, -n);
    return perm;
}

// --- regular fractions ---

int32_t doeFractionalFactorial(int32_t n, int32_t p, int32_t b, int32_t R, int32_t kind, int32_t c,
                               Boolean randomise, Boolean model, int32_t w, int32_t a) {
    utilWatchCursor();
    sbSetText(PSTR("Output FF"));
    MEMCheckAll();
    // The limit on n also protects the fixed array of factor columns further down, which has
    // doeMaxFactors slots.
    if (n < 1 || n > doeMaxFactors || p < 1 || p > 16 || b < 0 || c < 0 || c > 1000) {
        doeFinish();
        return 2;
    }
    // From doeInitSearch on, the record must be released, so the returns below call doeFreeSearch.
    DoeSearch rec;
    doeInitSearch(&rec, nullptr, nullptr);
    rec.levels = 2, rec.factors = n, rec.runExponent = p, rec.blockExponent = b, rec.resolution = R;
    if (kind) rec.pruneSeen = 0;
    // The word length is held to n - 1 and then to R + 2. With n = 7, R = 3 and w = 7 it becomes 6
    // and then 5; w = 4 stays 4.
    rec.longestWord = w >= n ? n - 1 : w;
    if (rec.longestWord > R + 2) rec.longestWord = R + 2;
    zgfinit(2, &rec.field);
    // Zero means a design was found. Of the failures only 2 raises the alert, yet they all return
    // 2 to the caller.
    int32_t found = doeBuildDesign(&rec);
    if (found) {
        if (found == 2) alertMessage(doeString(17));
        doeFreeSearch(&rec);
        doeFinish();
        return 2;
    }
    // Raised only once the search has succeeded, so a failed search uses up no number.
    doeCounter++;
    doeFactorsInit();
    DoeFactorList *list = doeFactorList();
    DoeNames names = {nullptr, list ? &list->f.names[0][0] : nullptr};
    Str255 title;
    pstrCopy(doeString(18), title);
    pstrAppendLong(title, doeCounter);
    Handle text = doeTextWindowOpen(title);
    doeMadeText = text;
    // Nothing carries the number yet, so it is given back. Later failures keep it, because the
    // text window already bears it in its title.
    if (!text) {
        doeLowerCounter();
        doeFreeSearch(&rec);
        doeFinish();
        return 1;
    }
    logAppendPString(text, doeString(19));
    doeLogGenerators(&rec, &names, text);
    int32_t *terms = nullptr, termCount = 0;
    char **comments = nullptr;
    // No longer words exist; and the listing stays within what can be held.
    if (a > n) a = n;
    while (a > 2 && (doeWordCount(&rec, a) < 0 || doeWordCount(&rec, a) > 20000)) a--;
    // R is the resolution asked for. Only for 4 is the model built from the alias listing; terms
    // staying null is what later selects the plain model.
    if (model && R == 4 && a >= 2) {
        int32_t T = doeWordCount(&rec, a);
        // One row of n integers for each of the T possible terms: T = 28 and n = 7 take 784 bytes.
        // A count of zero or less leaves both pointers null and ends in the failure branch.
        terms = T > 0 ? (int32_t *)MEMNewClear(T * n * 4, PSTR("mdlL")) : nullptr;
        comments = T > 0 ? (char **)MEMNewClear(T * (int32_t)sizeof(char *), PSTR("cmtLst")) : nullptr;
        if (!terms || !comments) {
            if (terms) MEMFreePtr(terms);
            if (comments) MEMFreePtr(comments);
            doeFreeSearch(&rec);
            doeFinish();
            return 1;
        }
    }
    // Besides writing the listing, this call receives the arrays for the model; termCount says how
    // many entries the model step and the freeing loop will visit.
    if (n < 33 && a >= 2) doeLogAliases(&rec, &names, a, text, terms, &termCount, comments);
    doeTextWindowDone();
    // The c centre runs are repeated in each block: 16 runs in 2 blocks with c = 3 make 22 rows.
    int32_t runs = rec.runs, blocks = rec.blocks, rows = runs + blocks * c;
    Boolean standard = doePrefs(3) != 0;
    int32_t *perm = nullptr;
    if (randomise || standard) {
        // One array holds two orders: the first rows entries map a run to its table row, and the
        // following blocks entries map a block to its label.
        perm = (int32_t *)MEMNew((rows + blocks) * 4, PSTR("permute"));
        if (!perm) {
            doeFreeSearch(&rec);
            doeFinish();
            return 1;
        }
        // Runs are shuffled over the whole table, not within their blocks, and the block labels
        // are shuffled separately.
        if (randomise) {
            doeRandomOrder(perm, -rows);
            doeRandomOrder(perm + rows, -blocks);
        } else {
            // The identity is laid down first, centre runs included, so whatever doeStandardOrder
            // does not move keeps its place. Block labels keep their own order.
            for (int32_t i = 0; i < rows; i++) perm[i] = i;
            doeStandardOrder(perm, p);
            for (int32_t i = 0; i < blocks; i++) perm[rows + i] = i;
        }
    }
    doeFactorsSetAlternate(1);
    SmdTable *t = doeNewTable(20, n + 3, rows);
    if (!t) {
        if (perm) MEMFreePtr(perm);
        doeFreeSearch(&rec);
        doeFinish();
        return 3;
    }
    Str255 note;
    doeDescribeDesign(&rec, note);
    smdSetNotes(t, note);
    // Stays null without blocking, and the loops below test for that before writing.
    SmdVar *blockCol = b > 0 ? doeColumn(t, doeString(21), smdNumeric, 2, 8) : nullptr;
    SmdVar *patCol = doeColumn(t, doeString(22), smdCharacter, 2, n + 1);
    SmdVar *f[doeMaxFactors];
    for (int32_t i = 0; i < n; i++) f[i] = doeFactorColumn(t, i);
    SmdVar *centreCol = c > 0 ? doeColumn(t, doeString(23), smdNumeric, 0, 8) : nullptr;
    SmdVar *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    smdAppendRows(t, rows);
    int32_t levels[64], blk = 0;
    // Holds n signs and the terminating zero, so n has to stay below 40.
    char pattern[40];
    for (int32_t r = 0; r < runs; r++) {
        sbPrintf("Outputing Run %d", r + 1);
        doeDesignRun(&rec, r, levels, &blk);
        int32_t row = perm ? perm[r] : r;
        // Blocks count from 0 inside and from 1 in the table. If block 0 has drawn the entry 1,
        // its runs are labelled 2.
        if (blockCol) doeSetNumber(t, blockCol, row, (perm ? perm[rows + blk] : blk) + 1);
        for (int32_t i = 0; i < n; i++) {
            // The search's levels 0 and 1 become -1 and 1 in the cell and '-' and '+' in the
            // pattern, so 1 0 1 reads "+-+".
            doeFactorSetLevel(t, f[i], i, row, levels[i] ? 1 : -1);
            pattern[i] = levels[i] ? '+' : '-';
        }
        pattern[n] = 0;
        if (centreCol) doeSetNumber(t, centreCol, row, 0);
        doeSetText(t, patCol, row, pattern);
    }
    // Overwrites the n signs only; the terminator from the last run is still in place.
    for (int32_t i = 0; i < n; i++) pattern[i] = '0';
    // The run index carries on through both loops, so centre runs use the order entries after the
    // factorial ones. With 16 runs, 2 blocks and c = 3, block 0 takes 16 to 18 and block 1 takes
    // 19 to 21.
    int32_t r = runs;
    for (int32_t k = 0; k < blocks && c > 0; k++)
        for (int32_t j = 0; j < c; j++, r++) {
            sbPrintf("Outputing Run %d", r + 1);
            int32_t row = perm ? perm[r] : r;
            if (blockCol) doeSetNumber(t, blockCol, row, (perm ? perm[rows + k] : k) + 1);
            for (int32_t i = 0; i < n; i++) doeFactorSetLevel(t, f[i], i, row, 0);
            doeSetNumber(t, centreCol, row, 1);
            doeSetText(t, patCol, row, pattern);
        }
    doeShow(t);
    if (perm) MEMFreePtr(perm);
    doeFreeSearch(&rec);
    // Without alias terms the model has main effects, plus the two-factor crosses unless R is 3.
    if (model) {
        if (terms)
            doeAttachAliasModel(t, n, f, y, terms, termCount, comments);
        else
            doeAttachModel(t, n, f, y, 0, 0, R != 3);
    }
    if (terms) MEMFreePtr(terms);
    // These strings are owned here and go after the model step, since its terms point at them.
    if (comments) {
        for (int32_t i = 0; i < termCount; i++)
            if (comments[i]) MEMFreePtr(comments[i]);
        MEMFreePtr(comments);
    }
    doeFactorsSetAlternate(0);
    doeFinish();
    return 0;
}

// --- Plackett-Burman and one-at-a-time ---

int32_t doePlackettBurman(int32_t n, int32_t N, int32_t R, int32_t c, Boolean randomise, Boolean model) {
    utilWatchCursor();
    sbSetText(PSTR("Output PB"));
    MEMCheckAll();
    // The matrix order h is worked out from N and R; doePBLevel later needs h as well as the run
    // number.
    int32_t h = doePBOrder(N, R);
    ZPool pool = nullptr;
    // The argument checks are folded in here, so a bad n or c gives a null matrix and leaves
    // through the same exit as an order that cannot be built.
    int32_t *H = n >= 1 && n <= doeMaxFactors && c >= 0 && c <= 1000 ? zhadamard(&pool, h) : nullptr;
    if (!H) {
        // The catalogue holds only orders the builder makes; anything else is no design.
        zpoolfreeall(&pool);
        alertMessage(doeString(17));
        doeFinish();
        return 2;
    }
    doeFactorsInit();
    doeFactorsSetAlternate(1);
    doeCounter++;
    int32_t rows = N + c;
    SmdTable *t = doeNewTable(24, n + 1, rows);
    if (!t) {
        // No window or table bears the number at this point, so it is returned, and the alternate
        // setting is switched back too.
        doeLowerCounter();
        zpoolfreeall(&pool);
        doeFactorsSetAlternate(0);
        doeFinish();
        return 3;
    }
    // Null when no random order is wanted or there was no memory; either way run r then goes to
    // row r.
    int32_t *perm = randomise ? doePermutation(rows) : nullptr;
    SmdVar *patCol = doeColumn(t, doeString(22), smdCharacter, 2, n + 1);
    SmdVar *f[doeMaxFactors];
    for (int32_t i = 0; i < n; i++) f[i] = doeFactorColumn(t, i);
    SmdVar *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    smdAppendRows(t, rows);
    char pattern[40];
    for (int32_t r = 0; r < N; r++) {
        sbPrintf("Outputing Run %d", r + 1);
        int32_t row = perm ? perm[r] : r;
        for (int32_t j = 0; j < n; j++) {
            // The level is written to the cell as it comes, while the pattern looks only at its
            // sign.
            int32_t lv = doePBLevel(H, h, r, j);
            doeFactorSetLevel(t, f[j], j, row, lv);
            pattern[j] = lv > 0 ? '+' : '-';
        }
        pattern[n] = 0;
        doeSetText(t, patCol, row, pattern);
    }
    for (int32_t j = 0; j < n; j++) pattern[j] = '0';
    // The c centre runs follow the N matrix runs in the order array, with N = 12 and c = 3 at
    // indexes 12 to 14.
    for (int32_t r = N; r < rows; r++) {
        int32_t row = perm ? perm[r] : r;
        for (int32_t j = 0; j < n; j++) doeFactorSetLevel(t, f[j], j, row, 0);
        doeSetText(t, patCol, row, pattern);
    }
    doeShow(t);
    if (perm) MEMFreePtr(perm);
    doeFactorsSetAlternate(0);
    // Main effects only: no intercept removal, squares or crosses are asked for.
    if (model) doeAttachModel(t, n, f, y, 0, 0, 0);
    // The matrix lives in the pool, so this must come after the last doePBLevel call.
    zpoolfreeall(&pool);
    doeFinish();
    return 0;
}

int32_t doeOneAtATime(int32_t k, int32_t c, Boolean randomise, Boolean model) {
    utilWatchCursor();
    sbSetText(PSTR("Output PB"));
    MEMCheckAll();
    if (k < 1 || k > 30 || c < 0 || c > 1000) {
        doeFinish();
        return 2;
    }
    doeFactorsInit();
    doeCounter++;
    // The design itself takes 2k + 2 runs; k = 5 with c = 3 gives 15 rows.
    int32_t rows = 2 * k + 2 + c;
    // The columns are the pattern, k factors, Y, two contrasts for each factor and Block: 18 for k
    // = 5.
    SmdTable *t = doeNewTable(25, 3 * k + 3, rows);
    if (!t) {
        doeLowerCounter();
        doeFinish();
        return 3;
    }
    int32_t *perm = randomise ? doePermutation(rows) : nullptr;
    SmdVar *patCol = doeColumn(t, doeString(22), smdCharacter, 2, k + 1);
    SmdVar *f[doeMaxFactors], *first[doeMaxFactors], *second[doeMaxFactors];
    for (int32_t i = 0; i < k; i++) f[i] = doeFactorColumn(t, i);
    SmdVar *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    // The name is copied afresh for the second contrast because pstrAppend has already extended it
    // for the first.
    for (int32_t i = 0; i < k; i++) {
        Str255 name;
        pstrCopy(doeFactorName(i), name);
        pstrAppend(name, doeString(26));
        first[i] = doeColumn(t, name, smdNumeric, 0, 8);
        pstrCopy(doeFactorName(i), name);
        pstrAppend(name, doeString(27));
        second[i] = doeColumn(t, name, smdNumeric, 0, 8);
    }
    SmdVar *blockCol = doeColumn(t, PSTR("Block"), smdNumeric, 0, 8);
    smdAppendRows(t, rows);
    char pattern[40];
    double a[doeMaxFactors], b[doeMaxFactors];
    int32_t sign;
    for (int32_t r = 0; r < 2 * k + 2; r++) {
        sbPrintf("Outputing Run %d", r + 1);
        int32_t row = perm ? perm[r] : r;
        // One call yields the signs, both contrast values for each factor and the sign that goes
        // into the Block column.
        doeOneAtATimeRun(k, r, pattern, a, b, &sign);
        for (int32_t j = 0; j < k; j++) {
            doeFactorSetLevel(t, f[j], j, row, pattern[j] == '+' ? 1 : -1);
            doeSetNumber(t, first[j], row, a[j]);
            doeSetNumber(t, second[j], row, b[j]);
        }
        doeSetText(t, patCol, row, pattern);
        doeSetNumber(t, blockCol, row, sign);
    }
    for (int32_t j = 0; j < k; j++) pattern[j] = '0';
    pattern[k] = 0;
    for (int32_t i = 0; i < c; i++) {
        // Centre runs sit behind the 2k + 2 design runs, so with k = 5 the first has index 12.
        int32_t row = perm ? perm[2 * k + 2 + i] : 2 * k + 2 + i;
        for (int32_t j = 0; j < k; j++) {
            doeFactorSetLevel(t, f[j], j, row, 0);
            doeSetNumber(t, first[j], row, 0);
            doeSetNumber(t, second[j], row, 0);
        }
        doeSetText(t, patCol, row, pattern);
        // Centre runs alternate between the two blocks: c = 3 gives -1, 1, -1.
        doeSetNumber(t, blockCol, row, i % 2 ? 1 : -1);
    }
    doeShow(t);
    if (perm) MEMFreePtr(perm);
    // The model is fitted on the contrast columns, not on the factor columns themselves.
    if (model) doeAttachContrastModel(t, k, first, second, y);
    doeFinish();
    return 0;
}
