// What the report and display tree offers the rest of the program: nodes
// and classes, lists, text and table leaves, outlines, drawing primitives,
// colours, markers, rotated text and the journal; graph frames, axes, their
// coordinates, the plot, control and pop-up leaves, the brush and the
// cross-hair, and the axis settings dialog.
#pragma once
#include <cstdint>

#include "display/annot.h"
#include "display/axis.h"
#include "display/axisdlg.h"
#include "display/axisleaf.h"
#include "display/barcell.h"
#include "display/brush.h"
#include "display/chartpiece.h"
#include "display/color.h"
#include "display/crosshair.h"
#include "display/ctlleaf.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/editleaf.h"
#include "display/itemtxt.h"
#include "display/dsptext.h"
#include "display/framexf.h"
#include "display/gframe.h"
#include "display/histleaf.h"
#include "display/jrnfile.h"
#include "display/jrnout.h"
#include "display/jrnsave.h"
#include "display/jrnwin.h"
#include "display/marker.h"
#include "display/mosaic.h"
#include "display/nomaxis.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "display/rottext.h"
#include "display/tableleaf.h"
#include "display/windraw.h"
