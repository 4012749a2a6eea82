// frame_bench - the game's heaviest play frame on the headless back-end, and
// the game's resource loading.
//
// The frame: the boss attacking, 6000 bullets on the screen, 90 fog pieces,
// 34 afterimages, 20 cry texts and 100 graze sparks, all on the screen. The
// tables are filled directly and put back before every frame (untimed), so
// every measured frame is that frame, while the frame counter and the volley
// clock run on (the aura turns, and a volley is fired every volley period).
// Each frame runs what the main loop runs for a play pass:
//   logic   CharCalc .. CalcMain, BgmMain, the sound requests, ControlMain
//   draw    BeginFrame (messages, the clear, the hold counters), DrawMain
//   present FlipScreen (which completes the draws the draw threads still run)
// The frame is measured at every vector level the CPU has (on x86-64 the
// base level twice, sse2 and sse4.1: see bench_levels.h) and at several
// draw-thread counts (1, 2 and the processors when more), the settings
// taking turns round by round so that a busy machine slows all alike. One
// line each:
//   frame level=L threads=T median_ms=X p99_ms=Y main_cpu_ms=M all_cpu_ms=A
// X and Y are wall-clock times of the whole frame (with several threads the
// work is spread over them, so one thread's CPU time would not show it); M
// is the median CPU time of the game's own thread, A that of all threads
// (the work done: A at T threads over A at one is the cost of sharing it
// out). On a machine busy with other work only M and A mean much. The
// breakdown below each line is wall-clock medians of the three parts.
// `target:` lines hold each level's one-thread median to its frame time
// (avx512 6 ms, avx2 9, the base level 16) and two threads to 1.7 times one.
//
// The load: LoadResources into a freshly started library, from the data
// folder (build/dat) and from the packed archive (build/dat.FRA); the first
// run of each is cold for the font lookup, the median is over the rest.
//
// The fog dominates the frame (a piece blends up to 380 000 pixels).
// Play cannot show all 90 at once: they start at x 1000 and drift to -1500,
// so at most about half of them overlap the screen; --fog=N puts N pieces
// on the screen instead of 90.
//
// Run from anywhere; it reads the data beside the executable.
//   frame_bench [--frames=N] [--loads=N] [--fog=N] [--only=frame|load]
//               [--levels=scalar,sse2,sse4.1,avx2,avx512] [--threads=1,2,...] [--rounds=N]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_levels.h"
#include "draw.h"
#include "ferro.h"
#include "graphics/raster.h"
#include "field/boss.h"
#include "field/effect.h"
#include "field/hit.h"
#include "field/shot.h"
#include "game.h"
#include "input.h"
#include "menu.h"
#include "platform/headless.h"
#include "player.h"
#include "resources.h"
#include "session.h"
#include "settings.h"

namespace {

constexpr int kBullets = 6000;
constexpr int kAfterimages = 34;
constexpr int kCryTexts = 20;
constexpr int kSparks = GRAZE_SPARKS;  // 100
constexpr int kWarmUp = 30;

double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double ProcessCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double WallMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Nearest-rank percentile of a sorted list.
double Percentile(const std::vector<double> &sorted, double p) {
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(std::ceil(p * sorted.size()));
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

std::vector<double> Sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The folder that holds the executable (build/), where dat/ and dat.FRA are.
std::string ExecutableFolder() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  std::string dir(self);
  return dir.substr(0, dir.rfind('/'));
}

bool StartLibrary() {
  SetScreenMode(640, 480, 32, 60);
  ChangeWindowMode(0);
  SetLogOutputFlag(0);
  if (InitLibrary() == -1) return false;
  return SetDrawTarget(FERRO_SCREEN_BACK) == 0;
}

void StopLibrary() {
  EndLibrary();
  ferro::headless::Reset();
}

//--- The load ---------------------------------------------------------------------

// Milliseconds (wall and CPU) of LoadResources in a fresh library, run in
// `folder`.
bool TimeOneLoad(const std::string &folder, double *wall, double *cpu) {
  if (chdir(folder.c_str()) != 0 || !StartLibrary()) return false;
  const double w0 = WallMs(), c0 = CpuMs();
  LoadResources();
  *cpu = CpuMs() - c0;
  *wall = WallMs() - w0;
  const bool loaded = back_graph != -1 && fog_graph[15] != -1 && bullet_graph[12][9] != -1 &&
                      se_sound[12] != -1 && font[4] != -1;
  StopLibrary();
  return loaded;
}

struct LoadFigures {
  double cold_wall = 0, wall = 0, cpu = 0;
};

bool TimeLoads(const std::string &folder, int runs, LoadFigures *out) {
  std::vector<double> walls, cpus;
  for (int i = 0; i < runs; i++) {
    double w, c;
    if (!TimeOneLoad(folder, &w, &c)) return false;
    if (i == 0) out->cold_wall = w;
    if (i > 0 || runs == 1) {
      walls.push_back(w);
      cpus.push_back(c);
    }
  }
  out->wall = Percentile(Sorted(walls), 0.5);
  out->cpu = Percentile(Sorted(cpus), 0.5);
  return true;
}

// A folder that holds only a link to build/dat, so the files are read from
// the folder and not from build/dat.FRA.
std::string FolderWithoutArchive(const std::string &build) {
  char pattern[] = "/tmp/frame_bench_XXXXXX";
  if (!mkdtemp(pattern)) return "";
  const std::string dir = pattern;
  if (symlink((build + "/dat").c_str(), (dir + "/dat").c_str()) != 0) return "";
  return dir;
}

void RemoveFolderWithoutArchive(const std::string &dir) {
  if (dir.empty()) return;
  unlink((dir + "/dat").c_str());
  rmdir(dir.c_str());
}

//--- The frame --------------------------------------------------------------------

// Every table the play pass changes, as filled for the worst frame.
struct Tables {
  Player player;
  Velocity velocity;
  Boss boss;
  BossShotPool shots;
  Effect effect[EFFECTS];
  CloudText text[CLOUD_TEXTS];
  CloudFog fog[CLOUD_FOGS];
  GrazeSpark spark[GRAZE_SPARKS];
  BoardSubject subject;
};

double Uniform(double lo, double hi) { return lo + (hi - lo) * (RandomUpTo(100000) / 100000.0); }

// The boss in mid-attack, well away from a wave's end, and every table
// filled on the screen.
void FillWorstFrame(int fogs) {
  InitNewGame();
  ClearEffects();  // a new game's 40 fog pieces: the frame has its own
  func_state = STATE_PLAY;
  stage_frame = 600;
  level = 2;
  volley_period = 20;
  volley_ways = 60;
  config.effect_on = 1;

  boss.flag = 1;
  boss.state = 2;
  boss.pattern = 1;  // the volley pattern
  boss.time = 100000;
  boss.hp = boss.hp_max = boss.boss_hp_table[1];
  boss.x = boss.disp_x = 560;
  boss.y = boss.disp_y = 240;
  boss_shot.flag = 1;
  boss_shot.cnt = 1;  // the first volley comes a period later

  player.x = 320;
  player.y = 300;
  player.balloon = 1;

  for (int i = 0; i < kBullets; i++) {
    Bullet &b = boss_shot.bullet[i];
    b.flag = 1;
    b.knd = volley_knd;
    b.col = i % 7;
    b.cnt = 1 + i % 200;
    b.x = Uniform(0, 640);
    b.y = Uniform(0, 480);
    b.angle = Uniform(0, 6.2831853);
    b.spd = Uniform(0.5, 3);
  }
  for (int i = 0; i < fogs; i++) {
    CloudFog &f = cloud_fog[i];
    f.flag = 1;
    f.knd = i % 16;
    f.x = Uniform(0, 640);
    f.y = Uniform(0, 480);
    f.phase = Uniform(0, 50);
    f.amp = Uniform(0, 1);
    f.base = f.scale = Uniform(0.9, 2.4);
    f.ang = Uniform(0, 6.2831853);
    f.spd = Uniform(2, 3.25);
  }
  for (int i = 0; i < kCryTexts; i++) {
    CloudText &t = cloud_text[i];
    t.flag = 1;
    t.line = i % 3 == 0 ? 1.0 : i;
    t.x = Uniform(-300, 600);
    t.y = Uniform(0, 470);
    t.spd = Uniform(2, 8.6);
  }
  // Afterimages at every age, two of each, as play has them: the two
  // oldest end in this frame's effect pass and two new ones start.
  for (int i = 0; i < kAfterimages; i++) {
    Effect &e = effect[i];
    e.flag = 1;
    e.knd = EFFECT_AFTERIMAGE;
    e.eff = 2;
    e.cnt = 1 + i / 2;
    e.brt = 50 - e.cnt * 3;
    e.r = 1.0;
    const bool hers = i % 2 == 0;
    e.x = hers ? player.x + i : boss.x;
    e.y = hers ? player.y : boss.y + i;
    e.img = hers ? char_graph[i % 4] : boss_graph;
  }
  for (int i = 0; i < kSparks; i++) {
    GrazeSpark &s = graze_spark[i];
    s.flag = 1;
    s.cnt = i % 8;
    s.x = player.x + Uniform(-30, 30);
    s.y = player.y + Uniform(-30, 30);
    s.angle = Uniform(0, 6.2831853);
    s.spd = 1;
  }
  board_subject.active = 1;
  board_subject.graph = LoadGraphFile("./dat/img/board/subject0.png", 0);
  board_subject.cnt = 200;
  board_subject.alpha = 255;
}

void Save(Tables &t) {
  t.player = player;
  t.velocity = player_v;
  t.boss = boss;
  t.shots = boss_shot;
  std::memcpy(t.effect, effect, sizeof effect);
  std::memcpy(t.text, cloud_text, sizeof cloud_text);
  std::memcpy(t.fog, cloud_fog, sizeof cloud_fog);
  std::memcpy(t.spark, graze_spark, sizeof graze_spark);
  t.subject = board_subject;
}

// Puts the tables back; the volley clock keeps counting.
void Restore(const Tables &t, int frame) {
  player = t.player;
  player_v = t.velocity;
  boss = t.boss;
  boss_shot = t.shots;
  boss_shot.cnt = t.shots.cnt + frame;
  std::memcpy(effect, t.effect, sizeof effect);
  std::memcpy(cloud_text, t.text, sizeof cloud_text);
  std::memcpy(cloud_fog, t.fog, sizeof cloud_fog);
  std::memcpy(graze_spark, t.spark, sizeof graze_spark);
  board_subject = t.subject;
  func_state = STATE_PLAY;
  frame_count = frame;
}

int LiveBullets() {
  int n = 0;
  for (const Bullet &b : boss_shot.bullet) n += b.flag > 0;
  return n;
}

struct FrameTimes {
  std::vector<double> logic, draw, present, total, cpu, all_cpu;
};

struct Counts {
  int bullets_min = INT_MAX, bullets_max = 0, fogs = 0, afterimages = 0, texts = 0, sparks = 0;
};

// What the draw pass will see, taken just before it.
void CountShown(Counts &c) {
  const int bullets = LiveBullets();
  c.bullets_min = std::min(c.bullets_min, bullets);
  c.bullets_max = std::max(c.bullets_max, bullets);
  int fogs = 0, afterimages = 0, texts = 0, sparks = 0;
  for (const CloudFog &f : cloud_fog) fogs += f.flag == 1;
  for (const Effect &e : effect) afterimages += e.flag > 0 && e.knd == EFFECT_AFTERIMAGE;
  for (const CloudText &t : cloud_text) texts += t.flag == 1;
  for (const GrazeSpark &s : graze_spark) sparks += s.flag == 1;
  c.fogs = std::max(c.fogs, fogs);
  c.afterimages = std::max(c.afterimages, afterimages);
  c.texts = std::max(c.texts, texts);
  c.sparks = std::max(c.sparks, sparks);
}

// One play pass of the main loop, split into its three parts.
void RunFrame(FrameTimes &times, Counts &counts) {
  const double p0 = ProcessCpuMs();
  const double c0 = CpuMs();
  const double t0 = WallMs();
  BeginFrame();
  const double ta = WallMs();
  ClearSeRequests();
  PlayStateRules();
  const double t1 = WallMs();
  const double c1 = CpuMs(), p1 = ProcessCpuMs();
  CountShown(counts);
  const double c1b = CpuMs(), p1b = ProcessCpuMs();
  const double t1b = WallMs();
  DrawMain();
  const double t2 = WallMs();
  PlayStateClocks();
  PlaySeRequests();
  ControlMain();
  const double t3 = WallMs();
  FlipScreen();
  const double t4 = WallMs();
  const double c4 = CpuMs(), p4 = ProcessCpuMs();
  times.logic.push_back((t1 - ta) + (t3 - t2));
  times.draw.push_back((ta - t0) + (t2 - t1b));
  times.present.push_back(t4 - t3);
  times.total.push_back(t4 - t0 - (t1b - t1));
  times.cpu.push_back(c4 - c0 - (c1b - c1));
  times.all_cpu.push_back(p4 - p0 - (p1b - p1));
}

double Median(const std::vector<double> &v) { return Percentile(Sorted(v), 0.5); }


// The one-thread frame time a level is held to, in ms (0: none, the
// reference level).
double FrameLimitMs(int level) {
  switch (level) {
    case ferro::kLevelAvx512: return 6;
    case ferro::kLevelAvx2: return 9;
    case ferro::kLevelBase: return 16;
    default: return 0;
  }
}

struct Setting {
  BenchLevel level;
  int threads;
  FrameTimes times;
};

bool BenchFrame(const std::string &build, int frames, int fogs, std::vector<Setting> &settings, int rounds) {
  if (chdir(build.c_str()) != 0 || !StartLibrary()) return false;
  ferro::headless::SetUtcBase(1767225600000LL);  // 2026-01-01, a fixed game
  LoadResources();
  InitSettings();
  FillWorstFrame(fogs);
  static Tables saved;  // 1 MB: not on the stack
  Save(saved);

  Counts counts, warm_counts;
  int frame = 0;
  const int per_round = std::max(1, frames / rounds);
  for (int round = 0; round < rounds; round++) {
    for (Setting &s : settings) {
      UseBenchLevel(s.level);
      SetDrawThreads(s.threads);
      FrameTimes warm;
      const int warm_up = round == 0 ? kWarmUp : 5;
      for (int f = 0; f < warm_up; f++, frame++) {
        Restore(saved, frame);
        RunFrame(warm, warm_counts);
      }
      for (int f = 0; f < per_round; f++, frame++) {
        Restore(saved, frame);
        RunFrame(s.times, counts);
      }
    }
  }
  std::printf("frame: boss attacking, bullets %d..%d, fog %d, afterimages %d, cry texts %d, sparks %d\n",
              counts.bullets_min, counts.bullets_max, counts.fogs, counts.afterimages, counts.texts,
              counts.sparks);
  std::printf("  %d frames a setting in %d rounds\n", per_round * rounds, rounds);
  for (const Setting &s : settings) {
    const std::vector<double> total = Sorted(s.times.total);
    std::printf("frame level=%s threads=%d median_ms=%.3f p99_ms=%.3f main_cpu_ms=%.3f all_cpu_ms=%.3f\n",
                s.level.name.c_str(), s.threads, Percentile(total, 0.5), Percentile(total, 0.99),
                Median(s.times.cpu), Median(s.times.all_cpu));
    std::printf("  logic %.3f  draw %.3f  present %.3f\n", Median(s.times.logic), Median(s.times.draw),
                Median(s.times.present));
  }
  // One thread's median against the frame time its level is held to.
  for (const Setting &one : settings) {
    const double limit = FrameLimitMs(one.level.level);
    if (one.threads != 1 || limit == 0) continue;
    const double median = Median(one.times.total);
    std::printf("  target: %s one thread under %.0f ms: %.2f %s\n", one.level.name.c_str(), limit, median,
                median < limit ? "met" : "MISSED");
  }
  // Two threads against one at each level.
  for (const Setting &one : settings) {
    if (one.threads != 1) continue;
    for (const Setting &two : settings) {
      if (two.threads != 2 || two.level.name != one.level.name) continue;
      const double speedup = Median(one.times.total) / Median(two.times.total);
      std::printf("  target: %s two threads at least 1.7 times one: %.2f %s\n", one.level.name.c_str(),
                  speedup, speedup >= 1.7 ? "met" : "MISSED");
    }
  }
  UseBestLevel();
  SetDrawThreads(0);
  StopLibrary();
  return true;
}

// The settings to measure: every level asked for that the CPU has, at every
// thread count asked for. False on a bad list.
bool MakeSettings(const std::string &levels, const std::string &threads, std::vector<Setting> *out) {
  std::vector<BenchLevel> level_list;
  std::vector<int> thread_list;
  if (!BenchLevels(levels, ferro::kLevelScalar, &level_list)) return false;
  if (threads.empty()) {
    const int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    thread_list = {1, 2};
    if (cores > 2) thread_list.push_back(std::min(cores, 64));
  } else {
    for (const std::string &n : SplitList(threads)) {
      const int t = std::atoi(n.c_str());
      if (t < 1 || t > 64) return false;
      thread_list.push_back(t);
    }
  }
  for (const BenchLevel &l : level_list)
    for (int t : thread_list) out->push_back(Setting{l, t, {}});
  return !out->empty();
}

}  // namespace

int main(int argc, char **argv) {
  int frames = 300, loads = 7, fogs = 90, rounds = 3;
  std::string only, levels, threads;
  for (int i = 1; i < argc; i++) {
    if (!std::strncmp(argv[i], "--frames=", 9)) frames = std::max(1, std::atoi(argv[i] + 9));
    else if (!std::strncmp(argv[i], "--loads=", 8)) loads = std::max(1, std::atoi(argv[i] + 8));
    else if (!std::strncmp(argv[i], "--only=", 7)) only = argv[i] + 7;
    else if (!std::strncmp(argv[i], "--fog=", 6)) fogs = std::clamp(std::atoi(argv[i] + 6), 0, CLOUD_FOGS);
    else if (!std::strncmp(argv[i], "--levels=", 9)) levels = argv[i] + 9;
    else if (!std::strncmp(argv[i], "--threads=", 10)) threads = argv[i] + 10;
    else if (!std::strncmp(argv[i], "--rounds=", 9)) rounds = std::max(1, std::atoi(argv[i] + 9));
    else {
      std::fprintf(stderr,
                   "usage: frame_bench [--frames=N] [--loads=N] [--fog=N] [--only=frame|load]\n"
                   "                   [--levels=scalar,sse2,sse4.1,avx2,avx512] [--threads=1,2,...] [--rounds=N]\n");
      return 2;
    }
  }
  const std::string build = ExecutableFolder();
  struct stat st;
  if (stat((build + "/dat/img/back/0/back0.png").c_str(), &st) != 0) {
    std::fprintf(stderr, "frame_bench: no game data in %s/dat (build the game_data target)\n", build.c_str());
    return 1;
  }

  if (only.empty() || only == "load") {
    const std::string plain = FolderWithoutArchive(build);
    LoadFigures folder, archive;
    const bool ok_folder = !plain.empty() && TimeLoads(plain, loads, &folder);
    RemoveFolderWithoutArchive(plain);
    const bool has_archive = stat((build + "/dat.FRA").c_str(), &st) == 0;
    const bool ok_archive = has_archive && TimeLoads(build, loads, &archive);
    if (!ok_folder) {
      std::fprintf(stderr, "frame_bench: LoadResources failed on %s/dat\n", build.c_str());
      return 1;
    }
    std::printf("load: LoadResources, %d runs, ms     first  median wall  median CPU\n", loads);
    std::printf("  dat/ folder         %9.1f %12.1f %11.1f\n", folder.cold_wall, folder.wall, folder.cpu);
    if (ok_archive)
      std::printf("  dat.FRA archive     %9.1f %12.1f %11.1f\n", archive.cold_wall, archive.wall, archive.cpu);
    std::printf("  target: median under 500 ms: %s\n", folder.wall < 500 ? "met" : "MISSED");
    std::fflush(stdout);
  }
  std::vector<Setting> settings;
  if (!MakeSettings(levels, threads, &settings)) {
    std::fprintf(stderr, "frame_bench: no level or thread count to measure in --levels/--threads\n");
    return 2;
  }
  if (only.empty() || only == "frame") {
    if (!BenchFrame(build, frames, fogs, settings, rounds)) {
      std::fprintf(stderr, "frame_bench: the library did not start\n");
      return 1;
    }
  }
  return 0;
}
