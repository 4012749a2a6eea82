// The subject board's picture: loaded at its stage frame, released when the
// board ends or a new game begins, so no game leaves a picture behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ferro.h"
#include "field/effect.h"
#include "game.h"
#include "platform/headless.h"
#include "player.h"
#include "session.h"
#include "settings.h"
#include "testing/testing.h"

namespace {

// Alive only when GetGraphSize succeeds and reports the test picture's 8 x 4, so a released handle
// reads as dead.
bool GraphAlive(int handle) {
  int w = 0, h = 0;
  return GetGraphSize(handle, &w, &h) == 0 && w == 8 && h == 4;
}

class SubjectBoardTest : public ::testing::Test {
 protected:
  // Runs once for the suite: the runtime folder is named by process id so side-by-side runs keep
  // apart, and the picture file is written before InitLibrary; every test then shares this one
  // library.
  static void SetUpTestSuite() {
    const std::string run = "subject_run_" + std::to_string(getpid());
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    for (const char *dir : {"dat", "dat/img", "dat/img/board"}) mkdir(dir, 0755);
    // An 8 x 4 picture.
    std::vector<uint32_t> pixels(8 * 4, 0x00336699u);
    ASSERT_EQ(ferro::testing::SaveXrgbPng("dat/img/board/subject0.png", pixels.data(), 8, 4, 8), 0);

    ferro::headless::Reset();
    SetLogOutputFlag(0);
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
  }
  static void TearDownTestSuite() { EndLibrary(); }

  // Fresh settings and a new game before each test, so the board left by the previous test does
  // not carry over.
  void SetUp() override {
    InitSettings();
    InitNewGame();
  }
};

TEST_F(SubjectBoardTest, ReleasedWhenTheBoardEnds) {
  // Frame 199 is one short of the board; frame 200 loads the picture.
  stage_frame = 199;
  CalcMain();
  EXPECT_EQ(board_subject.active, 0);
  stage_frame = 200;
  CalcMain();
  ASSERT_EQ(board_subject.active, 1);
  const int graph = board_subject.graph;
  EXPECT_TRUE(GraphAlive(graph));
  // Frames 201 to 584 keep it showing; frame 585, the next one, ends the board and releases the
  // picture.
  for (int n = 0; n < 384; ++n) {
    ++stage_frame;
    CalcMain();
  }
  EXPECT_EQ(board_subject.active, 1);
  EXPECT_TRUE(GraphAlive(graph));
  ++stage_frame;
  CalcMain();
  EXPECT_EQ(board_subject.active, 0);
  EXPECT_FALSE(GraphAlive(graph));
}

TEST_F(SubjectBoardTest, ReleasedByANewGameWhileShowing) {
  stage_frame = 200;
  CalcMain();
  const int graph = board_subject.graph;
  ASSERT_TRUE(GraphAlive(graph));
  InitNewGame();
  EXPECT_FALSE(GraphAlive(graph));
  EXPECT_EQ(board_subject.active, 0);
  EXPECT_EQ(board_subject.alpha, 0);
}

}  // namespace
