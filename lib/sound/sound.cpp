// sound.cpp - sound handles: loading, playing, stopping, volume, positions,
// loop points and release, and the sound system's start and end.
//
// A plain sound keeps its whole PCM in up to ten playback buffers that share
// one block of data, so a sound can overlap itself: each play takes the
// next buffer in turn. A stream sound plays through one ring buffer that
// sound_stream.cpp keeps filled.
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/handle.h"
#include "core/library.h"
#include "core/lock.h"
#include "core/log.h"
#include "core/memory.h"
#include "ferro.h"
#include "platform/platform.h"
#include "sound/sound_internal.h"

namespace ferro {
namespace {

struct SoundSystem {
  bool started = false;
  int load_type = 0;
  AudioBuffer *silent = nullptr;
  HandleTable<SoundRecord, kMaxSounds> table{kHandleSound};
};

SoundSystem &System() {
  static SoundSystem *system = new SoundSystem;
  return *system;
}

// A new record under a new handle, or under `handle` when re-creating.
int AddSound(int handle) {
  SoundSystem &sys = System();
  if (handle == -1 && sys.table.live() >= kMaxSounds) return WriteLog("サウンドの数が許容量を越えました\n");
  auto *record = static_cast<SoundRecord *>(FERRO_ALLOC(sizeof(SoundRecord)));
  if (!record) return WriteLog("メモリ領域の確保に失敗しました in AddSoundData");
  new (record) SoundRecord();
  const int h = handle == -1 ? sys.table.Add(record) : sys.table.AddAt(record, handle);
  if (h < 0) {
    record->~SoundRecord();
    FERRO_FREE(record);
    return handle == -1 ? WriteLog("サウンドの数が許容量を越えました\n") : -1;
  }
  record->handle = h;
  return h;
}

void FreeRecord(int handle) {
  SoundRecord *s = System().table.Remove(handle);
  if (!s) return;
  s->~SoundRecord();
  FERRO_FREE(s);
}

int ReleaseSoundImpl(int handle);

int StopSoundImpl(int handle) {
  SoundRecord *s = GetSound(handle);
  if (!s) return -1;
  if (!s->is_stream) {
    for (int i = 0; i < s->buffer_count; i++) {
      if (AudioBufferStatus(s->buffers[i]) & 1) AudioBufferStop(s->buffers[i]);
    }
    return 0;
  }
  StreamUpdatePlayed(s);
  AudioBuffer *ring = StreamRing(s);
  if (ring && (AudioBufferStatus(ring) & 1)) AudioBufferStop(ring);
  return 0;
}

// Plain buffers from PCM: buffer 0 owns the data, the rest share it.
int CreatePlainBuffers(SoundRecord *s, const WaveFormat &format, const uint8_t *pcm, uint32_t size, int count) {
  const plat::AudioFormat f{format.channels, static_cast<int>(format.rate), format.bits};
  s->buffers[0] = AudioBufferCreate(f, size);
  if (!s->buffers[0]) FatalError("DirectSoundBuffer の作成に失敗しました");
  s->buffer_count = 1;
  for (int i = 1; i < count; i++) {
    s->buffers[i] = AudioBufferDuplicate(s->buffers[0]);
    if (!s->buffers[i]) break;
    s->buffer_count++;
  }
  void *p1, *p2;
  uint32_t n1, n2;
  if (!AudioBufferLock(s->buffers[0], 0, size, &p1, &n1, &p2, &n2)) return WriteLog("サウンドデータの転送に失敗しました_1");
  std::memcpy(p1, pcm, n1);
  AudioBufferUnlock(s->buffers[0]);
  s->format = format;
  return 0;
}

// Decodes a whole file image to PCM. The PCM block is tracked.
uint8_t *DecodeToPcm(const uint8_t *bytes, uint32_t size, WaveFormat *format, uint32_t *pcm_size) {
  MemoryStream m = MakeMemoryStream(bytes, size);
  SoundDecoder d;
  if (DecoderOpen(&d, &kMemoryStreamOps, &m) != 0) return nullptr;
  uint8_t *pcm = nullptr;
  if (d.total > 0 && d.total < 0x7FFFFFFF) pcm = static_cast<uint8_t *>(FERRO_ALLOC(static_cast<size_t>(d.total)));
  if (!pcm) {
    WriteLog(d.total > 0 ? "音声ファイルを格納するメモリ領域の確保に失敗しました" : "音声ファイルのＰＣＭへの変換に失敗しました");
    DecoderClose(&d);
    return nullptr;
  }
  const size_t got = DecoderRead(&d, pcm, static_cast<size_t>(d.total));
  *format = d.format;
  DecoderClose(&d);
  // An empty sound would make an empty buffer: refuse it here.
  if (got == 0) {
    FERRO_FREE(pcm);
    WriteLog("音声ファイルのＰＣＭへの変換に失敗しました");
    return nullptr;
  }
  *pcm_size = static_cast<uint32_t>(got);
  return pcm;
}

int LoadPlainSound(const char *file_name, int buffer_count) {
  uint32_t size = 0;
  bool open_failed = false;
  uint8_t *bytes = ReadWholeFile(file_name, &size, &open_failed);
  if (!bytes) {
    if (open_failed) WriteLogFormat("右記のファイルのオープンに失敗しました：%s", file_name);
    else WriteLogFormat("右記のファイルのロードに必要なメモリの確保に失敗しました：%s", file_name);
    return WriteLogFormat("右記の音声ファイルのロードに失敗しました_1：%s", file_name);
  }
  WaveFormat format{};
  uint32_t pcm_size = 0;
  uint8_t *pcm = DecodeToPcm(bytes, size, &format, &pcm_size);
  FERRO_FREE(bytes);
  if (!pcm) return WriteLogFormat("右記の音声ファイルのロードに失敗しました_2：%s", file_name);
  const int handle = AddSound(-1);
  if (handle < 0) {
    FERRO_FREE(pcm);
    return -1;
  }
  SoundRecord *s = GetSound(handle);
  if (CreatePlainBuffers(s, format, pcm, pcm_size, buffer_count) != 0) {
    FERRO_FREE(pcm);
    ReleaseSoundImpl(handle);
    return WriteLogFormat("右記の音声ファイルのロードに失敗しました_2：%s", file_name);
  }
  s->pcm = pcm;
  s->pcm_size = pcm_size;
  return handle;
}

int LoadStreamSound(const char *file_name, int union_handle, int type) {
  const int handle = AddSound(-1);
  if (handle < 0) return -1;
  const StreamOps *ops;
  void *stream;
  if (!OpenFileStream(file_name, &ops, &stream)) {
    ReleaseSoundImpl(handle);
    return WriteLogFormat("右記のＷＡＶファイルのロードに失敗しました：%s \n", file_name);
  }
  const int result = AddStreamSound(ops, stream, 0, handle, type, union_handle);
  // Only an open-file source keeps the file; the others hold its bytes.
  if (result != 0 || type != 3) ops->close(stream);
  if (result != 0) {
    ReleaseSoundImpl(handle);
    return WriteLogFormat("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", file_name);
  }
  // A sound sharing another's ring prepares when it plays, so that loading
  // it never overwrites what the ring is playing.
  SoundRecord *s = GetSound(handle);
  if (s->stream.union_handle == -1) PrepareStream(s);
  return handle;
}

int LoadSoundFileImpl(const char *file_name, int buffer_count, int union_handle) {
  SoundSystem &sys = System();
  if (!sys.started || !file_name) return -1;
  buffer_count = std::clamp(buffer_count, 1, kMaxSoundBuffers);
  if (sys.load_type == 0) return LoadPlainSound(file_name, buffer_count);
  // Load type 1 names no stream kind of its own: it keeps the file in
  // memory like type 2.
  return LoadStreamSound(file_name, union_handle, sys.load_type == 3 ? 3 : 2);
}

int ReleaseSoundImpl(int handle) {
  SoundRecord *s = GetSound(handle);
  if (!s) return -1;
  StopSoundImpl(handle);
  if (!s->is_stream) {
    for (int i = 0; i < s->buffer_count; i++) AudioBufferRelease(s->buffers[i]);
    FERRO_FREE(s->pcm);
  } else {
    SoundStream &st = s->stream;
    if (st.union_handle != -1) {
      SoundRecord *u = GetSound(st.union_handle);
      st.union_handle = -1;
      if (u) {
        u->stream.share_count--;
        if (u->stream.union_cursor == handle) u->stream.union_cursor = -1;
        if (u->stream.release_pending && u->stream.share_count <= 0 && u != s) ReleaseSoundImpl(u->handle);
      }
    }
    if (st.share_count > 0) {
      st.release_pending = true;
      return 0;
    }
    auto &list = StreamList();
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    CloseStreamSources(s);
    if (s->buffers[0]) AudioBufferRelease(s->buffers[0]);
  }
  FreeRecord(handle);
  return 0;
}

// Sleeps until the sound ends or the window closes (play type 0).
void WaitForEnd(int handle) {
  while (ProcessMessageImpl() == 0) {
    SoundRecord *s = GetSound(handle);
    if (!s) break;
    AudioBuffer *b = s->is_stream ? StreamRing(s) : s->buffers[s->current_buffer];
    if (!(AudioBufferStatus(b) & 1)) break;
    plat::SleepMs(1);
  }
}

// What a play call did: started the sound, found it playing and left it
// alone, or failed.
enum class PlayResult { Started, AlreadyPlaying, Failed };

PlayResult PlayPlain(SoundRecord *s, int play_type, int top_flag) {
  const uint32_t position = AudioBufferGetPosition(s->buffers[s->current_buffer]);
  s->current_buffer = (s->current_buffer + 1) % s->buffer_count;
  AudioBuffer *b = s->buffers[s->current_buffer];
  if (AudioBufferStatus(b) & 1) {
    if (top_flag == 0) return PlayResult::AlreadyPlaying;
    AudioBufferStop(b);
  }
  AudioBufferSetPosition(b, top_flag == 1 ? 0 : position);
  if (!AudioBufferPlay(b, play_type == 3)) return PlayResult::Failed;
  s->play_start = plat::MillisecondCount();
  return PlayResult::Started;
}

PlayResult PlayStream(SoundRecord *s, int play_type, int top_flag) {
  SoundStream &st = s->stream;
  AudioBuffer *ring = StreamRing(s);
  if (!ring) return PlayResult::Failed;
  if ((AudioBufferStatus(ring) & 1) && top_flag == 0) return PlayResult::AlreadyPlaying;
  StopSoundImpl(s->handle);
  // A stream that played to its end starts over rather than replaying
  // what is left in the ring.
  if (st.finished && (((play_type ^ s->play_type) & 2) || (!st.ending && s->play_type != 3))) StreamResetToStart(s);
  // From the top: a ring prepared at the start and not played from since
  // is used as it is (with its ending, when a short sound ended inside the
  // first fill); anything else starts over.
  if (top_flag == 1 && !(st.prepared && st.played_total == 0 && st.start_source == 0 && st.start_offset == 0))
    StreamResetToStart(s);
  s->play_type = play_type;
  PrepareStream(s);
  if (!AudioBufferPlay(ring, true)) return PlayResult::Failed;
  s->play_start = plat::MillisecondCount();
  return PlayResult::Started;
}

int PlaySoundImpl(int handle, int play_type, int top_flag) {
  SoundRecord *s = GetSound(handle);
  if (!s) return -1;
  const PlayResult result = s->is_stream ? PlayStream(s, play_type, top_flag) : PlayPlain(s, play_type, top_flag);
  if (result == PlayResult::Failed) return -1;
  // Only a play this call started is waited for: a sound already playing
  // (a looping stream above all) may never end.
  if (result == PlayResult::Started && play_type == 0) WaitForEnd(handle);
  return 0;
}

int IsSoundPlayingImpl(int handle) {
  SoundRecord *s = GetSound(handle);
  if (!s) return -1;
  if (s->is_stream) {
    AudioBuffer *ring = StreamRing(s);
    return ring ? AudioBufferStatus(ring) & 1 : 0;
  }
  for (int i = 0; i < s->buffer_count; i++) {
    if (AudioBufferStatus(s->buffers[i]) & 1) return 1;
  }
  return 0;
}

int SetSoundVolumeImpl(int volume, int handle) {
  SoundRecord *s = GetSound(handle);
  if (!s) return -1;
  s->volume = SoundVolumeToHundredthsDb(volume);
  if (s->is_stream) {
    if (AudioBuffer *ring = StreamRing(s)) AudioBufferSetVolume(ring, s->volume);
  } else {
    for (int i = 0; i < s->buffer_count; i++) AudioBufferSetVolume(s->buffers[i], s->volume);
  }
  return 0;
}

int SetSoundPositionMsImpl(int ms, int handle) {
  SoundRecord *s = GetSound(handle);
  if (!s) return -1;
  if (s->is_stream) {
    // A playing stream jumps at once; left unprepared it would go on
    // playing whatever the ring held. A sharer that is not the one playing
    // through the ring only stores where it will start.
    AudioBuffer *ring = StreamRing(s);
    const bool playing = StreamIsPlaying(s);
    if (playing) AudioBufferStop(ring);
    const int result = SetStreamPositionMs(s, ms);
    if (playing) {
      PrepareStream(s);
      AudioBufferPlay(ring, true);
    }
    return result;
  }
  // Positions outside the sound are refused, as for streams.
  const uint64_t per_second = uint64_t{s->format.block_align} * s->format.rate;
  const uint64_t length_ms = per_second ? uint64_t{s->pcm_size} * 1000 / per_second : 0;
  if (ms < 0 || static_cast<uint64_t>(ms) >= length_ms) return -1;
  for (int i = 0; i < s->buffer_count; i++) {
    if (AudioBufferStatus(s->buffers[i]) & 1) continue;
    // Whole frames: a byte offset inside a frame would swap channels.
    const uint32_t frame = static_cast<uint32_t>(s->format.rate * static_cast<double>(ms) * 0.001);
    AudioBufferSetPosition(s->buffers[i], frame * s->format.block_align);
    return 0;
  }
  return -1;
}

int GetSoundPositionMsImpl(int handle) {
  SoundRecord *s = GetSound(handle);
  if (!s) return -1;
  if (s->is_stream) return GetStreamPositionMs(s);
  const uint64_t position = AudioBufferGetPosition(s->buffers[s->current_buffer]);
  return static_cast<int>(position * 1000 / (uint64_t{s->format.block_align} * s->format.rate));
}

// Remakes a plain sound as a stream sound under the same handle, its PCM
// as the only source.
int PlainToStream(int handle) {
  SoundRecord *s = GetSound(handle);
  uint32_t image_size = 0;
  uint8_t *image = MakeRiffImage(s->format, s->pcm, s->pcm_size, &image_size);
  if (!image) return WriteLog("ストリームサウンドハンドルの作成に失敗しました\n");
  const int volume = s->volume;
  ReleaseSoundImpl(handle);
  int result = AddSound(handle);
  if (result == handle) {
    GetSound(handle)->volume = volume;
    MemoryStream m = MakeMemoryStream(image, image_size);
    result = AddStreamSound(&kMemoryStreamOps, &m, 0, handle, 0, -1);
    if (result != 0) ReleaseSoundImpl(handle);
  }
  FERRO_FREE(image);
  if (result != 0) return WriteLog("ストリームサウンドハンドルの作成に失敗しました\n");
  return 0;
}

int SetSoundLoopPointMsImpl(int ms, int handle) {
  SoundRecord *s = GetSound(handle);
  if (!s || ms < 0) return -1;
  const uint64_t sample = uint64_t{static_cast<uint32_t>(ms)} * s->format.rate / 1000;
  const uint64_t total = s->is_stream ? s->stream.total_samples : s->pcm_size / std::max<uint16_t>(s->format.block_align, 1);
  if (sample >= total) return -1;
  if (!s->is_stream) {
    if (PlainToStream(handle) != 0) return -1;
    s = GetSound(handle);
  }
  if (s->stream.source_count >= 2)
    return WriteLog("二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n");
  StreamSource &src = s->stream.sources[0];
  src.loop_start_samples = sample;
  src.loop_start_bytes = sample * s->format.block_align;
  src.loop_count = kLoopForever;
  // A sound shorter than the first fill already has its end in the ring;
  // untouched since, it is filled again so that it loops.
  SoundStream &st = s->stream;
  if (st.ending && st.played_total == 0 && !StreamIsPlaying(s)) st.prepared = false;
  return 0;
}

int SetSoundLoadTypeImpl(int type) {
  if (!System().started || type < 0 || type > 3) return -1;
  System().load_type = type;
  return 0;
}

}  // namespace

SoundRecord *GetSound(int handle) {
  SoundSystem &sys = System();
  return sys.started ? sys.table.Get(handle) : nullptr;
}

int SoundVolumeToHundredthsDb(int volume) {
  if (volume > 255) volume = 255;
  if (volume <= 0) return -10000;
  return std::max(static_cast<int>(1000.0 * std::log10(volume / 255.0)), -10000);
}

int SoundDeviceStart() {
  SoundSystem &sys = System();
  if (sys.started) return 0;
  WriteLog("DirectSound の初期化を行います\n");
  if (!plat::AudioOpen(MixerRender)) return WriteLog("DirectSoundインターフェースの作成に失敗しました\n");
  // A short silent loop keeps the output running, as the original device
  // needed; it is silent, so the mixer only moves its position.
  sys.silent = AudioBufferCreate({2, 44100, 16}, 400);
  if (!sys.silent) {
    plat::AudioClose();
    return WriteLog("無音バッファの作成に失敗しました");
  }
  AudioBufferSetVolume(sys.silent, -10000);
  AudioBufferPlay(sys.silent, true);
  sys.table.Clear();
  StreamList().clear();
  sys.load_type = 0;
  sys.started = true;
  WriteLog("DirectSound の初期化は正常に終了しました\n");
  return 0;
}

void SoundDataEnd() {
  SoundSystem &sys = System();
  if (!sys.started) return;
  // Sharers first, so each ring's owner can go when its last sharer goes.
  for (int pass = 0; pass < 2; pass++) {
    for (int slot = 0; slot < sys.table.area_end(); slot++) {
      SoundRecord *s = sys.table.AtSlot(slot);
      if (s && (pass == 1 || s->stream.union_handle != -1)) ReleaseSoundImpl(s->handle);
    }
  }
  // Owners left release-pending have no sharers now.
  for (int slot = 0; slot < sys.table.area_end(); slot++) {
    if (SoundRecord *s = sys.table.AtSlot(slot)) {
      s->stream.share_count = 0;
      ReleaseSoundImpl(s->handle);
    }
  }
}

void SoundDeviceEnd() {
  SoundSystem &sys = System();
  if (!sys.started) return;
  SoundDataEnd();
  AudioBufferRelease(sys.silent);
  sys.silent = nullptr;
  plat::AudioClose();
  sys.started = false;
  WriteLog("DirectSound の終了処理は正常に終了しました\n");
}

void SoundServiceStep() {
  SoundSystem &sys = System();
  if (!sys.started) return;
  plat::AudioSync();
  // A service pass never adds or removes sounds, so the list holds still.
  const std::vector<int> &list = StreamList();
  for (size_t i = 0; i < list.size(); i++) {
    if (SoundRecord *s = GetSound(list[i])) StreamService(s);
  }
}

}  // namespace ferro

//--- Public operations --------------------------------------------------------

using namespace ferro;

extern "C" {

int LoadSoundFile(const char *file_name, int buffer_count, int union_handle) {
  return Locked([&] { return LoadSoundFileImpl(file_name, buffer_count, union_handle); });
}
int ReleaseSound(int handle) {
  return Locked([&] { return ReleaseSoundImpl(handle); });
}
int PlaySoundHandle(int handle, int play_type, int top_flag) {
  return Locked([&] { return PlaySoundImpl(handle, play_type, top_flag); });
}
int StopSoundHandle(int handle) {
  return Locked([&] { return StopSoundImpl(handle); });
}
int IsSoundPlaying(int handle) {
  return Locked([&] { return IsSoundPlayingImpl(handle); });
}
int SetSoundVolume(int volume, int handle) {
  return Locked([&] { return SetSoundVolumeImpl(volume, handle); });
}
int SetSoundPositionMs(int ms, int handle) {
  return Locked([&] { return SetSoundPositionMsImpl(ms, handle); });
}
int GetSoundPositionMs(int handle) {
  return Locked([&] { return GetSoundPositionMsImpl(handle); });
}
int SetSoundLoopPointMs(int ms, int handle) {
  return Locked([&] { return SetSoundLoopPointMsImpl(ms, handle); });
}
int SetSoundLoadType(int type) {
  return Locked([&] { return SetSoundLoadTypeImpl(type); });
}

}  // extern "C"
