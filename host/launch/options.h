// The host options that stand in front of a program's DOS arguments:
// --help, --version, --root, --window-id ID, --args TEXT, a setting of
// the environment as an option (--machine vga, --speed=max, ...), and --
// that ends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/settings.h"

namespace host {

// A setting that an option gives: the option's name and its variable.
struct SettingOption {
  std::string_view name;      // "machine": --machine, and -machine where `hack`
  std::string_view variable;  // "VORTELLE_MACHINE"
  std::string_view value;     // what --help shows after the name
  bool hack;                  // a screensaver's line may need it: one hyphen will do
};

// Every setting that has an option, in the order --help lists them.
const std::vector<SettingOption>& SettingOptions();

struct HostOptions {
  enum class Action : uint8_t { Run, Help, Version, Error };
  Action action = Action::Run;
  pc::WindowTarget window_target = pc::WindowTarget::Own;
  uint64_t window_id = 0;  // WindowTarget::Id
  size_t dos_start = 0;    // index of the first argument of the DOS tail
  // --args: the DOS arguments, in place of a tail after the options.
  bool args_given = false;
  std::vector<std::string> args;
  // Settings given as options: variable and value, the last of each.
  std::vector<std::pair<std::string, std::string>> settings;
  std::string error;  // Action::Error: one line without the program's name
};

// Reads host options from the front of `args` (argv without argv[0]).
// The first argument that is no host option, or the one after "--",
// begins the DOS tail. --root and --window-id may both be there (a
// screensaver's preview adds its window to the line): the window id wins.
HostOptions ParseHostOptions(const std::vector<std::string>& args);

// "0x1c00012", "4194322" -> the X window id; 0 and anything else that is
// no window id of 32 bits is refused.
bool ParseWindowId(std::string_view text, uint64_t* id);

// A settings error "VORTELLE_SPEED: bad speed ..." as the user gave it:
// "--speed: bad speed ..." when the value came from that option.
std::string NameTheOption(const std::string& error, const HostOptions& options);

}  // namespace host
