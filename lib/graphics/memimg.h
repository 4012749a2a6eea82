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
  int alpha_flag;
  uint32_t palette[256 * 2];
  uint8_t *pixels;
  bool owns_pixels;        // false when it views outside memory
  uint8_t *alpha_plane;    // pitch x height, for alpha images when requested
  uint8_t *row_work;       // (width + 5) x height, when requested
  int *shared_refs;        // reference count of shared pixels (derived graphs), or nullptr
};

// The graph module: the software image behind a graph and the graph's
// rectangle inside it; false for an invalid handle.
struct GraphView {
  MemImg *image;
  int x, y, width, height;
  bool alpha;  // the pixels carry alpha
};
bool GraphViewOf(int handle, GraphView *view);

// The screen module: the back (-2) and front (-4) screens; nullptr before
// start-up.
MemImg *ScreenImage(int pseudo_handle);

// The renderer: the image and rectangle the current draw target names.
MemImg *DrawTargetImage();

}  // namespace ferro
