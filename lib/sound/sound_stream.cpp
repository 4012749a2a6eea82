// sound_stream.cpp - stream sounds: up to three sources decoded while they
// play into a six-second ring buffer that the service step keeps about four
// seconds ahead of the play cursor.
//
// Positions: the ring's play cursor only tells where in the ring playback
// is. We count bytes written to and played from the ring without wrapping,
// and every time writing jumps in the sound (a loop back, the next source)
// a mark records where in the sound the ring data continues, so the played
// position stays right across loops instead of running past the end.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "core/library.h"
#include "sound/sound_internal.h"

namespace ferro {
namespace {

std::vector<int> g_stream_list;

SoundRecord *RingOwner(SoundRecord *s) {
  if (s->stream.union_handle == -1) return s;
  SoundRecord *owner = GetSound(s->stream.union_handle);
  return owner ? owner : s;
}

bool FeedsRing(SoundRecord *s) { return RingOwner(s)->stream.union_cursor == s->handle; }

uint32_t Avg(const SoundRecord *s) { return s->format.avg_bytes; }
uint32_t Block(const SoundRecord *s) { return s->format.block_align; }

// Byte offset of source `index` within the whole sound.
uint64_t SourceOffset(const SoundRecord *s, int index) {
  uint64_t offset = 0;
  for (int i = 0; i < index && i < s->stream.source_count; i++) offset += s->stream.sources[i].decoder.total;
  return offset;
}

void SeekSource(StreamSource &src, uint64_t byte_offset, uint32_t block) {
  DecoderSeek(&src.decoder, byte_offset / block);
}

// The current source ran dry. Moves on as its loop count and the play type
// say; false when the stream ends here.
bool EndOfSource(SoundRecord *s, uint64_t written_at) {
  SoundStream &st = s->stream;
  st.loop_counter++;
  if (st.sources[st.current].loop_count != kLoopForever && st.loop_counter > st.sources[st.current].loop_count) {
    st.loop_counter = 0;
    st.current++;
    if (st.current >= st.source_count) {
      st.finished = true;
      st.current = 0;
      if (s->play_type != 3) return false;
    }
  }
  StreamSource &src = st.sources[st.current];
  const uint64_t start = st.loop_counter > 0 ? src.loop_start_bytes : 0;
  SeekSource(src, start, Block(s));
  st.write_offset = SourceOffset(s, st.current) + start;
  if (st.marks.size() < 4096) st.marks.push_back({written_at, st.write_offset});
  return true;
}

// Fills dst from the sources. Returns the bytes filled; *ended is set when
// the last source ran out and the stream is not looping.
uint32_t FillFromSources(SoundRecord *s, uint8_t *dst, uint32_t len, uint64_t written_at, bool *ended) {
  SoundStream &st = s->stream;
  uint32_t filled = 0;
  int empty_runs = 0;
  while (filled < len) {
    const size_t got = DecoderRead(&st.sources[st.current].decoder, dst + filled, len - filled);
    filled += static_cast<uint32_t>(got);
    st.write_offset += got;
    if (filled >= len) break;
    // Sources that yield nothing at all (empty, or failing) must not keep
    // this loop going round them for ever.
    empty_runs = got ? 0 : empty_runs + 1;
    if (empty_runs > st.source_count + 1 || !EndOfSource(s, written_at + filled)) {
      *ended = true;
      st.finished = true;
      break;
    }
  }
  return filled;
}

void ZeroRange(AudioBuffer *ring, uint32_t offset, uint32_t bytes, int bits) {
  void *p1, *p2;
  uint32_t n1, n2;
  if (!AudioBufferLock(ring, offset, bytes, &p1, &n1, &p2, &n2)) return;
  const int fill = bits == 8 ? 0x80 : 0;
  std::memset(p1, fill, n1);
  if (n2) std::memset(p2, fill, n2);
  AudioBufferUnlock(ring);
}

// Writes n bytes at the write cursor; when the data ends on the way, an
// eighth of a second of silence follows it and the stream starts ending.
void WriteRing(SoundRecord *s, uint32_t n) {
  SoundStream &st = s->stream;
  AudioBuffer *ring = StreamRing(s);
  const uint32_t R = st.ring_size;
  const uint32_t W = static_cast<uint32_t>(st.write_cursor);
  void *p1, *p2;
  uint32_t n1, n2;
  if (n == 0 || !AudioBufferLock(ring, W, n, &p1, &n1, &p2, &n2)) return;
  bool ended = false;
  uint32_t data = FillFromSources(s, static_cast<uint8_t *>(p1), n1, st.written_total, &ended);
  if (!ended && n2) data += FillFromSources(s, static_cast<uint8_t *>(p2), n2, st.written_total + n1, &ended);
  AudioBufferUnlock(ring);
  uint32_t advance = n;
  if (ended) {
    const uint32_t silence = Block(s) * (Avg(s) / 8 / Block(s));
    ZeroRange(ring, (W + data) % R, silence, s->format.bits);
    st.ending = true;
    st.end_total = st.written_total + data;
    advance = data + silence;
  }
  st.written_total += advance;
  st.write_cursor = (W + advance) % R;
  st.valid_start = static_cast<uint32_t>((st.write_cursor + R - (4 * Avg(s)) % R) % R);
}

// Whether x lies in [from, to) going round a ring.
bool InRing(uint32_t x, uint32_t from, uint32_t to) {
  return from <= to ? (x >= from && x < to) : (x >= from || x < to);
}

}  // namespace

std::vector<int> &StreamList() { return g_stream_list; }

AudioBuffer *StreamRing(SoundRecord *s) { return RingOwner(s)->buffers[0]; }

bool StreamIsPlaying(SoundRecord *s) {
  AudioBuffer *ring = StreamRing(s);
  return ring && FeedsRing(s) && (AudioBufferStatus(ring) & 1);
}

uint64_t SourceLengthMs(const SoundRecord *s, int index) {
  const uint64_t per_second = uint64_t{s->format.block_align} * s->format.rate;
  return per_second ? s->stream.sources[index].decoder.total * 1000 / per_second : 0;
}

void StreamUpdatePlayed(SoundRecord *s) {
  SoundStream &st = s->stream;
  AudioBuffer *ring = StreamRing(s);
  if (!ring || !st.prepared || !FeedsRing(s) || st.write_cursor == kStreamStartMarker) return;
  const uint32_t cursor = AudioBufferGetPosition(ring);
  const uint32_t delta = (cursor + st.ring_size - st.last_play_cursor) % st.ring_size;
  st.last_play_cursor = cursor;
  st.played_total += delta;
  while (st.marks.size() > 1 && st.marks[1].written <= st.played_total) st.marks.erase(st.marks.begin());
  if (!st.marks.empty()) st.played_bytes = st.marks[0].offset + (st.played_total - st.marks[0].written);
}

void StreamResetToStart(SoundRecord *s) {
  SoundStream &st = s->stream;
  st.current = 0;
  st.loop_counter = 0;
  st.start_source = 0;
  st.start_offset = 0;
  st.played_bytes = 0;
  st.ending = false;
  st.finished = false;
  st.prepared = false;
}

int PrepareStream(SoundRecord *s) {
  SoundStream &st = s->stream;
  AudioBuffer *ring = StreamRing(s);
  if (!ring) return -1;
  SoundRecord *owner = RingOwner(s);
  if (owner->stream.union_cursor != s->handle) {
    // Another sound filled the shared ring last: its data is not ours.
    if (SoundRecord *other = GetSound(owner->stream.union_cursor)) other->stream.prepared = false;
    owner->stream.union_cursor = s->handle;
    st.prepared = false;
  }
  if (st.prepared) return 0;
  AudioBufferSetPosition(ring, 0);
  st.current = std::clamp(st.start_source, 0, st.source_count - 1);
  st.loop_counter = 0;
  SeekSource(st.sources[st.current], st.start_offset, Block(s));
  st.write_cursor = kStreamStartMarker;
  st.last_play_cursor = 0;
  st.played_total = st.written_total = 0;
  st.write_offset = SourceOffset(s, st.current) + st.start_offset - st.start_offset % Block(s);
  st.marks.assign(1, {0, st.write_offset});
  st.played_bytes = st.write_offset;
  st.ending = false;
  st.finished = false;
  st.prepared = true;
  StreamService(s);
  return 0;
}

int StreamService(SoundRecord *s) {
  SoundStream &st = s->stream;
  if (!s->is_stream || !st.prepared || !FeedsRing(s)) return 0;
  AudioBuffer *ring = StreamRing(s);
  const uint32_t A = Avg(s), B = Block(s), R = st.ring_size;
  StreamUpdatePlayed(s);
  if (st.write_cursor == kStreamStartMarker) {
    st.write_cursor = 0;
    WriteRing(s, B * (4 * A / B));
    if (!st.ending) st.valid_start = 0;
    return 0;
  }
  if (!(AudioBufferStatus(ring) & 1)) return 0;
  if (st.ending) {
    if (st.played_total >= st.end_total) {
      AudioBufferStop(ring);
      st.ending = false;
    }
    return 0;
  }
  const uint32_t P = st.last_play_cursor;
  const uint32_t W = static_cast<uint32_t>(st.write_cursor);
  // The cursor in the stale stretch after the write cursor means playback
  // overtook the data; writing there now would only be heard as a jump.
  if (InRing(P, W, st.valid_start)) return -1;
  const uint64_t queued = (W + R - P) % R;
  const uint64_t m = (queued << 7) / A;
  const uint32_t n = m > 383 ? B * (A / 8 / B) : B * (static_cast<uint32_t>(((384 - m) * A) >> 7) / B);
  WriteRing(s, n);
  return 0;
}

int SetStreamPositionMs(SoundRecord *s, int ms) {
  SoundStream &st = s->stream;
  if (ms < 0) return -1;
  uint64_t rest = static_cast<uint64_t>(ms);
  for (int i = 0; i < st.source_count; i++) {
    const uint64_t length = SourceLengthMs(s, i);
    if (rest < length) {
      st.start_source = i;
      st.start_offset = static_cast<uint64_t>(s->format.rate * rest * 0.001) * Block(s);
      st.played_bytes = static_cast<uint64_t>(s->format.avg_bytes * static_cast<double>(ms) * 0.001);
      st.prepared = false;
      st.ending = false;
      st.finished = false;
      return 0;
    }
    rest -= length;
  }
  return -1;
}

int GetStreamPositionMs(SoundRecord *s) {
  StreamUpdatePlayed(s);
  const uint64_t ms = s->stream.played_bytes * 1000 / std::max<uint32_t>(Avg(s), 1);
  const uint64_t total_ms = s->stream.total_samples * 1000 / std::max<uint32_t>(s->format.rate, 1);
  return static_cast<int>(std::min(ms, total_ms));
}

void CloseStreamSources(SoundRecord *s) {
  SoundStream &st = s->stream;
  for (int i = 0; i < st.source_count; i++) {
    StreamSource &src = st.sources[i];
    DecoderClose(&src.decoder);
    if (src.type == 3 && src.ops) src.ops->close(src.stream);
    FERRO_FREE(src.image);
    src = StreamSource{};
  }
  st.source_count = 0;
}

int AddStreamSound(const StreamOps *ops, void *stream, int loop_count, int handle, int type, int union_handle) {
  SoundRecord *s = GetSound(handle);
  if (!s) return -1;
  SoundStream &st = s->stream;
  if (!s->is_stream && s->buffer_count > 0)
    return WriteLog("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
  if (s->is_stream && StreamRing(s) && (AudioBufferStatus(StreamRing(s)) & 1))
    return WriteLog("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
  if (st.source_count >= kMaxStreamSources) return WriteLog("ストリーム風サウンドの制御データ領域がいっぱいです\n");

  StreamSource &src = st.sources[st.source_count];
  src = StreamSource{};
  src.type = type;
  ops->seek(stream, 0, 0);
  if (type == 0 || type == 2) {
    int64_t size = -1;
    if (ops->seek(stream, 0, 2) == 0) size = ops->tell(stream);
    ops->seek(stream, 0, 0);
    uint8_t *bytes = size >= 0 && size < 0x7FFFFFFF ? static_cast<uint8_t *>(FERRO_ALLOC(static_cast<size_t>(size) + 1)) : nullptr;
    if (!bytes) return WriteLog("ストリームの読み込みに必要なメモリの確保に失敗しました");
    if (ops->read(bytes, 1, static_cast<size_t>(size), stream) != static_cast<size_t>(size)) {
      FERRO_FREE(bytes);
      return WriteLog("音声データの読み込みに失敗しました");
    }
    if (type == 0) {
      // Decode everything now and keep it as a PCM WAVE image.
      MemoryStream m = MakeMemoryStream(bytes, static_cast<size_t>(size));
      SoundDecoder d;
      uint8_t *pcm = nullptr;
      uint64_t got = 0;
      if (DecoderOpen(&d, &kMemoryStreamOps, &m) == 0) {
        pcm = d.total < 0x7FFFFFFF ? static_cast<uint8_t *>(FERRO_ALLOC(static_cast<size_t>(d.total) + 1)) : nullptr;
        if (pcm) got = DecoderRead(&d, pcm, static_cast<size_t>(d.total));
        const WaveFormat format = d.format;
        DecoderClose(&d);
        if (pcm && got > 0) src.image = MakeRiffImage(format, pcm, static_cast<uint32_t>(got), &src.image_size);
      }
      FERRO_FREE(pcm);
      FERRO_FREE(bytes);
      if (!src.image) return WriteLog("音声データの変換に失敗しました");
    } else {
      src.image = bytes;
      src.image_size = static_cast<uint32_t>(size);
    }
    src.memory = MakeMemoryStream(src.image, src.image_size);
    src.ops = &kMemoryStreamOps;
    src.stream = &src.memory;
  } else {
    src.ops = ops;
    src.stream = stream;
  }
  if (DecoderOpen(&src.decoder, src.ops, src.stream) != 0 || src.decoder.total == 0) {
    DecoderClose(&src.decoder);
    FERRO_FREE(src.image);
    src = StreamSource{};
    return WriteLog("音声データのオープンに失敗しました");
  }
  if (st.source_count > 0 && !WaveFormatEqual(src.decoder.format, s->format)) {
    DecoderClose(&src.decoder);
    FERRO_FREE(src.image);
    src = StreamSource{};
    return WriteLog("フォーマットの違う音声データは同時に使うことは出来ません");
  }
  if (st.source_count == 0) {
    s->format = src.decoder.format;
    s->is_stream = true;
    st.ring_size = 6 * s->format.avg_bytes;
    SoundRecord *u = GetSound(union_handle);
    if (u && u != s && u->is_stream && u->stream.union_handle == -1 && u->buffers[0] &&
        WaveFormatEqual(u->format, s->format)) {
      st.union_handle = union_handle;
      u->stream.share_count++;
    } else {
      const plat::AudioFormat f{s->format.channels, static_cast<int>(s->format.rate), s->format.bits};
      s->buffers[0] = AudioBufferCreate(f, st.ring_size);
      if (!s->buffers[0]) FatalError("ストリーム風サウンドバッファの作成に失敗しました");
      AudioBufferSetVolume(s->buffers[0], s->volume);
      s->buffer_count = 1;
    }
    st.write_cursor = 0;
    st.valid_start = 0;
    st.played_bytes = 0;
    st.union_cursor = -1;
    g_stream_list.push_back(handle);
  }
  src.loop_count = loop_count;
  st.source_count++;
  st.total_samples = 0;
  for (int i = 0; i < st.source_count; i++) st.total_samples += st.sources[i].decoder.total / Block(s);
  return 0;
}

}  // namespace ferro
