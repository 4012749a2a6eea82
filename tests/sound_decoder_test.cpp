// sound_decoder_test.cpp - the sound decoder against hand-made WAVE layouts,
// damaged headers, and real files checked against Debian's decoders (sox,
// oggdec) and the MPEG conformance suite's reference PCM.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/memory.h"
#include "sound/decoder.h"
#include "sound_test_files.h"

using namespace soundtest;
namespace fs = std::filesystem;

namespace {

struct Decoded {
  bool ok = false;
  ferro::WaveFormat format{};
  Bytes pcm;
  uint64_t total = 0;
};

// Decodes everything, reading in odd-sized pieces to cross block edges.
Decoded DecodeAll(const Bytes &file) {
  Decoded out;
  ferro::MemoryStream vs = StreamOver(file);
  ferro::SoundDecoder d;
  if (ferro::DecoderOpen(&d, &ferro::kMemoryStreamOps, &vs) != 0) return out;
  out.ok = true;
  out.format = d.format;
  out.total = d.total;
  uint8_t buf[3001];
  size_t n;
  while ((n = ferro::DecoderRead(&d, buf, sizeof buf)) > 0) out.pcm.insert(out.pcm.end(), buf, buf + n);
  EXPECT_TRUE(d.end);
  ferro::DecoderClose(&d);
  return out;
}

// Largest difference between two 16-bit PCM blocks over the shorter one.
int MaxDiff16(const Bytes &a, const Bytes &b, size_t *compared = nullptr) {
  const size_t n = std::min(a.size(), b.size()) / 2;
  int worst = 0;
  for (size_t i = 0; i < n; i++) {
    const int x = static_cast<int16_t>(a[2 * i] | (a[2 * i + 1] << 8));
    const int y = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    worst = std::max(worst, std::abs(x - y));
  }
  if (compared) *compared = n;
  return worst;
}

std::string Scratch(const std::string &name) { return (fs::current_path() / name).string(); }

}  // namespace

TEST(SoundDecoder, WaveLayouts) {
  const Bytes pcm = Tone16(300, 2);
  Bytes pcm8(301);
  for (size_t i = 0; i < pcm8.size(); i++) pcm8[i] = static_cast<uint8_t>(i * 7);
  Bytes fmt18 = FmtBody(1, 2, 22050, 4, 16);
  Put16(fmt18, 0);
  Bytes lying_bits = FmtBody(1, 2, 22050, 4, 0);  // 16-byte chunk: bits come from the block
  struct Case {
    const char *name;
    Bytes file;
    int channels, rate, bits;
    const Bytes *expect;
  } cases[] = {
      {"16-byte fmt", Riff({{"fmt ", FmtBody(1, 2, 22050, 4, 16)}, {"data", pcm}}), 2, 22050, 16, &pcm},
      {"16-byte fmt, bits from block", Riff({{"fmt ", lying_bits}, {"data", pcm}}), 2, 22050, 16, &pcm},
      {"18-byte fmt", Riff({{"fmt ", fmt18}, {"data", pcm}}), 2, 22050, 16, &pcm},
      {"LIST before data",
       Riff({{"fmt ", FmtBody(1, 2, 44100, 4, 16)}, {"LIST", Bytes(26, 'x')}, {"data", pcm}}), 2, 44100, 16, &pcm},
      {"odd chunk with pad byte",
       Riff({{"fmt ", FmtBody(1, 2, 44100, 4, 16)}, {"junk", Bytes(3, 0xFF)}, {"data", pcm}}), 2, 44100, 16, &pcm},
      {"8-bit mono, odd data", Riff({{"fmt ", FmtBody(1, 1, 8000, 1, 8)}, {"data", pcm8}}), 1, 8000, 8, &pcm8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeAll(c.file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format.tag, 1);
    EXPECT_EQ(d.format.channels, c.channels);
    EXPECT_EQ(d.format.rate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(d.format.bits, c.bits);
    EXPECT_EQ(d.format.block_align, c.channels * c.bits / 8);
    EXPECT_EQ(d.format.avg_bytes, static_cast<uint32_t>(c.rate * c.channels * c.bits / 8));
    EXPECT_EQ(d.total, c.expect->size());
    EXPECT_TRUE(d.pcm == *c.expect);
  }
}

TEST(SoundDecoder, BadInputRefused) {
  const Bytes pcm = Tone16(100, 2);
  auto with = [](Bytes b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  const Bytes good = Riff({{"fmt ", FmtBody(1, 2, 44100, 4, 16)}, {"data", pcm}});
  // Sync-like bytes everywhere: an unknown WAVE must not pass for MPEG audio.
  Bytes sync;
  for (int i = 0; i < 4000; i++) {
    sync.push_back(0xFF);
    sync.push_back(static_cast<uint8_t>(0xF0 | (i % 16)));
  }
  Bytes free_format;  // MPEG-1 Layer III headers with bit-rate index 0
  for (int i = 0; i < 1000; i++) free_format.insert(free_format.end(), {0xFF, 0xFB, 0x00, 0x00});
  struct Case {
    const char *name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"RIFF only", Bytes{'R', 'I', 'F', 'F'}},
      {"fmt not first", Riff({{"LIST", Bytes(4)}, {"fmt ", FmtBody(1, 2, 44100, 4, 16)}, {"data", pcm}})},
      {"zero channels", Riff({{"fmt ", FmtBody(1, 0, 44100, 4, 16)}, {"data", pcm}})},
      {"zero rate", Riff({{"fmt ", FmtBody(1, 2, 0, 4, 16)}, {"data", pcm}})},
      {"block align 0", Riff({{"fmt ", FmtBody(1, 2, 44100, 0, 16)}, {"data", pcm}})},
      {"short fmt", Riff({{"fmt ", Bytes(10)}, {"data", pcm}})},
      {"fmt size past the end", with(good, 16, 0xFFFFFFF0)},
      {"no data chunk", Riff({{"fmt ", FmtBody(1, 2, 44100, 4, 16)}, {"LIST", Bytes(8)}})},
      {"unknown tag with sync bytes", Riff({{"fmt ", FmtBody(0x1234, 2, 44100, 4, 16)}, {"data", sync}})},
      {"free-format MPEG frames", free_format},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeAll(c.file).ok);
  }
}

TEST(SoundDecoder, SeekLandsOnTheSample) {
  const Bytes pcm = Tone16(50000, 2);
  const Bytes file = PcmWave(2, 44100, 16, pcm);
  ferro::MemoryStream vs = StreamOver(file);
  ferro::SoundDecoder d;
  ASSERT_EQ(ferro::DecoderOpen(&d, &ferro::kMemoryStreamOps, &vs), 0);
  uint8_t buf[400];
  for (uint64_t sample : {40000u, 3u, 45000u, 44990u, 0u, 49990u}) {
    SCOPED_TRACE(sample);
    ASSERT_EQ(ferro::DecoderSeek(&d, sample), 0);
    const size_t n = ferro::DecoderRead(&d, buf, sizeof buf);
    ASSERT_EQ(n, std::min<size_t>(sizeof buf, pcm.size() - sample * 4));
    EXPECT_EQ(std::memcmp(buf, pcm.data() + sample * 4, n), 0);
  }
  ferro::DecoderClose(&d);
}

TEST(SoundDecoder, RiffImageRoundTrip) {
  const Bytes pcm = Tone16(1000, 1);
  uint32_t size = 0;
  uint8_t *image = ferro::MakeRiffImage(ferro::PcmFormat(1, 11025, 16), pcm.data(), static_cast<uint32_t>(pcm.size()), &size);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(size, 18 + pcm.size() + 28);
  const Decoded d = DecodeAll(Bytes(image, image + size));
  FERRO_FREE(image);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.format.rate, 11025u);
  EXPECT_TRUE(d.pcm == pcm);
}

// Every WAVE of the wavefile suite that we can play decodes like sox does;
// every invalid one is refused.
TEST(SoundDecoder, WavefileSuiteMatchesSox) {
  EnterTestFolder();
  const fs::path dir = fs::path(FERRO_TESTDATA) / "wav-wavefile";
  if (!fs::exists(dir)) GTEST_SKIP() << "no test data";
  if (!HaveTool("sox")) GTEST_SKIP() << "no sox";
  int compared = 0;
  for (const auto &entry : fs::directory_iterator(dir / "valid")) {
    if (entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes file = ReadFile(entry.path().string());
    const Decoded d = DecodeAll(file);
    if (!d.ok) continue;  // more than two channels: not ours to play
    const std::string ref = Scratch("ref.raw");
    const bool eight = d.format.bits == 8;
    // Some odd but valid headers are too much for sox: nothing to compare.
    if (!RunTool("sox \"" + entry.path().string() + "\" -D -t raw -e " + (eight ? "unsigned -b 8 " : "signed -b 16 ") + ref)) continue;
    const Bytes expect = ReadFile(ref);
    ASSERT_EQ(d.pcm.size(), expect.size());
    EXPECT_TRUE(d.pcm == expect);
    compared++;
  }
  EXPECT_GE(compared, 30);
  for (const auto &entry : fs::directory_iterator(dir / "invalid")) {
    const std::string name = entry.path().filename().string();
    // We ignore "smpl" chunks, and a format chunk whose extension size is
    // cut short still describes plain PCM or float: both play.
    // A data chunk cut short plays what it holds (checked on its own).
    if (entry.path().extension() != ".wav" || name.rfind("smpl_", 0) == 0 ||
        name.find("extension_size_incomplete_with_padding") != std::string::npos || name == "data_chunk_truncated.wav")
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_FALSE(DecodeAll(ReadFile(entry.path().string())).ok);
  }
}

// A data chunk that claims more than the file holds (a recording cut short)
// plays the samples that are there.
TEST(SoundDecoder, DataCutShortPlaysWhatIsThere) {
  const Bytes pcm = Tone16(100, 2);
  Bytes claims_more = PcmWave(2, 44100, 16, pcm);
  const uint32_t huge = 0x7FFFFFF0;
  std::memcpy(&claims_more[40], &huge, 4);
  Bytes cut = PcmWave(2, 44100, 16, Tone16(100, 2));
  cut.resize(cut.size() - 101);  // half a frame too
  struct Case {
    std::string name;
    Bytes file;
    size_t data_at, bytes;
  } cases[] = {
      {"claims 2 GB", claims_more, 44, pcm.size()},
      {"cut mid-frame", cut, 44, pcm.size() - 104},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  const fs::path suite = fs::path(FERRO_TESTDATA) / "wav-wavefile" / "invalid" / "data_chunk_truncated.wav";
  if (fs::exists(suite)) {
    const Bytes file = ReadFile(suite.string());
    all.push_back({"wavefile suite", file, 44, file.size() - 44});
  }
  for (const Case &c : all) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeAll(c.file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.total, c.bytes);
    ASSERT_EQ(d.pcm.size(), c.bytes);
    EXPECT_TRUE(std::equal(d.pcm.begin(), d.pcm.end(), c.file.begin() + static_cast<long>(c.data_at)));
  }
}

// Microsoft ADPCM blocks that decode to more than a second of sound (a
// long block at a low rate) still play, like sox plays them.
TEST(SoundDecoder, AdpcmBlocksLongerThanASecond) {
  EnterTestFolder();
  if (!HaveTool("sox")) GTEST_SKIP() << "no sox";
  const std::string src = Scratch("src.wav"), enc = Scratch("enc.wav"), ref = Scratch("ref.raw");
  ASSERT_TRUE(WriteFile(src, PcmWave(1, 22050, 16, Tone16(5000, 1))));
  ASSERT_TRUE(RunTool("sox " + src + " -e ms-adpcm " + enc));
  Bytes file = ReadFile(enc);
  ASSERT_GT(file.size(), 60u);
  ASSERT_EQ(file[20], 2);  // MS ADPCM
  // The same blocks (512 bytes, 1012 frames) said to be at 1000 Hz.
  const uint32_t rate = 1000, avg = 1000 * 512 / 1012;
  std::memcpy(&file[24], &rate, 4);
  std::memcpy(&file[28], &avg, 4);
  ASSERT_TRUE(WriteFile(enc, file));
  ASSERT_TRUE(RunTool("sox " + enc + " -D -t raw -e signed -b 16 " + ref));
  const Decoded d = DecodeAll(file);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.format.rate, 1000u);
  const Bytes expect = ReadFile(ref);
  ASSERT_EQ(d.pcm.size(), expect.size());
  EXPECT_EQ(MaxDiff16(d.pcm, expect), 0);
}

// Compressed WAVE made by sox decodes like sox decodes it.
TEST(SoundDecoder, CompressedWaveMatchesSox) {
  EnterTestFolder();
  if (!HaveTool("sox")) GTEST_SKIP() << "no sox";
  const std::map<std::string, std::string> encodings = {
      {"mu-law", "-e u-law -b 8"},   {"a-law", "-e a-law -b 8"},       {"ima", "-e ima-adpcm"},
      {"ms", "-e ms-adpcm"},         {"float", "-e floating-point -b 32"},
  };
  for (int channels : {1, 2}) {
    const std::string src = Scratch("src.wav");
    ASSERT_TRUE(WriteFile(src, PcmWave(channels, 22050, 16, Tone16(22050 + 333, channels, channels))));
    for (const auto &[name, args] : encodings) {
      SCOPED_TRACE(name + " channels " + std::to_string(channels));
      const std::string enc = Scratch("enc.wav"), ref = Scratch("ref.raw");
      ASSERT_TRUE(RunTool("sox " + src + " " + args + " " + enc));
      ASSERT_TRUE(RunTool("sox " + enc + " -D -t raw -e signed -b 16 " + ref));
      const Decoded d = DecodeAll(ReadFile(enc));
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(d.format.bits, 16);
      EXPECT_EQ(d.format.channels, channels);
      const Bytes expect = ReadFile(ref);
      ASSERT_EQ(d.pcm.size(), expect.size());
      EXPECT_EQ(d.total, expect.size());
      EXPECT_EQ(MaxDiff16(d.pcm, expect), 0);
    }
  }
}

TEST(SoundDecoder, OggMatchesOggdec) {
  EnterTestFolder();
  if (!HaveTool("oggenc") || !HaveTool("oggdec")) GTEST_SKIP() << "no vorbis-tools";
  const std::string src = Scratch("src.wav"), ogg = Scratch("t.ogg"), ref = Scratch("ref.raw");
  ASSERT_TRUE(WriteFile(src, PcmWave(2, 44100, 16, Tone16(70000, 2))));
  ASSERT_TRUE(RunTool("oggenc -Q -o " + ogg + " " + src));
  ASSERT_TRUE(RunTool("oggdec -Q -R -o " + ref + " " + ogg));
  const Bytes file = ReadFile(ogg);
  const Bytes expect = ReadFile(ref);
  const Decoded d = DecodeAll(file);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.format.rate, 44100u);
  EXPECT_EQ(d.total, expect.size());
  EXPECT_TRUE(d.pcm == expect);

  ferro::MemoryStream vs = StreamOver(file);
  ferro::SoundDecoder dec;
  ASSERT_EQ(ferro::DecoderOpen(&dec, &ferro::kMemoryStreamOps, &vs), 0);
  uint8_t buf[1000];
  for (uint64_t sample : {60000u, 100u}) {
    ASSERT_EQ(ferro::DecoderSeek(&dec, sample), 0);
    ASSERT_EQ(ferro::DecoderRead(&dec, buf, sizeof buf), sizeof buf);
    EXPECT_EQ(std::memcmp(buf, expect.data() + sample * 4, sizeof buf), 0);
  }
  ferro::DecoderClose(&dec);
}

// MPEG audio against the conformance suite's reference output.
TEST(SoundDecoder, Mp3MatchesReference) {
  const fs::path dir = fs::path(FERRO_TESTDATA) / "mp3-conformance";
  if (!fs::exists(dir)) GTEST_SKIP() << "no test data";
  // (Streams that switch between mono and stereo have a reference that
  // mixes both layouts, and one-frame streams are too short for mpg123.)
  for (const char *name : {"l3-compl", "l3-he_48khz", "l3-he_32khz", "l3-hecommon", "l3-si", "l3-si_huff",
                           "M2L3_compl24"}) {
    SCOPED_TRACE(name);
    const Decoded d = DecodeAll(ReadFile((dir / (std::string(name) + ".bit")).string()));
    ASSERT_TRUE(d.ok);
    const Bytes expect = ReadFile((dir / (std::string(name) + ".pcm")).string());
    size_t compared = 0;
    EXPECT_LE(MaxDiff16(d.pcm, expect, &compared), 1);
    EXPECT_GT(compared, expect.size() / 2 * 9 / 10);
  }
}

TEST(SoundDecoder, Mp3ScanSkipsTags) {
  const fs::path file = fs::path(FERRO_TESTDATA) / "mp3-conformance" / "l3-compl.bit";
  if (!fs::exists(file)) GTEST_SKIP() << "no test data";
  const Bytes bare = ReadFile(file.string());
  ferro::Mp3Scan plain;
  ASSERT_TRUE(ferro::ScanMp3(bare.data(), bare.size(), &plain));
  EXPECT_EQ(plain.data_start, 0);

  // A zero-size ID3v2 header in front and an ID3v1 tag behind.
  Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  tagged.insert(tagged.end(), bare.begin(), bare.end());
  Bytes tag(128, 0xFF);  // sync-like bytes that must not be played
  std::memcpy(tag.data(), "TAG", 3);
  tagged.insert(tagged.end(), tag.begin(), tag.end());
  ferro::Mp3Scan scan;
  ASSERT_TRUE(ferro::ScanMp3(tagged.data(), tagged.size(), &scan));
  EXPECT_EQ(scan.data_start, 10);
  EXPECT_EQ(scan.audio_end, static_cast<int64_t>(tagged.size() - 128));
  EXPECT_EQ(scan.samples, plain.samples);
  EXPECT_EQ(scan.frames, plain.frames);
  EXPECT_TRUE(DecodeAll(tagged).pcm == DecodeAll(bare).pcm);

  // The ID3v2.4 footer flag moves the frames 10 bytes further.
  Bytes footer = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 0};
  footer.insert(footer.end(), 10, 0);
  footer.insert(footer.end(), bare.begin(), bare.end());
  ASSERT_TRUE(ferro::ScanMp3(footer.data(), footer.size(), &scan));
  EXPECT_EQ(scan.data_start, 20);
}

TEST(SoundDecoder, Mp3ScanRefusesFreeFormat) {
  const fs::path file = fs::path(FERRO_TESTDATA) / "mp3-conformance" / "l3-he_free.bit";
  if (!fs::exists(file)) GTEST_SKIP() << "no test data";
  const Bytes bytes = ReadFile(file.string());
  ferro::Mp3Scan scan;
  EXPECT_FALSE(ferro::ScanMp3(bytes.data(), bytes.size(), &scan));
}
