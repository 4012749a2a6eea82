// settings.ini, key names and the player's command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "command_line.h"
#include "input.h"
#include "key_names.h"
#include "user_settings.h"

namespace {

// Starts from the defaults, so a line that is rejected or absent leaves its field at the default
// value. ParseUserSettings returns the count of bad lines, stored in *bad, and fills *problem.
UserSettings Parse(const std::string &text, int *bad, std::string *problem) {
  UserSettings s = DefaultUserSettings();
  *bad = ParseUserSettings(text.data(), text.size(), &s, problem);
  return s;
}

// Compares every action's key and pad binding, both volumes and the three screen flags. The tests
// use it to show that a parse changed nothing beyond the field they expect.
bool Same(const UserSettings &a, const UserSettings &b) {
  for (int i = 0; i < ACTION_COUNT; ++i)
    if (a.keys[i] != b.keys[i] || a.pads[i] != b.pads[i]) return false;
  return a.music_volume == b.music_volume && a.effect_volume == b.effect_volume &&
         a.windowed == b.windowed && a.fill == b.fill && a.vsync == b.vsync;
}

// Reads in binary so the file's bytes, line endings included, compare exactly with
// DefaultSettingsText.
std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(KeyNames, EveryCodeHasANameThatReadsBack) {
  // Every code from 1 to 255 must read back from its own name; code 0 is left out, and the "0x00"
  // case further down is refused as no key.
  for (int code = 1; code < 256; ++code) EXPECT_EQ(KeyCodeFromName(KeyNameOf(code)), code) << code;
  EXPECT_EQ(KeyCodeFromName("z"), 0x2C);
  EXPECT_EQ(KeyCodeFromName("Lshift"), 0x2A);
  // A hex spelling with lower-case digits is accepted; "0x100" below is refused because it is past
  // 255.
  EXPECT_EQ(KeyCodeFromName("0x2c"), 0x2C);
  for (const char *bad : {"", "0x", "0x100", "0xZZ", "F13", "PAD1:3", "Z Z"})
    EXPECT_EQ(KeyCodeFromName(bad), -1) << bad;
  // Pad names for indices 0 to 15 must read back; the refused forms below include a bare number, a
  // leading zero and a negative.
  for (int index = 0; index < 16; ++index) EXPECT_EQ(PadIndexFromName(PadNameOf(index)), index);
  for (const char *bad : {"", "12", "-1", "007", "START"}) EXPECT_EQ(PadIndexFromName(bad), -1) << bad;
}

TEST(UserSettingsFile, FirstRunTextHoldsTheDefaults) {
  int bad;
  std::string problem;
  // The first-run text must parse with no bad line and give exactly the defaults.
  const UserSettings s = Parse(DefaultSettingsText(), &bad, &problem);
  EXPECT_EQ(bad, 0) << problem;
  EXPECT_TRUE(Same(s, DefaultUserSettings()));
  // The defaults are the fixed assignment the game always had.
  InitKeyConfig();
  EXPECT_EQ(action_keys[ACTION_RISE], KEY_Z);
  EXPECT_EQ(action_keys[ACTION_PAUSE], KEY_ESCAPE);
  EXPECT_EQ(config.rise, 5);
  EXPECT_EQ(config.slow, 11);
  EXPECT_EQ(config.volume, 100);
}

TEST(UserSettingsFile, EveryKindOfLine) {
  int bad;
  std::string problem;
  // Covers a CRLF comment line, a trailing '#' comment, upper-case names and a section header in
  // any case. In [pad], "3" is expected to give index 7 and "up" index 3, so the value is a name
  // and not the stored index.
  const UserSettings s = Parse(
      "; comment\r\n[keys]\nrise = c   # trailing comment\nLEFT=a\n[pad]\nrise = 3\nslow = up\n"
      "[sound]\nmusic = 40\neffects = 0\n[SCREEN]\nmode = window\nscaling = fill\nvsync = off\n",
      &bad, &problem);
  EXPECT_EQ(bad, 0) << problem;
  EXPECT_EQ(s.keys[ACTION_RISE], 0x2E);
  EXPECT_EQ(s.keys[ACTION_LEFT], 0x1E);
  EXPECT_EQ(s.pads[ACTION_RISE], 7);
  EXPECT_EQ(s.pads[ACTION_SLOW], 3);
  EXPECT_EQ(s.music_volume, 40);
  EXPECT_EQ(s.effect_volume, 0);
  EXPECT_EQ(s.windowed, 1);
  EXPECT_EQ(s.fill, 1);
  EXPECT_EQ(s.vsync, 0);
}

TEST(UserSettingsFile, BadLinesKeepTheirDefaultsAndAreCounted) {
  using namespace std::string_literals;
  // Each case gives the text, the expected count of bad lines, the start of the first problem
  // message and the key rise ends with.
  struct Case {
    std::string text;
    int bad;
    const char *first;
    int rise;  // the key rise ends with
  } cases[] = {
      {"rise = C\n", 1, "line 1: a setting before", KEY_Z},
      {"[keys]\nrise C\n", 1, "line 2: expected NAME = VALUE", KEY_Z},
      {"[keys]\njump = C\n", 1, "line 2: no action", KEY_Z},
      {"[keys]\nrise = F13\n", 1, "line 2: no key", KEY_Z},
      {"[keys]\nrise = 0x00\n", 1, "line 2: no key", KEY_Z},
      {"[pad]\nrise = 12\n", 1, "line 2: no pad button", KEY_Z},
      {"[sound]\nmusic = 101\neffects = -1\nvolume = 3\n", 3, "line 2: music wants", KEY_Z},
      {"[screen]\nmode = big\nvsync = 1\n", 2, "line 2: mode wants", KEY_Z},
      {"[keys\n", 1, "line 1: a section line", KEY_Z},
      // The good line after an unknown section still counts.
      {"[cheats]\nlives = 99\ninvincible = yes\n[keys]\nrise = C\n", 1, "line 1: unknown section", KEY_C},
      {"\x01\x02\xff garbage\n\n[keys]\n\0rise = C\n"s, 2, "line 1: expected", KEY_Z},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int bad;
    std::string problem;
    UserSettings s = Parse(c.text, &bad, &problem);
    EXPECT_EQ(bad, c.bad);
    EXPECT_EQ(problem.rfind(c.first, 0), 0u) << problem;
    EXPECT_EQ(s.keys[ACTION_RISE], c.rise);
    // Puts rise back to its default so Same checks that no bad line changed any other field.
    s.keys[ACTION_RISE] = KEY_Z;
    EXPECT_TRUE(Same(s, DefaultUserSettings()));
  }
  int bad;
  std::string problem;
  // A 300-character value counts as one bad line with a "longer than" message.
  Parse("[keys]\nrise = " + std::string(300, 'C') + "\n", &bad, &problem);
  EXPECT_EQ(bad, 1);
  EXPECT_NE(problem.find("longer than"), std::string::npos);
}

TEST(UserSettingsFile, MissingFileIsWrittenOnceAndNeverOver) {
  const std::string dir = "settings_dir";
  const std::string path = dir + "/floathop/settings.ini";
  // Removes a file left by an earlier run so the first load takes the missing-file path.
  std::remove(path.c_str());
  ASSERT_TRUE(LoadUserSettings(path, true));
  EXPECT_EQ(Slurp(path), DefaultSettingsText());
  EXPECT_TRUE(Same(user_settings, DefaultUserSettings()));

  const std::string edited = "[keys]\nrise = C\nnonsense\n";
  std::ofstream(path, std::ios::binary) << edited;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadUserSettings(path, true));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Slurp(path), edited);
  EXPECT_EQ(user_settings.keys[ACTION_RISE], 0x2E);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("line 3"), std::string::npos) << err;

  // Too large to be settings: not read at all, one message.
  std::ofstream(path, std::ios::binary) << "[keys]\nrise = C\n" << std::string(kSettingsMaxBytes, '#');
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadUserSettings(path, true));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than"), std::string::npos);
  EXPECT_TRUE(Same(user_settings, DefaultUserSettings()));
  std::remove(path.c_str());

  // No file and no creating it: the defaults and one message.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadUserSettings(dir + "/none.ini", false));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);
  // Resets the global so later tests start from the defaults.
  user_settings = DefaultUserSettings();
}

// Arguments after the program name. windowed is -1 when neither option is given, and the later of
// --windowed and --fullscreen wins. --replay takes its value either as the next argument or after
// '='.
TEST(PlayerCommandLine, Options) {
  struct Case {
    std::vector<const char *> args;
    bool ok;
    int windowed;
    const char *replay;
    const char *error;
  } cases[] = {
      {{}, true, -1, "", ""},
      {{"--windowed"}, true, 1, "", ""},
      {{"--windowed", "--fullscreen"}, true, 0, "", ""},
      {{"--replay", "a.rep"}, true, -1, "a.rep", ""},
      {{"--replay=b.rep", "--windowed"}, true, 1, "b.rep", ""},
      {{"--replay"}, false, -1, "", "option '--replay' needs a value"},
      {{"--replay="}, false, -1, "", "option '--replay' needs a value"},
      {{"--windowed=yes"}, false, -1, "", "option '--windowed' takes no value"},
      {{"--frobnicate"}, false, -1, "", "unknown option '--frobnicate'"},
      {{"game.rep"}, false, -1, "", "unexpected argument 'game.rep'"},
  };
  for (const Case &c : cases) {
    // argv[0] is the program name, so the options start at index 1.
    std::vector<const char *> argv = {"floathop"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine line;
    std::string error;
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &line, &error), c.ok);
    EXPECT_EQ(error, c.error);
    // On failure only the exact error text is checked.
    if (!c.ok) continue;
    EXPECT_EQ(line.windowed, c.windowed);
    EXPECT_EQ(line.replay, c.replay);
  }
  const char *help[] = {"floathop", "--help"};
  CommandLine line;
  std::string error;
  // --help sets line.help and still counts as success.
  EXPECT_TRUE(ParseCommandLine(2, help, &line, &error));
  EXPECT_TRUE(line.help);
}

}  // namespace
