// window_sdl.cpp - the window, its events and presenting frames, on SDL2.
//
// Frames are uploaded to a streaming texture and drawn scaled to the window:
// integer scale where it fits, letterboxed with the aspect kept. SDL's video
// calls belong to the thread that made the window; a frame presented from
// any other thread is kept and shown by the window's thread at its next
// event poll or present.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace ferro::plat {
namespace {

struct SdlWindow {
  bool video_started = false;
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  SDL_Texture *texture = nullptr;
  int width = 0, height = 0;                // of the last frame
  int client_width = 640, client_height = 480;  // of the window
  SDL_threadID owner = 0;
  bool fullscreen = false;
  bool fill = false;
  bool pending_switch_report = false;

  std::mutex frame_mutex;
  std::vector<uint32_t> pending;  // a frame from another thread
  int pending_w = 0, pending_h = 0;
  bool has_pending = false;
  bool locked = false;  // the texture is lent out by PresentBuffer
};
SdlWindow g_win;

bool StartVideo() {
  if (g_win.video_started) return true;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Full screen keeps the desktop's mode, so there is nothing to undo by
  // minimising when another program takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  // Without a display SDL falls back to drivers that show nothing; a player
  // must get an error instead, unless someone asked for them by name.
  const char *driver = SDL_GetCurrentVideoDriver();
  const bool invisible = driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"));
  if (invisible && !getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  g_win.video_started = true;
  return true;
}

void ChooseScaling();

// The streaming texture for frames of this size; false when there is none.
bool TextureFor(int width, int height) {
  if (!g_win.renderer) return false;
  if (!g_win.texture || width != g_win.width || height != g_win.height) {
    if (g_win.texture) SDL_DestroyTexture(g_win.texture);
    g_win.texture = SDL_CreateTexture(g_win.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    g_win.width = width;
    g_win.height = height;
    SDL_RenderSetLogicalSize(g_win.renderer, width, height);
    ChooseScaling();
  }
  return g_win.texture != nullptr;
}

void RenderLastFrame() {
  if (!g_win.renderer || !g_win.texture || g_win.locked) return;
  SDL_SetRenderDrawColor(g_win.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_win.renderer);
  SDL_RenderCopy(g_win.renderer, g_win.texture, nullptr, nullptr);
  SDL_RenderPresent(g_win.renderer);
}

void Render(const uint32_t *pixels, int width, int height, int pitch) {
  if (!TextureFor(width, height)) return;
  SDL_UpdateTexture(g_win.texture, nullptr, pixels, pitch);
  RenderLastFrame();
}

void ShowPendingFrame() {
  std::lock_guard<std::mutex> g(g_win.frame_mutex);
  if (!g_win.has_pending) return;
  g_win.has_pending = false;
  Render(g_win.pending.data(), g_win.pending_w, g_win.pending_h, g_win.pending_w * 4);
}

// Whole-number steps when the picture fits at least once, unless the
// player asked to fill; otherwise the largest scale that fits, so small
// desktops still see the whole screen.
void ChooseScaling() {
  if (!g_win.renderer || !g_win.window) return;
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(g_win.renderer, &ww, &wh);
  const bool fits_integer = !g_win.fill && g_win.width > 0 && ww >= g_win.width && wh >= g_win.height;
  SDL_RenderSetIntegerScale(g_win.renderer, fits_integer ? SDL_TRUE : SDL_FALSE);
}

}  // namespace

bool DesktopMode(int *width, int *height, int *depth) {
  if (!StartVideo()) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  *depth = SDL_BITSPERPIXEL(mode.format) == 24 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  return true;
}

bool WindowOpen(const WindowConfig &config) {
  if (!StartVideo()) return false;
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The window stays hidden until its renderer exists: making a GL renderer
  // may destroy and recreate the native window, which a desktop would show
  // as a flash and a second window.
  flags |= SDL_WINDOW_HIDDEN;
  g_win.window = SDL_CreateWindow(config.title_utf8, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                  config.height, flags);
  if (!g_win.window) return false;
  // With vsync the present waits for the display's vertical blank, so a
  // frame is never shown half drawn; the game's own frame wait still sets
  // the pace on displays faster than 60 Hz.
  const Uint32 vsync = config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  g_win.renderer = SDL_CreateRenderer(g_win.window, -1, SDL_RENDERER_ACCELERATED | vsync);
  if (!g_win.renderer) g_win.renderer = SDL_CreateRenderer(g_win.window, -1, SDL_RENDERER_SOFTWARE | vsync);
  if (!g_win.renderer) {
    SDL_DestroyWindow(g_win.window);
    g_win.window = nullptr;
    return false;
  }
  g_win.owner = SDL_ThreadID();
  g_win.fullscreen = config.fullscreen;
  g_win.fill = config.fill;
  g_win.client_width = config.width;
  g_win.client_height = config.height;
  g_win.width = g_win.height = 0;
  if (config.visible) SDL_ShowWindow(g_win.window);
  SDL_SetRenderDrawColor(g_win.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_win.renderer);
  SDL_RenderPresent(g_win.renderer);
  return true;
}

void WindowClose() {
  if (g_win.texture) SDL_DestroyTexture(g_win.texture);
  if (g_win.renderer) SDL_DestroyRenderer(g_win.renderer);
  if (g_win.window) SDL_DestroyWindow(g_win.window);
  g_win.texture = nullptr;
  g_win.renderer = nullptr;
  g_win.window = nullptr;
  if (g_win.video_started) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_win.video_started = false;
  }
}

bool WindowIsOpen() { return g_win.window != nullptr; }

void WindowSetTitle(const char *title_utf8) {
  if (g_win.window) SDL_SetWindowTitle(g_win.window, title_utf8);
}

bool WindowSetFullscreen(bool fullscreen) {
  if (!g_win.window) return false;
  if (SDL_SetWindowFullscreen(g_win.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  if (!fullscreen) {
    SDL_SetWindowSize(g_win.window, g_win.client_width, g_win.client_height);
    SDL_SetWindowPosition(g_win.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  g_win.fullscreen = fullscreen;
  g_win.pending_switch_report = true;
  return true;
}

void WindowSetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void WindowRaise() {
  if (g_win.window) SDL_RaiseWindow(g_win.window);
}

void SetScreenSaverEnabled(bool enabled) {
  if (!g_win.video_started) return;
  if (enabled) {
    SDL_EnableScreenSaver();
  } else {
    SDL_DisableScreenSaver();
  }
}

bool PollEvent(Event *event) {
  if (!g_win.video_started) return false;
  if (SDL_ThreadID() == g_win.owner) ShowPendingFrame();
  if (g_win.pending_switch_report) {
    g_win.pending_switch_report = false;
    ChooseScaling();
    *event = {EventType::ModeSwitched, 0, 0};
    return true;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        *event = {EventType::CloseRequested, 0, 0};
        return true;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            *event = {EventType::CloseRequested, 0, 0};
            return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            *event = {EventType::FocusGained, 0, 0};
            return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            *event = {EventType::FocusLost, 0, 0};
            return true;
          case SDL_WINDOWEVENT_EXPOSED:
            // Uncovered while the game may be waiting for the focus: show
            // the last frame again.
            RenderLastFrame();
            *event = {EventType::Exposed, 0, 0};
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            ChooseScaling();
            break;
          default:
            break;
        }
        break;
      case SDL_DISPLAYEVENT:
        ChooseScaling();
        *event = {EventType::DisplayChanged, 0, 0};
        return true;
      case SDL_KEYDOWN:
        if (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
          if (!e.key.repeat) {
            *event = {EventType::ToggleFullscreen, 0, 0};
            return true;
          }
          break;
        }
        [[fallthrough]];
      case SDL_KEYUP: {
        if (e.key.repeat) break;
        const int code = SdlKeyCode(e.key.keysym.scancode);
        if (code <= 0) break;
        *event = {e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp, code, 0};
        return true;
      }
      default:
        if (SdlTranslatePadEvent(e, event)) return true;
        break;
    }
  }
  return false;
}

void Present(const uint32_t *pixels, int width, int height, int pitch) {
  if (!g_win.renderer || !pixels || width <= 0 || height <= 0) return;
  if (SDL_ThreadID() == g_win.owner) {
    ShowPendingFrame();
    Render(pixels, width, height, pitch);
    return;
  }
  std::lock_guard<std::mutex> g(g_win.frame_mutex);
  g_win.pending.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; y++) {
    memcpy(&g_win.pending[static_cast<size_t>(y) * width], reinterpret_cast<const uint8_t *>(pixels) + static_cast<size_t>(y) * pitch,
           static_cast<size_t>(width) * 4);
  }
  g_win.pending_w = width;
  g_win.pending_h = height;
  g_win.has_pending = true;
}

// The streaming texture itself, locked: the frame is written straight
// into it instead of into a copy that SDL_UpdateTexture copies again.
uint32_t *PresentBuffer(int width, int height, int *pitch) {
  if (!g_win.renderer || width <= 0 || height <= 0 || g_win.locked || SDL_ThreadID() != g_win.owner) return nullptr;
  ShowPendingFrame();
  if (!TextureFor(width, height)) return nullptr;
  void *pixels = nullptr;
  if (SDL_LockTexture(g_win.texture, nullptr, &pixels, pitch) != 0 || !pixels) return nullptr;
  g_win.locked = true;
  return static_cast<uint32_t *>(pixels);
}

void PresentWritten() {
  if (!g_win.locked) return;
  g_win.locked = false;
  SDL_UnlockTexture(g_win.texture);
  RenderLastFrame();
}

}  // namespace ferro::plat

namespace ferro::plat {

bool InstanceLockAcquire(const char *name_utf8) { return NamedLockAcquire(name_utf8); }
void InstanceLockRelease() { NamedLockRelease(); }

}  // namespace ferro::plat
