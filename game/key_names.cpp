// key_names.cpp - key and pad button names.
#include "key_names.h"

#include <cctype>
#include <cstdio>

namespace {

// A printable key name with its code in the library's keyboard table. Lookups compare the name
// after upper-casing it.
struct NamedKey {
  const char *name;
  int code;
};

// Codes of the library's keyboard table (set-1 scan codes, extended keys at
// 0x80 + code).
constexpr NamedKey kKeys[] = {
    {"ESC", 0x01},    {"1", 0x02},      {"2", 0x03},      {"3", 0x04},        {"4", 0x05},
    {"5", 0x06},      {"6", 0x07},      {"7", 0x08},      {"8", 0x09},        {"9", 0x0A},
    {"0", 0x0B},      {"BACKSPACE", 0x0E}, {"TAB", 0x0F}, {"Q", 0x10},        {"W", 0x11},
    {"E", 0x12},      {"R", 0x13},      {"T", 0x14},      {"Y", 0x15},        {"U", 0x16},
    {"I", 0x17},      {"O", 0x18},      {"P", 0x19},      {"RETURN", 0x1C},   {"LCTRL", 0x1D},
    {"A", 0x1E},      {"S", 0x1F},      {"D", 0x20},      {"F", 0x21},        {"G", 0x22},
    {"H", 0x23},      {"J", 0x24},      {"K", 0x25},      {"L", 0x26},        {"LSHIFT", 0x2A},
    {"Z", 0x2C},      {"X", 0x2D},      {"C", 0x2E},      {"V", 0x2F},        {"B", 0x30},
    {"N", 0x31},      {"M", 0x32},      {"RSHIFT", 0x36}, {"LALT", 0x38},     {"SPACE", 0x39},
    {"F1", 0x3B},     {"F2", 0x3C},     {"F3", 0x3D},     {"F4", 0x3E},       {"F5", 0x3F},
    {"F6", 0x40},     {"F7", 0x41},     {"F8", 0x42},     {"F9", 0x43},       {"F10", 0x44},
    {"F11", 0x57},    {"F12", 0x58},    {"RCTRL", 0x9D},  {"RALT", 0xB8},     {"HOME", 0xC7},
    {"UP", 0xC8},     {"PAGEUP", 0xC9}, {"LEFT", 0xCB},   {"RIGHT", 0xCD},    {"END", 0xCF},
    {"DOWN", 0xD0},   {"PAGEDOWN", 0xD1}, {"INSERT", 0xD2}, {"DELETE", 0xD3},
};

// Pad indexes 0..3 are the directions. Buttons 0..11 take indexes 4..15.
const char *const kPadDirections[] = {"DOWN", "LEFT", "RIGHT", "UP"};  // indexes 0..3

std::string Upper(const std::string &text) {
  std::string out = text;
  // The cast to unsigned char keeps toupper away from negative char values, which it does not
  // accept.
  for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A whole number of at most max_digits decimal digits; -1 otherwise.
int SmallNumber(const std::string &text, size_t max_digits) {
  // The digit limit keeps v small. With max_digits 2, "07" gives 7 and "123" gives -1.
  if (text.empty() || text.size() > max_digits) return -1;
  int v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

// The table names are tried first, in any case. After that, only "0x" with one or two hex digits
// is taken, so the code stays within 0..255. For example, "0x1f" becomes "0X1F" and gives 31.
int KeyCodeFromName(const std::string &name) {
  const std::string upper = Upper(name);
  for (const NamedKey &k : kKeys)
    if (upper == k.name) return k.code;
  if (upper.size() < 3 || upper.size() > 4 || upper[0] != '0' || upper[1] != 'X') return -1;
  int code = 0;
  for (size_t i = 2; i < upper.size(); ++i) {
    const char c = upper[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    // Hex letters are already upper case here, so c - 'A' + 10 maps A..F to 10..15.
    code = code * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
  }
  return code;
}

// The first table entry with the code gives its name. Any other code is printed as hex of its low
// 8 bits, a form KeyCodeFromName reads back.
std::string KeyNameOf(int code) {
  for (const NamedKey &k : kKeys)
    if (k.code == code) return k.name;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", code & 0xFF);
  return text;
}

int PadIndexFromName(const std::string &name) {
  const std::string upper = Upper(name);
  for (int i = 0; i < 4; ++i)
    if (upper == kPadDirections[i]) return i;
  // "5" gives index 9, while "12" and "007" give -1.
  const int button = SmallNumber(upper, 2);
  return button >= 0 && button <= 11 ? 4 + button : -1;
}

std::string PadNameOf(int index) {
  if (index >= 0 && index < 4) return kPadDirections[index];
  // Indexes 4..15 print as button numbers 0..11; for example, index 9 prints "5".
  return std::to_string(index - 4);
}
