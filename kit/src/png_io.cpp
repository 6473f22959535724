// PNG files of port buffers, for tests and for people looking at what a
// window shows: save a buffer, or count the pixels that differ from a file.
// Static: the program's link must not see the image library's names.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>
#include <stb_image_write.h>

#include <vector>

#include "qd_internal.h"

static std::vector<uint8_t> rgbRows(const QDBuffer &buf) {
    std::vector<uint8_t> out(size_t(buf.width) * size_t(buf.height) * 3);
    for (int32_t y = 0; y < buf.height; y++) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(buf.pixels) +
                                                                 size_t(y) * buf.rowBytes);
        for (int32_t x = 0; x < buf.width; x++) {
            uint8_t *o = &out[(size_t(y) * buf.width + x) * 3];
            o[0] = uint8_t(row[x] >> 16);
            o[1] = uint8_t(row[x] >> 8);
            o[2] = uint8_t(row[x]);
        }
    }
    return out;
}

bool QDSaveBufferPNG(const QDBuffer *buf, const char *path) {
    if (!buf || !buf->pixels || !path || buf->width <= 0 || buf->height <= 0) return false;
    std::vector<uint8_t> rgb = rgbRows(*buf);
    return stbi_write_png(path, buf->width, buf->height, 3, rgb.data(), buf->width * 3) != 0;
}

bool QDSavePNG(GrafPtr port, const char *path) {
    QDBuffer buf;
    return QDGetPortBuffer(port, &buf) && QDSaveBufferPNG(&buf, path);
}

int32_t QDComparePNG(GrafPtr port, const char *path) {
    QDBuffer buf;
    if (!path || !QDGetPortBuffer(port, &buf)) return -1;
    int w = 0, h = 0, n = 0;
    uint8_t *img = stbi_load(path, &w, &h, &n, 3);
    if (!img) return -1;
    int32_t diff = -1;
    if (w == buf.width && h == buf.height) {
        std::vector<uint8_t> rgb = rgbRows(buf);
        diff = 0;
        for (size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] != img[i] || rgb[i + 1] != img[i + 1] || rgb[i + 2] != img[i + 2]) diff++;
    }
    stbi_image_free(img);
    return diff;
}
