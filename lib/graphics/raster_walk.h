// raster_walk.h - the rows of an affine draw: for each target row, the run
// of pixels whose sample lies inside the source. The geometry sets the walk
// up (raster.cpp); a small turned sprite is mostly per-row work, so the span
// loops walk an uncut draw's rows themselves, with no list of spans between.
//
// Included before any instruction set is selected, so that its inline
// functions are the same plain code in every file.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/raster.h"

namespace ferro {

// The x of each row, in turn, for which 0 <= a + x k < limit, where a
// grows by `step` from row to row, for k != 0. An axis with k < 0 is walked
// as its mirror: a - x K lies in [0, limit) exactly when
// (limit - 1 - a) + x K does. With q = floor(a / k) and
// limit - 1 = qL k + rL, floor((limit - 1 - a) / k) = qL - q - (r > rL), so
// the run is -q <= x <= qL - q - (r > rL). q and r are walked in integers
// row by row, without branches: the carries follow no pattern a branch
// would learn.
struct AxisWalk {
  int64_t neg_q = 0, r = 0;  // -q, kept so, which saves a step a row
  int64_t k = 1;
  int64_t step_q = 1, step_r_less_k = -1;  // floor(step / k) + 1, step mod k - k
  int64_t run_end = int64_t{1} << 48;      // qL + 1
  int64_t r_limit = 0;                     // rL
  double inverse = 1.0;                    // 1 / k
  // Without Start the walk leaves every x in.
  void Start(int64_t a, int64_t step, int64_t k_in, int64_t limit);
  // Narrows [*xs, *xe) to the current row's run.
  [[gnu::always_inline]] void Narrow(int64_t *xs, int64_t *xe) const {
    *xs = std::max(*xs, neg_q);
    *xe = std::min(*xe, run_end + neg_q - (r > r_limit ? 1 : 0));
  }
  [[gnu::always_inline]] void Next() {
    // r + dr - k, and all ones in `none` when that is negative (no carry).
    const int64_t over = r + step_r_less_k, none = over >> 63;
    r = over + (k & none);
    neg_q -= step_q + none;
  }
};

// An affine draw's rows, ready to walk: target pixel x of the row at `line`
// samples source position (au + x ux, av + x vx) in 18-bit fixed point, and
// the next row starts (uy, vy) further on.
struct AffineRowWalk {
  uint8_t *line = nullptr, *end = nullptr;  // the first row's pixel 0; one row past the last
  intptr_t pitch = 0;
  int64_t rows = 0;             // (end - line) / pitch
  int64_t left = 0, right = 0;  // the clip's columns
  int64_t au = 0, av = 0, ux = 0, vx = 0, uy = 0, vy = 0;
  AxisWalk u, v;
  const uint8_t *src = nullptr;  // the source rectangle's top-left pixel
  int src_pitch = 0;
};

// Calls row(dst, count, u, v) for each row with pixels, top to bottom, with
// the row's first pixel and its source position (modulo 2^32); returns the
// number of such rows and adds their pixels to *pixels. Everything walked
// lives in locals: kept in the walk structure, every store the row makes
// would make the compiler read it back.
template <int kBytes, class Row>
[[gnu::always_inline]] inline int WalkAffineRows(const AffineRowWalk &w, uint64_t *pixels, Row &&row) {
  const intptr_t pitch = w.pitch;
  const int64_t ux = w.ux, vx = w.vx, uy = w.uy, vy = w.vy, left = w.left, right = w.right;
  AxisWalk u = w.u, v = w.v;
  int64_t au = w.au, av = w.av;
  uint8_t *const end = w.end;
  int rows = 0;
  uint64_t count = 0;
  for (uint8_t *line = w.line; line != end; line += pitch, au += uy, av += vy, u.Next(), v.Next()) {
    int64_t run_s = left, run_e = right;
    u.Narrow(&run_s, &run_e);
    v.Narrow(&run_s, &run_e);
    if (run_s >= run_e) continue;
    const int n = static_cast<int>(run_e - run_s);
    row(line + static_cast<intptr_t>(run_s) * kBytes, n, static_cast<uint32_t>(au + run_s * ux),
        static_cast<uint32_t>(av + run_s * vx));
    rows++;
    count += static_cast<uint64_t>(n);
  }
  *pixels += count;
  return rows;
}

// The rows of an affine draw cut to its source's cover: each row's run
// lies within four walks (u, v, u + v and u - v), from `line` on.
struct CutRowWalk {
  uint8_t *line = nullptr, *end = nullptr;
  intptr_t pitch = 0;
  int64_t left = 0, right = 0;
  int64_t au = 0, av = 0, ux = 0, vx = 0, uy = 0, vy = 0;
  AxisWalk walks[4];
};

// Hands a cut draw's rows to `fn` as spans like `shared`, in groups;
// returns the spans drawn and adds their pixels to *pixels, or returns -1,
// drawing nothing, where the rows must be walked one by one.
using CutRowsFn = int (*)(const CutRowWalk &walk, const Span &shared, SpanFn fn, const PixelSetup &setup,
                          uint64_t *pixels);

// Draws the rows of an uncut affine draw; returns the rows drawn and adds
// their pixels to *pixels.
using AffineRowsFn = int (*)(const AffineRowWalk &walk, const PixelSetup &setup, uint64_t *pixels);

// The reference loop for a combination (nullptr where there is none).
AffineRowsFn ScalarAffineRows(int target, int source, int op, bool bright, bool transparent);
// The selected loop; `level` caps the vector code used, as for SelectSpan.
AffineRowsFn SelectAffineRows(int target, int source, int op, bool bright, bool transparent, int level = -1);

}  // namespace ferro
