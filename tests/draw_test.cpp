// draw_test.cpp - the draw state and the public draw calls.
#include <gtest/gtest.h>

#include "ferro.h"
#include "graphics/draw.h"

namespace ferro {
namespace {

// The blend parameter is clamped to 0..255, so 300 becomes 255 and -5 becomes 0. Blend mode 2 puts
// the parameter into vertex_colour's alpha. Brightness channels are clamped into the low 24 bits,
// so (300, 128, -1) gives 0xFF8000. Mode 0 restores alpha 255. The closing calls reset brightness,
// blend and sampling for later tests.
TEST(DrawState, SettersClampAndKeepValues) {
  EXPECT_EQ(SetBlendMode(1, 300), 0);
  EXPECT_EQ(CurrentDrawState().blend_param, 255);
  EXPECT_EQ(CurrentDrawState().vertex_colour >> 24, 255u);
  SetBlendMode(1, -5);
  EXPECT_EQ(CurrentDrawState().blend_param, 0);
  SetBlendMode(2, 100);
  EXPECT_EQ(CurrentDrawState().vertex_colour, 100u << 24 | 0xFFFFFF);
  SetDrawBrightness(300, 128, -1);
  EXPECT_EQ(CurrentDrawState().brightness, 0x00FF8000u);
  EXPECT_EQ(CurrentDrawState().vertex_colour, 100u << 24 | 0xFF8000);
  SetBlendMode(0, 100);
  EXPECT_EQ(CurrentDrawState().vertex_colour >> 24, 255u);
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(0, 0);
  EXPECT_EQ(SetSamplingMode(1), 0);
  EXPECT_EQ(CurrentDrawState().sampling, 1);
  SetSamplingMode(0);
}

// Corners are put in order and clamped to the 640x480 screen, so (700, 500, -20, 10) becomes left
// 0, top 10, right 640, bottom 480. A zero-width area sets nothing_to_draw.
TEST(DrawState, ClipAreaIsOrderedClampedAndMayBeEmpty) {
  DrawStateReset();
  SetDrawClipArea(700, 500, -20, 10);
  const ClipRect c = CurrentDrawState().clip;
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.top, 10);
  EXPECT_EQ(c.right, 640);
  EXPECT_EQ(c.bottom, 480);
  EXPECT_FALSE(CurrentDrawState().nothing_to_draw);
  SetDrawClipArea(100, 100, 100, 200);
  EXPECT_TRUE(CurrentDrawState().nothing_to_draw);
  // Nothing is drawn, successfully, until a non-empty area is set.
  EXPECT_EQ(DrawRectangle(0, 0, 640, 480, MakeColor(255, 255, 255), 1), 0);
  SetDrawClipArea(0, 0, 640, 480);
  EXPECT_FALSE(CurrentDrawState().nothing_to_draw);
}

TEST(DrawState, BadGraphHandlesAreRefused) {
  DrawStateReset();
  // Each handle, whether negative, zero or large, must be refused with -1 by all four draw calls.
  for (int h : {-1, 0, 0x08000000, 0x7FFFFFFF}) {
    EXPECT_EQ(DrawGraphAt(0, 0, h, 1), -1) << h;
    EXPECT_EQ(DrawGraphStretched(0, 0, 10, 10, h, 1), -1) << h;
    EXPECT_EQ(DrawGraphRotated(0, 0, 1.0, 0.0, h, 1, 0), -1) << h;
    EXPECT_EQ(DrawGraphRotatedF(0, 0, 1.0, 0.0, h, 1, 1), -1) << h;
  }
  // A refused target leaves the draw target at the front screen that follows DrawStateReset.
  EXPECT_EQ(SetDrawTarget(0x08000005), -1);
  EXPECT_EQ(DrawTargetHandle(), FERRO_SCREEN_FRONT);
}

}  // namespace
}  // namespace ferro
