// Stand-in for the display tree's brush mode, which comes with the plot
// leaves.
#include "shell/standin/standin.h"

void dspSetBrushMode(Boolean) {}
