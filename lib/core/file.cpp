// file.cpp - the archive-aware file layer, the plain file table, and the
// public OpenReadFile / ReadFileChar / CloseReadFile.
//
// Paths are compared in one canonical form: absolute, ASCII letters upper
// case, "." and ".." resolved, "\" between parts. Files and archives are
// opened by the path's real spelling, and the platform layer finds names
// that differ only in ASCII case, so dat/x.png finds DAT.FRA or Dat/X.PNG.
#include "core/file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/file_archive.h"
#include "core/file_plain.h"
#include "core/lock.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/stream.h"
#include "platform/platform_file.h"
#include "platform/text.h"

namespace ferro {
namespace {

// A file value: the mark in the top four bits, a check number in bits
// 16-27 and slot + 1 below, so that a value whose file was closed does not
// name the next file opened in its slot.
constexpr uint32_t kFileValueMark = 0xF0000000u;
constexpr uint32_t kFileValueMarkMask = 0xF0000000u;
constexpr int kFileValueCheckShift = 16;
constexpr uint32_t kFileValueCheckWrap = 4096;
constexpr uint32_t kFileValueSlotMask = 0xFFFFu;
constexpr const char *kArchiveExtension = "FRA";

struct OpenFile {
  bool in_archive;
  PlainFile *plain;
  fra::Member *member;
  int archive;
};

struct ArchiveSlot {
  int refs = 0;
  fra::Archive *archive = nullptr;
  std::string path;  // canonical
};

struct FileState {
  OpenFile *files[kMaxOpenFiles] = {};
  uint16_t checks[kMaxOpenFiles] = {};
  // Runs on across library restarts, so a value from an earlier run stays
  // refused.
  uint32_t next_check = 0;
  int open_count = 0;
  ArchiveSlot archives[kMaxArchives];
  // The folder prefix (canonical) of the last archive found, and its slot.
  std::string cache_prefix;
  int cache_index = -1;
  const FileOps *ops = &kArchiveFileOps;
};
FileState g_files;

//--- Paths -------------------------------------------------------------------

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Appends the parts of `path` to `parts`: "." is dropped, ".." removes the
// previous part (never past the root). Two-byte characters are kept whole,
// so a second byte of 0x5C is not a separator.
void AppendParts(const char *path, std::vector<std::string> *parts) {
  const char *p = path;
  while (*p) {
    while (IsSeparator(*p)) p++;
    const char *start = p;
    while (*p && !IsSeparator(*p)) p += plat::IsSjisLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
    const std::string part(start, p);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    parts->push_back(part);
  }
}

// The absolute path's parts. A path that starts with a separator starts at
// the root; any other is joined to the current folder.
bool AbsoluteParts(const char *path, std::vector<std::string> *parts) {
  parts->clear();
  if (!IsSeparator(path[0])) {
    char cwd[4096];
    if (!plat::GetCurrentFolder(cwd, sizeof cwd)) return false;
    AppendParts(cwd, parts);
  }
  AppendParts(path, parts);
  return true;
}

std::string UpperPart(const std::string &part) {
  std::string s = part;
  for (size_t i = 0; i < s.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (plat::IsSjisLeadByte(c) && i + 1 < s.size()) {
      i++;
    } else if (c >= 'a' && c <= 'z') {
      s[i] = static_cast<char>(c - 32);
    }
  }
  return s;
}

// Parts [begin, end) as "\A\B" (canonical) or "/a/b" (real spelling).
std::string JoinParts(const std::vector<std::string> &parts, size_t begin, size_t end, bool canonical) {
  std::string s;
  for (size_t i = begin; i < end; i++) {
    s += canonical ? '\\' : '/';
    s += canonical ? UpperPart(parts[i]) : parts[i];
  }
  return s;
}

//--- Archive table -------------------------------------------------------------

void CloseArchiveSlot(int index) {
  ArchiveSlot &slot = g_files.archives[index];
  fra::ArchiveClose(slot.archive);
  slot = ArchiveSlot{};
  if (g_files.cache_index == index) {
    g_files.cache_index = -1;
    g_files.cache_prefix.clear();
  }
}

void CloseUnreferencedArchives() {
  for (int i = 0; i < kMaxArchives; i++) {
    if (g_files.archives[i].archive && g_files.archives[i].refs <= 0) CloseArchiveSlot(i);
  }
}

// The slot of the archive at `canonical` (opened from `real`) with its
// reference count raised, or -1.
int OpenArchive(const std::string &canonical, const std::string &real) {
  int free_slot = -1;
  for (int i = 0; i < kMaxArchives; i++) {
    ArchiveSlot &slot = g_files.archives[i];
    if (slot.archive && slot.path == canonical) {
      slot.refs++;
      return i;
    }
    if (!slot.archive && free_slot < 0) free_slot = i;
  }
  if (free_slot < 0) {
    CloseUnreferencedArchives();
    for (int i = 0; i < kMaxArchives && free_slot < 0; i++) {
      if (!g_files.archives[i].archive) free_slot = i;
    }
    if (free_slot < 0) return -1;
  }
  fra::Archive *archive = fra::ArchiveOpen(real.c_str());
  if (!archive) return -1;
  ArchiveSlot &slot = g_files.archives[free_slot];
  slot.archive = archive;
  slot.refs = 1;
  slot.path = canonical;
  return free_slot;
}

void ReleaseArchive(int index) {
  if (index >= 0 && index < kMaxArchives && g_files.archives[index].archive) g_files.archives[index].refs--;
}

// Finds the archive that holds `path`: the cached one when the path lies in
// its folder, else the first "<folder>.FRA" along the path from the top.
// Returns its slot (referenced) and the member path inside it, or -1.
int LookUpArchive(const char *path, std::string *member) {
  std::vector<std::string> parts;
  if (!AbsoluteParts(path, &parts) || parts.empty()) return -1;
  const std::string canonical = JoinParts(parts, 0, parts.size(), true);

  const std::string &prefix = g_files.cache_prefix;
  if (g_files.cache_index >= 0 && canonical.size() > prefix.size() + 1 &&
      canonical.compare(0, prefix.size(), prefix) == 0 && IsSeparator(canonical[prefix.size()])) {
    g_files.archives[g_files.cache_index].refs++;
    *member = canonical.substr(prefix.size() + 1);
    return g_files.cache_index;
  }

  for (size_t k = 1; k < parts.size(); k++) {
    const std::string folder = JoinParts(parts, 0, k, true);
    const std::string canonical_archive = folder + "." + kArchiveExtension;
    const std::string real_archive = JoinParts(parts, 0, k, false) + "." + kArchiveExtension;
    const int index = OpenArchive(canonical_archive, real_archive);
    if (index < 0) continue;
    g_files.cache_prefix = folder;
    g_files.cache_index = index;
    *member = JoinParts(parts, k, parts.size(), true).substr(1);
    return index;
  }
  return -1;
}

//--- The archive-aware table ---------------------------------------------------

FileValue ValueAtSlot(int slot) {
  return static_cast<FileValue>(kFileValueMark | uint32_t{g_files.checks[slot]} << kFileValueCheckShift |
                                static_cast<uint32_t>(slot + 1));
}

// The slot an open file's value names, or -1 for a value without the mark,
// outside the table, of an empty slot or with another check number.
int SlotOf(FileValue value) {
  if (value <= 0 || value > 0xFFFFFFFF) return -1;
  const uint32_t v = static_cast<uint32_t>(value);
  if ((v & kFileValueMarkMask) != kFileValueMark) return -1;
  const int slot = static_cast<int>(v & kFileValueSlotMask) - 1;
  if (slot < 0 || slot >= kMaxOpenFiles || !g_files.files[slot]) return -1;
  return ValueAtSlot(slot) == value ? slot : -1;
}

OpenFile *FileAt(FileValue value) {
  const int slot = SlotOf(value);
  return slot < 0 ? nullptr : g_files.files[slot];
}

FileValue ArchiveOpenFile(const char *path, int, int, int async) {
  if (!path) return 0;
  if (g_files.open_count >= kMaxOpenFiles) {
    WriteLog("同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  int slot = 0;
  while (slot < kMaxOpenFiles && g_files.files[slot]) slot++;
  if (slot >= kMaxOpenFiles) return 0;
  auto *f = static_cast<OpenFile *>(FERRO_ALLOC_ZERO(sizeof(OpenFile)));
  if (!f) {
    WriteLog("ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
  std::string member;
  const int archive = LookUpArchive(path, &member);
  if (archive < 0) {
    f->plain = PlainOpen(path, async != 0);
    if (!f->plain) {
      FERRO_FREE(f);
      return 0;
    }
  } else {
    // A file that is not in the archive is not looked for on disk.
    f->member = fra::MemberOpen(g_files.archives[archive].archive, member.c_str(), async != 0);
    if (!f->member) {
      ReleaseArchive(archive);
      FERRO_FREE(f);
      return 0;
    }
    f->in_archive = true;
    f->archive = archive;
  }
  g_files.files[slot] = f;
  g_files.checks[slot] = static_cast<uint16_t>(g_files.next_check);
  g_files.next_check = (g_files.next_check + 1) % kFileValueCheckWrap;
  g_files.open_count++;
  return ValueAtSlot(slot);
}

int ArchiveCloseFile(FileValue value) {
  const int slot = SlotOf(value);
  if (slot < 0) return -1;
  OpenFile *f = g_files.files[slot];
  if (f->in_archive) {
    fra::MemberClose(f->member);
    ReleaseArchive(f->archive);
  } else {
    PlainClose(f->plain);
  }
  g_files.files[slot] = nullptr;
  g_files.open_count--;
  FERRO_FREE(f);
  return 0;
}

int64_t ArchiveTell(FileValue value) {
  OpenFile *f = FileAt(value);
  if (!f) return -1;
  return f->in_archive ? fra::MemberTell(f->member) : PlainTell(f->plain);
}

int ArchiveSeek(FileValue value, int64_t offset, int origin) {
  OpenFile *f = FileAt(value);
  if (!f) return -1;
  return f->in_archive ? fra::MemberSeek(f->member, offset, origin) : PlainSeek(f->plain, offset, origin);
}

size_t ArchiveRead(void *buffer, size_t element_size, size_t count, FileValue value) {
  OpenFile *f = FileAt(value);
  if (!f || !buffer) return 0;
  return f->in_archive ? fra::MemberRead(f->member, buffer, element_size, count)
                       : PlainRead(f->plain, buffer, element_size, count);
}

int ArchiveEof(FileValue value) {
  OpenFile *f = FileAt(value);
  if (!f) return -1;
  return f->in_archive ? fra::MemberEof(f->member) : PlainEof(f->plain);
}

int ArchiveIdle(FileValue value) {
  OpenFile *f = FileAt(value);
  if (!f) return 1;
  return f->in_archive ? fra::MemberIdle(f->member) : PlainIdle(f->plain);
}

//--- The plain table -------------------------------------------------------------

PlainFile *PlainOf(FileValue value) { return reinterpret_cast<PlainFile *>(value); }

FileValue PlainOpenFile(const char *path, int, int, int async) {
  return reinterpret_cast<FileValue>(PlainOpen(path, async != 0));
}
int PlainCloseFile(FileValue v) { return v ? PlainClose(PlainOf(v)) : -1; }
int64_t PlainTellFile(FileValue v) { return v ? PlainTell(PlainOf(v)) : -1; }
int PlainSeekFile(FileValue v, int64_t offset, int origin) { return v ? PlainSeek(PlainOf(v), offset, origin) : -1; }
size_t PlainReadFile(void *buffer, size_t element_size, size_t count, FileValue v) {
  return v && buffer ? PlainRead(PlainOf(v), buffer, element_size, count) : 0;
}
int PlainEofFile(FileValue v) { return v ? PlainEof(PlainOf(v)) : -1; }
int PlainIdleFile(FileValue v) { return v ? PlainIdle(PlainOf(v)) : 1; }

//--- Current folder and directory search -------------------------------------------

int SetDir(const char *path) { return plat::SetCurrentFolder(path) ? 0 : -1; }
int GetDir(char *buffer) { return buffer && plat::GetCurrentFolder(buffer, 260) ? 0 : -1; }

struct Find {
  plat::FolderId folder;
  char pattern[260];
};

bool WildcardMatch(const char *pattern, const char *name) {
  auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  const char *star = nullptr, *resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && upper(*pattern) == upper(*name))) {
      pattern++;
      name++;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == 0;
}

int FindNext(FileValue find, FileInfo *info) {
  auto *f = reinterpret_cast<Find *>(find);
  if (!f || find == -1 || !info) return -1;
  plat::FolderEntry e;
  while (plat::FolderNext(f->folder, &e)) {
    if (!WildcardMatch(f->pattern, e.name)) continue;
    memcpy(info->name, e.name, sizeof info->name);
    info->folder = e.folder;
    info->size = e.size;
    info->write_time = e.write_time;
    return 0;
  }
  return -1;
}

int FindClose(FileValue find) {
  auto *f = reinterpret_cast<Find *>(find);
  if (!f || find == -1) return -1;
  plat::FolderClose(f->folder);
  FERRO_FREE(f);
  return 0;
}

FileValue FindFirst(const char *pattern, FileInfo *info) {
  if (!pattern || !info) return -1;
  // Split at the last separator that is not the second byte of a character.
  const char *last = nullptr;
  for (const char *p = pattern; *p; p += plat::IsSjisLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1) {
    if (IsSeparator(*p)) last = p;
  }
  const std::string folder = last ? std::string(pattern, last == pattern ? 1 : last - pattern) : ".";
  const char *name = last ? last + 1 : pattern;
  if (strlen(name) >= sizeof(Find::pattern)) return -1;
  auto *f = static_cast<Find *>(FERRO_ALLOC_ZERO(sizeof(Find)));
  if (!f) return -1;
  strcpy(f->pattern, name);
  f->folder = plat::FolderOpen(folder.c_str());
  if (f->folder == -1) {
    FERRO_FREE(f);
    return -1;
  }
  const FileValue find = reinterpret_cast<FileValue>(f);
  if (FindNext(find, info) != 0) {
    FindClose(find);
    return -1;
  }
  return find;
}

}  // namespace

const FileOps kArchiveFileOps = {ArchiveOpenFile, ArchiveCloseFile, ArchiveTell, ArchiveSeek,
                                 ArchiveRead,     ArchiveEof,       ArchiveIdle, SetDir,
                                 GetDir,          FindFirst,        FindNext,    FindClose};

const FileOps kPlainFileOps = {PlainOpenFile, PlainCloseFile, PlainTellFile, PlainSeekFile,
                               PlainReadFile, PlainEofFile,   PlainIdleFile, SetDir,
                               GetDir,        FindFirst,      FindNext,      FindClose};

const FileOps &CurrentFileOps() { return *g_files.ops; }
void SetFileOps(const FileOps *ops) { g_files.ops = ops ? ops : &kArchiveFileOps; }

void FileSystemStart() {
  // Anything left from an earlier run is closed, not just forgotten.
  FileSystemEnd();
  g_files.ops = &kArchiveFileOps;
}

void FileSystemEnd() {
  for (int i = 0; i < kMaxOpenFiles; i++) {
    if (g_files.files[i]) ArchiveCloseFile(ValueAtSlot(i));
  }
  g_files.open_count = 0;
  for (int i = 0; i < kMaxArchives; i++) {
    if (g_files.archives[i].archive) CloseArchiveSlot(i);
  }
  g_files.cache_index = -1;
  g_files.cache_prefix.clear();
}

FileValue FileOpen(const char *path, bool async) { return CurrentFileOps().open(path, 0, 0, async ? 1 : 0); }
int FileClose(FileValue file) { return CurrentFileOps().close(file); }

void *LoadFileToMemory(const char *path, size_t *size) {
  const FileValue file = FileOpen(path);
  if (!file) return nullptr;
  int64_t length = -1;
  uint8_t *data = ReadWholeStream(&kFileStreamOps, reinterpret_cast<void *>(file), UINT64_MAX, &length);
  FileClose(file);
  if (data && size) *size = static_cast<size_t>(length);
  return data;
}

int OpenReadFileImpl(const char *path, int async) {
  return static_cast<int>(static_cast<uint32_t>(CurrentFileOps().open(path, 0, 0, async)));
}

int CloseReadFileImpl(int file) {
  return CurrentFileOps().close(static_cast<FileValue>(static_cast<uint32_t>(file)));
}

int ReadFileCharImpl(int file) {
  const FileOps &ops = CurrentFileOps();
  const FileValue f = static_cast<FileValue>(static_cast<uint32_t>(file));
  if (ops.eof(f) == -1) return -1;
  unsigned char c = 0;
  const size_t n = ops.read(&c, 1, 1, f);
  while (!ops.idle(f)) std::this_thread::yield();
  // An asynchronous read counts its byte before it arrives; when the data
  // stopped short the file is at its end now and the byte was never read.
  if (ops.eof(f) == -1) return -1;
  return n == 1 ? c : -1;
}

int OpenFileCount() { return g_files.open_count; }

int OpenArchiveCount() {
  int n = 0;
  for (const ArchiveSlot &slot : g_files.archives) n += slot.archive != nullptr;
  return n;
}

}  // namespace ferro

//--- Public operations -------------------------------------------------------------
#include "ferro.h"

extern "C" int OpenReadFile(const char *path, int async) {
  return ferro::Locked([&] { return ferro::OpenReadFileImpl(path, async); }, 0);
}

extern "C" int CloseReadFile(int file) {
  return ferro::Locked([&] { return ferro::CloseReadFileImpl(file); });
}

extern "C" int ReadFileChar(int file) {
  return ferro::Locked([&] { return ferro::ReadFileCharImpl(file); });
}
