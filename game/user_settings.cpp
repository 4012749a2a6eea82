// user_settings.cpp - settings.ini: reading, checking, and the first-run
// file.
//
// The file is the player's: it is read, never rewritten; only a missing one
// is created. Every line is checked on its own, so one bad line costs only
// its own setting, which keeps its default.
#include "user_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "key_names.h"

// Starts at the defaults before any file is read; LoadUserSettings puts them back again before it
// parses, so the result never mixes in settings from an earlier load.
UserSettings user_settings = DefaultUserSettings();

namespace {

// Indexed by the Action enum, so this order must match it: the position of a name is the action it
// sets in keys[] and pads[].
constexpr const char *kActionNames[ACTION_COUNT] = {"left",   "up",   "right", "down", "rise",
                                                     "cancel", "slow", "pause", "extra"};
// Lines longer than this are not settings anyone wrote.
constexpr size_t kMaxLine = 256;

// None holds until the first header, and a setting seen then is refused; under Unknown the lines
// are skipped without a report.
enum class Section { None, Keys, Pad, Sound, Screen, Unknown };

std::string Trim(const std::string &s) {
  // Carriage returns are stripped along with spaces and tabs, so a file with CRLF line ends parses
  // the same as one with LF.
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The match is exact and case-sensitive; ApplySetting passes a lowered name, which makes "Left"
// work as well.
int ActionFromName(const std::string &name) {
  for (int a = 0; a < ACTION_COUNT; ++a)
    if (name == kActionNames[a]) return a;
  return -1;
}

// 0..100, or -1.
int Percent(const std::string &text) {
  // At most three digits, so v cannot overflow: "100" gives 100, "101" gives -1, and "0100", "+5"
  // and "-1" are refused.
  if (text.empty() || text.size() > 3) return -1;
  int v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 100 ? v : -1;
}

// One of two words: 0 for the first, 1 for the second, -1 for neither.
int Choice(const std::string &text, const char *word0, const char *word1) {
  // The value is matched without case, so "Window" gives 1 for mode.
  const std::string lower = Lower(text);
  if (lower == word0) return 0;
  if (lower == word1) return 1;
  return -1;
}

Section SectionFromName(const std::string &name) {
  const std::string lower = Lower(name);
  if (lower == "keys") return Section::Keys;
  if (lower == "pad") return Section::Pad;
  if (lower == "sound") return Section::Sound;
  if (lower == "screen") return Section::Screen;
  return Section::Unknown;
}

// Applies "name = value" of a section; "" when done, else what is wrong.
std::string ApplySetting(Section section, const std::string &name, const std::string &value,
                         UserSettings *s) {
  const std::string key = Lower(name);
  if (section == Section::Keys || section == Section::Pad) {
    const int action = ActionFromName(key);
    // name here is the caller's spelling, not the lowered key, so the message quotes what the
    // player wrote.
    if (action < 0) return "no action is called \"" + name + "\"";
    if (section == Section::Keys) {
      const int code = KeyCodeFromName(value);
      // A code of 0 or below counts as an unknown name.
      if (code <= 0) return "no key is called \"" + value + "\"";
      s->keys[action] = code;
    } else {
      const int index = PadIndexFromName(value);
      if (index < 0) return "no pad button is called \"" + value + "\" (UP, DOWN, LEFT, RIGHT or 0-11)";
      s->pads[action] = index;
    }
    return "";
  }
  if (section == Section::Sound) {
    int *target = key == "music" ? &s->music_volume : key == "effects" ? &s->effect_volume : nullptr;
    if (!target) return "[sound] has music and effects, not \"" + name + "\"";
    const int v = Percent(value);
    if (v < 0) return name + " wants a whole number from 0 to 100, not \"" + value + "\"";
    *target = v;
    return "";
  }
  // [screen]
  struct Word {
    const char *name, *word0, *word1;
    int UserSettings::*field;
  };
  // word0 stores 0 and word1 stores 1, which gives mode = window as windowed 1, scaling = fill as
  // fill 1, and vsync = on as vsync 1.
  static const Word kWords[] = {{"mode", "fullscreen", "window", &UserSettings::windowed},
                                {"scaling", "integer", "fill", &UserSettings::fill},
                                {"vsync", "off", "on", &UserSettings::vsync}};
  for (const Word &w : kWords) {
    if (key != w.name) continue;
    const int v = Choice(value, w.word0, w.word1);
    if (v < 0) return name + " wants " + w.word0 + " or " + w.word1 + ", not \"" + value + "\"";
    s->*w.field = v;
    return "";
  }
  return "[screen] has mode, scaling and vsync, not \"" + name + "\"";
}

// Text fit to quote in a message: printable ASCII only, cut short.
std::string Quotable(const std::string &text) {
  std::string out;
  // At most 40 bytes are kept, and each unprintable byte becomes '?'; since ParseLine quotes name
  // and value before applying them, a longer or non-ASCII name never matches a setting.
  for (char c : text.substr(0, 40)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return out;
}

// What is wrong with one line; "" for a good, blank or comment line.
std::string ParseLine(std::string line, Section *section, UserSettings *s) {
  // A comment may begin anywhere on a line, so no value can contain '#' or ';'.
  const size_t comment = line.find_first_of("#;");
  if (comment != std::string::npos) line.resize(comment);
  line = Trim(line);
  if (line.empty()) return "";
  if (line.front() == '[') {
    // A header with no closing ']' is reported and leaves the current section as it was.
    if (line.back() != ']') return "a section line ends with ]";
    *section = SectionFromName(Trim(line.substr(1, line.size() - 2)));
    if (*section == Section::Unknown)
      return "unknown section " + Quotable(line) + " (its lines are skipped)";
    return "";
  }
  if (*section == Section::Unknown) return "";  // reported once, at its header
  const size_t equals = line.find('=');
  // This check comes before the None check, so a line without '=' ahead of any header reports the
  // missing '=' rather than the missing section.
  if (equals == std::string::npos) return "expected NAME = VALUE, not \"" + Quotable(line) + "\"";
  if (*section == Section::None) return "a setting before the first [section]";
  const std::string name = Trim(line.substr(0, equals));
  // The split is at the first '=', so in "a = b = c" the value is "b = c", which then fails as a
  // name or number.
  const std::string value = Trim(line.substr(equals + 1));
  return ApplySetting(*section, Quotable(name), Quotable(value), s);
}

}  // namespace

const char *ActionName(int action) {
  return action >= 0 && action < ACTION_COUNT ? kActionNames[action] : "";
}

UserSettings DefaultUserSettings() {
  UserSettings s{};
  // The keyboard keys fixed to each action, and the pad buttons they fold
  // into.
  const int keys[ACTION_COUNT] = {0xCB, 0xC8, 0xCD, 0xD0, 0x2C, 0x2D, 0x2A, 0x01, 0x1D};
  const int pads[ACTION_COUNT] = {1, 3, 2, 0, 5, 4, 11, 13, 6};
  for (int a = 0; a < ACTION_COUNT; ++a) {
    s.keys[a] = keys[a];
    s.pads[a] = pads[a];
  }
  s.music_volume = 100;
  s.effect_volume = 100;
  s.windowed = 0;
  s.fill = 0;
  s.vsync = 1;
  return s;
}

int ParseUserSettings(const char *text, size_t size, UserSettings *settings,
                      std::string *first_problem) {
  int bad = 0;
  Section section = Section::None;
  size_t at = 0;
  // Lines are counted from 1; a last line without '\n' is still parsed, and a final '\n' adds no
  // empty line, because the loop stops once at reaches size.
  for (int number = 1; at < size; ++number) {
    size_t end = at;
    while (end < size && text[end] != '\n') ++end;
    std::string problem;
    // An overlong line is refused whole and counts as one bad line; it is not cut and parsed.
    if (end - at > kMaxLine) {
      problem = "longer than " + std::to_string(kMaxLine) + " bytes";
    } else {
      problem = ParseLine(std::string(text + at, end - at), &section, settings);
    }
    // Every bad line is counted, but only the first one is recorded in *first_problem.
    if (!problem.empty() && bad++ == 0) *first_problem = "line " + std::to_string(number) + ": " + problem;
    at = end + 1;
  }
  return bad;
}

std::string DefaultSettingsText() {
  const UserSettings d = DefaultUserSettings();
  std::string t =
      "# floathop settings. Edit freely: the game reads this file at start and\n"
      "# never writes it again. A line it cannot use is reported once and that\n"
      "# setting keeps its default. Delete the file to get these defaults back.\n"
      "\n"
      "# The key of each action. Names: A-Z, 0-9, F1-F12, UP DOWN LEFT RIGHT,\n"
      "# ESC RETURN SPACE TAB BACKSPACE LSHIFT RSHIFT LCTRL RCTRL LALT RALT,\n"
      "# HOME END PAGEUP PAGEDOWN INSERT DELETE, or a key code as 0x2C.\n"
      "# Esc, X and Return also keep their fixed jobs in the menus.\n"
      "[keys]\n";
  for (int a = 0; a < ACTION_COUNT; ++a)
    t += std::string(kActionNames[a]) + " = " + KeyNameOf(d.keys[a]) + "\n";
  t +=
      "\n"
      "# The pad button of each action: UP DOWN LEFT RIGHT, or button 0-11.\n"
      "[pad]\n";
  for (int a = 0; a < ACTION_COUNT; ++a)
    t += std::string(kActionNames[a]) + " = " + PadNameOf(d.pads[a]) + "\n";
  // The sound and screen defaults below are written out literally, so they must be changed
  // together with DefaultUserSettings.
  t +=
      "\n"
      "# Volume in percent, 0-100.\n"
      "[sound]\n"
      "music = 100\n"
      "effects = 100\n"
      "\n"
      "[screen]\n"
      "# fullscreen or window (floathop --windowed / --fullscreen for one run)\n"
      "mode = fullscreen\n"
      "# integer: whole-number steps of 640x480 where they fit; fill: as large\n"
      "# as the screen allows. Both keep the picture's shape.\n"
      "scaling = integer\n"
      "# on: frames are shown in step with the display, never torn\n"
      "vsync = on\n";
  return t;
}

std::string DefaultSettingsPath() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is an absolute path; a relative or empty value falls back
  // to HOME.
  if (config && config[0] == '/') return std::string(config) + "/floathop/settings.ini";
  const char *home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.config/floathop/settings.ini";
  return "";
}

bool LoadUserSettings(const std::string &path, bool create_missing) {
  user_settings = DefaultUserSettings();
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  std::ifstream in;
  // A path that exists but is not a regular file, such as a folder, leaves in closed with exists
  // true, so it is reported and never overwritten.
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    if (!create_missing || exists) {
      std::fprintf(stderr, "floathop: %s cannot be read; the default settings are used\n", path.c_str());
      return false;
    }
    // A failure to create the folder is kept in ec and not reported here; the ofstream check below
    // reports it as a file that cannot be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << DefaultSettingsText();
    out.close();
    if (!out)
      std::fprintf(stderr, "floathop: %s cannot be written; the default settings are used\n",
                   path.c_str());
    // true even when the write failed, because the defaults set above are valid settings for this
    // run.
    return true;
  }
  // One byte past the limit tells a file that is too large.
  std::vector<char> text(kSettingsMaxBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const size_t got = static_cast<size_t>(in.gcount());
  if (got > kSettingsMaxBytes) {
    std::fprintf(stderr, "floathop: %s: larger than %zu bytes, not read; the default settings are used\n",
                 path.c_str(), kSettingsMaxBytes);
    return false;
  }
  std::string problem;
  // When the file holds bad lines, the settings parsed from its good lines still replace the
  // defaults.
  const int bad = ParseUserSettings(text.data(), got, &user_settings, &problem);
  if (bad == 1)
    std::fprintf(stderr, "floathop: %s: %s; the default is used for it\n", path.c_str(), problem.c_str());
  else if (bad > 1)
    std::fprintf(stderr, "floathop: %s: %d lines cannot be used, the first: %s; the defaults are used for them\n",
                 path.c_str(), bad, problem.c_str());
  return true;
}
