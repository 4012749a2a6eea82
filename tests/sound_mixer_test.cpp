// sound_mixer_test.cpp - the mixer on plain buffers, without a device:
// format conversion, resampling, saturation, volume, ends and loops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/mixer.h"

using namespace ferro;

namespace {

// Wraps an AudioBuffer for a test: the constructor creates a buffer exactly as large as the bytes,
// locks the whole range from offset 0 and copies the bytes into the first region. The destructor
// releases the buffer, so a test can leave its buffers to scope.
struct Buffer {
  AudioBuffer *b;
  Buffer(const AudioFormat &f, const std::vector<uint8_t> &bytes) : b(AudioBufferCreate(f, static_cast<uint32_t>(bytes.size()))) {
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_TRUE(AudioBufferLock(b, 0, static_cast<uint32_t>(bytes.size()), &p1, &n1, &p2, &n2));
    std::memcpy(p1, bytes.data(), n1);
    AudioBufferUnlock(b);
  }
  ~Buffer() { AudioBufferRelease(b); }
};

// Packs ints as 16-bit little-endian samples, low byte first. Negative values come out in two's
// complement, so -3000 becomes 0x48, 0xF4.
std::vector<uint8_t> Pcm16(const std::vector<int> &samples) {
  std::vector<uint8_t> out;
  for (int s : samples) {
    out.push_back(static_cast<uint8_t>(s & 0xFF));
    out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return out;
}

// Renders frames of interleaved stereo from the mixer, so the vector holds two int16 values per
// frame.
std::vector<int16_t> Render(int frames) {
  std::vector<int16_t> out(2 * static_cast<size_t>(frames));
  MixerRender(out.data(), frames);
  return out;
}

}  // namespace

TEST(Mixer, DeviceRateStereoPassesThroughExactly) {
  std::vector<int> samples;
  // The result of (i * 997) % 65536 lies in 0..3997*997 mod 65536, which stays within 0..65535,
  // and subtracting 32768 keeps every value inside the int16 range.
  for (int i = 0; i < 4000; i++) samples.push_back((i * 997) % 65536 - 32768);
  Buffer buf({2, 44100, 16}, Pcm16(samples));
  ASSERT_TRUE(AudioBufferPlay(buf.b, false));
  const std::vector<int16_t> out = Render(1000);
  for (int i = 0; i < 2000; i++) ASSERT_EQ(out[i], samples[i]) << i;
  // The position is in bytes: 1000 frames times 4 bytes per stereo 16-bit frame.
  EXPECT_EQ(AudioBufferGetPosition(buf.b), 1000u * 4);
  EXPECT_EQ(AudioBufferStatus(buf.b) & 1, 1);
  // A one-shot buffer stops at its end and goes back to the start.
  Render(1500);
  EXPECT_EQ(AudioBufferStatus(buf.b) & 1, 0);
  EXPECT_EQ(AudioBufferGetPosition(buf.b), 0u);
}

TEST(Mixer, HalfRateMonoKeepsItsSamplesOnBothChannels) {
  const std::vector<int> samples = {0, 1000, 3000, -3000, 500, 700};
  Buffer buf({1, 22050, 16}, Pcm16(samples));
  ASSERT_TRUE(AudioBufferPlay(buf.b, false));
  const std::vector<int16_t> out = Render(14);
  // At half the device rate, each source sample lands on every other output frame. Frame k = 4
  // must therefore equal samples[2], which is 3000.
  for (int k = 0; k < 12; k++) {
    EXPECT_EQ(out[2 * k], out[2 * k + 1]) << k;
    if (k % 2 == 0) {
      EXPECT_EQ(out[2 * k], samples[k / 2]) << k;
    }
  }
  // Six samples fill output frames 0 to 11, so out[24] is the left channel of frame 12, the first
  // frame after the end.
  EXPECT_EQ(out[24], 0);  // ended after its last frame
  EXPECT_EQ(AudioBufferStatus(buf.b) & 1, 0);
}

// A 1 kHz sine at 22050 Hz comes out as the same sine at 44100 Hz, within
// what 16-bit samples and a good interpolator allow (straight lines between
// the samples would be off by about 1 %).
TEST(Mixer, ResamplingFollowsTheWave) {
  const double pi = 3.14159265358979;
  for (int rate : {22050, 32000, 11025}) {
    SCOPED_TRACE(rate);
    std::vector<int> samples;
    // Rendering rate / 10 samples gives 0.1 s of sound, for example 2205 samples at 22050 Hz. That
    // is longer than the 4000 output frames, which last about 0.091 s, so the buffer never ends
    // during the check.
    for (int i = 0; i < rate / 10; i++) samples.push_back(static_cast<int>(std::lround(20000 * std::sin(2 * pi * 1000 * i / rate))));
    Buffer buf({1, rate, 16}, Pcm16(samples));
    ASSERT_TRUE(AudioBufferPlay(buf.b, false));
    const std::vector<int16_t> out = Render(4000);
    double worst = 0;
    for (int k = 10; k < 4000; k++) worst = std::max(worst, std::fabs(out[2 * k] - 20000 * std::sin(2 * pi * 1000 * k / 44100.0)));
    // At 11025 Hz a 1 kHz cycle has only about 11 samples, against about 22 at 22050 Hz, so its
    // bound is looser.
    EXPECT_LT(worst, rate == 11025 ? 400 : 60);
    AudioBufferStop(buf.b);
  }
}

TEST(Mixer, EightBitSaturationAndVolume) {
  // For 8-bit unsigned data, 0x80 is silence. The mono samples are added to both channels of the
  // stereo buffer, frame by frame.
  Buffer low({1, 44100, 8}, {0x80, 0xFF, 0x00, 0xC0});
  Buffer loud({2, 44100, 16}, Pcm16({30000, -30000, 30000, -30000, -20000, -20000, 0, 0}));
  ASSERT_TRUE(AudioBufferPlay(low.b, false));
  ASSERT_TRUE(AudioBufferPlay(loud.b, false));
  std::vector<int16_t> out = Render(4);
  EXPECT_EQ(out[0], 30000);
  EXPECT_EQ(out[1], -30000);
  EXPECT_EQ(out[2], 32767);   // 0x7F00 + 30000, clamped
  EXPECT_EQ(out[3], 2512);    // 0x7F00 - 30000
  EXPECT_EQ(out[4], -32768);  // -0x8000 - 20000, clamped
  EXPECT_EQ(out[6], 0x4000);

  Buffer quiet({2, 44100, 16}, Pcm16({20000, -20000}));
  // A volume of -600 scales by 10^(-600/2000), about 0.501, so 20000 becomes about 10024. At
  // -10000 the factor is 10^-5, and 20000 rounds to 0.
  ASSERT_TRUE(AudioBufferSetVolume(quiet.b, -600));
  ASSERT_TRUE(AudioBufferPlay(quiet.b, true));
  out = Render(3);
  EXPECT_NEAR(out[0], 20000 * std::pow(10.0, -0.3), 2);
  EXPECT_NEAR(out[1], -20000 * std::pow(10.0, -0.3), 2);
  ASSERT_TRUE(AudioBufferSetVolume(quiet.b, -10000));
  out = Render(3);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(AudioBufferStatus(quiet.b), 1 | 4);  // silent, but playing and looping
  AudioBufferStop(quiet.b);
}

TEST(Mixer, LoopWrapsAndDuplicatesShareData) {
  // The six samples make three stereo frames, and byte 8 is frame 2. The looping buffer plays
  // frames 2, 0, 1, 2 and then frame 0 again, which leaves its position at frame 1, or 4 bytes.
  Buffer buf({2, 44100, 16}, Pcm16({1, 2, 3, 4, 5, 6}));
  AudioBuffer *dup = AudioBufferDuplicate(buf.b);
  ASSERT_NE(dup, nullptr);
  ASSERT_TRUE(AudioBufferSetPosition(buf.b, 8));
  ASSERT_TRUE(AudioBufferPlay(buf.b, true));
  ASSERT_TRUE(AudioBufferPlay(dup, false));
  const std::vector<int16_t> out = Render(4);
  // buf: frames 2, 0, 1, 2; dup: frames 0, 1, 2 and then silence.
  const int expect[] = {5 + 1, 6 + 2, 1 + 3, 2 + 4, 3 + 5, 4 + 6, 5, 6};
  for (int i = 0; i < 8; i++) EXPECT_EQ(out[i], expect[i]) << i;
  EXPECT_EQ(AudioBufferStatus(dup) & 1, 0);
  AudioBufferRelease(dup);  // the data stays with buf
  Render(1);
  EXPECT_EQ(AudioBufferGetPosition(buf.b), 4u);
  AudioBufferStop(buf.b);
}

TEST(Mixer, LockSplitsAtTheEnd) {
  Buffer buf({2, 44100, 16}, std::vector<uint8_t>(400));
  void *p1, *p2;
  uint32_t n1, n2;
  // A lock of 200 bytes at offset 300 in a 400-byte buffer splits into 100 bytes up to the end and
  // 100 bytes from the start.
  ASSERT_TRUE(AudioBufferLock(buf.b, 300, 200, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 100u);
  AudioBufferUnlock(buf.b);
  EXPECT_FALSE(AudioBufferLock(buf.b, 0, 401, &p1, &n1, &p2, &n2));
  EXPECT_EQ(AudioBufferCreate({3, 44100, 16}, 400), nullptr);
  EXPECT_EQ(AudioBufferCreate({2, 44100, 24}, 400), nullptr);
  // A size of 3 bytes is not a whole number of 4-byte stereo 16-bit frames.
  EXPECT_EQ(AudioBufferCreate({2, 44100, 16}, 3), nullptr);
}
