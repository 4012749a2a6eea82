// random.cpp - the library's Mersenne Twister (MT19937) with its legacy
// seeding, and RandomUpTo.
#include <cstdint>

#include "core/library.h"
#include "core/lock.h"
#include "ferro.h"

namespace ferro {
namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

struct Twister {
  uint32_t state[kN];
  uint32_t output[kN];
  int position = kN;
  bool seeded = false;
};
Twister g_mt;

// Regenerates all 624 state words in place, then applies the MT19937 tempering to fill output, and
// rewinds position so the next 624 words come from output.
void GenerateBlock() {
  uint32_t *mt = g_mt.state;
  for (int i = 0; i < kN; i++) {
    // The modulo makes the last kM words read state words that this same loop has already
    // replaced.
    const uint32_t y = (mt[i] & kUpper) | (mt[(i + 1) % kN] & kLower);
    mt[i] = mt[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
  }
  for (int i = 0; i < kN; i++) {
    uint32_t y = mt[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    g_mt.output[i] = y;
  }
  g_mt.position = 0;
}

}  // namespace

// Each state word takes its high half from the seed's high 16 bits and its low half from the next
// step of the 69069 linear generator; two steps are used per word. A block is generated at once,
// so output is ready.
void SeedRandomImpl(uint32_t s) {
  for (int i = 0; i < kN; i++) {
    uint32_t word = s & 0xFFFF0000u;
    s = s * 69069u + 1u;
    word |= s >> 16;
    s = s * 69069u + 1u;
    g_mt.state[i] = word;
  }
  g_mt.seeded = true;
  GenerateBlock();
}

uint32_t NextRandomWord() {
  if (g_mt.position >= kN) {
    if (!g_mt.seeded) {
      // A word asked for before any seeding gets a fixed default seed, so an unseeded run repeats
      // the same sequence.
      SeedRandomImpl(4357);
    } else {
      GenerateBlock();
    }
  }
  return g_mt.output[g_mt.position++];
}

int RandomUpToImpl(int n) {
  const uint32_t r = NextRandomWord();
  // Scales a 32-bit word into 0..n. For n = 9, r = 0x80000000 gives (2^31 * 10) >> 32 = 5, and r =
  // 0xFFFFFFFF gives 9.
  const int64_t product = static_cast<int64_t>(r) * (static_cast<int64_t>(n) + 1);
  return static_cast<int>(product >> 32);
}

// Resetting to the default Twister marks it unseeded with position at kN, so the next word reseeds
// with the default.
void RandomForgetSeed() {
  g_mt = Twister();
}

}  // namespace ferro

extern "C" int RandomUpTo(int n) {
  return ferro::Locked([&] { return ferro::RandomUpToImpl(n); });
}

// A negative seed is reinterpreted as its unsigned 32-bit pattern.
extern "C" int SeedRandom(int seed) {
  return ferro::Locked([&] {
    ferro::SeedRandomImpl(static_cast<uint32_t>(seed));
    return 0;
  });
}
