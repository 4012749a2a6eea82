// sim.cpp - floathop-sim: the game's own start-up and passes (RunPass) on the
// headless back-end, on the virtual clock, driven by a script of key and pad
// events, writing a per-pass trace and, on request, frames as PNG files.
//
// Everything it prints depends only on its arguments and the files in the
// current directory, so the same arguments give the same trace.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ferro.h"
#include "field/boss.h"
#include "field/effect.h"
#include "game.h"
#include "platform/headless.h"
#include "player.h"
#include "replay.h"
#include "script.h"
#include "settings.h"
#include "testing/testing.h"
#include "user_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFirstPad = 1;  // PAD1: virtual pads count from 1

struct Shot {
  int pass;
  std::string file;
};

struct Options {
  int64_t utc_ms = 0;
  std::vector<sim::ScriptEvent> events;
  long passes = -1;  // -1: run until the script or the game closes
  const char *trace_path = nullptr;
  std::vector<Shot> shots;
  bool stats = false;
  long check_memory = -1;  // returns to the title and game starts that warm caches; -1 no check
  const char *record_path = nullptr;
  const char *replay_path = nullptr;
  const char *settings_path = nullptr;
};

// The memory tracker's totals at a return to the title.
struct MemoryTotals {
  long bytes = -1, blocks = -1;  // -1: not seen yet
};

struct Run {
  Options options;
  size_t next_event = 0;
  std::FILE *trace = nullptr;
  Clock::time_point start;
  Clock::time_point pass_start;
  std::vector<double> pass_ms;
  int last_state = STATE_LOADING;
  int last_bgm_state = 0;
  long title_returns = 0;
  MemoryTotals first_return[2];  // by whether the subject board shows
  long game_starts = 0;
  MemoryTotals first_start;
  int replay_code = -1;  // the exit code once a replay has ended
};

Run run;

[[noreturn]] void Usage(const std::string &why) {
  std::fprintf(stderr,
               "floathop-sim: %s\n"
               "usage: floathop-sim [--utc YYYY-MM-DDTHH:MM:SS.mmm] [--input FILE] [--passes N]\n"
               "                    [--trace FILE] [--shot PASS:FILE.png]... [--stats]\n"
               "                    [--check-memory WARMUP] [--settings FILE]\n"
               "                    [--record FILE | --replay FILE]\n",
               why.c_str());
  std::exit(2);
}

long ParseCount(const char *text, const char *what) {
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || errno || v < 0 || v > 0x7FFFFFFF)
    Usage(std::string(what) + " must be a whole number from 0, not \"" + text + "\"");
  return v;
}

Options ParseArguments(int argc, char **argv) {
  Options o;
  sim::ParseUtc("2026-01-01T00:00:00.000", &o.utc_ms);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--utc") {
      const char *text = value();
      if (!sim::ParseUtc(text, &o.utc_ms))
        Usage(std::string("--utc wants YYYY-MM-DDTHH:MM:SS.mmm, not \"") + text + "\"");
    } else if (arg == "--input") {
      std::string error;
      if (!sim::ReadScript(value(), &o.events, &error)) {
        std::fprintf(stderr, "floathop-sim: %s\n", error.c_str());
        std::exit(2);
      }
    } else if (arg == "--passes") {
      o.passes = ParseCount(value(), "--passes");
    } else if (arg == "--trace") {
      o.trace_path = value();
    } else if (arg == "--shot") {
      const std::string spec = value();
      const size_t colon = spec.find(':');
      if (colon == std::string::npos || colon + 1 >= spec.size())
        Usage("--shot wants PASS:FILE.png, not \"" + spec + "\"");
      const long pass = ParseCount(spec.substr(0, colon).c_str(), "the pass of --shot");
      o.shots.push_back({static_cast<int>(pass), spec.substr(colon + 1)});
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg == "--check-memory") {
      o.check_memory = ParseCount(value(), "--check-memory");
    } else if (arg == "--record") {
      o.record_path = value();
    } else if (arg == "--replay") {
      o.replay_path = value();
    } else if (arg == "--settings") {
      o.settings_path = value();
    } else {
      Usage("unknown argument \"" + arg + "\"");
    }
  }
  if (o.replay_path && (o.record_path || !o.events.empty()))
    Usage("--replay plays a recorded game; it takes no --input or --record");
  return o;
}

// The presented frame (32-bit XRGB) as an 8-bit RGB PNG file.
bool WritePng(const ferro::headless::Frame &frame, const std::string &path) {
  if (frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height) return false;
  return ferro::testing::SaveXrgbPng(path.c_str(), frame.pixels.data(), frame.width, frame.height, frame.width) == 0;
}

int LiveBossBullets() {
  int n = 0;
  for (const Bullet &b : boss_shot.bullet)
    if (b.flag > 0) ++n;
  return n;
}

// Written after the pass, which counted frame_count up at its end: the row
// shows the count the pass ran with.
void WriteTraceRow(int pass) {
  std::fprintf(run.trace,
               "%d,%d,%d,%d,%.17g,%.17g,%.17g,%.17g,%d,%d,%d,%d,%d,%d,%d,%.17g,%.17g,%d,%d\n", pass,
               func_state, frame_count - 1, stage_frame, player.x, player.y, player_v.vx, player_v.vy,
               player.balloon, player.flag, player.cnt, player.score, player.graze, level,
               boss.flag, boss.x, boss.y, LiveBossBullets(), high_score);
}

void PushEvent(const sim::ScriptEvent &e) {
  namespace hl = ferro::headless;
  switch (e.kind) {
    case sim::EventKind::Key: hl::PushKey(e.code, e.down); break;
    case sim::EventKind::PadButton: hl::PushPadButton(kFirstPad, e.code, e.down); break;
    case sim::EventKind::PadDirection: {
      static const hl::PadDirection kDirs[] = {hl::PadDirection::Up, hl::PadDirection::Down,
                                               hl::PadDirection::Left, hl::PadDirection::Right};
      hl::PushPadDirection(kFirstPad, kDirs[e.code], e.down);
      break;
    }
    case sim::EventKind::Close: hl::CloseWindow(); break;
  }
}

void OnPassBegin(int pass) {
  const std::vector<sim::ScriptEvent> &events = run.options.events;
  while (run.next_event < events.size() && events[run.next_event].pass <= pass)
    PushEvent(events[run.next_event++]);
  if (run.options.passes >= 0 && pass >= run.options.passes) ferro::headless::CloseWindow();
  run.pass_start = Clock::now();
}

// Compares the tracker's totals now with those first seen at the same kind
// of point; a difference is memory a game kept or lost track of. False on a
// difference.
bool CompareMemory(int pass, const char *point, long count, MemoryTotals &first) {
  const ferro::testing::MemoryInUse in_use = ferro::testing::TrackedMemory();
  const MemoryTotals now{in_use.bytes, in_use.blocks};
  if (first.blocks < 0) {
    first = now;
    return true;
  }
  if (now.bytes == first.bytes && now.blocks == first.blocks) return true;
  std::fprintf(stderr,
               "floathop-sim: memory check failed at pass %d: %s %ld holds %ld bytes in %ld "
               "blocks; the first compared one held %ld bytes in %ld blocks\n",
               pass, point, count, now.bytes, now.blocks, first.bytes, first.blocks);
  return false;
}

// At every return to the title (not the first arrival from loading) and at
// every game start (the pass that loads the game's music; not the run's
// first game, which meets no pause picture yet) the game holds the same
// resources, so the tracker's totals must be the same each time. The first
// WARMUP points of each kind are not compared: the library's caches (glyph
// pages of texts not drawn before) fill then. One difference is by design: a
// game that ends while the subject board shows keeps its picture until the
// next game starts, so returns to the title are compared with the first
// later return in the same board state.
bool CheckMemory(int pass) {
  const int state = func_state;
  const bool returned = state == STATE_TITLE && run.last_state != STATE_TITLE &&
                        run.last_state != STATE_LOADING;
  const bool started = bgm.state != 0 && run.last_bgm_state == 0;
  run.last_state = state;
  run.last_bgm_state = bgm.state;
  if (returned && ++run.title_returns > run.options.check_memory) {
    const int board = board_subject.active > 0 ? 1 : 0;
    const std::string point = std::string("(subject board ") + (board ? "shown" : "not shown") +
                              ") return to the title";
    if (!CompareMemory(pass, point.c_str(), run.title_returns, run.first_return[board]))
      return false;
  }
  if (started && ++run.game_starts > run.options.check_memory + 1)
    return CompareMemory(pass, "game start", run.game_starts, run.first_start);
  return true;
}

// After a pass: the checks, the trace row and the shots. 0, or the exit code
// that ends the run (3 memory check failed, 1 a shot not written).
int OnPassEnd(int pass) {
  const Clock::time_point end = Clock::now();
  // A replay's trace shows only its own passes, numbered as when it was
  // recorded, so that it can be compared with the recording's trace.
  if (run.options.replay_path) {
    if (!ReplayPlaying()) return 0;
    pass = ReplayPassNumber();
  }
  if (run.options.check_memory >= 0 && !CheckMemory(pass)) return 3;
  if (run.options.stats)
    run.pass_ms.push_back(std::chrono::duration<double, std::milli>(end - run.pass_start).count());
  if (run.trace) WriteTraceRow(pass);
  for (const Shot &shot : run.options.shots) {
    if (shot.pass != pass) continue;
    if (!WritePng(ferro::headless::LastFrame(), shot.file)) {
      std::fprintf(stderr, "floathop-sim: pass %d: cannot write %s\n", pass, shot.file.c_str());
      return 1;
    }
  }
  return 0;
}

double Percentile(const std::vector<double> &sorted, double p) {
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(p * sorted.size() + 0.999999);
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

void PrintStats() {
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - run.start).count();
  std::vector<double> sorted = run.pass_ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("passes=%zu wall_ms=%.0f pass_ms_p50=%.3f pass_ms_p99=%.3f pass_ms_max=%.3f\n",
              sorted.size(), wall, Percentile(sorted, 0.50), Percentile(sorted, 0.99),
              sorted.empty() ? 0.0 : sorted.back());
}

// After the run: closes the trace and prints the figures asked for. The
// run's exit code, or 1 when the trace could not be written whole.
int Finish(int code) {
  bool trace_lost = false;
  if (run.trace) {
    trace_lost = std::ferror(run.trace) != 0;
    trace_lost = std::fclose(run.trace) != 0 || trace_lost;
    run.trace = nullptr;
  }
  if (run.options.stats) PrintStats();
  if (run.options.check_memory >= 0)
    std::printf(
        "title_returns=%ld game_starts=%ld tracked=%ld/%ld tracked_with_board=%ld/%ld "
        "tracked_at_start=%ld/%ld (bytes/blocks)\n",
        run.title_returns, run.game_starts, run.first_return[0].bytes, run.first_return[0].blocks,
        run.first_return[1].bytes, run.first_return[1].blocks, run.first_start.bytes,
        run.first_start.blocks);
  std::fflush(stdout);
  if (trace_lost) {
    std::fprintf(stderr, "floathop-sim: cannot write %s\n", run.options.trace_path);
    return code ? code : 1;
  }
  return code;
}

// A replay is over: the run ends after this pass, its exit code saying
// whether every check matched.
void OnReplayEnd(bool all_matched) {
  std::fprintf(all_matched ? stdout : stderr, "floathop-sim: replay %s\n",
               all_matched ? "played, every checksum matched" : "refused: a checksum did not match");
  run.replay_code = all_matched ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  run.options = ParseArguments(argc, argv);
  if (run.options.settings_path && !LoadUserSettings(run.options.settings_path, false)) return 2;
  if (run.options.record_path) replay_record_path = run.options.record_path;
  if (run.options.replay_path) {
    Replay replay;
    std::string error;
    if (!ReadReplayFile(run.options.replay_path, &replay, &error)) {
      std::fprintf(stderr, "floathop-sim: %s; refused\n", error.c_str());
      return 2;
    }
    QueueReplay(replay);
    replay_end_hook = OnReplayEnd;
  }
  if (run.options.trace_path) {
    run.trace = std::fopen(run.options.trace_path, "w");
    if (!run.trace) {
      std::fprintf(stderr, "floathop-sim: cannot write %s\n", run.options.trace_path);
      return 2;
    }
    std::fputs(
        "pass,func_state,frame_count,stage_frame,x,y,vx,vy,balloon,flag,cnt,score,graze,level,"
        "boss_flag,boss_x,boss_y,bullets,high_score\n",
        run.trace);
  }
  if (run.options.stats) run.pass_ms.reserve(1 << 16);

  ferro::headless::SetUtcBase(run.options.utc_ms);
  run.start = Clock::now();

  if (StartGame() != 0) {
    std::fprintf(stderr, "floathop-sim: the game could not start (-1)\n");
    return 1;
  }
  // The game's own loop, pass by pass; the pass that ends a replay or the
  // run writes no row.
  int code = 0;
  for (int pass = 0;; ++pass) {
    OnPassBegin(pass);
    const PassEnd end = RunPass();
    if (end == PassEnd::kFailed) {
      std::fprintf(stderr, "floathop-sim: the game could not start (%d)\n", LoadingThreadError());
      return 1;
    }
    if (end == PassEnd::kQuit) break;
    if (run.replay_code >= 0) {
      code = run.replay_code;
      break;
    }
    code = OnPassEnd(pass);
    if (code != 0) break;
  }
  EndLibrary();
  return Finish(code);
}
