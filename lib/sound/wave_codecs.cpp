// wave_codecs.cpp - converters for the compressed WAVE formats we read:
// IMA ADPCM (0x11), Microsoft ADPCM (0x02), A-law (0x06), mu-law (0x07),
// IEEE float (0x03, 32 and 64 bits), integer PCM wider than 16 bits, and
// WAVE_FORMAT_EXTENSIBLE wrapping PCM or float. Everything decodes to
// 16-bit PCM with the file's channels and rate.
//
// Data is decoded one input block at a time; every read of the input is
// bounded by the block, and a short last block decodes as far as it goes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory.h"
#include "sound/converter.h"

namespace ferro {
namespace {

// The Alaw, Mulaw, Float and WidePcm codecs treat one input block as one frame. Ima and MsAdpcm
// decode many frames from each block, starting with a per-channel header.
enum class Codec { Alaw, Mulaw, Float, WidePcm, Ima, MsAdpcm };

// Step sizes indexed by the IMA state index. DecodeIma keeps that index within 0..88, the bounds
// of this table.
constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Change to the step index for each 4-bit code. The two halves of the table are equal, so the sign
// bit never changes the adaptation.
constexpr int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Scale for the MS ADPCM step, indexed by the raw unsigned nibble. The step becomes delta times
// this entry, shifted right 8. For example, raw 4 with delta 100 gives 307*100 >> 8 = 119.
constexpr int kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                              768, 614, 512, 409, 307, 230, 230, 230};
// Predictor pairs used when the format chunk carries no coefficient table. Each pair multiplies
// the previous and the second-previous sample, and the sum is shifted right 8.
constexpr int16_t kMsDefaultCoefs[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                           {240, 0}, {460, -208}, {392, -232}};
// Cap on the coefficient table read from the file, equal to the row count of WaveConverter::coefs.
constexpr int kMaxMsCoefs = 256;
// Upper bound on the adapted MS step, so that 768 * (1 << 20), about 8.05e8, still fits in int.
// The floor of 16 applies as well: delta 16 with raw 0 gives 230*16 >> 8 = 14, which is lifted
// back to 16.
constexpr int kMaxMsDelta = 1 << 20;

inline uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// U32 widens the top byte to uint32_t before shifting it by 24, so bit 31 never passes through a
// signed int.
inline uint32_t U32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
inline int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Worked example: 0xD5 xors to 0x80, segment 0 gives t = 8, and the set top bit keeps it positive,
// so the result is 8. Input 0x55 gives -8. For a segment s above 0, the mantissa plus 0x108 is
// shifted left by s - 1.
int16_t Alaw(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    t += 0x108;
    t <<= seg - 1;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// The byte is inverted, the biased mantissa is shifted by the 3-bit segment, and the bias 0x84 is
// removed. Both 0xFF and 0x7F decode to 0: their inverted low seven bits are zero, and only the
// sign differs.
int16_t Mulaw(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

// Writes one output sample, low byte first.
inline void PutSample(uint8_t *out, int16_t s) {
  out[0] = static_cast<uint8_t>(s & 0xFF);
  out[1] = static_cast<uint8_t>((s >> 8) & 0xFF);
}

// Owns the data buffer and decodes it one block at a time into interleaved 16-bit samples. pos_
// marks the next undecoded block, and only Rewind moves it back.
class WaveConverter final : public Converter {
 public:
  WaveConverter(Codec codec, int channels, int block_align, int sample_bytes, int frames_per_block,
                uint8_t *data, size_t size)
      : codec_(codec),
        channels_(channels),
        block_(block_align),
        sample_bytes_(sample_bytes),
        frames_per_block_(frames_per_block),
        data_(data),
        size_(size) {}
  // data_ belongs to the converter from construction on and is freed here.
  ~WaveConverter() override { FERRO_FREE(data_); }

  // MS ADPCM predictor pairs. MakeWaveConverter fills them right after construction and before
  // returning the converter. Only the first coef_count entries are read.
  int16_t coefs[kMaxMsCoefs][2] = {};
  int coef_count = 0;

  // Output frames of an input block of `bytes` bytes (the last may be short).
  int FramesIn(size_t bytes) const {
    const size_t ch = static_cast<size_t>(channels_);
    switch (codec_) {
      case Codec::Ima:
        // The 4*ch header bytes give one frame, and each further 4*ch bytes give 8. A mono
        // 256-byte block gives 1 + 252/4*8 = 505 frames, and a short 100-byte block gives 193;
        // both are capped by frames_per_block_. Too few bytes for the header give 0.
        if (bytes < 4 * ch) return 0;
        return static_cast<int>(std::min<size_t>(1 + (bytes - 4 * ch) / (4 * ch) * 8, static_cast<size_t>(frames_per_block_)));
      case Codec::MsAdpcm:
        // The 7*ch header gives two frames, and each later byte gives two nibbles shared round the
        // channels. A stereo 512-byte block gives 2 + 498*2/2 = 500 frames.
        if (bytes < 7 * ch) return 0;
        return static_cast<int>(std::min<size_t>(2 + (bytes - 7 * ch) * 2 / ch, static_cast<size_t>(frames_per_block_)));
      default:
        // For these codecs a block is one frame, so partial frames at the end of the data are
        // dropped.
        return static_cast<int>(bytes / static_cast<size_t>(block_));
    }
  }

  // Full blocks times their frame count, plus whatever the short tail decodes to. With mono IMA,
  // 256-byte blocks and 612 bytes of data, that is 2*505 + 193 = 1203 frames, or 2406 bytes.
  uint64_t TotalBytes() const {
    const uint64_t blocks = size_ / static_cast<size_t>(block_);
    const size_t rest = size_ % static_cast<size_t>(block_);
    uint64_t frames = blocks * static_cast<uint64_t>(FramesIn(static_cast<size_t>(block_)));
    if (rest) frames += static_cast<uint64_t>(FramesIn(rest));
    return frames * static_cast<uint64_t>(channels_) * 2;
  }

  size_t Read(uint8_t *out, size_t bytes) override {
    const size_t out_frame = static_cast<size_t>(channels_) * 2;
    size_t done = 0;
    while (pos_ < size_) {
      const size_t in = std::min(static_cast<size_t>(block_), size_ - pos_);
      const int frames = FramesIn(in);
      // A tail too short to decode ends the stream rather than being retried on every call.
      if (frames <= 0) {
        pos_ = size_;
        break;
      }
      // Only whole blocks are decoded. The call stops early, possibly with 0, when the next
      // block's output does not fit, so callers must offer at least LeastRead bytes to make
      // progress.
      if (done + static_cast<size_t>(frames) * out_frame > bytes) break;
      // frames came from FramesIn(in), so the decoders read no further than the in bytes of this
      // block.
      DecodeBlock(data_ + pos_, in, frames, out + done);
      pos_ += in;
      done += static_cast<size_t>(frames) * out_frame;
    }
    return done;
  }

  // Decoding keeps no state from one block to the next, so resetting the offset is all a restart
  // needs.
  bool Rewind() override {
    pos_ = 0;
    return true;
  }

  // One full block's output is the most a single step of Read writes; a short last block never
  // needs more.
  size_t LeastRead() const override {
    return static_cast<size_t>(FramesIn(static_cast<size_t>(block_))) * static_cast<size_t>(channels_) * 2;
  }

 private:
  void DecodeBlock(const uint8_t *in, size_t in_size, int frames, uint8_t *out) {
    const int ch = channels_;
    switch (codec_) {
      case Codec::Alaw:
      case Codec::Mulaw:
        // Each sample is one byte, already interleaved, so input byte i becomes output sample i.
        for (int i = 0; i < frames * ch; i++) PutSample(out + 2 * i, codec_ == Codec::Alaw ? Alaw(in[i]) : Mulaw(in[i]));
        break;
      case Codec::Float:
        for (int i = 0; i < frames * ch; i++) {
          double v;
          if (sample_bytes_ == 8) {
            std::memcpy(&v, in + 8 * i, 8);
          } else {
            float f;
            std::memcpy(&f, in + 4 * i, 4);
            v = f;
          }
          // NaN is the only value that compares unequal to itself.
          if (!(v == v)) v = 0;  // NaN
          // Full scale is ±1.0: 0.5 becomes 16384, 1.0 becomes 32768 and is clamped to 32767, and
          // -1.0 stays -32768. The clamp to ±2 keeps huge or infinite values within int before
          // lround.
          PutSample(out + 2 * i, Clamp16(static_cast<int>(std::lround(std::clamp(v, -2.0, 2.0) * 32768.0))));
        }
        break;
      case Codec::WidePcm:
        for (int i = 0; i < frames * ch; i++) {
          const uint8_t *s = in + static_cast<size_t>(i) * static_cast<size_t>(sample_bytes_);
          if (sample_bytes_ == 1) {
            // 8-bit PCM is unsigned around 128: 0x80 becomes 0, and 0xFF becomes 127 << 8 = 32512.
            PutSample(out + 2 * i, static_cast<int16_t>((s[0] - 128) << 8));
          } else {
            // Rounded to the 16 most significant bits of a little-endian
            // sample.
            int64_t v = 0;
            for (int b = 0; b < sample_bytes_; b++) v |= int64_t{s[b]} << (8 * b);
            const int shift = 8 * sample_bytes_;
            // Flips the top bit and subtracts its weight, so 24-bit 0xFFFFFF becomes -1.
            v = (v ^ (int64_t{1} << (shift - 1))) - (int64_t{1} << (shift - 1));  // sign-extend
            const int drop = shift - 16;
            // Adds half of the dropped range before shifting. 24-bit 0x123480 becomes 0x1235, and
            // 0x7FFFFF rounds up to 32768, which Clamp16 brings back to 32767. 16-bit samples have
            // drop 0 and pass through unchanged.
            if (drop > 0) v = (v + (int64_t{1} << (drop - 1))) >> drop;
            PutSample(out + 2 * i, Clamp16(static_cast<int>(v)));
          }
        }
        break;
      case Codec::Ima:
        DecodeIma(in, frames, out);
        break;
      case Codec::MsAdpcm:
        DecodeMs(in, in_size, frames, out);
        break;
    }
  }

  // Each channel decodes on its own. Its 4-byte header holds the first sample and the step index,
  // and its nibbles are then picked out of the interleaved 4-byte groups.
  void DecodeIma(const uint8_t *in, int frames, uint8_t *out) {
    const int ch = channels_;
    for (int c = 0; c < ch; c++) {
      int pred = static_cast<int16_t>(U16(in + 4 * c));
      // The index byte is clamped so a damaged header cannot index past kImaSteps.
      int index = std::clamp(int{in[4 * c + 2]}, 0, 88);
      PutSample(out + 2 * c, static_cast<int16_t>(pred));
      // After the headers, each channel has 4 bytes (8 samples) per round.
      const uint8_t *p = in + 4 * ch + 4 * c;
      for (int f = 1; f < frames; f++) {
        const int k = f - 1;
        // Sample k sits in round k/8, at byte (k%8)/2 of this channel's group, low nibble first.
        // For stereo channel 1 and k = 9, this reads in + 20, high nibble.
        const uint8_t byte = p[(k / 8) * 4 * ch + (k % 8) / 2];
        const int nibble = (k & 1) ? byte >> 4 : byte & 0x0F;
        const int step = kImaSteps[index];
        // Worked example: step 7 and nibble 5 give diff 0 + 7 + 1 = 8, so pred rises by 8 and the
        // index moves up 4.
        int diff = step >> 3;
        if (nibble & 4) diff += step;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 1) diff += step >> 2;
        pred = std::clamp((nibble & 8) ? pred - diff : pred + diff, -32768, 32767);
        index = std::clamp(index + kImaIndex[nibble], 0, 88);
        PutSample(out + 2 * (static_cast<size_t>(f) * static_cast<size_t>(ch) + static_cast<size_t>(c)), static_cast<int16_t>(pred));
      }
    }
  }

  // The header holds, in order, ch predictor indexes, then ch 16-bit deltas, ch s1 samples and ch
  // s2 samples. The two-entry arrays are enough because the factory accepts at most two channels.
  void DecodeMs(const uint8_t *in, size_t in_size, int frames, uint8_t *out) {
    const int ch = channels_;
    int c1[2], c2[2], delta[2], s1[2], s2[2];
    for (int c = 0; c < ch; c++) {
      // An index past the table uses its last entry. The factory always leaves coef_count at 1 or
      // more.
      const int pi = std::min(int{in[c]}, coef_count - 1);
      c1[c] = coefs[pi][0];
      c2[c] = coefs[pi][1];
      delta[c] = static_cast<int16_t>(U16(in + ch + 2 * c));
      s1[c] = static_cast<int16_t>(U16(in + 3 * ch + 2 * c));
      s2[c] = static_cast<int16_t>(U16(in + 5 * ch + 2 * c));
      // s2 is the older sample and is output as frame 0; s1 is output as frame 1.
      PutSample(out + 2 * c, static_cast<int16_t>(s2[c]));
      if (frames > 1) PutSample(out + 2 * (ch + c), static_cast<int16_t>(s1[c]));
    }
    const uint8_t *p = in + 7 * ch;
    // in_size is at least 7*ch here, because FramesIn returned a positive count. The nibble count
    // is the smaller of what the bytes hold and what frames leaves after the two header frames.
    const size_t nibbles = std::min((in_size - 7 * static_cast<size_t>(ch)) * 2,
                                    static_cast<size_t>(frames - 2 > 0 ? frames - 2 : 0) * static_cast<size_t>(ch));
    for (size_t k = 0; k < nibbles; k++) {
      // Nibbles alternate round the channels, high nibble first, so in stereo an even k is channel
      // 0 and an odd k is channel 1.
      const int c = static_cast<int>(k % static_cast<size_t>(ch));
      const int raw = (k & 1) ? p[k / 2] & 0x0F : p[k / 2] >> 4;
      const int signed_n = raw >= 8 ? raw - 16 : raw;
      // With the pair {512, -256}, s1 = 100 and s2 = 90 predict 110. Nibble 0xF is -1, so with
      // delta 20 the sample is 90.
      const int64_t pred = (int64_t{s1[c]} * c1[c] + int64_t{s2[c]} * c2[c]) >> 8;
      const int s = static_cast<int>(std::clamp<int64_t>(pred + int64_t{signed_n} * delta[c], -32768, 32767));
      // The history shifts so the next prediction uses the two latest samples.
      s2[c] = s1[c];
      s1[c] = s;
      // Real streams keep the step within 16 bits; damaged ones must not
      // make it overflow.
      delta[c] = std::clamp((kMsAdapt[raw] * delta[c]) >> 8, 16, kMaxMsDelta);
      // Output starts after the 2*ch header samples. k already interleaves the channels, so it
      // maps straight onto the output.
      PutSample(out + 2 * (2 * static_cast<size_t>(ch) + k), static_cast<int16_t>(s));
    }
  }

  Codec codec_;
  int channels_;
  // block_align from the format chunk; for the sample codecs it equals one frame.
  int block_;
  // Bytes per input sample for Float and WidePcm. The ADPCM decoders do not read it.
  int sample_bytes_;
  // Cap taken from the format chunk; FramesIn never returns more than this.
  int frames_per_block_;
  uint8_t *data_;
  size_t size_;
  // Offset of the next undecoded block: 0, a multiple of block_, or size_.
  size_t pos_ = 0;
};

}  // namespace

// Returns a converter that takes over data, or nullptr after freeing data. On success, *pcm is
// 16-bit PCM with the file's channels and rate, and *total is the decoded byte count.
Converter *MakeWaveConverter(const uint8_t *fmt, size_t fmt_size, uint8_t *data, size_t data_size,
                             WaveFormat *pcm, uint64_t *total) {
  // Every refusal frees data, so the caller never frees it after this call.
  auto fail = [&]() -> Converter * {
    FERRO_FREE(data);
    return nullptr;
  };
  if (fmt_size < 16) return fail();
  int tag = U16(fmt);
  const int channels = U16(fmt + 2);
  const uint32_t rate = U32(fmt + 4);
  const int block = U16(fmt + 12);
  int bits = U16(fmt + 14);
  // The cbSize word counts only as far as the bytes present: fmt_size 20 with cbSize 22 gives
  // extra 2.
  const size_t extra = fmt_size >= 18 ? std::min<size_t>(U16(fmt + 16), fmt_size - 18) : 0;
  const uint8_t *ext = fmt + 18;
  // At most two channels, which the two-entry arrays in DecodeMs rely on. A block of 0 would
  // divide by zero in FramesIn and TotalBytes.
  if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000 || block == 0) return fail();
  if (tag == 0xFFFE) {
    // WAVE_FORMAT_EXTENSIBLE: valid bits, channel mask, then the sub-format
    // GUID whose first two bytes are the plain format tag.
    if (extra < 22) return fail();
    tag = U16(ext + 6);
  }
  Codec codec;
  int sample_bytes = 0;
  int frames_per_block = 1;
  switch (tag) {
    case 0x06:
    case 0x07:
      // One byte per sample, so a frame is exactly channels bytes.
      if (block != channels) return fail();
      codec = tag == 0x06 ? Codec::Alaw : Codec::Mulaw;
      sample_bytes = 1;
      break;
    case 0x03:
      // The sample width comes from block and channels alone; bits is not consulted.
      sample_bytes = block / channels;
      if ((sample_bytes != 4 && sample_bytes != 8) || block != sample_bytes * channels) return fail();
      codec = Codec::Float;
      break;
    case 0x01:
      sample_bytes = block / channels;
      // Accepts 1 to 4 bytes per sample; 16-bit data goes through here too and comes out
      // unchanged.
      if (sample_bytes < 1 || sample_bytes > 4 || block != sample_bytes * channels) return fail();
      codec = Codec::WidePcm;
      break;
    case 0x11: {
      // The block must hold the headers plus at least one 4-byte round per channel.
      if (bits != 4 || block < 4 * channels + 4 * channels) return fail();
      codec = Codec::Ima;
      // Same count as FramesIn gives for a full block. A nonzero first word in the extension can
      // lower it but never raise it.
      frames_per_block = 1 + (block - 4 * channels) / (4 * channels) * 8;
      if (extra >= 2 && U16(ext) > 0) frames_per_block = std::min(frames_per_block, int{U16(ext)});
      break;
    }
    case 0x02: {
      // Requires at least one data byte after the 7-byte-per-channel headers.
      if (bits != 4 || block < 7 * channels + 1) return fail();
      codec = Codec::MsAdpcm;
      frames_per_block = 2 + (block - 7 * channels) * 2 / channels;
      if (extra >= 2 && U16(ext) > 0) frames_per_block = std::min(frames_per_block, int{U16(ext)});
      break;
    }
    default:
      return fail();
  }
  (void)bits;
  auto *conv = new WaveConverter(codec, channels, block, sample_bytes, frames_per_block, data, data_size);
  // The table is filled before the converter is returned, so no Read sees an empty table.
  if (codec == Codec::MsAdpcm) {
    int count = 0;
    // The count word at ext + 2 is limited by the 4-byte pairs actually present. For example,
    // extra 32 with count 7 gives min(7, 28/4) = 7.
    if (extra >= 4) count = std::min<int>(U16(ext + 2), static_cast<int>((extra - 4) / 4));
    count = std::min(count, kMaxMsCoefs);
    if (count > 0) {
      for (int i = 0; i < count; i++) {
        conv->coefs[i][0] = static_cast<int16_t>(U16(ext + 4 + 4 * i));
        conv->coefs[i][1] = static_cast<int16_t>(U16(ext + 6 + 4 * i));
      }
      conv->coef_count = count;
    } else {
      // A missing or empty table falls back to the seven built-in pairs, which keeps coef_count
      // positive for DecodeMs.
      std::memcpy(conv->coefs, kMsDefaultCoefs, sizeof(kMsDefaultCoefs));
      conv->coef_count = 7;
    }
  }
  *pcm = PcmFormat(channels, static_cast<int>(rate), 16);
  *total = conv->TotalBytes();
  return conv;
}

}  // namespace ferro
