// raster_kernel.h - the vector span loop, written once over an instruction
// set description `Isa` (lanes of 32-bit pixels, lane masks, masked loads,
// stores and gathers). Each raster_<isa>.cpp includes it inside an
// anonymous namespace after selecting its instruction set, so each gets its
// own private instantiations.
//
// Covers 32-bit targets with 32-bit sources (with or without alpha), every
// operation, brightness and transparency, and every addressing; and the
// 8-bit alpha copy of one-colour pictures under affine addressing (whose
// lanes up to PixelSetup::faint count as transparent). Each lane
// computes exactly the reference formula of blend.h; masked-off lanes
// change no target pixel, and lanes past the row's end neither read the
// source nor touch the target (an instruction set without masked memory
// access may read and rewrite, unchanged, lanes before it).
//
// Requires <cstdint>, <cstdlib>, <cstring>, <new>, <type_traits>, the
// instruction set's intrinsics, graphics/raster.h and graphics/raster_walk.h
// before inclusion.

template <class I>
struct VecOps {
  using V = typename I::V;
  // floor(x / 255) for 0 <= x <= 65025.
  static V Div255(V x) { return I::Srli(I::Add(I::Mullo(x, I::Set1(257)), I::Set1(257)), 16); }
  static V Channel(V px, int shift) { return I::And(I::Srli(px, shift), I::Set1(0xFF)); }
  static V Compose(V r, V g, V b) { return I::Or(I::Or(I::Slli(r, 16), I::Slli(g, 8)), b); }
};

// `White`: an alpha copy of white pixels mixed without brightness, where
// every channel moves up from the target by (255 - d) w >> 16: an unsigned
// product, no sign to correct (the fog is drawn so).
//
// `rows(row)` calls row(dst, count, src, columns, forward, u, v) for each
// row to draw; `first` holds what the rows share (du, dv, src_pitch).
//
// `AnyPitch` false: the caller has made sure the source's pitch is below
// 2^15, and the loop for longer pitches is not built.
//
// `Light`: an alpha blend whose parameter is below 128, so that every
// weight fits 15 bits and the signed high multiply needs no correction
// (faint blends such as fog and afterimages are drawn so).
template <class I, int Addr, int Src, int Op, bool Bright, bool Transparent, bool AnyPitch = true, bool White = false,
          bool Light = false, class Rows>
void VectorRows(const Rows &rows, const Span &first, const PixelSetup &ps) {
  if constexpr (Src == kSrcAlpha8 && !Bright && (Op == kOpCopy || Op == kOpAlpha) && !White) {
    if (ps.solid == 0x00FFFFFF)
      return VectorRows<I, Addr, Src, Op, Bright, Transparent, AnyPitch, true>(rows, first, ps);
  }
  if constexpr (Op == kOpAlpha && !White && !Light) {
    if (ps.param < 128) return VectorRows<I, Addr, Src, Op, Bright, Transparent, AnyPitch, false, true>(rows, first, ps);
  }
  using V = typename I::V;
  using M = typename I::M;
  using Ops = VecOps<I>;
  constexpr int N = I::kLanes;
  constexpr bool kAlpha = Src == kSrcArgb || Src == kSrcAlpha8;
  // Bytes a source pixel takes: alpha copies are read 4 bytes at a time and
  // keep the first.
  [[maybe_unused]] constexpr int kShift = Src == kSrcAlpha8 ? 0 : 2;
  const V solid = I::Set1(static_cast<int>(ps.solid));
  const V lane = I::Iota();
  const V p = I::Set1(ps.param);
  const V br = I::Set1(ps.bright_r), bg = I::Set1(ps.bright_g), bb = I::Set1(ps.bright_b);
  const V key = I::Set1(static_cast<int>(ps.key & 0x00FFFFFFu));
  const V low24 = I::Set1(0x00FFFFFF);
  const V ff = I::Set1(255);
  const V faint = I::Set1(ps.faint);

  // What the rows of one draw share.
  const V lane_du = I::Mullo(lane, I::Set1(static_cast<int>(first.du)));
  const V lane_dv = I::Mullo(lane, I::Set1(static_cast<int>(first.dv)));
  const V du_n = I::Set1(static_cast<int>(first.du * N)), dv_n = I::Set1(static_cast<int>(first.dv * N));
  const V pitch = I::Set1(first.src_pitch);
  // Row numbers are below 2^14: with a pitch below 2^15 one 16-bit
  // multiply-add gives the row offset.
  [[maybe_unused]] const bool short_pitch = first.src_pitch < 32768;

  // The white alpha copy: each channel d moves up by (255 - d) w >> 16, an
  // unsigned product with no sign to correct. The alpha goes into both
  // 16-bit halves of its lane (a * 65537, in the same order as a), so one
  // 16-bit multiply gives the weight in both; green is taken in place,
  // where the high product is (g w) >> 8 and its upper byte
  // ((g w) >> 16) << 8. kHalves puts a 16-bit value in both halves of a
  // lane.
  constexpr uint32_t kHalves = 65537;
  [[maybe_unused]] const V faint2 = I::Set1(static_cast<int>(static_cast<uint32_t>(ps.faint) * kHalves));
  [[maybe_unused]] const V ff2 = I::Set1(static_cast<int>(255 * kHalves));
  [[maybe_unused]] const V p2 = I::Set1(static_cast<int>(static_cast<uint32_t>(ps.param) * kHalves));
  [[maybe_unused]] auto WhiteStep = [&](V s, uint32_t *at, M m, auto load, auto whole) {
    const V a2 = I::SpreadLowByte(s);
    M keep = m;
    if constexpr (Transparent) keep = I::AndMask(keep, I::Greater(a2, faint2));
    // A whole vector is mixed even when no lane is kept (see below).
    if constexpr (!decltype(whole)::value) if (I::None(keep)) return;
    const V dst = load(at);
    V w2;
    if constexpr (Op == kOpCopy) w2 = I::Slli(a2, 8);
    // An opaque pixel mixes at p << 8: its alpha counts as 256 there.
    else if constexpr (Transparent) w2 = I::Mullo16(I::Increment16Where(I::Eq(a2, ff2), a2), p2);
    else w2 = I::Mullo16(a2, p2);
    const V g_mask = I::Set1(0x0000FF00);
    // 255 - d in each channel: the complement of d under the channel's mask.
    const V up_rb = I::MulHiU16(I::AndNot(dst, I::Set1(0x00FF00FF)), w2);
    const V up_g = I::And(I::MulHiU16(I::AndNot(dst, g_mask), w2), g_mask);
    V out = I::Add(I::And(dst, low24), I::Or(up_rb, up_g));
    // Under the transparent flag an opaque lane of a copy is the white
    // pixel itself, alpha byte and all.
    if constexpr (Op == kOpCopy && Transparent) out = I::Select(I::Eq(a2, ff2), I::Or(I::Slli(s, 24), solid), out);
    I::StoreMasked(reinterpret_cast<uint8_t *>(at), keep, out);
  };

  // `short_rows`: the pitch test, made once a call: left to the compiler,
  // it stays in the step loop.
  auto run = [&](auto short_rows) {
    rows([&](uint32_t *const d, const int count, const uint8_t *const src, const int32_t *const columns,
             const bool forward, const uint32_t u0, const uint32_t v0) {
      V u = I::Add(I::Set1(static_cast<int>(u0)), lane_du);
      V v = I::Add(I::Set1(static_cast<int>(v0)), lane_dv);

      // Lanes i.. under mask m; `Whole` when all N lie inside the row, so the
      // mask is all ones and plain loads serve.
      auto step = [&](int i, M m, auto whole) {
        constexpr bool kWhole = decltype(whole)::value;
        auto load = [&](const void *at) {
          if constexpr (kWhole) return I::Load(static_cast<const uint8_t *>(at));
          else return I::LoadMasked(static_cast<const uint8_t *>(at), m);
        };
        V s;
        if constexpr (Addr == kAddrLinear) {
          if (forward) {
            s = load(src + static_cast<intptr_t>(i) * 4);
          } else {
            const V off = I::Slli(I::Sub(I::Setzero(), I::Add(I::Set1(i), lane)), 2);
            s = I::Gather(src, off, m);
          }
        } else if constexpr (Addr == kAddrColumns) {
          const V cols = load(columns + i);
          s = I::Gather(src, I::Slli(cols, 2), m);
        } else {
          const V row = I::Srli(v, 18);
          const V row_off = decltype(short_rows)::value ? I::Madd16(row, pitch) : I::Mullo(row, pitch);
          s = I::Gather(src, I::Add(row_off, I::Slli(I::Srli(u, 18), kShift)), m);
          u = I::Add(u, du_n);
          v = I::Add(v, dv_n);
        }
        if constexpr (White) {
          WhiteStep(s, d + i, m, load, whole);
          return;
        }
        M keep = m;
        V a = ff;
        if constexpr (Src == kSrcAlpha8) {
          // The copy's byte, then the pixel it stands for.
          a = I::And(s, ff);
          s = I::Or(I::Slli(s, 24), solid);
          if constexpr (Transparent) keep = I::AndMask(keep, I::Greater(a, faint));
        } else if constexpr (kAlpha) {
          a = I::Srli(s, 24);
          // a is below 256: a signed compare tests a != 0 in one step.
          if constexpr (Transparent) keep = I::AndMask(keep, I::Greater(a, I::Setzero()));
        } else if constexpr (Transparent) {
          keep = I::AndMask(keep, I::NotEq(I::And(s, low24), key));
        }
        // Only the row's last lanes skip the mix when none is kept: inside the
        // row a branch on what the gather brought back mispredicts often
        // enough that each miss waits out the gather, which costs more than
        // the mix; the store then writes no lane.
        if constexpr (!kWhole) if (I::None(keep)) return;

        // The target is read under the span's mask, not the kept lanes, so the
        // load need not wait for the gather and the transparency test; lanes
        // dropped since are computed and never stored.
        const V dst = load(d + i);
        // a = 255 takes the plain formula: always for add, subtract and
        // multiply, under the transparent flag for copy and alpha.
        M opaque = I::All();
        if constexpr (kAlpha) {
          if constexpr (Transparent || Op >= kOpAdd) opaque = I::Eq(a, ff);
          else opaque = I::NoneMask();
        }

        // An alpha copy's colour is the same in every lane.
        const V colour = Src == kSrcAlpha8 ? solid : s;
        V sr = Ops::Channel(colour, 16), sg = Ops::Channel(colour, 8), sb = Ops::Channel(colour, 0);
        if constexpr (Bright) {
          sr = Ops::Div255(I::Mullo(sr, br));
          sg = Ops::Div255(I::Mullo(sg, bg));
          sb = Ops::Div255(I::Mullo(sb, bb));
        }
        const V dr = Ops::Channel(dst, 16), dg = Ops::Channel(dst, 8), db = Ops::Channel(dst, 0);
        V out;
        if constexpr (Op == kOpCopy && !kAlpha) {
          out = Bright ? Ops::Compose(sr, sg, sb) : s;
        } else if constexpr (Op == kOpCopy) {
          // A copy weighs by a / 256: d + ((s - d) a >> 8), an arithmetic
          // shift, is (d (256 - a) + s a) >> 8, whose terms and sum stay below
          // 2^16, so plain 16-bit multiplies give it with no sign to correct.
          // Red and blue go in the 16-bit halves of each lane; green goes in
          // the low half beside the alpha byte, whose product is dropped.
          const V a2 = I::SpreadLowByte(a);
          const V rest2 = I::Sub(I::Set1(static_cast<int>(256 * kHalves)), a2);
          const V low_rb = I::Set1(0x00FF00FF);
          const V src_rb = Bright ? I::Or(I::Slli(sr, 16), sb) : I::And(colour, low_rb);
          const V src_g = Bright ? sg : I::Srli16(colour, 8);
          const V rb = I::Srli16(I::Add16(I::Mullo16(I::And(dst, low_rb), rest2), I::Mullo16(src_rb, a2)), 8);
          const V g = I::Add16(I::Mullo16(I::Srli16(dst, 8), rest2), I::Mullo16(src_g, a2));
          out = I::Or(rb, I::And(g, I::Set1(0x0000FF00)));
          out = I::Select(opaque, Bright ? Ops::Compose(sr, sg, sb) : s, out);
        } else if constexpr (Op == kOpAlpha) {
          // a and p are below 256, so a 16-bit multiply gives a * p whole.
          const V w = kAlpha ? I::Select(opaque, I::Slli(p, 8), I::Mullo16(a, p)) : I::Slli(p, 8);
          // d + ((s - d) w >> 16) on red and blue together, then green, in the
          // 16-bit halves of each lane. The signed high multiply reads a weight
          // of 2^15 or more as w - 2^16, which takes s - d once too often;
          // adding s - d back there gives the exact floor.
          const V w2 = I::Or(w, I::Slli(w, 16));
          [[maybe_unused]] const V wide = I::Srai16(w2, 15);
          auto mix = [&](V dc, V sc) {
            const V diff = I::Sub16(sc, dc);
            if constexpr (Light) return I::Add16(dc, I::MulHi16(diff, w2));
            else return I::Add16(dc, I::Add16(I::MulHi16(diff, w2), I::And(diff, wide)));
          };
          const V low_rb = I::Set1(0x00FF00FF);
          const V src_rb = Bright ? I::Or(I::Slli(sr, 16), sb) : I::And(colour, low_rb);
          out = I::Or(mix(I::And(dst, low_rb), src_rb), I::Slli(mix(dg, sg), 8));
        } else if constexpr (Op == kOpAdd || Op == kOpSub) {
          auto term = [&](V sc) {
            const V full = Ops::Div255(I::Mullo(p, sc));
            if constexpr (!kAlpha) return full;
            else return I::Select(opaque, full, I::Srli(I::Mullo(p, I::Mullo(a, sc)), 16));
          };
          const V t = Ops::Compose(term(sr), term(sg), term(sb));
          if constexpr (Op == kOpAdd) {
            const V fe = I::Set1(0x00FEFEFF);
            const V sum = I::Add(I::And(t, fe), I::And(dst, fe));
            const V l = I::And(sum, I::Set1(0x01FFFFFF));
            const V sat = I::Sub(I::And(l, I::Set1(0x01010100)), I::And(I::Srli(l, 8), I::Set1(0x00010101)));
            out = I::Or(I::Or(sum, sat), I::And(I::Or(dst, t), I::Set1(0x00010100)));
          } else {
            const V e = I::Sub(I::Or(dst, I::Set1(0x01010100)), I::And(t, I::Set1(0x00FEFEFF)));
            const V g = I::And(e, I::Set1(0x01010100));
            out = I::And(e, I::Sub(g, I::Srli(g, 8)));
          }
        } else {
          auto mul = [&](V dc, V sc) {
            const V ds = I::Mullo(dc, sc);
            if constexpr (!kAlpha) return I::Srli(ds, 8);
            else return I::Select(opaque, I::Srli(ds, 8), I::Srli(I::Mullo(ds, a), 16));
          };
          out = Ops::Compose(mul(dr, sr), mul(dg, sg), mul(db, sb));
        }
        I::StoreMasked(reinterpret_cast<uint8_t *>(d + i), keep, out);
      };

      int i = 0;
      for (; i + N <= count; i += N) step(i, I::All(), std::true_type{});
      if (i < count) step(i, I::FirstN(count - i), std::false_type{});
    });
  };
  // Only affine rows have a pitch to choose by: the other addressings build
  // one loop.
  if constexpr (Addr != kAddrAffine || !AnyPitch) {
    run(std::true_type{});
  } else {
    if (short_pitch) run(std::true_type{});
    else run(std::false_type{});
  }
}

template <class I, int Addr, int Src, int Op, bool Bright, bool Transparent>
void VectorSpan(const Span *spans, int nspans, const PixelSetup &ps) {
  auto rows = [&](auto &&row) {
    for (int k = 0; k < nspans; k++) {
      // The span's fields are passed as values: every store to the target
      // could otherwise make the compiler read them again.
      const Span &span = spans[k];
      row(reinterpret_cast<uint32_t *>(span.dst), span.count, span.src, span.columns, span.src_step == 1, span.u,
          span.v);
    }
  };
  VectorRows<I, Addr, Src, Op, Bright, Transparent>(rows, spans[0], ps);
}

// An uncut affine draw's rows, W at a time in lanes of doubles. Row j of an
// axis walk has r_j = (r_0 + j dr) mod k and -q_j = -q_0 - j floor(step / k)
// - floor((r_0 + j dr) / k), with dr = step mod k (see AxisWalk::Next), so
// each row's run follows from the first row's walk, with no chain from row
// to row as in WalkAffineRows. The integers stay exact in doubles below
// 2^53, and each floor is one rounding with no correction (see Narrow). A
// walk whose values could leave that range is walked row by row.
template <int W>
struct WalkLanes {
  typedef double D __attribute__((vector_size(W * 8)));
  typedef int32_t S __attribute__((vector_size(W * 4)));
  typedef uint32_t U __attribute__((vector_size(W * 4)));

  // Kept as single values and spread across the lanes where they are used
  // (a broadcast operand costs nothing there): a draw of a small sprite
  // would otherwise store a full vector for each.
  double neg_q, whole_steps, inverse, r, dr, run_end_less, half_less, limit_less;

  // Whether every value the lanes take over `rows` rows is an exact double,
  // and k small enough for Narrow's rounding. The products stay below
  // 2^113: no division is needed to bound them.
  static bool Exact(const AxisWalk &a, int64_t rows) {
    constexpr int64_t kExact = int64_t{1} << 50;
    const __int128 span = rows + 2;
    return span < (1 << 15) && a.k < (int64_t{1} << 30) && a.k * span < kExact && std::llabs(a.neg_q) < kExact &&
           std::llabs(a.run_end) < kExact && std::llabs(a.step_q - 1) * span < kExact;
  }

  explicit WalkLanes(const AxisWalk &a)
      : neg_q(static_cast<double>(a.neg_q)),
        whole_steps(static_cast<double>(a.step_q - 1)),
        inverse(a.inverse),
        r(static_cast<double>(a.r)),
        dr(static_cast<double>(a.step_r_less_k + a.k)),
        run_end_less(static_cast<double>(a.run_end - 1)),
        half_less(0.5 * a.inverse - 0.5),
        limit_less(-(static_cast<double>(a.r_limit) + 0.5) * a.inverse - 0.5) {}

  // AxisWalk::Narrow for the rows numbered `row` from the walk's first.
  // Row j's carries are floor(n / k), n = r + j dr, and the run's end
  // drops by one more where n mod k > rL: it takes floor((n - rL - 1) / k)
  // + 1 in all. For an integer m, (m + 1/2) / k - 1/2 lies at least 1/(2k)
  // from the nearest half-integer, and rounding it to the nearest integer
  // gives floor(m / k). n / k stays below 2^16 and k below 2^30, so the
  // products' rounding (under 2^-35, fused or not) never reaches that far.
  void Narrow(D row, D *xs, D *xe) const {
    const D round = D{} + 6755399441055744.0;  // 1.5 * 2^52: x + round - round rounds x, |x| < 2^51
    const D n = (D{} + r) + row * dr;
    const D carries = ((n * inverse + half_less) + round) - round;
    const D end_carries = ((n * inverse + limit_less) + round) - round;
    const D base = neg_q - row * whole_steps;
    const D start = base - carries;
    *xs = start > *xs ? start : *xs;
    const D end = (base + run_end_less) - end_carries;
    *xe = end < *xe ? end : *xe;
  }
};

// W rows' runs: each row's first pixel, its pixels (0 or less: none) and
// its first sample, modulo 2^32.
template <int W>
struct RunBlock {
  alignas(64) int32_t starts[W], counts[W];
  alignas(64) uint32_t us[W], vs[W];
};

// The runs of a draw's rows, W rows at a time, narrowed by F walks in
// lanes. `Walk` gives the clip's columns and the map.
template <int W>
struct LaneRuns {
  using Lanes = WalkLanes<W>;
  using D = typename Lanes::D;
  using S = typename Lanes::S;
  using U = typename Lanes::U;

  D left, right, row_number;
  U first_u, first_v, ux, vx, next_u, next_v;

  template <class Walk>
  explicit LaneRuns(const Walk &w)
      : left(D{} + static_cast<double>(w.left)),
        right(D{} + static_cast<double>(w.right)),
        ux(U{} + static_cast<uint32_t>(w.ux)),
        vx(U{} + static_cast<uint32_t>(w.vx)),
        next_u(U{} + static_cast<uint32_t>(w.uy) * W),
        next_v(U{} + static_cast<uint32_t>(w.vy) * W) {
    for (int j = 0; j < W; j++) {
      row_number[j] = j;
      first_u[j] = static_cast<uint32_t>(w.au + j * w.uy);
      first_v[j] = static_cast<uint32_t>(w.av + j * w.vy);
    }
  }

  // The next W rows' runs.
  template <int F>
  void Next(const Lanes (&forms)[F], RunBlock<W> *out) {
    D xs = left, xe = right;
    for (const Lanes &form : forms) form.Narrow(row_number, &xs, &xe);
    // Kept within the clip, so that they convert; an empty row has xe <= xs.
    xs = xs < right ? xs : right;
    xe = xe > left ? xe : left;
    const S start = __builtin_convertvector(xs, S), end = __builtin_convertvector(xe, S);
    const S length = end - start;
    const U start_u = first_u + reinterpret_cast<const U &>(start) * ux;
    const U start_v = first_v + reinterpret_cast<const U &>(start) * vx;
    std::memcpy(out->starts, &start, sizeof out->starts);
    std::memcpy(out->counts, &length, sizeof out->counts);
    std::memcpy(out->us, &start_u, sizeof out->us);
    std::memcpy(out->vs, &start_v, sizeof out->vs);
    row_number += W;
    first_u += next_u;
    first_v += next_v;
  }
};

template <int W, class Row>
[[gnu::always_inline]] inline int WalkRowsInLanes(const AffineRowWalk &w, uint64_t *pixels, Row &&row) {
  using Lanes = WalkLanes<W>;
  const int64_t rows = w.rows;
  const bool in_lanes = Lanes::Exact(w.u, rows) && Lanes::Exact(w.v, rows);
  const Lanes forms[2] = {Lanes(w.u), Lanes(w.v)};
  LaneRuns<W> runs(w);
  // The next block's runs are worked out before this block's rows are
  // drawn, so that their long chain of arithmetic runs beside the rows
  // instead of before them.
  RunBlock<W> blocks[2];
  if (in_lanes) runs.Next(forms, &blocks[0]);
  AxisWalk walk_u = w.u, walk_v = w.v;  // where the rows are walked one by one
  int64_t row_u = w.au, row_v = w.av;
  int drawn = 0;
  uint64_t count = 0;
  uint8_t *line = w.line;
  for (int64_t first = 0, b = 0; first < rows; first += W, b ^= 1) {
    const int n = static_cast<int>(std::min<int64_t>(W, rows - first));
    RunBlock<W> &block = blocks[b];
    if (in_lanes) {
      if (first + W < rows) runs.Next(forms, &blocks[b ^ 1]);
    } else {
      for (int j = 0; j < n; j++, row_u += w.uy, row_v += w.vy, walk_u.Next(), walk_v.Next()) {
        int64_t run_s = w.left, run_e = w.right;
        walk_u.Narrow(&run_s, &run_e);
        walk_v.Narrow(&run_s, &run_e);
        block.counts[j] = 0;
        if (run_s >= run_e) continue;  // the start may lie far outside the clip
        block.starts[j] = static_cast<int32_t>(run_s);
        block.counts[j] = static_cast<int32_t>(run_e - run_s);
        block.us[j] = static_cast<uint32_t>(row_u + run_s * w.ux);
        block.vs[j] = static_cast<uint32_t>(row_v + run_s * w.vx);
      }
    }
    for (int j = 0; j < n; j++, line += w.pitch) {
      if (block.counts[j] <= 0) continue;
      row(line + static_cast<intptr_t>(block.starts[j]) * 4, block.counts[j], block.us[j], block.vs[j]);
      drawn++;
      count += static_cast<uint64_t>(block.counts[j]);
    }
  }
  *pixels += count;
  return drawn;
}

// CutRowWalk's rows, W at a time in lanes, written as spans of a 32-bit
// target; -1 where a walk's values could leave the lanes' exact range.
template <int W>
int CutRowsInLanes(const CutRowWalk &w, const Span &shared, SpanFn fn, const PixelSetup &setup, uint64_t *pixels) {
  using Lanes = WalkLanes<W>;
  const int64_t rows = (w.end - w.line) / w.pitch;
  for (const AxisWalk &walk : w.walks)
    if (!Lanes::Exact(walk, rows)) return -1;
  const Lanes forms[4] = {Lanes(w.walks[0]), Lanes(w.walks[1]), Lanes(w.walks[2]), Lanes(w.walks[3])};
  LaneRuns<W> runs(w);
  RunBlock<W> block;
  constexpr int kBatch = 32;
  alignas(Span) unsigned char storage[kBatch * sizeof(Span)];
  Span *const batch = reinterpret_cast<Span *>(storage);
  int n = 0, flushed = 0;
  uint64_t count = 0;
  uint8_t *line = w.line;
  for (int64_t first = 0; first < rows; first += W) {
    runs.Next(forms, &block);
    const int in_block = static_cast<int>(std::min<int64_t>(W, rows - first));
    for (int j = 0; j < in_block; j++, line += w.pitch) {
      if (block.counts[j] <= 0) continue;
      Span *row = new (batch + n) Span(shared);
      row->dst = line + static_cast<intptr_t>(block.starts[j]) * 4;
      row->count = block.counts[j];
      row->u = block.us[j];
      row->v = block.vs[j];
      count += static_cast<uint64_t>(block.counts[j]);
      if (++n == kBatch) {
        fn(batch, n, setup);
        flushed += n;
        n = 0;
      }
    }
  }
  if (n > 0) {
    fn(batch, n, setup);
    flushed += n;
  }
  *pixels += count;
  return flushed;
}

template <class I>
CutRowsFn PickVectorCutRows() {
  if constexpr (I::kWalkLanes > 0) return &CutRowsInLanes<I::kWalkLanes>;
  else return nullptr;
}

// An uncut affine draw, its rows walked here: no span is written or read.
// A source 2^15 bytes a row or wider (8192 pixels and more) is left to the
// reference loop, so that only one loop is built for each combination.
template <class I, int Src, int Op, bool Bright, bool Transparent>
int VectorAffineRows(const AffineRowWalk &walk, const PixelSetup &ps, uint64_t *pixels) {
  if (walk.src_pitch >= 32768) return ScalarAffineRows(kTarget32, Src, Op, Bright, Transparent)(walk, ps, pixels);
  Span first;
  first.src_pitch = walk.src_pitch;
  first.du = static_cast<uint32_t>(walk.ux);
  first.dv = static_cast<uint32_t>(walk.vx);
  const uint8_t *const src = walk.src;
  int drawn = 0;
  auto rows = [&](auto &&row) {
    auto one_row = [&](uint8_t *dst, int count, uint32_t u, uint32_t v) {
      row(reinterpret_cast<uint32_t *>(dst), count, src, nullptr, true, u, v);
    };
    if constexpr (I::kWalkLanes > 0) drawn = WalkRowsInLanes<I::kWalkLanes>(walk, pixels, one_row);
    else drawn = WalkAffineRows<4>(walk, pixels, one_row);
  };
  VectorRows<I, kAddrAffine, Src, Op, Bright, Transparent, false>(rows, first, ps);
  return drawn;
}

// Vector loops exist for these sources, in this order.
constexpr int kVecSourceKinds[] = {kSrcArgb, kSrcXrgb, kSrcAlpha8};
constexpr int kVecSources = 3;
constexpr int kVecCombos = int{kAddrCount} * kVecSources * int{kOpCount} * 2 * 2;

constexpr int VecSourceSlot(int source) {
  for (int i = 0; i < kVecSources; i++)
    if (kVecSourceKinds[i] == source) return i;
  return -1;
}

template <class I, int K>
constexpr SpanFn VectorEntry() {
  constexpr int kO = kOpCount;
  constexpr int trans = K % 2, bright = (K / 2) % 2, op = (K / 4) % kO, src = kVecSourceKinds[(K / 4 / kO) % kVecSources],
                addr = K / 4 / kO / kVecSources;
  if constexpr (src == kSrcAlpha8 && addr != kAddrAffine) return nullptr;
  else return &VectorSpan<I, addr, src, op, bright != 0, trans != 0>;
}

template <class I, size_t... K>
constexpr std::array<SpanFn, sizeof...(K)> VectorTable(std::index_sequence<K...>) {
  return {VectorEntry<I, static_cast<int>(K)>()...};
}

constexpr int kVecRowCombos = kVecSources * int{kOpCount} * 2 * 2;

template <class I, int K>
constexpr AffineRowsFn VectorRowsEntry() {
  constexpr int kO = kOpCount;
  constexpr int trans = K % 2, bright = (K / 2) % 2, op = (K / 4) % kO, src = kVecSourceKinds[K / 4 / kO];
  return &VectorAffineRows<I, src, op, bright != 0, trans != 0>;
}

template <class I, size_t... K>
constexpr std::array<AffineRowsFn, sizeof...(K)> VectorRowsTable(std::index_sequence<K...>) {
  return {VectorRowsEntry<I, static_cast<int>(K)>()...};
}

template <class I>
SpanFn PickVectorSpan(int addressing, int target, int source, int op, bool bright, bool transparent) {
  static constexpr std::array<SpanFn, kVecCombos> table = VectorTable<I>(std::make_index_sequence<kVecCombos>());
  const int slot = VecSourceSlot(source);
  if (target != kTarget32 || slot < 0) return nullptr;
  if (addressing < 0 || addressing >= kAddrCount || op < 0 || op >= kOpCount) return nullptr;
  const int k = (((addressing * kVecSources + slot) * int{kOpCount} + op) * 2 + (bright ? 1 : 0)) * 2 + (transparent ? 1 : 0);
  return table[k];
}

template <class I>
AffineRowsFn PickVectorAffineRows(int target, int source, int op, bool bright, bool transparent) {
  static constexpr std::array<AffineRowsFn, kVecRowCombos> table =
      VectorRowsTable<I>(std::make_index_sequence<kVecRowCombos>());
  const int slot = VecSourceSlot(source);
  if (target != kTarget32 || slot < 0 || op < 0 || op >= kOpCount) return nullptr;
  return table[((slot * int{kOpCount} + op) * 2 + (bright ? 1 : 0)) * 2 + (transparent ? 1 : 0)];
}
