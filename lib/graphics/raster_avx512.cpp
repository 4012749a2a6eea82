// raster_avx512.cpp - the vector span loops for CPUs with AVX-512 (16
// pixels a step, lane masks for the row ends).
#if defined(__x86_64__)
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "graphics/raster.h"
#include "graphics/raster_vector.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx2,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx2,bmi2")
#endif

namespace ferro {
namespace {

// The instruction set description raster_kernel.h is instantiated over: 16 lanes of 32-bit pixels,
// with one bit a lane in a mask register, so masked loads, stores and gathers touch only the lanes
// a mask selects.
struct Avx512 {
  using V = __m512i;
  using M = __mmask16;
  // The span loop steps 16 pixels at a time and ends a row with one FirstN mask covering the 1 to
  // 15 pixels left.
  static constexpr int kLanes = 16;
  // Uncut affine rows are walked eight at a time (WalkRowsInLanes).
  static constexpr int kWalkLanes = 8;
  static V Set1(int x) { return _mm512_set1_epi32(x); }
  static V Setzero() { return _mm512_setzero_si512(); }
  // Multiplied by du and dv in the kernel, this gives each lane its own sample position within a
  // step.
  static V Iota() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
  static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm512_sub_epi32(a, b); }
  // Only the low 32 bits are kept, so sample coordinates wrap modulo 2^32.
  static V Mullo(V a, V b) { return _mm512_mullo_epi32(a, b); }
  // a * b for lanes whose values fit 15 bits.
  static V Madd16(V a, V b) { return _mm512_madd_epi16(a, b); }
  // Lanes as two 16-bit halves.
  static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
  static V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
  static V MulHi16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
  static V MulHiU16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
  static V Srai16(V a, int n) { return _mm512_srai_epi16(a, n); }
  static V Srli16(V a, int n) { return _mm512_srli_epi16(a, n); }
  static V And(V a, V b) { return _mm512_and_si512(a, b); }
  // ~a & b.
  static V AndNot(V a, V b) { return _mm512_andnot_si512(a, b); }
  static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
  // Shifting through the unsigned element type gives a logical shift; Srai shifts the signed type,
  // so the sign is copied in.
  static V Srli(V a, int n) { return reinterpret_cast<V>(reinterpret_cast<__v16su>(a) >> n); }
  static V Slli(V a, int n) { return reinterpret_cast<V>(reinterpret_cast<__v16su>(a) << n); }
  static V Srai(V a, int n) { return reinterpret_cast<V>(reinterpret_cast<__v16si>(a) >> n); }
  static M All() { return 0xFFFF; }
  static M NoneMask() { return 0; }
  // The kernel calls this with 1 to 15: count 35 leaves 3 after two whole steps, giving 0b111,
  // lanes 0 to 2.
  static M FirstN(int n) { return static_cast<M>((1u << n) - 1); }
  static M Eq(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
  static M NotEq(V a, V b) { return _mm512_cmpneq_epi32_mask(a, b); }
  // Signed.
  static M Greater(V a, V b) { return _mm512_cmpgt_epi32_mask(a, b); }
  static M AndMask(M a, M b) { return a & b; }
  static bool None(M m) { return m == 0; }
  // The blend takes its second operand where a bit is clear, hence the swapped order.
  static V Select(M m, V if_set, V if_clear) { return _mm512_mask_blend_epi32(m, if_clear, if_set); }
  // Both 16-bit halves of the lanes m selects one higher.
  static V Increment16Where(M m, V a) { return _mm512_mask_add_epi32(a, m, a, _mm512_set1_epi32(0x00010001)); }
  // The low byte of each lane in both of its 16-bit halves.
  // Byte indices count within each 128-bit quarter.
  static V SpreadLowByte(V a) {
    return _mm512_shuffle_epi8(a, _mm512_set4_epi32(static_cast<int>(0x800C800Cu), static_cast<int>(0x80088008u),
                                                    static_cast<int>(0x80048004u), static_cast<int>(0x80008000u)));
  }
  static V Load(const uint8_t *p) { return _mm512_loadu_si512(p); }
  // Lanes off the mask come back zero and are never read, so a row's tail may end right before
  // unmapped memory.
  static V LoadMasked(const uint8_t *p, M m) { return _mm512_maskz_loadu_epi32(m, p); }
  static void StoreMasked(uint8_t *p, M m, V v) { _mm512_mask_storeu_epi32(p, m, v); }
  // Scale 1: the offsets are already in bytes; masked-off lanes stay zero and read nothing.
  static V Gather(const uint8_t *base, V byte_offsets, M m) {
    return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m, byte_offsets, base, 1);
  }
};

#include "graphics/raster_kernel.h"

}  // namespace

// Gives nullptr for a target other than 32-bit, a source outside ARGB, XRGB and alpha copies, an
// alpha copy not under affine addressing, or an addressing or operation out of range.
SpanFn VectorSpanAvx512(int addressing, int target, int source, int op, bool bright, bool transparent) {
  return PickVectorSpan<Avx512>(addressing, target, source, op, bright, transparent);
}

// Rows are walked eight at a time (WalkRowsInLanes). A source pitch of 32768 bytes or more is
// passed to the scalar loop.
AffineRowsFn VectorAffineRowsAvx512(int target, int source, int op, bool bright, bool transparent) {
  return PickVectorAffineRows<Avx512>(target, source, op, bright, transparent);
}

// The loop returned yields -1 when a walk could leave the exact range of doubles, leaving those
// rows to the caller.
CutRowsFn VectorCutRowsAvx512() { return PickVectorCutRows<Avx512>(); }

}  // namespace ferro

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
