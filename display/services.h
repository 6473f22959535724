// What the report and display tree offers the rest of the program: nodes
// and classes, lists, text and table leaves, outlines, drawing primitives,
// colours, markers, rotated text and the journal.
#pragma once
#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/jrnfile.h"
#include "display/jrnout.h"
#include "display/jrnwin.h"
#include "display/marker.h"
#include "display/rottext.h"
#include "display/tableleaf.h"
