// The axis settings dialog: a double click on an axis leaf edits a working
// copy of its axis (scale type, range, increment, minor ticks, label
// format), the leaf's tick and grid flags and its reference lines, and
// commits the scale once through axisApplySettings, so every dependant
// hears one change.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/dspnode.h"

// The change flags (0: nothing changed, or cancelled); on a change flags
// holds the leaf's new flags word.
int32_t axisDialog(DspNode *leaf, AxisRecord *axis, uint32_t *flags);
