// script.h - the simulator's input script and its UTC argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class EventKind { Key, PadButton, PadDirection, Close };

struct ScriptEvent {
  int pass;
  EventKind kind;
  int code;  // key code, pad button, or pad direction (0 up, 1 down, 2 left, 3 right)
  bool down;
};

// Parses one script line into *event. Returns true with *is_event false for
// a blank or comment line; false with *error set for anything malformed.
bool ParseScriptLine(const std::string &line, ScriptEvent *event, bool *is_event,
                     std::string *error);

// Reads a whole script, events sorted by pass (file order kept within a
// pass). False with *error "FILE:LINE: reason" on the first bad line.
bool ReadScript(const char *path, std::vector<ScriptEvent> *events, std::string *error);

// "YYYY-MM-DDTHH:MM:SS[.mmm]" (UTC) to milliseconds since 1970-01-01.
bool ParseUtc(const std::string &text, int64_t *utc_ms);

}  // namespace sim
