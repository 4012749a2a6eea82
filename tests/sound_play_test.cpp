// sound_play_test.cpp - sound handles on the headless back-end, where the
// mixer runs against the virtual clock: buffers, volume, positions, loop
// points, unions, and streams checked against what the mixer put out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "core/file_pack.h"
#include "core/log.h"
#include "ferro.h"
#include "platform/headless.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "sound_test_files.h"

using namespace soundtest;

namespace {

constexpr int kRate = 44100;

// Everything the mixer renders, as interleaved stereo samples.
void Capture(const int16_t *frames, int count, void *user) {
  auto *out = static_cast<std::vector<int16_t> *>(user);
  out->insert(out->end(), frames, frames + 2 * count);
}

class SoundPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterTestFolder();
    ferro::headless::Reset();
    ChangeWindowMode(1);
    // The window title names the instance lock: tests running side by side
    // must not look like a second start of one program.
    const std::string title = "sound-test-" + std::to_string(getpid());
    SetWindowTitle(title.c_str());
    ASSERT_EQ(InitLibrary(), 0);
  }
  void TearDown() override {
    ferro::MixerSetTap(nullptr, nullptr);
    EndLibrary();
    std::filesystem::current_path("..");
  }

  // A 16-bit stereo 44100 Hz file whose every frame differs from the
  // others (so a gap or a repeat in the output shows).
  std::string MakeTone(const char *name, int frames, Bytes *pcm_out = nullptr) {
    Bytes pcm;
    for (int i = 0; i < frames; i++) {
      Put16(pcm, static_cast<uint16_t>(static_cast<int16_t>((i % 30000) + 1)));
      Put16(pcm, static_cast<uint16_t>(static_cast<int16_t>(-(i / 30000) - 1)));
    }
    EXPECT_TRUE(WriteFile(name, PcmWave(2, kRate, 16, pcm)));
    if (pcm_out) *pcm_out = pcm;
    return name;
  }

  // Runs the game's frame: messages (with the sound service) and a wait.
  static void Frames(int count) {
    for (int i = 0; i < count; i++) WaitMilliseconds(16);
  }

  static std::string LogText() { return std::string(reinterpret_cast<const char *>(ReadFile("Log.txt").data()), ReadFile("Log.txt").size()); }
};

TEST_F(SoundPlay, BuffersTakeTurns) {
  const std::string file = MakeTone("se.wav", kRate / 2);
  const int h = LoadSoundFile(file.c_str(), 3, -1);
  ASSERT_GE(h, 0);
  ferro::SoundRecord *s = ferro::GetSound(h);
  ASSERT_EQ(s->buffer_count, 3);
  std::vector<int> used;
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
    used.push_back(s->current_buffer);
    Frames(1);
  }
  EXPECT_EQ(used, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(IsSoundPlaying(h), 1);
  // Ten is the most a sound gets.
  const int many = LoadSoundFile(file.c_str(), 11, -1);
  EXPECT_EQ(ferro::GetSound(many)->buffer_count, 10);
}

TEST_F(SoundPlay, PlayingSoundIgnoresPlayWithoutTopFlag) {
  const int h = LoadSoundFile(MakeTone("se.wav", kRate).c_str(), 1, -1);
  ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
  Frames(20);
  const int before = GetSoundPositionMs(h);
  EXPECT_GT(before, 250);
  EXPECT_EQ(PlaySoundHandle(h, 1, 0), 0);
  EXPECT_EQ(IsSoundPlaying(h), 1);
  EXPECT_GE(GetSoundPositionMs(h), before);
  // With the top flag it starts over.
  EXPECT_EQ(PlaySoundHandle(h, 1, 1), 0);
  EXPECT_LT(GetSoundPositionMs(h), 20);
}

TEST_F(SoundPlay, VolumeLaw) {
  const int h = LoadSoundFile(MakeTone("se.wav", 1000).c_str(), 2, -1);
  const struct {
    int volume, hundredths_db;
  } cases[] = {{128, -299}, {0, -10000}, {-5, -10000}, {300, 0}, {255, 0}, {1, -2406}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.volume);
    ASSERT_EQ(SetSoundVolume(c.volume, h), 0);
    ferro::SoundRecord *s = ferro::GetSound(h);
    for (int i = 0; i < s->buffer_count; i++) EXPECT_EQ(ferro::AudioBufferGetVolume(s->buffers[i]), c.hundredths_db);
  }
}

TEST_F(SoundPlay, BadHandlesAndSettings) {
  for (int bad : {-1, 0, 0x10000000, 0x08000000 | 5}) {
    EXPECT_EQ(PlaySoundHandle(bad, 1, 1), -1);
    EXPECT_EQ(IsSoundPlaying(bad), -1);
    EXPECT_EQ(SetSoundVolume(100, bad), -1);
    EXPECT_EQ(ReleaseSound(bad), -1);
  }
  const std::string file = MakeTone("se.wav", 1000);
  ASSERT_EQ(SetSoundLoadType(2), 0);
  EXPECT_EQ(SetSoundLoadType(4), -1);
  EXPECT_EQ(SetSoundLoadType(-1), -1);
  const int h = LoadSoundFile(file.c_str(), 1, -1);
  EXPECT_TRUE(ferro::GetSound(h)->is_stream);  // type 2 kept
  EXPECT_EQ(ReleaseSound(h), 0);
  EXPECT_EQ(IsSoundPlaying(h), -1);  // stale now
  EXPECT_EQ(LoadSoundFile("missing.wav", 1, -1), -1);
  ASSERT_EQ(SetSoundLoadType(0), 0);
  EXPECT_EQ(LoadSoundFile("missing.wav", 1, -1), -1);
  // An empty but well-formed WAVE is refused instead of making an empty
  // buffer (which would end the process).
  ASSERT_TRUE(WriteFile("empty.wav", PcmWave(2, kRate, 16, {})));
  EXPECT_EQ(LoadSoundFile("empty.wav", 1, -1), -1);
  const std::string log = LogText();
  EXPECT_NE(log.find("右記の音声ファイルのロードに失敗しました_1：missing.wav"), std::string::npos);
  EXPECT_NE(log.find("右記の音声ファイルのロードに失敗しました_2：empty.wav"), std::string::npos);
}

TEST_F(SoundPlay, LoopPointTurnsPlainSoundIntoStream) {
  const int h = LoadSoundFile(MakeTone("music.wav", kRate).c_str(), 1, -1);
  ASSERT_FALSE(ferro::GetSound(h)->is_stream);
  ASSERT_EQ(SetSoundVolume(128, h), 0);
  EXPECT_EQ(SetSoundLoopPointMs(1000, h), -1);  // one second long: sample 44100 is past the end
  EXPECT_EQ(SetSoundLoopPointMs(5000, h), -1);
  EXPECT_FALSE(ferro::GetSound(h)->is_stream);
  ASSERT_EQ(SetSoundLoopPointMs(500, h), 0);
  ferro::SoundRecord *s = ferro::GetSound(h);
  ASSERT_NE(s, nullptr);  // the same handle
  EXPECT_TRUE(s->is_stream);
  EXPECT_EQ(s->stream.sources[0].loop_count, 255);
  EXPECT_EQ(s->stream.sources[0].loop_start_bytes, 22050u * 4);
  EXPECT_EQ(ferro::AudioBufferGetVolume(ferro::StreamRing(s)), -299);
}

TEST_F(SoundPlay, UnionRingOutlivesItsRelease) {
  ASSERT_EQ(SetSoundLoadType(2), 0);
  const int a = LoadSoundFile(MakeTone("a.wav", kRate).c_str(), 1, -1);
  const int b = LoadSoundFile(MakeTone("b.wav", kRate / 2).c_str(), 1, a);
  const int c = LoadSoundFile(MakeTone("c.wav", kRate / 3).c_str(), 1, a);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(ferro::GetSound(b)->buffers[0], nullptr);
  EXPECT_EQ(ferro::StreamRing(ferro::GetSound(b)), ferro::StreamRing(ferro::GetSound(a)));
  EXPECT_EQ(ferro::GetSound(a)->stream.share_count, 2);
  ASSERT_EQ(PlaySoundHandle(b, 1, 1), 0);
  Frames(5);
  EXPECT_EQ(IsSoundPlaying(b), 1);
  EXPECT_EQ(ReleaseSound(a), 0);
  EXPECT_NE(IsSoundPlaying(a), -1);  // kept for its sharers
  EXPECT_EQ(ReleaseSound(b), 0);
  EXPECT_NE(IsSoundPlaying(a), -1);
  EXPECT_EQ(ReleaseSound(c), 0);
  EXPECT_EQ(IsSoundPlaying(a), -1);  // the last sharer took it along
}

TEST_F(SoundPlay, StreamFillArithmetic) {
  ASSERT_EQ(SetSoundLoadType(2), 0);
  const int h = LoadSoundFile(MakeTone("music.wav", kRate * 10).c_str(), 1, -1);
  ferro::SoundRecord *s = ferro::GetSound(h);
  EXPECT_EQ(s->stream.ring_size, 1058400u);
  EXPECT_EQ(s->stream.written_total, 705600u);  // the initial fill
  ASSERT_EQ(PlaySoundHandle(h, 1, 0), 0);
  EXPECT_EQ(s->stream.written_total, 705600u);  // already prepared
  ferro::headless::AdvanceClock(200);
  ferro::SoundServiceStep();
  EXPECT_EQ(s->stream.written_total, 705600u + 22048u);  // an eighth of a second
  // After a stall of two seconds the queue is topped up to three seconds.
  ferro::headless::AdvanceClock(2000);
  ferro::SoundServiceStep();
  const uint64_t queued = s->stream.written_total - s->stream.played_total;
  EXPECT_NEAR(static_cast<double>(queued), 3.0 * 176400, 2 * 176400.0 / 128);
}

TEST_F(SoundPlay, OnceStopsLoopGoesOn) {
  for (int load_type : {0, 2, 3}) {
    SCOPED_TRACE(load_type);
    ASSERT_EQ(SetSoundLoadType(load_type), 0);
    const int once = LoadSoundFile(MakeTone("once.wav", kRate).c_str(), 1, -1);
    const int loop = LoadSoundFile(MakeTone("loop.wav", kRate / 2).c_str(), 1, -1);
    ASSERT_EQ(PlaySoundHandle(once, 1, 1), 0);
    ASSERT_EQ(PlaySoundHandle(loop, 3, 1), 0);
    const uint32_t start = ferro::headless::Clock();
    while (IsSoundPlaying(once) == 1 && ferro::headless::Clock() - start < 5000) Frames(1);
    const uint32_t took = ferro::headless::Clock() - start;
    EXPECT_GE(took, 1000u);
    EXPECT_LE(took, 1020u);
    Frames(200);
    EXPECT_EQ(IsSoundPlaying(loop), 1);
    EXPECT_EQ(IsSoundPlaying(once), 0);
    ReleaseSound(once);
    ReleaseSound(loop);
  }
}

// Compressed files load whole and as streams, and play to their end.
TEST_F(SoundPlay, Mp3AndOggPlayThrough) {
  const std::string mp3 = std::string(FERRO_TESTDATA) + "/mp3-conformance/l3-compl.bit";
  if (!std::filesystem::exists(mp3) || !HaveTool("oggenc")) GTEST_SKIP() << "no test data or vorbis-tools";
  ASSERT_TRUE(WriteFile("src.wav", PcmWave(2, 22050, 16, Tone16(22050, 2))));
  ASSERT_TRUE(RunTool("oggenc -Q -o music.ogg src.wav"));
  for (int load_type : {0, 2, 3}) {
    for (const std::string &file : {mp3, std::string("music.ogg")}) {
      SCOPED_TRACE(file + " type " + std::to_string(load_type));
      ASSERT_EQ(SetSoundLoadType(load_type), 0);
      const int h = LoadSoundFile(file.c_str(), 1, -1);
      ASSERT_GE(h, 0);
      const uint32_t start = ferro::headless::Clock();
      ASSERT_EQ(PlaySoundHandle(h, 0, 1), 0);
      const uint32_t took = ferro::headless::Clock() - start;
      const ferro::SoundRecord *s = ferro::GetSound(h);
      const uint64_t length_ms = (s->is_stream ? s->stream.total_samples * s->format.block_align : s->pcm_size) * 1000 /
                                 s->format.avg_bytes;
      EXPECT_GT(length_ms, 900u);
      EXPECT_GE(took + 40, length_ms);  // the frame count may hold a frame mpg123 drops
      EXPECT_LE(took, length_ms + 20);
      ReleaseSound(h);
    }
  }
}

// Sounds load from an archive named after their folder, whole and streamed
// (a streamed one reads the archive member while it plays).
TEST_F(SoundPlay, LoadsFromAnArchive) {
  const Bytes wave = PcmWave(2, kRate, 16, Tone16(kRate / 2, 2));
  ferro::fra::PackNode se;
  se.name = "se.wav";
  se.data = wave;
  ferro::fra::PackNode root;
  root.folder = true;
  root.children.push_back(se);
  ASSERT_TRUE(WriteFile("snd.FRA", ferro::fra::BuildArchive(root)));
  for (int load_type : {0, 3}) {
    SCOPED_TRACE(load_type);
    ASSERT_EQ(SetSoundLoadType(load_type), 0);
    const int h = LoadSoundFile("snd/se.wav", 1, -1);
    ASSERT_GE(h, 0);
    const uint32_t start = ferro::headless::Clock();
    ASSERT_EQ(PlaySoundHandle(h, 0, 1), 0);
    EXPECT_NEAR(ferro::headless::Clock() - start, 500, 30);
    ReleaseSound(h);
  }
  EXPECT_EQ(LoadSoundFile("snd/missing.wav", 1, -1), -1);
}

TEST_F(SoundPlay, PlayTypeZeroWaitsForTheEnd) {
  const int h = LoadSoundFile(MakeTone("se.wav", kRate / 4).c_str(), 1, -1);
  const uint32_t start = ferro::headless::Clock();
  ASSERT_EQ(PlaySoundHandle(h, 0, 1), 0);
  EXPECT_EQ(IsSoundPlaying(h), 0);
  EXPECT_GE(ferro::headless::Clock() - start, 250u);
  EXPECT_LE(ferro::headless::Clock() - start, 270u);
}

TEST_F(SoundPlay, SourcesOfDifferentFormatsRefused) {
  ASSERT_EQ(SetSoundLoadType(2), 0);
  const int h = LoadSoundFile(MakeTone("a.wav", kRate).c_str(), 1, -1);
  const Bytes other = PcmWave(1, 22050, 16, Tone16(1000, 1));
  ferro::MemoryStream vs = StreamOver(other);
  EXPECT_EQ(ferro::AddStreamSound(&ferro::kMemoryStreamOps, &vs, 0, h, 2, -1), -1);
  const Bytes same = PcmWave(2, kRate, 16, Tone16(1000, 2));
  ferro::MemoryStream vs2 = StreamOver(same);
  EXPECT_EQ(ferro::AddStreamSound(&ferro::kMemoryStreamOps, &vs2, 0, h, 2, -1), 0);
  EXPECT_EQ(ferro::GetSound(h)->stream.total_samples, uint64_t{kRate} + 1000);
  EXPECT_NE(LogText().find("フォーマットの違う音声データは同時に使うことは出来ません"), std::string::npos);
  EXPECT_EQ(SetSoundLoopPointMs(10, h), -1);  // two sources
}

// A looping stream played for a simulated minute comes out as its source
// repeated exactly, across every wrap of the ring; positions only go back
// where the sound loops.
TEST_F(SoundPlay, LoopingStreamIsSeamless) {
  for (int loop_ms : {-1, 1000}) {
    SCOPED_TRACE(loop_ms);
    ASSERT_EQ(SetSoundLoadType(loop_ms < 0 ? 2 : 3), 0);
    Bytes pcm;
    const int frames = kRate * 5 / 2;  // 2.5 s against a 6 s ring
    const int h = LoadSoundFile(MakeTone("music.wav", frames, &pcm).c_str(), 1, -1);
    ASSERT_GE(h, 0);
    const int loop_frame = loop_ms < 0 ? 0 : loop_ms * kRate / 1000;
    if (loop_ms >= 0) {
      ASSERT_EQ(SetSoundLoopPointMs(loop_ms, h), 0);
    }
    std::vector<int16_t> out;
    ferro::MixerSetTap(Capture, &out);
    ASSERT_EQ(PlaySoundHandle(h, 3, 1), 0);
    const size_t first = out.size() / 2;
    int last_position = 0, loops = 0;
    for (int f = 0; f < 60000 / 16; f++) {
      Frames(1);
      const int position = GetSoundPositionMs(h);
      if (position < last_position) {
        loops++;
        EXPECT_GE(last_position, 2400);
        EXPECT_LE(position, std::max(loop_ms, 0) + 100);
      }
      last_position = position;
    }
    ferro::MixerSetTap(nullptr, nullptr);
    EXPECT_GE(loops, 20);
    const size_t count = out.size() / 2 - first;
    ASSERT_GT(count, size_t{kRate} * 59);
    size_t bad = 0;
    for (size_t k = 0; k < count; k++) {
      size_t frame = k;
      if (frame >= static_cast<size_t>(frames)) frame = loop_frame + (frame - frames) % (frames - loop_frame);
      const int16_t l = static_cast<int16_t>(pcm[4 * frame] | (pcm[4 * frame + 1] << 8));
      const int16_t r = static_cast<int16_t>(pcm[4 * frame + 2] | (pcm[4 * frame + 3] << 8));
      if (out[2 * (first + k)] != l || out[2 * (first + k) + 1] != r) {
        if (bad++ == 0) ADD_FAILURE() << "first difference at output frame " << k;
      }
    }
    EXPECT_EQ(bad, 0u);
    ReleaseSound(h);
  }
}

// Play type 0 waits only for a play it starts: a sound already playing is
// left alone and the call returns at once (a looping one would never end).
TEST_F(SoundPlay, WaitingPlayOfAPlayingSoundReturnsAtOnce) {
  for (int load_type : {0, 2}) {
    SCOPED_TRACE(load_type);
    ASSERT_EQ(SetSoundLoadType(load_type), 0);
    const int h = LoadSoundFile(MakeTone("se.wav", kRate * 2).c_str(), 1, -1);
    ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
    Frames(5);
    const uint32_t start = ferro::headless::Clock();
    EXPECT_EQ(PlaySoundHandle(h, 0, 0), 0);
    EXPECT_LT(ferro::headless::Clock() - start, 20u);
    EXPECT_EQ(IsSoundPlaying(h), 1);
    ReleaseSound(h);
  }
}

// Positions outside a plain sound are refused like a stream's, and a sharer
// of a union ring that is not playing only stores where it will start: the
// owner's sound goes on.
TEST_F(SoundPlay, PositionsOutsideTheSoundAndSharersPositions) {
  const int plain = LoadSoundFile(MakeTone("one.wav", kRate).c_str(), 1, -1);  // 1000 ms
  const struct {
    int ms, result;
  } cases[] = {{-1, -1}, {INT_MIN, -1}, {1000, -1}, {INT_MAX, -1}, {0, 0}, {999, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(SetSoundPositionMs(c.ms, plain), c.result);
  }

  ASSERT_EQ(SetSoundLoadType(2), 0);
  const int owner = LoadSoundFile(MakeTone("a.wav", kRate * 3).c_str(), 1, -1);
  const int sharer = LoadSoundFile(MakeTone("b.wav", kRate * 3).c_str(), 1, owner);
  ASSERT_EQ(PlaySoundHandle(owner, 1, 1), 0);
  Frames(10);
  const int before = GetSoundPositionMs(owner);
  ASSERT_EQ(SetSoundPositionMs(500, sharer), 0);
  Frames(10);
  EXPECT_EQ(IsSoundPlaying(owner), 1);
  EXPECT_GT(GetSoundPositionMs(owner), before + 100);
  EXPECT_EQ(GetSoundPositionMs(sharer), 500);
  // Its own play then starts there.
  ASSERT_EQ(StopSoundHandle(owner), 0);
  ASSERT_EQ(PlaySoundHandle(sharer, 1, 0), 0);
  Frames(1);
  EXPECT_NEAR(GetSoundPositionMs(sharer), 516, 2);
}

// A stream shorter than the first fill has its end in the ring when it is
// loaded; a loop point set afterwards still makes it loop.
TEST_F(SoundPlay, ShortStreamLoopsFromALaterLoopPoint) {
  for (int load_type : {2, 3}) {
    SCOPED_TRACE(load_type);
    ASSERT_EQ(SetSoundLoadType(load_type), 0);
    const int h = LoadSoundFile(MakeTone("short.wav", kRate / 2).c_str(), 1, -1);
    ASSERT_EQ(SetSoundLoopPointMs(100, h), 0);
    ASSERT_EQ(PlaySoundHandle(h, 1, 1), 0);
    Frames(120);  // about four passes
    EXPECT_EQ(IsSoundPlaying(h), 1);
    ReleaseSound(h);
  }
}

// Pausing after the music has looped and resuming from the position read
// then continues where it was, not from the end.
TEST_F(SoundPlay, ResumeAfterLoopContinuesInPlace) {
  ASSERT_EQ(SetSoundLoadType(2), 0);
  Bytes pcm;
  const int frames = kRate * 2;
  const int h = LoadSoundFile(MakeTone("music.wav", frames, &pcm).c_str(), 1, -1);
  ASSERT_EQ(SetSoundLoopPointMs(0, h), 0);
  ASSERT_EQ(PlaySoundHandle(h, 3, 1), 0);
  Frames(60 * 5 + 20);  // 2.5 loops and a bit
  const int position = GetSoundPositionMs(h);
  EXPECT_GT(position, 0);
  EXPECT_LT(position, 2000);
  ASSERT_EQ(StopSoundHandle(h), 0);
  EXPECT_EQ(IsSoundPlaying(h), 0);
  ASSERT_EQ(SetSoundPositionMs(position, h), 0);
  std::vector<int16_t> out;
  ferro::MixerSetTap(Capture, &out);
  ASSERT_EQ(PlaySoundHandle(h, 3, 0), 0);
  Frames(2);
  ferro::MixerSetTap(nullptr, nullptr);
  ASSERT_GT(out.size(), 2u);
  const size_t frame = static_cast<size_t>(position) * kRate / 1000;
  EXPECT_EQ(out[0], static_cast<int16_t>(pcm[4 * frame] | (pcm[4 * frame + 1] << 8)));
  EXPECT_NEAR(GetSoundPositionMs(h), position + 32, 2);

  // Setting the position while it plays jumps there at once.
  ASSERT_EQ(SetSoundPositionMs(1500, h), 0);
  EXPECT_EQ(IsSoundPlaying(h), 1);
  out.clear();
  ferro::MixerSetTap(Capture, &out);
  Frames(1);
  ferro::MixerSetTap(nullptr, nullptr);
  const size_t jump = 1500 * kRate / 1000;
  ASSERT_GT(out.size(), 2u);
  EXPECT_EQ(out[0], static_cast<int16_t>(pcm[4 * jump] | (pcm[4 * jump + 1] << 8)));
  EXPECT_NEAR(GetSoundPositionMs(h), 1516, 2);
}

}  // namespace
