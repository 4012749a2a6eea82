// channel.h - the one rule for moving a colour channel between bit widths.
//
// Narrowing keeps the top bits. Widening repeats the value's bits below
// itself (5-bit 10110 becomes 10110101), so that zero stays zero and full
// stays full: 5-bit 31 and 1-bit 1 both become 255, and a channel taken
// back to its own width gives the value it came from.
//
// A channel read as 0-255 (ChannelTo8) is the nearest 8-bit value: for
// narrow channels the repeated bits give it, wide ones (10 bits, say) are
// scaled and rounded, so a 10-bit channel made from an 8-bit value reads
// back as that value.
#pragma once

#include <cstdint>

namespace ferro {

constexpr uint32_t ResizeChannel(uint32_t value, int from, int to) {
  if (from <= 0 || to <= 0) return 0;
  if (to <= from) return value >> (from - to);
  uint64_t out = 0;
  for (int pos = to - from;; pos -= from) {
    if (pos <= 0) {
      out |= uint64_t{value} >> -pos;
      break;
    }
    out |= uint64_t{value} << pos;
  }
  return static_cast<uint32_t>(out);
}

// A channel value of `width` bits as 0-255.
constexpr uint8_t ChannelTo8(uint32_t value, int width) {
  if (width <= 8) return static_cast<uint8_t>(ResizeChannel(value, width, 8));
  const uint64_t max = (uint64_t{1} << width) - 1;
  return static_cast<uint8_t>((uint64_t{value} * 255 + max / 2) / max);
}

static_assert(ResizeChannel(31, 5, 8) == 255 && ResizeChannel(1, 1, 8) == 255 && ResizeChannel(0, 5, 8) == 0);
static_assert(ResizeChannel(0x16, 5, 8) == 0xB5 && ResizeChannel(63, 6, 8) == 255 && ResizeChannel(2, 2, 8) == 0xAA);
static_assert(ChannelTo8(3, 10) == 1 && ChannelTo8(0x3FF, 10) == 255 && ChannelTo8(0x16, 5) == 0xB5);
static_assert(ResizeChannel(0xFF, 8, 5) == 31 && ResizeChannel(0x3FF, 10, 8) == 255 && ResizeChannel(0xAB, 8, 10) == 0x2AE);

}  // namespace ferro
