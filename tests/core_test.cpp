// Library core: the lock, handles, random numbers, the log and the tracker.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/handle.h"
#include "core/library.h"
#include "core/lock.h"
#include "core/log.h"
#include "core/memory.h"
#include "ferro.h"
#include "platform/headless.h"
#include "platform/platform.h"

using namespace ferro;

namespace {

void WaitUntil(const std::function<bool()> &condition) {
  for (int i = 0; i < 5000 && !condition(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(condition());
}

std::string ReadFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

//--- LibraryLock ----------------------------------------------------------------

TEST(LibraryLock, OwnerReentersAndReleasesOnlyAtTheOutermostLevel) {
  LockAcquire();
  LockAcquire();
  LockRelease();
  std::atomic<bool> got{false};
  std::thread other([&] {
    LockAcquire();
    got = true;
    LockRelease();
  });
  WaitUntil([] { return LockWaitingCount() == 1; });
  EXPECT_FALSE(got.load());  // still held once
  LockRelease();
  other.join();
  EXPECT_TRUE(got.load());
}

TEST(LibraryLock, WaitersGetTheLockInArrivalOrder) {
  constexpr int kThreads = 6;
  std::mutex order_mutex;
  std::vector<int> order;
  LockAcquire();
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&, i] {
      LockAcquire();
      {
        std::lock_guard<std::mutex> g(order_mutex);
        order.push_back(i);
      }
      LockRelease();
    });
    // Let thread i queue before thread i + 1 arrives.
    WaitUntil([&] { return LockWaitingCount() == i + 1; });
  }
  LockRelease();
  // A newcomer arriving just after the release must queue behind them all.
  std::thread late([&] {
    LockAcquire();
    std::lock_guard<std::mutex> g(order_mutex);
    order.push_back(kThreads);
    LockRelease();
  });
  for (auto &t : threads) t.join();
  late.join();
  std::vector<int> expected;
  for (int i = 0; i < kThreads; i++) expected.push_back(i);
  // The newcomer can only come last or (if it arrived after every waiter
  // had left) last anyway.
  expected.push_back(kThreads);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(LockWaitingCount(), 0);
  EXPECT_EQ(LockOwner(), -1);
}

TEST(LibraryLock, GivingUpWhileQueuedLeavesTheQueueClean) {
  std::atomic<int> give_up{0};
  LockAcquire();
  std::atomic<bool> result{true};
  std::thread t([&] {
    result = LockAcquireOrGiveUp(&give_up);
    LockLeaveQueue();
  });
  WaitUntil([] { return LockWaitingCount() == 1; });
  give_up = 1;
  LockRelease();  // wakes the head, which sees the request and gives up
  t.join();
  // It may have taken the lock before seeing the request; either way the
  // queue is empty afterwards.
  if (result) LockRelease();
  EXPECT_EQ(LockWaitingCount(), 0);
}

// Taken and left without the guard while nobody waits, through the queue
// otherwise: under contention the two ways must never let two threads in.
TEST(LibraryLock, ThreadsNeverHoldItTogetherWhetherTheyQueueOrNot) {
  constexpr int kThreads = 4, kRounds = 4000;
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0};
  int count = 0;  // guarded by the library lock alone
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; i++) {
        LockAcquire();
        LockAcquire();
        if (inside.exchange(true)) overlaps++;
        count++;
        if (i % 64 == 0) std::this_thread::yield();  // let others queue
        inside = false;
        LockRelease();
        LockRelease();
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(count, kThreads * kRounds);
  EXPECT_EQ(LockWaitingCount(), 0);
  EXPECT_EQ(LockOwner(), -1);
}

// A thread that ended holding the lock: a release from another thread lets
// the queue go on.
TEST(LibraryLock, ReleaseFromAnotherThreadFreesALockWhoseOwnerEnded) {
  int ended_owner = 0;
  std::thread holder([&] {
    LockAcquire();
    ended_owner = CurrentThreadId();
  });
  holder.join();
  EXPECT_EQ(LockOwner(), ended_owner);
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    LockAcquire();
    got = true;
    LockRelease();
  });
  WaitUntil([] { return LockWaitingCount() == 1; });
  LockRelease();
  WaitUntil([&] { return got.load(); });
  if (!got) {
    waiter.detach();  // still waiting for a lock no one will free
    return;
  }
  waiter.join();
  EXPECT_EQ(LockOwner(), -1);
  EXPECT_EQ(LockWaitingCount(), 0);
}

//--- Handles --------------------------------------------------------------------

TEST(HandleTable, HandlesCarryKindCheckAndSlot) {
  static HandleTable<int, 8> table(kHandleGraph);
  int a = 1, b = 2;
  const int ha = table.Add(&a);
  const int hb = table.Add(&b);
  EXPECT_EQ(ha, 0x08000000);
  EXPECT_EQ(hb, 0x08010001);
  EXPECT_EQ(table.Get(ha), &a);
  EXPECT_EQ(table.Get(hb), &b);

  struct Case {
    int handle;
    const char *why;
  } rejected[] = {
      {-1, "negative"},
      {MakeHandle(kHandleSound, 0, 0), "wrong kind"},
      {MakeHandle(kHandleGraph, 0, 8), "slot past the table"},
      {MakeHandle(kHandleGraph, 0, 5), "empty slot"},
      {MakeHandle(kHandleGraph, 1, 0), "wrong check number"},
  };
  for (const Case &c : rejected) EXPECT_EQ(table.Get(c.handle), nullptr) << c.why;
}

TEST(HandleTable, ReleasedSlotIsReusedWithANewCheckAndTheOldHandleFails) {
  static HandleTable<int, 8> table(kHandleSound);
  int a = 1;
  const int first = table.Add(&a);
  EXPECT_EQ(table.Remove(first), &a);
  EXPECT_EQ(table.area_end(), 0);
  const int second = table.Add(&a);
  EXPECT_EQ(HandleSlotOf(second), 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(table.Get(first), nullptr);
  EXPECT_EQ(table.Remove(first), nullptr);  // touches nothing
  EXPECT_EQ(table.live(), 1);
}

TEST(HandleTable, CheckNumberWrapsFrom2047To0) {
  static HandleTable<int, 4> table(kHandleFont);
  int a = 0;
  for (int i = 0; i < 2047; i++) table.Remove(table.Add(&a));
  const int last = table.Add(&a);
  EXPECT_EQ(HandleCheckOf(last), 2047);
  table.Remove(last);
  EXPECT_EQ(HandleCheckOf(table.Add(&a)), 0);
}

TEST(HandleTable, FullAreaEndFallsBackToTheFirstFreeSlotAndAreaEndShrinks) {
  static HandleTable<int, 4> table(kHandleGraph);
  int r[4];
  int h[4];
  for (int i = 0; i < 4; i++) h[i] = table.Add(&r[i]);
  EXPECT_EQ(table.Add(&r[0]), -1);  // full
  table.Remove(h[1]);
  EXPECT_EQ(HandleSlotOf(table.Add(&r[1])), 1);
  table.Remove(h[3]);
  table.Remove(h[2]);
  EXPECT_EQ(table.area_end(), 2);
}

//--- Random numbers --------------------------------------------------------------

TEST(Random, NeverSeededEqualsSeed4357AndStartsWithTheLegacyWords) {
  RandomForgetSeed();
  std::vector<uint32_t> unseeded;
  for (int i = 0; i < 700; i++) unseeded.push_back(NextRandomWord());  // crosses a block
  SeedRandomImpl(4357);
  std::vector<uint32_t> seeded;
  for (int i = 0; i < 700; i++) seeded.push_back(NextRandomWord());
  EXPECT_EQ(unseeded, seeded);
  EXPECT_EQ(seeded[0], 2867219139u);
  EXPECT_EQ(seeded[1], 1585203162u);
  EXPECT_EQ(seeded[2], 3113124129u);
}

TEST(Random, RandomUpToStaysInRange) {
  SeedRandom(12345);
  bool seen[2] = {};
  for (int i = 0; i < 1000; i++) {
    EXPECT_EQ(RandomUpTo(0), 0);
    const int r = RandomUpTo(1);
    ASSERT_TRUE(r == 0 || r == 1);
    seen[r] = true;
    const int big = RandomUpTo(0x7FFFFFFF);
    EXPECT_GE(big, 0);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

//--- Log ---------------------------------------------------------------------------

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    SetLogDisabled(false);
    SetLogFolder(cwd);
    headless::SetClock(1000);
    CreateLogFile();
  }
  void TearDown() override { SetLogFolder(""); }
};

TEST_F(LogFile, LinesGetOneStampIndentationAndCrLf) {
  headless::AdvanceClock(25);
  WriteLog("a");
  WriteLog("b\n");
  LogIndentIncrease();
  LogIndentIncrease();
  WriteLog("two\nlines\n");
  LogIndentDecrease();
  LogIndentDecrease();
  LogIndentDecrease();  // stops at 0
  WriteLog("x\r\ny\n");
  EXPECT_EQ(LogIndent(), 0);
  // A line feed that already has its CR leaves the rest untouched.
  EXPECT_EQ(ReadFile("Log.txt"), "25:ab\r\n25:\t\ttwo\r\nlines\r\n25:x\r\ny\n");
}

TEST_F(LogFile, IndentChangesFromManyThreadsAreNeitherLostNorNegative) {
  // The public calls take no lock: threads change the level side by side
  // while a watcher reads it (and, while it stays small, another writes
  // lines).
  auto run = [](void (*changes)(), bool with_lines) {
    std::atomic<bool> running{true};
    std::atomic<int> lowest{LogIndent()};
    std::thread watcher([&] {
      while (running) lowest = std::min(lowest.load(), LogIndent());
    });
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
      threads.emplace_back([&] {
        // Started together, so that the changes overlap.
        ready++;
        while (ready < 4) std::this_thread::yield();
        changes();
      });
    }
    if (with_lines) {
      threads.emplace_back([] {
        for (int i = 0; i < 200; i++) Locked([] { return WriteLog("line\n"); });
      });
    }
    for (std::thread &t : threads) t.join();
    running = false;
    watcher.join();
    return lowest.load();
  };
  // One decrease too many each round: the level stops at 0.
  EXPECT_GE(run([] {
    for (int i = 0; i < 1000000; i++) IncreaseLogIndent(), DecreaseLogIndent(), DecreaseLogIndent();
  }, true), 0);
  EXPECT_EQ(LogIndent(), 0);
  // Balanced changes from 1 never reach 0 and leave 1.
  IncreaseLogIndent();
  EXPECT_GE(run([] {
    for (int i = 0; i < 1000000; i++) IncreaseLogIndent();
    for (int i = 0; i < 1000000; i++) DecreaseLogIndent();
  }, false), 1);
  EXPECT_EQ(LogIndent(), 1);
  DecreaseLogIndent();
}

TEST_F(LogFile, ShiftJisTrailBytesAreNotTakenForLineFeeds) {
  // 0x8A 0x0A is not a character, but a lead byte must swallow the next byte
  // whatever it is; "表" (0x95 0x5C) keeps its backslash-valued trail byte.
  WriteLog("表\n");
  EXPECT_EQ(ReadFile("Log.txt"), "0:\x95\x5C\r\n");
}

TEST_F(LogFile, DisabledLogWritesNothing) {
  SetLogDisabled(true);
  EXPECT_EQ(WriteLog("hidden\n"), -1);
  SetLogDisabled(false);
  EXPECT_EQ(ReadFile("Log.txt"), "");
}

//--- Memory tracker ------------------------------------------------------------------

TEST(MemoryTracker, BlockLineShowsPrintableBytesAndHex) {
  char *p = static_cast<char *>(FERRO_ALLOC(3));
  ASSERT_NE(p, nullptr);
  p[0] = 'a';
  p[1] = 'b';
  p[2] = 0;
  char line[512];
  FormatBlockLine(p, line, sizeof line);
  const std::string s = line;
  EXPECT_EQ(s.substr(0, 20), "\tsize:3(0.003kb)  fi");
  EXPECT_NE(s.find("core_test.cpp"), std::string::npos);
  EXPECT_NE(s.find("data:<ab.> [61 62 00]\n"), std::string::npos) << s;
  FERRO_FREE(p);
}

TEST(MemoryTracker, TotalsFollowAllocationsAndFreeOfNullIsZero) {
  const long bytes = TrackedBytes(), blocks = TrackedBlocks();
  void *a = FERRO_ALLOC(100);
  void *b = FERRO_ALLOC_ZERO(28);
  EXPECT_EQ(TrackedBytes(), bytes + 128);
  EXPECT_EQ(TrackedBlocks(), blocks + 2);
  EXPECT_EQ(static_cast<unsigned char *>(b)[27], 0);
  FERRO_FREE(a);  // not the newest
  FERRO_FREE(b);
  EXPECT_EQ(TrackedBytes(), bytes);
  EXPECT_EQ(TrackedBlocks(), blocks);
  EXPECT_EQ(TrackedFree(nullptr), 0);
}

//--- The C boundary ------------------------------------------------------------------

// Whatever the implementation throws stays on this side of extern "C": the
// call fails with its failure value, the lock is free again and the log
// says why.
TEST_F(LogFile, ExceptionsStopAtTheCallFrame) {
  struct Case {
    const char *name;
    std::function<int()> body;
    int failure;
    const char *logged;
  };
  const Case cases[] = {
      {"std::bad_alloc", []() -> int { throw std::bad_alloc(); }, -1, "メモリの確保に失敗したため処理を中断しました\r\n"},
      {"std::length_error", []() -> int { throw std::length_error("too long"); }, -1,
       "処理中に例外が発生したため中断しました : too long\r\n"},
      {"an int", []() -> int { throw 7; }, -1, "処理中に例外が発生したため中断しました\r\n"},
      {"a call that fails with 0", []() -> int { return std::string().at(1); }, 0, "処理中に例外が発生したため中断しました : "},
  };
  for (const Case &c : cases) {
    std::remove("Log.txt");
    CreateLogFile();
    const int result = c.failure == -1 ? Locked(c.body) : Locked(c.body, c.failure);
    EXPECT_EQ(result, c.failure) << c.name;
    EXPECT_EQ(LockOwner(), -1) << c.name;
    EXPECT_NE(ReadFile("Log.txt").find(c.logged), std::string::npos) << c.name << ": " << ReadFile("Log.txt");
  }
  EXPECT_EQ(Locked([] { return 5; }), 5);
}

// A fatal error shuts the library down, then hands its message to the
// program's handler; the process ends with -1 unless the handler ends it.
TEST(FatalErrorDeathTest, TheProgramsHandlerSeesTheMessageBeforeTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalError("gone"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        SetFatalErrorHandler([](const char *message) {
          std::fprintf(stderr, "handler: %s\n", message);
          std::fflush(stderr);
          _exit(3);
        });
        FatalError("gone");
      },
      ::testing::ExitedWithCode(3), "handler: gone");
  EXPECT_EXIT(
      {
        SetFatalErrorHandler([](const char *) {});
        FatalErrorFormat("gone %d", 2);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(SetFatalErrorHandler(nullptr), 0);
}

//--- Start-up and messages ---------------------------------------------------------

TEST(Lifecycle, ProcessMessageBeforeStartUpIsZeroAndAfterCloseAlwaysMinusOne) {
  headless::Reset();
  EXPECT_EQ(ProcessMessage(), 0);
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  EXPECT_EQ(ProcessMessage(), 0);
  headless::CloseWindow();
  EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_EQ(WaitMilliseconds(100), 0);
  EXPECT_EQ(EndLibrary(), 0);
}

TEST(Lifecycle, StartsAgainAfterEndAndWaitsOnTheVirtualClock) {
  headless::Reset();
  ASSERT_EQ(InitLibrary(), 0);
  const int before = GetMillisecondCount(0);
  EXPECT_EQ(WaitMilliseconds(250), 0);
  const int waited = GetMillisecondCount(0) - before;
  EXPECT_GE(waited, 250);
  EXPECT_LE(waited, 252);
  EXPECT_EQ(GetMicrosecondCount(0), static_cast<uint64_t>(GetMillisecondCount(0)) * 1000u);
  EXPECT_EQ(GetMicrosecondCount(1), GetMicrosecondCount(0));  // the CPU counter is not virtual
  EXPECT_EQ(EndLibrary(), 0);
  EXPECT_EQ(LockOwner(), -1);
}

// The game paces frames and dates scores with these, so on the headless
// back-end they must follow the virtual clock like the rest of the library.
TEST(Clock, SleepAndWallClockFollowTheVirtualClock) {
  headless::Reset();
  headless::SetUtcBase(1'700'000'000'000);
  const int before = GetMillisecondCount(0);
  EXPECT_EQ(SleepMilliseconds(40), 0);
  EXPECT_EQ(GetMillisecondCount(0) - before, 40);
  EXPECT_EQ(GetUtcMilliseconds(), 1'700'000'000'000 + GetMillisecondCount(0));
  headless::SetUtcBase(0);
}

TEST(Lifecycle, SecondInstanceIsRefusedWhileTheFirstHoldsTheName) {
  headless::Reset();
  ASSERT_TRUE(plat::InstanceLockAcquire("first"));
  EXPECT_EQ(InitLibrary(), -1);
  EXPECT_EQ(ProcessMessage(), -1);  // the end was requested
  plat::InstanceLockRelease();
  ASSERT_EQ(InitLibrary(), 0);
  EXPECT_EQ(EndLibrary(), 0);
}

// A thread that calls in while the library ends (a loading thread, say)
// waits on its wake event; ending the library must let it through, not
// pull the event away from under it.
TEST(Lifecycle, ThreadQueuedWhileTheLibraryEndsGetsTheLockAfterwards) {
  headless::Reset();
  ASSERT_EQ(InitLibrary(), 0);
  LockAcquire();
  std::atomic<int> count{-1};
  std::thread caller([&] { count = GetMillisecondCount(0); });
  WaitUntil([] { return LockWaitingCount() == 1; });
  EXPECT_EQ(EndLibrary(), 0);
  LockRelease();
  caller.join();
  EXPECT_GE(count.load(), 0);
  EXPECT_EQ(LockWaitingCount(), 0);
  EXPECT_EQ(LockOwner(), -1);
}
