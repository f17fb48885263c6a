// The SDL2 window host: the emulated screen in a window, real time.
#pragma once

#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/settings.h"

namespace host {

// A window host for `settings`; null with *error set when no window can be
// opened (no display, SDL failure).
std::unique_ptr<pc::Host> MakeWindowHost(const pc::Settings& settings, std::string* error);

}  // namespace host
