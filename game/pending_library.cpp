// pending_library.cpp - stand-ins for library calls whose modules have not
// landed yet (keyboard and pads, picture loading). Each is weak, so the
// library's own definition replaces it; this file goes once they are in.
#include <cstring>

#include "ferro.h"

#define PENDING __attribute__((weak))

extern "C" {
PENDING int GetAllKeyStates(char *buffer) {
  std::memset(buffer, 0, 256);
  return -1;
}
PENDING int GetPadButtons(int) { return 0; }
PENDING int LoadGraphFile(const char *, int) { return -1; }
PENDING int ReleaseGraph(int, int) { return -1; }
}
