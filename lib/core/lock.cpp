// lock.cpp - the library's fair recursive lock.
//
// One atomic word says who holds the lock and whether anyone waits. While
// nobody waits, taking and leaving the lock is a single compare-and-swap
// on it. A thread that must wait sets the waiting flag under the guard
// mutex; from then on every change of the word goes through the guard, so
// the queue decides who is next and nobody overtakes a waiter.
#include "core/lock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "core/log.h"

namespace ferro {
namespace {

constexpr int kQueueSlots = 4096;

// The word: the owner's thread id in the low half (0: nobody), and this
// flag while the queue is not empty.
constexpr uint64_t kWaiters = uint64_t{1} << 32;
constexpr uint64_t kOwnerMask = kWaiters - 1;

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
  std::atomic<uint64_t> word{0};
  int recursion = 0;  // the owner's alone
  std::atomic<bool> initialised{false};
  std::mutex init_mutex;  // guards the one-time creation only
  std::mutex guard;       // the queue, and the word while the flag is set
  QueueSlot queue[kQueueSlots];
  WakeEvent *events = nullptr;
  int waiting = 0;
};

LibraryLockState g_lock;
std::atomic<int> g_next_thread_id{1};
thread_local int t_thread_id = 0;

int ThreadId() {
  if (t_thread_id == 0) t_thread_id = g_next_thread_id.fetch_add(1);
  return t_thread_id;
}

uint64_t OwnerOf(uint64_t word) { return word & kOwnerMask; }

void EnsureInitialised() {
  if (g_lock.initialised.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> g(g_lock.init_mutex);
  if (g_lock.initialised.load(std::memory_order_relaxed)) return;
  g_lock.events = new WakeEvent[kQueueSlots];
  for (int i = 0; i < kQueueSlots; i++) g_lock.queue[i] = {0, &g_lock.events[i]};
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

// Before the guard is let go: the flag goes with an empty queue, so that the
// lock is again taken and left without the guard. Caller holds the guard.
void SettleWaitersFlag() {
  if (g_lock.waiting == 0) g_lock.word.fetch_and(~kWaiters, std::memory_order_release);
}

// The lock is held by someone else, or others wait for it. Returns false
// only when give_up is set while waiting.
[[gnu::noinline]] bool AcquireQueued(int self, int timeout_step_ms, const std::atomic<int> *give_up) {
  EnsureInitialised();
  for (;;) {
    g_lock.guard.lock();
    // With the flag set the word no longer changes without the guard: an
    // owner that leaves now comes here to hand the lock on.
    const uint64_t word = g_lock.word.fetch_or(kWaiters, std::memory_order_acquire);
    bool mine = false;
    if (OwnerOf(word) == 0) {
      if (g_lock.waiting == 0) {
        mine = true;
      } else if (g_lock.queue[0].thread_id == self) {
        RemoveQueueSlot(0);
        mine = true;
      }
    }
    if (mine) {
      g_lock.recursion = 1;
      g_lock.word.store(static_cast<uint64_t>(self) | (g_lock.waiting > 0 ? kWaiters : 0), std::memory_order_relaxed);
      g_lock.guard.unlock();
      return true;
    }
    if (give_up && give_up->load()) {
      SettleWaitersFlag();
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

// timeout_step_ms < 0: wait without limit. Returns false only when give_up
// is set while waiting.
bool Acquire(int timeout_step_ms, const std::atomic<int> *give_up) {
  const int self = ThreadId();
  uint64_t word = g_lock.word.load(std::memory_order_relaxed);
  // Only this thread ever puts its own id in the word.
  if (OwnerOf(word) == static_cast<uint64_t>(self)) {
    g_lock.recursion++;
    return true;
  }
  word = 0;
  if (g_lock.word.compare_exchange_strong(word, static_cast<uint64_t>(self), std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
    g_lock.recursion = 1;
    return true;
  }
  return AcquireQueued(self, timeout_step_ms, give_up);
}

// Clears the owner; the head of the queue, if any, is woken to take the
// lock. Caller holds the guard and has set the flag or owns the lock.
WakeEvent *ClearOwner() {
  g_lock.recursion = 0;
  g_lock.word.store(g_lock.waiting > 0 ? kWaiters : 0, std::memory_order_release);
  return g_lock.waiting > 0 ? g_lock.queue[0].event : nullptr;
}

void Wake(WakeEvent *event) {
  if (!event) return;
  // The head stays at the head until it takes the lock, so its event is
  // still its own here.
  event->Signal();
  std::this_thread::yield();
}

// The outermost release with waiters queued: the lock passes to the head.
[[gnu::noinline]] void HandOn() {
  WakeEvent *wake = nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock.guard);
    wake = ClearOwner();
  }
  Wake(wake);
}

// A release by a thread that does not hold the lock (one that ended
// holding it, say) counts against the owner's depth, as the owner's own.
[[gnu::noinline]] void ReleaseForOwner() {
  WakeEvent *wake = nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock.guard);
    const uint64_t word = g_lock.word.fetch_or(kWaiters, std::memory_order_acquire);
    if (OwnerOf(word) != 0 && --g_lock.recursion <= 0) {
      wake = ClearOwner();
    } else {
      SettleWaitersFlag();
    }
  }
  Wake(wake);
}

}  // namespace

int CurrentThreadId() { return ThreadId(); }

void LockAcquire() { Acquire(-1, nullptr); }

bool LockAcquireOrGiveUp(const std::atomic<int> *give_up) { return Acquire(1000, give_up); }

void LockRelease() {
  const uint64_t self = static_cast<uint64_t>(ThreadId());
  const uint64_t owner = OwnerOf(g_lock.word.load(std::memory_order_relaxed));
  if (owner == 0) return;  // not held: a stray release
  if (owner != self) {
    ReleaseForOwner();
    return;
  }
  if (--g_lock.recursion > 0) return;
  uint64_t word = self;
  if (g_lock.word.compare_exchange_strong(word, 0, std::memory_order_release, std::memory_order_relaxed)) return;
  HandOn();
}

void LockLeaveQueue() {
  if (!g_lock.initialised.load(std::memory_order_acquire)) return;
  const int self = ThreadId();
  WakeEvent *wake = nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock.guard);
    for (int i = 0; i < g_lock.waiting; i++) {
      if (g_lock.queue[i].thread_id != self) continue;
      RemoveQueueSlot(i);
      const bool held = OwnerOf(g_lock.word.load(std::memory_order_relaxed)) != 0;
      if (i == 0 && g_lock.waiting > 0 && !held) wake = g_lock.queue[0].event;
      break;
    }
    SettleWaitersFlag();
  }
  if (wake) wake->Signal();
}

// Every outermost release clears the owner, so there is nothing to forget.
// The wake events stay for the rest of the process: a thread that called in
// while the library was ending may be queued, or about to queue, on one of
// them, and freeing it would leave that thread waiting on nothing. Such a
// thread simply gets the lock when its turn comes.
void LockDestroy() {}

int LockWaitingCount() {
  if (!g_lock.initialised.load()) return 0;
  std::lock_guard<std::mutex> g(g_lock.guard);
  return g_lock.waiting;
}

int LockOwner() {
  const uint64_t owner = OwnerOf(g_lock.word.load());
  return owner == 0 ? -1 : static_cast<int>(owner);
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
