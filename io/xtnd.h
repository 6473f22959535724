// The export translator glue: in place of a translator manager it keeps a
// list with one entry, the RTF writer, runs the journal's save dialog and
// hands out the translator's entry point.
#pragma once
#include "display/jrnsave.h"

// True once the list is built; the first call shows its status text.
Boolean xtndInit(void);
int16_t xtndBuildTranslatorList(void);
// The journal's save dialog: true with the reply's translator set, false
// (reply's translator untouched) on Cancel.
Boolean xtndExportDialog(XtndReply *reply);
OSErr xtndOpenTranslator(const XtndTranslatorList *list, JrnTranslatorProc *entry);
OSErr xtndCloseTranslator(void);
const XtndTranslatorList *xtndTranslatorList(void);
// The glue as the journal calls it.
const JrnTranslatorGlue *xtndGlue(void);
