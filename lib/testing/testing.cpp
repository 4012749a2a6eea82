// testing.cpp - the library's answers to the simulator and the tests.
#include "testing/testing.h"

#include "core/memory.h"
#include "graphics/graph_color.h"
#include "graphics/image_write.h"

namespace ferro::testing {

MemoryInUse TrackedMemory() { return MemoryInUse{TrackedBytes(), TrackedBlocks()}; }

int SaveXrgbPng(const char *path, const uint32_t *pixels, int width, int height, int pitch) {
  // Null pixels, a zero or negative size, or a pitch shorter than a row return -1 before any image
  // is built.
  if (!pixels || width <= 0 || height <= 0 || pitch < width) return -1;
  GraphImage image{};
  ColorDataXrgb32(&image.ColorData);
  image.Width = width;
  image.Height = height;
  // The caller's pitch counts pixels, while GraphImage takes bytes, four per XRGB pixel; pitch 640
  // becomes 2560.
  image.Pitch = pitch * 4;
  image.GraphData = const_cast<uint32_t *>(pixels);
  return SaveImagePng(path, image, false);
}

}  // namespace ferro::testing
