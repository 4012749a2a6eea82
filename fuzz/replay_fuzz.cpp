// Fuzzes the replay file reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

// The reader lives in the game's objects, which fuzz targets do not link;
// it is compiled in here.
#include "../game/replay_file.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Replay replay;
  std::string error;
  if (!DecodeReplay(data, size, &replay, &error)) return 0;
  // A replay that is accepted writes back to the very same bytes.
  const std::vector<uint8_t> again = EncodeReplay(replay);
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  return 0;
}
