// command_line.cpp - the player's command line.
#include "command_line.h"

#include "replay_file.h"

// Reads the arguments once, so a later option overrides an earlier one: --windowed followed by
// --fullscreen leaves windowed at 0. The first bad argument stops parsing with *error set, and the
// fields parsed before it stay in *out.
bool ParseCommandLine(int argc, const char *const *argv, CommandLine *out, std::string *error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // --option=value is taken as well as --option value.
    const size_t equals = arg.find('=');
    // Only arguments that start with -- are split at the first '='. '--replay=a.rep' gives the
    // name '--replay', but '-h=x' stays whole and lands in the unknown-option branch.
    const std::string name = arg.compare(0, 2, "--") == 0 ? arg.substr(0, equals) : arg;
    const bool inline_value = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
    // Takes the value after '=', or else consumes the next argument and advances i even if that
    // argument starts with --. So '--replay --windowed' sets the replay to '--windowed'. An empty
    // value is an error either way.
    auto value = [&](std::string *to) {
      if (inline_value) {
        *to = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        *to = argv[++i];
      } else {
        *error = "option '" + name + "' needs a value";
        return false;
      }
      if (to->empty()) {
        *error = "option '" + name + "' needs a value";
        return false;
      }
      return true;
    };
    const bool takes_value = name == "--replay" || name == "--settings";
    // inline_value is set whenever '=' is present, so '--windowed=' with nothing after it is still
    // refused here.
    if (inline_value && !takes_value) {
      *error = "option '" + name + "' takes no value";
      return false;
    }
    if (name == "--help" || name == "-h") {
      out->help = true;
    } else if (name == "--version") {
      out->version = true;
    } else if (name == "--windowed") {
      out->windowed = 1;
    } else if (name == "--fullscreen") {
      out->windowed = 0;
    } else if (name == "--replay") {
      if (!value(&out->replay)) return false;
    } else if (name == "--settings") {
      if (!value(&out->settings)) return false;
    } else {
      *error = (arg.size() > 1 && arg[0] == '-' ? "unknown option '" : "unexpected argument '") + arg + "'";
      // A lone '-' has size 1, so it is reported as an unexpected argument, like a word without a
      // dash, not as an unknown option.
      return false;
    }
  }
  return true;
}

void PrintUsage(std::FILE *to) {
  std::fputs(
      "Usage: floathop [OPTION]...\n"
      "A bullet-dodging game: keep the balloon girl in the sky and graze the\n"
      "boss's volleys for points.\n"
      "\n"
      "  --windowed          play in a window this time\n"
      "  --fullscreen        play full screen this time\n"
      "  --replay FILE       watch a recorded game (Esc goes back to the title)\n"
      "  --settings FILE     read settings from FILE instead of the usual place\n"
      "  -h, --help          show this help and exit\n"
      "      --version       show the version and exit\n"
      "\n"
      "Keys: arrows move, Z rises, Esc pauses; on the title, R replays the\n"
      "best game. Settings: $XDG_CONFIG_HOME/floathop/settings.ini (written on\n"
      "first run). Best score and replays: $XDG_DATA_HOME/floathop/.\n",
      to);
}

// Prints kReplayGameVersion from replay_file.h as the game's version.
void PrintVersion(std::FILE *to) {
  std::fprintf(to, "floathop %s\n", kReplayGameVersion);
}
