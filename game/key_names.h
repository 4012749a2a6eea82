// key_names.h - the names of keyboard keys in settings files and the
// simulator's scripts, and of pad buttons in settings files.
#pragma once

#include <string>

// The key code (0..255) of a name such as "Z", "LSHIFT", "F1" or "0x2C"
// (letters in either case); -1 for a name no key has.
int KeyCodeFromName(const std::string &name);
// The name of a key code: its word when it has one, else "0xNN".
std::string KeyNameOf(int code);

// The pad counter index (0..15) of "UP", "DOWN", "LEFT", "RIGHT" or a
// button number 0..11 (button k is index 4 + k); -1 for anything else.
int PadIndexFromName(const std::string &name);
// The name of a pad counter index 0..15.
std::string PadNameOf(int index);
