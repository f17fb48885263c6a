// Finding and loading the window display module at run time.
#pragma once

#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/settings.h"

namespace host {

// The path of the window module for this executable: beside it (the build
// tree) or in the library folder of the tree it is installed in. Empty
// when neither is there.
std::string FindWindowModule();

// A window host from the module, or null with *error set when the module
// is missing, cannot be loaded or cannot open a window.
std::unique_ptr<pc::Host> LoadWindowHost(const pc::Settings& settings, std::string* error);

}  // namespace host
