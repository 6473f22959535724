// A picture drawn into Windows metafile bits (no placeable header), with
// the mapping mode 8 and the picture's size in 1/2000 inch; null when the
// picture is empty or memory runs out. A picture of more than 32 million
// pixels is drawn at a lower resolution over the same frame.
#pragma once
#include "kit/quickdraw.h"

Handle picwmfFromPicture(PicHandle pic, int16_t *mode, int32_t *width, int32_t *height);
