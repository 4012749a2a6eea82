// The pause and result screens, the score board and a damaged data folder:
// the game's own code in this process on the headless back-end, with the
// data the build generates.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "draw.h"
#include "ferro.h"
#include "field/boss.h"
#include "game.h"
#include "input.h"
#include "menu.h"
#include "platform/headless.h"
#include "player.h"
#include "resources.h"
#include "session.h"
#include "settings.h"

namespace {

namespace fs = std::filesystem;
namespace hl = ferro::headless;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// One pass of the game's own loop.
void Pass() { ASSERT_EQ(RunPass(), PassEnd::kGoOn); }

void Passes(int n) {
  for (int i = 0; i < n; i++) Pass();
}

// A pass with the key newly down, and one with it up again.
void Press(int key) {
  hl::PushKey(key, true);
  Pass();
}
void Release(int key) {
  hl::PushKey(key, false);
  Pass();
}

int StoredBest() {
  std::ifstream in(SCORE_FILE, std::ios::binary);
  unsigned char b[4] = {};
  if (!in.read(reinterpret_cast<char *>(b), 4)) return -1;
  return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24);
}

// Runs each test in a folder of its own holding ./dat and score.dat, with the
// library started and every resource loaded: CTest runs the tests of this
// program side by side in one folder.
class GameScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    dir_ = home_ / (TestName() + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    ASSERT_TRUE(fs::is_directory(FERRO_DAT_DIR)) << "no game data at " << FERRO_DAT_DIR;
    MakeDataFolder(dir_ / "dat");
    fs::current_path(dir_);
    hl::Reset();
    SetLogOutputFlag(0);
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
    ASSERT_EQ(SetDrawTarget(FERRO_SCREEN_BACK), 0);
    ResetFpsWait();
    // Left by an earlier test of this process under a library since ended.
    pause_image = -1;
    pause_cursor = result_cursor = 0;
    LoadResources();
    InitSettings();
    InitNewGame();
    started_ = true;
  }
  void TearDown() override {
    if (started_) EndLibrary();
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  // The build's data as it is; a test may damage its own copy.
  virtual void MakeDataFolder(const fs::path &dat) { fs::create_directory_symlink(FERRO_DAT_DIR, dat); }

  // The presented frame after one draw pass of play, with `extra` drawn over it.
  static std::vector<uint32_t> PlayFrame(const std::function<void()> &extra = {}) {
    EraseDrawScreen();
    DrawMain();
    if (extra) extra();
    FlipScreen();
    return hl::LastFrame().pixels;
  }

  fs::path home_, dir_;
  bool started_ = false;
};

// Return is taken only once the title music plays: before that it raises no
// decide sound and starts no fade; once the music plays it does both.
TEST_F(GameScreens, ReturnBeforeTheTitleMusicStartsNothing) {
  func_state = STATE_TITLE;
  frame_count = 0;
  Passes(5);
  ASSERT_EQ(title.title_music.state, 1);
  Press(KEY_RETURN);
  EXPECT_EQ(se_flag[12], 0);
  EXPECT_EQ(IsSoundPlaying(se_sound[12]), 0);
  EXPECT_EQ(title.decided, 0);
  EXPECT_EQ(title.fade_state, 0);
  Release(KEY_RETURN);
  Passes(20);
  ASSERT_EQ(title.title_music.state, 2);
  EXPECT_EQ(title.fade_state, 0);
  Press(KEY_RETURN);
  EXPECT_EQ(se_flag[12], 1);
  EXPECT_EQ(IsSoundPlaying(se_sound[12]), 1);
  EXPECT_NE(title.fade_state, 0);
}

// Up on the first item goes to the last, down on the last to the first, each
// move with the cursor sound; resuming, chosen or by Escape, plays the music
// on from where the pause stopped it.
TEST_F(GameScreens, PauseMenuWrapsAndResumeContinuesTheMusic) {
  func_state = STATE_PLAY;
  Passes(59 + 100);  // the music starts at stage frame 60, then plays 100 passes
  ASSERT_EQ(bgm.state, 2);
  ASSERT_EQ(IsSoundPlaying(bgm.handle), 1);

  Press(KEY_ESCAPE);
  ASSERT_EQ(func_state, STATE_PAUSE);
  Release(KEY_ESCAPE);
  const int paused_at = bgm_position;
  EXPECT_NEAR(paused_at, 100 * 1000 / 60, 50);
  EXPECT_EQ(IsSoundPlaying(bgm.handle), 0);
  const int held = GetSoundPositionMs(bgm.handle);
  Passes(60);
  EXPECT_EQ(GetSoundPositionMs(bgm.handle), held) << "the music moved during the pause";

  const struct {
    int key, cursor;
  } moves[] = {{KEY_UP, 2},   {KEY_DOWN, 0}, {KEY_DOWN, 1}, {KEY_DOWN, 2},
               {KEY_DOWN, 0}, {KEY_UP, 2},   {KEY_UP, 1},   {KEY_UP, 0}};
  for (const auto &m : moves) {
    Press(m.key);
    EXPECT_EQ(pause_cursor, m.cursor);
    EXPECT_EQ(se_flag[7], 1);
    EXPECT_EQ(IsSoundPlaying(se_sound[7]), 1);
    Release(m.key);
  }
  ASSERT_EQ(func_state, STATE_PAUSE);

  Press(KEY_Z);  // "ゲームに戻る"
  ASSERT_EQ(func_state, STATE_PLAY);
  EXPECT_EQ(IsSoundPlaying(bgm.handle), 1);
  // Positions go through whole sample frames: 1 ms may be lost.
  const int resumed = GetSoundPositionMs(bgm.handle);
  EXPECT_GE(resumed, paused_at - 1);
  EXPECT_LE(resumed, paused_at + 40);
  const uint32_t resumed_clock = hl::Clock();
  Release(KEY_Z);

  // The passes after the decide key's 700 ms wait are behind their marks and
  // do not wait, so the music is measured against the clock.
  Passes(120);
  Press(KEY_ESCAPE);
  ASSERT_EQ(func_state, STATE_PAUSE);
  const int played = static_cast<int>(hl::Clock() - resumed_clock);
  Release(KEY_ESCAPE);
  const int paused_again = bgm_position;
  ASSERT_GT(played, 1000);
  EXPECT_NEAR(paused_again - resumed, played, 50);
  Press(KEY_DOWN);
  Release(KEY_DOWN);
  ASSERT_EQ(pause_cursor, 1);
  const uint32_t before = hl::Clock();
  Press(KEY_ESCAPE);
  EXPECT_EQ(func_state, STATE_PLAY);
  EXPECT_EQ(se_flag[9], 1);
  EXPECT_GE(hl::Clock() - before, 200u);
  EXPECT_EQ(pause_cursor, 0);
  const int resumed_again = GetSoundPositionMs(bgm.handle);
  EXPECT_GE(resumed_again, paused_again - 1);
  EXPECT_LE(resumed_again, paused_again + 40);
}

// "最初から始める" from the pause menu and from the result menu: the next
// game's music replaces the last game's, which is released, not lost.
TEST_F(GameScreens, RestartReleasesTheLastGamesMusic) {
  for (const bool from_pause : {true, false}) {
    SCOPED_TRACE(from_pause ? "from the pause menu" : "from the result menu");
    func_state = STATE_PLAY;
    Passes(61);
    ASSERT_EQ(bgm.state, 2);
    const int last = bgm.handle;
    if (from_pause) {
      Press(KEY_ESCAPE);
      Release(KEY_ESCAPE);
      Press(KEY_DOWN);
      Release(KEY_DOWN);
      ASSERT_EQ(pause_cursor, 1);
    } else {
      func_state = STATE_RESULT;
      Passes(201);
      ASSERT_EQ(result.menu, 1);
    }
    Press(KEY_Z);
    ASSERT_EQ(func_state, STATE_NEW_GAME);
    Release(KEY_Z);
    Pass();
    ASSERT_EQ(bgm.state, 1);
    EXPECT_NE(bgm.handle, last);
    EXPECT_EQ(IsSoundPlaying(last), -1) << "the last game's music is still held";
  }
}

// Nine digits, right-aligned with leading zeros: the board equals the same
// pass with its digits left out and the expected cells of the digits picture
// drawn where the board puts them (centres 140 - 15 i, 26).
TEST_F(GameScreens, ScoreBoardShowsNineDigits) {
  const struct {
    int score;
    const char *shown;
  } cases[] = {{1234, "000001234"}, {0, "000000000"}, {1234567890, "234567890"}};
  int cells[10];
  for (int d = 0; d < 10; d++) {
    ASSERT_NE(num2_graph[d], -1) << "digit " << d;
    cells[d] = num2_graph[d];
  }
  auto board_of = [&](const char *digits) {
    for (int &h : num2_graph) h = -1;
    const std::vector<uint32_t> frame = PlayFrame([&] {
      for (int i = 0; i < 9; i++) DrawGraphRotated(140 - 15 * i, 26, 1.0, 0.0, cells[digits[8 - i] - '0'], 1, 0);
    });
    for (int d = 0; d < 10; d++) num2_graph[d] = cells[d];
    return frame;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    player.score = c.score;
    EXPECT_TRUE(PlayFrame() == board_of(c.shown));
  }
  // The comparison tells digits apart.
  player.score = 1234;
  EXPECT_FALSE(PlayFrame() == board_of("000004321"));
}

// The total appears after 100 passes of the result screen, the menu after
// 200, and the best is written with the menu.
TEST_F(GameScreens, ResultTotalAfter100PassesMenuAfter200) {
  player.score = 4321;
  func_state = STATE_RESULT;
  Passes(100);
  EXPECT_EQ(result.total, 0);
  Pass();
  EXPECT_EQ(result.total, 4321);
  EXPECT_EQ(se_flag[7], 1);
  Passes(99);
  EXPECT_EQ(result.menu, 0);
  EXPECT_EQ(StoredBest(), -1) << "written before the menu";
  Pass();
  EXPECT_EQ(result.menu, 1);
  EXPECT_EQ(StoredBest(), 4321);
}

// Escape leaves the result screen for the title at any time: silently before
// the menu, with the menu's cancel sound and wait once it is shown.
TEST_F(GameScreens, EscapeLeavesTheResultForTheTitle) {
  const struct {
    int passes;
    bool menu_cancel;
  } cases[] = {{150, false}, {250, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.passes);
    InitNewGame();
    player.score = 10;
    func_state = STATE_RESULT;
    Passes(c.passes);
    const uint32_t before = hl::Clock();
    Press(KEY_ESCAPE);
    EXPECT_EQ(func_state, STATE_TITLE);
    EXPECT_EQ(frame_count, 1);  // set to 0 in the pass, counted at its end
    EXPECT_EQ(title.title_music.state, 0);
    EXPECT_EQ(se_flag[9], c.menu_cancel ? 1 : 0);
    EXPECT_EQ(hl::Clock() - before >= 200, c.menu_cancel);
    Release(KEY_ESCAPE);
  }
}

// Pixels of the high-score line's value (" : %d" at 320, 256) in the last
// frame: red ones and white ones over the cyan panel.
struct LineColours {
  int red = 0, white = 0;
};
LineColours HighScoreLine() {
  const hl::Frame &f = hl::LastFrame();
  LineColours n;
  for (int y = 256; y < 280; y++) {
    for (int x = 320; x < 540; x++) {
      const uint32_t p = f.pixels[y * f.width + x];
      const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
      if (r > 150 && g < r / 2 && b < r / 2) n.red++;
      if (r > 150 && g > 150 && b > 150) n.white++;
    }
  }
  return n;
}

// Games in a row, restarted from the result menu so the best is not read
// again from the file: a total equal to the best is shown white and leaves the
// file alone; a greater one is shown red and written; a lower one after a new
// best never replaces it. When no temporary file can be made beside it, the
// file is written in place.
TEST_F(GameScreens, BestScoreIsWrittenOnlyWhenBeaten) {
  {
    std::ofstream out(SCORE_FILE, std::ios::binary);
    out.write("\x88\x13\0\0", 4);  // 5000
  }
  // An old time, so any rewrite shows.
  const utimbuf old{1000000000, 1000000000};
  ASSERT_EQ(utime(SCORE_FILE, &old), 0);
  InitSettings();
  ASSERT_EQ(high_score, 5000);

  const struct {
    const char *what;
    int total, best_after;
    bool red, no_temporary;
  } games[] = {
      {"equal to the best", 5000, 5000, false, false},
      {"above the best", 6000, 6000, true, false},
      {"lower, after that new best", 5500, 6000, false, false},
      {"above the best, no temporary file", 7000, 7000, true, true},
      {"lower, after the best written in place", 6500, 7000, false, false},
  };
  for (const auto &g : games) {
    SCOPED_TRACE(g.what);
    if (&g != games) {  // "最初から始める" on the last result menu
      ASSERT_EQ(result_cursor, 0);
      Press(KEY_Z);
      ASSERT_EQ(func_state, STATE_NEW_GAME);
      Release(KEY_Z);
      ASSERT_EQ(func_state, STATE_PLAY);
    }
    struct stat before {};
    ASSERT_EQ(stat(SCORE_FILE, &before), 0);
    ASSERT_EQ(utime(SCORE_FILE, &old), 0);
    const int best_before = StoredBest();
    // The new file is made beside the old one: a folder in its place stops it.
    if (g.no_temporary) {
      ASSERT_EQ(mkdir("score.dat.tmp", 0755), 0);
    }
    player.score = g.total;
    func_state = STATE_RESULT;  // she has fallen out
    Passes(260);  // the colour holds after the menu and the write
    if (g.no_temporary) rmdir("score.dat.tmp");
    ASSERT_EQ(result.menu, 1);
    EXPECT_EQ(StoredBest(), g.best_after);
    EXPECT_EQ(result.unsaved, 0);
    const LineColours line = HighScoreLine();
    if (g.red) {
      EXPECT_GT(line.red, 20);
    } else {
      EXPECT_EQ(line.red, 0);
      EXPECT_GT(line.white, 20);
    }
    struct stat after {};
    ASSERT_EQ(stat(SCORE_FILE, &after), 0);
    if (g.best_after == best_before) {
      EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten";
      EXPECT_EQ(after.st_mtim.tv_sec, old.modtime) << "rewritten";
    }
    if (g.no_temporary) {
      EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    }
  }
}

// White pixels where the result screen says a best was not saved.
int UnsavedLinePixels() {
  const hl::Frame &f = hl::LastFrame();
  int n = 0;
  for (int y = 280; y < 300; y++) {
    for (int x = 160; x < 500; x++) {
      const uint32_t p = f.pixels[y * f.width + x];
      if ((p >> 16 & 255) > 200 && (p >> 8 & 255) > 200 && (p & 255) > 200) n++;
    }
  }
  return n;
}

bool ScreenLogMentions(const char *text) {
  for (int i = 0; i < ferro::ScreenLogVisibleLines(); i++)
    if (std::strstr(ferro::ScreenLogLine(i), text)) return true;
  return false;
}

// A new best that cannot be written at all (score.dat is a folder) is still
// shown in red for this run, and the result screen says it was not saved; the
// on-screen log says why. The next game is measured against the old best.
TEST_F(GameScreens, ANewBestThatCannotBeSavedIsShownAndSaidSo) {
  const struct {
    const char *what;
    bool folder;
  } cases[] = {{"saved", false}, {"score.dat is a folder", true}};
  int line_pixels[2] = {};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folder) {
      ASSERT_EQ(mkdir(SCORE_FILE, 0755), 0);
    }
    InitSettings();
    InitNewGame();
    ASSERT_EQ(high_score, 0);
    player.score = 3000;
    func_state = STATE_RESULT;
    Passes(260);
    ASSERT_EQ(result.menu, 1);
    EXPECT_GT(HighScoreLine().red, 20);
    EXPECT_EQ(result.stored, c.folder ? 0 : 1);
    line_pixels[c.folder] = UnsavedLinePixels();
    EXPECT_EQ(ScreenLogMentions(SCORE_FILE), c.folder);
    if (c.folder) {
      Press(KEY_Z);  // "最初から始める"
      Release(KEY_Z);
      EXPECT_EQ(high_score, 0);
      rmdir(SCORE_FILE);
    } else {
      std::remove(SCORE_FILE);
    }
  }
  EXPECT_GT(line_pixels[1], line_pixels[0] + 100);
}

// A data folder with one picture missing, one cut short, and two sound files
// that hold no sound: what is there loads, what is not keeps -1, and the game
// goes from the title into play and through a pause.
class DamagedData : public GameScreens {
 protected:
  void MakeDataFolder(const fs::path &dat) override {
    const fs::path from = fs::absolute(FERRO_DAT_DIR);
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(from)) {
      const fs::path to = dat / fs::relative(e.path(), from);
      if (e.is_directory()) {
        fs::create_directories(to);
      } else {
        fs::create_directories(to.parent_path());
        fs::create_symlink(e.path(), to);
      }
    }
    fs::remove(dat / "img/num/2.png");
    // The picture's header and the start of its data.
    const fs::path atari = dat / "img/char/atari.png";
    std::string png;
    {
      std::ifstream in(fs::canonical(atari), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      png = s.str();
    }
    ASSERT_GT(png.size(), 80u);
    fs::remove(atari);
    std::ofstream(atari, std::ios::binary) << png.substr(0, 80);
    // A RIFF header over noise.
    std::string noise("RIFF\x10\x27\0\0WAVEfmt ", 16);
    uint32_t r = 12345;
    for (int i = 0; i < 10000; i++) noise += static_cast<char>((r = r * 1103515245 + 12345) >> 24);
    for (const char *wav : {"se/pause.wav", "music/title.wav"}) {
      fs::remove(dat / wav);
      std::ofstream(dat / wav, std::ios::binary) << noise;
    }
  }
};

TEST_F(DamagedData, LoadsWhatItCanAndPlays) {
  for (int d = 0; d < 10; d++) EXPECT_EQ(num2_graph[d], -1) << "digit " << d;
  EXPECT_EQ(atari_graph, -1);
  EXPECT_EQ(se_sound[10], -1);
  EXPECT_NE(back_graph, -1);
  EXPECT_NE(num1_graph[0], -1);
  EXPECT_NE(se_sound[7], -1);

  func_state = STATE_TITLE;
  frame_count = 0;
  Passes(21);
  EXPECT_EQ(title.title_music.handle, -1);
  Press(KEY_Z);
  Release(KEY_Z);
  for (int n = 0; n < 60 && func_state == STATE_TITLE; n++) Pass();
  ASSERT_EQ(func_state, STATE_NEW_GAME);
  Pass();
  ASSERT_EQ(func_state, STATE_PLAY);
  Passes(100);
  EXPECT_EQ(bgm.state, 2);
  Press(KEY_ESCAPE);
  EXPECT_EQ(func_state, STATE_PAUSE);
  Release(KEY_ESCAPE);
  Press(KEY_ESCAPE);
  EXPECT_EQ(func_state, STATE_PLAY);
  Release(KEY_ESCAPE);
}

// The simulator, the real program, started in the damaged folder: the
// loading thread, the title, play and the pause with the game's own loop.
std::string SimPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = 0;
  const std::string dir(self);
  const std::string up = dir.substr(0, dir.rfind('/'));
  return up.substr(0, up.rfind('/')) + "/floathop-sim";
}

TEST_F(DamagedData, SimulatorStartsAndPlays) {
  if (access(SimPath().c_str(), X_OK) != 0) GTEST_SKIP() << "no simulator at " << SimPath();
  std::ofstream("keys.txt") << "25 +Z\n26 -Z\n150 +ESC\n151 -ESC\n170 +ESC\n171 -ESC\n";
  const std::string cmd = SimPath() + " --input keys.txt --passes 200 --trace trace.csv >out.txt 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in("trace.csv");
  std::string line;
  std::getline(in, line);  // header
  std::vector<int> state;
  while (std::getline(in, line)) state.push_back(std::atoi(line.substr(line.find(',') + 1).c_str()));
  ASSERT_EQ(state.size(), 200u);
  EXPECT_EQ(state[0], STATE_TITLE);
  EXPECT_EQ(state[140], STATE_PLAY);
  EXPECT_EQ(state[160], STATE_PAUSE);
  EXPECT_EQ(state[199], STATE_PLAY);
}

}  // namespace
