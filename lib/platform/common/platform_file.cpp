// platform_file.cpp - files and folders over POSIX, with the ASCII-case
// fallback for names that do not exist exactly as written.
#include "platform/platform_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace ferro::plat {
namespace {

// Shift-JIS path -> UTF-8 path with "/" separators. The scan steps over
// two-byte characters, whose second byte may be 0x5C.
std::string ToPlatformPath(const char *path) {
  std::string s;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p;) {
    if (IsSjisLeadByte(*p) && p[1]) {
      s += static_cast<char>(*p++);
      s += static_cast<char>(*p++);
    } else {
      s += *p == '\\' ? '/' : static_cast<char>(*p);
      p++;
    }
  }
  return Cp932ToUtf8(s.c_str());
}

bool Exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool SameIgnoringAsciiCase(const char *a, const char *b) {
  for (; *a && *b; a++, b++) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return *a == *b;
}

// The real name of `name` inside `folder` when it exists only with another
// ASCII case; the smallest such name, so the choice does not depend on the
// folder's order. Empty when there is none.
std::string FindIgnoringCase(const std::string &folder, const std::string &name) {
  DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent *e = readdir(dir)) {
    if (SameIgnoringAsciiCase(e->d_name, name.c_str()) && (best.empty() || best > e->d_name)) best = e->d_name;
  }
  closedir(dir);
  return best;
}

// The path as it exists on disk: parts that are missing are replaced by an
// entry of their folder that differs only in ASCII case. Unchanged when
// nothing matches.
std::string ResolveCase(const std::string &path) {
  if (path.empty() || Exists(path)) return path;
  std::string resolved = path[0] == '/' ? "/" : "";
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') i++;
    if (i >= path.size()) break;
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(i, end - i);
    i = end;
    std::string joined = resolved.empty() || resolved.back() == '/' ? resolved + part : resolved + "/" + part;
    if (part != "." && part != ".." && !Exists(joined)) {
      const std::string real = FindIgnoringCase(resolved, part);
      if (real.empty()) return path;
      joined = resolved.empty() || resolved.back() == '/' ? resolved + real : resolved + "/" + real;
    }
    resolved = joined;
  }
  return resolved;
}

// Opens without blocking, since opening a FIFO for reading waits for a
// writer; only a regular file is kept, and it then reads as usual.
int OpenRegular(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct FolderHandle {
  DIR *dir;
  std::string path;
};

}  // namespace

FileId FileOpenRead(const char *path) {
  if (!path || !*path) return -1;
  const std::string p = ToPlatformPath(path);
  int fd = OpenRegular(p);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    const std::string real = ResolveCase(p);
    if (real != p) fd = OpenRegular(real);
  }
  return fd;
}

int64_t FileSize(FileId file) {
  struct stat st;
  if (file < 0 || fstat(file, &st) != 0) return -1;
  return st.st_size;
}

int64_t FileReadAt(FileId file, int64_t offset, void *buffer, size_t size) {
  if (file < 0 || offset < 0) return -1;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(file, static_cast<char *>(buffer) + done, size - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<int64_t>(done);
}

int FileClose(FileId file) {
  if (file < 0) return -1;
  return close(file) == 0 ? 0 : -1;
}

bool IsFolder(const char *path) {
  struct stat st;
  return path && stat(ResolveCase(ToPlatformPath(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetCurrentFolder(char *buffer, size_t size) {
  char cwd[PATH_MAX];
  if (!buffer || size == 0 || !getcwd(cwd, sizeof cwd)) return false;
  const std::string sjis = Utf8ToCp932(cwd);
  if (sjis.size() + 1 > size) return false;
  memcpy(buffer, sjis.c_str(), sjis.size() + 1);
  return true;
}

bool SetCurrentFolder(const char *path) {
  if (!path || !*path) return false;
  return chdir(ResolveCase(ToPlatformPath(path)).c_str()) == 0;
}

bool GetNativeFolder(char *buffer, size_t size) {
  if (!buffer || size == 0) return false;
  if (!getcwd(buffer, size)) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

bool SetNativeFolder(const char *native_path) {
  return native_path && native_path[0] && chdir(native_path) == 0;
}

FolderId FolderOpen(const char *path) {
  if (!path) return -1;
  std::string p = ResolveCase(ToPlatformPath(path));
  if (p.empty()) p = ".";
  DIR *dir = opendir(p.c_str());
  if (!dir) return -1;
  return reinterpret_cast<FolderId>(new FolderHandle{dir, p});
}

bool FolderNext(FolderId folder, FolderEntry *entry) {
  if (folder == -1 || !entry) return false;
  auto *h = reinterpret_cast<FolderHandle *>(folder);
  while (const dirent *e = readdir(h->dir)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    struct stat st;
    if (fstatat(dirfd(h->dir), e->d_name, &st, 0) != 0) continue;
    const std::string name = Utf8ToCp932(e->d_name);
    if (name.size() >= sizeof entry->name) continue;
    memcpy(entry->name, name.c_str(), name.size() + 1);
    entry->folder = S_ISDIR(st.st_mode);
    entry->size = st.st_size;
    entry->write_time = st.st_mtime;
    return true;
  }
  return false;
}

void FolderClose(FolderId folder) {
  if (folder == -1) return;
  auto *h = reinterpret_cast<FolderHandle *>(folder);
  closedir(h->dir);
  delete h;
}

//--- Replacing files -----------------------------------------------------------

struct FileReplacement {
  int fd;
  bool failed;
  std::string temp;
  std::string destination;
};

namespace {

// The file a destination path stands for: itself, or the file a symbolic
// link names. false when it exists and is not a regular file.
bool WritableDestination(const std::string &path, std::string *destination) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    *destination = path;
    return errno == ENOENT;
  }
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !realpath(path.c_str(), real)) return false;
    *destination = real;
    return true;
  }
  *destination = path;
  return S_ISREG(st.st_mode);
}

// A new file beside `destination`, named after it so a leftover is
// recognisable; made exclusively so that nothing existing is opened.
int CreateBeside(const std::string &destination, std::string *temp) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = destination.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  for (int attempt = 0; attempt < 100; attempt++) {
    *temp = folder + "." + name + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void Release(FileReplacement *file, bool remove_temp) {
  if (file->fd >= 0) close(file->fd);
  if (remove_temp) unlink(file->temp.c_str());
  delete file;
}

}  // namespace

FileReplacement *ReplacementBegin(const char *path) {
  if (!path || !*path) return nullptr;
  std::string destination, temp;
  if (!WritableDestination(ToPlatformPath(path), &destination)) return nullptr;
  const int fd = CreateBeside(destination, &temp);
  if (fd < 0) return nullptr;
  // A replaced file keeps its permissions.
  struct stat st;
  if (stat(destination.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  return new FileReplacement{fd, false, temp, destination};
}

bool ReplacementWrite(FileReplacement *file, const void *data, size_t size) {
  if (!file || file->failed) return false;
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = write(file->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file->failed = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReplacementCommit(FileReplacement *file) {
  if (!file) return false;
  // On the disk before it takes the name, so a crash leaves the old file or
  // the whole new one.
  bool ok = !file->failed && fsync(file->fd) == 0;
  ok = close(file->fd) == 0 && ok;
  file->fd = -1;
  ok = ok && rename(file->temp.c_str(), file->destination.c_str()) == 0;
  Release(file, !ok);
  return ok;
}

void ReplacementAbandon(FileReplacement *file) {
  if (file) Release(file, true);
}

}  // namespace ferro::plat
