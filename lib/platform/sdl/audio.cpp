// audio.cpp (SDL) - the mixer on an SDL audio device.
//
// The device runs at 44100 Hz, 16-bit stereo, asking for 1024 frames at a
// time from its own thread, which is the only thread that wakes up to mix.
// SDL converts if the hardware wants another format.
#include <SDL.h>

#include "platform/platform_audio.h"

namespace ferro::plat {
namespace {

AudioRender g_render = nullptr;

SDL_AudioDeviceID g_device = 0;

void SDLCALL Callback(void *, Uint8 *stream, int len) {
  g_render(reinterpret_cast<int16_t *>(stream), len / (kMixChannels * 2));
}

}  // namespace

bool AudioOpen(AudioRender render) {
  if (g_device) return true;
  g_render = render;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kMixRate;
  want.format = AUDIO_S16SYS;
  want.channels = kMixChannels;
  want.samples = kMixDeviceFrames;
  want.callback = Callback;
  SDL_AudioSpec have{};
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void AudioClose() {
  if (!g_device) return;
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioIsOpen() { return g_device != 0; }

void AudioSync() {}

}  // namespace ferro::plat
