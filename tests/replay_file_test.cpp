// The replay file: what is written reads back, and anything else is
// refused before it is used.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "replay_file.h"

namespace {

// Builds the replay that every test encodes. Its 700 inputs toggle bit 20 every 50 passes. Its
// checks sit at 300, 600 and 700, and the last of these falls on the final pass.
Replay SampleReplay() {
  Replay r;
  r.utc_ms = 1767225600123;
  r.start_pass = 76;
  r.score = 123456;
  r.high_score = 99;
  r.level = 2;
  r.params[0] = 20;
  r.params[2] = 1;
  const int pads[kReplayActions] = {1, 3, 2, 0, 5, 4, 11, 13, 6};
  const int keys[kReplayActions] = {0xCB, 0xC8, 0xCD, 0xD0, 0x2E, 0x2D, 0x2A, 0x01, 0x1D};
  for (int a = 0; a < kReplayActions; ++a) {
    r.pads[a] = pads[a];
    r.keys[a] = keys[a];
  }
  r.key_counts[4] = 17;
  r.pad_counts[5] = 17;
  // pass / 50 % 2 is 0 for passes 0 to 49, 1 for 50 to 99, and so on. The 700 inputs therefore
  // form 14 runs of 50 equal values, which is what the size test counts.
  for (int pass = 0; pass < 700; ++pass) r.inputs.push_back(pass / 50 % 2 ? 1u << 20 : 0);
  r.checks = {{300, 0x1111}, {600, 0x2222}, {700, 0x3333}};
  return r;
}

// Bytes with the trailing checksum made right again, so that only the
// field checks can refuse them.
std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
  // The checksum covers every byte but the last eight and is stored little-endian in them.
  // Recomputing it lets a changed field reach the decoder's field checks instead of failing on the
  // checksum.
  const uint64_t sum = Fnv1a(bytes.data(), bytes.size() - 8);
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
  return bytes;
}

// Writes v little-endian over four existing bytes without growing the vector, so at + 4 must not
// pass its size.
void PutU32(std::vector<uint8_t> *bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Returns the decoder's message for refused bytes, or an empty string when they decode. Callers
// therefore test for refusal with EXPECT_NE(..., ""), and a refusal that gives no message fails
// here.
std::string Refusal(const std::vector<uint8_t> &bytes) {
  Replay r;
  std::string error;
  if (DecodeReplay(bytes.data(), bytes.size(), &r, &error)) return "";
  EXPECT_FALSE(error.empty());
  return error;
}

TEST(ReplayFile, ReadsBackWhatWasWrittenInRuns) {
  const Replay r = SampleReplay();
  const std::vector<uint8_t> bytes = EncodeReplay(r);
  // 14 runs of 50 equal passes take 14 pairs, not 700 inputs: a header of
  // 252 bytes, the runs, the checks and the file's checksum.
  EXPECT_EQ(bytes.size(), 252u + 14 * 8 + 4 + 3 * 12 + 8);
  Replay back;
  std::string error;
  ASSERT_TRUE(DecodeReplay(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.utc_ms, r.utc_ms);
  EXPECT_EQ(back.start_pass, r.start_pass);
  EXPECT_EQ(back.score, r.score);
  EXPECT_EQ(back.level, r.level);
  EXPECT_EQ(back.keys[4], 0x2E);
  EXPECT_EQ(back.key_counts[4], 17);
  EXPECT_EQ(back.pad_counts[5], 17);
  EXPECT_EQ(back.inputs, r.inputs);
  ASSERT_EQ(back.checks.size(), 3u);
  EXPECT_EQ(back.checks[2].pass, 700u);
  EXPECT_EQ(back.checks[1].hash, 0x2222u);
}

TEST(ReplayFile, AnyChangedOrMissingByteIsRefused) {
  const std::vector<uint8_t> bytes = EncodeReplay(SampleReplay());
  // Flips the lowest and the highest bit of each byte in turn. Every such single change, including
  // one inside the trailing checksum, must be refused.
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80}) {
      std::vector<uint8_t> changed = bytes;
      changed[at] ^= flip;
      EXPECT_NE(Refusal(changed), "") << "byte " << at;
    }
  }
  // Every truncation, from an empty buffer up to one byte short, must be refused, and so must one
  // extra byte. Only the exact length decodes.
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_NE(Refusal(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size)), "") << size;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_NE(Refusal(longer), "");
}

TEST(ReplayFile, OtherVersionsAreNamedInTheRefusal) {
  std::vector<uint8_t> bytes = EncodeReplay(SampleReplay());
  // The checksum is left stale here, yet the refusal must still name another version.
  PutU32(&bytes, 8, kReplayFormat + 1);
  EXPECT_NE(Refusal(bytes).find("another version"), std::string::npos);
  bytes = EncodeReplay(SampleReplay());
  // Four bytes from offset 12 are replaced by text, and after resealing the refusal must quote
  // that text after "another version (game".
  std::memcpy(&bytes[12], "1.02", 4);
  EXPECT_NE(Refusal(Resealed(bytes)).find("another version (game 1.02"), std::string::npos);
}

TEST(ReplayFile, FieldsAreCheckedEvenUnderARightChecksum) {
  // Offsets: header 20 bytes, utc 8, then i32 fields from 28.
  constexpr size_t kPads = 60, kKeys = 96, kPasses = 244, kRuns = 248;
  struct Case {
    size_t at;
    uint32_t value;
    const char *why;
  } cases[] = {
      {40, 2, "effect"},                     // effect_on
      {kPads + 4 * 4, 16, "pad button"},     // rise's pad index
      {kPads, 0xFFFFFFFF, "pad button"},
      {kKeys, 0, "key code"},
      {kKeys + 8, 256, "key code"},
      {132, 0x80000000, "key count"},
      {kPasses, 701, "add up"},
      {kPasses, 0xFFFFFFFF, "more passes"},
      {kRuns, 0xFFFFFF, "more passes"},
      {kRuns + 4, 0, "bad input runs"},       // first run's length
      {kRuns + 8, 1u << 30, "unknown input bits"},
  };
  const std::vector<uint8_t> bytes = EncodeReplay(SampleReplay());
  // Each case overwrites one 32-bit value and reseals the file. Only a field check can then refuse
  // it, and its message must contain the case's word.
  for (const Case &c : cases) {
    std::vector<uint8_t> changed = bytes;
    PutU32(&changed, c.at, c.value);
    const std::string why = Refusal(Resealed(changed));
    EXPECT_NE(why.find(c.why), std::string::npos) << "offset " << c.at << ": " << why;
  }
  // Checks must sit on their marks and end at the last pass.
  for (const auto &checks : std::vector<std::vector<ReplayCheck>>{
           {}, {{300, 1}}, {{299, 1}, {700, 2}}, {{600, 1}, {300, 2}, {700, 3}}, {{300, 1}, {701, 2}}}) {
    // The lists cover an empty list, one check that does not end on pass 700, one at 299 instead
    // of 300, one out of order, and one past the last pass. Each encoded replay must be refused.
    Replay r = SampleReplay();
    r.checks = checks;
    const std::vector<uint8_t> b = EncodeReplay(r);
    EXPECT_NE(Refusal(b), "") << checks.size();
  }
}

}  // namespace
