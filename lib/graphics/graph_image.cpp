// graph_image.cpp - GraphImage helpers: allocation, mirroring and the
// transfer of a picture into a graph's software image.
#include <cstring>

#include "core/memory.h"
#include "graphics/draw_queue.h"
#include "graphics/graph.h"
#include "graphics/graph_color.h"
#include "graphics/raster.h"

namespace ferro {
namespace {

// Whether the fields of an image can be trusted for reading.
bool ImageUsable(const GraphImage *image) {
  if (!image || !image->GraphData) return false;
  const int bytes = image->ColorData.PixelByte;
  if (bytes < 1 || bytes > 4) return false;
  if (image->Width < 1 || image->Height < 1) return false;
  if (image->Width > kMaxImageDimension || image->Height > kMaxImageDimension) return false;
  // The product is widened to 64 bits before multiplying. A pitch shorter than one row of pixels
  // would make rows overlap, so such an image is refused.
  return int64_t{image->Pitch} >= int64_t{image->Width} * bytes;
}

// Offsets are computed in 64 bits, so y times Pitch cannot overflow int. There is no bounds check,
// so callers clip first. For example, x 2, y 3, Pitch 12 and 3 bytes per pixel give 36 + 6 = 42.
const uint8_t *PixelAt(const GraphImage *image, int x, int y) {
  return static_cast<const uint8_t *>(image->GraphData) + static_cast<int64_t>(y) * image->Pitch +
         static_cast<int64_t>(x) * image->ColorData.PixelByte;
}

}  // namespace

int GraphImageAlloc(GraphImage *image, const ColorData &format, int width, int height) {
  // The record is cleared before any check, so a failed call leaves GraphData null, and
  // ImageUsable rejects the image.
  memset(image, 0, sizeof(*image));
  if (width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension) return -1;
  if (format.PixelByte < 1 || format.PixelByte > 4) return -1;
  // The row length is rounded up to a multiple of 4. For example, width 5 with 3 bytes per pixel
  // gives 15, which becomes 16.
  const int pitch = (width * format.PixelByte + 3) / 4 * 4;
  void *data = FERRO_ALLOC_ZERO(static_cast<size_t>(pitch) * height);
  if (!data) return -1;
  image->ColorData = format;
  image->Width = width;
  image->Height = height;
  image->Pitch = pitch;
  image->GraphData = data;
  return 0;
}

void GraphImageRelease(GraphImage *image) {
  if (!image) return;
  FERRO_FREE(image->GraphData);
  // Only the pixels are dropped; the format and sizes stay as they were.
  image->GraphData = nullptr;
}

// Mirrors each row in place by swapping pixels from both ends until they meet. The middle pixel of
// an odd width stays put. tmp fits because ImageUsable limits pixels to 4 bytes.
void GraphImageMirror(GraphImage *image) {
  if (!ImageUsable(image)) return;
  const int bytes = image->ColorData.PixelByte;
  uint8_t tmp[4];
  for (int y = 0; y < image->Height; y++) {
    uint8_t *row = const_cast<uint8_t *>(PixelAt(image, 0, y));
    for (int l = 0, r = image->Width - 1; l < r; l++, r--) {
      memcpy(tmp, row + l * bytes, bytes);
      memcpy(row + l * bytes, row + r * bytes, bytes);
      memcpy(row + r * bytes, tmp, bytes);
    }
  }
}

void GraphImageToMemImg(const GraphImage *image, const GraphImage *alpha_image, int sx, int sy, int width,
                        int height, MemImg *dest, int dx, int dy) {
  // An 8-bit destination is refused because ConvertPixel has no palette destination.
  if (!ImageUsable(image) || !dest || !dest->pixels || !dest->format || dest->kind == kMemImg8) return;
  SourcePixelsChanging();
  // An alpha picture that is unusable or smaller than the source is ignored, so reading it at (sx
  // + x, sy + y) stays inside it.
  if (alpha_image && (!ImageUsable(alpha_image) || alpha_image->Width < image->Width ||
                      alpha_image->Height < image->Height))
    alpha_image = nullptr;

  // Clip the rectangle against the source, then against the destination.
  if (sx < 0) width += sx, dx -= sx, sx = 0;
  if (sy < 0) height += sy, dy -= sy, sy = 0;
  // For example, dx -2, sx 0 and width 10 become width 8, sx 2 and dx 0. The source start moves by
  // as much as the destination was cut.
  if (dx < 0) width += dx, sx -= dx, dx = 0;
  if (dy < 0) height += dy, sy -= dy, dy = 0;
  // If the start lies past the right edge, width turns negative here and the check below returns.
  if (width > image->Width - sx) width = image->Width - sx;
  if (height > image->Height - sy) height = image->Height - sy;
  if (width > dest->width - dx) width = dest->width - dx;
  if (height > dest->height - dy) height = dest->height - dy;
  if (width <= 0 || height <= 0) return;

  const ColorData &from = image->ColorData;
  const ColorData &to = *dest->format;
  const int src_bytes = from.PixelByte;
  const int dst_bytes = MemImgPixelBytes(dest);
  // Alpha is written only when the destination format has alpha bits.
  const bool put_alpha = alpha_image && to.AlphaWidth != 0;
  for (int y = 0; y < height; y++) {
    const uint8_t *s = PixelAt(image, sx, sy + y);
    uint8_t *d = MemImgRow(dest, dy + y) + static_cast<int64_t>(dx) * dst_bytes;
    for (int x = 0; x < width; x++, s += src_bytes, d += dst_bytes) {
      // ConvertPixel gives a source without alpha a full alpha mask; put_alpha then replaces it.
      uint32_t pixel = ConvertPixel(from, to, ReadPixel(s, src_bytes));
      if (put_alpha) {
        // The alpha picture is grey: any channel gives the value; blue it is.
        int r, g, b, a;
        const GraphImage *ai = alpha_image;
        UnpackColor(ai->ColorData, ReadPixel(PixelAt(ai, sx + x, sy + y), ai->ColorData.PixelByte), &r, &g, &b,
                    &a);
        // Keeps the top AlphaWidth bits of the 0-255 value. With AlphaWidth 8 and blue 200, bits
        // is 200, placed at AlphaLoc.
        const uint32_t bits = static_cast<uint32_t>(b) >> (8 - (to.AlphaWidth < 8 ? to.AlphaWidth : 8));
        pixel = (pixel & ~to.AlphaMask) | ((bits << to.AlphaLoc) & to.AlphaMask);
      }
      WritePixel(d, dst_bytes, pixel);
    }
  }
}

}  // namespace ferro
