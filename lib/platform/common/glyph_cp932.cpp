// glyph_cp932.cpp - a CP932 -> Unicode table built once through iconv.
//
// Converting one character through iconv costs an open and a close; text
// drawing and measuring need a code point per character, so the whole code
// page (single bytes and every lead/trail pair) is converted once at first
// use into a flat table of 16-bit code points (CP932 maps only into the
// basic plane).
#include <iconv.h>

#include <cstring>
#include <mutex>

#include "platform/platform_glyph.h"

namespace ferro::plat {
namespace {

// Index: a single byte b at b; a pair (lead, trail) at (lead << 8) | trail.
uint16_t g_table[0x10000];
std::once_flag g_once;

uint32_t ConvertOne(iconv_t cd, const char *bytes, size_t n) {
  char in_buf[2];
  memcpy(in_buf, bytes, n);
  char *in = in_buf;
  size_t in_left = n;
  unsigned char out_buf[8];
  char *out = reinterpret_cast<char *>(out_buf);
  size_t out_left = sizeof out_buf;
  size_t r = iconv(cd, &in, &in_left, &out, &out_left);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (r == static_cast<size_t>(-1) || in_left != 0 || sizeof out_buf - out_left != 4) return 0;
  return out_buf[0] | (out_buf[1] << 8) | (out_buf[2] << 16) | (static_cast<uint32_t>(out_buf[3]) << 24);
}

void BuildTable() {
  for (int b = 0; b < 0x80; b++) g_table[b] = static_cast<uint16_t>(b);
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;  // ASCII only
  for (int b = 0xA1; b <= 0xDF; b++) {
    const char c = static_cast<char>(b);
    const uint32_t u = ConvertOne(cd, &c, 1);
    g_table[b] = u <= 0xFFFF ? static_cast<uint16_t>(u) : 0;
  }
  for (int lead = 0x81; lead <= 0xFC; lead++) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; trail++) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const uint32_t u = ConvertOne(cd, pair, 2);
      g_table[(lead << 8) | trail] = u <= 0xFFFF ? static_cast<uint16_t>(u) : 0;
    }
  }
  iconv_close(cd);
}

}  // namespace

uint32_t Cp932ToUnicodeFast(const unsigned char *bytes, int n) {
  if (!bytes || n <= 0) return 0;
  if (n == 1 && bytes[0] < 0x80) return bytes[0];
  std::call_once(g_once, BuildTable);
  if (n == 1) return g_table[bytes[0]];
  return g_table[(bytes[0] << 8) | bytes[1]];
}

}  // namespace ferro::plat
