// mix_process_bench.cpp - the whole process cost of a game playing the
// mixing benchmark's load in real time on the SDL audio device: the
// device's callback thread mixes, the main thread runs a 60 Hz frame loop
// with the stream service and the effect restarts. Without a sound card
// SDL's dummy driver stands in (it wakes up like a device would).
//   process pct_core=Z
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ferro.h"
#include "mix_bench_load.h"
#include "sound/sound.h"

namespace {

constexpr int kSeconds = 10;

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double ProcessCpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

void SleepUntil(double t) {
  const double left = t - Now();
  if (left <= 0) return;
  timespec ts{static_cast<time_t>(left), static_cast<long>((left - static_cast<time_t>(left)) * 1e9)};
  nanosleep(&ts, nullptr);
}

}  // namespace

int main() {
  char dir[] = "/tmp/mix_process_bench_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  Load load;
  if (!MakeLoad(dir, &load)) return 1;
  SetLogOutputFlag(0);
  if (ferro::SoundDeviceStart() != 0) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (ferro::SoundDeviceStart() != 0) return 1;
  }
  SetSoundLoadType(0);
  std::vector<int> effects;
  for (const std::string &path : load.effects) effects.push_back(LoadSoundFile(path.c_str(), 1, -1));
  SetSoundLoadType(2);
  const int music = LoadSoundFile(load.music.c_str(), 1, -1);
  PlaySoundHandle(music, 3, 1);
  const double cpu0 = ProcessCpuSeconds();
  const double t0 = Now();
  for (int f = 0; f < kSeconds * 60; f++) {
    ferro::SoundServiceStep();
    for (int i = 0; i < kEffects; i++) {
      if (f >= i * 4 && IsSoundPlaying(effects[i]) == 0) PlaySoundHandle(effects[i], 1, 1);
    }
    SleepUntil(t0 + (f + 1) / 60.0);
  }
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double wall = Now() - t0;
  ferro::SoundDeviceEnd();
  std::printf("process pct_core=%.3f\n", cpu / wall * 100.0);
  std::system((std::string("rm -rf ") + dir).c_str());
  return 0;
}
