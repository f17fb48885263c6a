// The window display is a module of its own, loaded only when a program
// opens a window, so that runs in the terminal or headless never load SDL.
// The module calls the PC's code in the executable that loads it; its one
// entry hands out the host.
#pragma once

#include <string>

namespace pc {
class Host;
struct Settings;
}  // namespace pc

namespace host {

// The module's file name, and the entry that it exports.
inline constexpr char kWindowModuleFile[] = "vortelle-window.so";
inline constexpr char kWindowModuleEntry[] = "VortelleWindowHost";

// The entry: a new window host owned by the caller, or null with *error set.
using WindowModuleEntry = pc::Host* (*)(const pc::Settings* settings, std::string* error);

}  // namespace host
