// Transport import: the members of a transport file become data tables,
// shown (or saved) by the importer itself.
#pragma once
#include "table/smdata.h"

// The member selection left in the open-file record's options by the
// open dialog.
struct XptSelect {
    unsigned char name[9];  // Pascal string, at most 8 characters, upper case
    uint8_t flags;          // 0x1 all members, 0x2 save each member
};
static_assert(sizeof(XptSelect) == 10, "dialog record");

// 1 finished, cancelled or declined; 0 after an error (shown).
int32_t xptImport(FileSpecRec *rec, int16_t refNum);

// Where a finished member's table goes: shown (save: the user asked to
// save each member). Without one, the table joins the open tables.
typedef void (*XptShowProc)(SmdTable *t, Boolean show, Boolean save);
void xptSetShowProc(XptShowProc proc);
// The program's show procedure: saved through the Save dialog when each
// member is to be saved, then shown in a spreadsheet window, or let go
// when only saving was asked for.
void xptShowMember(SmdTable *t, Boolean show, Boolean save);
