// Helpers the Tables menu's dialogs share: the launch dialog's group set-up,
// numbered default titles and the watch cursor.
#pragma once
#include <cstdint>

#include "foundation/launchdlg.h"

void tdlgWatch(void);
void tdlgDefaultTitle(DialogPtr d, int16_t item);
void tdlgReadTitle(DialogPtr d, int16_t item, int32_t max, unsigned char *title);
void tdlgWindowTitle(DialogPtr d, int16_t index);
void tdlgInitGroup(DlgState *st, DlgListGroup *g, DlgListEntry *lists, int32_t count, int16_t *tab, int16_t firstList,
                   int16_t firstAdd, int16_t removeItem);
