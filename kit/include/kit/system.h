// Toolbox calls the kit does not offer yet: the Alias Manager, desk
// accessories, Apple events and the Help menu. standin/kit.cpp answers for
// them until the kit has them.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/file.h"
#include "kit/menu.h"
#include "kit/window.h"

typedef Handle AliasHandle;
OSErr NewAlias(const FSSpec *fromFile, const FSSpec *target, AliasHandle *alias);
OSErr ResolveAlias(const FSSpec *fromFile, AliasHandle alias, FSSpec *target, Boolean *wasChanged);
void SystemClick(const EventRecord *e, WindowPtr w);
Boolean SystemEdit(int16_t editCmd);
void CloseDeskAcc(int16_t refNum);
int16_t OpenDeskAcc(ConstStr255Param name);
OSErr AEProcessAppleEvent(const EventRecord *e);
MenuHandle HMGetHelpMenuHandle(void);
