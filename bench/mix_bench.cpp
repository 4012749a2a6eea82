// mix_bench.cpp - what mixing a game's sound costs: 16 effects (0.3-1 s,
// some of them 22050 Hz mono) restarted as they end plus one 128 kbit/s MP3
// stream looping, rendered at 44100 Hz stereo as fast as it goes.
//
// Ours: the library's sound module on the headless back-end, whose mixer
// renders up to a virtual clock that the bench moves one 60 Hz frame at a
// time, with the stream service and the effect restarts of a game frame.
// Beside it: SDL2_mixer with the same sounds, pulled through its audio
// callback by SDL's disk driver writing to /dev/null without delay.
//
// Both figures are CPU time as a share of one core per second of sound:
//   mix pct_core=X sdl_mixer_pct_core=Y
#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ferro.h"
#include "platform/headless.h"
#include "sound/sound.h"
#include "mix_bench_load.h"

namespace {

constexpr int kSoundSeconds = 120;

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double ProcessCpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Our sound module, driven frame by frame against the virtual clock.
double RunOurs(const Load &load) {
  SetLogOutputFlag(0);
  ferro::headless::Reset();
  if (ferro::SoundDeviceStart() != 0) return -1;
  SetSoundLoadType(0);
  std::vector<int> effects;
  for (const std::string &path : load.effects) effects.push_back(LoadSoundFile(path.c_str(), 1, -1));
  SetSoundLoadType(2);
  const int music = LoadSoundFile(load.music.c_str(), 1, -1);
  if (music < 0) return -1;
  for (int h : effects) {
    if (h < 0) return -1;
  }
  PlaySoundHandle(music, 3, 1);
  const double start = ThreadCpuSeconds();
  const int frames = kSoundSeconds * 60;
  for (int f = 0; f < frames; f++) {
    // 60 frames a second on a millisecond clock: 16, 17, 17 ms.
    ferro::headless::AdvanceClock(f % 3 == 0 ? 16 : 17);
    ferro::SoundServiceStep();
    // Effects start staggered over the first second, then restart as they end.
    for (int i = 0; i < kEffects; i++) {
      if (f >= i * 4 && IsSoundPlaying(effects[i]) == 0) PlaySoundHandle(effects[i], 1, 1);
    }
  }
  const double cpu = ThreadCpuSeconds() - start;
  ferro::SoundDeviceEnd();
  return cpu / kSoundSeconds * 100.0;
}

Uint64 g_mixed_bytes = 0;
void SDLCALL CountMixed(void *, Uint8 *, int len) { g_mixed_bytes += static_cast<Uint64>(len); }

// SDL2_mixer with the same sounds; looping chunks keep 16 effects playing.
double RunSdlMixer(const Load &load) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  if (SDL_Init(SDL_INIT_AUDIO) != 0) return -1;
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) return -1;
  Mix_AllocateChannels(kEffects);
  Mix_Pause(-1);
  Mix_PauseMusic();
  std::vector<Mix_Chunk *> chunks;
  for (const std::string &path : load.effects) chunks.push_back(Mix_LoadWAV(path.c_str()));
  Mix_Music *music = Mix_LoadMUS(load.music.c_str());
  if (!music) return -1;
  SDL_LockAudio();
  for (int i = 0; i < kEffects; i++) Mix_PlayChannel(i, chunks[i], -1);
  Mix_PlayMusic(music, -1);
  Mix_SetPostMix(CountMixed, nullptr);
  g_mixed_bytes = 0;
  SDL_UnlockAudio();
  // The mixing thread's time: the whole process less this polling thread.
  const double start = ProcessCpuSeconds() - ThreadCpuSeconds();
  const Uint64 target = Uint64{44100} * 4 * kSoundSeconds;
  for (;;) {
    SDL_LockAudio();
    const Uint64 mixed = g_mixed_bytes;
    SDL_UnlockAudio();
    if (mixed >= target) break;
    SDL_Delay(50);
  }
  const double cpu = ProcessCpuSeconds() - ThreadCpuSeconds() - start;
  SDL_LockAudio();
  const double seconds = static_cast<double>(g_mixed_bytes) / (44100.0 * 4);
  SDL_UnlockAudio();
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  Mix_FreeMusic(music);
  for (Mix_Chunk *c : chunks) Mix_FreeChunk(c);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_Quit();
  return cpu / seconds * 100.0;
}

}  // namespace

int main() {
  char dir[] = "/tmp/mix_bench_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  Load load;
  if (!MakeLoad(dir, &load)) {
    std::fprintf(stderr, "mix_bench: could not make the sounds (is lame installed?)\n");
    return 1;
  }
  const double ours = RunOurs(load);
  const double theirs = RunSdlMixer(load);
  std::printf("mix pct_core=%.3f sdl_mixer_pct_core=%.3f\n", ours, theirs);
  std::system((std::string("rm -rf ") + dir).c_str());
  return ours < 0 || theirs < 0 ? 1 : 0;
}
