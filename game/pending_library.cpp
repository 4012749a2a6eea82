// pending_library.cpp - stand-ins for the keyboard and pad calls until the
// input module lands. Each is weak, so the library's own definition replaces
// it; this file goes once it is in.
#include <cstring>

#include "ferro.h"

#define PENDING __attribute__((weak))

extern "C" {
PENDING int GetAllKeyStates(char *buffer) {
  std::memset(buffer, 0, 256);
  return -1;
}
PENDING int GetPadButtons(int) { return 0; }
}
