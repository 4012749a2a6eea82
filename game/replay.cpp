// replay.cpp - recording games and playing replays back.
#include "replay.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ferro.h"
#include "field/boss.h"
#include "field/shot.h"
#include "game.h"
#include "input.h"
#include "player.h"
#include "settings.h"

// Empty means games are not kept in a folder and R at the title does nothing.
std::string replay_folder;
// When not empty, each finished game is also written to this file.
std::string replay_record_path;
// Called as a playback ends, with whether every check matched; may be null.
void (*replay_end_hook)(bool all_matched);

namespace {

enum class Mode { Idle, Recording, Playing };

struct ReplayState {
  Mode mode = Mode::Idle;
  Replay replay;            // the game being recorded, or the replay playing
  // While recording, the number of inputs stored; while playing, the index of the next input to
  // feed.
  size_t at = 0;            // passes of it so far
  size_t next_check = 0;    // playing: the next of replay.checks
  // ReplayKeys sets the key bits and ReplayPad adds the pad word. This depends on keys being read
  // before the pad in each pass, which BeginFrame does.
  ReplayInput input = 0;    // recording: this pass's input
  bool queued = false;
  Replay queued_replay;
  int pass = 0;             // passes of the run so far
  bool r_was_down = false;  // the viewer's keys in the last pass
  bool escape_was_down = false;
  // The Escape that stopped a replay is hidden until it is let go, so the title does not also take
  // it as quit.
  bool swallow_escape = false;  // until the Escape that ended a replay is let go
  bool warned = false;          // a save failure was reported
  bool exit_hooked = false;
  bool thread_known = false;
  std::thread::id main_thread;
};
ReplayState s;

// The keys a replay records, by their place in the input word.
void RecordedKeys(const int32_t *action_codes, int codes[kReplayKeys]) {
  // Places 0 to kReplayActions-1 are the low bytes of the action keys, and places 9 to 11 are
  // fixed keys. Place k is bit 16 + k of an input word.
  for (int a = 0; a < kReplayActions; ++a) codes[a] = action_codes[a] & 0xFF;
  codes[9] = KEY_RETURN;
  codes[10] = KEY_ESCAPE;
  codes[11] = KEY_X;
}

// The loading thread reads input as well; only the main loop's passes
// count. The main thread is the first to read input.
bool OnMainThread() {
  // Whichever thread first reads input is taken as the main thread.
  if (!s.thread_known) {
    s.thread_known = true;
    s.main_thread = std::this_thread::get_id();
  }
  return std::this_thread::get_id() == s.main_thread;
}

// The game ends through exit in QuitGame, so a game still recording is kept here.
void AtExit() { FinishRecording(); }

// Only the first failure in a run is reported.
void Warn(const std::string &what) {
  if (s.warned) return;
  s.warned = true;
  std::fprintf(stderr, "floathop: %s; games are not kept as replays\n", what.c_str());
}

// last.rep always; best.rep when this game beats the one kept there (or
// none usable is).
void KeepInFolder(const Replay &game) {
  // The error-code overloads do not throw; the directory test afterwards also accepts a folder
  // that already existed.
  std::error_code ec;
  std::filesystem::create_directories(replay_folder, ec);
  if (!std::filesystem::is_directory(replay_folder, ec)) {
    Warn(replay_folder + " cannot be made");
    return;
  }
  std::string error;
  if (!WriteReplayFile(replay_folder + "/last.rep", game, &error)) {
    Warn(error);
    return;
  }
  Replay best;
  std::string ignored;
  const std::string best_path = replay_folder + "/best.rep";
  // A best replay with an equal or higher score is kept. One that cannot be read is overwritten.
  if (ReadReplayFile(best_path, &best, &ignored) && best.score >= game.score) return;
  if (!WriteReplayFile(best_path, game, &error)) Warn(error);
}

// The settings and hold counters are stored so playback can start from the same state. The exit
// hook is registered only once per run.
void BeginRecording() {
  s.mode = Mode::Recording;
  s.replay = Replay{};
  s.at = 0;
  Replay &r = s.replay;
  r.start_pass = s.pass;
  r.high_score = high_score;
  r.effect_on = config.effect_on;
  r.level = level;
  r.params[0] = title.param0;
  r.params[1] = title.param1;
  r.params[2] = title.param2;
  const int pads[kReplayActions] = {config.left,   config.up,   config.right, config.down, config.rise,
                                    config.cancel, config.slow, config.pause, config.extra};
  for (int a = 0; a < kReplayActions; ++a) {
    r.pads[a] = pads[a];
    r.keys[a] = action_keys[a];
  }
  int codes[kReplayKeys];
  RecordedKeys(r.keys, codes);
  for (int k = 0; k < kReplayKeys; ++k) r.key_counts[k] = key_count[codes[k]];
  for (int i = 0; i < kReplayPads; ++i) r.pad_counts[i] = pad_count[i];
  if (!s.exit_hooked) {
    s.exit_hooked = true;
    std::atexit(AtExit);
  }
}

// The recorded settings and hold counters are written over the live ones before a new game starts.
void StartPlayback() {
  s.mode = Mode::Playing;
  s.replay = std::move(s.queued_replay);
  s.queued = false;
  s.at = 0;
  s.next_check = 0;
  const Replay &r = s.replay;
  int *pads[kReplayActions] = {&config.left,   &config.up,   &config.right, &config.down, &config.rise,
                               &config.cancel, &config.slow, &config.pause, &config.extra};
  for (int a = 0; a < kReplayActions; ++a) {
    *pads[a] = r.pads[a];
    action_keys[a] = r.keys[a];
  }
  config.effect_on = r.effect_on;
  level = r.level;
  title.param0 = r.params[0];
  title.param1 = r.params[1];
  title.param2 = r.params[2];
  high_score = r.high_score;
  int codes[kReplayKeys];
  RecordedKeys(r.keys, codes);
  // All counts are cleared first, so only the recorded keys hold counts.
  for (int &count : key_count) count = 0;
  for (int k = 0; k < kReplayKeys; ++k) key_count[codes[k]] = r.key_counts[k];
  for (int i = 0; i < kReplayPads; ++i) pad_count[i] = r.pad_counts[i];
  func_state = STATE_NEW_GAME;
}

// The hook runs before the title is set up again, and frame_count restarts so the title music
// starts on time.
void EndPlayback(bool all_matched) {
  s.mode = Mode::Idle;
  s.replay = Replay{};
  if (replay_end_hook) replay_end_hook(all_matched);
  InitSettings();
  frame_count = 0;
  func_state = STATE_TITLE;
}

// One pass of playback: false when the replay ended in this pass (the
// viewer's Escape, its end, or a state that differs from the recording).
bool PlayPass(char *state, bool escape_pressed) {
  // Escape is checked first, then any check due at this pass (before its input is fed), then the
  // end of the inputs.
  const Replay &r = s.replay;
  if (escape_pressed) {
    s.swallow_escape = true;
    EndPlayback(true);
    return false;
  }
  // Recording stores a check before that pass's input, so both sides hash the same point.
  if (s.next_check < r.checks.size() && r.checks[s.next_check].pass == s.at) {
    if (r.checks[s.next_check].hash != PlayStateHash()) {
      std::fprintf(stderr,
                   "floathop: the replay went differently from the recorded game at its pass %zu; "
                   "it was stopped\n",
                   s.at);
      EndPlayback(false);
      return false;
    }
    ++s.next_check;
  }
  if (s.at >= r.inputs.size()) {
    EndPlayback(true);
    return false;
  }
  int codes[kReplayKeys];
  RecordedKeys(r.keys, codes);
  for (int code = 0; code < KEY_CODES; ++code) state[code] = 0;
  // For example, when bit 16 + 10 is set, state[KEY_ESCAPE] becomes 1.
  for (int k = 0; k < kReplayKeys; ++k)
    if (r.inputs[s.at] >> (16 + k) & 1) state[codes[k]] = 1;
  return true;
}

}  // namespace

// XDG_DATA_HOME is used only when it is an absolute path. Otherwise HOME is used, and when neither
// is set the empty result turns folder replays off.
std::string DefaultReplayFolder() {
  const char *data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/floathop/replays";
  const char *home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.local/share/floathop/replays";
  return "";
}

void QueueReplay(const Replay &replay) {
  s.queued_replay = replay;
  s.queued = true;
}

bool ReplayPlaying() { return s.mode == Mode::Playing; }

// ReplayPad has already advanced at for this pass, hence the -1; for example, start_pass 500 with
// at 1 gives 500.
int ReplayPassNumber() { return s.replay.start_pass + static_cast<int>(s.at) - 1; }

void ReplayKeys(char *state) {
  if (!OnMainThread()) return;
  // Passes are counted even while loading, so start_pass matches the run's numbering.
  const int pass = s.pass++;
  if (func_state == STATE_LOADING) return;
  const bool escape_down = state[KEY_ESCAPE] == 1, r_down = state[KEY_R] == 1;
  const bool escape_pressed = escape_down && !s.escape_was_down, r_pressed = r_down && !s.r_was_down;
  s.escape_was_down = escape_down;
  s.r_was_down = r_down;

  // While a replay runs, the live keys are replaced with the recorded ones.
  if (s.mode == Mode::Playing && PlayPass(state, escape_pressed)) return;
  if (s.swallow_escape) {
    if (escape_down) state[KEY_ESCAPE] = 0;
    else s.swallow_escape = false;
  }
  // A return to the title, or a restart from the result screen, keeps the finished game; on a
  // restart the next recording begins in the same pass.
  if (s.mode == Mode::Recording && (func_state == STATE_TITLE || func_state == STATE_NEW_GAME))
    FinishRecording();

  // Playback starts at the title with no fade running, either from a queued replay or when R is
  // pressed and a folder is set.
  if (func_state == STATE_TITLE && title.fade_state == 0 &&
      (s.queued || (r_pressed && !replay_folder.empty()))) {
    std::string error;
    if (!s.queued && ReadReplayFile(replay_folder + "/best.rep", &s.queued_replay, &error))
      s.queued = true;
    else if (!s.queued)
      std::fprintf(stderr, "floathop: no best game to replay: %s\n", error.c_str());
    if (s.queued) {
      StartPlayback();
      // The first pass of playback is fed at once.
      PlayPass(state, false);
      return;
    }
  }
  if (func_state == STATE_NEW_GAME && (!replay_folder.empty() || !replay_record_path.empty())) {
    BeginRecording();
    s.replay.start_pass = pass;
  }
  if (s.mode != Mode::Recording) return;
  // A hash is stored every kReplayCheckEvery passes, taken before this pass's input, as PlayPass
  // expects.
  if (s.at > 0 && s.at % kReplayCheckEvery == 0) s.replay.checks.push_back({static_cast<uint32_t>(s.at), PlayStateHash()});
  int codes[kReplayKeys];
  RecordedKeys(s.replay.keys, codes);
  s.input = 0;
  for (int k = 0; k < kReplayKeys; ++k)
    if (state[codes[k]] == 1) s.input |= 1u << (16 + k);
}

int ReplayPad(int word) {
  if (!OnMainThread() || func_state == STATE_LOADING) return word;
  // During playback the live pad word is ignored; the recorded low 16 bits are returned instead.
  if (s.mode == Mode::Playing) return static_cast<int>(s.replay.inputs[s.at++] & 0xFFFF);
  if (s.mode == Mode::Recording) {
    // The stored word holds key bits in its upper half and the pad word in its lower 16 bits.
    s.replay.inputs.push_back(s.input | (static_cast<uint32_t>(word) & 0xFFFF));
    ++s.at;
  }
  return word;
}

// Playback returns the recorded time, so anything derived from it comes out as recorded.
long long ReplayStartUtc() {
  if (s.mode == Mode::Playing) return s.replay.utc_ms;
  const long long now = GetUtcMilliseconds();
  if (s.mode == Mode::Recording) s.replay.utc_ms = now;
  return now;
}

void DrawReplayMark() {
  if (s.mode != Mode::Playing) return;
  SetBlendMode(1, 128);
  DrawRectangle(566, 6, 634, 26, MakeColor(0, 0, 0), 1);
  SetBlendMode(0, 0);
  DrawText(576, 8, "REPLAY", MakeColor(255, 255, 255), 0);
}

// A final check is stored at the end so that the last passes are compared too. A game with no
// inputs is not written.
void FinishRecording() {
  if (s.mode != Mode::Recording) return;
  s.mode = Mode::Idle;
  Replay &r = s.replay;
  r.checks.push_back({static_cast<uint32_t>(s.at), PlayStateHash()});
  r.score = player.score;
  if (r.inputs.empty()) return;
  std::string error;
  if (!replay_record_path.empty() && !WriteReplayFile(replay_record_path, r, &error))
    std::fprintf(stderr, "floathop: %s\n", error.c_str());
  if (!replay_folder.empty()) KeepInFolder(r);
}

// The hash is FNV-1a over the raw bytes of each value, doubles included, so any difference in a
// position or speed changes it. Only live bullets (flag > 0) are added.
uint64_t PlayStateHash() {
  uint64_t h = Fnv1a(nullptr, 0);
  auto add = [&h](const auto &value) { h = Fnv1a(&value, sizeof value, h); };
  add(func_state);
  add(frame_count);
  add(stage_frame);
  add(player.x);
  add(player.y);
  add(player_v.vx);
  add(player_v.vy);
  add(player.balloon);
  add(player.flag);
  add(player.cnt);
  add(player.score);
  add(player.graze);
  add(level);
  add(boss.flag);
  add(boss.x);
  add(boss.y);
  for (const Bullet &b : boss_shot.bullet) {
    if (b.flag <= 0) continue;
    add(b.x);
    add(b.y);
    add(b.knd);
  }
  return h;
}
