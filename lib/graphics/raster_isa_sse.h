// raster_isa_sse.h - the x86-64 baseline instruction set description for
// raster_kernel.h: 4 pixels a step in SSE2, with the SSE4.1 forms of the
// 32-bit multiply and the blend when `kSse41` is set (the file that sets it
// is compiled for SSE4.1). Included inside an anonymous namespace.
//
// SSE2 has no masked loads, stores or gathers. A lane mask therefore also
// says whether it may hold lanes past the end of the row (`partial`, set
// only by FirstN and kept through AndMask): lanes before the row's end may
// always be read, so a whole mask loads all four lanes at once and stores
// by writing masked-off lanes back with the value they hold, which changes
// nothing; only a partial mask goes lane by lane.
//
// Requires <emmintrin.h> (and <smmintrin.h> for kSse41), <cstdint> and
// <cstring>.

struct SseMask {
  __m128i bits;
  bool partial;
};

template <bool kSse41>
struct SseIsa {
  using V = __m128i;
  using M = SseMask;
  static constexpr int kLanes = 4;
  static constexpr int kWalkLanes = 0;  // rows walked one by one
  static V Set1(int x) { return _mm_set1_epi32(x); }
  static V Setzero() { return _mm_setzero_si128(); }
  static V Iota() { return _mm_setr_epi32(0, 1, 2, 3); }
  static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
  static V Mullo(V a, V b) {
    if constexpr (kSse41) {
      return _mm_mullo_epi32(a, b);
    } else {
      // Lanes 0 and 2, then 1 and 3, as 64-bit products; their low halves
      // interleaved back.
      const V even = _mm_mul_epu32(a, b);
      const V odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
      return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
  }
  // a * b for lanes whose values fit 15 bits.
  static V Madd16(V a, V b) { return _mm_madd_epi16(a, b); }
  // Lanes as two 16-bit halves.
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V MulHi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
  static V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V Srai16(V a, int n) { return _mm_srai_epi16(a, n); }
  static V Srli16(V a, int n) { return _mm_srli_epi16(a, n); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  // ~a & b.
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V Srli(V a, int n) { return _mm_srli_epi32(a, n); }
  static V Slli(V a, int n) { return _mm_slli_epi32(a, n); }
  static V Srai(V a, int n) { return _mm_srai_epi32(a, n); }
  static M All() { return {_mm_set1_epi32(-1), false}; }
  static M NoneMask() { return {_mm_setzero_si128(), false}; }
  static M FirstN(int n) { return {_mm_cmpgt_epi32(_mm_set1_epi32(n), Iota()), true}; }
  static M Eq(V a, V b) { return {_mm_cmpeq_epi32(a, b), false}; }
  static M NotEq(V a, V b) { return {_mm_xor_si128(_mm_cmpeq_epi32(a, b), _mm_set1_epi32(-1)), false}; }
  // Signed.
  static M Greater(V a, V b) { return {_mm_cmpgt_epi32(a, b), false}; }
  static M AndMask(M a, M b) { return {_mm_and_si128(a.bits, b.bits), a.partial || b.partial}; }
  static bool None(M m) {
    if constexpr (kSse41) return _mm_testz_si128(m.bits, m.bits) != 0;
    else return _mm_movemask_epi8(m.bits) == 0;
  }
  // Both 16-bit halves of the lanes m selects one higher.
  static V Increment16Where(M m, V a) { return _mm_sub_epi16(a, m.bits); }
  static V Select(M m, V if_set, V if_clear) {
    if constexpr (kSse41) return _mm_blendv_epi8(if_clear, if_set, m.bits);
    else return _mm_or_si128(_mm_and_si128(m.bits, if_set), _mm_andnot_si128(m.bits, if_clear));
  }
  // The low byte of each lane in both of its 16-bit halves.
  static V SpreadLowByte(V a) {
    if constexpr (kSse41) {
      return _mm_shuffle_epi8(a, _mm_setr_epi32(static_cast<int>(0x80008000u), static_cast<int>(0x80048004u), static_cast<int>(0x80088008u), static_cast<int>(0x800C800Cu)));
    } else {
      const V low = _mm_and_si128(a, _mm_set1_epi32(0xFF));
      return _mm_or_si128(low, _mm_slli_epi32(low, 16));
    }
  }
  static V Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  static V LoadMasked(const uint8_t *p, M m) {
    if (!m.partial) return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), m.bits);
    // Lane by lane into registers: four small stores read back as one
    // vector would wait for the stores to finish.
    const int bits = LaneBits(m);
    return Join(bits & 1 ? Load32(p) : 0, bits & 2 ? Load32(p + 4) : 0, bits & 4 ? Load32(p + 8) : 0,
                bits & 8 ? Load32(p + 12) : 0);
  }
  static void StoreMasked(uint8_t *p, M m, V v) {
    __m128i *at = reinterpret_cast<__m128i *>(p);
    if (!m.partial) {
      _mm_storeu_si128(at, Select(m, v, _mm_loadu_si128(at)));
      return;
    }
    const int bits = LaneBits(m);
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
    for (int k = 0; k < 4; k++)
      if (bits & (1 << k)) std::memcpy(p + 4 * k, &lanes[k], 4);
  }
  // Offsets are signed, as the AVX2 gather reads them. Four plain loads
  // into registers; a whole mask reads every lane without testing it.
  static V Gather(const uint8_t *base, V byte_offsets, M m) {
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(byte_offsets));
    const uint64_t hi = HighHalf(byte_offsets);
    const uint8_t *p0 = base + static_cast<int32_t>(lo), *p1 = base + static_cast<int32_t>(lo >> 32);
    const uint8_t *p2 = base + static_cast<int32_t>(hi), *p3 = base + static_cast<int32_t>(hi >> 32);
    if (!m.partial) return Join(Load32(p0), Load32(p1), Load32(p2), Load32(p3));
    const int bits = LaneBits(m);
    return Join(bits & 1 ? Load32(p0) : 0, bits & 2 ? Load32(p1) : 0, bits & 4 ? Load32(p2) : 0,
                bits & 8 ? Load32(p3) : 0);
  }

 private:
  // The upper 64 bits. GCC writes SSE2's unpack-and-move as movhlps into
  // whatever register is free, which keeps that register's upper half: the
  // gather would then wait for the last step before it, and a loop of
  // independent steps becomes one chain (2.7 times slower).
  static uint64_t HighHalf(V v) {
    if constexpr (kSse41) return static_cast<uint64_t>(_mm_extract_epi64(v, 1));
    else return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))));
  }
  static int LaneBits(M m) { return _mm_movemask_ps(_mm_castsi128_ps(m.bits)); }
  static int Load32(const uint8_t *p) {
    int v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static V Join(int a, int b, int c, int d) {
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)),
                              _mm_unpacklo_epi32(_mm_cvtsi32_si128(c), _mm_cvtsi32_si128(d)));
  }
};
