// input_test.cpp - keyboard and pads on the headless back-end: scripted key
// events and virtual pads through GetAllKeyStates and GetPadButtons, and
// the conversion of raw pad readings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/input.h"
#include "ferro.h"
#include "platform/headless.h"

namespace {

using ferro::headless::PadDirection;

// Test programs run side by side; a title of their own keeps the
// double-start check from refusing one of them.
void UseOwnTitle() {
  // The process id makes each running program's title differ, for example "input_test 4242".
  const std::string title = "input_test " + std::to_string(getpid());
  SetWindowTitle(title.c_str());
}

class InputTest : public ::testing::Test {
 protected:
  // Reset comes before InitLibrary so that keys, pads or focus scripted by an earlier test are not
  // present at start. The closing Tick moves the clock so the first read in a test falls in a new
  // millisecond.
  void SetUp() override {
    ferro::headless::Reset();
    UseOwnTitle();
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
    Tick();
  }
  // The second Reset clears the scripted state after shutdown, so the next test, including the
  // InputLog test that starts the library without this fixture, begins from nothing.
  void TearDown() override {
    EndLibrary();
    ferro::headless::Reset();
  }
  // Reads are cached per millisecond: move the clock on between them. Pads
  // come and go with the window's messages, as in a frame of the game.
  static void Tick() {
    ferro::headless::AdvanceClock(1);
    ProcessMessage();
  }
  // Without the Tick, a read in the same millisecond would still return the cached state from
  // before the event, as the cache test below shows.
  static void Key(int code, bool down) {
    ferro::headless::PushKey(code, down);
    Tick();
  }
  // The four bytes past 256 keep their 0x55 filler only if GetAllKeyStates writes exactly 256
  // bytes. Only the first 256 are returned.
  static std::string Keys() {
    char buffer[260];
    memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(GetAllKeyStates(buffer), 0);
    EXPECT_EQ(std::string(buffer + 256, 4), std::string(4, 0x55)) << "wrote past 256 bytes";
    return std::string(buffer, 256);
  }
};

// Every one of the 256 codes must read exactly 0 or 1, and a null buffer is refused with -1.
TEST_F(InputTest, KeyStateFollowsKeyEventsAndIsZeroOrOne) {
  EXPECT_EQ(Keys(), std::string(256, 0));
  Key(0x2C, true);   // Z
  Key(0xCB, true);   // Left
  std::string keys = Keys();
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(keys[i], (i == 0x2C || i == 0xCB) ? 1 : 0) << "code " << i;
  }
  Key(0x2C, false);
  keys = Keys();
  EXPECT_EQ(keys[0x2C], 0);
  EXPECT_EQ(keys[0xCB], 1);
  EXPECT_EQ(GetAllKeyStates(nullptr), -1);
}

// GetPadButtons(0x1000) reads the keyboard alone. Code 0x2D is the 0x20 bit in the table below, so
// the cache holds pad bits as well as key states.
TEST_F(InputTest, ReadsWithinOneMillisecondComeFromTheCache) {
  Key(0x2D, true);
  EXPECT_EQ(Keys()[0x2D], 1);
  // Released in the same millisecond: the event is not read until the
  // clock moves.
  ferro::headless::PushKey(0x2D, false);
  EXPECT_EQ(Keys()[0x2D], 1);
  EXPECT_EQ(GetPadButtons(0x1000), 0x20);
  Tick();
  EXPECT_EQ(Keys()[0x2D], 0);
  EXPECT_EQ(GetPadButtons(0x1000), 0);
}

// Each case presses one key and releases it before the next case, so only one bit is set at a
// time. Two codes share each direction bit. Codes 0x1C and 0x2A set no bit.
TEST_F(InputTest, KeyboardAsAPad) {
  const struct {
    int code, bit;
  } cases[] = {
      {0xD0, 0x1},   {0x50, 0x1},   {0xCB, 0x2},   {0x4B, 0x2},   {0xCD, 0x4},   {0x4D, 0x4},
      {0xC8, 0x8},   {0x48, 0x8},   {0x2C, 0x10},  {0x2D, 0x20},  {0x2E, 0x40},  {0x1E, 0x80},
      {0x1F, 0x100}, {0x20, 0x200}, {0x10, 0x400}, {0x11, 0x800}, {0x01, 0x1000}, {0x39, 0x2000},
      {0x1C, 0},     {0x2A, 0},
  };
  for (const auto &c : cases) {
    Key(c.code, true);
    EXPECT_EQ(GetPadButtons(0x1000), c.bit) << "code " << c.code;
    Key(c.code, false);
  }
  // Opposite directions together set both bits.
  Key(0xCB, true);
  Key(0xCD, true);
  EXPECT_EQ(GetPadButtons(0x1000), 0x2 | 0x4);
}

// With no pad plugged, pads 1 and 8 read 0. Any number carrying 0x1000 adds the keyboard, whatever
// its low bits are.
TEST_F(InputTest, WithoutPadsOnlyTheKeyboardAnswers) {
  Key(0x2C, true);
  EXPECT_EQ(GetPadButtons(1), 0);
  EXPECT_EQ(GetPadButtons(8), 0);
  EXPECT_EQ(GetPadButtons(0x1001), 0x10);
  EXPECT_EQ(GetPadButtons(0x1000 | 7), 0x10);
}

// Button n of a pad sets bit 1 << (n + 4): button 0 gives 0x10, and button 23 gives 1 << 27.
// Directions use the same low four bits as the keyboard table.
TEST_F(InputTest, VirtualPadDirectionsAndButtons) {
  ferro::headless::PushPadDirection(1, PadDirection::Left, true);
  ferro::headless::PushPadDirection(1, PadDirection::Down, true);
  ferro::headless::PushPadButton(1, 0, true);
  ferro::headless::PushPadButton(1, 23, true);  // the last one with a bit
  ferro::headless::PushPadButton(1, 24, true);  // kept, but has no bit
  ferro::headless::PushPadButton(1, 40, true);  // no such button
  ferro::headless::PushPadButton(1, -1, true);
  Tick();
  const int pad_bits = 0x2 | 0x1 | 0x10 | (1 << 27);
  EXPECT_EQ(GetPadButtons(1), pad_bits);
  Key(0x39, true);  // Space
  EXPECT_EQ(GetPadButtons(0x1001), pad_bits | 0x2000);
  EXPECT_EQ(GetPadButtons(1), pad_bits);

  // Pad numbers beyond the pads found: nothing, or the keyboard alone.
  EXPECT_EQ(GetPadButtons(2), 0);
  EXPECT_EQ(GetPadButtons(0), 0);
  // -4097 is 0xFFFFEFFF in two's complement, so the 0x1000 bit is clear. -1 has every bit set,
  // both 0x1000 and the low bits 0xFFF.
  EXPECT_EQ(GetPadButtons(-4097), 0);  // no keyboard bit
  EXPECT_EQ(GetPadButtons(0x1002), 0x2000);
  EXPECT_EQ(GetPadButtons(0x1000 | 0xFFF), 0x2000);
  EXPECT_EQ(GetPadButtons(-1), 0x2000);  // has the keyboard bit set

  ferro::headless::PushPadDirection(1, PadDirection::Right, true);  // with Left: centred
  ferro::headless::PushPadDirection(1, PadDirection::Down, false);
  ferro::headless::PushPadButton(1, 0, false);
  Tick();
  // Right and Left held together cancel out. Down and button 0 are released, so only button 23 is
  // left.
  EXPECT_EQ(GetPadButtons(1), 1 << 27);
}

// Pad numbers follow the order in which pads are first seen. Headless pad 2 reports first, so it
// becomes pad 1.
TEST_F(InputTest, UnpluggedPadsReadReleasedAndKeepTheirNumbers) {
  ferro::headless::PushPadButton(2, 1, true);  // plugged first: pad 1
  ferro::headless::PushPadButton(1, 2, true);  // pad 2
  Tick();
  EXPECT_EQ(GetPadButtons(1), 0x20);
  EXPECT_EQ(GetPadButtons(2), 0x40);

  ferro::headless::UnplugPad(2);
  Tick();
  EXPECT_EQ(GetPadButtons(1), 0);
  EXPECT_EQ(GetPadButtons(2), 0x40);

  // Plugged in again, it takes the free number back.
  ferro::headless::PushPadButton(2, 3, true);
  Tick();
  EXPECT_EQ(GetPadButtons(1), 0x80);
  EXPECT_EQ(GetPadButtons(2), 0x40);
  EXPECT_EQ(GetPadButtons(3), 0);
}

// The library is restarted with a button already down, so the pad must be found during InitLibrary
// itself. Button 9 gives 1 << 13.
TEST_F(InputTest, PadsPresentAtStartAreFound) {
  EndLibrary();
  ferro::headless::Reset();
  ferro::headless::PushPadButton(1, 9, true);
  ASSERT_EQ(InitLibrary(), 0);
  Tick();
  EXPECT_EQ(GetPadButtons(1), 1 << 13);
}

// The clock step keeps the read below from coming out of the cache. While focus is off, Keys()
// must not return until the thread gives focus back; the thread checks this after 30 ms. The Enter
// key pushed before refocusing must appear in that read.
TEST_F(InputTest, AReadWhileInactiveWaitsForTheFocus) {
  ferro::headless::SetFocus(false);
  ferro::headless::AdvanceClock(1);
  std::atomic<bool> read_done{false};
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(read_done.load());
    ferro::headless::PushKey(0x1C, true);
    ferro::headless::SetFocus(true);
  });
  const std::string keys = Keys();
  read_done = true;
  user.join();
  EXPECT_EQ(keys[0x1C], 1);
}

// mkdtemp makes a folder name no other run shares. Working there keeps this Log.txt apart from the
// others. The pad pressed before start makes the log name a device.
TEST(InputLog, StartAndEndLinesAndPadNames) {
  // A folder of its own: the other tests of this program write Log.txt
  // beside it at the same time.
  char folder[] = "input_log_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  ASSERT_EQ(chdir(folder), 0);
  ferro::headless::Reset();
  UseOwnTitle();
  ferro::headless::PushPadButton(1, 0, true);
  ASSERT_EQ(InitLibrary(), 0);
  EndLibrary();
  ferro::headless::Reset();
  // The file is read in binary so that the \r\n line ends in the expected lines stay intact.
  std::ifstream in("Log.txt", std::ios::binary);
  ASSERT_TRUE(in) << "no Log.txt";
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  in.close();
  remove("Log.txt");
  // The folder is left and removed before the content is checked, so a failed line does not leave
  // it behind.
  EXPECT_EQ(chdir(".."), 0);
  rmdir(folder);
  const char *expected[] = {
      "DirectInput関係初期化処理\r\n",
      "DirectInput7 の取得中... 成功\r\n",
      "ジョイパッドの初期化... \r\n",
      "入力装置を見つけました\r\n",
      "\t\tデバイスの登録名:Virtual pad 1\r\n",
      "ジョイパッドの追加は正常に終了しました\r\n",
      "ジョイパッドの初期化は正常に終了しました\r\n",
      "キーボードデバイスの初期化... 初期化成功\r\n",
      "DirectInput 関連の初期化は正常に終了しました\r\n",
      "DirectInput 関連の終了処理... 完了\r\n",
  };
  // Each line is searched for from the previous match, so the lines must appear in this order. A
  // missing line leaves the position unchanged, so the lines after it are still checked.
  size_t at = 0;
  for (const char *line : expected) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line;
    if (found != std::string::npos) at = found;
  }
}

//--- Conversions -------------------------------------------------------------

TEST(PadConversion, AxisFromRaw) {
  const struct {
    int raw, value;
  } cases[] = {
      {0, -1000},    {1, -999},    {12288, -500}, {24575, 0},   {24576, 0},    {32767, 0},     {32768, 0},
      {40960, 0},    {40961, 0},   {53248, 500},  {65534, 999}, {65535, 1000}, {-5, -1000},    {70000, 1000},
      {-2147483647 - 1, -1000},    {2147483647, 1000},
  };
  for (const auto &c : cases) EXPECT_EQ(ferro::PadAxisFromRaw(c.raw), c.value) << "raw " << c.raw;
}

// The counts exceed every array, yet the conversion must stay inside them. Axes clamp to ±1000 and
// sliders to 65535. Up together with Down, the value 99 and the value -1 all read as centred. A
// button byte of 7 reads as 0x80. Negative counts leave everything zero or centred.
TEST(PadConversion, NonsenseIsClampedNotIndexed) {
  ferro::plat::PadRaw raw;
  memset(&raw, 0, sizeof raw);
  raw.axis_count = 1000;
  raw.axes[0] = 70000;
  raw.axes[1] = -70000;
  raw.axes[6] = 99999;  // a slider
  raw.hat_count = 1 << 30;
  raw.hats[0] = ferro::plat::kHatUp | ferro::plat::kHatRight;
  raw.hats[1] = ferro::plat::kHatUp | ferro::plat::kHatDown;
  raw.hats[2] = 99;
  raw.hats[3] = -1;
  raw.button_count = 500;
  memset(raw.buttons, 7, sizeof raw.buttons);
  ferro::PadState state;
  ferro::PadStateFromRaw(raw, &state);
  EXPECT_EQ(state.axes[0], 1000);
  EXPECT_EQ(state.axes[1], -1000);
  EXPECT_EQ(state.sliders[0], 65535);
  EXPECT_EQ(state.povs[0], 4500u);
  EXPECT_EQ(state.povs[1], ferro::kPovCentred);
  EXPECT_EQ(state.povs[2], ferro::kPovCentred);
  EXPECT_EQ(state.povs[3], ferro::kPovCentred);
  for (int i = 0; i < 32; i++) EXPECT_EQ(state.buttons[i], 0x80);

  raw.axis_count = raw.hat_count = raw.button_count = -3;
  ferro::PadStateFromRaw(raw, &state);
  EXPECT_EQ(state.axes[0], 0);
  EXPECT_EQ(state.povs[0], ferro::kPovCentred);
  EXPECT_EQ(state.buttons[0], 0);
}

// Both axes at 32768 fall in the dead zone, so the first hat alone decides the direction bits.
// Left together with Right sets none.
TEST(PadConversion, TheFirstHatSteers) {
  const struct {
    int hat, bits;
  } cases[] = {
      {0, 0},
      {ferro::plat::kHatUp, 0x8},
      {ferro::plat::kHatUp | ferro::plat::kHatRight, 0x8 | 0x4},
      {ferro::plat::kHatDown | ferro::plat::kHatLeft, 0x1 | 0x2},
      {ferro::plat::kHatLeft, 0x2},
      {ferro::plat::kHatLeft | ferro::plat::kHatRight, 0},
  };
  for (const auto &c : cases) {
    ferro::plat::PadRaw raw = {};
    raw.axis_count = 2;
    raw.axes[0] = raw.axes[1] = 32768;
    raw.hat_count = 1;
    raw.hats[0] = c.hat;
    ferro::PadState state;
    ferro::PadStateFromRaw(raw, &state);
    EXPECT_EQ(ferro::PadBitsFromState(state), c.bits) << "hat " << c.hat;
  }
}

}  // namespace
