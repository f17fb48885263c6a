// The host options that stand in front of a program's DOS arguments:
// --help, --version, --root, --window-id ID, and -- that ends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/settings.h"

namespace host {

struct HostOptions {
  enum class Action : uint8_t { Run, Help, Version, Error };
  Action action = Action::Run;
  pc::WindowTarget window_target = pc::WindowTarget::Own;
  uint64_t window_id = 0;   // WindowTarget::Id
  size_t dos_start = 0;     // index of the first argument of the DOS tail
  std::string error;        // Action::Error: one line without the program's name
};

// Reads host options from the front of `args` (argv without argv[0]).
// The first argument that is no host option, or the one after "--",
// begins the DOS tail.
HostOptions ParseHostOptions(const std::vector<std::string>& args);

// "0x1c00012", "4194322" -> the X window id; 0 and anything else that is
// no window id of 32 bits is refused.
bool ParseWindowId(std::string_view text, uint64_t* id);

}  // namespace host
