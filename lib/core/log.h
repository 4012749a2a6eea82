// log.h - the log file "Log.txt", its stderr mirror and the on-screen log.
#pragma once

#include <cstdarg>

namespace ferro {

// Appends text to the log: line feeds become CR LF, each new line starts
// with the milliseconds since the log was created, a colon and one tab per
// indentation level. Always returns -1, so a failure path can log and fail
// in one statement: `return WriteLog("...\n");`.
int WriteLog(const char *text);
// printf-style; the formatted text (at most 1023 bytes) gets a line feed.
int WriteLogLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
// printf-style without the added line feed.
int WriteLogFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Start-up step: recreates an empty Log.txt in the start directory. 1.
int CreateLogFile();
void SetLogDisabled(bool disabled);
bool LogDisabled();
// The folder Log.txt lives in (the start directory); empty: no file.
void SetLogFolder(const char *folder);
int LogIndent();
void LogIndentIncrease();
void LogIndentDecrease();

//--- On-screen log ----------------------------------------------------------

constexpr int kScreenLogLines = 80;
constexpr int kScreenLogLineBytes = 255;
constexpr int kScreenLogLineHeight = 16;

// Adds formatted text to the on-screen log (the public PrintScreenLog
// without the lock).
int PrintScreenLogText(const char *text);
// Whether FlipScreen must draw the log, and the lines to draw.
bool ScreenLogActive();
int ScreenLogVisibleLines();
const char *ScreenLogLine(int index);
// Unprepares the log and forgets its lines (library shut-down).
void ScreenLogEnd();

// The font side of the on-screen log, supplied by the font module: the
// width of one character of n bytes, and drawing one line. Until a font
// module registers itself, characters are 8 pixels wide and nothing draws.
struct ScreenLogFont {
  int (*prepare)();  // make the font; 0 or -1
  int (*char_width)(const char *bytes, int n);
  void (*draw_line)(int x, int y, const char *text);
  void (*release)();
};
void SetScreenLogFont(const ScreenLogFont &font);
// Draws the log over the current draw target (called by FlipScreen).
void ScreenLogDraw();

}  // namespace ferro
