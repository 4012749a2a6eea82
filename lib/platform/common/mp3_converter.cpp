// mp3_converter.cpp - MPEG audio held in memory decoded by mpg123 to 16-bit
// PCM with the stream's own channels and rate.
#include <mpg123.h>

#include <cstring>
#include <mutex>

#include "platform/platform_audio.h"

namespace ferro::plat {

// State for one decode: mh reads through ReadMemory and SeekMemory, which share pos as the cursor
// into data and size; format is set once opening succeeds; done stops Mp3ConverterRead until
// OpenHandle clears it.
struct Mp3Converter {
  mpg123_handle *mh;
  const uint8_t *data;
  size_t size;
  size_t pos;
  AudioFormat format;
  bool done;
};

namespace {

// Copies what is left up to `bytes`, so a read near the end comes back short; for example, with
// size 100, pos 90 and 32 asked for, 10 bytes are copied.
mpg123_ssize_t ReadMemory(void *handle, void *buffer, size_t bytes) {
  auto *c = static_cast<Mp3Converter *>(handle);
  const size_t n = bytes < c->size - c->pos ? bytes : c->size - c->pos;
  std::memcpy(buffer, c->data + c->pos, n);
  c->pos += n;
  return static_cast<mpg123_ssize_t>(n);
}

// Any whence other than SEEK_SET or SEEK_CUR counts from the end; a target outside 0..size returns
// -1 and leaves pos where it was.
off_t SeekMemory(void *handle, off_t offset, int whence) {
  auto *c = static_cast<Mp3Converter *>(handle);
  off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(c->pos) : static_cast<off_t>(c->size);
  const off_t target = base + offset;
  if (target < 0 || target > static_cast<off_t>(c->size)) return -1;
  c->pos = static_cast<size_t>(target);
  return target;
}

// Resets the cursor and done, so both the first open and a rewind decode from the start of data.
bool OpenHandle(Mp3Converter *c) {
  c->pos = 0;
  c->done = false;
  if (mpg123_replace_reader_handle(c->mh, ReadMemory, SeekMemory, nullptr) != MPG123_OK) return false;
  return mpg123_open_handle(c->mh, c) == MPG123_OK;
}

}  // namespace

// The data pointer is kept rather than copied, so the buffer must outlive the converter. pcm is
// read for its channel count and then overwritten with the stream's format.
Mp3Converter *Mp3ConverterOpen(const uint8_t *data, size_t size, AudioFormat *pcm) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle *mh = mpg123_new(nullptr, &err);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every rate and channel count the stream has, always as signed 16 bits.
  mpg123_format_none(mh);
  const long *rates = nullptr;
  size_t nrates = 0;
  mpg123_rates(&rates, &nrates);
  const int channel_flag = pcm->channels == 1 ? MPG123_MONO : MPG123_STEREO;
  if (pcm->channels == 1) mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_MONO, 0);
  for (size_t i = 0; i < nrates; i++) mpg123_format(mh, rates[i], channel_flag, MPG123_ENC_SIGNED_16);
  auto *c = new Mp3Converter{mh, data, size, 0, {}, false};
  long rate = 0;
  int channels = 0, encoding = 0;
  if (!OpenHandle(c) || mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK ||
      encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2) {
    Mp3ConverterClose(c);
    return nullptr;
  }
  c->format = {channels, static_cast<int>(rate), 16};
  *pcm = c->format;
  return c;
}

size_t Mp3ConverterRead(Mp3Converter *c, uint8_t *out, size_t bytes) {
  size_t total = 0;
  int idle = 0;
  while (!c->done && total < bytes) {
    size_t got = 0;
    const int r = mpg123_read(c->mh, out + total, bytes - total, &got);
    total += got;
    if (r == MPG123_NEW_FORMAT) continue;
    // A read that yields nothing a few times over is stuck.
    if (r == MPG123_OK && (got > 0 || ++idle < 8)) continue;
    // The end, or a stream mpg123 cannot go on with.
    c->done = true;
  }
  // Whole frames only.
  const size_t frame = static_cast<size_t>(c->format.channels) * 2;
  // Drops a trailing partial frame: for stereo a frame is 4 bytes, so 10 decoded bytes are
  // reported as 8.
  return total - total % frame;
}

// Reopens rather than seeks, going through OpenHandle so that pos and done start over.
bool Mp3ConverterRewind(Mp3Converter *c) {
  mpg123_close(c->mh);
  return OpenHandle(c);
}

void Mp3ConverterClose(Mp3Converter *c) {
  if (!c) return;
  mpg123_close(c->mh);
  mpg123_delete(c->mh);
  delete c;
}

}  // namespace ferro::plat
