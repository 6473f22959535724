// Help: numbered topics of the Windows help system, the help tool's click
// results, and the help-link resource file opened at start-up.
#pragma once
#include <cstdint>

#include "kit/types.h"

int32_t helpShowTopic(int32_t topic);
int32_t helpOpenTopic(int32_t topic);
int32_t helpToolClick(int32_t topic);
int32_t helpToolClickOffset(int32_t topic, int32_t line);
int32_t helpAvailable(void);
void helpNothing(void);
int16_t appOpenHelpFile(ConstStr255Param name, int16_t vRefNum);
int16_t helpFileRef(void);
void helpCloseFile(void);
