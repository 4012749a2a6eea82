// image_write.h - saving a GraphImage as a "BGRA" file or a PNG file, and
// reading single pixels of any layout.
#pragma once

#include <cstdint>

#include "graphics/image.h"

namespace ferro {

// Colour of pixel (x, y) as 0xAARRGGBB, whatever the image's layout:
// palette entries for 8-bit images, channel masks otherwise; alpha is 255
// when the layout has none. The caller keeps x, y inside the image.
uint32_t ImagePixelArgb(const GraphImage &image, int x, int y);

// The raw "BGRA" format, 8 bits per channel. 0 or -1.
int SaveImageBgra(const char *path, const GraphImage &image);
// 8-bit RGB PNG, or RGBA when with_alpha is set. 0 or -1.
int SaveImagePng(const char *path, const GraphImage &image, bool with_alpha);
// The whole current draw target as a 24-bit RGB PNG (SaveDrawScreenPng
// without the lock). 0 or -1.
int SaveDrawScreenPngImpl(const char *path);

}  // namespace ferro
