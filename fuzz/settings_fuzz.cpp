// Fuzzes the settings file reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

// The reader lives in the game's objects, which fuzz targets do not link;
// it is compiled in here.
#include "../game/key_names.cpp"
#include "../game/user_settings.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kSettingsMaxBytes) return 0;
  UserSettings s = DefaultUserSettings();
  std::string problem;
  ParseUserSettings(reinterpret_cast<const char *>(data), size, &s, &problem);
  // Whatever the file says, every value stays in its range.
  for (int a = 0; a < ACTION_COUNT; ++a)
    if (s.keys[a] < 1 || s.keys[a] > 255 || s.pads[a] < 0 || s.pads[a] > 15) __builtin_trap();
  if (s.music_volume < 0 || s.music_volume > 100 || s.effect_volume < 0 || s.effect_volume > 100)
    __builtin_trap();
  return 0;
}
