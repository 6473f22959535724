// Sound: the system beep and the playing of sound resources, through the
// backend (the headless one counts beeps and plays nothing).
#pragma once
#include "kit/types.h"

struct SndChannel;
typedef SndChannel *SndChannelPtr;
struct SndCommand {
    uint16_t cmd;
    int16_t param1;
    int32_t param2;
};
typedef void (*SndCallBackProcPtr)(SndChannelPtr chan, SndCommand *cmd);
struct SndChannel {
    SndChannelPtr nextChan;
    Ptr firstMod;
    SndCallBackProcPtr callBack;
    intptr_t userInfo;
};
enum : uint16_t { nullCmd = 0, quietCmd = 3, flushCmd = 4, callBackCmd = 13 };
enum : OSErr { badChannel = -205, notEnoughHardwareErr = -201 };

void SysBeep(int16_t duration);
// Sounds are not played: the call answers notEnoughHardwareErr so the
// program takes its no-sound path, as on a machine without sound output.
OSErr SndPlay(SndChannelPtr chan, Handle sndHdl, Boolean async);
OSErr SndNewChannel(SndChannelPtr *chan, int16_t synth, int32_t init, SndCallBackProcPtr userRoutine);
OSErr SndDisposeChannel(SndChannelPtr chan, Boolean quietNow);
// callBackCmd calls the channel's procedure at once (there is no queue).
OSErr SndDoCommand(SndChannelPtr chan, const SndCommand *cmd, Boolean noWait);
