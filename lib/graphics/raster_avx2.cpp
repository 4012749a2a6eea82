// raster_avx2.cpp - the vector span loops for CPUs with AVX2 (8 pixels a
// step; lane masks are all-ones lanes).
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
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace ferro {
namespace {

// The lane operations the kernel header is instantiated with for AVX2. Each V holds eight 32-bit
// pixels, or sixteen 16-bit halves for the 16-bit helpers. Each M is a vector whose lanes are
// all-ones where selected and zero elsewhere, so masks combine with plain bitwise operations and
// feed blendv, maskload and gather directly.
struct Avx2 {
  using V = __m256i;
  using M = __m256i;
  // A 256-bit register holds eight 32-bit lanes, so each step handles eight target pixels.
  static constexpr int kLanes = 8;
  // Uncut affine rows are walked four at a time (WalkRowsInLanes).
  static constexpr int kWalkLanes = 4;
  static V Set1(int x) { return _mm256_set1_epi32(x); }
  static V Setzero() { return _mm256_setzero_si256(); }
  static V Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  // Keeps only the low 32 bits of each lane's product.
  static V Mullo(V a, V b) { return _mm256_mullo_epi32(a, b); }
  // a * b for lanes whose values fit 15 bits.
  static V Madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
  // Lanes as two 16-bit halves.
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  // MulHi16 and MulHiU16 give the top 16 bits of the 32-bit products of 16-bit halves, signed and
  // unsigned respectively.
  static V MulHi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
  static V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V Srai16(V a, int n) { return _mm256_srai_epi16(a, n); }
  static V Srli16(V a, int n) { return _mm256_srli_epi16(a, n); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  // ~a & b.
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V Srli(V a, int n) { return _mm256_srli_epi32(a, n); }
  static V Slli(V a, int n) { return _mm256_slli_epi32(a, n); }
  static V Srai(V a, int n) { return _mm256_srai_epi32(a, n); }
  static M All() { return _mm256_set1_epi32(-1); }
  static M NoneMask() { return _mm256_setzero_si256(); }
  // Lane i is set where n > i, compared as signed. So n = 3 selects lanes 0 to 2, n <= 0 selects
  // none, and n >= 8 selects all eight.
  static M FirstN(int n) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), Iota()); }
  static M Eq(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  // AVX2 has no not-equal compare, so the equality mask is inverted by xor with all-ones.
  static M NotEq(V a, V b) { return _mm256_xor_si256(_mm256_cmpeq_epi32(a, b), All()); }
  // Signed.
  static M Greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static M AndMask(M a, M b) { return _mm256_and_si256(a, b); }
  // testz returns 1 only when m & m is zero, so this is true only when no lane is selected.
  static bool None(M m) { return _mm256_testz_si256(m, m) != 0; }
  // blendv chooses per byte by each byte's top bit. Because mask lanes are all-ones or zero, whole
  // lanes come from if_set or if_clear.
  static V Select(M m, V if_set, V if_clear) { return _mm256_blendv_epi8(if_clear, if_set, m); }
  // Both 16-bit halves of the lanes m selects one higher.
  static V Increment16Where(M m, V a) { return _mm256_sub_epi16(a, m); }
  // The low byte of each lane in both of its 16-bit halves.
  static V SpreadLowByte(V a) {
    // Byte indices count within each 128-bit half.
    return _mm256_shuffle_epi8(a, _mm256_setr_epi32(static_cast<int>(0x80008000u), static_cast<int>(0x80048004u), static_cast<int>(0x80088008u), static_cast<int>(0x800C800Cu), static_cast<int>(0x80008000u), static_cast<int>(0x80048004u), static_cast<int>(0x80088008u), static_cast<int>(0x800C800Cu)));
  }
  static V Load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  // Unselected lanes read as zero and their memory is not accessed, so a partial step at a row's
  // end reads only the selected pixels.
  static V LoadMasked(const uint8_t *p, M m) { return _mm256_maskload_epi32(reinterpret_cast<const int *>(p), m); }
  // Only selected lanes are written; the other target pixels stay as they were.
  static void StoreMasked(uint8_t *p, M m, V v) { _mm256_maskstore_epi32(reinterpret_cast<int *>(p), m, v); }
  // Scale 1 makes each lane's offset a byte distance from base. Unselected lanes are not loaded
  // and keep the zero from the first argument.
  static V Gather(const uint8_t *base, V byte_offsets, M m) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int *>(base), byte_offsets, m, 1);
  }
};

#include "graphics/raster_kernel.h"

}  // namespace

// Hands the combination to the shared picker, instantiated with the AVX2 lane operations.
SpanFn VectorSpanAvx2(int addressing, int target, int source, int op, bool bright, bool transparent) {
  return PickVectorSpan<Avx2>(addressing, target, source, op, bright, transparent);
}

AffineRowsFn VectorAffineRowsAvx2(int target, int source, int op, bool bright, bool transparent) {
  return PickVectorAffineRows<Avx2>(target, source, op, bright, transparent);
}

}  // namespace ferro

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
