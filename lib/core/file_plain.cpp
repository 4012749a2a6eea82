// file_plain.cpp - plain files, and the worker thread that reads them when
// they are opened asynchronously.
//
// Protocol with the worker: the caller waits for `done`, writes the command
// and its arguments, resets `done` and signals `request`; the worker runs
// the command and signals `done`. Reads use explicit offsets, so a seek is
// bookkeeping on the caller's side.
#include "core/file_plain.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/log.h"
#include "core/memory.h"
#include "platform/platform_file.h"

namespace ferro {
namespace {

enum Command : int { kOpen = 0, kCloseFile = 1, kRead = 2, kSeek = 3, kCloseAndEnd = 4 };

// A manual-reset event: stays signalled until reset.
class Event {
 public:
  explicit Event(bool signalled) : signalled_(signalled) {}
  void Signal() {
    std::lock_guard<std::mutex> g(m_);
    signalled_ = true;
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> g(m_);
    signalled_ = false;
  }
  void Wait() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return signalled_; });
  }
  bool IsSignalled() {
    std::lock_guard<std::mutex> g(m_);
    return signalled_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool signalled_;
};

struct ReadRequest {
  void *buffer;
  int64_t position;
  size_t length;
};

struct Worker {
  std::thread thread;
  Event request{false};
  Event done{true};
  int command = 0;
  int64_t result = 0;
  char path[4096] = {};
  ReadRequest read = {};
  int64_t seek_target = 0;
  plat::FileId file = -1;  // the worker's own handle
};

}  // namespace

struct PlainFile {
  plat::FileId file;  // unthreaded files only
  bool threaded;
  bool async;
  int end;
  int64_t position;
  int64_t size;
  Worker *worker;  // threaded files only
  bool read_pending;  // an asynchronous read not yet looked at
};

namespace {

void WorkerMain(Worker *w) {
  for (;;) {
    w->request.Wait();
    w->request.Reset();
    switch (w->command) {
      case kOpen:
        w->file = plat::FileOpenRead(w->path);
        w->result = w->file < 0 ? -1 : 0;
        if (w->result < 0) {
          // Nothing more can come for a file that did not open.
          w->done.Signal();
          return;
        }
        break;
      case kCloseFile:
        w->result = plat::FileClose(w->file);
        w->file = -1;
        break;
      case kRead:
        w->result = plat::FileReadAt(w->file, w->read.position, w->read.buffer, w->read.length);
        break;
      case kSeek:
        w->result = 0;
        break;
      case kCloseAndEnd:
        if (w->file >= 0) plat::FileClose(w->file);
        w->file = -1;
        w->result = 0;
        w->done.Signal();
        return;
    }
    w->done.Signal();
  }
}

// The caller's half of the protocol; the arguments are already in place
// except the command.
void Post(Worker *w, int command) {
  w->command = command;
  w->done.Reset();
  w->request.Signal();
}

void FreeWorker(Worker *w) {
  if (w->thread.joinable()) w->thread.join();
  w->~Worker();
  FERRO_FREE(w);
}

PlainFile *OpenThreaded(PlainFile *f, const char *path) {
  const size_t length = strlen(path);
  // The size comes from a short-lived open; the worker opens its own handle.
  const plat::FileId probe = plat::FileOpenRead(path);
  if (probe < 0) {
    FERRO_FREE(f);
    return nullptr;
  }
  f->size = plat::FileSize(probe);
  plat::FileClose(probe);

  void *block = FERRO_ALLOC_ZERO(sizeof(Worker));
  if (!block || length >= sizeof(Worker::path)) {
    FERRO_FREE(block);
    FERRO_FREE(f);
    return nullptr;
  }
  Worker *w = new (block) Worker;
  try {
    w->thread = std::thread(WorkerMain, w);
  } catch (...) {
    WriteLog("ファイルアクセス専用スレッドの作成に失敗しました\n");
    FreeWorker(w);
    FERRO_FREE(f);
    return nullptr;
  }
  memcpy(w->path, path, length + 1);
  w->done.Wait();
  Post(w, kOpen);
  w->done.Wait();
  if (w->result < 0) {
    // The worker has ended itself; join it before its record goes.
    FreeWorker(w);
    FERRO_FREE(f);
    WriteLog("ファイルのオープンに失敗しました\n");
    return nullptr;
  }
  f->worker = w;
  return f;
}

}  // namespace

PlainFile *PlainOpen(const char *path, bool async) {
  if (!path) return nullptr;
  auto *f = static_cast<PlainFile *>(FERRO_ALLOC_ZERO(sizeof(PlainFile)));
  if (!f) return nullptr;
  f->threaded = async;
  f->async = async;
  f->file = -1;
  if (f->threaded) return OpenThreaded(f, path);
  f->file = plat::FileOpenRead(path);
  if (f->file < 0) {
    FERRO_FREE(f);
    return nullptr;
  }
  f->size = plat::FileSize(f->file);
  if (f->size < 0) {
    plat::FileClose(f->file);
    FERRO_FREE(f);
    return nullptr;
  }
  return f;
}

int PlainClose(PlainFile *f) {
  if (!f) return -1;
  int result = 0;
  if (f->threaded) {
    Worker *w = f->worker;
    w->done.Wait();
    Post(w, kCloseAndEnd);
    w->done.Wait();
    FreeWorker(w);
  } else {
    result = plat::FileClose(f->file);
  }
  FERRO_FREE(f);
  return result;
}

namespace {

// A read that got fewer bytes than it asked for (the file shrank, or the
// read failed) leaves the file just after the last byte that arrived and at
// its end, so the bytes past it, never filled, are not taken for data.
void StopAtShortRead(PlainFile *f, int64_t position, size_t asked, int64_t got) {
  if (got >= 0 && static_cast<uint64_t>(got) >= asked) return;
  f->position = position + (got > 0 ? got : 0);
  f->end = 1;
}

// Takes note of a finished asynchronous read; the worker must be done.
void Settle(PlainFile *f) {
  if (!f->read_pending) return;
  f->read_pending = false;
  const Worker *w = f->worker;
  StopAtShortRead(f, w->read.position, w->read.length, w->result);
}

void WaitAndSettle(PlainFile *f) {
  f->worker->done.Wait();
  Settle(f);
}

}  // namespace

int64_t PlainTell(const PlainFile *f) { return f ? f->position : -1; }
int64_t PlainSize(const PlainFile *f) { return f ? f->size : -1; }

int PlainSeek(PlainFile *f, int64_t offset, int origin) {
  if (!f) return -1;
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = f->position + offset; break;
    case 2: target = f->size + offset; break;
    default: return -1;
  }
  // The platform refuses a position before the start; so do we, for both
  // kinds of file.
  if (target < 0) return -1;
  if (f->threaded) {
    WaitAndSettle(f);
    f->worker->seek_target = target;
    Post(f->worker, kSeek);
  }
  f->position = target;
  f->end = 0;
  return 0;
}

size_t PlainRead(PlainFile *f, void *buffer, size_t element_size, size_t count) {
  if (!f || element_size == 0) return 0;
  if (f->threaded) WaitAndSettle(f);
  if (f->position >= f->size) {
    f->end = 1;
    return 0;
  }
  const size_t remaining = static_cast<size_t>(f->size - f->position) / element_size;
  if (count > remaining) count = remaining;
  if (count == 0) {
    f->end = 1;
    return 0;
  }
  const size_t bytes = count * element_size;
  const int64_t start = f->position;
  f->position += static_cast<int64_t>(bytes);
  if (f->threaded) {
    Worker *w = f->worker;
    w->read = {buffer, start, bytes};
    Post(w, kRead);
    f->read_pending = true;
    // The asynchronous caller is told the whole count now; a short read
    // shows as the end once the file is idle.
    if (f->async) return count;
    WaitAndSettle(f);
    return w->result < 0 ? 0 : static_cast<size_t>(w->result) / element_size;
  }
  const int64_t n = plat::FileReadAt(f->file, start, buffer, bytes);
  StopAtShortRead(f, start, bytes, n);
  return n < 0 ? 0 : static_cast<size_t>(n) / element_size;
}

int PlainEof(const PlainFile *f) { return f && f->end ? -1 : 0; }

int PlainIdle(PlainFile *f) {
  if (!f || !f->threaded) return 1;
  if (!f->worker->done.IsSignalled()) return 0;
  Settle(f);
  return 1;
}

int64_t PlainWait(PlainFile *f) {
  if (!f || !f->threaded) return 0;
  WaitAndSettle(f);
  return f->worker->result;
}

}  // namespace ferro
