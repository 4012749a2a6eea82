// render_bench - the software renderer on the game's heaviest scenes, side
// by side with SDL2's software renderer and pixman drawing the same scene.
//
// Every workload draws into a 640 x 480 32-bit back screen that is cleared
// before each frame (the clear is not timed). Scene parameters come from a
// fixed seed and are shared by the three renderers. Each line gives the
// median over the measured frames after a warm-up:
//   NAME level=L threads=T ms_per_frame=X   this library at every vector
//                                level the CPU has (x86-64's base twice:
//                                sse2 and sse4.1, see bench_levels.h) and
//                                every draw-thread count
//   NAME sdl_ms_per_frame=Y      SDL_RenderCopyEx on a software renderer
//   NAME pixman_ms_per_frame=Z   pixman OVER with a transform
//   NAME memcpy_ms_per_frame=W   memcpy of as many bytes as our frame touched
//   NAME level=L threads=T pixman_over_ours=R   pixman's time over ours,
//                                the two drawing a frame in turn, the median
//                                of the pairs' ratios: the machine's speed
//                                may drift between the lines above, not
//                                between the two frames of a pair
// This library's lines are wall-clock times, from the first draw until the
// draw threads have finished (with several threads the work is spread over
// them); the others are the measuring thread's CPU time, on one core (the
// machine is shared, and wall time would count the other processes' turns).
//
//   render_bench [--frames=N] [--only=SCENE] [--ours-only] [--no-scalar]
//                [--levels=scalar,sse2,sse4.1,avx2,avx512] [--threads=1,2,...]
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench_levels.h"
#include "graphics/draw_queue.h"
#include "graphics/raster.h"

namespace {

using namespace ferro;

constexpr int kW = 640, kH = 480;
int g_frames = 200;
constexpr int kWarmUp = 10;

struct Picture {
  int w, h;
  bool alpha;
  std::vector<uint32_t> px;  // ARGB
};

Picture SoftBlob(int size) {
  Picture p{size, size, true, std::vector<uint32_t>(size * size)};
  const double r = size / 2.0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
      const double k = d >= 1 ? 0 : (1 - d) * (1 - d);
      const uint32_t a = static_cast<uint32_t>(k * 255);
      p.px[y * size + x] = a << 24 | 0xC0D0F0;
    }
  return p;
}

Picture Bullet() {
  Picture p{21, 21, true, std::vector<uint32_t>(21 * 21)};
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 21; x++) {
      const double d = std::hypot(x - 10.0, y - 10.0);
      const uint32_t a = d > 10.5 ? 0 : d > 8.5 ? 128 : 255;
      const uint32_t c = d < 5 ? 0xFFFFFF : 0xFF4060;
      p.px[y * 21 + x] = a << 24 | c;
    }
  return p;
}

Picture Figure() {
  Picture p{73, 116, true, std::vector<uint32_t>(73 * 116)};
  for (int y = 0; y < 116; y++)
    for (int x = 0; x < 73; x++) {
      const double ex = (x - 36.0) / 36.0, ey = (y - 58.0) / 58.0;
      const bool in = ex * ex + ey * ey < 1;
      const uint32_t c = static_cast<uint32_t>(x * 3) << 16 | static_cast<uint32_t>(y * 2) << 8 | 0x80;
      p.px[y * 73 + x] = (in ? 0xFFu : 0u) << 24 | c;
    }
  return p;
}

Picture Background() {
  Picture p{kW, kH, false, std::vector<uint32_t>(kW * kH)};
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) p.px[y * kW + x] = static_cast<uint32_t>((x / 3) << 16 | (y / 2) << 8 | ((x + y) & 0xFF));
  return p;
}

// One draw of a scene, in the library's terms.
struct Draw {
  const Picture *pic;
  double cx, cy, scale, angle;
  int mode, param;
  bool transparent, turn;
  bool plain;  // a plain draw at (cx, cy) (the background)
};

struct Scene {
  std::string name;
  std::vector<Draw> draws;
};

double Uniform(std::mt19937 &rng, double lo, double hi) {
  return lo + (hi - lo) * (rng() / 4294967296.0);
}

std::vector<Draw> Fog(std::mt19937 &rng, const Picture &blob) {
  std::vector<Draw> d;
  for (int i = 0; i < 90; i++)
    d.push_back({&blob, Uniform(rng, -300, 900), Uniform(rng, 0, 480), Uniform(rng, 0.9, 2.4),
                 Uniform(rng, 0, 2 * M_PI), 1, 6, true, false, false});
  return d;
}

std::vector<Draw> Bullets(std::mt19937 &rng, const Picture &bullet) {
  std::vector<Draw> d;
  for (int i = 0; i < 3000; i++)
    d.push_back({&bullet, Uniform(rng, 0, kW), Uniform(rng, 0, kH), 1.0, Uniform(rng, 0, 2 * M_PI), 0, 0, true,
                 false, false});
  return d;
}

std::vector<Draw> Afterimages(std::mt19937 &rng, const Picture &figure) {
  std::vector<Draw> d;
  for (int i = 0; i < 34; i++)
    d.push_back({&figure, Uniform(rng, 40, 600), Uniform(rng, 60, 420), 1.0, 0.0, 1, i * 50 / 33, true, true, false});
  return d;
}

std::vector<Draw> BackgroundDraw(const Picture &bg) { return {{&bg, 0, 0, 1, 0, 0, 0, false, false, true}}; }

//--- Timing ---------------------------------------------------------------------

// Time the measuring thread spent on a CPU, or wall time (several threads).
double NowMs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One frame of `draw` after `clear`, in ms on `clock`.
double TimeFrame(const std::function<void()> &clear, const std::function<void()> &draw, clockid_t clock) {
  clear();
  const double t0 = NowMs(clock);
  draw();
  return NowMs(clock) - t0;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Median frame time of `draw`, clearing with `clear` before each frame.
double Measure(const std::function<void()> &clear, const std::function<void()> &draw,
               clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
  std::vector<double> times;
  for (int f = 0; f < kWarmUp + g_frames; f++) {
    const double ms = TimeFrame(clear, draw, clock);
    if (f >= kWarmUp) times.push_back(ms);
  }
  return Median(std::move(times));
}

// The median over pairs of frames, A's then B's, of B's time over A's.
double MeasureRatio(const std::function<void()> &clear_a, const std::function<void()> &draw_a, clockid_t clock_a,
                    const std::function<void()> &clear_b, const std::function<void()> &draw_b, clockid_t clock_b) {
  std::vector<double> ratios;
  const int pairs = std::max(10, g_frames / 4);
  for (int f = 0; f < kWarmUp + pairs; f++) {
    const double a = TimeFrame(clear_a, draw_a, clock_a);
    const double b = TimeFrame(clear_b, draw_b, clock_b);
    if (f >= kWarmUp && a > 0) ratios.push_back(b / a);
  }
  return ratios.empty() ? 0 : Median(std::move(ratios));
}

//--- This library ---------------------------------------------------------------

struct Ours {
  std::vector<uint32_t> screen = std::vector<uint32_t>(kW * kH);
  RasterTarget target() {
    RasterTarget t;
    t.pixels = reinterpret_cast<uint8_t *>(screen.data());
    t.pitch = kW * 4;
    t.width = kW;
    t.height = kH;
    t.kind = kTarget32;
    t.padding_top = true;
    return t;
  }
  void Clear() { std::memset(screen.data(), 0, screen.size() * 4); }
  void Run(const std::vector<Draw> &draws) {
    const RasterTarget t = target();
    const ClipRect clip{0, 0, kW, kH};
    for (const Draw &d : draws) {
      RasterSource s;
      s.pixels = reinterpret_cast<const uint8_t *>(d.pic->px.data());
      s.pitch = d.pic->w * 4;
      s.width = d.pic->w;
      s.height = d.pic->h;
      s.kind = d.pic->alpha ? kSrcArgb : kSrcXrgb;
      s.stable = true;  // the pictures never change
      RasterBlend b;
      b.mode = d.mode;
      b.param = d.param;
      b.transparent = d.transparent;
      if (d.plain) QueueBlitPlain(t, clip, s, static_cast<int>(d.cx), static_cast<int>(d.cy), b);
      else QueueBlitRotated(t, clip, s, d.cx, d.cy, d.scale, d.angle, d.turn, b);
    }
    DrawQueueFlush();
  }
  // Draws by `threads` threads from now on.
  static void UseThreads(int threads) {
    SetDrawThreadsImpl(threads);
    DrawThreadsStop();
    DrawThreadsStart();
    SetDrawQueueAnyTarget(true);
  }
};

//--- SDL2's software renderer ------------------------------------------------------

struct Sdl {
  SDL_Surface *surface = nullptr;
  SDL_Renderer *renderer = nullptr;
  std::vector<std::pair<const Picture *, SDL_Texture *>> textures;
  Sdl() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  }
  ~Sdl() {
    for (auto &t : textures) SDL_DestroyTexture(t.second);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  bool ok() const { return renderer != nullptr; }
  SDL_Texture *Texture(const Picture *p) {
    for (auto &t : textures)
      if (t.first == p) return t.second;
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(p->px.data()), p->w, p->h, 32, p->w * 4,
                                                        p->alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
    SDL_Texture *tex = SDL_CreateTextureFromSurface(renderer, s);
    SDL_FreeSurface(s);
    textures.push_back({p, tex});
    return tex;
  }
  void Clear() { SDL_FillRect(surface, nullptr, 0); }
  void Run(const std::vector<Draw> &draws) {
    for (const Draw &d : draws) {
      SDL_Texture *tex = Texture(d.pic);
      if (d.plain) {
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        SDL_Rect r{static_cast<int>(d.cx), static_cast<int>(d.cy), d.pic->w, d.pic->h};
        SDL_RenderCopy(renderer, tex, nullptr, &r);
        continue;
      }
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
      SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(d.mode == 1 ? d.param : 255));
      const double w = d.pic->w * d.scale, h = d.pic->h * d.scale;
      SDL_FRect r{static_cast<float>(d.cx - w / 2), static_cast<float>(d.cy - h / 2), static_cast<float>(w),
                  static_cast<float>(h)};
      SDL_RenderCopyExF(renderer, tex, nullptr, &r, d.angle * 180.0 / M_PI, nullptr,
                        d.turn ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    }
    SDL_RenderFlush(renderer);
  }
};

//--- pixman ---------------------------------------------------------------------------

struct Pixman {
  std::vector<uint32_t> screen = std::vector<uint32_t>(kW * kH);
  pixman_image_t *dst = nullptr;
  std::vector<std::pair<const Picture *, pixman_image_t *>> images;
  Pixman() { dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, screen.data(), kW * 4); }
  ~Pixman() {
    for (auto &i : images) pixman_image_unref(i.second);
    pixman_image_unref(dst);
  }
  pixman_image_t *Image(const Picture *p) {
    for (auto &i : images)
      if (i.first == p) return i.second;
    pixman_image_t *img = pixman_image_create_bits(p->alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, p->w, p->h,
                                                   const_cast<uint32_t *>(p->px.data()), p->w * 4);
    pixman_image_set_filter(img, PIXMAN_FILTER_NEAREST, nullptr, 0);
    images.push_back({p, img});
    return img;
  }
  void Clear() { std::memset(screen.data(), 0, screen.size() * 4); }
  void Run(const std::vector<Draw> &draws) {
    for (const Draw &d : draws) {
      pixman_image_t *src = Image(d.pic);
      if (d.plain) {
        pixman_image_set_transform(src, nullptr);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, static_cast<int>(d.cx),
                                 static_cast<int>(d.cy), d.pic->w, d.pic->h);
        continue;
      }
      // Destination to source: undo the centre, the turn, the scale, then
      // move to the picture's centre.
      pixman_f_transform ft;
      pixman_f_transform_init_translate(&ft, -d.cx, -d.cy);
      pixman_f_transform_rotate(&ft, nullptr, std::cos(-d.angle), std::sin(-d.angle));
      pixman_f_transform_scale(&ft, nullptr, (d.turn ? -1.0 : 1.0) / d.scale, 1.0 / d.scale);
      pixman_f_transform_translate(&ft, nullptr, d.pic->w / 2.0, d.pic->h / 2.0);
      pixman_transform t;
      pixman_transform_from_pixman_f_transform(&t, &ft);
      pixman_image_set_transform(src, &t);
      const double r = std::hypot(d.pic->w, d.pic->h) * d.scale / 2 + 1;
      const int x0 = std::max(0, static_cast<int>(std::floor(d.cx - r)));
      const int y0 = std::max(0, static_cast<int>(std::floor(d.cy - r)));
      const int x1 = std::min(kW, static_cast<int>(std::ceil(d.cx + r)));
      const int y1 = std::min(kH, static_cast<int>(std::ceil(d.cy + r)));
      if (x0 >= x1 || y0 >= y1) continue;
      pixman_image_t *mask = nullptr;
      if (d.mode == 1 && d.param != 255) {
        const pixman_color_t c{0, 0, 0, static_cast<uint16_t>(d.param * 257)};
        mask = pixman_image_create_solid_fill(&c);
      }
      pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
      if (mask) pixman_image_unref(mask);
    }
  }
};


}  // namespace

int main(int argc, char **argv) {
  bool with_others = true, with_scalar = true;
  std::string only, level_names, thread_counts;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--ours-only")) with_others = false;
    else if (!std::strcmp(argv[i], "--no-scalar")) with_scalar = false;
    else if (!std::strncmp(argv[i], "--frames=", 9)) g_frames = std::max(1, std::atoi(argv[i] + 9));
    else if (!std::strncmp(argv[i], "--only=", 7)) only = argv[i] + 7;
    else if (!std::strncmp(argv[i], "--levels=", 9)) level_names = argv[i] + 9;
    else if (!std::strncmp(argv[i], "--threads=", 10)) thread_counts = argv[i] + 10;
    else {
      std::fprintf(stderr, "render_bench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<BenchLevel> levels;
  std::vector<int> threads;
  if (!BenchLevels(level_names, with_scalar ? kLevelScalar : kLevelBase, &levels)) {
    std::fprintf(stderr, "render_bench: unknown level in --levels=%s\n", level_names.c_str());
    return 2;
  }
  for (const std::string &n : SplitList(thread_counts)) threads.push_back(std::clamp(std::atoi(n.c_str()), 1, 64));
  if (threads.empty()) {
    const int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    threads = {1, 2};
    if (cores > 2) threads.push_back(std::min(cores, 64));
  }
  const Picture blob = SoftBlob(256), bullet = Bullet(), figure = Figure(), bg = Background();
  std::mt19937 rng(20261212);
  std::vector<Scene> scenes;
  scenes.push_back({"fog", Fog(rng, blob)});
  scenes.push_back({"bullets", Bullets(rng, bullet)});
  scenes.push_back({"afterimages", Afterimages(rng, figure)});
  scenes.push_back({"background", BackgroundDraw(bg)});
  Scene frame{"frame", {}};
  for (int i : {3, 0, 2, 1}) frame.draws.insert(frame.draws.end(), scenes[i].draws.begin(), scenes[i].draws.end());
  scenes.push_back(frame);

  std::printf("cpu_vector_level=%s frames=%d\n", RasterLevelName(RasterCpuVectorLevel()), g_frames);
  Ours ours;
  Sdl sdl;
  Pixman pix;
  std::vector<uint8_t> copy_src(64 << 20), copy_dst(64 << 20);
  for (const Scene &sc : scenes) {
    const char *n = sc.name.c_str();
    if (!only.empty() && sc.name != only) continue;
    UseBestLevel();
    Ours::UseThreads(1);
    const uint64_t before = RasterSpanPixels();
    ours.Clear();
    ours.Run(sc.draws);
    const uint64_t touched = RasterSpanPixels() - before;
    for (const BenchLevel &level : levels)
      for (int t : threads) {
        UseBenchLevel(level);
        Ours::UseThreads(t);
        const double ms = Measure([&] { ours.Clear(); }, [&] { ours.Run(sc.draws); }, CLOCK_MONOTONIC);
        std::printf("%s level=%s threads=%d ms_per_frame=%.3f\n", n, level.name.c_str(), t, ms);
        if (with_others) {
          const double ratio = MeasureRatio([&] { ours.Clear(); }, [&] { ours.Run(sc.draws); }, CLOCK_MONOTONIC,
                                            [&] { pix.Clear(); }, [&] { pix.Run(sc.draws); }, CLOCK_THREAD_CPUTIME_ID);
          std::printf("%s level=%s threads=%d pixman_over_ours=%.2f\n", n, level.name.c_str(), t, ratio);
        }
        std::fflush(stdout);
      }
    UseBestLevel();
    Ours::UseThreads(1);
    if (with_others) {
      if (sdl.ok())
        std::printf("%s sdl_ms_per_frame=%.3f\n", n, Measure([&] { sdl.Clear(); }, [&] { sdl.Run(sc.draws); }));
      else
        std::printf("%s sdl_ms_per_frame=unavailable (%s)\n", n, SDL_GetError());
      std::printf("%s pixman_ms_per_frame=%.3f\n", n, Measure([&] { pix.Clear(); }, [&] { pix.Run(sc.draws); }));
    }
    const size_t bytes = std::min<size_t>(touched * 4, copy_src.size());
    std::printf("%s memcpy_ms_per_frame=%.3f touched_pixels=%llu\n", n,
                Measure([] {}, [&] { std::memcpy(copy_dst.data(), copy_src.data(), bytes); }),
                static_cast<unsigned long long>(touched));
    std::fflush(stdout);
  }
  return 0;
}
