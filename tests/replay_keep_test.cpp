// Finished games kept in the player's replay folder: last.rep always,
// best.rep only when beaten, and a folder that cannot be written costs one
// message and nothing else.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "game.h"
#include "input.h"
#include "player.h"
#include "replay.h"

namespace {

// Records a game of `passes` passes that ends with `score`, through the
// same calls the main loop makes.
void RecordGame(int passes, int score) {
  InitKeyConfig();
  char keys[256] = {};
  func_state = STATE_NEW_GAME;
  ReplayKeys(keys);
  ReplayPad(0);
  ReplayStartUtc();
  func_state = STATE_PLAY;
  for (int pass = 1; pass < passes; ++pass) {
    keys[0x2C] = pass % 2;  // Z
    ReplayKeys(keys);
    ReplayPad(0);
  }
  player.score = score;
  FinishRecording();
}

int KeptScore(const std::string &path) {
  Replay r;
  std::string error;
  return ReadReplayFile(path, &r, &error) ? r.score : -1;
}

TEST(ReplayKeeping, LastAlwaysBestWhenBeaten) {
  std::filesystem::remove_all("kept");
  replay_folder = "kept/replays";
  RecordGame(10, 500);
  EXPECT_EQ(KeptScore("kept/replays/last.rep"), 500);
  EXPECT_EQ(KeptScore("kept/replays/best.rep"), 500);
  RecordGame(20, 300);
  EXPECT_EQ(KeptScore("kept/replays/last.rep"), 300);
  EXPECT_EQ(KeptScore("kept/replays/best.rep"), 500);
  RecordGame(5, 900);
  EXPECT_EQ(KeptScore("kept/replays/best.rep"), 900);
  Replay last;
  std::string error;
  ASSERT_TRUE(ReadReplayFile("kept/replays/last.rep", &last, &error)) << error;
  EXPECT_EQ(last.inputs.size(), 5u);
  EXPECT_EQ(last.inputs[1] >> (16 + 4) & 1, 1u);  // Z, the rise key, in its second pass
  replay_folder.clear();
}

TEST(ReplayKeeping, UnwritableFolderSaysSoOnce) {
  std::ofstream("a_file") << "not a folder";
  replay_folder = "a_file/replays";
  testing::internal::CaptureStderr();
  RecordGame(10, 100);
  RecordGame(10, 200);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("not kept"), std::string::npos) << err;
  replay_folder.clear();
}

}  // namespace
