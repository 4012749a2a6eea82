// blend.h - the pixel arithmetic of the software renderer: the reference
// (scalar) formulas every span loop and every vector kernel must reproduce
// bit for bit.
//
// Pixels are handled in the target's own layout: 32-bit targets are
// X8R8G8B8, 16-bit targets R5G6B5. A source pixel is first converted to the
// target's channel widths (a narrower channel keeps its top bits, a wider one
// shifts left), then modulated by the draw brightness, then combined with
// the target pixel by the blend operation.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/draw_tables.h"

namespace ferro {

// Blend operations after the parameter short cuts: kOpCopy is mode 0 and
// mode 1 at 255, kOpAlpha is mode 1 at 1..254; add and subtract at 0 and
// mode 1 at 0 never reach a loop (nothing is drawn).
enum BlendOp : int { kOpCopy = 0, kOpAlpha = 1, kOpAdd = 2, kOpSub = 3, kOpMul = 4, kOpCount = 5 };

// Source pixel kinds.
enum SourceKind : int {
  kSrcArgb = 0,   // 32-bit, alpha in bits 24-31
  kSrcXrgb = 1,   // 32-bit, no alpha
  kSrcA565 = 2,   // 32-bit: 5-6-5 colour in bits 0-15, alpha in bits 24-31
  kSrc565 = 3,    // 16-bit 5-6-5
  kSrcPal8 = 4,   // 8-bit index into a palette of 0x00RRGGBB entries
  kSrcSolid = 5,  // one constant colour, already in the target's layout (fills)
  // 8-bit alpha over one colour (PixelSetup::solid, 0x00RRGGBB): the
  // renderer's compact copy of a 32-bit alpha picture whose drawn pixels
  // all share one colour. Reads 4 bytes at each pixel, so its buffer has 3
  // bytes to spare at the end.
  kSrcAlpha8 = 6,
  kSrcCount = 7
};

enum TargetKind : int { kTarget32 = 0, kTarget16 = 1, kTargetCount = 2 };

// The run-time values a span loop reads.
struct PixelSetup {
  int param = 255;                  // blend parameter (1..255)
  int bright_r = 255, bright_g = 255, bright_b = 255;
  uint32_t key = 0;                 // colour key, compared with the raw source value
  uint32_t solid = 0;               // fill colour in the target's layout; kSrcAlpha8: the colour
  const uint32_t *palette = nullptr;
  const DrawTables *tables = nullptr;
  // kSrcAlpha8 under the transparent flag: pixels of alpha up to `faint`
  // are left alone like transparent ones (0: the transparent ones only).
  // A draw raises it only where such pixels cannot change the target's
  // colour (FaintLimit).
  int faint = 0;
};

// The largest alpha of a white source pixel that moves no channel of any
// 32-bit target pixel under `op` at parameter `param` (no brightness): a
// channel d moves by (255 - d) w >> 16, which stays 0 while 255 w < 65536.
// Copy mixes at w = a << 8 (a = 1 at most); alpha at w = a p, and an
// opaque pixel at w = p << 8, which is below 65536 / 255 only where p = 1,
// when every alpha is faint (a p <= 257 for all a). Other operations: 0.
inline int FaintLimit(int op, int param) {
  if (op == kOpCopy) return 1;
  if (op != kOpAlpha || param <= 0) return 0;
  const int limit = 257 / param;
  return limit < 255 ? limit : 255;
}

//--- Packed add and subtract ------------------------------------------------

// Saturating add of the source term T to the whole destination word D.
// Blue is a full saturating add; green and red add their upper seven bits,
// saturate at 255 and keep the OR of the two lowest bits; a channel's carry
// sets the lowest bit of the channel above (red's lands in bit 24).
inline uint32_t PackedAdd32(uint32_t d, uint32_t t) {
  const uint32_t j = t & 0x00FEFEFFu, k = d & 0x00FEFEFFu;
  const uint32_t s = j + k;
  const uint32_t l = s & 0x01FFFFFFu;
  return s | ((l & 0x01010100u) - ((l >> 8) & 0x00010101u)) | ((d | t) & 0x00010100u);
}

// Subtract with every channel clamped at 0; green and red subtract the
// source's upper seven bits from the destination with its lowest bit set.
inline uint32_t PackedSub32(uint32_t d, uint32_t t) {
  const uint32_t x = d | 0x01010100u, y = t & 0x00FEFEFFu;
  const uint32_t e = x - y;
  const uint32_t i = e & 0x01010100u;
  return e & (i - (i >> 8));
}

// The same on 5-6-5 words.
inline uint32_t PackedAdd16(uint32_t d, uint32_t t) {
  const uint32_t j = t & 0xF7DFu, k = d & 0xF7DFu;
  const uint32_t s = j + k;
  const uint32_t i = s & 0x10820u;
  return (s | (i - (i >> 5)) | ((d | t) & 0x0820u)) & 0xFFFFu;
}

// Guard bits above blue (bit 5), green (bit 11) and red (bit 16); a channel
// that borrowed loses its guard bit and is masked to 0.
inline uint32_t PackedSub16(uint32_t d, uint32_t t) {
  const uint32_t x = d | 0x10820u, y = t & 0xF7DFu;
  const uint32_t e = x - y;
  const uint32_t i = e & 0x10820u;
  const uint32_t rb = i & 0x10020u, g = i & 0x0800u;
  const uint32_t mask = (rb - (rb >> 5)) | (g - (g >> 6));
  return e & mask & 0xFFFFu;
}

//--- Layouts ------------------------------------------------------------------

struct Target32 {
  using Pixel = uint32_t;
  static constexpr int kKind = kTarget32;
  static constexpr int kRShift = 16, kGShift = 8, kBShift = 0;
  static constexpr int kRMax = 255, kGMax = 255, kBMax = 255;
};
struct Target16 {
  using Pixel = uint16_t;
  static constexpr int kKind = kTarget16;
  static constexpr int kRShift = 11, kGShift = 5, kBShift = 0;
  static constexpr int kRMax = 31, kGMax = 63, kBMax = 31;
};

template <int Kind>
struct Source;

template <>
struct Source<kSrcArgb> {
  static constexpr int kBytes = 4;
  static constexpr bool kAlpha = true, kKeyed = false;
  static uint32_t Load(const uint8_t *p, const PixelSetup &) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static uint32_t Rgb888(uint32_t raw, const PixelSetup &) { return raw & 0x00FFFFFFu; }
};
template <>
struct Source<kSrcXrgb> {
  static constexpr int kBytes = 4;
  static constexpr bool kAlpha = false, kKeyed = true;
  static uint32_t Load(const uint8_t *p, const PixelSetup &) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static uint32_t KeyValue(uint32_t raw) { return raw & 0x00FFFFFFu; }
  static uint32_t Rgb888(uint32_t raw, const PixelSetup &) { return raw & 0x00FFFFFFu; }
};
template <>
struct Source<kSrcA565> {
  static constexpr int kBytes = 4;
  static constexpr bool kAlpha = true, kKeyed = false;
  static uint32_t Load(const uint8_t *p, const PixelSetup &) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
};
template <>
struct Source<kSrc565> {
  static constexpr int kBytes = 2;
  static constexpr bool kAlpha = false, kKeyed = true;
  static uint32_t Load(const uint8_t *p, const PixelSetup &) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  static uint32_t KeyValue(uint32_t raw) { return raw; }
};
template <>
struct Source<kSrcPal8> {
  static constexpr int kBytes = 1;
  static constexpr bool kAlpha = false, kKeyed = true;
  static uint32_t Load(const uint8_t *p, const PixelSetup &) { return *p; }
  static uint32_t KeyValue(uint32_t raw) { return raw; }
  static uint32_t Rgb888(uint32_t raw, const PixelSetup &ps) { return ps.palette[raw] & 0x00FFFFFFu; }
};
template <>
struct Source<kSrcAlpha8> {
  static constexpr int kBytes = 1;
  static constexpr bool kAlpha = true, kKeyed = false;
  static uint32_t Load(const uint8_t *p, const PixelSetup &ps) { return static_cast<uint32_t>(*p) << 24 | ps.solid; }
  static uint32_t Rgb888(uint32_t raw, const PixelSetup &) { return raw & 0x00FFFFFFu; }
};
template <>
struct Source<kSrcSolid> {
  static constexpr int kBytes = 0;
  static constexpr bool kAlpha = false, kKeyed = false;
  static uint32_t Load(const uint8_t *, const PixelSetup &ps) { return ps.solid; }
};

// Whether the raw source value is already a pixel of the target's layout.
template <class Tg, int Src>
constexpr bool kSameLayout = Src == kSrcSolid ||
                             (Tg::kKind == kTarget32 && (Src == kSrcArgb || Src == kSrcXrgb || Src == kSrcAlpha8)) ||
                             (Tg::kKind == kTarget16 && (Src == kSrc565 || Src == kSrcA565));

// The source colour in the target's channel widths, unused bits 0.
template <class Tg, int Src>
inline uint32_t ToTarget(uint32_t raw, const PixelSetup &ps) {
  if constexpr (Src == kSrcSolid) {
    return raw;
  } else if constexpr (Src == kSrc565 || Src == kSrcA565) {
    const uint32_t c = raw & 0xFFFFu;
    if constexpr (Tg::kKind == kTarget16) return c;
    else return ((c & 0xF800u) << 8) | ((c & 0x07E0u) << 5) | ((c & 0x001Fu) << 3);
  } else {
    const uint32_t c = Source<Src>::Rgb888(raw, ps);
    if constexpr (Tg::kKind == kTarget32) return c;
    else return ((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu);
  }
}

//--- One pixel --------------------------------------------------------------

template <class Tg>
inline uint32_t Compose(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << Tg::kRShift) | (static_cast<uint32_t>(g) << Tg::kGShift) |
         (static_cast<uint32_t>(b) << Tg::kBShift);
}

// Mixes destination channel d towards source channel s. On 32-bit targets the
// weight w is in 1/65536 (d + ((s - d) * w >> 16), an arithmetic shift); on
// 16-bit targets it is a 0..255 level through the signed product table.
template <class Tg>
inline int MixChannel(int d, int s, int w, const DrawTables &t) {
  if constexpr (Tg::kKind == kTarget32) return d + (((s - d) * w) >> 16);
  else return d + t.sproduct[w][s - d + 255];
}

// The combined pixel for destination d and raw source value raw with alpha a
// (255 for sources without alpha). `Transparent` is the draw's transparent
// flag: with it an opaque pixel (a = 255) is written without mixing.
template <class Tg, int Src, int Op, bool Bright, bool Transparent>
inline uint32_t BlendPixel(uint32_t d, uint32_t raw, int a, const PixelSetup &ps) {
  constexpr bool kAlpha = Source<Src>::kAlpha;
  constexpr bool k32 = Tg::kKind == kTarget32;
  const DrawTables &t = *ps.tables;
  // With an alpha channel, a = 255 takes the plain formula: always for add,
  // subtract and multiply, and under the transparent flag for the others.
  const bool opaque = !kAlpha || (a == 255 && (Transparent || Op >= kOpAdd));

  if constexpr (Op == kOpCopy && !Bright && kSameLayout<Tg, Src>) {
    if (opaque) return raw;
  }
  const uint32_t s = ToTarget<Tg, Src>(raw, ps);
  int sr = (s >> Tg::kRShift) & Tg::kRMax, sg = (s >> Tg::kGShift) & Tg::kGMax, sb = (s >> Tg::kBShift) & Tg::kBMax;
  if constexpr (Bright) {
    sr = t.product[ps.bright_r][sr];
    sg = t.product[ps.bright_g][sg];
    sb = t.product[ps.bright_b][sb];
  }
  const int dr = (d >> Tg::kRShift) & Tg::kRMax, dg = (d >> Tg::kGShift) & Tg::kGMax, db = (d >> Tg::kBShift) & Tg::kBMax;
  const int p = ps.param;

  if constexpr (Op == kOpCopy || Op == kOpAlpha) {
    if (Op == kOpCopy && opaque) return Compose<Tg>(sr, sg, sb);
    int w;
    if constexpr (k32) w = Op == kOpCopy ? a << 8 : (opaque ? p << 8 : a * p);
    else w = Op == kOpCopy ? a : (opaque ? p : t.product[a][p]);
    return Compose<Tg>(MixChannel<Tg>(dr, sr, w, t), MixChannel<Tg>(dg, sg, w, t), MixChannel<Tg>(db, sb, w, t));
  } else if constexpr (Op == kOpAdd || Op == kOpSub) {
    int tr, tg, tb;
    if (opaque) {
      tr = t.product[p][sr];
      tg = t.product[p][sg];
      tb = t.product[p][sb];
    } else {
      tr = (p * (a * sr)) >> 16;
      tg = (p * (a * sg)) >> 16;
      tb = (p * (a * sb)) >> 16;
    }
    const uint32_t term = Compose<Tg>(tr, tg, tb);
    if constexpr (Op == kOpAdd) return k32 ? PackedAdd32(d, term) : PackedAdd16(d, term);
    else return k32 ? PackedSub32(d, term) : PackedSub16(d, term);
  } else {
    static_assert(Op == kOpMul);
    constexpr int kRB = k32 ? 8 : 5, kG = k32 ? 8 : 6;
    if (opaque) return Compose<Tg>((dr * sr) >> kRB, (dg * sg) >> kG, (db * sb) >> kRB);
    return Compose<Tg>((dr * sr * a) >> (kRB + 8), (dg * sg * a) >> (kG + 8), (db * sb * a) >> (kRB + 8));
  }
}

}  // namespace ferro
