// draw_queue.cpp - recording draws on the back screen and running them in
// bands on the draw threads.
//
// The recording thread (whichever holds the library's lock) appends each
// draw to a fixed array and its index to the list of every band its rows
// reach; now and then it publishes what it appended. A draw thread takes a
// band no one is drawing (the one with the most work left, as the pixels
// the draws may cover tell it), runs the band's published draws it has not
// run yet, and gives it back. A flush publishes everything and helps until
// every band has run every draw; a thread that finds nothing left to take
// then asks one that is still drawing to hand over the lower half of its
// rows, from its next draw on, so that no thread idles while another
// finishes a large band alone. The arrays never move while draws are
// pending: a full array is flushed first. A draw thread that runs out of
// work in the middle of a frame spins a moment before it sleeps.
#include "graphics/draw_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/lock.h"
#include "core/log.h"
#include "ferro.h"
#include "graphics/draw.h"
#include "graphics/screen.h"
#include "platform/platform.h"

namespace ferro {

namespace {

constexpr int kMaxThreads = 64;
constexpr int kDefaultMaxThreads = 8;
// Recorded draws before the array is flushed: a frame of the game's
// heaviest moment is about 6,300.
constexpr uint32_t kCapacity = 8192;
// One band a thread: a draw is set up again in every band it reaches, and
// more bands cost more than they balance, since a thread that runs out of
// work at a flush takes rows from another (ShareRows). A band no lower than
// this many rows, so that small draws seldom fall into two.
constexpr int kBandsPerThread = 1;
constexpr int kMinBandRows = 24;
constexpr int kMaxBands = kMaxThreads * kBandsPerThread;
// Draws recorded before they are handed to the draw threads; a draw that
// reaches this many bands, or all of them, is handed over at once (the
// clear at the start of a frame is drawn while the game's logic runs).
constexpr uint32_t kPublishEvery = 16;
// Room for the data of draws their callers run (text): a frame's text
// takes a few kilobytes.
constexpr size_t kArenaBytes = 1 << 20;
constexpr int kPublishBands = 3;
// Rows a rotated draw may reach beyond its corners: the centre cut to an
// integer, corners rounded in fixed point, and the rows its routine starts
// early and ends late.
constexpr double kRotatedSlack = 5;
// A draw's cost in a band, for choosing which band to take first: the
// pixels it may cover there, and this for the work done once per draw.
constexpr uint64_t kDrawCost = 256;
// Commands are read this many ahead of the one running: the recording
// thread wrote them on another core.
constexpr uint32_t kPrefetchAhead = 4;
// Rows a shared band keeps at least on each side.
constexpr int kMinShareRows = 4;

enum class Routine : uint8_t { kPlain, kStretched, kRotated, kFill, kOutline, kCustom };

struct Command {
  Routine routine;
  bool turn;
  ClipRect clip;
  RasterBlend blend;
  RasterSource src;
  int x1, y1, x2, y2;  // plain: x1, y1; stretched and rectangles: all four
  uint32_t colour;
  double cx, cy, scale, angle;
  CustomDraw custom;     // custom: the caller's routine and its data
  size_t data_offset;
};

struct Band {
  int top = 0, bottom = 0;
  std::unique_ptr<uint32_t[]> list;  // indices of the draws that reach it
  uint32_t listed = 0;               // recording thread only
  uint64_t cost_listed = 0;          // recording thread only
  // Under the mutex:
  uint32_t visible = 0, done = 0;
  uint64_t cost_visible = 0, cost_done = 0;
  // The draws being run (done <= i < chunk_end), by `runners` threads
  // each on rows of its own.
  int runners = 0;
  uint32_t chunk_end = 0;
  uint64_t chunk_cost = 0;
  bool unshareable = false;  // a runner refused to share its rows
  // A thread with nothing to do asks a runner to share; runners look
  // between draws without the mutex.
  std::atomic<bool> share_wanted{false};
};

// A band's draws from..to-1 on rows top <= y < bottom.
struct Job {
  Band *band = nullptr;
  uint32_t from = 0, to = 0;
  int top = 0, bottom = 0;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable changed;  // work published, shared or ended
  std::atomic<uint32_t> changes{0};  // counts the notices on `changed`
  bool stop = false;
  bool flushing = false;
  bool drawing = false;  // draws published since the last flush ended
  bool spin = false;     // no more threads than cores: an idle one may spin
  int busy = 0;  // jobs being run or handed over
  Job handed[kMaxThreads];  // rows shared by their runner, not yet taken
  int handed_count = 0;

  std::vector<std::thread> workers;
  int setting = 0;   // SetDrawThreads: 0 the default
  bool any_target = false;
  bool hold = false;
  int running = 1;   // threads drawing, the flushing one included

  std::unique_ptr<Command[]> commands;
  std::unique_ptr<unsigned char[]> arena;
  size_t arena_used = 0;  // recording thread only
  Band bands[kMaxBands];
  int band_count = 0;
  RasterTarget target;     // of every recorded draw
  uint32_t recorded = 0;   // recording thread only
  uint32_t published = 0;  // recording thread only
};

// Never destroyed: a program that exits without EndLibrary must not meet
// the destructor of a running thread.
Queue &Q() {
  static Queue *queue = new Queue;
  return *queue;
}

bool SameTarget(const RasterTarget &a, const RasterTarget &b) {
  return a.pixels == b.pixels && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
         a.kind == b.kind && a.padding_top == b.padding_top;
}

//--- Running -------------------------------------------------------------------

void RunClipped(const RasterTarget &dst, const Command &c, const ClipRect &clip) {
  switch (c.routine) {
    case Routine::kPlain: BlitPlain(dst, clip, c.src, c.x1, c.y1, c.blend); break;
    case Routine::kStretched: BlitStretched(dst, clip, c.src, c.x1, c.y1, c.x2, c.y2, c.blend); break;
    case Routine::kRotated: BlitRotated(dst, clip, c.src, c.cx, c.cy, c.scale, c.angle, c.turn, c.blend); break;
    case Routine::kFill: FillRect(dst, clip, c.x1, c.y1, c.x2, c.y2, c.colour, c.blend); break;
    case Routine::kOutline: OutlineRect(dst, clip, c.x1, c.y1, c.x2, c.y2, c.colour, c.blend); break;
    case Routine::kCustom: c.custom(Q().arena.get() + c.data_offset, dst, clip); break;
  }
}

// Tells the draw threads that work was published, shared or ended: those
// waiting wake, those still spinning see the count move.
void Notify(Queue &q) {
  q.changes.fetch_add(1, std::memory_order_relaxed);
  q.changed.notify_all();
}

void Prefetch(const Command &c) {
  const char *bytes = reinterpret_cast<const char *>(&c);
  for (size_t at = 0; at < sizeof c; at += 64) __builtin_prefetch(bytes + at);
}

// A thread asked for rows: the lower half of the job's rows, from draw
// `next` on, becomes a job of its own, when there are enough of both.
// Rows below have had every draw before `next` already, as the rows kept.
void ShareRows(Queue &q, Job &job, uint32_t next) {
  std::lock_guard<std::mutex> hold(q.mutex);
  Band &b = *job.band;
  if (!b.share_wanted.load(std::memory_order_relaxed)) return;  // another runner of the band shared
  b.share_wanted.store(false, std::memory_order_relaxed);
  if (job.to - next >= 2 && job.bottom - job.top >= 2 * kMinShareRows && q.handed_count < kMaxThreads) {
    const int middle = job.top + (job.bottom - job.top) / 2;
    q.handed[q.handed_count++] = Job{&b, next, job.to, middle, job.bottom};
    b.runners++;
    q.busy++;
    job.bottom = middle;
  } else {
    b.unshareable = true;
  }
  Notify(q);
}

void RunJob(Queue &q, Job &job) {
  const Band &band = *job.band;
  for (uint32_t i = job.from; i < std::min(job.to, job.from + kPrefetchAhead); i++) Prefetch(q.commands[band.list[i]]);
  for (uint32_t i = job.from; i < job.to; i++) {
    if (job.band->share_wanted.load(std::memory_order_relaxed)) ShareRows(q, job, i);
    if (i + kPrefetchAhead < job.to) Prefetch(q.commands[band.list[i + kPrefetchAhead]]);
    const Command &c = q.commands[band.list[i]];
    ClipRect clip = c.clip;
    clip.top = std::max(clip.top, job.top);
    clip.bottom = std::min(clip.bottom, job.bottom);
    if (clip.top < clip.bottom) RunClipped(q.target, c, clip);
  }
  MergeRasterSpanPixels();
}

// The band with the most published work left that no one is drawing;
// nullptr when there is none. Taking the largest first leaves the smallest
// pieces for last, when the threads run out of work one by one. Under the
// mutex.
Band *FreeBand(Queue &q) {
  Band *best = nullptr;
  uint64_t most = 0;
  for (int i = 0; i < q.band_count; i++) {
    Band &b = q.bands[i];
    if (b.runners > 0 || b.visible == b.done) continue;
    const uint64_t left = b.cost_visible - b.cost_done + 1;
    if (left > most) best = &b, most = left;
  }
  return best;
}

// Rows handed over, else a free band's published draws. Under the mutex.
bool TakeJob(Queue &q, Job *job) {
  if (q.handed_count > 0) {
    *job = q.handed[--q.handed_count];
    return true;
  }
  Band *b = FreeBand(q);
  if (!b) return false;
  b->runners = 1;
  b->chunk_end = b->visible;
  b->chunk_cost = b->cost_visible;
  b->unshareable = false;
  q.busy++;
  *job = Job{b, b->done, b->visible, b->top, b->bottom};
  return true;
}

// Under the mutex.
void EndJob(Queue &q, const Job &job) {
  Band &b = *job.band;
  if (--b.runners == 0) {
    b.done = b.chunk_end;
    b.cost_done = b.chunk_cost;
    b.share_wanted.store(false, std::memory_order_relaxed);
  }
  q.busy--;
  if (q.flushing) Notify(q);
}

// Runs jobs while there are any to take; whether there was one. Under the
// mutex (held on return).
bool DrawBands(Queue &q, std::unique_lock<std::mutex> &lock) {
  Job job;
  bool ran = false;
  while (TakeJob(q, &job)) {
    lock.unlock();
    RunJob(q, job);
    lock.lock();
    EndJob(q, job);
    ran = true;
  }
  return ran;
}

// A draw thread that runs out of work while a frame is being drawn watches
// for more for this long before it sleeps: waking a sleeping thread costs
// the waker a system call and the sleeper the time the system takes to run
// it again, and the game's logic between a frame's clear and its first
// draws takes about this long. Between frames it sleeps at once, and so
// it does always when there are more draw threads than cores.
constexpr auto kSpin = std::chrono::microseconds(200);

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits for a notice, under the mutex: the first wait of a frame's drawing
// since the thread last ran a job (*spun false) spins without the mutex
// until a notice comes or kSpin has passed; others sleep. The caller looks
// at the queue again either way.
void AwaitNotice(Queue &q, std::unique_lock<std::mutex> &lock, bool *spun) {
  if (*spun || !q.drawing || !q.spin) {
    q.changed.wait(lock);
    return;
  }
  *spun = true;
  const uint32_t seen = q.changes.load(std::memory_order_relaxed);
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int i = 1; q.changes.load(std::memory_order_relaxed) == seen; i++) {
    CpuRelax();
    if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  lock.lock();
}

// During a flush, with nothing left to take: asks the band being run with
// the most work left to share its rows. Under the mutex.
void AskToShare(Queue &q) {
  Band *best = nullptr;
  uint64_t most = 0;
  for (int i = 0; i < q.band_count; i++) {
    Band &b = q.bands[i];
    if (b.runners == 0 || b.unshareable) continue;
    if (b.share_wanted.load(std::memory_order_relaxed)) return;  // an answer is coming
    const uint64_t left = (b.chunk_cost - b.cost_done) / b.runners + 1;
    if (left > most) best = &b, most = left;
  }
  if (best) best->share_wanted.store(true, std::memory_order_relaxed);
}

void WorkerLoop() {
  Queue &q = Q();
  std::unique_lock<std::mutex> lock(q.mutex);
  bool spun = false;
  while (!q.stop) {
    if (DrawBands(q, lock)) spun = false;
    if (q.stop) break;
    if (q.flushing) AskToShare(q);
    AwaitNotice(q, lock, &spun);
  }
}

void Publish(Queue &q) {
  {
    std::lock_guard<std::mutex> hold(q.mutex);
    for (int i = 0; i < q.band_count; i++) {
      q.bands[i].visible = q.bands[i].listed;
      q.bands[i].cost_visible = q.bands[i].cost_listed;
    }
    q.drawing = true;
  }
  q.published = q.recorded;
  Notify(q);
}

//--- Recording ----------------------------------------------------------------

// With nothing recorded. Under the mutex: a draw thread woken late by the
// last flush may still be looking for a band.
void SetUpBands(Queue &q, const RasterTarget &dst) {
  std::lock_guard<std::mutex> hold(q.mutex);
  q.target = dst;
  const int wanted = q.running * kBandsPerThread;
  q.band_count = std::clamp(dst.height / kMinBandRows, 1, std::min(wanted, kMaxBands));
  for (int i = 0; i < q.band_count; i++) {
    Band &b = q.bands[i];
    b.top = static_cast<int>(int64_t{dst.height} * i / q.band_count);
    b.bottom = static_cast<int>(int64_t{dst.height} * (i + 1) / q.band_count);
    b.listed = b.visible = b.done = 0;
    b.cost_listed = b.cost_visible = b.cost_done = 0;
  }
}

// Makes room for one more draw on `dst`: completes the draws recorded on
// another target, or when the arrays are full.
void RecordOn(Queue &q, const RasterTarget &dst) {
  if (q.recorded > 0 && !SameTarget(q.target, dst)) DrawQueueFlush();
  if (q.recorded == kCapacity) DrawQueueFlush();
  if (q.recorded == 0) SetUpBands(q, dst);
}

// The queue when draws on this target are recorded (the back screen, with
// threads), else nullptr: the caller draws at once.
Queue *Recording(const RasterTarget &dst, const RasterSource *src) {
  Queue &q = Q();
  if (q.running <= 1 || (!q.any_target && DrawTargetHandle() != FERRO_SCREEN_BACK)) return nullptr;
  // A picture drawn on itself must be drawn at once.
  if (src && !src->stable) {
    DrawQueueFlush();
    return nullptr;
  }
  RecordOn(q, dst);
  return &q;
}

// Appends a draw that may write rows y_lo <= y < y_hi (any values) and
// about `width` pixels of each; 0 when those rows lie outside the clip and
// it draws nothing, else 1. The command is written in its slot: the common
// fields here, and by `fill` those its routine reads (the others keep what
// an earlier draw left there, which nothing reads).
template <class Fill>
int Record(Queue &q, Routine routine, const ClipRect &clip, const RasterBlend &blend, double y_lo, double y_hi,
           double width, Fill fill) {
  const double lo = std::max(y_lo, static_cast<double>(clip.top));
  const double hi = std::min(y_hi, static_cast<double>(clip.bottom));
  if (!(lo < hi)) return 0;
  const int top = static_cast<int>(lo), bottom = static_cast<int>(std::ceil(hi));
  const double clip_width = std::max(0, clip.right - clip.left);
  // 0..2^31, where the signed conversion (one instruction) is exact.
  const double cover = width < clip_width ? std::max(width, 0.0) : clip_width;
  const uint64_t columns = static_cast<uint64_t>(static_cast<int64_t>(cover));
  const uint32_t index = q.recorded++;
  Command &c = q.commands[index];
  c.routine = routine;
  c.clip = clip;
  c.blend = blend;
  fill(c);
  int reached = 0;
  for (int i = 0; i < q.band_count; i++) {
    Band &b = q.bands[i];
    if (b.bottom <= top || b.top >= bottom) continue;
    b.list[b.listed++] = index;
    const int rows = std::min(b.bottom, bottom) - std::max(b.top, top);
    b.cost_listed += kDrawCost + columns * static_cast<uint64_t>(rows);
    reached++;
  }
  const bool large = reached >= std::min(kPublishBands, q.band_count);
  if (!q.hold && (q.recorded - q.published >= kPublishEvery || large)) Publish(q);
  return 1;
}

//--- Threads ------------------------------------------------------------------

// FERRO_DRAW_THREADS, 0 when unset; a bad value is logged once a start.
int EnvironmentCount() {
  const char *text = plat::EnvironmentValue("FERRO_DRAW_THREADS");
  if (!text) return 0;
  char *end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end != text && *end == 0 && n >= 1 && n <= kMaxThreads) return static_cast<int>(n);
  WriteLogLine("FERRO_DRAW_THREADS=%.40s is not a thread count from 1 to %d: the default is used", text,
               kMaxThreads);
  return 0;
}

int WantedCount(int setting) {
  if (setting > 0) return setting;
  if (const int env = EnvironmentCount(); env > 0) return env;
  return std::clamp(plat::ProcessorCount(), 1, kDefaultMaxThreads);
}

bool Allocate(Queue &q) {
  // Zeroed: the fields of a slot its draw does not use hold no garbage.
  if (!q.commands) q.commands.reset(new (std::nothrow) Command[kCapacity]());
  if (!q.commands) return false;
  if (!q.arena) q.arena.reset(new (std::nothrow) unsigned char[kArenaBytes]);
  if (!q.arena) return false;
  for (Band &b : q.bands) {
    if (!b.list) b.list.reset(new (std::nothrow) uint32_t[kCapacity]);
    if (!b.list) return false;
  }
  return true;
}

}  // namespace

//--- Routines -----------------------------------------------------------------

int QueueBlitPlain(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, int x, int y,
                   const RasterBlend &blend) {
  Queue *q = Recording(dst, &src);
  if (!q) return BlitPlain(dst, clip, src, x, y, blend);
  return Record(*q, Routine::kPlain, clip, blend, y, static_cast<double>(y) + src.height, src.width, [&](Command &c) {
    c.src = src;
    c.x1 = x, c.y1 = y;
  });
}

int QueueBlitStretched(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, int x1, int y1,
                       int x2, int y2, const RasterBlend &blend) {
  Queue *q = Recording(dst, &src);
  if (!q) return BlitStretched(dst, clip, src, x1, y1, x2, y2, blend);
  return Record(*q, Routine::kStretched, clip, blend, std::min(y1, y2), std::max(y1, y2),
                std::fabs(static_cast<double>(x2) - x1), [&](Command &c) {
                  c.src = src;
                  c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
                });
}

int QueueBlitRotated(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, double cx, double cy,
                     double scale, double angle, bool turn, const RasterBlend &blend) {
  Queue *q = Recording(dst, &src);
  if (!q) return BlitRotated(dst, clip, src, cx, cy, scale, angle, turn, blend);
  // Every corner of the turned picture lies within half its diagonal of
  // the centre (a square root costs less than the sine and cosine of the
  // exact extent); the routine cuts the centre to an integer, and starts
  // and ends a few rows beyond the corners.
  const double w = src.width, h = src.height;
  const double half_diagonal = std::sqrt(w * w + h * h) * std::fabs(scale) / 2;
  const double reach = half_diagonal + kRotatedSlack;
  if (!std::isfinite(reach) || !std::isfinite(cy)) return 0;  // the routine draws nothing either
  return Record(*q, Routine::kRotated, clip, blend, std::floor(cy - reach), std::ceil(cy + reach), 2 * half_diagonal,
                [&](Command &c) {
                  c.src = src;
                  c.cx = cx, c.cy = cy, c.scale = scale, c.angle = angle, c.turn = turn;
                });
}

int QueueFillRect(const RasterTarget &dst, const ClipRect &clip, int x1, int y1, int x2, int y2, uint32_t colour,
                  const RasterBlend &blend) {
  Queue *q = Recording(dst, nullptr);
  if (!q) return FillRect(dst, clip, x1, y1, x2, y2, colour, blend);
  return Record(*q, Routine::kFill, clip, blend, std::min(y1, y2), std::max(y1, y2),
                std::fabs(static_cast<double>(x2) - x1), [&](Command &c) {
                  c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2, c.colour = colour;
                });
}

int QueueOutlineRect(const RasterTarget &dst, const ClipRect &clip, int x1, int y1, int x2, int y2, uint32_t colour,
                     const RasterBlend &blend) {
  Queue *q = Recording(dst, nullptr);
  if (!q) return OutlineRect(dst, clip, x1, y1, x2, y2, colour, blend);
  return Record(*q, Routine::kOutline, clip, blend, std::min(y1, y2), std::max(y1, y2),
                std::fabs(static_cast<double>(x2) - x1), [&](Command &c) {
                  c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2, c.colour = colour;
                });
}

namespace {

size_t ArenaRoom(size_t bytes) { return (bytes + 15) & ~size_t{15}; }

// Records a draw its caller runs, its data copied into the arena.
void RecordCustom(const RasterTarget &dst, const ClipRect &clip, int y_lo, int y_hi, CustomDraw run, const void *data,
                  size_t bytes) {
  Queue &q = Q();
  const size_t room = ArenaRoom(bytes);
  if (q.arena_used + room > kArenaBytes) {
    DrawQueueFlush();
    SetUpBands(q, dst);
  }
  const size_t offset = q.arena_used;
  std::memcpy(q.arena.get() + offset, data, bytes);
  q.arena_used += room;
  Record(q, Routine::kCustom, clip, RasterBlend{}, y_lo, y_hi, clip.right - clip.left, [&](Command &c) {
    c.custom = run;
    c.data_offset = offset;
  });
}

}  // namespace

bool QueueCustomDraw(const RasterTarget &dst, const ClipRect &clip, int y_lo, int y_hi, CustomDraw run,
                     const void *data, size_t bytes) {
  if (ArenaRoom(bytes) > kArenaBytes || !Recording(dst, nullptr)) return false;
  RecordCustom(dst, clip, y_lo, y_hi, run, data, bytes);
  return true;
}

bool QueueRowWork(const RasterTarget &dst, CustomDraw run, const void *data, size_t bytes) {
  Queue &q = Q();
  if (q.running <= 1 || ArenaRoom(bytes) > kArenaBytes || dst.width <= 0 || dst.height <= 0) return false;
  RecordOn(q, dst);
  RecordCustom(dst, ClipRect{0, 0, dst.width, dst.height}, 0, dst.height, run, data, bytes);
  return true;
}

//--- Flush --------------------------------------------------------------------

void DrawQueueFlush() {
  Queue &q = Q();
  if (q.recorded == 0) return;
  Publish(q);
  std::unique_lock<std::mutex> lock(q.mutex);
  q.flushing = true;
  for (;;) {
    DrawBands(q, lock);
    if (q.busy == 0) break;
    AskToShare(q);
    q.changed.wait(lock);
  }
  q.flushing = false;
  q.drawing = false;
  for (int i = 0; i < q.band_count; i++) {
    Band &b = q.bands[i];
    b.listed = b.visible = b.done = 0;
    b.cost_listed = b.cost_visible = b.cost_done = 0;
  }
  q.recorded = q.published = 0;
  q.arena_used = 0;
}

void SourcePixelsChanging() {
  DrawQueueFlush();
  ForgetSourceCovers();
}

//--- Threads ------------------------------------------------------------------

int SetDrawThreadsImpl(int count) {
  if (count < 0 || count > kMaxThreads) return -1;
  Queue &q = Q();
  q.setting = count;
  if (GraphicsStarted()) {
    DrawThreadsStop();
    DrawThreadsStart();
  }
  return 0;
}

int DrawThreadsRunning() { return Q().running; }
void SetDrawQueueAnyTarget(bool on) { Q().any_target = on; }
void SetDrawQueueHoldUntilFlush(bool on) { Q().hold = on; }

void DrawThreadsStart() {
  Queue &q = Q();
  if (!q.workers.empty()) return;
  const int wanted = WantedCount(q.setting);
  q.running = 1;
  if (wanted <= 1) return;
  q.spin = wanted <= plat::ProcessorCount();
  if (!Allocate(q)) {
    WriteLogLine("Draw threads: no memory for the draw queue; drawing on one thread");
    return;
  }
  try {
    while (static_cast<int>(q.workers.size()) < wanted - 1) q.workers.emplace_back(WorkerLoop);
  } catch (const std::system_error &e) {
    WriteLogLine("Draw threads: cannot start a thread (%s); drawing on %d", e.what(),
                 static_cast<int>(q.workers.size()) + 1);
  }
  q.running = static_cast<int>(q.workers.size()) + 1;
}

void DrawThreadsStop() {
  Queue &q = Q();
  DrawQueueFlush();
  {
    std::lock_guard<std::mutex> hold(q.mutex);
    q.stop = true;
  }
  Notify(q);
  for (std::thread &t : q.workers) t.join();
  q.workers.clear();
  q.stop = false;
  q.running = 1;
}

}  // namespace ferro

extern "C" int SetDrawThreads(int count) {
  return ferro::Locked([&] { return ferro::SetDrawThreadsImpl(count); });
}
