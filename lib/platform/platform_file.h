// platform_file.h - reading files and folders.
//
// Paths are Shift-JIS with "/" or "\" as separators. The platform's file
// system may be case-sensitive while the library's callers expect the names
// to match regardless of ASCII case: when a path does not exist as written,
// each missing part is looked up in its folder ignoring ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferro::plat {

// An open file; -1 is none.
using FileId = int;

// Opens an existing regular file for reading (shared with other readers).
// -1 on failure, and at once for anything else (a folder, a FIFO, a device).
FileId FileOpenRead(const char *path);
// Size in bytes, or -1.
int64_t FileSize(FileId file);
// Reads at an absolute offset without moving any shared position. Bytes
// read (short at the end of the file), or -1.
int64_t FileReadAt(FileId file, int64_t offset, void *buffer, size_t size);
// 0, or -1 when the close fails.
int FileClose(FileId file);
// Whether a path names an existing folder.
bool IsFolder(const char *path);

// The process's current folder, as Shift-JIS with "/" separators. false when
// it does not fit in `size` bytes.
bool GetCurrentFolder(char *buffer, size_t size);
bool SetCurrentFolder(const char *path);
// The current folder spelled as the system spells it, unconverted, and a
// change back to such a text: for saving a folder and returning to it
// exactly (the log's folder, a picture's folder for its reload). false when
// it does not fit or the change fails.
bool GetNativeFolder(char *buffer, size_t size);
bool SetNativeFolder(const char *native_path);

// Folder listing: the names (Shift-JIS) of one folder's entries, without
// "." and "..". -1 on failure.
struct FolderEntry {
  char name[260];
  bool folder;
  int64_t size;
  int64_t write_time;  // seconds since 1970-01-01 (UTC)
};
using FolderId = intptr_t;
FolderId FolderOpen(const char *path);
// false at the end.
bool FolderNext(FolderId folder, FolderEntry *entry);
void FolderClose(FolderId folder);

// Writing a whole file so that a failure never costs the file it was to
// replace: the bytes go to a new file beside the destination, which takes
// the destination's name only once all of them are written. A destination
// that exists and is not a regular file (a folder, a FIFO, a device) is
// refused; a symbolic link to a file has that file replaced.
struct FileReplacement;
// nullptr when the destination is refused or nothing can be made beside it.
FileReplacement *ReplacementBegin(const char *path);
bool ReplacementWrite(FileReplacement *file, const void *data, size_t size);
// Puts the written file in the destination's place. false when anything
// failed, and then only the new file is removed. Frees `file` either way.
bool ReplacementCommit(FileReplacement *file);
// Removes the new file and frees `file`; the destination stays as it was.
void ReplacementAbandon(FileReplacement *file);

}  // namespace ferro::plat
