// memory.cpp - the memory tracker: a 64-byte header in front of every block,
// the blocks in a doubly linked list (newest first), and running totals.
#include "core/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/log.h"

namespace ferro {
namespace {

// Each block is laid out as this 64-byte header followed by the caller's bytes, and the caller
// only ever sees the address just past the header. The name keeps the last 15 characters of the
// source file, and line and size are what the allocation macros passed in.
struct BlockHeader {
  char name[16];
  uint16_t id;
  int16_t line;
  int32_t size;
  BlockHeader *next;      // next older block
  BlockHeader *previous;  // next newer block
  // Fills the header out to exactly 64 bytes whatever the pointer size: on a 64-bit build this is
  // 64 - 24 - 16 = 24 bytes, and on a 32-bit build it is 32.
  char pad[64 - 16 - 2 - 2 - 4 - 2 * sizeof(void *)];
};
static_assert(sizeof(BlockHeader) == 64, "the tracker's header is 64 bytes");

struct Tracker {
  // `sentinel.previous` is the newest block; the list ends in the sentinel.
  BlockHeader sentinel{};
  // Set by the first LinkNewest, which then clears the sentinel's links before using them.
  bool linked = false;
  // Wraps to 0 after 65535, so block IDs repeat in long runs.
  uint16_t next_id = 0;
  long bytes = 0;
  long blocks = 0;
  // Raised by TrackedAlloc whenever bytes passes it. Never lowered by a free; only
  // ResetTrackedBytesPeak lowers it.
  long peak_bytes = 0;
  std::recursive_mutex mutex;  // callers hold the library lock; this keeps
                               // the list sound for any that do not
};
Tracker g_tracker;

// Only valid for pointers returned by TrackedAlloc, because it simply steps back over the header.
BlockHeader *HeaderOf(const void *p) {
  return reinterpret_cast<BlockHeader *>(const_cast<char *>(static_cast<const char *>(p)) - sizeof(BlockHeader));
}

// Keeps the tail of the path. For example, "lib/core/memory.cpp" (19 characters) starts at offset
// 4, giving "core/memory.cpp". Zeroing all 16 bytes first and copying at most 15 keeps the name
// NUL-terminated.
void SetName(BlockHeader *h, const char *file) {
  memset(h->name, 0, sizeof h->name);
  if (!file) return;
  const size_t n = strlen(file);
  const char *tail = n > 14 ? file + n - 15 : file;
  strncpy(h->name, tail, 15);
}

// List invariant: the newest block has previous == nullptr, the oldest block's next is &sentinel,
// and sentinel.previous is nullptr only while the list is empty.
void LinkNewest(BlockHeader *h) {
  Tracker &t = g_tracker;
  if (!t.linked) {
    t.sentinel.next = nullptr;
    t.sentinel.previous = nullptr;
    t.linked = true;
  }
  // sentinel.previous points at the newest; the oldest's next is the sentinel
  BlockHeader *newest = t.sentinel.previous;
  h->next = newest ? newest : &t.sentinel;
  h->previous = nullptr;
  if (newest) newest->previous = h;
  t.sentinel.previous = h;
}

// Unlinking the newest block makes its older neighbour the newest, or empties the list when that
// neighbour is the sentinel. The neighbour's previous then becomes nullptr, which is how the
// newest block is marked.
void Unlink(BlockHeader *h) {
  Tracker &t = g_tracker;
  if (h->previous) {
    h->previous->next = h->next;
  } else {
    // it was the newest
    t.sentinel.previous = h->next == &t.sentinel ? nullptr : h->next;
  }
  if (h->next && h->next != &t.sentinel) h->next->previous = h->previous;
}

void WriteBlockLine(const BlockHeader *h) {
  char line[512];
  FormatBlockLine(reinterpret_cast<const char *>(h) + sizeof(BlockHeader), line, sizeof line);
  WriteLog(line);
}

}  // namespace

void FormatBlockLine(const void *p, char *out, size_t out_size) {
  const BlockHeader *h = HeaderOf(p);
  const unsigned char *data = static_cast<const unsigned char *>(p);
  // At most 16 data bytes are shown, and a zero-size block shows none, producing "<> []".
  const int shown = h->size < 16 ? h->size : 16;
  std::string s;
  char buf[160];
  // The line is cast back through uint16_t, so a line number above 32767 that was stored in
  // int16_t prints as the original value.
  snprintf(buf, sizeof buf, "\tsize:%d(%.3fkb)  file:%s  line:%d  ID:%d  data:<", h->size, h->size / 1024.0, h->name,
           static_cast<int>(static_cast<uint16_t>(h->line)), static_cast<int>(h->id));
  s += buf;
  // Bytes from 0x20 to 0x7F print as themselves and all others print as '.'. For example, "AB\n"
  // shows as "<AB.> [41 42 0a]".
  for (int i = 0; i < shown; i++) s += (data[i] >= 0x20 && data[i] <= 0x7F) ? static_cast<char>(data[i]) : '.';
  s += "> [";
  for (int i = 0; i < shown; i++) {
    snprintf(buf, sizeof buf, "%02x ", data[i]);
    s += buf;
  }
  // Drops the space after the last hex pair. With no bytes shown, the last character is '[' and
  // nothing is dropped.
  if (s.back() == ' ') s.pop_back();
  s += "]\n";
  snprintf(out, out_size, "%s", s.c_str());
}

void *TrackedAlloc(size_t size, const char *file, int line) {
  std::lock_guard<std::recursive_mutex> g(g_tracker.mutex);
  // The limit keeps size + 64 within int32_t, which the header's size field needs. This failure
  // and a malloc failure both write the live-block list to the log before returning nullptr.
  if (size > 0x7FFFFFFF - sizeof(BlockHeader)) {
    DumpAllocations();
    return nullptr;
  }
  auto *h = static_cast<BlockHeader *>(malloc(size + sizeof(BlockHeader)));
  if (!h) {
    DumpAllocations();
    return nullptr;
  }
  SetName(h, file);
  h->id = g_tracker.next_id++;
  h->line = static_cast<int16_t>(line);
  h->size = static_cast<int32_t>(size);
  LinkNewest(h);
  g_tracker.bytes += static_cast<long>(size);
  g_tracker.blocks++;
  if (g_tracker.bytes > g_tracker.peak_bytes) g_tracker.peak_bytes = g_tracker.bytes;
  // Zero-byte blocks are logged when allocated and again when freed, so they can be traced.
  if (size == 0) {
    WriteLog("mem alloc  ");
    WriteBlockLine(h);
  }
  // h + 1 is the address 64 bytes past the header.
  return h + 1;
}

void *TrackedAllocZero(size_t size, const char *file, int line) {
  void *p = TrackedAlloc(size, file, line);
  if (p) memset(p, 0, size);
  return p;
}

// nullptr returns 0 without taking the mutex.
int TrackedFree(void *p) {
  if (!p) return 0;
  std::lock_guard<std::recursive_mutex> g(g_tracker.mutex);
  BlockHeader *h = HeaderOf(p);
  g_tracker.bytes -= h->size;
  g_tracker.blocks--;
  Unlink(h);
  // The zero-size log line reads the header, so it must come before free.
  if (h->size == 0) {
    WriteLog("mem free  ");
    WriteBlockLine(h);
  }
  free(h);
  return 0;
}

int DumpAllocations() {
  std::lock_guard<std::recursive_mutex> g(g_tracker.mutex);
  WriteLog("\n");
  WriteLog("Alloc memory dump");
  // Walks from the newest block to the oldest and stops at the sentinel, or at once when the list
  // is empty.
  for (const BlockHeader *h = g_tracker.sentinel.previous; h && h != &g_tracker.sentinel; h = h->next) {
    WriteBlockLine(h);
  }
  WriteLogFormat("\tTotal size:%ld(%.3fkb)  Alloc num:%ld\n", g_tracker.bytes, g_tracker.bytes / 1024.0,
                 g_tracker.blocks);
  WriteLog("\n");
  return -1;
}

long TrackedBytes() { return g_tracker.bytes; }
long TrackedBlocks() { return g_tracker.blocks; }

long TrackedBytesPeak() {
  std::lock_guard<std::recursive_mutex> g(g_tracker.mutex);
  return g_tracker.peak_bytes;
}

// The peak restarts from the bytes live now, so the next TrackedBytesPeak reports the most held
// since this call.
void ResetTrackedBytesPeak() {
  std::lock_guard<std::recursive_mutex> g(g_tracker.mutex);
  g_tracker.peak_bytes = g_tracker.bytes;
}

}  // namespace ferro
