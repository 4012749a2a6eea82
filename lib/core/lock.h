// lock.h - LibraryLock, the one recursive, fair lock around every public call.
//
// Threads queue in arrival order (4096 slots, each with its own wake event)
// and the lock passes to the head of the queue on release, so a thread that
// arrives just as the owner leaves never overtakes one that was waiting.
// While nobody waits, taking and leaving it touches one atomic word.
#pragma once

#include <atomic>
#include <utility>

namespace ferro {

void LockAcquire();
void LockRelease();
// End of the library. Nothing is freed: the wake events are kept, so threads
// still calling in are safe, and a lock nobody holds has no owner to forget.
void LockDestroy();

// The message thread's variant: waits in steps of at most 1000 ms and gives
// up (returning false) once *give_up becomes non-zero.
bool LockAcquireOrGiveUp(const std::atomic<int> *give_up);
// Removes the calling thread's entry from the wait queue, if it has one.
void LockLeaveQueue();

// A small, stable id for the calling thread (never -1 or 0).
int CurrentThreadId();

// Test hooks.
int LockWaitingCount();
int LockOwner();

class LockGuard {
 public:
  LockGuard() { LockAcquire(); }
  ~LockGuard() { LockRelease(); }
  LockGuard(const LockGuard &) = delete;
  LockGuard &operator=(const LockGuard &) = delete;
};

// Logs an exception that reached a call frame (the one being handled).
void LogEscapedException() noexcept;

// The call frame of a public operation: lock, run, unlock. No exception may
// cross the C boundary: one that reaches the frame is logged and the call
// returns its failure value (-1 unless the operation says otherwise).
template <class F, class R = decltype(std::declval<F &>()())>
R Locked(F &&f, R failure = static_cast<R>(-1)) {
  try {
    LockGuard guard;
    return f();
  } catch (...) {
    LogEscapedException();
    return failure;
  }
}

}  // namespace ferro
