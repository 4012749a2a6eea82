// user_settings.h - the settings a player can change in settings.ini: keys
// and pad buttons of the actions, music and effect volume, window or full
// screen, scaling and frames in step with the display.
#pragma once

#include <cstddef>
#include <string>

// The actions a key and a pad button are assigned to, in settings order.
enum Action {
  ACTION_LEFT,
  ACTION_UP,
  ACTION_RIGHT,
  ACTION_DOWN,
  ACTION_RISE,
  ACTION_CANCEL,
  ACTION_SLOW,
  ACTION_PAUSE,
  ACTION_EXTRA,
  ACTION_COUNT
};

// The action's name in settings files: "left", "up", ... "extra".
const char *ActionName(int action);

struct UserSettings {
  int keys[ACTION_COUNT];  // key code folded into each action's pad button
  int pads[ACTION_COUNT];  // pad counter index (0..15) of each action
  int music_volume;        // percent, 0..100
  int effect_volume;       // percent, 0..100
  int windowed;            // 1 window, 0 full screen
  int fill;                // 1 fill the screen keeping the aspect, 0 integer steps
  int vsync;               // 1 present in step with the display
};

// The settings the game has without a file.
UserSettings DefaultUserSettings();

// The settings of this run: the defaults until a file is read.
extern UserSettings user_settings;

// Settings files larger than this are not read at all.
constexpr size_t kSettingsMaxBytes = 64 * 1024;

// Parses the text of a settings file over *settings (lines it does not
// understand leave their value as it was). Returns the number of bad lines;
// *first_problem tells the first of them ("line 3: ...").
int ParseUserSettings(const char *text, size_t size, UserSettings *settings,
                      std::string *first_problem);

// The text written on first run: every setting at its default, with
// comments.
std::string DefaultSettingsText();

// $XDG_CONFIG_HOME/floathop/settings.ini, ~/.config/floathop/settings.ini
// without it; "" when neither variable is set.
std::string DefaultSettingsPath();

// Reads path into user_settings, starting from the defaults. A missing file
// is written with the defaults and comments when create_missing is set
// (a file that exists is never written). Problems are reported on stderr,
// once for the file. false when the file could not be read.
bool LoadUserSettings(const std::string &path, bool create_missing);
