// command_line.h - the player's command line.
#pragma once

#include <cstdio>
#include <string>

struct CommandLine {
  bool help = false;
  bool version = false;
  int windowed = -1;              // -1 as the settings say, 0 full screen, 1 window
  std::string replay;             // a replay to watch
  std::string settings;           // a settings file in place of the player's
};

// false with *error for an unknown option or one without its value.
bool ParseCommandLine(int argc, const char *const *argv, CommandLine *out, std::string *error);
void PrintUsage(std::FILE *to);
void PrintVersion(std::FILE *to);
