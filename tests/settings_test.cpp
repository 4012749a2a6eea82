// The settings reset and the best-score file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "field/boss.h"
#include "field/shot.h"
#include "input.h"
#include "settings.h"

namespace {

// Writes bytes as the whole file, and an empty vector leaves an empty file. A failed ASSERT
// returns from this helper only.
void WriteBytes(const char *path, const std::vector<unsigned char> &bytes) {
  std::FILE *f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Returns the file's bytes, or an empty vector when the file cannot be opened. A missing file and
// an empty one therefore read the same.
std::vector<unsigned char> ReadBytes(const char *path) {
  std::vector<unsigned char> out;
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return out;
  for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return out;
}

bool Exists(const char *path) { return access(path, F_OK) == 0; }

class ScoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // Tries both remove and rmdir on the score file and the temporary file, because tests leave a
  // file or a folder under either name. A call that finds nothing just fails.
  static void Clean() {
    std::remove(SCORE_FILE);
    rmdir(SCORE_FILE);
    rmdir("score.dat.tmp");
    std::remove("score.dat.tmp");
  }
};

// The score is the first four bytes read as a little-endian signed integer. For example, 39 30 00
// 00 is 0x3039, which is 12345, and four 0xFF bytes are -1. Fewer than four bytes give 0,
// replacing the 777 set before.
TEST_F(ScoreFileTest, ReadsFourLittleEndianBytes) {
  struct Case {
    const char *name;
    std::vector<unsigned char> bytes;
    int want;
  } cases[] = {
      {"12345", {0x39, 0x30, 0x00, 0x00}, 12345},
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {"largest", {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
      {"further bytes ignored", {0x01, 0x00, 0x00, 0x00, 0x55, 0x66}, 1},
      {"short file", {0x39, 0x30, 0x00}, 0},
      {"empty file", {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(SCORE_FILE, c.bytes);
    high_score = 777;
    InitSettings();
    EXPECT_EQ(high_score, c.want);
  }
  std::remove(SCORE_FILE);
  InitSettings();
  EXPECT_EQ(high_score, 0);
}

// SaveHighScore returns 1 when it wrote and 0 when the total is not above the best. Saving 0
// against a best of 0 therefore creates no file.
TEST_F(ScoreFileTest, OnlyABetterTotalIsWritten) {
  InitSettings();
  ASSERT_EQ(high_score, 0);
  EXPECT_EQ(SaveHighScore(0), 0);
  EXPECT_FALSE(Exists(SCORE_FILE));

  EXPECT_EQ(SaveHighScore(12345), 1);
  EXPECT_EQ(ReadBytes(SCORE_FILE), (std::vector<unsigned char>{0x39, 0x30, 0x00, 0x00}));
  EXPECT_FALSE(Exists("score.dat.tmp"));

  InitSettings();
  EXPECT_EQ(high_score, 12345);
  // The fifth byte, 0xAA, survives only if no later save rewrites the file.
  WriteBytes(SCORE_FILE, {0x39, 0x30, 0x00, 0x00, 0xAA});  // marks an untouched file
  EXPECT_EQ(SaveHighScore(12345), 0);
  EXPECT_EQ(SaveHighScore(-5), 0);
  EXPECT_EQ(ReadBytes(SCORE_FILE).size(), 5u);
}

TEST_F(ScoreFileTest, BlockedTemporaryFileFallsBackToWritingInPlace) {
  WriteBytes(SCORE_FILE, {0x39, 0x30, 0x00, 0x00, 0xAA});
  InitSettings();
  // The temporary file cannot be created where a folder of its name stands;
  // the score file itself is still writable.
  ASSERT_EQ(mkdir("score.dat.tmp", 0755), 0);
  EXPECT_EQ(SaveHighScore(99999), 1);
  // 99999 is 0x0001869F and is written over the first four bytes. The fifth byte, 0xAA, survives
  // because the fallback writes into the existing file instead of replacing it.
  EXPECT_EQ(ReadBytes(SCORE_FILE), (std::vector<unsigned char>{0x9F, 0x86, 0x01, 0x00, 0xAA}));
}

TEST_F(ScoreFileTest, UnwritableScoreFileIsReported) {
  InitSettings();
  // Neither route can write where a folder stands in place of the file.
  ASSERT_EQ(mkdir(SCORE_FILE, 0755), 0);
  // -1 means both routes failed.
  EXPECT_EQ(SaveHighScore(99999), -1);
  rmdir(SCORE_FILE);
}

TEST_F(ScoreFileTest, ReplacesTheFileInItsOwnFolder) {
  mkdir("sub", 0755);
  WriteBytes("sub/score.dat", {1, 0, 0, 0});
  // WriteHighScore takes the path directly. -2 is stored as FE FF FF FF, and no temporary file is
  // left beside it.
  EXPECT_EQ(WriteHighScore(-2, "sub/score.dat"), 0);
  EXPECT_EQ(ReadBytes("sub/score.dat"), (std::vector<unsigned char>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(Exists("sub/score.dat.tmp"));
  // A folder that does not exist gives -1.
  EXPECT_EQ(WriteHighScore(5, "no/such/folder/score.dat"), -1);
  std::remove("sub/score.dat");
  rmdir("sub");
}

TEST(Settings, ResetPutsBackEveryStartValue) {
  // Moves fields away from their start values and clears bullet_kind first, so each expectation
  // checks InitSettings rather than a leftover. The memcmp also covers config fields not named
  // here.
  config.rise = 9;
  config.volume = 3;
  title.fade_state = 3;
  title.param0 = 99;
  level = 4;
  stage_number = 7;
  for (BulletKind &k : bullet_kind) k = BulletKind{};

  InitSettings();

  EXPECT_EQ(config.left, 1);
  EXPECT_EQ(config.up, 3);
  EXPECT_EQ(config.right, 2);
  EXPECT_EQ(config.down, 0);
  EXPECT_EQ(config.rise, 5);
  EXPECT_EQ(config.cancel, 4);
  EXPECT_EQ(config.slow, 11);
  EXPECT_EQ(config.pause, 13);
  EXPECT_EQ(config.extra, 6);
  EXPECT_EQ(config.volume, 100);
  EXPECT_EQ(config.option_a, 80);
  EXPECT_EQ(config.option_b, 1);
  EXPECT_EQ(config.effect_on, 1);
  EXPECT_EQ(config.option_c, 0);
  EXPECT_EQ(std::memcmp(&config, &config_default, sizeof config), 0);

  EXPECT_EQ(title.title_music.loop_ms, 16000);
  EXPECT_EQ(title.title_music.state, 0);
  EXPECT_EQ(title.fade_state, 0);
  EXPECT_EQ(title.fade_volume, 0);
  EXPECT_EQ(title.param0, 20);
  EXPECT_EQ(title.param1, 0);
  EXPECT_EQ(title.param2, 1);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(stage_number, 0);
  EXPECT_EQ(stage_subject_frame[0], 200);
  EXPECT_EQ(bullet_kind[1].radius, 4);
  EXPECT_EQ(bullet_kind[8].radius, 1.5);
}

}  // namespace
