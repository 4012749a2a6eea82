// keys_window.cpp - a small program on the library's SDL back-end for the
// desktop test: opens a window, prints every key code that goes down or up
// as GetAllKeyStates sees it, and reports what ProcessMessage says once the
// window was closed.
#include <cstdio>
#include <cstring>

#include "ferro.h"

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  SetWindowTitle("ferro keys window");
  ChangeWindowMode(1);
  SetLogOutputFlag(0);
  if (InitLibrary() != 0) {
    printf("START FAILED\n");
    return 2;
  }
  printf("READY\n");
  char before[256] = {}, keys[256];
  const int start = GetMillisecondCount(0);
  while (ProcessMessage() == 0) {
    GetAllKeyStates(keys);
    for (int code = 0; code < 256; code++) {
      if (keys[code] != before[code]) printf("KEY %02X %s\n", code, keys[code] ? "DOWN" : "UP");
    }
    memcpy(before, keys, sizeof before);
    if (GetMillisecondCount(0) - start > 40000) {
      printf("TIMEOUT\n");
      EndLibrary();
      return 3;
    }
    WaitMilliseconds(5);
  }
  printf("CLOSED\n");
  printf("AGAIN %d %d\n", ProcessMessage(), ProcessMessage());
  EndLibrary();
  return 0;
}
