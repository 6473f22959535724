// The RTF writer: the program's only export translator. It receives the
// journal's messages and writes a Rich Text Format document straight to
// the open output file: runs keep font, size and style, paragraphs their
// alignment, indents and tab stops, pictures become embedded metafiles.
#pragma once
#include "display/jrnsave.h"

// Fills the translator list's entry for this translator.
int16_t rtfTranslatorInfo(XtndTranslatorList *entry);
// The entry point: one message of the parameter block.
void rtfTranslator(JrnExportBlock *block);
