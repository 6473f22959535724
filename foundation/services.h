// Services of the foundation library that other subsystems call.
#pragma once
#include "foundation/dialogs.h"
#include "foundation/editbox.h"
#include "foundation/expopts.h"
#include "foundation/filesel.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
