// font_compose.h - putting one row of a cached character's coverage onto
// pixels: the pixel operations of the three kinds of target text is drawn
// on, and the row loop that runs them.
//
// Coverage is 0..64 a pixel. Rows are looked at eight coverage bytes at a
// time: most runs of a glyph are empty or fully covered, and those cost a
// test and a fill. The 32-bit mix does the other runs four pixels a step
// with SSE2 on x86-64 and NEON on aarch64, which every CPU of each has; the
// vector steps give the same pixels as the per-pixel operation.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "graphics/image.h"

namespace ferro {

inline uint32_t FontMix24(uint32_t d, uint32_t s, uint32_t a) {
  const uint32_t rb = (((s & 0xFF00FF) * a + (d & 0xFF00FF) * (64 - a)) >> 6) & 0xFF00FF;
  const uint32_t g = (((s & 0x00FF00) * a + (d & 0x00FF00) * (64 - a)) >> 6) & 0x00FF00;
  return rb | g;
}

// Eight pixels one by one, their coverage bytes in memory order in `word`;
// pixels without coverage stay as they are.
template <class Px, class Op>
inline void MixEach8(const Op &op, Px *d, uint64_t word) {
  uint8_t cov[8];
  memcpy(cov, &word, 8);
  for (int k = 0; k < 8; k++) {
    if (cov[k]) op(d + k, cov[k]);
  }
}

// X8R8G8B8 targets: the colour's channels mixed in, full coverage writes
// the colour itself, top byte included.
struct MixBytes {
  uint32_t s;
  void operator()(uint32_t *d, uint32_t a) const { *d = a >= 64 ? s : (*d & 0xFF000000) | FontMix24(*d, s, a); }
  uint32_t Full() const { return s; }
#if defined(__SSE2__) || defined(__aarch64__)
  void Mix8(uint32_t *d, uint64_t word) const;
#else
  void Mix8(uint32_t *d, uint64_t word) const { MixEach8(*this, d, word); }
#endif
};

// 16-bit (5-6-5) targets, channel by channel through the format's masks.
template <class Px>
struct MixFormat {
  const ColorData *f;
  uint32_t s;
  static uint32_t MixChannel(uint32_t d, uint32_t s, uint32_t mask, uint32_t a) {
    const int64_t dv = d & mask, sv = s & mask;
    return static_cast<uint32_t>(dv + (((sv - dv) * a) >> 6)) & mask;
  }
  void operator()(Px *d, uint32_t a) const {
    if (a >= 64) {
      *d = static_cast<Px>(s);
      return;
    }
    const uint32_t v = *d;
    const uint32_t keep = v & ~(f->RedMask | f->GreenMask | f->BlueMask);
    *d = static_cast<Px>(keep | MixChannel(v, s, f->RedMask, a) | MixChannel(v, s, f->GreenMask, a) |
                         MixChannel(v, s, f->BlueMask, a));
  }
  Px Full() const { return static_cast<Px>(s); }
  void Mix8(Px *d, uint64_t word) const { MixEach8(*this, d, word); }
};

// The font's draw screen: colour plus coverage alpha in the top byte.
struct ComposeOnScreen {
  uint32_t s;
  void operator()(uint32_t *d, uint32_t a) const {
    const uint32_t alpha = a * 4 - (a >> 6);  // 0..255
    const uint32_t da = *d >> 24;
    const uint32_t rgb = da ? FontMix24(*d, s, a) : s;  // over the key: the colour alone
    *d = ((da > alpha ? da : alpha) << 24) | rgb;
  }
  // Full coverage gives alpha 255 and the colour alone, whatever was there.
  uint32_t Full() const { return 0xFF000000u | (s & 0xFFFFFF); }
  void Mix8(uint32_t *d, uint64_t word) const { MixEach8(*this, d, word); }
};

#if defined(__SSE2__)
// Four pixels with their coverage as 16-bit lanes in `a` (pixel k in lanes
// 2k and 2k+1): per channel d + ((s - d) * c >> 6), which is the 32-bit mix
// exactly. The top byte takes only full coverage, so it is kept below 64
// and becomes the colour's at 64.
inline __m128i MixBytes4(__m128i px, __m128i a, __m128i s16) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i top_rule = _mm_set_epi16(64, -1, -1, -1, 64, -1, -1, -1);
  const __m128i c01 = _mm_and_si128(_mm_unpacklo_epi32(a, a), top_rule);
  const __m128i c23 = _mm_and_si128(_mm_unpackhi_epi32(a, a), top_rule);
  __m128i d01 = _mm_unpacklo_epi8(px, zero), d23 = _mm_unpackhi_epi8(px, zero);
  d01 = _mm_add_epi16(d01, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(s16, d01), c01), 6));
  d23 = _mm_add_epi16(d23, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(s16, d23), c23), 6));
  return _mm_packus_epi16(d01, d23);
}

// Halves without coverage are left alone: glyph edges have many.
inline void MixBytes::Mix8(uint32_t *d, uint64_t word) const {
  const __m128i zero = _mm_setzero_si128();
  const __m128i color = _mm_cvtsi32_si128(static_cast<int>(s));
  const __m128i s16 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(color, color), zero);
  __m128i a = _mm_cvtsi64_si128(static_cast<long long>(word));
  a = _mm_unpacklo_epi8(_mm_min_epu8(a, _mm_set1_epi8(64)), zero);
  __m128i *p = reinterpret_cast<__m128i *>(d);
  if (static_cast<uint32_t>(word)) _mm_storeu_si128(p, MixBytes4(_mm_loadu_si128(p), _mm_unpacklo_epi16(a, a), s16));
  if (word >> 32) _mm_storeu_si128(p + 1, MixBytes4(_mm_loadu_si128(p + 1), _mm_unpackhi_epi16(a, a), s16));
}
#elif defined(__aarch64__)
// The same mix in NEON, two pixels at a time: `c` holds each pixel's
// coverage in its four 16-bit lanes, the top byte's only where it is full.
inline uint8x8_t MixBytes2(uint8x8_t px, int16x8_t c, int16x8_t s16) {
  const int16x8_t d = vreinterpretq_s16_u16(vmovl_u8(px));
  return vqmovun_s16(vaddq_s16(d, vshrq_n_s16(vmulq_s16(vsubq_s16(s16, d), c), 6)));
}

inline void MixBytes::Mix8(uint32_t *d, uint64_t word) const {
  static constexpr int16_t kTopRule[8] = {-1, -1, -1, 64, -1, -1, -1, 64};
  const int16x8_t top_rule = vld1q_s16(kTopRule);
  const int16x8_t s16 = vreinterpretq_s16_u16(vmovl_u8(vcreate_u8(s | static_cast<uint64_t>(s) << 32)));
  // Coverage k in 16-bit lanes, then in pairs, then four to a pixel.
  const uint16x8_t a = vmovl_u8(vmin_u8(vcreate_u8(word), vdup_n_u8(64)));
  auto spread = [&](uint16x8_t pairs, bool high) {
    const uint32x4_t p = vreinterpretq_u32_u16(pairs);
    return vandq_s16(vreinterpretq_s16_u32(high ? vzip2q_u32(p, p) : vzip1q_u32(p, p)), top_rule);
  };
  auto mix4 = [&](uint32_t *at, uint16x8_t pairs) {
    const uint8x16_t px = vld1q_u8(reinterpret_cast<const uint8_t *>(at));
    const uint8x8_t lo = MixBytes2(vget_low_u8(px), spread(pairs, false), s16);
    const uint8x8_t hi = MixBytes2(vget_high_u8(px), spread(pairs, true), s16);
    vst1q_u8(reinterpret_cast<uint8_t *>(at), vcombine_u8(lo, hi));
  };
  if (static_cast<uint32_t>(word)) mix4(d, vzip1q_u16(a, a));
  if (word >> 32) mix4(d + 4, vzip2q_u16(a, a));
}
#endif

// Eight pixels: most words of a glyph are empty or fully covered.
template <class Px, class Op>
inline void ComposeWord(Px *d, uint64_t word, const Op &op) {
  constexpr uint64_t kFull = 0x4040404040404040ull;
  if (!word) return;
  if (word == kFull) {
    for (int k = 0; k < 8; k++) d[k] = op.Full();
  } else {
    op.Mix8(d, word);
  }
}

// Puts n pixels of coverage onto a row. `Vector` false runs the per-pixel
// operation on every covered pixel (the reference the word steps are
// checked against).
template <bool Vector = true, class Px, class Op>
inline void ComposeRow(Px *row, const uint8_t *cov, int n, const Op &op) {
  if (!Vector || n < 8) {
    for (int x = 0; x < n; x++) {
      if (cov[x]) op(row + x, cov[x]);
    }
    return;
  }
  // The last pixels go first, as the end of a word that overlaps the one
  // before it and gives the overlap no coverage: loading pixels that a
  // store just before wrote in part would stall.
  uint64_t word;
  const int rest = n % 8;
  if (rest) {
    static constexpr uint8_t kLast[16] = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255};
    uint64_t last;
    memcpy(&word, cov + n - 8, 8);
    memcpy(&last, kLast + rest, 8);
    ComposeWord(row + n - 8, word & last, op);
  }
  for (int x = 0; x + 8 <= n; x += 8) {
    memcpy(&word, cov + x, 8);
    ComposeWord(row + x, word, op);
  }
}

}  // namespace ferro
