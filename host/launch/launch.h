// Starting a program on the emulated PC from main(): reads the settings from
// the environment, picks the display, runs the program and ends the process
// with its exit status.
#pragma once

#include <string_view>

namespace pc {
class Machine;
}

namespace host {

using ProgramEntry = void (*)(pc::Machine& machine);

// What --help and --version say of a program.
struct ProgramInfo {
  std::string_view name;   // "vort"
  std::string_view usage;  // the first lines of --help: synopsis and DOS options
};

// The whole of a program's main():
// `return host::Launch(argc, argv, Entry, {"vort", kUsage});`
// Host options in front of the arguments (--help, --version, --root,
// --window-id ID, --) are taken here; the rest is the DOS tail.
int Launch(int argc, char** argv, ProgramEntry entry, const ProgramInfo& info);
// The same for a program without a help text of its own (named after argv[0]).
int Launch(int argc, char** argv, ProgramEntry entry);

}  // namespace host
