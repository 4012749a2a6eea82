// memimg.h - MEMIMG, the software image behind the screens and every graph,
// and the few calls that join the graph module, the screen and the renderer.
#pragma once

#include <cstdint>

#include "graphics/image.h"

namespace ferro {

constexpr uint32_t kMemImgMark = 0x12345678;

enum MemImgKind : int {
  kMemImg16 = 0,   // 5-6-5
  kMemImg32 = 1,   // X8R8G8B8 or A8R8G8B8
  kMemImg8 = 2,    // palette
  kMemImg16b = 3,  // second 16-bit kind
};

struct MemImg {
  uint32_t mark;           // kMemImgMark once set up
  int width, height;
  int pitch;               // bytes per row
  int pitch_shift;         // log2(pitch) when a power of two, else -1
  const ColorData *format;
  uint32_t transparent;    // colour key in this image's format
  int kind;                // MemImgKind
  int palette_flag;
  int alpha_flag;          // 16-bit kinds with alpha use 4 bytes a pixel:
                           // 5-6-5 colour in bits 0-15, alpha in bits 24-31
  uint32_t palette[256 * 2];
  uint8_t *pixels;
  bool owns_pixels;        // false when it views outside memory
  uint8_t *alpha_plane;    // pitch x height, for alpha images when requested
  uint8_t *row_work;       // (width + 5) x height, when requested
  int *shared_refs;        // reference count of shared pixels (derived graphs), or nullptr
};

// Sets up `img` (which must not be set up yet) as width x height of `kind`.
// `format` is the pixel layout (nullptr: the standard layout of the kind,
// see MemImgFormat). With `pixels` the image views that memory with the given
// pitch; otherwise it allocates zeroed pixels, rows width x bytes per pixel
// rounded up to 16. Sizes must be 1..kMaxImageDimension. 0 or -1.
struct MemImgSetupOptions {
  bool alpha = false;        // the pixels carry alpha
  void *pixels = nullptr;    // outside memory to view
  int pitch = 0;             // with `pixels`
  bool alpha_plane = false;  // make the separate alpha plane (alpha images)
  bool row_work = false;     // make the row work buffer (not for 8-bit)
};
int MemImgSetup(MemImg *img, int width, int height, int kind, const ColorData *format,
                const MemImgSetupOptions &options);
// Frees what the record owns and clears it; harmless on a cleared record.
void MemImgRelease(MemImg *img);
// Bytes one pixel takes (4 for 16-bit kinds with alpha).
int MemImgPixelBytes(const MemImg *img);
inline uint8_t *MemImgRow(const MemImg *img, int y) { return img->pixels + static_cast<intptr_t>(y) * img->pitch; }
// Fills a rectangle (clipped to the image) with a raw pixel value.
void MemImgFill(MemImg *img, int x, int y, int width, int height, uint32_t value);
// The standard layouts of the 32-bit and 16-bit kinds, with or without
// alpha (XRGB / ARGB, 5-6-5 / alpha + 5-6-5 in 32 bits).
const ColorData *MemImgFormat(int kind, bool alpha);

// The graph module: the software image behind a graph and the graph's
// rectangle inside it; false for an invalid handle.
struct GraphView {
  MemImg *image;
  int x, y, width, height;
  bool alpha;       // the pixels carry alpha
  bool draw_valid;  // the graph may be a draw target
};
bool GraphViewOf(int handle, GraphView *view);

// The screen module: the back (-2) and front (-4) screens; nullptr before
// start-up.
MemImg *ScreenImage(int pseudo_handle);

// The renderer: the image and rectangle the current draw target names.
MemImg *DrawTargetImage();
// The renderer: the current draw target as set: -2, -4 or a graph handle
// (a graph's rectangle inside its image comes from GraphViewOf).
int DrawTargetHandle();

}  // namespace ferro
