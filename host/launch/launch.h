// Starting a program on the emulated PC from main(): reads the settings from
// the environment, picks the display, runs the program and ends the process
// with its exit status.
#pragma once

namespace pc {
class Machine;
}

namespace host {

using ProgramEntry = void (*)(pc::Machine& machine);

// The whole of a program's main(): `return host::Launch(argc, argv, Entry);`
int Launch(int argc, char** argv, ProgramEntry entry);

}  // namespace host
