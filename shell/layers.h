// Window layering state: the layer flags, the layer slots and the front
// document window, which the event loop, the menus and the host's window
// procedures read whether or not any floating palette exists.
#pragma once
#include <cstdint>

#include "kit/window.h"

Boolean palTestFlag(uint16_t mask);
void palSetFlag(uint16_t mask);
void palClearFlag(uint16_t mask);
// n 0, 1, 2 the palette windows; 10, 20, 30, 40 the slots; else null.
WindowPtr palLayerWindow(int16_t n);
void palSetLayerWindow(int16_t n, WindowPtr w);
WindowPtr winFrontDocument(void);
Boolean palIsFrontDocument(WindowPtr w);
WindowPtr winNextVisible(WindowPtr w);
