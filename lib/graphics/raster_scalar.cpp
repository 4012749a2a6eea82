// raster_scalar.cpp - the reference span loops: one template instantiated
// for every addressing, target, source, operation, brightness and
// transparency combination. The vector kernels must match these exactly.
#include <array>
#include <utility>

#include "graphics/raster.h"
#include "graphics/raster_walk.h"

namespace ferro {

namespace {

// Walks the source positions of one span.
template <int Addr, int Bytes>
struct Walker;

// Linear addressing: src_step counts source pixels, so it is scaled by Bytes once here, and each
// Next moves the pointer one step whatever the index.
template <int Bytes>
struct Walker<kAddrLinear, Bytes> {
  const uint8_t *p;
  intptr_t step;
  explicit Walker(const Span &s) : p(s.src), step(static_cast<intptr_t>(s.src_step) * Bytes) {}
  const uint8_t *Pixel(int) const { return p; }
  void Next() { p += step; }
};

// Column addressing: pixel i reads column cols[i] of the one source row, so the index alone gives
// the position and Next has nothing to do.
template <int Bytes>
struct Walker<kAddrColumns, Bytes> {
  const uint8_t *row;
  const int32_t *cols;
  explicit Walker(const Span &s) : row(s.src), cols(s.columns) {}
  const uint8_t *Pixel(int i) const { return row + static_cast<intptr_t>(cols[i]) * Bytes; }
  void Next() {}
};

template <int Bytes>
struct Walker<kAddrAffine, Bytes> {
  const uint8_t *base;
  intptr_t pitch;
  uint32_t u, v, du, dv;
  explicit Walker(const Span &s) : base(s.src), pitch(s.src_pitch), u(s.u), v(s.v), du(s.du), dv(s.dv) {}
  // u and v carry 18 fractional bits, so v >> 18 is the source row and u >> 18 the column; for
  // example, u = (3 << 18) + 1000 reads column 3.
  const uint8_t *Pixel(int) const { return base + static_cast<intptr_t>(v >> 18) * pitch + static_cast<intptr_t>(u >> 18) * Bytes; }
  void Next() {
    u += du;
    v += dv;
  }
};

// Out of line: the span loops and the row walks share one copy of each.
template <int Addr, int Tgt, int Src, int Op, bool Bright, bool Transparent>
[[gnu::noinline]] void DrawSpan(const Span &span, const PixelSetup &ps) {
  using Tg = std::conditional_t<Tgt == kTarget32, Target32, Target16>;
  using S = Source<Src>;
  using Pixel = typename Tg::Pixel;
  Pixel *d = reinterpret_cast<Pixel *>(span.dst);
  Walker<Addr, S::kBytes> w(span);
  // Next sits in the loop's increment, so a pixel skipped by `continue` still advances the walker
  // and later pixels keep their source positions.
  for (int i = 0; i < span.count; i++, w.Next()) {
    const uint32_t raw = S::Load(w.Pixel(i), ps);
    // Sources without alpha blend at full strength.
    int a = 255;
    if constexpr (Src == kSrcAlpha8) {
      a = static_cast<int>(raw >> 24);
      // Compact alpha pixels at or below ps.faint are left untouched when drawing transparently.
      if (Transparent && a <= ps.faint) continue;
    } else if constexpr (S::kAlpha) {
      a = static_cast<int>(raw >> 24);
      if (Transparent && a == 0) continue;
    } else if constexpr (S::kKeyed) {
      // Keyed sources skip pixels whose key value equals ps.key.
      if (Transparent && S::KeyValue(raw) == ps.key) continue;
    }
    d[i] = static_cast<Pixel>(BlendPixel<Tg, Src, Op, Bright, Transparent>(d[i], raw, a, ps));
  }
}

// Draws the spans in array order; n <= 0 draws nothing.
template <int Addr, int Tgt, int Src, int Op, bool Bright, bool Transparent>
void SpanLoop(const Span *spans, int n, const PixelSetup &ps) {
  for (int k = 0; k < n; k++) DrawSpan<Addr, Tgt, Src, Op, Bright, Transparent>(spans[k], ps);
}

// An uncut affine draw, its rows walked here, each drawn as a span.
template <int Tgt, int Src, int Op, bool Bright, bool Transparent>
int AffineRowsLoop(const AffineRowWalk &walk, const PixelSetup &ps, uint64_t *pixels) {
  // The source fields are the same for every row and are set once; the callback fills only dst,
  // count, u and v.
  Span span;
  span.src = walk.src;
  span.src_pitch = walk.src_pitch;
  // Truncating the steps to 32 bits matches the row positions, which arrive modulo 2^32.
  span.du = static_cast<uint32_t>(walk.ux);
  span.dv = static_cast<uint32_t>(walk.vx);
  // The destination steps in target pixels, so the byte size follows the target, not the source.
  constexpr int kBytes = Tgt == kTarget32 ? 4 : 2;
  return WalkAffineRows<kBytes>(walk, pixels, [&](uint8_t *dst, int count, uint32_t u, uint32_t v) {
    span.dst = dst;
    span.count = count;
    span.u = u;
    span.v = v;
    DrawSpan<kAddrAffine, Tgt, Src, Op, Bright, Transparent>(span, ps);
  });
}

constexpr int kCombos = int{kAddrCount} * int{kTargetCount} * int{kSrcCount} * int{kOpCount} * 2 * 2;

constexpr int Index(int addr, int tgt, int src, int op, bool bright, bool trans) {
  // Mixed radix with transparency as the fastest digit: Index(0,0,0,0,false,true) is 1, bright
  // adds 2 and each op adds 4.
  return ((((addr * int{kTargetCount} + tgt) * int{kSrcCount} + src) * int{kOpCount} + op) * 2 + (bright ? 1 : 0)) * 2 + (trans ? 1 : 0);
}

template <int I>
constexpr SpanFn Entry() {
  constexpr int kO = kOpCount, kS = kSrcCount, kT = kTargetCount;
  // Undoes Index digit by digit; for example, I = 3 gives trans 1, bright 1 and every other digit
  // 0.
  constexpr int trans = I % 2, bright = (I / 2) % 2, op = (I / 4) % kO, src = (I / 4 / kO) % kS,
                tgt = (I / 4 / kO / kS) % kT, addr = I / 4 / kO / kS / kT;
  // A fill has no positions to walk and nothing transparent.
  if constexpr (src == kSrcSolid && (addr != kAddrLinear || trans)) return nullptr;
  // The compact alpha copy serves rotated draws only.
  else if constexpr (src == kSrcAlpha8 && addr != kAddrAffine) return nullptr;
  else return &SpanLoop<addr, tgt, src, op, bright != 0, trans != 0>;
}

template <size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
  // One Entry instantiation per table slot, all evaluated at compile time.
  return {Entry<static_cast<int>(I)>()...};
}

constexpr std::array<SpanFn, kCombos> kScalarLoops = MakeTable(std::make_index_sequence<kCombos>());

constexpr int kRowCombos = int{kTargetCount} * int{kSrcCount} * int{kOpCount} * 2 * 2;

template <int I>
constexpr AffineRowsFn RowsEntry() {
  constexpr int kO = kOpCount, kS = kSrcCount;
  // Same decoding as Entry but without the addressing digit, so tgt is the leading digit.
  constexpr int trans = I % 2, bright = (I / 2) % 2, op = (I / 4) % kO, src = (I / 4 / kO) % kS, tgt = I / 4 / kO / kS;
  // A solid fill samples nothing, so it has no row walk.
  if constexpr (src == kSrcSolid) return nullptr;
  else return &AffineRowsLoop<tgt, src, op, bright != 0, trans != 0>;
}

template <size_t... I>
constexpr std::array<AffineRowsFn, sizeof...(I)> MakeRowsTable(std::index_sequence<I...>) {
  return {RowsEntry<static_cast<int>(I)>()...};
}

constexpr std::array<AffineRowsFn, kRowCombos> kScalarRowLoops = MakeRowsTable(std::make_index_sequence<kRowCombos>());

}  // namespace

SpanFn ScalarSpan(int addressing, int target, int source, int op, bool bright, bool transparent) {
  // Out-of-range selectors return nullptr instead of indexing past the table; the two bools always
  // fit.
  if (addressing < 0 || addressing >= kAddrCount || target < 0 || target >= kTargetCount || source < 0 ||
      source >= kSrcCount || op < 0 || op >= kOpCount)
    return nullptr;
  return kScalarLoops[Index(addressing, target, source, op, bright, transparent)];
}

AffineRowsFn ScalarAffineRows(int target, int source, int op, bool bright, bool transparent) {
  if (target < 0 || target >= kTargetCount || source < 0 || source >= kSrcCount || op < 0 || op >= kOpCount)
    return nullptr;
  return kScalarRowLoops[Index(kAddrLinear, target, source, op, bright, transparent)];
}

}  // namespace ferro
