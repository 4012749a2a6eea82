// replay_file.cpp - the replay file: little-endian fields, runs of input,
// checks, and a whole-file checksum.
//
// Layout: "FHREPLAY", format (u32), game version (8 bytes, NUL padded),
// utc_ms (i64), start_pass, score, high_score, effect_on, level, params[3],
// pads[9], keys[9], key_counts[12], pad_counts[16] (i32 each), passes
// (u32), run count (u32) and runs (u32 length, u32 input), check count
// (u32) and checks (u32 pass, u64 hash), then FNV-1a 64 of everything
// before it.
#include "replay_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr char kMagic[8] = {'F', 'H', 'R', 'E', 'P', 'L', 'A', 'Y'};
// Longer games than this (about 78 hours) are not recorded files.
constexpr uint32_t kMaxPasses = 1u << 24;

// Appends fields to a growing byte vector, least significant byte first, so a file has the same
// bytes on every host; U32(0x01020304) appends 04 03 02 01.
class Writer {
 public:
  void Bytes(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Negative values go through the unsigned cast as two's complement, so -1 is stored as FF FF FF
  // FF and comes back as -1 through Reader::I32.
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I32s(const int32_t *v, int n) {
    for (int i = 0; i < n; ++i) I32(v[i]);
  }
  // Returns a reference so EncodeReplay can hash the bytes written so far and then append the
  // checksum through the same writer.
  std::vector<uint8_t> &Data() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Reads fields; once a read runs past the end every later one fails too.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  // Compares n with the bytes remaining rather than computing at_ + n, so a huge n cannot wrap
  // around; a refused read leaves at_ and the destination unchanged and sets ok_ to false.
  bool Bytes(void *p, size_t n) {
    if (n > size_ - at_) return ok_ = false;
    std::memcpy(p, data_ + at_, n);
    at_ += n;
    return true;
  }
  // The buffer starts zeroed, so a short read returns 0 and the failure shows only through Ok();
  // b[3] is widened before the shift by 24 so the top bit never lands in a signed int.
  uint32_t U32() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
  }
  // The low word is read into its own variable first because the two operands of | are
  // unsequenced, so the order of two U32 calls in one expression would not be fixed.
  uint64_t U64() {
    const uint64_t lo = U32();
    return lo | uint64_t{U32()} << 32;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void I32s(int32_t *v, int n) {
    for (int i = 0; i < n; ++i) v[i] = I32();
  }
  // The decoder bounds every count it reads by this, so no count can ask for more entries than the
  // remaining bytes could hold.
  size_t Left() const { return size_ - at_; }
  bool Ok() const { return ok_; }

 private:
  const uint8_t *data_;
  size_t size_, at_ = 0;
  bool ok_ = true;
};

// Both bounds are inclusive; n == 0 passes.
bool InRange(const int32_t *v, int n, int32_t low, int32_t high) {
  for (int i = 0; i < n; ++i)
    if (v[i] < low || v[i] > high) return false;
  return true;
}

// The fields that the game uses as indexes or counts, checked before use.
const char *CheckFields(const Replay &r) {
  // Returns nullptr when every field is acceptable, otherwise a phrase that DecodeReplay wraps as
  // "damaged (...)".
  if (r.start_pass < 0) return "a negative start pass";
  if (r.effect_on != 0 && r.effect_on != 1) return "a bad effect setting";
  if (r.level < 0 || r.level > 1000000) return "a bad level";
  if (!InRange(r.params, 3, -1000000, 1000000)) return "bad play parameters";
  // Pad numbers must index the 16 pad counters, and key codes must fit the keyboard's 256 state
  // bytes, with 0 refused.
  if (!InRange(r.pads, kReplayActions, 0, kReplayPads - 1)) return "a pad button out of range";
  if (!InRange(r.keys, kReplayActions, 1, 255)) return "a key code out of range";
  if (!InRange(r.key_counts, kReplayKeys, 0, INT32_MAX)) return "a negative key count";
  if (!InRange(r.pad_counts, kReplayPads, 0, INT32_MAX)) return "a negative pad count";
  return nullptr;
}

}  // namespace

// Each byte is XORed in and then multiplied by the FNV prime; passing an earlier result as hash
// continues the sum over more data, and empty data returns hash unchanged.
uint64_t Fnv1a(const void *data, size_t size, uint64_t hash) {
  const uint8_t *b = static_cast<const uint8_t *>(data);
  for (size_t i = 0; i < size; ++i) {
    hash ^= b[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::vector<uint8_t> EncodeReplay(const Replay &r) {
  Writer w;
  w.Bytes(kMagic, sizeof kMagic);
  w.U32(kReplayFormat);
  // The zeroed buffer and a copy of at most 7 characters keep the field NUL-terminated and padded:
  // "1.01" fills 4 bytes and leaves 4 zeros.
  char version[8] = {};
  std::strncpy(version, kReplayGameVersion, sizeof version - 1);
  w.Bytes(version, sizeof version);
  w.U64(static_cast<uint64_t>(r.utc_ms));
  w.I32(r.start_pass);
  w.I32(r.score);
  w.I32(r.high_score);
  w.I32(r.effect_on);
  w.I32(r.level);
  w.I32s(r.params, 3);
  w.I32s(r.pads, kReplayActions);
  w.I32s(r.keys, kReplayActions);
  w.I32s(r.key_counts, kReplayKeys);
  w.I32s(r.pad_counts, kReplayPads);
  // The pass count is written before the runs so the decoder can bound and reserve before
  // expanding them.
  w.U32(static_cast<uint32_t>(r.inputs.size()));
  // Consecutive equal inputs are merged into (length, input) pairs: inputs A A A B become (3, A)
  // and (1, B).
  std::vector<std::pair<uint32_t, ReplayInput>> runs;
  for (ReplayInput input : r.inputs) {
    if (!runs.empty() && runs.back().second == input)
      ++runs.back().first;
    else
      runs.push_back({1, input});
  }
  w.U32(static_cast<uint32_t>(runs.size()));
  for (const auto &run : runs) {
    w.U32(run.first);
    w.U32(run.second);
  }
  w.U32(static_cast<uint32_t>(r.checks.size()));
  for (const ReplayCheck &c : r.checks) {
    w.U32(c.pass);
    w.U64(c.hash);
  }
  std::vector<uint8_t> &out = w.Data();
  // The checksum covers every byte written so far and becomes the file's last 8 bytes.
  const uint64_t sum = Fnv1a(out.data(), out.size());
  w.U64(sum);
  // out refers to the writer's member, so the explicit move avoids copying the whole buffer.
  return std::move(out);
}

// Checks run in order: magic, header, version, whole-file checksum, then fields and counts. The
// result is built in a local and moved into *replay only on success, so *replay is left untouched
// on any refusal.
bool DecodeReplay(const uint8_t *data, size_t size, Replay *replay, std::string *error) {
  Reader in(data, size);
  char magic[8] = {};
  if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
    *error = "not a floathop replay";
    return false;
  }
  const uint32_t format = in.U32();
  char version[8] = {};
  in.Bytes(version, sizeof version);
  // Forcing the last byte to NUL keeps strcmp and the std::string below inside the buffer even
  // when the file's eight bytes carry no terminator.
  version[7] = 0;
  if (!in.Ok()) {
    *error = "damaged (cut short)";
    return false;
  }
  if (format != kReplayFormat || std::strcmp(version, kReplayGameVersion) != 0) {
    std::string shown;
    // Bytes outside printable ASCII are shown as '?' so the message stays readable.
    for (char c : std::string(version)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    *error = "recorded by another version (game " + shown + ", replay format " + std::to_string(format) +
             "); this is game " + kReplayGameVersion + ", format " + std::to_string(kReplayFormat);
    return false;
  }
  // The stored sum is the last 8 bytes read little-endian, compared with FNV-1a over everything
  // before them; this is checked before any count in the body is trusted.
  if (size < 8 + 8 || Fnv1a(data, size - 8) != [&] {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t{data[size - 8 + i]} << (8 * i);
        return v;
      }()) {
    *error = "damaged (its checksum does not match)";
    return false;
  }

  Replay r;
  r.utc_ms = static_cast<int64_t>(in.U64());
  r.start_pass = in.I32();
  r.score = in.I32();
  r.high_score = in.I32();
  r.effect_on = in.I32();
  r.level = in.I32();
  in.I32s(r.params, 3);
  in.I32s(r.pads, kReplayActions);
  in.I32s(r.keys, kReplayActions);
  in.I32s(r.key_counts, kReplayKeys);
  in.I32s(r.pad_counts, kReplayPads);
  const uint32_t passes = in.U32();
  const uint32_t run_count = in.U32();
  // bad holds the first problem found; each later step runs only while it is still null.
  const char *bad = in.Ok() ? CheckFields(r) : "cut short";
  // Each run takes 8 bytes and each pass is in one run: counts larger than
  // the file could hold are refused before anything is reserved.
  if (!bad && (passes > kMaxPasses || run_count > passes || run_count > in.Left() / 8))
    bad = "more passes than a replay holds";
  // Reserving is bounded because passes was already held to kMaxPasses.
  if (!bad) {
    r.inputs.reserve(passes);
    for (uint32_t i = 0; i < run_count && !bad; ++i) {
      const uint32_t length = in.U32();
      const ReplayInput input = in.U32();
      // A run may not go past the declared pass count, so the runs can never add up to more than
      // passes: with passes 10 and 7 inputs so far, a length of 4 is refused.
      if (length == 0 || length > passes - r.inputs.size()) bad = "bad input runs";
      else if (input & ~kReplayInputMask) bad = "unknown input bits";
      else r.inputs.insert(r.inputs.end(), length, input);
    }
    if (!bad && r.inputs.size() != passes) bad = "input runs that do not add up";
  }
  if (!bad) {
    const uint32_t check_count = in.U32();
    // The count is at least one (the final check) and at most one per kReplayCheckEvery mark plus
    // that final one: for passes 650 the limit is 650/300 + 1 = 3 (300, 600, 650). Each check
    // takes 12 bytes, which bounds the count by the bytes left.
    if (check_count == 0 || check_count > passes / kReplayCheckEvery + 1 || check_count > in.Left() / 12)
      bad = "a bad number of checks";
    for (uint32_t i = 0; i < check_count && !bad; ++i) {
      ReplayCheck c;
      c.pass = in.U32();
      c.hash = in.U64();
      const bool on_mark = c.pass % kReplayCheckEvery == 0 && c.pass > 0;
      const bool last = i + 1 == check_count;
      // Every check but the last must sit on a positive multiple of kReplayCheckEvery below passes
      // and be strictly later than the one before it; the last must be exactly at passes.
      if (last ? c.pass != passes : !on_mark || c.pass >= passes ||
                                        (!r.checks.empty() && c.pass <= r.checks.back().pass))
        bad = "checks out of order";
      r.checks.push_back(c);
    }
  }
  // Exactly the 8 checksum bytes must remain, so trailing bytes are refused as well as a short
  // body.
  if (!bad && (!in.Ok() || in.Left() != 8)) bad = "a length that does not add up";
  if (bad) {
    *error = std::string("damaged (") + bad + ")";
    return false;
  }
  *replay = std::move(r);
  return true;
}

// Opening at the end lets tellg report the size, and -1 stands for a file that did not open; the
// size is capped before the buffer is allocated.
bool ReadReplayFile(const std::string &path, Replay *replay, std::string *error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0) {
    *error = path + ": cannot be read";
    return false;
  }
  if (static_cast<uint64_t>(size) > kReplayMaxBytes) {
    *error = path + ": too large for a replay";
    return false;
  }
  std::vector<uint8_t> data(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char *>(data.data()), size);
  // Only the bytes actually read are decoded, so a file that shrank after tellg is refused by the
  // decoder as cut short or mismatched.
  const size_t got = static_cast<size_t>(in.gcount());
  std::string why;
  if (!DecodeReplay(data.data(), got, replay, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

// The bytes go to path.tmp, which must be written, flushed and closed without error before rename
// replaces path; on any failure the temporary is removed and path is left as it was.
bool WriteReplayFile(const std::string &path, const Replay &replay, std::string *error) {
  const std::vector<uint8_t> bytes = EncodeReplay(replay);
  const std::string temp = path + ".tmp";
  std::FILE *file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    *error = temp + ": cannot be written";
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  // fclose is evaluated before ok, so the file is closed even after a failed write.
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}
