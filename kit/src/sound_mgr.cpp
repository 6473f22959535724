// Beeps through the backend; sound channels without output.
#include "kit/memory.h"
#include "kit/sound.h"

#include "../backend/backend.h"

void SysBeep(int16_t duration) { KitGetBackend()->beep(duration); }

OSErr SndPlay(SndChannelPtr chan, Handle sndHdl, Boolean async) {
    return sndHdl ? (OSErr)notEnoughHardwareErr : (OSErr)paramErr;
}

OSErr SndNewChannel(SndChannelPtr *chan, int16_t synth, int32_t init, SndCallBackProcPtr userRoutine) {
    if (!chan) return paramErr;
    if (!*chan) {
        *chan = (SndChannelPtr)NewPtrClear((Size)sizeof(SndChannel));
        if (!*chan) return memFullErr;
        (*chan)->firstMod = (Ptr)1;  // marks a channel the kit allocated
    }
    (*chan)->callBack = userRoutine;
    return noErr;
}

OSErr SndDisposeChannel(SndChannelPtr chan, Boolean quietNow) {
    if (!chan) return badChannel;
    if (chan->firstMod == (Ptr)1) DisposePtr((Ptr)chan);
    return noErr;
}

OSErr SndDoCommand(SndChannelPtr chan, const SndCommand *cmd, Boolean noWait) {
    if (!chan || !cmd) return badChannel;
    if (cmd->cmd == callBackCmd && chan->callBack) {
        SndCommand c = *cmd;
        chan->callBack(chan, &c);
    }
    return noErr;
}
