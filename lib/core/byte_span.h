// byte_span.h - a read-only view of a block of bytes: a file read whole or a
// caller's memory block. Readers reach its bytes through At, which checks
// every offset and length against the size before handing out a pointer,
// so a size or offset read from the data cannot lead outside the block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferro {

struct ByteSpan {
  const uint8_t *data = nullptr;
  size_t size = 0;

  // The n bytes at offset, or nullptr when they do not all lie inside the
  // span. Offsets and lengths computed from signed fields arrive here
  // converted: a negative one becomes huge and is refused too.
  const uint8_t *At(uint64_t offset, uint64_t n) const {
    return offset <= size && n <= size - offset ? data + offset : nullptr;
  }
};

}  // namespace ferro
