// audio.cpp (headless) - the mixer's output driven by the virtual clock.
//
// There is no device: whenever a buffer is asked about, the mixer renders
// the frames between the last rendered one and the virtual clock's "now",
// so play positions, the ends of sounds and the stream refills come out the
// same on every run.
#include <cstdint>

#include "platform/headless.h"
#include "platform/platform_audio.h"

namespace ferro::plat {
namespace {

AudioRender g_render = nullptr;

bool g_open = false;
bool g_syncing = false;
uint32_t g_last_clock = 0;
uint64_t g_clock_ms = 0;  // virtual milliseconds since the device opened
uint64_t g_rendered = 0;  // frames rendered since the device opened

}  // namespace

bool AudioOpen(AudioRender render) {
  g_render = render;
  g_open = true;
  g_last_clock = headless::Clock();
  g_clock_ms = 0;
  g_rendered = 0;
  return true;
}

void AudioClose() { g_open = false; }

bool AudioIsOpen() { return g_open; }

void AudioSync() {
  if (!g_open || !g_render || g_syncing) return;
  const uint32_t now = headless::Clock();
  // A clock set backwards (a test restarting it) leaves the device's own
  // time where it was instead of rendering four billion milliseconds.
  const int32_t delta = static_cast<int32_t>(now - g_last_clock);
  g_last_clock = now;
  if (delta <= 0) return;
  g_clock_ms += static_cast<uint32_t>(delta);
  const uint64_t target = g_clock_ms * kMixRate / 1000;
  g_syncing = true;
  int16_t out[kMixDeviceFrames * kMixChannels];
  while (g_rendered < target) {
    const int n = static_cast<int>(target - g_rendered < kMixDeviceFrames ? target - g_rendered : kMixDeviceFrames);
    g_render(out, n);
    g_rendered += static_cast<uint64_t>(n);
  }
  g_syncing = false;
}

}  // namespace ferro::plat
