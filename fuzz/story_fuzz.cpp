// Fuzzes the stage schedule loader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

// The loader lives in the game's objects, which fuzz targets do not link;
// it is compiled in here.
#include "../game/field/story.cpp"

namespace {
struct Source {
  const uint8_t *data;
  size_t size, at;
};
int Next(void *s) {
  Source *src = static_cast<Source *>(s);
  return src->at < src->size ? src->data[src->at++] : -1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ResetStory();
  Source src{data, size, 0};
  ReadStory(Next, &src);
  return 0;
}
