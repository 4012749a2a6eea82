// The simulator as a program: scripts, traces, determinism; and the play
// field run for whole games in this process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "field/boss.h"
#include "field/effect.h"
#include "field/hit.h"
#include "game.h"
#include "input.h"
#include "platform/headless.h"
#include "player.h"
#include "replay_file.h"
#include "session.h"
#include "settings.h"

namespace {

// The simulator is built beside the tests' folder: build/floathop-sim.
std::string SimPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = 0;
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/floathop-sim";
}

struct Result {
  int code;
  std::string err;
};

// Files of each test carry its name: CTest runs the tests of this program
// side by side in one folder.
std::string Name(const std::string &file) {
  return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + file;
}

std::string Here() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

// `env`: variable settings put before the command ("A=1 B=2 "); `dir`: the
// folder the game runs in (where it looks for dat/), else this one.
Result RunSim(const std::string &args, const std::string &env = "", const std::string &dir = "") {
  // A runtime folder of its own, so the single-instance lock of one test's
  // game never refuses another's.
  const std::string run_dir = Here() + "/" + Name("run");
  mkdir(run_dir.c_str(), 0700);
  const std::string cmd = (dir.empty() ? "" : "cd " + dir + " && ") + env + "XDG_RUNTIME_DIR=" + run_dir + " " +
                          SimPath() + " " + args + " 2>" + Here() + "/" + Name("err.txt") + " >" + Here() + "/" +
                          Name("out.txt");
  const int status = std::system(cmd.c_str());
  std::ifstream e(Name("err.txt"));
  std::stringstream s;
  s << e.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.str()};
}

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<std::vector<std::string>> Rows(const std::string &csv) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::stringstream l(line);
    for (std::string cell; std::getline(l, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(SimPath().c_str(), X_OK) != 0) GTEST_SKIP() << "no simulator at " << SimPath();
  }
};

TEST_F(SimTest, BadScriptStopsBeforeAnythingRuns) {
  struct Case {
    const char *script;
    const char *message;
  } cases[] = {
      {"# ok\n\n10 +Z\nnonsense\n", "script.txt:4:"},
      {"10 +Z\n20 +F13\n", "script.txt:2: unknown key"},
      {"-3 +Z\n", "script.txt:1:"},
      {"5 Z\n", "script.txt:1:"},
      {"5 +0x100\n", "script.txt:1:"},
      {"5 +PAD1:99\n", "script.txt:1:"},
      {"5 close now\n", "script.txt:1:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    WriteText(Name("script.txt"), c.script);
    std::remove(Name("trace.csv").c_str());
    const Result r =
        RunSim("--input " + Name("script.txt") + " --passes 3 --trace " + Name("trace.csv"));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(Name(c.message)), std::string::npos) << r.err;
    EXPECT_NE(access(Name("trace.csv").c_str(), F_OK), 0);
  }
  EXPECT_EQ(RunSim("--utc 2026-02-30T00:00:00.000 --passes 1").code, 2);
  EXPECT_EQ(RunSim("--passes ten").code, 2);
  EXPECT_EQ(RunSim("--check-memory").code, 2);
  EXPECT_EQ(RunSim("--check-memory -1").code, 2);
  EXPECT_EQ(RunSim("--frobnicate").code, 2);
  EXPECT_EQ(RunSim("--input no_such_script.txt").code, 2);
  // A folder opens but reads as nothing: not an empty script.
  mkdir(Name("folder").c_str(), 0700);
  const Result folder = RunSim("--input " + Name("folder") + " --passes 3");
  EXPECT_EQ(folder.code, 2);
  EXPECT_NE(folder.err.find(Name("folder") + ": cannot be read"), std::string::npos) << folder.err;
}

// A trace that cannot be written whole (a full disk) fails the run.
TEST_F(SimTest, TraceThatCannotBeWrittenFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const Result r = RunSim("--passes 30 --trace /dev/full");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write /dev/full"), std::string::npos) << r.err;
}

TEST_F(SimTest, TraceHasOneRowPerPass) {
  WriteText(Name("keys.txt"), "# every accepted form\n3 +Z\n4 -Z\n5 +0x2C\n6 -0x2c\n7 +PAD1:3\n"
                        "8 -PAD1:3\n9 +PAD1:LEFT\n10 -PAD1:LEFT\n11 +LSHIFT\n");
  const Result r = RunSim("--input " + Name("keys.txt") + " --passes 30 --trace " +
                          Name("trace.csv") + " --stats");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = Rows(Slurp(Name("trace.csv")));
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows[0].size(), 19u);
  EXPECT_EQ(rows[0][0], "pass");
  EXPECT_EQ(rows[0][18], "high_score");
  for (size_t n = 1; n < rows.size(); ++n) {
    ASSERT_EQ(rows[n].size(), 19u);
    EXPECT_EQ(rows[n][0], std::to_string(n - 1));
  }
  EXPECT_EQ(rows[1][1], "1");  // loading ends in the first pass
  const std::string out = Slurp(Name("out.txt"));
  EXPECT_EQ(out.rfind("passes=30 wall_ms=", 0), 0u) << out;
  EXPECT_NE(out.find("pass_ms_p99="), std::string::npos);

  // A script can close the window itself.
  WriteText(Name("close.txt"), "12 close\n");
  ASSERT_EQ(RunSim("--input " + Name("close.txt") + " --trace " + Name("closed.csv")).code, 0);
  EXPECT_EQ(Rows(Slurp(Name("closed.csv"))).size(), 13u);
}

TEST_F(SimTest, ShotSavesThePresentedFrame) {
  ASSERT_EQ(RunSim("--passes 8 --shot 3:" + Name("a.png") + " --shot 7:" + Name("b.png")).code, 0);
  for (const char *file : {"a.png", "b.png"}) {
    const std::string png = Slurp(Name(file));
    ASSERT_GT(png.size(), 24u) << file;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR: width and height, big-endian.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\xe0", 8));
  }
  EXPECT_EQ(RunSim("--shot 3").code, 2);
  EXPECT_EQ(RunSim("--shot x:" + Name("c.png")).code, 2);
  // A file that cannot be written fails the run.
  EXPECT_EQ(RunSim("--passes 4 --shot 2:no/such/folder/d.png").code, 1);
}

// A game from the title: start held once the title music plays, then rise
// tapped to stay up.
TEST_F(SimTest, SameArgumentsSameTraceOtherClockOtherVolleys) {
  // Start, then keep her in the air by tapping rise (3 frames held, 5 let
  // go balances gravity) until the boss has fired.
  std::string script = "25 +Z\n40 -Z\n";
  for (int pass = 100; pass < 900; pass += 8) {
    script += std::to_string(pass) + " +Z\n" + std::to_string(pass + 3) + " -Z\n";
  }
  WriteText(Name("start.txt"), script);
  const std::string args = "--input " + Name("start.txt") + " --passes 900";
  ASSERT_EQ(RunSim(args + " --trace " + Name("a.csv")).code, 0);
  ASSERT_EQ(RunSim(args + " --trace " + Name("b.csv")).code, 0);
  ASSERT_EQ(RunSim(args + " --utc 2026-06-01T12:00:00.500 --trace " + Name("c.csv")).code, 0);
  const std::string a = Slurp(Name("a.csv")), b = Slurp(Name("b.csv"));
  EXPECT_TRUE(a == b) << "traces differ";
  bool played = false, fired = false;
  for (const auto &row : Rows(a)) {
    played = played || (row.size() == 19 && row[1] == "100");
    fired = fired || (row.size() == 19 && row[0] != "pass" && row[17] != "0");
  }
  ASSERT_TRUE(played) << "no game started";
  EXPECT_TRUE(fired);
  EXPECT_TRUE(a != Slurp(Name("c.csv"))) << "another clock gave the same game";
}

// The same game drawn by 1, 2 and 3 draw threads, and at every vector
// level the machine has: the same trace and byte-identical frames, from the
// title to the boss's volleys.
TEST_F(SimTest, SameFramesWithAnyDrawThreadsAndVectorLevel) {
  std::string script = "25 +Z\n40 -Z\n";
  for (int pass = 100; pass < 900; pass += 8)
    script += std::to_string(pass) + " +Z\n" + std::to_string(pass + 3) + " -Z\n";
  WriteText(Name("start.txt"), script);
  const int shots[] = {30, 400, 700, 850, 899};
  // The game runs in a folder of its own that holds its data.
  const std::string game = Here() + "/" + Name("game"), at = Here() + "/";
  mkdir(game.c_str(), 0700);
  symlink(FERRO_DAT_DIR, (game + "/dat").c_str());
  auto run = [&](const std::string &env, const std::string &tag) {
    std::string args = "--input " + at + Name("start.txt") + " --passes 900 --trace " + at + Name(tag + ".csv");
    for (int pass : shots)
      args += " --shot " + std::to_string(pass) + ":" + at + Name(tag + std::to_string(pass) + ".png");
    EXPECT_EQ(RunSim(args, env, game).code, 0) << env;
    std::string seen = Slurp(Name(tag + ".csv"));
    for (int pass : shots) seen += Slurp(Name(tag + std::to_string(pass) + ".png"));
    return seen;
  };
  const std::string reference = run("FERRO_DRAW_THREADS=1 FERRO_SIMD=scalar ", "ref");
  bool fired = false;
  for (const auto &row : Rows(Slurp(Name("ref.csv"))))
    fired = fired || (row.size() == 19 && row[0] != "pass" && row[17] != "0");
  ASSERT_TRUE(fired) << "the boss never fired: the frames would show little";
  struct Setting {
    const char *threads, *level;
  } settings[] = {{"2", "scalar"}, {"3", "scalar"}, {"2", "sse2"}, {"3", "avx2"}, {"2", "avx512"}};
  for (const Setting &s : settings) {
    const std::string env = std::string("FERRO_DRAW_THREADS=") + s.threads + " FERRO_SIMD=" + s.level + " ";
    EXPECT_TRUE(run(env, "other") == reference) << env;
  }
}

// --check-memory compares the memory tracker's totals at every return to
// the title. Three games that fall out at once: when each leaves the result
// screen after its menu shows, all three returns hold the same; when only
// the third stays for the menu, the menu's glyphs are new memory at the
// third return and the run stops there.
TEST_F(SimTest, CheckMemoryComparesEveryReturnToTheTitle) {
  auto games = [](int first_with_menu) {
    std::string script;
    int pass = 0;
    for (int game = 0; game < 3; ++game) {
      const int start = pass + 30;  // the title takes the start key from its 20th pass
      // Play starts after the 50-pass fade and she falls out 403 passes
      // later; the result's menu shows from its 200th pass.
      const int leave = start + 60 + 403 + (game >= first_with_menu ? 260 : 60);
      for (const auto &[at, event] : {std::pair{start, "+Z"}, {start + 15, "-Z"},
                                      {leave, "+ESC"}, {leave + 1, "-ESC"}})
        script += std::to_string(at) + " " + event + "\n";
      pass = leave + 10;
    }
    return std::make_pair(script, pass);
  };

  const auto [same, same_passes] = games(0);
  WriteText(Name("same.txt"), same);
  const Result ok = RunSim("--input " + Name("same.txt") + " --passes " +
                           std::to_string(same_passes) + " --check-memory 0");
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_NE(Slurp(Name("out.txt")).find("title_returns=3 "), std::string::npos)
      << Slurp(Name("out.txt"));

  const auto [late, late_passes] = games(2);
  WriteText(Name("late.txt"), late);
  const std::string args =
      "--input " + Name("late.txt") + " --passes " + std::to_string(late_passes);
  const Result failed = RunSim(args + " --check-memory 0");
  EXPECT_EQ(failed.code, 3);
  EXPECT_NE(failed.err.find("memory check failed"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("return to the title 3 "), std::string::npos) << failed.err;
  // Returns within the warm-up are not compared.
  EXPECT_EQ(RunSim(args + " --check-memory 2").code, 0);
}

// --check-memory also compares every game start after the first: four games,
// each after the first restarted with "最初から始める" (from the result menu,
// from the pause menu, from the result menu again), hold the same at their
// starts, so no restart keeps the last game's music.
TEST_F(SimTest, CheckMemoryComparesEveryRestart) {
  WriteText(Name("restarts.txt"),
            "30 +Z\n45 -Z\n"              // start; play from pass 81
            "200 +ESC\n201 -ESC\n210 +ESC\n211 -ESC\n"  // pause and resume
            "700 +Z\n701 -Z\n"            // result menu: restart
            "750 +ESC\n751 -ESC\n760 +DOWN\n761 -DOWN\n770 +Z\n771 -Z\n"  // pause menu: restart
            "1400 +Z\n1401 -Z\n");        // result menu: restart
  const Result r = RunSim("--input " + Name("restarts.txt") + " --passes 1500 --check-memory 0");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Slurp(Name("out.txt")).find("game_starts=4 "), std::string::npos)
      << Slurp(Name("out.txt"));
}

// The play phases for a whole game, in this process (no draw pass or music):
// a hash of everything they keep.
uint64_t PlayGame(long long utc_ms, int passes) {
  ferro::headless::SetUtcBase(utc_ms);
  ferro::headless::SetClock(0);
  std::memset(pad_count, 0, sizeof pad_count);
  InitSettings();
  InitNewGame();
  func_state = STATE_PLAY;
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](const void *data, size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  };
  for (int n = 0; n < passes; ++n) {
    std::memset(se_flag, 0, sizeof se_flag);
    // Keep her flying: rise while low.
    pad_count[config.rise] = player.y > 300 ? pad_count[config.rise] + 1 : 0;
    const bool over = PlayLogic();
    if (boss.flag == 0) ++stage_frame;
    ++frame_count;
    if (over) break;
  }
  mix(&player, sizeof player);
  mix(&boss, sizeof boss);
  mix(&boss_shot, sizeof boss_shot);
  mix(effect, sizeof effect);
  mix(cloud_fog, sizeof cloud_fog);
  mix(cloud_text, sizeof cloud_text);
  mix(graze_spark, sizeof graze_spark);
  return hash;
}

TEST(PlayDeterminism, SameClockSameGame) {
  const long long t0 = 20454 * 86400000LL;
  const uint64_t a = PlayGame(t0, 1500);
  const int volleys_a = boss_shot.cnt;
  const uint64_t b = PlayGame(t0, 1500);
  EXPECT_EQ(a, b);
  EXPECT_GT(volleys_a, 0);  // the boss attacked
  EXPECT_NE(PlayGame(t0 + 1, 1500), a);
}

}  // namespace

namespace {

// A whole game through the title, the fade, play, the result and back: Return
// before the title music plays is ignored, Escape during the fade does not
// quit, falling out leads to the result, Escape there returns to the title.
TEST(GameFlowTest, TitleFadePlayResultAndBackToTheTitle) {
  const std::string dir = "flow_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  WriteText(dir + "/flow.txt",
            "5 +RETURN\n6 -RETURN\n25 +Z\n40 -Z\n50 +ESC\n51 -ESC\n750 +ESC\n751 -ESC\n");
  const std::string cmd = "XDG_RUNTIME_DIR=" + dir + " " + SimPath() + " --input " + dir + "/flow.txt --passes 800" +
                          " --trace " + dir + "/flow.csv >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  std::vector<int> state;
  std::istringstream in(Slurp(dir + "/flow.csv"));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) state.push_back(std::atoi(line.substr(line.find(',') + 1).c_str()));
  ASSERT_EQ(state.size(), 800u) << "Escape during the fade must not end the run";

  int first_play = -1, first_result = -1;
  for (int p = 0; p < 800; p++) {
    if (first_play < 0 && state[p] == STATE_PLAY) first_play = p;
    if (first_result < 0 && state[p] == STATE_RESULT) first_result = p;
  }
  // Z in pass 25 starts the fade, which ends 50 passes later; the new game
  // pass follows. Return in pass 5, before the music, would have ended the
  // fade 20 passes earlier.
  ASSERT_EQ(first_play, 76) << "the game did not start from Z after the music began";
  ASSERT_GT(first_result, first_play);
  // No input after the start: she falls out in the 403rd play frame.
  EXPECT_NEAR(first_result - first_play, 403, 2);
  EXPECT_EQ(state[749], STATE_RESULT);
  EXPECT_EQ(state[799], STATE_TITLE);
}

}  // namespace

namespace {

// A game started from the title and kept in the air by tapping rise until
// the boss has fired, as script lines.
std::string FlyingGame(const char *rise_key, int until) {
  std::string script = std::string("25 +") + rise_key + "\n40 -" + rise_key + "\n";
  for (int pass = 100; pass < until; pass += 8)
    script += std::to_string(pass) + " +" + rise_key + "\n" + std::to_string(pass + 3) + " -" + rise_key + "\n";
  return script;
}

// The trace's rows from the first row of pass `from` on, with its header.
std::string RowsFrom(const std::string &trace, int from) {
  std::istringstream in(trace);
  std::string line, out;
  std::getline(in, line);
  out = line + "\n";
  while (std::getline(in, line))
    if (std::atoi(line.c_str()) >= from) out += line + "\n";
  return out;
}

TEST_F(SimTest, RecordedGameReplaysToTheSameTrace) {
  WriteText(Name("game.txt"), FlyingGame("Z", 760));
  const Result rec = RunSim("--input " + Name("game.txt") + " --passes 800 --trace " + Name("rec.csv") +
                            " --record " + Name("game.rep"));
  ASSERT_EQ(rec.code, 0) << rec.err;
  Replay replay;
  std::string error;
  ASSERT_TRUE(ReadReplayFile(Name("game.rep"), &replay, &error)) << error;
  // Started in the pass after the title's fade, kept until the window closed.
  EXPECT_GT(replay.start_pass, 40);
  EXPECT_EQ(replay.inputs.size(), 800u - replay.start_pass);
  EXPECT_EQ(replay.checks.size(), 3u);

  const Result play = RunSim("--replay " + Name("game.rep") + " --trace " + Name("play.csv"));
  ASSERT_EQ(play.code, 0) << play.err;
  EXPECT_NE(Slurp(Name("out.txt")).find("every checksum matched"), std::string::npos);
  const std::string played = Slurp(Name("play.csv"));
  EXPECT_TRUE(played == RowsFrom(Slurp(Name("rec.csv")), replay.start_pass)) << "the traces differ";
  bool fired = false;
  for (const auto &row : Rows(played)) fired = fired || (row.size() == 19 && row[0] != "pass" && row[17] != "0");
  EXPECT_TRUE(fired) << "the replayed game never reached the volleys";

  // Another input in one pass, in a file that is whole: the game goes
  // differently and a checksum says so.
  Replay changed = replay;
  changed.inputs[150] ^= 1u << (16 + 4);  // rise's key
  ASSERT_TRUE(WriteReplayFile(Name("changed.rep"), changed, &error)) << error;
  const Result differs = RunSim("--replay " + Name("changed.rep"));
  EXPECT_EQ(differs.code, 1);
  EXPECT_NE(differs.err.find("did not match"), std::string::npos) << differs.err;

  // A damaged file is refused before anything plays.
  std::string bytes = Slurp(Name("game.rep"));
  bytes[bytes.size() / 2] ^= 0x10;
  WriteText(Name("damaged.rep"), bytes);
  std::remove(Name("none.csv").c_str());
  const Result damaged = RunSim("--replay " + Name("damaged.rep") + " --trace " + Name("none.csv"));
  EXPECT_EQ(damaged.code, 2);
  EXPECT_NE(damaged.err.find("damaged"), std::string::npos) << damaged.err;
  EXPECT_NE(access(Name("none.csv").c_str(), F_OK), 0);
  EXPECT_EQ(RunSim("--replay " + Name("game.rep") + " --record " + Name("x.rep")).code, 2);
}

// The states a run passes through and the lowest y she reached in play.
struct Flight {
  bool played = false;
  double top = 1e9;
};
Flight FlightOf(const std::string &trace) {
  Flight f;
  for (const auto &row : Rows(trace)) {
    if (row.size() != 19 || row[1] != "100") continue;
    f.played = true;
    f.top = std::min(f.top, std::atof(row[5].c_str()));
  }
  return f;
}

TEST_F(SimTest, SettingsFileAssignsTheRiseKey) {
  // Start, then hold rise for 100 passes: she climbs to the ceiling.
  WriteText(Name("c.txt"), "25 +C\n40 -C\n100 +C\n200 -C\n");
  WriteText(Name("rise_c.ini"), "[keys]\nrise = C\n");
  const std::string args = "--input " + Name("c.txt") + " --passes 400 --trace ";
  const Result mapped = RunSim("--settings " + Name("rise_c.ini") + " " + args + Name("mapped.csv"));
  ASSERT_EQ(mapped.code, 0) << mapped.err;
  EXPECT_EQ(mapped.err, "");
  const Flight f = FlightOf(Slurp(Name("mapped.csv")));
  EXPECT_TRUE(f.played) << "C did not start the game";
  EXPECT_LT(f.top, 100) << "C did not make her rise";
  // Without the file C is no key of the game's.
  ASSERT_EQ(RunSim(args + Name("plain.csv")).code, 0);
  EXPECT_FALSE(FlightOf(Slurp(Name("plain.csv"))).played);

  // Nonsense: one message, the defaults, and the game plays with Z.
  WriteText(Name("nonsense.ini"), "rise = C\n[keys]\nrise = banana\n\x01\x02\n[screen]\nvsync = maybe\n");
  WriteText(Name("z.txt"), "25 +Z\n40 -Z\n100 +Z\n200 -Z\n");
  const Result nonsense =
      RunSim("--settings " + Name("nonsense.ini") + " --input " + Name("z.txt") + " --passes 400 --trace " + Name("z.csv"));
  ASSERT_EQ(nonsense.code, 0) << nonsense.err;
  EXPECT_EQ(std::count(nonsense.err.begin(), nonsense.err.end(), '\n'), 1) << nonsense.err;
  EXPECT_NE(nonsense.err.find("4 lines cannot be used"), std::string::npos) << nonsense.err;
  EXPECT_LT(FlightOf(Slurp(Name("z.csv"))).top, 100);
}

}  // namespace
