// log.cpp - Log.txt, its stderr mirror and the on-screen log's line store.
#include "core/log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/library.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace ferro {
namespace {

constexpr const char *kLogFileName = "Log.txt";

// The log is off while disabled is set or no folder is known; then CreateLogFile and WriteLog do
// nothing. start_ms is the base of every line's millisecond stamp, and continuing stays true while
// the last write did not end in LF, so the next write neither stamps nor indents.
struct LogState {
  bool disabled = false;
  std::string folder;
  uint32_t start_ms = 0;
  // Changed without the library lock (IncreaseLogIndent and
  // DecreaseLogIndent take none), so it is atomic.
  std::atomic<int> indent{0};
  bool continuing = false;
};
LogState g_log;

// The platform has no debugger channel; the mirror goes to stderr as UTF-8.
void MirrorToStderr(const char *text) {
  const std::string utf8 = plat::Cp932ToUtf8(text);
  fputs(utf8.c_str(), stderr);
}

std::string LogPath() { return g_log.folder + "/" + kLogFileName; }

// Turns every LF without a CR before it into CR LF, stepping over two-byte
// Shift-JIS characters; once a LF that already has its CR is met the rest is
// copied unchanged.
std::string ConvertLineEnds(const char *text) {
  std::string out;
  out.reserve(strlen(text) + 8);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    // A lead byte with a NUL after it is copied as a single byte. For "x\r\ny\n", the first LF
    // finds a CR already in out, so the rest "\ny\n" is appended as it stands and the final LF
    // gets no CR.
    if (plat::IsSjisLeadByte(*p) && p[1]) {
      out += static_cast<char>(p[0]);
      out += static_cast<char>(p[1]);
      p += 2;
      continue;
    }
    if (*p == '\n') {
      if (!out.empty() && out.back() == '\r') {
        out.append(reinterpret_cast<const char *>(p));
        return out;
      }
      out += '\r';
    }
    out += static_cast<char>(*p++);
  }
  return out;
}

}  // namespace

int CreateLogFile() {
  if (g_log.disabled || g_log.folder.empty()) return 1;
  const std::string path = LogPath();
  // Each start removes the old file and leaves an empty one, then restarts the indent, the line
  // state and the stamp base.
  remove(path.c_str());
  if (FILE *f = fopen(path.c_str(), "wb")) fclose(f);
  g_log.indent = 0;
  g_log.continuing = false;
  g_log.start_ms = plat::MillisecondCount();
  return 1;
}

int WriteLog(const char *text) {
  if (!text) return -1;
  if (g_log.disabled || g_log.folder.empty()) return -1;
  const std::string converted = ConvertLineEnds(text);
  // The file is opened and closed on each write, so a failed open loses only this text; the tabs
  // and the text still reach stderr, but the stamp goes to the file alone.
  FILE *f = fopen(LogPath().c_str(), "ab");
  if (!g_log.continuing) {
    char stamp[32];
    // The stamp counts milliseconds since CreateLogFile: with a start of 1000 and a count of 1250
    // the line begins "250:".
    snprintf(stamp, sizeof stamp, "%d:", static_cast<int>(plat::MillisecondCount() - g_log.start_ms));
    if (f) fputs(stamp, f);
    const int indent = g_log.indent.load();
    for (int i = 0; i < indent; i++) {
      if (f) fputc('\t', f);
      MirrorToStderr("\t");
    }
  }
  if (f) {
    fwrite(converted.data(), 1, converted.size(), f);
    fclose(f);
  }
  MirrorToStderr(converted.c_str());
  // Returns -1 even after a successful write.
  g_log.continuing = converted.empty() || converted.back() != '\n';
  return -1;
}

int WriteLogFormat(const char *format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return WriteLog(buffer);
}

int WriteLogLine(const char *format, ...) {
  char buffer[1024 + 1];
  va_list args;
  va_start(args, format);
  // At most 1023 characters plus the NUL are written, so the added LF still fits in the 1025-byte
  // buffer.
  vsnprintf(buffer, 1024, format, args);
  va_end(args);
  strcat(buffer, "\n");
  return WriteLog(buffer);
}

void SetLogDisabled(bool disabled) { g_log.disabled = disabled; }
bool LogDisabled() { return g_log.disabled; }
void SetLogFolder(const char *folder) { g_log.folder = folder ? folder : ""; }
int LogIndent() { return g_log.indent; }
void LogIndentIncrease() { g_log.indent++; }
void LogIndentDecrease() {
  // Lowered only from a level above 0, even when another thread lowers it
  // at the same moment.
  int level = g_log.indent.load();
  // compare_exchange_weak reloads level when it fails, so the loop retries with the current value
  // and stops at 0.
  while (level > 0 && !g_log.indent.compare_exchange_weak(level, level - 1)) {
  }
}

//--- On-screen log ----------------------------------------------------------
namespace {

// The fallback width is 8 pixels per byte, so a two-byte character is 16 wide.
int DefaultCharWidth(const char *, int n) { return 8 * n; }

struct ScreenLog {
  bool prepared = false;
  bool active = false;
  bool font_made = false;
  char lines[kScreenLogLines][kScreenLogLineBytes + 1] = {};
  int line = 0;
  int length = 0;
  int x = 0;
  ScreenLogFont font = {nullptr, DefaultCharWidth, nullptr, nullptr};
};
ScreenLog g_screen_log;

int VisibleLineCount() {
  int h = ScreenHeightForLog() / kScreenLogLineHeight;
  return h < kScreenLogLines ? h : kScreenLogLines;
}

void NewLine() {
  ScreenLog &s = g_screen_log;
  // The cursor moves down until the last visible line; after that every stored line shifts up by
  // one and the cursor stays on the last line, which is cleared.
  if (s.line + 1 < VisibleLineCount()) {
    s.line++;
  } else {
    for (int i = 0; i + 1 < kScreenLogLines; i++) memcpy(s.lines[i], s.lines[i + 1], sizeof s.lines[i]);
  }
  s.lines[s.line][0] = 0;
  s.x = 0;
  s.length = 0;
}

void AddChar(const char *bytes, int n) {
  ScreenLog &s = g_screen_log;
  const int width = s.font.char_width(bytes, n);
  // A character starts a new line first when it would fill the line buffer or reach the screen
  // width. The width test is made once, so a character wider than the screen still goes on the
  // fresh line.
  if (s.length + n < kScreenLogLineBytes) {
    if (s.x + width >= ScreenWidthForLog()) NewLine();
  } else {
    NewLine();
  }
  memcpy(s.lines[s.line] + s.length, bytes, n);
  s.length += n;
  s.lines[s.line][s.length] = 0;
  s.x += width;
}

bool Prepare() {
  ScreenLog &s = g_screen_log;
  if (!s.prepared) {
    // Until the library is initialised and its window exists, nothing is prepared, and
    // PrintScreenLogText drops its text while still marking the log active.
    if (!LibraryReadyForScreenLog()) return false;
    s.prepared = true;
    s.font_made = false;
    s.line = s.length = s.x = 0;
    memset(s.lines, 0, sizeof s.lines);
  }
  // The font is prepared again on each call until prepare returns 0.
  if (!s.font_made && s.font.prepare) s.font_made = s.font.prepare() == 0;
  return true;
}

}  // namespace

int PrintScreenLogText(const char *text) {
  ScreenLog &s = g_screen_log;
  s.active = true;
  if (!Prepare()) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    const unsigned char c = *p;
    if (c == '\t') {
      // A tab becomes four spaces, and each one may wrap on its own.
      for (int i = 0; i < 4; i++) AddChar(" ", 1);
      p++;
    } else if (c == '\n') {
      NewLine();
      p++;
    } else if (c == 0x07 || c == 0x08 || c == 0x0B || c == 0x0C || c == 0x0D || c == '?') {
      p++;
    } else if (plat::IsSjisLeadByte(c) && p[1]) {
      AddChar(reinterpret_cast<const char *>(p), 2);
      p += 2;
    } else {
      AddChar(reinterpret_cast<const char *>(p), 1);
      p++;
    }
  }
  return 0;
}

bool ScreenLogActive() { return g_screen_log.active && g_screen_log.prepared; }
int ScreenLogVisibleLines() { return VisibleLineCount(); }
const char *ScreenLogLine(int index) {
  if (index < 0 || index >= kScreenLogLines) return "";
  return g_screen_log.lines[index];
}

void ScreenLogEnd() {
  ScreenLog &s = g_screen_log;
  // release runs only for a font whose prepare succeeded.
  if (s.prepared && s.font_made && s.font.release) s.font.release();
  s.prepared = false;
  s.active = false;
  s.font_made = false;
  s.line = s.length = s.x = 0;
  memset(s.lines, 0, sizeof s.lines);
}

void SetScreenLogFont(const ScreenLogFont &font) {
  g_screen_log.font = font;
  // Clearing font_made makes the next print or draw prepare the new font.
  if (!g_screen_log.font.char_width) g_screen_log.font.char_width = DefaultCharWidth;
  g_screen_log.font_made = false;
}

void ScreenLogDraw() {
  ScreenLog &s = g_screen_log;
  if (!ScreenLogActive() || !s.font.draw_line) return;
  if (!s.font_made && s.font.prepare) s.font_made = s.font.prepare() == 0;
  const int n = VisibleLineCount();
  for (int i = 0; i < n; i++) {
    // Empty lines are skipped; line i is drawn at y = kScreenLogLineHeight * i.
    if (s.lines[i][0]) s.font.draw_line(0, kScreenLogLineHeight * i, s.lines[i]);
  }
}

}  // namespace ferro

//--- Public operations -------------------------------------------------------
#include "core/lock.h"
#include "ferro.h"

extern "C" int SetLogOutputFlag(int flag) {
  return ferro::Locked([&] {
    // A zero flag turns the log off, and any other value turns it on.
    ferro::SetLogDisabled(!flag);
    return 0;
  });
}

extern "C" int IncreaseLogIndent(void) {
  // No lock is taken, since the indent is atomic.
  ferro::LogIndentIncrease();
  return 0;
}

extern "C" int DecreaseLogIndent(void) {
  ferro::LogIndentDecrease();
  return 0;
}

extern "C" int PrintScreenLog(const char *format, ...) {
  if (!format) return -1;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Formatting happens outside the lock, and longer text is cut to 1023 characters.
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return ferro::Locked([&] { return ferro::PrintScreenLogText(buffer); });
}
