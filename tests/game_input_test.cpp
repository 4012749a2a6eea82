// Hold counters of keys and pad buttons, fed through the headless back-end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ferro.h"
#include "input.h"
#include "platform/headless.h"

namespace {

namespace hl = ferro::headless;

class HoldCountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Other tests start the library at the same time: a runtime folder of
    // this program's own keeps the single-instance lock out of their way.
    const std::string dir = std::string("hold_count_run_") + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    hl::Reset();
    SetLogOutputFlag(0);
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
  }
  static void TearDownTestSuite() { EndLibrary(); }

  void SetUp() override {
    // Skip while the headless keyboard is not in this build.
    char keys[KEY_CODES] = {};
    hl::PushKey(KEY_C, true);
    ProcessMessage();
    GetAllKeyStates(keys);
    hl::PushKey(KEY_C, false);
    ProcessMessage();
    if (keys[KEY_C] != 1) GTEST_SKIP() << "no scripted keyboard in this build";
    InitKeyConfig();
    std::memset(key_count, 0, sizeof key_count);
    std::memset(pad_count, 0, sizeof pad_count);
  }

  // One pass of the loop's input step, a frame's time after the last.
  static void Frame() {
    hl::AdvanceClock(16);
    ProcessMessage();
    UpdateKeyState();
    UpdatePadState();
  }
};

TEST_F(HoldCountTest, KeysCountHeldFrames) {
  hl::PushKey(KEY_RETURN, true);
  Frame();
  EXPECT_EQ(CheckStateKey(KEY_RETURN), 1);
  hl::PushKey(KEY_RETURN, false);
  Frame();
  EXPECT_EQ(CheckStateKey(KEY_RETURN), 0);

  hl::PushKey(KEY_X, true);
  for (int n = 1; n <= 5; ++n) {
    Frame();
    EXPECT_EQ(CheckStateKey(KEY_X), n);
  }
  // Only the low 8 bits of the code count.
  EXPECT_EQ(CheckStateKey(0x100 | KEY_X), 5);
  hl::PushKey(KEY_X, false);
  Frame();
}

TEST_F(HoldCountTest, KeysFoldIntoTheirPadButtons) {
  struct Case {
    int key;
    int *field;
  } cases[] = {
      {KEY_LEFT, &config.left},   {KEY_UP, &config.up},       {KEY_RIGHT, &config.right},
      {KEY_DOWN, &config.down},   {KEY_Z, &config.rise},      {KEY_X, &config.cancel},
      {KEY_LSHIFT, &config.slow}, {KEY_ESCAPE, &config.pause}, {KEY_LCONTROL, &config.extra},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    hl::PushKey(c.key, true);
    Frame();
    Frame();
    EXPECT_EQ(CheckStatePad(*c.field), 2);
    hl::PushKey(c.key, false);
    Frame();
    EXPECT_EQ(CheckStatePad(*c.field), 0);
  }
}

TEST_F(HoldCountTest, SharedButtonTakesTheLongestHold) {
  config.left = config.rise;  // two keys on one button
  hl::PushKey(KEY_Z, true);
  for (int n = 0; n < 4; ++n) Frame();
  hl::PushKey(KEY_LEFT, true);
  Frame();
  EXPECT_EQ(CheckStatePad(config.rise), 5);
  hl::PushKey(KEY_Z, false);
  Frame();
  EXPECT_EQ(CheckStatePad(config.rise), 2);
  hl::PushKey(KEY_LEFT, false);
  Frame();
  EXPECT_EQ(CheckStatePad(config.rise), 0);
}

TEST_F(HoldCountTest, PadButtonContinuesAKeyHold) {
  hl::PushKey(KEY_Z, true);
  for (int n = 0; n < 10; ++n) Frame();
  hl::PushPadButton(1, 1, true);  // button 1 is pad index 5, the rise button
  Frame();
  const bool pads = (GetPadButtons(1) >> 5) & 1;
  hl::PushKey(KEY_Z, false);
  Frame();
  const int after_key_release = CheckStatePad(config.rise);
  hl::PushPadButton(1, 1, false);
  Frame();
  if (!pads) GTEST_SKIP() << "the headless back-end has no scripted pads in this build";
  EXPECT_EQ(after_key_release, 12);
  EXPECT_EQ(CheckStatePad(config.rise), 0);
}

TEST(PadIndex, OutsideTheButtonsIsRefused) {
  for (int index : {16, 17, -1, 1 << 30}) EXPECT_EQ(CheckStatePad(index), -1) << index;
  pad_count[15] = 4;
  EXPECT_EQ(CheckStatePad(15), 4);
}

}  // namespace
