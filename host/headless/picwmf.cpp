// The native build has no outside picture converter: every picture goes
// through our own.
#include "host/logic/picwmf.h"
#include "host/services.h"

Handle clipPictToMetafileBits(PicHandle pic, int16_t *mode, int32_t *width, int32_t *height) {
    return picwmfFromPicture(pic, mode, width, height);
}
