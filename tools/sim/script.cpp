// script.cpp - the simulator's input script and its UTC argument.
#include "script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "key_names.h"

namespace sim {
namespace {

// The index of each name is the direction code stored in a ScriptEvent: 0 up, 1 down, 2 left, 3
// right.
const char *const kDirections[] = {"UP", "DOWN", "LEFT", "RIGHT"};

// A whole decimal number in [0, max]; no sign, no spaces.
bool ParseDecimal(const std::string &text, long max, long *value) {
  // Empty text and text longer than 10 digits are refused before any arithmetic. Leading zeros are
  // accepted, so "007" gives 7.
  if (text.empty() || text.size() > 10) return false;
  long v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

// Keyboard names are tried first. Only a name KeyCodeFromName refuses is read as "PAD1:" followed
// by a direction word or a button number from 0 to 27. For example, "PAD1:UP" becomes PadDirection
// 0, "PAD1:5" becomes PadButton 5 and "PAD1:28" is refused.
bool ParseKey(const std::string &name, ScriptEvent *event) {
  const int code = KeyCodeFromName(name);
  if (code >= 0) {
    event->kind = EventKind::Key;
    event->code = code;
    return true;
  }
  const std::string pad = "PAD1:";
  if (name.compare(0, pad.size(), pad) == 0) {
    const std::string rest = name.substr(pad.size());
    for (int d = 0; d < 4; ++d) {
      if (rest == kDirections[d]) {
        event->kind = EventKind::PadDirection;
        event->code = d;
        return true;
      }
    }
    long button;
    if (!ParseDecimal(rest, 27, &button)) return false;  // bits 4..31 of the pad word
    event->kind = EventKind::PadButton;
    event->code = static_cast<int>(button);
    return true;
  }
  return false;
}

// Also strips the '\r' that getline leaves at the end of each line of a CRLF file.
std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Counts days from 1970-01-01 to a Gregorian date. The year is shifted to start in March so
// February's leap day falls last, and 146097 is the day count of each 400-year era. For
// 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, giving 584388+135080-719468=0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// Reads "PASS close", "PASS +KEY" or "PASS -KEY". For example, "12 +Z" gives pass 12, kind Key,
// down true. On an error *event may be left partly filled.
bool ParseScriptLine(const std::string &raw, ScriptEvent *event, bool *is_event,
                     std::string *error) {
  const std::string line = Trim(raw);
  *is_event = false;
  if (line.empty() || line[0] == '#') return true;

  const size_t space = line.find_first_of(" \t");
  if (space == std::string::npos) {
    *error = "expected \"PASS +KEY\", \"PASS -KEY\" or \"PASS close\"";
    return false;
  }
  long pass;
  // The cap keeps the pass within int for the cast below.
  if (!ParseDecimal(line.substr(0, space), 0x7FFFFFFF, &pass)) {
    *error = "the pass must be a whole number from 0";
    return false;
  }
  const std::string action = Trim(line.substr(space));
  event->pass = static_cast<int>(pass);
  if (action == "close") {
    event->kind = EventKind::Close;
    event->code = 0;
    event->down = true;
    *is_event = true;
    return true;
  }
  // Refuses a bare "+" or an action without a sign.
  if (action.size() < 2 || (action[0] != '+' && action[0] != '-')) {
    *error = "expected +KEY, -KEY or close after the pass";
    return false;
  }
  event->down = action[0] == '+';
  if (!ParseKey(action.substr(1), event)) {
    *error = "unknown key \"" + action.substr(1) + "\"";
    return false;
  }
  *is_event = true;
  return true;
}

// Appends to *events without clearing it, then sorts the whole vector, earlier contents included.
bool ReadScript(const char *path, std::vector<ScriptEvent> *events, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::string(path) + ": cannot be read";
    return false;
  }
  std::string line;
  // Blank and comment lines are counted too, so the reported number is the file's own line number.
  for (int number = 1; std::getline(in, line); ++number) {
    ScriptEvent event;
    bool is_event;
    std::string reason;
    if (!ParseScriptLine(line, &event, &is_event, &reason)) {
      *error = std::string(path) + ":" + std::to_string(number) + ": " + reason;
      return false;
    }
    if (is_event) events->push_back(event);
  }
  // A folder opens like a file but reads as nothing: refuse it rather than
  // run with no events.
  if (in.bad()) {
    *error = std::string(path) + ": cannot be read";
    return false;
  }
  std::stable_sort(events->begin(), events->end(),
                   [](const ScriptEvent &a, const ScriptEvent &b) { return a.pass < b.pass; });
  return true;
}

bool ParseUtc(const std::string &text, int64_t *utc_ms) {
  // 'd' marks a digit; everything else must match exactly.
  const std::string shape = text.size() == 19 ? "dddd-dd-ddTdd:dd:dd" : "dddd-dd-ddTdd:dd:dd.ddd";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  // atoi only ever sees digits here, since the shape loop checked them.
  auto number = [&](size_t at, size_t len) { return std::atoi(text.substr(at, len).c_str()); };
  const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
  const int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
  const int ms = text.size() == 23 ? number(20, 3) : 0;
  // February is listed with 29 days; the leap-year test below refuses the 29th in other years.
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !leap) ||
      h > 23 || mi > 59 || s > 59)
    return false;
  const int64_t days = DaysFromCivil(y, mo, d);
  *utc_ms = ((days * 24 + h) * 60 + mi) * 60000LL + s * 1000LL + ms;
  return true;
}

}  // namespace sim
