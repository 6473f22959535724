// The Preferences dialog (File > Preferences): the general preference bits,
// the toolbar, status bar and clock switches, the spinning-plot switch, the
// platforms' preference dialogs and the way to the host's font dialog.
#pragma once
#include <cstdint>

enum : int16_t { prefDialogId = 18284 };

// Runs the dialog; the item that ended it: 1 OK, 2 Cancel, 32 Fonts.
int16_t prefDialog(void);
void prefPlatformDialog(int16_t n);
// The host's font dialog for the report text styles (its choice comes back
// through prefApplyFontChoice); installed by the host, null until then.
typedef void (*PrefFontDialogProc)(void);
void prefSetFontDialogProc(PrefFontDialogProc proc);
