// The application shell's services: the floating palettes and layering
// (shell/layers.h), report documents, text and Log windows, the debug
// console and switches, printing, the preferences dialog and the platform
// launcher.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/list.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "shell/docs.h"
#include "shell/launch.h"
#include "shell/layers.h"
#include "shell/debug.h"
#include "shell/prefdlg.h"
#include "shell/print.h"
#include "shell/textwin.h"

struct WinObject;

