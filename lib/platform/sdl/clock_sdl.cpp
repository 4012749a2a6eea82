// clock_sdl.cpp - real clocks for players: the monotonic clock of the OS.
#include <time.h>

#include "platform/platform.h"

namespace ferro::plat {
namespace {

// Reads CLOCK_MONOTONIC, which wall-clock changes do not move, and joins whole seconds and the
// nanosecond part into one count.
uint64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

const char *BackendName() { return "sdl"; }
bool WantsServiceThread() { return true; }
bool ClockIsVirtual() { return false; }

// Truncation to 32 bits makes this wrap every 2^32 ms, about 49.7 days.
uint32_t MillisecondCount() { return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000u); }
uint64_t CounterValue() { return MonotonicNanoseconds(); }
uint64_t CounterFrequency() { return 1000000000u; }

void SleepMs(int ms) {
  if (ms < 0) ms = 0;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep writes the time still left back into ts, so a sleep cut short by a signal carries on
  // with only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Wall-clock UTC in milliseconds, with the nanosecond part cut to whole milliseconds.
int64_t UtcMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace ferro::plat
