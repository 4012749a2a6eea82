// input.cpp - hold counters of keys and pad buttons, and the key assignment.
#include "input.h"

#include <climits>

#include "ferro.h"
#include "replay.h"
#include "user_settings.h"

int key_count[KEY_CODES];
int pad_count[PAD_BUTTONS];
KeyConfig config;
KeyConfig config_default;
int action_keys[ACTION_COUNT];

namespace {

// Counters stop at INT_MAX instead of overflowing on a key held for a year.
void Hold(int &counter, bool down) {
  if (!down)
    counter = 0;
  else if (counter < INT_MAX)
    counter += 1;
}

void Fold(int key, int pad_index) {
  if (pad_index < 0 || pad_index >= PAD_BUTTONS) return;
  if (key_count[key] > pad_count[pad_index]) pad_count[pad_index] = key_count[key];
}

const KeyConfig kDefaultConfig = {
    1,    // left
    3,    // up
    2,    // right
    0,    // down
    5,    // rise
    4,    // cancel
    11,   // slow
    13,   // pause
    6,    // extra
    100,  // volume
    80,   // option_a
    1,    // option_b
    1,    // effect_on
    0,    // option_c
};

}  // namespace

void UpdateKeyState() {
  char state[KEY_CODES] = {};
  GetAllKeyStates(state);
  ReplayKeys(state);
  for (int code = 0; code < KEY_CODES; ++code) Hold(key_count[code], state[code] == 1);
}

void UpdatePadState() {
  // -1 is the library's failure result, not "every button down".
  int word = GetPadButtons(1);
  if (word == -1) word = 0;
  word = ReplayPad(word);
  const unsigned bits = static_cast<unsigned>(word);
  for (int i = 0; i < PAD_BUTTONS; ++i) Hold(pad_count[i], (bits >> i) & 1u);

  const int pads[ACTION_COUNT] = {config.left,   config.up,   config.right, config.down, config.rise,
                                  config.cancel, config.slow, config.pause, config.extra};
  for (int a = 0; a < ACTION_COUNT; ++a) Fold(action_keys[a] & 0xFF, pads[a]);
}

int CheckStatePad(int index) {
  if (static_cast<unsigned>(index) >= PAD_BUTTONS) {
    PrintScreenLog("CheckStatePadに渡した値が不正です\n");
    return -1;
  }
  return pad_count[index];
}

int CheckStateKey(int code) { return key_count[code & 0xFF]; }

void InitKeyConfig() {
  // The player's own keys, buttons and music volume over the defaults.
  const UserSettings &u = user_settings;
  KeyConfig c = kDefaultConfig;
  c.left = u.pads[ACTION_LEFT];
  c.up = u.pads[ACTION_UP];
  c.right = u.pads[ACTION_RIGHT];
  c.down = u.pads[ACTION_DOWN];
  c.rise = u.pads[ACTION_RISE];
  c.cancel = u.pads[ACTION_CANCEL];
  c.slow = u.pads[ACTION_SLOW];
  c.pause = u.pads[ACTION_PAUSE];
  c.extra = u.pads[ACTION_EXTRA];
  c.volume = u.music_volume;
  config = c;
  config_default = c;
  for (int a = 0; a < ACTION_COUNT; ++a) action_keys[a] = u.keys[a];
}
