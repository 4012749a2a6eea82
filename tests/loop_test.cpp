// The main loop's frame wait and sound-effect requests.
#include <gtest/gtest.h>

#include <cmath>

#include "ferro.h"
#include "game.h"
#include "platform/headless.h"

namespace h = ferro::headless;

class FrameWait : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFpsWait();
    h::SetClock(1000);
  }
};

TEST_F(FrameWait, FirstPassDoesNotWaitAndLaterPassesEndOnTheirMarks) {
  FpsWait();
  EXPECT_EQ(h::Clock(), 1000u);  // the first pass of the run
  for (int k = 1; k < 60; k++) {
    FpsWait();
    EXPECT_EQ(h::Clock(), 1000u + static_cast<uint32_t>(k * 16.666666666666668)) << "pass " << k;
  }
  FpsWait();  // first pass of the next cycle: a second after the last one
  EXPECT_EQ(h::Clock(), 2000u);
}

TEST_F(FrameWait, LatePassIsNotDelayedAndTheNextCatchesUp) {
  FpsWait();
  FpsWait();  // 1016
  h::AdvanceClock(40);  // a slow pass: 1056 is past the mark 1033
  FpsWait();
  EXPECT_EQ(h::Clock(), 1056u);
  FpsWait();  // the mark of pass 3 (1050) is gone too
  EXPECT_EQ(h::Clock(), 1056u);
  FpsWait();  // pass 4 waits for its mark again
  EXPECT_EQ(h::Clock(), 1066u);
}

TEST_F(FrameWait, AverageIsAFrameAfterAFullSteadyCycle) {
  for (int i = 0; i < 120; i++) FpsWait();
  EXPECT_NEAR(fps_average, 1000.0 / 60, 1e-9);
}
