// decoder.cpp - opening, reading and seeking a sound decoder.
#include "sound/decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "sound/converter.h"

namespace ferro {

// Holds the vorbisfile state behind a pointer; OpenOgg creates it and FreeParts clears it with
// ov_clear before deleting it.
struct OggState {
  OggVorbis_File vf;
};

namespace {

// A "fmt " chunk longer than this is not a format we know.
constexpr uint32_t kMaxFmtChunk = 4096;

inline uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Little-endian reads; the top byte is widened to uint32 before its shift so bit 31 is never set
// through a signed int. Bytes 10 00 00 00 give 16.
inline uint32_t U32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// Keeps the current position, seeks to the end (whence 2) to read the size there, then seeks back;
// -1 when the end cannot be reached.
int64_t StreamSize(const SoundDecoder *d) {
  const int64_t here = d->ops->tell(d->stream);
  if (d->ops->seek(d->stream, 0, 2) != 0) return -1;
  const int64_t size = d->ops->tell(d->stream);
  d->ops->seek(d->stream, here, 0);
  return size;
}

bool ReadExact(SoundDecoder *d, void *buffer, size_t bytes) {
  // Element size 1 makes the returned count a byte count, so any short read is a failure.
  return d->ops->read(buffer, 1, bytes, d->stream) == bytes;
}

// Reads `bytes` bytes from `offset` into a tracked block; nullptr on failure.
uint8_t *ReadBlock(SoundDecoder *d, int64_t offset, size_t bytes) {
  // At least one byte is allocated, so an empty data chunk still yields a block that a converter
  // can take over.
  auto *block = static_cast<uint8_t *>(FERRO_ALLOC(bytes ? bytes : 1));
  if (!block) return nullptr;
  if (d->ops->seek(d->stream, offset, 0) != 0 || !ReadExact(d, block, bytes)) {
    FERRO_FREE(block);
    return nullptr;
  }
  return block;
}

// The RIFF walk shared by the PCM and converter paths: "RIFF", "WAVE", the
// "fmt " chunk right after, then chunks up to "data".
struct RiffInfo {
  // The raw bytes of the "fmt " chunk, parsed later by each opener.
  std::vector<uint8_t> fmt;
  int64_t data_start;
  // Payload size of the data chunk, cut to what the file really holds.
  int64_t data_size;
};

bool WalkRiff(SoundDecoder *d, RiffInfo *info) {
  const int64_t size = StreamSize(d);
  uint8_t head[20];
  if (size < 20 || d->ops->seek(d->stream, 0, 0) != 0 || !ReadExact(d, head, 20)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0 ||
      std::memcmp(head + 12, "fmt ", 4) != 0)
    return false;
  const uint32_t fmt_size = U32(head + 16);
  if (fmt_size < 16 || fmt_size > kMaxFmtChunk || 20 + int64_t{fmt_size} > size) return false;
  info->fmt.resize(fmt_size);
  if (!ReadExact(d, info->fmt.data(), fmt_size)) return false;
  // RIFF chunks are padded to an even length. A 17-byte fmt chunk puts the next chunk at 20 + 17 +
  // 1 = 38.
  int64_t pos = 20 + int64_t{fmt_size} + (fmt_size & 1);
  for (;;) {
    uint8_t chunk[8];
    // The walk stops only at a "data" chunk or at a chunk header that would run past the end of
    // the file.
    if (pos + 8 > size || d->ops->seek(d->stream, pos, 0) != 0 || !ReadExact(d, chunk, 8)) return false;
    const uint32_t chunk_size = U32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      info->data_start = pos + 8;
      // A data chunk that claims more than the file holds (a recording cut
      // short) plays what is there.
      info->data_size = std::min<int64_t>(chunk_size, size - info->data_start);
      return true;
    }
    // Unknown chunks are skipped by their size plus the same padding byte.
    pos += 8 + int64_t{chunk_size} + (chunk_size & 1);
  }
}

// Channels, rate and bits the output can carry.
bool PlayableFormat(int channels, uint32_t rate, int bits) {
  return channels >= 1 && channels <= 2 && rate >= 1000 && rate <= 192000 && (bits == 8 || bits == 16);
}

void SetWork(SoundDecoder *d, size_t bytes) {
  const size_t block = std::max<size_t>(d->format.block_align, 1);
  // Rounds down to whole frames and keeps at least one frame. With block 4, 4097 gives 4096 and 2
  // gives 4.
  d->work_size = std::max(bytes - bytes % block, block);
}

// Takes only format tag 1 with 8 or 16 bits. Other WAVE files fail here and fall through to
// OpenConvertedWave.
int OpenPcmWave(SoundDecoder *d) {
  RiffInfo info;
  if (!WalkRiff(d, &info)) return -1;
  const uint8_t *f = info.fmt.data();
  const int tag = U16(f);
  const int channels = U16(f + 2);
  const uint32_t rate = U32(f + 4);
  const int block = U16(f + 12);
  if (tag != 1 || channels == 0) return -1;
  // A 16-byte chunk has its bits per sample worked out from the block.
  const int bits = info.fmt.size() == 16 ? block / channels * 8 : U16(f + 14);
  if (!PlayableFormat(channels, rate, bits) || block != channels * bits / 8) return -1;
  d->kind = DecoderKind::Pcm;
  d->format = PcmFormat(channels, static_cast<int>(rate), bits);
  d->data_start = info.data_start;
  // A trailing partial frame is dropped: 1001 bytes with block 4 leave 1000.
  d->data_size = info.data_size - info.data_size % block;
  d->total = static_cast<uint64_t>(d->data_size);
  // The work buffer holds one second: 44100 Hz stereo 16-bit gives 176400 bytes.
  SetWork(d, d->format.avg_bytes);
  // The result of this seek is the opener's result, and it leaves the stream at the first PCM byte
  // for Refill.
  return d->ops->seek(d->stream, d->data_start, 0);
}

int OpenConvertedWave(SoundDecoder *d) {
  RiffInfo info;
  if (!WalkRiff(d, &info)) return -1;
  // The whole data chunk is read into memory; from here on the converter owns it, even when making
  // the converter fails.
  uint8_t *data = ReadBlock(d, info.data_start, static_cast<size_t>(info.data_size));
  if (!data) return -1;
  WaveFormat pcm{};
  uint64_t total = 0;
  Converter *conv = MakeWaveConverter(info.fmt.data(), info.fmt.size(), data, static_cast<size_t>(info.data_size), &pcm, &total);
  if (!conv) return -1;
  d->kind = DecoderKind::Converter;
  d->conv = conv;
  d->format = pcm;
  d->data_start = info.data_start;
  d->data_size = info.data_size;
  d->total = total;
  // The converter hands out whole blocks: the work buffer must hold one.
  SetWork(d, std::max<size_t>(pcm.avg_bytes, conv->LeastRead()));
  return 0;
}

size_t OggRead(void *ptr, size_t size, size_t count, void *source) {
  auto *d = static_cast<SoundDecoder *>(source);
  return d->ops->read(ptr, size, count, d->stream);
}
int OggSeek(void *source, ogg_int64_t offset, int whence) {
  auto *d = static_cast<SoundDecoder *>(source);
  // vorbisfile's SEEK_* values are mapped to the stream's 0/1/2.
  return d->ops->seek(d->stream, offset, whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2);
}
long OggTell(void *source) {
  auto *d = static_cast<SoundDecoder *>(source);
  return static_cast<long>(d->ops->tell(d->stream));
}

int OpenOgg(SoundDecoder *d) {
  uint8_t magic[4];
  // The stream is rewound after the magic check so vorbisfile reads from the first byte.
  if (!ReadExact(d, magic, 4) || std::memcmp(magic, "OggS", 4) != 0) return -1;
  d->ops->seek(d->stream, 0, 0);
  auto *ogg = new OggState{};
  // With no close callback, ov_clear leaves the caller's stream open.
  const ov_callbacks callbacks = {OggRead, OggSeek, nullptr, OggTell};
  if (ov_open_callbacks(d, &ogg->vf, nullptr, 0, callbacks) != 0) {
    delete ogg;
    return -1;
  }
  vorbis_info *vi = ov_info(&ogg->vf, -1);
  const ogg_int64_t samples = ov_pcm_total(&ogg->vf, -1);
  // 16 bits are checked because Refill always asks ov_read for 16-bit samples.
  if (!vi || samples < 0 || !PlayableFormat(vi->channels, static_cast<uint32_t>(vi->rate), 16)) {
    ov_clear(&ogg->vf);
    delete ogg;
    return -1;
  }
  d->kind = DecoderKind::Ogg;
  d->ogg = ogg;
  d->format = PcmFormat(vi->channels, static_cast<int>(vi->rate), 16);
  // Samples per channel times channels times 2 bytes: 44100 stereo samples give 176400 bytes.
  d->total = static_cast<uint64_t>(samples) * static_cast<uint64_t>(vi->channels) * 2;
  SetWork(d, 4096);
  return 0;
}

int OpenMp3(SoundDecoder *d) {
  const int64_t size = StreamSize(d);
  if (size <= 4) return -1;
  uint8_t *file = ReadBlock(d, 0, static_cast<size_t>(size));
  if (!file) return -1;
  Mp3Scan scan;
  if (!ScanMp3(file, static_cast<size_t>(size), &scan)) {
    FERRO_FREE(file);
    return -1;
  }
  // The converter gets the frames only, without the tags around them.
  const size_t audio = static_cast<size_t>(scan.audio_end - scan.data_start);
  auto *frames = static_cast<uint8_t *>(FERRO_ALLOC(audio));
  if (!frames) {
    FERRO_FREE(file);
    return -1;
  }
  std::memcpy(frames, file + scan.data_start, audio);
  FERRO_FREE(file);
  WaveFormat pcm{};
  Converter *conv = MakeMp3Converter(frames, audio, scan.channels, &pcm);
  if (!conv) return -1;
  d->kind = DecoderKind::Converter;
  d->conv = conv;
  d->format = pcm;
  d->data_start = scan.data_start;
  d->data_size = scan.audio_end - scan.data_start;
  // scan.samples counts frames, so multiplying by block_align gives bytes.
  d->total = scan.samples * pcm.block_align;
  // Two thirds of a second: 176400 * 4 / 6 = 117600 bytes, already a whole number of 4-byte
  // frames.
  SetWork(d, static_cast<size_t>(pcm.avg_bytes) * 4 / 6);
  return 0;
}

// Each pointer is reset after it is released. DecoderOpen calls this after every failed opener, so
// the next opener starts with no converter, Ogg state or work buffer.
void FreeParts(SoundDecoder *d) {
  delete d->conv;
  d->conv = nullptr;
  if (d->ogg) {
    ov_clear(&d->ogg->vf);
    delete d->ogg;
    d->ogg = nullptr;
  }
  FERRO_FREE(d->work);
  d->work = nullptr;
}

// Decodes the next block into the work buffer. false when nothing came.
bool Refill(SoundDecoder *d) {
  // work_start is the stream byte position of the block's first byte. DecoderSeek uses it to move
  // within a block already decoded.
  d->work_start = d->position;
  d->work_offset = 0;
  d->work_fill = 0;
  size_t got = 0;
  switch (d->kind) {
    case DecoderKind::Pcm: {
      // left is clamped so a position past the data gives 0 instead of wrapping.
      const uint64_t left = static_cast<uint64_t>(d->data_size) - std::min<uint64_t>(d->position, static_cast<uint64_t>(d->data_size));
      const size_t want = static_cast<size_t>(std::min<uint64_t>(d->work_size, left));
      got = want ? d->ops->read(d->work, 1, want, d->stream) : 0;
      got -= got % d->format.block_align;
      break;
    }
    case DecoderKind::Converter:
      got = d->conv->Read(d->work, d->work_size);
      break;
    case DecoderKind::Ogg:
      while (got == 0) {
        int section = 0;
        // The arguments ask for little-endian (0), 2-byte (2), signed (1) samples.
        const long r = ov_read(&d->ogg->vf, reinterpret_cast<char *>(d->work), static_cast<int>(d->work_size), 0, 2, 1, &section);
        // OV_HOLE marks a gap in the stream and is read past. Zero (end) or any other error ends
        // the loop with nothing read.
        if (r == OV_HOLE) continue;
        if (r <= 0) break;
        got = static_cast<size_t>(r);
      }
      got -= got % d->format.block_align;
      break;
  }
  d->work_fill = got;
  return got > 0;
}

// Decodes and drops PCM up to the byte position `target`.
int SkipTo(SoundDecoder *d, uint64_t target) {
  while (d->position < target) {
    // When decoding runs out before the target, end is set and the seek fails.
    if (d->work_offset >= d->work_fill && !Refill(d)) {
      d->end = true;
      return -1;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(d->work_fill - d->work_offset, target - d->position));
    d->work_offset += n;
    d->position += n;
  }
  return 0;
}

}  // namespace

// Writes the 18-byte format layout, little-endian, at offsets 0 to 17.
void WaveFormatToBytes(const WaveFormat &f, uint8_t out[kWaveFormatBytes]) {
  auto put16 = [&](int at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](int at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v));
    put16(at + 2, static_cast<uint16_t>(v >> 16));
  };
  put16(0, f.tag);
  put16(2, f.channels);
  put32(4, f.rate);
  put32(8, f.avg_bytes);
  put16(12, f.block_align);
  put16(14, f.bits);
  put16(16, f.extra);
}

// Compares the byte images instead of the structs, so struct padding plays no part.
bool WaveFormatEqual(const WaveFormat &a, const WaveFormat &b) {
  uint8_t x[kWaveFormatBytes], y[kWaveFormatBytes];
  WaveFormatToBytes(a, x);
  WaveFormatToBytes(b, y);
  return std::memcmp(x, y, kWaveFormatBytes) == 0;
}

// 2 channels, 16 bits and 44100 Hz give block_align 4 and avg_bytes 176400.
WaveFormat PcmFormat(int channels, int rate, int bits) {
  WaveFormat f{};
  f.tag = 1;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  f.block_align = static_cast<uint16_t>(channels * bits / 8);
  f.avg_bytes = f.rate * f.block_align;
  f.bits = static_cast<uint16_t>(bits);
  f.extra = 0;
  return f;
}

int DecoderOpen(SoundDecoder *d, const StreamOps *ops, void *stream) {
  *d = SoundDecoder{};
  d->ops = ops;
  d->stream = stream;
  using Opener = int (*)(SoundDecoder *);
  // The order matters: plain PCM WAVE first, then other WAVE codecs, then Ogg, and MP3 last. Each
  // opener gets the stream rewound to byte 0.
  constexpr Opener kOpeners[] = {OpenPcmWave, OpenConvertedWave, OpenOgg, OpenMp3};
  for (Opener open : kOpeners) {
    if (ops->seek(stream, 0, 0) != 0) return -1;
    if (open(d) != 0) {
      FreeParts(d);
      continue;
    }
    // The work buffer is allocated only once an opener has set work_size.
    d->work = static_cast<uint8_t *>(FERRO_ALLOC(d->work_size));
    if (!d->work) {
      FreeParts(d);
      return -1;
    }
    return 0;
  }
  return -1;
}

size_t DecoderRead(SoundDecoder *d, void *buffer, size_t bytes) {
  auto *out = static_cast<uint8_t *>(buffer);
  size_t done = 0;
  while (done < bytes) {
    // Once end is set, no refill is tried until DecoderSeek clears it. A read at the end returns
    // fewer bytes than asked, possibly 0.
    if (d->work_offset >= d->work_fill && (d->end || !Refill(d))) {
      d->end = true;
      break;
    }
    const size_t n = std::min(d->work_fill - d->work_offset, bytes - done);
    std::memcpy(out + done, d->work + d->work_offset, n);
    d->work_offset += n;
    d->position += n;
    done += n;
  }
  return done;
}

int DecoderSeek(SoundDecoder *d, uint64_t sample) {
  // Samples become bytes clamped to total: sample 1000 with block 4 gives byte 4000.
  const uint64_t target = std::min<uint64_t>(sample * d->format.block_align, d->total);
  const uint64_t distance = target > d->position ? target - d->position : d->position - target;
  // Moves under 16 bytes (four stereo 16-bit frames) are ignored unless the decoder has ended, so
  // the buffered block is kept.
  if (distance < 16 && !d->end) return 0;
  d->end = false;
  // A target inside the decoded block only moves the read offset.
  if (target >= d->work_start && target < d->work_start + d->work_fill) {
    d->work_offset = static_cast<size_t>(target - d->work_start);
    d->position = target;
    return 0;
  }
  d->work_fill = d->work_offset = 0;
  switch (d->kind) {
    case DecoderKind::Pcm:
      d->position = d->work_start = target;
      return d->ops->seek(d->stream, d->data_start + static_cast<int64_t>(target), 0);
    case DecoderKind::Converter:
      // A converter only decodes forward. Going back rewinds it to byte 0; both directions then
      // decode and drop data up to the target.
      if (target < d->position) {
        if (!d->conv->Rewind()) return -1;
        d->position = d->work_start = 0;
      }
      return SkipTo(d, target);
    case DecoderKind::Ogg:
      // vorbisfile seeks by sample per channel, which is the byte target divided by block_align.
      if (ov_pcm_seek(&d->ogg->vf, static_cast<ogg_int64_t>(target / d->format.block_align)) != 0) return -1;
      d->position = d->work_start = target;
      return 0;
  }
  return -1;
}

void DecoderClose(SoundDecoder *d) {
  FreeParts(d);
  *d = SoundDecoder{};
}

uint8_t *MakeRiffImage(const WaveFormat &format, const void *pcm, uint32_t bytes, uint32_t *image_size) {
  // 46 header bytes: 12 for RIFF/WAVE, 8 + 18 for the format chunk, 8 for the data header. For
  // 1000 PCM bytes the size is 1046 and the RIFF length field is 1038.
  const uint32_t size = 18 + bytes + 28;
  auto *image = static_cast<uint8_t *>(FERRO_ALLOC(size));
  if (!image) return nullptr;
  auto put32 = [&](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) image[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(image, "RIFF", 4);
  put32(4, size - 8);
  std::memcpy(image + 8, "WAVEfmt ", 8);
  put32(16, kWaveFormatBytes);
  WaveFormatToBytes(format, image + 20);
  std::memcpy(image + 38, "data", 4);
  put32(42, bytes);
  if (bytes) std::memcpy(image + 46, pcm, bytes);
  *image_size = size;
  return image;
}

}  // namespace ferro
