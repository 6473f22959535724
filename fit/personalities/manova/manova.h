// The MANOVA personality's records and the routines its modules share:
// the fit of several responses at once, the response designs M run on it,
// and the multivariate tests, canonical analysis and saves under each M.
#pragma once
#include <cstdint>

#include "display/services.h"
#include "fit/core/services.h"
#include "fit/personalities/services.h"
#include "foundation/pstring.h"

enum : int16_t { manovaList = 24013 };
enum : int16_t { manovaSaveMenu = 11492, manovaTestMenu = 6490, manovaDesignMenu = 6491 };
enum : int32_t {
    mvDesignRepeated = 0,
    mvDesignSum = 1,
    mvDesignIdentity = 2,
    mvDesignContrast = 3,
    mvDesignPoly = 4,
    mvDesignHelmert = 5,
    mvDesignProfile = 6,
    mvDesignMean = 7,
    mvDesignCompound = 8,
    mvDesignCustom = 9
};

struct MMatrix {
    MMatrix *next;
    int32_t k, ny, xEffects;
    unsigned char label[40];
    const unsigned char *name;
    unsigned char *prefix;  // own block, or none
    int32_t code;
    double *M;  // k rows of ny
    int32_t testRows;
    uint8_t univariate, wholeKind;
    double *mem;     // packed k x k
    double *bm;      // k rows of nx
    double *Mortho;  // k rows of ny
    ManovaTest *tests;
    DspNode *outline;
    DspNode *content;  // the outline's list, where custom tests append
    double mauchly, chiSquare, sphericityDf, sphericityProb;
};

struct ManovaTest {
    MMatrix *design;
    MdlEffect *effect;
    unsigned char *name;
    int16_t exact;
    double value[7], numDf[7], denDf[7], F[7], prob[7];
    DspNode *table;
    double *values;  // 2k inside can: eigenvalues, then canonical correlations
    double *can;     // k eigenvectors of k, then the 2k values
    int32_t cenCount;
    double *cenVal, *cenRad;
    unsigned char **cenName;
    DspNode *graphFrame;
    AxisRecord axes[2];
    unsigned char popupState[5];
    DspNode *outline;  // where its options append
};

struct Fitman;
// The responses as the profile plots' string source.
struct ManovaResponses {
    PstrSource src;
    Fitman *fm;
};

struct Fitman {
    FitRecord fit;  // the crossproduct part
    double *beta;
    double *pcov, *pcorr;
    double *E;
    double *H;  // one packed ny x ny per X effect
    double *wholeH;
    int32_t *testndf;
    int32_t dfE;
    MMatrix *designs;
    FitModelInfo *model;
    DspNode *root;
    unsigned char **responseNames;
    DspNode *panel, *panelBorder, *editor, *nameField, *editorTable;
    int32_t designCode;
    MMatrix *design;
    uint8_t univariateAlso, eachColumnAlso;
    FitReport *report;
    UtilCleanup *cleanup;
    AxisRecord profileAxis;
    ManovaResponses profileSource;
    // Own fields beyond the record's list: the corrected Y'Y and the panel's state.
    double *yy;
    int32_t popupChoice;
    uint8_t checks[2];
    unsigned char reportPopup[5];
};

Fitman *manovaOf(FitReport *report);
const unsigned char *manovaText(int16_t item);
// A fit label of list 3, or this personality's own text where it is empty.
const unsigned char *manovaLabel3(int16_t item);
// The computations of a MANOVA run on a prepared report, without its
// report: allocation, crossproducts, solve, multivariate setup and
// least-squares means. 0, 1 memory, 2 refused after its message.
int32_t manovaCompute(FitReport *report, Fitman **out);
int32_t manovaSetup(Fitman *fm);
int32_t manovaTestDesign(Fitman *fm, MMatrix *design);
int32_t manovaRunDesign(Fitman *fm, MMatrix *design);
int32_t manovaDesignNew(int32_t ny, int32_t xEffects, int32_t code, int32_t k, MMatrix **out);
void manovaDesignFree(MMatrix *design);
void manovaPolyDesign(MMatrix *design);
int32_t manovaOrthonormalize(double *M, int32_t k, int32_t ny, int32_t centre);
void manovaSphericity(MMatrix *design, int32_t dfE, const double *E, double *work);
int32_t manovaRepeatedMeasures(Fitman *fm, const unsigned char *name, uint8_t univariate);
int32_t manovaCompound(Fitman *fm, const unsigned char *nameA, const unsigned char *nameB, int32_t a, int32_t b,
                       uint8_t interaction, uint8_t univariate);
void manovaDesignOutline(Fitman *fm, MMatrix *design);
// The panel's pop-up choice (1-based items; 2 to 11 act) and its dialogs.
int32_t manovaChooseDesign(Fitman *fm, int32_t item);
int32_t manovaRepeatedDialog(Fitman *fm);
// The editor's buttons (1 run, 2 help, 3 orthonormalise, 4 drop the last
// row) of the report with that serial.
int32_t manovaEditorButton(uintptr_t serial, int32_t code);
int32_t manovaCompoundDialog(Fitman *fm);

// Options of a test and the report's saves.
int32_t manovaCanonDetails(Fitman *fm, ManovaTest *test);
int32_t manovaCentroidPlot(Fitman *fm, ManovaTest *test);
int32_t manovaSaveCanon(FitReport *report, ManovaTest *test);
int32_t manovaSaveDiscrim(FitModelInfo *model, Fitman *fm);
