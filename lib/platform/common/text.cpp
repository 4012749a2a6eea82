// text.cpp - CP932 <-> UTF-8 through iconv.
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace ferro::plat {
namespace {

// iconv descriptors are not thread-safe; one lock for both directions.
std::mutex g_iconv_mutex;

// Opens a fresh descriptor for each call under the lock; when the pair is unsupported the input
// comes back unchanged. Output drains through 1024 bytes at a time, and E2BIG only means that
// buffer filled.
std::string Convert(const char *to, const char *from, const char *text, size_t length, const char *replacement) {
  std::string out;
  if (!text || !length) return out;
  std::lock_guard<std::mutex> g(g_iconv_mutex);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text, length);
  char *in = const_cast<char *>(text);
  size_t in_left = length;
  char buffer[1024];
  while (in_left > 0) {
    char *o = buffer;
    size_t o_left = sizeof buffer;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buffer, o - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // An unconvertible or cut character: replace one byte and go on.
      out += replacement;
      // Skips one input byte; the null call then resets the descriptor's shift state before going
      // on.
      in++;
      in_left--;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

// A null text gives an empty string.
std::string Cp932ToUtf8(const char *text) { return text ? Cp932ToUtf8(text, strlen(text)) : std::string(); }

std::string Cp932ToUtf8(const char *text, size_t length) {
  return Convert("UTF-8", "CP932", text, length, "\xEF\xBF\xBD");
}

std::string Utf8ToCp932(const char *text) { return text ? Convert("CP932", "UTF-8", text, strlen(text), "?") : ""; }

uint32_t Cp932CharToUnicode(const unsigned char *bytes, int n) {
  if (n <= 0) return 0;
  if (n == 1 && bytes[0] < 0x80) return bytes[0];
  // With an empty replacement, an invalid sequence yields fewer than 4 bytes and so returns 0.
  std::string s = Convert("UTF-32LE", "CP932", reinterpret_cast<const char *>(bytes), n, "");
  if (s.size() < 4) return 0;
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s.data());
  // Little-endian assembly: bytes 42 30 00 00 give U+3042.
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

}  // namespace ferro::plat
