// memory.h - the memory tracker. Every heap block of the library goes through
// it, so the number and size of live blocks are known and leaks are listed in
// the log at shut-down.
#pragma once

#include <cstddef>

namespace ferro {

void *TrackedAlloc(size_t size, const char *file, int line);
void *TrackedAllocZero(size_t size, const char *file, int line);
// 0 for nullptr; otherwise the block is unlinked and freed (0).
int TrackedFree(void *p);
// Writes the list of live blocks and the totals to the log. -1.
int DumpAllocations();

// Totals of live blocks.
long TrackedBytes();
long TrackedBlocks();
// The most bytes live at once since the last reset (or start-up), so a test
// can see how much a call held at its height, not only what it left behind.
long TrackedBytesPeak();
void ResetTrackedBytesPeak();

// The line the log gets for one block (tests read it).
void FormatBlockLine(const void *p, char *out, size_t out_size);

}  // namespace ferro

#define FERRO_ALLOC(size) ::ferro::TrackedAlloc((size), __FILE__, __LINE__)
#define FERRO_ALLOC_ZERO(size) ::ferro::TrackedAllocZero((size), __FILE__, __LINE__)
#define FERRO_FREE(p) ::ferro::TrackedFree(p)
