// settings.cpp - the settings reset, the best score and its file.
#include "settings.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ferro.h"
#include "field/boss.h"
#include "field/shot.h"
#include "input.h"
#include "replay.h"

TitleRecord title;
MusicState bgm;
ResultRecord result;
int high_score;
int stage_number;
int stage_subject_frame[STAGE_COUNT];

void InitSettings() {
  InitKeyConfig();

  title = TitleRecord{};
  title.title_music.loop_ms = 16000;
  title.title_music.state = 0;
  title.decided = 0;
  title.fade_state = 0;
  title.param0 = 20;
  title.param1 = 0;
  title.param2 = 1;
  level = 0;

  high_score = ReadHighScore();

  InitBulletKinds();

  stage_number = 0;
  stage_subject_frame[0] = 200;
}

void ResetResult() { result = ResultRecord{}; }

int ReadHighScore(const char *file_name) {
  std::FILE *file = std::fopen(file_name, "rb");
  if (!file) return 0;
  unsigned char bytes[4];
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  if (got != sizeof bytes) return 0;
  const uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  return static_cast<int32_t>(value);
}

namespace {

// The score as the file's 4 little-endian bytes, flushed and closed; false
// when any step failed (errno tells why).
bool WriteScoreBytes(std::FILE *file, int score) {
  const uint32_t value = static_cast<uint32_t>(score);
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  bool ok = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  ok = std::fflush(file) == 0 && ok;
  int saved = errno;
  if (std::fclose(file) != 0) {
    if (ok) saved = errno;
    ok = false;
  }
  errno = saved;
  return ok;
}

// Overwrites the first 4 bytes of file_name, or creates it. An existing file
// is not emptied first, so a failed write leaves most of the old best.
int WriteInPlace(int score, const char *file_name) {
  std::FILE *file = std::fopen(file_name, "r+b");
  if (!file && errno == ENOENT) file = std::fopen(file_name, "wb");
  if (!file) return -1;
  return WriteScoreBytes(file, score) ? 0 : -1;
}

}  // namespace

int WriteHighScore(int score, const char *file_name) {
  // The temporary name keeps the directory of file_name, so the rename
  // never crosses file systems.
  char temp_name[4096];
  const int n = std::snprintf(temp_name, sizeof temp_name, "%s.tmp", file_name);
  if (n < 0 || n >= static_cast<int>(sizeof temp_name)) {
    errno = ENAMETOOLONG;
    return -1;
  }

  std::FILE *file = std::fopen(temp_name, "wb");
  // A folder that takes no new files may still hold a writable score file.
  if (!file) return WriteInPlace(score, file_name);
  if (!WriteScoreBytes(file, score) || std::rename(temp_name, file_name) != 0) {
    const int saved = errno;
    std::remove(temp_name);
    errno = saved;
    return -1;
  }
  return 0;
}

int SaveHighScore(int total) {
  if (ReplayPlaying()) return 0;  // a replay's score is not the player's own
  if (total <= high_score) return 0;
  if (WriteHighScore(total) == 0) return 1;
  PrintScreenLog("ハイスコアを%sに保存できません: %s\n", SCORE_FILE, std::strerror(errno));
  return -1;
}
