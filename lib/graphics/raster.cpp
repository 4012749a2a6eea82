// raster.cpp - geometry of the software renderer: clipping, stretching,
// rotation and fills reduced to spans, and the choice of span loop.
#include "graphics/raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "graphics/raster_vector.h"
#include "graphics/raster_walk.h"
#include "platform/platform.h"

namespace ferro {

namespace {

// Draw threads run the routines side by side: the level is read by all of
// them, and each counts its own pixels until it hands them over.
std::atomic<int> g_level_cap{kLevelMax};
thread_local uint64_t t_span_pixels = 0;
std::atomic<uint64_t> g_merged_span_pixels{0};

// Largest source side: 14.18 fixed-point positions stay inside 32 bits.
constexpr int kRasterMaxDimension = 16384;

int BytesOfSource(int kind) {
  switch (kind) {
    case kSrc565: return 2;
    case kSrcPal8:
    case kSrcAlpha8: return 1;
    case kSrcSolid: return 0;
    default: return 4;
  }
}

int BytesOfTarget(int kind) { return kind == kTarget16 ? 2 : 4; }

// The operation, parameter and brightness a draw runs with; false when the
// blend state draws nothing (mode 1, add or subtract at parameter 0).
struct Prepared {
  int op = kOpCopy;
  bool bright = false;
  PixelSetup setup;
};

bool Prepare(const RasterBlend &blend, const RasterSource *src, Prepared *out) {
  const int p = std::clamp(blend.param, 0, 255);
  switch (blend.mode) {
    case 1:
      if (p == 0) return false;
      out->op = p == 255 ? kOpCopy : kOpAlpha;
      break;
    case 2:
    case 3:
      if (p == 0) return false;
      out->op = blend.mode == 2 ? kOpAdd : kOpSub;
      break;
    case 4: out->op = kOpMul; break;
    default: out->op = kOpCopy; break;
  }
  out->setup.param = p;
  out->setup.bright_r = (blend.brightness >> 16) & 0xFF;
  out->setup.bright_g = (blend.brightness >> 8) & 0xFF;
  out->setup.bright_b = blend.brightness & 0xFF;
  out->bright = (blend.brightness & 0x00FFFFFF) != 0x00FFFFFF;
  out->setup.tables = &Tables();
  if (src) {
    out->setup.key = src->key;
    out->setup.palette = src->palette;
  }
  return true;
}

bool SourceUsable(const RasterSource &src) {
  if (!src.pixels || src.width <= 0 || src.height <= 0 || src.width > kRasterMaxDimension ||
      src.height > kRasterMaxDimension || src.kind < 0 || src.kind >= kSrcSolid)
    return false;
  if (src.kind == kSrcPal8 && !src.palette) return false;
  return src.pitch >= src.width * BytesOfSource(src.kind);
}

bool TargetUsable(const RasterTarget &dst, const ClipRect &clip) {
  if (!dst.pixels || (dst.kind != kTarget32 && dst.kind != kTarget16)) return false;
  if (clip.left < 0 || clip.top < 0 || clip.right > dst.width || clip.bottom > dst.height) return false;
  return clip.left < clip.right && clip.top < clip.bottom;
}

uint8_t *TargetAt(const RasterTarget &dst, int x, int y) {
  return dst.pixels + static_cast<intptr_t>(y) * dst.pitch + static_cast<intptr_t>(x) * BytesOfTarget(dst.kind);
}

// Collects the rows of one draw and hands them to the span loop in groups.
// A row is filled in place, where the span loop reads it, and only with
// what differs from row to row: copying a row just written field by field
// would read those fields back at once as wide loads, which stall, and a
// small sprite is mostly such per-row work.
class SpanBatch {
 public:
  SpanBatch(SpanFn fn, const PixelSetup &setup, const Span &shared) : fn_(fn), setup_(setup), shared_(shared) {}
  ~SpanBatch() {
    Flush();
    t_span_pixels += pixels_;
  }
  SpanBatch(const SpanBatch &) = delete;
  SpanBatch &operator=(const SpanBatch &) = delete;
  // The next row, holding what every row of the draw shares; the caller
  // sets the fields that differ per row, the same ones every time, and
  // calls Commit.
  Span &Next() {
    Span &row = rows()[n_];
    if (n_ >= filled_) {
      std::memcpy(static_cast<void *>(&row), &shared_, sizeof(Span));
      filled_ = n_ + 1;
    }
    return row;
  }
  void Commit() {
    pixels_ += static_cast<uint64_t>(rows()[n_].count);
    if (++n_ == kMax) Flush();
  }

 private:
  static constexpr int kMax = 32;
  void Flush() {
    if (n_ > 0) fn_(rows(), n_, setup_);
    n_ = 0;
  }
  SpanFn fn_;
  const PixelSetup &setup_;
  const Span shared_;
  // Raw storage: rows are set up as first used, never constructed as a whole.
  Span *rows() { return reinterpret_cast<Span *>(storage_); }
  alignas(Span) unsigned char storage_[kMax * sizeof(Span)];
  int n_ = 0, filled_ = 0;
  uint64_t pixels_ = 0;
};

// Reused column table of the stretched blit, one per drawing thread.
std::vector<int32_t> &ColumnTable() {
  thread_local std::vector<int32_t> table;
  return table;
}

// The 16.16 stretch mapping: destination index k (from the unclipped edge)
// shows source index (k * 65536) / step. Walks it incrementally from k0.
struct StretchWalk {
  uint64_t step, q, r, dq, dr;
  StretchWalk(uint64_t step_in, uint64_t k0) : step(step_in) {
    q = (k0 << 16) / step;
    r = (k0 << 16) % step;
    dq = 65536 / step;
    dr = 65536 % step;
  }
  void Next() {
    q += dq;
    r += dr;
    if (r >= step) {
      r -= step;
      q++;
    }
  }
};

// The inverse map of an affine draw: target pixel (x, y) shows source
// position (u, v) = (u0 + x ux + y uy, v0 + x vx + y vy) in 18-bit fixed
// point.
struct AffineMap {
  int64_t u0, ux, uy, v0, vx, vy;
};

// n = q k + r with 0 <= r < k, for k > 0, with `inverse` = 1.0 / k.
// Quotients of numbers below 2^52 are estimated in doubles, within a unit
// or two, and settled: a 64-bit division costs far more, and the divisions
// by one k share its inverse.
void FloorDivide(int64_t n, int64_t k, double inverse, int64_t *q, int64_t *r) {
  constexpr int64_t kExact = int64_t{1} << 52;
  *q = n > -kExact && n < kExact ? static_cast<int64_t>(static_cast<double>(n) * inverse) : n / k;
  *r = n - *q * k;
  while (*r < 0) --*q, *r += k;
  while (*r >= k) ++*q, *r -= k;
}

}  // namespace

void AxisWalk::Start(int64_t a, int64_t step, int64_t k_in, int64_t limit) {
  if (k_in < 0) a = limit - 1 - a, step = -step, k_in = -k_in;
  k = k_in;
  inverse = 1.0 / static_cast<double>(k);
  int64_t q, dq, dr, ql;
  FloorDivide(a, k, inverse, &q, &r);
  FloorDivide(step, k, inverse, &dq, &dr);
  FloorDivide(limit - 1, k, inverse, &ql, &r_limit);
  neg_q = -q;
  step_q = dq + 1;
  step_r_less_k = dr - k;
  run_end = ql + 1;
}

namespace {

// Narrows [*lo, *hi) to the t for which 0 <= a + t k < limit, any k.
void NarrowRun(int64_t a, int64_t k, int64_t limit, int64_t *lo, int64_t *hi) {
  if (k == 0) {
    if (a < 0 || a >= limit) *hi = *lo;
    return;
  }
  AxisWalk w;
  w.Start(a, 0, k, limit);
  w.Narrow(lo, hi);
}

bool g_cover_cut = true;

// Where a source can change the target. The span loops skip pixels of alpha
// 0 under the transparent flag, and a white pixel of alpha a mixed at
// weight a p / 65536 moves no channel d by (255 - d) a p >> 16 while
// a p <= 257: on a target whose top byte is padding, leaving it alone
// gives the same colour. A soft picture has many such pixels around its
// edges. The bound is an octagon of source pixel indices (i, j): i, j,
// i + j and i - j each within [lo, hi] for every pixel that may change the
// target.
struct Cover {
  int64_t lo[4], hi[4];
};

// Below this many pixels the per-row cut costs more than it saves.
constexpr int kCoverMinPixels = 64 * 64;

// The largest alpha of a white pixel that leaves the target's colour as it
// is; -1 when the draw cannot be cut at all.
int FaintAlpha(const RasterTarget &dst, const RasterSource &src, const RasterBlend &blend, const Prepared &prep) {
  if (!g_cover_cut || !src.stable || !blend.transparent || (src.kind != kSrcArgb && src.kind != kSrcA565) ||
      src.width * src.height < kCoverMinPixels)
    return -1;
  const bool mix = prep.op == kOpCopy || prep.op == kOpAlpha;
  if (!mix || prep.bright || src.kind != kSrcArgb || dst.kind != kTarget32 || !dst.padding_top) return 0;
  // Copy mixes at weight a << 8; an opaque pixel is copied whole and is
  // never faint (alpha 255 > 257 / 256).
  const int per_alpha = prep.op == kOpCopy ? 256 : prep.setup.param;
  // Rounded down to a few levels, so that draws at many parameters share
  // covers; a lower level only cuts less.
  static constexpr int kLevels[] = {257, 128, 85, 64, 51, 42, 36, 32, 16, 8, 4, 2, 1, 0};
  const int faint = 257 / per_alpha;
  for (int level : kLevels)
    if (level <= faint) return level;
  return 0;
}

bool Drawn(const uint8_t *row, int i, int faint) {
  uint32_t px;
  std::memcpy(&px, row + static_cast<intptr_t>(i) * 4, 4);
  const int a = static_cast<int>(px >> 24);
  return a > faint || (a != 0 && (px & 0x00FFFFFFu) != 0x00FFFFFFu);
}

// False when no pixel of the source is drawn.
bool FindCover(const RasterSource &src, int faint, Cover *c) {
  for (int k = 0; k < 4; k++) c->lo[k] = INT64_MAX, c->hi[k] = INT64_MIN;
  bool any = false;
  for (int j = 0; j < src.height; j++) {
    const uint8_t *row = src.pixels + static_cast<intptr_t>(j) * src.pitch;
    int first = 0;
    while (first < src.width && !Drawn(row, first, faint)) first++;
    if (first == src.width) continue;
    int last = src.width - 1;
    while (!Drawn(row, last, faint)) last--;
    any = true;
    const int64_t lo[4] = {first, j, first + j, first - j}, hi[4] = {last, j, last + j, last - j};
    for (int k = 0; k < 4; k++) c->lo[k] = std::min(c->lo[k], lo[k]), c->hi[k] = std::max(c->hi[k], hi[k]);
  }
  return any;
}

// Covers of stable sources, found once: finding one reads most of the
// source, about as much work as drawing it.
struct CoverEntry {
  const uint8_t *pixels;
  int pitch, width, height, faint;
  bool any;
  Cover cover;
};
constexpr int kCoverCacheSize = 64;
CoverEntry g_covers[kCoverCacheSize];
int g_cover_count = 0, g_cover_next = 0;
// Draw threads look covers up side by side.
std::mutex g_cover_mutex;

// False when no pixel of the source is drawn.
bool CoverOf(const RasterSource &src, int faint, Cover *c) {
  std::lock_guard<std::mutex> hold(g_cover_mutex);
  for (int i = 0; i < g_cover_count; i++) {
    const CoverEntry &e = g_covers[i];
    if (e.pixels == src.pixels && e.pitch == src.pitch && e.width == src.width && e.height == src.height &&
        e.faint == faint) {
      *c = e.cover;
      return e.any;
    }
  }
  CoverEntry &e = g_covers[g_cover_next];
  g_cover_next = (g_cover_next + 1) % kCoverCacheSize;
  g_cover_count = std::max(g_cover_count, g_cover_next == 0 ? kCoverCacheSize : g_cover_next);
  e = CoverEntry{src.pixels, src.pitch, src.width, src.height, faint, FindCover(src, faint, c), *c};
  return e.any;
}

// The walks that keep a draw's rows to its source's cover. At target pixel
// x of a row starting at (au, av), form f of the cover has the source
// value a + x k (18-bit fixed point), with a = au wu + av wv and
// k = ux wu + vx wv, and a grows by uy wu + vy wv from row to row. A sample
// in source pixel (i, j) has u + v in [i + j, i + j + 2) and u - v in
// (i - j - 1, i - j + 1) pixels, so a drawn pixel's sample lies within
// [lo - 1, hi + 2) in every form. Each form keeps a row to one run, walked
// in integers like the source's own bounds: no rounding, so no margin, and
// a pixel is left out only when its sample is outside. The u and v forms
// take the place of the source's bounds. A form that does not change along
// a row (k == 0) keeps the draw to a range of rows instead.
struct CoverRows {
  int64_t first = 0, last = 0;  // the rows in the cover, from the starting row
  AxisWalk walks[4];            // u, v, u + v, u - v, at row `first`
};

// Twice the greatest of g . p over the points p with n[s] . p <= b[s] for
// every side s, or a bound above it: for two sides s and t with
// g = l n[s] + m n[t] and l, m >= 0, g . p <= l b[s] + m b[t]. The normals
// are the cover's (entries -1, 0 or 1), so 2 l and 2 m are whole and the
// sums exact.
__int128 TwiceGreatest(const int64_t g[2], const int64_t n[8][2], const int64_t b[8]) {
  __int128 best = 0;
  bool found = false;
  for (int s = 0; s < 8; s++)
    for (int t = s + 1; t < 8; t++) {
      const int64_t cross = n[s][0] * n[t][1] - n[s][1] * n[t][0];
      if (cross == 0) continue;
      // 2 / cross, for cross = +-1 or +-2, without dividing.
      const int64_t twice_inverse = cross == 1 || cross == -1 ? 2 * cross : cross / 2;
      const int64_t l2 = (g[0] * n[t][1] - g[1] * n[t][0]) * twice_inverse;
      const int64_t m2 = (n[s][0] * g[1] - n[s][1] * g[0]) * twice_inverse;
      if (l2 < 0 || m2 < 0) continue;
      const __int128 bound = static_cast<__int128>(l2) * b[s] + static_cast<__int128>(m2) * b[t];
      if (!found || bound < best) best = bound, found = true;
    }
  return best;  // some pair always holds g: the normals are 45 degrees apart
}

// floor(n / d) for d > 0.
__int128 FloorDivideWide(__int128 n, __int128 d) {
  const __int128 q = n / d;
  return q * d > n ? q - 1 : q;
}

// Narrows the rows [*first, *last) to those that can reach the cover: the
// rows above and below it (a round picture leaves many in its square) are
// then never walked. Rows count from one whose pixel 0 samples (au, av);
// measured from that sample, form f of the cover lies in
// [-a[f], limit[f] - a[f]). Pixel x of row r samples (U, V) =
// (x ux + r uy, x vx + r vy) from there, so ux V - vx U = r det with
// det = ux vy - uy vx: the rows lie between the least and the greatest of
// ux V - vx U over the cover, divided by det. Found in exact integers; a
// bound beyond the least or the greatest only keeps more rows.
void NarrowToCoverRows(const AffineMap &m, const int64_t a[4], const int64_t limit[4], int64_t *first,
                       int64_t *last) {
  const __int128 det = static_cast<__int128>(m.ux) * m.vy - static_cast<__int128>(m.uy) * m.vx;
  if (det == 0) return;
  static constexpr int64_t n[8][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}, {-1, 1}};
  const int64_t b[8] = {limit[0] - a[0], limit[1] - a[1], limit[2] - a[2], limit[3] - a[3], a[0], a[1], a[2], a[3]};
  // With det < 0 both sides are negated: -(ux V - vx U) = r |det|.
  const int64_t sign = det > 0 ? 1 : -1;
  const int64_t up[2] = {-m.vx * sign, m.ux * sign}, down[2] = {-up[0], -up[1]};
  const __int128 twice_det = 2 * (det > 0 ? det : -det);
  const __int128 lo = -FloorDivideWide(TwiceGreatest(down, n, b), twice_det);  // ceil(least / |det|)
  const __int128 hi = FloorDivideWide(TwiceGreatest(up, n, b), twice_det) + 1;
  if (lo > *first) *first = lo < *last ? static_cast<int64_t>(lo) : *last;
  if (hi < *last) *last = hi > *first ? static_cast<int64_t>(hi) : *first;
}

CoverRows StartCoverRows(const Cover &c, const AffineMap &m, const RasterSource &src, int64_t au, int64_t av,
                         int64_t rows) {
  static constexpr int64_t wu[4] = {1, 0, 1, 1}, wv[4] = {0, 1, 1, -1};
  // The u and v forms are kept inside the source as well.
  const int64_t inside_lo[4] = {0, 0, INT64_MIN, INT64_MIN};
  const int64_t inside_hi[4] = {int64_t{src.width} << 18, int64_t{src.height} << 18, INT64_MAX, INT64_MAX};
  int64_t a[4], step[4], k[4], limit[4];
  CoverRows out;
  out.last = rows;
  for (int f = 0; f < 4; f++) {
    const int64_t lo = std::max(inside_lo[f], (c.lo[f] - 1) * 262144);
    const int64_t hi = std::min(inside_hi[f], (c.hi[f] + 2) * 262144);
    a[f] = au * wu[f] + av * wv[f] - lo;
    step[f] = m.uy * wu[f] + m.vy * wv[f];
    k[f] = m.ux * wu[f] + m.vx * wv[f];
    limit[f] = hi - lo;
    if (k[f] == 0) NarrowRun(a[f], step[f], limit[f], &out.first, &out.last);
  }
  NarrowToCoverRows(m, a, limit, &out.first, &out.last);
  if (out.first >= out.last) return out;
  for (int f = 0; f < 4; f++)
    if (k[f] != 0) out.walks[f].Start(a[f] + out.first * step[f], step[f], k[f], limit[f]);
  return out;
}

// A rotated draw reads its source along slanted lines, a new cache line
// every few pixels, and a large picture's lines leave the cache between
// rows. A picture whose drawn pixels all have one colour (soft white
// shapes: fog, glows) is drawn from a copy of its alpha alone, a quarter of
// the bytes; the span loops rebuild the same pixels from it. Only drawn
// pixels count, so only draws under the transparent flag use the copy.
struct AlphaPlane {
  uint32_t colour = 0;
  std::vector<uint8_t> alpha;  // width x height, 3 bytes to spare
};
struct PlaneEntry {
  const uint8_t *pixels;
  int pitch, width, height;
  std::shared_ptr<const AlphaPlane> plane;  // null: not one colour
};
constexpr int kPlaneCacheSize = 32;
// Larger pictures are not copied: the copies stay small.
constexpr int kPlaneMaxPixels = 1024 * 1024;
PlaneEntry g_planes[kPlaneCacheSize];
int g_plane_count = 0, g_plane_next = 0;  // guarded by g_cover_mutex

std::shared_ptr<const AlphaPlane> MakePlane(const RasterSource &src) {
  auto plane = std::make_shared<AlphaPlane>();
  plane->alpha.resize(static_cast<size_t>(src.width) * src.height + 3);
  bool seen = false;
  for (int j = 0; j < src.height; j++) {
    const uint8_t *row = src.pixels + static_cast<intptr_t>(j) * src.pitch;
    uint8_t *out = plane->alpha.data() + static_cast<size_t>(j) * src.width;
    for (int i = 0; i < src.width; i++) {
      uint32_t px;
      std::memcpy(&px, row + static_cast<intptr_t>(i) * 4, 4);
      out[i] = static_cast<uint8_t>(px >> 24);
      if (px >> 24 == 0) continue;
      if (!seen) plane->colour = px & 0x00FFFFFFu, seen = true;
      else if ((px & 0x00FFFFFFu) != plane->colour) return nullptr;
    }
  }
  return seen ? plane : nullptr;
}

// The alpha copy a draw can use, or null.
std::shared_ptr<const AlphaPlane> PlaneFor(const RasterTarget &dst, const RasterSource &src, const RasterBlend &blend) {
  if (!src.stable || !blend.transparent || src.kind != kSrcArgb || dst.kind != kTarget32 ||
      src.width * src.height < kCoverMinPixels || src.width * src.height > kPlaneMaxPixels)
    return nullptr;
  std::lock_guard<std::mutex> hold(g_cover_mutex);
  for (int i = 0; i < g_plane_count; i++) {
    const PlaneEntry &e = g_planes[i];
    if (e.pixels == src.pixels && e.pitch == src.pitch && e.width == src.width && e.height == src.height) return e.plane;
  }
  PlaneEntry &e = g_planes[g_plane_next];
  g_plane_next = (g_plane_next + 1) % kPlaneCacheSize;
  g_plane_count = std::max(g_plane_count, g_plane_next == 0 ? kPlaneCacheSize : g_plane_next);
  e = PlaneEntry{src.pixels, src.pitch, src.width, src.height, MakePlane(src)};
  return e.plane;
}

// The source whose cover cuts the rows of a draw, and how faint a pixel
// may be to be left out.
struct CoverSource {
  const RasterSource *src;
  int faint;
};

// The level's walk of a cut draw's rows in lanes, or nullptr.
CutRowsFn CutRowsInLanesFor(int level) {
#if defined(__x86_64__)
  if (level >= kLevelAvx512) return VectorCutRowsAvx512();
#endif
  (void)level;
  return nullptr;
}

// The rows of a draw cut to its source's cover, top to bottom, each cut to
// its run and handed to the span loop in groups; returns the spans drawn.
// Everything walked lives in locals, and spans are written into a batch no
// walked value shares memory with: written through the draw's own
// structures, each span store would make the compiler reload the walk.
// Kept out of line, where the walk has the registers to itself.
template <int kBytes>
[[gnu::noinline]] int WalkCutRows(const AffineRowWalk &w, const AffineMap &m, const Span shared, SpanFn fn,
                                  const PixelSetup &setup, const CoverSource &cover) {
  constexpr int kBatch = 32;
  // Raw storage: a span is set up as it is written, never constructed first.
  alignas(Span) unsigned char storage[kBatch * sizeof(Span)];
  Span *const batch = reinterpret_cast<Span *>(storage);
  int n = 0, flushed = 0;
  uint64_t pixels = 0;
  auto flush = [&] {
    for (int i = 0; i < n; i++) pixels += static_cast<uint64_t>(batch[i].count);
    fn(batch, n, setup);
    flushed += n;
    n = 0;
  };
  const intptr_t pitch = w.pitch;
  const int64_t ux = w.ux, vx = w.vx, uy = w.uy, vy = w.vy, left = w.left, right = w.right;
  AxisWalk u = w.u, v = w.v, sum, diff;
  int64_t au = w.au, av = w.av;
  uint8_t *line = w.line, *end = w.end;
  // The cover is found when the first row reaches the target.
  for (;; line += pitch, au += uy, av += vy, u.Next(), v.Next()) {
    if (line == end) return 0;
    int64_t run_s = left, run_e = right;
    u.Narrow(&run_s, &run_e);
    v.Narrow(&run_s, &run_e);
    if (run_s < run_e) break;
  }
  Cover c;
  if (!CoverOf(*cover.src, cover.faint, &c)) return 0;
  const CoverRows cut = StartCoverRows(c, m, *cover.src, au, av, (end - line) / pitch);
  if (cut.first >= cut.last) return 0;
  end = line + cut.last * pitch;
  line += cut.first * pitch;
  au += cut.first * uy;
  av += cut.first * vy;
  u = cut.walks[0], v = cut.walks[1], sum = cut.walks[2], diff = cut.walks[3];
  if constexpr (kBytes == 4) {
    if (const CutRowsFn lanes = CutRowsInLanesFor(RasterVectorLevel())) {
      const CutRowWalk rows{line, end, pitch, left, right, au, av, ux, vx, uy, vy, {u, v, sum, diff}};
      const int drawn = lanes(rows, shared, fn, setup, &pixels);
      if (drawn >= 0) {
        t_span_pixels += pixels;
        return drawn;
      }
    }
  }
  for (; line != end; line += pitch, au += uy, av += vy, u.Next(), v.Next(), sum.Next(), diff.Next()) {
    int64_t run_s = left, run_e = right;
    u.Narrow(&run_s, &run_e);
    v.Narrow(&run_s, &run_e);
    sum.Narrow(&run_s, &run_e);
    diff.Narrow(&run_s, &run_e);
    if (run_s >= run_e) continue;
    const int xs = static_cast<int>(run_s), xe = static_cast<int>(run_e);
    Span *row = new (batch + n) Span(shared);
    row->dst = line + static_cast<intptr_t>(xs) * kBytes;
    row->count = xe - xs;
    row->u = static_cast<uint32_t>(au + xs * ux);
    row->v = static_cast<uint32_t>(av + xs * vx);
    if (++n == kBatch) flush();
  }
  if (n > 0) flush();
  t_span_pixels += pixels;
  return flushed;
}

int BlitAffine(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, const AffineMap &m, double y_lo,
               double y_hi, const RasterBlend &blend) {
  // Keep every product below 2^62: steps up to 2^40, offsets up to 2^61,
  // coordinates below 2^15.
  constexpr int64_t kStepLimit = int64_t{1} << 40, kOffsetLimit = int64_t{1} << 61;
  if (std::llabs(m.ux) > kStepLimit || std::llabs(m.uy) > kStepLimit || std::llabs(m.vx) > kStepLimit ||
      std::llabs(m.vy) > kStepLimit || std::llabs(m.u0) > kOffsetLimit || std::llabs(m.v0) > kOffsetLimit)
    return 0;
  if (!(y_lo <= y_hi)) return 0;
  Prepared prep;
  if (!Prepare(blend, &src, &prep)) return 0;
  const std::shared_ptr<const AlphaPlane> plane = PlaneFor(dst, src, blend);
  if (plane) prep.setup.solid = plane->colour;
  // White pixels too faint to move a colour are left alone like the cut
  // ones, where the top byte is padding.
  if (plane && g_cover_cut && plane->colour == 0x00FFFFFF && !prep.bright && dst.padding_top)
    prep.setup.faint = FaintLimit(prep.op, prep.setup.param);
  // A draw cut to its source's cover hands its rows to a span loop; an
  // uncut one is walked inside its loop.
  const int source_kind = plane ? int{kSrcAlpha8} : src.kind;
  const int faint = FaintAlpha(dst, src, blend, prep);
  const AffineRowsFn rows_fn =
      faint < 0 ? SelectAffineRows(dst.kind, source_kind, prep.op, prep.bright, blend.transparent) : nullptr;
  const SpanFn span_fn =
      faint < 0 ? nullptr : SelectSpan(kAddrAffine, dst.kind, source_kind, prep.op, prep.bright, blend.transparent);
  if (!rows_fn && !span_fn) return 0;

  int top = static_cast<int>(std::clamp(std::floor(y_lo) - 2.0, static_cast<double>(clip.top), static_cast<double>(clip.bottom)));
  int bottom = static_cast<int>(std::clamp(std::ceil(y_hi) + 2.0, static_cast<double>(clip.top), static_cast<double>(clip.bottom)));
  // Along a row the pixels whose sample lies inside the source are one run:
  // 0 <= au + x ux < umax and 0 <= av + x vx < vmax. An axis whose position
  // does not change along a row (ux or vx 0) limits the rows instead.
  const int64_t umax = static_cast<int64_t>(src.width) << 18, vmax = static_cast<int64_t>(src.height) << 18;
  int64_t rows_lo = 0, rows_hi = bottom - top;
  if (m.ux == 0) NarrowRun(m.u0 + int64_t{top} * m.uy, m.uy, umax, &rows_lo, &rows_hi);
  if (m.vx == 0) NarrowRun(m.v0 + int64_t{top} * m.vy, m.vy, vmax, &rows_lo, &rows_hi);
  if (rows_lo >= rows_hi) return 0;
  bottom = top + static_cast<int>(rows_hi);
  top += static_cast<int>(rows_lo);
  AffineRowWalk walk;
  walk.line = dst.pixels + static_cast<intptr_t>(top) * dst.pitch;
  walk.end = dst.pixels + static_cast<intptr_t>(bottom) * dst.pitch;
  walk.pitch = dst.pitch;
  walk.rows = bottom - top;
  walk.left = clip.left;
  walk.right = clip.right;
  walk.au = m.u0 + int64_t{top} * m.uy;
  walk.av = m.v0 + int64_t{top} * m.vy;
  walk.ux = m.ux;
  walk.vx = m.vx;
  walk.uy = m.uy;
  walk.vy = m.vy;
  if (m.ux != 0) walk.u.Start(walk.au, m.uy, m.ux, umax);
  if (m.vx != 0) walk.v.Start(walk.av, m.vy, m.vx, vmax);
  walk.src = plane ? plane->alpha.data() : src.pixels;
  walk.src_pitch = plane ? src.width : src.pitch;

  if (rows_fn) {
    uint64_t pixels = 0;
    const int drawn = rows_fn(walk, prep.setup, &pixels);
    t_span_pixels += pixels;
    return drawn;
  }
  Span span;
  span.src = walk.src;
  span.src_pitch = walk.src_pitch;
  span.du = static_cast<uint32_t>(m.ux);
  span.dv = static_cast<uint32_t>(m.vx);
  const CoverSource cover{&src, faint};
  if (dst.kind == kTarget16) return WalkCutRows<2>(walk, m, span, span_fn, prep.setup, cover);
  return WalkCutRows<4>(walk, m, span, span_fn, prep.setup, cover);
}

}  // namespace

//--- Vector level -------------------------------------------------------------

namespace {

// The highest level the architecture being built has loops for.
#if defined(__x86_64__)
constexpr int kArchMaxLevel = kLevelMax;
#elif defined(__aarch64__)
constexpr int kArchMaxLevel = kLevelBase;
#else
constexpr int kArchMaxLevel = kLevelScalar;
#endif

int HardwareLevel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return kLevelAvx512;
  if (__builtin_cpu_supports("avx2")) return kLevelAvx2;
#endif
  // SSE2 is part of x86-64 and NEON of aarch64.
  return kArchMaxLevel >= kLevelBase ? kLevelBase : kLevelScalar;
}

#if defined(__x86_64__)
// SSE4.1's 32-bit multiply and blend make brightness, add, subtract and
// multiply spans a third to a half faster than SSE2's stand-ins.
bool CpuHasSse41() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  return has;
}
std::atomic<bool> g_base_sse41_allowed{true};
#endif

// A family of loops: for each level, the loop it has for a combination,
// or nullptr.
template <class Fn, class... Args>
struct LoopFamily {
  Fn (*scalar)(Args...);
#if defined(__x86_64__)
  Fn (*sse2)(Args...);
  Fn (*sse41)(Args...);
  Fn (*avx2)(Args...);
  Fn (*avx512)(Args...);
#elif defined(__aarch64__)
  Fn (*neon)(Args...);
#endif
};

// The loop of the highest level up to `lv` that has one. On x86-64 the
// SSE4.1 build of the base level replaces the SSE2 one where the CPU has
// it.
template <class Fn, class... Args>
Fn ChooseLoop(int lv, const LoopFamily<Fn, Args...> &family, std::type_identity_t<Args>... args) {
  Fn fn = nullptr;
#if defined(__x86_64__)
  if (lv >= kLevelAvx512) fn = family.avx512(args...);
  if (!fn && lv >= kLevelAvx2) fn = family.avx2(args...);
  if (!fn && lv >= kLevelBase)
    fn = (CpuHasSse41() && g_base_sse41_allowed.load(std::memory_order_relaxed) ? family.sse41 : family.sse2)(args...);
#elif defined(__aarch64__)
  if (lv >= kLevelBase) fn = family.neon(args...);
#endif
  return fn ? fn : family.scalar(args...);
}

#if defined(__x86_64__)
constexpr LoopFamily<SpanFn, int, int, int, int, bool, bool> kSpanLoops{
    ScalarSpan, VectorSpanSse2, VectorSpanSse41, VectorSpanAvx2, VectorSpanAvx512};
constexpr LoopFamily<AffineRowsFn, int, int, int, bool, bool> kAffineRowLoops{
    ScalarAffineRows, VectorAffineRowsSse2, VectorAffineRowsSse41, VectorAffineRowsAvx2, VectorAffineRowsAvx512};
#elif defined(__aarch64__)
constexpr LoopFamily<SpanFn, int, int, int, int, bool, bool> kSpanLoops{ScalarSpan, VectorSpanNeon};
constexpr LoopFamily<AffineRowsFn, int, int, int, bool, bool> kAffineRowLoops{ScalarAffineRows, VectorAffineRowsNeon};
#else
constexpr LoopFamily<SpanFn, int, int, int, int, bool, bool> kSpanLoops{ScalarSpan};
constexpr LoopFamily<AffineRowsFn, int, int, int, bool, bool> kAffineRowLoops{ScalarAffineRows};
#endif

// The value of FERRO_SIMD when it names no level of this architecture.
char g_refused_setting[40] = "";

}  // namespace

int RasterCpuVectorLevel() {
  // FERRO_SIMD lowers the level for players and tests; read once.
  static const int level = [] {
    const int hardware = HardwareLevel();
    const char *asked = plat::EnvironmentValue("FERRO_SIMD");
    if (!asked || !*asked) return hardware;
    const int cap = RasterLevelFromName(asked);
    if (cap >= 0) return std::min(hardware, cap);
    std::snprintf(g_refused_setting, sizeof g_refused_setting, "%s", asked);
    return hardware;
  }();
  return level;
}

const char *RasterLevelSettingRefused() {
  RasterCpuVectorLevel();
  return g_refused_setting[0] ? g_refused_setting : nullptr;
}

int RasterVectorLevel() { return std::min(g_level_cap.load(std::memory_order_relaxed), RasterCpuVectorLevel()); }
#if defined(__x86_64__)
void SetRasterBaseSse41(bool allowed) { g_base_sse41_allowed.store(allowed, std::memory_order_relaxed); }
bool RasterCpuHasSse41() { return CpuHasSse41(); }
#endif

void SetRasterVectorLevel(int level) { g_level_cap = std::clamp(level, 0, int{kLevelMax}); }

const char *RasterLevelName(int level) {
  switch (level) {
    case kLevelScalar: return "scalar";
    case kLevelBase: return kArchMaxLevel == kLevelBase ? "neon" : "sse2";
    case kLevelAvx2: return "avx2";
    case kLevelAvx512: return "avx512";
    default: return "unknown";
  }
}

int RasterLevelFromName(const char *name) {
  if (!name) return -1;
  for (int level = 0; level <= kArchMaxLevel; level++)
    if (std::strcmp(name, RasterLevelName(level)) == 0) return level;
  return -1;
}
uint64_t RasterSpanPixels() { return g_merged_span_pixels.load(std::memory_order_relaxed) + t_span_pixels; }
void MergeRasterSpanPixels() {
  g_merged_span_pixels.fetch_add(t_span_pixels, std::memory_order_relaxed);
  t_span_pixels = 0;
}
void SetRasterCoverCut(bool on) { g_cover_cut = on; }
void ForgetSourceCovers() {
  std::lock_guard<std::mutex> hold(g_cover_mutex);
  g_cover_count = g_cover_next = 0;
  for (PlaneEntry &e : g_planes) e.plane.reset();
  g_plane_count = g_plane_next = 0;
}

namespace {

// Draws in a row mostly take the same loop, and finding it walks several
// tables: each thread keeps its last choice with everything it depends on,
// packed into one number (compared field by field from a structure just
// written, the choice would be read back in wide loads that stall).
template <class Fn>
struct LastChoice {
  uint64_t key = ~uint64_t{0};
  Fn fn = nullptr;
};
thread_local LastChoice<SpanFn> t_last_span;
thread_local LastChoice<AffineRowsFn> t_last_rows;

// A byte for each number, a bit for each flag. Numbers outside 0..255 have
// no loop at all; they share the one key no choice packs to, whose loop is
// none (as in the empty record).
uint64_t ChoiceKey(int addressing, int target, int source, int op, bool bright, bool transparent, int level) {
  if ((static_cast<uint32_t>(addressing) | static_cast<uint32_t>(target) | static_cast<uint32_t>(source) |
       static_cast<uint32_t>(op) | static_cast<uint32_t>(level)) > 0xFF)
    return ~uint64_t{0};
  uint64_t sse41 = 0;
#if defined(__x86_64__)
  sse41 = g_base_sse41_allowed.load(std::memory_order_relaxed) ? 1 : 0;
#endif
  auto field = [](int v) { return static_cast<uint64_t>(v); };
  return field(addressing) | field(target) << 8 | field(source) << 16 | field(op) << 24 | field(level) << 32 |
         uint64_t{bright} << 40 | uint64_t{transparent} << 41 | sse41 << 42;
}

int LevelFor(int level) { return level < 0 ? RasterVectorLevel() : std::min(level, RasterCpuVectorLevel()); }

}  // namespace

SpanFn SelectSpan(int addressing, int target, int source, int op, bool bright, bool transparent, int level) {
  const int lv = LevelFor(level);
  const uint64_t key = ChoiceKey(addressing, target, source, op, bright, transparent, lv);
  if (key == t_last_span.key) return t_last_span.fn;
  const SpanFn fn = ChooseLoop(lv, kSpanLoops, addressing, target, source, op, bright, transparent);
  t_last_span = {key, fn};
  return fn;
}

AffineRowsFn SelectAffineRows(int target, int source, int op, bool bright, bool transparent, int level) {
  const int lv = LevelFor(level);
  const uint64_t key = ChoiceKey(kAddrAffine, target, source, op, bright, transparent, lv);
  if (key == t_last_rows.key) return t_last_rows.fn;
  const AffineRowsFn fn = ChooseLoop(lv, kAffineRowLoops, target, source, op, bright, transparent);
  t_last_rows = {key, fn};
  return fn;
}

//--- Routines -------------------------------------------------------------------

int BlitPlain(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, int x, int y,
              const RasterBlend &blend) {
  if (!TargetUsable(dst, clip) || !SourceUsable(src)) return 0;
  const int64_t l = std::max<int64_t>(x, clip.left), r = std::min<int64_t>(int64_t{x} + src.width, clip.right);
  const int64_t t = std::max<int64_t>(y, clip.top), b = std::min<int64_t>(int64_t{y} + src.height, clip.bottom);
  if (l >= r || t >= b) return 0;
  Prepared prep;
  if (!Prepare(blend, &src, &prep)) return 0;
  const int sbytes = BytesOfSource(src.kind);
  const int sx = static_cast<int>(l - x), sy = static_cast<int>(t - y);
  const int count = static_cast<int>(r - l);
  // An opaque copy in the target's own layout is a row copy.
  const bool plain_copy = prep.op == kOpCopy && !prep.bright && !blend.transparent &&
                          ((dst.kind == kTarget32 && src.kind == kSrcXrgb) || (dst.kind == kTarget16 && src.kind == kSrc565));
  const SpanFn fn = plain_copy ? nullptr : SelectSpan(kAddrLinear, dst.kind, src.kind, prep.op, prep.bright, blend.transparent);
  Span span;
  span.count = count;
  if (plain_copy) {
    for (int64_t row = t; row < b; row++)
      std::memcpy(TargetAt(dst, static_cast<int>(l), static_cast<int>(row)),
                  src.pixels + static_cast<intptr_t>(sy + (row - t)) * src.pitch + static_cast<intptr_t>(sx) * sbytes,
                  static_cast<size_t>(count) * sbytes);
    t_span_pixels += static_cast<uint64_t>(count) * static_cast<uint64_t>(b - t);
    return static_cast<int>(b - t);
  }
  if (!fn) return 0;
  SpanBatch batch(fn, prep.setup, span);
  for (int64_t row = t; row < b; row++) {
    Span &next = batch.Next();
    next.dst = TargetAt(dst, static_cast<int>(l), static_cast<int>(row));
    next.src = src.pixels + static_cast<intptr_t>(sy + (row - t)) * src.pitch + static_cast<intptr_t>(sx) * sbytes;
    batch.Commit();
  }
  return static_cast<int>(b - t);
}

int BlitStretched(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, int x1, int y1, int x2,
                  int y2, const RasterBlend &blend) {
  if (!TargetUsable(dst, clip) || !SourceUsable(src)) return 0;
  const bool mirror_x = x2 < x1, mirror_y = y2 < y1;
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int64_t dw = right - left, dh = bottom - top;
  if (dw == 0 || dh == 0) return 0;
  if (dw == src.width && dh == src.height && !mirror_x && !mirror_y)
    return BlitPlain(dst, clip, src, static_cast<int>(left), static_cast<int>(top), blend);
  const int64_t l = std::max<int64_t>(left, clip.left), r = std::min<int64_t>(right, clip.right);
  const int64_t t = std::max<int64_t>(top, clip.top), b = std::min<int64_t>(bottom, clip.bottom);
  if (l >= r || t >= b) return 0;
  Prepared prep;
  if (!Prepare(blend, &src, &prep)) return 0;
  const SpanFn fn = SelectSpan(kAddrColumns, dst.kind, src.kind, prep.op, prep.bright, blend.transparent);
  if (!fn) return 0;

  // Sizes are below 2^15 and 2^33, so (dw << 16) / sw >= 4 and every
  // product fits 64 bits; a source index can never reach the source's size,
  // but it is bounded anyway.
  const uint64_t step_x = (static_cast<uint64_t>(dw) << 16) / static_cast<uint64_t>(src.width);
  const uint64_t step_y = (static_cast<uint64_t>(dh) << 16) / static_cast<uint64_t>(src.height);
  std::vector<int32_t> &cols = ColumnTable();
  cols.resize(static_cast<size_t>(r - l));
  StretchWalk wx(step_x, static_cast<uint64_t>(l - left));
  for (size_t i = 0; i < cols.size(); i++, wx.Next()) {
    const int32_t c = static_cast<int32_t>(std::min<uint64_t>(wx.q, static_cast<uint64_t>(src.width - 1)));
    cols[i] = mirror_x ? src.width - 1 - c : c;
  }
  Span span;
  span.count = static_cast<int>(r - l);
  span.columns = cols.data();
  StretchWalk wy(step_y, static_cast<uint64_t>(t - top));
  SpanBatch batch(fn, prep.setup, span);
  for (int64_t row = t; row < b; row++, wy.Next()) {
    int sy = static_cast<int>(std::min<uint64_t>(wy.q, static_cast<uint64_t>(src.height - 1)));
    if (mirror_y) sy = src.height - 1 - sy;
    Span &next = batch.Next();
    next.dst = TargetAt(dst, static_cast<int>(l), static_cast<int>(row));
    next.src = src.pixels + static_cast<intptr_t>(sy) * src.pitch;
    batch.Commit();
  }
  return static_cast<int>(b - t);
}

namespace {

// Sanity limits of the rotated draw: beyond them nothing can land on a
// target of at most kRasterMaxDimension pixels, or the fixed-point
// arithmetic would leave its range; such draws draw nothing.
constexpr double kCentreLimit = 16777216.0;  // 2^24
constexpr double kScaleMin = 1.0 / 65536, kScaleMax = 65536.0;

bool RotationUsable(double cx, double cy, double scale, double angle) {
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(scale) || !std::isfinite(angle)) return false;
  if (std::fabs(cx) > kCentreLimit || std::fabs(cy) > kCentreLimit) return false;
  const double s = std::fabs(scale);
  return s >= kScaleMin && s <= kScaleMax;
}

}  // namespace

int BlitRotated(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, double cx, double cy,
                double scale, double angle, bool turn, const RasterBlend &blend) {
  if (!TargetUsable(dst, clip) || !SourceUsable(src)) return 0;
  if (!RotationUsable(cx, cy, scale, angle)) return 0;
  const int64_t icx = static_cast<int64_t>(cx), icy = static_cast<int64_t>(cy);
  const double sin_a = std::sin(angle), cos_a = std::cos(angle);
  const int64_t w = src.width, h = src.height;

  if (turn) {
    // Corners of the turned picture, each (centre << 18) plus its rotated
    // offset; the mirrored order swaps left and right.
    const double hw = w * scale / 2, hh = h * scale / 2;
    const double off[4][2] = {{hw, -hh}, {-hw, -hh}, {-hw, hh}, {hw, hh}};
    int64_t corners[4][2];
    for (int i = 0; i < 4; i++) {
      const double ox = cos_a * off[i][0] - sin_a * off[i][1], oy = sin_a * off[i][0] + cos_a * off[i][1];
      corners[i][0] = (icx << 18) + static_cast<int64_t>(ox * 262144.0);
      corners[i][1] = (icy << 18) + static_cast<int64_t>(oy * 262144.0);
    }
    return BlitQuad(dst, clip, src, corners, blend);
  }

  // Inverse rotation scaled by 1/s of the pixel's position (dx, dy) from the
  // centre: u = (w << 17) + dx C + dy S, v = (h << 17) - dx S + dy C. The
  // pixel's own corner is what maps, so a picture of odd size at angle 0
  // and scale 1 starts w / 2 (rounded down) left of the centre.
  // Most pictures are drawn at scale 1, where the quotients are the
  // numbers themselves and the divisions can be left out.
  const bool unit = scale == 1.0;
  const int64_t c = static_cast<int64_t>((unit ? cos_a : cos_a / scale) * 262144.0);
  const int64_t s = static_cast<int64_t>((unit ? sin_a : sin_a / scale) * 262144.0);
  AffineMap m;
  m.ux = c;
  m.uy = s;
  m.vx = -s;
  m.vy = c;
  m.u0 = (w << 17) - icx * c - icy * s;
  m.v0 = (h << 17) + icx * s - icy * c;
  const double ey = (std::fabs(sin_a) * w + std::fabs(cos_a) * h) * std::fabs(scale) / 2;
  return BlitAffine(dst, clip, src, m, static_cast<double>(icy) - ey, static_cast<double>(icy) + ey, blend);
}

int BlitQuad(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, const int64_t corners[4][2],
             const RasterBlend &blend) {
  if (!TargetUsable(dst, clip) || !SourceUsable(src)) return 0;
  constexpr double kFix = 262144.0;
  const double p0x = corners[0][0] / kFix, p0y = corners[0][1] / kFix;
  const double e1x = (corners[1][0] - corners[0][0]) / kFix, e1y = (corners[1][1] - corners[0][1]) / kFix;
  const double e2x = (corners[3][0] - corners[0][0]) / kFix, e2y = (corners[3][1] - corners[0][1]) / kFix;
  const double det = e1x * e2y - e1y * e2x;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return 0;
  // Source position of target point q: u = w cross(q - P0, E2) / det,
  // v = h cross(E1, q - P0) / det; a pixel maps its corner, as in the
  // unturned rotated draw, so that turning keeps a picture in place.
  const double w = src.width, h = src.height;
  const double ux = w * e2y / det, uy = -w * e2x / det;
  const double vx = -h * e1y / det, vy = h * e1x / det;
  const double u0 = -(ux * p0x + uy * p0y);
  const double v0 = -(vx * p0x + vy * p0y);
  const double limit = 2.0e18;
  const double vals[6] = {ux * kFix, uy * kFix, vx * kFix, vy * kFix, u0 * kFix, v0 * kFix};
  for (double v : vals)
    if (!std::isfinite(v) || std::fabs(v) > limit) return 0;
  AffineMap m;
  m.ux = static_cast<int64_t>(vals[0]);
  m.uy = static_cast<int64_t>(vals[1]);
  m.vx = static_cast<int64_t>(vals[2]);
  m.vy = static_cast<int64_t>(vals[3]);
  // A mirrored quadrilateral walks u the other way; one unit less keeps the
  // edge rule, so it covers exactly the pixels the unmirrored one covers.
  m.u0 = static_cast<int64_t>(std::floor(vals[4])) - (det < 0 ? 1 : 0);
  m.v0 = static_cast<int64_t>(std::floor(vals[5]));
  double y_lo = corners[0][1], y_hi = corners[0][1];
  for (int i = 1; i < 4; i++) {
    y_lo = std::min(y_lo, static_cast<double>(corners[i][1]));
    y_hi = std::max(y_hi, static_cast<double>(corners[i][1]));
  }
  return BlitAffine(dst, clip, src, m, y_lo / kFix, y_hi / kFix, blend);
}

int FillRect(const RasterTarget &dst, const ClipRect &clip, int x1, int y1, int x2, int y2, uint32_t colour,
             const RasterBlend &blend) {
  if (!TargetUsable(dst, clip)) return 0;
  const int64_t l = std::max<int64_t>(std::min(x1, x2), clip.left), r = std::min<int64_t>(std::max(x1, x2), clip.right);
  const int64_t t = std::max<int64_t>(std::min(y1, y2), clip.top), b = std::min<int64_t>(std::max(y1, y2), clip.bottom);
  if (l >= r || t >= b) return 0;
  RasterBlend plain = blend;
  plain.transparent = false;
  plain.brightness = 0x00FFFFFF;
  Prepared prep;
  if (!Prepare(plain, nullptr, &prep)) return 0;
  // Brightness is applied once to the colour: (c * b) >> 8 a channel.
  const uint32_t br = (blend.brightness >> 16) & 0xFF, bg = (blend.brightness >> 8) & 0xFF, bb = blend.brightness & 0xFF;
  if ((blend.brightness & 0x00FFFFFF) != 0x00FFFFFF) {
    if (dst.kind == kTarget32) {
      colour = ((((colour >> 16) & 0xFF) * br >> 8) << 16) | ((((colour >> 8) & 0xFF) * bg >> 8) << 8) |
               ((colour & 0xFF) * bb >> 8);
    } else {
      colour = ((((colour >> 11) & 0x1F) * br >> 8) << 11) | ((((colour >> 5) & 0x3F) * bg >> 8) << 5) |
               ((colour & 0x1F) * bb >> 8);
    }
  }
  if (dst.kind == kTarget16) colour &= 0xFFFF;
  prep.setup.solid = colour;
  const SpanFn fn = SelectSpan(kAddrLinear, dst.kind, kSrcSolid, prep.op, false, false);
  if (!fn) return 0;
  Span span;
  span.count = static_cast<int>(r - l);
  SpanBatch batch(fn, prep.setup, span);
  for (int64_t row = t; row < b; row++) {
    batch.Next().dst = TargetAt(dst, static_cast<int>(l), static_cast<int>(row));
    batch.Commit();
  }
  return static_cast<int>(b - t);
}

int OutlineRect(const RasterTarget &dst, const ClipRect &clip, int x1, int y1, int x2, int y2, uint32_t colour,
                const RasterBlend &blend) {
  const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  if (l == r || t == b) return 0;
  // Top, bottom, then the sides between them, so corners are drawn once
  // even when blending.
  int spans = FillRect(dst, clip, l, t, r, t + 1, colour, blend);
  if (int64_t{b} - t > 1) spans += FillRect(dst, clip, l, b - 1, r, b, colour, blend);
  if (int64_t{b} - t > 2) {
    spans += FillRect(dst, clip, l, t + 1, l + 1, b - 1, colour, blend);
    if (int64_t{r} - l > 1) spans += FillRect(dst, clip, r - 1, t + 1, r, b - 1, colour, blend);
  }
  return spans;
}

}  // namespace ferro
