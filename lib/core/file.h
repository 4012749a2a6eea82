// file.h - file access: the file operation tables, the archive-aware layer
// and helpers for the library's readers.
//
// Every file the library or the game reads goes through the installed table.
// The default one is archive-aware: a path such as dat/csv/x.csv is looked
// for inside an archive named after one of its folders (dat.FRA, then
// dat/csv.FRA), and only when there is no such archive is the plain file
// opened. The plain table reads files on disk only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferro {

// A file value: the archive-aware table hands out 0xF0000000 OR a check
// number OR slot + 1, the plain table a record address. 0 means none.
using FileValue = intptr_t;

struct FileInfo {
  char name[260];
  int folder;
  int64_t size;
  int64_t write_time;  // seconds since 1970-01-01 (UTC)
};

struct FileOps {
  // path, a flag callers pass as 0, an ignored int, asynchronous flag.
  FileValue (*open)(const char *path, int unused, int ignored, int async);
  int (*close)(FileValue file);
  int64_t (*tell)(FileValue file);
  // origin: 0 start, 1 current, 2 end. 0 or -1.
  int (*seek)(FileValue file, int64_t offset, int origin);
  // Whole elements read.
  size_t (*read)(void *buffer, size_t element_size, size_t count, FileValue file);
  // -1 once a read met the end, else 0.
  int (*eof)(FileValue file);
  // 1 when no asynchronous work is pending.
  int (*idle)(FileValue file);
  int (*set_dir)(const char *path);
  // Fills 260 bytes; 0 or -1.
  int (*get_dir)(char *buffer);
  // Directory search with "*" and "?" in the last part; -1 when nothing
  // matches. 0 or -1 for next and close.
  FileValue (*find_first)(const char *pattern, FileInfo *info);
  int (*find_next)(FileValue find, FileInfo *info);
  int (*find_close)(FileValue find);
};

extern const FileOps kArchiveFileOps;
extern const FileOps kPlainFileOps;

// The table every reader goes through (the archive-aware one unless another
// was installed).
const FileOps &CurrentFileOps();
void SetFileOps(const FileOps *ops);

// Library start-up: forgets every archive and installs the archive-aware
// table. Shut-down: closes files left open and every archive.
void FileSystemStart();
void FileSystemEnd();

// Shorthands over the installed table.
FileValue FileOpen(const char *path, bool async = false);
int FileClose(FileValue file);
// The whole file in a tracked block (free with FERRO_FREE); nullptr when it
// cannot be opened or read. *size gets its length.
void *LoadFileToMemory(const char *path, size_t *size);

// The public operations without the lock.
int OpenReadFileImpl(const char *path, int async);
int CloseReadFileImpl(int file);
int ReadFileCharImpl(int file);

// The archive-aware layer's limits and counts (tests read them).
constexpr int kMaxOpenFiles = 512;
constexpr int kMaxArchives = 512;
int OpenFileCount();
int OpenArchiveCount();

}  // namespace ferro
