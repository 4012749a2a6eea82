// raster_neon.cpp - the vector span loops of aarch64, where NEON is always
// there (4 pixels a step).
//
// NEON has no masked loads, stores or gathers. As on the x86-64 baseline, a
// lane mask also says whether it may hold lanes past the end of the row
// (`partial`, set only by FirstN and kept through AndMask): lanes before the
// row's end may always be read, so a whole mask loads all four lanes at
// once and stores by writing masked-off lanes back with the value they
// hold; only a partial mask goes lane by lane.
#if defined(__aarch64__)
#include <arm_neon.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "graphics/raster.h"
#include "graphics/raster_vector.h"

namespace ferro {
namespace {

struct NeonMask {
  uint32x4_t bits;
  bool partial;
};

struct Neon {
  using V = uint32x4_t;
  using M = NeonMask;
  static constexpr int kLanes = 4;
  static constexpr int kWalkLanes = 0;  // rows walked one by one
  static V Set1(int x) { return vdupq_n_u32(static_cast<uint32_t>(x)); }
  static V Setzero() { return vdupq_n_u32(0); }
  static V Iota() {
    static constexpr uint32_t kIota[4] = {0, 1, 2, 3};
    return vld1q_u32(kIota);
  }
  static V Add(V a, V b) { return vaddq_u32(a, b); }
  static V Sub(V a, V b) { return vsubq_u32(a, b); }
  static V Mullo(V a, V b) { return vmulq_u32(a, b); }
  // a * b for lanes whose values fit 15 bits: the products of the 16-bit
  // halves, added in pairs.
  static V Madd16(V a, V b) {
    const int16x8_t x = vreinterpretq_s16_u32(a), y = vreinterpretq_s16_u32(b);
    const int32x4_t lo = vmull_s16(vget_low_s16(x), vget_low_s16(y)), hi = vmull_high_s16(x, y);
    return vreinterpretq_u32_s32(vpaddq_s32(lo, hi));
  }
  // Lanes as two 16-bit halves.
  static V Add16(V a, V b) { return U32(vaddq_u16(U16(a), U16(b))); }
  static V Sub16(V a, V b) { return U32(vsubq_u16(U16(a), U16(b))); }
  static V Mullo16(V a, V b) { return U32(vmulq_u16(U16(a), U16(b))); }
  // The high halves of the signed 32-bit products.
  static V MulHi16(V a, V b) {
    const int16x8_t x = vreinterpretq_s16_u32(a), y = vreinterpretq_s16_u32(b);
    const int32x4_t lo = vmull_s16(vget_low_s16(x), vget_low_s16(y)), hi = vmull_high_s16(x, y);
    return vreinterpretq_u32_s16(vuzp2q_s16(vreinterpretq_s16_s32(lo), vreinterpretq_s16_s32(hi)));
  }
  // The high halves of the unsigned 32-bit products.
  static V MulHiU16(V a, V b) {
    const uint16x8_t x = U16(a), y = U16(b);
    const uint32x4_t lo = vmull_u16(vget_low_u16(x), vget_low_u16(y)), hi = vmull_high_u16(x, y);
    return U32(vuzp2q_u16(vreinterpretq_u16_u32(lo), vreinterpretq_u16_u32(hi)));
  }
  // Shifts by a count in a register: the immediate forms need a constant
  // the compiler sees, which a count passed in is not at every
  // optimisation level.
  static V Srai16(V a, int n) {
    return vreinterpretq_u32_s16(vshlq_s16(vreinterpretq_s16_u32(a), vdupq_n_s16(static_cast<int16_t>(-n))));
  }
  static V Srli16(V a, int n) { return U32(vshlq_u16(U16(a), vdupq_n_s16(static_cast<int16_t>(-n)))); }
  static V And(V a, V b) { return vandq_u32(a, b); }
  // ~a & b.
  static V AndNot(V a, V b) { return vbicq_u32(b, a); }
  static V Or(V a, V b) { return vorrq_u32(a, b); }
  static V Xor(V a, V b) { return veorq_u32(a, b); }
  static V Srli(V a, int n) { return vshlq_u32(a, vdupq_n_s32(-n)); }
  static V Slli(V a, int n) { return vshlq_u32(a, vdupq_n_s32(n)); }
  static V Srai(V a, int n) { return vreinterpretq_u32_s32(vshlq_s32(vreinterpretq_s32_u32(a), vdupq_n_s32(-n))); }
  static M All() { return {vdupq_n_u32(~0u), false}; }
  static M NoneMask() { return {vdupq_n_u32(0), false}; }
  static M FirstN(int n) { return {vcltq_u32(Iota(), vdupq_n_u32(static_cast<uint32_t>(n))), true}; }
  static M Eq(V a, V b) { return {vceqq_u32(a, b), false}; }
  static M NotEq(V a, V b) { return {vmvnq_u32(vceqq_u32(a, b)), false}; }
  // Signed.
  static M Greater(V a, V b) { return {vcgtq_s32(vreinterpretq_s32_u32(a), vreinterpretq_s32_u32(b)), false}; }
  static M AndMask(M a, M b) { return {vandq_u32(a.bits, b.bits), a.partial || b.partial}; }
  static bool None(M m) { return vmaxvq_u32(m.bits) == 0; }
  static V Select(M m, V if_set, V if_clear) { return vbslq_u32(m.bits, if_set, if_clear); }
  // Both 16-bit halves of the lanes m selects one higher.
  static V Increment16Where(M m, V a) { return U32(vsubq_u16(U16(a), U16(m.bits))); }
  // The low byte of each lane in both of its 16-bit halves (indices past
  // the table give 0).
  static V SpreadLowByte(V a) {
    static constexpr uint8_t kSpread[16] = {0, 255, 0, 255, 4, 255, 4, 255, 8, 255, 8, 255, 12, 255, 12, 255};
    return vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u32(a), vld1q_u8(kSpread)));
  }
  static V Load(const uint8_t *p) { return vld1q_u32(reinterpret_cast<const uint32_t *>(p)); }
  static V LoadMasked(const uint8_t *p, M m) {
    if (!m.partial) return vandq_u32(vld1q_u32(reinterpret_cast<const uint32_t *>(p)), m.bits);
    const int bits = LaneBits(m);
    return Join(bits & 1 ? Load32(p) : 0, bits & 2 ? Load32(p + 4) : 0, bits & 4 ? Load32(p + 8) : 0,
                bits & 8 ? Load32(p + 12) : 0);
  }
  static void StoreMasked(uint8_t *p, M m, V v) {
    uint32_t *at = reinterpret_cast<uint32_t *>(p);
    if (!m.partial) {
      vst1q_u32(at, vbslq_u32(m.bits, v, vld1q_u32(at)));
      return;
    }
    uint32_t keep[4], px[4];
    vst1q_u32(keep, m.bits);
    vst1q_u32(px, v);
    for (int k = 0; k < 4; k++)
      if (keep[k]) std::memcpy(p + 4 * k, &px[k], 4);
  }
  // Offsets are signed, as the AVX2 gather reads them. Four plain loads
  // joined in registers: four small stores read back as one vector would
  // wait for the stores to finish (the loads and stores of a partial mask
  // go lane by lane for the same reason).
  static V Gather(const uint8_t *base, V byte_offsets, M m) {
    const uint64x2_t pairs = vreinterpretq_u64_u32(byte_offsets);
    const uint64_t lo = vgetq_lane_u64(pairs, 0), hi = vgetq_lane_u64(pairs, 1);
    const uint8_t *p0 = base + static_cast<int32_t>(lo), *p1 = base + static_cast<int32_t>(lo >> 32);
    const uint8_t *p2 = base + static_cast<int32_t>(hi), *p3 = base + static_cast<int32_t>(hi >> 32);
    if (!m.partial) return Join(Load32(p0), Load32(p1), Load32(p2), Load32(p3));
    const int bits = LaneBits(m);
    return Join(bits & 1 ? Load32(p0) : 0, bits & 2 ? Load32(p1) : 0, bits & 4 ? Load32(p2) : 0,
                bits & 8 ? Load32(p3) : 0);
  }

 private:
  // Bit k set where lane k is.
  static int LaneBits(M m) {
    static constexpr uint32_t kBits[4] = {1, 2, 4, 8};
    return static_cast<int>(vaddvq_u32(vandq_u32(m.bits, vld1q_u32(kBits))));
  }
  static uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static V Join(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return vcombine_u32(vcreate_u32(a | uint64_t{b} << 32), vcreate_u32(c | uint64_t{d} << 32));
  }
  static uint16x8_t U16(V a) { return vreinterpretq_u16_u32(a); }
  static V U32(uint16x8_t a) { return vreinterpretq_u32_u16(a); }
};

#include "graphics/raster_kernel.h"

}  // namespace

SpanFn VectorSpanNeon(int addressing, int target, int source, int op, bool bright, bool transparent) {
  return PickVectorSpan<Neon>(addressing, target, source, op, bright, transparent);
}

AffineRowsFn VectorAffineRowsNeon(int target, int source, int op, bool bright, bool transparent) {
  return PickVectorAffineRows<Neon>(target, source, op, bright, transparent);
}

}  // namespace ferro
#endif
