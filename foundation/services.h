// Services of the foundation library whose modules are not built yet: the
// dialog helpers and the file selection. standin/foundation.cpp answers for
// them until those modules land.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/list.h"
#include "kit/window.h"

struct WinObject;

// Dialog helpers.
WindowPtr dlgOpen(int16_t id, int16_t hideItem, GrafPtr *portSave, intptr_t refCon);
void dlgModelessEvent(WindowPtr dialog, EventRecord *e);
int32_t dlgEditCommand(WinObject *o, int16_t item);
Boolean dlgAskText(int16_t ignored, ConstStr255Param prompt, ConstStr255Param p1, ConstStr255Param p2,
                   ConstStr255Param def, unsigned char *result);
void dlgRefreshWindow(WindowPtr w);
void svListColorLDEF(int16_t message, Boolean select, Rect *cellRect, Cell cell, int16_t dataOffset, int16_t dataLen,
                     ListHandle list);

// File selection: the Open and Save dialogs' choices and opening a file.
void fileSetSelectKind(int16_t kind);
void fileSetSelectMode(int16_t mode);
void fileSetMemberName(const char *name);
void fileSetSaveOption(int16_t option);
int16_t fileGetSaveOption(void);
void fileExportOptionsApply(void);
void fileExportOptionsDialog(void);
OSErr fileOpenFork(int16_t vRefNum, ConstStr255Param name, int16_t permission, int16_t *refNum);
