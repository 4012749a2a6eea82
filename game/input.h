// input.h - hold counters of keys and pad buttons, and the key assignment.
//
// Every pass the keyboard and the first pad are read once and turned into
// hold counters: frames held in a row, 0 when up. Game code compares a
// counter with 0 (held) or 1 (pressed in this frame). Fixed keyboard keys are
// folded into pad buttons, so a button answers to the pad and to its key.
#pragma once

#include "user_settings.h"

// Key codes of the library's 256-code keyboard table used by the game.
enum {
  KEY_ESCAPE = 0x01,
  KEY_R = 0x13,
  KEY_RETURN = 0x1C,
  KEY_LCONTROL = 0x1D,
  KEY_LSHIFT = 0x2A,
  KEY_Z = 0x2C,
  KEY_X = 0x2D,
  KEY_C = 0x2E,
  KEY_SPACE = 0x39,
  KEY_UP = 0xC8,
  KEY_LEFT = 0xCB,
  KEY_RIGHT = 0xCD,
  KEY_DOWN = 0xD0,
};

constexpr int KEY_CODES = 256;
constexpr int PAD_BUTTONS = 16;

// The first nine fields are the pad index each fixed key is folded into;
// the rest are options.
struct KeyConfig {
  int left;       // left arrow
  int up;         // up arrow
  int right;      // right arrow
  int down;       // down arrow
  int rise;       // Z
  int cancel;     // X
  int slow;       // left Shift
  int pause;      // Escape
  int extra;      // left Ctrl
  int volume;     // music volume in percent
  int option_a;
  int option_b;
  int effect_on;  // 1 draws the player's afterimages
  int option_c;
};

extern int key_count[KEY_CODES];
extern int pad_count[PAD_BUTTONS];
extern KeyConfig config;
extern KeyConfig config_default;
// The keyboard key folded into each action's pad button, by Action
// (user_settings.h): the player's settings, or a replay's while it plays.
extern int action_keys[ACTION_COUNT];

// Reads all keys; a key whose state byte is exactly 1 counts on.
void UpdateKeyState();
// Reads the first pad, then folds the assigned keys in.
void UpdatePadState();
// Hold count of pad button index 0..15; -1 (and an on-screen log line) for
// any other index.
int CheckStatePad(int index);
// Hold count of the key with the low 8 bits of code.
int CheckStateKey(int code);
// Puts the player's assignment (user_settings) into config, config_default
// and action_keys; without a settings file these are the defaults.
void InitKeyConfig();
