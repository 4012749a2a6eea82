// Text composition: rows of glyph coverage put onto pixels a word at a time
// give exactly the pixels of the per-pixel operation, on every kind of
// target text is drawn on.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/font_compose.h"
#include "graphics/graph_color.h"

using namespace ferro;

namespace {

// Coverage the way glyph rows have it: runs of nothing, of full coverage,
// of anti-aliased levels and of scattered single pixels.
std::vector<uint8_t> RandomCoverage(std::mt19937 &rng, int n) {
  std::vector<uint8_t> cov;
  while (static_cast<int>(cov.size()) < n) {
    const int kind = static_cast<int>(rng() % 4);
    const int run = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < run && static_cast<int>(cov.size()) < n; k++) {
      const uint8_t level = static_cast<uint8_t>(rng() % 65);
      cov.push_back(kind == 0 ? 0 : kind == 1 ? 64 : kind == 2 ? level : rng() % 4 ? 0 : level);
    }
  }
  return cov;
}

// Rows of every length up to a few words, at every alignment, with pixels
// beyond both ends that must stay as they were. The coverage ends where its
// buffer ends, so reading past the row shows under the address sanitizer.
template <class Px, class MakeOp>
void ExpectRowsMatchPerPixel(MakeOp make_op) {
  constexpr int kFence = 8;
  std::mt19937 rng(20261213);
  for (int round = 0; round < 3000; round++) {
    const int n = static_cast<int>(rng() % 50);
    const int offset = static_cast<int>(rng() % 8);
    const auto op = make_op(static_cast<uint32_t>(rng()));
    const std::vector<uint8_t> cov = RandomCoverage(rng, n);
    std::vector<Px> pixels(static_cast<size_t>(n + offset + 2 * kFence));
    for (Px &p : pixels) p = static_cast<Px>(rng());
    std::vector<Px> expected = pixels;
    ComposeRow<false>(expected.data() + kFence + offset, cov.data(), n, op);
    ComposeRow(pixels.data() + kFence + offset, cov.data(), n, op);
    for (size_t i = 0; i < pixels.size(); i++) {
      ASSERT_EQ(pixels[i], expected[i]) << "round " << round << ", row of " << n << ", pixel "
                                        << static_cast<int>(i) - kFence - offset;
    }
  }
}

}  // namespace

TEST(FontCompose, WordStepsGiveThePerPixelResultOnEveryTarget) {
  {
    SCOPED_TRACE("32-bit target");
    ExpectRowsMatchPerPixel<uint32_t>([](uint32_t s) { return MixBytes{s}; });
  }
  {
    SCOPED_TRACE("16-bit target");
    const ColorData *f = &LayoutOf<ColorDataRgb565>();
    ExpectRowsMatchPerPixel<uint16_t>([f](uint32_t s) { return MixFormat<uint16_t>{f, s & 0xFFFF}; });
  }
  {
    SCOPED_TRACE("draw screen of blended text");
    ExpectRowsMatchPerPixel<uint32_t>([](uint32_t s) { return ComposeOnScreen{s & 0xFFFFFF}; });
  }
}
