// window_test.cpp - the window's life on the headless back-end: closing,
// switching between a window and full screen (by call and by Alt+Enter),
// and the refusal of a second instance.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <string>

#include "core/library.h"
#include "ferro.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/headless/headless_internal.h"

namespace {

std::string OwnTitle() { return "window_test " + std::to_string(getpid()); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ferro::headless::Reset();
    SetWindowTitle(OwnTitle().c_str());
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
  }
  void TearDown() override {
    EndLibrary();
    ferro::headless::Reset();
  }
};

TEST_F(WindowTest, ClosingEndsEveryLaterProcessMessage) {
  EXPECT_EQ(ProcessMessage(), 0);
  ferro::headless::CloseWindow();
  for (int i = 0; i < 3; i++) EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_EQ(WaitMilliseconds(100), 0);
  EXPECT_EQ(ProcessMessage(), -1);
}

TEST_F(WindowTest, SwitchesBetweenWindowAndFullScreen) {
  ferro::LibraryState &s = ferro::Library();
  EXPECT_TRUE(s.window_mode_active);
  EXPECT_EQ(ChangeWindowMode(1), 0);  // already windowed
  EXPECT_EQ(s.windowed, 1);

  EXPECT_EQ(ChangeWindowMode(0), 0);
  EXPECT_EQ(s.windowed, 0);
  EXPECT_FALSE(s.window_mode_active);
  EXPECT_FALSE(s.mode_change_in_progress);
  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_EQ(s.windowed, 1);
  EXPECT_TRUE(s.window_mode_active);
  EXPECT_EQ(ProcessMessage(), 0);
}

TEST_F(WindowTest, AltEnterSwitchesWithoutAKeyForTheGame) {
  ferro::LibraryState &s = ferro::Library();
  ferro::headless::PushPlatformEvent(ferro::plat::EventType::ToggleFullscreen, 0, 0);
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(s.windowed, 0);
  EXPECT_FALSE(s.window_mode_active);
  ferro::headless::AdvanceClock(1);
  char keys[256];
  EXPECT_EQ(GetAllKeyStates(keys), 0);
  EXPECT_EQ(std::string(keys, 256), std::string(256, 0));

  ferro::headless::PushPlatformEvent(ferro::plat::EventType::ToggleFullscreen, 0, 0);
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(s.windowed, 1);
  EXPECT_TRUE(s.window_mode_active);
}

TEST_F(WindowTest, TheDoubleStartLockIsRefusedUntilItsHolderEnds) {
  // The per-user lock behind the SDL back-end's double-start check, held by
  // another process.
  const std::string name = "ferro-window-test-" + std::to_string(getpid());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    const char ok = ferro::plat::NamedLockAcquire(name.c_str()) ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_FALSE(ferro::plat::NamedLockAcquire(name.c_str()));

  // Killed without a chance to clean up, it leaves no lock behind.
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(ferro::plat::NamedLockAcquire(name.c_str()));
  ferro::plat::NamedLockRelease();
}

}  // namespace
