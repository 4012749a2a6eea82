// fifo_util.h - FIFOs in place of files, for tests that a probe never waits
// on one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

inline bool MakeFifo(const std::filesystem::path &path) { return mkfifo(path.c_str(), 0600) == 0; }

// Runs `call` on a thread; true when it returns within a few seconds. A call
// stuck opening the FIFO at `fifo` is then set free by opening its other
// end, so a failing test ends instead of hanging (a writer set free so
// meets a closed pipe: ignore SIGPIPE when the call may write).
inline bool ReturnsWithoutBlocking(const std::filesystem::path &fifo, const std::function<void()> &call) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    call();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool in_time = done;
  while (!done) {
    for (int mode : {O_WRONLY, O_RDONLY}) {
      const int fd = open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  return in_time;
}
