// sound_internal.h - the sound record and the pieces shared by the sound
// handle operations (sound.cpp) and the streaming machinery (sound_stream.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "core/stream.h"
#include "sound/mixer.h"
#include "sound/decoder.h"

namespace ferro {

constexpr int kMaxSounds = 4096;
constexpr int kMaxSoundBuffers = 10;
constexpr int kMaxStreamSources = 3;
constexpr int kLoopForever = 255;
// The write cursor's value before the initial fill.
constexpr int64_t kStreamStartMarker = -800;

struct StreamSource {
  int loop_count = 0;
  int type = 0;              // 0 PCM in memory, 2 file in memory, 3 open file
  uint8_t *image = nullptr;  // held bytes (types 0 and 2)
  uint32_t image_size = 0;
  MemoryStream memory{};     // stream over the image
  const StreamOps *ops = nullptr;
  void *stream = nullptr;
  SoundDecoder decoder;
  uint64_t loop_start_samples = 0;
  uint64_t loop_start_bytes = 0;
};

// Where a stretch of ring data starts in the sound: from the unwrapped
// write count `written` on, the ring holds the sound from byte `offset`.
struct StreamMark {
  uint64_t written;
  uint64_t offset;
};

struct SoundStream {
  StreamSource sources[kMaxStreamSources];
  int source_count = 0;
  int current = 0;
  int loop_counter = 0;
  uint32_t ring_size = 0;
  int64_t write_cursor = 0;  // ring offset, or kStreamStartMarker
  uint32_t valid_start = 0;
  uint64_t played_bytes = 0;   // position in the sound, bytes
  uint32_t last_play_cursor = 0;
  uint64_t played_total = 0;   // unwrapped bytes played from the ring
  uint64_t written_total = 0;  // unwrapped bytes written to the ring
  uint64_t write_offset = 0;   // sound byte offset of the next byte written
  std::vector<StreamMark> marks;
  bool ending = false;
  bool finished = false;
  uint64_t end_total = 0;  // unwrapped ring position where the data ends
  bool prepared = false;
  int start_source = 0;
  uint64_t start_offset = 0;  // bytes within the start source
  uint64_t total_samples = 0;
  // Union: the handle whose ring this one plays through (-1 none), the
  // number of sounds playing through this one's ring, the sound feeding
  // this one's ring right now (-1 none) and a release waiting for sharers.
  int union_handle = -1;
  int share_count = 0;
  int union_cursor = -1;
  bool release_pending = false;
};

struct SoundRecord {
  int handle = -1;
  AudioBuffer *buffers[kMaxSoundBuffers] = {};
  int buffer_count = 0;
  int current_buffer = 0;
  WaveFormat format{};
  bool is_stream = false;
  int play_type = 0;
  uint32_t play_start = 0;
  uint8_t *pcm = nullptr;  // plain sounds: the data the buffers came from
  uint32_t pcm_size = 0;
  int volume = 0;          // hundredths of a dB last set
  SoundStream stream;
};

// The record behind a valid handle while the sound system runs, or nullptr.
SoundRecord *GetSound(int handle);
// The ring buffer a stream sound plays through (its own or its union's).
AudioBuffer *StreamRing(SoundRecord *s);
// Whether the ring is playing this sound (not another sharer of it).
bool StreamIsPlaying(SoundRecord *s);

//--- Streams (sound_stream.cpp) ----------------------------------------------

int AddStreamSound(const StreamOps *ops, void *stream, int loop_count, int handle, int type, int union_handle);
int PrepareStream(SoundRecord *s);
int StreamService(SoundRecord *s);
// Brings the played-bytes counter up to date from the ring's play cursor.
void StreamUpdatePlayed(SoundRecord *s);
void StreamResetToStart(SoundRecord *s);
int SetStreamPositionMs(SoundRecord *s, int ms);
int GetStreamPositionMs(SoundRecord *s);
uint64_t SourceLengthMs(const SoundRecord *s, int index);
void CloseStreamSources(SoundRecord *s);
// The stream list the service walks, in order.
std::vector<int> &StreamList();

//--- Files (sound_file.cpp) --------------------------------------------------

// Opens a file of the library's file layer as a stream.
bool OpenFileStream(const char *path, const StreamOps **ops, void **stream);
// Reads a whole file into a tracked block.
uint8_t *ReadWholeFile(const char *path, uint32_t *size, bool *open_failed);

}  // namespace ferro
