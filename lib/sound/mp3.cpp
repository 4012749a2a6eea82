// mp3.cpp - finding the MPEG audio frames of a file, and the converter that
// hands them to the platform's decoder.
//
// The scan skips an ID3v2 header at the start and an ID3v1 tag at the end,
// then walks Layer III frames to count the samples. Two guards keep it
// honest: a free-format header (bit-rate index 0, frame length unknown) is
// not a header, so the walk always advances; and the first frame counts
// only when a second valid header sits exactly one frame length after it,
// (or the frame fills the audio exactly), so stray 0xFF 0xFx bytes in
// some other kind of file are not taken for MPEG audio.
#include <cstring>

#include "core/memory.h"
#include "platform/platform_audio.h"
#include "sound/converter.h"

namespace ferro {
namespace {

constexpr int kKbpsMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kKbpsMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kRateMpeg1[3] = {44100, 48000, 32000};
constexpr int kRateMpeg2[3] = {22050, 24000, 16000};

struct FrameHeader {
  int bytes;
  int samples;
  int channels;
  int rate;
  int kbps;
  int padding;
};

// Parses a Layer III frame header at p (4 bytes available).
bool ParseHeader(const uint8_t *p, FrameHeader *h) {
  if (p[0] != 0xFF || p[1] < 0xF0) return false;
  const bool mpeg1 = (p[1] & 0x08) != 0;
  const int layer = (p[1] >> 1) & 3;  // 1 = Layer III
  if (layer != 1) return false;
  const int rate_index = (p[2] >> 2) & 3;
  const int kbps_index = p[2] >> 4;
  if (kbps_index == 0 || kbps_index == 15 || rate_index == 3) return false;
  h->kbps = mpeg1 ? kKbpsMpeg1[kbps_index] : kKbpsMpeg2[kbps_index];
  h->rate = mpeg1 ? kRateMpeg1[rate_index] : kRateMpeg2[rate_index];
  h->padding = (p[2] >> 1) & 1;
  h->channels = (p[3] >> 6) == 3 ? 1 : 2;
  h->samples = mpeg1 ? 1152 : 576;
  h->bytes = (mpeg1 ? 144000 : 72000) * h->kbps / h->rate + h->padding;
  return true;
}

class Mp3FrameConverter final : public Converter {
 public:
  Mp3FrameConverter(plat::Mp3Converter *conv, uint8_t *data) : conv_(conv), data_(data) {}
  ~Mp3FrameConverter() override {
    plat::Mp3ConverterClose(conv_);
    FERRO_FREE(data_);
  }
  size_t Read(uint8_t *out, size_t bytes) override { return plat::Mp3ConverterRead(conv_, out, bytes); }
  bool Rewind() override { return plat::Mp3ConverterRewind(conv_); }

 private:
  plat::Mp3Converter *conv_;
  uint8_t *data_;
};

}  // namespace

bool ScanMp3(const uint8_t *data, size_t size, Mp3Scan *scan) {
  std::memset(scan, 0, sizeof(*scan));
  int64_t start = 0;
  if (size >= 10 && std::memcmp(data, "ID3", 3) == 0) {
    start = ((int64_t{data[6]} << 21) + (int64_t{data[7]} << 14) + (int64_t{data[8]} << 7) + data[9]) + 10;
    if (data[3] == 4 && (data[5] & 0x10)) start += 10;
  }
  int64_t end = static_cast<int64_t>(size);
  if (size > 128 && std::memcmp(data + size - 128, "TAG", 3) == 0) end -= 128;
  FrameHeader h;
  int64_t pos = start;
  bool first = true;
  while (pos + 4 <= end) {
    if (!ParseHeader(data + pos, &h)) {
      pos++;
      continue;
    }
    if (first) {
      FrameHeader next;
      const int64_t second = pos + h.bytes;
      // A lone frame filling the audio exactly is the other way to count.
      const bool lone = second == end;
      if (!lone && (second + 4 > end || !ParseHeader(data + second, &next))) {
        pos++;
        continue;
      }
      first = false;
      scan->data_start = pos;
      scan->channels = h.channels;
      scan->rate = h.rate;
      scan->kbps = h.kbps;
      scan->padding = h.padding;
      scan->frame_bytes = h.bytes;
    }
    // Streams may switch between mono and stereo: decode to stereo when
    // any frame is.
    if (h.channels == 2) scan->channels = 2;
    scan->samples += static_cast<uint64_t>(h.samples);
    scan->frames++;
    pos += h.bytes;
  }
  scan->audio_end = end;
  return !first;
}

Converter *MakeMp3Converter(uint8_t *data, size_t data_size, int channels, WaveFormat *pcm) {
  plat::AudioFormat f{channels, 0, 16};
  plat::Mp3Converter *conv = plat::Mp3ConverterOpen(data, data_size, &f);
  if (!conv) {
    FERRO_FREE(data);
    return nullptr;
  }
  *pcm = PcmFormat(f.channels, f.rate, 16);
  return new Mp3FrameConverter(conv, data);
}

}  // namespace ferro
