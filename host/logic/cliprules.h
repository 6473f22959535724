// Rules of the clipboard exchange that need no clipboard: the private
// "Mac-XXXX" format names, the sizes of a bitmap rebuilt as a 24-bit DIB,
// the 10-byte picture header in front of Windows picture data, the text
// length of a clipboard block, and the placeable-metafile header.
#pragma once
#include <cstdint>

#include "kit/types.h"

enum : int32_t { clipPictHeaderSize = 10, clipDibOffset = 50, clipTextChunk = 16384, clipPlaceableSize = 22 };

// "Mac-" and the type's four characters, first most significant (buf of 9).
void clipPrivateFormatName(OSType type, char *buf);
// True when name is exactly "Mac-" and four more characters; code is then
// those four as unsigned bytes.
bool clipMacFormatCodeRule(const char *name, OSType *code);
// A width x height bitmap as 24-bit rows: row bytes, image size, and the
// picture handle's total (image + 50). False when the sizes overflow.
bool clipBitmapSizes(int32_t width, int32_t height, int32_t *rowBytes, int32_t *image, int32_t *total);
// The picture header: the low 16 bits of the handle size, then the frame
// (0, 0, height, width), in the program's byte order.
void clipWritePictHeader(unsigned char *dst, int32_t handleSize, int32_t width, int32_t height);
// The text length of a clipboard block: up to its first NUL, and never
// past the block, which another program may have left unterminated.
int32_t clipTextLength(const char *data, int32_t blockSize);
// The offset the metafile bits start at: 22 after the placeable key
// D7 CD C6 9A, else 0.
int32_t clipMetafileStart(const unsigned char *head, int32_t length);
