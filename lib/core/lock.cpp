// lock.cpp - the library's fair recursive lock.
#include "core/lock.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "core/log.h"

namespace ferro {
namespace {

constexpr int kQueueSlots = 4096;

// A manual-reset event: stays signalled until reset.
struct WakeEvent {
  std::mutex m;
  std::condition_variable cv;
  bool signalled = false;

  void Signal() {
    std::lock_guard<std::mutex> g(m);
    signalled = true;
    cv.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> g(m);
    signalled = false;
  }
  // false on time-out.
  bool Wait(int timeout_ms) {
    std::unique_lock<std::mutex> g(m);
    if (timeout_ms < 0) {
      cv.wait(g, [this] { return signalled; });
      return true;
    }
    return cv.wait_for(g, std::chrono::milliseconds(timeout_ms), [this] { return signalled; });
  }
};

struct QueueSlot {
  int thread_id;
  WakeEvent *event;
};

struct LibraryLockState {
  std::atomic<bool> initialised{false};
  std::mutex init_mutex;  // guards the one-time creation only
  std::mutex guard;
  int held = 0;
  int owner = -1;
  int recursion = 0;
  QueueSlot queue[kQueueSlots];
  WakeEvent *events = nullptr;
  int waiting = 0;
};

LibraryLockState g_lock;
std::atomic<int> g_next_thread_id{1};

void EnsureInitialised() {
  if (g_lock.initialised.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> g(g_lock.init_mutex);
  if (g_lock.initialised.load(std::memory_order_relaxed)) return;
  g_lock.events = new WakeEvent[kQueueSlots];
  for (int i = 0; i < kQueueSlots; i++) g_lock.queue[i] = {0, &g_lock.events[i]};
  g_lock.held = 0;
  g_lock.owner = -1;
  g_lock.recursion = 0;
  g_lock.waiting = 0;
  g_lock.initialised.store(true, std::memory_order_release);
}

// Removes queue slot `index`, keeping every event owned by exactly one slot.
// Caller holds the guard.
void RemoveQueueSlot(int index) {
  WakeEvent *freed = g_lock.queue[index].event;
  for (int i = index; i < g_lock.waiting - 1; i++) g_lock.queue[i] = g_lock.queue[i + 1];
  g_lock.queue[g_lock.waiting - 1] = {0, freed};
  g_lock.waiting--;
}

void TakeOwnership(int self) {
  g_lock.recursion++;
  g_lock.held = 1;
  g_lock.owner = self;
}

// timeout_step_ms < 0: wait without limit. Returns false only when give_up
// is set while waiting.
bool Acquire(int timeout_step_ms, const std::atomic<int> *give_up) {
  EnsureInitialised();
  const int self = CurrentThreadId();
  for (;;) {
    g_lock.guard.lock();
    bool mine = false;
    if (g_lock.held) {
      mine = g_lock.owner == self;
    } else if (g_lock.waiting == 0 || g_lock.owner == self) {
      mine = true;
    } else if (g_lock.queue[0].thread_id == self) {
      RemoveQueueSlot(0);
      mine = true;
    }
    if (mine) {
      TakeOwnership(self);
      g_lock.guard.unlock();
      return true;
    }
    if (give_up && give_up->load()) {
      g_lock.guard.unlock();
      return false;
    }
    if (g_lock.waiting == kQueueSlots) {
      g_lock.guard.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // Queue up unless we are queued already (a time-out while waiting).
    WakeEvent *event = nullptr;
    for (int i = 0; i < g_lock.waiting; i++) {
      if (g_lock.queue[i].thread_id == self) event = g_lock.queue[i].event;
    }
    if (!event) {
      g_lock.queue[g_lock.waiting].thread_id = self;
      event = g_lock.queue[g_lock.waiting].event;
      g_lock.waiting++;
    }
    g_lock.guard.unlock();
    if (event->Wait(timeout_step_ms)) event->Reset();
  }
}

}  // namespace

int CurrentThreadId() {
  thread_local int id = g_next_thread_id.fetch_add(1);
  return id;
}

void LockAcquire() { Acquire(-1, nullptr); }

bool LockAcquireOrGiveUp(const std::atomic<int> *give_up) { return Acquire(1000, give_up); }

void LockRelease() {
  if (!g_lock.initialised.load(std::memory_order_acquire)) return;
  WakeEvent *wake = nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock.guard);
    if (g_lock.recursion <= 0) return;  // not held: a stray release
    if (g_lock.recursion == 1) {
      g_lock.held = 0;
      g_lock.owner = -1;
      if (g_lock.waiting > 0) wake = g_lock.queue[0].event;
    }
    g_lock.recursion--;
  }
  if (wake) {
    // The head stays at the head until it takes the lock, so its event is
    // still its own here.
    wake->Signal();
    std::this_thread::yield();
  }
}

void LockLeaveQueue() {
  if (!g_lock.initialised.load(std::memory_order_acquire)) return;
  const int self = CurrentThreadId();
  WakeEvent *wake = nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock.guard);
    for (int i = 0; i < g_lock.waiting; i++) {
      if (g_lock.queue[i].thread_id != self) continue;
      RemoveQueueSlot(i);
      if (i == 0 && g_lock.waiting > 0 && !g_lock.held) wake = g_lock.queue[0].event;
      break;
    }
  }
  if (wake) wake->Signal();
}

// The wake events stay for the rest of the process: a thread that called in
// while the library was ending may be queued, or about to queue, on one of
// them, and freeing it would leave that thread waiting on nothing. Such a
// thread simply gets the lock when its turn comes.
void LockDestroy() {
  if (!g_lock.initialised.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> g(g_lock.guard);
  if (g_lock.held || g_lock.waiting > 0) return;
  g_lock.owner = -1;
  g_lock.recursion = 0;
}

int LockWaitingCount() {
  if (!g_lock.initialised.load()) return 0;
  std::lock_guard<std::mutex> g(g_lock.guard);
  return g_lock.waiting;
}

int LockOwner() {
  if (!g_lock.initialised.load()) return -1;
  std::lock_guard<std::mutex> g(g_lock.guard);
  return g_lock.owner;
}

void LogEscapedException() noexcept {
  try {
    // The frame's guard is gone by now; the log is written under the lock
    // like every other line.
    LockGuard guard;
    try {
      throw;
    } catch (const std::bad_alloc &) {
      WriteLog("メモリの確保に失敗したため処理を中断しました\n");
    } catch (const std::exception &e) {
      WriteLogLine("処理中に例外が発生したため中断しました : %s", e.what());
    } catch (...) {
      WriteLog("処理中に例外が発生したため中断しました\n");
    }
  } catch (...) {
    // The log could not take it either; the call still fails cleanly.
  }
}

}  // namespace ferro
