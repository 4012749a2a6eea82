// text.h - the one place where Shift-JIS (CP932) text meets the platform's
// UTF-8 and UTF-32.
#pragma once

#include <cstdint>
#include <string>

namespace ferro::plat {

// Converts CP932 bytes to UTF-8; bytes that do not convert become U+FFFD.
std::string Cp932ToUtf8(const char *text);
std::string Cp932ToUtf8(const char *text, size_t length);
// Converts UTF-8 to CP932; characters without a CP932 form become '?'.
std::string Utf8ToCp932(const char *text);
// The Unicode code point of one CP932 character of one or two bytes; 0 when
// it has none.
uint32_t Cp932CharToUnicode(const unsigned char *bytes, int n);

// Whether a byte starts a two-byte Shift-JIS character.
inline bool IsSjisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace ferro::plat
