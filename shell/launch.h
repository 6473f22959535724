// The platform launcher: every Analyze and Graph choice goes through
// launchPlatform, which takes the current table, collects the columns of
// each role (from the table's roles, the common role dialog or the
// platform's own dialog) and calls the platform's entry once, or once per
// group of a linked summary table. Also the X and Y dialog of Fit Y by X
// and the launch lists' definition (LDEF 129).
#pragma once
#include <cstdint>

#include "foundation/launchdlg.h"
#include "kit/list.h"

struct SmdTable;
struct SmdRoles;
struct WinObject;

int32_t launchPlatform(int32_t code, WinObject *front);
int32_t launchCheckRoles(SmdTable *t, int16_t title, int16_t windowTitle, int16_t helpTopic, DlgListEntry *records,
                         int32_t count, SmdRoles *roles);
int32_t launchRoleDialog(SmdTable *t, int16_t title, int16_t windowTitle, int16_t helpTopic, DlgListEntry *records,
                         int32_t count, SmdRoles *roles);
Boolean launchXYDialog(SmdTable *t, SmdRoles *roles);
Boolean launchListDragClick(int16_t sourceItem, ListHandle list, Point point, EventRecord *event,
                            const int16_t *targetItems, int16_t *targetItem);
int32_t launchListColumnsType(ListHandle sourceList, ListHandle list, const int16_t *rowMap);
void svListLDEF(int16_t message, Boolean selected, Rect *cellRect, Cell cell, int16_t dataOffset, int16_t dataLength,
                ListHandle list);
void svListLDEFRegister(void);
void launchRolesRelease(SmdRoles *roles);
