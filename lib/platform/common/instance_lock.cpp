// instance_lock.cpp - a per-user lock keyed by a name: an flock()ed file in
// the user's runtime folder. The kernel drops the lock when the process ends,
// so a crash leaves none behind. The SDL back-end refuses a second instance
// of a program with it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace ferro::plat {
namespace {

int g_lock_fd = -1;

std::string RuntimeFolder() {
  if (const char *dir = getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  return "/tmp";
}

// File names may not hold '/', and a readable name helps whoever looks.
std::string LockFileName(const char *name) {
  std::string out = "ferro-";
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
    out += (*p == '/' || *p < 0x20) ? '_' : static_cast<char>(*p);
  }
  char uid[32];
  snprintf(uid, sizeof uid, "-%u.lock", static_cast<unsigned>(getuid()));
  return out + uid;
}

}  // namespace

bool NamedLockAcquire(const char *name_utf8) {
  if (g_lock_fd >= 0) return true;
  const std::string path = RuntimeFolder() + "/" + LockFileName(name_utf8);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no place for a lock: do not refuse to start
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  g_lock_fd = fd;
  return true;
}

void NamedLockRelease() {
  if (g_lock_fd < 0) return;
  flock(g_lock_fd, LOCK_UN);
  close(g_lock_fd);
  g_lock_fd = -1;
}

}  // namespace ferro::plat
