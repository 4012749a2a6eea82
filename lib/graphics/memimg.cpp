// memimg.cpp - setting up and releasing the software images (MEMIMG).
#include "graphics/memimg.h"

#include <cstring>

#include "core/memory.h"
#include "graphics/draw_queue.h"
#include "graphics/graph_color.h"
#include "graphics/raster.h"

namespace ferro {
namespace {

// A 16-bit kind with alpha takes 4 bytes per pixel. An unknown kind gives 0, which MemImgSetup
// treats as failure.
int KindPixelBytes(int kind, bool alpha) {
  switch (kind) {
    case kMemImg32: return 4;
    case kMemImg8: return 1;
    case kMemImg16:
    case kMemImg16b: return alpha ? 4 : 2;
    default: return 0;
  }
}

int PitchShift(int pitch) {
  // pitch & (pitch - 1) is zero only for powers of two. So 64 gives 6, while 48 gives -1.
  if (pitch <= 0 || (pitch & (pitch - 1))) return -1;
  int shift = 0;
  while ((1 << shift) != pitch) shift++;
  return shift;
}

}  // namespace

const ColorData *MemImgFormat(int kind, bool alpha) {
  switch (kind) {
    case kMemImg32: return alpha ? &LayoutOf<ColorDataArgb32>() : &LayoutOf<ColorDataXrgb32>();
    case kMemImg16:
    case kMemImg16b: return alpha ? &LayoutOf<ColorDataArgb565>() : &LayoutOf<ColorDataRgb565>();
    // kMemImg8 has no standard layout here, so an 8-bit setup needs its format passed in.
    default: return nullptr;
  }
}

int MemImgPixelBytes(const MemImg *img) { return KindPixelBytes(img->kind, img->alpha_flag != 0); }

int MemImgSetup(MemImg *img, int width, int height, int kind, const ColorData *format,
                const MemImgSetupOptions &options) {
  // A record that already carries the mark is refused.
  if (img->mark == kMemImgMark) return -1;
  SourcePixelsChanging();  // new pixels may lie where freed ones were
  const int bytes = KindPixelBytes(kind, options.alpha);
  if (bytes == 0 || width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension)
    return -1;
  if (!format) format = MemImgFormat(kind, options.alpha);
  if (!format) return -1;

  // The record is cleared only after the checks, so the early failures leave it untouched.
  memset(img, 0, sizeof(*img));
  img->width = width;
  img->height = height;
  img->kind = kind;
  img->format = format;
  img->palette_flag = kind == kMemImg8;
  img->alpha_flag = options.alpha;
  if (kind == kMemImg8) {
    for (int i = 0; i < 256; i++) {
      const uint8_t *e = format->Palette[i];
      // Palette entries are stored blue, green, red; they are packed as 0x00RRGGBB. For example,
      // entry (10, 20, 30) becomes 0x1E140A.
      img->palette[i] = (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
    }
  }

  if (options.pixels) {
    if (options.pitch < width * bytes) return -1;
    img->pitch = options.pitch;
    img->pixels = static_cast<uint8_t *>(options.pixels);
    img->owns_pixels = false;
  } else {
    // Owned rows are rounded up to 16 bytes. For example, width 100 at 2 bytes gives 200, which
    // becomes 208.
    img->pitch = (width * bytes + 15) / 16 * 16;
    img->pixels = static_cast<uint8_t *>(FERRO_ALLOC_ZERO(static_cast<size_t>(img->pitch) * height));
    if (!img->pixels) return -1;
    img->owns_pixels = true;
  }
  img->pitch_shift = PitchShift(img->pitch);

  const size_t plane = static_cast<size_t>(img->pitch) * height;
  if (options.alpha && options.alpha_plane) {
    img->alpha_plane = static_cast<uint8_t *>(FERRO_ALLOC_ZERO(plane));
    if (!img->alpha_plane) {
      // On failure, whatever is already owned is freed and the record cleared.
      MemImgRelease(img);
      return -1;
    }
  }
  if (kind != kMemImg8 && options.row_work) {
    img->row_work = static_cast<uint8_t *>(FERRO_ALLOC_ZERO(static_cast<size_t>(width + 5) * height));
    if (!img->row_work) {
      MemImgRelease(img);
      return -1;
    }
  }
  // The mark is set last, so only a fully set up record carries it.
  img->mark = kMemImgMark;
  return 0;
}

void MemImgRelease(MemImg *img) {
  SourcePixelsChanging();
  // Viewed outside memory is not freed.
  if (img->owns_pixels) FERRO_FREE(img->pixels);
  FERRO_FREE(img->alpha_plane);
  FERRO_FREE(img->row_work);
  // Clearing also removes the mark, so MemImgSetup accepts the record again.
  memset(img, 0, sizeof(*img));
}

void MemImgFill(MemImg *img, int x, int y, int width, int height, uint32_t value) {
  if (!img->pixels) return;
  if (width <= 0 || height <= 0) return;
  // The edges are computed in 64 bits so x + width cannot overflow. For example, x -5 and width 10
  // clip to columns 0 to 4.
  const int64_t right = int64_t{x} + width, bottom = int64_t{y} + height;
  const int x2 = right > img->width ? img->width : static_cast<int>(right);
  const int y2 = bottom > img->height ? img->height : static_cast<int>(bottom);
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x >= x2 || y >= y2) return;
  const int bytes = MemImgPixelBytes(img);
  for (int row = y; row < y2; row++) {
    uint8_t *p = MemImgRow(img, row) + x * bytes;
    const int n = x2 - x;
    switch (bytes) {
      // One-byte pixels take the low byte of value, and two-byte pixels the low 16 bits.
      case 1: memset(p, static_cast<int>(value & 0xFF), n); break;
      case 2: {
        uint16_t *q = reinterpret_cast<uint16_t *>(p);
        for (int i = 0; i < n; i++) q[i] = static_cast<uint16_t>(value);
        break;
      }
      default: {
        uint32_t *q = reinterpret_cast<uint32_t *>(p);
        for (int i = 0; i < n; i++) q[i] = value;
        break;
      }
    }
  }
}

}  // namespace ferro
