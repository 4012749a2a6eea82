// timing.cpp - clocks and waits.
#include <cstdint>

#include "core/library.h"
#include "core/lock.h"
#include "ferro.h"
#include "platform/platform.h"

namespace ferro {
namespace {

// (value x 1000000) / per_second without overflow: the product is formed in
// 128 bits.
uint64_t ScaleToMicroseconds(uint64_t value, uint64_t per_second) {
  if (per_second == 0) return 0;
  const unsigned __int128 product = static_cast<unsigned __int128>(value) * 1000000u;
  return static_cast<uint64_t>(product / per_second);
}

}  // namespace

uint64_t MicrosecondCount(int use_cpu_counter) {
  const LibraryState &s = Library();
  // A virtual clock has no processor counter that follows it: the
  // counter would run in real time, calibrated against virtual time.
  if (s.has_tsc && use_cpu_counter == 1 && s.initialised && s.cpu_counts_per_second && !plat::ClockIsVirtual()) {
    return ScaleToMicroseconds(plat::ReadTimeStampCounter(), s.cpu_counts_per_second);
  }
  if (s.use_counter) return ScaleToMicroseconds(plat::CounterValue(), s.counter_frequency);
  return static_cast<uint64_t>(plat::MillisecondCount()) * 1000u;
}

}  // namespace ferro

extern "C" int GetMillisecondCount(int) {
  return ferro::Locked([] { return static_cast<int>(ferro::plat::MillisecondCount()); });
}

extern "C" uint64_t GetMicrosecondCount(int use_cpu_counter) { return ferro::MicrosecondCount(use_cpu_counter); }

extern "C" int WaitMilliseconds(int ms) {
  const int start = GetMillisecondCount(0);
  if (ProcessMessage() != 0) return 0;
  const int end = static_cast<int>(static_cast<uint32_t>(start) + static_cast<uint32_t>(ms));
  for (;;) {
    // Signed difference, so the wrap of the 32-bit count does no harm.
    if (static_cast<int>(static_cast<uint32_t>(end) - static_cast<uint32_t>(GetMillisecondCount(0))) <= 0) return 0;
    ferro::plat::SleepMs(1);
    if (ProcessMessage() != 0) return 0;
  }
}

extern "C" int SleepMilliseconds(int ms) {
  ferro::plat::SleepMs(ms);
  return 0;
}

extern "C" int64_t GetUtcMilliseconds(void) { return ferro::plat::UtcMilliseconds(); }
