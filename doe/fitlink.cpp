// Stand-in: the Fit Model dialog cannot yet be given effects, a response or
// a personality, so the design's model stays recorded (doeLastModel) and
// the launch dialog is opened for the table as it is.
#include "doe/designs.h"
#include "fit/core/services.h"

void doeSendModel(DoeModel *model) { mdlDialogLaunch(model->table, nullptr, 0); }
