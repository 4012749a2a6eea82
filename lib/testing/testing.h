// testing.h - what the simulator and the tests may ask of the library
// beyond ferro.h: the memory tracker's totals, and 32-bit XRGB pictures
// (the headless back-end's presented frames, say) written as PNG files.
// Built into ferro_testing, never into the libraries that are shipped.
#pragma once

#include <cstdint>

namespace ferro::testing {

// The live blocks of the library's heap and their size in bytes.
struct MemoryInUse {
  long bytes = 0, blocks = 0;
};
MemoryInUse TrackedMemory();

// Writes width x height pixels 0x..RRGGBB (the top byte is not used), rows
// `pitch` pixels apart, as an 8-bit RGB PNG file. 0 or -1.
int SaveXrgbPng(const char *path, const uint32_t *pixels, int width, int height, int pitch);

}  // namespace ferro::testing
