// main.cpp - the player's executable: the command line, the player's
// settings and replay folder, then the game on the SDL back-end.
#include <cstdio>
#include <string>

#include "command_line.h"
#include "game.h"
#include "replay.h"
#include "user_settings.h"

// Exit codes: 2 for a bad command line, 1 for a replay file that cannot be read, 0 after help or
// version, and otherwise what GameMain returns.
int main(int argc, char **argv) {
  CommandLine options;
  std::string error;
  if (!ParseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "floathop: %s\nTry 'floathop --help' for more information.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (options.version) {
    PrintVersion(stdout);
    return 0;
  }

  // A settings file named on the command line is loaded with false and the default path with true;
  // when there is no default path, no file is loaded.
  if (!options.settings.empty()) {
    LoadUserSettings(options.settings, false);
  } else {
    const std::string path = DefaultSettingsPath();
    if (!path.empty()) LoadUserSettings(path, true);
  }
  // A negative value means the option was not given, so the settings file's choice stands.
  if (options.windowed >= 0) user_settings.windowed = options.windowed;

  replay_folder = DefaultReplayFolder();
  if (!options.replay.empty()) {
    Replay replay;
    if (!ReadReplayFile(options.replay, &replay, &error)) {
      std::fprintf(stderr, "floathop: %s; not played\n", error.c_str());
      return 1;
    }
    // The replay is only queued here; ReplayKeys starts it once the title is up and no fade runs.
    QueueReplay(replay);
  }
  return GameMain();
}
