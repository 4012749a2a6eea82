// replay_file.h - a recorded game and its file format.
//
// A replay holds what a game needs to be played again exactly: the time
// the volleys were drawn from, the settings that change play, the hold
// counters at the start, every pass's input (packed in runs of equal
// passes), and a checksum of the game's state every kReplayCheckEvery
// passes and at the end. The file carries a checksum of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bumped whenever the file layout or the game's rules change.
constexpr uint32_t kReplayFormat = 1;
constexpr const char *kReplayGameVersion = "1.01";
constexpr int kReplayCheckEvery = 300;
// Files larger than this are not read.
constexpr size_t kReplayMaxBytes = 16u << 20;
// The keys recorded besides the nine action keys: Return, Escape, X.
constexpr int kReplayKeys = 12;
constexpr int kReplayActions = 9;
constexpr int kReplayPads = 16;

// One pass's input: bits 0-15 the first pad's button word, bit 16 + k the
// state of recorded key k (the action keys, then Return, Escape and X).
using ReplayInput = uint32_t;
constexpr ReplayInput kReplayInputMask = (1u << (16 + kReplayKeys)) - 1;

struct ReplayCheck {
  uint32_t pass;  // passes played when taken (0 = the game's first pass)
  uint64_t hash;
};

struct Replay {
  int64_t utc_ms = 0;      // the clock the game's volleys were drawn from
  int32_t start_pass = 0;  // pass of the run in which the game began
  int32_t score = 0;       // the score at the end
  int32_t high_score = 0;  // the best score shown during the game
  // Settings that change play.
  int32_t effect_on = 1;
  int32_t level = 0;
  int32_t params[3] = {};
  int32_t pads[kReplayActions] = {};  // pad index of each action
  int32_t keys[kReplayActions] = {};  // key code folded into each action
  // Hold counters when the game began.
  int32_t key_counts[kReplayKeys] = {};
  int32_t pad_counts[kReplayPads] = {};
  std::vector<ReplayInput> inputs;  // one per pass
  std::vector<ReplayCheck> checks;  // by pass, the last at inputs.size()
};

// The file's bytes.
std::vector<uint8_t> EncodeReplay(const Replay &replay);
// Checks and decodes a file's bytes; false with *error saying why the
// replay is refused.
bool DecodeReplay(const uint8_t *data, size_t size, Replay *replay, std::string *error);

// Reads and decodes a file; false with *error ("FILE: why").
bool ReadReplayFile(const std::string &path, Replay *replay, std::string *error);
// Writes the file through a temporary beside it; false with *error.
bool WriteReplayFile(const std::string &path, const Replay &replay, std::string *error);

// FNV-1a, 64 bits.
uint64_t Fnv1a(const void *data, size_t size, uint64_t hash = 0xcbf29ce484222325ull);
