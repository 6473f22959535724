// Shared by the Control Manager's files: the pop-up control.
#pragma once
#include "kit/control.h"

bool kitIsPopupControl(ControlHandle c);
void kitPopupInit(ControlHandle c, int16_t menuID, int16_t titleWidth);
void kitPopupDispose(ControlHandle c);
void kitDrawPopup(ControlHandle c);
int16_t kitTrackPopup(ControlHandle c);
